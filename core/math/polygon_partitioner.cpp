/*
 * Turns outlines with holes into hole-free polygons and splits a polygon into convex parts.
 * bridge_holes cuts each hole into an outer polygon along a doubled edge. partition_convex returns
 * a polygon without reflex corners as it is, and otherwise clips it into triangles and merges them
 * across shared edges. Both append to the output only once they have succeeded. The predicates
 * rely on counter-clockwise outer polygons and clockwise holes, so orientations have to be settled
 * before either step.
 */
#include "core/math/polygon_partitioner.h"

#include "core/os/memory.h"

// -- PartitionPolygon -----------------------------------------------------------------------------

void PartitionPolygon::clear() {
    if (points) {
        memdelete_arr(points);
    }
    // Reset so that a later clear(), from init() or the destructor, does not free the array twice.
    points = nullptr;
    point_count = 0;
}

bool PartitionPolygon::init(int64_t p_point_count) {
    clear();
    if (p_point_count <= 0) {
        return p_point_count == 0;
    }
    points = memnew_arr(Vector2, (size_t)p_point_count);
    if (!points) {
        return false;
    }
    point_count = p_point_count;
    return true;
}

PartitionPolygon::PartitionPolygon(const PartitionPolygon &p_from) {
    *this = p_from;
}

PartitionPolygon &PartitionPolygon::operator=(const PartitionPolygon &p_from) {
    // Without this test a self-assignment would free the points in init() before copying them.
    if (this == &p_from) {
        return *this;
    }
    hole = p_from.hole;
    if (!init(p_from.point_count)) {
        return *this; // out of memory: left empty
    }
    for (int64_t i = 0; i < point_count; i++) {
        points[i] = p_from.points[i];
    }
    return *this;
}

// Sums the cross products of successive points, which gives twice the signed area; only the sign
// matters, so it is not halved. The square (0,0), (1,0), (1,1), (0,1) sums to 0 + 1 + 1 + 0 = 2
// and is counter-clockwise.
int PartitionPolygon::get_orientation() const {
    real_t area = 0;
    for (int64_t i1 = 0; i1 < point_count; i1++) {
        const int64_t i2 = (i1 + 1 == point_count) ? 0 : i1 + 1;
        area += points[i1].x * points[i2].y - points[i1].y * points[i2].x;
    }
    if (area > 0) {
        return ORIENTATION_CCW;
    }
    if (area < 0) {
        return ORIENTATION_CW;
    }
    return ORIENTATION_NONE;
}

void PartitionPolygon::set_orientation(int p_orientation) {
    const int orientation = get_orientation();
    if (orientation != ORIENTATION_NONE && orientation != p_orientation) {
        invert();
    }
}

void PartitionPolygon::invert() {
    for (int64_t i = 0; i < point_count / 2; i++) {
        SWAP(points[i], points[point_count - 1 - i]);
    }
}

// -- Predicates -----------------------------------------------------------------------------------

bool PolygonPartitioner::is_convex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) {
    const real_t tmp = (p_p3.y - p_p1.y) * (p_p2.x - p_p1.x) - (p_p3.x - p_p1.x) * (p_p2.y - p_p1.y);
    return tmp > 0;
}

bool PolygonPartitioner::is_reflex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3) {
    const real_t tmp = (p_p3.y - p_p1.y) * (p_p2.x - p_p1.x) - (p_p3.x - p_p1.x) * (p_p2.y - p_p1.y);
    return tmp < 0;
}

// With a counter-clockwise triangle, a left turn p1, p, p2 means that p lies to the right of the
// edge p1 p2 and so outside. Points on an edge give zero, which is not convex, and count as
// inside.
bool PolygonPartitioner::is_inside(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p) {
    if (is_convex(p_p1, p_p, p_p2)) {
        return false;
    }
    if (is_convex(p_p2, p_p, p_p3)) {
        return false;
    }
    if (is_convex(p_p3, p_p, p_p1)) {
        return false;
    }
    return true;
}

