/*
 * Loads, checks, saves and generates keys and certificates, and signs, verifies, encrypts,
 * decrypts and computes HMACs on top of mbed TLS. initialize_crypto() puts the create() functions
 * into the hooks of the base classes, and finalize_crypto() clears them and frees the shared
 * default CA set. A CryptoMbedTLS object owns one random generator, which its key generation,
 * signing, encryption and decryption draw on. Those operations borrow the mbed TLS context inside
 * a key object through get_context(), so the key object must outlive the call. Files are read with
 * a zero appended and written through a temporary file.
 */
#include "modules/mbedtls/crypto_mbedtls.h"

#include <cstring>

#include <mbedtls/md.h>
#include <mbedtls/pem.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/x509_csr.h>

#include "core/config/project_settings.h"
#include "core/io/file_access.h"
#include "core/io/safe_save.h"
#include "core/object/class_db.h"

namespace {

// The whole file plus a terminating zero, which mbed TLS needs to read PEM.
Error read_with_zero(const String &p_path, PoolByteArray &r_data) {
    // Callers tell "could not open" from other failures by ERR_INVALID_PARAMETER, which is why the
    // error from open() is not passed on.
    Error err;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        return ERR_INVALID_PARAMETER;
    }
    const uint64_t length = f->get_len();
    // The cap of 1073741824 bytes keeps int(length) + 1 within the range of an int. An empty file
    // still gets an array of one byte, the zero.
    ERR_FAIL_COND_V(length > (1u << 30), ERR_FILE_CORRUPT);
    ERR_FAIL_COND_V(r_data.resize(int(length) + 1) != OK, ERR_OUT_OF_MEMORY);
    PoolByteArray::Write w = r_data.write();
    if (f->get_buffer(w.ptr(), length) != length) {
        return ERR_FILE_CANT_READ;
    }
    w[int(length)] = 0;
    return OK;
}

// Replaces p_path with p_size bytes through a temporary file, so a failure keeps the old file.
Error save_bytes(const String &p_path, const uint8_t *p_data, size_t p_size) {
    SafeSave save(p_path);
    Error err;
    FileAccessRef f = save.open(&err);
    if (!f) {
        return err;
    }
    // The order matters: write, close, read the error, release the handle, and only then commit.
    // Each early return skips commit(), so the file at p_path is not replaced.
    f->store_buffer(p_data, p_size);
    f->close();
    err = f->get_error();
    f.reset();
    // An end-of-file status is not counted as a failed write.
    if (err != OK && err != ERR_FILE_EOF) {
        return err;
    }
    return save.commit();
}

// A private key is checked as it is loaded: the parser takes an RSA key's CRT values as stored,
// and a key whose values disagree signs what its own public half refuses. 0 when the key holds
// together (the public half matches the private one, and an RSA key's parameters agree).
int check_private_key(const mbedtls_pk_context &p_key) {
    // The one context is passed as both the public and the private side, so the key is compared
    // with itself.
    return mbedtls_pk_check_pair(&p_key, &p_key);
}

} // namespace

// ---- Keys -----------------------------------------------------------------------------------

CryptoKey *CryptoKeyMbedTLS::create() {
    return memnew(CryptoKeyMbedTLS);
}

CryptoKeyMbedTLS::CryptoKeyMbedTLS() {
    mbedtls_pk_init(&pkey);
}

CryptoKeyMbedTLS::~CryptoKeyMbedTLS() {
    mbedtls_pk_free(&pkey);
}

