/*
 * Mirrors a scene node onto one physics server object, picking the area_ or the body_ form of each
 * server call by the area flag. World, visibility and transform notifications drive the space, the
 * picking state and the pose, while setters forward their value as soon as it is stored. Shapes
 * live in a map of owners, and each record holds the index the server uses for that shape. Adding
 * and removing shapes must therefore change the map, the server list and total_subshapes together.
 * Pointer events go to the script first and then out as signals.
 */
#include "scene/3d/collision_object.h"

#include "core/object/script_language.h"
#include "scene/main/scene_string_names.h"
#include "servers/physics_server.h"

// The server object carries the node's instance id, so a physics report can be led back to this
// node through resolve_reported.
CollisionObject::CollisionObject(RID p_rid, bool p_area) : area(p_area), rid(p_rid) {
    // Asks for NOTIFICATION_TRANSFORM_CHANGED, on which _notification relies to forward moves to
    // the server.
    set_notify_transform(true);
    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (area) {
        ps->area_attach_object_instance_id(rid, get_instance_id());
    } else {
        // The body form of the server takes 32 bits; reports are checked against the RID
        // (resolve_reported) so a cut id never names the wrong object.
        ps->body_attach_object_instance_id(rid, (uint32_t)get_instance_id());
    }
}

CollisionObject::~CollisionObject() {
    // The server may already be gone when the node dies; the RID is then left alone.
    if (PhysicsServer::get_singleton()) {
        PhysicsServer::get_singleton()->free(rid);
    }
}

// Looks the id up first and then compares RIDs. An id of 0x100000005 sent through the 32-bit body
// form comes back as 5; if object 5 is a collision object with another RID, the answer is null.
// The comparison needs a valid p_rid; with a null one the object found is returned as it is.
Object *CollisionObject::resolve_reported(ObjectID p_id, const RID &p_rid) {
    Object *object = ObjectDB::get_instance(p_id);
    CollisionObject *collision_object = Object::cast_to<CollisionObject>(object);
    if (collision_object && p_rid.is_valid() && collision_object->get_rid() != p_rid) {
        return nullptr;
    }
    return object;
}

void CollisionObject::_send_transform(const Transform &p_transform) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (area) {
        ps->area_set_transform(rid, p_transform);
    } else {
        ps->body_set_state(rid, PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
    }
}

// The server gets the flag combined with visibility, so a hidden node with ray_pickable set is
// sent false, while the flag keeps the user's choice for when it is shown again. Outside the tree
// nothing is sent; entering a world calls this again and catches up.
void CollisionObject::_refresh_ray_pickable() {
    if (!is_inside_tree()) {
        return;
    }
    const bool pickable = ray_pickable && is_visible_in_tree();
    if (area) {
        PhysicsServer::get_singleton()->area_set_ray_pickable(rid, pickable);
    } else {
        PhysicsServer::get_singleton()->body_set_ray_pickable(rid, pickable);
    }
}

void CollisionObject::_notification(int p_what) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            // The pose goes out before the space is set, so the object is already in place when it
            // joins. This send does not look at skip_transform_updates, which holds back later
            // moves only.
            _send_transform(get_global_transform());
            Ref<World> world_ref = get_world();
            // Without a valid world the object stays out of any new space and its picking state is
            // not refreshed.
            ERR_FAIL_COND(!world_ref.is_valid());
            const RID space = world_ref->get_space();
            if (area) {
                ps->area_set_space(rid, space);
            } else {
                ps->body_set_space(rid, space);
            }
            _refresh_ray_pickable();
        } break;
        // A null space takes the object out of the simulation but does not free it. Its shapes,
        // layer and mask stay on the server object, so coming back needs just the pose, the space
        // and the picking state.
        case NOTIFICATION_EXIT_WORLD: {
            if (area) {
                ps->area_set_space(rid, RID());
            } else {
                ps->body_set_space(rid, RID());
            }
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            _refresh_ray_pickable();
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            if (skip_transform_updates) {
                return;
            }
            _send_transform(get_global_transform());
            refresh_debug_shape_transforms();
        } break;
        default:
            break;
    }
}

