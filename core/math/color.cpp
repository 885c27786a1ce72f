/*
 * Converts float colours to and from packed integers, hue/saturation/value, HTML codes and names,
 * and does channel-wise arithmetic on them. Channels are not clamped when stored or calculated
 * with; each output format decides what happens to values outside 0..1: the integer packers wrap,
 * while the HTML writer and the shared-exponent packer clamp. Parsing runs through _parse_col,
 * whose -1 marks bad digits, and html() turns that into a reported error and a default colour.
 * Name lookups share one table that is built on first use and only read afterwards.
 */
#include "core/math/color.h"

#include "core/templates/map.h"

// Sections:
//   Packing
//   Hue, saturation and value
//   Arithmetic
//   HTML codes and names

namespace {

// round(c * p_scale), halves away from zero, as the 32-bit integer conversion of the hardware gives
// it: values outside the int32 range (and NaN) become its lowest value, whose low bits are all 0.
// The caller keeps the low 8 or 16 bits, so channels outside 0..1 wrap.
uint32_t channel_bits(float p_channel, float p_scale) {
    // For 0.5 and a scale of 255 this is round(127.5) = 128. A channel of 2.0 gives 510, of which
    // the caller's 0xFF mask keeps 254.
    const float v = Math::round(p_channel * p_scale);
    // The test is written as a negated range so that NaN, which fails both comparisons, is caught
    // too. Casting such values to an integer would be undefined.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) {
        return 0;
    }
    // The step through int32_t keeps negative values defined: -1.0 * 255 becomes -255, whose low
    // byte is 1. A negative float cast straight to an unsigned type has no defined result.
    return (uint32_t)(int32_t)v;
}

// Two lower-case hexadecimal digits of round(c * 255), clamped to 0..255 (NaN gives 0).
String hex_pair(float p_channel) {
    const float v = Math::round(p_channel * 255.0f);
    int byte = 0;
    // Unlike channel_bits, this saturates: 2.0 and infinity both give ff. NaN fails both
    // comparisons and leaves byte at 0.
    if (v > 255.0f) {
        byte = 255;
    } else if (v > 0.0f) {
        byte = (int)v;
    }
    static const char digits[] = "0123456789abcdef";
    // The high nibble comes first and the final 0 ends the string: 0.5 rounds to 128, which is 8
    // and 0, so "80".
    CharType pair[3] = {(CharType)digits[byte >> 4], (CharType)digits[byte & 0xF], 0};
    return String(pair);
}

void warn_gray_deprecated() {
    // Lives as long as the program, so the warning is printed on the first call and later calls
    // return at once, even when gray() runs for every pixel.
    static bool warned = false;
    if (warned) {
        return;
    }
    _err_print_error("gray", __FILE__, __LINE__, "This method has been deprecated and will be removed in the future.",
                     "'Color.gray()' is deprecated and will be removed in a future version. Use 'Color.v' for a "
                     "better grayscale approximation.",
                     ERR_HANDLER_WARNING);
    warned = true;
}

} // namespace

// -- Packing --------------------------------------------------------------------------------------

