/*
 * Hands out crypto objects through hooks that a back end installs, and routes certificate and key
 * files to them. Each static create function calls its class's hook and gives null without one;
 * the loader builds on them, choosing the class by the file's extension, while the saver chooses
 * by the resource's type. Two Crypto helpers are complete here: hmac_digest drives an HMACContext
 * through start, update and finish, and constant_time_compare works on the bytes alone. The hook
 * pointers are the shared state, so they must be set before the first create call that is to
 * succeed.
 */
#include "core/crypto/crypto.h"

#include "core/object/class_db.h"

// ---- Factories ------------------------------------------------------------------------------

CryptoKey *(*CryptoKey::create_hook)() = nullptr;
// These pointers are constant-initialised, before the constructor of any static object runs, so a
// hook installed during start-up is not overwritten with null afterwards.
X509Certificate *(*X509Certificate::create_hook)() = nullptr;
Crypto *(*Crypto::create_hook)() = nullptr;
HMACContext *(*HMACContext::create_hook)() = nullptr;

HMACContext *HMACContext::create() {
    if (create_hook) {
        return create_hook();
    }
    ERR_FAIL_V_MSG(nullptr, "HMACContext is not available when the mbedtls module is disabled.");
}

// Feeds the whole message as a single update. Each failing step returns an empty array, and ctx
// holds the context, so every path out lets go of it.
PoolByteArray Crypto::hmac_digest(HashingContext::HashType p_hash_type, PoolByteArray p_key, PoolByteArray p_msg) {
    HMACContext *made = HMACContext::create();
    // Adopting a null pointer would add a report of its own to the factory's.
    Ref<HMACContext> ctx = made ? Ref<HMACContext>(made) : Ref<HMACContext>();
    ERR_FAIL_COND_V_MSG(ctx.is_null(), PoolByteArray(), "HMAC is not available without mbedtls module.");
    Error err = ctx->start(p_hash_type, p_key);
    ERR_FAIL_COND_V(err != OK, PoolByteArray());
    err = ctx->update(p_msg);
    ERR_FAIL_COND_V(err != OK, PoolByteArray());
    return ctx->finish();
}
void (*Crypto::load_default_certificates_hook)(String p_path) = nullptr;

// Gives null without a report, unlike the HMACContext and Crypto factories; the loader turns that
// null into ERR_UNAVAILABLE.
CryptoKey *CryptoKey::create() {
    return create_hook ? create_hook() : nullptr;
}

X509Certificate *X509Certificate::create() {
    return create_hook ? create_hook() : nullptr;
}

Crypto *Crypto::create() {
    if (create_hook) {
        return create_hook();
    }
    ERR_FAIL_V_MSG(nullptr, "Crypto is not available when the mbedtls module is disabled.");
}

// Does nothing, and reports nothing, while no hook is installed.
void Crypto::load_default_certificates(String p_path) {
    if (load_default_certificates_hook) {
        load_default_certificates_hook(p_path);
    }
}

bool Crypto::constant_time_compare(PoolByteArray p_trusted, PoolByteArray p_received) {
    const int size = p_trusted.size();
    // Unequal lengths end here, which also keeps the loop's index inside both arrays.
    if (size != p_received.size()) {
        return false;
    }
    PoolByteArray::Read trusted = p_trusted.read();
    PoolByteArray::Read received = p_received.read();
    // Collects the differing bits. OR never clears one, so an early mismatch survives to the end:
    // for {1, 2} against {1, 3} the XORs are 0 and 1, combined ends as 1 and the answer is false.
    // Two empty arrays skip the loop and compare equal.
    uint8_t combined = 0;
    for (int i = 0; i < size; ++i) {
        combined |= uint8_t(trusted[i] ^ received[i]);
    }
    return combined == 0;
}

// ---- Bindings -------------------------------------------------------------------------------

void CryptoKey::_bind_methods() {
    // The trailing false is the default for p_public_only, so a script that passes the path alone
    // asks for the whole key.
    ClassDB::bind_method("save", &CryptoKey::save, false);
    ClassDB::bind_method("load", &CryptoKey::load, false);
    ClassDB::bind_method("is_public_only", &CryptoKey::is_public_only);
    ClassDB::bind_method("save_to_string", &CryptoKey::save_to_string, false);
    ClassDB::bind_method("load_from_string", &CryptoKey::load_from_string, false);
}

void X509Certificate::_bind_methods() {
    ClassDB::bind_method("save", &X509Certificate::save);
    ClassDB::bind_method("load", &X509Certificate::load);
}

void HMACContext::_bind_methods() {
    ClassDB::bind_method("start", &HMACContext::start);
    ClassDB::bind_method("update", &HMACContext::update);
    ClassDB::bind_method("finish", &HMACContext::finish);
}

