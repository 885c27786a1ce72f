/*
 * Exercises Control through a live scene tree: each test builds a small branch under root(),
 * changes it, and compares rectangles, signals, lookups or error reports with exact expected
 * values. The fixtures share a common base and add the helpers for their own topic, such as
 * themes, viewport lists or focus. Theme notifications and watched signals land in one shared
 * event log, which tests clear before the step they measure. Work that the controls defer only
 * shows after the message queue has been flushed, so the place of each flush is part of what is
 * tested.
 */
#include "scene/gui/control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/object/message_queue.h"
#include "scene/2d/node_2d.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// A Control that logs its theme notifications and answers a fixed minimum size.
class ProbeControl : public Control {
    VXCLASS(ProbeControl, Control);

protected:
    // Writes "<name>:THEME" at the moment the notification arrives, so the order of the log
    // entries is the order in which the controls of a branch were told. Tests that check bottom-up
    // order rely on this.
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_THEME_CHANGED) {
            event_log().add(text(String(get_name())) + ":THEME");
        }
    }

public:
    // A plain field that get_minimum_size() reads back. Writing it tells the control nothing, so a
    // test that changes it on a control already in the tree must call minimum_size_changed()
    // afterwards.
    Size2 own_minimum;
    Size2 get_minimum_size() const override { return own_minimum; }
};

// Base of every fixture here. It makes ProbeControl known to ClassDB and supplies short builders;
// root() and the member logger are inherited from SceneTreeTest.
class ControlTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        // SetUp runs before each test, so the check keeps a class that is already known from being
        // registered a second time.
        if (!ClassDB::class_exists("ProbeControl")) {
            ClassDB::register_class<ProbeControl>();
        }
    }
    // Returns a control without a parent. Ownership passes to the tree once a test adds it to a
    // node; a control that stays outside, or is removed again, has to be freed by the test with
    // memdelete.
    static ProbeControl *control(const char *p_name) {
        ProbeControl *c = memnew(ProbeControl);
        c->set_name(p_name);
        return c;
    }
    // A 200 x 100 control at the root's top left.
    ProbeControl *parent_200x100() {
        // The anchors are still 0 and the left and top margins are 0, so setting the end point to
        // (200, 100) gives exactly a 200 x 100 rectangle. Many expected numbers below are derived
        // from this size.
        ProbeControl *parent = control("Parent");
        parent->set_end(Point2(200, 100));
        root()->add_child(parent);
        return parent;
    }
    // Runs the calls that were deferred so far. Without it a test would see the state before
    // coalesced signals and postponed theme changes are delivered.
    static void flush() { MessageQueue::get_singleton()->flush(); }
};

