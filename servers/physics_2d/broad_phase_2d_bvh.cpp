/*
 * Tracks which elements of a two-tree bounding volume hierarchy overlap, reports pairs through
 * callbacks as they form and break, and answers segment and box queries. Static elements live in
 * tree 0, the others in tree 1, and a public id is the slot number plus one. A changed element is
 * queued with a snapshot of its bounds; the pair check then drops its stale links and searches the
 * trees for new partners. A move waits in that queue until update or another call that runs the
 * check, while creating, removing or rechecking an element runs it at once. Box and segment culls
 * and the pair check share one hit list, and handlers may call back in here, so state is read
 * again after each callback.
 */
#include "servers/physics_2d/broad_phase_2d_bvh.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

namespace {

// A box with NaN or infinite corners would poison every box above it: such an element is kept at
// the origin with no size, where it overlaps only what covers the origin.
_FORCE_INLINE_ Rect2 sane_box(const Rect2 &p_rect) {
    if (!Math::is_finite(p_rect.position.x) || !Math::is_finite(p_rect.position.y) ||
        !Math::is_finite(p_rect.size.x) || !Math::is_finite(p_rect.size.y) || p_rect.size.x < 0 ||
        p_rect.size.y < 0) {
        // Negative sizes end up here too: a size of (-2, 3) becomes the empty box at the origin.
        return Rect2();
    }
    return p_rect;
}

_FORCE_INLINE_ bool point_is_finite(const Vector2 &p_p) {
    return Math::is_finite(p_p.x) && Math::is_finite(p_p.y);
}

} // namespace

// The snapshot is refreshed on each call, but the id enters the list once per epoch. A stamp equal
// to pairing_epoch means it is already waiting, so three moves before a check give one entry with
// the latest bounds.
void BroadPhase2DBVH::_queue_moved_item(uint32_t p_id) {
    tree.partners[p_id].pairing_rect = BVHBoxTraits<Rect2>::unfold(tree.item_bounds(p_id));
    Tree::ItemInfo &info = tree.infos[p_id];
    if (info.queued_epoch != pairing_epoch) {
        info.queued_epoch = pairing_epoch;
        moved_items.push_back(p_id);
    }
}

// Stamps the partners of one item with a new number, so that testing a hit is one array read
// instead of a scan of the links. Raising the number makes all earlier stamps stale without
// clearing the array.
void BroadPhase2DBVH::_mark_partners(uint32_t p_id) {
    if (partner_marks.size() < tree.slots.size()) {
        partner_marks.resize(tree.slots.size());
    }
    if (++partner_mark == 0) {
        // Wrapped: old marks could match again.
        for (uint32_t i = 0; i < partner_marks.size(); i++) {
            partner_marks[i] = 0;
        }
        partner_mark = 1;
    }
    const Tree::PartnerList &pl = tree.partners[p_id];
    for (uint32_t i = 0; i < pl.links.size(); i++) {
        partner_marks[pl.links[i].partner] = partner_mark;
    }
}

// Callers pass the smaller slot first, here and in _dissolve_pair, so slots 7 and 3 reach both
// handlers as (3, 7). The handler runs before the links exist, and what it returns is stored on
// both sides. Without a handler the pair is still linked, with null data.
void BroadPhase2DBVH::_make_pair(uint32_t p_a, uint32_t p_b) {
    void *data = nullptr;
    if (pair_callback) {
        data = pair_callback(tree.infos[p_a].object, tree.infos[p_a].subindex, tree.infos[p_b].object,
                             tree.infos[p_b].subindex, nullptr, pair_userdata);
    }
    // The handler may have removed either element.
    if (!tree.is_item(p_a) || !tree.is_item(p_b)) {
        return;
    }
    tree.partners[p_a].links.push_back({p_b, data});
    tree.partners[p_a].partner_count++;
    tree.partners[p_b].links.push_back({p_a, data});
    tree.partners[p_b].partner_count++;
}

