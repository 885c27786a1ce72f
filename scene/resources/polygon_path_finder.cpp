/*
 * Finds paths that stay within a polygon given as points and edges. setup links the points that
 * can see each other across the inside, and find_path searches along those links after adding its
 * start and goal as two temporary records at the end of the point array. Both rely on the same two
 * tests: whether a point is inside, and whether a segment crosses an edge. The queries for
 * intersections and the closest point use the edges alone. The points, links, penalties and edges
 * can be written to a dictionary and read back, so the links need not be worked out again.
 */
#include "scene/resources/polygon_path_finder.h"

#include <cstdio>

#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/object/class_db.h"

// Counts the edges crossed on the way from the point to outside_point; an odd count means inside.
// From within a plain square one edge is crossed, while from within a hole both the hole's border
// and the outer one are, which makes two and so outside.
bool PolygonPathFinder::_is_point_inside(const Vector2 &p_point) const {
    int crosses = 0;
    for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
        if (Geometry::segment_intersects_segment_2d(_seg_from(E->get()), _seg_to(E->get()), p_point, outside_point,
                                                    nullptr)) {
            crosses++;
        }
    }
    return crosses & 1;
}

void PolygonPathFinder::setup(const Vector<Vector2> &p_points, const Vector<int> &p_connections) {
    // Connections are pairs of point indices. An odd count is refused before anything is cleared,
    // so the polygon set up earlier is kept in that case.
    ERR_FAIL_COND(p_connections.size() & 1);
    points.clear();
    edges.clear();
    const int point_count = p_points.size();
    // The two extra records at the end are reserved for the start and goal of find_path, which is
    // why loops over the vertices stop at size - 2.
    ERR_FAIL_COND(points.resize(point_count + 2) != OK);
    bounds = Rect2();
    for (int i = 0; i < point_count; i++) {
        points.write[i].pos = p_points[i];
        points.write[i].penalty = 0;
        // The first point starts the maximum, because starting from 0 would be wrong for a polygon
        // with only negative coordinates: x values of -5 and -3 must give -3.
        outside_point.x = i == 0 ? p_points[i].x : MAX(p_points[i].x, outside_point.x);
        outside_point.y = i == 0 ? p_points[i].y : MAX(p_points[i].y, outside_point.y);
        if (i == 0) {
            bounds.position = points[i].pos;
        } else {
            bounds.expand_to(points[i].pos);
        }
    }
    // Far enough beyond the vertices that the inside test's ray always leaves the polygon, and
    // random so that it rarely runs through a vertex.
    const float r1 = float(Math::rand()) * (1.0f / 4294967296.0f);
    const float r2 = float(Math::rand()) * (1.0f / 4294967296.0f);
    // With r1 between 0 and 1, x lands 20.451 to about 30.65 beyond the largest vertex. A largest
    // x of 100 and an r1 of 0.5 give about 125.55.
    outside_point.x = float(double(outside_point.x) + double(r1) * 10.2039 + 20.451);
    outside_point.y = float(double(outside_point.y) + double(r2) * 12.5412 + 21.193);

    for (int i = 0; i < p_connections.size(); i += 2) {
        const Edge e(p_connections[i], p_connections[i + 1]);
        // The check is against the vertex count and not the array size, which is two larger, so no
        // edge can name the reserved records. It comes before the writes below, which use the same
        // indices.
        ERR_FAIL_INDEX(e.points[0], point_count);
        ERR_FAIL_INDEX(e.points[1], point_count);
        (void)points.write[p_connections[i]].connections.insert(p_connections[i + 1]);
        (void)points.write[p_connections[i + 1]].connections.insert(p_connections[i]);
        (void)edges.insert(e);
    }

    // Links each pair of points with a clear line between them, in both directions. The search
    // moves only along links, so without these diagonals a path would have to follow the border.
    // Every pair is tested against the edges, so the cost grows with the square of the points
    // times the edges.
    for (int i = 0; i < point_count; i++) {
        for (int j = i + 1; j < point_count; j++) {
            // Points joined by an edge were linked above, and the midpoint of an edge lies on the
            // border, where the inside test has no clear answer.
            if (edges.has(Edge(i, j))) {
                continue;
            }
            const Vector2 a = points[i].pos;
            const Vector2 b = points[j].pos;
            // Crossing no edge is not enough: a line across the mouth of a notch crosses none, yet
            // runs outside. When nothing is crossed, the midpoint speaks for the whole line.
            if (!_is_point_inside(a * 0.5f + b * 0.5f)) {
                continue;
            }
            bool valid = true;
            for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
                const Edge &e = E->get();
                // Edges that end at i or j meet the line at its own end, which must not count as
                // blocking it.
                if (e.points[0] == i || e.points[1] == i || e.points[0] == j || e.points[1] == j) {
                    continue;
                }
                if (Geometry::segment_intersects_segment_2d(_seg_from(e), _seg_to(e), a, b, nullptr)) {
                    valid = false;
                    break;
                }
            }
            if (valid) {
                (void)points.write[i].connections.insert(j);
                (void)points.write[j].connections.insert(i);
            }
        }
    }
}

