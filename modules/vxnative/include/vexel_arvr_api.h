/* What a native library supplies to offer an AR/VR interface: the record of function addresses an
 * ARVRInterfaceVXNative forwards to, and the AR/VR extension of the function table (type
 * VEXEL_API_ARVR, version 1.1 with eleven functions, then 1.2 with two).
 *
 * The record stays the library's, in place and unchanged while an object uses it; the engine keeps
 * only its address. `constructor` makes the per-object data every later call receives first. A
 * record is accepted with a `version.major` from 1 to 10; the fields marked 1.1 and 1.2 are called
 * only when the record's version reaches them. */
#ifndef VEXEL_ARVR_API_H
#define VEXEL_ARVR_API_H

#include "vexel_native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    vexel_api_version version;
    void *(*constructor)(vexel_object *p_interface);
    void (*destructor)(void *p_data);
    vexel_string (*get_name)(const void *p_data); /* the engine releases it */
    vexel_int (*get_capabilities)(const void *p_data);
    vexel_bool (*get_anchor_detection_is_enabled)(const void *p_data);
    void (*set_anchor_detection_is_enabled)(void *p_data, vexel_bool p_enable);
    vexel_bool (*is_stereo)(const void *p_data);
    vexel_bool (*is_initialized)(const void *p_data);
    vexel_bool (*initialize)(void *p_data);
    void (*uninitialize)(void *p_data);
    vexel_vector2 (*get_render_targetsize)(const void *p_data);
    vexel_transform (*get_transform_for_eye)(void *p_data, vexel_int p_eye, vexel_transform *p_cam_transform);
    /* Writes 16 reals over the identity the engine put there (it may write none). */
    void (*fill_projection_for_eye)(void *p_data, vexel_real *p_projection, vexel_int p_eye, vexel_real p_aspect,
                                    vexel_real p_z_near, vexel_real p_z_far);
    void (*commit_for_eye)(void *p_data, vexel_int p_eye, vexel_rid *p_render_target, vexel_rect2 *p_screen_rect);
    void (*process)(void *p_data);
    /* 1.1 */
    vexel_int (*get_external_texture_for_eye)(void *p_data, vexel_int p_eye);
    void (*notification)(void *p_data, vexel_int p_what);
    vexel_int (*get_camera_feed_id)(void *p_data);
    /* 1.2 */
    vexel_int (*get_external_depth_for_eye)(void *p_data, vexel_int p_eye);
} vexel_arvr_interface;

typedef struct vexel_arvr_api_struct {
    VEXEL_API_HEADER; /* 1.1 */
    /* A new ARVRInterfaceVXNative on the record, added to the AR/VR server. */
    void (*vexel_arvr_register_interface)(const vexel_arvr_interface *p_interface);
    vexel_real (*vexel_arvr_get_worldscale)(void);
    vexel_transform (*vexel_arvr_get_reference_frame)(void);
    void (*vexel_arvr_blit)(vexel_int p_eye, vexel_rid *p_render_target, vexel_rect2 *p_screen_rect);
    vexel_int (*vexel_arvr_get_texid)(vexel_rid *p_render_target);
    /* A controller tracker (and a joypad when one of 0..15 is free); its id, or 0. */
    vexel_int (*vexel_arvr_add_controller)(char *p_device_name, vexel_int p_hand, vexel_bool p_tracks_orientation,
                                           vexel_bool p_tracks_position);
    void (*vexel_arvr_remove_controller)(vexel_int p_controller_id);
    void (*vexel_arvr_set_controller_transform)(vexel_int p_controller_id, vexel_transform *p_transform,
                                                vexel_bool p_tracks_orientation, vexel_bool p_tracks_position);
    void (*vexel_arvr_set_controller_button)(vexel_int p_controller_id, vexel_int p_button, vexel_bool p_is_pressed);
    void (*vexel_arvr_set_controller_axis)(vexel_int p_controller_id, vexel_int p_axis, vexel_real p_value,
                                           vexel_bool p_can_be_negative);
    vexel_real (*vexel_arvr_get_controller_rumble)(vexel_int p_controller_id);
} vexel_arvr_api_struct;

typedef struct vexel_arvr_1_2_api_struct {
    VEXEL_API_HEADER;
    /* Serves an ARVRInterfaceVXNative a script made; another object is refused with a report. */
    void (*vexel_arvr_set_interface)(vexel_object *p_arvr_interface, const vexel_arvr_interface *p_interface);
    vexel_int (*vexel_arvr_get_depthid)(vexel_rid *p_render_target);
} vexel_arvr_1_2_api_struct;

VEXEL_API_STATIC_ASSERT(offsetof(vexel_arvr_interface, constructor) == 8, "functions from offset 8");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_arvr_interface, get_external_texture_for_eye) == 128, "1.1 fields at 128");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_arvr_interface, get_external_depth_for_eye) == 152, "1.2 field at 152");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_arvr_api_struct) == 24 + 11 * 8, "arvr 1.1 is 11 slots");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_arvr_1_2_api_struct) == 24 + 2 * 8, "arvr 1.2 is 2 slots");

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_ARVR_API_H */
