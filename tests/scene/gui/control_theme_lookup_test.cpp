// Controls keep the list of theme types they search, and the colours and constants they found;
// both must follow every change that alters an answer, at once (before any message-queue flush):
// the control's own variation and overrides, variations marked or cleared in the default theme,
// items of any theme on the owner chain (muted changes too), themes set, and parents changed
// anywhere on the chain.
#include <gtest/gtest.h>

#include <functional>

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

// An outer control with a theme, a control below it with a theme of its own that lacks the items,
// and a leaf below that: the leaf finds its items in the outer theme, through the middle owner's
// parent. A second themed control stands beside the outer one.
struct LookupChain {
    Control *outer = memnew(Control);
    Control *middle = memnew(Control);
    Control *leaf = memnew(Control);
    Control *beside = memnew(Control);
    Ref<Theme> outer_theme;
    Ref<Theme> middle_theme;
    Ref<Theme> beside_theme;

    // Outside the tree when p_root is null: then nothing enters or leaves the canvas.
    explicit LookupChain(Node *p_root) {
        outer_theme.instance();
        middle_theme.instance();
        beside_theme.instance();
        outer_theme->set_constant("probe_gap", "Control", 1);
        outer_theme->set_color("probe_tint", "Control", Color(1, 0, 0));
        outer_theme->set_constant("probe_gap", "Fancy", 7);
        beside_theme->set_constant("probe_gap", "Control", 2);
        beside_theme->set_color("probe_tint", "Control", Color(0, 0, 1));
        outer->set_theme(outer_theme);
        middle->set_theme(middle_theme);
        beside->set_theme(beside_theme);
        outer->add_child(middle);
        middle->add_child(leaf);
        if (p_root) {
            p_root->add_child(outer);
            p_root->add_child(beside);
        }
    }
};

struct LookupChange {
    const char *what;
    std::function<void(LookupChain &)> change;
    int gap;     // the leaf's "probe_gap" afterwards
    Color tint;  // the leaf's "probe_tint" afterwards
    bool in_tree = true;
};

TEST_F(ControlThemeLookupTest, KeptAnswersFollowEveryChangeThatAltersThem) {
    const Color red(1, 0, 0), none(0, 0, 0, 1);
    static const Color blue(0, 0, 1);
    const LookupChange changes[] = {
        {"an item set in the middle theme",
         [](LookupChain &c) { c.middle_theme->set_constant("probe_gap", "Control", 5); }, 5, red},
        {"an item set while the theme's changes are muted",
         [](LookupChain &c) {
             c.outer_theme->set_changes_muted(true);
             c.outer_theme->set_constant("probe_gap", "Control", 6);
             c.outer_theme->set_color("probe_tint", "Control", blue);
             c.outer_theme->set_changes_muted(false);
         },
         6, blue},
        {"an item renamed", [](LookupChain &c) { c.outer_theme->rename_constant("probe_gap", "other", "Control"); }, 0,
         red},
        {"an item cleared", [](LookupChain &c) { c.outer_theme->clear_color("probe_tint", "Control"); }, 1, none},
        {"the middle theme copied from another",
         [](LookupChain &c) { c.middle_theme->copy_theme(c.beside_theme); }, 2, blue},
        {"a type removed", [](LookupChain &c) { c.outer_theme->remove_type("Control"); }, 0, none},
        {"overrides added",
         [](LookupChain &c) {
             c.leaf->add_constant_override("probe_gap", 9);
             c.leaf->add_color_override("probe_tint", blue);
         },
         9, blue},
        {"overrides added and removed",
         [](LookupChain &c) {
             c.leaf->add_constant_override("probe_gap", 9);
             EXPECT_EQ(c.leaf->get_constant("probe_gap"), 9);
             c.leaf->remove_constant_override("probe_gap");
         },
         1, red},
        {"another theme on the outer control", [](LookupChain &c) { c.outer->set_theme(c.beside_theme); }, 2, blue},
        {"no theme on the outer control", [](LookupChain &c) { c.outer->set_theme(Ref<Theme>()); }, 0, none},
        // The middle control keeps its own theme, so nothing is propagated to the leaf: only its
        // owner's parent changed.
        {"the middle owner moved under another control",
         [](LookupChain &c) {
             c.outer->remove_child(c.middle);
             c.beside->add_child(c.middle);
         },
         2, blue},
        {"the middle owner taken out of the tree", [](LookupChain &c) { c.outer->remove_child(c.middle); }, 0, none},
        // Outside the tree no owner changes either: the parent alone tells.
        {"the middle owner moved outside the tree",
         [](LookupChain &c) {
             c.outer->remove_child(c.middle);
             c.beside->add_child(c.middle);
         },
         2, blue, false},
        {"a variation set on the leaf", [](LookupChain &c) { c.leaf->set_theme_type_variation("Fancy"); }, 7, red},
        {"a project theme that holds the items",
         [](LookupChain &c) {
             c.outer->set_theme(Ref<Theme>());
             EXPECT_EQ(c.leaf->get_constant("probe_gap"), 0);
             Ref<Theme> project;
             project.instance();
             project->set_constant("probe_gap", "Control", 4);
             Theme::set_project_default(project);
         },
         4, none},
        {"another default theme",
         [](LookupChain &c) {
             c.outer->set_theme(Ref<Theme>());
             EXPECT_EQ(c.leaf->get_constant("probe_gap"), 0);
             Ref<Theme> replacement;
             replacement.instance();
             replacement->set_constant("probe_gap", "Control", 8);
             Theme::set_default(replacement);
         },
         8, none},
    };
    const Ref<Theme> old_project = Theme::get_project_default();
    const Ref<Theme> old_default = Theme::get_default();
    for (const LookupChange &change : changes) {
        SCOPED_TRACE(change.what);
        LookupChain chain(change.in_tree ? root() : nullptr);
        ASSERT_EQ(chain.leaf->get_constant("probe_gap"), 1);
        ASSERT_EQ(chain.leaf->get_color("probe_tint"), red);
        change.change(chain);
        EXPECT_EQ(chain.leaf->get_constant("probe_gap"), change.gap);
        EXPECT_EQ(chain.leaf->get_color("probe_tint"), change.tint);
        // Asked again, from what was kept.
        EXPECT_EQ(chain.leaf->get_constant("probe_gap"), change.gap);
        Theme::set_project_default(old_project);
        Theme::set_default(old_default);
        const bool middle_alone = chain.middle->get_parent() == nullptr;
        memdelete(chain.outer);
        memdelete(chain.beside);
        if (middle_alone) {
            memdelete(chain.middle);
        }
    }
}

} // namespace
