/*
 * Keeps a graph of weighted points and finds routes through it with A*. Points live in a hash
 * table by id and are owned by the graph; each link is recorded twice, in the neighbour tables of
 * its points and as a Segment in a set, and the two must change together. A search writes its
 * scores, marks and previous-point links into the points themselves, and the path getters then
 * walk those links back from the end. AStar2D wraps such a graph with z at 0 and runs the same
 * search with its own cost functions.
 */
#include "core/math/a_star.h"

#include <cmath>
#include <cstdint>

#include "core/object/class_db.h"
#include "core/templates/local_vector.h"
#include "core/math/math_funcs.h"

namespace {

// The engine's "%f": six decimals, the sign kept apart from the digits.
String _format_real(real_t p_value) {
    // The sign is added by hand, so -1.5 gives "-" and then the digits of 1.5 padded to
    // "1.500000".
    const double v = (double)p_value;
    if (v < 0) {
        return "-" + String::num(-v, 6).pad_decimals(6);
    }
    return String::num(v, 6).pad_decimals(6);
}

// The text passed in ends with a space, so the id follows directly: "Can't remove point. Point
// with id: 7 doesn't exist."
String _id_message(const char *p_text, int64_t p_id) {
    return String(p_text) + itos(p_id) + " doesn't exist.";
}

} // namespace

// Null means there is no such point; the callers turn that into their own report or a plain false.
// Without the range test the id 4294967301 would be cut to 5 and find a different point.
AStar::Point *AStar::_find_point(int64_t p_id) const {
    // Ids outside the stored 32-bit range are never in the graph; no cut to 32 bits.
    if (p_id < 0 || p_id > INT32_MAX) {
        return nullptr;
    }
    Point *p = nullptr;
    points.lookup((int32_t)p_id, p);
    return p;
}

// Gives an id that is free now but does not reserve it: two calls without an add_point between
// them return the same number. The scan starts at last_free_id and stores where it ended, so later
// calls don't repeat it. With ids 0, 1 and 2 taken and last_free_id at 0, it returns 3 and
// remembers 3.
int64_t AStar::get_available_point_id() const {
    if (!points.has(last_free_id)) {
        return last_free_id;
    }
    int64_t cur = last_free_id;
    while (cur < INT32_MAX && points.has((int32_t)cur)) {
        cur++;
    }
    // Every id up to the largest is taken: no answer exists in the stored range.
    ERR_FAIL_COND_V_MSG(points.has((int32_t)cur), -1, "No point id is available.");
    last_free_id = (int32_t)cur;
    return cur;
}

void AStar::add_point(int64_t p_id, const Vector3 &p_pos, real_t p_weight_scale) {
    ERR_FAIL_COND_MSG(p_id < 0, "Can't add a point with negative id: " + itos(p_id) + ".");
    ERR_FAIL_COND_MSG(p_id > INT32_MAX, "Can't add a point with id greater than 2147483647: " + itos(p_id) + ".");
    ERR_FAIL_COND_MSG(p_weight_scale < 0,
                      "Can't add a point with weight scale less than 0.0: " + _format_real(p_weight_scale) + ".");
    // NaN passes the sign check and would poison every route through the point.
    ERR_FAIL_COND_MSG(std::isnan(p_weight_scale), "Can't add a point with weight scale that is not a number.");

    // Adding an id that exists moves and reweights the point in place. Its links and its enabled
    // flag stay, and the pointers other points hold to it remain good.
    Point *found = _find_point(p_id);
    if (found) {
        found->pos = p_pos;
        found->weight_scale = p_weight_scale;
        return;
    }
    // The table stores a bare pointer, so the graph has to free the point itself, in
    // remove_point() or clear().
    Point *pt = memnew(Point);
    pt->id = (int32_t)p_id;
    pt->pos = p_pos;
    pt->weight_scale = p_weight_scale;
    points.set(pt->id, pt);
}

Vector3 AStar::get_point_position(int64_t p_id) const {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_V_MSG(!p_exists, Vector3(), _id_message("Can't get point's position. Point with id: ", p_id));
    return p->pos;
}

void AStar::set_point_position(int64_t p_id, const Vector3 &p_pos) {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_MSG(!p_exists, _id_message("Can't set point's position. Point with id: ", p_id));
    p->pos = p_pos;
}

real_t AStar::get_point_weight_scale(int64_t p_id) const {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_V_MSG(!p_exists, 0, _id_message("Can't get point's weight scale. Point with id: ", p_id));
    return p->weight_scale;
}

// A scale of 0 is accepted and makes entering the point free. The check order matters for the
// report: a missing point is named before a bad scale is.
void AStar::set_point_weight_scale(int64_t p_id, real_t p_weight_scale) {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_MSG(!p_exists, _id_message("Can't set point's weight scale. Point with id: ", p_id));
    ERR_FAIL_COND_MSG(p_weight_scale < 0,
                      "Can't set point's weight scale less than 0.0: " + _format_real(p_weight_scale) + ".");
    ERR_FAIL_COND_MSG(std::isnan(p_weight_scale), "Can't set point's weight scale that is not a number.");
    p->weight_scale = p_weight_scale;
}

