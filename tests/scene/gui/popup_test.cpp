/*
 * Opens and closes Popup and PopupPanel in a 1024 x 600 viewport and checks where they land, what
 * they report and how they react to input. LoggingPopup writes its hook and notifications to the
 * same event log that receives the watched signals, so one list shows the order of them all. Tests
 * clear that log just before the step they look at. Loose popups, made without a parent, cover
 * opening outside the tree and are freed by hand.
 */
#include "scene/gui/popup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/button.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// Logs its opening hook and its two notifications beside the signals, in one order.
class LoggingPopup : public Popup {
    VXCLASS(LoggingPopup, Popup);

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_POST_POPUP) {
            event_log().add("POST_POPUP");
        } else if (p_what == NOTIFICATION_POPUP_HIDE) {
            event_log().add("POPUP_HIDE");
        }
    }
    void _post_popup() override { event_log().add("post_popup"); }
    static void _bind_methods() {}
};

class PopupTest : public PopupTreeTest {
protected:
    void SetUp() override {
        PopupTreeTest::SetUp();
        if (!ClassDB::class_exists("LoggingPopup")) {
            ClassDB::register_class<LoggingPopup>();
        }
    }
    // Returns a popup that is in the tree but still closed. The log is cleared last, so nothing
    // from entering the tree or resizing shows up in a test.
    LoggingPopup *popup(const Size2 &p_size = Size2(200, 100)) {
        LoggingPopup *p = memnew(LoggingPopup);
        root()->add_child(p);
        p->set_size(p_size);
        logger->watch(p, "about_to_show", "about_to_show");
        logger->watch(p, "popup_hide", "popup_hide");
        event_log().clear();
        return p;
    }
};

TEST_F(PopupTest, CentredOpeningsInTheViewport) {
    // Centring takes half of what the viewport leaves over: (1024 - 200) / 2 = 412 and (600 - 100)
    // / 2 = 250. Fractions are cut, so 361.5 for a width of 301 becomes 361. Scale counts for the
    // position only: at 2 the popup covers 400 x 200 and starts at (312, 200), while its size
    // stays 200 x 100.
    const struct {
        const char *name;
        Size2 size;  // before opening
        Vector2 scale;
        std::function<void(Popup *)> open;
        // The default ratio is 0.75, giving 768 x 450. Clamping applies it as an upper limit to
        // each axis: 2000 becomes 768, and 100 stays. For "minsize" the growth of 100 x 51 is
        // halved and floored to 50 and 25, which moves (412, 250) to (362, 225).
        Rect2 expected;
    } cases[] = {
        {"centred at its size", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered(); },
         Rect2(412, 250, 200, 100)},
        {"centred at a size", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered(Size2(301, 200)); },
         Rect2(361, 200, 301, 200)},
        {"centred scaled", Size2(200, 100), Vector2(2, 2), [](Popup *p) { p->popup_centered(); },
         Rect2(312, 200, 200, 100)},
        {"ratio", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered_ratio(); },
         Rect2(128, 75, 768, 450)},
        {"ratio one half", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered_ratio(0.5f); },
         Rect2(256, 150, 512, 300)},
        {"clamped", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered_clamped(Size2(2000, 100)); },
         Rect2(128, 250, 768, 100)},
        {"clamped at its size", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered_clamped(); },
         Rect2(412, 250, 200, 100)},
        // Opens at 200 x 100 centred, then grows to the new minimum about that centre.
        {"minsize", Size2(200, 100), Vector2(1, 1), [](Popup *p) { p->popup_centered_minsize(Size2(300, 151)); },
         Rect2(362, 225, 300, 151)},
    };
    for (const auto &c : cases) {
        Popup *p = popup(c.size);
        p->set_scale(c.scale);
        c.open(p);
        EXPECT_TRUE(p->is_visible()) << c.name;
        EXPECT_EQ(p->get_rect(), c.expected) << c.name;
        memdelete(p);
    }
}

