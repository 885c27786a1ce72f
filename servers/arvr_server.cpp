/*
 * Keeps the lists of AR/VR interfaces and trackers, the one primary interface that supplies the
 * head pose, and the reference frame and world scale. Interfaces are added first and one is then
 * made primary; center_on_hmd and get_hmd_transform ask that one for its pose. In each frame
 * process_interfaces steps the initialised interfaces and stamps the start, and mark_commit_time
 * later stamps the end and derives the duration. List changes are announced by signals, sent while
 * the item concerned is in the list.
 */
#include "servers/arvr_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/variant/dictionary.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr/arvr_positional_tracker.h"

// Null until the first server is constructed, and null again once that server is destroyed.
ARVRServer *ARVRServer::singleton = nullptr;

void ARVRServer::_bind_methods() {
    const StringName server = get_class_static();
    ClassDB::bind_method("get_world_scale", &ARVRServer::get_world_scale);
    ClassDB::bind_method("set_world_scale", &ARVRServer::set_world_scale);
    ClassDB::bind_method("get_reference_frame", &ARVRServer::get_reference_frame);
    ClassDB::bind_method("center_on_hmd", &ARVRServer::center_on_hmd);
    ClassDB::bind_method("get_hmd_transform", &ARVRServer::get_hmd_transform);
    ClassDB::add_property(server, PropertyInfo(Variant::REAL, "world_scale"), "set_world_scale", "get_world_scale");
    ClassDB::bind_method("add_interface", &ARVRServer::add_interface);
    ClassDB::bind_method("clear_primary_interface_if", &ARVRServer::clear_primary_interface_if);
    ClassDB::bind_method("get_interface_count", &ARVRServer::get_interface_count);
    ClassDB::bind_method("remove_interface", &ARVRServer::remove_interface);
    ClassDB::bind_method("get_interface", &ARVRServer::get_interface);
    ClassDB::bind_method("get_interfaces", &ARVRServer::get_interfaces);
    ClassDB::bind_method("find_interface", &ARVRServer::find_interface);
    ClassDB::bind_method("get_tracker_count", &ARVRServer::get_tracker_count);
    ClassDB::bind_method("get_tracker", &ARVRServer::get_tracker);
    ClassDB::bind_method("add_tracker", &ARVRServer::add_tracker);
    ClassDB::bind_method("remove_tracker", &ARVRServer::remove_tracker);
    ClassDB::bind_method("get_primary_interface", &ARVRServer::get_primary_interface);
    ClassDB::bind_method("set_primary_interface", &ARVRServer::set_primary_interface);
    ClassDB::add_property(server, PropertyInfo(Variant::OBJECT, "primary_interface"), "set_primary_interface",
                          "get_primary_interface");
    ClassDB::bind_method("get_last_process_usec", &ARVRServer::get_last_process_usec);
    ClassDB::bind_method("get_last_commit_usec", &ARVRServer::get_last_commit_usec);
    ClassDB::bind_method("get_last_frame_usec", &ARVRServer::get_last_frame_usec);

    ClassDB::bind_integer_constant(server, "TrackerType", "TRACKER_CONTROLLER", TRACKER_CONTROLLER);
    ClassDB::bind_integer_constant(server, "TrackerType", "TRACKER_BASESTATION", TRACKER_BASESTATION);
    ClassDB::bind_integer_constant(server, "TrackerType", "TRACKER_ANCHOR", TRACKER_ANCHOR);
    ClassDB::bind_integer_constant(server, "TrackerType", "TRACKER_ANY_KNOWN", TRACKER_ANY_KNOWN);
    ClassDB::bind_integer_constant(server, "TrackerType", "TRACKER_UNKNOWN", TRACKER_UNKNOWN);
    ClassDB::bind_integer_constant(server, "TrackerType", "TRACKER_ANY", TRACKER_ANY);
    ClassDB::bind_integer_constant(server, "RotationMode", "RESET_FULL_ROTATION", RESET_FULL_ROTATION);
    ClassDB::bind_integer_constant(server, "RotationMode", "RESET_BUT_KEEP_TILT", RESET_BUT_KEEP_TILT);
    ClassDB::bind_integer_constant(server, "RotationMode", "DONT_RESET_ROTATION", DONT_RESET_ROTATION);

    ClassDB::add_signal(server, MethodInfo("interface_added", PropertyInfo(Variant::STRING, "interface_name")));
    ClassDB::add_signal(server, MethodInfo("interface_removed", PropertyInfo(Variant::STRING, "interface_name")));
    ClassDB::add_signal(server, MethodInfo("tracker_added", PropertyInfo(Variant::STRING, "tracker_name"),
                                           PropertyInfo(Variant::INT, "type"), PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(server, MethodInfo("tracker_removed", PropertyInfo(Variant::STRING, "tracker_name"),
                                           PropertyInfo(Variant::INT, "type"), PropertyInfo(Variant::INT, "id")));
}

// Clamps to 0.01 to 1000 instead of rejecting: 0 or a negative value becomes 0.01, and 5000
// becomes 1000. The scale therefore stays above zero.
void ARVRServer::set_world_scale(real_t p_world_scale) {
    if (double(p_world_scale) < 0.01) {
        world_scale = 0.01;
    } else if (double(p_world_scale) > 1000.0) {
        world_scale = 1000.0;
    } else {
        world_scale = p_world_scale;
    }
}

// Makes the current head pose the new origin by storing its inverse as the reference frame.
// RESET_FULL_ROTATION matches neither branch below, so the whole head rotation, pitch and roll
// included, goes into the frame. Without a primary interface the old frame stays.
void ARVRServer::center_on_hmd(RotationMode p_rotation_mode, bool p_keep_height) {
    if (primary_interface.is_null()) {
        return;
    }
    // Reset first, so the pose read next is not corrected by the old frame.
    reference_frame = Transform();
    Transform new_reference_frame = primary_interface->get_transform_for_eye(ARVRInterface::EYE_MONO, Transform());

    if (p_rotation_mode == RESET_BUT_KEEP_TILT) {
        // Keep the heading only: the z column flattened onto the floor.
        Vector3 new_z(new_reference_frame.basis.elements[0][2], 0.0, new_reference_frame.basis.elements[2][2]);
        // Worked case: a z column of (0.8, 0.6, 0) flattens to (0.8, 0, 0) and normalises to (1,
        // 0, 0). Y cross z then gives x = (0, 0, -1), a pure quarter turn about the vertical. The
        // order of the cross product matters: z cross y would give a mirrored basis.
        new_z.normalize();
        const Vector3 new_y(0.0, 1.0, 0.0);
        Vector3 new_x = new_y.cross(new_z);
        new_x.normalize();
        new_reference_frame.basis.set_axis(0, new_x);
        new_reference_frame.basis.set_axis(1, new_y);
        new_reference_frame.basis.set_axis(2, new_z);
    } else if (p_rotation_mode == DONT_RESET_ROTATION) {
        // With an identity basis the inverse holds a translation only, so the user's heading is
        // left alone.
        new_reference_frame.basis = Basis();
    }
    // With DONT_RESET_ROTATION and a head at (1, 1.7, 2), dropping y gives a frame that shifts by
    // (-1, 0, -2), leaving the head at (0, 1.7, 0). Without this step it would land at (0, 0, 0).
    if (p_keep_height) {
        new_reference_frame.origin.y = 0.0;
    }
    reference_frame = new_reference_frame.inverse();
}

// Passes an identity camera transform, so the result is the interface's own mono pose. It is asked
// for on every call, not cached; without a primary interface the identity is returned.
Transform ARVRServer::get_hmd_transform() {
    if (primary_interface.is_null()) {
        return Transform();
    }
    return primary_interface->get_transform_for_eye(ARVRInterface::EYE_MONO, Transform());
}

void ARVRServer::add_interface(const Ref<ARVRInterface> &p_interface) {
    ERR_FAIL_COND(p_interface.is_null());
    for (int i = 0; i < interfaces.size(); i++) {
        if (interfaces[i] == p_interface) {
            ERR_PRINT("Interface was already added");
            return;
        }
    }
    // Added before the signal, so a handler already finds the interface in the list. Duplicates
    // are detected by reference, not by name, so two interfaces may share a name.
    interfaces.push_back(p_interface);
    (void)emit_signal("interface_added", String(p_interface->get_name()));
}

void ARVRServer::remove_interface(const Ref<ARVRInterface> &p_interface) {
    ERR_FAIL_COND(p_interface.is_null());
    int idx = -1;
    for (int i = 0; i < interfaces.size(); i++) {
        if (interfaces[i] == p_interface) {
            idx = i;
            break;
        }
    }
    ERR_FAIL_COND(idx == -1);
    const String name = p_interface->get_name();
    print_verbose("ARVR: Removed interface" + name);
    (void)emit_signal("interface_removed", name);
    // Taken out after the signal, so handlers can still look the interface up. The primary slot is
    // separate and is emptied through clear_primary_interface_if.
    interfaces.remove(idx);
}

Ref<ARVRInterface> ARVRServer::get_interface(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, interfaces.size(), Ref<ARVRInterface>());
    return interfaces[p_index];
}

Array ARVRServer::get_interfaces() const {
    Array ret;
    for (int i = 0; i < interfaces.size(); i++) {
        Dictionary iface_info;
        // The id is the current position in the list, as get_interface expects it. It is not a
        // lasting handle, since removing an interface can change it.
        iface_info["id"] = i;
        iface_info["name"] = String(interfaces[i]->get_name());
        (void)ret.push_back(iface_info);
    }
    return ret;
}

// Returns the first interface with exactly this name, in list order. A miss is reported as an
// error as well as returning a null reference, so this is not a quiet test for presence.
Ref<ARVRInterface> ARVRServer::find_interface(const String &p_name) const {
    int idx = -1;
    for (int i = 0; i < interfaces.size(); i++) {
        if (String(interfaces[i]->get_name()) == p_name) {
            idx = i;
            break;
        }
    }
    ERR_FAIL_COND_V(idx == -1, nullptr);
    return interfaces[idx];
}

Ref<ARVRInterface> ARVRServer::get_primary_interface() const {
    return primary_interface;
}

// Null is refused, so clearing has to go through clear_primary_interface_if. Setting the primary
// does not add it to the list that process_interfaces walks; add_interface does that.
void ARVRServer::set_primary_interface(const Ref<ARVRInterface> &p_primary_interface) {
    ERR_FAIL_COND(p_primary_interface.is_null());
    primary_interface = p_primary_interface;
    print_verbose("ARVR: Primary interface set to: " + String(primary_interface->get_name()));
}

// Clears the slot only for the interface that holds it, so one that shuts down late cannot
// displace another that has since become primary.
void ARVRServer::clear_primary_interface_if(const Ref<ARVRInterface> &p_primary_interface) {
    if (primary_interface.ptr() != p_primary_interface.ptr()) {
        return;
    }
    print_verbose("ARVR: Clearing primary interface");
    primary_interface.unref();
}

void ARVRServer::add_tracker(const Ref<ARVRPositionalTracker> &p_tracker) {
    ERR_FAIL_COND(p_tracker.is_null());
    trackers.push_back(p_tracker);
    (void)emit_signal("tracker_added", String(p_tracker->get_name()), int(p_tracker->get_type()),
                      p_tracker->get_tracker_id());
}

void ARVRServer::remove_tracker(const Ref<ARVRPositionalTracker> &p_tracker) {
    ERR_FAIL_COND(p_tracker.is_null());
    int idx = -1;
    for (int i = 0; i < trackers.size(); i++) {
        if (trackers[i] == p_tracker) {
            idx = i;
            break;
        }
    }
    // An unlisted tracker stops here with an error, before any signal goes out.
    ERR_FAIL_COND(idx == -1);
    // Still listed while the handlers run.
    (void)emit_signal("tracker_removed", String(p_tracker->get_name()), int(p_tracker->get_type()),
                      p_tracker->get_tracker_id());
    trackers.remove(idx);
}

// The index is a position in the list, not a tracker id; use find_by_type_and_id to search by id.
Ref<ARVRPositionalTracker> ARVRServer::get_tracker(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, trackers.size(), Ref<ARVRPositionalTracker>());
    return trackers[p_index];
}

