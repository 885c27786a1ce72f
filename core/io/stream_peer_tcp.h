#ifndef VEXEL_STREAM_PEER_TCP_H
#define VEXEL_STREAM_PEER_TCP_H

// A StreamPeer over one TCP connection: opened with connect_to_host, or accepted by TCP_Server. The
// connect never blocks: it is started on a non-blocking socket and completed by later polls
// (get_status, reads, writes) within "network/limits/tcp/connect_timeout_seconds". get_data and
// put_data wait on the socket without limit; the partial forms never wait.

#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "core/io/stream_peer.h"

class StreamPeerTCP : public StreamPeer {
    VXCLASS(StreamPeerTCP, StreamPeer);

public:
    enum Status : int {
        STATUS_NONE = 0,
        STATUS_CONNECTING = 1,
        STATUS_CONNECTED = 2,
        STATUS_ERROR = 3,
    };

protected:
    Ref<NetSocket> _sock; // null when the platform registered no sockets
    uint64_t timeout = 0; // deadline of a pending connect, in engine milliseconds
    Status status = STATUS_NONE;
    IP_Address peer_host;
    uint16_t peer_port = 0;

    Error _connect(const String &p_address, int p_port);
    Error _poll_connection();
    Error write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block);
    Error read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block);

    static void _bind_methods();

public:
    // Takes over a socket accepted by a server: connecting until the first poll completes it.
    void accept_socket(Ref<NetSocket> p_sock, IP_Address p_host, uint16_t p_port);

    Error connect_to_host(const IP_Address &p_host, uint16_t p_port);
    bool is_connected_to_host() const;
    IP_Address get_connected_host() const;
    uint16_t get_connected_port() const;
    void disconnect_from_host();

    int get_available_bytes() const override;
    Status get_status();

    void set_no_delay(bool p_enabled);

    Error put_data(const uint8_t *p_data, int p_bytes) override;
    Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
    Error get_data(uint8_t *p_buffer, int p_bytes) override;
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;

    StreamPeerTCP();
    ~StreamPeerTCP() override;
};

VARIANT_ENUM_CAST(StreamPeerTCP::Status)

#endif // VEXEL_STREAM_PEER_TCP_H
