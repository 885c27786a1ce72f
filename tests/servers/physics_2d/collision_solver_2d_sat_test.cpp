#include "servers/physics_2d/collision_solver_2d_sat.h"

#include <gtest/gtest.h>

#include <vector>

#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct Contacts {
    std::vector<std::pair<Vector2, Vector2>> pairs;
    static void add(const Vector2 &p_a, const Vector2 &p_b, void *p_self) {
        static_cast<Contacts *>(p_self)->pairs.emplace_back(p_a, p_b);
    }
};

void expect_near(const Vector2 &p_actual, const Vector2 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-5) << "x of (" << p_actual.x << ", " << p_actual.y << ")";
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-5) << "y of (" << p_actual.x << ", " << p_actual.y << ")";
}

PoolVector<Vector2> unit_square() {
    PoolVector<Vector2> p;
    p.push_back(Vector2(-1, -1));
    p.push_back(Vector2(1, -1));
    p.push_back(Vector2(1, 1));
    p.push_back(Vector2(-1, 1));
    return p;
}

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
        segment.set_data(Rect2(-2, 0, 2, 0));
        capsule.set_data(Vector2(1, 2));
        square.set_data(unit_square());
    }
};

TEST_F(SatTest, CirclesTouchAlongTheLineOfTheirCentres) {
    Contacts c;
    ASSERT_TRUE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(), &circle,
                                             Transform2D(0, Vector2(1.5, 0)), Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(1, 0));    // A's rim inside B
    expect_near(c.pairs[0].second, Vector2(0.5, 0)); // B's rim inside A
}

TEST_F(SatTest, FaceToFaceBoxesGiveTwoContactsAndPolygonsTheSame) {
    // B sits 1.5 above A: they overlap by 0.5 along y.
    const Transform2D above(0, Vector2(0, 1.5));
    for (Shape2DSW *shape : {static_cast<Shape2DSW *>(&rect), static_cast<Shape2DSW *>(&square)}) {
        Contacts c;
        ASSERT_TRUE(sat_2d_calculate_penetration(shape, Transform2D(), Vector2(), shape, above, Vector2(),
                                                 Contacts::add, &c));
        ASSERT_EQ(c.pairs.size(), 2u);
        expect_near(c.pairs[0].first, Vector2(1, 1));
        expect_near(c.pairs[0].second, Vector2(1, 0.5));
        expect_near(c.pairs[1].first, Vector2(-1, 1));
        expect_near(c.pairs[1].second, Vector2(-1, 0.5));
    }
}

TEST_F(SatTest, SegmentUnderACircleMeetsItAtTheFootOfItsSupport) {
    Contacts c;
    ASSERT_TRUE(sat_2d_calculate_penetration(&segment, Transform2D(), Vector2(), &circle,
                                             Transform2D(0, Vector2(0, 0.5)), Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(0, 0));     // on the segment, below the circle's lowest point
    expect_near(c.pairs[0].second, Vector2(0, -0.5)); // the circle's lowest point
}

TEST_F(SatTest, CallerOrderIsKeptWhenThePairIsReordered) {
    // Circle first: the dispatcher tests segment-circle and swaps the contacts back.
    Contacts c;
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
            if (a == &segment && b == &segment) {
                continue; // two parallel segments: covered by the crossing case below
            }
            EXPECT_TRUE(sat_2d_calculate_penetration(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(0.5, 0.25)),
                                                     Vector2(), nullptr, nullptr))
                << a->get_type() << " " << b->get_type();
            Vector2 hint;
            EXPECT_FALSE(sat_2d_calculate_penetration(a, Transform2D(), Vector2(), b, Transform2D(0, Vector2(10, 0)),
                                                      Vector2(), nullptr, nullptr, false, &hint))
                << a->get_type() << " " << b->get_type();
            EXPECT_NE(hint, Vector2()); // the separating axis is kept for the next test
        }
    }
}

TEST_F(SatTest, CrossingSegmentsTouchAndCollinearOnesGiveNoContact) {
    SegmentShape2DSW vertical;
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
    EXPECT_TRUE(sat_2d_calculate_penetration(&rect, Transform2D(), Vector2(), &rect, Transform2D(0, Vector2(1.5, 0)),
                                             Vector2(), Contacts::add, &c, false, &hint));
    EXPECT_EQ(hint, Vector2());
}

TEST_F(SatTest, AMovingShapeHitsWhatItsSweepCrosses) {
    // A circle moving 10 to the right passes through a box at x = 5.
    EXPECT_TRUE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(10, 0), &rect,
                                             Transform2D(0, Vector2(5, 0)), Vector2(), nullptr, nullptr));
    EXPECT_FALSE(sat_2d_calculate_penetration(&circle, Transform2D(), Vector2(2, 0), &rect,
                                              Transform2D(0, Vector2(5, 0)), Vector2(), nullptr, nullptr));
    // A margin grows the shapes: 0.6 apart, margins 0.5 and 0.2 touch.
    EXPECT_TRUE(sat_2d_calculate_penetration(&rect, Transform2D(), Vector2(), &rect, Transform2D(0, Vector2(2.6, 0)),
                                             Vector2(), nullptr, nullptr, false, nullptr, 0.5, 0.2));
}

TEST_F(SatTest, EmptyPolygonsAndSingularPlacementsAreTestedAsUsual) {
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
    for (const Case &k : cases) {
        Contacts c;
        ReportCounter reports;
        EXPECT_EQ(sat_2d_calculate_penetration(k.a, k.ta, Vector2(), k.b, k.tb, Vector2(), Contacts::add, &c),
                  k.touches)
                << k.name;
        EXPECT_EQ(reports.count(), k.reports) << k.name;
        if (k.reports && reports.count() == k.reports) {
            EXPECT_EQ(reports.last().message, "Convex polygon shape support not found.") << k.name;
        }
        if (k.a == &empty || !k.touches) {
            EXPECT_TRUE(c.pairs.empty()) << k.name;
        }
    }
}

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

} // namespace
