/*
 * Checks how the 2D polygon shapes pass their geometry to the physics server, and how hit tests
 * and bounds follow from it. The convex shape returns its points as they were given but sends them
 * on in reversed order here, while the concave shape takes its segments as consecutive pairs of
 * end points.
 */
#include "scene/resources/convex_polygon_shape_2d.h"

#include <gtest/gtest.h>

#include "scene/resources/concave_polygon_shape_2d.h"
#include "servers/physics_2d_server.h"
#include "tests/test_utils/report_counter.h"

namespace {

TEST(ConvexPolygonShape2D, TheServerGetsTheCornersCounterClockwise) {
    Ref<ConvexPolygonShape2D> shape;
    shape.instance();
    Vector<Vector2> clockwise; // with y down: (0,0) -> (10,0) -> (10,10) turns clockwise on screen
    clockwise.push_back(Vector2(0, 0));
    clockwise.push_back(Vector2(0, 10));
    clockwise.push_back(Vector2(10, 10));
    clockwise.push_back(Vector2(10, 0));
    shape->set_points(clockwise);
    ASSERT_EQ(shape->get_points().size(), 4);
    EXPECT_EQ(shape->get_points()[1], Vector2(0, 10)); // kept as given
    const PoolVector<Vector2> sent = Physics2DServer::get_singleton()->shape_get_data(shape->get_rid());
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0], Vector2(10, 0)); // reversed
    EXPECT_EQ(sent[3], Vector2(0, 0));
    EXPECT_EQ(shape->get_rect(), Rect2(0, 0, 10, 10));
    EXPECT_TRUE(shape->_edit_hit_test(Vector2(5, 5), 0));
    EXPECT_FALSE(shape->_edit_hit_test(Vector2(15, 5), 0));

    ReportCounter reports;
    Vector<Vector2> single; // its hull is the point alone
    single.push_back(Vector2(5, 5));
    // One point gives a hull of size 1, below the 3 needed, so the call is refused with a report
    // and the four earlier corners stay.
    shape->set_point_cloud(single);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"hull.size() < 3\" is true.");
    EXPECT_EQ(shape->get_points().size(), 4);
}

TEST(ConcavePolygonShape2D, SegmentsLiveOnTheServer) {
    Ref<ConcavePolygonShape2D> shape;
    shape.instance();
    EXPECT_EQ(shape->get_segments().size(), 0);
    PoolVector<Vector2> segments;
    segments.push_back(Vector2(0, 0));
    segments.push_back(Vector2(10, 0));
    shape->set_segments(segments);
    EXPECT_EQ(shape->get_segments().size(), 2);
    // The second argument is a tolerance: this point lies 1 away from the segment, within 2, while
    // the next lies 3 away and misses.
    EXPECT_TRUE(shape->_edit_hit_test(Vector2(5, 1), 2));
    EXPECT_FALSE(shape->_edit_hit_test(Vector2(5, 3), 2));
    EXPECT_EQ(shape->get_rect(), Rect2(0, 0, 10, 0));
}

} // namespace
