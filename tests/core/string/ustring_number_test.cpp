/*
 * Checks the conversions between String and numbers in both directions, along with the text and
 * byte forms of the digests. Integer parsing is expected to clamp an overflowing value to the
 * nearest limit and report it once, while malformed hex or binary text gives zero and a report. A
 * ReportCounter set up ahead of the calls tells silent results from reported ones, and
 * expect_one_report compares the single report with texts built from too() and the kOverflow
 * constants. When one counter serves several reported calls, clear() has to come between them.
 */
#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/test_utils/report_counter.h"

namespace {

// This is the source text of the failed check, with the limit macros already expanded. It
// therefore depends on how the standard headers spell INT32_MAX and INT32_MIN, and on the
// expression used in ustring.cpp.
const char *const kOverflow32 = "Condition \"overflow\" is true. Returned: sign == 1 ? (2147483647) : (-2147483647-1)";
// The L suffix belongs to platforms whose int64_t is long; headers that spell the limits with LL
// would produce a different text.
const char *const kOverflow64 =
    "Condition \"overflow\" is true. Returned: sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1)";

// Builds the expected overflow message. p_text must be the text exactly as the parser quotes it,
// sign and prefix included, and p_large is the caller's choice, not worked out from the text.
std::string too(const char *p_text, int p_bits, bool p_large) {
    return std::string("Cannot represent ") + p_text + " as a " + std::to_string(p_bits) +
           "-bit signed integer, since the value is " + (p_large ? "too large." : "too small.");
}

void expect_one_report(const ReportCounter &p_reports, const char *p_function, const std::string &p_error,
                       const std::string &p_message) {
    // Protects the call to last(). A failed ASSERT leaves only this helper, so the calling test
    // carries on with its next checks.
    ASSERT_EQ(p_reports.count(), 1);
    const Report &r = p_reports.last();
    EXPECT_EQ(r.function, p_function);
    EXPECT_EQ(r.file, "core/string/ustring.cpp");
    // Only required to be positive, so that edits which move code in ustring.cpp do not break the
    // tests.
    EXPECT_GT(r.line, 0);
    EXPECT_EQ(r.error, p_error);
    EXPECT_EQ(r.message, p_message);
    EXPECT_EQ(r.type, ERR_HANDLER_ERROR);
}

} // namespace

// Characters that are not digits are skipped until a dot ends the number, so "1a2" gives 12. A
// minus flips the sign as long as the value is still zero, which makes both "--5" and "-0-5"
// positive; after that it is ignored, so "5-3" gives 53. Leading zeros do not count towards
// overflow.
TEST(StringNumber, ToIntReadsDigitsBeforeTheDot) {
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"12.9", 12},
        {".5", 0},
        {"abc", 0},
        {"1a2", 12},
        {"1 000", 1000},
        {"--5", 5},
        {"-0-5", 5},
        {"5-3", 53},
        {"0000000000002147483647", 2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh counter for each row keeps a stray report tied to the text named by the trace.
        ReportCounter reports;
        EXPECT_EQ(String(c.text).to_int(), c.expected);
        EXPECT_EQ(String(c.text).to_int64(), c.expected);
        EXPECT_EQ(reports.count(), 0);
    }
}

// The inputs lie one past each limit and well past it. Digits that follow the overflow must not
// add a second report, and the message quotes the whole text, not just the part read.
TEST(StringNumber, ToIntClampsWithAReport) {
    struct Case {
        const char *text;
        int expected;
        bool large;
    } cases[] = {
        {"2147483648", INT32_MAX, true},
        {"99999999999", INT32_MAX, true},
        {"-2147483649", INT32_MIN, false},
        {"-21474836480", INT32_MIN, false}, // past the limit: every further digit overflows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ReportCounter reports;
        EXPECT_EQ(String(c.text).to_int(), c.expected);
        expect_one_report(reports, "to_int", kOverflow32, too(c.text, 32, c.large));
    }
}