// Takes the point out of each structure that refers to it before freeing it. The points it links
// to are in neighbours and those that link to it one way are in unlinked_neighbours, so the two
// loops together reach each point that holds a pointer to this one.
void AStar::remove_point(int64_t p_id) {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_MSG(!p_exists, _id_message("Can't remove point. Point with id: ", p_id));

    // The loop changes the tables of the other point, not the one being walked. That holds because
    // connect_points() refuses to link a point to itself.
    for (OpenHashMap<int32_t, Point *>::Iterator it = p->neighbours.iter(); it.valid;
         it = p->neighbours.next_iter(it)) {
        segments.erase(Segment(p->id, *it.key));
        (*it.value)->neighbours.remove(p->id);
        (*it.value)->unlinked_neighbours.remove(p->id);
    }
    for (OpenHashMap<int32_t, Point *>::Iterator it = p->unlinked_neighbours.iter(); it.valid;
         it = p->unlinked_neighbours.next_iter(it)) {
        segments.erase(Segment(p->id, *it.key));
        (*it.value)->neighbours.remove(p->id);
        (*it.value)->unlinked_neighbours.remove(p->id);
    }

    // The id is copied because p is gone by the time the table entry is removed. It also becomes
    // the next id offered: after removing 2 from points 0 to 5, get_available_point_id() returns
    // 2.
    const int32_t id = p->id;
    memdelete(p);
    points.remove(id);
    last_free_id = id;
}

bool AStar::has_point(int64_t p_id) const {
    return _find_point(p_id) != nullptr;
}

// Lists only points that can be entered from this one. A point with a one-way link towards it is
// left out, and the order is that of the hash table, not of the ids.
PoolVector<int> AStar::get_point_connections(int64_t p_id) {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_V_MSG(!p_exists, PoolVector<int>(),
                        _id_message("Can't get point's connections. Point with id: ", p_id));
    PoolVector<int> point_list;
    for (OpenHashMap<int32_t, Point *>::Iterator it = p->neighbours.iter(); it.valid;
         it = p->neighbours.next_iter(it)) {
        point_list.push_back(*it.key);
    }
    return point_list;
}

Array AStar::get_points() {
    Array point_list;
    for (OpenHashMap<int32_t, Point *>::Iterator it = points.iter(); it.valid; it = points.next_iter(it)) {
        // Ids are widened to 64 bits for the Variant. If the array can't grow, the caller gets an
        // empty one rather than part of the list.
        ERR_FAIL_COND_V(point_list.push_back(Variant((int64_t)*it.key)) != OK, Array());
    }
    return point_list;
}

void AStar::set_point_disabled(int64_t p_id, bool p_disabled) {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_MSG(!p_exists, _id_message("Can't set if point is disabled. Point with id: ", p_id));
    // Only the flag changes. Links and segments stay, so enabling the point again restores its
    // routes without reconnecting anything.
    p->enabled = !p_disabled;
}

bool AStar::is_point_disabled(int64_t p_id) const {
    Point *p = _find_point(p_id);
    const bool p_exists = p != nullptr;
    ERR_FAIL_COND_V_MSG(!p_exists, false, _id_message("Can't get if point is disabled. Point with id: ", p_id));
    return !p->enabled;
}

// Links p_id to p_with_id, and back again when bidirectional. For a one-way link the target notes
// the source in unlinked_neighbours, which is how remove_point() later finds a source that the
// target itself doesn't link to.
void AStar::connect_points(int64_t p_id, int64_t p_with_id, bool bidirectional) {
    ERR_FAIL_COND_MSG(p_id == p_with_id, "Can't connect point with id: " + itos(p_id) + " to itself.");

    Point *a = _find_point(p_id);
    const bool from_exists = a != nullptr;
    ERR_FAIL_COND_MSG(!from_exists, _id_message("Can't connect points. Point with id: ", p_id));
    Point *b = _find_point(p_with_id);
    const bool to_exists = b != nullptr;
    ERR_FAIL_COND_MSG(!to_exists, _id_message("Can't connect points. Point with id: ", p_with_id));

    a->neighbours.set(b->id, b);
    if (bidirectional) {
        b->neighbours.set(a->id, a);
    } else {
        b->unlinked_neighbours.set(a->id, a);
    }

    // A pair of points has one segment whichever end is named first; direction holds a bit for
    // each way. Connecting 1 to 2 one way and then 2 to 1 one way finds the first segment again,
    // and the two bits combine to BIDIRECTIONAL.
    Segment s(a->id, b->id);
    if (bidirectional) {
        s.direction = Segment::BIDIRECTIONAL;
    }
    Set<Segment>::Element *element = segments.find(s);
    if (element) {
        s.direction |= element->get().direction;
        if (s.direction == Segment::BIDIRECTIONAL) {
            // Both ways now: neither end is a one-way source any more.
            a->unlinked_neighbours.remove(b->id);
            b->unlinked_neighbours.remove(a->id);
        }
        // The old segment is erased first so that the one inserted below, with the merged
        // direction, is the only entry for the pair.
        segments.erase(element);
    }
    segments.insert(s);
}

