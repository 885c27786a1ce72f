/*
 * Walks an agent node through the U-shaped corridor on the real navigation server and checks its
 * answers, its signals and the calls it makes. build() makes the tree and steps it once; the path
 * tests then set a target and move the body with move_to(). An answer holds for one physics frame,
 * so a step must run before a new one can be expected. The event log keeps the signals by name,
 * while a SignalLog of the test's own catches arguments or the agent's state during delivery.
 */
#include "scene/2d/navigation_agent_2d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/2d/navigation_2d.h"
#include "tests/scene/2d/navigation_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NavigationAgent2DTest : public Navigation2DTreeTest {
protected:
    Navigation2D *nav = nullptr;
    Node2D *body = nullptr;
    NavigationAgent2D *agent = nullptr;

    // Navigation2D > (corridor, body > agent), the body at p_start, all synchronised.
    void build(const Vector2 &p_start) {
        nav = memnew(Navigation2D);
        root()->add_child(nav);
        NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
        instance->set_navigation_polygon(u_corridor());
        nav->add_child(instance);
        body = memnew(Node2D);
        body->set_position(p_start);
        nav->add_child(body);
        agent = memnew(NavigationAgent2D);
        body->add_child(agent);
        // This step puts the corridor's region on the map before a path is asked for; without it a
        // query could find no polygons.
        step();
        // Watching starts after the step and the log is then emptied, so a test sees just the
        // events it causes itself.
        logger->watch(agent, "path_changed", "path_changed");
        logger->watch(agent, "target_reached", "target_reached");
        logger->watch(agent, "navigation_finished", "navigation_finished");
        event_log().clear();
    }
    // Moves the body and starts the next physics frame.
    void move_to(const Vector2 &p_position) {
        body->set_position(p_position);
        step();
    }
};

TEST_F(NavigationAgent2DTest, ANewAgentSendsItsAvoidanceValuesInOrder) {
    (void)navigation->take();
    NavigationAgent2D *fresh = memnew(NavigationAgent2D);
    // The whole list is compared, so an added, dropped or reordered call fails. No map or callback
    // is sent, as the node is outside the tree with avoidance off.
    EXPECT_EQ(navigation->take(), std::vector<std::string>({
                                      "agent_create",
                                      "agent_set_ignore_y true", // by the 2D server, not by the agent
                                      "agent_set_neighbor_dist 500",
                                      "agent_set_max_neighbors 10",
                                      "agent_set_time_horizon 20",
                                      "agent_set_radius 10",
                                      "agent_set_max_speed 200",
                                  }));
    memdelete(fresh);
}

// Walking the U: the path turns at the inner corners; each update passes the points within
// path_desired_distance, and passing the last one reaches the target before finishing.
TEST_F(NavigationAgent2DTest, FollowsTheCorridorPointByPoint) {
    build(Vector2(5, 25));
    agent->set_target_location(Vector2(25, 25));
    // The body stands on point 0, (5, 25), so that point is passed at once and the answer is point
    // 1, the first inner corner.
    EXPECT_EQ(agent->get_next_location(), Vector2(10, 10));
    EXPECT_EQ(points_of(agent->get_nav_path()),
              std::vector<Vector2>({Vector2(5, 25), Vector2(10, 10), Vector2(20, 10), Vector2(25, 25)}));
    EXPECT_EQ(agent->get_nav_path_index(), 1);
    EXPECT_EQ(agent->get_next_location(), Vector2(10, 10)); // the same frame asks no new path
    EXPECT_EQ(event_log().events, std::vector<std::string>({"path_changed"}));

    // Half a unit from (10, 10) counts as arrived, so the next point is the second corner; (19.5,
    // 10.5), about 0.71 from (20, 10), does the same there.
    move_to(Vector2(10, 10.5));
    EXPECT_EQ(agent->get_next_location(), Vector2(20, 10));
    move_to(Vector2(19.5, 10.5));
    EXPECT_EQ(agent->get_next_location(), Vector2(25, 25));
    EXPECT_FALSE(agent->is_navigation_finished());

    // The flag is set only after the signal's receivers ran.
    SignalLog *reached = memnew(SignalLog);
    // Starts as true, so the false expected below shows that the callback ran and read the flag.
    bool reached_during_signal = true;
    reached->on_delivery = [&]() { reached_during_signal = agent->is_target_reached(); };
    reached->listen(agent, "target_reached");
    // No location is asked after this move: the agent's own update during the step finds the body
    // 0.5 from (25, 25) and emits the signals.
    move_to(Vector2(25, 24.5));
    ASSERT_EQ(reached->entries.size(), 1u);
    memdelete(reached);
    EXPECT_FALSE(reached_during_signal);
    EXPECT_TRUE(agent->is_target_reached());
    EXPECT_TRUE(agent->is_navigation_finished());
    EXPECT_EQ(event_log().filtered("target_reached").size(), 1u);
    EXPECT_EQ(event_log().events.back(), "navigation_finished");
    EXPECT_EQ(agent->get_nav_path_index(), 3);
    EXPECT_EQ(agent->get_final_location(), Vector2(25, 25));
    EXPECT_TRUE(agent->is_target_reachable());
    EXPECT_NEAR(agent->distance_to_target(), 0.5, 1e-6);
}

