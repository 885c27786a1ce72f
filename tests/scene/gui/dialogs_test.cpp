/*
 * Exercises window, accept and confirmation dialogs in a running scene tree, covering hit areas,
 * dragging, resizing, placement, button rows and the order of hooks and signals. The fixture puts
 * a dialog at a known rectangle and logs its closing signal; a test then acts through a direct
 * call, an emitted signal or a pointer event and compares rectangles or the shared event log. Hit
 * tests take points local to the dialog, whereas pointer events take viewport points, so the
 * dialog's position has to be added. The closing test needs no tree and reads the method
 * signatures registered in ClassDB.
 */
#include "scene/gui/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/input_default.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/texture_button.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;
using Strings = std::vector<std::string>;

// Logs the three hooks beside the signals.
class HookedDialog : public ConfirmationDialog {
    VXCLASS(HookedDialog, ConfirmationDialog);

protected:
    static void _bind_methods() {}
    // The hooks write to the same log as the watched signals, so one list shows how the two
    // interleave.
    void _on_ok() override { event_log().add("on_ok"); }
    void _on_cancel() override { event_log().add("on_cancel"); }
    void _on_custom_action(const String &p_action) override { event_log().add("on_custom_action:" + text(p_action)); }
};

// The default theme: "title_height" 20, "scaleborder_size" 4, close icons 16 x 16, "close_h_ofs"
// and "close_v_ofs" 18, the window panel's expand margins 8, 24, 8, 6; the dialogs' "margin" 8 and
// "button_margin" 32; the title font is the built-in one, whose table measures "Hello" 29 (9 + 7 + 3
// + 3 + 7).
class DialogsTest : public PopupTreeTest {
protected:
    // Set only when this fixture created the input singleton. Null means it belongs to someone
    // else, and TearDown must leave it alone.
    Input *own_input = nullptr;

    void SetUp() override {
        PopupTreeTest::SetUp();
        // Registration outlives a single test, so the second test to run finds the class already
        // there and must not register it again.
        if (!ClassDB::class_exists("HookedDialog")) {
            ClassDB::register_class<HookedDialog>();
        }
        if (!Input::get_singleton()) {
            InputDefault *input = memnew(InputDefault);
            input->set_use_accumulated_input(false); // the pointer moves with each event
            own_input = input;
        }
    }
    void TearDown() override {
        // The tree goes first, so the input singleton still exists while the dialogs are being
        // taken down.
        PopupTreeTest::TearDown();
        if (own_input) {
            memdelete(own_input);
        }
    }
    // The root owns the returned dialog, so a test need not free it. With the default rectangle
    // the content covers x 100 to 300 and y 100 to 200 in the viewport, and local (0, 0) is
    // viewport (100, 100).
    template <class T>
    T *dialog(const Rect2 &p_rect = Rect2(100, 100, 200, 100)) {
        T *d = memnew(T);
        root()->add_child(d);
        d->set_position(p_rect.position);
        d->set_size(p_rect.size);
        logger->watch(d, "popup_hide", "popup_hide");
        return d;
    }
    // Through the tree, the input state first taking the pointer where the event says.
    void pointer(const Ref<InputEventMouse> &p_event) {
        Input::get_singleton()->parse_input_event(p_event);
        deliver(p_event);
    }
    // Reads the button row from left to right. A child that is not a Button, such as a spacer,
    // gives "_", so the position and number of spacers are checked along with the texts.
    static Strings row(AcceptDialog *p_dialog) {
        Strings names;
        HBoxContainer *hbc = p_dialog->get_button_row();
        for (int i = 0; i < hbc->get_child_count(); i++) {
            Button *b = Object::cast_to<Button>(hbc->get_child(i));
            names.push_back(b ? text(b->get_text()) : "_");
        }
        return names;
    }
};