// Removes one way or both. Points that exist but share no segment are left alone without a report,
// so disconnecting twice does no harm.
void AStar::disconnect_points(int64_t p_id, int64_t p_with_id, bool bidirectional) {
    Point *a = _find_point(p_id);
    const bool a_exists = a != nullptr;
    ERR_FAIL_COND_MSG(!a_exists, _id_message("Can't disconnect points. Point with id: ", p_id));
    Point *b = _find_point(p_with_id);
    const bool b_exists = b != nullptr;
    ERR_FAIL_COND_MSG(!b_exists, _id_message("Can't disconnect points. Point with id: ", p_with_id));

    Segment s(a->id, b->id);
    // For a one-way call this is the bit for p_id towards p_with_id, as the Segment constructor
    // set it from the order of the ids.
    const int remove_direction = bidirectional ? (int)Segment::BIDIRECTIONAL : (int)s.direction;

    Set<Segment>::Element *element = segments.find(s);
    if (!element) {
        return;
    }
    const int old_direction = element->get().direction;
    // What is left of the link after the removal. From a two-way link between 1 and 2,
    // disconnecting 1 from 2 one way leaves the bit for 2 to 1; from a one-way link 1 to 2 it
    // leaves NONE.
    s.direction = (unsigned char)(old_direction & ~remove_direction);

    a->neighbours.remove(b->id);
    if (bidirectional) {
        b->neighbours.remove(a->id);
        // A two-way link has no unlinked_neighbours entries, since connect_points() removes them
        // when both bits are set. Only a one-way link has one to clear, and as it may lie at
        // either end, both are tried.
        if (old_direction != Segment::BIDIRECTIONAL) {
            a->unlinked_neighbours.remove(b->id);
            b->unlinked_neighbours.remove(a->id);
        }
    } else {
        if (s.direction == Segment::NONE) {
            b->unlinked_neighbours.remove(a->id);
        } else {
            // b still connects to a.
            a->unlinked_neighbours.set(b->id, b);
        }
    }

    // The direction is replaced by erasing and inserting again, and a segment with no direction
    // left is not put back. An entry of NONE would make are_points_connected() report a link that
    // is gone.
    segments.erase(element);
    if (s.direction != Segment::NONE) {
        segments.insert(s);
    }
}

// With bidirectional set, a link in either direction is enough; without it, the way from p_id to
// p_with_id must exist. After a one-way connection from 1 to 2, asking for 2 and 1 gives true in
// the first mode and false in the second.
bool AStar::are_points_connected(int64_t p_id, int64_t p_with_id, bool bidirectional) const {
    // Ids outside the stored range name no point and so no segment.
    if (p_id < 0 || p_id > INT32_MAX || p_with_id < 0 || p_with_id > INT32_MAX) {
        return false;
    }
    Segment s((int32_t)p_id, (int32_t)p_with_id);
    const Set<Segment>::Element *element = segments.find(s);
    return element != nullptr && (bidirectional || (element->get().direction & s.direction) == s.direction);
}

// True when p_id has a link to p_to_id that doesn't run back. Unknown points give false without a
// report.
bool AStar::has_unlinked_neighbour(int64_t p_to_id, int64_t p_id) const {
    Point *p = _find_point(p_to_id);
    return p != nullptr && p_id >= 0 && p_id <= INT32_MAX && p->unlinked_neighbours.has((int32_t)p_id);
}

int64_t AStar::get_point_count() const {
    return points.get_count();
}

int64_t AStar::get_point_capacity() const {
    return points.get_capacity();
}

void AStar::reserve_space(int64_t p_num_nodes) {
    ERR_FAIL_COND_MSG(p_num_nodes <= 0, "New capacity must be greater than 0, new was: " + itos(p_num_nodes) + ".");
    // The table holds at most 2^31 slots: a larger request is refused rather than cut.
    ERR_FAIL_COND_MSG(p_num_nodes > (int64_t)0x80000000u,
                      "New capacity must not exceed 2147483648, new was: " + itos(p_num_nodes) + ".");
    // The two checks above keep the value between 1 and 2147483648, so the cast to uint32_t loses
    // nothing. Requests below the present capacity are refused, so this call can't shrink the
    // table.
    ERR_FAIL_COND_MSG((uint32_t)p_num_nodes < points.get_capacity(),
                      "New capacity must be greater than current capacity: " + itos(points.get_capacity()) +
                          ", new was: " + itos(p_num_nodes) + ".");
    points.reserve((uint32_t)p_num_nodes);
}

