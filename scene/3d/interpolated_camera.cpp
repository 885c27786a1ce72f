/*
 * Runs the glide from the node's internal ticks: changing the enabled flag or the process mode
 * chooses anew which tick the node receives, and the tick's notification calls _interpolate. That
 * method looks the target up from its path each time, so nothing about the target is carried from
 * one tick to the next. It moves the transform first and the lens values second, both by the same
 * fraction.
 */
#include "scene/3d/interpolated_camera.h"

#include "core/object/class_db.h"

void InterpolatedCamera::_update_process_mode() {
    const bool idle = enabled && process_mode == INTERPOLATED_CAMERA_PROCESS_IDLE;
    const bool physics = enabled && process_mode == INTERPOLATED_CAMERA_PROCESS_PHYSICS;
    // Both switches are written on each call, so a change of mode also turns off the tick used
    // before.
    set_process_internal(idle);
    set_physics_process_internal(physics);
}

void InterpolatedCamera::_interpolate() {
    if (!enabled) {
        return;
    }
    const Spatial *target_node = Object::cast_to<Spatial>(get_node_or_null(target));
    if (!target_node) {
        return;
    }
    // The time must come from the same clock as the tick that called: at speed 3 and a step of
    // 0.02 s, t is 0.06.
    const real_t delta = process_mode == INTERPOLATED_CAMERA_PROCESS_PHYSICS ? get_physics_process_delta_time()
                                                                             : get_process_delta_time();
    const real_t t = speed * delta;

    // Global transforms keep the result independent of the parents of both nodes. With a target at
    // rest 10 units away and t = 0.1, 9 units remain after one tick and 8.1 after two, so the
    // approach slows down.
    set_global_transform(get_global_transform().interpolate_with(target_node->get_global_transform(), t));

    const Camera *target_camera = Object::cast_to<Camera>(target_node);
    // A plain Spatial has no lens to follow, and a field of view cannot be blended with an
    // orthogonal size; in both cases the transform alone has moved.
    if (!target_camera || target_camera->get_projection() != get_projection()) {
        return;
    }
    // A near plane of 0.1 heading for 0.5 becomes 0.2 at t = 0.25.
    const real_t z_near = get_znear() + (target_camera->get_znear() - get_znear()) * t;
    const real_t z_far = get_zfar() + (target_camera->get_zfar() - get_zfar()) * t;
    if (target_camera->get_projection() == PROJECTION_ORTHOGONAL) {
        set_orthogonal(get_size() + (target_camera->get_size() - get_size()) * t, z_near, z_far);
    } else {
        set_perspective(get_fov() + (target_camera->get_fov() - get_fov()) * t, z_near, z_far);
    }
}

void InterpolatedCamera::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            _update_process_mode();
            break;
        // Both ticks share one handler, since _update_process_mode lets at most one kind through.
        case NOTIFICATION_INTERNAL_PROCESS:
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            _interpolate();
            break;
        default:
            break;
    }
}

void InterpolatedCamera::_set_target(Object *p_target) {
    ERR_FAIL_NULL(p_target);
    set_target(Object::cast_to<Spatial>(p_target));
}

void InterpolatedCamera::set_target(const Spatial *p_target) {
    ERR_FAIL_NULL(p_target);
    target = get_path_to(p_target);
}

void InterpolatedCamera::set_interpolation_enabled(bool p_enable) {
    if (enabled == p_enable) {
        return;
    }
    enabled = p_enable;
    _update_process_mode();
}

void InterpolatedCamera::set_process_mode(InterpolatedCameraProcessMode p_mode) {
    ERR_FAIL_COND(p_mode != INTERPOLATED_CAMERA_PROCESS_PHYSICS && p_mode != INTERPOLATED_CAMERA_PROCESS_IDLE);
    if (process_mode == p_mode) {
        return;
    }
    process_mode = p_mode;
    _update_process_mode();
}

void InterpolatedCamera::_bind_methods() {
    ClassDB::bind_method("set_target_path", &InterpolatedCamera::set_target_path);
    ClassDB::bind_method("get_target_path", &InterpolatedCamera::get_target_path);
    // Scripts reach the wrapper under the public name, so an object of the wrong type is turned
    // away before a path is stored.
    ClassDB::bind_method("set_target", &InterpolatedCamera::_set_target);
    ClassDB::bind_method("set_speed", &InterpolatedCamera::set_speed);
    ClassDB::bind_method("get_speed", &InterpolatedCamera::get_speed);
    ClassDB::bind_method("set_interpolation_enabled", &InterpolatedCamera::set_interpolation_enabled);
    ClassDB::bind_method("is_interpolation_enabled", &InterpolatedCamera::is_interpolation_enabled);
    ClassDB::bind_method("set_process_mode", &InterpolatedCamera::set_process_mode);
    ClassDB::bind_method("get_process_mode", &InterpolatedCamera::get_process_mode);

    const StringName cls = "InterpolatedCamera";
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "target"), "set_target_path", "get_target_path");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_interpolation_enabled",
                          "is_interpolation_enabled");
    // The names in the hint stand in the order of the enumeration, whose values start at 0 with
    // Physics.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
                          "set_process_mode", "get_process_mode");

    ClassDB::bind_integer_constant(cls, "InterpolatedCameraProcessMode", "INTERPOLATED_CAMERA_PROCESS_PHYSICS",
                                   INTERPOLATED_CAMERA_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(cls, "InterpolatedCameraProcessMode", "INTERPOLATED_CAMERA_PROCESS_IDLE",
                                   INTERPOLATED_CAMERA_PROCESS_IDLE);
}
