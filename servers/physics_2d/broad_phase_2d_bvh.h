#ifndef VEXEL_BROAD_PHASE_2D_BVH_H
#define VEXEL_BROAD_PHASE_2D_BVH_H

// The box-tree broad phase. Two trees: one of static elements and one of the others; static
// elements pair only with the others. Each element is stored with a margin of slack ("fat" box)
// so that small moves change nothing; a move beyond it queues the element, and update() (or the
// next create or remove) reports the pairs it gained and lost.
//
// Nodes and items are named by 32-bit indices, each slot with an in-use flag: a second remove of
// the same id is refused instead of handing one slot to two elements.

#include "core/templates/local_vector.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class BroadPhase2DBVH : public BroadPhase2DSW {
    static const uint32_t INVALID = 0xFFFFFFFF;

    struct Link {
        uint32_t partner;
        void *pair_data;
    };

    struct Item {
        CollisionObject2DSW *object = nullptr;
        int subindex = 0;
        Rect2 fat; // the box stored in the tree: the element's box grown by the margin
        bool is_static = false;
        bool in_use = false;
        uint32_t leaf = INVALID;
        uint64_t queued_epoch = 0; // equal to pairing_epoch while in moved_items
        LocalVector<Link> links;
    };

    struct Node {
        Rect2 box;
        uint32_t parent = INVALID;
        uint32_t child[2] = {INVALID, INVALID};
        uint32_t item = INVALID; // a leaf's item; INVALID in an inner node
        bool in_use = false;
    };

    LocalVector<Node> nodes;
    LocalVector<uint32_t> free_nodes;
    LocalVector<Item> items;
    LocalVector<uint32_t> free_items;
    uint32_t roots[2] = {INVALID, INVALID}; // 0: static, 1: the others
    LocalVector<uint32_t> moved_items;
    uint64_t pairing_epoch = 1;
    real_t margin = 1.0;
    LocalVector<uint32_t> hits;      // scratch of the queries
    LocalVector<uint32_t> stack;     // scratch of the tree walks

    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    uint32_t _alloc_node();
    void _free_node(uint32_t p_node);
    void _insert_leaf(int p_tree, uint32_t p_leaf);
    void _remove_leaf(int p_tree, uint32_t p_leaf);
    void _refit_from(uint32_t p_node);
    void _collect_rect(uint32_t p_root, const Rect2 &p_rect);
    template <class F>
    void _walk_segment(uint32_t p_root, const Vector2 &p_from, const Vector2 &p_to, real_t &r_clip, F p_on_leaf);
    void _queue_moved(uint32_t p_item);
    void _check_moved_items(bool p_full);
    void _make_pair(uint32_t p_a, uint32_t p_b);
    void _dissolve_pair(uint32_t p_a, uint32_t p_b);
    bool _has_partner(uint32_t p_a, uint32_t p_b) const;
    bool _may_pair(uint32_t p_a, uint32_t p_b) const;
    bool _valid(ID p_id) const { return p_id > 0 && p_id <= items.size() && items[p_id - 1].in_use; }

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

    // The number of element pairs whose fat boxes overlap now.
    int get_pair_count() const;

    static BroadPhase2DSW *_create();
    BroadPhase2DBVH();
};

#endif // VEXEL_BROAD_PHASE_2D_BVH_H
