// The plane side of Geometry: plane sets of boxes, cylinders and capsules, and the convex meshes
// and corner points of plane sets.

#include "core/math/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class GeometryPlanes : public testing::Test {
protected:
    static std::vector<Plane> to_std_vector(const PoolVector<Plane> &p_planes) {
        PoolVector<Plane>::Read r = p_planes.read();
        return std::vector<Plane>(r.ptr(), r.ptr() + p_planes.size());
    }

    static PoolVector<Plane> pool(std::initializer_list<Plane> p_planes) {
        PoolVector<Plane> v;
        for (const Plane &p : p_planes) {
            v.push_back(p);
        }
        return v;
    }
};

testing::AssertionResult near_plane(const Plane &p_actual, const Plane &p_expected) {
    testing::AssertionResult normal = near(p_actual.normal, p_expected.normal, 1e-6f);
    if (!normal) {
        return normal;
    }
    if (!(std::fabs(p_actual.d - p_expected.d) <= 1e-6f)) {
        return testing::AssertionFailure() << "d " << p_actual.d << " is not " << p_expected.d;
    }
    return testing::AssertionSuccess();
}

} // namespace

// -- Plane sets -------------------------------------------------------------------------------------

TEST_F(GeometryPlanes, Box) {
    const std::vector<Plane> expected = {Plane(1, 0, 0, 1),  Plane(-1, 0, 0, 1), Plane(0, 1, 0, 2),
                                         Plane(0, -1, 0, 2), Plane(0, 0, 1, 3),  Plane(0, 0, -1, 3)};
    EXPECT_EQ(to_std_vector(Geometry::build_box_planes(Vector3(1, 2, 3))), expected);
}

TEST_F(GeometryPlanes, Cylinder) {
    const float c = std::cos(1.5707964f); // the quarter turn in single precision: about -4.4e-8
    std::vector<Plane> planes = to_std_vector(Geometry::build_cylinder_planes(1, 2, 4));
    ASSERT_EQ(planes.size(), 6u);
    EXPECT_EQ(planes[0], Plane(1, 0, 0, 1));
    EXPECT_EQ(planes[1], Plane(c, 1, 0, 1));
    EXPECT_TRUE(near_plane(planes[2], Plane(-1, 0, 0, 1)));
    EXPECT_TRUE(near_plane(planes[3], Plane(0, -1, 0, 1)));
    EXPECT_EQ(planes[4], Plane(0, 0, 1, 1));
    EXPECT_EQ(planes[5], Plane(0, 0, -1, 1));
    EXPECT_TRUE(std::signbit(planes[5].normal.x) && std::signbit(planes[5].normal.y)); // -A: negative zeros

    // Along X the sides turn in the y-z plane, cosine on y.
    planes = to_std_vector(Geometry::build_cylinder_planes(1, 2, 4, Vector3::AXIS_X));
    ASSERT_EQ(planes.size(), 6u);
    EXPECT_EQ(planes[0], Plane(0, 1, 0, 1));
    EXPECT_EQ(planes[1], Plane(0, c, 1, 1));
    EXPECT_EQ(planes[4], Plane(1, 0, 0, 1));

    // No sides: the caps stay.
    planes = to_std_vector(Geometry::build_cylinder_planes(1, 2, 0));
    EXPECT_EQ(planes, (std::vector<Plane>{Plane(0, 0, 1, 1), Plane(0, 0, -1, 1)}));
}

TEST_F(GeometryPlanes, Capsule) {
    std::vector<Plane> planes = to_std_vector(Geometry::build_capsule_planes(1, 2, 4, 2));
    ASSERT_EQ(planes.size(), 20u);
    const float h = 0.70710677f;
    EXPECT_EQ(planes[0], Plane(1, 0, 0, 1));
    EXPECT_TRUE(near_plane(planes[1], Plane(h, 0, h, 1.7071068f)));
    EXPECT_TRUE(near_plane(planes[2], Plane(h, 0, -h, 1.7071068f)));
    EXPECT_EQ(planes[3], Plane(0, 0, 1, 2));
    EXPECT_EQ(planes[4], Plane(0, 0, -1, 2));
    EXPECT_EQ(planes[5], Plane(std::cos(1.5707964f), 1, 0, 1));
    // Every side ends in the same two end planes.
    for (int side = 1; side < 4; side++) {
        EXPECT_TRUE(near_plane(planes[side * 5 + 3], Plane(0, 0, 1, 2)));
        EXPECT_TRUE(near_plane(planes[side * 5 + 4], Plane(0, 0, -1, 2)));
    }

    // One latitude: side plane and end planes only. No latitudes: side planes only.
    planes = to_std_vector(Geometry::build_capsule_planes(1, 2, 4, 1));
    ASSERT_EQ(planes.size(), 12u);
    EXPECT_EQ(planes[1], Plane(0, 0, 1, 2));
    EXPECT_EQ(to_std_vector(Geometry::build_capsule_planes(1, 2, 4, 0)).size(), 4u);
    EXPECT_EQ(to_std_vector(Geometry::build_capsule_planes(1, 2, 0, 2)).size(), 0u);
    EXPECT_EQ(to_std_vector(Geometry::build_capsule_planes(1, 2, 8, 2)).size(), 40u);

    // Along Y the cosine goes on z and the sine on x; the caps face +Y and -Y.
    planes = to_std_vector(Geometry::build_capsule_planes(1, 2, 4, 1, Vector3::AXIS_Y));
    ASSERT_EQ(planes.size(), 12u);
    EXPECT_EQ(planes[0], Plane(0, 0, 1, 1));
    EXPECT_EQ(planes[3], Plane(1, 0, std::cos(1.5707964f), 1));
    EXPECT_EQ(planes[1], Plane(0, 1, 0, 2));
    EXPECT_EQ(planes[2], Plane(0, -1, 0, 2));
}

