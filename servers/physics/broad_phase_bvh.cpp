#include "servers/physics/broad_phase_bvh.h"

#include "core/error/error_macros.h"
#include "core/templates/hashfuncs.h"
#include "servers/physics/shape_sw.h"

namespace {

bool aabb_is_finite(const AABB &p_aabb) {
    return vector_is_finite(p_aabb.position) && vector_is_finite(p_aabb.size) && p_aabb.size.x >= 0 &&
           p_aabb.size.y >= 0 && p_aabb.size.z >= 0;
}

float aabb_cost(const AABB &p_aabb) {
    const Vector3 &s = p_aabb.size;
    return s.x * s.y + s.y * s.z + s.z * s.x;
}

} // namespace

int BroadPhaseSW::_alloc_node() {
    if (free_nodes.size()) {
        const int index = free_nodes[free_nodes.size() - 1];
        free_nodes.resize(free_nodes.size() - 1);
        nodes[index] = Node();
        return index;
    }
    nodes.push_back(Node());
    return (int)nodes.size() - 1;
}

void BroadPhaseSW::_insert_leaf(int p_leaf) {
    if (root == -1) {
        root = p_leaf;
        nodes[p_leaf].parent = -1;
        return;
    }
    // Walk down to the sibling that grows the tree's surface least.
    const AABB leaf_box = nodes[p_leaf].aabb;
    int index = root;
    while (nodes[index].left != -1) {
        const int left = nodes[index].left;
        const int right = nodes[index].right;
        const float cost_left = aabb_cost(nodes[left].aabb.merge(leaf_box)) - aabb_cost(nodes[left].aabb);
        const float cost_right = aabb_cost(nodes[right].aabb.merge(leaf_box)) - aabb_cost(nodes[right].aabb);
        index = cost_left <= cost_right ? left : right;
    }
    const int sibling = index;
    const int old_parent = nodes[sibling].parent;
    const int parent = _alloc_node();
    nodes[parent].parent = old_parent;
    nodes[parent].aabb = nodes[sibling].aabb.merge(leaf_box);
    nodes[parent].left = sibling;
    nodes[parent].right = p_leaf;
    nodes[sibling].parent = parent;
    nodes[p_leaf].parent = parent;
    if (old_parent == -1) {
        root = parent;
    } else if (nodes[old_parent].left == sibling) {
        nodes[old_parent].left = parent;
    } else {
        nodes[old_parent].right = parent;
    }
    for (int up = nodes[p_leaf].parent; up != -1; up = nodes[up].parent) {
        nodes[up].aabb = nodes[nodes[up].left].aabb.merge(nodes[nodes[up].right].aabb);
    }
}

void BroadPhaseSW::_remove_leaf(int p_leaf) {
    if (p_leaf == root) {
        root = -1;
        return;
    }
    const int parent = nodes[p_leaf].parent;
    const int grand = nodes[parent].parent;
    const int sibling = nodes[parent].left == p_leaf ? nodes[parent].right : nodes[parent].left;
    if (grand == -1) {
        root = sibling;
        nodes[sibling].parent = -1;
    } else {
        if (nodes[grand].left == parent) {
            nodes[grand].left = sibling;
        } else {
            nodes[grand].right = sibling;
        }
        nodes[sibling].parent = grand;
        for (int up = grand; up != -1; up = nodes[up].parent) {
            nodes[up].aabb = nodes[nodes[up].left].aabb.merge(nodes[nodes[up].right].aabb);
        }
    }
    free_nodes.push_back(parent);
}

BroadPhaseSW::PairKey BroadPhaseSW::_pair_key(ID p_a, ID p_b) {
    if (p_a > p_b) {
        SWAP(p_a, p_b);
    }
    return PairKey{p_a, p_b};
}

BroadPhaseSW::ID BroadPhaseSW::create(CollisionObjectSW *p_object, int p_subindex, const AABB &p_aabb,
                                      bool p_static) {
    const ID id = ++last_id;
    Element element;
    element.owner = p_object;
    element.subindex = p_subindex;
    element.is_static = p_static;
    elements.set(id, element);
    move(id, p_aabb);
    return id;
}

