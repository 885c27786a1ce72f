/*
 * Checks the hashing class that scripts use, both directly and through ClassDB. A run is start,
 * any number of updates, then finish, which returns the digest and leaves the object idle, so one
 * object can serve many runs. Calls outside that order must return an error or an empty array,
 * report it, and leave a running computation unchanged. Two further concerns are memory, measured
 * by the allocation count when an object goes away in mid-run, and the names, constants and
 * argument types that scripts see.
 */
#include "core/crypto/hashing_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

// An empty text gives an empty array, which update refuses; an empty message is hashed by calling
// finish with no update at all.
PoolByteArray chunk(const std::string &p_text) {
    PoolByteArray out;
    for (char c : p_text) {
        out.push_back((uint8_t)c);
    }
    return out;
}

// The output is lower case with the high half of each byte first, and an empty digest gives an
// empty string.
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

// The fixture holds nothing. Each test makes its own contexts, so no hashing state passes from one
// test to another.
class HashingContextTest : public testing::Test {};

// Calls a method by name as a script would. The pointers refer to the elements of p_args, which
// outlives the call, so the arguments are not copied again. CALL_OK only confirms that the method
// was found and the arguments fitted; an error returned by the method itself is in the result, for
// the caller to check.
Variant call(Object *p_object, const char *p_method, const std::vector<Variant> &p_args = {}) {
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    const Variant result = p_object->call(p_method, pointers.data(), (int)pointers.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return result;
}

} // namespace

// The same text cut in different ways must give the same digest: MD5 is fed "abc" whole and as
// "a", "b", "c". An empty chunk list means that update is never called, which gives the digest of
// the empty message.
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
    // 7 is none of the three hash types. The two calls after this one show that the failed start
    // leaves the object idle: update is still unconfigured, and a valid start is accepted at once.
    EXPECT_EQ(ctx.start((HashingContext::HashType)7), ERR_UNAVAILABLE);
    EXPECT_EQ(ctx.update(chunk("abc")), ERR_UNCONFIGURED); // still idle
    ASSERT_EQ(ctx.start(HashingContext::HASH_MD5), OK);    // a bad type leaves nothing to finish first
    EXPECT_EQ(hex(ctx.finish()), "d41d8cd98f00b204e9800998ecf8427e");

    ASSERT_EQ(ctx.start(HashingContext::HASH_SHA256), OK);
    EXPECT_EQ(ctx.start(HashingContext::HASH_MD5), ERR_ALREADY_IN_USE);
    // An empty chunk is an error here, though it would not change the digest, and the run goes on
    // afterwards.
    EXPECT_EQ(ctx.update(PoolByteArray()), FAILED);
    EXPECT_EQ(ctx.update(chunk("abc")), OK);
    // Still SHA-256 of "abc" alone: neither refused call touched the running computation.
    EXPECT_EQ(hex(ctx.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ctx.finish().size(), 0); // the first finish ended the run

    // One entry for each refused call, in call order. The texts quote the conditions as written in
    // the source, so renaming ctx or len in the hashing class changes the messages and breaks this
    // test.
    const std::vector<std::string> expected = {
        "Condition \"ctx == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"ctx == nullptr\" is true. Returned: PoolByteArray()",
        "Condition \"ctx == nullptr\" is true. Returned: ERR_UNAVAILABLE",
        "Condition \"ctx == nullptr\" is true. Returned: ERR_UNCONFIGURED",
        "Condition \"ctx != nullptr\" is true. Returned: ERR_ALREADY_IN_USE",
        "Condition \"len == 0\" is true. Returned: FAILED",
        "Condition \"ctx == nullptr\" is true. Returned: PoolByteArray()",
    };
    ASSERT_EQ(reports.count(), (int)expected.size());
    for (int i = 0; i < reports.count(); i++) {
        EXPECT_EQ(reports.error(i), expected[i]);
        EXPECT_EQ(reports.reports()[i].file, "core/crypto/hashing_context.cpp");
    }
}

