/*
 * Wraps the mbedtls hash, AES and base64 calls so that callers see engine Error codes and no
 * library types. Each context class gets its state from new_state in its constructor and gives it
 * back through delete_state in its destructor; in between, an operation first checks that the
 * state exists, then casts it to the library type and passes the call on. A hash runs start,
 * update as often as needed, then finish; AES needs a key set before it processes blocks. The
 * one-shot functions at the end use no context.
 */
#include "core/crypto/crypto_core.h"

#include <cstring>

#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/templates/vector.h"

namespace {

// A zero-filled library state from the engine's allocator, initialised by p_init; null when the
// allocation fails.
template <class T> void *new_state(void (*p_init)(T *)) {
    // T is a plain C struct, so raw memory, zeroes and p_init take the place of a constructor.
    T *state = static_cast<T *>(Memory::alloc_static(sizeof(T)));
    if (state) {
        memset(state, 0, sizeof(T));
        p_init(state);
    }
    return state;
}

// The library's free overwrites the whole state with zeroes before it goes back to the allocator.
template <class T> void delete_state(void *p_state, void (*p_free)(T *)) {
    // T must be the type given to new_state, since nothing can check the void pointer. A null
    // state, left by a failed allocation, is skipped.
    if (p_state) {
        p_free(static_cast<T *>(p_state));
        Memory::free_static(p_state);
    }
}

// The library answers 0 for success and a distinct code for each kind of error; the kind is lost
// here.
Error result_of(int p_ret) {
    return p_ret == 0 ? OK : FAILED;
}

} // namespace

// Both macros use the ctx member of the method they are expanded in, and CONTEXT_CHECK returns
// from that method, so it fits only methods that return Error.
#define CONTEXT_STATE(m_type) static_cast<m_type *>(ctx)
#define CONTEXT_CHECK() ERR_FAIL_COND_V(!ctx, ERR_OUT_OF_MEMORY)

// MD5

CryptoCore::MD5Context::MD5Context() : ctx(new_state<mbedtls_md5_context>(mbedtls_md5_init)) {}

CryptoCore::MD5Context::~MD5Context() {
    delete_state<mbedtls_md5_context>(ctx, mbedtls_md5_free);
}

Error CryptoCore::MD5Context::start() {
    CONTEXT_CHECK();
    return result_of(mbedtls_md5_starts_ret(CONTEXT_STATE(mbedtls_md5_context)));
}

// The library keeps an incomplete 64-byte block in its state, so chunk boundaries do not alter the
// digest: "ab" then "c" hashes as "abc".
Error CryptoCore::MD5Context::update(const uint8_t *p_src, size_t p_len) {
    CONTEXT_CHECK();
    return result_of(mbedtls_md5_update_ret(CONTEXT_STATE(mbedtls_md5_context), p_src, p_len));
}

// Finishing adds the padding and the message length, so hashing another message needs a new start.
Error CryptoCore::MD5Context::finish(unsigned char r_hash[16]) {
    CONTEXT_CHECK();
    return result_of(mbedtls_md5_finish_ret(CONTEXT_STATE(mbedtls_md5_context), r_hash));
}

// SHA-1

CryptoCore::SHA1Context::SHA1Context() : ctx(new_state<mbedtls_sha1_context>(mbedtls_sha1_init)) {}

CryptoCore::SHA1Context::~SHA1Context() {
    delete_state<mbedtls_sha1_context>(ctx, mbedtls_sha1_free);
}

Error CryptoCore::SHA1Context::start() {
    CONTEXT_CHECK();
    return result_of(mbedtls_sha1_starts_ret(CONTEXT_STATE(mbedtls_sha1_context)));
}

Error CryptoCore::SHA1Context::update(const uint8_t *p_src, size_t p_len) {
    CONTEXT_CHECK();
    return result_of(mbedtls_sha1_update_ret(CONTEXT_STATE(mbedtls_sha1_context), p_src, p_len));
}

// The array size in the parameter is not enforced, as it decays to a pointer: the caller must
// provide all 20 bytes.
Error CryptoCore::SHA1Context::finish(unsigned char r_hash[20]) {
    CONTEXT_CHECK();
    return result_of(mbedtls_sha1_finish_ret(CONTEXT_STATE(mbedtls_sha1_context), r_hash));
}

// SHA-256

CryptoCore::SHA256Context::SHA256Context() : ctx(new_state<mbedtls_sha256_context>(mbedtls_sha256_init)) {}

CryptoCore::SHA256Context::~SHA256Context() {
    delete_state<mbedtls_sha256_context>(ctx, mbedtls_sha256_free);
}

Error CryptoCore::SHA256Context::start() {
    CONTEXT_CHECK();
    return result_of(mbedtls_sha256_starts_ret(CONTEXT_STATE(mbedtls_sha256_context), 0)); // 0: not SHA-224
}

