#include "servers/physics_2d/collision_solver_2d_sw.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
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
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-5);
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-5);
}

TEST(CollisionSolver2DSWTest, LineMeetsTheDeepestSupportOfTheOtherShape) {
    LineShape2DSW line; // the half-plane y < 0
    Array data;
    ASSERT_EQ(data.push_back(Vector2(0, 1)), OK);
    ASSERT_EQ(data.push_back(0.0), OK);
    line.set_data(data);
    CircleShape2DSW circle;
    circle.set_data(1.0);

    Contacts c;
    ASSERT_TRUE(CollisionSolver2DSW::solve(&line, Transform2D(), Vector2(), &circle, Transform2D(0, Vector2(0, 0.5)),
                                           Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(0, 0));
    expect_near(c.pairs[0].second, Vector2(0, -0.5));

    Contacts swapped;
    ASSERT_TRUE(CollisionSolver2DSW::solve(&circle, Transform2D(0, Vector2(0, 0.5)), Vector2(), &line, Transform2D(),
                                           Vector2(), Contacts::add, &swapped));
    expect_near(swapped.pairs[0].first, Vector2(0, -0.5));
    expect_near(swapped.pairs[0].second, Vector2(0, 0));

    EXPECT_FALSE(CollisionSolver2DSW::solve(&line, Transform2D(), Vector2(), &circle, Transform2D(0, Vector2(0, 2)),
                                            Vector2(), nullptr, nullptr));
    EXPECT_FALSE(CollisionSolver2DSW::solve(&line, Transform2D(), Vector2(), &line, Transform2D(), Vector2(), nullptr,
                                            nullptr));
}

TEST(CollisionSolver2DSWTest, RayReachesFromItsTipToTheSurfaceItHits) {
    RayShape2DSW ray;
    Dictionary d;
    d["length"] = 2.0;
    ray.set_data(d);
    CircleShape2DSW circle;
    circle.set_data(1.0);

    Contacts c;
    ASSERT_TRUE(CollisionSolver2DSW::solve(&ray, Transform2D(), Vector2(), &circle, Transform2D(0, Vector2(0, 2.5)),
                                           Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(0, 2));
    expect_near(c.pairs[0].second, Vector2(0, 1.5));

    Vector2 hint;
    EXPECT_FALSE(CollisionSolver2DSW::solve(&ray, Transform2D(), Vector2(), &circle, Transform2D(0, Vector2(0, 5)),
                                            Vector2(), nullptr, nullptr, &hint));
    EXPECT_EQ(hint, Vector2(0, 1)); // the ray's direction
    // A margin lengthens the ray.
    EXPECT_TRUE(CollisionSolver2DSW::solve(&ray, Transform2D(), Vector2(), &circle, Transform2D(0, Vector2(0, 5)),
                                           Vector2(), nullptr, nullptr, nullptr, 2.5));
}

TEST(CollisionSolver2DSWTest, ConcavePolygonIsTestedPartByPart) {
    ConcavePolygonShape2DSW ground; // a floor and a wall
    PoolVector<Vector2> segments;
    segments.push_back(Vector2(-10, 0));
    segments.push_back(Vector2(10, 0));
    segments.push_back(Vector2(10, 0));
    segments.push_back(Vector2(10, 10));
    ground.set_data(segments);
    CircleShape2DSW circle;
    circle.set_data(1.0);

    Contacts c;
    ASSERT_TRUE(CollisionSolver2DSW::solve(&circle, Transform2D(0, Vector2(0, 0.5)), Vector2(), &ground, Transform2D(),
                                           Vector2(), Contacts::add, &c));
    ASSERT_EQ(c.pairs.size(), 1u);
    expect_near(c.pairs[0].first, Vector2(0, -0.5));
    expect_near(c.pairs[0].second, Vector2(0, 0));

    // In the corner both parts touch and both report.
    Contacts corner;
    ASSERT_TRUE(CollisionSolver2DSW::solve(&circle, Transform2D(0, Vector2(9.5, 0.5)), Vector2(), &ground,
                                           Transform2D(), Vector2(), Contacts::add, &corner));
    EXPECT_EQ(corner.pairs.size(), 2u);

    // The concave shape first (a static tile body paired before the body that lands on it): the
    // same contact, its points in the caller's order, and no refusal from the convex-only test.
    ReportCounter reports;
    Contacts swapped;
    ASSERT_TRUE(CollisionSolver2DSW::solve(&ground, Transform2D(), Vector2(), &circle, Transform2D(0, Vector2(0, 0.5)),
                                           Vector2(), Contacts::add, &swapped));
    ASSERT_EQ(swapped.pairs.size(), 1u);
    expect_near(swapped.pairs[0].first, Vector2(0, 0));
    expect_near(swapped.pairs[0].second, Vector2(0, -0.5));
    EXPECT_EQ(reports.count(), 0);

    EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, Transform2D(0, Vector2(0, 3)), Vector2(), &ground, Transform2D(),
                                            Vector2(), nullptr, nullptr));
    EXPECT_FALSE(CollisionSolver2DSW::solve(&ground, Transform2D(), Vector2(), &ground, Transform2D(), Vector2(),
                                            nullptr, nullptr));
    // A singular placement of the concave shape touches nothing instead of dividing by zero.
    EXPECT_FALSE(CollisionSolver2DSW::solve(&circle, Transform2D(0, Vector2(0, 0.5)), Vector2(), &ground,
                                            Transform2D(Vector2(), Vector2(0, 1), Vector2()), Vector2(), Contacts::add,
                                            &c));
}

