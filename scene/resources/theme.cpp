/*
 * Keeps named style items in two-level maps, from type name to item name to value, and tells
 * listeners when they change. Setters check the names, store the value and end in _notify_changed;
 * getters fall back to a default when a slot has nothing usable. An icon, style box or font slot
 * also owns one counted connection to its resource's changed signal, so it must be disconnected
 * before it is dropped or overwritten. Copying and merging mute the signal and emit once at the
 * end. Two further maps link type variations to their bases, and the property hooks translate
 * items to slash-separated names.
 */
#include "scene/resources/theme.h"

#include <utility>
#include <vector>

#include "core/templates/set.h"

#include "core/object/class_db.h"

// The static members are shared by all themes. This one is the source of copy_default_theme, where
// a null reference leads to clearing the target theme.
Ref<Theme> Theme::default_theme;
Ref<Theme> Theme::project_default_theme;
// Advances whenever a variation link is set or cleared, and on clear(), even while changes_muted
// is set. It is a plain integer, unlike the atomic items_version beside it.
uint64_t Theme::type_dependency_version = 1;
std::atomic<uint64_t> Theme::items_version{1};
// The three fallbacks are what the resource getters return for a missing or null slot. The font
// fallback comes last, after the theme's own default_font. They are not stored in any slot, so
// has_icon and has_stylebox do not count them as present.
Ref<Texture> Theme::fallback_icon;
Ref<StyleBox> Theme::fallback_style;
Ref<Font> Theme::fallback_font;

namespace {

// Accepts ASCII letters, digits and underscore. The slash is thereby kept out of type and item
// names, which lets the stored form "type/kind/item" be split without ambiguity.
bool is_name_character(char32_t p_char) {
    return (p_char >= '0' && p_char <= '9') || (p_char >= 'A' && p_char <= 'Z') || (p_char >= 'a' && p_char <= 'z') ||
           p_char == '_';
}

template <class T>
void append_names(const HashMap<StringName, HashMap<StringName, T>> &p_map, const StringName &p_theme_type,
                  List<StringName> *p_list) {
    // getptr looks the type up without inserting it, so asking for an unknown type leaves the map
    // as it was and appends nothing.
    const HashMap<StringName, T> *items = p_map.getptr(p_theme_type);
    if (!items) {
        return;
    }
    // next(nullptr) yields the first key and next(key) the one after it. Names are added behind
    // whatever the caller's list already holds, in the map's own order.
    for (const StringName *key = items->next(nullptr); key; key = items->next(key)) {
        p_list->push_back(*key);
    }
}

template <class T> PoolStringArray type_names(const HashMap<StringName, HashMap<StringName, T>> &p_map) {
    PoolStringArray names;
    // Lists outer keys without looking inside them, so a type whose inner map is empty is still
    // reported, for example after add_type or after its last item was cleared.
    for (const StringName *key = p_map.next(nullptr); key; key = p_map.next(key)) {
        names.push_back(String(*key));
    }
    return names;
}

PoolStringArray to_strings(const List<StringName> &p_list) {
    PoolStringArray names;
    for (const List<StringName>::Element *e = p_list.front(); e; e = e->next()) {
        names.push_back(String(e->get()));
    }
    return names;
}

// The stored value of a slot, or null when the type or the name is missing.
template <class T>
const T *find_item(const HashMap<StringName, HashMap<StringName, T>> &p_map, const StringName &p_name,
                   const StringName &p_theme_type) {
    // Both lookups use getptr, so a read never creates a slot. For resource kinds a non-null
    // result may still point to a null reference, which is why callers also test is_valid().
    const HashMap<StringName, T> *items = p_map.getptr(p_theme_type);
    return items ? items->getptr(p_name) : nullptr;
}

} // namespace

bool Theme::is_valid_type_name(const String &p_name) {
    // An empty string skips the loop and passes, so the empty type name is allowed as a place to
    // store items. Callers that cannot accept it, such as set_type_variation, test for it
    // themselves.
    for (int i = 0; i < p_name.length(); i++) {
        if (!is_name_character(p_name[i])) {
            return false;
        }
    }
    return true;
}

bool Theme::is_valid_item_name(const String &p_name) {
    // The extra test is needed because the type rule accepts an empty string, while an item must
    // have a name.
    return !p_name.empty() && is_valid_type_name(p_name);
}

void Theme::_notify_changed() {
    // The change is counted even when the signal is muted, so the count also moves during bulk
    // edits that hold back their emission.
    _count_items_change();
    if (!changes_muted) {
        emit_changed();
    }
}

// Ends a bulk edit: unlike _notify_changed, it emits whatever the state of changes_muted. The bulk
// methods unmute before calling it, so a listener that edits the theme in response gets its own
// signals.
void Theme::_emit_items_changed() {
    _count_items_change();
    emit_changed();
}

// Receives the changed signal of the connected resources, so an edit inside a stored font or icon
// is reported as a change of the theme. The bool carries nothing, and a muted theme counts the
// change without passing it on.
void Theme::_emit_theme_changed(bool) {
    _notify_changed();
}

