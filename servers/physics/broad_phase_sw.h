#ifndef VEXEL_BROAD_PHASE_SW_H
#define VEXEL_BROAD_PHASE_SW_H

// The broad phase of a 3D space: one entry per shape of every collision object, each with its
// world box. It tells its space when two boxes start and stop overlapping, and answers box,
// segment and point culls. Boxes of moving entries are indexed grown by a margin, so small moves
// do not touch the index; pairs are looked for again for moved entries only, at update().
//
// This class keeps the entries and the pairs; the spatial index under them is one of two kinds:
// BroadPhaseBVH (a dynamic tree, the default) or BroadPhaseOctree (a loose octree), chosen by
// "physics/3d/vexel_physics/use_bvh" when the server starts.
//
// Ids are 64-bit and never reused: an id that names no entry is refused, never confused with a
// newer one. Boxes that are not finite are refused (the entry then has no box and no pairs).

#include "core/math/aabb.h"
#include "core/os/memory.h"
#include "core/templates/hash_map.h"
#include "core/templates/hashfuncs.h"
#include "core/templates/local_vector.h"

class CollisionObjectSW;

class BroadPhaseSW {
public:
    typedef uint64_t ID; // 0 is no entry
    typedef void *(*PairCallback)(CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                  int p_subindex_b, void *p_userdata);
    typedef void (*UnpairCallback)(CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                   int p_subindex_b, void *p_pair_data, void *p_userdata);
    typedef BroadPhaseSW *(*CreateFunction)();

    // What every new space makes; the server sets it when it starts.
    static CreateFunction create_func;

private:
    struct Element {
        CollisionObjectSW *owner = nullptr;
        int subindex = 0;
        bool is_static = false;
        bool indexed = false; // false while it has no sound box
        bool moved = false;
        AABB aabb; // exact box
        LocalVector<ID> partners; // the other entry of each of its pairs, in no set order
    };
    struct Pair {
        ID a = 0;
        ID b = 0;
        void *data = nullptr;
    };
    struct PairKey { // the two ids, lower first: exact, so no two pairs share a key
        ID a = 0;
        ID b = 0;
        bool operator==(const PairKey &p_other) const { return a == p_other.a && b == p_other.b; }
    };
    struct PairKeyHasher {
        static _FORCE_INLINE_ uint32_t hash(const PairKey &p_key) {
            return (uint32_t)hash_djb2_one_64(p_key.a, hash_djb2_one_64(p_key.b));
        }
    };
    struct PairKeyComparator {
        static bool compare(const PairKey &p_lhs, const PairKey &p_rhs) { return p_lhs == p_rhs; }
    };

    HashMap<ID, Element> elements;
    HashMap<PairKey, Pair, PairKeyHasher, PairKeyComparator> pairs;
    LocalVector<ID> moved;
    ID last_id = 0;
    float margin = 0.1f;
    LocalVector<ID> scratch; // the index's answers, reused between culls

    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    static PairKey _pair_key(ID p_a, ID p_b);
    void _unpair_all(ID p_id);
    // Forgets the pair of the two entries: its record and both partner lists.
    Pair _take_pair(const PairKey &p_key);
    bool _test_pair(const Element &p_a, const Element &p_b) const;
    void _unindex(ID p_id, Element &p_element);
    int _fill(const AABB *p_box, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices);

protected:
    // The spatial index: it holds one box per indexed entry (grown for moving ones).
    virtual void _index_insert(ID p_id, const AABB &p_box, bool p_static) = 0;
    virtual void _index_remove(ID p_id) = 0;
    // Gives an indexed entry a new box; by default it is taken out and put in again.
    virtual void _index_move(ID p_id, const AABB &p_box, bool p_static) {
        _index_remove(p_id);
        _index_insert(p_id, p_box, p_static);
    }
    // Once per update, before the pairs are looked for: upkeep of the index.
    virtual void _index_update() {}
    // Whether the box indexed for the entry still holds p_box.
    virtual bool _index_encloses(ID p_id, const AABB &p_box) const = 0;
    // Appends the entries whose indexed boxes meet the box (or the segment); they may be more.
    // p_moving_only: only the moving entries are wanted (a static entry's pair search).
    virtual void _index_cull(const AABB &p_box, LocalVector<ID> &r_ids, bool p_moving_only = false) const = 0;
    virtual void _index_cull_segment(const Vector3 &p_from, const Vector3 &p_to, LocalVector<ID> &r_ids) const = 0;

public:
    ID create(CollisionObjectSW *p_object, int p_subindex = 0, const AABB &p_aabb = AABB(), bool p_static = false);
    void move(ID p_id, const AABB &p_aabb);
    void set_static(ID p_id, bool p_static);
    void remove(ID p_id);

    CollisionObjectSW *get_object(ID p_id) const;
    bool is_static(ID p_id) const;
    int get_subindex(ID p_id) const;

    // Each cull fills at most p_max_results entries and returns how many.
    int cull_point(const Vector3 &p_point, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices);
    int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results,
                     int *p_result_indices);
    int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices);

    void set_pair_callback(PairCallback p_callback, void *p_userdata) {
        pair_callback = p_callback;
        pair_userdata = p_userdata;
    }
    void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
        unpair_callback = p_callback;
        unpair_userdata = p_userdata;
    }
    // Reports new and ended overlaps of the entries moved since the last update.
    void update();
    int get_pair_count() const { return pairs.size(); }
    int get_element_count() const { return elements.size(); }

    explicit BroadPhaseSW(float p_margin = 0.1f) : margin(p_margin) {}
    virtual ~BroadPhaseSW() {}
    BroadPhaseSW(const BroadPhaseSW &) = delete;
    BroadPhaseSW &operator=(const BroadPhaseSW &) = delete;
};

#endif // VEXEL_BROAD_PHASE_SW_H
