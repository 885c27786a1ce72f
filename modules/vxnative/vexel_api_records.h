#ifndef VEXEL_VEXEL_API_RECORDS_H
#define VEXEL_VEXEL_API_RECORDS_H

// Between the C-side records of the function table and the engine values they hold in place. A
// record is the engine value's bytes: reading one is a cast, returning one moves the value in.

#include <new>
#include <type_traits>
#include <utility>

// Moves an engine value into the record a table function returns; the caller then owns it.
template <class R, class T> inline R vexel_api_record(T &&p_value) {
    typedef std::decay_t<T> Value;
    static_assert(sizeof(R) == sizeof(Value), "a record is exactly the value it holds");
    R record;
    new (&record) Value(std::forward<T>(p_value));
    return record;
}

// The engine value a record argument holds.
template <class T, class R> inline const T &vexel_api_value(const R *p_record) {
    static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
    return *std::launder(reinterpret_cast<const T *>(p_record));
}

template <class T, class R> inline T &vexel_api_value(R *p_record) {
    static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
    return *std::launder(reinterpret_cast<T *>(p_record));
}

#endif // VEXEL_VEXEL_API_RECORDS_H
