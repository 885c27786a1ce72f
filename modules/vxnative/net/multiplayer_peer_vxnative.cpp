/*
 * Forwards the engine's multiplayer peer calls to a record of native callbacks, handing the
 * record's own data pointer back as the first argument of each call. Each method tests that a
 * record is bound before it touches one, so a peer can exist before its library binds it. Answers
 * are converted to the engine's types and returned as they come, except for packets, which go
 * through vexel_net_checked_packet before the caller sees them.
 */
#include "modules/vxnative/net/multiplayer_peer_vxnative.h"

#include "core/error/error_macros.h"
#include "modules/vxnative/net/packet_peer_vxnative.h"

// With no record bound the check never runs, so r_buffer and r_buffer_size keep the caller's
// values; after ERR_UNCONFIGURED they must not be read.
Error MultiplayerPeerVXNative::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    // Preset so that a callback that returns OK without filling them yields an empty packet
    // instead of stray values.
    const uint8_t *buffer = nullptr;
    int size = 0;
    const Error err = (Error)interface->get_packet(interface->data, &buffer, &size);
    return vexel_net_checked_packet(err, buffer, size, r_buffer, r_buffer_size);
}

Error MultiplayerPeerVXNative::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(interface == nullptr, ERR_UNCONFIGURED);
    return (Error)interface->put_packet(interface->data, p_buffer, p_buffer_size);
}

int MultiplayerPeerVXNative::get_max_packet_size() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_max_packet_size(interface->data);
}

int MultiplayerPeerVXNative::get_available_packet_count() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_available_packet_count(interface->data);
}

void MultiplayerPeerVXNative::set_transfer_mode(TransferMode p_mode) {
    ERR_FAIL_COND(interface == nullptr);
    interface->set_transfer_mode(interface->data, (vexel_int)p_mode);
}

// The library's number is cast to the enum as it comes, so it has to use the values of
// TransferMode, the same ones set_transfer_mode sends it.
NetworkedMultiplayerPeer::TransferMode MultiplayerPeerVXNative::get_transfer_mode() const {
    ERR_FAIL_COND_V(interface == nullptr, TRANSFER_MODE_UNRELIABLE);
    return (TransferMode)interface->get_transfer_mode(interface->data);
}

void MultiplayerPeerVXNative::set_target_peer(int p_peer_id) {
    ERR_FAIL_COND(interface == nullptr);
    interface->set_target_peer(interface->data, p_peer_id);
}

int MultiplayerPeerVXNative::get_packet_peer() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_packet_peer(interface->data);
}

bool MultiplayerPeerVXNative::is_server() const {
    ERR_FAIL_COND_V(interface == nullptr, false);
    return interface->is_server(interface->data);
}

void MultiplayerPeerVXNative::poll() {
    ERR_FAIL_COND(interface == nullptr);
    interface->poll(interface->data);
}

int MultiplayerPeerVXNative::get_unique_id() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_unique_id(interface->data);
}

void MultiplayerPeerVXNative::set_refuse_new_connections(bool p_enable) {
    ERR_FAIL_COND(interface == nullptr);
    interface->set_refuse_new_connections(interface->data, p_enable);
}

// Without a record the answer is true: nothing is there that could accept a connection.
bool MultiplayerPeerVXNative::is_refusing_new_connections() const {
    ERR_FAIL_COND_V(interface == nullptr, true);
    return interface->is_refusing_new_connections(interface->data);
}

NetworkedMultiplayerPeer::ConnectionStatus MultiplayerPeerVXNative::get_connection_status() const {
    ERR_FAIL_COND_V(interface == nullptr, CONNECTION_DISCONNECTED);
    return (ConnectionStatus)interface->get_connection_status(interface->data);
}
