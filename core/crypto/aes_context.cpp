#include "core/crypto/aes_context.h"

#include <mbedtls/aes.h>

#include <cstring>

#include "core/object/class_db.h"
#include "core/os/memory.h"

AESContext::AESContext() {
    mbedtls_aes_context *state = static_cast<mbedtls_aes_context *>(Memory::alloc_static(sizeof(mbedtls_aes_context)));
    if (state) {
        memset(state, 0, sizeof(mbedtls_aes_context));
        mbedtls_aes_init(state);
    }
    ctx = state;
}

AESContext::~AESContext() {
    if (ctx) {
        // The library's free wipes the key schedule before it goes back to the allocator.
        mbedtls_aes_free(static_cast<mbedtls_aes_context *>(ctx));
        Memory::free_static(ctx);
    }
}

Error AESContext::start(Mode p_mode, PoolByteArray p_key, PoolByteArray p_iv) {
    ERR_FAIL_COND_V_MSG(mode != MODE_MAX, ERR_ALREADY_IN_USE,
                        "AESContext already started. Call 'finish' before starting a new one.");
    ERR_FAIL_COND_V_MSG(p_mode < 0 || p_mode >= MODE_MAX, ERR_INVALID_PARAMETER, "Invalid mode requested.");
    const int key_bits = p_key.size() * 8;
    ERR_FAIL_COND_V_MSG(key_bits != 128 && key_bits != 256, ERR_INVALID_PARAMETER,
                        "AES key must be either 16 or 32 bytes");
    if (p_mode == MODE_CBC_ENCRYPT || p_mode == MODE_CBC_DECRYPT) {
        ERR_FAIL_COND_V_MSG(p_iv.size() != 16, ERR_INVALID_PARAMETER,
                            "The initialization vector (IV) must be exactly 16 bytes.");
        iv = PoolByteArray();
        iv.append_array(p_iv);
    }
    ERR_FAIL_NULL_V(ctx, ERR_OUT_OF_MEMORY);
    mbedtls_aes_context *state = static_cast<mbedtls_aes_context *>(ctx);
    PoolByteArray::Read key = p_key.read();
    // The size was checked above, which is all the schedule can refuse.
    if (p_mode == MODE_ECB_ENCRYPT || p_mode == MODE_CBC_ENCRYPT) {
        mbedtls_aes_setkey_enc(state, key.ptr(), key_bits);
    } else {
        mbedtls_aes_setkey_dec(state, key.ptr(), key_bits);
    }
    mode = p_mode;
    return OK;
}

PoolByteArray AESContext::update(PoolByteArray p_src) {
    ERR_FAIL_COND_V_MSG(mode < 0 || mode >= MODE_MAX, PoolByteArray(),
                        "AESContext not started. Call 'start' before calling 'update'.");
    const int len = p_src.size();
    ERR_FAIL_COND_V_MSG(len % 16, PoolByteArray(),
                        "The number of bytes to be encrypted must be multiple of 16. Add padding if needed");
    PoolByteArray out;
    ERR_FAIL_COND_V(out.resize(len) != OK, PoolByteArray());
    if (len == 0) {
        return out;
    }
    mbedtls_aes_context *state = static_cast<mbedtls_aes_context *>(ctx);
    PoolByteArray::Read src = p_src.read();
    PoolByteArray::Write dst = out.write();
    int err = 0;
    switch (mode) {
    case MODE_ECB_ENCRYPT:
    case MODE_ECB_DECRYPT: {
        const int direction = mode == MODE_ECB_ENCRYPT ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT;
        for (int i = 0; i < len && err == 0; i += 16) {
            err = mbedtls_aes_crypt_ecb(state, direction, src.ptr() + i, dst.ptr() + i);
        }
    } break;
    case MODE_CBC_ENCRYPT:
    case MODE_CBC_DECRYPT: {
        const int direction = mode == MODE_CBC_ENCRYPT ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT;
        PoolByteArray::Write chain = iv.write();
        err = mbedtls_aes_crypt_cbc(state, direction, len, chain.ptr(), src.ptr(), dst.ptr());
    } break;
    default:
        break;
    }
    ERR_FAIL_COND_V(err != 0, PoolByteArray());
    return out;
}

PoolByteArray AESContext::get_iv_state() {
    ERR_FAIL_COND_V_MSG(mode != MODE_CBC_ENCRYPT && mode != MODE_CBC_DECRYPT, PoolByteArray(),
                        "Calling 'get_iv_state' only makes sense when the context is started in CBC mode.");
    PoolByteArray copy;
    copy.append_array(iv);
    return copy;
}

void AESContext::finish() {
    mode = MODE_MAX;
    iv = PoolByteArray();
}

void AESContext::_bind_methods() {
    ClassDB::bind_method("start", &AESContext::start, PoolByteArray());
    ClassDB::bind_method("update", &AESContext::update);
    ClassDB::bind_method("get_iv_state", &AESContext::get_iv_state);
    ClassDB::bind_method("finish", &AESContext::finish);

    ClassDB::bind_integer_constant(get_class_static(), "", "MODE_ECB_ENCRYPT", MODE_ECB_ENCRYPT);
    ClassDB::bind_integer_constant(get_class_static(), "", "MODE_ECB_DECRYPT", MODE_ECB_DECRYPT);
    ClassDB::bind_integer_constant(get_class_static(), "", "MODE_CBC_ENCRYPT", MODE_CBC_ENCRYPT);
    ClassDB::bind_integer_constant(get_class_static(), "", "MODE_CBC_DECRYPT", MODE_CBC_DECRYPT);
    ClassDB::bind_integer_constant(get_class_static(), "", "MODE_MAX", MODE_MAX);
}
