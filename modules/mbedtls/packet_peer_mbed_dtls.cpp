/*
 * Runs one DTLS session over a UDP peer, either as the client or as the server side of one client.
 * connect_to_peer and accept_peer set up the TLS context, attach the transport callbacks and take
 * a first handshake step; poll() carries the handshake on and later looks for new records. mbed
 * TLS reaches the UDP peer through bio_send and bio_recv, which answer "not now" with a want code,
 * so the caller gets control back and tries again later. Packets pass only while status is
 * STATUS_CONNECTED, and _close_session drops the context and the UDP peer together.
 */
#include "modules/mbedtls/packet_peer_mbed_dtls.h"

#include <cstring>

namespace {

bool is_want(int p_ret) {
    return p_ret == MBEDTLS_ERR_SSL_WANT_READ || p_ret == MBEDTLS_ERR_SSL_WANT_WRITE;
}

} // namespace

PacketPeerDTLS *PacketPeerMbedDTLS::create() {
    return memnew(PacketPeerMbedDTLS);
}

void PacketPeerMbedDTLS::initialize_dtls() {
    PacketPeerDTLS::set_create_hook(create);
}

void PacketPeerMbedDTLS::finalize_dtls() {
    PacketPeerDTLS::set_create_hook(nullptr);
}

PacketPeerMbedDTLS::PacketPeerMbedDTLS() {
    // A zeroed delay context reads as a cancelled timer until mbed TLS sets a delay.
    memset(&retransmit_timer, 0, sizeof(retransmit_timer));
    tls_context.instance();
}

PacketPeerMbedDTLS::~PacketPeerMbedDTLS() {
    // Comes before the references are dropped, because the closing alert still travels through
    // tls_context and base.
    disconnect_from_peer();
    tls_context.unref();
    base.unref();
}

int PacketPeerMbedDTLS::bio_send(void *p_ctx, const unsigned char *p_buf, size_t p_len) {
    if (p_buf == nullptr || p_len == 0) {
        return 0;
    }
    PacketPeerMbedDTLS *sp = static_cast<PacketPeerMbedDTLS *>(p_ctx);
    ERR_FAIL_COND_V(sp == nullptr, 0);
    const Error err = sp->base->put_packet(p_buf, p_len > size_t(INT32_MAX) ? INT32_MAX : int(p_len));
    if (err == ERR_BUSY) {
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    }
    if (err != OK) {
        ERR_FAIL_V(MBEDTLS_ERR_SSL_INTERNAL_ERROR);
    }
    return int(p_len);
}

int PacketPeerMbedDTLS::bio_recv(void *p_ctx, unsigned char *p_buf, size_t p_len) {
    if (p_buf == nullptr || p_len == 0) {
        return 0;
    }
    PacketPeerMbedDTLS *sp = static_cast<PacketPeerMbedDTLS *>(p_ctx);
    ERR_FAIL_COND_V(sp == nullptr, 0);
    const int count = sp->base->get_available_packet_count();
    // An empty queue is no error: the want code makes the running handshake or read return, to be
    // repeated by a later call.
    if (count == 0) {
        return MBEDTLS_ERR_SSL_WANT_READ;
    }
    if (count < 0) {
        ERR_FAIL_V(MBEDTLS_ERR_SSL_INTERNAL_ERROR);
    }
    const uint8_t *data = nullptr;
    int size = 0;
    if (sp->base->get_packet(&data, size) != OK) {
        return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
    }
    // A datagram larger than the room mbed TLS offers cannot be a record it could take whole: it is
    // dropped rather than cut, which would hand the library a damaged record.
    if (size < 0 || size_t(size) > p_len) {
        return MBEDTLS_ERR_SSL_WANT_READ;
    }
    memcpy(p_buf, data, size_t(size));
    return size;
}

// Ends the session without telling the peer. It sets STATUS_DISCONNECTED, so a caller that wants
// STATUS_ERROR must set it afterwards.
void PacketPeerMbedDTLS::_close_session() {
    tls_context->clear();
    base.unref();
    status = STATUS_DISCONNECTED;
}

