#include "scene/resources/default_theme/default_theme.h"

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "servers/visual_server.h"

namespace {

float theme_scale = 1.0f; // of the last build; every maker reads it

float scaled(float p_length) {
    return p_length * theme_scale;
}

int scaled_constant(int p_value) {
    return int(p_value * theme_scale);
}

// Content margins left, top, right, bottom; -1 leaves a side to the box's own margin.
Ref<StyleBoxEmpty> empty_box(float p_left = -1, float p_top = -1, float p_right = -1, float p_bottom = -1) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    box->set_default_margin(MARGIN_LEFT, scaled(p_left));
    box->set_default_margin(MARGIN_RIGHT, scaled(p_right));
    box->set_default_margin(MARGIN_BOTTOM, scaled(p_bottom));
    box->set_default_margin(MARGIN_TOP, scaled(p_top));
    return box;
}

// A nine-patch box; the built-in images are not carried, so the texture stays empty.
Ref<StyleBoxTexture> texture_box(float p_margin, float p_left = -1, float p_top = -1, float p_right = -1,
                                 float p_bottom = -1) {
    Ref<StyleBoxTexture> box;
    box.instance();
    box->set_margin_size(MARGIN_LEFT, scaled(p_margin));
    box->set_margin_size(MARGIN_RIGHT, scaled(p_margin));
    box->set_margin_size(MARGIN_BOTTOM, scaled(p_margin));
    box->set_margin_size(MARGIN_TOP, scaled(p_margin));
    box->set_default_margin(MARGIN_LEFT, scaled(p_left));
    box->set_default_margin(MARGIN_RIGHT, scaled(p_right));
    box->set_default_margin(MARGIN_BOTTOM, scaled(p_bottom));
    box->set_default_margin(MARGIN_TOP, scaled(p_top));
    box->set_draw_center(true);
    return box;
}

const Color text_white(1, 1, 1, 1);
const Color selection_grey(0.49f, 0.49f, 0.49f, 1);

} // namespace

Ref<BitmapFont> make_builtin_font(bool p_hidpi) {
    Ref<BitmapFont> font;
    font.instance();
    // Glyphs without a page: every character measures as a fixed cell and draws nothing.
    const float width = p_hidpi ? 14 : 8;
    const float height = p_hidpi ? 25 : 14;
    for (char32_t c = 32; c <= 255; c++) {
        if (c > 126 && c < 160) {
            continue;
        }
        font->add_char(c, -1, Rect2(0, 0, width, height), Size2(), width);
    }
    font->set_height(height);
    font->set_ascent(p_hidpi ? 19 : 11);
    return font;
}

void populate_default_theme(const Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font,
                            Ref<Texture> &r_default_icon, Ref<StyleBox> &r_default_style, float p_scale) {
    (void)p_large_font;
    theme_scale = p_scale;
    Theme *theme = p_theme.ptr();
    ERR_FAIL_NULL(theme);

    theme->set_default_font(p_default_font);

    Ref<StyleBoxTexture> focus_box = texture_box(5, 4, 4, 4, 4);
    focus_box->set_expand_margin_size(MARGIN_LEFT, scaled(1));
    focus_box->set_expand_margin_size(MARGIN_TOP, scaled(1));
    focus_box->set_expand_margin_size(MARGIN_RIGHT, scaled(1));
    focus_box->set_expand_margin_size(MARGIN_BOTTOM, scaled(1));

    // Label
    theme->set_stylebox("normal", "Label", empty_box());
    theme->set_font("font", "Label", p_default_font);
    theme->set_color("font_color", "Label", text_white);
    theme->set_color("font_color_shadow", "Label", Color(0, 0, 0, 0));
    theme->set_color("font_outline_modulate", "Label", text_white);
    theme->set_constant("shadow_offset_x", "Label", scaled_constant(1));
    theme->set_constant("shadow_offset_y", "Label", scaled_constant(1));
    theme->set_constant("shadow_as_outline", "Label", 0);
    theme->set_constant("line_spacing", "Label", scaled_constant(3));

    // RichTextLabel
    theme->set_stylebox("focus", "RichTextLabel", focus_box);
    theme->set_stylebox("normal", "RichTextLabel", empty_box(0, 0, 0, 0));
    theme->set_font("normal_font", "RichTextLabel", p_default_font);
    theme->set_font("bold_font", "RichTextLabel", p_default_font);
    theme->set_font("italics_font", "RichTextLabel", p_default_font);
    theme->set_font("bold_italics_font", "RichTextLabel", p_default_font);
    theme->set_font("mono_font", "RichTextLabel", p_default_font);
    theme->set_color("default_color", "RichTextLabel", text_white);
    theme->set_color("font_color_selected", "RichTextLabel", selection_grey);
    theme->set_color("selection_color", "RichTextLabel", Color(0.1f, 0.1f, 1, 0.8f));
    theme->set_color("font_color_shadow", "RichTextLabel", Color(0, 0, 0, 0));
    theme->set_constant("shadow_offset_x", "RichTextLabel", scaled_constant(1));
    theme->set_constant("shadow_offset_y", "RichTextLabel", scaled_constant(1));
    theme->set_constant("shadow_as_outline", "RichTextLabel", 0);
    theme->set_constant("line_separation", "RichTextLabel", scaled_constant(1));
    theme->set_constant("table_hseparation", "RichTextLabel", scaled_constant(3));
    theme->set_constant("table_vseparation", "RichTextLabel", scaled_constant(3));

    // An image texture needs the visual server; tools that load scenes without one get no icon.
    if (VisualServer::get_singleton()) {
        Ref<ImageTexture> default_icon;
        default_icon.instance();
        r_default_icon = default_icon;
    }
    r_default_style = texture_box(2);
}

