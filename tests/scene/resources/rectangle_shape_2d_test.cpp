/*
 * Checks that a rectangle shape made through ClassDB sends its extents to the 2D physics server on
 * creation and on every set, and derives its bounds and radius from them.
 */
#include "scene/resources/rectangle_shape_2d.h"

#include <gtest/gtest.h>

#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

Variant server_data(const Ref<Shape2D> &p_shape) {
    return Physics2DServer::get_singleton()->shape_get_data(p_shape->get_rid());
}

TEST(RectangleShape2DTest, SendsItsExtentsOnEverySet) {
    Ref<RectangleShape2D> box(Object::cast_to<RectangleShape2D>(ClassDB::instance("RectangleShape2D")));
    ASSERT_TRUE(box.is_valid());
    EXPECT_EQ(box->get_extents(), Vector2(10, 10));
    EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_type(box->get_rid()), Physics2DServer::SHAPE_RECTANGLE);
    EXPECT_EQ(server_data(box), Variant(Vector2(10, 10)));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(box.ptr(), "changed", "changed");
    event_log().clear();
    box->set_extents(Vector2(-3, 4)); // stored and sent unchecked
    box->set_extents(Vector2(-3, 4)); // the same value announces again
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    EXPECT_EQ(server_data(box), Variant(Vector2(-3, 4)));

    box->set_extents(Vector2(3, 4));
    // Extents are half sizes: (3, 4) puts the corner at (-3, -4) with size 6 by 8, and the radius
    // is the half diagonal, sqrt(9 + 16) = 5.
    EXPECT_EQ(box->get_rect(), Rect2(-3, -4, 6, 8));
    EXPECT_FLOAT_EQ(box->get_enclosing_radius(), 5.0f);
}

} // namespace
