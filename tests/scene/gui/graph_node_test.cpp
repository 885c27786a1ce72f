// GraphNode: slot records and their properties, the row layout, the port caches the GraphEdit reads,
// drawing of ports, title and close button, and the mouse handling of the close button and the
// resize handle. Positions use the default theme: "frame" margins 16, 24, 16, 6, separation 1,
// a 10 x 10 "port" icon, "port_offset" 3, a 12 x 12 "close" icon and a 16 x 16 "resizer".
#include "scene/gui/graph_node.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/resources/style_box.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// Each test gets a GraphNode under a plain Control, with a log that records its signals as text.
// Layout and drawing are deferred, so a test changes the node, calls flush() and then reads
// signals() or the drawn rectangles. Input is handed straight to the node by press() and move().
class GraphNodeTest : public SpriteTreeTest {
protected:
    // The node ignores mouse buttons unless its parent is a Control, and a plain one is enough
    // here.
    Control *parent = nullptr;
    GraphNode *node = nullptr;
    // Owned by the fixture, because it is never added to the tree.
    SignalLog *log = nullptr;
    int draws = 0;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        // ClassDB is global and keeps the class after the first test, while SetUp runs for each
        // test, so the class is registered just once.
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        parent = memnew(Control);
        root()->add_child(parent);
        node = memnew(GraphNode);
        parent->add_child(node);
        node->add_font_override("title_font", text_test_font());
        log = memnew(SignalLog);
        for (const char *signal :
             {"slot_updated", "offset_changed", "dragged", "raise_request", "close_request", "resize_request"}) {
            log->listen(node, signal);
        }
        // Logged with the others so that a redraw can be proved or ruled out; signals() separates
        // it again.
        log->listen(node, "draw");
        // Runs the work that adding the node queued. The log is emptied after that, so a test
        // starts without entries from the set-up.
        flush();
        log->entries.clear();
    }
    void TearDown() override {
        memdelete(log);
        SpriteTreeTest::TearDown();
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
    // Hands over the log and empties it, so each check sees just what happened since the previous
    // one.
    Strings take() {
        Strings entries = log->entries;
        log->entries.clear();
        return entries;
    }
    // Signals other than "draw", and whether a draw happened.
    Strings signals(bool *r_drawn = nullptr) {
        Strings out;
        bool drawn = false;
        for (const std::string &e : take()) {
            if (e == "draw()") {
                drawn = true;
            } else {
                out.push_back(e);
            }
        }
        if (r_drawn) {
            *r_drawn = drawn;
        }
        return out;
    }
    // Rows are numbered by the order of these calls, and slot i belongs to child i. The node owns
    // the row once it is added.
    Control *add_row(float p_height, float p_width = 40) {
        Control *row = memnew(Control);
        row->set_custom_minimum_size(Size2(p_width, p_height));
        node->add_child(row);
        return row;
    }
    // Rows 20, 30 and 20 high in a node of 100 x 120, laid out.
    void three_rows() {
        add_row(20);
        add_row(30);
        add_row(20);
        // The minimum size is 72 x 102 (40 + 32 wide, 70 + 2 + 30 high), so 100 x 120 is kept as
        // given. No row expands, and the 18 spare pixels stay empty below the last one.
        node->set_size(Size2(100, 120));
        flush();
    }
    // Calls the handler by name and bypasses the viewport, so has_point() has no say in whether
    // the event arrives. The position is local to the node.
    void press(Vector2 p_pos, bool p_pressed = true, int p_button = BUTTON_LEFT) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        (void)node->call("_gui_input", Variant(static_cast<const Object *>(mb.ptr())));
    }
    // Carries no button state: whether the motion resizes the node depends on an earlier press().
    void move(Vector2 p_pos) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        (void)node->call("_gui_input", Variant(static_cast<const Object *>(mm.ptr())));
    }
    // Drawn icons are told apart by their exact size: 10 x 10 for theme ports, 12 x 12 for the
    // close button, 7 x 7 for custom icons. Fetch the list again after a redraw instead of keeping
    // the pointers.
    std::vector<const RasterizerCanvas::Item::CommandRect *> port_rects(Size2 p_size = Size2(10, 10)) {
        std::vector<const RasterizerCanvas::Item::CommandRect *> out;
        for (const auto *r : rect_commands(node)) {
            if (r->rect.size == p_size) {
                out.push_back(r);
            }
        }
        return out;
    }
};

