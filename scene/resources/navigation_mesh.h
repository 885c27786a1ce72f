#ifndef VEXEL_NAVIGATION_MESH_H
#define VEXEL_NAVIGATION_MESH_H

// NavigationMesh: the walkable surface a navigation region places into a map: vertices and convex
// polygons given as lists of vertex indices. The indices are not checked here; the region that
// builds from the mesh refuses indices outside the vertex array.

#include "core/io/resource.h"
#include "core/variant/array.h"

class NavigationMesh : public Resource {
    VXCLASS(NavigationMesh, Resource);

    PoolVector<Vector3> vertices;
    Vector<Vector<int>> polygons;

protected:
    static void _bind_methods();
    void _set_polygons(const Array &p_array);
    Array _get_polygons() const;

public:
    void set_vertices(const PoolVector<Vector3> &p_vertices) { vertices = p_vertices; }
    PoolVector<Vector3> get_vertices() const { return vertices; }
    void add_polygon(const PoolVector<int> &p_polygon);
    int get_polygon_count() const { return polygons.size(); }
    PoolVector<int> get_polygon(int p_idx) const;
    // The index list of polygon p_idx as stored; empty for an index out of range.
    const Vector<int> &get_polygon_indices(int p_idx) const;
    void clear_polygons() { polygons.clear(); }
};

#endif // VEXEL_NAVIGATION_MESH_H
