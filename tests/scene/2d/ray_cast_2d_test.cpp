/*
 * Checks a 2D ray-cast node against real physics bodies in a scene tree. The fixture puts one
 * disabled ray at the origin, and the tests place shapes across its path, step physics so that the
 * shapes can be found, and then read the result stored in the ray. That result is written either
 * by a physics frame, when the ray is enabled, or by a forced cast, so a test that moves a shape
 * must step frames before it casts again. Coordinates grow downwards, so a smaller y is nearer to
 * the ray's start.
 */
#include "scene/2d/ray_cast_2d.h"

#include <gtest/gtest.h>

#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-3f;

class RayCast2DTest : public Physics2DTreeTest {
protected:
    RayCast2D *ray = nullptr;

    // A ray at the origin casting 50 down (the default), added to the root.
    void SetUp() override {
        Physics2DTreeTest::SetUp();
        ray = memnew(RayCast2D);
        root()->add_child(ray);
    }

    // A wall whose top face lies at y = p_top, across the ray.
    StaticBody2D *wall_at(float p_top) {
        // The rectangle is given by half its size, so the centre sits 10 below the top face:
        // wall_at(20) puts the centre at y = 30 and the wall spans 20 to 40.
        StaticBody2D *wall = with_rectangle(memnew(StaticBody2D), Vector2(100, 10), Vector2(0, p_top + 10));
        root()->add_child(wall);
        return wall;
    }
};

TEST_F(RayCast2DTest, ANewRayIsDisabledAndCastsDownAtBodies) {
    // Made through ClassDB, so the registered class is what gets tested. It does not enter the
    // tree, so the test has to delete it itself.
    RayCast2D *fresh = Object::cast_to<RayCast2D>(ClassDB::instance("RayCast2D"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->is_enabled());
    EXPECT_EQ(fresh->get_cast_to(), Vector2(0, 50));
    EXPECT_EQ(fresh->get_collision_mask(), 1u);
    EXPECT_TRUE(fresh->get_exclude_parent_body());
    EXPECT_TRUE(fresh->is_collide_with_bodies_enabled());
    EXPECT_FALSE(fresh->is_collide_with_areas_enabled());
    EXPECT_FALSE(fresh->is_colliding());
    EXPECT_EQ(fresh->get_collider(), nullptr);
    memdelete(fresh);
}

TEST_F(RayCast2DTest, AnEnabledRayReportsTheFirstHitEachFrameAndKeepsThePointAfterAMiss) {
    StaticBody2D *wall = wall_at(20);
    physics_frame(); // the wall reaches the broad phase
    ray->set_enabled(true);
    physics_frame();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), wall);
    EXPECT_EQ(ray->get_collider_shape(), 0);
    EXPECT_NEAR(ray->get_collision_point().x, 0, EPS);
    EXPECT_NEAR(ray->get_collision_point().y, 20, EPS);
    EXPECT_NEAR(ray->get_collision_normal().x, 0, EPS);
    // The normal points out of the top face, back towards the ray, and up is negative y.
    EXPECT_NEAR(ray->get_collision_normal().y, -1, EPS);

    // The centre at 500 puts the top face at 490, well past the ray's end at y = 50.
    wall->set_position(Vector2(0, 500));
    // As with the new wall above, one frame is allowed for the move to reach the physics side and
    // one for a cast that sees it.
    physics_frames(2);
    EXPECT_FALSE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), nullptr);
    EXPECT_NEAR(ray->get_collision_point().y, 20, EPS); // from the last hit
    EXPECT_NEAR(ray->get_collision_normal().y, -1, EPS);

    wall->set_position(Vector2(0, 40)); // top face at 30
    physics_frames(2);
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_NEAR(ray->get_collision_point().y, 30, EPS);
    ray->set_enabled(false); // clears the flag only
    EXPECT_FALSE(ray->is_colliding());
    EXPECT_NEAR(ray->get_collision_point().y, 30, EPS);
}

TEST_F(RayCast2DTest, AForcedCastWorksOnADisabledRayAndTheFramesLeaveItAlone) {
    StaticBody2D *wall = wall_at(20);
    physics_frame();
    ray->set_cast_to(Vector2(0, 100));
    ray->force_raycast_update();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), wall);

    wall->set_position(Vector2(0, 500));
    physics_frames(2);
    EXPECT_TRUE(ray->is_colliding()); // disabled: nobody cast again
    ray->force_raycast_update();
    EXPECT_FALSE(ray->is_colliding());
}

TEST_F(RayCast2DTest, TheParentBodyIsExcludedUntilTheExceptionsAreCleared) {
    // The ray hangs under a body whose shape lies across it, 20 below the body's origin.
    StaticBody2D *holder = memnew(StaticBody2D);
    Ref<RectangleShape2D> shape;
    shape.instance();
    // Half a height of 10 around y = 30 makes the shape span 20 to 40, inside the ray's reach of
    // 50, so only the exception can keep the ray from hitting it.
    shape->set_extents(Vector2(50, 10));
    CollisionShape2D *holder_shape = memnew(CollisionShape2D);
    holder_shape->set_shape(shape);
    holder_shape->set_position(Vector2(0, 30));
    holder->add_child(holder_shape);
    root()->add_child(holder);
    RayCast2D *held = memnew(RayCast2D);
    holder->add_child(held);
    physics_frame();

    held->force_raycast_update();
    EXPECT_FALSE(held->is_colliding());
    // Clearing empties the whole list, including the entry for the parent, so the holder becomes a
    // target although the exclude property has not been touched.
    held->clear_exceptions();
    held->force_raycast_update();
    ASSERT_TRUE(held->is_colliding());
    EXPECT_EQ(held->get_collider(), holder);

    held->set_exclude_parent_body(false); // no change: the RID is gone already
    held->set_exclude_parent_body(true);  // puts it back
    held->force_raycast_update();
    EXPECT_FALSE(held->is_colliding());
    // The entry made through the property is the same one these calls work on: it can be removed
    // by object and put back by RID.
    held->remove_exception(holder);
    held->force_raycast_update();
    EXPECT_TRUE(held->is_colliding());
    held->add_exception_rid(holder->get_rid());
    held->force_raycast_update();
    EXPECT_FALSE(held->is_colliding());
}

