/*
 * Feeds data to the 2D collision shapes directly, without a server, and checks what their queries
 * then answer. set_data() stores or refuses the data; bounds, containment, supports and segment
 * hits are computed from what is stored. Segment queries return whether they hit and fill a point
 * and a normal, while support queries write one or two points and their amount. Tests with bad
 * data count the reports raised and check that the earlier state still stands.
 */
#include "servers/physics_2d/shape_2d_sw.h"

#include <gtest/gtest.h>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Lets a test write a polygon inline in the container type that the polygon shapes take as data.
PoolVector<Vector2> points(std::initializer_list<Vector2> p_points) {
    PoolVector<Vector2> result;
    for (const Vector2 &p : p_points) {
        result.push_back(p);
    }
    return result;
}

// The data are a normal and a distance: (0, 1) and 0 describe the line y = 0, with the solid side
// below it. A point on the line itself counts as outside. The endless extent is represented by a
// fixed box 20000 wide and high.
TEST(Shape2DSWTest, LineIsAHalfPlaneWithAnUnboundedRange) {
    LineShape2DSW line;
    Array data;
    ASSERT_EQ(data.push_back(Vector2(0, 1)), OK);
    ASSERT_EQ(data.push_back(0.0), OK);
    line.set_data(data);
    EXPECT_TRUE(line.contains_point(Vector2(0, -1)));
    EXPECT_FALSE(line.contains_point(Vector2(0, 0)));
    EXPECT_EQ(line.get_aabb(), Rect2(-10000, -10000, 20000, 20000));
    EXPECT_EQ(line.get_support(Vector2(0, 1)), Vector2());

    Vector2 point, normal;
    ASSERT_TRUE(line.intersect_segment(Vector2(0, 5), Vector2(0, -5), point, normal));
    EXPECT_EQ(point, Vector2(0, 0));
    EXPECT_EQ(normal, Vector2(0, 1));
    // Nearly parallel to the line: no hit.
    EXPECT_FALSE(line.intersect_segment(Vector2(-5, 0.000001), Vector2(5, -0.000001), point, normal));
}

TEST(Shape2DSWTest, SegmentSupportsAndHitsFaceTheQuery) {
    SegmentShape2DSW segment;
    // The rectangle carries two end points, not a position and a size: this segment runs from (0,
    // 0) to (10, 0). Its normal is not scaled to unit length, so it is as long as the segment, 10.
    segment.set_data(Rect2(0, 0, 10, 0));
    EXPECT_EQ(segment.get_normal(), Vector2(0, -10));
    Vector2 supports[2];
    int amount = 0;
    // The direction is almost square to the segment, so both ends count as support. Along the
    // segment, as in the next query, only the farther end does.
    segment.get_supports(Vector2(0.2, 0.98), supports, amount);
    EXPECT_EQ(amount, 2);
    segment.get_supports(Vector2(1, 0), supports, amount);
    ASSERT_EQ(amount, 1);
    EXPECT_EQ(supports[0], Vector2(10, 0));

    SegmentShape2DSW vertical;
    vertical.set_data(Rect2(3, 1, 3, 5));
    // From (3, 1) to (3, 5) the width would be 0; it is raised to 0.001 so that the box is not
    // flat.
    EXPECT_EQ(vertical.get_aabb(), Rect2(3, 1, 0.001, 4));

    SegmentShape2DSW short_one;
    short_one.set_data(Rect2(-1, 0, 1, 0));
    Vector2 point, normal;
    ASSERT_TRUE(short_one.intersect_segment(Vector2(0, 1), Vector2(0, -1), point, normal));
    EXPECT_EQ(point, Vector2(0, 0));
    // Length 2, like the segment from (-1, 0) to (1, 0): a caller needing a unit normal must
    // normalize it. The sign follows the side the query starts on, so the reversed query below
    // gives (0, -2).
    EXPECT_EQ(normal, Vector2(0, 2));
    ASSERT_TRUE(short_one.intersect_segment(Vector2(0, -1), Vector2(0, 1), point, normal));
    EXPECT_EQ(normal, Vector2(0, -2));
}

