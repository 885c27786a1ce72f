/*
 * Collects enter and leave events for an area between flushes and hands them to its monitor
 * callbacks later. Pairs call the add and remove query methods, which adjust a balance per pair of
 * shapes and queue the area on its space's monitor list; call_queries then takes the balances and
 * reports those that are not zero. Setters that decide what a pair has registered take the shapes
 * out first, while the old setting still stands, so that the pairs undo what they did under it.
 * Gravity, damping and priority are plain values that bodies read while integrating forces.
 */
#include "servers/physics_2d/area_2d_sw.h"

#include "core/object/object.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

// Serves both maps: for an overlap between two areas, p_object is the other area and p_body_shape
// is the index of that area's shape. The second index belongs to the area that records the event.
Area2DSW::BodyKey::BodyKey(CollisionObject2DSW *p_object, uint32_t p_body_shape, uint32_t p_area_shape) {
    rid = p_object->get_self();
    instance_id = p_object->get_instance_id();
    body_shape = p_body_shape;
    area_shape = p_area_shape;
}

// Queues the area as moved. The in_list test makes repeated changes within a step cost one entry,
// and without a space there is no list to join.
void Area2DSW::_shapes_changed() {
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
}

void Area2DSW::set_transform(const Transform2D &p_transform) {
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
    _set_transform(p_transform);
    // The transform is stored as given, scale and skew included, so the inverse has to be the
    // affine one.
    _set_inv_transform(p_transform.affine_inverse());
}

// Moves the area between spaces, or out of one when p_space is null. The list hooks must come off
// before the switch, because the lists belong to the old space and get_space() will no longer name
// it afterwards.
void Area2DSW::set_space(Space2DSW *p_space) {
    Space2DSW *old_space = get_space();
    if (old_space) {
        if (monitor_query_list.in_list()) {
            old_space->area_remove_from_monitor_query_list(&monitor_query_list);
        }
        if (moved_list.in_list()) {
            old_space->area_remove_from_moved_list(&moved_list);
        }
    }
    // Reports not yet delivered speak of overlaps in the old space, so they are dropped rather
    // than carried along.
    monitored_bodies.clear();
    monitored_areas.clear();
    _set_space(p_space);
    // Leaving removed the shapes, and the pairs' destructors may have queued this area on the old
    // space again (it may be on its way to being freed): take it off, and drop what they recorded.
    if (old_space && old_space != p_space && monitor_query_list.in_list()) {
        old_space->area_remove_from_monitor_query_list(&monitor_query_list);
        monitored_bodies.clear();
        monitored_areas.clear();
    }
}

// Pairs only ask whether the mode is DISABLED, so a rebuild is needed just when that answer
// changes. Going from COMBINE to REPLACE stores the new value and returns; going from COMBINE to
// DISABLED takes the longer way below.
void Area2DSW::set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode) {
    const bool do_override = p_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
    if (do_override == (space_override_mode != Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED)) {
        // Both overriding (or both not): no pair needs to change, but the mode is the new one.
        space_override_mode = p_mode;
        return;
    }
    // Must run before the mode is assigned. A pair being destroyed calls remove_area on its body
    // only if the area still overrides; with DISABLED already stored it would skip that and leave
    // the body pointing at this area.
    _unregister_shapes();
    space_override_mode = p_mode;
    _shape_changed();
}

// None of these values is captured by a pair, so nothing is rebuilt: bodies fetch them through the
// getters at their next force integration.
void Area2DSW::set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value) {
    switch (p_param) {
        case Physics2DServer::AREA_PARAM_GRAVITY:
            gravity = p_value;
            break;
        case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR:
            gravity_vector = p_value;
            break;
        case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT:
            gravity_is_point = p_value;
            break;
        case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
            gravity_distance_scale = p_value;
            break;
        case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
            point_attenuation = p_value;
            break;
        case Physics2DServer::AREA_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case Physics2DServer::AREA_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        case Physics2DServer::AREA_PARAM_PRIORITY:
            priority = p_value;
            break;
    }
}

Variant Area2DSW::get_param(Physics2DServer::AreaParameter p_param) const {
    switch (p_param) {
        case Physics2DServer::AREA_PARAM_GRAVITY:
            return gravity;
        case Physics2DServer::AREA_PARAM_GRAVITY_VECTOR:
            return gravity_vector;
        case Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT:
            return gravity_is_point;
        case Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE:
            return gravity_distance_scale;
        case Physics2DServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION:
            return point_attenuation;
        case Physics2DServer::AREA_PARAM_LINEAR_DAMP:
            return linear_damp;
        case Physics2DServer::AREA_PARAM_ANGULAR_DAMP:
            return angular_damp;
        case Physics2DServer::AREA_PARAM_PRIORITY:
            return priority;
    }
    return Variant();
}

// Needs a space, since the query list lives there; pairs that are being destroyed therefore check
// get_space() before they record an exit.
void Area2DSW::_queue_monitor_update() {
    ERR_FAIL_COND(!get_space());
    if (!monitor_query_list.in_list()) {
        get_space()->area_add_to_monitor_query_list(&monitor_query_list);
    }
}