// The control never enters a tree, so the values are the ones construction gives it. No parent
// owns it, which is why the test frees it itself.
TEST_F(ControlTest, NewControlDefaults) {
    Control *c = memnew(Control);
    EXPECT_EQ(c->get_rect(), Rect2());
    EXPECT_EQ(c->get_h_size_flags(), Control::SIZE_FILL);
    EXPECT_EQ(c->get_v_size_flags(), Control::SIZE_FILL);
    EXPECT_EQ(c->get_stretch_ratio(), 1.0f);
    EXPECT_EQ(c->get_h_grow_direction(), Control::GROW_DIRECTION_END);
    EXPECT_EQ(c->get_scale(), Vector2(1, 1));
    EXPECT_EQ(c->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
    EXPECT_EQ(c->get_focus_mode(), Control::FOCUS_NONE);
    EXPECT_EQ(c->get_default_cursor_shape(), Control::CURSOR_ARROW);
    EXPECT_TRUE(c->get_pass_on_modal_close_click());
    EXPECT_EQ(c->get_class(), "Control");
    EXPECT_TRUE(c->is_class("CanvasItem"));
    EXPECT_EQ(ClassDB::get_parent_class("Control"), "CanvasItem");
    memdelete(c);
}

// A "resized" or "item_rect_changed" handler may free the control whose size changes: the change
// ends there (the sanitizer run shows no read of the freed control).
TEST_F(ControlTest, AHandlerOfTheSizeChangeMayFreeTheControl) {
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    // Both signals belong to the same size change but are emitted separately, so each gets its own
    // round with a new control: freeing in one must end the change just as freeing in the other.
    for (const char *signal : {"resized", "item_rect_changed"}) {
        Control *c = memnew(Control);
        root()->add_child(c);
        // The id is taken while the control is alive. After the handler has run the pointer may
        // not be followed any more, but ObjectDB can still be asked whether the id belongs to an
        // object.
        const ObjectID id = c->get_instance_id();
        SignalLog freer;
        freer.listen(c, signal);
        // Runs inside the emission, while set_size() is still on the call stack. That is the
        // situation under test: the function returns into a method whose object no longer exists.
        freer.on_delivery = [&] {
            memdelete(c);
            c = nullptr;
        };
        // The handler sets c to nullptr during the call, so the call goes through a separate copy
        // of the pointer.
        Control *sized = c;
        sized->set_size(Size2(30, 20));
        EXPECT_EQ(ObjectDB::get_instance(id), nullptr) << signal;
        // Exactly one entry, such as "resized()", shows that the signal arrived once and carried
        // no arguments.
        EXPECT_EQ(freer.entries, std::vector<std::string>{std::string(signal) + "()"}) << signal;
    }
}

TEST_F(ControlTest, AnchorsAndMarginsPlaceTheRectangle) {
    ProbeControl *parent = parent_200x100();
    ProbeControl *c = control("C");
    parent->add_child(c);
    // With true as the third argument the margin stays as it is and the edge moves with the
    // anchor. Without it the margin would be recomputed to hold the edge in place, as
    // SetAnchorPushesOrClampsAndKeepsTheEdge shows.
    c->set_anchor(MARGIN_RIGHT, 1, true);
    c->set_anchor(MARGIN_BOTTOM, 1, true);
    c->set_margin(MARGIN_LEFT, 10);
    c->set_margin(MARGIN_TOP, 10);
    c->set_margin(MARGIN_RIGHT, -10);
    c->set_margin(MARGIN_BOTTOM, -10);
    // Each edge is anchor times parent size plus margin. Left is 0 * 200 + 10 = 10 and right is 1
    // * 200 - 10 = 190, so the width is 180; bottom is 100 - 10 = 90, so the height is 80. With a
    // parent 300 wide the right edge becomes 290 and the width 280.
    EXPECT_EQ(c->get_rect(), Rect2(10, 10, 180, 80));
    EXPECT_EQ(c->get_parent_area_size(), Size2(200, 100));

    // The parent grows: the anchored child follows through "item_rect_changed".
    parent->set_end(Point2(300, 100));
    EXPECT_EQ(c->get_rect(), Rect2(10, 10, 280, 80));
}

TEST_F(ControlTest, MinimumWidthGrowsByDirection) {
    ProbeControl *parent = parent_200x100();
    // The margins ask for x from 100 to 120, which is 20 wide, but the minimum is 50, so 30 pixels
    // must be added. END adds them on the right and keeps x at 100, BEGIN moves x to 100 - 30 =
    // 70, and BOTH moves it by half, to 100 - 15 = 85.
    const struct {
        Control::GrowDirection direction;
        float x;
    } cases[] = {
        {Control::GROW_DIRECTION_END, 100},
        {Control::GROW_DIRECTION_BEGIN, 70},
        {Control::GROW_DIRECTION_BOTH, 85},
    };
    // Each direction gets a new child that is removed and freed at the end of the round, so no
    // margin or cached size carries over into the next case.
    for (const auto &c : cases) {
        ProbeControl *child = control("C");
        // Set before the child enters the tree, so no minimum_size_changed() call is needed here.
        child->own_minimum = Size2(50, 0);
        child->set_h_grow_direction(c.direction);
        child->set_begin(Point2(100, 0));
        child->set_end(Point2(120, 10));
        parent->add_child(child);
        EXPECT_EQ(child->get_rect(), Rect2(c.x, 0, 50, 10)) << c.direction;
        parent->remove_child(child);
        memdelete(child);
    }
}

TEST_F(ControlTest, SetAnchorPushesOrClampsAndKeepsTheEdge) {
    ProbeControl *parent = parent_200x100();
    ProbeControl *c = control("C");
    parent->add_child(c);
    c->set_anchor(MARGIN_RIGHT, 0.5f, true);
    // By default an anchor that passes its opposite pushes it along: left goes to 0.8 while right
    // is 0.5, so right becomes 0.8 as well.
    c->set_anchor(MARGIN_LEFT, 0.8f, true);
    EXPECT_EQ(c->get_anchor(MARGIN_RIGHT), 0.8f);
    // The fourth argument decides between pushing and clamping. Here true pushes left down to 0.5
    // with right; two lines further on false makes left stop at right's 0.5 instead of reaching
    // 0.8.
    c->set_anchor(MARGIN_RIGHT, 0.5f, true, true);
    c->set_anchor(MARGIN_LEFT, 0.5f, true);
    c->set_anchor(MARGIN_LEFT, 0.8f, true, false);
    EXPECT_EQ(c->get_anchor(MARGIN_LEFT), 0.5f);

    ProbeControl *d = control("D");
    parent->add_child(d);
    d->set_anchor(MARGIN_RIGHT, 1, true);
    d->set_margin(MARGIN_LEFT, 50);
    // Without the third argument the edge stays where it is and the margin pays for the move. The
    // left edge is at 50 and the new anchor point at 0.5 * 200 = 100, so the margin becomes 50 -
    // 100 = -50 and the position remains 50.
    d->set_anchor(MARGIN_LEFT, 0.5f);
    EXPECT_EQ(d->get_anchor(MARGIN_LEFT), 0.5f);
    EXPECT_EQ(d->get_margin(MARGIN_LEFT), -50);
    EXPECT_EQ(d->get_position().x, 50);
}

TEST_F(ControlTest, MarginsPresetAndSizeRespectTheMinimum) {
    ProbeControl *parent = parent_200x100();
    ProbeControl *c = control("C");
    parent->add_child(c);
    c->set_size(Size2(40, 20));
    c->set_anchors_preset(Control::PRESET_CENTER);
    // The anchors already sit at the parent's centre (100, 50). Keeping the size of 40 x 20 puts
    // half of it on each side, so the margins are -20, -10, 20 and 10 and the rectangle starts at
    // (80, 40).
    c->set_margins_preset(Control::PRESET_CENTER, Control::PRESET_MODE_KEEP_SIZE);
    EXPECT_EQ(c->get_margin(MARGIN_LEFT), -20);
    EXPECT_EQ(c->get_margin(MARGIN_TOP), -10);
    EXPECT_EQ(c->get_margin(MARGIN_RIGHT), 20);
    EXPECT_EQ(c->get_margin(MARGIN_BOTTOM), 10);
    EXPECT_EQ(c->get_rect(), Rect2(80, 40, 40, 20));

    c->own_minimum = Size2(60, 30);
    // Tells the control that own_minimum has changed before set_size() asks for less than it. The
    // request for 10 x 10 is then raised to 60 x 30 on both axes.
    c->minimum_size_changed();
    c->set_size(Size2(10, 10));
    EXPECT_EQ(c->get_size(), Size2(60, 30));
}

TEST_F(ControlTest, BadArgumentsAreReported) {
    Control *c = memnew(Control);
    // Collects the error reports raised from here on. The next three calls each add one, in call
    // order, and leave the control's values unchanged; the messages quote the checked expression,
    // so renaming a variable in a check changes the expected text.
    ReportCounter reports;
    c->set_position(Point2(5, 5), true); // outside the tree the parent rectangle is empty
    c->set_h_grow_direction(Control::GrowDirection(3));
    EXPECT_EQ(c->get_anchor(Margin(7)), 0);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"parent_rect_size.x == 0.0\" is true.");
    EXPECT_EQ(reports.reports()[0].file, "scene/gui/control.cpp");
    EXPECT_EQ(reports.error(1), "Index (int)p_direction = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.error(2), "Index int(p_margin) = 7 is out of bounds (4 = 4).");
    EXPECT_EQ(c->get_h_grow_direction(), Control::GROW_DIRECTION_END);
    EXPECT_EQ(c->get_anchor(MARGIN_LEFT), 0);
    // A zero scale component is replaced by 0.00001, since a transform with a zero axis has no
    // inverse. The other component is kept as given.
    c->set_scale(Vector2(0, 2));
    EXPECT_EQ(c->get_scale(), Vector2(0.00001f, 2));
    memdelete(c);
}

TEST_F(ControlTest, MinimumSizeChangesCoalesceIntoOneSignal) {
    ProbeControl *c = control("C");
    root()->add_child(c);
    // Entering the tree may queue work of its own. Flushing it and clearing the log before the
    // first change makes the later counts cover only the changes made here.
    flush();
    logger->watch(c, "minimum_size_changed", "min");
    event_log().clear();
    c->own_minimum = Size2(30, 40);
    // Ten changes before one flush must give one signal: the first assertion shows that nothing is
    // sent during the calls, the second that the flush sends it once.
    for (int i = 0; i < 10; i++) {
        c->minimum_size_changed();
    }
    EXPECT_TRUE(event_log().filtered("min").empty());
    flush();
    EXPECT_EQ(event_log().filtered("min").size(), 1u);
    c->set_custom_minimum_size(Size2(50, 10));
    // The combined minimum takes the larger value per axis: custom 50 x 10 and own 30 x 40 give 50
    // x 40.
    EXPECT_EQ(c->get_combined_minimum_size(), Size2(50, 40));
    flush();
    EXPECT_EQ(event_log().filtered("min").size(), 2u);
    // The same custom size again is no change, so the count stays at 2 even after a flush.
    c->set_custom_minimum_size(Size2(50, 10));
    flush();
    EXPECT_EQ(event_log().filtered("min").size(), 2u);
}

class ControlThemeTest : public ControlTest {
protected:
    // The theme holds this one colour for this one type and nothing else, so a lookup that fails
    // in it must go on to another type, another theme or the fallback value.
    static Ref<Theme> theme_with_color(const char *p_type, const Color &p_color) {
        Ref<Theme> theme;
        theme.instance();
        theme->set_color("font_color", p_type, p_color);
        return theme;
    }
};

TEST_F(ControlThemeTest, OwnerFirstThenTypeAndOverridesOnlyForOwnTypes) {
    ProbeControl *outer = control("Outer");
    ProbeControl *panel = control("Panel");
    ProbeControl *leaf = control("Leaf");
    outer->add_child(panel);
    panel->add_child(leaf);
    root()->add_child(outer);
    // The two themes set the nearer owner against the closer type. Panel's theme has no entry for
    // ProbeControl but one for its parent class Control, and Leaf still gets Panel's green rather
    // than Outer's red: every type is tried in the nearest theme before a theme further up is
    // asked.
    outer->set_theme(theme_with_color("ProbeControl", Color(1, 0, 0)));
    panel->set_theme(theme_with_color("Control", Color(0, 1, 0)));
    EXPECT_EQ(leaf->get_theme_owner(), panel);
    EXPECT_EQ(leaf->get_color("font_color"), Color(0, 1, 0));
    EXPECT_EQ(outer->get_color("font_color"), Color(1, 0, 0));
    // An item found nowhere reads as a fixed fallback, opaque black for a colour and 0 for a
    // constant, so only has_color() can tell a missing colour from one that is really black.
    EXPECT_EQ(leaf->get_color("missing"), Color(0, 0, 0, 1));
    EXPECT_FALSE(leaf->has_color("missing"));
    EXPECT_EQ(leaf->get_constant("missing"), 0);

    leaf->add_color_override("font_color", Color(0, 0, 1));
    EXPECT_EQ(leaf->get_color("font_color"), Color(0, 0, 1));
    // Naming the control's own class gives the override as well, because that type is one of its
    // own. The next line names a type it does not have as a theme type and falls through to the
    // fallback.
    EXPECT_EQ(leaf->get_color("font_color", "ProbeControl"), Color(0, 0, 1));
    EXPECT_EQ(leaf->get_color("font_color", "Node"), Color(0, 0, 0, 1)); // explicit other type: no override

    ReportCounter reports;
    // An empty type list is reported as an error, and the caller still receives the fallback value
    // of the requested kind, here the opaque black colour.
    EXPECT_EQ(Control::get_theme_item_in_types(leaf, Theme::DATA_TYPE_COLOR, "x", List<StringName>()),
              Variant(Color(0, 0, 0, 1)));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "At least one theme type must be specified.");
}

