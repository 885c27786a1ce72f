#include "servers/physics/broad_phase_bvh.h"

#include "core/error/error_macros.h"

void BroadPhaseBVH::_index_insert(ID p_id, const AABB &p_box, bool p_static) {
    const uint32_t item = tree.insert_item(nullptr, 0, BVHBoxTraits<AABB>::fold(p_box), p_static ? 0 : 1,
                                           p_static ? 2 : 3);
    if (item >= ids.size()) {
        ids.resize(item + 1);
    }
    ids[item] = p_id;
    items.set(p_id, item);
}

void BroadPhaseBVH::_index_remove(ID p_id) {
    const uint32_t *item = items.getptr(p_id);
    ERR_FAIL_COND(!item);
    tree.remove_tree_item(*item);
    items.erase(p_id);
}

void BroadPhaseBVH::_index_move(ID p_id, const AABB &p_box, bool p_static) {
    const uint32_t *item = items.getptr(p_id);
    ERR_FAIL_COND(!item);
    if (tree.infos[*item].tree_index != (p_static ? 0u : 1u)) {
        BroadPhaseSW::_index_move(p_id, p_box, p_static);
        return;
    }
    tree.place_item(*item, BVHBoxTraits<AABB>::fold(p_box));
}

void BroadPhaseBVH::_index_update() {
    tree.refit_dirty_leaves(tree.roots[0]);
    tree.refit_dirty_leaves(tree.roots[1]);
    tree.reinsert_next_active();
}

bool BroadPhaseBVH::_index_encloses(ID p_id, const AABB &p_box) const {
    const uint32_t *item = items.getptr(p_id);
    return item && BVHBoxTraits<AABB>::fold(p_box).is_within(tree.item_bounds(*item));
}

void BroadPhaseBVH::_index_cull(const AABB &p_box, LocalVector<ID> &r_ids, bool p_moving_only) const {
    tree.hits.clear();
    const Tree::Box q = BVHBoxTraits<AABB>::fold(p_box);
    if (!p_moving_only) {
        tree.collect_in_rect(tree.roots[0], q, 0xFFFFFFFF);
    }
    tree.collect_in_rect(tree.roots[1], q, 0xFFFFFFFF);
    for (uint32_t i = 0; i < tree.hits.size(); i++) {
        r_ids.push_back(ids[tree.hits[i]]);
    }
}

void BroadPhaseBVH::_index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const {
    float clip = 1;
    for (int t = 0; t < 2; t++) {
        tree.walk_segment(tree.roots[t], p_from, p_to, clip, [this, &r_ids](uint32_t p_item) {
            r_ids.push_back(ids[p_item]);
            return 1.0f;
        });
    }
}
