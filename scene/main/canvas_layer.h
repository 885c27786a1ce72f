#ifndef VEXEL_CANVAS_LAYER_H
#define VEXEL_CANVAS_LAYER_H

// CanvasLayer: a node that owns a 2D canvas in the visual server and attaches it to a viewport
// (its own, or a custom one) with a layer number, its position among its siblings and a
// transform, so that the 2D items below it draw on a separate layer. The transform is the source
// of truth; offset, rotation and scale are derived from it when next read or changed.
//
// Visibility reaches the top-level items drawn into the canvas (group "root_canvas" + the canvas
// id) once per frame, at the next message-queue flush, with the layer's state at that moment.
//
// Main thread only.

#include "core/math/transform_2d.h"
#include "core/templates/rid.h"
#include "scene/main/node.h"

class Viewport;

class CanvasLayer : public Node {
    VXCLASS(CanvasLayer, Node);

    bool components_dirty = false; // offset, rotation and scale are stale
    Vector2 offset;
    Vector2 scale = Vector2(1, 1);
    float rotation = 0; // radians
    int layer = 1;
    Transform2D transform;
    RID canvas; // owned

    ObjectID custom_viewport_id = 0; // 0 when there is none
    Viewport *custom_viewport = nullptr;

    RID viewport_rid; // set while the canvas is attached
    ObjectID attached_viewport_id = 0; // the viewport chosen at the last entry; kept after leaving

    int sort_counter = 0;
    bool visible = true;
    bool visibility_update_pending = false; // a deferred visibility update is queued

    bool follow_viewport = false;
    float follow_viewport_scale = 1.0;

    Viewport *_get_attached_viewport() const;
    void _attach(Viewport *p_viewport);
    void _detach();
    void _send_stacking();
    void _update_follow_viewport();
    void _update_locrotscale();
    void _update_xform();
    void _update_visibility_deferred();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_layer(int p_layer);
    int get_layer() const { return layer; }

    void set_visible(bool p_visible);
    bool is_visible() const { return visible; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }

    void set_transform(const Transform2D &p_xform);
    Transform2D get_transform() const { return transform; }
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const;
    void set_rotation(float p_radians);
    float get_rotation() const;
    void set_rotation_degrees(float p_degrees);
    float get_rotation_degrees() const;
    void set_scale(const Vector2 &p_scale);
    Vector2 get_scale() const;

    void set_follow_viewport(bool p_enable);
    bool is_following_viewport() const { return follow_viewport; }
    void set_follow_viewport_scale(float p_ratio);
    float get_follow_viewport_scale() const { return follow_viewport_scale; }

    // A node that is not a Viewport clears the custom viewport; null is refused.
    void set_custom_viewport(Node *p_viewport);
    Node *get_custom_viewport() const;

    RID get_canvas() const { return canvas; }
    // The RID of the viewport the canvas is attached to; null while detached.
    RID get_viewport_rid() const { return viewport_rid; }
    // The attached viewport's visible size; (1, 1) outside the tree, and with a report when no
    // viewport is attached inside it.
    Size2 get_viewport_size() const;

    // The draw order of the top-level items of the canvas.
    int take_sort_index() { return sort_counter++; }
    void clear_sort_index() { sort_counter = 0; }

    CanvasLayer();
    ~CanvasLayer() override;
};

#endif // VEXEL_CANVAS_LAYER_H
