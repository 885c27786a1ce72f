#ifndef VEXEL_LOOSE_OCTREE_H
#define VEXEL_LOOSE_OCTREE_H

// LooseOctree: boxes tagged with their owner's pointer, queried against a convex volume given by
// planes. An element lives in every octant it overlaps, down to an octant size chosen from the
// element's own size, so one box may be listed in up to eight octants; a query stamps elements so
// each is reported once. The root grows outward, doubling, when a box falls outside it, and
// shrinks back when one child is all it has left. Boxes whose three sizes are all at most zero are
// recorded but kept out of the tree, so queries never return them.
//
// The depth is bounded: an octant splits only while it is less than MAX_DEPTH levels below the
// root and its halves are still apart in floating point. A box far from the origin (1e12, where
// neighbouring floats lie 131072 apart) therefore stays in a large octant, instead of splitting into
// children that all share one position and all hold it again, without end.
//
// Ids start at 1 and are never reused. Failures (an unknown id, a box the root cannot enclose
// within 1e15, typically one holding NaN) are reported and leave the structure as it was at that
// point. Not thread-safe; no callback is ever made on the tags.

#include "core/error/error_macros.h"
#include "core/math/aabb.h"
#include "core/math/geometry.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"

template <class T> class LooseOctree {
public:
    enum {
        MAX_DEPTH = 64, // levels below the root at which an element is inserted, at most
    };

private:
    struct Element;

    struct Octant {
        AABB aabb; // a cube: position is the minimum corner
        Octant *parent = nullptr;
        Octant *children[8] = {};
        int children_count = 0;
        int parent_index = -1; // in the parent's children; -1 for the root
        List<Element *> elements;
    };

    struct OwnerEntry {
        Octant *octant = nullptr;
        typename List<Element *>::Element *position = nullptr; // in octant->elements
    };

    struct Element {
        T *userdata = nullptr;
        uint64_t last_pass = 0;
        uint32_t id = 0;
        Octant *common_parent = nullptr; // the deepest octant holding all ours; null out of the tree
        AABB aabb;
        AABB container_aabb; // union of our octants' cubes, while common_parent is set
        List<OwnerEntry> octant_owners;
    };

    Map<uint32_t, Element> element_map;
    uint32_t last_element_id = 1;
    uint64_t pass = 1;
    real_t unit_size;
    Octant *root = nullptr;
    int octant_elements_limit;

    struct CullQuery {
        const Plane *planes;
        int plane_count;
        const Vector3 *points;
        int point_count;
        T **result;
        int max;
        int count;
    };

    static bool _has_surface(const AABB &p_aabb) {
        return !(p_aabb.size.x <= 0 && p_aabb.size.y <= 0 && p_aabb.size.z <= 0);
    }

    // Per axis: the outer minimum at most the inner one, the outer maximum strictly above.
    static bool _encloses(const AABB &p_outer, const AABB &p_inner) {
        const Vector3 outer_max = p_outer.position + p_outer.size;
        const Vector3 inner_max = p_inner.position + p_inner.size;
        for (int i = 0; i < 3; i++) {
            if (!(p_outer.position[i] <= p_inner.position[i] && outer_max[i] > inner_max[i])) {
                return false;
            }
        }
        return true;
    }

    // Per axis, boundaries included.
    static bool _touch(const AABB &p_a, const AABB &p_b) {
        const Vector3 a_max = p_a.position + p_a.size;
        const Vector3 b_max = p_b.position + p_b.size;
        for (int i = 0; i < 3; i++) {
            if (!(p_a.position[i] <= b_max[i] && p_b.position[i] <= a_max[i])) {
                return false;
            }
        }
        return true;
    }

    static bool _meets_volume(const AABB &p_aabb, const CullQuery &p_query) {
        const Vector3 half = p_aabb.size * 0.5f;
        const Vector3 centre = p_aabb.position + half;
        for (int i = 0; i < p_query.plane_count; i++) {
            const Plane &p = p_query.planes[i];
            const Vector3 corner((p.normal.x > 0) ? centre.x - half.x : centre.x + half.x,
                                 (p.normal.y > 0) ? centre.y - half.y : centre.y + half.y,
                                 (p.normal.z > 0) ? centre.z - half.z : centre.z + half.z);
            if (p.is_point_over(corner)) {
                return false;
            }
        }
        const Vector3 box_max = p_aabb.position + p_aabb.size;
        for (int axis = 0; axis < 3; axis++) {
            int over = 0;
            int under = 0;
            for (int i = 0; i < p_query.point_count; i++) {
                if (p_query.points[i][axis] > box_max[axis]) {
                    over++;
                }
                if (p_query.points[i][axis] < p_aabb.position[axis]) {
                    under++;
                }
            }
            if (over == p_query.point_count || under == p_query.point_count) {
                return false;
            }
        }
        return true;
    }

    void _ensure_valid_root(const AABB &p_aabb) {
        if (!root) {
            AABB base(Vector3(), Vector3(unit_size, unit_size, unit_size));
            while (!_encloses(base, p_aabb)) {
                if (base.size.x > 1e15) {
                    _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"base.size.x > 1e15\" is true.",
                                     "Octree upper size limit reached, does the AABB supplied contain NAN?");
                    break;
                }
                if (!(Math::abs(base.position.x) >= Math::abs(base.position.x + base.size.x))) {
                    base.position -= base.size;
                }
                base.size *= 2.0;
            }
            root = memnew(Octant);
            root->aabb = base;
            return;
        }
        AABB base = root->aabb;
        while (!_encloses(base, p_aabb)) {
            ERR_FAIL_COND_MSG(base.size.x > 1e15, "Octree upper size limit reached, does the AABB supplied contain NAN?");
            Octant *grown = memnew(Octant);
            root->parent = grown;
            if (Math::abs(base.position.x + base.size.x) <= Math::abs(base.position.x)) {
                base.size *= 2.0;
                grown->children[0] = root;
                root->parent_index = 0;
            } else {
                base.position -= base.size;
                base.size *= 2.0;
                grown->children[7] = root;
                root->parent_index = 7;
            }
            grown->aabb = base;
            grown->children_count = 1;
            root = grown;
        }
    }

    // Whether the octant's halves are apart on every axis: near a large coordinate, adding half
    // the size changes nothing, and all eight children would be the same box.
    static bool _can_split(const Octant *p_octant) {
        const Vector3 &position = p_octant->aabb.position;
        const Vector3 half = p_octant->aabb.size * 0.5f;
        const Vector3 end = position + p_octant->aabb.size;
        for (int i = 0; i < 3; i++) {
            const real_t middle = position[i] + half[i];
            if (!(position[i] < middle && middle < end[i])) {
                return false;
            }
        }
        return true;
    }

    static int _depth_of(const Octant *p_octant) {
        int depth = 0;
        for (const Octant *o = p_octant->parent; o; o = o->parent) {
            depth++;
        }
        return depth;
    }

    // p_depth: levels of p_octant below the root.
    void _insert_element(Element *p_element, Octant *p_octant, int p_depth) {
        const real_t element_size = (real_t)((double)p_element->aabb.get_longest_axis_size() * 1.01);
        if (p_octant->elements.size() < octant_elements_limit || element_size > p_octant->aabb.size.x / 4 ||
            p_depth >= MAX_DEPTH || !_can_split(p_octant)) {
            OwnerEntry owner;
            owner.octant = p_octant;
            owner.position = p_octant->elements.push_back(p_element);
            p_element->octant_owners.push_back(owner);
            if (!p_element->common_parent) {
                p_element->common_parent = p_octant;
                p_element->container_aabb = p_octant->aabb;
            } else {
                p_element->container_aabb.merge_with(p_octant->aabb);
            }
            return;
        }
        const bool no_common_on_entry = p_element->common_parent == nullptr;
        int splits = 0;
        for (int i = 0; i < 8; i++) {
            if (p_octant->children[i]) {
                if (_touch(p_octant->children[i]->aabb, p_element->aabb)) {
                    _insert_element(p_element, p_octant->children[i], p_depth + 1);
                    splits++;
                }
                continue;
            }
            AABB child_aabb;
            child_aabb.size = p_octant->aabb.size * 0.5f;
            child_aabb.position = p_octant->aabb.position;
            if (i & 1) {
                child_aabb.position.x += child_aabb.size.x;
            }
            if (i & 2) {
                child_aabb.position.y += child_aabb.size.y;
            }
            if (i & 4) {
                child_aabb.position.z += child_aabb.size.z;
            }
            if (!_touch(child_aabb, p_element->aabb)) {
                continue;
            }
            Octant *child = memnew(Octant);
            child->aabb = child_aabb;
            child->parent = p_octant;
            child->parent_index = i;
            p_octant->children[i] = child;
            p_octant->children_count++;
            _insert_element(p_element, child, p_depth + 1);
            splits++;
        }
        if (no_common_on_entry && splits > 1) {
            p_element->common_parent = p_octant;
        }
    }

    // Releases empty, childless octants from p_octant upward, stopping at p_limit.
    bool _remove_element_pair_and_remove_empty_octants(Element *p_element, Octant *p_octant, Octant *p_limit) {
        (void)p_element; // pairs are not kept
        bool removed = false;
        Octant *octant = p_octant;
        while (octant && octant != p_limit && octant->children_count == 0 && octant->elements.empty()) {
            Octant *parent = octant->parent;
            if (octant == root) {
                root = nullptr;
            } else {
                ERR_FAIL_INDEX_V(octant->parent_index, 8, removed);
                parent->children[octant->parent_index] = nullptr;
                parent->children_count--;
            }
            memdelete(octant);
            removed = true;
            octant = parent;
        }
        return removed;
    }

    void _remove_element(Element *p_element) {
        for (typename List<OwnerEntry>::Element *E = p_element->octant_owners.front(); E; E = E->next()) {
            Octant *octant = E->get().octant;
            octant->elements.erase(E->get().position);
            _remove_element_pair_and_remove_empty_octants(p_element, octant, nullptr);
        }
        p_element->octant_owners.clear();
    }

    void _optimize() {
        while (root && root->children_count < 2 && root->elements.empty()) {
            Octant *new_root = nullptr;
            if (root->children_count == 1) {
                for (int i = 0; i < 8; i++) {
                    if (root->children[i]) {
                        new_root = root->children[i];
                        root->children[i] = nullptr;
                        break;
                    }
                }
                ERR_FAIL_COND(!new_root);
                new_root->parent = nullptr;
                new_root->parent_index = -1;
            }
            memdelete(root);
            root = new_root;
        }
    }

    void _cull_convex(Octant *p_octant, CullQuery &r_query) {
        if (r_query.count >= r_query.max) {
            return;
        }
        for (typename List<Element *>::Element *E = p_octant->elements.front(); E; E = E->next()) {
            Element *e = E->get();
            if (e->last_pass == pass) {
                continue;
            }
            e->last_pass = pass;
            if (!_meets_volume(e->aabb, r_query)) {
                continue;
            }
            if (r_query.count >= r_query.max) {
                return;
            }
            r_query.result[r_query.count++] = e->userdata;
        }
        for (int i = 0; i < 8; i++) {
            if (p_octant->children[i] && _meets_volume(p_octant->children[i]->aabb, r_query)) {
                _cull_convex(p_octant->children[i], r_query);
            }
        }
    }

    void _free_octant(Octant *p_octant) {
        for (int i = 0; i < 8; i++) {
            if (p_octant->children[i]) {
                _free_octant(p_octant->children[i]);
            }
        }
        memdelete(p_octant);
    }

