/*
 * Runs one space query per internal physics tick and caches the answer for the getters. Tree
 * entry, tree exit and set_enabled switch the tick on and off; force_raycast_update reaches the
 * same query directly. The parent handling and the exception methods share one exclusion set,
 * which does not record who added a RID. The target, mask and collide-with setters only store
 * their value, so the getters keep reporting the previous cast until the next one runs.
 */
#include "scene/2d/ray_cast_2d.h"

#include "core/object/class_db.h"
#include "scene/2d/collision_object_2d.h"
#include "servers/physics_2d_server.h"

void RayCast2D::set_enabled(bool p_enabled) {
    enabled = p_enabled;
    update();
    // Outside the tree only the flag is kept; entering the tree applies it.
    if (is_inside_tree()) {
        set_physics_process_internal(p_enabled);
    }
    // With the tick off nothing else would reset a hit, so the flag is dropped here. The collider
    // ID, shape, point and normal stay as the last cast left them.
    if (!p_enabled) {
        collided = false;
    }
}

void RayCast2D::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    if (p_value) {
        // With mask 1, setting bit 3 ors in 8 and gives 9; clearing it again gives 1. The unsigned
        // literal matters for bit 31, which does not fit a signed int.
        collision_mask |= 1U << p_bit;
    } else {
        collision_mask &= ~(1U << p_bit);
    }
}

bool RayCast2D::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1U << p_bit);
}

void RayCast2D::set_exclude_parent_body(bool p_exclude) {
    // Setting the value it already has changes nothing, so it does not put back a parent RID that
    // clear_exceptions removed.
    if (exclude_parent_body == p_exclude) {
        return;
    }
    exclude_parent_body = p_exclude;
    // The set is left alone outside the tree, because entering it applies the flag to whatever
    // parent the node has by then.
    if (!is_inside_tree()) {
        return;
    }
    CollisionObject2D *parent = Object::cast_to<CollisionObject2D>(get_parent());
    if (!parent) {
        return;
    }
    if (exclude_parent_body) {
        exclude.insert(parent->get_rid());
    } else {
        // A RID is held once, so this also drops a parent that add_exception had put in.
        exclude.erase(parent->get_rid());
    }
}

void RayCast2D::_update_raycast_state() {
    Ref<World2D> w2d = get_world_2d();
    ERR_FAIL_COND(w2d.is_null());
    Physics2DDirectSpaceState *dss = Physics2DServer::get_singleton()->space_get_direct_state(w2d->get_space());
    ERR_FAIL_COND(!dss);

    const Transform2D global_transform = get_global_transform();
    // A ray of zero length would hit nothing: cast a short one along +y instead.
    const Vector2 to = cast_to == Vector2() ? Vector2(0, 0.01) : cast_to;

    Physics2DDirectSpaceState::RayResult result;
    const bool had_hit = collided;
    // The query works in global space. With the node at (100, 20), unrotated and unscaled, a
    // cast_to of (0, 50) ends at (100, 70); the transform also turns and scales the ray, so a
    // scale of 2 would end it at (100, 120).
    if (dss->intersect_ray(global_transform.get_origin(), global_transform.xform(to), result, exclude,
                           collision_mask, collide_with_bodies, collide_with_areas)) {
        collided = true;
        against = result.collider_id;
        collision_point = result.position;
        collision_normal = result.normal;
        against_shape = result.shape;
    } else {
        collided = false;
        // Zero is the value get_collider tests for to report that nothing was hit.
        against = 0;
        against_shape = 0;
    }
    // Only a change between hit and miss asks for a redraw; going from one collider to another
    // does not.
    if (had_hit != collided) {
        update();
    }
}

void RayCast2D::force_raycast_update() {
    _update_raycast_state();
}

Object *RayCast2D::get_collider() const {
    if (against == 0) {
        return nullptr;
    }
    // The cast keeps an ID instead of a pointer, so a collider freed since then is looked up and
    // not found, and no dangling pointer is returned.
    return ObjectDB::get_instance(against);
}

void RayCast2D::add_exception_rid(const RID &p_rid) {
    exclude.insert(p_rid);
}

void RayCast2D::add_exception(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    const CollisionObject2D *collision_object = Object::cast_to<CollisionObject2D>(p_object);
    if (!collision_object) {
        return;
    }
    add_exception_rid(collision_object->get_rid());
}

void RayCast2D::remove_exception_rid(const RID &p_rid) {
    exclude.erase(p_rid);
}

