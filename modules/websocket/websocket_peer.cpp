/*
 * Publishes the abstract peer to scripts and holds its creation hook. The bound methods are
 * virtual, so a script call lands in the implementation that the hook created.
 */
#include "modules/websocket/websocket_peer.h"

#include "core/object/class_db.h"

// Null until the module is registered; create() then returns null instead of an object.
WebSocketPeer *(*WebSocketPeer::factory)() = nullptr;

void WebSocketPeer::_bind_methods() {
    ClassDB::bind_method("get_write_mode", &WebSocketPeer::get_write_mode);
    ClassDB::bind_method("set_write_mode", &WebSocketPeer::set_write_mode);
    ClassDB::bind_method("is_connected_to_host", &WebSocketPeer::is_connected_to_host);
    ClassDB::bind_method("was_string_packet", &WebSocketPeer::was_string_packet);
    // Both arguments are optional: a plain close() sends code 1000 with an empty reason.
    ClassDB::bind_method("close", &WebSocketPeer::close, 1000, String());
    ClassDB::bind_method("get_connected_host", &WebSocketPeer::get_connected_host);
    ClassDB::bind_method("get_connected_port", &WebSocketPeer::get_connected_port);
    ClassDB::bind_method("set_no_delay", &WebSocketPeer::set_no_delay);
    ClassDB::bind_method("get_current_outbound_buffered_amount", &WebSocketPeer::get_current_outbound_buffered_amount);

    // The values scripts pass to set_write_mode.
    ClassDB::bind_integer_constant(get_class_static(), "", "WRITE_MODE_TEXT", WRITE_MODE_TEXT);
    ClassDB::bind_integer_constant(get_class_static(), "", "WRITE_MODE_BINARY", WRITE_MODE_BINARY);
}
