#ifndef VEXEL_SELF_LIST_H
#define VEXEL_SELF_LIST_H

// Intrusive doubly linked list: an object embeds one SelfList element per list it can join, and the
// element points back at its owner. Joining and leaving allocate nothing; leaving takes constant
// time. The list owns nothing, it only links elements.
//
// An element that is already on a list is refused by add; one that is not on this list is refused by
// remove; both report and change nothing. An element destroyed while listed leaves its list first,
// and a list destroyed with elements left reports and unlinks them, so no pointer is left dangling.

#include "core/error/error_macros.h"

template <class T> class SelfList {
public:
    class List {
        SelfList<T> *_first = nullptr;
        SelfList<T> *_last = nullptr;

    public:
        // Links p_elem at the front.
        void add(SelfList<T> *p_elem) {
            ERR_FAIL_NULL(p_elem);
            ERR_FAIL_COND(p_elem->_root);

            p_elem->_root = this;
            p_elem->_next = _first;
            p_elem->_prev = nullptr;

            if (_first) {
                _first->_prev = p_elem;
            } else {
                _last = p_elem;
            }
            _first = p_elem;
        }

        // Links p_elem at the back.
        void add_last(SelfList<T> *p_elem) {
            ERR_FAIL_NULL(p_elem);
            ERR_FAIL_COND(p_elem->_root);

            p_elem->_root = this;
            p_elem->_prev = _last;
            p_elem->_next = nullptr;

            if (_last) {
                _last->_next = p_elem;
            } else {
                _first = p_elem;
            }
            _last = p_elem;
        }

        void remove(SelfList<T> *p_elem) {
            ERR_FAIL_NULL(p_elem);
            ERR_FAIL_COND(p_elem->_root != this);

            if (p_elem->_next) {
                p_elem->_next->_prev = p_elem->_prev;
            }
            if (p_elem->_prev) {
                p_elem->_prev->_next = p_elem->_next;
            }
            if (_first == p_elem) {
                _first = p_elem->_next;
            }
            if (_last == p_elem) {
                _last = p_elem->_prev;
            }

            p_elem->_next = nullptr;
            p_elem->_prev = nullptr;
            p_elem->_root = nullptr;
        }

        _FORCE_INLINE_ SelfList<T> *first() { return _first; }
        _FORCE_INLINE_ const SelfList<T> *first() const { return _first; }

        List() {}
        List(const List &) = delete; // elements name their list by address
        List &operator=(const List &) = delete;

        ~List() {
            if (unlikely(_first != nullptr)) {
                _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"_first != nullptr\" is true.");
                // The owners outlive this list: unlink them, or their elements would still name it.
                while (_first) {
                    remove(_first);
                }
            }
        }
    };

private:
    List *_root = nullptr; // the list this element is on, or null
    T *_self;              // the owner; fixed at construction
    SelfList<T> *_next = nullptr;
    SelfList<T> *_prev = nullptr;

public:
    _FORCE_INLINE_ bool in_list() const { return _root; }
    _FORCE_INLINE_ SelfList<T> *next() { return _next; }
    _FORCE_INLINE_ SelfList<T> *prev() { return _prev; }
    _FORCE_INLINE_ const SelfList<T> *next() const { return _next; }
    _FORCE_INLINE_ const SelfList<T> *prev() const { return _prev; }
    _FORCE_INLINE_ T *self() const { return _self; }

    _FORCE_INLINE_ SelfList(T *p_self) : _self(p_self) {}
    SelfList(const SelfList &) = delete; // a copy would share another element's links
    SelfList &operator=(const SelfList &) = delete;

    _FORCE_INLINE_ ~SelfList() {
        if (_root) {
            _root->remove(this);
        }
    }
};

#endif // VEXEL_SELF_LIST_H
