/*
 * Keeps a server-side camera in step with a scene node, converts between screen points and world
 * space, and, in ClippedCamera, pulls the view forward when something is in the way. Single-value
 * setters store their field and then resend either the projection through _update_camera_mode or
 * the transform through _update_camera. The viewport decides which camera is in use; `current`
 * carries the wish while the node is outside the tree. ClippedCamera sweeps a pyramid made from
 * get_near_plane_points and keeps the result in clip_offset, which its get_camera_transform adds.
 */
#include "scene/3d/camera.h"

#include "core/object/class_db.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/resources/world.h"
#include "scene/main/viewport.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// Without a VisualServer no server camera is created; the setters then still store their values
// but send nothing.
Camera::Camera() {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        camera = vs->camera_create();
    }
    // Has to follow camera_create, since set_perspective already sends to the `camera` handle.
    set_perspective(70, 0.05f, 100);
    if (vs) {
        vs->camera_set_cull_mask(camera, layers);
    }
    velocity_tracker.instance();
    set_notify_transform(true);
    set_disable_scale(true);
}

Camera::~Camera() {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs && camera.is_valid()) {
        vs->free(camera);
    }
}

// Stores the values and sends them in one call, but returns early if nothing differs from what is
// stored. A different mode alone is a difference: going from orthogonal to perspective with the
// same fov and planes still reaches the server. force_change skips the test for one call.
void Camera::set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
    if (!force_change && fov == p_fovy_degrees && z_near == p_z_near && z_far == p_z_far &&
        mode == PROJECTION_PERSPECTIVE) {
        return;
    }
    fov = p_fovy_degrees;
    z_near = p_z_near;
    z_far = p_z_far;
    mode = PROJECTION_PERSPECTIVE;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        vs->camera_set_perspective(camera, fov, z_near, z_far);
    }
    force_change = false;
}

void Camera::set_orthogonal(float p_size, float p_z_near, float p_z_far) {
    if (!force_change && size == p_size && z_near == p_z_near && z_far == p_z_far &&
        mode == PROJECTION_ORTHOGONAL) {
        return;
    }
    size = p_size;
    z_near = p_z_near;
    z_far = p_z_far;
    mode = PROJECTION_ORTHOGONAL;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        vs->camera_set_orthogonal(camera, size, z_near, z_far);
    }
    force_change = false;
}

// size is shared with the orthogonal mode, so a value given here is also what a later switch to
// PROJECTION_ORTHOGONAL uses.
void Camera::set_frustum(float p_size, Vector2 p_offset, float p_z_near, float p_z_far) {
    if (!force_change && size == p_size && frustum_offset == p_offset && z_near == p_z_near && z_far == p_z_far &&
        mode == PROJECTION_FRUSTUM) {
        return;
    }
    size = p_size;
    frustum_offset = p_offset;
    z_near = p_z_near;
    z_far = p_z_far;
    mode = PROJECTION_FRUSTUM;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        vs->camera_set_frustum(camera, size, frustum_offset, z_near, z_far);
    }
    force_change = false;
}

// Resends the stored projection of the current mode. The single-value setters have already written
// their field, so the setter called here would compare the value with itself and return early;
// force_change gets it past that test, and the setter then clears the flag.
void Camera::_update_camera_mode() {
    force_change = true;
    switch (mode) {
        case PROJECTION_PERSPECTIVE:
            set_perspective(fov, z_near, z_far);
            break;
        case PROJECTION_ORTHOGONAL:
            set_orthogonal(size, z_near, z_far);
            break;
        case PROJECTION_FRUSTUM:
            set_frustum(size, frustum_offset, z_near, z_far);
            break;
    }
}

// Takes 1 to 179 degrees inclusive and otherwise leaves the field alone. In another mode the angle
// is just stored: set_fov(60) on an orthogonal camera resends size and planes, and the 60 takes
// effect on a switch to perspective.
void Camera::set_fov(float p_fov) {
    ERR_FAIL_COND(p_fov < 1 || p_fov > 179);
    fov = p_fov;
    _update_camera_mode();
}

// Zero, negative and oversized values are refused before the field changes; 0.001 and 16384
// themselves pass.
void Camera::set_size(float p_size) {
    ERR_FAIL_COND(p_size < 0.001 || p_size > 16384);
    size = p_size;
    _update_camera_mode();
}

void Camera::set_frustum_offset(const Vector2 &p_offset) {
    frustum_offset = p_offset;
    _update_camera_mode();
}

