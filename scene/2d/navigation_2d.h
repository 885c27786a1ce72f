#ifndef VEXEL_NAVIGATION_2D_H
#define VEXEL_NAVIGATION_2D_H

// Navigation2D: a 2D node that owns one navigation map for its whole life, active from
// construction on. Region, agent and obstacle nodes below it put their server objects on its map;
// it keeps no list of them. Leaving the tree does not deactivate the map.

#include "scene/2d/node_2d.h"

class Navigation2D : public Node2D {
    VXCLASS(Navigation2D, Node2D);

    RID map; // made by the constructor, freed by the destructor
    float cell_size = 1.0f;
    float edge_connection_margin = 1.0f;
    uint32_t navigation_layers = 1; // filters get_simple_path only; never sent to the server

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    RID get_rid() const { return map; }

    // Deprecated (warns once per process): the server's map_get_path with this node's layers.
    Vector<Vector2> get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize = true) const;
    Vector2 get_closest_point(const Vector2 &p_point) const;
    RID get_closest_point_owner(const Vector2 &p_point) const;

    void set_cell_size(float p_cell_size);
    float get_cell_size() const { return cell_size; }
    void set_edge_connection_margin(float p_margin);
    float get_edge_connection_margin() const { return edge_connection_margin; }
    void set_navigation_layers(uint32_t p_layers) { navigation_layers = p_layers; }
    uint32_t get_navigation_layers() const { return navigation_layers; }

    String get_configuration_warning() const override { return String(); }

    Navigation2D();
    ~Navigation2D() override;
};

#endif // VEXEL_NAVIGATION_2D_H
