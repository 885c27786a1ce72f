/*
 * Checks that a builder collects chunks through chained append calls and that join returns them as
 * one string in that order, with empty chunks adding nothing.
 */
#include "core/string/text_builder.h"

#include <gtest/gtest.h>

namespace {

TEST(TextBuilder, JoinsStringsAndByteStringsInAppendOrder) {
    TextBuilder builder;
    builder.append("abc").append(String("de")).append("").append(String()).append("\xe9");
    // 3 + 2 + 0 + 0 + 1: the length counts code units, so both empty chunks leave it alone and the
    // single byte adds one.
    EXPECT_EQ(builder.get_string_length(), 6);
    const String joined = builder.join();
    EXPECT_EQ(joined.length(), 6);
    EXPECT_EQ(joined.substr(0, 5), String("abcde"));
    EXPECT_EQ(joined[5], (CharType)0xe9); // a byte above 127 is widened, not sign-extended
}

TEST(TextBuilder, NothingOrOnlyEmptyChunksJoinToAnEmptyString) {
    EXPECT_TRUE(TextBuilder().join().empty());
    TextBuilder builder;
    builder.append(String()).append("");
    EXPECT_TRUE(builder.join().empty());
}

TEST(TextBuilder, KeepsSharedCopiesOfItsStrings) {
    String chunk = "one";
    TextBuilder builder;
    builder.append(chunk);
    chunk += " two"; // the builder's copy stays as it was appended
    builder.append(chunk);
    EXPECT_EQ(builder.join(), String("oneone two"));
}

} // namespace
