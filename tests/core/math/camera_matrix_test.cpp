/*
 * Checks the projection matrix class through its builders, its queries and its products. A typical
 * case builds a matrix with one of the setters, then compares its entries, maps points through it,
 * or asks it for distances, planes and corners whose values follow from the bounds. Small helpers
 * compare two matrices entry by entry and wrap the setters so that a finished matrix can stand
 * inside a table or expression. Cases with bad input demand that the setter leaves the matrix
 * exactly as it was, and some also pin the text of the report.
 */
#include "core/math/camera_matrix.h"

#include <gtest/gtest.h>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

#include <cmath>

namespace {

// The test is written as a negated <= so that NaN counts as a difference: any comparison with NaN
// is false, while a plain > would let it through. The default tolerance of 0 asks for equal
// entries, which is what the refusal tests need.
bool same(const CameraMatrix &p_a, const CameraMatrix &p_b, float p_tolerance = 0) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (!(std::fabs(p_a.matrix[c][r] - p_b.matrix[c][r]) <= p_tolerance)) {
                return false;
            }
        }
    }
    return true;
}

// Column-major product with a homogeneous point.
void apply(const CameraMatrix &p_m, const float p_in[4], float r_out[4]) {
    // Each output row is cleared and summed while the input is still being read, so r_out must not
    // be the same array as p_in. The first index picks the column and the second the row.
    for (int r = 0; r < 4; r++) {
        r_out[r] = 0;
        for (int c = 0; c < 4; c++) {
            r_out[r] += p_m.matrix[c][r] * p_in[c];
        }
    }
}

} // namespace

// Other cases lean on this starting state: the "identity" row of the query table and the flipped
// zero-aspect check both use a default matrix as a known value.
TEST(CameraMatrix, StartsAsTheIdentity) {
    CameraMatrix m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(m.matrix[c][r], c == r ? 1 : 0);
        }
    }
}

TEST(CameraMatrix, Perspective) {
    CameraMatrix m;
    m.set_perspective(90, 1, 1, 10);
    // Half of 90 degrees has a cotangent of 1, and an aspect of 1 leaves the x scale equal to the
    // y scale.
    EXPECT_NEAR(m.matrix[0][0], 1, 1e-6);
    EXPECT_NEAR(m.matrix[1][1], 1, 1e-6);
    // With near 1 and far 10 the depth terms are -(10 + 1) / (10 - 1) and -2 * 10 * 1 / (10 - 1).
    // The -1 in the bottom row copies -z into w, which gives the perspective divide.
    EXPECT_FLOAT_EQ(m.matrix[2][2], -11.0f / 9.0f);
    EXPECT_EQ(m.matrix[2][3], -1);
    EXPECT_FLOAT_EQ(m.matrix[3][2], -20.0f / 9.0f);
    EXPECT_EQ(m.matrix[3][3], 0);
    EXPECT_EQ(m.matrix[0][1], 0);

    // The near plane maps to depth -1 and the far plane to +1.
    const float near_point[4] = {0, 0, -1, 1};
    const float far_point[4] = {0, 0, -10, 1};
    float out[4];
    // The depth has to be divided by w. The near point gives 11/9 - 20/9 = -1 over a w of 1; the
    // far point gives 110/9 - 20/9 = 10 over a w of 10.
    apply(m, near_point, out);
    EXPECT_NEAR(out[2] / out[3], -1, 1e-6);
    apply(m, far_point, out);
    EXPECT_NEAR(out[2] / out[3], 1, 1e-6);

    CameraMatrix wide;
    wide.set_perspective(60, 2, 0.5f, 100);
    EXPECT_NEAR(wide.matrix[0][0] * 2, wide.matrix[1][1], 1e-6); // x scaled down by the aspect
}