// The connection is reference counted because one resource may sit in several slots. If a texture
// fills two icon slots, it is connected twice and stays connected until both slots have given
// their count back. Null is accepted, so callers can pass an empty slot's pointer directly.
void Theme::_connect_resource(Resource *p_resource) {
    if (p_resource) {
        (void)p_resource->connect("changed", this, "_emit_theme_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    }
}

// Gives back one count taken by _connect_resource. Call it once for each slot being emptied and
// while the slot still holds the old resource, since the pointer is what identifies the
// connection.
void Theme::_disconnect_resource(Resource *p_resource) {
    if (p_resource) {
        p_resource->disconnect("changed", this, "_emit_theme_changed");
    }
}

void Theme::set_default_font(const Ref<Font> &p_font) {
    // Assigning the font already in place returns early, without touching its connection or
    // emitting.
    if (default_font == p_font) {
        return;
    }
    // The old font is released before the member is overwritten, as its pointer would be lost
    // afterwards. The default font owns a count of its own, separate from any font_map slot
    // holding the same resource.
    _disconnect_resource(default_font.ptr());
    default_font = p_font;
    _connect_resource(default_font.ptr());
    _notify_changed();
}

// The operations every kind shares: rename, clear, list and types. The condition texts name the
// kind's own map, as the reports show them.
#define THEME_ITEM_COMMON(m_kind, m_map, m_noun, m_on_clear)                                                           \
    void Theme::rename_##m_kind(const StringName &p_old_name, const StringName &p_name,                                \
                                const StringName &p_theme_type) {                                                      \
        ERR_FAIL_COND_MSG(!is_valid_item_name(p_name), vformat("Invalid item name: '%s'", String(p_name)));            \
        ERR_FAIL_COND_MSG(!m_map.has(p_theme_type), "Cannot rename the " m_noun " '" + String(p_old_name) +            \
                                                        "' because the node type '" + String(p_theme_type) +           \
                                                        "' does not exist.");                                          \
        ERR_FAIL_COND_MSG(m_map[p_theme_type].has(p_name), "Cannot rename the " m_noun " '" + String(p_old_name) +     \
                                                               "' because the new name '" + String(p_name) +           \
                                                               "' already exists.");                                   \
        ERR_FAIL_COND_MSG(!m_map[p_theme_type].has(p_old_name),                                                        \
                          "Cannot rename the " m_noun " '" + String(p_old_name) + "' because it does not exist.");     \
        auto &items = m_map[p_theme_type];                                                                             \
        items[p_name] = items[p_old_name];                                                                             \
        items.erase(p_old_name);                                                                                       \
        _notify_changed();                                                                                             \
    }                                                                                                                  \
    void Theme::clear_##m_kind(const StringName &p_name, const StringName &p_theme_type) {                             \
        ERR_FAIL_COND_MSG(!m_map.has(p_theme_type), "Cannot clear the " m_noun " '" + String(p_name) +                 \
                                                        "' because the node type '" + String(p_theme_type) +           \
                                                        "' does not exist.");                                          \
        ERR_FAIL_COND_MSG(!m_map[p_theme_type].has(p_name),                                                            \
                          "Cannot clear the " m_noun " '" + String(p_name) + "' because it does not exist.");          \
        auto &items = m_map[p_theme_type];                                                                             \
        m_on_clear;                                                                                                    \
        items.erase(p_name);                                                                                           \
        _notify_changed();                                                                                             \
    }                                                                                                                  \
    void Theme::get_##m_kind##_list(const StringName &p_theme_type, List<StringName> *p_list) const {                  \
        ERR_FAIL_NULL(p_list);                                                                                         \
        append_names(m_map, p_theme_type, p_list);                                                                     \
    }                                                                                                                  \
    PoolStringArray Theme::get_##m_kind##_types() const {                                                              \
        return type_names(m_map);                                                                                      \
    }

// Store and read of the kinds whose values are resources connected to the theme.
#define THEME_RESOURCE_ITEM(m_kind, m_map, m_type, m_fallback)                                                          \
    void Theme::set_##m_kind(const StringName &p_name, const StringName &p_theme_type, const Ref<m_type> &p_value) {  \
        ERR_FAIL_COND_MSG(!is_valid_item_name(p_name), vformat("Invalid item name: '%s'", String(p_name)));            \
        ERR_FAIL_COND_MSG(!is_valid_type_name(p_theme_type),                                                           \
                          vformat("Invalid type name: '%s'", String(p_theme_type)));                                   \
        Ref<m_type> &slot = m_map[p_theme_type][p_name];                                                               \
        _disconnect_resource(slot.ptr());                                                                              \
        slot = p_value;                                                                                                \
        _connect_resource(slot.ptr());                                                                                 \
        _notify_changed();                                                                                             \
    }                                                                                                                  \
    Ref<m_type> Theme::get_##m_kind(const StringName &p_name, const StringName &p_theme_type) const {                 \
        const Ref<m_type> *item = find_item(m_map, p_name, p_theme_type);                                              \
        if (item && item->is_valid()) {                                                                                \
            return *item;                                                                                              \
        }                                                                                                              \
        return m_fallback;                                                                                             \
    }

// Setters disconnect the old value, assign, then connect the new one, so storing the same resource
// again still leaves one count. Getters treat a null slot like a missing one; fonts try
// default_font before the shared fallback. Renaming moves the value and its count together, so no
// connection changes, and a rename to the same name is refused because the new name already
// exists. Clearing runs the disconnect argument before the erase, while items[p_name] still holds
// the resource; colors and constants pass a no-op. Clearing the last item keeps the type's empty
// map.
THEME_RESOURCE_ITEM(icon, icon_map, Texture, fallback_icon)
THEME_RESOURCE_ITEM(stylebox, style_map, StyleBox, fallback_style)
THEME_RESOURCE_ITEM(font, font_map, Font, default_font.is_valid() ? default_font : fallback_font)
THEME_ITEM_COMMON(icon, icon_map, "icon", _disconnect_resource(items[p_name].ptr()))
THEME_ITEM_COMMON(stylebox, style_map, "stylebox", _disconnect_resource(items[p_name].ptr()))
THEME_ITEM_COMMON(font, font_map, "font", _disconnect_resource(items[p_name].ptr()))
THEME_ITEM_COMMON(color, color_map, "color", (void)0)
THEME_ITEM_COMMON(constant, constant_map, "constant", (void)0)

#undef THEME_RESOURCE_ITEM
#undef THEME_ITEM_COMMON

bool Theme::has_icon(const StringName &p_name, const StringName &p_theme_type) const {
    // A slot can exist and hold null, since set_icon accepts a null value. Such a slot is listed
    // by get_icon_list but counts as absent here, matching get_icon, which returns the fallback
    // for it.
    const Ref<Texture> *item = find_item(icon_map, p_name, p_theme_type);
    return item && item->is_valid();
}

bool Theme::has_stylebox(const StringName &p_name, const StringName &p_theme_type) const {
    const Ref<StyleBox> *item = find_item(style_map, p_name, p_theme_type);
    return item && item->is_valid();
}

bool Theme::has_font(const StringName &p_name, const StringName &p_theme_type) const {
    const Ref<Font> *item = find_item(font_map, p_name, p_theme_type);
    // With a default font set, the answer is true for any name and type, because get_font would
    // then return that default. Without one, the slot must hold a valid font.
    return (item && item->is_valid()) || default_font.is_valid();
}

