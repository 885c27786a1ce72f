/*
 * Ties the camera, origin, controller and anchor nodes to the AR/VR server, which methods look up
 * on each call, so no node stores a pointer to it. Once per idle frame the origin gives the server
 * its global transform and poses the camera that registered with it, while controllers and anchors
 * find a tracker by type and id and copy its pose into their own local transform. The camera
 * registers itself on entering the tree, so it has to be a direct child of the origin. Signals
 * come from comparing the tracker or joystick with the state remembered from earlier frames.
 */
#include "scene/3d/arvr_nodes.h"

#include "core/object/class_db.h"
#include "core/os/input.h"
#include "scene/main/viewport.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr_server.h"

namespace {

// A warning of this build: the base text, with a separator per failed condition when the base is
// not empty (the conditions have no texts of their own here).
String warning_with(String p_base, std::initializer_list<bool> p_conditions_met) {
    // Each entry is true when its requirement is fulfilled, so callers pass "parent is an origin",
    // not "parent is missing". With a base of "A" and two false entries the result is "A" followed
    // by four newlines; an empty base stays empty whatever the entries say.
    for (bool met : p_conditions_met) {
        if (!met && !p_base.empty()) {
            p_base += "\n\n";
        }
    }
    return p_base;
}

} // namespace

// -- ARVRCamera ---------------------------------------------------------------------------------------

void ARVRCamera::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // The cast gives null for a missing parent as well as for a parent of another type, so
            // a camera placed elsewhere registers nowhere. With several cameras under one origin,
            // the last to enter the tree is the tracked one.
            if (ARVROrigin *origin = Object::cast_to<ARVROrigin>(get_parent())) {
                origin->set_tracked_camera(this);
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            ARVROrigin *origin = Object::cast_to<ARVROrigin>(get_parent());
            // Another camera may have taken over since this one registered, and clearing
            // unconditionally would drop that one. When this camera is still the tracked one, the
            // origin's pointer has to be cleared here, because it is a plain pointer that the next
            // idle frame would use.
            if (origin && origin->get_tracked_camera() == this) {
                origin->set_tracked_camera(nullptr);
            }
        } break;
        default:
            break;
    }
}

// A hidden node or one outside the tree reports nothing, not even the warning of the base class.
String ARVRCamera::get_configuration_warning() const {
    if (!is_visible() || !is_inside_tree()) {
        return String();
    }
    return warning_with(Camera::get_configuration_warning(), {Object::cast_to<ARVROrigin>(get_parent()) != nullptr});
}

namespace {

// The primary interface's mono-eye projection for a view of p_size.
CameraMatrix interface_projection(const Ref<ARVRInterface> &p_interface, const Size2 &p_size, const Camera *p_camera) {
    // Only the aspect ratio of the view enters the projection, for example 1920 by 1080 gives
    // about 1.78; the field of view is the interface's own. The near and far planes still come
    // from the camera node.
    return p_interface->get_projection_for_eye(ARVRInterface::EYE_MONO, p_size.width / p_size.height,
                                               p_camera->get_znear(), p_camera->get_zfar());
}

} // namespace

// Builds the ray in camera space by mapping the screen point onto the near plane. Without a
// primary interface the plain Camera answer is used; that choice comes before the tree check,
// which guards the get_viewport() calls below.
Vector3 ARVRCamera::project_local_ray_normal(const Point2 &p_pos) const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, Vector3());
    const Ref<ARVRInterface> arvr_interface = arvr_server->get_primary_interface();
    if (arvr_interface.is_null()) {
        return Camera::project_local_ray_normal(p_pos);
    }
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    const Size2 viewport_size = get_viewport()->get_size();
    const Vector2 cpos = get_viewport()->get_final_transform().xform(p_pos);
    const Vector2 half = interface_projection(arvr_interface, viewport_size, this).get_viewport_half_extents();
    // Screen coordinates become -1 to 1 and are scaled by half the near plane's size. In a 1000 by
    // 500 viewport the point (750, 125) gives 0.5 * half.x and 0.5 * half.y; y is flipped because
    // it grows downwards on screen and upwards in camera space. The centre gives (0, 0, -znear),
    // which normalizes to straight ahead, (0, 0, -1).
    const Vector3 ray((cpos.x / viewport_size.width * 2 - 1) * half.x,
                      ((1 - cpos.y / viewport_size.height) * 2 - 1) * half.y, -get_znear());
    return ray.normalized();
}

