#ifndef VEXEL_NETWORKED_MULTIPLAYER_ENET_H
#define VEXEL_NETWORKED_MULTIPLAYER_ENET_H

// The network peer that carries the high-level multiplayer over ENet. A star: the server is id 1,
// clients pick a random id from 2 to 2^31 - 1 and reach each other through the server, which
// relays packets and announces joining and leaving clients with 8-byte system messages on
// channel 0. Every data packet starts with an 8-byte header: source id, then target (both
// little-endian). Runs on the caller's thread; signals are emitted from inside poll, and their
// handlers may call back into the peer, close_connection included.

#include "core/crypto/crypto.h"
#include "core/io/ip_address.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/report_limiter.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"
#include "modules/enet/enet.h"

class NetworkedMultiplayerENet : public NetworkedMultiplayerPeer {
    VXCLASS(NetworkedMultiplayerENet, NetworkedMultiplayerPeer);

public:
    enum CompressionMode : int {
        COMPRESS_NONE,
        COMPRESS_RANGE_CODER,
        COMPRESS_FASTLZ,
        COMPRESS_ZLIB,
        COMPRESS_ZSTD,
    };

    enum {
        SYSMSG_ADD_PEER = 0,
        SYSMSG_REMOVE_PEER = 1,
    };

    enum {
        SYSCH_CONFIG = 0,     // the server's system messages; never a transfer channel
        SYSCH_RELIABLE = 1,   // TRANSFER_MODE_RELIABLE
        SYSCH_UNRELIABLE = 2, // both unreliable modes
        SYSCH_MAX = 3,        // the fewest channels a host may have
    };

private:
    struct Packet {
        ENetPacket *packet = nullptr; // owned
        int from = 0;
        int channel = -1;
    };

    // How long one poll goes on reading datagrams that keep arriving: half of a 60 Hz frame, so a
    // flood of them cannot hold the frame.
    static constexpr uint64_t POLL_RECEIVE_BUDGET_USEC = 8000;
    // A poll whose budget ran out with datagrams still waiting checks no time-outs: the
    // acknowledgements may be among them. At least this often it does all the same, so that a
    // flood that never lets the socket empty cannot hold back resends and time-outs for good.
    static constexpr uint32_t POLL_FULL_SERVICE_MSEC = 1000;

    // The server's system messages to a peer wait in its backlog while ENet still has reliable
    // commands of that peer to send or to see acknowledged; then a datagram's worth goes. So a
    // crowd joining at once costs each peer a few full datagrams of notices, each sent once the
    // last one was acknowledged, instead of a datagram (and an acknowledgement) for every join.
    // Anything else sent to a peer goes after all of its waiting notices, so a peer receives
    // everything in the order it was sent.
    static constexpr uint32_t NOTICE_BATCH = ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS;
    struct NoticeBacklog {
        LocalVector<uint32_t> words; // message and id of each notice, oldest first
        uint32_t head = 0;           // words before it were handed to ENet
        bool listed = false;         // in notice_waiting
    };

    uint32_t last_full_service = 0; // ENet time of the last poll's full service (time-outs checked)
    bool active = false; // a host exists
    bool server = false;
    uint32_t unique_id = 0; // 1 for a server; reset to 1 by close_connection
    int target_peer = 0;
    TransferMode transfer_mode = TRANSFER_MODE_RELIABLE;
    int transfer_channel = -1; // below 1: the transfer mode's own channel
    int channel_count = SYSCH_MAX;
    bool always_ordered = false;
    ENetHost *host = nullptr;
    bool refuse_connections = false;
    bool server_relay = true;
    ConnectionStatus connection_status = CONNECTION_DISCONNECTED;
    // On the server every connected client; on a client 1 (the server) and the announced clients,
    // which have no ENet peer of their own (null).
    Map<int, ENetPeer *> peer_map;
    CompressionMode compression_mode = COMPRESS_RANGE_CODER;
    List<Packet> incoming_packets;
    Packet current_packet;
    Vector<uint8_t> src_compressor_mem; // grow to the largest size needed, never shrink
    Vector<uint8_t> dst_compressor_mem;
    ENetCompressor enet_compressor;
    // Corrupt compressed datagrams come from peers: each is dropped, its reports are paced (the
    // first, then at most one a second) so a hostile peer cannot fill the log. The compressor
    // callback does not say which peer sent the datagram, so the pace is the host's.
    ReportLimiter corrupt_datagram_reports;
    LocalVector<NoticeBacklog> notice_backlogs; // on the server, one per ENet peer, by its index
    LocalVector<uint32_t> notice_waiting;       // indices that may have a backlog
    IP_Address bind_ip;
    bool dtls_enabled = false;
    bool dtls_verify = true;
    String dtls_hostname;
    Ref<CryptoKey> dtls_key;
    Ref<X509Certificate> dtls_cert;

