// ItemList: the selection rules from code, item order, the stored items array, layout in columns,
// drawing of text and wrapped text, hit tests, and the signals that only input emits.
#include "scene/gui/item_list.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "core/os/input_map.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"
#include "tests/scene/gui/free_in_handler_test_utils.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// A list with a bare background (no margins), the default separations (4 across, 2 down) and the
// test font; `fit` is the width left for items once the scroll bar's width is taken.
class ItemListTest : public SpriteTreeTest {
protected:
    ItemList *list = nullptr;
    Ref<TextTestFont> font;
    SignalLog *log = nullptr;
    InputMap *own_input_map = nullptr;
    std::vector<StringName> added_actions;

    void SetUp() override {
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        SpriteTreeTest::SetUp();
        for (const char *action : {"ui_up", "ui_down", "ui_page_up", "ui_page_down", "ui_left", "ui_right",
                                   "ui_cancel", "ui_select", "ui_accept"}) {
            if (!InputMap::get_singleton()->has_action(action)) {
                InputMap::get_singleton()->add_action(action);
                added_actions.push_back(action);
            }
        }
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        font = text_test_font();
        log = memnew(SignalLog);
        build_list();
    }
    void build_list() {
        list = memnew(ItemList);
        root()->add_child(list);
        list->add_font_override("font", font);
        Ref<StyleBoxEmpty> bare;
        bare.instance();
        list->add_style_override("bg", bare);
        for (const char *signal :
             {"item_selected", "item_rmb_selected", "multi_selected", "item_activated", "rmb_clicked",
              "nothing_selected"}) {
            log->listen(list, signal);
        }
    }
    void TearDown() override {
        memdelete(log);
        for (const StringName &action : added_actions) {
            InputMap::get_singleton()->erase_action(action);
        }
        SpriteTreeTest::TearDown();
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }
    int scroll_width() const { return int(list->get_v_scroll()->get_minimum_size().x); }
    void fill(std::initializer_list<const char *> p_texts) {
        for (const char *text : p_texts) {
            list->add_item(text);
        }
    }
    void draw() {
        font->draws.clear();
        list->update();
        MessageQueue::get_singleton()->flush();
    }
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    void click(Vector2 p_pos, bool p_pressed = true, bool p_double = false, int p_button = BUTTON_LEFT,
               bool p_shift = false, bool p_command = false) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_doubleclick(p_double);
        mb->set_position(p_pos);
        mb->set_shift(p_shift);
        mb->set_command(p_command);
        (void)list->call("_gui_input", Variant(static_cast<const Object *>(mb.ptr())));
    }
    void action(const char *p_action) {
        Ref<InputEventAction> a;
        a.instance();
        a->set_action(p_action);
        a->set_pressed(true);
        (void)list->call("_gui_input", Variant(static_cast<const Object *>(a.ptr())));
    }
    void type(char32_t p_char) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_unicode(p_char);
        k->set_pressed(true);
        (void)list->call("_gui_input", Variant(static_cast<const Object *>(k.ptr())));
    }
    std::vector<int> selected() const {
        const PoolVector<int> items = list->get_selected_items();
        std::vector<int> out;
        for (int i = 0; i < items.size(); i++) {
            out.push_back(items[i]);
        }
        return out;
    }
};

using Ints = std::vector<int>;

TEST_F(ItemListTest, SelectionFromCodeFollowsTheModeAndEmitsNothing) {
    fill({"a", "b", "c", "d", "e", "f"});
    list->set_item_disabled(1, true);
    list->set_item_selectable(2, false);
    list->select(1); // refused, no change
    list->select(2, false);
    EXPECT_TRUE(selected().empty());
    list->select(3, false); // single mode: exclusive either way
    list->select(4, false);
    EXPECT_EQ(selected(), Ints{4});
    EXPECT_EQ(list->get_current(), 4);
    list->unselect(0); // single mode: current goes even for an unselected item
    EXPECT_EQ(list->get_current(), -1);

    list->set_select_mode(ItemList::SELECT_MULTI);
    list->select(2, false);
    list->select(5, false);
    EXPECT_EQ(selected(), (Ints{4, 5}));
    EXPECT_EQ(list->get_current(), -1); // adding leaves current
    list->set_current(3);
    EXPECT_EQ(selected(), (Ints{4, 5}));
    list->unselect(4);
    EXPECT_EQ(list->get_current(), 3);
    list->select(2, false);
    list->set_select_mode(ItemList::SELECT_SINGLE); // keeps both, answers the lowest
    EXPECT_EQ(selected(), Ints{5});
    EXPECT_TRUE(take().empty());

    ReportCounter reports;
    list->select(6);
    list->set_current(-1);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_NE(reports.last().error.find("p_current"), std::string::npos);
}

