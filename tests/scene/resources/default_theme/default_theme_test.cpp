#include "scene/resources/default_theme/default_theme.h"

#include <gtest/gtest.h>

#include "scene/gui/control.h"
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

TEST(DefaultThemeTest, HidpiDoublesTheBuiltInFont) {
    const Ref<BitmapFont> small = make_builtin_font(false);
    const Ref<BitmapFont> large = make_builtin_font(true);
    EXPECT_EQ(small->get_character_count(), 191);
    EXPECT_EQ(large->get_height(), 25);
    EXPECT_EQ(large->get_ascent(), 19);
    EXPECT_FALSE(small->has_char(127));
    EXPECT_TRUE(small->has_char(160));
    EXPECT_EQ(small->get_string_size("abc"), Size2(24, 14));
}

TEST(DefaultThemeTest, ControlsFindTheDefaultItems) {
    Control *c = memnew(Control);
    EXPECT_EQ(c->get_color("font_color", "Label"), Color(1, 1, 1, 1));
    EXPECT_EQ(c->get_constant("line_spacing", "Label"), 3);
    EXPECT_TRUE(c->get_theme_default_font().is_valid());
    memdelete(c);
}

} // namespace
