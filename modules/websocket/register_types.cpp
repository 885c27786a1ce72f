/*
 * Plugs the WSL implementations into the abstract WebSocket classes. Registration defines the size
 * limits as project settings, installs the three creation hooks and then enters the classes in
 * ClassDB; unregistration only takes the hooks away.
 */
#include "modules/websocket/register_types.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "modules/websocket/wsl_client.h"
#include "modules/websocket/wsl_peer.h"
#include "modules/websocket/wsl_server.h"

namespace {

WebSocketPeer *create_peer() {
    return memnew(WSLPeer);
}

// The default is defined first, then the hint is attached to the same key. The hint string reads
// minimum, maximum, step, so "2,4096,1,or_greater" offers 2 to 4096 in steps of 1 and lets larger
// values through.
void define_limit(const char *p_key, int p_default, const char *p_hint) {
    GLOBAL_DEF(p_key, p_default);
    ProjectSettings::get_singleton()->set_custom_property_info(
        p_key, PropertyInfo(Variant::INT, p_key, PROPERTY_HINT_RANGE, p_hint));
}

} // namespace

void register_websocket_types() {
    define_limit("network/limits/websocket_client/max_in_buffer_kb", 64, "2,4096,1,or_greater");
    define_limit("network/limits/websocket_client/max_in_packets", 1024, "2,16384,1,or_greater");
    define_limit("network/limits/websocket_client/max_out_buffer_kb", 64, "2,4096,1,or_greater");
    define_limit("network/limits/websocket_client/max_out_packets", 1024, "2,16384,1,or_greater");
    define_limit("network/limits/websocket_server/max_in_buffer_kb", 64, "2,4096,1,or_greater");
    define_limit("network/limits/websocket_server/max_in_packets", 1024, "2,16384,1,or_greater");
    define_limit("network/limits/websocket_server/max_out_buffer_kb", 64, "2,4096,1,or_greater");
    define_limit("network/limits/websocket_server/max_out_packets", 1024, "2,16384,1,or_greater");

    // Each create() returns null while its hook is null, so the hooks are in place before the
    // classes can be instantiated.
    WebSocketPeer::factory = create_peer;
    WebSocketClient::factory = WSLClient::create;
    WebSocketServer::factory = WSLServer::create;

    // Virtual only: this shared base has pure virtual methods and no creation hook.
    ClassDB::register_virtual_class<WebSocketMultiplayerPeer>();
    ClassDB::register_custom_instance_class<WebSocketServer>();
    ClassDB::register_custom_instance_class<WebSocketClient>();
    ClassDB::register_custom_instance_class<WebSocketPeer>();
}

// From here on create() returns null for all three classes; existing objects are not touched.
void unregister_websocket_types() {
    WebSocketPeer::factory = nullptr;
    WebSocketClient::factory = nullptr;
    WebSocketServer::factory = nullptr;
}
