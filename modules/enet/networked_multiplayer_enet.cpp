// NetworkedMultiplayerENet. Sections: construction and compression - set-up and tear-down -
// the packet path (put, get, poll and its events) - queries and options - bindings.

#include "modules/enet/networked_multiplayer_enet.h"

#include <chrono>
#include <cstring>

#include "core/io/compression.h"
#include "core/io/ip.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "modules/enet/enet_socket.h"

namespace {

// Puts the lowest byte first whatever the machine's own byte order, so both ends read the same
// header: 0x01020304 is stored as 04 03 02 01. The caller provides room for four bytes.
void write_u32(uint8_t *p_to, uint32_t p_value) {
    p_to[0] = uint8_t(p_value);
    p_to[1] = uint8_t(p_value >> 8);
    p_to[2] = uint8_t(p_value >> 16);
    p_to[3] = uint8_t(p_value >> 24);
}

// Inverse of write_u32. The bytes are widened to uint32_t before shifting, because a plain uint8_t
// would promote to int and a top byte of 0x80 or more would shift into the sign bit. Callers check
// that the packet holds at least 8 bytes before reading its two words.
uint32_t read_u32(const uint8_t *p_from) {
    return uint32_t(p_from[0]) | uint32_t(p_from[1]) << 8 | uint32_t(p_from[2]) << 16 | uint32_t(p_from[3]) << 24;
}

// Ids a client may propose: 1 is the server, and negative targets mean exclusion.
constexpr uint32_t MAX_PEER_ID = 0x7FFFFFFFu;

} // namespace

// ---- Construction and compression -------------------------------------------------------------

NetworkedMultiplayerENet::NetworkedMultiplayerENet() {
    // The callbacks are handed this pointer back as their context and cast it to
    // NetworkedMultiplayerENet, so it must be exactly this object.
    enet_compressor.context = this;
    enet_compressor.compress = enet_compress;
    enet_compressor.decompress = enet_decompress;
    enet_compressor.destroy = enet_compressor_destroy;
    // Until set_bind_ip is called, local_address turns this into the wildcard flag, which stands
    // for every local interface.
    bind_ip = IP_Address("*");
}

// The host may carry a compressor whose context is this object, so it has to be destroyed before
// the object goes.
NetworkedMultiplayerENet::~NetworkedMultiplayerENet() {
    if (active) {
        close_connection(100);
    }
}

// Runs once per host, right after its creation, so the choice is in place before the first poll
// exchanges datagrams.
void NetworkedMultiplayerENet::_setup_compressor() {
    switch (compression_mode) {
        case COMPRESS_NONE:
            enet_host_compress(host, nullptr);
            break;
        case COMPRESS_RANGE_CODER:
            (void)enet_host_compress_with_range_coder(host);
            break;
        case COMPRESS_FASTLZ:
        case COMPRESS_ZLIB:
        case COMPRESS_ZSTD:
            // The three block codecs share one set of callbacks, which look up compression_mode on
            // each call to find the codec.
            enet_host_compress(host, &enet_compressor);
            break;
        default:
            break; // an unknown mode installs nothing
    }
}

// Returns false, with r_mode left unset, for the modes that do not go through the callbacks (none
// and the range coder) and for unknown values. Callers must therefore test the result before using
// r_mode.
static bool compression_mode_of(int p_mode, Compression::Mode &r_mode) {
    switch (p_mode) {
        case NetworkedMultiplayerENet::COMPRESS_FASTLZ:
            r_mode = Compression::MODE_FASTLZ;
            return true;
        case NetworkedMultiplayerENet::COMPRESS_ZLIB:
            r_mode = Compression::MODE_DEFLATE;
            return true;
        case NetworkedMultiplayerENet::COMPRESS_ZSTD:
            r_mode = Compression::MODE_ZSTD;
            return true;
        default:
            return false;
    }
}

// ENet passes a datagram as scattered buffers, while the codec wants one block. The pieces are
// joined in src_compressor_mem, compressed into dst_compressor_mem and copied out only if the
// result fits. Returning 0 makes ENet send the datagram uncompressed.
size_t NetworkedMultiplayerENet::enet_compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount,
                                               size_t inLimit, uint8_t *outData, size_t outLimit) {
    NetworkedMultiplayerENet *enet = static_cast<NetworkedMultiplayerENet *>(context);
    // The scratch buffers belong to the object and only grow, so after the largest datagram so far
    // no further allocation is needed.
    if (size_t(enet->src_compressor_mem.size()) < inLimit) {
        ERR_FAIL_COND_V(enet->src_compressor_mem.resize(int(inLimit)) != OK, 0);
    }
    // Counts the bytes that may still be taken. With inLimit 100 and buffers of 60 and 70 bytes,
    // the loop takes 60, then 40, and leaves offset at 100, which is the length compressed below.
    size_t total = inLimit;
    size_t offset = 0;
    uint8_t *src = enet->src_compressor_mem.ptrw();
    for (size_t i = 0; i < inBufferCount && total > 0; ++i) {
        size_t amount = inBuffers[i].dataLength < total ? inBuffers[i].dataLength : total;
        memcpy(src + offset, inBuffers[i].data, amount);
        offset += amount;
        total -= amount;
    }
    Compression::Mode mode;
    if (!compression_mode_of(enet->compression_mode, mode)) {
        ERR_FAIL_V_MSG(0, vformat("Invalid ENet compression mode: %d", enet->compression_mode));
    }
    // Incompressible input can grow when compressed. The worst case for this codec is reserved in
    // a private buffer, since outData has room for outLimit bytes only.
    int required = Compression::get_max_compressed_buffer_size(int(offset), mode);
    if (enet->dst_compressor_mem.size() < required) {
        ERR_FAIL_COND_V(enet->dst_compressor_mem.resize(required) != OK, 0);
    }
    int result = Compression::compress(enet->dst_compressor_mem.ptrw(), src, int(offset), mode);
    if (result < 0 || size_t(result) > outLimit) {
        return 0; // not worth sending compressed
    }
    memcpy(outData, enet->dst_compressor_mem.ptr(), size_t(result));
    return size_t(result);
}

// The receiving side of enet_compress; both ends must use the same mode, as nothing in these
// callbacks records which codec was used. A result of 0 tells ENet that the datagram yielded
// nothing usable.
size_t NetworkedMultiplayerENet::enet_decompress(void *context, const uint8_t *inData, size_t inLimit,
                                                 uint8_t *outData, size_t outLimit) {
    NetworkedMultiplayerENet *enet = static_cast<NetworkedMultiplayerENet *>(context);
    Compression::Mode mode;
    if (!compression_mode_of(enet->compression_mode, mode)) {
        return 0;
    }
    const int result = Compression::decompress(outData, int(outLimit), inData, int(inLimit), mode, false);
    // The order of the two tests matters: the limiter is asked about failed datagrams only, so
    // good ones do not touch its state. A stream of corrupt datagrams then cannot flood the log.
    if (result < 0 && enet->corrupt_datagram_reports.allow()) {
        ERR_PRINT(enet->corrupt_datagram_reports.with_held_back_note(
            "A compressed datagram could not be decompressed; dropped."));
    }
    return result < 0 ? 0 : size_t(result);
}

void NetworkedMultiplayerENet::enet_compressor_destroy(void * /*context*/) {
    // The context is the peer itself, which outlives its host.
}

