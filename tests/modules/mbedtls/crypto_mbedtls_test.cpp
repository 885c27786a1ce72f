/*
 * Each test gets its objects from the create() factories and drives them through the Crypto,
 * CryptoKey and HMACContext interfaces; one test also calls the library directly, to build a
 * damaged key. Text goes in through bytes() and digests come out through hex(), so a mismatch
 * prints as readable text. Where refusals are tested, a ReportCounter must count one report for
 * each refused call, so a silent failure fails the test as well. RSA keys are generated anew on
 * each run, so signatures are checked by size and by verify, not against fixed bytes.
 */
#include "modules/mbedtls/crypto_mbedtls.h"

#include <gtest/gtest.h>

#include <string>

#include <mbedtls/bignum.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>

#include "tests/test_utils/report_counter.h"

// The mbed TLS crypto back end: HMAC digests against the published test vectors, and the
// operations on keys (sign, verify, encrypt, decrypt) with their refusals.

namespace {

// Copies exactly p_text.size() bytes with no terminating zero: "Jefe" becomes 4 bytes. A zero
// added to a message would change its digest.
PoolByteArray bytes(const std::string &p_text) {
    PoolByteArray out;
    (void)out.resize(int(p_text.size()));
    for (size_t i = 0; i < p_text.size(); ++i) {
        out.set(int(i), uint8_t(p_text[i]));
    }
    return out;
}

// Each byte gives two digits, the high half first: 0x5b >> 4 is 5 and 0x5b & 15 is 11, which gives
// "5b".
std::string hex(const PoolByteArray &p_bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < p_bytes.size(); ++i) {
        out += digits[p_bytes[i] >> 4];
        out += digits[p_bytes[i] & 15];
    }
    return out;
}