namespace {

// The nearest point of any edge to p_point and that edge; the first edge wins a tie.
template <class EdgeSet, class Seg>
Vector2 snap_to_edges(const EdgeSet &p_edges, const Vector2 &p_point, const Seg &p_seg, int r_edge[2]) {
    // This is a squared distance. If no edge comes closer than it, as when there are no edges,
    // r_edge keeps the caller's values and a default Vector2 is returned.
    float best = 1e20f;
    Vector2 candidate;
    for (auto *E = p_edges.front(); E; E = E->next()) {
        Vector2 from, to;
        p_seg(E->get(), from, to);
        const Vector2 c = Geometry::get_closest_point_to_segment_2d(p_point, from, to);
        const float d = p_point.distance_squared_to(c);
        if (d < best) {
            best = d;
            candidate = c;
            r_edge[0] = E->get().points[0];
            r_edge[1] = E->get().points[1];
        }
    }
    return candidate;
}

} // namespace

Vector<Vector2> PolygonPathFinder::find_path(const Vector2 &p_from, const Vector2 &p_to) {
    Vector<Vector2> path;
    Vector2 from = p_from;
    Vector2 to = p_to;
    // No vertex has the index -1, so an end that is not snapped leaves no edge out of the tests
    // below.
    int ignore_from[2] = {-1, -1};
    int ignore_to[2] = {-1, -1};
    auto seg = [this](const Edge &p_e, Vector2 &r_from, Vector2 &r_to) {
        r_from = _seg_from(p_e);
        r_to = _seg_to(p_e);
    };
    // An end outside the polygon is replaced by the nearest border point, and the path begins or
    // finishes there instead. With a square from 0 to 10, a start of (12, 5) becomes (10, 5).
    if (!_is_point_inside(from)) {
        from = snap_to_edges(edges, from, seg, ignore_from);
    }
    if (!_is_point_inside(to)) {
        to = snap_to_edges(edges, to, seg, ignore_to);
    }

    // The straight segment, when it crosses nothing but the edges the ends were snapped onto.
    {
        bool blocked = false;
        for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
            const Edge &e = E->get();
            if ((e.points[0] == ignore_from[0] && e.points[1] == ignore_from[1]) ||
                (e.points[0] == ignore_to[0] && e.points[1] == ignore_to[1])) {
                continue;
            }
            if (Geometry::segment_intersects_segment_2d(_seg_from(e), _seg_to(e), from, to, nullptr)) {
                blocked = true;
                break;
            }
        }
        // This return comes before the reserved records are touched, so there is nothing to undo.
        if (!blocked) {
            (void)path.push_back(from);
            (void)path.push_back(to);
            return path;
        }
    }

    // From here on the shared records are changed, and control must reach the cleanup at the end
    // of the method. Links left behind would offer the next call sight lines that held only for
    // this one.
    const int aidx = points.size() - 2;
    const int bidx = points.size() - 1;
    points.write[aidx].pos = from;
    points.write[bidx].pos = to;
    for (int idx : {aidx, bidx}) {
        points.write[idx].distance = 0;
        points.write[idx].prev = -1;
        points.write[idx].penalty = 0;
    }
    // A point snapped to a corner touches both edges that meet there, so edges sharing a vertex
    // with the snapped edge are skipped as well as that edge itself.
    auto shares_end = [](const Edge &p_e, const int p_ignored[2]) {
        return p_e.points[0] == p_ignored[0] || p_e.points[0] == p_ignored[1] || p_e.points[1] == p_ignored[0] ||
               p_e.points[1] == p_ignored[1];
    };

    for (int i = 0; i < points.size() - 2; i++) {
        Point &pt = points.write[i];
        pt.prev = -1;
        pt.distance = 0;
        // A vertex is linked to the start or goal on the same terms as in setup: the midpoint must
        // be inside and no other edge may cross the line.
        bool valid_a = _is_point_inside(from * 0.5f + pt.pos * 0.5f);
        bool valid_b = _is_point_inside(to * 0.5f + pt.pos * 0.5f);
        for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
            const Edge &e = E->get();
            if (e.points[0] == i || e.points[1] == i) {
                continue;
            }
            if (valid_a && !shares_end(e, ignore_from) &&
                Geometry::segment_intersects_segment_2d(_seg_from(e), _seg_to(e), from, pt.pos, nullptr)) {
                valid_a = false;
            }
            if (valid_b && !shares_end(e, ignore_to) &&
                Geometry::segment_intersects_segment_2d(_seg_from(e), _seg_to(e), to, pt.pos, nullptr)) {
                valid_b = false;
            }
            if (!valid_a && !valid_b) {
                break;
            }
        }
        if (valid_a) {
            (void)pt.connections.insert(aidx);
            (void)points.write[aidx].connections.insert(i);
        }
        if (valid_b) {
            (void)pt.connections.insert(bidx);
            (void)points.write[bidx].connections.insert(i);
        }
    }

    Set<int> open_list;
    points.write[aidx].distance = 0;
    // A prev of -1 marks a record not yet reached. Making the start its own predecessor keeps it
    // out of the open list, and its distance of 0 can never be improved, so the walk back is sure
    // to stop there.
    points.write[aidx].prev = aidx;
    for (const Set<int>::Element *E = points[aidx].connections.front(); E; E = E->next()) {
        const int c = E->get();
        (void)open_list.insert(c);
        points.write[c].distance = from.distance_to(points[c].pos);
        points.write[c].prev = aidx;
    }

    bool found = false;
    while (true) {
        if (open_list.empty()) {
            // Written straight to the standard output, as this class has always done.
            printf("open list empty\n");
            break;
        }
        int least = -1;
        float least_cost = 1e30f;
        for (const Set<int>::Element *E = open_list.front(); E; E = E->next()) {
            const Point &p = points[E->get()];
            // The cost is the distance walked so far, plus the straight distance to the goal, plus
            // the penalty: 3 walked, 4 to go and a penalty of 2 make 9. The penalty affects only
            // which record is taken next; it is not added to the stored distance, so it delays a
            // point without barring it.
            float cost = p.distance;
            cost = p.pos.distance_to(to) + cost;
            cost = cost + p.penalty;
            if (cost < least_cost) {
                least = E->get();
                least_cost = cost;
            }
        }
        const Point &np = points[least];
        for (const Set<int>::Element *E = np.connections.front(); E; E = E->next()) {
            const int c = E->get();
            Point &cp = points.write[c];
            const float distance = np.pos.distance_to(cp.pos) + np.distance;
            // A record reached before is relinked only by a shorter route and is not inserted
            // again: a route of 10 replaces one of 12, but not the other way round.
            if (cp.prev != -1) {
                if (distance < cp.distance) {
                    cp.prev = least;
                    cp.distance = distance;
                }
            } else {
                cp.prev = least;
                cp.distance = distance;
                (void)open_list.insert(c);
                // The search stops when the goal is first reached, so the goal is never expanded
                // and later routes to it are not compared.
                if (c == bidx) {
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            break;
        }
        (void)open_list.erase(least);
    }

    if (found) {
        // Follows prev from the goal back to the start, then reverses the list. A route through
        // vertex 4 is collected as goal, 4, start. When nothing was found the path stays empty.
        int at = bidx;
        (void)path.push_back(points[at].pos);
        do {
            at = points[at].prev;
            (void)path.push_back(points[at].pos);
        } while (at != aidx);
        path.invert();
    }

    // Removes the temporary links whether or not a path was found; the links between vertices
    // stay. _get_data writes out all links of a vertex, so leftovers would be saved too.
    for (int i = 0; i < points.size() - 2; i++) {
        Point &pt = points.write[i];
        (void)pt.connections.erase(aidx);
        (void)pt.connections.erase(bidx);
        pt.prev = -1;
        pt.distance = 0;
    }
    for (int idx : {aidx, bidx}) {
        points.write[idx].connections.clear();
        points.write[idx].prev = -1;
        points.write[idx].distance = 0;
    }
    return path;
}

// The points come in the order of the edge set, not by distance from p_from, and the list is empty
// when nothing is crossed.
Vector<Vector2> PolygonPathFinder::get_intersections(const Vector2 &p_from, const Vector2 &p_to) const {
    Vector<Vector2> inters;
    for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
        Vector2 point;
        if (Geometry::segment_intersects_segment_2d(_seg_from(E->get()), _seg_to(E->get()), p_from, p_to, &point)) {
            (void)inters.push_back(point);
        }
    }
    return inters;
}

