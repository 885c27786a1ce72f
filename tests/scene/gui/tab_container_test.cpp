#include "scene/gui/tab_container.h"

#include <gtest/gtest.h>

#include "scene/gui/popup.h"
#include "scene/resources/font.h"
#include "tests/scene/gui/tab_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Default theme of the container: "tab_fg" content margins 16, 4, 16, 4 (minimum 32 x 8), "tab_bg"
// and "tab_disabled" 16, 6, 16, 4 (32 x 10), "panel" 4, 8, 4, 4 (8 x 12), "side_margin" 8,
// "hseparation" 4, 16-pixel "menu", "increment" and "decrement" icons. The header is 10 + 14 = 24
// high, and in the cell font a tab with a three-letter title is 24 + 32 = 56 wide.
class TabContainerTest : public TabTest {
protected:
    TabContainer *container(const Size2 &p_size, std::initializer_list<const char *> p_pages) {
        TabContainer *c = memnew(TabContainer);
        c->add_font_override("font", cell_font());
        c->set_size(p_size);
        root()->add_child(c);
        listen(c, {"tab_changed", "tab_selected", "pre_popup_pressed"});
        for (const char *name : p_pages) {
            page(c, name);
        }
        flush(); // the deferred repaint and the first draw
        take();
        return c;
    }
    static Control *page(Node *p_parent, const char *p_name) {
        Control *p = memnew(Control);
        p->set_name(p_name);
        p_parent->add_child(p);
        return p;
    }
    static std::vector<int> hits(const TabContainer *p_container, std::initializer_list<float> p_xs, float p_y = 5) {
        std::vector<int> out;
        for (float x : p_xs) {
            out.push_back(p_container->get_tab_idx_at_point(Vector2(x, p_y)));
        }
        return out;
    }
    static Dictionary drag(const TabContainer *p_from, int p_tab) {
        Dictionary data;
        data["type"] = "tabc_element";
        data["tabc_element"] = p_tab;
        data["from_path"] = p_from->get_path();
        return data;
    }
};

TEST_F(TabContainerTest, PagesAreTheControlChildrenThatAreNotTopLevel) {
    TabContainer *c = container(Size2(300, 200), {});
    Node *plain = memnew(Node);
    c->add_child(plain);
    Control *top = memnew(Control);
    top->set_as_toplevel(true);
    c->add_child(top);
    EXPECT_EQ(take(), Strings());
    Control *a = page(c, "A");
    EXPECT_EQ(take(), Strings({"tab_changed(0)"})); // the first page
    Control *b = page(c, "B");
    EXPECT_EQ(take(), Strings()); // later ones change nothing
    EXPECT_EQ(c->get_tab_count(), 2);
    EXPECT_EQ(c->get_tab_control(1), b);
    EXPECT_EQ(c->get_current_tab_control(), a);

    ReportCounter reports;
    EXPECT_EQ(c->get_tab_control(-1), nullptr);
    EXPECT_EQ(c->get_tab_control(2), nullptr);
    EXPECT_EQ(reports.count(), 0);

    flush();
    EXPECT_TRUE(a->is_visible());
    EXPECT_FALSE(b->is_visible());
    EXPECT_TRUE(top->is_visible()); // never shown or hidden by the container
    EXPECT_EQ(c->get_tab_title(1), "B"); // the node name until a title is set
    c->set_tab_title(1, "Second");
    EXPECT_EQ(c->get_tab_title(1), "Second");
    EXPECT_EQ(String(b->get_meta("_tab_name")), "Second");
}