// ---- Set-up and tear-down ---------------------------------------------------------------------

static ENetAddress local_address(const IP_Address &p_bind_ip, int p_port) {
    // ENet marks "any interface" with a separate flag rather than with address bytes, so a
    // wildcard must not go through enet_address_set_ip. Both callers have already limited the port
    // to 0..65535, so the cast loses nothing.
    ENetAddress address;
    address.port = uint16_t(p_port);
    if (p_bind_ip.is_wildcard()) {
        address.wildcard = 1;
    } else {
        enet_address_set_ip(address, p_bind_ip);
    }
    return address;
}

// All parameters are checked before the host exists, and active is set only once every step that
// can fail has succeeded. A failed call therefore leaves no host behind and the object can be used
// for another attempt.
Error NetworkedMultiplayerENet::create_server(int p_port, int p_max_clients, int p_in_bandwidth, int p_out_bandwidth) {
    ERR_FAIL_COND_V_MSG(active, ERR_ALREADY_IN_USE, "The multiplayer instance is already active.");
    ERR_FAIL_COND_V_MSG(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER,
                        "The port number must be set between 0 and 65535 (inclusive).");
    // ENet's peer ids are 12 bits wide and the highest value, 4095, stands for "no peer", which
    // leaves the slots 0 to 4094.
    ERR_FAIL_COND_V_MSG(p_max_clients < 1 || p_max_clients > 4095, ERR_INVALID_PARAMETER,
                        "The number of clients must be set between 1 and 4095 (inclusive).");
    ERR_FAIL_COND_V_MSG(p_in_bandwidth < 0, ERR_INVALID_PARAMETER,
                        "The incoming bandwidth limit must be greater than or equal to 0 (0 disables the limit).");
    ERR_FAIL_COND_V_MSG(p_out_bandwidth < 0, ERR_INVALID_PARAMETER,
                        "The outgoing bandwidth limit must be greater than or equal to 0 (0 disables the limit).");
    // A server has to present a certificate and prove it holds the matching key, so it needs both.
    // A client has no such check.
    ERR_FAIL_COND_V(dtls_enabled && (dtls_key.is_null() || dtls_cert.is_null()), ERR_INVALID_PARAMETER);

    ENetAddress address = local_address(bind_ip, p_port);
    // The host starts on a plain UDP socket even with DTLS enabled; the set-up below then replaces
    // that socket.
    host = enet_host_create(&address, size_t(p_max_clients), size_t(channel_count), uint32_t(p_in_bandwidth),
                            uint32_t(p_out_bandwidth));
    ERR_FAIL_COND_V_MSG(!host, ERR_CANT_CREATE, "Couldn't create an ENet multiplayer server.");
    if (dtls_enabled) {
        // A server whose DTLS socket cannot listen or has no usable key would take no client.
        const Error err = enet_host_dtls_server_setup(host, dtls_key, dtls_cert);
        // The host must be destroyed here: active is still false, so close_connection would return
        // at once and never free it.
        if (err != OK) {
            enet_host_destroy(host);
            host = nullptr;
            ERR_FAIL_V_MSG(err, "Couldn't set up DTLS on the ENet multiplayer server.");
        }
    }
    enet_host_refuse_new_connections(host, refuse_connections);
    _setup_compressor();
    // One backlog per ENet peer slot, indexed by incomingPeerID. Only a server sizes this list; on
    // a client it stays empty, and the bounds checks in the notice methods turn them into no-ops.
    notice_backlogs.resize(uint32_t(host->peerCount));
    active = true;
    server = true;
    refuse_connections = false;
    // The server is peer 1 by convention: clients address it as target 1, and the connect handling
    // rejects any client that proposes an id below 2.
    unique_id = 1;
    // A server has no handshake to wait for, so put_packet is allowed at once, even with no client
    // connected.
    connection_status = CONNECTION_CONNECTED;
    return OK;
}

// Starts a connection without waiting for it. The status stays CONNECTION_CONNECTING until a later
// poll receives the connect event, and put_packet refuses to send before then.
Error NetworkedMultiplayerENet::create_client(const String &p_address, int p_port, int p_in_bandwidth,
                                              int p_out_bandwidth, int p_client_port) {
    ERR_FAIL_COND_V_MSG(active, ERR_ALREADY_IN_USE, "The multiplayer instance is already active.");
    ERR_FAIL_COND_V_MSG(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER,
                        "The server port number must be set between 0 and 65535 (inclusive).");
    ERR_FAIL_COND_V_MSG(p_client_port < 0 || p_client_port > 65535, ERR_INVALID_PARAMETER,
                        "The client port number must be set between 0 and 65535 (inclusive).");
    ERR_FAIL_COND_V_MSG(p_in_bandwidth < 0, ERR_INVALID_PARAMETER,
                        "The incoming bandwidth limit must be greater than or equal to 0 (0 disables the limit).");
    ERR_FAIL_COND_V_MSG(p_out_bandwidth < 0, ERR_INVALID_PARAMETER,
                        "The outgoing bandwidth limit must be greater than or equal to 0 (0 disables the limit).");

    // Without a client port the host gets no local address and the system picks a port. bind_ip is
    // therefore used on a client only together with an explicit port.
    if (p_client_port != 0) {
        ENetAddress address = local_address(bind_ip, p_client_port);
        host = enet_host_create(&address, 1, size_t(channel_count), uint32_t(p_in_bandwidth), uint32_t(p_out_bandwidth));
    } else {
        host = enet_host_create(nullptr, 1, size_t(channel_count), uint32_t(p_in_bandwidth), uint32_t(p_out_bandwidth));
    }
    ERR_FAIL_COND_V_MSG(!host, ERR_CANT_CREATE, "Couldn't create the ENet client host.");
    if (dtls_enabled) {
        // The name the server's certificate is checked against defaults to the address as the
        // caller wrote it. Set dtls_hostname when connecting by IP address to a server whose
        // certificate carries a name.
        const String hostname = dtls_hostname.empty() ? p_address : dtls_hostname;
        enet_host_dtls_client_setup(host, dtls_cert, dtls_verify, hostname.utf8().get_data());
    }
    enet_host_refuse_new_connections(host, refuse_connections);
    _setup_compressor();

    IP_Address ip;
    // A literal address needs no lookup. If the lookup fails, or there is no resolver, ip stays
    // invalid and the check below ends the attempt.
    if (p_address.is_valid_ip_address()) {
        ip = IP_Address(p_address);
    } else if (IP::get_singleton()) {
        ip = IP::get_singleton()->resolve_hostname(p_address);
    }
    // As active is not set yet, each failure from here on has to destroy the host itself.
    if (!ip.is_valid()) {
        enet_host_destroy(host);
        host = nullptr;
        ERR_FAIL_V_MSG(ERR_CANT_RESOLVE, "Couldn't resolve the server IP address or domain name.");
    }

    // The id travels as the data of the connect request. The server takes it from its connect
    // event and resets the connection if the id is out of range or already in use.
    unique_id = _gen_unique_id();
    ENetAddress address;
    enet_address_set_ip(address, ip);
    address.port = uint16_t(p_port);
    // This only queues the connect request; it leaves with the service call of the next poll.
    ENetPeer *peer = enet_host_connect(host, &address, size_t(channel_count), unique_id);
    if (peer == nullptr) {
        enet_host_destroy(host);
        host = nullptr;
        ERR_FAIL_V_MSG(ERR_CANT_CREATE, "Couldn't connect to the ENet multiplayer server.");
    }
    connection_status = CONNECTION_CONNECTING;
    active = true;
    server = false;
    refuse_connections = false;
    return OK;
}

