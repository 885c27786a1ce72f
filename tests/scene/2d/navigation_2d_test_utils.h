#ifndef VEXEL_TESTS_SCENE_2D_NAVIGATION_2D_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_2D_NAVIGATION_2D_TEST_UTILS_H

// Shared pieces of the 2D navigation tests: the real navigation server with a log of the calls the
// nodes make on it, a running tree whose world has a 2D navigation map, and the U-shaped corridor
// of three rectangles that the path tests walk.
//
// The corridor: a left arm A from (0, 10) to (10, 30), a bottom bar B from (0, 0) to (30, 10) and
// a right arm C from (20, 10) to (30, 30). B's top edge is split at x = 10 and x = 20 so that it
// shares one whole edge with each arm.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "scene/2d/navigation_polygon.h"
#include "servers/navigation_2d_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/signal_log.h"

inline std::string rid_text(const RID &p_rid) {
    return p_rid.is_valid() ? "#" + std::to_string(p_rid.get_id()) : "none";
}

inline std::string value_text(const Variant &p_value) {
    return text(p_value.operator String());
}

// The real server, logging the calls that matter to the nodes as "operation args".
class LoggingNavigationServer : public VexelNavigationServer {
    VXCLASS(LoggingNavigationServer, VexelNavigationServer);

protected:
    static void _bind_methods() {
        // Found before the parent's binding: the 2D facade hands meshes over by this name.
        ClassDB::bind_method("region_set_navmesh", &LoggingNavigationServer::logged_region_set_navmesh);
    }

public:
    std::vector<std::string> calls;
    Vector<Ref<NavigationMesh>> meshes; // every mesh handed to a region, null ones included