TEST_F(DialogsTest, WindowHitAreaIncludesTheTitleBar) {
    WindowDialog *d = dialog<WindowDialog>();
    // The title bar lies above the content at negative y. Its height of 20 makes -20 the last row
    // inside and -21 the first outside. The right edge is exclusive: at width 200, x = 200 is
    // already out.
    EXPECT_TRUE(d->has_point(Point2(0, -20)));
    EXPECT_FALSE(d->has_point(Point2(0, -21)));
    EXPECT_FALSE(d->has_point(Point2(200, 0)));
    EXPECT_EQ(d->_hit_test_drag(Point2(50, -1)), WindowDialog::WINDOW_DRAG_MOVE);
    EXPECT_EQ(d->_hit_test_drag(Point2(50, 0)), WindowDialog::WINDOW_DRAG_NONE);

    // Resizing adds the 4-pixel border around the frame, so the top-left corner moves from (0,
    // -20) to (-4, -24).
    d->set_resizable(true);
    EXPECT_TRUE(d->has_point(Point2(-4, -24)));
    EXPECT_FALSE(d->has_point(Point2(-5, 0)));
    // The expected numbers are sums of edge flags: 2 top, 4 right, 8 bottom, 16 left. A corner
    // carries two, so top-left is 2 + 16 = 18 and bottom-right 4 + 8 = 12. The zones reach 4
    // pixels inwards: from the bar's top at -20, y = -17 still resizes while -16 moves the window.
    const struct {
        Point2 at;
        int expected;
    } cases[] = {
        {Point2(2, -18), 18}, {Point2(100, -17), 2}, {Point2(100, -16), WindowDialog::WINDOW_DRAG_MOVE},
        {Point2(198, 50), 4}, {Point2(100, 96), 8},  {Point2(2, 97), 24},
        {Point2(100, 50), 0}, {Point2(198, -18), 6}, {Point2(198, 99), 12},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(d->_hit_test_drag(c.at), c.expected) << text(String(c.at));
    }
}

TEST_F(DialogsTest, TheCursorShowsTheResizeEdge) {
    WindowDialog *d = dialog<WindowDialog>();
    d->_gui_input(motion(Point2(2, -18)));
    EXPECT_EQ(d->get_default_cursor_shape(), Control::CURSOR_ARROW); // not resizable
    d->set_resizable(true);
    // The points lie 2 or 3 pixels inside an edge, within the 4-pixel zone. For instance (2, -18)
    // is 2 from the left edge and 2 below the bar's top, which makes it a corner with a diagonal
    // cursor.
    const struct {
        Point2 at;
        Control::CursorShape expected;
    } cases[] = {
        {Point2(2, -18), Control::CURSOR_FDIAGSIZE}, {Point2(198, -18), Control::CURSOR_BDIAGSIZE},
        {Point2(198, 50), Control::CURSOR_HSIZE},    {Point2(100, 97), Control::CURSOR_VSIZE},
        {Point2(100, 50), Control::CURSOR_ARROW},
    };
    for (const auto &c : cases) {
        d->_gui_input(motion(c.at));
        EXPECT_EQ(d->get_default_cursor_shape(), c.expected) << text(String(c.at));
    }
    // The pointer first rests on the bottom-left corner, so the shape is a resize cursor and
    // leaving the dialog has something to reset.
    d->_gui_input(motion(Point2(2, 97)));
    d->notification(Control::NOTIFICATION_MOUSE_EXIT);
    EXPECT_EQ(d->get_default_cursor_shape(), Control::CURSOR_ARROW);
}

