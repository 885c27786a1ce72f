/*
 * Turns one line of text into a triangle mesh, flat or extruded. Font outlines are flattened to
 * points, their holes are bridged into the outer polygons, and the result is cut into convex
 * pieces and triangulated. The geometry of a glyph is kept in glyph_cache under its code point, so
 * a repeated character is built once. _create_mesh_array then walks the laid-out text twice, first
 * to count vertices and measure bounds, then to write the arrays. Setters whose value is baked
 * into the cached points set cache_dirty, which the next build honours before it reads the cache;
 * the others only request an update.
 */
#include "scene/resources/text_mesh.h"

#include <cmath>
#include <list>
#include <vector>

#include "core/object/class_db.h"
#include "core/os/main_loop.h"
#include "scene/resources/theme.h"

// Sections: the polygon helpers (hole removal, convex pieces, minimum-weight triangulation); the
// glyph stage; the mesh build; setters and bindings.

namespace {

// -- Polygons --------------------------------------------------------------------------------------

struct Polygon {
    // Corners in order, with the last one joined back to the first. Outer polygons run
    // counterclockwise (positive area) and holes clockwise, and the tests below rely on that.
    std::vector<Vector2> points;
    bool hole = false;
};

// Sign of the cross product (b - a) x (c - a), positive for a left turn. For (0,0), (1,0), (1,1)
// it is 1 * 1 - 1 * 0 = 1, so the corner is convex. Collinear points give 0 and count neither as
// convex here nor as reflex in is_reflex.
bool is_convex(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
    return (p_c.y - p_a.y) * (p_b.x - p_a.x) - (p_c.x - p_a.x) * (p_b.y - p_a.y) > 0;
}

bool is_reflex(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c) {
    return (p_c.y - p_a.y) * (p_b.x - p_a.x) - (p_c.x - p_a.x) * (p_b.y - p_a.y) < 0;
}

// Tells whether q lies within the interior angle at b, for a counterclockwise polygon. At a convex
// corner q must be left of both edges; at a reflex or straight one, being left of either edge is
// enough.
bool in_cone(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_q) {
    if (is_convex(p_a, p_b, p_c)) {
        return is_convex(p_a, p_b, p_q) && is_convex(p_b, p_c, p_q);
    }
    return is_convex(p_a, p_b, p_q) || is_convex(p_b, p_c, p_q);
}

// For a counterclockwise triangle: q must not lie to the right of any side. A point exactly on a
// side counts as inside, so it blocks an ear.
bool is_inside(const Vector2 &p_a, const Vector2 &p_b, const Vector2 &p_c, const Vector2 &p_q) {
    return !is_convex(p_a, p_q, p_b) && !is_convex(p_b, p_q, p_c) && !is_convex(p_c, p_q, p_a);
}

// Segments meeting at an end point do not cross.
bool crosses(const Vector2 &p_s1, const Vector2 &p_s2, const Vector2 &p_e1, const Vector2 &p_e2) {
    if (p_s1 == p_e1 || p_s1 == p_e2 || p_s2 == p_e1 || p_s2 == p_e2) {
        return false;
    }
    // u and v are perpendicular to the two segments, so each dot product below tells on which side
    // of a segment's line a point lies.
    const Vector2 u(p_s2.y - p_s1.y, p_s1.x - p_s2.x);
    const Vector2 v(p_e2.y - p_e1.y, p_e1.x - p_e2.x);
    // A positive product puts both ends strictly on one side, so there is no crossing. A zero
    // product goes on, so an end that touches the middle of the other segment does count as
    // crossing.
    if ((p_s1 - p_e1).dot(v) * (p_s2 - p_e1).dot(v) > 0) {
        return false;
    }
    if ((p_e1 - p_s1).dot(u) * (p_e2 - p_s1).dot(u) > 0) {
        return false;
    }
    return true;
}

// Joins every hole to a visible vertex of an outer polygon, the rightmost hole first, so that only
// simple polygons without holes remain. False when a hole sees no outer vertex.
bool remove_holes(std::list<Polygon> &r_polygons) {
    // Each pass replaces one hole and one outer polygon by a single joined polygon, so the number
    // of holes drops by one until none is left or no bridge is found.
    while (true) {
        std::list<Polygon>::iterator hole = r_polygons.end();
        size_t hole_point = 0;
        for (auto it = r_polygons.begin(); it != r_polygons.end(); ++it) {
            if (!it->hole) {
                continue;
            }
            for (size_t i = 0; i < it->points.size(); i++) {
                // Taking the rightmost point of all holes matters for the visibility test: the
                // bridge runs to the right from it, where no remaining hole has a point.
                if (hole == r_polygons.end() || it->points[i].x > hole->points[hole_point].x) {
                    hole = it;
                    hole_point = i;
                }
            }
        }
        if (hole == r_polygons.end()) {
            return true;
        }
        const Vector2 from = hole->points[hole_point];

        bool found = false;
        std::list<Polygon>::iterator best_poly;
        size_t best_point = 0;
        for (auto it = r_polygons.begin(); it != r_polygons.end(); ++it) {
            if (it->hole) {
                continue;
            }
            const size_t n = it->points.size();
            for (size_t i = 0; i < n; i++) {
                const Vector2 &to = it->points[i];
                // Only vertices strictly to the right can be bridge ends, in keeping with the
                // choice of the rightmost hole point.
                if (to.x <= from.x) {
                    continue;
                }
                // The hole point must lie within the interior angle at the outer vertex, or the
                // bridge would leave that vertex through the outside of the polygon.
                if (!in_cone(it->points[(i + n - 1) % n], to, it->points[(i + 1) % n], from)) {
                    continue;
                }
                if (found) {
                    const Vector2 v1 = (to - from).normalized();
                    const Vector2 v2 = (best_poly->points[best_point] - from).normalized();
                    // Of the visible candidates the one whose direction from the hole is closest
                    // to the x axis wins, since a larger x of the unit vector means a flatter
                    // bridge. Testing this first saves the visibility scan for worse candidates.
                    if (v2.x > v1.x) {
                        continue;
                    }
                }
                bool visible = true;
                for (auto other = r_polygons.begin(); other != r_polygons.end() && visible; ++other) {
                    // Other holes are skipped because they lie no further right than the start of
                    // the bridge. Holes joined in earlier passes are now part of an outer outline
                    // and so are tested.
                    if (other->hole) {
                        continue;
                    }
                    const size_t m = other->points.size();
                    for (size_t k = 0; k < m; k++) {
                        if (crosses(from, to, other->points[k], other->points[(k + 1) % m])) {
                            visible = false;
                            break;
                        }
                    }
                }
                if (visible) {
                    found = true;
                    best_poly = it;
                    best_point = i;
                }
            }
        }
        if (!found) {
            return false;
        }

        // The joined outline goes along the outer polygon to the bridge vertex, once round the
        // hole, and back to the bridge vertex. Both bridge ends appear twice: an outer square and
        // a square hole with best_point 1 give 2 + 5 + 3 = 10 points.
        Polygon joined;
        const std::vector<Vector2> &outer = best_poly->points;
        const std::vector<Vector2> &inner = hole->points;
        for (size_t i = 0; i <= best_point; i++) {
            joined.points.push_back(outer[i]);
        }
        // The <= repeats the starting hole point, which closes the loop round the hole before the
        // way back over the bridge.
        for (size_t i = 0; i <= inner.size(); i++) {
            joined.points.push_back(inner[(i + hole_point) % inner.size()]);
        }
        for (size_t i = best_point; i < outer.size(); i++) {
            joined.points.push_back(outer[i]);
        }
        // outer and inner refer into these two list nodes, so the nodes may go only after joined
        // is complete.
        r_polygons.erase(hole);
        r_polygons.erase(best_poly);
        r_polygons.push_back(joined);
    }
}

// Ear clipping, the widest ear first. False when no ear is left.
bool triangulate_ears(const Polygon &p_polygon, std::list<Polygon> &r_triangles) {
    const int n = int(p_polygon.points.size());
    if (n < 3) {
        return false;
    }
    if (n == 3) {
        r_triangles.push_back(p_polygon);
        return true;
    }
    // One corner of the remaining outline. prev and next form a ring over the indices that shrinks
    // as ears are cut, while the vector itself keeps its size, so indices stay valid.
    struct Vertex {
        bool active = true;
        bool convex = false;
        bool ear = false;
        // Holds the cosine of the corner, not the angle itself: the dot product of the unit
        // vectors to both neighbours. A larger value therefore means a sharper corner.
        float angle = 0;
        Vector2 p;
        int prev = 0;
        int next = 0;
    };
    std::vector<Vertex> v(n);
    for (int i = 0; i < n; i++) {
        v[i].p = p_polygon.points[i];
        v[i].next = (i + 1) % n;
        v[i].prev = (i + n - 1) % n;
    }
    // Recomputes convexity, cosine and ear state of one corner from its current neighbours. A
    // corner is an ear when it is convex and no other remaining vertex lies in the triangle it
    // forms with prev and next.
    auto update = [&](int p_index) {
        Vertex &vx = v[p_index];
        const Vector2 &a = v[vx.prev].p, &c = v[vx.next].p;
        vx.convex = is_convex(a, vx.p, c);
        const Vector2 v1 = (a - vx.p).normalized(), v3 = (c - vx.p).normalized();
        vx.angle = v1.x * v3.x + v1.y * v3.y;
        vx.ear = false;
        if (!vx.convex) {
            return;
        }
        vx.ear = true;
        for (int k = 0; k < n; k++) {
            if (!v[k].active || k == p_index || k == vx.prev || k == vx.next) {
                continue;
            }
            // Bridged holes leave several vertices at the same position. Such a twin of a triangle
            // corner would count as inside through the boundary rule of is_inside and block the
            // ear, so it is passed over.
            if (v[k].p == a || v[k].p == vx.p || v[k].p == c) {
                continue;
            }
            if (is_inside(a, vx.p, c, v[k].p)) {
                vx.ear = false;
                return;
            }
        }
    };
    for (int i = 0; i < n; i++) {
        update(i);
    }
    // Cuts n - 3 ears, and the three vertices left over form the last triangle, which makes n - 2
    // in all. Five points give two cuts and three triangles.
    for (int i = 0; i < n - 3; i++) {
        int ear = -1;
        for (int k = 0; k < n; k++) {
            if (v[k].active && v[k].ear && (ear < 0 || v[k].angle > v[ear].angle)) {
                ear = k;
            }
        }
        if (ear < 0) {
            return false;
        }
        Polygon triangle;
        // Keeps the order prev, ear, next, so every triangle has the winding of the polygon; the
        // merge in convex_pieces depends on it.
        triangle.points = {v[v[ear].prev].p, v[ear].p, v[v[ear].next].p};
        r_triangles.push_back(triangle);
        v[ear].active = false;
        // Takes the ear out of the ring. Its own prev and next stay readable, and the updates
        // below still use them.
        v[v[ear].prev].next = v[ear].next;
        v[v[ear].next].prev = v[ear].prev;
        // After the last cut only one triangle remains, so the ear states of its corners are no
        // longer needed.
        if (i == n - 4) {
            break;
        }
        // These two corners are the ones whose own triangle changed with the cut.
        update(v[ear].prev);
        update(v[ear].next);
    }
    for (int k = 0; k < n; k++) {
        if (v[k].active) {
            Polygon triangle;
            triangle.points = {v[v[k].prev].p, v[k].p, v[v[k].next].p};
            r_triangles.push_back(triangle);
            break;
        }
    }
    return true;
}

// Convex pieces: a convex polygon as it is, otherwise its ear triangles merged across every
// diagonal whose removal keeps both corners convex.
bool convex_pieces(const Polygon &p_polygon, std::vector<Polygon> &r_pieces) {
    const size_t n = p_polygon.points.size();
    if (n < 3) {
        return false;
    }
    bool reflex = false;
    for (size_t i = 0; i < n && !reflex; i++) {
        // Straight corners do not count as reflex, so a polygon with points along its sides still
        // passes through whole.
        reflex = is_reflex(p_polygon.points[(i + n - 1) % n], p_polygon.points[i], p_polygon.points[(i + 1) % n]);
    }
    if (!reflex) {
        r_pieces.push_back(p_polygon);
        return true;
    }
    std::list<Polygon> triangles;
    if (!triangulate_ears(p_polygon, triangles)) {
        return false;
    }
    for (auto iter1 = triangles.begin(); iter1 != triangles.end(); ++iter1) {
        // Looks at every edge d1 to d2 of the current piece and searches for another piece that
        // shares it.
        for (long i11 = 0; i11 < long(iter1->points.size()); i11++) {
            const std::vector<Vector2> &poly1 = iter1->points;
            const long n1 = long(poly1.size());
            const Vector2 d1 = poly1[i11];
            const long i12 = (i11 + 1) % n1;
            const Vector2 d2 = poly1[i12];
            std::list<Polygon>::iterator iter2;
            long i21 = 0, i22 = 0;
            bool diagonal = false;
            for (iter2 = iter1; iter2 != triangles.end(); ++iter2) {
                // The search starts behind iter1, since pairs with earlier pieces were tried when
                // those were iter1. It also means that erasing iter2 leaves iter1 valid.
                if (iter2 == iter1) {
                    continue;
                }
                const std::vector<Vector2> &poly2 = iter2->points;
                for (i21 = 0; i21 < long(poly2.size()); i21++) {
                    // Both pieces have the same winding, so a shared edge runs the opposite way in
                    // the second one: there d2 comes first and d1 follows.
                    if (d2 != poly2[i21]) {
                        continue;
                    }
                    i22 = (i21 + 1) % long(poly2.size());
                    if (d1 != poly2[i22]) {
                        continue;
                    }
                    diagonal = true;
                    break;
                }
                if (diagonal) {
                    break;
                }
            }
            if (!diagonal) {
                continue;
            }
            const std::vector<Vector2> &poly2 = iter2->points;
            const long n2 = long(poly2.size());
            // Checks the corner that would arise at d1, between the point before it in the first
            // piece and the point after it in the second. The next test does the same at d2. A
            // straight corner fails too, and the diagonal stays.
            if (!is_convex(poly1[i11 == 0 ? n1 - 1 : i11 - 1], poly1[i11], poly2[i22 == n2 - 1 ? 0 : i22 + 1])) {
                continue;
            }
            if (!is_convex(poly2[i21 == 0 ? n2 - 1 : i21 - 1], poly1[i12], poly1[i12 == n1 - 1 ? 0 : i12 + 1])) {
                continue;
            }
            Polygon merged;
            // Takes the first piece from d2 up to the point before d1, then the second from d1 up
            // to the point before d2. Each shared point is used once, so two triangles give 2 + 2
            // = 4 points.
            for (long j = i12; j != i11; j = (j + 1) % n1) {
                merged.points.push_back(poly1[j]);
            }
            for (long j = i22; j != i21; j = (j + 1) % n2) {
                merged.points.push_back(poly2[j]);
            }
            triangles.erase(iter2);
            *iter1 = merged;
            // The merged piece has a new point list, so its edges are scanned again from 0 after
            // the loop's increment.
            i11 = -1;
        }
    }
    for (const Polygon &piece : triangles) {
        r_pieces.push_back(piece);
    }
    return true;
}

// The minimum-weight triangulation of a convex piece, breadth first from the pair (0, n - 1).
bool triangulate_piece(const std::vector<Vector2> &p, Vector<Vector2> &r_triangles) {
    const int n = int(p.size());
    if (n < 3) {
        return false;
    }
    // State of the pair (i, j) with i < j: whether the chord may be used, the least cost of
    // triangulating the points from i to j, and the point k that reaches it. Neighbouring points
    // keep the defaults, usable at cost 0 with no k.
    struct Diagonal {
        bool usable = true;
        float weight = 0;
        int best = -1;
    };
    std::vector<Diagonal> d(size_t(n) * n);
    auto at = [&](int i, int j) -> Diagonal & { return d[size_t(i) * n + j]; };
    for (int i = 0; i < n - 1; i++) {
        for (int j = i + 2; j < n; j++) {
            // A chord must leave both of its ends through the interior and cross no side. Sides
            // that touch one of its ends are let through by crosses.
            bool usable = in_cone(p[(i + n - 1) % n], p[i], p[(i + 1) % n], p[j]) &&
                          in_cone(p[(j + n - 1) % n], p[j], p[(j + 1) % n], p[i]);
            for (int k = 0; k < n && usable; k++) {
                if (crosses(p[i], p[j], p[k], p[(k + 1) % n])) {
                    usable = false;
                }
            }
            at(i, j).usable = usable;
        }
    }
    // The pair (0, n - 1) is the closing side, not a chord. The cone test above rejects it,
    // because the far end is itself a neighbour, so it is made usable again; without this no
    // triangulation could start.
    at(0, n - 1) = Diagonal();
    // Outline sides cost nothing, so the weight is the total length of the inner diagonals.
    auto distance = [&](int a, int b) { return b == a + 1 ? 0.0f : (p[a] - p[b]).length(); };
    // Goes by growing gap, so that both parts (i, k) and (k, j) are final before (i, j) is
    // computed.
    for (int gap = 2; gap < n; gap++) {
        for (int i = 0; i < n - gap; i++) {
            const int j = i + gap;
            if (!at(i, j).usable) {
                continue;
            }
            float best_cost = 0;
            int best = -1;
            for (int k = i + 1; k < j; k++) {
                if (!at(i, k).usable || !at(k, j).usable) {
                    continue;
                }
                // In a unit square, pair (0, 3) costs about 1.41 with k = 1, for the diagonal from
                // 1 to 3, and as much with k = 2. The strict comparison keeps the first, k = 1.
                const float cost = at(i, k).weight + at(k, j).weight + distance(i, k) + distance(k, j);
                if (best < 0 || cost < best_cost) {
                    best = k;
                    best_cost = cost;
                }
            }
            if (best < 0) {
                return false;
            }
            at(i, j).best = best;
            at(i, j).weight = best_cost;
        }
    }
    // Unfolds the stored choices into triangles. In the square, (0, 3) with k = 1 emits 0, 1, 3
    // and queues (1, 3), which emits 1, 2, 3.
    std::list<std::pair<int, int>> queue;
    queue.push_back({0, n - 1});
    while (!queue.empty()) {
        const std::pair<int, int> pair = queue.front();
        queue.pop_front();
        const int k = at(pair.first, pair.second).best;
        if (k < 0) {
            return false;
        }
        r_triangles.push_back(p[pair.first]);
        r_triangles.push_back(p[k]);
        r_triangles.push_back(p[pair.second]);
        // A part is queued only if at least one point lies between its ends; neighbours are a side
        // and hold no triangle.
        if (k > pair.first + 1) {
            queue.push_back({pair.first, k});
        }
        if (pair.second > k + 1) {
            queue.push_back({k, pair.second});
        }
    }
    return true;
}

// Step of the curve parameter for one arc: curve_step divided by the chord, held within 0.01 and
// 0.5. A curve_step of 0.5 and a chord of 5 give 0.1; a chord of 100 gives 0.005, raised to 0.01.
// The chord is in font units, before pixel_size, so pixel_size does not change the number of
// points.
float arc_step(float p_curve_step, const Vector2 &p_from, const Vector2 &p_to) {
    const double step = double(p_curve_step) / (p_from - p_to).length();
    if (step < 0.01) {
        return 0.01f;
    }
    return step > 0.5 ? 0.5f : float(step); // a zero chord gives +inf, so 0.5
}

} // namespace

