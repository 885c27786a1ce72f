#ifndef VEXEL_LIST_H
#define VEXEL_LIST_H

// Doubly linked list of values, one allocation per element through the allocator policy A.
//
// An empty list is one null pointer: the header (first, last, count) is made by the first insertion
// and freed when the last element goes. Element addresses stay valid while the element is in its
// list, so callers keep element pointers to erase, move or insert next to them later. An element of
// another list is refused with a report (inserting next to one is fatal). A failed allocation has
// been reported by the allocator; the insertion then answers null and the list is unchanged.

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/templates/sort_array.h"

template <class T, class A = DefaultAllocator> class List {
    struct _Data;

public:
    class Element {
    private:
        friend class List<T, A>;

        T value;
        Element *next_ptr = nullptr;
        Element *prev_ptr = nullptr;
        _Data *data = nullptr; // header of the owning list

        Element() {}

    public:
        _FORCE_INLINE_ const Element *next() const { return next_ptr; }
        _FORCE_INLINE_ Element *next() { return next_ptr; }
        _FORCE_INLINE_ const Element *prev() const { return prev_ptr; }
        _FORCE_INLINE_ Element *prev() { return prev_ptr; }

        _FORCE_INLINE_ const T &operator*() const { return value; }
        _FORCE_INLINE_ T &operator*() { return value; }
        _FORCE_INLINE_ const T *operator->() const { return &value; }
        _FORCE_INLINE_ T *operator->() { return &value; }
        _FORCE_INLINE_ const T &get() const { return value; }
        _FORCE_INLINE_ T &get() { return value; }
        _FORCE_INLINE_ void set(const T &p_value) { value = p_value; }
    };

private:
    struct _Data {
        Element *first = nullptr;
        Element *last = nullptr;
        int size_cache = 0;

        // Unlinks and frees one element of this list; the caller frees the header when it empties.
        bool erase(const Element *p_I) {
            ERR_FAIL_COND_V(!p_I, false);
            ERR_FAIL_COND_V(p_I->data != this, false);

            if (first == p_I) {
                first = p_I->next_ptr;
            }
            if (last == p_I) {
                last = p_I->prev_ptr;
            }
            if (p_I->prev_ptr) {
                p_I->prev_ptr->next_ptr = p_I->next_ptr;
            }
            if (p_I->next_ptr) {
                p_I->next_ptr->prev_ptr = p_I->prev_ptr;
            }
            memdelete_allocator<Element, A>(const_cast<Element *>(p_I));
            size_cache--;
            return true;
        }
    };

    _Data *_data = nullptr; // null exactly while the list has no element

    // Header for an insertion; null (reported by the allocator) when it cannot be made.
    _Data *_ensure_data() {
        if (!_data) {
            _data = memnew_allocator(_Data, A);
        }
        return _data;
    }

    // Frees a header left without elements by a failed insertion.
    void _release_empty_data() {
        if (_data && _data->size_cache == 0) {
            memdelete_allocator<_Data, A>(_data);
            _data = nullptr;
        }
    }

    Element *_new_element(const T &p_value) {
        if (!_ensure_data()) {
            return nullptr;
        }
        Element *n = memnew_allocator(Element, A);
        if (!n) {
            _release_empty_data();
            return nullptr;
        }
        n->value = p_value;
        n->data = _data;
        return n;
    }

    // Takes an element of this list out of the chain without freeing it; the count is kept.
    void _unlink(Element *p_I) {
        if (_data->first == p_I) {
            _data->first = p_I->next_ptr;
        }
        if (_data->last == p_I) {
            _data->last = p_I->prev_ptr;
        }
        if (p_I->prev_ptr) {
            p_I->prev_ptr->next_ptr = p_I->next_ptr;
        }
        if (p_I->next_ptr) {
            p_I->next_ptr->prev_ptr = p_I->prev_ptr;
        }
        p_I->next_ptr = nullptr;
        p_I->prev_ptr = nullptr;
    }

    // Links an unlinked element before p_where, or at the back when p_where is null.
    void _link_before(Element *p_I, Element *p_where) {
        if (!p_where) {
            p_I->prev_ptr = _data->last;
            p_I->next_ptr = nullptr;
            if (_data->last) {
                _data->last->next_ptr = p_I;
            }
            _data->last = p_I;
            if (!_data->first) {
                _data->first = p_I;
            }
            return;
        }
        p_I->next_ptr = p_where;
        p_I->prev_ptr = p_where->prev_ptr;
        if (p_where->prev_ptr) {
            p_where->prev_ptr->next_ptr = p_I;
        } else {
            _data->first = p_I;
        }
        p_where->prev_ptr = p_I;
    }

    template <class C> struct AuxiliaryComparator {
        C compare;
        _FORCE_INLINE_ bool operator()(const Element *p_a, const Element *p_b) const {
            return compare(p_a->value, p_b->value);
        }
    };

public:
    _FORCE_INLINE_ const Element *front() const { return _data ? _data->first : nullptr; }
    _FORCE_INLINE_ Element *front() { return _data ? _data->first : nullptr; }
    _FORCE_INLINE_ const Element *back() const { return _data ? _data->last : nullptr; }
    _FORCE_INLINE_ Element *back() { return _data ? _data->last : nullptr; }

    _FORCE_INLINE_ int size() const { return _data ? _data->size_cache : 0; }
    _FORCE_INLINE_ bool empty() const { return !_data || !_data->size_cache; }

    // The new element, or null when it could not be allocated (list unchanged).
    Element *push_back(const T &p_value) {
        Element *n = _new_element(p_value);
        if (!n) {
            return nullptr;
        }
        _link_before(n, nullptr);
        _data->size_cache++;
        return n;
    }

    void pop_back() {
        if (_data && _data->last) {
            erase(_data->last);
        }
    }

    Element *push_front(const T &p_value) {
        Element *n = _new_element(p_value);
        if (!n) {
            return nullptr;
        }
        _link_before(n, _data->first);
        _data->size_cache++;
        return n;
    }

    void pop_front() {
        if (_data && _data->first) {
            erase(_data->first);
        }
    }

    // Null p_element inserts at the back.
    Element *insert_after(Element *p_element, const T &p_value) {
        CRASH_COND(p_element && (!_data || p_element->data != _data));
        if (!p_element) {
            return push_back(p_value);
        }
        Element *n = _new_element(p_value);
        if (!n) {
            return nullptr;
        }
        _link_before(n, p_element->next_ptr);
        _data->size_cache++;
        return n;
    }

    // Null p_element inserts at the back.
    Element *insert_before(Element *p_element, const T &p_value) {
        CRASH_COND(p_element && (!_data || p_element->data != _data));
        if (!p_element) {
            return push_back(p_value);
        }
        Element *n = _new_element(p_value);
        if (!n) {
            return nullptr;
        }
        _link_before(n, p_element);
        _data->size_cache++;
        return n;
    }

    // First element equal to p_value, or null.
    template <class T_v> Element *find(const T_v &p_value) {
        for (Element *it = front(); it; it = it->next_ptr) {
            if (it->value == p_value) {
                return it;
            }
        }
        return nullptr;
    }

    template <class T_v> const Element *find(const T_v &p_value) const {
        for (const Element *it = front(); it; it = it->next_ptr) {
            if (it->value == p_value) {
                return it;
            }
        }
        return nullptr;
    }

    // False without a header; a null element or one of another list is reported and refused.
    bool erase(const Element *p_I) {
        if (!_data) {
            return false;
        }
        bool ret = _data->erase(p_I);
        if (_data->size_cache == 0) {
            memdelete_allocator<_Data, A>(_data);
            _data = nullptr;
        }
        return ret;
    }

    // Erases the first element equal to p_value; a list with elements but no match reports.
    bool erase(const T &p_value) {
        if (!_data) {
            return false;
        }
        return erase(find(p_value));
    }

    void clear() {
        while (front()) {
            erase(front());
        }
    }

    void move_to_back(Element *p_I) {
        ERR_FAIL_NULL(p_I);
        ERR_FAIL_COND(p_I->data != _data);
        if (_data->last == p_I) {
            return;
        }
        _unlink(p_I);
        _link_before(p_I, nullptr);
    }

    void move_to_front(Element *p_I) {
        ERR_FAIL_NULL(p_I);
        ERR_FAIL_COND(p_I->data != _data);
        if (_data->first == p_I) {
            return;
        }
        _unlink(p_I);
        _link_before(p_I, _data->first);
    }

    // Exchanges the places of two elements of this list; values are not copied.
    void swap(Element *p_A, Element *p_B) {
        ERR_FAIL_COND(!p_A || !p_B);
        ERR_FAIL_COND(p_A->data != _data);
        ERR_FAIL_COND(p_B->data != _data);
        if (p_A == p_B) {
            return;
        }
        Element *a_next = p_A->next_ptr;
        Element *b_next = p_B->next_ptr;
        if (a_next == p_B) {
            _unlink(p_B);
            _link_before(p_B, p_A);
        } else if (b_next == p_A) {
            _unlink(p_A);
            _link_before(p_A, p_B);
        } else {
            _unlink(p_A);
            _link_before(p_A, b_next);
            _unlink(p_B);
            _link_before(p_B, a_next);
        }
    }

    // Reverses the order by relinking; element pointers stay valid.
    void invert() {
        if (!_data) {
            return;
        }
        for (Element *it = _data->first; it; it = it->prev_ptr) {
            SWAP(it->next_ptr, it->prev_ptr);
        }
        SWAP(_data->first, _data->last);
    }

    // Walks from the front: linear time.
    T &operator[](int p_index) {
        CRASH_BAD_INDEX(p_index, size());
        Element *I = front();
        int c = 0;
        while (I) {
            if (c == p_index) {
                return I->value;
            }
            I = I->next_ptr;
            c++;
        }
        CRASH_NOW(); // the count disagrees with the chain
    }

    const T &operator[](int p_index) const {
        CRASH_BAD_INDEX(p_index, size());
        const Element *I = front();
        int c = 0;
        while (I) {
            if (c == p_index) {
                return I->value;
            }
            I = I->next_ptr;
            c++;
        }
        CRASH_NOW(); // the count disagrees with the chain
    }

    // Sorts by relinking through a temporary array of element pointers: values are never copied
    // and element pointers stay valid. Not stable beyond 16 elements.
    template <class C> void sort_custom() {
        int s = size();
        if (s < 2) {
            return;
        }
        Element **aux_buffer = memnew_arr(Element *, s);
        ERR_FAIL_COND(!aux_buffer);

        int idx = 0;
        for (Element *E = front(); E; E = E->next_ptr) {
            aux_buffer[idx] = E;
            idx++;
        }

        SortArray<Element *, AuxiliaryComparator<C>> sort;
        sort.sort(aux_buffer, s);

        _data->first = aux_buffer[0];
        aux_buffer[0]->prev_ptr = nullptr;
        aux_buffer[0]->next_ptr = aux_buffer[1];

        _data->last = aux_buffer[s - 1];
        aux_buffer[s - 1]->prev_ptr = aux_buffer[s - 2];
        aux_buffer[s - 1]->next_ptr = nullptr;

        for (int i = 1; i < s - 1; i++) {
            aux_buffer[i]->prev_ptr = aux_buffer[i - 1];
            aux_buffer[i]->next_ptr = aux_buffer[i + 1];
        }

        memdelete_arr(aux_buffer);
    }

    void sort() { sort_custom<Comparator<T>>(); }

    // Appends a copy of every value of p_list, in order.
    void push_back_list(const List &p_list) {
        for (const Element *it = p_list.front(); it; it = it->next_ptr) {
            push_back(it->value);
        }
    }

    void operator=(const List &p_list) {
        if (&p_list == this) {
            return;
        }
        clear();
        push_back_list(p_list);
    }

    List(const List &p_list) { push_back_list(p_list); }

    List() {}

    ~List() {
        clear();
        if (_data) {
            if (!_data->first) {
                // A header without elements: freed unless its count says otherwise.
                ERR_FAIL_COND(_data->size_cache);
                memdelete_allocator<_Data, A>(_data);
            }
        }
    }
};

#endif // VEXEL_LIST_H