// Reads the file, parses it as a public or a private key, then checks a private key before
// accepting it. Refused while locks is not zero, because an SSL context may hold pointers into
// pkey.
Error CryptoKeyMbedTLS::load(const String &p_path, bool p_public_only) {
    ERR_FAIL_COND_V_MSG(locks, ERR_ALREADY_IN_USE, "Key is in use");
    PoolByteArray data;
    Error err = read_with_zero(p_path, data);
    ERR_FAIL_COND_V_MSG(err == ERR_INVALID_PARAMETER, err, "Cannot open CryptoKeyMbedTLS file '" + p_path + "'.");
    ERR_FAIL_COND_V(err != OK, err);
    PoolByteArray::Write w = data.write();
    int ret = p_public_only ? mbedtls_pk_parse_public_key(&pkey, w.ptr(), size_t(data.size()))
                            : mbedtls_pk_parse_key(&pkey, w.ptr(), size_t(data.size()), nullptr, 0);
    // Done before ret is looked at, so the file's bytes are wiped from data after a failed parse
    // as well as after a good one.
    mbedtls_platform_zeroize(w.ptr(), size_t(data.size())); // the text held the secret
    ERR_FAIL_COND_V_MSG(ret, FAILED, "Error parsing key '" + itos(ret) + "'.");
    if (_refuse_if_inconsistent(p_public_only) != OK) {
        return FAILED; // reported
    }
    // Set only after parsing and checking succeeded. On a fresh object that fails to load it stays
    // true, and sign() and decrypt() refuse the key.
    public_only = p_public_only;
    return OK;
}

// Shared last step of load() and load_from_string(). A public key has no private half to compare,
// so it passes at once.
Error CryptoKeyMbedTLS::_refuse_if_inconsistent(bool p_public_only) {
    if (p_public_only) {
        return OK;
    }
    const int ret = check_private_key(pkey);
    if (ret == 0) {
        return OK;
    }
    // Nothing of a key that would sign wrongly is kept.
    mbedtls_pk_free(&pkey);
    // Freeing alone ends the context's life; initialising it again restores the empty state set by
    // the constructor, which the destructor and a later parse rely on.
    mbedtls_pk_init(&pkey);
    ERR_FAIL_V_MSG(FAILED, "Key check failed '" + itos(ret) + "': the private key's parameters do not agree.");
}

// Writes the key as PEM into a stack buffer and turns it into a String. r_result receives the mbed
// TLS code, 0 for success; on any other value the returned text is empty, so callers must test
// r_result rather than the text.
String CryptoKeyMbedTLS::_pem(bool p_public_only, int &r_result) {
    unsigned char buffer[16000];
    memset(buffer, 0, sizeof(buffer));
    r_result = p_public_only ? mbedtls_pk_write_pubkey_pem(&pkey, buffer, sizeof(buffer))
                             : mbedtls_pk_write_key_pem(&pkey, buffer, sizeof(buffer));
    String text;
    if (r_result == 0) {
        // No length is needed: the PEM writer ends its output with a zero.
        text.parse_utf8(reinterpret_cast<const char *>(buffer));
    }
    // The buffer may hold a private key, so it is cleared on success and on failure before the
    // stack frame is given up.
    mbedtls_platform_zeroize(buffer, sizeof(buffer));
    return text;
}

Error CryptoKeyMbedTLS::save(const String &p_path, bool p_public_only) {
    int ret = 0;
    String text = _pem(p_public_only, ret);
    ERR_FAIL_COND_V_MSG(ret != 0, FAILED, "Error writing key '" + itos(ret) + "'.");
    CharString utf8 = text.utf8();
    // length() leaves out the terminating zero, so the file holds plain PEM text; read_with_zero()
    // puts the zero back on loading.
    Error err = save_bytes(p_path, reinterpret_cast<const uint8_t *>(utf8.get_data()), size_t(utf8.length()));
    // Wiped before err is tested, so the encoded key is cleared even when saving failed.
    mbedtls_platform_zeroize(utf8.ptrw(), size_t(utf8.length()));
    ERR_FAIL_COND_V_MSG(err != OK, err, "Cannot save CryptoKeyMbedTLS file '" + p_path + "'.");
    return OK;
}

String CryptoKeyMbedTLS::save_to_string(bool p_public_only) {
    int ret = 0;
    String text = _pem(p_public_only, ret);
    ERR_FAIL_COND_V_MSG(ret != 0, "", "Error saving key '" + itos(ret) + "'.");
    return text;
}

