#include "scene/gui/option_button.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "scene/resources/style_box.h"

OptionButton::OptionButton() {
    set_toggle_mode(true);
    set_text_align(ALIGN_LEFT);
    set_action_mode(ACTION_MODE_BUTTON_PRESS);
    if (has_icon("arrow")) {
        _set_reserved_margin(MARGIN_RIGHT, get_icon("arrow")->get_width());
    }
    popup = memnew(PopupMenu);
    popup->hide();
    add_child(popup);
    popup->set_pass_on_modal_close_click(false);
    popup->set_notify_transform(true);
    popup->set_allow_search(true);
    (void)popup->connect("index_pressed", this, "_selected");
    (void)popup->connect("id_focused", this, "_focused");
    Vector<Variant> released;
    released.push_back(false);
    (void)popup->connect("popup_hide", this, "set_pressed", released);
}

Size2 OptionButton::get_minimum_size() const {
    Size2 minsize = Button::get_minimum_size();
    if (has_icon("arrow")) {
        const Size2 padding = get_stylebox("normal")->get_minimum_size();
        const Size2 arrow = get_icon("arrow")->get_size();
        Size2 content = minsize - padding;
        content.width += arrow.width + get_constant("hseparation");
        content.height = MAX(content.height, arrow.height);
        minsize = content + padding;
    }
    return minsize;
}

void OptionButton::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_DRAW: {
            if (!has_icon("arrow")) {
                break;
            }
            const Ref<Texture> arrow = get_icon("arrow");
            Color color(1, 1, 1, 1);
            if (get_constant("modulate_arrow")) {
                switch (get_draw_mode()) {
                    case DRAW_HOVER:
                        color = get_color("font_color_hover");
                        break;
                    case DRAW_DISABLED:
                        color = get_color("font_color_disabled");
                        break;
                    case DRAW_PRESSED:
                        color = get_color("font_color_pressed");
                        break;
                    default:
                        color = get_color(has_focus() ? "font_color_focus" : "font_color");
                        break;
                }
            }
            const Size2 size = get_size();
            const Point2 at(size.width - arrow->get_width() - get_constant("arrow_margin"),
                            truncate_to<int>(std::fabs((size.height - arrow->get_height()) * 0.5f)));
            draw_texture(arrow, at, color, Ref<Texture>());
        } break;
        case NOTIFICATION_THEME_CHANGED:
            if (has_icon("arrow")) {
                _set_reserved_margin(MARGIN_RIGHT, get_icon("arrow")->get_width());
            }
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            if (!is_visible_in_tree()) {
                popup->hide();
            }
            break;
        default:
            break;
    }
}

void OptionButton::_focused(int p_which) {
    (void)emit_signal("item_focused", p_which);
}

void OptionButton::_selected(int p_which) {
    _select(p_which, true);
}

void OptionButton::_select(int p_which, bool p_emit) {
    if (p_which == current) {
        return;
    }
    if (p_which == -1) {
        for (int i = 0; i < popup->get_item_count(); i++) {
            popup->set_item_checked(i, false);
        }
        current = -1;
        set_text("");
        set_button_icon(Ref<Texture>());
        return;
    }
    ERR_FAIL_INDEX(p_which, popup->get_item_count());
    for (int i = 0; i < popup->get_item_count(); i++) {
        popup->set_item_checked(i, i == p_which);
    }
    current = p_which;
    set_text(popup->get_item_text(current));
    set_button_icon(popup->get_item_icon(current));
    if (is_inside_tree() && p_emit) {
        (void)emit_signal("item_selected", current);
    }
}

void OptionButton::_select_int(int p_which) {
    if (p_which < -1 || p_which >= popup->get_item_count()) {
        return; // a stored selection that no longer fits is dropped quietly
    }
    _select(p_which, false);
}

void OptionButton::pressed() {
    popup_menu_under(popup, this, false);
}

void OptionButton::add_item(const String &p_label, int p_id) {
    popup->add_radio_check_item(p_label, p_id);
    if (popup->get_item_count() == 1) {
        _select(0, false);
    }
}

void OptionButton::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id) {
    popup->add_icon_radio_check_item(p_icon, p_label, p_id);
    if (popup->get_item_count() == 1) {
        _select(0, false);
    }
}

void OptionButton::set_item_text(int p_idx, const String &p_text) {
    popup->set_item_text(p_idx, p_text);
    if (current == p_idx) {
        set_text(p_text);
    }
}

void OptionButton::set_item_icon(int p_idx, const Ref<Texture> &p_icon) {
    popup->set_item_icon(p_idx, p_icon);
    if (current == p_idx) {
        set_button_icon(p_icon);
    }
}

void OptionButton::set_item_disabled(int p_idx, bool p_disabled) {
    popup->set_item_disabled(p_idx, p_disabled);
}

void OptionButton::set_item_id(int p_idx, int p_id) {
    popup->set_item_id(p_idx, p_id);
}

void OptionButton::set_item_metadata(int p_idx, const Variant &p_metadata) {
    popup->set_item_metadata(p_idx, p_metadata);
}

void OptionButton::set_item_tooltip(int p_idx, const String &p_tooltip) {
    popup->set_item_tooltip(p_idx, p_tooltip);
}

String OptionButton::get_item_text(int p_idx) const {
    return popup->get_item_text(p_idx);
}

