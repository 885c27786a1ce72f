#ifndef VEXEL_CRYPTO_MBEDTLS_H
#define VEXEL_CRYPTO_MBEDTLS_H

// The crypto back end over mbed TLS: keys, certificate chains and the Crypto operations, and the
// process-wide default trusted CA set that TLS clients without CA certificates of their own use.
// Keys and chains count the SSL contexts that use them (lock/unlock): mbed TLS keeps pointers
// into them, so a locked one refuses to reload.

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include "core/crypto/crypto.h"

class CryptoKeyMbedTLS : public CryptoKey {
    mbedtls_pk_context pkey;
    int locks = 0;
    bool public_only = true; // also for a key never loaded

    String _pem(bool p_public_only, int &r_result);
    // After a private key was parsed: empties pkey and reports when its parts disagree.
    Error _refuse_if_inconsistent(bool p_public_only);

public:
    static CryptoKey *create();

    Error load(const String &p_path, bool p_public_only) override;
    Error save(const String &p_path, bool p_public_only) override;
    String save_to_string(bool p_public_only) override;
    Error load_from_string(const String &p_string_key, bool p_public_only) override;
    bool is_public_only() const override { return public_only; }

    mbedtls_pk_context *get_context() { return &pkey; }
    void lock() { ++locks; }
    void unlock() { --locks; }
    int get_locks() const { return locks; }

    CryptoKeyMbedTLS();
    ~CryptoKeyMbedTLS() override;
    friend class CryptoMbedTLS;
};

class X509CertificateMbedTLS : public X509Certificate {
    mbedtls_x509_crt cert;
    int locks = 0;

public:
    static X509Certificate *create();

    Error load(const String &p_path) override;
    Error load_from_memory(const uint8_t *p_buffer, int p_len) override;
    Error save(const String &p_path) override;

    mbedtls_x509_crt *get_context() { return &cert; }
    void lock() { ++locks; }
    void unlock() { --locks; }
    int get_locks() const { return locks; }

    X509CertificateMbedTLS();
    ~X509CertificateMbedTLS() override;
};

class HMACContextMbedTLS : public HMACContext {
    HashingContext::HashType hash_type = HashingContext::HASH_SHA256;
    int hash_len = 0;   // digest bytes of the running HMAC; 0 when none runs
    void *ctx = nullptr; // the mbed TLS digest context; null when none runs

    void _free_ctx();

public:
    static HMACContext *create();
    Error start(HashingContext::HashType p_hash_type, PoolByteArray p_key) override;
    Error update(PoolByteArray p_data) override;
    PoolByteArray finish() override;
    ~HMACContextMbedTLS() override;
};

class CryptoMbedTLS : public Crypto {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context ctr_drbg;
    static X509CertificateMbedTLS *default_certs; // owned by the module

public:
    static Crypto *create();
    static void initialize_crypto();
    static void finalize_crypto();
    // The file at p_path, or with an empty path the system's CA bundle.
    static void load_default_certificates(String p_path);
    // The trusted set; loaded from "network/ssl/certificates" on first use when start-up did not.
    static X509CertificateMbedTLS *get_default_certificates();
    static mbedtls_md_type_t md_type_from_hashtype(HashingContext::HashType p_hash_type, int &r_size);

    PoolByteArray generate_random_bytes(int p_bytes) override;
    Ref<CryptoKey> generate_rsa(int p_bytes) override;
    Ref<X509Certificate> generate_self_signed_certificate(Ref<CryptoKey> p_key, String p_issuer_name,
                                                          String p_not_before, String p_not_after) override;
    PoolByteArray sign(HashingContext::HashType p_hash_type, PoolByteArray p_hash, Ref<CryptoKey> p_key) override;
    bool verify(HashingContext::HashType p_hash_type, PoolByteArray p_hash, PoolByteArray p_signature,
                Ref<CryptoKey> p_key) override;
    PoolByteArray encrypt(Ref<CryptoKey> p_key, PoolByteArray p_plaintext) override;
    PoolByteArray decrypt(Ref<CryptoKey> p_key, PoolByteArray p_ciphertext) override;

    CryptoMbedTLS();
    ~CryptoMbedTLS() override;
};

#endif // VEXEL_CRYPTO_MBEDTLS_H
