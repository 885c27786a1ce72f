// GraphEdit: the connection list and type rules, node bookkeeping and raising, zoom and scrolling,
// connection dragging on the top layer, the port grab zone, drawing of curves and grid, selection,
// node moving and the keyboard requests.
//
// The fixture: an 800 x 600 editor with node "A" at offset (100, 100) and "B" at (400, 100), each
// 100 x 60 with one 20-high row. With the default theme a row's port centre is y 34 (top margin
// 24 + 10), an output sits at x 97 and an input at x 3, so A's output is at (197, 134) and B's
// input at (403, 134) in the editor. Grab distances 24 and 26, port icon 10 x 10.
#include "scene/gui/graph_edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include <regex>

#include "core/object/message_queue.h"
#include "main/input_default.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/label.h"
#include "scene/gui/scroll_bar.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/scene/gui/free_in_handler_test_utils.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

class GraphEditTest : public SpriteTreeTest {
protected:
    GraphEdit *ge = nullptr;
    GraphNode *a = nullptr;
    GraphNode *b = nullptr;
    SignalLog *log = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        build_editor();
    }
    void TearDown() override {
        memdelete(log);
        SpriteTreeTest::TearDown();
    }
    void build_editor() {
        ge = memnew(GraphEdit);
        root()->add_child(ge);
        ge->set_size(Size2(800, 600));
        a = add_node("A", Vector2(100, 100), false, 0, true, 0);
        b = add_node("B", Vector2(400, 100), true, 0, false, 0);
        for (const char *signal :
             {"connection_request", "disconnection_request", "connection_to_empty", "connection_from_empty",
              "popup_request", "duplicate_nodes_request", "copy_nodes_request", "paste_nodes_request",
              "delete_nodes_request", "node_selected", "node_unselected", "_begin_node_move", "_end_node_move",
              "scroll_offset_changed"}) {
            log->listen(ge, signal);
        }
        flush();
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
    GraphNode *add_node(const char *p_name, Vector2 p_offset, bool p_left, int p_left_type, bool p_right,
                        int p_right_type) {
        GraphNode *gn = memnew(GraphNode);
        gn->set_name(p_name);
        Control *row = memnew(Control);
        row->set_custom_minimum_size(Size2(40, 20));
        gn->add_child(row);
        gn->set_slot(0, p_left, p_left_type, Color(1, 0, 0, 1), p_right, p_right_type, Color(0, 0, 1, 1));
        ge->add_child(gn);
        gn->set_size(Size2(100, 60));
        gn->set_offset(p_offset);
        return gn;
    }
    // Entries with the node arguments shown by name.
    Strings take() {
        Strings out;
        static const std::regex ids(":\\[GraphNode:[0-9]+\\]");
        for (const std::string &e : log->entries) {
            out.push_back(std::regex_replace(e, ids, ""));
        }
        log->entries.clear();
        return out;
    }
    static Ref<InputEventMouseButton> button(Vector2 p_pos, int p_button = BUTTON_LEFT, bool p_pressed = true) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        mb->set_global_position(p_pos);
        return mb;
    }
    static Ref<InputEventMouseMotion> motion(Vector2 p_pos, Vector2 p_relative = Vector2()) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        mm->set_relative(p_relative);
        return mm;
    }
    void top(const Ref<InputEvent> &p_event) {
        (void)ge->call("_top_layer_input", Variant(static_cast<const Object *>(p_event.ptr())));
    }
    void gui(const Ref<InputEvent> &p_event) {
        (void)ge->call("_gui_input", Variant(static_cast<const Object *>(p_event.ptr())));
    }
    // Counts the draws of an item over one flush of the queue.
    int draws_of(CanvasItem *p_item, const std::function<void()> &p_change) {
        flush();
        SignalLog draws;
        draws.listen(p_item, "draw");
        p_change();
        flush();
        p_item->disconnect("draw", &draws, "record");
        return int(draws.entries.size());
    }
    std::vector<const RasterizerCanvas::Item::CommandLine *> lines_of(const CanvasItem *p_item) {
        std::vector<const RasterizerCanvas::Item::CommandLine *> out;
        const RasterizerCanvas::Item *item =
                VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item());
        for (int i = 0; i < item->commands.size(); i++) {
            if (item->commands[i]->type == RasterizerCanvas::Item::Command::TYPE_LINE) {
                out.push_back(static_cast<const RasterizerCanvas::Item::CommandLine *>(item->commands[i]));
            }
        }
        return out;
    }
};

// -- Connections and type rules ----------------------------------------------------------------------

TEST_F(GraphEditTest, ConnectionListKeepsOneRecordPerConnectionInOrder) {
    EXPECT_EQ(ge->connect_node("B", 0, "Nobody", 1), OK);
    EXPECT_EQ(ge->connect_node("A", 0, "B", 0), OK);
    EXPECT_EQ(ge->connect_node("B", 0, "Nobody", 1), OK); // already there: unchanged
    EXPECT_EQ(ge->connect_node("Ghost", 2, "B", 7), OK); // names and ports are not checked
    const Array list = ge->get_connection_list();
    ASSERT_EQ(list.size(), 3);
    Dictionary first = list[0];
    EXPECT_EQ(text(String(Variant(first.keys()))), "[from, from_port, to, to_port]");
    EXPECT_EQ(first["from"].get_type(), Variant::STRING);
    EXPECT_EQ(text(String(Variant(list))), "[{from:B, from_port:0, to:Nobody, to_port:1}, "
                                          "{from:A, from_port:0, to:B, to_port:0}, "
                                          "{from:Ghost, from_port:2, to:B, to_port:7}]");
    EXPECT_TRUE(ge->is_node_connected("A", 0, "B", 0));
    EXPECT_FALSE(ge->is_node_connected("A", 0, "B", 1));

    // The next draw of the connections layer drops the records naming missing nodes.
    flush();
    EXPECT_EQ(text(String(Variant(ge->get_connection_list()))), "[{from:A, from_port:0, to:B, to_port:0}]");

    // A miss changes nothing and redraws nothing; a hit removes its record.
    EXPECT_EQ(draws_of(ge->get_connections_layer(), [&] { ge->disconnect_node("A", 1, "B", 0); }), 0);
    EXPECT_EQ(ge->get_connection_list().size(), 1);
    EXPECT_EQ(draws_of(ge->get_connections_layer(), [&] { ge->disconnect_node("A", 0, "B", 0); }), 1);
    EXPECT_EQ(ge->get_connection_list().size(), 0);

    (void)ge->connect_node("A", 0, "B", 0);
    ge->clear_connections();
    EXPECT_EQ(ge->get_connection_list().size(), 0);
}

