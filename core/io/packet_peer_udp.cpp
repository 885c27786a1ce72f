/*
 * Sends and receives UDP datagrams over a socket that is opened on demand. For reading, _poll()
 * drains the socket into the ring as framed records, and get_packet() takes one record out and
 * remembers its sender. Sending bypasses the ring and goes straight to the connected host or the
 * set destination. A peer attached to a UDPServer shares the server's socket, so it leaves the
 * reading to the server and refuses broadcast, multicast and connect_to_host() calls.
 */
#include "core/io/packet_peer_udp.h"

#include <cstring>

#include "core/io/udp_server.h"
#include "core/object/class_db.h"

namespace {

Ref<NetSocket> new_socket() {
    NetSocket *sock = NetSocket::create(); // null, reported, without a platform
    return sock ? Ref<NetSocket>(sock) : Ref<NetSocket>();
}

} // namespace

// The flag is kept while the socket is closed, and listen(), put_packet() and
// join_multicast_group() apply it when they open one. A server's peer refuses, since its socket is
// shared.
void PacketPeerUDP::set_broadcast_enabled(bool p_enabled) {
    ERR_FAIL_COND(udp_server);
    broadcast = p_enabled;
    if (_sock.is_valid() && _sock->is_open()) {
        (void)_sock->set_broadcasting_enabled(p_enabled);
    }
}

Error PacketPeerUDP::join_multicast_group(IP_Address p_multi_address, String p_if_name) {
    ERR_FAIL_COND_V(udp_server, ERR_LOCKED);
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(!p_multi_address.is_valid(), ERR_INVALID_PARAMETER);

    if (!_sock->is_open()) {
        IP::Type ip_type = p_multi_address.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
        const Error err = _sock->open(NetSocket::TYPE_UDP, ip_type);
        ERR_FAIL_COND_V(err != OK, err);
        _sock->set_blocking_enabled(false);
        (void)_sock->set_broadcasting_enabled(broadcast);
    }
    return _sock->join_multicast_group(p_multi_address, p_if_name);
}

Error PacketPeerUDP::leave_multicast_group(IP_Address p_multi_address, String p_if_name) {
    ERR_FAIL_COND_V(udp_server, ERR_LOCKED);
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(!_sock->is_open(), ERR_UNCONFIGURED);
    return _sock->leave_multicast_group(p_multi_address, p_if_name);
}

String PacketPeerUDP::_get_packet_ip() const {
    return get_packet_address();
}

Error PacketPeerUDP::_set_dest_address(const String &p_address, int p_port) {
    IP_Address ip;
    // Literal addresses skip the resolver. Other strings are looked up first, and a failed lookup
    // leaves the old destination in place.
    if (p_address.is_valid_ip_address()) {
        ip = IP_Address(p_address);
    } else {
        if (IP::get_singleton()) {
            ip = IP::get_singleton()->resolve_hostname(p_address);
        }
        if (!ip.is_valid()) {
            return ERR_CANT_RESOLVE;
        }
    }
    return set_dest_address(ip, p_port);
}

int PacketPeerUDP::get_available_packet_count() const {
    // The queue fills from the socket only when asked.
    const Error err = const_cast<PacketPeerUDP *>(this)->_poll();
    if (err != OK) {
        return -1;
    }
    return queue_count;
}

Error PacketPeerUDP::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    const Error err = _poll();
    if (err != OK) {
        return err;
    }
    if (queue_count == 0) {
        return ERR_UNAVAILABLE;
    }

    uint32_t size = 0;
    uint8_t ipv6[16];
    // These reads must mirror the writes of store_packet() in order and width. One mismatch would
    // leave the ring in the middle of a record and garble the packets after it.
    rb.read(ipv6, 16);
    packet_ip.set_ipv6(ipv6);
    rb.read((uint8_t *)&packet_port, 4);
    rb.read((uint8_t *)&size, 4);
    rb.read(packet_buffer, size);
    --queue_count;
    *r_buffer = packet_buffer;
    r_buffer_size = size;
    return OK;
}

