/*
 * Exercises the behaviour 2D shapes share: collision queries against another shape, the solver
 * bias, the lifetime of the server's shape and the default hit test. Most tests use circles of
 * radius 10, which touch when their centres are 20 apart, so the expected answers follow from the
 * distance alone. Each query takes a transform per shape, and the swept forms add a motion for
 * each. Error paths are read from a ReportCounter, which has to exist before the failing call.
 */
#include "scene/resources/shape_2d.h"

#include <gtest/gtest.h>

#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "servers/physics_2d_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Ref<CircleShape2D> circle(real_t p_radius) {
    Ref<CircleShape2D> shape;
    shape.instance();
    shape->set_radius(p_radius);
    return shape;
}

Transform2D at(real_t p_x, real_t p_y) {
    return Transform2D(0, Vector2(p_x, p_y));
}

// The radii add up to 20, so centres 15 apart overlap and centres 30 apart leave a gap of 10.
TEST(Shape2DTest, CollideAnswersOverlapAndSweptOverlap) {
    Ref<CircleShape2D> a = circle(10);
    Ref<CircleShape2D> b = circle(10);
    EXPECT_TRUE(a->collide(at(0, 0), b, at(15, 0)));
    EXPECT_FALSE(a->collide(at(0, 0), b, at(30, 0)));
    // Apart at rest, but A's motion carries it into B.
    EXPECT_TRUE(a->collide_with_motion(at(0, 0), Vector2(20, 0), b, at(30, 0), Vector2()));
    // Moving along y never closes the gap along x: the centres stay at least 30 apart, more than
    // the 20 needed.
    EXPECT_FALSE(a->collide_with_motion(at(0, 0), Vector2(0, 20), b, at(30, 0), Vector2()));
    // The other shape's motion counts too.
    EXPECT_TRUE(a->collide_with_motion(at(0, 0), Vector2(), b, at(30, 0), Vector2(-20, 0)));
}

TEST(Shape2DTest, ContactsComeInPairsThisShapeFirst) {
    struct Case {
        const char *name;
        Ref<Shape2D> other;
        Transform2D other_xform;
        Vector2 on_this;
        // Both points are in the common space of the two transforms, not local to a shape: the
        // other circle's near side is at 5, where its own space would say -10.
        Vector2 on_other;
    };
    // Circle r 10 at the origin against a circle r 10 at x 15: the deepest points along x are
    // (10, 0) on this one and 15 - 10 = 5 on the other; the same turned to -y.
    const Case cases[] = {
            {"circle", circle(10), at(15, 0), Vector2(10, 0), Vector2(5, 0)},
            {"circle moved", circle(10), at(0, -15), Vector2(0, -10), Vector2(0, -5)},
    };
    Ref<CircleShape2D> self = circle(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Array contacts = self->collide_and_get_contacts(at(0, 0), c.other, c.other_xform);
        // One contact is two entries in a flat Array. The assert stops the test here because both
        // are indexed next.
        ASSERT_EQ(contacts.size(), 2);
        EXPECT_EQ(contacts[0].get_type(), Variant::VECTOR2);
        const Vector2 on_this = contacts[0];
        const Vector2 on_other = contacts[1];
        EXPECT_NEAR(on_this.x, c.on_this.x, 1e-4);
        EXPECT_NEAR(on_this.y, c.on_this.y, 1e-4);
        EXPECT_NEAR(on_other.x, c.on_other.x, 1e-4);
        EXPECT_NEAR(on_other.y, c.on_other.y, 1e-4);
    }

    // Apart: an empty Array, not nil.
    Array none = self->collide_and_get_contacts(at(0, 0), circle(10), at(30, 0));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(self->collide_with_motion_and_get_contacts(at(0, 0), Vector2(), circle(10), at(30, 0), Vector2())
                        .empty());
    // The motion ends at x 25, only 5 from the other centre, so the sweep overlaps although the
    // shapes start apart.
    Array swept = self->collide_with_motion_and_get_contacts(at(0, 0), Vector2(25, 0), circle(10), at(30, 0),
                                                             Vector2());
    EXPECT_FALSE(swept.empty());
    // Entries come in pairs, so the count stays even, and 32 entries allow at most 16 contacts.
    EXPECT_EQ(swept.size() % 2, 0);
    EXPECT_LE(swept.size(), 32);
}