TEST(CameraMatrix, PerspectiveRefusesDegenerateInput) {
    CameraMatrix m;
    // A successful call writes 0 into this entry, as the Perspective test shows, so the 7 also
    // reveals a setter that resets the matrix before it refuses.
    m.matrix[0][1] = 7; // a marker: the matrix must stay as it was
    const CameraMatrix before = m;
    m.set_perspective(70, 1, 5, 5);
    EXPECT_TRUE(same(m, before));
    m.set_perspective(70, 0, 1, 5);
    EXPECT_TRUE(same(m, before));
    m.set_perspective(0, 1, 1, 5);
    EXPECT_TRUE(same(m, before));
}

TEST(CameraMatrix, FlippedFieldOfViewIsHorizontal) {
    CameraMatrix flipped, vertical;
    flipped.set_perspective(90, 2, 1, 10, true);
    // The flipped angle is the one across the width. At aspect 2 the height sees half the tangent,
    // so 90 degrees across equals 2 * atan(tan(45) / 2), about 53.13 degrees, from top to bottom.
    vertical.set_perspective((float)(2 * std::atan(0.5) * 180 / M_PI), 2, 1, 10);
    EXPECT_TRUE(same(flipped, vertical, 1e-5f));
    EXPECT_NEAR(flipped.matrix[0][0], 1, 1e-5); // 90 degrees across
}

TEST(CameraMatrix, Orthogonal) {
    CameraMatrix m;
    m.set_orthogonal(-2, 4, -1, 1, 1, 11);
    // Each scale is 2 over the extent and each offset is minus the sum of the two limits over the
    // extent. In x that is 2 / 6 and -(4 - 2) / 6; in depth it is -2 / 10 and -(11 + 1) / 10.
    EXPECT_FLOAT_EQ(m.matrix[0][0], 2.0f / 6);
    EXPECT_FLOAT_EQ(m.matrix[3][0], -(2.0f / 6));
    EXPECT_FLOAT_EQ(m.matrix[1][1], 1);
    EXPECT_FLOAT_EQ(m.matrix[3][1], 0);
    EXPECT_FLOAT_EQ(m.matrix[2][2], -0.2f);
    EXPECT_FLOAT_EQ(m.matrix[3][2], -1.2f);
    EXPECT_EQ(m.matrix[3][3], 1);

    // By size: the height, unless flipped, when it is the width.
    CameraMatrix by_height, planes;
    // Size 4 with aspect 2 is a box 4 high and 8 wide, centred on the axis.
    by_height.set_orthogonal(4, 2, 1, 11);
    planes.set_orthogonal(-4, 4, -2, 2, 1, 11);
    EXPECT_TRUE(same(by_height, planes));
    CameraMatrix by_width;
    // Flipped, the same 4 is the width and the height becomes 4 / 2 = 2.
    by_width.set_orthogonal(4, 2, 1, 11, true);
    planes.set_orthogonal(-2, 2, -1, 1, 1, 11);
    EXPECT_TRUE(same(by_width, planes));
}

// -- Frustum, queries, planes and corners ---------------------------------------------------------

namespace {

// This wrapper and the two after it return by value so that a matrix can be built inside an
// initializer. Bounds that the setter refuses would come back as the identity, not as a failure.
CameraMatrix frustum(float p_left, float p_right, float p_bottom, float p_top, float p_near, float p_far) {
    CameraMatrix m;
    m.set_frustum(p_left, p_right, p_bottom, p_top, p_near, p_far);
    return m;
}

CameraMatrix perspective(float p_fov, float p_aspect, float p_near, float p_far) {
    CameraMatrix m;
    m.set_perspective(p_fov, p_aspect, p_near, p_far);
    return m;
}

CameraMatrix orthogonal(float p_left, float p_right, float p_bottom, float p_top, float p_near, float p_far) {
    CameraMatrix m;
    m.set_orthogonal(p_left, p_right, p_bottom, p_top, p_near, p_far);
    return m;
}

// Catches infinity as well as NaN, the two results a division by a zero extent can leave behind.
bool all_finite(const CameraMatrix &p_m) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (!std::isfinite(p_m.matrix[c][r])) {
                return false;
            }
        }
    }
    return true;
}