Error PacketPeerUDP::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(!peer_addr.is_valid(), ERR_UNCONFIGURED);

    Error err;
    int sent = -1;

    if (!_sock->is_open()) {
        IP::Type ip_type = peer_addr.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
        err = _sock->open(NetSocket::TYPE_UDP, ip_type);
        ERR_FAIL_COND_V(err != OK, err);
        _sock->set_blocking_enabled(false);
        (void)_sock->set_broadcasting_enabled(broadcast);
    }

    do {
        // A server's peer counts as connected too, but its socket is shared with other remotes, so
        // each of its datagrams must name the destination through sendto().
        if (connected && !udp_server) {
            err = _sock->send(p_buffer, p_buffer_size, sent);
        } else {
            err = _sock->sendto(p_buffer, p_buffer_size, sent, peer_addr, peer_port);
        }
        if (err != OK) {
            if (err != ERR_BUSY) {
                return FAILED;
            }
            // Without blocking mode a full socket is the caller's to retry; with it, the loop
            // waits without a time limit and sends again.
            if (!blocking) {
                return ERR_BUSY;
            }
            // Wait for room instead of spinning on the busy socket.
            (void)_sock->poll(NetSocket::POLL_TYPE_OUT, -1);
        }
    } while (sent != p_buffer_size);
    return OK;
}

Error PacketPeerUDP::listen(int p_port, const IP_Address &p_bind_address, int p_recv_buffer_size) {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
    // The wildcard passes even if it does not count as valid; the socket then opens as TYPE_ANY
    // instead of for one address family.
    ERR_FAIL_COND_V(!p_bind_address.is_valid() && !p_bind_address.is_wildcard(), ERR_INVALID_PARAMETER);
    // The queue is at most 2^30 bytes: its positions are 32-bit.
    ERR_FAIL_COND_V(p_recv_buffer_size < 0 || p_recv_buffer_size >= (1 << 30), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);

    Error err;
    IP::Type ip_type = IP::TYPE_ANY;
    if (p_bind_address.is_valid()) {
        ip_type = p_bind_address.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
    }
    err = _sock->open(NetSocket::TYPE_UDP, ip_type);
    if (err != OK) {
        return ERR_CANT_CREATE;
    }
    _sock->set_blocking_enabled(false);
    (void)_sock->set_broadcasting_enabled(broadcast);
    err = _sock->bind(p_bind_address, (uint16_t)p_port);
    if (err != OK) {
        // Left open, the socket would make the next listen() fail with ERR_ALREADY_IN_USE.
        _sock->close();
        return err;
    }
    // resize() takes an exponent, not a byte count: the default 65536 gives 17, hence 131072
    // bytes, room for a full recv_buffer and its record head.
    rb.resize(nearest_shift((unsigned int)p_recv_buffer_size));
    return OK;
}

// The socket itself is not connected here. The connected flag locks the destination, while
// udp_server keeps _poll() from reading and steers put_packet() to sendto(). The sender fields
// start as the remote, so they can be asked for before the first packet.
void PacketPeerUDP::connect_shared_socket(Ref<NetSocket> p_sock, IP_Address p_ip, uint16_t p_port,
                                          UDPServer *p_server) {
    udp_server = p_server;
    connected = true;
    _sock = p_sock;
    peer_addr = p_ip;
    peer_port = p_port;
    packet_ip = peer_addr;
    packet_port = peer_port;
}

void PacketPeerUDP::disconnect_shared_socket() {
    // Both steps must precede close(): with the server still set it would call remove_peer(), and
    // with the old socket it would close one that others share.
    udp_server = nullptr;
    _sock = new_socket();
    close();
}

