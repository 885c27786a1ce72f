/*
 * Keeps a flat convex opening that leads to a linked room as a scene node, and mirrors it to a
 * portal object in the visual server. The outline passes through three stages: the raw points as
 * given, a convex and slightly shrunk polygon in the node's XY plane, and world points with a
 * plane, which are sent to the server together with the margin. The server object gets its
 * scenario and geometry when the node enters a world, and its geometry again on transform
 * notifications. An outline can also be taken from a mesh, which places and turns the node too.
 * The portal faces along the node's local -Z.
 */
#include "scene/3d/portal.h"

#include "core/object/class_db.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/room.h"
#include "scene/3d/room_group.h"
#include "scene/3d/room_manager.h"
#include "servers/visual_server.h"

real_t Portal::default_margin = 1.0;
// Read while a mesh is being converted, so changing it does not turn portals that are already
// built.
bool Portal::flip_imported_portals = false;

// Starts as a 2 by 2 square around the origin. Only the local polygon is built here, because the
// world points need a global transform and so wait for the node to enter a world.
Portal::Portal() {
    portal = VisualServer::get_singleton()->portal_create();
    pts_local_raw.push_back(Vector2(1, -1));
    pts_local_raw.push_back(Vector2(1, 1));
    pts_local_raw.push_back(Vector2(-1, 1));
    pts_local_raw.push_back(Vector2(-1, -1));
    _build_local_polygon();
}

Portal::~Portal() {
    if (portal.is_valid()) {
        VisualServer::get_singleton()->free(portal);
    }
}

// Rebuilds from the raw list each time, so the shrinking below does not add up over repeated
// calls.
void Portal::_build_local_polygon() {
    Vector<Vector2> raw;
    for (int i = 0; i < pts_local_raw.size(); i++) {
        raw.push_back(pts_local_raw[i]);
    }
    Vector<Vector2> hull = Geometry::convex_hull_2d(raw);
    if (hull.size() > 1) {
        hull.remove(hull.size() - 1); // the repeated first point
    }
    pts_local.resize(hull.size());
    Vector2 centroid;
    for (int i = 0; i < hull.size(); i++) {
        pts_local[i] = hull[i];
        centroid += hull[i];
    }
    // With no points there is no centroid, and the division below would be by zero.
    if (!hull.size()) {
        return;
    }
    centroid /= real_t(hull.size());
    // Pulled in a little so that neighbouring rooms' bounds do not share the exact outline.
    for (uint32_t i = 0; i < pts_local.size(); i++) {
        const Vector2 offset = pts_local[i] - centroid;
        const real_t d = offset.length();
        // Moves a corner 0.0001 towards the centroid: (1, -1) lies about 1.41421 away and ends
        // near (0.99993, -0.99993). Corners within 0.0002 stay put, which avoids dividing by zero
        // and keeps a corner from crossing the centroid.
        if (d > 0.0002) {
            pts_local[i] = centroid + offset * ((d - 0.0001) / d);
        }
    }
}

void Portal::_update_server_geometry() {
    const Transform xform = get_global_transform();
    // The inverse transpose keeps the normal perpendicular to the surface under uneven scale or
    // shear, where the plain basis would tilt it. The result can have any length, so it is
    // normalised below.
    Vector3 normal = xform.basis.inverse().transposed().xform(Vector3(0, 0, -1));
    const real_t length = normal.length();
    normal = length > 0 ? normal / length : Vector3();
    // The plane passes through the node's origin. An unrotated node at (0, 0, 5) gets normal (0,
    // 0, -1) and distance -5.
    plane = Plane(normal, normal.dot(xform.origin));
    pt_center_world = xform.origin;
    pts_world.resize(pts_local.size());
    Vector<Vector3> points;
    for (uint32_t i = 0; i < pts_local.size(); i++) {
        pts_world[i] = xform.xform(Vector3(pts_local[i].x, pts_local[i].y, 0));
        points.push_back(pts_world[i]);
    }
    VisualServer::get_singleton()->portal_set_geometry(portal, points, get_active_margin());
}

void Portal::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            ERR_FAIL_COND(get_world().is_null());
            VisualServer::get_singleton()->portal_set_scenario(portal, get_world()->get_scenario());
            _update_server_geometry();
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            // An empty scenario detaches the portal, but the server object is kept for the next
            // world and freed only in the destructor.
            VisualServer::get_singleton()->portal_set_scenario(portal, RID());
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            _update_server_geometry();
        } break;
        default:
            break;
    }
}

void Portal::set_portal_active(bool p_active) {
    portal_active = p_active;
    VisualServer::get_singleton()->portal_set_active(portal, p_active);
}

// The path is stored before it is looked up, so one that does not resolve yet is kept without a
// message. The warnings are advice and do not reject the path.
void Portal::set_linked_room(const NodePath &p_room) {
    linked_room = p_room;
    Node *node = get_node_or_null(p_room);
    if (!node) {
        return;
    }
    if (!Object::cast_to<Room>(node)) {
        WARN_PRINT("Linked room path is not a room.");
    }
    if (node == get_parent()) {
        WARN_PRINT("Linked room cannot be the parent room of a portal.");
    }
}

