#include "modules/navigation/nav_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/navigation/nav_region.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct Square {
    float x, z; // lower corner; the cell spans one unit in x and z at height 0
};

Ref<NavigationMesh> mesh_of(const std::vector<Square> &p_squares) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> vertices;
    for (size_t i = 0; i < p_squares.size(); i++) {
        const Square &s = p_squares[i];
        vertices.push_back(Vector3(s.x, 0, s.z));
        vertices.push_back(Vector3(s.x + 1, 0, s.z));
        vertices.push_back(Vector3(s.x + 1, 0, s.z + 1));
        vertices.push_back(Vector3(s.x, 0, s.z + 1));
        PoolVector<int> polygon;
        for (int k = 0; k < 4; k++) {
            polygon.push_back(int(i * 4 + k));
        }
        mesh->add_polygon(polygon);
    }
    mesh->set_vertices(vertices);
    return mesh;
}

struct Graph {
    NavMap map;
    RID_Owner<NavRegion> owner;
    std::vector<NavRegion *> regions;

    NavRegion *add(const Ref<NavigationMesh> &p_mesh) {
        NavRegion *region = memnew(NavRegion);
        region->self = owner.make_rid(region);
        map.add_region(region);
        region->set_map(&map);
        region->set_mesh(p_mesh);
        regions.push_back(region);
        return region;
    }
    ~Graph() {
        for (NavRegion *region : regions) {
            owner.free(region->self);
            memdelete(region);
        }
    }
};

void expect_path(const Vector<Vector3> &p_path, const std::vector<Vector3> &p_expected) {
    ASSERT_EQ(p_path.size(), int(p_expected.size()));
    for (int i = 0; i < p_path.size(); i++) {
        EXPECT_NEAR(p_path[i].x, p_expected[i].x, 1e-5) << i;
        EXPECT_NEAR(p_path[i].y, p_expected[i].y, 1e-5) << i;
        EXPECT_NEAR(p_path[i].z, p_expected[i].z, 1e-5) << i;
    }
}

} // namespace

TEST(NavRegion, PolygonsFromTheMesh) {
    Graph graph;
    NavRegion *region = graph.add(mesh_of({{0, 0}}));
    graph.map.sync();
    ASSERT_EQ(region->get_polygons().size(), 1);
    const nav::Polygon &polygon = region->get_polygons()[0];
    EXPECT_EQ(polygon.owner, region);
    EXPECT_EQ(polygon.points.size(), 4);
    EXPECT_EQ(polygon.edges.size(), 4);
    EXPECT_FALSE(polygon.clockwise);
    EXPECT_EQ(polygon.center, Vector3(0.5, 0, 0.5));
    EXPECT_EQ(polygon.points[2].key, nav::PointKey(4) | nav::PointKey(4) << 43);
    EXPECT_EQ(graph.map.get_map_update_id(), 1u);
    graph.map.sync();
    EXPECT_EQ(graph.map.get_map_update_id(), 1u); // nothing changed

    EXPECT_EQ(nav::make_point_key(Vector3(0.125, 0, 0), 0.25, 0.25), nav::PointKey(1));
    EXPECT_EQ(nav::make_point_key(Vector3(-0.125, 0, 0), 0.25, 0.25), nav::PointKey(0x1FFFFF));
}

TEST(NavRegion, AnInvalidIndexKeepsOnlyFinishedPolygons) {
    Ref<NavigationMesh> mesh = mesh_of({{0, 0}, {1, 0}});
    PoolVector<int> bad;
    bad.push_back(0);
    bad.push_back(1);
    bad.push_back(99);
    mesh->add_polygon(bad);
    mesh->add_polygon(mesh->get_polygon(0));
    Graph graph;
    NavRegion *region = graph.add(mesh);
    ReportCounter reports;
    graph.map.sync();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The navigation mesh set in this region is not valid!");
    ASSERT_EQ(region->get_polygons().size(), 2);
    for (int i = 0; i < graph.map.get_polygons().size(); i++) {
        EXPECT_EQ(graph.map.get_polygons()[i].owner, region);
    }
    // queries read every polygon's owner
    expect_path(graph.map.get_path(Vector3(0.5, 0, 0.5), Vector3(1.5, 0, 0.5), false, 1),
                {Vector3(0.5, 0, 0.5), Vector3(1, 0, 0.5), Vector3(1.5, 0, 0.5)});
}

