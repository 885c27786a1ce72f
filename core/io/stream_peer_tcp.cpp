/*
 * Runs one non-blocking socket through the states of Status. connect_to_host or accept_socket
 * starts a connection, and _poll_connection completes it when get_status, write or read is next
 * called; nothing advances it in between. The public byte operations only choose the blocking flag
 * of write and read. Socket errors there end in disconnect_from_host, which closes the socket and
 * resets the state but keeps the socket object, so the same peer can connect again.
 */
#include "core/io/stream_peer_tcp.h"

#include <chrono>

#include "core/config/project_settings.h"
#include "core/io/ip.h"
#include "core/object/class_db.h"
#include "core/os/os.h"

namespace {

// The engine's millisecond clock; a steady clock before the OS exists (unit tests).
uint64_t ticks_msec() {
    if (OS::get_singleton()) {
        return OS::get_singleton()->get_ticks_msec();
    }
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A missing setting counts as 30 seconds, giving 30000, and a negative one as 0. The clamp comes
// before the cast, which would turn -1 into a huge unsigned number.
uint64_t connect_timeout_msec() {
    const char *name = "network/limits/tcp/connect_timeout_seconds";
    ProjectSettings *settings = ProjectSettings::get_singleton();
    int64_t seconds = 30;
    if (settings && settings->has_setting(name)) {
        seconds = settings->get_setting(name);
    }
    return (uint64_t)MAX(seconds, (int64_t)0) * 1000;
}

} // namespace

// Completes a pending connect by repeating it: OK from the socket means established, ERR_BUSY
// still in progress. This method returns OK for both, so callers must look at status to tell them
// apart.
Error StreamPeerTCP::_poll_connection() {
    ERR_FAIL_COND_V(status != STATUS_CONNECTING || !_sock.is_valid() || !_sock->is_open(), FAILED);

    const Error err = _sock->connect_to_host(peer_host, peer_port);
    if (err == OK) {
        status = STATUS_CONNECTED;
        return OK;
    }
    if (err == ERR_BUSY && ticks_msec() <= timeout) {
        return OK; // still connecting
    }
    // disconnect_from_host sets STATUS_NONE, so STATUS_ERROR has to be assigned after it.
    disconnect_from_host();
    status = STATUS_ERROR;
    return ERR_CONNECTION_ERROR;
}

// The socket arrives open, so only its mode, the deadline and the peer are set. STATUS_CONNECTING
// sends it through _poll_connection like an outgoing connect, which is why the address must be
// stored.
void StreamPeerTCP::accept_socket(Ref<NetSocket> p_sock, IP_Address p_host, uint16_t p_port) {
    _sock = p_sock;
    _sock->set_blocking_enabled(false);
    timeout = ticks_msec() + connect_timeout_msec();
    status = STATUS_CONNECTING;
    peer_host = p_host;
    peer_port = p_port;
}

Error StreamPeerTCP::connect_to_host(const IP_Address &p_host, uint16_t p_port) {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    // An open socket means a connection that is pending or in use; disconnect_from_host has to
    // come first.
    ERR_FAIL_COND_V(_sock->is_open(), ERR_ALREADY_IN_USE);
    ERR_FAIL_COND_V(!p_host.is_valid(), ERR_INVALID_PARAMETER);

    IP::Type ip_type = p_host.is_ipv4() ? IP::TYPE_IPV4 : IP::TYPE_IPV6;
    Error err = _sock->open(NetSocket::TYPE_TCP, ip_type);
    ERR_FAIL_COND_V(err != OK, FAILED);
    _sock->set_blocking_enabled(false);

    timeout = ticks_msec() + connect_timeout_msec();
    err = _sock->connect_to_host(p_host, p_port);
    if (err == OK) {
        status = STATUS_CONNECTED;
    } else if (err == ERR_BUSY) {
        status = STATUS_CONNECTING;
    } else {
        ERR_PRINT("Connection to remote host failed!");
        disconnect_from_host();
        return FAILED;
    }
    // Stored once the attempt is under way, since _poll_connection needs both to repeat the
    // connect.
    peer_host = p_host;
    peer_port = p_port;
    return OK;
}

Error StreamPeerTCP::write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block) {
    ERR_FAIL_COND_V(!_sock.is_valid(), ERR_UNAVAILABLE);
    r_sent = 0;

    if (status == STATUS_NONE || status == STATUS_ERROR) {
        return FAILED;
    }
    if (status != STATUS_CONNECTED) {
        if (_poll_connection() != OK) {
            return FAILED;
        }
        if (status != STATUS_CONNECTED) {
            return OK;
        }
    }
    if (!_sock->is_open()) {
        return FAILED;
    }

    int total_sent = 0;
    while (total_sent < p_bytes) {
        int sent = 0;
        // Each send starts after the bytes already taken: with 10 bytes to write and 6 sent, the
        // next call passes p_data + 6 and 4.
        const Error err = _sock->send(p_data + total_sent, p_bytes - total_sent, sent);
        if (err == OK) {
            total_sent += sent;
            continue;
        }
        if (err != ERR_BUSY) {
            disconnect_from_host();
            return FAILED;
        }
        // A socket that takes no more for now ends a partial write with the count so far, which
        // may be 0 and is still OK.
        if (!p_block) {
            break;
        }
        // Sleeps until the socket can take more instead of spinning on ERR_BUSY.
        if (_sock->poll(NetSocket::POLL_TYPE_OUT, -1) != OK) {
            disconnect_from_host();
            return FAILED;
        }
    }
    r_sent = total_sent;
    return OK;
}