// Ids are distinct per type, so controller 1 and anchor 1 can both exist. The type is compared for
// equality, not as a mask. Id 0 is refused with an error, while an ordinary miss quietly returns a
// null reference.
Ref<ARVRPositionalTracker> ARVRServer::find_by_type_and_id(TrackerType p_tracker_type, int p_tracker_id) const {
    ERR_FAIL_COND_V(p_tracker_id == 0, Ref<ARVRPositionalTracker>());
    for (int i = 0; i < trackers.size(); i++) {
        if (trackers[i]->get_type() == p_tracker_type && trackers[i]->get_tracker_id() == p_tracker_id) {
            return trackers[i];
        }
    }
    return Ref<ARVRPositionalTracker>();
}

bool ARVRServer::tracker_id_in_use(TrackerType p_tracker_type, int p_tracker_id) const {
    for (int i = 0; i < trackers.size(); i++) {
        if (trackers[i]->get_type() == p_tracker_type && trackers[i]->get_tracker_id() == p_tracker_id) {
            return true;
        }
    }
    return false;
}

// Finds the lowest free id for the type, filling gaps: anchors 1 and 3 give 2, controllers 3 and 4
// give 5. Nothing is reserved, so a second call before the tracker is added returns the same id.
int ARVRServer::next_free_tracker_id(TrackerType p_tracker_type) const {
    // Controllers 1 and 2 are the left and right hands.
    int tracker_id = p_tracker_type == TRACKER_CONTROLLER ? 3 : 1;
    while (tracker_id_in_use(p_tracker_type, tracker_id)) {
        tracker_id++;
    }
    return tracker_id;
}

