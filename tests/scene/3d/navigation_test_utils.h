#ifndef VEXEL_TESTS_SCENE_3D_NAVIGATION_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_3D_NAVIGATION_TEST_UTILS_H

// Helpers of the 3D navigation tests: a scene tree with the navigation module's server and mesh
// generator alive for the test (the scene binary registers no modules), and a frame that runs the
// server's step where the main loop does.

#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "modules/navigation/navigation_mesh_generator.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "tests/scene/scene_test_utils.h"

class NavigationTreeTest : public SceneTreeTest {
protected:
    VexelNavigationServer *server = nullptr;
    NavigationMeshGenerator *generator = nullptr;

    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<VexelNavigationServer>();
        ClassDB::register_class<NavigationMeshGenerator>();
    }
    void SetUp() override {
        // Before the tree: the root's world makes its map on the server it finds.
        server = memnew(VexelNavigationServer);
        generator = memnew(NavigationMeshGenerator);
        SceneTreeTest::SetUp();
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        memdelete(generator);
        memdelete(server);
    }

    // One physics frame as the main loop runs it, navigation included, then an idle step.
    void nav_frame(float p_step = 1.0f / 60) {
        Engine *engine = Engine::get_singleton();
        if (engine) {
            engine->_set_in_physics_frame(true);
        }
        tree->iteration(p_step);
        server->process(p_step);
        MessageQueue::get_singleton()->flush();
        tree->iteration_end();
        if (engine) {
            engine->_set_in_physics_frame(false);
            engine->_advance_physics_frames();
        }
        tree->idle(p_step);
    }

    RID world_map() const { return root()->get_world()->get_navigation_map(); }
};

#endif // VEXEL_TESTS_SCENE_3D_NAVIGATION_TEST_UTILS_H