// The result is on the border even for a point inside the polygon.
Vector2 PolygonPathFinder::get_closest_point(const Vector2 &p_point) const {
    float closest_dist = 1e20f;
    Vector2 closest_point;
    for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
        const Vector2 c = Geometry::get_closest_point_to_segment_2d(p_point, _seg_from(E->get()), _seg_to(E->get()));
        const float d = (p_point.x - c.x) * (p_point.x - c.x) + (p_point.y - c.y) * (p_point.y - c.y);
        if (d < closest_dist) {
            closest_dist = d;
            closest_point = c;
        }
    }
    // A distance still at its starting value means that no edge was examined, so there is no point
    // to return.
    ERR_FAIL_COND_V(Math::is_equal_approx(closest_dist, 1e20f), Vector2());
    return closest_point;
}

void PolygonPathFinder::set_point_penalty(int p_point, float p_penalty) {
    // The limit keeps callers away from the two search records. With no points loaded it is
    // negative, and every index is refused.
    ERR_FAIL_INDEX(p_point, points.size() - 2);
    points.write[p_point].penalty = p_penalty;
}

float PolygonPathFinder::get_point_penalty(int p_point) const {
    ERR_FAIL_INDEX_V(p_point, points.size() - 2, 0);
    return points[p_point].penalty;
}

