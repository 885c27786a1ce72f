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

} // namespace
