#ifndef VEXEL_THEME_H
#define VEXEL_THEME_H

// Theme: named colours, constants, fonts, icons, style boxes and shaders per theme type, with type
// variations (a custom type that looks under its base first). The engine-wide default theme,
// project theme and fallback items are statics set at scene registration.
//
// Missing items read as fallbacks: opaque black, 0, the theme's default font then the fallback
// font, the fallback icon, the fallback style box. Every successful change emits "changed" unless
// muted; stored fonts, icons and style boxes forward their own "changed" through a
// reference-counted connection, one count per slot that holds them.

#include <atomic>

#include "core/io/resource.h"
#include "core/math/color.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/variant/variant.h"
#include "scene/resources/font.h"
#include "scene/resources/shader.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class Theme : public Resource {
    VXCLASS(Theme, Resource);

public:
    enum DataType : int {
        DATA_TYPE_COLOR,
        DATA_TYPE_CONSTANT,
        DATA_TYPE_FONT,
        DATA_TYPE_ICON,
        DATA_TYPE_STYLEBOX,
        DATA_TYPE_MAX,
    };

private:
    template <class T> using ItemMap = HashMap<StringName, HashMap<StringName, T>>;

    bool changes_muted = false;
    ItemMap<Ref<Texture>> icon_map;
    ItemMap<Ref<StyleBox>> style_map;
    ItemMap<Ref<Font>> font_map;
    ItemMap<Ref<Shader>> shader_map;
    ItemMap<Color> color_map;
    ItemMap<int> constant_map;
    HashMap<StringName, StringName> variation_map;                // variation -> its base
    HashMap<StringName, List<StringName>> variation_lists_by_base; // base -> direct variations, marking order
    Ref<Font> default_font;

    static Ref<Theme> default_theme;
    static Ref<Theme> project_default_theme;
    static uint64_t type_dependency_version; // grows whenever a theme's type chains may change
    // Grows whenever an item of any theme may have changed, muted changes included; atomic since
    // a theme may be built on a loading thread.
    static std::atomic<uint64_t> items_version;
    static Ref<Texture> fallback_icon;
    static Ref<StyleBox> fallback_style;
    static Ref<Font> fallback_font;

    // Every change of the items goes through one of these two; both count it in items_version
    // before "changed" is emitted, so that a handler already reads the new items.
    void _notify_changed();
    void _emit_items_changed();
    static void _count_items_change() { items_version.fetch_add(1, std::memory_order_relaxed); }
    void _connect_resource(Resource *p_resource);
    void _disconnect_resource(Resource *p_resource);

    PoolStringArray _get_icon_list(const String &p_theme_type) const;
    PoolStringArray _get_stylebox_list(const String &p_theme_type) const;
    PoolStringArray _get_font_list(const String &p_theme_type) const;
    PoolStringArray _get_color_list(const String &p_theme_type) const;
    PoolStringArray _get_constant_list(const String &p_theme_type) const;

protected:
    // The stored form: one property per item, type + "/icons/", "/styles/", "/fonts/", "/colors/"
    // or "/constants/" + item, and type + "/base_type" per variation; shaders are not stored.
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    // Every stored item (null resources too), sorted by name, each type's run under a group entry.
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

    void add_color_type(const StringName &p_theme_type);
    void add_constant_type(const StringName &p_theme_type);
    void add_font_type(const StringName &p_theme_type);
    void add_icon_type(const StringName &p_theme_type);
    void add_stylebox_type(const StringName &p_theme_type);
    PoolStringArray _get_type_variation_list(const StringName &p_base_type) const;

