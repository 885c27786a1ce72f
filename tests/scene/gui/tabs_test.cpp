#include "scene/gui/tabs.h"

#include <gtest/gtest.h>

#include <functional>

#include "scene/resources/font.h"
#include "tests/scene/gui/tab_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Default theme of the bar: "tab_fg" content margins 16, 3, 16, 2 (minimum 32 x 5), "tab_bg"
// 16, 5, 16, 2 (32 x 7), "tab_disabled" 16, 6, 16, 4 (32 x 10), "button" 4 on each side, 16-pixel
// "close", "increment" and "decrement" icons, "hseparation" 4. In the cell font a five-character
// title is 40 wide, so a plain tab "Tab N" is 72 wide.
class TabsTest : public TabTest {
protected:
    Tabs *bar(const Size2 &p_size, int p_tabs) {
        Tabs *t = memnew(Tabs);
        t->add_font_override("font", cell_font());
        t->set_size(p_size);
        root()->add_child(t);
        for (int i = 0; i < p_tabs; i++) {
            t->add_tab("Tab " + itos(i));
        }
        listen(t, {"tab_changed", "tab_clicked", "tab_close", "tab_hover", "reposition_active_tab_request"});
        flush(); // the first draw, which leaves the scroll state
        take();
        return t;
    }
    static std::vector<float> xs(const Tabs *p_bar) {
        std::vector<float> out;
        for (int i = 0; i < p_bar->get_tab_count(); i++) {
            out.push_back(p_bar->get_tab_rect(i).position.x);
        }
        return out;
    }
};

TEST_F(TabsTest, ANewBarAndItsFirstTabs) {
    Tabs *t = bar(Size2(200, 24), 0);
    EXPECT_EQ(t->get_current_tab(), 0);
    EXPECT_EQ(t->get_minimum_size(), Size2(0, 24)); // tallest box (10) + font height (14)
    t->add_tab("One");
    t->add_tab("Two", texture(8, 30));
    flush();
    EXPECT_EQ(t->get_current_tab(), 0);
    EXPECT_EQ(take(), Strings()); // the first tab is current without "tab_changed"
    EXPECT_EQ(t->get_minimum_size(), Size2(0, 30)); // the icon is taller

    // A shown close button needs its icon plus the "tab_bg" minimum height.
    t->set_tab_icon(1, Ref<Texture>());
    t->add_style_override("tab_bg", box(16, 6, 16, 6));
    t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ALWAYS);
    EXPECT_EQ(t->get_minimum_size(), Size2(0, 28));
}

TEST_F(TabsTest, TabWidths) {
    Ref<BitmapFont> wide;
    wide.instance();
    wide->add_char('x', -1, Rect2(0, 0, 10.2f, 14), Size2(), 10.2f);
    wide->set_height(14);
    wide->set_ascent(11);
    const struct {
        const char *what;
        std::function<void(Tabs *)> setup;
        int tab;
        int expected;
    } cases[] = {
        {"current", [](Tabs *) {}, 0, 16 + 6},
        {"other", [](Tabs *) {}, 1, 24 + 10},
        {"icon and title", [](Tabs *t) { t->set_tab_icon(1, texture(10, 12)); }, 1, 10 + 4 + 24 + 10},
        {"icon without title",
         [](Tabs *t) {
             t->set_tab_icon(1, texture(10, 12));
             t->set_tab_title(1, "");
         },
         1, 10 + 10},
        {"disabled current", [](Tabs *t) { t->set_tab_disabled(0, true); }, 0, 16 + 20},
        {"close on the current one",
         [](Tabs *t) { t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY); }, 0, 16 + 6 + 16 + 4},
        {"no close on another one",
         [](Tabs *t) { t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY); }, 1, 24 + 10},
        {"close on every one", [](Tabs *t) { t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ALWAYS); }, 1,
         24 + 10 + 16 + 4},
        // 10.2 counts as 11; 11 + 8.5 is cut to 19.
        {"fractions",
         [&](Tabs *t) {
             t->add_font_override("font", wide);
             t->add_style_override("tab_bg", box(4.25f, 0, 4.25f, 0));
             t->set_tab_title(1, "x");
         },
         1, 19},
    };
    for (const auto &c : cases) {
        Tabs *t = memnew(Tabs);
        t->add_font_override("font", cell_font());
        root()->add_child(t);
        t->add_style_override("tab_fg", box(3, 0, 3, 0));
        t->add_style_override("tab_bg", box(5, 0, 5, 0));
        t->add_style_override("tab_disabled", box(10, 0, 10, 0));
        t->add_tab("AB");
        t->add_tab("CDE");
        c.setup(t);
        EXPECT_EQ(t->get_tab_width(c.tab), c.expected) << c.what;
        root()->remove_child(t);
        memdelete(t);
    }
}

