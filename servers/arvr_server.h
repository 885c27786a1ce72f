#ifndef VEXEL_ARVR_SERVER_H
#define VEXEL_ARVR_SERVER_H

// ARVRServer: where AR/VR device back ends ("interfaces"), the scene and the renderer meet. It keeps
// the registered interfaces with one primary interface (whose head pose and eyes AR/VR viewports
// use), the positional trackers the interfaces publish, and the spatial frame they share: the world
// scale, the world origin and the reference frame set by re-centring. The headless build brings no
// interface of its own; modules and scripts add them.
//
// One server per process: start-up makes it; a second one is refused the singleton. The server takes
// no lock: its callers (main loop, nodes, the visual server's drawing) keep their calls in order.

#include "core/math/transform.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"

class ARVRInterface;
class ARVRPositionalTracker;

class ARVRServer : public Object {
    VXCLASS(ARVRServer, Object);

public:
    // Bits, but every lookup compares a tracker's type for equality: TRACKER_ANY_KNOWN and
    // TRACKER_ANY match no tracker.
    enum TrackerType : int {
        TRACKER_CONTROLLER = 0x01,
        TRACKER_BASESTATION = 0x02,
        TRACKER_ANCHOR = 0x04,
        TRACKER_ANY_KNOWN = 0x7f,
        TRACKER_UNKNOWN = 0x80,
        TRACKER_ANY = 0xff,
    };

    enum RotationMode : int {
        RESET_FULL_ROTATION = 0,
        RESET_BUT_KEEP_TILT = 1,
        DONT_RESET_ROTATION = 2,
    };

private:
    static ARVRServer *singleton; // the live server; null while there is none

    Vector<Ref<ARVRInterface>> interfaces;       // in the order added; never null, never twice
    Vector<Ref<ARVRPositionalTracker>> trackers; // in the order added; duplicates allowed
    Ref<ARVRInterface> primary_interface;        // null when none; need not be in `interfaces`
    real_t world_scale = 1.0;                    // 0.01 .. 1000 when set through set_world_scale
    Transform world_origin;
    Transform reference_frame; // changed only by center_on_hmd
    uint64_t last_process_usec = 0;
    uint64_t last_commit_usec = 0;
    uint64_t last_frame_usec = 0;

protected:
    static void _bind_methods();

public:
    static ARVRServer *get_singleton() { return singleton; }

    real_t get_world_scale() const { return world_scale; }
    void set_world_scale(real_t p_world_scale); // clamped to 0.01 .. 1000
    Transform get_world_origin() const { return world_origin; }
    void set_world_origin(const Transform &p_world_origin) { world_origin = p_world_origin; }
    Transform get_reference_frame() const { return reference_frame; }
    // Makes the primary interface's current head pose the origin of the reference frame; nothing
    // without a primary interface.
    void center_on_hmd(RotationMode p_rotation_mode, bool p_keep_height);
    Transform get_hmd_transform(); // identity without a primary interface

    void add_interface(const Ref<ARVRInterface> &p_interface);
    void remove_interface(const Ref<ARVRInterface> &p_interface);
    int get_interface_count() const { return interfaces.size(); }
    Ref<ARVRInterface> get_interface(int p_index) const;
    Array get_interfaces() const; // {"id": index, "name": name} per interface
    Ref<ARVRInterface> find_interface(const String &p_name) const;
    Ref<ARVRInterface> get_primary_interface() const;
    void set_primary_interface(const Ref<ARVRInterface> &p_primary_interface);
    // Clears the primary interface only when it is p_primary_interface (two nulls count as one).
    void clear_primary_interface_if(const Ref<ARVRInterface> &p_primary_interface);

    void add_tracker(const Ref<ARVRPositionalTracker> &p_tracker);
    // "tracker_removed" is emitted while the tracker is still listed.
    void remove_tracker(const Ref<ARVRPositionalTracker> &p_tracker);
    int get_tracker_count() const { return trackers.size(); }
    Ref<ARVRPositionalTracker> get_tracker(int p_index) const;
    Ref<ARVRPositionalTracker> find_by_type_and_id(TrackerType p_tracker_type, int p_tracker_id) const;
    bool tracker_id_in_use(TrackerType p_tracker_type, int p_tracker_id) const;
    // The lowest id no listed tracker of the type has: from 3 for controllers (1 and 2 are the
    // hands), from 1 for the others.
    int next_free_tracker_id(TrackerType p_tracker_type) const;

    // The visual server's frame: interfaces first, the commit time after the eyes of a viewport.
    void process_interfaces();
    void mark_commit_time();
    uint64_t get_last_process_usec() const { return last_process_usec; }
    uint64_t get_last_commit_usec() const { return last_commit_usec; }
    uint64_t get_last_frame_usec() const { return last_frame_usec; }

    // Becomes the singleton unless one exists already (reported).
    ARVRServer();
    ~ARVRServer() override;
};

VARIANT_ENUM_CAST(ARVRServer::TrackerType)
VARIANT_ENUM_CAST(ARVRServer::RotationMode)

#endif // VEXEL_ARVR_SERVER_H
