#ifndef VEXEL_NAVIGATION_OBSTACLE_H
#define VEXEL_NAVIGATION_OBSTACLE_H

// NavigationObstacle: makes its parent an obstacle that the avoiding agents of a map steer around.
// It owns a passive agent (no neighbours, no horizon, no speed, no callback) that follows the
// parent's global position every physics frame, and a physics body's velocity when the parent is
// one. It takes part only in the map of its nearest Navigation ancestor; without one it affects
// nothing. The radius is the configured one, or (by default) estimated from the CollisionShape
// children of the parent when the obstacle enters the tree, is re-parented or a radius setter runs.

#include "scene/main/node.h"

class Navigation;
class Spatial;

class NavigationObstacle : public Node {
    VXCLASS(NavigationObstacle, Node);

    Spatial *parent_spatial = nullptr; // the parent when it is a Spatial
    Navigation *navigation = nullptr;  // the map node whose map the agent is on; null when none
    RID agent;
    RID paused_map; // the agent's map while the parent is paused; empty otherwise
    bool estimate_radius = true;
    float radius = 1.0f; // always above 0; the estimate lives only in the server's agent

    void _set_navigation(Navigation *p_navigation);
    void update_agent_radius();
    float estimate_agent_radius() const;

protected:
    static void _bind_methods();
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;

public:
    RID get_rid() const { return agent; }
    // Bound as set_navigation. Takes a Navigation only; anything else is reported.
    void set_navigation_node(Node *p_navigation);
    Node *get_navigation() const;

    void set_estimate_radius(bool p_estimate_radius);
    bool is_radius_estimated() const { return estimate_radius; }
    // Values not above 0 are refused with an error.
    void set_radius(float p_radius);
    float get_radius() const { return radius; }

    String get_configuration_warning() const override { return String(); }

    NavigationObstacle();
    ~NavigationObstacle() override;
};

#endif // VEXEL_NAVIGATION_OBSTACLE_H
