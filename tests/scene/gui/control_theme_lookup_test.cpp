// Controls keep the list of theme types they search; it must follow every change that alters it:
// the control's own variation, and variations marked or cleared in the default theme afterwards.
#include <gtest/gtest.h>

#include "scene/gui/control.h"
#include "scene/resources/theme.h"
#include "tests/scene/scene_test_utils.h"

namespace {

using ControlThemeLookupTest = SceneTreeTest;

TEST_F(ControlThemeLookupTest, LookupsFollowVariationsChangedAfterTheFirstLookup) {
    Control *control = memnew(Control);
    root()->add_child(control);
    Ref<Theme> theme;
    theme.instance();
    theme->set_constant("gap", "Control", 3);
    theme->set_constant("gap", "Fancy", 7);
    theme->set_constant("only", "Panel", 11);
    control->set_theme(theme);
    EXPECT_EQ(control->get_constant("gap"), 3);
    control->set_theme_type_variation("Fancy");
    EXPECT_EQ(control->get_constant("gap"), 7);
    EXPECT_EQ(control->get_constant("only"), 0);
    EXPECT_EQ(control->get_constant("only", "Fancy"), 0);

    // Fancy becomes a variation of Panel in the default theme: both the control's own list and the
    // list for the named type now pass through Panel.
    const Ref<Theme> default_theme = Theme::get_default();
    ASSERT_TRUE(default_theme.is_valid());
    default_theme->set_type_variation("Fancy", "Panel");
    EXPECT_EQ(control->get_constant("only"), 11);
    EXPECT_EQ(control->get_constant("only", "Fancy"), 11);
    default_theme->clear_type_variation("Fancy");
    EXPECT_EQ(control->get_constant("only"), 0);
    EXPECT_EQ(control->get_constant("only", "Fancy"), 0);

    control->set_theme_type_variation(StringName());
    EXPECT_EQ(control->get_constant("gap"), 3);
}

} // namespace
