#ifndef VEXEL_ARVR_INTERFACE_VXNATIVE_H
#define VEXEL_ARVR_INTERFACE_VXNATIVE_H

// An AR/VR interface served by native code: every operation of the interface goes to the record a
// library registered (vexel_arvr_register_interface) or set on an object a script made
// (vexel_arvr_set_interface), with the library's per-object data first. Without a record each
// operation reports and gives a neutral answer. The record stays the library's.

#include "modules/vxnative/include/vexel_arvr_api.h"
#include "servers/arvr/arvr_interface.h"

class ARVRInterfaceVXNative : public ARVRInterface {
    VXCLASS(ARVRInterfaceVXNative, ARVRInterface);

    const vexel_arvr_interface *interface = nullptr; // null until a record is set
    void *data = nullptr;                            // the record's constructor result

    // Whether the record has the fields of version p_major.p_minor.
    bool _has_version(uint32_t p_major, uint32_t p_minor) const;

protected:
    static void _bind_methods() {}

public:
    // The old record's destructor runs first; the new record's constructor makes the data.
    void set_interface(const vexel_arvr_interface *p_interface);

    StringName get_name() const override;
    int get_capabilities() const override;
    bool is_initialized() const override;
    // Becomes the server's primary interface when the record starts and none is primary.
    bool initialize() override;
    void uninitialize() override;
    bool get_anchor_detection_is_enabled() const override;
    void set_anchor_detection_is_enabled(bool p_enable) override;
    int get_camera_feed_id() override;
    Size2 get_render_targetsize() override;
    bool is_stereo() override;
    Transform get_transform_for_eye(Eyes p_eye, const Transform &p_cam_transform) override;
    CameraMatrix get_projection_for_eye(Eyes p_eye, real_t p_aspect, real_t p_z_near, real_t p_z_far) override;
    unsigned int get_external_texture_for_eye(Eyes p_eye) override;
    unsigned int get_external_depth_for_eye(Eyes p_eye) override;
    void commit_for_eye(Eyes p_eye, RID p_render_target, const Rect2 &p_screen_rect) override;
    void process() override;
    void notification(int p_what) override;

    ARVRInterfaceVXNative();
    ~ARVRInterfaceVXNative() override;
};

// Enters the AR/VR functions (extension 1.1 and 1.2) in the native function table.
[[nodiscard]] Error register_arvr_api_functions();

#endif // VEXEL_ARVR_INTERFACE_VXNATIVE_H
