#ifndef VEXEL_A_STAR_H
#define VEXEL_A_STAR_H

// AStar: a weighted graph of points in 3D space and the cheapest routes through it. AStar2D offers
// the same graph for 2D positions by wrapping one AStar, with route search and cost hooks of its own.
//
// Ids travel as 64-bit integers; the graph stores them in 32 bits, so an id above 2147483647 is
// refused by add_point and is never found by any other operation (no silent cut).
//
// Not thread-safe: even a route query writes search bookkeeping into the points.

#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/templates/oa_hash_map.h"
#include "core/templates/pool_vector.h"
#include "core/object/reference.h"
#include "core/templates/set.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"

class AStar2D;

class AStar : public Reference {
    VXCLASS(AStar, Reference);

    friend class AStar2D;

    struct Point {
        int32_t id = 0;
        Vector3 pos;
        real_t weight_scale = 1.0f;
        bool enabled = true;

        OpenHashMap<int32_t, Point *> neighbours{4u};
        OpenHashMap<int32_t, Point *> unlinked_neighbours{4u};

        // Search bookkeeping, valid for the current search only (see the pass counters).
        Point *prev_point = nullptr;
        real_t g_score = 0;
        real_t f_score = 0;
        uint64_t open_pass = 0;
        uint64_t closed_pass = 0;
    };

    // Heap order: true when A is worse than B (higher f, or equal f and lower g).
    struct SortPoints {
        _FORCE_INLINE_ bool operator()(const Point *A, const Point *B) const {
            if (A->f_score > B->f_score) {
                return true;
            } else if (A->f_score < B->f_score) {
                return false;
            }
            return A->g_score < B->g_score;
        }
    };

    struct Segment {
        enum {
            NONE = 0,
            FORWARD = 1,
            BACKWARD = 2,
            BIDIRECTIONAL = FORWARD | BACKWARD,
        };
        // Larger id in the high half, smaller in the low half; ids are never negative.
        uint64_t key = 0;
        unsigned char direction = NONE;

        bool operator<(const Segment &p_s) const { return key < p_s.key; }
        Segment() {}
        Segment(int32_t p_from, int32_t p_to) {
            if (p_from < p_to) {
                key = ((uint64_t)(uint32_t)p_to << 32) | (uint32_t)p_from;
                direction = FORWARD;
            } else {
                key = ((uint64_t)(uint32_t)p_from << 32) | (uint32_t)p_to;
                direction = BACKWARD;
            }
        }
    };

    mutable int32_t last_free_id = 0; // get_available_point_id caches its answer here
    uint64_t pass = 1;                // bumped at the start of every route search; never reset

    OpenHashMap<int32_t, Point *> points;
    Set<Segment> segments;

    Point *_find_point(int64_t p_id) const;
    template <class T> bool _find_route(T *p_costs, Point *p_begin_point, Point *p_end_point);
    template <class T> bool _route_ends(T *p_costs, int64_t p_from_id, int64_t p_to_id, Point *&r_begin, Point *&r_end);

    // The built-in cost of both classes' hooks: the straight-line distance, in single precision.
    static real_t _distance(const Point *p_from, const Point *p_to);

protected:
    static void _bind_methods();

    // Where a script attached to p_owner replaces a cost hook: returns true with r_cost set
    // when the script defines the method. Script instances do not exist yet, so it always declines.
    static bool _script_cost_override(const Object *p_owner, const char *p_method, int64_t p_from_id, int64_t p_to_id,
                                      real_t &r_cost);

    virtual real_t _estimate_cost(int64_t p_from_id, int64_t p_to_id);
    virtual real_t _compute_cost(int64_t p_from_id, int64_t p_to_id);

public:
    int64_t get_available_point_id() const;

    void add_point(int64_t p_id, const Vector3 &p_pos, real_t p_weight_scale = 1);
    Vector3 get_point_position(int64_t p_id) const;
    void set_point_position(int64_t p_id, const Vector3 &p_pos);
    real_t get_point_weight_scale(int64_t p_id) const;
    void set_point_weight_scale(int64_t p_id, real_t p_weight_scale);
    void remove_point(int64_t p_id);
    bool has_point(int64_t p_id) const;
    PoolVector<int> get_point_connections(int64_t p_id);
    Array get_points();

