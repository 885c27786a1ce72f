#ifndef VEXEL_TABS_H
#define VEXEL_TABS_H

// Tabs: a single row of tabs with titles, optional icons and optional close buttons; one index is
// current. The row is laid out from the theme, scrolls with two arrows when it is wider than the
// control, selects on click, reports hover, clicks and close requests through signals, and lets
// tabs be reordered by drag and drop inside the bar or between bars of one rearrange group. The
// bar has no child controls. The scroll state (last drawn tab, overflow, arrows shown) is the one
// left by the last draw: input, drag and drop read it until the next draw.

#include "core/os/input_event.h"
#include "scene/gui/control.h"
#include "scene/resources/texture.h"

class Tabs : public Control {
    VXCLASS(Tabs, Control);

public:
    enum TabAlign : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_MAX };
    enum CloseButtonDisplayPolicy : int {
        CLOSE_BUTTON_SHOW_NEVER,
        CLOSE_BUTTON_SHOW_ACTIVE_ONLY,
        CLOSE_BUTTON_SHOW_ALWAYS,
        CLOSE_BUTTON_MAX,
    };

private:
    // One tab; copied whole when tabs move or are dropped from another bar.
    struct TabEntry {
        String title;
        String translated_title; // tr(title): what is measured, drawn and dragged
        Ref<Texture> icon;       // may be null
        int x = 0;               // left edge in the bar, from the last layout or draw
        bool disabled = false;
        int width = 0;           // title, icon, close button and style margins
        int text_width = 0;      // ceiling of the title's width; also its clip width when drawn
        Rect2 close_rect;        // where the close button was last drawn; kept while it is not drawn
    };

    Vector<TabEntry> tabs;
    int current_tab = 0;  // 0 even while empty; -1 after the last tab is removed
    int previous_tab = 0; // current_tab before the last change made by set_current_tab
    TabAlign tab_align = ALIGN_CENTER;
    CloseButtonDisplayPolicy tab_close_display_policy = CLOSE_BUTTON_SHOW_NEVER;
    bool scrolling_enabled = true;
    bool drag_to_rearrange_enabled = false;
    int tabs_rearrange_group = -1; // -1: accepts only its own tabs
    bool select_with_rmb = false;

    int tab_offset = 0;     // first tab shown (the scroll position)
    int last_drawn_tab = 0; // last tab that fitted at the last draw
    bool overflow_right = false;
    bool offset_buttons_visible = false;
    int highlighted_arrow = -1; // -1 none, 0 decrement (left), 1 increment (right)
    int hovered_tab = -1;
    int hovered_close = -1;
    bool close_pressing = false; // a close button is pressed and the left button not yet released

    bool _shows_close_button(int p_idx) const;
    // Tabs are laid out only left of this x; the arrows stand from it to the right edge.
    int _arrow_limit() const;
    // The tab under p_point among tab_offset .. last_drawn_tab (the last that contains it), or -1.
    int _tab_at_drag_point(const Point2 &p_point) const;
    void _refresh_tab_layout();
    void _trim_offset();
    void _draw();
    void _on_mouse_exited();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void _gui_input(Ref<InputEvent> p_event);
    void _update_hover();

    Size2 get_minimum_size() const override;
    Variant get_drag_data(const Point2 &p_point) override;
    bool can_drop_data(const Point2 &p_point, const Variant &p_data) override;
    void drop_data(const Point2 &p_point, const Variant &p_data) override;

    int get_tab_width(int p_idx) const;

    void add_tab(const String &p_title = String(), const Ref<Texture> &p_icon = Ref<Texture>());
    void remove_tab(int p_idx);
    void move_tab(int p_from, int p_to);
    int get_tab_count() const { return tabs.size(); }

    void set_current_tab(int p_current);
    int get_current_tab() const { return current_tab; }
    int get_previous_tab() const { return previous_tab; }

    void set_tab_title(int p_tab, const String &p_title);
    String get_tab_title(int p_tab) const;
    void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
    Ref<Texture> get_tab_icon(int p_tab) const;
    void set_tab_disabled(int p_tab, bool p_disabled);
    bool get_tab_disabled(int p_tab) const;
    // (x, 0, width, control height) of the tab as last laid out or drawn.
    Rect2 get_tab_rect(int p_tab) const;

    void set_tab_align(TabAlign p_align);
    TabAlign get_tab_align() const { return tab_align; }
    void set_tab_close_display_policy(CloseButtonDisplayPolicy p_policy);
    CloseButtonDisplayPolicy get_tab_close_display_policy() const { return tab_close_display_policy; }
    int get_tab_offset() const { return tab_offset; }
    bool get_offset_buttons_visible() const { return offset_buttons_visible; }
    // Scrolls so that p_idx is shown, from the positions of the last layout.
    void ensure_tab_visible(int p_idx);

    void set_scrolling_enabled(bool p_enabled) { scrolling_enabled = p_enabled; }
    bool get_scrolling_enabled() const { return scrolling_enabled; }
    void set_drag_to_rearrange_enabled(bool p_enabled) { drag_to_rearrange_enabled = p_enabled; }
    bool get_drag_to_rearrange_enabled() const { return drag_to_rearrange_enabled; }
    void set_tabs_rearrange_group(int p_group) { tabs_rearrange_group = p_group; }
    int get_tabs_rearrange_group() const { return tabs_rearrange_group; }
    void set_select_with_rmb(bool p_enabled) { select_with_rmb = p_enabled; }
    bool get_select_with_rmb() const { return select_with_rmb; }

    // Hover and press state, for tests and tools; set by input and the hover update.
    int get_hovered_tab() const { return hovered_tab; }
    int get_hovered_close() const { return hovered_close; }
    int get_highlighted_arrow() const { return highlighted_arrow; }
    bool is_close_pressing() const { return close_pressing; }

    Tabs();
};

// The drag preview of a tab, shared by the tab bar and the tab container: an HBoxContainer with
// the icon (when there is one) and the title. Handed to p_source's viewport while a drag is under
// way; freed at once otherwise, so a drag-data query outside a drag leaks nothing.
void hand_over_tab_drag_preview(Control *p_source, const Ref<Texture> &p_icon, const String &p_title);

// The drag data of tab p_tab: {"type": p_type, p_type: p_tab, "from_path": the source's path}.
Dictionary make_tab_drag_data(const Control *p_source, const char *p_type, int p_tab);

// Whether p_target takes a tab drag of kind p_type: always from itself, from another control of
// its class only when both share a rearrange group (-1: no group).
template <class T>
bool accepts_tab_drop(const T *p_target, const Variant &p_data, const char *p_type) {
    const Dictionary data = p_data;
    if (!data.has("type") || String(data.get("type", Variant())) != p_type) {
        return false;
    }
    const NodePath from_path = data.get("from_path", Variant());
    if (from_path == p_target->get_path()) {
        return true;
    }
    const int group = p_target->get_tabs_rearrange_group();
    if (group == -1) {
        return false;
    }
    const T *from = Object::cast_to<T>(p_target->get_node(from_path));
    return from && from->get_tabs_rearrange_group() == group;
}

VARIANT_ENUM_CAST(Tabs::TabAlign);
VARIANT_ENUM_CAST(Tabs::CloseButtonDisplayPolicy);

#endif // VEXEL_TABS_H
