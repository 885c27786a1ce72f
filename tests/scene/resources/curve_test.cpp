/*
 * Tests three curve resources: 2D and 3D paths made of cubic segments, and a value curve over
 * offsets from 0 to 1. Small helpers build a curve from a list of points; the tests then edit it,
 * sample it directly or through its baked cache, and save and reload its stored form. Edits make
 * the cache stale and the next baked query rebuilds it, so several tests bake once before an edit
 * to expose leftover samples. ReportCounter captures the errors of refused calls, and signals are
 * gathered in one shared event log that is cleared before the step being checked.
 */
#include "scene/resources/curve.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The points are added without in and out handles, so the segments are straight until a test sets
// some. An empty list gives a curve with no points.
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
    // Counting starts after the length and the point list have been read, so the two reports
    // expected below belong to interpolate_baked and get_closest_offset.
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
    // A single point bakes to one sample and a length of 0, so whatever offset is asked for ends
    // at that point.
    EXPECT_EQ(one->interpolate_baked(7), Vector2(3, 4));
    EXPECT_EQ(one->get_closest_offset(Vector2(9, 9)), 0.0f);

    Ref<Curve2D> same = make_curve({ Vector2(3, 4), Vector2(3, 4) });
    // Coinciding points are still baked as two samples. The length between them is 0, and a query
    // at offset 0 must give the point and not the result of a division by that length.
    EXPECT_EQ(same->get_baked_points().size(), 2);
    EXPECT_EQ(same->get_baked_length(), 0.0f);
    EXPECT_EQ(same->interpolate_baked(0), Vector2(3, 4));
}

TEST(Curve2DTest, AStraightSegmentBakesOneIntervalApart) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(10, 0) });
    const PoolVector2Array baked = curve->get_baked_points();
    // The samples are the start, one at the default interval of 5, and the end: x near 0, 5 and
    // 10.
    ASSERT_EQ(baked.size(), 3);
    // Within the last bisection step: 0.1 / 512 of the segment's parameter, 0.002 of its length.
    EXPECT_NEAR(baked[1].x, 5.0f, 2e-3);
    EXPECT_EQ(baked[1].y, 0.0f);
    EXPECT_NEAR(curve->get_baked_length(), 10.0f, 2e-3);

    // Offsets are clamped to the baked range: below 0 gives the first point, and the full length
    // gives the last point exactly.
    EXPECT_EQ(curve->interpolate_baked(-1), Vector2(0, 0));
    EXPECT_EQ(curve->interpolate_baked(curve->get_baked_length()), Vector2(10, 0));
    EXPECT_NEAR(curve->interpolate_baked(2.5f).x, 2.5f, 1e-3);
    EXPECT_NEAR(curve->interpolate_baked(7.5f).x, 7.5f, 1e-2);
    // The first gap is its own predecessor: Catmull-Rom of 0, 0, 5, 10 at 0.5 is 2.1875.
    EXPECT_NEAR(curve->interpolate_baked(2.5f, true).x, 2.1875f, 1e-2);

    // The foot of (3, 4) on the line is (3, 0), which lies between the samples at 0 and 5. The
    // search therefore has to project onto the stretch between samples; picking the nearest sample
    // would give 5.
    EXPECT_NEAR(curve->get_closest_point(Vector2(3, 4)).x, 3.0f, 5e-3);
    EXPECT_NEAR(curve->get_closest_offset(Vector2(3, 4)), 3.0f, 5e-3);
}

TEST(Curve2DTest, SegmentsAndTheirEnds) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(10, 0) });
    // Handles are relative to their own point, so the control points are (0, 0), (0, 10), (10, 10)
    // and (10, 0).
    curve->set_point_out(0, Vector2(0, 10));
    curve->set_point_in(1, Vector2(0, 10));
    // (1-t)^3 P0 + 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 P3 at t = 0.5: (5, 7.5)
    EXPECT_EQ(curve->interpolate(0, 0.5f), Vector2(5, 7.5f));
    // An index past the last point gives the last point and a negative one gives the first,
    // whatever the fraction, and neither reads outside the list.
    EXPECT_EQ(curve->interpolate(5, 0.5f), Vector2(10, 0));
    EXPECT_EQ(curve->interpolate(-1, 0.5f), Vector2(0, 0));
    // The whole part of the argument picks the segment and the rest is the position in it: 0.5 is
    // segment 0 at 0.5.
    EXPECT_EQ(curve->interpolatef(0.5f), Vector2(5, 7.5f));
    // No number is the start (its conversion to an index was undefined; shown by UBSan).
    EXPECT_EQ(curve->interpolatef(NAN), Vector2(0, 0));

    // A straight segment needs no points besides its ends. The bent one gets more in between, yet
    // still starts and finishes exactly on the curve's own points.
    const PoolVector2Array straight = make_curve({ Vector2(0, 0), Vector2(10, 0) })->tessellate();
    EXPECT_EQ(straight.size(), 2);
    const PoolVector2Array bent = curve->tessellate();
    ASSERT_GT(bent.size(), 2);
    EXPECT_EQ(bent[0], Vector2(0, 0));
    EXPECT_EQ(bent[bent.size() - 1], Vector2(10, 0));
}

