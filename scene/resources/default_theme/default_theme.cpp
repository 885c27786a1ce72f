/*
 * Builds the default look of the GUI controls from embedded PNG bytes, colours and numbers, and
 * hands it to the Theme class as its default theme and fallbacks. initialize_theme reads three
 * project settings, chooses a font, has populate_default_theme fill a new theme, publishes the
 * result and then adds the project's own theme if there is one. The small maker functions turn
 * unscaled pixel values into style boxes and textures; they share the scale and the texture cache
 * as file-level state, which populate_default_theme sets before its first maker call. A build is
 * therefore not reentrant, and texture boxes can be made only while one is running.
 * clear_default_theme empties the same Theme slots again.
 */
#include "scene/resources/default_theme/default_theme.h"

#include "core/config/project_settings.h"
#include "core/io/resource_loader.h"
#include "core/math/truncate.h"
#include "core/templates/map.h"
#include "scene/resources/default_theme/default_font_data.h"
#include "scene/resources/default_theme/default_theme_images.h"
#include "servers/visual_server.h"

namespace {

// -- Embedded images -------------------------------------------------------------------------------
// The images of the default look are PNG bytes in default_theme_images.cpp, drawn by
// tools/make_default_theme_images.py; each is one object, whose address is its identity for the
// texture cache.

// -- Makers ----------------------------------------------------------------------------------------

float theme_scale = 1.0f; // of the last build; every maker reads it
// Textures of the images that texture boxes use, by image identity; alive only during a build.
Map<const EmbeddedImage *, Ref<ImageTexture>> *png_texture_cache = nullptr;

// The sentinel -1 is multiplied like any other length: at scale 2 it becomes -2, so what survives
// scaling is its sign, not its value.
float scaled(float p_length) {
    return p_length * theme_scale;
}

// The conversion drops the fraction instead of rounding: 3 at scale 1.5 is 4.5 and is stored as 4.
// Lengths of style boxes go through scaled() and keep their fraction.
int scaled_constant(int p_value) {
    return int(p_value * theme_scale);
}

// The image at the theme scale: doubled with hq2x above 1 (and resampled unless the scale is 2
// exactly), resampled below 1, as decoded at 1. An image that does not decode stays empty, and the
// texture reports it and stays empty too. Null without a visual server, which textures need.
Ref<ImageTexture> scaled_png_texture(const EmbeddedImage &p_image) {
    if (!VisualServer::get_singleton()) {
        return Ref<ImageTexture>();
    }
    Ref<Image> image(memnew(Image(p_image.png, p_image.size)));
    // The size is read before the image is doubled, because the resize targets below are multiples
    // of the decoded size. Read after expand_x2_hq2x, they would come out twice too large.
    const int width = image->get_width();
    const int height = image->get_height();
    if (theme_scale > 1) {
        // Both scaling branches bring the pixels to RGBA8 first, so the filter and the resampling
        // work on one known format whatever the PNG held. At scale 1 the decoded format is kept.
        image->convert(Image::FORMAT_RGBA8);
        image->expand_x2_hq2x();
        if (theme_scale != 2) {
            // Shrinks or stretches the doubled image to the real target. An image 15 pixels wide
            // at scale 1.5 is doubled to 30 and then resampled to 22, since 22.5 is truncated.
            image->resize(truncate_to<int>(width * theme_scale), truncate_to<int>(height * theme_scale),
                          Image::INTERPOLATE_BILINEAR);
        }
    } else if (theme_scale < 1) {
        image->convert(Image::FORMAT_RGBA8);
        image->resize(truncate_to<int>(width * theme_scale), truncate_to<int>(height * theme_scale),
                          Image::INTERPOLATE_BILINEAR);
    }
    Ref<ImageTexture> texture;
    texture.instance();
    // Filtering is the only flag set here, while the font atlas and the turned minimap resizer
    // take FLAGS_DEFAULT.
    texture->create_from_image(image, Texture::FLAG_FILTER);
    return texture;
}

// Goes past the texture cache, so each call decodes the image and creates a texture of its own:
// checked_png becomes three separate textures for CheckBox, PopupMenu and Tree. It needs no
// running build, but it still reads the scale of the last one.
Ref<Texture> icon_from_png(const EmbeddedImage &p_image) {
    return scaled_png_texture(p_image);
}

// Texture margins and content margins left, top, right, bottom; a content margin of -1 leaves
// that side to the box's own margin.
Ref<StyleBoxTexture> texture_box_from_png(const EmbeddedImage &p_image, float p_left, float p_top, float p_right,
                                          float p_bottom, float p_content_left = -1, float p_content_top = -1,
                                          float p_content_right = -1, float p_content_bottom = -1) {
    // A reference to the map slot, which is created holding a null Ref when the image is first
    // seen; the assignment below thus fills the cache itself. The cache pointer must be set, which
    // holds only inside populate_default_theme. Without a visual server the slot stays null, each
    // call tries again, and the box is still made, only without a texture.
    Ref<ImageTexture> &texture = (*png_texture_cache)[&p_image];
    if (texture.is_null()) {
        texture = scaled_png_texture(p_image);
    }
    // The box is new on every call even when the texture comes from the cache, so callers may
    // change its margins without touching other boxes that show the same image.
    Ref<StyleBoxTexture> box;
    box.instance();
    box->set_texture(texture);
    box->set_margin_size(MARGIN_LEFT, scaled(p_left));
    box->set_margin_size(MARGIN_RIGHT, scaled(p_right));
    box->set_margin_size(MARGIN_BOTTOM, scaled(p_bottom));
    box->set_margin_size(MARGIN_TOP, scaled(p_top));
    box->set_default_margin(MARGIN_LEFT, scaled(p_content_left));
    box->set_default_margin(MARGIN_RIGHT, scaled(p_content_right));
    box->set_default_margin(MARGIN_BOTTOM, scaled(p_content_bottom));
    box->set_default_margin(MARGIN_TOP, scaled(p_content_top));
    box->set_draw_center(true);
    return box;
}

// Changes the box it is given and returns that same box, so it can be wrapped around a maker call
// in one expression. The constant reference protects only the handle, not the box. Expand margins
// make the box draw beyond the control's rectangle without adding to its content margins.
Ref<StyleBoxTexture> with_expand_margins(const Ref<StyleBoxTexture> &p_box, float p_left, float p_top, float p_right,
                                         float p_bottom) {
    p_box->set_expand_margin_size(MARGIN_LEFT, scaled(p_left));
    p_box->set_expand_margin_size(MARGIN_TOP, scaled(p_top));
    p_box->set_expand_margin_size(MARGIN_RIGHT, scaled(p_right));
    p_box->set_expand_margin_size(MARGIN_BOTTOM, scaled(p_bottom));
    return p_box;
}

// Takes content margins only. Borders and corner radii are set on the returned box by the caller,
// and nothing scales them unless the caller does.
Ref<StyleBoxFlat> flat_box(const Color &p_color, float p_left = -1, float p_top = -1, float p_right = -1,
                           float p_bottom = -1) {
    Ref<StyleBoxFlat> box;
    box.instance();
    box->set_bg_color(p_color);
    box->set_default_margin(MARGIN_LEFT, scaled(p_left));
    box->set_default_margin(MARGIN_RIGHT, scaled(p_right));
    box->set_default_margin(MARGIN_BOTTOM, scaled(p_bottom));
    box->set_default_margin(MARGIN_TOP, scaled(p_top));
    return box;
}

// Draws nothing and only reserves space through its content margins. Passing 0 asks for no space
// at all, while the default of -1 leaves the side unset.
Ref<StyleBoxEmpty> empty_box(float p_left = -1, float p_top = -1, float p_right = -1, float p_bottom = -1) {
    Ref<StyleBoxEmpty> box;
    box.instance();
    box->set_default_margin(MARGIN_LEFT, scaled(p_left));
    box->set_default_margin(MARGIN_RIGHT, scaled(p_right));
    box->set_default_margin(MARGIN_BOTTOM, scaled(p_bottom));
    box->set_default_margin(MARGIN_TOP, scaled(p_top));
    return box;
}

// The items of one theme type.
struct TypeItems {
    // A plain pointer that does not keep the theme alive. That is enough because these objects are
    // used only inside populate_default_theme, whose caller holds the reference.
    Theme *theme;
    StringName type;
    // Names are unique per item kind within a type, so setting one again replaces the earlier
    // entry. The Ref is stored, not a copy of the box: a box given to several types remains one
    // object, and a later change to it shows in all of them.
    void style(const char *p_name, const Ref<StyleBox> &p_box) const { theme->set_stylebox(p_name, type, p_box); }
    void icon(const char *p_name, const Ref<Texture> &p_icon) const { theme->set_icon(p_name, type, p_icon); }
    void font(const char *p_name, const Ref<Font> &p_font) const { theme->set_font(p_name, type, p_font); }
    void color(const char *p_name, const Color &p_color) const { theme->set_color(p_name, type, p_color); }
    // Stores the number as given, at any scale. It suits flags and counts, such as draw_guides or
    // completion_lines; pixel values set through it, such as the hseparation of ToolButton, stay
    // the same size at scale 2. Inside this struct the name scaled means the member below, which
    // hides the free function for floats.
    void constant(const char *p_name, int p_value) const { theme->set_constant(p_name, type, p_value); }
    // A constant that grows with the scale.
    void scaled(const char *p_name, int p_value) const { theme->set_constant(p_name, type, scaled_constant(p_value)); }
};

// Colours shared by several control types; those that belong to one type are written where they
// are used. Changing one of these changes each control that names it. text_faded differs from the
// others in its alpha of 0.2, so it lets the background through.
const Color text_regular(0.88f, 0.88f, 0.88f, 1);
const Color text_dim(0.63f, 0.63f, 0.63f, 1);
const Color text_soft(0.69f, 0.69f, 0.69f, 1);
const Color text_light(0.94f, 0.94f, 0.94f, 1);
const Color text_faded(0.9f, 0.9f, 0.9f, 0.2f);
const Color text_white(1, 1, 1, 1);
const Color selection_grey(0.49f, 0.49f, 0.49f, 1);

// The five font colours every button kind sets, pressed being text_white.
void button_font_colors(const TypeItems &p_type, const Color &p_disabled) {
    // Only the disabled colour varies between callers: Button and OptionButton pass text_faded,
    // MenuButton and ToolButton a colour with alpha 0.3. CheckBox and CheckButton write out their
    // own lists because they also need font_color_hover_pressed.
    p_type.color("font_color", text_regular);
    p_type.color("font_color_pressed", text_white);
    p_type.color("font_color_hover", text_light);
    p_type.color("font_color_focus", text_light);
    p_type.color("font_color_disabled", p_disabled);
}

} // namespace

