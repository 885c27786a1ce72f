/*
 * Checks case mapping on three levels: single code units, whole strings, and comparisons that
 * ignore case. The mapping is first rebuilt by walking the range, then probed at chosen units. The
 * string and comparison tests rest on it, since conversion works unit by unit and comparison
 * raises both sides to upper case.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds text from numbers, for units that a byte string cannot hold, such as 0x131 or a negative
// value.
String units(std::initializer_list<CharType> p_units) {
    String s;
    for (CharType c : p_units) {
        s += c;
    }
    return s;
}

} // namespace

// The tables hold 666 lower-to-upper and 665 upper-to-lower pairs, all below 0x10000. Walking the
// whole range rebuilds them as rows and checks their fixed landmarks.
TEST(StringCase, TablesHoldTheFixedPairs) {
    std::vector<std::pair<CharType, CharType>> to_upper, to_lower;
    // Going upward collects the rows in order of their source unit, which the fixed indices below
    // rely on: row 0 is 'a'.
    for (CharType c = 0; c <= 0x10FFFF; c++) {
        if (String::to_upper_char(c) != c) {
            to_upper.push_back({c, String::to_upper_char(c)});
        }
        if (String::to_lower_char(c) != c) {
            to_lower.push_back({c, String::to_lower_char(c)});
        }
    }
    ASSERT_EQ(to_upper.size(), 666u);
    ASSERT_EQ(to_lower.size(), 665u);
    EXPECT_EQ(to_upper[0], std::make_pair((CharType)0x61, (CharType)0x41));
    EXPECT_EQ(to_upper[332], std::make_pair((CharType)0x4E7, (CharType)0x4E6));
    EXPECT_EQ(to_upper[665], std::make_pair((CharType)0xFF5A, (CharType)0xFF3A));
    EXPECT_EQ(to_lower[332], std::make_pair((CharType)0x4E8, (CharType)0x4E9));

    // The second table is the first swapped, without the dotless i.
    size_t k = 0;
    for (const auto &row : to_upper) {
        // 0x131 rises to 'I', but 'I' lowers to 'i', so this row has no way back and must be left
        // out.
        if (row.first == 0x131) {
            continue;
        }
        EXPECT_EQ(String::to_lower_char(row.second), row.first) << std::hex << row.first;
        k++;
    }
    // 666 rows less the skipped one make 665. As each was looked up in reverse above, equal counts
    // also show that to_lower holds no further pair.
    EXPECT_EQ(k, to_lower.size());
}

// A unit without a partner comes back unchanged from both calls, as do negative values and those
// above the Unicode range; a paired unit changes in one direction only.
TEST(StringCase, SingleCodeUnits) {
    struct Case {
        CharType c;
        CharType upper;
        CharType lower;
    } cases[] = {
        {'a', 'A', 'a'},
        {'I', 'I', 'i'}, // never the dotless 0x131
        {0x131, 'I', 0x131},
        {0x1C6, 0x1C4, 0x1C6},
        {0x1C5, 0x1C5, 0x1C5}, // title case: no pair
        {0xDF, 0xDF, 0xDF},
        {0xB5, 0xB5, 0xB5},
        {0xFF, 0x178, 0xFF},
        {0x178, 0x178, 0xFF},
        {0x10D0, 0x10A0, 0x10D0},
        {0x10A0, 0x10A0, 0x10D0},
        {0x259, 0x18F, 0x259},
        {0x1F80, 0x1F88, 0x1F80},
        {0x1F51, 0x1F59, 0x1F51},
        {0x1F52, 0x1F52, 0x1F52}, // stepped over by the every-second run
        {0x102, 0x102, 0x103},
        {0x101, 0x100, 0x101},
        {0x218, 0x218, 0x218}, // past Latin Extended-B's end
        {0x24D0, 0x24B6, 0x24D0},
        {0xFF41, 0xFF21, 0xFF41},
        {0x2C81, 0x2C81, 0x2C81},
        {0, 0, 0},
        {-1, -1, -1},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c);
        EXPECT_EQ(String::to_upper_char(c.c), c.upper);
        EXPECT_EQ(String::to_lower_char(c.c), c.lower);
    }
}

TEST(StringCase, StringsChangeOnlyWhenNeeded) {
    const String mixed = units({'a', 'B', 0x131, 0xFF, 0xDF, '1'});
    EXPECT_EQ(mixed.to_upper(), units({'A', 'B', 'I', 0x178, 0xDF, '1'}));
    EXPECT_EQ(mixed.to_lower(), units({'a', 'b', 0x131, 0xFF, 0xDF, '1'}));
    EXPECT_EQ(mixed, units({'a', 'B', 0x131, 0xFF, 0xDF, '1'})); // the source is untouched

    const String lower = "already lower";
    EXPECT_EQ(lower.to_lower().ptr(), lower.ptr()); // nothing changed: storage shared
    const String upper = "UPPER 42";
    EXPECT_EQ(upper.to_upper().ptr(), upper.ptr());
    // Here units do change, so the result needs storage of its own.
    EXPECT_NE(upper.to_lower().ptr(), upper.ptr());
    EXPECT_EQ(String().to_upper(), String());
}

// The first differing unit decides, 'C' (67) before 'D' (68) for "abc" and "ABD"; when one text is
// a prefix of the other, the shorter comes first.
TEST(StringCase, CaseInsensitiveComparison) {
    struct Case {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"abc", "ABC", 0},  {"", "", 0},         {"", "a", -1}, {"a", "", 1}, {"abc", "ABD", -1},
        {"abcd", "ABC", 1}, {"ABC", "abcd", -1}, {"_", "a", 1}, // upper cases compare: '_' (95) after 'A' (65)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(String(c.a).nocasecmp_to(c.b), c.expected);
    }
    EXPECT_EQ(units({0x131}).nocasecmp_to("i"), 0); // both raise to 'I'
    EXPECT_EQ(units({-1}).nocasecmp_to("a"), -1);   // signed comparison
}

// Digit runs compare by value, so "file2" precedes "file10" although '2' comes after '1'. Leading
// zeros do not count: "007" and "7" tie, and 'x' against 'y' decides. A leading dot sorts before a
// letter, and so does a digit. A result of 0 means equal in order, not the same text, as "0" and
// "00" show.
TEST(StringCase, NaturalOrder) {
    struct Case {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file2", 1},
        {"file010", "file10", 0},
        {"file007x", "file7y", -1},
        {".hidden", "alpha", -1},
        {"alpha", ".hidden", 1},
        {"..x", ".x", -1},
        {".x", "..x", 1},
        {"a1", "a", 1},
        {"a", "a1", -1},
        {"A", "a", 0},
        {"x9", "xa", -1},
        {"xa", "x9", 1},
        {"", "", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"0", "00", 0},
        {"9", "10", -1},
        {"123", "124", -1},
        {".", ".", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(String(c.a).naturalnocasecmp_to(c.b), c.expected);
    }
}
