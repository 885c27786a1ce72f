/*
 * Drives one socket descriptor through the system's socket calls and translates addresses and
 * errno values to the engine's types. open comes first and records the address family and whether
 * the socket is a stream; later calls use these to encode addresses, refuse unsuitable ones and
 * choose options. A socket without data or room yields ERR_BUSY from the transfer calls, which
 * means try again. A failed bind or listen, or a connection attempt that fails outright, closes
 * the descriptor, so open is needed again. accept wraps the new descriptor in a second object that
 * takes over the listener's family and kind.
 */
#include "drivers/unix/net_socket_posix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/os/os.h"
#include "core/string/print_string.h"

size_t NetSocketPosix::_set_addr_storage(struct sockaddr_storage *p_addr, const IP_Address &p_ip, uint16_t p_port,
                                         IP::Type p_ip_type) {
    // Clears the fields not set below as well, such as the IPv6 scope and flow label, which the
    // system would otherwise read as random values.
    memset(p_addr, 0, sizeof(struct sockaddr_storage));
    if (p_ip_type == IP::TYPE_IPV6 || p_ip_type == IP::TYPE_ANY) {
        // An IPv4 address goes out IPv4-mapped on a dual-stack socket only.
        ERR_FAIL_COND_V(!p_ip.is_wildcard() && p_ip_type == IP::TYPE_IPV6 && p_ip.is_ipv4(), 0);
        struct sockaddr_in6 *addr6 = (struct sockaddr_in6 *)p_addr;
        addr6->sin6_family = AF_INET6;
        addr6->sin6_port = htons(p_port);
        if (p_ip.is_valid()) {
            memcpy(&addr6->sin6_addr.s6_addr, p_ip.get_ipv6(), 16);
        } else {
            // For bind this can only be the wildcard, since _can_use_ip has turned other invalid
            // addresses away: the socket then listens on all local addresses.
            addr6->sin6_addr = in6addr_any;
        }
        return sizeof(sockaddr_in6);
    }
    ERR_FAIL_COND_V(!p_ip.is_wildcard() && !p_ip.is_ipv4(), 0);
    struct sockaddr_in *addr4 = (struct sockaddr_in *)p_addr;
    addr4->sin_family = AF_INET;
    addr4->sin_port = htons(p_port);
    if (p_ip.is_valid()) {
        memcpy(&addr4->sin_addr.s_addr, p_ip.get_ipv4(), 4);
    } else {
        addr4->sin_addr.s_addr = INADDR_ANY;
    }
    return sizeof(sockaddr_in);
}

// Reverse of _set_addr_storage, with the port brought to host order: the bytes 1F 90 give 8080.
// Another family leaves both outputs unchanged, so recvfrom checks the family itself.
void NetSocketPosix::_set_ip_port(IP_Address &r_ip, uint16_t &r_port, const struct sockaddr_storage *p_addr) {
    if (p_addr->ss_family == AF_INET) {
        const struct sockaddr_in *addr4 = (const struct sockaddr_in *)p_addr;
        r_ip.set_ipv4((const uint8_t *)&(addr4->sin_addr.s_addr));
        r_port = ntohs(addr4->sin_port);
    } else if (p_addr->ss_family == AF_INET6) {
        const struct sockaddr_in6 *addr6 = (const struct sockaddr_in6 *)p_addr;
        r_ip.set_ipv6(addr6->sin6_addr.s6_addr);
        r_port = ntohs(addr6->sin6_port);
    }
}

NetSocket *NetSocketPosix::_create_func() {
    return memnew(NetSocketPosix);
}

void NetSocketPosix::make_default() {
    NetSocket::set_create_func(&_create_func);
}

void NetSocketPosix::cleanup() {
    // Unregisters this class only while it is still the registered one; a create function
    // installed later by other code stays.
    if (NetSocket::get_create_func() == &_create_func) {
        NetSocket::set_create_func(nullptr);
    }
}

NetSocketPosix::~NetSocketPosix() {
    close();
}