// Builds a bitmap font from one atlas image and a table with one row per glyph. The loop runs to
// BUILTIN_FONT_GLYPH_COUNT whatever table is passed, so every table must have at least that many
// rows, and the rectangles must match the atlas given with it.
Ref<BitmapFont> font_from_glyph_table(int p_height, int p_ascent, const int (*p_glyphs)[8], const unsigned char *p_png,
                                      int p_png_size) {
    Ref<BitmapFont> font;
    font.instance();
    Ref<Image> image(memnew(Image(p_png, p_png_size)));
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image, Texture::FLAGS_DEFAULT);
    // The first and only texture of the font, hence index 0 in each add_char call below.
    font->add_texture(texture);
    for (int i = 0; i < BUILTIN_FONT_GLYPH_COUNT; i++) {
        const int *g = p_glyphs[i]; // code, x, y, width, height, vertical offset, horizontal offset, advance
        // The table holds the vertical offset before the horizontal one, so the two are swapped
        // here to give x, then y. A row of 65, 10, 20, 7, 9, 2, 1, 8 would map code 65 to the 7 by
        // 9 area at (10, 20), drawn at offset (1, 2), with an advance of 8.
        font->add_char(char32_t(g[0]), 0, Rect2(g[1], g[2], g[3], g[4]), Size2(g[6], g[5]), float(g[7]));
    }
    font->set_height(p_height);
    font->set_ascent(p_ascent);
    return font;
}

// Chooses between two separately drawn sizes instead of scaling one. The large font is 25 high
// against 14, about 1.8 times, so text grows a little less than the boxes around it, which double
// at the scale of 2 that initialize_theme uses with it.
Ref<BitmapFont> make_builtin_font(bool p_hidpi) {
    if (p_hidpi) {
        return font_from_glyph_table(25, 19, builtin_font_large_glyphs, builtin_font_large_atlas_png,
                                     builtin_font_large_atlas_png_size);
    }
    return font_from_glyph_table(14, 11, builtin_font_small_glyphs, builtin_font_small_atlas_png,
                                 builtin_font_small_atlas_png_size);
}

