#ifndef VEXEL_RB_TREE_H
#define VEXEL_RB_TREE_H

// The balanced tree under Map and Set: a red-black tree whose elements are also threaded in key
// order (next/prev), so iteration and front/back need no search.
//
// The tree hangs from the left link of a root sentinel (black, links to the nil) that is made by the
// first insertion and freed when the tree empties; an empty tree holds no memory. All trees of one
// element type share one black nil element, made on first use and never written afterwards, so
// trees of one type may live on different threads. Element addresses never change while the element
// lives. Keys are ordered by C; KeyOf::get(const E *) gives an element's key. A failed allocation has
// been reported by the allocator; insert then answers null and the tree is unchanged.
//
// E derives from RBTreeLinks<E>, is made with its default constructor and lets RBTree call its
// private _copy_contents(const E &), which copies what a copy of the tree must hold (key, value).
// A container derives from the tree and adds how its elements are inserted.

#include <new>

#include "core/error/error_macros.h"
#include "core/os/memory.h"

template <class E, class K, class KeyOf, class C, class A> class RBTree;

// The links every element of a tree carries, before its own contents.
template <class E> class RBTreeLinks {
    template <class, class, class, class, class> friend class RBTree;

    int color = 0; // RBTree::RED
    E *right = nullptr;
    E *left = nullptr;
    E *parent = nullptr;
    E *_next = nullptr; // in key order; null at the ends
    E *_prev = nullptr;

public:
    _FORCE_INLINE_ const E *next() const { return _next; }
    _FORCE_INLINE_ E *next() { return _next; }
    _FORCE_INLINE_ const E *prev() const { return _prev; }
    _FORCE_INLINE_ E *prev() { return _prev; }
};

