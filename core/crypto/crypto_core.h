#ifndef VEXEL_CRYPTO_CORE_H
#define VEXEL_CRYPTO_CORE_H

// CryptoCore: the base64 coder of the crypto library (RFC 4648 alphabet, "=" padding, no line
// breaks on output). Stateless: any thread may call it.

#include <cstddef>
#include <cstdint>

#include "core/error/error_list.h"
#include "core/string/ustring.h"

class CryptoCore {
public:
    // The base64 text of p_length bytes; empty for no bytes or when the coder fails.
    static String b64_encode_str(const uint8_t *p_src, int p_length);
    // Decodes p_src_length characters into p_dst (p_dst_size bytes); *r_len receives the decoded
    // length. Fails on text outside the alphabet or a misplaced "=", and when the decoded bytes need
    // more room than p_dst_size; p_dst is then not to be used.
    static Error b64_decode(uint8_t *p_dst, int p_dst_size, size_t *r_len, const uint8_t *p_src, int p_src_length);
};

#endif // VEXEL_CRYPTO_CORE_H
