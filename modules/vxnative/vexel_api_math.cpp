// The math entries of the native function table, part one: Color (core 1.0 slots 0-23, 1.1 slots
// 0-6), Vector2 (24-60, 1.2 slots 2 and 6), Quat (61-87, 1.1 slots 15, 30, 31), Basis (88-117,
// 1.1 slots 11, 24-28) and Vector3 (118-154, 1.2 slots 1 and 5). The arithmetic is written out
// where the table fixes it; the larger operations are the engine's own.
#include "modules/vxnative/vexel_api.h"

#include "core/error/error_macros.h"
#include "core/math/basis.h"
#include "core/math/color.h"
#include "core/math/quat.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "modules/vxnative/vexel_api_math.h"
#include "modules/vxnative/vexel_api_records.h"

#include <atomic>
#include <cmath>

namespace {

// These five readers turn a table record into the engine type of the same shape, returned by
// value. An entry therefore works on its own copies, and a record changes only when the entry
// stores into it explicitly.
template <class R> Color C(const R *p) {
    return vexel_math_in<Color>(p);
}
template <class R> Vector2 V2(const R *p) {
    return vexel_math_in<Vector2>(p);
}
template <class R> Vector3 V3(const R *p) {
    return vexel_math_in<Vector3>(p);
}
template <class R> Quat Q(const R *p) {
    return vexel_math_in<Quat>(p);
}
template <class R> Basis B(const R *p) {
    return vexel_math_in<Basis>(p);
}

// One overload per engine type, so that an entry can end in out(expression) and let the type of
// the expression pick the record type. An expression of another engine type would need its own
// overload here.
vexel_color out(const Color &p_v) {
    return vexel_math_out<vexel_color>(p_v);
}
vexel_vector2 out(const Vector2 &p_v) {
    return vexel_math_out<vexel_vector2>(p_v);
}
vexel_vector3 out(const Vector3 &p_v) {
    return vexel_math_out<vexel_vector3>(p_v);
}
vexel_quat out(const Quat &p_v) {
    return vexel_math_out<vexel_quat>(p_v);
}
vexel_basis out(const Basis &p_v) {
    return vexel_math_out<vexel_basis>(p_v);
}
vexel_string text(const String &p_text) {
    return vexel_api_record<vexel_string>(p_text);
}

// Takes the squared length, which saves callers a square root. The tolerance applies to the
// square: a length of 1.0004 squares to about 1.0008 and passes, while 1.001 squares to about
// 1.002 and fails. A NaN compares false and counts as not normalized.
bool is_normalized_length(float p_length_squared) {
    return p_length_squared == 1 || std::fabs(p_length_squared - 1) < 0.001f;
}

// The rotation of p_phi about p_axis, on an identity.
Basis rotation(const Vector3 &p_axis, float p_phi) {
    Basis r;
    r.set_axis_angle(p_axis, p_phi);
    return r;
}

// -- Color ---------------------------------------------------------------------------------------------

void color_new_rgba(vexel_color *r_dest, const vexel_real p_r, const vexel_real p_g, const vexel_real p_b,
                    const vexel_real p_a) {
    vexel_math_store(r_dest, Color(p_r, p_g, p_b, p_a));
}
void color_new_rgb(vexel_color *r_dest, const vexel_real p_r, const vexel_real p_g, const vexel_real p_b) {
    vexel_math_store(r_dest, Color(p_r, p_g, p_b, 1));
}

// Makes the getter and setter of one channel. The parameter serves both as the end of the function
// name and as the member of Color, so each line below yields two functions whose names FILL relies
// on later. The getter works on a copy; the setter goes through a pointer to member and touches
// the single channel it names.
#define COLOR_CHANNEL(m_c)                                                                                             \
    vexel_real color_get_##m_c(const vexel_color *p_self) {                                                            \
        return C(p_self).m_c;                                                                                          \
    }                                                                                                                  \
    void color_set_##m_c(vexel_color *p_self, const vexel_real p_value) {                                              \
        vexel_math_set(p_self, &Color::m_c, (float)p_value);                                                           \
    }
COLOR_CHANNEL(r)
COLOR_CHANNEL(g)
COLOR_CHANNEL(b)
COLOR_CHANNEL(a)
#undef COLOR_CHANNEL

vexel_real color_get_h(const vexel_color *p_self) {
    // Hue as a fraction of a full turn, from 0 up to 1. The largest channel picks the third of the
    // colour wheel, and the difference of the other two, divided by the spread, gives the position
    // within it. Pure blue (0, 0, 1) gives 4 + 0, and 4 / 6 is about 0.667.
    const Color c = C(p_self);
    const float max = MAX(c.r, MAX(c.g, c.b));
    const float min = MIN(c.r, MIN(c.g, c.b));
    const float delta = max - min;
    // With three equal channels there is no hue, and the divisions below would be by zero.
    if (delta == 0) {
        return 0;
    }
    float h;
    if (c.r == max) {
        h = (c.g - c.b) / delta;
    } else if (c.g == max) {
        h = 2 + (c.b - c.r) / delta;
    } else {
        h = 4 + (c.r - c.g) / delta;
    }
    h /= 6.0f;
    // When red is largest and blue exceeds green, the value is negative and is moved up by a full
    // turn: (1, 0, 0.5) gives -0.5 / 6, about -0.083, which becomes about 0.917.
    return h < 0 ? h + 1.0f : h;
}
// The spread of the channels relative to the largest one: (0.8, 0.4, 0.2) gives 0.6 / 0.8 = 0.75.
// A largest channel of zero returns 0 before the division can happen.
vexel_real color_get_s(const vexel_color *p_self) {
    const Color c = C(p_self);
    const float max = MAX(c.r, MAX(c.g, c.b));
    const float min = MIN(c.r, MIN(c.g, c.b));
    return max == 0 ? 0 : (max - min) / max;
}
vexel_real color_get_v(const vexel_color *p_self) {
    const Color c = C(p_self);
    return MAX(c.r, MAX(c.g, c.b));
}
vexel_string color_as_string(const vexel_color *p_self) {
    return text(String(C(p_self)));
}

// round(c * p_scale), truncated to 32 bits; the caller keeps the low bits it needs.
uint32_t channel(float p_c, float p_scale) {
    // The step through int32_t matters for negative channels: converting a negative float straight
    // to an unsigned type is undefined, while signed to unsigned wraps by rule. Nothing is clamped
    // here, so 1.5 at scale 255 rounds to 383 (0x17f), of which channel8 keeps 0x7f.
    return (uint32_t)(int32_t)std::round(p_c * p_scale);
}
// Returns 64 bits although the value fits in 16, because the callers shift it left by up to 48 and
// a shift of 32 or more on a 32-bit type is undefined.
uint64_t channel16(float p_c) {
    return channel(p_c, 65535) & 0xffff;
}
uint32_t channel8(float p_c) {
    return channel(p_c, 255) & 0xff;
}

// The letters in the name run from the highest byte to the lowest, here and in the five other
// packers. Opaque red (1, 0, 0, 1) packs to 0xff0000ff here and to 0xffff0000 in color_to_argb32.
// The bytes are joined as uint32_t, so the shift by 24 cannot run into a sign bit.
vexel_int color_to_rgba32(const vexel_color *p_self) {
    const Color c = C(p_self);
    return (vexel_int)(channel8(c.r) << 24 | channel8(c.g) << 16 | channel8(c.b) << 8 | channel8(c.a));
}
vexel_int color_to_argb32(const vexel_color *p_self) {
    const Color c = C(p_self);
    return (vexel_int)(channel8(c.a) << 24 | channel8(c.r) << 16 | channel8(c.g) << 8 | channel8(c.b));
}
vexel_int color_to_abgr32(const vexel_color *p_self) {
    const Color c = C(p_self);
    return (vexel_int)(channel8(c.a) << 24 | channel8(c.b) << 16 | channel8(c.g) << 8 | channel8(c.r));
}
// Same layout rule as the 32-bit packers, with 16 bits per channel: alpha lands in bits 48-63 and
// red in bits 0-15.
int64_t color_to_abgr64(const vexel_color *p_self) {
    const Color c = C(p_self);
    return (int64_t)(channel16(c.a) << 48 | channel16(c.b) << 32 | channel16(c.g) << 16 | channel16(c.r));
}
int64_t color_to_argb64(const vexel_color *p_self) {
    const Color c = C(p_self);
    return (int64_t)(channel16(c.a) << 48 | channel16(c.r) << 32 | channel16(c.g) << 16 | channel16(c.b));
}
int64_t color_to_rgba64(const vexel_color *p_self) {
    const Color c = C(p_self);
    return (int64_t)(channel16(c.r) << 48 | channel16(c.g) << 32 | channel16(c.b) << 16 | channel16(c.a));
}