void Area2DSW::set_monitor_callback(ObjectID p_id, const StringName &p_method) {
    // Same receiver, new method: the recorded balances stay valid and go to the new method at the
    // next flush.
    if (p_id == monitor_callback_id) {
        monitor_callback_method = p_method;
        return;
    }
    // Takes the pairs down while the old receiver is set. The exits they record on the way are
    // meant for that receiver, so both maps are cleared below before the shapes go back in, and
    // the new receiver starts from an empty balance.
    _unregister_shapes();
    monitor_callback_id = p_id;
    monitor_callback_method = p_method;
    monitored_bodies.clear();
    monitored_areas.clear();
    _shape_changed();
    if (!moved_list.in_list() && get_space()) {
        get_space()->area_add_to_moved_list(&moved_list);
    }
}

void Area2DSW::set_area_monitor_callback(ObjectID p_id, const StringName &p_method) {
    if (p_id == area_monitor_callback_id) {
        area_monitor_callback_method = p_method;
        return;
    }
    // Same order as in set_monitor_callback: pairs down, receiver replaced, both maps emptied,
    // shapes back. The body map is cleared too because the rebuilt pairs will record the body
    // overlaps afresh.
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

void Area2DSW::set_monitorable(bool p_monitorable) {
    if (monitorable == p_monitorable) {
        return;
    }
    monitorable = p_monitorable;
    // The static flag is kept as the opposite of monitorable; the constructor sets up the same
    // relation for the default values.
    _set_static(!monitorable);
    _shapes_changed();
}

void Area2DSW::add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
    const BodyKey bk(p_body, p_body_shape, p_area_shape);
    // Indexing creates a zero balance for a key not seen since the last flush, so a first entry
    // gives +1.
    monitored_bodies[bk].inc();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void Area2DSW::remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
    const BodyKey bk(p_body, p_body_shape, p_area_shape);
    // The key may be absent, when the entry was already delivered by an earlier flush. It is then
    // created at 0 and goes to -1, which is reported as an exit.
    monitored_bodies[bk].dec();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void Area2DSW::add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
    const BodyKey bk(p_area, p_area_shape, p_self_shape);
    monitored_areas[bk].inc();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

void Area2DSW::remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
    const BodyKey bk(p_area, p_area_shape, p_self_shape);
    monitored_areas[bk].dec();
    if (!monitor_query_list.in_list()) {
        _queue_monitor_update();
    }
}

namespace {

// Calls p_method on the receiver once per entry with a non-zero balance. The batch is the caller's
// own copy and the receiver is looked up again before every call: a callback may free the receiver,
// reset the area or free it (the server defers that until the flush ends).
void deliver_reports(const Map<Area2DSW::BodyKey, Area2DSW::BodyState> &p_batch, ObjectID p_receiver,
                     const StringName &p_method) {
    for (const Map<Area2DSW::BodyKey, Area2DSW::BodyState>::Element *E = p_batch.front(); E; E = E->next()) {
        // A shape that entered and left between two flushes has +1 - 1 = 0 and is not reported.
        // The same holds for one that left and came back.
        if (E->get().state == 0) {
            continue;
        }
        Object *obj = ObjectDB::get_instance(p_receiver);
        if (!obj) {
            return;
        }
        // Only the sign of the balance matters: one call is made per key, however large the
        // balance.
        const Variant status = E->get().state > 0 ? Physics2DServer::AREA_BODY_ADDED : Physics2DServer::AREA_BODY_REMOVED;
        const Variant rid = E->key().rid;
        const Variant instance_id = (int64_t)E->key().instance_id;
        const Variant other_shape = (int64_t)E->key().body_shape;
        const Variant own_shape = (int64_t)E->key().area_shape;
        // The argument array holds addresses, which is why each value has its own local Variant
        // that outlives the call. The callback's signature is this order: status, RID, instance
        // id, the other object's shape, this area's shape.
        const Variant *args[5] = {&status, &rid, &instance_id, &other_shape, &own_shape};
        Variant::CallError ce;
        obj->call(p_method, args, 5, ce);
    }
}

} // namespace

// Copies receivers and methods and takes both batches before the first callback runs, so a body
// callback that changes the area callback does not affect the reports already taken.
void Area2DSW::call_queries() {
    Map<BodyKey, BodyState> bodies;
    Map<BodyKey, BodyState> areas;
    const ObjectID body_receiver = monitor_callback_id;
    const StringName body_method = monitor_callback_method;
    const ObjectID area_receiver = area_monitor_callback_id;
    const StringName area_method = area_monitor_callback_method;

    if (body_receiver && !monitored_bodies.empty()) {
        if (!ObjectDB::get_instance(body_receiver)) {
            monitored_bodies.clear();
            // The receiver is gone. Zeroing the id makes has_monitor_callback() false, so pairs
            // stop recording for it.
            monitor_callback_id = 0;
        } else {
            // Swapping leaves an empty map behind: events recorded while the callbacks run collect
            // there and wait for the next flush.
            SWAP(bodies, monitored_bodies);
        }
    }
    if (area_receiver && !monitored_areas.empty()) {
        if (!ObjectDB::get_instance(area_receiver)) {
            monitored_areas.clear();
            area_monitor_callback_id = 0;
        } else {
            SWAP(areas, monitored_areas);
        }
    }
    // Nothing of this area is read from here on.
    deliver_reports(bodies, body_receiver, body_method);
    deliver_reports(areas, area_receiver, area_method);
}

Area2DSW::Area2DSW() : CollisionObject2DSW(TYPE_AREA), monitor_query_list(this), moved_list(this) {
    // Matches the default of monitorable, which is false.
    _set_static(true);
}

Area2DSW::~Area2DSW() {}