uint32_t Color::to_rgba32() const {
    uint32_t c = channel_bits(r, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(g, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(b, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(a, 255.0f) & 0xFF;
    return c;
}

// Alpha ends in the top byte and blue in the lowest: opaque red gives 0xFFFF0000.
uint32_t Color::to_argb32() const {
    uint32_t c = channel_bits(a, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(r, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(g, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(b, 255.0f) & 0xFF;
    return c;
}

// Red ends in the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b,
// a.
uint32_t Color::to_abgr32() const {
    uint32_t c = channel_bits(a, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(b, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(g, 255.0f) & 0xFF;
    c <<= 8;
    c |= channel_bits(r, 255.0f) & 0xFF;
    return c;
}

// Sixteen bits per channel, red on top. A channel of 0.5 becomes round(32767.5) = 32768, or
// 0x8000. The accumulator must be 64 bits wide, because the first channel is shifted left by 48 in
// total.
uint64_t Color::to_rgba64() const {
    uint64_t c = channel_bits(r, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(g, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(b, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(a, 65535.0f) & 0xFFFF;
    return c;
}

// As to_argb32 with sixteen bits per channel: alpha in bits 48 to 63, blue in bits 0 to 15.
uint64_t Color::to_argb64() const {
    uint64_t c = channel_bits(a, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(r, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(g, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(b, 65535.0f) & 0xFFFF;
    return c;
}

// As to_abgr32 with sixteen bits per channel: alpha in bits 48 to 63, red in bits 0 to 15.
uint64_t Color::to_abgr64() const {
    uint64_t c = channel_bits(a, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(b, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(g, 65535.0f) & 0xFFFF;
    c <<= 16;
    c |= channel_bits(r, 65535.0f) & 0xFFFF;
    return c;
}

// Stores three 9-bit mantissas that share one 5-bit exponent, so a channel reads back as mantissa
// * 2^(exponent - 24). The brightest channel sets the exponent, and much darker channels lose
// precision. Alpha is not stored.
uint32_t Color::pack_rgbe9995() const {
    // 65408 is 511 * 2^7: the largest mantissa with the largest exponent, 31. Clamping to it keeps
    // the exponent within its five bits.
    const float max_value = 65408.0f; // the largest value the format holds
    // Clamped to [0, max_value]; the comparison form sends NaN to 0.
    const float c_red = r > 0.0f ? MIN(r, max_value) : 0.0f;
    const float c_green = g > 0.0f ? MIN(g, max_value) : 0.0f;
    const float c_blue = b > 0.0f ? MIN(b, max_value) : 0.0f;
    const float c_max = MAX(c_red, MAX(c_green, c_blue));

    // log2(0) is -inf, so a black colour takes the lowest exponent, 0.
    float exponent = MAX(-16.0f, Math::floor(Math::log2(c_max))) + 16.0f;
    // The mantissa the brightest channel would get: for 1.0 the exponent is 16, the step 2^-8 and
    // the mantissa 256.
    const float s_max = Math::floor(c_max / Math::pow(2.0f, exponent - 24.0f) + 0.5f);
    // Rounding can reach 512, which needs a tenth bit. For 0.9999 the exponent is 15 and the
    // mantissa floor(511.95 + 0.5) = 512; raising the exponent to 16 makes it 256 instead.
    if (!(s_max < 512.0f)) {
        exponent += 1.0f;
    }
    // Computed again because the exponent may just have changed; all three channels must be
    // divided by the final step.
    const float scale = Math::pow(2.0f, exponent - 24.0f);
    const float s_red = Math::floor(c_red / scale + 0.5f);
    const float s_green = Math::floor(c_green / scale + 0.5f);
    const float s_blue = Math::floor(c_blue / scale + 0.5f);

    // Red takes bits 0 to 8, green 9 to 17, blue 18 to 26 and the exponent 27 to 31.
    return ((uint32_t)s_red & 0x1FF) | (((uint32_t)s_green & 0x1FF) << 9) | (((uint32_t)s_blue & 0x1FF) << 18) |
           (((uint32_t)exponent & 0x1F) << 27);
}

// Inverse of to_rgba32: the lowest byte is alpha, and each shift brings down the next channel.
// 0xFF000080 gives red 1 and alpha 128 / 255, about 0.502.
Color Color::hex(uint32_t p_hex) {
    const float a = (float)((p_hex & 0xFF) / 255.0);
    p_hex >>= 8;
    const float b = (float)((p_hex & 0xFF) / 255.0);
    p_hex >>= 8;
    const float g = (float)((p_hex & 0xFF) / 255.0);
    p_hex >>= 8;
    const float r = (float)((p_hex & 0xFF) / 255.0);
    return Color(r, g, b, a);
}

// A plain average, so pure green and pure blue both give a third; get_luminance() weighs them
// differently.
float Color::gray() const {
    warn_gray_deprecated();
    return (r + g + b) / 3.0f;
}

// The Rec. 709 weights, which add up to 1, so white gives 1 and a grey gives its own value. The
// channels are used as stored, with no transfer curve undone first.
float Color::get_luminance() const {
    return (float)(0.2126 * r + 0.7152 * g + 0.0722 * b);
}

// -- Hue, saturation and value --------------------------------------------------------------------

// Maximum and minimum pairwise, (r, g) first: with a NaN in a pair the second operand wins.

float Color::hsv_value(float p_r, float p_g, float p_b) {
    return MAX(MAX(p_r, p_g), p_b);
}

float Color::hsv_saturation(float p_r, float p_g, float p_b) {
    const float max = MAX(MAX(p_r, p_g), p_b);
    const float min = MIN(MIN(p_r, p_g), p_b);
    // Black has no saturation to measure, and the division below would be 0 / 0. Otherwise (1,
    // 0.5, 0.5) gives 0.5 / 1 = 0.5.
    if (max == 0) {
        return 0;
    }
    return (max - min) / max;
}

// Returns the hue as a fraction of a full turn: red 0, green 1/3, blue 2/3. The dominant channel
// picks the base 0, 2 or 4 in sixths of a turn, and the difference of the other two moves it by up
// to one sixth either way.
float Color::hsv_hue(float p_r, float p_g, float p_b) {
    const float max = MAX(MAX(p_r, p_g), p_b);
    const float min = MIN(MIN(p_r, p_g), p_b);
    const float delta = max - min;
    // A grey has no hue; 0 is returned by convention and the divisions by delta are avoided.
    if (delta == 0) {
        return 0;
    }

    float h;
    if (p_r == max) {
        h = (p_g - p_b) / delta; // between yellow and magenta
    } else if (p_g == max) {
        h = 2 + (p_b - p_r) / delta; // between cyan and yellow
    } else {
        h = 4 + (p_r - p_g) / delta; // between magenta and cyan
    }

    h /= 6.0f;
    // Only the red branch can go below zero. Magenta (1, 0, 1) gives -1, then -1/6 after the
    // scaling, and lands on 5/6 here.
    if (h < 0) {
        h += 1.0f;
    }
    return h;
}

float Color::get_h() const {
    return hsv_hue(r, g, b);
}

float Color::get_s() const {
    return hsv_saturation(r, g, b);
}

float Color::get_v() const {
    return hsv_value(r, g, b);
}

// Splits the hue circle into six sectors. In each, one channel equals p_v, one sits at the minimum
// p, and the third runs between them as q (falling) or t (rising). Alpha is left as it was; the
// overload with p_alpha sets it.
void Color::set_hsv(float p_h, float p_s, float p_v) {
    if (p_s == 0) {
        r = g = b = p_v; // a grey, whatever the hue
        return;
    }

    // fmod makes a hue of 1 the same as 0, and 1.25 the same as 0.25, so a non-negative hue ends
    // up in sectors 0 to 5.
    const float h6 = Math::fmod(p_h * 6.0f, 6.0f); // the sign of the hue, so -1/6 lands in sector -1
    // A non-finite hue makes h6 NaN; it takes the last sector instead of an undefined conversion.
    const int i = Math::is_nan(h6) ? -1 : (int)Math::floor(h6);
    // The position inside the sector. Because floor rounds down, it is not negative for a negative
    // hue either: h6 = -0.5 gives i = -1 and f = 0.5.
    const float f = h6 - i;
    const float p = p_v * (1.0f - p_s);
    const float q = p_v * (1.0f - p_s * f);
    const float t = p_v * (1.0f - p_s * (1.0f - f));

    // For hue 0.5 with full saturation and value, h6 is 3 and f is 0, so p = 0 and q = 1: case 3
    // gives (0, 1, 1), cyan.
    switch (i) {
    case 0: // red is the dominant colour
        r = p_v;
        g = t;
        b = p;
        break;
    case 1: // green is the dominant colour
        r = q;
        g = p_v;
        b = p;
        break;
    case 2:
        r = p;
        g = p_v;
        b = t;
        break;
    case 3: // blue is the dominant colour
        r = p;
        g = q;
        b = p_v;
        break;
    case 4:
        r = t;
        g = p;
        b = p_v;
        break;
    default: // 5, and the negative sectors of a negative hue: red again
        r = p_v;
        g = p;
        b = q;
        break;
    }
}

void Color::set_hsv(float p_h, float p_s, float p_v, float p_alpha) {
    // Stored separately because the three-argument overload never touches a.
    a = p_alpha;
    set_hsv(p_h, p_s, p_v);
}

Color Color::from_hsv(float p_h, float p_s, float p_v, float p_a) {
    Color c;
    c.set_hsv(p_h, p_s, p_v, p_a);
    return c;
}

// -- Arithmetic -----------------------------------------------------------------------------------

void Color::invert() {
    r = 1.0f - r;
    g = 1.0f - g;
    b = 1.0f - b;
}

// Moves each colour channel half the range and wraps it: 0.2 becomes 0.7 and 0.7 becomes 0.2. Mid
// grey shows why this is not invert(): 0.5 turns into 0 here, while inverting leaves it at 0.5.
// Alpha is kept.
void Color::contrast() {
    r = (float)Math::fmod((double)r + 0.5, 1.0);
    g = (float)Math::fmod((double)g + 0.5, 1.0);
    b = (float)Math::fmod((double)b + 0.5, 1.0);
}

// Works on a copy, so this colour is unchanged; contrasted() follows the same pattern.
Color Color::inverted() const {
    Color c = *this;
    c.invert();
    return c;
}

Color Color::contrasted() const {
    Color c = *this;
    c.contrast();
    return c;
}

// Alpha counts as well, so two colours that differ only in opacity are not equal.
bool Color::is_equal_approx(const Color &p_color) const {
    return Math::is_equal_approx(r, p_color.r) && Math::is_equal_approx(g, p_color.g) &&
           Math::is_equal_approx(b, p_color.b) && Math::is_equal_approx(a, p_color.a);
}

// The arithmetic operators treat alpha like any other channel and do not clamp: adding two opaque
// colours gives an alpha of 2.
Color Color::operator+(const Color &p_color) const {
    return Color(r + p_color.r, g + p_color.g, b + p_color.b, a + p_color.a);
}

// Returns nothing, like the other compound operators, so assignments cannot be chained. Each
// channel depends only on its own counterpart, which makes c += c work as expected.
void Color::operator+=(const Color &p_color) {
    r = r + p_color.r;
    g = g + p_color.g;
    b = b + p_color.b;
    a = a + p_color.a;
}

Color Color::operator-(const Color &p_color) const {
    return Color(r - p_color.r, g - p_color.g, b - p_color.b, a - p_color.a);
}

void Color::operator-=(const Color &p_color) {
    r = r - p_color.r;
    g = g - p_color.g;
    b = b - p_color.b;
    a = a - p_color.a;
}

// Channel by channel, which is how a tint works: white leaves a colour unchanged and black with
// alpha 1 leaves only its alpha.
Color Color::operator*(const Color &p_color) const {
    return Color(r * p_color.r, g * p_color.g, b * p_color.b, a * p_color.a);
}

// Scales alpha too: halving an opaque colour also makes it half transparent.
Color Color::operator*(real_t p_rvalue) const {
    return Color(r * p_rvalue, g * p_rvalue, b * p_rvalue, a * p_rvalue);
}

void Color::operator*=(const Color &p_color) {
    r = r * p_color.r;
    g = g * p_color.g;
    b = b * p_color.b;
    a = a * p_color.a;
}

void Color::operator*=(real_t p_rvalue) {
    r = r * p_rvalue;
    g = g * p_rvalue;
    b = b * p_rvalue;
    a = a * p_rvalue;
}

// Zero divisors are not tested for; by the usual IEEE rules a channel becomes infinite, or NaN for
// 0 / 0. The integer packers turn both into 0, while to_html() writes ff for positive infinity and
// 00 for NaN.
Color Color::operator/(const Color &p_color) const {
    return Color(r / p_color.r, g / p_color.g, b / p_color.b, a / p_color.a);
}

Color Color::operator/(real_t p_rvalue) const {
    return Color(r / p_rvalue, g / p_rvalue, b / p_rvalue, a / p_rvalue);
}

void Color::operator/=(const Color &p_color) {
    r = r / p_color.r;
    g = g / p_color.g;
    b = b / p_color.b;
    a = a / p_color.a;
}

void Color::operator/=(real_t p_rvalue) {
    r = r / p_rvalue;
    g = g / p_rvalue;
    b = b / p_rvalue;
    a = a / p_rvalue;
}

// The complement rather than a negation: an opaque colour comes out fully transparent, since 1 - 1
// = 0.
Color Color::operator-() const {
    return Color(1.0f - r, 1.0f - g, 1.0f - b, 1.0f - a);
}

// -- HTML codes and names -------------------------------------------------------------------------

float Color::_parse_col(const String &p_str, int p_ofs) {
    // Both digits must lie inside the text; the terminator and anything beyond are no digits.
    if (p_ofs < 0 || p_ofs + 1 >= p_str.length()) {
        return -1;
    }

    int ig = 0;
    for (int i = 0; i < 2; i++) {
        const int c = p_str[i + p_ofs];
        int v = 0;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a';
            v += 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A';
            v += 10;
        } else {
            // A legal pair gives 0 to 255, so a negative result cannot be mistaken for a value;
            // the callers test for < 0.
            return -1;
        }

        if (i == 0) {
            // The first digit counts sixteens: "3f" gives 3 * 16 + 15 = 63.
            ig += v * 16;
        } else {
            ig += v;
        }
    }
    return ig;
}

// Writes no leading '#'. With alpha the result has eight digits and alpha comes first, the order
// html() reads: (1, 0, 0, 0.5) gives "80ff0000".
String Color::to_html(bool p_alpha) const {
    String txt;
    txt += hex_pair(r);
    txt += hex_pair(g);
    txt += hex_pair(b);
    if (p_alpha) {
        txt = hex_pair(a) + txt;
    }
    return txt;
}

// Accepts 3, 4, 6 or 8 digits after an optional '#'. Empty text quietly gives the default colour,
// while any other malformed text is reported and then gives that same default.
Color Color::html(const String &p_rgba) {
    String color = p_rgba;
    if (color.length() == 0) {
        return Color();
    }
    if (color[0] == '#') {
        color = color.substr(1, color.length() - 1);
    }
    if (color.length() == 3 || color.length() == 4) {
        // Short forms: every digit doubled (the alpha one too).
        String exp_color;
        // "f80" becomes "ff8800", and "8f00" becomes "88ff0000" with alpha 0x88. After this only
        // lengths 6 and 8 need handling.
        for (int i = 0; i < color.length(); i++) {
            exp_color += color[i];
            exp_color += color[i];
        }
        color = exp_color;
    }

    bool alpha = false;
    // The length alone decides whether there is an alpha pair; without one, a stays at 255, fully
    // opaque.
    if (color.length() == 8) {
        alpha = true;
    } else if (color.length() != 6) {
        ERR_FAIL_V_MSG(Color(), "Invalid color code: " + p_rgba + ".");
    }

    // AARRGGBB: alpha comes first.
    int a = 255;
    if (alpha) {
        a = (int)_parse_col(color, 0);
        ERR_FAIL_COND_V_MSG(a < 0, Color(), "Invalid color code: " + p_rgba + ".");
    }

    // Skips the alpha pair, so red, green and blue are read at 2, 4 and 6 instead of 0, 2 and 4.
    const int from = alpha ? 2 : 0;

    // Each channel is checked before the next is read, so a single bad pair gives one error. The
    // message quotes p_rgba as passed in, not the expanded text.
    const int r = (int)_parse_col(color, from + 0);
    ERR_FAIL_COND_V_MSG(r < 0, Color(), "Invalid color code: " + p_rgba + ".");
    const int g = (int)_parse_col(color, from + 2);
    ERR_FAIL_COND_V_MSG(g < 0, Color(), "Invalid color code: " + p_rgba + ".");
    const int b = (int)_parse_col(color, from + 4);
    ERR_FAIL_COND_V_MSG(b < 0, Color(), "Invalid color code: " + p_rgba + ".");

    return Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

// Checks without reporting errors. It takes only the six and eight digit forms, with or without
// '#'; the three and four digit forms that html() expands return false here.
bool Color::html_is_valid(const String &p_color) {
    String color = p_color;
    if (color.length() == 0) {
        return false;
    }
    if (color[0] == '#') {
        color = color.substr(1, color.length() - 1);
    }

    bool alpha = false;
    if (color.length() == 8) {
        alpha = true;
    } else if (color.length() != 6) {
        return false;
    }

    // Short-circuits on alpha, so for six digits the first pair is checked once, as red, in the
    // loop below.
    if (alpha && _parse_col(color, 0) < 0) {
        return false;
    }
    const int from = alpha ? 2 : 0;
    for (int i = 0; i < 3; i++) {
        if (_parse_col(color, from + i * 2) < 0) {
            return false;
        }
    }
    return true;
}

namespace {

// One table row, with channels as bytes from 0 to 255. The name must be lower case without
// separators, because named() reduces its argument to that form before searching; an entry spelled
// otherwise would never be found.
struct NamedColor {
    const char *name;
    uint8_t r, g, b, a;
};

// The named-colour table: CSS values, except gray, green, maroon and purple, which take their X11
// values (the CSS ones are webgray, webgreen, webmaroon and webpurple). Kept in this order.
const NamedColor named_color_table[] = {
    {"aliceblue", 240, 248, 255, 255},
    {"antiquewhite", 250, 235, 215, 255},
    {"aqua", 0, 255, 255, 255},
    {"aquamarine", 127, 255, 212, 255},
    {"azure", 240, 255, 255, 255},
    {"beige", 245, 245, 220, 255},
    {"bisque", 255, 228, 196, 255},
    {"black", 0, 0, 0, 255},
    {"blanchedalmond", 255, 235, 205, 255},
    {"blue", 0, 0, 255, 255},
    {"blueviolet", 138, 43, 226, 255},
    {"brown", 165, 42, 42, 255},
    {"burlywood", 222, 184, 135, 255},
    {"cadetblue", 95, 158, 160, 255},
    {"chartreuse", 127, 255, 0, 255},
    {"chocolate", 210, 105, 30, 255},
    {"coral", 255, 127, 80, 255},
    {"cornflower", 100, 149, 237, 255},
    {"cornsilk", 255, 248, 220, 255},
    {"crimson", 220, 20, 60, 255},
    {"cyan", 0, 255, 255, 255},
    {"darkblue", 0, 0, 139, 255},
    {"darkcyan", 0, 139, 139, 255},
    {"darkgoldenrod", 184, 134, 11, 255},
    {"darkgray", 169, 169, 169, 255},
    {"darkgreen", 0, 100, 0, 255},
    {"darkkhaki", 189, 183, 107, 255},
    {"darkmagenta", 139, 0, 139, 255},
    {"darkolivegreen", 85, 107, 47, 255},
    {"darkorange", 255, 140, 0, 255},
    {"darkorchid", 153, 50, 204, 255},
    {"darkred", 139, 0, 0, 255},
    {"darksalmon", 233, 150, 122, 255},
    {"darkseagreen", 143, 188, 143, 255},
    {"darkslateblue", 72, 61, 139, 255},
    {"darkslategray", 47, 79, 79, 255},
    {"darkturquoise", 0, 206, 209, 255},
    {"darkviolet", 148, 0, 211, 255},
    {"deeppink", 255, 20, 147, 255},
    {"deepskyblue", 0, 191, 255, 255},
    {"dimgray", 105, 105, 105, 255},
    {"dodgerblue", 30, 144, 255, 255},
    {"firebrick", 178, 34, 34, 255},
    {"floralwhite", 255, 250, 240, 255},
    {"forestgreen", 34, 139, 34, 255},
    {"fuchsia", 255, 0, 255, 255},
    {"gainsboro", 220, 220, 220, 255},
    {"ghostwhite", 248, 248, 255, 255},
    {"gold", 255, 215, 0, 255},
    {"goldenrod", 218, 165, 32, 255},
    {"gray", 190, 190, 190, 255},
    {"green", 0, 255, 0, 255},
    {"greenyellow", 173, 255, 47, 255},
    {"honeydew", 240, 255, 240, 255},
    {"hotpink", 255, 105, 180, 255},
    {"indianred", 205, 92, 92, 255},
    {"indigo", 75, 0, 130, 255},
    {"ivory", 255, 255, 240, 255},
    {"khaki", 240, 230, 140, 255},
    {"lavender", 230, 230, 250, 255},
    {"lavenderblush", 255, 240, 245, 255},
    {"lawngreen", 124, 252, 0, 255},
    {"lemonchiffon", 255, 250, 205, 255},
    {"lightblue", 173, 216, 230, 255},
    {"lightcoral", 240, 128, 128, 255},
    {"lightcyan", 224, 255, 255, 255},
    {"lightgoldenrod", 250, 250, 210, 255},
    {"lightgray", 211, 211, 211, 255},
    {"lightgreen", 144, 238, 144, 255},
    {"lightpink", 255, 182, 193, 255},
    {"lightsalmon", 255, 160, 122, 255},
    {"lightseagreen", 32, 178, 170, 255},
    {"lightskyblue", 135, 206, 250, 255},
    {"lightslategray", 119, 136, 153, 255},
    {"lightsteelblue", 176, 196, 222, 255},
    {"lightyellow", 255, 255, 224, 255},
    {"lime", 0, 255, 0, 255},
    {"limegreen", 50, 205, 50, 255},
    {"linen", 250, 240, 230, 255},
    {"magenta", 255, 0, 255, 255},
    {"maroon", 176, 48, 96, 255},
    {"mediumaquamarine", 102, 205, 170, 255},
    {"mediumblue", 0, 0, 205, 255},
    {"mediumorchid", 186, 85, 211, 255},
    {"mediumpurple", 147, 112, 219, 255},
    {"mediumseagreen", 60, 179, 113, 255},
    {"mediumslateblue", 123, 104, 238, 255},
    {"mediumspringgreen", 0, 250, 154, 255},
    {"mediumturquoise", 72, 209, 204, 255},
    {"mediumvioletred", 199, 21, 133, 255},
    {"midnightblue", 25, 25, 112, 255},
    {"mintcream", 245, 255, 250, 255},
    {"mistyrose", 255, 228, 225, 255},
    {"moccasin", 255, 228, 181, 255},
    {"navajowhite", 255, 222, 173, 255},
    {"navyblue", 0, 0, 128, 255},
    {"oldlace", 253, 245, 230, 255},
    {"olive", 128, 128, 0, 255},
    {"olivedrab", 107, 142, 35, 255},
    {"orange", 255, 165, 0, 255},
    {"orangered", 255, 69, 0, 255},
    {"orchid", 218, 112, 214, 255},
    {"palegoldenrod", 238, 232, 170, 255},
    {"palegreen", 152, 251, 152, 255},
    {"paleturquoise", 175, 238, 238, 255},
    {"palevioletred", 219, 112, 147, 255},
    {"papayawhip", 255, 239, 213, 255},
    {"peachpuff", 255, 218, 185, 255},
    {"peru", 205, 133, 63, 255},
    {"pink", 255, 192, 203, 255},
    {"plum", 221, 160, 221, 255},
    {"powderblue", 176, 224, 230, 255},
    {"purple", 160, 32, 240, 255},
    {"rebeccapurple", 102, 51, 153, 255},
    {"red", 255, 0, 0, 255},
    {"rosybrown", 188, 143, 143, 255},
    {"royalblue", 65, 105, 225, 255},
    {"saddlebrown", 139, 69, 19, 255},
    {"salmon", 250, 128, 114, 255},
    {"sandybrown", 244, 164, 96, 255},
    {"seagreen", 46, 139, 87, 255},
    {"seashell", 255, 245, 238, 255},
    {"sienna", 160, 82, 45, 255},
    {"silver", 192, 192, 192, 255},
    {"skyblue", 135, 206, 235, 255},
    {"slateblue", 106, 90, 205, 255},
    {"slategray", 112, 128, 144, 255},
    {"snow", 255, 250, 250, 255},
    {"springgreen", 0, 255, 127, 255},
    {"steelblue", 70, 130, 180, 255},
    {"tan", 210, 180, 140, 255},
    {"teal", 0, 128, 128, 255},
    {"thistle", 216, 191, 216, 255},
    {"tomato", 255, 99, 71, 255},
    {"transparent", 255, 255, 255, 0},
    {"turquoise", 64, 224, 208, 255},
    {"violet", 238, 130, 238, 255},
    {"webgray", 128, 128, 128, 255},
    {"webgreen", 0, 128, 0, 255},
    {"webmaroon", 128, 0, 0, 255},
    {"webpurple", 128, 0, 128, 255},
    {"wheat", 245, 222, 179, 255},
    {"white", 255, 255, 255, 255},
    {"whitesmoke", 245, 245, 245, 255},
    {"yellow", 255, 255, 0, 255},
    {"yellowgreen", 154, 205, 50, 255},
};

} // namespace

// Filled once, on first use; the initialisation of a function-local static is thread-safe.
const Map<String, Color> &Color::get_named_colors() {
    // The lambda lets the map be const once filled. Callers get a reference to this one object,
    // which stays valid for the rest of the run.
    static const Map<String, Color> colors = [] {
        Map<String, Color> map;
        for (const NamedColor &entry : named_color_table) {
            // Bytes become fractions, so 255 is exactly 1. Assigning by key means that a name
            // listed twice would keep its later values.
            map[entry.name] = Color((float)(entry.r / 255.0), (float)(entry.g / 255.0), (float)(entry.b / 255.0),
                                    (float)(entry.a / 255.0));
        }
        return map;
    }();
    return colors;
}

// Looks a name up regardless of spelling style: "Dark Slate-Gray" is reduced to "darkslategray"
// and found.
Color Color::named(const String &p_name) {
    String name = p_name;
    // Normalise: no spaces, dashes, underscores, apostrophes or dots; any case.
    name = name.replace(" ", "");
    name = name.replace("-", "");
    name = name.replace("_", "");
    name = name.replace("'", "");
    name = name.replace(".", "");
    name = name.to_lower();

    // The search uses the reduced name, but the error quotes the name as given. An unknown name
    // yields the default colour after the report.
    const Map<String, Color>::Element *color = get_named_colors().find(name);
    ERR_FAIL_NULL_V_MSG(color, Color(), "Invalid color name: " + p_name + ".");
    return color->value();
}

// -- Text -----------------------------------------------------------------------------------------

Color::operator String() const {
    return String::num(r) + ", " + String::num(g) + ", " + String::num(b) + ", " + String::num(a);
}
