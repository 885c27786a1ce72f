/*
 * Estimates the head's orientation from phone sensors and draws two eyes side by side through lens
 * distortion. Each process call reads the sensors and hands them to fuse_sensor_readings, which
 * updates orientation; get_transform_for_eye places the eyes by it, while the projection and the
 * final draw depend on the display and lens settings. initialize resets the fusion state and takes
 * the primary role, and process does nothing before that. process holds the mutex while the fusion
 * takes it again, so the mutex must be recursive.
 */
#include "servers/arvr/mobile_vr_interface.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "servers/arvr_server.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_globals.h"

namespace {

const Vector3 DOWN(0, -1, 0);

// Quantises each component to p_decimals decimals (towards negative infinity), then moves it the
// fraction p_factor of the way back to the previous reading: a cheap low-pass against sensor noise.
Vector3 smooth_reading(const Vector3 &p_reading, const Vector3 &p_last, int p_decimals, float p_factor) {
    const float multiplier = p_decimals == 2 ? 100.0f : 1000.0f;
    Vector3 v;
    for (int i = 0; i < 3; i++) {
        // With 2 decimals, factor 0.2, reading 1.239 and last value 1.0, q is 1.23 and the result
        // 1.23 - 0.23 * 0.2 = 1.184.
        const float q = Math::floor(p_reading[i] * multiplier) / multiplier;
        v[i] = q + (p_last[i] - q) * p_factor;
    }
    return v;
}

} // namespace

void MobileVRInterface::_bind_methods() {
    const StringName cls = get_class_static();
    ClassDB::bind_method("set_eye_height", &MobileVRInterface::set_eye_height);
    ClassDB::bind_method("get_eye_height", &MobileVRInterface::get_eye_height);
    ClassDB::bind_method("set_iod", &MobileVRInterface::set_iod);
    ClassDB::bind_method("get_iod", &MobileVRInterface::get_iod);
    ClassDB::bind_method("set_display_width", &MobileVRInterface::set_display_width);
    ClassDB::bind_method("get_display_width", &MobileVRInterface::get_display_width);
    ClassDB::bind_method("set_display_to_lens", &MobileVRInterface::set_display_to_lens);
    ClassDB::bind_method("get_display_to_lens", &MobileVRInterface::get_display_to_lens);
    ClassDB::bind_method("set_oversample", &MobileVRInterface::set_oversample);
    ClassDB::bind_method("get_oversample", &MobileVRInterface::get_oversample);
    ClassDB::bind_method("set_k1", &MobileVRInterface::set_k1);
    ClassDB::bind_method("get_k1", &MobileVRInterface::get_k1);
    ClassDB::bind_method("set_k2", &MobileVRInterface::set_k2);
    ClassDB::bind_method("get_k2", &MobileVRInterface::get_k2);

    // Setter and getter names are built from the property name, so "iod" needs set_iod and get_iod
    // bound above.
    const auto property = [&cls](const char *p_name, const char *p_range) {
        const String name = p_name;
        ClassDB::add_property(cls, PropertyInfo(Variant::REAL, name, PROPERTY_HINT_RANGE, p_range),
                              StringName("set_" + name), StringName("get_" + name));
    };
    property("eye_height", "0.0,3.0,0.1");
    // iod and the display lengths share one unit, centimetres, as the 0.01 in
    // get_transform_for_eye shows; eye_height is used there without conversion.
    property("iod", "4.0,10.0,0.1");
    property("display_width", "5.0,25.0,0.1");
    property("display_to_lens", "5.0,25.0,0.1");
    property("oversample", "1.0,2.0,0.1");
    property("k1", "0.1,10.0,0.0001");
    property("k2", "0.1,10.0,0.0001");
}

StringName MobileVRInterface::get_name() const {
    return "Native mobile";
}