void Camera::set_znear(float p_near) {
    z_near = p_near;
    _update_camera_mode();
}

void Camera::set_zfar(float p_far) {
    z_far = p_far;
    _update_camera_mode();
}

void Camera::set_projection(Projection p_mode) {
    // An unknown value must not be stored: _update_camera_mode would find no case for it, send
    // nothing and leave force_change set.
    if (p_mode != PROJECTION_PERSPECTIVE && p_mode != PROJECTION_ORTHOGONAL && p_mode != PROJECTION_FRUSTUM) {
        return;
    }
    mode = p_mode;
    _update_camera_mode();
}

// The offsets are part of the camera transform, not of the projection, hence _update_camera.
// Outside the tree that call returns at once, and the stored offset counts from the next use of
// get_camera_transform.
void Camera::set_h_offset(float p_offset) {
    h_offset = p_offset;
    _update_camera();
}

void Camera::set_v_offset(float p_offset) {
    v_offset = p_offset;
    _update_camera();
}

void Camera::set_cull_mask(uint32_t p_layers) {
    layers = p_layers;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        vs->camera_set_cull_mask(camera, layers);
    }
    _update_camera_mode();
}

// Works out the whole new mask and passes it to set_cull_mask, so the server is told as well. With
// mask 1, enabling layer 3 gives 1 | 8 = 9, and disabling layer 0 after that gives 8. The unsigned
// 1u keeps the shift defined up to layer 31.
void Camera::set_cull_mask_bit(int p_layer, bool p_enable) {
    ERR_FAIL_INDEX(p_layer, 32);
    if (p_enable) {
        set_cull_mask(layers | (1u << p_layer));
    } else {
        set_cull_mask(layers & ~(1u << p_layer));
    }
}

bool Camera::get_cull_mask_bit(int p_layer) const {
    ERR_FAIL_INDEX_V(p_layer, 32, false);
    return (layers & (1u << p_layer)) != 0;
}

void Camera::set_keep_aspect_mode(KeepAspect p_aspect) {
    keep_aspect = p_aspect;
    if (VisualServer *vs = VisualServer::get_singleton()) {
        // The server takes a flag instead of the enum, true for KEEP_WIDTH. The matrices built for
        // the projection queries read keep_aspect directly, so both sides follow the same choice.
        vs->camera_set_use_vertical_aspect(camera, p_aspect == KEEP_WIDTH);
    }
    _update_camera_mode();
}

void Camera::set_doppler_tracking(DopplerTracking p_tracking) {
    if (doppler_tracking == p_tracking) {
        return;
    }
    doppler_tracking = p_tracking;
    // Switching off leaves the tracker as it is, since get_doppler_tracked_velocity then returns
    // zero without asking it. Switching on inside the tree hands it the present position, so that
    // it does not go on from where an earlier tracking period ended.
    if (p_tracking != DOPPLER_TRACKING_DISABLED) {
        velocity_tracker->set_track_physics_step(p_tracking == DOPPLER_TRACKING_PHYSICS_STEP);
        if (is_inside_tree()) {
            velocity_tracker->reset(get_global_transform().origin);
        }
    }
    _update_camera_mode();
}

Vector3 Camera::get_doppler_tracked_velocity() const {
    if (doppler_tracking == DOPPLER_TRACKING_DISABLED) {
        return Vector3();
    }
    return velocity_tracker->get_tracked_linear_velocity();
}

// -- Current camera ---------------------------------------------------------------------------------

void Camera::make_current() {
    current = true;
    if (!is_inside_tree()) {
        return; // taken up when the camera enters a world
    }
    get_viewport()->set_current_camera(this);
}

// Gives up the role only if this camera holds it; while the viewport uses another one, just the
// flag changes. With p_enable_next the viewport is asked for a successor, otherwise it is left
// without a current camera.
void Camera::clear_current(bool p_enable_next) {
    current = false;
    if (!is_inside_tree()) {
        return;
    }
    Viewport *vp = get_viewport();
    if (vp->get_camera() != this) {
        return;
    }
    vp->set_current_camera(nullptr);
    if (p_enable_next) {
        vp->make_next_camera_current(this);
    }
}

void Camera::set_current(bool p_current) {
    if (p_current) {
        make_current();
    } else {
        clear_current(true);
    }
}

