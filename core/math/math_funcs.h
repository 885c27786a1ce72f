#ifndef VEXEL_MATH_FUNCS_H
#define VEXEL_MATH_FUNCS_H

// Scalar math: thin wrappers over the C library in both precisions, the approximate equality of
// reals, the numeric-step helpers, the easing curve, and the process-wide PCG32 random generator.
//
// Sections:
//   PCG32Generator
//   Math: elementary functions
//   Math: comparisons and interpolation
//   Math: steps, easing and primes
//   Math: random numbers

#include <cmath>
#include <cstdint>

#include "core/math/math_defs.h"
#include "core/typedefs.h"

// -- PCG32Generator -------------------------------------------------------------------------------

// One PCG32 generator (64-bit state, 32-bit output, xorshift-high random-rotation output). The
// process-wide generator and every RandomNumberGenerator object hold one. Not thread-safe.
struct PCG32Generator {
    static constexpr uint64_t MULTIPLIER = 6364136223846793005ULL;
    static constexpr uint64_t DEFAULT_STREAM = 1442695040888963407ULL;
    static constexpr uint64_t DEFAULT_INC = 2885390081777926815ULL; // (DEFAULT_STREAM << 1) | 1
    static constexpr uint64_t DEFAULT_SEED = 12047754176567800795ULL;
    // What seeding with DEFAULT_SEED on the default stream leaves in `state`.
    static constexpr uint64_t DEFAULT_STATE = 12114003972236794897ULL;

    uint64_t state = DEFAULT_STATE;
    uint64_t inc = DEFAULT_INC;   // always (stream << 1) | 1 once seeded
    uint64_t seed = DEFAULT_SEED; // the last seed given, overwritten by every draw with its start state
    uint64_t stream = DEFAULT_STREAM;

