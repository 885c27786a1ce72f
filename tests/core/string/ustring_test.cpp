/*
 * Covers the foundations of String: construction, appending, comparison, hashing, copying and
 * moving, together with CharString and itos. Many checks compare ptr() instead of text, because
 * sharing a block and copying it give equal text. The length leaves out the terminator while
 * size() counts it, so an empty String may have no block at all or one that holds just the
 * terminator.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

TEST(String, EmptyFormsHaveNoStorage) {
    // The casts choose between the 8-bit and the CharType constructor; a bare nullptr would fit
    // both and not compile.
    const String forms[] = {String(), String((const char *)nullptr), String(""), String((const CharType *)nullptr),
                            String(L"abc", 0)};
    for (const String &s : forms) {
        EXPECT_EQ(s.ptr(), nullptr);
        EXPECT_EQ(s.length(), 0);
        EXPECT_TRUE(s.empty());
        // Must hold before the next line reads through the pointer, so the test stops here if it
        // fails.
        ASSERT_NE(s.c_str(), nullptr);
        EXPECT_EQ(s.c_str()[0], 0);
        EXPECT_EQ(s[0], 0); // index size() reads the terminator without storage
    }
}

TEST(String, BytesWidenAsLatin1) {
    const String s("\xE9");
    ASSERT_EQ(s.length(), 1);
    // Where char is signed this byte is -23, and plain widening would keep it negative instead of
    // giving 233.
    EXPECT_EQ(s[0], 0xE9); // zero-extended, never negative
    EXPECT_EQ(s, String::chr(0xE9));
    EXPECT_EQ(s, "\xE9");
    EXPECT_FALSE(s < String("A")); // 233 sorts after 'A'

    String t = "a";
    t += "\xFF";
    EXPECT_EQ(t[1], 0xFF);
    EXPECT_EQ(String::hash("\xE9"), s.hash()); // the 8-bit hash widens the same way
}

TEST(String, ClipCountConstruction) {
    EXPECT_EQ(String(L"hello", 3), "hel");
    // A negative count means no limit. In the next line the terminator after "he" ends the text
    // before the count of 5 is reached.
    EXPECT_EQ(String(L"hello", -1), "hello");
    EXPECT_EQ(String(L"he\0llo", 5), "he");
    EXPECT_EQ(String(StrRange(L"hello", 2)), "he");
    EXPECT_EQ(String::chr(0), String());
}

TEST(String, AppendingSharesOrExtendsOnce) {
    String a;
    const String b = "shared";
    a += b;
    EXPECT_EQ(a.ptr(), b.ptr()); // appending onto empty shares the other's block

    String c = "ab";
    const CharType *before = c.ptr();
    c += "";
    c += (const char *)nullptr;
    EXPECT_EQ(c.ptr(), before);
    EXPECT_EQ(c, "ab");

    // Unlike chr(0), which gives an empty String, appending a zero unit stores it and raises the
    // length to 3. Reading back through c_str() stops at it.
    c += (CharType)0;
    EXPECT_EQ(c.length(), 3);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(String(c.c_str()), "ab");

    // Appending itself, past the spare capacity too: the size is taken before the block grows.
    for (int len = 1; len <= 40; len++) {
        String self_append;
        std::string expected;
        for (int i = 0; i < len; i++) {
            self_append += (CharType)('a' + i % 26);
            expected += (char)('a' + i % 26);
        }
        // The source and the destination are the same object, so growing may move the block being
        // read. With "abc" the result has to be "abcabc", three old units copied once.
        self_append += self_append;
        ASSERT_EQ(self_append.length(), 2 * len);
        EXPECT_EQ(std::string(self_append.utf8().get_data()), expected + expected) << len;
    }
    EXPECT_EQ("pre" + String("fix"), "prefix");
    EXPECT_EQ(String("a") + String("b"), "ab");
}

TEST(String, OnlyTerminatorCountsAsEmpty) {
    String s = "a";
    // Shrinks the block to a single unit, which the next line turns into the terminator. The
    // String now owns storage but must still equal one that has none.
    ASSERT_EQ(s.resize(1), OK);
    s.ptrw()[0] = 0;
    EXPECT_EQ(s.size(), 1);
    EXPECT_TRUE(s == String());
    EXPECT_TRUE(s == "");
    EXPECT_FALSE(s < String());
}

TEST(String, OrderingIsLexicographicOnCodeUnits) {
    struct Case {
        const char *a;
        const char *b;
        bool less;
    };
    // A prefix sorts before the longer text. Units are compared by value without folding case, so
    // "B" (66) comes before "a" (97).
    const Case cases[] = {
        {"abc", "abd", true}, {"ab", "abc", true},   {"", "a", true},  {"a", "", false},
        {"a", "a", false},    {"abd", "abc", false}, {"B", "a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(String(c.a) < String(c.b), c.less);
    }
    EXPECT_TRUE(String("a") <= String("a"));
    EXPECT_TRUE(String("b") > String("a"));
    EXPECT_TRUE(String("b") >= String("b"));
}

TEST(String, HashIsDjb2) {
    // Starts at 5381 and for each unit multiplies by 33 and adds it: 177670 after "a", 5863208
    // after "b" and 193485963 after "c".
    EXPECT_EQ(String("abc").hash(), 193485963u);
    EXPECT_EQ(String().hash(), 5381u);
    EXPECT_EQ(String::hash("abc"), 193485963u);
}

TEST(String, CopiesShareStorage) {
    const String a = "storage";
    String b = a;
    EXPECT_EQ(a.ptr(), b.ptr());
    // Writing first gives b a block of its own, which is why a keeps its text.
    b.set(0, 'S');
    EXPECT_EQ(a, "storage");
    EXPECT_EQ(b, "Storage");
}

TEST(String, SubstrEdges) {
    const String s = "hello";
    EXPECT_EQ(s.substr(1, 3), "ell");
    EXPECT_EQ(s.substr(3, 10), "lo");
    EXPECT_EQ(s.substr(0, -1).ptr(), s.ptr()); // the whole String shares
    EXPECT_EQ(s.substr(5), "");
    EXPECT_EQ(s.substr(-1), "");
    EXPECT_EQ(s.substr(1, 0), "");
    // Counts near the 32-bit limit take what is left instead of wrapping.
    EXPECT_EQ(String("ab").substr(1, 2147483647), "b");
    // Start plus count is 2147483648, one more than an int can hold, so the end must not be
    // computed by a plain addition.
    EXPECT_EQ(s.substr(4, 2147483647 - 3), "o");
    EXPECT_EQ(s.substr(0, 2147483647), "hello");
    EXPECT_EQ(s.substr(2147483647, 2147483647), "");
}

TEST(CharString, BasicsAndEmptyData) {
    CharString e;
    EXPECT_STREQ(e.get_data(), "");
    EXPECT_EQ(e.length(), 0);
    CharString c = "abc";
    EXPECT_EQ(c.length(), 3);
    c += 'd';
    EXPECT_STREQ(c.get_data(), "abcd");
    EXPECT_TRUE(CharString("abc") < CharString("abd"));
    EXPECT_TRUE(CharString("abc") == CharString("abc"));
}

TEST(String, IntegerTextCoversTheWholeRange) {
    EXPECT_EQ(itos(0), "0");
    EXPECT_EQ(itos(-42), "-42");
    // This value has no positive counterpart in 64 bits, so negating it before writing the digits
    // would overflow.
    EXPECT_EQ(itos(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(itos(INT64_MAX), "9223372036854775807");
}

TEST(String, MovesLeaveTheSourceEmptyAndUsable) {
    // Standard containers such as std::vector move their elements when they grow only if the move
    // cannot throw; otherwise they copy copyable ones.
    static_assert(std::is_nothrow_move_constructible<String>::value && std::is_nothrow_move_assignable<String>::value,
                  "");
    static_assert(std::is_nothrow_move_constructible<CharString>::value &&
                      std::is_nothrow_move_assignable<CharString>::value,
                  "");
    String a = String("moved") + "!";
    const CharType *block = a.ptr();
    String b(std::move(a));
    // The same address shows that the block was handed over and not copied.
    EXPECT_EQ(b.ptr(), block);
    EXPECT_EQ(b, "moved!");
    EXPECT_TRUE(a.empty());
    a += "again";
    EXPECT_EQ(a, "again");
    a = std::move(b);
    EXPECT_EQ(a, "moved!");
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b + "x", "x");

    CharString c = String("bytes").utf8();
    CharString d(std::move(c));
    EXPECT_STREQ(d.get_data(), "bytes");
    EXPECT_EQ(c.length(), 0);
    c = "new";
    EXPECT_STREQ(c.get_data(), "new");
    d = std::move(c);
    EXPECT_STREQ(d.get_data(), "new");
    // A moved-from CharString holds nothing, not even a terminator, as size() would count that.
    EXPECT_EQ(c.size(), 0);
}
