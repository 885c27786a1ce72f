#ifndef VEXEL_NAVIGATION_AGENT_H
#define VEXEL_NAVIGATION_AGENT_H

// NavigationAgent: a Node that steers its Spatial parent (the agent parent) along paths of the
// navigation server, without moving it. The game sets a target, asks get_next_location each
// physics frame and moves the parent there; the agent reports progress by "path_changed",
// "target_reached" and "navigation_finished". With avoidance on, the wished velocity given to
// set_velocity comes back once, made safe from the other agents, through "velocity_computed".
//
// The path is updated lazily, from the query methods, at most once per physics frame: a new path is
// asked when the map changed, the path is empty, or the parent strayed path_max_distance from the
// current segment. The map is the custom one when set, else the nearest Navigation ancestor's,
// else the parent's world's. A parent that is not a Spatial leaves the agent without one: it is
// on no map and its queries give their fallbacks.

#include "scene/main/node.h"

class Navigation;
class Spatial;

class NavigationAgent : public Node {
    VXCLASS(NavigationAgent, Node);

    Spatial *agent_parent = nullptr; // null unless the parent is a Spatial inside the tree
    Navigation *navigation = nullptr;
    RID agent;
    RID paused_map; // the map the agent left when its parent stopped processing; empty otherwise
    RID custom_map; // empty: none set

    bool avoidance_enabled = false;
    uint32_t navigation_layers = 1;
    float path_desired_distance = 1.0f;
    float target_desired_distance = 1.0f;
    float radius = 1.0f;
    float agent_height_offset = 0.0f;
    bool ignore_y = true;
    float neighbor_dist = 50.0f;
    int max_neighbors = 10;
    float time_horizon = 5.0f;
    float max_speed = 10.0f;
    float path_max_distance = 3.0f;

    Vector3 target_location;
    Vector<Vector3> navigation_path;
    int navigation_path_index = 0; // within the path while it is not empty
    bool velocity_pending = false; // set_velocity called since the last avoidance callback
    Vector3 last_safe_velocity;
    bool target_reached = false;
    bool navigation_finished = true;
    uint32_t update_frame_id = 0; // low bits of the physics frame of the last update; 0 after a reset

    RID _current_map() const;
    void _attach_parent(Node *p_parent);
    void _update_navigation();
    void _reset_path();
    void _check_distance_to_target();

protected:
    static void _bind_methods();
    void _notification(int p_what);

public:
    RID get_rid() const { return agent; }

    void set_avoidance_enabled(bool p_enabled);
    bool get_avoidance_enabled() const { return avoidance_enabled; }
    // Bound as set_navigation. Takes a Navigation only; anything else is reported.
    void set_navigation_node(Node *p_navigation);
    Node *get_navigation() const;
    void set_navigation_layers(uint32_t p_navigation_layers);
    uint32_t get_navigation_layers() const { return navigation_layers; }
    void set_navigation_map(RID p_navigation_map);
    RID get_navigation_map() const;

    void set_path_desired_distance(float p_distance) { path_desired_distance = p_distance; }
    float get_path_desired_distance() const { return path_desired_distance; }
    void set_target_desired_distance(float p_distance) { target_desired_distance = p_distance; }
    float get_target_desired_distance() const { return target_desired_distance; }
    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    void set_agent_height_offset(float p_offset) { agent_height_offset = p_offset; }
    float get_agent_height_offset() const { return agent_height_offset; }
    void set_ignore_y(bool p_ignore_y);
    bool get_ignore_y() const { return ignore_y; }
    void set_neighbor_dist(float p_dist);
    float get_neighbor_dist() const { return neighbor_dist; }
    void set_max_neighbors(int p_count);
    int get_max_neighbors() const { return max_neighbors; }
    void set_time_horizon(float p_time);
    float get_time_horizon() const { return time_horizon; }
    void set_max_speed(float p_max_speed);
    float get_max_speed() const { return max_speed; }
    void set_path_max_distance(float p_distance) { path_max_distance = p_distance; }
    float get_path_max_distance() const { return path_max_distance; }

    // Always resets the path, also for the same location.
    void set_target_location(Vector3 p_location);
    Vector3 get_target_location() const { return target_location; }
    Vector3 get_next_location();
    Vector<Vector3> get_nav_path() const { return navigation_path; }
    int get_nav_path_index() const { return navigation_path_index; }
    // Reported and 0 without an agent parent.
    float distance_to_target() const;
    bool is_target_reached() const { return target_reached; }
    bool is_target_reachable();
    bool is_navigation_finished();
    Vector3 get_final_location();

    void set_velocity(Vector3 p_velocity);
    void _avoidance_done(Vector3 p_new_velocity);

    String get_configuration_warning() const override { return String(); }

    NavigationAgent();
    ~NavigationAgent() override;
};

#endif // VEXEL_NAVIGATION_AGENT_H
