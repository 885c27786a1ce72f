#include "servers/physics/collision_solver_sw.h"

#include <gtest/gtest.h>

#include <vector>

#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

namespace {

struct ContactList {
    std::vector<Vector3> a;
    std::vector<Vector3> b;
    static void add(const Vector3 &p_a, const Vector3 &p_b, void *p_self) {
        ContactList *self = static_cast<ContactList *>(p_self);
        self->a.push_back(p_a);
        self->b.push_back(p_b);
    }
};

Transform at(float x, float y, float z) {
    return Transform(Basis(), Vector3(x, y, z));
}

// Shapes made on the stack for the pair tests; their data as the server would set it.
struct Shapes {
    SphereShapeSW sphere;
    BoxShapeSW box;
    CapsuleShapeSW capsule;
    ConvexPolygonShapeSW cube_hull; // the unit cube's corners (half extents 1)
    PlaneShapeSW plane;
    Shapes() {
        sphere.set_data(1.0f);
        box.set_data(Vector3(1, 1, 1));
        Dictionary d;
        d["radius"] = 0.5f;
        d["height"] = 2.0f;
        capsule.set_data(d);
        PoolVector<Vector3> corners;
        for (int i = 0; i < 8; i++) {
            corners.push_back(Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
        }
        cube_hull.set_data(corners);
        plane.set_data(Plane(0, 1, 0, 0));
    }
};

TEST(GjkEpaTest, DistanceOfSeparatedPairsWithKnownAnswers) {
    Shapes s;
    struct Case {
        const char *name;
        const ShapeSW *a;
        Transform ta;
        const ShapeSW *b;
        Transform tb;
        float distance;
        Vector3 point_a;
    };
    const Case cases[] = {
            {"sphere-sphere", &s.sphere, at(0, 0, 0), &s.sphere, at(3, 0, 0), 1.0f, Vector3(1, 0, 0)},
            {"box-box", &s.box, at(0, 0, 0), &s.box, at(0, 3.5f, 0), 1.5f, Vector3(0, 1, 0)},
            // The capsule's top cap reaches z = 1.5; the sphere's bottom is at z = 2.5.
            {"capsule-sphere", &s.capsule, at(0, 0, 0), &s.sphere, at(0, 0, 3.5f), 1.0f, Vector3(0, 0, 1.5f)},
            {"hull-sphere", &s.cube_hull, at(0, 0, 0), &s.sphere, at(4, 0, 0), 2.0f, Vector3(1, 0, 0)},
            {"hull-box", &s.cube_hull, at(0, 0, 0), &s.box, at(0, 0, -2.25f), 0.25f, Vector3(0, 0, -1)},
    };
    for (const Case &c : cases) {
        Vector3 pa, pb;
        ASSERT_TRUE(GjkEpa::closest_points(c.a, c.ta, c.b, c.tb, pa, pb)) << c.name;
        EXPECT_NEAR(pa.distance_to(pb), c.distance, 1e-3f) << c.name;
        if (c.a != &s.box && c.a != &s.cube_hull) {
            EXPECT_NEAR(pa.distance_to(c.point_a), 0.0f, 1e-3f) << c.name;
        } else {
            EXPECT_NEAR(pa.dot((c.tb.origin - c.ta.origin).normalized()), c.point_a.length(), 1e-3f) << c.name;
        }
    }
}

TEST(GjkEpaTest, PenetrationDepthAndDirectionOfOverlappingPairs) {
    Shapes s;
    struct Case {
        const char *name;
        const ShapeSW *a;
        Transform ta;
        const ShapeSW *b;
        Transform tb;
        float depth;
        Vector3 normal;
        float tolerance; // round shapes are met by a polytope: a little shallower
    };
    const Case cases[] = {
            {"box-box", &s.box, at(0, 0, 0), &s.box, at(1.5f, 0, 0), 0.5f, Vector3(1, 0, 0), 1e-3f},
            {"hull-box", &s.cube_hull, at(0, 0, 0), &s.box, at(0, -1.8f, 0), 0.2f, Vector3(0, -1, 0), 1e-3f},
            {"sphere-sphere", &s.sphere, at(0, 0, 0), &s.sphere, at(0, 0, 1.5f), 0.5f, Vector3(0, 0, 1), 0.02f},
            {"capsule-box", &s.capsule, at(0, 0, 0), &s.box, at(0, 0, 2.3f), 0.2f, Vector3(0, 0, 1), 0.02f},
    };
    for (const Case &c : cases) {
        Vector3 normal, pa, pb;
        float depth = 0;
        ASSERT_TRUE(GjkEpa::penetration(c.a, c.ta, c.b, c.tb, normal, depth, pa, pb)) << c.name;
        EXPECT_NEAR(depth, c.depth, c.tolerance) << c.name;
        EXPECT_GT(normal.dot(c.normal), 0.99f) << c.name;
        EXPECT_FALSE(GjkEpa::closest_points(c.a, c.ta, c.b, c.tb, pa, pb)) << c.name;
    }
}

TEST(GjkEpaTest, DegenerateShapesEndWithoutAnAnswer) {
    ConvexPolygonShapeSW flat;
    PoolVector<Vector3> points;
    points.push_back(Vector3(0, 0, 0));
    points.push_back(Vector3(1, 0, 0));
    points.push_back(Vector3(0, 1, 0));
    points.push_back(Vector3(NAN, 0, 0));
    flat.set_data(points);
    SphereShapeSW nan_sphere;
    nan_sphere.set_data(NAN);
    Vector3 normal, pa, pb;
    float depth;
    EXPECT_FALSE(GjkEpa::penetration(&nan_sphere, at(0, 0, 0), &flat, at(0, 0, 0), normal, depth, pa, pb));
    (void)GjkEpa::penetration(&flat, at(0, 0, 0), &flat, at(0.1f, 0, 0), normal, depth, pa, pb);
}

TEST(CollisionSolverTest, SeparatingAxisContactsOfTheExamples) {
    Shapes s;
    {
        // Two spheres of radius 1, 1.5 apart: one contact, each point on its own surface.
        ContactList contacts;
        ASSERT_TRUE(CollisionSolverSW::solve_static(&s.sphere, at(0, 0, 0), &s.sphere, at(1.5f, 0, 0), ContactList::add,
                                                    &contacts));
        ASSERT_EQ(contacts.a.size(), 1u);
        EXPECT_TRUE(contacts.a[0].is_equal_approx(Vector3(1, 0, 0)));
        EXPECT_TRUE(contacts.b[0].is_equal_approx(Vector3(0.5f, 0, 0)));
    }
    {
        // A box resting 0.1 deep on another: the four corners of the face, A's points 0.1 below B's.
        BoxShapeSW half;
        half.set_data(Vector3(0.5f, 0.5f, 0.5f));
        ContactList contacts;
        ASSERT_TRUE(CollisionSolverSW::solve_static(&half, at(0, 0.9f, 0), &half, at(0, 0, 0), ContactList::add, &contacts));
        ASSERT_EQ(contacts.a.size(), 4u);
        for (size_t i = 0; i < contacts.a.size(); i++) {
            EXPECT_NEAR(contacts.a[i].y, 0.4f, 1e-5f);
            EXPECT_NEAR(contacts.b[i].y, 0.5f, 1e-5f);
            EXPECT_NEAR(Math::abs(contacts.a[i].x), 0.5f, 1e-5f);
            EXPECT_NEAR(Math::abs(contacts.a[i].z), 0.5f, 1e-5f);
        }
    }
    {
        // A sphere of radius 1 sunk 0.25 into a box's top face.
        ContactList contacts;
        ASSERT_TRUE(CollisionSolverSW::solve_static(&s.sphere, at(0.2f, 1.75f, 0), &s.box, at(0, 0, 0), ContactList::add,
                                                    &contacts));
        ASSERT_EQ(contacts.a.size(), 1u);
        EXPECT_TRUE(contacts.a[0].is_equal_approx(Vector3(0.2f, 0.75f, 0)));
        EXPECT_TRUE(contacts.b[0].is_equal_approx(Vector3(0.2f, 1.0f, 0)));
    }
    {
        // A box rotated 45 degrees about Z stands on its edge: two contacts along the edge.
        ContactList contacts;
        const Transform tilted(Basis(Vector3(0, 0, 1), (float)Math_PI / 4), Vector3(0, 1.3f, 0));
        ASSERT_TRUE(CollisionSolverSW::solve_static(&s.box, tilted, &s.plane, at(0, 0, 0), ContactList::add, &contacts));
        ASSERT_EQ(contacts.a.size(), 2u);
        for (size_t i = 0; i < 2; i++) {
            EXPECT_NEAR(contacts.a[i].y, 1.3f - Math::sqrt(2.0f), 1e-4f);
            EXPECT_NEAR(contacts.b[i].y, 0.0f, 1e-5f);
        }
    }
    {
        // Apart: no contact, nothing reported.
        ContactList contacts;
        EXPECT_FALSE(CollisionSolverSW::solve_static(&s.box, at(0, 0, 0), &s.box, at(2.01f, 0, 0), ContactList::add,
                                                     &contacts));
        EXPECT_TRUE(contacts.a.empty());
    }
}

TEST(CollisionSolverTest, RaysAndTriangleMeshes) {
    RayShapeSW ray;
    Dictionary d;
    d["length"] = 2.0f;
    d["slips_on_slope"] = false;
    ray.set_data(d);
    ConcavePolygonShapeSW ground;
    PoolVector<Vector3> corners;
    const Vector3 quad[6] = {Vector3(-5, 0, -5), Vector3(5, 0, -5), Vector3(5, 0, 5),
                             Vector3(-5, 0, -5), Vector3(5, 0, 5),  Vector3(-5, 0, 5)};
    for (const Vector3 &v : quad) {
        corners.push_back(v);
    }
    ground.set_data(corners);
    // The ray points along its local Z: turned to point down, from y = 1.5 it reaches y = -0.5.
    const Transform down(Basis(Vector3(1, 0, 0), (float)Math_PI / 2), Vector3(0, 1.5f, 0));
    ContactList contacts;
    ASSERT_TRUE(CollisionSolverSW::solve_static(&ray, down, &ground, at(0, 0, 0), ContactList::add, &contacts));
    ASSERT_GE(contacts.a.size(), 1u);
    EXPECT_NEAR(contacts.a[0].y, -0.5f, 1e-4f);
    EXPECT_NEAR(contacts.b[0].y, 0.0f, 1e-4f);

    SphereShapeSW ball;
    ball.set_data(0.5f);
    ContactList on_mesh;
    ASSERT_TRUE(CollisionSolverSW::solve_static(&ball, at(1, 0.4f, 1), &ground, at(0, 0, 0), ContactList::add, &on_mesh));
    ASSERT_GE(on_mesh.a.size(), 1u);
    EXPECT_NEAR(on_mesh.a[0].y, -0.1f, 0.02f);
}

TEST(CollisionSolverTest, ACylinderCapOnAPlaneTouchesAtThreeRimPoints) {
    // The cap is a disc: three points of its rim, a third of a turn apart, each paired with its
    // foot on the plane (the plane's point first, as the plane was given first).
    CylinderShapeSW cylinder;
    Dictionary d;
    d["radius"] = 1.0f;
    d["height"] = 2.0f;
    cylinder.set_data(d);
    PlaneShapeSW plane;
    plane.set_data(Plane(0, 1, 0, 0));
    ContactList contacts;
    ASSERT_TRUE(CollisionSolverSW::solve_static(&plane, at(0, 0, 0), &cylinder, at(0, 0.9f, 0), ContactList::add,
                                                &contacts));
    const Vector3 rim[3] = {Vector3(1, -0.1f, 0), Vector3(-0.5f, -0.1f, 0.8660254f), Vector3(-0.5f, -0.1f, -0.8660254f)};
    ASSERT_EQ(contacts.a.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(contacts.b[i].is_equal_approx(rim[i]));
        EXPECT_TRUE(contacts.a[i].is_equal_approx(Vector3(rim[i].x, 0, rim[i].z)));
    }
    ContactList above;
    EXPECT_FALSE(CollisionSolverSW::solve_static(&plane, at(0, 0, 0), &cylinder, at(0, 1.1f, 0), ContactList::add,
                                                 &above));
}

TEST(CollisionSolverTest, DistanceToATriangleMeshIsToItsNearestTriangle) {
    ConcavePolygonShapeSW ground;
    PoolVector<Vector3> corners;
    const Vector3 tris[6] = {Vector3(-5, 0, -5), Vector3(5, 0, -5), Vector3(0, 0, 5),
                             Vector3(-5, -2, -5), Vector3(5, -2, -5), Vector3(0, -2, 5)};
    for (const Vector3 &v : tris) {
        corners.push_back(v);
    }
    ground.set_data(corners);
    SphereShapeSW ball;
    ball.set_data(1.0f);
    // Looking down to y = -3 from a ball at 3: the upper triangle is 2 from the ball's surface,
    // the lower one 4, and the upper one answers. Without the hint only the triangles within the
    // ball's own box count: none, and the points are zero.
    const AABB down_to(Vector3(-1, -3, -1), Vector3(2, 7, 2));
    Vector3 a(9, 9, 9), b(9, 9, 9);
    ASSERT_TRUE(CollisionSolverSW::solve_distance(&ball, at(0, 3, 0), &ground, at(0, 0, 0), a, b, down_to));
    EXPECT_LT(a.distance_to(Vector3(0, 2, 0)), 1e-3f); // GJK's own accuracy
    EXPECT_LT(b.distance_to(Vector3(0, 0, 0)), 1e-3f);
    // The same mesh moved up by 1 is 1 from the ball: the hint is in world space.
    ASSERT_TRUE(CollisionSolverSW::solve_distance(&ball, at(0, 3, 0), &ground, at(0, 1, 0), a, b, down_to));
    EXPECT_LT(a.distance_to(Vector3(0, 2, 0)), 1e-3f);
    EXPECT_LT(b.distance_to(Vector3(0, 1, 0)), 1e-3f);
    ASSERT_TRUE(CollisionSolverSW::solve_distance(&ball, at(0, 3, 0), &ground, at(0, 0, 0), a, b));
    EXPECT_EQ(a, Vector3());
    EXPECT_EQ(b, Vector3());
    // Overlapping a triangle is not apart.
    EXPECT_FALSE(CollisionSolverSW::solve_distance(&ball, at(0, 0.5f, 0), &ground, at(0, 0, 0), a, b));
}

TEST(CollisionSolverTest, DistanceToAPlaneIsFromTheLowestSupportPoint) {
    SphereShapeSW ball;
    ball.set_data(1.0f);
    BoxShapeSW box;
    box.set_data(Vector3(1, 1, 1));
    PlaneShapeSW plane;
    plane.set_data(Plane(0, 1, 0, 0));
    Vector3 a, b;
    ASSERT_TRUE(CollisionSolverSW::solve_distance(&ball, at(0, 3, 0), &plane, at(0, 0, 0), a, b));
    EXPECT_EQ(a, Vector3(0, 2, 0));
    EXPECT_EQ(b, Vector3(0, 0, 0));
    // The box's bottom face: its first corner is the lowest, none being strictly lower.
    ASSERT_TRUE(CollisionSolverSW::solve_distance(&box, at(5, 1.5f, 0), &plane, at(0, 0, 0), a, b));
    EXPECT_FLOAT_EQ(a.y, 0.5f);
    EXPECT_FLOAT_EQ(b.y, 0.0f);
    EXPECT_EQ(Vector3(a.x, 0, a.z), Vector3(b.x, 0, b.z));
    // Touching at distance 0 counts as overlapping.
    EXPECT_FALSE(CollisionSolverSW::solve_distance(&ball, at(0, 1, 0), &plane, at(0, 0, 0), a, b));
    EXPECT_FALSE(CollisionSolverSW::solve_distance(&ball, at(0, 0.5f, 0), &plane, at(0, 0, 0), a, b));
}

TEST(ShapeTest, SupportsHonourTheRoomTheyAreGiven) {
    BoxShapeSW box;
    box.set_data(Vector3(-1, 2, -3)); // stored as magnitudes
    EXPECT_EQ(box.get_half_extents(), Vector3(1, 2, 3));
    Vector3 one[1];
    int count = 0;
    ShapeSW::SupportKind kind;
    box.get_supports(Vector3(0, 1, 0), 1, one, count, kind);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kind, ShapeSW::SUPPORT_POINT);
    EXPECT_EQ(box.get_support(Vector3(0, 1, 0)), Vector3(1, 2, 3));
    Vector3 four[ShapeSW::MAX_SUPPORTS];
    box.get_supports(Vector3(0, 1, 0), ShapeSW::MAX_SUPPORTS, four, count, kind);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(kind, ShapeSW::SUPPORT_FACE);
}

} // namespace