Point2 ARVRCamera::unproject_position(const Vector3 &p_pos) const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, Vector2());
    const Ref<ARVRInterface> arvr_interface = arvr_server->get_primary_interface();
    if (arvr_interface.is_null()) {
        return Camera::unproject_position(p_pos);
    }
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector2(), "Camera is not inside scene.");
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    const CameraMatrix cm = interface_projection(arvr_interface, viewport_size, this);
    // Plane serves here as a four-component vector: the point in camera space goes into the normal
    // and 1.0 into d, so that xform4 can apply the full projection matrix, including its
    // translation and perspective parts.
    Plane p(get_camera_transform().xform_inv(p_pos), 1.0);
    p = cm.xform4(p);
    // The perspective division: d now holds the homogeneous w, and dividing by it yields
    // coordinates from -1 to 1 for points inside the view.
    p.normal /= p.d;
    // Maps -1..1 to pixels with y flipped: (0, 0) becomes the middle of the viewport, and (1, 1)
    // becomes its top right corner, x = width and y = 0.
    return Point2((p.normal.x * 0.5f + 0.5f) * viewport_size.x, (-p.normal.y * 0.5f + 0.5f) * viewport_size.y);
}

Vector3 ARVRCamera::project_position(const Point2 &p_point, float p_z_depth) const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, Vector3());
    const Ref<ARVRInterface> arvr_interface = arvr_server->get_primary_interface();
    if (arvr_interface.is_null()) {
        return Camera::project_position(p_point, p_z_depth);
    }
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    const Vector2 half = interface_projection(arvr_interface, viewport_size, this).get_viewport_half_extents();
    const Vector3 local((p_point.x / viewport_size.width * 2 - 1) * half.x,
                        ((1 - p_point.y / viewport_size.height) * 2 - 1) * half.y, -p_z_depth);
    return get_camera_transform().xform(local);
}

Vector<Plane> ARVRCamera::get_frustum() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, Vector<Plane>());
    const Ref<ARVRInterface> arvr_interface = arvr_server->get_primary_interface();
    if (arvr_interface.is_null()) {
        return Camera::get_frustum();
    }
    ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    // Passing the camera transform puts the planes in world space, so callers can test world
    // positions against them directly.
    return interface_projection(arvr_interface, viewport_size, this).get_projection_planes(get_camera_transform());
}

// -- ARVROrigin ---------------------------------------------------------------------------------------

void ARVROrigin::_notification(int p_what) {
    // The server is needed for every notification, including entering the tree: if it is missing
    // at that point, internal processing is not switched on and the origin does not update by
    // itself.
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);

    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            set_process_internal(true);
            break;
        case NOTIFICATION_EXIT_TREE:
            set_process_internal(false);
            break;
        case NOTIFICATION_INTERNAL_PROCESS: {
            arvr_server->set_world_origin(get_global_transform());
            const Ref<ARVRInterface> arvr_interface = arvr_server->get_primary_interface();
            if (arvr_interface.is_valid() && tracked_camera) {
                // The eye pose is asked for with an identity transform and stored as the camera's
                // local transform, so the origin's own placement is added once, by the
                // parent-child relation. Passing the global transform here would count it twice.
                tracked_camera->set_transform(arvr_interface->get_transform_for_eye(ARVRInterface::EYE_MONO, Transform()));
            }
        } break;
        default:
            break;
    }

    // Every notification reaches the initialised interfaces; the count is read again each step,
    // since an interface may change the list.
    for (int i = 0; i < arvr_server->get_interface_count(); i++) {
        // The local reference keeps the interface alive during its notification even if the
        // handler takes it off the server's list. Since this loop follows the switch, interfaces
        // are told about an idle frame after the world origin and the camera have been updated.
        const Ref<ARVRInterface> arvr_interface = arvr_server->get_interface(i);
        if (arvr_interface.is_valid() && arvr_interface->is_initialized()) {
            arvr_interface->notification(p_what);
        }
    }
}