// Shared by all calls in the process, so that the deprecation warning is printed once rather than
// on every call.
std::atomic<bool> gray_warned(false);

vexel_real color_gray(const vexel_color *p_self) {
    // exchange sets the flag and returns its old value in one atomic step. If several threads
    // arrive together, exactly one of them sees false and prints; a separate load and store could
    // let two through.
    if (!gray_warned.exchange(true)) {
        _err_print_error("gray", __FILE__, __LINE__,
                         "This method has been deprecated and will be removed in the future.",
                         "'Color.gray()' is deprecated and will be removed in a future version. Use 'Color.v' for a "
                         "better grayscale approximation.",
                         ERR_HANDLER_WARNING);
    }
    const Color c = C(p_self);
    // The plain mean of the three channels, with no weighting for brightness and without regard to
    // alpha.
    return (c.r + c.g + c.b) / 3.0f;
}
vexel_color color_inverted(const vexel_color *p_self) {
    const Color c = C(p_self);
    return out(Color(1 - c.r, 1 - c.g, 1 - c.b, c.a));
}
vexel_color color_contrasted(const vexel_color *p_self) {
    // Moves each colour channel half the range and wraps at 1: 0.2 becomes 0.7 and 0.75 becomes
    // 0.25. The sum and remainder are taken in double and narrowed afterwards. Alpha is passed
    // through.
    const Color c = C(p_self);
    return out(Color((float)std::fmod((double)c.r + 0.5, 1.0), (float)std::fmod((double)c.g + 0.5, 1.0),
                     (float)std::fmod((double)c.b + 0.5, 1.0), c.a));
}
vexel_color color_linear_interpolate(const vexel_color *p_self, const vexel_color *p_b, const vexel_real p_t) {
    // Alpha is interpolated like the colour channels. p_t is not limited to 0-1, so a value
    // outside that range extrapolates past one of the two colours.
    const Color a = C(p_self), b = C(p_b);
    return out(
        Color(a.r + (b.r - a.r) * p_t, a.g + (b.g - a.g) * p_t, a.b + (b.b - a.b) * p_t, a.a + (b.a - a.a) * p_t));
}
vexel_color color_blend(const vexel_color *p_self, const vexel_color *p_over) {
    // Lays p_over on top of p_self. The channels are not premultiplied: each is weighted by its
    // own alpha and the sum divided by the resulting alpha. White at alpha 0.5 over opaque black
    // gives sa = 0.5, alpha = 1 * 0.5 + 0.5 = 1 and channels of 0.5 / 1 = 0.5.
    const Color c = C(p_self), o = C(p_over);
    const float sa = 1 - o.a;
    const float alpha = c.a * sa + o.a;
    // Happens, for instance, when both colours are fully transparent. The division below would
    // then be by zero, so transparent black stands for the result.
    if (alpha == 0) {
        return out(Color(0, 0, 0, 0));
    }
    return out(Color((c.r * c.a * sa + o.r * o.a) / alpha, (c.g * c.a * sa + o.g * o.a) / alpha,
                     (c.b * c.a * sa + o.b * o.a) / alpha, alpha));
}
vexel_string color_to_html(const vexel_color *p_self, const vexel_bool p_with_alpha) {
    const Color c = C(p_self);
    const auto pair = [](float p_c) {
        static const char digits[] = "0123456789abcdef";
        // Unlike the integer packers, this clamps: a channel of 1.5 becomes ff instead of
        // wrapping. The clamp also keeps both nibbles within the 16 entries of digits.
        const int v = CLAMP((int)std::round(p_c * 255), 0, 255);
        // Exactly two units without a terminator, which is why the length is passed to String
        // along with them.
        CharType units[2] = {(CharType)digits[v >> 4], (CharType)digits[v & 0xf]};
        return String(units, 2);
    };
    // Alpha goes in front of the colour, not behind it: opaque red gives "ffff0000" with alpha and
    // "ff0000" without.
    String html = pair(c.r) + pair(c.g) + pair(c.b);
    return text(p_with_alpha ? pair(c.a) + html : html);
}
vexel_bool color_operator_equal(const vexel_color *p_self, const vexel_color *p_b) {
    return C(p_self) == C(p_b);
}
// Compares channel by channel in the order r, g, b, a, and the first difference decides. Equal
// colours give false both ways, as a sort needs. The order is there for sorting and lookup and
// says nothing about brightness.
vexel_bool color_operator_less(const vexel_color *p_self, const vexel_color *p_b) {
    const Color a = C(p_self), b = C(p_b);
    if (a.r != b.r) {
        return a.r < b.r;
    }
    if (a.g != b.g) {
        return a.g < b.g;
    }
    if (a.b != b.b) {
        return a.b < b.b;
    }
    return a.a < b.a;
}
vexel_color color_darkened(const vexel_color *p_self, const vexel_real p_amount) {
    const Color c = C(p_self);
    return out(Color(c.r * (1 - p_amount), c.g * (1 - p_amount), c.b * (1 - p_amount), c.a));
}
vexel_color color_lightened(const vexel_color *p_self, const vexel_real p_amount) {
    const Color c = C(p_self);
    return out(Color(c.r + (1 - c.r) * p_amount, c.g + (1 - c.g) * p_amount, c.b + (1 - c.b) * p_amount, c.a));
}
// The first parameter is unnamed because the result depends on the other four alone; it is there
// to fit the shape of the table entry. Hue is a fraction of a turn, as color_get_h returns it.
vexel_color color_from_hsv(const vexel_color *, const vexel_real p_h, const vexel_real p_s, const vexel_real p_v,
                           const vexel_real p_a) {
    // Without saturation the hue has no influence, and all three channels equal the value.
    if (p_s == 0) {
        return out(Color(p_v, p_v, p_v, p_a));
    }
    // Scales the hue to six sectors and wraps whole turns, so hue 1 falls on the same red as hue
    // 0, and 1.25 gives 7.5 mod 6 = 1.5.
    const float h6 = std::fmod(p_h * 6.0f, 6.0f);
    const int i = (int)std::floor(h6);
    const float f = h6 - (float)i;
    // In each sector one channel holds the value p_v, one holds the floor p, and the third runs
    // between them: t rises and q falls as f goes from 0 to 1. Hue 0.5 with full saturation and
    // value gives i = 3, f = 0, p = 0 and q = 1, hence (0, 1, 1), which is cyan.
    const float p = p_v * (1 - p_s), q = p_v * (1 - p_s * f), t = p_v * (1 - p_s * (1 - f));
    switch (i) {
    case 0:
        return out(Color(p_v, t, p, p_a));
    case 1:
        return out(Color(q, p_v, p, p_a));
    case 2:
        return out(Color(p, p_v, t, p_a));
    case 3:
        return out(Color(p, q, p_v, p_a));
    case 4:
        return out(Color(t, p, p_v, p_a));
    // Sector 5, between magenta and red, with blue falling.
    default:
        return out(Color(p_v, p, q, p_a));
    }
}

// -- Vector2 -------------------------------------------------------------------------------------------

Vector2 normalized2(const Vector2 &p_v) {
    const float l = p_v.x * p_v.x + p_v.y * p_v.y;
    // Guards the division. A zero vector has no direction and comes back unchanged, which
    // vector2_direction_to relies on when its two points coincide. A vector so small that its
    // squares underflow to zero also comes back as it was.
    if (l == 0) {
        return p_v;
    }
    const float length = std::sqrt(l);
    return Vector2(p_v.x / length, p_v.y / length);
}
float dot2(const Vector2 &p_a, const Vector2 &p_b) {
    return p_a.x * p_b.x + p_a.y * p_b.y;
}
float length2(const Vector2 &p_v) {
    return std::sqrt(p_v.x * p_v.x + p_v.y * p_v.y);
}

