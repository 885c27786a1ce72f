#ifndef VEXEL_VEXEL_API_MATH_H
#define VEXEL_VEXEL_API_MATH_H

// Between the table's math records and the engine's math values, for the math family sources. The
// math values are plain floats: a record is read and written by copying its bytes, which also
// serves records at any alignment.

#include <cstring>
#include <type_traits>

template <class T, class R> inline T vexel_math_in(const R *p_record) {
    static_assert(sizeof(R) == sizeof(T) && std::is_trivially_copyable<T>::value, "a math record is its value");
    T value;
    memcpy((void *)&value, (const void *)p_record, sizeof(T));
    return value;
}

template <class R, class T> inline R vexel_math_out(const T &p_value) {
    static_assert(sizeof(R) == sizeof(T) && std::is_trivially_copyable<T>::value, "a math record is its value");
    R record;
    memcpy((void *)&record, (const void *)&p_value, sizeof(R));
    return record;
}

template <class R, class T> inline void vexel_math_store(R *r_record, const T &p_value) {
    static_assert(sizeof(R) == sizeof(T) && std::is_trivially_copyable<T>::value, "a math record is its value");
    memcpy((void *)r_record, (const void *)&p_value, sizeof(R));
}

// Writes one field of a math record: read, change, write back.
template <class T, class R, class F> inline void vexel_math_set(R *r_record, F T::*p_field, const F &p_value) {
    T value = vexel_math_in<T>(r_record);
    value.*p_field = p_value;
    vexel_math_store(r_record, value);
}

#endif // VEXEL_VEXEL_API_MATH_H