// Both links are gone before the handler runs, so a handler that calls back in no longer finds
// this pair. The data is read from p_a's side only, since both sides hold the same pointer.
void BroadPhase2DBVH::_dissolve_pair(uint32_t p_a, uint32_t p_b) {
    void *data = nullptr;
    for (int side = 0; side < 2; side++) {
        const uint32_t self = side ? p_b : p_a;
        const uint32_t other = side ? p_a : p_b;
        Tree::PartnerList &pl = tree.partners[self];
        for (uint32_t i = 0; i < pl.links.size(); i++) {
            if (pl.links[i].partner == other) {
                if (!side) {
                    data = pl.links[i].pair_data;
                }
                pl.links.remove_unordered(i);
                pl.partner_count--;
                break;
            }
        }
    }
    if (unpair_callback) {
        unpair_callback(tree.infos[p_a].object, tree.infos[p_a].subindex, tree.infos[p_b].object,
                        tree.infos[p_b].subindex, data, unpair_userdata);
    }
}

// p_full also tests trees and layers again on existing pairs. update passes false because a move
// changes only bounds; callers that may have changed anything else pass true.
void BroadPhase2DBVH::_check_moved_items(bool p_full) {
    if (moved_items.size() == 0) {
        return;
    }
    // Handlers may create or remove elements: the list and the records are read again each time.
    for (uint32_t i = 0; i < moved_items.size(); i++) {
        const uint32_t f = moved_items[i];
        if (!tree.is_item(f)) {
            continue;
        }
        const Tree::Box pairing = BVHBoxTraits<Rect2>::fold(tree.partners[f].pairing_rect);

        // j advances only past a kept link: the unordered removal puts another link in place j,
        // which must be tested as well.
        for (uint32_t j = 0; j < tree.partners[f].links.size();) {
            const uint32_t e = tree.partners[f].links[j].partner;
            bool keep = tree.item_bounds(e).overlaps(pairing);
            if (keep && p_full) {
                const Tree::ItemInfo &fi = tree.infos[f];
                const Tree::ItemInfo &ei = tree.infos[e];
                // Either side wanting the other's tree is enough. A static element has tree 0 and
                // mask 2, a moving one tree 1 and mask 3: two static ones give 1 & 2 = 0 both ways
                // and part, while static with moving gives 2 & 2 and stays.
                keep = (((1u << ei.tree_index) & fi.pairing_trees) || ((1u << fi.tree_index) & ei.pairing_trees)) &&
                       fi.object->collides_with_layers(ei.object);
            }
            if (keep) {
                j++;
            } else {
                _dissolve_pair(MIN(e, f), MAX(e, f));
                if (!tree.is_item(f)) {
                    break;
                }
            }
        }
        if (!tree.is_item(f)) {
            continue;
        }

        tree.hits.clear();
        // Bit 0 searches tree 0 and bit 1 tree 1, so a static element, with mask 2, looks only
        // among the moving ones.
        const uint32_t mask = tree.infos[f].pairing_trees;
        if (mask & 1) {
            tree.collect_in_rect(tree.roots[0], pairing, 0x7FFFFFFF);
        }
        if (mask & 2) {
            tree.collect_in_rect(tree.roots[1], pairing, 0x7FFFFFFF);
        }
        // A handler may run queries, which reuse the hit list.
        LocalVector<uint32_t> found;
        SWAP(found, tree.hits);
        _mark_partners(f);
        uint32_t mark = partner_mark;
        for (uint32_t k = 0; k < found.size(); k++) {
            const uint32_t h = found[k];
            // Most hits are partners already: that test comes first, before the objects are read.
            if (h == f || !tree.is_item(h) || !tree.is_item(f) || partner_marks[h] == mark) {
                continue;
            }
            const uint32_t a = MIN(f, h);
            const uint32_t b = MAX(f, h);
            CollisionObject2DSW *oa = tree.infos[a].object;
            CollisionObject2DSW *ob = tree.infos[b].object;
            // Two shapes of the same object never pair with each other.
            if (oa == ob || !oa->collides_with_layers(ob)) {
                continue;
            }
            _make_pair(a, b);
            if (partner_mark != mark && tree.is_item(f)) {
                // The handler ran a check of its own, which marked other partners.
                _mark_partners(f);
                mark = partner_mark;
            } else if (h < partner_marks.size()) {
                // The new partner is stamped by hand, so a repeated hit on it would not make a
                // second pair.
                partner_marks[h] = mark;
            }
        }
        if (tree.hits.size() == 0) {
            SWAP(found, tree.hits); // keep the storage
        }
    }
    moved_items.clear();
    // Moving to the next epoch makes the stamps of all handled items stale, so they can be queued
    // again without being visited.
    pairing_epoch++;
}