TEST_F(ItemListTest, OrderChangesCarryTheirItemsAndCurrentFollowsWhereSaid) {
    fill({"b", "B", "a", "ab"});
    list->select(0);
    list->sort_items_by_text();
    EXPECT_EQ(text(list->get_item_text(0)) + text(list->get_item_text(1)) + text(list->get_item_text(2)) +
                  text(list->get_item_text(3)),
              "Baabb");
    EXPECT_EQ(list->get_current(), 3); // followed the selected "b"
    list->move_item(3, 0);
    EXPECT_EQ(list->get_current(), 0);
    EXPECT_TRUE(list->is_selected(0));

    list->set_current(3);
    list->remove_item(3); // the last one: current cannot stay past the end
    EXPECT_EQ(list->get_item_count(), 3);
    EXPECT_EQ(list->get_current(), 2);
    list->set_current(1);
    list->remove_item(1); // current keeps its value and now names the next item
    EXPECT_EQ(list->get_current(), 1);
    EXPECT_EQ(list->get_item_text(1), "a");
    list->clear();
    EXPECT_EQ(list->get_current(), -1);
}

TEST_F(ItemListTest, TheItemsArrayStoresTextIconAndDisabled) {
    const Ref<ImageTexture> icon = blank_texture(8, 4);
    list->add_item("one", icon);
    list->add_item("two");
    list->set_item_disabled(1, true);
    const Array stored = list->get("items");
    ASSERT_EQ(stored.size(), 6);
    EXPECT_EQ(String(stored[0]), "one");
    EXPECT_EQ(stored[1].operator Object *(), icon.ptr());
    EXPECT_EQ(stored[2], Variant(false));
    EXPECT_EQ(stored[4].get_type(), Variant::OBJECT);
    EXPECT_EQ(stored[4].operator Object *(), nullptr);
    EXPECT_EQ(stored[5], Variant(true));

    Array replacement;
    for (const Variant &v : {Variant("x"), Variant(5), Variant(0), Variant("y"), Variant(icon.ptr()), Variant(1)}) {
        (void)replacement.push_back(v);
    }
    list->set("items", replacement);
    ASSERT_EQ(list->get_item_count(), 2);
    EXPECT_TRUE(list->get_item_icon(0).is_null()); // a number is no icon
    EXPECT_FALSE(list->is_item_disabled(0));
    EXPECT_TRUE(list->is_item_disabled(1));

    ReportCounter reports;
    Array bad;
    (void)bad.push_back("z");
    list->set("items", bad);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(list->get_item_count(), 2);
}

TEST_F(ItemListTest, IconRegionsTruncateAndMeasureTheirSize) {
    list->add_item("a", blank_texture(16, 32));
    list->set_item_icon_region(0, Rect2(1.9f, -1.9f, 10.7f, 0.5f));
    EXPECT_EQ(list->get_item_icon_region(0), Rect2(1, -1, 10, 0));
    ItemList::Item item;
    item.icon = blank_texture(16, 32);
    EXPECT_EQ(item.get_icon_size(), Size2(16, 32)); // a zero height: the whole texture
    item.icon_region.width = -8;
    item.icon_region.height = 4;
    EXPECT_EQ(item.get_icon_size(), Size2(8, 4));
    item.icon_transposed = true;
    EXPECT_EQ(item.get_icon_size(), Size2(4, 8));
}