// Each component snapped to its own step, in double precision; a zero step keeps the component.
float snap(float p_c, float p_step) {
    // Adding a half and flooring rounds to the nearest multiple, with ties going up rather than
    // away from zero: with step 1, 2.5 becomes 3 and -2.5 becomes -2. A value of 7 with step 5
    // gives floor(1.9) * 5 = 5.
    return p_step == 0 ? p_c : (float)(std::floor((double)p_c / (double)p_step + 0.5) * (double)p_step);
}
// A Catmull-Rom segment from p1 at t = 0 to p2 at t = 1. The outer points p0 and p3 are not
// reached; they set the slopes, which are (p2 - p0) / 2 at p1 and (p3 - p1) / 2 at p2, so that
// neighbouring segments join smoothly. Evenly spaced values 0, 1, 2, 3 at t = 0.5 give (2 + 1 + 0
// + 0) * 0.5 = 1.5. Used for both Vector2 and Vector3.
template <class T> T cubic(const T &p0, const T &p1, const T &p2, const T &p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return ((p1 * 2.0f) + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * t3) *
           0.5f;
}

void vector2_new(vexel_vector2 *r_dest, const vexel_real p_x, const vexel_real p_y) {
    vexel_math_store(r_dest, Vector2(p_x, p_y));
}
vexel_string vector2_as_string(const vexel_vector2 *p_self) {
    return text(String(V2(p_self)));
}
vexel_vector2 vector2_normalized(const vexel_vector2 *p_self) {
    return out(normalized2(V2(p_self)));
}
vexel_real vector2_length(const vexel_vector2 *p_self) {
    return length2(V2(p_self));
}
vexel_real vector2_angle(const vexel_vector2 *p_self) {
    const Vector2 v = V2(p_self);
    // Radians measured from the positive x axis, with y as the first argument: (0, 1) gives about
    // 1.571. atan2 covers all four quadrants and accepts x = 0.
    return std::atan2(v.y, v.x);
}
vexel_real vector2_length_squared(const vexel_vector2 *p_self) {
    const Vector2 v = V2(p_self);
    return v.x * v.x + v.y * v.y;
}
vexel_bool vector2_is_normalized(const vexel_vector2 *p_self) {
    return is_normalized_length(vector2_length_squared(p_self));
}
vexel_real vector2_distance_to(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return length2(V2(p_b) - V2(p_self));
}
vexel_real vector2_distance_squared_to(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    const Vector2 d = V2(p_self) - V2(p_b);
    return d.x * d.x + d.y * d.y;
}
vexel_real vector2_angle_to(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    const Vector2 a = V2(p_self), b = V2(p_b);
    // The first argument is the 2D cross product and the second the dot product. Both carry the
    // same factor of the two lengths, so neither vector has to be normalized. The result is
    // signed: from (1, 0) to (0, 1) it is about 1.571, and with the operands swapped about -1.571.
    return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
}
vexel_real vector2_angle_to_point(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    const Vector2 a = V2(p_self), b = V2(p_b);
    // The angle of the line that runs from p_b to p_self, as the subtraction order shows;
    // vector2_direction_to points the other way. With p_self at (0, 0) and p_b at (1, 0) this is
    // atan2(0, -1), about 3.142.
    return std::atan2(a.y - b.y, a.x - b.x);
}
vexel_vector2 vector2_linear_interpolate(const vexel_vector2 *p_self, const vexel_vector2 *p_b, const vexel_real p_t) {
    const Vector2 a = V2(p_self);
    return out(a + (V2(p_b) - a) * p_t);
}
vexel_vector2 vector2_cubic_interpolate(const vexel_vector2 *p_self, const vexel_vector2 *p_b,
                                        const vexel_vector2 *p_pre_a, const vexel_vector2 *p_post_b,
                                        const vexel_real p_t) {
    // The entry receives the two end points first and the outer points after them, whereas cubic
    // wants all four in their order along the curve.
    return out(cubic(V2(p_pre_a), V2(p_self), V2(p_b), V2(p_post_b), p_t));
}
vexel_vector2 vector2_rotated(const vexel_vector2 *p_self, const vexel_real p_phi) {
    const Vector2 v = V2(p_self);
    // Works in polar form: adds p_phi in radians to the angle and rebuilds the vector at its old
    // length. A positive angle turns x towards y, so (2, 0) by a quarter turn becomes (0, 2) up to
    // rounding.
    const float a = std::atan2(v.y, v.x) + p_phi;
    const float l = length2(v);
    return out(Vector2(std::cos(a) * l, std::sin(a) * l));
}
vexel_vector2 vector2_tangent(const vexel_vector2 *p_self) {
    const Vector2 v = V2(p_self);
    // A perpendicular vector of the same length, turned from x towards negative y: (1, 0) gives
    // (0, -1).
    return out(Vector2(v.y, -v.x));
}
vexel_vector2 vector2_floor(const vexel_vector2 *p_self) {
    const Vector2 v = V2(p_self);
    return out(Vector2(std::floor(v.x), std::floor(v.y)));
}
vexel_vector2 vector2_snapped(const vexel_vector2 *p_self, const vexel_vector2 *p_by) {
    const Vector2 v = V2(p_self), by = V2(p_by);
    return out(Vector2(snap(v.x, by.x), snap(v.y, by.y)));
}
vexel_real vector2_aspect(const vexel_vector2 *p_self) {
    const Vector2 v = V2(p_self);
    return v.x / v.y;
}
vexel_real vector2_dot(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return dot2(V2(p_self), V2(p_b));
}
// Removes the part of the vector that runs along p_n, which must have unit length for this to
// hold. With v = (3, -4) and n = (0, 1) the dot product is -4 and the result is (3, 0).
vexel_vector2 vector2_slide(const vexel_vector2 *p_self, const vexel_vector2 *p_n) {
    const Vector2 v = V2(p_self), n = V2(p_n);
    return out(v - n * dot2(v, n));
}
// Mirrors the vector about the line through p_n, keeping the part along the normal and flipping
// the part across it. With v = (3, -4) and n = (0, 1) this gives (0, -8) - (3, -4) = (-3, -4). p_n
// must have unit length.
vexel_vector2 vector2_reflect(const vexel_vector2 *p_self, const vexel_vector2 *p_n) {
    const Vector2 v = V2(p_self), n = V2(p_n);
    return out(n * 2.0f * dot2(v, n) - v);
}
// The exact negation of vector2_reflect, which flips the part along the normal instead: (3, -4)
// against n = (0, 1) leaves as (3, 4), the way something rebounds from a surface. Take care not to
// swap the two.
vexel_vector2 vector2_bounce(const vexel_vector2 *p_self, const vexel_vector2 *p_n) {
    const Vector2 v = V2(p_self), n = V2(p_n);
    return out(-(n * 2.0f * dot2(v, n) - v));
}
vexel_vector2 vector2_abs(const vexel_vector2 *p_self) {
    const Vector2 v = V2(p_self);
    return out(Vector2(std::fabs(v.x), std::fabs(v.y)));
}
vexel_vector2 vector2_clamped(const vexel_vector2 *p_self, const vexel_real p_length) {
    const Vector2 v = V2(p_self);
    const float l = length2(v);
    // Shortens but does not lengthen: (3, 4) limited to 2 gives (1.2, 1.6), and limited to 9 stays
    // as it is. The test l > 0 keeps a zero vector away from the division.
    if (l > 0 && p_length < l) {
        return out(v / l * p_length);
    }
    return out(v);
}
vexel_vector2 vector2_operator_add(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return out(V2(p_self) + V2(p_b));
}
vexel_vector2 vector2_operator_subtract(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return out(V2(p_self) - V2(p_b));
}
vexel_vector2 vector2_operator_multiply(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return out(V2(p_self) * V2(p_b));
}
vexel_vector2 vector2_operator_multiply_scalar(const vexel_vector2 *p_self, const vexel_real p_s) {
    return out(V2(p_self) * p_s);
}
vexel_vector2 vector2_operator_divide(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return out(V2(p_self) / V2(p_b));
}
vexel_vector2 vector2_operator_divide_scalar(const vexel_vector2 *p_self, const vexel_real p_s) {
    const Vector2 v = V2(p_self);
    return out(Vector2(v.x / p_s, v.y / p_s));
}
vexel_bool vector2_operator_equal(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return V2(p_self) == V2(p_b);
}
// Orders by x and falls back to y when the x values are equal, so two equal vectors give false in
// both directions.
vexel_bool vector2_operator_less(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    const Vector2 a = V2(p_self), b = V2(p_b);
    return a.x == b.x ? a.y < b.y : a.x < b.x;
}
vexel_vector2 vector2_operator_negate(const vexel_vector2 *p_self) {
    return out(-V2(p_self));
}
void vector2_set_x(vexel_vector2 *p_self, const vexel_real p_x) {
    vexel_math_set(p_self, &Vector2::x, p_x);
}
void vector2_set_y(vexel_vector2 *p_self, const vexel_real p_y) {
    vexel_math_set(p_self, &Vector2::y, p_y);
}
vexel_real vector2_get_x(const vexel_vector2 *p_self) {
    return V2(p_self).x;
}
vexel_real vector2_get_y(const vexel_vector2 *p_self) {
    return V2(p_self).y;
}
vexel_vector2 vector2_move_toward(const vexel_vector2 *p_self, const vexel_vector2 *p_to, const vexel_real p_delta) {
    const Vector2 v = V2(p_self), to = V2(p_to);
    const Vector2 d = to - v;
    const float l = length2(d);
    // The first test prevents overshooting: from (0, 0) to (10, 0), a delta of 3 gives (3, 0) and
    // a delta of 12 gives exactly (10, 0). The second covers points that practically coincide,
    // where d / l has no usable direction. A negative delta moves away from the target.
    return out(p_delta >= l || l < 0.00001f ? to : v + d / l * p_delta);
}
vexel_vector2 vector2_direction_to(const vexel_vector2 *p_self, const vexel_vector2 *p_b) {
    return out(normalized2(V2(p_b) - V2(p_self)));
}