// Mixes clocks, the user directory and two addresses into an id that is unlikely to clash with
// another client's. Uniqueness is not certain; the server has the final word when the client
// connects.
uint32_t NetworkedMultiplayerENet::_gen_unique_id() const {
    uint32_t hash = 0;
    // 0 would read as "everyone" when used as a target and 1 is the server, so either result is
    // thrown away and the hash is made again.
    while (hash == 0 || hash == 1) {
        hash = 5381;
        // Multiply by 33 and add, with unsigned wrap-around. Mixing the value 2 into the start
        // value gives 5381 * 33 + 2 = 177575. The order of the calls below affects the result.
        auto mix = [&hash](uint32_t p_value) { hash = hash * 33 + p_value; };
        OS *os = OS::get_singleton();
        mix(os ? uint32_t(os->get_ticks_usec()) : 0);
        mix(os ? uint32_t(os->get_unix_time()) : 0);
        mix(os ? os->get_user_data_dir().hash() : 0);
        // The addresses of this object and of a stack variable tend to differ between processes,
        // which helps when two clients on one machine start at the same moment.
        mix(uint32_t(reinterpret_cast<uintptr_t>(this)));
        uint32_t local = 0;
        mix(uint32_t(reinterpret_cast<uintptr_t>(&local)));
        // Clears the top bit so the id stays positive as an int: 0x80000005 becomes 5. The loop
        // condition is tested after this, so a hash masked down to 0 or 1 is caught too.
        hash &= MAX_PEER_ID;
    }
    return hash;
}

// The id is a heap int that _handle_event attached to the ENet peer on connect. Clearing the
// pointer makes a second call do nothing.
void NetworkedMultiplayerENet::_free_peer_id(ENetPeer *p_peer) {
    if (p_peer->data) {
        memdelete(static_cast<int *>(p_peer->data));
        p_peer->data = nullptr;
    }
}

// Ends a server or client session and returns the object to its idle state; calling it again does
// nothing. The wait is in microseconds. The order matters: peers are told and their ids freed
// while the host still exists, then the host goes, then the packets already taken from it.
void NetworkedMultiplayerENet::close_connection(uint32_t p_wait_usec) {
    if (!active) {
        return;
    }
    _pop_current_packet();
    bool peers_disconnected = false;
    for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
        // On a client, the other clients are in the map with a null peer, as they are reached
        // through the server.
        if (E->get()) {
            // ENet raises no disconnect event for this call, so the id has to be freed here rather
            // than in _handle_event. Our own id goes along as the disconnect data.
            enet_peer_disconnect_now(E->get(), unique_id);
            _free_peer_id(E->get());
            peers_disconnected = true;
        }
    }
    if (peers_disconnected) {
        enet_host_flush(host);
        if (p_wait_usec > 0 && OS::get_singleton()) {
            OS::get_singleton()->delay_usec(p_wait_usec); // lets the disconnects leave before the socket goes
        }
    }
    // The host owns the peers, so the pointers in peer_map are dangling from here until the map is
    // cleared below. Nothing in between may use them.
    enet_host_destroy(host);
    host = nullptr;
    notice_backlogs.reset();
    notice_waiting.reset();
    active = false;
    // Received packets belong to this object, not to the host, so destroying the host did not free
    // them.
    for (List<Packet>::Element *E = incoming_packets.front(); E; E = E->next()) {
        enet_packet_destroy(E->get().packet);
    }
    incoming_packets.clear();
    peer_map.clear();
    // The target peer, transfer mode and other options are not reset, so they carry over to the
    // next session.
    unique_id = 1;
    connection_status = CONNECTION_DISCONNECTED;
}

// Without p_now the peer stays in peer_map until its disconnect event arrives in poll, and
// _handle_event then tells the others and emits the signal. With p_now ENet raises no event, so
// this method does that work itself.
void NetworkedMultiplayerENet::disconnect_peer(int p_peer, bool p_now) {
    ERR_FAIL_COND_MSG(!active, "The multiplayer instance isn't currently active.");
    ERR_FAIL_COND_MSG(!is_server(), "Can't disconnect a peer when not acting as a server.");
    ERR_FAIL_COND_MSG(!peer_map.has(p_peer), vformat("Peer ID %d not found in the list of peers.", p_peer));
    ENetPeer *peer = peer_map[p_peer];
    if (!p_now) {
        _send_notices(peer); // they go before the disconnect
        // ENet sends everything already queued for the peer before it disconnects.
        enet_peer_disconnect_later(peer, 0);
        return;
    }
    // What still waited for this peer must not reach whoever takes over its slot next.
    _drop_notices(peer);
    enet_peer_disconnect_now(peer, 0);
    if (server_relay) {
        for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
            if (E->key() == p_peer) {
                continue;
            }
            // Only queued here; the notices leave with a later poll or ahead of the next packet to
            // that peer.
            _send_system_message(E->get(), SYSMSG_REMOVE_PEER, uint32_t(p_peer));
        }
    }
    // Forget the peer before telling anyone: a handler may close the connection.
    _free_peer_id(peer);
    peer_map.erase(p_peer);
    (void)emit_signal("peer_disconnected", p_peer);
}

// ---- The packet path --------------------------------------------------------------------------

void NetworkedMultiplayerENet::_pop_current_packet() {
    // The buffer returned by get_packet points into this packet, so it becomes invalid here: at
    // the next get_packet, poll or close_connection. A null packet means none is held.
    if (current_packet.packet) {
        enet_packet_destroy(current_packet.packet);
        current_packet.packet = nullptr;
        current_packet.from = 0;
        current_packet.channel = -1;
    }
}

// enet_peer_send takes over the packet only on success. On failure, or with no peer, it still
// belongs to us and would leak if not destroyed. Either way the caller must not touch the packet
// afterwards.
static void send_or_destroy(ENetPeer *p_peer, int p_channel, ENetPacket *p_packet) {
    if (p_peer == nullptr || enet_peer_send(p_peer, uint8_t(p_channel), p_packet) < 0) {
        enet_packet_destroy(p_packet);
    }
}

// Queues the waiting notices first, so the announcement of a new peer is handed to ENet ahead of
// any data relayed from that peer.
void NetworkedMultiplayerENet::_send_or_destroy(ENetPeer *p_peer, int p_channel, ENetPacket *p_packet) {
    if (p_peer != nullptr) {
        _send_notices(p_peer);
    }
    send_or_destroy(p_peer, p_channel, p_packet);
}

// Adds a notice to the peer's backlog without sending it. When many peers join at once, each would
// otherwise get a burst of reliable packets; _send_due_notices spreads them out instead.
void NetworkedMultiplayerENet::_send_system_message(ENetPeer *p_peer, uint32_t p_message, uint32_t p_id) {
    if (p_peer->incomingPeerID >= notice_backlogs.size()) {
        return; // no peer of this host
    }
    NoticeBacklog &backlog = notice_backlogs[p_peer->incomingPeerID];
    // The flag keeps a slot in notice_waiting at most once, however many notices it collects.
    if (!backlog.listed) {
        backlog.listed = true;
        notice_waiting.push_back(p_peer->incomingPeerID);
    }
    // Two words per notice, message first and then id. _send_notices walks the list in pairs and
    // the client reads the packet in this order.
    backlog.words.push_back(p_message);
    backlog.words.push_back(p_id);
}

