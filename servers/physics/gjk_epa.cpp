/*
 * Finds the closest points of two separate convex shapes, or the normal, depth and contact points
 * of two overlapping ones, using only their support functions. Both queries work on the difference
 * A - B, which holds the origin exactly when the shapes overlap. The GJK loop moves a simplex of
 * up to four support points toward the origin, cutting it back to its closest feature at each
 * step. A separation query ends there; for an overlap, the same simplex is grown to a tetrahedron,
 * and EPA expands it until its nearest face lies on the surface of A - B.
 */
#include "servers/physics/gjk_epa.h"

#include "servers/physics/shape_sw.h"

namespace {

constexpr int GJK_MAX_ITERATIONS = 64;
// A length, so it is squared wherever it meets a squared distance.
constexpr float GJK_EPSILON = 1e-6f;
constexpr int EPA_MAX_VERTICES = 128;
// A closed triangle hull of V vertices has 2V - 4 faces, so the 128 vertices above need 252, which
// fits.
constexpr int EPA_MAX_FACES = 256;
constexpr int EPA_MAX_ITERATIONS = 96;
// A length too: the largest error in depth at which the expansion stops.
constexpr float EPA_TOLERANCE = 1e-4f;

// One vertex of A - B with the two world points it came from. Keeping a and b lets weights found
// for w be applied to them later, which turns a point of the difference back into one point on
// each shape.
struct Support {
    Vector3 w; // a - b
    Vector3 a;
    Vector3 b;
};

struct MinkowskiDiff {
    const ShapeSW *shape_a;
    const ShapeSW *shape_b;
    Transform ta;
    Transform tb;

