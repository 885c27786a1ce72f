#ifndef VEXEL_BROAD_PHASE_OCTREE_H
#define VEXEL_BROAD_PHASE_OCTREE_H

// The octree index of the 3D broad phase ("physics/3d/vexel_physics/use_bvh" off).

#include "core/math/octree_definition.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseOctree : public BroadPhaseSW {
    Octree<ID> octree;

protected:
    void _index_insert(ID p_id, const AABB &p_box, bool) override { octree.insert(p_id, p_box); }
    void _index_remove(ID p_id) override { octree.erase(p_id); }
    bool _index_encloses(ID p_id, const AABB &p_box) const override {
        return octree.has(p_id) && octree.get_aabb(p_id).encloses(p_box);
    }
    void _index_cull(const AABB &p_box, LocalVector<ID> &r_ids, bool) const override {
        octree.cull_aabb(p_box, r_ids);
    }
    void _index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const override {
        octree.cull_segment(p_from, p_to, r_ids);
    }

public:
    static BroadPhaseSW *create_func() { return memnew(BroadPhaseOctree); }
};

#endif // VEXEL_BROAD_PHASE_OCTREE_H