// Sends up to p_count waiting notices, counted in notices and not in words. The head index marks
// how far the backlog has been sent, so removing from the front costs nothing until the list is
// compacted.
void NetworkedMultiplayerENet::_send_notices(ENetPeer *p_peer, uint32_t p_count) {
    if (p_peer->incomingPeerID >= notice_backlogs.size()) {
        return;
    }
    NoticeBacklog &backlog = notice_backlogs[p_peer->incomingPeerID];
    LocalVector<uint32_t> &words = backlog.words;
    // With 6 words, head at 2 and a count of 1, this sends words 2 and 3 and leaves head at 4.
    for (; p_count > 0 && backlog.head + 1 < words.size(); --p_count, backlog.head += 2) {
        // Reliable, because a lost notice would leave the client with a wrong list of peers for
        // the rest of the session.
        ENetPacket *packet = enet_packet_create(nullptr, 8, ENET_PACKET_FLAG_RELIABLE);
        write_u32(packet->data, words[backlog.head]);
        write_u32(packet->data + 4, words[backlog.head + 1]);
        send_or_destroy(p_peer, SYSCH_CONFIG, packet);
    }
    if (backlog.head >= words.size()) {
        words.reset(); // a crowd's backlog is not kept for the rest of the session
        backlog.head = 0;
    } else if (backlog.head >= 4 * NOTICE_BATCH && backlog.head * 2 >= words.size()) {
        // What was sent goes, so a long backlog costs no more than what still waits.
        const uint32_t left = words.size() - backlog.head;
        // The condition above ensures that no more words are left than were sent, so the cost of
        // moving stays in proportion to what was sent: with 1000 words and head at 600, the last
        // 400 move to the front.
        memmove(words.ptr(), words.ptr() + backlog.head, left * sizeof(uint32_t));
        words.resize(left);
        backlog.head = 0;
    }
}

// Goes through the slots that have notices waiting. With p_all everything is sent, which
// put_packet needs before a broadcast; otherwise only peers with nothing in flight get a batch.
void NetworkedMultiplayerENet::_send_due_notices(bool p_all) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < notice_waiting.size(); ++i) {
        const uint32_t index = notice_waiting[i];
        ENetPeer *peer = &host->peers[index];
        if (p_all) {
            _send_notices(peer);
        } else if (enet_list_empty(&peer->outgoingCommands) && enet_list_empty(&peer->sentReliableCommands)) {
            // The peer has nothing queued and nothing unacknowledged, so its previous batch has
            // arrived. A long backlog is thus paced by the peer's own acknowledgements.
            _send_notices(peer, NOTICE_BATCH);
        }
        // An empty backlog may have been sent just now or emptied earlier by _drop_notices. In
        // both cases this is where the slot leaves the waiting list and its flag is cleared.
        if (notice_backlogs[index].words.empty()) {
            notice_backlogs[index].listed = false;
        } else {
            // Compacts the list in place. kept never runs ahead of i, so no unread entry is
            // overwritten: 3, 5, 8 with slot 5 finished becomes 3, 8.
            notice_waiting[kept++] = index;
        }
    }
    notice_waiting.resize(kept);
}

// Leaves the listed flag as it is, because the slot's index is still in notice_waiting. Clearing
// the flag here would let the next notice add the index a second time.
void NetworkedMultiplayerENet::_drop_notices(ENetPeer *p_peer) {
    if (p_peer->incomingPeerID < notice_backlogs.size()) {
        notice_backlogs[p_peer->incomingPeerID].words.reset();
        notice_backlogs[p_peer->incomingPeerID].head = 0;
    }
}

// Sends a copy to every peer in the map except the two given ids; pass the same id twice to leave
// out just one. The original packet still belongs to the caller, who must queue or destroy it.
void NetworkedMultiplayerENet::_relay_copies(const ENetPacket *p_packet, int p_channel, int p_except_a,
                                             int p_except_b) {
    for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
        if (E->key() == p_except_a || E->key() == p_except_b) {
            continue;
        }
        // One packet per receiver: _send_or_destroy destroys a packet whose send fails, which
        // would pull a shared one away from the peers it was already queued for.
        ENetPacket *copy = enet_packet_create(p_packet->data, p_packet->dataLength, p_packet->flags);
        _send_or_destroy(E->get(), p_channel, copy);
    }
}

int NetworkedMultiplayerENet::get_available_packet_count() const {
    // The packet last handed out by get_packet has left the list and is not counted.
    return incoming_packets.size();
}

// Moves the oldest packet from the queue to current_packet, which owns it from then on, and
// returns a pointer behind its 8-byte header. The caller must copy what it wants to keep.
Error NetworkedMultiplayerENet::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V_MSG(incoming_packets.size() == 0, ERR_UNAVAILABLE, "No incoming packets available.");
    _pop_current_packet();
    current_packet = incoming_packets.front()->get();
    incoming_packets.pop_front();
    *r_buffer = current_packet.packet->data + 8;
    // _handle_data queues no packet shorter than the header, so this cannot go below zero. A
    // packet of exactly 8 bytes is a valid empty message.
    r_buffer_size = int(current_packet.packet->dataLength - 8);
    return OK;
}