TEST(Curve2DTest, EditsAndTheStoredFormMakeItBakeAgain) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(10, 0) });
    // This query fills the cache, so the length read after add_point is right only if the edit
    // made the cache stale.
    EXPECT_NEAR(curve->get_baked_length(), 10.0f, 2e-3);
    curve->add_point(Vector2(10, 10));
    const float around_the_corner = curve->get_baked_length(); // chords cut the corner a little
    EXPECT_NEAR(around_the_corner, 20.0f, 0.2f);
    curve->set_bake_interval(2);
    // About 20 of length at an interval of 2 is 10 steps, hence 11 samples with both ends counted.
    EXPECT_EQ(curve->get_baked_points().size(), 11);

    Ref<Curve2D> copy;
    copy.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(copy.ptr(), "changed", "changed");
    event_log().clear();
    copy->set("_data", curve->get("_data"));
    // Loading the stored form of a Curve2D emits no "changed", unlike the value curve's _set_data
    // further down. The new points must still be baked, which the length check shows.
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
    // Two entries leave a remainder of 2 when divided by 3, so the whole form is refused and the
    // copy keeps its three points.
    odd["points"] = two;
    copy->set("_data", odd);
    EXPECT_EQ(reports.error(0), "Condition \"pc % 3 != 0\" is true.");
    EXPECT_EQ(copy->get_point_count(), 3);
}

// The stored form is a flat list of (in, out, position) triples; a list that is not made of whole
// triples, or no list at all, leaves the curve as it was.
TEST(Curve2DTest, TheStoredFormIsReadAsTriples) {
    // The entries are x = 0 to 5. The first triple reads as in 0, out 1, position 2, and the
    // second as in 3, out 4, position 5.
    PoolVector2Array six;
    for (int i = 0; i < 6; i++) {
        six.push_back(Vector2(float(i), 0));
    }
    PoolVector2Array four;
    for (int i = 0; i < 4; i++) {
        four.push_back(Vector2(float(i), 1));
    }
    struct Case {
        const char *name;
        Variant points; // Nil: no "points" key
        int count;      // -1: refused, the three old points stay
        const char *error;
    };
    const Case cases[] = {
        {"six entries", six, 2, nullptr},
        {"no entries", PoolVector2Array(), 0, nullptr},
        {"four entries", four, -1, "Condition \"pc % 3 != 0\" is true."},
        {"no points", Variant(), -1, "Condition \"!p_data.has(\"points\")\" is true."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<Curve2D> curve = make_curve({Vector2(0, 0), Vector2(10, 0), Vector2(10, 10)});
        // Baking the old points first lets the checks below tell a rebuilt cache from a leftover
        // one: 20 must survive a refusal and must change after an accepted load.
        EXPECT_NEAR(curve->get_baked_length(), 20.0f, 0.2f);
        Dictionary data;
        if (c.points.get_type() != Variant::NIL) {
            data["points"] = c.points;
        }
        ReportCounter reports;
        curve->call("_set_data", data);
        if (c.count < 0) {
            ASSERT_EQ(reports.count(), 1);
            EXPECT_EQ(reports.error(0), c.error);
            EXPECT_EQ(curve->get_point_count(), 3);
            EXPECT_NEAR(curve->get_baked_length(), 20.0f, 0.2f);
            continue;
        }
        EXPECT_EQ(reports.count(), 0);
        ASSERT_EQ(curve->get_point_count(), c.count);
        // With six entries the points sit at x = 2 and x = 5, closer together than the bake
        // interval of 5. Only the two ends are sampled, so the baked length is the chord, 5 - 2 =
        // 3, even though the handles bend the segment past its end.
        EXPECT_EQ(curve->get_baked_length(), c.count ? 3.0f : 0.0f); // baked again from the new points
        if (c.count) {
            EXPECT_EQ(curve->get_point_in(0), Vector2(0, 0));
            EXPECT_EQ(curve->get_point_out(0), Vector2(1, 0));
            EXPECT_EQ(curve->get_point_position(0), Vector2(2, 0));
            EXPECT_EQ(curve->get_point_position(1), Vector2(5, 0));
        }
    }
}

TEST(Curve2DTest, AnIntervalOfZeroOrAnOffsetOfNoNumberStaysSound) {
    Ref<Curve2D> curve = make_curve({ Vector2(0, 0), Vector2(1, 0) });
    curve->set_bake_interval(0);
    EXPECT_EQ(curve->get_bake_interval(), 0.0f); // stored as given
    EXPECT_NEAR(curve->get_baked_length(), 1.0f, 5e-3); // baked at 0.01
    // A length of 1 at steps of 0.01 is 100 steps and 101 samples; rounding may shift the count by
    // one.
    EXPECT_NEAR(curve->get_baked_points().size(), 101, 1);
    // An offset that is not a number passes ordinary range checks, because its comparisons are
    // false; the query has to settle on the start without using it as an index.
    EXPECT_EQ(curve->interpolate_baked(NAN), Vector2(0, 0));
    EXPECT_NEAR(curve->interpolate_baked(0.5f).x, 0.5f, 1e-3);
}

} // namespace

// -- Curve ------------------------------------------------------------------------------------------