TEST_F(GraphEditTest, ActivityRedrawsOnlyWhenItChanges) {
    (void)ge->connect_node("A", 0, "B", 0);
    flush();
    Control *layer = ge->get_connections_layer();
    EXPECT_EQ(draws_of(layer, [&] { ge->set_connection_activity("A", 0, "B", 0, 0); }), 0);
    EXPECT_EQ(draws_of(layer, [&] { ge->set_connection_activity("A", 0, "B", 0, 0.5f); }), 1);
    EXPECT_EQ(ge->get_connections().front().activity, 0.5f);
    EXPECT_EQ(draws_of(layer, [&] { ge->set_connection_activity("A", 0, "B", 0, 0.500001f); }), 0);
    EXPECT_EQ(ge->get_connections().front().activity, 0.500001f); // stored all the same
}

TEST_F(GraphEditTest, ValidTypePairsAreOrdered) {
    ge->add_valid_connection_type(1, 2);
    EXPECT_TRUE(ge->is_valid_connection_type(1, 2));
    EXPECT_FALSE(ge->is_valid_connection_type(2, 1));
    ge->remove_valid_connection_type(2, 1);
    EXPECT_TRUE(ge->is_valid_connection_type(1, 2));
    ge->add_valid_connection_type(-1, 5); // the whole 32 bits of each type
    EXPECT_TRUE(ge->is_valid_connection_type(-1, 5));
    EXPECT_FALSE(ge->is_valid_connection_type(5, -1));
    ge->remove_valid_connection_type(1, 2);
    EXPECT_FALSE(ge->is_valid_connection_type(1, 2));
}

// -- Node bookkeeping --------------------------------------------------------------------------------

TEST_F(GraphEditTest, RaisingKeepsCommentsBehindTheConnectionsLayer) {
    GraphNode *c = add_node("C", Vector2(0, 300), false, 0, false, 0);
    c->set_comment(true);
    flush();
    EXPECT_EQ(ge->get_top_layer()->get_index(), ge->get_child_count() - 1);
    EXPECT_EQ(a->get_mouse_filter(), Control::MOUSE_FILTER_PASS);
    EXPECT_EQ(a->get_scale(), Vector2(1, 1));

    (void)c->emit_signal("raise_request");
    EXPECT_EQ(c->get_index(), 0);
    EXPECT_EQ(ge->get_connections_layer()->get_index(), a->get_index() - 1);
    EXPECT_EQ(ge->get_top_layer()->get_index(), ge->get_child_count() - 1);

    (void)a->emit_signal("raise_request");
    EXPECT_EQ(a->get_index(), ge->get_child_count() - 2);
    EXPECT_EQ(ge->get_connections_layer()->get_index(), b->get_index() - 1);
    EXPECT_EQ(take(), Strings({"node_selected(C)", "node_selected(A)"}));

    ReportCounter reports;
    (void)ge->call("_graph_node_raised", Variant(ge->get_connections_layer()));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!gn\" is true.");

    // set_selected picks one node and says nothing.
    ge->set_selected(b);
    EXPECT_TRUE(b->is_selected());
    EXPECT_FALSE(a->is_selected());
    ge->set_selected(ge);
    EXPECT_FALSE(b->is_selected());
    EXPECT_EQ(take(), Strings());
}

// -- Zoom and scrolling ------------------------------------------------------------------------------

TEST_F(GraphEditTest, ZoomStepsEndExactlyOnTheLimits) {
    EXPECT_EQ(ge->get_zoom_max(), 2.0736003f);
    EXPECT_EQ(ge->get_zoom_min(), 0.23256795f);
    EXPECT_EQ(text(ge->get_zoom_label()->get_text()), "100%");
    const float ups[] = {1.2f, 1.44000006f, 1.72800016f, 2.0736003f}; // each zoom * 1.2f
    for (float expected : ups) {
        (void)ge->call("_zoom_plus");
        EXPECT_EQ(ge->get_zoom(), expected);
    }
    EXPECT_TRUE(ge->get_zoom_plus_button()->is_disabled());
    EXPECT_FALSE(ge->get_zoom_minus_button()->is_disabled());
    EXPECT_EQ(text(ge->get_zoom_label()->get_text()), "207%");
    (void)ge->call("_zoom_plus");
    EXPECT_EQ(ge->get_zoom(), 2.0736003f);

    (void)ge->call("_zoom_reset");
    (void)ge->call("_zoom_minus");
    EXPECT_EQ(text(ge->get_zoom_label()->get_text()), "83%");
    for (int i = 1; i < 8; i++) {
        (void)ge->call("_zoom_minus");
    }
    EXPECT_EQ(ge->get_zoom(), 0.23256798f);
    EXPECT_FALSE(ge->get_zoom_minus_button()->is_disabled());
    (void)ge->call("_zoom_minus");
    EXPECT_EQ(ge->get_zoom(), 0.23256795f);
    EXPECT_TRUE(ge->get_zoom_minus_button()->is_disabled());

    // Nodes follow at the next flush: placed at offset * zoom, drawn scaled.
    flush();
    EXPECT_EQ(a->get_scale(), Vector2(0.23256795f, 0.23256795f));
    EXPECT_EQ(a->get_position(), Vector2(100, 100) * 0.23256795f - ge->get_scroll_ofs());
}

TEST_F(GraphEditTest, ZoomLimitsAndStepAreChecked) {
    ReportCounter reports;
    ge->set_zoom_min(3);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_zoom_min > zoom_max\" is true.");
    EXPECT_EQ(reports.last().message, "Cannot set min zoom level greater than max zoom level.");
    ge->set_zoom_max(0.1f);
    EXPECT_EQ(reports.last().message, "Cannot set max zoom level lesser than min zoom level.");
    EXPECT_EQ(ge->get_zoom_min(), 0.23256795f);
    EXPECT_EQ(ge->get_zoom_max(), 2.0736003f);

    // A zero or negative minimum would let the zoom reach 0, where the mapping divides by it.
    for (float bad : {0.0f, -1.0f, 0.001f}) {
        ge->set_zoom_min(bad);
        EXPECT_EQ(ge->get_zoom_min(), 0.23256795f) << bad;
    }
    EXPECT_EQ(reports.count(), 5);
    ge->set_zoom_min(0.01f);
    ge->set_zoom(0);
    EXPECT_EQ(ge->get_zoom(), 0.01f);

    ge->set_zoom_min(2.0736003f); // equal to the maximum: accepted, and the zoom follows
    EXPECT_EQ(ge->get_zoom(), 2.0736003f);
    EXPECT_EQ(reports.count(), 5);

    ge->set_zoom_step(-1.5f);
    EXPECT_EQ(ge->get_zoom_step(), 1.5f);
}

TEST_F(GraphEditTest, ScrollOffsetMovesNodesAndOnlyUserScrollsAreAnnounced) {
    ge->set_scroll_ofs(Vector2(30, -40));
    EXPECT_EQ(ge->get_scroll_ofs(), Vector2(30, -40));
    EXPECT_EQ(take(), Strings());
    flush();
    EXPECT_EQ(a->get_position(), Vector2(70, 140));
    EXPECT_EQ(ge->get_connections_layer()->get_position(), Vector2(-30, 40));

    ge->get_h_scroll()->set_value(50);
    EXPECT_EQ(take(), Strings({"scroll_offset_changed((50, -40))"}));

    // The range: the nodes' box (0, 0)-(500, 160) grown by the size on each side.
    EXPECT_EQ(ge->get_h_scroll()->get_min(), -800);
    EXPECT_EQ(ge->get_h_scroll()->get_max(), 1300);
    EXPECT_EQ(ge->get_v_scroll()->get_min(), -600);
    EXPECT_EQ(ge->get_v_scroll()->get_max(), 760);
    EXPECT_EQ(ge->get_h_scroll()->get_page(), 800);
    EXPECT_TRUE(ge->get_h_scroll()->is_visible());
}