// Straying path_max_distance (3 by default, below its hint's minimum) from the current segment
// asks for a new path from where the parent is.
TEST_F(NavigationAgent2DTest, StrayingFromTheSegmentAsksForANewPath) {
    build(Vector2(5, 25));
    agent->set_target_location(Vector2(25, 25));
    (void)agent->get_next_location();
    move_to(Vector2(7.5, 19.5)); // 0.63 from the segment (5, 25)-(10, 10): kept
    (void)agent->get_next_location();
    EXPECT_EQ(event_log().filtered("path_changed").size(), 1u);
    // This point lies behind the start of the segment, so the nearest spot is (5, 25) itself: the
    // offset (-3, 3) is 4.24 long, above the limit of 3.
    move_to(Vector2(2, 28)); // 4.24 from the segment's start
    EXPECT_EQ(agent->get_next_location(), Vector2(10, 10));
    EXPECT_EQ(event_log().filtered("path_changed").size(), 2u);
    EXPECT_LT(agent->get_nav_path()[0].distance_to(Vector2(2, 28)), 1e-5);

    agent->set_navigation_layers(1); // the same layers keep the path
    EXPECT_EQ(agent->get_nav_path().size(), 4);
    agent->set_target_location(Vector2(25, 25)); // the same target resets it
    // Setting the target drops the old path but does not make a new one yet.
    EXPECT_TRUE(agent->get_nav_path().empty());
}

TEST_F(NavigationAgent2DTest, TheMapIsTheCustomOneThenTheNavigation2DThenTheWorld) {
    build(Vector2(5, 25));
    EXPECT_EQ(agent->get_navigation_map(), nav->get_rid());
    EXPECT_EQ(agent->get_navigation_node(), nav);
    EXPECT_EQ(navigation->agent_get_map(agent->get_rid()), nav->get_rid());
    const RID custom = navigation->map_create();
    agent->set_navigation_map(custom);
    EXPECT_EQ(agent->get_navigation_map(), custom);
    // The server is stepped between a change of map and the read of agent_get_map, here and below,
    // so that the read sees the change applied.
    navigation->process(0);
    EXPECT_EQ(navigation->agent_get_map(agent->get_rid()), custom);

    // Placed beside nav, not under it, so the agent has no Navigation2D ancestor and falls back to
    // the world's map.
    Node2D *outside = memnew(Node2D);
    root()->add_child(outside);
    NavigationAgent2D *world_agent = memnew(NavigationAgent2D);
    outside->add_child(world_agent);
    navigation->process(0);
    EXPECT_EQ(world_agent->get_navigation_map(), world_map());
    EXPECT_EQ(navigation->agent_get_map(world_agent->get_rid()), world_map());

    outside->remove_child(world_agent); // leaving takes the agent off its map
    navigation->process(0);
    EXPECT_EQ(navigation->agent_get_map(world_agent->get_rid()), RID());
    memdelete(world_agent);
    navigation->free(custom);
}