namespace {

// In this curve x is the offset and y the value. add_point sorts by offset and clamps it to 0..1,
// so an index need not match the order of the list. The tangents start as free and flat.
Ref<Curve> make_value_curve(std::initializer_list<Vector2> p_points) {
    Ref<Curve> curve;
    curve.instance();
    for (const Vector2 &p : p_points) {
        curve->add_point(p);
    }
    return curve;
}

// Each value keeps its own Variant type: 0 is stored as an int and 0.0 as a real. The tests of
// refused data depend on that difference.
Array array_of(std::initializer_list<Variant> p_values) {
    Array a;
    for (const Variant &v : p_values) {
        EXPECT_EQ(a.push_back(v), OK);
    }
    return a;
}

// Reads the offsets in index order, so one comparison checks the number of points, their sorting
// and their clamping.
std::vector<float> offsets_of(const Ref<Curve> &p_curve) {
    std::vector<float> out;
    for (int i = 0; i < p_curve->get_point_count(); i++) {
        out.push_back(p_curve->get_point_position(i).x);
    }
    return out;
}

// Watches a resource's "changed" and "range_changed" for the test's scope.
struct CurveSignals {
    // Owned by this struct: made with memnew here and freed in the destructor. The tests declare
    // the struct after the curve, so the logger goes before the curve does.
    SignalLogger *logger = memnew(SignalLogger);
    explicit CurveSignals(Object *p_source, bool p_range = false) {
        logger->watch(p_source, "changed", "changed");
        if (p_range) {
            logger->watch(p_source, "range_changed", "range_changed");
        }
        // Clearing comes last, so events from building the curve are not counted. The log is
        // shared, so this also wipes whatever an earlier watcher recorded.
        event_log().clear();
    }
    ~CurveSignals() { memdelete(logger); }
    // Returns a copy of the whole shared log, not just the entries of this source. Clearing the
    // log in the middle of a test therefore starts the count again here too.
    std::vector<std::string> events() const { return event_log().events; }
};

} // namespace

TEST(CurveTest, AddedPointsAreClampedAndPlacedByOffset) {
    Ref<Curve> curve = make_value_curve({});
    // add_point returns the index at which the point landed. Only the offset is clamped, here 1.5
    // to 1; the value 3 passes unchanged.
    EXPECT_EQ(curve->add_point(Vector2(1.5f, 3)), 0);
    EXPECT_EQ(curve->get_point_position(0), Vector2(1, 3));
    EXPECT_EQ(curve->add_point(Vector2(-0.5f, 3)), 0);
    EXPECT_EQ(curve->get_point_position(0), Vector2(0, 3));

    Ref<Curve> twice = make_value_curve({ Vector2(0.2f, 1) });
    EXPECT_EQ(twice->add_point(Vector2(0.2f, 2)), 0); // before the single point
    EXPECT_EQ(twice->get_point_position(0).y, 2.0f);

    struct Case {
        float x;
        int index;
        std::vector<float> offsets;
    };
    // A new point goes after an old one at the same offset, so 0.5 lands at index 2 and 0 at index
    // 1. The last point is the exception: at 1 the new point goes before it, at index 2. An offset
    // of 2 is clamped to 1 first and so behaves the same.
    const Case cases[] = {
        { 0.5f, 2, { 0, 0.5f, 0.5f, 1 } },
        { 0.0f, 1, { 0, 0, 0.5f, 1 } },
        { 0.75f, 2, { 0, 0.5f, 0.75f, 1 } },
        { 2.0f, 2, { 0, 0.5f, 1, 1 } },
        { 1.0f, 2, { 0, 0.5f, 1, 1 } },
    };
    for (const Case &c : cases) {
        Ref<Curve> three = make_value_curve({ Vector2(0, 0), Vector2(0.5f, 0), Vector2(1, 7) });
        EXPECT_EQ(three->add_point(Vector2(c.x, 5)), c.index) << c.x;
        EXPECT_EQ(offsets_of(three), c.offsets) << c.x;
        // The old values are 0, 0 and 7, so a 5 at the returned index proves that it names the new
        // point and not its twin at the same offset.
        EXPECT_EQ(three->get_point_position(c.index).y, 5.0f) << c.x;
    }
    // The old point at 1 moved up past the new one.
    Ref<Curve> last = make_value_curve({ Vector2(0, 0), Vector2(0.5f, 0), Vector2(1, 7) });
    last->add_point(Vector2(2, 5));
    EXPECT_EQ(last->get_point_position(3), Vector2(1, 7));
}

TEST(CurveTest, LinearTangentsFollowTheirNeighbours) {
    Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(1, 1) });
    curve->set_point_right_mode(0, Curve::TANGENT_LINEAR); // slope to (1, 1): 1
    EXPECT_FLOAT_EQ(curve->get_point_right_tangent(0), 1.0f);

    // The two zeros are tangents that the linear modes replace with slopes: (1 - 0) / 0.5 = 2 on
    // the left and (1 - 1) / 0.5 = 0 on the right.
    const int mid = curve->add_point(Vector2(0.5f, 1), 0, 0, Curve::TANGENT_LINEAR, Curve::TANGENT_LINEAR);
    ASSERT_EQ(mid, 1);
    EXPECT_FLOAT_EQ(curve->get_point_left_tangent(1), 2.0f);
    EXPECT_FLOAT_EQ(curve->get_point_right_tangent(1), 0.0f);
    EXPECT_FLOAT_EQ(curve->get_point_right_tangent(0), 2.0f); // linear: follows the new neighbour
    EXPECT_EQ(curve->get_point_left_tangent(2), 0.0f);        // free: kept

    // A free tangent set by hand switches its side to free.
    curve->set_point_left_tangent(1, 3);
    EXPECT_EQ(curve->get_point_left_mode(1), Curve::TANGENT_FREE);
    EXPECT_EQ(curve->get_point_right_mode(1), Curve::TANGENT_LINEAR);
}

