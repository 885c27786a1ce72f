#ifndef VEXEL_BROAD_PHASE_BVH_H
#define VEXEL_BROAD_PHASE_BVH_H

// The default 3D broad phase: the box tree shared with the 2D engine (core/math/bvh_tree.h), with
// static entries in tree 0 and the others in tree 1, and the pair bookkeeping of
// core/math/bvh_broad_phase.h. Ids are item indices plus one and are handed out again after a
// remove. Moves only queue an entry; its pairs change at the next update (create, recheck_pairs,
// set_static and remove find pairs at once). Pairs are tested against the boxes stored in the tree,
// which moving entries keep grown by "physics/3d/vexel_physics/bvh_collision_margin".

#include "core/math/bvh_broad_phase.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/collision_object_sw.h"

class BroadPhaseBVH : public BroadPhaseSW {
    BVHBroadPhase<CollisionObjectSW, AABB> bvh;

public:
    ID create(CollisionObjectSW *p_object, int p_subindex = 0, const AABB &p_aabb = AABB(),
              bool p_static = false) override {
        return bvh.create(p_object, p_subindex, p_aabb, p_static);
    }
    void move(ID p_id, const AABB &p_aabb) override { bvh.move(p_id, p_aabb); }
    void recheck_pairs(ID p_id) override { bvh.recheck_pairs(p_id); }
    void set_static(ID p_id, bool p_static) override { bvh.set_static(p_id, p_static); }
    void remove(ID p_id) override { bvh.remove(p_id); }

    CollisionObjectSW *get_object(ID p_id) const override;
    bool is_static(ID p_id) const override { return bvh.is_static(p_id); }
    int get_subindex(ID p_id) const override { return bvh.get_subindex(p_id); }

    int cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results,
                   int *p_result_indices = nullptr) override {
        return bvh.cull_box(AABB(p_point, Vector3()), p_results, p_max_results, p_result_indices);
    }
    int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results,
                     int *p_result_indices = nullptr) override {
        return bvh.cull_segment(p_from, p_to, p_results, p_max_results, p_result_indices);
    }
    int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results,
                  int *p_result_indices = nullptr) override {
        return bvh.cull_box(p_aabb, p_results, p_max_results, p_result_indices);
    }

    void set_pair_callback(PairCallback p_callback, void *p_userdata) override {
        bvh.pair_callback = p_callback;
        bvh.pair_userdata = p_userdata;
    }
    void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override {
        bvh.unpair_callback = p_callback;
        bvh.unpair_userdata = p_userdata;
    }

    void update() override { bvh.update(); }
    int get_pair_count() const override { return bvh.get_pair_count(); }

    // For tests and benchmarks: the height of the static (0) or the moving (1) tree, and the
    // margin and shrink threshold taken from the settings.
    int get_tree_height(int p_tree) const { return bvh.tree.get_height(p_tree); }
    float get_pairing_margin() const { return bvh.tree.pairing_margin; }
    float get_shrink_threshold() const { return bvh.tree.shrink_threshold; }

    static BroadPhaseSW *create_func() { return memnew(BroadPhaseBVH); }
    BroadPhaseBVH();
};

#endif // VEXEL_BROAD_PHASE_BVH_H