void Theme::set_shader(const StringName &p_name, const StringName &p_theme_type, const Ref<Shader> &p_shader) {
    ERR_FAIL_COND_MSG(!is_valid_item_name(p_name), vformat("Invalid item name: '%s'", String(p_name)));
    ERR_FAIL_COND_MSG(!is_valid_type_name(p_theme_type), vformat("Invalid type name: '%s'", String(p_theme_type)));
    // Shaders are stored without a connection, so replacing one needs no disconnect, and an edit
    // inside the shader does not reach the theme's changed signal.
    shader_map[p_theme_type][p_name] = p_shader;
    _notify_changed();
}

void Theme::get_shader_list(const StringName &p_theme_type, List<StringName> *p_list) const {
    ERR_FAIL_NULL(p_list);
    append_names(shader_map, p_theme_type, p_list);
}

void Theme::set_color(const StringName &p_name, const StringName &p_theme_type, const Color &p_color) {
    ERR_FAIL_COND_MSG(!is_valid_item_name(p_name), vformat("Invalid item name: '%s'", String(p_name)));
    ERR_FAIL_COND_MSG(!is_valid_type_name(p_theme_type), vformat("Invalid type name: '%s'", String(p_theme_type)));
    // The indexing creates the type and the item when they are absent and overwrites the color
    // otherwise. Both names are checked before this point, so a refused call leaves no empty type
    // behind.
    color_map[p_theme_type][p_name] = p_color;
    _notify_changed();
}

Color Theme::get_color(const StringName &p_name, const StringName &p_theme_type) const {
    const Color *item = find_item(color_map, p_name, p_theme_type);
    // A missing color reads as opaque black. A stored black gives the same result, so has_color or
    // find_theme_item is needed to tell the two apart.
    return item ? *item : Color(0, 0, 0, 1);
}

bool Theme::has_color(const StringName &p_name, const StringName &p_theme_type) const {
    return find_item(color_map, p_name, p_theme_type) != nullptr;
}

void Theme::set_constant(const StringName &p_name, const StringName &p_theme_type, int p_constant) {
    ERR_FAIL_COND_MSG(!is_valid_item_name(p_name), vformat("Invalid item name: '%s'", String(p_name)));
    ERR_FAIL_COND_MSG(!is_valid_type_name(p_theme_type), vformat("Invalid type name: '%s'", String(p_theme_type)));
    constant_map[p_theme_type][p_name] = p_constant;
    _notify_changed();
}

int Theme::get_constant(const StringName &p_name, const StringName &p_theme_type) const {
    const int *item = find_item(constant_map, p_name, p_theme_type);
    // Zero stands for a missing constant and is also a legal stored value; has_constant tells them
    // apart.
    return item ? *item : 0;
}

bool Theme::has_constant(const StringName &p_name, const StringName &p_theme_type) const {
    return find_item(constant_map, p_name, p_theme_type) != nullptr;
}

void Theme::set_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type,
                           const Variant &p_value) {
    // The Variant's type is checked before conversion, with no coercion: a float given for a
    // constant is reported and nothing is stored. A data type without a case, such as
    // DATA_TYPE_MAX, does nothing and reports nothing.
    switch (p_data_type) {
        case DATA_TYPE_COLOR:
            ERR_FAIL_COND_MSG(p_value.get_type() != Variant::COLOR,
                              "Theme item's data type (Color) does not match Variant's type (" +
                                  Variant::get_type_name(p_value.get_type()) + ").");
            set_color(p_name, p_theme_type, p_value);
            break;
        case DATA_TYPE_CONSTANT:
            ERR_FAIL_COND_MSG(p_value.get_type() != Variant::INT,
                              "Theme item's data type (int) does not match Variant's type (" +
                                  Variant::get_type_name(p_value.get_type()) + ").");
            set_constant(p_name, p_theme_type, p_value);
            break;
        case DATA_TYPE_FONT:
        case DATA_TYPE_ICON:
        case DATA_TYPE_STYLEBOX: {
            // A nil Variant has another type than OBJECT and is refused here, so it does not empty
            // a slot.
            ERR_FAIL_COND_MSG(p_value.get_type() != Variant::OBJECT,
                              "Theme item's data type (Object) does not match Variant's type (" +
                                  Variant::get_type_name(p_value.get_type()) + ").");
            // An object of another class is stored as a null item.
            if (p_data_type == DATA_TYPE_FONT) {
                set_font(p_name, p_theme_type, Ref<Font>(p_value));
            } else if (p_data_type == DATA_TYPE_ICON) {
                set_icon(p_name, p_theme_type, Ref<Texture>(p_value));
            } else {
                set_stylebox(p_name, p_theme_type, Ref<StyleBox>(p_value));
            }
        } break;
        default:
            break;
    }
}

Variant Theme::get_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type) const {
    // Goes through the typed getters and so shares their fallbacks: a missing color comes back as
    // opaque black and a missing icon as fallback_icon. Use find_theme_item when a missing item
    // must be noticed.
    switch (p_data_type) {
        case DATA_TYPE_COLOR: return get_color(p_name, p_theme_type);
        case DATA_TYPE_CONSTANT: return get_constant(p_name, p_theme_type);
        case DATA_TYPE_FONT: return get_font(p_name, p_theme_type).ptr();
        case DATA_TYPE_ICON: return get_icon(p_name, p_theme_type).ptr();
        case DATA_TYPE_STYLEBOX: return get_stylebox(p_name, p_theme_type).ptr();
        default: return Variant();
    }
}

// Combines the test and the read in one lookup, and reports absence instead of substituting the
// shared fallbacks. When it returns false, r_value is left untouched, so a caller can try several
// themes or types in turn with the same variable.
bool Theme::find_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type,
                            Variant &r_value) const {
    switch (p_data_type) {
        case DATA_TYPE_COLOR: {
            const Color *item = find_item(color_map, p_name, p_theme_type);
            if (item) {
                r_value = *item;
            }
            return item != nullptr;
        }
        case DATA_TYPE_CONSTANT: {
            const int *item = find_item(constant_map, p_name, p_theme_type);
            if (item) {
                r_value = *item;
            }
            return item != nullptr;
        }
        case DATA_TYPE_FONT: {
            const Ref<Font> *item = find_item(font_map, p_name, p_theme_type);
            // A null font slot is passed over as if it were missing, and the search goes on to the
            // default font.
            if (item && item->is_valid()) {
                r_value = item->ptr();
                return true;
            }
            // The theme's default font counts as found, in agreement with has_font. For example,
            // asking for an unknown font name succeeds on a theme with a default font and fails on
            // one without; fallback_font is not considered here.
            if (default_font.is_valid()) {
                r_value = default_font.ptr();
                return true;
            }
            return false;
        }
        case DATA_TYPE_ICON: {
            const Ref<Texture> *item = find_item(icon_map, p_name, p_theme_type);
            if (item && item->is_valid()) {
                r_value = item->ptr();
                return true;
            }
            return false;
        }
        case DATA_TYPE_STYLEBOX: {
            const Ref<StyleBox> *item = find_item(style_map, p_name, p_theme_type);
            if (item && item->is_valid()) {
                r_value = item->ptr();
                return true;
            }
            return false;
        }
        default: return false;
    }
}

