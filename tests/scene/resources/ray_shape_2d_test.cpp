/*
 * Checks that the 2D ray shape hands its length and slope flag to the physics server together, at
 * creation and after setters, and that its bounds and hit test reach past the bare ray line.
 */
#include "scene/resources/ray_shape_2d.h"

#include <gtest/gtest.h>

#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(RayShape2DTest, SendsBothKeysOnEverySet) {
    Ref<RayShape2D> ray;
    ray.instance();
    const RID rid = ray->get_rid();
    EXPECT_EQ(ray->get_length(), 20.0f);
    EXPECT_FALSE(ray->get_slips_on_slope());
    Dictionary data = Physics2DServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data.size(), 2);
    EXPECT_EQ(data["length"], Variant(20.0));
    EXPECT_EQ(data["slips_on_slope"], Variant(false));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(ray.ptr(), "changed", "changed");
    event_log().clear();
    ray->set_slips_on_slope(true);
    // A length of zero is stored and sent as it is, with a signal of its own.
    ray->set_length(0);
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    data = Physics2DServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["length"], Variant(0.0));
    EXPECT_EQ(data["slips_on_slope"], Variant(true));
}

TEST(RayShape2DTest, BoundsHoldTheArrowHead) {
    Ref<RayShape2D> ray;
    ray.instance();
    const Rect2 rect = ray->get_rect();
    EXPECT_FLOAT_EQ(rect.position.x, -2.828427f);
    EXPECT_FLOAT_EQ(rect.position.y, -2.828427f);
    EXPECT_FLOAT_EQ(rect.size.x, 2 * 2.828427f);
    EXPECT_FLOAT_EQ(rect.size.y, 20 + 2 * 2.828427f);
    EXPECT_EQ(ray->get_enclosing_radius(), 20.0f);
    // The default hit test: the bounds, end exclusive.
    EXPECT_TRUE(ray->_edit_hit_test(Vector2(0, 10), 0));
    // With the default length of 20 the bounds run from about -2.83 to 2.83 in x, so x = 3 falls
    // just outside although y = 10 is halfway along the ray.
    EXPECT_FALSE(ray->_edit_hit_test(Vector2(3, 10), 0));
}

} // namespace
