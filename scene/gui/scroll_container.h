#ifndef VEXEL_SCROLL_CONTAINER_H
#define VEXEL_SCROLL_CONTAINER_H

// ScrollContainer: shows part of a larger content child through two scroll bars of its own
// ("_h_scroll" and "_v_scroll", children created by the constructor). The content is placed at
// its minimum size (or stretched on an axis that does not scroll), shifted by the bars' values.
// The wheel, pan gestures and, where the platform reports a touch screen, finger drags with
// gliding move it; with follow_focus a descendant that takes the focus is scrolled into view.
// The bars' maximum and page are brought up to date by each redraw.

#include "scene/gui/container.h"
#include "scene/gui/owned_scroll_bars.h"

class HScrollBar;
class VScrollBar;

class ScrollContainer : public Container {
    VXCLASS(ScrollContainer, Container);

    // Children of the container; one that a script frees or takes is replaced at once.
    OwnedScrollBars bars{this, "_adopt_scroll_bars", "_h_scroll", "_v_scroll"};

    Size2 content_min_size;    // largest combined minimum size of the content, from the last placement
    Vector2 scroll_offset;     // what the content is shifted by
    Vector2 drag_velocity;     // pixels per second
    Vector2 drag_travel;       // the pointer's travel, negated, since the press (or the deadzone crossing)
    Vector2 drag_origin;       // the bars' values at the press
    Vector2 last_sampled_travel;
    float idle_time = 0;       // seconds since the last motion that scrolled
    bool touch_dragging = false; // internal physics processing runs while set
    bool coasting = false;
    bool past_deadzone = false; // "scroll_started" was emitted for this drag
    bool horizontal_enabled = true;
    bool vertical_enabled = true;
    int deadzone = 0; // pixels
    bool follow_focus = false;

    bool _is_content(Node *p_child) const;
    void _adopt_scroll_bars();
    void _place_children();
    void _fit_scroll_bars();
    void _touch_step();
    // Ends a touch drag; false when a "scroll_ended" handler freed the container.
    [[nodiscard]] bool _stop_drag();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void on_child_removed(Node *p_child) override;

public:
    ScrollContainer();
    ~ScrollContainer() override;

    void _scroll_moved(float p_value);
    void _gui_input(const Ref<InputEvent> &p_event);
    void _gui_focus_changed(Control *p_control);
    void _update_scrollbar_position();

    void set_enable_h_scroll(bool p_enable);
    bool is_h_scroll_enabled() const { return horizontal_enabled; }
    void set_enable_v_scroll(bool p_enable);
    bool is_v_scroll_enabled() const { return vertical_enabled; }
    // Setting a scroll position ends any touch drag.
    void set_h_scroll(int p_pos);
    int get_h_scroll() const;
    void set_v_scroll(int p_pos);
    int get_v_scroll() const;
    void set_deadzone(int p_deadzone) { deadzone = p_deadzone; }
    int get_deadzone() const { return deadzone; }
    void set_follow_focus(bool p_follow) { follow_focus = p_follow; }
    bool is_following_focus() const { return follow_focus; }
    HScrollBar *get_h_scrollbar() const { return bars.h(); }
    VScrollBar *get_v_scrollbar() const { return bars.v(); }
    Size2 get_content_min_size() const { return content_min_size; }

    // Scrolls so that p_control, a descendant, is in view (flush with the nearer edge).
    void ensure_control_visible(Control *p_control);

    Size2 get_minimum_size() const override;
    bool clips_input() const override { return true; }
    String get_configuration_warning() const override;
};

#endif // VEXEL_SCROLL_CONTAINER_H
