#ifndef VEXEL_ENET_SOCKET_H
#define VEXEL_ENET_SOCKET_H

// The socket objects behind an ENet host's socket handle. The protocol core reaches the network
// only through the enet_socket_* calls of enet.h; they talk to an ENetVexelSocket, which is plain
// UDP (ENetUDP) or, once a DTLS set-up replaced it, a DTLS socket. The core never knows which.

#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "modules/enet/enet.h"

enum ENetSocketOption : int {
    ENET_SOCKOPT_NONBLOCK = 1,
    ENET_SOCKOPT_BROADCAST = 2,
    ENET_SOCKOPT_RCVBUF = 3,
    ENET_SOCKOPT_SNDBUF = 4,
    ENET_SOCKOPT_REUSEADDR = 5,
    ENET_SOCKOPT_RCVTIMEO = 6,
    ENET_SOCKOPT_SNDTIMEO = 7,
    ENET_SOCKOPT_ERROR = 8,
    ENET_SOCKOPT_NODELAY = 9,
};

class ENetVexelSocket {
public:
    [[nodiscard]] virtual Error bind(IP_Address p_ip, uint16_t p_port) = 0;
    // Sends one datagram; ERR_BUSY when the socket would block.
    [[nodiscard]] virtual Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip,
                                       uint16_t p_port) = 0;
    // Takes one waiting datagram; ERR_BUSY when none waits.
    [[nodiscard]] virtual Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip,
                                         uint16_t &r_port) = 0;
    // 0 when applied, -1 when this kind has no such option.
    virtual int set_option(int p_option, int p_value) = 0;
    virtual void close() = 0;
    virtual void set_refuse_new_connections(bool /*p_refuse*/) {}
    virtual ~ENetVexelSocket() {}
};

class ENetUDP : public ENetVexelSocket {
public:
    Ref<NetSocket> sock;
    IP_Address address; // of the last bind
    uint16_t port = 0;  // of the last bind
    bool bound = false; // true once bind was called, whatever its result

    ENetUDP();
    ~ENetUDP() override;

    Error bind(IP_Address p_ip, uint16_t p_port) override;
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip, uint16_t p_port) override;
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
    int set_option(int p_option, int p_value) override;
    void close() override;
};

// Replaces the clock of enet_time_get (null: the OS tick count), so tests can step time.
void enet_time_set_source(uint32_t (*p_source)());

// The 16 bytes of an ENet address as an engine address (valid, not wildcard), and back.
IP_Address enet_address_to_ip(const ENetAddress &p_address);
void enet_address_set_ip(ENetAddress &r_address, const IP_Address &p_ip);

#endif // VEXEL_ENET_SOCKET_H