TEST(Shape2DSWTest, CircleAndRectangleContainmentAndEntries) {
    CircleShape2DSW circle;
    circle.set_data(1.0);
    EXPECT_FALSE(circle.contains_point(Vector2(1, 0))); // on the circle is outside
    Vector2 point, normal;
    // The segment crosses the circle at x = -1 and x = 1; the entry point is reported, with the
    // normal facing back towards the start.
    ASSERT_TRUE(circle.intersect_segment(Vector2(-3, 0), Vector2(3, 0), point, normal));
    EXPECT_EQ(point, Vector2(-1, 0));
    EXPECT_EQ(normal, Vector2(-1, 0));
    EXPECT_FALSE(circle.intersect_segment(Vector2(0, 0), Vector2(3, 0), point, normal)); // starts inside

    RectangleShape2DSW rect;
    rect.set_data(Vector2(1, 1));
    // The lower edges belong to the rectangle and the upper ones do not: (-1, -1) is inside, while
    // (1, 1) and (1, 0) are outside.
    EXPECT_TRUE(rect.contains_point(Vector2(-1, -1)));
    EXPECT_FALSE(rect.contains_point(Vector2(1, 1)));
    EXPECT_FALSE(rect.contains_point(Vector2(1, 0)));
    Vector2 supports[2];
    int amount = 0;
    // A direction square to a side returns both corners of that side, in a fixed order that the
    // checks pin down. A slanted one returns the single corner picked by the signs of its
    // components.
    rect.get_supports(Vector2(1, 0), supports, amount);
    ASSERT_EQ(amount, 2);
    EXPECT_EQ(supports[0], Vector2(1, 1));
    EXPECT_EQ(supports[1], Vector2(1, -1));
    rect.get_supports(Vector2(0.6, 0.8), supports, amount);
    ASSERT_EQ(amount, 1);
    EXPECT_EQ(supports[0], Vector2(1, 1));
    rect.get_supports(Vector2(0, -1), supports, amount);
    ASSERT_EQ(amount, 2);
    EXPECT_EQ(supports[0], Vector2(1, -1));
    EXPECT_EQ(supports[1], Vector2(-1, -1));
}

TEST(Shape2DSWTest, CapsuleDataBoundsSupportsAndHits) {
    CapsuleShape2DSW capsule;
    // set_data() takes the radius first, but get_data() returns the height first, so a value read
    // back has to be swapped before it is set again.
    capsule.set_data(Vector2(3, 10));
    EXPECT_EQ(capsule.get_radius(), 3);
    EXPECT_EQ(capsule.get_height(), 10);
    EXPECT_EQ(Vector2(capsule.get_data()), Vector2(10, 3));

    capsule.set_data(Vector2(1, 4));
    // The height is that of the straight part only, without the caps: half of 4 plus the radius 1
    // gives 3 above and below the centre.
    EXPECT_EQ(capsule.get_aabb(), Rect2(-1, -3, 2, 6));
    EXPECT_TRUE(capsule.contains_point(Vector2(0, 2.5)));
    // Inside the lower cap: about 0.71 from its centre (0, -2), less than the radius 1. The point
    // (0, 3) below is exactly 1 from the upper centre and so outside.
    EXPECT_TRUE(capsule.contains_point(Vector2(0.5, -2.5)));
    EXPECT_FALSE(capsule.contains_point(Vector2(0, 3)));

    Vector2 supports[2];
    int amount = 0;
    capsule.get_supports(Vector2(1, 0), supports, amount);
    ASSERT_EQ(amount, 2);
    EXPECT_EQ(supports[0], Vector2(1, 2));
    EXPECT_EQ(supports[1], Vector2(1, -2));
    // One point on the upper cap: its centre (0, 2) plus the direction times the radius 1 gives
    // (0.6, 2.8).
    capsule.get_supports(Vector2(0.6, 0.8), supports, amount);
    ASSERT_EQ(amount, 1);
    EXPECT_NEAR(supports[0].x, 0.6, 1e-6);
    EXPECT_NEAR(supports[0].y, 2.8, 1e-6);

    Vector2 point, normal;
    ASSERT_TRUE(capsule.intersect_segment(Vector2(0, 5), Vector2(0, -5), point, normal));
    EXPECT_EQ(point, Vector2(0, 3));
    EXPECT_EQ(normal, Vector2(0, 1));
    ASSERT_TRUE(capsule.intersect_segment(Vector2(-3, 0), Vector2(3, 0), point, normal));
    EXPECT_EQ(point, Vector2(-1, 0));
    EXPECT_EQ(normal, Vector2(-1, 0));
}