template <class E, class K, class KeyOf, class C, class A> class RBTree {
    enum Color { RED, BLACK };

    // The nil of this element type: black, its links to itself. Built in static storage and never
    // destroyed, so trees destroyed late during exit can still compare against it.
    static E *_get_nil() {
        alignas(E) static unsigned char storage[sizeof(E)];
        static E *nil = _make_nil(storage);
        return nil;
    }

    static E *_make_nil(void *p_storage) {
        E *nil = new (p_storage) E;
        nil->color = BLACK;
        nil->right = nil;
        nil->left = nil;
        nil->parent = nil;
        return nil;
    }

    static _FORCE_INLINE_ const K &_key(const E *p_element) { return KeyOf::get(p_element); }

    struct _Data {
        E *_root = nullptr; // sentinel; the tree root is its left child. Null while empty.
        E *_nil;
        int size_cache = 0;

        _FORCE_INLINE_ bool _create_root() {
            if (!_root) {
                _root = memnew_allocator(E, A);
                ERR_FAIL_COND_V(!_root, false);
                _root->parent = _root->left = _root->right = _nil;
                _root->color = BLACK;
            }
            return true;
        }

        void _free_root() {
            if (_root) {
                memdelete_allocator<E, A>(_root);
                _root = nullptr;
            }
        }

        _Data() : _nil(_get_nil()) {}

        ~_Data() { _free_root(); }
    };

    inline void _set_color(E *p_node, int p_color) {
        ERR_FAIL_COND(p_node == _data._nil && p_color == RED);
        if (p_node == _data._nil) {
            return; // already black; the shared nil is never written
        }
        p_node->color = p_color;
    }

    inline void _rotate_left(E *p_node) {
        E *r = p_node->right;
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

    inline void _rotate_right(E *p_node) {
        E *l = p_node->left;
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

    inline E *_successor(E *p_node) const {
        E *node = p_node;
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

    inline E *_predecessor(E *p_node) const {
        E *node = p_node;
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

    void _insert_rb_fix(E *p_new_node) {
        E *node = p_new_node;
        E *nparent = node->parent;
        E *ngrand_parent;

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

    void _erase_fix_rb(E *p_node) {
        E *root = _data._root->left;
        E *node = _data._nil;
        E *sibling = p_node;
        E *parent = sibling->parent;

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

    void _cleanup_tree(E *p_element) {
        if (p_element == _data._nil) {
            return;
        }
        _cleanup_tree(p_element->left);
        _cleanup_tree(p_element->right);
        memdelete_allocator<E, A>(p_element);
    }

    // Unlinks and deletes p_node, which must be an element of this tree.
    void _erase(E *p_node) {
        // rp: the element that leaves its place, p_node itself or its in-order successor.
        E *rp = ((p_node->left == _data._nil) || (p_node->right == _data._nil)) ? p_node : p_node->_next;
        // Checked before anything is relinked, so a broken tree is left as it was.
        ERR_FAIL_COND(rp == _data._nil);
        E *node = (rp->left == _data._nil) ? rp->right : rp->left;

        E *sibling;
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

        memdelete_allocator<E, A>(p_node);
        _data.size_cache--;
        if (_data.size_cache == 0) {
            _data._free_root();
        }
        ERR_FAIL_COND(_data._nil->color == RED);
    }

    E *_find(const K &p_key) const {
        if (!_data._root) {
            return nullptr;
        }
        E *node = _data._root->left;
        C less;
        while (node != _data._nil) {
            if (less(p_key, _key(node))) {
                node = node->left;
            } else if (less(_key(node), p_key)) {
                node = node->right;
            } else {
                return node;
            }
        }
        return nullptr;
    }

    // Greatest key not above p_key, or null.
    E *_find_closest(const K &p_key) const {
        if (!_data._root) {
            return nullptr;
        }
        E *node = _data._root->left;
        E *prev = nullptr;
        C less;
        while (node != _data._nil) {
            prev = node;
            if (less(p_key, _key(node))) {
                node = node->left;
            } else if (less(_key(node), p_key)) {
                node = node->right;
            } else {
                return node;
            }
        }
        if (prev == nullptr) {
            return nullptr;
        }
        if (less(p_key, _key(prev))) {
            prev = prev->_prev;
        }
        return prev;
    }

    void _copy_from(const RBTree &p_other) {
        clear();
        for (const E *I = p_other.front(); I; I = I->_next) {
            bool added;
            _find_or_add(
                _key(I), [I](E *p_new) { p_new->_copy_contents(*I); }, added);
        }
    }

protected:
    _Data _data;

    // The element of p_key. When there is none, a new element is given its contents (p_key among
    // them) by p_fill(E *) and linked in, and r_added is set. Null when out of memory.
    template <class F> E *_find_or_add(const K &p_key, const F &p_fill, bool &r_added) {
        r_added = false;
        if (!_data._create_root()) {
            return nullptr;
        }
        E *new_parent = _data._root;
        E *node = _data._root->left;
        C less;

        while (node != _data._nil) {
            new_parent = node;
            if (less(p_key, _key(node))) {
                node = node->left;
            } else if (less(_key(node), p_key)) {
                node = node->right;
            } else {
                return node;
            }
        }

        E *new_node = memnew_allocator(E, A);
        if (!new_node) {
            if (_data.size_cache == 0) {
                _data._free_root();
            }
            return nullptr;
        }
        new_node->parent = new_parent;
        new_node->right = _data._nil;
        new_node->left = _data._nil;
        p_fill(new_node);

        if (new_parent == _data._root || less(p_key, _key(new_parent))) {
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
        r_added = true;
        return new_node;
    }

public:
    const E *find(const K &p_key) const { return _find(p_key); }
    E *find(const K &p_key) { return _find(p_key); }

    // Element of the greatest key not above p_key, or null.
    const E *find_closest(const K &p_key) const { return _find_closest(p_key); }
    E *find_closest(const K &p_key) { return _find_closest(p_key); }

    bool has(const K &p_key) const { return _find(p_key) != nullptr; }

    // Element of the smallest key not below p_key, or null.
    E *lower_bound(const K &p_key) const {
        if (!_data._root) {
            return nullptr;
        }
        E *node = _data._root->left;
        E *pos = nullptr;
        C less;
        while (node != _data._nil) {
            if (less(_key(node), p_key)) {
                node = node->right;
            } else {
                pos = node;
                node = node->left;
            }
        }
        return pos;
    }

    // True when an element was removed. An element that is not in this tree is refused.
    bool erase(E *p_element) {
        if (!_data._root || !p_element) {
            return false;
        }
        ERR_FAIL_COND_V(_find(_key(p_element)) != p_element, false);
        _erase(p_element);
        return true;
    }

    bool erase(const K &p_key) {
        E *e = _find(p_key);
        if (!e) {
            return false;
        }
        _erase(e);
        return true;
    }

    E *front() const {
        if (!_data._root) {
            return nullptr;
        }
        E *e = _data._root->left;
        if (e == _data._nil) {
            return nullptr;
        }
        while (e->left != _data._nil) {
            e = e->left;
        }
        return e;
    }

    E *back() const {
        if (!_data._root) {
            return nullptr;
        }
        E *e = _data._root->left;
        if (e == _data._nil) {
            return nullptr;
        }
        while (e->right != _data._nil) {
            e = e->right;
        }
        return e;
    }

    _FORCE_INLINE_ bool empty() const { return _data.size_cache == 0; }
    _FORCE_INLINE_ int size() const { return _data.size_cache; }

    void clear() {
        if (!_data._root) {
            return;
        }
        _cleanup_tree(_data._root->left);
        _data._root->left = _data._nil;
        _data.size_cache = 0;
        _data._free_root();
    }

    void operator=(const RBTree &p_other) {
        if (&p_other == this) {
            return;
        }
        _copy_from(p_other);
    }

    RBTree(const RBTree &p_other) { _copy_from(p_other); }
    _FORCE_INLINE_ RBTree() {}
    ~RBTree() { clear(); }
};

#endif // VEXEL_RB_TREE_H