TEST_F(HashingContextTest, ARunningStateIsFreedWithTheObject) {
    {
        HashingContext ctx;
        // Counted after the object exists, so that only the allocations made by start show up in
        // the difference.
        const uint64_t live = Memory::get_alloc_count();
        ASSERT_EQ(ctx.start(HashingContext::HASH_SHA1), OK);
        EXPECT_EQ(Memory::get_alloc_count(), live + 2); // the context and the library state it holds
    }
    // Created by name and dropped by its last reference while still hashing.
    const uint64_t live = Memory::get_alloc_count();
    {
        Ref<HashingContext> ctx =
            Ref<HashingContext>(Object::cast_to<HashingContext>(ClassDB::instance("HashingContext")));
        ASSERT_TRUE(ctx.is_valid());
        // There is no finish after this start, so the destructor has to release the running state.
        ASSERT_EQ(ctx->start(HashingContext::HASH_SHA256), OK);
    }
    // The inner block has ended, so the Ref has let go of the object. The baseline was taken
    // before the instance was created, so equality covers the object itself as well as its hashing
    // state.
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST_F(HashingContextTest, ScriptsCreateItByNameAndCallItsMethods) {
    EXPECT_TRUE(ClassDB::class_exists("HashingContext"));
    EXPECT_EQ(ClassDB::get_parent_class("HashingContext"), StringName("Reference"));
    EXPECT_TRUE(ClassDB::can_instance("HashingContext"));

    const struct {
        const char *name;
        int value;
    } constants[] = {{"HASH_MD5", 0}, {"HASH_SHA1", 1}, {"HASH_SHA256", 2}};
    for (const auto &c : constants) {
        // Reset for each constant, so a success from an earlier one cannot hide a missing name.
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant("HashingContext", c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
    }
    // Plain constants: no enumeration name is recorded with them.
    EXPECT_FALSE(ClassDB::has_enum("HashingContext", "HashType"));
    // Registration is checked by name first, so a missing binding shows up under its own name
    // before the calls below depend on it.
    for (const char *method : {"start", "update", "finish"}) {
        EXPECT_TRUE(ClassDB::has_method("HashingContext", method)) << method;
    }

    Object *object = ClassDB::instance("HashingContext");
    ASSERT_NE(object, nullptr);
    Ref<HashingContext> ctx(Object::cast_to<HashingContext>(object));
    ASSERT_TRUE(ctx.is_valid());

    // The type arrives as a plain int, the chunk as a byte array; the error comes back as an int.
    Variant result = call(object, "start", {Variant(1)});
    EXPECT_EQ(result.get_type(), Variant::INT);
    EXPECT_EQ((int)result, (int)OK);
    // Type 0 is MD5, asked for while SHA-1 is running. The digest at the end is SHA-1 of "abc",
    // which proves that the refused start changed nothing.
    EXPECT_EQ((int)call(object, "start", {Variant(0)}), (int)ERR_ALREADY_IN_USE);
    EXPECT_EQ((int)call(object, "update", {Variant(chunk("ab"))}), (int)OK);
    EXPECT_EQ((int)call(object, "update", {Variant(chunk("c"))}), (int)OK);
    result = call(object, "finish");
    ASSERT_EQ(result.get_type(), Variant::POOL_BYTE_ARRAY);
    EXPECT_EQ(hex((PoolByteArray)result), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // The counter is created after the refused start above, so that report is not among the three
    // counted at the end.
    ReportCounter reports;
    EXPECT_EQ((int)call(object, "update", {Variant(chunk("x"))}), (int)ERR_UNCONFIGURED);
    EXPECT_EQ((int)call(object, "start", {Variant(7)}), (int)ERR_UNAVAILABLE);
    // Even with nothing to finish, the script gets a byte array of size 0 and not a null value, so
    // it can test the size without checking the type.
    result = call(object, "finish");
    EXPECT_EQ(result.get_type(), Variant::POOL_BYTE_ARRAY);
    EXPECT_EQ(((PoolByteArray)result).size(), 0);
    EXPECT_EQ(reports.count(), 3);
}