namespace {

// A flat 10 x 10 quad of two triangles sharing the diagonal from (-5, 0, -5) to (5, 0, 5).
void flat_quad(ConcavePolygonShapeSW &r_ground) {
    PoolVector<Vector3> corners;
    const Vector3 quad[6] = {Vector3(-5, 0, -5), Vector3(5, 0, -5), Vector3(5, 0, 5),
                             Vector3(-5, 0, -5), Vector3(5, 0, 5),  Vector3(-5, 0, 5)};
    for (const Vector3 &v : quad) {
        corners.push_back(v);
    }
    r_ground.set_data(corners);
}

} // namespace

TEST(CollisionSolverTest, TheEdgeBetweenTwoTrianglesOfAFlatMeshPushesStraightUp) {
    // A ball 0.05 deep, its centre 0.02 off the shared diagonal: the triangle it barely overlaps
    // meets it at the diagonal, whose axis leans toward the centre. On a flat surface every
    // contact is along the surface's normal.
    ConcavePolygonShapeSW ground;
    flat_quad(ground);
    SphereShapeSW ball;
    ball.set_data(0.5f);
    struct Case {
        const char *name;
        Transform ball_at;
        float margin;
    };
    const Case cases[] = {
            {"off the diagonal", at(0.02f, 0.45f, 0), 0.0f},
            {"off the diagonal, with margins", at(0.02f, 0.45f, 0), 0.025f},
            {"off the diagonal's end corner, inside", at(4.9f, 0.45f, 4.88f), 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ContactList contacts;
        ASSERT_TRUE(CollisionSolverSW::solve_static(&ball, c.ball_at, &ground, at(0, 0, 0), ContactList::add, &contacts,
                                                    nullptr, c.margin, c.margin));
        ASSERT_GE(contacts.a.size(), 2u); // one per triangle
        for (size_t i = 0; i < contacts.a.size(); i++) {
            SCOPED_TRACE(i);
            const Vector3 d = contacts.a[i] - contacts.b[i];
            EXPECT_NEAR(d.x, 0.0f, 1e-5f);
            EXPECT_NEAR(d.z, 0.0f, 1e-5f);
            EXPECT_NEAR(contacts.b[i].y, c.margin, 1e-4f);
        }
    }

    // A ridge is a real edge: a flat triangle and one sloping down at 45 degrees meet along the
    // x axis, and a ball just past the ridge is pushed off it (toward +z) by both.
    ConcavePolygonShapeSW ridge;
    PoolVector<Vector3> corners;
    const Vector3 tris[6] = {Vector3(-5, 0, 0), Vector3(5, 0, 0), Vector3(0, 0, -5),
                             Vector3(-5, 0, 0), Vector3(5, 0, 0), Vector3(0, -5, 5)};
    for (const Vector3 &v : tris) {
        corners.push_back(v);
    }
    ridge.set_data(corners);
    ContactList contacts;
    ASSERT_TRUE(CollisionSolverSW::solve_static(&ball, at(0, 0.45f, 0.1f), &ridge, at(0, 0, 0), ContactList::add,
                                                &contacts));
    ASSERT_EQ(contacts.a.size(), 2u);
    for (size_t i = 0; i < contacts.a.size(); i++) {
        SCOPED_TRACE(i);
        const Vector3 d = contacts.b[i] - contacts.a[i]; // toward the ball's centre
        EXPECT_GT(d.z / d.length(), 0.2f); // the edge's axis: (0, 0.45, 0.1) normalised has 0.217
    }
}

namespace {

// Distance from a segment to a box (half extents p_half, placed by p_box), by walking the segment
// in 2,000 steps: slow, and exact to the step's length, for checking the iterative answers.
float walked_segment_box_distance(const Vector3 &p_from, const Vector3 &p_to, const Transform &p_box,
                                  const Vector3 &p_half) {
    const Transform inv = p_box.affine_inverse();
    float best = 1e30f;
    for (int i = 0; i <= 2000; i++) {
        const Vector3 p = inv.xform(p_from + (p_to - p_from) * (i / 2000.0f));
        const Vector3 c(CLAMP(p.x, -p_half.x, p_half.x), CLAMP(p.y, -p_half.y, p_half.y),
                        CLAMP(p.z, -p_half.z, p_half.z));
        best = MIN(best, p.distance_to(c));
    }
    return best;
}

} // namespace

TEST(GjkEpaTest, ASphereSweptTowardATiltedBoxIsAsFarAsItsPath) {
    // A ball of radius 0.5 swept along a motion is its path grown by 0.5: its distance to the box
    // is the path's distance less 0.5. Random placements (a fixed sequence) of the ball, its
    // motion and the box's turn. GJK used to call some of them overlapping (a flat simplex taken
    // for one around the origin) and stop others far off (a step away from the origin, repeated).
    SphereShapeSW ball;
    ball.set_data(0.5f);
    BoxShapeSW box;
    box.set_data(Vector3(1, 1, 1));
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / (float)(1 << 24) * 2.0f - 1.0f;
    };
    int tested = 0;
    for (int k = 0; k < 4000; k++) {
        Vector3 axis(next(), next(), next());
        const float angle = next() * 3.14159f;
        const Vector3 start(next() * 4, next() * 4, next() * 4);
        const float reach = next() + 1.0f;
        const Vector3 wobble(next(), next(), next());
        if (axis.length() < 0.1f || start.length() < 2.5f) {
            continue;
        }
        const Transform box_at(Basis(axis.normalized(), angle), Vector3());
        const Vector3 motion = -start.normalized() * reach + wobble * 0.3f;
        const float expected = walked_segment_box_distance(start, start + motion, box_at, Vector3(1, 1, 1)) - 0.5f;
        if (Math::abs(expected) < 3e-3f) {
            continue; // touching within the walk's and the iteration's accuracy
        }
        MotionShapeSW swept;
        swept.shape = &ball;
        swept.motion = motion;
        Vector3 a, b;
        const bool apart = GjkEpa::closest_points(&swept, Transform(Basis(), start), &box, box_at, a, b);
        SCOPED_TRACE(k);
        tested++;
        ASSERT_EQ(apart, expected > 0);
        if (apart) {
            ASSERT_NEAR(a.distance_to(b), expected, 3e-3f);
        }
    }
    EXPECT_GT(tested, 2000);
}
