#include "scene/3d/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math/math_defs.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

constexpr float EPS = 1e-4f;
// Positions near a corner of a baked curve: the baked chords cut the corner by a little.
constexpr float CORNER_EPS = 0.03f;

void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected, float p_eps = EPS) {
    EXPECT_NEAR(p_actual.x, p_expected.x, p_eps) << "x";
    EXPECT_NEAR(p_actual.y, p_expected.y, p_eps) << "y";
    EXPECT_NEAR(p_actual.z, p_expected.z, p_eps) << "z";
}

Ref<Curve3D> polyline(const Vector3 &p_a, const Vector3 &p_b) {
    Ref<Curve3D> curve;
    curve.instance();
    curve->add_point(p_a);
    curve->add_point(p_b);
    return curve;
}

std::string offset_hint(const PathFollow *p_follow) {
    List<PropertyInfo> properties;
    p_follow->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "offset") {
            return text(E->get().hint_string);
        }
    }
    return "(no offset property)";
}

// root ─ Path (curve along +x from 0 to 10) ─ Follow
class PathTest : public SceneTreeTest {
protected:
    Path *path = nullptr;
    PathFollow *follow = nullptr;
    float length = 0; // the baked length, close to 10

    void SetUp() override {
        SceneTreeTest::SetUp();
        path = memnew(Path);
        path->set_name("Path");
        path->set_curve(polyline(Vector3(), Vector3(10, 0, 0)));
        root()->add_child(path);
        follow = memnew(PathFollow);
        follow->set_name("Follow");
        path->add_child(follow);
        length = path->get_curve()->get_baked_length();
        ASSERT_NEAR(length, 10, 0.05);
    }

    Vector3 on_curve(float p_offset) const { return path->get_curve()->interpolate_baked(p_offset, true); }
};

TEST_F(PathTest, NewPathHoldsAConnectedEmptyCurve) {
    Path *fresh = Object::cast_to<Path>(ClassDB::instance("Path"));
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->get_curve().is_valid());
    EXPECT_EQ(fresh->get_curve()->get_point_count(), 0);
    EXPECT_FLOAT_EQ(fresh->get_curve()->get_bake_interval(), 0.2f);
    EXPECT_TRUE(fresh->get_curve()->is_connected("changed", fresh, "_curve_changed"));
    memdelete(fresh);

    PathFollow *fresh_follow = Object::cast_to<PathFollow>(ClassDB::instance("PathFollow"));
    ASSERT_NE(fresh_follow, nullptr);
    EXPECT_EQ(fresh_follow->get_rotation_mode(), PathFollow::ROTATION_XYZ);
    EXPECT_TRUE(fresh_follow->has_loop());
    EXPECT_TRUE(fresh_follow->get_cubic_interpolation());
    EXPECT_EQ(offset_hint(fresh_follow), "0,10000,0.01,or_lesser,or_greater");
    memdelete(fresh_follow);
}

// The path relays its curve's changes only while in the tree, once per change, whichever curve
// setter ran last; a dropped curve no longer reaches it, a shared one reaches every holder.
TEST_F(PathTest, CurveChangesAreRelayedWhileInTheTree) {
    logger->watch(path, "curve_changed", "changed");
    const Ref<Curve3D> curve = path->get_curve();

    curve->set_point_position(1, Vector3(12, 0, 0));
    EXPECT_EQ(event_log().events, std::vector<std::string>({"changed"}));

    event_log().clear();
    path->set_curve(curve); // the same curve: reconnected, one emission, one connection left
    curve->set_point_position(1, Vector3(10, 0, 0));
    EXPECT_EQ(event_log().events, std::vector<std::string>({"changed", "changed"}));

    Path *second = memnew(Path);
    second->set_curve(curve);
    root()->add_child(second);
    logger->watch(second, "curve_changed", "second");
    event_log().clear();
    curve->set_point_tilt(0, 1);
    std::vector<std::string> both = event_log().events;
    std::sort(both.begin(), both.end()); // connections are visited in the curve's own order
    EXPECT_EQ(both, std::vector<std::string>({"changed", "second"}));

    event_log().clear();
    root()->remove_child(second);
    curve->set_point_tilt(0, 0);
    EXPECT_EQ(event_log().events, std::vector<std::string>({"changed"})); // not "second": out of the tree
    memdelete(second);

    event_log().clear();
    ReportCounter reports;
    path->set_curve(Ref<Curve3D>());
    EXPECT_EQ(event_log().events, std::vector<std::string>({"changed"}));
    EXPECT_FALSE(curve->is_connected("changed", path, "_curve_changed"));
    event_log().clear();
    curve->set_point_tilt(0, 1);
    EXPECT_TRUE(event_log().events.empty());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(path->get_curve().is_null());
}