    // One draw. All arithmetic on the state is modulo 2^64.
    _ALWAYS_INLINE_ uint32_t rand() {
        const uint64_t old = state;
        seed = old;
        state = old * MULTIPLIER + inc;
        const uint32_t xorshifted = (uint32_t)(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = (uint32_t)(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // Reseeds on the current stream.
    _ALWAYS_INLINE_ void seed_with(uint64_t p_seed) {
        seed = p_seed;
        inc = (stream << 1u) | 1u;
        state = (p_seed + inc) * MULTIPLIER + inc;
    }
};

class Math {
public:
    Math() = delete;

    // -- Elementary functions ---------------------------------------------------------------------

    static _ALWAYS_INLINE_ double sin(double p_x) { return ::sin(p_x); }
    static _ALWAYS_INLINE_ float sin(float p_x) { return ::sinf(p_x); }
    static _ALWAYS_INLINE_ double cos(double p_x) { return ::cos(p_x); }
    static _ALWAYS_INLINE_ float cos(float p_x) { return ::cosf(p_x); }
    static _ALWAYS_INLINE_ double tan(double p_x) { return ::tan(p_x); }
    static _ALWAYS_INLINE_ float tan(float p_x) { return ::tanf(p_x); }
    static _ALWAYS_INLINE_ double sinh(double p_x) { return ::sinh(p_x); }
    static _ALWAYS_INLINE_ float sinh(float p_x) { return ::sinhf(p_x); }
    static _ALWAYS_INLINE_ double cosh(double p_x) { return ::cosh(p_x); }
    static _ALWAYS_INLINE_ float cosh(float p_x) { return ::coshf(p_x); }
    static _ALWAYS_INLINE_ double tanh(double p_x) { return ::tanh(p_x); }
    static _ALWAYS_INLINE_ float tanh(float p_x) { return ::tanhf(p_x); }
    static _ALWAYS_INLINE_ double asin(double p_x) { return ::asin(p_x); }
    static _ALWAYS_INLINE_ float asin(float p_x) { return ::asinf(p_x); }
    static _ALWAYS_INLINE_ double acos(double p_x) { return ::acos(p_x); }
    static _ALWAYS_INLINE_ float acos(float p_x) { return ::acosf(p_x); }
    static _ALWAYS_INLINE_ double atan(double p_x) { return ::atan(p_x); }
    static _ALWAYS_INLINE_ float atan(float p_x) { return ::atanf(p_x); }
    static _ALWAYS_INLINE_ double atan2(double p_y, double p_x) { return ::atan2(p_y, p_x); }
    static _ALWAYS_INLINE_ float atan2(float p_y, float p_x) { return ::atan2f(p_y, p_x); }
    static _ALWAYS_INLINE_ double sqrt(double p_x) { return ::sqrt(p_x); }
    static _ALWAYS_INLINE_ float sqrt(float p_x) { return ::sqrtf(p_x); }
    // Remainder of truncated division: the sign of the dividend.
    static _ALWAYS_INLINE_ double fmod(double p_x, double p_y) { return ::fmod(p_x, p_y); }
    static _ALWAYS_INLINE_ float fmod(float p_x, float p_y) { return ::fmodf(p_x, p_y); }
    static _ALWAYS_INLINE_ double floor(double p_x) { return ::floor(p_x); }
    static _ALWAYS_INLINE_ float floor(float p_x) { return ::floorf(p_x); }
    static _ALWAYS_INLINE_ double ceil(double p_x) { return ::ceil(p_x); }
    static _ALWAYS_INLINE_ float ceil(float p_x) { return ::ceilf(p_x); }
    // Halves away from zero.
    static _ALWAYS_INLINE_ double round(double p_x) { return ::round(p_x); }
    static _ALWAYS_INLINE_ float round(float p_x) { return ::roundf(p_x); }
    static _ALWAYS_INLINE_ double pow(double p_x, double p_y) { return ::pow(p_x, p_y); }
    static _ALWAYS_INLINE_ float pow(float p_x, float p_y) { return ::powf(p_x, p_y); }
    static _ALWAYS_INLINE_ double log(double p_x) { return ::log(p_x); }
    static _ALWAYS_INLINE_ float log(float p_x) { return ::logf(p_x); }
    static _ALWAYS_INLINE_ double log2(double p_x) { return ::log2(p_x); }
    static _ALWAYS_INLINE_ float log2(float p_x) { return ::log2f(p_x); }
    static _ALWAYS_INLINE_ double exp(double p_x) { return ::exp(p_x); }
    static _ALWAYS_INLINE_ float exp(float p_x) { return ::expf(p_x); }

    static _ALWAYS_INLINE_ bool is_nan(double p_val) { return std::isnan(p_val); }
    static _ALWAYS_INLINE_ bool is_nan(float p_val) { return std::isnan(p_val); }
    static _ALWAYS_INLINE_ bool is_inf(double p_val) { return std::isinf(p_val); }
    static _ALWAYS_INLINE_ bool is_inf(float p_val) { return std::isinf(p_val); }
    static _ALWAYS_INLINE_ bool is_finite(double p_val) { return std::isfinite(p_val); }
    static _ALWAYS_INLINE_ bool is_finite(float p_val) { return std::isfinite(p_val); }

    // Clears the sign bit (so -0.0 and -NaN become positive).
    static _ALWAYS_INLINE_ double abs(double p_value) { return ::fabs(p_value); }
    static _ALWAYS_INLINE_ float abs(float p_value) { return ::fabsf(p_value); }

    // Remainder with the sign of the divisor; a negative zero comes back as +0.
    static _ALWAYS_INLINE_ double fposmod(double p_x, double p_y) {
        double value = Math::fmod(p_x, p_y);
        if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
            value += p_y;
        }
        value += 0.0;
        return value;
    }
    static _ALWAYS_INLINE_ float fposmod(float p_x, float p_y) {
        float value = Math::fmod(p_x, p_y);
        if ((value < 0 && p_y > 0) || (value > 0 && p_y < 0)) {
            value += p_y;
        }
        value += 0.0f;
        return value;
    }

    static _ALWAYS_INLINE_ double deg2rad(double p_y) { return p_y * Math_PI / 180.0; }
    static _ALWAYS_INLINE_ float deg2rad(float p_y) { return p_y * (float)(Math_PI / 180.0); }
    static _ALWAYS_INLINE_ double rad2deg(double p_y) { return p_y * 180.0 / Math_PI; }
    static _ALWAYS_INLINE_ float rad2deg(float p_y) { return p_y * (float)(180.0 / Math_PI); }

    // -- Comparisons and interpolation ------------------------------------------------------------

    // a equals b, or |a - b| < max(0.00001 * |a|, 0.00001): the tolerance scales with the receiver a.
    static _ALWAYS_INLINE_ bool is_equal_approx(real_t p_a, real_t p_b) {
        if (p_a == p_b) {
            return true; // also infinities of one sign
        }
        real_t tolerance = (real_t)CMP_EPSILON * Math::abs(p_a);
        if (tolerance < (real_t)CMP_EPSILON) {
            tolerance = (real_t)CMP_EPSILON;
        }
        return Math::abs(p_a - p_b) < tolerance;
    }
    static _ALWAYS_INLINE_ bool is_equal_approx(real_t p_a, real_t p_b, real_t p_tolerance) {
        if (p_a == p_b) {
            return true;
        }
        return Math::abs(p_a - p_b) < p_tolerance;
    }
    static _ALWAYS_INLINE_ bool is_zero_approx(real_t p_value) { return Math::abs(p_value) < (real_t)CMP_EPSILON; }

    static _ALWAYS_INLINE_ double lerp(double p_from, double p_to, double p_weight) {
        return p_from + (p_to - p_from) * p_weight;
    }
    static _ALWAYS_INLINE_ float lerp(float p_from, float p_to, float p_weight) {
        return p_from + (p_to - p_from) * p_weight;
    }

    // -- Steps, easing and primes -----------------------------------------------------------------

    // Decimal places of the first non-zero decimal digit of a step, 0 to 9; 0 for NaN.
    static int step_decimals(double p_step);
    // 16 below 1e-13 (every negative step too), else step_decimals.
    static int step_decimals_for_range(double p_step);
    // p_value unchanged for a zero step; otherwise floor(value / step + 0.5) * step (halves go up).
    static double stepify(double p_value, double p_step);
    static double ease(double p_x, double p_curve);
    // Deprecated: warns once per process, then computes as before.
    static double dectime(double p_value, double p_amount, double p_step);
    // First prime of a fixed list (5, 13, 23, ... 1610612741) above p_val; 0 with a report past it.
    static uint32_t larger_prime(uint32_t p_val);

    // -- Random numbers ---------------------------------------------------------------------------

    // The process-wide generator. Never reseeded at start-up: an unseeded run always draws the same
    // sequence. No lock.
    static PCG32Generator shared_generator;

    static void seed(uint64_t p_seed);
    // Reseeds from the wall clock and the monotonic clock.
    static void randomize();
    // One draw of a throwaway generator seeded with *p_seed; *p_seed receives the state that draw
    // started from. The shared generator is untouched.
    static uint32_t rand_seed(uint64_t *p_seed);
    static uint32_t rand_from_seed(uint64_t *p_seed) { return rand_seed(p_seed); }
    static uint32_t rand();
    // [0, 1]: a draw rounded to single precision times 2^-32, so draws from 0xFFFFFF80 give 1.0.
    static float randf();
    // [0, 1] in double precision from one or three draws.
    static double randd();
    static double rand_range(double p_from, double p_to);
    static double random(double p_from, double p_to) { return rand_range(p_from, p_to); }
};

#endif // VEXEL_MATH_FUNCS_H
