/*
 * Decides whether two convex shapes overlap and produces their contact points, using separating
 * axes. sat_calculate_penetration sorts the pair by shape kind and picks a pair routine from a
 * table; the routine feeds candidate axes to a SeparatingAxisTest and returns at the first one
 * that separates the shapes. If none does, generate_contacts takes the features of both shapes
 * that face each other along the chosen axis, and a generator for that pair of features reports
 * the points. One ContactCollector travels through all of this with the callback, the swap flag,
 * the cached axis and the contact history. With a history, a deep overlap makes the first run stop
 * without contacts, and the routine runs once more while tracking which side the pair came in by.
 */
#include "servers/physics/collision_solver_sat.h"

#include "core/error/error_macros.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

// Sections: helpers, contact generators, the axis test, the pair routines, dispatch.

namespace {

// Size of the support arrays in generate_contacts; the counts the shapes return are clamped to it.
constexpr int SAT_MAX_SUPPORTS = 16;
// Serves twice in sat_basis_is_invertible: as the shortest axis length accepted, and as the
// smallest accepted ratio of the determinant to the product of the axis lengths.
constexpr real_t SINGULAR_EPSILON = 1e-5f;

// Normalised; a vector of exactly zero length stays zero (the axis test then tests up instead).
Vector3 N(const Vector3 &p_v) {
    const real_t l2 = p_v.length_squared();
    return l2 == 0.0f ? Vector3() : p_v / Math::sqrt(l2);
}

// Picks the box corner on the side of p_toward, in the box's local space. Half extents (1, 2, 3)
// toward (-5, 0, 2) give (-1, 2, 3): a zero component takes the positive side.
Vector3 signed_half_extents(const Vector3 &p_half, const Vector3 &p_toward) {
    return Vector3(p_toward.x < 0 ? -p_half.x : p_half.x, p_toward.y < 0 ? -p_half.y : p_half.y,
                   p_toward.z < 0 ? -p_half.z : p_half.z);
}

// -- Contact generators ------------------------------------------------------------------------------

void report(const ContactCollector *p_c, const Vector3 &p_on_A, const Vector3 &p_on_B) {
    // The pair may have been exchanged on the way here, by shape kind or by feature kind. The flag
    // counts those exchanges, so the callback gets its points in the order the caller expects.
    if (p_c->swap) {
        p_c->callback(p_on_B, p_on_A, p_c->userdata);
    } else {
        p_c->callback(p_on_A, p_on_B, p_c->userdata);
    }
}

// Only pairs that penetrate: A's point lies behind B's along the axis (which points toward A).
void report_filtered(const ContactCollector *p_c, const Vector3 &p_on_A, const Vector3 &p_on_B) {
    // The comparison is strict, so points that merely touch are dropped. With the axis (0, 1, 0),
    // a point of A at height -0.1 over a face of B at height 0 is reported, one at 0.1 is not.
    if (p_c->sep_axis.dot(p_on_A) < p_c->sep_axis.dot(p_on_B)) {
        report(p_c, p_on_A, p_on_B);
    }
}

// Reads the first three points only, so the caller must have that many; for a circle they are the
// centre and two rim points. The winding decides which way the normal points, but project gives
// the same foot either way because the normal and the distance change sign together. Three points
// on one line give a zero normal, and project then returns its point unchanged.
void plane_of(const Vector3 *p_points, Vector3 &r_normal, real_t &r_d) {
    r_normal = N((p_points[0] - p_points[2]).cross(p_points[0] - p_points[1]));
    r_d = r_normal.dot(p_points[0]);
}

Vector3 project(const Vector3 &p_point, const Vector3 &p_normal, real_t p_d) {
    return p_point - p_normal * (p_normal.dot(p_point) - p_d);
}

typedef void (*GenerateContactsFunc)(const Vector3 *, int, const Vector3 *, int, ContactCollector *);

void gen_point_point(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_c) {
    report(p_c, p_a[0], p_b[0]);
}

// Pairs the point with its foot on the line through the edge, which is not limited to the edge's
// ends. For the point (1, 1, 0) and the edge from (0, 0, 0) to (4, 0, 0) the factor is 4 / 16, so
// the foot is (1, 0, 0). An edge of almost no length would divide by zero and gives its first end
// instead.
void gen_point_edge(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_c) {
    const Vector3 d = p_b[1] - p_b[0];
    const real_t dd = d.dot(d);
    const Vector3 q = dd < 1e-20f ? p_b[0] : p_b[0] + d * ((p_a[0] - p_b[0]).dot(d) / dd);
    report(p_c, p_a[0], q);
}

// The same for a face (its first three corners) and a circle: the foot on their plane.
void gen_point_face(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_c) {
    Vector3 n;
    real_t d;
    plane_of(p_b, n, d);
    report(p_c, p_a[0], project(p_a[0], n, d));
}

// Finds the point of edge A nearest to the line of edge B, then that point's foot on B's line. The
// vector n is perpendicular to db, so solving for where A reaches B's value along n gives t. For A
// from (0, 1, 0) to (2, 1, 0) and B from (1, 0, -1) to (1, 0, 1), n is (-8, 0, 0), D is -16 and t
// is 0.5: the contact pair is (1, 1, 0) and (1, 0, 0).
void gen_edge_edge(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_c) {
    const Vector3 da = p_a[1] - p_a[0];
    const Vector3 db = p_b[1] - p_b[0];
    const Vector3 n = da.cross(db).cross(db);
    const real_t D = da.dot(n);
    // D equals minus the squared length of da x db, so it vanishes for parallel edges and could
    // not divide below.
    if (Math::abs(D) < 1e-5f) {
        // Parallel: the overlap of the two along the common line gives two contacts.
        const Vector3 axis = N(da);
        const Vector3 base_A = p_a[0] - axis * axis.dot(p_a[0]);
        const Vector3 base_B = p_b[0] - axis * axis.dot(p_b[0]);
        // Sorting the four end positions puts the bounds of the shared stretch in the middle: A
        // from 0 to 4 and B from 1 to 6 sort to 0, 1, 4, 6, and the contacts lie at 1 and 4.
        // base_A and base_B hold what is left of each edge's position across the common direction.
        real_t s[4] = {axis.dot(p_a[0]), axis.dot(p_a[1]), axis.dot(p_b[0]), axis.dot(p_b[1])};
        for (int i = 1; i < 4; i++) {
            for (int j = i; j > 0 && s[j] < s[j - 1]; j--) {
                SWAP(s[j], s[j - 1]);
            }
        }
        for (int i = 1; i <= 2; i++) {
            report(p_c, base_A + axis * s[i], base_B + axis * s[i]);
        }
        return;
    }
    const real_t t = (n.dot(p_b[0]) - n.dot(p_a[0])) / D;
    // The point on A is kept within its edge, while the foot on B below may lie beyond B's ends.
    const Vector3 pa = t < 0 ? p_a[0] : (t > 1 ? p_a[1] : p_a[0] + da * t);
    const real_t dbdb = db.dot(db);
    const Vector3 pb = dbdb < 1e-20f ? p_b[0] : p_b[0] + db * ((pa - p_b[0]).dot(db) / dbdb);
    report(p_c, pa, pb);
}

// Gives up to two contacts: the ends of the edge that lie over the disc, and where fewer than two
// do, the places where the edge crosses the rim. The circle arrives as its centre followed by two
// rim points.
void gen_edge_circle(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_c) {
    const Vector3 &centre = p_b[0];
    const real_t radius = (p_b[1] - centre).length();
    const Vector3 n = N((p_b[1] - centre).cross(p_b[2] - centre));
    const real_t d = n.dot(centre);
    constexpr int max_clip = 2;
    Vector3 points[max_clip];
    int num_points = 0;
    // Inside or outside is judged in the circle's plane, but the stored points keep the edge's own
    // height. The filter at the end needs that height to tell which of them penetrate.
    const Vector3 pa0 = project(p_a[0], n, d);
    const Vector3 pa1 = project(p_a[1], n, d);
    if ((pa0 - centre).length_squared() <= radius * radius) {
        points[num_points++] = p_a[0];
    }
    if ((pa1 - centre).length_squared() <= radius * radius) {
        points[num_points++] = p_a[1];
    }
    if (num_points < 2) {
        // Solves |w + u t| = radius for the projected edge. With radius 1 around the origin and an
        // edge from x = -2 to 2, a is 16, b is -16 and c is 3; the discriminant is 64, so t is
        // 0.25 and 0.75, which is x = -1 and x = 1. Projection is linear, so the same t can be
        // used on the edge itself.
        const Vector3 u = pa1 - pa0;
        const Vector3 w = pa0 - centre;
        const real_t a = u.dot(u);
        const real_t b = 2.0f * w.dot(u);
        const real_t c = w.dot(w) - radius * radius;
        const real_t disc = (real_t)((double)b * b - 4.0 * (double)a * c);
        // An edge along the circle's normal projects to a point: there is no crossing to find,
        // and 2a would be a zero divisor.
        if (a >= 1e-10f && disc >= 0.0f) {
            const real_t s = Math::sqrt(disc);
            const real_t t1 = (real_t)((-b - s) / (2.0 * a));
            const real_t t2 = (real_t)((-b + s) / (2.0 * a));
            if (t1 > 0 && t1 < 1) {
                points[num_points++] = p_a[0] + (p_a[1] - p_a[0]) * t1;
            }
            // An edge that only grazes the rim has two nearly equal roots; the second is left out
            // so the same contact is not given twice.
            if (t2 > 0 && t2 < 1 && !(Math::abs(t1 - t2) < MAX(1e-5f, 1e-5f * Math::abs(t1)))) {
                ERR_FAIL_COND(num_points >= max_clip);
                points[num_points++] = p_a[0] + (p_a[1] - p_a[0]) * t2;
            }
        }
    }
    for (int i = 0; i < num_points; i++) {
        report_filtered(p_c, points[i], project(points[i], n, d));
    }
}

// Cuts A's polygon with the side planes of B's face one after another, then pairs each remaining
// corner with its foot on B's plane. The two buffers take turns as input and output. A may also be
// an edge of two points, as the table sends edge against face here. If a cut leaves nothing, the
// later loops have nothing to do and no contact is reported.
void gen_face_face(const Vector3 *p_a, int p_count_A, const Vector3 *p_b, int p_count_B, ContactCollector *p_c) {
    constexpr int max_clip = 32;
    Vector3 buffers[2][max_clip];
    Vector3 *src = buffers[0];
    Vector3 *dst = buffers[1];
    int m = MIN(p_count_A, max_clip);
    for (int i = 0; i < m; i++) {
        src[i] = p_a[i];
    }
    Vector3 n_B;
    real_t d_B;
    plane_of(p_b, n_B, d_B);
    for (int i = 0; i < p_count_B; i++) {
        const int j = (i + 1) % p_count_B;
        // This normal points out of B's face for either winding, since the face normal and the
        // edge direction reverse together. A value of zero or less is therefore the inside.
        const Vector3 s = N((p_b[i] - p_b[j]).cross(n_B));
        const real_t e = s.dot(p_b[i]);
        int dst_idx = 0;
        for (int k = 0; k < m; k++) {
            const int l = (k + 1) % m;
            const real_t d0 = s.dot(src[k]) - e;
            const real_t d1 = s.dot(src[l]) - e;
            // Corners on the plane are kept. The product test below is strict, so such a corner
            // does not also count as a crossing.
            if (d0 <= 0) {
                ERR_FAIL_COND(dst_idx >= max_clip);
                dst[dst_idx++] = src[k];
            }
            // With two points the second round would walk the same segment backwards and add its
            // crossing again.
            if (d0 * d1 < 0 && !(m == 2 && k == 1)) {
                ERR_FAIL_COND(dst_idx >= max_clip);
                // The fraction at which the signed distance reaches zero: distances of -1 and 3
                // give t = 1 / 4.
                const real_t t = -d0 / s.dot(src[l] - src[k]);
                dst[dst_idx++] = src[k] + (src[l] - src[k]) * t;
            }
        }
        SWAP(src, dst);
        m = dst_idx;
    }
    for (int i = 0; i < m; i++) {
        // A corner over B's face but in front of it along the separating axis is dropped by the
        // filter.
        report_filtered(p_c, src[i], src[i] - n_B * (n_B.dot(src[i]) - d_B));
    }
}

void gen_face_circle(const Vector3 *p_a, int p_count_A, const Vector3 *p_b, int, ContactCollector *p_c) {
    const Vector3 &centre = p_b[0];
    const Vector3 r1 = p_b[1] - centre;
    const Vector3 r2 = p_b[2] - centre;
    Vector3 octagon[8];
    for (int k = 0; k < 8; k++) {
        // Eight rim points 45 degrees apart stand in for the circle in the polygon clip. They are
        // built from the two radii, so these must be perpendicular and equally long for the points
        // to lie on a true circle.
        const real_t angle = (real_t)k * (real_t)(Math_PI / 4.0);
        octagon[k] = centre + r1 * Math::cos(angle) + r2 * Math::sin(angle);
    }
    gen_face_face(p_a, p_count_A, octagon, 8, p_c);

    // The face's crossings of the circle's plane (its corners come from the octagon's clip).
    constexpr int max_clip = 32;
    Vector3 points[max_clip];
    int num_points = 0;
    const Vector3 n = N(r1.cross(r2));
    const real_t d = n.dot(centre);
    for (int k = 0; k < p_count_A; k++) {
        const int l = (k + 1) % p_count_A;
        const real_t d0 = n.dot(p_a[k]) - d;
        const real_t d1 = n.dot(p_a[l]) - d;
        if (d0 * d1 < 0) {
            ERR_FAIL_COND(num_points >= max_clip);
            const real_t t = -d0 / n.dot(p_a[l] - p_a[k]);
            points[num_points++] = p_a[k] + (p_a[l] - p_a[k]) * t;
        }
    }
    for (int i = 0; i < num_points; i++) {
        report_filtered(p_c, points[i], points[i] - n * (n.dot(points[i]) - d));
    }
}

// Works in A's plane: B's centre is moved into it along A's normal, and M is the remaining
// distance between the centres. Depending on how the two discs lie, four or three candidate points
// are taken there, and each is then paired with its foot on B's plane and filtered.
void gen_circle_circle(const Vector3 *p_a, int, const Vector3 *p_b, int, ContactCollector *p_c) {
    const Vector3 &CA = p_a[0];
    const Vector3 R1A = p_a[1] - CA;
    const Vector3 R2A = p_a[2] - CA;
    const Vector3 &CB = p_b[0];
    const Vector3 R1B = p_b[1] - CB;
    const Vector3 R2B = p_b[2] - CB;
    const real_t rA = R1A.length();
    const real_t rB = R1B.length();
    const Vector3 nA = N(R1A.cross(R2A));
    const Vector3 nB = N(R1B.cross(R2B));
    const real_t s = nA.dot(CB - CA);
    const Vector3 o = (CB - CA) - nA * s;
    const real_t M = o.length();
    Vector3 points[4];
    int count = 0;
    // When one disc lies within the other, or the centres coincide, the rims do not cross. The
    // distance test also keeps the division by M below from meeting zero.
    if (Math::abs(M) >= 1e-5f && M > rA - rB && M > rB - rA) {
        // The rims cross in A's plane.
        const Vector3 dir = o / M;
        // Q * M is how far from A's centre the line through the two crossings lies, and h is half
        // its length. Two radii of 5 with centres 8 apart give Q = 0.5, so the line is at 4 and h
        // is the root of 25 - 16, which is 3. A negative h2 is taken as 0.
        const real_t Q = (real_t)(((double)((rA * rA - rB * rB) / (M * M)) + 1.0) * 0.5);
        const real_t h2 = rA * rA - M * M * Q * Q;
        const real_t h = h2 > 0 ? Math::sqrt(h2) : 0.0f;
        const Vector3 mid = CA + dir * (Q * M);
        const Vector3 perp = nA.cross(dir);
        points[count++] = mid + perp * h;
        points[count++] = mid - perp * h;
        // The other two candidates lie on the line between the centres: A's rim toward B and B's
        // rim toward A. In the example above they are at 5 and at 8 - 5 = 3.
        points[count++] = CA + dir * rA;
        points[count++] = (CB - nA * s) - dir * rB;
    } else {
        // Three points 120 degrees apart on the rim of the smaller circle, enough to keep a
        // resting disc from tipping. Equal radii take B's rim.
        static const real_t cosines[3] = {1.0f, -0.5f, -0.5f};
        static const real_t sines[3] = {0.0f, 0.8660254f, -0.8660254f};
        for (int k = 0; k < 3; k++) {
            if (rA < rB) {
                points[count++] = CA + R1A * cosines[k] + R2A * sines[k];
            } else {
                points[count++] = CB + R1B * cosines[k] + R2B * sines[k] - nA * s;
            }
        }
    }
    for (int i = 0; i < count; i++) {
        report_filtered(p_c, points[i], points[i] - nB * (nB.dot(points[i]) - nB.dot(CB)));
    }
}

// Indexed by the lower feature kind first. The entries below the diagonal stay null because
// _generate_contacts_from_supports sorts the kinds before it looks here. A new feature kind needs
// a row, a column and a wider bound in sane_feature.
const GenerateContactsFunc generator_table[4][4] = {
        {gen_point_point, gen_point_edge, gen_point_face, gen_point_face},
        {nullptr, gen_edge_edge, gen_face_face, gen_edge_circle},
        {nullptr, nullptr, gen_face_face, gen_face_circle},
        {nullptr, nullptr, nullptr, gen_circle_circle},
};

// A feature whose point count does not fit its kind is taken as what its points can give.
FeatureType sane_feature(FeatureType p_type, int p_count) {
    if (p_type == FEATURE_CIRCLE && p_count != 3) {
        return FEATURE_POINT;
    }
    if (p_type == FEATURE_FACE && p_count < 3) {
        return p_count == 2 ? FEATURE_EDGE : FEATURE_POINT;
    }
    if (p_type == FEATURE_EDGE && p_count < 2) {
        return FEATURE_POINT;
    }
    // A kind outside the table would index past it, so it is treated as a point, which needs only
    // the one support point the caller has checked for.
    return (int)p_type >= 0 && (int)p_type <= 3 ? p_type : FEATURE_POINT;
}

} // namespace