// Runs the script callback before the signal, both with the same five arguments. The call's result
// and error are not read, so a script without this callback does not keep the signal from going
// out.
void CollisionObject::_input_event(Node *p_camera, const Ref<InputEvent> &p_event, const Vector3 &p_position,
                                   const Vector3 &p_normal, int p_shape) {
    // The pointer forms: a null camera must not end the argument list.
    const Variant camera = p_camera, event = Variant(p_event.ptr()), position = p_position, normal = p_normal, shape = p_shape;
    // The array points at the locals above, which stay alive until both the script call and the
    // signal are done.
    const Variant *args[5] = {&camera, &event, &position, &normal, &shape};
    // Taken before the script runs, because the script may free this object and no member may be
    // touched after that. The id can still be looked up in ObjectDB without using this.
    const ObjectID self_id = get_instance_id();
    if (get_script_instance()) {
        Variant::CallError error;
        (void)get_script_instance()->call(SceneStringNames::get_singleton()->_input_event, args, 5, error);
        if (!ObjectDB::get_instance(self_id)) {
            return; // the script freed this object
        }
    }
    (void)emit_signal(SceneStringNames::get_singleton()->input_event, args, 5); // failed targets are reported
}

void CollisionObject::_mouse_enter() {
    const ObjectID self_id = get_instance_id();
    if (get_script_instance()) {
        Variant::CallError error;
        (void)get_script_instance()->call("_mouse_enter", nullptr, 0, error);
        // If the script freed this object, emitting the signal would use a dead this.
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
    (void)emit_signal(SceneStringNames::get_singleton()->mouse_entered); // failed targets are reported
}

void CollisionObject::_mouse_exit() {
    // Same order and same guard as _mouse_enter: keep the id, call the script, and go on to the
    // signal only if the object still lives.
    const ObjectID self_id = get_instance_id();
    if (get_script_instance()) {
        Variant::CallError error;
        (void)get_script_instance()->call("_mouse_exit", nullptr, 0, error);
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
    (void)emit_signal(SceneStringNames::get_singleton()->mouse_exited); // failed targets are reported
}

// Needs no tree check, unlike picking: the server object exists from construction, so a layer set
// before the node enters a world already reaches it.
void CollisionObject::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    if (area) {
        PhysicsServer::get_singleton()->area_set_collision_layer(rid, p_layer);
    } else {
        PhysicsServer::get_singleton()->body_set_collision_layer(rid, p_layer);
    }
}

void CollisionObject::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    if (area) {
        PhysicsServer::get_singleton()->area_set_collision_mask(rid, p_mask);
    } else {
        PhysicsServer::get_singleton()->body_set_collision_mask(rid, p_mask);
    }
}

// Goes through set_collision_layer so that the field and the server change together. With layer 1,
// setting bit 3 gives 1 | 8 = 9; clearing bit 0 then gives 9 & ~1 = 8.
void CollisionObject::set_collision_layer_bit(int p_bit, bool p_value) {
    // The range check must come before the shift, since shifting a 32-bit value by a negative
    // count or by 32 or more is undefined. The unsigned 1u keeps bit 31 well defined too.
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    const uint32_t bit = 1u << p_bit;
    set_collision_layer(p_value ? collision_layer | bit : collision_layer & ~bit);
}

bool CollisionObject::get_collision_layer_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision layer bit must be between 0 and 31 inclusive.");
    // The masked value turns into a bool, so layer 8 asked for bit 3 gives 8, which is true.
    return collision_layer & (1u << p_bit);
}

void CollisionObject::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    const uint32_t bit = 1u << p_bit;
    // With mask 5 (bits 0 and 2), clearing bit 2 gives 5 & ~4 = 1, and the setter sends the result
    // on.
    set_collision_mask(p_value ? collision_mask | bit : collision_mask & ~bit);
}

bool CollisionObject::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1u << p_bit);
}

// Before the node is in the tree this just stores the choice; NOTIFICATION_ENTER_WORLD sends it
// later.
void CollisionObject::set_ray_pickable(bool p_ray_pickable) {
    ray_pickable = p_ray_pickable;
    _refresh_ray_pickable();
}