void RayCast2D::remove_exception(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    const CollisionObject2D *collision_object = Object::cast_to<CollisionObject2D>(p_object);
    if (!collision_object) {
        return;
    }
    remove_exception_rid(collision_object->get_rid());
}

void RayCast2D::clear_exceptions() {
    // The parent's RID returns on the next tree entry, or when exclude_parent_body is switched off
    // and on again inside the tree.
    exclude.clear();
}

void RayCast2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Catches up with a set_enabled call made while the node was outside the tree.
            set_physics_process_internal(enabled);
            CollisionObject2D *parent = Object::cast_to<CollisionObject2D>(get_parent());
            if (parent) {
                if (exclude_parent_body) {
                    exclude.insert(parent->get_rid());
                } else {
                    // Needed when the flag was switched off outside the tree: the setter returned
                    // before touching the set, so the RID from an earlier stay may still be in it.
                    exclude.erase(parent->get_rid());
                }
            }
        } break;
        case NOTIFICATION_EXIT_TREE:
            if (enabled) {
                set_physics_process_internal(false);
            }
            break;
        case NOTIFICATION_DRAW:
            ERR_FAIL_COND(!is_inside_tree());
            break; // the ray is not drawn in this build
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            if (enabled) {
                _update_raycast_state();
            }
            break;
        default:
            break;
    }
}

void RayCast2D::_bind_methods() {
    ClassDB::bind_method("set_enabled", &RayCast2D::set_enabled);
    ClassDB::bind_method("is_enabled", &RayCast2D::is_enabled);
    ClassDB::bind_method("set_cast_to", &RayCast2D::set_cast_to);
    ClassDB::bind_method("get_cast_to", &RayCast2D::get_cast_to);
    ClassDB::bind_method("is_colliding", &RayCast2D::is_colliding);
    ClassDB::bind_method("force_raycast_update", &RayCast2D::force_raycast_update);
    ClassDB::bind_method("get_collider", &RayCast2D::get_collider);
    ClassDB::bind_method("get_collider_shape", &RayCast2D::get_collider_shape);
    ClassDB::bind_method("get_collision_point", &RayCast2D::get_collision_point);
    ClassDB::bind_method("get_collision_normal", &RayCast2D::get_collision_normal);
    ClassDB::bind_method("add_exception_rid", &RayCast2D::add_exception_rid);
    ClassDB::bind_method("add_exception", &RayCast2D::add_exception);
    ClassDB::bind_method("remove_exception_rid", &RayCast2D::remove_exception_rid);
    ClassDB::bind_method("remove_exception", &RayCast2D::remove_exception);
    ClassDB::bind_method("clear_exceptions", &RayCast2D::clear_exceptions);
    ClassDB::bind_method("set_collision_mask", &RayCast2D::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &RayCast2D::get_collision_mask);
    ClassDB::bind_method("set_collision_mask_bit", &RayCast2D::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &RayCast2D::get_collision_mask_bit);
    ClassDB::bind_method("set_exclude_parent_body", &RayCast2D::set_exclude_parent_body);
    ClassDB::bind_method("get_exclude_parent_body", &RayCast2D::get_exclude_parent_body);
    ClassDB::bind_method("set_collide_with_areas", &RayCast2D::set_collide_with_areas);
    ClassDB::bind_method("is_collide_with_areas_enabled", &RayCast2D::is_collide_with_areas_enabled);
    ClassDB::bind_method("set_collide_with_bodies", &RayCast2D::set_collide_with_bodies);
    ClassDB::bind_method("is_collide_with_bodies_enabled", &RayCast2D::is_collide_with_bodies_enabled);

    const StringName ray_class = "RayCast2D";
    ClassDB::add_property(ray_class, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
    // The property is called exclude_parent although its accessors say exclude_parent_body; the
    // accessor strings must match the names bound above.
    ClassDB::add_property(ray_class, PropertyInfo(Variant::BOOL, "exclude_parent"), "set_exclude_parent_body",
                          "get_exclude_parent_body");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::VECTOR2, "cast_to"), "set_cast_to", "get_cast_to");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property_group(ray_class, "Collide With", "collide_with");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::BOOL, "collide_with_areas", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collide_with_areas", "is_collide_with_areas_enabled");
    ClassDB::add_property(ray_class,
                          PropertyInfo(Variant::BOOL, "collide_with_bodies", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collide_with_bodies", "is_collide_with_bodies_enabled");
}
