#ifndef VEXEL_COWDATA_H
#define VEXEL_COWDATA_H

// Copy-on-write array storage: the whole of Vector, String and CharString.
//
// One pointer to element 0 of a padded block (core/os/memory.h), or null when empty. The block's
// user word holds a 32-bit reference count (8 bytes before element 0) and a 32-bit element count
// (4 bytes before). The data area is always the next power of two of count * sizeof(T) bytes, so
// appending reallocates only when that power changes. A block with count 1 is private; a shared block
// is never written: every write first makes a private copy. A failed allocation leaves the array
// unchanged and reports. Growth moves relocatable element types (core/templates/relocation.h) by
// realloc and every other type element by element.

#include <string.h>

#include <atomic>
#include <type_traits>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/templates/relocation.h"
#include "core/templates/safe_refcount.h"

template <class T> class Vector;
class String;
class CharString;

template <class T> class CowData {
    template <class TV> friend class Vector;
    friend class String;
    friend class CharString;

private:
    mutable T *_ptr = nullptr;

    _FORCE_INLINE_ std::atomic<uint32_t> *_get_refcount() const {
        if (!_ptr) {
            return nullptr;
        }
        return reinterpret_cast<std::atomic<uint32_t> *>(reinterpret_cast<uint8_t *>(_ptr) - 8);
    }

    _FORCE_INLINE_ uint32_t *_get_size() const {
        if (!_ptr) {
            return nullptr;
        }
        return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(_ptr) - 4);
    }

    // Data-area size for p_elements: the next power of two of the byte size, on 32 bits.
    _FORCE_INLINE_ size_t _get_alloc_size(size_t p_elements) const {
        return next_power_of_2((unsigned int)(p_elements * sizeof(T)));
    }

    _FORCE_INLINE_ bool _get_alloc_size_checked(size_t p_elements, size_t *out) const {
        size_t o;
        size_t p;
        if (__builtin_mul_overflow(p_elements, sizeof(T), &o)) {
            *out = 0;
            return false;
        }
        *out = next_power_of_2((unsigned int)o);
        if (__builtin_add_overflow(o, static_cast<size_t>(32), &p)) {
            return false;
        }
        // Beyond 2 GiB the 32-bit capacity rule no longer holds; refuse rather than wrap.
        if (o > (size_t)0x80000000u) {
            return false;
        }
        return true;
    }

    void _unref(void *p_data);
    void _ref(const CowData *p_from);
    void _ref(const CowData &p_from);
    // Reference count of the block held afterwards: 0 when empty, 1 when private. Above 1 means the
    // private copy could not be made (reported); the caller must not write.
    uint32_t _copy_on_write();
    Error _resize(int p_size);
    // The private block moved to a data area of p_alloc_size bytes (the first p_live elements
    // alive), by realloc for relocatable types and element by element for the others. False when
    // memory ran out; the block is then unchanged.
    bool _reallocate(size_t p_alloc_size, uint32_t p_live, uint32_t p_refcount);

