#include "scene/gui/control.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/2d/node_2d.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A Control that logs its theme notifications and answers a fixed minimum size.
class ProbeControl : public Control {
    VXCLASS(ProbeControl, Control);

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_THEME_CHANGED) {
            event_log().add(text(String(get_name())) + ":THEME");
        }
    }

public:
    Size2 own_minimum;
    Size2 get_minimum_size() const override { return own_minimum; }
};

class ControlTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("ProbeControl")) {
            ClassDB::register_class<ProbeControl>();
        }
    }
    static ProbeControl *control(const char *p_name) {
        ProbeControl *c = memnew(ProbeControl);
        c->set_name(p_name);
        return c;
    }
    // A 200 x 100 control at the root's top left.
    ProbeControl *parent_200x100() {
        ProbeControl *parent = control("Parent");
        parent->set_end(Point2(200, 100));
        root()->add_child(parent);
        return parent;
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
};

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

TEST_F(ControlTest, AnchorsAndMarginsPlaceTheRectangle) {
    ProbeControl *parent = parent_200x100();
    ProbeControl *c = control("C");
    parent->add_child(c);
    c->set_anchor(MARGIN_RIGHT, 1, true);
    c->set_anchor(MARGIN_BOTTOM, 1, true);
    c->set_margin(MARGIN_LEFT, 10);
    c->set_margin(MARGIN_TOP, 10);
    c->set_margin(MARGIN_RIGHT, -10);
    c->set_margin(MARGIN_BOTTOM, -10);
    EXPECT_EQ(c->get_rect(), Rect2(10, 10, 180, 80));
    EXPECT_EQ(c->get_parent_area_size(), Size2(200, 100));

    // The parent grows: the anchored child follows through "item_rect_changed".
    parent->set_end(Point2(300, 100));
    EXPECT_EQ(c->get_rect(), Rect2(10, 10, 280, 80));
}

