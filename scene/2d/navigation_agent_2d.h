#ifndef VEXEL_NAVIGATION_AGENT_2D_H
#define VEXEL_NAVIGATION_AGENT_2D_H

// NavigationAgent2D: put under a Node2D (its agent parent), it asks the 2D navigation server for a
// path from the parent's global position to a target and follows it as the parent moves, lazily
// (only from the queries, at most once per physics frame). It never moves the parent. With
// avoidance on it feeds the parent's position to its server agent and relays the safe velocity
// the server computes as "velocity_computed".

#include "scene/main/node.h"

class Node2D;
class Navigation2D;

class NavigationAgent2D : public Node {
    VXCLASS(NavigationAgent2D, Node);

    Node2D *agent_parent = nullptr;     // the parent while it is a Node2D and the agent is attached
    Navigation2D *navigation = nullptr; // found among the ancestors or set by set_navigation
    RID agent_rid;                      // valid from construction to destruction
    RID paused_map;                     // the map left while the parent cannot process
    RID custom_map;                     // set by set_navigation_map; empty for none

    bool avoidance_enabled = false;
    uint32_t navigation_layers = 1;
    float path_desired_distance = 1.0f;
    float target_desired_distance = 1.0f;
    float radius = 10.0f;
    float neighbor_dist = 500.0f;
    int max_neighbors = 10;
    float time_horizon = 20.0f;
    float max_speed = 200.0f;
    float path_max_distance = 3.0f;

    Vector2 target_location;
    Vector<Vector2> nav_path;
    int nav_path_index = 0; // in 0 .. size - 1 while nav_path is not empty
    bool velocity_pending = false;
    Vector2 last_safe_velocity;
    bool target_reached = false;
    bool navigation_finished = true;
    uint32_t last_update_frame = 0; // low bits of the physics frame of the last update; 0 after a reset

    RID _current_map() const;
    void _attach_parent(Node *p_parent);
    void _update_path();
    void _reset_path();
    // False when a "target_reached" receiver freed this agent.
    bool _check_target_reached();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    RID get_rid() const { return agent_rid; }

    void set_avoidance_enabled(bool p_enabled);
    bool get_avoidance_enabled() const { return avoidance_enabled; }
    void set_path_desired_distance(float p_distance) { path_desired_distance = p_distance; }
    float get_path_desired_distance() const { return path_desired_distance; }
    void set_target_desired_distance(float p_distance) { target_desired_distance = p_distance; }
    float get_target_desired_distance() const { return target_desired_distance; }
    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    // Must be a Navigation2D; anything else is reported and changes nothing.
    void set_navigation_node(Node *p_navigation);
    Node *get_navigation_node() const;
    void set_neighbor_dist(float p_distance);
    float get_neighbor_dist() const { return neighbor_dist; }
    void set_max_neighbors(int p_count);
    int get_max_neighbors() const { return max_neighbors; }
    void set_time_horizon(float p_time);
    float get_time_horizon() const { return time_horizon; }
    void set_max_speed(float p_max_speed);
    float get_max_speed() const { return max_speed; }
    void set_path_max_distance(float p_distance) { path_max_distance = p_distance; }
    float get_path_max_distance() const { return path_max_distance; }
    void set_navigation_layers(uint32_t p_layers);
    uint32_t get_navigation_layers() const { return navigation_layers; }
    void set_navigation_map(RID p_map);
    RID get_navigation_map() const;

    void set_target_location(Vector2 p_location);
    Vector2 get_target_location() const { return target_location; }
    Vector2 get_next_location();
    float distance_to_target() const;
    void set_velocity(Vector2 p_velocity);
    Vector<Vector2> get_nav_path() const { return nav_path; }
    int get_nav_path_index() const { return nav_path_index; }
    bool is_target_reached() const { return target_reached; }
    bool is_target_reachable();
    bool is_navigation_finished();
    Vector2 get_final_location();

    // The server's avoidance callback: the safe velocity in the 3D plane (x, z carry the 2D x, y).
    void _avoidance_done(Vector3 p_new_velocity);

    String get_configuration_warning() const override { return String(); }

    NavigationAgent2D();
    ~NavigationAgent2D() override;
};

#endif // VEXEL_NAVIGATION_AGENT_2D_H