TEST(CurveTest, MovedPointsKeepTheirTangents) {
    Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(0.5f, 2), Vector2(1, 1) });
    // Distinct tangents mark this point, so that it can be recognised after its index changes.
    curve->set_point_left_tangent(1, 4);
    curve->set_point_right_tangent(1, -4);
    // set_point_offset returns the index after the move. Both 0.9 and 0.1 stay between the
    // neighbours at 0 and 1, so the index remains 1.
    EXPECT_EQ(curve->set_point_offset(1, 0.9f), 1);
    EXPECT_EQ(curve->set_point_offset(1, 0.1f), 1);
    // Passing 0.1 swaps the two points: the moved one becomes index 1, and the marked one becomes
    // index 0 with its value and both tangents.
    EXPECT_EQ(curve->set_point_offset(0, 0.95f), 1); // past the point at 0.1
    EXPECT_EQ(offsets_of(curve), std::vector<float>({ 0.1f, 0.95f, 1 }));
    EXPECT_EQ(curve->get_point_position(0), Vector2(0.1f, 2));
    EXPECT_EQ(curve->get_point_left_tangent(0), 4.0f);
    EXPECT_EQ(curve->get_point_right_tangent(0), -4.0f);

    ReportCounter reports;
    // A bad index is reported and answered with a fallback: -1 from the setter, and 0, the free
    // mode or (0, 0) from the getters. The points are left alone.
    EXPECT_EQ(curve->set_point_offset(3, 0.5f), -1);
    EXPECT_EQ(curve->get_point_left_tangent(7), 0.0f);
    EXPECT_EQ(curve->get_point_right_mode(-1), Curve::TANGENT_FREE);
    EXPECT_EQ(curve->get_point_position(3), Vector2(0, 0));
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Index p_index = 3 is out of bounds (_points.size() = 3).");
    EXPECT_EQ(reports.error(1), "Index i = 7 is out of bounds (_points.size() = 3).");
    EXPECT_EQ(curve->get_point_count(), 3);
}

TEST(CurveTest, InterpolateFollowsTheCubicSegments) {
    EXPECT_EQ(make_value_curve({})->interpolate(0.5f), 0.0f);
    // A single point makes the curve constant, at offsets before and after it alike.
    EXPECT_EQ(make_value_curve({ Vector2(0.3f, 4) })->interpolate(0.9f), 4.0f);

    // Flat tangents: the Bezier values 0, 0, 1, 1 at t: 3(1-t)t^2 + t^3.
    Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(1, 1) });
    EXPECT_EQ(curve->interpolate(0.5f), 0.5f);
    // At t = 0.25 the sum is 3 * 0.75 * 0.0625 + 0.015625 = 0.140625 + 0.015625 = 0.15625.
    EXPECT_EQ(curve->interpolate(0.25f), 0.15625f);
    // Outside the points the curve holds its end values and does not extend the slope.
    EXPECT_EQ(curve->interpolate(-1), 0.0f);
    EXPECT_EQ(curve->interpolate(1), 1.0f);
    EXPECT_EQ(curve->interpolate(3), 1.0f);

    // Slope 1 at both ends: control values 1/3 and 2/3, a straight line.
    curve->set_point_right_tangent(0, 1);
    curve->set_point_left_tangent(1, 1);
    EXPECT_NEAR(curve->interpolate(0.25f), 0.25f, 1e-6);

    // Two points at one offset: the later one's value from there on.
    Ref<Curve> step = make_value_curve({ Vector2(0, 0), Vector2(0.5f, 2), Vector2(1, 1) });
    // A tie in the middle puts the new point after the old one, so the value jumps from 2 to 9 at
    // 0.5.
    step->add_point(Vector2(0.5f, 9));
    EXPECT_EQ(step->get_point_position(2), Vector2(0.5f, 9));
    EXPECT_EQ(step->interpolate(0.5f), 9.0f);
}

TEST(CurveTest, TheBakeSamplesTheCurveAndIsRebuiltAfterEdits) {
    Ref<Curve> empty = make_value_curve({});
    EXPECT_EQ(empty->interpolate_baked(0.5f), 0.0f);
    EXPECT_FALSE(empty->is_bake_stale()); // a new curve is fresh without samples

    Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(1, 1) });
    // Adding points only marks the bake as stale; the work is done by the first interpolate_baked,
    // after which the flag is down.
    EXPECT_TRUE(curve->is_bake_stale());
    EXPECT_EQ(curve->interpolate_baked(0), 0.0f);
    EXPECT_FALSE(curve->is_bake_stale());
    EXPECT_EQ(curve->interpolate_baked(0.5f), 0.5f); // sample 50 is the value at 50 / 100
    EXPECT_EQ(curve->interpolate_baked(1), 1.0f);
    // Offsets beyond the samples take the last or the first sample.
    EXPECT_EQ(curve->interpolate_baked(2), 1.0f);
    EXPECT_EQ(curve->interpolate_baked(-1), 0.0f);
    // Between samples 25 and 26, halfway.
    EXPECT_FLOAT_EQ(curve->interpolate_baked(0.255f),
                    0.5f * (curve->interpolate(0.25f) + curve->interpolate(0.26f)));

    // Changing a value has to mark the bake as stale too, or the old 1 would come back here.
    curve->set_point_value(1, 3);
    EXPECT_EQ(curve->interpolate_baked(1), 3.0f);

    curve->set_bake_resolution(1);
    EXPECT_EQ(curve->interpolate_baked(0), 3.0f); // the one sample is the last point's value

    ReportCounter reports;
    // The resolution may run from 1 to 1000, both included. Values outside are reported and the
    // stored one stays, so it is still 1 until 1000 is set.
    curve->set_bake_resolution(0);
    curve->set_bake_resolution(1001);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_resolution < 1\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_resolution > 1000\" is true.");
    EXPECT_EQ(curve->get_bake_resolution(), 1);
    curve->set_bake_resolution(1000);
    EXPECT_EQ(curve->get_bake_resolution(), 1000);
}

