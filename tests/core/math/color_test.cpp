/*
 * Checks the colour type: packing into integers, conversion to and from hue, saturation and value,
 * arithmetic, and reading and writing of HTML codes and names. Results that floats hold exactly
 * are compared with ==, the others with a tolerance. Parsing never throws in these cases: bad text
 * yields the default colour, opaque black, and a ReportCounter collects the error so that its
 * wording can be compared.
 */
#include "core/math/color.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

TEST(Color, DefaultIsOpaqueBlack) {
    EXPECT_EQ(Color(), Color(0, 0, 0, 1));
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1);
}

TEST(Color, HexReadsRedFirst) {
    // Red sits in the highest byte and alpha in the lowest, and each byte is divided by 255, so
    // 0x80 becomes 128/255 and not 0.5. Zero is transparent black, which differs from the opaque
    // default.
    EXPECT_EQ(Color::hex(0xFF0000FF), Color(1, 0, 0, 1));
    EXPECT_EQ(Color::hex(0), Color(0, 0, 0, 0));
    EXPECT_EQ(Color::hex(0xFF8000FF), Color(1, (float)(128 / 255.0), 0, 1));
}

TEST(Color, IntegerPackingsWrap) {
    EXPECT_EQ(Color(1, 1, 1, 1).to_rgba32(), 0xFFFFFFFFu);
    EXPECT_EQ(Color(1, 0, 0, 1).to_rgba32(), 0xFF0000FFu);
    EXPECT_EQ(Color(1, 0.5f, 0, 1).to_argb32(), 4294934528u); // 127.5 rounds to 128
    EXPECT_EQ(Color(1, 0.5f, 0, 1).to_abgr32(), 0xFF0080FFu);
    EXPECT_EQ(Color(2, 0, 0, 1).to_rgba32(), 0xFE0000FFu); // 510 keeps its low 8 bits
    // 1.2 * 255 = 306 wraps to 50, -0.2 * 255 = -51 wraps to 205, and 127.5 rounds to 128. The
    // shift drops the alpha byte.
    EXPECT_EQ(Color(1.2f, -0.2f, 0.5f, 0).to_rgba32() >> 8, (50u << 16) | (205u << 8) | 128u);
    EXPECT_EQ((int64_t)Color(1, 1, 1, 1).to_rgba64(), -1);
    // The 64-bit forms scale by 65535, so 0.5 becomes 32767.5 and rounds up to 0x8000.
    EXPECT_EQ(Color(1, 0, 0.5f, 0).to_rgba64(), 0xFFFF000080000000ull);
    EXPECT_EQ(Color(1, 0, 0.5f, 0).to_argb64(), 0x0000FFFF00008000ull);
    EXPECT_EQ(Color(1, 0, 0.5f, 0).to_abgr64(), 0x000080000000FFFFull);
    // Beyond the 32-bit range, and NaN, the conversion gives the lowest int: low bits 0.
    EXPECT_EQ(Color(1e20f, NAN, -1e20f, 1).to_rgba32(), 0x000000FFu);
}

TEST(Color, HsvReadings) {
    EXPECT_EQ(Color(0, 0, 0).get_h(), 0);
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f).get_s(), 0);
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f).get_v(), 0.5f);
    EXPECT_EQ(Color(1, 0, 0).get_h(), 0);
    EXPECT_FLOAT_EQ(Color(0, 1, 0).get_h(), 1.0f / 3);
    EXPECT_FLOAT_EQ(Color(0, 0, 1).get_h(), 2.0f / 3);
    // Red ties with blue and takes the red branch: (0 - 1) / 6 is -1/6, and negative hues are
    // raised by 1 to stay in range.
    EXPECT_FLOAT_EQ(Color(1, 0, 1).get_h(), 5.0f / 6);
    EXPECT_FLOAT_EQ(Color(1, 0, 0.5f).get_h(), 1 - 0.5f / 6);
    EXPECT_EQ(Color(1, 1, 0).get_h(), 1.0f / 6); // r and g both the largest: the red branch
    EXPECT_FLOAT_EQ(Color(1, 0.5f, 0.25f).get_s(), 0.75f);
    EXPECT_EQ(Color(0.2f, 0.9f, 0.4f).max_rgb(), 0.9f);
}