// Sorts errno into the few cases the callers tell apart. It must run right after the failed call,
// before anything else that may change errno, such as printing. Some callers ignore the result and
// want just the logged number.
NetSocketPosix::NetError NetSocketPosix::_get_socket_error() const {
    const int err = errno;
    if (err == EISCONN) {
        return ERR_NET_IS_CONNECTED;
    }
    if (err == EINPROGRESS || err == EALREADY) {
        return ERR_NET_IN_PROGRESS;
    }
    // An interrupted call did nothing: the caller tries again, as after a would-block.
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
        return ERR_NET_WOULD_BLOCK;
    }
    print_verbose("Socket error: " + itos(err));
    return ERR_NET_OTHER;
}

bool NetSocketPosix::_can_use_ip(const IP_Address &p_ip, bool p_for_bind) const {
    if (p_for_bind && !(p_ip.is_valid() || p_ip.is_wildcard())) {
        return false;
    }
    if (!p_for_bind && !p_ip.is_valid()) {
        return false;
    }
    // The wildcard and a dual-stack socket take any address; otherwise the families must agree.
    const IP::Type type = p_ip.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
    return !(_ip_type != IP::TYPE_ANY && !p_ip.is_wildcard() && _ip_type != type);
}

// Joins or leaves a group on the interface named p_if_name. The two protocol levels identify the
// interface differently: IPv4 by one of its own IPv4 addresses, IPv6 by its index, so the name is
// first looked up in the interface list.
Error NetSocketPosix::_change_multicast_group(IP_Address p_ip, String p_if_name, bool p_add) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    ERR_FAIL_COND_V(!_can_use_ip(p_ip, false), ERR_INVALID_PARAMETER);

    // The IPv4 level is used for an IPv4 group even on a dual-stack socket.
    const IP::Type type = (_ip_type == IP::TYPE_ANY && p_ip.is_ipv4()) ? IP::TYPE_IPV4 : _ip_type;
    // An IPv6 group on a dual-stack socket keeps TYPE_ANY as its type and so lands on the IPv6
    // level too.
    const int level = type == IP::TYPE_IPV4 ? IPPROTO_IP : IPPROTO_IPV6;
    int ret = -1;

    IP_Address if_ip;
    // Stays 0 when no interface has the name. For IPv6 this leaves the choice to the system; the
    // IPv4 branch instead fails, having found no interface address.
    uint32_t if_v6id = 0;
    Map<String, IP::Interface_Info> interfaces;
    ERR_FAIL_NULL_V(IP::get_singleton(), ERR_UNCONFIGURED);
    IP::get_singleton()->get_local_interfaces(&interfaces);
    for (Map<String, IP::Interface_Info>::Element *E = interfaces.front(); E; E = E->next()) {
        const IP::Interface_Info &c = E->get();
        if (c.name != p_if_name) {
            continue;
        }
        if_v6id = (uint32_t)c.index.to_int();
        if (type == IP::TYPE_IPV6) {
            break; // IPv6 uses the index only
        }
        for (const List<IP_Address>::Element *F = c.ip_addresses.front(); F; F = F->next()) {
            if (F->get().is_ipv4()) {
                if_ip = F->get();
                break;
            }
        }
        break;
    }

    if (level == IPPROTO_IP) {
        ERR_FAIL_COND_V(!if_ip.is_valid(), ERR_INVALID_PARAMETER);
        struct ip_mreq greq;
        const int sock_opt = p_add ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP;
        memcpy(&greq.imr_multiaddr, p_ip.get_ipv4(), 4);
        memcpy(&greq.imr_interface, if_ip.get_ipv4(), 4);
        ret = setsockopt(_sock, level, sock_opt, (const char *)&greq, sizeof(greq));
    } else {
        struct ipv6_mreq greq;
        const int sock_opt = p_add ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP;
        memcpy(&greq.ipv6mr_multiaddr, p_ip.get_ipv6(), 16);
        greq.ipv6mr_interface = if_v6id;
        ret = setsockopt(_sock, level, sock_opt, (const char *)&greq, sizeof(greq));
    }
    ERR_FAIL_COND_V(ret != 0, FAILED);
    return OK;
}

