// printf-style formatting: String::sprintf and vformat.

#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/variant/array.h"
#include "core/variant/variant.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Holds no state; TEST_F needs a class to name, and this one only groups the tests.
class StringFormatTest : public testing::Test {};

// The std::string copies the bytes while the temporary made by utf8() is still alive. Returning
// the bare pointer would leave it dangling.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Keeps the order of the list, which is the order in which sprintf consumes arguments. In the
// tables below values(...) is this function, not the FormatCase field of the same name.
Array values(std::initializer_list<Variant> p_values) {
    Array a;
    for (const Variant &v : p_values) {
        (void)a.push_back(v);
    }
    return a;
}

// For a failing format, expected holds the error text, because sprintf returns that text as its
// result.
struct FormatCase {
    const char *format;
    Array values;
    const char *expected;
};

void expect_formats(const FormatCase *p_cases, int p_count, bool p_error) {
    for (int i = 0; i < p_count; i++) {
        const FormatCase &c = p_cases[i];
        // Starts as the opposite of what is expected, so a sprintf that never writes the flag
        // fails in the success tables and in the failure table alike.
        bool error = !p_error;
        const String result = String(c.format).sprintf(c.values, &error);
        EXPECT_EQ(error, p_error) << c.format;
        EXPECT_EQ(text(result), c.expected) << c.format;
    }
}

// The sign counts towards the width: -42 with "%05d" is a minus, two zeros and two digits. Reals
// are cut towards zero, so -7.9 gives -7, and negative hex is a minus before the magnitude, not
// two's complement.
TEST_F(StringFormatTest, IntegerConversionsPadAndSign) {
    const FormatCase cases[] = {
        {"%d", values({42}), "42"},
        {"%5d", values({42}), "   42"},
        {"%-5d|", values({42}), "42   |"},
        {"%05d", values({-42}), "-0042"},
        {"%5d", values({-42}), "  -42"},
        {"%+d", values({3}), "+3"},
        {"%+5d", values({3}), "   +3"},
        {"%+05d", values({3}), "+0003"},
        {"%-+5d|", values({3}), "+3   |"},
        {"%x", values({255}), "ff"},
        {"%X", values({255}), "FF"},
        {"%o", values({8}), "10"},
        {"%d", values({-7.9}), "-7"},
        {"%x", values({-255}), "-ff"},
        {"%.3d", values({5}), "5"}, // the precision is ignored
        {"%d", values({int64_t(-9223372036854775807LL - 1)}), "-9223372036854775808"},
        {"%d %d", values({1, 2}), "1 2"},
        {"%0-5d|", values({12}), "12   |"}, // zero then minus: spaces, no warning
        {"%*d", values({4, 7}), "   7"},
        {"%*d|", values({-4, 7}), "7|"},             // a negative width pads nothing and does not justify
        {"%*5d", values({1, 7}), "              7"}, // digits go on from the width * set: 15
    };
    expect_formats(cases, (int)(sizeof(cases) / sizeof(cases[0])), false);
}