TEST_F(DialogsTest, DraggingTheTitleBarMovesTheDialogButNotAboveTheViewport) {
    WindowDialog *d = dialog<WindowDialog>();
    d->popup();
    next_frame();
    pointer(mouse(Vector2(150, 90))); // 10 above the content: on the bar
    EXPECT_EQ(d->get_drag_flags(), WindowDialog::WINDOW_DRAG_MOVE);
    // The grab point relative to the dialog is (150, 90) - (100, 100) = (50, -10), and it is kept
    // during the drag: (300, 200) - (50, -10) = (250, 210).
    pointer(motion(Vector2(300, 200)));
    EXPECT_EQ(d->get_position(), Point2(250, 210));
    // The pointer's y of -50 counts as 0, so the dialog's y becomes 0 + 10 = 10 and the bar stays
    // reachable.
    pointer(motion(Vector2(300, -50))); // the grabbed point stops at the top edge
    EXPECT_EQ(d->get_position(), Point2(250, 10));
    pointer(mouse(Vector2(300, -50), false));
    EXPECT_EQ(d->get_drag_flags(), WindowDialog::WINDOW_DRAG_NONE);
    // Once the button is up, motion must leave the position as it was.
    pointer(motion(Vector2(500, 300)));
    EXPECT_EQ(d->get_position(), Point2(250, 10));
}

TEST_F(DialogsTest, ResizingFromTheLeftKeepsTheRightEdgeAndTheMinimum) {
    WindowDialog *d = dialog<WindowDialog>(); // minimum width 48: empty title, 16-pixel button
    d->set_resizable(true);
    d->popup();
    next_frame();
    pointer(mouse(Vector2(102, 150)));
    ASSERT_EQ(d->get_drag_flags(), WindowDialog::WINDOW_DRAG_LEFT);
    // The grab was 2 pixels right of the left edge, so a pointer at 50 puts that edge at 48. The
    // right edge stays at 300, which gives a width of 252.
    pointer(motion(Vector2(50, 150)));
    EXPECT_EQ(d->get_rect(), Rect2(48, 100, 252, 100));
    // Following the pointer would put the left edge at 288 and leave a width of 12. The minimum of
    // 48 stops it at 300 - 48 = 252 instead of pushing the right edge.
    pointer(motion(Vector2(290, 150)));
    EXPECT_EQ(d->get_rect(), Rect2(252, 100, 48, 100));
    pointer(mouse(Vector2(290, 150), false));

    // The bottom-right corner follows the pointer with the grab's distance to the far edges.
    pointer(mouse(Vector2(298, 198)));
    ASSERT_EQ(d->get_drag_flags(), WindowDialog::WINDOW_DRAG_BOTTOM | WindowDialog::WINDOW_DRAG_RIGHT);
    // The dialog now spans x 252 to 300 and y 100 to 200, and the grab is 2 short of both far
    // edges. They move to 402 and 252, so the size is 402 - 252 = 150 by 252 - 100 = 152.
    pointer(motion(Vector2(400, 250)));
    EXPECT_EQ(d->get_rect(), Rect2(252, 100, 150, 152));
}

TEST_F(DialogsTest, OpeningKeepsTheWindowAndItsFrameInsideTheViewport) {
    // The window panel's expand margins of 8, 24 and 8 at the left, top and right must fit too. In
    // a viewport 1024 wide, a 300-wide window can start at 1024 - 8 - 300 = 716 at most, and y is
    // at least 24. A window that is too wide starts at 8; only a resizable one is also shrunk, to
    // 1024 - 16 = 1008.
    const struct {
        Rect2 rect;
        bool resizable;
        Rect2 expected;
    } cases[] = {
        {Rect2(900, -50, 300, 200), false, Rect2(716, 24, 300, 200)},
        {Rect2(0, 0, 2000, 200), false, Rect2(8, 24, 2000, 200)},
        {Rect2(0, 0, 2000, 200), true, Rect2(8, 24, 1008, 200)},
        {Rect2(100, 100, 300, 200), false, Rect2(100, 100, 300, 200)},
    };
    for (const auto &c : cases) {
        WindowDialog *d = dialog<WindowDialog>(c.rect);
        d->set_resizable(c.resizable);
        d->popup();
        EXPECT_EQ(d->get_rect(), c.expected) << text(String(c.rect));
        // Freed in each round, so the next case opens without an earlier window in the tree.
        memdelete(d);
    }
}