TEST_F(TabContainerTest, TheCurrentPageFillsThePanelBelowTheHeader) {
    TabContainer *c = container(Size2(300, 200), {"A", "B"});
    Control *a = c->get_tab_control(0);
    EXPECT_EQ(a->get_rect(), Rect2(4, 32, 292, 164)); // header 24 + panel top 8; panel 4 at the sides and bottom

    // An icon taller than the font raises the header, also on a page that is not current.
    c->set_tab_icon(1, texture(10, 20));
    c->set_current_tab(0);
    EXPECT_EQ(a->get_rect(), Rect2(4, 38, 292, 158));

    c->set_tabs_visible(false);
    c->set_current_tab(0);
    EXPECT_EQ(a->get_rect(), Rect2(4, 8, 292, 188)); // only the panel's top margin
}

TEST_F(TabContainerTest, MinimumSize) {
    TabContainer *c = container(Size2(300, 200), {"A", "B"});
    c->get_tab_control(0)->set_custom_minimum_size(Size2(50, 40));
    c->get_tab_control(1)->set_custom_minimum_size(Size2(100, 10));
    EXPECT_EQ(c->get_minimum_size(), Size2(50 + 8, 40 + 24 + 12)); // the shown page only
    c->set_use_hidden_tabs_for_min_size(true);
    EXPECT_EQ(c->get_minimum_size(), Size2(100 + 8, 40 + 24 + 12));
    c->set_tabs_visible(false);
    EXPECT_EQ(c->get_minimum_size(), Size2(100 + 8, 40 + 12));
}

// Three 56-pixel tabs in a 284-pixel header (300 less two side margins of 8).
TEST_F(TabContainerTest, HitTestByAlignment) {
    TabContainer *c = container(Size2(300, 200), {"One", "Two", "Six"});
    EXPECT_EQ(c->get_tabs_offset(), 66); // 284 / 2 + 8 - 168 / 2
    EXPECT_EQ(hits(c, {65, 66, 121, 122, 233, 234}), std::vector<int>({-1, 0, 0, 1, 2, -1}));
    EXPECT_EQ(c->get_tab_idx_at_point(Vector2(100, 24)), 0);
    EXPECT_EQ(c->get_tab_idx_at_point(Vector2(100, 25)), -1); // below the header
    c->set_tab_align(TabContainer::ALIGN_LEFT);
    flush();
    EXPECT_EQ(c->get_tabs_offset(), 8);
    c->set_tab_align(TabContainer::ALIGN_RIGHT);
    flush();
    EXPECT_EQ(c->get_tabs_offset(), 124); // 8 + 284 - 168
}

TEST_F(TabContainerTest, TabWidthsFromTitlesIconsAndStyles) {
    Ref<BitmapFont> font;
    font.instance();
    font->add_char('x', -1, Rect2(0, 0, 10.225f, 14), Size2(), 10.225f); // four make 40.9
    font->add_char('y', -1, Rect2(0, 0, 8, 14), Size2(), 8);
    font->set_height(14);
    font->set_ascent(11);
    TabContainer *c = container(Size2(400, 200), {"yyy", "yyy", "yyy"});
    c->add_font_override("font", font);
    c->set_tab_align(TabContainer::ALIGN_LEFT);
    c->set_tab_title(0, "xxxx");              // 40.9 counts as 40: 72 wide
    c->set_tab_icon(1, texture(10, 12));      // 10 + 4 + 24 + 32 = 70
    c->set_tab_title(2, "");                  // an empty title, not the node name
    c->set_tab_icon(2, texture(10, 12));      // no gap without a title: 10 + 32 = 42
    flush();
    EXPECT_EQ(hits(c, {8 + 71, 8 + 72, 8 + 141, 8 + 142, 8 + 183, 8 + 184}),
              std::vector<int>({0, 1, 1, 2, 2, -1}));
    EXPECT_EQ(c->get_tab_title(2), "");

    // A disabled tab is measured with "tab_disabled", even when current.
    c->add_style_override("tab_disabled", box(30, 6, 30, 4));
    c->set_tab_disabled(0, true);
    flush();
    EXPECT_EQ(hits(c, {8 + 99, 8 + 100}), std::vector<int>({0, 1})); // 40 + 60
}

