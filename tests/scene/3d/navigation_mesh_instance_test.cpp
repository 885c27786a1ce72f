/*
 * Checks that a NavigationMeshInstance keeps its region on the navigation server in step with the
 * node (map, costs, layers, transform) and that a bake replaces its mesh only when there is a
 * result. What the node sends is queued on the server, so server state is read after apply() or
 * nav_frame(), while the node's own getters answer at once. Bake results take another road: they
 * come back as deferred calls, so the message queue has to be flushed before a new mesh or the
 * bake_finished signal shows up. A node that never enters the tree is deleted by its test.
 */
#include "scene/3d/navigation_mesh_instance.h"

#include <gtest/gtest.h>

#include "scene/3d/mesh_instance.h"
#include "scene/3d/navigation.h"
#include "scene/resources/primitive_meshes.h"
#include "tests/scene/3d/navigation_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class NavigationMeshInstanceTest : public NavigationTreeTest {
protected:
    // A 10 m plane below p_parent: enough for a bake to store polygons.
    static void add_floor(Node *p_parent) {
        Ref<PlaneMesh> plane;
        plane.instance();
        plane->set_size(Vector2(10, 10));
        MeshInstance *floor = memnew(MeshInstance);
        floor->set_mesh(plane);
        // The parent owns the floor from here on and deletes it with itself, so callers keep no
        // pointer to it.
        p_parent->add_child(floor);
    }
    // Flushes the deferred calls until a threaded bake has handed its result back.
    void wait_for_bake(NavigationMeshInstance *p_instance, const Ref<NavigationMesh> &p_before) {
        // Gives up after 2000 rounds of 1 ms, about 2 s plus the time of the flushes, and then
        // returns without failing. Callers therefore have to check afterwards that the mesh
        // differs from p_before. A caller that passes anything but the current mesh gets no wait
        // at all.
        for (int i = 0; i < 2000 && p_instance->get_navigation_mesh() == p_before; i++) {
            OS::get_singleton()->delay_usec(1000);
            MessageQueue::get_singleton()->flush();
        }
    }
};

TEST_F(NavigationMeshInstanceTest, NewNodeSendsItsCostsButJoinsNoMap) {
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    apply();
    const RID region = instance->get_region_rid();
    ASSERT_TRUE(region.is_valid());
    EXPECT_EQ(server->region_get_enter_cost(region), 0.0f);
    EXPECT_EQ(server->region_get_travel_cost(region), 1.0f);
    // An empty RID means no map: the node has not been added to a tree yet.
    EXPECT_EQ(server->region_get_map(region), RID());
    EXPECT_TRUE(instance->is_enabled());
    EXPECT_EQ(instance->get_navigation_layers(), 1u);
    EXPECT_TRUE(instance->get_navigation_mesh().is_null());

    ReportCounter reports;
    // The condition is p_enter_cost < 0.0, so -1 is refused while 0, the value the node already
    // holds, would pass.
    instance->set_enter_cost(-1.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_enter_cost < 0.0\" is true.");
    EXPECT_EQ(reports.last().message, "The enter_cost must be positive.");
    instance->set_travel_cost(2.5f);
    // Sends whatever the two setters queued: the accepted 2.5 has to arrive, and the enter cost
    // still has to be 0 on the server as well as in the node.
    apply();
    EXPECT_EQ(instance->get_enter_cost(), 0.0f);
    EXPECT_EQ(server->region_get_travel_cost(region), 2.5f);
    EXPECT_EQ(server->region_get_enter_cost(region), 0.0f);
    memdelete(instance);
}

// Where the region goes as the node enters, is switched and leaves, below a Navigation (through a
// plain Spatial) and without one. The region used to stay on the world's map after its node left
// the tree, so agents went on walking on a floor that was gone.
TEST_F(NavigationMeshInstanceTest, RegionJoinsItsMapOnlyWhileInTheTreeAndEnabled) {
    // The plain Spatial in between makes the node search further up than its direct parent to find
    // the Navigation.
    Navigation *navigation = memnew(Navigation);
    Spatial *middle = memnew(Spatial);
    navigation->add_child(middle);
    root()->add_child(navigation);
    struct Case {
        const char *name;
        Node *parent;
        RID expected;
    };
    // The same steps run for both parents; only the map differs: the Navigation's own one, or the
    // world's when no Navigation is above.
    const Case cases[] = {
        {"below a Navigation", middle, navigation->get_rid()},
        {"without one", root(), world_map()},
    };
    for (const Case &c : cases) {
        NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
        // The region exists before the node enters the tree and is the same one throughout, so
        // this RID stays good for the checks after remove_child().
        const RID region = instance->get_region_rid();
        c.parent->add_child(instance);
        apply();
        EXPECT_EQ(server->region_get_map(region), c.expected) << c.name;

        // Switching off inside the tree takes the region off its map but keeps the region, so
        // switching on again has to find the same map without the node entering anew.
        instance->set_enabled(false);
        apply();
        EXPECT_EQ(server->region_get_map(region), RID()) << c.name;
        instance->set_enabled(true);
        apply();
        EXPECT_EQ(server->region_get_map(region), c.expected) << c.name;

        c.parent->remove_child(instance);
        apply();
        EXPECT_EQ(server->region_get_map(region), RID()) << c.name << ": left behind";

        instance->set_enabled(false); // outside the tree: stored only
        // Entering the tree has to respect the flag stored while the node was outside; otherwise
        // the region would join c.expected here.
        c.parent->add_child(instance);
        apply();
        EXPECT_EQ(server->region_get_map(region), RID()) << c.name << ": disabled joins nothing";
        memdelete(instance);
    }
}

