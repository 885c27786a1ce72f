/*
 * Runs one TLS session over another stream, as client or server. connect_to_stream and
 * accept_stream set up the context, attach bio_send and bio_recv and start the handshake;
 * afterwards the partial calls do a single TLS read or write, and put_data and get_data loop over
 * them until all bytes are through. The base stream's "nothing moved" becomes a want code, which
 * the loops answer with a short pause and a time limit. Fatal errors and the peer's closing alert
 * lead to disconnect_from_stream, after which the object holds neither session nor base.
 */
#include "modules/mbedtls/stream_peer_mbedtls.h"

#include <chrono>
#include <thread>

#include "core/io/stream_peer_tcp.h"

// Shared by all TLS streams, in milliseconds: 15000 allows 15 seconds. A new value applies from
// the next time a deadline is started or reset.
uint32_t StreamPeerMbedTLS::blocking_timeout_msec = 15000;

namespace {

// Measures time without progress for the blocking loops.
class Deadline {
    std::chrono::steady_clock::time_point limit;

public:
    Deadline() { reset(); }
    void reset() {
        limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(StreamPeerMbedTLS::blocking_timeout_msec);
    }
    bool passed() const { return std::chrono::steady_clock::now() > limit; }
    // Gives the peer time to answer instead of spinning at full speed.
    static void pause() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }
};

bool is_want(int p_ret) {
    return p_ret == MBEDTLS_ERR_SSL_WANT_READ || p_ret == MBEDTLS_ERR_SSL_WANT_WRITE;
}

} // namespace

StreamPeerSSL *StreamPeerMbedTLS::create() {
    return memnew(StreamPeerMbedTLS);
}

void StreamPeerMbedTLS::initialize_ssl() {
    StreamPeerSSL::set_create_hook(create);
}

void StreamPeerMbedTLS::finalize_ssl() {
    StreamPeerSSL::set_create_hook(nullptr);
}

StreamPeerMbedTLS::StreamPeerMbedTLS() {
    tls_context.instance();
}

// Disconnecting comes first because the closing alert needs both the context and the base stream.
StreamPeerMbedTLS::~StreamPeerMbedTLS() {
    disconnect_from_stream();
    tls_context.unref();
    base.unref();
}

int StreamPeerMbedTLS::bio_send(void *p_ctx, const unsigned char *p_buf, size_t p_len) {
    if (p_buf == nullptr || p_len == 0) {
        return 0;
    }
    StreamPeerMbedTLS *sp = static_cast<StreamPeerMbedTLS *>(p_ctx);
    ERR_FAIL_COND_V(sp == nullptr, 0);
    int sent = 0;
    int len = p_len > size_t(INT32_MAX) ? INT32_MAX : int(p_len);
    Error err = sp->base->put_partial_data(p_buf, len, sent);
    if (err != OK) {
        return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
    }
    // mbed TLS keeps the unsent rest of the record and offers it again on the next call, so a full
    // base stream loses nothing.
    if (sent == 0) {
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    }
    return sent;
}

int StreamPeerMbedTLS::bio_recv(void *p_ctx, unsigned char *p_buf, size_t p_len) {
    if (p_buf == nullptr || p_len == 0) {
        return 0;
    }
    StreamPeerMbedTLS *sp = static_cast<StreamPeerMbedTLS *>(p_ctx);
    ERR_FAIL_COND_V(sp == nullptr, 0);
    int got = 0;
    int len = p_len > size_t(INT32_MAX) ? INT32_MAX : int(p_len);
    Error err = sp->base->get_partial_data(p_buf, len, got);
    if (err != OK) {
        return MBEDTLS_ERR_SSL_INTERNAL_ERROR;
    }
    // Returning the 0 itself would tell mbed TLS that the connection had ended, so "no data yet"
    // needs the want code.
    if (got == 0) {
        return MBEDTLS_ERR_SSL_WANT_READ;
    }
    return got;
}

void StreamPeerMbedTLS::_close_session() {
    tls_context->clear();
    base.unref();
    status = STATUS_DISCONNECTED;
}

