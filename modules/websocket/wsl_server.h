#ifndef VEXEL_WSL_SERVER_H
#define VEXEL_WSL_SERVER_H

// WebSocketServer over a TCP_Server: every accepted connection waits as a pending peer through its
// TLS handshake (when a key and certificate are set), the client's upgrade request (at most 4096
// bytes) and the answer, all within the handshake time-out, then becomes a WSLPeer under a new id.
// Everything advances in poll(); nothing blocks. To scripts it is a WebSocketServer.

#include "core/io/stream_peer_ssl.h"
#include "core/io/tcp_server.h"
#include "modules/websocket/websocket_server.h"
#include "modules/websocket/wsl_peer.h"

class WSLServer : public WebSocketServer {
public:
    // One accepted connection until its upgrade handshake is done. Public so that a harness can
    // run the handshake over a stream of its own.
    class PendingPeer : public Reference {
        bool _parse_request(const Vector<String> &p_protocols);

    public:
        Ref<StreamPeerTCP> tcp_stream;
        Ref<StreamPeer> stream;
        bool uses_tls = false;
        uint64_t accepted_msec = 0;
        uint8_t request_buffer[4096];
        int req_pos = 0;
        String client_key;
        String selected_protocol;
        bool request_parsed = false;
        CharString response_bytes;
        int response_offset = 0;

        PendingPeer() { memset(request_buffer, 0, sizeof(request_buffer)); }
        Error do_handshake(const Vector<String> &p_protocols, uint64_t p_timeout,
                           const Vector<String> &p_extra_headers);
    };

private:

    int _in_buf_size = 0;
    int _in_pkt_size = 0;
    int _out_buf_size = 0;
    int _out_pkt_size = 0;

    List<Ref<PendingPeer>> _pending;
    Ref<TCP_Server> _server;
    Vector<String> _protocols;
    Vector<String> _extra_headers;

    int _gen_unique_id() const;
    void _notify_peer_connected(int p_id, const String &p_protocol);
    void _notify_peer_disconnected(int p_id, bool p_was_clean);

public:
    static WebSocketServer *create();
    static int size_shift(int p_value); // exponent of the smallest power of two at least p_value
    static uint64_t ticks_usec();
    static uint64_t unix_time();

    Error set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) override;
    void set_extra_headers(const Vector<String> &p_headers) override { _extra_headers = p_headers; }
    Error listen(int p_port, const Vector<String> p_protocols = Vector<String>(),
                 bool p_multiplayer_api = false) override;
    void stop() override;
    bool is_listening() const override;
    int get_max_packet_size() const override { return (1 << _out_buf_size) - PROTO_SIZE; }
    bool has_peer(int p_id) const override { return _peer_map.has(p_id); }
    Ref<WebSocketPeer> get_peer(int p_id) const override;
    IP_Address get_peer_address(int p_peer_id) const override;
    int get_peer_port(int p_peer_id) const override;
    void disconnect_peer(int p_peer_id, int p_code = 1000, String p_reason = "") override;
    void poll() override;

    WSLServer();
    ~WSLServer() override;
};

#endif // VEXEL_WSL_SERVER_H
