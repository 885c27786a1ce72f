#include "scene/resources/default_theme/default_theme.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/templates/set.h"
#include "core/object/message_queue.h"
#include "scene/gui/button.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(DefaultThemeTest, InstalledAtRegistrationWithItsFallbacks) {
    const Ref<Theme> theme = Theme::get_default();
    ASSERT_TRUE(theme.is_valid());
    EXPECT_TRUE(Theme::get_project_default().is_null());
    EXPECT_EQ(theme->get_color("font_color", "Label"), Color(1, 1, 1, 1));
    EXPECT_EQ(theme->get_constant("line_spacing", "Label"), 3);
    EXPECT_EQ(theme->get_constant("table_hseparation", "RichTextLabel"), 3);
    EXPECT_EQ(theme->get_color("selection_color", "RichTextLabel"), Color(0.1f, 0.1f, 1, 0.8f));
    const Ref<Font> font = theme->get_font("font", "Label");
    ASSERT_TRUE(font.is_valid());
    EXPECT_EQ(font->get_height(), 14);
    EXPECT_EQ(font->get_ascent(), 11);
    EXPECT_EQ(theme->get_default_font(), font);

    // The shared focus box: texture margins 5, content margins 4, expand margins 1.
    Ref<StyleBoxTexture> focus(Variant(theme->get_stylebox("focus", "RichTextLabel").ptr()));
    ASSERT_TRUE(focus.is_valid());
    EXPECT_EQ(focus->get_margin_size(MARGIN_LEFT), 5);
    EXPECT_EQ(focus->get_margin(MARGIN_TOP), 4);
    EXPECT_EQ(focus->get_expand_margin_size(MARGIN_BOTTOM), 1);
    // The Label's normal box has unset content margins: the empty box's own 0.
    EXPECT_EQ(theme->get_stylebox("normal", "Label")->get_minimum_size(), Size2(0, 0));

    // A missing item of any theme reads as the installed fallbacks.
    Ref<Theme> other;
    other.instance();
    EXPECT_EQ(other->get_font("x", "y"), font);
    EXPECT_TRUE(other->get_stylebox("x", "y").is_valid());
    EXPECT_TRUE(other->get_icon("x", "y").is_valid());
}

// Records of the committed table (default_font_data.cpp): code, atlas x, y, width, height,
// vertical offset, horizontal offset, advance.
TEST(DefaultThemeTest, TheBuiltInFontsMeasureByTheirGlyphTables) {
    const Ref<BitmapFont> small = make_builtin_font(false);
    const Ref<BitmapFont> large = make_builtin_font(true);
    EXPECT_EQ(small->get_character_count(), 191);
    EXPECT_EQ(large->get_character_count(), 191);
    EXPECT_FALSE(small->has_char(127));
    EXPECT_FALSE(small->has_char(159));
    EXPECT_TRUE(small->has_char(160));
    EXPECT_TRUE(small->has_char(255));
    EXPECT_EQ(small->get_height(), 14);
    EXPECT_EQ(small->get_ascent(), 11);
    EXPECT_EQ(large->get_height(), 25);
    EXPECT_EQ(large->get_ascent(), 19);

    // One page each, the decoded atlas, with mipmaps, repeat and filtering.
    ASSERT_EQ(small->get_texture_count(), 1);
    ASSERT_EQ(large->get_texture_count(), 1);
    EXPECT_EQ(small->get_texture(0)->get_size(), Size2(128, 256));
    EXPECT_EQ(large->get_texture(0)->get_size(), Size2(256, 512));
    EXPECT_EQ(small->get_texture(0)->get_flags(), uint32_t(Texture::FLAGS_DEFAULT));

    // Small O {79, 46, 71, 9, 9, 2, 0, 9}, K {75, 12, 71, 8, 9, 2, 1, 8}, a 7, b 8, c 7; large O 17,
    // K 14.
    EXPECT_EQ(small->get_string_size("OK"), Size2(17, 14));
    EXPECT_EQ(small->get_string_size("abc"), Size2(22, 14));
    EXPECT_EQ(large->get_string_size("OK"), Size2(31, 25));
    EXPECT_EQ(small->get_char_tx_uv_rect('O', 0, false), Rect2(46, 71, 9, 9));
    EXPECT_EQ(small->get_char_tx_offset('K', 0, false), Vector2(1, 2));
}

class DefaultThemeTextTest : public SceneTreeTest {};