void BroadPhaseSW::move(ID p_id, const AABB &p_aabb) {
    Element *e = elements.getptr(p_id);
    ERR_FAIL_COND(!e);
    // A box that is not finite would keep the tree from ordering anything: the element keeps
    // no box until it gets a sound one.
    const bool sound = aabb_is_finite(p_aabb) && p_aabb.size.length_squared() < 1e30f &&
                       p_aabb.position.length_squared() < 1e30f;
    if (!sound) {
        if (e->leaf != -1) {
            _remove_leaf(e->leaf);
            free_nodes.push_back(e->leaf);
            e->leaf = -1;
        }
        e->aabb = AABB();
        _unpair_all(p_id);
        return;
    }
    e->aabb = p_aabb;
    if (e->leaf != -1 && nodes[e->leaf].aabb.encloses(p_aabb)) {
        if (!e->moved) {
            e->moved = true;
            moved.push_back(p_id);
        }
        return;
    }
    if (e->leaf != -1) {
        _remove_leaf(e->leaf);
    } else {
        e->leaf = _alloc_node();
    }
    nodes[e->leaf].aabb = e->is_static ? p_aabb : p_aabb.grow(margin);
    nodes[e->leaf].element = p_id;
    nodes[e->leaf].left = nodes[e->leaf].right = -1;
    _insert_leaf(e->leaf);
    if (!e->moved) {
        e->moved = true;
        moved.push_back(p_id);
    }
}

void BroadPhaseSW::set_static(ID p_id, bool p_static) {
    Element *e = elements.getptr(p_id);
    ERR_FAIL_COND(!e);
    if (e->is_static == p_static) {
        return;
    }
    e->is_static = p_static;
    const AABB box = e->aabb;
    if (e->leaf != -1) {
        _remove_leaf(e->leaf);
        free_nodes.push_back(e->leaf);
        e->leaf = -1;
    }
    move(p_id, box);
}

void BroadPhaseSW::_unpair_all(ID p_id) {
    LocalVector<PairKey> ended;
    for (const PairKey *key = pairs.next(nullptr); key; key = pairs.next(key)) {
        const Pair &pair = pairs.get(*key);
        if (pair.a == p_id || pair.b == p_id) {
            ended.push_back(*key);
        }
    }
    for (uint32_t i = 0; i < ended.size(); i++) {
        const Pair pair = pairs.get(ended[i]);
        pairs.erase(ended[i]);
        const Element *a = elements.getptr(pair.a);
        const Element *b = elements.getptr(pair.b);
        if (a && b && unpair_callback) {
            unpair_callback(a->owner, a->subindex, b->owner, b->subindex, pair.data, unpair_userdata);
        }
    }
}

void BroadPhaseSW::remove(ID p_id) {
    Element *e = elements.getptr(p_id);
    ERR_FAIL_COND(!e);
    _unpair_all(p_id);
    e = elements.getptr(p_id);
    if (e->leaf != -1) {
        _remove_leaf(e->leaf);
        free_nodes.push_back(e->leaf);
    }
    if (e->moved) {
        moved.erase(p_id);
    }
    elements.erase(p_id);
}

CollisionObjectSW *BroadPhaseSW::get_object(ID p_id) const {
    const Element *e = elements.getptr(p_id);
    ERR_FAIL_COND_V(!e, nullptr);
    return e->owner;
}

bool BroadPhaseSW::is_static(ID p_id) const {
    const Element *e = elements.getptr(p_id);
    ERR_FAIL_COND_V(!e, false);
    return e->is_static;
}

int BroadPhaseSW::get_subindex(ID p_id) const {
    const Element *e = elements.getptr(p_id);
    ERR_FAIL_COND_V(!e, -1);
    return e->subindex;
}

bool BroadPhaseSW::_test_pair(const Element &p_a, const Element &p_b) const {
    if (p_a.owner == p_b.owner || (p_a.is_static && p_b.is_static) || p_a.leaf == -1 || p_b.leaf == -1) {
        return false;
    }
    return p_a.aabb.intersects_inclusive(p_b.aabb);
}

namespace {

// A fixed stack for the tree walks: a tree of 2^20 leaves is at most this deep only when badly
// unbalanced, and the walk then stops early rather than overrun.
constexpr int WALK_STACK = 1024;

} // namespace

int BroadPhaseSW::cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results,
                            int *p_result_indices) {
    if (root == -1 || p_max_results <= 0) {
        return 0;
    }
    int stack[WALK_STACK];
    int depth = 0;
    int count = 0;
    stack[depth++] = root;
    while (depth && count < p_max_results) {
        const Node &node = nodes[stack[--depth]];
        if (!node.aabb.intersects_inclusive(p_aabb)) {
            continue;
        }
        if (node.left == -1) {
            const Element &e = elements.get(node.element);
            if (e.aabb.intersects_inclusive(p_aabb)) {
                p_results[count] = e.owner;
                p_result_indices[count] = e.subindex;
                count++;
            }
            continue;
        }
        if (depth + 2 > WALK_STACK) {
            break;
        }
        stack[depth++] = node.left;
        stack[depth++] = node.right;
    }
    return count;
}