Ref<NavigationMesh> triangle(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> vertices;
    vertices.push_back(p_a);
    vertices.push_back(p_b);
    vertices.push_back(p_c);
    mesh->set_vertices(vertices);
    PoolVector<int> polygon;
    for (int k = 0; k < 3; k++) {
        polygon.push_back(k);
    }
    mesh->add_polygon(polygon);
    return mesh;
}

// A corner whose cell index does not fit in 32 bits (far out, or a tiny cell) refuses the whole
// mesh: its key would be undefined, and in practice wrapped onto a cell near the origin.
TEST(NavRegion, AVertexWithoutACellIndexRefusesTheMesh) {
    const float two_29 = 536870912.0f; // 2^31 cells of 0.25
    const struct {
        Vector3 corner;
        float cell_size, cell_height;
        bool accepted;
    } cases[] = {
        {Vector3(two_29 - 32, 0, 0), 0.25f, 0.25f, true}, // the largest float below: 2^31 - 128 cells
        {Vector3(-two_29, 0, 0), 0.25f, 0.25f, true},     // -2^31 fits
        {Vector3(two_29, 0, 0), 0.25f, 0.25f, false},
        {Vector3(0, -two_29 * 2, 0), 0.25f, 0.25f, false},
        {Vector3(0, 0, 1e12f), 0.25f, 0.25f, false},
        {Vector3(NAN, 0, 0), 0.25f, 0.25f, false},
        {Vector3(0, INFINITY, 0), 0.25f, 0.25f, false},
        {Vector3(1, 0, 0), 2e-38f, 0.25f, false}, // (0, 0, 1) is 5e37 cells out
        {Vector3(0, 1, 0), 0.25f, 2e-38f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.corner.x);
        Graph graph;
        graph.map.set_cell_size(c.cell_size);
        graph.map.set_cell_height(c.cell_height);
        NavRegion *region = graph.add(triangle(Vector3(0, 0, 0), Vector3(0, 0, 1), c.corner));
        ReportCounter reports;
        graph.map.sync();
        EXPECT_EQ(region->get_polygons().size(), c.accepted ? 1 : 0);
        EXPECT_EQ(reports.count(), c.accepted ? 0 : 1);
    }

    // Far away (x = 1e12 used to land on x = 0), the triangle's edge took the key of the square's
    // edge at x = 0 and the two joined; now the square stays alone.
    Graph graph;
    graph.add(mesh_of({{0, 0}}));
    graph.add(triangle(Vector3(1e12f, 0, 0), Vector3(1e12f, 0, 1), Vector3(1.1e12f, 0, 0)));
    ReportCounter reports;
    graph.map.sync();
    EXPECT_EQ(reports.count(), 1);
    ASSERT_EQ(graph.map.get_polygons().size(), 1);
    for (int e = 0; e < 4; e++) {
        EXPECT_TRUE(graph.map.get_polygons()[0].edges[e].connections.empty()) << e;
    }
}

TEST(NavMap, PathsThroughSharedEdges) {
    Graph graph;
    graph.add(mesh_of({{0, 0}, {1, 0}, {2, 0}}));
    graph.map.sync();
    // same polygon: the two points, whatever optimize says
    expect_path(graph.map.get_path(Vector3(0.2, 0, 0.2), Vector3(0.8, 0, 0.7), true, 1),
                {Vector3(0.2, 0, 0.2), Vector3(0.8, 0, 0.7)});
    // edge middles as the entered polygons see them
    expect_path(graph.map.get_path(Vector3(0.5, 0, 0.5), Vector3(2.5, 0, 0.5), false, 1),
                {Vector3(0.5, 0, 0.5), Vector3(1, 0, 0.5), Vector3(2, 0, 0.5), Vector3(2.5, 0, 0.5)});
    // straightened: one line, kept on the polygons by its crossings with the pathways it passes
    expect_path(graph.map.get_path(Vector3(0.5, 0, 0.2), Vector3(2.5, 0, 0.8), true, 1),
                {Vector3(0.5, 0, 0.2), Vector3(1, 0, 0.35), Vector3(2, 0, 0.65), Vector3(2.5, 0, 0.8)});
    // points off the mesh start and end at its nearest points
    expect_path(graph.map.get_path(Vector3(-1, 0, 0.5), Vector3(0.5, 2, 0.5), false, 1),
                {Vector3(0, 0, 0.5), Vector3(0.5, 0, 0.5)});
    // a mask that matches no region
    EXPECT_TRUE(graph.map.get_path(Vector3(0.5, 0, 0.5), Vector3(2.5, 0, 0.5), true, 2).empty());
}

