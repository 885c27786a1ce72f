/*
 * Lets a native library act as an AR/VR interface of the engine and feed it tracked controllers.
 * The adapter class holds the library's table of C functions and the data pointer made by that
 * table's constructor, and it forwards engine calls with that pointer as the first argument. Table
 * entries that came with later versions are called only after a version check. The free functions
 * run the other way, from library to engine: registering a table wraps it in an adapter and hands
 * that to the ARVRServer, and controllers are then addressed by tracker id.
 * register_arvr_api_functions has to install these functions before a library can reach them.
 */
#include "modules/vxnative/arvr/arvr_interface_vxnative.h"

#include "core/error/error_macros.h"
#include "core/os/input.h"
#include "core/string/print_string.h"
#include "modules/vxnative/vexel_api.h"
#include "modules/vxnative/vexel_api_records.h"
#include "servers/arvr/arvr_positional_tracker.h"
#include "servers/arvr_server.h"

#include <cstring>

namespace {

// Copies bytes instead of casting the pointer, which avoids alignment and aliasing trouble between
// the C record and the engine type. This suits plain values such as Size2 and Transform; a type
// that owns memory needs the handling seen in get_name. If the two sizes ever differ, the build
// stops.
template <class T, class R> T value_of(const R &p_record) {
    T value;
    static_assert(sizeof(T) == sizeof(R), "a record is exactly the value it holds");
    memcpy(&value, &p_record, sizeof(T));
    return value;
}

} // namespace

ARVRInterfaceVXNative::ARVRInterfaceVXNative() { print_verbose("Construct vxnative interface\n"); }

ARVRInterfaceVXNative::~ARVRInterfaceVXNative() {
    print_verbose("Destruct vxnative interface\n");
    if (interface) {
        // The library is shut down while its data still exists, and the data is destroyed after
        // that. The outer test comes first because is_initialized reports an error when there is
        // no table.
        if (is_initialized()) {
            uninitialize();
        }
        interface->destructor(data);
        interface = nullptr;
        data = nullptr;
    }
}

bool ARVRInterfaceVXNative::_has_version(uint32_t p_major, uint32_t p_minor) const {
    return interface->version.major > p_major ||
           (interface->version.major == p_major && interface->version.minor >= p_minor);
}

void ARVRInterfaceVXNative::set_interface(const vexel_arvr_interface *p_interface) {
    if (interface) {
        // The data belongs to the table that made it, so it has to be destroyed through the old
        // table before the pointer is replaced.
        interface->destructor(data);
        data = nullptr;
    }
    // Only the pointer is kept, so the library's table must stay in memory as long as this adapter
    // uses it. Passing null leaves the adapter empty.
    interface = p_interface;
    // The library receives this object as an opaque handle. Its constructor runs when interface is
    // already set but data is not, since data is what the constructor returns.
    data = interface ? interface->constructor((vexel_object *)this) : nullptr;
}

StringName ARVRInterfaceVXNative::get_name() const {
    ERR_FAIL_COND_V(interface == nullptr, StringName());
    vexel_string name = interface->get_name(data);
    // The C record contains a live String that the caller has to release. It is viewed in place,
    // copied into the result and then destroyed by hand, because no destructor runs for the record
    // itself; destroying it before the copy would read a dead string.
    String &held = vexel_api_value<String>(&name);
    const StringName result = held;
    held.~String();
    return result;
}

int ARVRInterfaceVXNative::get_capabilities() const {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return interface->get_capabilities(data);
}

bool ARVRInterfaceVXNative::is_initialized() const {
    ERR_FAIL_COND_V(interface == nullptr, false);
    // No flag is cached on this side; the library is asked each time.
    return interface->is_initialized(data);
}

bool ARVRInterfaceVXNative::initialize() {
    ERR_FAIL_COND_V(interface == nullptr, false);
    const bool started = interface->initialize(data);
    ARVRServer *server = ARVRServer::get_singleton();
    // The first interface that starts becomes the primary one. A later one starts as well but does
    // not displace it, and a failed start leaves the server untouched.
    if (started && server && server->get_primary_interface().is_null()) {
        server->set_primary_interface(Ref<ARVRInterface>(this));
    }
    return started;
}

void ARVRInterfaceVXNative::uninitialize() {
    ERR_FAIL_COND(interface == nullptr);
    // The server lets go of this interface before the library shuts down, so it is no longer
    // primary by the time its resources go away.
    ARVRServer *server = ARVRServer::get_singleton();
    // Not while being destroyed: no reference can be taken to this object any more then.
    if (server && get_reference_count() > 0 && server->get_primary_interface().ptr() == this) {
        print_verbose("ARVR: Clearing primary interface");
        server->clear_primary_interface_if(Ref<ARVRInterface>(this));
    }
    // Runs whether or not this was the primary interface.
    interface->uninitialize(data);
}