    void _pop_current_packet();
    void _setup_compressor();
    uint32_t _gen_unique_id() const;
    // The id stored in an ENet peer's user data; null before the connection was established.
    static int *_peer_id(ENetPeer *p_peer) { return static_cast<int *>(p_peer->data); }
    static void _free_peer_id(ENetPeer *p_peer);
    // Queues a reliable 8-byte system message behind the peer's waiting ones (see NoticeBacklog).
    void _send_system_message(ENetPeer *p_peer, uint32_t p_message, uint32_t p_id);
    // Hands up to p_count of the peer's waiting system messages to ENet, oldest first; each is
    // destroyed at once when ENet refuses it.
    void _send_notices(ENetPeer *p_peer, uint32_t p_count = UINT32_MAX);
    // A datagram's worth to every peer that ENet has nothing reliable left to send for (every
    // waiting notice of every peer with p_all).
    void _send_due_notices(bool p_all);
    void _drop_notices(ENetPeer *p_peer);
    // Sends a copy of p_packet on p_channel to every peer_map entry except p_except_a and p_except_b.
    void _relay_copies(const ENetPacket *p_packet, int p_channel, int p_except_a, int p_except_b);
    // Sends a packet to a peer after its waiting system messages; destroyed when ENet refuses it.
    void _send_or_destroy(ENetPeer *p_peer, int p_channel, ENetPacket *p_packet);
    // Handles one event; false when polling must stop (the client closed itself).
    bool _handle_event(ENetEvent &p_event);
    // A DTLS client whose DTLS connection failed or closed: its socket fails every service from
    // then on, so no ENet event would ever end the attempt or the connection. Ends them, once.
    void _end_failed_dtls_client();
    void _handle_data(ENetEvent &p_event);

    static size_t enet_compress(void *context, const ENetBuffer *inBuffers, size_t inBufferCount, size_t inLimit,
                                uint8_t *outData, size_t outLimit);
    static size_t enet_decompress(void *context, const uint8_t *inData, size_t inLimit, uint8_t *outData,
                                  size_t outLimit);
    static void enet_compressor_destroy(void *context);

protected:
    static void _bind_methods();

public:
    [[nodiscard]] Error create_server(int p_port, int p_max_clients = 32, int p_in_bandwidth = 0,
                                      int p_out_bandwidth = 0);
    [[nodiscard]] Error create_client(const String &p_address, int p_port, int p_in_bandwidth = 0,
                                      int p_out_bandwidth = 0, int p_client_port = 0);
    // Drops every peer without a disconnect event, waits p_wait_usec for the datagrams to leave
    // when there was a peer, and frees the host. Silent when inactive.
    void close_connection(uint32_t p_wait_usec = 100);
    void disconnect_peer(int p_peer, bool p_now = false);

    int get_available_packet_count() const override;
    // The payload points into the received packet; valid until the next get_packet, poll or close.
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
    virtual IP_Address get_peer_address(int p_peer_id) const;
    virtual int get_peer_port(int p_peer_id) const;

    int get_packet_channel() const;
    int get_last_packet_channel() const;
    void set_peer_timeout(int p_peer_id, int p_timeout_limit, int p_timeout_min, int p_timeout_max);

    void set_compression_mode(CompressionMode p_mode);
    CompressionMode get_compression_mode() const;
    void set_bind_ip(const IP_Address &p_ip);
    void set_transfer_channel(int p_channel);
    int get_transfer_channel() const;
    void set_channel_count(int p_channel);
    int get_channel_count() const;
    void set_always_ordered(bool p_ordered);
    bool is_always_ordered() const;
    void set_server_relay_enabled(bool p_enabled);
    bool is_server_relay_enabled() const;
    void set_dtls_enabled(bool p_enabled);
    bool is_dtls_enabled() const;
    void set_dtls_verify_enabled(bool p_enabled);
    bool is_dtls_verify_enabled() const;
    void set_dtls_hostname(const String &p_hostname);
    void set_dtls_key(Ref<CryptoKey> p_key);
    void set_dtls_certificate(Ref<X509Certificate> p_cert);
    String get_dtls_hostname() const;

    // The ENet host, for the tests and the socket set-up; null while inactive.
    ENetHost *get_host() const { return host; }

    NetworkedMultiplayerENet();
    ~NetworkedMultiplayerENet() override;
};

VARIANT_ENUM_CAST(NetworkedMultiplayerENet::CompressionMode)

#endif // VEXEL_NETWORKED_MULTIPLAYER_ENET_H
