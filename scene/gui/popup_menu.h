#ifndef VEXEL_POPUP_MENU_H
#define VEXEL_POPUP_MENU_H

// PopupMenu: a popup listing command, check-box, radio and multistate items, separators and items
// that open a child PopupMenu as a submenu. Items are addressed by index in every per-item
// operation and report their caller-chosen id when activated ("id_pressed", "index_pressed").
// Keyboard navigation runs on the "ui_*" actions; an owning button runs the items' shortcuts and
// accelerators through activate_item_for_event while the menu is closed.
//
// Sections of popup_menu.cpp: construction, layout queries, drawing, input, activation and
// submenus, items, shortcut bookkeeping, the array form, bindings.

#include <vector>

#include "core/templates/map.h"
#include "scene/gui/popup.h"
#include "scene/gui/shortcut.h"
#include "scene/resources/texture.h"

class Timer;

class PopupMenu : public Popup {
    VXCLASS(PopupMenu, Popup);

public:
    struct Item {
        Ref<Texture> icon;
        String text;            // as the caller gave it
        String translated_text; // what is measured and drawn
        bool checked = false;
        int checkable_kind = 0; // 0 none, 1 check box, 2 radio button
        int state_count = 0;    // states of a multistate item; 0 for other items
        int state = 0;
        bool separator = false;
        bool disabled = false;
        int id = 0;
        Variant metadata;
        String submenu; // name of a child PopupMenu; empty for none
        String tooltip;
        uint32_t accelerator = 0; // key code with modifier mask bits; 0 for none
        int y_offset_cache = 0;   // row top, written by drawing; 0 before the first draw
        int h_offset = 0;         // content offset; nothing changes it from 0
        Ref<ShortCut> shortcut;
        bool shortcut_global = false;
        bool shortcut_disabled = false;
    };

private:
    Timer *submenu_timer = nullptr; // child; opens the hovered submenu after the delay
    List<Rect2> close_areas;        // in this menu's coordinates; set by the parent menu
    Vector<Item> items;
    int open_button_mask = 0; // mouse buttons held when the menu finished opening
    bool opened_with_button_held = false;
    int current_index = -1; // highlighted item; -1 for none
    int submenu_index = -1; // item whose submenu waits on the timer; -1 for none
    Rect2 opener_rect;      // the opening button, in this menu's coordinates
    bool click_blocked = false; // after popup, until the pointer moves past 4 pixels
    bool hide_on_item_selection = true;
    bool hide_on_checkable_item_selection = true;
    bool hide_on_state_item_selection = false;
    bool hide_on_window_lose_focus = true;
    Vector2 blocked_motion;
    bool _activate_item_for_event(const Ref<InputEvent> &p_event, bool p_for_global_only,
                                  std::vector<const PopupMenu *> &r_visited);
    Map<Ref<ShortCut>, int> shortcut_refcount; // users of each shortcut; an entry only while above 0
    bool allow_search = false;
    uint64_t last_search_ticks = 0; // milliseconds
    String search_text;

    // Appends p_item after the id rule; every adder but add_separator announces the size.
    Item _labelled_item(const String &p_label, uint32_t p_accel, const Ref<Texture> &p_icon, int p_checkable_kind) const;
    void _append(Item &p_item, int p_id, bool p_size_changed = true);
    void _make_shortcut_item(Item &r_item, const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, bool p_global,
                             int p_checkable_kind);
    void _add_shortcut_use(const Ref<ShortCut> &p_shortcut);
    void _unref_shortcut(const Ref<ShortCut> &p_shortcut);
    void _item_changed(bool p_size_changed);
    bool _hides_for(const Item &p_item) const; // the hide flag that the item's kind chooses
    float _row_height(const Item &p_item) const;
    void _highlight(int p_index); // from the keyboard: reports "id_focused"
    void _navigate(int p_step);   // "ui_down" (1) and "ui_up" (-1): the next selectable item
    void _draw();
    void _scroll_menu(float p_factor, const Point2 &p_pointer);
    void _activate_submenu(int p_index);
    void _submenu_timeout();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void _gui_input(const Ref<InputEvent> &p_event);

