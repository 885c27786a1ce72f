/*
 * Drives PopupMenu in a test tree and checks item ids, sizes, hit areas, input, submenus and the
 * array form of the items. The fixture connects four signals of each menu it makes to one shared
 * log, and take() reads and empties that log, so expectations compare signal names, arguments and
 * order at once. Input mostly goes straight to _gui_input in the menu's local coordinates; one
 * test sends a click through the viewport instead. A menu swallows the release that ends its
 * opening click, so tests that need later clicks start from open(), which lifts that block.
 * ReportCounter collects the errors that refused calls print.
 */
#include "scene/gui/popup_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/main/timer.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// The default theme: "panel" has content margins of 10 on every side, the built-in font is 14 high
// (its table measures "Open" 32, "Ab" 16 and "Sub" 24), "vseparation" and "hseparation" are 4, the check and radio marks 16 x 16 and the
// submenu arrow 8 x 8. Rows are therefore 18 pixels apart, the first hit area starting at y = 10.
class PopupMenuTest : public PopupTreeTest {
protected:
    // Shared by the menus a test makes, so the order of signals between a menu and its submenu can
    // be compared. It is never added to the tree here and has to be freed by hand in TearDown.
    SignalLog *log = nullptr;
    PopupMenu *menu = nullptr;

    void SetUp() override {
        PopupTreeTest::SetUp();
        // The class registry outlives a single test, so only the first SetUp in the process
        // registers the type.
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        menu = make_menu(root());
    }
    void TearDown() override {
        memdelete(log);
        PopupTreeTest::TearDown();
    }
    // p_name does two jobs: it is the node name that submenu items use as a path, and it is the
    // prefix of the log entries, as in "Sub.id_pressed(9)". The signals are connected after
    // add_child, so what these signals might emit on entry is not logged.
    PopupMenu *make_menu(Node *p_parent, const char *p_name = "Menu") {
        PopupMenu *m = memnew(PopupMenu);
        m->set_name(p_name);
        p_parent->add_child(m);
        for (const char *signal : {"id_pressed", "index_pressed", "id_focused", "popup_hide"}) {
            Vector<Variant> binds;
            binds.push_back(String(p_name) + "." + signal);
            (void)m->connect(signal, log, "record", binds);
        }
        return m;
    }
    // Empties the log as well as returning it, so each expectation covers only what was emitted
    // since the last take().
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // A blank picture: the layout tests depend on its size alone, so no pixels are set.
    static Ref<ImageTexture> texture(int p_width, int p_height) {
        Ref<Image> image;
        image.instance();
        image->create(p_width, p_height, false, Image::FORMAT_RGBA8);
        Ref<ImageTexture> t;
        t.instance();
        t->create_from_image(image);
        return t;
    }
    // The name becomes the text of an item added with this shortcut. A null p_event is allowed and
    // gives a shortcut without a key, which the accelerator and size tests use.
    static Ref<ShortCut> shortcut(const Ref<InputEvent> &p_event, const char *p_name = "Save") {
        Ref<ShortCut> sc;
        sc.instance();
        sc->set_name(p_name);
        sc->set_shortcut(p_event);
        return sc;
    }
    // Matches both a shortcut built from the same event and an accelerator written as
    // KEY_MASK_CTRL | key.
    static Ref<InputEventKey> ctrl_key(uint32_t p_scancode) {
        Ref<InputEventKey> k = key(p_scancode);
        k->set_control(true);
        return k;
    }
    // Opened at (100, 100) without the block on the first release.
    void open(PopupMenu *p_menu = nullptr) {
        PopupMenu *m = p_menu ? p_menu : menu;
        m->set_position(Point2(100, 100));
        m->popup();
        // A move of 5 pixels is past the 4 that end the opening block. The point (1, 1) lies in
        // the panel's margin, above the first row at y = 10, so no item gets highlighted by it.
        // The take() after it drops whatever the opening logged.
        m->_gui_input(motion(Vector2(1, 1), Vector2(5, 0)));
        take();
    }
    // Acts on the fixture's own menu only; p_pos is local to it. Releases, not presses, are what
    // the menu reacts to.
    void release_at(const Vector2 &p_pos, int p_button = BUTTON_LEFT) { menu->_gui_input(mouse(p_pos, false, p_button)); }
};

TEST_F(PopupMenuTest, ANewMenu) {
    EXPECT_EQ(menu->get_item_count(), 0);
    EXPECT_EQ(menu->get_current_index(), -1);
    EXPECT_FLOAT_EQ(menu->get_submenu_popup_delay(), 0.3f);
    EXPECT_TRUE(menu->is_hide_on_window_lose_focus());
    EXPECT_EQ(menu->get_focus_mode(), Control::FOCUS_ALL);
    EXPECT_FALSE(menu->is_visible());
    ASSERT_EQ(menu->get_child_count(), 1);
    // The single child of a fresh menu is its submenu timer. It is one-shot, so each hover has to
    // start it again.
    Timer *timer = Object::cast_to<Timer>(menu->get_child(0));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->is_one_shot());
    EXPECT_TRUE(timer->is_connected("timeout", menu, "_submenu_timeout"));
    EXPECT_EQ(Array(menu->get("items")).size(), 0);
    EXPECT_EQ(usage_of(menu, "items"), 1048581u);

    // Zero and negative delays come back as 0.01, because a Timer needs a wait time above zero;
    // 2.5 passes through unchanged.
    const struct {
        float set;
        float expected;
    } delays[] = {{0, 0.01f}, {-1, 0.01f}, {2.5f, 2.5f}};
    for (const auto &d : delays) {
        menu->set_submenu_popup_delay(d.set);
        EXPECT_FLOAT_EQ(menu->get_submenu_popup_delay(), d.expected) << d.set;
    }
}

