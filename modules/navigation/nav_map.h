#ifndef VEXEL_NAV_MAP_H
#define VEXEL_NAV_MAP_H

// A navigation map joins the polygons of its regions into one graph: shared edges (equal cell
// keys) connect their polygons, free edges of different regions within the edge connection
// margin are bridged. Queries read the graph as the last sync left it; they change nothing.

#include "core/templates/local_vector.h"
#include "modules/navigation/nav_utils.h"

class NavRegion;

class NavMap : public NavRid {
    Vector3 up = Vector3(0, 1, 0);
    float cell_size = 0.25f;   // > 0
    float cell_height = 0.25f; // > 0
    float edge_connection_margin = 0.25f;
    bool rebuild_polygons = true;
    bool rebuild_links = true;
    LocalVector<NavRegion *> regions; // not owned, in joining order
    Vector<nav::Polygon> polygons;    // the joined copy of every region's polygons
    uint32_t update_id = 0;

    struct SearchPoly;
    void _clip_path(const LocalVector<SearchPoly> &p_search, Vector<Vector3> &r_path, const SearchPoly *p_from,
                    const Vector3 &p_to_point, const SearchPoly *p_to) const;

public:
    void set_up(const Vector3 &p_up);
    Vector3 get_up() const { return up; }
    void set_cell_size(float p_size);
    float get_cell_size() const { return cell_size; }
    void set_cell_height(float p_height);
    float get_cell_height() const { return cell_height; }
    void set_edge_connection_margin(float p_margin);
    float get_edge_connection_margin() const { return edge_connection_margin; }

    void add_region(NavRegion *p_region);
    void remove_region(NavRegion *p_region);
    const LocalVector<NavRegion *> &get_regions() const { return regions; }
    uint32_t get_map_update_id() const { return update_id; }
    const Vector<nav::Polygon> &get_polygons() const { return polygons; }

    // Rebuilds dirty regions and, when anything changed, the links.
    void sync();

    // Begin point to end point; empty when there is no path.
    Vector<Vector3> get_path(const Vector3 &p_origin, const Vector3 &p_destination, bool p_optimize,
                             uint32_t p_navigation_layers) const;
    nav::ClosestPointResult get_closest_point_info(const Vector3 &p_point) const;
    Vector3 get_closest_point(const Vector3 &p_point) const { return get_closest_point_info(p_point).point; }
    Vector3 get_closest_point_normal(const Vector3 &p_point) const { return get_closest_point_info(p_point).normal; }
    RID get_closest_point_owner(const Vector3 &p_point) const { return get_closest_point_info(p_point).owner; }
};

#endif // VEXEL_NAV_MAP_H
