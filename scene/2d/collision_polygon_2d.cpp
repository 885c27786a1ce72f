/*
 * Turns a list of points into physics shapes held by one shape owner of the parent collision
 * object. Attaching to such a parent creates the owner, builds the shapes and sends the transform,
 * disabled flag and one-way settings; detaching removes the owner and forgets the parent. New
 * points or a new mode rebuild the shapes, while the other setters forward just their own value.
 * The parent pointer gates all of this: while it is null the setters only store, and the next
 * attach sends what was stored.
 */
#include "scene/2d/collision_polygon_2d.h"

#include "core/math/geometry.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"

CollisionPolygon2D::CollisionPolygon2D() {
    // Asks for NOTIFICATION_LOCAL_TRANSFORM_CHANGED, which _notification uses to pass each move of
    // this node on to the owner.
    set_notify_local_transform(true);
}

// Needs a non-null parent and a live owner_id, so callers test parent first. The owner is emptied
// before the point counts are checked: a rebuild never piles up on old shapes, and a polygon with
// too few points leaves the owner with none.
void CollisionPolygon2D::_build_polygon() {
    parent->shape_owner_clear_shapes(owner_id);
    if (build_mode == BUILD_SEGMENTS) {
        if (polygon.size() < 2) {
            return;
        }
        // The closed outline: one segment per edge, the last back to the first point.
        PoolVector<Vector2> segments;
        for (int i = 0; i < polygon.size(); i++) {
            segments.push_back(polygon[i]);
            // The modulo closes the outline: three points give the pairs 0-1, 1-2 and 2-0. Two
            // points give 0-1 and 1-0, the same line in both directions.
            segments.push_back(polygon[(i + 1) % polygon.size()]);
        }
        Ref<ConcavePolygonShape2D> concave;
        concave.instance();
        concave->set_segments(segments);
        parent->shape_owner_add_shape(owner_id, concave);
        return;
    }
    // Fewer than three points enclose no area, so there is nothing to decompose.
    if (polygon.size() < 3) {
        return;
    }
    // Each convex part becomes a shape of its own in the same owner, so all parts share one
    // transform and one set of flags.
    const Vector<Vector<Vector2>> decomposed = Geometry::decompose_polygon_in_convex(polygon);
    for (int i = 0; i < decomposed.size(); i++) {
        Ref<ConvexPolygonShape2D> convex;
        convex.instance();
        convex->set_points(decomposed[i]);
        parent->shape_owner_add_shape(owner_id, convex);
    }
}

// Also needs a non-null parent. A move of the node takes the short form, which sends the transform
// and leaves the flags alone.
void CollisionPolygon2D::_update_in_shape_owner(bool p_xform_only) {
    parent->shape_owner_set_transform(owner_id, get_transform());
    if (p_xform_only) {
        return;
    }
    parent->shape_owner_set_disabled(owner_id, disabled);
    parent->shape_owner_set_one_way_collision(owner_id, one_way_collision);
    parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
}

void CollisionPolygon2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PARENTED: {
            parent = Object::cast_to<CollisionObject2D>(get_parent());
            if (parent) {
                // The owner has to exist before anything else here, as the build and the update
                // both address it by owner_id.
                owner_id = parent->create_shape_owner(this);
                _build_polygon();
                _update_in_shape_owner();
            }
        } break;
        case NOTIFICATION_ENTER_TREE: {
            if (parent) {
                _update_in_shape_owner();
            }
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            if (parent) {
                _update_in_shape_owner(true);
            }
        } break;
        case NOTIFICATION_UNPARENTED: {
            if (parent) {
                // The owner is removed while the pointer and the id are still valid; clearing them
                // first would leave its shapes behind in the parent.
                parent->remove_shape_owner(owner_id);
            }
            owner_id = 0;
            parent = nullptr;
        } break;
        case NOTIFICATION_DRAW: {
            ERR_FAIL_COND(!is_inside_tree());
        } break;
        default:
            break;
    }
}

