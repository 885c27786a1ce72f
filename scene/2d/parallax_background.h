#ifndef VEXEL_PARALLAX_BACKGROUND_H
#define VEXEL_PARALLAX_BACKGROUND_H

// ParallaxBackground: a canvas layer (layer -100 by default) that scrolls its ParallaxLayer
// children by fractions of the view. It joins the camera group of its viewport,
// "__cameras_<viewport RID id>", so the current Camera2D hands it every canvas transform it
// installs ("_camera_moved"); from the transform's origin, its own base offset and base scale and
// the scroll limits it computes one offset (applied_offset) and hands it, with the zoom factor,
// to each ParallaxLayer child in child order.
//
// Outside the tree the setters and "_camera_moved" only store; the layers are placed at the next
// scroll change inside it. Main thread only.

#include "scene/main/canvas_layer.h"

class ParallaxBackground : public CanvasLayer {
    VXCLASS(ParallaxBackground, CanvasLayer);

    Vector2 scroll_offset; // origin of the last camera canvas transform, or set by script
    float scroll_scale = 1.0; // zoom factor of the last camera canvas transform
    Vector2 scroll_base_offset;
    Vector2 scroll_base_scale = Vector2(1, 1);
    Vector2 camera_screen_offset; // the camera's screen offset last received
    StringName camera_group; // joined on entering the tree, left on exit
    Vector2 scroll_limit_begin;
    Vector2 scroll_limit_end; // an axis is limited only where begin < end
    Vector2 applied_offset; // the offset after limits, last handed to the layers
    bool scroll_ignore_camera_zoom = false;

    void _apply_scroll();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Reached through the camera group: the camera's canvas transform and screen offset.
    void _camera_moved(const Transform2D &p_transform, const Point2 &p_screen_offset);

    void set_scroll_offset(const Point2 &p_offset);
    Point2 get_scroll_offset() const { return scroll_offset; }
    void set_scroll_base_offset(const Point2 &p_offset);
    Point2 get_scroll_base_offset() const { return scroll_base_offset; }
    void set_scroll_base_scale(const Point2 &p_scale);
    Point2 get_scroll_base_scale() const { return scroll_base_scale; }
    void set_limit_begin(const Point2 &p_limit);
    Point2 get_limit_begin() const { return scroll_limit_begin; }
    void set_limit_end(const Point2 &p_limit);
    Point2 get_limit_end() const { return scroll_limit_end; }
    // Stored only: the layers see it at the next scroll change.
    void set_ignore_camera_zoom(bool p_ignore) { scroll_ignore_camera_zoom = p_ignore; }
    bool is_ignore_camera_zoom() const { return scroll_ignore_camera_zoom; }

    // The offset after limits and the zoom factor, as last computed.
    Vector2 get_final_offset() const { return applied_offset; }
    float get_scroll_scale() const { return scroll_scale; }
    // What each layer is placed with: the final offset and the zoom factor, or, when the camera
    // zoom is ignored, the offset with the zoom compensated and a zoom factor of 1.
    void get_layer_motion(Point2 *r_offset, float *r_scale) const;
    // Empty outside the tree.
    StringName get_camera_group() const { return camera_group; }

    ParallaxBackground();
};

#endif // VEXEL_PARALLAX_BACKGROUND_H
