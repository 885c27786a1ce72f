/*
 * Checks sat_2d_calculate_penetration on three results: whether two placed shapes touch, the
 * contacts it hands to a callback, and the separating axis it writes back. Tests place shapes from
 * the SatTest fixture, or their own, by transform, so one shape object can stand on both sides of
 * a call. Contacts gathers the reported point pairs and expect_near compares them with points
 * worked out by hand. The axis travels both ways through one vector: non-zero after a miss, zero
 * after a hit. Two larger tests near the end run shape pairs through margins and motions.
 */
#include "servers/physics_2d/collision_solver_2d_sat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Keeps the contacts in the order they are reported, because tests read them by index. Each pair
// holds the point on the first shape passed to the call, then the point on the second.
struct Contacts {
    std::vector<std::pair<Vector2, Vector2>> pairs;
    // Static so that it can serve as a plain function callback; the collector itself comes back
    // through the user pointer, which must therefore be the address of a Contacts.
    static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
        static_cast<Contacts *>(p_self)->pairs.emplace_back(p_a, p_b);
    }
};

// Compares by component with a small tolerance, since the expected points are decimal values that
// float arithmetic need not hit exactly. Each message prints the whole point, so a failure in x
// also shows y.
void expect_near(const Vector2 &p_actual, const Vector2 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-5) << "x of (" << p_actual.x << ", " << p_actual.y << ")";
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-5) << "y of (" << p_actual.x << ", " << p_actual.y << ")";
}

// The corners match those of the fixture's box with half extents (1, 1). The face-to-face test
// depends on this, as it expects identical contacts from both shapes.
PoolVector<Vector2> unit_square() {
    PoolVector<Vector2> p;
    p.push_back(Vector2(-1, -1));
    p.push_back(Vector2(1, -1));
    p.push_back(Vector2(1, 1));
    p.push_back(Vector2(-1, 1));
    return p;
}

// googletest builds a new fixture for each test, so a test may change these shapes without
// affecting another. Several expected numbers below are derived from the sizes set here.
class SatTest : public testing::Test {
protected:
    CircleShape2DSW circle;
    RectangleShape2DSW rect;
    SegmentShape2DSW segment;
    CapsuleShape2DSW capsule;
    ConvexPolygonShape2DSW square;
    void SetUp() override {
        circle.set_data(1.0);
        rect.set_data(Vector2(1, 1));
        // The Rect2 carries two end points, not a position and a size: this segment runs from (-2,
        // 0) to (2, 0).
        segment.set_data(Rect2(-2, 0, 2, 0));
        // Radius 1 and a straight part 2 long, so the tips lie 2 / 2 + 1 = 2 from the origin along
        // y while the sides lie 1 from it along x.
        capsule.set_data(Vector2(1, 2));
        square.set_data(unit_square());
    }
};

TEST_F(SatTest, CirclesTouchAlongTheLineOfTheirCentres) {
    Contacts c;
    // The centres are 1.5 apart and the radii add up to 2, so the rims overlap by 0.5: A's reaches
    // x = 1 and B's starts at 1.5 - 1 = 0.5.
    ASSERT_TRUE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(), &circle,
                                             Transform2D(0, Vector2(1.5, 0)), Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(1, 0));    // A's rim inside B
    expect_near(c.pairs[0].second, Vector2(0.5, 0)); // B's rim inside A
}

TEST_F(SatTest, FaceToFaceBoxesGiveTwoContactsAndPolygonsTheSame) {
    // B sits 1.5 above A: they overlap by 0.5 along y.
    const Transform2D above(0, Vector2(0, 1.5));
    // The casts give both list elements the same type, without which the list's type could not be
    // deduced.
    for (Shape2DSW *shape : {static_cast<Shape2DSW *>(&rect), static_cast<Shape2DSW *>(&square)}) {
        Contacts c;
        ASSERT_TRUE(sat_2d_calculate_penetration(shape, Transform2D(), Vector2(), shape, above, Vector2(),
                                                 Contacts::add, &c));
        ASSERT_EQ(c.pairs.size(), 2u);
        // A's top side lies at y = 1 and B's bottom side at 1.5 - 1 = 0.5. The sides line up in x,
        // so the contacts sit at the corners, and the checks also fix their order: x = 1 before x
        // = -1.
        expect_near(c.pairs[0].first, Vector2(1, 1));
        expect_near(c.pairs[0].second, Vector2(1, 0.5));
        expect_near(c.pairs[1].first, Vector2(-1, 1));
        expect_near(c.pairs[1].second, Vector2(-1, 0.5));
    }
}

