/*
 * Keeps one physics server object, an area or a body, in step with a scene node. Notifications
 * send its transform, put it in the world's space and tie it to a canvas layer; the setters store
 * a value on the node first and then pass it on, so the node keeps its settings even with no
 * server. Shapes are grouped under owner ids, but the server knows them by one flat index across
 * all owners, so adding and removing must keep the numbering equal on both sides. The input
 * handlers call the script first and then emit the matching signal.
 */
#include "scene/2d/collision_object_2d.h"

#include "core/object/script_language.h"
#include "scene/main/canvas_layer.h"
#include "servers/physics_2d_server.h"

namespace {

// Looked up on each use and possibly null, which is why the callers test it before sending
// anything.
Physics2DServer *ps() {
    return Physics2DServer::get_singleton();
}

} // namespace

// Takes over p_rid, which the destructor frees. p_area selects the area or the body family of
// server calls, so it must match the kind of object behind the rid.
CollisionObject2D::CollisionObject2D(RID p_rid, bool p_area) : area(p_area), rid(p_rid) {
    // The base class queues NOTIFICATION_TRANSFORM_CHANGED only for items that asked for it;
    // without this, moves made after entering the tree would not reach the server.
    set_notify_transform(true);
    if (!ps()) {
        return;
    }
    if (area) {
        ps()->area_attach_object_instance_id(rid, get_instance_id());
    } else {
        ps()->body_attach_object_instance_id(rid, get_instance_id());
    }
}

CollisionObject2D::~CollisionObject2D() {
    if (rid.is_valid() && ps()) {
        ps()->free(rid);
    }
}

// Sends the global transform, so a move of a parent item counts as much as one of the node itself.
void CollisionObject2D::_send_transform() {
    if (!ps()) {
        return;
    }
    const Transform2D xform = get_global_transform();
    if (area) {
        ps()->area_set_transform(rid, xform);
    } else {
        ps()->body_set_state(rid, Physics2DServer::BODY_STATE_TRANSFORM, xform);
    }
}

// The server gets the node's own setting combined with visibility: pickable on a hidden node is
// sent as false. Outside the tree nothing is sent, but entering the tree calls this again, so a
// setting changed in between takes effect then.
void CollisionObject2D::_update_pickable() {
    if (!is_inside_tree() || !ps()) {
        return;
    }
    const bool value = pickable && is_visible_in_tree();
    if (area) {
        ps()->area_set_pickable(rid, value);
    } else {
        ps()->body_set_pickable(rid, value);
    }
}

void CollisionObject2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Sent before the space is set, so the object joins the space where the node stands
            // and not at an older position.
            _send_transform();
            Ref<World2D> world_ref = get_world_2d();
            // Without a world there is no space to join, and the pickable update is skipped too.
            ERR_FAIL_COND(!world_ref.is_valid());
            if (ps()) {
                const RID space = world_ref->get_space();
                if (area) {
                    ps()->area_set_space(rid, space);
                } else {
                    ps()->body_set_space(rid, space);
                }
            }
            _update_pickable();
        } break;
        case NOTIFICATION_ENTER_CANVAS: {
            if (!ps()) {
                break;
            }
            // 0 means that no canvas layer lies above and the item draws into the viewport's own
            // canvas.
            const ObjectID layer_id = get_canvas_layer() ? get_canvas_layer()->get_instance_id() : 0;
            if (area) {
                ps()->area_attach_canvas_instance_id(rid, layer_id);
            } else {
                ps()->body_attach_canvas_instance_id(rid, layer_id);
            }
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            _update_pickable();
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            // A change that arrives while the flag is set is dropped, not postponed: the server
            // next hears of the transform at a later change with the flag clear, or on entering
            // the tree.
            if (!ignore_transform_changes) {
                _send_transform();
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (!ps()) {
                break;
            }
            // An empty RID takes the object out of its space. The object itself lives on until the
            // destructor, so the node can enter a tree again with its shapes and layers in place.
            if (area) {
                ps()->area_set_space(rid, RID());
            } else {
                ps()->body_set_space(rid, RID());
            }
        } break;
        case NOTIFICATION_EXIT_CANVAS: {
            if (!ps()) {
                break;
            }
            if (area) {
                ps()->area_attach_canvas_instance_id(rid, 0);
            } else {
                ps()->body_attach_canvas_instance_id(rid, 0);
            }
        } break;
        default:
            break;
    }
}

