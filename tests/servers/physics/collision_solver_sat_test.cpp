#include "servers/physics/collision_solver_sat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/shape_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct Contacts {
    std::vector<Vector3> a;
    std::vector<Vector3> b;
    static void add(const Vector3 &p_a, const Vector3 &p_b, void *p_self) {
        Contacts *self = static_cast<Contacts *>(p_self);
        self->a.push_back(p_a);
        self->b.push_back(p_b);
    }
};

Transform at(float x, float y, float z) {
    return Transform(Basis(), Vector3(x, y, z));
}

// One of each kind the separating-axis tests take, each reaching 1 above its origin along +y
// (the capsule, lying along z, 0.5) and as far below; the face is the plane y = 0 near the origin.
struct Kinds {
    SphereShapeSW sphere;
    BoxShapeSW box;
    CapsuleShapeSW capsule;
    CylinderShapeSW cylinder;
    ConvexPolygonShapeSW cube_hull;
    FaceShapeSW face;
    Kinds() {
        sphere.set_data(1.0f);
        box.set_data(Vector3(1, 1, 1));
        Dictionary c;
        c["radius"] = 0.5f;
        c["height"] = 2.0f;
        capsule.set_data(c);
        Dictionary y;
        y["radius"] = 1.0f;
        y["height"] = 2.0f;
        cylinder.set_data(y);
        PoolVector<Vector3> corners;
        for (int i = 0; i < 8; i++) {
            corners.push_back(Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
        }
        cube_hull.set_data(corners);
        face.vertex[0] = Vector3(-10, 0, -10);
        face.vertex[1] = Vector3(0, 0, 10);
        face.vertex[2] = Vector3(10, 0, -10);
        face.configure_face();
    }
    const ShapeSW *get(int p_kind) const {
        const ShapeSW *all[] = {&sphere, &box, &capsule, &cylinder, &cube_hull, &face};
        return all[p_kind];
    }
    static float top(int p_kind) { return p_kind == 2 ? 0.5f : (p_kind == 5 ? 0.0f : 1.0f); }
};

const char *kind_names[] = {"sphere", "box", "capsule", "cylinder", "convex", "face"};

TEST(SeparatingAxisTest, EveryPairTouchesWhenOverlappingAndNotWhenApart) {
    // Shape B stands on shape A along +y, 0.1 into it or 0.1 above it. Every contact of the
    // overlap then pairs a point of A with a point of B 0.1 below it (A's point minus B's points
    // from A toward B), whichever feature kinds meet and whichever order the pair is given in.
    const Kinds k;
    for (int i = 0; i < 6; i++) {
        for (int j = i; j < 6; j++) {
            if (i == 5 && j == 5) {
                continue;
            }
            for (bool reversed : {false, true}) {
                const std::string name = std::string(kind_names[i]) + " under " + kind_names[j] +
                                         (reversed ? " (given B first)" : "");
                SCOPED_TRACE(name);
                const float standing = Kinds::top(i) + Kinds::top(j);
                // The GJK and EPA search decides cylinder pairs that are not parallel.
                const bool searched = (i == 3 && (j == 2 || j == 4)) || (i == 2 && j == 3);
                const float tolerance = searched ? 2e-3f : 1e-5f;
                for (float gap : {-0.1f, 0.1f}) {
                    const Transform ta = at(0, 0, 0);
                    const Transform tb = at(0, standing + gap, 0);
                    Contacts c;
                    const bool hit = reversed
                                             ? sat_calculate_penetration(k.get(j), tb, k.get(i), ta, Contacts::add, &c)
                                             : sat_calculate_penetration(k.get(i), ta, k.get(j), tb, Contacts::add, &c);
                    if (gap > 0) {
                        EXPECT_FALSE(hit);
                        EXPECT_TRUE(c.a.empty());
                        continue;
                    }
                    ASSERT_TRUE(hit);
                    ASSERT_FALSE(c.a.empty());
                    for (size_t n = 0; n < c.a.size(); n++) {
                        const Vector3 on_lower = reversed ? c.b[n] : c.a[n];
                        const Vector3 on_upper = reversed ? c.a[n] : c.b[n];
                        EXPECT_NEAR(on_lower.y - on_upper.y, 0.1f, tolerance) << n;
                        EXPECT_NEAR(on_lower.x, on_upper.x, tolerance) << n;
                        EXPECT_NEAR(on_lower.z, on_upper.z, tolerance) << n;
                        EXPECT_NEAR(on_upper.y, Kinds::top(i) - 0.1f, tolerance) << n;
                    }
                }
            }
        }
    }
}

TEST(SeparatingAxisTest, FeaturePairsGiveTheirContactCounts) {
    // Face on face gives the clipped square's four corners, an edge (the capsule's side) two,
    // and a cap meeting a cap the three rim points of one of them.
    const Kinds k;
    struct Case {
        int a, b;
        size_t contacts;
    };
    const Case cases[] = {{1, 1, 4}, {1, 4, 4}, {4, 4, 4}, {1, 2, 2}, {2, 2, 2}, {3, 3, 3}, {1, 5, 4}, {2, 5, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kind_names[c.a]) + " under " + kind_names[c.b]);
        Contacts got;
        ASSERT_TRUE(sat_calculate_penetration(k.get(c.a), at(0, 0, 0), k.get(c.b),
                                              at(0, Kinds::top(c.a) + Kinds::top(c.b) - 0.1f, 0), Contacts::add, &got));
        EXPECT_EQ(got.a.size(), c.contacts);
    }
}

