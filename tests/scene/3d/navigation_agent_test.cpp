/*
 * Tests a NavigationAgent against a navigation server with one flat square region. The fixture
 * builds the tree, fills the region, connects the agent's signals to a shared event log and runs
 * the frames that settle the map. Tests then change the agent or its parent, step with nav_frame()
 * or apply(), and compare either the server's record of the agent or the list from signals(). The
 * log is shared state, so a test that wants the signals of one step clears it just before that
 * step.
 */
#include "scene/3d/navigation_agent.h"

#include <gtest/gtest.h>

#include "scene/3d/navigation.h"
#include "tests/scene/3d/navigation_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// root ─ Navigation ─ Body (Spatial at the origin) ─ Agent, on a 20 m square region around the
// origin; the map is synchronised before each test.
class NavigationAgentTest : public NavigationTreeTest {
protected:
    Navigation *navigation = nullptr;
    Spatial *body = nullptr;
    NavigationAgent *agent = nullptr;
    RID region;

    void SetUp() override {
        NavigationTreeTest::SetUp();
        navigation = memnew(Navigation);
        root()->add_child(navigation);
        body = memnew(Spatial);
        navigation->add_child(body);
        agent = memnew(NavigationAgent);
        body->add_child(agent);
        Ref<NavigationMesh> mesh;
        mesh.instance();
        PoolVector<Vector3> vertices;
        (void)vertices.push_back(Vector3(-10, 0, -10));
        (void)vertices.push_back(Vector3(10, 0, -10));
        (void)vertices.push_back(Vector3(10, 0, 10));
        (void)vertices.push_back(Vector3(-10, 0, 10));
        mesh->set_vertices(vertices);
        PoolVector<int> polygon;
        for (int k = 0; k < 4; k++) {
            (void)polygon.push_back(k);
        }
        // The four corners form a single polygon, so a path between two points on it has no corner
        // to turn and comes out as two points.
        mesh->add_polygon(polygon);
        // The region is created straight on the server and belongs to no node, so TearDown() has
        // to free it by hand.
        region = server->region_create();
        server->region_set_map(region, navigation->get_rid());
        server->region_set_navmesh(region, mesh);
        logger->watch(agent, "path_changed", "path_changed");
        logger->watch(agent, "target_reached", "target_reached");
        logger->watch(agent, "navigation_finished", "navigation_finished");
        // The bound string is passed after the signal's own argument and becomes the name in the
        // log entry, so signals() can find it by the prefix "velocity".
        Vector<Variant> binds;
        binds.push_back(String("velocity"));
        (void)agent->connect("velocity_computed", logger, "on1", binds);
        nav_frame();
        (void)agent->is_navigation_finished(); // takes the map's first change
        // Cleared after the query above, so that whatever the first map change made the agent emit
        // is not counted in a test.
        event_log().clear();
        nav_frame();
    }
    void TearDown() override {
        // Freed before the base class tears down, while the server is still in use.
        server->free(region);
        NavigationTreeTest::TearDown();
    }
    // Keeps the agent's signals in the order they were logged and drops other events. Velocity
    // entries carry their argument in the text, so they are matched by prefix and not by equality.
    std::vector<std::string> signals() const {
        std::vector<std::string> out;
        for (const std::string &e : event_log().events) {
            if (e == "path_changed" || e == "target_reached" || e == "navigation_finished" ||
                e.rfind("velocity", 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }
};

TEST_F(NavigationAgentTest, ConstructionSendsItsDefaultsAndNoMap) {
    NavigationAgent *loose = memnew(NavigationAgent);
    // The server's record is read after apply(), as in the other tests that look at server state.
    apply();
    const RID rid = loose->get_rid();
    EXPECT_EQ(server->agents[rid].radius, 1.0f);
    EXPECT_EQ(server->agent_get_map(rid), RID());
    EXPECT_TRUE(loose->is_navigation_finished()); // no parent: nothing to follow
    EXPECT_EQ(loose->get_nav_path().size(), 0);
    memdelete(loose);

    // The fixture's agent sits two levels below the Navigation, with the body between them, and
    // still finds it and joins its map.
    EXPECT_EQ(server->agent_get_map(agent->get_rid()), navigation->get_rid());
    EXPECT_EQ(agent->get_navigation_map(), navigation->get_rid());
    EXPECT_EQ(agent->get_navigation(), navigation);
}

// The path from the origin to (8, 0, 8) is one straight segment on the
// single polygon; the first point is passed at once, and standing within 1 m of the end reaches
// the target before navigation finishes.
TEST_F(NavigationAgentTest, FollowsThePathAndReportsTargetBeforeFinish) {
    agent->set_target_location(Vector3(8, 0, 8));
    EXPECT_EQ(agent->get_next_location(), Vector3(8, 0, 8));
    EXPECT_EQ(agent->get_next_location(), Vector3(8, 0, 8)); // same frame: no second query
    EXPECT_EQ(signals(), (std::vector<std::string>{"path_changed"}));
    EXPECT_EQ(agent->get_nav_path_index(), 1);
    EXPECT_EQ(agent->get_final_location(), Vector3(8, 0, 8));
    EXPECT_TRUE(agent->is_target_reachable());
    // Measured from the parent body, which is still at the origin: the square root of 64 + 64,
    // about 11.31.
    EXPECT_FLOAT_EQ(agent->distance_to_target(), Vector3(8, 0, 8).length());

    // Half a metre short on x and z leaves about 0.71 m to the target, inside the 1 m limit.
    body->set_translation(Vector3(7.5f, 0, 7.5f));
    event_log().clear();
    // The path is followed once per frame, so the new position counts only after another frame.
    nav_frame();
    EXPECT_TRUE(agent->is_navigation_finished());
    EXPECT_EQ(signals(), (std::vector<std::string>{"target_reached", "navigation_finished"}));
    EXPECT_TRUE(agent->is_target_reached());
    EXPECT_EQ(agent->get_nav_path_index(), 1);
}

TEST_F(NavigationAgentTest, TargetAlwaysResetsThePathAndLayersOnlyWhenTheyChange) {
    agent->set_target_location(Vector3(8, 0, 0));
    (void)agent->get_next_location();
    ASSERT_EQ(agent->get_nav_path().size(), 2);
    // The agent already has layer value 1, so the path of two points stays. The value 2 below
    // differs and empties it at once.
    agent->set_navigation_layers(1);
    EXPECT_EQ(agent->get_nav_path().size(), 2);
    agent->set_navigation_layers(2);
    EXPECT_EQ(agent->get_nav_path().size(), 0);
    EXPECT_FALSE(agent->is_target_reached());

    agent->set_navigation_layers(1);
    nav_frame();
    (void)agent->get_next_location();
    ASSERT_EQ(agent->get_nav_path().size(), 2);
    agent->set_target_location(Vector3(8, 0, 0)); // the same place
    EXPECT_EQ(agent->get_nav_path().size(), 0);
    event_log().clear();
    (void)agent->get_next_location(); // same frame, yet asked again after the reset
    EXPECT_EQ(signals(), (std::vector<std::string>{"path_changed"}));
}

TEST_F(NavigationAgentTest, OneSafeVelocityPerRequestAndNoneWithoutAvoidance) {
    agent->set_velocity(Vector3(1, 0, 0));
    nav_frame();
    EXPECT_TRUE(signals().empty()); // no callback registered

    // Two requests before one frame give one answer, and the second frame, which has no new
    // request, gives none. One entry in the log therefore covers both rules.
    agent->set_avoidance_enabled(true);
    agent->set_velocity(Vector3(1, 0, 0));
    agent->set_velocity(Vector3(1, 0, 0));
    nav_frame();
    nav_frame();
    ASSERT_EQ(signals().size(), 1u);
    EXPECT_EQ(signals()[0].rfind("velocity(", 0), 0u);
}

TEST_F(NavigationAgentTest, PausedParentTakesTheAgentOffItsMapUntilUnpaused) {
    // The body must be one that stops with the tree, since the agent follows its parent's ability
    // to process.
    body->set_pause_mode(Node::PAUSE_MODE_STOP);
    tree->set_pause(true);
    apply();
    EXPECT_EQ(server->agent_get_map(agent->get_rid()), RID());
    tree->set_pause(false);
    apply();
    EXPECT_EQ(server->agent_get_map(agent->get_rid()), navigation->get_rid());
}

TEST_F(NavigationAgentTest, AgentUnderAPlainNodeHasNoParentToSteer) {
    Node *plain = memnew(Node);
    root()->add_child(plain);
    NavigationAgent *loose = memnew(NavigationAgent);
    plain->add_child(loose);
    nav_frame();
    // Made after the frame, so the count covers just the calls below: one report from each of the
    // next two, then a third from set_navigation_node().
    ReportCounter reports;
    EXPECT_EQ(loose->get_next_location(), Vector3());
    EXPECT_EQ(loose->distance_to_target(), 0.0f);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"agent_parent == nullptr\" is true. Returned: Vector3()");
    EXPECT_EQ(reports.reports()[1].message, "The agent has no parent.");
    EXPECT_EQ(server->agent_get_map(loose->get_rid()), RID());

    // The argument is a plain Node and not a Navigation, so the cast gives null and the call is
    // refused with a report.
    loose->set_navigation_node(plain);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Parameter \"nav\" is null.");
}

} // namespace
