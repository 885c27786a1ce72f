#ifndef VEXEL_TRUNCATE_H
#define VEXEL_TRUNCATE_H

// Truncation toward zero of a real to a 32-bit int that is defined for every input: values past
// the int range give its ends, NaN gives 0. A plain cast is undefined for those, and reals from
// scripts and stored files can be anything.

#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t truncate_to_int32(double p_value) {
    if (std::isnan(p_value)) {
        return 0;
    }
    if (p_value <= double(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (p_value >= double(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return int32_t(p_value);
}

#endif // VEXEL_TRUNCATE_H
