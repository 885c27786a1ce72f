#ifndef VEXEL_UDP_SERVER_H
#define VEXEL_UDP_SERVER_H

// Connections over UDP: one listening socket whose datagrams poll() sorts by sender (address and
// port). Each new sender becomes a PacketPeerUDP waiting until take_connection; from then on that
// peer receives its sender's datagrams (only while the server polls) and sends through the server's
// socket. At most max_pending_connections senders wait; datagrams of further new senders are dropped.

#include "core/io/net_socket.h"
#include "core/io/packet_peer_udp.h"
#include "core/templates/list.h"

class UDPServer : public Reference {
    VXCLASS(UDPServer, Reference);

protected:
    enum {
        PACKET_BUFFER_SIZE = 65536,
    };

    struct Peer {
        PacketPeerUDP *peer = nullptr;
        Ref<PacketPeerUDP> owned; // held while pending; a taken peer belongs to whoever took it
        IP_Address ip;
        uint16_t port = 0;

        bool operator==(const Peer &p_other) const { return ip == p_other.ip && port == p_other.port; }
    };

    uint8_t recv_buffer[PACKET_BUFFER_SIZE];
    List<Peer> peers;   // taken, in the order taken
    List<Peer> pending; // not yet taken, in order of their first datagram
    int max_pending_connections = 16;
    Ref<NetSocket> _sock;

    static void _bind_methods();

public:
    // Called by a taken peer that closes or goes away.
    void remove_peer(IP_Address p_ip, int p_port);

    Error listen(uint16_t p_port, const IP_Address &p_bind_address = IP_Address("*"));
    // Receives every waiting datagram and files it under its sender.
    Error poll();
    bool is_listening() const;
    bool is_connection_available() const;
    // 0 refuses every new sender; lowering it drops the newest pending senders.
    void set_max_pending_connections(int p_max);
    int get_max_pending_connections() const;
    Ref<PacketPeerUDP> take_connection();

    // Closes the socket; taken peers stay alive, detached, with empty queues.
    void stop();

    UDPServer();
    ~UDPServer() override;
};

#endif // VEXEL_UDP_SERVER_H