TEST_F(PopupTest, AGrownPopupStaysCentredOnlyWhenOpenedCentred) {
    // When the minimum is larger than the bounds, a centred popup moves back by half the growth:
    // from 50 x 20 to 80 x 40 that is 15 and 10, so (100, 100) becomes (85, 90). Otherwise the
    // corner stays and it grows to the right and down. An axis that does not grow does not move.
    const struct {
        Rect2 bounds;
        Size2 minimum;
        bool centred;
        Rect2 expected;
    } cases[] = {
        {Rect2(100, 100, 50, 20), Size2(80, 40), false, Rect2(100, 100, 80, 40)},
        {Rect2(100, 100, 50, 20), Size2(80, 40), true, Rect2(85, 90, 80, 40)},
        {Rect2(100, 100, 65, 33), Size2(80, 40), true, Rect2(93, 97, 80, 40)}, // odd: the floor of 7.5, 3.5
        {Rect2(100, 100, 200, 100), Size2(300, 0), true, Rect2(50, 100, 300, 100)},
        {Rect2(100, 100, 200, 100), Size2(0, 0), true, Rect2(100, 100, 200, 100)},
        // Without area the rectangle is left as it was.
        {Rect2(500, 500, 0, 20), Size2(0, 0), false, Rect2(30, 40, 50, 60)},
    };
    for (const auto &c : cases) {
        Popup *p = popup(Size2(50, 60));
        p->set_position(Point2(30, 40));
        p->set_custom_minimum_size(c.minimum);
        p->_popup(c.bounds, c.centred);
        EXPECT_EQ(p->get_rect(), c.expected) << text(String(c.bounds)) << " " << c.centred;
        memdelete(p);
    }
}

TEST_F(PopupTest, OpeningFitsThePopupIntoTheViewport) {
    // The popup is moved, never resized: 1024 - 200 = 824 and 600 - 100 = 500. For the one wider
    // than the viewport the right edge would ask for x = -976, but the left edge has the last word
    // and gives 0.
    const struct {
        Rect2 rect;
        Point2 expected;
    } cases[] = {
        {Rect2(900, 100, 200, 100), Point2(824, 100)}, // pulled left to the right edge
        {Rect2(10, 550, 100, 100), Point2(10, 500)},
        {Rect2(10, 10, 2000, 100), Point2(0, 10)},     // wider than the viewport
        {Rect2(-20, -30, 100, 100), Point2(0, 0)},
        {Rect2(924, 500, 100, 100), Point2(924, 500)}, // just inside
    };
    for (const auto &c : cases) {
        Popup *p = popup(c.rect.size);
        p->set_position(c.rect.position);
        p->popup();
        EXPECT_EQ(p->get_position(), c.expected) << text(String(c.rect));
        EXPECT_EQ(p->get_size(), c.rect.size) << text(String(c.rect));
        memdelete(p);
    }
}

TEST_F(PopupTest, OpeningAndClosingReportInOrder) {
    LoggingPopup *p = popup();
    EXPECT_FALSE(p->is_popped_up());
    p->popup_centered();
    EXPECT_EQ(event_log().events, (Events{"about_to_show", "post_popup", "POST_POPUP"}));
    EXPECT_TRUE(p->is_popped_up());
    EXPECT_EQ(root()->get_modal_stack_top(), p);

    // Opening an open popup closes it first.
    event_log().clear();
    p->popup_centered();
    // about_to_show comes before the closing pair, so its handlers run while the popup is still
    // open from before.
    EXPECT_EQ(event_log().events, (Events{"about_to_show", "POPUP_HIDE", "popup_hide", "post_popup", "POST_POPUP"}));
    EXPECT_TRUE(p->is_visible());

    event_log().clear();
    p->hide();
    EXPECT_EQ(event_log().events, (Events{"POPUP_HIDE", "popup_hide"}));
    EXPECT_FALSE(p->is_popped_up());
    EXPECT_FALSE(root()->gui_has_modal_stack());

    // Shown and hidden without opening: nothing is reported.
    event_log().clear();
    p->show();
    p->hide();
    // Reports depend on the popup having been opened as one, not on its visibility.
    EXPECT_TRUE(event_log().events.empty());

    // Leaving the tree closes it.
    p->popup();
    event_log().clear();
    root()->remove_child(p);
    EXPECT_EQ(event_log().events, (Events{"POPUP_HIDE", "popup_hide"}));
    EXPECT_FALSE(p->is_popped_up());
    // Once removed from the tree it belongs to no parent, so the test has to free it.
    memdelete(p);
}

TEST_F(PopupTest, AVisiblePopupEntersTheTreeHiddenAndSilent) {
    LoggingPopup *p = memnew(LoggingPopup);
    EXPECT_FALSE(p->is_visible());
    EXPECT_TRUE(p->is_set_as_toplevel());
    p->show();
    // Watched before it enters the tree, so a popup_hide from being hidden on entry would be
    // caught.
    logger->watch(p, "popup_hide", "popup_hide");
    event_log().clear();
    root()->add_child(p);
    EXPECT_FALSE(p->is_visible());
    EXPECT_TRUE(event_log().events.empty());
}

