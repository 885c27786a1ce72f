#ifndef VEXEL_MAP_H
#define VEXEL_MAP_H

// Ordered map on the red-black tree of core/templates/rb_tree.h: elements are threaded in key order
// (next/prev), so iteration and front/back need no search. An empty map holds no memory; element
// addresses never change while the element lives; maps of one type may live on different threads.
// Keys are ordered by C (the key type's less-than by default). A failed allocation has been reported
// by the allocator; insert then answers null and the map is unchanged.

#include "core/templates/rb_tree.h"

template <class K, class V> class MapElement : public RBTreeLinks<MapElement<K, V>> {
    template <class, class, class, class> friend class Map;
    template <class, class, class, class, class> friend class RBTree;

    K _key;
    V _value;

    MapElement() {}
    void _copy_contents(const MapElement &p_from) {
        _key = p_from._key;
        _value = p_from._value;
    }

public:
    _FORCE_INLINE_ const K &key() const { return _key; }
    _FORCE_INLINE_ V &value() { return _value; }
    _FORCE_INLINE_ const V &value() const { return _value; }
    _FORCE_INLINE_ V &get() { return _value; }
    _FORCE_INLINE_ const V &get() const { return _value; }
};

template <class K, class V> struct MapElementKey {
    static _FORCE_INLINE_ const K &get(const MapElement<K, V> *p_element) { return p_element->key(); }
};

// Finding, erasing, iterating and copying come from the tree; a map adds values.
template <class K, class V, class C = Comparator<K>, class A = DefaultAllocator>
class Map : public RBTree<MapElement<K, V>, K, MapElementKey<K, V>, C, A> {
    typedef RBTree<MapElement<K, V>, K, MapElementKey<K, V>, C, A> Tree;
    using Tree::_data;

public:
    typedef MapElement<K, V> Element;

    // An existing key takes the new value. Null when the element could not be allocated.
    Element *insert(const K &p_key, const V &p_value) {
        bool added;
        Element *e = Tree::_find_or_add(
            p_key,
            [&](Element *p_new) {
                p_new->_key = p_key;
                p_new->_value = p_value;
            },
            added);
        if (e && !added) {
            e->_value = p_value;
        }
        return e;
    }

    // Missing keys are a programming error here: fatal.
    const V &operator[](const K &p_key) const {
        CRASH_COND(!_data._root);
        const Element *e = Tree::find(p_key);
        CRASH_COND(!e);
        return e->_value;
    }

    // A missing key is inserted with a default-constructed value. Running out of memory is fatal:
    // no reference could be returned.
    V &operator[](const K &p_key) {
        Element *e = Tree::find(p_key);
        if (!e) {
            e = insert(p_key, V());
        }
        CRASH_COND(!e);
        return e->_value;
    }
};

#endif // VEXEL_MAP_H