// Sorts the two features by kind and runs the generator for them. The collector must have its
// callback, swap flag and sep_axis set already, and sep_axis must point toward A, because most
// generators filter their points by it.
void _generate_contacts_from_supports(const Vector3 *p_points_A, int p_count_A, FeatureType p_type_A,
                                      const Vector3 *p_points_B, int p_count_B, FeatureType p_type_B,
                                      ContactCollector *p_collector) {
    ERR_FAIL_COND(!p_collector || !p_collector->callback || p_count_A < 1 || p_count_B < 1);
    p_type_A = sane_feature(p_type_A, p_count_A);
    p_type_B = sane_feature(p_type_B, p_count_B);
    if (p_type_A > p_type_B) {
        SWAP(p_points_A, p_points_B);
        SWAP(p_count_A, p_count_B);
        SWAP(p_type_A, p_type_B);
        // The axis has to keep pointing at whichever feature is now called A, and the flag has to
        // restore the order for the callback; changing only one would filter or report the points
        // the wrong way round. Both changes stay in the collector after the return, so a caller
        // that reuses it must set them again.
        p_collector->sep_axis = -p_collector->sep_axis;
        p_collector->swap = !p_collector->swap;
    }
    const GenerateContactsFunc contacts_func = generator_table[p_type_A][p_type_B];
    ERR_FAIL_COND(!contacts_func);
    contacts_func(p_points_A, p_count_A, p_points_B, p_count_B, p_collector);
}

