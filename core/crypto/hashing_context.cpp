#include "core/crypto/hashing_context.h"

#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

#include "core/object/class_db.h"
#include "core/os/memory.h"

namespace {

template <class T> T *alloc_zeroed() {
    T *state = static_cast<T *>(Memory::alloc_static(sizeof(T)));
    if (state) {
        memset(state, 0, sizeof(T));
    }
    return state;
}

} // namespace

Error HashingContext::_create_ctx(HashType p_type) {
    type = p_type;
    int ret = 0;
    switch (type) {
    case HASH_MD5: {
        mbedtls_md5_context *state = alloc_zeroed<mbedtls_md5_context>();
        if (!state) {
            return ERR_OUT_OF_MEMORY;
        }
        mbedtls_md5_init(state);
        ctx = state;
        ret = mbedtls_md5_starts_ret(state);
    } break;
    case HASH_SHA1: {
        mbedtls_sha1_context *state = alloc_zeroed<mbedtls_sha1_context>();
        if (!state) {
            return ERR_OUT_OF_MEMORY;
        }
        mbedtls_sha1_init(state);
        ctx = state;
        ret = mbedtls_sha1_starts_ret(state);
    } break;
    case HASH_SHA256: {
        mbedtls_sha256_context *state = alloc_zeroed<mbedtls_sha256_context>();
        if (!state) {
            return ERR_OUT_OF_MEMORY;
        }
        mbedtls_sha256_init(state);
        ctx = state;
        ret = mbedtls_sha256_starts_ret(state, 0); // SHA-256, not SHA-224
    } break;
    default:
        return ERR_UNAVAILABLE;
    }
    if (ret != 0) {
        _delete_ctx(); // never left half-started
        return FAILED;
    }
    return OK;
}

void HashingContext::_delete_ctx() {
    if (!ctx) {
        return;
    }
    // The library's free zeroes the state before it goes back to the allocator.
    switch (type) {
    case HASH_MD5:
        mbedtls_md5_free(static_cast<mbedtls_md5_context *>(ctx));
        break;
    case HASH_SHA1:
        mbedtls_sha1_free(static_cast<mbedtls_sha1_context *>(ctx));
        break;
    case HASH_SHA256:
        mbedtls_sha256_free(static_cast<mbedtls_sha256_context *>(ctx));
        break;
    }
    Memory::free_static(ctx);
    ctx = nullptr;
}

Error HashingContext::start(HashType p_type) {
    ERR_FAIL_COND_V(ctx != nullptr, ERR_ALREADY_IN_USE);
    Error err = _create_ctx(p_type);
    ERR_FAIL_COND_V(ctx == nullptr, ERR_UNAVAILABLE);
    return err;
}

Error HashingContext::update(PoolByteArray p_chunk) {
    ERR_FAIL_COND_V(ctx == nullptr, ERR_UNCONFIGURED);
    size_t len = p_chunk.size();
    ERR_FAIL_COND_V(len == 0, FAILED);
    PoolByteArray::Read r = p_chunk.read();
    int ret = 0;
    switch (type) {
    case HASH_MD5:
        ret = mbedtls_md5_update_ret(static_cast<mbedtls_md5_context *>(ctx), r.ptr(), len);
        break;
    case HASH_SHA1:
        ret = mbedtls_sha1_update_ret(static_cast<mbedtls_sha1_context *>(ctx), r.ptr(), len);
        break;
    case HASH_SHA256:
        ret = mbedtls_sha256_update_ret(static_cast<mbedtls_sha256_context *>(ctx), r.ptr(), len);
        break;
    }
    return ret == 0 ? OK : FAILED;
}

PoolByteArray HashingContext::finish() {
    ERR_FAIL_COND_V(ctx == nullptr, PoolByteArray());
    PoolByteArray out;
    Error err = FAILED;
    switch (type) {
    case HASH_MD5:
        if (out.resize(16) == OK) {
            PoolByteArray::Write w = out.write();
            err = mbedtls_md5_finish_ret(static_cast<mbedtls_md5_context *>(ctx), w.ptr()) == 0 ? OK : FAILED;
        }
        break;
    case HASH_SHA1:
        if (out.resize(20) == OK) {
            PoolByteArray::Write w = out.write();
            err = mbedtls_sha1_finish_ret(static_cast<mbedtls_sha1_context *>(ctx), w.ptr()) == 0 ? OK : FAILED;
        }
        break;
    case HASH_SHA256:
        if (out.resize(32) == OK) {
            PoolByteArray::Write w = out.write();
            err = mbedtls_sha256_finish_ret(static_cast<mbedtls_sha256_context *>(ctx), w.ptr()) == 0 ? OK : FAILED;
        }
        break;
    }
    _delete_ctx();
    ERR_FAIL_COND_V(err != OK, PoolByteArray());
    return out;
}

void HashingContext::_bind_methods() {
    ClassDB::bind_method("start", &HashingContext::start);
    ClassDB::bind_method("update", &HashingContext::update);
    ClassDB::bind_method("finish", &HashingContext::finish);

    ClassDB::bind_integer_constant(get_class_static(), "HashType", "HASH_MD5", HASH_MD5);
    ClassDB::bind_integer_constant(get_class_static(), "HashType", "HASH_SHA1", HASH_SHA1);
    ClassDB::bind_integer_constant(get_class_static(), "HashType", "HASH_SHA256", HASH_SHA256);
}

HashingContext::~HashingContext() {
    _delete_ctx();
}
