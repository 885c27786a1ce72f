#ifndef VEXEL_WEBSOCKET_MULTIPLAYER_PEER_H
#define VEXEL_WEBSOCKET_MULTIPLAYER_PEER_H

// The multiplayer side shared by the WebSocket client and server: a star with the server as peer 1.
// Every multiplayer message is one WebSocket message: a 9-byte header (type, from, to; little-endian)
// and its body. Only the server writes system messages (ids and peers joining and leaving) and it
// relays payloads between clients. Without the multiplayer flag the connections carry plain
// messages and the packet operations here refuse to work.

#include "core/io/networked_multiplayer_peer.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "modules/websocket/websocket_peer.h"

class WebSocketMultiplayerPeer : public NetworkedMultiplayerPeer {
    VXCLASS(WebSocketMultiplayerPeer, NetworkedMultiplayerPeer);

protected:
    enum {
        SYS_NONE = 0,
        SYS_ADD = 1,
        SYS_DEL = 2,
        SYS_ID = 3,
        PROTO_SIZE = 9,
        SYS_PACKET_SIZE = 13,
    };

    struct Packet {
        int source = 0;
        int destination = 0;
        uint8_t *data = nullptr;
        uint32_t size = 0;
    };

    List<Packet> _incoming_packets;
    Map<int, Ref<WebSocketPeer>> _peer_map;
    Packet _current_packet;

    bool _is_multiplayer = false;
    int _target_peer = 0;
    int _peer_id = 0;
    int _refusing = 0;

    static void _bind_methods();

    void _send_sys(Ref<WebSocketPeer> p_peer, uint8_t p_type, int32_t p_peer_id);
    Error _server_relay(int32_t p_from, int32_t p_to, const uint8_t *p_buffer, int p_buffer_size);
    void _store_packet(int32_t p_source, int32_t p_dest, const uint8_t *p_data, uint32_t p_data_size);
    void _clear();

public:
    // Reads one received message of p_peer and applies the protocol to it.
    void _process_multiplayer(Ref<WebSocketPeer> p_peer, uint32_t p_peer_id);

    int get_available_packet_count() const override;
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;

    void set_transfer_mode(TransferMode) override {}
    TransferMode get_transfer_mode() const override { return TRANSFER_MODE_RELIABLE; }
    void set_target_peer(int p_target_peer) override { _target_peer = p_target_peer; }
    int get_packet_peer() const override;
    int get_unique_id() const override { return _peer_id; }
    void set_refuse_new_connections(bool p_enable) override { _refusing = p_enable ? 1 : 0; }
    bool is_refusing_new_connections() const override { return _refusing != 0; }

    virtual Error set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) = 0;
    virtual Ref<WebSocketPeer> get_peer(int p_peer_id) const = 0;

    bool is_multiplayer() const { return _is_multiplayer; }

    ~WebSocketMultiplayerPeer() override;
};

#endif // VEXEL_WEBSOCKET_MULTIPLAYER_PEER_H
