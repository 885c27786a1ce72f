/*
 * Implements the multiplayer protocol on top of whole WebSocket messages. Outgoing packets get a
 * header in put_packet and go to the server, or through the relay when this end is the server.
 * Incoming ones enter through _process_multiplayer, which checks them, queues payloads for
 * get_packet, relays them on the server and applies system messages on a client. The peer map, the
 * queue and the own id are shared by all these paths. Packet bytes are owned by the queue until
 * get_packet moves them to _current_packet.
 */
#include "modules/websocket/websocket_multiplayer_peer.h"

#include <cstring>

#include "core/object/class_db.h"
#include "core/os/memory.h"

namespace {

// Writes the lowest byte first whatever the byte order of the machine: 258 becomes 2, 1, 0, 0.
// Going through unsigned keeps negative targets intact, so -1 becomes four bytes of 255 and
// decode_32 gives -1 back.
void encode_32(uint8_t *p_dst, int32_t p_value) {
    const uint32_t v = uint32_t(p_value);
    p_dst[0] = uint8_t(v);
    p_dst[1] = uint8_t(v >> 8);
    p_dst[2] = uint8_t(v >> 16);
    p_dst[3] = uint8_t(v >> 24);
}

int32_t decode_32(const uint8_t *p_src) {
    return int32_t(uint32_t(p_src[0]) | (uint32_t(p_src[1]) << 8) | (uint32_t(p_src[2]) << 16) |
                   (uint32_t(p_src[3]) << 24));
}

} // namespace

WebSocketMultiplayerPeer::~WebSocketMultiplayerPeer() {
    _clear();
}

// Releases the packet last handed out as well as the queued ones, so a buffer obtained from
// get_packet is invalid afterwards.
void WebSocketMultiplayerPeer::_clear() {
    _peer_map.clear();
    if (_current_packet.data) {
        Memory::free_static(_current_packet.data);
        // Reset so that a second _clear, such as the destructor's, does not free the block again.
        _current_packet.data = nullptr;
    }
    for (List<Packet>::Element *E = _incoming_packets.front(); E; E = E->next()) {
        if (E->get().data) {
            Memory::free_static(E->get().data);
        }
    }
    // Packet has no destructor, so the loop above has to free the bytes before the elements go.
    _incoming_packets.clear();
}

void WebSocketMultiplayerPeer::_bind_methods() {
    ClassDB::bind_method("set_buffers", &WebSocketMultiplayerPeer::set_buffers);
    ClassDB::bind_method("get_peer", &WebSocketMultiplayerPeer::get_peer);
    ClassDB::add_signal(get_class_static(), MethodInfo("peer_packet", PropertyInfo(Variant::INT, "peer_source")));
}

int WebSocketMultiplayerPeer::get_available_packet_count() const {
    ERR_FAIL_COND_V_MSG(!_is_multiplayer, 0,
                        "Please use get_peer(ID).get_available_packet_count to get available packet count from peers "
                        "when not using the MultiplayerAPI.");
    return _incoming_packets.size();
}

// Hands out the oldest packet without copying it. The buffer stays owned by this object and is
// valid until the next get_packet or _clear.
Error WebSocketMultiplayerPeer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V_MSG(!_is_multiplayer, ERR_UNCONFIGURED,
                        "Please use get_peer(ID).get_packet/var to communicate with peers when not using the "
                        "MultiplayerAPI.");
    r_buffer_size = 0;
    // Freed before the queue is checked, so even a call that fails on an empty queue invalidates
    // the previous buffer.
    if (_current_packet.data != nullptr) {
        Memory::free_static(_current_packet.data);
        _current_packet.data = nullptr;
    }
    ERR_FAIL_COND_V(_incoming_packets.size() == 0, ERR_UNAVAILABLE);
    _current_packet = _incoming_packets.front()->get();
    _incoming_packets.pop_front();
    *r_buffer = _current_packet.data;
    r_buffer_size = int(_current_packet.size);
    return OK;
}

