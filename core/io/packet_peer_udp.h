#ifndef VEXEL_PACKET_PEER_UDP_H
#define VEXEL_PACKET_PEER_UDP_H

// A packet peer over UDP datagrams. It listens on a port (answering whoever is set as destination),
// or is connected to one remote address and port; it can broadcast and join multicast groups.
// Received datagrams wait in a byte ring, each after a 24-byte record head (sender address, port,
// length), until fetched; nothing is received in the background: only get_available_packet_count
// and get_packet read the socket. A UDPServer hands out peers that share its socket and are fed by
// the server's poll.

#include "core/io/ip.h"
#include "core/io/net_socket.h"
#include "core/io/packet_peer.h"
#include "core/templates/ring_buffer.h"

class UDPServer;

class PacketPeerUDP : public PacketPeer {
    VXCLASS(PacketPeerUDP, PacketPeer);

protected:
    enum {
        PACKET_BUFFER_SIZE = 65536,
        RECORD_HEAD_SIZE = 24, // 16 address bytes, u32 port, i32 length
    };

    RingBuffer<uint8_t> rb;
    uint8_t recv_buffer[PACKET_BUFFER_SIZE];
    uint8_t packet_buffer[PACKET_BUFFER_SIZE];
    IP_Address packet_ip;
    int packet_port = 0;
    int queue_count = 0;

    IP_Address peer_addr;
    int peer_port = 0;
    bool connected = false;
    bool blocking = true;
    bool broadcast = false;
    UDPServer *udp_server = nullptr; // the server that owns the shared socket, or null
    Ref<NetSocket> _sock;

    static void _bind_methods();

    String _get_packet_ip() const;
    Error _set_dest_address(const String &p_address, int p_port);
    Error _poll();

public:
    void set_blocking_mode(bool p_enable) { blocking = p_enable; }

    // p_recv_buffer_size: the queue becomes the power of two above its highest bit (65536 -> 128 KiB);
    // negative or from 2^30 up is refused.
    Error listen(int p_port, const IP_Address &p_bind_address = IP_Address("*"), int p_recv_buffer_size = 65536);
    void close();
    // Blocks until a datagram can be read.
    Error wait();
    bool is_listening() const;

    // Only datagrams from the host are read afterwards; the queue is emptied.
    Error connect_to_host(const IP_Address &p_host, int p_port);
    bool is_connected_to_host() const { return connected; }

    // Attaches this peer to a server's socket, connected to p_ip:p_port.
    void connect_shared_socket(Ref<NetSocket> p_sock, IP_Address p_ip, uint16_t p_port, UDPServer *p_server);
    // Forgets the server and takes a fresh unopened socket.
    void disconnect_shared_socket();
    // Queues one datagram; dropped silently when the queue lacks room for it and its record head.
    Error store_packet(IP_Address p_ip, uint32_t p_port, uint8_t *p_buf, int p_buf_size);

    IP_Address get_packet_address() const { return packet_ip; }
    int get_packet_port() const { return packet_port; }
    // Refused on a connected peer.
    Error set_dest_address(const IP_Address &p_address, int p_port);

    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    // -1 when the socket cannot be read.
    int get_available_packet_count() const override;
    int get_max_packet_size() const override { return 512; }

    void set_broadcast_enabled(bool p_enabled);
    Error join_multicast_group(IP_Address p_multi_address, String p_if_name);
    Error leave_multicast_group(IP_Address p_multi_address, String p_if_name);

    PacketPeerUDP();
    ~PacketPeerUDP() override;
};

#endif // VEXEL_PACKET_PEER_UDP_H