// Takes ownership of a descriptor that is already open, so the object must not hold one yet: an
// earlier one would be overwritten without being closed. The descriptor is stored first because
// the close-on-exec call works on _sock, and accept does not pass that flag on from the listener.
void NetSocketPosix::_set_socket(int p_sock, IP::Type p_ip_type, bool p_is_stream) {
    _sock = p_sock;
    _ip_type = p_ip_type;
    _is_stream = p_is_stream;
    _set_close_exec_enabled(true);
}

void NetSocketPosix::_set_close_exec_enabled(bool p_enabled) {
    // Child processes started by the OS layer must not inherit the socket.
    const int opts = fcntl(_sock, F_GETFD);
    fcntl(_sock, F_SETFD, p_enabled ? (opts | FD_CLOEXEC) : (opts & ~FD_CLOEXEC));
}

// r_ip_type is both input and output: a caller asking for TYPE_ANY must read it back, as it turns
// to TYPE_IPV4 when no IPv6 socket could be made. An explicit TYPE_IPV6 has no such fallback and
// fails.
Error NetSocketPosix::open(Type p_sock_type, IP::Type &r_ip_type) {
    ERR_FAIL_COND_V(is_open(), ERR_ALREADY_IN_USE);
    ERR_FAIL_COND_V(r_ip_type > IP::TYPE_ANY || r_ip_type < IP::TYPE_NONE, ERR_INVALID_PARAMETER);

    const int family = r_ip_type == IP::TYPE_IPV4 ? AF_INET : AF_INET6;
    const int protocol = p_sock_type == TYPE_TCP ? IPPROTO_TCP : IPPROTO_UDP;
    const int type = p_sock_type == TYPE_TCP ? SOCK_STREAM : SOCK_DGRAM;
    _sock = socket(family, type, protocol);

    if (_sock == -1 && r_ip_type == IP::TYPE_ANY) {
        // No IPv6 on this system: fall back to IPv4, and tell the caller.
        r_ip_type = IP::TYPE_IPV4;
        _sock = socket(AF_INET, type, protocol);
    }
    ERR_FAIL_COND_V(_sock == -1, FAILED);
    // Set before the option calls below, because they check _ip_type to see whether they apply.
    _ip_type = r_ip_type;

    if (family == AF_INET6) {
        // Dual stack for TYPE_ANY, IPv6 only otherwise.
        set_ipv6_only_enabled(r_ip_type != IP::TYPE_ANY);
    }
    if (protocol == IPPROTO_UDP) {
        // Whatever the system's default.
        (void)set_broadcasting_enabled(false); // best effort: a socket without it still works
    }
    // Decides later whether send suppresses the broken-pipe signal and whether the no-delay option
    // is allowed.
    _is_stream = p_sock_type == TYPE_TCP;
    _set_close_exec_enabled(true);
    return OK;
}

// Returns the object to its unopened state, so that open can be called again. A second close finds
// -1 and does not hand the system a descriptor number that may by now belong to something else.
void NetSocketPosix::close() {
    if (_sock != -1) {
        ::close(_sock);
    }
    _sock = -1;
    _ip_type = IP::TYPE_NONE;
    _is_stream = false;
}

// A caller that tries several ports must open the socket again, and set its options again, after
// each failure.
Error NetSocketPosix::bind(IP_Address p_addr, uint16_t p_port) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    ERR_FAIL_COND_V(!_can_use_ip(p_addr, true), ERR_INVALID_PARAMETER);

    struct sockaddr_storage addr;
    const size_t addr_size = _set_addr_storage(&addr, p_addr, p_port, _ip_type);
    if (::bind(_sock, (struct sockaddr *)&addr, addr_size) != 0) {
        // Called for its log line, and ahead of the next print, which could change errno.
        _get_socket_error();
        print_verbose("Failed to bind socket.");
        close();
        return ERR_UNAVAILABLE;
    }
    return OK;
}

Error NetSocketPosix::listen(int p_max_pending) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    if (::listen(_sock, p_max_pending) != 0) {
        _get_socket_error();
        print_verbose("Failed to listen from socket.");
        close();
        return FAILED;
    }
    return OK;
}

