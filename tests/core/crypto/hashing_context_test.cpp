#include "core/crypto/hashing_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

PoolByteArray chunk(const std::string &p_text) {
    PoolByteArray out;
    for (char c : p_text) {
        out.push_back((uint8_t)c);
    }
    return out;
}

std::string hex(const PoolByteArray &p_digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    PoolByteArray::Read r = p_digest.read();
    for (int i = 0; i < p_digest.size(); i++) {
        out += digits[r[i] >> 4];
        out += digits[r[i] & 15];
    }
    return out;
}

class HashingContextTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (MemoryPool::alloc_count == 0) {
            MemoryPool::setup();
        }
    }
};

} // namespace

TEST_F(HashingContextTest, DigestsOfChunkedInputMatchThePublishedValues) {
    const struct {
        HashingContext::HashType type;
        std::vector<std::string> chunks;
        const char *digest;
    } cases[] = {
        {HashingContext::HASH_MD5, {}, "d41d8cd98f00b204e9800998ecf8427e"},
        {HashingContext::HASH_MD5, {"abc"}, "900150983cd24fb0d6963f7d28e17f72"},
        {HashingContext::HASH_MD5, {"a", "b", "c"}, "900150983cd24fb0d6963f7d28e17f72"},
        {HashingContext::HASH_SHA1, {}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HashingContext::HASH_SHA1, {"ab", "c"}, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashingContext::HASH_SHA256, {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {HashingContext::HASH_SHA256,
         {"a", "b", "c"},
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    HashingContext ctx; // one object for every case: finish makes it ready for any type again
    for (const auto &c : cases) {
        ASSERT_EQ(ctx.start(c.type), OK);
        for (const std::string &text : c.chunks) {
            EXPECT_EQ(ctx.update(chunk(text)), OK);
        }
        EXPECT_EQ(hex(ctx.finish()), c.digest);
    }
}

TEST_F(HashingContextTest, MisuseIsReportedAndLeavesTheComputationAlone) {
    ReportCounter reports;
    HashingContext ctx;
    EXPECT_EQ(ctx.update(chunk("abc")), ERR_UNCONFIGURED);
    EXPECT_EQ(ctx.finish().size(), 0);
    EXPECT_EQ(ctx.start((HashingContext::HashType)7), ERR_UNAVAILABLE);
    EXPECT_EQ(ctx.update(chunk("abc")), ERR_UNCONFIGURED); // still idle

    ASSERT_EQ(ctx.start(HashingContext::HASH_SHA256), OK);
    EXPECT_EQ(ctx.start(HashingContext::HASH_MD5), ERR_ALREADY_IN_USE);
    EXPECT_EQ(ctx.update(PoolByteArray()), FAILED);
    EXPECT_EQ(ctx.update(chunk("abc")), OK);
    // Still SHA-256 of "abc" alone: neither refused call touched the running computation.
    EXPECT_EQ(hex(ctx.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const std::vector<std::string> expected = {
        "Condition \"ctx == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"ctx == nullptr\" is true. Returned: PoolByteArray()",
        "Condition \"ctx == nullptr\" is true. Returned: ERR_UNAVAILABLE",
        "Condition \"ctx == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"ctx != nullptr\" is true. Returned: ERR_ALREADY_IN_USE",
        "Condition \"len == 0\" is true. Returned: FAILED",
    };
    ASSERT_EQ(reports.count(), (int)expected.size());
    for (int i = 0; i < reports.count(); i++) {
        EXPECT_EQ(reports.error(i), expected[i]);
        EXPECT_EQ(reports.reports()[i].file, "core/crypto/hashing_context.cpp");
    }
}

TEST_F(HashingContextTest, ARunningStateIsFreedWithTheObject) {
    const uint64_t live = Memory::get_alloc_count();
    {
        HashingContext ctx;
        ASSERT_EQ(ctx.start(HashingContext::HASH_SHA1), OK);
        EXPECT_EQ(Memory::get_alloc_count(), live + 1);
    }
    EXPECT_EQ(Memory::get_alloc_count(), live);
}
