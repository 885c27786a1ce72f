#include "scene/2d/line_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "tests/test_utils/report_counter.h"

namespace {

Vector<Vector2> points_of(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> out;
    for (const Vector2 &p : p_points) {
        out.push_back(p);
    }
    return out;
}

std::vector<int> ints(const Vector<int> &p_values) {
    return std::vector<int>(p_values.ptr(), p_values.ptr() + p_values.size());
}

void expect_points(const Vector<Vector2> &p_actual, std::initializer_list<Vector2> p_expected) {
    ASSERT_EQ(p_actual.size(), int(p_expected.size()));
    int i = 0;
    for (const Vector2 &e : p_expected) {
        EXPECT_NEAR(p_actual[i].x, e.x, 1e-4) << "point " << i;
        EXPECT_NEAR(p_actual[i].y, e.y, 1e-4) << "point " << i;
        i++;
    }
}

// Every index names a vertex and the list holds whole triangles.
void expect_sound_mesh(const LineBuilder &p_builder) {
    EXPECT_EQ(p_builder.indices.size() % 3, 0);
    for (int i = 0; i < p_builder.indices.size(); i++) {
        EXPECT_GE(p_builder.indices[i], 0);
        EXPECT_LT(p_builder.indices[i], p_builder.vertices.size());
    }
}

// The right-angle corner the tests turn round: (0, 0) -> (100, 0) -> (100, 100), width 10.
LineBuilder corner(Line2D::LineJointMode p_joint) {
    LineBuilder b;
    b.points = points_of({ Vector2(0, 0), Vector2(100, 0), Vector2(100, 100) });
    b.joint_mode = p_joint;
    return b;
}

LineBuilder segment() {
    LineBuilder b;
    b.points = points_of({ Vector2(0, 0), Vector2(100, 0) });
    return b;
}

TEST(LineBuilderTest, SharpRightAngleKeepsItsMiter) {
    LineBuilder b = corner(Line2D::LINE_JOINT_SHARP);
    b.build();
    // The turn is to the down side: the up corner is the miter tip, the down one the inner crossing.
    expect_points(b.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(105, -5), Vector2(95, 5), Vector2(105, 100),
                                Vector2(95, 100) });
    EXPECT_EQ(ints(b.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5 }));
    ASSERT_EQ(b.colors.size(), 1);
    EXPECT_EQ(b.colors[0], Color(0.4f, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(b.uvs.empty());
}

TEST(LineBuilderTest, BevelAndRoundJointsFillTheOuterSide) {
    LineBuilder bevel = corner(Line2D::LINE_JOINT_BEVEL);
    bevel.build();
    expect_points(bevel.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(95, 5), Vector2(105, 0),
                                    Vector2(105, 100), Vector2(95, 100) });
    EXPECT_EQ(ints(bevel.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3, 2, 4, 3, 4, 6, 3, 4, 5, 6 }));

    // A quarter turn at 8 segments per half turn: 4 steps from the outer vertex plus the end, all
    // fanned around the inner corner (vertex 3); the first triangle has no area.
    LineBuilder round = corner(Line2D::LINE_JOINT_ROUND);
    round.build();
    const float c = 5 * std::cos(float(Math_PI) / 8), s = 5 * std::sin(float(Math_PI) / 8);
    const float d = 5 * std::sqrt(0.5f);
    expect_points(round.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(95, 5), Vector2(100, -5),
                                    Vector2(100 + s, -c), Vector2(100 + d, -d), Vector2(100 + c, -s), Vector2(105, 0),
                                    Vector2(105, 100), Vector2(95, 100) });
    EXPECT_EQ(ints(round.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3, 2, 4, 3, 4, 5, 3, 5, 6, 3, 6, 7, 3, 7, 8, 3,
                                                      8, 10, 3, 8, 9, 10 }));
}

