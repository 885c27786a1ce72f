#ifndef VEXEL_BROAD_PHASE_OCTREE_H
#define VEXEL_BROAD_PHASE_OCTREE_H

// The octree index of the 3D broad phase ("physics/3d/vexel_physics/use_bvh" off).
//
// The broad phase keeps the pairs; the octree here only answers which entries meet a box, so its
// elements carry a pair mask of 0 and it makes no pair records (the kind bit lets the culls see them). Moving entries go in the
// pairable lists, static ones in the static lists, as the octree's placement expects.

#include "core/math/octree_definition.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseOctree : public BroadPhaseSW {
    typedef Octree<CollisionObjectSW>::OctreeElementID ElementID;

    Octree<CollisionObjectSW> octree;
    HashMap<ID, ElementID> element_of;
    HashMap<ElementID, ID> entry_of;
    LocalVector<ElementID> found;

    // The octree leaves boxes without a surface out of the tree; the index still has to find them,
    // and the broad phase tests the exact boxes after the cull.
    static AABB _indexable(const AABB &p_box) {
        if (!p_box.has_no_surface()) {
            return p_box;
        }
        return AABB(p_box.position, Vector3(CMP_EPSILON, CMP_EPSILON, CMP_EPSILON));
    }

    void _answer(LocalVector<ID> &r_ids) const {
        for (uint32_t i = 0; i < found.size(); i++) {
            const ID *id = entry_of.getptr(found[i]);
            if (id) {
                r_ids.push_back(*id);
            }
        }
    }

protected:
    void _index_insert(ID p_id, const AABB &p_box, bool p_static) override {
        const ElementID e = octree.create(nullptr, _indexable(p_box), 0, !p_static, 1, 0);
        element_of.set(p_id, e);
        entry_of.set(e, p_id);
    }
    void _index_remove(ID p_id) override {
        const ElementID *e = element_of.getptr(p_id);
        ERR_FAIL_COND(!e);
        octree.erase(*e);
        entry_of.erase(*e);
        element_of.erase(p_id);
    }
    void _index_move(ID p_id, const AABB &p_box, bool p_static) override {
        const ElementID *e = element_of.getptr(p_id);
        if (!e || octree.is_pairable(*e) == p_static) {
            BroadPhaseSW::_index_move(p_id, p_box, p_static);
            return;
        }
        octree.move(*e, _indexable(p_box));
    }
    bool _index_encloses(ID p_id, const AABB &p_box) const override {
        const ElementID *e = element_of.getptr(p_id);
        return e && octree.get_aabb(*e).encloses(p_box);
    }
    void _index_cull(const AABB &p_box, LocalVector<ID> &r_ids, bool) const override {
        // The culls stamp the octree's visit counter; that is bookkeeping, not a change of the index.
        BroadPhaseOctree *self = const_cast<BroadPhaseOctree *>(this);
        self->found.clear();
        self->octree.cull_aabb_ids(p_box, self->found);
        _answer(r_ids);
    }
    void _index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const override {
        BroadPhaseOctree *self = const_cast<BroadPhaseOctree *>(this);
        self->found.clear();
        self->octree.cull_segment_ids(p_from, p_to, self->found);
        _answer(r_ids);
    }

public:
    static BroadPhaseSW *create_func() { return memnew(BroadPhaseOctree); }
};

#endif // VEXEL_BROAD_PHASE_OCTREE_H
