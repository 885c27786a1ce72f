#ifndef VEXEL_COLOR_H
#define VEXEL_COLOR_H

// Color: four single-precision channels r, g, b, a, nominally 0 to 1; the default is opaque black
// (0, 0, 0, 1). Packed integers hold 8 (or 16) bits per channel; channels outside 0..1 wrap there,
// while the HTML text clamps them.

#include "core/templates/map.h"
#include "core/math/math_funcs.h"
#include "core/string/ustring.h"

struct Color {
    union {
        struct {
            float r;
            float g;
            float b;
            float a;
        };
        float components[4] = {0, 0, 0, 1.0};
    };

    bool operator==(const Color &p_color) const {
        return (r == p_color.r && g == p_color.g && b == p_color.b && a == p_color.a);
    }
    bool operator!=(const Color &p_color) const {
        return (r != p_color.r || g != p_color.g || b != p_color.b || a != p_color.a);
    }

    // round(channel * 255), halves away from zero, keeping the low 8 bits: 0xRRGGBBAA and so on.
    uint32_t to_rgba32() const;
    uint32_t to_argb32() const;
    uint32_t to_abgr32() const;
    // The same with round(channel * 65535) and 16 bits per channel.
    uint64_t to_rgba64() const;
    uint64_t to_argb64() const;
    uint64_t to_abgr64() const;
    // Deprecated: (r + g + b) / 3, with a warning on the first call in the process.
    float gray() const;
    // Hue in [0, 1), saturation and value of r, g, b.
    float get_h() const;
    float get_s() const;
    float get_v() const;
    static float hsv_hue(float p_r, float p_g, float p_b);
    static float hsv_saturation(float p_r, float p_g, float p_b);
    static float hsv_value(float p_r, float p_g, float p_b);
    // The largest of r, g, b.
    float max_rgb() const { return hsv_value(r, g, b); }
    // Sets r, g, b from hue (turns: 1 is a full circle), saturation and value; alpha is kept.
    void set_hsv(float p_h, float p_s, float p_v);
    // The same, alpha set first.
    void set_hsv(float p_h, float p_s, float p_v, float p_alpha);
    // 0.2126 r + 0.7152 g + 0.0722 b, summed in double precision.
    float get_luminance() const;