TEST(StringNumber, ToInt64) {
    {
        ReportCounter reports;
        EXPECT_EQ(String("9223372036854775807").to_int64(), INT64_MAX);
        // The negative range reaches one further than the positive one, so the overflow check has
        // to know the sign: 9223372036854775808 fits with a minus and overflows without it, as the
        // next block shows.
        EXPECT_EQ(String("-9223372036854775808").to_int64(), INT64_MIN);
        EXPECT_EQ(String("-12.5").to_int64(), -12);
        EXPECT_EQ(reports.count(), 0);
    }
    {
        ReportCounter reports;
        EXPECT_EQ(String("9223372036854775808").to_int64(), INT64_MAX);
        expect_one_report(reports, "to_int64", kOverflow64, too("9223372036854775808", 64, true));
    }
    {
        ReportCounter reports;
        EXPECT_EQ(String("-92233720368547758080").to_int64(), INT64_MIN);
        expect_one_report(reports, "to_int64", kOverflow64, too("-92233720368547758080", 64, false));
    }
}

// This static overload skips spaces but stops at any other foreign character, so "12x34" gives 12,
// where the member function would read on and give 1234. The optional second argument limits how
// many bytes are read.
TEST(StringNumber, ToIntOfBytes) {
    ReportCounter reports;
    EXPECT_EQ(String::to_int("12 34"), 1234);
    EXPECT_EQ(String::to_int("12x34"), 12);
    EXPECT_EQ(String::to_int("1234", 2), 12);
    EXPECT_EQ(String::to_int("12.5"), 12);
    EXPECT_EQ(String::to_int(".5"), 0);
    EXPECT_EQ(String::to_int(""), 0);
    EXPECT_EQ(String::to_int("77", 0), 0);
    EXPECT_EQ(String::to_int("--7"), 7);
    EXPECT_EQ(String::to_int("-2147483648"), INT32_MIN);
    // 0xB2 is the digit 2, 0x32, with the top bit set, so a parser that ignored that bit would
    // return 12.
    EXPECT_EQ(String::to_int("1\xB2"), 1); // a byte from 128 up is no digit
    EXPECT_EQ(reports.count(), 0);

    // Ten characters leave 2147483648, one above the limit, and the message quotes just those ten.
    EXPECT_EQ(String::to_int("21474836489", 10), INT32_MAX); // the length cuts the 9
    expect_one_report(reports, "to_int", kOverflow32, too("2147483648", 32, true));
    reports.clear();
    EXPECT_EQ(String::to_int("-2147483649"), INT32_MIN);
    expect_one_report(reports, "to_int", kOverflow32, too("-2147483649", 32, false));
}

