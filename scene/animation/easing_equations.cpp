/*
 * Turns elapsed time into a tweened value: most curves divide t by d, shape that ratio, scale it
 * by c and add b. Out curves mostly work on v = t / d - 1, which runs from -1 to 0, so the in
 * shape is replayed backwards from its end. Most in-out curves stretch the ratio to 0..2 and
 * switch formula at 1, where the value is about half the change. Out-in curves share one template
 * that chains a family's own out and in functions. Nothing is stored between calls, so a result
 * depends on the four arguments alone.
 */
#include "scene/animation/easing_equations.h"

#include <cmath>

// Each step is single precision in the order written unless it says double: then the inputs are
// widened, the sines, cosines and powers and the products and sums around them run in double,
// and the result is rounded to single once. Tweened values must come out the same to the bit
// everywhere, so the order of operations here is part of the contract: do not "simplify" it.

namespace easing {

namespace {

constexpr double PI_D = 3.1415926535897932384626433833;
constexpr double TAU_D = 6.283185307179586;

// Widening the exponent before the call keeps the power in double; the caller decides when to
// round.
inline double pow2(float p_exponent) {
    return std::pow(2.0, (double)p_exponent);
}

// The out-in form of every family but linear: the out curve over the first half, the in curve
// over the second, each called with the full duration.
template <Function OUT, Function IN> float compose_out_in(float t, float b, float c, float d) {
    // Each half covers c / 2 and local time runs at double speed, so the full d still fits. With b
    // = 0, c = 10, d = 2, t = 0.5 becomes OUT(1, 0, 5, 2) and t = 1.5 becomes IN(1, 5, 5, 2).
    const float h = c * 0.5f;
    if (t < d * 0.5f) {
        return OUT(t + t, b, h, d);
    }
    // The exact midpoint lands here with local time 0, so IN starts from b + h, where OUT ended.
    return IN((t + t) - d, b + h, h, d);
}

} // namespace

namespace linear {
float in(float t, float b, float c, float d) {
    return (c * t) / d + b;
}
} // namespace linear

namespace sine {
float in(float t, float b, float c, float d) {
    const float u = t / d;
    return (float)((double)-c * std::cos((double)u * (PI_D / 2.0)) + (double)c + (double)b);
}
float out(float t, float b, float c, float d) {
    const float u = t / d;
    return (float)((double)c * std::sin((double)u * (PI_D / 2.0)) + (double)b);
}
float in_out(float t, float b, float c, float d) {
    const float half = -c * 0.5f;
    // The cosine term runs from 0 to -2 over the duration, so the negative half change turns it
    // into 0 to c without a branch.
    return (float)((double)half * (std::cos(((double)t * PI_D) / (double)d) - 1.0) + (double)b);
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace sine

namespace quint {
float in(float t, float b, float c, float d) {
    const float u = t / d;
    return (float)((double)c * std::pow((double)u, 5.0) + (double)b);
}
float out(float t, float b, float c, float d) {
    const float v = t / d - 1.0f;
    // An odd power keeps the sign of v, so adding 1 is enough: at t = d / 2, v is -0.5, its fifth
    // power -0.03125, and the result b + 0.96875c.
    return (float)((std::pow((double)v, 5.0) + 1.0) * (double)c + (double)b);
}
float in_out(float t, float b, float c, float d) {
    const float u = (t / d) * 2.0f;
    const float h = c * 0.5f;
    if (u < 1.0f) {
        return (float)(std::pow((double)u, 5.0) * (double)h + (double)b);
    }
    const float v = u - 2.0f;
    // Here v runs from -1 to 0, so the sum goes from 1 to 2 and the value from b + h to b + c,
    // meeting the first half at u = 1.
    return (float)((std::pow((double)v, 5.0) + 2.0) * (double)h + (double)b);
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace quint

namespace quart {
float in(float t, float b, float c, float d) {
    const float u = t / d;
    return (float)((double)c * std::pow((double)u, 4.0) + (double)b);
}
float out(float t, float b, float c, float d) {
    const float v = t / d - 1.0f;
    // An even power drops the sign of v, so the bracket runs from 0 down to -1 and needs -c to
    // rise, unlike the quint form.
    return (float)((double)-c * (std::pow((double)v, 4.0) - 1.0) + (double)b);
}
float in_out(float t, float b, float c, float d) {
    const float u = (t / d) * 2.0f;
    if (u < 1.0f) {
        const float h = c * 0.5f;
        return (float)((double)h * std::pow((double)u, 4.0) + (double)b);
    }
    const float half = -c * 0.5f;
    const float v = u - 2.0f;
    return (float)((double)half * (std::pow((double)v, 4.0) - 2.0) + (double)b);
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace quart

namespace quad {
float in(float t, float b, float c, float d) {
    const float u = t / d;
    return (float)((double)u * (double)u * (double)c + (double)b);
}
float out(float t, float b, float c, float d) {
    const float u = t / d;
    // Halfway, u = 0.5 gives -0.5c × -1.5, which is 0.75c above b.
    return (-c * u) * (u - 2.0f) + b;
}
float in_out(float t, float b, float c, float d) {
    const float u = (t / d) * 2.0f;
    if (u < 1.0f) {
        const float h = c * 0.5f;
        return (float)((double)u * (double)u * (double)h + (double)b);
    }
    // The bracket is -1 at u = 1 and -2 at u = 2, which -c / 2 turns into c / 2 and c.
    return (-c * 0.5f) * ((u - 3.0f) * (u - 1.0f) - 1.0f) + b;
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace quad

namespace expo {
float in(float t, float b, float c, float d) {
    // The power never reaches zero: at t = 0 it would be 2^-10, about 0.000977, and less the 0.001
    // offset the curve would start slightly off b. The early return makes the start exact.
    if (t == 0.0f) {
        return b;
    }
    const float e = (t / d - 1.0f) * 10.0f;
    return (float)(((double)b + pow2(e) * (double)c) - (double)c * 0.001);
}
float out(float t, float b, float c, float d) {
    if (t == d) {
        return c + b;
    }
    const float e = (t * -10.0f) / d;
    // The factor 1.001 makes up for the tail 2^-10 still missing at the end; the product is about
    // 1.00002, so t == d is answered separately to land exactly on c + b.
    return (float)((double)c * 1.001 * (1.0 - pow2(e)) + (double)b);
}
float in_out(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    if (t == d) {
        return c + b;
    }
    const float u = (t / d) * 2.0f;
    const float h = c * 0.5f;
    if (u < 1.0f) {
        const float e = (u - 1.0f) * 10.0f;
        return (float)(((double)h * pow2(e) + (double)b) - (double)c * 0.0005);
    }
    const float e = (u - 1.0f) * -10.0f;
    return (float)((double)h * 1.0005 * (2.0 - pow2(e)) + (double)b);
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace expo

namespace elastic {
namespace {
// sin((x × d − s) × 2π / p) with x × d − s in single precision and the rest in double.
inline double wave(float x, float d, float s, float p) {
    const float phase = x * d - s;
    return std::sin(((double)phase * TAU_D) / (double)p);
}
} // namespace

float in(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    const float u = t / d;
    if (u == 1.0f) {
        return c + b;
    }
    const float p = d * 0.3f;
    // A quarter period of shift makes the sine -1 when x is 0. That is what joins the oscillation
    // to the end value in the in form and to the start value in the out form.
    const float s = 0.25f * p;
    const float v = u - 1.0f;
    const float k = (float)((double)c * pow2(10.0f * v));
    // Near the end v approaches 0, k approaches c and the wave -1, so the subtraction arrives at b
    // + c.
    return (float)((double)b - (double)k * wave(v, d, s, p));
}
float out(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    const float u = t / d;
    if (u == 1.0f) {
        return c + b;
    }
    const float p = d * 0.3f;
    const float s = 0.25f * p;
    return (float)((double)c * pow2(-10.0f * u) * wave(u, d, s, p) + (double)c + (double)b);
}
float in_out(float t, float b, float c, float d) {
    if (t == 0.0f) {
        return b;
    }
    const float u = t / (d * 0.5f);
    if (u == 2.0f) {
        return c + b;
    }
    // The single-precision product of 0.3 and 1.5 (bits 0x3EE66667), one unit above 0.45.
    const float p = d * 0.450000018f;
    const float s = 0.25f * p;
    // Measured from the midpoint: the envelope grows while v is negative and decays after it. At v
    // = 0 the wave is -1, so the first formula tends to b + c / 2 and the second gives c - c / 2 +
    // b, the same value.
    const float v = u - 1.0f;
    if (u < 1.0f) {
        const float k = (float)((double)c * pow2(10.0f * v));
        return (float)((double)k * wave(v, d, s, p) * -0.5 + (double)b);
    }
    const float k = (float)((double)c * pow2(-10.0f * v));
    return (float)((double)k * wave(v, d, s, p) * 0.5 + (double)c + (double)b);
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace elastic

namespace cubic {
float in(float t, float b, float c, float d) {
    const float u = t / d;
    return u * (c * u * u) + b;
}
float out(float t, float b, float c, float d) {
    const float v = t / d - 1.0f;
    return (v * v * v + 1.0f) * c + b;
}
float in_out(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    const float h = c * 0.5f;
    if (u < 1.0f) {
        return u * (h * u * u) + b;
    }
    const float v = u - 2.0f;
    return (v * v * v + 2.0f) * h + b;
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace cubic

namespace circ {
float in(float t, float b, float c, float d) {
    const float u = t / d;
    // Needs t within 0..d: beyond it the root's argument turns negative and the result is NaN. For
    // example, u = 0.6 gives a root of 0.8 and a value of b + 0.2c.
    return -c * (std::sqrt(1.0f - u * u) - 1.0f) + b;
}
float out(float t, float b, float c, float d) {
    const float v = t / d - 1.0f;
    return c * std::sqrt(1.0f - v * v) + b;
}
float in_out(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    if (u < 1.0f) {
        return (-c * 0.5f) * (std::sqrt(1.0f - u * u) - 1.0f) + b;
    }
    const float h = c * 0.5f;
    const float v = u - 2.0f;
    return h * (std::sqrt(1.0f - v * v) + 1.0f) + b;
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace circ

namespace bounce {
namespace {
// The parabola segments of the out curve; the singles nearest to 1/2.75, 2/2.75, 1.5/2.75,
// 2.25/2.75 and 2.625/2.75, and one comparison made in double against 2.5/2.75.
float parabola(float u) {
    // Each segment has the same steepness, and the added constant is its lowest point;
    // neighbouring segments meet at 1. For u = 0.5 the second applies: v is about -0.04545, giving
    // about 0.7656.
    if (u < 0.363636374f) {
        return (7.5625f * u) * u;
    }
    if (u < 0.727272749f) {
        const float v = u - 0.545454562f;
        return (7.5625f * v) * v + 0.75f;
    }
    if ((double)u < 0.9090909090909091) {
        const float v = u - 0.818181813f;
        return (7.5625f * v) * v + 0.9375f;
    }
    const float v = u - 0.954545438f;
    return (7.5625f * v) * v + 0.984375f;
}
} // namespace

float out(float t, float b, float c, float d) {
    return c * parabola(t / d) + b;
}
float in(float t, float b, float c, float d) {
    // The out curve mirrored in time and value. It is called with a start of 0 so that b is added
    // only once. At t = d / 2 the out curve gives about 0.7656c, so this gives about 0.2344c above
    // b.
    return (c - out(d - t, 0.0f, c, d)) + b;
}
float in_out(float t, float b, float c, float d) {
    const float h = c * 0.5f;
    if (t < d * 0.5f) {
        // The in curve comes first here, the reverse of compose_out_in, with the same halved
        // change and doubled time.
        return in(t + t, b, h, d);
    }
    return out((t + t) - d, b + h, h, d);
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace bounce

namespace back {
namespace {
// The singles nearest to 1.70158, 1.70158 + 1, 1.70158 × 1.525 and that + 1.
constexpr float S = 1.70158f;
// Each pair differs by 1, so the cubic ends exactly on the change: at u = 1 the factor S1 × u - S
// is about 1, and likewise S3 × u - S2.
constexpr float S1 = 2.70158f;
constexpr float S2 = 2.5949095f;
constexpr float S3 = 3.5949095f;
} // namespace

float in(float t, float b, float c, float d) {
    const float u = t / d;
    // The second factor is negative while u is below S / S1, about 0.63, so the value first moves
    // away from the target: at u = 0.5 it is about b - 0.088c.
    return (c * u * u) * (S1 * u - S) + b;
}
float out(float t, float b, float c, float d) {
    const float v = t / d - 1.0f;
    // With v = -1 the terms cancel to 0, and with v = 0 only the 1 remains. In between, once v
    // rises above about -0.63, the value overshoots b + c before settling.
    return ((S1 * v + S) * (v * v) + 1.0f) * c + b;
}
float in_out(float t, float b, float c, float d) {
    const float u = t / (d * 0.5f);
    const float h = c * 0.5f;
    if (u < 1.0f) {
        return ((u * u) * (S3 * u - S2)) * h + b;
    }
    const float v = u - 2.0f;
    return ((v * v) * (S3 * v + S2) + 2.0f) * h + b;
}
float out_in(float t, float b, float c, float d) {
    return compose_out_in<out, in>(t, b, c, d);
}
} // namespace back

} // namespace easing