// Frees the points while the table can still be walked, then drops the pointers. Ids start from 0
// again. The destructor uses this as well.
void AStar::clear() {
    last_free_id = 0;
    for (OpenHashMap<int32_t, Point *>::Iterator it = points.iter(); it.valid; it = points.next_iter(it)) {
        memdelete(*it.value);
    }
    segments.clear();
    points.clear();
}

// Compares squared distances, which order points the same way without a square root. The start
// value of 1e20 is therefore a distance of 1e10; when no point is nearer than that, or all are
// disabled and not asked for, the result is -1.
int64_t AStar::get_closest_point(const Vector3 &p_point, bool p_include_disabled) const {
    int64_t closest_id = -1;
    real_t closest_dist = 1e20f;

    for (OpenHashMap<int32_t, Point *>::Iterator it = points.iter(); it.valid; it = points.next_iter(it)) {
        const Point *p = *it.value;
        if (!p_include_disabled && !p->enabled) {
            continue;
        }
        const real_t dx = p->pos.x - p_point.x;
        const real_t dy = p->pos.y - p_point.y;
        const real_t dz = p->pos.z - p_point.z;
        const real_t d = dx * dx + dy * dy + dz * dz;
        const int64_t id = *it.key;
        // Equal distances go to the smaller id, whatever the slot order.
        if (d < closest_dist || (d == closest_dist && id <= closest_id)) {
            closest_dist = d;
            closest_id = id;
        }
    }
    return closest_id;
}

// Finds the nearest position on any segment whose two ends are enabled; the direction of a link
// plays no part. Of equally near positions the first in set order wins, and with no usable segment
// the result is a default Vector3.
Vector3 AStar::get_closest_position_in_segment(const Vector3 &p_point) const {
    real_t closest_dist = 1e20f;
    Vector3 closest_point;

    for (const Set<Segment>::Element *E = segments.front(); E; E = E->next()) {
        Point *from_point = nullptr;
        Point *to_point = nullptr;
        // The segment key packs both ids: one in the low 32 bits, the other in the high 32.
        points.lookup((int32_t)(E->get().key & 0xFFFFFFFFu), from_point);
        points.lookup((int32_t)(E->get().key >> 32), to_point);
        if (!from_point || !to_point || !from_point->enabled || !to_point->enabled) {
            continue;
        }

        const Vector3 u = from_point->pos;
        const Vector3 n = to_point->pos - u;
        const real_t l2 = n.dot(n);
        Vector3 c;
        // Ends that practically coincide would make the division below divide by zero or nearly
        // so; the segment is then treated as a single position.
        if (l2 < 1e-20f) {
            c = u;
        } else {
            // How far along the segment the projection of p_point falls, from 0 at one end to 1 at
            // the other. For ends (0,0,0) and (10,0,0) and the point (3,4,0) it is 30 / 100 = 0.3,
            // giving (3,0,0). The point (12,0,0) gives 1.2 and is held at the far end.
            const real_t t = (p_point - u).dot(n) / l2;
            if (t <= 0) {
                c = u;
            } else if (t >= 1) {
                c = to_point->pos;
            } else {
                c = u + n * t;
            }
        }
        const real_t d = (c - p_point).length_squared();
        if (d < closest_dist) {
            closest_point = c;
            closest_dist = d;
        }
    }
    return closest_point;
}

// Straight-line distance, without weight scales; _find_route() applies those. It serves both as
// the cost of a step and as the estimate for the rest of the way.
real_t AStar::_distance(const Point *p_from, const Point *p_to) {
    const real_t dx = p_to->pos.x - p_from->pos.x;
    const real_t dy = p_to->pos.y - p_from->pos.y;
    const real_t dz = p_to->pos.z - p_from->pos.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool AStar::_script_cost_override(const Object *p_owner, const char *p_method, int64_t p_from_id, int64_t p_to_id,
                                  real_t &r_cost) {
    // Once objects carry script instances: when the instance has p_method, call it with the two ids
    // as ints, convert the result to float into r_cost and return true. Until then no script can
    // define it.
    (void)p_owner;
    (void)p_method;
    (void)p_from_id;
    (void)p_to_id;
    (void)r_cost;
    return false;
}

// The search's guess for the way still to go. As a straight line it can't exceed the real cost
// while the weight scales are 1 or more, which is what lets A* settle on the cheapest route.
real_t AStar::_estimate_cost(int64_t p_from_id, int64_t p_to_id) {
    real_t cost = 0;
    if (_script_cost_override(this, "_estimate_cost", p_from_id, p_to_id, cost)) {
        return cost;
    }
    Point *from_point = _find_point(p_from_id);
    const bool from_exists = from_point != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, 0, _id_message("Can't estimate cost. Point with id: ", p_from_id));
    Point *to_point = _find_point(p_to_id);
    const bool to_exists = to_point != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, 0, _id_message("Can't estimate cost. Point with id: ", p_to_id));
    return _distance(from_point, to_point);
}