// The region stands where the node stands, and carries the node's layers: a 2 m square placed at
// (10, 0, 0) answers closest points there, and only for queries that share a layer bit with it.
TEST_F(NavigationMeshInstanceTest, RegionFollowsTheNodesGlobalTransformAndLayers) {
    Spatial *holder = memnew(Spatial);
    // Only the parent is moved. The instance keeps its identity transform, so the 10 m can reach
    // the region only through the global transform.
    holder->set_translation(Vector3(10, 0, 0));
    root()->add_child(holder);
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> vertices;
    (void)vertices.push_back(Vector3(0, 0, 0));
    (void)vertices.push_back(Vector3(2, 0, 0));
    (void)vertices.push_back(Vector3(2, 0, 2));
    (void)vertices.push_back(Vector3(0, 0, 2));
    mesh->set_vertices(vertices);
    PoolVector<int> square;
    // A polygon lists indices into the vertices, here 0 to 3 in order around the square.
    for (int k = 0; k < 4; k++) {
        (void)square.push_back(k);
    }
    mesh->add_polygon(square);
    instance->set_navigation_mesh(mesh);
    // A bit mask: 4 shares no bit with a query for 1 (4 & 1 = 0), but does with a query for 4.
    instance->set_navigation_layers(4);
    holder->add_child(instance);
    nav_frame(); // the tree's transform flush tells the node where it stands
    // nav_frame() runs the server before the idle step, so a command sent during idle is applied
    // only in the following frame.
    nav_frame();
    // The square covers x from 10 to 12 and z from 0 to 2, so its corner (10, 0, 0) is nearest to
    // the origin.
    EXPECT_EQ(server->map_get_closest_point(world_map(), Vector3(0, 0, 0)), Vector3(10, 0, 0));
    EXPECT_EQ(server->region_get_navigation_layers(instance->get_region_rid()), 4u);
    EXPECT_EQ(server->map_get_path(world_map(), Vector3(10.5f, 0, 0.5f), Vector3(11.5f, 0, 1.5f), true, 1).size(), 0);
    // Both ends lie in the one square, so the path is a straight line of two points, start and
    // end. The same query with layers 1 finds no polygon to walk on.
    EXPECT_EQ(server->map_get_path(world_map(), Vector3(10.5f, 0, 0.5f), Vector3(11.5f, 0, 1.5f), true, 4).size(), 2);

    holder->set_translation(Vector3(-10, 0, 0));
    nav_frame();
    nav_frame();
    // Now x runs from -12 + 2 = -10 to -8, which makes the far corner of the square the nearest
    // one.
    EXPECT_EQ(server->map_get_closest_point(world_map(), Vector3(0, 0, 0)), Vector3(-8, 0, 0));
}

TEST_F(NavigationMeshInstanceTest, SameMeshTwiceSignalsOnceAndNullSignalsAgain) {
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    logger->watch(instance, "navigation_mesh_changed", "changed");
    Ref<NavigationMesh> mesh;
    mesh.instance();
    instance->set_navigation_mesh(mesh);
    instance->set_navigation_mesh(mesh);
    instance->set_navigation_mesh(Ref<NavigationMesh>());
    // Three calls, two signals: null to mesh counts as a change, mesh to the same mesh does not,
    // mesh to null does again.
    EXPECT_EQ(event_log().filtered("changed"), (std::vector<std::string>{"changed", "changed"}));
    memdelete(instance);
}

