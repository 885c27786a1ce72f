// The ENet socket layer over the engine's NetSocket objects.

#include "modules/enet/enet_socket.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/os.h"

// Only the 16 host bytes are converted. The wildcard flag is not looked at here, so a caller that
// may hold a wildcard address must test it first, as enet_socket_bind does.
IP_Address enet_address_to_ip(const ENetAddress &p_address) {
    IP_Address ip;
    ip.set_ipv6(p_address.host);
    return ip;
}

// Port and wildcard flag keep their values; enet_socket_receive has the port filled in separately.
void enet_address_set_ip(ENetAddress &r_address, const IP_Address &p_ip) {
    memcpy(r_address.host, p_ip.get_ipv6(), 16);
}

// The socket reference stays null when NetSocket::create gives nothing. enet_socket_create tests
// for that, and the other methods check it before use.
ENetUDP::ENetUDP() {
    sock = Ref<NetSocket>(NetSocket::create());
    if (sock.is_valid()) {
        IP::Type ip_type = IP::TYPE_ANY;
        // A socket that failed to open fails its bind and sends, which the host reports.
        (void)sock->open(NetSocket::TYPE_UDP, ip_type);
    }
}

ENetUDP::~ENetUDP() {
    close();
    sock.unref();
}

// The address is recorded before the attempt and whatever its result, because the DTLS sockets
// later read address, port and bound to listen in the same place.
Error ENetUDP::bind(IP_Address p_ip, uint16_t p_port) {
    address = p_ip;
    port = p_port;
    bound = true;
    ERR_FAIL_COND_V(sock.is_null(), ERR_UNCONFIGURED);
    return sock->bind(address, port);
}

Error ENetUDP::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip, uint16_t p_port) {
    ERR_FAIL_COND_V(sock.is_null(), ERR_UNCONFIGURED);
    return sock->sendto(p_buffer, p_len, r_sent, p_ip, p_port);
}

Error ENetUDP::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) {
    if (sock.is_null()) {
        return ERR_UNCONFIGURED;
    }
    // A blocking socket is asked first, so that an empty one does not hold the host; a
    // non-blocking one answers ERR_BUSY by itself (a poll for every datagram of a busy server's
    // socket doubled its receive system calls).
    if (!nonblocking) {
        Error err = sock->poll(NetSocket::POLL_TYPE_IN, 0);
        if (err != OK) {
            return err;
        }
    }
    return sock->recvfrom(p_buffer, p_len, r_read, r_ip, r_port);
}

// Returns 0 or -1, as ENet expects. Only the two buffer sizes pass on a failure of the socket; the
// other known options answer 0 once the setter has been called.
int ENetUDP::set_option(int p_option, int p_value) {
    if (sock.is_null()) {
        return -1;
    }
    switch (p_option) {
        case ENET_SOCKOPT_NONBLOCK:
            sock->set_blocking_enabled(p_value == 0);
            // Kept because recvfrom uses it to decide whether it must poll before reading.
            nonblocking = p_value != 0;
            return 0;
        case ENET_SOCKOPT_BROADCAST:
            (void)sock->set_broadcasting_enabled(p_value != 0); // a failing setter reports itself
            return 0;
        case ENET_SOCKOPT_REUSEADDR:
            sock->set_reuse_address_enabled(p_value != 0);
            return 0;
        case ENET_SOCKOPT_NODELAY:
            sock->set_tcp_no_delay_enabled(p_value != 0);
            return 0;
        // Without them a server keeps the system's default buffers, and a burst of peers'
        // datagrams overflows them (each loss costs a retransmission time-out).
        case ENET_SOCKOPT_RCVBUF:
            return sock->set_receive_buffer_size(p_value) == OK ? 0 : -1;
        case ENET_SOCKOPT_SNDBUF:
            return sock->set_send_buffer_size(p_value) == OK ? 0 : -1;
        default:
            return -1;
    }
}