TEST_F(GraphNodeTest, SetSlotStoresEmitsAndAnEmptyRecordErases) {
    const Color red(1, 0, 0, 1);
    node->set_slot(0, true, 2, red, false, 0, Color(1, 1, 1, 1));
    bool drawn = false;
    // The draw only comes with the flush, so the flush has to precede signals() for the flag to
    // mean anything.
    flush();
    EXPECT_EQ(signals(&drawn), Strings({"slot_updated(0)"}));
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(node->is_slot_enabled_left(0));
    EXPECT_EQ(node->get_slot_type_left(0), 2);
    EXPECT_EQ(node->get_slot_color_left(0), red);

    // All six plain fields at their defaults: the record goes, silently and without a redraw.
    node->set_slot(0, false, 0, Color(1, 1, 1, 1), false, 0, Color(1, 1, 1, 1));
    flush();
    EXPECT_EQ(signals(&drawn), Strings());
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(node->is_slot_enabled_left(0));
    // White, not the red stored above: the colour went with the record.
    EXPECT_EQ(node->get_slot_color_left(0), Color(1, 1, 1, 1));

    // Absent records read as defaults without a report.
    ReportCounter reports;
    EXPECT_FALSE(node->is_slot_enabled_right(9));
    EXPECT_EQ(node->get_slot_type_right(9), 0);
    EXPECT_EQ(node->get_slot_color_right(9), Color(1, 1, 1, 1));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(GraphNodeTest, SlotSettersRefuseBadIndicesAndMissingRecords) {
    ReportCounter reports;
    node->set_slot(-1, true, 0, Color(), false, 0, Color());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot set slot with p_idx (-1) lesser than zero.");
    // This setter checks the sign of the index but does not need an existing record, unlike the
    // type and colour setters below.
    node->set_slot_enabled_right(-2, true);
    EXPECT_EQ(reports.last().message, "Cannot set enable_right for the slot with p_idx (-2) lesser than zero.");

    node->set_slot_type_left(3, 2);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"!slot_info.has(p_idx)\" is true.");
    EXPECT_EQ(reports.last().message, "Cannot set type_left for the slot '3' because it hasn't been enabled.");
    node->set_slot_color_right(3, Color());
    EXPECT_EQ(reports.last().message, "Cannot set color_right for the slot '3' because it hasn't been enabled.");
    EXPECT_EQ(signals(), Strings());

    // A record left behind with the flag false is enough for the per-field setters.
    node->set_slot_enabled_left(3, false);
    node->set_slot_type_left(3, 2);
    // The fourth report came from set_slot_color_right above, so neither of the last two calls was
    // refused.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(signals(), Strings({"slot_updated(3)", "slot_updated(3)"}));
    EXPECT_EQ(node->get_slot_type_left(3), 2);
    EXPECT_FALSE(node->is_slot_enabled_left(3));
}

TEST_F(GraphNodeTest, SlotPropertiesListEveryRowAndWritesDropCustomIcons) {
    add_row(20);
    // A hidden row is still a row, so slot/1 has to appear in the list.
    add_row(20)->set_visible(false);
    List<PropertyInfo> list;
    node->get_property_list(&list);
    Strings slot_names;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name.begins_with("slot/")) {
            slot_names.push_back(text(E->get().name));
        }
    }
    // No slot has been set yet: the names come from the children, six per row, and not from the
    // stored records.
    EXPECT_EQ(slot_names, Strings({"slot/0/left_enabled", "slot/0/left_type", "slot/0/left_color",
                                   "slot/0/right_enabled", "slot/0/right_type", "slot/0/right_color",
                                   "slot/1/left_enabled", "slot/1/left_type", "slot/1/left_color",
                                   "slot/1/right_enabled", "slot/1/right_type", "slot/1/right_color"}));

    node->set_size(Size2(100, 100));
    const Ref<ImageTexture> custom = blank_texture(7, 7);
    node->set_slot(0, true, 1, Color(1, 1, 1, 1), true, 4, Color(0, 1, 0, 1), custom, custom);
    flush();
    EXPECT_EQ(port_rects(Size2(7, 7)).size(), 2u);

    // Writing one property rebuilds the whole record. The other fields are carried over (type 1,
    // right side on with type 4) but the custom icons are not, so both 7 x 7 ports come back as 10
    // x 10 theme icons.
    node->set("slot/0/left_color", Color(0, 0, 1, 1));
    flush();
    EXPECT_EQ(node->get_slot_color_left(0), Color(0, 0, 1, 1));
    EXPECT_EQ(node->get_slot_type_left(0), 1);
    EXPECT_TRUE(node->is_slot_enabled_right(0));
    EXPECT_EQ(node->get_slot_type_right(0), 4);
    EXPECT_EQ(port_rects(Size2(7, 7)).size(), 0u);
    EXPECT_EQ(port_rects().size(), 2u);
    EXPECT_EQ(node->get("slot/0/right_type"), Variant(4));

    // No digits in the index piece: slot 0. An unknown field: not handled, nothing changes.
    node->set("slot/x/left_type", 6);
    EXPECT_EQ(node->get_slot_type_left(0), 6);
    // Starts out true, so the false expected below can only come from the call.
    bool valid = true;
    node->set("slot/0/middle", 3, &valid);
    EXPECT_FALSE(valid);
    node->get("slot/0/middle", &valid);
    EXPECT_FALSE(valid);
}