    void set_point_disabled(int64_t p_id, bool p_disabled = true);
    bool is_point_disabled(int64_t p_id) const;

    void connect_points(int64_t p_id, int64_t p_with_id, bool bidirectional = true);
    void disconnect_points(int64_t p_id, int64_t p_with_id, bool bidirectional = true);
    bool are_points_connected(int64_t p_id, int64_t p_with_id, bool bidirectional = true) const;

    int64_t get_point_count() const;
    int64_t get_point_capacity() const;
    void reserve_space(int64_t p_num_nodes);
    void clear();

    int64_t get_closest_point(const Vector3 &p_point, bool p_include_disabled = false) const;
    Vector3 get_closest_position_in_segment(const Vector3 &p_point) const;

    PoolVector<Vector3> get_point_path(int64_t p_from_id, int64_t p_to_id);
    PoolVector<int> get_id_path(int64_t p_from_id, int64_t p_to_id);

    // The search pass counter, for tests of the bookkeeping.
    uint64_t get_search_pass() const { return pass; }
    // Whether p_id has a one-way connection into p_to_id that p_to_id does not return.
    bool has_unlinked_neighbour(int64_t p_to_id, int64_t p_id) const;

    AStar();
    ~AStar();
};

class AStar2D : public Reference {
    VXCLASS(AStar2D, Reference);

    AStar astar;

    friend class AStar;

protected:
    static void _bind_methods();

    virtual real_t _estimate_cost(int64_t p_from_id, int64_t p_to_id);
    virtual real_t _compute_cost(int64_t p_from_id, int64_t p_to_id);

public:
    int64_t get_available_point_id() const { return astar.get_available_point_id(); }

    void add_point(int64_t p_id, const Vector2 &p_pos, real_t p_weight_scale = 1);
    Vector2 get_point_position(int64_t p_id) const;
    void set_point_position(int64_t p_id, const Vector2 &p_pos);
    real_t get_point_weight_scale(int64_t p_id) const { return astar.get_point_weight_scale(p_id); }
    void set_point_weight_scale(int64_t p_id, real_t p_weight_scale) {
        astar.set_point_weight_scale(p_id, p_weight_scale);
    }
    void remove_point(int64_t p_id) { astar.remove_point(p_id); }
    bool has_point(int64_t p_id) const { return astar.has_point(p_id); }
    PoolVector<int> get_point_connections(int64_t p_id) { return astar.get_point_connections(p_id); }
    Array get_points() { return astar.get_points(); }

    void set_point_disabled(int64_t p_id, bool p_disabled = true) { astar.set_point_disabled(p_id, p_disabled); }
    bool is_point_disabled(int64_t p_id) const { return astar.is_point_disabled(p_id); }

    void connect_points(int64_t p_id, int64_t p_with_id, bool p_bidirectional = true) {
        astar.connect_points(p_id, p_with_id, p_bidirectional);
    }
    void disconnect_points(int64_t p_id, int64_t p_with_id, bool p_bidirectional = true) {
        astar.disconnect_points(p_id, p_with_id, p_bidirectional);
    }
    bool are_points_connected(int64_t p_id, int64_t p_with_id, bool p_bidirectional = true) const {
        return astar.are_points_connected(p_id, p_with_id, p_bidirectional);
    }

    int64_t get_point_count() const { return astar.get_point_count(); }
    int64_t get_point_capacity() const { return astar.get_point_capacity(); }
    void reserve_space(int64_t p_num_nodes) { astar.reserve_space(p_num_nodes); }
    void clear() { astar.clear(); }

    int64_t get_closest_point(const Vector2 &p_point, bool p_include_disabled = false) const;
    Vector2 get_closest_position_in_segment(const Vector2 &p_point) const;

    PoolVector<Vector2> get_point_path(int64_t p_from_id, int64_t p_to_id);
    PoolVector<int> get_id_path(int64_t p_from_id, int64_t p_to_id);

    uint64_t get_search_pass() const { return astar.get_search_pass(); }

    AStar2D() {}
};

#endif // VEXEL_A_STAR_H