bool Theme::has_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type) const {
    switch (p_data_type) {
        // Resource kinds need a valid reference to count as present, while a color or constant is
        // present as soon as its slot exists, whatever its value.
        case DATA_TYPE_COLOR: return has_color(p_name, p_theme_type);
        case DATA_TYPE_CONSTANT: return has_constant(p_name, p_theme_type);
        case DATA_TYPE_FONT: return has_font(p_name, p_theme_type);
        case DATA_TYPE_ICON: return has_icon(p_name, p_theme_type);
        case DATA_TYPE_STYLEBOX: return has_stylebox(p_name, p_theme_type);
        default: return false;
    }
}

void Theme::rename_theme_item(DataType p_data_type, const StringName &p_old_name, const StringName &p_name,
                              const StringName &p_theme_type) {
    switch (p_data_type) {
        // The per-kind methods do the checks and report a missing type, a missing old name or a
        // new name already in use. An unknown data type is ignored silently.
        case DATA_TYPE_COLOR: rename_color(p_old_name, p_name, p_theme_type); break;
        case DATA_TYPE_CONSTANT: rename_constant(p_old_name, p_name, p_theme_type); break;
        case DATA_TYPE_FONT: rename_font(p_old_name, p_name, p_theme_type); break;
        case DATA_TYPE_ICON: rename_icon(p_old_name, p_name, p_theme_type); break;
        case DATA_TYPE_STYLEBOX: rename_stylebox(p_old_name, p_name, p_theme_type); break;
        default: break;
    }
}

// -- Type variations -----------------------------------------------------------------------------

void Theme::set_type_variation(const StringName &p_theme_type, const StringName &p_base_type) {
    // Every check comes before the first write, so the two variation maps stay in step when a call
    // is refused. Empty names pass the character test and need checks of their own. Loops are
    // accepted here; the methods that walk the links stop at names they have already listed.
    ERR_FAIL_COND_MSG(!is_valid_type_name(p_theme_type), vformat("Invalid type name: '%s'", String(p_theme_type)));
    ERR_FAIL_COND_MSG(!is_valid_type_name(p_base_type), vformat("Invalid type name: '%s'", String(p_base_type)));
    ERR_FAIL_COND_MSG(p_theme_type == StringName(),
                      "An empty theme type cannot be marked as a variation of another type.");
    ERR_FAIL_COND_MSG(ClassDB::class_exists(p_theme_type),
                      "A type associated with a built-in class cannot be marked as a variation of another type.");
    ERR_FAIL_COND_MSG(p_base_type == StringName(),
                      "An empty theme type cannot be the base type of a variation. Use clear_type_variation() "
                      "instead if you want to unmark '" +
                          String(p_theme_type) + "' as a variation.");

    // A type has at most one base, so it leaves the old base's list before joining the new one.
    // Setting the same base again moves the type to the end of that list and does not list it
    // twice.
    if (const StringName *old_base = variation_map.getptr(p_theme_type)) {
        variation_lists_by_base[*old_base].erase(p_theme_type);
    }
    variation_map[p_theme_type] = p_base_type;
    variation_lists_by_base[p_base_type].push_back(p_theme_type);
    // Advanced before the signal, so a listener that compares versions while handling it already
    // sees the new number.
    type_dependency_version++;
    _notify_changed();
}

bool Theme::is_type_variation(const StringName &p_theme_type, const StringName &p_base_type) const {
    // Tests the direct link and does not climb further. If C varies B and B varies A, C is a
    // variation of B here but not of A.
    const StringName *base = variation_map.getptr(p_theme_type);
    return base && *base == p_base_type;
}

void Theme::clear_type_variation(const StringName &p_theme_type) {
    ERR_FAIL_COND_MSG(!variation_map.has(p_theme_type),
                      "Cannot clear the type variation '" + String(p_theme_type) + "' because it does not exist.");
    // The list entry goes first, because its key is the base still recorded in variation_map. The
    // base may be left with an empty list, which reads the same as no list.
    variation_lists_by_base[variation_map[p_theme_type]].erase(p_theme_type);
    variation_map.erase(p_theme_type);
    type_dependency_version++;
    _notify_changed();
}

StringName Theme::get_type_variation_base(const StringName &p_theme_type) const {
    const StringName *base = variation_map.getptr(p_theme_type);
    // An empty name means that the type is not a variation. The result is unambiguous because
    // set_type_variation refuses an empty base.
    return base ? *base : StringName();
}

void Theme::get_type_variation_list(const StringName &p_base_type, List<StringName> *p_list) const {
    ERR_FAIL_NULL(p_list);
    const List<StringName> *variations = variation_lists_by_base.getptr(p_base_type);
    if (!variations) {
        return;
    }
    for (const List<StringName>::Element *e = variations->front(); e; e = e->next()) {
        // Names already in the list are skipped together with their own variations, which ends the
        // recursion on a loop. This includes names the caller put there, so start from an empty
        // list to get the full set.
        if (p_list->find(e->get())) {
            continue;
        }
        p_list->push_back(e->get());
        // Descends before moving to the next sibling. If A has the variations B and D, and B has
        // C, the list for A is B, C, D.
        get_type_variation_list(e->get(), p_list);
    }
}