// Inside the tree the viewport's answer counts, not the flag, because `current` can still be true
// here after another camera has taken over. Outside the tree the flag says whether this camera
// will take the role on entering a world.
bool Camera::is_current() const {
    if (is_inside_tree()) {
        return get_viewport()->get_camera() == this;
    }
    return current;
}

// Drops the node's scale first, so the offsets are plain world units along the camera's own up and
// right axes. An unrotated camera at the origin with h_offset 2 and v_offset 1 ends up at (2, 1,
// 0).
Transform Camera::get_camera_transform() const {
    Transform tr = get_global_transform().orthonormalized();
    tr.origin += tr.basis.get_axis(1) * v_offset;
    tr.origin += tr.basis.get_axis(0) * h_offset;
    return tr;
}

// Sends the camera transform to the server and, for the camera in use, reports the move to the
// notifier index. registered_world is valid only between becoming and losing current, so a camera
// that has not registered yet skips the index.
void Camera::_update_camera() {
    if (!is_inside_tree()) {
        return;
    }
    if (VisualServer *vs = VisualServer::get_singleton()) {
        vs->camera_set_transform(camera, get_camera_transform());
    }
    if (is_current() && registered_world.is_valid()) {
        registered_world->get_notifier_index()->_update_camera(this);
    }
}

void Camera::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            viewport = get_viewport();
            ERR_FAIL_COND(!viewport);
            const bool first = viewport->add_camera(this);
            // Either a flag set before entering or a true result from add_camera gives this camera
            // the role.
            if (current || first) {
                viewport->set_current_camera(this);
            }
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            // Has to happen while the camera is still in the viewport's list: clear_current goes
            // through the viewport to pass the role on, and remove_camera comes only afterwards.
            if (is_current()) {
                clear_current(true);
                current = true; // so it takes the role again when it re-enters
            } else {
                // The flag may be left from an earlier make_current after which another camera
                // took the role. Clearing it keeps this camera from claiming the role when it
                // enters again.
                current = false;
            }
            if (viewport) {
                viewport->remove_camera(this);
                viewport = nullptr;
            }
        } break;
        case NOTIFICATION_BECAME_CURRENT: {
            registered_world = get_world();
            ERR_FAIL_COND(registered_world.is_null());
            registered_world->get_notifier_index()->_add_camera(this);
        } break;
        case NOTIFICATION_LOST_CURRENT: {
            // The world it registered with, even while the viewport is switching worlds.
            if (registered_world.is_valid()) {
                registered_world->get_notifier_index()->_remove_camera(this);
                // Dropping the reference also stops _update_camera from reporting to the index.
                registered_world.unref();
            }
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            _request_camera_update();
            if (doppler_tracking != DOPPLER_TRACKING_DISABLED) {
                // Follows the node's own origin, so changes of h_offset and v_offset do not count
                // as movement.
                velocity_tracker->update_position(get_global_transform().origin);
            }
        } break;
        default:
            break;
    }
}

// -- Projection queries -----------------------------------------------------------------------------

namespace {

// Width over height: 1600 by 800 gives 2.
float aspect_of(const Size2 &p_size) {
    return p_size.x / p_size.y;
}

} // namespace

// Rebuilds the projection locally for the queries below. p_near is a parameter rather than z_near
// because project_position passes its depth there, which makes the matrix's half extents those of
// the view at that depth.
CameraMatrix Camera::_perspective_for(const Size2 &p_size, float p_near) const {
    CameraMatrix cm;
    cm.set_perspective(fov, aspect_of(p_size), p_near, z_far, keep_aspect == KEEP_WIDTH);
    return cm;
}

CameraMatrix Camera::_orthogonal_for(const Size2 &p_size, float p_near) const {
    CameraMatrix cm;
    cm.set_orthogonal(size, aspect_of(p_size), p_near, z_far, keep_aspect == KEEP_WIDTH);
    return cm;
}

// Turns a screen point into a direction in camera space, where the view looks along -Z. Orthogonal
// rays are parallel, so the point does not matter. Otherwise the pixel is mapped to -1..1 and
// scaled by the near plane's half extents, with y flipped because screen y grows downwards. In an
// 800 by 600 viewport, (600, 150) after the final transform gives 0.5 on both axes, and the centre
// gives (0, 0, -1).
Vector3 Camera::project_local_ray_normal(const Point2 &p_pos) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    if (mode == PROJECTION_ORTHOGONAL) {
        return Vector3(0, 0, -1);
    }
    const Size2 viewport_size = get_viewport()->get_size();
    const Vector2 cpos = get_viewport()->get_final_transform().xform(p_pos);
    const Vector2 half = _perspective_for(viewport_size, z_near).get_viewport_half_extents();
    const Vector3 ray((cpos.x / viewport_size.x * 2 - 1) * half.x, ((1 - cpos.y / viewport_size.y) * 2 - 1) * half.y,
                      -z_near);
    // With z_near at zero the centre pixel gives a zero vector, which has no direction to
    // normalize.
    return ray.length() == 0 ? Vector3() : ray.normalized();
}

