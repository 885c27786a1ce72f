#include "servers/physics_2d/broad_phase_2d_bvh.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "servers/physics_2d/collision_object_2d_sw.h"

namespace {

_FORCE_INLINE_ real_t perimeter(const Rect2 &p_rect) {
    return 2 * (p_rect.size.x + p_rect.size.y);
}

_FORCE_INLINE_ bool boxes_overlap(const Rect2 &p_a, const Rect2 &p_b) {
    return !(p_a.position.x > p_b.position.x + p_b.size.x || p_a.position.y > p_b.position.y + p_b.size.y ||
             p_b.position.x > p_a.position.x + p_a.size.x || p_b.position.y > p_a.position.y + p_a.size.y);
}

_FORCE_INLINE_ bool box_encloses(const Rect2 &p_outer, const Rect2 &p_inner) {
    return p_inner.position.x >= p_outer.position.x && p_inner.position.y >= p_outer.position.y &&
           p_inner.position.x + p_inner.size.x <= p_outer.position.x + p_outer.size.x &&
           p_inner.position.y + p_inner.size.y <= p_outer.position.y + p_outer.size.y;
}

// A box with NaN or infinite corners would poison every box above it: such an element is kept at
// the origin with no size, where it overlaps only what covers the origin.
_FORCE_INLINE_ Rect2 sane_box(const Rect2 &p_rect) {
    if (!Math::is_finite(p_rect.position.x) || !Math::is_finite(p_rect.position.y) ||
        !Math::is_finite(p_rect.size.x) || !Math::is_finite(p_rect.size.y) || p_rect.size.x < 0 ||
        p_rect.size.y < 0) {
        return Rect2();
    }
    return p_rect;
}

} // namespace

uint32_t BroadPhase2DBVH::_alloc_node() {
    uint32_t id;
    if (free_nodes.size()) {
        id = free_nodes[free_nodes.size() - 1];
        free_nodes.resize(free_nodes.size() - 1);
        nodes[id] = Node();
    } else {
        id = nodes.size();
        nodes.push_back(Node());
    }
    nodes[id].in_use = true;
    return id;
}

void BroadPhase2DBVH::_free_node(uint32_t p_node) {
    DEV_ASSERT(nodes[p_node].in_use);
    nodes[p_node].in_use = false;
    free_nodes.push_back(p_node);
}

void BroadPhase2DBVH::_refit_from(uint32_t p_node) {
    uint32_t n = p_node;
    while (n != INVALID) {
        Node &node = nodes[n];
        const uint32_t c0 = node.child[0];
        const uint32_t c1 = node.child[1];
        const Rect2 old_box = node.box;
        node.box = nodes[c0].box.merge(nodes[c1].box);
        bool rotated = false;

        // One rotation where it shortens the perimeter keeps sequential inserts from making chains.
        for (int side = 0; side < 2; side++) {
            const uint32_t near_child = nodes[n].child[side];
            const uint32_t far_child = nodes[n].child[side ^ 1];
            if (nodes[far_child].item != INVALID) {
                continue;
            }
            for (int g = 0; g < 2; g++) {
                const uint32_t grandchild = nodes[far_child].child[g];
                const uint32_t other_grandchild = nodes[far_child].child[g ^ 1];
                const real_t before = perimeter(nodes[far_child].box);
                const real_t after = perimeter(nodes[near_child].box.merge(nodes[other_grandchild].box));
                if (after < before) {
                    // Swap near_child with grandchild.
                    nodes[n].child[side] = grandchild;
                    nodes[grandchild].parent = n;
                    nodes[far_child].child[g] = near_child;
                    nodes[near_child].parent = far_child;
                    nodes[far_child].box = nodes[nodes[far_child].child[0]].box.merge(
                        nodes[nodes[far_child].child[1]].box);
                    rotated = true;
                    break;
                }
            }
        }
        // Above a node whose box and children stayed as they were, nothing has changed: every
        // ancestor was refitted and weighed for rotation against these same boxes already.
        if (!rotated && nodes[n].box == old_box) {
            break;
        }
        n = nodes[n].parent;
    }
}