TEST_F(TabsTest, BadIndicesAreReportedAndChangeNothing) {
    Tabs *t = bar(Size2(200, 24), 2);
    ReportCounter reports;
    t->set_tab_title(2, "x");
    EXPECT_EQ(t->get_tab_title(2), "");
    EXPECT_TRUE(t->get_tab_icon(-1).is_null());
    EXPECT_FALSE(t->get_tab_disabled(2));
    EXPECT_EQ(t->get_tab_rect(2), Rect2());
    EXPECT_EQ(t->get_tab_width(5), 0);
    t->move_tab(0, 7);
    t->remove_tab(2);
    t->set_current_tab(2);
    t->set_tab_align(Tabs::ALIGN_MAX);
    t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_MAX);
    ASSERT_EQ(reports.count(), 11);
    EXPECT_EQ(reports.error(0), "Index p_tab = 2 is out of bounds (tabs.size() = 2).");
    EXPECT_EQ(reports.error(5), "Index p_idx = 5 is out of bounds (tabs.size() = 2).");
    EXPECT_EQ(reports.error(6), "Index to = 7 is out of bounds (tabs.size() = 2).");
    EXPECT_EQ(reports.error(8), "Index p_current = 2 is out of bounds (get_tab_count() = 2).");
    EXPECT_EQ(reports.error(9), "Index p_align = 3 is out of bounds (ALIGN_MAX = 3).");
    EXPECT_EQ(reports.error(10), "Index p_policy = 3 is out of bounds (CLOSE_BUTTON_MAX = 3).");
    EXPECT_EQ(t->get_tab_count(), 2);
    EXPECT_EQ(t->get_tab_title(0), "Tab 0");
    EXPECT_EQ(t->get_current_tab(), 0);
    EXPECT_EQ(t->get_tab_align(), Tabs::ALIGN_CENTER);
    EXPECT_EQ(take(), Strings());
}

TEST_F(TabsTest, CurrentTabThroughSelectionAndRemoval) {
    Tabs *t = bar(Size2(400, 24), 3);
    t->set_current_tab(2);
    EXPECT_EQ(take(), Strings({"tab_changed(2)"}));
    EXPECT_EQ(t->get_previous_tab(), 0);
    t->set_current_tab(2); // unchanged: silent
    t->set_tab_disabled(1, true);
    t->set_current_tab(1); // a disabled tab can be made current
    EXPECT_EQ(take(), Strings({"tab_changed(1)"}));
    EXPECT_EQ(t->get_previous_tab(), 2);

    t->remove_tab(0); // before the current one: it shifts down, silently
    EXPECT_EQ(t->get_current_tab(), 0);
    EXPECT_EQ(t->get_tab_title(0), "Tab 1");
    t->set_current_tab(1);
    take();
    t->remove_tab(1); // the current last one: the new last one is current
    EXPECT_EQ(t->get_current_tab(), 0);
    t->remove_tab(0); // the only one
    EXPECT_EQ(t->get_current_tab(), -1);
    EXPECT_EQ(take(), Strings());

    ReportCounter reports;
    t->add_tab("Again");
    EXPECT_EQ(t->get_current_tab(), -1); // no tab is current until one is chosen
    t->set_current_tab(-1);              // unchanged: no check, no report
    EXPECT_EQ(reports.count(), 0);
    t->set_current_tab(0);
    EXPECT_EQ(take(), Strings({"tab_changed(0)"}));
}