bool PolygonPartitioner::in_cone(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p) {
    // At a convex corner p must lie left of both edges; at a reflex or straight one the cone spans
    // at least a half plane, so being left of either edge is enough.
    const bool convex = is_convex(p_p1, p_p2, p_p3);
    if (convex) {
        return is_convex(p_p1, p_p2, p_p) && is_convex(p_p2, p_p3, p_p);
    }
    return is_convex(p_p1, p_p2, p_p) || is_convex(p_p2, p_p3, p_p);
}

bool PolygonPartitioner::segments_intersect(const Vector2 &p_p11, const Vector2 &p_p12, const Vector2 &p_p21,
                                            const Vector2 &p_p22) {
    // In bridge_holes the edges that end at the candidate vertex would otherwise count as touching
    // the bridge and block it.
    if (p_p11 == p_p21 || p_p11 == p_p22 || p_p12 == p_p21 || p_p12 == p_p22) {
        return false;
    }

    // Each vector is perpendicular to its segment, so the dot products below tell on which side of
    // it the other segment's end points lie. Two ends strictly on the same side rule a crossing
    // out; a zero, meaning an end on the line, does not.
    const Vector2 v1ort(p_p12.y - p_p11.y, p_p11.x - p_p12.x);
    const Vector2 v2ort(p_p22.y - p_p21.y, p_p21.x - p_p22.x);

    const real_t dot21 = (p_p21 - p_p11).dot(v1ort);
    const real_t dot22 = (p_p22 - p_p11).dot(v1ort);
    const real_t dot11 = (p_p11 - p_p21).dot(v2ort);
    const real_t dot12 = (p_p12 - p_p21).dot(v2ort);

    if (dot11 * dot12 > 0) {
        return false;
    }
    if (dot21 * dot22 > 0) {
        return false;
    }
    return true;
}

// -- Hole bridging --------------------------------------------------------------------------------