TEST_F(GraphEditTest, SnapAndMinimapSettings) {
    ReportCounter reports;
    ge->set_snap(4);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_snap < 5\" is true.");
    EXPECT_EQ(ge->get_snap(), 20);
    ge->set_snap(200);
    EXPECT_EQ(ge->get_snap(), 100);

    ge->set_minimap_size(Vector2(10, 10)); // held at its minimum size (50, 50)
    EXPECT_EQ(ge->get_minimap_size(), Vector2(50, 50));
    EXPECT_EQ(ge->get_minimap()->get_margin(MARGIN_LEFT), -62);
    EXPECT_EQ(ge->get_minimap()->get_margin(MARGIN_TOP), -62);
    EXPECT_EQ(ge->get_minimap()->get_margin(MARGIN_RIGHT), -12);

    ge->get_minimap()->set_modulate(Color(1, 0, 0, 1));
    ge->set_minimap_opacity(0.5f);
    EXPECT_EQ(ge->get_minimap()->get_modulate(), Color(1, 1, 1, 0.5f));
    ge->set_minimap_enabled(false);
    EXPECT_FALSE(ge->get_minimap()->is_visible());
    EXPECT_FALSE(ge->is_minimap_enabled());
}

// -- Connection dragging -----------------------------------------------------------------------------