BroadPhase2DSW::ID BroadPhase2DBVH::create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb,
                                           bool p_static) {
    BVHLockedFunction guard(lock, thread_safe);
    ERR_FAIL_NULL_V(p_object, 0);
    // Ids are 32-bit and 0 names nothing: refuse rather than wrap into a live slot.
    ERR_FAIL_COND_V(tree.slots.used_size() >= 0x7FFFFFFF, 0);
    // Static elements go to tree 0 and seek partners in tree 1 only; the others go to tree 1 and
    // seek in both.
    const uint32_t id = tree.insert_item(p_object, p_subindex, BVHBoxTraits<Rect2>::fold(sane_box(p_aabb)),
                                         p_static ? 0 : 1, p_static ? 2 : 3);
    // A reused id must not pass for a partner of the item being checked.
    if (id < partner_marks.size()) {
        partner_marks[id] = 0;
    }
    _queue_moved_item(id);
    // Pair handlers for the new element run here, before the caller has received its id.
    _check_moved_items(true);
    return id + 1;
}

// Pairs are left as they are until the next check, so several moves in one step cost one search.
void BroadPhase2DBVH::move(ID p_id, const Rect2 &p_aabb) {
    BVHLockedFunction guard(lock, thread_safe);
    ERR_FAIL_COND(!_valid(p_id));
    if (tree.relocate_item(p_id - 1, sane_box(p_aabb))) {
        _queue_moved_item(p_id - 1);
    }
}

// For changes the bounds do not show, such as collision layers. The item is queued although it has
// not moved, and the full check is needed because its boxes still overlap.
void BroadPhase2DBVH::recheck_pairs(ID p_id) {
    BVHLockedFunction guard(lock, thread_safe);
    ERR_FAIL_COND(!_valid(p_id));
    _queue_moved_item(p_id - 1);
    _check_moved_items(true);
}

void BroadPhase2DBVH::set_static(ID p_id, bool p_static) {
    BVHLockedFunction guard(lock, thread_safe);
    ERR_FAIL_COND(!_valid(p_id));
    if (tree.change_item_tree(p_id - 1, p_static ? 0 : 1, p_static ? 2 : 3)) {
        _queue_moved_item(p_id - 1);
        // An element that turns static loses its static partners here, and one that starts moving
        // can gain them.
        _check_moved_items(true);
    }
}

void BroadPhase2DBVH::remove(ID p_id) {
    BVHLockedFunction guard(lock, thread_safe);
    ERR_FAIL_COND_MSG(!_valid(p_id), "Broad-phase element is not in use (already removed?).");
    const uint32_t id = p_id - 1;
    // The first link is read afresh each round, since each call takes one out and its handler may
    // change the list. The element is still in the tree meanwhile, so the handler gets a valid
    // object and subindex.
    while (tree.is_item(id) && tree.partners[id].links.size()) {
        const uint32_t p = tree.partners[id].links[0].partner;
        _dissolve_pair(MIN(id, p), MAX(id, p));
    }
    // An unpair handler may have removed it already.
    if (!tree.is_item(id)) {
        return;
    }
    // The slot must leave the queue before it is freed, or the check could take a later element in
    // that slot for this one.
    for (uint32_t i = 0; i < moved_items.size();) {
        if (moved_items[i] == id) {
            moved_items.remove_unordered(i);
        } else {
            i++;
        }
    }
    // The id is no longer in the list, so its stamp must go too: a stamp still equal to
    // pairing_epoch would make the next queueing skip the push.
    tree.infos[id].queued_epoch = 0;
    tree.remove_tree_item(id);
    _check_moved_items(true);
}

CollisionObject2DSW *BroadPhase2DBVH::get_object(ID p_id) const {
    ERR_FAIL_COND_V(!_valid(p_id), nullptr);
    return tree.infos[p_id - 1].object;
}

bool BroadPhase2DBVH::is_static(ID p_id) const {
    ERR_FAIL_COND_V(!_valid(p_id), false);
    return tree.infos[p_id - 1].tree_index == 0;
}

int BroadPhase2DBVH::get_subindex(ID p_id) const {
    ERR_FAIL_COND_V(!_valid(p_id), 0);
    return tree.infos[p_id - 1].subindex;
}

