#include "core/math/face3.h"

#include <gtest/gtest.h>

#include "tests/core/math/math_test_utils.h"

namespace {
const Face3 TRIANGLE(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 4, 0));
}

TEST(Face3, ClosestPointByRegion) {
    struct Case {
        Vector3 point;
        Vector3 closest;
    };
    const Case cases[] = {
        {Vector3(1, 1, 5), Vector3(1, 1, 0)},   // over the inside: straight down
        {Vector3(-2, -3, 1), Vector3(0, 0, 0)}, // beyond the corner at the origin
        {Vector3(7, -1, 0), Vector3(4, 0, 0)},  // beyond the corner on x
        {Vector3(-1, 9, 0), Vector3(0, 4, 0)},  // beyond the corner on y
        {Vector3(2, -3, 0), Vector3(2, 0, 0)},  // beyond the edge on the x axis
        {Vector3(-3, 1, 2), Vector3(0, 1, 0)},  // beyond the edge on the y axis
        {Vector3(3, 3, -1), Vector3(2, 2, 0)},  // beyond the slanted edge
        {Vector3(5, 1, 0), Vector3(4, 0, 0)},   // beyond the slanted edge, clamped to its end
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(near(TRIANGLE.closest_point_to(c.point), c.closest, 1e-5f)) << to_std(c.point);
    }
    EXPECT_EQ(TRIANGLE.get_closest_point_to(Vector3(1, 1, 0)), Vector3(1, 1, 0));
}

TEST(Face3, PlaneThroughTheCorners) {
    const Plane p = TRIANGLE.get_plane();
    EXPECT_TRUE(near(p.normal, Vector3(0, 0, 1)) || near(p.normal, Vector3(0, 0, -1)));
    EXPECT_EQ(p.d, 0);
    EXPECT_EQ(Face3(Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(3, 3, 3)).get_plane(), Plane(0, 0, 0, 0));
}