// Bytes received before a failure stay in p_buffer, and r_received counts them on the error
// returns of the loop too.
Error StreamPeerTCP::read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block) {
    r_received = 0;
    if (!is_connected_to_host()) {
        return FAILED;
    }
    if (status == STATUS_CONNECTING) {
        if (_poll_connection() != OK) {
            return FAILED;
        }
        if (status != STATUS_CONNECTED) {
            return OK;
        }
    }
    // A receive of 0 bytes would give 0, which the loop takes for a closed connection, so empty
    // requests end here.
    if (p_bytes <= 0) {
        return OK;
    }

    int total_read = 0;
    while (total_read < p_bytes) {
        int read = 0;
        const Error err = _sock->recv(p_buffer + total_read, p_bytes - total_read, read);
        if (err == ERR_BUSY) {
            if (!p_block) {
                break;
            }
            if (_sock->poll(NetSocket::POLL_TYPE_IN, -1) != OK) {
                disconnect_from_host();
                r_received = total_read;
                return FAILED;
            }
            continue;
        }
        if (err != OK) {
            disconnect_from_host();
            r_received = total_read;
            return FAILED;
        }
        if (read == 0) {
            // The remote end closed the connection.
            disconnect_from_host();
            r_received = total_read;
            return ERR_FILE_EOF;
        }
        total_read += read;
        if (!p_block) {
            break; // one successful receive per call
        }
    }
    r_received = total_read;
    return OK;
}

void StreamPeerTCP::set_no_delay(bool p_enabled) {
    ERR_FAIL_COND(!is_connected_to_host());
    _sock->set_tcp_no_delay_enabled(p_enabled);
}

// True while still connecting as well. It does not poll, so a connection closed by the remote end
// keeps giving true until get_status, a read or a write notices.
bool StreamPeerTCP::is_connected_to_host() const {
    return _sock.is_valid() && _sock->is_open() && (status == STATUS_CONNECTED || status == STATUS_CONNECTING);
}