TEST_F(TabsTest, DrawingPlacesTheRowByAlignment) {
    const struct {
        Tabs::TabAlign align;
        float width;
        std::vector<float> expected;
        bool arrows;
    } cases[] = {
        {Tabs::ALIGN_LEFT, 400, {0, 72}, false},
        {Tabs::ALIGN_CENTER, 400, {128, 200}, false}, // (400 - 144) / 2
        {Tabs::ALIGN_CENTER, 401, {128, 200}, false}, // 128.5 cut
        // Alignment leaves no room for the arrows: tab 1 ends at 400, past their limit of 368.
        {Tabs::ALIGN_RIGHT, 400, {256, 328}, true},
    };
    for (const auto &c : cases) {
        Tabs *t = bar(Size2(c.width, 24), 2);
        t->set_tab_align(c.align);
        flush();
        EXPECT_EQ(xs(t), c.expected) << c.align << " " << c.width;
        EXPECT_EQ(t->get_offset_buttons_visible(), c.arrows) << c.align << " " << c.width;
        root()->remove_child(t);
        memdelete(t);
    }
}

// Four 72-pixel tabs in a 200-pixel bar: the arrows stand from 168 (decrement) and 184 (increment).
TEST_F(TabsTest, ScrollingWithTheArrowsTheWheelAndResizing) {
    Tabs *t = bar(Size2(200, 24), 4);
    EXPECT_TRUE(t->get_offset_buttons_visible());
    EXPECT_EQ(xs(t), std::vector<float>({0, 72, 144, 216})); // tab 2 crosses 168: it and tab 3 are not drawn

    click(t, Vector2(175, 10)); // decrement at offset 0: nothing
    EXPECT_EQ(t->get_tab_offset(), 0);
    click(t, Vector2(190, 10));
    EXPECT_EQ(t->get_tab_offset(), 1);
    flush();
    click(t, Vector2(190, 10));
    EXPECT_EQ(t->get_tab_offset(), 2);
    flush();
    click(t, Vector2(190, 10)); // everything from tab 2 fits now
    EXPECT_EQ(t->get_tab_offset(), 2);
    EXPECT_EQ(take(), Strings()); // arrow clicks never reach the tabs

    // Tabs before the offset keep their distance from tab 0; shown ones are measured from tab 2.
    t->set_tab_align(Tabs::ALIGN_LEFT);
    t->set_current_tab(3);
    EXPECT_EQ(xs(t), std::vector<float>({0, 72, 0, 72}));
    flush();
    click(t, Vector2(10, 10));
    EXPECT_EQ(take(), Strings({"tab_changed(3)", "tab_changed(2)", "tab_clicked(2)"}));

    // The wheel: up scrolls left; control held or scrolling off, nothing.
    Ref<InputEventMouseButton> up = button(true, Vector2(10, 10), BUTTON_WHEEL_UP);
    up->set_control(true);
    t->_gui_input(up);
    EXPECT_EQ(t->get_tab_offset(), 2);
    t->set_scrolling_enabled(false);
    t->_gui_input(button(true, Vector2(10, 10), BUTTON_WHEEL_UP));
    EXPECT_EQ(t->get_tab_offset(), 2);
    t->set_scrolling_enabled(true);
    t->_gui_input(button(true, Vector2(10, 10), BUTTON_WHEEL_UP));
    EXPECT_EQ(t->get_tab_offset(), 1);
    flush();
    t->_gui_input(button(true, Vector2(10, 10), BUTTON_WHEEL_DOWN));
    EXPECT_EQ(t->get_tab_offset(), 2);

    // Growing the bar scrolls back while one more tab fits left of the arrows (limit 368).
    t->set_size(Size2(400, 24));
    EXPECT_EQ(t->get_tab_offset(), 0);
}

