/*
 * Checks that collision objects keep the physics server in step with their own state. The tests
 * change a node through its setters, then read the result back from the node and, through the
 * node's RID, from PhysicsServer. Shapes hang from shape owners, which are numbered slots on the
 * object, while the server knows only one flat list of shapes, so much of the code follows how
 * owner ids and server indices move apart as shapes come and go. Space and global transform are
 * tied to the scene tree, so those checks depend on when a node enters, moves and leaves.
 */
#include "scene/3d/collision_object.h"

#include <gtest/gtest.h>

#include "scene/3d/area.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

PhysicsServer *ps() {
    return PhysicsServer::get_singleton();
}

// Makes a new resource on each call, so shapes held at the same time have different RIDs and can
// be told apart on the server.
Ref<Shape> sphere(float p_radius) {
    Ref<SphereShape> shape;
    shape.instance();
    shape->set_radius(p_radius);
    return shape;
}

Array ints(std::initializer_list<int> p_values) {
    Array array;
    for (int v : p_values) {
        (void)array.push_back(v);
    }
    return array;
}

using CollisionObjectTest = SceneTreeTest;

// The body stays outside the tree throughout: layers, mask and instance id reach the server
// without a space.
TEST_F(CollisionObjectTest, NewBodyDefaultsAndLayerBits) {
    StaticBody *body = memnew(StaticBody);
    EXPECT_EQ(body->get_collision_layer(), 1u);
    EXPECT_EQ(body->get_collision_mask(), 1u);
    EXPECT_TRUE(body->is_ray_pickable());
    EXPECT_FALSE(body->get_capture_input_on_drag());
    // Calling by name reaches the bound form, which returns an Array; the C++ method fills a List
    // passed by pointer.
    EXPECT_EQ(body->call("get_shape_owners"), Variant(Array()));
    EXPECT_EQ(ps()->body_get_object_instance_id(body->get_rid()), (uint32_t)body->get_instance_id());

    body->set_collision_layer_bit(31, true);
    // Bit 31 joins the default bit 0: 0x80000000 | 1 = 0x80000001, so the value has to be handled
    // as unsigned.
    EXPECT_EQ(body->get_collision_layer(), 0x80000001u);
    EXPECT_EQ(ps()->body_get_collision_layer(body->get_rid()), 0x80000001u);
    body->set_collision_layer_bit(0, false);
    EXPECT_EQ(body->get_collision_layer(), 0x80000000u);
    {
        ReportCounter reports;
        body->set_collision_mask_bit(32, true);
        body->set_collision_mask_bit(-1, true);
        EXPECT_FALSE(body->get_collision_layer_bit(-1));
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.reports()[0].message, "Collision mask bit must be between 0 and 31 inclusive.");
        EXPECT_EQ(reports.reports()[2].message, "Collision layer bit must be between 0 and 31 inclusive.");
    }
    EXPECT_EQ(body->get_collision_mask(), 1u);
    // One call overwrites both values: the layer goes from 0x80000000 and the mask from 1, both to
    // 5 (bits 0 and 2).
    body->_set_layers(5);
    EXPECT_EQ(body->get_collision_layer(), 5u);
    EXPECT_EQ(body->get_collision_mask(), 5u);
    memdelete(body);
}

TEST_F(CollisionObjectTest, ShapeOwnersKeepServerIndicesConsecutive) {
    StaticBody *body = memnew(StaticBody);
    Node *a = memnew(Node);
    Node *b = memnew(Node);
    const uint32_t first = body->create_shape_owner(a);
    const uint32_t second = body->create_shape_owner(b);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);

    Ref<Shape> p = sphere(1), q = sphere(2), r = sphere(3);
    body->shape_owner_add_shape(0, p);
    body->shape_owner_add_shape(1, r);
    // Adding alternates between the owners on purpose. Server indices follow the order of adding,
    // not the owner: p is 0, r is 1 and q is 2, so owner 0 holds indices 0 and 2.
    body->shape_owner_add_shape(0, q);
    EXPECT_EQ(body->shape_owner_get_shape_index(0, 0), 0);
    EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 1);
    EXPECT_EQ(body->shape_owner_get_shape_index(0, 1), 2);
    EXPECT_EQ(ps()->body_get_shape_count(body->get_rid()), 3);

    // Removing p closes the gap at server index 0: r moves from 1 to 0 and q from 2 to 1. Within
    // owner 0, q also moves from position 1 to 0.
    body->shape_owner_remove_shape(0, 0);
    EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 0);
    EXPECT_EQ(body->shape_owner_get_shape_index(0, 0), 1);
    EXPECT_EQ(body->get_total_subshapes(), 2);
    EXPECT_EQ(ps()->body_get_shape(body->get_rid(), 0), r->get_rid());
    EXPECT_EQ(ps()->body_get_shape(body->get_rid(), 1), q->get_rid());
    EXPECT_EQ(body->shape_find_owner(1), 0u);

    {
        ReportCounter reports;
        // With two shapes left, index 2 is one past the end; the answer is the all-ones id, plus a
        // report.
        EXPECT_EQ(body->shape_find_owner(2), 0xFFFFFFFFu);
        // Both arguments are bad here, and the report names the owner, so the owner is checked
        // before the shape.
        body->shape_owner_add_shape(7, Ref<Shape>());
        body->shape_owner_add_shape(0, Ref<Shape>());
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(1), "Condition \"!shapes.has(p_owner)\" is true.");
        EXPECT_EQ(reports.error(2), "Condition \"p_shape.is_null()\" is true.");
    }
    EXPECT_EQ(body->get_total_subshapes(), 2);

    // The creating object is looked up by id: once freed, the owner names nothing.
    EXPECT_EQ(body->shape_owner_get_owner(1), b);
    memdelete(b);
    EXPECT_EQ(body->shape_owner_get_owner(1), nullptr);

    body->remove_shape_owner(1);
    EXPECT_EQ(body->create_shape_owner(nullptr), 1u); // the largest id in use plus one
    // Owner 1 is still in use, so the next id is 1 + 1 = 2 and the freed id 0 is not filled.
    body->remove_shape_owner(0);
    EXPECT_EQ(body->create_shape_owner(nullptr), 2u);
    // The remaining shapes r and q went with their owners, and the two new owners are empty.
    EXPECT_EQ(ps()->body_get_shape_count(body->get_rid()), 0);
    memdelete(a);
    memdelete(body);
}