// -- The glyph stage -------------------------------------------------------------------------------

void TextMesh::_generate_glyph_mesh_data(uint32_t p_key, const Ref<Font> &p_font, char32_t p_char,
                                         char32_t p_next) const {
    if (glyph_cache.has(p_key)) {
        return;
    }
    // The entry is stored before any work, so a character without an outline, or one that fails
    // below, keeps what it has and is not tried again until the cache is cleared.
    glyph_cache[p_key] = GlyphGeometry();
    GlyphGeometry &gl_data = glyph_cache[p_key];

    Dictionary d = p_font->get_char_contours(p_char, p_next);
    const PoolVector3Array points = d.has("points") ? PoolVector3Array(d["points"]) : PoolVector3Array();
    const PoolIntArray contours = d.has("contours") ? PoolIntArray(d["contours"]) : PoolIntArray();
    const bool orientation = d.has("orientation") ? bool(d["orientation"]) : false;
    if (points.size() < 3 || contours.size() < 1) {
        return;
    }

    const PoolVector3Array::Read pr = points.read();
    const int point_count = points.size();
    int start = 0;
    for (int i = 0; i < contours.size(); i++) {
        // contours holds the index of the last point of each contour. With 3 and 7, the first
        // contour is points 0 to 3 and the second 4 to 7.
        const int end = contours[i];
        // A contour must lie within the points: a font answer that does not is a stop here.
        ERR_FAIL_COND(end >= point_count || end < -1);
        Vector<OutlinePoint> contour;
        auto prev_of = [&](int j) { return j == start ? end : j - 1; };
        auto next_of = [&](int j) { return j == end ? start : j + 1; };
        for (int j = start; j <= end; j++) {
            const Vector3 &pt = pr[j];
            if (pt.z == Font::CONTOUR_CURVE_TAG_ON) {
                // On-curve points are marked sharp, which gives the wall a hard edge there; the
                // points sampled from arcs below are not.
                contour.push_back({Vector2(pt.x, pt.y) * pixel_size, true});
            } else if (pt.z == Font::CONTOUR_CURVE_TAG_OFF_CONIC) {
                const Vector2 p1(pt.x, pt.y);
                const Vector3 &pp = pr[prev_of(j)];
                const Vector3 &pn = pr[next_of(j)];
                Vector2 p0, p2;
                // Two conic controls in a row imply an on-curve point halfway between them, and
                // that midpoint is the end of this arc.
                if (pp.z == Font::CONTOUR_CURVE_TAG_OFF_CONIC) {
                    p0 = (p1 + Vector2(pp.x, pp.y)) / 2;
                } else if (pp.z == Font::CONTOUR_CURVE_TAG_ON) {
                    p0 = Vector2(pp.x, pp.y);
                } else {
                    ERR_FAIL_MSG(vformat("Invalid conic arc point sequence at %d:%d", i, j));
                }
                if (pn.z == Font::CONTOUR_CURVE_TAG_OFF_CONIC) {
                    p2 = (Vector2(pn.x, pn.y) + p1) / 2;
                } else if (pn.z == Font::CONTOUR_CURVE_TAG_ON) {
                    p2 = Vector2(pn.x, pn.y);
                } else {
                    ERR_FAIL_MSG(vformat("Invalid conic arc point sequence at %d:%d", i, j));
                }
                const float step = arc_step(curve_step, p0, p2);
                // Emits only points strictly between the ends; an on-curve end has its own entry
                // in the point list.
                for (float t = step; t < 1; t += step) {
                    // The quadratic Bezier formula, rearranged around p1. It gives p0 at t = 0, p2
                    // at t = 1 and p0/4 + p1/2 + p2/4 in the middle.
                    const Vector2 point = (1 - t) * (1 - t) * (p0 - p1) + p1 + t * t * (p2 - p1);
                    contour.push_back({point * pixel_size, false});
                }
            } else if (pt.z == Font::CONTOUR_CURVE_TAG_OFF_CUBIC) {
                int cur = j;
                int next1 = next_of(j);
                int next2 = next1 == end ? start : next1 + 1;
                int prev = prev_of(j);
                if (pr[prev].z == Font::CONTOUR_CURVE_TAG_ON) {
                    j++; // the second control is taken with the first
                } else {
                    // The contour begins with the second control of an arc that ends it.
                    auto back = [&](int k) { return k == start ? end : k - 1; };
                    cur = back(cur);
                    next1 = back(next1);
                    next2 = back(next2);
                    prev = back(prev);
                }
                // The four points must read on, control, control, on. They are checked before use,
                // and any other sequence ends the glyph without triangles.
                ERR_FAIL_COND_MSG(pr[prev].z != Font::CONTOUR_CURVE_TAG_ON,
                                  vformat("Invalid cubic arc point sequence at %d:%d", i, prev));
                ERR_FAIL_COND_MSG(pr[cur].z != Font::CONTOUR_CURVE_TAG_OFF_CUBIC,
                                  vformat("Invalid cubic arc point sequence at %d:%d", i, cur));
                ERR_FAIL_COND_MSG(pr[next1].z != Font::CONTOUR_CURVE_TAG_OFF_CUBIC,
                                  vformat("Invalid cubic arc point sequence at %d:%d", i, next1));
                ERR_FAIL_COND_MSG(pr[next2].z != Font::CONTOUR_CURVE_TAG_ON,
                                  vformat("Invalid cubic arc point sequence at %d:%d", i, next2));
                const Vector2 p0(pr[prev].x, pr[prev].y), p1(pr[cur].x, pr[cur].y), p2(pr[next1].x, pr[next1].y),
                    p3(pr[next2].x, pr[next2].y);
                const float step = arc_step(curve_step, p0, p3);
                for (float t = step; t < 1; t += step) {
                    const float u = 1 - t;
                    const Vector2 point = p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
                    contour.push_back({point * pixel_size, false});
                }
            } else {
                ERR_FAIL_MSG(vformat("Unknown point tag at %d:%d", i, j));
            }
        }
        start = end + 1;
        // Fewer than three points enclose no area, so such a contour is dropped here and later
        // stages can count on at least three.
        if (contour.size() > 2) {
            // Reversing the points flips the sign of the contour's area, and that sign decides
            // below what is a hole. The sharp flag moves along with its point.
            if (!orientation) {
                const int n = contour.size();
                for (int k = 0; k < n / 2; k++) {
                    const OutlinePoint swap = contour[k];
                    contour.write[k] = contour[n - 1 - k];
                    contour.write[n - 1 - k] = swap;
                }
            }
            gl_data.contours.push_back(contour);
        }
    }

    std::list<Polygon> input;
    for (int c = 0; c < gl_data.contours.size(); c++) {
        const Vector<OutlinePoint> &contour = gl_data.contours[c];
        const int n = contour.size();
        float length = 0;
        double area = 0;
        Polygon polygon;
        for (int k = 0; k < n; k++) {
            const Vector2 &a = contour[k].point;
            const Vector2 &b = contour[(k + 1) % n].point;
            gl_data.min_p.x = MIN(gl_data.min_p.x, a.x);
            gl_data.min_p.y = MIN(gl_data.min_p.y, a.y);
            gl_data.max_p.x = MAX(gl_data.max_p.x, a.x);
            gl_data.max_p.y = MAX(gl_data.max_p.y, a.y);
            length += (b - a).length();
            // Sums up twice the signed area. For the unit square counterclockwise from (0,0) the
            // terms are 0 + 1 + 1 + 0 = 2, and the same square clockwise gives -2. Only the sign
            // is used.
            area += a.x * b.y - a.y * b.x;
            polygon.points.push_back(a);
        }
        ContourMetrics metrics;
        metrics.length = length;
        metrics.ccw = area > 0;
        polygon.hole = area < 0;
        gl_data.contours_info.push_back(metrics);
        input.push_back(polygon);
    }

    std::vector<Polygon> pieces;
    // Holes must be gone first, since the steps after this handle a single outline each.
    bool decomposed = remove_holes(input);
    for (auto it = input.begin(); decomposed && it != input.end(); ++it) {
        decomposed = convex_pieces(*it, pieces);
    }
    if (!decomposed) {
        ERR_FAIL_MSG("Convex decomposing failed. Make sure the font doesn't contain self-intersecting lines, as "
                     "these are not supported in TextMesh.");
    }
    Vector<Vector2> triangles;
    for (const Polygon &piece : pieces) {
        if (!triangulate_piece(piece.points, triangles)) {
            ERR_FAIL_MSG("Triangulation failed. Make sure the font doesn't contain self-intersecting lines, as "
                         "these are not supported in TextMesh.");
        }
    }
    // Stored only once every piece has succeeded. After a failure above the glyph has no faces but
    // keeps its contours and metrics, from which walls are still built when there is depth.
    gl_data.triangles = triangles;
}

