#ifndef VEXEL_POOL_VECTOR_H
#define VEXEL_POOL_VECTOR_H

// PoolVector: a copy-on-write array whose storage is described by a record of the global
// MemoryPool (a fixed table of 65,536 records). Elements are read and written through Read and
// Write accessors, which count in the record's lock while they live: a locked vector refuses to
// resize. Storage is sized exactly (no spare capacity). A failed copy-on-write leaves the vector
// sharing its old storage and the edit is dropped, never written into the shared block.
//
// It is the form of arrays at the script and resource boundary only. Every record goes through one
// global table under one lock, storage is sized exactly, and each indexed read takes and drops an
// accessor: servers, physics and networking keep their own arrays in Vector or LocalVector and
// convert at that boundary.

#include <atomic>
#include <type_traits>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/mutex.h"
#include "core/templates/relocation.h"
#include "core/templates/safe_refcount.h"
#include "core/templates/sort_array.h"
#include "core/string/ustring.h"

struct MemoryPool {
    struct Alloc {
        std::atomic<uint32_t> refcount{0}; // holders sharing the storage; 0 while free
        std::atomic<uint32_t> lock{0};     // live accessors bound to the record
        void *mem = nullptr;               // element storage; null while free
        int pool_id = -1;                  // always -1
        size_t size = 0;                   // bytes of storage: element count times element size
        Alloc *free_list = nullptr;        // next free record while on the free list
    };

    static Alloc *allocs;
    static Alloc *free_list;
    static uint32_t alloc_count; // 65,536 after setup, 0 before
    static uint32_t allocs_used;
    static Mutex alloc_mutex; // guards free_list, allocs_used and the records' free_list links

    // Takes a free record (refcount 1, lock 0, size 0), or null when every record is in use.
    static Alloc *take_record();
    // Puts a record whose storage is already released back on the free list.
    static void return_record(Alloc *p_alloc);

    static void setup();
    static void cleanup();
};