TEST_F(SatTest, SegmentUnderACircleMeetsItAtTheFootOfItsSupport) {
    Contacts c;
    // The circle's lowest point is at 0.5 - 1 = -0.5, past the segment at y = 0. Dropping that
    // point straight onto the segment gives (0, 0).
    ASSERT_TRUE(sat_2d_calculate_penetration(&segment, Transform2D(), Vector2(), &circle,
                                             Transform2D(0, Vector2(0, 0.5)), Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(0, 0));     // on the segment, below the circle's lowest point
    expect_near(c.pairs[0].second, Vector2(0, -0.5)); // the circle's lowest point
}

TEST_F(SatTest, CallerOrderIsKeptWhenThePairIsReordered) {
    // Circle first: the dispatcher tests segment-circle and swaps the contacts back.
    Contacts c;
    // Same layout as the previous test with the arguments exchanged, so the expected points trade
    // places too: the first must still belong to the shape passed first.
    ASSERT_TRUE(sat_2d_calculate_penetration(&circle, Transform2D(0, Vector2(0, 0.5)), Vector2(), &segment,
                                             Transform2D(), Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(0, -0.5));
    expect_near(c.pairs[0].second, Vector2(0, 0));
}

TEST_F(SatTest, EveryConvexPairTouchesWhenOverlappingAndNotWhenApart) {
    Shape2DSW *shapes[] = {&segment, &circle, &rect, &capsule, &square};
    for (Shape2DSW *a : shapes) {
        for (Shape2DSW *b : shapes) {
            // The offset used below would put the second segment 0.25 above the first, parallel to
            // it, so the check for touching would fail.
            if (a == &segment && b == &segment) {
                continue; // two parallel segments: covered by the crossing case below
            }
            // Without a callback just the verdict is asked for. The loops cover both orders of a
            // pair as well as a shape against itself.
            EXPECT_TRUE(sat_2d_calculate_penetration(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(0.5, 0.25)),
                                                     Vector2(), nullptr, nullptr))
                << a->get_type() << " " << b->get_type();
            Vector2 hint;
            // The longest reach along x is the segment's 2 on each side, 4 for a pair, so an
            // offset of 10 separates any two of these shapes.
            EXPECT_FALSE(sat_2d_calculate_penetration(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(10, 0)),
                                                      Vector2(), nullptr, nullptr, false, &hint))
                << a->get_type() << " " << b->get_type();
            EXPECT_NE(hint, Vector2()); // the separating axis is kept for the next test
        }
    }
}

TEST_F(SatTest, CrossingSegmentsTouchAndCollinearOnesGiveNoContact) {
    SegmentShape2DSW vertical;
    // End points again: from (0, -1) to (0, 1), crossing the fixture's segment at the origin.
    vertical.set_data(Rect2(0, -1, 0, 1));
    EXPECT_TRUE(sat_2d_calculate_penetration(&segment, Transform2D(), Vector2(), &vertical, Transform2D(), Vector2(),
                                             nullptr, nullptr));
    // Overlapping along one line: touching on both normals at depth 0, but no end lies beyond the
    // other segment's line, so no contact is made.
    Contacts c;
    EXPECT_TRUE(sat_2d_calculate_penetration(&segment, Transform2D(), Vector2(), &segment,
                                             Transform2D(0, Vector2(1, 0)), Vector2(), Contacts::add, &c));
    EXPECT_TRUE(c.pairs.empty());
}

TEST_F(SatTest, CachedAxisIsTriedFirstAndClearedOnContact) {
    Vector2 hint(1, 0);
    // Apart along x: the cached axis separates at once and is written back.
    EXPECT_FALSE(sat_2d_calculate_penetration(&rect, Transform2D(), Vector2(), &rect, Transform2D(0, Vector2(3, 0)),
                                              Vector2(), nullptr, nullptr, false, &hint));
    EXPECT_EQ(hint, Vector2(1, 0));
    Contacts c;
    // Passes the same hint on, still holding the axis of the miss. The boxes now overlap by 2 -
    // 1.5 = 0.5, so that axis no longer separates them and must not survive the call.
    EXPECT_TRUE(sat_2d_calculate_penetration(&rect, Transform2D(), Vector2(), &rect, Transform2D(0, Vector2(1.5, 0)),
                                             Vector2(), Contacts::add, &c, false, &hint));
    EXPECT_EQ(hint, Vector2());
}