// Copies the collected hits out and returns how many were written: 5 hits with room for 3 give 3.
// The index array is optional.
int BroadPhase2DBVH::_fill(CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
    const int n = MIN((int)tree.hits.size(), p_max_results);
    for (int k = 0; k < n; k++) {
        const Tree::ItemInfo &info = tree.infos[tree.hits[k]];
        p_results[k] = info.object;
        if (p_result_indices) {
            p_result_indices[k] = info.subindex;
        }
    }
    return MAX(n, 0);
}

int BroadPhase2DBVH::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results,
                                  int p_max_results, int *p_result_indices) {
    BVHLockedFunction guard(lock, thread_safe);
    tree.hits.clear();
    if (p_max_results <= 0 || !point_is_finite(p_from) || !point_is_finite(p_to)) {
        return 0;
    }
    float clip = 1;
    const uint32_t limit = p_max_results;
    // The limit is tested only between trees, so one walk may collect more than fits and _fill
    // cuts the rest. Static elements come first and take the room first.
    for (int t = 0; t < 2 && tree.hits.size() < limit; t++) {
        tree.walk_segment(tree.roots[t], p_from, p_to, clip, [this](uint32_t p_item) {
            tree.hits.push_back(p_item);
            return 1.0f;
        });
    }
    return _fill(p_results, p_max_results, p_result_indices);
}

// Results go straight to the visitor instead of the hit list, so there is no limit on their
// number. One clip variable serves both walks, static tree first.
void BroadPhase2DBVH::visit_segment(const Vector2 &p_from, const Vector2 &p_to, SegmentVisitor p_visit,
                                    void *p_userdata) {
    BVHLockedFunction guard(lock, thread_safe);
    if (!point_is_finite(p_from) || !point_is_finite(p_to)) {
        return;
    }
    float clip = 1;
    for (int t = 0; t < 2; t++) {
        tree.walk_segment(tree.roots[t], p_from, p_to, clip, [this, p_visit, p_userdata](uint32_t p_item) {
            return (float)p_visit(tree.infos[p_item].object, tree.infos[p_item].subindex, p_userdata);
        });
    }
}

int BroadPhase2DBVH::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
                               int *p_result_indices) {
    BVHLockedFunction guard(lock, thread_safe);
    tree.hits.clear();
    if (p_max_results <= 0) {
        return 0;
    }
    // Unlike a segment, a box that is not finite does not end the query: it becomes the empty box
    // at the origin.
    const Tree::Box q = BVHBoxTraits<Rect2>::fold(sane_box(p_aabb));
    tree.collect_in_rect(tree.roots[0], q, p_max_results);
    tree.collect_in_rect(tree.roots[1], q, p_max_results);
    return _fill(p_results, p_max_results, p_result_indices);
}

// Pairs that already exist are not reported to a new handler.
void BroadPhase2DBVH::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
    pair_callback = p_pair_callback;
    pair_userdata = p_userdata;
}

void BroadPhase2DBVH::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
    unpair_callback = p_unpair_callback;
    unpair_userdata = p_userdata;
}

// The trees are brought up to date first, because the pair check searches them.
void BroadPhase2DBVH::update() {
    BVHLockedFunction guard(lock, thread_safe);
    tree.refit_dirty_leaves(tree.roots[0]);
    tree.refit_dirty_leaves(tree.roots[1]);
    tree.reinsert_next_active();
    _check_moved_items(false);
}

int BroadPhase2DBVH::get_pair_count() const {
    int count = 0;
    for (uint32_t i = 0; i < tree.live_items.size(); i++) {
        count += tree.partners[tree.live_items[i]].partner_count;
    }
    // Each pair is counted from both ends: three elements that all overlap give 2 + 2 + 2 = 6, so
    // 3 pairs.
    return count / 2;
}

BroadPhase2DSW *BroadPhase2DBVH::_create() {
    return memnew(BroadPhase2DBVH);
}

BroadPhase2DBVH::BroadPhase2DBVH() {
    // Defined at engine start-up; a test or tool without it gets no lock.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    thread_safe = settings && settings->has_setting("rendering/threads/thread_safe_bvh") &&
                  !settings->get_setting_named("rendering/threads/thread_safe_bvh").is_zero();
    tree.set_pairing_margin((float)(real_t)GLOBAL_GET("physics/2d/bvh_collision_margin"));
}