String ARVROrigin::get_configuration_warning() const {
    if (!is_visible() || !is_inside_tree()) {
        return String();
    }
    return warning_with(Spatial::get_configuration_warning(), {tracked_camera != nullptr});
}

float ARVROrigin::get_world_scale() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, 1.0);
    return arvr_server->get_world_scale();
}

void ARVROrigin::set_world_scale(float p_world_scale) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    arvr_server->set_world_scale(p_world_scale);
}

void ARVROrigin::_bind_methods() {
    ClassDB::bind_method("set_world_scale", &ARVROrigin::set_world_scale);
    ClassDB::bind_method("get_world_scale", &ARVROrigin::get_world_scale);
    // The accessor names are looked up as strings, so they must match the methods bound above. The
    // value itself lives in the server, not in the node.
    ClassDB::add_property("ARVROrigin", PropertyInfo(Variant::REAL, "world_scale"), "set_world_scale",
                          "get_world_scale");
}

// -- ARVRController -----------------------------------------------------------------------------------

namespace {

String tracker_name(const Ref<ARVRPositionalTracker> &p_tracker) {
    return p_tracker.is_null() ? String("Not connected") : String(p_tracker->get_name());
}

// Shared by controllers and anchors; r_mesh is the node's own field, holding the mesh announced
// last. p_tracker is dereferenced straight away, so callers must have ruled out a null tracker
// first.
void emit_mesh_change(Object *p_node, Ref<Mesh> &r_mesh, const Ref<ARVRPositionalTracker> &p_tracker) {
    const Ref<Resource> held = p_tracker->get_mesh();
    Ref<Mesh> seen;
    // A resource that is not a Mesh counts as no mesh at all, so seen stays null.
    if (Mesh *held_mesh = Object::cast_to<Mesh>(held.ptr())) {
        seen = Ref<Mesh>(held_mesh);
    }
    // Meshes are compared by identity: a tracker that edits its mesh in place causes no signal,
    // while one that swaps in an equal copy does.
    if (seen == r_mesh) {
        return;
    }
    // The field is set before the signal goes out, so a handler that calls get_mesh() already gets
    // the new mesh. When the tracker has dropped its mesh, the signal is sent with a null object.
    r_mesh = seen;
    (void)p_node->emit_signal("mesh_updated", Variant(r_mesh.ptr())); // failed targets are reported by the emission
}

} // namespace

void ARVRController::_update_tracking() {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    const Ref<ARVRPositionalTracker> tracker =
            arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
    // A lost tracker clears the button bits silently, without "button_release". The transform and
    // the mesh keep their last values, so users of the node should check get_is_active().
    if (tracker.is_null()) {
        is_active = false;
        button_states = 0;
        return;
    }
    is_active = true;
    set_transform(tracker->get_transform(true));

    const ObjectID self = get_instance_id();
    const int joy_id = tracker->get_joy_id();
    // A tracker without a joystick still drives the pose and the mesh; only the buttons are
    // treated as all up, again without signals.
    if (joy_id < 0) {
        button_states = 0;
    } else if (Input *input = Input::get_singleton()) {
        // Compares each button with its bit from the previous frame, so a press and release that
        // both fall between two frames go unnoticed. Button 3 has mask 8: with button_states at 5,
        // pressing it gives 13. Addition and subtraction work as setting and clearing a bit only
        // because the branches first establish that the bit is clear or set.
        for (int i = 0; i < 16; i++) {
            const int mask = 1 << i;
            const bool was = (button_states & mask) == mask;
            const bool now = input->is_joy_button_pressed(joy_id, i);
            if (!was && now) {
                (void)emit_signal("button_pressed", i); // failed targets are reported by the emission
                button_states += mask;
            } else if (was && !now) {
                (void)emit_signal("button_release", i); // failed targets are reported by the emission
                button_states -= mask;
            }
            if (ObjectDB::get_instance(self) != this) {
                return; // freed by a handler
            }
        }
    }
    emit_mesh_change(this, mesh, tracker);
}