// Cost of one step between two linked points, before the weight scale. A missing point is reported
// and costs 0.
real_t AStar::_compute_cost(int64_t p_from_id, int64_t p_to_id) {
    real_t cost = 0;
    if (_script_cost_override(this, "_compute_cost", p_from_id, p_to_id, cost)) {
        return cost;
    }
    Point *from_point = _find_point(p_from_id);
    const bool from_exists = from_point != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, 0, _id_message("Can't compute cost. Point with id: ", p_from_id));
    Point *to_point = _find_point(p_to_id);
    const bool to_exists = to_point != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, 0, _id_message("Can't compute cost. Point with id: ", p_to_id));
    return _distance(from_point, to_point);
}

// One A* search over this graph with the cost hooks of p_costs (this graph, or the AStar2D that
// wraps it). The route is left in the points' previous-point links.
template <class T> bool AStar::_find_route(T *p_costs, Point *p_begin_point, Point *p_end_point) {
    // A new number makes the open and closed marks of earlier searches out of date at once, so no
    // point has to be reset. Scores and previous-point links are equally stale until this search
    // writes them, and may be read only in points it has reached.
    pass++;
    if (!p_end_point->enabled) {
        return false;
    }

    // open_list is a binary heap of borrowed pointers with the best candidate at index 0; the
    // children of index i are at 2i + 1 and 2i + 2.
    SortPoints worse;
    LocalVector<Point *> open_list;

    // Moves worse parents down from hole p_hole, then places p_value.
    auto sift_up = [&](uint32_t p_hole, Point *p_value) {
        // The value is written once, at the end, instead of being swapped at each level. The slot
        // at p_hole is overwritten, so its old content must already be saved or unwanted.
        while (p_hole > 0) {
            const uint32_t parent = (p_hole - 1) / 2;
            if (!worse(open_list[parent], p_value)) {
                break;
            }
            open_list[p_hole] = open_list[parent];
            p_hole = parent;
        }
        open_list[p_hole] = p_value;
    };

    // The begin point gets no previous-point link, which is why walks along the route must stop on
    // reaching it. Its enabled flag isn't tested, unlike that of the end point and of each
    // neighbour.
    p_begin_point->g_score = 0;
    p_begin_point->f_score = p_costs->_estimate_cost(p_begin_point->id, p_end_point->id);
    open_list.push_back(p_begin_point);

    while (true) {
        if (open_list.empty()) {
            return false;
        }
        Point *p = open_list[0];
        // The search ends when the end point becomes the best candidate, not when it is first
        // reached, because a cheaper way to it may turn up while it waits in the list.
        if (p == p_end_point) {
            return true;
        }

        // Pop: the root goes to the last index, which is then dropped.
        const uint32_t n = open_list.size() - 1;
        Point *last = open_list[n];
        open_list[n] = p;
        // The hole sinks from the root to the bottom, each time pulling up the better of its two
        // children; child is the index of the right one. With n = 5, choosing 1 and then 3 moves
        // the hole from 0 to 1 to 3, and the next child, 8, is outside. The saved last element is
        // then put in the hole and rises as far as it must.
        uint32_t hole = 0;
        uint32_t child = 2;
        while (child < n) {
            if (worse(open_list[child], open_list[child - 1])) {
                child--;
            }
            open_list[hole] = open_list[child];
            hole = child;
            child = 2 * (child + 1);
        }
        // Here the hole has a left child only, at n - 1. With n = 4 and the hole at 1, the right
        // child would be 4, so the element at 3 moves up and the hole ends at 3.
        if (child == n) {
            open_list[hole] = open_list[n - 1];
            hole = n - 1;
        }
        if (n > 0) {
            // When n is 0 the popped point was the only one and there is nothing to put back.
            sift_up(hole, last);
        }
        open_list.resize(n);
        // A closed point isn't opened again in this search, even if a cheaper way to it appears
        // later. This also keeps the begin point from being entered again and given a
        // previous-point link.
        p->closed_pass = pass;

        for (OpenHashMap<int32_t, Point *>::Iterator it = p->neighbours.iter(); it.valid;
             it = p->neighbours.next_iter(it)) {
            Point *e = *it.value;
            if (!e->enabled || e->closed_pass == pass) {
                continue;
            }
            // The weight scale is that of the point being entered, so the begin point's own scale
            // never counts. A step of length 5 into a point of scale 2, from a point with a score
            // of 3, gives 5 * 2 + 3 = 13.
            const real_t tentative_g_score = p_costs->_compute_cost(p->id, e->id) * e->weight_scale + p->g_score;

            bool new_point = false;
            if (e->open_pass != pass) {
                e->open_pass = pass;
                // Only reserves a slot at the end of the heap. The point is moved to its place
                // further down, once its f_score is set, because the ordering compares the scores.
                open_list.push_back(e);
                new_point = true;
            } else if (tentative_g_score >= e->g_score) {
                continue;
            }

            e->prev_point = p;
            e->g_score = tentative_g_score;
            e->f_score = p_costs->_estimate_cost(e->id, p_end_point->id) + tentative_g_score;

            if (new_point) {
                sift_up(open_list.size() - 1, e);
            } else {
                // A waiting point was reached more cheaply. Points don't store their heap index,
                // so it is searched for one by one; a lower score can only move the point towards
                // the root, so sifting up is enough.
                uint32_t index = 0;
                while (index < open_list.size() && open_list[index] != e) {
                    index++;
                }
                if (index < open_list.size()) {
                    sift_up(index, e);
                }
            }
        }
    }
}

