/*
 * Checks the triangulator in two ways: small inputs against exact index lists, and a larger ring
 * against the empty-circumcircle rule. The local triangulate helper turns brace lists into engine
 * vectors and the result into plain index triples, so expectations read as literals. Inputs
 * without area must give an empty list.
 */
#include "core/math/delaunay.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

typedef std::array<int, 3> Tri;

// Triangle order and corner order are passed on unchanged, so a comparison also pins the winding
// and the sequence.
std::vector<Tri> triangulate(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> points;
    for (const Vector2 &p : p_points) {
        points.push_back(p);
    }
    const Vector<DelaunayTriangle> triangles = DelaunayTriangulator::triangulate(points);
    std::vector<Tri> out;
    for (int i = 0; i < triangles.size(); i++) {
        out.push_back({triangles[i].points[0], triangles[i].points[1], triangles[i].points[2]});
    }
    return out;
}

} // namespace

TEST(DelaunayTriangulator, TrianglesInTheirOrder) {
    EXPECT_EQ(triangulate({{0, 0}, {1, 0}, {0, 1}}), std::vector<Tri>({{1, 0, 2}}));
    // The four corners share one circle, so either diagonal would be valid; the expected lists fix
    // the one from 1 to 3.
    EXPECT_EQ(triangulate({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), std::vector<Tri>({{1, 0, 3}, {2, 1, 3}}));
    EXPECT_EQ(triangulate({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, 0}}),
              std::vector<Tri>({{1, 0, 4}, {0, 3, 4}, {2, 1, 4}, {3, 2, 4}}));
    // Two points at one place: the later one stands for both.
    EXPECT_EQ(triangulate({{0, 0}, {0, 0}, {1, 0}, {0, 1}}), std::vector<Tri>({{2, 1, 3}}));
}

TEST(DelaunayTriangulator, NoTriangle) {
    EXPECT_TRUE(triangulate({}).empty());
    EXPECT_TRUE(triangulate({{3, 4}}).empty());
    EXPECT_TRUE(triangulate({{0, 0}, {1, 1}}).empty());
    EXPECT_TRUE(triangulate({{0, 0}, {1, 0}, {2, 0}}).empty());
    EXPECT_TRUE(triangulate({{2, 2}, {2, 2}, {2, 2}}).empty());
}

TEST(DelaunayTriangulator, EveryIndexIsAnInputPoint) {
    // A ring with a centre: every triangle uses input points only, and no circumcircle holds
    // another input point.
    Vector<Vector2> points;
    // Angles go up by about 30 degrees and radii cycle through 1, 1.3 and 1.6, which keeps the
    // ring off a single circle.
    for (int i = 0; i < 12; i++) {
        points.push_back(Vector2(std::cos(i * 0.5236f), std::sin(i * 0.5236f)) * (1 + (i % 3) * 0.3f));
    }
    points.push_back(Vector2(0.1f, -0.05f));
    const Vector<DelaunayTriangle> triangles = DelaunayTriangulator::triangulate(points);
    // An empty result would skip the loop and pass.
    ASSERT_GT(triangles.size(), 0);
    for (int t = 0; t < triangles.size(); t++) {
        for (int k = 0; k < 3; k++) {
            // The range must hold before the corners are used as indices below.
            ASSERT_GE(triangles[t].points[k], 0);
            ASSERT_LT(triangles[t].points[k], points.size());
        }
        const Vector2 a = points[triangles[t].points[0]], b = points[triangles[t].points[1]],
                      c = points[triangles[t].points[2]];
        // Circumcentre in double precision, for an independent check.
        const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        const double ux = ((a.x * a.x + a.y * a.y) * (b.y - c.y) + (b.x * b.x + b.y * b.y) * (c.y - a.y) +
                           (c.x * c.x + c.y * c.y) * (a.y - b.y)) /
                          d;
        const double uy = ((a.x * a.x + a.y * a.y) * (c.x - b.x) + (b.x * b.x + b.y * b.y) * (a.x - c.x) +
                           (c.x * c.x + c.y * c.y) * (b.x - a.x)) /
                          d;
        const double r2 = (a.x - ux) * (a.x - ux) + (a.y - uy) * (a.y - uy);
        for (int p = 0; p < points.size(); p++) {
            const double d2 = (points[p].x - ux) * (points[p].x - ux) + (points[p].y - uy) * (points[p].y - uy);
            // The triangle's own corners lie on the circle, so rounding may put them just inside;
            // with r2 = 1, anything from 0.9999 passes.
            EXPECT_GE(d2, r2 * (1 - 1e-4)) << "triangle " << t << " holds point " << p;
        }
    }
}