// A camera somewhere off the origin, turned and tilted.
Transform turned_camera() {
    Transform t;
    // The tilt about x applies first and the turn about y second. With two rotations and three
    // different origin components, a swapped axis or a reversed product changes the mapped points.
    t.basis = Basis(Vector3(0, 1, 0), 0.7f) * Basis(Vector3(1, 0, 0), -0.3f);
    t.origin = Vector3(3, -2, 5);
    return t;
}

} // namespace

TEST(CameraMatrix, SetFrustumEntries) {
    const CameraMatrix m = frustum(-1, 1, -1, 1, 1, 100);
    // The 16 floats are read in storage order, so the expected list runs column by column: entries
    // 8 to 11 are the third column, and entry 11 is the -1 that feeds w.
    const float *e = &m.matrix[0][0];
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99, -1, 0, 0, -200.0f / 99, 0};
    EXPECT_TRUE(near_components(e, expected, 16, 1e-6f, "set_frustum", "expected"));

    // Off-centre: the centre of the near rectangle shifts m8.
    const CameraMatrix off = frustum(-1, 3, -1, 1, 1, 100);
    // The shift is (3 + -1) / (3 - -1) = 0.5, and the x scale is 2 * near / width = 2 / 4, so the
    // two agree only by the choice of bounds.
    EXPECT_FLOAT_EQ(off.matrix[2][0], 0.5f);
    EXPECT_FLOAT_EQ(off.matrix[0][0], 0.5f);
}

TEST(CameraMatrix, SetFrustumRefusesEmptyBounds) {
    struct Case {
        float left, right, bottom, top, znear, zfar;
        const char *error;
    };
    // The texts quote the setter's conditions as they are written there, parameter names included.
    // Renaming a parameter or reordering the checks in set_frustum means changing this table too.
    const Case cases[] = {
        {1, 1, -1, 1, 1, 100, "Condition \"p_right <= p_left\" is true."},
        {2, 1, -1, 1, 1, 100, "Condition \"p_right <= p_left\" is true."},
        {-1, 1, 1, 1, 1, 100, "Condition \"p_top <= p_bottom\" is true."},
        {-1, 1, -1, 1, 5, 5, "Condition \"p_far <= p_near\" is true."},
        // Checked in order: only the first failing bound is reported.
        {1, 1, 1, 1, 5, 5, "Condition \"p_right <= p_left\" is true."},
    };
    for (const Case &c : cases) {
        // The start is a real projection and not the identity, so a setter that fell back to the
        // identity on bad bounds would be noticed.
        CameraMatrix m = perspective(70, 1.5f, 0.1f, 50);
        const CameraMatrix before = m;
        ReportCounter reports;
        m.set_frustum(c.left, c.right, c.bottom, c.top, c.znear, c.zfar);
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(reports.last().function, "set_frustum");
        EXPECT_EQ(reports.last().file, "core/math/camera_matrix.cpp");
        EXPECT_TRUE(same(m, before)) << c.error;
    }
}