// -- Quat ----------------------------------------------------------------------------------------------

Quat axis_angle(const Vector3 &p_axis, float p_angle) {
    // The sine of the half angle is divided by the axis length, so the axis may have any length
    // other than zero. Axis (0, 0, 2) with angle pi gives s = 1 / 2, hence z = 1 and w = 0 up to
    // rounding.
    const float l = std::sqrt(p_axis.x * p_axis.x + p_axis.y * p_axis.y + p_axis.z * p_axis.z);
    if (l == 0) {
        // A zero axis yields four zeros, which is not the identity rotation; that would have w =
        // 1.
        return Quat(0, 0, 0, 0);
    }
    const float s = std::sin(p_angle * 0.5f) / l;
    return Quat(p_axis.x * s, p_axis.y * s, p_axis.z * s, std::cos(p_angle * 0.5f));
}
// Given the same quaternion twice, this is its squared length, which is how the length entries
// below use it. For two unit quaternions it is the cosine that slerpni feeds to acos.
float qdot(const Quat &p_a, const Quat &p_b) {
    return p_a.x * p_b.x + p_a.y * p_b.y + p_a.z * p_b.z + p_a.w * p_b.w;
}
// Spherical interpolation that does not flip the sign of either operand, so with a negative dot
// product it takes the longer way round. Both quaternions should have unit length, or d is not a
// cosine.
Quat slerpni(const Quat &p_a, const Quat &p_b, float p_t) {
    const float d = qdot(p_a, p_b);
    // For nearly parallel or nearly opposite operands sin(theta) approaches zero and its
    // reciprocal would blow up. The start is then returned for any p_t. The test also stops a d
    // slightly above 1, caused by rounding, from reaching acos.
    if (std::fabs(d) > 0.9999f) {
        return p_a;
    }
    const float theta = std::acos(d), k = 1.0f / std::sin(theta);
    // n weighs the end and o the start: p_t = 0 gives n = 0 and o = 1. At a right angle and p_t =
    // 0.5 both are about 0.707, which keeps the length at 1.
    const float n = std::sin(p_t * theta) * k, o = std::sin((1 - p_t) * theta) * k;
    return Quat(o * p_a.x + n * p_b.x, o * p_a.y + n * p_b.y, o * p_a.z + n * p_b.z, o * p_a.w + n * p_b.w);
}

void quat_new(vexel_quat *r_dest, const vexel_real p_x, const vexel_real p_y, const vexel_real p_z,
              const vexel_real p_w) {
    vexel_math_store(r_dest, Quat(p_x, p_y, p_z, p_w));
}
void quat_new_axis_angle(vexel_quat *r_dest, const vexel_vector3 *p_axis, const vexel_real p_angle) {
    vexel_math_store(r_dest, axis_angle(V3(p_axis), p_angle));
}

// The counterpart of COLOR_CHANNEL for the four quaternion components. Setting one component does
// not renormalize the rest.
#define QUAT_COMPONENT(m_c)                                                                                            \
    vexel_real quat_get_##m_c(const vexel_quat *p_self) {                                                              \
        return Q(p_self).m_c;                                                                                          \
    }                                                                                                                  \
    void quat_set_##m_c(vexel_quat *p_self, const vexel_real p_value) {                                                \
        vexel_math_set(p_self, &Quat::m_c, (float)p_value);                                                            \
    }
QUAT_COMPONENT(x)
QUAT_COMPONENT(y)
QUAT_COMPONENT(z)
QUAT_COMPONENT(w)
#undef QUAT_COMPONENT