TEST_F(DefaultThemeTextTest, LabelsAndButtonsMeasureAndDrawTheBuiltInGlyphs) {
    Label *label = memnew(Label("Hi"));
    root()->add_child(label);
    // H {72, 1, 71, 7, 9, 2, 1, 9}, i {105, 29, 81, 2, 9, 2, 1, 3}.
    EXPECT_EQ(label->get_minimum_size(), Size2(12, 14));
    Button *button = memnew(Button("OK"));
    root()->add_child(button);
    EXPECT_EQ(button->get_minimum_size(), Size2(12 + 17, 6 + 14)); // "normal" margins 6, 3, 6, 3

    // The pen starts at the top left with the baseline 11 down; each glyph is its atlas rectangle,
    // moved by its offsets (a line's top is the baseline less the ascent).
    MessageQueue::get_singleton()->flush();
    const RID page = label->get_font("font")->get_char_texture('H', 0, false);
    ASSERT_TRUE(page.is_valid());
    std::vector<const RasterizerCanvas::Item::CommandRect *> glyphs;
    for (const RasterizerCanvas::Item::CommandRect *rect : rect_commands(label)) {
        if (rect->texture == page) {
            glyphs.push_back(rect);
        }
    }
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0]->source, Rect2(1, 71, 7, 9));
    EXPECT_EQ(glyphs[0]->rect, Rect2(1, 2, 7, 9));
    EXPECT_EQ(glyphs[1]->source, Rect2(29, 81, 2, 9));
    EXPECT_EQ(glyphs[1]->rect, Rect2(9 + 1, 2, 2, 9));
}

TEST(DefaultThemeTest, ControlsFindTheDefaultItems) {
    Control *c = memnew(Control);
    EXPECT_EQ(c->get_color("font_color", "Label"), Color(1, 1, 1, 1));
    EXPECT_EQ(c->get_constant("line_spacing", "Label"), 3);
    EXPECT_TRUE(c->get_theme_default_font().is_valid());
    memdelete(c);
}

// Builds a fresh default theme at p_scale beside the installed one.
struct BuiltTheme {
    Ref<Theme> theme;
    Ref<Texture> icon;
    Ref<StyleBox> style;
    explicit BuiltTheme(float p_scale) {
        theme.instance();
        const Ref<Font> font = make_builtin_font(false);
        populate_default_theme(theme, font, font, icon, style, p_scale);
    }
    Ref<StyleBoxTexture> texture_box(const char *p_name, const char *p_type) const {
        return Ref<StyleBoxTexture>(Variant(theme->get_stylebox(p_name, p_type).ptr()));
    }
};

int count_items(const Ref<Theme> &p_theme, int *r_types) {
    Set<String> types;
    const PoolStringArray kinds[] = {p_theme->get_color_types(), p_theme->get_constant_types(),
                                     p_theme->get_font_types(), p_theme->get_icon_types(),
                                     p_theme->get_stylebox_types()};
    for (const PoolStringArray &names : kinds) {
        for (int i = 0; i < names.size(); i++) {
            types.insert(names[i]);
        }
    }
    int items = 0;
    for (const Set<String>::Element *e = types.front(); e; e = e->next()) {
        List<StringName> list;
        p_theme->get_color_list(e->get(), &list);
        p_theme->get_constant_list(e->get(), &list);
        p_theme->get_font_list(e->get(), &list);
        p_theme->get_icon_list(e->get(), &list);
        p_theme->get_stylebox_list(e->get(), &list);
        items += list.size();
    }
    *r_types = types.size();
    return items;
}

TEST(DefaultThemeTest, EveryTypeAndItemIsThere) {
    const BuiltTheme built(1);
    int types = 0;
    EXPECT_EQ(count_items(built.theme, &types), 449);
    EXPECT_EQ(types, 50);
    // The installed theme is the same build.
    EXPECT_EQ(count_items(Theme::get_default(), &types), 449);
    // Names the table does not hold are not there.
    EXPECT_FALSE(built.theme->has_icon("icon", "Button"));
    EXPECT_EQ(built.theme->get_color("font_color_disabled", "ToolButton"), Color(0.9f, 0.95f, 1, 0.3f));
    EXPECT_EQ(built.theme->get_color("font_color_disabled", "MenuButton"), Color(1, 1, 1, 0.3f));
    EXPECT_EQ(built.theme->get_color("font_color_disabled", "Button"), Color(0.9f, 0.9f, 0.9f, 0.2f));
    EXPECT_EQ(built.theme->get_color("font_color", "Tree"), Color(0.69f, 0.69f, 0.69f, 1));
    EXPECT_EQ(built.theme->get_font("large", "Fonts"), built.theme->get_default_font());
}