Error ENetUDP::wait(uint32_t p_timeout_msec) {
    if (sock.is_null()) {
        return ERR_UNCONFIGURED;
    }
    // The cap keeps the conversion to int from turning a huge time-out negative: 0xFFFFFFFF would
    // become -1.
    return sock->poll(NetSocket::POLL_TYPE_IN, int(MIN(p_timeout_msec, uint32_t(INT32_MAX))));
}

// Leaves address, port and bound as they are, since the DTLS constructors read them after closing
// the base socket. The destructor calls this again, so it has to bear a second call.
void ENetUDP::close() {
    if (sock.is_valid()) {
        sock->close();
    }
}

// The type is ignored because ENetUDP opens nothing but UDP. The caller owns the result and gives
// it back through enet_socket_destroy.
ENetSocket enet_socket_create(int /*p_type*/) {
    ENetUDP *socket = memnew(ENetUDP);
    if (socket->sock.is_null()) {
        // No socket class on this platform (already reported): the host is not created.
        memdelete(socket);
        return nullptr;
    }
    return socket;
}

int enet_socket_bind(ENetSocket p_socket, const ENetAddress *p_address) {
    IP_Address ip;
    if (p_address->wildcard) {
        ip = IP_Address("*");
    } else {
        ip = enet_address_to_ip(*p_address);
    }
    return p_socket->bind(ip, p_address->port) == OK ? 0 : -1;
}

int enet_socket_set_option(ENetSocket p_socket, int p_option, int p_value) {
    return p_socket->set_option(p_option, p_value);
}

// Joins the buffers, because sendto takes one contiguous block and they must leave as one
// datagram. Returns the bytes sent, 0 when the socket was busy and the datagram is dropped, or -1
// on failure.
int enet_socket_send(ENetSocket p_socket, const ENetAddress *p_address, const ENetBuffer *p_buffers,
                     size_t p_buffer_count) {
    uint32_t total = 0;
    for (size_t i = 0; i < p_buffer_count; ++i) {
        total += uint32_t(p_buffers[i].dataLength);
    }
    // A datagram is at most the largest MTU plus a header; the gathered copy lives on the stack.
    uint8_t stack_data[ENET_PROTOCOL_MAXIMUM_MTU * 2];
    // The usual datagram fits the stack and costs no allocation. A larger one goes to the heap,
    // and comparing the pointer with stack_data after the send tells whether there is something to
    // free.
    uint8_t *data = total <= sizeof(stack_data) ? stack_data : static_cast<uint8_t *>(enet_malloc(total));
    uint32_t offset = 0;
    for (size_t i = 0; i < p_buffer_count; ++i) {
        memcpy(data + offset, p_buffers[i].data, p_buffers[i].dataLength);
        offset += uint32_t(p_buffers[i].dataLength);
    }
    int sent = 0;
    Error err = p_socket->sendto(data, int(total), sent, enet_address_to_ip(*p_address), p_address->port);
    if (data != stack_data) {
        enet_free(data);
    }
    if (err == OK) {
        return sent;
    }
    if (err == ERR_BUSY) {
        return 0; // lost as on a congested network; reliable commands are resent
    }
    WARN_PRINT("Sending failed!");
    return -1;
}

// Returns the datagram's length, 0 when nothing is waiting, or -1 on an error. Exactly one buffer
// is accepted, as a datagram is read into one block and never scattered. The host part of
// p_address is written only on success.
int enet_socket_receive(ENetSocket p_socket, ENetAddress *p_address, ENetBuffer *p_buffers, size_t p_buffer_count) {
    ERR_FAIL_COND_V(p_buffer_count != 1, -1);
    int read = 0;
    IP_Address ip;
    Error err = p_socket->recvfrom(static_cast<uint8_t *>(p_buffers[0].data), int(p_buffers[0].dataLength), read, ip,
                                   p_address->port);
    if (err == ERR_BUSY) {
        return 0;
    }
    if (err != OK) {
        return -1;
    }
    enet_address_set_ip(*p_address, ip);
    return read;
}

