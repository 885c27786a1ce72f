#include "core/math/tangent_space.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct MeshCorner {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};

struct Result {
    Vector3 tangent;
    Vector3 bitangent;
    real_t magnitude_s = 0;
    real_t magnitude_t = 0;
    bool orientation_preserving = false;
    real_t sign = 0;
    int calls = 0; // of the full setter
};

// A mesh of faces given corner by corner, recording what the generator sets.
struct TestMesh {
    std::vector<std::vector<MeshCorner>> faces;
    std::map<std::pair<int, int>, Result> results;

    static TestMesh &of(void *p_user) { return *static_cast<TestMesh *>(p_user); }
    const MeshCorner &at(int p_face, int p_corner) const { return faces[p_face][p_corner]; }

    void face(std::vector<MeshCorner> p_corners) { faces.push_back(std::move(p_corners)); }
    const Result &result(int p_face, int p_corner) const { return results.at({p_face, p_corner}); }

    bool generate(real_t p_threshold = 180) {
        TangentSpaceCallbacks cb;
        cb.get_face_count = [](void *u) { return int(of(u).faces.size()); };
        cb.get_vertex_count_of_face = [](void *u, int f) { return int(of(u).faces[f].size()); };
        cb.get_position = [](void *u, Vector3 &r, int f, int c) { r = of(u).at(f, c).position; };
        cb.get_normal = [](void *u, Vector3 &r, int f, int c) { r = of(u).at(f, c).normal; };
        cb.get_tex_coord = [](void *u, Vector2 &r, int f, int c) { r = of(u).at(f, c).uv; };
        cb.set_tangent_basic = [](void *u, const Vector3 &, real_t s, int f, int c) { of(u).results[{f, c}].sign = s; };
        cb.set_tangent = [](void *u, const Vector3 &t, const Vector3 &b, real_t ms, real_t mt, bool o, int f, int c) {
            Result &r = of(u).results[{f, c}];
            r.tangent = t;
            r.bitangent = b;
            r.magnitude_s = ms;
            r.magnitude_t = mt;
            r.orientation_preserving = o;
            r.calls++;
        };
        return generate_tangent_space(cb, this, p_threshold);
    }
};

const Vector3 UP(0, 0, 1);

MeshCorner flat(real_t p_x, real_t p_y, real_t p_u, real_t p_v) {
    return MeshCorner{Vector3(p_x, p_y, 0), UP, Vector2(p_u, p_v)};
}

testing::AssertionResult frame_is(const Result &p_r, const Vector3 &p_tangent, const Vector3 &p_bitangent,
                                  bool p_orientation_preserving) {
    if (!near(p_r.tangent, p_tangent) || !near(p_r.bitangent, p_bitangent) ||
        p_r.orientation_preserving != p_orientation_preserving || p_r.sign != (p_orientation_preserving ? 1 : -1) ||
        p_r.calls != 1) {
        return testing::AssertionFailure() << "got tangent (" << to_std(p_r.tangent) << "), bitangent ("
                                           << to_std(p_r.bitangent) << "), orientation "
                                           << p_r.orientation_preserving << ", sign " << p_r.sign << ", "
                                           << p_r.calls << " calls";
    }
    return testing::AssertionSuccess();
}

} // namespace

TEST(TangentSpace, QuadFollowsTheTextureAxesAsOneFaceOrTwoTriangles) {
    // A 2 x 1 rectangle facing +z, corners counter-clockwise, u along +x and v down the y axis: the
    // UV winding runs against the corner winding, so the frame is mirrored. dP/du = (2, 0, 0),
    // dP/dv = (0, -1, 0).
    const MeshCorner a = flat(0, 0, 0, 1), b = flat(2, 0, 1, 1), c = flat(2, 1, 1, 0), d = flat(0, 1, 0, 0);
    TestMesh quad;
    quad.face({a, b, c, d});
    TestMesh pair;
    pair.face({a, b, c});
    pair.face({a, c, d});
    ASSERT_TRUE(quad.generate());
    ASSERT_TRUE(pair.generate());
    ASSERT_EQ(quad.results.size(), 4u); // every corner once, the diagonal's too
    ASSERT_EQ(pair.results.size(), 6u);
    for (const TestMesh *mesh : {&quad, &pair}) {
        for (const auto &entry : mesh->results) {
            const Result &r = entry.second;
            EXPECT_TRUE(frame_is(r, Vector3(1, 0, 0), Vector3(0, -1, 0), false));
            EXPECT_FLOAT_EQ(r.magnitude_s, 2);
            EXPECT_FLOAT_EQ(r.magnitude_t, 1);
        }
    }
}