bool ARVRInterfaceVXNative::get_anchor_detection_is_enabled() const {
    ERR_FAIL_COND_V(interface == nullptr, false);
    return interface->get_anchor_detection_is_enabled(data);
}

void ARVRInterfaceVXNative::set_anchor_detection_is_enabled(bool p_enable) {
    ERR_FAIL_COND(interface == nullptr);
    interface->set_anchor_detection_is_enabled(data, p_enable);
}

int ARVRInterfaceVXNative::get_camera_feed_id() {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    // The entry is there from version 1.1 on, so for an older table the pointer must not even be
    // read; the answer is then 0, as it is without an interface.
    return _has_version(1, 1) ? interface->get_camera_feed_id(data) : 0;
}

Size2 ARVRInterfaceVXNative::get_render_targetsize() {
    ERR_FAIL_COND_V(interface == nullptr, Size2());
    return value_of<Size2>(interface->get_render_targetsize(data));
}

bool ARVRInterfaceVXNative::is_stereo() {
    ERR_FAIL_COND_V(interface == nullptr, false);
    return interface->is_stereo(data);
}

Transform ARVRInterfaceVXNative::get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) {
    ERR_FAIL_COND_V(interface == nullptr, Transform());
    // The C function takes a non-const pointer, so it gets a copy and the caller's transform stays
    // as it was.
    Transform camera = p_cam_transform;
    return value_of<Transform>(
        interface->get_transform_for_eye(data, (vexel_int)p_eye, reinterpret_cast<vexel_transform *>(&camera)));
}

CameraMatrix ARVRInterfaceVXNative::get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near,
                                                           real_t p_z_far) {
    CameraMatrix projection;
    // The identity is set before anything can fail, so the caller gets a usable matrix without an
    // interface, and entries the library leaves unwritten still have defined values.
    projection.set_identity();
    ERR_FAIL_COND_V(interface == nullptr, projection);
    // The library writes through a flat pointer to 16 reals, which is valid only while the matrix
    // has exactly that size.
    static_assert(sizeof(projection.matrix) == 16 * sizeof(vexel_real), "16 reals");
    interface->fill_projection_for_eye(data, (vexel_real *)projection.matrix, (vexel_int)p_eye, p_aspect, p_z_near,
                                       p_z_far);
    return projection;
}

unsigned int ARVRInterfaceVXNative::get_external_texture_for_eye(Eyes p_eye) {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    return _has_version(1, 1) ? (unsigned int)interface->get_external_texture_for_eye(data, (vexel_int)p_eye) : 0;
}

unsigned int ARVRInterfaceVXNative::get_external_depth_for_eye(Eyes p_eye) {
    ERR_FAIL_COND_V(interface == nullptr, 0);
    // Depth came one minor version after the colour texture: a 1.1 table supplies a texture but
    // gets 0 here.
    return _has_version(1, 2) ? (unsigned int)interface->get_external_depth_for_eye(data, (vexel_int)p_eye) : 0;
}

void ARVRInterfaceVXNative::commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) {
    ERR_FAIL_COND(interface == nullptr);
    // Local copies again, since the table takes mutable pointers and the parameters are const.
    RID target = p_render_target;
    Rect2 screen = p_screen_rect;
    interface->commit_for_eye(data, (vexel_int)p_eye, reinterpret_cast<vexel_rid *>(&target),
                              reinterpret_cast<vexel_rect2 *>(&screen));
}

void ARVRInterfaceVXNative::process() {
    ERR_FAIL_COND(interface == nullptr);
    interface->process(data);
}

void ARVRInterfaceVXNative::notification(int p_what) {
    ERR_FAIL_COND(interface == nullptr);
    // Older tables have no such entry, so the notification is dropped without an error.
    if (_has_version(1, 1)) {
        interface->notification(data, p_what);
    }
}

// -- Function table ------------------------------------------------------------------------------

namespace {

// Joypad ids 0 to 15 are tried for a new controller.
constexpr int MAX_CONTROLLER_JOYPADS = 16;

// Limiting the search to controllers keeps a tracker of another kind with the same id from being
// changed. The result is null for an unknown id, which each caller has to test.
Ref<ARVRPositionalTracker> find_controller(ARVRServer *p_server, int p_controller_id) {
    return p_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, p_controller_id);
}

void vexel_arvr_register_interface(const vexel_arvr_interface *p_interface) {
    ERR_FAIL_NULL(p_interface);
    // Major versions 1 to 10 are accepted: {1, 0} and {10, 5} pass, {0, 3} and {11, 0} are refused
    // before any function of the table is called.
    ERR_FAIL_COND_MSG((p_interface->version.major == 0) || (p_interface->version.major > 10),
                      "VXNative ARVR interfaces build for Vexel 3.0 are not supported.");
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    Ref<ARVRInterfaceVXNative> new_interface(memnew(ARVRInterfaceVXNative));
    // The table is attached before the adapter is added, so the server never receives one without
    // functions behind it.
    new_interface->set_interface(p_interface);
    arvr_server->add_interface(new_interface);
}

