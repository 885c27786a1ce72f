#ifndef VEXEL_ARVR_POSITIONAL_TRACKER_H
#define VEXEL_ARVR_POSITIONAL_TRACKER_H

// ARVRPositionalTracker: one tracked object of the real world (a controller, a base station, an
// anchor). Interfaces create trackers, feed them poses and add them to the AR/VR server; the 3D
// controller and anchor nodes find them by type and id. Positions are kept in real-world units;
// the server's world scale turns them into world units on the way in and out.

#include "core/io/resource.h"
#include "core/math/transform.h"
#include "core/object/reference.h"
#include "core/os/mutex.h"
#include "servers/arvr_server.h"

class ARVRPositionalTracker : public Reference {
    VXCLASS(ARVRPositionalTracker, Reference);

public:
    enum TrackerHand : int {
        TRACKER_HAND_UNKNOWN = 0,
        TRACKER_LEFT_HAND = 1,
        TRACKER_RIGHT_HAND = 2,
    };

private:
    mutable Mutex mutex; // guards orientation, rw_position and mesh with their tracking flags
    ARVRServer::TrackerType type = ARVRServer::TRACKER_UNKNOWN;
    StringName name = "Unknown";
    int tracker_id = 0; // 0: no id yet; real ids start at 1 and are unique per type
    int joy_id = -1;    // -1: no joystick
    bool tracks_orientation = false;
    Basis orientation;
    bool tracks_position = false;
    Vector3 rw_position; // real-world units, without the world scale
    // A mesh the device supplies for the tracked object (a Mesh: servers do not know scene classes).
    Ref<Resource> mesh;
    TrackerHand hand = TRACKER_HAND_UNKNOWN;
    real_t rumble = 0.0; // never negative

protected:
    static void _bind_methods();

public:
    // A new id for the type from the server (the type is stored even without a server).
    void set_type(ARVRServer::TrackerType p_type);
    ARVRServer::TrackerType get_type() const { return type; }
    void set_name(const String &p_name) { name = p_name; }
    StringName get_name() const { return name; }
    int get_tracker_id() const { return tracker_id; }
    void set_joy_id(int p_joy_id) { joy_id = p_joy_id; }
    int get_joy_id() const { return joy_id; }
    bool get_tracks_orientation() const { return tracks_orientation; }
    void set_orientation(const Basis &p_orientation);
    Basis get_orientation() const;
    bool get_tracks_position() const { return tracks_position; }
    // World units in, divided by the world scale.
    void set_position(const Vector3 &p_position);
    // World units: the real-world position times the world scale.
    Vector3 get_position() const;
    void set_rw_position(const Vector3 &p_rw_position);
    Vector3 get_rw_position() const;
    // Controllers only; a free id 1 (left) or 2 (right) is taken over.
    void set_hand(TrackerHand p_hand);
    TrackerHand get_hand() const { return hand; }
    void set_rumble(real_t p_rumble); // anything not above 0 is stored as 0
    real_t get_rumble() const { return rumble; }
    void set_mesh(const Ref<Resource> &p_mesh);
    Ref<Resource> get_mesh() const;
    // Orientation and position (each read under the lock), with the reference frame on the left
    // when asked. The world origin is not applied.
    Transform get_transform(bool p_adjust_by_reference_frame) const;

    ARVRPositionalTracker() {}
    ~ARVRPositionalTracker() override {}
};

VARIANT_ENUM_CAST(ARVRPositionalTracker::TrackerHand)

#endif // VEXEL_ARVR_POSITIONAL_TRACKER_H