TEST(CameraMatrix, DistanceExtentAspectAndFieldOfView) {
    struct Case {
        const char *name;
        CameraMatrix m;
        float znear, zfar;
        Vector2 half_extents;
        float aspect, fov;
    };
    // The left edge lies 45 degrees off the axis and the right edge about 71.57, together 116.57.
    // Doubling a single half angle would give a wrong answer for this frustum.
    const float off_centre_fov = (float)((std::atan(1.0) + std::atan(3.0)) * 180 / M_PI); // two half angles
    // The builder takes the vertical angle but get_fov answers with the horizontal one: 90 degrees
    // high at aspect 2 has a half-width tangent of 2, so about 126.87 degrees across.
    const float wide_fov = (float)(2 * std::atan(2.0) * 180 / M_PI);
    // Half extents run from the axis to the right and top edges, not over half the width. The
    // frustum from -1 to 3 therefore gives 3, and its aspect is 3 / 1. Parallel sides enclose no
    // angle, so the identity and the orthogonal box expect a field of view of 0.
    const Case cases[] = {
        // The identity is the clip-space cube itself.
        {"identity", CameraMatrix(), -1, 1, Vector2(1, 1), 1, 0},
        {"frustum", frustum(-1, 1, -1, 1, 1, 100), 1, 100, Vector2(1, 1), 1, 90},
        {"off-centre", frustum(-1, 3, -1, 1, 1, 100), 1, 100, Vector2(3, 1), 3, off_centre_fov},
        {"perspective", perspective(90, 2, 0.5f, 50), 0.5f, 50, Vector2(1, 0.5f), 2, wide_fov},
        {"orthogonal", orthogonal(-2, 4, -1, 1, 1, 11), 1, 11, Vector2(4, 1), 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.m.get_near_distance(), c.znear, 1e-4);
        // The far distance rests on a small gap between entries, for example -101/99 against -1,
        // so rounding is magnified and the tolerance is wider than for the near distance.
        EXPECT_NEAR(c.m.get_far_distance(), c.zfar, 2e-3);
        EXPECT_EQ(c.m.get_z_near(), c.m.get_near_distance());
        EXPECT_EQ(c.m.get_z_far(), c.m.get_far_distance());
        EXPECT_TRUE(near(c.m.get_near_half_extents(), c.half_extents, 1e-4f));
        EXPECT_EQ(c.m.get_viewport_half_extents(), c.m.get_near_half_extents());
        EXPECT_NEAR(c.m.get_aspect(), c.aspect, 1e-4);
        EXPECT_NEAR(c.m.get_fov(), c.fov, 1e-3);
    }
}

TEST(CameraMatrix, DegenerateMatrixGivesZeroQueries) {
    CameraMatrix m;
    m.set_zero();
    ReportCounter reports;
    EXPECT_EQ(m.get_near_distance(), 0);
    EXPECT_EQ(m.get_far_distance(), 0);
    EXPECT_EQ(m.get_near_half_extents(), Vector2());
    // A zero height is no aspect at all, not 0 / 0.
    EXPECT_EQ(m.get_aspect(), 0);
    // These queries answer 0 silently, unlike get_endpoints, which reports an error for the same
    // zero matrix.
    EXPECT_EQ(reports.count(), 0);
}

TEST(CameraMatrix, FrustumPlanes) {
    const CameraMatrix m = frustum(-1, 1, -1, 1, 1, 100);
    const Vector<Plane> planes = m.get_frustum_planes(Transform());
    ASSERT_EQ(planes.size(), 6);
    // With half extents of 1 at distance 1 the sides lean 45 degrees and pass through the origin.
    // Their normals thus have two components of 1/sqrt(2) and a d of 0.
    const float s = (float)M_SQRT1_2;
    const Plane expected[6] = {
        Plane(0, 0, 1, -1),   // near
        Plane(0, 0, -1, 100), // far
        Plane(-s, 0, s, 0),   // left
        Plane(0, s, s, 0),    // top
        Plane(s, 0, s, 0),    // right
        Plane(0, -s, s, 0),   // bottom
    };
    for (int i = 0; i < 6; i++) {
        EXPECT_TRUE(near(planes[i].normal, expected[i].normal, 1e-5f)) << "plane " << i;
        EXPECT_NEAR(planes[i].d, expected[i].d, 2e-3) << "plane " << i; // single precision at 100
    }
    // Every normal points out: the point on the axis between near and far is under all six.
    for (int i = 0; i < 6; i++) {
        // The point is 9 behind the near plane, 90 short of the far one and about 7.07 inside each
        // side, all as negative distances.
        EXPECT_LT(planes[i].distance_to(Vector3(0, 0, -10)), 0) << "plane " << i;
    }

    // Carried into a camera's space, the planes still bound that camera's view.
    const Transform camera = turned_camera();
    const Vector<Plane> world = m.get_projection_planes(camera);
    ASSERT_EQ(world.size(), 6);
    for (int i = 0; i < 6; i++) {
        // The distances checked next are true lengths only if the transformed normals still have
        // length 1.
        EXPECT_NEAR(world[i].normal.length(), 1, 1e-5) << "plane " << i;
        EXPECT_LT(world[i].distance_to(camera.xform(Vector3(0.2f, -0.3f, -10))), 0) << "plane " << i;
        // The far plane is the farthest from the point, 90 units away, so a push of 200 along each
        // normal is enough to cross its plane. The camera transform has no scale, so these lengths
        // hold after mapping.
        EXPECT_GT(world[i].distance_to(camera.xform(Vector3(0, 0, -10) + expected[i].normal * 200)), 0)
            << "plane " << i;
    }
}