TEST(Color, HsvPairwiseOrderLetsTheSecondOperandWinOverNan) {
    // max(max(r, g), b): a NaN first in a pair loses, a NaN second wins.
    EXPECT_EQ(Color::hsv_value(NAN, 0.5f, 0.2f), 0.5f);
    // max(0.5, NaN) is NaN, and that NaN then loses as the first operand against 0.2. The larger
    // valid channel is lost, so changing the order of the operands changes the results.
    EXPECT_EQ(Color::hsv_value(0.5f, NAN, 0.2f), 0.2f);
    EXPECT_TRUE(std::isnan(Color::hsv_value(0.2f, 0.5f, NAN)));
    // min(min(r, g), b) likewise: min(0.5, 0.2) = 0.2, then max 0.5 gives (0.5 - 0.2) / 0.5.
    EXPECT_FLOAT_EQ(Color::hsv_saturation(NAN, 0.5f, 0.2f), 0.6f);
    EXPECT_EQ(Color::hsv_saturation(0, 0, 0), 0); // no division by a zero maximum
    EXPECT_EQ(Color::hsv_hue(0.3f, 0.3f, 0.3f), 0);
}

TEST(Color, HsvRoundTrips) {
    const Color colors[] = {Color(1, 0, 0),        Color(0, 1, 0),       Color(0, 0, 1),     Color(1, 0, 1),
                            Color(0.2f, 0.4f, 0.6f), Color(0.9f, 0.7f, 0.1f), Color(0.5f, 0.5f, 0.5f), Color(0, 0, 0),
                            Color(0.3f, 0.8f, 0.8f, 0.25f)};
    for (const Color &c : colors) {
        // Alpha has to be copied in by hand, because set_hsv with three arguments keeps the
        // target's own alpha and near() compares that channel too.
        Color back(0, 0, 0, c.a);
        back.set_hsv(c.get_h(), c.get_s(), c.get_v());
        EXPECT_TRUE(near(back, c, 1e-6f)) << to_std(String(c));
    }
}

TEST(Color, SetHsvSectors) {
    Color c(0, 0, 0, 0.25f);
    c.set_hsv(0, 1, 1);
    EXPECT_EQ(c, Color(1, 0, 0, 0.25f)); // alpha kept
    // The hue times 6 selects the sector: 1/3 gives 2, where green is at full value.
    c.set_hsv(1.0f / 3, 1, 1);
    EXPECT_TRUE(near(c, Color(0, 1, 0, 0.25f)));
    c.set_hsv(1, 1, 1); // fmod(6, 6) is 0: red again
    EXPECT_EQ(c, Color(1, 0, 0, 0.25f));
    c.set_hsv(0.7f, 0, 0.3f, 0.8f);
    EXPECT_EQ(c, Color(0.3f, 0.3f, 0.3f, 0.8f)); // saturation 0: grey, alpha set
    // A hue in [-1/6, 0) equals that hue plus 1.
    Color negative, wrapped;
    // -0.1 * 6 is -0.6 and 0.9 * 6 is 5.4. Both lie 0.4 above their floors, -1 and 5, so sector -1
    // has to be drawn like sector 5.
    negative.set_hsv(-0.1f, 0.5f, 0.8f);
    wrapped.set_hsv(0.9f, 0.5f, 0.8f);
    EXPECT_TRUE(near(negative, wrapped, 1e-5f));
    // A non-finite hue takes the last sector instead of an undefined conversion.
    Color odd;
    odd.set_hsv(INFINITY, 0.5f, 0.8f);
    // In the last sector red is the value itself and green is 0.8 * (1 - 0.5). Blue depends on the
    // position inside the sector, which an infinite hue does not have, so it is not checked.
    EXPECT_EQ(odd.r, 0.8f);
    EXPECT_EQ(odd.g, 0.4f);

    EXPECT_EQ(Color::from_hsv(0, 0, 0.3f, 0.8f), Color(0.3f, 0.3f, 0.3f, 0.8f));
    EXPECT_EQ(Color::from_hsv(0, 1, 1).a, 1);
}

