#ifndef VEXEL_ENET_SOCKET_H
#define VEXEL_ENET_SOCKET_H

// The socket objects behind an ENet host's socket handle. The protocol core reaches the network
// only through the enet_socket_* calls of enet.h; they talk to an ENetVexelSocket, which is plain
// UDP (ENetUDP) or, once a DTLS set-up replaced it, a DTLS socket. The core never knows which.

#include "core/io/dtls_server.h"
#include "core/io/ip_address.h"
#include "core/io/net_socket.h"
#include "core/io/packet_peer_dtls.h"
#include "core/io/udp_server.h"
#include "core/templates/map.h"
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
    // Waits at most p_timeout_msec for a datagram to read: OK when one may wait, ERR_BUSY when the
    // time ran out, another error when the socket failed. Kinds whose datagrams pass through
    // buffered peers (DTLS) cannot sleep on one descriptor: by default they look again after at
    // most a millisecond, so a waiting service never spins.
    [[nodiscard]] virtual Error wait(uint32_t p_timeout_msec);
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
    bool nonblocking = false; // set by ENET_SOCKOPT_NONBLOCK: a receive then needs no poll first

    ENetUDP();
    ~ENetUDP() override;

    Error bind(IP_Address p_ip, uint16_t p_port) override;
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip, uint16_t p_port) override;
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
    int set_option(int p_option, int p_value) override;
    Error wait(uint32_t p_timeout_msec) override;
    void close() override;
};

// A client host's socket over DTLS: one DTLS connection to the first destination sent to, started
// by that first send (ENet's connect request) and driven by every send and receive.
class ENetDTLSClient : public ENetVexelSocket {
public:
    bool connected = false;
    Ref<PacketPeerUDP> udp;
    Ref<PacketPeerDTLS> dtls;
    bool verify = false;
    String for_hostname;
    Ref<X509Certificate> cert;

    ENetDTLSClient(ENetUDP *p_base, Ref<X509Certificate> p_cert, bool p_verify, const String &p_for_hostname);
    ~ENetDTLSClient() override;

    Error bind(IP_Address p_ip, uint16_t p_port) override;
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip, uint16_t p_port) override;
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
    int set_option(int, int) override { return -1; }
    void close() override;
};

// A server host's socket over DTLS: one DTLS connection per remote address and port, each made on
// that sender's first datagram (after its cookie exchange), served in key order.
class ENetDTLSServer : public ENetVexelSocket {
public:
    Ref<DTLSServer> server;
    Ref<UDPServer> udp_server;
    Map<String, Ref<PacketPeerDTLS>> peers;
    Error setup_error = OK; // of the listen and the DTLS set-up made with the socket

    ENetDTLSServer(ENetUDP *p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert);
    ~ENetDTLSServer() override;

    Error bind(IP_Address p_ip, uint16_t p_port) override;
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip, uint16_t p_port) override;
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) override;
    int set_option(int, int) override { return -1; }
    void close() override;
    void set_refuse_new_connections(bool p_refuse) override;
};

// Replace a host's plain socket (the ENetUDP it was created with) by a DTLS one. The server's
// returns what its listen or DTLS set-up failed with: a server that cannot listen or has no
// usable key must not look as if it were running.
[[nodiscard]] Error enet_host_dtls_server_setup(ENetHost *p_host, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert);
void enet_host_dtls_client_setup(ENetHost *p_host, Ref<X509Certificate> p_cert, uint8_t p_verify,
                                 const char *p_for_hostname);
void enet_host_refuse_new_connections(ENetHost *p_host, int p_refuse);

// Replaces the clock of enet_time_get (null: the OS tick count), so tests can step time.
void enet_time_set_source(uint32_t (*p_source)());

// The 16 bytes of an ENet address as an engine address (valid, not wildcard), and back.
IP_Address enet_address_to_ip(const ENetAddress &p_address);
void enet_address_set_ip(ENetAddress &r_address, const IP_Address &p_ip);

#endif // VEXEL_ENET_SOCKET_H