// Prefixes the payload with the sender's id and the target, then sends it. A server delivers to
// the receivers directly; a client hands everything to the server, which routes it by that header
// in _handle_data.
Error NetworkedMultiplayerENet::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V_MSG(!active, ERR_UNCONFIGURED, "The multiplayer instance isn't currently active.");
    ERR_FAIL_COND_V_MSG(connection_status != CONNECTION_CONNECTED, ERR_UNCONFIGURED,
                        "The multiplayer instance isn't currently connected to any server or client.");
    ERR_FAIL_COND_V(p_buffer_size < 0 || (p_buffer_size > 0 && p_buffer == nullptr), ERR_INVALID_PARAMETER);

    uint32_t flags = 0;
    int channel = SYSCH_RELIABLE;
    switch (transfer_mode) {
        case TRANSFER_MODE_UNRELIABLE:
            // Without the UNSEQUENCED flag ENet drops unreliable packets that arrive after a newer
            // one, which is the ordering always_ordered asks for. UNRELIABLE_FRAGMENT keeps a
            // packet too large for one datagram unreliable; ENet would otherwise send its
            // fragments reliably.
            flags = always_ordered ? ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT
                                   : (ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
            channel = SYSCH_UNRELIABLE;
            break;
        case TRANSFER_MODE_UNRELIABLE_ORDERED:
            flags = ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
            channel = SYSCH_UNRELIABLE;
            break;
        case TRANSFER_MODE_RELIABLE:
            flags = ENET_PACKET_FLAG_RELIABLE;
            channel = SYSCH_RELIABLE;
            break;
        default:
            break;
    }
    // A chosen channel replaces the default of the transfer mode but leaves the flags alone. 0 and
    // -1 keep the default.
    if (transfer_channel > 0) {
        channel = transfer_channel;
    }

    Map<int, ENetPeer *>::Element *target = nullptr;
    // 0 means everyone and needs no lookup. A negative target means everyone but that peer, and
    // the excluded peer must be known too.
    if (target_peer != 0) {
        // The magnitude as a 64-bit value: the lowest int has no positive counterpart.
        int64_t magnitude = target_peer < 0 ? -int64_t(target_peer) : int64_t(target_peer);
        // For -2147483648 the magnitude is 2147483648, which is above INT32_MAX; the lookup is
        // skipped and the call fails as an invalid target.
        if (magnitude <= INT32_MAX) {
            target = peer_map.find(int(magnitude));
        }
        ERR_FAIL_COND_V_MSG(!target, ERR_INVALID_PARAMETER, vformat("Invalid target peer: %d", target_peer));
    }

    ENetPacket *packet = enet_packet_create(nullptr, size_t(p_buffer_size) + 8, flags);
    write_u32(packet->data, unique_id);
    // A negative target survives the trip as its bit pattern: -5 is written as 0xFFFFFFFB and the
    // receiver's cast to int gives -5 again.
    write_u32(packet->data + 4, uint32_t(target_peer));
    if (p_buffer_size > 0) {
        memcpy(packet->data + 8, p_buffer, size_t(p_buffer_size));
    }

    if (server) {
        if (target_peer == 0) {
            // The broadcast does not pass through _send_or_destroy, so the notices of all peers
            // have to be queued here first.
            _send_due_notices(true);
            enet_host_broadcast(host, uint8_t(channel), packet);
        } else if (target_peer < 0) {
            // One peer is excluded, so its id is given twice. The peers get copies, which is why
            // the original is destroyed next. Negating cannot overflow, as the lookup above has
            // ruled out the lowest int.
            _relay_copies(packet, channel, -target_peer, -target_peer);
            enet_packet_destroy(packet);
        } else {
            _send_or_destroy(target->get(), channel, packet);
        }
    } else {
        // A connected client has the server under id 1. The packet has no other owner yet, so it
        // is destroyed before the error returns.
        if (!peer_map.has(1)) {
            enet_packet_destroy(packet);
            ERR_FAIL_V(ERR_BUG);
        }
        _send_or_destroy(peer_map[1], channel, packet); // the server relays by the header
    }
    // Sends now instead of at the next poll, which may be a whole frame away.
    enet_host_flush(host);
    return OK;
}

int NetworkedMultiplayerENet::get_max_packet_size() const {
    // 16 MiB, or 16777216 bytes.
    return 1 << 24;
}

// Takes in what the network has delivered, turns it into signals and queued packets, and sends
// what is due. Signal handlers run inside this call and may close the connection, so host and
// active are checked again after events. A buffer obtained from get_packet is no longer valid
// after this call.
void NetworkedMultiplayerENet::poll() {
    ERR_FAIL_COND_MSG(!active, "The multiplayer instance isn't currently active.");
    _pop_current_packet();
    if (!host || !active) {
        return;
    }
    // On a server, reading comes first: what waited in the socket while the frame ran (the
    // acknowledgements of many peers above all) is taken before the one full service checks for
    // time-outs, so no command goes again whose acknowledgement is already here. That service
    // sends pings and resends and reads on; then, while datagrams keep arriving and the budget
    // lasts, only reading. A poll whose budget runs out with the socket still full checks no
    // time-outs (unless the last check is overdue). A client starts with the full service: a DTLS
    // client has nothing to read before its handshake went out. What the events queued leaves in
    // one flush, with the system messages now due.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(POLL_RECEIVE_BUDGET_USEC);
    // Decided once, before the loop, so that time spent reading in this poll does not count. The
    // difference is taken with ENet's own function because its millisecond clock wraps around.
    const bool service_overdue = enet_time_difference(enet_time_get(), last_full_service) >= POLL_FULL_SERVICE_MSEC;
    // True from the start on a client, whose first call below is already the full service. At most
    // one full service thus runs per poll on either side.
    bool serviced = !server;
    ENetEvent event;
    int result = server ? enet_host_service_incoming(host, &event) : enet_host_service(host, &event, 0);
    for (;;) {
        if (result < 0) {
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed.", "Enet host service error");
            // A failed DTLS connection cannot recover, so the session ends. In the other cases the
            // poll just returns and the next one tries again.
            if (!server && dtls_enabled) {
                _end_failed_dtls_client(); // reported before its signal's handlers run
            }
            return;
        }
        bool socket_empty = false;
        if (result > 0) {
            if (!_handle_event(event)) {
                return;
            }
            // One read can leave several events queued. These are taken without touching the
            // socket, until none is left or a handler has closed the connection.
            while (host && active && enet_host_check_events(host, &event) > 0) {
                if (!_handle_event(event)) {
                    return;
                }
            }
            if (!host || !active) {
                return;
            }
        } else {
            // No event came. Either the socket ran dry, or ENet stopped at its limit of datagrams
            // per call and more may be waiting; receiveLimitReached tells the two apart.
            socket_empty = !host->receiveLimitReached;
        }
        // Checked after a read, so even a poll that starts late takes in at least one round.
        const bool over = std::chrono::steady_clock::now() >= deadline;
        // The full service waits until the socket is empty, or runs at the deadline if the last
        // one is too long ago. Its result goes through the same handling at the top of the loop,
        // hence the continue.
        if (!serviced && (socket_empty || (over && service_overdue))) {
            serviced = true;
            last_full_service = enet_time_get();
            result = enet_host_service(host, &event, 0);
            continue;
        }
        // Reached on a server when its service is done or put off to a later poll, and on a client
        // after any round. If neither condition holds, more datagrams may wait and there is time
        // left to read them.
        if (socket_empty || over) {
            break;
        }
        result = enet_host_service_incoming(host, &event);
    }
    // Each idle peer gets at most one batch per poll, so a large backlog takes several polls to
    // leave.
    if (!notice_waiting.empty()) {
        _send_due_notices(false);
    }
    enet_host_flush(host);
}

void NetworkedMultiplayerENet::_end_failed_dtls_client() {
    // Has to be read first, since close_connection resets the status, and the choice of signal
    // depends on it.
    const bool was_connected = connection_status == CONNECTION_CONNECTED;
    // Nothing can be sent any more: the server's peer goes without a disconnect command.
    for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
        if (E->get()) {
            _free_peer_id(E->get());
            // Drops the peer locally, without a message to the server and without an event. The id
            // is freed first because the peer is our only way to reach it.
            enet_peer_reset(E->get());
        }
    }
    peer_map.clear();
    // With the map already empty this sends no disconnects and does not wait. It runs before the
    // signal, so a handler finds the object idle and may start a new connection at once.
    close_connection(0);
    (void)emit_signal(was_connected ? "server_disconnected" : "connection_failed");
}