// An id that is left out becomes the item's index at the time of adding, without a check for
// duplicates: "C" lands at index 2 and takes id 2, which "B" already has. A separator gets -1,
// while a negative id such as -7 is kept as given.
TEST_F(PopupMenuTest, IdsFollowTheIndexUnlessGiven) {
    menu->add_item("A");
    menu->add_item("B", 2);
    menu->add_check_item("C"); // the third item: id 2 again
    menu->add_separator();
    menu->add_item("D", -7);
    EXPECT_EQ(menu->get_item_id(0), 0);
    EXPECT_EQ(menu->get_item_id(2), 2);
    EXPECT_EQ(menu->get_item_index(2), 1); // the topmost
    EXPECT_EQ(menu->get_item_id(3), -1);
    EXPECT_TRUE(menu->is_item_separator(3));
    EXPECT_EQ(menu->get_item_text(3), "");
    EXPECT_EQ(menu->get_item_id(4), -7);
    // An id that no item has gives -1, which callers must test before they use the result as an
    // index.
    EXPECT_EQ(menu->get_item_index(99), -1);

    // Bound calls that leave out trailing arguments.
    (void)menu->call("add_multistate_item", "M", 3);
    // The state falls back to 0 and the id to the index, 5, when the bound call gets only a text
    // and a number of states.
    EXPECT_EQ(menu->get_item_state(5), 0);
    EXPECT_EQ(menu->get_item_id(5), 5);
    (void)menu->call("add_separator");
    EXPECT_EQ(menu->get_item_id(6), -1);
}

TEST_F(PopupMenuTest, ABadIndexIsReportedAndChangesNothing) {
    menu->add_item("A");
    ReportCounter reports;
    EXPECT_EQ(menu->get_item_text(-1), "");
    EXPECT_EQ(menu->get_item_text(1), "");
    // The fallback 0 is also the real id of "A", so the result alone does not tell a caller that
    // the index was bad.
    EXPECT_EQ(menu->get_item_id(1), 0);
    EXPECT_EQ(menu->get_item_metadata(1), Variant());
    EXPECT_FALSE(menu->is_item_checkable(1));
    menu->set_item_text(1, "X");
    menu->set_current_index(1);
    EXPECT_EQ(menu->get_current_index(), -1);
    // Seven refused calls give seven reports in call order: two texts, the id, the metadata, the
    // checkable flag and the two setters. Entry 5 therefore belongs to set_item_text. Reading the
    // current index reports nothing.
    ASSERT_EQ(reports.count(), 7);
    EXPECT_EQ(reports.error(0), "Index p_idx = -1 is out of bounds (items.size() = 1).");
    EXPECT_EQ(reports.reports().at(0).function, "get_item_text");
    EXPECT_EQ(reports.error(5), "Index p_idx = 1 is out of bounds (items.size() = 1).");
    EXPECT_EQ(reports.reports().at(5).function, "set_item_text");
    EXPECT_EQ(menu->get_item_text(0), "A");
    menu->set_current_index(0);
    EXPECT_EQ(menu->get_current_index(), 0);
}