TEST(CurveTest, EditsEmitChangedAndDupesGoOnce) {
    // The first two offsets are 0.000005 apart, close enough to count as duplicates. The earlier
    // point is kept and the later one is removed.
    Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(0.000005f, 1), Vector2(0.5f, 2) });
    CurveSignals signals(curve.ptr());
    curve->clean_dupes();
    EXPECT_EQ(offsets_of(curve), std::vector<float>({ 0, 0.5f }));
    EXPECT_EQ(signals.events().size(), 1u);

    event_log().clear();
    curve->add_point(Vector2(1, 0));
    curve->clean_dupes(); // nothing to remove: nothing emitted
    curve->clear_points();
    curve->clear_points(); // also when already empty
    // The three events are one from add_point and one from each clear_points.
    EXPECT_EQ(signals.events().size(), 3u);
}

TEST(CurveTest, TheRangeKeepsItsEndsApartOnceSet) {
    // The two values are listed in call order, so for rows with min_first false the first one is
    // the max. In every row the first value is kept as given, and it is the second setter that
    // gives way to hold the gap of 0.01.
    struct Case {
        bool min_first;
        float first, second;
        float min, max;
    };
    const Case cases[] = {
        { true, 5, 2, 5, 5.01f },        // the max is raised to min + 0.01
        { false, -3, 0, -3.01f, -3 },    // the min is lowered to max - 0.01
        { true, 0.5f, 0.5f, 0.5f, 0.51f },
        { false, 0.5f, 0.5f, 0.49f, 0.5f },
        { true, -2, 4, -2, 4 },
    };
    for (const Case &c : cases) {
        Ref<Curve> curve = make_value_curve({ Vector2(0, 7) });
        CurveSignals signals(curve.ptr(), true);
        if (c.min_first) {
            curve->set_min_value(c.first);
            curve->set_max_value(c.second);
        } else {
            curve->set_max_value(c.first);
            curve->set_min_value(c.second);
        }
        EXPECT_EQ(curve->get_min_value(), c.min) << c.first << " " << c.second;
        EXPECT_EQ(curve->get_max_value(), c.max) << c.first << " " << c.second;
        // Each setter emits "range_changed" once, also when it had to adjust its value, and
        // "changed" stays silent.
        EXPECT_EQ(signals.events(), std::vector<std::string>({ "range_changed", "range_changed" }));
        EXPECT_EQ(curve->get_point_position(0).y, 7.0f); // the range clamps nothing
    }
}

TEST(CurveTest, TheStoredFormRoundTrips) {
    Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(0.5f, 2), Vector2(1, 1) });
    curve->set_point_left_tangent(1, 0.25f);
    curve->set_point_right_mode(1, Curve::TANGENT_LINEAR);
    // Each point takes five entries: position, left tangent, right tangent, left mode, right mode.
    // Three points make 15, and entries 5 to 9 describe the middle point.
    const Array data = curve->_get_data();
    ASSERT_EQ(data.size(), 15);
    EXPECT_EQ(data[5], Variant(Vector2(0.5f, 2)));
    EXPECT_EQ(data[6], Variant(0.25f));
    EXPECT_EQ(data[9], Variant(1));

    Ref<Curve> copy = make_value_curve({});
    CurveSignals signals(copy.ptr());
    copy->_set_data(data);
    // Loading emits one "changed" for the whole set, not one for each point.
    EXPECT_EQ(signals.events().size(), 1u);
    EXPECT_EQ(Variant(copy->_get_data()), Variant(data));
    EXPECT_FLOAT_EQ(copy->interpolate(0.75f), curve->interpolate(0.75f));

    // An int left tangent is taken; the right tangent must be a real.
    copy->_set_data(array_of({ Vector2(0.5f, 1), 2, 3.0, 0, 1 }));
    ASSERT_EQ(copy->get_point_count(), 1);
    EXPECT_EQ(copy->get_point_left_tangent(0), 2.0f);
    EXPECT_EQ(copy->get_point_right_mode(0), Curve::TANGENT_LINEAR);
}

// A refused stored form used to empty the curve before its entries were checked, losing the
// points without a "changed" or a stale bake.
TEST(CurveTest, RefusedDataKeepsThePoints) {
    // Builds one point's five entries from loose Variants, so a case can put a wrong type in any
    // one place.
    auto group = [](const Variant &p_pos, const Variant &p_left, const Variant &p_right, const Variant &p_lmode,
                    const Variant &p_rmode) {
        return array_of({ p_pos, p_left, p_right, p_lmode, p_rmode });
    };
    const Variant pos = Vector2(0.5f, 9);
    struct Case {
        Array data;
        const char *error;
    };
    Array six = group(pos, 0.0, 0.0, 0, 0);
    EXPECT_EQ(six.push_back(1), OK);
    // The first group is valid and the second ends with mode -1. This shows that the whole array
    // is checked before any point is replaced; a check made while loading would already have taken
    // the first group.
    Array second_bad = group(pos, 0.0, 0.0, 0, 0);
    const Array bad_tail = group(pos, 0.0, 0.0, 0, -1);
    for (int i = 0; i < bad_tail.size(); i++) {
        EXPECT_EQ(second_bad.push_back(bad_tail[i]), OK);
    }
    // Apart from the wrong length, 6 % 5 = 1, each row has one bad entry, so the expected
    // condition names exactly that entry.
    const Case cases[] = {
        { six, "Condition \"input.size() % ELEMS != 0\" is true." },
        { group(1, 0.0, 0.0, 0, 0), "Condition \"input[i].get_type() != Variant::VECTOR2\" is true." },
        { group(pos, "x", 0.0, 0, 0), "Condition \"!input[i + 1].is_num()\" is true." },
        { group(pos, 0.0, 1, 0, 0), "Condition \"input[i + 2].get_type() != Variant::REAL\" is true." },
        { group(pos, 0.0, 0.0, 1.0, 0), "Condition \"input[i + 3].get_type() != Variant::INT\" is true." },
        { group(pos, 0.0, 0.0, 2, 0), "Condition \"left_mode < 0 || left_mode >= TANGENT_MODE_COUNT\" is true." },
        { group(pos, 0.0, 0.0, 0, "1"), "Condition \"input[i + 4].get_type() != Variant::INT\" is true." },
        { second_bad, "Condition \"right_mode < 0 || right_mode >= TANGENT_MODE_COUNT\" is true." },
    };
    for (const Case &c : cases) {
        Ref<Curve> curve = make_value_curve({ Vector2(0, 0), Vector2(1, 1) });
        // This bakes the curve, so the flag checked below is down only if the refusal left the
        // cache untouched.
        EXPECT_EQ(curve->interpolate_baked(0.5f), 0.5f);
        CurveSignals signals(curve.ptr());
        ReportCounter reports;
        curve->_set_data(c.data);
        // One report means that checking stops at the first bad entry.
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(offsets_of(curve), std::vector<float>({ 0, 1 })) << c.error;
        EXPECT_FALSE(curve->is_bake_stale());
        EXPECT_TRUE(signals.events().empty());
    }
}

