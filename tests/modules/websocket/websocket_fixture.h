#ifndef VEXEL_TESTS_WEBSOCKET_FIXTURE_H
#define VEXEL_TESTS_WEBSOCKET_FIXTURE_H

// The base of the WebSocket test suites: POSIX sockets for each test (the owners make some), the
// WebSocket classes and the signal log for the suite. The buffer limits are project settings, so
// a settings singleton is made when the binary has none, and deleted again at the end of the suite.

#include "core/config/project_settings.h"
#include "modules/websocket/register_types.h"
#include "tests/core/io/signal_recorder.h"
#include "tests/drivers/unix/loopback.h"

class WebSocketSuite : public LoopbackTest {
    static inline ProjectSettings *owned_settings = nullptr;

protected:
    static void SetUpTestSuite() {
        ClassDB::register_class<SignalRecorder>();
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        register_websocket_types();
    }
    static void TearDownTestSuite() {
        if (owned_settings) {
            memdelete(owned_settings);
            owned_settings = nullptr;
        }
    }
};

#endif // VEXEL_TESTS_WEBSOCKET_FIXTURE_H
