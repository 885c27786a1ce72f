#ifndef VEXEL_BROAD_PHASE_BVH_H
#define VEXEL_BROAD_PHASE_BVH_H

// The default index of the 3D broad phase: the box tree shared with the 2D engine
// (core/math/bvh_tree.h), with static entries in tree 0 and the others in tree 1. Leaves hold up
// to 128 boxes; insertions rebalance by rotation, removals only mark a leaf for refitting, and
// every update refits the marked leaves and reinserts one entry, so the tree stays shallow however
// the entries arrive (a sorted row of boxes included).

#include "core/math/bvh_tree.h"
#include "core/templates/hash_map.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseBVH : public BroadPhaseSW {
    typedef BVHTree<void, AABB> Tree;

    mutable Tree tree; // the walks keep their hits in the tree
    HashMap<ID, uint32_t> items; // entry id -> tree item
    LocalVector<ID> ids; // tree item -> entry id

protected:
    void _index_insert(ID p_id, const AABB &p_box, bool p_static) override;
    void _index_remove(ID p_id) override;
    void _index_move(ID p_id, const AABB &p_box, bool p_static) override;
    void _index_update() override;
    bool _index_encloses(ID p_id, const AABB &p_box) const override;
    void _index_cull(const AABB &p_box, LocalVector<ID> &r_ids, bool p_moving_only = false) const override;
    void _index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const override;

public:
    // The height of the static (0) or the moving (1) tree, for tests and benchmarks.
    int get_tree_height(int p_tree) const { return tree.get_height(p_tree); }

    static BroadPhaseSW *create_func() { return memnew(BroadPhaseBVH); }
};

#endif // VEXEL_BROAD_PHASE_BVH_H
