#include "modules/navigation/vexel_navigation_server.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Frees the map it is told about from inside the step's "map_changed", then forces an update of
// it, as a script handler might.
class StepHandler : public Object {
    VXCLASS(StepHandler, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("on_map_changed", &StepHandler::on_map_changed); }

public:
    VexelNavigationServer *server = nullptr;
    RID region;
    int calls = 0;
    void on_map_changed(RID p_map) {
        calls++;
        server->free(p_map);
        server->free(region);
        server->map_force_update(p_map);
    }
};

Ref<NavigationMesh> square_mesh() {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> vertices;
    vertices.push_back(Vector3(0, 0, 0));
    vertices.push_back(Vector3(1, 0, 0));
    vertices.push_back(Vector3(1, 0, 1));
    vertices.push_back(Vector3(0, 0, 1));
    mesh->set_vertices(vertices);
    PoolVector<int> polygon;
    for (int k = 0; k < 4; k++) {
        polygon.push_back(k);
    }
    mesh->add_polygon(polygon);
    return mesh;
}

class VexelNavigationServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<NavigationServer>();
        ClassDB::register_virtual_class<VexelNavigationServer>();
        ClassDB::register_class<StepHandler>();
    }
    VexelNavigationServer *server = nullptr;
    void SetUp() override { server = memnew(VexelNavigationServer); }
    void TearDown() override { memdelete(server); }

    RID map_with_square(RID *r_region = nullptr) {
        const RID map = server->map_create();
        const RID region = server->region_create();
        server->region_set_map(region, map);
        server->region_set_navmesh(region, square_mesh());
        server->map_set_active(map, true);
        server->process(0.016f);
        if (r_region) {
            *r_region = region;
        }
        return map;
    }
};

TEST_F(VexelNavigationServerTest, SettersApplyAtTheNextStep) {
    const RID map = server->map_create();
    server->map_set_cell_size(map, 0.5f);
    EXPECT_EQ(server->map_get_cell_size(map), 0.25f);
    server->process(0.016f);
    EXPECT_EQ(server->map_get_cell_size(map), 0.5f);
    EXPECT_FALSE(server->map_is_active(map));
    server->map_set_active(map, true);
    server->map_set_active(map, true);
    server->process(0.016f);
    EXPECT_TRUE(server->map_is_active(map));

    ReportCounter reports;
    server->map_set_active(server->map_create(), false);
    server->process(0.016f);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"map_index < 0\" is true.");
}

TEST_F(VexelNavigationServerTest, CellSizesMustBeFiniteAndPositive) {
    const RID map = server->map_create();
    ReportCounter reports;
    server->map_set_cell_size(map, 0.0f);
    server->map_set_cell_size(map, -1.0f);
    server->map_set_cell_size(map, NAN);
    server->map_set_cell_height(map, INFINITY);
    server->map_set_cell_height(map, 0.0f);
    server->process(0.016f);
    EXPECT_EQ(reports.count(), 5);
    EXPECT_EQ(server->map_get_cell_size(map), 0.25f);
    EXPECT_EQ(server->map_get_cell_height(map), 0.25f);
}

TEST_F(VexelNavigationServerTest, QueriesResolveEachKindThroughItsOwner) {
    RID region;
    const RID map = map_with_square(&region);
    Vector<Vector3> path = server->map_get_path(map, Vector3(0.1, 0, 0.1), Vector3(0.9, 0, 0.9), true);
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(server->map_get_closest_point_owner(map, Vector3(0.5, 1, 0.5)), region);
    EXPECT_TRUE(server->region_owns_point(region, Vector3(0.5, 0, 0.5)));
    EXPECT_EQ(server->region_get_map(region), map);
    EXPECT_EQ(server->map_get_regions(map).size(), 1);

    ReportCounter reports;
    EXPECT_TRUE(server->map_get_path(region, Vector3(), Vector3(1, 0, 1), true).empty()); // a region, not a map
    EXPECT_EQ(server->region_get_map(map), RID());
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"map == nullptr\" is true. Returned: Vector<Vector3>()");

    server->region_set_enter_cost(region, -1);
    server->region_set_travel_cost(region, 2);
    server->process(0.016f);
    EXPECT_EQ(reports.last().error, "Condition \"p_enter_cost < 0.0\" is true.");
    EXPECT_EQ(server->region_get_enter_cost(region), 0.0f);
    EXPECT_EQ(server->region_get_travel_cost(region), 2.0f);
}

TEST_F(VexelNavigationServerTest, FreeingAMapLeavesItsRegionsAlive) {
    RID region;
    const RID map = map_with_square(&region);
    server->free(map);
    EXPECT_TRUE(server->map_is_active(map)); // still there until the queue is applied
    server->process(0.016f);
    EXPECT_EQ(server->region_get_map(region), RID());
    EXPECT_EQ(server->region_get_connections_count(region), 0);
    ReportCounter reports;
    server->map_set_cell_size(map, 1);
    server->free(map);
    server->process(0.016f);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"map == nullptr\" is true.");
    EXPECT_EQ(reports.reports()[1].message, "Invalid ID.");
}

TEST_F(VexelNavigationServerTest, MapChangedHandlersRunAfterTheStep) {
    const RID map = server->map_create();
    const RID region = server->region_create();
    server->region_set_map(region, map);
    server->region_set_navmesh(region, square_mesh());
    server->map_set_active(map, true);
    StepHandler *handler = memnew(StepHandler);
    handler->server = server;
    handler->region = region;
    ASSERT_EQ(server->connect("map_changed", handler, "on_map_changed"), OK);

    // The handler frees the map and its region and forces an update of the map: with the step
    // over, the frees apply at once and the forced update finds the map gone (reported), instead
    // of deleting what the step was walking.
    ReportCounter reports;
    server->process(0.016f);
    EXPECT_EQ(handler->calls, 1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"map == nullptr\" is true.");
    server->process(0.016f);
    EXPECT_EQ(handler->calls, 1);
    EXPECT_EQ(server->region_get_map(region), RID());
    EXPECT_EQ(reports.count(), 2); // the region is gone too
    memdelete(handler);
}

} // namespace