TEST_F(DialogsTest, MinimumWidthMakesRoomForTheTitleAndTheCloseButton) {
    WindowDialog *d = dialog<WindowDialog>();
    EXPECT_EQ(d->get_minimum_size(), Size2(48, 1));
    d->set_title("Hello");
    EXPECT_EQ(d->get_title(), "Hello");
    // The title's 29 pixels are added to the 48 needed with an empty title, which makes 77. The
    // height does not depend on the title.
    EXPECT_EQ(d->get_minimum_size(), Size2(29 + 48, 1));
    // Scripts reach the title under the property name "window_title", not "title".
    EXPECT_EQ(d->get("window_title"), Variant("Hello"));
}

TEST_F(DialogsTest, TheCloseButtonSitsOnTheBarAndCloses) {
    WindowDialog *d = dialog<WindowDialog>();
    TextureButton *close = d->get_close_button();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->get_parent(), d);
    // Both offsets are 18 and count from the content's top-right corner: x = 200 - 18 = 182 and y
    // = -18, so the button ends at the content's upper edge.
    EXPECT_EQ(close->get_rect(), Rect2(182, -18, 18, 18));
    d->popup();
    // Cleared after opening, so the comparison covers only what the press causes.
    event_log().clear();
    (void)close->emit_signal("pressed");
    EXPECT_FALSE(d->is_visible());
    EXPECT_EQ(event_log().events, (Events{"popup_hide"}));
}

TEST_F(DialogsTest, ANewAcceptDialog) {
    AcceptDialog *d = dialog<AcceptDialog>();
    EXPECT_EQ(d->get_title(), "Alert!");
    EXPECT_TRUE(d->get_hide_on_ok());
    EXPECT_EQ(row(d), (Strings{"_", "OK", "_"}));
    Label *label = d->get_label();
    // With the right and bottom anchors at 1, the end is an offset back from the far corner. In
    // this 200 x 100 dialog the label runs from (8, 8) to (192, 58), which leaves the strip below
    // it for the buttons.
    EXPECT_EQ(label->get_anchor(MARGIN_RIGHT), 1);
    EXPECT_EQ(label->get_anchor(MARGIN_BOTTOM), 1);
    EXPECT_EQ(label->get_begin(), Point2(8, 8));
    EXPECT_EQ(label->get_end(), Point2(-8, -42));
}

TEST_F(DialogsTest, ConfirmationPutsCancelOnTheSwapSide) {
    ConfirmationDialog *d = dialog<ConfirmationDialog>();
    EXPECT_EQ(d->get_title(), "Please Confirm...");
    EXPECT_EQ(row(d), (Strings{"_", "Cancel", "_", "OK", "_"}));
    EXPECT_EQ(d->get_cancel()->get_text(), "Cancel");

    // The swap setting is static and shared by all dialogs, so it is put back straight after the
    // construction. The row compared afterwards is still swapped, which shows that the order is
    // fixed when the dialog is built.
    const bool swap = AcceptDialog::get_swap_ok_cancel();
    AcceptDialog::set_swap_ok_cancel(true);
    ConfirmationDialog *swapped = dialog<ConfirmationDialog>();
    AcceptDialog::set_swap_ok_cancel(swap);
    EXPECT_EQ(row(swapped), (Strings{"_", "OK", "_", "Cancel", "_"}));
}

