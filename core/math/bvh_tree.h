#ifndef VEXEL_BVH_TREE_H
#define VEXEL_BVH_TREE_H

// The box tree under the 2D and the 3D BVH broad phases. It is one template over the box type
// because both broad phases need exactly the same tree (leaves of 128 items, height-balancing
// rotations, deferred leaf refits, one reinsertion per step): two copies would drift apart.
//
// Two trees share all tables: tree 0 holds the static items, tree 1 the others. Items, nodes and
// leaves are records in pools named by 32-bit ids (never by address: the tables move when they
// grow). Each pool slot carries an in-use flag, so that a second free of one id is refused instead
// of putting the id on the free list twice and later handing one slot to two live items.
//
// Boxes are stored "folded": the lower corner, then the upper corner negated, so that overlap,
// containment and merge are comparisons or minimums of like components.

#include "core/error/error_macros.h"
#include "core/math/aabb.h"
#include "core/math/rect2.h"
#include "core/os/mutex.h"
#include "core/templates/local_vector.h"

#include <cfloat>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Held by a BVH broad phase's locking operations for their whole run when the broad phase was made
// with "rendering/threads/thread_safe_bvh" on; with it off nothing is locked. The mutex is
// recursive, so a pair callback that calls back into the same broad phase does not block.
// Contention is reported once per contended call (it is benign) and then waited out.
class BVHLockedFunction {
    const Mutex *locked = nullptr;

public:
    BVHLockedFunction(const Mutex &p_mutex, bool p_thread_safe) {
        if (!p_thread_safe) {
            return;
        }
        if (p_mutex.try_lock() != OK) {
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Info : multithread BVH access detected (benign)", "",
                             ERR_HANDLER_WARNING);
            p_mutex.lock();
        }
        locked = &p_mutex;
    }
    ~BVHLockedFunction() {
        if (locked) {
            locked->unlock();
        }
    }
    BVHLockedFunction(const BVHLockedFunction &) = delete;
    BVHLockedFunction &operator=(const BVHLockedFunction &) = delete;
};

// A pool of records with recycled ids: the last freed id is the next one handed out.
template <class T> class BVHPool {
    LocalVector<T> list;
    LocalVector<uint32_t> free_ids;
    LocalVector<uint8_t> in_use;
    uint32_t used = 0;

public:
    // A reused record keeps its old contents; the caller sets what it relies on.
    uint32_t request() {
        uint32_t id;
        if (free_ids.size()) {
            id = free_ids[free_ids.size() - 1];
            free_ids.resize(free_ids.size() - 1);
        } else {
            id = list.size();
            list.push_back(T());
            in_use.push_back(0);
        }
        in_use[id] = 1;
        used++;
        return id;
    }

    // False (with a report) for an id out of range or not in use: nothing is pushed then.
    bool free(uint32_t p_id) {
        ERR_FAIL_UNSIGNED_INDEX_V(p_id, list.size(), false);
        ERR_FAIL_COND_V_MSG(!in_use[p_id], false, "_used_size has become out of sync, have you double freed an item?");
        in_use[p_id] = 0;
        free_ids.push_back(p_id);
        used--;
        return true;
    }

    _FORCE_INLINE_ bool is_in_use(uint32_t p_id) const { return p_id < in_use.size() && in_use[p_id]; }
    _FORCE_INLINE_ uint32_t size() const { return list.size(); }
    _FORCE_INLINE_ uint32_t used_size() const { return used; }
    _FORCE_INLINE_ T &operator[](uint32_t p_id) { return list[p_id]; }
    _FORCE_INLINE_ const T &operator[](uint32_t p_id) const { return list[p_id]; }
};

template <int DIM> struct BVHFoldedBox {
    float lower[DIM];
    float upper_negated[DIM]; // right after lower: the leaf scans read a box as 2 * DIM floats

    static BVHFoldedBox empty() {
        BVHFoldedBox b;
        for (int i = 0; i < DIM; i++) {
            b.lower[i] = FLT_MAX;
            b.upper_negated[i] = FLT_MAX;
        }
        return b;
    }
    _FORCE_INLINE_ void merge(const BVHFoldedBox &p_other) {
        for (int i = 0; i < DIM; i++) {
            lower[i] = MIN(lower[i], p_other.lower[i]);
            upper_negated[i] = MIN(upper_negated[i], p_other.upper_negated[i]);
        }
    }
    _FORCE_INLINE_ BVHFoldedBox grown(float p_by) const {
        BVHFoldedBox b = *this;
        for (int i = 0; i < DIM; i++) {
            b.lower[i] -= p_by;
            b.upper_negated[i] -= p_by;
        }
        return b;
    }
    // Touching counts as within.
    _FORCE_INLINE_ bool is_within(const BVHFoldedBox &p_outer) const {
        for (int i = 0; i < DIM; i++) {
            if (lower[i] < p_outer.lower[i] || upper_negated[i] < p_outer.upper_negated[i]) {
                return false;
            }
        }
        return true;
    }
    // Closed test: touching edges overlap.
    _FORCE_INLINE_ bool overlaps(const BVHFoldedBox &p_other) const {
        for (int i = 0; i < DIM; i++) {
            if (lower[i] > -p_other.upper_negated[i] || -upper_negated[i] < p_other.lower[i]) {
                return false;
            }
        }
        return true;
    }
    // The same test without branches, for scanning a leaf's boxes in a tight loop.
    _FORCE_INLINE_ bool overlaps_flat(const BVHFoldedBox &p_other) const {
        bool o = true;
        for (int i = 0; i < DIM; i++) {
            o &= (lower[i] <= -p_other.upper_negated[i]) & (-upper_negated[i] >= p_other.lower[i]);
        }
        return o;
    }
    // Any component below the other's: this box reaches outside it.
    _FORCE_INLINE_ bool reaches_outside(const BVHFoldedBox &p_outer) const { return !is_within(p_outer); }
};