    _FORCE_INLINE_ float &operator[](int p_idx) {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_idx, 4u);
        return components[p_idx];
    }
    _FORCE_INLINE_ const float &operator[](int p_idx) const {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_idx, 4u);
        return components[p_idx];
    }

    Color operator+(const Color &p_color) const;
    void operator+=(const Color &p_color);

    // (1 - r, 1 - g, 1 - b, 1 - a): inverted, alpha included.
    Color operator-() const;
    Color operator-(const Color &p_color) const;
    void operator-=(const Color &p_color);

    // Channel-wise, alpha included.
    Color operator*(const Color &p_color) const;
    // Every channel, alpha included.
    Color operator*(real_t p_rvalue) const;
    void operator*=(const Color &p_color);
    void operator*=(real_t p_rvalue);

    Color operator/(const Color &p_color) const;
    Color operator/(real_t p_rvalue) const;
    void operator/=(const Color &p_color);
    void operator/=(real_t p_rvalue);

    // Per channel, the approximate equality of reals.
    bool is_equal_approx(const Color &p_color) const;

    // (1 - r, 1 - g, 1 - b), alpha kept.
    void invert();
    // Each of r, g, b moved half way round: fmod(c + 0.5, 1), alpha kept.
    void contrast();
    Color inverted() const;
    Color contrasted() const;

    _FORCE_INLINE_ Color linear_interpolate(const Color &p_to, float p_weight) const {
        Color res = *this;
        res.r += (p_weight * (p_to.r - r));
        res.g += (p_weight * (p_to.g - g));
        res.b += (p_weight * (p_to.b - b));
        res.a += (p_weight * (p_to.a - a));
        return res;
    }

    _FORCE_INLINE_ Color darkened(float p_amount) const {
        Color res = *this;
        res.r = res.r * (1.0f - p_amount);
        res.g = res.g * (1.0f - p_amount);
        res.b = res.b * (1.0f - p_amount);
        return res;
    }

    _FORCE_INLINE_ Color lightened(float p_amount) const {
        Color res = *this;
        res.r = res.r + (1.0f - res.r) * p_amount;
        res.g = res.g + (1.0f - res.g) * p_amount;
        res.b = res.b + (1.0f - res.b) * p_amount;
        return res;
    }

    // p_over laid on this colour; fully transparent results are (0, 0, 0, 0).
    _FORCE_INLINE_ Color blend(const Color &p_over) const {
        Color res;
        const float sa = 1.0f - p_over.a;
        res.a = a * sa + p_over.a;
        if (res.a == 0) {
            return Color(0, 0, 0, 0);
        }
        res.r = (r * a * sa + p_over.r * p_over.a) / res.a;
        res.g = (g * a * sa + p_over.g * p_over.a) / res.a;
        res.b = (b * a * sa + p_over.b * p_over.a) / res.a;
        return res;
    }

    // sRGB to linear, per colour channel; alpha kept.
    _FORCE_INLINE_ Color to_linear() const {
        return Color(r < 0.04045f ? r * (1.0f / 12.92f) : Math::pow((r + 0.055f) * (1.0f / (1 + 0.055f)), 2.4f),
                     g < 0.04045f ? g * (1.0f / 12.92f) : Math::pow((g + 0.055f) * (1.0f / (1 + 0.055f)), 2.4f),
                     b < 0.04045f ? b * (1.0f / 12.92f) : Math::pow((b + 0.055f) * (1.0f / (1 + 0.055f)), 2.4f), a);
    }

    // r, g, b as a shared-exponent word: 9 bits each and a 5-bit exponent (red in the low bits).
    // Channels are clamped to [0, 65408] first, a NaN counting as 0.
    uint32_t pack_rgbe9995() const;

    // 0xRRGGBBAA, red first and alpha last; each byte / 255 in double precision.
    static Color hex(uint32_t p_hex);
    // A hexadecimal colour code with or without "#": RGB, ARGB, RRGGBB or AARRGGBB (alpha first).
    // The empty code gives Color() silently; any other bad code reports and gives Color().
    static Color html(const String &p_color);
    // Whether html() would read the code; six or eight digits only.
    static bool html_is_valid(const String &p_color);
    // A colour of the named-colour table: spaces, "-", "_", "'" and "." are dropped and the case is
    // ignored. An unknown name reports and gives Color().
    static Color named(const String &p_name);
    // Every named colour under its lower-case name.
    static const Map<String, Color> &get_named_colors();
    // Two lower-case hexadecimal digits per channel, r, g, b, with the alpha pair first when
    // p_alpha; no "#". Channels are clamped to 0..255 after rounding.
    String to_html(bool p_alpha = true) const;
    // A new colour from hue, saturation, value and alpha.
    static Color from_hsv(float p_h, float p_s, float p_v, float p_a = 1.0f);

    // The value of the two hexadecimal digits at p_ofs and p_ofs + 1, 0 to 255, or -1 when either is
    // not a digit or lies outside the text.
    static float _parse_col(const String &p_str, int p_ofs);

    // Lexicographic on r, g, b, a.
    _FORCE_INLINE_ bool operator<(const Color &p_color) const {
        if (r == p_color.r) {
            if (g == p_color.g) {
                if (b == p_color.b) {
                    return (a < p_color.a);
                }
                return (b < p_color.b);
            }
            return g < p_color.g;
        }
        return r < p_color.r;
    }

    // "r, g, b, a", each by String::num.
    operator String() const;

    _FORCE_INLINE_ Color() {}

    // Alpha defaults to opaque.
    _FORCE_INLINE_ Color(float p_r, float p_g, float p_b, float p_a = 1.0f) {
        r = p_r;
        g = p_g;
        b = p_b;
        a = p_a;
    }
};

#endif // VEXEL_COLOR_H