    // The farthest point of A - B along p_dir is A's farthest along p_dir minus B's farthest along
    // -p_dir. Each direction is taken into its shape's own space, and the answer is brought back
    // to world space.
    Support support(const Vector3 &p_dir) const {
        Support s;
        const Vector3 da = ta.basis.xform_inv(p_dir);
        const Vector3 db = tb.basis.xform_inv(-p_dir);
        const float la = da.length();
        const float lb = db.length();
        // p_dir may have any length, so it is normalised here. A zero length, or a NaN one, fails
        // the comparison and takes a fixed axis instead of dividing.
        s.a = ta.xform(shape_a->get_support(la > 0 ? da / la : Vector3(1, 0, 0)));
        s.b = tb.xform(shape_b->get_support(lb > 0 ? db / lb : Vector3(-1, 0, 0)));
        s.w = s.a - s.b;
        return s;
    }
};

bool finite(const Vector3 &p_v) {
    return vector_is_finite(p_v);
}

// The point of the simplex closest to the origin; reduces the simplex to the feature holding it
// and writes its barycentric weights. False when the origin is inside a full tetrahedron.
bool reduce_simplex(Support *s, int &n, float *r_weights, Vector3 &r_closest) {
    // In each case that returns true, the surviving points are packed into the first n slots, in
    // step with their weights, which add up to 1.
    switch (n) {
        case 1: {
            r_weights[0] = 1;
            r_closest = s[0].w;
            return true;
        }
        case 2: {
            const Vector3 a = s[0].w;
            const Vector3 ab = s[1].w - a;
            const float l2 = ab.length_squared();
            // The origin's projection along the segment. For (-1, 2, 0) and (3, 2, 0), t = 4 / 16
            // = 0.25, giving the point (0, 2, 0) with weights 0.75 and 0.25. Two nearly equal
            // points give t = 0 and collapse to the first.
            float t = l2 > 1e-20f ? -a.dot(ab) / l2 : 0.0f;
            if (t <= 0) {
                n = 1;
                r_weights[0] = 1;
                r_closest = a;
                return true;
            }
            if (t >= 1) {
                s[0] = s[1];
                n = 1;
                r_weights[0] = 1;
                r_closest = s[0].w;
                return true;
            }
            r_weights[0] = 1 - t;
            r_weights[1] = t;
            r_closest = a + ab * t;
            return true;
        }
        case 3: {
            // Closest point of a triangle to the origin (regions by barycentric signs).
            const Vector3 a = s[0].w, b = s[1].w, c = s[2].w;
            const Vector3 ab = b - a, ac = c - a, ap = -a;
            const float d1 = ab.dot(ap), d2 = ac.dot(ap);
            if (d1 <= 0 && d2 <= 0) {
                n = 1;
                r_weights[0] = 1;
                r_closest = a;
                return true;
            }
            const Vector3 bp = -b;
            const float d3 = ab.dot(bp), d4 = ac.dot(bp);
            if (d3 >= 0 && d4 <= d3) {
                s[0] = s[1];
                n = 1;
                r_weights[0] = 1;
                r_closest = b;
                return true;
            }
            // vc, and vb and va below, are the unscaled weights of c, b and a. One that is not
            // positive puts the origin's projection on or beyond the edge opposite that vertex.
            const float vc = d1 * d4 - d3 * d2;
            if (vc <= 0 && d1 >= 0 && d3 <= 0) {
                // d1 - d3 is the squared length of ab, so this is the same projection as t in the
                // two-point case.
                const float v = d1 / (d1 - d3);
                n = 2;
                r_weights[0] = 1 - v;
                r_weights[1] = v;
                r_closest = a + ab * v;
                return true;
            }
            const Vector3 cp = -c;
            const float d5 = ab.dot(cp), d6 = ac.dot(cp);
            if (d6 >= 0 && d5 <= d6) {
                s[0] = s[2];
                n = 1;
                r_weights[0] = 1;
                r_closest = c;
                return true;
            }
            const float vb = d5 * d2 - d1 * d6;
            if (vb <= 0 && d2 >= 0 && d6 <= 0) {
                const float w = d2 / (d2 - d6);
                s[1] = s[2];
                n = 2;
                r_weights[0] = 1 - w;
                r_weights[1] = w;
                r_closest = a + ac * w;
                return true;
            }
            const float va = d3 * d6 - d5 * d4;
            if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
                const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
                // The order matters: s[1] has to be saved into s[0] before s[2] overwrites it.
                s[0] = s[1];
                s[1] = s[2];
                n = 2;
                r_weights[0] = 1 - w;
                r_weights[1] = w;
                r_closest = b + (c - b) * w;
                return true;
            }
            const float denom = va + vb + vc;
            // The sum is the squared length of ab cross ac, four times the squared area. A sliver
            // has too little of it to divide by, so vertex a stands in.
            if (Math::abs(denom) < 1e-30f) {
                n = 1;
                r_weights[0] = 1;
                r_closest = a;
                return true;
            }
            // For a = (-1, -1, 2), b = (3, -1, 2), c = (-1, 3, 2): va = 128, vb = 64, vc = 64, so
            // v = w = 0.25 and the closest point is (0, 0, 2).
            const float v = vb / denom;
            const float w = vc / denom;
            r_weights[0] = 1 - v - w;
            r_weights[1] = v;
            r_weights[2] = w;
            r_closest = a + ab * v + ac * w;
            return true;
        }
        case 4: {
            // Origin inside when it is behind every face (faces oriented away from the fourth point).
            static const int faces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
            // A flat tetrahedron has no inside, and its faces' orientations are noise: the origin
            // clearly off its plane could be found behind all four. Its closest point is then that
            // of the nearest of its faces, whichever way each one turns. The origin in its plane
            // (touching shapes) is still inside, as before.
            const Vector3 e1 = s[1].w - s[0].w, e2 = s[2].w - s[0].w, e3 = s[3].w - s[0].w;
            const float scale = MAX(e1.length_squared(), MAX(e2.length_squared(), e3.length_squared()));
            bool flat = false;
            // The triple product is six times the volume. It is compared with the cube of the
            // longest edge from s[0], so the test does not depend on the size of the shapes: with
            // a longest edge of 2 the limit is 1e-5 * 8 = 8e-5.
            if (Math::abs(e1.dot(e2.cross(e3))) <= 1e-5f * scale * Math::sqrt(scale)) {
                // The plane of the flat tetrahedron, from its best-shaped face.
                const Vector3 candidates[3] = {e1.cross(e2), e2.cross(e3), e3.cross(e1)};
                // The longest cross product belongs to the largest triangle, whose direction
                // suffers least from rounding.
                Vector3 plane_normal = candidates[0];
                for (int i = 1; i < 3; i++) {
                    if (candidates[i].length_squared() > plane_normal.length_squared()) {
                        plane_normal = candidates[i];
                    }
                }
                const float l = plane_normal.length();
                // The plane's distance from the origin, against a thousandth of the longest edge.
                // If all the points lie on one line, l is 0 and flat stays false without a
                // division.
                flat = l > 0.0f && Math::abs(plane_normal.dot(s[0].w)) / l > 1e-3f * Math::sqrt(scale);
            }
            bool inside = !flat;
            float best = 1e30f;
            Support best_s[3];
            int best_n = 0;
            float best_w[3] = {};
            Vector3 best_c;
            for (const auto &f : faces) {
                const Vector3 a = s[f[0]].w, b = s[f[1]].w, c = s[f[2]].w, d = s[f[3]].w;
                Vector3 normal = (b - a).cross(c - a);
                // The winding of the four points is not known here, so the normal is turned away
                // from the fourth point d.
                if (normal.dot(d - a) > 0) {
                    normal = -normal;
                }
                if (!flat && normal.dot(-a) <= 0) {
                    continue; // origin behind this face
                }
                inside = false;
                // Reduced on a copy, since the other faces still need the full tetrahedron in s.
                // With three points the recursion goes one level deep.
                Support tri[3] = {s[f[0]], s[f[1]], s[f[2]]};
                int tn = 3;
                float tw[3];
                Vector3 tc;
                reduce_simplex(tri, tn, tw, tc);
                const float dist = tc.length_squared();
                if (dist < best) {
                    best = dist;
                    best_n = tn;
                    for (int i = 0; i < tn; i++) {
                        best_s[i] = tri[i];
                        best_w[i] = tw[i];
                    }
                    best_c = tc;
                }
            }
            // s and n are left untouched, so all four points remain for the caller to expand.
            if (inside) {
                return false;
            }
            n = best_n;
            for (int i = 0; i < n; i++) {
                s[i] = best_s[i];
                r_weights[i] = best_w[i];
            }
            r_closest = best_c;
            return true;
        }
    }
    return false;
}

