#include "core/math/random_number_generator.h"

#include <chrono>
#include <cmath>

#include "core/object/class_db.h"
#include "core/os/os.h"

namespace {
// Stands in for the OS clock's start when no OS singleton exists (tools, unit tests).
const std::chrono::steady_clock::time_point fallback_start = std::chrono::steady_clock::now();
} // namespace

void RandomNumberGenerator::randomize() {
    uint64_t unix_seconds;
    uint64_t ticks_usec;
    if (const OS *os = OS::get_singleton()) {
        unix_seconds = os->get_unix_time();
        ticks_usec = os->get_ticks_usec();
    } else {
        using namespace std::chrono;
        unix_seconds = (uint64_t)duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        ticks_usec = (uint64_t)duration_cast<microseconds>(steady_clock::now() - fallback_start).count();
    }
    generator.seed_with((unix_seconds + ticks_usec) * generator.state + PCG32Generator::DEFAULT_STREAM);
}

float RandomNumberGenerator::randf() {
    const uint32_t d1 = generator.rand();
    if (d1 == 0) {
        return 0.0f;
    }
    // The leading zeros of d1 pick the binade, d2 fills the significand; its low bit set keeps the
    // rounding unbiased, its top bit set keeps it inside the binade.
    const uint32_t d2 = generator.rand() | 0x80000001u;
    return ::ldexpf((float)d2, -32 - __builtin_clz(d1));
}

float RandomNumberGenerator::randfn(float p_mean, float p_deviation) {
    const double angle = ::cos((double)randf() * 6.283185307179586);
    const double log_radius = (double)::logf(randf());
    return (float)(::sqrt(-2.0 * log_radius) * angle * (double)p_deviation + (double)p_mean);
}

float RandomNumberGenerator::randf_range(float p_from, float p_to) {
    return randf() * (p_to - p_from) + p_from;
}

int RandomNumberGenerator::randi_range(int p_from, int p_to) {
    const uint32_t r = generator.rand();
    const uint32_t low = (uint32_t)(p_to >= p_from ? p_from : p_to);
    const uint32_t high = (uint32_t)(p_to >= p_from ? p_to : p_from);
    // The span of the full range wraps to 0 in 32 bits; r mod 2^32 is r itself.
    const uint32_t span = high - low + 1u;
    return (int)(uint32_t)(low + (span == 0 ? r : r % span));
}

void RandomNumberGenerator::_bind_methods() {
    ClassDB::bind_method("set_seed", &RandomNumberGenerator::set_seed);
    ClassDB::bind_method("get_seed", &RandomNumberGenerator::get_seed);
    ClassDB::bind_method("set_state", &RandomNumberGenerator::set_state);
    ClassDB::bind_method("get_state", &RandomNumberGenerator::get_state);
    ClassDB::bind_method("randi", &RandomNumberGenerator::randi);
    ClassDB::bind_method("randf", &RandomNumberGenerator::randf);
    ClassDB::bind_method("randfn", &RandomNumberGenerator::randfn, 0.0f, 1.0f);
    ClassDB::bind_method("randf_range", &RandomNumberGenerator::randf_range);
    ClassDB::bind_method("randi_range", &RandomNumberGenerator::randi_range);
    ClassDB::bind_method("randomize", &RandomNumberGenerator::randomize);

    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "seed"), "set_seed", "get_seed");
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "state"), "set_state", "get_state");
    // A new object's values are the generator's start values, but the class records 0 for both.
    ClassDB::set_property_default(get_class_static(), "seed", 0);
    ClassDB::set_property_default(get_class_static(), "state", 0);
}
