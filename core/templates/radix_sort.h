#ifndef VEXEL_RADIX_SORT_H
#define VEXEL_RADIX_SORT_H

// A stable sort of values by 64-bit keys, one byte of the keys per pass from the lowest, over only
// the bytes in which the keys differ (counted from the smallest key): a few linear passes where
// comparison sorting thousands of entries costs n log n reads of each. For lists sorted every frame
// by numbers that grow slowly, such as creation serials.

#include <cstdint>

#include "core/templates/local_vector.h"

template <class V>
struct RadixEntry {
    uint64_t key;
    V value;
};

// Sorts p_entries; p_scratch is resized to match and used as the other buffer. Returns the buffer
// that holds the sorted entries (either of the two).
template <class V>
RadixEntry<V> *radix_sort(LocalVector<RadixEntry<V>> &p_entries, LocalVector<RadixEntry<V>> &p_scratch) {
    const uint32_t count = p_entries.size();
    p_scratch.resize(count);
    RadixEntry<V> *from = p_entries.ptr();
    RadixEntry<V> *to = p_scratch.ptr();
    if (count < 2) {
        return from;
    }
    uint64_t lowest = UINT64_MAX;
    uint64_t highest = 0;
    for (uint32_t i = 0; i < count; i++) {
        lowest = from[i].key < lowest ? from[i].key : lowest;
        highest = from[i].key > highest ? from[i].key : highest;
    }
    const uint64_t range = highest - lowest;
    for (uint32_t shift = 0; shift < 64 && (range >> shift) != 0; shift += 8) {
        uint32_t starts[256] = {};
        for (uint32_t i = 0; i < count; i++) {
            starts[((from[i].key - lowest) >> shift) & 0xFF]++;
        }
        uint32_t sum = 0;
        for (uint32_t d = 0; d < 256; d++) {
            const uint32_t n = starts[d];
            starts[d] = sum;
            sum += n;
        }
        for (uint32_t i = 0; i < count; i++) {
            to[starts[((from[i].key - lowest) >> shift) & 0xFF]++] = from[i];
        }
        RadixEntry<V> *swap = from;
        from = to;
        to = swap;
    }
    return from;
}

#endif // VEXEL_RADIX_SORT_H
