#ifndef VEXEL_BROAD_PHASE_BVH_H
#define VEXEL_BROAD_PHASE_BVH_H

// The default index of the 3D broad phase: a dynamic tree of boxes. A new box goes beside the
// node whose surface it grows least; leaves are found again by id.

#include "core/templates/hash_map.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseBVH : public BroadPhaseSW {
    struct Node {
        AABB aabb;
        int parent = -1;
        int left = -1; // -1 for leaves
        int right = -1;
        ID element = 0; // leaves only
    };
    LocalVector<Node> nodes;
    LocalVector<int> free_nodes;
    int root = -1;
    HashMap<ID, int> leaves; // id -> leaf node

    int _alloc_node();
    void _insert_leaf(int p_leaf);
    void _remove_leaf(int p_leaf);

protected:
    void _index_insert(ID p_id, const AABB &p_box) override;
    void _index_remove(ID p_id) override;
    bool _index_encloses(ID p_id, const AABB &p_box) const override;
    void _index_cull(const AABB &p_box, LocalVector<ID> &r_ids) const override;
    void _index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const override;

public:
    static BroadPhaseSW *create_func() { return memnew(BroadPhaseBVH); }
};

#endif // VEXEL_BROAD_PHASE_BVH_H