// Handles one ENet event and becomes responsible for its packet. Returns false when polling must
// stop because the connection was closed, by this method or by a signal handler; poll then returns
// without touching the host.
bool NetworkedMultiplayerENet::_handle_event(ENetEvent &p_event) {
    switch (p_event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            if (server) {
                // The connection is dropped before an id is stored or a signal sent, so the rest
                // of the program never hears of it. This test is also what refuses clients on a
                // plain UDP socket, whose set_refuse_new_connections does nothing.
                if (refuse_connections) {
                    enet_peer_reset(p_event.peer);
                    return true;
                }
                // Ids above 2^31 - 1 would turn negative, which means exclusion as a target.
                if (p_event.data < 2 || p_event.data > MAX_PEER_ID || peer_map.has(int(p_event.data))) {
                    // The id is 0, 1, too large or already taken. Accepting a duplicate would
                    // overwrite the map entry of a connected peer.
                    enet_peer_reset(p_event.peer);
                    _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"true\" is true. Continuing.");
                    return true;
                }
            }
            // On a server the data is the id the client proposed, checked above. On a client the
            // event carries 0, and the peer is the server, id 1.
            int id = p_event.data != 0 ? int(p_event.data) : 1;
            _drop_notices(p_event.peer); // none are left from an earlier peer in its place
            // Stored on the peer so that later events can be matched to an id without searching
            // the map. _free_peer_id releases it.
            p_event.peer->data = memnew(int(id));
            peer_map[id] = p_event.peer;
            connection_status = CONNECTION_CONNECTED;
            ENetPeer *new_peer = p_event.peer;
            (void)emit_signal("peer_connected", id);
            // A client reports the server as a peer first and then the success. Either handler may
            // have closed the connection, so the result is whatever active says now.
            if (!server) {
                (void)emit_signal("connection_succeeded");
                return active;
            }
            if (!active || !host) {
                return false;
            }
            if (server_relay) {
                // Introduces both sides to each other. If 2 and 3 are connected and 4 joins, 4 is
                // told about 2 and 3, and each of them is told about 4.
                for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
                    if (E->key() == id) {
                        continue;
                    }
                    _send_system_message(new_peer, SYSMSG_ADD_PEER, uint32_t(E->key()));
                    _send_system_message(E->get(), SYSMSG_ADD_PEER, uint32_t(id));
                }
            }
            return true;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            // Without a stored id the peer never completed its connection here. For a client this
            // means the attempt failed; a server has nothing to undo.
            int *stored = _peer_id(p_event.peer);
            if (stored == nullptr) {
                if (!server) {
                    (void)emit_signal("connection_failed");
                }
                return active;
            }
            if (!server) {
                (void)emit_signal("server_disconnected");
                // The signal went out while the session still existed, and its handler may have
                // closed it already. In both cases the host is gone afterwards, hence false.
                if (active) {
                    close_connection(100);
                }
                return false;
            }
            // Copied, because the stored int is freed before the signal below needs the id.
            int id = *stored;
            _drop_notices(p_event.peer);
            if (server_relay) {
                for (Map<int, ENetPeer *>::Element *E = peer_map.front(); E; E = E->next()) {
                    if (E->key() == id) {
                        continue;
                    }
                    _send_system_message(E->get(), SYSMSG_REMOVE_PEER, uint32_t(id));
                }
            }
            // Forget the peer before telling anyone: a handler may close the connection, which
            // frees every stored id.
            peer_map.erase(id);
            _free_peer_id(p_event.peer);
            (void)emit_signal("peer_disconnected", id);
            return active;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            if (p_event.channelID == SYSCH_CONFIG) {
                ENetPacket *packet = p_event.packet;
                if (packet->dataLength < 8) {
                    enet_packet_destroy(packet);
                    _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                                     "Condition \"event.packet->dataLength < 8\" is true. Continuing.");
                    return true;
                }
                // System messages go from server to clients only. If a server acted on them, a
                // client could change its list of peers.
                if (server) {
                    enet_packet_destroy(packet);
                    _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"server\" is true. Continuing.");
                    return true;
                }
                uint32_t message = read_u32(packet->data);
                uint32_t raw_id = read_u32(packet->data + 4);
                // Both words have been copied out, so the packet can go before any of the returns
                // below.
                enet_packet_destroy(packet);
                int id = int(raw_id);
                // Messages about the server itself or about this peer would replace or drop the
                // entry that carries all traffic.
                if (raw_id > MAX_PEER_ID || id == 1 || raw_id == unique_id) {
                    _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                                     "Condition \"id == 1 || id == unique_id\" is true. Continuing.");
                    return true;
                }
                if (message == SYSMSG_ADD_PEER) {
                    // A null peer marks an id that exists but is reached through the server. Code
                    // that uses the map on a client has to expect null for every id but 1.
                    peer_map[id] = nullptr;
                    (void)emit_signal("peer_connected", id);
                } else if (message == SYSMSG_REMOVE_PEER) {
                    peer_map.erase(id);
                    (void)emit_signal("peer_disconnected", id);
                }
                return active;
            }
            // From here _handle_data owns the packet and queues, forwards or destroys it.
            if (p_event.channelID < channel_count) {
                _handle_data(p_event);
                return true;
            }
            enet_packet_destroy(p_event.packet);
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"true\" is true. Continuing.");
            return true;
        }
        default:
            return true;
    }
}

// Decides where a data packet goes. Clients queue whatever arrives; a server queues it, relays it
// or both, depending on the target in the header. On every path the packet ends with one owner:
// the queue, ENet or destruction.
void NetworkedMultiplayerENet::_handle_data(ENetEvent &p_event) {
    ENetPacket *packet = p_event.packet;
    if (packet->dataLength < 8) {
        enet_packet_destroy(packet);
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "Condition \"event.packet->dataLength < 8\" is true. Continuing.");
        return;
    }
    uint32_t source = read_u32(packet->data);
    int target = int(read_u32(packet->data + 4));
    Packet queued;
    queued.packet = packet;
    queued.from = int(source);
    queued.channel = p_event.channelID;
    // The server has already chosen the receivers and checked the sender, so a client takes the
    // packet with the sender's id from the header.
    if (!server) {
        incoming_packets.push_back(queued);
        return;
    }

    int *id = _peer_id(p_event.peer);
    // The id in the header must be the one this connection registered with, as receivers take the
    // sender from the header and not from the connection.
    if (id == nullptr || source != uint32_t(*id)) {
        enet_packet_destroy(packet);
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"source != *id\" is true. Continuing.");
        return;
    }
    if (target == 1) {
        incoming_packets.push_back(queued);
        return;
    }
    if (!server_relay) {
        // Without relaying, only the server itself can receive. Target -1 excludes it and a target
        // above 1 is another client, so those are dropped; 0 and targets such as -7 include the
        // server and are queued.
        if (target == -1 || target > 1) {
            enet_packet_destroy(packet);
        } else {
            incoming_packets.push_back(queued);
        }
        return;
    }
    // Meant for everyone: the server keeps the original and the other clients get copies. The
    // sender is left out so it does not receive its own message.
    if (target == 0) {
        incoming_packets.push_back(queued);
        _relay_copies(packet, p_event.channelID, int(source), int(source));
        return;
    }
    // Everyone but the server: the clients get their copies and the original is not kept.
    if (target == -1) {
        _relay_copies(packet, p_event.channelID, int(source), int(source));
        enet_packet_destroy(packet);
        return;
    }
    // Everyone but one client. With source 5 and target -7, all clients except 5 and 7 get a copy,
    // and the server queues the original.
    if (target < 0) {
        _relay_copies(packet, p_event.channelID, int(source), -target);
        incoming_packets.push_back(queued);
        return;
    }
    // A target unknown here may simply have left while the packet was on its way.
    Map<int, ENetPeer *>::Element *E = peer_map.find(target);
    if (!E) {
        enet_packet_destroy(packet);
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "Condition \"!peer_map.has(target)\" is true. Continuing.");
        return;
    }
    _send_or_destroy(E->get(), p_event.channelID, packet); // forwarded as it came
}

