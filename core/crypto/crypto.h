#ifndef VEXEL_CRYPTO_H
#define VEXEL_CRYPTO_H

// The crypto API that scripts and resources see: random bytes, RSA keys, self-signed
// certificates, signing and encryption (Crypto), keys (CryptoKey) and certificate chains
// (X509Certificate) as resources. All three are abstract: their objects come from the hooks the
// crypto back end (modules/mbedtls) installs; without one, `new` gives null. The loader and saver
// route ".crt", ".key" and ".pub" files to them.

#include "core/crypto/hashing_context.h"
#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"

class CryptoKey : public Resource {
    VXCLASS(CryptoKey, Resource);

protected:
    static void _bind_methods();
    static CryptoKey *(*create_hook)();
    friend class CryptoMbedTLS;

public:
    // A new key of the back end; null without one.
    static CryptoKey *create();
    virtual Error load(const String &p_path, bool p_public_only = false) = 0;
    // Writes a temporary file beside p_path and renames it over: a failed save keeps the old file.
    virtual Error save(const String &p_path, bool p_public_only = false) = 0;
    virtual String save_to_string(bool p_public_only = false) = 0;
    virtual Error load_from_string(const String &p_string_key, bool p_public_only = false) = 0;
    virtual bool is_public_only() const = 0;
};

class X509Certificate : public Resource {
    VXCLASS(X509Certificate, Resource);

protected:
    static void _bind_methods();
    static X509Certificate *(*create_hook)();
    friend class CryptoMbedTLS;

public:
    // A new, empty certificate chain of the back end; null without one.
    static X509Certificate *create();
    // Adds the file's certificates (PEM bundle or one DER certificate) to the chain.
    virtual Error load(const String &p_path) = 0;
    virtual Error load_from_memory(const uint8_t *p_buffer, int p_len) = 0;
    // As CryptoKey::save: through a temporary file.
    virtual Error save(const String &p_path) = 0;
};

// An HMAC computed in chunks: start(type, key), update(data)*, finish() -> digest. Abstract: made
// by the back end's hook; null without one.
class HMACContext : public Reference {
    VXCLASS(HMACContext, Reference);

protected:
    static void _bind_methods();
    static HMACContext *(*create_hook)();
    friend class CryptoMbedTLS;

public:
    static HMACContext *create();
    virtual Error start(HashingContext::HashType p_hash_type, PoolByteArray p_key) = 0;
    virtual Error update(PoolByteArray p_data) = 0;
    virtual PoolByteArray finish() = 0;
};

class Crypto : public Reference {
    VXCLASS(Crypto, Reference);

protected:
    static void _bind_methods();
    static Crypto *(*create_hook)();
    static void (*load_default_certificates_hook)(String p_path);
    friend class CryptoMbedTLS;

public:
    static Crypto *create();
    // The trusted set for TLS clients given none of their own: the file at p_path, or with an
    // empty path the system's bundle. Once per process.
    static void load_default_certificates(String p_path);

    virtual PoolByteArray generate_random_bytes(int p_bytes) = 0;
    // Null with a report when the key cannot be made.
    virtual Ref<CryptoKey> generate_rsa(int p_bytes) = 0;
    // Null with a report when the certificate cannot be made (a bad key or validity).
    virtual Ref<X509Certificate> generate_self_signed_certificate(Ref<CryptoKey> p_key, String p_issuer_name,
                                                                  String p_not_before, String p_not_after) = 0;
    virtual PoolByteArray sign(HashingContext::HashType p_hash_type, PoolByteArray p_hash, Ref<CryptoKey> p_key) = 0;
    virtual bool verify(HashingContext::HashType p_hash_type, PoolByteArray p_hash, PoolByteArray p_signature,
                        Ref<CryptoKey> p_key) = 0;
    virtual PoolByteArray encrypt(Ref<CryptoKey> p_key, PoolByteArray p_plaintext) = 0;
    virtual PoolByteArray decrypt(Ref<CryptoKey> p_key, PoolByteArray p_ciphertext) = 0;

    // The HMAC of p_msg in one call; an empty array with a report on failure.
    PoolByteArray hmac_digest(HashingContext::HashType p_hash_type, PoolByteArray p_key, PoolByteArray p_msg);
    // Compares every byte whatever differs first, so timing tells nothing but the lengths.
    bool constant_time_compare(PoolByteArray p_trusted, PoolByteArray p_received);
};

class ResourceFormatLoaderCrypto : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderCrypto, ResourceFormatLoader);

public:
    // Null with *r_error set when there is no back end or the file does not load.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

class ResourceFormatSaverCrypto : public ResourceFormatSaver {
    VXCLASS(ResourceFormatSaverCrypto, ResourceFormatSaver);

public:
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
    bool recognize(const Ref<Resource> &p_resource) const override;
};

#endif // VEXEL_CRYPTO_H