// Not const, because asking drives the connection: it advances a pending connect and detects a
// lost one. A loop that waits for STATUS_CONNECTED must keep calling it.
StreamPeerTCP::Status StreamPeerTCP::get_status() {
    if (status == STATUS_CONNECTING) {
        (void)_poll_connection();
        return status;
    }
    if (status == STATUS_CONNECTED) {
        // The zero timeout only samples the socket. Unread bytes hold off the disconnect below, so
        // the caller can still fetch them after the remote end has closed.
        Error err = _sock->poll(NetSocket::POLL_TYPE_IN, 0);
        if (err == OK && _sock->get_available_bytes() == 0) {
            // Readable with nothing to read: the remote end closed.
            disconnect_from_host();
            return status;
        }
        // ERR_BUSY only means that the socket is not ready now. Other errors leave STATUS_ERROR,
        // while a remote close leaves STATUS_NONE.
        err = _sock->poll(NetSocket::POLL_TYPE_IN_OUT, 0);
        if (err != OK && err != ERR_BUSY) {
            disconnect_from_host();
            status = STATUS_ERROR;
        }
    }
    return status;
}

// May be called in any state, repeatedly, or without a socket. The stored peer is cleared too, so
// read the host and port before calling it.
void StreamPeerTCP::disconnect_from_host() {
    if (_sock.is_valid() && _sock->is_open()) {
        _sock->close();
    }
    timeout = 0;
    status = STATUS_NONE;
    peer_host = IP_Address();
    peer_port = 0;
}

Error StreamPeerTCP::put_data(const uint8_t *p_data, int p_bytes) {
    int total = 0;
    return write(p_data, p_bytes, total, true);
}

Error StreamPeerTCP::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
    return write(p_data, p_bytes, r_sent, false);
}

Error StreamPeerTCP::get_data(uint8_t *p_buffer, int p_bytes) {
    int total = 0;
    return read(p_buffer, p_bytes, total, true);
}

Error StreamPeerTCP::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
    return read(p_buffer, p_bytes, r_received, false);
}

int StreamPeerTCP::get_available_bytes() const {
    ERR_FAIL_COND_V(!_sock.is_valid(), -1);
    return _sock->get_available_bytes();
}

IP_Address StreamPeerTCP::get_connected_host() const {
    return peer_host;
}

uint16_t StreamPeerTCP::get_connected_port() const {
    return peer_port;
}

// Script form of connect_to_host. A literal address skips the resolver; a name that yields no
// valid address fails before a socket is opened.
Error StreamPeerTCP::_connect(const String &p_address, int p_port) {
    IP_Address ip;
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
    return connect_to_host(ip, (uint16_t)p_port);
}

void StreamPeerTCP::_bind_methods() {
    // Scripts get _connect under this name and can pass a host name; C++ callers of
    // connect_to_host pass a resolved address.
    ClassDB::bind_method("connect_to_host", &StreamPeerTCP::_connect);
    ClassDB::bind_method("is_connected_to_host", &StreamPeerTCP::is_connected_to_host);
    ClassDB::bind_method("get_status", &StreamPeerTCP::get_status);
    ClassDB::bind_method("get_connected_host", &StreamPeerTCP::get_connected_host);
    ClassDB::bind_method("get_connected_port", &StreamPeerTCP::get_connected_port);
    ClassDB::bind_method("disconnect_from_host", &StreamPeerTCP::disconnect_from_host);
    ClassDB::bind_method("set_no_delay", &StreamPeerTCP::set_no_delay);

    const StringName cls = get_class_static();
    ClassDB::bind_integer_constant(cls, StringName(), "STATUS_NONE", STATUS_NONE);
    ClassDB::bind_integer_constant(cls, StringName(), "STATUS_CONNECTING", STATUS_CONNECTING);
    ClassDB::bind_integer_constant(cls, StringName(), "STATUS_CONNECTED", STATUS_CONNECTED);
    ClassDB::bind_integer_constant(cls, StringName(), "STATUS_ERROR", STATUS_ERROR);
}

// Without a socket the object still exists, and connect_to_host answers ERR_UNAVAILABLE.
StreamPeerTCP::StreamPeerTCP() {
    NetSocket *sock = NetSocket::create(); // null, reported, without a platform
    if (sock) {
        _sock = Ref<NetSocket>(sock);
    }
}

StreamPeerTCP::~StreamPeerTCP() {
    disconnect_from_host();
}
