#ifndef VEXEL_WSL_CLIENT_H
#define VEXEL_WSL_CLIENT_H

// WebSocketClient: resolves the host, connects over TCP (each address in turn), optionally wraps
// the stream in TLS, sends the upgrade request, checks the server's answer (at most 4096 bytes of
// head) and hands the stream to a WSLPeer. Everything advances in poll(); nothing blocks. To
// scripts it is a WebSocketClient.

#include "core/io/ip.h"
#include "core/io/stream_peer_ssl.h"
#include "core/variant/array.h"
#include "modules/websocket/websocket_client.h"
#include "modules/websocket/wsl_peer.h"

class WSLClient : public WebSocketClient {
protected:
    // The handshake state, protected so that a harness can drive the response reading over a
    // stream of its own.
    enum { WSL_MAX_HEADER_SIZE = 4096 };

    int _in_buf_size = 0;
    int _in_pkt_size = 0;
    int _out_buf_size = 0;
    int _out_pkt_size = 0;

    Ref<WSLPeer> _peer;
    Ref<StreamPeerTCP> _tcp;
    Ref<StreamPeer> _connection;

    CharString _request;
    int _requested = 0;
    uint8_t _resp_buf[WSL_MAX_HEADER_SIZE];
    int _resp_pos = 0;

    String _key;
    String _host;
    uint16_t _port = 0;
    Array _ip_candidates;
    Vector<String> _protocols;
    bool _use_ssl = false;
    IP::ResolverID _resolver_id = IP::RESOLVER_INVALID_ID;

    void _do_handshake();
    bool _verify_headers(String &r_protocol);
    void _notify_error();

public:
    static WebSocketClient *create();

    Error set_buffers(int p_in_buffer, int p_in_packets, int p_out_buffer, int p_out_packets) override;
    Error connect_to_host(String p_host, String p_path, uint16_t p_port, bool p_ssl,
                          const Vector<String> p_protocol = Vector<String>(),
                          const Vector<String> p_custom_headers = Vector<String>()) override;
    int get_max_packet_size() const override { return (1 << _out_buf_size) - PROTO_SIZE; }
    Ref<WebSocketPeer> get_peer(int p_peer_id) const override;
    void disconnect_from_host(int p_code = 1000, String p_reason = "") override;
    IP_Address get_connected_host() const override;
    uint16_t get_connected_port() const override;
    ConnectionStatus get_connection_status() const override;
    void poll() override;

    WSLClient();
    ~WSLClient() override;
};

#endif // VEXEL_WSL_CLIENT_H
