#ifndef VEXEL_CRYPTO_CORE_H
#define VEXEL_CRYPTO_CORE_H

// CryptoCore: the core's thin layer over the crypto library, usable without the TLS back end:
// streaming MD5, SHA-1 and SHA-256 contexts, an AES key-schedule context, one-shot MD5 and the
// base64 coder (RFC 4648 alphabet, "=" padding, no line breaks on output).
//
// Each context owns one library state, allocated on construction and wiped with zeroes before it is
// freed on destruction; contexts share nothing and cannot be copied, so each is used by one thread at
// a time. The static functions keep no state: any thread may call them. Every operation answers OK
// when the library call succeeds and FAILED otherwise (ERR_OUT_OF_MEMORY when the state could not be
// allocated).

#include <cstddef>
#include <cstdint>

#include "core/error/error_list.h"
#include "core/string/ustring.h"

class CryptoCore {
public:
    class MD5Context {
        void *ctx = nullptr; // the library state; null only when its allocation failed

    public:
        MD5Context();
        ~MD5Context();
        MD5Context(const MD5Context &) = delete;
        MD5Context &operator=(const MD5Context &) = delete;

        // Loads the initial state; call again to restart.
        [[nodiscard]] Error start();
        [[nodiscard]] Error update(const uint8_t *p_src, size_t p_len);
        // Writes the 16-byte digest.
        [[nodiscard]] Error finish(unsigned char r_hash[16]);
    };

    class SHA1Context {
        void *ctx = nullptr; // the library state; null only when its allocation failed

    public:
        SHA1Context();
        ~SHA1Context();
        SHA1Context(const SHA1Context &) = delete;
        SHA1Context &operator=(const SHA1Context &) = delete;

        [[nodiscard]] Error start();
        [[nodiscard]] Error update(const uint8_t *p_src, size_t p_len);
        // Writes the 20-byte digest.
        [[nodiscard]] Error finish(unsigned char r_hash[20]);
    };

    class SHA256Context {
        void *ctx = nullptr; // the library state; null only when its allocation failed

    public:
        SHA256Context();
        ~SHA256Context();
        SHA256Context(const SHA256Context &) = delete;
        SHA256Context &operator=(const SHA256Context &) = delete;

        [[nodiscard]] Error start();
        [[nodiscard]] Error update(const uint8_t *p_src, size_t p_len);
        // Writes the 32-byte digest.
        [[nodiscard]] Error finish(unsigned char r_hash[32]);
    };

    // One key schedule, for one direction: the last set_*_key call decides which.
    class AESContext {
        void *ctx = nullptr; // the library state; null only when its allocation failed

    public:
        AESContext();
        ~AESContext();
        AESContext(const AESContext &) = delete;
        AESContext &operator=(const AESContext &) = delete;

        // p_bits: 128, 192 or 256; other sizes fail.
        [[nodiscard]] Error set_encrypt_key(const uint8_t *p_key, int p_bits);
        [[nodiscard]] Error set_decrypt_key(const uint8_t *p_key, int p_bits);
        // One 16-byte block.
        [[nodiscard]] Error encrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]);
        [[nodiscard]] Error decrypt_ecb(const uint8_t p_src[16], uint8_t r_dst[16]);
        // p_length bytes, a multiple of 16 (else FAILED with nothing written). r_iv is the chaining
        // value and is left at the last ciphertext block, so consecutive calls continue one stream.
        [[nodiscard]] Error encrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst);
        [[nodiscard]] Error decrypt_cbc(size_t p_length, uint8_t r_iv[16], const uint8_t *p_src, uint8_t *r_dst);
    };

    // The base64 text of p_src_len bytes; empty for no bytes or when the coder fails.
    static String b64_encode_to_string(const uint8_t *p_src, int p_src_len);
    // Decodes p_src_length characters into p_dst (p_dst_size bytes); *r_len receives the decoded
    // length. Fails on text outside the alphabet or a misplaced "=", and when the decoded bytes need
    // more room than p_dst_size; p_dst is then not to be used.
    [[nodiscard]] static Error b64_decode(uint8_t *p_dst, int p_dst_size, size_t *r_len, const uint8_t *p_src,
                                          int p_src_length);
    // The 16-byte MD5 digest of p_src_len bytes.
    [[nodiscard]] static Error md5(const uint8_t *p_src, size_t p_src_len, unsigned char r_hash[16]);
};

#endif // VEXEL_CRYPTO_CORE_H