TEST_F(GraphEditTest, DraggingFromAnOutputToAnInputRequestsTheConnection) {
    EXPECT_TRUE(ge->_is_point_on_port(Vector2(197, 134)));
    EXPECT_FALSE(ge->_is_point_on_port(Vector2(150, 134)));

    top(button(Vector2(197, 134)));
    EXPECT_TRUE(ge->is_connecting());
    top(motion(Vector2(300, 134)));
    top(motion(Vector2(400, 136))); // inside B's input zone (374..408, 116..152)
    top(button(Vector2(400, 136), BUTTON_LEFT, false));
    EXPECT_FALSE(ge->is_connecting());
    EXPECT_EQ(take(), Strings({"connection_request(A,0,B,0)"}));

    // From the input side the request still names the output first.
    top(button(Vector2(403, 134)));
    top(motion(Vector2(197, 134)));
    top(button(Vector2(197, 134), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings({"connection_request(A,0,B,0)"}));

    // Released away from any port.
    top(button(Vector2(197, 134)));
    top(motion(Vector2(300, 300)));
    top(button(Vector2(300, 300), BUTTON_LEFT, false));
    top(button(Vector2(403, 134)));
    top(motion(Vector2(300, 300)));
    top(button(Vector2(300, 310), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings({"connection_to_empty(A,0,(300, 300))", "connection_from_empty(B,0,(300, 310))"}));

    // Not beyond 20 units from the press: nothing.
    top(button(Vector2(197, 134)));
    top(motion(Vector2(217, 134)));
    top(button(Vector2(217, 134), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings());
}

TEST_F(GraphEditTest, DifferentTypesMatchOnlyThroughTheDraggedTypesPair) {
    a->set_slot_type_right(0, 1);
    b->set_slot_type_left(0, 2);
    auto drag = [&](Vector2 p_from, Vector2 p_to) {
        top(button(p_from));
        top(motion(p_to));
        top(button(p_to, BUTTON_LEFT, false));
    };
    drag(Vector2(197, 134), Vector2(403, 134));
    ge->add_valid_connection_type(2, 1); // the pair for dragging from the input
    drag(Vector2(197, 134), Vector2(403, 134));
    drag(Vector2(403, 134), Vector2(197, 134));
    ge->add_valid_connection_type(1, 2);
    drag(Vector2(197, 134), Vector2(403, 134));
    EXPECT_EQ(take(), Strings({"connection_to_empty(A,0,(403, 134))", "connection_to_empty(A,0,(403, 134))",
                               "connection_request(A,0,B,0)", "connection_request(A,0,B,0)"}));
}

TEST_F(GraphEditTest, PressingAConnectedPortPullsTheConnectionOff) {
    GraphNode *c = add_node("C", Vector2(400, 300), true, 0, false, 0);
    flush();
    (void)ge->connect_node("A", 0, "Ghost", 0); // unresolved: passed over
    (void)ge->connect_node("A", 0, "C", 0);
    (void)ge->connect_node("A", 0, "B", 0);

    // Not a left-disconnect type: a new drag even though the output is connected.
    top(button(Vector2(197, 134)));
    top(button(Vector2(197, 134), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings());

    ge->add_valid_left_disconnect_type(0);
    top(button(Vector2(197, 134)));
    EXPECT_EQ(take(), Strings({"disconnection_request(A,0,C,0)"}));
    EXPECT_TRUE(ge->is_connecting());
    // The drag carries C's input end: dropping it on B's input is no match (input to input), and
    // a release away from any port adds nothing to the request already made.
    top(motion(Vector2(403, 134)));
    top(button(Vector2(403, 134), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings());

    // From an input, with right_disconnects on every input type may be pulled off.
    ge->set_right_disconnects(true);
    top(button(Vector2(403, 134)));
    top(motion(Vector2(c->get_position().x + 3, c->get_position().y + 34)));
    top(button(Vector2(403, 334), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings({"disconnection_request(A,0,B,0)", "connection_request(A,0,C,0)"}));
}

TEST_F(GraphEditTest, APullOffHandlerThatFreesTheFarNodeEndsTheDrag) {
    (void)ge->connect_node("A", 0, "B", 0);
    ge->add_valid_left_disconnect_type(0);
    log->on_delivery = [&] {
        if (b) {
            memdelete(b);
            b = nullptr;
        }
    };
    top(button(Vector2(197, 134)));
    log->on_delivery = nullptr;
    EXPECT_EQ(take(), Strings({"disconnection_request(A,0,B,0)"}));
    EXPECT_FALSE(ge->is_connecting());
}

TEST_F(GraphEditTest, PortGrabZone) {
    const Vector2i port(10, 10);
    struct Case {
        Vector2 point;
        bool left;
        bool inside;
    };
    // A port at (300, 250): an input's zone spans x 271..305 and y 232..268 (right and bottom
    // excluded), an output's x 295..329.
    const Case cases[] = {
            {Vector2(271, 232), true, true},   {Vector2(270.9f, 250), true, false},
            {Vector2(304.9f, 267.9f), true, true}, {Vector2(305, 250), true, false},
            {Vector2(300, 268), true, false},  {Vector2(295, 250), false, true},
            {Vector2(294.9f, 250), false, false}, {Vector2(328.9f, 250), false, true},
            {Vector2(329, 250), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ge->_port_zone_has_point(Vector2(300, 250), c.point, port, c.left), c.inside)
                << c.point.x << "," << c.point.y << (c.left ? " input" : " output");
    }
    // An odd size uses the truncated half (5): the input zone still starts at 271.
    EXPECT_TRUE(ge->_port_zone_has_point(Vector2(300, 250), Vector2(271, 250), Vector2i(11, 11), true));
    EXPECT_FALSE(ge->_port_zone_has_point(Vector2(300, 250), Vector2(270.5f, 250), Vector2i(11, 11), true));
}

TEST_F(GraphEditTest, ClickableControlsInsideANodeCoverItsPorts) {
    // A's output zone (x 192..226, y 116..152) reaches into the node's own body: a button there.
    Button *cover = memnew(Button);
    a->add_child(cover);
    flush();
    cover->set_position(Vector2(85, 28)); // (185..195, 128..138) in the editor
    cover->set_size(Vector2(10, 10));
    const Vector2i port(10, 10);
    const Vector2 output(197, 134);
    EXPECT_FALSE(ge->_port_zone_has_point(output, Vector2(193, 130), port, false));
    EXPECT_FALSE(ge->_is_point_on_port(Vector2(193, 130)));
    EXPECT_TRUE(ge->_port_zone_has_point(output, Vector2(197, 145), port, false));

    // Ignoring the mouse or hidden: no cover.
    cover->set_mouse_filter(Control::MOUSE_FILTER_IGNORE);
    EXPECT_TRUE(ge->_port_zone_has_point(output, Vector2(193, 130), port, false));
    cover->set_mouse_filter(Control::MOUSE_FILTER_STOP);
    cover->set_visible(false);
    EXPECT_TRUE(ge->_port_zone_has_point(output, Vector2(193, 130), port, false));
    cover->set_visible(true);

    // Deeper levels: under a control that ignores the mouse, its clickable child still covers.
    cover->set_mouse_filter(Control::MOUSE_FILTER_IGNORE);
    Control *inner = memnew(Control);
    cover->add_child(inner);
    inner->set_position(Vector2(8, 2)); // (193..195, 130..132) in the editor
    inner->set_size(Vector2(2, 2));
    EXPECT_FALSE(ge->_port_zone_has_point(output, Vector2(193.5f, 130.5f), port, false));
    EXPECT_TRUE(ge->_port_zone_has_point(output, Vector2(192.5f, 130.5f), port, false));
    EXPECT_TRUE(GraphEdit::has_clickable_descendant(cover, Vector2(9, 3)));
    EXPECT_FALSE(GraphEdit::has_clickable_descendant(cover, Vector2(1, 1)));
    inner->set_as_toplevel(true);
    EXPECT_FALSE(GraphEdit::has_clickable_descendant(cover, Vector2(9, 3)));
    inner->set_as_toplevel(false);
    inner->set_visible(false);
    EXPECT_FALSE(GraphEdit::has_clickable_descendant(cover, Vector2(9, 3)));
    EXPECT_FALSE(GraphEdit::has_clickable_descendant(inner, Vector2(0, 0))); // no children
}

// -- Drawing -----------------------------------------------------------------------------------------

TEST_F(GraphEditTest, ConnectionCurvesLeaveThePortsHorizontally) {
    Vector<Vector2> points;
    Vector<Color> colors;
    // Handle 50 (half the distance, below 80): the first inner point is the midpoint of the chord to
    // B(1/8), whose x is 3(7/8)^2(1/8) 50 + 3(7/8)(1/8)^2 50 + (1/8)^3 100 = 16.6015625.
    ge->get_connection_curve(Vector2(0, 0), Vector2(100, 0), Color(1, 0, 0, 1), Color(0, 0, 1, 1), 1, points, colors);
    ASSERT_EQ(points.size(), 10); // straight: depth 3, 8 inner points
    EXPECT_FLOAT_EQ(points[1].x, 8.30078125f);
    EXPECT_EQ(points[0], Vector2(0, 0));
    EXPECT_EQ(points[9], Vector2(100, 0));
    EXPECT_EQ(colors[1], Color(1, 0, 0, 1).linear_interpolate(Color(0, 0, 1, 1), 1.0f / 16));
    EXPECT_EQ(colors[8], Color(1, 0, 0, 1).linear_interpolate(Color(0, 0, 1, 1), 15.0f / 16));

    // Handle 80 over 300: B(1/8).x = 22.96875 + 9.0234375 + 0.5859375.
    ge->get_connection_curve(Vector2(0, 0), Vector2(300, 0), Color(), Color(), 1, points, colors);
    EXPECT_FLOAT_EQ(points[1].x, 16.2890625f);
    // Length ratio 0.5 (the minimap): handle 40.
    ge->get_connection_curve(Vector2(0, 0), Vector2(300, 0), Color(), Color(), 0.5f, points, colors);
    EXPECT_FLOAT_EQ(points[1].x, 11.3671875f); // (11.484375 + 10.6640625 + 0.5859375) / 2

    // Backwards (diff -100): handle min(80 + 100, 160) = 160; it bulges out of both ports.
    ge->get_connection_curve(Vector2(100, 0), Vector2(0, 0), Color(), Color(), 1, points, colors);
    float max_x = 0;
    float min_x = 0;
    for (int i = 0; i < points.size(); i++) {
        max_x = MAX(max_x, points[i].x);
        min_x = MIN(min_x, points[i].x);
    }
    // x(t) = 100(1-t)^3 + 780(1-t)^2 t - 480(1-t)t^2 peaks near 136.8 (t = 0.15); with handles of
    // 80 or 50 the peak would be near 115 or 108.
    EXPECT_GT(max_x, 125);
    EXPECT_LT(min_x, -25);
}

TEST_F(GraphEditTest, GridLinesFollowSnapAndSkipWhenTooDense) {
    ge->update();
    flush();
    auto lines = lines_of(ge);
    // Vertical lines x = 0, 20 ... 800 (41), then horizontal ones y = 0 ... 600 (31).
    ASSERT_EQ(lines.size(), 72u);
    const Color major(1, 1, 1, 0.2f);
    const Color minor(1, 1, 1, 0.05f);
    EXPECT_EQ(lines[0]->from, Vector2(0, 0));
    EXPECT_EQ(lines[0]->to, Vector2(0, 600));
    EXPECT_EQ(lines[0]->color, major);
    EXPECT_EQ(lines[1]->from.x, 20);
    EXPECT_EQ(lines[1]->color, minor);
    EXPECT_EQ(lines[10]->from.x, 200);
    EXPECT_EQ(lines[10]->color, major);
    EXPECT_EQ(lines[41]->to, Vector2(800, 0));

    ge->set_use_snap(false);
    flush();
    EXPECT_EQ(lines_of(ge).size(), 0u);

    // 20 px of graph at zoom 0.05 is 1 px on screen: no grid rather than a line per pixel.
    ge->set_use_snap(true);
    ge->set_zoom_min(0.05f);
    ge->set_zoom(0.05f);
    flush();
    EXPECT_EQ(lines_of(ge).size(), 0u);
}

TEST_F(GraphEditTest, ATopLayerDrawWithTheDragSourceGoneReports) {
    top(button(Vector2(197, 134)));
    ASSERT_TRUE(ge->is_connecting());
    memdelete(a);
    a = nullptr;
    ReportCounter reports;
    ge->get_top_layer()->update();
    flush();
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!fromn\" is true.");
}

TEST_F(GraphEditTest, TopLayerDrawsTheDraggedCurveLightenedOnATargetAndTheBox) {
    Control *layer = ge->get_top_layer();
    auto first_polyline = [&]() -> const RasterizerCanvas::Item::CommandPolyLine * {
        const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(layer->get_canvas_item());
        for (int i = 0; i < item->commands.size(); i++) {
            if (item->commands[i]->type == RasterizerCanvas::Item::Command::TYPE_POLYLINE) {
                return static_cast<const RasterizerCanvas::Item::CommandPolyLine *>(item->commands[i]);
            }
        }
        return nullptr;
    };
    top(button(Vector2(197, 134)));
    top(motion(Vector2(300, 300)));
    flush();
    const RasterizerCanvas::Item::CommandPolyLine *line = first_polyline();
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->triangle_colors.size(), 0);
    EXPECT_EQ(line->triangle_colors[0], Color(0, 0, 1, 1)); // A's output colour
    top(motion(Vector2(400, 136))); // over B's input: red, green and blue raised by 0.4
    flush();
    line = first_polyline();
    ASSERT_NE(line, nullptr);
    ASSERT_GT(line->triangle_colors.size(), 0);
    EXPECT_EQ(line->triangle_colors[0], Color(0.4f, 0.4f, 1.4f, 1));
    top(button(Vector2(400, 136), BUTTON_LEFT, false));

    gui(button(Vector2(50, 300)));
    gui(motion(Vector2(80, 340)));
    flush();
    bool filled = false;
    for (const auto *r : rect_commands(layer)) {
        if (r->rect == Rect2(50, 300, 30, 40) && r->modulate == Color(1, 1, 1, 0.3f)) {
            filled = true;
        }
    }
    EXPECT_TRUE(filled);
}

// -- Selection, moving and keys ----------------------------------------------------------------------

TEST_F(GraphEditTest, ClickSelectsAloneAndControlClickToggles) {
    InputDefault *input = memnew(InputDefault);
    b->set_selected(true);
    gui(button(Vector2(150, 150)));
    gui(button(Vector2(150, 150), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings({"node_unselected(B)"}));
    EXPECT_TRUE(a->is_selected());
    EXPECT_FALSE(b->is_selected());

    Ref<InputEventKey> ctrl;
    ctrl.instance();
    ctrl->set_scancode(KEY_CONTROL);
    ctrl->set_pressed(true);
    input->parse_input_event(ctrl);
    input->flush_buffered_events();
    gui(button(Vector2(450, 150))); // adds B
    gui(button(Vector2(450, 150), BUTTON_LEFT, false));
    EXPECT_TRUE(a->is_selected());
    EXPECT_TRUE(b->is_selected());
    gui(button(Vector2(150, 150))); // already selected, no motion: taken out
    gui(button(Vector2(150, 150), BUTTON_LEFT, false));
    EXPECT_EQ(take(), Strings({"node_unselected(A)"}));
    EXPECT_FALSE(a->is_selected());
    EXPECT_TRUE(b->is_selected());
    memdelete(input);
}

TEST_F(GraphEditTest, DraggingMovesTheSelectionWithSnap) {
    InputDefault *input = memnew(InputDefault);
    a->set_selected(true);
    b->set_selected(true);
    gui(button(Vector2(150, 150)));
    gui(motion(Vector2(160, 155), Vector2(10, 5)));
    gui(motion(Vector2(163, 157), Vector2(3, 2)));
    // (100 + 13, 100 + 7) snapped to 20: (120, 100); B (413, 107) to (420, 100).
    EXPECT_EQ(a->get_offset(), Vector2(120, 100));
    EXPECT_EQ(b->get_offset(), Vector2(420, 100));
    gui(button(Vector2(163, 157), BUTTON_LEFT, false));
    Strings got = take();
    std::sort(got.begin() + 1, got.end() - 1);
    EXPECT_EQ(got, Strings({"_begin_node_move()", "_end_node_move()"}));

    // Control held inverts the snap toggle.
    Ref<InputEventKey> ctrl;
    ctrl.instance();
    ctrl->set_scancode(KEY_CONTROL);
    ctrl->set_pressed(true);
    input->parse_input_event(ctrl);
    input->flush_buffered_events();
    gui(button(Vector2(170, 150)));
    gui(motion(Vector2(183, 157), Vector2(13, 7)));
    EXPECT_EQ(a->get_offset(), Vector2(133, 107));
    gui(button(Vector2(183, 157), BUTTON_LEFT, false));
    ge->set_use_snap(false);
    flush(); // A now placed at (133, 107)
    gui(button(Vector2(190, 150)));
    gui(motion(Vector2(193, 150), Vector2(3, 0)));
    EXPECT_EQ(a->get_offset(), Vector2(140, 100)); // snapping off, Control held: snapped
    gui(button(Vector2(193, 160), BUTTON_LEFT, false));
    memdelete(input);
}

TEST_F(GraphEditTest, DraggedSignalsCarryEachNodesOwnStart) {
    SignalLog dragged;
    dragged.listen(a, "dragged");
    dragged.listen(b, "dragged");
    a->set_selected(true);
    b->set_selected(true);
    ge->set_use_snap(false);
    gui(button(Vector2(150, 150)));
    gui(motion(Vector2(155, 150), Vector2(5, 0)));
    gui(button(Vector2(155, 150), BUTTON_LEFT, false));
    Strings got = dragged.entries;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, Strings({"dragged((100, 100),(105, 100))", "dragged((400, 100),(405, 100))"}));
}

TEST_F(GraphEditTest, BoxSelectionAndItsCancel) {
    b->set_selected(true);
    // A plain press on the background: everything unselected at once, an additive box.
    gui(button(Vector2(50, 50)));
    EXPECT_TRUE(ge->is_box_selecting());
    EXPECT_EQ(take(), Strings({"node_unselected(B)"}));
    gui(motion(Vector2(120, 120)));
    EXPECT_EQ(take(), Strings({"node_selected(A)"}));
    EXPECT_TRUE(a->is_selected());
    gui(motion(Vector2(100, 120))); // touching A's left edge only
    EXPECT_EQ(take(), Strings({"node_unselected(A)"}));
    gui(button(Vector2(100, 120), BUTTON_LEFT, false));
    EXPECT_FALSE(ge->is_box_selecting());

    // Shift: the box removes what it covers; a right press restores the selection before it.
    a->set_selected(true);
    b->set_selected(true);
    Ref<InputEventMouseButton> shift = button(Vector2(50, 50));
    shift->set_shift(true);
    gui(shift);
    gui(motion(Vector2(450, 120)));
    EXPECT_FALSE(a->is_selected());
    EXPECT_FALSE(b->is_selected());
    gui(button(Vector2(450, 120), BUTTON_RIGHT));
    EXPECT_TRUE(a->is_selected());
    EXPECT_TRUE(b->is_selected());
    EXPECT_FALSE(ge->is_box_selecting());
    EXPECT_EQ(take(), Strings({"node_unselected(B)", "node_unselected(A)", "node_selected(B)", "node_selected(A)"}));

    // A right press without a box asks for the menu.
    gui(button(Vector2(30, 40), BUTTON_RIGHT));
    EXPECT_EQ(take(), Strings({"popup_request((30, 40))"}));
}

TEST_F(GraphEditTest, BoxSelectionHandlersThatReorderNodesMissNone) {
    GraphNode *c = add_node("C", Vector2(700, 100), false, 0, false, 0);
    flush();
    // Each announcement raises the first node: a walk by child index would visit C twice and A never.
    log->on_delivery = [&] { a->raise(); };
    gui(button(Vector2(50, 50)));
    gui(motion(Vector2(750, 120)));
    log->on_delivery = nullptr;
    EXPECT_TRUE(a->is_selected());
    EXPECT_TRUE(b->is_selected());
    EXPECT_TRUE(c->is_selected());
    Strings got = take();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, Strings({"node_selected(A)", "node_selected(B)", "node_selected(C)"}));
}

TEST_F(GraphEditTest, BoxSelectionSurvivesHandlersThatFreeNodes) {
    // The handler frees the node it is told about before the box records its state.
    log->on_delivery = [&] {
        if (b) {
            memdelete(b);
            b = nullptr;
        }
    };
    gui(button(Vector2(50, 50)));
    gui(motion(Vector2(450, 120)));
    log->on_delivery = nullptr;
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(a->is_selected());
    gui(button(Vector2(450, 120), BUTTON_LEFT, false));
}

TEST_F(GraphEditTest, ANodeTakenOutDuringABoxLeavesThePriorSelection) {
    a->set_selected(true);
    Ref<InputEventMouseButton> ctrl = button(Vector2(50, 300));
    ctrl->set_control(true);
    gui(ctrl); // prior selection: A
    ge->remove_child(a);
    a->set_selected(false);
    ge->add_child(a);
    gui(button(Vector2(60, 310), BUTTON_RIGHT)); // cancel: restore the selection before the box
    EXPECT_FALSE(a->is_selected());
}

TEST_F(GraphEditTest, KeysBecomeRequests) {
    auto key = [&](uint32_t p_scancode, bool p_control) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_control(p_control);
        k->set_pressed(true);
        gui(k);
    };
    key(KEY_D, true);
    key(KEY_C, true);
    key(KEY_V, true);
    key(KEY_D, false);
    key(KEY_DELETE, false);
    a->set_selected(true);
    b->set_selected(true);
    a->set_show_close_button(true);
    key(KEY_DELETE, false);
    EXPECT_EQ(take(), Strings({"duplicate_nodes_request()", "copy_nodes_request()", "paste_nodes_request()",
                               "delete_nodes_request([])", "delete_nodes_request([A])"}));
}

TEST_F(GraphEditTest, WheelZoomsAboutThePointerOnPressAndRelease) {
    gui(button(Vector2(200, 100), BUTTON_WHEEL_UP, false));
    EXPECT_EQ(ge->get_zoom(), 1.2f);
    // The graph point under (200, 100) stays: scroll = (0 + 200) / 1 * 1.2 - 200.
    EXPECT_FLOAT_EQ(ge->get_scroll_ofs().x, 40);
    EXPECT_FLOAT_EQ(ge->get_scroll_ofs().y, 20);
    gui(button(Vector2(200, 100), BUTTON_WHEEL_DOWN, true));
    EXPECT_FLOAT_EQ(ge->get_zoom(), 1.0f);

    Ref<InputEventMouseButton> scroll = button(Vector2(200, 100), BUTTON_WHEEL_DOWN);
    scroll->set_control(true);
    scroll->set_factor(1);
    const float before = ge->get_scroll_ofs().y;
    gui(scroll);
    EXPECT_FLOAT_EQ(ge->get_scroll_ofs().y, before + 600 * 0.125f);
}

// -- Minimap -----------------------------------------------------------------------------------------

// The scroll range after the fixture's layout: x -800..1300 (2100), y -600..760 (1360); the drawing
// area is 240 x 160 less the padding 5: 230 x 150.
TEST_F(GraphEditTest, MinimapLetterboxesTheGraphAndScrollsToThePointedPlace) {
    GraphEditMinimap *minimap = ge->get_minimap();
    minimap->update();
    flush();
    EXPECT_EQ(minimap->_get_render_size(), Vector2(230, 150));
    // The graph is wider than the area's 230 : 150, so it is widened vertically and centred.
    const float proportions_y = 2100 / (230.0f / 150.0f);
    EXPECT_FLOAT_EQ(minimap->_convert_to_graph_position(Vector2(0, 150)).y, proportions_y);
    EXPECT_FLOAT_EQ(minimap->_convert_to_graph_position(Vector2(230, 0)).x, 2100);

    // A click in the middle of the drawing area puts the middle of the range (250, 80) in the
    // middle of the view.
    (void)minimap->call("_gui_input", Variant(static_cast<const Object *>(button(Vector2(120, 80)).ptr())));
    EXPECT_NEAR(ge->get_scroll_ofs().x + 400, 250, 0.01);
    EXPECT_NEAR(ge->get_scroll_ofs().y + 300, 80, 0.01);
    (void)minimap->call("_gui_input",
                        Variant(static_cast<const Object *>(button(Vector2(120, 80), BUTTON_LEFT, false).ptr())));

    // With the minimap off, presses do nothing.
    ge->set_scroll_ofs(Vector2());
    ge->set_minimap_enabled(false);
    (void)minimap->call("_gui_input", Variant(static_cast<const Object *>(button(Vector2(120, 80)).ptr())));
    EXPECT_EQ(ge->get_scroll_ofs(), Vector2());
}

TEST_F(GraphEditTest, MinimapResizeHandleGrowsItUpAndLeft) {
    GraphEditMinimap *minimap = ge->get_minimap();
    minimap->update();
    flush();
    auto feed = [&](const Ref<InputEvent> &p_event) {
        (void)minimap->call("_gui_input", Variant(static_cast<const Object *>(p_event.ptr())));
    };
    feed(button(Vector2(2, 2))); // on the 16 x 16 handle at the top-left corner
    feed(motion(Vector2(-8, -8), Vector2(-10, -10)));
    EXPECT_EQ(ge->get_minimap_size(), Vector2(250, 170));
    EXPECT_EQ(minimap->get_margin(MARGIN_LEFT), -262);
    EXPECT_EQ(minimap->get_margin(MARGIN_TOP), -182);
    // Never larger than the editor less the padding.
    feed(motion(Vector2(-900, -900), Vector2(-900, -900)));
    EXPECT_EQ(ge->get_minimap_size(), Vector2(790, 590));
    feed(button(Vector2(2, 2), BUTTON_LEFT, false));
    const Vector2 scroll = ge->get_scroll_ofs();
    feed(motion(Vector2(50, 50), Vector2(10, 10))); // released: nothing
    EXPECT_EQ(ge->get_minimap_size(), Vector2(790, 590));
    EXPECT_EQ(ge->get_scroll_ofs(), scroll);
}

TEST_F(GraphEditTest, MinimapSettingsWithTheTopLayerTakenAwayReport) {
    Control *top_layer = ge->get_top_layer();
    ge->remove_child(top_layer);
    EXPECT_EQ(ge->get_top_layer(), nullptr);
    EXPECT_EQ(ge->get_minimap(), nullptr); // it goes with the top layer
    ReportCounter reports;
    ge->set_minimap_size(Vector2(100, 100));
    ge->set_minimap_opacity(0.5f);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(ge->get_minimap_size(), Vector2());
    ge->set_minimap_enabled(false);
    (void)ge->connect_node("A", 0, "B", 0);
    flush();
    EXPECT_EQ(ge->get_connection_list().size(), 1);
    ge->add_child(top_layer);
}

// Freed by a script, the top layer takes the bars, the toolbar and the minimap with it: the
// graph goes on without them, its settings report, and its getters answer their defaults.
TEST_F(GraphEditTest, ATopLayerFreedByAScriptTakesItsControlsAlong) {
    ge->set_snap(30);
    memdelete(ge->get_top_layer()); // as a script's free() does
    EXPECT_EQ(ge->get_top_layer(), nullptr);
    EXPECT_EQ(ge->get_h_scroll(), nullptr);
    EXPECT_EQ(ge->get_zoom_hbox(), nullptr);
    ReportCounter reports;
    ge->set_zoom(1.2f); // reaches neither the freed bars nor the freed zoom buttons
    EXPECT_FLOAT_EQ(ge->get_zoom(), 1.2f);
    a->set_offset(Vector2(150, 120));
    Ref<InputEventPanGesture> pan;
    pan.instance();
    pan->set_delta(Vector2(1, 1));
    gui(pan);
    flush();
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(ge->get_scroll_ofs(), Vector2());
    EXPECT_EQ(ge->get_snap(), 0);
    EXPECT_FALSE(ge->is_using_snap());
    EXPECT_FALSE(ge->is_minimap_enabled());
    EXPECT_FALSE(ge->is_showing_zoom_label());
    ge->set_scroll_ofs(Vector2(5, 5));
    ge->set_snap(10);
    ge->set_use_snap(true);
    ge->set_show_zoom_label(true);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Parameter \"h_scroll\" is null.");
    (void)ge->connect_node("A", 0, "B", 0);
    flush();
    EXPECT_EQ(ge->get_connection_list().size(), 1);
}

// A script can free any one control inside the top layer on its own. The editor drops that one
// alone (it holds each by its id): the others keep working, the settings that need the freed one
// report, and the getters answer their defaults.
TEST_F(GraphEditTest, AToolbarControlOrBarFreedByAScriptIsDroppedAlone) {
    enum Part { LABEL, MINUS, RESET, PLUS, SNAP_TOGGLE, SNAP_AMOUNT, MINIMAP_TOGGLE, H_BAR, V_BAR, MINIMAP };
    for (int part = LABEL; part <= MINIMAP; part++) {
        memdelete(ge);
        a = b = nullptr;
        ge = memnew(GraphEdit);
        root()->add_child(ge);
        ge->set_size(Size2(800, 600));
        flush();
        HBoxContainer *toolbar = ge->get_zoom_hbox();
        ASSERT_EQ(toolbar->get_child_count(), 7) << part;
        Node *freed = part <= MINIMAP_TOGGLE ? toolbar->get_child(part)
                      : part == H_BAR        ? static_cast<Node *>(ge->get_h_scroll())
                      : part == V_BAR        ? static_cast<Node *>(ge->get_v_scroll())
                                             : static_cast<Node *>(ge->get_minimap());
        memdelete(freed); // as a script's free() does

        ReportCounter reports;
        ge->notification(Control::NOTIFICATION_THEME_CHANGED); // icons for the buttons that are left
        ge->set_zoom(ge->get_zoom_max());
        if (part != PLUS) {
            EXPECT_TRUE(ge->get_zoom_plus_button()->is_disabled()) << part;
        }
        ge->set_zoom(1);
        if (part != MINUS) {
            EXPECT_FALSE(ge->get_zoom_minus_button()->is_disabled()) << part;
        }
        ge->set_show_zoom_label(true);
        ge->set_snap(30);
        ge->set_use_snap(false);
        ge->set_minimap_enabled(false);
        ge->set_minimap_enabled(true);
        ge->set_minimap_size(Vector2(100, 80));
        ge->set_scroll_ofs(Vector2(-10, -20));
        Ref<InputEventPanGesture> pan;
        pan.instance();
        pan->set_delta(Vector2(0, -1));
        gui(pan);
        ge->update();
        ge->get_top_layer()->update();
        flush();

        const int expected_reports = part == LABEL || part == SNAP_TOGGLE || part == SNAP_AMOUNT ? 1
                                     : part == MINIMAP_TOGGLE                                    ? 2
                                     : part == H_BAR || part == V_BAR || part == MINIMAP         ? 1
                                                                                                 : 0;
        EXPECT_EQ(reports.count(), expected_reports) << part;
        EXPECT_EQ(ge->get_zoom_label() == nullptr, part == LABEL) << part;
        EXPECT_EQ(ge->get_zoom_minus_button() == nullptr, part == MINUS) << part;
        EXPECT_EQ(ge->get_zoom_plus_button() == nullptr, part == PLUS) << part;
        EXPECT_EQ(ge->is_showing_zoom_label(), part != LABEL) << part;
        EXPECT_EQ(ge->get_snap(), part == SNAP_AMOUNT ? 0 : 30) << part;
        EXPECT_EQ(ge->is_using_snap(), false) << part;
        EXPECT_EQ(ge->is_minimap_enabled(), part != MINIMAP_TOGGLE) << part;
        EXPECT_EQ(ge->get_minimap_size(), part == MINIMAP ? Vector2() : Vector2(100, 80)) << part;
        // The pan went an eighth of the 600-pixel page up from the offset set, while both bars are there.
        EXPECT_EQ(ge->get_scroll_ofs(), part == H_BAR || part == V_BAR ? Vector2() : Vector2(-10, -95)) << part;
    }
}

// A top layer taken away can outlive the editor: its hit test and the minimap inside it then find
// no editor and do nothing (the sanitizer run shows that neither reads the freed editor).
TEST_F(GraphEditTest, ATopLayerTakenAwayOutlivesTheEditorSafely) {
    Control *top_layer = ge->get_top_layer();
    GraphEditMinimap *minimap = ge->get_minimap();
    ge->remove_child(top_layer);
    memdelete(ge);
    ge = nullptr;
    a = b = nullptr;
    EXPECT_FALSE(top_layer->has_point(Point2(197, 134))); // where A's output port was
    (void)minimap->call("_gui_input", Variant(static_cast<const Object *>(button(Point2(20, 20)).ptr())));
    minimap->update_minimap();
    EXPECT_EQ(minimap->_get_graph_offset(), Vector2());
    memdelete(top_layer);
}

} // namespace

