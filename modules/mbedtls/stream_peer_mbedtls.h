#ifndef VEXEL_STREAM_PEER_MBEDTLS_H
#define VEXEL_STREAM_PEER_MBEDTLS_H

// StreamPeerSSL over mbed TLS. To ClassDB and scripts it is a StreamPeerSSL. The blocking
// handshake and the whole-buffer reads and writes give up after blocking_timeout_msec without
// progress, so a silent peer cannot hold the thread forever.

#include "core/io/stream_peer_ssl.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"

class StreamPeerMbedTLS : public StreamPeerSSL {
    Status status = STATUS_DISCONNECTED;
    Ref<StreamPeer> base;
    Ref<SSLContextMbedTLS> tls_context;

    static int bio_send(void *p_ctx, const unsigned char *p_buf, size_t p_len);
    static int bio_recv(void *p_ctx, unsigned char *p_buf, size_t p_len);
    Error _do_handshake();
    void _close_session();

public:
    static uint32_t blocking_timeout_msec; // 15000; tests lower it
    static StreamPeerSSL *create();
    static void initialize_ssl();
    static void finalize_ssl();

    void poll() override;
    Error accept_stream(Ref<StreamPeer> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                        Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) override;
    Error connect_to_stream(Ref<StreamPeer> p_base, bool p_validate_certs = true, const String &p_for_hostname = String(),
                            Ref<X509Certificate> p_valid_cert = Ref<X509Certificate>()) override;
    Status get_status() const override { return status; }
    void disconnect_from_stream() override;

    Error put_data(const uint8_t *p_data, int p_bytes) override;
    Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
    Error get_data(uint8_t *p_buffer, int p_bytes) override;
    Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
    int get_available_bytes() const override;

    StreamPeerMbedTLS();
    ~StreamPeerMbedTLS() override;
};

#endif // VEXEL_STREAM_PEER_MBEDTLS_H