TEST(NavMap, PathAroundAnObstacle) {
    // a 3x3 block of cells without its middle one
    Graph graph;
    graph.add(mesh_of({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
    graph.map.sync();
    // Both ways round cost the same; the first connection of the start cell (its edge at z = 1)
    // is taken, and the funnel turns at the obstacle's two corners.
    expect_path(graph.map.get_path(Vector3(0.5, 0, 1.5), Vector3(2.5, 0, 1.5), true, 1),
                {Vector3(0.5, 0, 1.5), Vector3(1, 0, 1), Vector3(2, 0, 1), Vector3(2.5, 0, 1.5)});
}

// Corner to corner over a 3x3 grid: every route of right and up steps costs the same, and at each
// step two records tie. The search expands the first reached of equally cheap records (the right
// neighbour is reached before the upper one), so the corridor climbs the staircase right first.
TEST(NavMap, AmongEquallyCheapRecordsTheFirstReachedIsExpandedFirst) {
    std::vector<Square> cells;
    for (int z = 0; z < 3; z++) {
        for (int x = 0; x < 3; x++) {
            cells.push_back({float(x), float(z)});
        }
    }
    Graph graph;
    graph.add(mesh_of(cells));
    graph.map.sync();
    expect_path(graph.map.get_path(Vector3(0.5, 0, 0.5), Vector3(2.5, 0, 2.5), false, 1),
                {Vector3(0.5, 0, 0.5), Vector3(1, 0, 0.5), Vector3(1.5, 0, 1), Vector3(2, 0, 1.5), Vector3(2.5, 0, 2),
                 Vector3(2.5, 0, 2.5)});
}

TEST(NavMap, UnreachableDestinationsEndAtTheNearestReachedPolygon) {
    Graph graph;
    graph.add(mesh_of({{0, 0}, {1, 0}, {5, 0}}));
    graph.map.sync();
    expect_path(graph.map.get_path(Vector3(0.5, 0, 0.5), Vector3(5.5, 0, 0.5), false, 1),
                {Vector3(0.5, 0, 0.5), Vector3(1, 0, 0.5), Vector3(2, 0, 0.5)});
}

TEST(NavMap, ClosestPoint) {
    Graph graph;
    NavRegion *region = graph.add(mesh_of({{0, 0}}));
    graph.map.sync();
    const nav::ClosestPointResult result = graph.map.get_closest_point_info(Vector3(0.5, 3, 0.25));
    EXPECT_EQ(result.point, Vector3(0.5, 0, 0.25));
    EXPECT_EQ(result.normal, Vector3(0, 1, 0));
    EXPECT_EQ(result.owner, region->self);
    const nav::ClosestPointResult far = graph.map.get_closest_point_info(Vector3(1e10, 0, 0));
    EXPECT_EQ(far.point, Vector3());
    EXPECT_EQ(far.owner, RID());
}

TEST(NavMap, EdgesAcrossTheMarginConnectRegions) {
    Graph graph;
    graph.map.set_cell_size(0.05f);
    Ref<NavigationMesh> below;
    below.instance();
    PoolVector<Vector3> v1;
    v1.push_back(Vector3(0, 0, 0));
    v1.push_back(Vector3(1, 0, 0));
    v1.push_back(Vector3(1, 0, -1));
    v1.push_back(Vector3(0, 0, -1));
    below->set_vertices(v1);
    PoolVector<int> square;
    for (int k = 0; k < 4; k++) {
        square.push_back(k);
    }
    below->add_polygon(square);
    Ref<NavigationMesh> above;
    above.instance();
    PoolVector<Vector3> v2;
    v2.push_back(Vector3(1, 0, 0.1f));
    v2.push_back(Vector3(0, 0, 0.1f));
    v2.push_back(Vector3(0, 0, 1));
    v2.push_back(Vector3(1, 0, 1));
    above->set_vertices(v2);
    above->add_polygon(square);
    NavRegion *r1 = graph.add(below);
    NavRegion *r2 = graph.add(above);
    graph.map.sync();
    ASSERT_EQ(r1->get_connections_count(), 1);
    EXPECT_NEAR(r1->get_connection_pathway_start(0).z, 0.05f, 1e-6);
    EXPECT_EQ(r1->get_connection_pathway_start(0).x, 1.0f);
    EXPECT_EQ(r1->get_connection_pathway_end(0).x, 0.0f);
    EXPECT_EQ(r2->get_connections_count(), 1);

    graph.map.set_edge_connection_margin(0.05f);
    graph.map.sync();
    EXPECT_EQ(r1->get_connections_count(), 0);
    // no way out of the start polygon: no path
    EXPECT_TRUE(graph.map.get_path(Vector3(0.5, 0, -0.5), Vector3(0.5, 0, 0.5), false, 1).empty());
}

// The polygon under a query's end is the first listed of equally near ones, however the map
// indexes its polygons: above the corner shared by four cells of a 12x12 grid, each listing
// order picks its own first cell, and a destination in that cell makes a two-point path.
TEST(NavMap, TheNearestPolygonIsTheFirstListedOfEquallyNearOnes) {
    std::vector<Square> forward;
    for (int z = 0; z < 12; z++) {
        for (int x = 0; x < 12; x++) {
            forward.push_back({float(x), float(z)});
        }
    }
    std::vector<Square> backward(forward.rbegin(), forward.rend());
    struct Case {
        const std::vector<Square> *cells;
        Vector3 destination; // inside the first listed of the four cells at (6, 6)
    };
    const Case cases[] = {{&forward, Vector3(5.5, 0, 5.5)}, {&backward, Vector3(6.5, 0, 6.5)}};
    for (const Case &c : cases) {
        Graph graph;
        graph.add(mesh_of(*c.cells));
        graph.map.sync();
        expect_path(graph.map.get_path(Vector3(6, 3, 6), c.destination, false, 1), {Vector3(6, 0, 6), c.destination});
    }
}

TEST(NavMap, ClosestPointToSegment) {
    Graph graph;
    graph.add(mesh_of({{0, 0}}));
    NavRegion *upper = graph.add(mesh_of({{0, 0}}));
    upper->set_transform(Transform(Basis(), Vector3(0, 2, 0)));
    graph.map.sync();
    const auto expect_point = [](const Vector3 &p_actual, const Vector3 &p_expected) {
        EXPECT_NEAR(p_actual.x, p_expected.x, 1e-5);
        EXPECT_NEAR(p_actual.y, p_expected.y, 1e-5);
        EXPECT_NEAR(p_actual.z, p_expected.z, 1e-5);
    };
    // Down through the lower floor only.
    expect_point(graph.map.get_closest_point_to_segment(Vector3(0.5, 1, 0.5), Vector3(0.5, -1, 0.5), false),
                 Vector3(0.5, 0, 0.5));
    // Through both floors: the crossing nearer the start, though the lower floor is listed first.
    expect_point(graph.map.get_closest_point_to_segment(Vector3(0.5, 3, 0.5), Vector3(0.5, -1, 0.5), true),
                 Vector3(0.5, 2, 0.5));
    // Beside the floors: the nearest point of their edges, the lower floor's (found first of the
    // two equally near ones); with collision only, nothing.
    expect_point(graph.map.get_closest_point_to_segment(Vector3(2, 1, 0.5), Vector3(2, 0, 0.5), false),
                 Vector3(1, 0, 0.5));
    expect_point(graph.map.get_closest_point_to_segment(Vector3(2, 1, 0.5), Vector3(2, 0, 0.5), true), Vector3());
    // Between the floors, crossing neither: the nearest edge point is the lower floor's at z = 0
    // (0.632 away, the upper floor's edge 0.825).
    expect_point(graph.map.get_closest_point_to_segment(Vector3(0.5, 1.2, 0.2), Vector3(0.5, 0.6, 0.2), false),
                 Vector3(0.5, 0, 0));
}