namespace {

// Counts the points from p_end back to p_begin, both included. Within one search the links form a
// tree rooted at the begin point; the walk is still bounded by the point count, so a broken chain
// can never loop.
template <class P> int64_t _route_length(const P *p_begin, const P *p_end, int64_t p_max) {
    // Starts at 1 for the end point itself. A route from A through C to B follows two links and
    // gives 3. A null link, or more points than the graph has, gives -1, which the callers treat
    // as a failure.
    int64_t count = 1;
    const P *p = p_end;
    while (p != p_begin) {
        if (!p || count > p_max) {
            return -1;
        }
        count++;
        p = p->prev_point;
    }
    return count;
}

} // namespace

// Positions from begin to end, both included, or an empty result when no route exists. The links
// lead backwards, so the route is counted first and the array then filled from its last index
// down.
PoolVector<Vector3> AStar::get_point_path(int64_t p_from_id, int64_t p_to_id) {
    Point *a = _find_point(p_from_id);
    const bool from_exists = a != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, PoolVector<Vector3>(),
                        _id_message("Can't get point path. Point with id: ", p_from_id));
    Point *b = _find_point(p_to_id);
    const bool to_exists = b != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, PoolVector<Vector3>(),
                        _id_message("Can't get point path. Point with id: ", p_to_id));

    PoolVector<Vector3> path;
    // The search isn't run for a single point, so the answer is that point even when it is
    // disabled.
    if (a == b) {
        path.push_back(a->pos);
        return path;
    }
    if (!_find_route(this, a, b)) {
        return path;
    }
    const int64_t count = _route_length(a, b, get_point_count());
    ERR_FAIL_COND_V(count < 0, path);
    ERR_FAIL_COND_V(path.resize((int)count) != OK, PoolVector<Vector3>());
    PoolVector<Vector3>::Write w = path.write();
    Point *p = b;
    for (int64_t idx = count - 1; idx >= 0; idx--) {
        w[(int)idx] = p->pos;
        // After index 0 this loads the begin point's link, which may be left from an earlier
        // search. The loop ends on idx, so that link isn't followed.
        p = p->prev_point;
    }
    return path;
}

// Same search and same backward fill as get_point_path(), with ids in place of positions. Keep the
// two in step, so that their entries match index by index for the same graph.
PoolVector<int> AStar::get_id_path(int64_t p_from_id, int64_t p_to_id) {
    Point *a = _find_point(p_from_id);
    const bool from_exists = a != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, PoolVector<int>(), _id_message("Can't get id path. Point with id: ", p_from_id));
    Point *b = _find_point(p_to_id);
    const bool to_exists = b != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, PoolVector<int>(), _id_message("Can't get id path. Point with id: ", p_to_id));

    PoolVector<int> path;
    if (a == b) {
        path.push_back(a->id);
        return path;
    }
    if (!_find_route(this, a, b)) {
        return path;
    }
    const int64_t count = _route_length(a, b, get_point_count());
    ERR_FAIL_COND_V(count < 0, path);
    ERR_FAIL_COND_V(path.resize((int)count) != OK, PoolVector<int>());
    PoolVector<int>::Write w = path.write();
    Point *p = b;
    for (int64_t idx = count - 1; idx >= 0; idx--) {
        w[(int)idx] = p->id;
        p = p->prev_point;
    }
    return path;
}

// The table starts with a requested size of 64, so a small graph needn't call reserve_space()
// first.
AStar::AStar() : points(64u) {}

AStar::~AStar() {
    clear();
}

