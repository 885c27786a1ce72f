#ifndef VEXEL_PACKET_PEER_MBED_DTLS_H
#define VEXEL_PACKET_PEER_MBED_DTLS_H

// PacketPeerDTLS over mbed TLS: each packet is one DTLS record in one datagram of the UDP peer
// underneath. To ClassDB and scripts it is a PacketPeerDTLS. Every handshake step runs from poll()
// (mbed TLS resends lost flights from there too, so the owner must keep polling).

#include <mbedtls/timing.h>

#include "core/io/packet_peer_dtls.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"

class PacketPeerMbedDTLS : public PacketPeerDTLS {
    enum { PACKET_BUFFER_SIZE = 65536 };

    uint8_t read_buffer[PACKET_BUFFER_SIZE]; // what get_packet hands out, until its next call
    Status status = STATUS_DISCONNECTED;
    Ref<PacketPeerUDP> base;
    Ref<SSLContextMbedTLS> tls_context;
    mbedtls_timing_delay_context retransmit_timer;

    static int bio_send(void *p_ctx, const unsigned char *p_buf, size_t p_len);
    static int bio_recv(void *p_ctx, unsigned char *p_buf, size_t p_len);
    void _install_transport();
    Error _do_handshake();
    Error _set_client_id();
    void _close_session();

public:
    static PacketPeerDTLS *create();
    static void initialize_dtls();
    static void finalize_dtls();

    void poll() override;
    Error connect_to_peer(Ref<PacketPeerUDP> p_base, bool p_validate_certs = true,
                          const String &p_for_hostname = String(),
                          Ref<X509Certificate> p_ca_certs = Ref<X509Certificate>()) override;
    // The server side of one client; p_base is the UDP peer its datagrams arrive on.
    virtual Error accept_peer(Ref<PacketPeerUDP> p_base, Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                              Ref<X509Certificate> p_ca_chain, Ref<CookieContextMbedTLS> p_cookies);
    void disconnect_from_peer() override;
    Status get_status() const override { return status; }

    int get_available_packet_count() const override;
    Error get_packet(const uint8_t **r_buffer, int &r_buffer_size) override;
    Error put_packet(const uint8_t *p_buffer, int p_buffer_size) override;
    int get_max_packet_size() const override { return 488; }

    PacketPeerMbedDTLS();
    ~PacketPeerMbedDTLS() override;
};

#endif // VEXEL_PACKET_PEER_MBED_DTLS_H
