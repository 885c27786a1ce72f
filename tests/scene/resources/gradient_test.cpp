/*
 * Checks the stop list of a gradient and the colours looked up from it. Much of it turns on an
 * order that is kept lazily: adding or moving a stop clears a sorted flag, a later indexed read
 * sorts the stops, and whole-array reads and removal work on the stops as stored. The order of
 * calls inside a test therefore decides which stop an index means. Further tests resize the list
 * through raw arrays, compare the interpolation modes and count the reports that refused calls
 * leave behind.
 */
#include "scene/resources/gradient.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Copies the pool array into a standard vector, so that a whole sequence can be compared with one
// == and printed on failure.
std::vector<float> offsets_of(const PoolRealArray &p_offsets) {
    std::vector<float> out;
    for (int i = 0; i < p_offsets.size(); i++) {
        out.push_back(p_offsets[i]);
    }
    return out;
}

Ref<Gradient> make_gradient() {
    Ref<Gradient> gradient;
    gradient.instance();
    return gradient;
}

} // namespace

TEST(GradientTest, ANewGradientRunsFromBlackToWhite) {
    Ref<Gradient> gradient = make_gradient();
    EXPECT_EQ(gradient->get_point_count(), 2);
    EXPECT_TRUE(gradient->is_points_sorted());
    EXPECT_EQ(gradient->get_interpolation_mode(), Gradient::GRADIENT_INTERPOLATE_LINEAR);
    // Halves and quarters are exact in binary, so these blends can be compared without a
    // tolerance.
    EXPECT_EQ(gradient->interpolate(0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(gradient->interpolate(0.25f), Color(0.25f, 0.25f, 0.25f, 1));
    // Offsets beyond the outer stops take the end colours; nothing is extrapolated.
    EXPECT_EQ(gradient->interpolate(-1), Color(0, 0, 0, 1));
    EXPECT_EQ(gradient->interpolate(2), Color(1, 1, 1, 1));
    EXPECT_TRUE(gradient->is_class("Resource"));
}

TEST(GradientTest, StopsAreSortedOnTheFirstRead) {
    Ref<Gradient> gradient = make_gradient();
    gradient->add_point(0.5f, Color(1, 0, 0));
    EXPECT_FALSE(gradient->is_points_sorted());
    EXPECT_EQ(offsets_of(gradient->get_offsets()), std::vector<float>({ 0, 1, 0.5f })); // storage order
    // The indexed read sorts first, so index 1 is now the stop at 0.5; in storage order it was the
    // stop at 1.
    EXPECT_EQ(gradient->get_offset(1), 0.5f);
    EXPECT_TRUE(gradient->is_points_sorted());
    EXPECT_EQ(offsets_of(gradient->get_offsets()), std::vector<float>({ 0, 0.5f, 1 }));
    // 0.75 is halfway from red at 0.5 to white at 1, so green and blue are 0 + 0.5 * 1 = 0.5.
    EXPECT_EQ(gradient->interpolate(0.75f), Color(1, 0.5f, 0.5f, 1));

    // remove_point works on storage order: the new stop, not the one at 1.
    Ref<Gradient> unsorted = make_gradient();
    unsorted->add_point(0.25f, Color(1, 0, 0));
    // No indexed read may come before this call. A sort would put 0.25 at index 1 and the stop at
    // 1 at index 2, and the removal would leave 0 and 0.25.
    unsorted->remove_point(2);
    EXPECT_EQ(offsets_of(unsorted->get_offsets()), std::vector<float>({ 0, 1 }));

    // set_color keeps the promise; set_offset drops it even when the order holds.
    gradient->set_color(1, Color(0, 1, 0));
    EXPECT_TRUE(gradient->is_points_sorted());
    gradient->set_offset(1, 0.6f);
    EXPECT_FALSE(gradient->is_points_sorted());
    EXPECT_EQ(gradient->get_color(1), Color(0, 1, 0));
}

TEST(GradientTest, RawArraysResizeTheStops) {
    Ref<Gradient> gradient = make_gradient();
    PoolColorArray colors;
    colors.push_back(Color(1, 0, 0));
    colors.push_back(Color(0, 1, 0));
    colors.push_back(Color(0, 0, 1));
    gradient->set_colors(colors);
    ASSERT_EQ(gradient->get_point_count(), 3);
    EXPECT_EQ(gradient->get_colors()[2], Color(0, 0, 1));

    PoolRealArray one;
    one.push_back(0.5f);
    gradient->set_offsets(one);
    ASSERT_EQ(gradient->get_point_count(), 1);
    EXPECT_EQ(gradient->get_color(0), Color(1, 0, 0)); // the first stop's colour kept
    EXPECT_EQ(gradient->interpolate(0), Color(1, 0, 0));
    // With a single stop there is no neighbour to blend with, so its colour answers for offsets on
    // both sides of it.
    EXPECT_EQ(gradient->interpolate(9), Color(1, 0, 0));

    PoolRealArray three;
    three.push_back(0);
    three.push_back(0.5f);
    three.push_back(1);
    gradient->set_offsets(three);
    EXPECT_EQ(gradient->get_colors()[2], Color(0, 0, 0, 1)); // grown stops are opaque black

    // An empty array removes the stops altogether; a lookup then gives opaque black.
    gradient->set_offsets(PoolRealArray());
    EXPECT_EQ(gradient->interpolate(0.5f), Color(0, 0, 0, 1));
}

TEST(GradientTest, InterpolationModes) {
    Ref<Gradient> gradient = make_gradient();
    gradient->add_point(0.5f, Color(1, 0, 0, 1));
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(gradient.ptr(), "changed", "changed");
    // Cleared after the logger is attached, so the count below covers the mode change alone.
    event_log().clear();
    gradient->set_interpolation_mode(Gradient::GRADIENT_INTERPOLATE_CONSTANT);
    EXPECT_EQ(event_log().events.size(), 1u);
    memdelete(logger);
    // Constant mode holds the colour of the stop at or before the offset: 0.25 falls back to black
    // at 0, and 0.75 to red at 0.5.
    EXPECT_EQ(gradient->interpolate(0.25f), Color(0, 0, 0, 1));
    EXPECT_EQ(gradient->interpolate(0.75f), Color(1, 0, 0, 1));

    // Stops' own offsets give their colours in every mode.
    for (int mode : { 0, 1, 2, 7 }) {
        gradient->set_interpolation_mode((Gradient::InterpolationMode)mode);
        EXPECT_EQ(gradient->interpolate(0.5f), Color(1, 0, 0, 1)) << mode;
        EXPECT_EQ(gradient->interpolate(1), Color(1, 1, 1, 1)) << mode;
    }
    gradient->set_interpolation_mode((Gradient::InterpolationMode)7); // stored, blends linearly
    EXPECT_EQ(gradient->interpolate(0.25f), Color(0.5f, 0, 0, 1));

    // Cubic with two stops: the ends repeat, so red is 0.5 (2F + (S - P)t + ...) at t = 0.5:
    // F = 0, S = 1, P = 0, Q = 1: 0 + 0.25 (1 + 0.5 (3 + 0.5 (-2))) = 0.5.
    Ref<Gradient> cubic = make_gradient();
    cubic->set_interpolation_mode(Gradient::GRADIENT_INTERPOLATE_CUBIC);
    // The curve meets the straight blend at the midpoint, so this value would pass in linear mode
    // too. The quarter point tells them apart, where a linear blend gives 0.25.
    EXPECT_EQ(cubic->interpolate(0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    // t = 0.25: 0.125 (1 + 0.25 (3 - 0.5)) = 0.203125
    EXPECT_FLOAT_EQ(cubic->interpolate(0.25f).r, 0.203125f);
    EXPECT_EQ(cubic->interpolate(0), Color(0, 0, 0, 1));
    EXPECT_EQ(cubic->interpolate(1), Color(1, 1, 1, 1));
}

TEST(GradientTest, BadIndicesAndTheLastStopAreRefused) {
    Ref<Gradient> gradient = make_gradient();
    ReportCounter reports;
    EXPECT_EQ(gradient->get_color(-1), Color(0, 0, 0, 1));
    EXPECT_EQ(gradient->get_offset(2), 0.0f);
    gradient->set_offset(5, 0.5f);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index pos = -1 is out of bounds (points.size() = 2).");
    EXPECT_EQ(reports.error(1), "Index pos = 2 is out of bounds (points.size() = 2).");

    PoolRealArray one;
    one.push_back(0.3f);
    gradient->set_offsets(one);
    gradient->remove_point(0);
    // The counter keeps running: three reports came from the bad indices, so the refused removal
    // is the fourth, at index 3.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(3), "Condition \"points.size() <= 1\" is true.");
    EXPECT_EQ(gradient->get_point_count(), 1);
}
