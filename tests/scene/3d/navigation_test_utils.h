#ifndef VEXEL_TESTS_SCENE_3D_NAVIGATION_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_3D_NAVIGATION_TEST_UTILS_H

// Helpers of the 3D navigation tests: a scene tree with the navigation module's server and mesh
// generator alive for the test (the scene binary registers no modules), the server recording the
// agent values it has no getter for, and a frame that runs the server's step where the main loop
// does.

#include <map>

#include "core/config/engine.h"
#include "core/object/message_queue.h"
#include "modules/navigation/navigation_mesh_generator.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "tests/scene/scene_test_utils.h"

class RecordingNavigationServer : public VexelNavigationServer {
public:
    struct AgentRecord {
        float radius = -1;
        Vector3 position, velocity, target_velocity;
        int map_sets = 0;
        int velocity_sets = 0;
    };
    std::map<RID, AgentRecord> agents;

    void agent_set_radius(RID p_agent, float p_radius) override {
        agents[p_agent].radius = p_radius;
        VexelNavigationServer::agent_set_radius(p_agent, p_radius);
    }
    void agent_set_position(RID p_agent, const Vector3 &p_position) override {
        agents[p_agent].position = p_position;
        VexelNavigationServer::agent_set_position(p_agent, p_position);
    }
    void agent_set_velocity(RID p_agent, const Vector3 &p_velocity) override {
        agents[p_agent].velocity = p_velocity;
        agents[p_agent].velocity_sets++;
        VexelNavigationServer::agent_set_velocity(p_agent, p_velocity);
    }
    void agent_set_target_velocity(RID p_agent, const Vector3 &p_velocity) override {
        agents[p_agent].target_velocity = p_velocity;
        VexelNavigationServer::agent_set_target_velocity(p_agent, p_velocity);
    }
    void agent_set_map(RID p_agent, RID p_map) override {
        agents[p_agent].map_sets++;
        VexelNavigationServer::agent_set_map(p_agent, p_map);
    }
};

class NavigationTreeTest : public SceneTreeTest {
protected:
    RecordingNavigationServer *server = nullptr;
    NavigationMeshGenerator *generator = nullptr;
    Engine *own_engine = nullptr; // the agents count physics frames through it

    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<NavigationServer>();
        ClassDB::register_class<NavigationMeshGenerator>();
    }
    void SetUp() override {
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        // Before the tree: the root's world makes its map on the server it finds.
        server = memnew(RecordingNavigationServer);
        generator = memnew(NavigationMeshGenerator);
        SceneTreeTest::SetUp();
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        memdelete(generator);
        memdelete(server);
        if (own_engine) {
            memdelete(own_engine);
            own_engine = nullptr;
        }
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
    // Applies the queued commands without a whole frame.
    void apply() { server->process(0); }

    RID world_map() const { return root()->get_world()->get_navigation_map(); }
};

#endif // VEXEL_TESTS_SCENE_3D_NAVIGATION_TEST_UTILS_H