TEST_F(SatTest, AMovingShapeHitsWhatItsSweepCrosses) {
    // A circle moving 10 to the right passes through a box at x = 5.
    EXPECT_TRUE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(10, 0), &rect,
                                             Transform2D(0, Vector2(5, 0)), Vector2(), nullptr, nullptr));
    // The box's near face is at x = 4 and the rim starts at x = 1, so the circle needs to travel
    // 3. A motion of 2 ends 1 short.
    EXPECT_FALSE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(2, 0), &rect,
                                              Transform2D(0, Vector2(5, 0)), Vector2(), nullptr, nullptr));
    // A margin grows the shapes: 0.6 apart, margins 0.5 and 0.2 touch.
    EXPECT_TRUE(sat_2d_calculate_penetration(&rect, Transform2D(), Vector2(), &rect, Transform2D(0, Vector2(2.6, 0)),
                                             Vector2(), nullptr, nullptr, false, nullptr, 0.5, 0.2));
}

TEST_F(SatTest, EmptyPolygonsAndSingularPlacementsAreTestedAsUsual) {
    // Given no data on purpose, so it has no points.
    ConvexPolygonShape2DSW empty;
    // Squashes y onto x: the segment (-2, 0)-(2, 0) keeps its place, a box becomes a line.
    const Transform2D flat(Vector2(1, 0), Vector2(2, 0), Vector2());
    const Transform2D nan_origin(0, Vector2(NAN, 0));
    struct Case {
        const char *name;
        const Shape2DSW *a;
        Transform2D ta;
        const Shape2DSW *b;
        Transform2D tb;
        bool touches;
        int reports; // an empty polygon has no support to make a contact from
    } cases[] = {
        // The box's axes see the polygon as the point (0, 0).
        {"empty polygon inside a box", &empty, Transform2D(), &rect, Transform2D(), true, 1},
        {"empty polygon beside a box", &empty, Transform2D(), &rect, Transform2D(0, Vector2(5, 5)), false, 0},
        {"flattened segment across a circle", &segment, flat, &circle, Transform2D(), true, 0},
        {"flattened segment beside a circle", &segment, flat, &circle, Transform2D(0, Vector2(0, 3)), false, 0},
        // Kept out: the circle-box test inverts the box's placement.
        {"flattened box", &rect, flat, &circle, Transform2D(), false, 0},
        {"placement not finite", &capsule, Transform2D(), &circle, nan_origin, false, 0},
    };
    // Collector and counter are created anew for each case, so the report of the first case does
    // not count towards the ones after it.
    for (const Case &k : cases) {
        Contacts c;
        ReportCounter reports;
        EXPECT_EQ(sat_2d_calculate_penetration(k.a, k.ta, Vector2(), k.b, k.tb, Vector2(), Contacts::add, &c),
                  k.touches)
                << k.name;
        EXPECT_EQ(reports.count(), k.reports) << k.name;
        // A wrong count does not stop the test, so the count is tested again before last() is
        // read; otherwise there might be no report to read.
        if (k.reports && reports.count() == k.reports) {
            EXPECT_EQ(reports.last().message, "Convex polygon shape support not found.") << k.name;
        }
        // The flattened segment that touches the circle is left out of this check: whether it
        // yields contacts is not pinned down.
        if (k.a == &empty || !k.touches) {
            EXPECT_TRUE(c.pairs.empty()) << k.name;
        }
    }
}

// Each kind is tried as first and as second shape, since a refusal must not depend on the order.
// Every call is expected to report once, hence a count of 2.
TEST_F(SatTest, KindsOutsideTheTablesAreRefused) {
    RayShape2DSW ray;
    LineShape2DSW line;
    ConcavePolygonShape2DSW concave;
    Shape2DSW *refused[] = {&ray, &line, &concave};
    for (Shape2DSW *shape : refused) {
        ReportCounter reports;
        EXPECT_FALSE(sat_2d_calculate_penetration(shape, Transform2D(), Vector2(), &circle, Transform2D(), Vector2(),
                                                  nullptr, nullptr));
        EXPECT_FALSE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(), shape, Transform2D(), Vector2(),
                                                  nullptr, nullptr));
        EXPECT_EQ(reports.count(), 2);
    }
}


// -- Every pair in every mode ------------------------------------------------------------------------

// Shape A sits at the origin and shape B to its right on the x axis, 0.5 apart. Each mode closes
// part of that gap: a pair of margins grows both shapes toward each other, motion A carries A
// right, motion B carries B left. Closing 0.6 in all touches; closing 0.4 leaves 0.1 between them.
// Every shape is 1 wide on each side of its origin along x, but the segment, which stands upright
// on its origin.
struct PairMode {
    const char *name;
    bool margin;
    bool sweep_A;
    bool sweep_B;
};