// A holds B and D, and B holds C. B has a theme of its own, so a theme set on A does not concern B
// or C, and the walk leaves that whole branch out; D is told before its parent A.
TEST_F(ControlThemeTest, SetThemeNotifiesBottomUpAndStopsAtOwnThemes) {
    ProbeControl *a = control("A");
    ProbeControl *b = control("B");
    ProbeControl *c = control("C");
    ProbeControl *d = control("D");
    a->add_child(b);
    b->add_child(c);
    a->add_child(d);
    root()->add_child(a);
    b->set_theme(theme_with_color("Control", Color(1, 1, 1)));
    event_log().clear();
    a->set_theme(theme_with_color("Control", Color(0, 0, 0)));
    EXPECT_EQ(event_log().filtered(""), (std::vector<std::string>{"D:THEME", "A:THEME"}));
    EXPECT_EQ(c->get_theme_owner(), b);
    EXPECT_EQ(d->get_theme_owner(), a);

    // A change inside the theme reaches the branch on the next flush, not during the change.
    event_log().clear();
    a->get_theme()->set_constant("sep", "Control", 3);
    EXPECT_TRUE(event_log().events.empty());
    flush();
    EXPECT_EQ(event_log().filtered(""), (std::vector<std::string>{"D:THEME", "A:THEME"}));

    event_log().clear();
    // D was never given a variation, yet setting the empty one still notifies it. The notification
    // stays with D, as its parent and siblings do not depend on its variation.
    d->set_theme_type_variation(StringName());
    EXPECT_EQ(event_log().filtered(""), (std::vector<std::string>{"D:THEME"}));
}

// Two rules that differ are checked on one branch. On entering the tree a control inherits its
// owner across a Node2D, but a lookup that fails in an owner's theme goes on only if that owner's
// parent is a Control.
TEST_F(ControlThemeTest, ChainStopsAtNonControlParents) {
    ProbeControl *outer = control("Outer");
    Node2D *middle_node = memnew(Node2D);
    ProbeControl *middle = control("Middle");
    ProbeControl *inner = control("Inner");
    outer->set_theme(theme_with_color("Control", Color(1, 0, 0)));
    outer->add_child(middle_node);
    middle_node->add_child(middle);
    middle->add_child(inner);
    root()->add_child(outer);
    EXPECT_EQ(middle->get_theme_owner(), outer); // inherited across the Node2D on entry
    EXPECT_EQ(inner->get_color("font_color"), Color(1, 0, 0));
    Ref<Theme> middle_theme;
    middle_theme.instance();
    // Makes Middle the owner for itself and Inner with a theme that has no items. The colour that
    // was red a moment ago now comes from the fallback, although Outer is still above them.
    middle->set_theme(middle_theme);
    // The middle theme lacks the colour and its parent is no Control: the outer theme is not asked.
    EXPECT_EQ(inner->get_color("font_color"), Color(0, 0, 0, 1));
}

TEST_F(ControlThemeTest, LeavingTheCanvasForgetsAnInheritedOwner) {
    ProbeControl *outer = control("Outer");
    Node2D *between = memnew(Node2D);
    ProbeControl *inner = control("Inner");
    outer->set_theme(theme_with_color("Control", Color(1, 0, 0)));
    outer->add_child(between);
    between->add_child(inner);
    root()->add_child(outer);
    EXPECT_EQ(inner->get_theme_owner(), outer);

    // The Node2D is no Control, so removing it sends no propagation; the owner must not stay.
    outer->remove_child(between);
    EXPECT_EQ(inner->get_theme_owner(), nullptr);
    // Inner outlives its former owner here. An owner pointer kept past the removal would now point
    // at a freed control, and the lookups below would follow it.
    memdelete(outer);
    root()->add_child(between);
    EXPECT_EQ(inner->get_theme_owner(), nullptr);
    EXPECT_EQ(inner->get_color("font_color"), Color(0, 0, 0, 1));
}

} // namespace

