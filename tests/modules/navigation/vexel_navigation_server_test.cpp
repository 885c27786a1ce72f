#include "modules/navigation/vexel_navigation_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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

// Records the velocities the server hands it; optionally frees what it is told about from inside
// the step and forces an update, as a script might.
class VelocityReceiver : public Object {
    VXCLASS(VelocityReceiver, Object);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("on_velocity", &VelocityReceiver::on_velocity);
        ClassDB::bind_method("on_velocity_with", &VelocityReceiver::on_velocity_with);
    }

public:
    std::vector<Vector3> velocities;
    std::vector<Variant> user_data;
    VexelNavigationServer *server = nullptr;
    std::vector<RID> free_on_call; // freed, then the map forced, on the first call
    RID force_map;

    void on_velocity(Vector3 p_velocity) { record(p_velocity, Variant()); }
    void on_velocity_with(Vector3 p_velocity, Variant p_user_data) { record(p_velocity, p_user_data); }
    void record(const Vector3 &p_velocity, const Variant &p_user_data) {
        velocities.push_back(p_velocity);
        user_data.push_back(p_user_data);
        if (free_on_call.empty()) {
            return;
        }
        for (const RID &rid : free_on_call) {
            server->free(rid);
        }
        free_on_call.clear();
        server->map_force_update(force_map);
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
        ClassDB::register_class<StepHandler>();
        ClassDB::register_class<VelocityReceiver>();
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

    // An agent of radius 0.5 at p_position wanting p_velocity (also its current one), seeing 10
    // neighbours within 10, 4 s ahead, at most 2 fast.
    RID agent_at(RID p_map, const Vector3 &p_position, const Vector3 &p_velocity) {
        const RID agent = server->agent_create();
        server->agent_set_map(agent, p_map);
        server->agent_set_position(agent, p_position);
        server->agent_set_velocity(agent, p_velocity);
        server->agent_set_target_velocity(agent, p_velocity);
        server->agent_set_radius(agent, 0.5f);
        server->agent_set_neighbor_dist(agent, 10.0f);
        server->agent_set_max_neighbors(agent, 10);
        server->agent_set_time_horizon(agent, 4.0f);
        server->agent_set_max_speed(agent, 2.0f);
        return agent;
    }
};