bool sat_basis_is_invertible(const Basis &p_basis) {
    const real_t l0 = p_basis.get_axis(0).length();
    const real_t l1 = p_basis.get_axis(1).length();
    const real_t l2 = p_basis.get_axis(2).length();
    // Written as a negated >= so that a length that is not a number is turned away as well.
    if (!(l0 >= SINGULAR_EPSILON && l1 >= SINGULAR_EPSILON && l2 >= SINGULAR_EPSILON)) {
        return false;
    }
    // Against the axes' own lengths, so a small but whole shape still counts.
    const double det = p_basis.determinant();
    // The ratio to the three lengths is 1 for perpendicular axes and falls to 0 as they flatten
    // into a plane. A uniform scale of 0.01 has a determinant and a product of 1e-6 each, so it
    // passes, which a fixed limit of 1e-5 on the determinant would refuse.
    return Math::abs(det) >= (double)SINGULAR_EPSILON * l0 * l1 * l2;
}

// Gives the matrix that carries face normals: under a non-uniform scale, normals turned by the
// plain basis would no longer be perpendicular to their faces. It is the matrix of cofactors
// divided by the determinant. A scale of (2, 1, 1) has cofactors 1, 2, 2 and determinant 2, which
// gives (0.5, 1, 1). On false r_result is left untouched.
bool inverse_transposed(const Basis &p_basis, Basis &r_result) {
    if (!sat_basis_is_invertible(p_basis)) {
        return false;
    }
    const Vector3 *e = p_basis.elements;
    const real_t co[3][3] = {
            {e[1][1] * e[2][2] - e[1][2] * e[2][1], e[1][2] * e[2][0] - e[1][0] * e[2][2],
             e[1][0] * e[2][1] - e[1][1] * e[2][0]},
            {e[0][2] * e[2][1] - e[0][1] * e[2][2], e[0][0] * e[2][2] - e[0][2] * e[2][0],
             e[0][1] * e[2][0] - e[0][0] * e[2][1]},
            {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
             e[0][0] * e[1][1] - e[0][1] * e[1][0]},
    };
    const real_t det = e[0][0] * co[0][0] + e[0][1] * co[0][1] + e[0][2] * co[0][2];
    const real_t s = 1.0f / det;
    for (int i = 0; i < 3; i++) {
        r_result.elements[i] = Vector3(co[i][0], co[i][1], co[i][2]) * s;
    }
    return true;
}

namespace {

// -- The axis test -----------------------------------------------------------------------------------

template <bool with_margin>
class SeparatingAxisTest {
public:
    // The shapes, transforms and collector are borrowed from the caller for a single run of a pair
    // routine. The best side starts afresh with each run, whereas what has to survive into a
    // second run lives in the collector.
    const ShapeSW *shape_A;
    const Transform &transform_A;
    const ShapeSW *shape_B;
    const Transform &transform_B;
    // Larger than real depths, so the first axis that overlaps becomes the best.
    real_t best_depth = 1e15f;
    // Points from B toward A: moving A by best_depth along it would part the shapes. It stays zero
    // until an axis has been accepted, which generate_contacts takes as no result.
    Vector3 best_axis;
    // With a history: how deep the least-penetration side already was before the last step, the
    // thinner of the two spans across it, the side held last step and the side crossed last.
    real_t best_depth_before = 0;
    real_t best_span = 0;
    Vector3 held_axis;
    real_t held_depth = 0;
    real_t latest_entry = -1; // fraction of the step at which the entry side began to overlap
    Vector3 entry_axis;
    real_t entry_depth = 0;
    ContactCollector *collector;
    real_t margin_A;
    real_t margin_B;

    SeparatingAxisTest(const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb,
                       ContactCollector *p_collector, real_t p_margin_A, real_t p_margin_B) :
            shape_A(p_a),
            transform_A(p_ta),
            shape_B(p_b),
            transform_B(p_tb),
            collector(p_collector),
            margin_A(p_margin_A),
            margin_B(p_margin_B) {}

    // Tries the axis stored by an earlier call first. Shapes that are apart tend to stay apart
    // along the same axis, so this often ends the routine after one test. Its sign does not
    // matter, since test_axis looks at both directions. True when nothing is stored, which lets
    // the routine go on.
    bool test_previous_axis() {
        if (collector->prev_axis && *collector->prev_axis != Vector3()) {
            return test_axis(*collector->prev_axis);
        }
        return true;
    }

    // False when the axis separates the shapes.
    bool test_axis(const Vector3 &p_axis) {
        Vector3 axis = p_axis;
        // The cross product of parallel edges normalises to zero. Up is tested in its place: a
        // real axis can never give a false separation, while a zero one would give an empty range.
        // Other axes must come in with unit length, or their depths could not be compared.
        if (Math::abs((double)axis.x) < 1e-5 && Math::abs((double)axis.y) < 1e-5 && Math::abs((double)axis.z) < 1e-5) {
            axis = Vector3(0, 1, 0);
        }
        real_t min_A, max_A, min_B, max_B;
        shape_A->project_range(axis, transform_A, min_A, max_A);
        shape_B->project_range(axis, transform_B, min_B, max_B);
        if (with_margin) {
            // The margins widen each range on both ends, as if the shapes had a skin of that
            // thickness.
            min_A -= margin_A;
            max_A += margin_A;
            min_B -= margin_B;
            max_B += margin_B;
        }
        const real_t span_B = max_B - min_B;
        // Shrinks A to its centre and widens B by half of A's range. For A from 0 to 2 and B from
        // 1.5 to 4 this gives -0.5 to 4: zero lies inside, so they overlap, and A gets free by
        // moving 0.5 down or 4 up the axis.
        const double half = (double)(max_A - min_A) * 0.5;
        const double centre = (double)(max_A + min_A) * 0.5;
        min_B = (real_t)((real_t)(min_B - half) - centre);
        max_B = (real_t)((real_t)(max_B + half) - centre);
        // Ranges that only touch, with an end at exactly zero, count as overlapping.
        if (min_B > 0 || max_B < 0) {
            return false;
        }
        if (min_B < 0) {
            min_B = -min_B;
        }
        // The shorter way out decides the direction. A later axis replaces the best only when it
        // is strictly shallower, so on a tie the axis tested first wins; changing the order of the
        // tests in a pair routine can change the contact side.
        if (max_B < min_B) {
            if (max_B < best_depth) {
                best_depth = max_B;
                best_axis = axis;
                note_best_side(axis, max_B, max_A - min_A, span_B);
            }
        } else if (min_B < best_depth) {
            best_depth = min_B;
            best_axis = -axis;
            note_best_side(-axis, min_B, max_A - min_A, span_B);
        }
        // Both ways out are recorded, even when neither is the best so far, because the side the
        // pair came in by may be a deep one.
        if (collector->tracking) {
            note_side(axis, max_B);
            note_side(-axis, min_B);
        }
        return true;
    }

    void note_best_side(const Vector3 &p_normal, real_t p_depth, real_t p_span_A, real_t p_span_B) {
        // is_deep measures the depth against the thinner of the two shapes: spans of 2 and 0.4
        // make a depth of 0.1 or more deep.
        best_span = MIN(p_span_A, p_span_B);
        if (collector->tracking) {
            best_depth_before = p_depth + collector->history.approach.dot(p_normal);
        }
    }