// GJK_OVERLAP includes shapes that only touch. GJK_FAILED means a value stopped being finite; both
// public queries answer false to it.
enum GjkResult {
    GJK_SEPARATED,
    GJK_OVERLAP,
    GJK_FAILED,
};

// r_simplex needs room for four points. r_a and r_b are written only when the loop ends without an
// early return; an overlap found inside it leaves them as they were.
GjkResult run_gjk(const MinkowskiDiff &p_md, Support *r_simplex, int &r_count, Vector3 &r_a, Vector3 &r_b) {
    // The first support is taken from A toward B, which tends to start near the origin. Coinciding
    // origins give no direction, so an arbitrary axis is used.
    Vector3 dir = p_md.ta.origin - p_md.tb.origin;
    if (dir.length_squared() < 1e-12f) {
        dir = Vector3(1, 0, 0);
    }
    r_simplex[0] = p_md.support(-dir);
    r_count = 1;
    float weights[4] = {1, 0, 0, 0};
    Vector3 closest = r_simplex[0].w;
    for (int iteration = 0; iteration < GJK_MAX_ITERATIONS; iteration++) {
        if (!finite(closest)) {
            return GJK_FAILED;
        }
        const float dist2 = closest.length_squared();
        if (dist2 < GJK_EPSILON * GJK_EPSILON) {
            return GJK_OVERLAP;
        }
        // The support toward the origin limits how much nearer A - B can come. With closest (2, 0,
        // 0), a support of (1.5, 3, 0) leaves 4 - 3 = 1 to gain, while (2, 5, 0) leaves 0 and ends
        // the search.
        const Support w = p_md.support(-closest);
        if (!finite(w.w)) {
            return GJK_FAILED;
        }
        // No progress toward the origin: the closest point is final.
        if (dist2 - closest.dot(w.w) <= 1e-6f * MAX(dist2, 1e-6f)) {
            break;
        }
        // A point already held adds nothing and would give reduce_simplex an edge of almost no
        // length.
        bool duplicate = false;
        for (int i = 0; i < r_count; i++) {
            duplicate = duplicate || r_simplex[i].w.distance_squared_to(w.w) < 1e-12f;
        }
        if (duplicate) {
            break;
        }
        // Each step must come closer to the origin. In floats, a nearly flat triangle can give a
        // point farther off than the last one, and the search would then circle between the two:
        // the last simplex stands instead.
        Support previous[4];
        float previous_weights[4];
        const int previous_count = r_count;
        for (int i = 0; i < r_count; i++) {
            previous[i] = r_simplex[i];
            previous_weights[i] = weights[i];
        }
        const Vector3 previous_closest = closest;
        r_simplex[r_count++] = w;
        if (!reduce_simplex(r_simplex, r_count, weights, closest)) {
            return GJK_OVERLAP;
        }
        if (closest.length_squared() >= dist2) {
            // Points, weights and closest go back together, because the sums after the loop pair
            // each weight with its point.
            r_count = previous_count;
            for (int i = 0; i < r_count; i++) {
                r_simplex[i] = previous[i];
                weights[i] = previous_weights[i];
            }
            closest = previous_closest;
            break;
        }
    }
    // The weights that build closest from the w values build one point on each shape from a and b,
    // so r_a - r_b equals closest.
    r_a = Vector3();
    r_b = Vector3();
    for (int i = 0; i < r_count; i++) {
        r_a += r_simplex[i].a * weights[i];
        r_b += r_simplex[i].b * weights[i];
    }
    // The loop checks this distance at its start, so the test here matters when the last allowed
    // iteration has just reached the origin.
    return closest.length_squared() < GJK_EPSILON * GJK_EPSILON ? GJK_OVERLAP : GJK_SEPARATED;
}