TEST(CollisionSolver2DSWTest, SingularPlacementsAreRefusedOnlyWhereTheyWouldBeInverted) {
    LineShape2DSW line; // the half-plane y < 0 in its own frame
    Array data;
    ASSERT_EQ(data.push_back(Vector2(0, 1)), OK);
    ASSERT_EQ(data.push_back(0.0), OK);
    line.set_data(data);
    RayShape2DSW ray;
    Dictionary d;
    d["length"] = 2.0;
    ray.set_data(d);
    CircleShape2DSW circle;
    circle.set_data(1.0);
    ConvexPolygonShape2DSW empty;

    // Squashes y onto x (the line's normal turns into (1, 0): the half-plane x < 0).
    const Transform2D flat_y(Vector2(1, 0), Vector2(2, 0), Vector2());
    // Keeps y and squashes x to nothing (a ray runs along y as usual).
    const Transform2D flat_x(Vector2(0, 0), Vector2(0, 1), Vector2());
    const Transform2D circle_up(0, Vector2(0, 0.5));
    const Transform2D circle_far(0, Vector2(0, 2.5));
    const Transform2D circle_flat(Vector2(1, 0), Vector2(1, 0), Vector2(0, 0.5));
    struct Case {
        const char *name;
        const Shape2DSW *a;
        Transform2D ta;
        const Shape2DSW *b;
        Transform2D tb;
        bool touches;
        Vector2 on_a, on_b;
    } cases[] = {
        // The circle's deepest point towards the flattened line's solid side is (-1, 0.5).
        {"flattened line", &line, flat_y, &circle, circle_up, true, Vector2(0, 0.5), Vector2(-1, 0.5)},
        {"flattened ray", &ray, flat_x, &circle, circle_far, true, Vector2(0, 2), Vector2(0, 1.5)},
        // Both paths work in the other shape's frame: a singular placement has no inverse.
        {"line against a flattened circle", &line, Transform2D(), &circle, circle_flat, false, Vector2(), Vector2()},
        {"ray against a flattened circle", &ray, Transform2D(), &circle, circle_flat, false, Vector2(), Vector2()},
        // An empty polygon has no support for the line to test.
        {"line against an empty polygon", &line, Transform2D(), &empty, Transform2D(), false, Vector2(), Vector2()},
    };
    for (const Case &k : cases) {
        Contacts c;
        EXPECT_EQ(CollisionSolver2DSW::solve(k.a, k.ta, Vector2(), k.b, k.tb, Vector2(), Contacts::add, &c), k.touches)
                << k.name;
        ASSERT_EQ(c.pairs.size(), k.touches ? 1u : 0u) << k.name;
        if (k.touches) {
            expect_near(c.pairs[0].first, k.on_a);
            expect_near(c.pairs[0].second, k.on_b);
        }
    }
}

} // namespace
