#ifndef VEXEL_WSL_PEER_H
#define VEXEL_WSL_PEER_H

// WebSocketPeer over wslay: one open connection after the upgrade handshake. wslay frames, masks
// and answers control frames; this peer moves the bytes through the connection's stream, keeps the
// received messages in a bounded queue and bounds what may wait to be sent. Its owner (client or
// server) polls it every frame; every wslay callback runs inside that poll. To scripts it is a
// WebSocketPeer.

#include <wslay/wslay.h>

#include "core/io/stream_peer_tcp.h"
#include "core/templates/pool_vector.h"
#include "modules/websocket/packet_buffer.h"
#include "modules/websocket/websocket_multiplayer_peer.h"
#include "modules/websocket/websocket_peer.h"

class WSLPeer : public WebSocketPeer {
public:
    // The connection record. It can outlive its peer: a peer freed from a handler inside its own
    // poll leaves the record to be released when that poll ends.
    struct PeerData {
        bool polling = false;
        bool destroy = false;
        bool valid = false;
        bool is_server = false;
        bool closing = false;
        WebSocketMultiplayerPeer *owner = nullptr; // the client or server that made it; not owned
        WSLPeer *peer = nullptr;
        Ref<StreamPeer> conn;
        Ref<StreamPeerTCP> tcp;
        int id = 1;
        wslay_event_context_ptr ctx = nullptr;
    };

    // The longest close reason a close frame can carry, in UTF-8 bytes (125 less the code).
    static constexpr size_t MAX_CLOSE_REASON_BYTES = 123;

    static String compute_key_response(String p_key);
    static bool _wsl_poll(PeerData *p_data);
    static void _wsl_destroy(PeerData **p_data);

    int close_code = -1;
    String close_reason;

private:
    PeerData *_data = nullptr;
    uint8_t _is_string = 0;
    PacketBuffer _in_buffer;
    PoolVector<uint8_t> _packet_buffer;
    WriteMode write_mode = WRITE_MODE_BINARY;
    int _out_buf_size = 0;
    int _out_pkt_size = 0;

public:
    // Attaches the record of a connection whose handshake succeeded; sizes are powers of two.
    void make_context(PeerData *p_data, unsigned int p_in_buf_size, unsigned int p_in_pkt_size,
                      unsigned int p_out_buf_size, unsigned int p_out_pkt_size);
    void poll();
    // Called by the message callback: stores one received message.
    void store_message(const uint8_t *p_msg, size_t p_length, bool p_text);

    int get_available_packet_count() const override;
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override { return _packet_buffer.size(); }
    int get_current_outbound_buffered_amount() const override;

    WriteMode get_write_mode() const override { return write_mode; }
    void set_write_mode(WriteMode p_mode) override { write_mode = p_mode; }
    void close(int p_code = 1000, String p_reason = "") override;
    virtual void close_immediately();
    bool is_connected_to_host() const override { return _data != nullptr; }
    IP_Address get_connected_host() const override;
    uint16_t get_connected_port() const override;
    bool was_string_packet() const override { return _is_string != 0; }
    void set_no_delay(bool p_enabled) override;

    WSLPeer() {}
    ~WSLPeer() override;
};

#endif // VEXEL_WSL_PEER_H