TEST_F(DialogsTest, ButtonsAddedOnEitherSideAndRemovedWithTheirSpacer) {
    AcceptDialog *d = dialog<AcceptDialog>();
    logger->watch(d, "confirmed", "confirmed");
    // Unlike the plain watch above, this one logs the signal's argument as well, as in
    // "custom_action(b_action)".
    logger->watch_node(d, "custom_action", "custom_action");
    // The flag chooses the side: true puts the button right of OK, false left of it. Each button
    // brings one spacer, so two additions take the row from 3 children to 7.
    Button *a = d->add_button("A", true);
    Button *b = d->add_button("B", false, "b_action");
    EXPECT_EQ(row(d), (Strings{"_", "B", "_", "OK", "_", "A", "_"}));
    d->popup();
    event_log().clear();
    (void)b->emit_signal("pressed");
    (void)a->emit_signal("pressed");
    // Both buttons were pressed, but "A" was added without an action name and therefore emits no
    // custom action. Neither press closes the dialog.
    EXPECT_EQ(event_log().events, (Events{"custom_action(b_action)"}));
    EXPECT_TRUE(d->is_visible());

    d->remove_button(a);
    EXPECT_EQ(row(d), (Strings{"_", "B", "_", "OK", "_"}));
    d->remove_button(b);
    EXPECT_EQ(row(d), (Strings{"_", "OK", "_"}));
    // Removal detaches the button without freeing it. Ownership passes to the caller, hence the
    // two deletes at the end.
    EXPECT_EQ(b->get_parent(), nullptr);
    (void)b->emit_signal("pressed");
    EXPECT_EQ(event_log().events, (Events{"custom_action(b_action)"})); // disconnected
    memdelete(a);
    memdelete(b);
}

TEST_F(DialogsTest, RemovingWhatIsNotARowButtonIsRefused) {
    AcceptDialog *d = dialog<AcceptDialog>();
    ReportCounter reports;
    d->remove_button(nullptr);
    // A label is not a Button, so it ends in the same null report as the call before it.
    d->remove_button(d->get_label());
    // Never added to the dialog, so it fails the parent check. The name is set because the message
    // quotes it.
    Button *stray = memnew(Button);
    stray->set_name("Stray");
    d->remove_button(stray);
    d->remove_button(d->get_ok());
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Parameter \"button\" is null.");
    EXPECT_EQ(reports.error(1), "Parameter \"button\" is null.");
    EXPECT_EQ(reports.error(2), "Condition \"button->get_parent() != hbc\" is true.");
    EXPECT_EQ(reports.reports().at(2).message, "Cannot remove button Stray as it does not belong to this dialog.");
    EXPECT_EQ(reports.error(3), "Condition \"button == ok\" is true.");
    EXPECT_EQ(reports.reports().at(3).message, "Cannot remove dialog's OK button.");
    EXPECT_EQ(row(d), (Strings{"_", "OK", "_"}));

    // The last child of the row has no spacer after it: reported, but still taken out.
    reports.clear();
    d->get_button_row()->add_child(stray);
    d->remove_button(stray);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(stray->get_parent(), nullptr);
    EXPECT_EQ(row(d), (Strings{"_", "OK", "_"}));
    memdelete(stray);

    reports.clear();
    d->register_text_enter(nullptr);
    // Only the null is reported. A plain button is a valid Node and is accepted without a report,
    // although it is no line edit.
    d->register_text_enter(stray = memnew(Button));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Parameter \"p_line_edit\" is null.");
    memdelete(stray);
}

