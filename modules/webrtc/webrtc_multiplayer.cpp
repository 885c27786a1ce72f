/*
 * Keeps a table of remote peers, each with a connection and three data channels, and presents it
 * as a single packet peer. initialize sets the own id and status, add_peer makes the channels and
 * stores the record, and poll drives the connections, drops lost peers, announces ready ones and
 * picks a packet peer. get_packet reads from that peer and moves on to the next with data, while
 * put_packet takes the channel from transfer_mode and the recipients from target_peer. Signal
 * handlers can change peer_map midway, so the loops that emit walk a snapshot and check entries
 * with _is_current.
 */
#include "modules/webrtc/webrtc_multiplayer.h"

#include "core/object/class_db.h"
#include "core/templates/local_vector.h"
#include "core/variant/array.h"

namespace {

// A peer as a walk saw it: the id, and the record held so that it outlives a removal under the walk.
struct PeerEntry {
    int id = 0;
    Ref<WebRTCMultiplayer::ConnectedPeer> peer;
};

// Copies references, not records: a flag changed through an entry, as poll does with connected,
// shows in the table too. Entries keep the map's ascending id order.
LocalVector<PeerEntry> snapshot(const Map<int, Ref<WebRTCMultiplayer::ConnectedPeer>> &p_map) {
    LocalVector<PeerEntry> out;
    for (const Map<int, Ref<WebRTCMultiplayer::ConnectedPeer>>::Element *E = p_map.front(); E; E = E->next()) {
        out.push_back({E->key(), E->value()});
    }
    return out;
}

} // namespace

// Fills the list with null entries up front, so that add_peer can assign by index and a channel
// not yet made reads as null.
WebRTCMultiplayer::ConnectedPeer::ConnectedPeer() {
    for (int i = 0; i < CH_RESERVED_MAX; i++) {
        channels.push_back(Ref<WebRTCDataChannel>());
    }
}

// -- Bindings ------------------------------------------------------------------------------------

void WebRTCMultiplayer::_bind_methods() {
    // The trailing values are the script-side defaults of the last argument and have to agree with
    // those in the class declaration: no server compatibility, a lifetime of 1.
    ClassDB::bind_method("initialize", &WebRTCMultiplayer::initialize, false);
    ClassDB::bind_method("add_peer", &WebRTCMultiplayer::add_peer, 1);
    ClassDB::bind_method("remove_peer", &WebRTCMultiplayer::remove_peer);
    ClassDB::bind_method("has_peer", &WebRTCMultiplayer::has_peer);
    ClassDB::bind_method("get_peer", &WebRTCMultiplayer::get_peer);
    ClassDB::bind_method("get_peers", &WebRTCMultiplayer::get_peers);
    ClassDB::bind_method("close", &WebRTCMultiplayer::close);
}

// -- Peers ---------------------------------------------------------------------------------------

Error WebRTCMultiplayer::initialize(int64_t p_self_id, bool p_server_compat) {
    // ~(1 << 31) is 2147483647, the largest int. The test runs on the 64-bit value, before the
    // cast: 4294967297 is refused here, where narrowing first would turn it into 1.
    ERR_FAIL_COND_V(p_self_id < 0 || p_self_id > ~(1 << 31), ERR_INVALID_PARAMETER);
    unique_id = (int)p_self_id;
    server_compat = p_server_compat;
    // Id 1 is connected at once, and so is id 7 without server compatibility. Id 7 with it stays
    // connecting until poll finds peer 1 with all its channels open.
    connection_status =
        (unique_id == TARGET_PEER_SERVER || !server_compat) ? CONNECTION_CONNECTED : CONNECTION_CONNECTING;
    return OK;
}

