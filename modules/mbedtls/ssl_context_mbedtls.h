#ifndef VEXEL_SSL_CONTEXT_MBEDTLS_H
#define VEXEL_SSL_CONTEXT_MBEDTLS_H

// One mbed TLS connection with everything its configuration points into: its own entropy and
// random generator, and references (locked) to the certificate chain and key it uses. A TLS or
// DTLS peer sets it up per connection (init_client / init_server) and clears it at the end.

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_cookie.h>

#include "core/object/reference.h"
#include "modules/mbedtls/crypto_mbedtls.h"

class CookieContextMbedTLS : public Reference {
public:
    bool inited = false;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context ctr_drbg;
    mbedtls_ssl_cookie_ctx cookie_ctx;

    [[nodiscard]] Error setup();
    void clear();
    ~CookieContextMbedTLS() override;
};

class SSLContextMbedTLS : public Reference {
    bool inited = false;
    Ref<X509CertificateMbedTLS> certificates; // locked while held
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context ctr_drbg;
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config conf;
    Ref<CookieContextMbedTLS> cookies;
    Ref<CryptoKeyMbedTLS> pkey; // locked while held

    Error _setup(int p_endpoint, int p_transport, int p_authmode);

public:
    static void print_tls_error(int p_ret);

    [[nodiscard]] Error init_server(int p_transport, Ref<CryptoKeyMbedTLS> p_pkey, Ref<X509CertificateMbedTLS> p_cert,
                                    Ref<CookieContextMbedTLS> p_cookies = Ref<CookieContextMbedTLS>());
    // With no CA chain of its own the client trusts the default set.
    [[nodiscard]] Error init_client(int p_transport, int p_authmode, Ref<X509CertificateMbedTLS> p_valid_cas);
    void clear();
    bool is_inited() const { return inited; }
    // The connection; null with a report while not set up.
    mbedtls_ssl_context *get_context();

    ~SSLContextMbedTLS() override;
};

#endif // VEXEL_SSL_CONTEXT_MBEDTLS_H