TEST_F(GeometryPlanes, BadAxisIsReported) {
    for (int axis : {3, -1}) {
        SCOPED_TRACE(axis);
        ReportCounter reports;
        EXPECT_EQ(Geometry::build_cylinder_planes(1, 2, 8, axis).size(), 0);
        EXPECT_EQ(Geometry::build_capsule_planes(1, 2, 8, 2, axis).size(), 0);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].function, "build_cylinder_planes");
        EXPECT_EQ(reports.reports()[1].function, "build_capsule_planes");
        EXPECT_EQ(reports.last().file, "core/math/geometry.cpp");
        EXPECT_EQ(reports.last().error, "Index p_axis = " + std::to_string(axis) + " is out of bounds (3 = 3).");
    }
}

// -- Meshes and corner points -----------------------------------------------------------------------

TEST_F(GeometryPlanes, BoxMesh) {
    const Geometry::MeshData mesh = Geometry::convex_mesh_from_planes(Geometry::build_box_planes(Vector3(1, 2, 3)));
    ASSERT_EQ(mesh.faces.size(), 6);
    EXPECT_EQ(mesh.vertices.size(), 8);
    EXPECT_EQ(mesh.edges.size(), 12);

    for (int i = 0; i < mesh.vertices.size(); i++) {
        const Vector3 v = mesh.vertices[i];
        EXPECT_TRUE(near(v.abs(), Vector3(1, 2, 3), 1e-4f)) << to_std(v);
    }
    for (int f = 0; f < mesh.faces.size(); f++) {
        const Geometry::MeshData::Face &face = mesh.faces[f];
        ASSERT_EQ(face.indices.size(), 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(face.plane.distance_to(mesh.vertices[face.indices[i]]), 0, 1e-4f);
        }
        // Clockwise seen from outside.
        const Vector3 a = mesh.vertices[face.indices[0]];
        const Vector3 b = mesh.vertices[face.indices[1]];
        const Vector3 c = mesh.vertices[face.indices[2]];
        EXPECT_LT((b - a).cross(c - a).dot(face.plane.normal), 0) << "face " << f;
    }
    for (int e = 0; e < mesh.edges.size(); e++) {
        for (int other = e + 1; other < mesh.edges.size(); other++) {
            const bool same = (mesh.edges[e].a == mesh.edges[other].a && mesh.edges[e].b == mesh.edges[other].b) ||
                              (mesh.edges[e].a == mesh.edges[other].b && mesh.edges[e].b == mesh.edges[other].a);
            EXPECT_FALSE(same) << "edges " << e << " and " << other;
        }
    }
}

TEST_F(GeometryPlanes, UnboundedAndNearlyParallelMeshes) {
    // One plane: its 2048-wide square around the point nearest the origin.
    Geometry::MeshData mesh = Geometry::convex_mesh_from_planes(pool({Plane(0, 0, 1, 5)}));
    ASSERT_EQ(mesh.faces.size(), 1);
    ASSERT_EQ(mesh.vertices.size(), 4);
    EXPECT_EQ(mesh.edges.size(), 4);
    EXPECT_EQ(mesh.faces[0].plane, Plane(0, 0, 1, 5));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(mesh.vertices[i].abs(), Vector3(1024, 1024, 5));
    }

    // Planes facing nearly the same way leave each other's squares whole.
    const Plane tilted(Vector3(0.1f, 0, 1).normalized(), 5);
    mesh = Geometry::convex_mesh_from_planes(pool({Plane(0, 0, 1, 5), tilted}));
    ASSERT_EQ(mesh.faces.size(), 2);
    EXPECT_EQ(mesh.faces[0].indices.size(), 4);
    EXPECT_EQ(mesh.faces[1].indices.size(), 4);
    EXPECT_EQ(mesh.vertices.size(), 8);

    // A plane set whose region is empty gives no face, and no plane none either.
    mesh = Geometry::convex_mesh_from_planes(pool({Plane(0, 0, 1, -1), Plane(0, 0, -1, -1)}));
    EXPECT_EQ(mesh.faces.size(), 0);
    EXPECT_EQ(Geometry::convex_mesh_from_planes(PoolVector<Plane>()).vertices.size(), 0);
}

TEST_F(GeometryPlanes, CornerPoints) {
    const std::vector<Plane> box = to_std_vector(Geometry::build_box_planes(Vector3(1, 2, 3)));
    const Vector<Vector3> corners = Geometry::convex_points_from_planes(box.data(), 6, 0.00001f);
    ASSERT_EQ(corners.size(), 8); // the 12 triples with two parallel planes give nothing
    // Triples from the last planes first: (-Z, -Y, -X) is the first without a parallel pair.
    EXPECT_EQ(corners[0], Vector3(-1, -2, -3));
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(corners[i].abs(), Vector3(1, 2, 3));
        EXPECT_EQ(corners.find(corners[i]), i); // eight different corners
    }

    // A fourth plane through the corner (1, 1, 1) makes it reachable from three triples.
    const Plane corner_planes[4] = {Plane(1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, 0, 1, 1),
                                    Plane(Vector3(1, 1, 0).normalized(), std::sqrt(2.0f))};
    const Vector<Vector3> repeated = Geometry::convex_points_from_planes(corner_planes, 4, 0.001f);
    ASSERT_EQ(repeated.size(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(near(repeated[i], Vector3(1, 1, 1), 1e-5f));
    }

    EXPECT_EQ(Geometry::convex_points_from_planes(box.data(), 0, 0.00001f).size(), 0);
    EXPECT_EQ(Geometry::convex_points_from_planes(nullptr, -3, 0.00001f).size(), 0);
}
