#include "scene/2d/collision_shape_2d.h"

#include <gtest/gtest.h>

#include "scene/resources/rectangle_shape_2d.h"

// The pick test of a collision shape is its shape's: a rectangle's bounds with the left and top
// edges in, the right and bottom ones out; without a shape nothing is ever picked.
TEST(CollisionShape2DTest, PointsArePickedInsideTheShapesHalfOpenBounds) {
    CollisionShape2D *node = memnew(CollisionShape2D);
    EXPECT_FALSE(node->_is_point_selected(Vector2(), 100));
    Ref<RectangleShape2D> rectangle;
    rectangle.instance();
    rectangle->set_extents(Vector2(10, 5));
    node->set_shape(rectangle);
    EXPECT_TRUE(node->_is_point_selected(Vector2(-10, -5), 0));
    EXPECT_TRUE(node->_is_point_selected(Vector2(9.9f, 4.9f), 0));
    EXPECT_FALSE(node->_is_point_selected(Vector2(10, 0), 0));
    EXPECT_FALSE(node->_is_point_selected(Vector2(0, 5), 50)); // the tolerance is not used
    memdelete(node);
}
