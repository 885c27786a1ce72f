/*
 * Computes a digest over chunks by forwarding to one of three CryptoCore contexts, picked at run
 * time. start creates the context, update feeds it, and finish takes the digest and destroys it.
 * The context is held as a void pointer, so type must keep naming its real class for as long as it
 * exists: with_context and _delete_ctx both cast by it. A null ctx means idle.
 */
#include "core/crypto/hashing_context.h"

#include "core/crypto/crypto_core.h"
#include "core/object/class_db.h"
#include "core/os/memory.h"

namespace {

// Runs p_action on the context as the type it was made for.
template <class F> Error with_context(HashingContext::HashType p_type, void *p_ctx, F p_action) {
    // p_type must be the type p_ctx was created with, as the cast is unchecked. p_action is
    // compiled once for each context class, which works because the three share their method
    // names.
    switch (p_type) {
    case HashingContext::HASH_MD5:
        return p_action(*static_cast<CryptoCore::MD5Context *>(p_ctx));
    case HashingContext::HASH_SHA1:
        return p_action(*static_cast<CryptoCore::SHA1Context *>(p_ctx));
    case HashingContext::HASH_SHA256:
        return p_action(*static_cast<CryptoCore::SHA256Context *>(p_ctx));
    }
    // Reached only for a value outside the enumeration, which HashType can hold because its
    // underlying type is int.
    return ERR_BUG;
}

int digest_size(HashingContext::HashType p_type) {
    switch (p_type) {
    case HashingContext::HASH_MD5:
        return 16;
    case HashingContext::HASH_SHA1:
        return 20;
    case HashingContext::HASH_SHA256:
        return 32;
    }
    return 0;
}

} // namespace

void HashingContext::_create_ctx(HashType p_type) {
    type = p_type;
    switch (type) {
    case HASH_MD5:
        ctx = memnew(CryptoCore::MD5Context);
        break;
    case HASH_SHA1:
        ctx = memnew(CryptoCore::SHA1Context);
        break;
    case HASH_SHA256:
        ctx = memnew(CryptoCore::SHA256Context);
        break;
    // The null is what start turns into ERR_UNAVAILABLE.
    default:
        ctx = nullptr;
        break;
    }
}

// Casts back to the real class first, because deleting through a void pointer would run no
// destructor. Clearing ctx at the end lets the destructor call this again after finish without
// freeing twice.
void HashingContext::_delete_ctx() {
    if (!ctx) {
        return;
    }
    // Each CryptoCore context zeroes its library state before it frees it.
    switch (type) {
    case HASH_MD5:
        memdelete(static_cast<CryptoCore::MD5Context *>(ctx));
        break;
    case HASH_SHA1:
        memdelete(static_cast<CryptoCore::SHA1Context *>(ctx));
        break;
    case HASH_SHA256:
        memdelete(static_cast<CryptoCore::SHA256Context *>(ctx));
        break;
    }
    ctx = nullptr;
}

Error HashingContext::start(HashType p_type) {
    // Only finish and the destructor clear ctx, so a running computation must be finished before
    // the next start.
    ERR_FAIL_COND_V(ctx != nullptr, ERR_ALREADY_IN_USE);
    _create_ctx(p_type);
    ERR_FAIL_COND_V(ctx == nullptr, ERR_UNAVAILABLE);
    return with_context(type, ctx, [](auto &r_context) { return r_context.start(); });
}

Error HashingContext::update(PoolByteArray p_chunk) {
    ERR_FAIL_COND_V(ctx == nullptr, ERR_UNCONFIGURED);
    const size_t len = p_chunk.size();
    ERR_FAIL_COND_V(len == 0, FAILED);
    PoolByteArray::Read r = p_chunk.read();
    const Error err = with_context(type, ctx, [&](auto &r_context) { return r_context.update(r.ptr(), len); });
    // Folds codes such as ERR_OUT_OF_MEMORY into FAILED.
    return err == OK ? OK : FAILED;
}

PoolByteArray HashingContext::finish() {
    ERR_FAIL_COND_V(ctx == nullptr, PoolByteArray());
    PoolByteArray out;
    Error err = out.resize(digest_size(type));
    if (err == OK) {
        // This inner block ends the write access before the array is returned.
        PoolByteArray::Write w = out.write();
        err = with_context(type, ctx, [&](auto &r_context) { return r_context.finish(w.ptr()); });
    }
    _delete_ctx(); // the run ends here whether or not the digest came out
    ERR_FAIL_COND_V(err != OK, PoolByteArray());
    return out;
}

void HashingContext::_bind_methods() {
    ClassDB::bind_method("start", &HashingContext::start);
    ClassDB::bind_method("update", &HashingContext::update);
    ClassDB::bind_method("finish", &HashingContext::finish);

    // Plain constants of the class: the typed arguments carry the enumeration.
    ClassDB::bind_integer_constant(get_class_static(), "", "HASH_MD5", HASH_MD5);
    ClassDB::bind_integer_constant(get_class_static(), "", "HASH_SHA1", HASH_SHA1);
    ClassDB::bind_integer_constant(get_class_static(), "", "HASH_SHA256", HASH_SHA256);
}

HashingContext::~HashingContext() {
    _delete_ctx();
}