public:
    uint32_t create(T *p_userdata, const AABB &p_aabb = AABB()) {
        const uint32_t id = last_element_id++;
        Element &e = element_map[id];
        e.aabb = p_aabb;
        e.userdata = p_userdata;
        e.id = id;
        if (_has_surface(p_aabb)) {
            _ensure_valid_root(p_aabb);
            _insert_element(&e, root, 0);
        }
        return id;
    }

    void move(uint32_t p_id, const AABB &p_aabb) {
        typename Map<uint32_t, Element>::Element *E = element_map.find(p_id);
        ERR_FAIL_COND(!E);
        Element &e = E->get();
        const bool old_has_surf = _has_surface(e.aabb);
        const bool new_has_surf = _has_surface(p_aabb);
        if (old_has_surf != new_has_surf) {
            if (old_has_surf) {
                _remove_element(&e);
                e.common_parent = nullptr;
                e.aabb = AABB();
                _optimize();
            } else {
                _ensure_valid_root(p_aabb);
                e.common_parent = nullptr;
                e.aabb = p_aabb;
                _insert_element(&e, root, 0);
            }
            return;
        }
        if (!old_has_surf) {
            return;
        }
        if (_encloses(e.container_aabb, p_aabb)) {
            e.aabb = p_aabb; // still fits the octants it is in
            return;
        }
        AABB combined = e.aabb;
        combined.merge_with(p_aabb);
        _ensure_valid_root(combined);
        ERR_FAIL_COND(e.octant_owners.front() == nullptr);

        const List<OwnerEntry> owners = e.octant_owners;
        Octant *common_parent = e.common_parent;
        ERR_FAIL_COND(!common_parent);
        while (common_parent && !_encloses(common_parent->aabb, p_aabb)) {
            common_parent = common_parent->parent;
        }
        ERR_FAIL_COND(!common_parent);

        e.octant_owners.clear();
        e.common_parent = nullptr;
        e.aabb = p_aabb;
        _insert_element(&e, common_parent, _depth_of(common_parent));

        for (const typename List<OwnerEntry>::Element *F = owners.front(); F; F = F->next()) {
            Octant *octant = F->get().octant;
            octant->elements.erase(F->get().position);
            _remove_element_pair_and_remove_empty_octants(&e, octant, common_parent->parent);
        }
        _optimize();
    }

    void erase(uint32_t p_id) {
        typename Map<uint32_t, Element>::Element *E = element_map.find(p_id);
        ERR_FAIL_COND(!E);
        if (_has_surface(E->get().aabb)) {
            _remove_element(&E->get());
        }
        element_map.erase(E);
        _optimize();
    }

    // Writes at most p_result_max tags into p_result; returns how many.
    int cull_convex(const Vector<Plane> &p_convex, T **p_result, int p_result_max) {
        if (!root || p_convex.size() == 0) {
            return 0;
        }
        const Vector<Vector3> points = Geometry::convex_points_from_planes(&p_convex[0], p_convex.size(), 1e-5f);
        if (points.size() == 0) {
            return 0;
        }
        pass++;
        CullQuery query;
        query.planes = &p_convex[0];
        query.plane_count = p_convex.size();
        query.points = &points[0];
        query.point_count = points.size();
        query.result = p_result;
        query.max = p_result_max;
        query.count = 0;
        _cull_convex(root, query);
        return query.count;
    }

    // Inspection, for tests and tools.
    bool has_root() const { return root != nullptr; }
    AABB get_root_aabb() const { return root ? root->aabb : AABB(); }
    // The number of octants the element is listed in (0 while it is out of the tree).
    int get_octant_count(uint32_t p_id) const {
        const typename Map<uint32_t, Element>::Element *E = element_map.find(p_id);
        return E ? E->get().octant_owners.size() : 0;
    }
    // Levels below the root of the deepest octant the element is listed in (-1 out of the tree).
    int get_element_depth(uint32_t p_id) const {
        const typename Map<uint32_t, Element>::Element *E = element_map.find(p_id);
        int deepest = -1;
        if (!E) {
            return deepest;
        }
        for (const typename List<OwnerEntry>::Element *F = E->get().octant_owners.front(); F; F = F->next()) {
            deepest = MAX(deepest, _depth_of(F->get().octant));
        }
        return deepest;
    }
    bool is_common_parent_root(uint32_t p_id) const {
        const typename Map<uint32_t, Element>::Element *E = element_map.find(p_id);
        return E && root && E->get().common_parent == root;
    }

    explicit LooseOctree(real_t p_unit_size = 1.0, int p_octant_elements_limit = 0)
        : unit_size(p_unit_size), octant_elements_limit(p_octant_elements_limit) {}
    LooseOctree(const LooseOctree &) = delete;
    LooseOctree &operator=(const LooseOctree &) = delete;
    ~LooseOctree() {
        if (root) {
            _free_octant(root);
        }
        element_map.clear();
    }
};

#endif // VEXEL_LOOSE_OCTREE_H