TEST_F(GraphNodeTest, PortsSitAtTheRowCentresOfTheFrame) {
    three_rows();
    node->set_slot(0, true, 1, Color(1, 0, 0, 1), false, 0, Color(1, 1, 1, 1));
    node->set_slot(1, false, 0, Color(1, 1, 1, 1), true, 3, Color(0, 1, 0, 1));
    node->set_slot(2, true, 2, Color(0, 0, 1, 1), false, 0, Color(1, 1, 1, 1));

    // Rows placed at y 24, 45, 76 (top margin 24, separation 1), x 16, width 100 - 32.
    EXPECT_EQ(Object::cast_to<Control>(node->get_child(1))->get_rect(), Rect2(16, 45, 68, 30));
    // Only enabled left sides count as inputs, here slots 0 and 2. Nothing is flushed after
    // set_slot, so the counts must already be current when they are asked for.
    EXPECT_EQ(node->get_connection_input_count(), 2);
    EXPECT_EQ(node->get_connection_output_count(), 1);
    // x is port_offset 3, and y is the top of the row plus half its height: 24 + 10 = 34. For row
    // 2 it is 76 + 10 = 86.
    EXPECT_EQ(node->get_connection_input_position(0), Vector2(3, 34));
    EXPECT_EQ(node->get_connection_input_position(1), Vector2(3, 86)); // row 2: a port index is no row index
    // Outputs are measured from the right edge: 100 - 3 = 97, and 45 + 15 = 60 for row 1.
    EXPECT_EQ(node->get_connection_output_position(0), Vector2(97, 60));
    EXPECT_EQ(node->get_connection_input_type(1), 2);
    EXPECT_EQ(node->get_connection_output_color(0), Color(0, 1, 0, 1));

    node->set_scale(Vector2(2, 2));
    // Port positions include the node's scale: (97 * 2, 60 * 2).
    EXPECT_EQ(node->get_connection_output_position(0), Vector2(194, 120));

    ReportCounter reports;
    EXPECT_EQ(node->get_connection_output_position(5), Vector2());
    EXPECT_EQ(node->get_connection_input_type(-1), 0);
    // An index out of range yields a default Color, opaque black, and not the white that an absent
    // slot reads as.
    EXPECT_EQ(node->get_connection_output_color(1), Color(0, 0, 0, 1));
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_idx = 5 is out of bounds (conn_output_cache.size() = 1).");
}

TEST_F(GraphNodeTest, HiddenRowsKeepTheirPortsButNotTheirDrawnPlace) {
    three_rows();
    for (int i = 0; i < 3; i++) {
        // Reds of 0.1, 0.2 and 0.3 mark the slots, so the modulate of a drawn port tells which
        // slot it came from.
        node->set_slot(i, true, 0, Color(0.1f * float(i + 1), 0, 0, 1), false, 0, Color(1, 1, 1, 1));
    }
    Object::cast_to<Control>(node->get_child(1))->set_visible(false);
    flush();

    // The layout closes the gap: row 2 now starts at 45.
    EXPECT_EQ(Object::cast_to<Control>(node->get_child(2))->get_position(), Vector2(16, 45));
    // The ports still count the hidden row and its height.
    ASSERT_EQ(node->get_connection_input_count(), 3);
    EXPECT_EQ(node->get_connection_input_position(1), Vector2(3, 60));
    // Row 1 still takes its 30 pixels and a separation here: 24 + 20 + 1 + 30 + 1 + 10 = 86,
    // although row 2 itself has moved up to 45.
    EXPECT_EQ(node->get_connection_input_position(2), Vector2(3, 86));

    // Drawn ports follow the visible rows' centres (10 and 31): slots 0 and 1 beside rows 0 and
    // 2, slot 2 nowhere. Icon offset (-5, -5 + 24).
    const auto rects = port_rects();
    ASSERT_EQ(rects.size(), 2u);
    // The centre of row 0 is 10 below the top margin: y = 10 - 5 + 24 = 29, and x = 3 - 5 = -2.
    EXPECT_EQ(rects[0]->rect.position, Vector2(-2, 29));
    EXPECT_EQ(rects[0]->modulate, Color(0.1f, 0, 0, 1));
    // Row 2 is centred at 20 + 1 + 10 = 31, which gives y = 31 - 5 + 24 = 50. The colour is that
    // of slot 1, since drawing pairs slots with visible rows in order.
    EXPECT_EQ(rects[1]->rect.position, Vector2(-2, 50));
    EXPECT_EQ(rects[1]->modulate, Color(0.2f, 0, 0, 1));

    // With every row hidden the last centres stay.
    Object::cast_to<Control>(node->get_child(0))->set_visible(false);
    Object::cast_to<Control>(node->get_child(2))->set_visible(false);
    flush();
    // Asks for a redraw outright, so the two ports found below come from a fresh draw and not from
    // commands left over.
    node->update();
    flush();
    EXPECT_EQ(port_rects().size(), 2u);
}

