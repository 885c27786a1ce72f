#ifndef VEXEL_MOBILE_VR_INTERFACE_H
#define VEXEL_MOBILE_VR_INTERFACE_H

// MobileVRInterface: stereo AR/VR for a phone in a simple head-mounted viewer. The screen is split
// into one half per eye behind a magnifying lens; the head orientation comes from the phone's
// motion sensors (read from Input once per frame), the head never moves in position. Lengths of
// the viewer are in centimetres, the eye height in metres (the server's real-world unit).
//
// The fusion step, the eye transforms, projections and commits hold the interface lock (recursive);
// the accessors, initialize and uninitialize take none.

#include "servers/arvr/arvr_interface.h"

class MobileVRInterface : public ARVRInterface {
    VXCLASS(MobileVRInterface, ARVRInterface);

    bool initialized = false;
    Basis orientation;           // rotation only
    real_t eye_height = 1.85;    // metres above the tracking origin
    uint64_t last_sensor_usec = 0; // OS ticks of the previous fusion step

    real_t iod = 6.0;             // inter-ocular distance, centimetres
    real_t display_width = 14.5;  // centimetres
    real_t display_to_lens = 4.0; // centimetres
    real_t oversample = 1.5;      // render-target oversampling; widens the field of view too
    real_t k1 = 0.215;            // lens-distortion coefficients
    real_t k2 = 0.215;

    // Sensor state, reset by initialize (nothing reads the first three before that).
    int magnetometer_sample_count = 0; // readings since the range in use was refreshed
    bool gyro_seen = false;            // a rate above 0.1 rad/s seen: the gravity/magnetometer fix stops
    bool first_sensor_read = true;     // the next step stores its readings unsmoothed
    Vector3 smoothed_accelerometer;
    Vector3 smoothed_magnetometer;
    Vector3 mag_range_min, mag_range_max;   // the calibration range in use: (0, 0, 0) before a refresh
    Vector3 mag_window_min, mag_window_max; // extremes of every reading since initialize

protected:
    static void _bind_methods();

public:
    void set_eye_height(real_t p_eye_height) { eye_height = p_eye_height; }
    real_t get_eye_height() const { return eye_height; }
    void set_iod(real_t p_iod) { iod = p_iod; }
    real_t get_iod() const { return iod; }
    void set_display_width(real_t p_display_width) { display_width = p_display_width; }
    real_t get_display_width() const { return display_width; }
    void set_display_to_lens(real_t p_display_to_lens) { display_to_lens = p_display_to_lens; }
    real_t get_display_to_lens() const { return display_to_lens; }
    void set_oversample(real_t p_oversample) { oversample = p_oversample; }
    real_t get_oversample() const { return oversample; }
    void set_k1(real_t p_k1) { k1 = p_k1; }
    real_t get_k1() const { return k1; }
    void set_k2(real_t p_k2) { k2 = p_k2; }
    real_t get_k2() const { return k2; }

    Basis get_orientation() const { return orientation; }
    // The readings after smoothing, as kept for the next fusion step.
    Vector3 get_smoothed_accelerometer() const { return smoothed_accelerometer; }
    Vector3 get_smoothed_magnetometer() const { return smoothed_magnetometer; }

    StringName get_name() const override;
    int get_capabilities() const override { return ARVR_STEREO; }
    bool is_initialized() const override { return initialized; }
    // Resets the sensor state and becomes the server's primary interface; false without a server.
    bool initialize() override;
    void uninitialize() override;
    // The OS window's size, half its width per eye, both scaled by the oversampling.
    Size2 get_render_targetsize() override;
    bool is_stereo() override { return true; }
    Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) override;
    // The identity when the bounds are empty (z_far <= z_near, a display narrower than the iod).
    CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) override;
    void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) override;
    void process() override;
    void notification(int p_what) override;

    // One fusion step over the given readings, p_delta_time seconds after the previous one:
    // accelerometer, gyroscope rates (rad/s), gravity, magnetometer. process() feeds it from Input
    // and the OS clock.
    void fuse_sensor_readings(real_t p_delta_time, const Vector3 &p_accelerometer, const Vector3 &p_gyroscope,
                              const Vector3 &p_gravity, const Vector3 &p_magnetometer);

    // The magnetometer reading calibrated against a range of earlier readings: per axis, centred on
    // the range and divided by its half width; an axis whose range is empty stays as read.
    static Vector3 rescale_magnetometer(const Vector3 &p_reading, const Vector3 &p_min, const Vector3 &p_max);

    MobileVRInterface() {}
    ~MobileVRInterface() override;
};

// Registers the class and adds its one (uninitialised) instance to the AR/VR server.
void register_mobile_vr_types();
void unregister_mobile_vr_types();

#endif // VEXEL_MOBILE_VR_INTERFACE_H