// Needs an initialised context, and base must be set before the next TLS call, since the callbacks
// get a bare pointer to this object and use its base. mbed TLS refuses a DTLS handshake without
// timer callbacks; they decide when a lost flight is sent again.
void PacketPeerMbedDTLS::_install_transport() {
    mbedtls_ssl_context *ssl = tls_context->get_context();
    mbedtls_ssl_set_bio(ssl, this, bio_send, bio_recv, nullptr);
    mbedtls_ssl_set_timer_cb(ssl, &retransmit_timer, mbedtls_timing_set_delay, mbedtls_timing_get_delay);
}

// Takes the handshake as far as the datagrams at hand allow. OK means finished or still waiting,
// and status tells which; FAILED means that the session is closed and its context cleared.
Error PacketPeerMbedDTLS::_do_handshake() {
    const int ret = mbedtls_ssl_handshake(tls_context->get_context());
    if (ret == 0) {
        status = STATUS_CONNECTED;
        return OK;
    }
    if (is_want(ret)) {
        return OK;
    }
    if (ret != MBEDTLS_ERR_SSL_HELLO_VERIFY_REQUIRED) {
        // The cookie exchange ends a connection object quietly: the client comes back with its
        // cookie through a new one.
        ERR_PRINT("TLS handshake error: " + itos(ret));
        SSLContextMbedTLS::print_tls_error(ret);
    }
    _close_session();
    status = STATUS_ERROR;
    return FAILED;
}

Error PacketPeerMbedDTLS::connect_to_peer(Ref<PacketPeerUDP> p_base, bool p_validate_certs,
                                          const String &p_for_hostname, Ref<X509Certificate> p_ca_certs) {
    ERR_FAIL_COND_V(!p_base.is_valid() || !p_base->is_connected_to_host(), ERR_INVALID_PARAMETER);
    base = p_base;
    // With VERIFY_REQUIRED a bad certificate chain or a wrong host name makes the handshake fail;
    // with VERIFY_NONE it goes on regardless.
    const int authmode = p_validate_certs ? MBEDTLS_SSL_VERIFY_REQUIRED : MBEDTLS_SSL_VERIFY_NONE;
    Ref<X509CertificateMbedTLS> cas = p_ca_certs;
    const Error err = tls_context->init_client(MBEDTLS_SSL_TRANSPORT_DATAGRAM, authmode, cas);
    if (err != OK) {
        base.unref();
        ERR_FAIL_COND_V(err != OK, err);
    }
    const CharString hostname = p_for_hostname.utf8();
    const int ret = mbedtls_ssl_set_hostname(tls_context->get_context(), hostname.get_data());
    if (ret != 0) {
        // No connection runs without the name validation was asked to check.
        _close_session();
        ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "Invalid host name for TLS: " + itos(ret));
    }
    _install_transport();

    status = STATUS_HANDSHAKING;
    if (_do_handshake() != OK) {
        status = STATUS_ERROR_HOSTNAME_MISMATCH;
        return FAILED;
    }
    return OK;
}

Error PacketPeerMbedDTLS::_set_client_id() {
    // The cookie is bound to the client's address (16 bytes, as IP_Address holds it) and port.
    uint8_t client_id[18];
    const IP_Address ip = base->get_packet_address();
    const uint16_t port = uint16_t(base->get_packet_port());
    memcpy(client_id, ip.get_ipv6(), 16);
    // Bytes 16 and 17 take the port in the machine's own byte order, which is enough because the
    // id only has to come out the same when the cookie is checked.
    memcpy(client_id + 16, &port, 2);
    if (mbedtls_ssl_set_client_transport_id(tls_context->get_context(), client_id, sizeof(client_id)) != 0) {
        _close_session();
        ERR_FAIL_V_MSG(FAILED, "Error setting DTLS client cookie");
    }
    return OK;
}