    // A least-penetration side a quarter of the thinner shape across it deep or more is no
    // resting contact: with a history, the contacts may belong on another side.
    bool is_deep() const { return best_depth >= best_span * 0.25f; }

    // A leaves the side facing p_normal by moving p_depth along it. Before the step A was p_depth +
    // approach . p_normal into it: a negative value means A crossed that side during the step, at
    // the fraction where the overlap began.
    void note_side(const Vector3 &p_normal, real_t p_depth) {
        const ContactHistory &h = collector->history;
        // Of the sides facing the held way (a face of each shape), the shallower.
        if (h.held_normal != Vector3() && p_normal.dot(h.held_normal) > 0.9999f &&
            (held_axis == Vector3() || p_depth < held_depth)) {
            // The cosine limit of 0.9999 accepts directions within about 0.8 degrees of the held
            // normal.
            held_axis = p_normal;
            held_depth = p_depth;
        }
        const real_t before = p_depth + h.approach.dot(p_normal);
        if (before >= 0) {
            return;
        }
        // With a depth of 0.3 now and an approach of -0.5 along the normal, the earlier value is
        // -0.2, and the overlap began at 0.2 / 0.5 = 0.4 of the step. The divisor is positive,
        // since the depth is not below zero and the earlier value is.
        const real_t entered = -before / (p_depth - before);
        // The shapes overlap only once they do so on all sides, so the side crossed last is the
        // one through which they met.
        if (entered > latest_entry) {
            latest_entry = entered;
            entry_axis = p_normal;
            entry_depth = p_depth;
        }
    }

    // The side the contacts are made on (ContactHistory): the least-penetration side, unless it
    // is deep and the pair came in another way.
    void choose_contact_side() {
        if (!is_deep()) {
            return;
        }
        // A side held in the last step goes before one crossed in this step, so a resting contact
        // does not jump to another face when it is pressed in deeply.
        if (held_axis != Vector3()) {
            if (best_axis.dot(collector->history.held_normal) > 0.9999f) {
                return; // still held the same way
            }
            best_axis = held_axis;
            best_depth = held_depth;
            return;
        }
        // A side that the step's motion pushed A into is as good a way in as any.
        if (latest_entry < 0 || best_depth_before < 0) {
            return;
        }
        // Here the best side was already overlapped before the step and another one was crossed
        // during it, so the contacts go on the side of entry although it is deeper.
        best_axis = entry_axis;
        best_depth = entry_depth;
    }

    // The axis through a pair of witness points of the penetration search, when it could be
    // shallower than the best so far.
    void test_witness_points(const Vector3 &p_point_A, const Vector3 &p_point_B) {
        const Vector3 d = p_point_B - p_point_A;
        const real_t depth = d.length();
        // Coincident points give no direction (0 / 0).
        if (depth < 1e-5f) {
            return;
        }
        // A gain of 0.001 or less is not worth another test: with a best depth of 0.5, points 0.2
        // apart are tried and points 0.4995 apart are not. The result of test_axis is not needed,
        // as the caller already has the answer of the search.
        if ((double)(best_depth - depth) > 0.001) {
            test_axis(d / depth);
        }
    }

    // Ends a pair routine once no axis has separated the shapes, so it must come after all the
    // tests. It settles the side, stores it as the cached axis, fetches the facing features and
    // has their contacts reported. Leaving early without setting `collided` means no collision for
    // this run.
    void generate_contacts() {
        if (best_axis == Vector3()) {
            return;
        }
        if (collector->has_history) {
            // The first run keeps no record of the sides, which spares shallow pairs the cost. It
            // returns before any callback, so the repeat does not report contacts twice.
            if (!collector->tracking) {
                if (is_deep()) {
                    collector->deep = true; // run again, tracking the sides
                    return;
                }
            } else {
                choose_contact_side();
            }
        }
        // Without a callback the caller wants only a yes or no, and the support search is left
        // out.
        if (!collector->callback) {
            collector->collided = true;
            if (collector->prev_axis) {
                *collector->prev_axis = best_axis;
            }
            return;
        }
        Vector3 points_A[SAT_MAX_SUPPORTS];
        Vector3 points_B[SAT_MAX_SUPPORTS];
        int count_A = 0;
        int count_B = 0;
        ShapeSW::SupportKind kind_A = ShapeSW::SUPPORT_POINT;
        ShapeSW::SupportKind kind_B = ShapeSW::SUPPORT_POINT;
        // The axis points toward A, so A's feature that faces B lies along the negative axis and
        // B's along the positive one. Each direction is turned into the local space of its shape,
        // where the supports are given.
        shape_A->get_supports(N(transform_A.basis.xform_inv(-best_axis)), SAT_MAX_SUPPORTS, points_A, count_A, kind_A);
        shape_B->get_supports(N(transform_B.basis.xform_inv(best_axis)), SAT_MAX_SUPPORTS, points_B, count_B, kind_B);
        // Both arrays are walked by these counts, so a value outside the range must not get
        // through.
        count_A = CLAMP(count_A, 0, SAT_MAX_SUPPORTS);
        count_B = CLAMP(count_B, 0, SAT_MAX_SUPPORTS);
        for (int i = 0; i < count_A; i++) {
            points_A[i] = transform_A.xform(points_A[i]);
            if (with_margin) {
                // Moves the points onto the widened surface: A's go toward B and B's toward A,
                // matching the ranges that test_axis widened.
                points_A[i] -= best_axis * margin_A;
            }
        }
        for (int i = 0; i < count_B; i++) {
            points_B[i] = transform_B.xform(points_B[i]);
            if (with_margin) {
                points_B[i] += best_axis * margin_B;
            }
        }
        // report_filtered compares along this axis, so it has to be set before the generators run.
        collector->sep_axis = best_axis;
        if (collector->prev_axis) {
            *collector->prev_axis = best_axis;
        }
        // A shape with no support point still collides; it only gives no contact.
        if (count_A > 0 && count_B > 0) {
            _generate_contacts_from_supports(points_A, count_A, (FeatureType)kind_A, points_B, count_B,
                                             (FeatureType)kind_B, collector);
        }
        collector->collided = true;
    }