bool PolygonPartitioner::bridge_holes(const List<PartitionPolygon> &p_inpolys, List<PartitionPolygon> &r_outpolys) {
    bool has_holes = false;
    for (const List<PartitionPolygon>::Element *E = p_inpolys.front(); E; E = E->next()) {
        if (E->get().is_hole()) {
            has_holes = true;
            break;
        }
    }
    if (!has_holes) {
        for (const List<PartitionPolygon>::Element *E = p_inpolys.front(); E; E = E->next()) {
            r_outpolys.push_back(E->get());
        }
        return true;
    }

    List<PartitionPolygon> polys;
    for (const List<PartitionPolygon>::Element *E = p_inpolys.front(); E; E = E->next()) {
        polys.push_back(E->get());
    }

    // Every round joins one hole to an outer polygon, so the rounds end. A hole without points has
    // nothing to bridge and is passed through as it is.
    while (true) {
        List<PartitionPolygon>::Element *hole_element = nullptr;
        int64_t hole_index = 0;
        for (List<PartitionPolygon>::Element *E = polys.front(); E; E = E->next()) {
            const PartitionPolygon &poly = E->get();
            if (!poly.is_hole()) {
                continue;
            }
            for (int64_t i = 0; i < poly.get_point_count(); i++) {
                // Picks the rightmost vertex of all remaining holes. Since no other hole reaches
                // further right, the bridge, which runs to the right, is tested against outer
                // polygons only.
                if (!hole_element || poly[i].x > hole_element->get()[hole_index].x) {
                    hole_element = E;
                    hole_index = i;
                }
            }
        }
        if (!hole_element) {
            break;
        }
        const Vector2 hole_point = hole_element->get()[hole_index];

        List<PartitionPolygon>::Element *outer_element = nullptr;
        int64_t outer_index = 0;
        Vector2 best_point;
        for (List<PartitionPolygon>::Element *E = polys.front(); E; E = E->next()) {
            const PartitionPolygon &poly = E->get();
            if (poly.is_hole()) {
                continue;
            }
            const int64_t n = poly.get_point_count();
            for (int64_t i = 0; i < n; i++) {
                const Vector2 &point = poly[i];
                if (!(point.x > hole_point.x)) {
                    continue;
                }
                const Vector2 &previous = poly[(i + n - 1) % n];
                const Vector2 &next = poly[(i + 1) % n];
                // The bridge must leave the vertex into the polygon's interior.
                if (!in_cone(previous, point, next, hole_point)) {
                    continue;
                }
                // Both unit vectors point right, so the larger x is the direction closer to
                // horizontal. From (0,0), a best point (3,1) gives 0.95 and a candidate (2,2)
                // gives 0.71, so the candidate is skipped before the costlier visibility test.
                if (outer_element) {
                    const Vector2 towards_point = (point - hole_point).normalized();
                    const Vector2 towards_best = (best_point - hole_point).normalized();
                    if (towards_best.x > towards_point.x) {
                        continue;
                    }
                }

                bool visible = true;
                for (const List<PartitionPolygon>::Element *F = polys.front(); F && visible; F = F->next()) {
                    const PartitionPolygon &other = F->get();
                    if (other.is_hole()) {
                        continue;
                    }
                    const int64_t m = other.get_point_count();
                    for (int64_t j = 0; j < m; j++) {
                        if (segments_intersect(hole_point, point, other[j], other[(j + 1) % m])) {
                            visible = false;
                            break;
                        }
                    }
                }
                if (visible) {
                    outer_element = E;
                    outer_index = i;
                    best_point = point;
                }
            }
        }
        if (!outer_element) {
            return false;
        }

        const PartitionPolygon &outer = outer_element->get();
        const PartitionPolygon &hole = hole_element->get();
        const int64_t outer_count = outer.get_point_count();
        const int64_t hole_count = hole.get_point_count();

        // The outer polygon up to the bridge vertex, once around the hole from the bridged point back
        // to it, then back to the bridge vertex and on: both bridge ends appear twice.
        PartitionPolygon joined;
        // The two extra points are the repeated bridge ends: an outer polygon of 4 points and a
        // hole of 3 give 9.
        if (!joined.init(outer_count + hole_count + 2)) {
            return false;
        }
        int64_t k = 0;
        for (int64_t i = 0; i <= outer_index; i++) {
            joined[k++] = outer[i];
        }
        // Takes one step more than the hole has points, so that it closes on the bridged point.
        // With 3 points and hole_index 2 the order is 2, 0, 1, 2.
        for (int64_t i = 0; i <= hole_count; i++) {
            joined[k++] = hole[(i + hole_index) % hole_count];
        }
        for (int64_t i = outer_index; i < outer_count; i++) {
            joined[k++] = outer[i];
        }

        // outer and hole refer into these elements, so they may be erased only now that joined is
        // filled. joined is not a hole, and later rounds can bridge into it.
        polys.erase(hole_element);
        polys.erase(outer_element);
        polys.push_back(joined);
    }

    for (const List<PartitionPolygon>::Element *E = polys.front(); E; E = E->next()) {
        r_outpolys.push_back(E->get());
    }
    return true;
}

// -- Ear clipping ---------------------------------------------------------------------------------

