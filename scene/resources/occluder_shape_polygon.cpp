/*
 * Turns an outline and an optional hole, given as loose 2D points, into a one-face mesh for the
 * visual server's occluder resource. Point setters store the raw list, then rebuild both cleaned
 * lists, upload and notify the owners, in that order, since the upload reads only the cleaned
 * lists. Changing the two-way flag skips the cleaning and goes straight to the upload. Recentring
 * leaves the shape alone.
 */
#include "scene/resources/occluder_shape_polygon.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/geometry.h"
#include "servers/visual_server.h"

OccluderShapePolygon::OccluderShapePolygon() :
        OccluderShape(VisualServer::get_singleton()->occluder_resource_create()) {
    if (get_rid().is_valid()) {
        VisualServer::get_singleton()->occluder_resource_prepare(get_rid(), 2); // a mesh
    }
    // A 2 by 2 square around the local origin. It goes through the setter so that the cleaned list
    // and the server are filled too.
    PoolVector<Vector2> square;
    square.push_back(Vector2(1, -1));
    square.push_back(Vector2(1, 1));
    square.push_back(Vector2(-1, 1));
    square.push_back(Vector2(-1, -1));
    set_polygon_points(square);
}

Vector<Vector2> OccluderShapePolygon::_sanitize_points(const PoolVector<Vector2> &p_points) {
    Vector<Vector2> points;
    for (int i = 0; i < p_points.size(); i++) {
        (void)points.push_back(p_points[i]);
    }
    // Interior points and dents vanish here: a point at (0, 0) inside the default square does not
    // reach the cleaned list.
    points = Geometry::convex_hull_2d(points);
    if (points.size() > 1) {
        // The hull repeats its first point at the end; shrinking never fails.
        (void)points.resize(points.size() - 1);
    }
    // Without points there is no centroid, and the division below would be by zero.
    if (points.empty()) {
        return points;
    }

    Vector2 centroid;
    for (int i = 0; i < points.size(); i++) {
        centroid += points[i];
    }
    centroid /= float(points.size());

    // By angle around the centroid, then reversed: every cleaned list gets the same winding.
    std::vector<std::pair<float, Vector2>> by_angle;
    // For the default square the centroid is (0, 0) and the angles are -45, 45, 135 and -135
    // degrees. Sorted and reversed, the result is (-1, 1), (1, 1), (1, -1), (-1, -1), which is
    // clockwise seen from +z, whatever order the corners were given in.
    for (int i = 0; i < points.size(); i++) {
        const Vector2 d = points[i] - centroid;
        by_angle.emplace_back(std::atan2(d.y, d.x), points[i]);
    }
    std::stable_sort(by_angle.begin(), by_angle.end(),
                     [](const std::pair<float, Vector2> &a, const std::pair<float, Vector2> &b) {
                         return a.first < b.first;
                     });
    Vector<Vector2> out;
    for (int i = int(by_angle.size()) - 1; i >= 0; i--) {
        (void)out.push_back(by_angle[i].second);
    }
    return out;
}

// Both lists are rebuilt even if only one changed, and the owners are notified even when the
// upload holds back a polygon that is too short.
void OccluderShapePolygon::_sanitize_and_update() {
    clean_polygon_points = _sanitize_points(polygon_points);
    clean_hole_points = _sanitize_points(hole_points);
    _update_to_visual_server();
    notify_change_to_owners();
}

void OccluderShapePolygon::_update_to_visual_server() {
    if (clean_polygon_points.size() < 3) {
        return;
    }
    VisualServer::OccluderMeshData md;
    VisualServer::OccluderMeshData::Face face;
    face.two_way = two_way;
    face.plane = Plane(Vector3(0, 0, -1), 0);
    // The outline takes the first n vertices, so the hole's indices start at n.
    const int n = clean_polygon_points.size();
    for (int i = 0; i < n; i++) {
        (void)md.vertices.push_back(Vector3(clean_polygon_points[i].x, clean_polygon_points[i].y, 0));
        (void)face.indices.push_back(uint32_t(i));
    }
    // Hole corners share the vertex array with the outline: a square with a triangular hole uses
    // indices 0 to 3 for the face and 4 to 6 for the hole. An empty hole list adds no hole entry,
    // leaving a solid face.
    if (!clean_hole_points.empty()) {
        VisualServer::OccluderMeshData::Hole hole;
        for (int j = 0; j < clean_hole_points.size(); j++) {
            (void)md.vertices.push_back(Vector3(clean_hole_points[j].x, clean_hole_points[j].y, 0));
            (void)hole.indices.push_back(uint32_t(n + j));
        }
        (void)face.holes.push_back(hole);
    }
    (void)md.faces.push_back(face);
    VisualServer::get_singleton()->occluder_resource_mesh_update(get_rid(), md);
}

// The flag is part of the face data, so the mesh is sent again; the cleaned points do not depend
// on it and are reused.
void OccluderShapePolygon::set_two_way(bool p_two_way) {
    two_way = p_two_way;
    _update_to_visual_server();
    notify_change_to_owners();
}

void OccluderShapePolygon::set_polygon_points(const PoolVector<Vector2> &p_points) {
    polygon_points = p_points;
    _sanitize_and_update();
}

void OccluderShapePolygon::set_polygon_point(int p_idx, const Vector2 &p_point) {
    if (p_idx >= polygon_points.size()) {
        return;
    }
    polygon_points.set(p_idx, p_point); // a negative index is refused by the array's own check
    _sanitize_and_update();
}

void OccluderShapePolygon::set_hole_points(const PoolVector<Vector2> &p_points) {
    hole_points = p_points;
    _sanitize_and_update();
}

// The index refers to the raw hole list as set. The cleaned list can be shorter and in another
// order, so its indices must not be used here.
void OccluderShapePolygon::set_hole_point(int p_idx, const Vector2 &p_point) {
    if (p_idx >= hole_points.size()) {
        return;
    }
    hole_points.set(p_idx, p_point);
    _sanitize_and_update();
}

Transform OccluderShapePolygon::recenter_shape(const Transform &p_global, const Transform &p_parent, float p_snap) {
    (void)p_global;
    (void)p_parent;
    (void)p_snap;
    return Transform();
}

// The properties carry the raw points. The cleaned lists are not bound, as the setters derive them
// again whenever the points are assigned.
void OccluderShapePolygon::_bind_methods() {
    ClassDB::bind_method("set_two_way", &OccluderShapePolygon::set_two_way);
    ClassDB::bind_method("is_two_way", &OccluderShapePolygon::is_two_way);
    ClassDB::bind_method("set_polygon_points", &OccluderShapePolygon::set_polygon_points);
    ClassDB::bind_method("get_polygon_points", &OccluderShapePolygon::get_polygon_points);
    ClassDB::bind_method("set_polygon_point", &OccluderShapePolygon::set_polygon_point);
    ClassDB::bind_method("set_hole_points", &OccluderShapePolygon::set_hole_points);
    ClassDB::bind_method("get_hole_points", &OccluderShapePolygon::get_hole_points);
    ClassDB::bind_method("set_hole_point", &OccluderShapePolygon::set_hole_point);
    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "two_way"), "set_two_way", "is_two_way");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon_points"), "set_polygon_points",
                          "get_polygon_points");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "hole_points"), "set_hole_points",
                          "get_hole_points");
}
