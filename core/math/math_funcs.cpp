/*
 * Scalar helpers built on the inline wrappers of Math: step sizes and rounding to them, an easing
 * curve, a prime lookup and random draws. The numeric helpers work on their arguments alone,
 * except that dectime keeps a flag for its one-time warning. The random functions advance one
 * shared generator without a lock, so the order of calls decides what each returns; rand_seed
 * works on a local generator instead. Reseeding goes through seed, which keeps the generator's
 * stream.
 */
#include "core/math/math_funcs.h"

#include <chrono>

#include "core/error/error_macros.h"

PCG32Generator Math::shared_generator;

// -- Steps, easing and primes ---------------------------------------------------------------------

int Math::step_decimals(double p_step) {
    static const int maxn = 10;
    static const double sd[maxn] = {
        0.9999, // somehow compensate for floating point error
        0.09999,      0.009999,      0.0009999,      0.00009999,      0.000009999,
        0.0000009999, 0.00000009999, 0.000000009999, 0.0000000009999,
    };

    const double magnitude = Math::abs(p_step);
    // Truncation to a 32-bit integer saturates to its lowest value from 2^31 on (and for NaN), as
    // the hardware conversion does; a plain cast would be undefined there.
    const double whole = (magnitude < 2147483648.0) ? (double)(int32_t)magnitude : -2147483648.0;
    // Only the fraction counts: 0.25 first reaches 0.09999 at index 1, so the result is 1. A
    // fraction of 0.9999 or more passes for a whole number and gives 0, as does no fraction at
    // all.
    const double decs = magnitude - whole;
    for (int i = 0; i < maxn; i++) {
        if (decs >= sd[i]) {
            return i;
        }
    }
    return 0;
}

int Math::step_decimals_for_range(double p_step) {
    if (p_step < 1e-13) {
        return 16;
    }
    return step_decimals(p_step);
}

double Math::stepify(double p_value, double p_step) {
    if (p_step != 0) {
        // With step 2, 5 becomes floor(3.0) * 2 = 6 and -5 becomes floor(-2.0) * 2 = -4.
        p_value = Math::floor(p_value / p_step + 0.5) * p_step;
    }
    return p_value;
}

double Math::ease(double p_x, double p_curve) {
    if (p_x < 0) {
        p_x = 0;
    } else if (p_x > 1.0) {
        p_x = 1.0;
    }
    if (p_curve > 0) {
        if (p_curve < 1.0) {
            // Fast start, slow end: x 0.5 with curve 0.5 gives 1 - 0.5^2 = 0.75, where curve 2
            // below gives 0.25.
            return 1.0 - Math::pow(1.0 - p_x, 1.0 / p_curve);
        }
        return Math::pow(p_x, p_curve);
    }
    if (p_curve < 0) {
        // In-out form around 0.5.
        if (p_x < 0.5) {
            return Math::pow(p_x * 2.0, -p_curve) * 0.5;
        }
        // Mirrors the first half: with curve -2, x 0.25 gives 0.125 and x 0.75 gives 0.875.
        return (1.0 - Math::pow(1.0 - (p_x - 0.5) * 2.0, -p_curve)) * 0.5 + 0.5;
    }
    return 0; // no ease (curve 0 or NaN)
}

double Math::dectime(double p_value, double p_amount, double p_step) {
    static bool warned = false;
    if (!warned) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "This method has been deprecated and will be removed in the future.",
                         "The `dectime()` function has been deprecated and will be removed in Vexel 4.0. Use "
                         "`move_toward()` instead.",
                         ERR_HANDLER_WARNING);
        warned = true;
    }
    // The magnitude shrinks and stops at zero, then the sign returns: -5 with amount 2 and step
    // 0.5 gives -4.
    double val = Math::abs(p_value);
    val -= p_amount * p_step;
    if (val < 0.0) {
        val = 0.0;
    }
    return (p_value < 0) ? -val : val;
}

uint32_t Math::larger_prime(uint32_t p_val) {
    static const uint32_t primes[] = {
        5,       13,       23,       47,       97,        193,       389,       769,       1543,       3079,
        6151,    12289,    24593,    49157,    98317,     196613,    393241,    786433,    1572869,    3145739,
        6291469, 12582917, 25165843, 50331653, 100663319, 201326611, 402653189, 805306457, 1610612741, 0,
    };

    int idx = 0;
    while (true) {
        // The closing 0 is never above p_val, so this test is what ends the loop.
        ERR_FAIL_COND_V(primes[idx] == 0, 0);
        if (primes[idx] > p_val) {
            return primes[idx];
        }
        idx++;
    }
}

// -- Random numbers -------------------------------------------------------------------------------

void Math::seed(uint64_t p_seed) {
    shared_generator.seed_with(p_seed);
}

namespace {
// Start of the monotonic clock that randomize() reads, taken when the program is loaded.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
} // namespace

void Math::randomize() {
    const uint64_t unix_seconds =
        (uint64_t)std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const uint64_t ticks_usec = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - process_start)
                                    .count();
    // Multiplying by the current state makes the new seed depend on earlier draws as well as on
    // the clocks.
    seed((unix_seconds + ticks_usec) * shared_generator.state + PCG32Generator::DEFAULT_STREAM);
}

uint32_t Math::rand_seed(uint64_t *p_seed) {
    PCG32Generator generator; // default stream
    generator.seed_with(*p_seed);
    // The draw must come before generator.seed is read, since it replaces that field with its
    // start state; passing the result back in continues with a new seed.
    const uint32_t draw = generator.rand();
    *p_seed = generator.seed;
    return draw;
}

uint32_t Math::rand() {
    return shared_generator.rand();
}

float Math::randf() {
    return (float)shared_generator.rand() * (1.0f / 4294967296.0f);
}

double Math::randd() {
    const uint32_t d1 = shared_generator.rand();
    // __builtin_clz is undefined for 0.
    if (d1 == 0) {
        return 0.0;
    }
    // Separate statements fix the order of the two draws.
    const uint32_t d2 = shared_generator.rand();
    const uint32_t d3 = shared_generator.rand();
    // The set top bit keeps the significand at 2^63 or more, so the leading zeros of d1 alone
    // choose the power of two: none gives 0.5 to 1, 31 gives 2^-32 to 2^-31.
    const uint64_t significand = ((uint64_t)d2 << 32) | d3 | 0x8000000000000001ULL;
    return ::ldexp((double)significand, -64 - __builtin_clz(d1));
}

double Math::rand_range(double p_from, double p_to) {
    return randd() * (p_to - p_from) + p_from;
}