// -- Shape owners -------------------------------------------------------------------------------------

uint32_t CollisionObject::create_shape_owner(Object *p_owner) {
    // The map is sorted by key, so back() holds the largest id. With owners 0, 1 and 2, removing 1
    // makes the next id 3, but removing 2 makes the next id 2 again. An id kept after its owner
    // was removed can therefore come to mean another owner.
    const uint32_t id = shapes.empty() ? 0 : shapes.back()->key() + 1;
    ShapeData data;
    // An id is stored instead of a pointer, so an owner that is freed later leaves no dangling
    // reference here.
    data.owner_id = p_owner ? p_owner->get_instance_id() : 0;
    shapes[id] = data;
    return id;
}

void CollisionObject::remove_shape_owner(uint32_t owner) {
    ERR_FAIL_COND(!shapes.has(owner));
    // Shapes must go while the entry still exists. Erasing it first would leave them on the server
    // with indices no owner holds, and total_subshapes would stay too high.
    shape_owner_clear_shapes(owner);
    shapes.erase(owner);
}

// Appends the ids in ascending order and does not clear what the list already holds.
void CollisionObject::get_shape_owners(List<uint32_t> *r_owners) {
    for (Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        r_owners->push_back(E->key());
    }
}

// The Array form of get_shape_owners for scripts, bound under that name.
Array CollisionObject::_get_shape_owners() {
    Array owners;
    for (Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        (void)owners.push_back(E->key()); // only fails on memory exhaustion
    }
    return owners;
}

void CollisionObject::shape_owner_set_transform(uint32_t p_owner, const Transform &p_transform) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ShapeData &sd = shapes[p_owner];
    // Stored even when the owner has no shapes yet, because shape_owner_add_shape hands this
    // transform to the server with each new shape.
    sd.transform = p_transform;
    PhysicsServer *ps = PhysicsServer::get_singleton();
    for (int i = 0; i < sd.shapes.size(); i++) {
        if (area) {
            // The server wants its own index for the shape, not the position i in this owner's
            // list; the two differ as soon as several owners hold shapes.
            ps->area_set_shape_transform(rid, sd.shapes[i].index, p_transform);
        } else {
            ps->body_set_shape_transform(rid, sd.shapes[i].index, p_transform);
        }
    }
}

Transform CollisionObject::shape_owner_get_transform(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), Transform());
    return shapes[p_owner].transform;
}

Object *CollisionObject::shape_owner_get_owner(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), nullptr);
    return ObjectDB::get_instance(shapes[p_owner].owner_id);
}

void CollisionObject::shape_owner_set_disabled(uint32_t p_owner, bool p_disabled) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ShapeData &sd = shapes[p_owner];
    // An unchanged flag needs no server calls: the present shapes already have it, and new ones
    // receive it when they are added.
    if (sd.disabled == p_disabled) {
        return;
    }
    sd.disabled = p_disabled;
    PhysicsServer *ps = PhysicsServer::get_singleton();
    for (int i = 0; i < sd.shapes.size(); i++) {
        if (area) {
            ps->area_set_shape_disabled(rid, sd.shapes[i].index, p_disabled);
        } else {
            ps->body_set_shape_disabled(rid, sd.shapes[i].index, p_disabled);
        }
    }
}

bool CollisionObject::is_shape_owner_disabled(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), false);
    return shapes[p_owner].disabled;
}

// Both checks come before any change, so a failed call leaves the map and the server as they were.
void CollisionObject::shape_owner_add_shape(uint32_t p_owner, const Ref<Shape> &p_shape) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ERR_FAIL_COND(p_shape.is_null());
    ShapeData &sd = shapes[p_owner];
    ShapeData::ShapeBase s;
    // The server appends, so the new index equals the count so far. If owner 0 holds 0 and 1 and
    // owner 1 holds 2, another shape for owner 0 gets 3; the indices of one owner need not be
    // adjacent.
    s.index = total_subshapes;
    s.shape = p_shape;
    if (area) {
        PhysicsServer::get_singleton()->area_add_shape(rid, p_shape->get_rid(), sd.transform, sd.disabled);
    } else {
        PhysicsServer::get_singleton()->body_add_shape(rid, p_shape->get_rid(), sd.transform, sd.disabled);
    }
    sd.shapes.push_back(s);
    total_subshapes++;
}

