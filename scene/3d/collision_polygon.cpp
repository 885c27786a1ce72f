/*
 * Turns an outline into collision shapes on the parent collision object and keeps them in step
 * with the node. Parenting caches the parent and creates a shape owner; the setters then store
 * their value and update that owner, either by a full rebuild or, for the disabled flag, by one
 * call. parent_object and shape_owner are set and cleared together, so a null parent_object also
 * means that the owner id must not be used.
 */
#include "scene/3d/collision_polygon.h"

#include "core/math/geometry.h"
#include "core/object/class_db.h"
#include "scene/resources/convex_polygon_shape.h"

CollisionPolygon::CollisionPolygon() {
    // Without this request the node would not receive NOTIFICATION_LOCAL_TRANSFORM_CHANGED, and
    // moving it would leave the shapes where they were.
    set_notify_local_transform(true);
}

void CollisionPolygon::_rebuild_shapes() {
    if (!parent_object) {
        return;
    }
    // The old pieces go first; otherwise a second rebuild would add the new pieces beside them.
    parent_object->shape_owner_clear_shapes(shape_owner);
    if (polygon.empty()) {
        return; // the owner stays, without shapes
    }
    const Vector<Vector<Vector2>> pieces = Geometry::decompose_polygon_in_convex(polygon);
    for (int i = 0; i < pieces.size(); i++) {
        const Vector<Vector2> &piece = pieces[i];
        PoolVector<Vector3> points;
        // A piece of 4 vertices gives 8 points. With depth 1 they lie at Z 0.5 and -0.5.
        for (int j = 0; j < piece.size(); j++) {
            // Each outline vertex twice: on the front face, then on the back face.
            points.push_back(Vector3(piece[j].x, piece[j].y, depth * 0.5f));
            points.push_back(Vector3(piece[j].x, piece[j].y, -depth * 0.5f));
        }
        Ref<ConvexPolygonShape> shape;
        shape.instance();
        shape->set_points(points);
        shape->set_margin(margin);
        parent_object->shape_owner_add_shape(shape_owner, shape);
        parent_object->shape_owner_set_disabled(shape_owner, disabled);
    }
}

void CollisionPolygon::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PARENTED:
            parent_object = Object::cast_to<CollisionObject>(get_parent());
            if (parent_object) {
                // The owner must exist before the rebuild, which adds the pieces under this id. An
                // outline set before parenting is picked up here.
                shape_owner = parent_object->create_shape_owner(this);
                _rebuild_shapes();
                parent_object->shape_owner_set_transform(shape_owner, get_transform());
                parent_object->shape_owner_set_disabled(shape_owner, disabled);
            }
            break;
        case NOTIFICATION_ENTER_TREE:
            if (parent_object) {
                parent_object->shape_owner_set_transform(shape_owner, get_transform());
                parent_object->shape_owner_set_disabled(shape_owner, disabled);
            }
            break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED:
            if (parent_object) {
                parent_object->shape_owner_set_transform(shape_owner, get_transform());
            }
            break;
        case NOTIFICATION_UNPARENTED:
            if (parent_object) {
                // Removing the owner needs both the old parent and the id, so they are reset only
                // afterwards.
                parent_object->remove_shape_owner(shape_owner);
            }
            shape_owner = 0;
            parent_object = nullptr;
            break;
        default:
            break;
    }
}

void CollisionPolygon::set_depth(float p_depth) {
    depth = p_depth;
    // No parent check is needed here: _rebuild_shapes returns by itself when there is none.
    _rebuild_shapes();
}

void CollisionPolygon::set_polygon(const Vector<Vector2> &p_polygon) {
    polygon = p_polygon;
    if (parent_object) {
        _rebuild_shapes();
    }
}

void CollisionPolygon::set_disabled(bool p_disabled) {
    disabled = p_disabled;
    if (parent_object) {
        // The flag belongs to the owner, so the pieces need no rebuild.
        parent_object->shape_owner_set_disabled(shape_owner, p_disabled);
    }
}

void CollisionPolygon::set_margin(float p_margin) {
    margin = p_margin;
    if (parent_object) {
        _rebuild_shapes();
    }
}

String CollisionPolygon::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    // This build has no texts of its own for the two cases: only the separators appear.
    if (!Object::cast_to<CollisionObject>(get_parent()) && !warning.empty()) {
        warning += "\n\n";
    }
    if (polygon.empty() && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

void CollisionPolygon::_bind_methods() {
    ClassDB::bind_method("set_depth", &CollisionPolygon::set_depth);
    ClassDB::bind_method("get_depth", &CollisionPolygon::get_depth);
    ClassDB::bind_method("set_polygon", &CollisionPolygon::set_polygon);
    ClassDB::bind_method("get_polygon", &CollisionPolygon::get_polygon);
    ClassDB::bind_method("set_disabled", &CollisionPolygon::set_disabled);
    ClassDB::bind_method("is_disabled", &CollisionPolygon::is_disabled);
    ClassDB::bind_method("set_margin", &CollisionPolygon::set_margin);
    ClassDB::bind_method("get_margin", &CollisionPolygon::get_margin);
    ClassDB::bind_method("_is_editable_3d_polygon", &CollisionPolygon::_is_editable_3d_polygon);

    // The property names are tied to the accessors by the method names bound above, so the strings
    // must match.
    const StringName cls = "CollisionPolygon";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "depth"), "set_depth", "get_depth");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0.001,10,0.001"),
                          "set_margin", "get_margin");
}