// -- Layers -----------------------------------------------------------------------------------------

void CollisionObject2D::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    if (!ps()) {
        return;
    }
    if (area) {
        ps()->area_set_collision_layer(rid, p_layer);
    } else {
        ps()->body_set_collision_layer(rid, p_layer);
    }
}

void CollisionObject2D::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    if (!ps()) {
        return;
    }
    if (area) {
        ps()->area_set_collision_mask(rid, p_mask);
    } else {
        ps()->body_set_collision_mask(rid, p_mask);
    }
}

// Changes one bit and goes through set_collision_layer, so the stored value and the server's
// change together. Layer 1 with bit 3 set becomes 1 | 8 = 9; clearing bit 3 again gives 9 & ~8 =
// 1.
void CollisionObject2D::set_collision_layer_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    uint32_t layer = collision_layer;
    if (p_value) {
        // The unsigned 1U keeps the shift well defined for bit 31.
        layer |= 1U << p_bit;
    } else {
        layer &= ~(1U << p_bit);
    }
    set_collision_layer(layer);
}

bool CollisionObject2D::get_collision_layer_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision layer bit must be between 0 and 31 inclusive.");
    // Any non-zero result converts to true: layer 9 and bit 3 give 8, hence true, while bit 1
    // gives 0.
    return collision_layer & (1U << p_bit);
}

// Works as the layer version does: with mask 6, clearing bit 1 leaves 6 & ~2 = 4. A bit outside 0
// to 31 is reported and changes nothing.
void CollisionObject2D::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    uint32_t mask = collision_mask;
    if (p_value) {
        mask |= 1U << p_bit;
    } else {
        mask &= ~(1U << p_bit);
    }
    set_collision_mask(mask);
}

bool CollisionObject2D::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1U << p_bit);
}

void CollisionObject2D::set_pickable(bool p_enabled) {
    if (pickable == p_enabled) {
        return;
    }
    pickable = p_enabled;
    _update_pickable();
}

// -- Picking ----------------------------------------------------------------------------------------

void CollisionObject2D::_input_event(Node *p_viewport, const Ref<InputEvent> &p_event, int p_shape) {
    // Kept in a local because the script call may free this object, after which no member may be
    // read; the test before the signal relies on this copy.
    const ObjectID self_id = get_instance_id();
    if (get_script_instance()) {
        const Variant viewport = p_viewport;
        const Variant event = p_event.ptr();
        const Variant shape = p_shape;
        // The array holds pointers to the three locals above, so they have to stay alive until the
        // call returns.
        const Variant *args[3] = {&viewport, &event, &shape};
        Variant::CallError error;
        // The error is not read, so a failed script call does not hold back the signal.
        get_script_instance()->call("_input_event", args, 3, error);
    }
    if (ObjectDB::get_instance(self_id)) {
        (void)emit_signal("input_event", p_viewport, p_event.ptr(), p_shape);
    }
}

// Follows the order and the guard of _input_event: the script first, then the signal if this
// object still exists.
void CollisionObject2D::_mouse_enter() {
    const ObjectID self_id = get_instance_id();
    if (get_script_instance()) {
        Variant::CallError error;
        get_script_instance()->call("_mouse_enter", nullptr, 0, error);
    }
    if (ObjectDB::get_instance(self_id)) {
        (void)emit_signal("mouse_entered");
    }
}

void CollisionObject2D::_mouse_exit() {
    const ObjectID self_id = get_instance_id();
    if (get_script_instance()) {
        Variant::CallError error;
        get_script_instance()->call("_mouse_exit", nullptr, 0, error);
    }
    if (ObjectDB::get_instance(self_id)) {
        (void)emit_signal("mouse_exited");
    }
}

// -- Shape owners -----------------------------------------------------------------------------------

uint32_t CollisionObject2D::create_shape_owner(Object *p_owner) {
    ShapeData sd;
    // Counts on from the highest key of the ordered map. With ids 0 and 2 in use the next is 3, so
    // gaps are not filled; but once the highest owner is removed its id can come back: with only 0
    // left, the next is 1.
    const uint32_t id = shapes.empty() ? 0 : shapes.back()->key() + 1;
    // The owner is remembered by id and not by pointer, so it may be freed without notice to this
    // object; 0 records that none was given.
    sd.owner_id = p_owner ? p_owner->get_instance_id() : 0;
    shapes.insert(id, sd);
    return id;
}

