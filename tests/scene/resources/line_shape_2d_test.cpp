/*
 * Checks that a 2D line shape passes its normal and distance on to the physics server, and that
 * the editor's hit test and bounds follow the two drawn segments, not the endless line. Server
 * data is read back through the shape's RID as a two-element array, normal first.
 */
#include "scene/resources/line_shape_2d.h"

#include <gtest/gtest.h>

#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(LineShape2DTest, SendsNormalAndDistanceAsAnArray) {
    Ref<LineShape2D> line;
    line.instance();
    const RID rid = line->get_rid();
    EXPECT_EQ(line->get_normal(), Vector2(0, -1));
    EXPECT_EQ(line->get_d(), 0.0f);
    Array data = Physics2DServer::get_singleton()->shape_get_data(rid);
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0], Variant(Vector2(0, -1)));
    EXPECT_EQ(data[1], Variant(0.0));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(line.ptr(), "changed", "changed");
    event_log().clear();
    line->set_normal(Vector2(0, -2)); // not normalised
    line->set_d(3);
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    data = Physics2DServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data[0], Variant(Vector2(0, -2)));
    EXPECT_EQ(data[1], Variant(3.0));
}

TEST(LineShape2DTest, HitTestAndBoundsFollowThePicture) {
    Ref<LineShape2D> line;
    line.instance(); // the tangent segment runs from (100, 0) to (-100, 0), the normal one to (0, -30)
    EXPECT_TRUE(line->_edit_hit_test(Vector2(50, 1), 2));
    // The point is 1 unit from the tangent segment, and the comparison is strict: a tolerance of 2
    // hits, while a tolerance equal to the distance misses.
    EXPECT_FALSE(line->_edit_hit_test(Vector2(50, 1), 1));
    EXPECT_TRUE(line->_edit_hit_test(Vector2(1, -20), 1.5)); // beside the normal segment
    EXPECT_FALSE(line->_edit_hit_test(Vector2(0, 40), 5));
    EXPECT_EQ(line->get_rect(), Rect2(-100, -30, 200, 30));

    line->set_d(5); // p = (0, -5)
    EXPECT_EQ(line->get_rect(), Rect2(-100, -35, 200, 30)); // from the normal tip up to the tangent at y = -5
    EXPECT_EQ(line->get_enclosing_radius(), 5.0f);
}

} // namespace