int CollisionObject::shape_owner_get_shape_count(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), 0);
    return shapes[p_owner].shapes.size();
}

// p_shape is a position in this owner's list, from 0 to its count minus 1, not a server index. An
// unknown owner or position is reported and gives a null reference.
Ref<Shape> CollisionObject::shape_owner_get_shape(uint32_t p_owner, int p_shape) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), Ref<Shape>());
    ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), Ref<Shape>());
    return shapes[p_owner].shapes[p_shape].shape;
}

// Turns a position within an owner into the server index, the reverse direction of
// shape_find_owner. The result holds only until a shape with a lower index is removed; failures
// give -1.
int CollisionObject::shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), -1);
    ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), -1);
    return shapes[p_owner].shapes[p_shape].index;
}

void CollisionObject::shape_owner_remove_shape(uint32_t p_owner, int p_shape) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ERR_FAIL_INDEX(p_shape, shapes[p_owner].shapes.size());
    // Copied out before the record is erased, since the renumbering below still compares against
    // it.
    const int index_to_remove = shapes[p_owner].shapes[p_shape].index;
    if (area) {
        PhysicsServer::get_singleton()->area_remove_shape(rid, index_to_remove);
    } else {
        PhysicsServer::get_singleton()->body_remove_shape(rid, index_to_remove);
    }
    shapes[p_owner].shapes.remove(p_shape);
    // The server closed the gap: everything behind the removed shape moved down by one.
    for (Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        // All owners are visited, not just this one. Say owner 0 holds 0 and 3 and owner 1 holds 1
        // and 2: removing index 1 turns 2 into 1 and 3 into 2, leaving owner 0 with 0 and 2, owner
        // 1 with 1, and a total of 3. Skipping this step would send later transform and disable
        // calls to the wrong shapes.
        for (int i = 0; i < E->get().shapes.size(); i++) {
            if (E->get().shapes[i].index > index_to_remove) {
                E->get().shapes.write[i].index -= 1;
            }
        }
    }
    total_subshapes--;
}

void CollisionObject::shape_owner_clear_shapes(uint32_t p_owner) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    // Position 0 is removed each time because the rest of the list moves down; counting a position
    // upwards would skip shapes. The count is read again on each pass, so an owner without shapes
    // ends the loop at once.
    while (shape_owner_get_shape_count(p_owner) > 0) {
        shape_owner_remove_shape(p_owner, 0);
    }
}

// Searches the owners one by one for the server index, so the cost grows with the number of
// shapes.
uint32_t CollisionObject::shape_find_owner(int p_shape_index) const {
    ERR_FAIL_INDEX_V(p_shape_index, total_subshapes, 0xFFFFFFFF);
    for (const Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        for (int i = 0; i < E->get().shapes.size(); i++) {
            if (E->get().shapes[i].index == p_shape_index) {
                return E->key();
            }
        }
    }
    // Reached when an index lies within the total but no owner holds it, which cannot happen while
    // add and remove keep the indices consecutive. The value equals the 0xFFFFFFFF returned for an
    // index out of range.
    ERR_FAIL_V_MSG((4294967295U), "Can't find owner for shape index " + itos(p_shape_index) + ".");
}

String CollisionObject::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    if (shapes.empty() && warning != String()) {
        warning += "\n\n"; // the own text is empty in this build
    }
    return warning;
}

