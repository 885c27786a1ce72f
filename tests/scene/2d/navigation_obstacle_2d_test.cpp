/*
 * Checks how an obstacle node drives its avoidance agent on the navigation server: the calls made
 * at construction, the radius taken from the parent's collision shapes, the map it stands on and
 * its position. Each test makes its own nodes and compares the calls logged by the server. Since
 * take() hands the calls over and clears them, whatever was logged during preparation must be
 * taken out before the action under test.
 */
#include "scene/2d/navigation_obstacle_2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/2d/collision_shape_2d.h"
#include "scene/2d/navigation_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "tests/scene/2d/navigation_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NavigationObstacle2DTest : public Navigation2DTreeTest {
protected:
    // A circle of radius 0.5 held by a shape node at p_position under p_parent.
    static CollisionShape2D *add_circle(Node *p_parent, const Vector2 &p_position) {
        CollisionShape2D *shape_node = memnew(CollisionShape2D);
        Ref<CircleShape2D> circle;
        circle.instance();
        circle->set_radius(0.5f);
        shape_node->set_shape(circle);
        shape_node->set_position(p_position);
        p_parent->add_child(shape_node);
        return shape_node;
    }
    // Empties the whole log, so calls other than the radius ones are lost to later checks. The
    // rfind from position 0 is a prefix test, so the value after the name does not matter.
    std::vector<std::string> radius_calls() {
        std::vector<std::string> out;
        for (const std::string &call : navigation->take()) {
            if (call.rfind("agent_set_radius", 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
};

TEST_F(NavigationObstacle2DTest, TheAgentIsPassiveFromConstruction) {
    (void)navigation->take();
    NavigationObstacle2D *obstacle = memnew(NavigationObstacle2D);
    // No agent_set_radius is expected: the radius is not sent before the node has a parent.
    EXPECT_EQ(navigation->take(), std::vector<std::string>({
                                      "agent_create",
                                      "agent_set_ignore_y true",
                                      "agent_set_neighbor_dist 0",
                                      "agent_set_max_neighbors 0",
                                      "agent_set_time_horizon 0",
                                      "agent_set_max_speed 0",
                                  }));
    // Estimating is on in a new obstacle, which keeps the radius out of the editor; switching it
    // off makes it an ordinary property.
    EXPECT_EQ(usage_of(obstacle, "radius"), uint32_t(PROPERTY_USAGE_NOEDITOR));
    obstacle->set_estimate_radius(false);
    EXPECT_EQ(usage_of(obstacle, "radius"), uint32_t(PROPERTY_USAGE_DEFAULT));
    memdelete(obstacle);
}

// The estimate: the farthest shape's reach (centre distance plus enclosing radius) in the shape's
// global scale, times the parent's global scale; 1 when nothing is found. It is made again only
// by the radius setters, entering the tree and re-parenting.
TEST_F(NavigationObstacle2DTest, TheRadiusIsEstimatedFromTheParentsShapes) {
    Node2D *bare = memnew(Node2D);
    root()->add_child(bare);
    (void)navigation->take();
    // Added under a parent in the tree, it estimates when parented and again when entering.
    bare->add_child(memnew(NavigationObstacle2D));
    EXPECT_EQ(radius_calls(), std::vector<std::string>({"agent_set_radius 1", "agent_set_radius 1"}));

    Node2D *body = memnew(Node2D);
    root()->add_child(body);
    add_circle(body, Vector2(2, 0));
    NavigationObstacle2D *obstacle = memnew(NavigationObstacle2D);
    body->add_child(obstacle);
    // The circle's centre is 2 from the body and its radius 0.5, which gives 2.5 at scale 1.
    EXPECT_EQ(radius_calls(), std::vector<std::string>({"agent_set_radius 2.5", "agent_set_radius 2.5"}));

    body->set_scale(Vector2(2, 2));
    step();
    EXPECT_TRUE(radius_calls().empty());
    // The value is already true, yet setting it forces a new estimate: 2.5 times the shape's
    // global scale 2 is 5, times the parent's scale 2 is 10.
    obstacle->set_estimate_radius(true);
    EXPECT_EQ(radius_calls(), std::vector<std::string>({"agent_set_radius 10"}));
    EXPECT_EQ(obstacle->get_radius(), 1.0f); // the configured value, not the estimate

    // Switching the estimate off sends the configured radius, still 1, before set_radius sends 3.
    obstacle->set_estimate_radius(false);
    obstacle->set_radius(3);
    EXPECT_EQ(radius_calls(), std::vector<std::string>({"agent_set_radius 1", "agent_set_radius 3"}));
}

TEST_F(NavigationObstacle2DTest, AShapeAfterTheObstacleIsSkippedWithAWarning) {
    // The body is put together outside the tree so that its children enter in order, the obstacle
    // ahead of the shape.
    Node2D *body = memnew(Node2D);
    NavigationObstacle2D *obstacle = memnew(NavigationObstacle2D);
    body->add_child(obstacle);
    add_circle(body, Vector2(2, 0));
    (void)navigation->take();
    ReportCounter reports;
    // The obstacle estimates on entering, while the circle is not yet in the tree; with no shape
    // left the radius falls back to 1 instead of 2.5.
    root()->add_child(body);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().function, "_estimate_agent_radius");
    EXPECT_EQ(reports.error(0), "A CollisionShape2D of the NavigationObstacle2D parent node was not inside the "
                                "SceneTree when estimating the obstacle radius.\nMove the NavigationObstacle2D to a "
                                "child position below any CollisionShape2D node of the parent node so the "
                                "CollisionShape2D is already inside the SceneTree.");
    EXPECT_EQ(radius_calls(), std::vector<std::string>({"agent_set_radius 1"}));
    (void)obstacle;
}

TEST_F(NavigationObstacle2DTest, BadRadiiAndNavigationNodesAreRefused) {
    NavigationObstacle2D *obstacle = memnew(NavigationObstacle2D);
    obstacle->set_estimate_radius(false);
    (void)navigation->take();
    ReportCounter reports;
    obstacle->set_radius(0);
    obstacle->set_radius(-1);
    Node *plain = memnew(Node);
    // A plain Node is not a Navigation2D and ends in the same report as the null pointer after it.
    obstacle->set_navigation_node(plain);
    obstacle->set_navigation_node(nullptr);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"p_radius <= 0.0\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Radius must be greater than 0.");
    EXPECT_EQ(reports.error(2), "Condition \"nav == nullptr\" is true.");
    EXPECT_EQ(reports.reports()[2].function, "set_navigation_node");
    EXPECT_EQ(reports.reports()[3].file, "scene/2d/navigation_obstacle_2d.cpp");
    EXPECT_EQ(obstacle->get_radius(), 1.0f);
    // Refused values stop at the node: the server hears nothing and the old radius stays.
    EXPECT_TRUE(navigation->take().empty());
    memdelete(plain);
    memdelete(obstacle);
}

// Only the map of a Navigation2D ancestor; the position follows the parent every physics frame.
TEST_F(NavigationObstacle2DTest, TheObstacleStandsOnItsNavigation2DMapAtTheParentsPosition) {
    Node2D *body = memnew(Node2D);
    body->set_position(Vector2(7, 8));
    root()->add_child(body);
    NavigationObstacle2D *obstacle = memnew(NavigationObstacle2D);
    body->add_child(obstacle);
    navigation->process(0);
    // Unlike the agent node, the obstacle does not fall back to the world's map, so without a
    // Navigation2D ancestor it is on none.
    EXPECT_EQ(navigation->agent_get_map(obstacle->get_rid()), RID());
    (void)navigation->take();
    step();
    const std::vector<std::string> calls = navigation->take();
    // The 2D point (7, 8) is sent as (7, 0, 8), its y in z. The search accepts the call at any
    // place among the frame's calls.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "agent_set_position (7, 0, 8)"), calls.end());

    Navigation2D *nav = memnew(Navigation2D);
    root()->add_child(nav);
    // A node has one parent at a time, so the body leaves the root before it goes under nav;
    // entering the tree again gives the obstacle its new map.
    root()->remove_child(body);
    nav->add_child(body);
    navigation->process(0);
    EXPECT_EQ(navigation->agent_get_map(obstacle->get_rid()), nav->get_rid());
    EXPECT_EQ(obstacle->get_navigation_node(), nav);
    (void)navigation->take();
    obstacle->set_navigation_node(nav);
    EXPECT_TRUE(navigation->take().empty()); // the same map node again sends nothing

    nav->remove_child(body);
    navigation->process(0);
    EXPECT_EQ(navigation->agent_get_map(obstacle->get_rid()), RID());
    memdelete(body);
}

} // namespace