TEST(SeparatingAxisTest, WorkedExamplesOfTheSpherePairs) {
    SphereShapeSW unit;
    unit.set_data(1.0f);
    BoxShapeSW box;
    box.set_data(Vector3(2, 2, 2));
    {
        // Same centre: the centre axis is up, and both points lie on the vertical through it.
        Contacts c;
        ASSERT_TRUE(sat_calculate_penetration(&unit, at(1, 2, 3), &unit, at(1, 2, 3), Contacts::add, &c));
        ASSERT_EQ(c.a.size(), 1u);
        EXPECT_EQ(Vector3(c.a[0].x, 0, c.a[0].z), Vector3(1, 0, 3));
        EXPECT_EQ(Vector3(c.b[0].x, 0, c.b[0].z), Vector3(1, 0, 3));
    }
    {
        // 2.5 apart: separated, and the previous axis keeps its value. With margin 0.5 on A the
        // ranges touch: depth 0, A's point moved 0.5 toward B lands on B's point.
        Vector3 prev(0, 0, 1);
        Contacts c;
        EXPECT_FALSE(sat_calculate_penetration(&unit, at(0, 0, 0), &unit, at(2.5f, 0, 0), Contacts::add, &c, false,
                                               &prev));
        EXPECT_EQ(prev, Vector3(0, 0, 1));
        prev = Vector3();
        ASSERT_TRUE(sat_calculate_penetration(&unit, at(0, 0, 0), &unit, at(2.5f, 0, 0), Contacts::add, &c, false,
                                              &prev, 0.5f, 0.0f));
        ASSERT_EQ(c.a.size(), 1u);
        EXPECT_EQ(c.a[0], Vector3(1.5f, 0, 0));
        EXPECT_EQ(c.b[0], Vector3(1.5f, 0, 0));
        EXPECT_EQ(prev, Vector3(-1, 0, 0)); // from B toward A
    }
    {
        // On a box of half extents 2: the box's y axis, depth 1, the top face's projection.
        Contacts c;
        ASSERT_TRUE(sat_calculate_penetration(&unit, at(0, 2, 0), &box, at(0, 0, 0), Contacts::add, &c));
        ASSERT_EQ(c.a.size(), 1u);
        EXPECT_EQ(c.a[0], Vector3(0, 1, 0));
        EXPECT_EQ(c.b[0], Vector3(0, 2, 0));
        // Off the corner (2, 2, 2): every box axis overlaps, the corner axis separates.
        EXPECT_FALSE(sat_calculate_penetration(&unit, at(3, 3, 3), &box, at(0, 0, 0), Contacts::add, &c));
    }
}