// Trailing values are defaults for arguments a script leaves out: connect_points with two ids
// links both ways, and set_point_disabled with one id disables the point. The cost functions are
// not bound here.
void AStar::_bind_methods() {
    ClassDB::bind_method("get_available_point_id", &AStar::get_available_point_id);
    ClassDB::bind_method("add_point", &AStar::add_point, 1.0f);
    ClassDB::bind_method("get_point_position", &AStar::get_point_position);
    ClassDB::bind_method("set_point_position", &AStar::set_point_position);
    ClassDB::bind_method("get_point_weight_scale", &AStar::get_point_weight_scale);
    ClassDB::bind_method("set_point_weight_scale", &AStar::set_point_weight_scale);
    ClassDB::bind_method("remove_point", &AStar::remove_point);
    ClassDB::bind_method("has_point", &AStar::has_point);
    ClassDB::bind_method("get_point_connections", &AStar::get_point_connections);
    ClassDB::bind_method("get_points", &AStar::get_points);
    ClassDB::bind_method("set_point_disabled", &AStar::set_point_disabled, true);
    ClassDB::bind_method("is_point_disabled", &AStar::is_point_disabled);
    ClassDB::bind_method("connect_points", &AStar::connect_points, true);
    ClassDB::bind_method("disconnect_points", &AStar::disconnect_points, true);
    ClassDB::bind_method("are_points_connected", &AStar::are_points_connected, true);
    ClassDB::bind_method("get_point_count", &AStar::get_point_count);
    ClassDB::bind_method("get_point_capacity", &AStar::get_point_capacity);
    ClassDB::bind_method("reserve_space", &AStar::reserve_space);
    ClassDB::bind_method("clear", &AStar::clear);
    ClassDB::bind_method("get_closest_point", &AStar::get_closest_point, false);
    ClassDB::bind_method("get_closest_position_in_segment", &AStar::get_closest_position_in_segment);
    ClassDB::bind_method("get_point_path", &AStar::get_point_path);
    ClassDB::bind_method("get_id_path", &AStar::get_id_path);
}

// AStar2D

void AStar2D::add_point(int64_t p_id, const Vector2 &p_pos, real_t p_weight_scale) {
    astar.add_point(p_id, Vector3(p_pos.x, p_pos.y, 0), p_weight_scale);
}

// z is dropped on the way out. It is 0 for the points of this class, since adding and moving them
// both set it so. A missing id is reported by the contained graph and yields the x and y of a
// default Vector3.
Vector2 AStar2D::get_point_position(int64_t p_id) const {
    const Vector3 p = astar.get_point_position(p_id);
    return Vector2(p.x, p.y);
}

void AStar2D::set_point_position(int64_t p_id, const Vector2 &p_pos) {
    astar.set_point_position(p_id, Vector3(p_pos.x, p_pos.y, 0));
}

int64_t AStar2D::get_closest_point(const Vector2 &p_point, bool p_include_disabled) const {
    return astar.get_closest_point(Vector3(p_point.x, p_point.y, 0), p_include_disabled);
}

Vector2 AStar2D::get_closest_position_in_segment(const Vector2 &p_point) const {
    const Vector3 p = astar.get_closest_position_in_segment(Vector3(p_point.x, p_point.y, 0));
    return Vector2(p.x, p.y);
}

real_t AStar2D::_estimate_cost(int64_t p_from_id, int64_t p_to_id) {
    // The script check belongs to this object, not to the contained graph.
    real_t cost = 0;
    if (AStar::_script_cost_override(this, "_estimate_cost", p_from_id, p_to_id, cost)) {
        return cost;
    }
    // Points are looked up in the contained graph, which holds all the data. With z at 0 at both
    // ends the distance is the plain 2D one.
    AStar::Point *from_point = astar._find_point(p_from_id);
    const bool from_exists = from_point != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, 0, _id_message("Can't estimate cost. Point with id: ", p_from_id));
    AStar::Point *to_point = astar._find_point(p_to_id);
    const bool to_exists = to_point != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, 0, _id_message("Can't estimate cost. Point with id: ", p_to_id));
    return AStar::_distance(from_point, to_point);
}

real_t AStar2D::_compute_cost(int64_t p_from_id, int64_t p_to_id) {
    real_t cost = 0;
    if (AStar::_script_cost_override(this, "_compute_cost", p_from_id, p_to_id, cost)) {
        return cost;
    }
    AStar::Point *from_point = astar._find_point(p_from_id);
    const bool from_exists = from_point != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, 0, _id_message("Can't compute cost. Point with id: ", p_from_id));
    AStar::Point *to_point = astar._find_point(p_to_id);
    const bool to_exists = to_point != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, 0, _id_message("Can't compute cost. Point with id: ", p_to_id));
    return AStar::_distance(from_point, to_point);
}