void CollisionPolygon2D::set_polygon(const Vector<Vector2> &p_polygon) {
    polygon = p_polygon;
    if (parent) {
        _build_polygon();
        _update_in_shape_owner();
    }
    update();
}

void CollisionPolygon2D::set_build_mode(BuildMode p_mode) {
    // The mode can arrive from a script as a plain integer, so values other than 0 and 1 are
    // refused before they are stored.
    ERR_FAIL_INDEX((int)p_mode, 2);
    build_mode = p_mode;
    if (parent) {
        _build_polygon();
        _update_in_shape_owner();
    }
    update();
}

void CollisionPolygon2D::set_disabled(bool p_disabled) {
    // Stored even without a parent, because _update_in_shape_owner reads the field at the next
    // attach.
    disabled = p_disabled;
    update();
    if (parent) {
        parent->shape_owner_set_disabled(owner_id, p_disabled);
    }
}

void CollisionPolygon2D::set_one_way_collision(bool p_enable) {
    one_way_collision = p_enable;
    update();
    if (parent) {
        parent->shape_owner_set_one_way_collision(owner_id, p_enable);
    }
}

void CollisionPolygon2D::set_one_way_collision_margin(float p_margin) {
    one_way_collision_margin = p_margin;
    if (parent) {
        parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
    }
}

String CollisionPolygon2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    auto separate = [&warning]() {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    };
    if (!Object::cast_to<CollisionObject2D>(get_parent())) {
        separate();
    }
    const int points = polygon.size();
    if (points == 0 || (build_mode == BUILD_SEGMENTS && points < 2) || (build_mode == BUILD_SOLIDS && points < 3)) {
        separate();
    }
    return warning;
}

void CollisionPolygon2D::_bind_methods() {
    ClassDB::bind_method("set_polygon", &CollisionPolygon2D::set_polygon);
    ClassDB::bind_method("get_polygon", &CollisionPolygon2D::get_polygon);
    ClassDB::bind_method("set_build_mode", &CollisionPolygon2D::set_build_mode);
    ClassDB::bind_method("get_build_mode", &CollisionPolygon2D::get_build_mode);
    ClassDB::bind_method("set_disabled", &CollisionPolygon2D::set_disabled);
    ClassDB::bind_method("is_disabled", &CollisionPolygon2D::is_disabled);
    ClassDB::bind_method("set_one_way_collision", &CollisionPolygon2D::set_one_way_collision);
    ClassDB::bind_method("is_one_way_collision_enabled", &CollisionPolygon2D::is_one_way_collision_enabled);
    ClassDB::bind_method("set_one_way_collision_margin", &CollisionPolygon2D::set_one_way_collision_margin);
    ClassDB::bind_method("get_one_way_collision_margin", &CollisionPolygon2D::get_one_way_collision_margin);

    const StringName polygon_class = "CollisionPolygon2D";
    // The hint names follow the enumeration order: Solids is 0, Segments is 1.
    ClassDB::add_property(polygon_class, PropertyInfo(Variant::INT, "build_mode", PROPERTY_HINT_ENUM, "Solids,Segments"),
                          "set_build_mode", "get_build_mode");
    ClassDB::add_property(polygon_class, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon",
                          "get_polygon");
    ClassDB::add_property(polygon_class, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
    ClassDB::add_property(polygon_class, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision",
                          "is_one_way_collision_enabled");
    ClassDB::add_property(polygon_class,
                          PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"),
                          "set_one_way_collision_margin", "get_one_way_collision_margin");
    ClassDB::bind_integer_constant(polygon_class, StringName(), "BUILD_SOLIDS", BUILD_SOLIDS);
    ClassDB::bind_integer_constant(polygon_class, StringName(), "BUILD_SEGMENTS", BUILD_SEGMENTS);
}