TEST_F(PathTest, OffsetsWrapOrClampToTheBakedLength) {
    // Targets and results as a multiple of the baked length L plus a constant.
    struct Case {
        bool loop;
        float to_lengths, to_extra;
        float expected_lengths, expected_extra;
    };
    const Case cases[] = {
        {true, 0, 0, 0, 0},  // a move onto 0 stays at 0
        {true, 1, 0, 1, 0},  // onto L stays at the end
        {true, 2, 0, 1, 0},  // a whole number of lengths too
        {true, 0, -1, 1, -1}, // wraps to L - 1
        {true, 1, 1, 0, 1},  // wraps to 1
        {false, 0, -1, 0, 0}, // clamped at the start
        {false, 1, 5, 1, 0},  // clamped at the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("loop ") + (c.loop ? "on" : "off") + ", to " + std::to_string(c.to_lengths) +
                     " L + " + std::to_string(c.to_extra));
        follow->set_loop(c.loop);
        follow->set_offset(3);
        follow->set_offset(c.to_lengths * length + c.to_extra);
        EXPECT_NEAR(follow->get_offset(), c.expected_lengths * length + c.expected_extra, EPS);
        expect_vector(follow->get_translation(), on_curve(follow->get_offset()));
    }
}

TEST_F(PathTest, UnitOffsetNeedsAPathWithALength) {
    follow->set_unit_offset(0.5f);
    EXPECT_NEAR(follow->get_offset(), length * 0.5f, EPS);
    EXPECT_NEAR(follow->get_unit_offset(), 0.5f, EPS);
    EXPECT_EQ(offset_hint(follow), text("0," + String::num(length) + ",0.01,or_lesser,or_greater"));

    PathFollow *loose = memnew(PathFollow);
    root()->add_child(loose); // not under a Path
    loose->set_offset(3);
    loose->set_unit_offset(0.5f);
    EXPECT_FLOAT_EQ(loose->get_offset(), 3);
    EXPECT_FLOAT_EQ(loose->get_unit_offset(), 0);
    expect_vector(loose->get_translation(), Vector3()); // never placed
    memdelete(loose);
}

TEST_F(PathTest, NonFiniteOffsetsAreRefused) {
    follow->set_offset(4);
    const Transform before = follow->get_transform();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        ReportCounter reports;
        follow->set_offset(bad);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!isfinite(p_offset)\" is true.");
        EXPECT_FLOAT_EQ(follow->get_offset(), 4);
    }
    EXPECT_EQ(follow->get_transform(), before);
}

// A looping follower on a curve of length 0 used to store the remainder of a division by 0 (NaN),
// which then poisoned every later relative move; it now stays at 0 and the node does not move.
TEST_F(PathTest, ZeroLengthCurveKeepsAFiniteOffset) {
    Ref<Curve3D> point;
    point.instance();
    point->add_point(Vector3(3, 3, 3)); // one point: baked length 0
    path->set_curve(point);
    follow->set_translation(Vector3(1, 2, 3));
    for (bool loop : {true, false}) {
        follow->set_loop(loop);
        follow->set_offset(5);
        EXPECT_EQ(follow->get_offset(), 0) << "loop " << loop;
        EXPECT_FALSE(std::isnan(follow->get_offset()));
        EXPECT_EQ(follow->get_unit_offset(), 0);
        expect_vector(follow->get_translation(), Vector3(1, 2, 3));
    }
}