Error WebRTCMultiplayer::add_peer(Ref<WebRTCPeerConnection> p_peer, int64_t p_peer_id, int p_unreliable_lifetime) {
    ERR_FAIL_COND_V(p_peer_id < 0 || p_peer_id > ~(1 << 31), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(p_unreliable_lifetime < 0, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(refuse_connections, ERR_UNAUTHORIZED);
    // Replacing a record behind the multiplayer API's back would leave it counting a peer that is
    // gone, then announce the same id twice.
    ERR_FAIL_COND_V_MSG(peer_map.has((int)p_peer_id), ERR_ALREADY_IN_USE,
                        "Peer " + itos(p_peer_id) + " is already in the mesh; remove it first.");
    ERR_FAIL_COND_V(!p_peer.is_valid(), ERR_INVALID_PARAMETER);
    // The channels have to exist before the connection starts negotiating. poll leaves a new
    // connection alone, so the record can wait in the table until the application has done its
    // signalling.
    ERR_FAIL_COND_V(p_peer->get_connection_state() != WebRTCPeerConnection::STATE_NEW, ERR_INVALID_PARAMETER);

    Ref<ConnectedPeer> peer;
    peer.instance();
    ERR_FAIL_COND_V(peer.is_null(), ERR_OUT_OF_MEMORY);
    peer->connection = p_peer;

    // One dictionary for the three channels, as the remote side builds it too: the ids must match.
    Dictionary options;
    // A negotiated channel is not announced to the other side; both sides create it themselves
    // under the same id. The ids here are the channel index plus one: 1, 2 and 3.
    options["negotiated"] = true;
    options["ordered"] = true;
    options["id"] = 1;
    peer->channels[CH_RELIABLE] = p_peer->create_data_channel("reliable", options);
    ERR_FAIL_COND_V(!peer->channels[CH_RELIABLE].is_valid(), FAILED);

    options["id"] = 2;
    // Set only after the reliable channel was made, which therefore carries no lifetime limit. The
    // key stays in the dictionary, so the unreliable channel below gets the same limit and differs
    // only in id and ordering.
    options["maxPacketLifetime"] = p_unreliable_lifetime;
    peer->channels[CH_ORDERED] = p_peer->create_data_channel("ordered", options);
    ERR_FAIL_COND_V(!peer->channels[CH_ORDERED].is_valid(), FAILED);

    options["id"] = 3;
    options["ordered"] = false;
    peer->channels[CH_UNRELIABLE] = p_peer->create_data_channel("unreliable", options);
    ERR_FAIL_COND_V(!peer->channels[CH_UNRELIABLE].is_valid(), FAILED);

    // The library may have run script code while it made the channels: the id may be taken now.
    ERR_FAIL_COND_V_MSG(peer_map.has((int)p_peer_id), ERR_ALREADY_IN_USE,
                        "Peer " + itos(p_peer_id) + " is already in the mesh; remove it first.");
    // The record enters the table last, with its three channels made. A failure further up drops
    // the record and leaves the table as it was.
    ERR_FAIL_COND_V(!peer_map.insert((int)p_peer_id, peer), ERR_OUT_OF_MEMORY);
    return OK;
}

// p_id must be in the table; both callers check that first. The record is erased and its flag
// cleared before any signal goes out, so a handler sees the peer gone and may add the same id
// again. A peer whose channels had not all opened leaves silently.
void WebRTCMultiplayer::_remove_record(int p_id) {
    Ref<ConnectedPeer> peer = peer_map[p_id]; // held until the announcements are over
    peer_map.erase(p_id);
    if (!peer->connected) {
        return;
    }
    peer->connected = false;
    (void)emit_signal("peer_disconnected", p_id);
    if (server_compat && p_id == TARGET_PEER_SERVER) {
        (void)emit_signal("server_disconnected");
        connection_status = CONNECTION_DISCONNECTED;
    }
}

// next_packet_peer is left alone even if it names this peer, which is why get_packet looks the id
// up again instead of relying on it.
void WebRTCMultiplayer::remove_peer(int p_peer_id) {
    ERR_FAIL_COND(!peer_map.has(p_peer_id));
    _remove_record(p_peer_id);
}

bool WebRTCMultiplayer::has_peer(int p_peer_id) {
    return peer_map.has(p_peer_id);
}

void WebRTCMultiplayer::describe_peer(const Ref<ConnectedPeer> &p_peer, Dictionary &r_dict) {
    ERR_FAIL_COND(p_peer.is_null());
    Array channels;
    // The array follows the CH_ indices: reliable, ordered, unreliable.
    for (const List<Ref<WebRTCDataChannel>>::Element *E = p_peer->channels.front(); E; E = E->next()) {
        (void)channels.push_back(Variant(E->get().ptr()));
    }
    r_dict["connection"] = Variant(p_peer->connection.ptr());
    r_dict["connected"] = p_peer->connected;
    r_dict["channels"] = channels;
}

Dictionary WebRTCMultiplayer::get_peer(int p_peer_id) {
    ERR_FAIL_COND_V(!peer_map.has(p_peer_id), Dictionary());
    Dictionary out;
    describe_peer(peer_map[p_peer_id], out);
    return out;
}

Dictionary WebRTCMultiplayer::get_peers() {
    Dictionary out;
    for (Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.front(); E; E = E->next()) {
        Dictionary description;
        describe_peer(E->value(), description);
        out[E->key()] = description;
    }
    return out;
}

// Only the references are dropped; close is not called on the connections. The transfer mode, the
// refusal flag and server_compat keep their values, the last until initialize sets it again.
void WebRTCMultiplayer::close() {
    peer_map.clear();
    next_packet_peer = NO_PACKET_PEER;
    unique_id = 0;
    target_peer = 0;
    connection_status = CONNECTION_DISCONNECTED;
}

WebRTCMultiplayer::~WebRTCMultiplayer() {
    close();
}

// Compares the record as well as the id: if a handler removes peer 5 and adds another peer 5, the
// old entry no longer matches. The caller's reference keeps the old record alive, so a new one
// cannot turn up at the same address.
bool WebRTCMultiplayer::_is_current(int p_id, const Ref<ConnectedPeer> &p_peer) const {
    const Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.find(p_id);
    return E && E->value() == p_peer;
}

// -- Polling -------------------------------------------------------------------------------------

void WebRTCMultiplayer::poll() {
    if (peer_map.empty()) {
        return;
    }
    // A handler may drop the last reference to this mesh: it lives until the poll is over.
    Ref<WebRTCMultiplayer> keep_alive;
    // Taken only when somebody already holds a reference. On an object nobody counts, this would
    // be the first reference, and dropping it at the end of the poll could destroy the object.
    if (is_held()) {
        keep_alive = Ref<WebRTCMultiplayer>(this);
    }

    // The first loop only sorts peers into these two lists; table changes and announcements wait
    // until every connection has been polled.
    LocalVector<PeerEntry> remove;
    LocalVector<PeerEntry> add;
    // A peer added by a handler during this walk is not in the copy and gets its first poll next
    // time.
    const LocalVector<PeerEntry> peers = snapshot(peer_map);
    for (uint32_t i = 0; i < peers.size(); i++) {
        const PeerEntry &entry = peers[i];
        if (!_is_current(entry.id, entry.peer)) {
            continue; // removed or replaced by a handler of an earlier peer's poll
        }
        // The library may emit signals to scripts from here. A failed poll was reported where it
        // failed; the state below tells what it means for the peer.
        (void)entry.peer->connection->poll();
        // Checked a second time because the poll just made may have run a handler that removed
        // this very peer.
        if (!_is_current(entry.id, entry.peer)) {
            continue;
        }
        const WebRTCPeerConnection::ConnectionState state = entry.peer->connection->get_connection_state();
        if (state == WebRTCPeerConnection::STATE_NEW || state == WebRTCPeerConnection::STATE_CONNECTING) {
            continue;
        }
        // What remains besides connected is disconnected, failed or closed, and all three cost the
        // peer its place.
        if (state != WebRTCPeerConnection::STATE_CONNECTED) {
            remove.push_back(entry);
            continue;
        }
        int ready = 0;
        bool closed = false;
        for (const List<Ref<WebRTCDataChannel>>::Element *C = entry.peer->channels.front(); C; C = C->next()) {
            // A missing channel keeps ready below the channel count, so the peer is neither
            // promoted nor removed.
            if (C->get().is_null()) {
                break;
            }
            const WebRTCDataChannel::ChannelState channel_state = C->get()->get_ready_state();
            if (channel_state == WebRTCDataChannel::STATE_OPEN) {
                // A channel still connecting is simply not counted. With two of three open, ready
                // is 2 and the peer waits for a later poll.
                ready++;
            } else if (channel_state != WebRTCDataChannel::STATE_CONNECTING) {
                closed = true;
                break;
            }
        }
        if (closed) {
            remove.push_back(entry);
            continue;
        }
        // The flag makes this a one-time step: a peer already connected is not listed again by
        // later polls. It is set before any announcement, so the held-back walk below also finds
        // peers that became ready in this same poll.
        if (ready == entry.peer->channels.size() && !entry.peer->connected) {
            entry.peer->connected = true;
            add.push_back(entry);
        }
    }

    for (uint32_t i = 0; i < remove.size(); i++) {
        const PeerEntry &entry = remove[i];
        if (!_is_current(entry.id, entry.peer)) {
            continue; // a handler already removed it, or put another connection in its place
        }
        _remove_record(entry.id);
        // Resetting the value lets the search at the end of this poll choose another peer.
        if (next_packet_peer == entry.id) {
            next_packet_peer = NO_PACKET_PEER;
        }
    }

    for (uint32_t i = 0; i < add.size(); i++) {
        const PeerEntry &entry = add[i];
        // A handler of an earlier announcement may have removed it.
        if (!_is_current(entry.id, entry.peer) || !entry.peer->connected) {
            continue;
        }
        // While a client still waits for the server, the peer is only marked as connected and its
        // announcement is left to the held-back walk.
        if (connection_status == CONNECTION_CONNECTED) {
            (void)emit_signal("peer_connected", entry.id);
        }
        if (!server_compat || entry.id != TARGET_PEER_SERVER) {
            continue;
        }
        if (!_is_current(entry.id, entry.peer) || !entry.peer->connected) {
            continue;
        }
        // The server is here: announce it, the success, then every peer held back until now.
        connection_status = CONNECTION_CONNECTED;
        (void)emit_signal("peer_connected", TARGET_PEER_SERVER);
        (void)emit_signal("connection_succeeded");
        // Copied after the two signals above, so changes made by their handlers are included. It
        // covers peers that became ready in earlier polls too.
        const LocalVector<PeerEntry> held_back = snapshot(peer_map);
        for (uint32_t j = 0; j < held_back.size(); j++) {
            const PeerEntry &other = held_back[j];
            if (other.id == TARGET_PEER_SERVER || !_is_current(other.id, other.peer) || !other.peer->connected) {
                continue;
            }
            (void)emit_signal("peer_connected", other.id);
        }
        // The rest of the add list must not be handled again. If peers 1 and 2 become ready in one
        // poll, the walk above has announced 2 already, and going on would announce it twice.
        break;
    }

    // A packet peer already chosen is kept, so polling again before reading does not change whose
    // packet comes next.
    if (next_packet_peer == NO_PACKET_PEER) {
        _find_next_peer();
    }
}

// -- Packets -------------------------------------------------------------------------------------

void WebRTCMultiplayer::_find_next_peer() {
    auto has_packets = [](const Ref<ConnectedPeer> &p_peer) {
        if (!p_peer->connected) {
            return false;
        }
        for (const List<Ref<WebRTCDataChannel>>::Element *C = p_peer->channels.front(); C; C = C->next()) {
            if (C->get().is_valid() && C->get()->get_available_packet_count() > 0) {
                return true;
            }
        }
        return false;
    };

    // Round robin in id order. With peers 2, 5 and 9 and 5 current, the order tried is 9, 2, 5, so
    // a peer is served twice in a row only if no other has data. With no current peer, or one no
    // longer in the table, the lookup fails and the second loop tries the whole table.
    Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.find(next_packet_peer);
    if (E) {
        for (E = E->next(); E; E = E->next()) {
            if (has_packets(E->value())) {
                next_packet_peer = E->key();
                return;
            }
        }
    }
    // From the start, up to and including the current packet peer.
    for (E = peer_map.front(); E; E = E->next()) {
        if (has_packets(E->value())) {
            next_packet_peer = E->key();
            return;
        }
        if (E->key() == next_packet_peer) {
            break;
        }
    }
    next_packet_peer = NO_PACKET_PEER;
}

// Counts the packets of all connected peers, but answers 0 while no packet peer is chosen. Packets
// that arrive after the queues ran dry therefore show up only once poll has picked a peer.
int WebRTCMultiplayer::get_available_packet_count() const {
    if (next_packet_peer == NO_PACKET_PEER) {
        return 0;
    }
    int count = 0;
    for (const Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.front(); E; E = E->next()) {
        if (!E->value()->connected) {
            continue;
        }
        for (const List<Ref<WebRTCDataChannel>>::Element *C = E->value()->channels.front(); C; C = C->next()) {
            if (C->get().is_valid()) {
                count += C->get()->get_available_packet_count();
            }
        }
    }
    return count;
}

Error WebRTCMultiplayer::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    // A fresh connected status is not enough: the packet peer must still be in the table.
    Map<int, Ref<ConnectedPeer>>::Element *E =
            next_packet_peer != NO_PACKET_PEER ? peer_map.find(next_packet_peer) : nullptr;
    if (!E) {
        // This call still fails, but the search leaves a valid packet peer for the next one if any
        // peer has data.
        _find_next_peer();
        ERR_FAIL_V(ERR_UNAVAILABLE);
    }
    // Held: choosing the next packet peer must not free the channel whose buffer is handed out.
    const Ref<ConnectedPeer> peer = E->value();
    for (const List<Ref<WebRTCDataChannel>>::Element *C = peer->channels.front(); C; C = C->next()) {
        if (C->get().is_valid() && C->get()->get_available_packet_count() > 0) {
            const Error err = C->get()->get_packet(r_buffer, r_buffer_size);
            // Moves on after each packet: peers 2 and 5 with two packets each are read as 2, 5, 2,
            // 5.
            _find_next_peer();
            return err;
        }
    }
    // The chosen peer had nothing waiting after all; without moving on, the next call would stop
    // at it again.
    _find_next_peer();
    ERR_FAIL_V(ERR_BUG);
}

int WebRTCMultiplayer::_get_channel() const {
    switch (transfer_mode) {
    case TRANSFER_MODE_UNRELIABLE:
        return CH_UNRELIABLE;
    case TRANSFER_MODE_UNRELIABLE_ORDERED:
        return CH_ORDERED;
    case TRANSFER_MODE_RELIABLE:
        return CH_RELIABLE;
    }
    return CH_RELIABLE; // a mode value outside the enumeration
}

Error WebRTCMultiplayer::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(connection_status == CONNECTION_DISCONNECTED, ERR_UNCONFIGURED);
    const int ch = _get_channel();
    // A single recipient gets strict treatment: an unknown id or a missing channel is an error,
    // and the channel's own result is returned.
    if (target_peer > 0) {
        Map<int, Ref<ConnectedPeer>>::Element *E = peer_map.find(target_peer);
        ERR_FAIL_COND_V_MSG(!E, ERR_INVALID_PARAMETER, "Invalid target peer: " + itos(target_peer) + ".");
        ERR_FAIL_COND_V(E->value()->channels.size() <= ch, ERR_BUG);
        ERR_FAIL_COND_V(!E->value()->channels[ch].is_valid(), ERR_BUG);
        return E->value()->channels[ch]->put_packet(p_buffer, p_buffer_size);
    }
    // A target of -5 gives 5 here, and that peer is skipped. Results of the single sends are
    // dropped, so OK does not mean that every peer got the packet.
    const int exclude = -target_peer;
    for (Map<int, Ref<ConnectedPeer>>::Element *F = peer_map.front(); F; F = F->next()) {
        if (F->key() == exclude) {
            continue;
        }
        ERR_CONTINUE(F->value()->channels.size() <= ch || !F->value()->channels[ch].is_valid());
        (void)F->value()->channels[ch]->put_packet(p_buffer, p_buffer_size);
    }
    return OK;
}

