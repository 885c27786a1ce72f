/*
 * Implements a physics area as a Bullet ghost object and tracks what overlaps it, with one record
 * for each combination of other object, its shape and the area's own shape. An update marks the
 * known records stale, records the pairs found again, then expires those still stale; the three
 * steps only work in that order. Changes set events_pending, and send_monitor_event calls the
 * receiver registered for areas or for other objects. The overlapping objects also know the area,
 * so both sides must be updated when a link begins or ends.
 */
#include "modules/bullet/area_bullet.h"

#include "core/error/error_macros.h"
#include "core/object/object.h"

AreaBullet::AreaBullet() :
        CollisionObjectBullet(TYPE_AREA) {
    params[PhysicsServer::AREA_PARAM_GRAVITY] = 9.8f;
    params[PhysicsServer::AREA_PARAM_GRAVITY_VECTOR] = Vector3(0, -1, 0);
    params[PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT] = false;
    params[PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE] = 0.0f;
    params[PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION] = 1.0f;
    params[PhysicsServer::AREA_PARAM_LINEAR_DAMP] = 0.1f;
    params[PhysicsServer::AREA_PARAM_ANGULAR_DAMP] = 1.0f;
    params[PhysicsServer::AREA_PARAM_PRIORITY] = 0;
    ray_pickable = false;
    main_shape = new btEmptyShape;
    ghost = new btGhostObject;
    // The empty shape collides with nothing; it gives the ghost a valid shape from the start.
    ghost->setCollisionShape(main_shape);
    // Overlaps are still detected with this flag, but the ghost pushes nothing away.
    ghost->setCollisionFlags(ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    attach_bt_object(ghost);
}

AreaBullet::~AreaBullet() {
    set_space(nullptr);
    // Leaving a space has already released its records with events; whatever is left here is only
    // unlinked, without calling a receiver.
    for (int i = 0; i < overlaps.size(); i++) {
        overlaps[i].other->on_exit_area(this);
    }
    overlaps.clear();
    delete ghost;
    // The base destructor still runs after this and must not find the deleted ghost.
    bt_object = nullptr;
}

void AreaBullet::set_space(SpaceBullet *p_space) {
    if (space) {
        // Done before space changes, so receivers called from here still find the area in its old
        // space.
        release_all_overlaps();
        events_pending = false;
        space->remove_area(this);
    }
    space = p_space;
    if (space) {
        space->add_area(this);
    }
}

void AreaBullet::set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
    events_pending = true;
    ERR_FAIL_INDEX((int)p_param, PhysicsServer::AREA_PARAM_PRIORITY + 1);
    params[p_param] = p_value;
}

Variant AreaBullet::get_param(PhysicsServer::AreaParameter p_param) const {
    ERR_FAIL_INDEX_V((int)p_param, PhysicsServer::AREA_PARAM_PRIORITY + 1, Variant());
    return params[p_param];
}

Vector3 AreaBullet::compute_gravity(const Vector3 &p_position) const {
    const float gravity = params[PhysicsServer::AREA_PARAM_GRAVITY];
    const Vector3 vector = params[PhysicsServer::AREA_PARAM_GRAVITY_VECTOR];
    if (!(bool)params[PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT]) {
        return vector * gravity;
    }
    // Point gravity pulls towards the point given in the area's own space.
    const Vector3 v = get_transform().xform(vector) - p_position;
    const float distance_scale = params[PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE];
    if (distance_scale > 0) {
        // Strength falls with the square of the scaled distance: gravity 9.8, scale 0.5 and
        // distance 4 give 2, so 9.8 / 4 = 2.45. At the point itself the result is zero instead of
        // a division by zero.
        const float scaled = v.length() * distance_scale;
        return scaled > 0 ? v.normalized() * (gravity / (scaled * scaled)) : Vector3();
    }
    return v.normalized() * gravity;
}