TEST(DefaultThemeTest, ScaledConstantsGrowWithTheScaleAndPlainOnesDoNot) {
    struct Case {
        float scale;
        int item_margin, sv_width, button_margin, three_s;
    };
    const Case cases[] = {{1, 12, 256, 32, 3}, {2, 24, 512, 64, 6}, {1.5f, 18, 384, 48, 4}, {0.5f, 6, 128, 16, 1}};
    for (const Case &c : cases) {
        const BuiltTheme built(c.scale);
        EXPECT_EQ(built.theme->get_constant("item_margin", "Tree"), c.item_margin) << c.scale;
        EXPECT_EQ(built.theme->get_constant("sv_width", "ColorPicker"), c.sv_width) << c.scale;
        EXPECT_EQ(built.theme->get_constant("button_margin", "Dialogs"), c.button_margin) << c.scale;
        EXPECT_EQ(built.theme->get_constant("line_spacing", "Label"), c.three_s) << c.scale;
        EXPECT_EQ(built.theme->get_constant("scroll_speed", "Tree"), 12) << c.scale;
        EXPECT_EQ(built.theme->get_constant("completion_lines", "TextEdit"), 7) << c.scale;
    }
}

TEST(DefaultThemeTest, MarginsAndImagesFollowTheScale) {
    struct Case {
        float scale;
        int icon_size; // of a 16 x 16 image
    };
    const Case cases[] = {{1, 16}, {2, 32}, {1.5f, 24}, {0.5f, 8}};
    for (const Case &c : cases) {
        const BuiltTheme built(c.scale);
        const Ref<StyleBoxTexture> normal = built.texture_box("normal", "Button");
        ASSERT_TRUE(normal.is_valid());
        EXPECT_EQ(normal->get_margin_size(MARGIN_RIGHT), 4 * c.scale);
        EXPECT_EQ(normal->get_default_margin(MARGIN_LEFT), 6 * c.scale);
        EXPECT_EQ(normal->get_expand_margin_size(MARGIN_TOP), 2 * c.scale);
        EXPECT_EQ(normal->get_texture()->get_size(), Size2(c.icon_size, c.icon_size)) << c.scale;
        EXPECT_EQ(built.theme->get_icon("checked", "CheckBox")->get_size(), Size2(c.icon_size, c.icon_size));
        // Unset content margins stay negative: the box's own margin applies.
        EXPECT_LT(built.texture_box("normal", "LineEdit")->get_default_margin(MARGIN_TOP), 0) << c.scale;
    }
    const BuiltTheme built(1);
    EXPECT_EQ(built.theme->get_icon("color_sample", "ColorPicker")->get_size(), Size2(256, 20));
    EXPECT_EQ(built.theme->get_icon("on", "CheckButton")->get_size(), Size2(64, 32));
}

// The texture's image, locked for reading pixels.
Ref<Image> image_of(const Ref<Texture> &p_texture) {
    const Ref<Image> image = p_texture.is_valid() ? p_texture->get_data() : Ref<Image>();
    if (image.is_valid()) {
        image->lock();
    }
    return image;
}

std::vector<uint8_t> bytes_of(const Ref<Image> &p_image) {
    const PoolVector<uint8_t> data = p_image->get_data();
    const PoolVector<uint8_t>::Read r = data.read();
    return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

TEST(DefaultThemeTest, BoxesAndIconsDrawTheirImages) {
    const BuiltTheme one(1);
    // The button box: a filled rounded square, its corner pixel left partly clear.
    const Ref<Image> button = image_of(one.texture_box("normal", "Button")->get_texture());
    ASSERT_TRUE(button.is_valid());
    ASSERT_EQ(button->get_size(), Size2(16, 16));
    EXPECT_EQ(button->get_pixel(8, 8).a, 1);
    EXPECT_LT(button->get_pixel(0, 0).a, 1);
    // The focus box is a rim: opaque at the edge's middle, clear inside.
    const Ref<Image> focus = image_of(one.texture_box("focus", "LineEdit")->get_texture());
    ASSERT_TRUE(focus.is_valid());
    EXPECT_EQ(focus->get_size(), Size2(12, 12));
    EXPECT_GT(focus->get_pixel(0, 6).a, 0.5f);
    EXPECT_EQ(focus->get_pixel(6, 6).a, 0);
    // The check mark differs from the empty box.
    const Ref<Image> checked = image_of(one.theme->get_icon("checked", "CheckBox"));
    const Ref<Image> unchecked = image_of(one.theme->get_icon("unchecked", "CheckBox"));
    ASSERT_TRUE(checked.is_valid() && unchecked.is_valid());
    EXPECT_NE(bytes_of(checked), bytes_of(unchecked));

    // Scale 2 is hq2x of the image as decoded; 1.5 resamples that to 24 x 24.
    Ref<Image> doubled(Variant(button->duplicate().ptr()));
    doubled->convert(Image::FORMAT_RGBA8);
    doubled->expand_x2_hq2x();
    const Ref<Image> at_two = image_of(BuiltTheme(2).texture_box("normal", "Button")->get_texture());
    ASSERT_TRUE(at_two.is_valid());
    EXPECT_EQ(at_two->get_size(), Size2(32, 32));
    EXPECT_EQ(bytes_of(at_two), bytes_of(doubled));
    EXPECT_EQ(image_of(BuiltTheme(1.5f).texture_box("normal", "Button")->get_texture())->get_size(), Size2(24, 24));

    // The minimap resizer is the node resizer turned by half a turn (the grip sits in one corner).
    const Ref<Image> node = image_of(one.theme->get_icon("resizer", "GraphNode"));
    const Ref<Image> minimap = image_of(one.theme->get_icon("resizer", "GraphEditMinimap"));
    ASSERT_TRUE(node.is_valid() && minimap.is_valid());
    // A grip line runs along x + y = 26 by the bottom right corner; the top left is clear.
    EXPECT_GT(node->get_pixel(12, 13).a, 0);
    EXPECT_EQ(node->get_pixel(3, 2).a, 0);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            ASSERT_EQ(minimap->get_pixel(x, y), node->get_pixel(15 - x, 15 - y)) << x << ", " << y;
        }
    }
}