void CollisionObject::_bind_methods() {
    ClassDB::bind_method("set_collision_layer", &CollisionObject::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &CollisionObject::get_collision_layer);
    ClassDB::bind_method("set_collision_mask", &CollisionObject::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &CollisionObject::get_collision_mask);
    ClassDB::bind_method("set_collision_layer_bit", &CollisionObject::set_collision_layer_bit);
    ClassDB::bind_method("get_collision_layer_bit", &CollisionObject::get_collision_layer_bit);
    ClassDB::bind_method("set_collision_mask_bit", &CollisionObject::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &CollisionObject::get_collision_mask_bit);
    ClassDB::bind_method("set_ray_pickable", &CollisionObject::set_ray_pickable);
    ClassDB::bind_method("is_ray_pickable", &CollisionObject::is_ray_pickable);
    ClassDB::bind_method("set_capture_input_on_drag", &CollisionObject::set_capture_input_on_drag);
    ClassDB::bind_method("get_capture_input_on_drag", &CollisionObject::get_capture_input_on_drag);
    ClassDB::bind_method("get_rid", &CollisionObject::get_rid);
    ClassDB::bind_method("create_shape_owner", &CollisionObject::create_shape_owner);
    ClassDB::bind_method("remove_shape_owner", &CollisionObject::remove_shape_owner);
    // Binds the Array form, because a List pointer cannot be passed to a script.
    ClassDB::bind_method("get_shape_owners", &CollisionObject::_get_shape_owners);
    ClassDB::bind_method("shape_owner_set_transform", &CollisionObject::shape_owner_set_transform);
    ClassDB::bind_method("shape_owner_get_transform", &CollisionObject::shape_owner_get_transform);
    ClassDB::bind_method("shape_owner_get_owner", &CollisionObject::shape_owner_get_owner);
    ClassDB::bind_method("shape_owner_set_disabled", &CollisionObject::shape_owner_set_disabled);
    ClassDB::bind_method("is_shape_owner_disabled", &CollisionObject::is_shape_owner_disabled);
    ClassDB::bind_method("shape_owner_add_shape", &CollisionObject::shape_owner_add_shape);
    ClassDB::bind_method("shape_owner_get_shape_count", &CollisionObject::shape_owner_get_shape_count);
    ClassDB::bind_method("shape_owner_get_shape", &CollisionObject::shape_owner_get_shape);
    ClassDB::bind_method("shape_owner_get_shape_index", &CollisionObject::shape_owner_get_shape_index);
    ClassDB::bind_method("shape_owner_remove_shape", &CollisionObject::shape_owner_remove_shape);
    ClassDB::bind_method("shape_owner_clear_shapes", &CollisionObject::shape_owner_clear_shapes);
    ClassDB::bind_method("shape_find_owner", &CollisionObject::shape_find_owner);
    ClassDB::bind_method("_update_debug_shapes", &CollisionObject::_update_debug_shapes);
    ClassDB::bind_method("_shape_changed", &CollisionObject::_shape_changed);

    const StringName collision_object = "CollisionObject";
    // The argument order must match the array built in _input_event: camera, event, position,
    // normal, shape index.
    ClassDB::add_signal(collision_object,
                        MethodInfo("input_event",
                                   PropertyInfo(Variant::OBJECT, "camera", PROPERTY_HINT_RESOURCE_TYPE, "Node"),
                                   PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent"),
                                   PropertyInfo(Variant::VECTOR3, "position"), PropertyInfo(Variant::VECTOR3, "normal"),
                                   PropertyInfo(Variant::INT, "shape_idx")));
    ClassDB::add_signal(collision_object, MethodInfo("mouse_entered"));
    ClassDB::add_signal(collision_object, MethodInfo("mouse_exited"));

    // A group covers the properties added after it whose names start with its prefix, so the order
    // of these calls matters.
    ClassDB::add_property_group(collision_object, "Collision", "collision_");
    ClassDB::add_property(collision_object,
                          PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    ClassDB::add_property(collision_object, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property_group(collision_object, "Input", "input_");
    // The property carries the input_ prefix for its group while its methods do not; the setter
    // and getter strings must match names bound above.
    ClassDB::add_property(collision_object, PropertyInfo(Variant::BOOL, "input_ray_pickable"), "set_ray_pickable",
                          "is_ray_pickable");
    ClassDB::add_property(collision_object, PropertyInfo(Variant::BOOL, "input_capture_on_drag"),
                          "set_capture_input_on_drag", "get_capture_input_on_drag");
}