// A handler that a setter or an input reaches, through the editor's own signals or those of its
// bars, toolbar, minimap or nodes, can free the whole editor. Nothing touches it afterwards (the
// sanitizer run shows no read of the freed editor, minimap or bars) and nothing else reports.
TEST_F(GraphEditTest, AHandlerThatFreesTheEditorEndsTheCallThatReachedIt) {
    const auto feed_minimap = [this](const Ref<InputEvent> &p_event) {
        (void)ge->get_minimap()->call("_gui_input", Variant(static_cast<const Object *>(p_event.ptr())));
    };
    const auto command_key = [](uint32_t p_scancode) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_control(true);
        k->set_pressed(true);
        return k;
    };
    const auto pan = []() {
        Ref<InputEventPanGesture> gesture;
        gesture.instance();
        gesture->set_delta(Vector2(1, 1));
        return gesture;
    };
    struct Case {
        const char *name;
        std::function<void()> prepare; // before the handler is connected
        std::function<Object *()> source;
        const char *signal;
        std::function<void()> act;
    };
    const Case cases[] = {
            {"scroll offset", nullptr, [&] { return ge->get_h_scroll(); }, "value_changed",
             [&] { ge->set_scroll_ofs(Vector2(50, 60)); }},
            {"zoom, range of the first bar", nullptr, [&] { return ge->get_h_scroll(); }, "changed",
             [&] { ge->set_zoom(2); }},
            {"zoom, value of the second bar", nullptr, [&] { return ge->get_v_scroll(); }, "value_changed",
             [&] { ge->set_zoom(2); }},
            {"snap amount", nullptr, [&] { return ge->get_zoom_hbox()->get_child(5); }, "value_changed",
             [&] { ge->set_snap(30); }},
            {"snap toggle", nullptr, [&] { return ge->get_zoom_hbox()->get_child(4); }, "toggled",
             [&] { ge->set_use_snap(false); }},
            {"minimap toggle", nullptr, [&] { return ge->get_zoom_hbox()->get_child(6); }, "toggled",
             [&] { ge->set_minimap_enabled(false); }},
            {"minimap hidden", nullptr, [&] { return ge->get_minimap(); }, "hide",
             [&] { ge->set_minimap_enabled(false); }},
            {"minimap size", nullptr, [&] { return ge->get_minimap(); }, "resized",
             [&] { ge->set_minimap_size(Vector2(100, 80)); }},
            {"minimap click", nullptr, [&] { return ge->get_h_scroll(); }, "value_changed",
             [&] { feed_minimap(button(Vector2(120, 80))); }},
            {"minimap drag", [&] { feed_minimap(button(Vector2(120, 80))); },
             [&] { return ge->get_h_scroll(); }, "value_changed",
             [&] { feed_minimap(motion(Vector2(60, 40), Vector2(-60, -40))); }},
            {"minimap resize", [&] { feed_minimap(button(Vector2(2, 2))); }, [&] { return ge->get_minimap(); },
             "resized", [&] { feed_minimap(motion(Vector2(-8, -8), Vector2(-10, -10))); }},
            {"pan", nullptr, [&] { return ge->get_h_scroll(); }, "value_changed", [&] { gui(pan()); }},
            {"duplicate request", nullptr, [&] { return ge; }, "duplicate_nodes_request",
             [&] { gui(command_key(KEY_D)); }},
            {"delete request", nullptr, [&] { return ge; }, "delete_nodes_request",
             [&] { gui(command_key(KEY_DELETE)); }},
            {"connection request",
             [&] {
                 top(button(Vector2(197, 134)));
                 top(motion(Vector2(400, 136)));
             },
             [&] { return ge; }, "connection_request", [&] { top(button(Vector2(400, 136), BUTTON_LEFT, false)); }},
            {"pull-off", [&] {
                 (void)ge->connect_node("A", 0, "B", 0);
                 ge->add_valid_left_disconnect_type(0);
             },
             [&] { return ge; }, "disconnection_request", [&] { top(button(Vector2(197, 134))); }},
            {"click unselects the others", [&] { b->set_selected(true); }, [&] { return ge; }, "node_unselected",
             [&] { gui(button(Vector2(150, 150))); }},
            {"box selection", [&] { gui(button(Vector2(50, 50))); }, [&] { return ge; }, "node_selected",
             [&] { gui(motion(Vector2(450, 120))); }},
            {"move begins", [&] { gui(button(Vector2(150, 150))); }, [&] { return ge; }, "_begin_node_move",
             [&] { gui(motion(Vector2(160, 150), Vector2(10, 0))); }},
            {"node moved", [&] { gui(button(Vector2(150, 150))); }, [&] { return a; }, "offset_changed",
             [&] { gui(motion(Vector2(160, 150), Vector2(10, 0))); }},
            {"move ends",
             [&] {
                 gui(button(Vector2(150, 150)));
                 gui(motion(Vector2(160, 150), Vector2(10, 0)));
             },
             [&] { return a; }, "dragged", [&] { gui(button(Vector2(160, 150), BUTTON_LEFT, false)); }},
    };
    for (const Case &c : cases) {
        if (ge) {
            memdelete(ge); // a case whose signal never came
        }
        build_editor();
        ge->get_minimap()->update();
        flush(); // the minimap's layout, which its input uses
        if (c.prepare) {
            c.prepare();
        }
        expect_free_in_handler_ends_call(ge, c.source(), c.signal, c.act, c.name, [&] { a = b = nullptr; });
        flush(); // calls deferred to the freed editor go nowhere
    }
    build_editor(); // for the fixture's end
}

namespace {

TEST_F(GraphEditTest, AScrollOffsetThatIsNotFiniteIsRefused) {
    ge->set_scroll_ofs(Vector2(10, 20));
    const Vector2 before = ge->get_scroll_ofs();
    ReportCounter reports;
    ge->set_scroll_ofs(Vector2(NAN, 0));
    ge->set_scroll_ofs(Vector2(0, INFINITY));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(ge->get_scroll_ofs(), before);
}

// A grid over a control larger than any screen draws the lines a screen can show: at most
// GRID_MAX_LINES vertical ones here, and the 6 horizontal ones of a height of 100.
TEST_F(GraphEditTest, TheGridOfAHugeEditorIsBounded) {
    ge->set_size(Size2(1e30f, 100));
    ge->update();
    flush();
    EXPECT_EQ(lines_of(ge).size(), size_t(GraphEdit::GRID_MAX_LINES) + 6);
}

} // namespace