void PolygonPartitioner::_update_vertex(EarVertex *p_vertex, const EarVertex *p_vertices, int64_t p_vertex_count) {
    const EarVertex *v1 = p_vertex->previous;
    const EarVertex *v3 = p_vertex->next;

    p_vertex->convex = is_convex(v1->position, p_vertex->position, v3->position);

    const Vector2 vec1 = (v1->position - p_vertex->position).normalized();
    const Vector2 vec3 = (v3->position - p_vertex->position).normalized();
    // The dot product of unit vectors is the cosine of the corner's angle: near 1 for a sharp
    // corner, near -1 for a flat one.
    p_vertex->angle = vec1.x * vec3.x + vec1.y * vec3.y;

    if (!p_vertex->convex) {
        p_vertex->ear = false;
        return;
    }
    // Clipped vertices count too: they may still lie inside a later ear's triangle.
    p_vertex->ear = true;
    for (int64_t i = 0; i < p_vertex_count; i++) {
        const Vector2 &position = p_vertices[i].position;
        // Bridged polygons hold some points twice; a copy of one of the triangle's own corners
        // lies on its boundary and would rule out the ear.
        if (position == p_vertex->position || position == v1->position || position == v3->position) {
            continue;
        }
        if (is_inside(v1->position, p_vertex->position, v3->position, position)) {
            p_vertex->ear = false;
            break;
        }
    }
}

bool PolygonPartitioner::_triangulate_ears(const PartitionPolygon &p_poly, List<PartitionPolygon> &r_triangles) {
    const int64_t n = p_poly.get_point_count();
    if (n < 3) {
        return false;
    }
    if (n == 3) {
        r_triangles.push_back(p_poly);
        return true;
    }

    EarVertex *vertices = memnew_arr(EarVertex, (size_t)n);
    if (!vertices) {
        return false;
    }
    for (int64_t i = 0; i < n; i++) {
        vertices[i].active = true;
        vertices[i].position = p_poly[i];
        vertices[i].next = &vertices[i == n - 1 ? 0 : i + 1];
        vertices[i].previous = &vertices[i == 0 ? n - 1 : i - 1];
    }
    for (int64_t i = 0; i < n; i++) {
        _update_vertex(&vertices[i], vertices, n);
    }

    PartitionPolygon triangle;
    if (!triangle.init(3)) {
        memdelete_arr(vertices);
        return false;
    }

    // Each round clips one ear, so n - 3 rounds leave the last triangle.
    for (int64_t i = 0; i < n - 3; i++) {
        EarVertex *ear = nullptr;
        for (int64_t j = 0; j < n; j++) {
            if (!vertices[j].active || !vertices[j].ear) {
                continue;
            }
            // Takes the greatest cosine, which is the sharpest ear; on a tie the lowest index
            // stays.
            if (!ear || vertices[j].angle > ear->angle) {
                ear = &vertices[j];
            }
        }
        // Triangles clipped so far stay in r_triangles on this failure; partition_convex passes a
        // local list and drops it.
        if (!ear) {
            memdelete_arr(vertices);
            return false;
        }

        triangle[0] = ear->previous->position;
        triangle[1] = ear->position;
        triangle[2] = ear->next->position;
        r_triangles.push_back(triangle);

        ear->active = false;
        ear->previous->next = ear->next;
        ear->next->previous = ear->previous;

        // After the last round three corners remain and form the final triangle, so their flags
        // are no longer needed. For n = 5 the rounds are 0 and 1, and this stops at 1.
        if (i == n - 4) {
            break;
        }
        // An ear test depends on a corner's two neighbours and on the fixed set of positions, so
        // only the corners next to the clipped one can change.
        _update_vertex(ear->previous, vertices, n);
        _update_vertex(ear->next, vertices, n);
    }

    // Any of the three remaining corners yields the whole triangle through its links, so the first
    // one suffices.
    for (int64_t i = 0; i < n; i++) {
        if (vertices[i].active) {
            triangle[0] = vertices[i].previous->position;
            triangle[1] = vertices[i].position;
            triangle[2] = vertices[i].next->position;
            r_triangles.push_back(triangle);
            break;
        }
    }

    memdelete_arr(vertices);
    return true;
}

// -- Convex partition (Hertel-Mehlhorn) -----------------------------------------------------------

