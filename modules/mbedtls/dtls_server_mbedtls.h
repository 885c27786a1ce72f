#ifndef VEXEL_DTLS_SERVER_MBEDTLS_H
#define VEXEL_DTLS_SERVER_MBEDTLS_H

// DTLSServer over mbed TLS. One cookie secret (drawn by setup) serves every connection taken;
// connections keep their key, certificate and cookie context after stop. To ClassDB and scripts
// it is a DTLSServer.

#include "core/io/dtls_server.h"
#include "modules/mbedtls/ssl_context_mbedtls.h"

class DTLSServerMbedTLS : public DTLSServer {
    Ref<CryptoKey> _private_key;
    Ref<X509Certificate> _certificate;
    Ref<X509Certificate> _chain;
    Ref<CookieContextMbedTLS> _cookies;

public:
    static DTLSServer *create();
    static void initialize_dtls_server();
    static void finalize_dtls_server();

    Error setup(Ref<CryptoKey> p_key, Ref<X509Certificate> p_cert,
                Ref<X509Certificate> p_ca_chain = Ref<X509Certificate>()) override;
    void stop() override;
    Ref<PacketPeerDTLS> take_connection(Ref<PacketPeerUDP> p_peer) override;

    DTLSServerMbedTLS();
    ~DTLSServerMbedTLS() override;
};

#endif // VEXEL_DTLS_SERVER_MBEDTLS_H