void CollisionObject2D::remove_shape_owner(uint32_t owner) {
    ERR_FAIL_COND(!shapes.has(owner));
    // Has to precede the erase: it looks the owner up in the map, takes its shapes off the server
    // and renumbers those of the other owners.
    shape_owner_clear_shapes(owner);
    shapes.erase(owner);
}

void CollisionObject2D::get_shape_owners(List<uint32_t> *r_owners) const {
    for (const Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        r_owners->push_back(E->key());
    }
}

// Script-facing form of get_shape_owners, with the ids in ascending order. The cast to int64_t
// holds every uint32_t id without making it negative.
Array CollisionObject2D::_get_shape_owners() const {
    Array owners;
    for (const Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        (void)owners.push_back((int64_t)E->key());
    }
    return owners;
}

void CollisionObject2D::shape_owner_set_transform(uint32_t p_owner, const Transform2D &p_transform) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ShapeData &sd = shapes[p_owner];
    // Also serves shapes added later, since shape_owner_add_shape passes the stored transform
    // along; the loop below handles those already present.
    sd.xform = p_transform;
    if (!ps()) {
        return;
    }
    // The server is addressed by the stored flat index and not by i, because the shapes of one
    // owner need not be numbered consecutively.
    for (int i = 0; i < sd.shapes.size(); i++) {
        if (area) {
            ps()->area_set_shape_transform(rid, sd.shapes[i].index, p_transform);
        } else {
            ps()->body_set_shape_transform(rid, sd.shapes[i].index, p_transform);
        }
    }
}

Transform2D CollisionObject2D::shape_owner_get_transform(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), Transform2D());
    return shapes[p_owner].xform;
}

Object *CollisionObject2D::shape_owner_get_owner(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), nullptr);
    // The lookup by id gives null once the owner has been freed, so callers must test the result.
    return ObjectDB::get_instance(shapes[p_owner].owner_id);
}

// Disabled shapes stay registered, so unlike removal this leaves every index as it was. A shape
// added while the owner is disabled starts out disabled.
void CollisionObject2D::shape_owner_set_disabled(uint32_t p_owner, bool p_disabled) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ShapeData &sd = shapes[p_owner];
    sd.disabled = p_disabled;
    if (!ps()) {
        return;
    }
    for (int i = 0; i < sd.shapes.size(); i++) {
        if (area) {
            ps()->area_set_shape_disabled(rid, sd.shapes[i].index, p_disabled);
        } else {
            ps()->body_set_shape_disabled(rid, sd.shapes[i].index, p_disabled);
        }
    }
}

bool CollisionObject2D::is_shape_owner_disabled(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), false);
    return shapes[p_owner].disabled;
}

void CollisionObject2D::shape_owner_set_one_way_collision(uint32_t p_owner, bool p_enable) {
    if (area) {
        return; // one-way collision is a body setting
    }
    ERR_FAIL_COND(!shapes.has(p_owner));
    ShapeData &sd = shapes[p_owner];
    sd.one_way_collision = p_enable;
    if (!ps()) {
        return;
    }
    // The server call takes the flag and the margin together, so a change of one sends the stored
    // value of the other again.
    for (int i = 0; i < sd.shapes.size(); i++) {
        ps()->body_set_shape_as_one_way_collision(rid, sd.shapes[i].index, sd.one_way_collision,
                                                  sd.one_way_collision_margin);
    }
}

bool CollisionObject2D::is_shape_owner_one_way_collision_enabled(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), false);
    return shapes[p_owner].one_way_collision;
}

void CollisionObject2D::shape_owner_set_one_way_collision_margin(uint32_t p_owner, float p_margin) {
    // The area test comes before the owner check, so on an area the call is ignored without an
    // error even for an unknown id, and the stored margin stays as it was.
    if (area) {
        return;
    }
    ERR_FAIL_COND(!shapes.has(p_owner));
    ShapeData &sd = shapes[p_owner];
    sd.one_way_collision_margin = p_margin;
    if (!ps()) {
        return;
    }
    for (int i = 0; i < sd.shapes.size(); i++) {
        ps()->body_set_shape_as_one_way_collision(rid, sd.shapes[i].index, sd.one_way_collision,
                                                  sd.one_way_collision_margin);
    }
}

float CollisionObject2D::get_shape_owner_one_way_collision_margin(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), 0);
    return shapes[p_owner].one_way_collision_margin;
}