TEST_F(GraphNodeTest, ExpandingRowsShareTheStretchSpaceByRatio) {
    // A style box without margins puts the first row at (0, 0) and leaves the full 100 x 100 to
    // the rows.
    Ref<StyleBoxEmpty> bare;
    bare.instance();
    node->add_style_override("frame", bare);
    node->add_constant_override("separation", 4);
    struct Case {
        float min_a, ratio_a, min_b, ratio_b;
        Rect2 a, b;
    };
    const Case cases[] = {
            // stretch space (100 - 4 - 20) + 20 = 96, shared 1 : 3; the last reaches the bottom.
            {10, 1, 10, 3, Rect2(0, 0, 100, 24), Rect2(0, 28, 100, 72)},
            // a's half share (50) is below its 60: it keeps 60 and b takes the rest.
            {60, 1, 10, 1, Rect2(0, 0, 100, 60), Rect2(0, 64, 100, 36)},
    };
    for (const Case &c : cases) {
        // Both cases share one node, so the rows of the previous case are detached and freed
        // first; otherwise they would take part in the next layout.
        while (node->get_child_count()) {
            Node *child = node->get_child(0);
            node->remove_child(child);
            memdelete(child);
        }
        Control *a = add_row(c.min_a, 10);
        Control *b = add_row(c.min_b, 10);
        a->set_v_size_flags(Control::SIZE_EXPAND_FILL);
        b->set_v_size_flags(Control::SIZE_EXPAND_FILL);
        a->set_stretch_ratio(c.ratio_a);
        b->set_stretch_ratio(c.ratio_b);
        node->set_size(Size2(100, 100));
        flush();
        // The minimum height of a, 10 or 60, names the failing case.
        EXPECT_EQ(a->get_rect(), c.a) << c.min_a;
        EXPECT_EQ(b->get_rect(), c.b) << c.min_a;
    }
}

TEST_F(GraphNodeTest, MinimumSizeCountsTitleCloseButtonAndEveryRow) {
    three_rows();
    // Hidden on purpose: its 30 pixels must still be in the height expected below.
    Object::cast_to<Control>(node->get_child(1))->set_visible(false);
    node->set_title("Hello");
    // Rows 20 + 30 + 20 + 2 separations, title 50 wide, plus the frame's 32 x 30.
    EXPECT_EQ(node->get_minimum_size(), Size2(82, 102));
    node->set_show_close_button(true);
    EXPECT_EQ(node->get_minimum_size(), Size2(95, 102)); // + separation 1 + close 12
}

TEST_F(GraphNodeTest, DrawsTitleAndCloseButtonWhereItsInputFindsThem) {
    three_rows();
    const Ref<TextTestFont> font = text_test_font();
    node->add_font_override("title_font", font);
    node->set_title("Ab");
    node->set_show_close_button(true);
    flush();
    ASSERT_GE(font->draws.size(), 1u);
    EXPECT_EQ(font->draws[0].pos, Vector2(16, 17)); // ascent 9 - height 12 + title_offset 20
    // Clip width 100 - 32 - 12 = 56: the close button at (16 + 56, 18 - 12).
    const auto close = port_rects(Size2(12, 12));
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0]->rect.position, Vector2(72, 6));

    struct Case {
        Vector2 at;
        const char *signal;
    };
    const Case cases[] = {
            {Vector2(72, 6), "close_request()"},   // top-left corner is inside
            {Vector2(83, 17), "close_request()"},
            {Vector2(84, 10), "raise_request()"},  // right edge is outside
            {Vector2(75, 18), "raise_request()"},  // bottom edge is outside
    };
    for (const Case &c : cases) {
        press(c.at);
        EXPECT_EQ(signals(), Strings({c.signal})) << c.at.x << "," << c.at.y;
    }
    node->set_show_close_button(false);
    flush();
    take();
    // This point lies inside the old button area, so it would still ask to close if that area
    // outlived the button.
    press(Vector2(75, 10));
    EXPECT_EQ(signals(), Strings({"raise_request()"}));
}

