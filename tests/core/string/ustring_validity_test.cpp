/*
 * Checks the String functions that judge text: format validation, wildcard matching, subsequences
 * and bigram similarity. Most tests run a table of inputs through one function and compare the
 * verdicts, with a trace or message naming the row that failed. Two tests look beyond the verdict:
 * the address test also demands that bad input raises no error report, and the long-text test only
 * completes in reasonable time if matching does not try every split.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/test_utils/report_counter.h"

// Readable Strings in failure messages.
static void PrintTo(const String &p_str, std::ostream *p_os) {
    *p_os << '"' << p_str.utf8().get_data() << '"';
}

namespace {

struct TextCase {
    const CharType *text;
    bool expected;
};

} // namespace

TEST(StringValidity, IdentifierAndInteger) {
    // A digit may follow but not lead, and letters outside ASCII are refused.
    const TextCase identifiers[] = {
        {L"_a1", true},     {L"A_Z9", true}, {L"_", true},    {L"1a", false},
        {L"\u00e9", false}, {L"a-b", false}, {L"a b", false}, {L"", false},
    };
    for (const TextCase &c : identifiers) {
        SCOPED_TRACE(String(c.text).utf8().get_data());
        EXPECT_EQ(String(c.text).is_valid_identifier(), c.expected);
    }
    // One leading sign is allowed but needs a digit after it; leading zeros are fine.
    const TextCase integers[] = {
        {L"-12", true}, {L"+5", true},  {L"007", true}, {L"0", true},    {L"-", false},
        {L"+", false},  {L"1-", false}, {L" 1", false}, {L"1.0", false}, {L"", false},
    };
    for (const TextCase &c : integers) {
        SCOPED_TRACE(String(c.text).utf8().get_data());
        EXPECT_EQ(String(c.text).is_valid_integer(), c.expected);
    }
}

TEST(StringValidity, HexNumbers) {
    struct Case {
        const char *text;
        bool with_prefix;
        bool expected;
    };
    // The flag makes the prefix compulsory, not optional: "ff" fails with it and "0xff" fails
    // without it. Digits may be of either case, but the x must be lower case.
    const Case cases[] = {
        {"ff", false, true},  {"-a", false, true},    {"0123456789abcdefABCDEF", false, true},
        {"fg", false, false}, {"-", false, false},    {"", false, false},
        {"0xff", true, true}, {"0Xff", true, false},  {"0x", true, false},
        {"-0x", true, true},  {"+0x1", true, true},   {"0xg", true, false},
        {"ff", true, false},  {"0xff", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.with_prefix ? " with prefix" : ""));
        EXPECT_EQ(String(c.text).is_valid_hex_number(c.with_prefix), c.expected);
    }
}

TEST(StringValidity, Floats) {
    // One digit on either side of the point is enough, and the exponent's digits may be absent.
    for (const char *valid : {"1e5", "1.", ".5", "-1.5e-3", "1e", "1e+", "+.5", "0", "12.5e10"}) {
        EXPECT_TRUE(String(valid).is_valid_float()) << valid;
    }
    // The exponent marker is a lower case e after a number; its sign may stand only directly
    // behind it, and no point or second e may follow.
    for (const char *invalid : {"e5", "1E5", "1.2.3", "1e5.0", ".", "", "-", "1e+-2", "1e2+", "1e1e1", "1 "}) {
        EXPECT_FALSE(String(invalid).is_valid_float()) << invalid;
    }
}

TEST(StringValidity, IpAddresses) {
    // Dotted addresses need exactly four parts of 0 to 255. Text with colons is judged group by
    // group, without a fixed number of groups: "1:2:ffff" passes, "1:2:10000" does not. A dotted
    // tail is checked as well, so 256 fails there too. 99999999999 and 123456789abcdef do not fit
    // in 32 bits, which tests that oversized groups are turned down quietly.
    const TextCase cases[] = {
        {L"192.168.0.1", true},
        {L"0.0.0.0", true},
        {L"255.255.255.255", true},
        {L"256.0.0.1", false},
        {L"1.2.3", false},
        {L"1.2.3.4.5", false},
        {L"1..2.3", false},
        {L"-1.2.3.4", false},
        {L"a.b.c.d", false},
        {L"99999999999.1.1.1", false},
        {L"::ffff:1.2.3.4", true},
        {L"::", true},
        {L"fe80::1", true},
        {L"1:2:ffff", true},
        {L"1:2:10000", false},
        {L"1:2:123456789abcdef", false},
        {L"::g", false},
        {L"1:2:3:+1", false},
        {L"::1.2.3.256", false},
        {L"", false},
    };
    // Outside text: long or malformed groups give false without reports.
    ReportCounter reports;
    for (const TextCase &c : cases) {
        SCOPED_TRACE(String(c.text).utf8().get_data());
        EXPECT_EQ(String(c.text).is_valid_ip_address(), c.expected);
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST(StringValidity, WildcardMatch) {
    struct Case {
        const CharType *text;
        const CharType *pattern;
        // Expected from match(), where case counts; matchn() ignores it, so "ABC" against "a*"
        // differs between the two.
        bool match;
        bool matchn;
    };
    // Empty text or an empty pattern gives false, even for "*". Elsewhere a star may take nothing:
    // in "*?" on "a" the '?' needs the only character. In "*bc" on "abcbc" the first "bc" leaves
    // text over, so the star has to grow to "abc" before the match succeeds.
    const Case cases[] = {
        {L"a.txt", L"*.txt", true, true},
        {L"a.txt", L"?.txt", true, true},
        {L"a.b", L"a?b", false, false}, // '?' does not match a dot
        {L"a.b", L"a*b", true, true},   // '*' does
        {L"", L"*", false, false},
        {L"abc", L"", false, false},
        {L"ABC", L"a*", false, true},
        {L"abc", L"ABC", false, true},
        {L"abc", L"a*c", true, true},
        {L"abc", L"a*b", false, false},
        {L"abcbc", L"*bc", true, true},
        {L"aXbYc", L"a*b*c", true, true},
        {L"ab", L"a**b", true, true},
        {L"a", L"*?", true, true},
        {L"a", L"?*?", false, false},
        {L"mississippi", L"*sip*", true, true},
        {L"mississippi", L"m*iss*ppi", true, true},
        {L"mississippi", L"m*x*i", false, false},
        {L"abc", L"abcd", false, false},
        {L"abcd", L"abc", false, false},
        {L"\u00c4bc", L"\u00e4*", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(String(c.text).utf8().get_data() + std::string(" ~ ") + String(c.pattern).utf8().get_data());
        EXPECT_EQ(String(c.text).match(c.pattern), c.match);
        EXPECT_EQ(String(c.text).matchn(c.pattern), c.matchn);
    }
}

TEST(StringValidity, WildcardMatchOnLongTexts) {
    // Many stars over a long text: neither the stack nor the time grows with every way to split it.
    String text;
    for (int i = 0; i < 200000; i++) {
        text += 'a';
    }
    EXPECT_TRUE(text.match("*a"));
    EXPECT_FALSE(text.match("*b"));
    // There is no b, so no split can succeed; trying them all for six inner stars over 200000
    // characters would not finish.
    EXPECT_FALSE(text.match("*a*a*a*a*a*a*b"));
    EXPECT_TRUE(text.matchn("*A*A*A*A*A*A"));
}

TEST(StringValidity, Subsequences) {
    EXPECT_TRUE(String("ace").is_subsequence_of("abcde"));
    EXPECT_FALSE(String("aec").is_subsequence_of("abcde"));
    EXPECT_FALSE(String("ACE").is_subsequence_of("abcde"));
    EXPECT_TRUE(String("ACE").is_subsequence_ofi("abcde"));
    EXPECT_TRUE(String().is_subsequence_of(""));
    EXPECT_FALSE(String("abcdef").is_subsequence_of("abcde"));
    EXPECT_TRUE(String("abcde").is_subsequence_of("abcde"));
    // Each character of the longer text can be used once, so the second a finds no partner.
    EXPECT_FALSE(String("aa").is_subsequence_of("ab"));
}

TEST(StringValidity, BigramsAndSimilarity) {
    const Vector<String> b = String("abc").bigrams();
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b[0], "ab");
    EXPECT_EQ(b[1], "bc");
    EXPECT_EQ(String("a").bigrams().size(), 0);
    EXPECT_EQ(String().bigrams().size(), 0);

    // Equal texts score 1 even when they are too short to have bigrams.
    EXPECT_FLOAT_EQ(String("a").similarity("a"), 1.0f);
    EXPECT_FLOAT_EQ(String().similarity(""), 1.0f);
    EXPECT_FLOAT_EQ(String("a").similarity("ab"), 0.0f);
    // Twice the matches over the sum of both bigram counts: only "ht" is common to the two lists
    // of four, so 2 * 1 / (4 + 4) = 0.25.
    EXPECT_FLOAT_EQ(String("night").similarity("nacht"), 0.25f);
    // Both "aa" of the first text match the single one of the second: 2 * 2 / (2 + 1), so a score
    // can exceed 1.
    EXPECT_FLOAT_EQ(String("aaa").similarity("aa"), 4.0f / 3.0f); // the other's bigrams are not used up
    EXPECT_FLOAT_EQ(String("abcd").similarity("wxyz"), 0.0f);
}
