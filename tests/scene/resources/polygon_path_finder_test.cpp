#include "scene/resources/polygon_path_finder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Vector<Vector2> vec2s(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> out;
    for (const Vector2 &p : p_points) {
        EXPECT_FALSE(out.push_back(p)); // true: out of memory
    }
    return out;
}

Vector<int> ints(std::initializer_list<int> p_values) {
    Vector<int> out;
    for (int v : p_values) {
        EXPECT_FALSE(out.push_back(v)); // true: out of memory
    }
    return out;
}

PoolIntArray pool_ints(std::initializer_list<int> p_values) {
    PoolIntArray out;
    for (int v : p_values) {
        out.push_back(v);
    }
    return out;
}

std::vector<Vector2> std_of(const Vector<Vector2> &p_points) {
    return std::vector<Vector2>(p_points.ptr(), p_points.ptr() + p_points.size());
}

Ref<PolygonPathFinder> square() {
    Ref<PolygonPathFinder> finder;
    finder.instance();
    finder->setup(vec2s({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), ints({0, 1, 1, 2, 2, 3, 3, 0}));
    return finder;
}

// A U: the notch between x 4 and 6 runs down from the top to y 2, so a path from the left arm to
// the right arm goes round its bottom corners (2: (4, 2)... see the vertex list).
Ref<PolygonPathFinder> u_shape() {
    Ref<PolygonPathFinder> finder;
    finder.instance();
    finder->setup(vec2s({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 2}, {4, 2}, {4, 10}, {0, 10}}),
                  ints({0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0}));
    return finder;
}

} // namespace