TEST_F(PathTest, NoRotationShiftsAlongThePathAxes) {
    follow->set_rotation_mode(PathFollow::ROTATION_NONE);
    follow->set_rotation(Vector3(0, 0.5f, 0)); // kept as it is
    const Basis turned = follow->get_transform().basis;
    follow->set_h_offset(1);
    follow->set_v_offset(2);
    follow->set_offset(4);
    expect_vector(follow->get_translation(), on_curve(4) + Vector3(1, 2, 0));
    EXPECT_TRUE(follow->get_transform().basis.is_equal_approx(turned));

    // Stored only: the node does not move until its next update.
    follow->set_cubic_interpolation(false);
    follow->set_loop(false);
    expect_vector(follow->get_translation(), on_curve(4) + Vector3(1, 2, 0));
}

TEST_F(PathTest, OrientedFacesAlongTheCurveKeepingItsScale) {
    follow->set_h_offset(1);
    follow->set_v_offset(2);
    // Along +x with the up vector +y: Z axis +x, Y axis +y, X axis up × forward = -z.
    struct Case {
        const char *name;
        Basis start;
        float offset;
        Vector3 x, y, z;
    };
    const Case cases[] = {
        {"unit scale", Basis(), 4, Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0)},
        {"scale kept", Basis().scaled(Vector3(2, 3, 4)), 4, Vector3(0, 0, -2), Vector3(0, 3, 0), Vector3(4, 0, 0)},
        // Negative determinant: all three scale factors negated.
        {"mirrored", Basis().scaled(Vector3(-1, 1, 1)), 4, Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(-1, 0, 0)},
        // At the very end of an open curve the look-ahead is clamped and the direction looked back.
        {"open end", Basis(), 1000, Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0)},
    };
    follow->set_loop(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        follow->set_rotation_mode(PathFollow::ROTATION_NONE);
        follow->set_transform(Transform(c.start, Vector3()));
        follow->set_rotation_mode(PathFollow::ROTATION_ORIENTED);
        follow->set_offset(c.offset);
        const Transform t = follow->get_transform();
        expect_vector(t.basis.get_axis(0), c.x);
        expect_vector(t.basis.get_axis(1), c.y);
        expect_vector(t.basis.get_axis(2), c.z);
        // Shifted by h along the unit sideways vector (-z) and by v along the unit up vector (+y),
        // whatever the scale.
        expect_vector(t.origin, on_curve(MIN(c.offset, length)) + Vector3(0, 0, -1) * 1 + Vector3(0, 1, 0) * 2);
    }
}