Error CryptoKeyMbedTLS::load_from_string(const String &p_string_key, bool p_public_only) {
    CharString utf8 = p_string_key.utf8();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(utf8.get_data());
    // The + 1 counts the terminating zero of the CharString. mbed TLS looks for PEM only when the
    // last byte it is given is zero; without it the text would be tried as binary DER and fail.
    int ret = p_public_only ? mbedtls_pk_parse_public_key(&pkey, data, size_t(utf8.length()) + 1)
                            : mbedtls_pk_parse_key(&pkey, data, size_t(utf8.length()) + 1, nullptr, 0);
    ERR_FAIL_COND_V_MSG(ret, FAILED, "Error parsing key '" + itos(ret) + "'.");
    if (_refuse_if_inconsistent(p_public_only) != OK) {
        return FAILED; // reported
    }
    public_only = p_public_only;
    return OK;
}

// ---- Certificates ---------------------------------------------------------------------------

X509Certificate *X509CertificateMbedTLS::create() {
    return memnew(X509CertificateMbedTLS);
}

X509CertificateMbedTLS::X509CertificateMbedTLS() {
    mbedtls_x509_crt_init(&cert);
}

X509CertificateMbedTLS::~X509CertificateMbedTLS() {
    mbedtls_x509_crt_free(&cert);
}

// Parses every certificate in the file into the chain that starts at cert. Parsing appends, so a
// second load extends the chain instead of replacing it. The lock check keeps the chain unchanged
// while an SSL context uses it.
Error X509CertificateMbedTLS::load(const String &p_path) {
    ERR_FAIL_COND_V_MSG(locks, ERR_ALREADY_IN_USE, "Certificate is in use");
    PoolByteArray data;
    Error err = read_with_zero(p_path, data);
    ERR_FAIL_COND_V_MSG(err == ERR_INVALID_PARAMETER, err,
                        "Cannot open X509CertificateMbedTLS file '" + p_path + "'.");
    ERR_FAIL_COND_V(err != OK, err);
    PoolByteArray::Read r = data.read();
    int ret = mbedtls_x509_crt_parse(&cert, r.ptr(), size_t(data.size()));
    // A positive ret is the number of certificates that could not be parsed, a negative one an
    // mbed TLS error. Both return FAILED, but with a positive count the certificates that did
    // parse remain in the chain.
    ERR_FAIL_COND_V_MSG(ret, FAILED, "Error parsing some certificates: " + itos(ret));
    return OK;
}

// For PEM, p_len must include a terminating zero, as in generate_self_signed_certificate(); DER
// data needs none. Like load(), it appends to the chain.
Error X509CertificateMbedTLS::load_from_memory(const uint8_t *p_buffer, int p_len) {
    ERR_FAIL_COND_V_MSG(locks, ERR_ALREADY_IN_USE, "Certificate is in use");
    ERR_FAIL_COND_V(p_buffer == nullptr || p_len <= 0, ERR_INVALID_PARAMETER);
    int ret = mbedtls_x509_crt_parse(&cert, p_buffer, size_t(p_len));
    ERR_FAIL_COND_V_MSG(ret, FAILED, "Error parsing certificates: " + itos(ret));
    return OK;
}

Error X509CertificateMbedTLS::save(const String &p_path) {
    Vector<uint8_t> text;
    // The first certificate is embedded in the object and exists even when nothing was loaded; its
    // raw.p is then null, which ends the loop before any block is written.
    for (mbedtls_x509_crt *crt = &cert; crt != nullptr && crt->raw.p != nullptr; crt = crt->next) {
        unsigned char buffer[4096];
        size_t written = 0;
        // Turns the stored DER bytes back into PEM, one block per certificate. For example, 1200
        // DER bytes become 1600 base64 characters in 25 lines; with newlines, a 28-byte header and
        // a 26-byte footer that is 1679 bytes, and written is 1680 because it counts the final
        // zero. A block that does not fit in the buffer fails the whole save before the file is
        // touched.
        int ret = mbedtls_pem_write_buffer("-----BEGIN CERTIFICATE-----\n", "-----END CERTIFICATE-----\n", crt->raw.p,
                                           crt->raw.len, buffer, sizeof(buffer), &written);
        if (ret != 0 || written == 0) {
            ERR_FAIL_V_MSG(FAILED, "Error writing certificate '" + itos(ret) + "'.");
        }
        for (size_t i = 0; i + 1 < written; ++i) { // without the terminating zero
            text.push_back(buffer[i]);
        }
    }
    Error err = save_bytes(p_path, text.ptr(), size_t(text.size()));
    ERR_FAIL_COND_V_MSG(err != OK, err, "Cannot save X509CertificateMbedTLS file '" + p_path + "'.");
    return OK;
}