template <class T> class PoolVector {
    MemoryPool::Alloc *alloc = nullptr;

    void _copy_on_write();
    void _reference(const PoolVector &p_pool_vector);
    void _unreference();
    static void _release_storage(MemoryPool::Alloc *p_alloc);
    // p_mem's first p_live elements moved to a block of p_bytes: by realloc for relocatable types
    // (core/templates/relocation.h), element by element for the others. Null when memory ran out;
    // p_mem is then unchanged.
    static void *_reallocate(void *p_mem, int p_live, uint64_t p_bytes) {
        if (is_relocatable<T>::value) {
            return Memory::realloc_static(p_mem, p_bytes);
        }
        void *mem = Memory::alloc_static(p_bytes);
        if (mem) {
            relocate_elements((T *)mem, (T *)p_mem, (size_t)p_live);
            Memory::free_static(p_mem);
        }
        return mem;
    }

public:
    class Access {
        friend class PoolVector;

    protected:
        MemoryPool::Alloc *alloc = nullptr;
        T *mem = nullptr;

        _FORCE_INLINE_ void _ref(MemoryPool::Alloc *p_alloc) {
            alloc = p_alloc;
            if (alloc) {
                alloc->lock.fetch_add(1);
                mem = (T *)alloc->mem;
            }
        }

        _FORCE_INLINE_ void _unref() {
            if (alloc) {
                alloc->lock.fetch_sub(1);
                alloc = nullptr;
                mem = nullptr;
            }
        }

        Access() {}

    public:
        virtual ~Access() { _unref(); }

        void release() { _unref(); }
    };

    class Read : public Access {
    public:
        _FORCE_INLINE_ const T &operator[](int p_index) const { return this->mem[p_index]; }
        _FORCE_INLINE_ const T *ptr() const { return this->mem; }

        void operator=(const Read &p_read) {
            if (this->alloc == p_read.alloc) {
                return;
            }
            this->_unref();
            this->_ref(p_read.alloc);
        }

        Read(const Read &p_read) : Access() { this->_ref(p_read.alloc); }
        Read() {}
    };

    class Write : public Access {
    public:
        _FORCE_INLINE_ T &operator[](int p_index) const { return this->mem[p_index]; }
        _FORCE_INLINE_ T *ptr() const { return this->mem; }

        void operator=(const Write &p_write) {
            if (this->alloc == p_write.alloc) {
                return;
            }
            this->_unref();
            this->_ref(p_write.alloc);
        }

        Write(const Write &p_write) : Access() { this->_ref(p_write.alloc); }
        Write() {}
    };

    Read read() const {
        Read r;
        if (alloc) {
            r._ref(alloc);
        }
        return r;
    }

    // Unbound when empty, or when the storage was shared and no private copy could be made.
    Write write() {
        Write w;
        if (alloc) {
            _copy_on_write();
            if (alloc->refcount.load() == 1) {
                w._ref(alloc);
            }
        }
        return w;
    }

    int size() const { return alloc ? (int)(alloc->size / sizeof(T)) : 0; }
    bool empty() const { return size() == 0; }

    Error resize(int p_size);

    T get(int p_index) const { return operator[](p_index); }
    const T operator[](int p_index) const {
        CRASH_BAD_INDEX(p_index, size());
        Read r = read();
        return r[p_index];
    }

    void set(int p_index, const T &p_val) {
        ERR_FAIL_INDEX(p_index, size());
        Write w = write();
        ERR_FAIL_COND(!w.ptr());
        w[p_index] = p_val;
    }

    void push_back(const T &p_val) {
        // Copy first: p_val may be an element of this very vector.
        T val = p_val;
        if (resize(size() + 1) != OK) {
            return;
        }
        set(size() - 1, val);
    }
    void append(const T &p_val) { push_back(p_val); }

    void append_array(const PoolVector<T> &p_arr) {
        int ds = p_arr.size();
        if (ds == 0) {
            return;
        }
        int bs = size();
        const PoolVector<T> source = p_arr; // keeps the elements alive when appending to itself
        if (resize(bs + ds) != OK) {
            return;
        }
        Write w = write();
        Read r = source.read();
        for (int i = 0; i < ds; i++) {
            w[bs + i] = r[i];
        }
    }

    Error insert(int p_pos, const T &p_val) {
        int s = size();
        ERR_FAIL_INDEX_V(p_pos, s + 1, ERR_INVALID_PARAMETER);
        T val = p_val;
        Error err = resize(s + 1);
        if (err != OK) {
            return err;
        }
        Write w = write();
        for (int i = s; i > p_pos; i--) {
            w[i] = w[i - 1];
        }
        w[p_pos] = val;
        return OK;
    }

    void remove(int p_index) {
        int s = size();
        ERR_FAIL_INDEX(p_index, s);
        {
            Write w = write();
            ERR_FAIL_COND(!w.ptr());
            for (int i = p_index; i < s - 1; i++) {
                w[i] = w[i + 1];
            }
        }
        ERR_FAIL_COND(resize(s - 1) != OK);
    }

    void fill(const T &p_val) {
        if (empty()) {
            return;
        }
        T val = p_val;
        Write w = write();
        ERR_FAIL_COND(!w.ptr());
        for (int i = 0; i < size(); i++) {
            w[i] = val;
        }
    }

    void invert() {
        if (empty()) {
            return;
        }
        int s = size();
        Write w = write();
        ERR_FAIL_COND(!w.ptr());
        for (int i = 0; i < s / 2; i++) {
            SWAP(w[i], w[s - 1 - i]);
        }
    }

    int find(const T &p_val, int p_from = 0) const {
        const int s = size();
        if (p_from < 0 || p_from >= s) {
            return -1;
        }
        Read r = read();
        for (int i = p_from; i < s; i++) {
            if (r[i] == p_val) {
                return i;
            }
        }
        return -1;
    }

    int rfind(const T &p_val, int p_from = -1) const {
        const int s = size();
        if (p_from < 0) {
            p_from = s + p_from;
        }
        if (p_from < 0 || p_from >= s) {
            p_from = s - 1;
        }
        Read r = read();
        for (int i = p_from; i >= 0; i--) {
            if (r[i] == p_val) {
                return i;
            }
        }
        return -1;
    }

    int count(const T &p_val) const {
        const int s = size();
        Read r = read();
        int amount = 0;
        for (int i = 0; i < s; i++) {
            if (r[i] == p_val) {
                amount++;
            }
        }
        return amount;
    }

    bool has(const T &p_val) const { return find(p_val) != -1; }

    void sort() {
        int len = size();
        if (len == 0) {
            return;
        }
        Write w = write();
        ERR_FAIL_COND(!w.ptr());
        SortArray<T> sorter;
        sorter.sort(w.ptr(), len);
    }

    PoolVector<T> subarray(int p_from, int p_to) const {
        if (p_from < 0) {
            p_from = size() + p_from;
        }
        if (p_to < 0) {
            p_to = size() + p_to;
        }
        ERR_FAIL_INDEX_V(p_from, size(), PoolVector<T>());
        ERR_FAIL_INDEX_V(p_to, size(), PoolVector<T>());

        PoolVector<T> slice;
        int span = 1 + p_to - p_from;
        if (slice.resize(span) != OK || span <= 0) {
            return PoolVector<T>();
        }
        Read r = read();
        Write w = slice.write();
        for (int i = 0; i < span; ++i) {
            w[i] = r[p_from + i];
        }
        return slice;
    }

    String join(const String &p_delimiter) const;

    void operator=(const PoolVector &p_pool_vector) { _reference(p_pool_vector); }
    PoolVector() {}
    PoolVector(const PoolVector &p_pool_vector) { _reference(p_pool_vector); }
    // A move hands the record over; the source is left empty.
    PoolVector(PoolVector &&p_pool_vector) noexcept : alloc(p_pool_vector.alloc) { p_pool_vector.alloc = nullptr; }
    void operator=(PoolVector &&p_pool_vector) noexcept {
        if (this != &p_pool_vector) {
            MemoryPool::Alloc *taken = p_pool_vector.alloc;
            p_pool_vector.alloc = nullptr;
            _unreference();
            alloc = taken;
        }
    }
    ~PoolVector() { _unreference(); }
};

