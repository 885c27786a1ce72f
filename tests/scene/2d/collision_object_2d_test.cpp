/*
 * Checks how a collision object maps shape owners to the flat shape list of the physics server.
 * Shapes are added and removed through owner ids, then the node's indices and counts are compared
 * with what the server holds. The later tests cover an owner object that is freed early, the
 * limits of layer bits, and a collision shape node that registers itself with whichever object is
 * its parent.
 */
#include "scene/2d/collision_object_2d.h"

#include <gtest/gtest.h>

#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class CollisionObject2DTest : public Physics2DTreeTest {
protected:
    // Gives a new resource on each call, so two shapes added to one owner are distinct.
    static Ref<Shape2D> circle() {
        Ref<CircleShape2D> shape;
        shape.instance();
        return shape;
    }
};

TEST_F(CollisionObject2DTest, ShapeIndicesStayDenseAcrossOwners) {
    StaticBody2D *body = memnew(StaticBody2D);
    Physics2DServer *ps = Physics2DServer::get_singleton();
    const uint32_t a = body->create_shape_owner(nullptr);
    const uint32_t b = body->create_shape_owner(nullptr);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    body->shape_owner_add_shape(a, circle());
    body->shape_owner_add_shape(a, circle());
    body->shape_owner_add_shape(b, circle());
    // Owner a holds indices 0 and 1, so the first shape of b comes at 2.
    EXPECT_EQ(body->shape_owner_get_shape_index(b, 0), 2);
    // Removing index 0 shifts the later ones down by one: the remaining shape of a becomes 0 and
    // that of b becomes 1.
    body->shape_owner_remove_shape(a, 0);
    EXPECT_EQ(body->shape_owner_get_shape_index(a, 0), 0);
    EXPECT_EQ(body->shape_owner_get_shape_index(b, 0), 1);
    EXPECT_EQ(body->get_total_shape_count(), 2);
    EXPECT_EQ(ps->body_get_shape_count(body->get_rid()), 2);
    EXPECT_EQ(body->shape_find_owner(1), b);

    // Ids: the largest plus one, not recycled from the middle.
    const uint32_t c = body->create_shape_owner(nullptr);
    body->remove_shape_owner(b);
    // Ids 0 and 2 remain, so the next is 2 + 1 = 3 and the gap at 1 stays. Once 3 itself is
    // removed the largest is 2 again, which is why 3 comes back below.
    EXPECT_EQ(body->create_shape_owner(nullptr), 3u);
    body->remove_shape_owner(3);
    EXPECT_EQ(body->create_shape_owner(nullptr), 3u);
    (void)c;

    // Created only now, so it counts just the two failing lookups: one shape is left, so index 7
    // is out of range, and owner 42 was never created.
    ReportCounter reports;
    EXPECT_EQ(body->shape_find_owner(7), CollisionObject2D::NO_OWNER);
    EXPECT_EQ(body->shape_owner_get_shape_count(42), 0);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"!shapes.has(p_owner)\" is true. Returned: 0");
    memdelete(body);
}

TEST_F(CollisionObject2DTest, OwnerObjectIsResolvedByIdAndLayerBitsAreBounded) {
    StaticBody2D *body = memnew(StaticBody2D);
    Node *owner = memnew(Node);
    const uint32_t id = body->create_shape_owner(owner);
    EXPECT_EQ(body->shape_owner_get_owner(id), owner);
    memdelete(owner);
    EXPECT_EQ(body->shape_owner_get_owner(id), nullptr); // no dangling pointer, no report

    body->set_collision_layer_bit(31, true);
    // Bit 31 is 2147483648; the extra 1 is bit 0, which was already set on the new body.
    EXPECT_EQ(body->get_collision_layer(), 2147483649u);
    ReportCounter reports;
    body->set_collision_layer_bit(32, true);
    body->set_collision_mask_bit(-1, true);
    EXPECT_FALSE(body->get_collision_layer_bit(40));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().message, "Collision layer bit must be between 0 and 31 inclusive.");
    EXPECT_EQ(body->get_collision_layer(), 2147483649u);
    memdelete(body);
}

TEST_F(CollisionObject2DTest, CollisionShapeHoldsOneOwnerOnItsParent) {
    Area2D *area = memnew(Area2D);
    StaticBody2D *body = memnew(StaticBody2D);
    Physics2DServer *ps = Physics2DServer::get_singleton();
    CollisionShape2D *cs = memnew(CollisionShape2D);
    cs->set_shape(circle());
    cs->set_position(Vector2(4, 5));
    // Neither parent ever joins the scene tree here: parenting alone registers the shape with the
    // server.
    area->add_child(cs);
    EXPECT_EQ(ps->area_get_shape_count(area->get_rid()), 1);
    EXPECT_EQ(ps->area_get_shape_transform(area->get_rid(), 0).elements[2], Vector2(4, 5));
    EXPECT_EQ(area->shape_owner_get_owner(area->shape_find_owner(0)), cs);

    area->remove_child(cs); // moved to another collision object: the owner moves with it
    EXPECT_EQ(ps->area_get_shape_count(area->get_rid()), 0);
    body->add_child(cs);
    EXPECT_EQ(ps->body_get_shape_count(body->get_rid()), 1);
    cs->set_shape(Ref<Shape2D>()); // an owner without shapes
    EXPECT_EQ(ps->body_get_shape_count(body->get_rid()), 0);
    // Frees the collision shape as well, since it is now a child of the body.
    memdelete(body);
    memdelete(area);
}

} // namespace
