#ifndef VEXEL_NOISE_CORE_H
#define VEXEL_NOISE_CORE_H

// The single-octave noise under OpenSimplexNoise: smooth gradient noise over a simplex lattice in
// 2, 3 and 4 dimensions, values roughly in -1..1. A context is a permutation of the lattice hashes
// made from a 64-bit seed; the same seed always gives the same value at the same point. Contexts
// are plain values (no allocation) and evaluation only reads them, so any thread may evaluate.

#include <cstdint>

class NoiseCore {
public:
    struct Context {
        uint8_t perm[512]; // a seeded permutation of 0..255, repeated so hashes need no wrap
    };

    static void seed(Context &r_context, int64_t p_seed);

    static double noise_2d(const Context &p_context, double p_x, double p_y);
    static double noise_3d(const Context &p_context, double p_x, double p_y, double p_z);
    static double noise_4d(const Context &p_context, double p_x, double p_y, double p_z, double p_w);
};

#endif // VEXEL_NOISE_CORE_H