int BroadPhaseSW::cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results,
                             int *p_result_indices) {
    return cull_aabb(AABB(p_point, Vector3()), p_results, p_max_results, p_result_indices);
}

int BroadPhaseSW::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results,
                               int p_max_results, int *p_result_indices) {
    if (root == -1 || p_max_results <= 0) {
        return 0;
    }
    // Slab test against precomputed inverse direction.
    const Vector3 dir = p_to - p_from;
    Vector3 inv;
    for (int i = 0; i < 3; i++) {
        inv[i] = dir[i] != 0.0f ? 1.0f / dir[i] : 1e30f;
    }
    const auto hits = [&](const AABB &p_box) {
        float tmin = 0.0f;
        float tmax = 1.0f;
        for (int i = 0; i < 3; i++) {
            const float lo = p_box.position[i];
            const float hi = lo + p_box.size[i];
            if (dir[i] == 0.0f) {
                if (p_from[i] < lo || p_from[i] > hi) {
                    return false;
                }
                continue;
            }
            float t0 = (lo - p_from[i]) * inv[i];
            float t1 = (hi - p_from[i]) * inv[i];
            if (t0 > t1) {
                SWAP(t0, t1);
            }
            tmin = MAX(tmin, t0);
            tmax = MIN(tmax, t1);
            if (tmin > tmax) {
                return false;
            }
        }
        return true;
    };
    int stack[WALK_STACK];
    int depth = 0;
    int count = 0;
    stack[depth++] = root;
    while (depth && count < p_max_results) {
        const Node &node = nodes[stack[--depth]];
        if (!hits(node.aabb)) {
            continue;
        }
        if (node.left == -1) {
            const Element &e = elements.get(node.element);
            if (hits(e.aabb)) {
                p_results[count] = e.owner;
                p_result_indices[count] = e.subindex;
                count++;
            }
            continue;
        }
        if (depth + 2 > WALK_STACK) {
            break;
        }
        stack[depth++] = node.left;
        stack[depth++] = node.right;
    }
    return count;
}

void BroadPhaseSW::update() {
    // Ended pairs first: any pair with a moved element whose boxes no longer overlap.
    LocalVector<PairKey> ended;
    for (const PairKey *key = pairs.next(nullptr); key; key = pairs.next(key)) {
        const Pair &pair = pairs.get(*key);
        const Element &a = elements.get(pair.a);
        const Element &b = elements.get(pair.b);
        if ((a.moved || b.moved) && !_test_pair(a, b)) {
            ended.push_back(*key);
        }
    }
    for (uint32_t i = 0; i < ended.size(); i++) {
        const Pair pair = pairs.get(ended[i]);
        pairs.erase(ended[i]);
        const Element &a = elements.get(pair.a);
        const Element &b = elements.get(pair.b);
        if (unpair_callback) {
            unpair_callback(a.owner, a.subindex, b.owner, b.subindex, pair.data, unpair_userdata);
        }
    }

    // New pairs of the moved elements, in the order they moved.
    LocalVector<ID> moved_now;
    SWAP(moved_now, moved);
    for (uint32_t m = 0; m < moved_now.size(); m++) {
        const ID id = moved_now[m];
        Element *e = elements.getptr(id);
        if (!e) {
            continue;
        }
        e->moved = false;
        if (e->leaf == -1 || root == -1) {
            continue;
        }
        const AABB box = e->aabb;
        int stack[WALK_STACK];
        int depth = 0;
        stack[depth++] = root;
        LocalVector<ID> found;
        while (depth) {
            const Node &node = nodes[stack[--depth]];
            if (!node.aabb.intersects_inclusive(box)) {
                continue;
            }
            if (node.left == -1) {
                if (node.element != id) {
                    found.push_back(node.element);
                }
                continue;
            }
            if (depth + 2 > WALK_STACK) {
                break;
            }
            stack[depth++] = node.left;
            stack[depth++] = node.right;
        }
        for (uint32_t f = 0; f < found.size(); f++) {
            const ID other = found[f];
            const PairKey key = _pair_key(id, other);
            if (pairs.has(key)) {
                continue;
            }
            const Element &a = elements.get(MIN(id, other));
            const Element &b = elements.get(MAX(id, other));
            if (!_test_pair(a, b)) {
                continue;
            }
            Pair pair;
            pair.a = MIN(id, other);
            pair.b = MAX(id, other);
            pair.data = pair_callback ? pair_callback(a.owner, a.subindex, b.owner, b.subindex, pair_userdata) : nullptr;
            pairs.set(key, pair);
        }
    }
}