public:
    void operator=(const CowData<T> &p_from) { _ref(p_from); }
    // A move hands the block over: no count changes, and the source is left empty.
    void operator=(CowData<T> &&p_from) noexcept {
        if (this != &p_from) {
            // Take the source first: it may live inside the block released here.
            T *taken = p_from._ptr;
            p_from._ptr = nullptr;
            _unref(_ptr);
            _ptr = taken;
        }
    }

    _FORCE_INLINE_ T *ptrw() {
        if (unlikely(_copy_on_write() > 1)) {
            return nullptr;
        }
        return _ptr;
    }

    _FORCE_INLINE_ const T *ptr() const { return _ptr; }

    _FORCE_INLINE_ int size() const {
        uint32_t *size = (uint32_t *)_get_size();
        if (size) {
            return (int)*size;
        }
        return 0;
    }

    _FORCE_INLINE_ void clear() { (void)resize(0); } // emptying frees and never fails
    _FORCE_INLINE_ bool empty() const { return _ptr == nullptr || size() == 0; }

    _FORCE_INLINE_ void set(int p_index, const T &p_elem) {
        CRASH_BAD_INDEX(p_index, size());
        ERR_FAIL_COND(_copy_on_write() > 1);
        _ptr[p_index] = p_elem;
    }

    _FORCE_INLINE_ T &get_m(int p_index) {
        CRASH_BAD_INDEX(p_index, size());
        CRASH_COND(_copy_on_write() > 1);
        return _ptr[p_index];
    }

    _FORCE_INLINE_ const T &get(int p_index) const {
        CRASH_BAD_INDEX(p_index, size());
        return _ptr[p_index];
    }

    // Growing a private block within its capacity is the common case; everything else goes the
    // long way. The capacity is the padded block's recorded size (never below the power of two the
    // count asks for: a failed shrink keeps the larger block).
    _FORCE_INLINE_ Error resize(int p_size) {
        if (_ptr && p_size > 0) {
            uint32_t *size = _get_size();
            const uint32_t current = *size;
            if ((uint32_t)p_size > current && _get_refcount()->load(std::memory_order_relaxed) == 1 &&
                (uint64_t)p_size * sizeof(T) <= *Memory::get_padded_header(_ptr)) {
                if (!std::is_trivially_constructible<T>::value) {
                    for (uint32_t i = current; i < (uint32_t)p_size; i++) {
                        memnew_placement(&_ptr[i], T);
                    }
                }
                *size = p_size;
                return OK;
            }
        }
        return _resize(p_size);
    }

    _FORCE_INLINE_ void remove(int p_index) {
        ERR_FAIL_INDEX(p_index, size());
        T *p = ptrw();
        ERR_FAIL_COND(!p);
        int len = size();
        // Counted unsigned: 0 <= p_index < len, and the compiler then sees a bound that fits.
        const size_t tail_bytes = size_t(uint32_t(len) - uint32_t(p_index) - 1u) * sizeof(T);
        if (std::is_trivially_copyable<T>::value) {
            memmove((void *)(p + p_index), (void *)(p + p_index + 1), tail_bytes);
        } else if (is_relocatable<T>::value) {
            // Only the removed element is destroyed; the rest shift by their bytes, and the last
            // slot gets a fresh element for the shrink to destroy.
            p[p_index].~T();
            memmove((void *)(p + p_index), (void *)(p + p_index + 1), tail_bytes);
            memnew_placement(&p[len - 1], T);
        } else {
            for (int i = p_index; i < len - 1; i++) {
                p[i] = std::move(p[i + 1]);
            }
        }
        (void)resize(len - 1); // private since ptrw() above, and a private block shrinks in place
    }

    Error insert(int p_pos, const T &p_val) {
        ERR_FAIL_INDEX_V(p_pos, size() + 1, ERR_INVALID_PARAMETER);
        // Take a copy first: p_val may live inside this array and move with the resize.
        T val = p_val;
        Error err = resize(size() + 1);
        if (err != OK) {
            return err;
        }
        T *p = _ptr; // private after the resize
        const int last = size() - 1;
        if (is_relocatable<T>::value && !std::is_trivially_copyable<T>::value) {
            // The new last element is a fresh one: end it, shift the rest up by their bytes and
            // build the inserted value in the freed slot.
            p[last].~T();
            memmove((void *)(p + p_pos + 1), (void *)(p + p_pos), (last - p_pos) * sizeof(T));
            memnew_placement(&p[p_pos], T(std::move(val)));
            return OK;
        }
        for (int i = last; i > p_pos; i--) {
            p[i] = std::move(p[i - 1]);
        }
        p[p_pos] = std::move(val);
        return OK;
    }

    int find(const T &p_val, int p_from = 0) const;

    _FORCE_INLINE_ CowData() {}
    _FORCE_INLINE_ ~CowData();
    _FORCE_INLINE_ CowData(CowData<T> &p_from) { _ref(p_from); }
    _FORCE_INLINE_ CowData(const CowData<T> &p_from) { _ref(p_from); }
    _FORCE_INLINE_ CowData(CowData<T> &&p_from) noexcept : _ptr(p_from._ptr) { p_from._ptr = nullptr; }
};

template <class T> void CowData<T>::_unref(void *p_data) {
    if (!p_data) {
        return;
    }
    std::atomic<uint32_t> *refc = _get_refcount();
    // A sole holder frees without the locked decrement: no one else can raise the count, since
    // that takes a copy of this very holder. The acquire pairs with the other holders' releases.
    if (refc->load(std::memory_order_acquire) != 1 && atomic_decrement(refc) > 0) {
        return; // still in use
    }
    if (!std::is_trivially_destructible<T>::value) {
        uint32_t *count = _get_size();
        T *data = (T *)(count + 1);
        for (uint32_t i = 0; i < *count; ++i) {
            data[i].~T();
        }
    }
    Memory::free_static_padded((uint8_t *)p_data);
}

template <class T> uint32_t CowData<T>::_copy_on_write() {
    if (!_ptr) {
        return 0;
    }
    std::atomic<uint32_t> *refc = _get_refcount();
    uint32_t rc = refc->load(std::memory_order_acquire);
    if (unlikely(rc > 1)) {
        // Shared: make a private copy.
        uint32_t current_size = *_get_size();
        uint8_t *mem_new = (uint8_t *)Memory::alloc_static_padded(_get_alloc_size(current_size));
        ERR_FAIL_COND_V(!mem_new, rc);
        new (mem_new - 8) std::atomic<uint32_t>(1);
        *(uint32_t *)(mem_new - 4) = current_size;

        T *_data = (T *)(mem_new);
        if (std::is_trivially_copyable<T>::value) {
            memcpy((void *)mem_new, (void *)_ptr, current_size * sizeof(T));
        } else {
            for (uint32_t i = 0; i < current_size; i++) {
                memnew_placement(&_data[i], T(_ptr[i]));
            }
        }
        _unref(_ptr);
        _ptr = _data;
        rc = 1;
    }
    return rc;
}