// -- Curve3D ----------------------------------------------------------------------------------------

namespace {

// The interval is set before the points are added, and its default of 0.2 keeps the sample counts
// of the tests small and predictable. Like the 2D helper, it adds no handles.
Ref<Curve3D> make_path(std::initializer_list<Vector3> p_points, float p_interval = 0.2f) {
    Ref<Curve3D> curve;
    curve.instance();
    curve->set_bake_interval(p_interval);
    for (const Vector3 &p : p_points) {
        curve->add_point(p);
    }
    return curve;
}

} // namespace

TEST(Curve3DTest, PointsAndSegments) {
    Ref<Curve3D> curve = make_path({ Vector3(0, 0, 0), Vector3(10, 0, 0) });
    // The last argument is the index to insert at, so this point goes between the other two and
    // the old second point becomes index 2.
    curve->add_point(Vector3(5, 5, 0), Vector3(), Vector3(), 1);
    EXPECT_EQ(curve->get_point_position(1), Vector3(5, 5, 0));
    EXPECT_EQ(curve->get_point_tilt(1), 0.0f);
    curve->set_point_tilt(2, 0.5f);
    EXPECT_EQ(curve->get_point_tilt(0), 0.0f);
    EXPECT_EQ(curve->get_point_tilt(2), 0.5f);

    curve->set_point_out(0, Vector3(0, 0, 10));
    // The controls are now (0, 0, 0), (0, 0, 10), (5, 5, 10) and (5, 5, 0). At the middle, x and y
    // are 0.375 * 5 + 0.125 * 5 = 2.5, and z is 0.375 * 20 = 7.5.
    curve->set_point_in(1, Vector3(0, 0, 10));
    // (1-t)^3 P0 + 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 P3 at t = 0.5
    EXPECT_EQ(curve->interpolate(0, 0.5f), Vector3(2.5f, 2.5f, 7.5f));
    EXPECT_EQ(curve->interpolatef(0.5f), Vector3(2.5f, 2.5f, 7.5f));
    // 2 is the index of the last point, which begins no segment, so the point itself is the
    // answer, as it is for larger arguments.
    EXPECT_EQ(curve->interpolatef(2), Vector3(10, 0, 0));
    EXPECT_EQ(curve->interpolatef(9), Vector3(10, 0, 0));
    EXPECT_EQ(curve->interpolate(-1, 0.5f), Vector3(0, 0, 0));
    EXPECT_EQ(curve->interpolatef(NAN), Vector3(0, 0, 0)); // no index: the start
    EXPECT_EQ(curve->interpolatef(INFINITY), Vector3(10, 0, 0));

    ReportCounter reports;
    EXPECT_EQ(curve->get_point_tilt(3), 0.0f);
    EXPECT_EQ(make_path({})->interpolate(0, 0), Vector3());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_index = 3 is out of bounds (points.size() = 3).");
    EXPECT_EQ(reports.error(1), "Condition \"pc == 0\" is true. Returned: Vector3()");

    Ref<Curve3D> empty = make_path({});
    CurveSignals signals(empty.ptr());
    // Clearing an empty Curve3D is silent, whereas the value curve emits "changed" even then.
    empty->clear_points();
    EXPECT_TRUE(signals.events().empty());
    curve->clear_points();
    EXPECT_EQ(curve->get_point_count(), 0);
}