void Portal::set_points(const PoolVector<Vector2> &p_points) {
    pts_local_raw = p_points;
    _build_local_polygon();
    // Outside the tree there is no global transform to use; entering a world sends the geometry
    // then.
    if (is_inside_tree()) {
        _update_server_geometry();
    }
}

void Portal::set_point(int p_index, const Vector2 &p_point) {
    if (p_index >= pts_local_raw.size()) {
        return;
    }
    pts_local_raw.set(p_index, p_point);
    // One moved corner can change which points lie on the hull, so the whole polygon is rebuilt.
    _build_local_polygon();
}

// Collects the distinct world positions of the mesh's first surface, sorts them round their
// centre, winds them to agree with a reference normal, then places the node and fills the raw
// outline from them. The mesh instance and the parent must be in the tree, since their global
// transforms are read.
bool Portal::create_from_mesh_instance(const MeshInstance *p_mi) {
    ERR_FAIL_COND_V(!p_mi, false);
    pts_local.clear();
    pts_world.clear();
    Ref<Mesh> rmesh = p_mi->get_mesh();
    ERR_FAIL_COND_V(!rmesh.is_valid(), false);
    if (rmesh->get_surface_count() == 0) {
        WARN_PRINT(vformat("Portal '%s' has no surfaces, ignoring", get_name()));
        return false;
    }
    const Array arrays = rmesh->surface_get_arrays(0);
    ERR_FAIL_COND_V(arrays.size() <= VisualServer::ARRAY_INDEX, false);
    const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
    const PoolVector<int> indices = arrays[VisualServer::ARRAY_INDEX];
    const int num_source_points = vertices.size();
    ERR_FAIL_COND_V(num_source_points < 3, false);
    // Every index is checked before any vertex is read.
    for (int i = 0; i < MIN(indices.size(), 3); i++) {
        // Only the first triangle is read through the indices, so at most three need checking.
        ERR_FAIL_COND_V(indices[i] < 0 || indices[i] >= num_source_points, false);
    }

    const Transform mi_xform = p_mi->get_global_transform();
    LocalVector<Vector3> pts_world_list;
    for (int n = 0; n < num_source_points; n++) {
        const Vector3 pt = mi_xform.xform(vertices[n]);
        bool duplicate = false;
        for (uint32_t m = 0; m < pts_world_list.size() && !duplicate; m++) {
            // Meshes repeat corners between triangles: a quad stored as six vertices comes down to
            // four points here.
            duplicate = (pts_world_list[m] - pt).length() < 0.001;
        }
        if (!duplicate) {
            pts_world_list.push_back(pt);
        }
    }
    ERR_FAIL_COND_V(pts_world_list.size() < 3, false);

    Vector3 a, b, c;
    // A surface without indices falls back on its first three distinct points.
    if (indices.size() >= 3) {
        a = mi_xform.xform(vertices[indices[0]]);
        b = mi_xform.xform(vertices[indices[1]]);
        c = mi_xform.xform(vertices[indices[2]]);
    } else {
        a = pts_world_list[0];
        b = pts_world_list[1];
        c = pts_world_list[2];
    }
    // Points to the side from which a, b, c run clockwise: (0,0,0), (1,0,0), (0,1,0) give (0, 0,
    // -1). It steers the sorting and the winding; the final plane is computed afresh from the
    // sorted outline.
    Vector3 normal = (a - c).cross(a - b);
    normal = normal.length() > 0 ? normal.normalized() : Vector3();
    if (flip_imported_portals) {
        normal = -normal;
    }

    const uint32_t count = pts_world_list.size();
    Vector3 centre;
    for (uint32_t i = 0; i < count; i++) {
        centre += pts_world_list[i];
    }
    centre /= real_t(count);

    // Sorted around the centre: each next point is the one at the smallest turn ahead.
    for (uint32_t n = 0; n + 2 < count; n++) {
        const Vector3 pn = pts_world_list[n];
        const Vector3 along = (pn - centre).normalized();
        // Normal of the plane through the centre and pn that contains the portal normal. Points on
        // its positive side lie ahead in the turning direction, and among them the largest dot
        // product means the smallest angle.
        Vector3 side_normal = (pn - (centre + normal)).cross(pn - centre);
        side_normal = side_normal.length() > 0 ? side_normal.normalized() : Vector3();
        const Plane side(side_normal, side_normal.dot(pn));
        real_t best_dot = -1;
        int best = -1;
        for (uint32_t m = n + 1; m < count; m++) {
            if (side.distance_to(pts_world_list[m]) > 0) {
                const real_t dot = (pts_world_list[m] - centre).normalized().dot(along);
                if (dot > best_dot) {
                    best_dot = dot;
                    best = m;
                }
            }
        }
        if (best != -1) {
            SWAP(pts_world_list[best], pts_world_list[n + 1]);
        }
    }
    // Same cross product order as the reference normal, so a negative dot means the outline runs
    // the other way. Reversing it matters because the plane normal below takes its sign from the
    // point order.
    Vector3 winding = (pts_world_list[0] - pts_world_list[2]).cross(pts_world_list[0] - pts_world_list[1]);
    if (winding.length() > 0 && winding.normalized().dot(normal) < 0) {
        pts_world_list.invert();
    }

    // Sums over all edges, so slightly uneven corners average out instead of three of them
    // deciding the plane. A unit square running counter-clockwise seen from +Z gives (0, 0, -2),
    // matching the sign of the reference normal.
    Vector3 plane_normal;
    for (uint32_t i = 0; i < count; i++) {
        const Vector3 &pi = pts_world_list[i];
        const Vector3 &pj = pts_world_list[(i + 1) % count];
        plane_normal.x += (pi.z + pj.z) * (pj.y - pi.y);
        plane_normal.y += (pj.z - pi.z) * (pi.x + pj.x);
        plane_normal.z += (pi.y + pj.y) * (pj.x - pi.x);
    }
    plane_normal = plane_normal.length() > 0 ? plane_normal.normalized() : Vector3();
    centre = Vector3();
    for (uint32_t i = 0; i < count; i++) {
        centre += pts_world_list[i];
    }
    centre /= real_t(count);
    plane = Plane(plane_normal, plane_normal.dot(centre));

    // The up vector must not be parallel to the view direction, so portals facing nearly straight
    // up or down use X instead.
    const Vector3 up = Math::abs(plane_normal.y) > 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    Transform portal_xform;
    portal_xform.origin = centre;
    portal_xform = portal_xform.looking_at(centre + plane_normal, up);

    Spatial *parent = Object::cast_to<Spatial>(get_parent());
    ERR_FAIL_COND_V(!parent, false);
    // The world placement is made relative to the parent: with the parent at (10, 0, 0) and the
    // centre at (12, 0, 0), the local origin is (2, 0, 0).
    set_transform(parent->get_global_transform().affine_inverse() * portal_xform);

    const Transform inverse = portal_xform.affine_inverse();
    PoolVector<Vector2> raw;
    for (uint32_t i = 0; i < count; i++) {
        const Vector3 local = inverse.xform(pts_world_list[i]);
        // The depth is dropped, which flattens corners lying slightly off the plane.
        raw.push_back(Vector2(local.x, local.y));
    }
    pts_local_raw = raw;
    _build_local_polygon();
    _update_server_geometry();
    return true;
}