TEST(DefaultThemeTest, SharedObjectsAndSharedTextures) {
    const BuiltTheme built(1);
    const Ref<Theme> &t = built.theme;
    // One object under several items.
    EXPECT_EQ(t->get_stylebox("normal", "MenuButton"), t->get_stylebox("normal", "Button"));
    EXPECT_EQ(t->get_stylebox("normal", "ColorPickerButton"), t->get_stylebox("normal", "Button"));
    EXPECT_EQ(t->get_stylebox("custom_button_hover", "Tree"), t->get_stylebox("hover", "Button"));
    EXPECT_EQ(t->get_stylebox("panel", "PopupMenu"), t->get_stylebox("panel", "PopupDialog"));
    EXPECT_EQ(t->get_stylebox("hover_pressed", "CheckBox"), t->get_stylebox("normal", "CheckBox"));
    t->get_stylebox("focus", "LineEdit")->set_default_margin(MARGIN_LEFT, 9);
    EXPECT_EQ(t->get_stylebox("cursor", "Tree")->get_default_margin(MARGIN_LEFT), 9);
    // The focus box took its content margins while the check box items were made.
    EXPECT_EQ(t->get_stylebox("focus", "LinkButton")->get_default_margin(MARGIN_TOP), 4);

    // Two boxes of one image draw one texture; icons never share.
    const Ref<StyleBoxTexture> button = built.texture_box("normal", "Button");
    const Ref<StyleBoxTexture> tool = built.texture_box("hover", "ToolButton");
    EXPECT_NE(button, tool);
    EXPECT_EQ(tool->get_default_margin(MARGIN_TOP), 4);
    EXPECT_EQ(button->get_texture(), tool->get_texture());
    EXPECT_NE(t->get_icon("checked", "CheckBox"), t->get_icon("checked", "PopupMenu"));

    // The twelve scroll bar arrows are one texture without an image.
    const Ref<Texture> blank = t->get_icon("increment", "HScrollBar");
    ASSERT_TRUE(blank.is_valid());
    EXPECT_EQ(blank, t->get_icon("decrement_pressed", "VScrollBar"));
    EXPECT_EQ(blank->get_size(), Size2(0, 0));

    // Edge cases of the tab boxes' expand margins.
    EXPECT_EQ(built.texture_box("tab_disabled", "Tabs")->get_expand_margin_size(MARGIN_BOTTOM), 3);
    EXPECT_EQ(built.texture_box("tab_disabled", "TabContainer")->get_expand_margin_size(MARGIN_BOTTOM), 0);

    // Flat boxes of the minimap.
    const Ref<StyleBoxFlat> camera(Variant(t->get_stylebox("camera", "GraphEditMinimap").ptr()));
    ASSERT_TRUE(camera.is_valid());
    EXPECT_EQ(camera->get_border_width(MARGIN_LEFT), 1);
    EXPECT_EQ(camera->get_default_margin(MARGIN_LEFT), 0);
    const Ref<ImageTexture> resizer(Variant(t->get_icon("resizer", "GraphEditMinimap").ptr()));
    ASSERT_TRUE(resizer.is_valid());
    EXPECT_EQ(resizer->get_flags(), uint32_t(Texture::FLAGS_DEFAULT));
    EXPECT_EQ(resizer->get_size(), Size2(16, 16));

    // The fallbacks: an icon and a box of their own image, texture margins 2.
    ASSERT_TRUE(built.icon.is_valid());
    EXPECT_EQ(built.icon->get_size(), Size2(16, 16));
    const Ref<StyleBoxTexture> fallback(Variant(built.style.ptr()));
    ASSERT_TRUE(fallback.is_valid());
    EXPECT_EQ(fallback->get_margin_size(MARGIN_TOP), 2);
}

} // namespace