// Applies only the basis of the camera transform, since a direction must be rotated but not moved.
// The zero vector of a failed local query passes through as zero.
Vector3 Camera::project_ray_normal(const Point2 &p_pos) const {
    const Vector3 ray = get_camera_transform().basis.xform(project_local_ray_normal(p_pos));
    return ray.length() == 0 ? Vector3() : ray.normalized();
}

Vector3 Camera::project_ray_origin(const Point2 &p_pos) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    const Size2 viewport_size = get_viewport()->get_size();
    // Comes before the divisions by the height, here and in aspect_of.
    ERR_FAIL_COND_V(viewport_size.y == 0, Vector3());
    // Perspective rays all start at the camera itself; the point under the pixel is needed only
    // for the other modes.
    if (mode == PROJECTION_PERSPECTIVE) {
        return get_camera_transform().origin;
    }
    const Vector2 pos = get_viewport()->get_final_transform().xform(p_pos) / viewport_size;
    const float aspect = aspect_of(viewport_size);
    // size is the width with KEEP_WIDTH and the height otherwise, and the aspect gives the other
    // side. Size 10 at aspect 2 is 10 by 5 with KEEP_WIDTH and 20 by 10 with KEEP_HEIGHT. In the
    // second case, a pos of (0.75, 0.25) lands at x = 15 - 10 = 5 and y = 7.5 - 5 = 2.5 on the
    // near plane.
    const float horizontal = keep_aspect == KEEP_WIDTH ? size : size * aspect;
    const float vertical = keep_aspect == KEEP_WIDTH ? size / aspect : size;
    const Vector3 local(pos.x * horizontal - horizontal / 2, (1 - pos.y) * vertical - vertical / 2, -z_near);
    return get_camera_transform().xform(local);
}

// Maps a world point to the screen: into camera space, through the projection, then from -1..1 to
// pixels with y flipped. The view depth does not survive this, so a point behind a perspective
// camera still gives a coordinate; is_position_behind is the test for that case.
Point2 Camera::unproject_position(const Vector3 &p_pos) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector2(), "Camera is not inside scene.");
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    const CameraMatrix cm = mode == PROJECTION_ORTHOGONAL ? _orthogonal_for(viewport_size, z_near)
                                                          : _perspective_for(viewport_size, z_near);
    // A Plane serves as a four-component vector here: the normal holds x, y, z and d holds w = 1.
    // After xform4, dividing by h.d is the perspective divide. A quotient of 0.5 on both axes in
    // an 800 by 600 view gives 0.75 * 800 = 600 and 0.25 * 600 = 150.
    const Plane p(get_camera_transform().xform_inv(p_pos), 1.0);
    const Plane h = cm.xform4(p);
    return Point2((h.normal.x / h.d * 0.5f + 0.5f) * viewport_size.x,
                  (-(h.normal.y / h.d) * 0.5f + 0.5f) * viewport_size.y);
}

// The reverse of unproject_position for a depth chosen by the caller, measured along the view
// direction. The depth goes in as the near plane, so the half extents are those of the view at
// that distance, and the pixel's -1..1 position is scaled by them.
Vector3 Camera::project_position(const Point2 &p_point, float p_z_depth) const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector3(), "Camera is not inside scene.");
    // At depth zero a perspective view has shrunk to a point, so no matrix is built. An orthogonal
    // view keeps its extents at any depth and goes on.
    if (p_z_depth == 0 && mode != PROJECTION_ORTHOGONAL) {
        return get_global_transform().origin;
    }
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    const CameraMatrix cm = mode == PROJECTION_ORTHOGONAL ? _orthogonal_for(viewport_size, p_z_depth)
                                                          : _perspective_for(viewport_size, p_z_depth);
    const Vector2 half = cm.get_viewport_half_extents();
    const Vector3 local((p_point.x / viewport_size.x * 2 - 1) * half.x,
                        ((1 - p_point.y / viewport_size.y) * 2 - 1) * half.y, -p_z_depth);
    return get_camera_transform().xform(local);
}