// In blocking mode this repeats until the handshake succeeds, fails or runs out of time; otherwise
// it takes one step and returns OK even if more are needed, with status unchanged.
Error StreamPeerMbedTLS::_do_handshake() {
    // Not reset inside the loop, so the limit covers the whole handshake and not each wait.
    Deadline deadline;
    for (;;) {
        int ret = mbedtls_ssl_handshake(tls_context->get_context());
        if (ret == 0) {
            status = STATUS_CONNECTED;
            return OK;
        }
        if (is_want(ret)) {
            if (!blocking_handshake) {
                return OK;
            }
            if (!deadline.passed()) {
                Deadline::pause();
                continue;
            }
            ERR_PRINT("TLS handshake timed out.");
        } else {
            ERR_PRINT("TLS handshake error: " + itos(ret));
            SSLContextMbedTLS::print_tls_error(ret);
        }
        disconnect_from_stream();
        // Has to follow the disconnect, which leaves STATUS_DISCONNECTED behind.
        status = STATUS_ERROR;
        return FAILED;
    }
}

Error StreamPeerMbedTLS::connect_to_stream(Ref<StreamPeer> p_base, bool p_validate_certs, const String &p_for_hostname,
                                           Ref<X509Certificate> p_valid_cert) {
    ERR_FAIL_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);
    base = p_base;
    int authmode = p_validate_certs ? MBEDTLS_SSL_VERIFY_REQUIRED : MBEDTLS_SSL_VERIFY_NONE;
    Ref<X509CertificateMbedTLS> cas = p_valid_cert;
    Error err = tls_context->init_client(MBEDTLS_SSL_TRANSPORT_STREAM, authmode, cas);
    if (err != OK) {
        // A failed init_client leaves no session that would need this stream, so the reference is
        // given back.
        base.unref();
        ERR_FAIL_V(err);
    }
    CharString hostname = p_for_hostname.utf8();
    int ret = mbedtls_ssl_set_hostname(tls_context->get_context(), hostname.get_data());
    if (ret != 0) {
        // No connection runs without the name validation was asked to check.
        _close_session();
        ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "Invalid host name for TLS: " + itos(ret));
    }
    // The callbacks receive a bare pointer to this object and use its base, so base must be set
    // before the handshake starts.
    mbedtls_ssl_set_bio(tls_context->get_context(), this, bio_send, bio_recv, nullptr);
    status = STATUS_HANDSHAKING;
    if (_do_handshake() != OK) {
        status = STATUS_ERROR_HOSTNAME_MISMATCH;
        return FAILED;
    }
    return OK;
}

Error StreamPeerMbedTLS::accept_stream(Ref<StreamPeer> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                                       Ref<X509Certificate> /*p_ca_chain*/) {
    ERR_FAIL_COND_V(p_base.is_null(), ERR_INVALID_PARAMETER);
    Ref<CryptoKeyMbedTLS> key = p_key;
    Ref<X509CertificateMbedTLS> cert = p_cert;
    Error err = tls_context->init_server(MBEDTLS_SSL_TRANSPORT_STREAM, key, cert);
    ERR_FAIL_COND_V(err != OK, err);
    base = p_base;
    mbedtls_ssl_set_bio(tls_context->get_context(), this, bio_send, bio_recv, nullptr);
    status = STATUS_HANDSHAKING;
    if (_do_handshake() != OK) {
        return FAILED;
    }
    status = STATUS_CONNECTED;
    return OK;
}

// Sends everything or returns an error. If a call takes 16384 of 40000 bytes, the next one starts
// at offset 16384 with 23616 left. After an error the caller isn't told how much went out.
Error StreamPeerMbedTLS::put_data(const uint8_t *p_data, int p_bytes) {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
    Deadline deadline;
    while (p_bytes > 0) {
        int sent = 0;
        Error err = put_partial_data(p_data, p_bytes, sent);
        if (err != OK) {
            return err;
        }
        if (sent > 0) {
            // Any progress restarts the clock, so a slow but steady transfer may take longer than
            // the limit in total.
            deadline.reset();
        } else if (deadline.passed()) {
            ERR_FAIL_V_MSG(ERR_TIMEOUT, "TLS write timed out.");
        } else {
            Deadline::pause();
        }
        // With nothing sent, pointer and length stay as they were, which mbed TLS requires when a
        // write is repeated after a want code.
        p_data += sent;
        p_bytes -= sent;
    }
    return OK;
}