// What the tree needs of a box type: its dimension and the conversions.
template <class B> struct BVHBoxTraits;

template <> struct BVHBoxTraits<Rect2> {
    static constexpr int DIM = 2;
    typedef Vector2 Point;
    static BVHFoldedBox<2> fold(const Rect2 &p_r) {
        BVHFoldedBox<2> b;
        b.lower[0] = p_r.position.x;
        b.lower[1] = p_r.position.y;
        b.upper_negated[0] = -(p_r.position.x + p_r.size.x);
        b.upper_negated[1] = -(p_r.position.y + p_r.size.y);
        return b;
    }
    static Rect2 unfold(const BVHFoldedBox<2> &p_b) {
        return Rect2(p_b.lower[0], p_b.lower[1], -p_b.upper_negated[0] - p_b.lower[0],
                     -p_b.upper_negated[1] - p_b.lower[1]);
    }
    static float point_axis(const Vector2 &p_p, int p_axis) { return p_p[p_axis]; }
    // Stored bounds enclose new ones with both far sides inclusive.
    static bool encloses(const Rect2 &p_outer, const Rect2 &p_inner) {
        return p_inner.position.x >= p_outer.position.x && p_inner.position.y >= p_outer.position.y &&
               p_inner.position.x + p_inner.size.x <= p_outer.position.x + p_outer.size.x &&
               p_inner.position.y + p_inner.size.y <= p_outer.position.y + p_outer.size.y;
    }
    static float size_sum(const Rect2 &p_r) { return p_r.size.x + p_r.size.y; }
    static float shrink_threshold(float p_margin) { return ((p_margin + p_margin) + (p_margin + p_margin)) * 1.1f; }
    static constexpr float DEFAULT_SHRINK = 0.44f;
};

template <> struct BVHBoxTraits<AABB> {
    static constexpr int DIM = 3;
    typedef Vector3 Point;
    static BVHFoldedBox<3> fold(const AABB &p_a) {
        BVHFoldedBox<3> b;
        for (int i = 0; i < 3; i++) {
            b.lower[i] = p_a.position[i];
            b.upper_negated[i] = -(p_a.position[i] + p_a.size[i]);
        }
        return b;
    }
    static AABB unfold(const BVHFoldedBox<3> &p_b) {
        return AABB(Vector3(p_b.lower[0], p_b.lower[1], p_b.lower[2]),
                    Vector3(-p_b.upper_negated[0] - p_b.lower[0], -p_b.upper_negated[1] - p_b.lower[1],
                            -p_b.upper_negated[2] - p_b.lower[2]));
    }
    static float point_axis(const Vector3 &p_p, int p_axis) { return p_p[p_axis]; }
    // The stored maximum must lie strictly beyond the new one.
    static bool encloses(const AABB &p_outer, const AABB &p_inner) {
        for (int i = 0; i < 3; i++) {
            if (p_inner.position[i] < p_outer.position[i] ||
                !(p_outer.position[i] + p_outer.size[i] > p_inner.position[i] + p_inner.size[i])) {
                return false;
            }
        }
        return true;
    }
    static float size_sum(const AABB &p_a) { return p_a.size.x + p_a.size.y + p_a.size.z; }
    static float shrink_threshold(float p_margin) { return p_margin * 3 * 2 * 1.1f; }
    static constexpr float DEFAULT_SHRINK = 0.66f;
};