// -- The mesh --------------------------------------------------------------------------------------

Ref<Font> TextMesh::_get_font_or_default() const {
    // The font set on the mesh comes first. Next the project theme and then the default theme are
    // asked for a font named "font", going through the theme types of this class in order; the
    // last resort is the default theme's answer for an empty type.
    if (font.is_valid()) {
        return font;
    }
    const StringName font_name = "font";
    for (const Ref<Theme> &theme : {Theme::get_project_default(), Theme::get_default()}) {
        if (theme.is_null()) {
            continue;
        }
        List<StringName> types;
        theme->get_type_dependencies(get_class_name(), StringName(), &types);
        for (const List<StringName>::Element *e = types.front(); e; e = e->next()) {
            if (theme->has_font(font_name, e->get())) {
                return theme->get_font(font_name, e->get());
            }
        }
    }
    return Theme::get_default().is_valid() ? Theme::get_default()->get_font(font_name, StringName()) : Ref<Font>();
}

void TextMesh::_create_mesh_array(Array &p_arr) const {
    const Ref<Font> used_font = _get_font_or_default();
    ERR_FAIL_COND(used_font.is_null());

    // Setters only raise the flag, so several changes in a row cost one rebuild. Clearing must
    // come before the walks, which would otherwise reuse outlines made with the old font, size or
    // step.
    if (cache_dirty) {
        glyph_cache.clear();
        cache_dirty = false;
    }
    const String laid_out = uppercase ? translated_text.to_upper() : translated_text;
    const float w = used_font->get_string_size(laid_out).x;
    float line_start = 0;
    // The width is in font units and is scaled here. With a width of 100 and a pixel_size of 0.01,
    // centred text starts at -0.5, right-aligned text at -1 and left-aligned text at 0.
    switch (horizontal_alignment) {
        case ALIGN_CENTER: line_start = -w * pixel_size * 0.5f; break;
        case ALIGN_RIGHT: line_start = -w * pixel_size; break;
        default: break;
    }
    const bool has_depth = Math::abs(depth) >= 0.00001f;
    const int length = laid_out.length();

    // Walks the line: the glyph of every character and the pen position it stands at.
    auto walk = [&](auto &&p_visit) {
        float pen = line_start;
        for (int i = 0; i < length; i++) {
            const char32_t c = laid_out[i];
            const char32_t n = i + 1 < length ? laid_out[i + 1] : 0;
            // The second half of a surrogate pair was already handled together with the first, so
            // it gets no glyph and no advance.
            if (c >= 0xDC00 && c <= 0xDFFF) {
                continue;
            }
            uint32_t key = c;
            if (c >= 0xD800 && c <= 0xDBFF && n >= 0xDC00 && n <= 0xDFFF) {
                // Joins a surrogate pair into one code point: 0xD83D and 0xDE00 give 0x10000 +
                // 0x3D * 1024 + 0x200 = 0x1F600.
                key = 0x10000 + ((c - 0xD800) * 1024) + (n - 0xDC00);
            }
            // Builds the glyph on the first walk; the second walk finds it in the cache, so both
            // see the same geometry.
            _generate_glyph_mesh_data(key, used_font, c, n);
            p_visit(glyph_cache[key], pen);
            pen += used_font->get_char_size(c, n).x * pixel_size;
        }
    };

    int vertex_count = 0, index_count = 0;
    Vector2 min_p(INFINITY, INFINITY), max_p(-INFINITY, -INFINITY);
    walk([&](const GlyphGeometry &g, float pen) {
        const int t = g.triangles.size();
        int s = 0;
        for (int c = 0; c < g.contours.size() && c < g.contours_info.size(); c++) {
            s += g.contours[c].size();
        }
        // t counts triangle corners and s contour points. With depth the faces are doubled and
        // each segment adds a wall of 4 vertices and 6 indices: a square with t = 6 and s = 4
        // needs 12 + 16 = 28 vertices and 12 + 24 = 36 indices. These sums must match what the
        // second walk writes, as the arrays are sized from them.
        vertex_count += has_depth ? 2 * t + 4 * s : t;
        index_count += has_depth ? 2 * t + 6 * s : t;
        min_p.x = MIN(min_p.x, g.min_p.x + pen);
        max_p.x = MAX(max_p.x, g.max_p.x + pen);
        min_p.y = MIN(min_p.y, g.min_p.y);
        max_p.y = MAX(max_p.y, g.max_p.y);
    });

    PoolVector3Array vertices, normals;
    PoolVector2Array uvs;
    PoolRealArray tangents;
    PoolIntArray indices;
    const bool sized = vertices.resize(vertex_count) == OK && normals.resize(vertex_count) == OK &&
                       uvs.resize(vertex_count) == OK && tangents.resize(vertex_count * 4) == OK &&
                       indices.resize(index_count) == OK;
    ERR_FAIL_COND(!sized);
    {
        // The write accessors live only in this block, so they are gone before the arrays are
        // appended to or stored below.
        PoolVector3Array::Write wv = vertices.write(), wn = normals.write();
        PoolVector2Array::Write wu = uvs.write();
        PoolRealArray::Write wt = tangents.write();
        PoolIntArray::Write wi = indices.write();
        int b = 0, k = 0;
        auto vertex = [&](const Vector3 &p_pos, const Vector3 &p_normal, const Vector2 &p_uv, float p_tx, float p_ty) {
            wv[b] = p_pos;
            wn[b] = p_normal;
            wu[b] = p_uv;
            wt[b * 4 + 0] = p_tx;
            wt[b * 4 + 1] = p_ty;
            wt[b * 4 + 2] = 0;
            wt[b * 4 + 3] = 1;
            b++;
        };
        walk([&](const GlyphGeometry &g, float pen) {
            for (int t = 0; t + 2 < g.triangles.size(); t += 3) {
                Vector2 uv[3];
                for (int q = 0; q < 3; q++) {
                    const Vector2 &p = g.triangles[t + q];
                    // Maps the bounds of the whole text to 0..1, not those of one glyph. Vertices
                    // use -p.y, so the smallest p.y is the highest point of the mesh and gets v =
                    // 0.
                    uv[q] = Vector2((pen + p.x - min_p.x) / (max_p.x - min_p.x), (min_p.y - p.y) / (min_p.y - max_p.y));
                }
                const int base = b;
                for (int q = 0; q < 3; q++) {
                    const Vector2 &p = g.triangles[t + q];
                    // With depth the texture is shared out by v: the front takes 0 to 0.4, the
                    // back 0.4 to 0.8 and the walls the rest.
                    vertex(Vector3(pen + p.x, -p.y, depth / 2), Vector3(0, 0, 1),
                           has_depth ? Vector2(uv[q].x, uv[q].y * 0.4f) : uv[q], 1, 0);
                }
                if (has_depth) {
                    // The corners go in reverse order, so that the back face winds the other way
                    // and faces -z.
                    for (int q = 2; q >= 0; q--) {
                        const Vector2 &p = g.triangles[t + q];
                        vertex(Vector3(pen + p.x, -p.y, -depth / 2), Vector3(0, 0, -1),
                               Vector2(uv[q].x, uv[q].y * 0.4f + 0.4f), -1, 0);
                    }
                }
                for (int q = 0; q < (has_depth ? 6 : 3); q++) {
                    wi[k++] = base + q;
                }
            }
            if (!has_depth) {
                return;
            }
            // Walls: one quad per segment; a glyph whose walk stopped early has no metrics for its
            // last contours, which are left without walls.
            for (int r = 0; r < g.contours.size() && r < g.contours_info.size(); r++) {
                const Vector<OutlinePoint> &contour = g.contours[r];
                const ContourMetrics &info = g.contours_info[r];
                const int m = contour.size();
                float a = 0;
                // Walls of counterclockwise contours use v from 0.8 to 0.9, those of the others
                // 0.9 to 1.
                const float v0 = info.ccw ? 0.8f : 0.9f;
                for (int j = 0; j < m; j++) {
                    const OutlinePoint &cur = contour[j];
                    const Vector2 &prev = contour[j == 0 ? m - 1 : j - 1].point;
                    const Vector2 &next = contour[j == m - 1 ? 0 : j + 1].point;
                    const Vector2 dn = (next - cur.point).normalized();
                    // At a sharp point the wall starts with its own direction, which gives a hard
                    // edge. Elsewhere it starts with the direction of the segment before, which is
                    // also what that segment ended with, so the shading runs on smoothly.
                    const Vector2 dc = cur.sharp ? dn : (cur.point - prev).normalized();
                    const float g_len = (next - cur.point).length();
                    const int base = b;
                    // As y is negated, a segment (dx, dy) runs along (dx, -dy) in the mesh, which
                    // is the tangent. The normal (dy, dx) is perpendicular to it, since dx * dy -
                    // dy * dx = 0. u is the distance along the contour divided by its length, so
                    // it runs once from 0 to 1.
                    vertex(Vector3(pen + cur.point.x, -cur.point.y, -depth / 2), Vector3(dc.y, dc.x, 0),
                           Vector2(a / info.length, v0), dc.x, -dc.y);
                    vertex(Vector3(pen + next.x, -next.y, -depth / 2), Vector3(dn.y, dn.x, 0),
                           Vector2((a + g_len) / info.length, v0), dn.x, -dn.y);
                    vertex(Vector3(pen + cur.point.x, -cur.point.y, depth / 2), Vector3(dc.y, dc.x, 0),
                           Vector2(a / info.length, v0 + 0.1f), dc.x, -dc.y);
                    vertex(Vector3(pen + next.x, -next.y, depth / 2), Vector3(dn.y, dn.x, 0),
                           Vector2((a + g_len) / info.length, v0 + 0.1f), dn.x, -dn.y);
                    // Two triangles over the four vertices just written: 0, 1, 2 and 1, 3, 2,
                    // counted from base.
                    const int quad[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
                    for (int q : quad) {
                        wi[k++] = q;
                    }
                    a += g_len;
                }
            }
        });
    }

    // Empty text, or text of blanks alone, still gets one vertex and a triangle of zero area, so
    // the arrays are never empty.
    if (vertex_count == 0) {
        (void)vertices.push_back(Vector3());
        (void)normals.push_back(Vector3());
        (void)uvs.push_back(Vector2());
        for (float v : {1.0f, 0.0f, 0.0f, 1.0f}) {
            (void)tangents.push_back(v);
        }
        for (int q = 0; q < 3; q++) {
            (void)indices.push_back(0);
        }
    }
    p_arr[Mesh::ARRAY_VERTEX] = vertices;
    p_arr[Mesh::ARRAY_NORMAL] = normals;
    p_arr[Mesh::ARRAY_TANGENT] = tangents;
    p_arr[Mesh::ARRAY_TEX_UV] = uvs;
    p_arr[Mesh::ARRAY_INDEX] = indices;
}

// -- Setters ---------------------------------------------------------------------------------------

TextMesh::TextMesh() {
    primitive_type = PRIMITIVE_TRIANGLES;
}

TextMesh::~TextMesh() {
    font.unref();
    glyph_cache.clear();
}

void TextMesh::set_horizontal_alignment(Align p_alignment) {
    ERR_FAIL_INDEX((int)p_alignment, 3);
    if (horizontal_alignment == p_alignment) {
        return;
    }
    // Alignment only moves the start of the pen, so cached glyphs stay valid.
    horizontal_alignment = p_alignment;
    _request_update();
}

void TextMesh::set_text(const String &p_string) {
    if (text == p_string) {
        return;
    }
    text = p_string;
    // Both forms are kept: the raw text is needed to translate again when the language changes,
    // and the translated one is what gets laid out.
    translated_text = String(tr(text));
    _request_update();
}

void TextMesh::set_font(const Ref<Font> &p_font) {
    if (font == p_font) {
        return;
    }
    // The old font is disconnected first, so its later changes no longer reach this mesh.
    if (font.is_valid()) {
        font->disconnect("changed", this, "_font_changed");
    }
    font = p_font;
    // The cache key holds no font, so outlines of the old one would be taken for the new one.
    cache_dirty = true;
    if (font.is_valid()) {
        (void)font->connect("changed", this, "_font_changed"); // a failed connection is reported by it
    }
    _request_update();
}

void TextMesh::set_depth(float p_depth) {
    if (depth == p_depth) {
        return;
    }
    // Depth is applied while the mesh is written and is not part of the cached glyphs, so
    // cache_dirty stays as it is.
    depth = p_depth > 0 ? p_depth : 0; // a NaN stores 0
    _request_update();
}

void TextMesh::set_pixel_size(float p_amount) {
    if (pixel_size == p_amount) {
        return;
    }
    pixel_size = double(p_amount) < 0.0001 ? 0.0001f : (p_amount > 128 ? 128 : p_amount);
    // The cached points are already multiplied by pixel_size, so they have to be built anew.
    cache_dirty = true;
    _request_update();
}

void TextMesh::set_curve_step(float p_step) {
    if (curve_step == p_step) {
        return;
    }
    curve_step = double(p_step) < 0.1 ? 0.1f : (p_step > 10 ? 10 : p_step);
    // curve_step decides how many points an arc gets, so the cached outlines no longer fit.
    cache_dirty = true;
    _request_update();
}

void TextMesh::set_uppercase(bool p_uppercase) {
    if (uppercase == p_uppercase) {
        return;
    }
    // Upper and lower case have different code points and so separate cache entries; nothing has
    // to be dropped.
    uppercase = p_uppercase;
    _request_update();
}

void TextMesh::_font_changed() {
    cache_dirty = true;
    // The update is deferred, so it runs after the font has finished sending its signal.
    call_deferred("_request_update");
}

void TextMesh::_notification(int p_what) {
    if (p_what != MainLoop::NOTIFICATION_TRANSLATION_CHANGED) {
        return;
    }
    const String translated = String(tr(text));
    // A new language that leaves this text the same causes no rebuild.
    if (translated == translated_text) {
        return;
    }
    translated_text = translated;
    _request_update();
}

void TextMesh::_bind_methods() {
    ClassDB::bind_method("set_horizontal_alignment", &TextMesh::set_horizontal_alignment);
    ClassDB::bind_method("get_horizontal_alignment", &TextMesh::get_horizontal_alignment);
    ClassDB::bind_method("set_text", &TextMesh::set_text);
    ClassDB::bind_method("get_text", &TextMesh::get_text);
    ClassDB::bind_method("set_font", &TextMesh::set_font);
    ClassDB::bind_method("get_font", &TextMesh::get_font);
    ClassDB::bind_method("set_depth", &TextMesh::set_depth);
    ClassDB::bind_method("get_depth", &TextMesh::get_depth);
    ClassDB::bind_method("set_pixel_size", &TextMesh::set_pixel_size);
    ClassDB::bind_method("get_pixel_size", &TextMesh::get_pixel_size);
    ClassDB::bind_method("set_curve_step", &TextMesh::set_curve_step);
    ClassDB::bind_method("get_curve_step", &TextMesh::get_curve_step);
    ClassDB::bind_method("set_uppercase", &TextMesh::set_uppercase);
    ClassDB::bind_method("is_uppercase", &TextMesh::is_uppercase);
    // These two are called by name, by the font's signal and by call_deferred, so they must be
    // bound although they are not properties.
    ClassDB::bind_method("_font_changed", &TextMesh::_font_changed);
    ClassDB::bind_method("_request_update", &TextMesh::_request_update);

    const StringName mesh = "TextMesh";
    ClassDB::add_property_group(mesh, "Text", "");
    ClassDB::add_property(mesh, PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ClassDB::add_property(mesh, PropertyInfo(Variant::OBJECT, "font", PROPERTY_HINT_RESOURCE_TYPE, "Font"),
                          "set_font", "get_font");
    // The hint names follow the order of the alignment values, and the setter accepts just these
    // three.
    ClassDB::add_property(mesh,
                          PropertyInfo(Variant::INT, "horizontal_alignment", PROPERTY_HINT_ENUM, "Left,Center,Right"),
                          "set_horizontal_alignment", "get_horizontal_alignment");
    ClassDB::add_property(mesh, PropertyInfo(Variant::BOOL, "uppercase"), "set_uppercase", "is_uppercase");
    ClassDB::add_property_group(mesh, "Mesh", "");
    // The ranges here and for curve_step repeat the limits of the setters and should change
    // together with them. Depth may go above its hint, as its setter has only a lower limit.
    ClassDB::add_property(mesh, PropertyInfo(Variant::REAL, "pixel_size", PROPERTY_HINT_RANGE, "0.0001,128,0.0001"),
                          "set_pixel_size", "get_pixel_size");
    ClassDB::add_property(mesh, PropertyInfo(Variant::REAL, "curve_step", PROPERTY_HINT_RANGE, "0.1,10,0.1"),
                          "set_curve_step", "get_curve_step");
    ClassDB::add_property(mesh,
                          PropertyInfo(Variant::REAL, "depth", PROPERTY_HINT_RANGE, "0.0,100.0,0.001,or_greater"),
                          "set_depth", "get_depth");
    ClassDB::bind_integer_constant(mesh, StringName(), "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(mesh, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(mesh, StringName(), "ALIGN_RIGHT", ALIGN_RIGHT);
}