Error PacketPeerMbedDTLS::accept_peer(Ref<PacketPeerUDP> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                                      Ref<X509Certificate> p_ca_chain, Ref<CookieContextMbedTLS> p_cookies) {
    (void)p_ca_chain; // a server's chain comes from the certificates after the first of p_cert
    Ref<CryptoKeyMbedTLS> key = p_key;
    Ref<X509CertificateMbedTLS> cert = p_cert;
    const Error err = tls_context->init_server(MBEDTLS_SSL_TRANSPORT_DATAGRAM, key, cert, p_cookies);
    ERR_FAIL_COND_V(err != OK, err);

    base = p_base;
    base->set_blocking_mode(false);
    (void)mbedtls_ssl_session_reset(tls_context->get_context());
    // Has to follow the session reset, which discards a stored client id, and precede the
    // handshake, which needs the id to write or check a cookie.
    if (_set_client_id() != OK) {
        return FAILED;
    }
    _install_transport();

    status = STATUS_HANDSHAKING;
    if (_do_handshake() != OK) {
        status = STATUS_ERROR;
        return FAILED;
    }
    return OK;
}

void PacketPeerMbedDTLS::poll() {
    // A poll that completes the handshake stops there; application records are first looked for by
    // the next poll.
    if (status == STATUS_HANDSHAKING) {
        (void)_do_handshake();
        return;
    }
    if (status != STATUS_CONNECTED) {
        return;
    }
    ERR_FAIL_COND(!base.is_valid());
    // A read of zero bytes makes mbed TLS fetch and decrypt a waiting record without consuming its
    // content, so a result of 0 is normal here.
    const int ret = mbedtls_ssl_read(tls_context->get_context(), nullptr, 0);
    if (ret >= 0 || is_want(ret)) {
        return;
    }
    if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        disconnect_from_peer();
        return;
    }
    _close_session();
    status = STATUS_ERROR;
    SSLContextMbedTLS::print_tls_error(ret);
}

int PacketPeerMbedDTLS::get_available_packet_count() const {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, 0);
    // Counts the decrypted record only, not datagrams still queued in base: a loaded record of 300
    // bytes gives 1, and after it is read the answer is 0 until another one is loaded.
    return mbedtls_ssl_get_bytes_avail(tls_context->get_context()) > 0 ? 1 : 0;
}

Error PacketPeerMbedDTLS::get_packet(const uint8_t **r_buffer, int &r_buffer_size) {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
    r_buffer_size = 0;
    // One read takes data from a single record, and the buffer is larger than the 16384 bytes a
    // record can carry, so packet boundaries survive.
    const int ret = mbedtls_ssl_read(tls_context->get_context(), read_buffer, PACKET_BUFFER_SIZE);
    // Nothing to read yet counts as OK with a size of 0, so callers must check the size as well as
    // the result.
    if (is_want(ret)) {
        *r_buffer = read_buffer;
        return OK;
    }
    if (ret <= 0) {
        if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
            disconnect_from_peer();
        } else {
            _close_session();
            status = STATUS_ERROR;
            SSLContextMbedTLS::print_tls_error(ret);
        }
        return ERR_CONNECTION_ERROR;
    }
    *r_buffer = read_buffer;
    r_buffer_size = ret;
    return OK;
}

Error PacketPeerMbedDTLS::put_packet(const uint8_t *p_buffer, int p_buffer_size) {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
    // Without this, a write result of 0 would land in the failure branch below and close the
    // session.
    if (p_buffer_size == 0) {
        return OK;
    }
    const int ret = mbedtls_ssl_write(tls_context->get_context(), p_buffer, size_t(p_buffer_size));
    if (ret > 0 || is_want(ret)) {
        return OK;
    }
    SSLContextMbedTLS::print_tls_error(ret);
    _close_session();
    return ERR_CONNECTION_ERROR;
}

void PacketPeerMbedDTLS::disconnect_from_peer() {
    // Makes repeated calls harmless and keeps get_context() from being asked for a context that
    // was already cleared.
    if (status != STATUS_CONNECTED && status != STATUS_HANDSHAKING) {
        return;
    }
    if (status == STATUS_CONNECTED) {
        int ret;
        do {
            ret = mbedtls_ssl_close_notify(tls_context->get_context());
        } while (ret == MBEDTLS_ERR_SSL_WANT_WRITE);
    }
    _close_session();
}
