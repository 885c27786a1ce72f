/*
 * Checks that a Navigation node owns a map on the server for as long as the node lives, in or out
 * of the tree, and that its path and closest-point queries answer from that map. Settings travel
 * as queued commands and are read back after apply(). The query test puts a region on the map
 * directly through the server, so it needs no mesh instance and no frame, but has to update the
 * map itself before asking.
 */
#include "scene/3d/navigation.h"

#include <gtest/gtest.h>

#include "tests/scene/3d/navigation_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NavigationTest : public NavigationTreeTest {};

// Builds one square polygon in the XZ plane, with p_at as its lowest corner: size 4 at the origin
// covers 0 to 4 on x and z.
Ref<NavigationMesh> square_mesh(float p_size, const Vector3 &p_at = Vector3()) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> vertices;
    (void)vertices.push_back(p_at);
    (void)vertices.push_back(p_at + Vector3(p_size, 0, 0));
    (void)vertices.push_back(p_at + Vector3(p_size, 0, p_size));
    (void)vertices.push_back(p_at + Vector3(0, 0, p_size));
    mesh->set_vertices(vertices);
    PoolVector<int> polygon;
    for (int k = 0; k < 4; k++) {
        (void)polygon.push_back(k);
    }
    mesh->add_polygon(polygon);
    return mesh;
}

TEST_F(NavigationTest, OwnsAnActiveMapFromConstructionAndFreesItWithTheNode) {
    Navigation *navigation = memnew(Navigation);
    const RID map = navigation->get_rid();
    apply();
    EXPECT_TRUE(server->map_is_active(map));
    EXPECT_EQ(server->map_get_up(map), Vector3(0, 1, 0));
    EXPECT_EQ(server->map_get_cell_size(map), 0.25f);
    EXPECT_EQ(server->map_get_cell_height(map), 0.25f);
    EXPECT_EQ(server->map_get_edge_connection_margin(map), 0.25f);

    root()->add_child(navigation);
    root()->remove_child(navigation);
    apply();
    EXPECT_TRUE(server->map_is_active(map)); // leaving the tree keeps the map going

    // The node is outside the tree here, yet its settings still have to reach the map.
    navigation->set_cell_size(0.5f);
    navigation->set_up_vector(Vector3(0, 0, 1));
    apply();
    EXPECT_EQ(server->map_get_cell_size(map), 0.5f);
    EXPECT_EQ(navigation->get_cell_size(), 0.5f);
    EXPECT_EQ(server->map_get_up(map), Vector3(0, 0, 1));

    memdelete(navigation);
    apply();
    // Counts from after the deletion, so the one report expected comes from asking for a map that
    // is gone.
    ReportCounter reports;
    EXPECT_FALSE(server->map_is_active(map));
    EXPECT_EQ(reports.count(), 1); // the server no longer knows it
}

// The layers only filter the node's own path query; the deprecation warning comes once per process
// whichever node asks.
TEST_F(NavigationTest, SimplePathUsesTheNodesLayersAndWarnsOnce) {
    Navigation *a = memnew(Navigation);
    Navigation *b = memnew(Navigation);
    root()->add_child(a);
    root()->add_child(b);
    const RID region = server->region_create();
    server->region_set_map(region, a->get_rid());
    server->region_set_navmesh(region, square_mesh(4));
    server->region_set_navigation_layers(region, 2);
    // Builds the map's polygons now; no server step runs in this test, and the queries below need
    // them.
    server->map_force_update(a->get_rid());

    ReportCounter reports;
    EXPECT_EQ(a->get_simple_path(Vector3(1, 0, 1), Vector3(3, 0, 3)).size(), 0); // layer 1 misses the region
    a->set_navigation_layers(2);
    const Vector<Vector3> path = a->get_simple_path(Vector3(1, 0, 1), Vector3(3, 0, 3));
    // Start and end share one polygon, so the path is just these two points. The assert also
    // guards the access to path[1].
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path[1], Vector3(3, 0, 3));
    (void)b->get_simple_path(Vector3(), Vector3(1, 0, 0));
    // One run of the binary warns once in all; a test run alone sees that warning here.
    EXPECT_LE(reports.count(), 1);
    // Runs zero times if the warning was already given earlier in the process, so only its type
    // and text are checked, not that it comes.
    for (const Report &r : reports.reports()) {
        EXPECT_EQ(r.type, ERR_HANDLER_WARNING);
        EXPECT_EQ(r.error, "This method has been deprecated and will be removed in the future.");
    }
    // The point lies beyond the square on both axes, so each is clamped to 4, which gives the far
    // corner.
    EXPECT_EQ(a->get_closest_point(Vector3(10, 0, 10)), Vector3(4, 0, 4));
    EXPECT_EQ(a->get_closest_point_owner(Vector3(1, 0, 1)), region);
    EXPECT_EQ(a->get_configuration_warning(), String());
    // The test created this region itself, so no node will free it.
    server->free(region);
}

} // namespace