// On a non-blocking socket the first call normally gives ERR_BUSY while the connection is being
// made. The caller repeats the call: EALREADY gives ERR_BUSY again, EISCONN gives OK. Any error
// outside those groups closes the socket, so a new attempt starts with open.
Error NetSocketPosix::connect_to_host(IP_Address p_host, uint16_t p_port) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    ERR_FAIL_COND_V(!_can_use_ip(p_host, false), ERR_INVALID_PARAMETER);

    struct sockaddr_storage addr;
    const size_t addr_size = _set_addr_storage(&addr, p_host, p_port, _ip_type);
    if (::connect(_sock, (struct sockaddr *)&addr, addr_size) != 0) {
        switch (_get_socket_error()) {
        // A repeated call on a non-blocking socket reports completion this way.
        case ERR_NET_IS_CONNECTED:
            return OK;
        case ERR_NET_WOULD_BLOCK:
        case ERR_NET_IN_PROGRESS:
            return ERR_BUSY;
        default:
            print_verbose("Connection to remote host failed!");
            close();
            return FAILED;
        }
    }
    return OK;
}

// Waits until the socket is ready: OK when it is, ERR_BUSY when the time runs out, FAILED on an
// error. A timeout of 0 just checks, and a negative one waits without limit. A hang-up without
// POLLERR counts as ready, so that the caller can still read what arrived before it.
Error NetSocketPosix::poll(PollType p_type, int p_timeout) const {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);

    struct pollfd pfd;
    pfd.fd = _sock;
    pfd.events = POLLIN;
    pfd.revents = 0;
    switch (p_type) {
    case POLL_TYPE_IN:
        pfd.events = POLLIN;
        break;
    case POLL_TYPE_OUT:
        pfd.events = POLLOUT;
        break;
    case POLL_TYPE_IN_OUT:
        pfd.events = POLLOUT | POLLIN;
        break;
    }

    // A signal (a debugger break, for one) interrupts the wait without ending it: wait again for
    // what is left of the time, or a blocking read would take the interruption for a failure and
    // drop its connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MAX(p_timeout, 0));
    int timeout = p_timeout;
    int ret = ::poll(&pfd, 1, timeout);
    while (ret < 0 && errno == EINTR) {
        // Zero and negative timeouts have no remaining time to compute and are passed again
        // unchanged.
        if (p_timeout > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // With 1000 ms asked for and a signal after 300, the next wait is 700. Past the
            // deadline the difference is negative, which poll would take as a wait without end;
            // the floor of 0 makes it one last check.
            timeout = (int)MAX(left.count(), (decltype(left.count()))0);
        }
        pfd.revents = 0;
        ret = ::poll(&pfd, 1, timeout);
    }
    if (ret < 0 || (pfd.revents & POLLERR)) {
        _get_socket_error();
        print_verbose("Error when polling socket.");
        return FAILED;
    }
    if (ret == 0) {
        return ERR_BUSY;
    }
    return OK;
}

// On a stream, OK with r_read at 0 for a non-empty buffer means the peer has closed its side.
// After an error r_read is -1, so the result must be checked before it is used as a length.
Error NetSocketPosix::recv(uint8_t *p_buffer, int p_len, int &r_read) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    r_read = (int)::recv(_sock, p_buffer, p_len, 0);
    if (r_read < 0) {
        return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
    }
    return OK;
}

// Receives one datagram and its sender. With p_peek the datagram stays queued and the next call
// returns it again. On a datagram socket, whatever does not fit in p_len bytes is cut off, and
// without p_peek it is lost.
Error NetSocketPosix::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port,
                               bool p_peek) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);

    struct sockaddr_storage from;
    socklen_t len = sizeof(struct sockaddr_storage);
    // If the system fills in no sender, the family stays 0 (AF_UNSPEC) and the check below catches
    // it instead of reading leftover stack bytes. len goes in as the room available and comes back
    // as the size used.
    memset(&from, 0, len);
    r_read = (int)::recvfrom(_sock, p_buffer, p_len, p_peek ? MSG_PEEK : 0, (struct sockaddr *)&from, &len);
    if (r_read < 0) {
        return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
    }
    if (from.ss_family != AF_INET && from.ss_family != AF_INET6) {
        ERR_FAIL_V(FAILED);
    }
    _set_ip_port(r_ip, r_port, &from);
    return OK;
}