Error CryptoCore::SHA256Context::update(const uint8_t *p_src, size_t p_len) {
    CONTEXT_CHECK();
    return result_of(mbedtls_sha256_update_ret(CONTEXT_STATE(mbedtls_sha256_context), p_src, p_len));
}

Error CryptoCore::SHA256Context::finish(unsigned char r_hash[32]) {
    CONTEXT_CHECK();
    return result_of(mbedtls_sha256_finish_ret(CONTEXT_STATE(mbedtls_sha256_context), r_hash));
}

// AES

CryptoCore::AESContext::AESContext() : ctx(new_state<mbedtls_aes_context>(mbedtls_aes_init)) {}

CryptoCore::AESContext::~AESContext() {
    delete_state<mbedtls_aes_context>(ctx, mbedtls_aes_free);
}

// Expands the key into round keys kept in the state, so p_key is not needed after the call.
Error CryptoCore::AESContext::set_encrypt_key(const uint8_t *p_key, int p_bits) {
    CONTEXT_CHECK();
    return result_of(mbedtls_aes_setkey_enc(CONTEXT_STATE(mbedtls_aes_context), p_key, p_bits));
}

Error CryptoCore::AESContext::set_decrypt_key(const uint8_t *p_key, int p_bits) {
    CONTEXT_CHECK();
    return result_of(mbedtls_aes_setkey_dec(CONTEXT_STATE(mbedtls_aes_context), p_key, p_bits));
}

Error CryptoCore::AESContext::encrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]) {
    CONTEXT_CHECK();
    return result_of(mbedtls_aes_crypt_ecb(CONTEXT_STATE(mbedtls_aes_context), MBEDTLS_AES_ENCRYPT, p_src, r_dst));
}

// The mode argument does not convert the schedule: set_decrypt_key must be the last key call
// before this, as set_encrypt_key must be before encrypt_ecb.
Error CryptoCore::AESContext::decrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]) {
    CONTEXT_CHECK();
    return result_of(mbedtls_aes_crypt_ecb(CONTEXT_STATE(mbedtls_aes_context), MBEDTLS_AES_DECRYPT, p_src, r_dst));
}

// The library refuses a length that is not a multiple of 16 before it touches the chaining value or
// the output.
Error CryptoCore::AESContext::encrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst) {
    CONTEXT_CHECK();
    return result_of(
        mbedtls_aes_crypt_cbc(CONTEXT_STATE(mbedtls_aes_context), MBEDTLS_AES_ENCRYPT, p_length, r_iv, p_src, r_dst));
}

// Because r_iv is overwritten, decrypting the same data again needs the original value put back
// first.
Error CryptoCore::AESContext::decrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst) {
    CONTEXT_CHECK();
    return result_of(
        mbedtls_aes_crypt_cbc(CONTEXT_STATE(mbedtls_aes_context), MBEDTLS_AES_DECRYPT, p_length, r_iv, p_src, r_dst));
}

#undef CONTEXT_STATE
#undef CONTEXT_CHECK

// One-shot functions

String CryptoCore::b64_encode_to_string(const uint8_t *p_src, int p_src_len) {
    if (!p_src || p_src_len <= 0) {
        return String();
    }
    // Four characters for each full group of three bytes, then 5 for a partial group and the
    // terminating zero. 4 bytes give 1 * 4 + 5 = 9, exactly eight characters and the zero; 3 bytes
    // also give 9, though 5 would do.
    const size_t size = (size_t)p_src_len / 3 * 4 + 5;
    Vector<uint8_t> buffer;
    if (buffer.resize((int)size) != OK) {
        return String();
    }
    size_t written = 0;
    if (mbedtls_base64_encode(buffer.ptrw(), size, &written, p_src, (size_t)p_src_len) != 0) {
        return String();
    }
    buffer.write[(int)written] = 0; // the coder leaves room for it
    return String((const char *)buffer.ptr());
}

Error CryptoCore::b64_decode(uint8_t *p_dst, int p_dst_size, size_t *r_len, const uint8_t *p_src, int p_src_length) {
    // Empty input succeeds with length 0 and never touches p_dst.
    if (p_src_length <= 0) {
        *r_len = 0;
        return OK;
    }
    // A negative size would convert to a huge size_t and defeat the library's room check. MAX
    // makes it 0, so text that decodes to at least one byte then fails.
    const int ret = mbedtls_base64_decode(p_dst, (size_t)MAX(p_dst_size, 0), r_len, p_src, (size_t)p_src_length);
    return result_of(ret);
}

Error CryptoCore::md5(const uint8_t *p_src, size_t p_src_len, unsigned char r_hash[16]) {
    return result_of(mbedtls_md5_ret(p_src, p_src_len, r_hash));
}