vexel_string quat_as_string(const vexel_quat *p_self) {
    return text(String(Q(p_self)));
}
vexel_real quat_length_squared(const vexel_quat *p_self) {
    const Quat q = Q(p_self);
    return qdot(q, q);
}
vexel_real quat_length(const vexel_quat *p_self) {
    return std::sqrt(quat_length_squared(p_self));
}
vexel_quat quat_normalized(const vexel_quat *p_self) {
    const Quat q = Q(p_self);
    // The reciprocal is taken directly, so the quaternion must have a length above zero.
    const float k = 1.0f / std::sqrt(qdot(q, q));
    return out(Quat(q.x * k, q.y * k, q.z * k, q.w * k));
}
vexel_bool quat_is_normalized(const vexel_quat *p_self) {
    return is_normalized_length(quat_length_squared(p_self));
}
// Negates the vector part and keeps w, which is the conjugate. It equals the inverse for a unit
// quaternion; nothing here divides by the squared length.
vexel_quat quat_inverse(const vexel_quat *p_self) {
    const Quat q = Q(p_self);
    return out(Quat(-q.x, -q.y, -q.z, q.w));
}
vexel_real quat_dot(const vexel_quat *p_self, const vexel_quat *p_b) {
    return qdot(Q(p_self), Q(p_b));
}
vexel_vector3 quat_xform(const vexel_quat *p_self, const vexel_vector3 *p_v) {
    const Quat q = Q(p_self);
    const Vector3 v = V3(p_v);
    // Rotates without building a matrix, for a unit quaternion: v + 2 * (w * (u x v) + u x (u x
    // v)). A quarter turn about z has z = w = 0.707 or so; for v = (1, 0, 0) the bracket is (-0.5,
    // 0.5, 0), and the result is (0, 1, 0).
    const Vector3 u(q.x, q.y, q.z);
    const Vector3 uv = u.cross(v);
    return out(v + ((uv * q.w) + u.cross(uv)) * 2.0f);
}
vexel_quat quat_slerp(const vexel_quat *p_self, const vexel_quat *p_b, const vexel_real p_t) {
    return out(Q(p_self).slerp(Q(p_b), p_t));
}
vexel_quat quat_slerpni(const vexel_quat *p_self, const vexel_quat *p_b, const vexel_real p_t) {
    return out(slerpni(Q(p_self), Q(p_b), p_t));
}
vexel_quat quat_cubic_slerp(const vexel_quat *p_self, const vexel_quat *p_b, const vexel_quat *p_pre_a,
                            const vexel_quat *p_post_b, const vexel_real p_t) {
    // Two interpolations are blended: sp runs between the end points and sq between the outer
    // quaternions. The blend weight 2t(1 - t) is zero at t = 0 and t = 1 and peaks at 0.5 in the
    // middle, so the outer quaternions bend the path without moving its ends.
    const Quat sp = Q(p_self).slerp(Q(p_b), p_t);
    const Quat sq = slerpni(Q(p_pre_a), Q(p_post_b), p_t);
    return out(slerpni(sp, sq, 2 * p_t * (1 - p_t)));
}
vexel_quat quat_operator_multiply_scalar(const vexel_quat *p_self, const vexel_real p_s) {
    const Quat q = Q(p_self);
    return out(Quat(q.x * p_s, q.y * p_s, q.z * p_s, q.w * p_s));
}
vexel_quat quat_operator_add(const vexel_quat *p_self, const vexel_quat *p_b) {
    const Quat a = Q(p_self), b = Q(p_b);
    return out(Quat(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w));
}
vexel_quat quat_operator_subtract(const vexel_quat *p_self, const vexel_quat *p_b) {
    const Quat a = Q(p_self), b = Q(p_b);
    return out(Quat(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w));
}
vexel_quat quat_operator_divide_scalar(const vexel_quat *p_self, const vexel_real p_s) {
    return quat_operator_multiply_scalar(p_self, 1.0f / p_s);
}
// An exact comparison of components. A quaternion and its negation describe the same rotation but
// compare unequal here.
vexel_bool quat_operator_equal(const vexel_quat *p_self, const vexel_quat *p_b) {
    const Quat a = Q(p_self), b = Q(p_b);
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
vexel_quat quat_operator_negate(const vexel_quat *p_self) {
    const Quat q = Q(p_self);
    return out(Quat(-q.x, -q.y, -q.z, -q.w));
}
void quat_set_axis_angle(vexel_quat *p_self, const vexel_vector3 *p_axis, const vexel_real p_angle) {
    vexel_math_store(p_self, axis_angle(V3(p_axis), p_angle));
}
void quat_new_basis(vexel_quat *r_dest, const vexel_basis *p_basis) {
    vexel_math_store(r_dest, B(p_basis).get_quat());
}
void quat_new_euler(vexel_quat *r_dest, const vexel_vector3 *p_euler) {
    // e.y feeds c1 and s1, e.x feeds c2 and s2, and e.z feeds c3 and s3. The result is the
    // written-out product of the y, x and z rotations in that order, so a vector is turned about z
    // first, then x, then y. Angles are radians; (0, pi, 0) gives (0, 1, 0, 0) up to rounding.
    const Vector3 e = V3(p_euler);
    const float c1 = std::cos(e.y * 0.5f), s1 = std::sin(e.y * 0.5f);
    const float c2 = std::cos(e.x * 0.5f), s2 = std::sin(e.x * 0.5f);
    const float c3 = std::cos(e.z * 0.5f), s3 = std::sin(e.z * 0.5f);
    vexel_math_store(r_dest, Quat(s1 * c2 * s3 + c1 * s2 * c3, s1 * c2 * c3 - c1 * s2 * s3,
                                  -s1 * s2 * c3 + c1 * c2 * s3, s1 * s2 * s3 + c1 * c2 * c3));
}

// -- Basis ---------------------------------------------------------------------------------------------

Basis cofactor_inverse(const Basis &p_b) {
    // Inverse as the transposed cofactors divided by the determinant. The three cofactors of the
    // first row are computed first because they serve twice: for the determinant and as the first
    // column of the result. A diagonal of 2, 4, 5 gives co0 = 20, det = 40 and a first entry of
    // 0.5. The determinant must not be zero.
    const auto &e = p_b.elements;
    const float co0 = e[1][1] * e[2][2] - e[1][2] * e[2][1];
    const float co1 = e[1][2] * e[2][0] - e[1][0] * e[2][2];
    const float co2 = e[1][0] * e[2][1] - e[1][1] * e[2][0];
    const float det = e[0][0] * co0 + e[0][1] * co1 + e[0][2] * co2;
    const float s = 1.0f / det;
    return Basis(co0 * s, (e[0][2] * e[2][1] - e[0][1] * e[2][2]) * s, (e[0][1] * e[1][2] - e[0][2] * e[1][1]) * s,
                 co1 * s, (e[0][0] * e[2][2] - e[0][2] * e[2][0]) * s, (e[0][2] * e[1][0] - e[0][0] * e[1][2]) * s,
                 co2 * s, (e[0][1] * e[2][0] - e[0][0] * e[2][1]) * s, (e[0][0] * e[1][1] - e[0][1] * e[1][0]) * s);
}
// Row i of p_a against column j of p_b. Applied to a vector, the product acts as p_b first and p_a
// second, so the operands cannot be swapped. The result goes into a separate Basis because each
// input element is read three times.
Basis product(const Basis &p_a, const Basis &p_b) {
    Basis r;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r.elements[i][j] = p_a.elements[i][0] * p_b.elements[0][j] + p_a.elements[i][1] * p_b.elements[1][j] +
                               p_a.elements[i][2] * p_b.elements[2][j];
        }
    }
    return r;
}
// Scaling the columns equals multiplying by the diagonal scale matrix on the right: a vector is
// scaled along its own axes first and rotated afterwards. basis_scaled does the opposite and
// scales rows.
Basis with_scale(const Basis &p_rotation, const Vector3 &p_scale) {
    Basis r = p_rotation;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r.elements[i][j] *= p_scale[j]; // column j times scale[j]
        }
    }
    return r;
}
Vector3 row_of(const Basis &p_b, int p_i) {
    return p_b.elements[p_i];
}
// elements holds rows, so a column has to be gathered from all three of them, while row_of returns
// one element directly.
Vector3 column_of(const Basis &p_b, int p_j) {
    return Vector3(p_b.elements[0][p_j], p_b.elements[1][p_j], p_b.elements[2][p_j]);
}