TEST_F(NavigationMeshInstanceTest, BakeOnTheCallingThreadHandsItsCopyBackAtTheNextFlush) {
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    root()->add_child(instance);
    add_floor(instance);
    Ref<NavigationMesh> original;
    original.instance();
    instance->set_navigation_mesh(original);
    logger->watch(instance, "bake_finished", "finished");

    // With false the bake has run by the time the call returns, yet its result still waits in the
    // message queue, just as a threaded one does.
    instance->bake_navigation_mesh(false);
    EXPECT_EQ(instance->get_navigation_mesh(), original); // not before the flush
    EXPECT_TRUE(event_log().filtered("finished").empty());
    MessageQueue::get_singleton()->flush();
    const Ref<NavigationMesh> baked = instance->get_navigation_mesh();
    // Has to stop the test when null, since the lines below dereference the mesh.
    ASSERT_TRUE(baked.is_valid());
    EXPECT_NE(baked, original);
    EXPECT_GT(baked->get_polygon_count(), 0);
    EXPECT_EQ(original->get_polygon_count(), 0); // the copy was baked, not the original
    EXPECT_EQ(event_log().filtered("finished").size(), 1u);
}

TEST_F(NavigationMeshInstanceTest, SecondThreadedBakeIsRefusedUntilTheFirstHasFinished) {
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    root()->add_child(instance);
    add_floor(instance);
    Ref<NavigationMesh> original;
    original.instance();
    instance->set_navigation_mesh(original);

    instance->bake_navigation_mesh();
    {
        // The inner scope ends this counter before the wait, so it covers the refused call alone.
        // No flush runs between the two bakes, so the first cannot have been handed back yet,
        // however fast its thread was.
        ReportCounter reports;
        instance->bake_navigation_mesh();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"bake_thread.is_started()\" is true.");
    }
    wait_for_bake(instance, original);
    ASSERT_NE(instance->get_navigation_mesh(), original);
    // Holding this reference keeps the first result alive, so the next one cannot get the same
    // address and look unchanged.
    const Ref<NavigationMesh> first = instance->get_navigation_mesh();
    ReportCounter reports;
    instance->bake_navigation_mesh();
    wait_for_bake(instance, first);
    // No report means the third call was accepted: the hand-back of the first bake has released
    // the thread.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_NE(instance->get_navigation_mesh(), first);
}

// A bake that stores nothing used to replace the node's mesh by the empty copy and report
// "bake_finished" as if it had worked.
TEST_F(NavigationMeshInstanceTest, BakeThatStoresNothingKeepsTheMeshAndSignalsNothing) {
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    root()->add_child(instance); // no geometry below
    // One triangle makes the mesh distinguishable from an empty copy: its polygon count has to be
    // 1 before and after the bake.
    Ref<NavigationMesh> working;
    working.instance();
    PoolVector<Vector3> vertices;
    (void)vertices.push_back(Vector3());
    (void)vertices.push_back(Vector3(1, 0, 0));
    (void)vertices.push_back(Vector3(0, 0, 1));
    working->set_vertices(vertices);
    PoolVector<int> triangle;
    for (int k = 0; k < 3; k++) {
        (void)triangle.push_back(k);
    }
    working->add_polygon(triangle);
    instance->set_navigation_mesh(working);
    logger->watch(instance, "bake_finished", "finished");

    ReportCounter reports;
    instance->bake_navigation_mesh(false);
    // Gives a hand-back the chance to run. Without the flush the checks below would hold even if
    // an empty result were waiting in the queue.
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(instance->get_navigation_mesh(), working);
    EXPECT_EQ(working->get_polygon_count(), 1);
    EXPECT_TRUE(event_log().filtered("finished").empty());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message,
              "Baking the navigation mesh stored no polygons; the current navigation mesh is kept.");

    instance->set_navigation_mesh(Ref<NavigationMesh>());
    // A fresh counter, because the first one already holds the report of the empty bake. Two
    // reports are expected here, and the text of the first names the absent resource.
    ReportCounter no_mesh;
    instance->bake_navigation_mesh(false);
    MessageQueue::get_singleton()->flush();
    ASSERT_EQ(no_mesh.count(), 2);
    EXPECT_EQ(no_mesh.reports()[0].error,
              "Can't bake the navigation mesh if the `NavigationMesh` resource doesn't exist");
    EXPECT_TRUE(instance->get_navigation_mesh().is_null());
    EXPECT_TRUE(event_log().filtered("finished").empty());
}

// Deleting the node while its thread bakes waits for the thread, which reads the node.
TEST_F(NavigationMeshInstanceTest, DeletingTheNodeDuringAThreadedBakeIsSafe) {
    NavigationMeshInstance *instance = memnew(NavigationMeshInstance);
    root()->add_child(instance);
    add_floor(instance);
    Ref<NavigationMesh> original;
    original.instance();
    instance->set_navigation_mesh(original);
    // Threaded by default, and nothing waits for it, so the thread may still be at work when the
    // node is deleted on the next line.
    instance->bake_navigation_mesh();
    memdelete(instance);
    MessageQueue::get_singleton()->flush(); // the hand-back finds no node and is dropped
    // There is no value left to compare: the test passes by getting here without a crash or a
    // hang.
    SUCCEED();
}

} // namespace