// Parallel transport turns the current basis by the change of the tangent around the offset, about
// the axis the mode allows. A vertical corner turns about z, which neither Y nor XY allows.
TEST_F(PathTest, ParallelTransportTurnsAboutTheAllowedAxes) {
    Ref<Curve3D> corner;
    corner.instance();
    corner->add_point(Vector3());
    corner->add_point(Vector3(10, 0, 0));
    corner->add_point(Vector3(10, 10, 0));
    Ref<Curve3D> flat_corner;
    flat_corner.instance();
    flat_corner->add_point(Vector3());
    flat_corner->add_point(Vector3(10, 0, 0));
    flat_corner->add_point(Vector3(10, 0, 10));

    struct Case {
        const char *name;
        Ref<Curve3D> curve;
        PathFollow::RotationMode mode;
        Vector3 x_axis; // where the node's X axis points after turning the corner
    };
    const Case cases[] = {
        {"XYZ, vertical", corner, PathFollow::ROTATION_XYZ, Vector3(0, 1, 0)},
        {"XY, vertical", corner, PathFollow::ROTATION_XY, Vector3(1, 0, 0)},
        {"Y, vertical", corner, PathFollow::ROTATION_Y, Vector3(1, 0, 0)},
        {"Y, flat", flat_corner, PathFollow::ROTATION_Y, Vector3(0, 0, 1)},
        {"XY, flat", flat_corner, PathFollow::ROTATION_XY, Vector3(0, 0, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        path->set_curve(c.curve);
        follow->set_rotation_mode(c.mode);
        follow->set_loop(false);
        follow->set_offset(0);
        follow->set_transform(Transform());
        follow->set_offset(2); // along the first leg: no turn
        expect_vector(follow->get_transform().basis.get_axis(0), Vector3(1, 0, 0));
        follow->set_offset(10); // from 2 back to 2 before and 8 past the corner: a right angle
        expect_vector(follow->get_transform().basis.get_axis(0), c.x_axis, CORNER_EPS);
        expect_vector(follow->get_translation(), on_curve(10));
    }

    // The turn is made again by every update that rotates, so it accumulates.
    path->set_curve(flat_corner);
    follow->set_rotation_mode(PathFollow::ROTATION_XYZ);
    follow->set_offset(0);
    follow->set_transform(Transform());
    follow->set_offset(2);
    follow->set_offset(10);
    follow->set_h_offset(0);
    expect_vector(follow->get_transform().basis.get_axis(0), Vector3(-1, 0, 0), CORNER_EPS);
}

// Entering the tree places a follower without turning it: it keeps its authored basis and only
// shifts by its h and v offsets in its own axes.
TEST_F(PathTest, EnteringTheTreeOnlyMoves) {
    PathFollow *fresh = memnew(PathFollow);
    fresh->set_rotation(Vector3(0, Math_PI / 2, 0)); // own X axis along -z
    fresh->set_h_offset(1);
    const Basis authored = fresh->get_transform().basis;
    fresh->set_offset(3); // stored only: no path yet
    path->add_child(fresh);
    EXPECT_TRUE(fresh->get_transform().basis.is_equal_approx(authored));
    expect_vector(fresh->get_translation(), on_curve(3) + Vector3(0, 0, -1));

    ReportCounter reports;
    fresh->set_rotation_mode(PathFollow::RotationMode(7));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index int(p_rotation_mode) = 7 is out of bounds (int(ROTATION_MODE_MAX) = 5).");
    EXPECT_EQ(fresh->get_rotation_mode(), PathFollow::ROTATION_XYZ);
}

// The warning adds an empty entry (the separator alone, after a warning inherited from the script)
// where the follower cannot follow: under no Path, or oriented along a curve without up vectors.
TEST_F(PathTest, TheWarningAddsAnEmptyEntryWhereTheFollowerCannotFollow) {
    Ref<LoggingScript> script = make_script({"_get_configuration_warning"});
    script->tool = true;
    script->answer = String("inherited");
    follow->set_script(Variant(script.ptr()));
    EXPECT_EQ(follow->get_configuration_warning(), "inherited"); // under a Path, rotating about xyz

    follow->set_rotation_mode(PathFollow::ROTATION_ORIENTED);
    path->get_curve()->set_up_vector_enabled(false);
    EXPECT_EQ(follow->get_configuration_warning(), "inherited\n\n");
    path->get_curve()->set_up_vector_enabled(true);
    EXPECT_EQ(follow->get_configuration_warning(), "inherited");
    path->set_curve(Ref<Curve3D>()); // no curve: nothing to orient along, nothing added
    EXPECT_EQ(follow->get_configuration_warning(), "inherited");

    Spatial *plain = memnew(Spatial);
    root()->add_child(plain);
    path->remove_child(follow);
    plain->add_child(follow);
    EXPECT_EQ(follow->get_configuration_warning(), "inherited\n\n");
    follow->hide();
    EXPECT_EQ(follow->get_configuration_warning(), ""); // hidden: nothing at all
    follow->show();
    plain->remove_child(follow);
    EXPECT_EQ(follow->get_configuration_warning(), ""); // outside the tree
    follow->set_script(Variant());
    root()->add_child(follow);
    EXPECT_EQ(follow->get_configuration_warning(), ""); // nothing inherited: no separator
    memdelete(plain);
}

} // namespace