// ---- Queries and options ----------------------------------------------------------------------

void NetworkedMultiplayerENet::set_transfer_mode(TransferMode p_mode) {
    transfer_mode = p_mode;
}

NetworkedMultiplayerPeer::TransferMode NetworkedMultiplayerENet::get_transfer_mode() const {
    return transfer_mode;
}

void NetworkedMultiplayerENet::set_target_peer(int p_peer_id) {
    // 0 is everyone, a positive id one peer, a negative id everyone but that peer. It is checked
    // in put_packet and not here, because peers may come and go in between.
    target_peer = p_peer_id;
}

int NetworkedMultiplayerENet::get_packet_peer() const {
    ERR_FAIL_COND_V_MSG(!active, 1, "The multiplayer instance isn't currently active.");
    ERR_FAIL_COND_V(incoming_packets.size() == 0, 1);
    // Describes the packet the next get_packet will return, so ask before fetching it.
    // get_packet_channel works the same way.
    return incoming_packets.front()->get().from;
}

int NetworkedMultiplayerENet::get_packet_channel() const {
    ERR_FAIL_COND_V_MSG(!active, -1, "The multiplayer instance isn't currently active.");
    ERR_FAIL_COND_V(incoming_packets.size() == 0, -1);
    return incoming_packets.front()->get().channel;
}

int NetworkedMultiplayerENet::get_last_packet_channel() const {
    ERR_FAIL_COND_V_MSG(!active, -1, "The multiplayer instance isn't currently active.");
    ERR_FAIL_COND_V(!current_packet.packet, -1);
    // The counterpart to get_packet_channel for a packet already fetched. It works until the next
    // poll, which releases that packet.
    return current_packet.channel;
}

bool NetworkedMultiplayerENet::is_server() const {
    ERR_FAIL_COND_V_MSG(!active, false, "The multiplayer instance isn't currently active.");
    return server;
}

int NetworkedMultiplayerENet::get_unique_id() const {
    ERR_FAIL_COND_V_MSG(!active, 0, "The multiplayer instance isn't currently active.");
    return int(unique_id);
}

void NetworkedMultiplayerENet::set_refuse_new_connections(bool p_enable) {
    refuse_connections = p_enable;
    // While inactive only the flag is stored; the create methods hand it to the new host. While
    // active the socket is told as well, so that a DTLS server can turn new senders away itself.
    if (active) {
        ERR_FAIL_COND(!host->socket);
        enet_host_refuse_new_connections(host, p_enable);
    }
}

bool NetworkedMultiplayerENet::is_refusing_new_connections() const {
    return refuse_connections;
}

NetworkedMultiplayerPeer::ConnectionStatus NetworkedMultiplayerENet::get_connection_status() const {
    return connection_status;
}

IP_Address NetworkedMultiplayerENet::get_peer_address(int p_peer_id) const {
    ERR_FAIL_COND_V_MSG(!peer_map.has(p_peer_id), IP_Address(),
                        vformat("Peer ID %d not found in the list of peers.", p_peer_id));
    // A client has a real connection only to the server; its entries for other clients hold no
    // peer and so no address. get_peer_port and set_peer_timeout keep the same rule.
    ERR_FAIL_COND_V_MSG(!server && p_peer_id != 1, IP_Address(),
                        "Can't get the address of peers other than the server when acting as a client.");
    ENetPeer *peer = peer_map[p_peer_id];
    ERR_FAIL_COND_V_MSG(peer == nullptr, IP_Address(),
                        vformat("Peer ID %d found in the list of peers, but is null.", p_peer_id));
    return enet_address_to_ip(peer->address);
}

int NetworkedMultiplayerENet::get_peer_port(int p_peer_id) const {
    ERR_FAIL_COND_V_MSG(!peer_map.has(p_peer_id), 0, vformat("Peer ID %d not found in the list of peers.", p_peer_id));
    ERR_FAIL_COND_V_MSG(!server && p_peer_id != 1, 0,
                        "Can't get the port of peers other than the server when acting as a client.");
    ENetPeer *peer = peer_map[p_peer_id];
    ERR_FAIL_COND_V_MSG(peer == nullptr, 0, vformat("Peer ID %d found in the list of peers, but is null.", p_peer_id));
    return peer->address.port;
}

void NetworkedMultiplayerENet::set_peer_timeout(int p_peer_id, int p_timeout_limit, int p_timeout_min,
                                                int p_timeout_max) {
    ERR_FAIL_COND_MSG(!peer_map.has(p_peer_id), vformat("Peer ID %d not found in the list of peers.", p_peer_id));
    ERR_FAIL_COND_MSG(!server && p_peer_id != 1,
                      "Can't change the timeout of peers other then the server when acting as a client.");
    ENetPeer *peer = peer_map[p_peer_id];
    ERR_FAIL_COND_MSG(peer == nullptr, vformat("Peer ID %d found in the list of peers, but is null.", p_peer_id));
    // Equal values pass: 32, 5000, 30000 is accepted and so is 32, 5000, 5000, while a minimum
    // above the maximum is refused.
    ERR_FAIL_COND_MSG(p_timeout_limit > p_timeout_min || p_timeout_min > p_timeout_max,
                      "Timeout limit must be less than minimum timeout, which itself must be less then maximum "
                      "timeout");
    enet_peer_timeout(peer, uint32_t(p_timeout_limit), uint32_t(p_timeout_min), uint32_t(p_timeout_max));
}

void NetworkedMultiplayerENet::set_compression_mode(CompressionMode p_mode) {
    compression_mode = p_mode;
}

NetworkedMultiplayerENet::CompressionMode NetworkedMultiplayerENet::get_compression_mode() const {
    return compression_mode;
}

void NetworkedMultiplayerENet::set_bind_ip(const IP_Address &p_ip) {
    // The wildcard does not count as a valid address, so it needs its own test. The value is read
    // when a host is created and does not move a running one.
    ERR_FAIL_COND_MSG(!p_ip.is_valid() && !p_ip.is_wildcard(), vformat("Invalid bind IP address: %s", String(p_ip)));
    bind_ip = p_ip;
}

void NetworkedMultiplayerENet::set_transfer_channel(int p_channel) {
    // -1 is accepted and means that the transfer mode picks the channel again.
    ERR_FAIL_COND_MSG(p_channel < -1 || p_channel >= channel_count,
                      vformat("The transfer channel must be set between 0 and %d, inclusive (got %d).",
                              channel_count - 1, p_channel));
    // The config channel carries the system messages. A client would parse user data sent there as
    // a peer notice.
    ERR_FAIL_COND_MSG(p_channel == SYSCH_CONFIG, vformat("The channel %d is reserved.", SYSCH_CONFIG));
    transfer_channel = p_channel;
}

int NetworkedMultiplayerENet::get_transfer_channel() const {
    return transfer_channel;
}

void NetworkedMultiplayerENet::set_channel_count(int p_channel) {
    // The count is fixed when the host is created, and _handle_event drops data on channels at or
    // above it, so it must not change during a session.
    ERR_FAIL_COND_MSG(active, "The channel count can't be set while the multiplayer instance is active.");
    ERR_FAIL_COND_MSG(p_channel < SYSCH_MAX,
                      vformat("The channel count must be greater than or equal to %d to account for reserved "
                              "channels (got %d).",
                              SYSCH_MAX, p_channel));
    channel_count = p_channel;
}