// A stream may take only part of the data and still return OK: with 1000 of 4000 bytes accepted,
// r_sent is 1000 and the caller must send the other 3000 itself.
Error NetSocketPosix::send(const uint8_t *p_buffer, int p_len, int &r_sent) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    // A closed peer gives an error instead of the signal that would end the process.
    const int flags = _is_stream ? MSG_NOSIGNAL : 0;
    r_sent = (int)::send(_sock, p_buffer, p_len, flags);
    if (r_sent < 0) {
        return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
    }
    return OK;
}

Error NetSocketPosix::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, IP_Address p_ip, uint16_t p_port) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    struct sockaddr_storage addr;
    const size_t addr_size = _set_addr_storage(&addr, p_ip, p_port, _ip_type);
    r_sent = (int)::sendto(_sock, p_buffer, p_len, 0, (struct sockaddr *)&addr, addr_size);
    if (r_sent < 0) {
        return _get_socket_error() == ERR_NET_WOULD_BLOCK ? ERR_BUSY : FAILED;
    }
    return OK;
}

// The system refuses to send to a broadcast address while this is off, and open turns it off for
// UDP. Dual-stack sockets pass the check below because they can also carry IPv4.
Error NetSocketPosix::set_broadcasting_enabled(bool p_enabled) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    // IPv6 has no broadcast.
    if (_ip_type == IP::TYPE_IPV6) {
        return ERR_UNAVAILABLE;
    }
    const int par = p_enabled ? 1 : 0;
    if (setsockopt(_sock, SOL_SOCKET, SO_BROADCAST, &par, sizeof(int)) != 0) {
        WARN_PRINT("Unable to change broadcast setting");
        return FAILED;
    }
    return OK;
}

void NetSocketPosix::set_blocking_enabled(bool p_enabled) {
    ERR_FAIL_COND(!is_open());
    int opts = fcntl(_sock, F_GETFL);
    // Reads the flags and changes the one bit, so that the other status flags survive. In
    // non-blocking mode recv and send return ERR_BUSY where they would otherwise wait.
    const int ret = p_enabled ? fcntl(_sock, F_SETFL, opts & ~O_NONBLOCK) : fcntl(_sock, F_SETFL, opts | O_NONBLOCK);
    if (opts == -1 || ret != 0) {
        WARN_PRINT("Unable to change non-block mode");
    }
}

// Belongs before bind, as open does it: Linux refuses the change on a bound socket. _ip_type does
// not follow a later call, so the address checks keep to the type chosen in open.
void NetSocketPosix::set_ipv6_only_enabled(bool p_enabled) {
    ERR_FAIL_COND(!is_open());
    // The option makes no sense on an IPv4 socket.
    ERR_FAIL_COND(_ip_type == IP::TYPE_IPV4);
    const int par = p_enabled ? 1 : 0;
    if (setsockopt(_sock, IPPROTO_IPV6, IPV6_V6ONLY, &par, sizeof(int)) != 0) {
        WARN_PRINT("Unable to change IPv4 address mapping over IPv6 option");
    }
}

// When on, small writes leave at once instead of being held back to be merged into larger packets:
// lower delay for more packets.
void NetSocketPosix::set_tcp_no_delay_enabled(bool p_enabled) {
    ERR_FAIL_COND(!is_open());
    ERR_FAIL_COND(!_is_stream); // TCP only
    const int par = p_enabled ? 1 : 0;
    if (setsockopt(_sock, IPPROTO_TCP, TCP_NODELAY, &par, sizeof(int)) < 0) {
        ERR_PRINT("Unable to set TCP no delay option");
    }
}