TEST(TangentSpace, CubeWithSmoothNormalsAndSplitUVsKeepsEachFaceApart) {
    // The cube from -1 to 1 with normals pointing from the centre through each corner. Every face has
    // a UV square of its own (offset so no two faces share a texture coordinate): corners meet in
    // position and normal but not in UV, so no face's direction leaks into another's. Each face's
    // direction of increasing u (U) and v (V) is projected into the corner normal's plane.
    struct Side {
        Vector3 normal, u, v;
    };
    const Side sides[6] = {
        {Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0)},  {Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)},
        {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -1)},  {Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)},
        {Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0)},   {Vector3(0, 0, -1), Vector3(-1, 0, 0), Vector3(0, 1, 0)},
    };
    TestMesh cube;
    for (int s = 0; s < 6; s++) {
        const Side &side = sides[s];
        MeshCorner q[4];
        const real_t ab[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}; // counter-clockwise from outside
        for (int k = 0; k < 4; k++) {
            const Vector3 p = side.normal + side.u * ab[k][0] + side.v * ab[k][1];
            q[k] = MeshCorner{p, p.normalized(), Vector2(2 * s + (ab[k][0] + 1) / 2, (ab[k][1] + 1) / 2)};
        }
        cube.face({q[0], q[1], q[2]});
        cube.face({q[0], q[2], q[3]});
    }
    ASSERT_TRUE(cube.generate());
    ASSERT_EQ(cube.results.size(), 36u);

    // At the corner (1, 1, 1), whose normal is (1, 1, 1) / sqrt(3): U - n (n . U) by hand.
    const real_t r6 = 1 / Math::sqrt(6.0f);
    const Vector3 along_x = Vector3(2, -1, -1) * r6, along_y = Vector3(-1, 2, -1) * r6,
                  along_minus_z = Vector3(1, 1, -2) * r6;
    // Triangles are numbered two per side (q0 q1 q2, then q0 q2 q3); (1, 1, 1) is q3 of +x, q1 of +y
    // and q2 of +z.
    struct Expected {
        int face, corner;
        Vector3 tangent, bitangent;
    };
    const Expected at_corner[3] = {
        {1, 2, along_minus_z, along_y}, // +x
        {4, 1, along_x, along_minus_z}, // +y
        {8, 2, along_x, along_y},       // +z
    };
    for (const Expected &e : at_corner) {
        const Result &r = cube.result(e.face, e.corner);
        ASSERT_TRUE(near(cube.at(e.face, e.corner).position, Vector3(1, 1, 1))) << e.face;
        EXPECT_TRUE(frame_is(r, e.tangent, e.bitangent, true)) << e.face;
        EXPECT_FLOAT_EQ(r.magnitude_s, 2) << e.face;
    }
    // Everywhere: a unit tangent in the corner's normal plane, still leaning along its own face's U.
    for (const auto &entry : cube.results) {
        const int side = entry.first.first / 2;
        const Vector3 n = cube.at(entry.first.first, entry.first.second).normal;
        const Result &r = entry.second;
        EXPECT_NEAR(r.tangent.length(), 1, 1e-5f);
        EXPECT_NEAR(r.tangent.dot(n), 0, 1e-5f);
        EXPECT_NEAR(r.tangent.dot(sides[side].u), Math::sqrt(2.0f / 3), 1e-5f); // (2/3) / sqrt(2/3)
        EXPECT_TRUE(r.orientation_preserving);
    }
}

TEST(TangentSpace, MirroredUVIslandSplitsAtTheMirrorLine) {
    // Two unit squares facing +z meet along x = 0, mapped by u = |x|, v = y + |x| / 2: the corners on
    // the line are one vertex (equal position, normal and UV), yet each side keeps its own frame.
    // Right: dP/du = (1, -1/2, 0), dP/dv = (0, 1, 0); left: dP/du = (-1, -1/2, 0). Averaged, the
    // two would give (0, -1, 0) on the line.
    auto corner = [](real_t p_x, real_t p_y) { return flat(p_x, p_y, Math::abs(p_x), p_y + Math::abs(p_x) / 2); };
    TestMesh mesh;
    mesh.face({corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)});
    mesh.face({corner(-1, 0), corner(0, 0), corner(0, 1), corner(-1, 1)});
    ASSERT_TRUE(mesh.generate());
    const real_t r5 = 1 / Math::sqrt(5.0f);
    for (int c = 0; c < 4; c++) {
        EXPECT_TRUE(frame_is(mesh.result(0, c), Vector3(2 * r5, -r5, 0), Vector3(0, 1, 0), true)) << c;
        EXPECT_TRUE(frame_is(mesh.result(1, c), Vector3(-2 * r5, -r5, 0), Vector3(0, 1, 0), false)) << c;
        EXPECT_FLOAT_EQ(mesh.result(1, c).magnitude_s, Math::sqrt(1.25f));
    }
}