TEST(Color, Products) {
    EXPECT_EQ(Color(1, 0.5f, 0.25f, 0.5f) * 0.5f, Color(0.5f, 0.25f, 0.125f, 0.25f)); // alpha too
    EXPECT_EQ(Color(1, 0.5f, 0.25f, 0.5f) * Color(0.5f, 0.5f, 2, 2), Color(0.5f, 0.25f, 0.5f, 1));
    EXPECT_EQ(-Color(0.25f, 0.5f, 1, 0.75f), Color(0.75f, 0.5f, 0, 0.25f));
    // Unary minus flips alpha along with the colour, while inverted() leaves alpha alone.
    EXPECT_EQ(Color(0.25f, 0.5f, 1, 0.75f).inverted(), Color(0.75f, 0.5f, 0, 0.75f));
    // Each channel moves by 0.5 and wraps at 1: 0.75 goes to 1.25 and then 0.25, and 0.5 lands on
    // 1 and becomes 0.
    EXPECT_EQ(Color(0.75f, 0.25f, 0.5f, 1).contrasted(), Color(0.25f, 0.75f, 0, 1));
    EXPECT_TRUE(near(Color(0.2f, 0.4f, 0.6f, 0.5f).lightened(0.5f), Color(0.6f, 0.7f, 0.8f, 0.5f)));
    EXPECT_TRUE(near(Color(0.2f, 0.4f, 0.6f, 0.5f).darkened(0.5f), Color(0.1f, 0.2f, 0.3f, 0.5f)));
    // The argument lies on top. The joint alpha is 0.5 + 1 * (1 - 0.5) = 1, the red below keeps 1
    // * 0.5, and blue adds 1 * 0.5.
    EXPECT_EQ(Color(1, 0, 0, 1).blend(Color(0, 0, 1, 0.5f)), Color(0.5f, 0, 0.5f, 1));
    // With both alphas 0 the joint alpha is 0 as well, and dividing by it would give NaN, so the
    // result is plain zero.
    EXPECT_EQ(Color(1, 0, 0, 0).blend(Color(0, 1, 0, 0)), Color(0, 0, 0, 0));
    EXPECT_TRUE(near(Color(0, 0, 0, 0).linear_interpolate(Color(1, 2, 3, 4), 0.5f), Color(0.5f, 1, 1.5f, 2)));
    EXPECT_FLOAT_EQ(Color(1, 1, 1).get_luminance(), 1);
    EXPECT_TRUE(Color(1000, 0, 0, 1).is_equal_approx(Color(1000.005f, 0, 0, 1)));
}

TEST(Color, GrayWarnsOnce) {
    ReportCounter reports;
    EXPECT_FLOAT_EQ(Color(1, 0.5f, 0).gray(), 0.5f);
    EXPECT_FLOAT_EQ(Color(0.3f, 0.3f, 0.3f).gray(), 0.3f);
    // Two different colours make the two calls, yet one warning arrives, so the guard is not kept
    // per object. A gray() call earlier in the same process could use the warning up and make this
    // count 0.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().function, "gray");
    EXPECT_EQ(reports.last().error, "This method has been deprecated and will be removed in the future.");
    EXPECT_EQ(reports.last().message, "'Color.gray()' is deprecated and will be removed in a future version. Use "
                                      "'Color.v' for a better grayscale approximation.");
}

TEST(Color, PairReader) {
    // The second argument is the position of the first digit of a pair. Valid pairs give 0 to 255,
    // which leaves -1 free to mean failure.
    EXPECT_EQ(Color::_parse_col("1F", 0), 31);
    EXPECT_EQ(Color::_parse_col("aB", 0), 171);
    EXPECT_EQ(Color::_parse_col("1G", 0), -1);
    EXPECT_EQ(Color::_parse_col("FF", 1), -1); // the second character is the terminator
    EXPECT_EQ(Color::_parse_col("FF", 2), -1);
    EXPECT_EQ(Color::_parse_col("FF", 3), -1); // past the end: refused, never read
    EXPECT_EQ(Color::_parse_col("FF", -1), -1);
}

TEST(Color, HtmlText) {
    // Alpha is written first, so the text reads ff, ff, 80, 00. Passing false leaves the alpha
    // pair out.
    EXPECT_EQ(to_std(Color(1, 0.5f, 0, 1).to_html()), "ffff8000");
    EXPECT_EQ(to_std(Color(1, 0.5f, 0, 1).to_html(false)), "ff8000");
    EXPECT_EQ(to_std(Color(1.2f, -0.1f, NAN, 1).to_html(false)), "ff0000"); // clamped
    // Text output clamps where the integer packings wrap: the same red of 2 gives FE in to_rgba32.
    EXPECT_EQ(to_std(Color(2, 0, 0, 1).to_html(false)), "ff0000");
}

