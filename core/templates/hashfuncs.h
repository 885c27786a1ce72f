#ifndef VEXEL_HASHFUNCS_H
#define VEXEL_HASHFUNCS_H

// Hashing helpers: djb2 over text and bytes, djb2 steps for single values, the 64-to-32-bit integer
// mix, and the default hasher and key comparison of HashMap.

#include <cmath>
#include <cstring>

#include "core/typedefs.h"
#include "core/string/ustring.h"

class StringName;

// djb2 over a null-terminated byte string; bytes count as unsigned (Latin-1), like String::hash.
static inline uint32_t hash_djb2(const char *p_cstr) {
    const unsigned char *chr = (const unsigned char *)p_cstr;
    uint32_t hash = 5381;
    uint32_t c;
    while ((c = *chr++)) {
        hash = ((hash << 5) + hash) + c; // hash * 33 + c
    }
    return hash;
}

static inline uint32_t hash_djb2_buffer(const uint8_t *p_buff, int p_len, uint32_t p_prev = 5381) {
    uint32_t hash = p_prev;
    for (int i = 0; i < p_len; i++) {
        hash = ((hash << 5) + hash) + p_buff[i];
    }
    return hash;
}

static inline uint32_t hash_djb2_one_32(uint32_t p_in, uint32_t p_prev = 5381) {
    return ((p_prev << 5) + p_prev) + p_in;
}

// Folds 64 bits into 32 with a shift-add-xor mix.
static inline uint32_t hash_one_uint64(const uint64_t p_int) {
    uint64_t v = p_int;
    v = (~v) + (v << 18); // v = (v << 18) - v - 1
    v = v ^ (v >> 31);
    v = v * 21; // v = (v + (v << 2)) + (v << 4)
    v = v ^ (v >> 11);
    v = v + (v << 6);
    v = v ^ (v >> 22);
    return (uint32_t)v;
}

// One djb2 step over a real number. Both zeros hash alike, and so does every NaN (as the canonical
// quiet NaN), so values that compare as equal keys also hash alike.
static inline uint32_t hash_djb2_one_float(double p_in, uint32_t p_prev = 5381) {
    uint64_t bits;
    if (p_in == 0.0) {
        bits = 0;
    } else if (std::isnan(p_in)) {
        bits = 0x7FF8000000000000ULL;
    } else {
        memcpy(&bits, &p_in, sizeof(bits));
    }
    return ((p_prev << 5) + p_prev) + hash_one_uint64(bits);
}

// The same step with the running hash first, as Variant hashing calls it.
static inline uint32_t hash_djb2_step_real(uint32_t p_prev, double p_value) {
    return hash_djb2_one_float(p_value, p_prev);
}

static inline uint64_t hash_djb2_one_64(uint64_t p_in, uint64_t p_prev = 5381) {
    return ((p_prev << 5) + p_prev) + p_in;
}

// The bits of a value of at most 32 bits, as an unsigned integer (zero-padded).
template <class T> static inline uint32_t make_uint32_t(T p_in) {
    static_assert(sizeof(T) <= sizeof(uint32_t), "make_uint32_t takes values of at most 32 bits");
    uint32_t out = 0;
    memcpy(&out, &p_in, sizeof(T));
    return out;
}

template <class T> static inline uint64_t make_uint64_t(T p_in) {
    static_assert(sizeof(T) <= sizeof(uint64_t), "make_uint64_t takes values of at most 64 bits");
    uint64_t out = 0;
    memcpy(&out, &p_in, sizeof(T));
    return out;
}

// Default hasher of HashMap. Integers of 32 bits or fewer are their own hash; 64-bit integers and
// pointers are folded by hash_one_uint64; text hashes with djb2.
struct HashMapHasherDefault {
    static _FORCE_INLINE_ uint32_t hash(const String &p_string) { return p_string.hash(); }
    static _FORCE_INLINE_ uint32_t hash(const char *p_cstr) { return hash_djb2(p_cstr); }
    // The hash kept in the name's record (0 for the empty name). Defined in core/string_name.h, so
    // this header does not depend on the name table.
    static uint32_t hash(const StringName &p_string_name);

    static _FORCE_INLINE_ uint32_t hash(const uint64_t p_int) { return hash_one_uint64(p_int); }
    static _FORCE_INLINE_ uint32_t hash(const int64_t p_int) { return hash_one_uint64((uint64_t)p_int); }
    static _FORCE_INLINE_ uint32_t hash(const float p_float) { return hash_djb2_one_float(p_float); }
    static _FORCE_INLINE_ uint32_t hash(const double p_double) { return hash_djb2_one_float(p_double); }
    static _FORCE_INLINE_ uint32_t hash(const uint32_t p_int) { return p_int; }
    static _FORCE_INLINE_ uint32_t hash(const int32_t p_int) { return (uint32_t)p_int; }
    static _FORCE_INLINE_ uint32_t hash(const uint16_t p_int) { return p_int; }
    static _FORCE_INLINE_ uint32_t hash(const int16_t p_int) { return (uint32_t)p_int; }
    static _FORCE_INLINE_ uint32_t hash(const uint8_t p_int) { return p_int; }
    static _FORCE_INLINE_ uint32_t hash(const int8_t p_int) { return (uint32_t)p_int; }
    static _FORCE_INLINE_ uint32_t hash(const char p_char) { return (uint32_t)(unsigned char)p_char; }
    static _FORCE_INLINE_ uint32_t hash(const wchar_t p_wchar) { return (uint32_t)p_wchar; }
    template <class T> static _FORCE_INLINE_ uint32_t hash(const T *p_pointer) {
        return hash_one_uint64((uint64_t)(uintptr_t)p_pointer);
    }
};

// Default key equality of HashMap. Real keys treat every NaN as one key, matching their hash.
template <class T> struct HashMapComparatorDefault {
    static bool compare(const T &p_lhs, const T &p_rhs) { return p_lhs == p_rhs; }
};

template <> struct HashMapComparatorDefault<float> {
    static bool compare(const float &p_lhs, const float &p_rhs) {
        return (p_lhs == p_rhs) || (std::isnan(p_lhs) && std::isnan(p_rhs));
    }
};

template <> struct HashMapComparatorDefault<double> {
    static bool compare(const double &p_lhs, const double &p_rhs) {
        return (p_lhs == p_rhs) || (std::isnan(p_lhs) && std::isnan(p_rhs));
    }
};

#endif // VEXEL_HASHFUNCS_H
