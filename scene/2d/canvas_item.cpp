/*
 * Keeps each 2D drawing node paired with an item on the visual server, and picks shared generated
 * shaders for canvas materials. Entering the tree links the item to its parent or canvas and
 * queues a redraw; the message queue later runs _update_callback, which opens the cycle in which
 * the draw methods may record commands. Moving an item marks its subtree's cached global
 * transforms dirty, and they are recomputed when read. Materials follow a similar deferred path:
 * setters put them on a pending list, and apply_pending_shaders, run between init_shader_cache and
 * finish_shader_cache, gives each the shader for its key under one mutex.
 */
#include "scene/2d/canvas_item.h"

#include "core/object/message_queue.h"
#include "core/object/script_language.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

// Set by _update_callback just before an item's draw handlers run and reset to null right after
// them, so it names the item being drawn and nothing outside that span.
CanvasItem *CanvasItem::current_item_drawn = nullptr;

namespace {

// Looked up at each use, and null when there is no server. The CanvasItem code tests the result
// before calling it, so an item without a server still keeps its own fields up to date.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

// The server handle of an optional resource argument: the empty RID for a null one.
template <class T> RID handle_of(const Ref<T> &p_resource) {
    return p_resource.is_valid() ? p_resource->get_rid() : RID();
}

// Shared by the draw methods that test the drawing flag. That flag is true only while
// _update_callback runs the three kinds of draw handler named in the text.
const char *const DRAW_OUTSIDE_CYCLE = "Drawing is only allowed inside NOTIFICATION_DRAW, _draw() function or 'draw' signal.";

} // namespace

// Without a server the handle stays the empty RID, which the destructor recognises and does not
// free.
CanvasItem::CanvasItem() : transform_notify_link(this) {
    if (vs()) {
        canvas_item = vs()->canvas_item_create();
    }
}

CanvasItem::~CanvasItem() {
    // The server item is freed before the material reference is dropped, so the server item does
    // not outlast this object's hold on the material it was given.
    if (canvas_item.is_valid() && vs()) {
        vs()->free(canvas_item);
    }
    material.unref();
    child_items.clear();
    // The tree can be reached only while the item is inside it, hence the second test. Leaving the
    // tree normally unlinks the item already, in NOTIFICATION_EXIT_TREE.
    if (transform_notify_link.in_list() && is_inside_tree()) {
        get_tree()->get_transform_notify_list().remove(&transform_notify_link);
    }
}

// -- Canvas membership ------------------------------------------------------------------------------

void CanvasItem::_reset_canvas_sort_counter() {
    // The counter belongs to whatever owns the canvas: the layer if there is one, else the
    // viewport. This choice has to match the one in _take_canvas_sort_index, or one counter would
    // be reset while another is consumed.
    if (canvas_layer) {
        canvas_layer->clear_sort_index();
    } else if (get_viewport()) {
        get_viewport()->clear_canvas_sort_index();
    }
}

int CanvasItem::_take_canvas_sort_index() {
    if (canvas_layer) {
        return canvas_layer->take_sort_index();
    }
    if (get_viewport()) {
        return get_viewport()->take_canvas_sort_index();
    }
    // With neither a layer nor a viewport there is no counter to draw from, so such items all get
    // index 0.
    return 0;
}

void CanvasItem::_enter_canvas() {
    // Two cases. An item without a CanvasItem parent, or one set as toplevel, is a root: it hangs
    // directly from a canvas and is ordered through a group. Any other item hangs from its
    // parent's server item and is ordered by its index among the siblings.
    CanvasItem *parent_item = Object::cast_to<CanvasItem>(get_parent());
    if (!parent_item || toplevel) {
        canvas_layer = nullptr;
        // Finds the nearest enclosing layer. The walk stops at the first Viewport because a layer
        // above it belongs to another viewport's content and must not claim this item.
        for (Node *n = this; n; n = n->get_parent()) {
            if (CanvasLayer *layer = Object::cast_to<CanvasLayer>(n)) {
                canvas_layer = layer;
                break;
            }
            if (Object::cast_to<Viewport>(n)) {
                break;
            }
        }
        RID canvas;
        if (canvas_layer) {
            canvas = canvas_layer->get_canvas();
        } else if (get_viewport() && get_viewport()->find_world_2d().is_valid()) {
            canvas = get_viewport()->find_world_2d()->get_canvas();
        }
        if (vs()) {
            vs()->canvas_item_set_parent(canvas_item, canvas);
        }
        // The group name carries the canvas id, so roots of the same canvas share one group
        // wherever they sit in the tree. A non-empty canvas_group is also how the rest of the
        // class tells a root from a nested item.
        canvas_group = "root_canvas" + itos((int64_t)canvas.get_id());
        add_to_group(canvas_group);
        // The counter restarts before the group call so that the members, this new one included,
        // take fresh indices in the order they are called. The item must already be in the group
        // by then, or it would be left without an index of its own.
        _reset_canvas_sort_counter();
        get_tree()->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, canvas_group, "_toplevel_raise_self");
    } else {
        // Inherited rather than searched for, which relies on the parent having entered its canvas
        // first.
        canvas_layer = parent_item->canvas_layer;
        if (vs()) {
            vs()->canvas_item_set_parent(canvas_item, parent_item->canvas_item);
            vs()->canvas_item_set_draw_index(canvas_item, get_index());
        }
    }

    // The flag may still be set from a request made before the item changed canvas, and update()
    // would then do nothing. Clearing it guarantees a new request; an older callback still waiting
    // only causes one extra redraw.
    update_queued = false;
    update();
    // Sent last, so handlers already see the new canvas layer, group and server parent.
    notification(NOTIFICATION_ENTER_CANVAS);
}

void CanvasItem::_exit_canvas() {
    // Sent before anything is torn down, so handlers can still use the old canvas layer.
    // _enter_canvas mirrors this by notifying at its end.
    notification(NOTIFICATION_EXIT_CANVAS, true);
    if (vs()) {
        vs()->canvas_item_set_parent(canvas_item, RID());
    }
    canvas_layer = nullptr;
    // Only roots joined a group. The name is emptied afterwards so that
    // NOTIFICATION_MOVED_IN_PARENT does not mistake a later nested item for a root.
    if (!canvas_group.empty()) {
        remove_from_group(canvas_group);
        canvas_group = String();
    }
}

void CanvasItem::_toplevel_raise_self() {
    // Reached by name through a group call, so the item may be out of the tree when it runs;
    // taking an index then would have no canvas to refer to.
    if (!is_inside_tree()) {
        return;
    }
    const int index = _take_canvas_sort_index();
    if (vs()) {
        vs()->canvas_item_set_draw_index(canvas_item, index);
    }
}

// -- Visibility -------------------------------------------------------------------------------------