// Six 56-pixel tabs in 300 pixels: 336 > 284 shows the arrows, leaving 284 - 32 + 8 = 260 for a
// run of four tabs (224), centred at 260 / 2 + 8 - 112 = 26. The increment arrow covers x > 284,
// the decrement arrow x > 268.
TEST_F(TabContainerTest, ArrowsScrollTheHeader) {
    TabContainer *c = container(Size2(300, 200), {"T0a", "T1a", "T2a", "T3a", "T4a", "T5a"});
    EXPECT_TRUE(c->are_arrows_shown());
    EXPECT_EQ(c->get_tabs_offset(), 26);
    EXPECT_EQ(c->get_last_drawn_tab(), 3);

    click(c, Vector2(270, 5)); // decrement at the start: nothing
    EXPECT_EQ(c->get_first_drawn_tab(), 0);
    click(c, Vector2(290, 5));
    EXPECT_EQ(c->get_first_drawn_tab(), 1);
    flush();
    click(c, Vector2(290, 5));
    flush();
    EXPECT_EQ(c->get_first_drawn_tab(), 2);
    EXPECT_EQ(c->get_last_drawn_tab(), 5);
    click(c, Vector2(290, 5)); // the last tab is drawn: nothing
    EXPECT_EQ(c->get_first_drawn_tab(), 2);
    EXPECT_EQ(take(), Strings()); // arrow clicks select nothing

    // On a boundary the hover goes right, the click left.
    c->_gui_input(motion(Vector2(284, 5)));
    EXPECT_EQ(c->get_highlighted_arrow(), 1);
    c->_gui_input(motion(Vector2(268, 5)));
    EXPECT_EQ(c->get_highlighted_arrow(), 0);
    c->_gui_input(motion(Vector2(267, 5)));
    EXPECT_EQ(c->get_highlighted_arrow(), -1);
    c->_gui_input(motion(Vector2(284, 5)));
    click(c, Vector2(284, 5));
    EXPECT_EQ(c->get_first_drawn_tab(), 1);
    c->_gui_input(motion(Vector2(200, 30))); // below the header: the hover ends
    EXPECT_EQ(c->get_highlighted_arrow(), -1);

    // Growing pulls earlier tabs back while they fit: 400 leaves 360 with the arrows.
    flush();
    click(c, Vector2(290, 5));
    EXPECT_EQ(c->get_first_drawn_tab(), 2);
    c->set_size(Size2(400, 200));
    EXPECT_EQ(c->get_first_drawn_tab(), 0);
}

TEST_F(TabContainerTest, ArrowsAppearOnlyWhenTheTabsAreWiderThanTheHeader) {
    const struct {
        float width;
        bool arrows;
    } cases[] = {
        {296, false}, // five 56-pixel tabs fill 280 exactly
        {295, true},
    };
    for (const auto &c : cases) {
        TabContainer *t = container(Size2(c.width, 200), {"T0a", "T1a", "T2a", "T3a", "T4a"});
        EXPECT_EQ(t->are_arrows_shown(), c.arrows) << c.width;
        root()->remove_child(t);
        memdelete(t);
    }
}

TEST_F(TabContainerTest, ClicksSelectShownEnabledTabs) {
    TabContainer *c = container(Size2(300, 200), {"One", "Two", "Six"});
    click(c, Vector2(130, 5)); // tab 1 spans 122 .. 178
    EXPECT_EQ(take(), Strings({"tab_selected(1)", "tab_changed(1)"}));
    EXPECT_EQ(c->get_previous_tab(), 0);
    EXPECT_TRUE(c->get_tab_control(1)->is_visible());
    EXPECT_FALSE(c->get_tab_control(0)->is_visible());
    click(c, Vector2(130, 5)); // the current one again
    EXPECT_EQ(take(), Strings({"tab_selected(1)"}));

    c->set_tab_disabled(2, true);
    flush();
    click(c, Vector2(200, 5));
    click(c, Vector2(130, 5), BUTTON_RIGHT);
    click(c, Vector2(20, 5)); // left of the run
    EXPECT_EQ(take(), Strings());
}

