/*
 * Holds an area's settings and gathers what its pairs see into enter and leave reports. Pairs call
 * the add and remove methods, which adjust a net count per pair of shapes and put the area on its
 * space's query list; call_queries later turns those counts into callbacks. Moves and shape
 * changes go through a second list, the space's moved list. The callback setters and the override
 * mode setter take the shapes out while the old setting still holds, and only then store the new
 * one.
 */
#include "servers/physics/area_sw.h"

#include "servers/physics/body_sw.h"
#include "servers/physics/space_sw.h"

AreaSW::AreaSW() : CollisionObjectSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
    _set_static(true);
}

AreaSW::~AreaSW() {}

void AreaSW::set_transform(const Transform &p_transform) {
    // However often the area moves while it is on the list, it is there once; without a space
    // there is no list to join.
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
    _set_transform(p_transform);
    _set_inv_transform(p_transform.affine_inverse());
}

void AreaSW::set_space(SpaceSW *p_space) {
    SpaceSW *old = get_space();
    // Leaving unpairs everything, which queues reports on the old space: they go with it.
    _set_space(p_space);
    if (old) {
        // Tested only after _set_space, because the unpairing in there can put the area on this
        // list. Left linked, the old space would still reach an area that is no longer in it.
        if (monitor_query_list.in_list()) {
            old->area_remove_from_monitor_query_list(&monitor_query_list);
        }
        if (moved_list.in_list()) {
            old->area_remove_from_moved_list(&moved_list);
        }
    }
    // The leave counts from the unpairing belong to the old space; kept, they would go out with
    // the first report made in the new one.
    monitored_bodies.clear();
    monitored_areas.clear();
}

void AreaSW::set_monitor_callback(ObjectID p_id, const StringName &p_method) {
    // With the same receiver only the method name changes: pairs and pending counts stay, and
    // those counts are reported to the new method.
    if (p_id == monitor_callback_id) {
        monitor_callback_method = p_method;
        return;
    }
    // Must run before the id changes: a pair that ends here asks has_monitor_callback whether to
    // take its body back out, and has to get the answer that held when it added it.
    _unregister_shapes();
    monitor_callback_id = p_id;
    monitor_callback_method = p_method;
    // Drops counts gathered under the old receiver, so the new one is not told that something left
    // which it never saw enter.
    monitored_bodies.clear();
    monitored_areas.clear();
    _shape_changed();
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
}

void AreaSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
    if (p_id == area_monitor_callback_id) {
        area_monitor_callback_method = p_method;
        return;
    }
    // The same order as in set_monitor_callback, for the same reason: pairs that end here must
    // still see the old area receiver.
    _unregister_shapes();
    area_monitor_callback_id = p_id;
    area_monitor_callback_method = p_method;
    monitored_bodies.clear();
    monitored_areas.clear();
    _shape_changed();
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
}

void AreaSW::set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) {
    const bool do_override = p_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
    // Pairs only ask whether the mode is DISABLED, so a switch between two overriding modes is
    // just stored. Crossing that line needs the shapes out first, or a body could keep an area
    // that no longer overrides, or be asked to remove one it never got.
    if (do_override == (space_override_mode != PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED)) {
        space_override_mode = p_mode;
        return;
    }
    _unregister_shapes();
    space_override_mode = p_mode;
    _shape_changed();
}

void AreaSW::set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
    switch (p_param) {
        case PhysicsServer::AREA_PARAM_GRAVITY:
            gravity = p_value;
            break;
        case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
            gravity_vector = p_value;
            break;
        case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
            gravity_is_point = p_value;
            break;
        case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
            gravity_distance_scale = p_value;
            break;
        case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
            point_attenuation = p_value;
            break;
        case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        case PhysicsServer::AREA_PARAM_PRIORITY:
            priority = p_value;
            break;
    }
}

Variant AreaSW::get_param(PhysicsServer::AreaParameter p_param) const {
    switch (p_param) {
        case PhysicsServer::AREA_PARAM_GRAVITY:
            return gravity;
        case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
            return gravity_vector;
        case PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT:
            return gravity_is_point;
        case PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
            return gravity_distance_scale;
        case PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
            return point_attenuation;
        case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
            return linear_damp;
        case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
            return angular_damp;
        case PhysicsServer::AREA_PARAM_PRIORITY:
            return priority;
    }
    // Reached only for a value outside the cases above, which set_param ignores without an error.
    return Variant();
}

void AreaSW::_shapes_changed() {
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
}

void AreaSW::set_monitorable(bool p_monitorable) {
    if (monitorable == p_monitorable) {
        return;
    }
    monitorable = p_monitorable;
    _shape_changed();
}

void AreaSW::_queue_monitor_update() {
    ERR_FAIL_COND(!get_space());
    if (!monitor_query_list.in_list()) {
        get_space()->area_add_to_monitor_query_list(&monitor_query_list);
    }
}

