/*
 * Checks that a 2D circle shape sends its radius to the physics server, at construction and again
 * on a later change, and that its hit test and bounds follow from that radius.
 */
#include "scene/resources/circle_shape_2d.h"

#include <gtest/gtest.h>

#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(CircleShape2DTest, SendsItsRadiusAsAReal) {
    Ref<CircleShape2D> shape;
    shape.instance();
    const RID rid = shape->get_rid();
    EXPECT_EQ(shape->get_radius(), 10.0f);
    EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_type(rid), Physics2DServer::SHAPE_CIRCLE);
    Variant data = Physics2DServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data.get_type(), Variant::REAL);
    EXPECT_EQ(data, Variant(10.0));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(shape.ptr(), "changed", "changed");
    // Events logged before this point are dropped, so the count of 1 below belongs to set_radius
    // alone.
    event_log().clear();
    shape->set_radius(-2); // no clamp
    EXPECT_EQ(event_log().events.size(), 1u);
    memdelete(logger);
    EXPECT_EQ(shape->get_radius(), -2.0f);
    EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_data(rid), Variant(-2.0));
}

TEST(CircleShape2DTest, HitTestAndBounds) {
    Ref<CircleShape2D> shape;
    shape.instance();
    shape->set_radius(5);
    // (3, 4) lies at distance 5 exactly: a miss without tolerance.
    EXPECT_FALSE(shape->_edit_hit_test(Vector2(3, 4), 0));
    // The tolerance extends the reach to 5.5, so distance 5 now hits.
    EXPECT_TRUE(shape->_edit_hit_test(Vector2(3, 4), 0.5));
    EXPECT_TRUE(shape->_edit_hit_test(Vector2(0, 0), 0));
    // The size is twice the radius: -5 to 5 on both axes.
    EXPECT_EQ(shape->get_rect(), Rect2(-5, -5, 10, 10));
    EXPECT_EQ(shape->get_enclosing_radius(), 5.0f);
}

} // namespace