void CollisionObject2D::shape_owner_add_shape(uint32_t p_owner, const Ref<Shape2D> &p_shape) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    // A null shape is refused before any state changes, as its rid is needed for the server call.
    ERR_FAIL_COND(p_shape.is_null());
    ShapeData &sd = shapes[p_owner];
    ShapeData::Shape s;
    // The next flat index, which relies on the server appending new shapes at the end. If owner 0
    // holds indices 0 and 1 and owner 1 adds a shape, that one gets 2; a further shape for owner 0
    // gets 3, leaving owner 0 with 0, 1 and 3.
    s.index = total_subshapes;
    s.shape = p_shape;
    if (ps()) {
        if (area) {
            ps()->area_add_shape(rid, p_shape->get_rid(), sd.xform, sd.disabled);
        } else {
            ps()->body_add_shape(rid, p_shape->get_rid(), sd.xform, sd.disabled);
        }
    }
    sd.shapes.push_back(s);
    total_subshapes++;
}

int CollisionObject2D::shape_owner_get_shape_count(uint32_t p_owner) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), 0);
    return shapes[p_owner].shapes.size();
}

Ref<Shape2D> CollisionObject2D::shape_owner_get_shape(uint32_t p_owner, int p_shape) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), Ref<Shape2D>());
    ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), Ref<Shape2D>());
    return shapes[p_owner].shapes[p_shape].shape;
}

// Translates a position within one owner into the flat index; for an owner holding 0, 1 and 3,
// position 2 gives 3. An unknown owner or position gives -1. Don't keep the result across a
// removal, which may renumber it.
int CollisionObject2D::shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const {
    ERR_FAIL_COND_V(!shapes.has(p_owner), -1);
    ERR_FAIL_INDEX_V(p_shape, shapes[p_owner].shapes.size(), -1);
    return shapes[p_owner].shapes[p_shape].index;
}

void CollisionObject2D::shape_owner_remove_shape(uint32_t p_owner, int p_shape) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    ERR_FAIL_INDEX(p_shape, shapes[p_owner].shapes.size());

    // Read before the record goes, since both the server call and the renumbering need it.
    const int index_to_remove = shapes[p_owner].shapes[p_shape].index;
    if (ps()) {
        if (area) {
            ps()->area_remove_shape(rid, index_to_remove);
        } else {
            ps()->body_remove_shape(rid, index_to_remove);
        }
    }
    shapes[p_owner].shapes.remove(p_shape);

    // Closes the gap for all owners, because the numbering is shared. With owner 0 holding 0, 1
    // and 3 and owner 1 holding 2, removing index 1 leaves owner 0 with 0 and 2 and owner 1 with
    // 1.
    for (Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        for (int i = 0; i < E->get().shapes.size(); i++) {
            if (E->get().shapes[i].index > index_to_remove) {
                E->get().shapes.write[i].index -= 1;
            }
        }
    }
    // Keeps the indices running from 0 to total_subshapes - 1: after four shapes become three, the
    // next one added gets index 3.
    total_subshapes--;
}

void CollisionObject2D::shape_owner_clear_shapes(uint32_t p_owner) {
    ERR_FAIL_COND(!shapes.has(p_owner));
    // Removes position 0 each time, because the rest move down, and reads the count afresh. The
    // owner itself stays, now empty.
    while (shape_owner_get_shape_count(p_owner) > 0) {
        shape_owner_remove_shape(p_owner, 0);
    }
}

// The reverse of shape_owner_get_shape_index. It searches every owner, as a flat index alone does
// not tell whose it is; an index outside the current count is an error and gives NO_OWNER.
uint32_t CollisionObject2D::shape_find_owner(int p_shape_index) const {
    ERR_FAIL_INDEX_V(p_shape_index, total_subshapes, NO_OWNER);
    for (const Map<uint32_t, ShapeData>::Element *E = shapes.front(); E; E = E->next()) {
        for (int i = 0; i < E->get().shapes.size(); i++) {
            if (E->get().shapes[i].index == p_shape_index) {
                return E->key();
            }
        }
    }
    // Reached only if the stored indices have gaps, which the renumbering on removal is there to
    // prevent.
    ERR_FAIL_V_MSG((4294967295U), "Can't find owner for shape index " + itos(p_shape_index) + ".");
}

