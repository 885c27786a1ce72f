#include "core/math/polygon_partitioner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/math/math_test_utils.h"

namespace {

PartitionPolygon polygon(std::initializer_list<Vector2> p_points, bool p_hole = false) {
    PartitionPolygon poly;
    EXPECT_TRUE(poly.init((int64_t)p_points.size()));
    int64_t i = 0;
    for (const Vector2 &p : p_points) {
        poly[i++] = p;
    }
    poly.set_hole(p_hole);
    return poly;
}

// One edge's share of twice the signed area.
double signed_area2(const Vector2 &p_a, const Vector2 &p_b) {
    return (double)p_a.x * p_b.y - (double)p_b.x * p_a.y;
}

std::vector<Vector2> points_of(const PartitionPolygon &p_poly) {
    return std::vector<Vector2>(p_poly.get_points(), p_poly.get_points() + p_poly.get_point_count());
}

} // namespace

TEST(PolygonPartitioner, Predicates) {
    const Vector2 a(0, 0), b(1, 0), c(1, 1);
    EXPECT_TRUE(PolygonPartitioner::is_convex(a, b, c));
    EXPECT_FALSE(PolygonPartitioner::is_reflex(a, b, c));
    EXPECT_TRUE(PolygonPartitioner::is_reflex(c, b, a));
    EXPECT_FALSE(PolygonPartitioner::is_convex(a, b, Vector2(2, 0))); // collinear: neither
    EXPECT_FALSE(PolygonPartitioner::is_reflex(a, b, Vector2(2, 0)));

    EXPECT_TRUE(PolygonPartitioner::is_inside(a, b, c, Vector2(0.75f, 0.25f)));
    EXPECT_TRUE(PolygonPartitioner::is_inside(a, b, c, Vector2(0.5f, 0))); // on an edge
    EXPECT_FALSE(PolygonPartitioner::is_inside(a, b, c, Vector2(0.25f, 0.75f)));

    // The cone of a convex corner is the wedge between its edges; a reflex corner's is the rest.
    EXPECT_TRUE(PolygonPartitioner::in_cone(Vector2(0, 1), a, b, Vector2(1, 1)));
    EXPECT_FALSE(PolygonPartitioner::in_cone(Vector2(0, 1), a, b, Vector2(-1, -1)));
    EXPECT_TRUE(PolygonPartitioner::in_cone(b, a, Vector2(0, 1), Vector2(-1, -1)));

    EXPECT_TRUE(PolygonPartitioner::segments_intersect(a, c, Vector2(0, 1), b));             // crossing
    EXPECT_TRUE(PolygonPartitioner::segments_intersect(a, Vector2(2, 0), b, Vector2(1, 1))); // touching
    EXPECT_FALSE(PolygonPartitioner::segments_intersect(a, b, b, c));                        // shared end
    EXPECT_FALSE(PolygonPartitioner::segments_intersect(a, b, Vector2(0, 1), c));            // apart
}

TEST(PolygonPartitioner, Orientation) {
    PartitionPolygon ccw = polygon({Vector2(0, 0), Vector2(1, 0), Vector2(1, 1)});
    EXPECT_EQ(ccw.get_orientation(), PartitionPolygon::ORIENTATION_CCW);
    ccw.set_orientation(PartitionPolygon::ORIENTATION_CW);
    EXPECT_EQ(points_of(ccw), (std::vector<Vector2>{Vector2(1, 1), Vector2(1, 0), Vector2(0, 0)}));
    EXPECT_EQ(ccw.get_orientation(), PartitionPolygon::ORIENTATION_CW);

    PartitionPolygon line = polygon({Vector2(0, 0), Vector2(1, 1), Vector2(2, 2)});
    EXPECT_EQ(line.get_orientation(), PartitionPolygon::ORIENTATION_NONE);
    line.set_orientation(PartitionPolygon::ORIENTATION_CW);
    EXPECT_EQ(line[0], Vector2(0, 0)); // untouched
    EXPECT_EQ(PartitionPolygon().get_orientation(), PartitionPolygon::ORIENTATION_NONE);

    // Copies own their points.
    PartitionPolygon copy = ccw;
    copy[0] = Vector2(9, 9);
    EXPECT_EQ(ccw[0], Vector2(1, 1));
    EXPECT_FALSE(copy.init(-1));
    EXPECT_EQ(copy.get_point_count(), 0);
}