// The three vectors become rows even though their names speak of axes. basis_get_axis reads
// columns, so basis_get_axis with index 0 afterwards returns the x components of the three
// arguments, not p_x_axis.
void basis_new_rows(vexel_basis *r_dest, const vexel_vector3 *p_x_axis, const vexel_vector3 *p_y_axis,
                    const vexel_vector3 *p_z_axis) {
    Basis b;
    b.elements[0] = V3(p_x_axis);
    b.elements[1] = V3(p_y_axis);
    b.elements[2] = V3(p_z_axis);
    vexel_math_store(r_dest, b);
}
void basis_new_axis_angle(vexel_basis *r_dest, const vexel_vector3 *p_axis, const vexel_real p_phi) {
    vexel_math_store(r_dest, rotation(V3(p_axis), p_phi));
}
void basis_new_euler(vexel_basis *r_dest, const vexel_vector3 *p_euler) {
    Basis b;
    b.set_euler(V3(p_euler));
    vexel_math_store(r_dest, b);
}
vexel_string basis_as_string(const vexel_basis *p_self) {
    return text(String(B(p_self)));
}
vexel_basis basis_inverse(const vexel_basis *p_self) {
    return out(cofactor_inverse(B(p_self)));
}
vexel_basis basis_transposed(const vexel_basis *p_self) {
    return out(B(p_self).transposed());
}
vexel_basis basis_orthonormalized(const vexel_basis *p_self) {
    // orthonormalize changes its object in place, so it runs on a copy and the caller's record
    // stays as it was.
    Basis b = B(p_self);
    b.orthonormalize();
    return out(b);
}
vexel_real basis_determinant(const vexel_basis *p_self) {
    // The reference is bound to a member of a temporary Basis, which extends the life of that
    // temporary to the end of the function. The expansion below runs down the first column.
    const auto &e = B(p_self).elements;
    return e[0][0] * (e[1][1] * e[2][2] - e[2][1] * e[1][2]) - e[1][0] * (e[0][1] * e[2][2] - e[2][1] * e[0][2]) +
           e[2][0] * (e[0][1] * e[1][2] - e[1][1] * e[0][2]);
}
vexel_basis basis_rotated(const vexel_basis *p_self, const vexel_vector3 *p_axis, const vexel_real p_phi) {
    return out(B(p_self).rotated(V3(p_axis), p_phi));
}
vexel_basis basis_scaled(const vexel_basis *p_self, const vexel_vector3 *p_scale) {
    Basis b = B(p_self);
    const Vector3 s = V3(p_scale);
    // Row i times component i of the scale, which is the diagonal matrix multiplied from the left:
    // the scaling takes effect after the transform already held in the basis. with_scale covers
    // the other order.
    b.elements[0] *= s.x;
    b.elements[1] *= s.y;
    b.elements[2] *= s.z;
    return out(b);
}
vexel_vector3 basis_get_scale(const vexel_basis *p_self) {
    return out(B(p_self).get_scale());
}
vexel_vector3 basis_get_euler(const vexel_basis *p_self) {
    return out(B(p_self).get_euler());
}
// The dot product with column 0, in other words the x component of what basis_xform_inv returns.
// The two entries that follow give y and z.
vexel_real basis_tdotx(const vexel_basis *p_self, const vexel_vector3 *p_v) {
    return column_of(B(p_self), 0).dot(V3(p_v));
}
vexel_real basis_tdoty(const vexel_basis *p_self, const vexel_vector3 *p_v) {
    return column_of(B(p_self), 1).dot(V3(p_v));
}
vexel_real basis_tdotz(const vexel_basis *p_self, const vexel_vector3 *p_v) {
    return column_of(B(p_self), 2).dot(V3(p_v));
}
// Matrix times vector: each result component is one row against the vector.
vexel_vector3 basis_xform(const vexel_basis *p_self, const vexel_vector3 *p_v) {
    const Basis b = B(p_self);
    const Vector3 v = V3(p_v);
    return out(Vector3(row_of(b, 0).dot(v), row_of(b, 1).dot(v), row_of(b, 2).dot(v)));
}
// Multiplies by the transpose, using columns where basis_xform uses rows. That undoes basis_xform
// only if the basis is orthonormal; with scale or shear in it, basis_inverse is needed.
vexel_vector3 basis_xform_inv(const vexel_basis *p_self, const vexel_vector3 *p_v) {
    const Basis b = B(p_self);
    const Vector3 v = V3(p_v);
    return out(Vector3(column_of(b, 0).dot(v), column_of(b, 1).dot(v), column_of(b, 2).dot(v)));
}
vexel_int basis_get_orthogonal_index(const vexel_basis *p_self) {
    return B(p_self).get_orthogonal_index();
}
void basis_new_identity(vexel_basis *r_dest) {
    vexel_math_store(r_dest, Basis());
}
void basis_new_quat(vexel_basis *r_dest, const vexel_quat *p_quat) {
    Basis b;
    b.set_quat(Q(p_quat));
    vexel_math_store(r_dest, b);
}
// Writes the three rows, so r_elements must point to room for three consecutive vector records.
void basis_get_elements(const vexel_basis *p_self, vexel_vector3 *r_elements) {
    const Basis b = B(p_self);
    for (int i = 0; i < 3; i++) {
        vexel_math_store(&r_elements[i], b.elements[i]);
    }
}
// Rows and columns outside 0-2 are reported: nothing is read or written outside the record.
vexel_vector3 basis_get_axis(const vexel_basis *p_self, const vexel_int p_axis) {
    ERR_FAIL_INDEX_V(p_axis, 3, out(Vector3()));
    return out(column_of(B(p_self), p_axis));
}
// An axis is a column, so one component changes in each row. The whole basis is read, altered and
// stored back, which preserves the other two columns. With a bad index the record stays untouched.
void basis_set_axis(vexel_basis *p_self, const vexel_int p_axis, const vexel_vector3 *p_value) {
    ERR_FAIL_INDEX(p_axis, 3);
    Basis b = B(p_self);
    const Vector3 v = V3(p_value);
    for (int i = 0; i < 3; i++) {
        b.elements[i][p_axis] = v[i];
    }
    vexel_math_store(p_self, b);
}
vexel_vector3 basis_get_row(const vexel_basis *p_self, const vexel_int p_row) {
    ERR_FAIL_INDEX_V(p_row, 3, out(Vector3()));
    return out(row_of(B(p_self), p_row));
}
// A row is a single element, so it can be replaced in one assignment; the other two are read and
// stored back unchanged.
void basis_set_row(vexel_basis *p_self, const vexel_int p_row, const vexel_vector3 *p_value) {
    ERR_FAIL_INDEX(p_row, 3);
    Basis b = B(p_self);
    b.elements[p_row] = V3(p_value);
    vexel_math_store(p_self, b);
}
vexel_bool basis_operator_equal(const vexel_basis *p_self, const vexel_basis *p_b) {
    return B(p_self) == B(p_b);
}
vexel_basis basis_operator_add(const vexel_basis *p_self, const vexel_basis *p_b) {
    Basis a = B(p_self);
    const Basis b = B(p_b);
    for (int i = 0; i < 3; i++) {
        a.elements[i] += b.elements[i];
    }
    return out(a);
}
vexel_basis basis_operator_subtract(const vexel_basis *p_self, const vexel_basis *p_b) {
    Basis a = B(p_self);
    const Basis b = B(p_b);
    for (int i = 0; i < 3; i++) {
        a.elements[i] -= b.elements[i];
    }
    return out(a);
}
// Keeps the operand order of product: p_b acts on a vector first, then p_self.
vexel_basis basis_operator_multiply(const vexel_basis *p_self, const vexel_basis *p_b) {
    return out(product(B(p_self), B(p_b)));
}
vexel_basis basis_operator_multiply_scalar(const vexel_basis *p_self, const vexel_real p_s) {
    Basis b = B(p_self);
    for (int i = 0; i < 3; i++) {
        b.elements[i] *= p_s;
    }
    return out(b);
}
vexel_basis basis_slerp(const vexel_basis *p_self, const vexel_basis *p_b, const vexel_real p_t) {
    const Basis a = B(p_self), b = B(p_b);
    // Rotation and scale are interpolated separately. The rotation goes through quaternions,
    // because blending matrix elements directly would distort the basis on the way.
    const Quat q = a.get_quat().slerp(b.get_quat(), p_t);
    Basis r;
    r.set_quat(q);
    for (int i = 0; i < 3; i++) {
        // Restores the size that the quaternion does not carry: each row is stretched to the
        // linear mix of its lengths in the two inputs. Lengths 1 and 3 at p_t = 0.25 give 1.5.
        const float l = row_of(a, i).length(), m = row_of(b, i).length();
        r.elements[i] *= l + (m - l) * p_t;
    }
    return out(r);
}
vexel_quat basis_get_quat(const vexel_basis *p_self) {
    return out(B(p_self).get_quat());
}
void basis_set_quat(vexel_basis *p_self, const vexel_quat *p_quat) {
    Basis b = B(p_self);
    b.set_quat(Q(p_quat));
    vexel_math_store(p_self, b);
}
// Builds the basis anew from rotation and scale; the old contents of p_self are not read. This and
// the two entries below differ in how the rotation is given and share with_scale, so in all three
// the scale falls on columns.
void basis_set_axis_angle_scale(vexel_basis *p_self, const vexel_vector3 *p_axis, const vexel_real p_phi,
                                const vexel_vector3 *p_scale) {
    vexel_math_store(p_self, with_scale(rotation(V3(p_axis), p_phi), V3(p_scale)));
}
void basis_set_euler_scale(vexel_basis *p_self, const vexel_vector3 *p_euler, const vexel_vector3 *p_scale) {
    Basis r;
    r.set_euler(V3(p_euler));
    vexel_math_store(p_self, with_scale(r, V3(p_scale)));
}
void basis_set_quat_scale(vexel_basis *p_self, const vexel_quat *p_quat, const vexel_vector3 *p_scale) {
    Basis r;
    r.set_quat(Q(p_quat));
    vexel_math_store(p_self, with_scale(r, V3(p_scale)));
}

// -- Vector3 -------------------------------------------------------------------------------------------

Vector3 normalized3(const Vector3 &p_v) {
    const float l = p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z;
    // A zero vector has no direction, and the division would be by zero. A default Vector3 is
    // returned here, where normalized2 hands back its input.
    if (l == 0) {
        return Vector3();
    }
    const float length = std::sqrt(l);
    return Vector3(p_v.x / length, p_v.y / length, p_v.z / length);
}

