#ifndef VEXEL_CPU_PARTICLE_MATH_H
#define VEXEL_CPU_PARTICLE_MATH_H

// Arithmetic the processor-simulated particle nodes share (2D and 3D): the random sources, the
// emission jitter, the hue rotation and the colour packing of the instance buffer. Pure functions;
// the global generator is the only shared state they touch.

#include <cstdint>

#include "core/math/color.h"
#include "core/math/math_funcs.h"
#include "scene/resources/curve.h"

namespace cpu_particles {

// A uniform draw of the global generator, in [0, 1] (1 through rounding).
inline float randf() {
    return float(Math::rand()) * 2.3283064e-10f;
}

// The next number of a particle's private stream (the minimal-standard generator), in [0, 1].
inline float rand_from_seed(uint32_t &r_seed) {
    int32_t s = int32_t(r_seed);
    if (s == 0) {
        s = 719435623;
    } else {
        s = int32_t(uint32_t(s) * 16807u - uint32_t(s / 127773) * 2147483647u);
        if (s < 0) {
            s += 2147483647;
        }
    }
    r_seed = uint32_t(s);
    return float(r_seed % 65536u) / 65535.0f;
}

// The emission jitter of a slot in the cycle its emission falls in.
inline uint32_t emission_hash(uint32_t p_x) {
    p_x = ((p_x >> 16) ^ p_x) * 0x45d9f3bu;
    p_x = ((p_x >> 16) ^ p_x) * 0x45d9f3bu;
    p_x = (p_x >> 16) ^ p_x;
    return p_x;
}

// Byte of a colour channel: 0 below 0 (and for NaN), 255 above 255, else truncated.
inline uint32_t channel_byte(float p_channel) {
    const double v = double(p_channel) * 255.0;
    if (!(v > 0.0)) {
        return 0;
    }
    if (v > 255.0) {
        return 255;
    }
    return uint32_t(v);
}

// The four channel bytes in memory order red, green, blue, alpha, as one float's bits.
inline uint32_t pack_color(const Color &p_color) {
    return channel_byte(p_color.r) | (channel_byte(p_color.g) << 8) | (channel_byte(p_color.b) << 16) |
           (channel_byte(p_color.a) << 24);
}

// Rotates the hue of p_color by an angle given as its cosine and sine (alpha kept). The
// coefficients are those of the shader form (-0.300 and -0.588 included).
inline Color hue_rotated(const Color &p_color, float p_cos, float p_sin) {
    const float c = p_cos;
    const float s = p_sin;
    const float r = p_color.r;
    const float g = p_color.g;
    const float b = p_color.b;
    Color rotated;
    rotated.r = (0.299f + 0.701f * c + 0.168f * s) * r + (0.299f - 0.299f * c - 0.328f * s) * g +
                (0.299f - 0.300f * c + 1.250f * s) * b;
    rotated.g = (0.587f - 0.587f * c + 0.330f * s) * r + (0.587f + 0.413f * c + 0.035f * s) * g +
                (0.587f - 0.588f * c - 1.050f * s) * b;
    rotated.b = (0.114f - 0.114f * c - 0.497f * s) * r + (0.114f - 0.114f * c + 0.292f * s) * g +
                (0.114f + 0.886f * c - 0.203f * s) * b;
    rotated.a = p_color.a;
    return rotated;
}

// Steps a loop of p_step-long steps over p_time may take: the exact count plus two for rounding,
// at most p_cap. Subtracting a step too short to change the time left would otherwise never end.
inline int64_t step_budget(float p_time, float p_step, int64_t p_cap) {
    const double exact = double(p_time) / double(p_step);
    return exact < double(p_cap) ? int64_t(exact) + 2 : p_cap;
}

// Gives a fresh curve (no points, the default range 0 .. 1) set for a parameter the value range of
// that parameter: the points (0, 1) and (1, 1) and the range. The numbering of the parameters is
// the same for both particle nodes and the particles material. The initial velocity, the scale and
// the animation offset have no range, and a curve with points or another range is left as it is.
inline void prepare_param_curve(int p_param, const Ref<Curve> &p_curve) {
    // Low and high end for each parameter, in parameter order; equal ends: no range.
    static const float ranges[12][2] = {
        {0, 0}, {-360, 360}, {-500, 500}, {-200, 200}, {-200, 200}, {-200, 200},
        {0, 100}, {-360, 360}, {0, 0}, {-1, 1}, {0, 200}, {0, 0},
    };
    if (p_param < 0 || p_param >= 12 || ranges[p_param][0] == ranges[p_param][1]) {
        return;
    }
    if (p_curve.is_null() || p_curve->get_point_count() != 0 || p_curve->get_min_value() != 0 ||
        p_curve->get_max_value() != 1) {
        return;
    }
    (void)p_curve->add_point(Vector2(0, 1), 0, 0);
    (void)p_curve->add_point(Vector2(1, 1), 0, 0);
    p_curve->set_min_value(ranges[p_param][0]);
    p_curve->set_max_value(ranges[p_param][1]);
}

} // namespace cpu_particles

#endif // VEXEL_CPU_PARTICLE_MATH_H
