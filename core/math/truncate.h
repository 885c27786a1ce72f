#ifndef VEXEL_TRUNCATE_H
#define VEXEL_TRUNCATE_H

// The one conversion of a real to an integer type for reals that scripts and stored files set
// (sizes, counts, indices, cell coordinates): a plain cast is undefined when the real is not a
// number or lies past the target's range, and such reals can be anything. The result is defined
// for every input: truncation toward zero inside the range, the range's nearer end beyond it
// (infinities included), 0 for NaN. A caller that needs another rounding applies it first:
// truncate_to<int>(Math::floor(x)).

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "core/math/vector2.h"

template <typename T> inline T truncate_to(double p_value) {
    static_assert(std::is_integral<T>::value && !std::is_same<T, bool>::value, "an integer target");
    // The lowest value of every integer type is 0 or a negated power of two: exact as a double.
    // The highest is exact up to 32 bits; for 64 bits the double rounds up to the power of two
    // just past it, so a value below that bound still fits once truncated.
    constexpr double lowest = double(std::numeric_limits<T>::min());
    constexpr double highest = double(std::numeric_limits<T>::max());
    if (std::isnan(p_value)) {
        return 0;
    }
    if (p_value <= lowest) {
        return std::numeric_limits<T>::min();
    }
    if (p_value >= highest) {
        return std::numeric_limits<T>::max();
    }
    return T(p_value);
}

// Neither component is NaN or infinite: the check a setter makes before it stores a position or a
// size that later becomes pixels or cells.
inline bool is_finite_vector(const Vector2 &p_value) {
    return std::isfinite(p_value.x) && std::isfinite(p_value.y);
}

// An integer or an enumerator needs no truncation (and would lose bits on its way through a double
// above 2^53).
template <typename T, typename I, typename = std::enable_if_t<std::is_integral<I>::value || std::is_enum<I>::value>>
T truncate_to(I) = delete;
// A Variant converts to an integer by its own rules.
class Variant;
template <typename T> T truncate_to(const Variant &) = delete;

#endif // VEXEL_TRUNCATE_H
