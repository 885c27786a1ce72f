#ifndef VEXEL_WEBRTC_MULTIPLAYER_H
#define VEXEL_WEBRTC_MULTIPLAYER_H

// A multiplayer network peer over a mesh of WebRTC peer connections, one per remote peer, each
// carrying three negotiated data channels (reliable, ordered, unreliable). The application does
// the signalling: it hands each connection to add_peer while the connection is still new and
// exchanges offers, answers and candidates by its own means. poll watches the connections and
// channels and announces peers through the NetworkedMultiplayerPeer signals; packets go to one
// peer, all peers or all but one, and come in one peer at a time, rotating over the peers that
// have packets waiting.
//
// Every signal is emitted from inside poll, remove_peer or add_peer, on the caller's thread. A
// handler may change the peer table (add, remove, close): the operation emitting walks a copy of
// the table and looks every peer up again before it acts on it.

#include "core/io/networked_multiplayer_peer.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "modules/webrtc/webrtc_peer_connection.h"

class WebRTCMultiplayer : public NetworkedMultiplayerPeer {
    VXCLASS(WebRTCMultiplayer, NetworkedMultiplayerPeer);

public:
    // Indices into ConnectedPeer::channels.
    enum {
        CH_RELIABLE = 0,
        CH_ORDERED = 1,
        CH_UNRELIABLE = 2,
        CH_RESERVED_MAX = 3,
    };

    // One remote peer.
    class ConnectedPeer : public Reference {
    public:
        Ref<WebRTCPeerConnection> connection;
        List<Ref<WebRTCDataChannel>> channels; // always CH_RESERVED_MAX entries, null until made
        bool connected = false;                // the connection and every channel opened; cleared on removal

        ConnectedPeer();
    };

private:
    int unique_id = 0;   // this side's id, set by initialize
    int target_peer = 0; // 0: every peer; n > 0: peer n; -n: every peer but n
    bool refuse_connections = false;
    ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
    TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
    // Ids run from 0, so "no packet peer" is a value of its own; get_packet_peer shows it as 0.
    static constexpr int NO_PACKET_PEER = -1;
    int next_packet_peer = NO_PACKET_PEER; // the peer get_packet reads next
    bool server_compat = false;            // a client announces nothing until peer 1 is connected
    Map<int, Ref<ConnectedPeer>> peer_map; // walked in ascending id order

    // The record under p_id when it is still p_peer (not removed, not replaced).
    bool _is_current(int p_id, const Ref<ConnectedPeer> &p_peer) const;
    // Erases the record and announces its loss when it was connected.
    void _remove_record(int p_id);
    void _find_next_peer();
    // The channel that carries transfer_mode.
    int _get_channel() const;

protected:
    static void _bind_methods();

public:
    // p_self_id from 1 to 2^31 - 1; a client in server-compatibility mode starts out connecting.
    Error initialize(int64_t p_self_id, bool p_server_compat = false);
    // A connection that is still new, under an id from 1 to 2^31 - 1 that no peer has yet.
    // ERR_ALREADY_IN_USE for an id in use (remove_peer it first).
    Error add_peer(Ref<WebRTCPeerConnection> p_peer, int64_t p_peer_id, int p_unreliable_lifetime = 1);
    void remove_peer(int p_peer_id);
    bool has_peer(int p_peer_id);
    // "connection", "connected", "channels"; empty with a report for an unknown id.
    Dictionary get_peer(int p_peer_id);
    Dictionary get_peers();
    // Drops every peer without signals and returns to disconnected.
    void close();

    // Fills "connection", "connected" and "channels" of r_dict from the record; other keys stay.
    static void describe_peer(const Ref<ConnectedPeer> &p_peer, Dictionary &r_dict);

    int get_available_packet_count() const override;
    // One packet of the current packet peer: its reliable channel first, then ordered, then
    // unreliable. The buffer is the channel's, valid until the next call.
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override;

    void set_transfer_mode(TransferMode p_mode) override;
    TransferMode get_transfer_mode() const override;
    void set_target_peer(int p_peer_id) override;
    int get_packet_peer() const override;
    bool is_server() const override;
    void poll() override;
    int get_unique_id() const override;
    void set_refuse_new_connections(bool p_enable) override;
    bool is_refusing_new_connections() const override;
    ConnectionStatus get_connection_status() const override;

    WebRTCMultiplayer() {}
    ~WebRTCMultiplayer() override;
};

#endif // VEXEL_WEBRTC_MULTIPLAYER_H
