#include "scene/resources/curve.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Ref<Curve2D> make_curve(std::initializer_list<Vector2> p_points) {
    Ref<Curve2D> curve;
    curve.instance();
    for (const Vector2 &p : p_points) {
        curve->add_point(p);
    }
    return curve;
}

TEST(Curve2DTest, AnEmptyCurveReportsItsSampling) {
    Ref<Curve2D> curve = make_curve({});
    EXPECT_EQ(curve->get_baked_length(), 0.0f);
    EXPECT_EQ(curve->get_baked_points().size(), 0);
    ReportCounter reports;
    EXPECT_EQ(curve->interpolate_baked(1), Vector2());
    EXPECT_EQ(curve->get_closest_offset(Vector2(1, 1)), 0.0f);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"pc == 0\" is true. Returned: Vector2()");
    EXPECT_EQ(reports.reports()[0].message, "No points in Curve2D.");
}

TEST(Curve2DTest, OneOrTwoPointsInOnePlace) {
    Ref<Curve2D> one = make_curve({ Vector2(3, 4) });
    EXPECT_EQ(one->get_baked_points().size(), 1);
    EXPECT_EQ(one->get_baked_length(), 0.0f);
    EXPECT_EQ(one->interpolate_baked(7), Vector2(3, 4));
    EXPECT_EQ(one->get_closest_offset(Vector2(9, 9)), 0.0f);

    Ref<Curve2D> same = make_curve({ Vector2(3, 4), Vector2(3, 4) });
    EXPECT_EQ(same->get_baked_points().size(), 2);
    EXPECT_EQ(same->get_baked_length(), 0.0f);
    EXPECT_EQ(same->interpolate_baked(0), Vector2(3, 4));
}

TEST(Curve2DTest, AStraightSegmentBakesOneIntervalApart) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(10, 0) });
    const PoolVector2Array baked = curve->get_baked_points();
    ASSERT_EQ(baked.size(), 3);
    // Within the last bisection step: 0.1 / 512 of the segment's parameter, 0.002 of its length.
    EXPECT_NEAR(baked[1].x, 5.0f, 2e-3);
    EXPECT_EQ(baked[1].y, 0.0f);
    EXPECT_NEAR(curve->get_baked_length(), 10.0f, 2e-3);

    EXPECT_EQ(curve->interpolate_baked(-1), Vector2(0, 0));
    EXPECT_EQ(curve->interpolate_baked(curve->get_baked_length()), Vector2(10, 0));
    EXPECT_NEAR(curve->interpolate_baked(2.5f).x, 2.5f, 1e-3);
    EXPECT_NEAR(curve->interpolate_baked(7.5f).x, 7.5f, 1e-2);
    // The first gap is its own predecessor: Catmull-Rom of 0, 0, 5, 10 at 0.5 is 2.1875.
    EXPECT_NEAR(curve->interpolate_baked(2.5f, true).x, 2.1875f, 1e-2);

    EXPECT_NEAR(curve->get_closest_point(Vector2(3, 4)).x, 3.0f, 5e-3);
    EXPECT_NEAR(curve->get_closest_offset(Vector2(3, 4)), 3.0f, 5e-3);
}

TEST(Curve2DTest, SegmentsAndTheirEnds) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(10, 0) });
    curve->set_point_out(0, Vector2(0, 10));
    curve->set_point_in(1, Vector2(0, 10));
    // (1-t)^3 P0 + 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 P3 at t = 0.5: (5, 7.5)
    EXPECT_EQ(curve->interpolate(0, 0.5f), Vector2(5, 7.5f));
    EXPECT_EQ(curve->interpolate(5, 0.5f), Vector2(10, 0));
    EXPECT_EQ(curve->interpolate(-1, 0.5f), Vector2(0, 0));
    EXPECT_EQ(curve->interpolatef(0.5f), Vector2(5, 7.5f));

    const PoolVector2Array straight = make_curve({ Vector2(0, 0), Vector2(10, 0) })->tessellate();
    EXPECT_EQ(straight.size(), 2);
    const PoolVector2Array bent = curve->tessellate();
    ASSERT_GT(bent.size(), 2);
    EXPECT_EQ(bent[0], Vector2(0, 0));
    EXPECT_EQ(bent[bent.size() - 1], Vector2(10, 0));
}

TEST(Curve2DTest, EditsAndTheStoredFormMakeItBakeAgain) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(10, 0) });
    EXPECT_NEAR(curve->get_baked_length(), 10.0f, 2e-3);
    curve->add_point(Vector2(10, 10));
    const float around_the_corner = curve->get_baked_length(); // chords cut the corner a little
    EXPECT_NEAR(around_the_corner, 20.0f, 0.2f);
    curve->set_bake_interval(2);
    EXPECT_EQ(curve->get_baked_points().size(), 11);

    Ref<Curve2D> copy;
    copy.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(copy.ptr(), "changed", "changed");
    event_log().clear();
    copy->set("_data", curve->get("_data"));
    EXPECT_TRUE(event_log().events.empty());
    ASSERT_EQ(copy->get_point_count(), 3);
    EXPECT_EQ(copy->get_point_position(2), Vector2(10, 10));
    EXPECT_NEAR(copy->get_baked_length(), 20.0f, 0.2f);
    memdelete(logger);

    ReportCounter reports;
    Dictionary odd;
    PoolVector2Array two;
    two.push_back(Vector2());
    two.push_back(Vector2());
    odd["points"] = two;
    copy->set("_data", odd);
    EXPECT_EQ(reports.error(0), "Condition \"pc % 3 != 0\" is true.");
    EXPECT_EQ(copy->get_point_count(), 3);
}

TEST(Curve2DTest, AnIntervalOfZeroOrAnOffsetOfNoNumberStaysSound) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(1, 0) });
    curve->set_bake_interval(0);
    EXPECT_EQ(curve->get_bake_interval(), 0.0f); // stored as given
    EXPECT_NEAR(curve->get_baked_length(), 1.0f, 5e-3); // baked at 0.01
    EXPECT_NEAR(curve->get_baked_points().size(), 101, 1);
    EXPECT_EQ(curve->interpolate_baked(NAN), Vector2(0, 0));
    EXPECT_NEAR(curve->interpolate_baked(0.5f).x, 0.5f, 1e-3);
}

} // namespace