TEST(Curve3DTest, AStraightPathBakesOneIntervalApart) {
    Ref<Curve3D> curve = make_path({ Vector3(0, 0, 0), Vector3(1, 0, 0) });
    const PoolVector3Array baked = curve->get_baked_points();
    // A length of 1 at an interval of 0.2 is 5 steps, so 6 samples.
    ASSERT_EQ(baked.size(), 6);
    for (int i = 0; i < baked.size(); i++) {
        EXPECT_NEAR(baked[i].x, 0.2f * i, 1e-3) << i;
    }
    EXPECT_NEAR(curve->get_baked_length(), 1.0f, 1e-3);
    // Tilts and up vectors run parallel to the baked points, one entry for each sample.
    EXPECT_EQ(curve->get_baked_tilts().size(), 6);
    const PoolVector3Array ups = curve->get_baked_up_vectors();
    ASSERT_EQ(ups.size(), 6);
    for (int i = 0; i < ups.size(); i++) {
        EXPECT_EQ(ups[i], Vector3(0, 1, 0)) << i;
    }

    EXPECT_EQ(curve->interpolate_baked(-1), Vector3(0, 0, 0));
    EXPECT_EQ(curve->interpolate_baked(curve->get_baked_length() + 1), Vector3(1, 0, 0));
    EXPECT_NEAR(curve->interpolate_baked(0.5f).x, 0.5f, 1e-3);
    EXPECT_EQ(curve->interpolate_baked_up_vector(0.5f), Vector3(0, 1, 0));
    // The query lies past the end of the path, so the projection is held at the last sample.
    EXPECT_EQ(curve->get_closest_point(Vector3(5, 3, 0)), baked[5]);
    EXPECT_EQ(curve->get_closest_offset(Vector3(0, 0, 0)), 0.0f);
    // The foot at 0.3 falls between the samples at 0.2 and 0.4, and the offset is measured within
    // that stretch.
    EXPECT_NEAR(curve->get_closest_offset(Vector3(0.3f, 2, 0)), 0.3f, 1e-3);

    // Along +y, the initial up: the frame turns to face back along the initial forward.
    const PoolVector3Array up_y = make_path({ Vector3(0, 0, 0), Vector3(0, 1, 0) })->get_baked_up_vectors();
    ASSERT_EQ(up_y.size(), 6);
    for (int i = 0; i < up_y.size(); i++) {
        EXPECT_EQ(up_y[i], Vector3(0, 0, -1)) << i;
    }
}

TEST(Curve3DTest, TiltsAndUpVectorsAlongTheBake) {
    Ref<Curve3D> curve = make_path({ Vector3(0, 0, 0), Vector3(1, 0, 0) });
    curve->set_point_tilt(1, 1.0f);
    // The tilt runs from 0 to 1 along the path, so halfway it is 0.5.
    EXPECT_NEAR(curve->interpolate_baked_tilt(0.5f), 0.5f, 2e-3);
    // Tilt turns the up vector about the direction of travel (+x).
    const Vector3 up = curve->interpolate_baked_up_vector(curve->get_baked_length(), true);
    // A tilt of 1 radian about +x takes (0, 1, 0) to (0, cos 1, sin 1). The second argument of the
    // query above asks for the tilt to be applied.
    EXPECT_NEAR(up.y, Math::cos(1.0f), 1e-3);
    EXPECT_NEAR(up.z, Math::sin(1.0f), 1e-3);

    Ref<Curve3D> one = make_path({ Vector3(3, 4, 5) });
    EXPECT_EQ(one->get_baked_length(), 0.0f);
    EXPECT_EQ(one->interpolate_baked(7), Vector3(3, 4, 5));
    // One point has no direction of travel, so the up vector falls back to +y.
    EXPECT_EQ(one->interpolate_baked_up_vector(7), Vector3(0, 1, 0));

    // Switching up vectors off empties their baked list, even though it was filled by the query
    // above. Asking for one is then reported and answered with +y.
    curve->set_up_vector_enabled(false);
    EXPECT_EQ(curve->get_baked_up_vectors().size(), 0);
    ReportCounter reports;
    EXPECT_EQ(curve->interpolate_baked_up_vector(0.5f), Vector3(0, 1, 0));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"count == 0\" is true. Returned: Vector3(0, 1, 0)");
    EXPECT_EQ(reports.reports()[0].message, "No up vectors in Curve3D.");
}

TEST(Curve3DTest, AnEmptyCurveReportsEveryQuery) {
    Ref<Curve3D> curve = make_path({});
    ReportCounter reports;
    EXPECT_EQ(curve->interpolate_baked(1), Vector3());
    EXPECT_EQ(curve->interpolate_baked_tilt(1), 0.0f);
    EXPECT_EQ(curve->get_closest_point(Vector3(1, 1, 1)), Vector3());
    EXPECT_EQ(curve->get_closest_offset(Vector3(1, 1, 1)), 0.0f);
    // Each of the four queries adds a report of its own, so a report's index matches the order of
    // the calls.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].message, "No points in Curve3D.");
    EXPECT_EQ(reports.reports()[1].message, "No tilts in Curve3D.");
    EXPECT_EQ(reports.reports()[3].message, "No points in Curve3D.");
    EXPECT_EQ(curve->get_baked_length(), 0.0f);
}

// The last baked step used to be divided by fmod(length, interval), which is 0 when the length is
// a whole number of intervals: the position went to infinity.
TEST(Curve3DTest, ALengthOfWholeIntervalsSamplesItsLastStep) {
    Ref<Curve3D> curve = make_path({ Vector3(0, 0, 0), Vector3(0.5f, 0, 0) }, 0.5f);
    ASSERT_EQ(curve->get_baked_points().size(), 2);
    ASSERT_EQ(curve->get_baked_length(), 0.5f);
    // There are only two samples, so offset 0.25 is half of the one step. The cubic form agrees
    // because the ends repeat as their own neighbours: 0, 0, 0.5, 0.5 gives 0.25 in the middle.
    EXPECT_EQ(curve->interpolate_baked(0.25f), Vector3(0.25f, 0, 0));
    EXPECT_EQ(curve->interpolate_baked(0.25f, true), Vector3(0.25f, 0, 0));
    curve->set_point_tilt(1, 2.0f);
    // The tilt is blended by the same fraction: halfway between 0 and 2 is 1.
    EXPECT_EQ(curve->interpolate_baked_tilt(0.25f), 1.0f);
}