void ARVRController::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            set_process_internal(true);
            break;
        case NOTIFICATION_EXIT_TREE:
            set_process_internal(false);
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            _update_tracking();
            break;
        default:
            break;
    }
}

String ARVRController::get_controller_name() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, String());
    return tracker_name(arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id));
}

int ARVRController::get_joystick_id() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, 0);
    const Ref<ARVRPositionalTracker> tracker =
            arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
    return tracker.is_null() ? -1 : tracker->get_joy_id();
}

int ARVRController::is_button_pressed(int p_button) const {
    const int joy_id = get_joystick_id();
    if (joy_id == -1 || !Input::get_singleton()) {
        return 0;
    }
    // Reads the joystick at the moment of the call instead of button_states, so the answer can be
    // newer than the last signal, and p_button is not limited to the 16 buttons that raise
    // signals.
    return Input::get_singleton()->is_joy_button_pressed(joy_id, p_button) ? 1 : 0;
}

float ARVRController::get_joystick_axis(int p_axis) const {
    const int joy_id = get_joystick_id();
    if (joy_id == -1 || !Input::get_singleton()) {
        return 0.0;
    }
    return Input::get_singleton()->get_joy_axis(joy_id, p_axis);
}

ARVRPositionalTracker::TrackerHand ARVRController::get_hand() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, ARVRPositionalTracker::TRACKER_HAND_UNKNOWN);
    const Ref<ARVRPositionalTracker> tracker =
            arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
    // An absent tracker and a tracker whose hand is not known look the same to the caller.
    return tracker.is_null() ? ARVRPositionalTracker::TRACKER_HAND_UNKNOWN : tracker->get_hand();
}

float ARVRController::get_rumble() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, 0.0);
    const Ref<ARVRPositionalTracker> tracker =
            arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
    return tracker.is_null() ? 0.0f : tracker->get_rumble();
}

void ARVRController::set_rumble(float p_rumble) {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    const Ref<ARVRPositionalTracker> tracker =
            arvr_server->find_by_type_and_id(ARVRServer::TRACKER_CONTROLLER, controller_id);
    if (tracker.is_valid()) {
        tracker->set_rumble(p_rumble);
    }
}

String ARVRController::get_configuration_warning() const {
    if (!is_visible() || !is_inside_tree()) {
        return String();
    }
    return warning_with(Spatial::get_configuration_warning(),
                        {Object::cast_to<ARVROrigin>(get_parent()) != nullptr, controller_id != 0});
}

