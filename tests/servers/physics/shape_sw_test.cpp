#include "servers/physics/shape_sw.h"

#include <gtest/gtest.h>

#include "tests/test_utils/report_counter.h"

namespace {

TEST(ConvexPolygonShapeSWTest, WithoutVerticesThereIsNoSupportFeature) {
    ConvexPolygonShapeSW hull;
    hull.set_data(PoolVector<Vector3>());
    Vector3 supports[ShapeSW::MAX_SUPPORTS];
    int amount = 5;
    ShapeSW::SupportKind kind = ShapeSW::SUPPORT_FACE;
    ReportCounter reports;
    hull.get_supports(Vector3(0, 1, 0), ShapeSW::MAX_SUPPORTS, supports, amount, kind);
    EXPECT_EQ(amount, 0);
    ASSERT_EQ(reports.count(), 1);
    const Report r = reports.last();
    EXPECT_EQ(r.function, "get_supports");
    EXPECT_EQ(r.file, "servers/physics/shape_sw.cpp");
    EXPECT_EQ(r.error, "Condition \"vc == 0\" is true.");
    EXPECT_EQ(r.message, "Convex polygon shape has no vertices.");
}

void count_face(void *p_count, ShapeSW *) {
    ++*static_cast<int *>(p_count);
}

TEST(ConcavePolygonShapeSWTest, AnEmptyArrayAfterAMeshLeavesNoTriangles) {
    ConcavePolygonShapeSW mesh;
    PoolVector<Vector3> corners;
    for (const Vector3 &v : {Vector3(-1, 0, -1), Vector3(1, 0, -1), Vector3(0, 0, 1)}) {
        corners.push_back(v);
    }
    mesh.set_data(corners);
    ASSERT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 3);

    mesh.set_data(PoolVector<Vector3>());
    EXPECT_EQ(mesh.get_aabb(), AABB());
    EXPECT_EQ(PoolVector<Vector3>(mesh.get_data()).size(), 0);
    int culled = 0;
    mesh.cull(AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)), count_face, &culled);
    EXPECT_EQ(culled, 0);
    Vector3 point, normal;
    EXPECT_FALSE(mesh.intersect_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), point, normal));
}

} // namespace