void Theme::get_type_dependencies(const StringName &p_base_type, const StringName &p_type_variation,
                                  List<StringName> *p_list) const {
    ERR_FAIL_NULL(p_list);
    // A loop of variations never reaches the base type: the walk ends at the first name it has
    // listed already. Names the caller put in the list before do not count.
    List<StringName> chain;
    // Climbs from the variation towards the base. With Fancy based on Plain and Plain based on
    // Button, a call with base Button appends Fancy and Plain here, then stops on reaching Button.
    // An empty variation name skips this loop.
    for (StringName name = p_type_variation; name != StringName();) {
        if (chain.find(name)) {
            break;
        }
        chain.push_back(name);
        p_list->push_back(name);
        name = get_type_variation_base(name);
        // The base is compared after the step and before it is appended, leaving it to the loop
        // below.
        if (name == p_base_type) {
            break;
        }
    }
    // Appends the base type and then its parent classes, nearest first, until a class has no
    // parent. A base unknown to ClassDB is appended alone. This part runs even when the climb
    // above ended without meeting the base.
    for (StringName name = p_base_type; name != StringName();) {
        p_list->push_back(name);
        name = ClassDB::class_exists(name) ? ClassDB::get_parent_class(name) : StringName();
    }
}

// This and the four wrappers after it turn the caller-supplied list form into a returned string
// array. _bind_methods exposes them under the names without the leading underscore.
PoolStringArray Theme::_get_icon_list(const String &p_theme_type) const {
    List<StringName> names;
    get_icon_list(p_theme_type, &names);
    return to_strings(names);
}

PoolStringArray Theme::_get_stylebox_list(const String &p_theme_type) const {
    List<StringName> names;
    get_stylebox_list(p_theme_type, &names);
    return to_strings(names);
}

PoolStringArray Theme::_get_font_list(const String &p_theme_type) const {
    List<StringName> names;
    get_font_list(p_theme_type, &names);
    return to_strings(names);
}

PoolStringArray Theme::_get_color_list(const String &p_theme_type) const {
    List<StringName> names;
    get_color_list(p_theme_type, &names);
    return to_strings(names);
}

PoolStringArray Theme::_get_constant_list(const String &p_theme_type) const {
    List<StringName> names;
    get_constant_list(p_theme_type, &names);
    return to_strings(names);
}

Theme::~Theme() {
    // Each slot holds one count of its resource's connection: give them all back.
    changes_muted = true;
    // The lambda is generic because the three resource maps have different value types. A resource
    // used in several slots is met once per slot, which matches the counts taken. Shaders are left
    // out, as they were never connected.
    auto release = [this](auto &p_map) {
        for (const StringName *type = p_map.next(nullptr); type; type = p_map.next(type)) {
            auto &items = p_map[*type];
            for (const StringName *name = items.next(nullptr); name; name = items.next(name)) {
                _disconnect_resource(items[*name].ptr());
            }
        }
    };
    release(icon_map);
    release(style_map);
    release(font_map);
    // The default font's count is not part of font_map, so it is given back separately.
    _disconnect_resource(default_font.ptr());
}

// -- Stored form -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t USAGE_STORE_IF_NULL = 16384; // saved even while the resource is null

// Splits "type/kind/item": a missing component is empty, components past the third are ignored.
void split_item_property(const String &p_name, String &r_type, String &r_kind, String &r_item) {
    // For example, "Button/colors/font_color" gives Button, colors and font_color, while
    // "Button/base_type" gives Button, base_type and an empty item.
    const Vector<String> parts = p_name.split("/");
    r_type = parts.size() > 0 ? parts[0] : String();
    r_kind = parts.size() > 1 ? parts[1] : String();
    r_item = parts.size() > 2 ? parts[2] : String();
}

template <class T>
void list_items(const HashMap<StringName, HashMap<StringName, T>> &p_map, const char *p_kind, Variant::Type p_type,
                PropertyHint p_hint, const char *p_hint_string, uint32_t p_usage, List<PropertyInfo> *r_list) {
    for (const StringName *type = p_map.next(nullptr); type; type = p_map.next(type)) {
        const HashMap<StringName, T> &items = p_map[*type];
        for (const StringName *item = items.next(nullptr); item; item = items.next(item)) {
            // The name is built in the form that split_item_property takes apart, so a listed
            // property can be read by _get and written by _set. A type without items yields no
            // entry and is therefore absent from the stored form.
            r_list->push_back(PropertyInfo(p_type, String(*type) + "/" + p_kind + "/" + String(*item), p_hint,
                                           p_hint_string, p_usage));
        }
    }
}

// The set is shared between calls for different maps, so a type that has both icons and colors is
// recorded once.
template <class T> void collect_types(const HashMap<StringName, HashMap<StringName, T>> &p_map, Set<StringName> &r_set) {
    for (const StringName *type = p_map.next(nullptr); type; type = p_map.next(type)) {
        r_set.insert(*type);
    }
}

} // namespace

bool Theme::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    // Item properties contain a slash. Anything else, such as default_font, is declined here and
    // left to the property registered under that name.
    if (name.find("/") < 0) {
        return false;
    }
    String type, kind, item;
    split_item_property(name, type, kind, item);
    // Each accepted property runs the ordinary setter, with its name checks, connection handling
    // and notification. The return value says that the kind was recognized, not that the value was
    // stored: a name refused by the setter is reported there and still gives true.
    if (kind == "icons") {
        set_icon(item, type, Ref<Texture>(p_value));
    } else if (kind == "styles") {
        set_stylebox(item, type, Ref<StyleBox>(p_value));
    } else if (kind == "fonts") {
        set_font(item, type, Ref<Font>(p_value));
    } else if (kind == "colors") {
        set_color(item, type, p_value);
    } else if (kind == "constants") {
        set_constant(item, type, p_value);
    } else if (kind == "base_type") {
        // The third component is not used for this kind. An empty base is refused by
        // set_type_variation, so this path can set or change a link but not remove one.
        set_type_variation(type, StringName(String(p_value)));
    } else {
        return false;
    }
    return true;
}

bool Theme::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name.find("/") < 0) {
        return false;
    }
    String type, kind, item;
    split_item_property(name, type, kind, item);
    // A missing or null resource reads as null, not as a fallback, so a saved null loads back null.
    if (kind == "icons") {
        r_ret = Variant(has_icon(item, type) ? get_icon(item, type).ptr() : nullptr);
    } else if (kind == "styles") {
        r_ret = Variant(has_stylebox(item, type) ? get_stylebox(item, type).ptr() : nullptr);
    } else if (kind == "fonts") {
        r_ret = Variant(has_font(item, type) ? get_font(item, type).ptr() : nullptr);
    } else if (kind == "colors") {
        // A missing color or constant reads as its getter's default and the method still returns
        // true, so success does not prove that the item exists.
        r_ret = get_color(item, type);
    } else if (kind == "constants") {
        r_ret = get_constant(item, type);
    } else if (kind == "base_type") {
        r_ret = String(get_type_variation_base(type));
    } else {
        return false;
    }
    return true;
}