void BroadPhase2DBVH::_insert_leaf(int p_tree, uint32_t p_leaf) {
    if (roots[p_tree] == INVALID) {
        roots[p_tree] = p_leaf;
        nodes[p_leaf].parent = INVALID;
        return;
    }
    const Rect2 box = nodes[p_leaf].box;
    uint32_t index = roots[p_tree];
    while (nodes[index].item == INVALID) {
        const uint32_t c0 = nodes[index].child[0];
        const uint32_t c1 = nodes[index].child[1];
        const real_t area = perimeter(nodes[index].box);
        const real_t combined = perimeter(nodes[index].box.merge(box));
        const real_t cost = 2 * combined;
        const real_t inheritance = 2 * (combined - area);
        real_t cost_child[2];
        for (int i = 0; i < 2; i++) {
            const uint32_t c = i ? c1 : c0;
            const real_t merged = perimeter(nodes[c].box.merge(box));
            cost_child[i] = (nodes[c].item != INVALID ? merged : merged - perimeter(nodes[c].box)) + inheritance;
        }
        if (cost < cost_child[0] && cost < cost_child[1]) {
            break;
        }
        index = cost_child[0] <= cost_child[1] ? c0 : c1;
    }

    const uint32_t sibling = index;
    const uint32_t old_parent = nodes[sibling].parent;
    const uint32_t new_parent = _alloc_node();
    nodes[new_parent].parent = old_parent;
    nodes[new_parent].box = box.merge(nodes[sibling].box);
    nodes[new_parent].child[0] = sibling;
    nodes[new_parent].child[1] = p_leaf;
    nodes[sibling].parent = new_parent;
    nodes[p_leaf].parent = new_parent;
    if (old_parent == INVALID) {
        roots[p_tree] = new_parent;
    } else {
        Node &op = nodes[old_parent];
        op.child[op.child[0] == sibling ? 0 : 1] = new_parent;
        _refit_from(old_parent);
    }
}

void BroadPhase2DBVH::_remove_leaf(int p_tree, uint32_t p_leaf) {
    if (roots[p_tree] == p_leaf) {
        roots[p_tree] = INVALID;
        return;
    }
    const uint32_t parent = nodes[p_leaf].parent;
    const uint32_t grand_parent = nodes[parent].parent;
    const uint32_t sibling = nodes[parent].child[0] == p_leaf ? nodes[parent].child[1] : nodes[parent].child[0];
    if (grand_parent == INVALID) {
        roots[p_tree] = sibling;
        nodes[sibling].parent = INVALID;
    } else {
        Node &gp = nodes[grand_parent];
        gp.child[gp.child[0] == parent ? 0 : 1] = sibling;
        nodes[sibling].parent = grand_parent;
        _refit_from(grand_parent);
    }
    _free_node(parent);
}

void BroadPhase2DBVH::_collect_rect(uint32_t p_root, const Rect2 &p_rect) {
    if (p_root == INVALID) {
        return;
    }
    stack.clear();
    stack.push_back(p_root);
    while (stack.size()) {
        const uint32_t n = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        const Node &node = nodes[n];
        if (!boxes_overlap(node.box, p_rect)) {
            continue;
        }
        if (node.item != INVALID) {
            hits.push_back(node.item);
            continue;
        }
        // The second child goes on the stack first so the first is visited first.
        stack.push_back(node.child[1]);
        stack.push_back(node.child[0]);
    }
}