TEST_F(SatTest, EveryPairInEveryModeTouchesOnlyWhenItsGapIsClosed) {
    SegmentShape2DSW upright;
    upright.set_data(Rect2(0, -1, 0, 1));
    const struct {
        const Shape2DSW *shape;
        real_t half_width;
    } shapes[] = {{&upright, 0}, {&circle, 1}, {&rect, 1}, {&capsule, 1}, {&square, 1}};
    const PairMode modes[] = {
        {"margins", true, false, false},           {"A moving", false, true, false},
        {"B moving", false, false, true},          {"both moving", false, true, true},
        {"margins, A moving", true, true, false},  {"margins, B moving", true, false, true},
        {"margins, both moving", true, true, true},
    };
    const real_t gap = 0.5f;
    // The bound 5 in both loops must follow the length of shapes. Starting b at a skips mirrored
    // pairs, which the reversed call further down covers.
    for (int a = 0; a < 5; a++) {
        for (int b = a; b < 5; b++) {
            const Shape2DSW *shape_A = shapes[a].shape;
            const Shape2DSW *shape_B = shapes[b].shape;
            // Leaves exactly the gap between the facing sides: circle and box stand 1 + 1 + 0.5 =
            // 2.5 apart, the upright segment and a circle 0 + 1 + 0.5 = 1.5.
            const Transform2D at_B(0, Vector2(shapes[a].half_width + shapes[b].half_width + gap, 0));
            for (const PairMode &mode : modes) {
                // The closing distance is split evenly over the active parts. With margins and
                // both motions, 0.6 gives 0.2 each: margins of 0.1 per shape, A moving by 0.2 and
                // B by -0.2. Each mode sets at least one flag, so this is not zero.
                const int parts = int(mode.margin) + int(mode.sweep_A) + int(mode.sweep_B);
                for (real_t closed : {0.6f, 0.4f}) {
                    const real_t part = closed / parts;
                    // Halved because both shapes grow, so the two margins together close one part.
                    const real_t margin = mode.margin ? part * 0.5f : 0;
                    const Vector2 motion_A(mode.sweep_A ? part : 0, 0);
                    const Vector2 motion_B(mode.sweep_B ? -part : 0, 0);
                    const bool touches = closed > gap;
                    std::ostringstream name;
                    name << shape_A->get_type() << "-" << shape_B->get_type() << ", " << mode.name << ", closing "
                         << closed;

                    Contacts c;
                    Vector2 hint;
                    EXPECT_EQ(sat_2d_calculate_penetration(shape_A, Transform2D(), motion_A, shape_B, at_B, motion_B,
                                                           Contacts::add, &c, false, &hint, margin, margin),
                              touches)
                            << name.str();
                    if (touches) {
                        EXPECT_FALSE(c.pairs.empty()) << name.str();
                        EXPECT_EQ(hint, Vector2()) << name.str();
                    } else {
                        EXPECT_TRUE(c.pairs.empty()) << name.str();
                        EXPECT_NE(hint, Vector2()) << name.str(); // kept for the next test of the pair
                    }
                    // Given the other way round, the dispatcher reorders the pair and agrees.
                    Vector2 reversed_hint;
                    // Placements and motions change sides along with their shapes. The margins
                    // need no exchange because they are equal.
                    EXPECT_EQ(sat_2d_calculate_penetration(shape_B, at_B, motion_B, shape_A, Transform2D(), motion_A,
                                                           nullptr, nullptr, false, &reversed_hint, margin, margin),
                              touches)
                            << name.str() << ", reversed";
                }
            }
        }
    }
}