namespace {

// Registration with the viewport's GUI lists as controls enter and leave the canvas.
class ControlViewportTest : public ControlTest {
protected:
    Viewport *viewport() { return root(); }
    // Copies the viewport's list into a vector so that a test can compare contents and order in
    // one expectation. It is a snapshot: call it again after each change to the tree.
    std::vector<Control *> roots() {
        std::vector<Control *> out;
        for (const List<Control *>::Element *e = viewport()->_gui_get_root_controls().front(); e; e = e->next()) {
            out.push_back(e->get());
        }
        return out;
    }
    // Reads either the complete list of subwindows or only the visible ones. Tests compare both,
    // because hiding a subwindow must change the second and leave the first alone.
    std::vector<Control *> subwindows(bool p_visible_only) {
        const List<Control *> &list =
            p_visible_only ? viewport()->_gui_get_visible_subwindows() : viewport()->_gui_get_subwindows();
        std::vector<Control *> out;
        for (const List<Control *>::Element *e = list.front(); e; e = e->next()) {
            out.push_back(e->get());
        }
        return out;
    }
};

TEST_F(ControlViewportTest, RootsAreControlsWithoutAParentControl) {
    ProbeControl *a = control("A");
    ProbeControl *child = control("Child");
    Node *plain = memnew(Node);
    ProbeControl *b = control("B"); // below a plain Node: still a root, anchored to the viewport
    a->add_child(child);
    plain->add_child(b);
    root()->add_child(a);
    root()->add_child(plain);
    // Child is absent because it has a parent Control. The vector shows the order of entry, and
    // the dirty flag checked next says that the list still has to be sorted.
    EXPECT_EQ(roots(), (std::vector<Control *>{a, b}));
    EXPECT_TRUE(viewport()->_gui_is_root_order_dirty());
    EXPECT_TRUE(subwindows(false).empty());

    // The root follows the viewport's size.
    b->set_anchors_and_margins_preset(Control::PRESET_WIDE);
    viewport()->set_size_override(true, Size2(300, 40));
    // PRESET_WIDE ties all four edges to the parent area with zero margins. B has no parent
    // Control, so that area is the viewport's overridden size of 300 x 40.
    EXPECT_EQ(b->get_rect(), Rect2(0, 0, 300, 40));

    root()->remove_child(a);
    EXPECT_EQ(roots(), (std::vector<Control *>{b}));
    root()->add_child(a); // and back again
    // Entering again counts as a new registration, so A now comes after B instead of returning to
    // its old place.
    EXPECT_EQ(roots(), (std::vector<Control *>{b, a}));
    memdelete(plain); // leaves the tree first, which unregisters b
    EXPECT_EQ(roots(), (std::vector<Control *>{a}));
}

TEST_F(ControlViewportTest, TopLevelControlsAndThoseBelowThemAreSubwindows) {
    ProbeControl *parent = parent_200x100();
    ProbeControl *top = control("Top");
    // Both top-level flags are set before the nodes enter the tree, so registration sees them at
    // once. Under is an ordinary control and becomes a subwindow only because the Node2D above it
    // is top-level.
    top->set_as_toplevel(true);
    Node2D *top_item = memnew(Node2D);
    top_item->set_as_toplevel(true);
    ProbeControl *under = control("Under");
    top_item->add_child(under);
    parent->add_child(top);
    parent->add_child(top_item);
    EXPECT_EQ(roots(), (std::vector<Control *>{parent}));
    EXPECT_EQ(subwindows(false), (std::vector<Control *>{top, under}));
    EXPECT_EQ(subwindows(true), (std::vector<Control *>{top, under}));

    top->hide();
    EXPECT_EQ(subwindows(true), (std::vector<Control *>{under}));
    EXPECT_EQ(subwindows(false), (std::vector<Control *>{top, under}));
    top->show();
    // Showing Top again puts it back in front of Under, so the visible list follows the order of
    // the complete one and not the order in which windows were shown.
    EXPECT_EQ(subwindows(true), (std::vector<Control *>{top, under}));

    parent->remove_child(top);
    EXPECT_EQ(subwindows(false), (std::vector<Control *>{under}));
    EXPECT_EQ(subwindows(true), (std::vector<Control *>{under}));
    // The connection that kept the visible list up to date must go when Top leaves; otherwise a
    // later hide or show would still call into a viewport that no longer lists it.
    EXPECT_FALSE(top->is_connected("visibility_changed", viewport(), "_subwindow_visibility_changed"));
    memdelete(top);
}

TEST_F(ControlViewportTest, NotificationsBecomeSignalsAndHidingDropsTheFocus) {
    ProbeControl *c = parent_200x100();
    // Local to this test, hiding the fixture's member of the same name. It is created and freed
    // here, after the control it listens to.
    SignalLogger *logger = memnew(SignalLogger);
    const char *signals[] = {"resized", "mouse_entered", "mouse_exited", "focus_entered", "focus_exited",
                             "modal_closed"};
    for (const char *s : signals) {
        // The bound string is the argument the handler receives, so every signal is logged under
        // its own name and one filter on "signal" returns them all in order.
        ASSERT_EQ(c->connect(s, logger, "on0", varray(String("signal:") + s)), OK);
    }
    event_log().clear();
    // Notifications are sent directly, with no pointer event, which tests only the step from
    // notification to signal. The size change at the end logs "resized" without any flush.
    c->notification(Control::NOTIFICATION_MOUSE_ENTER);
    c->notification(Control::NOTIFICATION_MOUSE_EXIT);
    c->notification(Control::NOTIFICATION_MODAL_CLOSE);
    c->set_size(Size2(50, 50));
    EXPECT_EQ(event_log().filtered("signal"),
              (std::vector<std::string>{"signal:mouse_entered", "signal:mouse_exited", "signal:modal_closed",
                                        "signal:resized"}));

    // Focus is set on the viewport directly, so the control's focus mode plays no part. The log is
    // cleared afterwards to drop "focus_entered" and leave only what hide() causes.
    viewport()->_gui_set_focus_owner(c);
    EXPECT_TRUE(c->has_focus());
    event_log().clear();
    c->hide();
    EXPECT_FALSE(c->has_focus());
    EXPECT_EQ(viewport()->_gui_get_focus_owner(), nullptr);
    EXPECT_EQ(event_log().filtered("signal"), (std::vector<std::string>{"signal:focus_exited"}));

    // Leaving the tree clears the focus reference too.
    c->show();
    viewport()->_gui_set_focus_owner(c);
    root()->remove_child(c);
    EXPECT_EQ(viewport()->_gui_get_focus_owner(), nullptr);
    memdelete(c);
    memdelete(logger);
}

} // namespace

// -- Theme overrides -------------------------------------------------------------------------------

namespace {

// Installs a default and a project theme for one test and puts the old ones back.
class ThemeScope {
    // Member initialisers run before the constructor body, so both old themes are held before
    // set_default() replaces the first. Holding them as Ref keeps them alive until the destructor
    // puts them back.
    Ref<Theme> old_default = Theme::get_default();
    Ref<Theme> old_project = Theme::get_project_default();

public:
    Ref<Theme> default_theme;
    Ref<Theme> project_theme;
    ThemeScope() {
        default_theme.instance();
        Theme::set_default(default_theme);
    }
    ~ThemeScope() {
        Theme::set_default(old_default);
        Theme::set_project_default(old_project);
    }
    // Separate from the constructor because only some tests need a second theme. The destructor
    // restores the old project theme whether or not this was called.
    void add_project_theme() {
        project_theme.instance();
        Theme::set_project_default(project_theme);
    }
};

// Returns the first entry with this name, or nullptr. The pointer leads into the list itself, so
// the list must outlive it and must not be changed while it is in use.
const PropertyInfo *find_property(const List<PropertyInfo> &p_list, const String &p_name) {
    for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
        if (e->get().name == p_name) {
            return &e->get();
        }
    }
    return nullptr;
}

using ControlOverrideTest = ControlTest;