void ARVRServer::process_interfaces() {
    last_process_usec = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
    for (int i = 0; i < interfaces.size(); i++) {
        // Copying the reference keeps the interface alive during process(), even if that call
        // takes it off the list.
        const Ref<ARVRInterface> iface = interfaces[i];
        if (iface->is_initialized()) {
            iface->process();
        }
    }
}

// Relies on process_interfaces having stamped the start of the same frame: a start of 1000000 and
// a commit at 1012500 give 12500 microseconds. A further call overwrites both values, so the last
// commit counts.
void ARVRServer::mark_commit_time() {
    last_commit_usec = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
    last_frame_usec = last_commit_usec - last_process_usec;
}

ARVRServer::ARVRServer() {
    // One server per process: a second one must not take over the singleton the engine uses.
    ERR_FAIL_COND_MSG(singleton, "A ARVRServer exists already; this one is not the singleton.");
    singleton = this;
}

// Drops the server's references without sending removal signals. An object held elsewhere outlives
// the server.
ARVRServer::~ARVRServer() {
    primary_interface.unref();
    while (interfaces.size() > 0) {
        interfaces.remove(0);
    }
    while (trackers.size() > 0) {
        trackers.remove(0);
    }
    // Cleared after the lists, so interfaces destroyed above can still reach the server through
    // the singleton. The test keeps a rejected second server from clearing the first one's
    // pointer.
    if (singleton == this) {
        singleton = nullptr;
    }
}
