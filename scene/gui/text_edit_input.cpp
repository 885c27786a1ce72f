#include "scene/gui/text_edit.h"

// TextEdit input: clipboard and context menu, mouse and keyboard input, completion, and the script
// interface. The bodies below are the minimum construction and the model need; the full input
// handling replaces them.

#include "core/object/class_db.h"
#include "core/os/keyboard.h"
#include "core/string/translation.h"
#include "scene/gui/popup_menu.h"

// -- Clipboard and context menu -------------------------------------------------------------------

void TextEdit::cut() {}
void TextEdit::copy() {}
void TextEdit::paste() {}
void TextEdit::menu_option(int p_option) {
    (void)p_option;
}

void TextEdit::set_readonly(bool p_readonly) {
    if (readonly == p_readonly) {
        return;
    }
    readonly = p_readonly;
    rebuild_context_menu();
    update();
}

void TextEdit::set_shortcut_keys_enabled(bool p_enabled) {
    shortcut_keys_enabled = p_enabled;
    rebuild_context_menu();
}

void TextEdit::set_selecting_enabled(bool p_enabled) {
    selecting_enabled = p_enabled;
    if (!selecting_enabled) {
        selection.active = false;
        update();
    }
    rebuild_context_menu();
}

void TextEdit::rebuild_context_menu() {
    menu->clear();
    const auto accel = [this](uint32_t p_keys) { return shortcut_keys_enabled ? p_keys : 0; };
    if (!readonly) {
        menu->add_item(RTR("Cut"), MENU_CUT, accel(KEY_MASK_CMD | KEY_X));
    }
    menu->add_item(RTR("Copy"), MENU_COPY, accel(KEY_MASK_CMD | KEY_C));
    if (!readonly) {
        menu->add_item(RTR("Paste"), MENU_PASTE, accel(KEY_MASK_CMD | KEY_V));
    }
    if (selecting_enabled || !readonly) {
        menu->add_separator();
    }
    if (selecting_enabled) {
        menu->add_item(RTR("Select All"), MENU_SELECT_ALL, accel(KEY_MASK_CMD | KEY_A));
    }
    if (!readonly) {
        menu->add_item(RTR("Clear"), MENU_CLEAR);
        menu->add_separator();
        menu->add_item(RTR("Undo"), MENU_UNDO, accel(KEY_MASK_CMD | KEY_Z));
        menu->add_item(RTR("Redo"), MENU_REDO, accel(KEY_MASK_CMD | KEY_MASK_SHIFT | KEY_Z));
    }
}

Variant TextEdit::get_drag_data(const Point2 &p_point) {
    return Control::get_drag_data(p_point);
}
String TextEdit::get_tooltip(const Point2 &p_pos) const {
    return Control::get_tooltip(p_pos);
}
void TextEdit::drop_data(const Point2 &p_point, const Variant &p_data) {
    Control::drop_data(p_point, p_data);
}

// -- Input ----------------------------------------------------------------------------------------

void TextEdit::_gui_input(Ref<InputEvent> p_event) {
    (void)p_event;
}
void TextEdit::_mouse_button(const Ref<InputEvent> &p_event) {
    (void)p_event;
}
void TextEdit::_key(const Ref<InputEvent> &p_event) {
    (void)p_event;
}

// -- Completion -----------------------------------------------------------------------------------

void TextEdit::_request_completion() {}
void TextEdit::_confirm_completion() {}
void TextEdit::_cancel_completion() {}
void TextEdit::_refresh_completion() {}
int TextEdit::_last_unhidden_line() const {
    return text.size() - 1;
}

int TextEdit::_word_column_in_line(const String &p_key, const String &p_line, uint32_t p_search_flags,
                                   int p_from_column) {
    (void)p_key;
    (void)p_line;
    (void)p_search_flags;
    (void)p_from_column;
    return -1;
}

// -- Script interface -----------------------------------------------------------------------------

void TextEdit::_bind_methods() {
    ClassDB::bind_method("_gui_input", &TextEdit::_gui_input);
    ClassDB::bind_method("_scroll_moved", &TextEdit::_scroll_moved);
    ClassDB::bind_method("_cursor_changed_emit", &TextEdit::_cursor_changed_emit);
    ClassDB::bind_method("_text_changed_emit", &TextEdit::_text_changed_emit);
    ClassDB::bind_method("_push_current_op", &TextEdit::_push_current_op);
    ClassDB::bind_method("_click_selection_held", &TextEdit::_click_selection_held);
    ClassDB::bind_method("_toggle_draw_caret", &TextEdit::_toggle_draw_caret);
    ClassDB::bind_method("_v_scroll_input", &TextEdit::_v_scroll_input);
    ClassDB::bind_method("_update_wrap_at", &TextEdit::_update_wrap_at);
    ClassDB::bind_method("menu_option", &TextEdit::menu_option);

    const StringName cls = "TextEdit";
    ClassDB::add_signal(cls, MethodInfo("cursor_changed"));
    ClassDB::add_signal(cls, MethodInfo("text_changed"));
    ClassDB::add_signal(cls, MethodInfo("breakpoint_toggled", PropertyInfo(Variant::INT, "row")));

    _define_project_settings();
}