// Does not look for data: it sleeps about a millisecond, however long the time-out, and reports
// OK. The caller then tries a receive, which answers busy if nothing has come, and the short sleep
// keeps such a loop from spinning.
Error ENetVexelSocket::wait(uint32_t p_timeout_msec) {
    if (p_timeout_msec > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return OK;
}

// Turns the wait into ENet's answer: 1 to go on and receive, 0 when the time ran out with nothing
// to read, -1 on an error.
int enet_socket_wait(ENetSocket p_socket, uint32_t p_timeout) {
    const Error err = p_socket->wait(p_timeout);
    if (err == OK) {
        return 1;
    }
    return err == ERR_BUSY ? 0 : -1;
}

// Accepts null. The destructors of the socket classes close as well, so a close method must do no
// harm when it runs twice.
void enet_socket_destroy(ENetSocket p_socket) {
    if (p_socket == nullptr) {
        return;
    }
    p_socket->close();
    memdelete(p_socket);
}

// While this is set it replaces both clocks in enet_time_get; setting null brings them back.
static uint32_t (*time_source)() = nullptr;

void enet_time_set_source(uint32_t (*p_source)()) {
    time_source = p_source;
}

// The milliseconds are cut to 32 bits, so the value wraps to 0 after about 49.7 days, and two
// times must be compared by their wrapped difference.
uint32_t enet_time_get() {
    if (time_source) {
        return time_source();
    }
    if (OS::get_singleton() == nullptr) {
        // Before the OS exists (tools and tests): the same monotonic milliseconds.
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
    }
    return uint32_t(OS::get_singleton()->get_ticks_msec());
}

// The seed is the wall clock cut to 32 bits, taken from the C library while there is no OS object.
uint32_t enet_host_random_seed() {
    if (OS::get_singleton() == nullptr) {
        return uint32_t(::time(nullptr));
    }
    return uint32_t(OS::get_singleton()->get_unix_time());
}

// Takes over from the plain socket: p_base is closed first, so that its port is free when udp
// listens on the same address. Without DTLS support dtls stays null, and sending and receiving
// then report ERR_UNAVAILABLE.
ENetDTLSClient::ENetDTLSClient(ENetUDP *p_base, Ref<X509Certificate> p_cert, bool p_verify,
                               const String &p_for_hostname) {
    verify = p_verify;
    for_hostname = p_for_hostname;
    cert = p_cert;
    udp.instance();
    if (PacketPeerDTLS *made = PacketPeerDTLS::create()) {
        dtls = Ref<PacketPeerDTLS>(made);
    }
    p_base->close();
    if (p_base->bound) {
        // A failed listen shows as the host's failed sends.
        (void)udp->listen(p_base->port, p_base->address, 65536);
    }
}

ENetDTLSClient::~ENetDTLSClient() {
    close();
}

Error ENetDTLSClient::bind(IP_Address p_ip, uint16_t p_port) {
    return udp->listen(p_port, p_ip, 65536);
}

// The first call starts the connection. While the handshake runs the answer is ERR_BUSY, which
// enet_socket_send turns into 0, so the host treats those datagrams as lost and not as a socket
// failure.
Error ENetDTLSClient::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip,
                             uint16_t p_port) {
    ERR_FAIL_COND_V(dtls.is_null(), ERR_UNAVAILABLE); // no DTLS in this build
    if (!connected) {
        // Every datagram goes to the first destination: a client host talks to its server only.
        // A failure shows in the status below.
        (void)udp->connect_to_host(p_ip, p_port);
        (void)dtls->connect_to_peer(udp, verify, for_hostname, cert);
        // Set whatever the two calls returned, so a failed connection is not started again by each
        // later datagram.
        connected = true;
    }
    // The handshake moves forward only when polled, so both sendto and recvfrom poll before they
    // read the status.
    dtls->poll();
    if (dtls->get_status() == PacketPeerDTLS::STATUS_HANDSHAKING) {
        return ERR_BUSY;
    }
    if (dtls->get_status() != PacketPeerDTLS::STATUS_CONNECTED) {
        return FAILED;
    }
    // put_packet gives back only an error code, so the whole length is reported; enet_socket_send
    // reads it only when the result is OK.
    r_sent = p_len;
    return dtls->put_packet(p_buffer, p_len);
}