// p_index must be 0 (areas) or 1 (other objects) and is not checked. The monitor changes before
// any release, so a receiver that was just removed gets no removal events.
void AreaBullet::set_monitor_callback(int p_index, Object *p_receiver, const StringName &p_method) {
    monitors[p_index].id = p_receiver ? p_receiver->get_instance_id() : 0;
    monitors[p_index].method = p_method;
    if (!is_monitoring()) {
        release_all_overlaps();
    }
}

int AreaBullet::count_records_of(const CollisionObjectBullet *p_object) const {
    int n = 0;
    for (int i = 0; i < overlaps.size(); i++) {
        n += overlaps[i].other == p_object;
    }
    return n;
}

void AreaBullet::send_monitor_event(const Overlap &p_overlap, PhysicsServer::AreaBodyStatus p_status) {
    Monitor &m = monitors[p_overlap.other->get_type() == TYPE_AREA ? 0 : 1];
    Object *receiver = m.id ? ObjectDB::get_instance(m.id) : nullptr;
    // The receiver is kept by id, not by pointer, so one that has been freed is noticed here and
    // forgotten.
    if (!receiver) {
        m.id = 0;
        return;
    }
    const Variant status = (int)p_status;
    const Variant rid = p_overlap.other->get_self();
    const Variant id = (int64_t)p_overlap.other->get_instance_id();
    const Variant other_shape = p_overlap.other_shape;
    const Variant own_shape = p_overlap.own_shape;
    // The order is what the receiver's method must accept: status, RID, instance id, other shape,
    // own shape.
    const Variant *args[5] = { &status, &rid, &id, &other_shape, &own_shape };
    Variant::CallError ce;
    receiver->call(m.method, args, 5, ce);
}

void AreaBullet::mark_overlaps_stale() {
    for (int i = 0; i < overlaps.size(); i++) {
        // A new pair not yet reported is left alone, so it cannot expire before its entry is
        // reported.
        if (overlaps[i].state != OVERLAP_ENTERED) {
            overlaps.write[i].state = OVERLAP_STALE;
        }
    }
}

void AreaBullet::record_overlap(CollisionObjectBullet *p_other, int p_other_shape, int p_own_shape) {
    for (int i = 0; i < overlaps.size(); i++) {
        const Overlap &o = overlaps[i];
        if (o.other == p_other && o.other_shape == p_other_shape && o.own_shape == p_own_shape) {
            // A pair found again before it was reported stays a new one.
            if (o.state != OVERLAP_ENTERED) {
                overlaps.write[i].state = OVERLAP_INSIDE;
            }
            return;
        }
    }
    Overlap o;
    o.other = p_other;
    o.other_shape = p_other_shape;
    o.own_shape = p_own_shape;
    overlaps.push_back(o);
    p_other->add_overlapped_area(this);
    events_pending = true;
}

void AreaBullet::expire_stale_overlaps() {
    for (int i = 0; i < overlaps.size(); i++) {
        if (overlaps[i].state == OVERLAP_STALE) {
            overlaps.write[i].state = OVERLAP_EXITED;
            events_pending = true;
        }
    }
}

void AreaBullet::release_all_overlaps() {
    while (!overlaps.empty()) {
        // Copied and removed before any outside call, and the loop takes the front again each
        // time, so a callback that changes the list does not upset it.
        const Overlap o = overlaps[0];
        overlaps.remove(0);
        // The other object is told only when its last record goes: with two shape pairs, the first
        // removal leaves a count of 1 and the second 0.
        if (count_records_of(o.other) == 0) {
            o.other->on_exit_area(this);
        }
        send_monitor_event(o, PhysicsServer::AREA_BODY_REMOVED);
    }
}

void AreaBullet::drop_object_overlaps(CollisionObjectBullet *p_object) {
    // Runs backwards because a removal shifts the later records down. No event is sent and the
    // object is not called back.
    for (int i = overlaps.size() - 1; i >= 0; i--) {
        if (overlaps[i].other == p_object) {
            overlaps.remove(i);
        }
    }
}