TEST_F(ControlOverrideTest, ResourceOverridesHoldOneCountedConnectionPerEntry) {
    ProbeControl *c = parent_200x100();
    Ref<StyleBoxEmpty> style;
    style.instance();
    c->add_style_override("normal", style);
    c->add_style_override("hover", style);
    EXPECT_TRUE(c->has_stylebox_override("normal"));
    EXPECT_TRUE(c->has_stylebox_override("hover"));
    EXPECT_FALSE(c->has_stylebox_override("pressed"));
    EXPECT_FALSE(c->has_stylebox("pressed")); // the test does not consult a theme

    // One connection, counted twice: a change reaches the control once.
    event_log().clear();
    style->emit_changed();
    EXPECT_EQ(event_log().filtered("Parent:THEME"), (std::vector<std::string>{"Parent:THEME"}));

    event_log().clear();
    // The style is still used by "hover", so the count falls from two to one and the connection
    // stays. Removing "hover" brings it to zero and disconnects.
    c->remove_stylebox_override("normal");
    EXPECT_EQ(event_log().filtered("Parent:THEME"), (std::vector<std::string>{"Parent:THEME"}));
    EXPECT_TRUE(style->is_connected("changed", c, "_override_changed"));
    EXPECT_EQ(c->get_stylebox("hover"), style);
    c->remove_stylebox_override("hover");
    EXPECT_FALSE(style->is_connected("changed", c, "_override_changed"));
    EXPECT_FALSE(c->has_stylebox_override("hover"));

    // Null removes the entry and its connection, with one notification.
    Ref<BitmapFont> font;
    font.instance();
    c->add_font_override("font", font);
    event_log().clear();
    c->add_font_override("font", Ref<Font>());
    EXPECT_EQ(event_log().filtered("Parent:THEME"), (std::vector<std::string>{"Parent:THEME"}));
    EXPECT_FALSE(c->has_font_override("font"));
    EXPECT_FALSE(font->is_connected("changed", c, "_override_changed"));

    // Removing what was never there still notifies; colours and constants hold no connection.
    event_log().clear();
    c->remove_color_override("font_color");
    c->add_constant_override("separation", 4);
    c->add_constant_override("separation", 4);
    // Three calls, three notifications: removing a colour that was never set counts, and so does
    // setting the same constant a second time. Overrides are not compared with their old value
    // first.
    EXPECT_EQ(event_log().filtered("Parent:THEME").size(), 3u);
    EXPECT_TRUE(c->has_constant_override("separation"));
    EXPECT_FALSE(c->has_color_override("font_color"));
}

TEST_F(ControlOverrideTest, CustomPropertiesSetClearAndReadOverrides) {
    ProbeControl *c = parent_200x100();
    Ref<ImageTexture> texture;
    texture.instance();
    Ref<BitmapFont> font;
    font.instance();
    bool valid = false;

    c->set("custom_colors/font_color", Color(1, 0, 0), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(c->get("custom_colors/font_color", &valid), Variant(Color(1, 0, 0)));
    EXPECT_TRUE(valid);
    // Writing nil through the property is the way to clear an override, and it counts as a valid
    // write. Reading it afterwards gives nil and is valid too, so valid says that the name was
    // understood, not that an override exists.
    c->set("custom_colors/font_color", Variant(), &valid);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(c->has_color_override("font_color"));
    EXPECT_EQ(c->get("custom_colors/font_color", &valid), Variant());
    EXPECT_TRUE(valid); // a missing override reads as nil, handled

    // Only the piece after the first "/" names the item.
    c->set("custom_colors/a/b", Color(0, 1, 0));
    EXPECT_TRUE(c->has_color_override("a"));
    c->set("custom_styles/panel/extra", Variant(memnew(StyleBoxEmpty)));
    EXPECT_TRUE(c->has_stylebox_override("panel"));

    // A value of the wrong class for a resource kind removes that override, without a report.
    {
        ReportCounter reports;
        c->add_font_override("font", font);
        // An ImageTexture is no Font, and below the number 7 is no object at all. Both act like
        // null: the existing override goes and the report count stays at zero.
        c->set("custom_fonts/font", texture.ptr());
        EXPECT_FALSE(c->has_font_override("font"));
        c->add_icon_override("grabber", texture);
        c->set("custom_icons/grabber", 7);
        EXPECT_FALSE(c->has_icon_override("grabber"));
        EXPECT_EQ(reports.count(), 0);
    }

    c->set("custom_constants/separation", 2.75);
    // Constants are whole numbers, and the conversion cuts the fraction off: 2.75 becomes 2, not
    // 3.
    EXPECT_EQ(c->get("custom_constants/separation"), Variant(2));

    // Names without one of the six prefixes are not the overrides'.
    c->set("custom_foo/x", 1, &valid);
    EXPECT_FALSE(valid);
    (void)c->get("custom_foo/x", &valid);
    EXPECT_FALSE(valid);
}

TEST_F(ControlOverrideTest, PropertyListOffersTheDefaultThemesItemsAndStoresOnlyOverriddenOnes) {
    ThemeScope themes;
    themes.default_theme->set_color("font_color", "ProbeControl", Color(1, 1, 1));
    themes.default_theme->set_constant("separation", "ProbeControl", 4);
    themes.default_theme->set_color("parent_only", "Control", Color(1, 1, 1)); // the class's own items only
    ProbeControl *c = control("C");
    c->add_constant_override("separation", 9);
    c->add_color_override("not_in_theme", Color(0, 0, 1)); // works, but is not listed

    List<PropertyInfo> list;
    c->get_property_list(&list);
    const PropertyInfo *group = find_property(list, "Theme Overrides");
    // The pointer is used right after, so a failure has to end the test here; an EXPECT would go
    // on and follow a null pointer.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->usage, (uint32_t)PROPERTY_USAGE_GROUP);
    EXPECT_EQ(group->hint_string, "custom_");
    const PropertyInfo *color = find_property(list, "custom_colors/font_color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->type, Variant::COLOR);
    // Compare with the constant below: font_color is listed but has no override, separation has
    // one, and their usage values differ for that reason. This difference is what makes a saved
    // scene keep only the overridden items.
    EXPECT_EQ(color->usage, 18u);
    const PropertyInfo *constant = find_property(list, "custom_constants/separation");
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->hint, PROPERTY_HINT_RANGE);
    EXPECT_EQ(constant->hint_string, "-16384,16384");
    EXPECT_EQ(constant->usage, 51u);
    EXPECT_EQ(find_property(list, "custom_colors/parent_only"), nullptr);
    EXPECT_EQ(find_property(list, "custom_colors/not_in_theme"), nullptr);
    memdelete(c);
}

TEST_F(ControlOverrideTest, VariationHintAndArgumentOptionsComeSortedFromTheThemes) {
    ThemeScope themes;
    themes.add_project_theme();
    themes.default_theme->set_type_variation("B", "ProbeControl");
    themes.default_theme->set_type_variation("A", "ProbeControl");
    themes.project_theme->set_type_variation("A", "ProbeControl");
    themes.project_theme->set_type_variation("C", "ProbeControl");
    // Empty references are enough, because only the item names are read. They are added in reverse
    // alphabetical order, so the sorted result below cannot come from insertion order.
    themes.default_theme->set_stylebox("pressed", "ProbeControl", Ref<StyleBox>());
    themes.default_theme->set_stylebox("normal", "ProbeControl", Ref<StyleBox>());
    ProbeControl *c = control("C");

    List<PropertyInfo> list;
    c->get_property_list(&list);
    const PropertyInfo *variation = find_property(list, "theme_type_variation");
    ASSERT_NE(variation, nullptr);
    EXPECT_EQ(variation->hint, PROPERTY_HINT_ENUM_SUGGESTION);
    // The default theme gives B and A, the project theme A and C. The hint merges them, lists A
    // once, sorts the names and ends each with a comma.
    EXPECT_EQ(variation->hint_string, "A,B,C,");

    List<String> options;
    c->get_argument_options("get_stylebox", 0, &options);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.front()->get(), "\"normal\"");
    EXPECT_EQ(options.back()->get(), "\"pressed\"");
    options.clear();
    // The themes hold no icons, and argument 1 of get_stylebox is not the item name. Neither call
    // may add an option to the list that was just cleared.
    c->get_argument_options("get_icon", 0, &options);
    c->get_argument_options("get_stylebox", 1, &options);
    EXPECT_EQ(options.size(), 0);
    memdelete(c);
}

