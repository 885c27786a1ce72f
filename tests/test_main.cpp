// Entry of every unit-test binary. Start-up that all tests share belongs here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/file_access_pack.h"
#include "core/object/message_queue.h"
#include "core/os/os.h"
#include "core/string/core_string_names.h"
#include "core/register_core_types.h"
#include "tests/test_utils/test_environment.h"

namespace {

// The core's tables (memory pool, names, global constants, built-in methods, classes) live from
// before the first test to after the last, as they do in the engine: no suite sets them up itself,
// so a whole binary passes in any order.
class CoreEnvironment : public testing::Environment {
public:
    void SetUp() override { register_core_types(); }
    void TearDown() override { unregister_core_types(); }
};

// Fails a test that leaves a process-wide singleton other than it found it, or the core shut down:
// the next test, in whatever order, must start from the same state.
class SingletonCheck : public testing::EmptyTestEventListener {
    struct Singletons {
        const void *os, *settings, *engine, *queue, *packs;
        bool operator==(const Singletons &p_other) const {
            return os == p_other.os && settings == p_other.settings && engine == p_other.engine &&
                   queue == p_other.queue && packs == p_other.packs;
        }
    };
    static Singletons now() {
        return {OS::get_singleton(), ProjectSettings::get_singleton(), Engine::get_singleton(),
                MessageQueue::get_singleton(), PackedData::get_singleton()};
    }
    Singletons before{};

public:
    void OnTestStart(const testing::TestInfo &) override { before = now(); }
    void OnTestEnd(const testing::TestInfo &) override {
        EXPECT_TRUE(now() == before) << "the test left an OS, settings, engine, message queue or pack registry "
                                        "singleton other than it found it";
        EXPECT_NE(CoreStringNames::get_singleton(), nullptr)
            << "the core is shut down: a suite set it up or tore it down itself instead of relying on "
               "the shared start-up (tests/test_utils/test_environment.h)";
    }
};

std::vector<testing::Environment *> &layer_environments() {
    static std::vector<testing::Environment *> environments;
    return environments;
}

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

bool add_layer_environment(testing::Environment *p_environment) {
    layer_environments().push_back(p_environment);
    return true;
}

int main(int argc, char **argv) {
    SandboxHome home;
    if (!home.create()) {
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Before the printer, so that its failures are printed with the test.
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    testing::TestEventListener *printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new SingletonCheck);
    listeners.Append(printer);
    // Set up in this order and torn down in the reverse one; the framework deletes them.
    testing::AddGlobalTestEnvironment(new CoreEnvironment);
    for (testing::Environment *environment : layer_environments()) {
        testing::AddGlobalTestEnvironment(environment);
    }
    return RUN_ALL_TESTS();
}