template <class T, class B> class BVHTree {
public:
    typedef BVHBoxTraits<B> Traits;
    static constexpr int DIM = Traits::DIM;
    typedef BVHFoldedBox<DIM> Box;
    typedef typename Traits::Point Point;

    static constexpr uint32_t NONE = 0xFFFFFFFF;
    static constexpr int LEAF_CAPACITY = 128;

    struct ItemSlot {
        uint32_t node = NONE;
        uint32_t index = NONE;
    };
    struct ItemInfo {
        uint32_t tree_index = 0;
        uint32_t pairing_trees = 0;
        uint32_t queued_epoch = 0;
        int32_t subindex = 0;
        T *object = nullptr;
        uint32_t live_index = 0;
    };
    struct PartnerLink {
        uint32_t partner;
        void *pair_data;
    };
    struct PartnerList {
        B pairing_rect;
        int32_t partner_count = 0;
        LocalVector<PartnerLink> links;
    };
    struct Node {
        Box bounds;
        int32_t child_count = 0; // < 0: a leaf node whose leaf id is -child_count
        uint32_t parent = NONE;
        uint32_t children[2] = {NONE, NONE}; // 32-bit: no node count folds onto another id
        int32_t height = 0;
        _FORCE_INLINE_ bool is_leaf() const { return child_count < 0; }
        _FORCE_INLINE_ uint32_t leaf_id() const { return (uint32_t)(-child_count); }
    };
    struct Leaf {
        uint16_t item_count = 0;
        uint16_t dirty = 1;
        uint32_t item_ids[LEAF_CAPACITY];
        Box item_bounds[LEAF_CAPACITY];
    };

    BVHPool<ItemSlot> slots;
    BVHPool<ItemInfo> infos;
    BVHPool<PartnerList> partners;
    BVHPool<Node> nodes;
    BVHPool<Leaf> leaves;
    LocalVector<uint32_t> live_items;
    uint32_t next_live_item = 0;
    LocalVector<uint32_t> hits;
    uint32_t roots[2] = {NONE, NONE};
    float leaf_margin = 0.5f;
    float pairing_margin = 0.1f;
    float shrink_threshold = Traits::DEFAULT_SHRINK;

private:
    // The walks' stack: no allocation until a walk holds more than its inline room.
    template <class E> struct WalkStack {
        E local[128];
        LocalVector<E> heap;
        E *data = local;
        uint32_t capacity = 128;
        uint32_t count = 0;
        _FORCE_INLINE_ void push(const E &p_e) {
            if (count + 2 > capacity) {
                heap.resize(capacity * 2);
                if (data == local) {
                    for (uint32_t i = 0; i < count; i++) {
                        heap[i] = local[i];
                    }
                }
                data = heap.ptr();
                capacity = heap.size();
            }
            data[count++] = p_e;
        }
        _FORCE_INLINE_ bool pop(E &r_e) {
            if (!count) {
                return false;
            }
            r_e = data[--count];
            return true;
        }
    };

    void _clear_node(uint32_t p_node) {
        Node &n = nodes[p_node];
        n.bounds = Box::empty();
        n.child_count = 0;
        n.parent = NONE;
        n.children[0] = NONE;
        n.children[1] = NONE;
        n.height = 0;
    }

    uint32_t _new_leaf_node(uint32_t p_parent) {
        const uint32_t n = nodes.request();
        _clear_node(n);
        nodes[n].parent = p_parent;
        const uint32_t l = leaves.request();
        leaves[l].item_count = 0;
        leaves[l].dirty = 1;
        nodes[n].child_count = -(int32_t)l;
        return n;
    }

    void _ensure_root(uint32_t p_tree) {
        if (roots[p_tree] == NONE) {
            roots[p_tree] = _new_leaf_node(NONE);
        }
    }

    void _refit_node(uint32_t p_node) {
        Node &n = nodes[p_node];
        n.bounds = Box::empty();
        n.height = 0;
        if (n.is_leaf()) {
            const Leaf &l = leaves[n.leaf_id()];
            Box b = Box::empty();
            for (uint32_t k = 0; k < l.item_count; k++) {
                b.merge(l.item_bounds[k]);
            }
            n.bounds = b.grown(leaf_margin);
            return;
        }
        if (n.child_count == 0) {
            n.height = 1;
            return;
        }
        int32_t h = 0;
        for (int32_t c = 0; c < n.child_count; c++) {
            const Node &child = nodes[n.children[c]];
            n.bounds.merge(child.bounds);
            h = MAX(h, child.height);
        }
        n.height = 1 + h;
    }

    static float _split_axis_lower(const Box &p_b, int p_axis) { return p_b.lower[p_axis]; }

    // Writes to r_ids, in slot order, the ids of the leaf's items whose boxes overlap p_q, and
    // returns their number. The folded form makes the test "every sum of a box component and the
    // opposite query component is <= 0" (exact: a difference keeps its sign under rounding), which
    // for the finite boxes the broad phases store is "every box component is at most the opposite
    // query component negated": one comparison, four or six lanes at once. Every id is written
    // and the count advanced by the test's outcome (or a group's hits taken from one mask), so the
    // loops have no branch to mispredict: most boxes of a leaf miss, in no foreseeable pattern.
    static uint32_t _scan_leaf(const Leaf &p_leaf, uint32_t p_count, const Box &p_q, uint32_t *r_ids) {
        static_assert(sizeof(Box) == 2 * DIM * sizeof(float), "a box is read as 2 * DIM floats");
        uint32_t n = 0;
#if defined(__SSE2__)
        if (DIM == 2) {
            // A stored box (lower x, lower y, -upper x, -upper y) meets the query when each of its
            // four values is at most the query's (upper x, upper y, -lower x, -lower y); four
            // boxes' lanes are then folded into one mask.
            const __m128 q_far = _mm_set_ps(-p_q.lower[1], -p_q.lower[0], -p_q.upper_negated[1], -p_q.upper_negated[0]);
            const float *bounds = reinterpret_cast<const float *>(p_leaf.item_bounds);
            uint32_t k = 0;
            // Sixteen boxes make one mask; its set bits (few: most boxes of a leaf miss) are read
            // off one by one.
            for (; k + 16 <= p_count; k += 16) {
                uint32_t mask = 0;
                for (uint32_t g = 0; g < 16; g += 4) {
                    const float *b = bounds + 4 * (k + g);
                    const __m128 r0 = _mm_cmple_ps(_mm_loadu_ps(b), q_far);
                    const __m128 r1 = _mm_cmple_ps(_mm_loadu_ps(b + 4), q_far);
                    const __m128 r2 = _mm_cmple_ps(_mm_loadu_ps(b + 8), q_far);
                    const __m128 r3 = _mm_cmple_ps(_mm_loadu_ps(b + 12), q_far);
                    // (r0 lanes 0&2, r1 lanes 0&2, r0 lanes 1&3, r1 lanes 1&3), and the same of r2, r3.
                    const __m128 t01 = _mm_and_ps(_mm_unpacklo_ps(r0, r1), _mm_unpackhi_ps(r0, r1));
                    const __m128 t23 = _mm_and_ps(_mm_unpacklo_ps(r2, r3), _mm_unpackhi_ps(r2, r3));
                    const __m128 all = _mm_and_ps(_mm_movelh_ps(t01, t23), _mm_movehl_ps(t23, t01));
                    mask |= (uint32_t)_mm_movemask_ps(all) << g;
                }
                while (mask) {
                    r_ids[n++] = p_leaf.item_ids[k + __builtin_ctz(mask)];
                    mask &= mask - 1;
                }
            }
            for (; k < p_count; k++) {
                const __m128 b = _mm_loadu_ps(reinterpret_cast<const float *>(&p_leaf.item_bounds[k]));
                r_ids[n] = p_leaf.item_ids[k];
                n += _mm_movemask_ps(_mm_cmple_ps(b, q_far)) == 0xF;
            }
            return n;
        }
        if (DIM == 3) {
            // As in 2D: each stored value at most the query's opposite one, negated. A box's six
            // values are read as its first four and its last four (the middle two twice).
            const __m128 q0 = _mm_set_ps(-p_q.lower[0], -p_q.upper_negated[2], -p_q.upper_negated[1],
                                         -p_q.upper_negated[0]);
            const __m128 q1 = _mm_set_ps(-p_q.lower[2], -p_q.lower[1], -p_q.lower[0], -p_q.upper_negated[2]);
            for (uint32_t k = 0; k < p_count; k++) {
                const float *bf = reinterpret_cast<const float *>(&p_leaf.item_bounds[k]);
                const __m128 in = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(bf), q0), _mm_cmple_ps(_mm_loadu_ps(bf + 2), q1));
                r_ids[n] = p_leaf.item_ids[k];
                n += _mm_movemask_ps(in) == 0xF;
            }
            return n;
        }
