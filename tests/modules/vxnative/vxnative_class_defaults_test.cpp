// Construction defaults and parents of the native-extension classes as a script or a saved file
// meets them: created by name through the class database, read back through their properties.
// The bridges are read only where a value does not come from a library: without a bound record
// every forwarded query reports.
#include <gtest/gtest.h>

#include "modules/vxnative/arvr/arvr_interface_vxnative.h"
#include "modules/vxnative/nativescript/nativescript.h"
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"
#include "modules/vxnative/net/packet_peer_vxnative.h"
#include "modules/vxnative/net/stream_peer_vxnative.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/videodecoder/video_stream_vxnative.h"
#include "modules/vxnative/vxnative.h"
#include "tests/scene/class_defaults_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

template <class T> void register_once(const char *p_name) {
    if (!ClassDB::get_creation_func(p_name)) {
        ClassDB::register_class<T>();
    }
}

TEST(VXNativeClassDefaultsTest, ClassesTheirParentsAndDefaults) {
    register_once<VXNativeLibrary>("VXNativeLibrary");
    register_once<VXNative>("VXNative");
    register_once<NativeScript>("NativeScript");
    register_once<PluginScript>("PluginScript");
    register_once<PacketPeerVXNative>("PacketPeerVXNative");
    register_once<MultiplayerPeerVXNative>("MultiplayerPeerVXNative");
    register_once<StreamPeerVXNative>("StreamPeerVXNative");
    register_once<ARVRInterfaceVXNative>("ARVRInterfaceVXNative");
    register_once<VideoStreamVXNative>("VideoStreamVXNative");

    expect_parents({
            {"VXNativeLibrary", "Resource"},
            {"VXNative", "Reference"},
            {"NativeScript", "Script"},
            {"PluginScript", "Script"},
            {"PacketPeerVXNative", "PacketPeer"},
            {"MultiplayerPeerVXNative", "NetworkedMultiplayerPeer"},
            {"StreamPeerVXNative", "StreamPeer"},
            {"ARVRInterfaceVXNative", "ARVRInterface"},
            {"VideoStreamVXNative", "VideoStream"},
    });

    ReportCounter reports;
    expect_defaults({
            {"VXNativeLibrary", "singleton", false},
            {"VXNativeLibrary", "load_once", true},
            {"VXNativeLibrary", "symbol_prefix", String("vexel_")},
            {"VXNativeLibrary", "reloadable", true},
            {"VXNative", "library", Variant()}, // no library, not opened
            {"NativeScript", "class_name", String()},
            {"NativeScript", "library", Variant()},
            {"NativeScript", "script_class_name", String()},
            {"NativeScript", "script_class_icon_path", String()},
            // A script made by name has no language: empty, not valid, no parent.
            {"PluginScript", "source_code", String()},
            {"PluginScript", "can_instance()", false},
            {"PluginScript", "is_tool()", false},
            {"PluginScript", "get_instance_base_type()", String()},
            // Packet-peer defaults.
            {"PacketPeerVXNative", "allow_object_decoding", false},
            {"PacketPeerVXNative", "encode_buffer_max_size", 8388608},
            {"PacketPeerVXNative", "get_packet_error()", 0},
            {"MultiplayerPeerVXNative", "allow_object_decoding", false},
            {"MultiplayerPeerVXNative", "encode_buffer_max_size", 8388608},
            {"MultiplayerPeerVXNative", "get_packet_error()", 0},
            {"StreamPeerVXNative", "big_endian", false},
            {"VideoStreamVXNative", "file", String()},
    });
    EXPECT_EQ(reports.count(), 0); // nothing above reached an unbound record

    // Made by name, an unbound bridge answers its forwarded queries neutrally, with a report.
    Ref<ARVRInterfaceVXNative> arvr(Object::cast_to<ARVRInterfaceVXNative>(ClassDB::instance("ARVRInterfaceVXNative")));
    ASSERT_TRUE(arvr.is_valid());
    EXPECT_EQ(arvr->get("interface_is_initialized"), Variant(false));
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