TEST_F(RayCast2DTest, AnExcludedBodyFreedLaterLeavesTheOtherExceptionsInPlace) {
    // "gone" is excepted first, so every lookup in the exceptions passes it; once freed, its
    // memory goes to a body made next. The near wall stays excepted: the ray reaches the far one.
    StaticBody2D *gone = with_rectangle(memnew(StaticBody2D), Vector2(10, 10), Vector2(500, 0));
    root()->add_child(gone);
    // The near wall spans 10 to 30 and the far one 30 to 50, so without exceptions the ray meets
    // the near wall first.
    StaticBody2D *near_wall = wall_at(10);
    StaticBody2D *far_wall = wall_at(30);
    ray->add_exception(gone);
    ray->add_exception(near_wall);
    // Copied while the body still exists, because the RID is needed below to name the freed body's
    // entry.
    const RID gone_rid = gone->get_rid();
    memdelete(gone);
    // Placed at x = -500, off the ray's path, so it can change the result only by disturbing the
    // exceptions.
    StaticBody2D *newcomer = with_rectangle(memnew(StaticBody2D), Vector2(10, 10), Vector2(-500, 0));
    root()->add_child(newcomer);
    physics_frame();

    ray->force_raycast_update();
    ASSERT_TRUE(ray->is_colliding());
    EXPECT_EQ(ray->get_collider(), far_wall);
    EXPECT_NEAR(ray->get_collision_point().y, 30, EPS);
    // The freed body's RID is still found and taken out by its id.
    ray->remove_exception_rid(gone_rid);
    // Only the freed body's entry may go. The near wall is still excepted, so the answer stays the
    // same.
    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), far_wall);
    ray->remove_exception(near_wall);
    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), near_wall);
}

TEST_F(RayCast2DTest, AreasAreHitOnlyWhenAsked) {
    StaticBody2D *wall = wall_at(40);
    // The area spans y = 10 to 20, in front of the wall at 40, so the ray must pass through it to
    // report the wall.
    Area2D *area = with_rectangle(memnew(Area2D), Vector2(100, 5), Vector2(0, 15));
    root()->add_child(area);
    physics_frame();

    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), wall);
    ray->set_collide_with_areas(true);
    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), area);
    EXPECT_NEAR(ray->get_collision_point().y, 10, EPS);
    // With both kinds switched off nothing can be hit, though both shapes still lie in the path.
    ray->set_collide_with_bodies(false);
    ray->set_collide_with_areas(false);
    ray->force_raycast_update();
    EXPECT_FALSE(ray->is_colliding());

    ray->set_collide_with_bodies(true);
    // The value 2 sets only the second bit, which shares nothing with layer 1.
    ray->set_collision_mask(2); // the wall is on layer 1
    ray->force_raycast_update();
    EXPECT_FALSE(ray->is_colliding());
}

TEST_F(RayCast2DTest, BadArgumentsAreReportedAndChangeNothing) {
    {
        ReportCounter reports;
        // The two calls step just outside the range at either end, and the getter must report as
        // well as answer false.
        ray->set_collision_mask_bit(32, true);
        EXPECT_FALSE(ray->get_collision_mask_bit(-1));
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.last().message, "Collision mask bit must be between 0 and 31 inclusive.");
        EXPECT_EQ(ray->get_collision_mask(), 1u);
    }
    // The highest bit must survive next to the default one: 1 | (1 << 31) is 0x80000001.
    ray->set_collision_mask_bit(31, true);
    EXPECT_TRUE(ray->get_collision_mask_bit(31));
    EXPECT_EQ(ray->get_collision_mask(), 0x80000001u);

    StaticBody2D *wall = wall_at(20);
    physics_frame();
    Node2D *not_a_body = memnew(Node2D);
    root()->add_child(not_a_body);
    {
        ReportCounter reports;
        ray->add_exception(not_a_body); // ignored silently
        ray->remove_exception(not_a_body);
        EXPECT_EQ(reports.count(), 0);
        // Unlike an object of the wrong class, null is reported, once per call.
        ray->add_exception(nullptr);
        ray->remove_exception(nullptr);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Parameter \"p_object\" is null.");
    }
    // Shows that the bad calls left the exceptions alone, and leaves a known hit for the check
    // outside the tree.
    ray->force_raycast_update();
    EXPECT_EQ(ray->get_collider(), wall);

    // Outside the tree there is no world: the last result stays.
    root()->remove_child(ray);
    {
        ReportCounter reports;
        ray->force_raycast_update();
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"w2d.is_null()\" is true.");
    }
    EXPECT_TRUE(ray->is_colliding());
    // A removed child is no longer freed with its former parent, so the ray goes back under the
    // root.
    root()->add_child(ray);
}

} // namespace