bool PolygonPartitioner::partition_convex(const PartitionPolygon &p_poly, List<PartitionPolygon> &r_parts) {
    const int64_t n = p_poly.get_point_count();

    // Only reflex corners force a split; straight ones are accepted. A polygon with no points
    // skips the loop and is appended as it is.
    bool convex = true;
    for (int64_t i = 0; i < n; i++) {
        const int64_t previous = (i == 0) ? n - 1 : i - 1;
        const int64_t next = (i == n - 1) ? 0 : i + 1;
        if (is_reflex(p_poly[previous], p_poly[i], p_poly[next])) {
            convex = false;
            break;
        }
    }
    if (convex) {
        r_parts.push_back(p_poly);
        return true;
    }

    List<PartitionPolygon> triangles;
    if (!_triangulate_ears(p_poly, triangles)) {
        return false;
    }

    // Remove every diagonal whose removal keeps both corners at its ends convex. Each merge removes
    // one polygon from the list, so the walk ends.
    for (List<PartitionPolygon>::Element *iter1 = triangles.front(); iter1; iter1 = iter1->next()) {
        PartitionPolygon &poly1 = iter1->get();
        for (int64_t i11 = 0; i11 < poly1.get_point_count(); i11++) {
            const int64_t np = poly1.get_point_count();
            const Vector2 d1 = poly1[i11];
            const int64_t i12 = (i11 + 1) % np;
            const Vector2 d2 = poly1[i12];

            List<PartitionPolygon>::Element *iter2 = nullptr;
            int64_t i21 = 0;
            int64_t i22 = 0;
            for (List<PartitionPolygon>::Element *E = iter1->next(); E && !iter2; E = E->next()) {
                const PartitionPolygon &candidate = E->get();
                const int64_t nc = candidate.get_point_count();
                for (int64_t j = 0; j < nc; j++) {
                    // Neighbours that both run counter-clockwise pass their shared edge in
                    // opposite directions, so d1 d2 here is d2 d1 there.
                    if (candidate[j] != d2 || candidate[(j + 1) % nc] != d1) {
                        continue;
                    }
                    iter2 = E;
                    i21 = j;
                    i22 = (j + 1) % nc;
                    break;
                }
            }
            if (!iter2) {
                continue;
            }

            PartitionPolygon &poly2 = iter2->get();
            const int64_t nq = poly2.get_point_count();

            // Without the diagonal, the corner at d1 lies between poly1's point before it and
            // poly2's point after it, and at d2 the other way round. The test is strict, so a
            // merge that would leave a straight corner is refused too.
            const Vector2 &before_d1 = poly1[i11 == 0 ? np - 1 : i11 - 1];
            const Vector2 &after_d1 = poly2[i22 == nq - 1 ? 0 : i22 + 1];
            if (!is_convex(before_d1, d1, after_d1)) {
                continue;
            }
            const Vector2 &before_d2 = poly2[i21 == 0 ? nq - 1 : i21 - 1];
            const Vector2 &after_d2 = poly1[i12 == np - 1 ? 0 : i12 + 1];
            if (!is_convex(before_d2, d2, after_d2)) {
                continue;
            }

            PartitionPolygon merged;
            // d1 and d2 are in both polygons but are needed once, hence the minus 2: two triangles
            // give 3 + 3 - 2 = 4.
            if (!merged.init(np + nq - 2)) {
                return false;
            }
            int64_t k = 0;
            // Runs from d2 up to but not including d1; the next loop adds d1 up to but not
            // including d2, which keeps one ring in the same direction.
            for (int64_t j = i12; j != i11; j = (j + 1) % np) {
                merged[k++] = poly1[j];
            }
            for (int64_t j = i22; j != i21; j = (j + 1) % nq) {
                merged[k++] = poly2[j];
            }

            // iter2 comes after iter1, so erasing it leaves the outer walk intact; poly2 refers
            // into it and must not be used afterwards.
            triangles.erase(iter2);
            poly1 = merged;
            i11 = -1; // rescan the grown polygon from its first edge
        }
    }

    for (const List<PartitionPolygon>::Element *E = triangles.front(); E; E = E->next()) {
        r_parts.push_back(E->get());
    }
    return true;
}