TEST_F(ItemListTest, ColumnsShrinkUntilEveryRowFits) {
    // Widths with the 4 of separation: 24, 44, 14, 34, 24; all 14 high. 100 across fits three.
    fill({"ab", "abcd", "a", "abc", "ab"});
    list->set_max_columns(0);
    list->set_size(Size2(100 + scroll_width(), 100));
    draw();
    EXPECT_EQ(list->get_item_at_position(Vector2(80, 5)), 2);
    EXPECT_EQ(list->get_item_at_position(Vector2(95, 5), true), 2); // the last column reaches the edge
    EXPECT_EQ(list->get_item_at_position(Vector2(45, 20), true), 4);
    EXPECT_EQ(list->get_item_at_position(Vector2(5, 50), true), -1);
    EXPECT_EQ(list->get_item_at_position(Vector2(5, 50)), 3); // nearest
    // Text sits centred in its row: baseline at (14 - 12) / 2 + 9.
    ASSERT_FALSE(font->draws.empty());
    EXPECT_EQ(font->draws[0].pos, Point2(0, 10));
    EXPECT_EQ(font->draws[2].pos, Point2(28, 10));
    EXPECT_FALSE(list->get_v_scroll()->is_visible());

    list->set_auto_height(true);
    draw();
    EXPECT_EQ(list->get_minimum_size(), Size2(0, 16 + 14)); // two rows, the first with its separation
}

TEST_F(ItemListTest, WrappedTextBreaksPerCharacterAndCentresEachLine) {
    font->advance = 4;
    list->set_icon_mode(ItemList::ICON_MODE_TOP);
    list->set_fixed_column_width(10);
    list->set_max_text_lines(3);
    list->add_item("abcde");
    list->set_size(Size2(200, 200));
    draw();
    const int line = 12 + 2; // font height and line separation
    ASSERT_EQ(font->draws.size(), 5u);
    EXPECT_EQ(font->draws[0].pos, Point2(1, 9));
    EXPECT_EQ(font->draws[1].pos, Point2(5, 9));
    EXPECT_EQ(font->draws[2].pos, Point2(1, 9 + line));
    EXPECT_EQ(font->draws[4].pos, Point2(3, 9 + 2 * line));

    list->set_max_text_lines(2); // the fifth character falls off
    draw();
    EXPECT_EQ(font->draws.size(), 4u);
}

TEST_F(ItemListTest, ClicksSelectByModeAndSignalOnlyChanges) {
    fill({"a", "b", "c", "d", "e", "f"});
    list->set_size(Size2(100 + scroll_width(), 200));
    draw(); // rows of 16 from y 0
    click(Vector2(5, 18));
    EXPECT_EQ(take(), Strings{"item_selected(1)"});
    click(Vector2(5, 18));
    EXPECT_TRUE(take().empty()); // already selected
    click(Vector2(5, 18), true, true);
    EXPECT_EQ(take(), Strings{"item_activated(1)"});
    list->set_allow_reselect(true);
    click(Vector2(5, 18));
    EXPECT_EQ(take(), Strings{"item_selected(1)"});
    click(Vector2(5, 150));
    EXPECT_EQ(take(), Strings{"nothing_selected()"});
    click(Vector2(5, 150), true, false, BUTTON_RIGHT); // right button off: nothing
    EXPECT_TRUE(take().empty());
    list->set_allow_rmb_select(true);
    click(Vector2(5, 150), true, false, BUTTON_RIGHT);
    EXPECT_EQ(take(), Strings{"rmb_clicked((5, 150))"});

    list->set_select_mode(ItemList::SELECT_MULTI);
    list->set_current(2);
    click(Vector2(5, 5 * 16 + 2), true, false, BUTTON_LEFT, true); // shift: 2 to 5, 1 stays
    EXPECT_EQ(take(), (Strings{"multi_selected(2,True)", "multi_selected(3,True)", "multi_selected(4,True)",
                               "multi_selected(5,True)"}));
    EXPECT_EQ(list->get_current(), 2);
    click(Vector2(5, 18)); // on a selected item: alone, but only at the release
    EXPECT_TRUE(take().empty());
    click(Vector2(5, 18), false);
    EXPECT_EQ(take(), Strings{"multi_selected(1,True)"});
    EXPECT_EQ(selected(), Ints{1});
    click(Vector2(5, 18), true, false, BUTTON_LEFT, false, true); // command: off again
    EXPECT_EQ(take(), Strings{"multi_selected(1,False)"});
}