TEST_F(GraphNodeTest, ResizeHandleReportsTheWantedSize) {
    three_rows();
    node->set_resizable(true);
    press(Vector2(84, 110)); // x = width - resizer width: not on the handle
    EXPECT_EQ(signals(), Strings({"raise_request()"}));
    EXPECT_FALSE(node->is_resizing());
    // One pixel further right starts the resize, and the press is used up by it: no raise_request
    // follows.
    press(Vector2(85, 110));
    EXPECT_EQ(signals(), Strings());
    EXPECT_TRUE(node->is_resizing());
    move(Vector2(95, 115));
    // The starting size plus the mouse travel since the press: (100 + 10, 120 + 5).
    EXPECT_EQ(signals(), Strings({"resize_request((110, 125))"}));
    EXPECT_EQ(node->get_size(), Size2(100, 120)); // the node does not resize itself

    // Another button does not end the resize; the left release below does, even far from the
    // handle.
    press(Vector2(10, 10), true, BUTTON_RIGHT);
    EXPECT_TRUE(node->is_resizing());
    press(Vector2(10, 10), false);
    EXPECT_FALSE(node->is_resizing());
    move(Vector2(99, 119));
    EXPECT_EQ(signals(), Strings());
}

TEST_F(GraphNodeTest, MouseButtonsNeedAParentControl) {
    GraphNode *orphan = memnew(GraphNode);
    // The parent is the root and not a Control, which is what the handler objects to.
    root()->add_child(orphan);
    SignalLog orphan_log;
    orphan_log.listen(orphan, "raise_request");
    ReportCounter reports;
    // Built by hand because press() always sends to the fixture's own node.
    Ref<InputEventMouseButton> mb;
    mb.instance();
    mb->set_button_index(BUTTON_LEFT);
    mb->set_pressed(true);
    (void)orphan->call("_gui_input", Variant(static_cast<const Object *>(mb.ptr())));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "GraphNode must be the child of a GraphEdit node.");
    EXPECT_EQ(orphan_log.entries, Strings());
    // Freed here while orphan_log, a local that listens to it, still exists.
    memdelete(orphan);
}

TEST_F(GraphNodeTest, CommentNodesTakeTheMouseOnlyOnTheStripAndTheCorner) {
    three_rows();
    node->set_comment(true);
    // "comment" top margin 24; resizer corner from (84, 104), whether or not resizable.
    EXPECT_FALSE(node->has_point(Vector2(50, 60)));
    EXPECT_TRUE(node->has_point(Vector2(0, 0)));
    EXPECT_TRUE(node->has_point(Vector2(50, 23)));
    EXPECT_FALSE(node->has_point(Vector2(50, 24)));
    // The corner starts at x = 84 itself, whereas a press starts a resize only past 84.
    EXPECT_TRUE(node->has_point(Vector2(84, 104)));
    EXPECT_FALSE(node->has_point(Vector2(83, 104)));
    // The right edge, x = 100, is already outside the node.
    EXPECT_FALSE(node->has_point(Vector2(100, 110)));
    node->set_comment(false);
    EXPECT_TRUE(node->has_point(Vector2(50, 60)));
}

TEST_F(GraphNodeTest, PlainSettersAndTheMoveDrag) {
    node->set_title("T");
    flush();
    take();
    // The same title again is no change, so it must not cause a redraw.
    node->set_title("T");
    bool drawn = true;
    flush();
    signals(&drawn);
    EXPECT_FALSE(drawn);

    (void)node->call("set_overlay", 7);
    EXPECT_EQ(int(node->call("get_overlay")), 7);

    node->set_offset(Vector2(10, 10));
    // Starting the drag remembers the current offset, (10, 10). Ending it emits "dragged" with
    // that offset and the one reached, while each set_offset emits its own signal in between.
    node->set_dragging(true);
    node->set_offset(Vector2(30, 40));
    node->set_dragging(false);
    EXPECT_EQ(signals(), Strings({"offset_changed()", "offset_changed()", "dragged((10, 10),(30, 40))"}));
}

} // namespace
