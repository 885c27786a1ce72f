#ifndef VEXEL_TESTS_WEBSOCKET_SETTINGS_H
#define VEXEL_TESTS_WEBSOCKET_SETTINGS_H

// The WebSocket classes for a test suite: their buffer limits are project settings, so a settings
// singleton is made when the binary has none, and deleted again at the end of the suite.

#include "core/config/project_settings.h"
#include "modules/websocket/register_types.h"

class WebSocketSettings {
    ProjectSettings *owned = nullptr;

public:
    void set_up() {
        if (!ProjectSettings::get_singleton()) {
            owned = memnew(ProjectSettings);
        }
        register_websocket_types();
    }
    void tear_down() {
        if (owned) {
            memdelete(owned);
            owned = nullptr;
        }
    }
};

#endif // VEXEL_TESTS_WEBSOCKET_SETTINGS_H