TEST(Shape2DTest, NullOtherShapeIsReported) {
    Ref<CircleShape2D> self = circle(10);
    ReportCounter reports;
    EXPECT_FALSE(self->collide(Transform2D(), Ref<Shape2D>(), Transform2D()));
    EXPECT_FALSE(self->collide_with_motion(Transform2D(), Vector2(), Ref<Shape2D>(), Transform2D(), Vector2()));
    Array contacts = self->collide_and_get_contacts(Transform2D(), Ref<Shape2D>(), Transform2D());
    Array swept = self->collide_with_motion_and_get_contacts(Transform2D(), Vector2(), Ref<Shape2D>(),
                                                             Transform2D(), Vector2());
    EXPECT_TRUE(contacts.empty());
    EXPECT_TRUE(swept.empty());
    // The reports are in call order, so the indexes below match the four queries above. The
    // boolean queries answer false and the contact queries an empty Array.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"p_shape.is_null()\" is true. Returned: false");
    EXPECT_EQ(reports.error(1), "Condition \"p_shape.is_null()\" is true. Returned: false");
    EXPECT_EQ(reports.error(2), "Condition \"p_shape.is_null()\" is true. Returned: Array()");
    EXPECT_EQ(reports.error(3), "Condition \"p_shape.is_null()\" is true. Returned: Array()");
    EXPECT_EQ(reports.reports()[0].function, "collide");
    EXPECT_EQ(reports.reports()[3].function, "collide_with_motion_and_get_contacts");
    EXPECT_EQ(reports.reports()[0].file, "scene/resources/shape_2d.cpp");
}

TEST(Shape2DTest, SolverBiasIsStoredAndSentUnclamped) {
    Ref<CircleShape2D> shape = circle(10);
    EXPECT_EQ(shape->get_custom_solver_bias(), 0.0f);
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(shape.ptr(), "changed", "changed");
    event_log().clear();
    // The value has to come back as 5 from the resource, from the server and through the property,
    // so a clamp on any of these paths would show.
    shape->set_custom_solver_bias(5.0f);
    EXPECT_EQ(shape->get_custom_solver_bias(), 5.0f);
    EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_custom_solver_bias(shape->get_rid()), 5.0f);
    EXPECT_TRUE(event_log().events.empty()); // the bias announces nothing
    memdelete(logger);
    EXPECT_EQ(shape->get("custom_solver_bias"), Variant(5.0f));
}

TEST(Shape2DTest, LastReferenceFreesTheServerShape) {
    // Declared outside the block so that the id outlives the shape. Leaving the block drops the
    // only reference, which must free the server's shape too.
    RID rid;
    {
        Ref<CircleShape2D> shape = circle(10);
        rid = shape->get_rid();
        EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_type(rid), Physics2DServer::SHAPE_CIRCLE);
    }
    ReportCounter reports;
    // A freed id gets the fallback type SHAPE_CUSTOM and one error report. The counter starts just
    // before this query, so the report belongs to it.
    EXPECT_EQ(Physics2DServer::get_singleton()->shape_get_type(rid), Physics2DServer::SHAPE_CUSTOM);
    EXPECT_EQ(reports.count(), 1);
}

// Extents are half sizes: (2, 3) gives a rectangle from (-2, -3) with size (4, 6), so x = -2 is
// inside and x = 2 is not, even with a tolerance of 100.
TEST(Shape2DTest, DefaultHitTestIsTheBoundsRectangle) {
    Ref<RectangleShape2D> box;
    box.instance();
    box->set_extents(Vector2(2, 3));
    EXPECT_TRUE(box->_edit_hit_test(Vector2(-2, -3), 0)); // position inclusive
    EXPECT_FALSE(box->_edit_hit_test(Vector2(2, 0), 100)); // end exclusive, tolerance unused
    EXPECT_TRUE(box->_edit_hit_test(Vector2(1.9f, 2.9f), 0));
}

} // namespace
