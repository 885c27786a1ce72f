#ifndef VEXEL_INTERPOLATED_CAMERA_H
#define VEXEL_INTERPOLATED_CAMERA_H

// InterpolatedCamera: a Camera that glides toward a target node. While enabled, every internal
// idle (or physics) tick moves its global transform the fraction speed × tick time of the way to
// the target's (not clamped: a fraction above 1 overshoots); when the target is a camera with the
// same projection, near, far and fov (or size) are blended too. A target path that names no
// Spatial makes the ticks do nothing.

#include "scene/3d/camera.h"

class InterpolatedCamera : public Camera {
    VXCLASS(InterpolatedCamera, Camera);

public:
    enum InterpolatedCameraProcessMode : int {
        INTERPOLATED_CAMERA_PROCESS_PHYSICS,
        INTERPOLATED_CAMERA_PROCESS_IDLE,
    };

private:
    bool enabled = false;
    real_t speed = 1; // fraction of the remaining way per second
    NodePath target;  // from this node; only the path is kept
    InterpolatedCameraProcessMode process_mode = INTERPOLATED_CAMERA_PROCESS_IDLE;

    // Exactly one kind of internal processing while enabled, chosen by the process mode; none
    // while disabled.
    void _update_process_mode();
    void _interpolate();
    // The bound set_target: refuses null here, then a non-Spatial in set_target.
    void _set_target(Object *p_target);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_target_path(const NodePath &p_path) { target = p_path; }
    NodePath get_target_path() const { return target; }
    // Stores the path from this node to p_target as it is now.
    void set_target(const Spatial *p_target);

    void set_speed(real_t p_speed) { speed = p_speed; }
    real_t get_speed() const { return speed; }
    void set_interpolation_enabled(bool p_enable);
    bool is_interpolation_enabled() const { return enabled; }
    // A value outside the enumeration is reported and changes nothing.
    void set_process_mode(InterpolatedCameraProcessMode p_mode);
    InterpolatedCameraProcessMode get_process_mode() const { return process_mode; }
};

VARIANT_ENUM_CAST(InterpolatedCamera::InterpolatedCameraProcessMode)

#endif // VEXEL_INTERPOLATED_CAMERA_H
