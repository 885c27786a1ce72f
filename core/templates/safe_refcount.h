#ifndef VEXEL_SAFE_REFCOUNT_H
#define VEXEL_SAFE_REFCOUNT_H

// Atomic reference counting shared by every counted body (copy-on-write blocks, names, arrays,
// references). Lowering is an atomic decrement; raising is a compare-and-swap that refuses to raise
// a count of zero, so a copy taken from a body that another thread is freeing stays empty.

#include <atomic>

#include "core/typedefs.h"

template <class T> static _ALWAYS_INLINE_ T atomic_conditional_increment(std::atomic<T> *pw) {
    T tmp = pw->load(std::memory_order_acquire);
    while (true) {
        if (tmp == 0) {
            return 0; // going away: do not resurrect
        }
        if (pw->compare_exchange_weak(tmp, tmp + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            return tmp + 1;
        }
    }
}

template <class T> static _ALWAYS_INLINE_ T atomic_decrement(std::atomic<T> *pw) {
    return pw->fetch_sub(1, std::memory_order_acq_rel) - 1;
}

template <class T> static _ALWAYS_INLINE_ T atomic_increment(std::atomic<T> *pw) {
    return pw->fetch_add(1, std::memory_order_acq_rel) + 1;
}

// A reference count starting at 1 (after init).
struct SafeRefCount {
    std::atomic<uint32_t> count{0};

    // True when the count was raised; false when it had already reached zero.
    _ALWAYS_INLINE_ bool ref() { return atomic_conditional_increment(&count) != 0; }
    // Raises a count that the caller itself holds a share of: it cannot be zero, so no compare is
    // needed.
    _ALWAYS_INLINE_ void ref_held() { count.fetch_add(1, std::memory_order_acq_rel); }
    _ALWAYS_INLINE_ uint32_t refval() { return atomic_conditional_increment(&count); }
    // True when this was the last reference.
    _ALWAYS_INLINE_ bool unref() { return atomic_decrement(&count) == 0; }
    _ALWAYS_INLINE_ uint32_t unrefval() { return atomic_decrement(&count); }
    _ALWAYS_INLINE_ uint32_t get() const { return count.load(std::memory_order_acquire); }
    _ALWAYS_INLINE_ void init(uint32_t p_value = 1) { count.store(p_value, std::memory_order_release); }
};

// A flag readable and writable from several threads.
class SafeFlag {
    std::atomic<bool> flag{false};

public:
    _ALWAYS_INLINE_ bool is_set() const { return flag.load(std::memory_order_acquire); }
    _ALWAYS_INLINE_ void set() { flag.store(true, std::memory_order_release); }
    _ALWAYS_INLINE_ void clear() { flag.store(false, std::memory_order_release); }
    _ALWAYS_INLINE_ void set_to(bool p_value) { flag.store(p_value, std::memory_order_release); }
    SafeFlag() = default;
    explicit SafeFlag(bool p_value) : flag(p_value) {}
};

#endif // VEXEL_SAFE_REFCOUNT_H
