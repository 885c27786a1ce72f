/*
 * Checks how a path follower turns an offset along its parent's curve into a position and a
 * rotation. The fixture builds a straight path along +x with a follower as its direct child; tests
 * set offsets and compare the stored offset, the placement and the range hint with the curve's
 * baked length. That length is measured, not assumed to be 100, since wrapping and clamping depend
 * on its exact value. Curves without length, followers without a path and non-finite offsets must
 * leave finite values behind.
 */
#include "scene/2d/path_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-4f;

// Two points are enough for a straight line. Passing the origin as the end gives two equal points
// and so a curve of length zero.
Ref<Curve2D> straight_curve(const Vector2 &p_end) {
    Ref<Curve2D> curve;
    curve.instance();
    curve->add_point(Vector2());
    curve->add_point(p_end);
    return curve;
}

// Reads the hint from the property list, because its upper bound follows the curve the follower is
// on at that moment. The fallback text makes a missing property show up as a plain mismatch.
std::string offset_hint(const PathFollow2D *p_follow) {
    List<PropertyInfo> properties;
    p_follow->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "offset") {
            return text(E->get().hint_string);
        }
    }
    return "(no offset property)";
}

class Path2DTest : public SceneTreeTest {
protected:
    Path2D *path = nullptr;
    PathFollow2D *follow = nullptr;

    // A path along +x from 0 to 100, with a follower; its baked length L is close to 100.
    void SetUp() override {
        SceneTreeTest::SetUp();
        path = memnew(Path2D);
        path->set_curve(straight_curve(Vector2(100, 0)));
        root()->add_child(path);
        follow = memnew(PathFollow2D);
        path->add_child(follow);
        length = path->get_curve()->get_baked_length();
        ASSERT_NEAR(length, 100, 0.1);
    }

    float length = 0;
};

TEST_F(Path2DTest, NewNodesHaveTheirDefaults) {
    Path2D *fresh_path = Object::cast_to<Path2D>(ClassDB::instance("Path2D"));
    ASSERT_NE(fresh_path, nullptr);
    ASSERT_TRUE(fresh_path->get_curve().is_valid());
    EXPECT_EQ(fresh_path->get_curve()->get_point_count(), 0);
    // The path has to listen to the curve it creates for itself just as to one it is given.
    EXPECT_TRUE(fresh_path->get_curve()->is_connected("changed", fresh_path, "_curve_changed"));
    EXPECT_EQ(fresh_path->get_self_modulate(), Color(0.5, 0.6, 1.0, 0.7));
    memdelete(fresh_path);

    PathFollow2D *fresh = Object::cast_to<PathFollow2D>(ClassDB::instance("PathFollow2D"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->get_lookahead(), 4);
    EXPECT_TRUE(fresh->has_loop());
    EXPECT_TRUE(fresh->is_rotating());
    EXPECT_TRUE(fresh->get_cubic_interpolation());
    EXPECT_EQ(offset_hint(fresh), "0,10000,0.01,or_lesser,or_greater");
    memdelete(fresh);
}

TEST_F(Path2DTest, SettingNoCurveDisconnectsTheOldOne) {
    // This reference keeps the curve alive after the path lets go of it, so the connection can
    // still be queried.
    Ref<Curve2D> old = path->get_curve();
    ReportCounter reports;
    path->set_curve(Ref<Curve2D>());
    EXPECT_TRUE(path->get_curve().is_null());
    EXPECT_FALSE(old->is_connected("changed", path, "_curve_changed"));
    path->set_curve(Ref<Curve2D>()); // nothing held: nothing to disconnect
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(Path2DTest, OffsetsWrapWithLoopAndClampWithout) {
    struct Case {
        bool loop;
        float given, stored;
    };
    const float l = length;
    // With L near 100, 250 wraps to about 50 and -30 to about 70. A whole number of lengths stays
    // at the end: both L and 2L are stored as L, not 0, so a follower can rest on the last point.
    // Without loop the offset is clamped to 0 and L.
    const Case cases[] = {
        {true, 250, 250 - 2 * l}, {true, -30, l - 30}, {true, 2 * l, l}, {true, l, l}, {true, 0, 0},
        {true, -0.0f, 0},         {false, -5, 0},      {false, 150, l},  {false, 42, 42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << ", offset " << c.given);
        follow->set_loop(c.loop);
        follow->set_offset(c.given);
        EXPECT_NEAR(follow->get_offset(), c.stored, EPS);
        // EXPECT_NEAR cannot tell -0 from 0, so the sign is checked separately for the case given
        // as -0.0.
        EXPECT_FALSE(std::signbit(follow->get_offset()));
        EXPECT_NEAR(follow->get_position().x, c.stored, 0.1); // the baked points lie on the line
    }
    follow->set_unit_offset(0.25);
    EXPECT_NEAR(follow->get_offset(), 0.25f * l, EPS);
    EXPECT_NEAR(follow->get_unit_offset(), 0.25, EPS);
    // On a path the upper bound is the curve's length, in place of the 10000 a follower without a
    // path shows.
    EXPECT_EQ(offset_hint(follow), text("0," + String::num(l) + ",0.01,or_lesser,or_greater"));
}

TEST_F(Path2DTest, NonFiniteOffsetsAreRefused) {
    follow->set_offset(30);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        // A new counter for every value, so that exactly one report is expected in each round.
        ReportCounter reports;
        follow->set_offset(bad);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!isfinite(p_offset)\" is true.");
        EXPECT_FLOAT_EQ(follow->get_offset(), 30);
    }
}