bool MobileVRInterface::initialize() {
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, false);
    if (initialized) {
        return true;
    }
    magnetometer_sample_count = 0;
    gyro_seen = false;
    first_sensor_read = true;
    // The extremes start inverted so that the first reading replaces both.
    mag_window_min = Vector3(10000, 10000, 10000);
    mag_window_max = Vector3(-10000, -10000, -10000);
    mag_range_min = Vector3();
    mag_range_max = Vector3();
    orientation = Basis();

    // Calls the server directly because set_is_primary demands an initialized interface, and the
    // flag is set only below.
    arvr_server->set_primary_interface(Ref<ARVRInterface>(this));
    // Starting the clock here keeps the first process call from integrating time that passed
    // before initialization.
    last_sensor_usec = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
    initialized = true;
    return true;
}

void MobileVRInterface::uninitialize() {
    if (!initialized) {
        return;
    }
    if (ARVRServer *arvr_server = ARVRServer::get_singleton()) {
        arvr_server->clear_primary_interface_if(Ref<ARVRInterface>(this));
    }
    initialized = false;
}

MobileVRInterface::~MobileVRInterface() {
    // The server holds its interfaces by reference, so it no longer names this one as primary:
    // only the flag is left to clear.
    initialized = false;
}

Size2 MobileVRInterface::get_render_targetsize() {
    MutexLock lock(mutex);
    const Size2 window = OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2();
    // A 2000 x 1000 window with oversample 1.5 gives 1500 x 1500 per eye.
    return Size2(window.width * 0.5f * oversample, window.height * oversample);
}

Transform MobileVRInterface::get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) {
    MutexLock lock(mutex);
    Transform eye;
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    ERR_FAIL_NULL_V(arvr_server, eye);
    if (!initialized) {
        return p_cam_transform;
    }
    const real_t world_scale = arvr_server->get_world_scale();
    if (p_eye == EYE_LEFT) {
        // An iod of 6 at world scale 1 moves each eye 0.03 from the centre; EYE_MONO keeps no
        // offset.
        eye.origin.x = -(iod * 0.01 * 0.5 * world_scale);
    } else if (p_eye == EYE_RIGHT) {
        eye.origin.x = iod * 0.01 * 0.5 * world_scale;
    }
    const Transform head(orientation, Vector3(0, eye_height * world_scale, 0));
    // Applied right to left: the eye offset lies in the head's axes, so it has to come before the
    // head rotation, or the eyes would not swing round as the head turns.
    return p_cam_transform * arvr_server->get_reference_frame() * head * eye;
}

CameraMatrix MobileVRInterface::get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near,
                                                       real_t p_z_far) {
    MutexLock lock(mutex);
    CameraMatrix projection;
    if (p_eye == EYE_MONO) {
        projection.set_perspective(60.0, p_aspect, p_z_near, p_z_far, false);
        return projection;
    }
    // Extents at unit distance, from the lens centre: to the middle of the display (inner edge),
    // to the outer edge of the half-screen, and half the half-screen's width. Oversampling widens
    // both horizontal extents alike; the vertical one follows the aspect ratio.
    const real_t d = display_to_lens;
    real_t inner = iod * 0.5 / d;
    real_t outer = (display_width - iod) * 0.5 / d;
    real_t vertical = display_width * 0.25 / d;
    // With iod 6, display_width 14 and display_to_lens 5, inner is 0.6 and outer 0.8. Oversample
    // 1.5 adds 0.35 to each, so the total width grows from 1.4 to 2.1, exactly 1.5 times.
    const real_t add = (inner + outer) * (oversample - 1.0) * 0.5;
    inner += add;
    outer += add;
    vertical = vertical * oversample / p_aspect;

    // The inner extent is on the nose side, so the two eyes get mirrored, off-centre frustums.
    const real_t left = p_eye == EYE_LEFT ? -outer : -inner;
    const real_t right = p_eye == EYE_LEFT ? inner : outer;
    projection.set_frustum(left * p_z_near, right * p_z_near, -vertical * p_z_near, vertical * p_z_near, p_z_near,
                           p_z_far);
    return projection;
}