void initialize_theme() {
    const bool hidpi = GLOBAL_DEF("gui/theme/use_hidpi", false);
    ProjectSettings::get_singleton()->set_custom_property_info(
        "gui/theme/use_hidpi",
        PropertyInfo(Variant::BOOL, "gui/theme/use_hidpi", PROPERTY_HINT_NONE, "",
                     PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESTART_IF_CHANGED));
    const String theme_path = GLOBAL_DEF_RST("gui/theme/custom", "");
    ProjectSettings::get_singleton()->set_custom_property_info(
        "gui/theme/custom", PropertyInfo(Variant::STRING, "gui/theme/custom", PROPERTY_HINT_FILE, "*.tres,*.res,*.theme",
                                         PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESTART_IF_CHANGED));
    const String font_path = GLOBAL_DEF_RST("gui/theme/custom_font", "");
    ProjectSettings::get_singleton()->set_custom_property_info(
        "gui/theme/custom_font",
        PropertyInfo(Variant::STRING, "gui/theme/custom_font", PROPERTY_HINT_FILE, "*.tres,*.res,*.font",
                     PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_RESTART_IF_CHANGED));

    Ref<Font> custom_font;
    if (!font_path.empty()) {
        custom_font = Ref<Font>(Variant(ResourceLoader::load(font_path).ptr()));
        if (custom_font.is_null()) {
            ERR_PRINT("Error loading custom font '" + font_path + "'");
        }
    }

    Ref<Theme> theme;
    theme.instance();
    Ref<Font> font = custom_font;
    if (font.is_null()) {
        font = make_builtin_font(hidpi);
    }
    Ref<Texture> default_icon;
    Ref<StyleBox> default_style;
    populate_default_theme(theme, font, font, default_icon, default_style, hidpi ? 2.0f : 1.0f);

    Theme::set_default(theme);
    Theme::set_fallback_icon(default_icon);
    Theme::set_fallback_style(default_style);
    Theme::set_fallback_font(font);

    if (theme_path.empty()) {
        return;
    }
    Ref<Theme> project_theme(Variant(ResourceLoader::load(theme_path).ptr()));
    if (project_theme.is_null()) {
        ERR_PRINT("Error loading custom theme '" + theme_path + "'");
        return;
    }
    Theme::set_project_default(project_theme);
    if (custom_font.is_valid()) {
        Theme::set_fallback_font(custom_font);
    }
}

void clear_default_theme() {
    Theme::set_project_default(Ref<Theme>());
    Theme::set_default(Ref<Theme>());
    Theme::set_fallback_icon(Ref<Texture>());
    Theme::set_fallback_style(Ref<StyleBox>());
    Theme::set_fallback_font(Ref<Font>());
}