TEST(LineBuilderTest, SharpLimitTurnsNarrowMitersIntoBevels) {
    struct Case {
        Vector2 third;
        float limit;
        int vertices; // 6 sharp, 7 bevelled
    };
    // The miter of a turn leaving an angle a between the segments reaches 1 / sin(a / 2) half
    // widths: 1.41 at 90 degrees, 2.61 at 45.
    const Case cases[] = {
        { Vector2(100, 100), 2, 6 },
        { Vector2(100, 100), 1.4f, 7 },
        { Vector2(50, 50), 2, 7 },
        { Vector2(50, 50), 3, 6 },
        { Vector2(50, 50), 0, 7 }, // a limit of 0 bevels every crossing corner
    };
    for (const Case &c : cases) {
        LineBuilder b;
        b.points = points_of({ Vector2(0, 0), Vector2(100, 0), c.third });
        b.sharp_limit = c.limit;
        b.build();
        EXPECT_EQ(b.vertices.size(), c.vertices) << c.third.x << " limit " << c.limit;
        expect_sound_mesh(b);
    }
}

TEST(LineBuilderTest, StraightAndRepeatedPointsRestartTheStrip) {
    LineBuilder two = segment();
    two.build();
    expect_points(two.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(100, 5) });
    EXPECT_EQ(ints(two.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3 }));

    // Parallel inner edges never cross: even a sharp joint becomes a zero-area bevel triangle and the
    // strip starts again at the middle point.
    LineBuilder straight;
    straight.points = points_of({ Vector2(0, 0), Vector2(50, 0), Vector2(100, 0) });
    straight.build();
    expect_points(straight.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(50, -5), Vector2(50, 5), Vector2(50, -5),
                                       Vector2(50, -5), Vector2(50, 5), Vector2(100, -5), Vector2(100, 5) });
    EXPECT_EQ(ints(straight.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3, 2, 4, 3, 5, 8, 6, 5, 7, 8 }));

    for (Line2D::LineJointMode mode : { Line2D::LINE_JOINT_SHARP, Line2D::LINE_JOINT_ROUND }) {
        ReportCounter reports;
        LineBuilder repeated;
        repeated.points = points_of({ Vector2(0, 0), Vector2(0, 0), Vector2(100, 0), Vector2(100, 0) });
        repeated.joint_mode = mode;
        repeated.texture_mode = Line2D::LINE_TEXTURE_STRETCH;
        repeated.build();
        EXPECT_EQ(reports.count(), 0);
        EXPECT_GT(repeated.indices.size(), 0);
        EXPECT_EQ(repeated.uvs.size(), repeated.vertices.size());
        expect_sound_mesh(repeated);
    }
}

TEST(LineBuilderTest, CapsExtendOrRoundTheEnds) {
    LineBuilder box = segment();
    box.begin_cap_mode = Line2D::LINE_CAP_BOX;
    box.end_cap_mode = Line2D::LINE_CAP_BOX;
    box.build();
    expect_points(box.vertices, { Vector2(-5, -5), Vector2(-5, 5), Vector2(105, -5), Vector2(105, 5) });

    // Each round cap is its own fan: a centre, 8 rim steps over the half turn and the end vertex.
    // The begin cap comes first, the end cap last.
    LineBuilder round = segment();
    round.begin_cap_mode = Line2D::LINE_CAP_ROUND;
    round.end_cap_mode = Line2D::LINE_CAP_ROUND;
    round.build();
    ASSERT_EQ(round.vertices.size(), 24);
    std::vector<int> expected;
    for (int c = 0; c < 8; c++) {
        expected.insert(expected.end(), { 0, 1 + c, 2 + c });
    }
    expected.insert(expected.end(), { 10, 13, 11, 10, 12, 13 });
    for (int c = 0; c < 8; c++) {
        expected.insert(expected.end(), { 14, 15 + c, 16 + c });
    }
    EXPECT_EQ(ints(round.indices), expected);
    const Vector<Vector2> &v = round.vertices;
    expect_points(points_of({ v[0], v[1], v[5], v[9] }), { Vector2(0, 0), Vector2(0, -5), Vector2(-5, 0), Vector2(0, 5) });
    expect_points(points_of({ v[10], v[11], v[12], v[13] }),
                  { Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(100, 5) });
    expect_points(points_of({ v[14], v[15], v[19], v[23] }),
                  { Vector2(100, 0), Vector2(100, -5), Vector2(105, 0), Vector2(100, 5) });

    // Modes outside the list act as no cap.
    LineBuilder odd = segment();
    odd.begin_cap_mode = Line2D::LineCapMode(5);
    odd.end_cap_mode = Line2D::LineCapMode(-1);
    odd.build();
    expect_points(odd.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(100, 5) });
}

