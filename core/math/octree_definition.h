#ifndef VEXEL_OCTREE_DEFINITION_H
#define VEXEL_OCTREE_DEFINITION_H

// Octree: a spatial index of boxes named by keys. Space is cut into cubic octants, each cut in
// eight; a box lives in the smallest octant that holds it whole, so a box never appears twice and
// moving one touches two octants at most. The root grows (doubling, toward the box) when a box
// falls outside it. Culls walk the octants that meet a box or a segment.
//
// Boxes must be finite (callers check): a non-finite box is refused with a report. Octants are
// never freed until the octree goes; empty ones cost only their record.

#include "core/error/error_macros.h"
#include "core/math/aabb.h"
#include "core/templates/hash_map.h"
#include "core/templates/local_vector.h"

template <class K> class Octree {
    struct Octant {
        AABB aabb; // a cube
        int parent = -1;
        int children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        LocalVector<K> keys;
    };
    struct Entry {
        AABB aabb;
        int octant = -1;
    };

    LocalVector<Octant> octants;
    int root = -1;
    HashMap<K, Entry> entries;
    float unit_size; // edge of the first root; octants are not cut below it

    static bool _sound(const AABB &p_aabb) {
        return Math::is_finite(p_aabb.position.x) && Math::is_finite(p_aabb.position.y) &&
               Math::is_finite(p_aabb.position.z) && Math::is_finite(p_aabb.size.x) &&
               Math::is_finite(p_aabb.size.y) && Math::is_finite(p_aabb.size.z) && p_aabb.size.x >= 0 &&
               p_aabb.size.y >= 0 && p_aabb.size.z >= 0;
    }

    static bool _holds(const AABB &p_outer, const AABB &p_inner) {
        const Vector3 oe = p_outer.position + p_outer.size;
        const Vector3 ie = p_inner.position + p_inner.size;
        return p_inner.position.x >= p_outer.position.x && p_inner.position.y >= p_outer.position.y &&
               p_inner.position.z >= p_outer.position.z && ie.x <= oe.x && ie.y <= oe.y && ie.z <= oe.z;
    }

    int _make_octant(const AABB &p_aabb, int p_parent) {
        Octant o;
        o.aabb = p_aabb;
        o.parent = p_parent;
        octants.push_back(o);
        return (int)octants.size() - 1;
    }

    // Grows the root until it holds the box: each new root doubles the old one toward the box.
    void _grow_root(const AABB &p_aabb) {
        for (int guard = 0; guard < 256 && !_holds(octants[root].aabb, p_aabb); guard++) {
            const AABB old = octants[root].aabb;
            const float edge = old.size.x;
            const Vector3 centre = p_aabb.get_center();
            Vector3 position = old.position;
            int child = 0;
            for (int i = 0; i < 3; i++) {
                if (centre[i] < old.position[i]) {
                    position[i] -= edge;
                    child |= 1 << i; // the old root is the upper half along this axis
                }
            }
            const int grown = _make_octant(AABB(position, Vector3(edge, edge, edge) * 2.0f), -1);
            octants[grown].children[child] = root;
            octants[root].parent = grown;
            root = grown;
        }
    }

    void _cull(const AABB *p_box, const Vector3 *p_from, const Vector3 *p_to, LocalVector<K> &r_keys) const {
        if (root == -1) {
            return;
        }
        LocalVector<int> stack;
        stack.push_back(root);
        while (stack.size()) {
            const Octant &o = octants[stack[stack.size() - 1]];
            stack.resize(stack.size() - 1);
            // Octants are loose by nothing: boxes lie inside their octant, so an octant that
            // misses the query holds nothing that meets it.
            if (p_box ? !o.aabb.intersects_inclusive(*p_box) : !_segment_meets(o.aabb, *p_from, *p_to)) {
                continue;
            }
            for (uint32_t i = 0; i < o.keys.size(); i++) {
                const Entry &e = entries.get(o.keys[i]);
                if (p_box ? e.aabb.intersects_inclusive(*p_box) : _segment_meets(e.aabb, *p_from, *p_to)) {
                    r_keys.push_back(o.keys[i]);
                }
            }
            for (int c = 0; c < 8; c++) {
                if (o.children[c] != -1) {
                    stack.push_back(o.children[c]);
                }
            }
        }
    }

public:
    static bool _segment_meets(const AABB &p_box, const Vector3 &p_from, const Vector3 &p_to) {
        float tmin = 0.0f;
        float tmax = 1.0f;
        const Vector3 dir = p_to - p_from;
        for (int i = 0; i < 3; i++) {
            const float lo = p_box.position[i];
            const float hi = lo + p_box.size[i];
            if (dir[i] == 0.0f) {
                if (p_from[i] < lo || p_from[i] > hi) {
                    return false;
                }
                continue;
            }
            float t0 = (lo - p_from[i]) / dir[i];
            float t1 = (hi - p_from[i]) / dir[i];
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
    }

    void insert(const K &p_key, const AABB &p_aabb) {
        ERR_FAIL_COND(!_sound(p_aabb));
        ERR_FAIL_COND(entries.has(p_key));
        if (root == -1) {
            const float edge = MAX(unit_size, p_aabb.get_longest_axis_size());
            root = _make_octant(AABB(p_aabb.position, Vector3(edge, edge, edge)), -1);
        }
        _grow_root(p_aabb);
        // Down to the smallest octant that holds the box whole.
        int at = root;
        for (int depth = 0; depth < 64; depth++) {
            const AABB box = octants[at].aabb;
            const float half = box.size.x * 0.5f;
            if (half < unit_size) {
                break;
            }
            int child = 0;
            Vector3 position = box.position;
            const Vector3 centre = box.get_center();
            for (int i = 0; i < 3; i++) {
                if (p_aabb.position[i] >= centre[i]) {
                    child |= 1 << i;
                    position[i] += half;
                }
            }
            const AABB child_box(position, Vector3(half, half, half));
            if (!_holds(child_box, p_aabb)) {
                break;
            }
            if (octants[at].children[child] == -1) {
                const int made = _make_octant(child_box, at);
                octants[at].children[child] = made;
            }
            at = octants[at].children[child];
        }
        octants[at].keys.push_back(p_key);
        Entry e;
        e.aabb = p_aabb;
        e.octant = at;
        entries.set(p_key, e);
    }

    void erase(const K &p_key) {
        Entry *e = entries.getptr(p_key);
        ERR_FAIL_COND(!e);
        LocalVector<K> &keys = octants[e->octant].keys;
        const int64_t at = keys.find(p_key);
        if (at >= 0) {
            keys.remove_unordered((uint32_t)at);
        }
        entries.erase(p_key);
    }

    bool has(const K &p_key) const { return entries.has(p_key); }
    // The box the key was inserted with; empty for an unknown key.
    AABB get_aabb(const K &p_key) const {
        const Entry *e = entries.getptr(p_key);
        return e ? e->aabb : AABB();
    }
    int get_octant_count() const { return (int)octants.size(); }

    void cull_aabb(const AABB &p_box, LocalVector<K> &r_keys) const { _cull(&p_box, nullptr, nullptr, r_keys); }
    void cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<K> &r_keys) const {
        _cull(nullptr, &p_from, &p_to, r_keys);
    }

    explicit Octree(float p_unit_size = 1.0f) : unit_size(p_unit_size > 0 ? p_unit_size : 1.0f) {}
};

#endif // VEXEL_OCTREE_DEFINITION_H