// The wide overload passes over anything before the first digit or sign, then ends at the first
// character that is not a digit. It works in 64 bits, so its limits are those of int64_t although
// the name is the same.
TEST(StringNumber, ToIntOfCodeUnits) {
    ReportCounter reports;
    EXPECT_EQ(String::to_int(L"ab-12cd"), -12);
    EXPECT_EQ(String::to_int(L"+7"), 7);
    EXPECT_EQ(String::to_int(L"x42y7"), 42);
    EXPECT_EQ(String::to_int(L"-x5"), 0); // the sign starts the number; 'x' ends it
    EXPECT_EQ(String::to_int(L"12345", 3), 123);
    EXPECT_EQ(String::to_int(L"123", 0), 0);
    EXPECT_EQ(String::to_int(L""), 0);
    EXPECT_EQ(String::to_int(L"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(String::to_int(L"9223372036854775808"), INT64_MAX);
    // Overflow is reported here as a plain failure with no condition, so kOverflow64 does not
    // match.
    expect_one_report(reports, "to_int",
                      "Method failed. Returning: sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1)",
                      too("9223372036854775808", 64, true));
}

// These values fit in 32 bits, so hex_to_int and hex_to_int64 must agree. 80000000 is allowed only
// because of its minus, being one more than INT32_MAX.
TEST(StringNumber, HexToInt) {
    struct Case {
        const char *text;
        bool prefix;
        int64_t expected;
    } cases[] = {
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"-0x10", true, -16},
        {"ff", false, 255},
        {"-ff", false, -255},
        {"7fffffff", false, INT32_MAX},
        {"-0x80000000", true, INT32_MIN},
        {"-", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ReportCounter reports;
        EXPECT_EQ(String(c.text).hex_to_int(c.prefix), c.expected);
        EXPECT_EQ(String(c.text).hex_to_int64(c.prefix), c.expected);
        EXPECT_EQ(reports.count(), 0);
    }
    ReportCounter reports;
    // The length check counts the sign: "-0x" has three characters and passes, whereas "0x" has
    // two and is rejected in the next test.
    EXPECT_EQ(String("-0x").hex_to_int(), 0); // nothing after the prefix
    EXPECT_EQ(String("-0x8000000000000000").hex_to_int64(), INT64_MIN);
    EXPECT_EQ(String("0x7FFFFFFFFFFFFFFF").hex_to_int64(), INT64_MAX);
    EXPECT_EQ(reports.count(), 0);
}

TEST(StringNumber, HexToIntRejectsBadText) {
    const char *const length_cond = "Condition \"p_with_prefix ? len < 3 : len == 0\" is true. Returned: 0";
    // The condition lower-cases the second character before comparing it, which is why "0X1f" is
    // accepted above.
    const char *const prefix_cond = "Condition \"s[0] != '0' || (((s[1]) >= 'A' && (s[1]) <= 'Z') ? ((s[1]) + "
                                    "('a' - 'A')) : (s[1])) != 'x'\" is true. Returned: 0";
    struct Case {
        const char *text;
        bool prefix;
        int64_t expected;
        std::string error;
        std::string message;
        bool large;
    } cases[] = {
        {"0x", true, 0, length_cond, "Invalid hexadecimal notation length in string with prefix \"0x\".", false},
        {"", false, 0, length_cond, "Invalid hexadecimal notation length in string without prefix \"\".", false},
        {"1F2", true, 0, prefix_cond, "Invalid hexadecimal notation prefix in string \"1F2\".", false},
        {"0xG1", true, 0, "Method failed. Returning: 0",
         "Invalid hexadecimal notation character \"G\" in string \"0xG1\".", false},
        {"0x1F", false, 0, "Method failed. Returning: 0",
         "Invalid hexadecimal notation character \"x\" in string \"0x1F\".", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ReportCounter reports;
        // A bad character discards the digits already read: "0x1F" without a prefix returns 0, not
        // a partial value, because x is no hex digit.
        EXPECT_EQ(String(c.text).hex_to_int(c.prefix), c.expected);
        expect_one_report(reports, "hex_to_int", c.error, c.message);
        // The second parser must make its own single report, so the first one's has to be removed.
        reports.clear();
        EXPECT_EQ(String(c.text).hex_to_int64(c.prefix), c.expected);
        expect_one_report(reports, "hex_to_int64", c.error, c.message);
    }

    ReportCounter reports;
    // 0x80000000 is 2147483648, one above the 32-bit maximum. Hex digits are read as a magnitude,
    // not as a bit pattern, so this clamps and does not turn negative.
    EXPECT_EQ(String("0x80000000").hex_to_int(), INT32_MAX);
    expect_one_report(reports, "hex_to_int", kOverflow32, too("0x80000000", 32, true));
    reports.clear();
    EXPECT_EQ(String("-0x80000001").hex_to_int(), INT32_MIN);
    expect_one_report(reports, "hex_to_int", kOverflow32, too("-0x80000001", 32, false));
    reports.clear();
    EXPECT_EQ(String("0x8000000000000000").hex_to_int64(), INT64_MAX);
    expect_one_report(reports, "hex_to_int64", kOverflow64, too("0x8000000000000000", 64, true));
}

TEST(StringNumber, BinToInt64) {
    {
        ReportCounter reports;
        EXPECT_EQ(String("0b101").bin_to_int64(), 5);
        EXPECT_EQ(String("0B11").bin_to_int64(), 3);
        EXPECT_EQ(String("-0b1").bin_to_int64(), -1);
        EXPECT_EQ(String("110").bin_to_int64(false), 6);
        // A one and 63 zeros make 2^63, which fits only as a negative number. The 63 ones on the
        // next line make 2^63 - 1, the largest positive value.
        EXPECT_EQ(String(("-0b1" + std::string(63, '0')).c_str()).bin_to_int64(), INT64_MIN);
        EXPECT_EQ(String(("0b" + std::string(63, '1')).c_str()).bin_to_int64(), INT64_MAX);
        EXPECT_EQ(reports.count(), 0);
    }
    {
        ReportCounter reports;
        EXPECT_EQ(String("0b").bin_to_int64(), 0);
        expect_one_report(reports, "bin_to_int64",
                          "Condition \"p_with_prefix ? len < 3 : len == 0\" is true. Returned: 0",
                          "Invalid binary notation length in string with prefix \"0b\".");
        reports.clear();
        EXPECT_EQ(String("0x1").bin_to_int64(), 0);
        expect_one_report(reports, "bin_to_int64",
                          "Condition \"s[0] != '0' || (((s[1]) >= 'A' && (s[1]) <= 'Z') ? ((s[1]) + ('a' - 'A')) : "
                          "(s[1])) != 'b'\" is true. Returned: 0",
                          "Invalid binary notation prefix in string \"0x1\".");
        reports.clear();
        // The 2 is rejected after "10" has been read, and the result is still 0.
        EXPECT_EQ(String("0b102").bin_to_int64(), 0);
        expect_one_report(reports, "bin_to_int64", "Method failed. Returning: 0",
                          "Invalid binary notation character \"2\" in string \"0b102\".");
        reports.clear();
        // The same 2^63 as above, now without the minus, so it clamps to INT64_MAX.
        const std::string big = "0b1" + std::string(63, '0');
        EXPECT_EQ(String(big.c_str()).bin_to_int64(), INT64_MAX);
        expect_one_report(reports, "bin_to_int64", kOverflow64, too(big.c_str(), 64, true));
    }
}

// The digits are produced first and trailing zeros removed afterwards: 100.0 with three decimals
// is "100.000", then "100". The trimming must stop at the point, or the zeros of 100 itself would
// go too. The sign of negative zero is kept.
TEST(StringNumber, FormatsReals) {
    struct Case {
        double value;
        int decimals;
        const char *expected;
    } cases[] = {
        {3.14159, 2, "3.14"},
        {2.0, -1, "2"},
        {1.5, -1, "1.5"},
        {-0.0, -1, "-0"},
        {1.0 / 3.0, 20, "0.3333333333333333"}, // clamped to 16 decimals
        {1.0 / 3.0, 10, "0.3333333333"},
        {0.5, 0, "0"},     // printf rounds half to even
        {100.0, 3, "100"}, // zeros trimmed only after the point
        {1234567.125, -1, "1234567.125"},
        {std::numeric_limits<double>::infinity(), -1, "inf"},
        {-std::numeric_limits<double>::infinity(), 3, "-inf"},
        {std::nan(""), 2, "nan"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(String::num(c.value, c.decimals), c.expected);
    }
    EXPECT_EQ(rtos(0.25), "0.25");

    // The widest values keep all their digits.
    const String huge = String::num(-1.7976931348623157e308, 16);
    // The largest double has 309 digits before the point, and the minus makes 310; the 16 zero
    // decimals are trimmed. A buffer sized for ordinary numbers would cut this short.
    EXPECT_EQ(huge.length(), 310);
    EXPECT_EQ(huge.substr(0, 5), "-1797");
}

TEST(StringNumber, FormatsScientificAndRealText) {
    EXPECT_EQ(String::num_scientific(1e20), "1e+20");
    EXPECT_EQ(String::num_scientific(0.5), "0.5");
    EXPECT_EQ(String::num_scientific(std::nan("")), "nan");

    // Unlike num, num_real keeps a decimal part by default, so 3.0 stays "3.0", and it drops the
    // sign of negative zero. Values with more than six decimals are shown with six, zeros
    // included, as in "3.000000". 16777217.5 needs a double: past 2^24 a float holds only even
    // integers.
    struct Case {
        double value;
        const char *expected;
    } cases[] = {
        {3.0, "3.0"},
        {0.25, "0.25"},
        {-1.5, "-1.5"},
        {-0.0, "0.0"},
        {0.1, "0.1"},
        {2.999999999, "3.000000"},
        {1.0000005, "1.000000"}, // a 5 never rounds up
        {1.2345678, "1.234568"},
        {16777217.5, "16777217.5"},
        {1e300, "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508044786404"
                "370444383288387817694252323536043057564479218478670698284838720092657580373783023379478809005936895323"
                "4970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.0"},
        {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(String::num_real(c.value), c.expected);
    }
    // A given number of decimals is met exactly, with zeros added and not trimmed; zero decimals
    // also remove the point.
    EXPECT_EQ(String::num_real(2.5, 3), "2.500");
    EXPECT_EQ(String::num_real(2.0, 0), "2");
}

TEST(StringNumber, FormatsIntegers) {
    EXPECT_EQ(String::num_int64(255, 16), "ff");
    EXPECT_EQ(String::num_int64(255, 16, true), "FF");
    // Negative numbers are a minus and the magnitude in every base tested: 5 is 101 in binary.
    EXPECT_EQ(String::num_int64(-5, 2), "-101");
    // The highest digit of base 36: ten numerals and 26 letters end at z for 35.
    EXPECT_EQ(String::num_int64(35, 36), "z");
    // The magnitude of INT64_MIN does not fit in int64_t, so a conversion that simply negated the
    // value first would overflow.
    EXPECT_EQ(itos(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(itos(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(itos(0), "0");
    EXPECT_EQ(String::num_int64(INT64_MIN, 16), "-8000000000000000");

    ReportCounter reports;
    EXPECT_EQ(String::num_int64(10, 1), String()); // a base that cannot work is refused
    EXPECT_EQ(reports.count(), 1);
}

TEST(StringNumber, Digests) {
    struct Case {
        String text;
        const char *md5;
        const char *sha1;
        const char *sha256;
    } cases[] = {
        {String(), "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {String::from_utf8("\xC3\xA9\xE2\x82\xAC"), "d75285edbed0b771f00bbaefc623c709",
         "f299a77642b6437431ada56c0643f7b8e99b5622",
         "f0165711145fd4315008feb1f589eb75f63fb382417be0782a1c1cab418bc0c4"}, // hashes the UTF-8 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.md5);
        EXPECT_EQ(c.text.md5_text(), c.md5);
        EXPECT_EQ(c.text.sha1_text(), c.sha1);
        EXPECT_EQ(c.text.sha256_text(), c.sha256);

        // The raw buffers must hold the same digest as the hex text. The sizes are asserted first
        // because the checks after them index the first or last byte.
        const Vector<uint8_t> md5 = c.text.md5_buffer();
        const Vector<uint8_t> sha1 = c.text.sha1_buffer();
        const Vector<uint8_t> sha256 = c.text.sha256_buffer();
        ASSERT_EQ(md5.size(), 16);
        ASSERT_EQ(sha1.size(), 20);
        ASSERT_EQ(sha256.size(), 32);
        EXPECT_EQ(md5[0], std::stoi(std::string(c.md5, 2), nullptr, 16));
        // Two hex digits stand for one byte, so offset 38 of the 40 digits is byte 19. In the same
        // way offset 62 of the 64 digits of SHA-256 is byte 31.
        EXPECT_EQ(sha1[19], std::stoi(std::string(c.sha1 + 38, 2), nullptr, 16));
        EXPECT_EQ(sha256[31], std::stoi(std::string(c.sha256 + 62, 2), nullptr, 16));
    }
}

TEST(StringNumber, ToDoubleAndFloat) {
    EXPECT_EQ(String().to_double(), 0.0);
    EXPECT_EQ(String("2.5e3x").to_double(), 2500.0);
    EXPECT_EQ(String("  -0.125").to_double(), -0.125);
    // 0.1 has no exact binary form, so the nearest float and the nearest double differ; the next
    // line relies on that.
    EXPECT_EQ(String("0.1").to_float(), 0.1f);
    EXPECT_NE((double)String("0.1").to_float(), 0.1); // narrowed
}

// The end offset includes skipped blanks and the sign: "  +12.5x" consumes 2 + 1 + 4 = 7. An
// exponent letter without digits after it is not consumed, so "1.5e" ends at 3 and "2e+" at 1.
TEST(StringNumber, BuiltInStrtod) {
    struct Case {
        const wchar_t *text;
        double expected;
        int end; // code units consumed
    } cases[] = {
        {L"  +12.5x", 12.5, 7},
        {L"1.5e", 1.5, 3},
        {L"2e+", 2.0, 1},
        {L"abc", 0.0, 0},
        {L".5", 0.5, 2},
        {L"5.", 5.0, 2},
        {L"1e5", 1e5, 3},
        {L"-1.25e-2", -0.0125, 8},
        {L"1E2", 100.0, 3},
        {L"\t\n7", 7.0, 3},
        {L"1.2.3", 1.2, 3},
        {L"0", 0.0, 1},
        {L"1e400", INFINITY, 5},
        {L"123456789012345678", 123456789012345678.0, 18},
        // Past 18 digits the rest count only as places.
        {L"12345678901234567899", 123456789012345678.0 * 100, 20},
        {L"12345678901234567800", 123456789012345678.0 * 100, 20},
        {L"0.000000000000000000001", 0.0, 23}, // the 18 digits read are all zeros
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        ReportCounter reports;
        const CharType *end = nullptr;
        EXPECT_EQ(built_in_strtod(c.text, &end), c.expected);
        EXPECT_EQ(end - c.text, c.end);
        EXPECT_EQ(reports.count(), 0);
        // The overload for bytes must agree with the one for code units on the same text.
        EXPECT_EQ(built_in_strtod(String(c.text).utf8().get_data()), c.expected);
    }

    const CharType *end = nullptr;
    const CharType *minus = L"-";
    const double neg_zero = built_in_strtod(minus, &end);
    EXPECT_EQ(neg_zero, 0.0);
    // Needed because -0.0 compares equal to 0.0, so the check above cannot see the sign.
    EXPECT_TRUE(std::signbit(neg_zero));
    EXPECT_EQ(end, minus); // nothing consumed, not even the sign
    // Tab, newline and space are skipped as leading blanks, but a carriage return is not, so
    // parsing ends before the 5.
    const CharType *cr = L"\r5";
    EXPECT_EQ(built_in_strtod(cr, &end), 0.0);
    EXPECT_EQ(end, cr);
    EXPECT_EQ(built_in_strtod(L"1.5e-400"), 0.0); // 10^401 is already infinite
}

// Exponents above 511 are cut to that limit with one warning. The result is the same infinity or
// zero, since 10^511 is already beyond the range of a double, and a very long run of exponent
// digits must not wrap around to a small value.
TEST(StringNumber, BuiltInStrtodClampsTheExponent) {
    struct Case {
        const wchar_t *text;
        double expected;
    } cases[] = {
        {L"1e600", INFINITY}, {L"1e-600", 0.0}, {L"1e99999999999999999999999999", INFINITY}, // however many digits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        ReportCounter reports;
        EXPECT_EQ(built_in_strtod(c.text), c.expected);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "built_in_strtod");
        EXPECT_EQ(reports.last().file, "core/string/ustring.cpp");
        EXPECT_EQ(reports.last().error, "Exponent too high");
        EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    }
    ReportCounter reports;
    // 400 is below the clamping limit but above what a double can hold, so the power of ten
    // becomes infinite without a warning, and zero times it is not a number.
    EXPECT_TRUE(std::isnan(built_in_strtod(L"0e400"))); // 0 times infinity
    EXPECT_EQ(built_in_strtod(L"1e511"), INFINITY);     // at the limit: no warning
    EXPECT_EQ(reports.count(), 0);
}