TEST(LineBuilderTest, TextureCoordinatesRunAlongTheLine) {
    struct Case {
        Line2D::LineTextureMode mode;
        float aspect;
        float x[3]; // at the three vertex pairs of the corner
    };
    const Case cases[] = {
        { Line2D::LINE_TEXTURE_STRETCH, 1, { 0, 0.5f, 1 } }, // the distance over the length 200
        { Line2D::LINE_TEXTURE_TILE, 1, { 0, 10, 20 } },     // one repeat per width x aspect = 10
        { Line2D::LINE_TEXTURE_TILE, 2, { 0, 5, 10 } },
        { Line2D::LineTextureMode(9), 1, { 0, 0, 0 } },      // outside the list: coordinates, all x 0
    };
    for (const Case &c : cases) {
        LineBuilder b = corner(Line2D::LINE_JOINT_SHARP);
        b.texture_mode = c.mode;
        b.tile_aspect = c.aspect;
        b.build();
        expect_points(b.uvs, { Vector2(c.x[0], 0), Vector2(c.x[0], 1), Vector2(c.x[1], 0), Vector2(c.x[1], 1),
                               Vector2(c.x[2], 0), Vector2(c.x[2], 1) });
    }

    // A round begin cap while tiling with aspect 2: the strip starts at k / (2 * aspect) = 0.25 and
    // the cap's half disc maps onto x 0 .. 0.5; the end pair lies at (100 + 5) / (10 * 2).
    LineBuilder capped = segment();
    capped.begin_cap_mode = Line2D::LINE_CAP_ROUND;
    capped.texture_mode = Line2D::LINE_TEXTURE_TILE;
    capped.tile_aspect = 2;
    capped.build();
    ASSERT_EQ(capped.uvs.size(), 14);
    const Vector<Vector2> &uv = capped.uvs;
    expect_points(points_of({ uv[0], uv[1], uv[5], uv[9], uv[10], uv[11], uv[12], uv[13] }),
                  { Vector2(0.25f, 0.5f), Vector2(0.25f, 0), Vector2(0, 0.5f), Vector2(0.25f, 1), Vector2(0.25f, 0),
                    Vector2(0.25f, 1), Vector2(5.25f, 0), Vector2(5.25f, 1) });
}

