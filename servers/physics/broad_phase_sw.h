#ifndef VEXEL_BROAD_PHASE_SW_H
#define VEXEL_BROAD_PHASE_SW_H

// The broad phase of a 3D space: one entry per enabled shape of every collision object, each with
// its world box. It tells its space when two entries start and stop overlapping (pair and unpair
// callbacks; the pair's record is what the pair callback returned) and answers point, segment and
// box culls. Two kinds exist, chosen once per process by "physics/3d/vexel_physics/use_bvh":
// BroadPhaseBVH (the default) and BroadPhaseOctree.
//
// Ids are 32-bit; 0 names no entry. Collision objects create an entry, call set_static with their
// static flag at once, then move it to the shape's world box; they call recheck_pairs when their
// layer or mask changes.

#include "core/math/aabb.h"
#include "core/typedefs.h"

class CollisionObjectSW;

class BroadPhaseSW {
public:
    typedef uint32_t ID;
    // p_pair_data: the pair's record when it has one already, else null.
    typedef void *(*PairCallback)(CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                  int p_subindex_b, void *p_pair_data, void *p_userdata);
    typedef void (*UnpairCallback)(CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                   int p_subindex_b, void *p_pair_data, void *p_userdata);
    typedef BroadPhaseSW *(*CreateFunction)();

    // What every new space makes; the server sets it when it starts.
    static CreateFunction create_func;

    virtual ID create(CollisionObjectSW *p_object, int p_subindex = 0, const AABB &p_aabb = AABB(),
                      bool p_static = false) = 0;
    virtual void move(ID p_id, const AABB &p_aabb) = 0;
    virtual void recheck_pairs(ID p_id) = 0;
    virtual void set_static(ID p_id, bool p_static) = 0;
    virtual void remove(ID p_id) = 0;

    virtual CollisionObjectSW *get_object(ID p_id) const = 0;
    virtual bool is_static(ID p_id) const = 0;
    virtual int get_subindex(ID p_id) const = 0;

    // Each cull fills at most p_max_results entries and returns how many; p_result_indices (the
    // shape indices) may be null.
    virtual int cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results,
                           int *p_result_indices = nullptr) = 0;
    virtual int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results,
                             int p_max_results, int *p_result_indices = nullptr) = 0;
    virtual int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results,
                          int *p_result_indices = nullptr) = 0;

    virtual void set_pair_callback(PairCallback p_callback, void *p_userdata) = 0;
    virtual void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) = 0;

    // Once per step: upkeep, and the pairs of the entries moved since the last update.
    virtual void update() = 0;

    // The pairs reported and not yet ended, for tests and benchmarks.
    virtual int get_pair_count() const = 0;

    BroadPhaseSW() = default;
    virtual ~BroadPhaseSW() {}
    BroadPhaseSW(const BroadPhaseSW &) = delete;
    BroadPhaseSW &operator=(const BroadPhaseSW &) = delete;
};

#endif // VEXEL_BROAD_PHASE_SW_H