// -- Implementation -------------------------------------------------------------------------------

template <class T> void PoolVector<T>::_release_storage(MemoryPool::Alloc *p_alloc) {
    p_alloc->lock.fetch_add(1);
    if (!std::is_trivially_destructible<T>::value) {
        T *elems = (T *)p_alloc->mem;
        const int count = (int)(p_alloc->size / sizeof(T));
        for (int i = 0; i < count; i++) {
            elems[i].~T();
        }
    }
    p_alloc->lock.fetch_sub(1);
    if (p_alloc->mem) {
        Memory::free_static(p_alloc->mem);
    }
    p_alloc->mem = nullptr;
    p_alloc->size = 0;
    MemoryPool::return_record(p_alloc);
}

template <class T> void PoolVector<T>::_copy_on_write() {
    if (!alloc) {
        return;
    }
    if (alloc->refcount.load() == 1) {
        return; // already private
    }

    MemoryPool::Alloc *old_alloc = alloc;
    MemoryPool::Alloc *new_alloc = MemoryPool::take_record();
    ERR_FAIL_COND_MSG(!new_alloc, "All memory pool allocations are in use, can't COW.");
    new_alloc->size = old_alloc->size;

    if (old_alloc->size) {
        new_alloc->mem = Memory::alloc_static(old_alloc->size);
        if (!new_alloc->mem) {
            // Already reported by the allocator: keep sharing, the writer's edit is dropped.
            new_alloc->size = 0;
            MemoryPool::return_record(new_alloc);
            return;
        }
        const T *src = (const T *)old_alloc->mem;
        T *dst = (T *)new_alloc->mem;
        const int count = (int)(old_alloc->size / sizeof(T));
        if (std::is_trivially_copyable<T>::value) {
            memcpy((void *)dst, (const void *)src, old_alloc->size);
        } else {
            for (int i = 0; i < count; i++) {
                memnew_placement(&dst[i], T(src[i]));
            }
        }
    }

    alloc = new_alloc;
    if (old_alloc->refcount.fetch_sub(1) == 1) {
        // Every other holder let go meanwhile.
        _release_storage(old_alloc);
    }
}