void AreaSW::add_body_to_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
    BodyKey bk;
    // The key stores ids and shape indices, not the body pointer, so a pending leave can still be
    // reported after the body itself is gone.
    bk.rid = p_body->get_self();
    bk.instance_id = p_body->get_instance_id();
    bk.body_shape = p_body_shape;
    bk.area_shape = p_area_shape;
    monitored_bodies[bk].inc();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void AreaSW::remove_body_from_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
    BodyKey bk;
    bk.rid = p_body->get_self();
    bk.instance_id = p_body->get_instance_id();
    bk.body_shape = p_body_shape;
    bk.area_shape = p_area_shape;
    // If nothing was pending for this key, the entry starts at 0 and becomes -1, a leave. After an
    // add in the same step it returns to 0, and _report skips it.
    monitored_bodies[bk].dec();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void AreaSW::add_area_to_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
    BodyKey bk;
    bk.rid = p_area->get_self();
    bk.instance_id = p_area->get_instance_id();
    // BodyKey is shared with bodies: body_shape holds the other area's shape and area_shape this
    // area's own, so _report passes both kinds in the same order.
    bk.body_shape = p_area_shape;
    bk.area_shape = p_self_shape;
    monitored_areas[bk].inc();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void AreaSW::remove_area_from_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
    BodyKey bk;
    bk.rid = p_area->get_self();
    bk.instance_id = p_area->get_instance_id();
    bk.body_shape = p_area_shape;
    bk.area_shape = p_self_shape;
    monitored_areas[bk].dec();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void AreaSW::_report(Map<BodyKey, BodyState> &p_map, ObjectID p_receiver, const StringName &p_method) {
    while (!p_map.empty()) {
        Map<BodyKey, BodyState>::Element *e = p_map.front();
        const BodyKey key = e->key();
        const int state = e->get().state;
        p_map.erase(e); // out before the call: the receiver may add, clear or free
        if (state == 0) {
            continue; // entered and left within one step
        }
        // Looked up again for each entry, since the previous callback may have freed the receiver.
        // With no receiver left, the remaining entries are dropped.
        Object *obj = p_receiver ? ObjectDB::get_instance(p_receiver) : nullptr;
        if (!obj) {
            p_map.clear();
            return;
        }
        // Only the sign matters: a net count of 2 still gives a single ADDED.
        const Variant status = state > 0 ? PhysicsServer::AREA_BODY_ADDED : PhysicsServer::AREA_BODY_REMOVED;
        const Variant rid = key.rid;
        const Variant id = key.instance_id;
        const Variant other_shape = key.body_shape;
        const Variant own_shape = key.area_shape;
        // The array points at the locals above, so they must stay alive until the call returns.
        const Variant *args[5] = {&status, &rid, &id, &other_shape, &own_shape};
        Variant::CallError ce;
        obj->call(p_method, args, 5, ce);
    }
}

void AreaSW::call_queries() {
    // The maps are moved out first: a callback that reaches this area again (or frees it) finds
    // them empty and the walk below owns what it reads.
    Map<BodyKey, BodyState> bodies;
    Map<BodyKey, BodyState> other_areas;
    SWAP(bodies, monitored_bodies);
    SWAP(other_areas, monitored_areas);
    // Receivers and methods are copied before the first callback, because a body callback may free
    // this area or change its settings. From here on only locals are used, and _report is static
    // for the same reason.
    const ObjectID body_receiver = monitor_callback_id;
    const StringName body_method = monitor_callback_method;
    const ObjectID area_receiver = area_monitor_callback_id;
    const StringName area_method = area_monitor_callback_method;
    _report(bodies, body_receiver, body_method);
    _report(other_areas, area_receiver, area_method);
}

Vector3 AreaSW::compute_gravity(const Vector3 &p_position) const {
    if (!gravity_is_point) {
        // The vector is not normalized, so its length scales the pull: a vector of length 2
        // doubles gravity.
        return gravity_vector * gravity;
    }
    // For a point area gravity_vector is a position in the area's own space; v runs from the given
    // position to that point in world space.
    const Vector3 v = get_transform().xform(gravity_vector) - p_position;
    if (gravity_distance_scale > 0) {
        const float v_length = v.length();
        if (v_length > 0) {
            // Inverse-square falloff, with full gravity at a distance of 1 / scale. With gravity
            // 10 and scale 0.5, a distance of 4 gives 4 * 0.5 = 2 and a pull of 10 / 4 = 2.5; at a
            // distance of 2 it is 10, and nearer it grows without a cap.
            const float v_scaled = v_length * gravity_distance_scale;
            return v.normalized() * (gravity / (v_scaled * v_scaled));
        }
        // Exactly at the point there is no direction to pull in, and the formula above would
        // divide by zero.
        return Vector3();
    }
    // A scale of zero or less turns falloff off: the pull has the same strength at any distance.
    return v.normalized() * gravity;
}