void Theme::_get_property_list(List<PropertyInfo> *p_list) const {
    // Entries are collected in a local list first, so the sort below leaves alone whatever p_list
    // already contains.
    List<PropertyInfo> items;
    for (const StringName *type = variation_map.next(nullptr); type; type = variation_map.next(type)) {
        items.push_back(PropertyInfo(Variant::STRING, String(*type) + "/base_type"));
    }
    // Resource entries carry the extra flag so that a slot holding null is saved too, and its name
    // survives a save and load.
    const uint32_t resource_usage = PROPERTY_USAGE_DEFAULT | USAGE_STORE_IF_NULL;
    list_items(icon_map, "icons", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture", resource_usage, &items);
    list_items(style_map, "styles", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "StyleBox", resource_usage, &items);
    list_items(font_map, "fonts", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Font", resource_usage, &items);
    list_items(color_map, "colors", Variant::COLOR, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, &items);
    list_items(constant_map, "constants", Variant::INT, PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, &items);

    struct ByName {
        bool operator()(const PropertyInfo &p_a, const PropertyInfo &p_b) const { return p_a.name < p_b.name; }
    };
    // Sorting makes the order independent of the hash maps and brings the entries of one type
    // together, as the grouping below requires. Within a type, base_type comes first, then colors,
    // constants, fonts, icons and styles, by plain name order.
    items.sort_custom<ByName>();

    String previous_type;
    for (const List<PropertyInfo>::Element *e = items.front(); e; e = e->next()) {
        const String type = e->get().name.get_slicec('/', 0);
        // A group header is added when the type changes: Button/colors/a and Button/icons/b share
        // the header Button with the prefix "Button/". The starting value is empty, so items of
        // the empty type, which sort first, get no header.
        if (type != previous_type) {
            p_list->push_back(PropertyInfo(Variant::NIL, type, PROPERTY_HINT_NONE, type + "/", PROPERTY_USAGE_GROUP));
            previous_type = type;
        }
        p_list->push_back(e->get());
    }
}

PoolStringArray Theme::get_type_list(const String &p_unused) const {
    (void)p_unused;
    // The set removes duplicates across the five item maps. A type known only through a variation
    // link is not included.
    Set<StringName> types;
    collect_types(icon_map, types);
    collect_types(style_map, types);
    collect_types(font_map, types);
    collect_types(color_map, types);
    collect_types(constant_map, types);
    PoolStringArray names;
    for (const Set<StringName>::Element *e = types.front(); e; e = e->next()) {
        names.push_back(String(e->get()));
    }
    return names;
}

// -- Bulk operations -------------------------------------------------------------------------------

#define THEME_ADD_TYPE(m_kind, m_map)                                                                                  \
    void Theme::add_##m_kind##_type(const StringName &p_theme_type) {                                                 \
        ERR_FAIL_COND_MSG(!is_valid_type_name(p_theme_type), vformat("Invalid type name: '%s'", String(p_theme_type))); \
        (void)m_map[p_theme_type]; /* an existing type is left as it is */                                             \
    }

// Indexing the map is what creates the empty type. These methods do not notify, which lets
// add_type call five of them and emit a single time.
THEME_ADD_TYPE(color, color_map)
THEME_ADD_TYPE(constant, constant_map)
THEME_ADD_TYPE(font, font_map)
THEME_ADD_TYPE(icon, icon_map)
THEME_ADD_TYPE(stylebox, style_map)

#undef THEME_ADD_TYPE

void Theme::add_type(const StringName &p_theme_type) {
    add_color_type(p_theme_type);
    add_constant_type(p_theme_type);
    add_font_type(p_theme_type);
    add_icon_type(p_theme_type);
    add_stylebox_type(p_theme_type);
    _notify_changed();
}

void Theme::remove_type(const StringName &p_theme_type) {
    // Colors and constants have no connections, so their maps can drop the type outright; erasing
    // a type that is not there is harmless.
    color_map.erase(p_theme_type);
    constant_map.erase(p_theme_type);
    _count_items_change(); // before the emissions below
    // Resource kinds give back their connections first, then announce the removal once each.
    auto remove_resources = [this, &p_theme_type](auto &p_map) {
        // A type absent from this map returns without a signal. A type present with an empty inner
        // map is still erased and announced.
        auto *items = p_map.getptr(p_theme_type);
        if (!items) {
            return;
        }
        changes_muted = true;
        // The disconnects must finish before the erase below, which destroys the slots and with
        // them the pointers needed to disconnect.
        for (const StringName *name = items->next(nullptr); name; name = items->next(name)) {
            _disconnect_resource((*items)[*name].ptr());
        }
        p_map.erase(p_theme_type);
        // Unmuted before the emission, so that edits made by a listener are announced normally.
        // The flag is set to false and not put back to an earlier value.
        changes_muted = false;
        _emit_items_changed();
    };
    remove_resources(font_map);
    remove_resources(icon_map);
    remove_resources(style_map);

    // The test avoids the error clear_type_variation reports for a type that is not a variation.
    // Clearing the type's own link first also breaks any loop through it, so it cannot turn up
    // among its own variations below.
    if (get_type_variation_base(p_theme_type) != StringName()) {
        clear_type_variation(p_theme_type);
    }
    // The names are gathered before any link is cleared, because clearing edits the lists being
    // walked. Indirect variations are included: if B varies A and C varies B, removing A unmarks
    // both B and C.
    List<StringName> variations;
    get_type_variation_list(p_theme_type, &variations);
    for (const List<StringName>::Element *e = variations.front(); e; e = e->next()) {
        clear_type_variation(e->get());
    }
    // Comes on top of the earlier signals. With nothing muted, a type that has fonts, icons and
    // one variation gives four in all: one for each resource kind, one for the variation and this
    // one.
    _notify_changed();
}

void Theme::clear() {
    auto release = [this](auto &p_map) {
        for (const StringName *type = p_map.next(nullptr); type; type = p_map.next(type)) {
            auto &items = p_map[*type];
            for (const StringName *name = items.next(nullptr); name; name = items.next(name)) {
                _disconnect_resource(items[*name].ptr());
            }
        }
    };
    // Connections are given back while the maps still hold the resources; clearing the maps first
    // would lose the pointers. The default font and its connection are kept.
    release(icon_map);
    release(style_map);
    release(font_map);
    icon_map.clear();
    style_map.clear();
    font_map.clear();
    shader_map.clear();
    color_map.clear();
    constant_map.clear();
    variation_map.clear();
    variation_lists_by_base.clear();
    // Dropping the variation maps bypasses clear_type_variation, so the version has to be advanced
    // here. It moves once, even if there were no variations.
    type_dependency_version++;
    _notify_changed();
}

namespace {

// Every (type, item, value) of a map, copied out so that setters may run on the same theme.
template <class T> struct ThemeEntry {
    // The order of these fields matters: entries_of fills them by position, and type and name have
    // the same C++ type, so swapping them would compile and silently exchange the two. The setters
    // take the name before the type.
    StringName type;
    StringName name;
    T value;
};

template <class T> std::vector<ThemeEntry<T>> entries_of(const HashMap<StringName, HashMap<StringName, T>> &p_map) {
    std::vector<ThemeEntry<T>> out;
    for (const StringName *type = p_map.next(nullptr); type; type = p_map.next(type)) {
        const HashMap<StringName, T> &items = p_map[*type];
        for (const StringName *name = items.next(nullptr); name; name = items.next(name)) {
            // The value is copied into the entry, so for resources the entry keeps a reference of
            // its own while a setter replaces the slot it came from.
            out.push_back(ThemeEntry<T>{*type, *name, items[*name]});
        }
    }
    return out;
}

} // namespace

void Theme::copy_theme(const Ref<Theme> &p_other) {
    // A null source empties this theme, unlike merge_with, where null changes nothing.
    if (p_other.is_null()) {
        clear();
        return;
    }
    changes_muted = true;
    // Resources go through the setters because assigning the maps directly would skip the
    // connections each slot must own. The loop runs over a copy, so the source may be this same
    // theme.
    for (const auto &e : entries_of(p_other->icon_map)) {
        set_icon(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->style_map)) {
        set_stylebox(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->font_map)) {
        set_font(e.name, e.type, e.value);
    }
    // These values have no connections and can be assigned as whole maps, replacing what was
    // there. When the source is this theme there is nothing to assign.
    if (p_other.ptr() != this) {
        color_map = p_other->color_map;
        constant_map = p_other->constant_map;
        shader_map = p_other->shader_map;
    }
    // The setters above counted their changes but emitted nothing. The flag is lifted first, and
    // listeners then hear of the whole copy through one signal.
    changes_muted = false;
    _emit_items_changed();
}

void Theme::copy_default_theme() {
    copy_theme(default_theme);
}

void Theme::merge_with(const Ref<Theme> &p_other) {
    if (p_other.is_null()) {
        return;
    }
    changes_muted = true;
    // Items are written over this theme's own: where both themes define a name the other theme's
    // value wins, and names found only here stay. The default font is not taken over.
    for (const auto &e : entries_of(p_other->color_map)) {
        set_color(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->constant_map)) {
        set_constant(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->font_map)) {
        set_font(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->icon_map)) {
        set_icon(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->shader_map)) {
        set_shader(e.name, e.type, e.value);
    }
    for (const auto &e : entries_of(p_other->style_map)) {
        set_stylebox(e.name, e.type, e.value);
    }
    // The links are copied out before any is applied, since set_type_variation writes to
    // variation_map and the source may be this same theme.
    std::vector<std::pair<StringName, StringName>> variations;
    for (const StringName *type = p_other->variation_map.next(nullptr); type; type = p_other->variation_map.next(type)) {
        variations.emplace_back(*type, p_other->variation_map[*type]);
    }
    for (const auto &v : variations) {
        // Each call replaces the type's earlier base, if it had one, and advances
        // type_dependency_version despite the muting.
        set_type_variation(v.first, v.second);
    }
    changes_muted = false;
    _emit_items_changed();
}

void Theme::clear_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type) {
    switch (p_data_type) {
        // The per-kind method reports an error when the type or item does not exist, and releases
        // the connection for resource kinds. An unknown data type does nothing.
        case DATA_TYPE_COLOR: clear_color(p_name, p_theme_type); break;
        case DATA_TYPE_CONSTANT: clear_constant(p_name, p_theme_type); break;
        case DATA_TYPE_FONT: clear_font(p_name, p_theme_type); break;
        case DATA_TYPE_ICON: clear_icon(p_name, p_theme_type); break;
        case DATA_TYPE_STYLEBOX: clear_stylebox(p_name, p_theme_type); break;
        default: break;
    }
}