// The interval was stored unchecked: 0 or below gave infinite or no-number indices in every query.
TEST(Curve3DTest, ABakeIntervalBelowTheHintIsRefused) {
    Ref<Curve3D> curve = make_path({ Vector3(0, 0, 0), Vector3(1, 0, 0) }, 0.25f);
    EXPECT_NEAR(curve->get_baked_length(), 1.0f, 1e-3);
    CurveSignals signals(curve.ptr());
    ReportCounter reports;
    // NAN is in the list because it compares false with any number, so a plain "less than the
    // minimum" test would let it through.
    for (float bad : { 0.0f, -1.0f, 0.005f, NAN }) {
        curve->set_bake_interval(bad);
    }
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(curve->get_bake_interval(), 0.25f);
    EXPECT_TRUE(signals.events().empty());
    EXPECT_NEAR(curve->interpolate_baked(0.5f).x, 0.5f, 1e-3);
    EXPECT_NEAR(curve->get_closest_offset(Vector3(0.6f, 1, 0)), 0.6f, 1e-3);

    curve->set_bake_interval(0.25f); // the same value still marks and emits
    // 0.01 is the smallest interval accepted; 0.005 was refused above.
    curve->set_bake_interval(0.01f);
    EXPECT_EQ(signals.events().size(), 2u);
    EXPECT_EQ(curve->get_bake_interval(), 0.01f);
}

TEST(Curve3DTest, TheStoredFormRoundTripsAndBadFormsChangeNothing) {
    Ref<Curve3D> curve = make_path({ Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(4, 0, 0) });
    curve->set_point_in(1, Vector3(-1, 0, 0));
    curve->set_point_tilt(2, 0.75f);
    const Dictionary data = curve->_get_data();
    const PoolVector3Array stored = data.get("points", Variant());
    const PoolRealArray tilts = data.get("tilts", Variant());
    ASSERT_EQ(stored.size(), 9);
    ASSERT_EQ(tilts.size(), 3);
    // Point i occupies entries 3i to 3i + 2 as in, out and position, so point 1 has its in handle
    // at 3 and its position at 5. The tilts are a separate list with one entry for each point.
    EXPECT_EQ(stored[3], Vector3(-1, 0, 0));
    EXPECT_EQ(stored[5], Vector3(1, 2, 3));
    EXPECT_EQ(tilts[2], 0.75f);

    Ref<Curve3D> copy = make_path({});
    copy->_set_data(data);
    ASSERT_EQ(copy->get_point_count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(copy->get_point_in(i), curve->get_point_in(i)) << i;
        EXPECT_EQ(copy->get_point_out(i), curve->get_point_out(i)) << i;
        EXPECT_EQ(copy->get_point_position(i), curve->get_point_position(i)) << i;
        EXPECT_EQ(copy->get_point_tilt(i), curve->get_point_tilt(i)) << i;
    }
    EXPECT_EQ(copy->get_baked_length(), curve->get_baked_length()); // stale after loading: baked

    PoolVector3Array four;
    for (int i = 0; i < 4; i++) {
        four.push_back(Vector3(i, 0, 0));
    }
    Dictionary no_tilts;
    no_tilts["points"] = stored;
    Dictionary not_triples;
    not_triples["points"] = four;
    // The tilts here are valid, so only the four points, 4 % 3 = 1, can cause the refusal.
    not_triples["tilts"] = tilts;
    Dictionary short_tilts;
    short_tilts["points"] = stored;
    // Nine entries are three points and need three tilts; an empty list has none.
    short_tilts["tilts"] = PoolRealArray();
    struct Case {
        Dictionary data;
        const char *error;
    };
    const Case cases[] = {
        { Dictionary(), "Condition \"!p_data.has(\"points\")\" is true." },
        { no_tilts, "Condition \"!p_data.has(\"tilts\")\" is true." },
        { not_triples, "Condition \"pc % 3 != 0\" is true." },
        { short_tilts, "Condition \"rtl.size() < pc / 3\" is true." }, // would read past the tilts
    };
    // All the cases load into the same copy, so each one also shows that the refusals before it
    // changed nothing.
    for (const Case &c : cases) {
        ReportCounter reports;
        copy->_set_data(c.data);
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(copy->get_point_count(), 3);
        EXPECT_EQ(copy->get_point_tilt(2), 0.75f);
    }
}

TEST(Curve3DTest, TessellationBendsOnlyWhereTheCurveTurns) {
    EXPECT_EQ(make_path({})->tessellate().size(), 0);
    const PoolVector3Array one = make_path({ Vector3(1, 2, 3) })->tessellate();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], Vector3(1, 2, 3));
    // A straight segment is not divided, however long it is.
    EXPECT_EQ(make_path({ Vector3(0, 0, 0), Vector3(10, 0, 0) })->tessellate().size(), 2);

    Ref<Curve3D> bent = make_path({ Vector3(0, 0, 0), Vector3(10, 0, 0) });
    bent->set_point_out(0, Vector3(0, 10, 0));
    bent->set_point_in(1, Vector3(0, 10, 0));
    // Depth 0 only: the middle point alone.
    const PoolVector3Array once = bent->tessellate(0);
    ASSERT_EQ(once.size(), 3);
    // The start, the middle and the end remain. With handles of (0, 10, 0) at both ends, the
    // middle is x = 0.375 * 10 + 0.125 * 10 = 5 and y = 0.375 * 20 = 7.5.
    EXPECT_EQ(once[1], Vector3(5, 7.5f, 0));
    const PoolVector3Array fine = bent->tessellate();
    ASSERT_GT(fine.size(), 3);
    EXPECT_EQ(fine[fine.size() - 1], Vector3(10, 0, 0));
}