TEST_F(CollisionObjectTest, BodiesAndAreasJoinAndLeaveTheSpaceWithTheTree) {
    StaticBody *body = memnew(StaticBody);
    Area *area = memnew(Area);
    Spatial *holder = memnew(Spatial);
    holder->set_translation(Vector3(0, 2, 0));
    holder->add_child(body);
    holder->add_child(area);
    body->set_translation(Vector3(1, 0, 0));
    EXPECT_FALSE(ps()->body_get_space(body->get_rid()).is_valid());

    root()->add_child(holder);
    const RID space = root()->get_world()->get_space();
    EXPECT_EQ(ps()->body_get_space(body->get_rid()), space);
    EXPECT_EQ(ps()->area_get_space(area->get_rid()), space);
    // The server gets the global transform: the holder's (0, 2, 0) plus the body's own (1, 0, 0).
    EXPECT_EQ(Transform(ps()->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)).origin,
              Vector3(1, 2, 0));

    // Moves reach the server at the tree's transform flush.
    holder->set_translation(Vector3(0, 3, 0));
    // Only the holder was moved, yet both children must be updated, since their global transforms
    // depend on it.
    tree->flush_transform_notifications();
    EXPECT_EQ(Transform(ps()->body_get_state(body->get_rid(), PhysicsServer::BODY_STATE_TRANSFORM)).origin,
              Vector3(1, 3, 0));
    EXPECT_EQ(ps()->area_get_transform(area->get_rid()).origin, Vector3(0, 3, 0));

    root()->remove_child(holder);
    EXPECT_FALSE(ps()->body_get_space(body->get_rid()).is_valid());
    EXPECT_FALSE(ps()->area_get_space(area->get_rid()).is_valid());
    memdelete(holder);
}

TEST_F(CollisionObjectTest, CollisionShapeOwnsOneOwnerOfItsParent) {
    StaticBody *body = memnew(StaticBody);
    CollisionShape *a = memnew(CollisionShape);
    CollisionShape *b = memnew(CollisionShape);
    Ref<BoxShape> box;
    box.instance();
    a->set_shape(box);
    a->set_disabled(true); // stored, sent when parented
    b->set_translation(Vector3(0, 1, 0));
    body->add_child(a);
    body->add_child(b);
    EXPECT_EQ(body->call("get_shape_owners"), Variant(ints({0, 1})));
    EXPECT_TRUE(body->is_shape_owner_disabled(0));
    EXPECT_EQ(body->shape_owner_get_owner(0), a);
    // Both children have an owner, but b has no shape yet, so only a's box counts.
    EXPECT_EQ(ps()->body_get_shape_count(body->get_rid()), 1);

    Ref<Shape> ball = sphere(0.5);
    b->set_shape(ball);
    b->set_shape(ball); // the same: nothing
    EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 1);
    root()->add_child(body);
    // No flush follows: a child shape's local move reaches the server at once, unlike a move of
    // the body itself.
    b->set_translation(Vector3(0, 2, 0));
    EXPECT_EQ(ps()->body_get_shape_transform(body->get_rid(), 1).origin, Vector3(0, 2, 0));

    body->remove_child(a);
    EXPECT_EQ(body->call("get_shape_owners"), Variant(ints({1})));
    // Owner 1 keeps its id while its ball drops from server index 1 to 0, because a's box left
    // with owner 0.
    EXPECT_EQ(body->shape_owner_get_shape_index(1, 0), 0);
    b->set_shape(Ref<Shape>()); // empties the owner, keeps it
    EXPECT_EQ(body->shape_owner_get_shape_count(1), 0);
    EXPECT_EQ(body->shape_owner_get_transform(1).origin, Vector3(0, 2, 0));
    // Detached from the body, a must be freed by itself; b is still a child and goes with the
    // body.
    memdelete(a);
    root()->remove_child(body);
    memdelete(body);
}

} // namespace
