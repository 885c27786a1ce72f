/*
 * Checks what happens to HMAC when no back end is there to supply a context. Creating HMACContext
 * by name gives null and one report; the one-shot digest runs into the same failure, adds a report
 * of its own and returns an empty array. A small subclass of Crypto with empty answers makes the
 * base class's digest callable.
 */
#include "core/crypto/crypto.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The one-shot HMAC is the base class's own; the rest of the interface is the back end's, which the
// core tests do not have.
class CryptoWithoutBackEnd : public Crypto {
public:
    // These overrides just return empty or false results. hmac_digest is left out on purpose,
    // because an override would hide the base class code under test.
    PoolByteArray generate_random_bytes(int) override { return PoolByteArray(); }
    Ref<CryptoKey> generate_rsa(int) override { return Ref<CryptoKey>(); }
    Ref<X509Certificate> generate_self_signed_certificate(Ref<CryptoKey>, String, String, String) override {
        return Ref<X509Certificate>();
    }
    PoolByteArray sign(HashingContext::HashType, PoolByteArray, Ref<CryptoKey>) override { return PoolByteArray(); }
    bool verify(HashingContext::HashType, PoolByteArray, PoolByteArray, Ref<CryptoKey>) override { return false; }
    PoolByteArray encrypt(Ref<CryptoKey>, PoolByteArray) override { return PoolByteArray(); }
    PoolByteArray decrypt(Ref<CryptoKey>, PoolByteArray) override { return PoolByteArray(); }
};

// Copying stops at the terminating zero, which is not included, so "Jefe" gives four bytes.
PoolByteArray bytes(const char *p_text) {
    PoolByteArray out;
    for (const char *c = p_text; *c; c++) {
        out.push_back((uint8_t)*c);
    }
    return out;
}

} // namespace

TEST(HMACContextTest, WithoutABackEndThereIsNoContextAndNoDigest) {
    ReportCounter reports;
    EXPECT_EQ(ClassDB::instance("HMACContext"), nullptr); // a script's HMACContext.new()
    // The count is asserted first because the lines below index report 0.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: nullptr");
    EXPECT_EQ(reports.reports()[0].message, "HMACContext is not available when the mbedtls module is disabled.");
    EXPECT_EQ(reports.reports()[0].function, "create");
    EXPECT_EQ(reports.reports()[0].file, "core/crypto/crypto.cpp");

    // Dropping the first report makes the indexes below start at 0 again for the digest call.
    reports.clear();
    CryptoWithoutBackEnd crypto;
    EXPECT_EQ(
        crypto.hmac_digest(HashingContext::HASH_SHA256, bytes("Jefe"), bytes("what do ya want for nothing?")).size(),
        0);
    ASSERT_EQ(reports.count(), 2); // the factory's report, then the digest's
    EXPECT_EQ(reports.reports()[0].message, "HMACContext is not available when the mbedtls module is disabled.");
    EXPECT_EQ(reports.error(1), "Condition \"ctx.is_null()\" is true. Returned: PoolByteArray()");
    EXPECT_EQ(reports.reports()[1].message, "HMAC is not available without mbedtls module.");
}
