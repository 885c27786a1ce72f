#ifndef VEXEL_TAB_CONTAINER_H
#define VEXEL_TAB_CONTAINER_H

// TabContainer: a Container whose child Controls (those not set as top level, in child order) are
// its pages. One page is shown at a time below a header row with one tab per page; each page's
// title, icon, disabled and hidden flags live on the page as metadata ("_tab_name", "_tab_icon",
// "_tab_disabled", "_tab_hidden"). The header scrolls with two arrows when the tabs do not fit,
// can end in a menu button that opens a popup chosen by the project (kept by instance id, never
// owned), and can be switched off. Pages can be reordered by drag and drop, also between
// containers of one rearrange group. The header geometry (arrows shown, run offset, last drawn
// tab) is the one left by the last draw; input and the hit test read it.

#include "core/os/input_event.h"
#include "scene/gui/container.h"
#include "scene/resources/texture.h"

class Popup;

class TabContainer : public Container {
    VXCLASS(TabContainer, Container);

public:
    enum TabAlign : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT };

private:
    int current_tab = 0;
    int previous_tab = 0; // current_tab before its last change by set_current_tab
    int first_drawn_tab = 0; // scroll position: leftmost tab of the header
    int last_drawn_tab = 0;  // rightmost non-hidden tab drawn at the last draw
    int tabs_offset = 0;     // x where the drawn run starts, from the alignment at the last draw
    bool tabs_visible = true;
    bool all_tabs_in_front = false;
    bool arrows_shown = false;
    bool menu_hovered = false;
    int highlighted_arrow = -1; // -1 none, 0 decrement (left), 1 increment (right)
    TabAlign tab_align = ALIGN_CENTER;
    mutable ObjectID popup_id = 0; // the menu button's popup; 0 for none (cleared by a lookup that finds it gone)
    bool drag_to_rearrange_enabled = false;
    bool use_hidden_tabs_for_min_size = false;
    int tabs_rearrange_group = -1; // -1: accepts only its own tabs

    Vector<Control *> _collect_tab_controls() const;
    int _get_header_height() const;
    int _get_tab_width(int p_index) const;
    String _get_translated_title(const Control *p_page) const;
    // The header width left for the tabs: without the side margins, the menu button and (when
    // shown) the arrows; the right margin is given up to the buttons.
    int _get_header_width(bool p_arrows_shown) const;
    void _draw_tab_header(const Ref<StyleBox> &p_style, const Color &p_font_color, int p_index, float p_x);
    void _draw();
    void _on_resized();
    void _child_renamed_callback();
    void _on_theme_changed();
    void _on_mouse_exited();
    void _update_current_tab();
    // Brings current_tab back into the tab range and re-selects it, which emits "tab_selected".
    void _clamp_current_tab();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void on_child_added(Node *p_child) override;
    void on_child_removed(Node *p_child) override;
    void on_child_moved(Node *p_child) override;

public:
    void _gui_input(Ref<InputEvent> p_event);
    // Shows the current page over the page area (below the header, inside the panel's margins)
    // and hides the others.
    void _repaint();

    Size2 get_minimum_size() const override;
    Variant get_drag_data(const Point2 &p_point) override;
    bool can_drop_data(const Point2 &p_point, const Variant &p_data) override;
    void drop_data(const Point2 &p_point, const Variant &p_data) override;
    void get_translatable_strings(List<String> *p_strings) const override;

    int get_tab_count() const;
    void set_current_tab(int p_current);
    int get_current_tab() const { return current_tab; }
    int get_previous_tab() const { return previous_tab; }
    // Null, without a report, for an index that names no page.
    Control *get_tab_control(int p_idx) const;
    Control *get_current_tab_control() const { return get_tab_control(current_tab); }

    void set_tab_title(int p_tab, const String &p_title);
    String get_tab_title(int p_tab) const;
    void set_tab_icon(int p_tab, const Ref<Texture> &p_icon);
    Ref<Texture> get_tab_icon(int p_tab) const;
    void set_tab_disabled(int p_tab, bool p_disabled);
    bool get_tab_disabled(int p_tab) const;
    // Also moves the selection to the next selectable tab after p_tab (wrapping, p_tab last).
    void set_tab_hidden(int p_tab, bool p_hidden);
    bool get_tab_hidden(int p_tab) const;
    // The tab under p_point in the header as last drawn, or -1.
    int get_tab_idx_at_point(const Point2 &p_point) const;

    void set_tab_align(TabAlign p_align);
    TabAlign get_tab_align() const { return tab_align; }
    void set_tabs_visible(bool p_visible);
    bool are_tabs_visible() const { return tabs_visible; }
    void set_all_tabs_in_front(bool p_front);
    bool is_all_tabs_in_front() const { return all_tabs_in_front; }
    // Only a Popup gets a menu button; any other node removes it.
    void set_popup(Node *p_popup);
    // Resolved by id at each use: null (and the id forgotten) once the popup is gone.
    Popup *get_popup() const;
    void set_drag_to_rearrange_enabled(bool p_enabled) { drag_to_rearrange_enabled = p_enabled; }
    bool get_drag_to_rearrange_enabled() const { return drag_to_rearrange_enabled; }
    void set_tabs_rearrange_group(int p_group) { tabs_rearrange_group = p_group; }
    int get_tabs_rearrange_group() const { return tabs_rearrange_group; }
    void set_use_hidden_tabs_for_min_size(bool p_use) { use_hidden_tabs_for_min_size = p_use; }
    bool get_use_hidden_tabs_for_min_size() const { return use_hidden_tabs_for_min_size; }

    // Header state for tests and tools.
    int get_first_drawn_tab() const { return first_drawn_tab; }
    int get_last_drawn_tab() const { return last_drawn_tab; }
    int get_tabs_offset() const { return tabs_offset; }
    bool are_arrows_shown() const { return arrows_shown; }
    bool is_menu_hovered() const { return menu_hovered; }
    int get_highlighted_arrow() const { return highlighted_arrow; }

    TabContainer();
};

VARIANT_ENUM_CAST(TabContainer::TabAlign);

#endif // VEXEL_TAB_CONTAINER_H
