/*
 * Checks the script forms of the 3D space queries, which take a parameter object and return arrays
 * or dictionaries. SetUp builds a server with three overlapping static boxes in a row and a query
 * box that dips into all of them, so result sizes can be worked out by hand. The tests then vary
 * the maximum, the exclusions and the query object to see that results are limited, duplicates
 * collapse, and invalid input gives an empty result with one error.
 */
#include "servers/physics_server.h"

#include <gtest/gtest.h>

#include "servers/physics/physics_server_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The script forms of the space queries, over the built-in server: a plane and three small boxes.
class PhysicsScriptQueriesTest : public testing::Test {
protected:
    PhysicsServerSW *ps = nullptr;
    RID space;
    RID box_shape;
    Ref<PhysicsShapeQueryParameters> query;

    void SetUp() override {
        ps = memnew(PhysicsServerSW);
        ps->init();
        space = ps->space_create();
        ps->space_set_active(space, true);
        box_shape = ps->shape_create(PhysicsServer::SHAPE_BOX);
        // Half extents of 0.5, so each box is a unit cube with its top face at y = 0.5.
        ps->shape_set_data(box_shape, Vector3(0.5f, 0.5f, 0.5f));
        for (int i = 0; i < 3; i++) {
            const RID b = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
            ps->body_add_shape(b, box_shape, Transform(), false);
            // Centres at x = 0, 0.5 and 1 make neighbours overlap by half. Only bodies[0] covers x
            // below 0, which the ray test relies on.
            ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(i * 0.5f, 0, 0)));
            ps->body_set_space(b, space);
            bodies[i] = b;
        }
        query = Ref<PhysicsShapeQueryParameters>(memnew(PhysicsShapeQueryParameters));
        query->set_shape_rid(box_shape);
        // The query box's bottom is at 0.9 - 0.5 = 0.4, a depth of 0.1 into the boxes, and its x
        // range of 0 to 1 overlaps all three.
        query->set_transform(Transform(Basis(), Vector3(0.5f, 0.9f, 0)));
    }
    void TearDown() override {
        // Lets go of the query object while the server still exists.
        query = Ref<PhysicsShapeQueryParameters>();
        ps->finish();
        memdelete(ps);
    }
    RID bodies[3];
    // Asks the server again for each query instead of keeping a pointer.
    PhysicsDirectSpaceState *state() { return ps->space_get_direct_state(space); }
};

TEST_F(PhysicsScriptQueriesTest, ShapeQueryParametersStartWithTheirDefaults) {
    Ref<PhysicsShapeQueryParameters> fresh(memnew(PhysicsShapeQueryParameters));
    EXPECT_EQ(fresh->get_collision_mask(), 2147483647u);
    EXPECT_EQ(fresh->get_margin(), 0.0f);
    EXPECT_TRUE(fresh->is_collide_with_bodies_enabled());
    EXPECT_FALSE(fresh->is_collide_with_areas_enabled());
    EXPECT_TRUE(fresh->get_shape_rid().is_null());
    Array exclude;
    ASSERT_EQ(exclude.push_back(bodies[1]), OK);
    ASSERT_EQ(exclude.push_back(bodies[1]), OK);
    fresh->set_exclude(exclude);
    // The same body named twice is stored once.
    EXPECT_EQ(fresh->get_exclude().size(), 1);
}

TEST_F(PhysicsScriptQueriesTest, IntersectShapeAndCollideShapeReturnAtMostWhatWasAsked) {
    EXPECT_EQ(state()->_intersect_shape(query, 32).size(), 3);
    EXPECT_EQ(state()->_intersect_shape(query, 2).size(), 2);
    // Each box meets the query box on its top face: four contacts each, pairs of points.
    EXPECT_EQ(state()->_collide_shape(query, 4).size(), 8);
    // Three boxes with four contacts each give 12 pairs, or 24 points, which is below the maximum
    // of 32 pairs.
    EXPECT_EQ(state()->_collide_shape(query, 32).size(), 24);
    // The maximum counts pairs, so 1 still yields two points.
    const Array pairs = state()->_collide_shape(query, 1);
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_NEAR(((Vector3)pairs[0]).y, 0.4f, 1e-4f); // on the query shape
    EXPECT_NEAR(((Vector3)pairs[1]).y, 0.5f, 1e-4f); // on the body
}