    // The general penetration search, its witness direction tested as one more axis. False when
    // the search finds the shapes (grown by their margins) apart.
    bool test_penetration_search() {
        Vector3 pa, pb;
        // True here means that the shapes themselves are apart. They still collide if the gap is
        // within the margins: with margins of 0.1 each, points 0.15 apart overlap by 0.05. Without
        // margins a gap settles the matter.
        if (GjkEpa::closest_points(shape_A, transform_A, shape_B, transform_B, pa, pb)) {
            if (!with_margin || pa.distance_to(pb) > margin_A + margin_B) {
                return false;
            }
            test_witness_points(pa, pb);
            return true;
        }
        Vector3 n;
        real_t depth = 0;
        // When the search finds no penetration either, the pair counts as apart. Its normal and
        // depth are not used: only the witness points are, and test_axis measures the depth along
        // them in the same way as for the other axes.
        if (!GjkEpa::penetration(shape_A, transform_A, shape_B, transform_B, n, depth, pa, pb)) {
            return false;
        }
        test_witness_points(pa, pb);
        return true;
    }
};

// -- Pair routines -----------------------------------------------------------------------------------

typedef void (*CollisionFunc)(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &,
                              ContactCollector *, real_t, real_t);

// Every pair routine starts with this. The casts are not checked; they hold because the tables are
// indexed by the shapes' own kinds, so each routine must stand in the cell for its two classes.
// The void casts quiet warnings in routines that use only the transforms.
#define SAT_SETUP(m_type_A, m_type_B)                                                                        \
    const m_type_A *a = static_cast<const m_type_A *>(p_a);                                                  \
    const m_type_B *b = static_cast<const m_type_B *>(p_b);                                                  \
    (void)a;                                                                                                 \
    (void)b;                                                                                                 \
    SeparatingAxisTest<with_margin> sat(p_a, p_ta, p_b, p_tb, p_collector, p_margin_A, p_margin_B)

#define SAT_PARAMS                                                                                           \
    const ShapeSW *p_a, const Transform &p_ta, const ShapeSW *p_b, const Transform &p_tb,                   \
            ContactCollector *p_collector, real_t p_margin_A, real_t p_margin_B

// Returns from the pair routine at the first separating axis, leaving `collided` false. It
// therefore works only inside a void function that has run SAT_SETUP.
#define TEST(m_axis)                                                                                         \
    if (!sat.test_axis(m_axis)) {                                                                            \
        return;                                                                                              \
    }

void face_world(const FaceShapeSW *p_face, const Transform &p_t, Vector3 *r_w) {
    for (int i = 0; i < 3; i++) {
        r_w[i] = p_t.xform(p_face->vertex[i]);
    }
}

// The order is fixed: the index is 4 for positive x plus 2 for positive y plus 1 for positive z,
// so corner 5 is (+x, -y, +z). The edge list in _collision_box_cylinder relies on it.
void box_vertices(const BoxShapeSW *p_box, const Transform &p_t, Vector3 *r_v) {
    const Vector3 h = p_box->get_half_extents();
    int n = 0;
    for (int sx = -1; sx <= 1; sx += 2) {
        for (int sy = -1; sy <= 1; sy += 2) {
            for (int sz = -1; sz <= 1; sz += 2) {
                r_v[n++] = p_t.xform(Vector3(sx * h.x, sy * h.y, sz * h.z));
            }
        }
    }
}

// The line between the centres is the only axis two spheres need. Coincident centres give a zero
// vector, for which test_axis takes up.
template <bool with_margin>
void _collision_sphere_sphere(SAT_PARAMS) {
    SAT_SETUP(SphereShapeSW, SphereShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    TEST(N(p_ta.origin - p_tb.origin));
    sat.generate_contacts();
}

// Tests the box's face directions, the line to the nearest corner, and the directions from the
// three edges at that corner. The form (v x c) x c, used all through these routines, leaves the
// part of v perpendicular to c with its sign reversed, which is the shortest way from an edge or
// axis line to a point. The reversed sign does no harm, as test_axis looks both ways.
template <bool with_margin>
void _collision_sphere_box(SAT_PARAMS) {
    SAT_SETUP(SphereShapeSW, BoxShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(p_tb.basis.get_axis(i)));
    }
    const Vector3 l = p_tb.basis.xform_inv(p_ta.origin - p_tb.origin);
    const Vector3 corner = p_tb.xform(signed_half_extents(b->get_half_extents(), l));
    const Vector3 v = N(p_ta.origin - corner);
    TEST(v);
    for (int i = 0; i < 3; i++) {
        const Vector3 c = p_tb.basis.get_axis(i);
        TEST(N(v.cross(c).cross(c)));
    }
    sat.generate_contacts();
}

// Treats the capsule as two end spheres and a cylinder between them: one axis to each end centre
// and one straight across to the capsule's line. A capsule runs along its local axis 2, a cylinder
// along axis 1, and its height here is the distance between the end centres.
template <bool with_margin>
void _collision_sphere_capsule(SAT_PARAMS) {
    SAT_SETUP(SphereShapeSW, CapsuleShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    const Vector3 h = p_tb.basis.get_axis(2) * (b->get_height() * 0.5f);
    const Vector3 &cA = p_ta.origin;
    const Vector3 &cB = p_tb.origin;
    TEST(N(cB + h - cA));
    TEST(N(cB - h - cA));
    TEST(N((cA - cB).cross(h).cross(h)));
    sat.generate_contacts();
}

// The cap direction and the direction across the side come first, then the nearest rim point of
// each cap. Only those rim points can meet the sphere when it lies diagonally off a cap.
template <bool with_margin>
void _collision_sphere_cylinder(SAT_PARAMS) {
    SAT_SETUP(SphereShapeSW, CylinderShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    const Vector3 &cA = p_ta.origin;
    const Vector3 &cB = p_tb.origin;
    const Vector3 u = p_tb.basis.get_axis(1);
    const Vector3 axis = N(u);
    TEST(axis);
    TEST(N(axis.cross(cB - cA).cross(axis)));
    const real_t k = u.length();
    // A transform that flattens the cylinder's axis to zero leaves no direction to divide out, so
    // the rims are passed over.
    if (k > 0) {
        const Vector3 uh = u / k;
        const real_t d = (real_t)((double)b->get_height() * 0.5 * k);
        const real_t r = p_tb.basis.get_axis(0).length() * b->get_radius();
        for (int side = 0; side < 2; side++) {
            const Vector3 e = side == 0 ? uh : -uh;
            const Vector3 p = cB + e * d;
            const Vector3 v = cA - p;
            const Vector3 w = v - e * e.dot(v);
            const real_t L = w.length();
            if (Math::abs(L) < 1e-5f) {
                continue; // on the axis line: every rim point is as near
            }
            // Steps from the cap centre toward the sphere by one radius within the cap's plane.
            // With the cap centre at (0, 1, 0), radius 1 and the sphere at (3, 2, 0), w is (3, 0,
            // 0) and the rim point is (1, 1, 0).
            const Vector3 q = p + w * (r / L);
            TEST(N(q - cA));
        }
    }
    sat.generate_contacts();
}

// Face normals, then the direction from each edge to the centre, then from each vertex. Every
// feature of the mesh is tried, so the cost grows with its size.
template <bool with_margin>
void _collision_sphere_convex_polygon(SAT_PARAMS) {
    SAT_SETUP(SphereShapeSW, ConvexPolygonShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    Basis M;
    // A mesh flattened by its transform has no usable normals; the pair ends here without a
    // collision.
    if (!inverse_transposed(p_tb.basis, M)) {
        return;
    }
    const Geometry::MeshData &mesh = b->get_mesh();
    const Vector3 &cA = p_ta.origin;
    for (int i = 0; i < mesh.faces.size(); i++) {
        TEST(N(M.xform(mesh.faces[i].plane.normal)));
    }
    for (int i = 0; i < mesh.edges.size(); i++) {
        const Vector3 s = p_tb.xform(mesh.vertices[mesh.edges[i].a]);
        const Vector3 t = p_tb.xform(mesh.vertices[mesh.edges[i].b]);
        const Vector3 g = t - s;
        const Vector3 f = t - cA;
        TEST(N(g.cross(f).cross(g)));
    }
    for (int i = 0; i < mesh.vertices.size(); i++) {
        TEST(N(cA - p_tb.xform(mesh.vertices[i])));
    }
    sat.generate_contacts();
}

// One axis for the triangle's plane, then one per corner and one per edge, each pointing from that
// feature to the sphere's centre.
template <bool with_margin>
void _collision_sphere_face(SAT_PARAMS) {
    SAT_SETUP(SphereShapeSW, FaceShapeSW);
    Vector3 p[3];
    face_world(b, p_tb, p);
    TEST(N((p[0] - p[2]).cross(p[0] - p[1])));
    for (int i = 0; i < 3; i++) {
        const Vector3 d = p[i] - p_ta.origin;
        TEST(N(d));
        const Vector3 e = p[(i + 1) % 3] - p[i];
        TEST(N(d.cross(e).cross(e)));
    }
    sat.generate_contacts();
}

// Fifteen axes settle two plain boxes: three face directions of each and the nine cross products
// of their edges. Margins add seven more.
template <bool with_margin>
void _collision_box_box(SAT_PARAMS) {
    SAT_SETUP(BoxShapeSW, BoxShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(p_ta.basis.get_axis(i)));
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(p_tb.basis.get_axis(i)));
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const Vector3 c = p_ta.basis.get_axis(i).cross(p_tb.basis.get_axis(j));
            // Edges that are almost parallel give a cross product that is mostly rounding error,
            // and the face directions already cover that case.
            if (Math::abs(c.length_squared()) < 1e-5f) {
                continue;
            }
            TEST(N(c));
        }
    }
    // A margin rounds the corners and edges, so two of them can face each other in a direction
    // that no face or edge pair gives. The axis between the two corners nearest each other is
    // added, then the directions from that line square to each box edge.
    if (with_margin) {
        const Vector3 d = p_tb.origin - p_ta.origin;
        const Vector3 pA = p_ta.xform(signed_half_extents(a->get_half_extents(), p_ta.basis.xform_inv(d)));
        const Vector3 pB = p_tb.xform(signed_half_extents(b->get_half_extents(), p_tb.basis.xform_inv(-d)));
        const Vector3 u = pA - pB;
        TEST(N(u));
        for (int i = 0; i < 3; i++) {
            const Vector3 ca = p_ta.basis.get_axis(i);
            TEST(N(u.cross(ca).cross(ca)));
            const Vector3 cb = p_tb.basis.get_axis(i);
            TEST(N(u.cross(cb).cross(cb)));
        }
    }
    sat.generate_contacts();
}

// Adds to the face and edge-cross axes a sphere against box test for each end of the capsule.
template <bool with_margin>
void _collision_box_capsule(SAT_PARAMS) {
    SAT_SETUP(BoxShapeSW, CapsuleShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    if (!sat_basis_is_invertible(p_ta.basis)) {
        return; // the end-sphere axes need the box's inverse
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(p_ta.basis.get_axis(i)));
    }
    const Vector3 c = N(p_tb.basis.get_axis(2));
    for (int i = 0; i < 3; i++) {
        const Vector3 x = p_ta.basis.get_axis(i).cross(c);
        if (Math::abs(x.length_squared()) < 1e-5f) {
            continue;
        }
        TEST(N(x));
    }
    Vector3 verts[8];
    box_vertices(a, p_ta, verts);
    for (int i = 0; i < 8; i++) {
        TEST(N(verts[i] - c * c.dot(verts[i])));
    }
    const Transform inv = p_ta.affine_inverse();
    const Vector3 h = p_tb.basis.get_axis(2) * (b->get_height() * 0.5f);
    for (int e = 0; e < 2; e++) {
        const Vector3 S = e == 0 ? p_tb.origin + h : p_tb.origin - h;
        // The end centre is brought into the box's local space to choose the nearest corner by
        // signs. From there the corner and its three edges are tried as in _collision_sphere_box.
        const Vector3 V = p_ta.xform(signed_half_extents(a->get_half_extents(), inv.xform(S)));
        const Vector3 n = N(S - V);
        TEST(n);
        for (int j = 0; j < 3; j++) {
            const Vector3 ax = p_ta.basis.get_axis(j);
            TEST(N(n.cross(ax).cross(ax)));
        }
    }
    sat.generate_contacts();
}

template <bool with_margin>
void _collision_box_cylinder(SAT_PARAMS) {
    SAT_SETUP(BoxShapeSW, CylinderShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(p_ta.basis.get_axis(i)));
    }
    const Vector3 c = N(p_tb.basis.get_axis(1));
    TEST(c);
    for (int i = 0; i < 3; i++) {
        const Vector3 x = p_ta.basis.get_axis(i).cross(c);
        if (Math::abs(x.length_squared()) < 1e-5f) {
            continue;
        }
        TEST(N(x));
    }
    Vector3 verts[8];
    box_vertices(a, p_ta, verts);
    for (int i = 0; i < 8; i++) {
        TEST(N(verts[i] - c * c.dot(verts[i])));
    }
    // Pairs of indices into the order of box_vertices: the first four edges run along z, the next
    // four along y and the last four along x.
    static const int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const real_t k = b->get_height() * 0.5f;
    for (int cap = 0; cap < 2; cap++) {
        const Vector3 R = cap == 0 ? p_tb.origin + c * k : p_tb.origin - c * k;
        for (int e = 0; e < 12; e++) {
            const Vector3 &S = verts[edges[e][0]];
            const Vector3 &E = verts[edges[e][1]];
            const Vector3 d = N(E - S);
            const real_t q = d.dot(c);
            if (Math::abs(q) < 1e-5f) {
                continue; // parallel to the cap
            }
            // Where the line of the edge passes through the cap's plane. With the axis (0, 1, 0),
            // the cap 1 above S and the edge direction (0.6, 0.8, 0), q is 0.8 and the step is
            // 1.25, which lands at (0.75, 1, 0) from S.
            const Vector3 X = S + d * ((R - S).dot(c) / q);
            // (R - X) x c is the rim's tangent where the rim is nearest to that point. Crossing it
            // with the edge gives the axis for edge against rim, treating the rim as a straight
            // line there.
            TEST(N((R - X).cross(c).cross(d)));
        }
    }
    sat.generate_contacts();
}