TEST_F(ControlTest, MinimumWidthGrowsByDirection) {
    ProbeControl *parent = parent_200x100();
    const struct {
        Control::GrowDirection direction;
        float x;
    } cases[] = {
        {Control::GROW_DIRECTION_END, 100},
        {Control::GROW_DIRECTION_BEGIN, 70},
        {Control::GROW_DIRECTION_BOTH, 85},
    };
    for (const auto &c : cases) {
        ProbeControl *child = control("C");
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
    c->set_anchor(MARGIN_LEFT, 0.8f, true);
    EXPECT_EQ(c->get_anchor(MARGIN_RIGHT), 0.8f);
    c->set_anchor(MARGIN_RIGHT, 0.5f, true, true);
    c->set_anchor(MARGIN_LEFT, 0.5f, true);
    c->set_anchor(MARGIN_LEFT, 0.8f, true, false);
    EXPECT_EQ(c->get_anchor(MARGIN_LEFT), 0.5f);

    ProbeControl *d = control("D");
    parent->add_child(d);
    d->set_anchor(MARGIN_RIGHT, 1, true);
    d->set_margin(MARGIN_LEFT, 50);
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
    c->set_margins_preset(Control::PRESET_CENTER, Control::PRESET_MODE_KEEP_SIZE);
    EXPECT_EQ(c->get_margin(MARGIN_LEFT), -20);
    EXPECT_EQ(c->get_margin(MARGIN_TOP), -10);
    EXPECT_EQ(c->get_margin(MARGIN_RIGHT), 20);
    EXPECT_EQ(c->get_margin(MARGIN_BOTTOM), 10);
    EXPECT_EQ(c->get_rect(), Rect2(80, 40, 40, 20));

    c->own_minimum = Size2(60, 30);
    c->minimum_size_changed();
    c->set_size(Size2(10, 10));
    EXPECT_EQ(c->get_size(), Size2(60, 30));
}

TEST_F(ControlTest, BadArgumentsAreReported) {
    Control *c = memnew(Control);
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
    c->set_scale(Vector2(0, 2));
    EXPECT_EQ(c->get_scale(), Vector2(0.00001f, 2));
    memdelete(c);
}

TEST_F(ControlTest, MinimumSizeChangesCoalesceIntoOneSignal) {
    ProbeControl *c = control("C");
    root()->add_child(c);
    flush();
    logger->watch(c, "minimum_size_changed", "min");
    event_log().clear();
    c->own_minimum = Size2(30, 40);
    for (int i = 0; i < 10; i++) {
        c->minimum_size_changed();
    }
    EXPECT_TRUE(event_log().filtered("min").empty());
    flush();
    EXPECT_EQ(event_log().filtered("min").size(), 1u);
    c->set_custom_minimum_size(Size2(50, 10));
    EXPECT_EQ(c->get_combined_minimum_size(), Size2(50, 40));
    flush();
    EXPECT_EQ(event_log().filtered("min").size(), 2u);
    c->set_custom_minimum_size(Size2(50, 10));
    flush();
    EXPECT_EQ(event_log().filtered("min").size(), 2u);
}

class ControlThemeTest : public ControlTest {
protected:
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
    outer->set_theme(theme_with_color("ProbeControl", Color(1, 0, 0)));
    panel->set_theme(theme_with_color("Control", Color(0, 1, 0)));
    EXPECT_EQ(leaf->get_theme_owner(), panel);
    EXPECT_EQ(leaf->get_color("font_color"), Color(0, 1, 0));
    EXPECT_EQ(outer->get_color("font_color"), Color(1, 0, 0));
    EXPECT_EQ(leaf->get_color("missing"), Color(0, 0, 0, 1));
    EXPECT_FALSE(leaf->has_color("missing"));
    EXPECT_EQ(leaf->get_constant("missing"), 0);

    leaf->add_color_override("font_color", Color(0, 0, 1));
    EXPECT_EQ(leaf->get_color("font_color"), Color(0, 0, 1));
    EXPECT_EQ(leaf->get_color("font_color", "ProbeControl"), Color(0, 0, 1));
    EXPECT_EQ(leaf->get_color("font_color", "Node"), Color(0, 0, 0, 1)); // explicit other type: no override

    ReportCounter reports;
    EXPECT_EQ(Control::get_theme_item_in_types(leaf, Theme::DATA_TYPE_COLOR, "x", List<StringName>()),
              Variant(Color(0, 0, 0, 1)));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "At least one theme type must be specified.");
}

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
    d->set_theme_type_variation(StringName());
    EXPECT_EQ(event_log().filtered(""), (std::vector<std::string>{"D:THEME"}));
}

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
    std::vector<Control *> roots() {
        std::vector<Control *> out;
        for (const List<Control *>::Element *e = viewport()->_gui_get_root_controls().front(); e; e = e->next()) {
            out.push_back(e->get());
        }
        return out;
    }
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
    EXPECT_EQ(roots(), (std::vector<Control *>{a, b}));
    EXPECT_TRUE(viewport()->_gui_is_root_order_dirty());
    EXPECT_TRUE(subwindows(false).empty());

    // The root follows the viewport's size.
    b->set_anchors_and_margins_preset(Control::PRESET_WIDE);
    viewport()->set_size_override(true, Size2(300, 40));
    EXPECT_EQ(b->get_rect(), Rect2(0, 0, 300, 40));

    root()->remove_child(a);
    EXPECT_EQ(roots(), (std::vector<Control *>{b}));
    root()->add_child(a); // and back again
    EXPECT_EQ(roots(), (std::vector<Control *>{b, a}));
    memdelete(plain); // leaves the tree first, which unregisters b
    EXPECT_EQ(roots(), (std::vector<Control *>{a}));
}

TEST_F(ControlViewportTest, TopLevelControlsAndThoseBelowThemAreSubwindows) {
    ProbeControl *parent = parent_200x100();
    ProbeControl *top = control("Top");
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
    EXPECT_EQ(subwindows(true), (std::vector<Control *>{top, under}));

    parent->remove_child(top);
    EXPECT_EQ(subwindows(false), (std::vector<Control *>{under}));
    EXPECT_EQ(subwindows(true), (std::vector<Control *>{under}));
    EXPECT_FALSE(top->is_connected("visibility_changed", viewport(), "_subwindow_visibility_changed"));
    memdelete(top);
}

TEST_F(ControlViewportTest, NotificationsBecomeSignalsAndHidingDropsTheFocus) {
    ProbeControl *c = parent_200x100();
    SignalLogger *logger = memnew(SignalLogger);
    const char *signals[] = {"resized", "mouse_entered", "mouse_exited", "focus_entered", "focus_exited",
                             "modal_closed"};
    for (const char *s : signals) {
        ASSERT_EQ(c->connect(s, logger, "on0", varray(String("signal:") + s)), OK);
    }
    event_log().clear();
    c->notification(Control::NOTIFICATION_MOUSE_ENTER);
    c->notification(Control::NOTIFICATION_MOUSE_EXIT);
    c->notification(Control::NOTIFICATION_MODAL_CLOSE);
    c->set_size(Size2(50, 50));
    EXPECT_EQ(event_log().filtered("signal"),
              (std::vector<std::string>{"signal:mouse_entered", "signal:mouse_exited", "signal:modal_closed",
                                        "signal:resized"}));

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
