#ifndef VEXEL_NET_SOCKET_H
#define VEXEL_NET_SOCKET_H

// The engine's socket object, made by NetSocket::create from the creator that the platform
// registers at start-up. Every socket user holds it through a Ref. Results are Error codes;
// ERR_BUSY means the call would block and is to be tried again later.

#include "core/io/ip.h"
#include "core/object/reference.h"

// Internal to the engine: not a registered class, so scripts never meet it by name.
class NetSocket : public Reference {
protected:
    static NetSocket *(*_create)();

public:
    enum PollType : int {
        POLL_TYPE_IN = 0,
        POLL_TYPE_OUT = 1,
        POLL_TYPE_IN_OUT = 2,
    };

    enum Type : int {
        TYPE_NONE = 0,
        TYPE_TCP = 1,
        TYPE_UDP = 2,
    };

    // A new socket of the platform's class; null with a report when the platform registered none.
    static NetSocket *create();
    static void set_create_func(NetSocket *(*p_func)()) { _create = p_func; }
    static NetSocket *(*get_create_func())() { return _create; }

    // r_ip_type may change from TYPE_ANY to TYPE_IPV4 when the system has no IPv6.
    [[nodiscard]] virtual Error open(Type p_sock_type, IP::Type &r_ip_type) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual Error bind(IP_Address p_addr, uint16_t p_port) = 0;
    [[nodiscard]] virtual Error listen(int p_max_pending) = 0;
    [[nodiscard]] virtual Error connect_to_host(IP_Address p_addr, uint16_t p_port) = 0;
    // p_timeout in milliseconds; negative waits without limit. ERR_BUSY when nothing got ready.
    [[nodiscard]] virtual Error poll(PollType p_type, int p_timeout) const = 0;
    [[nodiscard]] virtual Error recv(uint8_t *p_buffer, int p_len, int &r_read) = 0;
    [[nodiscard]] virtual Error recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip,
                                         uint16_t &r_port, bool p_peek = false) = 0;
    [[nodiscard]] virtual Error send(const uint8_t *p_buffer, int p_len, int &r_sent) = 0;
    [[nodiscard]] virtual Error sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip,
                                       uint16_t p_port) = 0;
    // A new connected socket, or null when none could be taken.
    virtual Ref<NetSocket> accept(IP_Address &r_ip, uint16_t &r_port) = 0;

    virtual bool is_open() const = 0;
    // Bytes waiting to be read; -1 on failure.
    virtual int get_available_bytes() const = 0;

    virtual Error set_broadcasting_enabled(bool p_enabled) = 0;
    virtual void set_blocking_enabled(bool p_enabled) = 0;
    virtual void set_ipv6_only_enabled(bool p_enabled) = 0;
    virtual void set_tcp_no_delay_enabled(bool p_enabled) = 0;
    virtual void set_reuse_address_enabled(bool p_enabled) = 0;
    // Ask the system for kernel buffers of p_size bytes; it may round or cap the size (Linux caps
    // it at its configured maximum and reports twice what was set, for its own bookkeeping).
    [[nodiscard]] virtual Error set_receive_buffer_size(int p_size) = 0;
    [[nodiscard]] virtual Error set_send_buffer_size(int p_size) = 0;
    [[nodiscard]] virtual Error join_multicast_group(const IP_Address &p_multi_address, String p_if_name) = 0;
    [[nodiscard]] virtual Error leave_multicast_group(const IP_Address &p_multi_address, String p_if_name) = 0;
    virtual void set_reuse_port_enabled(bool p_enabled) = 0;
};

#endif // VEXEL_NET_SOCKET_H