void CanvasItem::_propagate_visibility_changed(bool p_visible) {
    // This walk sends the visibility notification itself. Clearing first_draw keeps
    // _update_callback from sending it a second time at the first draw.
    if (p_visible && first_draw) {
        first_draw = false;
    }
    // The "visibility_changed" and "hide" handlers, here and below, may free this item or any
    // child: both are looked up again by id before each use.
    const ObjectID self_id = get_instance_id();
    notification(NOTIFICATION_VISIBILITY_CHANGED);
    if (ObjectDB::get_instance(self_id) != this) {
        return;
    }
    // Hiding needs no redraw, but showing does: a redraw that ran while the item was hidden
    // cleared its commands and recorded none.
    if (p_visible) {
        update();
    } else {
        (void)emit_signal("hide");
        if (ObjectDB::get_instance(self_id) != this) {
            return;
        }
    }
    // A copy: a handler may add or remove children while the walk runs.
    Vector<ObjectID> children;
    // Ids are collected for all child nodes, whatever their type; the cast below drops those that
    // are not canvas items.
    for (int i = 0; i < get_child_count(); i++) {
        children.push_back(get_child(i)->get_instance_id());
    }
    for (int i = 0; i < children.size(); i++) {
        if (ObjectDB::get_instance(self_id) != this) {
            return; // freed by a handler
        }
        CanvasItem *c = Object::cast_to<CanvasItem>(ObjectDB::get_instance(children[i]));
        // A child is told only if it is still parented here and its state really follows this
        // item's. One hidden by its own flag stays hidden either way, and a toplevel one does not
        // inherit visibility, just as is_visible_in_tree stops its climb at such an item.
        if (c && c->get_parent() == this && c->visible && !c->toplevel) {
            c->_propagate_visibility_changed(p_visible);
        }
    }
}

void CanvasItem::set_visible(bool p_visible) {
    // Setting the same value again sends no notification or signal.
    if (visible == p_visible) {
        return;
    }
    visible = p_visible;
    if (vs()) {
        vs()->canvas_item_set_visible(canvas_item, p_visible);
    }
    // Outside the tree only the flag and the server item change. Listeners hear of it after
    // entering, when the first draw of a visible item sends the notification.
    if (!is_inside_tree()) {
        return;
    }
    _propagate_visibility_changed(p_visible);
}

bool CanvasItem::is_visible_in_tree() const {
    if (!is_inside_tree()) {
        return false;
    }
    // Every item on the way up must have its own flag set, so one hidden grandparent hides the
    // whole branch. The climb ends at a toplevel item or at the first parent that is not a
    // CanvasItem, and the layer then has the last word.
    const CanvasItem *p = this;
    while (p) {
        if (!p->visible) {
            return false;
        }
        if (p->toplevel) {
            break;
        }
        p = Object::cast_to<CanvasItem>(p->get_parent());
    }
    if (canvas_layer) {
        return canvas_layer->is_visible();
    }
    return true;
}

void CanvasItem::_toplevel_visibility_changed(bool p_layer_visible) {
    if (vs()) {
        // The server item is shown only if both the item and its layer are visible; the item's own
        // flag is left untouched, so it survives the layer being hidden and shown again.
        vs()->canvas_item_set_visible(canvas_item, visible && p_layer_visible);
    }
    // For an item hidden by its own flag the layer's change alters nothing below it, so it is
    // notified alone and its children are not walked.
    if (visible) {
        _propagate_visibility_changed(p_layer_visible);
    } else {
        notification(NOTIFICATION_VISIBILITY_CHANGED);
    }
}

// -- Redraw -----------------------------------------------------------------------------------------

void CanvasItem::update() {
    // Any number of calls before the callback runs collapse into one redraw. The flag is cleared
    // only at the end of _update_callback, so a call made from inside a draw handler is ignored;
    // to animate, request the redraw from outside the drawing.
    if (!is_inside_tree() || update_queued) {
        return;
    }
    update_queued = true;
    (void)MessageQueue::get_singleton()->push_call(get_instance_id(), "_update_callback", nullptr, 0);
}

void CanvasItem::_update_callback() {
    // The item may have left the tree after queuing. The flag still has to be cleared, or later
    // update() calls would be dropped.
    if (!is_inside_tree()) {
        update_queued = false;
        return;
    }
    // The old commands are cleared even when the item turns out to be hidden, so nothing stale
    // remains recorded for it.
    if (vs()) {
        vs()->canvas_item_clear(canvas_item);
    }
    if (is_visible_in_tree()) {
        // True once after each entry into the tree unless a visibility change came first. It lets
        // listeners learn that the item is visible even though no one called set_visible.
        if (first_draw) {
            notification(NOTIFICATION_VISIBILITY_CHANGED);
            first_draw = false;
        }
        drawing = true;
        current_item_drawn = this;
        // Any of the three handlers may free the item, so the id is kept in a local variable and
        // looked up before each further use of a member. Commands are recorded in the order
        // notification, signal, script.
        const ObjectID self_id = get_instance_id();
        notification(NOTIFICATION_DRAW);
        if (ObjectDB::get_instance(self_id)) {
            (void)emit_signal("draw");
        }
        if (ObjectDB::get_instance(self_id) && get_script_instance()) {
            get_script_instance()->call_multilevel_reversed("_draw", nullptr, 0);
        }
        // This is static and can be reset even if the item is gone. The drawing and update_queued
        // flags are members, so they are touched only after the check that follows.
        current_item_drawn = nullptr;
        if (!ObjectDB::get_instance(self_id)) {
            return; // freed while drawing
        }
        drawing = false;
    }
    update_queued = false;
}

// -- Drawing ---------------------------------------------------------------------------------------
// Each method records through one server operation; the server checks point counts and the item.

void CanvasItem::draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width,
                           bool p_antialiased) {
    // The first of the guards that keep commands inside the redraw cycle. Because each cycle
    // starts by clearing the item, what a handler does not record again disappears.
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_line(canvas_item, p_from, p_to, p_color, p_width, p_antialiased);
    }
}

void CanvasItem::draw_polyline(const Vector<Point2> &p_points, const Color &p_color, float p_width,
                               bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    Vector<Color> colors;
    colors.push_back(p_color); // one colour for every point
    if (vs()) {
        vs()->canvas_item_add_polyline(canvas_item, p_points, colors, p_width, p_antialiased);
    }
}

void CanvasItem::draw_polyline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width,
                                      bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_polyline(canvas_item, p_points, p_colors, p_width, p_antialiased);
    }
}

void CanvasItem::draw_arc(const Vector2 &p_center, float p_radius, float p_start_angle, float p_end_angle,
                          int p_point_count, const Color &p_color, float p_width, bool p_antialiased) {
    // No guard of its own: the polyline it hands on checks the cycle.
    Vector<Point2> points;
    (void)points.resize(p_point_count);
    // The points are spread evenly and include both ends, so n points give n - 1 segments. With 5
    // points from 0 to pi, the divisor is 4 and the angles are 0, pi/4, pi/2, 3pi/4 and pi. An end
    // angle smaller than the start makes the step negative and runs the arc the other way.
    const float delta_angle = p_end_angle - p_start_angle;
    const float last = float(p_point_count - 1);
    for (int i = 0; i < points.size(); i++) {
        const float angle = (float(i) / last) * delta_angle + p_start_angle;
        points.write[i] = Point2(p_center.x + p_radius * std::cos(angle), p_center.y + p_radius * std::sin(angle));
    }
    draw_polyline(points, p_color, p_width, p_antialiased);
}

void CanvasItem::draw_multiline(const Vector<Point2> &p_points, const Color &p_color, float p_width,
                                bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    // A single-entry colour list again stands for the whole shape, as in draw_polyline.
    Vector<Color> colors;
    colors.push_back(p_color);
    if (vs()) {
        vs()->canvas_item_add_multiline(canvas_item, p_points, colors, p_width, p_antialiased);
    }
}