// Measures how far the point lies along the view direction and compares that with z_near, not with
// zero. With z_near 0.05, a point 0.03 in front of the camera therefore also counts as behind.
// Normalizing the axis keeps the node's scale out of the distance.
bool Camera::is_position_behind(const Vector3 &p_pos) const {
    const Transform t = get_global_transform();
    const Vector3 z = t.basis.get_axis(2);
    const Vector3 eyedir = z.length() == 0 ? Vector3() : -z.normalized();
    return eyedir.dot(p_pos - t.origin) < z_near;
}

// The planes come out in world space, because the camera transform is passed to the matrix.
// Outside a world the list is empty.
Vector<Plane> Camera::get_frustum() const {
    ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    const CameraMatrix cm = mode == PROJECTION_PERSPECTIVE ? _perspective_for(viewport_size, z_near)
                                                           : _orthogonal_for(viewport_size, z_near);
    return cm.get_projection_planes(get_camera_transform());
}

// Copies the planes into an Array, the form in which the bound get_frustum hands them to scripts;
// an empty frustum gives an empty Array.
Array Camera::_get_frustum_array() const {
    const Vector<Plane> planes = get_frustum();
    Array result;
    for (int i = 0; i < planes.size(); i++) {
        (void)result.push_back(planes[i]); // only fails on memory exhaustion
    }
    return result;
}

// Returns five points in camera space: the camera's own position at the origin, then the four near
// corners, which are entries 4 to 7 of the endpoints. The identity Transform keeps them local, so
// they change with the projection and viewport size but not when the camera moves. On failure the
// list is empty, and ClippedCamera::_clip relies on the size to notice.
Vector<Vector3> Camera::get_near_plane_points() const {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), Vector<Vector3>(), "Camera is not inside scene.");
    const Size2 viewport_size = get_viewport()->get_visible_rect().size;
    const CameraMatrix cm = mode == PROJECTION_ORTHOGONAL ? _orthogonal_for(viewport_size, z_near)
                                                          : _perspective_for(viewport_size, z_near);
    Vector3 endpoints[8];
    if (!cm.get_endpoints(Transform(), endpoints)) {
        return Vector<Vector3>(); // reported by the matrix
    }
    Vector<Vector3> points;
    points.push_back(Vector3());
    for (int i = 4; i < 8; i++) {
        points.push_back(endpoints[i]);
    }
    return points;
}