void vector3_new(vexel_vector3 *r_dest, const vexel_real p_x, const vexel_real p_y, const vexel_real p_z) {
    vexel_math_store(r_dest, Vector3(p_x, p_y, p_z));
}
vexel_string vector3_as_string(const vexel_vector3 *p_self) {
    return text(String(V3(p_self)));
}
vexel_int vector3_min_axis(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    // The comparisons are strict, so a tie goes to the later axis: (1, 1, 5) gives 1 and three
    // equal components give 2.
    return v.x < v.y ? (v.x < v.z ? 0 : 2) : (v.y < v.z ? 1 : 2);
}
vexel_int vector3_max_axis(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    // Ties go to the earlier axis here, the reverse of vector3_min_axis: (5, 5, 1) and three equal
    // components both give 0.
    return v.x < v.y ? (v.y < v.z ? 2 : 1) : (v.x < v.z ? 2 : 0);
}
vexel_real vector3_length_squared(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
vexel_real vector3_length(const vexel_vector3 *p_self) {
    return std::sqrt(vector3_length_squared(p_self));
}
vexel_bool vector3_is_normalized(const vexel_vector3 *p_self) {
    return is_normalized_length(vector3_length_squared(p_self));
}
vexel_vector3 vector3_normalized(const vexel_vector3 *p_self) {
    return out(normalized3(V3(p_self)));
}
// The reciprocal of each component, not a reversed vector: (2, 4, 0.5) gives (0.5, 0.25, 2). For
// the opposite direction there is vector3_operator_negate.
vexel_vector3 vector3_inverse(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    return out(Vector3(1.0f / v.x, 1.0f / v.y, 1.0f / v.z));
}
vexel_vector3 vector3_snapped(const vexel_vector3 *p_self, const vexel_vector3 *p_by) {
    const Vector3 v = V3(p_self), by = V3(p_by);
    return out(Vector3(snap(v.x, by.x), snap(v.y, by.y), snap(v.z, by.z)));
}
// Builds a rotation matrix for each call. To turn many vectors by the same angle, one basis and
// basis_xform save that repeated work.
vexel_vector3 vector3_rotated(const vexel_vector3 *p_self, const vexel_vector3 *p_axis, const vexel_real p_phi) {
    return out(rotation(V3(p_axis), p_phi).xform(V3(p_self)));
}
vexel_vector3 vector3_linear_interpolate(const vexel_vector3 *p_self, const vexel_vector3 *p_b, const vexel_real p_t) {
    const Vector3 a = V3(p_self);
    return out(a + (V3(p_b) - a) * p_t);
}
vexel_vector3 vector3_cubic_interpolate(const vexel_vector3 *p_self, const vexel_vector3 *p_b,
                                        const vexel_vector3 *p_pre_a, const vexel_vector3 *p_post_b,
                                        const vexel_real p_t) {
    return out(cubic(V3(p_pre_a), V3(p_self), V3(p_b), V3(p_post_b), p_t));
}
vexel_real vector3_dot(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return V3(p_self).dot(V3(p_b));
}
vexel_vector3 vector3_cross(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return out(V3(p_self).cross(V3(p_b)));
}
vexel_basis vector3_outer(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    const Vector3 a = V3(p_self), b = V3(p_b);
    Basis r;
    for (int i = 0; i < 3; i++) {
        // Row i is p_b scaled by component i of p_self, so swapping the operands transposes the
        // result. For (1, 2, 3) and (4, 5, 6), row 1 is (8, 10, 12).
        r.elements[i] = b * a[i];
    }
    return out(r);
}
vexel_basis vector3_to_diagonal_matrix(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    return out(Basis(v.x, 0, 0, 0, v.y, 0, 0, 0, v.z));
}
vexel_vector3 vector3_abs(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    return out(Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)));
}
vexel_vector3 vector3_floor(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    return out(Vector3(std::floor(v.x), std::floor(v.y), std::floor(v.z)));
}
vexel_vector3 vector3_ceil(const vexel_vector3 *p_self) {
    const Vector3 v = V3(p_self);
    return out(Vector3(std::ceil(v.x), std::ceil(v.y), std::ceil(v.z)));
}
vexel_real vector3_distance_squared_to(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    const Vector3 d = V3(p_b) - V3(p_self);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
vexel_real vector3_distance_to(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return std::sqrt(vector3_distance_squared_to(p_self, p_b));
}
vexel_real vector3_angle_to(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    const Vector3 a = V3(p_self), b = V3(p_b);
    // The length of the cross product is not negative, so the angle lies between 0 and pi and has
    // no sign, unlike vector2_angle_to. The inputs need no normalizing, and there is no acos whose
    // argument rounding could push past 1.
    return std::atan2(a.cross(b).length(), a.dot(b));
}
// The 3D form of vector2_slide, with the same demand for a unit normal: (3, -4, 1) on n = (0, 1,
// 0) leaves (3, 0, 1).
vexel_vector3 vector3_slide(const vexel_vector3 *p_self, const vexel_vector3 *p_n) {
    const Vector3 v = V3(p_self), n = V3(p_n);
    return out(v - n * v.dot(n));
}
// Keeps the part along the normal and flips the rest: (3, -4, 1) with n = (0, 1, 0) gives (-3, -4,
// -1). p_n must have unit length.
vexel_vector3 vector3_reflect(const vexel_vector3 *p_self, const vexel_vector3 *p_n) {
    const Vector3 v = V3(p_self), n = V3(p_n);
    return out(n * 2.0f * v.dot(n) - v);
}
// The negation of vector3_reflect, so the part along the normal is flipped and the rest kept: (3,
// -4, 1) with n = (0, 1, 0) gives (3, 4, 1).
vexel_vector3 vector3_bounce(const vexel_vector3 *p_self, const vexel_vector3 *p_n) {
    const Vector3 v = V3(p_self), n = V3(p_n);
    return out(-(n * 2.0f * v.dot(n) - v));
}
vexel_vector3 vector3_operator_add(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return out(V3(p_self) + V3(p_b));
}
vexel_vector3 vector3_operator_subtract(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return out(V3(p_self) - V3(p_b));
}
vexel_vector3 vector3_operator_multiply(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return out(V3(p_self) * V3(p_b));
}
vexel_vector3 vector3_operator_multiply_scalar(const vexel_vector3 *p_self, const vexel_real p_s) {
    return out(V3(p_self) * p_s);
}
vexel_vector3 vector3_operator_divide(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return out(V3(p_self) / V3(p_b));
}
vexel_vector3 vector3_operator_divide_scalar(const vexel_vector3 *p_self, const vexel_real p_s) {
    const Vector3 v = V3(p_self);
    return out(Vector3(v.x / p_s, v.y / p_s, v.z / p_s));
}
vexel_bool vector3_operator_equal(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return V3(p_self) == V3(p_b);
}
// The first differing component in the order x, y, z decides, and equal vectors give false in both
// directions.
vexel_bool vector3_operator_less(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    const Vector3 a = V3(p_self), b = V3(p_b);
    if (a.x != b.x) {
        return a.x < b.x;
    }
    if (a.y != b.y) {
        return a.y < b.y;
    }
    return a.z < b.z;
}
vexel_vector3 vector3_operator_negate(const vexel_vector3 *p_self) {
    return out(-V3(p_self));
}
void vector3_set_axis(vexel_vector3 *p_self, const vexel_vector3_axis p_axis, const vexel_real p_value) {
    // The cast to unsigned lets one comparison catch both ends: -1 becomes 4294967295 and is
    // rejected just as 3 is. The error is reported and the record left as it was.
    if ((uint32_t)p_axis > 2) {
        _err_print_index_error("set_axis", __FILE__, __LINE__, (int)p_axis, 3, "p_axis", "3");
        return;
    }
    Vector3 v = V3(p_self);
    v[(int)p_axis] = p_value;
    vexel_math_store(p_self, v);
}
vexel_real vector3_get_axis(const vexel_vector3 *p_self, const vexel_vector3_axis p_axis) {
    // The same range check as in vector3_set_axis; a bad axis is reported and reads as 0.
    if ((uint32_t)p_axis > 2) {
        _err_print_index_error("get_axis", __FILE__, __LINE__, (int)p_axis, 3, "p_axis", "3");
        return 0;
    }
    return V3(p_self)[(int)p_axis];
}
vexel_vector3 vector3_move_toward(const vexel_vector3 *p_self, const vexel_vector3 *p_to, const vexel_real p_delta) {
    const Vector3 v = V3(p_self), to = V3(p_to);
    const Vector3 d = to - v;
    const float l = d.length();
    // Lands exactly on the target once the step covers the remaining distance. The small threshold
    // keeps d / l from dividing by a length of zero or close to it when the step is smaller still.
    return out(p_delta >= l || l < 0.00001f ? to : v + d / l * p_delta);
}
// Unit vector from p_self towards p_b. Coinciding points give the default vector of normalized3
// rather than a division by zero.
vexel_vector3 vector3_direction_to(const vexel_vector3 *p_self, const vexel_vector3 *p_b) {
    return out(normalized3(V3(p_b) - V3(p_self)));
}

} // namespace