void CanvasItem::draw_multiline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width,
                                       bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_multiline(canvas_item, p_points, p_colors, p_width, p_antialiased);
    }
}

void CanvasItem::draw_rect(const Rect2 &p_rect, const Color &p_color, bool p_filled, float p_width,
                           bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (p_filled) {
        // Width and antialiasing concern the outline only. The warnings do not stop the call: the
        // filled rectangle is still recorded.
        if (!(p_width == 1.0f)) { // a NaN width warns too
            WARN_PRINT("The draw_rect() \"width\" argument has no effect when \"filled\" is \"true\".");
        }
        if (p_antialiased) {
            WARN_PRINT("The draw_rect() \"antialiased\" argument has no effect when \"filled\" is \"true\".");
        }
        if (vs()) {
            vs()->canvas_item_add_rect(canvas_item, p_rect, p_color);
        }
        return;
    }
    // Wide outlines: the horizontal edges run out over the corners, the vertical ones stop short.
    const float o = p_width >= 2.0f ? p_width * 0.5f : 0.0f;
    // With width 4 and a rectangle at (10, 10) of size (100, 50), o is 2. The top edge runs from x
    // 8 to 112 and covers y 8 to 12; the right edge runs from y 12 to 58 and so starts where the
    // top one ends. Each corner is thus painted once, which matters for translucent colours. Below
    // width 2, o is 0 and the lines simply meet at the corners.
    const float x = p_rect.position.x;
    const float y = p_rect.position.y;
    const float w = p_rect.size.x;
    const float h = p_rect.size.y;
    if (!vs()) {
        return;
    }
    vs()->canvas_item_add_line(canvas_item, Point2(x - o, y), Point2(x + w + o, y), p_color, p_width, p_antialiased);
    vs()->canvas_item_add_line(canvas_item, Point2(x + w, y + o), Point2(x + w, y + h - o), p_color, p_width,
                               p_antialiased);
    vs()->canvas_item_add_line(canvas_item, Point2(x + w + o, y + h), Point2(x - o, y + h), p_color, p_width,
                               p_antialiased);
    vs()->canvas_item_add_line(canvas_item, Point2(x, y + h - o), Point2(x, y + o), p_color, p_width, p_antialiased);
}

void CanvasItem::draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_circle(canvas_item, p_pos, p_radius, p_color);
    }
}

void CanvasItem::draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate,
                              const Ref<Texture> &p_normal_map) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    // A texture is required here because the texture object does the recording itself, into this
    // item's handle. In draw_primitive and draw_polygon it is optional, and a null one is passed
    // on as the empty RID.
    ERR_FAIL_COND(p_texture.is_null());
    p_texture->draw(canvas_item, p_pos, p_modulate, false, p_normal_map);
}

void CanvasItem::draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile,
                                   const Color &p_modulate, bool p_transpose, const Ref<Texture> &p_normal_map) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    ERR_FAIL_COND(p_texture.is_null());
    p_texture->draw_rect(canvas_item, p_rect, p_tile, p_modulate, p_transpose, p_normal_map);
}

void CanvasItem::draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect,
                                          const Color &p_modulate, bool p_transpose,
                                          const Ref<Texture> &p_normal_map, bool p_clip_uv) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    ERR_FAIL_COND(p_texture.is_null());
    p_texture->draw_rect_region(canvas_item, p_rect, p_src_rect, p_modulate, p_transpose, p_normal_map, p_clip_uv);
}

void CanvasItem::draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    ERR_FAIL_COND(p_style_box.is_null());
    p_style_box->draw(canvas_item, p_rect);
}

void CanvasItem::draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                                const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture, float p_width,
                                const Ref<Texture> &p_normal_map) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_primitive(canvas_item, p_points, p_colors, p_uvs, handle_of(p_texture), p_width,
                                        handle_of(p_normal_map));
    }
}

void CanvasItem::draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors,
                              const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture,
                              const Ref<Texture> &p_normal_map, bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_polygon(canvas_item, p_points, p_colors, p_uvs, handle_of(p_texture),
                                      handle_of(p_normal_map), p_antialiased);
    }
}

void CanvasItem::draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color,
                                      const Vector<Point2> &p_uvs, const Ref<Texture> &p_texture,
                                      const Ref<Texture> &p_normal_map, bool p_antialiased) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    Vector<Color> colors;
    colors.push_back(p_color);
    if (vs()) {
        vs()->canvas_item_add_polygon(canvas_item, p_points, colors, p_uvs, handle_of(p_texture),
                                      handle_of(p_normal_map), p_antialiased);
    }
}

void CanvasItem::draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text,
                             const Color &p_modulate, int p_clip_w) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    ERR_FAIL_COND(p_font.is_null());
    p_font->draw(canvas_item, p_pos, p_text, p_modulate, p_clip_w, Color(1, 1, 1, 1));
}

float CanvasItem::draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char,
                            const String &p_next, const Color &p_modulate) {
    ERR_FAIL_COND_V_MSG(!drawing, 0, DRAW_OUTSIDE_CYCLE);
    // Exactly one character is accepted. A longer string is refused rather than cut, and 0 is
    // returned in each failing case.
    ERR_FAIL_COND_V(p_char.length() != 1, 0);
    ERR_FAIL_COND_V(p_font.is_null(), 0);
    // An empty p_next becomes character 0, standing for no following character.
    const char32_t next = p_next.empty() ? char32_t(0) : char32_t(p_next[0]);
    // The outline is recorded first so that the fill comes on top of it. It is always white, since
    // p_modulate goes to the fill only, and the value returned to the caller is the one from the
    // fill pass.
    if (p_font->has_outline()) {
        (void)p_font->draw_char(canvas_item, p_pos, p_char[0], next, Color(1, 1, 1, 1), true);
    }
    return p_font->draw_char(canvas_item, p_pos, p_char[0], next, p_modulate, false);
}

void CanvasItem::draw_mesh(const Ref<Mesh> &p_mesh, const Ref<Texture> &p_texture, const Ref<Texture> &p_normal_map,
                           const Transform2D &p_transform, const Color &p_modulate) {
    // Recorded also outside the cycle: the next cycle clears it.
    ERR_FAIL_COND(p_mesh.is_null());
    if (vs()) {
        vs()->canvas_item_add_mesh(canvas_item, p_mesh->get_rid(), p_transform, p_modulate, handle_of(p_texture),
                                   handle_of(p_normal_map));
    }
}

void CanvasItem::draw_multimesh(const Ref<MultiMesh> &p_multimesh, const Ref<Texture> &p_texture,
                                const Ref<Texture> &p_normal_map) {
    // As in draw_mesh, there is no cycle guard, so the command is recorded at once and lasts until
    // the next redraw clears the item.
    ERR_FAIL_COND(p_multimesh.is_null());
    if (vs()) {
        vs()->canvas_item_add_multimesh(canvas_item, p_multimesh->get_rid(), handle_of(p_texture),
                                        handle_of(p_normal_map));
    }
}

