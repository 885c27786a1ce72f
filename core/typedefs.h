#ifndef VEXEL_TYPEDEFS_H
#define VEXEL_TYPEDEFS_H

// Basic definitions shared by every file of the engine.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/error/error_list.h"

// The engine's text unit: a 32-bit code unit (a Unicode code point in practice).
typedef wchar_t CharType;
static_assert(sizeof(CharType) == 4, "CharType must be 32 bits wide");

#ifndef likely
#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)
#endif

#ifndef _FORCE_INLINE_
#define _FORCE_INLINE_ __attribute__((always_inline)) inline
#endif

// The rare way of a function whose common way is forced in line: kept out, so callers stay small.
#ifndef _NO_INLINE_
#define _NO_INLINE_ __attribute__((noinline))
#endif

#ifndef _ALWAYS_INLINE_
#define _ALWAYS_INLINE_ inline
#endif

#define _STR(m_x) #m_x
#define _MKSTR(m_x) _STR(m_x)

#ifndef ABS
#define ABS(m_v) (((m_v) < 0) ? (-(m_v)) : (m_v))
#endif

#ifndef SGN
#define SGN(m_v) (((m_v) < 0) ? (-1.0f) : (+1.0f))
#endif

#ifndef MIN
#define MIN(m_a, m_b) (((m_a) < (m_b)) ? (m_a) : (m_b))
#endif

#ifndef MAX
#define MAX(m_a, m_b) (((m_a) > (m_b)) ? (m_a) : (m_b))
#endif

#ifndef CLAMP
#define CLAMP(m_a, m_min, m_max) (((m_a) < (m_min)) ? (m_min) : (((m_a) > (m_max)) ? m_max : m_a))
#endif

template <class T> inline void SWAP(T &m_x, T &m_y) {
    T tmp = std::move(m_x);
    m_x = std::move(m_y);
    m_y = std::move(tmp);
}

// Smallest power of two at or above x (0 stays 0), on 32-bit unsigned values.
static _FORCE_INLINE_ unsigned int next_power_of_2(unsigned int x) {
    if (x <= 1) {
        return x;
    }
    // Above 2^31 the result wraps to 0, as the shift-and-or form does.
    return (unsigned int)(1ull << (32 - __builtin_clz(x - 1)));
}

static _FORCE_INLINE_ unsigned int previous_power_of_2(unsigned int x) {
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x - (x >> 1);
}

static _FORCE_INLINE_ unsigned int closest_power_of_2(unsigned int x) {
    unsigned int nx = next_power_of_2(x);
    unsigned int px = previous_power_of_2(x);
    return (nx - x) > (x - px) ? px : nx;
}

// Base-2 logarithm, rounded down; 0 for 0.
static inline int get_shift_from_power_of_2(unsigned int p_bits) {
    for (unsigned int i = 0; i < 32; i++) {
        if (p_bits == (unsigned int)(1u << i)) {
            return i;
        }
    }
    return -1;
}

static inline int nearest_shift(unsigned int p_number) {
    for (int i = 30; i >= 0; i--) {
        if (p_number & (1u << i)) {
            return i + 1;
        }
    }
    return 0;
}

static inline uint16_t BSWAP16(uint16_t x) {
    return __builtin_bswap16(x);
}
static inline uint32_t BSWAP32(uint32_t x) {
    return __builtin_bswap32(x);
}
static inline uint64_t BSWAP64(uint64_t x) {
    return __builtin_bswap64(x);
}

// Generic comparator, used as the default of the sorting and ordered containers.
template <class T> struct Comparator {
    _ALWAYS_INLINE_ bool operator()(const T &p_a, const T &p_b) const { return (p_a < p_b); }
};

void global_lock();
void global_unlock();

struct _GlobalLock {
    _GlobalLock() { global_lock(); }
    ~_GlobalLock() { global_unlock(); }
};

#define GLOBAL_LOCK_FUNCTION _GlobalLock _global_lock_;

#define __STRX(m_index) #m_index
#define __STR(m_index) __STRX(m_index)

#endif // VEXEL_TYPEDEFS_H