TEST_F(ControlOverrideTest, APackedSceneKeepsTheOverridesOfListedItems) {
    ThemeScope themes;
    themes.default_theme->set_constant("separation", "Control", 4);
    themes.default_theme->set_color("font_color", "Control", Color(1, 1, 1));
    Control *c = memnew(Control);
    c->add_constant_override("separation", 9);
    c->add_color_override("unlisted", Color(0, 0, 1)); // no default theme item: not stored
    Ref<PackedScene> scene;
    scene.instance();
    ASSERT_EQ(scene->pack(c), OK);
    memdelete(c);

    // Created before the scene is instanced, so any report from restoring the properties would be
    // counted.
    ReportCounter reports;
    Control *copy = Object::cast_to<Control>(scene->instance());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(copy->has_constant_override("separation"));
    EXPECT_EQ(copy->get_constant("separation"), 9);
    // font_color is a listed item, but the packed control had no override for it. The copy must
    // not turn the listed name into an override.
    EXPECT_FALSE(copy->has_color_override("font_color"));
    EXPECT_FALSE(copy->has_color_override("unlisted"));
    memdelete(copy);
}

// -- Canvas transform ------------------------------------------------------------------------------

TEST_F(ControlTest, UnrotatedControlsReachTheServerOnWholePixels) {
    // Halves are rounded away from zero: 20.5 gives 21, 2.5 gives 3 and -0.5 gives -1. Rounding
    // applies with snapping on at 0 and 180 degrees, while 30 degrees or snapping off keeps the
    // fraction. No pivot offset is set, so rotation leaves the origin at the position.
    struct Case {
        float degrees;
        bool snap;
        Vector2 position;
        Vector2 origin;
    };
    const Case cases[] = {
        {0, true, Vector2(10.4f, 20.5f), Vector2(10, 21)},
        {0, false, Vector2(10.4f, 20.5f), Vector2(10.4f, 20.5f)},
        {0, true, Vector2(-0.5f, 2.5f), Vector2(-1, 3)},
        {180, true, Vector2(10.4f, 20.5f), Vector2(10, 21)},
        {30, true, Vector2(10.4f, 20.5f), Vector2(10.4f, 20.5f)},
    };
    ProbeControl *c = parent_200x100();
    for (const Case &k : cases) {
        // The distance from the start of the array is the index of the case, which names the
        // failing row in the test output.
        SCOPED_TRACE(std::to_string(&k - cases));
        root()->set_snap_controls_to_pixels(k.snap);
        c->set_rotation_degrees(k.degrees);
        c->set_position(k.position);
        flush();
        // Reads the origin the visual server holds for the canvas item, not the control's own
        // position, which keeps its fraction. The flush before it lets a postponed transform
        // update arrive first.
        const Vector2 origin =
            VisualComponents::canvas->canvas_item_owner.get(c->get_canvas_item())->xform.get_origin();
        EXPECT_NEAR(origin.x, k.origin.x, 1e-4);
        EXPECT_NEAR(origin.y, k.origin.y, 1e-4);
    }
    root()->set_snap_controls_to_pixels(true);
}

// -- Focus -----------------------------------------------------------------------------------------

// R, a root control, with A (holding A1 and A2) and B; all but R take the focus from the keyboard.
class ControlFocusTest : public ControlTest {
protected:
    ProbeControl *r = nullptr, *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr;
    void SetUp() override {
        // Sets up the base first, since control() and root() depend on it. R is left without a
        // focus mode, so a test decides for itself whether a walk may stop there.
        ControlTest::SetUp();
        r = control("R");
        a = control("A");
        a1 = control("A1");
        a2 = control("A2");
        b = control("B");
        a->add_child(a1);
        a->add_child(a2);
        r->add_child(a);
        r->add_child(b);
        root()->add_child(r);
        for (Control *c : {a, a1, a2, b}) {
            c->set_focus_mode(Control::FOCUS_ALL);
        }
    }
    // Turns a walk's result into a name, with "null" for no result, so that a failed comparison
    // prints which control was found.
    static std::string name_of(const Control *p_control) {
        return p_control ? text(String(p_control->get_name())) : "null";
    }
};

TEST_F(ControlFocusTest, TheWalksArePreOrderAndWrapToTheBranchRoot) {
    // The pre-order is R, A, A1, A2, B. Going on from B wraps to R, which is returned only under
    // FOCUS_ALL; under NONE or CLICK the walk passes it and reaches A. Going back from A wraps to
    // B in the same way.
    struct Case {
        Control::FocusMode root_mode;
        const char *from;
        const char *next;
        const char *prev;
    };
    const Case cases[] = {
        {Control::FOCUS_ALL, "A", "A1", "R"},   {Control::FOCUS_ALL, "A1", "A2", "A"},
        {Control::FOCUS_ALL, "A2", "B", "A1"},  {Control::FOCUS_ALL, "B", "R", "A2"},
        {Control::FOCUS_NONE, "B", "A", "A2"},  {Control::FOCUS_NONE, "A", "A1", "B"},
        {Control::FOCUS_CLICK, "B", "A", "A2"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.from) + " with the root's mode " + std::to_string(k.root_mode));
        r->set_focus_mode(k.root_mode);
        // The second character tells the two levels apart: for "A" or "B" it is the terminating
        // zero and the name is the path, while "A1" and "A2" lie below A and become "A/A1" and
        // "A/A2".
        const Control *from =
            Object::cast_to<Control>(r->get_node(NodePath(k.from[1] ? "A/" + String(k.from) : String(k.from))));
        EXPECT_EQ(name_of(from->find_next_valid_focus()), k.next);
        EXPECT_EQ(name_of(from->find_prev_valid_focus()), k.prev);
    }

    // Hidden and top-level controls are passed over with their branches.
    a1->hide();
    EXPECT_EQ(a->find_next_valid_focus(), a2);
    EXPECT_EQ(a2->find_prev_valid_focus(), a);
    a->set_as_toplevel(true);
    r->set_focus_mode(Control::FOCUS_NONE);
    EXPECT_EQ(b->find_next_valid_focus(), b); // the only one left in R's branch: itself
}

TEST_F(ControlFocusTest, AHiddenControlInABranchWithoutFocusableControlsFindsNone) {
    // Nothing the walk meets takes the focus and the walk never comes back to the hidden control.
    for (Control *c : {a, a1, a2, b}) {
        c->set_focus_mode(Control::FOCUS_CLICK);
    }
    // Only A takes keyboard focus now, and it is hidden, so the walk cannot even return A itself.
    // A visible control in the same position would find itself, as B does at the end of the
    // previous test.
    a->hide();
    a->set_focus_mode(Control::FOCUS_ALL);
    EXPECT_EQ(a->find_next_valid_focus(), nullptr);
    EXPECT_EQ(a->find_prev_valid_focus(), nullptr);
    b->hide();
    EXPECT_EQ(b->find_next_valid_focus(), nullptr);
    EXPECT_EQ(b->find_prev_valid_focus(), nullptr);
}