TEST(Color, HtmlCodes) {
    for (const char *code : {"#ff0000", "ff0000", "#f00", "f00", "#FF0000"}) {
        EXPECT_EQ(Color::html(code), Color(1, 0, 0, 1)) << code;
    }
    EXPECT_EQ(Color::html("#80ff0000"), Color(1, 0, 0, (float)(128 / 255.0))); // alpha first
    // Each digit of a short code is doubled, and with four digits the first one is alpha.
    EXPECT_EQ(Color::html("#8f00"), Color::html("#88ff0000"));
    EXPECT_EQ(Color::html("#FfAa00"), Color(1, (float)(170 / 255.0), 0, 1));

    ReportCounter reports;
    EXPECT_EQ(Color::html(""), Color());
    EXPECT_EQ(reports.count(), 0); // empty: no error

    struct Case {
        const char *code;
        const char *error;
    };
    // The length decides what a pair means: the second pair is red in an eight-digit code, after
    // alpha, but green in a six-digit one. That is why "#12zz5678" blames r and "#12zz56" blames
    // g.
    const Case bad[] = {
        {"#", "Method failed. Returning: Color()"},
        {"#12345", "Method failed. Returning: Color()"},
        {"#gg0000", "Condition \"r < 0\" is true. Returned: Color()"},
        {"#12zz5678", "Condition \"r < 0\" is true. Returned: Color()"},
        {"#zz345678", "Condition \"a < 0\" is true. Returned: Color()"},
        {"#12zz56", "Condition \"g < 0\" is true. Returned: Color()"},
        {"#1234zz", "Condition \"b < 0\" is true. Returned: Color()"},
    };
    for (const Case &c : bad) {
        // Clearing per row keeps the count at one report for each code, so a second error for the
        // same text would show.
        reports.clear();
        EXPECT_EQ(Color::html(c.code), Color()) << c.code;
        ASSERT_EQ(reports.count(), 1) << c.code;
        EXPECT_EQ(reports.last().error, c.error) << c.code;
        EXPECT_EQ(reports.last().message, std::string("Invalid color code: ") + c.code + ".");
        EXPECT_EQ(reports.last().function, "html");
    }

    EXPECT_TRUE(Color::html_is_valid("#ff8000"));
    EXPECT_TRUE(Color::html_is_valid("80FF8000"));
    // A false here does not mean that html() fails, since it reads "#f00" without error.
    EXPECT_FALSE(Color::html_is_valid("#f00")); // the short forms are not valid here
    EXPECT_FALSE(Color::html_is_valid("#ff80zz"));
    EXPECT_FALSE(Color::html_is_valid(""));
}

TEST(Color, NamedColors) {
    const Color dark_slate_gray((float)(47 / 255.0), (float)(79 / 255.0), (float)(79 / 255.0));
    // The lookup ignores case, spaces, hyphens, underscores, periods and apostrophes.
    for (const char *name : {"Dark Slate Gray", "dark-slate_gray", "DARKSLATEGRAY", "dark.slate'gray"}) {
        EXPECT_EQ(Color::named(name), dark_slate_gray) << name;
    }
    EXPECT_EQ(Color::named("transparent"), Color(1, 1, 1, 0));
    // "gray" and "webgray" are separate entries, 190 and 128, so one must not be made an alias of
    // the other.
    EXPECT_EQ(Color::named("gray"), Color((float)(190 / 255.0), (float)(190 / 255.0), (float)(190 / 255.0)));
    EXPECT_EQ(Color::named("webgray"), Color((float)(128 / 255.0), (float)(128 / 255.0), (float)(128 / 255.0)));
    EXPECT_EQ(Color::named("aliceblue"), Color((float)(240 / 255.0), (float)(248 / 255.0), 1));
    EXPECT_EQ(Color::named("yellowgreen"), Color((float)(154 / 255.0), (float)(205 / 255.0), (float)(50 / 255.0)));

    ReportCounter reports;
    // These common names have no entry. The caller gets opaque black, and the message repeats the
    // name as it was passed in.
    for (const char *name : {"grey", "navy", "cornflowerblue"}) {
        reports.clear();
        EXPECT_EQ(Color::named(name), Color()) << name;
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Parameter \"color\" is null.");
        EXPECT_EQ(reports.last().message, std::string("Invalid color name: ") + name + ".");
    }
}

TEST(Color, PackedSharedExponent) {
    EXPECT_EQ(Color(0, 0, 0).pack_rgbe9995(), 0u);
    // 1.0: exponent 16, mantissa 256.
    EXPECT_EQ(Color(1, 0, 0).pack_rgbe9995(), 256u | (16u << 27));
    // The largest channel sets the exponent for all three. A channel is its mantissa times 2^(16 -
    // 24), so 256, 128 and 64 stand for 1, 0.5 and 0.25.
    EXPECT_EQ(Color(1, 0.5f, 0.25f).pack_rgbe9995(), 256u | (128u << 9) | (64u << 18) | (16u << 27));
    // NaN and negative channels become 0, and large ones are capped at the biggest value the
    // format holds, 511 * 128 = 65408.
    EXPECT_EQ(Color(NAN, -1, 1e9f).pack_rgbe9995(), Color(0, 0, 65408).pack_rgbe9995());
}

TEST(Color, TextAndOrder) {
    EXPECT_EQ(to_std(Color(1, 0.5f, 0, 1)), "1, 0.5, 0, 1");
    // Channels are compared in the order r, g, b, a and the first difference decides, so larger
    // later channels do not matter here. Equal colours are not less than each other, as ordered
    // containers require.
    EXPECT_TRUE(Color(0, 1, 1, 1) < Color(0.1f, 0, 0, 0));
    EXPECT_TRUE(Color(0, 0, 0, 0.5f) < Color(0, 0, 0, 1));
    EXPECT_FALSE(Color(0, 0, 0, 1) < Color(0, 0, 0, 1));
}