TEST_F(Path2DTest, ACurveWithNoLengthKeepsTheOffsetFinite) {
    path->set_curve(straight_curve(Vector2())); // both points at the origin: baked length 0
    ASSERT_FLOAT_EQ(path->get_curve()->get_baked_length(), 0);
    follow->set_position(Vector2(3, 4));
    follow->set_loop(true);
    follow->set_offset(25);
    EXPECT_FLOAT_EQ(follow->get_offset(), 25); // the wrap would divide by the length
    follow->set_loop(false);
    follow->set_offset(25);
    // Clamping between 0 and a length of 0 leaves 0 as the one possible offset.
    EXPECT_FLOAT_EQ(follow->get_offset(), 0);
    EXPECT_EQ(follow->get_position(), Vector2(3, 4)); // nothing to place on
    // The ratio would be 0 / 0 here, so 0 is returned instead.
    EXPECT_FLOAT_EQ(follow->get_unit_offset(), 0);
}

TEST_F(Path2DTest, WithoutAPathNothingIsWrappedOrPlaced) {
    PathFollow2D *loose = memnew(PathFollow2D);
    root()->add_child(loose);
    loose->set_offset(-5);
    EXPECT_FLOAT_EQ(loose->get_offset(), -5);
    EXPECT_EQ(loose->get_position(), Vector2());
    EXPECT_FLOAT_EQ(loose->get_unit_offset(), 0);
    loose->set_unit_offset(0.5);
    // A fraction needs a length to multiply, and there is none, so the earlier -5 stays.
    EXPECT_FLOAT_EQ(loose->get_offset(), -5);

    // Only a direct parent counts.
    PathFollow2D *grandchild = memnew(PathFollow2D);
    Node2D *between = memnew(Node2D);
    path->add_child(between);
    between->add_child(grandchild);
    grandchild->set_offset(150);
    EXPECT_FLOAT_EQ(grandchild->get_offset(), 150);
}

TEST_F(Path2DTest, RotationFollowsTheCurveAndTheSideOffsetsTurnWithIt) {
    follow->set_offset(20);
    // The side offsets below are measured from this position, which removes the small error of the
    // baked points.
    const float x = follow->get_position().x;
    EXPECT_NEAR(x, 20, 0.1);
    EXPECT_NEAR(follow->get_rotation(), 0, EPS);
    follow->set_h_offset(10);
    EXPECT_NEAR(follow->get_position().x, x + 10, EPS);
    EXPECT_NEAR(follow->get_position().y, 0, EPS);
    follow->set_h_offset(0);
    follow->set_v_offset(10); // along the direction turned by +90 degrees
    EXPECT_NEAR(follow->get_position().x, x, EPS);
    EXPECT_NEAR(follow->get_position().y, 10, EPS);

    // At the end of an open curve going down, the direction comes from behind.
    path->set_curve(straight_curve(Vector2(0, 100)));
    follow->set_v_offset(0);
    follow->set_offset(path->get_curve()->get_baked_length());
    EXPECT_NEAR(follow->get_position().y, 100, EPS);
    // The curve runs along (0, 1), and with y pointing down that direction has the angle π/2.
    EXPECT_NEAR(follow->get_rotation(), Math_PI / 2, EPS);

    follow->set_rotate(false); // the last rotation stays; offsets add along local axes
    follow->set_h_offset(10);
    EXPECT_NEAR(follow->get_rotation(), Math_PI / 2, EPS);
    // The offset goes to x although the node is still turned by 90 degrees. With rotation on, it
    // would have followed the curve's direction and given y = 110.
    EXPECT_NEAR(follow->get_position().x, 10, EPS);
    EXPECT_NEAR(follow->get_position().y, 100, EPS);
}

} // namespace