PoolStringArray Theme::get_theme_item_list(DataType p_data_type, const String &p_theme_type) const {
    switch (p_data_type) {
        // The names include resource slots that hold null, so a listed name does not guarantee
        // that has_theme_item returns true. An unknown type or data type gives an empty array.
        case DATA_TYPE_COLOR: return _get_color_list(p_theme_type);
        case DATA_TYPE_CONSTANT: return _get_constant_list(p_theme_type);
        case DATA_TYPE_FONT: return _get_font_list(p_theme_type);
        case DATA_TYPE_ICON: return _get_icon_list(p_theme_type);
        case DATA_TYPE_STYLEBOX: return _get_stylebox_list(p_theme_type);
        default: return PoolStringArray();
    }
}

PoolStringArray Theme::get_theme_item_types(DataType p_data_type) const {
    switch (p_data_type) {
        // Types that exist with no items of the kind are included, since the outer map keys are
        // listed.
        case DATA_TYPE_COLOR: return get_color_types();
        case DATA_TYPE_CONSTANT: return get_constant_types();
        case DATA_TYPE_FONT: return get_font_types();
        case DATA_TYPE_ICON: return get_icon_types();
        case DATA_TYPE_STYLEBOX: return get_stylebox_types();
        default: return PoolStringArray();
    }
}