TEST_F(PopupMenuTest, CheckKindsAndStates) {
    menu->add_check_item("box");
    menu->add_radio_check_item("radio");
    // The arguments after the text are the number of states and the first state, so valid states
    // here run from 0 to 2.
    menu->add_multistate_item("state", 3, 1);
    menu->add_multistate_item("over", 3, 5);
    menu->add_item("plain");
    EXPECT_TRUE(menu->is_item_checkable(0));
    EXPECT_FALSE(menu->is_item_radio_checkable(0));
    EXPECT_TRUE(menu->is_item_checkable(1));
    EXPECT_TRUE(menu->is_item_radio_checkable(1));

    // Starting at 1, the toggles give 2, then wrap to 0, then 1.
    std::vector<int> states;
    for (int i = 0; i < 3; i++) {
        menu->toggle_item_multistate(2);
        states.push_back(menu->get_item_state(2));
    }
    EXPECT_EQ(states, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(menu->get_item_state(3), 5); // not limited until the next toggle
    // The state after 5 would be 6, beyond the last state 2, so the toggle starts again at 0.
    menu->toggle_item_multistate(3);
    EXPECT_EQ(menu->get_item_state(3), 0);
    menu->toggle_item_multistate(4); // no states: nothing
    EXPECT_EQ(menu->get_item_state(4), 0);

    // Check box and radio mark are one setting per item, not two flags, so switching either kind
    // off also removes a mark of the other kind.
    menu->set_item_as_checkable(1, false); // a radio item
    EXPECT_FALSE(menu->is_item_checkable(1));
    menu->set_item_as_radio_checkable(0, false); // a check box
    EXPECT_FALSE(menu->is_item_checkable(0));
    menu->toggle_item_checked(4);
    EXPECT_TRUE(menu->is_item_checked(4)); // also on an item that is not checkable
}

// The shortcut's "changed" signal is connected to the menu's update once, however many items use
// it, and has to stay until the last of them lets go. Both ends are checked: removing one of two
// items keeps the connection, clearing the menu drops it.
TEST_F(PopupMenuTest, ShortcutItemsShareOneConnectionPerShortcut) {
    ReportCounter reports;
    menu->add_shortcut(Ref<ShortCut>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_shortcut.is_null()\" is true.");
    EXPECT_EQ(reports.reports().at(0).message, "Cannot add item with invalid ShortCut.");
    EXPECT_EQ(reports.reports().at(0).function, "add_shortcut");
    EXPECT_EQ(menu->get_item_count(), 0);

    const Ref<ShortCut> save = shortcut(ctrl_key(KEY_S));
    menu->add_shortcut(save);
    menu->add_check_shortcut(save, 5, true);
    EXPECT_EQ(menu->get_item_text(0), "Save");
    EXPECT_TRUE(menu->is_item_checkable(1));
    EXPECT_EQ(menu->get_item_shortcut(1), save);
    EXPECT_EQ(Array(save->call("get_signal_connection_list", "changed")).size(), 1);
    // The second item moves down to index 0 and is now the only user of the shortcut.
    menu->remove_item(0);
    EXPECT_TRUE(save->is_connected("changed", menu, "update"));
    menu->set_item_shortcut(0, save); // its only user: dropped and taken again
    EXPECT_TRUE(save->is_connected("changed", menu, "update"));
    menu->add_shortcut(save);
    // Two items use the shortcut again at this point, so clear() has to release both uses before
    // the connection goes.
    menu->clear();
    EXPECT_FALSE(save->is_connected("changed", menu, "update"));
    EXPECT_EQ(menu->get_current_index(), -1);
    // Still only the report for the null shortcut: none of the connecting and disconnecting above
    // caused an error.
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(PopupMenuTest, AcceleratorTextComesFromTheShortcutFirst) {
    menu->add_item("Open", -1, KEY_MASK_CTRL | KEY_O);
    menu->add_shortcut(shortcut(ctrl_key(KEY_S)));
    menu->add_item("Plain");
    menu->add_item("Empty", -1, KEY_MASK_CTRL | KEY_O);
    // This item has both an accelerator and a shortcut. The shortcut wins even though it holds no
    // key, so the text is "None" and not "Control+O".
    menu->set_item_shortcut(3, shortcut(Ref<InputEvent>()));
    EXPECT_EQ(menu->_get_accel_text(0), "Control+O");
    EXPECT_EQ(menu->_get_accel_text(1), "Control+S");
    EXPECT_EQ(menu->_get_accel_text(2), "");
    EXPECT_EQ(menu->_get_accel_text(3), "None");
}

// The width is 20 for the panel's margins plus what the widest row needs; the height is 20 plus,
// for each row, its content height and a gap of 4. For "checkable" that is 20 + 32 + 16 + 4 = 72
// by 20 + 2 * 18 = 56. For "icon" the row is as high as the picture, 24 + 4, and the picture adds
// its own gap to the width, 20 + 4.
TEST_F(PopupMenuTest, MinimumSizeToThePixel) {
    const struct {
        const char *name;
        std::function<void(PopupMenu *)> fill;
        Size2 expected;
    } cases[] = {
        {"empty", [](PopupMenu *) {}, Size2(20, 20)},
        {"one item", [](PopupMenu *m) { m->add_item("Open"); }, Size2(20 + 32, 20 + 14 + 4)},
        // One checkable item widens every row by the mark and its gap.
        {"checkable", [](PopupMenu *m) { m->add_item("Open"); m->add_check_item("Ab"); }, Size2(20 + 32 + 20, 20 + 36)},
        {"icon", [](PopupMenu *m) { m->add_icon_item(texture(20, 24), "Ab"); }, Size2(20 + 16 + 24, 20 + 24 + 4)},
        {"submenu arrow", [](PopupMenu *m) { m->add_submenu_item("Sub", "x"); }, Size2(20 + 24 + 8, 20 + 18)},
        // "Control+O": 62 pixels (8 + 7 + 8 + 5 + 5 + 7 + 3 + 10 + 9), plus a gap on each side.
        {"accelerator", [](PopupMenu *m) { m->add_item("Open", -1, KEY_MASK_CTRL | KEY_O); },
         Size2(20 + 32 + 70, 20 + 18)},
        {"empty shortcut", [](PopupMenu *m) {
             m->add_item("Open");
             // Without an accelerator an empty shortcut reserves no width, although its text would
             // read "None".
             m->set_item_shortcut(0, shortcut(Ref<InputEvent>()));
         },
         Size2(20 + 32, 20 + 18)},
        {"empty shortcut and accelerator", [](PopupMenu *m) {
             m->add_item("Open", -1, KEY_A);
             // The accelerator makes the menu reserve the column, but the text measured is the
             // shortcut's: 31 for "None" and a gap of 4 on each side give 39, so the menu is 91
             // wide.
             m->set_item_shortcut(0, shortcut(Ref<InputEvent>()));
         },
         Size2(20 + 32 + 39, 20 + 18)}, // measured on "None", 31 wide
        {"separators", [](PopupMenu *m) { m->add_separator(); m->add_separator("Wide label"); },
         Size2(20 + 62, 20 + 36)}, // "Wide label"
        // A separation as large as an int goes: the mark's gap is added in float, 36 + 2^31 + 15,
        // which rounds to 2^31.
        {"huge separation", [](PopupMenu *m) {
             // Adding the 16 of the mark to this value as an int would overflow. In float the sum
             // is 2^31 + 51, and as neighbouring floats are 256 apart from there on, the 51 is
             // rounded away.
             m->add_constant_override("hseparation", 2147483647);
             m->add_check_item("Ab");
         },
         Size2(2147483648.0f, 20 + 18)},
    };
    for (const auto &c : cases) {
        // A new menu for each case, freed at the end of the round, so neither items nor theme
        // overrides carry over to the next.
        PopupMenu *m = make_menu(root(), "Sized");
        c.fill(m);
        EXPECT_EQ(m->get_minimum_size(), c.expected) << c.name;
        memdelete(m);
    }
}

TEST_F(PopupMenuTest, ThePointMapsToTheRowWithTheGapAboveIt) {
    menu->add_item("A");
    menu->add_item("B");
    // The rows take 18, 18 and 30 + 4 = 34 pixels, so the hit areas run from 10 to 28, 28 to 46
    // and 46 to 80. The lower end belongs to a row and the upper end does not: y = 28 is already
    // row 1, and y = 80 hits nothing.
    menu->add_icon_item(texture(10, 30), "C");
    // The extra height leaves space below the last row that is inside the menu and still names no
    // item. Sideways the whole width counts, margins included: x = 99 hits, x = 100 and x = -1
    // miss.
    menu->set_size(Size2(100, 120));
    const struct {
        Point2 point;
        int expected;
    } cases[] = {
        {Point2(50, 9), -1}, {Point2(50, 10), 0},  {Point2(50, 27.9f), 0}, {Point2(50, 28), 1},
        {Point2(50, 45), 1}, {Point2(50, 46), 2},  {Point2(50, 79.9f), 2}, {Point2(50, 80), -1},
        {Point2(-1, 20), -1}, {Point2(100, 20), -1}, {Point2(99, 20), 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(menu->_get_mouse_over(c.point), c.expected) << text(String(c.point));
    }
    // The tooltip follows the same mapping: y = 30 falls in row 1, while y = 100 is below the rows
    // and gives an empty text.
    menu->set_item_tooltip(1, "about B");
    EXPECT_EQ(menu->get_tooltip(Point2(50, 30)), "about B");
    EXPECT_EQ(menu->get_tooltip(Point2(50, 100)), "");
}

TEST_F(PopupMenuTest, DrawingPlacesTheRows) {
    menu->add_item("A");
    menu->add_separator("Label");
    menu->add_icon_item(texture(10, 30), "C");
    menu->add_item("D");
    menu->set_size(Size2(100, 150));
    // Drawing is what fills y_offset_cache, so the notification is sent by hand instead of waiting
    // for a frame. The offsets mark where the content starts, not the hit area: 10 + 4 / 2 = 12,
    // then 12 + 18 = 30, 30 + 18 = 48, and 48 + 30 + 4 = 82 after the tall icon row.
    menu->notification(CanvasItem::NOTIFICATION_DRAW);
    // Half a gap below the panel's top margin, then row height plus the full gap.
    const int expected[] = {12, 30, 48, 82};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(menu->get_item_record(i)->y_offset_cache, expected[i]) << i;
    }
}

TEST_F(PopupMenuTest, KeyboardNavigationSkipsSeparatorsAndDisabledItems) {
    menu->add_item("A");
    menu->add_separator();
    menu->add_item("B");
    menu->set_item_disabled(2, true);
    menu->add_item("C");
    open();
    // Items 0 and 3 are the only ones the keys can reach. With no highlight ui_up starts at the
    // far end, 3; from there ui_down wraps to 0, and from 0 it passes over 1 and 2 to reach 3
    // again.
    const struct {
        const char *action;
        int expected;
    } steps[] = {{"ui_up", 3}, {"ui_down", 0}, {"ui_down", 3}, {"ui_down", 0}, {"ui_up", 3}, {"ui_up", 0}};
    for (const auto &s : steps) {
        menu->_gui_input(action(s.action));
        EXPECT_EQ(menu->get_current_index(), s.expected) << s.action;
    }
    // Each key step emits id_focused with the item's id, which equals the index here because no
    // ids were given.
    EXPECT_EQ(take(), (Strings{"Menu.id_focused(3)", "Menu.id_focused(0)", "Menu.id_focused(3)", "Menu.id_focused(0)",
                               "Menu.id_focused(3)", "Menu.id_focused(0)"}));

    // With nothing to stop at, the search has to end by itself after going through the items, and
    // must leave the highlight at -1 without a signal.
    PopupMenu *dead = make_menu(root(), "Dead");
    dead->add_separator();
    dead->add_item("X");
    dead->set_item_disabled(1, true);
    dead->_gui_input(action("ui_down"));
    dead->_gui_input(action("ui_up"));
    EXPECT_EQ(dead->get_current_index(), -1);
    EXPECT_TRUE(take().empty());
}

// The highlight is a bare index that remove_item does not adjust, so code that uses it has to
// compare it with the item count first. Here it stays 2 while a single item is left.
TEST_F(PopupMenuTest, AHighlightLeftPastTheEndByARemovalIsHarmless) {
    menu->add_item("A");
    menu->add_item("B");
    menu->add_item("C");
    menu->set_current_index(2);
    menu->remove_item(2); // the highlight is not moved
    menu->remove_item(1);
    EXPECT_EQ(menu->get_current_index(), 2);
    ReportCounter reports;
    menu->_gui_input(action("ui_accept")); // names no item: nothing
    menu->_gui_input(action("ui_right"));
    // This also shows that set_current_index emits no id_focused, unlike a move by key.
    EXPECT_TRUE(take().empty());
    menu->_gui_input(action("ui_up")); // from the last item there is
    EXPECT_EQ(menu->get_current_index(), 0);
    EXPECT_EQ(reports.count(), 0);
}

// Which of the three hide settings counts depends on the kind of item. In "checkable" the plain
// setting is true and the menu still stays open, because only the checkable one is asked. The
// press signals come before popup_hide, so their handlers run while the menu is still open.
TEST_F(PopupMenuTest, AcceptActivatesTheHighlightedItemAndHidesByItsKind) {
    const struct {
        const char *name;
        std::function<void(PopupMenu *)> add;
        bool hide_plain, hide_checkable, hide_state;
        bool stays_open;
        Strings expected;
    } cases[] = {
        {"plain", [](PopupMenu *m) { m->add_item("A", 7); }, true, true, false, false,
         {"Menu.id_pressed(7)", "Menu.index_pressed(0)", "Menu.popup_hide()"}},
        {"plain kept open", [](PopupMenu *m) { m->add_item("A", 7); }, false, true, false, true,
         {"Menu.id_pressed(7)", "Menu.index_pressed(0)"}},
        {"negative id reports the index", [](PopupMenu *m) { m->add_item("A", -3); }, true, true, false, false,
         {"Menu.id_pressed(0)", "Menu.index_pressed(0)", "Menu.popup_hide()"}},
        {"checkable", [](PopupMenu *m) { m->add_check_item("A", 1); }, true, false, false, true,
         {"Menu.id_pressed(1)", "Menu.index_pressed(0)"}},
        {"multistate", [](PopupMenu *m) { m->add_multistate_item("A", 2, 0, 4); }, true, true, false, true,
         {"Menu.id_pressed(4)", "Menu.index_pressed(0)"}},
    };
    for (const auto &c : cases) {
        // The one menu serves all cases, so the items are cleared and the three settings written
        // anew in each round.
        menu->clear();
        c.add(menu);
        menu->set_hide_on_item_selection(c.hide_plain);
        menu->set_hide_on_checkable_item_selection(c.hide_checkable);
        menu->set_hide_on_state_item_selection(c.hide_state);
        open();
        // open() leaves no item highlighted, and ui_accept acts on the highlight, so it is set by
        // hand.
        menu->set_current_index(0);
        menu->_gui_input(action("ui_accept"));
        EXPECT_EQ(take(), c.expected) << c.name;
        EXPECT_EQ(menu->is_visible(), c.stays_open) << c.name;
        EXPECT_FALSE(menu->is_item_checked(0)) << c.name; // activation toggles nothing
        // Closes the menu in the cases that leave it open; the take() after it keeps that
        // popup_hide out of the next case.
        menu->hide();
        take();
    }

    ReportCounter reports;
    menu->clear();
    menu->add_separator();
    // A direct call refuses a separator and a bad index with a report each, and emits nothing for
    // either.
    menu->activate_item(0);
    menu->activate_item(1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"items[p_item].separator\" is true.");
    EXPECT_EQ(reports.error(1), "Index p_item = 1 is out of bounds (items.size() = 1).");
    EXPECT_TRUE(take().empty());
}

// The arrow keys skip disabled items but other ways of setting the highlight may not, so ui_accept
// has to check the item itself. A refusal emits nothing and leaves the menu open.
TEST_F(PopupMenuTest, AcceptRefusesADisabledHighlight) {
    menu->add_item("Off", 5);
    menu->set_item_disabled(0, true);
    open();
    menu->set_current_index(0); // as the type-ahead search can leave it
    menu->_gui_input(action("ui_accept"));
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(menu->is_visible());
}

// Submenu paths are relative to the menu that holds the item, so ".." and "." lead back to a menu
// already being searched. The search has to remember where it has been or it would recurse without
// end; that the first call returns at all is the main check.
TEST_F(PopupMenuTest, ASubmenuPathBackToTheMenuIsSearchedOnce) {
    PopupMenu *sub = make_menu(menu, "Sub");
    sub->add_submenu_item("Up", ".."); // back to the menu: a cycle
    menu->add_submenu_item("Self", ".");
    menu->add_submenu_item("Down", "Sub");
    EXPECT_FALSE(menu->activate_item_for_event(ctrl_key(KEY_Q), false));
    // The item comes after "Up" in the submenu, hence index 1 in the log. It is found although the
    // menu also names itself before the submenu.
    sub->add_item("Quit", 9, KEY_MASK_CTRL | KEY_Q);
    EXPECT_TRUE(menu->activate_item_for_event(ctrl_key(KEY_Q), false));
    EXPECT_EQ(take(), (Strings{"Sub.id_pressed(9)", "Sub.index_pressed(1)"}));
}

TEST_F(PopupMenuTest, ReleasesActivateOnceTheOpeningClickIsOver) {
    menu->add_item("A", 10);
    menu->add_item("B", 11);
    menu->add_item("C", 12);
    menu->set_item_disabled(2, true);
    // The three rows need 20 + 3 * 18 = 74 pixels, and a Control does not get smaller than its
    // minimum. So y = 70 is still inside the menu, but below the last row, which ends at 64.
    menu->set_size(Size2(100, 64));

    // The release that ends the opening click does nothing.
    menu->popup();
    // The point is on "B", so without the block this release would pick it.
    release_at(Vector2(50, 30));
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(menu->is_visible());
    // Small moves keep the block; past 4 pixels it goes.
    menu->popup();
    // Opening a menu that is open closes it first, and this drops the popup_hide from that. The
    // opening also sets the block anew, so every part of this test starts blocked.
    take();
    menu->_gui_input(motion(Vector2(50, 30), Vector2(3, 0)));
    release_at(Vector2(50, 30));
    EXPECT_TRUE(take().empty());
    menu->popup();
    take();
    // The move is 4.24 pixels long, just past the limit, though neither axis alone reaches 4. The
    // (3, 0) above falls short.
    menu->_gui_input(motion(Vector2(50, 30), Vector2(3, 3)));
    EXPECT_EQ(menu->get_current_index(), 1); // hover highlights without a signal
    release_at(Vector2(50, 30));
    EXPECT_EQ(take(), (Strings{"Menu.id_pressed(11)", "Menu.index_pressed(1)", "Menu.popup_hide()"}));

    open();
    menu->_gui_input(mouse(Vector2(50, 30), true)); // presses do nothing
    release_at(Vector2(50, 30), BUTTON_RIGHT);       // not held when it opened
    release_at(Vector2(50, 50));                     // disabled
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(menu->is_visible());
    release_at(Vector2(50, 70)); // below the rows: closes
    EXPECT_EQ(take(), (Strings{"Menu.popup_hide()"}));

    open();
    menu->_gui_input(motion(Vector2(50, 50)));
    EXPECT_EQ(menu->get_current_index(), -1); // a disabled row clears the highlight
}

TEST_F(PopupMenuTest, AClickThroughTheViewportPicksAnItem) {
    menu->add_item("A", 10);
    menu->add_item("B", 11);
    menu->set_position(Point2(100, 100));
    menu->set_size(Size2(100, 46));
    menu->popup();
    // A click in the frame in which a popup opened does not reach it as an outside or inside click
    // normally would, so the test moves on one frame first.
    next_frame();
    // The viewport takes its own coordinates: (150, 130) is (50, 30) in the menu at (100, 100),
    // which lies in row 1. The relative move of 10 pixels lifts the opening block before the
    // click.
    deliver(motion(Vector2(150, 130), Vector2(0, 10)));
    deliver(mouse(Vector2(150, 130)));
    deliver(mouse(Vector2(150, 130), false));
    EXPECT_EQ(take(), (Strings{"Menu.id_pressed(11)", "Menu.index_pressed(1)", "Menu.popup_hide()"}));
    // Closing must also take the menu off the viewport's modal stack, or later input would still
    // go to it.
    EXPECT_FALSE(root()->gui_has_modal_stack());
}

TEST_F(PopupMenuTest, TypingSearchesTheItemTexts) {
    menu->add_item("apple");
    menu->add_item("Save");
    menu->add_item("sort");
    menu->add_item("open");
    menu->set_current_index(0);
    menu->_gui_input(key(KEY_S, true, 's'));
    EXPECT_EQ(menu->get_current_index(), 0) << "search is off";
    menu->set_allow_search(true);
    // Case does not matter: a small s finds "Save".
    menu->_gui_input(key(KEY_S, true, 's'));
    EXPECT_EQ(menu->get_current_index(), 1);
    menu->_gui_input(key(KEY_S, true, 's')); // the same letter again: the next match
    EXPECT_EQ(menu->get_current_index(), 2);
    menu->_gui_input(key(KEY_S, true, 's')); // wraps round to the first match
    EXPECT_EQ(menu->get_current_index(), 1);
    // The o extends the search to "so", which "Save" does not match. Starting afresh with "o"
    // would have gone to "open" at 3 instead.
    menu->_gui_input(key(KEY_O, true, 'o')); // "so"
    EXPECT_EQ(menu->get_current_index(), 2);
    // Each move by typing emits id_focused. The key typed while the search was off and the direct
    // set_current_index left no entry.
    EXPECT_EQ(take(), (Strings{"Menu.id_focused(1)", "Menu.id_focused(2)", "Menu.id_focused(1)", "Menu.id_focused(2)"}));
}

TEST_F(PopupMenuTest, SubmenusOpenBesideTheirRowAndCloseWithTheParent) {
    PopupMenu *sub = make_menu(menu, "Sub");
    sub->add_item("inner", 40);
    sub->set_size(Size2(80, 38));
    EXPECT_FLOAT_EQ(sub->get_submenu_popup_delay(), 0.3f); // taken from the parent on entry
    menu->add_item("A");
    menu->add_submenu_item("More", "Sub");
    menu->add_item("B");
    menu->set_size(Size2(100, 74));
    menu->notification(CanvasItem::NOTIFICATION_DRAW); // rows at 12, 30, 48
    open();

    // Hovering starts the timer; leaving the row before it fires opens nothing.
    menu->_gui_input(motion(Vector2(50, 35)));
    // The test calls _submenu_timeout itself from here on, rather than let the 0.3 seconds pass.
    EXPECT_FALSE(menu->get_submenu_timer()->is_stopped());
    menu->_gui_input(motion(Vector2(50, 15)));
    (void)menu->call("_submenu_timeout");
    EXPECT_FALSE(sub->is_visible());
    // The first timeout used up the pending row although it opened nothing, so submenu_over is
    // back at -1 and a second timeout without a new hover is an error.
    ReportCounter reports;
    (void)menu->call("_submenu_timeout");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"submenu_over == -1\" is true.");

    menu->_gui_input(motion(Vector2(50, 35)));
    (void)menu->call("_submenu_timeout");
    ASSERT_TRUE(sub->is_visible());
    // At the parent's right edge, level with its row: 30 - the panel's top margin of 10.
    EXPECT_EQ(sub->get_global_position(), Point2(200, 120));
    // The areas are in the submenu's coordinates, whose origin is (200, 120) globally. The parent
    // covers y from 100 to 174 and the row from 130 to 148, which gives -20 to 10 above the row
    // and 28 to 54 below it. The row itself is in neither area.
    const List<Rect2> &areas = sub->get_close_areas();
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(areas.front()->get(), Rect2(-100, -20, 100, 30));
    EXPECT_EQ(areas.back()->get(), Rect2(-100, 28, 100, 26));
    // The point is to the left of the submenu's own rectangle but inside the first area, and
    // has_point counts it as a hit.
    EXPECT_TRUE(sub->has_point(Point2(-50, 0)));

    sub->_gui_input(action("ui_left")); // back to the parent
    EXPECT_FALSE(sub->is_visible());
    EXPECT_TRUE(menu->is_visible());

    menu->set_current_index(1);
    // The key opens the submenu at once, without the timer.
    menu->_gui_input(action("ui_right"));
    ASSERT_TRUE(sub->is_visible());
    take();
    // The submenu has an opening block of its own, which this move of 9 pixels lifts. Its y = 10
    // is the first pixel of row 0.
    sub->_gui_input(motion(Vector2(10, 10), Vector2(9, 0)));
    sub->_gui_input(mouse(Vector2(10, 10), false));
    // The parent closes for an ordinary item, and its closing closes the submenu first.
    EXPECT_EQ(take(), (Strings{"Sub.popup_hide()", "Menu.popup_hide()", "Sub.id_pressed(40)", "Sub.index_pressed(0)"}));
    EXPECT_FALSE(menu->is_visible());

    // Hiding the parent hides an open submenu.
    open();
    menu->set_current_index(1);
    // On a row with a submenu ui_accept opens it, as ui_right does, and does not activate the
    // item.
    menu->_gui_input(action("ui_accept"));
    ASSERT_TRUE(sub->is_visible());
    menu->hide();
    EXPECT_FALSE(sub->is_visible());
}

TEST_F(PopupMenuTest, ASubmenuWithoutRoomOnTheRightOpensToTheLeft) {
    PopupMenu *sub = make_menu(menu, "Sub");
    sub->set_size(Size2(80, 38));
    menu->add_submenu_item("More", "Sub");
    menu->add_submenu_item("Missing", "Nowhere");
    menu->set_size(Size2(100, 40));
    // The parent itself fits, ending at 1000 of the viewport's 1024 pixels, so opening does not
    // move it. The submenu would end at 1080 on the right, so it goes to 900 - 80 = 820.
    menu->set_position(Point2(900, 100));
    menu->popup();
    menu->_gui_input(action("ui_down"));
    menu->_gui_input(action("ui_right"));
    ASSERT_TRUE(sub->is_visible());
    EXPECT_EQ(sub->get_global_position().x, 820);

    // An item stores only a path. One that leads to no node is reported when its row is opened.
    ReportCounter reports;
    menu->set_current_index(1);
    menu->_gui_input(action("ui_right"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!n\" is true.");
    EXPECT_EQ(reports.reports().at(0).message, "Item subnode does not exist: Nowhere.");
}

TEST_F(PopupMenuTest, ShortcutsAndAcceleratorsForAnOwningButton) {
    PopupMenu *sub = make_menu(menu, "Sub");
    sub->add_item("Deep", 30, KEY_MASK_CTRL | KEY_D);
    menu->add_shortcut(shortcut(ctrl_key(KEY_S)), 20);
    menu->add_shortcut(shortcut(ctrl_key(KEY_G), "Go"), 21, true);
    menu->add_item("Off", 22, KEY_MASK_CTRL | KEY_O);
    menu->set_item_disabled(2, true);
    menu->add_submenu_item("More", "Sub");
    // The search must step over a path without a node. Lookups below that match nothing, such as
    // the global Ctrl+S, run on past this last item.
    menu->add_submenu_item("Gone", "Nowhere");

    // Neither menu is open. Items of closed menus can be activated by an event, and no popup_hide
    // follows in the log.
    EXPECT_TRUE(menu->activate_item_for_event(ctrl_key(KEY_D), false)); // in the submenu
    EXPECT_EQ(take(), (Strings{"Sub.id_pressed(30)", "Sub.index_pressed(0)"}));
    // The second argument limits the search to shortcuts marked as global. Only "Go" was added as
    // one, so "Save" is passed over here and found by the next call.
    EXPECT_FALSE(menu->activate_item_for_event(ctrl_key(KEY_S), true)); // not global
    EXPECT_TRUE(menu->activate_item_for_event(ctrl_key(KEY_S), false));
    EXPECT_TRUE(menu->activate_item_for_event(ctrl_key(KEY_G), true));
    EXPECT_TRUE(menu->activate_item_for_event(ctrl_key(KEY_D), true)); // accelerators always count
    EXPECT_FALSE(menu->activate_item_for_event(ctrl_key(KEY_O), false)); // disabled
    EXPECT_EQ(take(), (Strings{"Menu.id_pressed(20)", "Menu.index_pressed(0)", "Menu.id_pressed(21)",
                               "Menu.index_pressed(1)", "Sub.id_pressed(30)", "Sub.index_pressed(0)"}));
    // This switches off the shortcut alone; the item itself stays enabled.
    menu->set_item_shortcut_disabled(0, true);
    EXPECT_FALSE(menu->activate_item_for_event(ctrl_key(KEY_S), false));
}

TEST_F(PopupMenuTest, TheWheelScrollsAMenuThatOverflowsTheViewport) {
    for (int i = 0; i < 16; i++) {
        menu->add_item("Row");
    }
    open();
    // Has to follow open(), because opening would push the menu back inside the viewport and leave
    // nothing to scroll.
    menu->set_position(Point2(100, 500)); // 308 high: the bottom at 808
    ASSERT_EQ(menu->get_size().y, 20 + 16 * 18);
    // The viewport is 600 high, so the menu may rise until its top is at 600 - 308 = 292. The
    // first step goes from 500 to 446; a factor of 4 asks for 4 * 54 = 216 more, which would give
    // 230, and is cut to 292.
    const struct {
        int button;
        float factor;
        float expected_y;
    } steps[] = {
        {BUTTON_WHEEL_DOWN, 1, 500 - 54}, // three rows of 18
        {BUTTON_WHEEL_DOWN, 4, 292},      // no further than the bottom edge
        {BUTTON_WHEEL_DOWN, 1, 292},
        {BUTTON_WHEEL_UP, 1, 292},        // the top is inside: nothing
    };
    for (const auto &s : steps) {
        Ref<InputEventMouseButton> wheel = mouse(Vector2(50, 50), false, s.button);
        wheel->set_factor(s.factor);
        menu->_gui_input(wheel);
        EXPECT_EQ(menu->get_position().y, s.expected_y) << s.button << " " << s.factor;
    }
    // Now the top is outside: one step gives -100 + 54 = -46, and the next would give 8 but stops
    // at 0.
    menu->set_position(Point2(100, -100));
    Ref<InputEventMouseButton> up = mouse(Vector2(50, 50), false, BUTTON_WHEEL_UP);
    up->set_factor(1);
    menu->_gui_input(up);
    EXPECT_EQ(menu->get_position().y, -46);
    menu->_gui_input(up);
    EXPECT_EQ(menu->get_position().y, 0);
}

TEST_F(PopupMenuTest, LosingTheWindowFocusClosesItWhenAsked) {
    menu->add_item("A");
    open();
    // The setting is read when the notification arrives, so changing it affects a menu that is
    // already open.
    menu->set_hide_on_window_lose_focus(false);
    menu->notification(Node::NOTIFICATION_WM_FOCUS_OUT);
    EXPECT_TRUE(menu->is_visible());
    menu->set_hide_on_window_lose_focus(true);
    menu->notification(Node::NOTIFICATION_WM_FOCUS_OUT);
    EXPECT_FALSE(menu->is_visible());
    EXPECT_EQ(take(), (Strings{"Menu.popup_hide()"}));
}

TEST_F(PopupMenuTest, ASubmenuTakesItsParentsDelay) {
    // Set before the submenu exists, because the submenu picks the value up when it enters the
    // tree inside make_menu.
    menu->set_submenu_popup_delay(1.5f);
    PopupMenu *sub = make_menu(menu, "Sub");
    EXPECT_FLOAT_EQ(sub->get_submenu_popup_delay(), 1.5f);
}

TEST_F(PopupMenuTest, TheArrayFormRoundTrips) {
    menu->add_item("A", 3, KEY_A);
    menu->add_icon_check_item(texture(4, 4), "B", -1);
    menu->set_item_checked(1, true);
    // The add call turned the -1 into the index 1; set_item_id stores it as given. Loading the
    // array must keep it too and not replace it by the index again, which is checked on the copy
    // below.
    menu->set_item_id(1, -1);
    menu->add_radio_check_item("C");
    menu->set_item_disabled(2, true);
    menu->set_item_metadata(2, "meta");
    menu->add_submenu_item("D", "Sub");
    menu->add_separator("E");
    menu->set_item_tooltip(0, "not carried");
    const Array form = menu->get("items");
    // Ten entries for each of the five items, separator included.
    ASSERT_EQ(form.size(), 50);

    PopupMenu *copy = make_menu(root(), "Copy");
    // Loading replaces what is there, so this item must be gone afterwards.
    copy->add_item("old");
    copy->set("items", form);
    ASSERT_EQ(copy->get_item_count(), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(copy->get_item_text(i), menu->get_item_text(i)) << i;
        EXPECT_EQ(copy->get_item_id(i), menu->get_item_id(i)) << i;
        EXPECT_EQ(copy->get_item_accelerator(i), menu->get_item_accelerator(i)) << i;
        EXPECT_EQ(copy->is_item_checkable(i), menu->is_item_checkable(i)) << i;
        EXPECT_EQ(copy->is_item_radio_checkable(i), menu->is_item_radio_checkable(i)) << i;
        EXPECT_EQ(copy->is_item_checked(i), menu->is_item_checked(i)) << i;
        EXPECT_EQ(copy->is_item_disabled(i), menu->is_item_disabled(i)) << i;
        EXPECT_EQ(copy->get_item_metadata(i), menu->get_item_metadata(i)) << i;
        EXPECT_EQ(copy->get_item_submenu(i), menu->get_item_submenu(i)) << i;
        EXPECT_EQ(copy->is_item_separator(i), menu->is_item_separator(i)) << i;
        EXPECT_EQ(copy->get_item_icon(i), menu->get_item_icon(i)) << i;
    }
    EXPECT_EQ(copy->get_item_id(1), -1);
    EXPECT_EQ(copy->get_item_tooltip(0), "");

    // The check kind entry: the zero of any type is none, an int conversion of 2 a radio mark.
    const struct {
        Variant kind;
        bool checkable, radio;
    } kinds[] = {{true, true, false}, {2, true, true}, {"2", true, true}, {1, true, false},
                 {0, false, false}, {false, false, false}, {Variant(), false, false}};
    for (const auto &k : kinds) {
        // One item in array form. The third entry is the kind under test, and the others stay the
        // same in each round.
        Array one;
        for (const Variant &v : {Variant("x"), Variant(), k.kind, Variant(false), Variant(false), Variant(1),
                                 Variant(0), Variant(), Variant(""), Variant(false)}) {
            (void)one.push_back(v);
        }
        copy->set("items", one);
        EXPECT_EQ(copy->is_item_checkable(0), k.checkable) << text(String(k.kind));
        EXPECT_EQ(copy->is_item_radio_checkable(0), k.radio) << text(String(k.kind));
    }

    ReportCounter reports;
    Array fifteen;
    for (int i = 0; i < 15; i++) {
        (void)fifteen.push_back(Variant());
    }
    // The length is checked before the old items are dropped, so the item from the last round
    // above survives. An empty array has a valid length and clears the menu.
    copy->set("items", fifteen);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_items.size() % 10\" is true.");
    EXPECT_EQ(copy->get_item_count(), 1);
    copy->set("items", Array());
    EXPECT_EQ(copy->get_item_count(), 0);
}

} // namespace