template <class F>
void BroadPhase2DBVH::_walk_segment(uint32_t p_root, const Vector2 &p_from, const Vector2 &p_to, real_t &r_clip,
                                    F p_on_leaf) {
    if (p_root == INVALID) {
        return;
    }
    // A box holding the start point, or one the segment crosses: the segment's parameter range
    // [0, r_clip] clipped by both slabs of the box stays non-empty. The inverse direction is taken
    // once for the whole walk; an axis the segment does not advance along keeps the start's
    // coordinate.
    const Vector2 delta = p_to - p_from;
    const bool moves_x = delta.x != 0;
    const bool moves_y = delta.y != 0;
    const real_t inv_x = moves_x ? 1 / delta.x : 0;
    const real_t inv_y = moves_y ? 1 / delta.y : 0;

    stack.clear();
    stack.push_back(p_root);
    while (stack.size()) {
        const uint32_t n = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        const Node &node = nodes[n];
        const Rect2 &box = node.box;
        real_t t_min = 0;
        real_t t_max = r_clip;
        if (moves_x) {
            real_t t0 = (box.position.x - p_from.x) * inv_x;
            real_t t1 = (box.position.x + box.size.x - p_from.x) * inv_x;
            if (t0 > t1) {
                SWAP(t0, t1);
            }
            t_min = MAX(t_min, t0);
            t_max = MIN(t_max, t1);
        } else if (p_from.x < box.position.x || p_from.x > box.position.x + box.size.x) {
            continue;
        }
        if (moves_y) {
            real_t t0 = (box.position.y - p_from.y) * inv_y;
            real_t t1 = (box.position.y + box.size.y - p_from.y) * inv_y;
            if (t0 > t1) {
                SWAP(t0, t1);
            }
            t_min = MAX(t_min, t0);
            t_max = MIN(t_max, t1);
        } else if (p_from.y < box.position.y || p_from.y > box.position.y + box.size.y) {
            continue;
        }
        if (!(t_min <= t_max)) {
            continue;
        }
        if (node.item != INVALID) {
            const real_t wanted = p_on_leaf(node.item);
            r_clip = MIN(r_clip, wanted);
            continue;
        }
        // The child nearer the start goes on top, so a nearest-hit walk clips early.
        const Rect2 &box0 = nodes[node.child[0]].box;
        const Rect2 &box1 = nodes[node.child[1]].box;
        const real_t along0 = (box0.position + box0.size * 0.5 - p_from).dot(delta);
        const real_t along1 = (box1.position + box1.size * 0.5 - p_from).dot(delta);
        if (along1 < along0) {
            stack.push_back(node.child[0]);
            stack.push_back(node.child[1]);
        } else {
            stack.push_back(node.child[1]);
            stack.push_back(node.child[0]);
        }
    }
}

bool BroadPhase2DBVH::_has_partner(uint32_t p_a, uint32_t p_b) const {
    const Item &a = items[p_a];
    const Item &b = items[p_b];
    const Item &shorter = a.links.size() <= b.links.size() ? a : b;
    const uint32_t other = a.links.size() <= b.links.size() ? p_b : p_a;
    for (uint32_t i = 0; i < shorter.links.size(); i++) {
        if (shorter.links[i].partner == other) {
            return true;
        }
    }
    return false;
}

bool BroadPhase2DBVH::_may_pair(uint32_t p_a, uint32_t p_b) const {
    const Item &a = items[p_a];
    const Item &b = items[p_b];
    if (a.is_static && b.is_static) {
        return false;
    }
    if (a.object == b.object) {
        return false;
    }
    return a.object->collides_with_layers(b.object);
}

void BroadPhase2DBVH::_make_pair(uint32_t p_a, uint32_t p_b) {
    void *data = nullptr;
    if (pair_callback) {
        data = pair_callback(items[p_a].object, items[p_a].subindex, items[p_b].object, items[p_b].subindex, nullptr,
                             pair_userdata);
    }
    items[p_a].links.push_back({p_b, data});
    items[p_b].links.push_back({p_a, data});
}

void BroadPhase2DBVH::_dissolve_pair(uint32_t p_a, uint32_t p_b) {
    void *data = nullptr;
    LocalVector<Link> &la = items[p_a].links;
    for (uint32_t i = 0; i < la.size(); i++) {
        if (la[i].partner == p_b) {
            data = la[i].pair_data;
            la[i] = la[la.size() - 1];
            la.resize(la.size() - 1);
            break;
        }
    }
    LocalVector<Link> &lb = items[p_b].links;
    for (uint32_t i = 0; i < lb.size(); i++) {
        if (lb[i].partner == p_a) {
            lb[i] = lb[lb.size() - 1];
            lb.resize(lb.size() - 1);
            break;
        }
    }
    if (unpair_callback) {
        unpair_callback(items[p_a].object, items[p_a].subindex, items[p_b].object, items[p_b].subindex, data,
                        unpair_userdata);
    }
}