Error ENetDTLSClient::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) {
    ERR_FAIL_COND_V(dtls.is_null(), ERR_UNAVAILABLE);
    dtls->poll();
    if (dtls->get_status() == PacketPeerDTLS::STATUS_HANDSHAKING) {
        return ERR_BUSY;
    }
    if (dtls->get_status() != PacketPeerDTLS::STATUS_CONNECTED) {
        return FAILED;
    }
    const int count = dtls->get_available_packet_count();
    if (count == 0) {
        return ERR_BUSY;
    }
    if (count < 0) {
        return FAILED;
    }
    const uint8_t *data = nullptr;
    const Error err = dtls->get_packet(&data, r_read);
    ERR_FAIL_COND_V(err != OK, err);
    // get_packet hands out a pointer and a length without knowing the size of p_buffer, so the
    // length must be checked before the copy.
    ERR_FAIL_COND_V(p_len < r_read, ERR_OUT_OF_MEMORY);
    memcpy(p_buffer, data, size_t(r_read));
    r_ip = udp->get_packet_address();
    r_port = uint16_t(udp->get_packet_port());
    return OK;
}

// The DTLS peer runs over udp, so it is disconnected while udp is still open.
void ENetDTLSClient::close() {
    if (dtls.is_valid()) {
        dtls->disconnect_from_peer();
    }
    udp->close();
}

// As in the client, the base socket is closed before its port is used again. setup_error keeps the
// outcome for enet_host_dtls_server_setup: missing DTLS support replaces a listen error, and the
// key and certificate are set up only if nothing failed before.
ENetDTLSServer::ENetDTLSServer(ENetUDP *p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert) {
    udp_server.instance();
    p_base->close();
    if (p_base->bound) {
        setup_error = udp_server->listen(p_base->port, p_base->address);
    }
    if (DTLSServer *made = DTLSServer::create()) {
        server = Ref<DTLSServer>(made);
    }
    if (server.is_null()) {
        setup_error = ERR_UNAVAILABLE;
    } else if (setup_error == OK) {
        setup_error = server->setup(p_key, p_cert);
    }
}

ENetDTLSServer::~ENetDTLSServer() {
    close();
}

Error ENetDTLSServer::bind(IP_Address p_ip, uint16_t p_port) {
    return udp_server->listen(p_port, p_ip);
}

namespace {

// Names a peer in the peers map. An IPv6 address has colons of its own, so recvfrom splits the key
// once from the right: "fe80::1:7000" gives "fe80::1" and "7000".
String dtls_peer_key(const IP_Address &p_ip, uint16_t p_port) {
    return String(p_ip) + ":" + itos(p_port);
}

} // namespace

// Only a peer that recvfrom has accepted can be sent to, since the map is filled there; any other
// address gives ERR_UNAVAILABLE.
Error ENetDTLSServer::sendto(const uint8_t *p_buffer, int p_len, int &r_sent, const IP_Address &p_ip,
                             uint16_t p_port) {
    const String key = dtls_peer_key(p_ip, p_port);
    ERR_FAIL_COND_V(!peers.has(key), ERR_UNAVAILABLE);
    const Error err = peers[key]->put_packet(p_buffer, p_len);
    r_sent = err == OK ? p_len : (err == ERR_BUSY ? 0 : -1);
    return err;
}