public:
    // Types holding items of any kind but shaders, each once; variations alone are not listed.
    PoolStringArray get_type_list(const String &p_unused = String()) const;

    // -- Bulk operations: each emits "changed" once at its end (see each for the exceptions).
    // An empty type of every kind; it stores nothing, but the type list shows it.
    void add_type(const StringName &p_theme_type);
    // The type's items of every kind but shaders, its variation link and the links of its variations.
    void remove_type(const StringName &p_theme_type);
    // Every item and variation; the default font stays.
    void clear();
    // Fonts, icons and style boxes of p_other are set over this theme's; colours, constants and
    // shaders are replaced whole. Variations and the default font stay. A null p_other clears.
    void copy_theme(const Ref<Theme> &p_other);
    void copy_default_theme();
    // Every item and variation of p_other set over this theme's; the default font stays.
    void merge_with(const Ref<Theme> &p_other);

    void clear_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type);
    PoolStringArray get_theme_item_list(DataType p_data_type, const String &p_theme_type) const;
    PoolStringArray get_theme_item_types(DataType p_data_type) const;

    static bool is_valid_type_name(const String &p_name);
    static bool is_valid_item_name(const String &p_name);

    static const Ref<Theme> &get_default() { return default_theme; }
    static void set_default(const Ref<Theme> &p_theme) {
        default_theme = p_theme;
        type_dependency_version++;
        _count_items_change();
    }
    static const Ref<Theme> &get_project_default() { return project_default_theme; }
    static void set_project_default(const Ref<Theme> &p_theme) {
        project_default_theme = p_theme;
        type_dependency_version++;
        _count_items_change();
    }
    // Changes when the answer of get_type_dependencies may have changed for any theme: a type
    // variation set or cleared, or another default or project theme. Controls keep their searched
    // type lists until it does.
    static uint64_t get_type_dependency_version() { return type_dependency_version; }
    // Changes whenever an item that a lookup finds in any theme may have changed: an item of any
    // theme set, renamed or cleared (also while its changes are muted), a variation, another
    // default or project theme. Controls keep the colours and constants they found until it does.
    static uint64_t get_items_version() { return items_version.load(std::memory_order_relaxed); }
    static void set_fallback_icon(const Ref<Texture> &p_icon) { fallback_icon = p_icon; }
    static void set_fallback_style(const Ref<StyleBox> &p_style) { fallback_style = p_style; }
    static void set_fallback_font(const Ref<Font> &p_font) { fallback_font = p_font; }

    String get_base_extension() const override { return "theme"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("theme", "Theme"); }

    void set_default_font(const Ref<Font> &p_font);
    Ref<Font> get_default_font() const { return default_font; }
    bool has_default_font() const { return default_font.is_valid(); }

    void set_icon(const StringName &p_name, const StringName &p_theme_type, const Ref<Texture> &p_icon);
    Ref<Texture> get_icon(const StringName &p_name, const StringName &p_theme_type) const;
    bool has_icon(const StringName &p_name, const StringName &p_theme_type) const;
    void rename_icon(const StringName &p_old_name, const StringName &p_name, const StringName &p_theme_type);
    void clear_icon(const StringName &p_name, const StringName &p_theme_type);
    void get_icon_list(const StringName &p_theme_type, List<StringName> *p_list) const;
    PoolStringArray get_icon_types() const;

    void set_stylebox(const StringName &p_name, const StringName &p_theme_type, const Ref<StyleBox> &p_style);
    Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_theme_type) const;
    bool has_stylebox(const StringName &p_name, const StringName &p_theme_type) const;
    void rename_stylebox(const StringName &p_old_name, const StringName &p_name, const StringName &p_theme_type);
    void clear_stylebox(const StringName &p_name, const StringName &p_theme_type);
    void get_stylebox_list(const StringName &p_theme_type, List<StringName> *p_list) const;
    PoolStringArray get_stylebox_types() const;

    void set_font(const StringName &p_name, const StringName &p_theme_type, const Ref<Font> &p_font);
    Ref<Font> get_font(const StringName &p_name, const StringName &p_theme_type) const;
    bool has_font(const StringName &p_name, const StringName &p_theme_type) const;
    void rename_font(const StringName &p_old_name, const StringName &p_name, const StringName &p_theme_type);
    void clear_font(const StringName &p_name, const StringName &p_theme_type);
    void get_font_list(const StringName &p_theme_type, List<StringName> *p_list) const;
    PoolStringArray get_font_types() const;

    // Not visible to scripts; there is no getter.
    void set_shader(const StringName &p_name, const StringName &p_theme_type, const Ref<Shader> &p_shader);
    void get_shader_list(const StringName &p_theme_type, List<StringName> *p_list) const;

    void set_color(const StringName &p_name, const StringName &p_theme_type, const Color &p_color);
    Color get_color(const StringName &p_name, const StringName &p_theme_type) const;
    bool has_color(const StringName &p_name, const StringName &p_theme_type) const;
    void rename_color(const StringName &p_old_name, const StringName &p_name, const StringName &p_theme_type);
    void clear_color(const StringName &p_name, const StringName &p_theme_type);
    void get_color_list(const StringName &p_theme_type, List<StringName> *p_list) const;
    PoolStringArray get_color_types() const;

    void set_constant(const StringName &p_name, const StringName &p_theme_type, int p_constant);
    int get_constant(const StringName &p_name, const StringName &p_theme_type) const;
    bool has_constant(const StringName &p_name, const StringName &p_theme_type) const;
    void rename_constant(const StringName &p_old_name, const StringName &p_name, const StringName &p_theme_type);
    void clear_constant(const StringName &p_name, const StringName &p_theme_type);
    void get_constant_list(const StringName &p_theme_type, List<StringName> *p_list) const;
    PoolStringArray get_constant_types() const;

    void set_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type,
                        const Variant &p_value);
    Variant get_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type) const;
    bool has_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type) const;
    // has_theme_item and get_theme_item in one look-up: true, with the item in r_value, when it has it.
    bool find_theme_item(DataType p_data_type, const StringName &p_name, const StringName &p_theme_type,
                         Variant &r_value) const;
    void rename_theme_item(DataType p_data_type, const StringName &p_old_name, const StringName &p_name,
                           const StringName &p_theme_type);

    void set_type_variation(const StringName &p_theme_type, const StringName &p_base_type);
    bool is_type_variation(const StringName &p_theme_type, const StringName &p_base_type) const;
    void clear_type_variation(const StringName &p_theme_type);
    StringName get_type_variation_base(const StringName &p_theme_type) const;
    // Direct and indirect variations, depth first; names already in p_list are skipped.
    void get_type_variation_list(const StringName &p_base_type, List<StringName> *p_list) const;
    // The types a lookup consults, in order: the variation chain (ending before p_base_type), then
    // p_base_type and its classes up to Object. A looping chain ends at the first repeated name.
    void get_type_dependencies(const StringName &p_base_type, const StringName &p_type_variation,
                               List<StringName> *p_list) const;

    // Emits "changed" unless muted; the argument is ignored.
    void _emit_theme_changed(bool p_notify_list_changed = false);
    void set_changes_muted(bool p_muted) { changes_muted = p_muted; }

    ~Theme() override;
};

VARIANT_ENUM_CAST(Theme::DataType);

#endif // VEXEL_THEME_H