String CollisionObject2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    if (shapes.empty()) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void CollisionObject2D::_bind_methods() {
    ClassDB::bind_method("get_rid", &CollisionObject2D::get_rid);
    ClassDB::bind_method("set_collision_layer", &CollisionObject2D::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &CollisionObject2D::get_collision_layer);
    ClassDB::bind_method("set_collision_mask", &CollisionObject2D::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &CollisionObject2D::get_collision_mask);
    ClassDB::bind_method("set_collision_layer_bit", &CollisionObject2D::set_collision_layer_bit);
    ClassDB::bind_method("get_collision_layer_bit", &CollisionObject2D::get_collision_layer_bit);
    ClassDB::bind_method("set_collision_mask_bit", &CollisionObject2D::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &CollisionObject2D::get_collision_mask_bit);
    ClassDB::bind_method("set_pickable", &CollisionObject2D::set_pickable);
    ClassDB::bind_method("is_pickable", &CollisionObject2D::is_pickable);
    ClassDB::bind_method("create_shape_owner", &CollisionObject2D::create_shape_owner);
    ClassDB::bind_method("remove_shape_owner", &CollisionObject2D::remove_shape_owner);
    // Scripts get the form that returns an Array, under the plain name, because the other one
    // fills a list through a pointer.
    ClassDB::bind_method("get_shape_owners", &CollisionObject2D::_get_shape_owners);
    ClassDB::bind_method("shape_owner_set_transform", &CollisionObject2D::shape_owner_set_transform);
    ClassDB::bind_method("shape_owner_get_transform", &CollisionObject2D::shape_owner_get_transform);
    ClassDB::bind_method("shape_owner_get_owner", &CollisionObject2D::shape_owner_get_owner);
    ClassDB::bind_method("shape_owner_set_disabled", &CollisionObject2D::shape_owner_set_disabled);
    ClassDB::bind_method("is_shape_owner_disabled", &CollisionObject2D::is_shape_owner_disabled);
    ClassDB::bind_method("shape_owner_set_one_way_collision", &CollisionObject2D::shape_owner_set_one_way_collision);
    ClassDB::bind_method("is_shape_owner_one_way_collision_enabled",
                         &CollisionObject2D::is_shape_owner_one_way_collision_enabled);
    ClassDB::bind_method("shape_owner_set_one_way_collision_margin",
                         &CollisionObject2D::shape_owner_set_one_way_collision_margin);
    ClassDB::bind_method("get_shape_owner_one_way_collision_margin",
                         &CollisionObject2D::get_shape_owner_one_way_collision_margin);
    ClassDB::bind_method("shape_owner_add_shape", &CollisionObject2D::shape_owner_add_shape);
    ClassDB::bind_method("shape_owner_get_shape_count", &CollisionObject2D::shape_owner_get_shape_count);
    ClassDB::bind_method("shape_owner_get_shape", &CollisionObject2D::shape_owner_get_shape);
    ClassDB::bind_method("shape_owner_get_shape_index", &CollisionObject2D::shape_owner_get_shape_index);
    ClassDB::bind_method("shape_owner_remove_shape", &CollisionObject2D::shape_owner_remove_shape);
    ClassDB::bind_method("shape_owner_clear_shapes", &CollisionObject2D::shape_owner_clear_shapes);
    ClassDB::bind_method("shape_find_owner", &CollisionObject2D::shape_find_owner);

    const StringName object_class = "CollisionObject2D";
    // The name and the argument order have to match the emit_signal call in _input_event.
    ClassDB::add_signal(object_class,
                        MethodInfo("input_event",
                                   PropertyInfo(Variant::OBJECT, "viewport", PROPERTY_HINT_RESOURCE_TYPE, "Node"),
                                   PropertyInfo(Variant::OBJECT, "event", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent"),
                                   PropertyInfo(Variant::INT, "shape_idx")));
    ClassDB::add_signal(object_class, MethodInfo("mouse_entered"));
    ClassDB::add_signal(object_class, MethodInfo("mouse_exited"));

    ClassDB::add_property_group(object_class, "Collision", "collision_");
    // Accessors are given by their bound names, so renaming one means changing both its binding
    // and its property.
    ClassDB::add_property(object_class, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    ClassDB::add_property(object_class, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property_group(object_class, "Input", "input_");
    // The property carries the group's input_ prefix, while its accessors are bound without it.
    ClassDB::add_property(object_class, PropertyInfo(Variant::BOOL, "input_pickable"), "set_pickable",
                          "is_pickable");
}