// Does all the server's upkeep: each call accepts at most one new connection, polls the peers to
// move their handshakes on, and stops at the first one with a datagram. It has to be called
// regularly even when no data is expected.
Error ENetDTLSServer::recvfrom(uint8_t *p_buffer, int p_len, int &r_read, IP_Address &r_ip, uint16_t &r_port) {
    (void)udp_server->poll(); // a closed server reports itself and sorts nothing
    if (udp_server->is_connection_available()) {
        Ref<PacketPeerUDP> udp = udp_server->take_connection();
        const String key = dtls_peer_key(udp->get_packet_address(), uint16_t(udp->get_packet_port()));
        if (server.is_valid()) {
            Ref<PacketPeerDTLS> peer = server->take_connection(udp);
            const PacketPeerDTLS::Status status = peer.is_valid() ? peer->get_status() : PacketPeerDTLS::STATUS_ERROR;
            // A new peer is normally still in its handshake and is kept for later polls. One that
            // has already failed is not stored, and its reference ends with this block.
            if (status == PacketPeerDTLS::STATUS_HANDSHAKING || status == PacketPeerDTLS::STATUS_CONNECTED) {
                peers[key] = peer;
            }
        }
    }

    Error result = ERR_BUSY;
    // Dead peers are gathered here and erased after the loop, because erasing the current element
    // would break the step to the next one.
    List<String> removed;
    for (Map<String, Ref<PacketPeerDTLS>>::Element *E = peers.front(); E; E = E->next()) {
        Ref<PacketPeerDTLS> peer = E->get();
        peer->poll();
        if (peer->get_status() == PacketPeerDTLS::STATUS_HANDSHAKING) {
            continue;
        }
        if (peer->get_status() != PacketPeerDTLS::STATUS_CONNECTED) {
            removed.push_back(E->key());
            continue;
        }
        if (peer->get_available_packet_count() <= 0) {
            continue;
        }
        const uint8_t *data = nullptr;
        const Error err = peer->get_packet(&data, r_read);
        // An unreadable or oversized datagram costs the peer its place in the map. The loop goes
        // on, so a datagram from a later peer can still turn the result from FAILED to OK.
        if (err != OK || p_len < r_read) {
            removed.push_back(E->key());
            result = FAILED;
            continue;
        }
        const Vector<String> s = E->key().rsplit(":", false, 1);
        ERR_CONTINUE(s.size() != 2);
        memcpy(p_buffer, data, size_t(r_read));
        r_ip = IP_Address(s[0]);
        r_port = uint16_t(s[1].to_int());
        result = OK;
        break;
    }
    for (List<String>::Element *E = removed.front(); E; E = E->next()) {
        peers.erase(E->get());
    }
    return result;
}

// Peers are disconnected while the UDP server they talk through still runs. Clearing the map
// leaves nothing to disconnect when the destructor calls this again.
void ENetDTLSServer::close() {
    for (Map<String, Ref<PacketPeerDTLS>>::Element *E = peers.front(); E; E = E->next()) {
        E->get()->disconnect_from_peer();
    }
    peers.clear();
    udp_server->stop();
    if (server.is_valid()) {
        server->stop();
    }
}

// With room for 0 pending connections, recvfrom finds no new one to accept; peers already in the
// map are not touched.
void ENetDTLSServer::set_refuse_new_connections(bool p_refuse) {
    udp_server->set_max_pending_connections(p_refuse ? 0 : 16);
}

// The host's socket must still be the plain ENetUDP, because the cast is unchecked. The new socket
// reads the old one's address before that is deleted. It is installed even when setup fails, so
// the host owns it either way and the caller must look at the returned error.
Error enet_host_dtls_server_setup(ENetHost *p_host, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert) {
    ENetUDP *base = static_cast<ENetUDP *>(p_host->socket);
    ENetDTLSServer *socket = memnew(ENetDTLSServer(base, p_key, p_cert));
    memdelete(base);
    p_host->socket = socket;
    return socket->setup_error;
}

// The same exchange as for the server and with the same need for a plain ENetUDP, but nothing is
// returned: a failed setup shows later, in the results of sending and receiving.
void enet_host_dtls_client_setup(ENetHost *p_host, Ref<X509Certificate> p_cert, uint8_t p_verify,
                                 const char *p_for_hostname) {
    ENetUDP *base = static_cast<ENetUDP *>(p_host->socket);
    ENetDTLSClient *socket = memnew(ENetDTLSClient(base, p_cert, p_verify != 0, String::utf8(p_for_hostname)));
    memdelete(base);
    p_host->socket = socket;
}

void enet_host_refuse_new_connections(ENetHost *p_host, int p_refuse) {
    ERR_FAIL_COND(!p_host->socket);
    p_host->socket->set_refuse_new_connections(p_refuse != 0);
}