// Hides the properties the current mode does not use from the editor; their values stay stored for
// a later switch of mode. size stays visible in both orthogonal and frustum mode.
void Camera::_validate_property(PropertyInfo &r_property) const {
    const String &name = r_property.name;
    const bool hidden = (name == "fov" && mode != PROJECTION_PERSPECTIVE) ||
                        (name == "size" && mode == PROJECTION_PERSPECTIVE) ||
                        (name == "frustum_offset" && mode != PROJECTION_FRUSTUM);
    if (hidden) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

// The methods are bound before the properties, which refer to their accessors by these names.
// Renaming one here means changing the matching string below too.
void Camera::_bind_methods() {
    ClassDB::bind_method("project_ray_normal", &Camera::project_ray_normal);
    ClassDB::bind_method("project_local_ray_normal", &Camera::project_local_ray_normal);
    ClassDB::bind_method("project_ray_origin", &Camera::project_ray_origin);
    ClassDB::bind_method("unproject_position", &Camera::unproject_position);
    ClassDB::bind_method("is_position_behind", &Camera::is_position_behind);
    ClassDB::bind_method("project_position", &Camera::project_position);
    ClassDB::bind_method("set_perspective", &Camera::set_perspective);
    ClassDB::bind_method("set_orthogonal", &Camera::set_orthogonal);
    ClassDB::bind_method("set_frustum", &Camera::set_frustum);
    ClassDB::bind_method("make_current", &Camera::make_current);
    // The trailing true is the default for p_enable_next, so a call without arguments passes the
    // role on.
    ClassDB::bind_method("clear_current", &Camera::clear_current, true);
    ClassDB::bind_method("set_current", &Camera::set_current);
    ClassDB::bind_method("is_current", &Camera::is_current);
    ClassDB::bind_method("get_camera_transform", &Camera::get_camera_transform);
    ClassDB::bind_method("get_fov", &Camera::get_fov);
    ClassDB::bind_method("get_frustum_offset", &Camera::get_frustum_offset);
    ClassDB::bind_method("get_size", &Camera::get_size);
    ClassDB::bind_method("get_zfar", &Camera::get_zfar);
    ClassDB::bind_method("get_znear", &Camera::get_znear);
    ClassDB::bind_method("set_fov", &Camera::set_fov);
    ClassDB::bind_method("set_frustum_offset", &Camera::set_frustum_offset);
    ClassDB::bind_method("set_size", &Camera::set_size);
    ClassDB::bind_method("set_zfar", &Camera::set_zfar);
    ClassDB::bind_method("set_znear", &Camera::set_znear);
    ClassDB::bind_method("get_projection", &Camera::get_projection);
    ClassDB::bind_method("set_projection", &Camera::set_projection);
    ClassDB::bind_method("set_h_offset", &Camera::set_h_offset);
    ClassDB::bind_method("get_h_offset", &Camera::get_h_offset);
    ClassDB::bind_method("set_v_offset", &Camera::set_v_offset);
    ClassDB::bind_method("get_v_offset", &Camera::get_v_offset);
    ClassDB::bind_method("set_cull_mask", &Camera::set_cull_mask);
    ClassDB::bind_method("get_cull_mask", &Camera::get_cull_mask);
    ClassDB::bind_method("set_keep_aspect_mode", &Camera::set_keep_aspect_mode);
    ClassDB::bind_method("get_keep_aspect_mode", &Camera::get_keep_aspect_mode);
    ClassDB::bind_method("get_frustum", &Camera::_get_frustum_array);
    ClassDB::bind_method("set_doppler_tracking", &Camera::set_doppler_tracking);
    ClassDB::bind_method("get_doppler_tracking", &Camera::get_doppler_tracking);
    ClassDB::bind_method("get_camera_rid", &Camera::get_camera_rid);
    ClassDB::bind_method("set_cull_mask_bit", &Camera::set_cull_mask_bit);
    ClassDB::bind_method("get_cull_mask_bit", &Camera::get_cull_mask_bit);

    const StringName cls = "Camera";
    // An enum hint lists labels by position, so their order has to follow the values of the
    // enumerators. The same goes for the other enum properties here.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "keep_aspect", PROPERTY_HINT_ENUM, "Keep Width,Keep Height"),
                          "set_keep_aspect_mode", "get_keep_aspect_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "cull_mask", PROPERTY_HINT_LAYERS_3D_RENDER),
                          "set_cull_mask", "get_cull_mask");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "h_offset"), "set_h_offset", "get_h_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "v_offset"), "set_v_offset", "get_v_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "doppler_tracking", PROPERTY_HINT_ENUM, "Disabled,Idle,Physics"),
                          "set_doppler_tracking", "get_doppler_tracking");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "projection", PROPERTY_HINT_ENUM,
                                       "Perspective,Orthogonal,Frustum"),
                          "set_projection", "get_projection");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "current"), "set_current", "is_current");
    // The limits repeat the check in set_fov, so the editor does not offer values the setter would
    // refuse; size does the same with set_size. Change both places together.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "fov", PROPERTY_HINT_RANGE, "1,179,0.1"), "set_fov",
                          "get_fov");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "size", PROPERTY_HINT_RANGE, "0.001,16384,0.001"),
                          "set_size", "get_size");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "frustum_offset"), "set_frustum_offset",
                          "get_frustum_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "near", PROPERTY_HINT_EXP_RANGE, "0.01,8192,0.01,or_greater"),
                          "set_znear", "get_znear");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "far", PROPERTY_HINT_EXP_RANGE, "0.1,8192,0.1,or_greater"),
                          "set_zfar", "get_zfar");

    // Pairs each exposed name with its enumerator; a new enumerator needs a row here to be bound
    // as a constant.
    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"PROJECTION_PERSPECTIVE", PROJECTION_PERSPECTIVE},
        {"PROJECTION_ORTHOGONAL", PROJECTION_ORTHOGONAL},
        {"PROJECTION_FRUSTUM", PROJECTION_FRUSTUM},
        {"KEEP_WIDTH", KEEP_WIDTH},
        {"KEEP_HEIGHT", KEEP_HEIGHT},
        {"DOPPLER_TRACKING_DISABLED", DOPPLER_TRACKING_DISABLED},
        {"DOPPLER_TRACKING_IDLE_STEP", DOPPLER_TRACKING_IDLE_STEP},
        {"DOPPLER_TRACKING_PHYSICS_STEP", DOPPLER_TRACKING_PHYSICS_STEP},
    };
    for (const auto &c : constants) {
        ClassDB::bind_integer_constant(cls, StringName(), c.name, c.value);
    }
}

