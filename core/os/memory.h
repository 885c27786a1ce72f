#ifndef VEXEL_MEMORY_H
#define VEXEL_MEMORY_H

// The engine's allocator. Two kinds of block:
//  - plain blocks: exactly what malloc returns; free them with free_static.
//  - padded blocks: a 16-byte header before the data. Word 0 (64 bits) is the requested data size,
//    word 1 belongs to the user (element count of memnew_arr; reference and element counts of CowData).
// Failures are reported and answered with a null pointer; nothing throws.

#include <new>
#include <type_traits>

#include "core/error/error_macros.h"

class Memory {
public:
    static constexpr size_t PAD_ALIGN = 16; // header size of padded blocks

    static void *alloc_static(size_t p_bytes);
    static void *alloc_static_padded(size_t p_bytes);
    static void *realloc_static(void *p_memory, size_t p_bytes);
    static void *realloc_static_padded(void *p_memory, size_t p_bytes);
    static void free_static(void *p_ptr);
    static void free_static_padded(void *p_ptr);

    // Counters: live blocks of both kinds, and the data bytes of live padded blocks (current and peak).
    static uint64_t get_alloc_count();
    static uint64_t get_mem_usage();
    static uint64_t get_mem_max_usage();

    // Header access of a padded block, given its data pointer.
    static _FORCE_INLINE_ uint64_t *get_padded_header(void *p_data) {
        return reinterpret_cast<uint64_t *>(static_cast<uint8_t *>(p_data) - PAD_ALIGN);
    }
};

// Allocation policy of the list and tree containers: plain blocks.
class DefaultAllocator {
public:
    _FORCE_INLINE_ static void *alloc(size_t p_memory) { return Memory::alloc_static(p_memory); }
    _FORCE_INLINE_ static void free(void *p_ptr) { Memory::free_static(p_ptr); }
};

void *operator new(size_t p_size, const char *p_description) noexcept;           // plain block through Memory
void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size)) noexcept; // through an allocator policy
void operator delete(void *p_mem, const char *p_description);
void operator delete(void *p_mem, void *(*p_allocfunc)(size_t p_size));

// Objects get their post-initialisation and pre-delete hooks; everything else gets these no-ops.
// The Object overloads are defined with Object itself.
class Object;
void postinitialize_handler(Object *p_object);
bool predelete_handler(Object *p_object);
_ALWAYS_INLINE_ void postinitialize_handler(void *) {}
_ALWAYS_INLINE_ bool predelete_handler(void *) {
    return true;
}

template <class T> _ALWAYS_INLINE_ T *_post_initialize(T *p_obj) {
    if (p_obj) {
        postinitialize_handler(p_obj);
    }
    return p_obj;
}

// A failed allocation has been reported by the allocator; the constructor never runs at null.
#define memnew(m_class) _post_initialize(new ("") m_class)

#define memnew_allocator(m_class, m_allocator) _post_initialize(new (m_allocator::alloc) m_class)

#define memnew_placement(m_placement, m_class) _post_initialize(new ((void *)(m_placement)) m_class)

template <class T> void memdelete(T *p_class) {
    if (!predelete_handler(p_class)) {
        return; // the object refused its deletion
    }
    if (!std::is_trivially_destructible<T>::value) {
        p_class->~T();
    }
    Memory::free_static(p_class);
}

template <class T, class A> void memdelete_allocator(T *p_class) {
    if (!predelete_handler(p_class)) {
        return;
    }
    if (!std::is_trivially_destructible<T>::value) {
        p_class->~T();
    }
    A::free(p_class);
}

#define memdelete_notnull(m_v)                                                                                         \
    {                                                                                                                  \
        if (m_v) {                                                                                                     \
            memdelete(m_v);                                                                                            \
        }                                                                                                              \
    }

// Owns one object made with memnew and deletes it with memdelete when it goes (the engine's
// handles: files, folders). Moves, never copies. A holder lends its object as a raw pointer to
// calls that only use it (lvalues only: a temporary holder would delete what it lends), and
// release() hands the object over to a new owner.
template <class T> class OwnedPtr {
    T *object = nullptr;

public:
    OwnedPtr() {}
    OwnedPtr(std::nullptr_t) {}
    // Adopts p_object: this holder deletes it.
    explicit OwnedPtr(T *p_object) : object(p_object) {}
    OwnedPtr(OwnedPtr &&p_other) noexcept : object(p_other.object) { p_other.object = nullptr; }
    OwnedPtr &operator=(OwnedPtr &&p_other) noexcept {
        if (this != &p_other) {
            reset(p_other.release());
        }
        return *this;
    }
    OwnedPtr(const OwnedPtr &) = delete;
    OwnedPtr &operator=(const OwnedPtr &) = delete;
    ~OwnedPtr() { reset(); }

    T *operator->() const { return object; }
    T &operator*() const { return *object; }
    T *ptr() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    operator T *() const & { return object; }
    operator T *() const && = delete;

    // Gives the object up without deleting it; the caller owns it now.
    [[nodiscard]] T *release() {
        T *released = object;
        object = nullptr;
        return released;
    }
    // Deletes the object held (if any) and adopts p_object.
    void reset(T *p_object = nullptr) {
        T *old = object;
        object = p_object;
        if (old) {
            memdelete(old);
        }
    }
};

#define memnew_arr(m_class, m_count) memnew_arr_template<m_class>(m_count)

// Array of p_elements in a padded block; the header's user word holds the count. Trivially
// constructible element types are left uninitialised. A count of 0 gives null, silently.
template <typename T> T *memnew_arr_template(size_t p_elements) {
    if (p_elements == 0) {
        return nullptr;
    }
    uint64_t *mem = (uint64_t *)Memory::alloc_static_padded(sizeof(T) * p_elements);
    T *failptr = nullptr;
    ERR_FAIL_COND_V(!mem, failptr);
    *(Memory::get_padded_header(mem) + 1) = p_elements;

    T *elems = (T *)mem;
    if (!std::is_trivially_constructible<T>::value) {
        for (size_t i = 0; i < p_elements; i++) {
            new (&elems[i]) T;
        }
    }
    return elems;
}

// Element count of an array made by memnew_arr.
template <typename T> size_t memarr_len(const T *p_class) {
    uint64_t *ptr = Memory::get_padded_header((void *)p_class);
    return *(ptr + 1);
}

template <typename T> void memdelete_arr(T *p_class) {
    if (!std::is_trivially_destructible<T>::value) {
        uint64_t *header = Memory::get_padded_header(p_class);
        uint64_t elem_count = *(header + 1);
        for (uint64_t i = 0; i < elem_count; i++) {
            p_class[i].~T();
        }
    }
    Memory::free_static_padded(p_class);
}

#endif // VEXEL_MEMORY_H
