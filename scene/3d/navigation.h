#ifndef VEXEL_NAVIGATION_H
#define VEXEL_NAVIGATION_H

// Navigation: a Spatial that owns one navigation map for its whole life, so that the regions,
// agents and obstacles below it share a map of their own instead of the world's. It keeps no list
// of them: each looks up its nearest Navigation ancestor and reads the map through get_rid. The
// map is active from construction; leaving the tree does not deactivate it. The map settings are
// stored and sent to the server (queued for its next step); navigation_layers is never sent and
// only filters get_simple_path.

#include "scene/3d/spatial.h"

class Navigation : public Spatial {
    VXCLASS(Navigation, Spatial);

    RID map; // created by the constructor, freed by the destructor
    Vector3 up = Vector3(0, 1, 0);
    float cell_size = 0.25f;
    float cell_height = 0.25f;
    float edge_connection_margin = 0.25f;
    uint32_t navigation_layers = 1;

protected:
    static void _bind_methods();
    void _notification(int p_what);

public:
    RID get_rid() const { return map; }

    void set_up_vector(const Vector3 &p_up);
    Vector3 get_up_vector() const { return up; }
    void set_cell_size(float p_cell_size);
    float get_cell_size() const { return cell_size; }
    void set_cell_height(float p_cell_height);
    float get_cell_height() const { return cell_height; }
    void set_edge_connection_margin(float p_edge_connection_margin);
    float get_edge_connection_margin() const { return edge_connection_margin; }
    void set_navigation_layers(uint32_t p_navigation_layers) { navigation_layers = p_navigation_layers; }
    uint32_t get_navigation_layers() const { return navigation_layers; }

    // Deprecated (warns once per process); the path through the server with this node's layers.
    Vector<Vector3> get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize = true) const;
    Vector3 get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to,
                                         bool p_use_collision = false) const;
    Vector3 get_closest_point(const Vector3 &p_point) const;
    Vector3 get_closest_point_normal(const Vector3 &p_point) const;
    RID get_closest_point_owner(const Vector3 &p_point) const;

    String get_configuration_warning() const override { return String(); }

    Navigation();
    ~Navigation() override;
};

#endif // VEXEL_NAVIGATION_H