TEST_F(TabsTest, EnsureTabVisibleUsesTheLastPositions) {
    Tabs *t = bar(Size2(200, 24), 4);
    t->ensure_tab_visible(3); // tabs 2 and 3 end past 168
    EXPECT_EQ(t->get_tab_offset(), 2);
    t->ensure_tab_visible(1);
    EXPECT_EQ(t->get_tab_offset(), 1);
    ReportCounter reports;
    t->ensure_tab_visible(4);
    EXPECT_EQ(reports.error(0), "Index p_idx = 4 is out of bounds (tabs.size() = 4).");
    EXPECT_EQ(t->get_tab_offset(), 1);
}

TEST_F(TabsTest, ClicksSelectByXOnlyAndSkipDisabledTabs) {
    Tabs *t = bar(Size2(400, 24), 3);
    t->set_tab_align(Tabs::ALIGN_LEFT);
    t->set_tab_disabled(1, true);
    flush();
    click(t, Vector2(150, 200)); // tab 2 spans 144 .. 216; the height is not tested
    EXPECT_EQ(take(), Strings({"tab_changed(2)", "tab_clicked(2)"}));
    click(t, Vector2(100, 10)); // disabled: nothing, and no neighbour either
    click(t, Vector2(300, 10)); // right of the row
    click(t, Vector2(10, 10), BUTTON_RIGHT);
    EXPECT_EQ(take(), Strings());
    t->set_select_with_rmb(true);
    click(t, Vector2(10, 10), BUTTON_RIGHT);
    EXPECT_EQ(take(), Strings({"tab_changed(0)", "tab_clicked(0)"}));
}

// Always-shown close buttons, left aligned: "Tab N" is 92 wide; tab 0's close rectangle is
// (60, 0.5, 24, 24) and tab 1's (152, 1.5, 24, 24).
TEST_F(TabsTest, CloseButtonsAndHover) {
    Tabs *t = bar(Size2(400, 24), 3);
    t->set_tab_align(Tabs::ALIGN_LEFT);
    t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ALWAYS);
    flush();
    EXPECT_EQ(t->get_tab_rect(1), Rect2(92, 0, 92, 24));

    move_mouse(Vector2(40, 10));
    EXPECT_EQ(take(), Strings({"tab_hover(0)"}));
    EXPECT_EQ(t->get_hovered_close(), -1);
    move_mouse(Vector2(155, 10));
    EXPECT_EQ(take(), Strings({"tab_hover(1)"}));
    EXPECT_EQ(t->get_hovered_close(), 1);

    t->_gui_input(button(true, Vector2(155, 10)));
    EXPECT_TRUE(t->is_close_pressing());
    t->_gui_input(button(false, Vector2(155, 10)));
    EXPECT_FALSE(t->is_close_pressing());
    EXPECT_EQ(take(), Strings({"tab_close(1)"})); // the tab stays; closing is the listener's business
    EXPECT_EQ(t->get_tab_count(), 3);

    // A disabled tab's close button can be pressed but never hovered, so its release says nothing.
    t->set_tab_disabled(0, true);
    move_mouse(Vector2(65, 10));
    EXPECT_EQ(take(), Strings({"tab_hover(0)"}));
    EXPECT_EQ(t->get_hovered_close(), -1);
    click(t, Vector2(65, 10));
    EXPECT_EQ(take(), Strings());

    // Leaving clears the hover without a signal.
    (void)t->emit_signal("mouse_exited");
    EXPECT_EQ(t->get_hovered_tab(), -1);
    EXPECT_EQ(take(), Strings());
}

