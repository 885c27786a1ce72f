#ifndef VEXEL_BROAD_PHASE_OCTREE_H
#define VEXEL_BROAD_PHASE_OCTREE_H

// The 3D broad phase on the loose octree ("physics/3d/vexel_physics/use_bvh" off). The octree keeps
// the pairs itself and reports each change of a pair's overlap at once, inside move, set_static and
// remove; update has nothing to do.
//
// Entries are octree elements owned by their collision object. A dynamic entry is pairable with
// mask 0xFFFFF, a static one is not and has mask 0; both carry their object's kind bit (1 for an
// area, 2 for a body), so two dynamic entries meet, a dynamic and a static one meet, and two static
// ones never do. A new entry is static and outside the tree until set_static and its first move
// with a box that has a surface. Ids count up from 1 and are never handed out again.

#include "core/math/octree_definition.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseOctree : public BroadPhaseSW {
    Octree<CollisionObjectSW> octree;
    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    static void *_pair_callback(void *p_self, ID p_id_a, CollisionObjectSW *p_a, int p_subindex_a, ID p_id_b,
                                CollisionObjectSW *p_b, int p_subindex_b);
    static void _unpair_callback(void *p_self, ID p_id_a, CollisionObjectSW *p_a, int p_subindex_a, ID p_id_b,
                                 CollisionObjectSW *p_b, int p_subindex_b, void *p_pair_data);

public:
    ID create(CollisionObjectSW *p_object, int p_subindex = 0, const AABB &p_aabb = AABB(),
              bool p_static = false) override;
    void move(ID p_id, const AABB &p_aabb) override;
    void recheck_pairs(ID p_id) override;
    void set_static(ID p_id, bool p_static) override;
    void remove(ID p_id) override;

    CollisionObjectSW *get_object(ID p_id) const override;
    bool is_static(ID p_id) const override;
    int get_subindex(ID p_id) const override;

    int cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results,
                   int *p_result_indices = nullptr) override;
    int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results,
                     int *p_result_indices = nullptr) override;
    int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results,
                  int *p_result_indices = nullptr) override;

    void set_pair_callback(PairCallback p_callback, void *p_userdata) override;
    void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override;

    void update() override {}
    // The octree's pairs whose boxes overlap, refused ones (layers, masks) included.
    int get_pair_count() const override { return octree.get_pair_count(); }

    static BroadPhaseSW *create_func() { return memnew(BroadPhaseOctree); }
    BroadPhaseOctree();
};

#endif // VEXEL_BROAD_PHASE_OCTREE_H