// Sends header and body as one message, because the receiver takes each message as one packet. An
// empty packet is allowed and travels as the 9 header bytes alone.
Error WebSocketMultiplayerPeer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V_MSG(!_is_multiplayer, ERR_UNCONFIGURED,
                        "Please use get_peer(ID).put_packet/var to communicate with peers when not using the "
                        "MultiplayerAPI.");
    ERR_FAIL_COND_V(p_buffer_size < 0, ERR_INVALID_PARAMETER);
    Vector<uint8_t> message;
    ERR_FAIL_COND_V(message.resize(p_buffer_size + PROTO_SIZE) != OK, ERR_OUT_OF_MEMORY);
    uint8_t *w = message.ptrw();
    w[0] = SYS_NONE;
    // A client must have received its id first: _peer_id starts at 0, and the server drops
    // messages whose sender field differs from the id it knows.
    encode_32(w + 1, get_unique_id());
    encode_32(w + 5, _target_peer);
    if (p_buffer_size > 0) {
        memcpy(w + PROTO_SIZE, p_buffer, size_t(p_buffer_size));
    }
    if (is_server()) {
        return _server_relay(1, _target_peer, message.ptr(), message.size());
    }
    // A client sends everything to the server, whatever the target; the server reads the target
    // from the header and relays.
    Ref<WebSocketPeer> server = get_peer(1);
    ERR_FAIL_COND_V(server.is_null(), FAILED);
    return server->put_packet(message.ptr(), message.size());
}

// Looks at the front of the queue without removing it, so ask before get_packet; afterwards the
// answer is about the next packet. An empty queue is reported and gives 1.
int WebSocketMultiplayerPeer::get_packet_peer() const {
    ERR_FAIL_COND_V_MSG(!_is_multiplayer, 1, "This function is not available when not using the MultiplayerAPI.");
    ERR_FAIL_COND_V(_incoming_packets.size() == 0, 1);
    return _incoming_packets.front()->get().source;
}

// Builds a 13-byte system message: the header with sender 1 and target 0, then the id it is about.
// The send result is dropped.
void WebSocketMultiplayerPeer::_send_sys(Ref<WebSocketPeer> p_peer, uint8_t p_type, int32_t p_peer_id) {
    ERR_FAIL_COND(!p_peer.is_valid());
    ERR_FAIL_COND(!p_peer->is_connected_to_host());
    uint8_t message[SYS_PACKET_SIZE];
    message[0] = p_type;
    encode_32(message + 1, 1);
    encode_32(message + 5, 0);
    encode_32(message + 9, p_peer_id);
    (void)p_peer->put_packet(message, SYS_PACKET_SIZE);
}

// Forwards a complete message, header included, so receivers see the original sender. Target 0
// reaches everyone but the sender, -5 everyone but the sender and peer 5, and 7 only peer 7. A
// broadcast returns OK even if single sends fail.
Error WebSocketMultiplayerPeer::_server_relay(int32_t p_from, int32_t p_to, const uint8_t *p_buffer,
                                              int p_buffer_size) {
    if (p_to == 1) {
        return OK; // the server itself
    }
    if (p_to == 0 || p_to < 0) {
        const int32_t excluded = p_to < 0 ? -p_to : 0;
        for (Map<int, Ref<WebSocketPeer>>::Element *E = _peer_map.front(); E; E = E->next()) {
            if (E->key() == p_from || (excluded && E->key() == excluded)) {
                continue;
            }
            (void)E->get()->put_packet(p_buffer, p_buffer_size);
        }
        return OK;
    }
    ERR_FAIL_COND_V(p_to == p_from, FAILED);
    Ref<WebSocketPeer> peer_to = get_peer(p_to);
    ERR_FAIL_COND_V(peer_to.is_null(), FAILED);
    return peer_to->put_packet(p_buffer, p_buffer_size);
}