// The worked examples of the pair tests, each in the mode the dispatcher picks for it.
TEST_F(SatTest, WorkedExamplesOfThePairTests) {
    // One case moves a circle of radius 0.5 to (-1.1, -0.5). The end at (-1, 0) is then (0.1, 0.5)
    // away, a distance of about 0.51, so it just misses and that offset gives the expected axis.
    SegmentShape2DSW flat;
    flat.set_data(Rect2(-1, 0, 1, 0));
    SegmentShape2DSW down;
    down.set_data(Rect2(0, 0, 0, -10));
    // Sweeps from x = -10 to 10 while low rises from y = -2 to 18. They pass the crossing at
    // different times, yet a touch is expected: the swept areas are compared, not positions at
    // equal moments.
    SegmentShape2DSW upright_at_minus_10;
    upright_at_minus_10.set_data(Rect2(-10, -1, -10, 1));
    SegmentShape2DSW low;
    low.set_data(Rect2(-1, -2, 1, -2));
    CircleShape2DSW half;
    half.set_data(0.5);
    // Just too small to reach: the top end of down finishes at (10, 0) and the circle's centre at
    // (12, 2), about 2.83 away. The axis points diagonally from the circle to that end.
    CircleShape2DSW big;
    big.set_data(2.8);
    RectangleShape2DSW small;
    small.set_data(Vector2(0.5, 0.5));
    // At (1.45, 1.55) this capsule overlaps the box by 0.05 along both x and y, so only a slanted
    // axis can separate them. The expected one runs from the upper cap centre (1.45, 1.65) to the
    // box corner (1, 1). Both shapes drift equally, so the gap stays the same.
    CapsuleShape2DSW short_capsule;
    short_capsule.set_data(Vector2(0.5, 0.2));
    const float r2 = 0.70710678f;
    const struct {
        const char *name;
        const Shape2DSW *a;
        Vector2 at_A, motion_A;
        const Shape2DSW *b;
        Vector2 at_B, motion_B;
        real_t margin_A, margin_B;
        bool touches;
        Vector2 hint;                  // for shapes kept apart: the separating axis written back
        std::vector<Vector2> contact; // for shapes that touch and one contact: on A, on B
    } cases[] = {
        {"circles with margins meet on the line of their centres", &circle, Vector2(2.1f, 0), Vector2(), &circle,
         Vector2(), Vector2(), 0.2f, 0.1f, true, Vector2(), {Vector2(0.9f, 0), Vector2(1.1f, 0)}},
        {"circle above a capsule, with margins", &circle, Vector2(0, 2.5f), Vector2(), &capsule, Vector2(),
         Vector2(), 0.1f, 0.1f, true, Vector2(), {Vector2(0, 1.4f), Vector2(0, 2.1f)}},
        {"circle falling short of a segment", &flat, Vector2(), Vector2(), &half, Vector2(0, 3), Vector2(0, -0.2f),
         0, 0, false, Vector2(0, -1), {}},
        {"circle passing beside a segment's end", &flat, Vector2(), Vector2(), &half, Vector2(-1.8f, -0.8f),
         Vector2(0.7f, 0.3f), 0, 0, false, Vector2(0.1f, 0.5f).normalized(), {}},
        {"square swept right through another", &small, Vector2(), Vector2(), &small, Vector2(-5, 0),
         Vector2(10, 0), 0, 0, true, Vector2(), {}},
        {"circles whose paths cross at different moments", &circle, Vector2(-5, 0), Vector2(10, 0), &circle,
         Vector2(0, -9), Vector2(0, 10), 0, 0, true, Vector2(), {}},
        {"segments whose paths cross at different moments", &upright_at_minus_10, Vector2(), Vector2(20, 0), &low,
         Vector2(), Vector2(0, 20), 0, 0, true, Vector2(), {}},
        {"squares whose paths cross", &small, Vector2(-10, 0), Vector2(20, 0), &small, Vector2(0, -10),
         Vector2(0, 20), 0, 0, true, Vector2(), {}},
        {"moving circle beyond a moving segment's end", &down, Vector2(), Vector2(10, 0), &big, Vector2(22, 4),
         Vector2(-10, -2), 0, 0, false, Vector2(-r2, -r2), {}},
        {"capsule beyond a box corner, both drifting", &rect, Vector2(), Vector2(0.01f, 0), &short_capsule,
         Vector2(1.45f, 1.55f), Vector2(0.01f, 0), 0, 0, false, Vector2(-0.45f, -0.65f).normalized(), {}},
    };
    for (const auto &k : cases) {
        Contacts c;
        Vector2 hint;
        // Stops at a wrong verdict, because the checks that follow are chosen by the expected one.
        ASSERT_EQ(sat_2d_calculate_penetration(k.a, Transform2D(0, k.at_A), k.motion_A, k.b, Transform2D(0, k.at_B),
                                               k.motion_B, Contacts::add, &c, false, &hint, k.margin_A, k.margin_B),
                  k.touches)
                << k.name;
        if (!k.touches) {
            EXPECT_TRUE(c.pairs.empty()) << k.name;
            EXPECT_NEAR(hint.x, k.hint.x, 1e-4) << k.name;
            EXPECT_NEAR(hint.y, k.hint.y, 1e-4) << k.name;
            continue;
        }
        EXPECT_FALSE(c.pairs.empty()) << k.name;
        // An empty list means that the contact points are not pinned down for this case; it has
        // then already passed by giving at least one.
        if (!k.contact.empty()) {
            ASSERT_EQ(c.pairs.size(), 1u) << k.name;
            expect_near(c.pairs[0].first, k.contact[0]);
            expect_near(c.pairs[0].second, k.contact[1]);
        }
    }
}

} // namespace