TEST_F(DialogsTest, EveryWayOutRunsItsHookInOrder) {
    HookedDialog *d = dialog<HookedDialog>(Rect2(100, 100, 300, 200));
    logger->watch(d, "confirmed", "confirmed");
    logger->watch_node(d, "custom_action", "custom_action");
    Button *custom = d->add_button("Retry", true, "retry");
    // OK hides the dialog before its hook and signal run, so handlers find it closed. The ways to
    // cancel run the hook first, then hide, and emit no "confirmed". A custom button emits its
    // signal before the hook and leaves the dialog open.
    const struct {
        const char *name;
        std::function<void()> act;
        Events expected;
        bool visible;
    } cases[] = {
        {"ok", [&] { (void)d->get_ok()->emit_signal("pressed"); }, {"popup_hide", "on_ok", "confirmed"}, false},
        {"cancel", [&] { (void)d->get_cancel()->emit_signal("pressed"); }, {"on_cancel", "popup_hide"}, false},
        {"close button", [&] { (void)d->get_close_button()->emit_signal("pressed"); }, {"on_cancel", "popup_hide"},
         false},
        {"ui_cancel", [&] { deliver(action("ui_cancel")); }, {"on_cancel", "popup_hide"}, false},
        {"custom", [&] { (void)custom->emit_signal("pressed"); }, {"custom_action(retry)", "on_custom_action:retry"},
         true},
        {"ok kept open", [&] {
             // With hiding off, the same press runs the hook and signal but no "popup_hide". The
             // flag is put back inside the case, so the shared dialog keeps its usual behaviour.
             d->set_hide_on_ok(false);
             (void)d->get_ok()->emit_signal("pressed");
             d->set_hide_on_ok(true);
         },
         {"on_ok", "confirmed"}, true},
    };
    for (const auto &c : cases) {
        // The custom button's case leaves the dialog open, so it is closed first to give each case
        // a fresh opening. The "popup_hide" this may log is dropped by the clear below.
        d->hide();
        d->popup_centered();
        EXPECT_TRUE(d->get_ok()->has_focus()) << c.name;
        next_frame();
        event_log().clear();
        c.act();
        EXPECT_EQ(event_log().events, c.expected) << c.name;
        EXPECT_EQ(d->is_visible(), c.visible) << c.name;
    }
}

TEST_F(DialogsTest, ContentAndButtonRowLayout) {
    AcceptDialog *d = dialog<AcceptDialog>(Rect2(0, 0, 200, 100));
    Control *content = memnew(Control);
    d->add_child(content);
    Control *top = memnew(Control);
    d->add_child(top);
    // A top-level child takes no part in the dialog's layout, so its rectangle must still be empty
    // after the resize.
    top->set_as_toplevel(true);
    d->set_size(Size2(400, 300)); // laid out again on the resize
    const float row_height = d->get_button_row()->get_combined_minimum_size().y; // the OK button's
    ASSERT_EQ(row_height, 20);
    // Three margins of 8 lie above the content, between it and the row, and below the row. That
    // leaves 300 - 24 - 20 = 256 in height and 400 - 16 = 384 in width. The row then starts at 272
    // and ends at 292.
    EXPECT_EQ(content->get_rect(), Rect2(8, 8, 384, 300 - 24 - 20));
    EXPECT_EQ(d->get_button_row()->get_rect(), Rect2(8, 8 + 256 + 8, 384, 20));
    EXPECT_EQ(top->get_rect(), Rect2());

    // A message pushes the content down by its own height.
    d->set_text("Sure?");
    EXPECT_EQ(d->get("dialog_text"), Variant("Sure?"));
    const float message = d->get_label()->get_minimum_size().y;
    ASSERT_GT(message, 0);
    // The content's lower edge stays at 264, so what the message adds to y is taken from the
    // height.
    EXPECT_EQ(content->get_rect(), Rect2(8, 8 + message, 384, 256 - message));
}

TEST_F(DialogsTest, MinimumSizeHoldsTheTitleTheContentAndTheRow) {
    AcceptDialog *d = dialog<AcceptDialog>();
    Control *content = memnew(Control);
    content->set_custom_minimum_size(Size2(300, 50));
    d->add_child(content);
    const Size2 row = d->get_button_row()->get_combined_minimum_size();
    // The width is the content's 300 plus a margin of 8 on either side. The height adds the row
    // and three margins to the content's 50.
    EXPECT_EQ(d->get_minimum_size(), Size2(300 + 16, 50 + row.y + 24));
    // The content now needs just 10 + 16 = 26 pixels, so the title decides the width.
    content->set_custom_minimum_size(Size2(10, 10));
    d->set_title("A title much wider than all");            // 160 pixels by the font's advances
    EXPECT_EQ(d->get_minimum_size().x, 160 + 48);          // the window's own minimum
}

