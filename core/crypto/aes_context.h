#ifndef VEXEL_AES_CONTEXT_H
#define VEXEL_AES_CONTEXT_H

// AES-128 or AES-256 over whole 16-byte blocks: start(mode, key, iv), update(data)*, finish().
// ECB blocks are independent; in CBC the chaining value carries over from one update to the next,
// so data may be fed in chunks. No padding is added or removed. Scripts create it by name.

#include "core/crypto/crypto_core.h"
#include "core/object/reference.h"

class AESContext : public Reference {
    VXCLASS(AESContext, Reference);

public:
    enum Mode : int {
        MODE_ECB_ENCRYPT = 0,
        MODE_ECB_DECRYPT = 1,
        MODE_CBC_ENCRYPT = 2,
        MODE_CBC_DECRYPT = 3,
        MODE_MAX = 4, // not started
    };

private:
    Mode mode = MODE_MAX;
    CryptoCore::AESContext ctx; // the key schedule: kept by finish, overwritten by the next start
    PoolByteArray iv;           // the CBC chaining value; empty until a CBC start and after finish

protected:
    static void _bind_methods();

public:
    AESContext() {}

    // ERR_ALREADY_IN_USE until finish; ERR_INVALID_PARAMETER for an unknown mode, a key that is
    // not 16 or 32 bytes, or (CBC) an IV that is not 16 bytes. The caller's arrays are not written.
    Error start(Mode p_mode, PoolByteArray p_key, PoolByteArray p_iv = PoolByteArray());
    // The encrypted or decrypted bytes; empty, with a report, before start or when the size is not
    // a multiple of 16.
    PoolByteArray update(PoolByteArray p_src);
    // The current CBC chaining value (the last ciphertext block seen once data went through).
    PoolByteArray get_iv_state();
    void finish();
};

VARIANT_ENUM_CAST(AESContext::Mode)

#endif // VEXEL_AES_CONTEXT_H
