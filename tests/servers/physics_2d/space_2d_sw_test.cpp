/*
 * Checks the 2D space's direct queries and the body motion test against geometry small enough to
 * solve by hand. SetUp places a static box and floor, syncs the server and keeps the direct state;
 * TearDown ends that sync, so each test runs inside the window between the two. Tests that need
 * more bodies add them after the sync and query them without another one. Refused calls are judged
 * both by their return value and by the number of errors ReportCounter has seen.
 */
#include "servers/physics_2d/space_2d_sw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/servers/physics_2d/physics_2d_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using P = Physics2DServer;
using S = Physics2DDirectSpaceState;

// A static box of half extents (1, 1) at (5, 0) and a floor whose top is y = 0 under x in [-50, 50].
class Space2DSWTest : public Physics2DFixture {
protected:
    RID box;
    RID floor;
    RID circle;
    S *state = nullptr;

    void SetUp() override {
        Physics2DFixture::SetUp();
        // Centre (5, 2) and half extents 1 make the box cover x from 4 to 6 and y from 1 to 3; the
        // expected values below rest on these faces.
        box = body(P::BODY_MODE_STATIC, box_shape(Vector2(1, 1)), Vector2(5, 2));
        // The id 5 and the metadata are set only to be read back from a ray hit; the floor gets
        // neither.
        ps->body_attach_object_instance_id(box, 5);
        ps->body_set_shape_metadata(box, 0, "box");
        // Half height 5 around y = -5 puts the top face at -5 + 5 = 0.
        floor = body(P::BODY_MODE_STATIC, box_shape(Vector2(50, 5)), Vector2(0, -5));
        // Used only as a query shape and never given to a body, so no query can find it.
        circle = circle_shape(1);
        ps->sync();
        state = ps->space_get_direct_state(space);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a null
        // state.
        ASSERT_NE(state, nullptr);
    }
    void TearDown() override {
        ps->end_sync();
        Physics2DFixture::TearDown();
    }
};

TEST_F(Space2DSWTest, RayHitsTheNearestShapeWithItsNormal) {
    S::RayResult hit;
    // The ray runs along y = 2 and enters through the left face at 5 - 1 = 4; the normal faces
    // back against the ray.
    ASSERT_TRUE(state->intersect_ray(Vector2(0, 2), Vector2(10, 2), hit));
    EXPECT_EQ(hit.position, Vector2(4, 2));
    EXPECT_EQ(hit.normal, Vector2(-1, 0));
    EXPECT_EQ(hit.rid, box);
    EXPECT_EQ(hit.collider_id, 5u);
    EXPECT_EQ(hit.shape, 0);
    EXPECT_EQ(String(hit.metadata), "box");

    S::RayResult down;
    ASSERT_TRUE(state->intersect_ray(Vector2(5, 10), Vector2(5, -10), down));
    EXPECT_EQ(down.position, Vector2(5, 3)); // the box is above the floor
    EXPECT_EQ(down.normal, Vector2(0, 1));

    Set<RID> exclude;
    exclude.insert(box);
    // With the box excluded the same ray goes on to the floor. The record of the earlier hit is
    // reused, so its fields must be overwritten.
    ASSERT_TRUE(state->intersect_ray(Vector2(5, 10), Vector2(5, -10), down, exclude));
    EXPECT_EQ(down.rid, floor);
    EXPECT_EQ(down.position, Vector2(5, 0));

    S::RayResult miss;
    // This ray ends at x = 3, one unit short of the box.
    EXPECT_FALSE(state->intersect_ray(Vector2(0, 2), Vector2(3, 2), miss));
    EXPECT_FALSE(state->intersect_ray(Vector2(0, 2), Vector2(10, 2), miss, Set<RID>(), 0)); // no layer matches
}