TEST(CameraMatrix, Endpoints) {
    const CameraMatrix m = frustum(-1, 1, -1, 1, 1, 100);
    Vector3 points[8];
    ASSERT_TRUE(m.get_endpoints(Transform(), points));
    // The order is part of the contract: the four far corners come first, then the four near ones,
    // each group as left top, left bottom, right top, right bottom. The sides spread with
    // distance, so an extent of 1 at near 1 becomes 100 at far 100.
    const Vector3 expected[8] = {
        Vector3(-100, 100, -100), Vector3(-100, -100, -100), Vector3(100, 100, -100), Vector3(100, -100, -100),
        Vector3(-1, 1, -1),       Vector3(-1, -1, -1),       Vector3(1, 1, -1),       Vector3(1, -1, -1),
    };
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(near(points[i], expected[i], 2e-3f)) << "corner " << i;
    }

    // Through a transform: the same corners mapped, and each lies on three of the mapped planes.
    const Transform camera = turned_camera();
    Vector3 mapped[8];
    ASSERT_TRUE(m.get_endpoints(camera, mapped));
    const Vector<Plane> planes = m.get_frustum_planes(camera);
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(near(mapped[i], camera.xform(points[i]), 1e-3f)) << "corner " << i;
        // The index alone tells the depth plane, because the far corners fill slots 0 to 3.
        const int z_plane = i < 4 ? CameraMatrix::PLANE_FAR : CameraMatrix::PLANE_NEAR;
        EXPECT_TRUE(planes[z_plane].has_point(mapped[i], 2e-3f)) << "corner " << i;
    }

    // An orthogonal box has its corners at the box's corners.
    ASSERT_TRUE(orthogonal(-2, 4, -1, 1, 1, 11).get_endpoints(Transform(), points));
    EXPECT_TRUE(near(points[0], Vector3(-2, 1, -11), 1e-4f));
    EXPECT_TRUE(near(points[7], Vector3(4, -1, -1), 1e-4f));
}

TEST(CameraMatrix, EndpointsOfADegenerateMatrixFail) {
    CameraMatrix m;
    m.set_zero();
    Vector3 points[8];
    // Filling the array beforehand makes an untouched slot recognisable, since a caller's array
    // must survive a failed call.
    for (Vector3 &p : points) {
        p = Vector3(7, 7, 7);
    }
    ReportCounter reports;
    EXPECT_FALSE(m.get_endpoints(Transform(), points));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!res\" is true. Returned: false");
    EXPECT_EQ(reports.last().function, "get_endpoints");
    for (const Vector3 &p : points) {
        EXPECT_EQ(p, Vector3(7, 7, 7)); // nothing written
    }
}