TEST(DialogBindingsTest, ResultAndArgumentTypesAsScriptsSeeThem) {
    // The class name is the declared one. "remove_button" takes a Control, wider than the Button
    // it works on, which is how a label can reach its null check.
    const struct {
        const char *cls;
        const char *method;
        int argument; // -1 for the result
        Variant::Type type;
        const char *class_name;
    } cases[] = {
        {"AcceptDialog", "get_ok", -1, Variant::OBJECT, "Button"},
        {"AcceptDialog", "get_label", -1, Variant::OBJECT, "Label"},
        {"AcceptDialog", "add_button", -1, Variant::OBJECT, "Button"},
        {"AcceptDialog", "add_cancel", -1, Variant::OBJECT, "Button"},
        {"AcceptDialog", "remove_button", 0, Variant::OBJECT, "Control"},
        {"AcceptDialog", "register_text_enter", 0, Variant::OBJECT, "Node"},
        {"ConfirmationDialog", "get_cancel", -1, Variant::OBJECT, "Button"},
        {"WindowDialog", "get_close_button", -1, Variant::OBJECT, "TextureButton"},
        {"WindowDialog", "_gui_input", 0, Variant::OBJECT, "InputEvent"},
        {"Popup", "popup", 0, Variant::RECT2, ""},
        {"PopupMenu", "add_icon_item", 0, Variant::OBJECT, "Texture"},
        {"PopupMenu", "get_item_shortcut", -1, Variant::OBJECT, "ShortCut"},
        {"PopupMenu", "get_item_accelerator", -1, Variant::INT, ""},
    };
    for (const auto &c : cases) {
        MethodBind *m = ClassDB::get_method(c.cls, c.method);
        // Asserted, not expected, because the next line dereferences the pointer.
        ASSERT_NE(m, nullptr) << c.cls << "." << c.method;
        const PropertyInfo info = c.argument < 0 ? m->get_return_info() : m->get_argument_info(c.argument);
        EXPECT_EQ(info.type, c.type) << c.cls << "." << c.method;
        EXPECT_EQ(text(String(info.class_name)), c.class_name) << c.cls << "." << c.method;
    }
    // Lists the full argument count and the defaults, which belong to the last arguments. For
    // "add_button" that is 3 arguments, with false for argument 1 and an empty string for argument
    // 2.
    const struct {
        const char *cls;
        const char *method;
        int arguments;
        std::vector<Variant> defaults;
    } defaults[] = {
        {"AcceptDialog", "add_button", 3, {false, String()}},
        {"Popup", "popup_centered_clamped", 2, {Vector2(), 0.75f}},
        {"Popup", "popup_centered_ratio", 1, {0.75f}},
        {"PopupMenu", "add_item", 3, {-1, 0}},
        {"PopupMenu", "add_multistate_item", 5, {0, -1, 0}},
        {"PopupMenu", "add_separator", 2, {String(), -1}},
        {"PopupMenu", "set_item_shortcut", 3, {false}},
    };
    for (const auto &d : defaults) {
        MethodBind *m = ClassDB::get_method(d.cls, d.method);
        ASSERT_NE(m, nullptr) << d.cls << "." << d.method;
        EXPECT_EQ(m->get_argument_count(), d.arguments) << d.cls << "." << d.method;
        ASSERT_EQ(m->get_default_argument_count(), int(d.defaults.size())) << d.cls << "." << d.method;
        for (int i = 0; i < int(d.defaults.size()); i++) {
            // Turns a position among the defaults into an argument index: with 3 arguments and 2
            // defaults, i = 0 asks for argument 3 - 2 + 0 = 1.
            EXPECT_EQ(m->get_default_argument(d.arguments - int(d.defaults.size()) + i), d.defaults[i])
                    << d.cls << "." << d.method << " " << i;
        }
    }
}

} // namespace
