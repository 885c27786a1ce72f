#include "core/math/triangulate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

Vector<Vector2> outline(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> v;
    for (const Vector2 &p : p_points) {
        v.push_back(p);
    }
    return v;
}

std::vector<int> to_std(const Vector<int> &p_v) {
    return std::vector<int>(p_v.ptr(), p_v.ptr() + p_v.size());
}

} // namespace

TEST(PolygonTriangulator, SignedAreaFollowsTheWinding) {
    EXPECT_FLOAT_EQ(PolygonTriangulator::signed_area(outline({{0, 0}, {2, 0}, {2, 2}, {0, 2}})), 4);
    EXPECT_FLOAT_EQ(PolygonTriangulator::signed_area(outline({{0, 0}, {0, 2}, {2, 2}, {2, 0}})), -4);
    EXPECT_FLOAT_EQ(PolygonTriangulator::signed_area(Vector<Vector2>()), 0);
}

TEST(PolygonTriangulator, IndexTriples) {
    struct Case {
        const char *name;
        Vector<Vector2> contour;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // The first attempt is always at working positions (n - 1, 0, 1).
        {"counter-clockwise triangle", outline({{0, 0}, {1, 0}, {0, 1}}), {2, 0, 1}},
        {"clockwise triangle", outline({{0, 0}, {0, 1}, {1, 0}}), {0, 2, 1}},
        {"convex square", outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), {3, 0, 1, 1, 2, 3}},
        // No strict ear exists; after a whole round the relaxed rules cut two flat triangles.
        {"collinear points", outline({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), {0, 3, 2, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vector<int> result;
        EXPECT_TRUE(PolygonTriangulator::triangulate(c.contour, result));
        EXPECT_EQ(to_std(result), c.expected);
    }
}

TEST(PolygonTriangulator, ConcaveOutlineIsCoveredExactly) {
    // An L shape of area 3, given clockwise: n - 2 triangles, none across the notch, covering it.
    const Vector<Vector2> contour = outline({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}});
    Vector<int> result;
    ASSERT_TRUE(PolygonTriangulator::triangulate(contour, result));
    ASSERT_EQ(result.size(), 12);
    float area = 0;
    for (int i = 0; i < result.size(); i += 3) {
        const Vector2 a = contour[result[i]], b = contour[result[i + 1]], c = contour[result[i + 2]];
        const float twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        EXPECT_GT(twice, 0) << "triangle " << i / 3 << " is flat or turned"; // one orientation: the working list's
        area += twice * 0.5f;
        // No triangle holds the notch's square (1..2, 1..2).
        const Vector2 centroid = (a + b + c) / 3;
        EXPECT_FALSE(centroid.x > 1 && centroid.y > 1) << "triangle " << i / 3;
    }
    EXPECT_FLOAT_EQ(area, 3);
}

TEST(PolygonTriangulator, RefusedOutlines) {
    Vector<int> result;
    result.push_back(7);
    EXPECT_FALSE(PolygonTriangulator::triangulate(outline({{0, 0}, {1, 0}}), result));
    EXPECT_EQ(to_std(result), std::vector<int>({7})); // untouched

    // A figure eight has no ear even under the relaxed rules.
    Vector<int> eight;
    EXPECT_FALSE(PolygonTriangulator::triangulate(outline({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), eight));
    // With one more corner two ears are cut before the rest stalls; they stay in the output.
    Vector<int> partial;
    EXPECT_FALSE(PolygonTriangulator::triangulate(outline({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {-1, 1}}), partial));
    EXPECT_EQ(partial.size(), 6);
}
