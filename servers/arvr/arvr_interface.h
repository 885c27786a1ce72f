#ifndef VEXEL_ARVR_INTERFACE_H
#define VEXEL_ARVR_INTERFACE_H

// ARVRInterface: the base of every AR/VR device back end. The AR/VR server keeps the registered
// interfaces; the primary one supplies the head pose and the eyes the renderer draws AR/VR
// viewports with. A concrete interface makes itself primary when it initialises and gives the role
// up (clear_primary_interface_if) when it shuts down or is destroyed.

#include "core/math/camera_matrix.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/vector2.h"
#include "core/object/reference.h"
#include "core/os/mutex.h"
#include "core/templates/rid.h"

class ARVRInterface : public Reference {
    VXCLASS(ARVRInterface, Reference);

public:
    enum Capabilities : int { // bits of get_capabilities()
        ARVR_NONE = 0,
        ARVR_MONO = 1,
        ARVR_STEREO = 2,
        ARVR_AR = 4,
        ARVR_EXTERNAL = 8,
    };

    enum Eyes : int {
        EYE_MONO = 0,
        EYE_LEFT = 1,
        EYE_RIGHT = 2,
    };

    enum Tracking_status : int {
        ARVR_NORMAL_TRACKING = 0,
        ARVR_EXCESSIVE_MOTION = 1,
        ARVR_INSUFFICIENT_FEATURES = 2,
        ARVR_UNKNOWN_TRACKING = 3,
        ARVR_NOT_TRACKING = 4,
    };

protected:
    Mutex mutex; // for subclasses' thread-safe methods; the base takes it nowhere
    Tracking_status tracking_status = ARVR_UNKNOWN_TRACKING;

    static void _bind_methods();

public:
    virtual StringName get_name() const;
    virtual int get_capabilities() const = 0;
    virtual bool is_initialized() const = 0;
    virtual bool initialize() = 0; // true when the device is (now) ready
    virtual void uninitialize() = 0;
    virtual bool get_anchor_detection_is_enabled() const { return false; }
    virtual void set_anchor_detection_is_enabled(bool p_enable) { (void)p_enable; }
    // The camera feed an AR interface shows its image through; 0 for none (feed ids start at 1).
    virtual int get_camera_feed_id() { return 0; }
    virtual Size2 get_render_targetsize() = 0; // pixels of one eye's render target
    virtual bool is_stereo() = 0;
    // The eye's world transform composed onto p_cam_transform, with the server's reference frame and
    // world scale applied.
    virtual Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) = 0;
    virtual CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) = 0;
    virtual unsigned int get_external_texture_for_eye(Eyes p_eye) { (void)p_eye; return 0; } // 0: none
    virtual unsigned int get_external_depth_for_eye(Eyes p_eye) { (void)p_eye; return 0; }   // 0: none
    virtual void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) = 0;
    virtual void process() = 0; // once per frame while initialised, before any viewport is drawn
    virtual void notification(int p_what) = 0; // relayed by the AR/VR origin node

    bool is_primary();
    void set_is_primary(bool p_is_primary);
    // Calls initialize() or uninitialize() only when the state asked for differs from the current one.
    void set_is_initialized(bool p_initialized);
    Tracking_status get_tracking_status() const { return tracking_status; }

    ARVRInterface() {}
    ~ARVRInterface() override {}
};

VARIANT_ENUM_CAST(ARVRInterface::Capabilities)
VARIANT_ENUM_CAST(ARVRInterface::Eyes)
VARIANT_ENUM_CAST(ARVRInterface::Tracking_status)

#endif // VEXEL_ARVR_INTERFACE_H
