/*
 * Passes a triangle list to the physics server and reads it back whenever the debug lines or the
 * radius are needed. No copy is kept here, so each of those queries fetches the whole list first.
 * The wireframe goes through an ordered set of Edge values, which merges the sides that
 * neighbouring triangles share.
 */
#include "scene/resources/concave_polygon_shape.h"

#include "core/templates/set.h"
#include "servers/physics_server.h"

namespace {

// A segment with its ends in a fixed order, so an edge shared by two triangles is one entry.
struct Edge {
    Vector3 a, b;
    Edge() {}
    Edge(const Vector3 &p_a, const Vector3 &p_b) : a(p_a < p_b ? p_a : p_b), b(p_a < p_b ? p_b : p_a) {}
    // Orders by a, then by b, as the set needs to recognise equal edges. The match is on exact
    // coordinates, so corners that differ slightly give separate edges.
    bool operator<(const Edge &p_other) const { return a == p_other.a ? b < p_other.b : a < p_other.a; }
};

} // namespace

ConcavePolygonShape::ConcavePolygonShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_CONCAVE_POLYGON)) {}

void ConcavePolygonShape::set_faces(const PoolVector<Vector3> &p_faces) {
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), p_faces);
    Shape::_update_shape();
    notify_change_to_owners();
}

PoolVector<Vector3> ConcavePolygonShape::get_faces() const {
    return PhysicsServer::get_singleton()->shape_get_data(get_rid());
}

Vector<Vector3> ConcavePolygonShape::get_debug_mesh_lines() const {
    const PoolVector<Vector3> data = get_faces();
    const int datalen = data.size();
    // The loop reads three corners at a time, so a length that is not a multiple of 3 would run
    // past the end. An empty list passes and yields no lines.
    ERR_FAIL_COND_V((datalen % 3) != 0, Vector<Vector3>());
    Set<Edge> edges;
    PoolVector<Vector3>::Read r = data.read();
    for (int i = 0; i < datalen; i += 3) {
        for (int j = 0; j < 3; j++) {
            // The remainder closes the triangle: for j = 2 the second end is corner i again.
            // Triangles ABC and CBD list six sides but share BC, so the set keeps five edges and
            // the result has ten points.
            edges.insert(Edge(r[i + j], r[i + (j + 1) % 3]));
        }
    }
    Vector<Vector3> points;
    for (Set<Edge>::Element *E = edges.front(); E; E = E->next()) {
        (void)points.push_back(E->get().a);
        (void)points.push_back(E->get().b);
    }
    return points;
}

real_t ConcavePolygonShape::get_enclosing_radius() const {
    const PoolVector<Vector3> data = get_faces();
    PoolVector<Vector3>::Read r = data.read();
    // Starting from 0 makes an empty list return 0.
    real_t radius = 0;
    for (int i = 0; i < data.size(); i++) {
        radius = MAX(radius, r[i].length());
    }
    return radius;
}

void ConcavePolygonShape::_bind_methods() {
    ClassDB::bind_method("set_faces", &ConcavePolygonShape::set_faces);
    ClassDB::bind_method("get_faces", &ConcavePolygonShape::get_faces);
    ClassDB::add_property("ConcavePolygonShape",
                          PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "data", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "set_faces", "get_faces");
}