    void log(const std::string &p_call) { calls.push_back(p_call); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    void logged_region_set_navmesh(RID p_region, const Ref<NavigationMesh> &p_mesh) {
        log("region_set_navmesh " + std::string(p_mesh.is_valid() ? "mesh" : "null"));
        (void)meshes.push_back(p_mesh);
        region_set_navmesh(p_region, p_mesh);
    }
    void region_set_map(RID p_region, RID p_map) override {
        log("region_set_map " + rid_text(p_map));
        VexelNavigationServer::region_set_map(p_region, p_map);
    }
    void region_set_transform(RID p_region, const Transform &p_transform) override {
        log("region_set_transform " + value_text(p_transform.origin));
        VexelNavigationServer::region_set_transform(p_region, p_transform);
    }
    void region_set_enter_cost(RID p_region, float p_cost) override {
        log("region_set_enter_cost " + value_text(p_cost));
        VexelNavigationServer::region_set_enter_cost(p_region, p_cost);
    }
    void region_set_travel_cost(RID p_region, float p_cost) override {
        log("region_set_travel_cost " + value_text(p_cost));
        VexelNavigationServer::region_set_travel_cost(p_region, p_cost);
    }
    void region_set_navigation_layers(RID p_region, uint32_t p_layers) override {
        log("region_set_navigation_layers " + std::to_string(p_layers));
        VexelNavigationServer::region_set_navigation_layers(p_region, p_layers);
    }
    RID agent_create() override {
        log("agent_create");
        return VexelNavigationServer::agent_create();
    }
    void agent_set_map(RID p_agent, RID p_map) override {
        log("agent_set_map " + rid_text(p_map));
        VexelNavigationServer::agent_set_map(p_agent, p_map);
    }
    void agent_set_neighbor_dist(RID p_agent, float p_dist) override {
        log("agent_set_neighbor_dist " + value_text(p_dist));
        VexelNavigationServer::agent_set_neighbor_dist(p_agent, p_dist);
    }
    void agent_set_max_neighbors(RID p_agent, int p_count) override {
        log("agent_set_max_neighbors " + std::to_string(p_count));
        VexelNavigationServer::agent_set_max_neighbors(p_agent, p_count);
    }
    void agent_set_time_horizon(RID p_agent, float p_time) override {
        log("agent_set_time_horizon " + value_text(p_time));
        VexelNavigationServer::agent_set_time_horizon(p_agent, p_time);
    }
    void agent_set_radius(RID p_agent, float p_radius) override {
        log("agent_set_radius " + value_text(p_radius));
        VexelNavigationServer::agent_set_radius(p_agent, p_radius);
    }
    void agent_set_max_speed(RID p_agent, float p_speed) override {
        log("agent_set_max_speed " + value_text(p_speed));
        VexelNavigationServer::agent_set_max_speed(p_agent, p_speed);
    }
    void agent_set_velocity(RID p_agent, const Vector3 &p_velocity) override {
        log("agent_set_velocity " + value_text(p_velocity));
        VexelNavigationServer::agent_set_velocity(p_agent, p_velocity);
    }
    void agent_set_target_velocity(RID p_agent, const Vector3 &p_velocity) override {
        log("agent_set_target_velocity " + value_text(p_velocity));
        VexelNavigationServer::agent_set_target_velocity(p_agent, p_velocity);
    }
    void agent_set_position(RID p_agent, const Vector3 &p_position) override {
        log("agent_set_position " + value_text(p_position));
        VexelNavigationServer::agent_set_position(p_agent, p_position);
    }
    void agent_set_ignore_y(RID p_agent, bool p_ignore) override {
        log(std::string("agent_set_ignore_y ") + (p_ignore ? "true" : "false"));
        VexelNavigationServer::agent_set_ignore_y(p_agent, p_ignore);
    }
    void agent_set_callback(RID p_agent, Object *p_receiver, const StringName &p_method,
                            const Variant &p_userdata = Variant()) override {
        log("agent_set_callback " + std::string(p_receiver ? "receiver" : "none"));
        VexelNavigationServer::agent_set_callback(p_agent, p_receiver, p_method, p_userdata);
    }
};

// Polygons given as point lists; equal points share one vertex, numbered in order of appearance.
inline Ref<NavigationPolygon> polygon_from(const std::vector<std::vector<Vector2>> &p_polygons) {
    Ref<NavigationPolygon> polygon;
    polygon.instance();
    PoolVector<Vector2> vertices;
    std::vector<PoolVector<int>> lists;
    for (const std::vector<Vector2> &points : p_polygons) {
        PoolVector<int> indices;
        for (const Vector2 &point : points) {
            int index = -1;
            for (int i = 0; i < vertices.size(); i++) {
                if (vertices[i] == point) {
                    index = i;
                }
            }
            if (index < 0) {
                index = vertices.size();
                vertices.push_back(point);
            }
            indices.push_back(index);
        }
        lists.push_back(indices);
    }
    polygon->set_vertices(vertices);
    for (const PoolVector<int> &indices : lists) {
        polygon->add_polygon(indices);
    }
    return polygon;
}

inline Ref<NavigationPolygon> u_corridor() {
    return polygon_from({
        {Vector2(0, 10), Vector2(10, 10), Vector2(10, 30), Vector2(0, 30)},
        {Vector2(0, 0), Vector2(30, 0), Vector2(30, 10), Vector2(20, 10), Vector2(10, 10), Vector2(0, 10)},
        {Vector2(20, 10), Vector2(30, 10), Vector2(30, 30), Vector2(20, 30)},
    });
}

inline std::vector<Vector2> points_of(const Vector<Vector2> &p_path) {
    std::vector<Vector2> out;
    for (int i = 0; i < p_path.size(); i++) {
        out.push_back(p_path[i]);
    }
    return out;
}

// A running tree over the logging server and the 2D facade, made before the tree so that its world
// gets a navigation map. step() runs one frame and then the navigation server's step, as the main
// loop does.
class Navigation2DTreeTest : public SceneTreeTest {
protected:
    LoggingNavigationServer *navigation = nullptr;
    Navigation2DServer *navigation_2d = nullptr;
    Engine *own_engine = nullptr; // when the binary runs without one: agents read its frame counter

    static void SetUpTestSuite() {
        ClassDB::register_virtual_class<NavigationServer>();
            ClassDB::register_virtual_class<LoggingNavigationServer>();
        ClassDB::register_virtual_class<Navigation2DServer>();
        ClassDB::register_class<SignalLog>();
    }
    void SetUp() override {
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        navigation = memnew(LoggingNavigationServer);
        navigation_2d = memnew(Navigation2DServer);
        SceneTreeTest::SetUp();
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        memdelete(navigation_2d);
        memdelete(navigation);
        if (own_engine) {
            memdelete(own_engine);
        }
    }
    RID world_map() const { return root()->get_world_2d()->get_navigation_map(); }
    void step() {
        Engine::get_singleton()->_advance_physics_frames();
        frame();
        navigation->process(1.0f / 60);
    }
};

#endif // VEXEL_TESTS_SCENE_2D_NAVIGATION_2D_TEST_UTILS_H
