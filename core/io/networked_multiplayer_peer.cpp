/*
 * Registers the script-facing side of an abstract transport class: its methods, two properties,
 * its constants and its signals. Nothing here sends, receives or emits; the bound methods are pure
 * virtual, so a script's call lands in the subclass that implements them. Each property names its
 * setter and getter by the strings they were bound under, so a renamed binding has to be changed
 * in both places.
 */
#include "core/io/networked_multiplayer_peer.h"

void NetworkedMultiplayerPeer::_bind_methods() {
    ClassDB::bind_method("set_transfer_mode", &NetworkedMultiplayerPeer::set_transfer_mode);
    ClassDB::bind_method("get_transfer_mode", &NetworkedMultiplayerPeer::get_transfer_mode);
    ClassDB::bind_method("set_target_peer", &NetworkedMultiplayerPeer::set_target_peer);
    ClassDB::bind_method("get_packet_peer", &NetworkedMultiplayerPeer::get_packet_peer);
    ClassDB::bind_method("poll", &NetworkedMultiplayerPeer::poll);
    ClassDB::bind_method("get_connection_status", &NetworkedMultiplayerPeer::get_connection_status);
    ClassDB::bind_method("get_unique_id", &NetworkedMultiplayerPeer::get_unique_id);
    ClassDB::bind_method("set_refuse_new_connections", &NetworkedMultiplayerPeer::set_refuse_new_connections);
    ClassDB::bind_method("is_refusing_new_connections", &NetworkedMultiplayerPeer::is_refusing_new_connections);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "refuse_new_connections"), "set_refuse_new_connections",
                          "is_refusing_new_connections");
    // The hint's names stand for values by position, so they must follow the order of
    // TransferMode: the third, "Reliable", is 2, the value of TRANSFER_MODE_RELIABLE. A mode
    // inserted into the enum needs its name at the same place here.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "transfer_mode", PROPERTY_HINT_ENUM,
                                       "Unreliable,Unreliable Ordered,Reliable"),
                          "set_transfer_mode", "get_transfer_mode");

    ClassDB::bind_integer_constant(cls, "", "TRANSFER_MODE_UNRELIABLE", TRANSFER_MODE_UNRELIABLE);
    ClassDB::bind_integer_constant(cls, "", "TRANSFER_MODE_UNRELIABLE_ORDERED", TRANSFER_MODE_UNRELIABLE_ORDERED);
    ClassDB::bind_integer_constant(cls, "", "TRANSFER_MODE_RELIABLE", TRANSFER_MODE_RELIABLE);
    ClassDB::bind_integer_constant(cls, "", "CONNECTION_DISCONNECTED", CONNECTION_DISCONNECTED);
    ClassDB::bind_integer_constant(cls, "", "CONNECTION_CONNECTING", CONNECTION_CONNECTING);
    ClassDB::bind_integer_constant(cls, "", "CONNECTION_CONNECTED", CONNECTION_CONNECTED);
    ClassDB::bind_integer_constant(cls, "", "TARGET_PEER_BROADCAST", TARGET_PEER_BROADCAST);
    ClassDB::bind_integer_constant(cls, "", "TARGET_PEER_SERVER", TARGET_PEER_SERVER);

    // The two peer signals carry the id of the peer concerned; the other three concern this side's
    // own connection and carry no argument.
    ClassDB::add_signal(cls, MethodInfo("peer_connected", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(cls, MethodInfo("peer_disconnected", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(cls, MethodInfo("server_disconnected"));
    ClassDB::add_signal(cls, MethodInfo("connection_succeeded"));
    ClassDB::add_signal(cls, MethodInfo("connection_failed"));
}