TEST(SeparatingAxisTest, ThePreviousAxisIsTriedFirstAndWrittenOnlyOnACollision) {
    const Kinds k;
    // Boxes side by side along x but an x-separating previous axis is not asked for: the boxes
    // overlap along y only after a y move. A previous axis along z between overlapping boxes is
    // tested and, overlapping, lets the listed axes decide.
    Vector3 prev(1, 0, 0);
    EXPECT_FALSE(sat_calculate_penetration(&k.box, at(0, 0, 0), &k.box, at(2.5f, 0, 0), nullptr, nullptr, false, &prev));
    EXPECT_EQ(prev, Vector3(1, 0, 0));
    // Overlapping with no callback: true, and the best axis (from B toward A) written.
    EXPECT_TRUE(sat_calculate_penetration(&k.box, at(0, 0, 0), &k.box, at(1.9f, 0, 0), nullptr, nullptr, false, &prev));
    EXPECT_EQ(prev, Vector3(-1, 0, 0));
    // A previous axis (0.000001, 0, 0) is tested as up: boxes apart along x are not separated by
    // it, and the listed axes still find the x gap.
    prev = Vector3(0.000001f, 0, 0);
    EXPECT_FALSE(sat_calculate_penetration(&k.box, at(0, 0, 0), &k.box, at(2.5f, 0, 0), nullptr, nullptr, false, &prev));
}