TEST_F(TabContainerTest, HiddenTabsMoveTheSelection) {
    TabContainer *c = container(Size2(300, 200), {"One", "Two", "Six"});
    c->set_tab_hidden(0, true); // the next selectable tab after 0 is 1
    EXPECT_EQ(c->get_current_tab(), 1);
    EXPECT_EQ(take(), Strings({"tab_selected(1)", "tab_changed(1)"}));
    c->set_tab_hidden(2, true); // not current, yet the selection moves on: to 1 again, past 0
    EXPECT_EQ(take(), Strings({"tab_selected(1)"}));
    c->set_tab_hidden(0, false); // showing also re-selects: after 0 comes 1
    EXPECT_EQ(take(), Strings({"tab_selected(1)"}));

    // The hidden tab's place goes to the next shown one: 1 and 2 remain, 112 wide from 94.
    c->set_tab_hidden(0, true);
    c->set_tab_hidden(2, false);
    flush();
    take();
    EXPECT_EQ(c->get_tabs_offset(), 94);
    click(c, Vector2(94 + 60, 5));
    EXPECT_EQ(take(), Strings({"tab_selected(2)", "tab_changed(2)"}));

    // With no other selectable tab, hiding the last one hides its page and keeps the index.
    c->set_tab_disabled(1, true);
    c->set_tab_hidden(2, true);
    EXPECT_EQ(c->get_current_tab(), 2);
    EXPECT_FALSE(c->get_tab_control(2)->is_visible());
    EXPECT_EQ(take(), Strings());
}

TEST_F(TabContainerTest, RemovingPagesKeepsTheCurrentTabInRange) {
    TabContainer *c = container(Size2(300, 200), {"A", "B", "C"});
    c->set_current_tab(2);
    take();
    Control *last = c->get_tab_control(2);
    c->remove_child(last);
    memdelete(last);
    flush();
    EXPECT_EQ(c->get_current_tab(), 1);
    EXPECT_EQ(c->get_previous_tab(), 0); // unchanged by the clamp
    EXPECT_EQ(take(), Strings({"tab_selected(1)"}));
    EXPECT_TRUE(c->get_tab_control(1)->is_visible());

    for (int i = 0; i < 2; i++) {
        Control *p = c->get_tab_control(0);
        c->remove_child(p);
        memdelete(p);
    }
    flush();
    EXPECT_EQ(c->get_current_tab(), 0);
    EXPECT_EQ(take(), Strings()); // no page is left to select
}

TEST_F(TabContainerTest, BadArgumentsAreReported) {
    TabContainer *c = container(Size2(300, 200), {"A"});
    ReportCounter reports;
    c->set_tab_title(1, "x");
    EXPECT_EQ(c->get_tab_title(1), "");
    EXPECT_TRUE(c->get_tab_icon(1).is_null());
    EXPECT_FALSE(c->get_tab_disabled(1));
    EXPECT_FALSE(c->get_tab_hidden(-1));
    c->set("current_tab", -1); // the property range allows it; the setter does not
    c->set_tab_align(TabContainer::TabAlign(3));
    c->set_popup(nullptr);
    ASSERT_EQ(reports.count(), 8);
    EXPECT_EQ(reports.error(0), "Condition \"!child\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!child\" is true. Returned: \"\"");
    EXPECT_EQ(reports.error(2), "Condition \"!child\" is true. Returned: Ref<Texture>()");
    EXPECT_EQ(reports.error(3), "Condition \"!child\" is true. Returned: false");
    EXPECT_EQ(reports.error(5), "Index p_current = -1 is out of bounds (get_tab_count() = 1).");
    EXPECT_EQ(reports.error(6), "Index p_align = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.error(7), "Parameter \"p_popup\" is null.");
    EXPECT_EQ(c->get_current_tab(), 0);
    EXPECT_EQ(c->get_tab_align(), TabContainer::ALIGN_CENTER);
}

