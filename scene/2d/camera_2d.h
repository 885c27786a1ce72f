#ifndef VEXEL_CAMERA_2D_H
#define VEXEL_CAMERA_2D_H

// Camera2D: decides which part of the 2D world its viewport shows. While it is the current camera
// of its viewport it computes a view from its global transform (drag margins, smoothing, limits,
// zoom, rotation, a fixed offset) and installs the inverse as the viewport's canvas transform.
//
// The cameras of one viewport find each other through the group "__cameras_<viewport RID id>":
// making one current clears the others ("_make_current"), and after each scroll update every
// member is called with "_camera_moved"(canvas transform, screen offset), which is how followers
// such as parallax layers keep up. A camera may be bound to another viewport (the custom
// viewport); that one is held by pointer and instance id, so a freed custom viewport is detected.
//
// Without smoothing the camera follows its node through transform notifications; with smoothing
// it updates once per idle or physics frame (process_mode). Main thread only.

#include "scene/2d/node_2d.h"

class Viewport;

class Camera2D : public Node2D {
    VXCLASS(Camera2D, Node2D);

public:
    enum AnchorMode : int32_t {
        ANCHOR_MODE_FIXED_TOP_LEFT,
        ANCHOR_MODE_DRAG_CENTER,
    };
    enum Camera2DProcessMode : int32_t {
        CAMERA2D_PROCESS_PHYSICS,
        CAMERA2D_PROCESS_IDLE,
    };

    static constexpr int DEFAULT_LIMIT = 10000000;

private:
    Point2 camera_pos;        // target of the view before smoothing
    Point2 smoothed_camera_pos; // what the view uses with smoothing on
    bool first = true;        // the next computation snaps every position to the node's

    ObjectID custom_viewport_id = 0; // detects a freed custom viewport
    Viewport *custom_viewport = nullptr; // not owned
    Viewport *viewport = nullptr; // in use while inside the tree (custom or own); not owned

    StringName group_name;        // "__cameras_" + viewport RID id
    StringName canvas_group_name; // "__cameras_c" + canvas RID id
    RID canvas;

    Vector2 offset;
    Vector2 zoom = Vector2(1, 1); // no component within 0.00001 of zero
    AnchorMode anchor_mode = ANCHOR_MODE_DRAG_CENTER; // other values are stored and place nothing
    bool rotating = false;
    bool current = false;
    float smoothing = 5; // per second
    bool smoothing_enabled = false;
    int limit[4] = {-DEFAULT_LIMIT, -DEFAULT_LIMIT, DEFAULT_LIMIT, DEFAULT_LIMIT}; // by Margin, world space
    bool limit_smoothing_enabled = false;
    float drag_margin[4] = {0.2f, 0.2f, 0.2f, 0.2f}; // by Margin, fractions of half the view
    bool h_drag_enabled = false;
    bool v_drag_enabled = false;
    float h_ofs = 0; // in units of the drag margins
    float v_ofs = 0;
    bool h_offset_changed = false; // the next drag-center computation places by the offset
    bool v_offset_changed = false;
    Point2 camera_screen_center;

    bool screen_drawing_enabled = true; // the three drawing flags are stored only
    bool limit_drawing_enabled = false;
    bool margin_drawing_enabled = false;

    Camera2DProcessMode process_mode = CAMERA2D_PROCESS_IDLE;

    bool _custom_viewport_freed() const;
    // Half the visible size in drag-center mode (unzoomed), zero otherwise.
    Vector2 _screen_offset(const Size2 &p_screen_size) const;
    // _update_scroll, then whether this camera still exists: a follower's "_camera_moved" may
    // free it.
    bool _scroll_and_survive();
    // Runs _update_scroll without advancing the smoothing.
    void _update_scroll_keeping_smoothing();
    void _attach_to_viewport();
    void _apply_process_mode();
    void _set_current(bool p_current);
    void _make_current(Object *p_which);

protected:
    void _update_scroll();
    virtual Transform2D get_camera_transform();
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const { return offset; }
    void set_anchor_mode(AnchorMode p_anchor_mode);
    AnchorMode get_anchor_mode() const { return anchor_mode; }
    void set_rotating(bool p_rotating);
    bool is_rotating() const { return rotating; }

    // Makes this the current camera of its viewport (outside the tree: only the flag).
    void make_current();
    // Clears the flag on every camera of the viewport; the canvas transform stays.
    void clear_current();
    bool is_current() const { return current; }

    void set_process_mode(Camera2DProcessMode p_mode);
    Camera2DProcessMode get_process_mode() const { return process_mode; }

    void set_limit(Margin p_margin, int p_limit);
    int get_limit(Margin p_margin) const;
    void set_limit_smoothing_enabled(bool p_enabled);
    bool is_limit_smoothing_enabled() const { return limit_smoothing_enabled; }

    void set_v_drag_enabled(bool p_enabled) { v_drag_enabled = p_enabled; }
    bool is_v_drag_enabled() const { return v_drag_enabled; }
    void set_h_drag_enabled(bool p_enabled) { h_drag_enabled = p_enabled; }
    bool is_h_drag_enabled() const { return h_drag_enabled; }
    void set_v_offset(float p_offset);
    float get_v_offset() const { return v_ofs; }
    void set_h_offset(float p_offset);
    float get_h_offset() const { return h_ofs; }
    void set_drag_margin(Margin p_margin, float p_drag_margin);
    float get_drag_margin(Margin p_margin) const;

    Vector2 get_camera_position() const { return camera_pos; }
    Vector2 get_camera_screen_center() const { return camera_screen_center; }

    // Refuses a component within 0.00001 of zero; negative values mirror the view.
    void set_zoom(const Vector2 &p_zoom);
    Vector2 get_zoom() const { return zoom; }

    // A node that is not a Viewport makes the camera use its own viewport.
    void set_custom_viewport(Node *p_viewport);
    Node *get_custom_viewport() const;

    void set_follow_smoothing(float p_speed) { smoothing = p_speed; }
    float get_follow_smoothing() const { return smoothing; }
    void set_enable_follow_smoothing(bool p_enabled);
    bool is_follow_smoothing_enabled() const { return smoothing_enabled; }

    void force_update_scroll();
    void reset_smoothing();
    // Places the camera by the offsets (drag center) or on the node (top left), then scrolls.
    void align();

    void set_screen_drawing_enabled(bool p_enable) { screen_drawing_enabled = p_enable; }
    bool is_screen_drawing_enabled() const { return screen_drawing_enabled; }
    void set_limit_drawing_enabled(bool p_enable) { limit_drawing_enabled = p_enable; }
    bool is_limit_drawing_enabled() const { return limit_drawing_enabled; }
    void set_margin_drawing_enabled(bool p_enable) { margin_drawing_enabled = p_enable; }
    bool is_margin_drawing_enabled() const { return margin_drawing_enabled; }

    Camera2D();
};

VARIANT_ENUM_CAST(Camera2D::AnchorMode);
VARIANT_ENUM_CAST(Camera2D::Camera2DProcessMode);

#endif // VEXEL_CAMERA_2D_H