TEST(Shape2DSWTest, ZeroLengthSegmentQueriesHitNothing) {
    // 0 / 0 would give a NaN parameter that passes both range tests.
    CircleShape2DSW circle;
    circle.set_data(1.0);
    CapsuleShape2DSW capsule;
    capsule.set_data(Vector2(1, 4));
    Vector2 point, normal;
    // Such a query is a miss wherever the point lies, even at the circle's centre.
    EXPECT_FALSE(circle.intersect_segment(Vector2(-2, 0), Vector2(-2, 0), point, normal));
    EXPECT_FALSE(circle.intersect_segment(Vector2(0, 0), Vector2(0, 0), point, normal));
    EXPECT_FALSE(capsule.intersect_segment(Vector2(0, 5), Vector2(0, 5), point, normal));
}

// A value of the wrong type must raise one report and leave bounds and configured state alone. The
// circle and rectangle hold data beforehand while the other shapes have been given none, so both
// starting points are covered.
TEST(Shape2DSWTest, RejectedDataChangesNothing) {
    struct Case {
        Shape2DSW *shape;
        Variant bad;
    };
    LineShape2DSW line;
    SegmentShape2DSW segment;
    CircleShape2DSW circle;
    RectangleShape2DSW rect;
    CapsuleShape2DSW capsule;
    circle.set_data(2.0);
    rect.set_data(Vector2(2, 3));
    const Case cases[] = {
        {&line, Variant(3)}, {&segment, Variant(Vector2())}, {&circle, Variant("2")},
        {&rect, Variant(1.0)}, {&capsule, Variant(1.0)},
    };
    for (const Case &c : cases) {
        const Rect2 before = c.shape->get_aabb();
        const bool configured = c.shape->is_configured();
        // Created inside the loop so that the count starts from zero for each shape.
        ReportCounter reports;
        c.shape->set_data(c.bad);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(c.shape->get_aabb(), before);
        EXPECT_EQ(c.shape->is_configured(), configured);
    }
}

TEST(Shape2DSWTest, RayAcceptsAnyDataWithoutAReport) {
    RayShape2DSW ray;
    ReportCounter reports;
    // Not a dictionary, yet not an error: the length ends up 0 and the slope flag off. The bounds
    // keep a width of 0.001 while their height follows the length, here 0.
    ray.set_data(5);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(ray.get_length(), 0);
    EXPECT_FALSE(ray.get_slips_on_slope());
    EXPECT_EQ(ray.get_aabb(), Rect2(0, 0, 0.001, 0));
}

TEST(Shape2DSWTest, ConvexPolygonKeepsItsPointsWhenNewDataIsRejected) {
    ConvexPolygonShape2DSW polygon;
    polygon.set_data(points({Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}));
    ASSERT_EQ(polygon.get_point_count(), 4);
    // With points alone the normals are worked out from the edges: edge 0 runs from (-1, -1) to
    // (1, -1) and faces down, out of the square.
    EXPECT_EQ(polygon.get_segment_normal(0), Vector2(0, -1));
    EXPECT_TRUE(polygon.contains_point(Vector2(0, 0)));

    // Two are vectors of an accepted type that are empty, the third is a wrong type. They are
    // tried in turn on the same polygon, so damage from one would show in the next.
    const Variant rejected[] = {Variant(PoolVector<Vector2>()), Variant(PoolVector<real_t>()), Variant(3)};
    for (const Variant &data : rejected) {
        ReportCounter reports;
        polygon.set_data(data);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(polygon.get_point_count(), 4); // the old polygon stays whole
        EXPECT_TRUE(polygon.contains_point(Vector2(0, 0)));
        EXPECT_EQ(polygon.get_aabb(), Rect2(-1, -1, 2, 2));
    }
}

