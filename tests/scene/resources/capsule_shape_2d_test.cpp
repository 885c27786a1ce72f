#include "scene/resources/capsule_shape_2d.h"

#include <gtest/gtest.h>

#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

// The server takes (radius, height) and answers its own get form, (height, radius): swapped back
// here so the tests read as what the capsule sent.
Vector2 sent_data(const Ref<Shape2D> &p_shape) {
    const Vector2 answer = Physics2DServer::get_singleton()->shape_get_data(p_shape->get_rid());
    return Vector2(answer.y, answer.x);
}

TEST(CapsuleShape2DTest, SendsRadiusThenHeightAndNeverANegativeHeight) {
    Ref<CapsuleShape2D> capsule;
    capsule.instance();
    EXPECT_EQ(capsule->get_height(), 20.0f);
    EXPECT_EQ(capsule->get_radius(), 10.0f);
    EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_type(capsule->get_rid()), Physics2DServer::SHAPE_CAPSULE);
    EXPECT_EQ(sent_data(capsule), Vector2(10, 20));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(capsule.ptr(), "changed", "changed");
    event_log().clear();
    capsule->set_height(-5);
    EXPECT_EQ(capsule->get_height(), 0.0f);
    EXPECT_EQ(sent_data(capsule), Vector2(10, 0));
    capsule->set_radius(-1); // the radius is not clamped
    EXPECT_EQ(sent_data(capsule), Vector2(-1, 0));
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);

    // A value from a file goes through the same setter.
    capsule->set("height", -7.0);
    EXPECT_EQ(capsule->get_height(), 0.0f);
}

TEST(CapsuleShape2DTest, OutlineHitTestAndBounds) {
    Ref<CapsuleShape2D> capsule;
    capsule.instance(); // radius 10, height 20: caps centred at y = +10 and y = -10
    Vector<Vector2> outline = capsule->_get_outline_points();
    ASSERT_EQ(outline.size(), 26);
    const struct {
        int index;
        Vector2 point;
    } expected[] = {
            {0, Vector2(0, 20)},   // the top of the upper cap
            {6, Vector2(10, 10)},  // the side where the upper cap ends
            {7, Vector2(10, -10)}, // the seam: the same direction from the lower cap
            {13, Vector2(0, -20)}, // the bottom of the lower cap
            {19, Vector2(-10, -10)},
            {20, Vector2(-10, 10)},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_NEAR(outline[e.index].x, e.point.x, 1e-4);
        EXPECT_NEAR(outline[e.index].y, e.point.y, 1e-4);
    }

    EXPECT_TRUE(capsule->_edit_hit_test(Vector2(0, 0), 0));
    EXPECT_FALSE(capsule->_edit_hit_test(Vector2(0, 25), 0));
    EXPECT_FALSE(capsule->_edit_hit_test(Vector2(11, 0), 100)); // the tolerance is not used
    EXPECT_EQ(capsule->get_rect(), Rect2(-10, -20, 20, 40));
    EXPECT_EQ(capsule->get_enclosing_radius(), 20.0f);
}

} // namespace