// Fills p_theme with the items of every control type below and returns the fallback icon and style
// through the two references. Entries of the same name are replaced and others in the theme are
// left alone. p_scale multiplies images, margins and the constants set through scaled(), but not
// the fonts, which the caller must pass in a fitting size.
void populate_default_theme(const Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font,
                            Ref<Texture> &r_default_icon, Ref<StyleBox> &r_default_style, float p_scale) {
    // A null theme is reported and ends the call before any shared state changes; the two output
    // references then keep what they held.
    ERR_FAIL_COND(p_theme.is_null());
    // Must come before the first maker call, since images and margins are scaled as they are made.
    // A later change of scale does not reach boxes that already exist.
    theme_scale = p_scale;
    Map<const EmbeddedImage *, Ref<ImageTexture>> cache;
    // Points at a local map, so it is valid only until this function returns and is reset at the
    // end. An early return added below would have to reset it too.
    png_texture_cache = &cache;
    Theme *theme = p_theme.ptr();
    const Ref<Font> &font = p_default_font;
    // Gives a small value object that ties the setters to one type name, so the item lines need
    // not repeat the theme and the type.
    auto type = [theme](const char *p_type) { return TypeItems{theme, StringName(p_type)}; };

    theme->set_default_font(p_default_font);

    {
        const TypeItems t = type("Panel");
        t.style("panel", texture_box_from_png(panel_bg_png, 0, 0, 0, 0));
    }

    // Focus frame shared by many controls; its content margins are set with the check box items.
    Ref<StyleBoxTexture> focus_box = with_expand_margins(texture_box_from_png(focus_png, 5, 5, 5, 5), 1, 1, 1, 1);

    // These five boxes are made once and shared by Button, MenuButton and ColorPickerButton; Tree
    // uses three of them for its custom buttons. Normal and pressed have 3 pixels of content
    // margin above and below, the other three have 2. The expand margins draw each box 2 pixels
    // past the control on all sides.
    const Ref<StyleBox> button_normal =
        with_expand_margins(texture_box_from_png(button_normal_png, 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2);
    const Ref<StyleBox> button_pressed =
        with_expand_margins(texture_box_from_png(button_pressed_png, 4, 4, 4, 4, 6, 3, 6, 3), 2, 2, 2, 2);
    const Ref<StyleBox> button_hover =
        with_expand_margins(texture_box_from_png(button_hover_png, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2);
    const Ref<StyleBox> button_disabled =
        with_expand_margins(texture_box_from_png(button_disabled_png, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2);
    const Ref<StyleBox> button_focus =
        with_expand_margins(texture_box_from_png(button_focus_png, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2);
    // Captures the boxes by reference, so it may be called only within this function. It covers
    // the style boxes alone; fonts, colours and separations are left to each type.
    auto button_boxes = [&](const TypeItems &p_type) {
        p_type.style("normal", button_normal);
        p_type.style("pressed", button_pressed);
        p_type.style("hover", button_hover);
        p_type.style("disabled", button_disabled);
        p_type.style("focus", button_focus);
    };
    {
        const TypeItems t = type("Button");
        button_boxes(t);
        t.font("font", font);
        button_font_colors(t, text_faded);
        t.scaled("hseparation", 2);
    }
    {
        const TypeItems t = type("LinkButton");
        // The box has no content margins of its own yet. They arrive in the CheckBox block, and
        // because the theme holds a reference to the same object, they apply here as well.
        t.style("focus", focus_box);
        t.font("font", font);
        t.color("font_color", text_regular);
        t.color("font_color_pressed", text_white);
        t.color("font_color_hover", text_light);
        t.color("font_color_focus", text_light);
        t.scaled("underline_spacing", 2);
    }
    {
        const TypeItems t = type("ToolButton");
        // The empty boxes carry the same content margins as the textured pressed and hover boxes,
        // so those four states reserve equal space although two of them draw nothing. The hover
        // state borrows Button's normal image.
        t.style("normal", empty_box(6, 4, 6, 4));
        t.style("pressed", texture_box_from_png(button_pressed_png, 4, 4, 4, 4, 6, 4, 6, 4));
        t.style("hover", texture_box_from_png(button_normal_png, 4, 4, 4, 4, 6, 4, 6, 4));
        t.style("disabled", empty_box(6, 4, 6, 4));
        t.style("focus", focus_box);
        t.font("font", font);
        button_font_colors(t, Color(0.9f, 0.95f, 1, 0.3f));
        t.constant("hseparation", 3);
    }
    {
        const TypeItems t = type("OptionButton");
        // The wide right texture margin keeps a 21 pixel strip of the image from being stretched
        // with the middle; at scale 2 it is 42 pixels of the doubled image. Margins and image must
        // therefore grow by the same factor, which is why both use the theme scale.
        t.style("normal",
                with_expand_margins(texture_box_from_png(option_button_normal_png, 4, 4, 21, 4, 6, 3, 9, 3), 2, 2, 2, 2));
        t.style("pressed",
                with_expand_margins(texture_box_from_png(option_button_pressed_png, 4, 4, 21, 4, 6, 3, 9, 3), 2, 2, 2, 2));
        t.style("hover",
                with_expand_margins(texture_box_from_png(option_button_hover_png, 4, 4, 21, 4, 6, 2, 9, 2), 2, 2, 2, 2));
        t.style("disabled", with_expand_margins(
                                texture_box_from_png(option_button_disabled_png, 4, 4, 21, 4, 6, 2, 9, 2), 2, 2, 2, 2));
        // Has the same image and numbers as the shared button_focus, but is a separate box: a
        // change to one does not reach the other.
        t.style("focus",
                with_expand_margins(texture_box_from_png(button_focus_png, 4, 4, 4, 4, 6, 2, 6, 2), 2, 2, 2, 2));
        t.icon("arrow", icon_from_png(option_arrow_png));
        t.font("font", font);
        button_font_colors(t, text_faded);
        t.scaled("hseparation", 2);
        t.scaled("arrow_margin", 2);
    }
    {
        const TypeItems t = type("MenuButton");
        button_boxes(t);
        t.font("font", font);
        button_font_colors(t, Color(1, 1, 1, 0.3f));
        t.scaled("hseparation", 3);
    }
    {
        const TypeItems t = type("CheckBox");
        // One box serves all five states, so changing its margins moves every state alike.
        const Ref<StyleBox> check_box = empty_box(4, 4, 4, 4);
        t.style("normal", check_box);
        t.style("pressed", check_box);
        t.style("disabled", check_box);
        t.style("hover", check_box);
        t.style("hover_pressed", check_box);
        // This alters the shared focus box itself, not a copy, so each type that uses it gets
        // these margins, including LinkButton and ToolButton above. The setter stores what it is
        // given, hence the explicit scaled(): 4 becomes 8 at scale 2. The values equal those of
        // the empty box used for the other states.
        focus_box->set_default_margin(MARGIN_LEFT, scaled(4));
        focus_box->set_default_margin(MARGIN_TOP, scaled(4));
        focus_box->set_default_margin(MARGIN_RIGHT, scaled(4));
        focus_box->set_default_margin(MARGIN_BOTTOM, scaled(4));
        t.style("focus", focus_box);
        t.icon("checked", icon_from_png(checked_png));
        t.icon("checked_disabled", icon_from_png(checked_disabled_png));
        t.icon("unchecked", icon_from_png(unchecked_png));
        t.icon("unchecked_disabled", icon_from_png(unchecked_disabled_png));
        t.icon("radio_checked", icon_from_png(radio_checked_png));
        t.icon("radio_checked_disabled", icon_from_png(radio_checked_disabled_png));
        t.icon("radio_unchecked", icon_from_png(radio_unchecked_png));
        t.icon("radio_unchecked_disabled", icon_from_png(radio_unchecked_disabled_png));
        t.font("font", font);
        t.color("font_color", text_regular);
        t.color("font_color_pressed", text_white);
        t.color("font_color_hover", text_light);
        t.color("font_color_hover_pressed", text_white);
        t.color("font_color_focus", text_light);
        t.color("font_color_disabled", text_faded);
        t.scaled("hseparation", 4);
        t.constant("check_vadjust", 0);
    }
    {
        const TypeItems t = type("CheckButton");
        // Wider at the sides than the CheckBox one, 6 pixels instead of 4, while the shared focus
        // box keeps its 4.
        const Ref<StyleBox> check_button = empty_box(6, 4, 6, 4);
        t.style("normal", check_button);
        t.style("pressed", check_button);
        t.style("disabled", check_button);
        t.style("hover", check_button);
        t.style("hover_pressed", check_button);
        t.style("focus", focus_box);
        t.icon("on", icon_from_png(toggle_on_png));
        t.icon("on_disabled", icon_from_png(toggle_on_disabled_png));
        t.icon("off", icon_from_png(toggle_off_png));
        t.icon("off_disabled", icon_from_png(toggle_off_disabled_png));
        t.font("font", font);
        t.color("font_color", text_regular);
        t.color("font_color_pressed", text_white);
        t.color("font_color_hover", text_light);
        t.color("font_color_hover_pressed", text_white);
        t.color("font_color_focus", text_light);
        t.color("font_color_disabled", text_faded);
        t.scaled("hseparation", 4);
        t.constant("check_vadjust", 0);
    }
    {
        const TypeItems t = type("Label");
        t.style("normal", empty_box());
        t.font("font", font);
        t.color("font_color", text_white);
        // With an alpha of 0 the shadow is invisible by default. The offsets below are set all the
        // same, so overriding this colour alone is enough to get a shadow one pixel to the right
        // and below, times the scale.
        t.color("font_color_shadow", Color(0, 0, 0, 0));
        t.color("font_outline_modulate", text_white);
        t.scaled("shadow_offset_x", 1);
        t.scaled("shadow_offset_y", 1);
        t.constant("shadow_as_outline", 0);
        t.scaled("line_spacing", 3);
    }
    {
        const TypeItems t = type("LineEdit");
        // No content margins are passed, so they fall back to the box's own margins: 5 pixels here
        // and 6 for the read-only box.
        t.style("normal", texture_box_from_png(line_edit_png, 5, 5, 5, 5));
        t.style("focus", focus_box);
        t.style("read_only", texture_box_from_png(line_edit_disabled_png, 6, 6, 6, 6));
        t.font("font", font);
        t.color("font_color", text_regular);
        t.color("font_color_selected", Color(0, 0, 0, 1));
        t.color("font_color_uneditable", Color(0.88f, 0.88f, 0.88f, 0.5f));
        t.color("cursor_color", text_light);
        t.color("selection_color", selection_grey);
        t.color("clear_button_color", text_regular);
        t.color("clear_button_color_pressed", text_white);
        t.scaled("minimum_spaces", 12);
        t.icon("clear", icon_from_png(icon_close_png));
    }
    {
        const TypeItems t = type("ProgressBar");
        // The zeros are real content margins, unlike the default of -1: content may reach the very
        // edge although 4 pixels of the image are kept as border. The fill below keeps 2 pixels at
        // the sides and 1 above and below.
        t.style("bg", texture_box_from_png(progress_bar_png, 4, 4, 4, 4, 0, 0, 0, 0));
        t.style("fg", texture_box_from_png(progress_fill_png, 6, 6, 6, 6, 2, 1, 2, 1));
        t.font("font", font);
        t.color("font_color", text_light);
        t.color("font_color_shadow", Color(0, 0, 0, 1));
    }
    {
        const TypeItems t = type("TextEdit");
        // tree_bg_png also backs the completion box, Tree, ItemList and GraphEdit. The cache gives
        // them one texture, while each has its own box and so its own margins.
        t.style("normal", texture_box_from_png(tree_bg_png, 3, 3, 3, 3, 0, 0, 0, 0));
        t.style("focus", focus_box);
        t.style("read_only", texture_box_from_png(tree_bg_disabled_png, 4, 4, 4, 4, 0, 0, 0, 0));
        t.style("completion", texture_box_from_png(tree_bg_png, 3, 3, 3, 3, 0, 0, 0, 0));
        t.icon("tab", icon_from_png(tab_png));
        t.icon("space", icon_from_png(space_png));
        t.icon("folded", icon_from_png(arrow_right_png));
        t.icon("fold", icon_from_png(arrow_down_png));
        t.font("font", font);
        // Fully transparent, so filling with it leaves whatever was drawn underneath visible.
        t.color("background_color", Color(0, 0, 0, 0));
        t.color("completion_background_color", Color(0.17f, 0.16f, 0.2f, 1));
        t.color("completion_selected_color", Color(0.26f, 0.26f, 0.27f, 1));
        t.color("completion_existing_color", Color(0.87f, 0.87f, 0.87f, 0.13f));
        t.color("completion_scroll_color", Color(1, 1, 1, 0.29f));
        t.color("completion_font_color", Color(0.67f, 0.67f, 0.67f, 1));
        t.color("font_color", text_regular);
        t.color("font_color_selected", Color(0, 0, 0, 1));
        t.color("font_color_readonly", Color(0.88f, 0.88f, 0.88f, 0.5f));
        t.color("selection_color", selection_grey);
        t.color("mark_color", Color(1, 0.4f, 0.4f, 0.4f));
        t.color("bookmark_color", Color(0.08f, 0.49f, 0.98f, 1));
        t.color("breakpoint_color", Color(0.8f, 0.8f, 0.4f, 0.2f));
        t.color("executing_line_color", Color(0.2f, 0.8f, 0.2f, 0.4f));
        t.color("code_folding_color", Color(0.8f, 0.8f, 0.8f, 0.8f));
        t.color("current_line_color", Color(0.25f, 0.25f, 0.26f, 0.8f));
        t.color("caret_color", text_regular);
        t.color("caret_background_color", Color(0, 0, 0, 1));
        t.color("symbol_color", text_light);
        t.color("brace_mismatch_color", Color(1, 0.2f, 0.2f, 1));
        t.color("line_number_color", Color(0.67f, 0.67f, 0.67f, 0.4f));
        t.color("safe_line_number_color", Color(0.67f, 0.78f, 0.67f, 0.6f));
        t.color("function_color", Color(0.4f, 0.64f, 0.81f, 1));
        t.color("member_variable_color", Color(0.9f, 0.31f, 0.35f, 1));
        t.color("number_color", Color(0.92f, 0.58f, 0.2f, 1));
        t.color("word_highlighted_color", Color(0.8f, 0.9f, 0.9f, 0.15f));
        // A number of lines, not of pixels, and so not scaled; the scroll width below is in pixels
        // and is.
        t.constant("completion_lines", 7);
        t.constant("completion_max_width", 50);
        t.scaled("completion_scroll_width", 6);
        t.scaled("line_spacing", 4);
    }

    // Scroll bars: their arrow icons are one texture that never gets an image.
    Ref<ImageTexture> blank_icon;
    // The same condition as in scaled_png_texture. Without a visual server the Ref stays null, and
    // the six arrow entries are set to null.
    if (VisualServer::get_singleton()) {
        blank_icon.instance();
    }
    // Runs once per orientation with the same images; equal margins on all four sides let one
    // image serve both. The boxes are made anew for each bar, but their textures come from the
    // cache.
    auto scroll_bar = [&](const TypeItems &p_type) {
        p_type.style("scroll", texture_box_from_png(scroll_bg_png, 5, 5, 5, 5, 0, 0, 0, 0));
        p_type.style("scroll_focus", texture_box_from_png(scroll_bg_png, 5, 5, 5, 5, 0, 0, 0, 0));
        p_type.style("grabber", texture_box_from_png(scroll_grabber_png, 5, 5, 5, 5, 2, 2, 2, 2));
        p_type.style("grabber_highlight", texture_box_from_png(scroll_grabber_hl_png, 5, 5, 5, 5, 2, 2, 2, 2));
        p_type.style("grabber_pressed", texture_box_from_png(scroll_grabber_pressed_png, 5, 5, 5, 5, 2, 2, 2, 2));
        const char *arrows[] = {"increment", "increment_highlight", "increment_pressed",
                                "decrement", "decrement_highlight", "decrement_pressed"};
        for (const char *arrow : arrows) {
            p_type.icon(arrow, blank_icon);
        }
    };
    scroll_bar(type("HScrollBar"));
    scroll_bar(type("VScrollBar"));

    {
        const TypeItems t = type("HSlider");
        // The track, the grabber area and its highlight all show the same image, so highlighting
        // changes only the grabber icon. VSlider below follows the same plan with its own images.
        t.style("slider", texture_box_from_png(hslider_bg_png, 4, 4, 4, 4));
        t.style("grabber_area", texture_box_from_png(hslider_bg_png, 4, 4, 4, 4));
        t.style("grabber_area_highlight", texture_box_from_png(hslider_bg_png, 4, 4, 4, 4));
        t.icon("grabber", icon_from_png(hslider_grabber_png));
        t.icon("grabber_highlight", icon_from_png(hslider_grabber_hl_png));
        t.icon("grabber_disabled", icon_from_png(hslider_grabber_disabled_png));
        t.icon("tick", icon_from_png(hslider_tick_png));
    }
    {
        const TypeItems t = type("VSlider");
        t.style("slider", texture_box_from_png(vslider_bg_png, 4, 4, 4, 4));
        t.style("grabber_area", texture_box_from_png(vslider_bg_png, 4, 4, 4, 4));
        t.style("grabber_area_highlight", texture_box_from_png(vslider_bg_png, 4, 4, 4, 4));
        t.icon("grabber", icon_from_png(vslider_grabber_png));
        t.icon("grabber_highlight", icon_from_png(vslider_grabber_hl_png));
        t.icon("grabber_disabled", icon_from_png(vslider_grabber_disabled_png));
        t.icon("tick", icon_from_png(vslider_tick_png));
    }
    type("SpinBox").icon("updown", icon_from_png(updown_png));
    type("ScrollContainer").style("bg", empty_box());
    {
        const TypeItems t = type("WindowDialog");
        // The frame is drawn outside the dialog's rectangle: 24 pixels above for the title and 8,
        // 8 and 6 on the other sides. Each texture margin is 2 larger than its expand margin (10
        // and 8, 26 and 24, 8 and 6), so 2 pixels of border lie inside the rectangle. Keep the
        // pairs in step when changing either; the title height of 20 fits in the upper 24.
        t.style("panel", with_expand_margins(texture_box_from_png(popup_window_png, 10, 26, 10, 8), 8, 24, 8, 6));
        t.scaled("scaleborder_size", 4);
        t.font("title_font", p_large_font);
        t.color("title_color", Color(0, 0, 0, 1));
        t.scaled("title_height", 20);
        t.icon("close", icon_from_png(close_png));
        t.icon("close_highlight", icon_from_png(close_hl_png));
        t.scaled("close_h_ofs", 18);
        t.scaled("close_v_ofs", 18);
    }
    {
        const TypeItems t = type("FileDialog");
        t.icon("parent_folder", icon_from_png(icon_parent_folder_png));
        t.icon("reload", icon_from_png(icon_reload_png));
        t.icon("toggle_hidden", icon_from_png(icon_visibility_png));
        t.icon("folder", icon_from_png(icon_folder_png));
        t.icon("file", icon_from_png(icon_file_png));
        t.color("folder_icon_modulate", text_white);
        t.color("file_icon_modulate", text_white);
        t.color("files_disabled", Color(1, 1, 1, 0.25f));
    }
    type("PopupPanel")
        .style("panel", with_expand_margins(texture_box_from_png(popup_bg_png, 5, 5, 5, 5, 4, 4, 4, 4), 2, 2, 2, 2));
    // One box for both PopupDialog and PopupMenu. PopupPanel has a box of its own with narrower
    // content margins, 4 instead of 10, and an expand margin of 2.
    const Ref<StyleBox> popup_box = texture_box_from_png(popup_bg_png, 4, 4, 4, 4, 10, 10, 10, 10);
    type("PopupDialog").style("panel", popup_box);
    {
        const TypeItems t = type("PopupMenu");
        t.style("panel", popup_box);
        t.style("panel_disabled", texture_box_from_png(popup_bg_disabled_png, 4, 4, 4, 4));
        // Drawn 6 pixels wider at each side and 2 pixels taller at each end than the rectangle it
        // is given, so the highlight reaches beyond the item's text.
        t.style("hover", with_expand_margins(texture_box_from_png(selection_png, 6, 6, 6, 6), 6, 2, 6, 2));
        t.style("separator", texture_box_from_png(vseparator_png, 3, 3, 3, 3));
        // With zero texture margins no part of the image is kept as a fixed border, in contrast to
        // the plain separator above, which keeps 3 pixels on each side.
        t.style("labeled_separator_left", texture_box_from_png(vseparator_png, 0, 0, 0, 0));
        t.style("labeled_separator_right", texture_box_from_png(vseparator_png, 0, 0, 0, 0));
        t.icon("checked", icon_from_png(checked_png));
        t.icon("unchecked", icon_from_png(unchecked_png));
        t.icon("radio_checked", icon_from_png(radio_checked_png));
        t.icon("radio_unchecked", icon_from_png(radio_unchecked_png));
        t.icon("submenu", icon_from_png(submenu_png));
        t.font("font", font);
        t.font("font_separator", font);
        t.color("font_color", text_regular);
        t.color("font_color_accel", Color(0.7f, 0.7f, 0.7f, 0.8f));
        t.color("font_color_disabled", Color(0.4f, 0.4f, 0.4f, 0.8f));
        t.color("font_color_hover", text_regular);
        t.color("font_color_separator", text_regular);
        t.scaled("hseparation", 4);
        t.scaled("vseparation", 4);
    }
    {
        const TypeItems t = type("GraphNode");
        // The content margin at the top equals the texture margin, 24, so the content starts below
        // the title strip of the image. The selected, comment, breakpoint and position frames
        // repeat the same eight numbers, so switching between these boxes does not change the
        // space they take; change them together.
        t.style("frame", texture_box_from_png(graph_node_png, 6, 24, 6, 5, 16, 24, 16, 6));
        t.style("selectedframe", texture_box_from_png(graph_node_selected_png, 6, 24, 6, 5, 16, 24, 16, 6));
        t.style("defaultframe", texture_box_from_png(graph_node_default_png, 4, 4, 4, 4, 6, 4, 4, 4));
        t.style("defaultfocus", texture_box_from_png(graph_node_default_focus_png, 4, 4, 4, 4, 6, 4, 4, 4));
        t.style("comment", texture_box_from_png(graph_node_comment_png, 6, 24, 6, 5, 16, 24, 16, 6));
        t.style("commentfocus", texture_box_from_png(graph_node_comment_focus_png, 6, 24, 6, 5, 16, 24, 16, 6));
        t.style("breakpoint", texture_box_from_png(graph_node_breakpoint_png, 6, 24, 6, 5, 16, 24, 16, 6));
        t.style("position", texture_box_from_png(graph_node_position_png, 6, 24, 6, 5, 16, 24, 16, 6));
        t.scaled("separation", 1);
        t.icon("port", icon_from_png(graph_port_png));
        t.icon("close", icon_from_png(graph_node_close_png));
        t.icon("resizer", icon_from_png(window_resizer_png));
        t.font("title_font", font);
        t.color("title_color", Color(0, 0, 0, 1));
        t.color("close_color", Color(0, 0, 0, 1));
        t.color("resizer_color", Color(0, 0, 0, 1));
        t.scaled("title_offset", 20);
        t.scaled("close_offset", 18);
        t.scaled("port_offset", 3);
    }
    {
        const TypeItems t = type("Tree");
        t.style("bg", texture_box_from_png(tree_bg_png, 4, 4, 4, 5));
        t.style("bg_focus", focus_box);
        t.style("selected", texture_box_from_png(selection_oof_png, 4, 4, 4, 4, 8, 0, 8, 0));
        t.style("selected_focus", texture_box_from_png(selection_png, 4, 4, 4, 4, 8, 0, 8, 0));
        // Both cursor entries are the shared focus box, as is bg_focus, so the cursor looks the
        // same whether or not the tree has focus. Only the selection boxes above differ between
        // the two cases.
        t.style("cursor", focus_box);
        t.style("cursor_unfocused", focus_box);
        t.style("button_pressed", texture_box_from_png(button_pressed_png, 4, 4, 4, 4));
        t.style("title_button_normal", texture_box_from_png(tree_title_png, 4, 4, 4, 4));
        t.style("title_button_pressed", texture_box_from_png(tree_title_pressed_png, 4, 4, 4, 4));
        t.style("title_button_hover", texture_box_from_png(tree_title_png, 4, 4, 4, 4));
        // The very boxes of Button, not copies: restyling those restyles the custom buttons in
        // tree cells too.
        t.style("custom_button", button_normal);
        t.style("custom_button_pressed", button_pressed);
        t.style("custom_button_hover", button_hover);
        t.icon("checked", icon_from_png(checked_png));
        t.icon("unchecked", icon_from_png(unchecked_png));
        t.icon("updown", icon_from_png(tree_updown_png));
        t.icon("select_arrow", icon_from_png(dropdown_png));
        t.icon("arrow", icon_from_png(arrow_down_png));
        t.icon("arrow_collapsed", icon_from_png(arrow_right_png));
        t.font("title_button_font", font);
        t.font("font", font);
        t.color("title_button_color", text_regular);
        t.color("font_color", text_soft);
        t.color("font_color_selected", text_white);
        t.color("guide_color", Color(0, 0, 0, 0.1f));
        t.color("drop_position_color", Color(1, 0.3f, 0.2f, 1));
        t.color("relationship_line_color", Color(0.27f, 0.27f, 0.27f, 1));
        t.color("custom_button_font_highlight", text_light);
        t.scaled("hseparation", 4);
        t.scaled("vseparation", 4);
        t.scaled("item_margin", 12);
        t.scaled("button_margin", 4);
        // This and the next constant act as switches, 0 for off and 1 for on, so they must not be
        // scaled.
        t.constant("draw_relationship_lines", 0);
        t.constant("draw_guides", 1);
        t.constant("scroll_border", 4);
        t.constant("scroll_speed", 12);
    }
    {
        const TypeItems t = type("ItemList");
        t.style("bg", texture_box_from_png(tree_bg_png, 4, 4, 4, 5));
        t.style("bg_focus", focus_box);
        t.constant("hseparation", 4);
        t.constant("vseparation", 2);
        t.constant("icon_margin", 4);
        t.scaled("line_separation", 2);
        t.font("font", font);
        t.color("font_color", text_dim);
        t.color("font_color_selected", text_white);
        t.color("guide_color", Color(0, 0, 0, 0.1f));
        // The same images as the Tree selection, but with 2 pixels of content margin above and
        // below where Tree has none.
        t.style("selected", texture_box_from_png(selection_oof_png, 4, 4, 4, 4, 8, 2, 8, 2));
        t.style("selected_focus", texture_box_from_png(selection_png, 4, 4, 4, 4, 8, 2, 8, 2));
        t.style("cursor", focus_box);
        t.style("cursor_unfocused", focus_box);
    }
    {
        const TypeItems t = type("TabContainer");
        // The current tab is drawn 2 pixels past its rectangle on all sides, while the others grow
        // only sideways, by 3. Their content margin at the top is 6 instead of 4, with 4 at the
        // bottom for all. The bottom texture margin of 1 keeps just one row of the image as border
        // there.
        t.style("tab_fg", with_expand_margins(texture_box_from_png(tab_current_png, 4, 4, 4, 1, 16, 4, 16, 4), 2, 2, 2, 2));
        t.style("tab_bg", with_expand_margins(texture_box_from_png(tab_behind_png, 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 0));
        t.style("tab_disabled",
                with_expand_margins(texture_box_from_png(tab_disabled_png, 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 0));
        t.style("panel",
                with_expand_margins(texture_box_from_png(tab_container_bg_png, 4, 4, 4, 4, 4, 8, 4, 4), 3, 2, 3, 3));
        t.icon("increment", icon_from_png(scroll_button_right_png));
        t.icon("increment_highlight", icon_from_png(scroll_button_right_hl_png));
        t.icon("decrement", icon_from_png(scroll_button_left_png));
        t.icon("decrement_highlight", icon_from_png(scroll_button_left_hl_png));
        t.icon("menu", icon_from_png(tab_menu_png));
        t.icon("menu_highlight", icon_from_png(tab_menu_hl_png));
        t.font("font", font);
        t.color("font_color_fg", text_light);
        t.color("font_color_bg", text_soft);
        t.color("font_color_disabled", text_faded);
        t.scaled("side_margin", 8);
        t.scaled("top_margin", 24);
        // Zero is the same at every scale; a value other than 0 would need scaled(), as the next
        // line has.
        t.constant("label_valign_fg", 0);
        t.scaled("label_valign_bg", 2);
        t.scaled("hseparation", 4);
    }
    {
        const TypeItems t = type("Tabs");
        // The images of TabContainer with smaller vertical content margins, 3 and 2 for the
        // current tab against 4 and 4, which makes for lower tabs. The boxes are separate, so the
        // two types can be adjusted independently.
        t.style("tab_fg", with_expand_margins(texture_box_from_png(tab_current_png, 4, 3, 4, 1, 16, 3, 16, 2), 2, 2, 2, 2));
        t.style("tab_bg", with_expand_margins(texture_box_from_png(tab_behind_png, 5, 4, 5, 1, 16, 5, 16, 2), 3, 3, 3, 3));
        t.style("tab_disabled",
                with_expand_margins(texture_box_from_png(tab_disabled_png, 5, 5, 5, 1, 16, 6, 16, 4), 3, 0, 3, 3));
        t.style("button_pressed", texture_box_from_png(button_pressed_png, 4, 4, 4, 4));
        t.style("button", texture_box_from_png(button_normal_png, 4, 4, 4, 4));
        t.icon("increment", icon_from_png(scroll_button_right_png));
        t.icon("increment_highlight", icon_from_png(scroll_button_right_hl_png));
        t.icon("decrement", icon_from_png(scroll_button_left_png));
        t.icon("decrement_highlight", icon_from_png(scroll_button_left_hl_png));
        t.icon("close", icon_from_png(tab_close_png));
        t.font("font", font);
        t.color("font_color_fg", text_light);
        t.color("font_color_bg", text_soft);
        t.color("font_color_disabled", text_faded);
        t.scaled("top_margin", 24);
        t.constant("label_valign_fg", 0);
        t.scaled("label_valign_bg", 2);
        t.scaled("hseparation", 4);
    }
    {
        const TypeItems t = type("HSeparator");
        // Image and type names cross here: HSeparator uses vseparator_png, as the separators of
        // PopupMenu do, and VSeparator uses hseparator_png. Go by the image, not by its name, when
        // replacing one.
        t.style("separator", texture_box_from_png(vseparator_png, 3, 3, 3, 3));
        t.scaled("separation", 4);
    }
    {
        const TypeItems t = type("VSeparator");
        t.style("separator", texture_box_from_png(hseparator_png, 3, 3, 3, 3));
        t.scaled("separation", 4);
    }
    type("Icons").icon("close", icon_from_png(icons_close_png));
    {
        const TypeItems t = type("Fonts");
        t.font("normal", font);
        // Holds whatever the caller passes as the large font, the same one WindowDialog uses for
        // its title. initialize_theme passes its single font for both, so there the two entries
        // are equal.
        t.font("large", p_large_font);
    }
    {
        const TypeItems t = type("Dialogs");
        t.scaled("margin", 8);
        t.scaled("button_margin", 32);
    }
    {
        const TypeItems t = type("ColorPicker");
        t.scaled("margin", 4);
        t.scaled("sv_width", 256);
        t.scaled("sv_height", 256);
        t.scaled("h_width", 30);
        t.scaled("label_width", 10);
        t.icon("screen_picker", icon_from_png(icon_color_pick_png));
        t.icon("add_preset", icon_from_png(icon_add_png));
        t.icon("color_hue", icon_from_png(color_picker_hue_png));
        t.icon("color_sample", icon_from_png(color_picker_sample_png));
        t.icon("preset_bg", icon_from_png(mini_checkerboard_png));
        t.icon("overbright_indicator", icon_from_png(overbright_indicator_png));
    }
    {
        const TypeItems t = type("ColorPickerButton");
        t.icon("bg", icon_from_png(mini_checkerboard_png));
        button_boxes(t);
        t.font("font", font);
        // Set one by one instead of through button_font_colors, since this button starts from
        // white and darkens to 0.8 when pressed, where the other buttons get lighter.
        t.color("font_color", text_white);
        t.color("font_color_pressed", Color(0.8f, 0.8f, 0.8f, 1));
        t.color("font_color_hover", text_white);
        t.color("font_color_focus", text_white);
        t.color("font_color_disabled", Color(0.9f, 0.9f, 0.9f, 0.3f));
        t.scaled("hseparation", 2);
    }
    {
        const TypeItems t = type("ColorPresetButton");
        Ref<StyleBoxFlat> preset = flat_box(Color(1, 1, 1, 1), 2, 2, 2, 2);
        // Gives the colour patch hard edges. flat_box returns a new box each time, so no other
        // flat box is affected.
        preset->set_anti_aliased(false);
        t.style("preset_fg", preset);
        t.icon("preset_bg_icon", icon_from_png(mini_checkerboard_png));
        t.icon("overbright_indicator", icon_from_png(overbright_indicator_png));
    }
    type("TooltipPanel").style("panel", with_expand_margins(texture_box_from_png(tooltip_bg_png, 4, 4, 4, 4), 4, 4, 4, 4));
    {
        const TypeItems t = type("TooltipLabel");
        t.font("font", font);
        t.color("font_color", Color(0, 0, 0, 1));
        t.color("font_color_shadow", Color(0, 0, 0, 0.1f));
        t.constant("shadow_offset_x", 1);
        t.constant("shadow_offset_y", 1);
    }
    {
        const TypeItems t = type("RichTextLabel");
        t.style("focus", focus_box);
        // Explicit zeros, so the text starts at the very edge of the control, whereas Label leaves
        // its margins unset.
        t.style("normal", empty_box(0, 0, 0, 0));
        // All five variants get the same font, so bold, italic and mono text look like normal text
        // until another theme supplies different fonts.
        t.font("normal_font", font);
        t.font("bold_font", font);
        t.font("italics_font", font);
        t.font("bold_italics_font", font);
        t.font("mono_font", font);
        t.color("default_color", text_white);
        t.color("font_color_selected", selection_grey);
        t.color("selection_color", Color(0.1f, 0.1f, 1, 0.8f));
        t.color("font_color_shadow", Color(0, 0, 0, 0));
        t.scaled("shadow_offset_x", 1);
        t.scaled("shadow_offset_y", 1);
        t.constant("shadow_as_outline", 0);
        t.scaled("line_separation", 1);
        t.scaled("table_hseparation", 3);
        t.scaled("table_vseparation", 3);
    }
    {
        const TypeItems t = type("VSplitContainer");
        t.style("bg", texture_box_from_png(vsplit_bg_png, 1, 1, 1, 1));
        t.icon("grabber", icon_from_png(vsplitter_png));
        t.scaled("separation", 12);
        t.scaled("autohide", 1);
    }
    {
        const TypeItems t = type("HSplitContainer");
        t.style("bg", texture_box_from_png(hsplit_bg_png, 1, 1, 1, 1));
        t.icon("grabber", icon_from_png(hsplitter_png));
        t.scaled("separation", 12);
        t.scaled("autohide", 1);
    }
    type("HBoxContainer").scaled("separation", 4);
    type("VBoxContainer").scaled("separation", 4);
    {
        const TypeItems t = type("MarginContainer");
        t.constant("margin_left", 0);
        t.constant("margin_top", 0);
        t.constant("margin_right", 0);
        t.constant("margin_bottom", 0);
    }
    // These three container types take the same two separations, so they are set in one loop; a
    // type that needs different values has to leave the list.
    const char *grids[] = {"GridContainer", "HFlowContainer", "VFlowContainer"};
    for (const char *grid : grids) {
        type(grid).scaled("hseparation", 4);
        type(grid).scaled("vseparation", 4);
    }
    // The background image of TabContainer with 7 pixels of content margin on each side, in a
    // separate box without expand margins.
    type("PanelContainer").style("panel", texture_box_from_png(tab_container_bg_png, 4, 4, 4, 4, 7, 7, 7, 7));
    {
        const TypeItems t = type("GraphEdit");
        t.icon("minus", icon_from_png(icon_zoom_less_png));
        t.icon("reset", icon_from_png(icon_zoom_reset_png));
        t.icon("more", icon_from_png(icon_zoom_more_png));
        t.icon("snap", icon_from_png(icon_snap_grid_png));
        t.icon("minimap", icon_from_png(icon_grid_minimap_png));
        t.style("bg", texture_box_from_png(tree_bg_png, 4, 4, 4, 5));
        t.color("grid_minor", Color(1, 1, 1, 0.05f));
        t.color("grid_major", Color(1, 1, 1, 0.2f));
        t.color("selection_fill", Color(1, 1, 1, 0.3f));
        t.color("selection_stroke", Color(1, 1, 1, 0.8f));
        t.color("activity", text_white);
        t.scaled("bezier_len_pos", 80);
        t.scaled("bezier_len_neg", 160);
        t.scaled("port_grab_distance_horizontal", 24);
        t.scaled("port_grab_distance_vertical", 26);
    }
    {
        const TypeItems t = type("GraphEditMinimap");
        t.style("bg", flat_box(Color(0.24f, 0.24f, 0.24f, 1), 0, 0, 0, 0));
        // Fill and border are the same grey and differ only in alpha, 0.2 against 0.45, so the
        // border stands out while the graph below shows through both.
        Ref<StyleBoxFlat> camera = flat_box(Color(0.65f, 0.65f, 0.65f, 0.2f), 0, 0, 0, 0);
        camera->set_border_color(Color(0.65f, 0.65f, 0.65f, 0.45f));
        // The border width, like the corner radius of the node box below, is passed on directly
        // and stays the same at every scale.
        camera->set_border_width_all(1);
        t.style("camera", camera);
        Ref<StyleBoxFlat> node = flat_box(Color(1, 1, 1, 1), 0, 0, 0, 0);
        node->set_corner_radius_all(2);
        t.style("node", node);
        // The node resizer turned by half a turn, on a texture of its own with the default flags.
        // A resizer image that did not decode leaves the texture without an image.
        Ref<ImageTexture> resizer;
        if (VisualServer::get_singleton()) {
            resizer.instance();
            const Ref<Texture> source = icon_from_png(window_resizer_png);
            // Read back from a texture that was already scaled, so the turned copy has the right
            // size without scaling it again.
            const Ref<Image> data = source->get_data();
            if (data.is_valid() && !data->is_empty()) {
                // Works on a duplicate, so the flips do not alter the image just read. Going
                // through Variant turns the general resource that duplicate returns into an Image
                // reference; the temporary lives until the end of the statement, long enough for
                // the new reference to take hold.
                Ref<Image> image(Variant(data->duplicate().ptr()));
                // Two mirrorings make a half turn, in either order. In an 8 by 8 image the pixel
                // at (7, 7) goes to (7, 0) and then to (0, 0), which moves the grip to the
                // opposite corner.
                image->flip_y();
                image->flip_x();
                resizer->create_from_image(image, Texture::FLAGS_DEFAULT);
            }
        }
        t.icon("resizer", resizer);
        t.color("resizer_color", Color(1, 1, 1, 0.85f));
    }

    // The icon and the box below show the same image on two textures, since only the box goes
    // through the cache. The box has to be made before the cache pointer is reset.
    r_default_icon = icon_from_png(error_icon_png);
    r_default_style = texture_box_from_png(error_icon_png, 2, 2, 2, 2);
    // The map dies with this function, so the pointer must not outlive it. The textures live on
    // through the style boxes that refer to them.
    png_texture_cache = nullptr;
}

// Registers the settings, builds the default theme and publishes it before it tries the project's
// theme, so a bad theme path still leaves a complete default in place. The settings are read only
// here, which is why they are marked as needing a restart. ProjectSettings must already exist.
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

    // Kept apart from the font finally used, so that the end of the function can still tell
    // whether the project supplied one.
    Ref<Font> custom_font;
    if (!font_path.empty()) {
        // The conversion through Variant also checks the type: a path that loads as something
        // other than a Font gives a null Ref, just like a failed load, and is reported by the same
        // message.
        custom_font = Ref<Font>(Variant(ResourceLoader::load(font_path).ptr()));
        if (custom_font.is_null()) {
            ERR_PRINT("Error loading custom font '" + font_path + "'");
        }
    }

    Ref<Theme> theme;
    theme.instance();
    Ref<Font> font = custom_font;
    // Also reached after a failed load, so a wrong path costs an error message but never leaves
    // the theme without a font. A custom font is used in the size it comes in; the hidpi setting
    // selects only between the built-in ones.
    if (font.is_null()) {
        font = make_builtin_font(hidpi);
    }
    Ref<Texture> default_icon;
    Ref<StyleBox> default_style;
    // Only the scales 1 and 2 occur here, so images are either used as decoded or doubled by hq2x,
    // and the resampling in scaled_png_texture is not reached. The one font serves as both the
    // default and the large font.
    populate_default_theme(theme, font, font, default_icon, default_style, hidpi ? 2.0f : 1.0f);

    Theme::set_default(theme);
    Theme::set_fallback_icon(default_icon);
    Theme::set_fallback_style(default_style);
    Theme::set_fallback_font(font);

    // No custom theme is the normal case and not an error: the default theme and the fallbacks are
    // already published.
    if (theme_path.empty()) {
        return;
    }
    Ref<Theme> project_theme(Variant(ResourceLoader::load(theme_path).ptr()));
    if (project_theme.is_null()) {
        ERR_PRINT("Error loading custom theme '" + theme_path + "'");
        return;
    }
    // Set beside the default theme instead of replacing it; both are held by the Theme class from
    // here on.
    Theme::set_project_default(project_theme);
    // Repeats the earlier call after the project theme is in place, so the custom font is the last
    // fallback font written. Without a custom font the built-in one set above stays.
    if (custom_font.is_valid()) {
        Theme::set_fallback_font(custom_font);
    }
}

// Empties the same five slots that initialize_theme can fill, so the Theme class no longer keeps
// the theme, its textures and its font alive. Objects that are still referenced elsewhere survive
// until those references go. Clearing slots that were never filled just stores null again.
void clear_default_theme() {
    Theme::set_project_default(Ref<Theme>());
    Theme::set_default(Ref<Theme>());
    Theme::set_fallback_icon(Ref<Texture>());
    Theme::set_fallback_style(Ref<StyleBox>());
    Theme::set_fallback_font(Ref<Font>());
}