int NetworkedMultiplayerENet::get_channel_count() const {
    return channel_count;
}

void NetworkedMultiplayerENet::set_always_ordered(bool p_ordered) {
    // Affects only the plain unreliable mode, which then behaves like the unreliable ordered one.
    always_ordered = p_ordered;
}

bool NetworkedMultiplayerENet::is_always_ordered() const {
    return always_ordered;
}

void NetworkedMultiplayerENet::set_server_relay_enabled(bool p_enabled) {
    // Clients learn of each other through notices sent at connect time. Switching in mid-session
    // would leave some of them with incomplete lists.
    ERR_FAIL_COND_MSG(active, "Server relaying can't be toggled while the multiplayer instance is active.");
    server_relay = p_enabled;
}

bool NetworkedMultiplayerENet::is_server_relay_enabled() const {
    return server_relay;
}

void NetworkedMultiplayerENet::set_dtls_enabled(bool p_enabled) {
    // The kind of socket is chosen when the host is created, so the DTLS options are locked while
    // a session runs.
    ERR_FAIL_COND(active);
    dtls_enabled = p_enabled;
}

bool NetworkedMultiplayerENet::is_dtls_enabled() const {
    return dtls_enabled;
}

void NetworkedMultiplayerENet::set_dtls_verify_enabled(bool p_enabled) {
    ERR_FAIL_COND(active);
    // Read only when a client is created; the server set-up does not take it.
    dtls_verify = p_enabled;
}

bool NetworkedMultiplayerENet::is_dtls_verify_enabled() const {
    return dtls_verify;
}

void NetworkedMultiplayerENet::set_dtls_hostname(const String &p_hostname) {
    ERR_FAIL_COND(active);
    dtls_hostname = p_hostname;
}

String NetworkedMultiplayerENet::get_dtls_hostname() const {
    return dtls_hostname;
}

void NetworkedMultiplayerENet::set_dtls_key(Ref<CryptoKey> p_key) {
    // Used by a server only; the client set-up takes just the certificate.
    ERR_FAIL_COND(active);
    dtls_key = p_key;
}

void NetworkedMultiplayerENet::set_dtls_certificate(Ref<X509Certificate> p_cert) {
    ERR_FAIL_COND(active);
    dtls_cert = p_cert;
}

// ---- Bindings ---------------------------------------------------------------------------------

void NetworkedMultiplayerENet::_bind_methods() {
    // The trailing values are defaults for the last parameters: 32 clients and no bandwidth
    // limits. The port has no default.
    ClassDB::bind_method("create_server", &NetworkedMultiplayerENet::create_server, 32, 0, 0);
    ClassDB::bind_method("create_client", &NetworkedMultiplayerENet::create_client, 0, 0, 0);
    // The cast gives the default the exact type of the parameter. The value is the same 100
    // microseconds the destructor uses.
    ClassDB::bind_method("close_connection", &NetworkedMultiplayerENet::close_connection, uint32_t(100));
    ClassDB::bind_method("disconnect_peer", &NetworkedMultiplayerENet::disconnect_peer, false);
    ClassDB::bind_method("set_compression_mode", &NetworkedMultiplayerENet::set_compression_mode);
    ClassDB::bind_method("get_compression_mode", &NetworkedMultiplayerENet::get_compression_mode);
    ClassDB::bind_method("set_bind_ip", &NetworkedMultiplayerENet::set_bind_ip);
    ClassDB::bind_method("set_dtls_enabled", &NetworkedMultiplayerENet::set_dtls_enabled);
    ClassDB::bind_method("is_dtls_enabled", &NetworkedMultiplayerENet::is_dtls_enabled);
    ClassDB::bind_method("set_dtls_key", &NetworkedMultiplayerENet::set_dtls_key);
    ClassDB::bind_method("set_dtls_certificate", &NetworkedMultiplayerENet::set_dtls_certificate);
    ClassDB::bind_method("set_dtls_verify_enabled", &NetworkedMultiplayerENet::set_dtls_verify_enabled);
    ClassDB::bind_method("is_dtls_verify_enabled", &NetworkedMultiplayerENet::is_dtls_verify_enabled);
    ClassDB::bind_method("set_dtls_hostname", &NetworkedMultiplayerENet::set_dtls_hostname);
    ClassDB::bind_method("get_dtls_hostname", &NetworkedMultiplayerENet::get_dtls_hostname);
    ClassDB::bind_method("get_peer_address", &NetworkedMultiplayerENet::get_peer_address);
    ClassDB::bind_method("get_peer_port", &NetworkedMultiplayerENet::get_peer_port);
    ClassDB::bind_method("set_peer_timeout", &NetworkedMultiplayerENet::set_peer_timeout);
    ClassDB::bind_method("get_packet_channel", &NetworkedMultiplayerENet::get_packet_channel);
    ClassDB::bind_method("get_last_packet_channel", &NetworkedMultiplayerENet::get_last_packet_channel);
    ClassDB::bind_method("set_transfer_channel", &NetworkedMultiplayerENet::set_transfer_channel);
    ClassDB::bind_method("get_transfer_channel", &NetworkedMultiplayerENet::get_transfer_channel);
    ClassDB::bind_method("set_channel_count", &NetworkedMultiplayerENet::set_channel_count);
    ClassDB::bind_method("get_channel_count", &NetworkedMultiplayerENet::get_channel_count);
    ClassDB::bind_method("set_always_ordered", &NetworkedMultiplayerENet::set_always_ordered);
    ClassDB::bind_method("is_always_ordered", &NetworkedMultiplayerENet::is_always_ordered);
    ClassDB::bind_method("set_server_relay_enabled", &NetworkedMultiplayerENet::set_server_relay_enabled);
    ClassDB::bind_method("is_server_relay_enabled", &NetworkedMultiplayerENet::is_server_relay_enabled);

    const StringName cls = get_class_static();
    // The names in the hint are matched to the enum by position, so they must stay in the order of
    // the COMPRESS_ values.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "compression_mode", PROPERTY_HINT_ENUM,
                                       "None,Range Coder,FastLZ,ZLib,ZStd"),
                          "set_compression_mode", "get_compression_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "transfer_channel"), "set_transfer_channel",
                          "get_transfer_channel");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "channel_count"), "set_channel_count", "get_channel_count");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "always_ordered"), "set_always_ordered",
                          "is_always_ordered");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "server_relay"), "set_server_relay_enabled",
                          "is_server_relay_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "dtls_verify"), "set_dtls_verify_enabled",
                          "is_dtls_verify_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "dtls_hostname"), "set_dtls_hostname",
                          "get_dtls_hostname");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_dtls"), "set_dtls_enabled", "is_dtls_enabled");

    // Indexed by enum value, with COMPRESS_ZSTD as the last. A new mode needs an entry here, one
    // in the property hint above, and a case in _setup_compressor and, if it uses the callbacks,
    // in compression_mode_of.
    static const char *modes[] = {"COMPRESS_NONE", "COMPRESS_RANGE_CODER", "COMPRESS_FASTLZ", "COMPRESS_ZLIB",
                                  "COMPRESS_ZSTD"};
    for (int i = 0; i <= COMPRESS_ZSTD; ++i) {
        ClassDB::bind_integer_constant(cls, "", modes[i], i);
    }
}