// The walk skips boxes beyond the best hit so far and visits nearer children first; the answer
// must still be the nearest of all shapes along the ray, as a brute-force search finds it.
TEST_F(Space2DSWTest, RayThroughAGridHitsTheNearestCircle) {
    // The grid lies far from the fixture's bodies, whose right end is at x = 50, so a ray here can
    // only meet the circles.
    const Vector2 centre(1000, 1000);
    std::vector<RID> circles;
    std::vector<Vector2> centres;
    for (int i = 0; i < 8; i++) {
        for (int j = 0; j < 8; j++) {
            // Offsets run from -35 to 35 in steps of 10. Circles of radius 3 then leave gaps of 4,
            // so a ray may also miss them all.
            const Vector2 c = centre + Vector2((i - 3.5f) * 10, (j - 3.5f) * 10);
            circles.push_back(body(P::BODY_MODE_STATIC, circle_shape(3), c));
            centres.push_back(c);
        }
    }
    for (int k = 0; k < 64; k++) {
        const double a = k * 0.0981748; // about 2 pi / 64, so no ray is aligned with the grid
        // The end point is 2.6 to 2.88 radians further round the circle of radius 100, so the
        // chords pass about 13 to 27 units from the grid's centre.
        const double b = a + 2.6 + (k % 5) * 0.07;
        const Vector2 from = centre + Vector2(std::cos(a), std::sin(a)) * 100;
        const Vector2 to = centre + Vector2(std::cos(b), std::sin(b)) * 100;

        int nearest = -1;
        // A hit needs t between 0 and 1, so a start value of 2 loses to the first one found.
        double best_t = 2;
        const double dx = to.x - from.x, dy = to.y - from.y;
        for (size_t n = 0; n < centres.size(); n++) {
            const double fx = from.x - centres[n].x, fy = from.y - centres[n].y;
            // Putting from + t * d into the equation of a circle of radius 3 gives qa * t^2 + qb *
            // t + qc = 0; the 9 is 3 squared. A negative discriminant means the line misses.
            const double qa = dx * dx + dy * dy, qb = 2 * (fx * dx + fy * dy), qc = fx * fx + fy * fy - 9;
            const double disc = qb * qb - 4 * qa * qc;
            if (disc < 0) {
                continue;
            }
            // The smaller root is where the ray enters. Rays start 100 from the grid's centre and
            // no circle reaches beyond 53, so none starts inside a circle.
            const double t = (-qb - std::sqrt(disc)) / (2 * qa);
            if (t >= 0 && t <= 1 && t < best_t) {
                best_t = t;
                nearest = (int)n;
            }
        }

        S::RayResult hit;
        const bool got = state->intersect_ray(from, to, hit);
        // Fatal, because a hit without a brute-force match would use nearest = -1 as an index
        // below.
        ASSERT_EQ(got, nearest >= 0) << "ray " << k;
        if (!got) {
            continue;
        }
        EXPECT_EQ(hit.rid, circles[nearest]) << "ray " << k;
        EXPECT_NEAR(hit.position.x, from.x + best_t * dx, 1e-2) << "ray " << k;
        EXPECT_NEAR(hit.position.y, from.y + best_t * dy, 1e-2) << "ray " << k;
    }
}

TEST_F(Space2DSWTest, PointFindsEveryShapeHoldingIt) {
    S::ShapeResult results[4];
    EXPECT_EQ(state->intersect_point(Vector2(5, 2.5), results, 4), 1);
    EXPECT_EQ(results[0].rid, box);
    EXPECT_EQ(state->intersect_point(Vector2(0, -1), results, 4), 1);
    EXPECT_EQ(results[0].rid, floor);
    EXPECT_EQ(state->intersect_point(Vector2(0, 1), results, 4), 0);
    // A capacity of 0 gives 0 even though the point is inside the box.
    EXPECT_EQ(state->intersect_point(Vector2(5, 2.5), results, 0), 0);
    // The same point limited to canvas 9 finds nothing, as SetUp attaches neither body to that
    // canvas.
    EXPECT_EQ(state->intersect_point_on_canvas(Vector2(5, 2.5), 9, results, 4), 0);
}

