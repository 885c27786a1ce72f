/*
 * Casts a ray against the physics space and stores the outcome for the getters, with an optional
 * debug mesh showing the ray. Entering the tree switches on the internal physics pass if the node
 * is enabled; each pass then runs _update_raycast_state, which overwrites the stored hit. Setters
 * change only the inputs, so the stored hit lags behind them until the next cast. The debug side
 * is separate: _rebuild_debug_mesh makes the child and its material, later setters refresh them,
 * and leaving the tree removes the child.
 */
#include "scene/3d/ray_cast.h"

#include "core/object/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/mesh_instance.h"
#include "scene/main/scene_tree.h"
#include "servers/physics_server.h"

// Outside the tree only the flag is stored; NOTIFICATION_ENTER_TREE applies it later. Disabling
// drops colliding because no further pass would refresh it.
void RayCast::set_enabled(bool p_enabled) {
    enabled = p_enabled;
    if (is_inside_tree()) {
        set_physics_process_internal(p_enabled);
    }
    if (!p_enabled) {
        colliding = false;
    }
}

void RayCast::set_collision_mask_bit(int p_bit, bool p_value) {
    // The bound also keeps the shift below the width of the 32-bit mask. Setting bit 3 on a mask
    // of 1 gives 9.
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    if (p_value) {
        collision_mask |= 1U << p_bit;
    } else {
        collision_mask &= ~(1U << p_bit);
    }
}

bool RayCast::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1U << p_bit);
}

// The set holds one entry per RID, so an exception added by hand for the parent is the same entry
// as this one: taking it out ends both.
void RayCast::_exclude_parent_rid(bool p_exclude) {
    const CollisionObject *parent = Object::cast_to<CollisionObject>(get_parent());
    if (!parent) {
        return;
    }
    if (p_exclude) {
        excluded_rids.insert(parent->get_rid());
    } else {
        excluded_rids.erase(parent->get_rid());
    }
}

void RayCast::set_exclude_parent_body(bool p_exclude) {
    if (exclude_parent == p_exclude) {
        return;
    }
    exclude_parent = p_exclude;
    // Outside the tree the flag alone is enough, as entering the tree puts the RID in or takes it
    // out accordingly.
    if (is_inside_tree()) {
        _exclude_parent_rid(exclude_parent);
    }
}

void RayCast::_update_raycast_state() {
    Ref<World> w3d = get_world();
    ERR_FAIL_COND(w3d.is_null());
    PhysicsDirectSpaceState *dss = PhysicsServer::get_singleton()->space_get_direct_state(w3d->get_space());
    ERR_FAIL_COND(!dss);

    // Both ends are global. For an unrotated node at (0, 5, 0) with cast_to (0, -1, 0) the ray
    // ends at (0, 4, 0); with a scale of 2 it ends at (0, 3, 0).
    const Transform global_transform = get_global_transform();
    // A ray of zero length would hit nothing: cast a short one along +y instead.
    const Vector3 to = cast_to == Vector3() ? Vector3(0, 0.01f, 0) : cast_to;

    PhysicsDirectSpaceState::RayResult result;
    if (dss->intersect_ray(global_transform.origin, global_transform.xform(to), result, excluded_rids,
                           collision_mask, collide_with_bodies, collide_with_areas)) {
        colliding = true;
        hit_collider_id = result.collider_id;
        collision_point = result.position;
        collision_normal = result.normal;
        hit_shape = result.shape;
    } else {
        // Position and normal are not reset, so callers must check is_colliding before they use
        // them.
        colliding = false;
        hit_collider_id = 0;
        hit_shape = 0;
    }
}

// Use this to read a hit for a changed target, mask or transform without waiting for the next
// physics frame.
void RayCast::force_raycast_update() {
    _update_raycast_state();
}

Object *RayCast::get_collider() const {
    if (hit_collider_id == 0) {
        return nullptr;
    }
    // The collider is kept as an ID and looked up on each call, so one freed since the cast yields
    // null instead of a dangling pointer.
    return ObjectDB::get_instance(hit_collider_id);
}

void RayCast::add_exception_rid(const RID &p_rid) {
    excluded_rids.insert(p_rid);
}

void RayCast::add_exception(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    const CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_object);
    if (!collision_object) {
        return;
    }
    add_exception_rid(collision_object->get_rid());
}

void RayCast::remove_exception_rid(const RID &p_rid) {
    excluded_rids.erase(p_rid);
}

void RayCast::remove_exception(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    const CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_object);
    if (!collision_object) {
        return;
    }
    remove_exception_rid(collision_object->get_rid());
}

void RayCast::clear_exceptions() {
    excluded_rids.clear();
    // Clearing also took out the parent's RID, so it is put back here. Outside the tree this can
    // wait, since NOTIFICATION_ENTER_TREE inserts it.
    if (exclude_parent && is_inside_tree()) {
        _exclude_parent_rid(true);
    }
}

