#include "scene/resources/segment_shape_2d.h"

#include <gtest/gtest.h>

#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

Variant server_data(const Ref<Shape2D> &p_shape) {
    return Physics2DServer::get_singleton()->shape_get_data(p_shape->get_rid());
}

TEST(SegmentShape2DTest, EndPointsTravelPackedInARect2) {
    Ref<SegmentShape2D> segment;
    segment.instance();
    EXPECT_EQ(segment->get_a(), Vector2(0, 0));
    EXPECT_EQ(segment->get_b(), Vector2(0, 10));
    EXPECT_EQ(server_data(segment), Variant(Rect2(0, 0, 0, 10)));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(segment.ptr(), "changed", "changed");
    event_log().clear();
    segment->set_a(Vector2(1, 2));
    segment->set_b(Vector2(3, 4));
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    // Position a, size b: the end points, not a rectangle from a to b.
    EXPECT_EQ(server_data(segment), Variant(Rect2(1, 2, 3, 4)));

    EXPECT_EQ(segment->get_rect(), Rect2(1, 2, 2, 2));
    EXPECT_FLOAT_EQ(segment->get_enclosing_radius(), Vector2(4, 6).length());
}

TEST(SegmentShape2DTest, HitTestMeasuresToTheNearestPointOfTheSegment) {
    Ref<SegmentShape2D> segment;
    segment.instance(); // (0, 0) to (0, 10)
    EXPECT_TRUE(segment->_edit_hit_test(Vector2(1, 5), 1.5));
    EXPECT_FALSE(segment->_edit_hit_test(Vector2(1, 5), 1.0)); // strictly less
    // Beyond the end: measured to the end point (0, 10), 5 away.
    EXPECT_FALSE(segment->_edit_hit_test(Vector2(0, 15), 4.9));
    EXPECT_TRUE(segment->_edit_hit_test(Vector2(0, 15), 5.1));
    // A zero-length segment measures to its first end.
    segment->set_b(Vector2(0, 0));
    EXPECT_TRUE(segment->_edit_hit_test(Vector2(0, 0.5f), 1.0));
}

} // namespace