Error PacketPeerUDP::connect_to_host(const IP_Address &p_host, int p_port) {
    ERR_FAIL_COND_V(udp_server, ERR_LOCKED);
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(!p_host.is_valid(), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(p_port < 0 || p_port > 65535, ERR_INVALID_PARAMETER);

    Error err;
    if (!_sock->is_open()) {
        IP::Type ip_type = p_host.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
        err = _sock->open(NetSocket::TYPE_UDP, ip_type);
        ERR_FAIL_COND_V(err != OK, ERR_CANT_OPEN);
        _sock->set_blocking_enabled(false);
    }

    err = _sock->connect_to_host(p_host, (uint16_t)p_port);
    if (err != OK) {
        close();
        ERR_FAIL_V_MSG(FAILED, "Unable to connect");
    }

    connected = true;
    peer_addr = p_host;
    peer_port = p_port;
    // Only packets from the new peer are read from now on.
    rb.clear();
    queue_count = 0;
    return OK;
}

void PacketPeerUDP::close() {
    if (udp_server) {
        udp_server->remove_peer(peer_addr, peer_port);
        udp_server = nullptr;
        // The shared socket is let go without being closed, because the server's other peers may
        // need it.
        _sock = new_socket();
    } else if (_sock.is_valid()) {
        _sock->close();
    }
    // Back to the initial 2^16 bytes, whatever listen() chose. peer_addr and peer_port survive, so
    // a later put_packet() opens a socket and sends to the same remote.
    rb.resize(16);
    rb.clear();
    queue_count = 0;
    connected = false;
}

Error PacketPeerUDP::wait() {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    return _sock->poll(NetSocket::POLL_TYPE_IN, -1);
}

Error PacketPeerUDP::_poll() {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);

    // A closed socket is an error, not an empty queue: get_available_packet_count() turns it into
    // -1 and get_packet() passes FAILED on.
    if (!_sock->is_open()) {
        return FAILED;
    }
    if (udp_server) {
        return OK; // the server's poll feeds this peer
    }

    Error err;
    int read = 0;
    IP_Address ip;
    uint16_t port = 0;

    // Runs until the socket reports ERR_BUSY, the normal end, which relies on the non-blocking
    // mode set wherever this class opens a socket. A datagram that does not fit is lost, and
    // draining goes on.
    while (true) {
        if (connected) {
            err = _sock->recv(recv_buffer, sizeof(recv_buffer), read);
            // recv() reports no sender, so the connected remote is recorded instead.
            ip = peer_addr;
            port = (uint16_t)peer_port;
        } else {
            err = _sock->recvfrom(recv_buffer, sizeof(recv_buffer), read, ip, port);
        }
        if (err != OK) {
            if (err == ERR_BUSY) {
                break;
            }
            return FAILED;
        }
        (void)store_packet(ip, port, recv_buffer, read);
    }
    return OK;
}

Error PacketPeerUDP::store_packet(IP_Address p_ip, uint32_t p_port, uint8_t *p_buf, int p_buf_size) {
    // Room for the whole record is checked before the first write, as a partial one would break
    // the framing. A 100-byte datagram needs 124 free bytes.
    if (p_buf_size < 0 || rb.space_left() < p_buf_size + RECORD_HEAD_SIZE) {
        return ERR_OUT_OF_MEMORY;
    }
    rb.write(p_ip.get_ipv6(), 16);
    rb.write((const uint8_t *)&p_port, 4);
    rb.write((const uint8_t *)&p_buf_size, 4);
    rb.write(p_buf, p_buf_size);
    ++queue_count;
    return OK;
}

bool PacketPeerUDP::is_listening() const {
    return _sock.is_valid() && _sock->is_open();
}

Error PacketPeerUDP::set_dest_address(const IP_Address &p_address, int p_port) {
    ERR_FAIL_COND_V_MSG(connected, ERR_UNAVAILABLE, "Destination address cannot be set for connected sockets");
    peer_addr = p_address;
    peer_port = p_port;
    return OK;
}

void PacketPeerUDP::_bind_methods() {
    ClassDB::bind_method("listen", &PacketPeerUDP::listen, IP_Address("*"), 65536);
    ClassDB::bind_method("close", &PacketPeerUDP::close);
    ClassDB::bind_method("wait", &PacketPeerUDP::wait);
    ClassDB::bind_method("is_listening", &PacketPeerUDP::is_listening);
    ClassDB::bind_method("connect_to_host", &PacketPeerUDP::connect_to_host);
    ClassDB::bind_method("is_connected_to_host", &PacketPeerUDP::is_connected_to_host);
    // Bound through the wrapper so that scripts receive a String, not an IP_Address.
    ClassDB::bind_method("get_packet_ip", &PacketPeerUDP::_get_packet_ip);
    ClassDB::bind_method("get_packet_port", &PacketPeerUDP::get_packet_port);
    ClassDB::bind_method("set_dest_address", &PacketPeerUDP::_set_dest_address);
    ClassDB::bind_method("set_broadcast_enabled", &PacketPeerUDP::set_broadcast_enabled);
    ClassDB::bind_method("join_multicast_group", &PacketPeerUDP::join_multicast_group);
    ClassDB::bind_method("leave_multicast_group", &PacketPeerUDP::leave_multicast_group);
}

PacketPeerUDP::PacketPeerUDP() : _sock(new_socket()) {
    rb.resize(16);
}

PacketPeerUDP::~PacketPeerUDP() {
    close();
}