TEST_F(PhysicsScriptQueriesTest, HugeAndNegativeMaximaAreClampedOrRefused) {
    ReportCounter reports;
    // A maximum far beyond what a query can return is cut, not allocated as asked.
    EXPECT_EQ(state()->_collide_shape(query, 0x7FFFFFFF).size(), 24);
    EXPECT_EQ(state()->_intersect_shape(query, 0x7FFFFFFF).size(), 3);
    EXPECT_EQ(reports.count(), 0);
    // The origin lies inside bodies[0], so the empty result comes from the negative maximum and
    // not from the position. This call and the next report one error each.
    EXPECT_EQ(state()->_intersect_point(Vector3(0, 0, 0), -1, Array(), 0x7FFFFFFF, true, false).size(), 0);
    EXPECT_EQ(state()->_collide_shape(query, -3).size(), 0);
    EXPECT_EQ(reports.count(), 2);
    // A maximum of zero is empty as well, at a point where a body would be found.
    EXPECT_EQ(state()->_intersect_point(Vector3(0, 0, 0), 0, Array(), 0x7FFFFFFF, true, false).size(), 0);
}

TEST_F(PhysicsScriptQueriesTest, RayAndRestInfoDictionariesAndNullQueries) {
    // At x = -0.25 the ray meets only bodies[0], whose top face is at 0.5; bodies[1] begins at x =
    // 0.
    Dictionary hit = state()->_intersect_ray(Vector3(-0.25f, 5, 0), Vector3(-0.25f, -5, 0), Array(), 0x7FFFFFFF, true, false);
    ASSERT_EQ(hit.size(), 6);
    EXPECT_EQ((RID)hit["rid"], bodies[0]);
    EXPECT_NEAR(((Vector3)hit["position"]).y, 0.5f, 1e-4f);
    Array exclude;
    ASSERT_EQ(exclude.push_back(bodies[0]), OK);
    ASSERT_EQ(exclude.push_back(bodies[0]), OK);
    // Named twice, excluded once: the ray then meets nothing.
    EXPECT_TRUE(state()->_intersect_ray(Vector3(-0.25f, 5, 0), Vector3(-0.25f, -5, 0), exclude, 0x7FFFFFFF, true, false)
                        .empty());
    // The row of boxes ends at x = 1.5, so a ray at x = 9 passes them all.
    EXPECT_TRUE(state()->_intersect_ray(Vector3(9, 5, 0), Vector3(9, -5, 0), Array(), 0x7FFFFFFF, true, false).empty());

    const Dictionary rest = state()->_get_rest_info(query);
    EXPECT_EQ(rest.size(), 6);
    EXPECT_FALSE(rest.has("collider"));

    ReportCounter reports;
    // Each of the four forms answers a null query with an empty result and one report, hence the
    // count of 4.
    EXPECT_TRUE(state()->_intersect_shape(Ref<PhysicsShapeQueryParameters>(), 4).empty());
    EXPECT_TRUE(state()->_cast_motion(Ref<PhysicsShapeQueryParameters>(), Vector3()).empty());
    EXPECT_TRUE(state()->_collide_shape(Ref<PhysicsShapeQueryParameters>(), 4).empty());
    EXPECT_TRUE(state()->_get_rest_info(Ref<PhysicsShapeQueryParameters>()).empty());
    EXPECT_EQ(reports.count(), 4);

    // From y = 5 the box moves up, away from the bodies, so nothing blocks it and both fractions
    // are 1.
    query->set_transform(Transform(Basis(), Vector3(0, 5, 0)));
    const Array fractions = state()->_cast_motion(query, Vector3(0, 1, 0));
    ASSERT_EQ(fractions.size(), 2);
    EXPECT_EQ((float)fractions[0], 1.0f);
    EXPECT_EQ((float)fractions[1], 1.0f);
}

} // namespace
