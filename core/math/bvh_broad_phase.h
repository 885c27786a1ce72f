#ifndef VEXEL_BVH_BROAD_PHASE_H
#define VEXEL_BVH_BROAD_PHASE_H

// The pair bookkeeping of a BVH broad phase over the shared box tree, for any object type T that
// answers collides_with_layers() and any box type the tree takes.
//
// Ids are the tree's item index plus one, so 0 names nothing; a removed id is handed out again.
// Static entries live in tree 0 and pair only with tree 1; the others search both. A moved entry
// is stored grown by the pairing margin (none once it has 9 pairs), and a move that stays within
// that box changes nothing. Moves only queue the entry; the queue is worked off by update() (or by
// create, recheck_pairs, set_static and remove, which also re-test layers and trees of pairs that
// still overlap). Pairs are tested against the box stored when the entry was last queued. Pair
// events name the entry with the lower id first.
//
// Callbacks may create, move or remove entries of the same broad phase: every record is looked up
// again after a call.

#include "core/math/bvh_tree.h"

template <class T, class B> class BVHBroadPhase {
public:
    typedef BVHTree<T, B> Tree;
    typedef typename Tree::Box Box;
    typedef typename Tree::Point Point;
    typedef BVHBoxTraits<B> Traits;
    typedef void *(*PairCallback)(T *p_object_a, int p_subindex_a, T *p_object_b, int p_subindex_b, void *p_pair_data,
                                  void *p_userdata);
    typedef void (*UnpairCallback)(T *p_object_a, int p_subindex_a, T *p_object_b, int p_subindex_b,
                                   void *p_pair_data, void *p_userdata);

    Tree tree;
    LocalVector<uint32_t> changed; // entries whose pairs the next pair finding examines
    uint32_t tick = 1;
    Mutex lock;
    bool thread_safe = false;
    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    // Finite, and not inside out. Queries with any other box or segment find nothing.
    static bool is_sane(const B &p_box) {
        const Box f = Traits::fold(p_box);
        for (int i = 0; i < Tree::DIM; i++) {
            if (!Math::is_finite(f.lower[i]) || !Math::is_finite(f.upper_negated[i]) || f.lower[i] > -f.upper_negated[i]) {
                return false;
            }
        }
        return true;
    }
    // An entry with such a box would poison every box above it: it is kept at the origin with no
    // size instead, where it overlaps only what covers the origin.
    static B sane_box(const B &p_box) { return is_sane(p_box) ? p_box : B(); }
    static bool is_finite_point(const Point &p_p) {
        for (int i = 0; i < Tree::DIM; i++) {
            if (!Math::is_finite(Traits::point_axis(p_p, i))) {
                return false;
            }
        }
        return true;
    }

    _FORCE_INLINE_ bool valid(uint32_t p_id) const { return p_id > 0 && tree.is_item(p_id - 1); }

    // The entry's pairing box becomes its stored box; it is queued once per pair finding.
    void mark_changed(uint32_t p_index) {
        tree.partners[p_index].pairing_rect = Traits::unfold(tree.item_bounds(p_index));
        typename Tree::ItemInfo &info = tree.infos[p_index];
        if (info.queued_epoch != tick) {
            info.queued_epoch = tick;
            changed.push_back(p_index);
        }
    }

    void make_pair(uint32_t p_a, uint32_t p_b) {
        void *data = nullptr;
        if (pair_callback) {
            data = pair_callback(tree.infos[p_a].object, tree.infos[p_a].subindex, tree.infos[p_b].object,
                                 tree.infos[p_b].subindex, nullptr, pair_userdata);
        }
        if (!tree.is_item(p_a) || !tree.is_item(p_b)) {
            return; // the callback removed one of them
        }
        tree.partners[p_a].links.push_back({p_b, data});
        tree.partners[p_a].partner_count++;
        tree.partners[p_b].links.push_back({p_a, data});
        tree.partners[p_b].partner_count++;
    }

    void unpair(uint32_t p_a, uint32_t p_b) {
        void *data = nullptr;
        for (int side = 0; side < 2; side++) {
            const uint32_t self = side ? p_b : p_a;
            const uint32_t other = side ? p_a : p_b;
            typename Tree::PartnerList &pl = tree.partners[self];
            for (uint32_t i = 0; i < pl.links.size(); i++) {
                if (pl.links[i].partner == other) {
                    if (!side) {
                        data = pl.links[i].pair_data;
                    }
                    pl.links.remove_unordered(i);
                    pl.partner_count--;
                    break;
                }
            }
        }
        if (unpair_callback) {
            unpair_callback(tree.infos[p_a].object, tree.infos[p_a].subindex, tree.infos[p_b].object,
                            tree.infos[p_b].subindex, data, unpair_userdata);
        }
    }

    bool trees_allow(uint32_t p_a, uint32_t p_b) const {
        const typename Tree::ItemInfo &a = tree.infos[p_a];
        const typename Tree::ItemInfo &b = tree.infos[p_b];
        return ((1u << b.tree_index) & a.pairing_trees) || ((1u << a.tree_index) & b.pairing_trees);
    }

    void find_pairs(bool p_full) {
        if (changed.size() == 0) {
            return;
        }
        for (uint32_t i = 0; i < changed.size(); i++) {
            const uint32_t f = changed[i];
            if (!tree.is_item(f)) {
                continue;
            }
            const Box pairing = Traits::fold(tree.partners[f].pairing_rect);

            // Lost pairs; the last link moves into an unpaired one's place, which is read again.
            for (uint32_t j = 0; j < tree.partners[f].links.size();) {
                const uint32_t e = tree.partners[f].links[j].partner;
                bool keep = tree.item_bounds(e).overlaps(pairing);
                if (keep && p_full) {
                    keep = trees_allow(f, e) && tree.infos[f].object->collides_with_layers(tree.infos[e].object);
                }
                if (keep) {
                    j++;
                    continue;
                }
                unpair(MIN(e, f), MAX(e, f));
                if (!tree.is_item(f)) {
                    break;
                }
            }
            if (!tree.is_item(f)) {
                continue;
            }

            // New pairs, in the trees the entry may pair with.
            tree.hits.clear();
            const uint32_t mask = tree.infos[f].pairing_trees;
            if (mask & 1) {
                tree.collect_in_rect(tree.roots[0], pairing, 0xFFFFFFFF);
            }
            if (mask & 2) {
                tree.collect_in_rect(tree.roots[1], pairing, 0xFFFFFFFF);
            }
            // A callback may run queries, which reuse the hit list.
            LocalVector<uint32_t> found;
            SWAP(found, tree.hits);
            for (uint32_t k = 0; k < found.size(); k++) {
                const uint32_t h = found[k];
                if (h == f || !tree.is_item(h) || !tree.is_item(f)) {
                    continue;
                }
                const uint32_t a = MIN(f, h);
                const uint32_t b = MAX(f, h);
                T *oa = tree.infos[a].object;
                T *ob = tree.infos[b].object;
                if (oa == ob || !oa->collides_with_layers(ob)) {
                    continue;
                }
                const bool a_shorter = tree.partners[a].partner_count <= tree.partners[b].partner_count;
                const typename Tree::PartnerList &shorter = tree.partners[a_shorter ? a : b];
                const uint32_t other = a_shorter ? b : a;
                bool paired = false;
                for (uint32_t l = 0; l < shorter.links.size(); l++) {
                    if (shorter.links[l].partner == other) {
                        paired = true;
                        break;
                    }
                }
                if (!paired) {
                    make_pair(a, b);
                }
            }
            if (tree.hits.size() == 0) {
                SWAP(found, tree.hits); // keep the storage
            }
        }
        changed.clear();
        tick++;
    }

    // 0 (reported) when no more entries can be named.
    uint32_t create(T *p_object, int p_subindex, const B &p_box, bool p_static) {
        BVHLockedFunction guard(lock, thread_safe);
        ERR_FAIL_NULL_V(p_object, 0);
        ERR_FAIL_COND_V(tree.slots.used_size() >= 0x7FFFFFFF, 0);
        const uint32_t index = tree.insert_item(p_object, p_subindex, Traits::fold(sane_box(p_box)),
                                                p_static ? 0 : 1, p_static ? 2 : 3);
        mark_changed(index);
        find_pairs(true);
        return index + 1;
    }

    void move(uint32_t p_id, const B &p_box) {
        BVHLockedFunction guard(lock, thread_safe);
        ERR_FAIL_COND(!valid(p_id));
        if (tree.relocate_item(p_id - 1, sane_box(p_box))) {
            mark_changed(p_id - 1);
        }
    }

    void recheck_pairs(uint32_t p_id) {
        BVHLockedFunction guard(lock, thread_safe);
        ERR_FAIL_COND(!valid(p_id));
        mark_changed(p_id - 1);
        find_pairs(true);
    }

    void set_static(uint32_t p_id, bool p_static) {
        BVHLockedFunction guard(lock, thread_safe);
        ERR_FAIL_COND(!valid(p_id));
        if (tree.change_item_tree(p_id - 1, p_static ? 0 : 1, p_static ? 2 : 3)) {
            mark_changed(p_id - 1);
            find_pairs(true);
        }
    }

    // A second remove of one id is refused instead of freeing a slot that may serve another entry.
    void remove(uint32_t p_id) {
        BVHLockedFunction guard(lock, thread_safe);
        ERR_FAIL_COND_MSG(!valid(p_id), "Broad-phase element is not in use (already removed?).");
        const uint32_t index = p_id - 1;
        while (tree.is_item(index) && tree.partners[index].links.size()) {
            const uint32_t p = tree.partners[index].links[0].partner;
            unpair(MIN(index, p), MAX(index, p));
        }
        if (!tree.is_item(index)) {
            return; // an unpair callback removed it
        }
        for (uint32_t i = 0; i < changed.size();) {
            if (changed[i] == index) {
                changed.remove_unordered(i);
            } else {
                i++;
            }
        }
        tree.infos[index].queued_epoch = 0;
        tree.remove_tree_item(index);
        find_pairs(true);
    }

    int fill(T **p_results, int p_max_results, int *p_result_indices) const {
        const int n = MIN((int)tree.hits.size(), p_max_results);
        for (int k = 0; k < n; k++) {
            const typename Tree::ItemInfo &info = tree.infos[tree.hits[k]];
            p_results[k] = info.object;
            if (p_result_indices) {
                p_result_indices[k] = info.subindex;
            }
        }
        return MAX(n, 0);
    }

    // Static entries first; at most p_max_results.
    int cull_box(const B &p_box, T **p_results, int p_max_results, int *p_result_indices) {
        BVHLockedFunction guard(lock, thread_safe);
        tree.hits.clear();
        if (p_max_results <= 0 || !is_sane(p_box)) {
            return 0;
        }
        const Box q = Traits::fold(p_box);
        tree.collect_in_rect(tree.roots[0], q, p_max_results);
        tree.collect_in_rect(tree.roots[1], q, p_max_results);
        return fill(p_results, p_max_results, p_result_indices);
    }

    // The items whose boxes lie outside none of the outward-facing planes (3D only), static entries
    // first; p_points are the hull's corners, which reject whole subtrees. p_accept (object) is
    // the caller's test of each such item; at most p_max_results.
    template <class F>
    int cull_convex(const Plane *p_planes, int p_plane_count, const Vector3 *p_points, int p_point_count,
                    T **p_results, int p_max_results, int *p_result_indices, F p_accept) {
        BVHLockedFunction guard(lock, thread_safe);
        tree.hits.clear();
        if (p_max_results <= 0 || p_plane_count <= 0 || p_point_count <= 0) {
            return 0;
        }
        const auto accept = [this, &p_accept](uint32_t p_item) { return p_accept(tree.infos[p_item].object); };
        for (int t = 0; t < 2; t++) {
            tree.collect_in_convex(tree.roots[t], p_planes, p_plane_count, p_points, p_point_count,
                                   (uint32_t)p_max_results, accept);
        }
        return fill(p_results, p_max_results, p_result_indices);
    }

    int cull_segment(const Point &p_from, const Point &p_to, T **p_results, int p_max_results, int *p_result_indices) {
        BVHLockedFunction guard(lock, thread_safe);
        tree.hits.clear();
        if (p_max_results <= 0 || !is_finite_point(p_from) || !is_finite_point(p_to)) {
            return 0;
        }
        float clip = 1;
        const uint32_t limit = p_max_results;
        for (int t = 0; t < 2 && tree.hits.size() < limit; t++) {
            tree.walk_segment(tree.roots[t], p_from, p_to, clip, [this](uint32_t p_item) {
                tree.hits.push_back(p_item);
                return 1.0f;
            });
        }
        return fill(p_results, p_max_results, p_result_indices);
    }

    void update() {
        BVHLockedFunction guard(lock, thread_safe);
        tree.refit_dirty_leaves(tree.roots[0]);
        tree.refit_dirty_leaves(tree.roots[1]);
        tree.reinsert_next_active();
        find_pairs(false);
    }

    T *get_object(uint32_t p_id) const {
        ERR_FAIL_COND_V(!valid(p_id), nullptr);
        return tree.infos[p_id - 1].object;
    }
    bool is_static(uint32_t p_id) const {
        ERR_FAIL_COND_V(!valid(p_id), false);
        return tree.infos[p_id - 1].tree_index == 0;
    }
    int get_subindex(uint32_t p_id) const {
        ERR_FAIL_COND_V(!valid(p_id), 0);
        return tree.infos[p_id - 1].subindex;
    }

    int get_pair_count() const {
        int count = 0;
        for (uint32_t i = 0; i < tree.live_items.size(); i++) {
            count += tree.partners[tree.live_items[i]].partner_count;
        }
        return count / 2;
    }
};

#endif // VEXEL_BVH_BROAD_PHASE_H
