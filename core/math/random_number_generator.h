#ifndef VEXEL_RANDOM_NUMBER_GENERATOR_H
#define VEXEL_RANDOM_NUMBER_GENERATOR_H

// RandomNumberGenerator: a script-visible PCG32 generator of its own, independent of the
// process-wide one (Math::shared_generator). Its seed and state can be read, saved and restored:
// restoring a saved state replays the same draws.
//
// A new object starts from the process-wide generator's start values, so an unseeded object draws
// the same sequence as an unseeded process. The stream never changes.
//
// 64-bit seeds and states pass to scripts bit for bit as the script's integer: values of 2^63 and
// more read as negative numbers.
//
// Not thread-safe: no lock guards the generator.

#include "core/math/math_funcs.h"
#include "core/object/reference.h"

class RandomNumberGenerator : public Reference {
    VXCLASS(RandomNumberGenerator, Reference);

    PCG32Generator generator;

protected:
    static void _bind_methods();

public:
    // Reseeds on the unchanged stream.
    void set_seed(uint64_t p_seed) { generator.seed_with(p_seed); }
    // The value given to set_seed until the first draw; after that, the state the most recent draw
    // started from.
    uint64_t get_seed() const { return generator.seed; }
    // Only the state changes: a saved state replays the draws that followed it.
    void set_state(uint64_t p_state) { generator.state = p_state; }
    uint64_t get_state() const { return generator.state; }

    // Reseeds from the wall clock and the engine's monotonic clock, mixed with the current state.
    void randomize();

    // One PCG32 draw.
    uint32_t randi() { return generator.rand(); }
    // [0, 1] from one draw (0.0 when it is 0) or two; 1.0 is possible but rare.
    float randf();
    // Normally distributed (Box-Muller, two randf). Infinite, or NaN, when the radius draw is 0.
    float randfn(float p_mean = 0.0f, float p_deviation = 1.0f);
    // randf scaled onto [p_from, p_to] in single precision.
    float randf_range(float p_from, float p_to);
    // An integer between the bounds, both included, in either order; always takes one draw. The
    // full 32-bit range (a span of 2^32) gives the lower bound plus the draw, wrapping.
    int randi_range(int p_from, int p_to);

    RandomNumberGenerator() {}
};

#endif // VEXEL_RANDOM_NUMBER_GENERATOR_H