void RayCast::set_debug_shape_custom_color(const Color &p_color) {
    debug_shape_custom_color = p_color;
    // Before the material exists the stored colour is enough: the first rebuild makes the material
    // and applies it.
    if (debug_node_material.is_valid()) {
        update_debug_shape_material();
    }
}

void RayCast::update_debug_shape_material() {
    // Made once and then kept, even when the debug child goes. Both mesh surfaces refer to this
    // one material, so a new albedo shows without a rebuild.
    if (debug_node_material.is_null()) {
        Ref<SpatialMaterial> material;
        material.instance();
        material->set_flag(SpatialMaterial::FLAG_UNSHADED, true);
        material->set_feature(SpatialMaterial::FEATURE_TRANSPARENT, true);
        material->set_cull_mode(SpatialMaterial::CULL_DISABLED); // the ray stays visible from inside
        debug_node_material = material;
    }
    Color color = debug_shape_custom_color;
    if (color == Color(0, 0, 0, 1)) {
        // No custom colour: the tree's; outside a tree there is none to take, so keep the albedo.
        if (!is_inside_tree()) {
            return;
        }
        color = get_tree()->get_debug_collisions_color();
    }
    Ref<SpatialMaterial> material = debug_node_material;
    if (material.is_valid()) {
        material->set_albedo(color);
    }
}

void RayCast::set_cast_to(const Vector3 &p_point) {
    cast_to = p_point;
    if (debug_node) {
        _rebuild_debug_mesh();
    }
}

void RayCast::set_debug_shape_thickness(int p_thickness) {
    debug_shape_thickness = p_thickness;
    if (debug_node) {
        _rebuild_debug_mesh();
    }
}

void RayCast::_rebuild_debug_mesh() {
    // A disabled ray keeps whatever mesh it had; a changed cast_to or thickness shows only after a
    // rebuild while enabled.
    if (!enabled) {
        return;
    }
    if (!debug_node) {
        // The material has to exist before the surfaces below are given it.
        update_debug_shape_material();
        Ref<ArrayMesh> mesh;
        mesh.instance();
        MeshInstance *shape = memnew(MeshInstance);
        shape->set_mesh(mesh);
        // As a child of the ray, the shape follows its transform, so the vertices can use cast_to
        // in local space unchanged.
        add_child(shape);
        debug_node = shape;
    }
    MeshInstance *shape = Object::cast_to<MeshInstance>(debug_node);
    // get_debug_shape hands the child out, so its mesh may have been replaced; anything that is
    // not an ArrayMesh comes out null here and ends the rebuild.
    Ref<ArrayMesh> mesh = shape ? shape->get_mesh() : Ref<Mesh>();
    if (mesh.is_null()) {
        return;
    }

    debug_node_vertices.clear();
    debug_node_line_vertices.clear();
    // A zero cast_to has no direction to draw along: both vertex lists stay empty and the mesh
    // ends up without surfaces.
    if (cast_to != Vector3()) {
        debug_node_line_vertices.push_back(Vector3());
        debug_node_line_vertices.push_back(cast_to);
        if (debug_shape_thickness > 1) {
            const Vector3 dir = cast_to.normalized();
            // (-y, x, 0) is at right angles to dir but vanishes when dir runs along z, hence the
            // second form. For dir (0, -1, 0) the result is (1, 0, 0); for (0, 0, 1) it is (0, -1,
            // 0).
            const Vector3 perpendicular = Math::abs(dir.x) + Math::abs(dir.y) > 0.00001f
                                                  ? Vector3(-dir.y, dir.x, 0).normalized()
                                                  : Vector3(0, -dir.z, dir.y).normalized();
            // This is the distance from the axis to a corner: thickness 2 gives 0.02 at the origin
            // and about 0.0067 at the end point.
            const Vector3 p = perpendicular * (debug_shape_thickness / 100.0f);
            // Corners 0-3 ring the origin, 4-7 the end point a third as wide; the order walks the
            // frustum as one strip.
            const int corners[14] = {4, 5, 0, 1, 2, 5, 6, 4, 7, 0, 3, 2, 7, 6};
            // The 14 corners make 12 triangles, two for each of the six faces. k % 4 picks the
            // angle of 45, 135, 225 or 315 degrees; corner 5, for one, sits at 135 degrees around
            // the end point. Adding cast_to before rotating is fine because it lies on the
            // rotation axis and is left in place.
            for (int k : corners) {
                const Vector3 point = k < 4 ? p : p / 3.0f + cast_to;
                const float angle = float(Math_PI * (0.5 * (k % 4) + 0.25));
                debug_node_vertices.push_back(point.rotated(dir, angle));
            }
        }
    }

    // The old surfaces go first, so that the new ones are numbered from 0 and the material indices
    // below match.
    mesh->clear_surfaces();
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    int surface = 0;
    if (!debug_node_line_vertices.empty()) {
        arrays[Mesh::ARRAY_VERTEX] = debug_node_line_vertices;
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, arrays, Array(), 0);
        mesh->surface_set_material(0, debug_node_material);
        surface = 1;
    }
    // The same arrays are used again with only the vertex slot replaced. The strip is filled only
    // together with the line, so it becomes surface 1.
    if (!debug_node_vertices.empty()) {
        arrays[Mesh::ARRAY_VERTEX] = debug_node_vertices;
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLE_STRIP, arrays, Array(), 0);
        mesh->surface_set_material(surface, debug_node_material);
    }
}