void BroadPhase2DBVH::_queue_moved(uint32_t p_item) {
    Item &item = items[p_item];
    if (item.queued_epoch != pairing_epoch) {
        item.queued_epoch = pairing_epoch;
        moved_items.push_back(p_item);
    }
}

void BroadPhase2DBVH::_check_moved_items(bool p_full) {
    if (moved_items.size() == 0) {
        return;
    }
    // Handlers may create or remove elements: the list is read again at every position.
    for (uint32_t m = 0; m < moved_items.size(); m++) {
        const uint32_t f = moved_items[m];
        if (!items[f].in_use) {
            continue;
        }
        const Rect2 box = items[f].fat;

        for (uint32_t j = 0; j < items[f].links.size();) {
            const uint32_t e = items[f].links[j].partner;
            bool keep = boxes_overlap(items[e].fat, box);
            if (keep && p_full) {
                keep = _may_pair(MIN(e, f), MAX(e, f));
            }
            if (keep) {
                j++;
                continue;
            }
            _dissolve_pair(MIN(e, f), MAX(e, f));
        }

        hits.clear();
        if (!items[f].is_static) {
            _collect_rect(roots[0], box);
        }
        _collect_rect(roots[1], box);
        for (uint32_t k = 0; k < hits.size(); k++) {
            const uint32_t h = hits[k];
            if (h == f) {
                continue;
            }
            const uint32_t a = MIN(f, h);
            const uint32_t b = MAX(f, h);
            if (!_may_pair(a, b) || _has_partner(a, b)) {
                continue;
            }
            _make_pair(a, b);
        }
    }
    moved_items.clear();
    pairing_epoch++;
}

BroadPhase2DSW::ID BroadPhase2DBVH::create(CollisionObject2DSW *p_object, int p_subindex, const Rect2 &p_aabb,
                                           bool p_static) {
    ERR_FAIL_NULL_V(p_object, 0);
    // Ids are 32-bit: refuse rather than wrap into a live slot.
    ERR_FAIL_COND_V(free_items.size() == 0 && items.size() >= 0x7FFFFFFF, 0);
    uint32_t id;
    if (free_items.size()) {
        id = free_items[free_items.size() - 1];
        free_items.resize(free_items.size() - 1);
    } else {
        id = items.size();
        items.push_back(Item());
    }
    Item &item = items[id];
    item = Item();
    item.object = p_object;
    item.subindex = p_subindex;
    item.is_static = p_static;
    item.in_use = true;
    item.fat = sane_box(p_aabb).grow(margin);

    const uint32_t leaf = _alloc_node();
    nodes[leaf].item = id;
    nodes[leaf].box = item.fat;
    items[id].leaf = leaf;
    _insert_leaf(p_static ? 0 : 1, leaf);

    _queue_moved(id);
    _check_moved_items(true);
    return id + 1;
}

void BroadPhase2DBVH::move(ID p_id, const Rect2 &p_aabb) {
    ERR_FAIL_COND(!_valid(p_id));
    const uint32_t id = p_id - 1;
    const Rect2 box = sane_box(p_aabb);
    Item &item = items[id];
    // Within the slack, and not much smaller than it: nothing changes.
    if (box_encloses(item.fat, box) && perimeter(item.fat) <= perimeter(box) + 16 * margin) {
        return;
    }
    item.fat = box.grow(margin);
    const int tree = item.is_static ? 0 : 1;
    _remove_leaf(tree, item.leaf);
    nodes[item.leaf].box = item.fat;
    nodes[item.leaf].parent = INVALID;
    _insert_leaf(tree, item.leaf);
    _queue_moved(id);
}

void BroadPhase2DBVH::recheck_pairs(ID p_id) {
    ERR_FAIL_COND(!_valid(p_id));
    _queue_moved(p_id - 1);
    _check_moved_items(true);
}

void BroadPhase2DBVH::set_static(ID p_id, bool p_static) {
    ERR_FAIL_COND(!_valid(p_id));
    const uint32_t id = p_id - 1;
    Item &item = items[id];
    if (item.is_static == p_static) {
        return;
    }
    _remove_leaf(item.is_static ? 0 : 1, item.leaf);
    item.is_static = p_static;
    nodes[item.leaf].parent = INVALID;
    _insert_leaf(p_static ? 0 : 1, item.leaf);
    _queue_moved(id);
    _check_moved_items(true);
}