Dictionary PolygonPathFinder::_get_data() const {
    Dictionary dc;
    // Before any points are loaded the array is empty and size - 2 would be -2.
    const int n = MAX(points.size() - 2, 0);
    PoolVector2Array p;
    PoolIntArray ind;
    PoolRealArray penalties;
    Array connections;
    ERR_FAIL_COND_V(p.resize(n) != OK || penalties.resize(n) != OK, dc);
    {
        // The Write accessors live in their own block so that they are released before the arrays
        // go into the dictionary.
        PoolVector2Array::Write pw = p.write();
        PoolRealArray::Write penw = penalties.write();
        for (int i = 0; i < n; i++) {
            pw[i] = points[i].pos;
            penw[i] = points[i].penalty;
            PoolIntArray c;
            ERR_FAIL_COND_V(c.resize(points[i].connections.size()) != OK, dc);
            {
                PoolIntArray::Write cw = c.write();
                int idx = 0;
                for (const Set<int>::Element *E = points[i].connections.front(); E; E = E->next()) {
                    cw[idx++] = E->get();
                }
            }
            (void)connections.push_back(c);
        }
    }
    // Edges are stored flat, two indices each, so 4 edges give 8 numbers; _set_data reads them
    // back in the same pairs.
    ERR_FAIL_COND_V(ind.resize(edges.size() * 2) != OK, dc);
    {
        PoolIntArray::Write iw = ind.write();
        int idx = 0;
        for (const Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
            iw[idx++] = E->get().points[0];
            iw[idx++] = E->get().points[1];
        }
    }
    dc["bounds"] = bounds;
    dc["points"] = p;
    dc["penalties"] = penalties;
    dc["connections"] = connections;
    dc["segments"] = ind;
    return dc;
}