void MobileVRInterface::commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) {
    MutexLock lock(mutex);
    ERR_FAIL_COND(!p_render_target.is_valid());
    ERR_FAIL_COND(p_screen_rect == Rect2());

    Rect2 dest = p_screen_rect;
    dest.size.x *= 0.5f;
    Vector2 eye_center;
    if (p_eye == EYE_LEFT) {
        // Offset of the lens centre from the middle of this half-screen, as a fraction of the
        // half-screen's width: iod 6 and display_width 14 give (-3 + 3.5) / 7, about 0.07, and the
        // right eye gets the opposite sign.
        eye_center.x = (-double(iod) / 2.0 + double(display_width) / 4.0) / (double(display_width) / 2.0);
    } else if (p_eye == EYE_RIGHT) {
        dest.position.x = dest.size.x;
        eye_center.x = (double(iod) / 2.0 - double(display_width) / 4.0) / (double(display_width) / 2.0);
    }
    Rasterizer *rasterizer = VisualComponents::rasterizer;
    if (!rasterizer) {
        return; // no visual server: nothing to draw into
    }
    rasterizer->make_screen_current();
    rasterizer->output_lens_distorted(p_render_target, dest, k1, k2, eye_center, oversample);
}

void MobileVRInterface::process() {
    MutexLock lock(mutex);
    if (!initialized) {
        return;
    }
    // Without an OS object the elapsed time is 0, so the gyroscope adds no rotation.
    const uint64_t now = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : last_sensor_usec;
    const real_t delta_time = real_t(double(now - last_sensor_usec) / 1000000.0);
    Vector3 accelerometer, gyroscope, gravity, magnetometer;
    if (const Input *input = Input::get_singleton()) {
        accelerometer = input->get_accelerometer();
        gyroscope = input->get_gyroscope();
        gravity = input->get_gravity();
        magnetometer = input->get_magnetometer();
    }
    fuse_sensor_readings(delta_time, accelerometer, gyroscope, gravity, magnetometer);
    last_sensor_usec = now;
}

void MobileVRInterface::notification(int p_what) {
    (void)p_what;
    MutexLock lock(mutex);
}

Vector3 MobileVRInterface::rescale_magnetometer(const Vector3 &p_reading, const Vector3 &p_min,
                                                const Vector3 &p_max) {
    // A magnetometer's readings are offset and stretched per axis by the phone's own fields; the
    // extremes seen while it turns bound the true circle. Before any range exists the reading is
    // the best there is.
    Vector3 v = p_reading;
    for (int i = 0; i < 3; i++) {
        // A range of 10 to 50 turns a reading of 40 into (40 - 30) / 20 = 0.5. An axis with no
        // range yet keeps its raw value.
        const double half_range = (double(p_max[i]) - double(p_min[i])) * 0.5;
        if (half_range > 0.0) {
            v[i] = real_t((double(p_reading[i]) - (double(p_min[i]) + double(p_max[i])) * 0.5) / half_range);
        }
    }
    return v;
}

