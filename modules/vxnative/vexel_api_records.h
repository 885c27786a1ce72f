#ifndef VEXEL_VEXEL_API_RECORDS_H
#define VEXEL_VEXEL_API_RECORDS_H

// Between the C-side records of the function table and the engine values they hold in place. A
// record is the engine value's bytes, but only byte-aligned: a library may keep one at any address
// (inside a packed structure, at an odd offset of a buffer). The engine types need their natural
// alignment, so every record crosses the boundary through these helpers, which use the record in
// place when it is aligned and otherwise move its bytes through aligned storage. Moving the bytes
// is sound because the engine values are relocatable: none points into itself.

#include "core/os/memory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T> inline bool vexel_api_is_aligned(const void *p_record) {
    return ((uintptr_t)p_record & (alignof(T) - 1)) == 0;
}

// Moves an engine value into the record a table function returns; the caller then owns it.
template <class R, class T> inline R vexel_api_record(T &&p_value) {
    typedef std::decay_t<T> Value;
    static_assert(sizeof(R) == sizeof(Value), "a record is exactly the value it holds");
    alignas(Value) unsigned char storage[sizeof(Value)];
    new (storage) Value(std::forward<T>(p_value));
    R record;
    memcpy((void *)&record, storage, sizeof(R)); // the value's ownership goes with its bytes
    return record;
}

// Constructs an engine value in a record that holds nothing yet.
template <class T, class R, class... A> inline void vexel_api_new(R *r_dest, A &&...p_args) {
    static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
    if (vexel_api_is_aligned<T>(r_dest)) {
        new ((void *)r_dest) T(std::forward<A>(p_args)...);
        return;
    }
    alignas(T) unsigned char storage[sizeof(T)];
    new (storage) T(std::forward<A>(p_args)...);
    memcpy((void *)r_dest, storage, sizeof(T));
}

// Ends the engine value a record holds.
template <class T, class R> inline void vexel_api_destroy(R *p_record) {
    static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
    if (vexel_api_is_aligned<T>(p_record)) {
        std::launder(reinterpret_cast<T *>(p_record))->~T();
        return;
    }
    alignas(T) unsigned char storage[sizeof(T)];
    memcpy(storage, (const void *)p_record, sizeof(T));
    std::launder(reinterpret_cast<T *>(storage))->~T();
}

// A record argument that the function only reads. An unaligned record is read through a bitwise
// copy that borrows its contents: the copy is never destroyed, so no count changes.
template <class T> class VexelApiIn {
    alignas(T) unsigned char storage[sizeof(T)];
    const T *value;

public:
    template <class R> explicit VexelApiIn(const R *p_record) {
        static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
        if (vexel_api_is_aligned<T>(p_record)) {
            value = std::launder(reinterpret_cast<const T *>(p_record));
            return;
        }
        memcpy(storage, (const void *)p_record, sizeof(T));
        value = std::launder(reinterpret_cast<const T *>(storage));
    }
    VexelApiIn(const VexelApiIn &) = delete;
    VexelApiIn &operator=(const VexelApiIn &) = delete;

    const T &operator*() const { return *value; }
    const T *operator->() const { return value; }
};

// A record the function changes in place. An unaligned record is moved into aligned storage for
// the function's scope and its bytes moved back at the end.
template <class T> class VexelApiSelf {
    alignas(T) unsigned char storage[sizeof(T)] = {};
    void *record;
    T *value;

public:
    template <class R> explicit VexelApiSelf(R *p_record) : record(nullptr) {
        static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
        if (vexel_api_is_aligned<T>(p_record)) {
            value = std::launder(reinterpret_cast<T *>(p_record));
            return;
        }
        record = p_record;
        memcpy(storage, (const void *)p_record, sizeof(T));
        value = std::launder(reinterpret_cast<T *>(storage));
    }
    ~VexelApiSelf() {
        if (record) {
            memcpy(record, storage, sizeof(T));
        }
    }
    VexelApiSelf(const VexelApiSelf &) = delete;
    VexelApiSelf &operator=(const VexelApiSelf &) = delete;

    T &operator*() const { return *value; }
    T *operator->() const { return value; }
};

// The argument list of a call, as the engine's calls take it: the library's records where they are
// aligned, aligned bitwise copies (borrowed, never destroyed) of the others.
template <class T, class R> class VexelApiArgs {
    static constexpr int INLINE_COUNT = 8;
    const T *inline_pointers[INLINE_COUNT];
    alignas(T) unsigned char inline_copies[INLINE_COUNT][sizeof(T)];
    const T **pointers = inline_pointers;
    unsigned char (*copies)[sizeof(T)] = inline_copies;
    bool valid = true;

public:
    VexelApiArgs(const R *const *p_args, int p_count) {
        if (p_count <= 0 || !p_args) {
            return;
        }
        if (p_count > INLINE_COUNT) {
            pointers = (const T **)Memory::alloc_static(sizeof(T *) * p_count);
            copies = (unsigned char(*)[sizeof(T)])Memory::alloc_static(sizeof(T) * p_count);
            if (!pointers || !copies) {
                valid = false; // the allocator reported
                return;
            }
        }
        for (int i = 0; i < p_count; i++) {
            if (vexel_api_is_aligned<T>(p_args[i])) {
                pointers[i] = std::launder(reinterpret_cast<const T *>(p_args[i]));
                continue;
            }
            memcpy(copies[i], (const void *)p_args[i], sizeof(T));
            pointers[i] = std::launder(reinterpret_cast<const T *>(copies[i]));
        }
    }
    ~VexelApiArgs() {
        if (pointers != inline_pointers && pointers) {
            Memory::free_static(pointers);
        }
        if (copies != inline_copies && copies) {
            Memory::free_static(copies);
        }
    }
    VexelApiArgs(const VexelApiArgs &) = delete;
    VexelApiArgs &operator=(const VexelApiArgs &) = delete;

    bool is_valid() const { return valid; }
    const T **get() const { return pointers; }
};

// The engine value an aligned record holds, for records the engine itself made (elements of its
// own storage, handed out by address).
template <class T, class R> inline const T &vexel_api_value(const R *p_record) {
    static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
    return *std::launder(reinterpret_cast<const T *>(p_record));
}

template <class T, class R> inline T &vexel_api_value(R *p_record) {
    static_assert(sizeof(R) == sizeof(T), "a record is exactly the value it holds");
    return *std::launder(reinterpret_cast<T *>(p_record));
}

#endif // VEXEL_VEXEL_API_RECORDS_H