TEST_F(ItemListTest, KeysMoveByRowsAndColumns) {
    fill({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
    list->set_max_columns(3);
    list->set_size(Size2(200, 200));
    draw();
    list->select(7);
    take();
    action("ui_down"); // 7 is not below 9 - 3
    EXPECT_EQ(list->get_current(), 7);
    EXPECT_TRUE(take().empty());
    list->select(0);
    action("ui_page_down"); // 0 + 12 and 0 + 9 are past the end: 0 + 6
    EXPECT_EQ(list->get_current(), 6);
    action("ui_right");
    action("ui_right"); // 8 ends its row
    EXPECT_EQ(list->get_current(), 8);
    action("ui_up");
    action("ui_accept");
    EXPECT_EQ(take(), (Strings{"item_selected(6)", "item_selected(7)", "item_selected(8)", "item_selected(5)",
                               "item_activated(5)"}));
}

TEST_F(ItemListTest, TypedCharactersSearchRoundTheList) {
    fill({"apple", "banana", "berry", "blue"});
    list->set_size(Size2(200, 200));
    draw();
    list->select(0);
    type('b');
    type('b');
    type('b');
    EXPECT_EQ(take(), (Strings{"item_selected(1)", "item_selected(2)", "item_selected(3)"}));
    type('z'); // "bz" matches nothing: once round the list and no further
    EXPECT_EQ(list->get_current(), 3);

    list->remove_item(3); // current would lie past the end
    type('q');
    EXPECT_EQ(list->get_current(), 2);
}

} // namespace

// A handler of the bar's changes, reached from the wheel, a pan or the drawing (which lays the
// items out, places the bar and scrolls to the current item), may free the list: nothing touches it
// afterwards (the sanitizer run shows no read of the freed list).
TEST_F(ItemListTest, ABarHandlerThatFreesTheListEndsTheCallThatReachedIt) {
    const auto wheel = [this]() {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(BUTTON_WHEEL_DOWN);
        mb->set_pressed(true);
        mb->set_factor(1);
        (void)list->call("_gui_input", Variant(static_cast<const Object *>(mb.ptr())));
    };
    const auto pan = [this]() {
        Ref<InputEventPanGesture> gesture;
        gesture.instance();
        gesture->set_delta(Vector2(0, 1));
        (void)list->call("_gui_input", Variant(static_cast<const Object *>(gesture.ptr())));
    };
    struct Case {
        const char *name;
        bool drawn_first; // laid out and the bar placed before the handler is connected
        std::function<void()> prepare;
        const char *signal;
        std::function<void()> act;
    };
    const Case cases[] = {
            {"wheel", true, nullptr, "value_changed", wheel},
            {"pan", true, nullptr, "value_changed", pan},
            {"layout", false, nullptr, "changed", [this] { draw(); }},
            {"bar placed", false, nullptr, "item_rect_changed", [this] { draw(); }},
            {"scrolled to the current item", true,
             [this] {
                 list->select(25);
                 list->ensure_current_is_visible();
             },
             "value_changed", [this] { draw(); }},
    };
    for (const Case &c : cases) {
        if (list) {
            memdelete(list); // a case whose signal never came
        }
        build_list();
        for (int i = 0; i < 30; i++) {
            list->add_item("item");
        }
        list->set_size(Size2(100, 50));
        if (c.drawn_first) {
            draw();
        }
        if (c.prepare) {
            c.prepare();
        }
        expect_free_in_handler_ends_call(list, list->get_v_scroll(), c.signal, c.act, c.name);
        MessageQueue::get_singleton()->flush(); // calls deferred to the freed list go nowhere
    }
}