// Scripts meet the server as the singleton "NavigationServer": its class is that name, whose bound
// methods it answers; the concrete server adds no class of its own.
TEST_F(VexelNavigationServerTest, TheServerIsANavigationServerByClass) {
    EXPECT_EQ(server->get_class(), "NavigationServer");
    EXPECT_EQ(String(server->get_class_name()), "NavigationServer");
    EXPECT_FALSE(ClassDB::class_exists("VexelNavigationServer"));
    Variant::CallError error;
    const Variant map = server->call("map_create", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_TRUE(RID(map).is_valid());
    server->free(map);
}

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

// Below 2^-31 a point one unit from the origin has no 32-bit cell index.
TEST_F(VexelNavigationServerTest, CellSizesMustBeFiniteAndNoSmallerThanTwoToTheMinus31) {
    const RID map = server->map_create();
    ReportCounter reports;
    server->map_set_cell_size(map, 0.0f);
    server->map_set_cell_size(map, -1.0f);
    server->map_set_cell_size(map, NAN);
    server->map_set_cell_size(map, 2e-38f);
    server->map_set_cell_size(map, std::nextafter(std::ldexp(1.0f, -31), 0.0f));
    server->map_set_cell_height(map, INFINITY);
    server->map_set_cell_height(map, 0.0f);
    server->map_set_cell_height(map, 2e-38f);
    server->process(0.016f);
    EXPECT_EQ(reports.count(), 8);
    EXPECT_EQ(reports.last().message, "The cell height must be a finite value of at least 2^-31.");
    EXPECT_EQ(server->map_get_cell_size(map), 0.25f);
    EXPECT_EQ(server->map_get_cell_height(map), 0.25f);

    server->map_set_cell_size(map, std::ldexp(1.0f, -31));
    server->map_set_cell_height(map, std::ldexp(1.0f, -31));
    server->process(0.016f);
    EXPECT_EQ(reports.count(), 8);
    EXPECT_EQ(server->map_get_cell_size(map), std::ldexp(1.0f, -31));
    EXPECT_EQ(server->map_get_cell_height(map), std::ldexp(1.0f, -31));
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

// An inactive map is not synchronised by the step: after its region is freed, its queries must
// not read the polygons that named the region.
TEST_F(VexelNavigationServerTest, AFreedRegionNoLongerServesAnInactiveMap) {
    const RID map = server->map_create();
    const RID region = server->region_create();
    server->region_set_map(region, map);
    server->region_set_navmesh(region, square_mesh());
    server->map_force_update(map);
    ASSERT_EQ(server->map_get_path(map, Vector3(0.1, 0, 0.1), Vector3(0.9, 0, 0.9), true).size(), 2);
    server->free(region);
    server->process(0.016f);
    EXPECT_TRUE(server->map_get_path(map, Vector3(0.1, 0, 0.1), Vector3(0.9, 0, 0.9), true).empty());
    EXPECT_EQ(server->map_get_closest_point_owner(map, Vector3(0.5, 0, 0.5)), RID());
    server->map_force_update(map);
    EXPECT_TRUE(server->map_get_regions(map).empty());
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

// Head-on at (-2, 0, 0) and (2, 0, 0), each at speed 1: each sidesteps by a quarter to its right.
TEST_F(VexelNavigationServerTest, AgentsAreCalledBackWithTheirAvoidanceVelocity) {
    const RID map = server->map_create();
    server->map_set_active(map, true);
    const RID a = agent_at(map, Vector3(-2, 0, 0), Vector3(1, 0, 0));
    const RID b = agent_at(map, Vector3(2, 0, 0), Vector3(-1, 0, 0));
    VelocityReceiver *receiver = memnew(VelocityReceiver);
    server->agent_set_callback(a, receiver, "on_velocity_with", "a");
    server->agent_set_callback(b, receiver, "on_velocity");
    EXPECT_EQ(server->map_get_agents(map).size(), 0); // queued
    server->process(0.1f);

    ASSERT_EQ(receiver->velocities.size(), 2u);
    EXPECT_EQ(receiver->velocities[0], Vector3(1, 0, 0.25f));
    EXPECT_EQ(receiver->user_data[0], Variant("a"));
    EXPECT_EQ(receiver->velocities[1], Vector3(-1, 0, -0.25f));
    EXPECT_EQ(receiver->user_data[1].get_type(), Variant::NIL);
    const Array agents = server->map_get_agents(map);
    ASSERT_EQ(agents.size(), 2);
    EXPECT_EQ(RID(agents[0]), a);
    EXPECT_EQ(server->agent_get_map(b), map);

    // Without a receiver an agent is no longer solved nor called, but the other still avoids it.
    server->agent_set_callback(a, nullptr, "");
    server->process(0.1f);
    ASSERT_EQ(receiver->velocities.size(), 3u);
    EXPECT_EQ(receiver->velocities[2], Vector3(-1, 0, -0.25f));

    // A receiver that is gone is forgotten without a report.
    memdelete(receiver);
    ReportCounter reports;
    server->process(0.1f);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VexelNavigationServerTest, AgentsSeeTheirMapChangeOnce) {
    const RID map = server->map_create();
    const RID agent = server->agent_create();
    server->agent_set_map(agent, map);
    server->map_set_active(map, true);
    EXPECT_FALSE(server->agent_is_map_changed(agent)); // no map yet
    server->process(0.1f);
    EXPECT_TRUE(server->agent_is_map_changed(agent));
    EXPECT_FALSE(server->agent_is_map_changed(agent));

    // Freeing the map leaves the agent alive without one; freeing the agent forgets it.
    server->free(map);
    server->process(0.1f);
    EXPECT_EQ(server->agent_get_map(agent), RID());
    EXPECT_FALSE(server->agent_is_map_changed(agent));
    server->free(agent);
    server->process(0.1f);
    ReportCounter reports;
    EXPECT_EQ(server->agent_get_map(agent), RID());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"agent == nullptr\" is true. Returned: RID()");
}

// A receiver frees its agent, the other agent and their map, then forces an update of the map,
// all from inside the step. Applied at once, the frees would delete the map and agents the step
// is still walking; they wait for the end of the step instead.
TEST_F(VexelNavigationServerTest, FreesForcedFromACallbackWaitForTheEndOfTheStep) {
    const RID map = server->map_create();
    server->map_set_active(map, true);
    const RID other_map = server->map_create();
    server->map_set_active(other_map, true);
    const RID a = agent_at(map, Vector3(-2, 0, 0), Vector3(1, 0, 0));
    const RID b = agent_at(map, Vector3(2, 0, 0), Vector3(-1, 0, 0));
    const RID c = agent_at(other_map, Vector3(), Vector3(1, 0, 0));
    VelocityReceiver *receiver = memnew(VelocityReceiver);
    receiver->server = server;
    receiver->free_on_call = {a, b, map, other_map};
    receiver->force_map = map;
    server->agent_set_callback(a, receiver, "on_velocity");
    server->agent_set_callback(b, receiver, "on_velocity");
    server->agent_set_callback(c, receiver, "on_velocity");

    ReportCounter reports;
    server->process(0.1f);
    // Every agent of both maps was still called in this step; then the frees applied.
    EXPECT_EQ(receiver->velocities.size(), 3u);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(server->agent_get_map(c), RID());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(server->agent_get_map(a), RID());
    EXPECT_EQ(reports.count(), 1); // a is gone
    server->process(0.1f);
    EXPECT_EQ(receiver->velocities.size(), 3u);
    memdelete(receiver);
}

} // namespace

TEST_F(VexelNavigationServerTest, ASecondServerLeavesTheFirstAsTheSingleton) {
    ASSERT_EQ(NavigationServer::get_singleton(), server);
    ReportCounter reports;
    VexelNavigationServer *second = memnew(VexelNavigationServer);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"singleton != nullptr\" is true.");
    EXPECT_EQ(NavigationServer::get_singleton(), server);
    memdelete(second); // its end leaves the first in place too
    EXPECT_EQ(NavigationServer::get_singleton(), server);
}