// A fixed limit, the same for every mode and peer; put_packet does not check sizes against it.
int WebRTCMultiplayer::get_max_packet_size() const {
    return 1200;
}

// -- Settings ------------------------------------------------------------------------------------

void WebRTCMultiplayer::set_transfer_mode(TransferMode p_mode) {
    transfer_mode = p_mode;
}

NetworkedMultiplayerPeer::TransferMode WebRTCMultiplayer::get_transfer_mode() const {
    return transfer_mode;
}

// Stored without a lookup; a positive id that is not in the table fails later, in put_packet.
void WebRTCMultiplayer::set_target_peer(int p_peer_id) {
    target_peer = p_peer_id;
}

// Names the sender of the next packet, not of the last one read: get_packet moves on before it
// returns, so ask first and read afterwards.
int WebRTCMultiplayer::get_packet_peer() const {
    return next_packet_peer == NO_PACKET_PEER ? 0 : next_packet_peer; // none reads as 0
}

bool WebRTCMultiplayer::is_server() const {
    return unique_id == TARGET_PEER_SERVER;
}

int WebRTCMultiplayer::get_unique_id() const {
    ERR_FAIL_COND_V(connection_status == CONNECTION_DISCONNECTED, 1);
    return unique_id;
}

// Affects add_peer alone; peers already in the table stay.
void WebRTCMultiplayer::set_refuse_new_connections(bool p_enable) {
    refuse_connections = p_enable;
}

bool WebRTCMultiplayer::is_refusing_new_connections() const {
    return refuse_connections;
}

NetworkedMultiplayerPeer::ConnectionStatus WebRTCMultiplayer::get_connection_status() const {
    return connection_status;
}
