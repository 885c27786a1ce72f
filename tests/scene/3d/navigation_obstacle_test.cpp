/*
 * Checks what a NavigationObstacle tells the server about its agent: a radius, estimated from the
 * parent's shapes or configured, a map, a position and a velocity. Radius, position, velocity and
 * the number of map changes are read from the recording server, which notes them at the moment of
 * the call, so they need no apply(). The agent's current map is asked from the real server and is
 * right only after apply() has run the queued commands. Most of the behaviour hangs on the parent,
 * so the tests build, move, scale or pause the parent rather than the obstacle.
 */
#include "scene/3d/navigation_obstacle.h"

#include <gtest/gtest.h>

#include "scene/3d/collision_shape.h"
#include "scene/3d/navigation.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/sphere_shape.h"
#include "tests/scene/3d/navigation_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NavigationObstacleTest : public NavigationTreeTest {
protected:
    // Looking up an agent the server has no record of creates one with a radius of -1, so -1 reads
    // as "no radius was ever sent".
    float radius_of(const NavigationObstacle *p_obstacle) { return server->agents[p_obstacle->get_rid()].radius; }
};

// 2 m from the parent's origin with a 0.5 m sphere: 2.5. Scaling the parent by 2 counts twice (the
// shape's global scale and the parent's own), once the radius is estimated again.
TEST_F(NavigationObstacleTest, RadiusIsEstimatedFromTheParentsShapes) {
    Spatial *parent = memnew(Spatial);
    root()->add_child(parent);
    NavigationObstacle *bare = memnew(NavigationObstacle);
    parent->add_child(bare);
    EXPECT_EQ(radius_of(bare), 1.0f); // no shapes: the estimate of 0 falls back to 1

    CollisionShape *shape_node = memnew(CollisionShape);
    Ref<SphereShape> sphere;
    sphere.instance();
    sphere->set_radius(0.5f);
    shape_node->set_shape(sphere);
    shape_node->set_translation(Vector3(2, 0, 0));
    parent->add_child(shape_node);
    // A second obstacle, because the estimate is made on entering the tree and the first one
    // entered before the shape was there. Distance 2 plus radius 0.5 gives 2.5.
    NavigationObstacle *obstacle = memnew(NavigationObstacle);
    parent->add_child(obstacle);
    EXPECT_FLOAT_EQ(radius_of(obstacle), 2.5f);

    parent->set_scale(Vector3(2, 2, 2));
    EXPECT_FLOAT_EQ(radius_of(obstacle), 2.5f); // not before it is estimated again
    // Estimating was already on; setting it again still runs a new estimate, now 2.5 * 2 * 2 = 10.
    obstacle->set_estimate_radius(true);
    EXPECT_FLOAT_EQ(radius_of(obstacle), 10.0f);
    EXPECT_EQ(obstacle->get_radius(), 1.0f); // the configured radius is untouched
    // While the radius is estimated, the configured one is still saved but hidden from the editor.
    EXPECT_EQ(usage_of(obstacle, "radius"), uint32_t(PROPERTY_USAGE_NOEDITOR));
}

TEST_F(NavigationObstacleTest, ConfiguredRadiusGoesStraightToTheAgentAndBadOnesAreRefused) {
    NavigationObstacle *obstacle = memnew(NavigationObstacle);
    obstacle->set_radius(2.0f); // estimating and outside the tree: stored only
    EXPECT_EQ(radius_of(obstacle), -1.0f);
    obstacle->set_estimate_radius(false);
    // With estimating off the value goes to the agent at once, even outside the tree.
    obstacle->set_radius(3.0f);
    EXPECT_EQ(radius_of(obstacle), 3.0f);
    EXPECT_EQ(usage_of(obstacle, "radius"), uint32_t(PROPERTY_USAGE_DEFAULT));
    // Zero is the boundary: the condition is <= 0.0, so it is refused just like a negative radius.
    for (float bad : {0.0f, -1.0f}) {
        ReportCounter reports;
        obstacle->set_radius(bad);
        ASSERT_EQ(reports.count(), 1) << bad;
        EXPECT_EQ(reports.last().error, "Condition \"p_radius <= 0.0\" is true.");
        EXPECT_EQ(reports.last().message, "Radius must be greater than 0.");
    }
    EXPECT_EQ(obstacle->get_radius(), 3.0f);
    // Neither the property nor the agent took a refused value; both keep the 3 set before the
    // loop.
    EXPECT_EQ(radius_of(obstacle), 3.0f);
    ReportCounter reports;
    obstacle->set_navigation_node(nullptr);
    EXPECT_EQ(reports.last().error, "Parameter \"nav\" is null.");
    memdelete(obstacle);
}