TEST_F(ControlFocusTest, PathsComeFirstAndBadOnesReport) {
    a->set_focus_next(NodePath("../B"));
    EXPECT_EQ(a->find_next_valid_focus(), b);
    b->hide(); // a hidden target leaves it to the walk
    EXPECT_EQ(a->find_next_valid_focus(), a1);
    b->show();

    Node *plain = memnew(Node);
    plain->set_name("Plain");
    r->add_child(plain);
    a->set_focus_previous(NodePath("../Plain"));
    ReportCounter reports;
    // An explicit path to a node that is no Control gives nullptr and a report; the walk does not
    // step in. That differs from a hidden target, which is skipped silently.
    EXPECT_EQ(a->find_prev_valid_focus(), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!c\" is true. Returned: nullptr");
    EXPECT_EQ(reports.last().message, "Previous focus node is not a control: Plain.");

    a->set_focus_neighbour(MARGIN_LEFT, NodePath("../Plain"));
    EXPECT_EQ(a->_get_focus_neighbour(MARGIN_LEFT), nullptr);
    EXPECT_EQ(reports.last().message, "Neighbor focus node is not a control: Plain.");
    // Margin has the values 0 to 3, so 4 is the first one refused. The setter stores nothing, and
    // the getter reports as well and returns an empty path, which brings the count to four.
    a->set_focus_neighbour((Margin)4, NodePath("../B"));
    EXPECT_EQ(reports.error(2), "Index (int)p_margin = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(a->get_focus_neighbour((Margin)4), NodePath());
    EXPECT_EQ(reports.count(), 4);
}

TEST_F(ControlFocusTest, GrabbingTwiceSendsNothingAndOutsideTheTreeReports) {
    SignalLogger *logger = memnew(SignalLogger);
    ASSERT_EQ(a1->connect("focus_entered", logger, "on0", varray(String("signal:focus_entered"))), OK);
    a1->set_focus_mode(Control::FOCUS_CLICK); // click focus still takes grab_focus
    event_log().clear();
    a1->grab_focus();
    a1->grab_focus();
    EXPECT_EQ(event_log().filtered("signal").size(), 1u);
    // Asked of A, not of A1: the answer is the focus owner of the viewport they share, whichever
    // control is asked.
    EXPECT_EQ(a->get_focus_owner(), a1);
    a1->release_focus();
    EXPECT_EQ(a->get_focus_owner(), nullptr);

    ProbeControl *outside = control("Outside");
    ReportCounter reports;
    outside->release_focus();
    EXPECT_EQ(outside->get_focus_owner(), nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!is_inside_tree()\" is true. Returned: nullptr");
    memdelete(outside);
    memdelete(logger);
}

// -- Pointer ---------------------------------------------------------------------------------------

// A control whose input clipping a test switches.
class ClipControl : public Control {
    VXCLASS(ClipControl, Control);

public:
    // Starts as false, the answer a plain control gives too, and may be switched between two hit
    // tests with no further call.
    bool clip = false;
    bool clips_input() const override { return clip; }
};

TEST_F(ControlTest, HitTestFindsTheTopmostControlThatTakesThePointer) {
    if (!ClassDB::class_exists("ClipControl")) {
        ClassDB::register_class<ClipControl>();
    }
    ClipControl *panel = memnew(ClipControl);
    panel->set_name("Panel");
    root()->add_child(panel);
    panel->set_size(Size2(200, 200));
    // Adds the control to the panel before placing it, so the rectangle is in the panel's
    // coordinates. The order of the calls matters: a later child lies over an earlier one and is
    // found first.
    auto child = [&](const char *p_name, const Rect2 &p_rect) {
        Control *c = memnew(Control);
        c->set_name(p_name);
        panel->add_child(c);
        c->set_position(p_rect.position);
        c->set_size(p_rect.size);
        return c;
    };
    Control *a = child("A", Rect2(10, 10, 50, 50));
    Control *b = child("B", Rect2(30, 30, 50, 50));       // over A where they overlap
    Control *out = child("Out", Rect2(180, 180, 50, 50)); // sticks out of the panel
    // Starts the search at the panel with an identity transform, so points are in the panel's
    // parent coordinates. The inverse is needed by the call but dropped here; it is checked at the
    // end of the test.
    auto at = [&](const Vector2 &p_point) -> std::string {
        Transform2D inverse;
        Control *hit = Control::_gui_find_control_at_pos(panel, p_point, Transform2D(), inverse);
        return hit ? text(String(hit->get_name())) : "null";
    };
    // (40, 40) lies in A, which covers 10 to 60, and in B, which covers 30 to 80. B was added
    // later and wins.
    EXPECT_EQ(at(Vector2(40, 40)), "B");
    EXPECT_EQ(at(Vector2(15, 15)), "A");
    EXPECT_EQ(at(Vector2(150, 100)), "Panel");
    // Out covers 180 to 230 and the panel ends at 200. The point is outside the panel, yet the
    // children are searched because the panel does not clip. With clipping on, only the part
    // inside the panel, such as (190, 190), can be hit.
    EXPECT_EQ(at(Vector2(220, 220)), "Out");
    EXPECT_EQ(at(Vector2(200, 100)), "null"); // the right edge is outside
    panel->clip = true;
    EXPECT_EQ(at(Vector2(220, 220)), "null");
    EXPECT_EQ(at(Vector2(190, 190)), "Out");
    panel->clip = false;

    panel->set_mouse_filter(Control::MOUSE_FILTER_IGNORE); // its children still take the pointer
    EXPECT_EQ(at(Vector2(150, 100)), "null");
    EXPECT_EQ(at(Vector2(15, 15)), "A");
    b->hide();
    EXPECT_EQ(at(Vector2(40, 40)), "A");
    b->show();
    // A top-level control is not found through its parent, so the same point falls to A beneath
    // it, just as when B is hidden.
    b->set_as_toplevel(true);
    EXPECT_EQ(at(Vector2(40, 40)), "A");
    b->set_as_toplevel(false);

    // The out transform maps the point into the found control's own coordinates.
    panel->set_position(Vector2(100, 0));
    Transform2D inverse;
    ASSERT_EQ(Control::_gui_find_control_at_pos(panel, Vector2(140, 40), Transform2D(), inverse), b);
    // The panel sits at (100, 0) and B at (30, 30) within it, so (140, 40) becomes (140 - 100 -
    // 30, 40 - 0 - 30) = (10, 10).
    EXPECT_EQ(inverse.xform(Vector2(140, 40)), Vector2(10, 10));
    (void)a;
    (void)out;
}

TEST_F(ControlTest, PointerSettingsRefuseValuesOutOfRange) {
    ProbeControl *c = control("C");
    EXPECT_FALSE(c->has_point(Vector2())); // an empty rectangle holds no point
    c->set_size(Size2(10, 5));
    EXPECT_TRUE(c->has_point(Vector2(0, 0)));
    // The area is half open: for a size of 10 x 5 the points from 0 up to but not including 10 and
    // 5 are inside. Two controls side by side therefore never both claim the shared edge.
    EXPECT_FALSE(c->has_point(Vector2(10, 0)));
    EXPECT_FALSE(c->has_point(Vector2(0, 5)));
    EXPECT_FALSE(c->clips_input());

    ReportCounter reports;
    // Both values are the first past the end of their enum. They are refused with one report each,
    // and the filter and shape keep their defaults.
    c->set_mouse_filter((Control::MouseFilter)3);
    c->set_default_cursor_shape((Control::CursorShape)17);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_filter = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.error(1), "Index int(p_shape) = 17 is out of bounds (CURSOR_MAX = 17).");
    EXPECT_EQ(c->get_mouse_filter(), Control::MOUSE_FILTER_STOP);
    EXPECT_EQ(c->get_default_cursor_shape(), Control::CURSOR_ARROW);
    c->set_default_cursor_shape(Control::CURSOR_HELP);
    EXPECT_EQ(c->get_cursor_shape(Vector2(3, 3)), Control::CURSOR_HELP);
    memdelete(c);
}