// A 50 x 30 popup opens right-aligned under the 16-pixel menu button of a container at (100, 40).
TEST_F(TabContainerTest, TheMenuButtonOpensThePopup) {
    TabContainer *c = container(Size2(300, 200), {"One", "Two", "Six"});
    c->set_position(Vector2(100, 40));
    Control *plain = memnew(Control);
    root()->add_child(plain);
    c->set_popup(plain);
    EXPECT_EQ(c->get_popup(), nullptr); // not a popup: no menu button

    Popup *popup = memnew(Popup);
    root()->add_child(popup);
    popup->set_size(Size2(50, 30));
    c->set_popup(popup);
    EXPECT_EQ(c->get_popup(), popup);
    flush();
    EXPECT_EQ(c->get_tabs_offset(), 62); // 284 - 16 + 8 = 276 for the tabs: 276 / 2 + 8 - 84

    c->_gui_input(motion(Vector2(290, 5)));
    EXPECT_TRUE(c->is_menu_hovered());
    click(c, Vector2(290, 5));
    EXPECT_EQ(take(), Strings({"pre_popup_pressed()"}));
    EXPECT_TRUE(popup->is_visible());
    EXPECT_EQ(popup->get_global_position(), Vector2(100 + 300 - 50, 40 + 16));
    c->_gui_input(motion(Vector2(200, 5)));
    EXPECT_FALSE(c->is_menu_hovered());

    // Freed, it takes the menu button with it.
    root()->remove_child(popup);
    memdelete(popup);
    EXPECT_EQ(c->get_popup(), nullptr);
    flush();
    EXPECT_EQ(c->get_tabs_offset(), 66);
}

TEST_F(TabContainerTest, LeavingTheControlResetsTheHover) {
    TabContainer *c = container(Size2(300, 200), {"T0a", "T1a", "T2a", "T3a", "T4a", "T5a"});
    c->_gui_input(motion(Vector2(290, 5)));
    EXPECT_EQ(c->get_highlighted_arrow(), 1);
    (void)c->emit_signal("mouse_exited");
    EXPECT_EQ(c->get_highlighted_arrow(), -1);
    EXPECT_FALSE(c->is_menu_hovered());
}

TEST_F(TabContainerTest, DragAndDropWithinAContainer) {
    TabContainer *c = container(Size2(300, 200), {"One", "Two", "Six"});
    EXPECT_EQ(c->get_drag_data(Vector2(70, 5)).get_type(), Variant::NIL); // dragging is off
    c->set_drag_to_rearrange_enabled(true);
    EXPECT_EQ(c->get_drag_data(Vector2(20, 5)).get_type(), Variant::NIL); // no tab there
    const Dictionary data = c->get_drag_data(Vector2(70, 5));
    EXPECT_EQ(data.size(), 3);
    EXPECT_EQ(String(data.get("type", Variant())), "tabc_element");
    EXPECT_EQ(int(data.get("tabc_element", Variant())), 0);
    EXPECT_EQ(NodePath(data.get("from_path", Variant())), c->get_path());
    EXPECT_TRUE(c->can_drop_data(Vector2(), data));

    c->drop_data(Vector2(20, 5), data); // past the tabs: to the end
    EXPECT_EQ(c->get_tab_title(2), "One");
    EXPECT_EQ(c->get_tab_title(0), "Two");
    EXPECT_EQ(c->get_current_tab(), 2);
    // Moving a page re-selects the current one first, as every move of a child does.
    EXPECT_EQ(take(), Strings({"tab_selected(0)", "tab_selected(2)", "tab_changed(2)"}));

    Dictionary bar_data = data.duplicate();
    bar_data["type"] = "tab_element";
    EXPECT_FALSE(c->can_drop_data(Vector2(), bar_data));
}

