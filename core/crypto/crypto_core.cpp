#include "core/crypto/crypto_core.h"

#include <mbedtls/base64.h>

#include "core/templates/vector.h"

String CryptoCore::b64_encode_str(const uint8_t *p_src, int p_length) {
    if (!p_src || p_length <= 0) {
        return String();
    }
    const size_t size = (size_t)p_length / 3 * 4 + 5;
    Vector<uint8_t> buffer;
    if (buffer.resize((int)size) != OK) {
        return String();
    }
    size_t written = 0;
    if (mbedtls_base64_encode(buffer.ptrw(), size, &written, p_src, (size_t)p_length) != 0) {
        return String();
    }
    buffer.write[(int)written] = 0; // the coder leaves room for it
    return String((const char *)buffer.ptr());
}

Error CryptoCore::b64_decode(uint8_t *p_dst, int p_dst_size, size_t *r_len, const uint8_t *p_src, int p_src_length) {
    if (p_src_length <= 0) {
        *r_len = 0;
        return OK;
    }
    const int ret = mbedtls_base64_decode(p_dst, (size_t)MAX(p_dst_size, 0), r_len, p_src, (size_t)p_src_length);
    return ret == 0 ? OK : FAILED;
}