void RayCast::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            set_physics_process_internal(enabled);
            // The flag is passed on rather than tested: when false, it takes out a RID left from
            // an earlier stay in the tree.
            _exclude_parent_rid(exclude_parent);
            break;
        case NOTIFICATION_EXIT_TREE:
            if (enabled) {
                set_physics_process_internal(false);
            }
            // A child still in the tree is deleted later through the queue, one already outside it
            // at once. Nulling the pointer stops the setters from touching the freed node and lets
            // a later rebuild start afresh.
            if (debug_node) {
                if (debug_node->is_inside_tree()) {
                    debug_node->queue_free();
                } else {
                    memdelete(debug_node);
                }
                debug_node = nullptr;
            }
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            if (enabled) {
                _update_raycast_state();
            }
            break;
        default:
            break;
    }
}

void RayCast::_bind_methods() {
    ClassDB::bind_method("set_enabled", &RayCast::set_enabled);
    ClassDB::bind_method("is_enabled", &RayCast::is_enabled);
    ClassDB::bind_method("set_cast_to", &RayCast::set_cast_to);
    ClassDB::bind_method("get_cast_to", &RayCast::get_cast_to);
    ClassDB::bind_method("is_colliding", &RayCast::is_colliding);
    ClassDB::bind_method("force_raycast_update", &RayCast::force_raycast_update);
    ClassDB::bind_method("get_collider", &RayCast::get_collider);
    ClassDB::bind_method("get_collider_shape", &RayCast::get_collider_shape);
    ClassDB::bind_method("get_collision_point", &RayCast::get_collision_point);
    ClassDB::bind_method("get_collision_normal", &RayCast::get_collision_normal);
    ClassDB::bind_method("add_exception_rid", &RayCast::add_exception_rid);
    ClassDB::bind_method("add_exception", &RayCast::add_exception);
    ClassDB::bind_method("remove_exception_rid", &RayCast::remove_exception_rid);
    ClassDB::bind_method("remove_exception", &RayCast::remove_exception);
    ClassDB::bind_method("clear_exceptions", &RayCast::clear_exceptions);
    ClassDB::bind_method("set_collision_mask", &RayCast::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &RayCast::get_collision_mask);
    ClassDB::bind_method("set_collision_mask_bit", &RayCast::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &RayCast::get_collision_mask_bit);
    ClassDB::bind_method("set_exclude_parent_body", &RayCast::set_exclude_parent_body);
    ClassDB::bind_method("get_exclude_parent_body", &RayCast::get_exclude_parent_body);
    ClassDB::bind_method("set_collide_with_areas", &RayCast::set_collide_with_areas);
    ClassDB::bind_method("is_collide_with_areas_enabled", &RayCast::is_collide_with_areas_enabled);
    ClassDB::bind_method("set_collide_with_bodies", &RayCast::set_collide_with_bodies);
    ClassDB::bind_method("is_collide_with_bodies_enabled", &RayCast::is_collide_with_bodies_enabled);
    ClassDB::bind_method("set_debug_shape_custom_color", &RayCast::set_debug_shape_custom_color);
    ClassDB::bind_method("get_debug_shape_custom_color", &RayCast::get_debug_shape_custom_color);
    ClassDB::bind_method("set_debug_shape_thickness", &RayCast::set_debug_shape_thickness);
    ClassDB::bind_method("get_debug_shape_thickness", &RayCast::get_debug_shape_thickness);

    // The properties refer to their accessors by the strings bound above, so renaming a method
    // means changing both places.
    const StringName ray_class = "RayCast";
    ClassDB::add_property(ray_class, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::BOOL, "exclude_parent"), "set_exclude_parent_body",
                          "get_exclude_parent_body");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::VECTOR3, "cast_to"), "set_cast_to", "get_cast_to");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property_group(ray_class, "Collide With", "collide_with");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::BOOL, "collide_with_areas", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collide_with_areas", "is_collide_with_areas_enabled");
    ClassDB::add_property(ray_class,
                          PropertyInfo(Variant::BOOL, "collide_with_bodies", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collide_with_bodies", "is_collide_with_bodies_enabled");
    ClassDB::add_property_group(ray_class, "Debug Shape", "debug_shape");
    ClassDB::add_property(ray_class, PropertyInfo(Variant::COLOR, "debug_shape_custom_color"),
                          "set_debug_shape_custom_color", "get_debug_shape_custom_color");
    // The range guides the editor only; a thickness of 1 or less from a script leaves just the
    // line.
    ClassDB::add_property(ray_class,
                          PropertyInfo(Variant::INT, "debug_shape_thickness", PROPERTY_HINT_RANGE, "1,5"),
                          "set_debug_shape_thickness", "get_debug_shape_thickness");
}