// Has to be set before bind to help it: a restarted server can then take its port again while old
// connections still linger in TIME_WAIT. Failure shows in the log only, as nothing is returned.
void NetSocketPosix::set_reuse_address_enabled(bool p_enabled) {
    ERR_FAIL_COND(!is_open());
    const int par = p_enabled ? 1 : 0;
    if (setsockopt(_sock, SOL_SOCKET, SO_REUSEADDR, &par, sizeof(int)) < 0) {
        WARN_PRINT("Unable to set socket REUSEADDR option!");
    }
}

// Lets several sockets bind the same address and port, provided each of them sets this before its
// own bind.
void NetSocketPosix::set_reuse_port_enabled(bool p_enabled) {
    ERR_FAIL_COND(!is_open());
    const int par = p_enabled ? 1 : 0;
    if (setsockopt(_sock, SOL_SOCKET, SO_REUSEPORT, &par, sizeof(int)) < 0) {
        WARN_PRINT("Unable to set socket REUSEPORT option!");
    }
}

// OK means the request was accepted, not that the size is exact: Linux doubles the value for its
// own bookkeeping and caps it at a system limit.
Error NetSocketPosix::set_receive_buffer_size(int p_size) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    ERR_FAIL_COND_V(p_size <= 0, ERR_INVALID_PARAMETER);
    if (setsockopt(_sock, SOL_SOCKET, SO_RCVBUF, &p_size, sizeof(int)) != 0) {
        WARN_PRINT("Unable to set socket receive buffer size");
        return FAILED;
    }
    return OK;
}

Error NetSocketPosix::set_send_buffer_size(int p_size) {
    ERR_FAIL_COND_V(!is_open(), ERR_UNCONFIGURED);
    ERR_FAIL_COND_V(p_size <= 0, ERR_INVALID_PARAMETER);
    if (setsockopt(_sock, SOL_SOCKET, SO_SNDBUF, &p_size, sizeof(int)) != 0) {
        WARN_PRINT("Unable to set socket send buffer size");
        return FAILED;
    }
    return OK;
}

// Returns 0 when nothing is waiting and -1 on failure, so callers must test for a negative value.
// On Linux a UDP socket reports the size of the next datagram, not the sum of those queued.
int NetSocketPosix::get_available_bytes() const {
    ERR_FAIL_COND_V(!is_open(), -1);
    int len = 0;
    if (ioctl(_sock, FIONREAD, &len) != 0) {
        _get_socket_error();
        print_verbose("Error when checking available bytes on socket.");
        return -1;
    }
    return len;
}

// A null reference means a failure or, on a non-blocking listener, simply that nobody is waiting;
// the two differ only in the log. The listener stays open either way, and r_ip and r_port are
// written only on success.
Ref<NetSocket> NetSocketPosix::accept(IP_Address &r_ip, uint16_t &r_port) {
    Ref<NetSocket> out;
    ERR_FAIL_COND_V(!is_open(), out);

    struct sockaddr_storage their_addr;
    socklen_t size = sizeof(their_addr);
    const int fd = ::accept(_sock, (struct sockaddr *)&their_addr, &size);
    if (fd == -1) {
        _get_socket_error();
        print_verbose("Error when accepting socket connection.");
        return out;
    }

    _set_ip_port(r_ip, r_port, &their_addr);

    NetSocketPosix *ns = memnew(NetSocketPosix);
    ns->_set_socket(fd, _ip_type, _is_stream);
    // Set whatever the listener's own mode is, since Linux does not pass that mode on to accepted
    // sockets. Callers must therefore expect ERR_BUSY from the new socket.
    ns->set_blocking_enabled(false);
    return Ref<NetSocket>(ns);
}

Error NetSocketPosix::join_multicast_group(const IP_Address &p_multi_address, String p_if_name) {
    return _change_multicast_group(p_multi_address, p_if_name, true);
}

// The interface is looked up again, so leaving an IPv4 group fails if the interface has gone or
// lost its IPv4 address. Closing the socket ends its memberships as well.
Error NetSocketPosix::leave_multicast_group(const IP_Address &p_multi_address, String p_if_name) {
    return _change_multicast_group(p_multi_address, p_if_name, false);
}