TEST(Shape2DSWTest, ConvexPolygonFromRealsKeepsItsNormalsAndReadsBackAsPoints) {
    PoolVector<real_t> reals;
    // Four reals per point: x, y and then the normal's x and y. Thirteen values make 13 / 4 = 3
    // whole points, and the last one is ignored.
    const real_t values[] = {0, 0, 0, -1, 1, 0, 1, 0, 0, 1, -1, 0, 9}; // three points and a surplus real
    for (real_t v : values) {
        reals.push_back(v);
    }
    ConvexPolygonShape2DSW polygon;
    polygon.set_data(reals);
    ASSERT_EQ(polygon.get_point_count(), 3);
    EXPECT_EQ(polygon.get_segment_normal(2), Vector2(-1, 0));
    // The normals are not part of what is read back, so setting this data again would have them
    // derived from the edges.
    const PoolVector<Vector2> back = polygon.get_data();
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[2], Vector2(0, 1));
}

TEST(Shape2DSWTest, ConcavePolygonRefusesRealsAndOddCountsUnchanged) {
    ConcavePolygonShape2DSW concave;
    // Two points per segment, so four points make two segments and a shared corner has to be
    // repeated. An odd count leaves a segment without its end and is refused.
    concave.set_data(points({Vector2(-10, 0), Vector2(10, 0), Vector2(10, 0), Vector2(10, 10)}));
    ASSERT_EQ(concave.get_segment_count(), 2);
    const Rect2 box = concave.get_aabb();

    PoolVector<real_t> reals;
    reals.push_back(1);
    const Variant rejected[] = {Variant(reals), Variant(points({Vector2(1, 1)})), Variant(Vector2())};
    for (const Variant &data : rejected) {
        ReportCounter reports;
        concave.set_data(data);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(concave.get_segment_count(), 2);
        EXPECT_EQ(concave.get_aabb(), box);
    }

    Vector2 point, normal;
    ASSERT_TRUE(concave.intersect_segment(Vector2(0, 5), Vector2(0, -5), point, normal));
    EXPECT_EQ(point, Vector2(0, 0));
    // Unit length although the segment hit is 20 long, unlike the normal of the single segment
    // shape.
    EXPECT_EQ(normal, Vector2(0, 1)); // faces the query's start
}

TEST(Shape2DSWTest, EmptyShapesReportNoSupport) {
    ConcavePolygonShape2DSW concave;
    concave.set_data(PoolVector<Vector2>());
    Vector2 supports[2];
    // Any value other than 0 will do: it shows that the call itself resets the amount.
    int amount = 7;
    {
        ReportCounter reports;
        concave.get_supports(Vector2(0, 1), supports, amount);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(amount, 0); // nothing was written: no point may be read

    ConvexPolygonShape2DSW polygon;
    amount = 7;
    {
        ReportCounter reports;
        polygon.get_supports(Vector2(0, 1), supports, amount);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(amount, 0);
}

// Segment i covers x from i to i + 1, and the query covers 10.5 to 12.5. Segment 9 ends at 10 and
// segment 13 starts at 13, so neither touches the box and the result does not hinge on how
// touching edges are treated.
TEST(Shape2DSWTest, ConcavePolygonCullVisitsOnlyOverlappingSegments) {
    ConcavePolygonShape2DSW concave;
    PoolVector<Vector2> data;
    for (int i = 0; i < 100; i++) {
        data.push_back(Vector2(i, 0));
        data.push_back(Vector2(i + 1, 1));
    }
    concave.set_data(data);
    int visited = 0;
    concave.cull(
        Rect2(10.5, -1, 2, 3),
        [](void *p_count, Shape2DSW *) {
            (*static_cast<int *>(p_count))++;
            // Returning false lets the cull go on to the next segment; the count could not reach 3
            // otherwise.
            return false;
        },
        &visited);
    EXPECT_EQ(visited, 3); // the segments starting at x = 10, 11 and 12
}

} // namespace