void MobileVRInterface::fuse_sensor_readings(real_t p_delta_time, const Vector3 &p_accelerometer,
                                             const Vector3 &p_gyroscope, const Vector3 &p_gravity,
                                             const Vector3 &p_magnetometer) {
    MutexLock lock(mutex);
    Vector3 acc = p_accelerometer;
    Vector3 grav = p_gravity;
    Vector3 mag = p_magnetometer;

    // The range in use is refreshed from the window on every 22nd reading; the window keeps every
    // reading since initialize.
    if (magnetometer_sample_count > 20) {
        // Copied before the current reading widens the window, so the first refresh, on the 22nd
        // call, covers the 21 readings before it.
        mag_range_min = mag_window_min;
        mag_range_max = mag_window_max;
        magnetometer_sample_count = 0;
    } else {
        magnetometer_sample_count++;
    }
    // The window must collect raw values, so this runs before mag is rescaled. Two separate tests
    // let one reading set both ends.
    for (int i = 0; i < 3; i++) {
        if (mag[i] > mag_window_max[i]) {
            mag_window_max[i] = mag[i];
        }
        if (mag[i] < mag_window_min[i]) {
            mag_window_min[i] = mag[i];
        }
    }
    mag = rescale_magnetometer(mag, mag_range_min, mag_range_max);

    // The first reading has no predecessor to be smoothed against; the stored one may date from
    // before initialize.
    if (first_sensor_read) {
        first_sensor_read = false;
    } else {
        acc = smooth_reading(acc, smoothed_accelerometer, 2, 0.2f);
        mag = smooth_reading(mag, smoothed_magnetometer, 3, 0.3f);
    }
    smoothed_accelerometer = acc;
    smoothed_magnetometer = mag;

    bool has_grav = true;
    if (grav.length() < 0.1) {
        // Without a gravity sensor the accelerometer, held still, measures it.
        grav = acc;
        has_grav = acc.length() > 0.1;
    }
    const bool has_magneto = mag.length() > 0.1;
    // Stays set once a rate has been seen, so holding the phone still does not switch back to the
    // magnetometer branch.
    if (p_gyroscope.length() > 0.1) {
        gyro_seen = true;
    }

    if (gyro_seen) {
        // Rates about the head's own axes, as they are before this step.
        Basis rotate;
        rotate = rotate.rotated(orientation.get_axis(0), p_gyroscope.x * p_delta_time);
        rotate = rotate.rotated(orientation.get_axis(1), p_gyroscope.y * p_delta_time);
        rotate = rotate.rotated(orientation.get_axis(2), p_gyroscope.z * p_delta_time);
        // The rotation is multiplied on the left because the head's axes were taken in world
        // space.
        orientation = rotate * orientation;
        tracking_status = ARVR_NORMAL_TRACKING;
    }

    if (has_grav && has_magneto && !gyro_seen) {
        const Vector3 up = -grav.normalized();
        // The cross product with up discards the vertical part of the magnetic field, leaving only
        // its heading.
        const Vector3 east = up.cross(mag.normalized()).normalized();
        const Vector3 north = up.cross(east).normalized();
        Basis sensed;
        // These vectors are in the phone's axes; as rows they form the basis that takes the sensed
        // up to (0, 1, 0). Negating east keeps the basis a rotation rather than a mirror image,
        // which no quaternion could represent.
        sensed.elements[0] = -east;
        sensed.elements[1] = up;
        sensed.elements[2] = north;
        // Each call closes a tenth of the remaining angle whatever the time step: 90 degrees off
        // becomes 81, then 72.9.
        const Quat blended = orientation.get_quat().slerp(sensed.get_quat(), 0.1f);
        orientation = Basis(blended);
        tracking_status = ARVR_NORMAL_TRACKING;
    } else if (has_grav) {
        // Turn the sensed down towards the world's down; at most the whole angle per step, so a
        // long frame settles on it rather than turning past it.
        const Vector3 sensed_down = orientation.xform(grav.normalized());
        // Gravity corrects tilt only; a turn about the vertical leaves sensed_down unchanged, so
        // heading is not corrected here.
        const real_t dot = sensed_down.dot(DOWN);
        // At 1 the directions already agree, and at -1 they are opposite; both give a zero cross
        // product and so no axis. The bounds also keep acos within its domain.
        if (dot > -1.0f && dot < 1.0f) {
            const Vector3 axis = sensed_down.cross(DOWN).normalized();
            // A step of 0.016 s removes 16% of the tilt, and from 0.1 s on all of it.
            const real_t fraction = MIN(p_delta_time * 10.0f, real_t(1.0));
            orientation = Basis(axis, Math::acos(dot) * fraction) * orientation;
        }
    }

    // Repeated products gather rounding error; without this the axes would drift from unit length
    // and right angles, which the next call's rotations rely on.
    orientation.orthonormalize();
}

void register_mobile_vr_types() {
    ClassDB::register_class<MobileVRInterface>();
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    // The AR/VR server has to exist before this runs, or the class is registered but no interface
    // is added.
    ERR_FAIL_NULL(arvr_server);
    Ref<MobileVRInterface> mobile_vr;
    mobile_vr.instance();
    arvr_server->add_interface(mobile_vr);
}

void unregister_mobile_vr_types() {}
