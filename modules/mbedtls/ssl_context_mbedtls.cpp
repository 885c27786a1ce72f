/*
 * Builds and tears down the mbed TLS state behind one TLS or DTLS connection, and the cookie state
 * that DTLS servers share between connections. init_server and init_client both start with _setup,
 * then add certificates and finally bind the session to its configuration. The configuration holds
 * bare pointers to the generator, certificates, key and cookies, so these must outlive it; clear()
 * takes everything down and makes the object ready for another init. A failure after _setup has
 * begun its work also ends in clear().
 */
#include "modules/mbedtls/ssl_context_mbedtls.h"

#include <cstdio>

#include "core/error/error_macros.h"

void SSLContextMbedTLS::print_tls_error(int p_ret) {
    // mbed TLS errors are negative, and its headers list them in hexadecimal: -26880 is printed as
    // -0x6900.
    printf("mbedtls error: returned -0x%x\n\n", unsigned(-p_ret));
    fflush(stdout);
}

static void tls_debug_callback(void *p_ctx, int /*p_level*/, const char *p_file, int p_line, const char *p_str) {
    printf("%s:%04d: %s", p_file, p_line, p_str);
    fflush(static_cast<FILE *>(p_ctx));
}

Error SSLContextMbedTLS::_setup(int p_endpoint, int p_transport, int p_authmode) {
    ERR_FAIL_COND_V_MSG(inited, ERR_ALREADY_IN_USE, "This SSL context is already active");
    mbedtls_ssl_init(&ssl);
    mbedtls_ssl_config_init(&conf);
    mbedtls_ctr_drbg_init(&ctr_drbg);
    mbedtls_entropy_init(&entropy);
    // Set before the first step that can fail, because clear() does nothing while inited is false
    // and would leave the structures above unfreed.
    inited = true;

    int ret = mbedtls_ctr_drbg_seed(&ctr_drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(FAILED, "mbedtls_ctr_drbg_seed returned an error " + itos(ret));
    }
    ret = mbedtls_ssl_config_defaults(&conf, p_endpoint, p_transport, MBEDTLS_SSL_PRESET_DEFAULT);
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(FAILED, "mbedtls_ssl_config_defaults returned an error" + itos(ret));
    }
    // Must come after the defaults, which would overwrite the mode chosen here.
    mbedtls_ssl_conf_authmode(&conf, p_authmode);
    mbedtls_ssl_conf_rng(&conf, mbedtls_ctr_drbg_random, &ctr_drbg);
    mbedtls_ssl_conf_dbg(&conf, tls_debug_callback, stdout);
    return OK;
}

Error SSLContextMbedTLS::init_server(int p_transport, Ref<CryptoKeyMbedTLS> p_pkey, Ref<X509CertificateMbedTLS> p_cert,
                                     Ref<CookieContextMbedTLS> p_cookies) {
    ERR_FAIL_COND_V(!p_pkey.is_valid(), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!p_cert.is_valid(), ERR_INVALID_PARAMETER);
    Error err = _setup(MBEDTLS_SSL_IS_SERVER, p_transport, MBEDTLS_SSL_VERIFY_NONE);
    ERR_FAIL_COND_V(err != OK, err);

    pkey = p_pkey;
    certificates = p_cert;
    // Both objects are stored and locked before the configuration points into them; clear() relies
    // on this pairing when it unlocks whatever it finds stored.
    pkey->lock();
    certificates->lock();
    int ret = mbedtls_ssl_conf_own_cert(&conf, certificates->get_context(), pkey->get_context());
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "Invalid cert/key combination " + itos(ret));
    }
    // With a single certificate next is null and no CA chain is set; with a server certificate
    // followed by an intermediate, the chain starts at the intermediate.
    if (certificates->get_context()->next) {
        mbedtls_ssl_conf_ca_chain(&conf, certificates->get_context()->next, nullptr);
    }
    if (p_transport == MBEDTLS_SSL_TRANSPORT_DATAGRAM) {
        if (p_cookies.is_null() || !p_cookies->inited) {
            clear();
            ERR_FAIL_V(ERR_BUG);
        }
        // The configuration keeps a bare pointer into the cookie context, so this reference keeps
        // it alive even after the server has replaced its own.
        cookies = p_cookies;
        mbedtls_ssl_conf_dtls_cookies(&conf, mbedtls_ssl_cookie_write, mbedtls_ssl_cookie_check, &cookies->cookie_ctx);
    }
    // Comes last because it ties ssl to conf, which must not be changed while the session uses it.
    ret = mbedtls_ssl_setup(&ssl, &conf);
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "mbedtls_ssl_setup returned an error " + itos(ret));
    }
    return OK;
}