// v indexes the vertex array, wound so that the normal points out of the polytope. distance is
// measured from the origin along that normal, so it is not negative while the origin is inside, up
// to rounding.
struct EpaFace {
    int v[3];
    Vector3 normal;
    float distance = 0;
    bool alive = true;
};

// The order of a, b and c decides which way the normal points. A face with almost no area or a
// non-finite normal is refused before r_face is written, so the caller can reuse the slot.
bool epa_make_face(const Support *p_vertices, int a, int b, int c, EpaFace &r_face) {
    const Vector3 normal = (p_vertices[b].w - p_vertices[a].w).cross(p_vertices[c].w - p_vertices[a].w);
    const float l = normal.length();
    if (l < 1e-12f || !Math::is_finite(l)) {
        return false;
    }
    r_face.v[0] = a;
    r_face.v[1] = b;
    r_face.v[2] = c;
    r_face.normal = normal / l;
    r_face.distance = r_face.normal.dot(p_vertices[a].w);
    r_face.alive = true;
    return true;
}

} // namespace

bool GjkEpa::closest_points(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b,
                            const Transform &p_transform_b, Vector3 &r_point_a, Vector3 &r_point_b) {
    const MinkowskiDiff md{p_shape_a, p_shape_b, p_transform_a, p_transform_b};
    Support simplex[4];
    int count = 0;
    return run_gjk(md, simplex, count, r_point_a, r_point_b) == GJK_SEPARATED;
}