// -- ClippedCamera ----------------------------------------------------------------------------------

ClippedCamera::ClippedCamera() {
    // Clipping starts out on the physics tick; set_process_mode moves it to the idle tick.
    set_physics_process_internal(true);
    set_notify_local_transform(false);
    if (PhysicsServer *ps = PhysicsServer::get_singleton()) {
        pyramid_shape = ps->shape_create(PhysicsServer::SHAPE_CONVEX_POLYGON);
    }
    ERR_FAIL_COND(points.resize(5) != OK); // without them no near points are ever sent
}

// The shape belongs to this object and is freed only if a server still exists and a shape was
// created.
ClippedCamera::~ClippedCamera() {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (ps && pyramid_shape.is_valid()) {
        ps->free(pyramid_shape);
    }
}

// Moves the view forward by clip_offset while the node itself stays put. At (0, 0, 5) looking
// along -Z, an offset of 2 gives (0, 0, 3). As the node's transform is untouched, the next _clip
// again starts from the full distance.
Transform ClippedCamera::get_camera_transform() const {
    Transform t = Camera::get_camera_transform();
    t.origin += -t.basis.get_axis(2).normalized() * clip_offset;
    return t;
}

// Finds how far the camera can sit from its parent before it meets an obstacle. It sweeps the
// near-plane pyramid backwards, from the parent's depth to the camera, and stores the part of the
// way that was blocked. Without a Spatial parent there is nothing to measure from, and the offset
// stays as it is.
void ClippedCamera::_clip() {
    const Spatial *parent = Object::cast_to<Spatial>(get_parent());
    if (!parent) {
        return;
    }
    const Ref<World> world = get_world();
    PhysicsDirectSpaceState *dspace = world.is_valid() ? world->get_direct_space_state() : nullptr;
    ERR_FAIL_COND(!dspace);

    const Transform global = get_global_transform();
    const Vector3 forward = -global.basis.get_axis(2).normalized();
    const Vector3 camera_pos = global.origin;
    const Vector3 parent_pos = parent->get_global_transform().origin;

    // The plane through the parent facing the view: a camera beyond it keeps its last offset.
    const real_t dist = forward.dot(parent_pos);
    if (forward.dot(camera_pos) > dist) {
        return;
    }
    // The camera's position moved along the view onto the parent's plane, which need not be the
    // parent's own position. With the parent at the origin and the camera at (1, 0, 5) looking
    // along -Z, dist is 0, the camera's value is -5 and start is (1, 0, 0).
    const Vector3 start = camera_pos - forward * (forward.dot(camera_pos) - dist);

    // Reset before the sweep, so the view returns to its full distance once cast_motion finds
    // nothing.
    clip_offset = 0;

    const Vector<Vector3> near_points = get_near_plane_points();
    // An empty list means the projection gave no points; the shape then keeps its earlier data.
    if (near_points.size() == points.size()) {
        // `points` holds what was last sent. The first difference sends the whole set and ends the
        // loop, so the shape is rebuilt only when the projection or viewport size has changed.
        for (int i = 0; i < points.size(); i++) {
            if (near_points[i] == points[i]) {
                continue;
            }
            PoolVector3Array data;
            for (int j = 0; j < near_points.size(); j++) {
                data.push_back(near_points[j]);
            }
            PhysicsServer::get_singleton()->shape_set_data(pyramid_shape, data);
            points = near_points;
            break;
        }
    }

    // The pyramid is in camera space, so it takes the camera's rotation and starts at `start`.
    // Scale is removed, as it would distort the shape.
    Transform sweep = global;
    sweep.origin = start;
    sweep.basis.orthonormalize();
    float safe = 1;
    float unsafe = 1;
    const Vector3 motion = camera_pos - start;
    if (dspace->cast_motion(pyramid_shape, sweep, motion, margin, safe, unsafe, exclude, collision_mask,
                            clip_to_bodies, clip_to_areas)) {
        // What remains between the stopping point and the camera. With start at the origin, the
        // camera at (0, 0, 5) and safe at 0.6, the sweep stops at (0, 0, 3) and the offset is 2.
        clip_offset = camera_pos.distance_to(start + motion * safe);
    }

    // Called directly because a new clip_offset does not change the node's transform, so no
    // transform notification would carry it to the server.
    _update_camera();
}