TEST_F(StringFormatTest, MinusThenZeroWarnsOnceAndPadsWithSpaces) {
    ReportCounter reports;
    bool error = true;
    EXPECT_EQ(text(String("%-05d|").sprintf(values({12}), &error)), "12   |");
    EXPECT_FALSE(error);
    // Must be an ASSERT, since last() below needs a report to exist.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().function, "sprintf");
    EXPECT_EQ(reports.last().error, "'0' flag ignored with '-' flag in string format");

    reports.clear();
    // Reversing the flags gives the same text but no warning, so only a zero that follows the
    // minus is reported.
    EXPECT_EQ(text(String("%0-5d|").sprintf(values({12}), &error)), "12   |");
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(StringFormatTest, RealConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    const FormatCase cases[] = {
        {"%f", values({1.5}), "1.500000"},
        {"%.2f", values({3.14159}), "3.14"},
        {"%.0f", values({3.2}), "3"},
        {"%.2f", values({2}), "2.00"}, // an int is a number too
        {"%8.3f", values({-2.5}), "  -2.500"},
        {"%08.3f", values({-2.5}), "-002.500"},
        {"%+.1f", values({2.25}), "+2.2"},
        {"%.20f", values({0.5}), "0.50000000000000000000"}, // 16 rounded decimals, then zeros
        {"%.*f", values({-1, 3.99}), "3"},                  // a negative precision drops the decimals, unrounded
        {"%.*f", values({1, 3.99}), "4.0"},
        {"%f", values({-0.0}), "0.000000"},       // not below zero: no sign
        {"%f", values({-0.0000004}), "-0.000000"}, // below zero, rounded to zero
        {"%f", values({std::nan("")}), "nan.000000"},
        {"%f", values({-inf}), "-inf.000000"},
    };
    expect_formats(cases, (int)(sizeof(cases) / sizeof(cases[0])), false);
}

// "%c" takes a number or a one-character string; 65.9 is cut to 65 and a zero adds nothing to the
// text. "%%" consumes no argument, so it works with an empty list, and a width given to it is
// ignored.
TEST_F(StringFormatTest, TextCharacterAndPercentConversions) {
    const FormatCase cases[] = {
        {"", values({}), ""},
        {"plain", values({}), "plain"},
        {"%s", values({2.5}), "2.5"},
        {"%s", values({Variant()}), "Null"},
        {"%5s|", values({"ab"}), "   ab|"},
        {"%-5s|", values({"ab"}), "ab   |"},
        {"%05s|", values({"ab"}), "   ab|"}, // strings pad with spaces only
        {"%s and %s", values({Vector2(1, 2), values({1, "a"})}), "(1, 2) and [1, a]"},
        {"%c", values({65}), "A"},
        {"%c", values({65.9}), "A"},
        {"%c", values({"z"}), "z"},
        {"%3c", values({"z"}), "  z"},
        {"[%c]", values({0}), "[]"},
        {"%5%|", values({}), "%|"},
        {"100%%", values({}), "100%"},
    };
    expect_formats(cases, (int)(sizeof(cases) / sizeof(cases[0])), false);
}

// Leftover arguments are as much an error as missing ones. Types are not converted: true and "1"
// are both refused where a number is wanted. For "%c" the numeric range is 0 to 255, so -1 and 256
// fall just outside it.
TEST_F(StringFormatTest, FailuresReturnTheErrorText) {
    const FormatCase cases[] = {
        {"", values({1}), "not all arguments converted during string formatting"},
        {"%d", values({1, 2}), "not all arguments converted during string formatting"},
        {"abc %", values({}), "incomplete format"},
        {"%5", values({1}), "incomplete format"},
        {"%d", values({}), "not enough arguments for format string"},
        {"%s %s", values({1}), "not enough arguments for format string"},
        {"%*d", values({}), "not enough arguments for format string"},
        {"%c", values({}), "not enough arguments for format string"},
        {"%d", values({true}), "a number is required"},
        {"%f", values({"1"}), "a number is required"},
        {"%*d", values({"4", 1}), "* wants number"},
        {"%1.2.3f", values({1.0}), "too many decimal points in format"},
        {"%c", values({-1}), "unsigned byte integer is lower than maximum"},
        {"%c", values({256}), "unsigned byte integer is greater than maximum"},
        {"%c", values({"ab"}), "%c requires number or single-character string"},
        {"%c", values({""}), "%c requires number or single-character string"},
        {"%c", values({Vector2()}), "%c requires number or single-character string"},
        {"%i", values({1}), "unsupported format character"},
        {"%e", values({1.0}), "unsupported format character"},
        {"% d", values({1}), "unsupported format character"},
        {"%#x", values({1}), "unsupported format character"},
    };
    expect_formats(cases, (int)(sizeof(cases) / sizeof(cases[0])), true);

    // Without an error flag the text comes back all the same.
    EXPECT_EQ(text(String("%d").sprintf(values({}), nullptr)), "not enough arguments for format string");
}

TEST_F(StringFormatTest, AbsurdWidthsDoNotOverflow) {
    ReportCounter reports;
    bool error = false;
    // The width saturates instead of wrapping negative; the padding is then refused as too long.
    const String result = String("%99999999999999999999d").sprintf(values({1}), &error);
    // Refused padding is reported but is not a format error: the flag is cleared and the number
    // comes back without padding.
    EXPECT_FALSE(error);
    EXPECT_EQ(text(result), "1");
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(StringFormatTest, VformatFormatsEveryValueGiven) {
    EXPECT_EQ(text(vformat("no values")), "no values");
    EXPECT_EQ(text(vformat("%s-%s", 1, "b")), "1-b");
    // A Nil value does not end the list: the values after it are formatted too.
    EXPECT_EQ(text(vformat("%s %s %s", 1, Variant(), 3)), "1 Null 3");
    EXPECT_EQ(text(vformat("%d%d%d%d%d", 1, 2, 3, 4, 5)), "12345");

    ReportCounter reports;
    // Unlike sprintf, vformat returns an empty string on failure; the error text travels in the
    // report's message instead.
    EXPECT_EQ(text(vformat("%d", "x")), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "vformat");
    EXPECT_EQ(reports.last().file, "core/variant/variant.cpp");
    // The report quotes the failed condition as source text, so renaming the variable tested
    // inside vformat would break this line.
    EXPECT_EQ(reports.last().error, "Condition \"error\" is true. Returned: String()");
    EXPECT_EQ(reports.last().message, "a number is required");
}

} // namespace