void CanvasItem::draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    // The matrix rotates first and then scales along the unrotated axes. With a quarter turn and
    // scale (2, 1), the point (1, 0) first becomes (0, 1) and then stays there, because only x is
    // doubled; scaling before rotating would give (0, 2).
    const float c = std::cos(p_rot);
    const float s = std::sin(p_rot);
    Transform2D xform;
    xform.elements[0] = Vector2(p_scale.x * c, p_scale.y * s);
    xform.elements[1] = Vector2(-p_scale.x * s, p_scale.y * c);
    xform.elements[2] = p_offset;
    if (vs()) {
        vs()->canvas_item_add_set_transform(canvas_item, xform);
    }
}

void CanvasItem::draw_set_transform_matrix(const Transform2D &p_matrix) {
    ERR_FAIL_COND_MSG(!drawing, DRAW_OUTSIDE_CYCLE);
    if (vs()) {
        vs()->canvas_item_add_set_transform(canvas_item, p_matrix);
    }
}

// -- Setters mirrored into the server item ----------------------------------------------------------

void CanvasItem::set_light_mask(int p_light_mask) {
    // The setters from here to set_draw_behind_parent share one pattern: an unchanged value
    // returns early, and otherwise the field is stored and mirrored to the server. The field is
    // what the getters and the bound properties work with.
    if (light_mask == p_light_mask) {
        return;
    }
    light_mask = p_light_mask;
    if (vs()) {
        vs()->canvas_item_set_light_mask(canvas_item, p_light_mask);
    }
}

void CanvasItem::set_modulate(const Color &p_modulate) {
    if (modulate == p_modulate) {
        return;
    }
    modulate = p_modulate;
    if (vs()) {
        vs()->canvas_item_set_modulate(canvas_item, p_modulate);
    }
}

void CanvasItem::set_self_modulate(const Color &p_self_modulate) {
    if (self_modulate == p_self_modulate) {
        return;
    }
    self_modulate = p_self_modulate;
    if (vs()) {
        vs()->canvas_item_set_self_modulate(canvas_item, p_self_modulate);
    }
}

void CanvasItem::set_draw_behind_parent(bool p_enable) {
    if (draw_behind_parent == p_enable) {
        return;
    }
    draw_behind_parent = p_enable;
    if (vs()) {
        vs()->canvas_item_set_draw_behind_parent(canvas_item, p_enable);
    }
}

void CanvasItem::set_material(const Ref<Resource> &p_material) {
    // The reference held here keeps the resource alive while the server item uses its RID. A null
    // material sends the empty RID, which takes the earlier one off the item.
    material = p_material;
    if (vs()) {
        vs()->canvas_item_set_material(canvas_item, material.is_valid() ? material->get_rid() : RID());
    }
}

void CanvasItem::set_use_parent_material(bool p_use) {
    use_parent_material = p_use;
    if (vs()) {
        vs()->canvas_item_set_use_parent_material(canvas_item, p_use);
    }
}

void CanvasItem::set_as_toplevel(bool p_toplevel) {
    if (toplevel == p_toplevel) {
        return;
    }
    // Outside the tree the flag is enough, since _enter_canvas reads it on entry.
    if (!is_inside_tree()) {
        toplevel = p_toplevel;
        return;
    }
    // The order matters. The item leaves its canvas while the flag still has its old value, so
    // exit handlers see a consistent state; _enter_canvas then needs the new value to choose
    // between root and nested. The transform notice follows because the parent's transform has
    // just started or stopped counting.
    _exit_canvas();
    toplevel = p_toplevel;
    _enter_canvas();
    notify_transform_changed();
}

// -- Transforms -------------------------------------------------------------------------------------

CanvasItem *CanvasItem::get_parent_item() const {
    // A toplevel item has no parent item as far as transforms go, even though its node parent may
    // be a CanvasItem.
    if (toplevel) {
        return nullptr;
    }
    return Object::cast_to<CanvasItem>(get_parent());
}

Transform2D CanvasItem::get_global_transform() const {
    // Computed on demand and cached. Cleaning an item first cleans its ancestors through the
    // recursion, so a clean item implies clean ancestors. For example, a parent at (100, 0) with
    // scale 2 and a child at local (10, 5) put the child at global (120, 10).
    if (global_transform_dirty) {
        const CanvasItem *parent_item = get_parent_item();
        global_transform_cache =
            parent_item ? parent_item->get_global_transform() * get_transform() : get_transform();
        global_transform_dirty = false;
    }
    return global_transform_cache;
}

Transform2D CanvasItem::get_global_transform_with_canvas() const {
    // Adds the canvas's own placement, such as a camera's scroll, on top of the global transform.
    // Outside the tree there is no canvas, and the plain global transform is returned.
    if (canvas_layer) {
        return canvas_layer->get_transform() * get_global_transform();
    }
    if (is_inside_tree() && get_viewport()) {
        return get_viewport()->get_canvas_transform() * get_global_transform();
    }
    return get_global_transform();
}

void CanvasItem::queue_transform_notification(CanvasItem *p_item) {
    // An explicit stack instead of recursion: deep item chains cannot overflow it.
    Vector<CanvasItem *> stack;
    stack.push_back(p_item);
    while (!stack.empty()) {
        CanvasItem *item = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        item->global_transform_dirty = true;
        // The link can be in the list once at most, so several moves before the list is processed
        // lead to one notification. Items that did not ask for notifications are still marked
        // dirty above.
        if (item->notify_transform && !item->transform_notify_link.in_list() && !item->transform_notify_blocked &&
            item->is_inside_tree()) {
            item->get_tree()->get_transform_notify_list().add(&item->transform_notify_link);
        }
        // Pushed in reverse so the children are visited in order.
        const List<CanvasItem *>::Element *E = item->child_items.back();
        for (; E; E = E->prev()) {
            CanvasItem *child = E->get();
            // A toplevel child does not depend on this transform. An already dirty child is
            // skipped with its whole subtree, since a dirty item's dependents are dirty too.
            if (child->toplevel || child->global_transform_dirty) {
                continue;
            }
            stack.push_back(child);
        }
    }
}

void CanvasItem::notify_transform_changed() {
    if (!is_inside_tree()) {
        return;
    }
    // A dirty item has already passed the news down. The consequence for listeners is that, until
    // something reads the global transform and cleans the cache, further moves queue no new
    // notification.
    if (!global_transform_dirty) {
        queue_transform_notification(this);
    }
    // The local notification is sent immediately and for each change, unlike the global one, which
    // waits in the tree's list.
    if (notify_local_transform && !transform_notify_blocked) {
        notification(NOTIFICATION_LOCAL_TRANSFORM_CHANGED);
    }
}

void CanvasItem::item_rect_changed(bool p_size_changed) {
    // Only a change of size makes the recorded commands outdated; the signal is emitted in both
    // cases.
    if (p_size_changed) {
        update();
    }
    (void)emit_signal("item_rect_changed");
}

void CanvasItem::set_notify_transform(bool p_enable) {
    if (notify_transform == p_enable) {
        return;
    }
    notify_transform = p_enable;
    if (notify_transform && is_inside_tree()) {
        (void)get_global_transform(); // a clean cache: the next change queues a notification
    }
}

void CanvasItem::force_update_transform() {
    ERR_FAIL_COND(!is_inside_tree());
    // Does nothing when no notification is waiting. Otherwise the link is removed before the
    // notification goes out, so it is not delivered again from the list, and a move made by the
    // handler can queue a new one.
    if (!transform_notify_link.in_list()) {
        return;
    }
    get_tree()->get_transform_notify_list().remove(&transform_notify_link);
    notification(NOTIFICATION_TRANSFORM_CHANGED);
}

