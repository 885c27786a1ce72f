#ifndef VEXEL_BROAD_PHASE_2D_BVH_H
#define VEXEL_BROAD_PHASE_2D_BVH_H

// The box-tree broad phase. Static elements live in tree 0 and pair only with the others (tree 1).
// A moved element is stored with some slack (less for elements with many partners), so that small
// moves change nothing; a move beyond it queues the element, and update() (or the next create,
// recheck, set_static or remove) reports the pairs it gained and lost. Pair events name the
// element with the lower id first.
//
// Ids are the tree's item ids plus one; a removed id may be handed out again. A second remove of
// one id is refused instead of freeing a slot that may already serve another element.

#include "core/math/bvh_tree.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class BroadPhase2DBVH : public BroadPhase2DSW {
    typedef BVHTree<CollisionObject2DSW, Rect2> Tree;

    Tree tree;
    LocalVector<uint32_t> moved_items;
    uint32_t pairing_epoch = 1;
    Mutex lock;
    bool thread_safe = false; // "rendering/threads/thread_safe_bvh" when made
    // partner_marks[id] == partner_mark: the item is a partner of the moved item being checked.
    // Marking its partners once answers "paired already?" for each hit without a list search.
    LocalVector<uint32_t> partner_marks;
    uint32_t partner_mark = 0;

    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    void _queue_moved_item(uint32_t p_id);
    void _mark_partners(uint32_t p_id);
    void _check_moved_items(bool p_full);
    void _make_pair(uint32_t p_a, uint32_t p_b);
    void _dissolve_pair(uint32_t p_a, uint32_t p_b);
    bool _valid(ID p_id) const { return p_id > 0 && tree.is_item(p_id - 1); }
    int _fill(CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices);

public:
    ID create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb, bool p_static) override;
    void move(ID p_id, const Rect2 &p_aabb) override;
    void recheck_pairs(ID p_id) override;
    void set_static(ID p_id, bool p_static) override;
    void remove(ID p_id) override;

    CollisionObject2DSW *get_object(ID p_id) const override;
    bool is_static(ID p_id) const override;
    int get_subindex(ID p_id) const override;

    int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results,
                     int *p_result_indices = nullptr) override;
    void visit_segment(const Vector2 &p_from, const Vector2 &p_to, SegmentVisitor p_visit, void *p_userdata) override;
    int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
                  int *p_result_indices = nullptr) override;

    void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
    void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

    void update() override;

    // The number of element pairs now.
    int get_pair_count() const;
    // The height of the static (0) or the moving (1) tree, for tests and benchmarks.
    int get_tree_height(int p_tree) const { return tree.get_height(p_tree); }

    static BroadPhase2DSW *_create();
    BroadPhase2DBVH();
};

#endif // VEXEL_BROAD_PHASE_2D_BVH_H
