#ifndef VEXEL_NET_SOCKET_POSIX_H
#define VEXEL_NET_SOCKET_POSIX_H

// The NetSocket of POSIX systems: one socket descriptor. IP::TYPE_ANY is a dual-stack IPv6 socket
// (IPv4 peers appear IPv4-mapped), falling back to IPv4 where the system has no IPv6. A call that
// would block gives ERR_BUSY and is never reported as an error.

#include <sys/socket.h>

#include "core/io/net_socket.h"

class NetSocketPosix : public NetSocket {
    int _sock = -1; // -1 while closed
    IP::Type _ip_type = IP::TYPE_NONE;
    bool _is_stream = false;

    enum NetError {
        ERR_NET_WOULD_BLOCK,
        ERR_NET_IS_CONNECTED,
        ERR_NET_IN_PROGRESS,
        ERR_NET_OTHER,
    };

    NetError _get_socket_error() const;
    void _set_socket(int p_sock, IP::Type p_ip_type, bool p_is_stream);
    Error _change_multicast_group(IP_Address p_ip, String p_if_name, bool p_add);
    void _set_close_exec_enabled(bool p_enabled);
    bool _can_use_ip(const IP_Address &p_ip, bool p_for_bind) const;

    static NetSocket *_create_func();

public:
    // Makes this class the one NetSocket::create returns.
    static void make_default();
    static void cleanup();
    // Fills a zeroed socket address for p_ip and p_port and returns its length; 0 (with a report) when
    // the address does not suit a socket of p_ip_type.
    static size_t _set_addr_storage(struct sockaddr_storage *p_addr, const IP_Address &p_ip, uint16_t p_port,
                                    IP::Type p_ip_type);
    static void _set_ip_port(IP_Address &r_ip, uint16_t &r_port, const struct sockaddr_storage *p_addr);

    Error open(Type p_sock_type, IP::Type &r_ip_type) override;
    void close() override;
    Error bind(IP_Address p_addr, uint16_t p_port) override;
    Error listen(int p_max_pending) override;
    Error connect_to_host(IP_Address p_host, uint16_t p_port) override;
    Error poll(PollType p_type, int p_timeout) const override;
    Error recv(uint8_t *p_buffer, int p_len, int &r_read) override;
    Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port,
                   bool p_peek = false) override;
    Error send(const uint8_t *p_buffer, int p_len, int &r_sent) override;
    Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) override;
    Ref<NetSocket> accept(IP_Address &r_ip, uint16_t &r_port) override;

    bool is_open() const override { return _sock != -1; }
    int get_available_bytes() const override;

    Error set_broadcasting_enabled(bool p_enabled) override;
    void set_blocking_enabled(bool p_enabled) override;
    void set_ipv6_only_enabled(bool p_enabled) override;
    void set_tcp_no_delay_enabled(bool p_enabled) override;
    void set_reuse_address_enabled(bool p_enabled) override;
    Error set_receive_buffer_size(int p_size) override;
    Error set_send_buffer_size(int p_size) override;
    void set_reuse_port_enabled(bool p_enabled) override;
    Error join_multicast_group(const IP_Address &p_multi_address, String p_if_name) override;
    Error leave_multicast_group(const IP_Address &p_multi_address, String p_if_name) override;

    NetSocketPosix() = default;
    ~NetSocketPosix() override;
};

#endif // VEXEL_NET_SOCKET_POSIX_H