// Derives the field name from the function name by adding the vexel_ prefix, so a function cannot
// be put in a field of another name by mistake, and a misspelt name does not compile.
#define FILL(m_record, m_name) m_record.vexel_##m_name = m_name

// Declared here by hand, so its signature has to be kept in step with the definition in the file
// named.
void vexel_api_fill_math_3d(VexelApiTables &r_tables); // vexel_api_math_3d.cpp

// Assigns the entries above to their fields in the three version tables. Each assignment names its
// field, so the order of the lines has no effect on the layout. Fields not named here are left as
// they were, and a new entry needs its own FILL line to become reachable.
void vexel_api_fill_math(VexelApiTables &r_tables) {
    vexel_core_api &c = r_tables.core_1_0;
    FILL(c, color_new_rgba);
    FILL(c, color_new_rgb);
    FILL(c, color_get_r);
    FILL(c, color_set_r);
    FILL(c, color_get_g);
    FILL(c, color_set_g);
    FILL(c, color_get_b);
    FILL(c, color_set_b);
    FILL(c, color_get_a);
    FILL(c, color_set_a);
    FILL(c, color_get_h);
    FILL(c, color_get_s);
    FILL(c, color_get_v);
    FILL(c, color_as_string);
    FILL(c, color_to_rgba32);
    FILL(c, color_to_argb32);
    FILL(c, color_gray);
    FILL(c, color_inverted);
    FILL(c, color_contrasted);
    FILL(c, color_linear_interpolate);
    FILL(c, color_blend);
    FILL(c, color_to_html);
    FILL(c, color_operator_equal);
    FILL(c, color_operator_less);
    FILL(c, vector2_new);
    FILL(c, vector2_as_string);
    FILL(c, vector2_normalized);
    FILL(c, vector2_length);
    FILL(c, vector2_angle);
    FILL(c, vector2_length_squared);
    FILL(c, vector2_is_normalized);
    FILL(c, vector2_distance_to);
    FILL(c, vector2_distance_squared_to);
    FILL(c, vector2_angle_to);
    FILL(c, vector2_angle_to_point);
    FILL(c, vector2_linear_interpolate);
    FILL(c, vector2_cubic_interpolate);
    FILL(c, vector2_rotated);
    FILL(c, vector2_tangent);
    FILL(c, vector2_floor);
    FILL(c, vector2_snapped);
    FILL(c, vector2_aspect);
    FILL(c, vector2_dot);
    FILL(c, vector2_slide);
    FILL(c, vector2_bounce);
    FILL(c, vector2_reflect);
    FILL(c, vector2_abs);
    FILL(c, vector2_clamped);
    FILL(c, vector2_operator_add);
    FILL(c, vector2_operator_subtract);
    FILL(c, vector2_operator_multiply);
    FILL(c, vector2_operator_multiply_scalar);
    FILL(c, vector2_operator_divide);
    FILL(c, vector2_operator_divide_scalar);
    FILL(c, vector2_operator_equal);
    FILL(c, vector2_operator_less);
    FILL(c, vector2_operator_negate);
    FILL(c, vector2_set_x);
    FILL(c, vector2_set_y);
    FILL(c, vector2_get_x);
    FILL(c, vector2_get_y);
    FILL(c, quat_new);
    FILL(c, quat_new_axis_angle);
    FILL(c, quat_get_x);
    FILL(c, quat_set_x);
    FILL(c, quat_get_y);
    FILL(c, quat_set_y);
    FILL(c, quat_get_z);
    FILL(c, quat_set_z);
    FILL(c, quat_get_w);
    FILL(c, quat_set_w);
    FILL(c, quat_as_string);
    FILL(c, quat_length);
    FILL(c, quat_length_squared);
    FILL(c, quat_normalized);
    FILL(c, quat_is_normalized);
    FILL(c, quat_inverse);
    FILL(c, quat_dot);
    FILL(c, quat_xform);
    FILL(c, quat_slerp);
    FILL(c, quat_slerpni);
    FILL(c, quat_cubic_slerp);
    FILL(c, quat_operator_multiply_scalar);
    FILL(c, quat_operator_add);
    FILL(c, quat_operator_subtract);
    FILL(c, quat_operator_divide_scalar);
    FILL(c, quat_operator_equal);
    FILL(c, quat_operator_negate);
    FILL(c, basis_new_rows);
    FILL(c, basis_new_axis_angle);
    FILL(c, basis_new_euler);
    FILL(c, basis_as_string);
    FILL(c, basis_inverse);
    FILL(c, basis_transposed);
    FILL(c, basis_orthonormalized);
    FILL(c, basis_determinant);
    FILL(c, basis_rotated);
    FILL(c, basis_scaled);
    FILL(c, basis_get_scale);
    FILL(c, basis_get_euler);
    FILL(c, basis_tdotx);
    FILL(c, basis_tdoty);
    FILL(c, basis_tdotz);
    FILL(c, basis_xform);
    FILL(c, basis_xform_inv);
    FILL(c, basis_get_orthogonal_index);
    FILL(c, basis_new_identity);
    FILL(c, basis_new_quat);
    FILL(c, basis_get_elements);
    FILL(c, basis_get_axis);
    FILL(c, basis_set_axis);
    FILL(c, basis_get_row);
    FILL(c, basis_set_row);
    FILL(c, basis_operator_equal);
    FILL(c, basis_operator_add);
    FILL(c, basis_operator_subtract);
    FILL(c, basis_operator_multiply);
    FILL(c, basis_operator_multiply_scalar);
    FILL(c, vector3_new);
    FILL(c, vector3_as_string);
    FILL(c, vector3_min_axis);
    FILL(c, vector3_max_axis);
    FILL(c, vector3_length);
    FILL(c, vector3_length_squared);
    FILL(c, vector3_is_normalized);
    FILL(c, vector3_normalized);
    FILL(c, vector3_inverse);
    FILL(c, vector3_snapped);
    FILL(c, vector3_rotated);
    FILL(c, vector3_linear_interpolate);
    FILL(c, vector3_cubic_interpolate);
    FILL(c, vector3_dot);
    FILL(c, vector3_cross);
    FILL(c, vector3_outer);
    FILL(c, vector3_to_diagonal_matrix);
    FILL(c, vector3_abs);
    FILL(c, vector3_floor);
    FILL(c, vector3_ceil);
    FILL(c, vector3_distance_to);
    FILL(c, vector3_distance_squared_to);
    FILL(c, vector3_angle_to);
    FILL(c, vector3_slide);
    FILL(c, vector3_bounce);
    FILL(c, vector3_reflect);
    FILL(c, vector3_operator_add);
    FILL(c, vector3_operator_subtract);
    FILL(c, vector3_operator_multiply);
    FILL(c, vector3_operator_multiply_scalar);
    FILL(c, vector3_operator_divide);
    FILL(c, vector3_operator_divide_scalar);
    FILL(c, vector3_operator_equal);
    FILL(c, vector3_operator_less);
    FILL(c, vector3_operator_negate);
    FILL(c, vector3_set_axis);
    FILL(c, vector3_get_axis);

    // Later additions live in tables of their own, which leaves the slot order of the 1.0 table
    // undisturbed.
    vexel_core_1_1_api &c11 = r_tables.core_1_1;
    FILL(c11, color_to_abgr32);
    FILL(c11, color_to_abgr64);
    FILL(c11, color_to_argb64);
    FILL(c11, color_to_rgba64);
    FILL(c11, color_darkened);
    FILL(c11, color_from_hsv);
    FILL(c11, color_lightened);
    FILL(c11, basis_slerp);
    FILL(c11, quat_set_axis_angle);
    FILL(c11, basis_get_quat);
    FILL(c11, basis_set_quat);
    FILL(c11, basis_set_axis_angle_scale);
    FILL(c11, basis_set_euler_scale);
    FILL(c11, basis_set_quat_scale);
    FILL(c11, quat_new_basis);
    FILL(c11, quat_new_euler);
    vexel_core_1_2_api &c12 = r_tables.core_1_2;
    FILL(c12, vector3_move_toward);
    FILL(c12, vector2_move_toward);
    FILL(c12, vector3_direction_to);
    FILL(c12, vector2_direction_to);

    // Passes the same tables on for the second part of the math entries, so a caller of this
    // function gets both parts with one call.
    vexel_api_fill_math_3d(r_tables);
}
