/*
 * Sets up the WebRTC module: the buffer setting, the factory for peer connections, the native
 * functions and the classes. Failing to enter the native functions is printed, and registration
 * goes on.
 */
#include "modules/webrtc/register_types.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "modules/webrtc/webrtc_data_channel_vxnative.h"
#include "modules/webrtc/webrtc_multiplayer.h"
#include "modules/webrtc/webrtc_peer_connection_vxnative.h"

void register_webrtc_types() {
    const char *buffer_setting = "network/limits/webrtc/max_channel_in_buffer_kb";
    // The same 64 that WebRTCDataChannel starts from when the setting is absent; keep the two
    // equal.
    GLOBAL_DEF(buffer_setting, 64);
    ProjectSettings::get_singleton()->set_custom_property_info(
        buffer_setting, PropertyInfo(Variant::INT, buffer_setting, PROPERTY_HINT_RANGE, "2,4096,1,or_greater"));

    WebRTCPeerConnection::factory = WebRTCPeerConnectionVXNative::_create;
    // Libraries find the functions that register and attach their records in the function table.
    if (register_webrtc_api_functions() != OK) {
        ERR_PRINT("The WebRTC functions could not be entered in the native function table.");
    }

    ClassDB::register_custom_instance_class<WebRTCPeerConnection>();
    ClassDB::register_class<WebRTCPeerConnectionVXNative>();
    ClassDB::register_class<WebRTCDataChannelVXNative>();
    // Registered as virtual because its pure virtual methods rule out creating one directly.
    ClassDB::register_virtual_class<WebRTCDataChannel>();
    ClassDB::register_class<WebRTCMultiplayer>();
}

void unregister_webrtc_types() {
    // Drops the pointer into this module's class.
    WebRTCPeerConnection::factory = nullptr;
}