TEST(CryptoMbedTLSTest, HmacMatchesTheTestVectors) {
    Ref<Crypto> crypto(Crypto::create());
    ASSERT_TRUE(crypto.is_valid());
    // RFC 4231 case 2 and RFC 2202 case 2: key "Jefe".
    EXPECT_EQ(hex(crypto->hmac_digest(HashingContext::HASH_SHA256, bytes("Jefe"), bytes("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hex(crypto->hmac_digest(HashingContext::HASH_SHA1, bytes("Jefe"), bytes("what do ya want for nothing?"))),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

    // In chunks: the same digest.
    Ref<HMACContext> hmac(HMACContext::create());
    // The calls must come in this order: start sets the hash and key, update adds to the message,
    // finish gives the digest. The split here falls after 11 of the 28 bytes.
    ASSERT_EQ(hmac->start(HashingContext::HASH_SHA256, bytes("Jefe")), OK);
    ASSERT_EQ(hmac->update(bytes("what do ya ")), OK);
    ASSERT_EQ(hmac->update(bytes("want for nothing?")), OK);
    EXPECT_EQ(hex(hmac->finish()), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    ReportCounter reports;
    // The context has finished, so it may be started again. Both starts are refused, one for the
    // hash type and one for the empty key, and neither leaves a digest running: update then fails
    // and finish gives nothing. That makes four reports.
    EXPECT_EQ(hmac->start(HashingContext::HASH_MD5, bytes("k")), ERR_INVALID_PARAMETER);
    EXPECT_EQ(hmac->start(HashingContext::HASH_SHA1, PoolByteArray()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(hmac->update(bytes("x")), ERR_INVALID_DATA);
    EXPECT_TRUE(hmac->finish().empty());
    EXPECT_EQ(reports.count(), 4);
}

TEST(CryptoMbedTLSTest, KeysSignVerifyEncryptAndDecrypt) {
    Ref<Crypto> crypto(Crypto::create());
    Ref<CryptoKey> key = crypto->generate_rsa(1024);
    ASSERT_TRUE(key.is_valid());
    // sign and verify take a finished digest, not the message. The HMAC serves here as a source of
    // 32 bytes, the length of a SHA-256 digest.
    PoolByteArray hash = crypto->hmac_digest(HashingContext::HASH_SHA256, bytes("k"), bytes("message"));
    PoolByteArray signature = crypto->sign(HashingContext::HASH_SHA256, hash, key);
    // An RSA signature is as long as the modulus: 1024 bits / 8 = 128 bytes.
    EXPECT_EQ(signature.size(), 128);
    EXPECT_TRUE(crypto->verify(HashingContext::HASH_SHA256, hash, signature, key));
    PoolByteArray other = crypto->hmac_digest(HashingContext::HASH_SHA256, bytes("k"), bytes("other"));
    EXPECT_FALSE(crypto->verify(HashingContext::HASH_SHA256, other, signature, key));

    Ref<CryptoKey> public_key(CryptoKey::create());
    // The flag is given on both sides: the text is saved with the public half only, and is loaded
    // as a public key.
    ASSERT_EQ(public_key->load_from_string(key->save_to_string(true), true), OK);
    EXPECT_TRUE(public_key->is_public_only());
    PoolByteArray secret = crypto->encrypt(public_key, bytes("secret"));
    EXPECT_EQ(hex(crypto->decrypt(key, secret)), hex(bytes("secret")));

    ReportCounter reports;
    // The first two calls fail because the key has no private half. The third has a full key but a
    // digest of the wrong length for the hash named.
    EXPECT_TRUE(crypto->sign(HashingContext::HASH_SHA256, hash, public_key).empty());
    EXPECT_TRUE(crypto->decrypt(public_key, secret).empty());
    EXPECT_TRUE(crypto->sign(HashingContext::HASH_SHA1, hash, key).empty()); // 32 bytes for a 20-byte digest
    EXPECT_EQ(reports.count(), 3);
    EXPECT_TRUE(crypto->constant_time_compare(bytes("abc"), bytes("abc")));
    EXPECT_FALSE(crypto->constant_time_compare(bytes("abc"), bytes("abd")));
    // "ab" is a prefix of "abc", so a comparison that stopped at the shorter length would wrongly
    // find them equal.
    EXPECT_FALSE(crypto->constant_time_compare(bytes("abc"), bytes("ab")));
}

TEST(CryptoMbedTLSTest, APrivateKeyWhoseCrtValuesDisagreeIsRefused) {
    // The same key with dP one step off: the parser takes it as stored, and signatures made
    // through the CRT would fail the key's own verify.
    Ref<Crypto> crypto(Crypto::create());
    Ref<CryptoKey> key = crypto->generate_rsa(1024);
    ASSERT_TRUE(key.is_valid());
    const CharString good = key->save_to_string(false).utf8();
    mbedtls_pk_context pk;
    mbedtls_pk_init(&pk);
    // For PEM text the parser wants the length to include the terminating zero, hence the + 1. The
    // null password goes with an unencrypted key.
    ASSERT_EQ(mbedtls_pk_parse_key(&pk, reinterpret_cast<const unsigned char *>(good.get_data()),
                                   size_t(good.length()) + 1, nullptr, 0),
              0);
    mbedtls_rsa_context *rsa = mbedtls_pk_rsa(pk);
    // dP is odd in a valid key, as d is odd and p - 1 is even. Adding 2 keeps it odd, so the value
    // is wrong without being of an impossible form.
    ASSERT_EQ(mbedtls_mpi_add_int(&rsa->DP, &rsa->DP, 2), 0);
    unsigned char pem[4096] = {};
    ASSERT_EQ(mbedtls_pk_write_key_pem(&pk, pem, sizeof(pem)), 0);
    // rsa points into pk and must not be used after this. The PEM text in the local buffer stays
    // valid, and ends in a zero, which parse_utf8 needs to find its length.
    mbedtls_pk_free(&pk);
    String damaged;
    damaged.parse_utf8(reinterpret_cast<const char *>(pem));

    Ref<CryptoKey> loaded(CryptoKey::create());
    {
        ReportCounter reports;
        EXPECT_EQ(loaded->load_from_string(damaged, false), FAILED);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "_refuse_if_inconsistent");
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // message begins with this text. What follows the quote is left open.
        EXPECT_EQ(reports.last().message.rfind("Key check failed '", 0), 0u) << reports.last().message;
    }
    // Nothing of it stays: the object is still an empty, public-only key, and can take a good one.
    EXPECT_TRUE(loaded->is_public_only());
    ASSERT_EQ(loaded->load_from_string(String::utf8(good.get_data()), false), OK);
    EXPECT_FALSE(loaded->is_public_only());
    const PoolByteArray hash = crypto->hmac_digest(HashingContext::HASH_SHA256, bytes("k"), bytes("message"));
    // Signing and verifying with the same loaded key shows that its private and public halves fit
    // together after the earlier refusal.
    EXPECT_TRUE(crypto->verify(HashingContext::HASH_SHA256, hash, crypto->sign(HashingContext::HASH_SHA256, hash, loaded),
                               loaded));
    // Its public half alone is not a private key to check: it loads.
    Ref<CryptoKey> public_half(CryptoKey::create());
    EXPECT_EQ(public_half->load_from_string(key->save_to_string(true), true), OK);
}

} // namespace
