/*
 * Checks the AES class that scripts use, first against known vectors and then through its
 * refusals. Test data is hex text, turned into byte arrays for start and update and back into hex
 * for the comparison, so a mismatch prints readably. Runs go start, update, finish, and a context
 * is reused for several runs because finish makes it ready for the next start. The last test takes
 * the other way in: it creates the object by class name and calls start with variants.
 */
#include "core/crypto/aes_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Each pair of digits becomes one byte, so "0011" gives 0x00 and 0x11. The bound i + 1 < size lets
// an empty string give an empty array and drops a lone last digit; a pair such as "zz" makes
// std::stoi throw.
PoolByteArray from_hex(const std::string &p_hex) {
    PoolByteArray out;
    for (size_t i = 0; i + 1 < p_hex.size(); i += 2) {
        out.push_back((uint8_t)std::stoi(p_hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The high half of the byte comes first and letters are lower case (0x1f gives "1f"), so expected
// strings have to be written in lower case to compare equal.
std::string hex(const PoolByteArray &p_bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    PoolByteArray::Read r = p_bytes.read();
    for (int i = 0; i < p_bytes.size(); i++) {
        out += digits[r[i] >> 4];
        out += digits[r[i] & 15];
    }
    return out;
}

// The published example vectors of the AES standard and of the CBC mode's recommendation.
const char *const KEY_128 = "000102030405060708090a0b0c0d0e0f";
const char *const KEY_256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char *const BLOCK = "00112233445566778899aabbccddeeff";
const char *const CBC_KEY = "2b7e151628aed2a6abf7158809cf4f3c";
const char *const CBC_IV = "000102030405060708090a0b0c0d0e0f";
// The two plain blocks are consecutive parts of one message: CBC_CIPHER_2 results only when the
// second block is chained on CBC_CIPHER_1.
const char *const CBC_PLAIN_1 = "6bc1bee22e409f96e93d7e117393172a";
const char *const CBC_PLAIN_2 = "ae2d8a571e03ac9c9eb76fac45af8e51";
const char *const CBC_CIPHER_1 = "7649abac8119b246cee98e9b12e9197d";
const char *const CBC_CIPHER_2 = "5086cb9b507219ee95db113a917678b2";

} // namespace

TEST(AESContextTest, EcbBlocksMatchThePublishedVectors) {
    const struct {
        const char *key;
        const char *cipher;
    } cases[] = {
        {KEY_128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {KEY_256, "8ea2b7ca516745bfeafc49904b496089"},
    };
    AESContext ctx;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(ctx.start(AESContext::MODE_ECB_ENCRYPT, from_hex(c.key)), OK);
        // Two equal blocks give two equal ciphertext blocks: no chaining in ECB.
        EXPECT_EQ(hex(ctx.update(from_hex(std::string(BLOCK) + BLOCK))), std::string(c.cipher) + c.cipher);
        ctx.finish();
        // Changing direction takes a new run, and without the finish before it this start would
        // return ERR_ALREADY_IN_USE.
        ASSERT_EQ(ctx.start(AESContext::MODE_ECB_DECRYPT, from_hex(c.key)), OK);
        EXPECT_EQ(hex(ctx.update(from_hex(c.cipher))), BLOCK);
        ctx.finish();
    }
}

TEST(AESContextTest, CbcChainsAcrossUpdatesAndReportsItsState) {
    AESContext ctx;
    const PoolByteArray iv = from_hex(CBC_IV);
    ASSERT_EQ(ctx.start(AESContext::MODE_CBC_ENCRYPT, from_hex(CBC_KEY), iv), OK);
    EXPECT_EQ(hex(ctx.get_iv_state()), CBC_IV);
    EXPECT_EQ(hex(ctx.update(from_hex(CBC_PLAIN_1))), CBC_CIPHER_1);
    EXPECT_EQ(hex(ctx.get_iv_state()), CBC_CIPHER_1);
    EXPECT_EQ(hex(ctx.update(from_hex(CBC_PLAIN_2))), CBC_CIPHER_2); // chained on from the first call
    EXPECT_EQ(hex(iv), CBC_IV);                                      // the caller's IV is not written
    ctx.finish();

    // The same iv object can start this second run because the first one left it unwritten.
    ASSERT_EQ(ctx.start(AESContext::MODE_CBC_DECRYPT, from_hex(CBC_KEY), iv), OK);
    // Both blocks go in with one 32-byte call here, where encryption used two calls of 16, so
    // chaining is checked within an update as well as between updates.
    EXPECT_EQ(hex(ctx.update(from_hex(std::string(CBC_CIPHER_1) + CBC_CIPHER_2))),
              std::string(CBC_PLAIN_1) + CBC_PLAIN_2);
    EXPECT_EQ(hex(ctx.get_iv_state()), CBC_CIPHER_2); // the last input block when decrypting
    ctx.finish();
    EXPECT_EQ(ctx.get_iv_state().size(), 0);
}

TEST(AESContextTest, MisuseIsRefusedWithItsMessage) {
    ReportCounter reports;
    AESContext ctx;
    EXPECT_EQ(ctx.update(from_hex(BLOCK)).size(), 0);
    EXPECT_EQ(ctx.start(AESContext::MODE_MAX, from_hex(KEY_128)), ERR_INVALID_PARAMETER);
    EXPECT_EQ(ctx.start(AESContext::MODE_ECB_ENCRYPT, from_hex("000102030405060708090a0b0c0d0e0f1011121314151617")),
              ERR_INVALID_PARAMETER); // 24 bytes: refused
    EXPECT_EQ(ctx.start(AESContext::MODE_CBC_ENCRYPT, from_hex(KEY_128)), ERR_INVALID_PARAMETER); // no IV
    // Getting OK here also shows that the refused starts above left the context idle; otherwise
    // this one would be turned down as already in use.
    ASSERT_EQ(ctx.start(AESContext::MODE_ECB_ENCRYPT, from_hex(KEY_128), from_hex("01")), OK); // IV not looked at
    EXPECT_EQ(ctx.start(AESContext::MODE_ECB_ENCRYPT, from_hex(KEY_128)), ERR_ALREADY_IN_USE);
    EXPECT_EQ(ctx.update(PoolByteArray()).size(), 0); // no blocks is no error
    EXPECT_EQ(ctx.update(from_hex("0011")).size(), 0);
    EXPECT_EQ(ctx.get_iv_state().size(), 0);
    ctx.finish();
    ctx.finish(); // quietly

    // The order is that of the calls above: seven of them report, once each. The accepted start,
    // the empty update and the two finishes must stay silent, or the count no longer fits.
    const std::vector<std::string> expected = {
        "AESContext not started. Call 'start' before calling 'update'.",
        "Invalid mode requested.",
        "AES key must be either 16 or 32 bytes",
        "The initialization vector (IV) must be exactly 16 bytes.",
        "AESContext already started. Call 'finish' before starting a new one.",
        "The number of bytes to be encrypted must be multiple of 16. Add padding if needed",
        "Calling 'get_iv_state' only makes sense when the context is started in CBC mode.",
    };
    // A wrong count has to stop the test, since the loop below indexes the stored reports by the
    // expected size.
    ASSERT_EQ(reports.count(), (int)expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(reports.reports()[i].message, expected[i]);
    }
}

TEST(AESContextTest, ScriptsReachItByName) {
    // The instance comes back as a plain Object pointer, so it is checked before the cast and then
    // handed to a Ref, which owns it from there on.
    Object *object = ClassDB::instance("AESContext");
    ASSERT_NE(object, nullptr);
    Ref<AESContext> ctx(Object::cast_to<AESContext>(object));
    EXPECT_EQ(ClassDB::get_parent_class("AESContext"), StringName("Reference"));
    bool valid = false;
    EXPECT_EQ(ClassDB::get_integer_constant("AESContext", "MODE_CBC_DECRYPT", &valid), 3);
    EXPECT_EQ(ClassDB::get_integer_constant("AESContext", "MODE_MAX", &valid), 4);

    // Two arguments: the IV defaults to empty, which ECB accepts and CBC refuses.
    ReportCounter reports;
    const Variant mode = (int)AESContext::MODE_CBC_ENCRYPT;
    const Variant key = from_hex(KEY_128);
    const Variant *args[] = {&mode, &key};
    Variant::CallError error;
    // The refusal is start's own return value, while error only tells whether the call was
    // dispatched; that is why CALL_OK goes together with ERR_INVALID_PARAMETER.
    EXPECT_EQ((int)ctx->call("start", args, 2, error), (int)ERR_INVALID_PARAMETER);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 1);
}
