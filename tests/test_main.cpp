// Entry of every unit-test binary. Start-up that all tests share belongs here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the process, so
// that no test reads or writes the real user's settings, data or cache. Removed on exit.
class SandboxHome {
public:
    bool create() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) {
            base = "/tmp";
        }
        std::string path = (base / "vexel-test-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr) {
            std::perror("vexel tests: cannot create a temporary home");
            return false;
        }
        root = path;
        setenv("HOME", root.c_str(), 1);
        const char *xdg[][2] = {
            {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"}, {"XDG_CACHE_HOME", ".cache"}};
        for (const auto &entry : xdg) {
            std::filesystem::path dir = root / entry[1];
            std::filesystem::create_directories(dir, ec);
            setenv(entry[0], dir.c_str(), 1);
        }
        return true;
    }

    ~SandboxHome() {
        if (!root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    }

private:
    std::filesystem::path root; // empty until create() succeeded
};

} // namespace

int main(int argc, char **argv) {
    SandboxHome home;
    if (!home.create()) {
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