PoolStringArray Theme::_get_type_variation_list(const StringName &p_base_type) const {
    // The recursion starts from an empty list, so no variation is skipped because of names left by
    // a caller.
    List<StringName> list;
    get_type_variation_list(p_base_type, &list);
    return to_strings(list);
}

void Theme::_bind_methods() {
    // The default argument lets scripts call the method without the parameter, which it ignores.
    ClassDB::bind_method("get_type_list", &Theme::get_type_list, String());
    ClassDB::bind_method("add_type", &Theme::add_type);
    ClassDB::bind_method("remove_type", &Theme::remove_type);
    ClassDB::bind_method("clear", &Theme::clear);
    ClassDB::bind_method("copy_theme", &Theme::copy_theme);
    ClassDB::bind_method("copy_default_theme", &Theme::copy_default_theme);
    ClassDB::bind_method("merge_with", &Theme::merge_with);
    ClassDB::bind_method("clear_theme_item", &Theme::clear_theme_item);
    ClassDB::bind_method("get_theme_item_list", &Theme::get_theme_item_list);
    ClassDB::bind_method("get_theme_item_types", &Theme::get_theme_item_types);
    // The array-returning wrapper is bound under the plain name, in place of the overload that
    // fills a caller's list.
    ClassDB::bind_method("get_type_variation_list", &Theme::_get_type_variation_list);
    ClassDB::bind_method("set_icon", &Theme::set_icon);
    ClassDB::bind_method("get_icon", &Theme::get_icon);
    ClassDB::bind_method("has_icon", &Theme::has_icon);
    ClassDB::bind_method("rename_icon", &Theme::rename_icon);
    ClassDB::bind_method("clear_icon", &Theme::clear_icon);
    ClassDB::bind_method("get_icon_list", &Theme::_get_icon_list);
    ClassDB::bind_method("get_icon_types", &Theme::get_icon_types);
    ClassDB::bind_method("set_stylebox", &Theme::set_stylebox);
    ClassDB::bind_method("get_stylebox", &Theme::get_stylebox);
    ClassDB::bind_method("has_stylebox", &Theme::has_stylebox);
    ClassDB::bind_method("rename_stylebox", &Theme::rename_stylebox);
    ClassDB::bind_method("clear_stylebox", &Theme::clear_stylebox);
    ClassDB::bind_method("get_stylebox_list", &Theme::_get_stylebox_list);
    ClassDB::bind_method("get_stylebox_types", &Theme::get_stylebox_types);
    ClassDB::bind_method("set_font", &Theme::set_font);
    ClassDB::bind_method("get_font", &Theme::get_font);
    ClassDB::bind_method("has_font", &Theme::has_font);
    ClassDB::bind_method("rename_font", &Theme::rename_font);
    ClassDB::bind_method("clear_font", &Theme::clear_font);
    ClassDB::bind_method("get_font_list", &Theme::_get_font_list);
    ClassDB::bind_method("get_font_types", &Theme::get_font_types);
    ClassDB::bind_method("set_color", &Theme::set_color);
    ClassDB::bind_method("get_color", &Theme::get_color);
    ClassDB::bind_method("has_color", &Theme::has_color);
    ClassDB::bind_method("rename_color", &Theme::rename_color);
    ClassDB::bind_method("clear_color", &Theme::clear_color);
    ClassDB::bind_method("get_color_list", &Theme::_get_color_list);
    ClassDB::bind_method("get_color_types", &Theme::get_color_types);
    ClassDB::bind_method("set_constant", &Theme::set_constant);
    ClassDB::bind_method("get_constant", &Theme::get_constant);
    ClassDB::bind_method("has_constant", &Theme::has_constant);
    ClassDB::bind_method("rename_constant", &Theme::rename_constant);
    ClassDB::bind_method("clear_constant", &Theme::clear_constant);
    ClassDB::bind_method("get_constant_list", &Theme::_get_constant_list);
    ClassDB::bind_method("get_constant_types", &Theme::get_constant_types);
    ClassDB::bind_method("set_default_font", &Theme::set_default_font);
    ClassDB::bind_method("get_default_font", &Theme::get_default_font);
    ClassDB::bind_method("has_default_font", &Theme::has_default_font);
    ClassDB::bind_method("set_theme_item", &Theme::set_theme_item);
    ClassDB::bind_method("get_theme_item", &Theme::get_theme_item);
    ClassDB::bind_method("has_theme_item", &Theme::has_theme_item);
    ClassDB::bind_method("rename_theme_item", &Theme::rename_theme_item);
    ClassDB::bind_method("set_type_variation", &Theme::set_type_variation);
    ClassDB::bind_method("is_type_variation", &Theme::is_type_variation);
    ClassDB::bind_method("clear_type_variation", &Theme::clear_type_variation);
    ClassDB::bind_method("get_type_variation_base", &Theme::get_type_variation_base);
    // The name must match the string used by _connect_resource and _disconnect_resource, or the
    // signal will not find the handler. The default value supplies the bool when changed is
    // emitted without arguments.
    ClassDB::bind_method("_emit_theme_changed", &Theme::_emit_theme_changed, false);

    const StringName theme = "Theme";
    // The accessor names refer to methods bound above and must stay equal to those strings. Having
    // no slash in its name, this property is declined by _set and _get and handled by these
    // accessors.
    ClassDB::add_property(theme, PropertyInfo(Variant::OBJECT, "default_font", PROPERTY_HINT_RESOURCE_TYPE, "Font"),
                          "set_default_font", "get_default_font");
    // These constants give scripts the values taken by the generic item methods. Shaders have no
    // data type here, so the generic methods do not reach them.
    ClassDB::bind_integer_constant(theme, "DataType", "DATA_TYPE_COLOR", DATA_TYPE_COLOR);
    ClassDB::bind_integer_constant(theme, "DataType", "DATA_TYPE_CONSTANT", DATA_TYPE_CONSTANT);
    ClassDB::bind_integer_constant(theme, "DataType", "DATA_TYPE_FONT", DATA_TYPE_FONT);
    ClassDB::bind_integer_constant(theme, "DataType", "DATA_TYPE_ICON", DATA_TYPE_ICON);
    ClassDB::bind_integer_constant(theme, "DataType", "DATA_TYPE_STYLEBOX", DATA_TYPE_STYLEBOX);
    ClassDB::bind_integer_constant(theme, "DataType", "DATA_TYPE_MAX", DATA_TYPE_MAX);
}