TEST(PolygonPartitioner, BridgeHoles) {
    List<PartitionPolygon> in, out;

    // No hole: the polygons pass through; an empty list is a success too.
    EXPECT_TRUE(PolygonPartitioner::bridge_holes(in, out));
    EXPECT_EQ(out.size(), 0);

    in.push_back(polygon({Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4)}));
    in.push_back(polygon({Vector2(1, 1), Vector2(1, 3), Vector2(3, 3), Vector2(3, 1)}, true));
    ASSERT_TRUE(PolygonPartitioner::bridge_holes(in, out));
    ASSERT_EQ(out.size(), 1);
    // From the hole's rightmost point (3, 3) to the outer vertex it sees at the smallest angle.
    EXPECT_EQ(points_of(out.front()->get()),
              (std::vector<Vector2>{Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(3, 3), Vector2(3, 1),
                                    Vector2(1, 1), Vector2(1, 3), Vector2(3, 3), Vector2(4, 4), Vector2(0, 4)}));
    EXPECT_FALSE(out.front()->get().is_hole());

    // A hole right of every outer vertex cannot be bridged; the output is left as it was.
    List<PartitionPolygon> unreachable;
    unreachable.push_back(polygon({Vector2(0, 0), Vector2(4, 0), Vector2(4, 4), Vector2(0, 4)}));
    unreachable.push_back(polygon({Vector2(5, 1), Vector2(5, 3), Vector2(6, 3)}, true));
    EXPECT_FALSE(PolygonPartitioner::bridge_holes(unreachable, out));
    EXPECT_EQ(out.size(), 1);
}

TEST(PolygonPartitioner, PartitionConvex) {
    List<PartitionPolygon> parts;

    // Convex, degenerate and empty polygons are their own single part.
    EXPECT_TRUE(PolygonPartitioner::partition_convex(PartitionPolygon(), parts));
    EXPECT_TRUE(PolygonPartitioner::partition_convex(polygon({Vector2(0, 0), Vector2(0, 0), Vector2(0, 0)}), parts));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.back()->get().get_point_count(), 3);

    // A star with five reflex corners: convex parts that cover it exactly.
    parts.clear();
    PartitionPolygon star;
    ASSERT_TRUE(star.init(10));
    for (int i = 0; i < 10; i++) {
        const float angle = (float)i * (float)Math_TAU / 10.0f;
        const float radius = (i % 2) ? 1.0f : 3.0f;
        star[i] = Vector2(radius * std::cos(angle), radius * std::sin(angle));
    }
    ASSERT_TRUE(PolygonPartitioner::partition_convex(star, parts));
    EXPECT_GE(parts.size(), 4); // a part clears at most two reflex corners
    double area = 0;
    for (const List<PartitionPolygon>::Element *E = parts.front(); E; E = E->next()) {
        const PartitionPolygon &part = E->get();
        const int64_t n = part.get_point_count();
        for (int64_t i = 0; i < n; i++) {
            EXPECT_FALSE(PolygonPartitioner::is_reflex(part[(i + n - 1) % n], part[i], part[(i + 1) % n]));
            area += signed_area2(part[i], part[(i + 1) % n]);
        }
    }
    double star_area = 0;
    for (int i = 0; i < 10; i++) {
        star_area += signed_area2(star[i], star[(i + 1) % 10]);
    }
    EXPECT_NEAR(area, star_area, 1e-4);

    // A polygon whose every corner turns the wrong way or holds another vertex has no ear.
    parts.clear();
    EXPECT_FALSE(PolygonPartitioner::partition_convex(
        polygon({Vector2(0, 0), Vector2(4, 4), Vector2(4, 0), Vector2(0, 4), Vector2(2, 5)}), parts));
    EXPECT_EQ(parts.size(), 0);
}
