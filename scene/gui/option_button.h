#ifndef VEXEL_OPTION_BUTTON_H
#define VEXEL_OPTION_BUTTON_H

// OptionButton: a Button that shows the chosen one of a list of options and opens the list, a
// PopupMenu of radio items it owns as a child, right below itself when pressed. It reports a
// choice made in the menu through "item_selected"; choices made by code never emit. Its item
// methods forward to the menu and keep the button's text and icon in step with the selection.

#include "scene/gui/button.h"
#include "scene/gui/popup_menu.h"

class OptionButton : public Button {
    VXCLASS(OptionButton, Button);

    PopupMenu *popup = nullptr; // child for the button's whole life, never replaced
    int current = -1;           // index of the selected item in the menu; -1 for none

    void _focused(int p_which);
    void _selected(int p_which);
    void _select(int p_which, bool p_emit = false);
    void _select_int(int p_which);
    // The "items" property: five entries per item (text, icon, disabled, id, metadata).
    void _set_items(const Array &p_items);
    Array _get_items() const;

protected:
    void pressed() override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    Size2 get_minimum_size() const override;
    void get_translatable_strings(List<String> *p_strings) const override;

    void add_item(const String &p_label, int p_id = -1);
    void add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id = -1);
    void set_item_text(int p_idx, const String &p_text);
    void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
    void set_item_disabled(int p_idx, bool p_disabled);
    void set_item_id(int p_idx, int p_id);
    void set_item_metadata(int p_idx, const Variant &p_metadata);
    void set_item_tooltip(int p_idx, const String &p_tooltip);
    String get_item_text(int p_idx) const;
    Ref<Texture> get_item_icon(int p_idx) const;
    // -1 for the index -1 (no selection), without a report.
    int get_item_id(int p_idx) const;
    int get_item_index(int p_id) const;
    Variant get_item_metadata(int p_idx) const;
    String get_item_tooltip(int p_idx) const;
    bool is_item_disabled(int p_idx) const;
    int get_item_count() const;
    void add_separator();
    // Empties the menu and the text; the icon stays.
    void clear();
    void select(int p_idx);
    int get_selected() const { return current; }
    int get_selected_id() const;
    Variant get_selected_metadata() const;
    void remove_item(int p_idx);
    PopupMenu *get_popup() const { return popup; }

    OptionButton();
};

#endif // VEXEL_OPTION_BUTTON_H
