#ifndef VEXEL_BROAD_PHASE_BVH_H
#define VEXEL_BROAD_PHASE_BVH_H

// The broad phase of a 3D space: a dynamic tree of boxes (each leaf one shape entry of a collision
// object) that tells its space when two boxes start and stop overlapping, and answers box, segment
// and point culls. Boxes of moving elements are grown by a margin so small moves do not touch the
// tree; pairs are found again for moved elements only, at update().
//
// Ids are 64-bit and never reused: an id that names no element is refused, never confused with a
// newer one. Boxes that are not finite are refused (they would break the tree's ordering).

#include "core/math/aabb.h"
#include "core/templates/hash_map.h"
#include "core/templates/hashfuncs.h"
#include "core/templates/local_vector.h"

class CollisionObjectSW;

class BroadPhaseSW {
public:
    typedef uint64_t ID; // 0 is no element
    typedef void *(*PairCallback)(CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                  int p_subindex_b, void *p_userdata);
    typedef void (*UnpairCallback)(CollisionObjectSW *p_a, int p_subindex_a, CollisionObjectSW *p_b,
                                   int p_subindex_b, void *p_pair_data, void *p_userdata);

private:
    struct Node {
        AABB aabb; // fat box for leaves
        int parent = -1;
        int left = -1; // -1 for leaves
        int right = -1;
        ID element = 0; // leaves only
    };
    struct Element {
        CollisionObjectSW *owner = nullptr;
        int subindex = 0;
        bool is_static = false;
        AABB aabb; // exact box
        int leaf = -1; // -1 while it has no box
        bool moved = false;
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

    LocalVector<Node> nodes;
    LocalVector<int> free_nodes;
    int root = -1;
    HashMap<ID, Element> elements;
    HashMap<PairKey, Pair, PairKeyHasher, PairKeyComparator> pairs;
    LocalVector<ID> moved;
    ID last_id = 0;
    float margin = 0.1f;

    PairCallback pair_callback = nullptr;
    void *pair_userdata = nullptr;
    UnpairCallback unpair_callback = nullptr;
    void *unpair_userdata = nullptr;

    int _alloc_node();
    void _insert_leaf(int p_leaf);
    void _remove_leaf(int p_leaf);
    static PairKey _pair_key(ID p_a, ID p_b);
    void _unpair_all(ID p_id);
    bool _test_pair(const Element &p_a, const Element &p_b) const;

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
    // Reports new and ended overlaps of the elements moved since the last update.
    void update();
    int get_pair_count() const { return pairs.size(); }
    int get_element_count() const { return elements.size(); }

    explicit BroadPhaseSW(float p_margin = 0.1f) : margin(p_margin) {}
    ~BroadPhaseSW() {}
    BroadPhaseSW(const BroadPhaseSW &) = delete;
    BroadPhaseSW &operator=(const BroadPhaseSW &) = delete;
};

#endif // VEXEL_BROAD_PHASE_BVH_H
