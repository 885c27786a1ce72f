#include "servers/physics/broad_phase_bvh.h"

#include "core/error/error_macros.h"

namespace {

float aabb_cost(const AABB &p_aabb) {
    const Vector3 &s = p_aabb.size;
    return s.x * s.y + s.y * s.z + s.z * s.x;
}

// The walks keep their own stack: a badly unbalanced tree stops a walk early rather than
// overrunning it.
constexpr int WALK_STACK = 1024;

} // namespace

int BroadPhaseBVH::_alloc_node() {
    if (free_nodes.size()) {
        const int index = free_nodes[free_nodes.size() - 1];
        free_nodes.resize(free_nodes.size() - 1);
        nodes[index] = Node();
        return index;
    }
    nodes.push_back(Node());
    return (int)nodes.size() - 1;
}

void BroadPhaseBVH::_insert_leaf(int p_leaf) {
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

void BroadPhaseBVH::_remove_leaf(int p_leaf) {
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

void BroadPhaseBVH::_index_insert(ID p_id, const AABB &p_box) {
    const int leaf = _alloc_node();
    nodes[leaf].aabb = p_box;
    nodes[leaf].element = p_id;
    _insert_leaf(leaf);
    leaves.set(p_id, leaf);
}

void BroadPhaseBVH::_index_remove(ID p_id) {
    const int *leaf = leaves.getptr(p_id);
    ERR_FAIL_COND(!leaf);
    const int index = *leaf;
    _remove_leaf(index);
    free_nodes.push_back(index);
    leaves.erase(p_id);
}

bool BroadPhaseBVH::_index_encloses(ID p_id, const AABB &p_box) const {
    const int *leaf = leaves.getptr(p_id);
    return leaf && nodes[*leaf].aabb.encloses(p_box);
}

void BroadPhaseBVH::_index_cull(const AABB &p_box, LocalVector<ID> &r_ids) const {
    if (root == -1) {
        return;
    }
    int stack[WALK_STACK];
    int depth = 0;
    stack[depth++] = root;
    while (depth) {
        const Node &node = nodes[stack[--depth]];
        if (!node.aabb.intersects_inclusive(p_box)) {
            continue;
        }
        if (node.left == -1) {
            r_ids.push_back(node.element);
            continue;
        }
        if (depth + 2 > WALK_STACK) {
            break;
        }
        stack[depth++] = node.left;
        stack[depth++] = node.right;
    }
}

void BroadPhaseBVH::_index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const {
    if (root == -1) {
        return;
    }
    const Vector3 dir = p_to - p_from;
    Vector3 inv;
    for (int i = 0; i < 3; i++) {
        inv[i] = dir[i] != 0.0f ? 1.0f / dir[i] : 0.0f;
    }
    // Slab test of the segment against a box.
    const auto hits = [&](const AABB &p_node_box) {
        float tmin = 0.0f;
        float tmax = 1.0f;
        for (int i = 0; i < 3; i++) {
            const float lo = p_node_box.position[i];
            const float hi = lo + p_node_box.size[i];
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
    stack[depth++] = root;
    while (depth) {
        const Node &node = nodes[stack[--depth]];
        if (!hits(node.aabb)) {
            continue;
        }
        if (node.left == -1) {
            r_ids.push_back(node.element);
            continue;
        }
        if (depth + 2 > WALK_STACK) {
            break;
        }
        stack[depth++] = node.left;
        stack[depth++] = node.right;
    }
}
