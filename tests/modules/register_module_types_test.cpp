#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "modules/register_module_types.h"

namespace {

// Bind ids are handed out in creation order and a class binds its methods when it is first
// registered, so the ids of one method per module record the order the modules registered in. The
// count runs in a fresh process: the other tests of this binary make these classes earlier.
void register_and_print_order() {
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    register_module_types();
    struct Probe {
        const char *module, *klass, *method;
    };
    const Probe probes[] = {
            {"csg", "CSGShape", "set_operation"},
            {"enet", "NetworkedMultiplayerENet", "create_server"},
            {"vxnative", "VXNativeLibrary", "get_config_file"},
            {"vxscript", "VXScript", "get_as_byte_code"},
            {"gridmap", "GridMap", "set_cell_item"},
            {"jsonrpc", "JSONRPC", "process_string"},
            {"minimp3", "AudioStreamMP3", "set_data"},
            {"navigation", "NavigationMeshGenerator", "bake"},
            {"opensimplex", "OpenSimplexNoise", "get_seed"},
            {"regex", "RegEx", "compile"},
            {"stb_vorbis", "AudioStreamOGGVorbis", "set_data"},
            {"upnp", "UPNP", "get_device_count"},
            {"visual_script", "VisualScriptNode", "get_visual_script"},
            {"webm", "VideoStreamWebm", "set_file"},
            {"webrtc", "WebRTCPeerConnection", "initialize"},
            {"websocket", "WebSocketClient", "connect_to_url"},
    };
    std::string order;
    int last_id = -1;
    for (const Probe &p : probes) {
        MethodBind *bind = ClassDB::get_method(p.klass, p.method);
        if (!bind) {
            order += std::string(" missing:") + p.module;
            continue;
        }
        order += (bind->get_method_id() > last_id ? " " : " out-of-order:") + std::string(p.module);
        last_id = bind->get_method_id();
    }
    unregister_module_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
    fprintf(stderr, "order:%s\n", order.c_str());
    fflush(stderr);
    std::_Exit(0);
}

TEST(RegisterModuleTypes, ModulesRegisterInTheirFixedOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(register_and_print_order(), testing::ExitedWithCode(0),
                "order: csg enet vxnative vxscript gridmap jsonrpc minimp3 navigation opensimplex regex stb_vorbis upnp visual_script webm webrtc websocket\n");
}

} // namespace