TEST_F(Space2DSWTest, ShapeQueryFindsOverlappedShapes) {
    S::ShapeResult results[4];
    // The circle reaches x = 4.5, past the face at 4, while its lowest point stays at y = 1, clear
    // of the floor.
    EXPECT_EQ(state->intersect_shape(circle, Transform2D(0, Vector2(3.5, 2)), Vector2(), 0, results, 4), 1);
    EXPECT_EQ(results[0].rid, box);
    // Here the circle spans y from -0.5 to 1.5, so it dips into the floor and also reaches the
    // box's underside at y = 1.
    EXPECT_EQ(state->intersect_shape(circle, Transform2D(0, Vector2(4.5, 0.5)), Vector2(), 0, results, 4), 2);
    EXPECT_EQ(state->intersect_shape(circle, Transform2D(0, Vector2(0, 2)), Vector2(), 0, results, 4), 0);
    // Swept: moving right into the box.
    EXPECT_EQ(state->intersect_shape(circle, Transform2D(0, Vector2(0, 2)), Vector2(4, 0), 0, results, 4), 1);
    ReportCounter reports;
    EXPECT_EQ(state->intersect_shape(RID(), Transform2D(), Vector2(), 0, results, 4), 0);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(Space2DSWTest, CastMotionFindsTheFractionWhereTheShapeTouches) {
    // The circle's right edge starts at x = 1 and meets the box's left face at x = 4: 3 of 10.
    float safe = 0, unsafe = 0;
    ASSERT_TRUE(state->cast_motion(circle, Transform2D(0, Vector2(0, 2)), Vector2(10, 0), 0, safe, unsafe));
    // The two fractions bracket the contact at 0.3, each within 0.01 of it, and may not be equal.
    EXPECT_LE(safe, 0.3f);
    EXPECT_GT(safe, 0.29f);
    EXPECT_GE(unsafe, 0.3f);
    EXPECT_LT(unsafe, 0.31f);
    EXPECT_LT(safe, unsafe);

    // At y = 5 the circle's lowest point is 4, above the box's top at 3. A free path still returns
    // true, with both fractions at 1.
    ASSERT_TRUE(state->cast_motion(circle, Transform2D(0, Vector2(0, 5)), Vector2(10, 0), 0, safe, unsafe));
    EXPECT_EQ(safe, 1);
    EXPECT_EQ(unsafe, 1);
}

TEST_F(Space2DSWTest, CollideShapeGivesPairsAndRestInfoTheDeepestContact) {
    Vector2 pairs[8];
    int count = 0;
    // A centre at y = 0.9 sinks the circle 0.1 into the floor. Each contact writes two points, so
    // a maximum of 4 needs room for 8, and count gives pairs, not points.
    ASSERT_TRUE(state->collide_shape(circle, Transform2D(0, Vector2(-10, 0.9)), Vector2(), 0, pairs, 4, count));
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(pairs[0].y, -0.1, 1e-5); // the circle's lowest point
    EXPECT_NEAR(pairs[1].y, 0, 1e-5);    // on the floor

    S::ShapeRestInfo info;
    ASSERT_TRUE(state->rest_info(circle, Transform2D(0, Vector2(-10, 0.9)), Vector2(), 0, &info));
    EXPECT_EQ(info.rid, floor);
    EXPECT_NEAR(info.point.x, -10, 1e-5);
    EXPECT_NEAR(info.point.y, 0, 1e-5);
    EXPECT_NEAR(info.normal.x, 0, 1e-3); // single precision at x = -10
    EXPECT_NEAR(info.normal.y, 1, 1e-5);
    EXPECT_EQ(info.linear_velocity, Vector2());

    // At y = 3 the lowest point is 2, so there is nothing to rest on.
    EXPECT_FALSE(state->rest_info(circle, Transform2D(0, Vector2(-10, 3)), Vector2(), 0, &info));
}

TEST_F(Space2DSWTest, QueriesRefuseWhileTheSpaceIsStepped) {
    Space2DSW *sp = static_cast<Physics2DDirectSpaceStateSW *>(state)->space;
    // Locking by hand stands in for a step in progress. The checks up to the unlock are non-fatal,
    // so a failed one cannot return early and leave the space locked.
    sp->lock();
    ReportCounter reports;
    S::RayResult hit;
    EXPECT_FALSE(state->intersect_ray(Vector2(0, 2), Vector2(10, 2), hit));
    S::ShapeResult results[4];
    EXPECT_EQ(state->intersect_point(Vector2(5, 2.5), results, 4), 0);
    EXPECT_EQ(ps->space_get_direct_state(space), nullptr);
    // One report for each of the three refused calls.
    EXPECT_EQ(reports.count(), 3);
    sp->unlock();
}

TEST_F(Space2DSWTest, KinematicBoxMotionStopsOnTheFloor) {
    const RID mover = body(P::BODY_MODE_KINEMATIC, box_shape(Vector2(1, 1)), Vector2(-10, 5));
    P::MotionResult result;
    ASSERT_TRUE(ps->body_test_motion(mover, Transform2D(0, Vector2(-10, 5)), Vector2(0, -10), true, 0.08, &result));
    // From y = 5 the bottom (y = 4) meets the floor after 4 of 10.
    EXPECT_NEAR(result.collision_safe_fraction, 0.4, 0.01);
    EXPECT_NEAR(result.motion.y, -4, 0.1);
    EXPECT_NEAR(result.motion_remainder.y, -6, 0.1);
    EXPECT_NEAR(result.collision_normal.y, 1, 1e-4);
    EXPECT_EQ(result.collider_rid, floor);
    EXPECT_NEAR(result.collision_point.y, 0, 0.1);

    // The same record, reused for a miss: nothing of the hit stays.
    result.collider_metadata = 7;
    // Moving sideways at y = 5 keeps the bottom 4 units above the floor, so the full motion is
    // returned and no remainder.
    EXPECT_FALSE(ps->body_test_motion(mover, Transform2D(0, Vector2(-10, 5)), Vector2(3, 0), true, 0.08, &result));
    EXPECT_EQ(result.motion, Vector2(3, 0));
    EXPECT_EQ(result.motion_remainder, Vector2());
    EXPECT_EQ(result.collision_point, Vector2());
    EXPECT_EQ(result.collision_normal, Vector2());
    EXPECT_EQ(result.collider_velocity, Vector2());
    EXPECT_EQ(result.collision_depth, 0.0f);
    EXPECT_EQ(result.collision_safe_fraction, 0.0f);
    EXPECT_EQ(result.collision_unsafe_fraction, 0.0f);
    EXPECT_EQ(result.collision_local_shape, 0);
    EXPECT_EQ(result.collider_id, (ObjectID)0);
    EXPECT_EQ(result.collider_rid, RID());
    EXPECT_EQ(result.collider_shape, 0);
    EXPECT_EQ(result.collider_metadata.get_type(), Variant::NIL);

    Set<RID> exclude;
    exclude.insert(floor);
    // The fall that hit before is free once the floor is excluded; the result record may be null.
    EXPECT_FALSE(ps->body_test_motion(mover, Transform2D(0, Vector2(-10, 5)), Vector2(0, -10), true, 0.08, nullptr,
                                      true, exclude));
}

TEST_F(Space2DSWTest, OverlappingBodyRecoversOutOfTheFloor) {
    const RID mover = body(P::BODY_MODE_KINEMATIC, box_shape(Vector2(1, 1)), Vector2(-10, 0.5));
    P::MotionResult result;
    // The box's bottom starts at y = -0.5, half a unit inside the floor. The requested motion is
    // purely sideways, so a positive y can come only from the recovery.
    EXPECT_TRUE(ps->body_test_motion(mover, Transform2D(0, Vector2(-10, 0.5)), Vector2(1, 0), true, 0.08, &result));
    EXPECT_GT(result.motion.y, 0); // pushed up out of the overlap
}

} // namespace
