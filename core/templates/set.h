#ifndef VEXEL_SET_H
#define VEXEL_SET_H

// Ordered set on the red-black tree of core/templates/rb_tree.h, each element its own key: elements
// are threaded in order (next/prev), so iteration and front/back need no search. An empty set holds
// no memory; element addresses never change while the element lives; sets of one type may live on
// different threads. Values are ordered by C (the type's less-than by default). A failed allocation
// has been reported by the allocator; insert then answers null and the set is unchanged.

#include "core/templates/rb_tree.h"

template <class T> class SetElement : public RBTreeLinks<SetElement<T>> {
    template <class, class, class> friend class Set;
    template <class, class, class, class, class> friend class RBTree;

    T value;

    SetElement() {}
    void _copy_contents(const SetElement &p_from) { value = p_from.value; }

public:
    _FORCE_INLINE_ const T &get() const { return value; }
};

template <class T> struct SetElementKey {
    static _FORCE_INLINE_ const T &get(const SetElement<T> *p_element) { return p_element->get(); }
};

// Finding, erasing, iterating and copying come from the tree; a set adds only its insert.
template <class T, class C = Comparator<T>, class A = DefaultAllocator>
class Set : public RBTree<SetElement<T>, T, SetElementKey<T>, C, A> {
    typedef RBTree<SetElement<T>, T, SetElementKey<T>, C, A> Tree;

public:
    typedef SetElement<T> Element;

    // The element of p_value, new or already there (nothing changes then); null when it could not
    // be allocated.
    Element *insert(const T &p_value) {
        bool added;
        return Tree::_find_or_add(
            p_value, [&](Element *p_new) { p_new->value = p_value; }, added);
    }
};

#endif // VEXEL_SET_H