TEST_F(NavigationAgent2DTest, PausingTheParentTakesTheAgentOffItsMapUntilItCanProcess) {
    build(Vector2(5, 25));
    // The stop mode is set on the body alone, and the agent under it must still leave its map: a
    // null RID while paused, nav's map again afterwards.
    body->set_pause_mode(Node::PAUSE_MODE_STOP);
    tree->set_pause(true);
    navigation->process(0);
    EXPECT_EQ(navigation->agent_get_map(agent->get_rid()), RID());
    tree->set_pause(false);
    navigation->process(0);
    EXPECT_EQ(navigation->agent_get_map(agent->get_rid()), nav->get_rid());
}

// The safe velocity comes from the server as a 3D vector whose z is the 2D y; one set_velocity
// gives at most one "velocity_computed".
TEST_F(NavigationAgent2DTest, AvoidanceResultsArriveAsVelocityComputed) {
    build(Vector2(5, 25));
    logger->watch(agent, "velocity_computed", "velocity_computed");
    SignalLog *velocities = memnew(SignalLog);
    velocities->listen(agent, "velocity_computed");
    agent->set_velocity(Vector2(1, 1)); // avoidance off: no callback, nothing computed
    step();
    EXPECT_TRUE(velocities->entries.empty());

    agent->set_avoidance_enabled(true);
    agent->set_velocity(Vector2(3, 4));
    // Two requests before one step still give one signal, and the later step without a new request
    // gives none.
    agent->set_velocity(Vector2(3, 4));
    step();
    ASSERT_EQ(velocities->entries.size(), 1u);
    EXPECT_EQ(velocities->entries[0], "velocity_computed((3, 4))"); // alone, it keeps its wish
    step();
    EXPECT_EQ(velocities->entries.size(), 1u);

    agent->set_velocity(Vector2(0, 1));
    // Called directly in place of the server: x and z become (3, 5) and the height 7 is dropped.
    // The set_velocity before it lets one result through; the next call has no request behind it
    // and is ignored.
    agent->_avoidance_done(Vector3(3, 7, 5));
    ASSERT_EQ(velocities->entries.size(), 2u);
    EXPECT_EQ(velocities->entries[1], "velocity_computed((3, 5))");
    agent->_avoidance_done(Vector3(9, 9, 9));
    EXPECT_EQ(velocities->entries.size(), 2u);
    memdelete(velocities);
}

TEST_F(NavigationAgent2DTest, WithoutANode2DParentItReportsAndAsksNoPath) {
    Node *plain = memnew(Node);
    root()->add_child(plain);
    NavigationAgent2D *lost = memnew(NavigationAgent2D);
    plain->add_child(lost);
    step();
    // Counting starts after the step, so the three reports expected come from the three calls
    // below.
    ReportCounter reports;
    EXPECT_EQ(lost->get_next_location(), Vector2());
    EXPECT_EQ(lost->distance_to_target(), 0.0f);
    // A plain Node is not a Navigation2D, so it is reported as a null "nav" although the argument
    // itself is not null.
    lost->set_navigation_node(plain);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"agent_parent == nullptr\" is true. Returned: Vector2()");
    EXPECT_EQ(reports.reports()[0].function, "get_next_location");
    EXPECT_EQ(reports.reports()[0].file, "scene/2d/navigation_agent_2d.cpp");
    EXPECT_EQ(reports.reports()[0].message, "");
    EXPECT_EQ(reports.error(1), "Condition \"agent_parent == nullptr\" is true. Returned: 0.0");
    EXPECT_EQ(reports.error(2), "Parameter \"nav\" is null.");
    EXPECT_EQ(reports.reports()[2].function, "set_navigation_node");
    EXPECT_TRUE(lost->get_nav_path().empty());
    EXPECT_TRUE(lost->is_navigation_finished());
    EXPECT_EQ(lost->get_configuration_warning(), "");
}

} // namespace