TEST(TangentSpace, SharedVerticesAverageByAngleUnlessPastTheThreshold) {
    // Two triangles around the origin with one UV each, joined along the edge to (0, 1, 0). A has
    // dP/du = (1, 0, 0) and a right angle at the origin; B has dP/du = (1, 1, 0) (length sqrt 2) and
    // 45 degrees there; at (0, 1, 0) the angles are the other way round. Both have dP/dv = (0, 1, 0).
    TestMesh mesh;
    mesh.face({flat(0, 0, 0, 0), flat(1, 0, 1, 0), flat(0, 1, 0, 1)});
    mesh.face({flat(0, 0, 0, 0), flat(0, 1, 0, 1), flat(-1, 1, -1, 2)});
    ASSERT_TRUE(mesh.generate());
    // Origin: 2 (1, 0, 0) + (1, 1, 0) / sqrt 2 = (2.707107, 0.707107), over its length 2.797933.
    const Vector3 at_origin(0.967544f, 0.252723f, 0);
    // (0, 1, 0): (1, 0, 0) + 2 (1, 1, 0) / sqrt 2 = (2.414214, 1.414214), over the same length.
    const Vector3 at_top(0.862856f, 0.505449f, 0);
    EXPECT_TRUE(frame_is(mesh.result(0, 0), at_origin, Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(mesh.result(1, 0), at_origin, Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(mesh.result(0, 2), at_top, Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(mesh.result(1, 1), at_top, Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(mesh.result(0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(mesh.result(1, 2), Vector3(Math_SQRT12, Math_SQRT12, 0), Vector3(0, 1, 0), true));
    // The magnitudes average by the same weights: (2 x 1 + 1 x sqrt 2) / 3 at the origin.
    EXPECT_NEAR(mesh.result(0, 0).magnitude_s, 1.138071f, 1e-5f);
    EXPECT_NEAR(mesh.result(0, 0).magnitude_t, 1, 1e-6f);

    // The two directions lie 45 degrees apart: a 30 degree threshold gives each its own frame.
    TestMesh strict = mesh;
    strict.results.clear();
    ASSERT_TRUE(strict.generate(30));
    EXPECT_TRUE(frame_is(strict.result(0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(strict.result(1, 0), Vector3(Math_SQRT12, Math_SQRT12, 0), Vector3(0, 1, 0), true));
}

TEST(TangentSpace, DegenerateTrianglesBorrowOrFallBack) {
    // G: u = y, v = -x, so dP/du = (0, 1, 0), dP/dv = (-1, 0, 0). D has its corners on the x axis (no
    // area): its corner at G's vertex (1, 0, 0) takes G's frame, its others a frame from the normal
    // alone; and it adds nothing to G's frame, though its UVs have an area.
    TestMesh no_area;
    no_area.face({flat(0, 0, 0, 0), flat(1, 0, 0, -1), flat(0, 1, 1, 0)});
    no_area.face({flat(1, 0, 0, -1), flat(1, 0, 3, 3), flat(2, 0, 2, 0)});
    ASSERT_TRUE(no_area.generate());
    for (int c = 0; c < 3; c++) {
        EXPECT_TRUE(frame_is(no_area.result(0, c), Vector3(0, 1, 0), Vector3(-1, 0, 0), true)) << c;
    }
    EXPECT_TRUE(frame_is(no_area.result(1, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0), true));
    EXPECT_TRUE(frame_is(no_area.result(1, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), true));
    EXPECT_TRUE(frame_is(no_area.result(1, 2), Vector3(1, 0, 0), Vector3(0, 1, 0), true));

    // R is G again. Z's UVs lie on a line: it takes R's handedness through their shared edge, so its
    // corners there join R's frame; its own corner (1, 1, 0) has no direction and gets the normal's
    // perpendicular with a right-handed bitangent.
    TestMesh no_uv_area;
    no_uv_area.face({flat(0, 0, 0, 0), flat(1, 0, 0, -1), flat(0, 1, 1, 0)});
    no_uv_area.face({flat(1, 0, 0, -1), flat(1, 1, 0.5f, -0.5f), flat(0, 1, 1, 0)});
    ASSERT_TRUE(no_uv_area.generate());
    EXPECT_TRUE(frame_is(no_uv_area.result(1, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0), true));
    EXPECT_TRUE(frame_is(no_uv_area.result(1, 2), Vector3(0, 1, 0), Vector3(-1, 0, 0), true));
    EXPECT_TRUE(frame_is(no_uv_area.result(1, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), true));
}

TEST(TangentSpace, NothingToWorkOnFailsAndOddFacesAreSkipped) {
    TestMesh empty;
    EXPECT_FALSE(empty.generate());

    // A pentagon and a segment are skipped; alone they leave no triangle.
    TestMesh odd;
    odd.face({flat(0, 0, 0, 0), flat(1, 0, 1, 0), flat(1, 1, 1, 1), flat(0, 1, 0, 1), flat(-1, 0, 0, 0)});
    odd.face({flat(0, 0, 0, 0), flat(1, 0, 1, 0)});
    EXPECT_FALSE(odd.generate());
    EXPECT_TRUE(odd.results.empty());
    odd.face({flat(0, 0, 0, 0), flat(1, 0, 1, 0), flat(0, 1, 0, 1)});
    ASSERT_TRUE(odd.generate());
    EXPECT_EQ(odd.results.size(), 3u);
    EXPECT_TRUE(frame_is(odd.result(2, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), true));

    TangentSpaceCallbacks missing; // no getters at all
    ReportCounter reports;
    EXPECT_FALSE(generate_tangent_space(missing, nullptr));
    EXPECT_EQ(reports.count(), 1);
}
