#ifndef VEXEL_VECTOR_H
#define VEXEL_VECTOR_H

// The engine's general array: copy-on-write storage with shared copies (core/cowdata.h).
// push_back returns false on success and true on failure; growing operations return an Error.
// Reading or writing outside the array is fatal; inserting or removing outside it is refused.

#include "core/templates/cowdata.h"
#include "core/templates/sort_array.h"

template <class T> class VectorWriteProxy {
public:
    _FORCE_INLINE_ T &operator[](int p_index) {
        CRASH_BAD_INDEX(p_index, ((Vector<T> *)(this))->_cowdata.size());
        return ((Vector<T> *)(this))->_cowdata.ptrw()[p_index];
    }
};

template <class T> class Vector {
    friend class VectorWriteProxy<T>;

public:
    VectorWriteProxy<T> write;

private:
    CowData<T> _cowdata;

    // The short way builds the element in the first free slot of a private block whose data area
    // (the padded header holds its size, which doubles as it fills) has room for it; an element of
    // this block given as the source stays where it is. The count is raised first, so nothing is
    // left to do after the element's copy. The long way (shared, full or no block) is out of line.
    template <class A> _FORCE_INLINE_ bool _push_back(A &&p_elem) {
        T *data = _cowdata._ptr;
        if (likely(data)) {
            uint32_t *count = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(data) - 4);
            const uint32_t n = *count;
            // The acquire pairs with the release of a holder that let go: its reads of the block
            // are done before this writes. data and n, read before it, are this holder's own.
            if (likely((uint64_t)(n + 1) * sizeof(T) <= *Memory::get_padded_header(data) &&
                       _cowdata._get_refcount()->load(std::memory_order_acquire) == 1)) {
                *count = n + 1;
                new ((void *)&data[n]) T(std::forward<A>(p_elem));
                return false;
            }
        }
        return _push_back_grow(std::forward<A>(p_elem));
    }
    // The element is taken first: it may be one of this block's, which the resize may move or free.
    template <class A> _NO_INLINE_ bool _push_back_grow(A &&p_elem) {
        T value(std::forward<A>(p_elem));
        if (unlikely(resize(size() + 1) != OK)) {
            // Reported as push_back's failure, as the caller knows it (the resize reported first).
            _err_print_error("push_back", __FILE__, __LINE__, "Condition \"err\" is true. Returned: true");
            return true;
        }
        // The resize made the block private, so the new last element is written in place.
        _cowdata._ptr[size() - 1] = std::move(value);
        return false;
    }

public:
    // Appends a copy (or the moved value); true when the growth failed (reported, nothing changed).
    // The element may be one of this vector's own.
    _FORCE_INLINE_ bool push_back(const T &p_elem) { return _push_back(p_elem); }
    _FORCE_INLINE_ bool push_back(T &&p_elem) { return _push_back(std::move(p_elem)); }

    void remove(int p_index) { _cowdata.remove(p_index); }
    void erase(const T &p_val) {
        int idx = find(p_val);
        if (idx >= 0) {
            remove(idx);
        }
    }
    void invert();

    _FORCE_INLINE_ T *ptrw() { return _cowdata.ptrw(); }
    _FORCE_INLINE_ const T *ptr() const { return _cowdata.ptr(); }
    _FORCE_INLINE_ void clear() { (void)resize(0); } // emptying frees and never fails
    _FORCE_INLINE_ bool empty() const { return _cowdata.empty(); }

    _FORCE_INLINE_ T get(int p_index) { return _cowdata.get(p_index); }
    _FORCE_INLINE_ const T &get(int p_index) const { return _cowdata.get(p_index); }
    _FORCE_INLINE_ void set(int p_index, const T &p_elem) { _cowdata.set(p_index, p_elem); }
    _FORCE_INLINE_ int size() const { return _cowdata.size(); }
    Error resize(int p_size) { return _cowdata.resize(p_size); }
    _FORCE_INLINE_ const T &operator[](int p_index) const { return _cowdata.get(p_index); }
    Error insert(int p_pos, T p_val) { return _cowdata.insert(p_pos, p_val); }
    int find(const T &p_val, int p_from = 0) const { return _cowdata.find(p_val, p_from); }

    // OK, or the error of the growth (reported; the vector unchanged).
    Error append_array(const Vector<T> &p_other);

    template <class C> void sort_custom() {
        int len = _cowdata.size();
        if (len == 0) {
            return;
        }
        T *data = ptrw();
        ERR_FAIL_COND(!data);
        SortArray<T, C> sorter;
        sorter.sort(data, len);
    }

    void sort() { sort_custom<Comparator<T>>(); }

    void ordered_insert(const T &p_val) {
        int i;
        for (i = 0; i < _cowdata.size(); i++) {
            if (p_val < operator[](i)) {
                break;
            }
        }
        insert(i, p_val);
    }

    _FORCE_INLINE_ Vector() {}
    _FORCE_INLINE_ Vector(const Vector &p_from) { _cowdata._ref(p_from._cowdata); }
    inline Vector &operator=(const Vector &p_from) {
        _cowdata._ref(p_from._cowdata);
        return *this;
    }

    _FORCE_INLINE_ Vector(Vector &&p_from) noexcept : _cowdata(std::move(p_from._cowdata)) {}
    inline Vector &operator=(Vector &&p_from) noexcept {
        _cowdata = std::move(p_from._cowdata);
        return *this;
    }

    _FORCE_INLINE_ ~Vector() {}
};

template <class T> void Vector<T>::invert() {
    int len = size();
    if (len < 2) {
        return;
    }
    T *p = ptrw();
    ERR_FAIL_COND(!p);
    for (int i = 0; i < len / 2; i++) {
        SWAP(p[i], p[len - i - 1]);
    }
}

template <class T> Error Vector<T>::append_array(const Vector<T> &p_other) {
    const int ds = p_other.size();
    if (ds == 0) {
        return OK;
    }
    const Vector<T> other = p_other; // keeps the source alive when appending to itself
    const int bs = size();
    const Error err = resize(bs + ds);
    if (err != OK) {
        return err;
    }
    T *p = ptrw();
    for (int i = 0; i < ds; ++i) {
        p[bs + i] = other[i];
    }
    return OK;
}

#endif // VEXEL_VECTOR_H
