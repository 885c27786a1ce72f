#ifndef VEXEL_NAVIGATION_OBSTACLE_2D_H
#define VEXEL_NAVIGATION_OBSTACLE_2D_H

// NavigationObstacle2D: makes its parent Node2D an obstacle for the avoiding agents of the map of
// its nearest Navigation2D ancestor (without one it affects nothing). Its server agent is passive:
// it only stands in the way, at the parent's global position, with a configured radius or one
// estimated from the parent's collision shapes.

#include "scene/main/node.h"

class Node2D;
class Navigation2D;

class NavigationObstacle2D : public Node {
    VXCLASS(NavigationObstacle2D, Node);

    Navigation2D *navigation = nullptr; // the map node whose map the agent is on
    Node2D *parent_node2d = nullptr;    // the parent while it is a Node2D
    RID agent;                          // owned; made by the constructor
    RID paused_map;                     // the map left while the parent cannot process
    bool estimate_radius = true;
    float radius = 1.0f; // always above 0; the estimate lives only in the server's agent

    void _set_navigation(Navigation2D *p_navigation);
    void _update_agent_radius();
    float _estimate_agent_radius() const;

protected:
    void _notification(int p_what);
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    RID get_rid() const { return agent; }
    // Must be a Navigation2D; anything else is reported and changes nothing.
    void set_navigation_node(Node *p_navigation);
    Node *get_navigation_node() const;
    void set_estimate_radius(bool p_estimate);
    bool is_radius_estimated() const { return estimate_radius; }
    // Values not above 0 are refused with a report.
    void set_radius(float p_radius);
    float get_radius() const { return radius; }

    String get_configuration_warning() const override { return String(); }

    NavigationObstacle2D();
    ~NavigationObstacle2D() override;
};

#endif // VEXEL_NAVIGATION_OBSTACLE_2D_H