TEST_F(PopupTest, HidingTheParentDoesNotCloseIt) {
    Control *parent = memnew(Control);
    root()->add_child(parent);
    LoggingPopup *p = memnew(LoggingPopup);
    parent->add_child(p);
    p->popup_centered(Size2(10, 10));
    // The popup is a top-level item, so the visibility of its parent does not reach it.
    parent->hide();
    EXPECT_TRUE(p->is_visible_in_tree());
    EXPECT_TRUE(p->is_popped_up());
}

TEST_F(PopupTest, AClickOutsideClosesItUnlessExclusive) {
    LoggingPopup *p = popup();
    p->popup_centered(); // at (412, 250)
    deliver(mouse(Vector2(5, 5)));
    EXPECT_TRUE(p->is_visible()) << "the frame it opened in";
    // Each press is followed by its release, so the viewport holds no button down when the next
    // step starts.
    deliver(mouse(Vector2(5, 5), false));

    next_frame();
    deliver(mouse(Vector2(500, 300))); // inside
    deliver(mouse(Vector2(500, 300), false));
    EXPECT_TRUE(p->is_visible());

    p->set_exclusive(true); // changes the open popup's modal entry too
    EXPECT_TRUE(p->is_exclusive());
    deliver(mouse(Vector2(5, 5)));
    deliver(mouse(Vector2(5, 5), false));
    EXPECT_TRUE(p->is_visible());
    // Exclusive blocks ui_cancel as well as outside clicks; only the code can close the popup
    // then.
    deliver(action("ui_cancel"));
    EXPECT_TRUE(p->is_visible());

    p->set_exclusive(false);
    event_log().clear();
    deliver(mouse(Vector2(5, 5)));
    EXPECT_FALSE(p->is_visible());
    EXPECT_EQ(event_log().events, (Events{"POPUP_HIDE", "popup_hide"}));
    deliver(mouse(Vector2(5, 5), false));

    p->popup();
    next_frame();
    deliver(action("ui_cancel"));
    EXPECT_FALSE(p->is_visible());
    EXPECT_FALSE(p->is_popped_up());
}

// While the popup counts as popped up, the setter also passes the value on to the modal entry.
// Outside the tree there is no such entry, so that part fails with a report, but the popup's own
// value has been stored all the same.
TEST_F(PopupTest, ExclusiveIsStoredEvenWhereTheModalEntryRefuses) {
    ReportCounter reports;
    Popup *loose = memnew(Popup);
    loose->set_exclusive(true); // not open: only stored
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(loose->is_exclusive());

    // Opened outside the tree: not shown, no modal entry, yet the sequence ran to its end.
    loose->popup_centered();
    EXPECT_FALSE(loose->is_visible());
    EXPECT_TRUE(loose->is_popped_up());
    // Drops what the opening outside the tree reported, so the count below is for the setter
    // alone.
    reports.clear();
    loose->set_exclusive(false);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Parameter \"data.MI\" is null.");
    EXPECT_EQ(reports.reports().at(0).message, "Modal exclusive can be set only if the Control is already shown as modal.");
    EXPECT_FALSE(loose->is_exclusive());
    memdelete(loose);
}