// Face directions of both and each box edge crossed with each mesh edge: a mesh of 6 faces and 12
// edges takes 3 + 6 + 36 = 45 tests. Margins add corner and edge distances both ways, which costs
// far more.
template <bool with_margin>
void _collision_box_convex_polygon(SAT_PARAMS) {
    SAT_SETUP(BoxShapeSW, ConvexPolygonShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(p_ta.basis.get_axis(i)));
    }
    Basis M;
    if (!inverse_transposed(p_tb.basis, M)) {
        return;
    }
    const Geometry::MeshData &mesh = b->get_mesh();
    for (int i = 0; i < mesh.faces.size(); i++) {
        TEST(N(M.xform(mesh.faces[i].plane.normal)));
    }
    for (int i = 0; i < 3; i++) {
        const Vector3 ax = p_ta.basis.get_axis(i);
        for (int e = 0; e < mesh.edges.size(); e++) {
            const Vector3 g = p_tb.basis.xform(mesh.vertices[mesh.edges[e].a]) -
                              p_tb.basis.xform(mesh.vertices[mesh.edges[e].b]);
            TEST(N(ax.cross(g)));
        }
    }
    if (with_margin) {
        const Vector3 half = a->get_half_extents();
        for (int v = 0; v < mesh.vertices.size(); v++) {
            const Vector3 W = p_tb.xform(mesh.vertices[v]);
            // For each mesh vertex only the box corner on its side is considered, chosen by the
            // signs of the vertex's local position.
            const Vector3 V = p_ta.xform(signed_half_extents(half, p_ta.basis.xform_inv(W - p_ta.origin)));
            const Vector3 u = V - W;
            TEST(N(u));
            for (int j = 0; j < 3; j++) {
                const Vector3 ax = p_ta.basis.get_axis(j);
                TEST(N(u.cross(ax).cross(ax)));
            }
        }
        Vector3 verts[8];
        box_vertices(a, p_ta, verts);
        for (int i = 0; i < 8; i++) {
            for (int e = 0; e < mesh.edges.size(); e++) {
                const Vector3 S = p_tb.xform(mesh.vertices[mesh.edges[e].a]);
                const Vector3 E = p_tb.xform(mesh.vertices[mesh.edges[e].b]);
                const Vector3 g = E - S;
                const Vector3 w = verts[i] - E;
                TEST(N(w.cross(g).cross(g)));
            }
        }
    }
    sat.generate_contacts();
}

// As for two solids, but the triangle has a single plane: one normal, three box directions and
// nine edge crosses. With margins the triangle's corners are matched with box corners and edges,
// and the box's corners with the triangle's edges.
template <bool with_margin>
void _collision_box_face(SAT_PARAMS) {
    SAT_SETUP(BoxShapeSW, FaceShapeSW);
    Vector3 W[3];
    face_world(b, p_tb, W);
    TEST(N((W[0] - W[2]).cross(W[0] - W[1])));
    for (int i = 0; i < 3; i++) {
        TEST(N(p_ta.basis.get_axis(i)));
    }
    for (int i = 0; i < 3; i++) {
        const Vector3 e = W[i] - W[(i + 1) % 3];
        for (int j = 0; j < 3; j++) {
            TEST(N(e.cross(p_ta.basis.get_axis(j))));
        }
    }
    if (with_margin) {
        const Vector3 half = a->get_half_extents();
        for (int k = 0; k < 3; k++) {
            const Vector3 V = p_ta.xform(signed_half_extents(half, p_ta.basis.xform_inv(W[k] - p_ta.origin)));
            const Vector3 u = V - W[k];
            TEST(N(u));
            for (int j = 0; j < 3; j++) {
                const Vector3 ax = p_ta.basis.get_axis(j);
                TEST(N(u.cross(ax).cross(ax)));
            }
        }
        Vector3 verts[8];
        box_vertices(a, p_ta, verts);
        for (int v = 0; v < 8; v++) {
            for (int i = 0; i < 3; i++) {
                const Vector3 &Nn = W[(i + 1) % 3];
                const Vector3 e = Nn - W[i];
                const Vector3 w = verts[v] - Nn;
                TEST(N(w.cross(e).cross(e)));
            }
        }
    }
    sat.generate_contacts();
}