void ARVRController::_bind_methods() {
    ClassDB::bind_method("set_controller_id", &ARVRController::set_controller_id);
    ClassDB::bind_method("get_controller_id", &ARVRController::get_controller_id);
    ClassDB::bind_method("get_controller_name", &ARVRController::get_controller_name);
    ClassDB::bind_method("get_joystick_id", &ARVRController::get_joystick_id);
    ClassDB::bind_method("is_button_pressed", &ARVRController::is_button_pressed);
    ClassDB::bind_method("get_joystick_axis", &ARVRController::get_joystick_axis);
    ClassDB::bind_method("get_is_active", &ARVRController::get_is_active);
    ClassDB::bind_method("get_hand", &ARVRController::get_hand);
    ClassDB::bind_method("get_rumble", &ARVRController::get_rumble);
    ClassDB::bind_method("set_rumble", &ARVRController::set_rumble);
    ClassDB::bind_method("get_mesh", &ARVRController::get_mesh);

    const StringName cls = "ARVRController";
    // The range is a hint for the editor; the setter stores what a script passes in unchanged.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "controller_id", PROPERTY_HINT_RANGE, "0,32,1"),
                          "set_controller_id", "get_controller_id");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rumble", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"),
                          "set_rumble", "get_rumble");

    // These names have to stay equal to the strings used in _update_tracking() and
    // emit_mesh_change(), since signals are matched by name.
    ClassDB::add_signal(cls, MethodInfo("button_pressed", PropertyInfo(Variant::INT, "button")));
    ClassDB::add_signal(cls, MethodInfo("button_release", PropertyInfo(Variant::INT, "button")));
    ClassDB::add_signal(cls, MethodInfo("mesh_updated",
                                        PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh")));
}

// -- ARVRAnchor ---------------------------------------------------------------------------------------

void ARVRAnchor::_update_tracking() {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL(arvr_server);
    const Ref<ARVRPositionalTracker> tracker = arvr_server->find_by_type_and_id(ARVRServer::TRACKER_ANCHOR, anchor_id);
    // Only the flag changes while the anchor is lost: size, transform and mesh stay as they were
    // last seen.
    if (tracker.is_null()) {
        is_active = false;
        return;
    }
    is_active = true;
    const real_t world_scale = arvr_server->get_world_scale();
    Basis orientation = tracker->get_orientation();
    const Vector3 position = tracker->get_position();
    // The tracker carries the anchor's extent as the scale of its orientation basis, so it must be
    // read before orthonormalize() removes it. A scale of (2, 1, 0.5) with a world scale of 10
    // gives a size of (20, 10, 5), while the node itself stays unscaled.
    size = orientation.get_scale() * world_scale;
    orientation.orthonormalize();
    set_transform(arvr_server->get_reference_frame() * Transform(orientation, position));
    emit_mesh_change(this, mesh, tracker);
}

void ARVRAnchor::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            set_process_internal(true);
            break;
        case NOTIFICATION_EXIT_TREE:
            set_process_internal(false);
            break;
        case NOTIFICATION_INTERNAL_PROCESS:
            _update_tracking();
            break;
        default:
            break;
    }
}

String ARVRAnchor::get_anchor_name() const {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, String());
    return tracker_name(arvr_server->find_by_type_and_id(ARVRServer::TRACKER_ANCHOR, anchor_id));
}

// Works on the local transform, so the plane is in the parent's space. The normal is brought to
// unit length because d is a distance along it: an unrotated anchor at (1, 2, 3) gives the normal
// (0, 1, 0) and d = 2.
Plane ARVRAnchor::get_plane() const {
    const Vector3 location = get_translation();
    const Vector3 normal = get_transform().basis.get_axis(1).normalized();
    return Plane(normal, normal.dot(location));
}

String ARVRAnchor::get_configuration_warning() const {
    if (!is_visible() || !is_inside_tree()) {
        return String();
    }
    return warning_with(Spatial::get_configuration_warning(),
                        {Object::cast_to<ARVROrigin>(get_parent()) != nullptr, anchor_id != 0});
}

void ARVRAnchor::_bind_methods() {
    ClassDB::bind_method("set_anchor_id", &ARVRAnchor::set_anchor_id);
    ClassDB::bind_method("get_anchor_id", &ARVRAnchor::get_anchor_id);
    ClassDB::bind_method("get_anchor_name", &ARVRAnchor::get_anchor_name);
    ClassDB::bind_method("get_is_active", &ARVRAnchor::get_is_active);
    ClassDB::bind_method("get_size", &ARVRAnchor::get_size);
    ClassDB::bind_method("get_plane", &ARVRAnchor::get_plane);
    ClassDB::bind_method("get_mesh", &ARVRAnchor::get_mesh);

    // The size and plane have bound getters but no property, so scripts can read them while the
    // editor shows only the id.
    const StringName cls = "ARVRAnchor";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "anchor_id", PROPERTY_HINT_RANGE, "0,32,1"),
                          "set_anchor_id", "get_anchor_id");
    ClassDB::add_signal(cls, MethodInfo("mesh_updated",
                                        PropertyInfo(Variant::OBJECT, "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh")));
}
