/*
 * Stores a point cloud, forwards it to the physics server and works out the hull's edges for debug
 * drawing. set_points keeps the points, sends them through _update_shape and only then notifies
 * the owners. The hull is computed afresh for each wireframe and is not stored, and the server is
 * sent the raw points.
 */
#include "scene/resources/convex_polygon_shape.h"

#include "core/math/convex_hull.h"
#include "servers/physics_server.h"

ConvexPolygonShape::ConvexPolygonShape()
    : Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_CONVEX_POLYGON)) {}

void ConvexPolygonShape::set_points(const PoolVector<Vector3> &p_points) {
    points = p_points;
    _update_shape();
    notify_change_to_owners();
}

void ConvexPolygonShape::_update_shape() {
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), points);
    Shape::_update_shape();
}

Vector<Vector3> ConvexPolygonShape::get_debug_mesh_lines() const {
    const PoolVector<Vector3> shared = points;
    // Three points or fewer cannot enclose a volume, so the hull is not attempted.
    if (shared.size() <= 3) {
        return Vector<Vector3>();
    }
    const Vector<Vector3> varr = Variant(shared);
    Geometry::MeshData md;
    if (ConvexHullComputer::convex_hull(varr, md) != OK) {
        return Vector<Vector3>();
    }
    Vector<Vector3> lines;
    // Reserves two slots per hull edge, filled by index below: edge 3 takes slots 6 and 7.
    ERR_FAIL_COND_V(lines.resize(md.edges.size() * 2) != OK, Vector<Vector3>());
    for (int i = 0; i < md.edges.size(); i++) {
        // The hull's edges name its own vertices; one that does not is left out of the picture.
        const int a = md.edges[i].a;
        const int b = md.edges[i].b;
        ERR_CONTINUE(a < 0 || a >= md.vertices.size() || b < 0 || b >= md.vertices.size());
        lines.write[i * 2 + 0] = md.vertices[a];
        lines.write[i * 2 + 1] = md.vertices[b];
    }
    return lines;
}

real_t ConvexPolygonShape::get_enclosing_radius() const {
    PoolVector<Vector3>::Read r = points.read();
    real_t r2 = 0;
    for (int i = 0; i < points.size(); i++) {
        // Scanning the raw points gives the same answer as scanning the hull, because the point
        // farthest from the origin is always a hull corner. The point (1, 2, 2) alone gives 9 and
        // a radius of 3; no points give 0.
        r2 = MAX(r2, r[i].length_squared());
    }
    return Math::sqrt(r2);
}

void ConvexPolygonShape::_bind_methods() {
    ClassDB::bind_method("set_points", &ConvexPolygonShape::set_points);
    ClassDB::bind_method("get_points", &ConvexPolygonShape::get_points);
    ClassDB::add_property("ConvexPolygonShape", PropertyInfo(Variant::ARRAY, "points"), "set_points", "get_points");
}