template <class T> void PoolVector<T>::_reference(const PoolVector &p_pool_vector) {
    if (alloc == p_pool_vector.alloc) {
        return;
    }
    _unreference();
    if (!p_pool_vector.alloc) {
        return;
    }
    // Never revive a record whose last holder is returning it.
    if (atomic_conditional_increment(&p_pool_vector.alloc->refcount) > 0) {
        alloc = p_pool_vector.alloc;
    }
}

template <class T> void PoolVector<T>::_unreference() {
    if (!alloc) {
        return;
    }
    if (alloc->refcount.fetch_sub(1) != 1) {
        alloc = nullptr;
        return;
    }
    _release_storage(alloc);
    alloc = nullptr;
}

template <class T> Error PoolVector<T>::resize(int p_size) {
    ERR_FAIL_COND_V_MSG(p_size < 0, ERR_INVALID_PARAMETER, "Size of PoolVector cannot be negative.");

    if (alloc == nullptr) {
        if (p_size == 0) {
            return OK; // nothing to do here
        }
        alloc = MemoryPool::take_record();
        ERR_FAIL_COND_V_MSG(!alloc, ERR_OUT_OF_MEMORY, "All memory pool allocations are in use.");
    } else {
        ERR_FAIL_COND_V_MSG(alloc->lock.load() > 0, ERR_LOCKED, "Can't resize PoolVector if locked.");
    }

    const uint64_t new_size = (uint64_t)sizeof(T) * (uint64_t)p_size;
    if (alloc->size == new_size) {
        return OK; // nothing to do
    }

    if (p_size == 0) {
        _unreference();
        return OK;
    }

    _copy_on_write(); // make it unique
    ERR_FAIL_COND_V(alloc->refcount.load() != 1, ERR_OUT_OF_MEMORY);

    const int cur_elements = (int)(alloc->size / sizeof(T));

    if (p_size > cur_elements) {
        void *mem = alloc->size == 0 ? Memory::alloc_static(new_size) : _reallocate(alloc->mem, cur_elements, new_size);
        if (!mem) {
            if (alloc->size == 0) {
                // A fresh record that never held storage: give it back.
                MemoryPool::Alloc *fresh = alloc;
                alloc = nullptr;
                fresh->refcount.store(0);
                MemoryPool::return_record(fresh);
            }
            return ERR_OUT_OF_MEMORY;
        }
        alloc->mem = mem;
        alloc->size = new_size;

        if (!std::is_trivially_constructible<T>::value) {
            T *elems = (T *)alloc->mem;
            for (int i = cur_elements; i < p_size; i++) {
                memnew_placement(&elems[i], T);
            }
        }
    } else {
        if (!std::is_trivially_destructible<T>::value) {
            T *elems = (T *)alloc->mem;
            for (int i = p_size; i < cur_elements; i++) {
                elems[i].~T();
            }
        }
        void *mem = _reallocate(alloc->mem, p_size, new_size);
        // A failed shrink keeps the larger block, which still holds every remaining element.
        if (mem) {
            alloc->mem = mem;
        }
        alloc->size = new_size;
    }

    return OK;
}

template <class T> String PoolVector<T>::join(const String &p_delimiter) const {
    String rs;
    int s = size();
    Read r = read();
    for (int i = 0; i < s; i++) {
        if (i > 0) {
            rs += p_delimiter;
        }
        rs += r[i];
    }
    return rs;
}

#endif // VEXEL_POOL_VECTOR_H