void vexel_arvr_set_interface(vexel_object *p_arvr_interface, const vexel_arvr_interface *p_vxn_interface) {
    ERR_FAIL_NULL(p_vxn_interface);
    ERR_FAIL_COND_MSG((p_vxn_interface->version.major == 0) || (p_vxn_interface->version.major > 10),
                      "VXNative ARVR interfaces build for Vexel 3.0 are not supported.");
    // Has to come before the cast check, whose message calls get_class on this object.
    ERR_FAIL_NULL(p_arvr_interface);
    ARVRInterfaceVXNative *target = Object::cast_to<ARVRInterfaceVXNative>(static_cast<Object *>(p_arvr_interface));
    ERR_FAIL_NULL_MSG(target, "The object is a '" + static_cast<Object *>(p_arvr_interface)->get_class() +
                                  "', not an ARVRInterfaceVXNative.");
    // Whatever table the adapter had is replaced, and its data is destroyed through the old
    // destructor.
    target->set_interface(p_vxn_interface);
}

vexel_real vexel_arvr_get_worldscale() {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    // Without a server the error is reported and the neutral scale 1.0 is returned, so a library
    // can still multiply by it.
    ERR_FAIL_NULL_V(arvr_server, 1.0);
    return arvr_server->get_world_scale();
}

vexel_transform vexel_arvr_get_reference_frame() {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    // A missing server is not reported here; the library just gets the identity transform.
    return vexel_api_record<vexel_transform>(arvr_server ? arvr_server->get_reference_frame() : Transform());
}

// The headless rasterizer draws nothing: there is no screen to blit to.
void vexel_arvr_blit(vexel_int, vexel_rid *, vexel_rect2 *) {}

vexel_int vexel_arvr_get_texid(vexel_rid *) { return 0; }

vexel_int vexel_arvr_get_depthid(vexel_rid *) { return 0; }

// Creates a tracker, ties it to a free joypad id for its buttons and axes, and returns the tracker
// id that the other controller functions take. A return of 0 means that the name or one of the
// singletons was missing.
vexel_int vexel_arvr_add_controller(char *p_device_name, vexel_int p_hand, vexel_bool p_tracks_orientation,
                                    vexel_bool p_tracks_position) {
    ERR_FAIL_NULL_V(p_device_name, 0);
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, 0);
    Input *input = Input::get_singleton();
    ERR_FAIL_NULL_V(input, 0);

    const String name = String::utf8(p_device_name);
    Ref<ARVRPositionalTracker> new_tracker(memnew(ARVRPositionalTracker));
    new_tracker->set_name(name);
    new_tracker->set_type(ARVRServer::TRACKER_CONTROLLER);
    // Any other value leaves the tracker's hand at its default instead of failing.
    if (p_hand == ARVRPositionalTracker::TRACKER_LEFT_HAND || p_hand == ARVRPositionalTracker::TRACKER_RIGHT_HAND) {
        new_tracker->set_hand((ARVRPositionalTracker::TrackerHand)p_hand);
    }

    // The lowest free id is taken: with joypads 0 and 1 connected, the controller becomes joypad
    // 2. If all 16 are in use, the loop ends without assigning one and the controller is still
    // added.
    const Array connected = input->get_connected_joypads();
    for (int joy_id = 0; joy_id < MAX_CONTROLLER_JOYPADS; joy_id++) {
        if (connected.has(joy_id)) {
            continue;
        }
        new_tracker->set_joy_id(joy_id);
        input->joy_connection_changed(joy_id, true, name, "");
        break;
    }
    // Only the parts the device tracks get a starting value; the other part is never set here.
    if (p_tracks_orientation) {
        new_tracker->set_orientation(Basis());
    }
    if (p_tracks_position) {
        new_tracker->set_position(Vector3());
    }
    // Added last, so the server receives the tracker with its name, hand and joypad already in
    // place.
    arvr_server->add_tracker(new_tracker);
    return new_tracker->get_tracker_id();
}

void vexel_arvr_remove_controller(vexel_int p_controller_id) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    Input *input = Input::get_singleton();
    ERR_FAIL_NULL(input);
    Ref<ARVRPositionalTracker> remove_tracker = find_controller(arvr_server, p_controller_id);
    // An unknown id, such as one that was already removed, is ignored without an error.
    if (remove_tracker.is_null()) {
        return;
    }
    const int joy_id = remove_tracker->get_joy_id();
    // The joypad is reported as disconnected while its id is still known. Clearing the id first
    // would leave the input system with a joypad that nobody releases.
    if (joy_id != -1) {
        input->joy_connection_changed(joy_id, false, "", "");
        remove_tracker->set_joy_id(-1);
    }
    arvr_server->remove_tracker(remove_tracker);
}