void BroadPhase2DBVH::remove(ID p_id) {
    ERR_FAIL_COND_MSG(!_valid(p_id), "Broad-phase element is not in use (already removed?).");
    const uint32_t id = p_id - 1;
    while (items[id].links.size()) {
        const uint32_t p = items[id].links[0].partner;
        _dissolve_pair(MIN(id, p), MAX(id, p));
    }
    for (uint32_t i = 0; i < moved_items.size();) {
        if (moved_items[i] == id) {
            moved_items[i] = moved_items[moved_items.size() - 1];
            moved_items.resize(moved_items.size() - 1);
        } else {
            i++;
        }
    }
    Item &item = items[id];
    _remove_leaf(item.is_static ? 0 : 1, item.leaf);
    _free_node(item.leaf);
    item = Item();
    free_items.push_back(id);
    _check_moved_items(true);
}

CollisionObject2DSW *BroadPhase2DBVH::get_object(ID p_id) const {
    ERR_FAIL_COND_V(!_valid(p_id), nullptr);
    return items[p_id - 1].object;
}

bool BroadPhase2DBVH::is_static(ID p_id) const {
    ERR_FAIL_COND_V(!_valid(p_id), false);
    return items[p_id - 1].is_static;
}

int BroadPhase2DBVH::get_subindex(ID p_id) const {
    ERR_FAIL_COND_V(!_valid(p_id), 0);
    return items[p_id - 1].subindex;
}

int BroadPhase2DBVH::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results,
                                  int p_max_results, int *p_result_indices) {
    hits.clear();
    real_t clip = 1;
    const auto collect = [this](uint32_t p_item) {
        hits.push_back(p_item);
        return (real_t)1;
    };
    _walk_segment(roots[0], p_from, p_to, clip, collect);
    _walk_segment(roots[1], p_from, p_to, clip, collect);
    const int n = MIN((int)hits.size(), p_max_results);
    for (int k = 0; k < n; k++) {
        p_results[k] = items[hits[k]].object;
        if (p_result_indices) {
            p_result_indices[k] = items[hits[k]].subindex;
        }
    }
    return MAX(n, 0);
}

void BroadPhase2DBVH::visit_segment(const Vector2 &p_from, const Vector2 &p_to, SegmentVisitor p_visit,
                                    void *p_userdata) {
    real_t clip = 1;
    const auto visit = [this, p_visit, p_userdata](uint32_t p_item) {
        return p_visit(items[p_item].object, items[p_item].subindex, p_userdata);
    };
    _walk_segment(roots[0], p_from, p_to, clip, visit);
    _walk_segment(roots[1], p_from, p_to, clip, visit);
}

int BroadPhase2DBVH::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results,
                               int *p_result_indices) {
    hits.clear();
    const Rect2 box = sane_box(p_aabb);
    _collect_rect(roots[0], box);
    _collect_rect(roots[1], box);
    const int n = MIN((int)hits.size(), p_max_results);
    for (int k = 0; k < n; k++) {
        p_results[k] = items[hits[k]].object;
        if (p_result_indices) {
            p_result_indices[k] = items[hits[k]].subindex;
        }
    }
    return MAX(n, 0);
}

void BroadPhase2DBVH::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
    pair_callback = p_pair_callback;
    pair_userdata = p_userdata;
}

void BroadPhase2DBVH::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
    unpair_callback = p_unpair_callback;
    unpair_userdata = p_userdata;
}

void BroadPhase2DBVH::update() {
    _check_moved_items(false);
}

int BroadPhase2DBVH::get_pair_count() const {
    int count = 0;
    for (uint32_t i = 0; i < items.size(); i++) {
        if (items[i].in_use) {
            count += items[i].links.size();
        }
    }
    return count / 2;
}

BroadPhase2DSW *BroadPhase2DBVH::_create() {
    return memnew(BroadPhase2DBVH);
}

BroadPhase2DBVH::BroadPhase2DBVH() {
    const real_t setting = GLOBAL_GET("physics/2d/bvh_collision_margin");
    margin = setting >= 0 ? setting : 0.1;
}
