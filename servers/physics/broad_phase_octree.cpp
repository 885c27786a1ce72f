#include "servers/physics/broad_phase_octree.h"

#include "core/error/error_macros.h"
#include "servers/physics/collision_object_sw.h"

namespace {

constexpr uint32_t DYNAMIC_PAIR_MASK = 0xFFFFF;

uint32_t pair_type_of(const CollisionObjectSW *p_object) {
    return 1u << p_object->get_type();
}

} // namespace

void *BroadPhaseOctree::_pair_callback(void *p_self, ID, CollisionObjectSW *p_a, int p_subindex_a, ID,
                                       CollisionObjectSW *p_b, int p_subindex_b) {
    BroadPhaseOctree *self = static_cast<BroadPhaseOctree *>(p_self);
    if (!self->pair_callback || !p_a->collides_with_layers(p_b)) {
        return nullptr; // the octree keeps it as overlapping, without a record
    }
    return self->pair_callback(p_a, p_subindex_a, p_b, p_subindex_b, nullptr, self->pair_userdata);
}

void BroadPhaseOctree::_unpair_callback(void *p_self, ID, CollisionObjectSW *p_a, int p_subindex_a, ID,
                                        CollisionObjectSW *p_b, int p_subindex_b, void *p_pair_data) {
    BroadPhaseOctree *self = static_cast<BroadPhaseOctree *>(p_self);
    if (self->unpair_callback) {
        self->unpair_callback(p_a, p_subindex_a, p_b, p_subindex_b, p_pair_data, self->unpair_userdata);
    }
}

BroadPhaseSW::ID BroadPhaseOctree::create(CollisionObjectSW *p_object, int p_subindex, const AABB &, bool) {
    ERR_FAIL_NULL_V(p_object, 0);
    return octree.create(p_object, AABB(), p_subindex, false, pair_type_of(p_object), 0);
}

void BroadPhaseOctree::move(ID p_id, const AABB &p_aabb) {
    // A box that is not finite would make the root grow without end: the entry leaves the tree
    // (and its pairs end) until it gets a sound box.
    const bool sound = vector_is_finite(p_aabb.position) && vector_is_finite(p_aabb.size);
    octree.move(p_id, sound ? p_aabb : AABB());
}

void BroadPhaseOctree::recheck_pairs(ID p_id) {
    // A move to its own box runs the octree's overlap check again. Layers and masks are tested when a
    // pair starts to overlap only, so the pairs that still overlap are tested again here: one
    // refused before gets its record now, and one whose layers no longer meet gives it back.
    octree.move(p_id, octree.get_aabb(p_id));
    octree.visit_overlapping_pairs(p_id, [this](CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                                int p_subindex_b, void *&r_pair_data) {
        const bool meet = p_a->collides_with_layers(p_b);
        if (meet && !r_pair_data && pair_callback) {
            r_pair_data = pair_callback(p_a, p_subindex_a, p_b, p_subindex_b, nullptr, pair_userdata);
        } else if (!meet && r_pair_data) {
            void *data = r_pair_data;
            r_pair_data = nullptr;
            if (unpair_callback) {
                unpair_callback(p_a, p_subindex_a, p_b, p_subindex_b, data, unpair_userdata);
            }
        }
    });
}

void BroadPhaseOctree::set_static(ID p_id, bool p_static) {
    CollisionObjectSW *owner = octree.get(p_id);
    if (!owner) {
        return;
    }
    octree.set_pairable(p_id, !p_static, pair_type_of(owner), p_static ? 0 : DYNAMIC_PAIR_MASK);
}

void BroadPhaseOctree::remove(ID p_id) {
    octree.erase(p_id);
}

CollisionObjectSW *BroadPhaseOctree::get_object(ID p_id) const {
    CollisionObjectSW *it = octree.get(p_id);
    ERR_FAIL_COND_V(!it, nullptr);
    return it;
}

bool BroadPhaseOctree::is_static(ID p_id) const {
    if (!octree.has(p_id)) {
        octree.is_pairable(p_id); // its lookup report
        return true;
    }
    return !octree.is_pairable(p_id);
}

int BroadPhaseOctree::get_subindex(ID p_id) const {
    return octree.get_subindex(p_id);
}

int BroadPhaseOctree::cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results,
                                 int *p_result_indices) {
    return octree.cull_point(p_point, p_results, p_max_results, p_result_indices);
}

int BroadPhaseOctree::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results,
                                   int p_max_results, int *p_result_indices) {
    // The box-crossing test divides by the direction: an end that is not finite meets anything.
    if (!vector_is_finite(p_from) || !vector_is_finite(p_to)) {
        return 0;
    }
    return octree.cull_segment(p_from, p_to, p_results, p_max_results, p_result_indices);
}

int BroadPhaseOctree::cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results,
                                int *p_result_indices) {
    return octree.cull_aabb(p_aabb, p_results, p_max_results, p_result_indices);
}

void BroadPhaseOctree::set_pair_callback(PairCallback p_callback, void *p_userdata) {
    pair_callback = p_callback;
    pair_userdata = p_userdata;
}

void BroadPhaseOctree::set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
    unpair_callback = p_callback;
    unpair_userdata = p_userdata;
}

BroadPhaseOctree::BroadPhaseOctree() {
    octree.set_pair_callback(_pair_callback, this);
    octree.set_unpair_callback(_unpair_callback, this);
}
