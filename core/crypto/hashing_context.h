#ifndef VEXEL_HASHING_CONTEXT_H
#define VEXEL_HASHING_CONTEXT_H

// MD5, SHA-1 or SHA-256 of data fed in chunks: start(type), update(chunk)*, finish() -> digest.
// Idle until start; finish always ends the computation, after which any type may start again.
// One computation per object, used by one thread at a time. Scripts create it by name; a state still
// running when the last reference goes is wiped and freed with the object.

#include "core/object/reference.h"

class HashingContext : public Reference {
    VXCLASS(HashingContext, Reference);

public:
    enum HashType : int {
        HASH_MD5 = 0,    // 16-byte digest
        HASH_SHA1 = 1,   // 20-byte digest
        HASH_SHA256 = 2, // 32-byte digest
    };

private:
    // The running CryptoCore context (MD5Context, SHA1Context or SHA256Context, as `type` says);
    // null while idle.
    void *ctx = nullptr;
    HashType type = HASH_MD5; // the type of the last start, kept after finish

    void _create_ctx(HashType p_type);
    void _delete_ctx();

protected:
    static void _bind_methods();

public:
    HashingContext() {}
    ~HashingContext() override;

    // ERR_ALREADY_IN_USE while a computation runs (which goes on untouched); ERR_UNAVAILABLE for
    // an unknown type (the object stays idle).
    Error start(HashType p_type);
    // ERR_UNCONFIGURED while idle; FAILED for an empty chunk, which leaves the computation running.
    Error update(PoolByteArray p_chunk);
    // The digest; an empty array with a report while idle or when the hash fails. Idle afterwards.
    PoolByteArray finish();
};

VARIANT_ENUM_CAST(HashingContext::HashType)

#endif // VEXEL_HASHING_CONTEXT_H