Transform2D CanvasItem::get_canvas_transform() const {
    ERR_FAIL_COND_V(!is_inside_tree(), Transform2D());
    // A layer's transform replaces the viewport's instead of combining with it. Without a layer
    // the call climbs the parent items and ends at the viewport. The item's own transform is not
    // included.
    if (canvas_layer) {
        return canvas_layer->get_transform();
    }
    if (CanvasItem *parent_item = Object::cast_to<CanvasItem>(get_parent())) {
        return parent_item->get_canvas_transform();
    }
    return get_viewport()->get_canvas_transform();
}

Transform2D CanvasItem::get_viewport_transform() const {
    ERR_FAIL_COND_V(!is_inside_tree(), Transform2D());
    if (canvas_layer) {
        if (get_viewport()) {
            // The rightmost transform applies first: from canvas to viewport coordinates, then
            // through the viewport's final transform.
            return get_viewport()->get_final_transform() * canvas_layer->get_transform();
        }
        return canvas_layer->get_transform();
    }
    return get_viewport()->get_final_transform() * get_viewport()->get_canvas_transform();
}

Rect2 CanvasItem::get_viewport_rect() const {
    ERR_FAIL_COND_V(!is_inside_tree(), Rect2());
    return get_viewport()->get_visible_rect();
}

RID CanvasItem::get_canvas() const {
    ERR_FAIL_COND_V(!is_inside_tree(), RID());
    if (canvas_layer) {
        return canvas_layer->get_canvas();
    }
    return get_viewport()->find_world_2d()->get_canvas();
}

Ref<World2D> CanvasItem::get_world_2d() const {
    ERR_FAIL_COND_V(!is_inside_tree(), Ref<World2D>());
    // Climbs to the item that has no parent item, stopping at a toplevel one, and asks its
    // viewport. The result is a null reference if that item has no viewport.
    const CanvasItem *tl = this;
    while (tl->get_parent_item()) {
        tl = tl->get_parent_item();
    }
    if (tl->get_viewport()) {
        return tl->get_viewport()->find_world_2d();
    }
    return Ref<World2D>();
}

Vector2 CanvasItem::get_global_mouse_position() const {
    ERR_FAIL_COND_V(!get_viewport(), Vector2());
    // Undoes the canvas transform. If the view is scrolled so that the canvas transform shifts by
    // (-100, 0), a mouse at (50, 20) in the viewport is at (150, 20) in the world.
    return get_canvas_transform().affine_inverse().xform(get_viewport()->get_mouse_position());
}

Vector2 CanvasItem::get_local_mouse_position() const {
    ERR_FAIL_COND_V(!get_viewport(), Vector2());
    // Goes one step further, from world to item coordinates, so the item's position, rotation and
    // scale are undone as well.
    return get_global_transform().affine_inverse().xform(get_global_mouse_position());
}

Vector2 CanvasItem::make_canvas_position_local(const Vector2 &screen_point) const {
    ERR_FAIL_COND_V(!is_inside_tree(), screen_point);
    // Both steps in one matrix. With a canvas shift of (-100, 0) and an item at global (120, 0),
    // the combined origin is (20, 0) and screen point (50, 20) becomes local (30, 20). Outside the
    // tree the point comes back unchanged.
    const Transform2D local = get_canvas_transform() * get_global_transform();
    return local.affine_inverse().xform(screen_point);
}

Ref<InputEvent> CanvasItem::make_input_local(const Ref<InputEvent> &p_event) const {
    ERR_FAIL_COND_V(p_event.is_null(), p_event);
    ERR_FAIL_COND_V(!is_inside_tree(), p_event);
    return p_event->xformed_by((get_canvas_transform() * get_global_transform()).affine_inverse());
}

// -- Notifications ----------------------------------------------------------------------------------

void CanvasItem::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            ERR_FAIL_COND(!is_inside_tree());
            // Reset on each entry, so an item that is removed and added again announces its
            // visibility anew at its next draw.
            first_draw = true;
            // Joins the parent's child_items even when toplevel; the transform walk filters those
            // out itself. The list element is kept so that leaving can erase it directly without a
            // search.
            if (CanvasItem *parent_item = Object::cast_to<CanvasItem>(get_parent())) {
                parent_list_entry = parent_item->child_items.push_back(this);
            }
            _enter_canvas();
            // Queued whether or not notify_transform is set, because entering the tree can change
            // the global transform without the item having moved.
            if (!transform_notify_blocked && !transform_notify_link.in_list()) {
                get_tree()->get_transform_notify_list().add(&transform_notify_link);
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // Must happen while the tree is still reachable, or the tree's list would keep a link
            // to an item that is no longer in it.
            if (transform_notify_link.in_list()) {
                get_tree()->get_transform_notify_list().remove(&transform_notify_link);
            }
            _exit_canvas();
            if (parent_list_entry) {
                CanvasItem *parent_item = Object::cast_to<CanvasItem>(get_parent());
                if (parent_item) {
                    parent_item->child_items.erase(parent_list_entry);
                }
                parent_list_entry = nullptr;
            }
            // The item may come back under a different parent, so the cached value cannot be kept.
            global_transform_dirty = true;
        } break;
        case NOTIFICATION_MOVED_IN_PARENT: {
            if (!is_inside_tree()) {
                break;
            }
            // For a root the order depends on all roots of the canvas, so the entire group is
            // renumbered. A nested item only needs its own sibling index, and by the rule in
            // _enter_canvas it must have a parent item.
            if (!canvas_group.empty()) {
                get_tree()->call_group_flags(SceneTree::GROUP_CALL_UNIQUE, canvas_group, "_toplevel_raise_self");
            } else {
                CanvasItem *p = get_parent_item();
                ERR_FAIL_COND(!p);
                if (vs()) {
                    vs()->canvas_item_set_draw_index(canvas_item, get_index());
                }
            }
        } break;
        // The signal is emitted from the notification, so every path that notifies also signals.
        // This is why user handlers can run, and free the item, inside a plain notification call.
        case NOTIFICATION_VISIBILITY_CHANGED: {
            (void)emit_signal("visibility_changed");
        } break;
        default:
            break;
    }
}

