#ifndef VEXEL_NAVIGATION_POLYGON_H
#define VEXEL_NAVIGATION_POLYGON_H

// NavigationPolygon: the 2D navigation polygon resource. So far only its vertices and polygons as
// stored data; outlines, baking and the conversion to a navigation mesh are not built yet.

#include "core/io/resource.h"
#include "core/variant/array.h"

class NavigationPolygon : public Resource {
    VXCLASS(NavigationPolygon, Resource);

    PoolVector<Vector2> vertices;
    Array polygons; // of PoolIntArray, indices into vertices

protected:
    static void _bind_methods();

public:
    void set_vertices(const PoolVector<Vector2> &p_vertices) { vertices = p_vertices; }
    PoolVector<Vector2> get_vertices() const { return vertices; }
    void _set_polygons(const Array &p_polygons) { polygons = p_polygons; }
    Array _get_polygons() const { return polygons; }
};

#endif // VEXEL_NAVIGATION_POLYGON_H
