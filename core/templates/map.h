#ifndef VEXEL_MAP_H
#define VEXEL_MAP_H

// Ordered map: a red-black tree whose elements are also threaded in key order (next/prev), so
// iteration and front/back need no search.
//
// The tree hangs from the left link of a root sentinel (black, links to the nil) that is made by the
// first insertion and freed when the map empties; an empty map holds no memory. All maps of one type
// share one black nil element, made on first use and never written afterwards, so maps of one type
// may live on different threads. Element addresses never change while the element lives. Keys are
// ordered by C (the key type's less-than by default). A failed allocation has been reported by the
// allocator; insert then answers null and the map is unchanged.

#include <new>

#include "core/error/error_macros.h"
#include "core/os/memory.h"

template <class K, class V, class C = Comparator<K>, class A = DefaultAllocator> class Map {
    enum Color { RED, BLACK };

public:
    class Element {
    private:
        friend class Map<K, V, C, A>;

        int color = RED;
        Element *right = nullptr;
        Element *left = nullptr;
        Element *parent = nullptr;
        Element *_next = nullptr; // in key order; null at the ends
        Element *_prev = nullptr;
        K _key;
        V _value;

        Element() {}

    public:
        _FORCE_INLINE_ const Element *next() const { return _next; }
        _FORCE_INLINE_ Element *next() { return _next; }
        _FORCE_INLINE_ const Element *prev() const { return _prev; }
        _FORCE_INLINE_ Element *prev() { return _prev; }
        _FORCE_INLINE_ const K &key() const { return _key; }
        _FORCE_INLINE_ V &value() { return _value; }
        _FORCE_INLINE_ const V &value() const { return _value; }
        _FORCE_INLINE_ V &get() { return _value; }
        _FORCE_INLINE_ const V &get() const { return _value; }
    };

private:
    // The nil of this map type: black, its links to itself. Built in static storage and never
    // destroyed, so maps destroyed late during exit can still compare against it.
    static Element *_get_nil() {
        alignas(Element) static unsigned char storage[sizeof(Element)];
        static Element *nil = _make_nil(storage);
        return nil;
    }

    static Element *_make_nil(void *p_storage) {
        Element *nil = new (p_storage) Element;
        nil->color = BLACK;
        nil->right = nil;
        nil->left = nil;
        nil->parent = nil;
        return nil;
    }

    struct _Data {
        Element *_root = nullptr; // sentinel; the tree root is its left child. Null while empty.
        Element *_nil;
        int size_cache = 0;

        _FORCE_INLINE_ bool _create_root() {
            if (!_root) {
                _root = memnew_allocator(Element, A);
                ERR_FAIL_COND_V(!_root, false);
                _root->parent = _root->left = _root->right = _nil;
                _root->color = BLACK;
            }
            return true;
        }

        void _free_root() {
            if (_root) {
                memdelete_allocator<Element, A>(_root);
                _root = nullptr;
            }
        }

        _Data() : _nil(_get_nil()) {}

        ~_Data() { _free_root(); }
    };

    _Data _data;

    inline void _set_color(Element *p_node, int p_color) {
        ERR_FAIL_COND(p_node == _data._nil && p_color == RED);
        if (p_node == _data._nil) {
            return; // already black; the shared nil is never written
        }
        p_node->color = p_color;
    }

    inline void _rotate_left(Element *p_node) {
        Element *r = p_node->right;
        p_node->right = r->left;
        if (r->left != _data._nil) {
            r->left->parent = p_node;
        }
        r->parent = p_node->parent;
        if (p_node == p_node->parent->left) {
            p_node->parent->left = r;
        } else {
            p_node->parent->right = r;
        }
        r->left = p_node;
        p_node->parent = r;
    }

    inline void _rotate_right(Element *p_node) {
        Element *l = p_node->left;
        p_node->left = l->right;
        if (l->right != _data._nil) {
            l->right->parent = p_node;
        }
        l->parent = p_node->parent;
        if (p_node == p_node->parent->right) {
            p_node->parent->right = l;
        } else {
            p_node->parent->left = l;
        }
        l->right = p_node;
        p_node->parent = l;
    }

    inline Element *_successor(Element *p_node) const {
        Element *node = p_node;
        if (node->right != _data._nil) {
            node = node->right;
            while (node->left != _data._nil) {
                node = node->left;
            }
            return node;
        }
        while (node == node->parent->right) {
            node = node->parent;
        }
        if (node->parent == _data._root) {
            return nullptr;
        }
        return node->parent;
    }

    inline Element *_predecessor(Element *p_node) const {
        Element *node = p_node;
        if (node->left != _data._nil) {
            node = node->left;
            while (node->right != _data._nil) {
                node = node->right;
            }
            return node;
        }
        while (node == node->parent->left) {
            node = node->parent;
        }
        if (node == _data._root) {
            return nullptr;
        }
        return node->parent;
    }

    Element *_find(const K &p_key) const {
        if (!_data._root) {
            return nullptr;
        }
        Element *node = _data._root->left;
        C less;
        while (node != _data._nil) {
            if (less(p_key, node->_key)) {
                node = node->left;
            } else if (less(node->_key, p_key)) {
                node = node->right;
            } else {
                return node;
            }
        }
        return nullptr;
    }

    // Greatest key not above p_key, or null.
    Element *_find_closest(const K &p_key) const {
        if (!_data._root) {
            return nullptr;
        }
        Element *node = _data._root->left;
        Element *prev = nullptr;
        C less;
        while (node != _data._nil) {
            prev = node;
            if (less(p_key, node->_key)) {
                node = node->left;
            } else if (less(node->_key, p_key)) {
                node = node->right;
            } else {
                return node;
            }
        }
        if (prev == nullptr) {
            return nullptr;
        }
        if (less(p_key, prev->_key)) {
            prev = prev->_prev;
        }
        return prev;
    }

    void _insert_rb_fix(Element *p_new_node) {
        Element *node = p_new_node;
        Element *nparent = node->parent;
        Element *ngrand_parent;

        while (nparent->color == RED) {
            ngrand_parent = nparent->parent;
            if (nparent == ngrand_parent->left) {
                if (ngrand_parent->right->color == RED) {
                    _set_color(nparent, BLACK);
                    _set_color(ngrand_parent->right, BLACK);
                    _set_color(ngrand_parent, RED);
                    node = ngrand_parent;
                    nparent = node->parent;
                } else {
                    if (node == nparent->right) {
                        _rotate_left(nparent);
                        node = nparent;
                        nparent = node->parent;
                    }
                    _set_color(nparent, BLACK);
                    _set_color(ngrand_parent, RED);
                    _rotate_right(ngrand_parent);
                }
            } else {
                if (ngrand_parent->left->color == RED) {
                    _set_color(nparent, BLACK);
                    _set_color(ngrand_parent->left, BLACK);
                    _set_color(ngrand_parent, RED);
                    node = ngrand_parent;
                    nparent = node->parent;
                } else {
                    if (node == nparent->left) {
                        _rotate_right(nparent);
                        node = nparent;
                        nparent = node->parent;
                    }
                    _set_color(nparent, BLACK);
                    _set_color(ngrand_parent, RED);
                    _rotate_left(ngrand_parent);
                }
            }
        }

        _set_color(_data._root->left, BLACK);
    }

    // The element of p_key, given p_value when it is new or already there; null when out of memory.
    Element *_insert(const K &p_key, const V &p_value) {
        if (!_data._create_root()) {
            return nullptr;
        }
        Element *new_parent = _data._root;
        Element *node = _data._root->left;
        C less;

        while (node != _data._nil) {
            new_parent = node;
            if (less(p_key, node->_key)) {
                node = node->left;
            } else if (less(node->_key, p_key)) {
                node = node->right;
            } else {
                node->_value = p_value;
                return node;
            }
        }

        Element *new_node = memnew_allocator(Element, A);
        if (!new_node) {
            if (_data.size_cache == 0) {
                _data._free_root();
            }
            return nullptr;
        }
        new_node->parent = new_parent;
        new_node->right = _data._nil;
        new_node->left = _data._nil;
        new_node->_key = p_key;
        new_node->_value = p_value;

        if (new_parent == _data._root || less(p_key, new_parent->_key)) {
            new_parent->left = new_node;
        } else {
            new_parent->right = new_node;
        }

        new_node->_next = _successor(new_node);
        new_node->_prev = _predecessor(new_node);
        if (new_node->_next) {
            new_node->_next->_prev = new_node;
        }
        if (new_node->_prev) {
            new_node->_prev->_next = new_node;
        }

        _data.size_cache++;
        _insert_rb_fix(new_node);
        return new_node;
    }

    void _erase_fix_rb(Element *p_node) {
        Element *root = _data._root->left;
        Element *node = _data._nil;
        Element *sibling = p_node;
        Element *parent = sibling->parent;

        while (node != root) { // a red element met on the way ends the walk
            if (sibling->color == RED) {
                _set_color(sibling, BLACK);
                _set_color(parent, RED);
                if (sibling == parent->right) {
                    sibling = sibling->left;
                    _rotate_left(parent);
                } else {
                    sibling = sibling->right;
                    _rotate_right(parent);
                }
            }
            if ((sibling->left->color == BLACK) && (sibling->right->color == BLACK)) {
                _set_color(sibling, RED);
                if (parent->color == RED) {
                    _set_color(parent, BLACK);
                    break;
                }
                node = parent;
                parent = node->parent;
                sibling = (node == parent->left) ? parent->right : parent->left;
            } else {
                if (sibling == parent->right) {
                    if (sibling->right->color == BLACK) {
                        _set_color(sibling->left, BLACK);
                        _set_color(sibling, RED);
                        _rotate_right(sibling);
                        sibling = sibling->parent;
                    }
                    _set_color(sibling, parent->color);
                    _set_color(parent, BLACK);
                    _set_color(sibling->right, BLACK);
                    _rotate_left(parent);
                    break;
                } else {
                    if (sibling->left->color == BLACK) {
                        _set_color(sibling->right, BLACK);
                        _set_color(sibling, RED);
                        _rotate_left(sibling);
                        sibling = sibling->parent;
                    }
                    _set_color(sibling, parent->color);
                    _set_color(parent, BLACK);
                    _set_color(sibling->left, BLACK);
                    _rotate_right(parent);
                    break;
                }
            }
        }

        ERR_FAIL_COND(_data._nil->color != BLACK);
    }

    void _erase(Element *p_node) {
        // rp: the element that leaves its place, p_node itself or its in-order successor.
        Element *rp = ((p_node->left == _data._nil) || (p_node->right == _data._nil)) ? p_node : p_node->_next;
        // Checked before anything is relinked, so a broken tree is left as it was.
        ERR_FAIL_COND(rp == _data._nil);
        Element *node = (rp->left == _data._nil) ? rp->right : rp->left;

        Element *sibling;
        if (rp == rp->parent->left) {
            rp->parent->left = node;
            sibling = rp->parent->right;
        } else {
            rp->parent->right = node;
            sibling = rp->parent->left;
        }

        if (node->color == RED) {
            node->parent = rp->parent;
            _set_color(node, BLACK);
        } else if (rp->color == BLACK && rp->parent != _data._root) {
            _erase_fix_rb(sibling);
        }

        if (rp != p_node) {
            rp->left = p_node->left;
            rp->right = p_node->right;
            rp->parent = p_node->parent;
            _set_color(rp, p_node->color);
            if (p_node->left != _data._nil) {
                p_node->left->parent = rp;
            }
            if (p_node->right != _data._nil) {
                p_node->right->parent = rp;
            }
            if (p_node == p_node->parent->left) {
                p_node->parent->left = rp;
            } else {
                p_node->parent->right = rp;
            }
        }

        if (p_node->_next) {
            p_node->_next->_prev = p_node->_prev;
        }
        if (p_node->_prev) {
            p_node->_prev->_next = p_node->_next;
        }

        memdelete_allocator<Element, A>(p_node);
        _data.size_cache--;
        if (_data.size_cache == 0) {
            _data._free_root();
        }
        ERR_FAIL_COND(_data._nil->color == RED);
    }

    void _cleanup_tree(Element *p_element) {
        if (p_element == _data._nil) {
            return;
        }
        _cleanup_tree(p_element->left);
        _cleanup_tree(p_element->right);
        memdelete_allocator<Element, A>(p_element);
    }

    void _copy_from(const Map &p_map) {
        clear();
        for (const Element *I = p_map.front(); I; I = I->_next) {
            insert(I->_key, I->_value);
        }
    }

public:
    const Element *find(const K &p_key) const { return _find(p_key); }
    Element *find(const K &p_key) { return _find(p_key); }

    // Element of the greatest key not above p_key, or null.
    const Element *find_closest(const K &p_key) const { return _find_closest(p_key); }
    Element *find_closest(const K &p_key) { return _find_closest(p_key); }

    // Element of the smallest key not below p_key, or null.
    Element *lower_bound(const K &p_key) const {
        if (!_data._root) {
            return nullptr;
        }
        Element *node = _data._root->left;
        Element *pos = nullptr;
        C less;
        while (node != _data._nil) {
            if (less(node->_key, p_key)) {
                node = node->right;
            } else {
                pos = node;
                node = node->left;
            }
        }
        return pos;
    }

    bool has(const K &p_key) const { return _find(p_key) != nullptr; }

    // An existing key takes the new value. Null when the element could not be allocated.
    Element *insert(const K &p_key, const V &p_value) { return _insert(p_key, p_value); }

    // True when an element was removed. An element that is not in this map is refused.
    bool erase(Element *p_element) {
        if (!_data._root || !p_element) {
            return false;
        }
        ERR_FAIL_COND_V(_find(p_element->_key) != p_element, false);
        _erase(p_element);
        return true;
    }

    bool erase(const K &p_key) {
        Element *e = _find(p_key);
        if (!e) {
            return false;
        }
        _erase(e);
        return true;
    }

    // Missing keys are a programming error here: fatal.
    const V &operator[](const K &p_key) const {
        CRASH_COND(!_data._root);
        const Element *e = _find(p_key);
        CRASH_COND(!e);
        return e->_value;
    }

    // A missing key is inserted with a default-constructed value. Running out of memory is fatal:
    // no reference could be returned.
    V &operator[](const K &p_key) {
        Element *e = _find(p_key);
        if (!e) {
            e = _insert(p_key, V());
        }
        CRASH_COND(!e);
        return e->_value;
    }

    Element *front() const {
        if (!_data._root) {
            return nullptr;
        }
        Element *e = _data._root->left;
        if (e == _data._nil) {
            return nullptr;
        }
        while (e->left != _data._nil) {
            e = e->left;
        }
        return e;
    }

    Element *back() const {
        if (!_data._root) {
            return nullptr;
        }
        Element *e = _data._root->left;
        if (e == _data._nil) {
            return nullptr;
        }
        while (e->right != _data._nil) {
            e = e->right;
        }
        return e;
    }

    inline bool empty() const { return _data.size_cache == 0; }
    inline int size() const { return _data.size_cache; }

    void clear() {
        if (!_data._root) {
            return;
        }
        _cleanup_tree(_data._root->left);
        _data._root->left = _data._nil;
        _data.size_cache = 0;
        _data._free_root();
    }

    void operator=(const Map &p_map) {
        if (&p_map == this) {
            return;
        }
        _copy_from(p_map);
    }

    Map(const Map &p_map) { _copy_from(p_map); }

    _FORCE_INLINE_ Map() {}

    ~Map() { clear(); }
};

#endif // VEXEL_MAP_H