TEST_F(NavigationObstacleTest, OnlyANavigationAncestorGivesAMap) {
    Spatial *parent = memnew(Spatial);
    root()->add_child(parent);
    NavigationObstacle *obstacle = memnew(NavigationObstacle);
    parent->add_child(obstacle);
    apply();
    EXPECT_EQ(server->agent_get_map(obstacle->get_rid()), RID()); // not the world's map

    Navigation *navigation = memnew(Navigation);
    root()->add_child(navigation);
    // A node has one parent at a time, so it has to leave the root before it can go below the
    // Navigation. The obstacle travels along as its child.
    root()->remove_child(parent);
    navigation->add_child(parent);
    apply();
    EXPECT_EQ(server->agent_get_map(obstacle->get_rid()), navigation->get_rid());

    // Counts calls of agent_set_map, since asking for the map could not tell a repeated send from
    // none.
    const int sets = server->agents[obstacle->get_rid()].map_sets;
    obstacle->set_navigation_node(navigation);
    EXPECT_EQ(server->agents[obstacle->get_rid()].map_sets, sets); // the same map node sends nothing

    navigation->remove_child(parent);
    apply();
    EXPECT_EQ(server->agent_get_map(obstacle->get_rid()), RID());
    // The parent is outside the tree by now, so the test deletes it, and the obstacle with it.
    memdelete(parent);
}

TEST_F(NavigationObstacleTest, PausedParentTakesTheObstacleOffItsMapUntilUnpaused) {
    Navigation *navigation = memnew(Navigation);
    root()->add_child(navigation);
    Spatial *parent = memnew(Spatial);
    // Makes the parent stop when the tree is paused. The obstacle's own mode is left alone, as it
    // is the parent's state that matters here.
    parent->set_pause_mode(Node::PAUSE_MODE_STOP);
    navigation->add_child(parent);
    NavigationObstacle *obstacle = memnew(NavigationObstacle);
    parent->add_child(obstacle);
    apply(); // the pause reads the map the server has applied
    tree->set_pause(true);
    apply();
    EXPECT_EQ(server->agent_get_map(obstacle->get_rid()), RID());
    tree->set_pause(false);
    apply();
    // The obstacle never left the tree, so the unpausing alone has to bring it back to the map it
    // was on.
    EXPECT_EQ(server->agent_get_map(obstacle->get_rid()), navigation->get_rid());
}

TEST_F(NavigationObstacleTest, FollowsItsParentAndARigidBodysVelocity) {
    RigidBody *rigid = memnew(RigidBody);
    rigid->set_translation(Vector3(1, 2, 3));
    root()->add_child(rigid);
    NavigationObstacle *on_rigid = memnew(NavigationObstacle);
    rigid->add_child(on_rigid);
    StaticBody *still = memnew(StaticBody);
    root()->add_child(still);
    NavigationObstacle *on_static = memnew(NavigationObstacle);
    still->add_child(on_static);
    Spatial *plain = memnew(Spatial);
    root()->add_child(plain);
    NavigationObstacle *on_plain = memnew(NavigationObstacle);
    plain->add_child(on_plain);

    rigid->set_linear_velocity(Vector3(0, 0, 4));
    // Only the tree's physics step is run, not the server's: the checks read what was sent, not
    // what the server made of it.
    tree->iteration(1.0f / 60);
    // References into a std::map stay valid when other agents are inserted, so later lookups do
    // not disturb this one.
    const RecordingNavigationServer::AgentRecord &r = server->agents[on_rigid->get_rid()];
    EXPECT_EQ(r.position, Vector3(1, 2, 3));
    EXPECT_EQ(r.velocity, Vector3(0, 0, 4));
    EXPECT_EQ(r.target_velocity, Vector3(0, 0, 4));
    // A static body gets an explicit zero velocity, sent once, whereas a plain Spatial gets no
    // velocity call at all. The velocity alone would be zero in both cases, hence the counter.
    EXPECT_EQ(server->agents[on_static->get_rid()].velocity_sets, 1);
    EXPECT_EQ(server->agents[on_static->get_rid()].velocity, Vector3());
    EXPECT_EQ(server->agents[on_plain->get_rid()].velocity_sets, 0);
}

} // namespace
