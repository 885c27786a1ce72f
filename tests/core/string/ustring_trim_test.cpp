/*
 * Checks the String functions that cut, fill or reshape text, from edge stripping to node name
 * cleanup. The tests share no state: each builds its Strings from literals and compares the
 * returned text with the expected one. Where nothing has to change, a few checks compare ptr()
 * instead, so an equal but newly allocated copy fails them.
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

TEST(StringTrim, StripEdges) {
    EXPECT_EQ(String(" \t \n").strip_edges(), "");
    // The flags choose the left and the right edge, in that order; without arguments both are cut.
    EXPECT_EQ(String("  a b ").strip_edges(false, true), "  a b");
    EXPECT_EQ(String("  a b ").strip_edges(true, false), "a b ");
    EXPECT_EQ(String("  a b ").strip_edges(), "a b");
    // The literal is split because a hex escape takes every hex digit after it: "\x01a" would be
    // the single character 0x1a.
    EXPECT_EQ(String("\x01"
                     "a\x1f")
                  .strip_edges(),
              "a");
    String negative;
    negative += (CharType)-3; // counts as whitespace, like every code unit of signed value up to 32
    negative += 'a';
    EXPECT_EQ(negative.strip_edges(), "a");
    const String clean = "a b";
    EXPECT_EQ(clean.strip_edges().ptr(), clean.ptr()); // nothing cut: the same storage
    EXPECT_EQ(String().strip_edges(), "");
}

TEST(StringTrim, StripEscapesAndRstrip) {
    // Escapes go wherever they stand, not only at the ends, while spaces stay.
    EXPECT_EQ(String("a\tb\nc").strip_escapes(), "abc");
    EXPECT_EQ(String("\t\n").strip_escapes(), "");
    EXPECT_EQ(String(" a ").strip_escapes(), " a ");
    const String clean = "abc";
    EXPECT_EQ(clean.strip_escapes().ptr(), clean.ptr());

    EXPECT_EQ(String("path///").rstrip("/"), "path");
    EXPECT_EQ(String("///").rstrip("/"), "");
    // The argument is a set of characters, not a suffix: the last a and b are cut, then c stops
    // the scan.
    EXPECT_EQ(String("abcba").rstrip("ab"), "abc");
    EXPECT_EQ(String("abc").rstrip(String()), "abc");
    EXPECT_EQ(clean.rstrip("x").ptr(), clean.ptr());
}

TEST(StringTrim, Dedent) {
    struct Case {
        const char *text;
        const char *expected;
    };
    // In the first row the line with a sets the indentation, four spaces: b has six and keeps two,
    // c has only two and loses both.
    const Case cases[] = {
        {"    a\n      b\n  c", "a\n  b\nc"},
        {"\n\n  a\n  b\n", "\n\na\nb\n"},
        {"  a\n   \n  b", "a\n\nb"}, // a line of whitespace only becomes empty
        {"\ta\n  b", "a\n  b"},      // other indentation: cut only before the first difference
        {"a\n  b", "a\n  b"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String(c.text).dedent(), c.expected);
    }
}

TEST(StringTrim, Capitalize) {
    EXPECT_EQ(String("snake_case_name").capitalize(), "Snake Case Name");
    EXPECT_EQ(String("some_name").capitalize(), "Some Name");
    EXPECT_EQ(String("CamelCase").capitalize(), "Camel Case");
    // Outer spaces go, and the double underscore still gives a single space.
    EXPECT_EQ(String("  a__b  ").capitalize(), "A B");
    EXPECT_EQ(String().capitalize(), "");
}

TEST(StringTrim, PadDecimalsAndZeros) {
    EXPECT_EQ(String("3.14159").pad_decimals(2), "3.14");
    EXPECT_EQ(String("3").pad_decimals(2), "3.00");
    // With no decimals wanted, the point goes too.
    EXPECT_EQ(String("3.7").pad_decimals(0), "3");
    EXPECT_EQ(String("3").pad_decimals(0), "3");
    EXPECT_EQ(String("3.").pad_decimals(2), "3.00");
    // Digits are cut, not rounded; rounding would give -2.0.
    EXPECT_EQ(String("-1.999").pad_decimals(1), "-1.9");
    EXPECT_EQ(String("1.5").pad_decimals(1), "1.5");

    // Only digits before the point count towards the width, and a sign stays in front of the
    // zeros.
    EXPECT_EQ(String("7.5").pad_zeros(3), "007.5");
    EXPECT_EQ(String(".5").pad_zeros(3), ".5");
    EXPECT_EQ(String("-7").pad_zeros(3), "-007");
    EXPECT_EQ(String("+7").pad_zeros(2), "+07");
    EXPECT_EQ(String("1234").pad_zeros(3), "1234");
    EXPECT_EQ(String("abc").pad_zeros(3), "abc");
    // INT32_MIN minus the one digit present does not fit in an int.
    EXPECT_EQ(String("7").pad_zeros(INT32_MIN), "7");
}

TEST(StringTrim, PrefixSuffixPaddingQuotes) {
    EXPECT_EQ(String("prefix_a").trim_prefix("prefix_"), "a");
    EXPECT_EQ(String("a").trim_prefix("b"), "a");
    EXPECT_EQ(String("a").trim_prefix(String()), "a");
    EXPECT_EQ(String("a.txt").trim_suffix(".txt"), "a");
    EXPECT_EQ(String("a.txt").trim_suffix(".png"), "a.txt");
    EXPECT_EQ(String("txt").trim_suffix("txt"), "");

    // The missing width is the number of copies: 5 - 1 = 4 times "ab", nine characters in all.
    EXPECT_EQ(String("x").pad_right(5, "ab"), "xabababab"); // the fill is never cut
    EXPECT_EQ(String("7").pad_left(3, "0"), "007");
    EXPECT_EQ(String("7").pad_right(3, "-"), "7--");
    EXPECT_EQ(String("abc").pad_left(2, "0"), "abc");
    EXPECT_EQ(String("abc").pad_left(9, String()), "abc");
    EXPECT_EQ(String("abc").pad_left(INT32_MIN, "0"), "abc");
    EXPECT_EQ(String().pad_left(2, "0"), "00");

    {
        // A result beyond what a String can hold is refused before anything is allocated.
        ReportCounter reports;
        // This would take 2147483646 copies of two characters, so the text comes back unchanged
        // with one report.
        EXPECT_EQ(String("x").pad_right(INT32_MAX, "ab"), "x");
        EXPECT_EQ(reports.count(), 1);
    }

    EXPECT_EQ(String("a").quoted("\""), "\"a\"");
    EXPECT_EQ(String("a").quoted("'"), "'a'");
}

TEST(StringTrim, ValidateNodeName) {
    EXPECT_EQ(String("a.b:c@d/e\"f%g h").validate_node_name(), "abcdefg h");
    EXPECT_EQ(String("plain").validate_node_name(), "plain");
}