void Crypto::_bind_methods() {
    ClassDB::bind_method("generate_random_bytes", &Crypto::generate_random_bytes);
    ClassDB::bind_method("generate_rsa", &Crypto::generate_rsa);
    // The three strings are the defaults for issuer name, start and end of validity, in that
    // order, so a script need pass only the key. The C++ declaration has no defaults: callers
    // there pass all four.
    ClassDB::bind_method("generate_self_signed_certificate", &Crypto::generate_self_signed_certificate,
                         String("CN=myserver,O=myorganisation,C=IT"), String("20140101000000"),
                         String("20340101000000"));
    ClassDB::bind_method("sign", &Crypto::sign);
    ClassDB::bind_method("verify", &Crypto::verify);
    ClassDB::bind_method("encrypt", &Crypto::encrypt);
    ClassDB::bind_method("decrypt", &Crypto::decrypt);
    ClassDB::bind_method("hmac_digest", &Crypto::hmac_digest);
    ClassDB::bind_method("constant_time_compare", &Crypto::constant_time_compare);
}

// ---- Loader and saver -----------------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderCrypto::load(const String &p_path, const String & /*p_original_path*/,
                                               Error *r_error) {
    // Lower-casing lets "CA.CRT" match "crt". get_resource_type does the same, and the two must
    // agree on the extensions.
    const String extension = p_path.get_extension().to_lower();
    // This value stands when the extension matches neither branch below.
    Error err = ERR_FILE_UNRECOGNIZED;
    Ref<Resource> result;
    if (extension == "crt") {
        X509Certificate *certificate = X509Certificate::create();
        if (certificate) {
            // The reference takes ownership before load runs, so an object whose load fails goes
            // away with its references.
            Ref<X509Certificate> held(certificate);
            err = certificate->load(p_path);
            result = held;
        } else {
            err = ERR_UNAVAILABLE;
        }
    } else if (extension == "key" || extension == "pub") {
        CryptoKey *key = CryptoKey::create();
        if (key) {
            Ref<CryptoKey> held(key);
            // The extension picks the mode: "id.pub" passes true and asks for the public part
            // only, "id.key" passes false.
            err = key->load(p_path, extension == "pub");
            result = held;
        } else {
            err = ERR_UNAVAILABLE;
        }
    }
    // The caller may pass null to ignore the code; otherwise it is written on success too.
    if (r_error) {
        *r_error = err;
    }
    // A file that did not load gives no empty resource that would pass for a loaded one.
    return err == OK ? result : Ref<Resource>();
}

void ResourceFormatLoaderCrypto::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("crt");
    p_extensions->push_back("key");
    p_extensions->push_back("pub");
}

bool ResourceFormatLoaderCrypto::handles_type(const String &p_type) const {
    return p_type == "X509Certificate" || p_type == "CryptoKey";
}

String ResourceFormatLoaderCrypto::get_resource_type(const String &p_path) const {
    const String extension = p_path.get_extension().to_lower();
    if (extension == "crt") {
        return "X509Certificate";
    }
    if (extension == "key" || extension == "pub") {
        return "CryptoKey";
    }
    return String();
}

Error ResourceFormatSaverCrypto::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t /*p_flags*/) {
    Error err;
    // A Ref assigned from a resource of another class ends up null, so these two assignments serve
    // as the type test and at most one is valid.
    Ref<X509Certificate> certificate = p_resource;
    Ref<CryptoKey> key = p_resource;
    if (certificate.is_valid()) {
        err = certificate->save(p_path);
    } else if (key.is_valid()) {
        // Saving to "id.pub" asks for the public part only; any other extension asks for the whole
        // key.
        err = key->save(p_path, p_path.get_extension().to_lower() == "pub");
    } else {
        ERR_FAIL_V(ERR_INVALID_PARAMETER);
    }
    ERR_FAIL_COND_V_MSG(err != OK, err, "Cannot save Crypto resource to file '" + p_path + "'.");
    return OK;
}

void ResourceFormatSaverCrypto::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                          List<String> *p_extensions) const {
    if (Object::cast_to<X509Certificate>(p_resource.ptr())) {
        p_extensions->push_back("crt");
    }
    const CryptoKey *key = Object::cast_to<CryptoKey>(p_resource.ptr());
    if (key) {
        // A public-only key has no private part to put in a ".key" file, so it offers "pub" alone;
        // a full key offers "key" first, then "pub".
        if (!key->is_public_only()) {
            p_extensions->push_back("key");
        }
        p_extensions->push_back("pub");
    }
}

bool ResourceFormatSaverCrypto::recognize(const Ref<Resource> &p_resource) const {
    return Object::cast_to<X509Certificate>(p_resource.ptr()) || Object::cast_to<CryptoKey>(p_resource.ptr());
}
