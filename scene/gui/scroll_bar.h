#ifndef VEXEL_SCROLL_BAR_H
#define VEXEL_SCROLL_BAR_H

// ScrollBar: the Range that shows which part of a longer content is in view. A decrease arrow, a
// track and an increase arrow run along one axis; the grabber on the track is as long as the page
// is of the whole range. Arrows, clicks on the track (page jumps, optionally animated), grabber
// drags, the wheel and the ui_* actions move it. Owners may name a drag node: touch drags on that
// control then move the bar, gliding on after the finger lifts. HScrollBar and VScrollBar fix
// the axis.

#include "scene/gui/range.h"

class ScrollBar : public Range {
    VXCLASS(ScrollBar, Range);

public:
    enum Orientation : int { HORIZONTAL, VERTICAL };
    enum HoverPart : int { HOVER_NONE, HOVER_DECREMENT, HOVER_TRACK, HOVER_INCREMENT };

private:
    Orientation orientation;
    float custom_step = -1; // below 0: arrows and keys move by the range's step
    HoverPart hover_part = HOVER_NONE;
    bool increment_held = false;
    bool decrement_held = false;
    bool grab_active = false;
    float grab_offset = 0; // track position (past the decrease arrow) where the drag began
    float grab_ratio = 0;  // the value's ratio when the drag began

    Control *drag_node = nullptr; // not owned; null while detached
    NodePath drag_node_target_path;
    bool drag_node_enabled = true; // while false, the drag node's input is ignored
    Vector2 drag_speed;            // value units per second
    Vector2 drag_accum;
    Vector2 drag_origin;
    Vector2 drag_last_accum;
    float drag_idle_time = 0; // seconds since the last drag motion
    bool drag_touching = false;
    bool drag_coasting = false;

    bool smooth_scroll_active = false;
    double smooth_scroll_target = 0;
    bool smooth_scroll_enabled = false;

    double _arrow_step() const { return custom_step >= 0 ? custom_step : get_step(); }
    float _along(const Vector2 &p_vector) const { return orientation == VERTICAL ? p_vector.y : p_vector.x; }
    // Starts a page jump from the running target (or the value) by p_delta, clamped to the range.
    void _page_jump(double p_delta);
    void _smooth_scroll_step(float p_delta);
    void _drag_node_inertia(float p_delta);
    void _drag_node_attach();
    void _drag_node_detach();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    explicit ScrollBar(Orientation p_orientation = VERTICAL);

    void _gui_input(Ref<InputEvent> p_event);
    void _drag_node_input(const Ref<InputEvent> &p_event);
    void _drag_node_exit();

    void set_custom_step(float p_step) { custom_step = p_step; }
    float get_custom_step() const { return custom_step; }
    Orientation get_orientation() const { return orientation; }
    HoverPart get_hover_part() const { return hover_part; }

    // For the widgets that own a bar: the control at p_path (relative to the bar) drives it by touch.
    void attach_drag_node(const NodePath &p_path);
    Control *get_drag_node() const { return drag_node; }
    void set_drag_node_enabled(bool p_enable) { drag_node_enabled = p_enable; }
    bool is_drag_node_enabled() const { return drag_node_enabled; }
    // Page jumps animate at 500 value units per second instead of jumping.
    void enable_smooth_scroll(bool p_enable) { smooth_scroll_enabled = p_enable; }
    bool is_smooth_scroll_enabled() const { return smooth_scroll_enabled; }

    // Pixel geometry along the axis.
    double _min_grabber_length() const;
    // How far the grabber's start can travel; 0 (or less) when the bar is too short.
    double _track_length() const;
    double _grabber_length() const;
    double _grabber_start() const;

    Size2 get_minimum_size() const override;
};

class HScrollBar : public ScrollBar {
    VXCLASS(HScrollBar, ScrollBar);

public:
    HScrollBar();
};

class VScrollBar : public ScrollBar {
    VXCLASS(VScrollBar, ScrollBar);

public:
    VScrollBar();
};

#endif // VEXEL_SCROLL_BAR_H