    // -- Adders: an id of -1 becomes the index the item gets (except for separators).
    void add_item(const String &p_label, int p_id = -1, uint32_t p_accel = 0);
    void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1, uint32_t p_accel = 0);
    void add_check_item(const String &p_label, int p_id = -1, uint32_t p_accel = 0);
    void add_icon_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1, uint32_t p_accel = 0);
    void add_radio_check_item(const String &p_label, int p_id = -1, uint32_t p_accel = 0);
    void add_icon_radio_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1,
                                   uint32_t p_accel = 0);
    void add_multistate_item(const String &p_label, int p_state_count, int p_default_state = 0, int p_id = -1,
                             uint32_t p_accel = 0);
    // The label is the shortcut's resource name; a null shortcut adds nothing.
    void add_shortcut(const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
    void add_icon_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id = -1,
                           bool p_global = false);
    void add_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
    void add_icon_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id = -1,
                                 bool p_global = false);
    void add_radio_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id = -1, bool p_global = false);
    void add_icon_radio_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id = -1,
                                       bool p_global = false);
    void add_submenu_item(const String &p_label, const String &p_submenu, int p_id = -1);
    void add_separator(const String &p_label = String(), int p_id = -1);

    // -- Per-item setters and queries; a bad index is reported and changes nothing.
    void set_item_text(int p_idx, const String &p_text);
    void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
    void set_item_checked(int p_idx, bool p_checked);
    void set_item_id(int p_idx, int p_id);
    void set_item_accelerator(int p_idx, uint32_t p_accel);
    void set_item_metadata(int p_idx, const Variant &p_metadata);
    void set_item_disabled(int p_idx, bool p_disabled);
    void set_item_submenu(int p_idx, const String &p_submenu);
    void set_item_as_separator(int p_idx, bool p_separator);
    void set_item_as_checkable(int p_idx, bool p_checkable);
    void set_item_as_radio_checkable(int p_idx, bool p_radio_checkable);
    void set_item_tooltip(int p_idx, const String &p_tooltip);
    void set_item_shortcut(int p_idx, const Ref<ShortCut> &p_shortcut, bool p_global = false);
    void set_item_multistate(int p_idx, int p_state);
    void set_item_shortcut_disabled(int p_idx, bool p_disabled);
    void toggle_item_checked(int p_idx);
    // One state on, back to 0 at state_count; nothing for an item without states.
    void toggle_item_multistate(int p_idx);

    String get_item_text(int p_idx) const;
    Ref<Texture> get_item_icon(int p_idx) const;
    bool is_item_checked(int p_idx) const;
    int get_item_id(int p_idx) const;
    // The first index from the top with that id; -1 for none.
    int get_item_index(int p_id) const;
    uint32_t get_item_accelerator(int p_idx) const;
    Variant get_item_metadata(int p_idx) const;
    bool is_item_disabled(int p_idx) const;
    String get_item_submenu(int p_idx) const;
    bool is_item_separator(int p_idx) const;
    bool is_item_checkable(int p_idx) const;
    bool is_item_radio_checkable(int p_idx) const;
    bool is_item_shortcut_disabled(int p_idx) const;
    String get_item_tooltip(int p_idx) const;
    Ref<ShortCut> get_item_shortcut(int p_idx) const;
    int get_item_state(int p_idx) const;
    int get_item_state_count(int p_idx) const;
    const Item *get_item_record(int p_idx) const; // null for a bad index, without a report

    void set_current_index(int p_idx);
    int get_current_index() const { return current_index; }
    int get_item_count() const { return items.size(); }
    void remove_item(int p_idx);
    void clear();

    // The "items" property: ten entries per item.
    void _set_items(const Array &p_items);
    Array _get_items() const;

    void set_hide_on_item_selection(bool p_enabled) { hide_on_item_selection = p_enabled; }
    bool is_hide_on_item_selection() const { return hide_on_item_selection; }
    void set_hide_on_checkable_item_selection(bool p_enabled) { hide_on_checkable_item_selection = p_enabled; }
    bool is_hide_on_checkable_item_selection() const { return hide_on_checkable_item_selection; }
    void set_hide_on_state_item_selection(bool p_enabled) { hide_on_state_item_selection = p_enabled; }
    bool is_hide_on_state_item_selection() const { return hide_on_state_item_selection; }
    void set_hide_on_window_lose_focus(bool p_enabled) { hide_on_window_lose_focus = p_enabled; }
    bool is_hide_on_window_lose_focus() const { return hide_on_window_lose_focus; }
    void set_allow_search(bool p_allow) { allow_search = p_allow; }
    bool get_allow_search() const { return allow_search; }
    // Seconds; 0 or less becomes 0.01.
    void set_submenu_popup_delay(float p_seconds);
    float get_submenu_popup_delay() const;

    // -- Layout queries.
    // The accelerator text of an item: its shortcut's text, else its accelerator's, else empty.
    String _get_accel_text(int p_item) const;
    // The item under p_point (menu coordinates), the gap above a row counting as the row; -1 for
    // none.
    int _get_mouse_over(const Point2 &p_point) const;
    Size2 get_minimum_size() const override;
    bool has_point(const Point2 &p_point) const override;
    String get_tooltip(const Point2 &p_pos = Point2()) const override;
    void get_translatable_strings(List<String> *p_strings) const override;

    // -- Activation.
    // Reports "id_pressed" and "index_pressed", closing this menu and its chained parents as the
    // hide flags say; a separator is refused.
    void activate_item(int p_item);
    // Runs the first enabled item (submenus included) whose shortcut or accelerator matches.
    bool activate_item_for_event(const Ref<InputEvent> &p_event, bool p_for_global_only);

    // The opening button's rectangle in this menu's coordinates.
    void set_parent_rect(const Rect2 &p_rect) { opener_rect = p_rect; }
    Timer *get_submenu_timer() const { return submenu_timer; }
    const List<Rect2> &get_close_areas() const { return close_areas; }

    void popup(const Rect2 &p_bounds = Rect2()) override;

    PopupMenu();
    ~PopupMenu() override;
};

class BaseButton;

// Places p_menu just under p_opener, as wide as it and at its scale, and opens it. Opened from
// the keyboard (ui_accept, as the opener's action mode reads it) navigation starts at the first
// item. With p_set_parent_rect the menu also learns the opener's rectangle.
void popup_menu_under(PopupMenu *p_menu, BaseButton *p_opener, bool p_set_parent_rect);

// Opens p_menu at p_position in p_owner's pixels, 1 x 1 and at the owner's scale: the context menu
// of the text controls.
void popup_menu_at(PopupMenu *p_menu, const Control *p_owner, const Point2 &p_position);

#endif // VEXEL_POPUP_MENU_H