void CanvasItem::_bind_methods() {
    // These three are bound although they are internal: the group call and the message queue find
    // their targets by these strings, so a renamed method needs its string changed wherever it is
    // called.
    ClassDB::bind_method("_toplevel_raise_self", &CanvasItem::_toplevel_raise_self);
    ClassDB::bind_method("_update_callback", &CanvasItem::_update_callback);
    ClassDB::bind_method("_toplevel_visibility_changed", &CanvasItem::_toplevel_visibility_changed);
    ClassDB::bind_method("get_canvas_item", &CanvasItem::get_canvas_item);
    ClassDB::bind_method("set_visible", &CanvasItem::set_visible);
    ClassDB::bind_method("is_visible", &CanvasItem::is_visible);
    ClassDB::bind_method("is_visible_in_tree", &CanvasItem::is_visible_in_tree);
    ClassDB::bind_method("show", &CanvasItem::show);
    ClassDB::bind_method("hide", &CanvasItem::hide);
    ClassDB::bind_method("update", &CanvasItem::update);
    ClassDB::bind_method("set_as_toplevel", &CanvasItem::set_as_toplevel);
    ClassDB::bind_method("is_set_as_toplevel", &CanvasItem::is_set_as_toplevel);
    ClassDB::bind_method("set_light_mask", &CanvasItem::set_light_mask);
    ClassDB::bind_method("get_light_mask", &CanvasItem::get_light_mask);
    ClassDB::bind_method("set_modulate", &CanvasItem::set_modulate);
    ClassDB::bind_method("get_modulate", &CanvasItem::get_modulate);
    ClassDB::bind_method("set_self_modulate", &CanvasItem::set_self_modulate);
    ClassDB::bind_method("get_self_modulate", &CanvasItem::get_self_modulate);
    ClassDB::bind_method("set_draw_behind_parent", &CanvasItem::set_draw_behind_parent);
    ClassDB::bind_method("is_draw_behind_parent_enabled", &CanvasItem::is_draw_behind_parent_enabled);
    ClassDB::bind_method("_set_on_top", &CanvasItem::_set_on_top);
    ClassDB::bind_method("_is_on_top", &CanvasItem::_is_on_top);
    const Color white(1, 1, 1, 1);
    const Variant no_texture;
    // The values after the method pointer are defaults for the last parameters, in order. Here
    // 1.0f is the width and false the antialiasing; adding a parameter at the end of a draw method
    // shifts which parameter each default belongs to.
    ClassDB::bind_method("draw_line", &CanvasItem::draw_line, 1.0f, false);
    ClassDB::bind_method("draw_polyline", &CanvasItem::draw_polyline, 1.0f, false);
    ClassDB::bind_method("draw_polyline_colors", &CanvasItem::draw_polyline_colors, 1.0f, false);
    ClassDB::bind_method("draw_arc", &CanvasItem::draw_arc, 1.0f, false);
    ClassDB::bind_method("draw_multiline", &CanvasItem::draw_multiline, 1.0f, false);
    ClassDB::bind_method("draw_multiline_colors", &CanvasItem::draw_multiline_colors, 1.0f, false);
    ClassDB::bind_method("draw_rect", &CanvasItem::draw_rect, true, 1.0f, false);
    ClassDB::bind_method("draw_circle", &CanvasItem::draw_circle);
    ClassDB::bind_method("draw_texture", &CanvasItem::draw_texture, white, no_texture);
    ClassDB::bind_method("draw_texture_rect", &CanvasItem::draw_texture_rect, white, false, no_texture);
    ClassDB::bind_method("draw_texture_rect_region", &CanvasItem::draw_texture_rect_region, white, false, no_texture,
                         true);
    ClassDB::bind_method("draw_style_box", &CanvasItem::draw_style_box);
    ClassDB::bind_method("draw_primitive", &CanvasItem::draw_primitive, no_texture, 1.0f, no_texture);
    ClassDB::bind_method("draw_polygon", &CanvasItem::draw_polygon, PoolVector2Array(), no_texture, no_texture,
                         false);
    ClassDB::bind_method("draw_colored_polygon", &CanvasItem::draw_colored_polygon, PoolVector2Array(), no_texture,
                         no_texture, false);
    ClassDB::bind_method("draw_string", &CanvasItem::draw_string, white, -1);
    ClassDB::bind_method("draw_char", &CanvasItem::draw_char, white);
    ClassDB::bind_method("draw_mesh", &CanvasItem::draw_mesh, no_texture, Transform2D(), white);
    ClassDB::bind_method("draw_multimesh", &CanvasItem::draw_multimesh, no_texture);
    ClassDB::bind_method("draw_set_transform", &CanvasItem::draw_set_transform);
    ClassDB::bind_method("draw_set_transform_matrix", &CanvasItem::draw_set_transform_matrix);
    ClassDB::bind_method("get_transform", &CanvasItem::get_transform);
    ClassDB::bind_method("get_global_transform", &CanvasItem::get_global_transform);
    ClassDB::bind_method("get_global_transform_with_canvas", &CanvasItem::get_global_transform_with_canvas);
    ClassDB::bind_method("get_viewport_transform", &CanvasItem::get_viewport_transform);
    ClassDB::bind_method("get_viewport_rect", &CanvasItem::get_viewport_rect);
    ClassDB::bind_method("get_canvas_transform", &CanvasItem::get_canvas_transform);
    ClassDB::bind_method("get_local_mouse_position", &CanvasItem::get_local_mouse_position);
    ClassDB::bind_method("get_global_mouse_position", &CanvasItem::get_global_mouse_position);
    ClassDB::bind_method("get_canvas", &CanvasItem::get_canvas);
    ClassDB::bind_method("get_world_2d", &CanvasItem::get_world_2d);
    ClassDB::bind_method("set_material", &CanvasItem::set_material);
    ClassDB::bind_method("get_material", &CanvasItem::get_material);
    ClassDB::bind_method("set_use_parent_material", &CanvasItem::set_use_parent_material);
    ClassDB::bind_method("get_use_parent_material", &CanvasItem::get_use_parent_material);
    ClassDB::bind_method("set_notify_local_transform", &CanvasItem::set_notify_local_transform);
    ClassDB::bind_method("is_local_transform_notification_enabled",
                         &CanvasItem::is_local_transform_notification_enabled);
    ClassDB::bind_method("set_notify_transform", &CanvasItem::set_notify_transform);
    ClassDB::bind_method("is_transform_notification_enabled", &CanvasItem::is_transform_notification_enabled);
    ClassDB::bind_method("force_update_transform", &CanvasItem::force_update_transform);
    ClassDB::bind_method("make_canvas_position_local", &CanvasItem::make_canvas_position_local);
    ClassDB::bind_method("make_input_local", &CanvasItem::make_input_local);

    const StringName item_class = "CanvasItem";
    ClassDB::add_signal(item_class, MethodInfo("draw"));
    ClassDB::add_signal(item_class, MethodInfo("visibility_changed"));
    ClassDB::add_signal(item_class, MethodInfo("hide"));
    ClassDB::add_signal(item_class, MethodInfo("item_rect_changed"));

    ClassDB::add_property_group(item_class, "Visibility", "");
    ClassDB::add_property(item_class, PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_property(item_class, PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
    ClassDB::add_property(item_class, PropertyInfo(Variant::COLOR, "self_modulate"), "set_self_modulate",
                          "get_self_modulate");
    ClassDB::add_property(item_class, PropertyInfo(Variant::BOOL, "show_behind_parent"), "set_draw_behind_parent",
                          "is_draw_behind_parent_enabled");
    // The final 0 turns off all usage flags for this property, while its setter and getter remain
    // bound.
    ClassDB::add_property(item_class, PropertyInfo(Variant::BOOL, "show_on_top", PROPERTY_HINT_NONE, "", 0),
                          "_set_on_top", "_is_on_top");
    ClassDB::add_property(item_class, PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
                          "set_light_mask", "get_light_mask");
    ClassDB::add_property_group(item_class, "Material", "");
    ClassDB::add_property(item_class,
                          PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE,
                                       "ShaderMaterial,CanvasItemMaterial"),
                          "set_material", "get_material");
    ClassDB::add_property(item_class, PropertyInfo(Variant::BOOL, "use_parent_material"), "set_use_parent_material",
                          "get_use_parent_material");

    ClassDB::bind_integer_constant(item_class, StringName(), "NOTIFICATION_TRANSFORM_CHANGED",
                                   NOTIFICATION_TRANSFORM_CHANGED);
    ClassDB::bind_integer_constant(item_class, StringName(), "NOTIFICATION_DRAW", NOTIFICATION_DRAW);
    ClassDB::bind_integer_constant(item_class, StringName(), "NOTIFICATION_VISIBILITY_CHANGED",
                                   NOTIFICATION_VISIBILITY_CHANGED);
    ClassDB::bind_integer_constant(item_class, StringName(), "NOTIFICATION_ENTER_CANVAS", NOTIFICATION_ENTER_CANVAS);
    ClassDB::bind_integer_constant(item_class, StringName(), "NOTIFICATION_EXIT_CANVAS", NOTIFICATION_EXIT_CANVAS);
}

// -- CanvasItemMaterial -----------------------------------------------------------------------------

struct CanvasItemMaterial::ShaderNames {
    // Parameter names kept as ready-made StringNames, so the setters need not build one from text
    // at each call. They must be spelled exactly like the uniforms in generate_shader_code. They
    // exist only between init_shader_cache and finish_shader_cache; outside that span the setters
    // build the name on the spot.
    StringName particles_anim_h_frames = "particles_anim_h_frames";
    StringName particles_anim_v_frames = "particles_anim_v_frames";
    StringName particles_anim_loop = "particles_anim_loop";
};

// Guards the pending list, the shader cache and each material's active_key. _update_shader takes
// no lock of its own and relies on its caller holding this one.
Mutex CanvasItemMaterial::shader_cache_mutex;
// Null before init_shader_cache and after finish_shader_cache. In that state _queue_shader_update
// does nothing, and a material created then is queued only by a later setter call.
SelfList<CanvasItemMaterial>::List *CanvasItemMaterial::pending_materials = nullptr;
KeyedShaderCache<CanvasItemMaterial::ShaderKey> CanvasItemMaterial::shader_cache;
CanvasItemMaterial::ShaderNames *CanvasItemMaterial::shader_names = nullptr;

void CanvasItemMaterial::init_shader_cache() {
    MutexLock lock(shader_cache_mutex);
    pending_materials = memnew(SelfList<CanvasItemMaterial>::List);
    shader_names = memnew(ShaderNames);
}

// The cached shaders stay: materials still alive keep naming them.
void CanvasItemMaterial::finish_shader_cache() {
    MutexLock lock(shader_cache_mutex);
    if (pending_materials) {
        // A list that still holds materials reports it and unlinks them as it goes.
        memdelete(pending_materials);
        // Reset to null so that materials destroyed or changed later see that the list is gone and
        // leave it alone.
        pending_materials = nullptr;
    }
    if (shader_names) {
        memdelete(shader_names);
        shader_names = nullptr;
    }
}

void CanvasItemMaterial::apply_pending_shaders() {
    MutexLock lock(shader_cache_mutex);
    if (!pending_materials) {
        return;
    }
    // Each material is unlinked before it is updated, so the list shrinks at each step and the
    // loop ends. The lock is held throughout, including while shader code is generated.
    while (SelfList<CanvasItemMaterial> *first = pending_materials->first()) {
        pending_materials->remove(first);
        first->self()->_update_shader();
    }
}

void CanvasItemMaterial::_queue_shader_update() {
    MutexLock lock(shader_cache_mutex);
    // A material is in the list once at most, so changing several settings between two runs of
    // apply_pending_shaders costs one shader switch, made with the final values.
    if (initialized && pending_materials && !pending_link.in_list()) {
        pending_materials->add(&pending_link);
    }
}

CanvasItemMaterial::ShaderKey CanvasItemMaterial::get_shader_key() const {
    // Packs what affects the shader text: blend mode in bits 0 to 3, light mode in bits 4 to 7,
    // the animation flag in bit 8. Blend value 1, light value 2 and animation on give 1 + 32 + 256
    // = 289, or 0x121. The frame counts and the loop flag are left out because they are uniforms,
    // so materials that differ only in those share a shader.
    return (ShaderKey(blend_mode) & 0xF) | ((ShaderKey(light_mode) & 0xF) << 4) |
           (ShaderKey(particles_animation) << 8);
}

String CanvasItemMaterial::generate_shader_code(ShaderKey p_key) {
    String code = "// NOTE: Shader automatically converted from Vexel Engine 3.5.rc8's CanvasItemMaterial.\n\n";
    code += "shader_type canvas_item;\nrender_mode ";
    // Indexed by the blend value from the key, so the order has to follow the BlendMode enum. The
    // size check below keeps a larger value from reading past the end.
    static const char *const blend_words[] = {"blend_mix", "blend_add", "blend_sub",
                                              "blend_mul", "blend_premul_alpha", "blend_disabled"};
    const uint32_t blend = p_key & 0xF;
    if (blend < sizeof(blend_words) / sizeof(blend_words[0])) {
        code += blend_words[blend];
    }
    const uint32_t light = (p_key >> 4) & 0xF;
    if (light == LIGHT_MODE_UNSHADED) {
        code += ",unshaded";
    } else if (light == LIGHT_MODE_LIGHT_ONLY) {
        code += ",light_only";
    }
    code += ";\n";
    // Bit 8 adds a vertex function that shows one frame of a sprite sheet per particle. With 4 by
    // 2 frames and INSTANCE_CUSTOM.z at 0.7, the frame is floor(0.7 * 8) = 5, which is column 1 of
    // row 1, so UV moves by (0.25, 0.5).
    if (p_key & (1u << 8)) {
        code += "uniform int particles_anim_h_frames;\n";
        code += "uniform int particles_anim_v_frames;\n";
        code += "uniform bool particles_anim_loop;\n";
        code += "void vertex() {\n";
        code += "\tfloat h_frames = float(particles_anim_h_frames);\n";
        code += "\tfloat v_frames = float(particles_anim_v_frames);\n";
        code += "\tVERTEX.xy /= vec2(h_frames, v_frames);\n";
        code += "\tfloat particle_total_frames = float(particles_anim_h_frames * particles_anim_v_frames);\n";
        code += "\tfloat particle_frame = floor(INSTANCE_CUSTOM.z * float(particle_total_frames));\n";
        // The two branches differ once the value reaches 1. With 8 frames, 1.0 gives frame 8:
        // without looping it is held at 7, the last frame, and with looping it wraps to 0.
        code += "\tif (!particles_anim_loop) {\n";
        code += "\t\tparticle_frame = clamp(particle_frame, 0.0, particle_total_frames - 1.0);\n";
        code += "\t} else {\n";
        code += "\t\tparticle_frame = mod(particle_frame, particle_total_frames);\n";
        code += "\t}"; // the next line follows on the same line, as the converted shaders have it
        code += "\tUV /= vec2(h_frames, v_frames);\n";
        // Adding 0.5 before the division keeps the row stable against rounding. Frame 4 of a
        // 4-column sheet gives 4.5 / 4, clearly inside row 1, where an exact 4 / 4 could fall just
        // below it.
        code += "\tUV += vec2(mod(particle_frame, h_frames) / h_frames, floor((particle_frame + 0.5) / h_frames) / "
                "v_frames);\n";
        code += "}\n";
    }
    return code;
}

void CanvasItemMaterial::_update_shader() {
    const ShaderKey key = get_shader_key();
    // Moves this material from the key it holds to the one its settings now give. The lambda
    // captures the key by value and supplies the code for it. active_key is also what the
    // destructor releases, so it must stay in step with the cache.
    shader_cache.switch_to(get_rid(), active_key, key, [key]() { return generate_shader_code(key); });
}

CanvasItemMaterial::ShaderKey CanvasItemMaterial::get_active_key() const {
    // Shows the shader in use, which can lag behind get_shader_key while the material is pending.
    MutexLock lock(shader_cache_mutex);
    return active_key;
}

bool CanvasItemMaterial::is_pending() const {
    MutexLock lock(shader_cache_mutex);
    return pending_link.in_list();
}

uint32_t CanvasItemMaterial::get_shader_users(ShaderKey p_key) {
    MutexLock lock(shader_cache_mutex);
    return shader_cache.users(p_key);
}

void CanvasItemMaterial::set_blend_mode(BlendMode p_blend_mode) {
    // Changes the key, so the new shader takes effect only at the next apply_pending_shaders. The
    // light mode and the animation flag behave the same way.
    blend_mode = p_blend_mode;
    _queue_shader_update();
}

void CanvasItemMaterial::set_light_mode(LightMode p_light_mode) {
    light_mode = p_light_mode;
    _queue_shader_update();
}

void CanvasItemMaterial::set_particles_animation(bool p_particles_anim) {
    particles_animation = p_particles_anim;
    _queue_shader_update();
}

void CanvasItemMaterial::set_particles_anim_h_frames(int p_frames) {
    // A uniform value rather than part of the key: it goes straight to the server and needs no
    // pending update. The same holds for the vertical count and the loop flag.
    particles_anim_h_frames = p_frames;
    VisualServer::get_singleton()->material_set_param(
        get_rid(), shader_names ? shader_names->particles_anim_h_frames : StringName("particles_anim_h_frames"),
        p_frames);
}

void CanvasItemMaterial::set_particles_anim_v_frames(int p_frames) {
    particles_anim_v_frames = p_frames;
    VisualServer::get_singleton()->material_set_param(
        get_rid(), shader_names ? shader_names->particles_anim_v_frames : StringName("particles_anim_v_frames"),
        p_frames);
}

void CanvasItemMaterial::set_particles_anim_loop(bool p_loop) {
    particles_anim_loop = p_loop;
    VisualServer::get_singleton()->material_set_param(
        get_rid(), shader_names ? shader_names->particles_anim_loop : StringName("particles_anim_loop"), p_loop);
}

void CanvasItemMaterial::_validate_property(PropertyInfo &r_property) const {
    // Hides the frame settings while animation is off. The trailing underscore in the prefix
    // matters: it keeps "particles_animation" itself from matching, so the switch that brings the
    // others back stays visible.
    if (r_property.name.begins_with("particles_anim_") && !particles_animation) {
        r_property.usage = 0;
    }
}

CanvasItemMaterial::CanvasItemMaterial() : pending_link(this) {
    // Sends the starting parameter values to the server, which therefore has to exist before a
    // material is created. One frame each way leaves the vertex and UV divisions without effect.
    set_particles_anim_h_frames(1);
    set_particles_anim_v_frames(1);
    set_particles_anim_loop(false);
    // Must be set before the call below, which ignores materials that are not initialized. The
    // first shader is then assigned by the next apply_pending_shaders, not here.
    initialized = true;
    _queue_shader_update();
}

CanvasItemMaterial::~CanvasItemMaterial() {
    // One lock covers both steps, so apply_pending_shaders cannot pick up the material between the
    // release of its shader and its removal from the list.
    MutexLock lock(shader_cache_mutex);
    shader_cache.release(get_rid(), active_key);
    if (pending_link.in_list() && pending_materials) {
        pending_materials->remove(&pending_link);
    }
}

void CanvasItemMaterial::_bind_methods() {
    ClassDB::bind_method("set_blend_mode", &CanvasItemMaterial::set_blend_mode);
    ClassDB::bind_method("get_blend_mode", &CanvasItemMaterial::get_blend_mode);
    ClassDB::bind_method("set_light_mode", &CanvasItemMaterial::set_light_mode);
    ClassDB::bind_method("get_light_mode", &CanvasItemMaterial::get_light_mode);
    ClassDB::bind_method("set_particles_animation", &CanvasItemMaterial::set_particles_animation);
    ClassDB::bind_method("get_particles_animation", &CanvasItemMaterial::get_particles_animation);
    ClassDB::bind_method("set_particles_anim_h_frames", &CanvasItemMaterial::set_particles_anim_h_frames);
    ClassDB::bind_method("get_particles_anim_h_frames", &CanvasItemMaterial::get_particles_anim_h_frames);
    ClassDB::bind_method("set_particles_anim_v_frames", &CanvasItemMaterial::set_particles_anim_v_frames);
    ClassDB::bind_method("get_particles_anim_v_frames", &CanvasItemMaterial::get_particles_anim_v_frames);
    ClassDB::bind_method("set_particles_anim_loop", &CanvasItemMaterial::set_particles_anim_loop);
    ClassDB::bind_method("get_particles_anim_loop", &CanvasItemMaterial::get_particles_anim_loop);

    const StringName c = "CanvasItemMaterial";
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "blend_mode", PROPERTY_HINT_ENUM, "Mix,Add,Sub,Mul,Premult Alpha"),
                          "set_blend_mode", "get_blend_mode");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "light_mode", PROPERTY_HINT_ENUM, "Normal,Unshaded,Light Only"),
                          "set_light_mode", "get_light_mode");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "particles_animation"), "set_particles_animation",
                          "get_particles_animation");
    // The lower bound of 1 in the editor range fits the generated shader, which divides by both
    // frame counts.
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "particles_anim_h_frames", PROPERTY_HINT_RANGE, "1,128,1"),
                          "set_particles_anim_h_frames", "get_particles_anim_h_frames");
    ClassDB::add_property(c, PropertyInfo(Variant::INT, "particles_anim_v_frames", PROPERTY_HINT_RANGE, "1,128,1"),
                          "set_particles_anim_v_frames", "get_particles_anim_v_frames");
    ClassDB::add_property(c, PropertyInfo(Variant::BOOL, "particles_anim_loop"), "set_particles_anim_loop",
                          "get_particles_anim_loop");

    ClassDB::bind_integer_constant(c, StringName(), "BLEND_MODE_MIX", BLEND_MODE_MIX);
    ClassDB::bind_integer_constant(c, StringName(), "BLEND_MODE_ADD", BLEND_MODE_ADD);
    ClassDB::bind_integer_constant(c, StringName(), "BLEND_MODE_SUB", BLEND_MODE_SUB);
    ClassDB::bind_integer_constant(c, StringName(), "BLEND_MODE_MUL", BLEND_MODE_MUL);
    ClassDB::bind_integer_constant(c, StringName(), "BLEND_MODE_PREMULT_ALPHA", BLEND_MODE_PREMULT_ALPHA);
    ClassDB::bind_integer_constant(c, StringName(), "LIGHT_MODE_NORMAL", LIGHT_MODE_NORMAL);
    ClassDB::bind_integer_constant(c, StringName(), "LIGHT_MODE_UNSHADED", LIGHT_MODE_UNSHADED);
    ClassDB::bind_integer_constant(c, StringName(), "LIGHT_MODE_LIGHT_ONLY", LIGHT_MODE_LIGHT_ONLY);
}