// -- Bindings --------------------------------------------------------------------------------------

TEST_F(ControlTest, BindingsConvertArgumentsAndTakeTheirDefaults) {
    Control *c = memnew(Control);
    (void)c->call("set_mouse_filter", "2");
    // The call passed the string "2", which the binding converted to the enum value. Likewise
    // set_anchor is called with two arguments and takes its binding defaults for the rest.
    EXPECT_EQ(c->get_mouse_filter(), Control::MOUSE_FILTER_IGNORE);
    (void)c->call("set_anchor", MARGIN_LEFT, 0.5);
    EXPECT_EQ(c->get_anchor(MARGIN_LEFT), 0.5f);
    EXPECT_EQ(c->call("get_tooltip"), Variant(String()));
    EXPECT_EQ(c->get("margin_left").get_type(), Variant::REAL);
    EXPECT_EQ(c->get("mouse_default_cursor_shape"), Variant(0));
    EXPECT_EQ(c->get("input_pass_on_modal_close_click"), Variant(true));

    List<MethodInfo> methods;
    ClassDB::get_method_list("Control", &methods, true);
    // The true leaves out inherited methods, so this is the number bound by Control itself.
    // Binding or removing a method means changing this number too.
    EXPECT_EQ(methods.size(), 120);
    EXPECT_EQ(ClassDB::get_method("Control", "get_drag_data"), nullptr); // a script hook, not bound
    // The constant is bound without an enum name, so the lookup gives an empty one. The argument's
    // class name "Control.FocusMode" is where the enum is recorded instead.
    EXPECT_EQ(ClassDB::get_integer_constant_enum("Control", "FOCUS_ALL", true), StringName());
    bool valid = false;
    EXPECT_EQ(ClassDB::get_integer_constant("Control", "CURSOR_HELP", &valid), 16);
    EXPECT_TRUE(valid);
    const PropertyInfo filter = ClassDB::get_method("Control", "set_focus_mode")->get_argument_info(0);
    EXPECT_EQ(filter.class_name, StringName("Control.FocusMode"));
    EXPECT_EQ(filter.usage, 262151u);

    // The class's own groups and properties, in order.
    List<PropertyInfo> properties;
    ClassDB::get_property_list("Control", &properties, true);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        names.push_back(text(e->get().name));
    }
    // The groups appear in the list as entries of their own, ahead of the properties they head.
    // The vectors are compared element by element, so moving a property binding fails this test as
    // much as removing one.
    const std::vector<std::string> expected = {"Anchor",
                                               "anchor_left",
                                               "anchor_top",
                                               "anchor_right",
                                               "anchor_bottom",
                                               "Margin",
                                               "margin_left",
                                               "margin_top",
                                               "margin_right",
                                               "margin_bottom",
                                               "Grow Direction",
                                               "grow_horizontal",
                                               "grow_vertical",
                                               "Rect",
                                               "rect_position",
                                               "rect_global_position",
                                               "rect_size",
                                               "rect_min_size",
                                               "rect_rotation",
                                               "rect_scale",
                                               "rect_pivot_offset",
                                               "rect_clip_content",
                                               "Hint",
                                               "hint_tooltip",
                                               "Focus",
                                               "focus_neighbour_left",
                                               "focus_neighbour_top",
                                               "focus_neighbour_right",
                                               "focus_neighbour_bottom",
                                               "focus_next",
                                               "focus_previous",
                                               "focus_mode",
                                               "Mouse",
                                               "mouse_filter",
                                               "mouse_default_cursor_shape",
                                               "Input",
                                               "input_pass_on_modal_close_click",
                                               "Size Flags",
                                               "size_flags_horizontal",
                                               "size_flags_vertical",
                                               "size_flags_stretch_ratio",
                                               "Theme",
                                               "theme",
                                               "theme_type_variation"};
    EXPECT_EQ(names, expected);
    memdelete(c);
}

} // namespace

namespace {

// Positions, sizes, margins and anchors become pixel sizes and cell counts: values that are not
// finite are refused and leave the rectangle as it was.
TEST_F(ControlTest, PlacementThatIsNotFiniteIsRefused) {
    Control *c = memnew(Control);
    root()->add_child(c);
    c->set_position(Vector2(5, 6));
    c->set_size(Vector2(30, 40));
    // The rectangle (5, 6, 30, 40) is finite and not the default, so a setter that resets it would
    // be noticed as well as one that stores the bad value.
    const Rect2 before = c->get_rect();
    // Each entry pairs a name for the failure message with one call. The values mix NaN with both
    // infinities and put them in either component, so a check of one axis or of NaN alone would
    // not pass.
    const std::pair<const char *, std::function<void()>> setters[] = {
        {"size", [c] { c->set_size(Vector2(NAN, 1)); }},
        {"position", [c] { c->set_position(Vector2(1, INFINITY)); }},
        {"global position", [c] { c->set_global_position(Vector2(-INFINITY, 1)); }},
        {"begin", [c] { c->set_begin(Vector2(NAN, 0)); }},
        {"end", [c] { c->set_end(Vector2(0, INFINITY)); }},
        {"margin", [c] { c->set_margin(MARGIN_RIGHT, NAN); }},
        {"anchor", [c] { c->set_anchor(MARGIN_LEFT, INFINITY); }},
        {"minimum size", [c] { c->set_custom_minimum_size(Vector2(NAN, 0)); }},
    };
    for (const auto &setter : setters) {
        // Created anew in each round, so the expected count of one belongs to this setter alone.
        ReportCounter reports;
        setter.second();
        EXPECT_EQ(reports.count(), 1) << setter.first;
        // A refused value could still have queued a size update. Running the queue before the
        // comparison would bring it to light.
        MessageQueue::get_singleton()->flush();
        EXPECT_EQ(c->get_rect(), before) << setter.first;
    }
    // The rectangle alone would not reveal a stored minimum size or anchor, so these two are read
    // back separately.
    EXPECT_EQ(c->get_custom_minimum_size(), Size2());
    EXPECT_EQ(c->get_anchor(MARGIN_LEFT), 0);
}

} // namespace
