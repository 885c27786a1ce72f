/*
 * Encrypts or decrypts byte arrays with AES, as a small state machine whose state is the mode. A
 * start that passes its checks builds the key schedule for one direction and sets the mode; update
 * then picks the block routine by that mode, and finish returns to MODE_MAX, which lets start be
 * called again. In CBC the stored IV is rewritten by update, so chunks must be fed in stream
 * order.
 */
#include "core/crypto/aes_context.h"

#include "core/object/class_db.h"
#include "core/os/memory.h"

Error AESContext::start(Mode p_mode, PoolByteArray p_key, PoolByteArray p_iv) {
    ERR_FAIL_COND_V_MSG(mode != MODE_MAX, ERR_ALREADY_IN_USE,
                        "AESContext already started. Call 'finish' before starting a new one.");
    // MODE_MAX is refused too, since storing it would leave the context marked as not started.
    ERR_FAIL_COND_V_MSG(p_mode < 0 || p_mode >= MODE_MAX, ERR_INVALID_PARAMETER, "Invalid mode requested.");
    const int key_bits = p_key.size() * 8;
    ERR_FAIL_COND_V_MSG(key_bits != 128 && key_bits != 256, ERR_INVALID_PARAMETER,
                        "AES key must be either 16 or 32 bytes");
    if (p_mode == MODE_CBC_ENCRYPT || p_mode == MODE_CBC_DECRYPT) {
        ERR_FAIL_COND_V_MSG(p_iv.size() != 16, ERR_INVALID_PARAMETER,
                            "The initialization vector (IV) must be exactly 16 bytes.");
        // The IV goes into a fresh array because update writes the chaining value in place. ECB
        // ignores p_iv and leaves this member empty.
        iv = PoolByteArray();
        iv.append_array(p_iv);
    }
    PoolByteArray::Read key = p_key.read();
    // The size was checked above, which is all a schedule can refuse; should its state be missing
    // (allocation failed), every block operation fails and update reports it.
    if (p_mode == MODE_ECB_ENCRYPT || p_mode == MODE_CBC_ENCRYPT) {
        (void)ctx.set_encrypt_key(key.ptr(), key_bits);
    } else {
        (void)ctx.set_decrypt_key(key.ptr(), key_bits);
    }
    // Set last, so a refused start leaves the context unstarted and start can be tried again.
    mode = p_mode;
    return OK;
}

PoolByteArray AESContext::update(PoolByteArray p_src) {
    ERR_FAIL_COND_V_MSG(mode < 0 || mode >= MODE_MAX, PoolByteArray(),
                        "AESContext not started. Call 'start' before calling 'update'.");
    const int len = p_src.size();
    // 32 bytes pass as two blocks; 20 leave a remainder of 4 and are refused.
    ERR_FAIL_COND_V_MSG(len % 16, PoolByteArray(),
                        "The number of bytes to be encrypted must be multiple of 16. Add padding if needed");
    PoolByteArray out;
    ERR_FAIL_COND_V(out.resize(len) != OK, PoolByteArray());
    // Empty input is valid and gives the same empty array as a failure, but without an error
    // report; the chaining value stays as it was.
    if (len == 0) {
        return out;
    }
    PoolByteArray::Read src = p_src.read();
    PoolByteArray::Write dst = out.write();
    Error err = OK;
    switch (mode) {
    case MODE_ECB_ENCRYPT:
        // For 32 bytes, i takes 0 and 16; the first failing block ends the loop.
        for (int i = 0; i < len && err == OK; i += 16) {
            err = ctx.encrypt_ecb(src.ptr() + i, dst.ptr() + i);
        }
        break;
    case MODE_ECB_DECRYPT:
        for (int i = 0; i < len && err == OK; i += 16) {
            err = ctx.decrypt_ecb(src.ptr() + i, dst.ptr() + i);
        }
        break;
    case MODE_CBC_ENCRYPT: {
        PoolByteArray::Write chain = iv.write();
        err = ctx.encrypt_cbc(len, chain.ptr(), src.ptr(), dst.ptr());
    } break;
    case MODE_CBC_DECRYPT: {
        PoolByteArray::Write chain = iv.write();
        err = ctx.decrypt_cbc(len, chain.ptr(), src.ptr(), dst.ptr());
    } break;
    case MODE_MAX:
        break;
    }
    // Output from blocks done before a failure is dropped, so a caller gets the full length or
    // nothing.
    ERR_FAIL_COND_V(err != OK, PoolByteArray());
    return out;
}

PoolByteArray AESContext::get_iv_state() {
    ERR_FAIL_COND_V_MSG(mode != MODE_CBC_ENCRYPT && mode != MODE_CBC_DECRYPT, PoolByteArray(),
                        "Calling 'get_iv_state' only makes sense when the context is started in CBC mode.");
    // A separate copy keeps later updates from changing what the caller holds.
    PoolByteArray copy;
    copy.append_array(iv);
    return copy;
}

// Read get_iv_state before this call if the chaining value is still needed; afterwards it reports
// an error.
void AESContext::finish() {
    mode = MODE_MAX;
    iv = PoolByteArray();
}

void AESContext::_bind_methods() {
    // The extra argument is the default for p_iv: scripts may omit it in ECB, while in CBC its
    // size of 0 fails the 16-byte check.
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