bool GjkEpa::penetration(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b,
                         const Transform &p_transform_b, Vector3 &r_normal, float &r_depth, Vector3 &r_point_a,
                         Vector3 &r_point_b) {
    const MinkowskiDiff md{p_shape_a, p_shape_b, p_transform_a, p_transform_b};
    // GJK writes its simplex straight into the first slots, and the expansion appends after them.
    // Faces refer to vertices by index, so none is moved once faces exist.
    Support vertices[EPA_MAX_VERTICES];
    int vertex_count = 0;
    Vector3 wa, wb;
    if (run_gjk(md, vertices, vertex_count, wa, wb) != GJK_OVERLAP) {
        return false;
    }
    // Grow the simplex to a tetrahedron around the origin.
    static const Vector3 axes[6] = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0),
                                    Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
    // A touching contact may leave one to three points. Each axis support is accepted only if it
    // adds a dimension: away from the points held, then off their line, then off their plane.
    for (int i = 0; i < 6 && vertex_count < 4; i++) {
        const Support s = md.support(axes[i]);
        bool fresh = finite(s.w);
        for (int j = 0; j < vertex_count && fresh; j++) {
            fresh = vertices[j].w.distance_squared_to(s.w) > 1e-12f;
        }
        if (vertex_count == 2 && fresh) {
            fresh = (vertices[1].w - vertices[0].w).cross(s.w - vertices[0].w).length_squared() > 1e-12f;
        }
        if (vertex_count == 3 && fresh) {
            const Vector3 n = (vertices[1].w - vertices[0].w).cross(vertices[2].w - vertices[0].w);
            fresh = Math::abs(n.dot(s.w - vertices[0].w)) > 1e-9f;
        }
        if (fresh) {
            vertices[vertex_count++] = s;
        }
    }
    if (vertex_count < 4) {
        return false; // flat: no volume to expand
    }
    {
        const Vector3 n = (vertices[1].w - vertices[0].w).cross(vertices[2].w - vertices[0].w);
        // Puts vertex 3 behind face 0, 1, 2. The index table below relies on this for all four of
        // its faces to wind outward.
        if (n.dot(vertices[3].w - vertices[0].w) > 0) {
            SWAP(vertices[1], vertices[2]);
        }
    }
    EpaFace faces[EPA_MAX_FACES];
    int face_count = 0;
    const int initial[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (const auto &f : initial) {
        if (!epa_make_face(vertices, f[0], f[1], f[2], faces[face_count])) {
            return false;
        }
        face_count++;
    }

    int best = -1;
    for (int iteration = 0; iteration < EPA_MAX_ITERATIONS; iteration++) {
        best = -1;
        float best_distance = 1e30f;
        for (int i = 0; i < face_count; i++) {
            if (faces[i].alive && faces[i].distance < best_distance) {
                best_distance = faces[i].distance;
                best = i;
            }
        }
        if (best == -1) {
            return false;
        }
        const Support s = md.support(faces[best].normal);
        if (!finite(s.w)) {
            return false;
        }
        // The polytope lies within A - B, so the nearest face's distance is at most the true
        // depth, and the support along its normal is at least that depth. Once the two differ by
        // less than the tolerance, the face is good enough.
        const float gain = faces[best].normal.dot(s.w) - best_distance;
        if (gain < EPA_TOLERANCE || vertex_count >= EPA_MAX_VERTICES) {
            break;
        }
        // Remove every face the new point sees; keep the edges of the hole (the horizon).
        const int nv = vertex_count;
        vertices[vertex_count++] = s;
        // Each removed face adds at most three edges, so this size cannot overflow.
        int horizon[EPA_MAX_FACES * 3][2];
        int horizon_count = 0;
        for (int i = 0; i < face_count; i++) {
            if (!faces[i].alive || faces[i].normal.dot(s.w - vertices[faces[i].v[0]].w) <= 0) {
                continue;
            }
            faces[i].alive = false;
            for (int e = 0; e < 3; e++) {
                const int a = faces[i].v[e];
                const int b = faces[i].v[(e + 1) % 3];
                // An edge shared by two removed faces appears twice, reversed: it cancels.
                bool cancelled = false;
                for (int h = 0; h < horizon_count; h++) {
                    if (horizon[h][0] == b && horizon[h][1] == a) {
                        // The last edge fills the gap; the order of the horizon does not matter.
                        horizon[h][0] = horizon[horizon_count - 1][0];
                        horizon[h][1] = horizon[horizon_count - 1][1];
                        horizon_count--;
                        cancelled = true;
                        break;
                    }
                }
                if (!cancelled) {
                    horizon[horizon_count][0] = a;
                    horizon[horizon_count][1] = b;
                    horizon_count++;
                }
            }
        }
        // Compact the face list, then close the hole with faces to the new point.
        int kept = 0;
        for (int i = 0; i < face_count; i++) {
            if (faces[i].alive) {
                faces[kept++] = faces[i];
            }
        }
        face_count = kept;
        // Checked before any new face is written, as the face array has a fixed size.
        if (face_count + horizon_count > EPA_MAX_FACES) {
            break;
        }
        for (int h = 0; h < horizon_count; h++) {
            // A horizon edge keeps the direction it had in its removed face, so the new face winds
            // outward like the one it replaces. A refused face leaves its slot to the next edge.
            if (epa_make_face(vertices, horizon[h][0], horizon[h][1], nv, faces[face_count])) {
                face_count++;
            }
        }
        if (face_count == 0) {
            return false;
        }
    }
    // Recompute the best face of the final polytope.
    best = -1;
    // The index from the loop cannot be reused: faces may have been compacted and added since it
    // was chosen.
    float best_distance = 1e30f;
    for (int i = 0; i < face_count; i++) {
        if (faces[i].alive && faces[i].distance < best_distance) {
            best_distance = faces[i].distance;
            best = i;
        }
    }
    if (best == -1 || !Math::is_finite(best_distance)) {
        return false;
    }
    const EpaFace &f = faces[best];
    // Barycentric weights of the origin's projection on the face.
    const Vector3 p = f.normal * f.distance;
    const Vector3 a = vertices[f.v[0]].w, b = vertices[f.v[1]].w, c = vertices[f.v[2]].w;
    const Vector3 v0 = b - a, v1 = c - a, v2 = p - a;
    const float d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1), d20 = v2.dot(v0), d21 = v2.dot(v1);
    const float denom = d00 * d11 - d01 * d01;
    float v = 0.0f, w = 0.0f;
    // Solves the two-by-two system for the weights of the second and third vertices. If the face
    // is too thin to solve, both stay 0 and the first vertex supplies the contact points.
    if (Math::abs(denom) > 1e-30f) {
        v = (d11 * d20 - d01 * d21) / denom;
        w = (d00 * d21 - d01 * d20) / denom;
    }
    const float u = 1.0f - v - w;
    // The same weights on both sides make r_point_a - r_point_b equal the normal times the face's
    // distance.
    r_point_a = vertices[f.v[0]].a * u + vertices[f.v[1]].a * v + vertices[f.v[2]].a * w;
    r_point_b = vertices[f.v[0]].b * u + vertices[f.v[1]].b * v + vertices[f.v[2]].b * w;
    // The face normal points out of the difference A - B: the shapes separate when A moves by
    // -normal * depth, so B lies toward +normal.
    r_normal = f.normal;
    // Rounding can put the origin slightly outside the nearest face; the depth is then 0, not
    // negative.
    r_depth = MAX(0.0f, f.distance);
    return finite(r_point_a) && finite(r_point_b);
}