Ref<Texture> OptionButton::get_item_icon(int p_idx) const {
    return popup->get_item_icon(p_idx);
}

int OptionButton::get_item_id(int p_idx) const {
    if (p_idx == -1) {
        return -1;
    }
    return popup->get_item_id(p_idx);
}

int OptionButton::get_item_index(int p_id) const {
    return popup->get_item_index(p_id);
}

Variant OptionButton::get_item_metadata(int p_idx) const {
    return popup->get_item_metadata(p_idx);
}

String OptionButton::get_item_tooltip(int p_idx) const {
    return popup->get_item_tooltip(p_idx);
}

bool OptionButton::is_item_disabled(int p_idx) const {
    return popup->is_item_disabled(p_idx);
}

int OptionButton::get_item_count() const {
    return popup->get_item_count();
}

void OptionButton::add_separator() {
    popup->add_separator();
}

void OptionButton::clear() {
    popup->clear();
    set_text("");
    current = -1;
}

void OptionButton::select(int p_idx) {
    _select(p_idx, false);
}

int OptionButton::get_selected_id() const {
    if (current == -1) {
        return -1;
    }
    return popup->get_item_id(current);
}

Variant OptionButton::get_selected_metadata() const {
    if (current < 0) {
        return Variant();
    }
    return popup->get_item_metadata(current);
}

void OptionButton::remove_item(int p_idx) {
    popup->remove_item(p_idx);
    if (current == p_idx) {
        _select(-1);
    }
}

Array OptionButton::_get_items() const {
    Array items;
    for (int i = 0; i < popup->get_item_count(); i++) {
        (void)items.push_back(popup->get_item_text(i));
        const Ref<Texture> icon = popup->get_item_icon(i);
        (void)items.push_back(Variant(icon.ptr()));
        (void)items.push_back(popup->is_item_disabled(i));
        (void)items.push_back(popup->get_item_id(i));
        (void)items.push_back(popup->get_item_metadata(i));
    }
    return items;
}

void OptionButton::_set_items(const Array &p_items) {
    ERR_FAIL_COND(p_items.size() % 5);
    clear();
    for (int i = 0; i < p_items.size(); i += 5) {
        const String text = p_items[i];
        const Ref<Texture> icon(p_items[i + 1]); // an item without icon is stored as null
        const bool disabled = p_items[i + 2];
        const int id = p_items[i + 3];
        const Variant metadata = p_items[i + 4];
        const int index = popup->get_item_count();
        add_item(text, id);
        set_item_icon(index, icon);
        popup->set_item_disabled(index, disabled);
        popup->set_item_metadata(index, metadata);
    }
}

void OptionButton::get_translatable_strings(List<String> *p_strings) const {
    popup->get_translatable_strings(p_strings);
}

void OptionButton::_bind_methods() {
    ClassDB::bind_method("add_item", &OptionButton::add_item, -1);
    ClassDB::bind_method("add_icon_item", &OptionButton::add_icon_item, -1);
    ClassDB::bind_method("set_item_text", &OptionButton::set_item_text);
    ClassDB::bind_method("set_item_icon", &OptionButton::set_item_icon);
    ClassDB::bind_method("set_item_disabled", &OptionButton::set_item_disabled);
    ClassDB::bind_method("set_item_id", &OptionButton::set_item_id);
    ClassDB::bind_method("set_item_metadata", &OptionButton::set_item_metadata);
    ClassDB::bind_method("set_item_tooltip", &OptionButton::set_item_tooltip);
    ClassDB::bind_method("get_item_text", &OptionButton::get_item_text);
    ClassDB::bind_method("get_item_icon", &OptionButton::get_item_icon);
    ClassDB::bind_method("get_item_id", &OptionButton::get_item_id);
    ClassDB::bind_method("get_item_index", &OptionButton::get_item_index);
    ClassDB::bind_method("get_item_metadata", &OptionButton::get_item_metadata);
    ClassDB::bind_method("get_item_tooltip", &OptionButton::get_item_tooltip);
    ClassDB::bind_method("is_item_disabled", &OptionButton::is_item_disabled);
    ClassDB::bind_method("get_item_count", &OptionButton::get_item_count);
    ClassDB::bind_method("add_separator", &OptionButton::add_separator);
    ClassDB::bind_method("clear", &OptionButton::clear);
    ClassDB::bind_method("select", &OptionButton::select);
    ClassDB::bind_method("get_selected", &OptionButton::get_selected);
    ClassDB::bind_method("get_selected_id", &OptionButton::get_selected_id);
    ClassDB::bind_method("get_selected_metadata", &OptionButton::get_selected_metadata);
    ClassDB::bind_method("remove_item", &OptionButton::remove_item);
    ClassDB::bind_method("get_popup", &OptionButton::get_popup);
    ClassDB::bind_method("_selected", &OptionButton::_selected);
    ClassDB::bind_method("_focused", &OptionButton::_focused);
    ClassDB::bind_method("_select_int", &OptionButton::_select_int);
    ClassDB::bind_method("_set_items", &OptionButton::_set_items);
    ClassDB::bind_method("_get_items", &OptionButton::_get_items);

    const StringName cls = "OptionButton";
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_items", "_get_items");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "selected"), "_select_int", "get_selected");
    ClassDB::add_signal(cls, MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
    ClassDB::add_signal(cls, MethodInfo("item_focused", PropertyInfo(Variant::INT, "index")));
}