// ---- Crypto ---------------------------------------------------------------------------------

X509CertificateMbedTLS *CryptoMbedTLS::default_certs = nullptr;

Crypto *CryptoMbedTLS::create() {
    return memnew(CryptoMbedTLS);
}

// The entropy source must be initialised before seeding, since the seed call already reads from
// it. The generator keeps a pointer to it for later reseeding.
CryptoMbedTLS::CryptoMbedTLS() {
    mbedtls_ctr_drbg_init(&ctr_drbg);
    mbedtls_entropy_init(&entropy);
    int ret = mbedtls_ctr_drbg_seed(&ctr_drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
    if (ret != 0) {
        ERR_PRINT(" failed\n  ! mbedtls_ctr_drbg_seed returned an error" + itos(ret));
    }
}

CryptoMbedTLS::~CryptoMbedTLS() {
    // The generator goes first because it refers to the entropy context.
    mbedtls_ctr_drbg_free(&ctr_drbg);
    mbedtls_entropy_free(&entropy);
}

// Installs this back end's functions in the static hooks of the base classes; finalize_crypto() is
// its counterpart.
void CryptoMbedTLS::initialize_crypto() {
    Crypto::create_hook = create;
    Crypto::load_default_certificates_hook = load_default_certificates;
    X509Certificate::create_hook = X509CertificateMbedTLS::create;
    CryptoKey::create_hook = CryptoKeyMbedTLS::create;
    HMACContext::create_hook = HMACContextMbedTLS::create;
}

void CryptoMbedTLS::finalize_crypto() {
    Crypto::create_hook = nullptr;
    Crypto::load_default_certificates_hook = nullptr;
    if (default_certs) {
        memdelete(default_certs);
        // Reset to null so that load_default_certificates() accepts a new set after a later
        // initialisation and no stale pointer is handed out.
        default_certs = nullptr;
    }
    X509Certificate::create_hook = nullptr;
    CryptoKey::create_hook = nullptr;
    HMACContext::create_hook = nullptr;
}

// Where Debian keeps the system's trusted roots.
static const char *SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

void CryptoMbedTLS::load_default_certificates(String p_path) {
    // A set that is already present is never replaced; only finalize_crypto() removes it. Callers
    // can therefore keep the pointer until then.
    ERR_FAIL_COND(default_certs != nullptr);
    default_certs = memnew(X509CertificateMbedTLS);
    // Kept as is when the file cannot be read: an empty set trusts no server.
    (void)default_certs->load(p_path.empty() ? String(SYSTEM_CA_BUNDLE) : p_path);
}

// Does not return null once loading was tried, since the set is allocated before its file is read.
// A failed read is also not repeated on the next call, because the pointer is then already set.
X509CertificateMbedTLS *CryptoMbedTLS::get_default_certificates() {
    if (default_certs == nullptr) {
        String path;
        if (ProjectSettings::get_singleton() && ProjectSettings::get_singleton()->has_setting("network/ssl/certificates")) {
            path = ProjectSettings::get_singleton()->get("network/ssl/certificates");
        }
        load_default_certificates(path);
    }
    return default_certs;
}

// Maps the engine's hash type to the mbed TLS one and gives the digest length in bytes through
// r_size. An unknown type yields MBEDTLS_MD_NONE and a size of 0, which callers must check before
// going on.
mbedtls_md_type_t CryptoMbedTLS::md_type_from_hashtype(HashingContext::HashType p_hash_type, int &r_size) {
    switch (p_hash_type) {
        case HashingContext::HASH_MD5:
            r_size = 16;
            return MBEDTLS_MD_MD5;
        case HashingContext::HASH_SHA1:
            r_size = 20;
            return MBEDTLS_MD_SHA1;
        case HashingContext::HASH_SHA256:
            r_size = 32;
            return MBEDTLS_MD_SHA256;
        default:
            r_size = 0;
            ERR_FAIL_V_MSG(MBEDTLS_MD_NONE, "Invalid hash type.");
    }
}

// Fills the array piece by piece from the object's generator. Zero gives an empty array, and a
// negative count is refused.
PoolByteArray CryptoMbedTLS::generate_random_bytes(int p_bytes) {
    PoolByteArray out;
    ERR_FAIL_COND_V(p_bytes < 0, out);
    ERR_FAIL_COND_V(out.resize(p_bytes) != OK, PoolByteArray());
    PoolByteArray::Write w = out.write();
    // One request gives at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes.
    for (int done = 0; done < p_bytes;) {
        // With a limit of 1024, a call for 2500 bytes takes chunks of 1024, 1024 and 452.
        int chunk = p_bytes - done < MBEDTLS_CTR_DRBG_MAX_REQUEST ? p_bytes - done : MBEDTLS_CTR_DRBG_MAX_REQUEST;
        int ret = mbedtls_ctr_drbg_random(&ctr_drbg, w.ptr() + done, size_t(chunk));
        // Returns a new empty array rather than out, so a caller never gets a result whose tail
        // was not filled with random bytes.
        ERR_FAIL_COND_V(ret != 0, PoolByteArray());
        done += chunk;
    }
    return out;
}

// Despite its name, p_bytes is passed on as the modulus size in bits: 2048 gives a 2048-bit key,
// whose signatures are 256 bytes long. The public exponent is 65537.
Ref<CryptoKey> CryptoMbedTLS::generate_rsa(int p_bytes) {
    Ref<CryptoKeyMbedTLS> key(static_cast<CryptoKeyMbedTLS *>(CryptoKeyMbedTLS::create()));
    int ret = mbedtls_pk_setup(&key->pkey, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
    ERR_FAIL_COND_V(ret != 0, Ref<CryptoKey>());
    ret = mbedtls_rsa_gen_key(mbedtls_pk_rsa(key->pkey), mbedtls_ctr_drbg_random, &ctr_drbg, unsigned(p_bytes), 65537);
    ERR_FAIL_COND_V(ret != 0, Ref<CryptoKey>());
    // A new key object starts as public-only; without this line sign() and decrypt() would refuse
    // the key just generated.
    key->public_only = false;
    return key;
}

// Builds the certificate in a write context, exports it as PEM and parses that into a new
// certificate object. From the first name call on, ret carries the first error: later steps that
// can fail run only while it is 0, so control always reaches the two free calls before the error
// is reported.
Ref<X509Certificate> CryptoMbedTLS::generate_self_signed_certificate(Ref<CryptoKey> p_key, String p_issuer_name,
                                                                     String p_not_before, String p_not_after) {
    Ref<CryptoKeyMbedTLS> key = p_key;
    ERR_FAIL_COND_V_MSG(key.is_null(), Ref<X509Certificate>(), "Invalid private key argument.");
    CharString not_before = p_not_before.utf8();
    CharString not_after = p_not_after.utf8();
    // A certificate without validity would come back looking usable: refuse it.
    ERR_FAIL_COND_V_MSG(not_before.length() != 14 || not_after.length() != 14, Ref<X509Certificate>(),
                        "Invalid validity: the times must be 14 digits, YYYYMMDDhhmmss.");

    mbedtls_x509write_cert crt;
    mbedtls_x509write_crt_init(&crt);
    mbedtls_x509write_crt_set_subject_key(&crt, key->get_context());
    // The same key as subject and issuer, together with the same name for both below, is what
    // makes the certificate self-signed. The write context only points to the key and does not own
    // it.
    mbedtls_x509write_crt_set_issuer_key(&crt, key->get_context());
    CharString name = p_issuer_name.utf8();
    int ret = mbedtls_x509write_crt_set_subject_name(&crt, name.get_data());
    if (ret == 0) {
        ret = mbedtls_x509write_crt_set_issuer_name(&crt, name.get_data());
    }
    mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);

    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    uint8_t rand_serial[20];
    if (ret == 0) {
        ret = mbedtls_ctr_drbg_random(&ctr_drbg, rand_serial, sizeof(rand_serial));
    }
    if (ret == 0) {
        ret = mbedtls_mpi_read_binary(&serial, rand_serial, sizeof(rand_serial));
    }
    if (ret == 0) {
        // The serial is copied into crt, so both are freed separately below.
        ret = mbedtls_x509write_crt_set_serial(&crt, &serial);
    }
    if (ret == 0) {
        // mbed TLS takes the 14 digits and writes them as UTC ("Z").
        ret = mbedtls_x509write_crt_set_validity(&crt, not_before.get_data(), not_after.get_data());
    }
    if (ret == 0) {
        // Marks the certificate as a CA (1) with a path length of 0: it may sign end certificates
        // but no further CA below it.
        ret = mbedtls_x509write_crt_set_basic_constraints(&crt, 1, 0);
    }
    unsigned char buffer[4096];
    memset(buffer, 0, sizeof(buffer));
    if (ret == 0) {
        ret = mbedtls_x509write_crt_pem(&crt, buffer, sizeof(buffer), mbedtls_ctr_drbg_random, &ctr_drbg);
    }
    mbedtls_mpi_free(&serial);
    mbedtls_x509write_crt_free(&crt);
    ERR_FAIL_COND_V_MSG(ret != 0, Ref<X509Certificate>(), "Failed to generate certificate: " + itos(ret));
    buffer[sizeof(buffer) - 1] = 0;

    Ref<X509CertificateMbedTLS> out(static_cast<X509CertificateMbedTLS *>(X509CertificateMbedTLS::create()));
    // The + 1 passes the terminating zero along, which the parser needs to recognise PEM.
    Error err = out->load_from_memory(buffer, int(strlen(reinterpret_cast<const char *>(buffer))) + 1);
    ERR_FAIL_COND_V(err != OK, Ref<X509Certificate>());
    return out;
}

// Signs a digest the caller has already computed; nothing is hashed here. The length must match
// the type exactly, for example 32 bytes for SHA-256. Each failure returns an empty array.
PoolByteArray CryptoMbedTLS::sign(HashingContext::HashType p_hash_type, PoolByteArray p_hash, Ref<CryptoKey> p_key) {
    int size = 0;
    mbedtls_md_type_t type = md_type_from_hashtype(p_hash_type, size);
    ERR_FAIL_COND_V_MSG(type == MBEDTLS_MD_NONE, PoolByteArray(), "Invalid hash type.");
    ERR_FAIL_COND_V_MSG(p_hash.size() != size, PoolByteArray(), "Invalid hash provided. Size must be " + itos(size));
    Ref<CryptoKeyMbedTLS> key = p_key;
    ERR_FAIL_COND_V_MSG(!key.is_valid(), PoolByteArray(), "Invalid key provided.");
    ERR_FAIL_COND_V_MSG(key->is_public_only(), PoolByteArray(), "Invalid key provided. Cannot sign with public_only keys.");
    // An RSA signature is as long as the modulus, so 1024 bytes are enough for keys of up to 8192
    // bits.
    unsigned char out[1024];
    size_t written = 0;
    PoolByteArray::Read hash = p_hash.read();
    int ret = mbedtls_pk_sign(key->get_context(), type, hash.ptr(), size_t(size), out, &written, mbedtls_ctr_drbg_random,
                              &ctr_drbg);
    ERR_FAIL_COND_V_MSG(ret, PoolByteArray(), "Error while signing: " + itos(ret));
    PoolByteArray result;
    ERR_FAIL_COND_V(result.resize(int(written)) != OK, PoolByteArray());
    memcpy(result.write().ptr(), out, written);
    return result;
}

// Takes the same kind of digest as sign() and accepts public-only keys, as only the public half is
// used. False means either that the signature does not match or that an argument was refused; the
// two differ only in the error printed.
bool CryptoMbedTLS::verify(HashingContext::HashType p_hash_type, PoolByteArray p_hash, PoolByteArray p_signature,
                           Ref<CryptoKey> p_key) {
    int size = 0;
    mbedtls_md_type_t type = md_type_from_hashtype(p_hash_type, size);
    ERR_FAIL_COND_V_MSG(type == MBEDTLS_MD_NONE, false, "Invalid hash type.");
    ERR_FAIL_COND_V_MSG(p_hash.size() != size, false, "Invalid hash provided. Size must be " + itos(size));
    Ref<CryptoKeyMbedTLS> key = p_key;
    ERR_FAIL_COND_V_MSG(!key.is_valid(), false, "Invalid key provided.");
    PoolByteArray::Read hash = p_hash.read();
    PoolByteArray::Read signature = p_signature.read();
    return mbedtls_pk_verify(key->get_context(), type, hash.ptr(), size_t(size), signature.ptr(),
                             size_t(p_signature.size())) == 0;
}

// Encrypts a single block directly with the public half, so the input size is bounded by the key.
// With the default PKCS#1 v1.5 padding, which takes at least 11 bytes, a 2048-bit RSA key accepts
// at most 256 - 11 = 245 bytes; longer input returns an empty array. The padding is random, so
// equal plaintexts give different results.
PoolByteArray CryptoMbedTLS::encrypt(Ref<CryptoKey> p_key, PoolByteArray p_plaintext) {
    Ref<CryptoKeyMbedTLS> key = p_key;
    ERR_FAIL_COND_V_MSG(!key.is_valid(), PoolByteArray(), "Invalid key provided.");
    unsigned char out[1024];
    size_t written = 0;
    PoolByteArray::Read in = p_plaintext.read();
    int ret = mbedtls_pk_encrypt(key->get_context(), in.ptr(), size_t(p_plaintext.size()), out, &written, sizeof(out),
                                 mbedtls_ctr_drbg_random, &ctr_drbg);
    ERR_FAIL_COND_V_MSG(ret, PoolByteArray(), "Error while encrypting: " + itos(ret));
    PoolByteArray result;
    ERR_FAIL_COND_V(result.resize(int(written)) != OK, PoolByteArray());
    memcpy(result.write().ptr(), out, written);
    return result;
}

// Reverses encrypt() and needs the private half. For RSA the ciphertext must be exactly as long as
// the modulus, 256 bytes for a 2048-bit key. An empty array can mean a failure or an empty
// plaintext.
PoolByteArray CryptoMbedTLS::decrypt(Ref<CryptoKey> p_key, PoolByteArray p_ciphertext) {
    Ref<CryptoKeyMbedTLS> key = p_key;
    ERR_FAIL_COND_V_MSG(!key.is_valid(), PoolByteArray(), "Invalid key provided.");
    ERR_FAIL_COND_V_MSG(key->is_public_only(), PoolByteArray(),
                        "Invalid key provided. Cannot decrypt using a public_only key.");
    unsigned char out[2048];
    size_t written = 0;
    PoolByteArray::Read in = p_ciphertext.read();
    int ret = mbedtls_pk_decrypt(key->get_context(), in.ptr(), size_t(p_ciphertext.size()), out, &written, sizeof(out),
                                 mbedtls_ctr_drbg_random, &ctr_drbg);
    ERR_FAIL_COND_V_MSG(ret, PoolByteArray(), "Error while decrypting: " + itos(ret));
    PoolByteArray result;
    ERR_FAIL_COND_V(result.resize(int(written)) != OK, PoolByteArray());
    memcpy(result.write().ptr(), out, written);
    // Clears the plaintext from the stack once it has been copied to the result.
    mbedtls_platform_zeroize(out, sizeof(out));
    return result;
}

// ---- HMAC -----------------------------------------------------------------------------------

HMACContext *HMACContextMbedTLS::create() {
    return memnew(HMACContextMbedTLS);
}

// Releases the digest state, then the struct that held it, and nulls ctx. Being harmless when ctx
// is null, it can run in finish() and again in the destructor.
void HMACContextMbedTLS::_free_ctx() {
    if (ctx) {
        mbedtls_md_free(static_cast<mbedtls_md_context_t *>(ctx));
        memdelete(static_cast<mbedtls_md_context_t *>(ctx));
        ctx = nullptr;
    }
}

HMACContextMbedTLS::~HMACContextMbedTLS() {
    _free_ctx();
}

// Opens an HMAC run; the calls go start(), update() as often as needed, then finish(). A second
// start() before finish() is refused, because ctx marks a run in progress.
Error HMACContextMbedTLS::start(HashingContext::HashType p_hash_type, PoolByteArray p_key) {
    ERR_FAIL_COND_V_MSG(ctx != nullptr, ERR_FILE_ALREADY_IN_USE, "HMACContext already started.");
    ERR_FAIL_COND_V_MSG(p_key.empty(), ERR_INVALID_PARAMETER, "Key must not be empty.");
    hash_type = p_hash_type;
    mbedtls_md_type_t type = CryptoMbedTLS::md_type_from_hashtype(p_hash_type, hash_len);
    // MD5 has a mapping in md_type_from_hashtype() but is not accepted for HMAC. The refusal comes
    // before anything is allocated, so ctx stays null and start() can be called again with another
    // type.
    const bool allowed = type == MBEDTLS_MD_SHA1 || type == MBEDTLS_MD_SHA256;
    ERR_FAIL_COND_V_MSG(!allowed, ERR_INVALID_PARAMETER, "Unsupported hash type.");
    mbedtls_md_context_t *md = memnew(mbedtls_md_context_t);
    // Stored before setup, so that _free_ctx() releases the struct even if a later step fails.
    ctx = md;
    mbedtls_md_init(md);
    // The last argument, 1, reserves the extra HMAC buffers that mbedtls_md_hmac_starts() needs.
    int ret = mbedtls_md_setup(md, mbedtls_md_info_from_type(type), 1);
    if (ret == 0) {
        PoolByteArray::Read key = p_key.read();
        ret = mbedtls_md_hmac_starts(md, key.ptr(), size_t(p_key.size()));
    }
    return ret ? FAILED : OK;
}

// Adds data to the running HMAC. Only the order of the bytes counts, not how they are split: "ab"
// followed by "c" gives the same result as "abc".
Error HMACContextMbedTLS::update(PoolByteArray p_data) {
    ERR_FAIL_COND_V_MSG(ctx == nullptr, ERR_INVALID_DATA, "Start must be called before update.");
    ERR_FAIL_COND_V_MSG(p_data.empty(), ERR_INVALID_PARAMETER, "Src must not be empty.");
    PoolByteArray::Read data = p_data.read();
    int ret = mbedtls_md_hmac_update(static_cast<mbedtls_md_context_t *>(ctx), data.ptr(), size_t(p_data.size()));
    return ret ? FAILED : OK;
}

PoolByteArray HMACContextMbedTLS::finish() {
    ERR_FAIL_COND_V_MSG(ctx == nullptr, PoolByteArray(), "Start must be called before finish.");
    ERR_FAIL_COND_V_MSG(hash_len == 0, PoolByteArray(), "Unsupported hash type.");
    PoolByteArray out;
    // Stays -1 when the resize fails, so that case is reported as an error too.
    int ret = -1;
    if (out.resize(hash_len) == OK) {
        PoolByteArray::Write w = out.write();
        ret = mbedtls_md_hmac_finish(static_cast<mbedtls_md_context_t *>(ctx), w.ptr());
    }
    // Runs whether or not the digest was produced, which ends the run and lets the same object be
    // started again with a new key.
    _free_ctx();
    hash_len = 0;
    ERR_FAIL_COND_V_MSG(ret, PoolByteArray(), "Error received while finishing HMAC");
    return out;
}