TEST(PolygonPathFinderTest, SetupJoinsVisibleVerticesAndStoresItsEdgesInOrder) {
    Ref<PolygonPathFinder> finder = square();
    EXPECT_TRUE(finder->is_point_inside(Vector2(5, 5)));
    EXPECT_FALSE(finder->is_point_inside(Vector2(20, 5)));
    EXPECT_EQ(finder->get_bounds(), Rect2(0, 0, 10, 10));
    Dictionary data = finder->_get_data();
    const Array connections = data["connections"];
    ASSERT_EQ(connections.size(), 4);
    // The diagonals 0-2 and 1-3 join the boundary neighbours.
    EXPECT_EQ(Variant(connections[0]), Variant(pool_ints({1, 2, 3})));
    EXPECT_EQ(Variant(connections[1]), Variant(pool_ints({0, 2, 3})));
    EXPECT_EQ(Variant(data["segments"]), Variant(pool_ints({0, 1, 0, 3, 1, 2, 2, 3})));
    EXPECT_EQ(PoolRealArray(data["penalties"]).size(), 4);

    // The edge set keeps one copy of each undirected edge, smaller index first.
    Ref<PolygonPathFinder> edges;
    edges.instance();
    edges->setup(vec2s({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}), ints({2, 5, 0, 3, 2, 3, 3, 0, 5, 2}));
    EXPECT_EQ(Variant(edges->_get_data()["segments"]), Variant(pool_ints({0, 3, 2, 3, 2, 5})));

    ReportCounter reports;
    Ref<PolygonPathFinder> bad;
    bad.instance();
    bad->setup(vec2s({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), ints({0, 1, 1, 5}));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index e.points[1] = 5 is out of bounds (point_count = 4).");
    EXPECT_EQ(Variant(bad->_get_data()["segments"]), Variant(pool_ints({0, 1})));
    bad->setup(vec2s({{0, 0}}), ints({0}));
    EXPECT_EQ(reports.error(1), "Condition \"p_connections.size() & 1\" is true.");
}

TEST(PolygonPathFinderTest, PathsGoStraightOrRoundTheCorners) {
    Ref<PolygonPathFinder> finder = square();
    EXPECT_EQ(std_of(finder->find_path(Vector2(1, 1), Vector2(9, 9))), (std::vector<Vector2>{{1, 1}, {9, 9}}));
    // Both ends outside: snapped onto the nearest edge points first.
    EXPECT_EQ(std_of(finder->find_path(Vector2(-5, 5), Vector2(15, 5))), (std::vector<Vector2>{{0, 5}, {10, 5}}));

    // Across the notch of the U: up the left arm's inner wall is blocked, so the route passes the
    // notch's two bottom corners (4, 2) and (6, 2).
    Ref<PolygonPathFinder> u = u_shape();
    EXPECT_EQ(std_of(u->find_path(Vector2(2, 8), Vector2(8, 8))),
              (std::vector<Vector2>{{2, 8}, {4, 2}, {6, 2}, {8, 8}}));
    EXPECT_FALSE(u->is_point_inside(Vector2(5, 8)));
    EXPECT_EQ(std_of(u->get_intersections(Vector2(2, 8), Vector2(8, 8))), (std::vector<Vector2>{{6, 8}, {4, 8}}));
    // The search's scratch state was cleaned: the same query gives the same answer.
    EXPECT_EQ(u->find_path(Vector2(2, 8), Vector2(8, 8)).size(), 4);
}

TEST(PolygonPathFinderTest, PenaltiesSteerTiesAndSeparateOutlinesHaveNoRoute) {
    // A diamond hole in the middle of a square: from the left to the right there are two equal
    // routes, over the hole's top vertex (6) or under its bottom vertex (4).
    Ref<PolygonPathFinder> finder;
    finder.instance();
    finder->setup(vec2s({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 3}, {7, 5}, {5, 7}, {3, 5}}),
                  ints({0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4}));
    EXPECT_FALSE(finder->is_point_inside(Vector2(5, 5)));
    EXPECT_EQ(std_of(finder->find_path(Vector2(1, 5), Vector2(9, 5))),
              (std::vector<Vector2>{{1, 5}, {5, 3}, {9, 5}}));
    finder->set_point_penalty(4, 10);
    EXPECT_FLOAT_EQ(finder->get_point_penalty(4), 10);
    EXPECT_EQ(std_of(finder->find_path(Vector2(1, 5), Vector2(9, 5))),
              (std::vector<Vector2>{{1, 5}, {5, 7}, {9, 5}}));

    ReportCounter reports;
    finder->set_point_penalty(8, 1); // the start slot is not a vertex
    EXPECT_EQ(finder->get_point_penalty(-1), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_point = 8 is out of bounds (points.size() - 2 = 8).");

    Ref<PolygonPathFinder> apart;
    apart.instance();
    apart->setup(vec2s({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {10, 0}, {12, 0}, {12, 2}, {10, 2}}),
                 ints({0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4}));
    EXPECT_TRUE(apart->find_path(Vector2(1, 1), Vector2(11, 1)).empty());
    EXPECT_EQ(apart->find_path(Vector2(1, 1), Vector2(1.5f, 1.5f)).size(), 2);

    Ref<PolygonPathFinder> empty;
    empty.instance();
    empty->setup(Vector<Vector2>(), Vector<int>());
    EXPECT_EQ(std_of(empty->find_path(Vector2(3, 3), Vector2(4, 4))), (std::vector<Vector2>{{0, 0}, {0, 0}}));
    EXPECT_FALSE(empty->is_point_inside(Vector2()));
    EXPECT_EQ(empty->get_closest_point(Vector2(1, 1)), Vector2());
    EXPECT_EQ(reports.error(2), "Condition \"Math::is_equal_approx(closest_dist, 1e20f)\" is true. Returned: Vector2()");
    EXPECT_EQ(square()->get_closest_point(Vector2(5, -3)), Vector2(5, 0));
}

TEST(PolygonPathFinderTest, TheStoredFormRestoresTheGraph) {
    Ref<PolygonPathFinder> finder = u_shape();
    finder->set_point_penalty(2, 3.5f);
    Ref<PolygonPathFinder> copy;
    copy.instance();
    copy->_set_data(finder->_get_data());
    // Dictionaries compare by identity: compare their text forms.
    EXPECT_EQ(String(Variant(copy->_get_data())), String(Variant(finder->_get_data())));
    EXPECT_FLOAT_EQ(copy->get_point_penalty(2), 3.5f);

    ReportCounter reports;
    Dictionary d = finder->_get_data();
    d.erase("segments");
    Ref<PolygonPathFinder> fresh;
    fresh.instance();
    fresh->_set_data(d);
    EXPECT_EQ(reports.error(0), "Condition \"!p_data.has(\"segments\")\" is true.");
    // Stored indices naming no point are passed over rather than read.
    Dictionary hostile = finder->_get_data();
    hostile["segments"] = pool_ints({0, 99});
    fresh->_set_data(hostile);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(fresh->get_intersections(Vector2(-1, -1), Vector2(11, 11)).size(), 0);
}
