/*
 * Bridges the multiplayer peer interface to a transport run by script. put_packet copies outgoing
 * bytes and emits them with the current target and transfer mode, so both are set before the send.
 * deliver_packet queues incoming bytes with their sender, and get_packet takes them from the front
 * of that queue. A connection starts with a move to CONNECTION_CONNECTING; initialize has no
 * effect before that.
 */
#include "core/io/networked_multiplayer_custom.h"

#include <cstring>

void NetworkedMultiplayerCustom::initialize(int p_self_id) {
    if (connection_status != CONNECTION_CONNECTING) {
        return;
    }
    // The id is stored before the status moves, so handlers of connection_succeeded already see
    // it. With id 1, the server, the peer is connected on return; with id 5 it stays in
    // CONNECTION_CONNECTING until set_connection_status(CONNECTION_CONNECTED) is called.
    unique_id = p_self_id;
    if (unique_id == TARGET_PEER_SERVER) {
        set_connection_status(CONNECTION_CONNECTED);
    }
}

void NetworkedMultiplayerCustom::set_max_packet_size(int p_max_packet_size) {
    max_packet_size = p_max_packet_size;
}

// A direct step from disconnected to connected matches no branch and changes nothing, nor does
// repeating the current status.
void NetworkedMultiplayerCustom::set_connection_status(ConnectionStatus p_connection_status) {
    // The status changes before the signal, so handlers see the new one.
    if (connection_status == CONNECTION_DISCONNECTED && p_connection_status == CONNECTION_CONNECTING) {
        connection_status = CONNECTION_CONNECTING;
    } else if (connection_status == CONNECTION_CONNECTING && p_connection_status == CONNECTION_CONNECTED) {
        connection_status = CONNECTION_CONNECTED;
        (void)emit_signal("connection_succeeded"); // failed targets are reported by the emission
    } else if (connection_status == CONNECTION_CONNECTING && p_connection_status == CONNECTION_DISCONNECTED) {
        connection_status = CONNECTION_DISCONNECTED;
        // The server going down emits nothing; a peer with another id, including the 0 held before
        // initialize, gets the signal.
        if (unique_id != TARGET_PEER_SERVER) {
            (void)emit_signal("connection_failed"); // failed targets are reported by the emission
        }
    } else if (connection_status == CONNECTION_CONNECTED && p_connection_status == CONNECTION_DISCONNECTED) {
        connection_status = CONNECTION_DISCONNECTED;
        if (unique_id != TARGET_PEER_SERVER) {
            (void)emit_signal("server_disconnected"); // failed targets are reported by the emission
        }
    }
}

// Queues at the back whatever the connection status is, so packets come out of get_packet in the
// order of delivery.
void NetworkedMultiplayerCustom::deliver_packet(const PoolByteArray &p_data, int p_from_peer_id) {
    CustomPacket packet;
    packet.data = p_data;
    packet.from = p_from_peer_id;
    incoming_packets.push_back(packet);
}

int NetworkedMultiplayerCustom::get_available_packet_count() const {
    return incoming_packets.size();
}

Error NetworkedMultiplayerCustom::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V(incoming_packets.size() == 0, Error::ERR_UNAVAILABLE);
    // Holding the packet in a member keeps the bytes behind *r_buffer alive until the next
    // successful get_packet replaces it; callers copy what they need for longer.
    current_packet = incoming_packets.front()->get();
    incoming_packets.pop_front();
    // The pool array stays locked for reading only while a Read lives; its memory does not move
    // while current_packet holds it unchanged.
    PoolByteArray::Read r = current_packet.data.read();
    *r_buffer = r.ptr();
    r_buffer_size = current_packet.data.size();
    return OK;
}

Error NetworkedMultiplayerCustom::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(p_buffer_size < 0 || (p_buffer_size > 0 && !p_buffer), ERR_INVALID_PARAMETER);
    PoolByteArray buffer;
    if (p_buffer_size > 0) {
        // A packet that could not be copied is not sent as an empty one.
        ERR_FAIL_COND_V(buffer.resize(p_buffer_size) != OK, ERR_OUT_OF_MEMORY);
        // The write lock ends with this block, before the signal hands the buffer to its handlers.
        PoolByteArray::Write w = buffer.write();
        memcpy(w.ptr(), p_buffer, p_buffer_size);
    }
    // Failed targets are reported by the emission.
    (void)emit_signal("packet_generated", target_peer, buffer, transfer_mode);
    return OK;
}

int NetworkedMultiplayerCustom::get_max_packet_size() const {
    return max_packet_size;
}

void NetworkedMultiplayerCustom::set_transfer_mode(TransferMode p_mode) {
    transfer_mode = p_mode;
}

NetworkedMultiplayerPeer::TransferMode NetworkedMultiplayerCustom::get_transfer_mode() const {
    return transfer_mode;
}

void NetworkedMultiplayerCustom::set_target_peer(int p_peer_id) {
    target_peer = p_peer_id;
}

// Peeks at the packet that the next get_packet will return, so it is called before get_packet;
// afterwards it would name the sender of the following packet, or fail on an empty queue.
int NetworkedMultiplayerCustom::get_packet_peer() const {
    ERR_FAIL_COND_V(connection_status != ConnectionStatus::CONNECTION_CONNECTED, 1);
    ERR_FAIL_COND_V(incoming_packets.size() == 0, 1);
    return incoming_packets.front()->get().from;
}

bool NetworkedMultiplayerCustom::is_server() const {
    return unique_id == TARGET_PEER_SERVER;
}

// Nothing to pump here: packets enter the queue directly when deliver_packet is called.
void NetworkedMultiplayerCustom::poll() {}

int NetworkedMultiplayerCustom::get_unique_id() const {
    return unique_id;
}

void NetworkedMultiplayerCustom::set_refuse_new_connections(bool p_enable) {
    refuse_new_connections = p_enable;
}

bool NetworkedMultiplayerCustom::is_refusing_new_connections() const {
    return refuse_new_connections;
}

NetworkedMultiplayerPeer::ConnectionStatus NetworkedMultiplayerCustom::get_connection_status() const {
    return connection_status;
}

void NetworkedMultiplayerCustom::_bind_methods() {
    ClassDB::bind_method("initialize", &NetworkedMultiplayerCustom::initialize);
    ClassDB::bind_method("set_max_packet_size", &NetworkedMultiplayerCustom::set_max_packet_size);
    ClassDB::bind_method("set_connection_status", &NetworkedMultiplayerCustom::set_connection_status);
    ClassDB::bind_method("deliver_packet", &NetworkedMultiplayerCustom::deliver_packet);

    // The arguments are declared in the order in which put_packet emits them.
    ClassDB::add_signal(get_class_static(), MethodInfo("packet_generated", PropertyInfo(Variant::INT, "peer_id"),
                                                       PropertyInfo(Variant::POOL_BYTE_ARRAY, "buffer"),
                                                       PropertyInfo(Variant::INT, "transfer_mode")));
}