Error StreamPeerMbedTLS::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
    r_sent = 0;
    if (p_bytes == 0) {
        return OK;
    }
    int ret = mbedtls_ssl_write(tls_context->get_context(), p_data, size_t(p_bytes));
    // OK with r_sent at 0 means try again, and the retry must pass the same data and length.
    if (is_want(ret)) {
        return OK;
    }
    if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        disconnect_from_stream();
        return ERR_FILE_EOF;
    }
    if (ret <= 0) {
        SSLContextMbedTLS::print_tls_error(ret);
        disconnect_from_stream();
        return ERR_CONNECTION_ERROR;
    }
    r_sent = ret;
    return OK;
}

// Fills the whole buffer or returns an error; on a timeout the bytes received so far have already
// left the session, though the session itself stays open.
Error StreamPeerMbedTLS::get_data(uint8_t *p_buffer, int p_bytes) {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
    Deadline deadline;
    while (p_bytes > 0) {
        int got = 0;
        Error err = get_partial_data(p_buffer, p_bytes, got);
        if (err != OK) {
            return err;
        }
        if (got > 0) {
            deadline.reset();
        } else if (deadline.passed()) {
            ERR_FAIL_V_MSG(ERR_TIMEOUT, "TLS read timed out.");
        } else {
            Deadline::pause();
        }
        p_buffer += got;
        p_bytes -= got;
    }
    return OK;
}

Error StreamPeerMbedTLS::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, ERR_UNCONFIGURED);
    r_received = 0;
    // A zero-length read yields 0, which the check further down would take for a lost connection.
    if (p_bytes == 0) {
        return OK;
    }
    int ret = mbedtls_ssl_read(tls_context->get_context(), p_buffer, size_t(p_bytes));
    if (is_want(ret)) {
        return OK;
    }
    // The peer ended the session properly, so this is reported as end of file and not as a
    // connection error.
    if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        disconnect_from_stream();
        return ERR_FILE_EOF;
    }
    if (ret <= 0) {
        SSLContextMbedTLS::print_tls_error(ret);
        disconnect_from_stream();
        return ERR_CONNECTION_ERROR;
    }
    r_received = ret;
    return OK;
}

void StreamPeerMbedTLS::poll() {
    // Polling a closed or failed stream is reported as an error, so callers should check the
    // status first.
    ERR_FAIL_COND(status != STATUS_CONNECTED && status != STATUS_HANDSHAKING);
    ERR_FAIL_COND(!base.is_valid());
    if (status == STATUS_HANDSHAKING) {
        (void)_do_handshake(); // a failure is reported there and shows in the status
        return;
    }
    unsigned char byte;
    // Asking for zero bytes lets mbed TLS process a waiting record, including a closing alert,
    // while application data stays for get_partial_data. Here 0 is a normal result, so only
    // negative codes are examined.
    int ret = mbedtls_ssl_read(tls_context->get_context(), &byte, 0);
    if (ret < 0 && !is_want(ret)) {
        if (ret != MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
            SSLContextMbedTLS::print_tls_error(ret);
        }
        disconnect_from_stream();
        return;
    }
    // A TCP connection can drop without a closing alert, so its own status is checked too; a base
    // of another kind leaves tcp empty and skips this.
    Ref<StreamPeerTCP> tcp = base;
    if (tcp.is_valid() && tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
        disconnect_from_stream();
    }
}

int StreamPeerMbedTLS::get_available_bytes() const {
    ERR_FAIL_COND_V(status != STATUS_CONNECTED, 0);
    // Counts only the bytes already decrypted from the current record; data still waiting in the
    // base stream is not included, so 0 doesn't mean that nothing has arrived.
    return int(mbedtls_ssl_get_bytes_avail(const_cast<SSLContextMbedTLS *>(tls_context.ptr())->get_context()));
}

void StreamPeerMbedTLS::disconnect_from_stream() {
    // Lets the error paths and the destructor call this repeatedly: once the session is closed
    // there is no context left to use.
    if (status != STATUS_CONNECTED && status != STATUS_HANDSHAKING) {
        return;
    }
    Ref<StreamPeerTCP> tcp = base;
    // The alert is tried once and its result ignored, and it is skipped when the TCP connection
    // underneath is already gone.
    if (tcp.is_valid() && tcp->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
        (void)mbedtls_ssl_close_notify(tls_context->get_context()); // sent only after a finished handshake
    }
    _close_session();
}