TEST_F(PopupTest, OpeningOutsideTheTreeReportsAndStaysHidden) {
    ReportCounter reports;
    Popup *loose = memnew(Popup);
    loose->popup_centered_ratio();
    EXPECT_FALSE(loose->is_visible());
    EXPECT_EQ(loose->get_size(), Size2()); // a (0, 0) window gives no area
    // A lower bound, as the opening goes on after the first failure and reports more than once;
    // only the first report is pinned.
    ASSERT_GE(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true. Returned: Rect2()");
    EXPECT_EQ(reports.reports().at(0).function, "get_viewport_rect");
    memdelete(loose);
}

TEST_F(PopupTest, TheFirstFocusableChildTakesTheFocus) {
    LoggingPopup *p = popup();
    Button *b = memnew(Button);
    // Added before the opening, because that is when the focus is handed out.
    p->add_child(b);
    p->popup_centered();
    EXPECT_TRUE(b->has_focus());
}

TEST_F(PopupTest, AsMinsizeHoldsTheVisibleChildrenWithTheirMargins) {
    LoggingPopup *p = popup(Size2(1, 1));
    Control *corner = memnew(Control); // anchors all 0: left and top margins add
    p->add_child(corner);
    corner->set_custom_minimum_size(Size2(50, 30));
    corner->set_begin(Point2(10, 20));
    Control *wide = memnew(Control); // full anchors with inset margins add nothing
    p->add_child(wide);
    wide->set_anchors_preset(Control::PRESET_WIDE);
    wide->set_custom_minimum_size(Size2(100, 10));
    wide->set_begin(Point2(10, 10));
    wide->set_end(Point2(-10, -10));
    Control *hidden = memnew(Control);
    p->add_child(hidden);
    hidden->set_custom_minimum_size(Size2(500, 500));
    hidden->hide();
    // The corner child needs 10 + 50 = 60 by 20 + 30 = 50, the wide one 100 x 10. Each axis takes
    // its own maximum, so the width comes from one child and the height from the other.
    p->set_as_minsize();
    EXPECT_EQ(p->get_size(), Size2(100, 50));
}

TEST_F(PopupTest, BoundCallsUseTheDefaults) {
    EXPECT_EQ(ClassDB::get_integer_constant("Popup", "NOTIFICATION_POST_POPUP"), 80);
    EXPECT_EQ(ClassDB::get_integer_constant("Popup", "NOTIFICATION_POPUP_HIDE"), 81);
    Popup *p = popup();
    (void)p->call("popup_centered_ratio");
    EXPECT_EQ(p->get_rect(), Rect2(128, 75, 768, 450));
    (void)p->call("popup_centered_clamped", Vector2(2000, 100));
    EXPECT_EQ(p->get_rect(), Rect2(128, 250, 768, 100));
    p->set_position(Point2(5, 6));
    (void)p->call("popup");
    // popup() without bounds keeps the size left by the call before and opens at the position just
    // set, which fits as it is.
    EXPECT_EQ(p->get_rect(), Rect2(5, 6, 768, 100));
    p->set("popup_exclusive", true);
    EXPECT_TRUE(p->is_exclusive());
}

class PopupPanelTest : public PopupTreeTest {
protected:
    PopupPanel *panel = nullptr;
    void SetUp() override {
        PopupTreeTest::SetUp();
        panel = memnew(PopupPanel);
        // Four different margins, so a mixed-up side changes a result: 3 + 7 = 10 across and 5 +
        // 11 = 16 down.
        Ref<StyleBoxFlat> box;
        box.instance();
        box->set_default_margin(MARGIN_LEFT, 3);
        box->set_default_margin(MARGIN_TOP, 5);
        box->set_default_margin(MARGIN_RIGHT, 7);
        box->set_default_margin(MARGIN_BOTTOM, 11);
        panel->add_style_override("panel", box);
        root()->add_child(panel);
    }
    Control *child(const Size2 &p_minimum) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_minimum);
        panel->add_child(c);
        return c;
    }
};

// Each axis takes the largest child on its own. After 40 x 20 the panel needs 50 x 36; a child of
// 20 x 30 raises only the height, to 46. Top-level children are left out.
TEST_F(PopupPanelTest, MinimumSizeIsTheLargestChildPlusTheMargins) {
    EXPECT_EQ(panel->get_minimum_size(), Size2(10, 16));
    child(Size2(40, 20))->hide(); // hidden children count
    EXPECT_EQ(panel->get_minimum_size(), Size2(50, 36));
    child(Size2(20, 30));
    EXPECT_EQ(panel->get_minimum_size(), Size2(50, 46));
    child(Size2(900, 900))->set_as_toplevel(true);
    EXPECT_EQ(panel->get_minimum_size(), Size2(50, 46));
}

TEST_F(PopupPanelTest, ChildrenFillTheInsideOfThePanel) {
    Control *a = child(Size2());
    Control *top = child(Size2(5, 5));
    top->set_as_toplevel(true);
    // The resize lays the children out: what remains inside the margins is 100 - 10 = 90 by 80 -
    // 16 = 64, starting at (3, 5). The top-level child keeps its own place and size.
    panel->set_size(Size2(100, 80));
    EXPECT_EQ(a->get_rect(), Rect2(3, 5, 90, 64));
    EXPECT_EQ(top->get_rect(), Rect2(0, 0, 5, 5));
}

} // namespace
