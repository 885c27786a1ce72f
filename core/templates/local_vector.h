#ifndef VEXEL_LOCAL_VECTOR_H
#define VEXEL_LOCAL_VECTOR_H

// Growable array owned outright by one object: no sharing, no copy-on-write, a plain block (no
// header) whose capacity doubles as it fills and never shrinks until the vector is reset or
// destroyed. U is the count type (32-bit unsigned, or signed in some instances).
//
// Running out of memory while growing is fatal ("Out of memory"). A count the type U cannot hold is
// refused with a report and the vector is left as it was. Out-of-range removals are reported and
// ignored; out-of-range indexing is fatal.

#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/templates/relocation.h"
#include "core/templates/sort_array.h"

template <class T, class U = uint32_t> class LocalVector {
    static_assert(std::is_integral<U>::value && sizeof(U) <= sizeof(uint32_t),
                  "LocalVector counts with an integer of at most 32 bits");

    static constexpr U MAX_COUNT = std::numeric_limits<U>::max();

private:
    U count = 0;
    U capacity = 0;
    T *data = nullptr; // capacity slots; null while nothing was ever allocated

    // A block of p_capacity slots holding the current elements, or null when memory ran out (the
    // old block is then still valid). Types that cannot be moved bytewise are moved one by one.
    T *_reallocate(U p_capacity) {
        const size_t bytes = (size_t)p_capacity * sizeof(T);
        if (is_relocatable<T>::value) {
            return (T *)Memory::realloc_static(data, bytes);
        }
        T *new_data = (T *)Memory::alloc_static(bytes);
        if (!new_data) {
            return nullptr;
        }
        for (U i = 0; i < count; i++) {
            new ((void *)&new_data[i]) T(std::move(data[i]));
            data[i].~T();
        }
        if (data) {
            Memory::free_static(data);
        }
        return new_data;
    }

    void _destroy_range(U p_from, U p_to) {
        if (!std::is_trivially_destructible<T>::value) {
            for (U i = p_from; i < p_to; i++) {
                data[i].~T();
            }
        }
    }

public:
    _FORCE_INLINE_ T *ptr() { return data; }
    _FORCE_INLINE_ const T *ptr() const { return data; }
    _FORCE_INLINE_ U size() const { return count; }
    _FORCE_INLINE_ bool empty() const { return count == 0; }
    _FORCE_INLINE_ U get_capacity() const { return capacity; }

    // Takes the value by copy first, so pushing one of this vector's own elements is safe.
    void push_back(T p_elem) {
        if (unlikely(count == capacity)) {
            ERR_FAIL_COND_MSG(count == MAX_COUNT, "The element count cannot grow further.");
            U new_capacity = capacity == 0 ? 1 : (capacity > MAX_COUNT / 2 ? MAX_COUNT : (U)(capacity * 2));
            data = _reallocate(new_capacity);
            CRASH_COND_MSG(!data, "Out of memory");
            capacity = new_capacity;
        }
        new ((void *)&data[count]) T(std::move(p_elem));
        count++;
    }

    // Keeps the order of the others.
    void remove(U p_index) {
        if constexpr (std::is_signed<U>::value) {
            ERR_FAIL_INDEX(p_index, count);
        } else {
            ERR_FAIL_UNSIGNED_INDEX(p_index, count);
        }
        count--;
        for (U i = p_index; i < count; i++) {
            data[i] = std::move(data[i + 1]);
        }
        _destroy_range(count, count + 1);
    }

    // Fills the hole with the last element: constant time, order not kept.
    void remove_unordered(U p_index) {
        if constexpr (std::is_signed<U>::value) {
            ERR_FAIL_INDEX(p_index, count);
        } else {
            ERR_FAIL_UNSIGNED_INDEX(p_index, count);
        }
        count--;
        if (count > p_index) {
            data[p_index] = std::move(data[count]);
        }
        _destroy_range(count, count + 1);
    }

    // Removes the first element equal to p_val, if any.
    void erase(const T &p_val) {
        int64_t idx = find(p_val);
        if (idx >= 0) {
            remove((U)idx);
        }
    }

    // First position of p_val at or after p_from, or -1.
    int64_t find(const T &p_val, U p_from = 0) const {
        U start = p_from;
        if constexpr (std::is_signed<U>::value) {
            if (start < 0) {
                start = 0; // never read before the first element
            }
        }
        for (U i = start; i < count; i++) {
            if (data[i] == p_val) {
                return (int64_t)i;
            }
        }
        return -1;
    }

    // A position outside [0, count] is reported and nothing changes.
    void insert(U p_pos, T p_val) {
        const int64_t pos = p_pos;
        const int64_t count_plus_one = (int64_t)count + 1;
        ERR_FAIL_INDEX(pos, count_plus_one);
        const U old_count = count;
        push_back(std::move(p_val));
        if (count == old_count) {
            return; // refused (reported)
        }
        for (U i = old_count; i > p_pos; i--) {
            SWAP(data[i], data[i - 1]);
        }
    }

    void invert() {
        for (U i = 0; i < count / 2; i++) {
            SWAP(data[i], data[count - i - 1]);
        }
    }

    // Count 0; the block stays for reuse.
    void clear() { resize(0); }

    // Count 0 and the block freed.
    void reset() {
        clear();
        if (data) {
            Memory::free_static(data);
            data = nullptr;
            capacity = 0;
        }
    }

    // Growing doubles the capacity (from 1) until it covers p_size, and value-initialises the new
    // elements (plain values start as zeros). Shrinking keeps the block.
    void resize(U p_size) {
        if constexpr (std::is_signed<U>::value) {
            ERR_FAIL_COND(p_size < 0);
        }
        if (p_size < count) {
            _destroy_range(p_size, count);
            count = p_size;
        } else if (p_size > count) {
            if (unlikely(p_size > capacity)) {
                // Doubling in 64 bits: in U it could wrap to 0 and never reach p_size.
                uint64_t wanted = capacity == 0 ? 1 : (uint64_t)capacity;
                while (wanted < (uint64_t)p_size) {
                    wanted <<= 1;
                }
                U new_capacity = wanted > (uint64_t)MAX_COUNT ? p_size : (U)wanted;
                data = _reallocate(new_capacity);
                CRASH_COND_MSG(!data, "Out of memory");
                capacity = new_capacity;
            }
            for (U i = count; i < p_size; i++) {
                new ((void *)&data[i]) T();
            }
            count = p_size;
        }
    }

    // Raises the capacity to exactly p_size slots when that is more.
    void reserve(U p_size) {
        if (p_size > capacity) {
            data = _reallocate(p_size);
            CRASH_COND_MSG(!data, "Out of memory");
            capacity = p_size;
        }
    }

    _FORCE_INLINE_ const T &operator[](U p_index) const {
        if constexpr (std::is_signed<U>::value) {
            CRASH_BAD_INDEX(p_index, count);
        } else {
            CRASH_BAD_UNSIGNED_INDEX(p_index, count);
        }
        return data[p_index];
    }

    _FORCE_INLINE_ T &operator[](U p_index) {
        if constexpr (std::is_signed<U>::value) {
            CRASH_BAD_INDEX(p_index, count);
        } else {
            CRASH_BAD_UNSIGNED_INDEX(p_index, count);
        }
        return data[p_index];
    }

    template <class C> void sort_custom() {
        if (count < 2) {
            return;
        }
        ERR_FAIL_COND_MSG((uint64_t)count > (uint64_t)INT32_MAX, "Too many elements to sort.");
        SortArray<T, C> sorter;
        sorter.sort(data, (int)count);
    }

    void sort() { sort_custom<Comparator<T>>(); }

    void operator=(const LocalVector &p_from) {
        if (&p_from == this) {
            return;
        }
        clear();
        reserve(p_from.count);
        for (U i = 0; i < p_from.count; i++) {
            new ((void *)&data[i]) T(p_from.data[i]);
        }
        count = p_from.count;
    }

    LocalVector(const LocalVector &p_from) {
        reserve(p_from.count);
        for (U i = 0; i < p_from.count; i++) {
            new ((void *)&data[i]) T(p_from.data[i]);
        }
        count = p_from.count;
    }

    // A move hands the block over; the source is left empty, without a block.
    LocalVector(LocalVector &&p_from) noexcept : count(p_from.count), capacity(p_from.capacity), data(p_from.data) {
        p_from.count = 0;
        p_from.capacity = 0;
        p_from.data = nullptr;
    }
    void operator=(LocalVector &&p_from) noexcept {
        if (&p_from == this) {
            return;
        }
        LocalVector taken(std::move(p_from)); // the source may be an element of this vector
        reset();
        count = taken.count;
        capacity = taken.capacity;
        data = taken.data;
        taken.count = 0;
        taken.capacity = 0;
        taken.data = nullptr;
    }

    _FORCE_INLINE_ LocalVector() {}

    _FORCE_INLINE_ ~LocalVector() { reset(); }
};

#endif // VEXEL_LOCAL_VECTOR_H