// p_data points at the header while p_data_size counts only the body: for a 12-byte message the
// size is 3 and bytes 9 to 11 are copied.
void WebSocketMultiplayerPeer::_store_packet(int32_t p_source, int32_t p_dest, const uint8_t *p_data,
                                             uint32_t p_data_size) {
    Packet packet;
    // An empty body still gets one byte, so null data can only mean a failed allocation.
    packet.data = (uint8_t *)Memory::alloc_static(p_data_size > 0 ? p_data_size : 1);
    ERR_FAIL_NULL(packet.data);
    packet.size = p_data_size;
    packet.source = p_source;
    packet.destination = p_dest;
    if (p_data_size > 0) {
        memcpy(packet.data, p_data + PROTO_SIZE, p_data_size);
    }
    // Queued before the signal, so a handler can already fetch the packet.
    _incoming_packets.push_back(packet);
    (void)emit_signal("peer_packet", p_source);
}

void WebSocketMultiplayerPeer::_process_multiplayer(Ref<WebSocketPeer> p_peer, uint32_t p_peer_id) {
    ERR_FAIL_COND(!p_peer.is_valid());
    const uint8_t *in_buffer = nullptr;
    int size = 0;
    const Error err = p_peer->get_packet(&in_buffer, size);
    ERR_FAIL_COND(err != OK);

    // From here on the bytes are the remote end's: a malformed message is counted and dropped, the
    // connection stays, and the reports are paced per peer (the first, then at most one a second)
    // so that a hostile peer cannot fill the log.
    ReportLimiter &reports = p_peer->malformed_reports;
    ERR_FAIL_COND_PACED(size < PROTO_SIZE, reports);

    // Cannot be negative after the check above; a message of exactly 9 bytes has an empty body.
    const int data_size = size - PROTO_SIZE;
    const uint8_t type = in_buffer[0];
    const int32_t from = decode_32(in_buffer + 1);
    const int32_t to = decode_32(in_buffer + 5);

    if (is_server()) {
        ERR_FAIL_COND_PACED(type != SYS_NONE, reports); // only the server writes system messages
        // The relay passes the header on unchanged, so a false sender id would otherwise reach the
        // other clients.
        ERR_FAIL_COND_PACED(from != int32_t(p_peer_id), reports); // a client writes its own id only
        // A single target must be another connected client; the relay's own reports are for local
        // callers.
        ERR_FAIL_COND_PACED(to > 1 && (to == from || !_peer_map.has(to)), reports);
        // The server keeps a copy when it is the target or part of a broadcast. A negative target
        // naming the server's own id skips the copy, but the relay below still serves the other
        // clients.
        if (to == 1 || to == 0 || (to < 0 && -to != _peer_id)) {
            _store_packet(from, to, in_buffer, uint32_t(data_size));
        }
        (void)_server_relay(from, to, in_buffer, size);
        return;
    }

    if (type == SYS_NONE) {
        _store_packet(from, to, in_buffer, uint32_t(data_size));
        return;
    }
    // Every system message carries a 4-byte id after the header.
    ERR_FAIL_COND_PACED(data_size < 4, reports);
    const int32_t id = decode_32(in_buffer + PROTO_SIZE);
    switch (type) {
        case SYS_ADD:
            // A client has no direct connection to other peers, so the entry is a null reference
            // and only its key matters. _server_relay calls through the values and must not run on
            // such a map.
            _peer_map[id] = Ref<WebSocketPeer>();
            (void)emit_signal("peer_connected", id);
            // Peer 1 is the server, so its arrival is what completes the connection for the
            // client.
            if (id == 1) {
                (void)emit_signal("connection_succeeded");
            }
            break;
        case SYS_DEL:
            _peer_map.erase(id);
            (void)emit_signal("peer_disconnected", id);
            break;
        case SYS_ID:
            // From now on put_packet writes this id as the sender.
            _peer_id = id;
            break;
        default:
            ERR_FAIL_MSG_PACED("Invalid multiplayer message.", reports);
    }
}
