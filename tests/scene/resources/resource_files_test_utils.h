#ifndef VEXEL_TESTS_RESOURCE_FILES_TEST_UTILS_H
#define VEXEL_TESTS_RESOURCE_FILES_TEST_UTILS_H

// A fixture with a fresh folder of the system's temporary directory (removed, with what the test
// wrote, at the end) over the real file system, and the round trip every stored resource must
// pass: saved in the text and the binary format, loaded back, saved again byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

class ResourceFilesTest : public ::testing::Test {
protected:
    std::string dir;
    std::vector<std::string> written;
    static inline FileAccess::CreateFunc saved_file_func = nullptr;
    static inline DirAccess::CreateFunc saved_dir_func = nullptr;

    // Real files for this suite only; the others keep the set-up they had.
    static void SetUpTestSuite() {
        saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    }
    static void TearDownTestSuite() {
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
    }

    void SetUp() override {
        char templ[] = "/tmp/vexel_resource_files_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        if (getenv("VEXEL_KEEP_TEST_FILES")) {
            return;
        }
        for (const std::string &f : written) {
            unlink(f.c_str());
        }
        rmdir(dir.c_str());
    }

    String path(const char *p_name) {
        const std::string p = dir + "/" + p_name;
        written.push_back(p);
        return String(p.c_str());
    }

    String write_bytes(const char *p_name, const std::vector<uint8_t> &p_bytes) {
        const String p = path(p_name);
        FileAccessRef f = FileAccess::open(p, FileAccess::WRITE);
        EXPECT_TRUE(bool(f));
        if (f) {
            f->store_buffer(p_bytes.data(), p_bytes.size());
        }
        return p;
    }

    static std::vector<uint8_t> read_bytes(const String &p_path) {
        const Vector<uint8_t> bytes = FileAccess::get_file_as_array(p_path);
        return std::vector<uint8_t>(bytes.ptr(), bytes.ptr() + bytes.size());
    }

    static void expect_same_bytes(const std::vector<uint8_t> &p_first, const std::vector<uint8_t> &p_second,
                                  const char *p_what) {
        if (p_first == p_second) {
            return;
        }
        size_t at = 0;
        while (at < p_first.size() && at < p_second.size() && p_first[at] == p_second[at]) {
            at++;
        }
        ADD_FAILURE() << p_what << " differs from byte " << at << " (sizes " << p_first.size() << " and "
                      << p_second.size() << ")";
    }

    Ref<Resource> load_and_save_back(const String &p_file) {
        Error err = FAILED;
        Ref<Resource> loaded = ResourceLoader::load(p_file, "", true, &err);
        EXPECT_EQ(err, OK);
        if (loaded.is_valid()) {
            EXPECT_EQ(ResourceSaver::save(p_file, loaded), OK);
        }
        return loaded;
    }

    // Saves p_resource under p_name (its extension picks the format), loads it back past the cache
    // and saves the loaded copy over the file, twice: each load and save must give the same bytes.
    // A text file equals the first save already; a binary one names the main resource by the path
    // it was loaded from, which the first save's resource did not have. Returns the loaded copy.
    Ref<Resource> round_trip(const Ref<Resource> &p_resource, const char *p_name) {
        const String file = path(p_name);
        EXPECT_EQ(ResourceSaver::save(file, p_resource), OK);
        const std::vector<uint8_t> saved = read_bytes(file);
        EXPECT_FALSE(saved.empty());
        Ref<Resource> loaded = load_and_save_back(file);
        const std::vector<uint8_t> resaved = read_bytes(file);
        if (file.ends_with(".tres") || file.ends_with(".tscn")) {
            expect_same_bytes(saved, resaved, p_name);
        }
        loaded.unref(); // its path leaves the cache, so the next copy takes it again
        loaded = load_and_save_back(file);
        expect_same_bytes(resaved, read_bytes(file), p_name);
        return loaded;
    }

    static std::string text_of(const String &p_path) {
        const std::vector<uint8_t> bytes = read_bytes(p_path);
        return std::string(bytes.begin(), bytes.end());
    }
};

#endif // VEXEL_TESTS_RESOURCE_FILES_TEST_UTILS_H
