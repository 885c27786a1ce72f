/*
 * Stores the pose, mesh and identity of one tracked object. Positions are kept in real-world units
 * and multiplied by the server's world scale when read, so a change of scale also affects poses
 * already stored. Ids depend on the server: set_type asks it for a new one and set_hand may swap
 * that for a hand's own id, so the type has to be set first. The mutex covers the pose and mesh
 * accessors, while type, hand, id and rumble are written without it.
 */
#include "servers/arvr/arvr_positional_tracker.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

void ARVRPositionalTracker::_bind_methods() {
    const StringName tracker = get_class_static();
    ClassDB::bind_integer_constant(tracker, "TrackerHand", "TRACKER_HAND_UNKNOWN", TRACKER_HAND_UNKNOWN);
    ClassDB::bind_integer_constant(tracker, "TrackerHand", "TRACKER_LEFT_HAND", TRACKER_LEFT_HAND);
    ClassDB::bind_integer_constant(tracker, "TrackerHand", "TRACKER_RIGHT_HAND", TRACKER_RIGHT_HAND);

    ClassDB::bind_method("get_type", &ARVRPositionalTracker::get_type);
    ClassDB::bind_method("get_tracker_id", &ARVRPositionalTracker::get_tracker_id);
    ClassDB::bind_method("get_name", &ARVRPositionalTracker::get_name);
    ClassDB::bind_method("get_joy_id", &ARVRPositionalTracker::get_joy_id);
    ClassDB::bind_method("get_tracks_orientation", &ARVRPositionalTracker::get_tracks_orientation);
    ClassDB::bind_method("get_orientation", &ARVRPositionalTracker::get_orientation);
    ClassDB::bind_method("get_tracks_position", &ARVRPositionalTracker::get_tracks_position);
    ClassDB::bind_method("get_position", &ARVRPositionalTracker::get_position);
    ClassDB::bind_method("get_hand", &ARVRPositionalTracker::get_hand);
    ClassDB::bind_method("get_transform", &ARVRPositionalTracker::get_transform);
    ClassDB::bind_method("get_mesh", &ARVRPositionalTracker::get_mesh);
    // For interfaces written in script, which configure a tracker before add_tracker.
    ClassDB::bind_method("_set_type", &ARVRPositionalTracker::set_type);
    ClassDB::bind_method("_set_name", &ARVRPositionalTracker::set_name);
    ClassDB::bind_method("_set_joy_id", &ARVRPositionalTracker::set_joy_id);
    ClassDB::bind_method("_set_orientation", &ARVRPositionalTracker::set_orientation);
    // Scripts supply positions in real-world units: set_position, which takes world units, is not
    // bound.
    ClassDB::bind_method("_set_rw_position", &ARVRPositionalTracker::set_rw_position);
    ClassDB::bind_method("_set_mesh", &ARVRPositionalTracker::set_mesh);
    ClassDB::bind_method("get_rumble", &ARVRPositionalTracker::get_rumble);
    ClassDB::bind_method("set_rumble", &ARVRPositionalTracker::set_rumble);
    ClassDB::add_property(tracker, PropertyInfo(Variant::REAL, "rumble"), "set_rumble", "get_rumble");
}

void ARVRPositionalTracker::set_type(ARVRServer::TrackerType p_type) {
    // Setting the same type again keeps the id and hand; a fresh tracker set to TRACKER_UNKNOWN
    // therefore stays at id 0.
    if (type == p_type) {
        return;
    }
    type = p_type;
    // set_hand accepts a real hand only for controllers, so the old one must not survive a change
    // of type.
    hand = TRACKER_HAND_UNKNOWN;
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    // A listed tracker takes part in the search with its new type and its old id.
    tracker_id = arvr_server->next_free_tracker_id(type);
}

void ARVRPositionalTracker::set_orientation(const Basis &p_orientation) {
    MutexLock lock(mutex);
    tracks_orientation = true;
    orientation = p_orientation;
}

Basis ARVRPositionalTracker::get_orientation() const {
    MutexLock lock(mutex);
    return orientation;
}

void ARVRPositionalTracker::set_position(const Vector3 &p_position) {
    MutexLock lock(mutex);
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    const real_t world_scale = arvr_server->get_world_scale();
    // Checked before anything is written, so a zero scale neither divides nor marks the position
    // as tracked. With scale 2, a coordinate of 4 is stored as 2.
    ERR_FAIL_COND(world_scale == 0);
    tracks_position = true;
    rw_position = p_position / world_scale;
}

Vector3 ARVRPositionalTracker::get_position() const {
    MutexLock lock(mutex);
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    // Without a server the unscaled position is returned.
    ERR_FAIL_NULL_V(arvr_server, rw_position);
    return rw_position * arvr_server->get_world_scale();
}

void ARVRPositionalTracker::set_rw_position(const Vector3 &p_rw_position) {
    MutexLock lock(mutex);
    tracks_position = true;
    rw_position = p_rw_position;
}

Vector3 ARVRPositionalTracker::get_rw_position() const {
    MutexLock lock(mutex);
    return rw_position;
}

void ARVRPositionalTracker::set_hand(TrackerHand p_hand) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    if (hand == p_hand) {
        return;
    }
    ERR_FAIL_COND((type != ARVRServer::TRACKER_CONTROLLER) &&
                  (p_hand != ARVRPositionalTracker::TRACKER_HAND_UNKNOWN));
    // Going back to unknown keeps the current id. A controller with id 3 that becomes the left
    // hand moves to id 1 if that is free and stays at 3 otherwise.
    hand = p_hand;
    // The hands own controller ids 1 and 2 when those are free; otherwise the id stays.
    if (hand == TRACKER_LEFT_HAND && !arvr_server->tracker_id_in_use(type, 1)) {
        tracker_id = 1;
    } else if (hand == TRACKER_RIGHT_HAND && !arvr_server->tracker_id_in_use(type, 2)) {
        tracker_id = 2;
    }
}

void ARVRPositionalTracker::set_rumble(real_t p_rumble) {
    // NaN fails the comparison and also becomes 0; there is no upper limit.
    rumble = p_rumble > 0.0 ? p_rumble : 0.0;
}

void ARVRPositionalTracker::set_mesh(const Ref<Resource> &p_mesh) {
    MutexLock lock(mutex);
    if (mesh != p_mesh) {
        mesh = p_mesh;
    }
}

Ref<Resource> ARVRPositionalTracker::get_mesh() const {
    MutexLock lock(mutex);
    // The returned reference keeps the mesh alive even if set_mesh replaces it once the lock is
    // released.
    return mesh;
}

Transform ARVRPositionalTracker::get_transform(bool p_adjust_by_reference_frame) const {
    Transform new_transform;
    {
        MutexLock lock(mutex);
        new_transform.basis = orientation;
    }
    // get_position takes the lock again: a writer may come in between.
    new_transform.origin = get_position();
    if (!p_adjust_by_reference_frame) {
        return new_transform;
    }
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, new_transform);
    // The frame on the left acts after the tracker's own pose, so it turns and moves the position
    // too; swapping the factors would apply it in the tracker's axes.
    return arvr_server->get_reference_frame() * new_transform;
}
