/*
 * Checks the folders OS_Server derives from environment variables and project settings, and the
 * constant answers it gives without a display. The folder tests share a fixture that clears the
 * relevant variables first, so each test sets just what it needs and the machine's own setup
 * doesn't leak in. Several tests change a variable or setting between calls and expect the next
 * answer to follow, so the folders must be worked out on each call, not cached.
 */
#include "platform/headless/os_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/config/project_settings.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The variables the folder rules read, all unset for the test's scope and restored after.
class CleanEnvironment {
    // The flag had tells an unset variable from an empty one; value is empty for both, yet they
    // are restored differently.
    struct Saved {
        const char *name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;

public:
    CleanEnvironment() {
        // PATH is saved but left set; the system folder test overwrites it and relies on the
        // destructor to put it back.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "PATH"}) {
            const char *value = getenv(name);
            // The value is copied into a string before unsetenv, which may invalidate the pointer
            // from getenv.
            saved.push_back({name, value != nullptr, value ? value : ""});
            if (std::string(name) != "PATH") {
                unsetenv(name);
            }
        }
    }
    ~CleanEnvironment() {
        for (const Saved &s : saved) {
            if (s.had) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }
};

// The environment member is declared before os, so it is cleaned before OS_Server is constructed
// and restored only after it is destroyed.
class OSServerFoldersTest : public testing::Test {
protected:
    CleanEnvironment environment;
    OS_Server os;
    ProjectSettings *settings = nullptr;

    void SetUp() override { settings = memnew(ProjectSettings); }
    void TearDown() override { memdelete(settings); }

    void name_project(const char *p_name) { settings->set_setting("application/config/name", String::utf8(p_name)); }
};

TEST_F(OSServerFoldersTest, HomeAloneGivesTheUsualFolders) {
    setenv("HOME", "/home/u", 1);
    name_project("My Game");
    EXPECT_EQ(utf8(os.get_config_dir()), "/home/u/.config");
    EXPECT_EQ(utf8(os.get_data_dir()), "/home/u/.local/share");
    EXPECT_EQ(utf8(os.get_cache_dir()), "/home/u/.cache");
    EXPECT_EQ(utf8(os.get_user_data_dir()), "/home/u/.local/share/vexel/app_userdata/My Game");
}

// Walks down the fallbacks: with nothing set each folder is the current one, then the config
// variable alone also steers data and cache.
TEST_F(OSServerFoldersTest, FallbacksWithoutHome) {
    name_project("Game");
    EXPECT_EQ(utf8(os.get_config_dir()), ".");
    EXPECT_EQ(utf8(os.get_data_dir()), ".");
    EXPECT_EQ(utf8(os.get_cache_dir()), ".");
    EXPECT_EQ(utf8(os.get_user_data_dir()), "./vexel/app_userdata/Game");

    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(utf8(os.get_data_dir()), "/cfg");
    EXPECT_EQ(utf8(os.get_cache_dir()), "/cfg");

    // An empty value still beats the /cfg fallback, and the path built on it gets no leading
    // slash.
    setenv("XDG_DATA_HOME", "", 1); // set, though empty
    EXPECT_EQ(utf8(os.get_data_dir()), "");
    EXPECT_EQ(utf8(os.get_user_data_dir()), "vexel/app_userdata/Game");
}

// Each character unfit for a folder name becomes one dash, outer spaces go and inner ones stay. A
// name of spaces alone gets the placeholder.
TEST_F(OSServerFoldersTest, ProjectNamesBecomeSafeFolderNames) {
    setenv("XDG_DATA_HOME", "/data", 1);
    struct Case {
        const char *name;
        const char *folder;
    } cases[] = {
        {"a/b:c", "/data/vexel/app_userdata/a-b-c"},
        {"  spaced out  ", "/data/vexel/app_userdata/spaced out"},
        {"   ", "/data/vexel/app_userdata/[unnamed project]"},
        {"w\\x*y?z", "/data/vexel/app_userdata/w-x-y-z"},
    };
    for (const Case &c : cases) {
        name_project(c.name);
        EXPECT_EQ(utf8(os.get_user_data_dir()), c.folder) << c.name;
    }
}

// Here slashes do separate folders, but ".." turns into a dash, so the path can't climb out of
// /data, and a leading slash doesn't make it absolute. An empty custom name falls back to the
// project name, without vexel/app_userdata.
TEST_F(OSServerFoldersTest, CustomUserFolderStaysUnderTheDataFolder) {
    setenv("XDG_DATA_HOME", "/data", 1);
    name_project("Game");
    settings->set_setting("application/config/use_custom_user_dir", true);
    struct Case {
        const char *custom;
        const char *folder;
    } cases[] = {
        {"saves/../x", "/data/saves/-/x"},
        {"/abs", "/data/abs"},
        {"", "/data/Game"},
    };
    for (const Case &c : cases) {
        settings->set_setting("application/config/custom_user_dir_name", String::utf8(c.custom));
        EXPECT_EQ(utf8(os.get_user_data_dir()), c.folder) << c.custom;
    }
}

TEST_F(OSServerFoldersTest, SystemFoldersComeFromTheTool) {
    TempTree tree;
    ASSERT_FALSE(tree.root.empty());
    // A stand-in tool that answers with its argument, padded with white space.
    tree.write("bin/xdg-user-dir", "#!/bin/sh\nprintf '  /home/u/%s \\n' \"$1\"\n");
    // The tool is looked up through PATH and needs the execute bit to run.
    chmod(tree.path("bin/xdg-user-dir").c_str(), 0755);
    setenv("PATH", (tree.path("bin") + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(utf8(os.get_system_dir(OS::SYSTEM_DIR_DOWNLOADS)), "/home/u/DOWNLOAD");
    // Some folders share a name: DCIM asks the tool for PICTURES, and ringtones below ask for
    // MUSIC.
    EXPECT_EQ(utf8(os.get_system_dir(OS::SYSTEM_DIR_DCIM)), "/home/u/PICTURES");
    EXPECT_EQ(utf8(os.get_system_dir(OS::SYSTEM_DIR_RINGTONES)), "/home/u/MUSIC");
    // For the value 8 the tool's argument is empty, so only the trimmed prefix comes back.
    EXPECT_EQ(utf8(os.get_system_dir(8)), "/home/u/");

    // With no tool to be found the answer is the current folder.
    setenv("PATH", tree.path("nothing-here").c_str(), 1);
    EXPECT_EQ(utf8(os.get_system_dir(OS::SYSTEM_DIR_DESKTOP)), ".");
}

// Feature names are case-sensitive, and driver names ignore the index, even one out of range such
// as -5 or 99.
TEST(OSServerTest, FixedAnswersOfAHeadlessMachine) {
    OS_Server os;
    EXPECT_EQ(os.get_window_size(), Size2(1024, 600));
    EXPECT_TRUE(os.check_platform_feature("pc"));
    EXPECT_FALSE(os.check_platform_feature("PC"));
    EXPECT_FALSE(os.check_platform_feature("server"));
    EXPECT_STREQ(os.get_video_driver_name(-5), "Dummy");
    EXPECT_STREQ(os.get_audio_driver_name(99), "Dummy");
    EXPECT_EQ(utf8(os.get_name()), "Server");
    EXPECT_FALSE(os.can_draw());
    os.disable_crash_handler();
    os.disable_crash_handler();
    EXPECT_TRUE(os.is_crash_handler_disabled());
    EXPECT_EQ(os.get_main_loop(), nullptr);
}

} // namespace
