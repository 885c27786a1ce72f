/*
 * Keeps a physics server box in step with the half sizes stored in the resource. The constructor
 * and the setter share one path: the field is set, _update_shape sends it to the server shape
 * behind get_rid(), and the owners are notified last. The debug lines come from the field alone,
 * without asking the server.
 */
#include "scene/resources/box_shape.h"

#include "servers/physics_server.h"

BoxShape::BoxShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_BOX)) {
    _update_shape();
    notify_change_to_owners();
}

void BoxShape::_update_shape() {
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), extents);
    Shape::_update_shape();
}

void BoxShape::set_extents(const Vector3 &p_extents) {
    extents = p_extents;
    _update_shape();
    notify_change_to_owners();
}

Vector<Vector3> BoxShape::get_debug_mesh_lines() const {
    // Low and high corner per axis: the box from position -extents with size 2 * extents.
    const Vector3 low = -extents;
    const Vector3 high = low + extents * 2;
    const auto corner = [&](bool p_x, bool p_y, bool p_z) {
        return Vector3(p_x ? high.x : low.x, p_y ? high.y : low.y, p_z ? high.z : low.z);
    };
    // (x, y, z) signs of each edge's two ends: the bottom ring, the top ring, the four uprights.
    static const bool edges[12][2][3] = {
            {{1, 0, 0}, {0, 0, 0}}, {{1, 0, 1}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}}, {{0, 0, 0}, {0, 0, 1}},
            {{0, 1, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}}, {{0, 1, 1}, {0, 1, 0}},
            {{0, 0, 1}, {0, 1, 1}}, {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 0, 1}, {1, 1, 1}},
    };
    // Points 2k and 2k + 1 are the ends of edge k, 24 points in all. With extents (1, 1, 1), edge
    // 0 runs from (1, -1, -1) to (-1, -1, -1).
    Vector<Vector3> lines;
    for (const auto &edge : edges) {
        lines.push_back(corner(edge[0][0], edge[0][1], edge[0][2]));
        lines.push_back(corner(edge[1][0], edge[1][1], edge[1][2]));
    }
    return lines;
}

void BoxShape::_bind_methods() {
    ClassDB::bind_method("set_extents", &BoxShape::set_extents);
    ClassDB::bind_method("get_extents", &BoxShape::get_extents);
    ClassDB::add_property("BoxShape", PropertyInfo(Variant::VECTOR3, "extents"), "set_extents", "get_extents");
}