TEST(CameraMatrix, TransformProductAndHomogeneousPoints) {
    const Transform camera = turned_camera();
    const CameraMatrix as_matrix(camera);
    // Plane serves below as a plain four-component vector: the normal carries x, y and z, and d
    // carries w.
    const Vector3 v(1.5f, -2, 0.25f);

    // A transform taken as a matrix maps (v, 1) like the transform maps v.
    const Plane mapped = as_matrix.xform4(Plane(v, 1));
    EXPECT_TRUE(near(mapped.normal, camera.xform(v), 1e-5f));
    // An affine matrix has 0, 0, 0, 1 as its bottom row, so w comes through exactly and needs no
    // tolerance.
    EXPECT_EQ(mapped.d, 1);

    // (A * B) applied to v is A applied to B applied to v; the order matters.
    const CameraMatrix projection = perspective(60, 1.5f, 0.5f, 40);
    const CameraMatrix product = projection * as_matrix;
    const Plane direct = product.xform4(Plane(v, 1));
    const Plane staged = projection.xform4(as_matrix.xform4(Plane(v, 1)));
    EXPECT_TRUE(near(direct.normal, staged.normal, 1e-4f));
    EXPECT_NEAR(direct.d, staged.d, 1e-4);
    EXPECT_FALSE(same(product, as_matrix * projection, 1e-3f));

    // Projection times the inverse camera maps the world to clip space: the point straight ahead at
    // the near distance lands at depth -1, the one at the far distance at +1.
    const CameraMatrix view_projection = projection * CameraMatrix(camera.affine_inverse());
    // The camera looks down its own negative z axis, so forward is the third basis axis negated.
    const Vector3 forward = -camera.basis.get_axis(2);
    Plane clip = view_projection.xform4(Plane(camera.origin + forward * 0.5f, 1));
    EXPECT_NEAR(clip.normal.z / clip.d, -1, 1e-4);
    EXPECT_NEAR(clip.normal.x / clip.d, 0, 1e-4);
    clip = view_projection.xform4(Plane(camera.origin + forward * 40, 1));
    EXPECT_NEAR(clip.normal.z / clip.d, 1, 1e-4);

    // Identity times anything is that thing.
    EXPECT_TRUE(same(CameraMatrix() * projection, projection));
}

// -- Degenerate builder inputs --------------------------------------------------------------------

TEST(CameraMatrix, OrthogonalRefusesFlatBoxes) {
    struct Case {
        const char *name;
        float left, right, bottom, top, znear, zfar;
    };
    const Case cases[] = {
        {"right == left", 1, 1, -1, 1, 1, 10},
        {"all at the origin", 0, 0, -1, 1, 1, 10}, // 0 / 0 in the offset
        {"top == bottom", -1, 1, 2, 2, 1, 10},
        {"far == near", -1, 1, -1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        CameraMatrix m = perspective(70, 1, 1, 10);
        const CameraMatrix before = m;
        m.set_orthogonal(c.left, c.right, c.bottom, c.top, c.znear, c.zfar);
        // Infinity or NaN from a zero extent would also fail here, since same() counts both as
        // different from the finite entries saved before.
        EXPECT_TRUE(same(m, before)) << c.name;
    }

    // By size: a zero aspect (height size / 0) and a zero size, in both flip states.
    for (bool flip : {false, true}) {
        CameraMatrix m = perspective(70, 1, 1, 10);
        const CameraMatrix before = m;
        m.set_orthogonal(4, 0, 1, 10, flip);
        EXPECT_TRUE(same(m, before)) << "aspect 0, flip " << flip;
        m.set_orthogonal(0, 1.5f, 1, 10, flip);
        EXPECT_TRUE(same(m, before)) << "size 0, flip " << flip;
        // The valid call shows that the refusals above came from their input, and that the matrix
        // can still be rebuilt after them.
        m.set_orthogonal(4, 1.5f, 1, 10, flip);
        EXPECT_TRUE(all_finite(m)) << "a sound box still builds, flip " << flip;
        EXPECT_FALSE(same(m, before));
    }
}

TEST(CameraMatrix, PerspectiveWithFlipRefusesZeroAspect) {
    // The flip divides by the aspect before the usual checks.
    for (float fov : {0.0f, 70.0f}) {
        CameraMatrix m;
        m.set_perspective(fov, 0, 1, 10, true);
        EXPECT_TRUE(same(m, CameraMatrix())) << fov;
    }
}
