/*
 * Sorts the datagrams of one non-blocking UDP socket by sender and hands each sender out as its
 * own PacketPeerUDP. Once listen() has opened and bound the socket, poll() does the receiving: a
 * datagram goes to the peer filed under its address and port, or starts a new entry at the back of
 * pending. take_connection() moves the front entry from pending to peers and gives its reference
 * away. Both lists depend on the one socket, so stop() empties and detaches them together, and the
 * destructor runs it too.
 */
#include "core/io/udp_server.h"

#include "core/object/class_db.h"

void UDPServer::_bind_methods() {
    ClassDB::bind_method("listen", &UDPServer::listen, IP_Address("*"));
    ClassDB::bind_method("poll", &UDPServer::poll);
    ClassDB::bind_method("is_connection_available", &UDPServer::is_connection_available);
    ClassDB::bind_method("is_listening", &UDPServer::is_listening);
    ClassDB::bind_method("take_connection", &UDPServer::take_connection);
    ClassDB::bind_method("stop", &UDPServer::stop);
    ClassDB::bind_method("set_max_pending_connections", &UDPServer::set_max_pending_connections);
    ClassDB::bind_method("get_max_pending_connections", &UDPServer::get_max_pending_connections);
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::INT, "max_pending_connections", PROPERTY_HINT_RANGE, "0,256,1"),
                          "set_max_pending_connections", "get_max_pending_connections");
}

// Drains the socket until recvfrom reports ERR_BUSY, the normal way out. Another error ends the
// call with FAILED, but datagrams filed before it stay with their peers.
Error UDPServer::poll() {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    if (!_sock->is_open()) {
        return ERR_UNCONFIGURED;
    }
    Error err;
    int read = 0;
    IP_Address ip;
    uint16_t port = 0;
    while (true) {
        err = _sock->recvfrom(recv_buffer, sizeof(recv_buffer), read, ip, port);
        if (err != OK) {
            if (err == ERR_BUSY) {
                break;
            }
            return FAILED;
        }
        Peer p;
        p.ip = ip;
        p.port = port;
        // Peer equality looks at address and port alone, so this key needs no peer pointer. A
        // sender stands in at most one of the two lists.
        List<Peer>::Element *E = peers.find(p);
        if (!E) {
            E = pending.find(p);
        }
        if (E) {
            (void)E->get().peer->store_packet(ip, port, recv_buffer, read);
            continue;
        }
        // Known senders have been served above, so a full pending list doesn't hold them back; the
        // loop also keeps reading, as their datagrams may come next.
        if (pending.size() >= max_pending_connections) {
            continue; // a new sender beyond the limit: dropped
        }
        Ref<PacketPeerUDP> peer;
        peer.instance();
        peer->connect_shared_socket(_sock, ip, port, this);
        (void)peer->store_packet(ip, port, recv_buffer, read);
        p.peer = peer.ptr();
        p.owned = peer;
        pending.push_back(p);
    }
    return OK;
}

Error UDPServer::listen(uint16_t p_port, const IP_Address &p_bind_address) {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
    ERR_FAIL_COND_V(!p_bind_address.is_valid() && !p_bind_address.is_wildcard(), ERR_INVALID_PARAMETER);

    Error err;
    IP::Type ip_type = IP::TYPE_ANY;
    if (p_bind_address.is_valid()) {
        ip_type = p_bind_address.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
    }
    err = _sock->open(NetSocket::TYPE_UDP, ip_type);
    if (err != OK) {
        return ERR_CANT_CREATE;
    }
    // poll() relies on this: a blocking recvfrom would wait for more data instead of ending the
    // loop. Address reuse must be set before bind to have an effect on it.
    _sock->set_blocking_enabled(false);
    _sock->set_reuse_address_enabled(true);
    err = _sock->bind(p_bind_address, p_port);
    if (err != OK) {
        // Closes the socket again, or the next listen() would fail with ERR_ALREADY_IN_USE.
        stop();
        return err;
    }
    return OK;
}

bool UDPServer::is_listening() const {
    ERR_FAIL_COND_V(!_sock.is_valid(), false);
    return _sock->is_open();
}

bool UDPServer::is_connection_available() const {
    ERR_FAIL_COND_V(!_sock.is_valid(), false);
    if (!_sock->is_open()) {
        return false;
    }
    return pending.size() > 0;
}

void UDPServer::set_max_pending_connections(int p_max) {
    ERR_FAIL_COND_MSG(p_max < 0,
                      "Max pending connections value must be a positive number (0 means refuse new connections).");
    max_pending_connections = p_max;
    // With five senders waiting and a new limit of 2, the last three go and the two oldest stay.
    // The held reference keeps a peer alive past pop_back, so it is detached only after it has
    // left the list.
    while (pending.size() > p_max) {
        Peer &p = pending.back()->get();
        Ref<PacketPeerUDP> held = p.owned;
        pending.pop_back();
        held->disconnect_shared_socket();
    }
}

int UDPServer::get_max_pending_connections() const {
    return max_pending_connections;
}

Ref<PacketPeerUDP> UDPServer::take_connection() {
    Ref<PacketPeerUDP> conn;
    if (!is_connection_available()) {
        return conn;
    }
    // A copy, because pop_front destroys the element. conn takes its reference before the copy
    // gives up its own, so the peer is never without an owner.
    Peer peer = pending[0];
    pending.pop_front();
    conn = peer.owned;
    peer.owned.unref(); // the server only points to a taken peer
    peers.push_back(peer);
    return conn;
}

// Searches the taken peers only. An address that isn't there is ignored, as happens when stop()
// has already emptied the lists.
void UDPServer::remove_peer(IP_Address p_ip, int p_port) {
    Peer peer;
    peer.ip = p_ip;
    peer.port = (uint16_t)p_port;
    List<Peer>::Element *E = peers.find(peer);
    if (E) {
        peers.erase(E);
    }
}

void UDPServer::stop() {
    if (_sock.is_valid()) {
        _sock->close();
    }
    // Detaching a peer closes it, which would look itself up in these lists: empty them first.
    List<Peer> taken = peers;
    // This copy also holds the references of the untaken peers, which keeps them alive until they
    // are detached below.
    List<Peer> waiting = pending;
    peers.clear();
    pending.clear();
    for (List<Peer>::Element *E = taken.front(); E; E = E->next()) {
        E->get().peer->disconnect_shared_socket();
    }
    for (List<Peer>::Element *E = waiting.front(); E; E = E->next()) {
        E->get().peer->disconnect_shared_socket();
    }
}

UDPServer::UDPServer() {
    NetSocket *sock = NetSocket::create(); // null, reported, without a platform
    if (sock) {
        _sock = Ref<NetSocket>(sock);
    }
}

UDPServer::~UDPServer() {
    stop();
}