// Searches depth first and stops at the first match; p_node itself is not tested.
template <class T> static bool has_descendant(const Node *p_node) {
    for (int i = 0; i < p_node->get_child_count(); i++) {
        Node *child = p_node->get_child(i);
        if (Object::cast_to<T>(child) || has_descendant<T>(child)) {
            return true;
        }
    }
    return false;
}

String Portal::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    const bool entries[3] = {has_descendant<RoomManager>(this), has_descendant<Room>(this),
                             has_descendant<RoomGroup>(this)};
    for (bool entry : entries) {
        if (entry && !warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void Portal::_bind_methods() {
    // Properties name their accessors by string, so the methods are bound first and a rename has
    // to be made in both places.
    ClassDB::bind_method("set_portal_active", &Portal::set_portal_active);
    ClassDB::bind_method("get_portal_active", &Portal::get_portal_active);
    ClassDB::bind_method("set_two_way", &Portal::set_two_way);
    ClassDB::bind_method("is_two_way", &Portal::is_two_way);
    ClassDB::bind_method("set_use_default_margin", &Portal::set_use_default_margin);
    ClassDB::bind_method("get_use_default_margin", &Portal::get_use_default_margin);
    ClassDB::bind_method("set_portal_margin", &Portal::set_portal_margin);
    ClassDB::bind_method("get_portal_margin", &Portal::get_portal_margin);
    ClassDB::bind_method("set_linked_room", &Portal::set_linked_room);
    ClassDB::bind_method("get_linked_room", &Portal::get_linked_room);
    ClassDB::bind_method("set_points", &Portal::set_points);
    ClassDB::bind_method("get_points", &Portal::get_points);
    ClassDB::bind_method("set_point", &Portal::set_point);

    const StringName cls = "Portal";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "portal_active"), "set_portal_active", "get_portal_active");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "two_way"), "set_two_way", "is_two_way");
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "linked_room", PropertyHint(37), "Room"),
                          "set_linked_room", "get_linked_room");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_default_margin"), "set_use_default_margin",
                          "get_use_default_margin");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "portal_margin", PROPERTY_HINT_RANGE, "0.0,10.0,0.01"),
                          "set_portal_margin", "get_portal_margin");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "points"), "set_points", "get_points");
}