// Repeats the steps of AStar's method instead of calling it, because that one would pass the
// contained graph as the source of costs. Here _find_route() gets this object, so the costs come
// from AStar2D's own functions.
PoolVector<Vector2> AStar2D::get_point_path(int64_t p_from_id, int64_t p_to_id) {
    AStar::Point *a = astar._find_point(p_from_id);
    const bool from_exists = a != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, PoolVector<Vector2>(),
                        _id_message("Can't get point path. Point with id: ", p_from_id));
    AStar::Point *b = astar._find_point(p_to_id);
    const bool to_exists = b != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, PoolVector<Vector2>(),
                        _id_message("Can't get point path. Point with id: ", p_to_id));

    PoolVector<Vector2> path;
    if (a == b) {
        path.push_back(Vector2(a->pos.x, a->pos.y));
        return path;
    }
    if (!astar._find_route(this, a, b)) {
        return path;
    }
    const int64_t count = _route_length(a, b, astar.get_point_count());
    ERR_FAIL_COND_V(count < 0, path);
    ERR_FAIL_COND_V(path.resize((int)count) != OK, PoolVector<Vector2>());
    PoolVector<Vector2>::Write w = path.write();
    AStar::Point *p = b;
    for (int64_t idx = count - 1; idx >= 0; idx--) {
        // Each position loses its z here, which saves building a Vector3 array and converting it
        // afterwards.
        w[(int)idx] = Vector2(p->pos.x, p->pos.y);
        p = p->prev_point;
    }
    return path;
}

// Also runs the search with this object's costs, so it follows the same route as get_point_path()
// above while the graph is unchanged.
PoolVector<int> AStar2D::get_id_path(int64_t p_from_id, int64_t p_to_id) {
    AStar::Point *a = astar._find_point(p_from_id);
    const bool from_exists = a != nullptr;
    ERR_FAIL_COND_V_MSG(!from_exists, PoolVector<int>(), _id_message("Can't get id path. Point with id: ", p_from_id));
    AStar::Point *b = astar._find_point(p_to_id);
    const bool to_exists = b != nullptr;
    ERR_FAIL_COND_V_MSG(!to_exists, PoolVector<int>(), _id_message("Can't get id path. Point with id: ", p_to_id));

    PoolVector<int> path;
    if (a == b) {
        path.push_back(a->id);
        return path;
    }
    if (!astar._find_route(this, a, b)) {
        return path;
    }
    const int64_t count = _route_length(a, b, astar.get_point_count());
    ERR_FAIL_COND_V(count < 0, path);
    ERR_FAIL_COND_V(path.resize((int)count) != OK, PoolVector<int>());
    PoolVector<int>::Write w = path.write();
    AStar::Point *p = b;
    for (int64_t idx = count - 1; idx >= 0; idx--) {
        w[(int)idx] = p->id;
        p = p->prev_point;
    }
    return path;
}

// Offers scripts the same method names and defaults as AStar, with Vector2 in place of Vector3. A
// method added to one list needs its counterpart here to keep the two interchangeable in use.
void AStar2D::_bind_methods() {
    ClassDB::bind_method("get_available_point_id", &AStar2D::get_available_point_id);
    ClassDB::bind_method("add_point", &AStar2D::add_point, 1.0f);
    ClassDB::bind_method("get_point_position", &AStar2D::get_point_position);
    ClassDB::bind_method("set_point_position", &AStar2D::set_point_position);
    ClassDB::bind_method("get_point_weight_scale", &AStar2D::get_point_weight_scale);
    ClassDB::bind_method("set_point_weight_scale", &AStar2D::set_point_weight_scale);
    ClassDB::bind_method("remove_point", &AStar2D::remove_point);
    ClassDB::bind_method("has_point", &AStar2D::has_point);
    ClassDB::bind_method("get_point_connections", &AStar2D::get_point_connections);
    ClassDB::bind_method("get_points", &AStar2D::get_points);
    ClassDB::bind_method("set_point_disabled", &AStar2D::set_point_disabled, true);
    ClassDB::bind_method("is_point_disabled", &AStar2D::is_point_disabled);
    ClassDB::bind_method("connect_points", &AStar2D::connect_points, true);
    ClassDB::bind_method("disconnect_points", &AStar2D::disconnect_points, true);
    ClassDB::bind_method("are_points_connected", &AStar2D::are_points_connected, true);
    ClassDB::bind_method("get_point_count", &AStar2D::get_point_count);
    ClassDB::bind_method("get_point_capacity", &AStar2D::get_point_capacity);
    ClassDB::bind_method("reserve_space", &AStar2D::reserve_space);
    ClassDB::bind_method("clear", &AStar2D::clear);
    ClassDB::bind_method("get_closest_point", &AStar2D::get_closest_point, false);
    ClassDB::bind_method("get_closest_position_in_segment", &AStar2D::get_closest_position_in_segment);
    ClassDB::bind_method("get_point_path", &AStar2D::get_point_path);
    ClassDB::bind_method("get_id_path", &AStar2D::get_id_path);
}