void PolygonPathFinder::_set_data(const Dictionary &p_data) {
    ERR_FAIL_COND(!p_data.has("points"));
    ERR_FAIL_COND(!p_data.has("connections"));
    ERR_FAIL_COND(!p_data.has("segments"));
    ERR_FAIL_COND(!p_data.has("bounds"));

    const PoolVector2Array p = p_data.get("points", Variant());
    const Array c = p_data.get("connections", Variant());
    // Entry i of the connections lists the links of point i, so the two arrays must be equally
    // long.
    ERR_FAIL_COND(c.size() != p.size());
    const int pc = p.size();
    ERR_FAIL_COND(points.resize(pc + 2) != OK);
    for (int i = 0; i < pc; i++) {
        points.write[i].pos = p[i];
        const PoolIntArray con = c[i];
        for (int j = 0; j < con.size(); j++) {
            // A stored link to a point that does not exist would index outside the records.
            ERR_CONTINUE(con[j] < 0 || con[j] >= pc + 2);
            (void)points.write[i].connections.insert(con[j]);
        }
    }
    // Penalties are optional: data without them, or with a list of another length, still loads.
    if (p_data.has("penalties")) {
        const PoolRealArray penalties = p_data.get("penalties", Variant());
        if (penalties.size() == pc) {
            for (int i = 0; i < pc; i++) {
                points.write[i].penalty = penalties[i];
            }
        }
    }
    const PoolIntArray segs = p_data.get("segments", Variant());
    const int sc = segs.size();
    ERR_FAIL_COND(sc & 1);
    for (int i = 0; i < sc; i += 2) {
        // A stored edge must name loaded points: the searches read their positions.
        ERR_CONTINUE(segs[i] < 0 || segs[i] >= pc || segs[i + 1] < 0 || segs[i + 1] >= pc);
        (void)edges.insert(Edge(segs[i], segs[i + 1]));
    }
    bounds = p_data.get("bounds", Variant());
}

void PolygonPathFinder::_bind_methods() {
    ClassDB::bind_method("setup", &PolygonPathFinder::setup);
    ClassDB::bind_method("find_path", &PolygonPathFinder::find_path);
    ClassDB::bind_method("get_intersections", &PolygonPathFinder::get_intersections);
    ClassDB::bind_method("get_closest_point", &PolygonPathFinder::get_closest_point);
    ClassDB::bind_method("is_point_inside", &PolygonPathFinder::is_point_inside);
    ClassDB::bind_method("set_point_penalty", &PolygonPathFinder::set_point_penalty);
    ClassDB::bind_method("get_point_penalty", &PolygonPathFinder::get_point_penalty);
    ClassDB::bind_method("get_bounds", &PolygonPathFinder::get_bounds);
    ClassDB::bind_method("_set_data", &PolygonPathFinder::_set_data);
    ClassDB::bind_method("_get_data", &PolygonPathFinder::_get_data);

    // The whole state is one dictionary property, kept out of the editor by its usage flags.
    ClassDB::add_property("PolygonPathFinder",
                          PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_data", "_get_data");
}