TEST_F(TabContainerTest, DragAndDropBetweenContainersOfOneGroup) {
    TabContainer *from = container(Size2(300, 200), {"X0", "X1"});
    TabContainer *to = container(Size2(300, 200), {"Y0"});
    from->set_drag_to_rearrange_enabled(true);
    to->set_drag_to_rearrange_enabled(true);
    const Dictionary data = drag(from, 0);
    EXPECT_FALSE(to->can_drop_data(Vector2(), data)); // no group
    from->set_tabs_rearrange_group(1);
    to->set_tabs_rearrange_group(1);
    EXPECT_TRUE(to->can_drop_data(Vector2(), data));

    Control *moved = from->get_tab_control(0);
    to->drop_data(Vector2(-1, -1), data);
    EXPECT_EQ(moved->get_parent(), to);
    EXPECT_EQ(to->get_tab_control(1), moved);
    EXPECT_EQ(to->get_current_tab(), 1);
    EXPECT_EQ(from->get_tab_count(), 1);
    // The selection's signals, then "tab_changed" once more for the drop.
    EXPECT_EQ(take(), Strings({"tab_selected(1)", "tab_changed(1)", "tab_changed(1)"}));

    ReportCounter reports;
    Dictionary nowhere = data.duplicate();
    nowhere["from_path"] = NodePath("/root/Missing");
    EXPECT_FALSE(to->can_drop_data(Vector2(), nowhere)); // the lookup reports the missing node
    EXPECT_EQ(reports.count(), 1);
}

// Containers nested in one group: Outer holds the page Middle, a container that holds Inner.
// Dropping Middle's tab into Middle itself or into Inner would hang a node below itself, and an
// index that names no page would take a null control: each is refused and nothing moves.
TEST_F(TabContainerTest, ADropThatWouldNestAPageInsideItselfIsRefused) {
    TabContainer *outer = container(Size2(600, 400), {"Other"});
    TabContainer *middle = memnew(TabContainer);
    middle->set_name("Middle");
    outer->add_child(middle);
    outer->move_child(middle, 0);
    TabContainer *inner = memnew(TabContainer);
    inner->set_name("Inner");
    middle->add_child(inner);
    page(inner, "Leaf");
    for (TabContainer *c : {outer, middle, inner}) {
        c->set_drag_to_rearrange_enabled(true);
        c->set_tabs_rearrange_group(7);
    }
    flush();
    take();
    ASSERT_EQ(outer->get_tab_control(0), middle);

    const struct {
        TabContainer *target;
        int index;
        const char *error;
    } cases[] = {
        {inner, 0, "Condition \"moved == this || moved->is_a_parent_of(this)\" is true."},
        {middle, 0, "Condition \"moved == this || moved->is_a_parent_of(this)\" is true."},
        {inner, 5, "Index from = 5 is out of bounds (from_tabc->get_tab_count() = 2)."},
    };
    for (const auto &c : cases) {
        ReportCounter reports;
        c.target->drop_data(Vector2(-1, -1), drag(outer, c.index));
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(middle->get_parent(), outer);
        EXPECT_EQ(inner->get_parent(), middle);
        EXPECT_EQ(outer->get_tab_count(), 2);
        EXPECT_EQ(inner->get_tab_count(), 1);
    }
    flush();
    EXPECT_EQ(take(), Strings());
}

TEST_F(TabContainerTest, TranslatableStringsAreTheSetTitles) {
    TabContainer *c = container(Size2(300, 200), {"A", "B", "C"});
    c->set_tab_title(0, "First");
    c->set_tab_title(2, "");
    List<String> strings;
    c->get_translatable_strings(&strings);
    ASSERT_EQ(strings.size(), 1);
    EXPECT_EQ(strings.front()->get(), "First");
}

} // namespace