#endif
        for (uint32_t k = 0; k < p_count; k++) {
            r_ids[n] = p_leaf.item_ids[k];
            n += p_leaf.item_bounds[k].overlaps_flat(p_q);
        }
        return n;
    }

public:
    void refit_ancestors(uint32_t p_node) {
        for (uint32_t n = p_node; n != NONE; n = nodes[n].parent) {
            _refit_node(n);
        }
    }

    // One rotation of a height-balanced tree; returns the node now in p_node's place.
    uint32_t _logic_balance(uint32_t p_a, uint32_t p_tree) {
        Node &a = nodes[p_a];
        if (a.is_leaf() || a.height == 1) {
            return p_a;
        }
        ERR_FAIL_COND_V(a.child_count != 2, p_a);
        const uint32_t l = a.children[0];
        const uint32_t r = a.children[1];
        const int32_t balance = nodes[r].height - nodes[l].height;
        if (balance > 1 || balance < -1) {
            // The risen child takes A's place; A becomes its child on the far side.
            const bool right_rises = balance > 1;
            const uint32_t up = right_rises ? r : l;
            const uint32_t stay = right_rises ? l : r;
            const uint32_t u0 = nodes[up].children[0];
            const uint32_t u1 = nodes[up].children[1];
            const uint32_t parent = a.parent;
            if (parent == NONE) {
                roots[p_tree] = up;
            } else {
                Node &p = nodes[parent];
                p.children[p.children[0] == p_a ? 0 : 1] = up;
            }
            nodes[up].parent = parent;
            nodes[p_a].parent = up;
            // The rising child keeps the higher of its children on the side it rose from, takes
            // A in its place on the other, and A gets the lower one there.
            const bool first_higher = nodes[u0].height > nodes[u1].height;
            const uint32_t keep = first_higher ? u0 : u1;
            const uint32_t give = first_higher ? u1 : u0;
            const int side = right_rises ? 1 : 0;
            nodes[up].children[1 - side] = p_a;
            nodes[up].children[side] = keep;
            nodes[p_a].children[side] = give;
            nodes[give].parent = p_a;
            Node &na = nodes[p_a];
            na.bounds = nodes[stay].bounds;
            na.bounds.merge(nodes[give].bounds);
            na.height = 1 + MAX(nodes[stay].height, nodes[give].height);
            Node &nu = nodes[up];
            nu.bounds = na.bounds;
            nu.bounds.merge(nodes[keep].bounds);
            nu.height = 1 + MAX(na.height, nodes[keep].height);
            return up;
        }
        return p_a;
    }

    void rebalance_ancestors(uint32_t p_node, uint32_t p_tree) {
        uint32_t n = p_node;
        while (n != NONE) {
            const Node &node = nodes[n];
            const uint32_t r = (!node.is_leaf() && node.height != 1) ? _logic_balance(n, p_tree) : n;
            _refit_node(r);
            n = nodes[r].parent;
        }
    }

    uint32_t _logic_choose_item_add_node(uint32_t p_start, const Box &p_b) {
        uint32_t n = p_start;
        while (true) {
            const Node &node = nodes[n];
            if (node.is_leaf()) {
                if (leaves[node.leaf_id()].item_count >= LEAF_CAPACITY) {
                    return split_full_leaf(n, p_b);
                }
                return n;
            }
            if (node.child_count == 1) {
                WARN_PRINT_ONCE("BVH::recursive_choose_item_add_node, node with 1 child, recovering");
                n = node.children[0];
                continue;
            }
            ERR_FAIL_COND_V(node.child_count != 2, n);
            // Nearest centre: the sums are twice the centres, compared per axis.
            float prox[2] = {0, 0};
            for (int c = 0; c < 2; c++) {
                const Box &cb = nodes[node.children[c]].bounds;
                for (int i = 0; i < DIM; i++) {
                    prox[c] += Math::abs((p_b.lower[i] - p_b.upper_negated[i]) - (cb.lower[i] - cb.upper_negated[i]));
                }
            }
            n = prox[0] < prox[1] ? node.children[0] : node.children[1];
        }
    }

    // Whether the node's bounds grew.
    bool add_to_leaf(uint32_t p_node, uint32_t p_id, const Box &p_b) {
        slots[p_id].node = p_node;
        Node &n = nodes[p_node];
        Leaf &l = leaves[n.leaf_id()];
        const Box g = p_b.grown(leaf_margin);
        bool grew;
        if (l.item_count == 0) {
            n.bounds = g;
            grew = true;
        } else {
            grew = !g.is_within(n.bounds);
            if (grew) {
                n.bounds.merge(g);
            }
        }
        const uint32_t k = l.item_count++;
        slots[p_id].index = k;
        l.item_ids[k] = p_id;
        l.item_bounds[k] = p_b;
        return grew;
    }

    // Splits a full leaf node in two leaf children; returns the child the new item (bounds p_b)
    // belongs to. The split runs on the shortest axis first and falls back on the others when it
    // leaves fewer than a quarter of the items on one side.
    uint32_t split_full_leaf(uint32_t p_node, const Box &p_b) {
        const uint32_t c0 = _new_leaf_node(p_node);
        const uint32_t c1 = _new_leaf_node(p_node);
        const uint32_t old_leaf = nodes[p_node].leaf_id();
        nodes[p_node].child_count = 2;
        nodes[p_node].children[0] = c0;
        nodes[p_node].children[1] = c1;

        const Leaf &l = leaves[old_leaf];
        const uint32_t m = l.item_count;
        uint32_t group_a[LEAF_CAPACITY + 1];
        uint32_t group_b[LEAF_CAPACITY + 1];
        uint32_t size_a = m + 1;
        uint32_t size_b = 0;
        for (uint32_t e = 0; e <= m; e++) {
            group_a[e] = e;
        }
        const auto entry_lower = [&](uint32_t p_e, int p_axis) {
            return p_e == m ? p_b.lower[p_axis] : l.item_bounds[p_e].lower[p_axis];
        };

        const Box &nb = nodes[p_node].bounds;
        float size[DIM];
        float centre[DIM];
        for (int i = 0; i < DIM; i++) {
            size[i] = -nb.upper_negated[i] - nb.lower[i];
            centre[i] = nb.lower[i] + size[i] * 0.5f;
        }
        // Axes by extent, smallest first; an equal extent puts the higher axis first.
        int axes[DIM];
        for (int i = 0; i < DIM; i++) {
            axes[i] = DIM - 1 - i;
        }
        for (int i = 1; i < DIM; i++) {
            for (int j = i; j > 0 && size[axes[j]] < size[axes[j - 1]]; j--) {
                SWAP(axes[j], axes[j - 1]);
            }
        }
        const auto pass = [&](int p_axis) {
            for (uint32_t i = 0; i < size_a;) {
                if (entry_lower(group_a[i], p_axis) > centre[p_axis]) {
                    group_b[size_b++] = group_a[i];
                    group_a[i] = group_a[--size_a];
                } else {
                    i++;
                }
            }
        };
        pass(axes[0]);
        const uint32_t first_min = MIN(size_a, size_b);
        if (first_min < LEAF_CAPACITY / 4) {
            for (uint32_t i = 0; i < size_b; i++) {
                group_a[size_a++] = group_b[i];
            }
            size_b = 0;
            int best_axis = axes[0];
            uint32_t best = first_min;
            for (int k = 1; k < DIM; k++) {
                uint32_t cnt = 0;
                for (uint32_t i = 0; i < size_a; i++) {
                    if (entry_lower(group_a[i], axes[k]) > centre[axes[k]]) {
                        cnt++;
                    }
                }
                const uint32_t score = MIN(cnt, size_a - cnt);
                if (score > best) {
                    best = score;
                    best_axis = axes[k];
                }
            }
            if (best > 0) {
                pass(best_axis);
            }
        }
        if (size_b == 0) {
            group_b[size_b++] = group_a[0];
            group_a[0] = group_a[--size_a];
        } else if (size_a == 0) {
            group_a[size_a++] = group_b[0];
            group_b[0] = group_b[--size_b];
        }

        uint32_t result = c0;
        for (int side = 0; side < 2; side++) {
            const uint32_t child = side ? c1 : c0;
            const uint32_t *group = side ? group_b : group_a;
            const uint32_t count = side ? size_b : size_a;
            for (uint32_t i = 0; i < count; i++) {
                const uint32_t e = group[i];
                if (e == m) {
                    result = child;
                    continue;
                }
                // The old leaf's record does not move: requests above were made before this.
                add_to_leaf(child, leaves[old_leaf].item_ids[e], leaves[old_leaf].item_bounds[e]);
            }
        }
        leaves.free(old_leaf);
        refit_ancestors(p_node);
        return result;
    }

    // Takes child p_child from p_parent; a parent left with one child is replaced by it.
    void detach_child(uint32_t p_parent, uint32_t p_child, uint32_t p_tree) {
        Node &p = nodes[p_parent];
        int slot = p.children[0] == p_child ? 0 : 1;
        ERR_FAIL_COND(p.child_count <= 0 || p.children[slot] != p_child);
        p.children[slot] = p.children[p.child_count - 1];
        p.children[p.child_count - 1] = NONE;
        p.child_count--;
        const uint32_t grand = p.parent;
        if (p.child_count == 1) {
            const uint32_t o = p.children[0];
            if (grand == NONE) {
                roots[p_tree] = o;
                nodes[o].parent = NONE;
            } else {
                Node &g = nodes[grand];
                g.children[g.children[0] == p_parent ? 0 : 1] = o;
                nodes[o].parent = grand;
            }
            nodes.free(p_parent);
        } else if (p.child_count == 0 && grand != NONE) {
            detach_child(grand, p_parent, p_tree);
            nodes.free(p_parent);
        }
    }

    void node_remove_item(uint32_t p_id, uint32_t p_tree, Box *r_old = nullptr) {
        const uint32_t n = slots[p_id].node;
        if (n == NONE) {
            return;
        }
        ERR_FAIL_COND(!nodes[n].is_leaf());
        const uint32_t leaf_id = nodes[n].leaf_id();
        Leaf &l = leaves[leaf_id];
        const uint32_t k = slots[p_id].index;
        const Box s = l.item_bounds[k];
        // Bounds clear of the leaf node's edge (less its margin) do not shape it: no refit needed.
        const Box inner = nodes[n].bounds.grown(-(leaf_margin + 0.001f));
        const bool edge = s.reaches_outside(inner);
        if (r_old) {
            *r_old = s;
        }
        const uint32_t last = l.item_count - 1;
        l.item_ids[k] = l.item_ids[last];
        l.item_bounds[k] = l.item_bounds[last];
        l.item_count--;
        if (l.item_count) {
            slots[l.item_ids[k]].index = k;
            if (edge) {
                l.dirty = 1;
            }
        } else if (nodes[n].parent != NONE) {
            const uint32_t p = nodes[n].parent;
            const uint32_t grand = nodes[p].parent;
            detach_child(p, n, p_tree);
            if (grand != NONE) {
                refit_ancestors(grand);
            }
            leaves.free(leaf_id);
            nodes.free(n);
        }
        slots[p_id].node = NONE;
        slots[p_id].index = NONE;
    }

    uint32_t insert_item(T *p_object, int32_t p_subindex, const Box &p_b, uint32_t p_tree, uint32_t p_pairing_trees) {
        const uint32_t id = slots.request();
        const uint32_t id_info = infos.request();
        const uint32_t id_partners = partners.request();
        CRASH_COND(id != id_info || id != id_partners);
        PartnerList &pl = partners[id];
        pl.partner_count = 0;
        pl.links.reset();
        pl.pairing_rect = B();
        ItemInfo &info = infos[id];
        info.subindex = p_subindex;
        info.object = p_object;
        info.queued_epoch = 0;
        info.live_index = live_items.size();
        live_items.push_back(id);
        info.tree_index = p_tree;
        info.pairing_trees = p_pairing_trees;
        slots[id] = ItemSlot();

        _ensure_root(p_tree);
        const uint32_t n = _logic_choose_item_add_node(roots[p_tree], p_b);
        slots[id].node = n;
        if (add_to_leaf(n, id, p_b) && nodes[n].parent != NONE) {
            rebalance_ancestors(nodes[n].parent, p_tree);
        }
        return id;
    }

    // False (reported) when the id names no item.
    bool remove_tree_item(uint32_t p_id) {
        ERR_FAIL_COND_V(!slots.is_in_use(p_id), false);
        const uint32_t pos = infos[p_id].live_index;
        const uint32_t moved = live_items[live_items.size() - 1];
        live_items[pos] = moved;
        infos[moved].live_index = pos;
        live_items.resize(live_items.size() - 1);
        node_remove_item(p_id, infos[p_id].tree_index);
        infos[p_id].object = nullptr;
        slots.free(p_id);
        infos.free(p_id);
        partners.free(p_id);
        return true;
    }

    _FORCE_INLINE_ bool is_item(uint32_t p_id) const { return slots.is_in_use(p_id); }
    _FORCE_INLINE_ const Box &item_bounds(uint32_t p_id) const {
        const ItemSlot &s = slots[p_id];
        return leaves[nodes[s.node].leaf_id()].item_bounds[s.index];
    }

    // The item's new exact bounds; true when its stored bounds or its place changed.
    bool relocate_item(uint32_t p_id, const B &p_r) {
        const float slack =
                pairing_margin * (1.0f - MIN((float)partners[p_id].partner_count * 0.11111111f, 1.0f));
        const Box g = Traits::fold(p_r).grown(slack);
        const uint32_t n = slots[p_id].node;
        if (n != NONE && g.is_within(nodes[n].bounds)) {
            const B s = Traits::unfold(item_bounds(p_id));
            if (Traits::encloses(s, p_r) && (Traits::size_sum(s) - Traits::size_sum(p_r)) < shrink_threshold) {
                return false;
            }
        }
        place_item(p_id, g);
        return true;
    }

    // Stores new bounds for the item: in its leaf when they fit the leaf node's bounds (which are
    // left as they are), else in the leaf chosen for them, refitting above it without rotations.
    void place_item(uint32_t p_id, const Box &p_g) {
        const uint32_t n = slots[p_id].node;
        if (n != NONE && p_g.is_within(nodes[n].bounds)) {
            const ItemSlot &slot = slots[p_id];
            leaves[nodes[slot.node].leaf_id()].item_bounds[slot.index] = p_g;
            return;
        }
        const uint32_t t = infos[p_id].tree_index;
        node_remove_item(p_id, t);
        _ensure_root(t);
        const uint32_t m = _logic_choose_item_add_node(roots[t], p_g);
        slots[p_id].node = m;
        if (add_to_leaf(m, p_id, p_g) && nodes[m].parent != NONE) {
            refit_ancestors(nodes[m].parent);
        }
    }

    bool change_item_tree(uint32_t p_id, uint32_t p_tree, uint32_t p_pairing_trees) {
        ItemInfo &info = infos[p_id];
        if (info.tree_index == p_tree && info.pairing_trees == p_pairing_trees) {
            return false;
        }
        Box s = item_bounds(p_id);
        node_remove_item(p_id, info.tree_index);
        infos[p_id].tree_index = p_tree;
        infos[p_id].pairing_trees = p_pairing_trees;
        _ensure_root(p_tree);
        const uint32_t m = _logic_choose_item_add_node(roots[p_tree], s);
        slots[p_id].node = m;
        if (add_to_leaf(m, p_id, s) && nodes[m].parent != NONE) {
            rebalance_ancestors(nodes[m].parent, p_tree);
        }
        return true;
    }

    // One item per call, round the live list: undoes the drift of incremental updates.
    void reinsert_next_active() {
        if (live_items.size() == 0) {
            next_live_item = 0;
            return;
        }
        if (next_live_item >= live_items.size()) {
            next_live_item = 0;
        }
        const uint32_t id = live_items[next_live_item++];
        const uint32_t t = infos[id].tree_index;
        Box s;
        node_remove_item(id, t, &s);
        _ensure_root(t);
        const uint32_t m = _logic_choose_item_add_node(roots[t], s);
        slots[id].node = m;
        add_to_leaf(m, id, s);
        rebalance_ancestors(m, t);
    }

    void refit_dirty_leaves(uint32_t p_root) {
        if (p_root == NONE) {
            return;
        }
        WalkStack<uint32_t> stack;
        stack.push(p_root);
        uint32_t n;
        while (stack.pop(n)) {
            const Node &node = nodes[n];
            if (node.is_leaf()) {
                Leaf &l = leaves[node.leaf_id()];
                if (l.dirty) {
                    l.dirty = 0;
                    refit_ancestors(n);
                }
                continue;
            }
            for (int32_t c = 0; c < node.child_count; c++) {
                stack.push(node.children[c]);
            }
        }
    }

    // Appends to hits the items whose stored bounds overlap p_q; stops entering leaves once hits
    // holds p_limit ids (a leaf begun is finished).
    void collect_in_rect(uint32_t p_root, const Box &p_q, uint32_t p_limit) {
        if (p_root == NONE) {
            return;
        }
        struct Entry {
            uint32_t node;
            bool inside;
        };
        WalkStack<Entry> stack;
        stack.push({p_root, false});
        Entry e;
        while (stack.pop(e)) {
            const Node &node = nodes[e.node];
            if (node.is_leaf()) {
                if (hits.size() >= p_limit) {
                    return;
                }
                const Leaf &l = leaves[node.leaf_id()];
                const uint32_t count = l.item_count;
                if (e.inside) {
                    for (uint32_t k = 0; k < count; k++) {
                        hits.push_back(l.item_ids[k]);
                    }
                    continue;
                }
                // Few of a leaf's items are hits: they are gathered first and then appended.
                uint32_t found[LEAF_CAPACITY];
                const uint32_t found_count = _scan_leaf(l, count, p_q, found);
                for (uint32_t k = 0; k < found_count; k++) {
                    hits.push_back(found[k]);
                }
                continue;
            }
            for (int32_t c = 0; c < node.child_count; c++) {
                const uint32_t child = node.children[c];
                if (e.inside) {
                    stack.push({child, true});
                } else if (nodes[child].bounds.overlaps(p_q)) {
                    stack.push({child, nodes[child].bounds.is_within(p_q)});
                }
            }
        }
    }

    // Appends to hits the items whose stored bounds lie outside none of the planes (normals face
    // out: a point p is outside a plane when n.p > d) and that p_accept (item id) takes; 3D only.
    // A node outside one plane, or with every hull point beyond one face of its box, is skipped;
    // a node inside every plane takes all items below it untested; a leaf's items meet only the
    // planes its box straddles, not the hull points. Stops entering leaves once hits holds p_limit
    // ids (a leaf begun is finished).
    template <class F>
    void collect_in_convex(uint32_t p_root, const Plane *p_planes, int p_plane_count, const Vector3 *p_points,
                           int p_point_count, uint32_t p_limit, F p_accept) {
        static_assert(DIM == 3, "convex culls are 3D");
        if (p_root == NONE) {
            return;
        }
        // The box's nearest and farthest extent along a normal: n.(c -/+ sign(n) h).
        const auto extent = [](const Box &p_box, const Plane &p_plane, real_t p_side) {
            real_t sum = 0;
            for (int i = 0; i < 3; i++) {
                const real_t lo = p_box.lower[i];
                const real_t hi = -p_box.upper_negated[i];
                const real_t half = (hi - lo) * 0.5f;
                const real_t centre = lo + half;
                const real_t n = p_plane.normal[i];
                const real_t sign = n > 0 ? 1.0f : (n < 0 ? -1.0f : 0.0f);
                sum += n * (centre + p_side * sign * half);
            }
            return sum;
        };
        const auto outside_plane = [&](const Box &p_box, const Plane &p_plane) {
            return p_plane.d < extent(p_box, p_plane, -1.0f);
        };
        const auto outside_hull = [&](const Box &p_box) {
            for (int i = 0; i < 3; i++) {
                const real_t lo = p_box.lower[i];
                const real_t hi = -p_box.upper_negated[i];
                const real_t half = (hi - lo) * 0.5f;
                const real_t centre = lo + half;
                int beyond = 0;
                int below = 0;
                for (int k = 0; k < p_point_count; k++) {
                    beyond += p_points[k][i] > centre + half;
                    below += p_points[k][i] < centre - half;
                }
                if (beyond == p_point_count || below == p_point_count) {
                    return true;
                }
            }
            return false;
        };
        struct Entry {
            uint32_t node;
            bool inside;
        };
        LocalVector<uint32_t> straddled;
        WalkStack<Entry> stack;
        stack.push({p_root, false});
        Entry e;
        while (stack.pop(e)) {
            const Node &node = nodes[e.node];
            if (!e.inside) {
                bool rejected = false;
                for (int p = 0; p < p_plane_count && !rejected; p++) {
                    rejected = outside_plane(node.bounds, p_planes[p]);
                }
                if (rejected || outside_hull(node.bounds)) {
                    continue;
                }
                bool inside = true;
                for (int p = 0; p < p_plane_count && inside; p++) {
                    inside = extent(node.bounds, p_planes[p], 1.0f) <= p_planes[p].d;
                }
                e.inside = inside;
            }
            if (!node.is_leaf()) {
                for (int32_t c = 0; c < node.child_count; c++) {
                    stack.push({node.children[c], e.inside});
                }
                continue;
            }
            if (hits.size() >= p_limit) {
                return;
            }
            const Leaf &l = leaves[node.leaf_id()];
            straddled.clear();
            if (!e.inside) {
                for (int p = 0; p < p_plane_count; p++) {
                    if (p_planes[p].d < extent(node.bounds, p_planes[p], 1.0f) &&
                        !outside_plane(node.bounds, p_planes[p])) {
                        straddled.push_back(p);
                    }
                }
            }
            for (uint32_t k = 0; k < l.item_count; k++) {
                bool out = false;
                for (uint32_t p = 0; p < straddled.size() && !out; p++) {
                    out = outside_plane(l.item_bounds[k], p_planes[straddled[p]]);
                }
                if (!out && p_accept(l.item_ids[k])) {
                    hits.push_back(l.item_ids[k]);
                }
            }
        }
    }

    // Visits the items whose stored bounds the segment reaches, nearest subtree first. p_visit
    // (item id) answers the fraction of the segment beyond which nothing more is wanted; boxes
    // entered beyond the smallest answer so far are skipped. A walk collecting everything
    // answers 1. r_clip starts as the caller's bound (1 for the whole segment).
    template <class F> void walk_segment(uint32_t p_root, const Point &p_from, const Point &p_to, float &r_clip, F p_visit) {
        if (p_root == NONE) {
            return;
        }
        float delta[DIM];
        float inv[DIM];
        bool moves[DIM];
        for (int i = 0; i < DIM; i++) {
            delta[i] = Traits::point_axis(p_to, i) - Traits::point_axis(p_from, i);
            moves[i] = delta[i] != 0;
            inv[i] = moves[i] ? 1.0f / delta[i] : 0.0f;
        }
        const auto crosses = [&](const Box &p_box) {
            float t_min = 0;
            float t_max = r_clip;
            for (int i = 0; i < DIM; i++) {
                const float from = Traits::point_axis(p_from, i);
                const float lo = p_box.lower[i];
                const float hi = -p_box.upper_negated[i];
                if (!moves[i]) {
                    if (from < lo || from > hi) {
                        return false;
                    }
                    continue;
                }
                float t0 = (lo - from) * inv[i];
                float t1 = (hi - from) * inv[i];
                if (t0 > t1) {
                    SWAP(t0, t1);
                }
                t_min = MAX(t_min, t0);
                t_max = MIN(t_max, t1);
            }
            return t_min <= t_max;
        };
        const auto along = [&](const Box &p_box) {
            float d = 0;
            for (int i = 0; i < DIM; i++) {
                d += ((p_box.lower[i] - p_box.upper_negated[i]) * 0.5f - Traits::point_axis(p_from, i)) * delta[i];
            }
            return d;
        };
        WalkStack<uint32_t> stack;
        stack.push(p_root);
        uint32_t n;
        while (stack.pop(n)) {
            const Node &node = nodes[n];
            if (!crosses(node.bounds)) {
                continue;
            }
            if (node.is_leaf()) {
                const uint32_t leaf_id = node.leaf_id();
                for (uint32_t k = 0; k < leaves[leaf_id].item_count; k++) {
                    // The visitor may not change the tree, but re-read the leaf all the same.
                    const Leaf &l = leaves[leaf_id];
                    if (crosses(l.item_bounds[k])) {
                        const float wanted = p_visit(l.item_ids[k]);
                        r_clip = MIN(r_clip, wanted);
                    }
                }
                continue;
            }
            if (node.child_count == 2) {
                const uint32_t c0 = node.children[0];
                const uint32_t c1 = node.children[1];
                // The child nearer the start goes on top, so a nearest-hit walk clips early.
                if (along(nodes[c1].bounds) < along(nodes[c0].bounds)) {
                    stack.push(c0);
                    stack.push(c1);
                } else {
                    stack.push(c1);
                    stack.push(c0);
                }
            } else if (node.child_count == 1) {
                stack.push(node.children[0]);
            }
        }
    }

    // Tree quality, for tests and benchmarks: the height of a tree (0 for none or a single leaf).
    int32_t get_height(uint32_t p_tree) const { return roots[p_tree] == NONE ? 0 : nodes[roots[p_tree]].height; }

    void set_pairing_margin(float p_margin) {
        if (p_margin < 0) {
            return;
        }
        pairing_margin = p_margin;
        shrink_threshold = Traits::shrink_threshold(p_margin);
    }

    BVHTree() {
        // Leaf 0 is never used, so that a negative child count always names a real leaf.
        leaves.request();
    }
    BVHTree(const BVHTree &) = delete;
    BVHTree &operator=(const BVHTree &) = delete;
};

#endif // VEXEL_BVH_TREE_H