void vexel_arvr_set_controller_transform(vexel_int p_controller_id, vexel_transform *p_transform,
                                         vexel_bool p_tracks_orientation, vexel_bool p_tracks_position) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    Ref<ARVRPositionalTracker> tracker = find_controller(arvr_server, p_controller_id);
    if (tracker.is_null()) {
        return;
    }
    // Checked after the lookup, so a null transform is reported only for a controller that exists.
    ERR_FAIL_NULL(p_transform);
    const Transform transform = value_of<Transform>(*p_transform);
    // A part whose flag is false keeps its last value, which lets a device that loses its position
    // go on updating its orientation.
    if (p_tracks_orientation) {
        tracker->set_orientation(transform.basis);
    }
    if (p_tracks_position) {
        tracker->set_rw_position(transform.origin);
    }
}

void vexel_arvr_set_controller_button(vexel_int p_controller_id, vexel_int p_button, vexel_bool p_is_pressed) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    Input *input = Input::get_singleton();
    ERR_FAIL_NULL(input);
    Ref<ARVRPositionalTracker> tracker = find_controller(arvr_server, p_controller_id);
    // A joypad id of -1 marks a controller without a joypad; its button events are dropped
    // silently.
    if (tracker.is_null() || tracker->get_joy_id() == -1) {
        return;
    }
    // Straight to the joypad state: the pressed state that queries show changes only at the next
    // flush, so comparing with it would drop a release that follows a press within one frame.
    input->joy_button(tracker->get_joy_id(), p_button, p_is_pressed);
}

void vexel_arvr_set_controller_axis(vexel_int p_controller_id, vexel_int p_axis, vexel_real p_value,
                                    vexel_bool p_can_be_negative) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    Input *input = Input::get_singleton();
    ERR_FAIL_NULL(input);
    Ref<ARVRPositionalTracker> tracker = find_controller(arvr_server, p_controller_id);
    if (tracker.is_null() || tracker->get_joy_id() == -1) {
        return;
    }
    // Signed axes pass through unchanged. A one-sided axis is stretched from 0..1 to -1..1, so 0
    // becomes -1, 0.5 becomes 0 and 1 stays 1. Nothing is clamped, so a value outside the expected
    // range stays outside.
    input->joy_axis(tracker->get_joy_id(), p_axis, p_can_be_negative ? p_value : p_value * 2.0f - 1.0f);
}

vexel_real vexel_arvr_get_controller_rumble(vexel_int p_controller_id) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, 0.0);
    Ref<ARVRPositionalTracker> tracker = find_controller(arvr_server, p_controller_id);
    // An unknown controller counts as not rumbling, so a library can poll without handling errors.
    return tracker.is_valid() ? tracker->get_rumble() : 0.0;
}

} // namespace

Error register_arvr_api_functions() {
    // Entries are identified by position, and the casts erase their signatures, so the compiler
    // cannot notice a wrong order or a mismatched parameter list. The order has to match the table
    // that libraries are built against.
    const vexel_api_function functions_1_1[] = {
        (vexel_api_function)vexel_arvr_register_interface,       (vexel_api_function)vexel_arvr_get_worldscale,
        (vexel_api_function)vexel_arvr_get_reference_frame,      (vexel_api_function)vexel_arvr_blit,
        (vexel_api_function)vexel_arvr_get_texid,                (vexel_api_function)vexel_arvr_add_controller,
        (vexel_api_function)vexel_arvr_remove_controller,        (vexel_api_function)vexel_arvr_set_controller_transform,
        (vexel_api_function)vexel_arvr_set_controller_button,    (vexel_api_function)vexel_arvr_set_controller_axis,
        (vexel_api_function)vexel_arvr_get_controller_rumble,
    };
    // The count is written by hand and must equal the number of entries above.
    const Error err = VexelApi::set_extension_functions(VEXEL_API_ARVR, {1, 1}, functions_1_1, 11);
    if (err != OK) {
        return err;
    }
    // Later additions sit in a table of their own version, which leaves the 1.1 positions
    // unchanged for libraries that know only those.
    const vexel_api_function functions_1_2[] = {
        (vexel_api_function)vexel_arvr_set_interface,
        (vexel_api_function)vexel_arvr_get_depthid,
    };
    // If this fails, the caller gets the error while the 1.1 table stays installed, as nothing
    // here takes it back.
    return VexelApi::set_extension_functions(VEXEL_API_ARVR, {1, 2}, functions_1_2, 2);
}