TEST_F(TabsTest, TheCloseRectangleOfAnEarlierCurrentTabStays) {
    Tabs *t = bar(Size2(400, 24), 2);
    t->set_tab_align(Tabs::ALIGN_LEFT);
    t->set_tab_close_display_policy(Tabs::CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
    flush(); // tab 0 (92 wide) draws its close button at (60, 0.5, 24, 24)
    t->set_current_tab(1);
    flush(); // tab 0 is 72 wide now and draws none; tab 1's is at (132, 0.5, 24, 24)
    take();
    move_mouse(Vector2(65, 10)); // over nothing drawn, yet over tab 0's old rectangle
    EXPECT_EQ(t->get_hovered_close(), 0);
    t->_gui_input(button(true, Vector2(135, 10)));
    EXPECT_TRUE(t->is_close_pressing());
    t->_gui_input(button(false, Vector2(135, 10)));
    EXPECT_EQ(take(), Strings({"tab_hover(0)", "tab_close(0)"}));
}

TEST_F(TabsTest, DragAndDropWithinABar) {
    Tabs *t = bar(Size2(400, 24), 3);
    t->set_tab_align(Tabs::ALIGN_LEFT);
    flush();
    EXPECT_EQ(t->get_drag_data(Vector2(80, 5)).get_type(), Variant::NIL); // dragging is off
    t->set_drag_to_rearrange_enabled(true);
    EXPECT_EQ(t->get_drag_data(Vector2(300, 5)).get_type(), Variant::NIL); // no tab there

    const Dictionary data = t->get_drag_data(Vector2(80, 5));
    EXPECT_EQ(String(data.get("type", Variant())), "tab_element");
    EXPECT_EQ(int(data.get("tab_element", Variant())), 1);
    EXPECT_EQ(NodePath(data.get("from_path", Variant())), t->get_path());
    EXPECT_TRUE(t->can_drop_data(Vector2(), data));

    t->drop_data(Vector2(300, 5), data); // nowhere: to the end
    EXPECT_EQ(t->get_tab_title(2), "Tab 1");
    EXPECT_EQ(t->get_current_tab(), 2);
    EXPECT_EQ(take(), Strings({"reposition_active_tab_request(2)", "tab_changed(2)"}));

    flush();
    Dictionary self = data.duplicate();
    self["tab_element"] = 0;
    t->drop_data(Vector2(10, 5), self); // onto itself: no move, yet the request and the selection
    EXPECT_EQ(t->get_tab_title(0), "Tab 0");
    EXPECT_EQ(take(), Strings({"reposition_active_tab_request(0)", "tab_changed(0)"}));

    Dictionary other = data.duplicate();
    other["type"] = "tabc_element";
    EXPECT_FALSE(t->can_drop_data(Vector2(), other));
    EXPECT_FALSE(t->can_drop_data(Vector2(), Variant(5)));
}

TEST_F(TabsTest, DragAndDropBetweenBarsOfOneGroup) {
    Tabs *a = bar(Size2(400, 24), 2);
    Tabs *b = bar(Size2(400, 24), 1);
    for (Tabs *t : {a, b}) {
        t->set_drag_to_rearrange_enabled(true);
    }
    Dictionary data;
    data["type"] = "tab_element";
    data["tab_element"] = 1;
    data["from_path"] = a->get_path();
    EXPECT_FALSE(b->can_drop_data(Vector2(), data)); // no group
    a->set_tabs_rearrange_group(3);
    b->set_tabs_rearrange_group(4);
    EXPECT_FALSE(b->can_drop_data(Vector2(), data));
    b->set_tabs_rearrange_group(3);
    EXPECT_TRUE(b->can_drop_data(Vector2(), data));

    b->drop_data(Vector2(-5, 5), data); // no tab under the point: appended
    EXPECT_EQ(b->get_tab_count(), 2);
    EXPECT_EQ(b->get_tab_title(1), "Tab 1");
    EXPECT_EQ(a->get_tab_count(), 1);
    EXPECT_EQ(b->get_current_tab(), 1);
    // "tab_changed" from the selection, then once more for the drop.
    EXPECT_EQ(take(), Strings({"tab_changed(1)", "tab_changed(1)"}));

    data["tab_element"] = 5; // names no tab of the source bar: nothing changes
    b->drop_data(Vector2(-5, 5), data);
    EXPECT_EQ(b->get_tab_count(), 2);
    EXPECT_EQ(a->get_tab_count(), 1);
    EXPECT_EQ(take(), Strings());
}

} // namespace