template <class T> Error CowData<T>::_resize(int p_size) {
    ERR_FAIL_COND_V(p_size < 0, ERR_INVALID_PARAMETER);

    int current_size = size();
    if (p_size == current_size) {
        return OK;
    }

    if (p_size == 0) {
        _unref(_ptr);
        _ptr = nullptr;
        return OK;
    }

    size_t alloc_size;
    ERR_FAIL_COND_V(!_get_alloc_size_checked(p_size, &alloc_size), ERR_OUT_OF_MEMORY);

    if (_ptr && _get_refcount()->load(std::memory_order_acquire) > 1) {
        // Shared: the private block is made at the new size at once, instead of copied at the old
        // size and then reallocated. A failed allocation leaves the array as it was.
        const int keep = MIN(current_size, p_size);
        uint8_t *mem_new = (uint8_t *)Memory::alloc_static_padded(alloc_size);
        ERR_FAIL_COND_V(!mem_new, ERR_OUT_OF_MEMORY);
        new (mem_new - 8) std::atomic<uint32_t>(1);
        *(uint32_t *)(mem_new - 4) = (uint32_t)p_size;
        T *data = (T *)mem_new;
        if (std::is_trivially_copyable<T>::value) {
            memcpy((void *)data, (const void *)_ptr, (size_t)keep * sizeof(T));
        } else {
            for (int i = 0; i < keep; i++) {
                memnew_placement(&data[i], T(_ptr[i]));
            }
        }
        if (!std::is_trivially_constructible<T>::value) {
            for (int i = keep; i < p_size; i++) {
                memnew_placement(&data[i], T);
            }
        }
        _unref(_ptr);
        _ptr = data;
        return OK;
    }

    // The block is private (count 1).
    const uint32_t rc = 1;

    if (p_size > current_size) {
        if (alloc_size != _get_alloc_size(current_size)) {
            if (current_size == 0) {
                uint8_t *ptr = (uint8_t *)Memory::alloc_static_padded(alloc_size);
                ERR_FAIL_COND_V(!ptr, ERR_OUT_OF_MEMORY);
                new (ptr - 8) std::atomic<uint32_t>(1);
                *(uint32_t *)(ptr - 4) = 0;
                _ptr = (T *)ptr;
            } else {
                ERR_FAIL_COND_V(!_reallocate(alloc_size, current_size, rc), ERR_OUT_OF_MEMORY);
            }
        }

        // Construct the new elements.
        if (!std::is_trivially_constructible<T>::value) {
            for (int i = current_size; i < p_size; i++) {
                memnew_placement(&_ptr[i], T);
            }
        }
        *_get_size() = p_size;
    } else {
        if (!std::is_trivially_destructible<T>::value) {
            for (int i = p_size; i < current_size; i++) {
                _ptr[i].~T();
            }
        }
        *_get_size() = p_size;

        if (alloc_size != _get_alloc_size(current_size)) {
            // A failed shrink keeps the larger block, which still holds every element.
            ERR_FAIL_COND_V(!_reallocate(alloc_size, p_size, rc), OK);
        }
    }

    return OK;
}

template <class T> bool CowData<T>::_reallocate(size_t p_alloc_size, uint32_t p_live, uint32_t p_refcount) {
    if (is_relocatable<T>::value) {
        void *moved = Memory::realloc_static_padded(_ptr, p_alloc_size);
        if (!moved) {
            return false;
        }
        _ptr = (T *)moved;
        new ((uint8_t *)_ptr - 8) std::atomic<uint32_t>(p_refcount);
        return true;
    }
    uint8_t *mem = (uint8_t *)Memory::alloc_static_padded(p_alloc_size);
    if (!mem) {
        return false;
    }
    new (mem - 8) std::atomic<uint32_t>(p_refcount);
    *(uint32_t *)(mem - 4) = *_get_size();
    relocate_elements((T *)mem, _ptr, p_live);
    Memory::free_static_padded((uint8_t *)_ptr);
    _ptr = (T *)mem;
    return true;
}

template <class T> int CowData<T>::find(const T &p_val, int p_from) const {
    int ret = -1;
    if (p_from < 0 || size() == 0) {
        return ret;
    }
    for (int i = p_from; i < size(); i++) {
        if (get(i) == p_val) {
            ret = i;
            break;
        }
    }
    return ret;
}

template <class T> void CowData<T>::_ref(const CowData *p_from) {
    _ref(*p_from);
}

template <class T> void CowData<T>::_ref(const CowData &p_from) {
    if (_ptr == p_from._ptr) {
        return; // self-assignment, do nothing
    }
    _unref(_ptr);
    _ptr = nullptr;
    if (!p_from._ptr) {
        return; // nothing to do
    }
    // Never raise a count that reached zero: that block is being freed by its last holder.
    if (atomic_conditional_increment(p_from._get_refcount()) > 0) {
        _ptr = p_from._ptr;
    }
}

template <class T> CowData<T>::~CowData() {
    _unref(_ptr);
}

#endif // VEXEL_COWDATA_H