TEST(SeparatingAxisTest, ShapesItDoesNotTakeAreRefusedWithTheirReport) {
    const Kinds k;
    PlaneShapeSW plane;
    plane.set_data(Plane(0, 1, 0, 0));
    RayShapeSW ray;
    ConcavePolygonShapeSW mesh;
    struct Case {
        const ShapeSW *a, *b;
        const char *error;
    };
    const Case cases[] = {
            {&plane, &k.sphere, "Condition \"type_A == PhysicsServer::SHAPE_PLANE\" is true. Returned: false"},
            {&k.sphere, &ray, "Condition \"type_B == PhysicsServer::SHAPE_RAY\" is true. Returned: false"},
            {&mesh, &k.box, "Condition \"p_shape_A->is_concave()\" is true. Returned: false"},
            {&k.face, &k.face, "Condition \"!collision_func\" is true. Returned: false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        ReportCounter reports;
        Contacts got;
        EXPECT_FALSE(sat_calculate_penetration(c.a, at(0, 0, 0), c.b, at(0, 0, 0), Contacts::add, &got));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_EQ(reports.last().file, "servers/physics/collision_solver_sat.cpp");
        EXPECT_TRUE(got.a.empty());
    }
}

TEST(SeparatingAxisTest, AShapeFlattenedToZeroOnAnAxisMeetsNothing) {
    // A basis scaled to 0 on one axis cannot carry face normals (1 / det) nor place a triangle
    // mesh (1 / column length): such a pair is not colliding, instead of colliding at points that
    // are not numbers. The same pairs with the axis kept do collide.
    const Kinds k;
    ConcavePolygonShapeSW ground;
    PoolVector<Vector3> tri;
    tri.push_back(Vector3(-10, 0, -10));
    tri.push_back(Vector3(0, 0, 10));
    tri.push_back(Vector3(10, 0, -10));
    ground.set_data(tri);
    struct Case {
        const char *name;
        const ShapeSW *a;
        const ShapeSW *b;
        bool flatten_a;
    };
    const Case cases[] = {
            {"sphere in a flat hull", &k.sphere, &k.cube_hull, false},
            {"box in a flat hull", &k.box, &k.cube_hull, false},
            {"capsule in a flat hull", &k.capsule, &k.cube_hull, false},
            {"hull in a flat hull", &k.cube_hull, &k.cube_hull, false},
            {"flat box under a capsule", &k.box, &k.capsule, true},
            {"sphere on a flat mesh", &k.sphere, &ground, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (float scale : {0.0f, 1.0f}) {
            Transform flat = at(0, 0.5f, 0);
            flat.basis.scale(Vector3(1, scale, 1));
            const Transform &ta = c.flatten_a ? flat : at(0, 0.5f, 0);
            const Transform &tb = c.flatten_a ? at(0, 0.5f, 0) : flat;
            Contacts got;
            const bool hit = CollisionSolverSW::solve_static(c.a, ta, c.b, tb, Contacts::add, &got);
            EXPECT_EQ(hit, scale != 0.0f);
            for (size_t n = 0; n < got.a.size(); n++) {
                EXPECT_TRUE(vector_is_finite(got.a[n]) && vector_is_finite(got.b[n]));
            }
        }
    }
    Basis singular;
    singular.scale(Vector3(1, 0, 1));
    Basis out(2, 0, 0, 0, 2, 0, 0, 0, 2);
    EXPECT_FALSE(inverse_transposed(singular, out));
    EXPECT_EQ(out, Basis(2, 0, 0, 0, 2, 0, 0, 0, 2));
    ASSERT_TRUE(inverse_transposed(Basis(2, 0, 0, 0, 1, 0, 0, 0, 1), out));
    EXPECT_EQ(out, Basis(0.5f, 0, 0, 0, 1, 0, 0, 0, 1));
}

// -- Contact generation from two features ------------------------------------------------------------

struct Generated {
    Contacts contacts;
    ContactCollector collector;
    explicit Generated(const Vector3 &p_sep_axis) {
        collector.callback = Contacts::add;
        collector.userdata = &contacts;
        collector.sep_axis = p_sep_axis;
    }
    void run(std::vector<Vector3> p_a, FeatureType p_ta, std::vector<Vector3> p_b, FeatureType p_tb) {
        _generate_contacts_from_supports(p_a.data(), (int)p_a.size(), p_ta, p_b.data(), (int)p_b.size(), p_tb,
                                         &collector);
    }
};

TEST(SeparatingAxisContactsTest, WorkedExamplesOfTheGenerators) {
    {
        // A circle first and a point second: exchanged inside, reported in the caller's order.
        Generated g(Vector3(0, -1, 0));
        g.run({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)}, FEATURE_CIRCLE, {Vector3(0.2f, 0.1f, 0.3f)},
              FEATURE_POINT);
        ASSERT_EQ(g.contacts.a.size(), 1u);
        EXPECT_EQ(g.contacts.a[0], Vector3(0.2f, 0, 0.3f));
        EXPECT_EQ(g.contacts.b[0], Vector3(0.2f, 0.1f, 0.3f));
    }
    {
        // A point beyond an edge's end: the foot on the edge's line, past the end.
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(3, 1, 0)}, FEATURE_POINT, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, FEATURE_EDGE);
        ASSERT_EQ(g.contacts.a.size(), 1u);
        EXPECT_EQ(g.contacts.b[0], Vector3(3, 0, 0));
    }
    {
        // Parallel edges over 0..2 and 1..3: contacts at 1 and at 2 on each line.
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(0, 1, 0), Vector3(2, 1, 0)}, FEATURE_EDGE, {Vector3(1, 0, 0), Vector3(3, 0, 0)}, FEATURE_EDGE);
        ASSERT_EQ(g.contacts.a.size(), 2u);
        EXPECT_EQ(g.contacts.a[0], Vector3(1, 1, 0));
        EXPECT_EQ(g.contacts.b[0], Vector3(1, 0, 0));
        EXPECT_EQ(g.contacts.a[1], Vector3(2, 1, 0));
        EXPECT_EQ(g.contacts.b[1], Vector3(2, 0, 0));
    }
    {
        // Edges crossing at right angles where A's closest parameter is beyond 1: A's end A1.
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(-2, 1, 0), Vector3(-1, 1, 0)}, FEATURE_EDGE, {Vector3(0, 0, -1), Vector3(0, 0, 1)},
              FEATURE_EDGE);
        ASSERT_EQ(g.contacts.a.size(), 1u);
        EXPECT_EQ(g.contacts.a[0], Vector3(-1, 1, 0));
        EXPECT_EQ(g.contacts.b[0], Vector3(0, 0, 0));
    }
    {
        // A square on a square turned 45 degrees: the eight corners of their overlap, A 0.1 into B.
        Generated g(Vector3(0, 1, 0));
        const float r = 1.41421356f;
        g.run({Vector3(-1, -0.1f, -1), Vector3(1, -0.1f, -1), Vector3(1, -0.1f, 1), Vector3(-1, -0.1f, 1)},
              FEATURE_FACE, {Vector3(r, 0, 0), Vector3(0, 0, r), Vector3(-r, 0, 0), Vector3(0, 0, -r)}, FEATURE_FACE);
        ASSERT_EQ(g.contacts.a.size(), 8u);
        for (size_t n = 0; n < 8; n++) {
            EXPECT_NEAR(g.contacts.a[n].y, -0.1f, 1e-6f);
            EXPECT_NEAR(g.contacts.b[n].y, 0.0f, 1e-6f);
            // Each lies on a side of the square and on a side of the diamond.
            const Vector3 p = g.contacts.a[n];
            EXPECT_NEAR(MAX(Math::abs(p.x), Math::abs(p.z)), 1.0f, 1e-5f);
            EXPECT_NEAR(Math::abs(p.x) + Math::abs(p.z), r, 1e-5f);
        }
    }
    {
        // Concentric circles of radii 1 and 2: three points of the smaller rim, 120 degrees apart.
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(0, -0.1f, 0), Vector3(1, -0.1f, 0), Vector3(0, -0.1f, 1)}, FEATURE_CIRCLE,
              {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 0, 2)}, FEATURE_CIRCLE);
        ASSERT_EQ(g.contacts.a.size(), 3u);
        EXPECT_EQ(g.contacts.a[0], Vector3(1, -0.1f, 0));
        EXPECT_NEAR(g.contacts.a[1].x, -0.5f, 1e-6f);
        EXPECT_NEAR(g.contacts.a[1].z, 0.8660254f, 1e-6f);
        EXPECT_NEAR(g.contacts.a[2].z, -0.8660254f, 1e-6f);
    }
    {
        // Coplanar circles of radius 1, centres 1 apart: the two rim crossings, halfway and
        // 0.8660254 to either side, then one point on each rim on the line of the centres.
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(0, -0.1f, 0), Vector3(1, -0.1f, 0), Vector3(0, -0.1f, 1)}, FEATURE_CIRCLE,
              {Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(1, 0, 1)}, FEATURE_CIRCLE);
        ASSERT_EQ(g.contacts.a.size(), 4u);
        EXPECT_NEAR(g.contacts.a[0].x, 0.5f, 1e-6f);
        EXPECT_NEAR(Math::abs(g.contacts.a[0].z), 0.8660254f, 1e-6f);
        EXPECT_NEAR(g.contacts.a[1].x, 0.5f, 1e-6f);
        EXPECT_NEAR(g.contacts.a[1].z, -g.contacts.a[0].z, 1e-6f);
        EXPECT_NEAR(g.contacts.a[2].x, 1.0f, 1e-6f);
        EXPECT_NEAR(g.contacts.a[3].x, 0.0f, 1e-6f);
    }
}

TEST(SeparatingAxisContactsTest, AnEdgeAlongTheCirclesNormalGivesOnlyItsEndsInsideTheRim) {
    // The edge projects to one point of the circle's plane (a = 0): no rim crossing is sought.
    // Inside the rim both ends are candidates and the end behind the plane is kept; outside it,
    // nothing is reported.
    const std::vector<Vector3> circle = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)};
    {
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(0.5f, -0.2f, 0), Vector3(0.5f, 0.3f, 0)}, FEATURE_EDGE, circle, FEATURE_CIRCLE);
        ASSERT_EQ(g.contacts.a.size(), 1u);
        EXPECT_EQ(g.contacts.a[0], Vector3(0.5f, -0.2f, 0));
        EXPECT_EQ(g.contacts.b[0], Vector3(0.5f, 0, 0));
    }
    {
        Generated g(Vector3(0, 1, 0));
        g.run({Vector3(3, -0.2f, 0), Vector3(3, 0.3f, 0)}, FEATURE_EDGE, circle, FEATURE_CIRCLE);
        EXPECT_TRUE(g.contacts.a.empty());
    }
}

} // namespace