// Four axes join the end centres, four lead from an end of one capsule to the line of the other,
// and the last is square to both lines. For parallel capsules that last product is zero and up is
// tested instead.
template <bool with_margin>
void _collision_capsule_capsule(SAT_PARAMS) {
    SAT_SETUP(CapsuleShapeSW, CapsuleShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    const Vector3 va = p_ta.basis.get_axis(2) * (a->get_height() * 0.5f);
    const Vector3 vb = p_tb.basis.get_axis(2) * (b->get_height() * 0.5f);
    const Vector3 A1 = p_ta.origin + va;
    const Vector3 A2 = p_ta.origin - va;
    const Vector3 B1 = p_tb.origin + vb;
    const Vector3 B2 = p_tb.origin - vb;
    TEST(N(A1 - B1));
    TEST(N(A1 - B2));
    TEST(N(A2 - B1));
    TEST(N(A2 - B2));
    TEST(N((A1 - B1).cross(va).cross(va)));
    TEST(N((A1 - B2).cross(va).cross(va)));
    TEST(N((B1 - A1).cross(vb).cross(vb)));
    TEST(N((B1 - A2).cross(vb).cross(vb)));
    TEST(N(va.cross(vb)));
    sat.generate_contacts();
}

// The four simple axes are enough when the capsule runs parallel to the cylinder. In a tilted
// position the round rim can meet the capsule in directions these do not give, so the general
// search supplies one more axis.
template <bool with_margin>
void _collision_capsule_cylinder(SAT_PARAMS) {
    SAT_SETUP(CapsuleShapeSW, CylinderShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    const Vector3 n = N(p_tb.basis.get_axis(1));
    TEST(n);
    const Vector3 u = p_ta.basis.get_axis(2);
    const Vector3 va = u * (a->get_height() * 0.5f);
    const Vector3 A1 = p_ta.origin + va;
    const Vector3 A2 = p_ta.origin - va;
    const Vector3 D = p_tb.origin - p_ta.origin;
    TEST(N((p_tb.origin - A1).cross(n).cross(n)));
    TEST(N((p_tb.origin - A2).cross(n).cross(n)));
    TEST(N(u.cross(D).cross(u)));
    TEST(N(n.cross(D).cross(n)));
    // Equals minus the squared length of u x n for the unit vector n, so it is near zero only when
    // the two lines are parallel.
    const real_t p = u.cross(n).cross(n).dot(u);
    if (!(Math::abs(p) < 0.00001f) && !sat.test_penetration_search()) {
        return;
    }
    sat.generate_contacts();
}

// Mesh face normals, each mesh edge crossed with the capsule's line, and the directions from each
// mesh edge to both end centres.
template <bool with_margin>
void _collision_capsule_convex_polygon(SAT_PARAMS) {
    SAT_SETUP(CapsuleShapeSW, ConvexPolygonShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    Basis M;
    if (!inverse_transposed(p_tb.basis, M)) {
        return;
    }
    const Geometry::MeshData &mesh = b->get_mesh();
    for (int i = 0; i < mesh.faces.size(); i++) {
        TEST(N(M.xform(mesh.faces[i].plane.normal)));
    }
    const Vector3 z = p_ta.basis.get_axis(2);
    const Vector3 c = z * (a->get_height() * 0.5f);
    for (int i = 0; i < mesh.edges.size(); i++) {
        // Only the edge's direction matters here, so the basis alone is applied and the origin is
        // left out.
        const Vector3 e = p_tb.basis.xform(mesh.vertices[mesh.edges[i].a]) -
                          p_tb.basis.xform(mesh.vertices[mesh.edges[i].b]);
        TEST(N(e.cross(z)));
    }
    for (int end = 0; end < 2; end++) {
        const Vector3 p = end == 0 ? p_ta.origin + c : p_ta.origin - c;
        for (int i = 0; i < mesh.edges.size(); i++) {
            const Vector3 e = p_tb.basis.xform(mesh.vertices[mesh.edges[i].a]) -
                              p_tb.basis.xform(mesh.vertices[mesh.edges[i].b]);
            const Vector3 d = p - p_tb.xform(mesh.vertices[mesh.edges[i].a]);
            TEST(N(d.cross(e).cross(e)));
        }
    }
    sat.generate_contacts();
}

// Nineteen axes: the triangle's plane, then six for each of its corners and the edge that starts
// there. Those six are the edge against the capsule's line, the corner against that line, and each
// end centre against the corner and the edge.
template <bool with_margin>
void _collision_capsule_face(SAT_PARAMS) {
    SAT_SETUP(CapsuleShapeSW, FaceShapeSW);
    Vector3 t[3];
    face_world(b, p_tb, t);
    const Vector3 c = p_ta.basis.get_axis(2) * (a->get_height() * 0.5f);
    const Vector3 &cA = p_ta.origin;
    TEST(N((t[0] - t[2]).cross(t[0] - t[1])));
    for (int i = 0; i < 3; i++) {
        const Vector3 e = t[i] - t[(i + 1) % 3];
        TEST(N(e.cross(c)));
        TEST(N((cA - t[i]).cross(c).cross(c)));
        TEST(N(cA + c - t[i]));
        TEST(N((cA + c - t[i]).cross(e).cross(e)));
        TEST(N(cA - c - t[i]));
        TEST(N((cA - c - t[i]).cross(e).cross(e)));
    }
    sat.generate_contacts();
}

// Tests both cap directions and the directions across each side toward the other centre. Tilted
// cylinders need the general search as well, as in _collision_capsule_cylinder; parallel ones skip
// it.
template <bool with_margin>
void _collision_cylinder_cylinder(SAT_PARAMS) {
    SAT_SETUP(CylinderShapeSW, CylinderShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    const Vector3 uA = p_ta.basis.get_axis(1);
    const Vector3 uB = p_tb.basis.get_axis(1);
    const Vector3 d = p_tb.origin - p_ta.origin;
    TEST(N(uA));
    TEST(N(uB));
    TEST(N(uA.cross(d).cross(uA)));
    TEST(N(uB.cross(d).cross(uB)));
    const real_t p = uA.cross(uB).cross(uB).dot(uA);
    if (!(Math::abs(p) < 1e-5f) && !sat.test_penetration_search()) {
        return;
    }
    sat.generate_contacts();
}

// Relies wholly on the general search, whose witness points give the only axis. If these points
// coincide no axis is tested, best_axis stays zero and generate_contacts reports no collision.
template <bool with_margin>
void _collision_cylinder_convex_polygon(SAT_PARAMS) {
    SAT_SETUP(CylinderShapeSW, ConvexPolygonShapeSW);
    if (!sat.test_penetration_search()) {
        return;
    }
    sat.generate_contacts();
}

template <bool with_margin>
void _collision_cylinder_face(SAT_PARAMS) {
    SAT_SETUP(CylinderShapeSW, FaceShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    Vector3 t[3];
    face_world(b, p_tb, t);
    TEST(N((t[0] - t[2]).cross(t[0] - t[1])));
    const Vector3 ax = N(p_ta.basis.get_axis(1));
    TEST(ax);
    for (int i = 0; i < 3; i++) {
        const Vector3 w = (t[i] - t[(i + 1) % 3]).cross(ax);
        // An edge that runs along the cylinder's axis gives no usable cross product.
        if (w.dot(w) < 1e-5f) {
            continue;
        }
        TEST(N(w));
    }
    for (int i = 0; i < 3; i++) {
        TEST(N(t[i] - ax * ax.dot(t[i])));
    }
    const real_t hh = a->get_height() * 0.5f;
    for (int cap = 0; cap < 2; cap++) {
        const Vector3 c = cap == 0 ? p_ta.origin + ax * hh : p_ta.origin - ax * hh;
        for (int i = 0; i < 3; i++) {
            const Vector3 e = N(t[(i + 1) % 3] - t[i]);
            const real_t k = e.dot(ax);
            if (Math::abs(k) < 1e-5f) {
                continue; // parallel to the cap
            }
            // The same edge against rim construction as in _collision_box_cylinder, applied to the
            // three edges of the triangle on both caps.
            const Vector3 q = t[i] + e * ((c - t[i]).dot(ax) / k);
            TEST(N((c - q).cross(ax).cross(e)));
        }
    }
    sat.generate_contacts();
}

template <bool with_margin>
void _collision_convex_polygon_face(SAT_PARAMS) {
    SAT_SETUP(ConvexPolygonShapeSW, FaceShapeSW);
    Vector3 t[3];
    face_world(b, p_tb, t);
    const Geometry::MeshData &mesh = a->get_mesh();
    TEST(N((t[0] - t[2]).cross(t[0] - t[1])));
    for (int i = 0; i < mesh.faces.size(); i++) {
        TEST(N(p_ta.basis.xform(mesh.faces[i].plane.normal)));
    }
    for (int i = 0; i < mesh.edges.size(); i++) {
        const Vector3 g = p_ta.xform(mesh.vertices[mesh.edges[i].a]) - p_ta.xform(mesh.vertices[mesh.edges[i].b]);
        for (int j = 0; j < 3; j++) {
            TEST(N(g.cross(t[j] - t[(j + 1) % 3])));
        }
    }
    // For rounded surfaces, each mesh vertex is tried against the triangle's corners, each mesh
    // edge against those corners, and each triangle edge against the mesh vertices.
    if (with_margin) {
        for (int k = 0; k < mesh.vertices.size(); k++) {
            const Vector3 v = p_ta.xform(mesh.vertices[k]);
            for (int j = 0; j < 3; j++) {
                TEST(N(v - t[j]));
            }
        }
        for (int i = 0; i < mesh.edges.size(); i++) {
            const Vector3 q = p_ta.xform(mesh.vertices[mesh.edges[i].a]);
            const Vector3 m = p_ta.basis.xform(mesh.vertices[mesh.edges[i].b]) -
                              p_ta.basis.xform(mesh.vertices[mesh.edges[i].a]);
            for (int j = 0; j < 3; j++) {
                TEST(N((q - t[j]).cross(m).cross(m)));
            }
        }
        for (int j = 0; j < 3; j++) {
            const Vector3 u = t[(j + 1) % 3] - t[j];
            for (int k = 0; k < mesh.vertices.size(); k++) {
                TEST(N((t[j] - p_ta.xform(mesh.vertices[k])).cross(u).cross(u)));
            }
        }
    }
    sat.generate_contacts();
}

// The most costly pair: each edge of one mesh is crossed with each edge of the other, so two
// meshes of 12 edges take 144 such tests. The cached axis tried first spares all of this for
// shapes that stay apart.
template <bool with_margin>
void _collision_convex_polygon_convex_polygon(SAT_PARAMS) {
    SAT_SETUP(ConvexPolygonShapeSW, ConvexPolygonShapeSW);
    if (!sat.test_previous_axis()) {
        return;
    }
    Basis MA, MB;
    // Both transforms are checked before either mesh is walked; if one is flattened the pair ends
    // without a collision.
    if (!inverse_transposed(p_ta.basis, MA) || !inverse_transposed(p_tb.basis, MB)) {
        return;
    }
    const Geometry::MeshData &ma = a->get_mesh();
    const Geometry::MeshData &mb = b->get_mesh();
    for (int i = 0; i < ma.faces.size(); i++) {
        TEST(N(MA.xform(ma.faces[i].plane.normal)));
    }
    for (int i = 0; i < mb.faces.size(); i++) {
        TEST(N(MB.xform(mb.faces[i].plane.normal)));
    }
    for (int i = 0; i < ma.edges.size(); i++) {
        const Vector3 g = p_ta.basis.xform(ma.vertices[ma.edges[i].a]) - p_ta.basis.xform(ma.vertices[ma.edges[i].b]);
        for (int j = 0; j < mb.edges.size(); j++) {
            const Vector3 h =
                    p_tb.basis.xform(mb.vertices[mb.edges[j].a]) - p_tb.basis.xform(mb.vertices[mb.edges[j].b]);
            TEST(N(g.cross(h)));
        }
    }
    // Distances between features come last: vertex to vertex, then the edges of each mesh to the
    // vertices of the other. They matter only where the margins round the surfaces.
    if (with_margin) {
        for (int i = 0; i < ma.vertices.size(); i++) {
            const Vector3 p = p_ta.xform(ma.vertices[i]);
            for (int j = 0; j < mb.vertices.size(); j++) {
                TEST(N(p - p_tb.xform(mb.vertices[j])));
            }
        }
        for (int i = 0; i < ma.edges.size(); i++) {
            const Vector3 P = p_ta.xform(ma.vertices[ma.edges[i].a]);
            const Vector3 g =
                    p_ta.basis.xform(ma.vertices[ma.edges[i].b]) - p_ta.basis.xform(ma.vertices[ma.edges[i].a]);
            for (int j = 0; j < mb.vertices.size(); j++) {
                const Vector3 Q = p_tb.xform(mb.vertices[j]);
                TEST(N((P - Q).cross(g).cross(g)));
            }
        }
        for (int i = 0; i < mb.edges.size(); i++) {
            const Vector3 P = p_tb.xform(mb.vertices[mb.edges[i].a]);
            const Vector3 g =
                    p_tb.basis.xform(mb.vertices[mb.edges[i].b]) - p_tb.basis.xform(mb.vertices[mb.edges[i].a]);
            for (int j = 0; j < ma.vertices.size(); j++) {
                const Vector3 Q = p_ta.xform(ma.vertices[j]);
                TEST(N((P - Q).cross(g).cross(g)));
            }
        }
    }
    sat.generate_contacts();
}

#undef TEST
#undef SAT_PARAMS
#undef SAT_SETUP

// Rows are the kind of A and columns the kind of B, in the order sphere, box, capsule, cylinder,
// convex polygon, face. Only the upper half is filled because the dispatcher sorts the pair, and
// the last row is empty because two faces have no routine.
#define SAT_TABLE(m_margin)                                                                                          \
    {                                                                                                                \
        {_collision_sphere_sphere<m_margin>, _collision_sphere_box<m_margin>, _collision_sphere_capsule<m_margin>,   \
         _collision_sphere_cylinder<m_margin>, _collision_sphere_convex_polygon<m_margin>,                           \
         _collision_sphere_face<m_margin>},                                                                          \
                {nullptr, _collision_box_box<m_margin>, _collision_box_capsule<m_margin>,                            \
                 _collision_box_cylinder<m_margin>, _collision_box_convex_polygon<m_margin>,                         \
                 _collision_box_face<m_margin>},                                                                     \
                {nullptr, nullptr, _collision_capsule_capsule<m_margin>, _collision_capsule_cylinder<m_margin>,      \
                 _collision_capsule_convex_polygon<m_margin>, _collision_capsule_face<m_margin>},                    \
                {nullptr, nullptr, nullptr, _collision_cylinder_cylinder<m_margin>,                                  \
                 _collision_cylinder_convex_polygon<m_margin>, _collision_cylinder_face<m_margin>},                  \
                {nullptr, nullptr, nullptr, nullptr, _collision_convex_polygon_convex_polygon<m_margin>,             \
                 _collision_convex_polygon_face<m_margin>},                                                          \
                {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},                                              \
    }

// The margin is a template argument, so pairs without one run code free of the widening and the
// extra axes.
const CollisionFunc collision_table[6][6] = SAT_TABLE(false);
const CollisionFunc collision_table_margin[6][6] = SAT_TABLE(true);

#undef SAT_TABLE

bool has_no_vertices(const ShapeSW *p_shape) {
    // The kind is tested before the cast, which would be invalid for another class.
    return p_shape->get_type() == PhysicsServer::SHAPE_CONVEX_POLYGON &&
           static_cast<const ConvexPolygonShapeSW *>(p_shape)->get_mesh().vertices.size() == 0;
}

} // namespace

// Returns whether the shapes, widened by their margins, overlap; contacts go to the callback,
// which may be null when only the answer matters. r_prev_axis may be null too; otherwise it is
// read as a first guess and overwritten when a collision is found. Planes, rays, concave shapes
// and swept shapes are refused with an error and false.
bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                               const Transform &p_transform_B, ContactResultCallback p_result_callback,
                               void *p_userdata, bool p_swap, Vector3 *r_prev_axis, real_t p_margin_A,
                               real_t p_margin_B, const ContactHistory *p_history) {
    ERR_FAIL_COND_V(!p_shape_A || !p_shape_B, false);
    PhysicsServer::ShapeType type_A = p_shape_A->get_type();
    ERR_FAIL_COND_V(type_A == PhysicsServer::SHAPE_PLANE, false);
    ERR_FAIL_COND_V(type_A == PhysicsServer::SHAPE_RAY, false);
    ERR_FAIL_COND_V(p_shape_A->is_concave(), false);
    PhysicsServer::ShapeType type_B = p_shape_B->get_type();
    ERR_FAIL_COND_V(type_B == PhysicsServer::SHAPE_PLANE, false);
    ERR_FAIL_COND_V(type_B == PhysicsServer::SHAPE_RAY, false);
    ERR_FAIL_COND_V(p_shape_B->is_concave(), false);
    // A swept shape has no mesh of its own: its pairs go through the general solver.
    ERR_FAIL_COND_V(p_shape_A->is_motion_shape() || p_shape_B->is_motion_shape(), false);
    ERR_FAIL_COND_V(type_A < PhysicsServer::SHAPE_SPHERE || type_A > PhysicsServer::SHAPE_CONCAVE_POLYGON, false);
    ERR_FAIL_COND_V(type_B < PhysicsServer::SHAPE_SPHERE || type_B > PhysicsServer::SHAPE_CONCAVE_POLYGON, false);

    // A polyhedron without vertices has no extent on any axis: it meets nothing.
    if (has_no_vertices(p_shape_A) || has_no_vertices(p_shape_B)) {
        return false;
    }

    ContactCollector collector;
    collector.callback = p_result_callback;
    collector.userdata = p_userdata;
    collector.swap = p_swap;
    collector.prev_axis = r_prev_axis;
    if (p_history) {
        // A copy, because the values may have to be reversed below while the caller's history must
        // stay as it is.
        collector.history = *p_history;
        collector.has_history = true;
    }

    const ShapeSW *shape_A = p_shape_A;
    const ShapeSW *shape_B = p_shape_B;
    const Transform *transform_A = &p_transform_A;
    const Transform *transform_B = &p_transform_B;
    real_t margin_A = p_margin_A;
    real_t margin_B = p_margin_B;
    // Everything tied to one of the shapes changes places, or the wrong margin or transform would
    // be applied. The approach and the held normal are given relative to A, so they are reversed.
    // The swap flag is toggled, not set, since the caller may have asked for a swap already. The
    // cached axis can stay, as its sign has no effect on the test.
    if (type_A > type_B) {
        SWAP(shape_A, shape_B);
        SWAP(transform_A, transform_B);
        SWAP(margin_A, margin_B);
        SWAP(type_A, type_B);
        collector.swap = !collector.swap;
        collector.history.approach = -collector.history.approach;
        collector.history.held_normal = -collector.history.held_normal;
    }
    const bool margins = margin_A != 0.0f || margin_B != 0.0f;
    // The offset puts the sphere in row 0, so the shape kinds must keep their numbering and follow
    // the tables' order. The range checks above keep both indices inside the six rows and columns.
    const CollisionFunc collision_func = margins ? collision_table_margin[type_A - 2][type_B - 2]
                                                 : collision_table[type_A - 2][type_B - 2];
    ERR_FAIL_COND_V(!collision_func, false);
    collision_func(shape_A, *transform_A, shape_B, *transform_B, &collector, margin_A, margin_B);
    // The first run stopped before reporting. The same tests now run again in the same order, this
    // time noting the sides held and crossed, so that generate_contacts can choose among them.
    if (collector.deep) {
        collector.tracking = true;
        collision_func(shape_A, *transform_A, shape_B, *transform_B, &collector, margin_A, margin_B);
    }
    return collector.collided;
}