TEST(LineBuilderTest, GradientAndWidthCurveFollowTheDistance) {
    Ref<Gradient> gradient;
    gradient.instance(); // black at 0, white at 1
    LineBuilder coloured = corner(Line2D::LINE_JOINT_SHARP);
    coloured.gradient = gradient.ptr();
    coloured.build();
    const Color grey(0.5f, 0.5f, 0.5f, 1);
    const Color expected[] = { Color(0, 0, 0, 1), Color(0, 0, 0, 1), grey, grey, Color(1, 1, 1, 1), Color(1, 1, 1, 1) };
    ASSERT_EQ(coloured.colors.size(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_TRUE(coloured.colors[i].is_equal_approx(expected[i])) << i;
    }

    // A width factor of 0 everywhere puts every vertex on the centre line.
    Ref<Curve> flat;
    flat.instance();
    flat->add_point(Vector2(0, 0));
    LineBuilder thin = corner(Line2D::LINE_JOINT_SHARP);
    thin.width_curve = flat.ptr();
    thin.build();
    expect_points(thin.vertices, { Vector2(0, 0), Vector2(0, 0), Vector2(100, 0), Vector2(100, 0), Vector2(100, 100),
                                   Vector2(100, 100) });

    // A factor falling from 1 to 0: half width at the corner, halfway along.
    Ref<Curve> falling;
    falling.instance();
    falling->add_point(Vector2(0, 1), 0, 0, Curve::TANGENT_LINEAR, Curve::TANGENT_LINEAR);
    falling->add_point(Vector2(1, 0), 0, 0, Curve::TANGENT_LINEAR, Curve::TANGENT_LINEAR);
    LineBuilder tapered = segment();
    tapered.points.push_back(Vector2(200, 0));
    tapered.width_curve = falling.ptr();
    tapered.build();
    ASSERT_EQ(tapered.vertices.size(), 9);
    EXPECT_NEAR(tapered.vertices[0].y, -5, 1e-3);
    EXPECT_NEAR(tapered.vertices[2].y, -2.5, 0.1); // the baked curve, sampled at 0.5
    EXPECT_NEAR(tapered.vertices[8].y, 0, 1e-3);
}

TEST(LineBuilderTest, RefusesAZeroTileAspectAndHoldsRoundPrecision) {
    {
        ReportCounter reports;
        LineBuilder b = segment();
        b.tile_aspect = 0;
        b.build();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"tile_aspect <= 0.f\" is true.");
        EXPECT_EQ(reports.reports()[0].function, "build");
        EXPECT_TRUE(b.vertices.empty());
        EXPECT_TRUE(b.colors.empty());
        EXPECT_TRUE(b.indices.empty());
    }
    {
        ReportCounter reports;
        LineBuilder b = segment();
        b.tile_aspect = NAN; // not a number passes the check
        b.build();
        EXPECT_EQ(reports.count(), 0);
        EXPECT_EQ(b.vertices.size(), 4);
    }

    // Arc vertices of the quarter-turn round joint for each precision: steps below a quarter turn
    // plus the end vertex. Huge values are held to 32 (16 steps) instead of allocating billions.
    struct Case {
        int precision;
        int arc_vertices;
    };
    const Case cases[] = { { 1, 2 }, { 0, 2 }, { -5, 2 }, { 8, 5 }, { 32, 17 }, { 33, 17 }, { INT_MAX, 17 } };
    for (const Case &c : cases) {
        LineBuilder b = corner(Line2D::LINE_JOINT_ROUND);
        b.round_precision = c.precision;
        b.build();
        EXPECT_EQ(b.vertices.size(), 6 + c.arc_vertices) << c.precision;
    }
    EXPECT_EQ(LineBuilder::clamp_round_precision(INT_MIN), 1);
    EXPECT_EQ(LineBuilder::clamp_round_precision(20), 20);
}

TEST(LineBuilderTest, JointModesOutsideTheListPlaceABevelWithoutItsTriangle) {
    LineBuilder b = corner(Line2D::LineJointMode(7));
    b.build();
    expect_points(b.vertices, { Vector2(0, -5), Vector2(0, 5), Vector2(100, -5), Vector2(95, 5), Vector2(105, 100),
                                Vector2(95, 100) });
    EXPECT_EQ(ints(b.indices), (std::vector<int>{ 0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5 }));
}

TEST(LineBuilderTest, FewerThanTwoPointsGiveNothing) {
    LineBuilder b;
    b.points = points_of({ Vector2(3, 4) });
    b.build();
    EXPECT_TRUE(b.vertices.empty());
    EXPECT_TRUE(b.colors.empty());
    EXPECT_TRUE(b.indices.empty());
}

} // namespace