Error SSLContextMbedTLS::init_client(int p_transport, int p_authmode, Ref<X509CertificateMbedTLS> p_valid_cas) {
    Error err = _setup(MBEDTLS_SSL_IS_CLIENT, p_transport, p_authmode);
    ERR_FAIL_COND_V(err != OK, err);
    X509CertificateMbedTLS *cas = nullptr;
    if (p_valid_cas.is_valid()) {
        certificates = p_valid_cas;
        certificates->lock();
        cas = certificates.ptr();
    } else {
        // The default set is neither stored nor locked here, so certificates stays empty and
        // clear() has nothing to unlock for it.
        cas = CryptoMbedTLS::get_default_certificates();
        if (cas == nullptr) {
            clear();
            ERR_FAIL_V_MSG(ERR_UNCONFIGURED, "SSL module failed to initialize!");
        }
    }
    mbedtls_ssl_conf_ca_chain(&conf, cas->get_context(), nullptr);
    int ret = mbedtls_ssl_setup(&ssl, &conf);
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(ERR_OUT_OF_MEMORY, "mbedtls_ssl_setup returned an error " + itos(ret));
    }
    return OK;
}

void SSLContextMbedTLS::clear() {
    if (!inited) {
        return;
    }
    // Users go before what they use: the session before its configuration, the generator before
    // its entropy source, and certificates and key only once nothing points at them. A second call
    // returns early.
    mbedtls_ssl_free(&ssl);
    mbedtls_ssl_config_free(&conf);
    mbedtls_ctr_drbg_free(&ctr_drbg);
    mbedtls_entropy_free(&entropy);
    if (certificates.is_valid()) {
        certificates->unlock();
        certificates.unref();
    }
    if (pkey.is_valid()) {
        pkey->unlock();
        pkey.unref();
    }
    cookies.unref();
    inited = false;
}

mbedtls_ssl_context *SSLContextMbedTLS::get_context() {
    ERR_FAIL_COND_V(!inited, nullptr);
    return &ssl;
}

SSLContextMbedTLS::~SSLContextMbedTLS() {
    clear();
}

// Works once per clear(): a second setup is refused, so the secret that issued cookies depend on
// is not replaced under running connections.
Error CookieContextMbedTLS::setup() {
    ERR_FAIL_COND_V_MSG(inited, ERR_ALREADY_IN_USE, "This cookie context is already in use");
    mbedtls_ctr_drbg_init(&ctr_drbg);
    mbedtls_entropy_init(&entropy);
    mbedtls_ssl_cookie_init(&cookie_ctx);
    inited = true;
    int ret = mbedtls_ctr_drbg_seed(&ctr_drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(FAILED, "mbedtls_ctr_drbg_seed returned an error " + itos(ret));
    }
    // Draws the secret that cookies are made and checked with, so the generator must be seeded by
    // now.
    ret = mbedtls_ssl_cookie_setup(&cookie_ctx, mbedtls_ctr_drbg_random, &ctr_drbg);
    if (ret != 0) {
        clear();
        ERR_FAIL_V_MSG(FAILED, "mbedtls_ssl_cookie_setup returned an error " + itos(ret));
    }
    return OK;
}

void CookieContextMbedTLS::clear() {
    if (!inited) {
        return;
    }
    mbedtls_ctr_drbg_free(&ctr_drbg);
    mbedtls_entropy_free(&entropy);
    mbedtls_ssl_cookie_free(&cookie_ctx);
    inited = false;
}

CookieContextMbedTLS::~CookieContextMbedTLS() {
    clear();
}