// Accepts both ticks, since set_process_mode keeps only the one for the chosen mode enabled.
void ClippedCamera::_notification(int p_what) {
    if (p_what == NOTIFICATION_INTERNAL_PROCESS || p_what == NOTIFICATION_INTERNAL_PHYSICS_PROCESS) {
        _clip();
    }
}

void ClippedCamera::set_process_mode(ProcessMode p_mode) {
    ERR_FAIL_COND(p_mode != CLIP_PROCESS_PHYSICS && p_mode != CLIP_PROCESS_IDLE);
    if (process_mode == p_mode) {
        return;
    }
    process_mode = p_mode;
    // Both are set on each change, so the old tick stops when the new one starts and _clip does
    // not run on both.
    set_process_internal(process_mode == CLIP_PROCESS_IDLE);
    set_physics_process_internal(process_mode == CLIP_PROCESS_PHYSICS);
}

// Only the field changes here; the next _clip passes it to cast_motion. With mask 1, setting bit 2
// gives 5.
void ClippedCamera::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    if (p_value) {
        collision_mask |= 1u << p_bit;
    } else {
        collision_mask &= ~(1u << p_bit);
    }
}

bool ClippedCamera::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1u << p_bit);
}

// Takes a node and passes on its RID, the form in which the sweep's exclusions are kept. An object
// that is not a CollisionObject is ignored without an error, while null is reported.
void ClippedCamera::add_exception(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    if (const CollisionObject *co = Object::cast_to<CollisionObject>(p_object)) {
        add_exception_rid(co->get_rid());
    }
}

void ClippedCamera::remove_exception(Object *p_object) {
    ERR_FAIL_NULL(p_object);
    if (const CollisionObject *co = Object::cast_to<CollisionObject>(p_object)) {
        remove_exception_rid(co->get_rid());
    }
}

void ClippedCamera::_bind_methods() {
    ClassDB::bind_method("set_margin", &ClippedCamera::set_margin);
    ClassDB::bind_method("get_margin", &ClippedCamera::get_margin);
    ClassDB::bind_method("set_process_mode", &ClippedCamera::set_process_mode);
    ClassDB::bind_method("get_process_mode", &ClippedCamera::get_process_mode);
    ClassDB::bind_method("set_collision_mask", &ClippedCamera::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &ClippedCamera::get_collision_mask);
    ClassDB::bind_method("set_collision_mask_bit", &ClippedCamera::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &ClippedCamera::get_collision_mask_bit);
    ClassDB::bind_method("add_exception_rid", &ClippedCamera::add_exception_rid);
    ClassDB::bind_method("add_exception", &ClippedCamera::add_exception);
    ClassDB::bind_method("remove_exception_rid", &ClippedCamera::remove_exception_rid);
    ClassDB::bind_method("remove_exception", &ClippedCamera::remove_exception);
    ClassDB::bind_method("set_clip_to_areas", &ClippedCamera::set_clip_to_areas);
    ClassDB::bind_method("is_clip_to_areas_enabled", &ClippedCamera::is_clip_to_areas_enabled);
    ClassDB::bind_method("get_clip_offset", &ClippedCamera::get_clip_offset);
    ClassDB::bind_method("set_clip_to_bodies", &ClippedCamera::set_clip_to_bodies);
    ClassDB::bind_method("is_clip_to_bodies_enabled", &ClippedCamera::is_clip_to_bodies_enabled);
    ClassDB::bind_method("clear_exceptions", &ClippedCamera::clear_exceptions);

    const StringName cls = "ClippedCamera";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,32,0.01"), "set_margin",
                          "get_margin");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
                          "set_process_mode", "get_process_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    // Groups the properties whose names start with clip_to, so the two below must keep that
    // prefix.
    ClassDB::add_property_group(cls, "Clip To", "clip_to");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_to_areas", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_clip_to_areas", "is_clip_to_areas_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_to_bodies", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_clip_to_bodies", "is_clip_to_bodies_enabled");

    ClassDB::bind_integer_constant(cls, "ProcessMode", "CLIP_PROCESS_PHYSICS", CLIP_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(cls, "ProcessMode", "CLIP_PROCESS_IDLE", CLIP_PROCESS_IDLE);
}
