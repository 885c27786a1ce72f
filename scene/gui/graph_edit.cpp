/*
 * Runs a canvas of GraphNode children that can be scrolled, zoomed, selected, dragged and wired
 * together, with a minimap in the corner. Node offsets are kept in unzoomed graph units; a node's
 * position on screen is its offset times the zoom less the scroll offset, applied in one deferred
 * step after the bars move. Connections are records of node names and ports, drawn on a layer of
 * their own, while a top layer holds the bars, buttons and minimap and takes the presses on ports.
 * Wiring and deleting are only requested through signals: a handler has to call back to change the
 * graph. Since handlers may free the editor or its parts, the code checks by instance id that they
 * still exist after a step that can reach one.
 */
#include "scene/gui/graph_edit.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/string/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/graph_node.h"
#include "scene/gui/label.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/spin_box.h"
#include "scene/resources/style_box.h"

namespace {

// Distance from the control's edges to the minimap.
const float MINIMAP_OFFSET = 12;
// A connection drag becomes valid beyond this distance from the press (unzoomed units).
const float DRAG_THRESHOLD = 20;

// Reads the live key state, not the state stored in an event. Without an Input singleton a key
// counts as not held.
bool key_held(int p_scancode) {
    const Input *input = Input::get_singleton();
    return input && input->is_key_pressed(p_scancode);
}

// The cubic Bernstein form: the four weights add up to 1, t = 0 gives p_start and t = 1 gives
// p_end.
Vector2 bezier(float t, const Vector2 &p_start, const Vector2 &p_control_1, const Vector2 &p_control_2,
               const Vector2 &p_end) {
    const float omt = 1.0f - t;
    const float omt2 = omt * omt;
    const float omt3 = omt2 * omt;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return p_start * omt3 + p_control_1 * omt2 * t * 3.0f + p_control_2 * omt * t2 * 3.0f + p_end * t3;
}

// Flattens the cubic from a to b with handles out (at a) and in (at b) over [begin, end]: pieces
// split in halves until nearly straight, never fewer than three levels nor more than nine.
void subdivide_curve(Vector<Vector2> &r_points, Vector<Color> &r_colors, float p_begin, float p_end,
                     const Vector2 &p_a, const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth,
                     const Color &p_from_color, const Color &p_to_color, int &r_count) {
    const float mid = p_begin + (p_end - p_begin) * 0.5f;
    const Vector2 start = bezier(p_begin, p_a, p_a + p_out, p_b + p_in, p_b);
    const Vector2 middle = bezier(mid, p_a, p_a + p_out, p_b + p_in, p_b);
    const Vector2 end = bezier(p_end, p_a, p_a + p_out, p_b + p_in, p_b);
    const Vector2 na = (middle - start).normalized();
    const Vector2 nb = (end - middle).normalized();
    // The angle in degrees between the two half chords; 57.29578 turns radians into degrees.
    // Rounding can push the dot product just past 1, and the NaN that acos then gives fails the
    // comparison below, so the piece is split further until the depth limit stops it.
    const float angle = std::acos(na.dot(nb)) * 57.29578f; // NaN past 1: not straight
    // At least three levels give 8 pieces even for a straight line, which the colour gradient
    // needs as well; nine levels cap the curve at 512 pieces.
    if (p_depth >= 3 && (angle < 3 || p_depth >= 9)) {
        (void)r_points.push_back((start + end) * 0.5f);
        (void)r_colors.push_back(p_from_color.linear_interpolate(p_to_color, mid));
        r_count++;
        return;
    }
    // The first half goes before the second, so that the points are appended in order along the
    // curve and can be drawn as one polyline.
    subdivide_curve(r_points, r_colors, p_begin, mid, p_a, p_out, p_b, p_in, p_depth + 1, p_from_color, p_to_color,
                    r_count);
    subdivide_curve(r_points, r_colors, mid, p_end, p_a, p_out, p_b, p_in, p_depth + 1, p_from_color, p_to_color,
                    r_count);
}

// A missing icon counts as zero size, so hit tests built on it shrink instead of reading a null
// texture.
Vector2 size_of(const Ref<Texture> &p_texture) {
    return p_texture.is_valid() ? Vector2(p_texture->get_width(), p_texture->get_height()) : Vector2();
}

Vector2 mul(const Vector2 &p_a, const Vector2 &p_b) {
    return Vector2(p_a.x * p_b.x, p_a.y * p_b.y);
}

// Sets the range of a bar that p_owner holds (p_owner_id taken before). Each change reaches the
// bar's handlers, which may free the bar or the owner with it: the bar is looked up again for each
// change, and nothing is read once the owner is gone. False then.
template <class T>
bool fit_range(const Object *p_owner, ObjectID p_owner_id, const CheckedPtr<T> &p_bar, double p_min, double p_max,
               double p_page) {
    // The setters run in the order minimum, maximum, page. They are held as member pointers so
    // that one loop can repeat the same two lookups, of the owner and of the bar, before each
    // call.
    void (Range::*const setters[])(double) = {&Range::set_min, &Range::set_max, &Range::set_page};
    const double values[] = {p_min, p_max, p_page};
    for (int i = 0; i < 3; i++) {
        if (!is_alive(p_owner, p_owner_id)) {
            return false;
        }
        if (T *bar = p_bar.get()) {
            (bar->*setters[i])(values[i]);
        }
    }
    return is_alive(p_owner, p_owner_id);
}

} // namespace

// -- Filter and minimap ------------------------------------------------------------------------------

GraphEditFilter::GraphEditFilter(GraphEdit *p_edit) : ge(p_edit) {}

// The top layer covers the whole editor, so it claims a point only where a port is. Elsewhere the
// pointer falls through to the nodes and the editor underneath, whose _gui_input handles selection
// and dragging.
bool GraphEditFilter::has_point(const Point2 &p_point) const {
    GraphEdit *edit = ge.get();
    return edit && edit->_is_point_on_port(p_point);
}

GraphEditMinimap::GraphEditMinimap(GraphEdit *p_edit) : ge(p_edit) {}

void GraphEditMinimap::_bind_methods() {
    ClassDB::bind_method("_gui_input", &GraphEditMinimap::_gui_input);
}

// The area inside the padding on both sides, in minimap pixels. Outside the tree it is zero.
Vector2 GraphEditMinimap::_get_render_size() const {
    if (!is_inside_tree()) {
        return Vector2();
    }
    return get_size() - 2 * minimap_padding;
}

// The top-left corner of the scrollable area in zoomed graph pixels, which is where the two bars'
// minimums stand. It is subtracted from a graph position before scaling it down to the minimap.
Vector2 GraphEditMinimap::_get_graph_offset() const {
    HScrollBar *h = nullptr;
    VScrollBar *v = nullptr;
    if (!ge || !ge->_scroll_bars(h, v)) {
        return Vector2();
    }
    return Vector2(h->get_min(), v->get_min());
}

// The scrollable area's extent in zoomed graph pixels. A zero side becomes 1, because
// update_minimap divides by the height and the conversions divide by proportions derived from both
// sides.
Vector2 GraphEditMinimap::_get_graph_size() const {
    HScrollBar *h = nullptr;
    VScrollBar *v = nullptr;
    Vector2 graph_size;
    if (ge && ge->_scroll_bars(h, v)) {
        graph_size = Vector2(h->get_max(), v->get_max()) - _get_graph_offset();
    }
    if (graph_size.x == 0) {
        graph_size.x = 1;
    }
    if (graph_size.y == 0) {
        graph_size.y = 1;
    }
    return graph_size;
}

// Scales only; it moves nothing. For a position the caller first subtracts the graph offset and
// afterwards adds minimap_offset, while a size is passed as it is. It relies on graph_proportions
// from the last update_minimap.
Vector2 GraphEditMinimap::_convert_from_graph_position(const Vector2 &p_position) const {
    const Vector2 render = _get_render_size();
    return Vector2(p_position.x * render.x / graph_proportions.x, p_position.y * render.y / graph_proportions.y);
}

// The inverse scaling of _convert_from_graph_position. Callers take minimap_padding off before the
// call and graph_padding off the result, which undoes minimap_offset in two parts.
Vector2 GraphEditMinimap::_convert_to_graph_position(const Vector2 &p_position) const {
    const Vector2 render = _get_render_size();
    return Vector2(p_position.x * graph_proportions.x / render.x, p_position.y * graph_proportions.y / render.y);
}

// p_offset is a point relative to the graph's top-left corner. Half the camera size is subtracted
// so that the point ends up in the middle of the view and not in its corner.
void GraphEditMinimap::_adjust_graph_scroll(const Vector2 &p_offset) {
    if (!ge) {
        return;
    }
    ge->set_scroll_ofs(p_offset + _get_graph_offset() - camera_size / 2);
}

// Fits the scrollable area into the minimap without distortion by widening the shorter side of
// graph_proportions until its ratio matches the render area. It has to run before a drawing or a
// conversion that should reflect the current scroll range, since those read the fields set here.
void GraphEditMinimap::update_minimap() {
    if (!ge) {
        return;
    }
    const Vector2 graph_offset = _get_graph_offset();
    const Vector2 graph_size = _get_graph_size();
    camera_position = ge->get_scroll_ofs() - graph_offset;
    camera_size = ge->get_size();

    const Vector2 render_size = _get_render_size();
    const float target_ratio = render_size.x / render_size.y;
    const float graph_ratio = graph_size.x / graph_size.y;

    graph_proportions = graph_size;
    graph_padding = Vector2();
    if (graph_ratio > target_ratio) {
        // The graph is wider than the minimap, so space is added above and below. A graph of 3000
        // by 1000 in a render area of 150 by 100 gets proportions 3000 by 2000 and a
        // graph_padding.y of 500, which is 25 pixels on the minimap.
        graph_proportions.y = graph_size.x / target_ratio;
        graph_padding.y = std::fabs(graph_size.y - graph_proportions.y) / 2;
    } else {
        graph_proportions.x = graph_size.y * target_ratio;
        graph_padding.x = std::fabs(graph_size.x - graph_proportions.x) / 2;
    }
    // Computed last, because the conversion divides by the graph_proportions chosen just above.
    minimap_offset = minimap_padding + _convert_from_graph_position(graph_padding);
}

// The visible part of the graph in minimap pixels. minimap_offset moves the centre only; the
// extent is a size and is merely scaled.
Rect2 GraphEditMinimap::get_camera_rect() const {
    const Vector2 center = _convert_from_graph_position(camera_position + camera_size / 2) + minimap_offset;
    const Vector2 extent = _convert_from_graph_position(camera_size);
    return Rect2(center - extent / 2, extent);
}

void GraphEditMinimap::_gui_input(const Ref<InputEvent> &p_event) {
    if (!ge || !ge->is_minimap_enabled()) {
        return;
    }
    // Scrolling and resizing reach the handlers of the editor's bars and of this minimap, which
    // may free the editor and this minimap with it.
    const ObjectID id = get_instance_id();
    const Ref<InputEventMouseButton> mb = p_event;
    if (mb.is_valid() && mb->get_button_index() == BUTTON_LEFT) {
        if (mb->is_pressed()) {
            is_pressing = true;
            const Vector2 resizer = size_of(get_icon("resizer"));
            // The resize handle is drawn at the minimap's top-left corner, so its hit area starts
            // at the origin too. A press elsewhere jumps the view to that point at once.
            if (Rect2(Point2(), resizer).has_point(mb->get_position())) {
                is_resizing = true;
            } else {
                _adjust_graph_scroll(_convert_to_graph_position(mb->get_position() - minimap_padding) -
                                     graph_padding);
                if (!is_alive(this, id)) {
                    return;
                }
            }
        } else {
            is_pressing = false;
            is_resizing = false;
        }
        accept_event();
        return;
    }
    const Ref<InputEventMouseMotion> mm = p_event;
    // is_pressing is set by a left press on this minimap and cleared by the release, so motion
    // without such a press is left alone.
    if (mm.is_valid() && is_pressing) {
        if (is_resizing) {
            // The handle is the top-left corner of a box anchored bottom-right: left and up grow it.
            const Vector2 new_size(MIN(get_size().x - mm->get_relative().x, ge->get_size().x - 2 * minimap_padding.x),
                                   MIN(get_size().y - mm->get_relative().y, ge->get_size().y - 2 * minimap_padding.y));
            ge->set_minimap_size(new_size);
            if (!is_alive(this, id)) {
                return;
            }
            update();
        } else {
            _adjust_graph_scroll(_convert_to_graph_position(mm->get_position() - minimap_padding) - graph_padding);
            if (!is_alive(this, id)) {
                return;
            }
        }
        accept_event();
    }
}

// -- Construction ------------------------------------------------------------------------------------

GraphEdit::GraphEdit() {
    // Powers of the single-precision step: four zoom-in presses from 1 land exactly on zoom_max.
    zoom_min = 1.0f / powf(1.2f, 8);
    zoom_max = powf(1.2f, 4);

    set_focus_mode(FOCUS_ALL);

    // The top layer's "draw" and "gui_input" signals are handled by the editor itself, so the drag
    // curve, the selection box and port presses share the editor's state without a class of their
    // own for that work.
    top_layer = memnew(GraphEditFilter(this));
    add_child(top_layer);
    top_layer->set_mouse_filter(MOUSE_FILTER_PASS);
    top_layer->set_anchors_and_margins_preset(PRESET_WIDE);
    (void)top_layer->connect("draw", this, "_top_layer_draw");
    (void)top_layer->connect("gui_input", this, "_top_layer_input");

    // Added after the top layer, which on_child_added then raises again in a deferred call.
    // _graph_node_raised later keeps this layer above comment nodes and below the other ones.
    connections_layer = memnew(Control);
    add_child(connections_layer);
    (void)connections_layer->connect("draw", this, "_connections_layer_draw");
    connections_layer->set_name("CLAYER");
    connections_layer->set_disable_visibility_clip(true); // it may draw anywhere
    connections_layer->set_mouse_filter(MOUSE_FILTER_IGNORE);

    // The bars are children of the top layer, not of the editor, so they stay in front of the
    // nodes and are left out of the loops over the editor's own children.
    h_scroll = memnew(HScrollBar);
    h_scroll->set_name("_h_scroll");
    top_layer->add_child(h_scroll.get());
    v_scroll = memnew(VScrollBar);
    v_scroll->set_name("_v_scroll");
    top_layer->add_child(v_scroll.get());
    // A range before the first layout, so that an offset set early is kept.
    h_scroll->set_min(-10000);
    h_scroll->set_max(10000);
    v_scroll->set_min(-10000);
    v_scroll->set_max(10000);
    (void)h_scroll->connect("value_changed", this, "_scroll_moved");
    (void)v_scroll->connect("value_changed", this, "_scroll_moved");

    zoom_hb = memnew(HBoxContainer);
    top_layer->add_child(zoom_hb.get());
    zoom_hb->set_position(Vector2(10, 10));

    zoom_label = memnew(Label);
    zoom_hb->add_child(zoom_label.get());
    zoom_label->set_visible(false);
    zoom_label->set_v_size_flags(SIZE_SHRINK_CENTER);
    zoom_label->set_align(Label::ALIGN_CENTER);
    zoom_label->set_custom_minimum_size(Size2(48, 0));
    _refresh_zoom_label();

    zoom_minus = memnew(ToolButton);
    zoom_hb->add_child(zoom_minus.get());
    zoom_minus->set_tooltip(RTR("Zoom Out"));
    (void)zoom_minus->connect("pressed", this, "_zoom_minus");
    zoom_minus->set_focus_mode(FOCUS_NONE);

    zoom_reset = memnew(ToolButton);
    zoom_hb->add_child(zoom_reset.get());
    zoom_reset->set_tooltip(RTR("Zoom Reset"));
    (void)zoom_reset->connect("pressed", this, "_zoom_reset");
    zoom_reset->set_focus_mode(FOCUS_NONE);

    zoom_plus = memnew(ToolButton);
    zoom_hb->add_child(zoom_plus.get());
    zoom_plus->set_tooltip(RTR("Zoom In"));
    (void)zoom_plus->connect("pressed", this, "_zoom_plus");
    zoom_plus->set_focus_mode(FOCUS_NONE);

    snap_button = memnew(ToolButton);
    snap_button->set_toggle_mode(true);
    snap_button->set_tooltip(RTR("Enable snap and show grid."));
    (void)snap_button->connect("pressed", this, "_snap_toggled");
    snap_button->set_pressed(true);
    snap_button->set_focus_mode(FOCUS_NONE);
    zoom_hb->add_child(snap_button.get());

    snap_amount = memnew(SpinBox);
    // The lower limit of 5 is the one that set_snap checks for as well.
    snap_amount->set_min(5);
    snap_amount->set_max(100);
    snap_amount->set_step(1);
    snap_amount->set_value(20);
    (void)snap_amount->connect("value_changed", this, "_snap_value_changed");
    zoom_hb->add_child(snap_amount.get());

    minimap_button = memnew(Button);
    minimap_button->set_flat(true);
    minimap_button->set_toggle_mode(true);
    minimap_button->set_tooltip(RTR("Enable grid minimap."));
    (void)minimap_button->connect("pressed", this, "_minimap_toggled");
    minimap_button->set_pressed(true);
    minimap_button->set_focus_mode(FOCUS_NONE);
    zoom_hb->add_child(minimap_button.get());

    const Vector2 minimap_size(240, 160);
    minimap = memnew(GraphEditMinimap(this));
    top_layer->add_child(minimap.get());
    minimap->set_name("_minimap");
    minimap->set_modulate(Color(1, 1, 1, 0.65f));
    minimap->set_mouse_filter(MOUSE_FILTER_PASS);
    minimap->set_custom_minimum_size(Vector2(50, 50));
    // The size has to agree with the margins below. Measured from the bottom-right corner, left is
    // -252 and right -12, which gives a width of 240; top is -172 and bottom -12, which gives a
    // height of 160. set_minimap_size repeats this arithmetic for other sizes.
    minimap->set_size(minimap_size);
    minimap->set_anchors_preset(PRESET_BOTTOM_RIGHT);
    minimap->set_margin(MARGIN_LEFT, -minimap_size.x - MINIMAP_OFFSET);
    minimap->set_margin(MARGIN_TOP, -minimap_size.y - MINIMAP_OFFSET);
    minimap->set_margin(MARGIN_RIGHT, -MINIMAP_OFFSET);
    minimap->set_margin(MARGIN_BOTTOM, -MINIMAP_OFFSET);
    (void)minimap->connect("draw", this, "_minimap_draw");

    set_clip_contents(true);
    update();
}

Control *GraphEdit::get_top_layer() const {
    return top_layer;
}

// Asks for a redraw of the chosen surfaces: the top layer, the minimap, the editor's own
// background and the connection curves. The layers may be gone, for instance after a script
// removed one, and are then skipped.
void GraphEdit::_redraw_layers(bool p_top, bool p_minimap, bool p_self, bool p_connections) {
    if (p_top && top_layer) {
        top_layer->update();
    }
    if (p_minimap && minimap) {
        minimap->update();
    }
    if (p_self) {
        update();
    }
    if (p_connections && connections_layer) {
        connections_layer->update();
    }
}

// Connections and drags refer to nodes by name, so a record can outlive its node. The result is
// null when the name resolves to nothing below the editor or to something other than a GraphNode,
// and the callers have to expect that.
GraphNode *GraphEdit::_graph_node_named(const StringName &p_name) const {
    return Object::cast_to<GraphNode>(get_node_or_null(NodePath(String(p_name))));
}

// A snapshot of ids in child order. Callers loop over it while emitting signals, because a handler
// may free, add or reorder children, which would upset a loop over the child list itself.
std::vector<ObjectID> GraphEdit::_graph_node_ids() const {
    std::vector<ObjectID> ids;
    for (int i = 0; i < get_child_count(); i++) {
        if (const GraphNode *gn = Object::cast_to<GraphNode>(get_child(i))) {
            ids.push_back(gn->get_instance_id());
        }
    }
    return ids;
}

// Emits p_signal, if any, with the node (if it is still a child) and then sets it.
bool GraphEdit::_set_node_selected(ObjectID p_id, bool p_selected, const char *p_signal) {
    GraphNode *gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(p_id));
    if (!gn || gn->get_parent() != this) {
        return true;
    }
    if (p_signal) {
        const ObjectID id = get_instance_id();
        (void)emit_signal(p_signal, gn);
        if (!is_alive(this, id)) {
            return false; // the handler freed the editor, and the node with it
        }
        gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(p_id)); // the handler may free it
        if (!gn) {
            return true;
        }
    }
    gn->set_selected(p_selected);
    return true;
}

// -- Connections and type rules ----------------------------------------------------------------------

Error GraphEdit::connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
    if (is_node_connected(p_from, p_from_port, p_to, p_to_port)) {
        return OK;
    }
    Connection c;
    c.from = p_from;
    c.from_port = p_from_port;
    c.to = p_to;
    c.to_port = p_to_port;
    connections.push_back(c);
    _redraw_layers(true, true, true, true);
    return OK;
}

bool GraphEdit::is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to,
                                  int p_to_port) {
    for (const Connection &c : connections) {
        if (c.from == p_from && c.from_port == p_from_port && c.to == p_to && c.to_port == p_to_port) {
            return true;
        }
    }
    return false;
}

void GraphEdit::disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port) {
    // One match is enough, since connect_node refuses duplicates. The return right after erase
    // matters too: the iterator is no longer valid for the loop's increment.
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->from == p_from && it->from_port == p_from_port && it->to == p_to && it->to_port == p_to_port) {
            connections.erase(it);
            _redraw_layers(true, true, true, true);
            return;
        }
    }
}

void GraphEdit::clear_connections() {
    connections.clear();
    _redraw_layers(false, true, true, true);
}

// Sets how far the curve's colours are blended towards the activity colour. A redraw is asked for
// only on a noticeable change, so calling this often with a steady value costs little. An unknown
// connection is ignored.
void GraphEdit::set_connection_activity(const StringName &p_from, int p_from_port, const StringName &p_to,
                                        int p_to_port, float p_activity) {
    for (Connection &c : connections) {
        if (c.from == p_from && c.from_port == p_from_port && c.to == p_to && c.to_port == p_to_port) {
            if (!Math::is_equal_approx(c.activity, p_activity)) {
                _redraw_layers(true, true, false, true);
            }
            c.activity = p_activity;
            return;
        }
    }
}

// Builds fresh dictionaries, so changing the result does not change the editor's connections. The
// activity is left out.
Array GraphEdit::get_connection_list() const {
    Array list;
    for (const Connection &c : connections) {
        Dictionary d;
        d["from"] = String(c.from);
        d["from_port"] = c.from_port;
        d["to"] = String(c.to);
        d["to_port"] = c.to_port;
        (void)list.push_back(d);
    }
    return list;
}

// Packs an ordered pair into one key, the first type in the low half and the second in the high
// half, so (1, 2) and (2, 1) differ. The casts through uint32_t keep a negative first type from
// spreading its sign bits over the second.
uint64_t GraphEdit::_type_pair(int p_first, int p_second) {
    return uint64_t(uint32_t(p_first)) | (uint64_t(uint32_t(p_second)) << 32);
}

// The rule has a direction: p_type is the type of the port the drag started from and p_with_type
// that of the port it is over. For two types to be joined by a drag from either end, both orders
// have to be added. Equal types need no rule.
void GraphEdit::add_valid_connection_type(int p_type, int p_with_type) {
    valid_connection_types.insert(_type_pair(p_type, p_with_type));
}

void GraphEdit::remove_valid_connection_type(int p_type, int p_with_type) {
    valid_connection_types.erase(_type_pair(p_type, p_with_type));
}

bool GraphEdit::is_valid_connection_type(int p_type, int p_with_type) const {
    return valid_connection_types.count(_type_pair(p_type, p_with_type)) != 0;
}

// Right refers to input ports: a press on an input of this type pulls an existing connection off
// instead of starting a new one. set_right_disconnects grants the same for inputs of other types.
void GraphEdit::add_valid_right_disconnect_type(int p_type) {
    valid_right_disconnect_types.insert(p_type);
}

void GraphEdit::remove_valid_right_disconnect_type(int p_type) {
    valid_right_disconnect_types.erase(p_type);
}

// The counterpart for output ports. There is no switch covering the remaining types here, so a
// press on an output pulls a connection off only when its type was added.
void GraphEdit::add_valid_left_disconnect_type(int p_type) {
    valid_left_disconnect_types.insert(p_type);
}

void GraphEdit::remove_valid_left_disconnect_type(int p_type) {
    valid_left_disconnect_types.erase(p_type);
}

// -- Node bookkeeping --------------------------------------------------------------------------------

void GraphEdit::on_child_added(Node *p_child) {
    Control::on_child_added(p_child);
    if (top_layer) {
        top_layer->call_deferred("raise"); // the top layer stays last and covers every node
    }
    GraphNode *gn = Object::cast_to<GraphNode>(p_child);
    if (!gn) {
        return;
    }
    // A node added while the view is zoomed has to match at once; otherwise its scale would be
    // corrected only by the next _update_scroll_offset.
    gn->set_scale(Vector2(zoom, zoom));
    // The bound node is appended after the signal's own arguments, which is why
    // _graph_node_slot_updated takes the slot index first and the node last.
    Vector<Variant> binds;
    (void)binds.push_back(gn);
    (void)gn->connect("offset_changed", this, "_graph_node_moved", binds);
    (void)gn->connect("slot_updated", this, "_graph_node_slot_updated", binds);
    (void)gn->connect("raise_request", this, "_graph_node_raised", binds);
    if (connections_layer) {
        (void)gn->connect("item_rect_changed", connections_layer, "update");
    }
    if (GraphEditMinimap *map = minimap.get()) {
        (void)gn->connect("item_rect_changed", map, "update");
    }
    _redraw_layers(true, true, true, true);
    // Lets pointer events over a node go on to the editor, whose _gui_input does the selecting and
    // dragging.
    gn->set_mouse_filter(MOUSE_FILTER_PASS);
}

void GraphEdit::on_child_removed(Node *p_child) {
    Control::on_child_removed(p_child);
    if (p_child == top_layer) {
        // Everything below goes with it when a script frees it: nothing may point there.
        top_layer = nullptr;
        minimap = nullptr;
        h_scroll = nullptr;
        v_scroll = nullptr;
        zoom_hb = nullptr;
        zoom_label = nullptr;
        zoom_minus = nullptr;
        zoom_reset = nullptr;
        zoom_plus = nullptr;
        snap_button = nullptr;
        snap_amount = nullptr;
        minimap_button = nullptr;
    } else if (p_child == connections_layer) {
        connections_layer = nullptr;
    }
    // The removal can change the order of the remaining children, so the top layer is put last
    // again. After the branch above it is null if it was itself the child removed.
    if (p_child != top_layer && top_layer && is_inside_tree()) {
        top_layer->call_deferred("raise");
    }
    GraphNode *gn = Object::cast_to<GraphNode>(p_child);
    if (!gn) {
        return;
    }
    // Drops the node from the selection remembered for a running box selection, so that its id
    // does not linger there.
    previous_selected.erase(gn->get_instance_id());
    // These undo the connections made in on_child_added; a node that lives on under another parent
    // must no longer call into this editor.
    gn->disconnect("offset_changed", this, "_graph_node_moved");
    gn->disconnect("slot_updated", this, "_graph_node_slot_updated");
    gn->disconnect("raise_request", this, "_graph_node_raised");
    // During the destruction of the whole control these may already be gone.
    if (connections_layer && connections_layer->is_inside_tree()) {
        gn->disconnect("item_rect_changed", connections_layer, "update");
    }
    GraphEditMinimap *map = minimap.get();
    if (map && map->is_inside_tree() && gn->is_connected("item_rect_changed", map, "update")) {
        gn->disconnect("item_rect_changed", map, "update");
    }
}

// Restores the stacking order after a node asks to come forward: comment nodes at the back, then
// the connection curves, then the other nodes, then the top layer. A comment goes to the very back
// even when it is the one raised, since it would otherwise cover the nodes it surrounds.
void GraphEdit::_graph_node_raised(Node *p_gn) {
    GraphNode *gn = Object::cast_to<GraphNode>(p_gn);
    ERR_FAIL_COND(!gn);
    if (gn->is_comment()) {
        move_child(gn, 0);
    } else {
        gn->raise();
    }
    int first_not_comment = 0;
    for (int i = 0; i < get_child_count(); i++) {
        const GraphNode *child = Object::cast_to<GraphNode>(get_child(i));
        if (child && !child->is_comment()) {
            first_not_comment = i;
            break;
        }
    }
    if (connections_layer) {
        // Taking the layer out of the list first shifts the later nodes down by one.
        if (connections_layer->get_index() < first_not_comment) {
            first_not_comment--;
        }
        move_child(connections_layer, first_not_comment);
    }
    if (top_layer) {
        // raise() above may have placed the node after the top layer, which has to be last again
        // to cover it.
        top_layer->raise();
    }
    (void)emit_signal("node_selected", p_gn);
}

// Runs on a node's "offset_changed". The node only serves to check the bound argument; the redraw
// covers the whole editor, because curves, minimap and scroll range can all depend on where one
// node stands.
void GraphEdit::_graph_node_moved(Node *p_gn) {
    GraphNode *gn = Object::cast_to<GraphNode>(p_gn);
    ERR_FAIL_COND(!gn);
    _redraw_layers(true, true, true, true);
}

void GraphEdit::_graph_node_slot_updated(int p_index, Node *p_gn) {
    (void)p_index;
    GraphNode *gn = Object::cast_to<GraphNode>(p_gn);
    ERR_FAIL_COND(!gn);
    _redraw_layers(true, true, true, true);
}

// Makes p_child the only selected node. A null pointer or a node that is not a child deselects the
// rest and selects nothing. The editor's "node_selected" and "node_unselected" are not emitted
// here.
void GraphEdit::set_selected(Node *p_child) {
    for (int i = get_child_count() - 1; i >= 0; i--) {
        GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
        if (gn) {
            gn->set_selected(gn == p_child);
        }
    }
}

// -- Zoom and scrolling ------------------------------------------------------------------------------

void GraphEdit::set_zoom(float p_zoom) {
    _set_zoom_about(p_zoom, get_size() / 2);
}

// Changes the zoom while keeping the graph point under p_center, given in editor pixels, at its
// place on screen. The steps depend on their order: the old scroll offset is read first, the new
// zoom is stored, the bars' ranges are refitted to it, and only then are the bars moved.
void GraphEdit::_set_zoom_about(float p_zoom, const Vector2 &p_center) {
    p_zoom = p_zoom < zoom_min ? zoom_min : MIN(p_zoom, zoom_max);
    if (p_zoom == zoom) {
        return;
    }
    // Taken before _update_scroll, because refitting the ranges can shift the bars' values.
    const Vector2 sbofs = get_scroll_ofs();
    const float old_zoom = zoom;
    zoom = p_zoom;
    _redraw_layers(true, false, false, false);

    // Exact comparison works here, since the clamp above assigns the limit itself when it is
    // reached. The button that could go no further is disabled.
    const bool at_min = zoom == zoom_min;
    if (zoom_minus && zoom_minus->is_disabled() != at_min) {
        zoom_minus->set_disabled(at_min);
    }
    const bool at_max = zoom == zoom_max;
    if (zoom_plus && zoom_plus->is_disabled() != at_max) {
        zoom_plus->set_disabled(at_max);
    }

    // The bars' handlers may free either bar, or the editor with both.
    const ObjectID id = get_instance_id();
    if (!_update_scroll()) {
        return;
    }
    _redraw_layers(false, true, false, true);

    // Without a visible editor only the ranges are refitted, and the point under p_center is not
    // held.
    if (is_visible_in_tree()) {
        // The graph point under the centre stays under it.
        const Vector2 ofs = (sbofs + p_center) / old_zoom * zoom - p_center;
        if (h_scroll) {
            h_scroll->set_value(ofs.x);
        }
        if (!is_alive(this, id)) {
            return;
        }
        if (v_scroll) {
            v_scroll->set_value(ofs.y);
        }
        if (!is_alive(this, id)) {
            return;
        }
    }
    _refresh_zoom_label();
    update();
}

void GraphEdit::set_zoom_min(float p_zoom_min) {
    // The limits must not cross, since the clamp in _set_zoom_about assumes zoom_min is not above
    // zoom_max. To move both beyond the old range, the limit on the far side has to be set first.
    ERR_FAIL_COND_MSG(p_zoom_min > zoom_max, "Cannot set min zoom level greater than max zoom level.");
    ERR_FAIL_COND_MSG(p_zoom_min < ZOOM_FLOOR, "Cannot set min zoom level below 0.01.");
    if (zoom_min == p_zoom_min) {
        return;
    }
    zoom_min = p_zoom_min;
    // Passes the current zoom through the clamp again, which raises it if it now lies below the
    // limit.
    set_zoom(zoom);
}

void GraphEdit::set_zoom_max(float p_zoom_max) {
    ERR_FAIL_COND_MSG(p_zoom_max < zoom_min, "Cannot set max zoom level lesser than min zoom level.");
    if (zoom_max == p_zoom_max) {
        return;
    }
    zoom_max = p_zoom_max;
    // Lowers the current zoom if it now lies above the new limit.
    set_zoom(zoom);
}

void GraphEdit::set_zoom_step(float p_zoom_step) {
    // The sign is dropped, so a negative step works like the positive one of the same size.
    p_zoom_step = std::fabs(p_zoom_step);
    if (zoom_step == p_zoom_step) {
        return;
    }
    zoom_step = p_zoom_step;
}

// Divides by the step where _zoom_plus multiplies, so one press of each leads back to the same
// zoom, apart from rounding and the limits.
void GraphEdit::_zoom_minus() {
    set_zoom(zoom / zoom_step);
}

void GraphEdit::_zoom_reset() {
    // Still clamped: if the limits exclude 1, the nearer limit is used.
    set_zoom(1);
}

void GraphEdit::_zoom_plus() {
    set_zoom(zoom * zoom_step);
}

void GraphEdit::_refresh_zoom_label() {
    Label *label = zoom_label.get();
    if (!label) {
        return;
    }
    // Rounded to whole percent: the default limits show as 23% and 207%.
    label->set_text(itos(int64_t(std::round(zoom * 100))) + "%");
}

void GraphEdit::set_show_zoom_label(bool p_enable) {
    ERR_FAIL_NULL(zoom_label);
    zoom_label->set_visible(p_enable);
}

bool GraphEdit::is_showing_zoom_label() const {
    const Label *label = zoom_label.get();
    return label && label->is_visible();
}

// Gives both bars or neither. When one is gone, both outputs are null, so a caller that checks
// only the result cannot pick up half a pair.
bool GraphEdit::_scroll_bars(HScrollBar *&r_h, VScrollBar *&r_v) const {
    r_h = h_scroll.get();
    r_v = v_scroll.get();
    if (r_h && r_v) {
        return true;
    }
    r_h = nullptr;
    r_v = nullptr;
    return false;
}

// In zoomed pixels, not graph units; divide by the zoom to get the graph point at the view's
// top-left corner. It is zero when a bar is missing.
Vector2 GraphEdit::get_scroll_ofs() const {
    HScrollBar *h = nullptr;
    VScrollBar *v = nullptr;
    return _scroll_bars(h, v) ? Vector2(h->get_value(), v->get_value()) : Vector2();
}

// Moves both bars as one programmatic change. While setting_scroll_ofs is set, _scroll_moved stays
// quiet, so "scroll_offset_changed" reports movements made by other means, such as the user
// dragging a bar.
void GraphEdit::set_scroll_ofs(Vector2 p_ofs) {
    // An infinite or NaN offset would spread into the positions of the nodes through
    // _update_scroll_offset, so it is refused before a bar sees it.
    ERR_FAIL_COND(!is_finite_vector(p_ofs));
    ERR_FAIL_NULL(h_scroll);
    ERR_FAIL_NULL(v_scroll);
    // The bars' handlers may free either bar, or the editor with both.
    const ObjectID id = get_instance_id();
    setting_scroll_ofs = true;
    h_scroll->set_value(p_ofs.x);
    if (!is_alive(this, id)) {
        return;
    }
    if (v_scroll) {
        v_scroll->set_value(p_ofs.y);
    }
    // The flag also covers this refit, which may move a bar's value again. It is not reset on the
    // early returns, because there the editor no longer exists.
    if (!is_alive(this, id) || !_update_scroll()) {
        return;
    }
    setting_scroll_ofs = false;
}

void GraphEdit::_scroll_moved(double p_value) {
    (void)p_value;
    // Several value changes can come before the deferred call runs, at least one per bar in a
    // diagonal move. The flag folds them into a single repositioning of the nodes, and
    // _update_scroll shares it.
    if (!awaiting_scroll_offset_update) {
        call_deferred("_update_scroll_offset");
        awaiting_scroll_offset_update = true;
    }
    // The connection curves are left out: they are drawn in coordinates that do not include the
    // scroll, and _update_scroll_offset merely moves their layer.
    _redraw_layers(true, true, true, false);
    if (!setting_scroll_ofs) {
        (void)emit_signal("scroll_offset_changed", get_scroll_ofs());
    }
}

// The one place that turns graph offsets into screen positions. It runs deferred, from
// _scroll_moved or _update_scroll, and clears the flag that lets the next call be queued.
void GraphEdit::_update_scroll_offset() {
    set_block_minimum_size_adjust(true);
    for (int i = 0; i < get_child_count(); i++) {
        GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
        if (!gn) {
            continue;
        }
        // An offset of 300 at zoom 2 with a scroll of 100 puts the node at 500 pixels.
        gn->set_position(gn->get_offset() * zoom - get_scroll_ofs());
        if (gn->get_scale() != Vector2(zoom, zoom)) {
            gn->set_scale(Vector2(zoom, zoom));
        }
    }
    if (connections_layer) {
        // The curves are drawn at offset times zoom, so moving the layer by the negative scroll
        // lines them up with the nodes.
        connections_layer->set_position(-get_scroll_ofs());
    }
    set_block_minimum_size_adjust(false);
    awaiting_scroll_offset_update = false;
}

// Refits the bars to the area the nodes cover and lays the bars out. It returns false only when a
// handler freed the editor, after which the caller must not touch a member. True also covers the
// cases with nothing to do.
bool GraphEdit::_update_scroll() {
    // Changing a bar can lead back here through its handlers. The nested call returns at once and
    // leaves the work to the outer one.
    if (updating || (!h_scroll && !v_scroll)) {
        return true;
    }
    updating = true;
    set_block_minimum_size_adjust(true);

    // The rectangle starts empty at the origin, and the merges keep that point in it, so the
    // origin stays reachable however far away the nodes are.
    Rect2 screen;
    for (int i = 0; i < get_child_count(); i++) {
        const GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
        if (!gn) {
            continue;
        }
        screen = screen.merge(Rect2(gn->get_offset() * zoom, gn->get_size() * zoom));
    }
    // One view size is added on each side, so the nodes can be scrolled right out of view. Nodes
    // covering 0 to 1000 in a view 400 wide give a range from -400 to 1400 with a page of 400.
    screen.position -= get_size();
    screen.size += get_size() * 2.0f;

    // Each change of a bar reaches its handlers, which may free either bar or the whole editor:
    // every step looks the editor and the bar up again.
    const ObjectID id = get_instance_id();
    const Size2 size = get_size();
    // The || stops before the second bar when the first one's handlers freed the editor. That
    // order matters, since v_scroll is itself a member of the editor.
    if (!fit_range(this, id, h_scroll, screen.position.x, screen.position.x + screen.size.x, size.x) ||
        !fit_range(this, id, v_scroll, screen.position.y, screen.position.y + screen.size.y, size.y)) {
        return false;
    }
    if (HScrollBar *h = h_scroll.get()) {
        h->set_visible(h->get_max() - h->get_min() > h->get_page());
    }
    if (!is_alive(this, id)) {
        return false;
    }
    if (VScrollBar *v = v_scroll.get()) {
        v->set_visible(v->get_max() - v->get_min() > v->get_page());
    }
    if (!is_alive(this, id)) {
        return false;
    }
    HScrollBar *h = nullptr;
    VScrollBar *v = nullptr;
    if (_scroll_bars(h, v)) {
        // Sizes and visibility are read for both bars before either is changed, because a handler
        // of the first change may free the other one.
        const Size2 hmin = h->get_combined_minimum_size();
        const Size2 vmin = v->get_combined_minimum_size();
        const bool h_shown = h->is_visible();
        const bool v_shown = v->is_visible();
        // Each bar stops short of the other's thickness while that one is shown, which keeps them
        // from overlapping in the bottom-right corner. When the other is hidden, the bar runs to
        // the edge.
        h->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, v_shown ? -vmin.width : 0);
        if (!is_alive(this, id)) {
            return false;
        }
        if (v_scroll) {
            v_scroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, h_shown ? -hmin.height : 0);
        }
        if (!is_alive(this, id)) {
            return false;
        }
    }

    set_block_minimum_size_adjust(false);
    // The ranges may have changed without a bar's value changing, for instance after a zoom at
    // offset zero. The nodes still have to be repositioned and rescaled, so the update is queued
    // here as well.
    if (!awaiting_scroll_offset_update) {
        call_deferred("_update_scroll_offset");
        awaiting_scroll_offset_update = true;
    }
    updating = false;
    return true;
}

void GraphEdit::set_snap(int p_snap) {
    ERR_FAIL_COND(p_snap < 5);
    ERR_FAIL_NULL(snap_amount);
    const ObjectID id = get_instance_id();
    snap_amount->set_value(p_snap);
    if (is_alive(this, id)) { // a "value_changed" handler may free the editor
        update();
    }
}

// Returns 0 when the spin box is gone; the grid and the node dragging both treat that as no
// snapping.
int GraphEdit::get_snap() const {
    const SpinBox *amount = snap_amount.get();
    return amount ? truncate_to<int>(amount->get_value()) : 0;
}

void GraphEdit::set_use_snap(bool p_enable) {
    ERR_FAIL_NULL(snap_button);
    const ObjectID id = get_instance_id();
    snap_button->set_pressed(p_enable);
    if (is_alive(this, id)) { // a "toggled" handler may free the editor
        update();
    }
}

// The button's pressed state is the only record of the setting, so the buttons and the property
// cannot disagree. Without the button snapping counts as off.
bool GraphEdit::is_using_snap() const {
    const ToolButton *toggle = snap_button.get();
    return toggle && toggle->is_pressed();
}

void GraphEdit::_snap_toggled() {
    // The grid is drawn only while snapping is on, so toggling it changes the background.
    update();
}

void GraphEdit::_snap_value_changed(double p_value) {
    (void)p_value;
    update();
}

void GraphEdit::set_minimap_size(Vector2 p_size) {
    ERR_FAIL_NULL(minimap);
    // Each change of the minimap's rectangle reaches its "resized" and "item_rect_changed"
    // handlers, which may free the minimap or the whole editor: looked up again for each step.
    const ObjectID id = get_instance_id();
    // The editor is tested first, because minimap is one of its members and must not be read once
    // the editor is gone.
    const auto live_minimap = [this, id]() { return is_alive(this, id) ? minimap.get() : nullptr; };
    GraphEditMinimap *map = minimap.get();
    map->set_size(p_size);
    if (!(map = live_minimap())) {
        return;
    }
    const Vector2 size = map->get_size(); // the minimum size may hold it
    map->set_anchors_preset(PRESET_BOTTOM_RIGHT);
    // The margins are worked out again from the size actually reached, so the bottom-right corner
    // stays 12 pixels from the editor's edges. A size of 300 by 200 gives left -312, top -212 and
    // -12 for the other two.
    const struct {
        Margin margin;
        float offset;
    } edges[] = {{MARGIN_LEFT, -size.x - MINIMAP_OFFSET},
                 {MARGIN_TOP, -size.y - MINIMAP_OFFSET},
                 {MARGIN_RIGHT, -MINIMAP_OFFSET},
                 {MARGIN_BOTTOM, -MINIMAP_OFFSET}};
    for (const auto &edge : edges) {
        if (!(map = live_minimap())) {
            return;
        }
        map->set_margin(edge.margin, edge.offset);
    }
    if ((map = live_minimap())) {
        map->update();
    }
}

Vector2 GraphEdit::get_minimap_size() const {
    const GraphEditMinimap *map = minimap.get();
    return map ? map->get_size() : Vector2();
}

void GraphEdit::set_minimap_opacity(float p_opacity) {
    ERR_FAIL_NULL(minimap);
    GraphEditMinimap *map = minimap.get();
    // White with a changed alpha: the minimap fades as a whole and its colours keep their hue.
    map->set_modulate(Color(1, 1, 1, p_opacity));
    map->update();
}

float GraphEdit::get_minimap_opacity() const {
    const GraphEditMinimap *map = minimap.get();
    return map ? map->get_modulate().a : 0.0f;
}

void GraphEdit::set_minimap_enabled(bool p_enable) {
    ERR_FAIL_NULL(minimap_button);
    const ObjectID id = get_instance_id();
    minimap_button->set_pressed(p_enable);
    if (!is_alive(this, id)) { // a "toggled" handler may free the editor
        return;
    }
    // Brings the minimap's visibility in line with the button directly, without depending on the
    // button's "pressed" signal.
    _minimap_toggled();
    if (!is_alive(this, id)) {
        return;
    }
    if (GraphEditMinimap *map = minimap.get()) {
        map->update();
    }
}

bool GraphEdit::is_minimap_enabled() const {
    const Button *toggle = minimap_button.get();
    return toggle && toggle->is_pressed();
}

// Takes the state from the button, so it serves both a user's press and set_minimap_enabled.
void GraphEdit::_minimap_toggled() {
    GraphEditMinimap *map = minimap.get();
    if (!map) {
        return;
    }
    const ObjectID id = map->get_instance_id();
    map->set_visible(is_minimap_enabled());
    // A "visibility_changed" handler may free the minimap or the editor with it.
    if (is_alive(map, id) && map->is_visible()) {
        map->update();
    }
}

void GraphEdit::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
        case NOTIFICATION_THEME_CHANGED:
            // Theme values cached for _port_zone_has_point, which runs for many ports on a single
            // pointer event. They have to be read again whenever the theme changes.
            port_grab_distance_horizontal = get_constant("port_grab_distance_horizontal");
            port_grab_distance_vertical = get_constant("port_grab_distance_vertical");
            if (ToolButton *button = zoom_minus.get()) {
                button->set_button_icon(get_icon("minus"));
            }
            if (ToolButton *button = zoom_reset.get()) {
                button->set_button_icon(get_icon("reset"));
            }
            if (ToolButton *button = zoom_plus.get()) {
                button->set_button_icon(get_icon("more"));
            }
            if (ToolButton *button = snap_button.get()) {
                button->set_button_icon(get_icon("snap"));
            }
            if (Button *button = minimap_button.get()) {
                button->set_button_icon(get_icon("minimap"));
            }
            break;
        case NOTIFICATION_READY: {
            HScrollBar *h = nullptr;
            VScrollBar *v = nullptr;
            if (!_scroll_bars(h, v)) {
                break;
            }
            const Size2 hmin = h->get_combined_minimum_size();
            const Size2 vmin = v->get_combined_minimum_size();
            // The far edges first, so that no begin anchor ever passes its end anchor. Each
            // change reaches the bar's handlers, which may free the bar or the editor: both are
            // looked up again for the next.
            const ObjectID id = get_instance_id();
            // The horizontal bar becomes a strip along the bottom edge as high as its minimum, and
            // the vertical one a strip along the right edge as wide as its minimum. The room they
            // leave each other in the corner is added later by _update_scroll.
            const struct {
                Margin margin;
                Anchor anchor;
                float offset;
            } h_edges[] = {{MARGIN_RIGHT, ANCHOR_END, 0},
                           {MARGIN_BOTTOM, ANCHOR_END, 0},
                           {MARGIN_LEFT, ANCHOR_BEGIN, 0},
                           {MARGIN_TOP, ANCHOR_END, -hmin.height}},
              v_edges[] = {{MARGIN_RIGHT, ANCHOR_END, 0},
                           {MARGIN_BOTTOM, ANCHOR_END, 0},
                           {MARGIN_LEFT, ANCHOR_END, -vmin.width},
                           {MARGIN_TOP, ANCHOR_BEGIN, 0}};
            for (const auto &edge : h_edges) {
                if (!is_alive(this, id)) {
                    return;
                }
                if (h_scroll) {
                    h_scroll->set_anchor_and_margin(edge.margin, edge.anchor, edge.offset);
                }
            }
            for (const auto &edge : v_edges) {
                if (!is_alive(this, id)) {
                    return;
                }
                if (v_scroll) {
                    v_scroll->set_anchor_and_margin(edge.margin, edge.anchor, edge.offset);
                }
            }
        } break;
        case NOTIFICATION_DRAW:
            _draw_background();
            break;
        case NOTIFICATION_RESIZED:
            // The bars' ranges and pages are built from the editor's size, so a resize makes them
            // stale. The redraw is skipped if the refit cost the editor its life.
            if (_update_scroll()) {
                _redraw_layers(true, true, false, false);
            }
            break;
        default:
            break;
    }
}

// -- Connection dragging -----------------------------------------------------------------------------

bool GraphEdit::has_clickable_descendant(const Control *p_control, const Point2 &p_point) {
    for (int i = 0; i < p_control->get_child_count(); i++) {
        const Control *child = Object::cast_to<Control>(p_control->get_child(i));
        if (!child) {
            continue;
        }
        const Point2 local = p_point - child->get_position();
        if (child->is_set_as_toplevel() || !child->is_visible()) {
            continue; // the whole subtree is hidden
        }
        if (child->has_point(local) && child->get_mouse_filter() != MOUSE_FILTER_IGNORE) {
            return true;
        }
        // Searched even when the child itself does not contain the point or ignores the mouse,
        // since its own children may lie outside it and may still take clicks.
        if (has_clickable_descendant(child, local)) {
            return true;
        }
    }
    return false;
}

// Tests a port's grab zone, which is larger than its icon and reaches away from the node: to the
// left for inputs and to the right for outputs. p_port_pos and p_point are both in unzoomed units.
bool GraphEdit::_port_zone_has_point(const Vector2 &p_port_pos, const Vector2 &p_point, const Vector2i &p_port_size,
                                     bool p_left) {
    // For a port at (100, 50) with a 10 by 10 icon and grab distances of 24 and 26, an output's
    // zone spans x 95 to 129 and an input's x 71 to 105; both span y 32 to 68.
    const Rect2 zone(p_port_pos.x - p_port_size.x / 2 - (p_left ? port_grab_distance_horizontal : 0),
                     p_port_pos.y - p_port_size.y / 2 - port_grab_distance_vertical / 2,
                     p_port_size.x + port_grab_distance_horizontal, p_port_size.y + port_grab_distance_vertical);
    if (!zone.has_point(p_point)) {
        return false;
    }
    // A control over the port that would take the click wins.
    for (int i = 0; i < get_child_count(); i++) {
        const Control *child = Object::cast_to<Control>(get_child(i));
        if (!child) {
            continue;
        }
        Rect2 rect = child->get_rect();
        rect.position *= zoom;
        rect.size *= zoom;
        if (!rect.has_point(p_point)) {
            continue;
        }
        // Only the contents of the child are tested and not the child itself, because the node
        // that owns the port can lie under the point too and must not block its own port.
        for (int j = 0; j < child->get_child_count(); j++) {
            const Control *c = Object::cast_to<Control>(child->get_child(j));
            if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
                continue;
            }
            const Point2 local = p_point - rect.position - c->get_position();
            if (c->has_point(local) && c->get_mouse_filter() != MOUSE_FILTER_IGNORE) {
                return false;
            }
            if (has_clickable_descendant(c, local)) {
                return false;
            }
        }
    }
    return true;
}

// p_point is in editor pixels. The top layer uses this to decide whether it takes the pointer, and
// _gui_input uses it to leave port presses alone, so both must get the same answer for one point.
bool GraphEdit::_is_point_on_port(const Vector2 &p_point) {
    const Ref<Texture> port = get_icon("port", "GraphNode");
    const Vector2i port_size(truncate_to<int>(size_of(port).x), truncate_to<int>(size_of(port).y));
    const Vector2 point = p_point / zoom;
    for (int i = get_child_count() - 1; i >= 0; i--) {
        GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
        if (!gn) {
            continue;
        }
        for (int j = 0; j < gn->get_connection_output_count(); j++) {
            // Port positions reported by a node are already zoomed, as its position is. The sum is
            // divided by the zoom as a whole before the test.
            const Vector2 pos = gn->get_connection_output_position(j) + gn->get_position();
            if (_port_zone_has_point(pos / zoom, point, port_size, false)) {
                return true;
            }
        }
        for (int j = 0; j < gn->get_connection_input_count(); j++) {
            const Vector2 pos = gn->get_connection_input_position(j) + gn->get_position();
            if (_port_zone_has_point(pos / zoom, point, port_size, true)) {
                return true;
            }
        }
    }
    return false;
}

// Records the fixed end of the drag and where its loose end is. It does not set connecting: the
// caller does so, because _pull_connection_off has to emit a signal in between and may find that
// the node is gone.
void GraphEdit::_start_connection_drag(const String &p_from, int p_index, bool p_out, int p_type,
                                       const Color &p_color, const Vector2 &p_end, bool p_pulled_off) {
    connecting_from = p_from;
    connecting_index = p_index;
    connecting_out = p_out;
    connecting_type = p_type;
    connecting_color = p_color;
    connecting_target = false;
    connecting_to = p_end;
    just_disconnected = p_pulled_off;
}

// Asks for a connection to be removed and continues as a drag from one of its ends, the output if
// p_carry_output is set and the input otherwise. The record stays in the list unless the handler
// of "disconnection_request" calls disconnect_node.
void GraphEdit::_pull_connection_off(Connection p_connection, bool p_carry_output, int p_type, const Color &p_color,
                                     const Vector2 &p_end) {
    // The drag goes on from the far end; p_connection is a copy, the handler may erase the record.
    if (p_carry_output) {
        _start_connection_drag(p_connection.from, p_connection.from_port, true, p_type, p_color, p_end, true);
    } else {
        _start_connection_drag(p_connection.to, p_connection.to_port, false, p_type, p_color, p_end, true);
    }
    const ObjectID id = get_instance_id();
    (void)emit_signal("disconnection_request", String(p_connection.from), p_connection.from_port,
                      String(p_connection.to), p_connection.to_port);
    if (!is_alive(this, id)) {
        return; // the handler freed the editor
    }
    if (_graph_node_named(connecting_from)) { // the handler may have freed it
        connecting = true;
    }
}

void GraphEdit::_top_layer_input(const Ref<InputEvent> &p_event) {
    const Ref<Texture> port = get_icon("port", "GraphNode");
    const Vector2i port_size(truncate_to<int>(size_of(port).x), truncate_to<int>(size_of(port).y));

    const Ref<InputEventMouseButton> mb = p_event;
    if (mb.is_valid() && mb->get_button_index() == BUTTON_LEFT && mb->is_pressed()) {
        // A press starts a new gesture, so the validity left over from the last one is cleared.
        // click_pos is kept in unzoomed units to be compared with later positions.
        connecting_valid = false;
        click_pos = mb->get_position() / zoom;
        // From the last child to the first, so that of two overlapping nodes the one in front
        // wins. Within a node the outputs are tried before the inputs.
        for (int i = get_child_count() - 1; i >= 0; i--) {
            GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
            if (!gn) {
                continue;
            }
            for (int j = 0; j < gn->get_connection_output_count(); j++) {
                const Vector2 pos = gn->get_connection_output_position(j) + gn->get_position();
                if (!_port_zone_has_point(pos / zoom, click_pos, port_size, false)) {
                    continue;
                }
                if (valid_left_disconnect_types.count(gn->get_connection_output_type(j))) {
                    // The first matching connection in list order is taken; further ones on the
                    // same port stay. The loop has to end right after the call, since a handler
                    // may have erased the record the iterator stands on.
                    for (const Connection &c : connections) {
                        if (c.from != gn->get_name() || c.from_port != j) {
                            continue;
                        }
                        GraphNode *to = _graph_node_named(c.to);
                        if (!to) {
                            continue;
                        }
                        // Pull the connection off and carry its input end.
                        _pull_connection_off(c, false, to->get_connection_input_type(c.to_port),
                                             to->get_connection_input_color(c.to_port), pos);
                        return;
                    }
                }
                _start_connection_drag(gn->get_name(), j, true, gn->get_connection_output_type(j),
                                       gn->get_connection_output_color(j), pos, false);
                connecting = true;
                return;
            }
            for (int j = 0; j < gn->get_connection_input_count(); j++) {
                const Vector2 pos = gn->get_connection_input_position(j) + gn->get_position();
                if (!_port_zone_has_point(pos / zoom, click_pos, port_size, true)) {
                    continue;
                }
                // Inputs give up their connection either through the general switch or through
                // their type, whereas outputs above depend on the type alone.
                if (right_disconnects || valid_right_disconnect_types.count(gn->get_connection_input_type(j))) {
                    for (const Connection &c : connections) {
                        if (c.to != gn->get_name() || c.to_port != j) {
                            continue;
                        }
                        GraphNode *from = _graph_node_named(c.from);
                        if (!from) {
                            continue;
                        }
                        // The drag keeps hold of the output end, so the user can drop the loose
                        // end on another input.
                        _pull_connection_off(c, true, from->get_connection_output_type(c.from_port),
                                             from->get_connection_output_color(c.from_port), pos);
                        return;
                    }
                }
                _start_connection_drag(gn->get_name(), j, false, gn->get_connection_input_type(j),
                                       gn->get_connection_input_color(j), pos, false);
                connecting = true;
                return;
            }
        }
    }

    const Ref<InputEventMouseMotion> mm = p_event;
    if (mm.is_valid() && connecting) {
        connecting_to = mm->get_position();
        connecting_target = false;
        _redraw_layers(true, true, false, false);
        // A plain click on a port must not count as a drag. The threshold is in unzoomed units, so
        // at zoom 2 it takes 40 pixels on screen. A connection just pulled off was deliberately
        // grabbed and is valid at once.
        connecting_valid = just_disconnected || click_pos.distance_to(connecting_to / zoom) > DRAG_THRESHOLD;
        if (!connecting_valid) {
            return;
        }
        const Vector2 mpos = mm->get_position() / zoom;
        for (int i = get_child_count() - 1; i >= 0; i--) {
            GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
            if (!gn) {
                continue;
            }
            // A drag from an output looks for inputs, and one from an input looks for outputs.
            const bool to_outputs = !connecting_out;
            const int count = to_outputs ? gn->get_connection_output_count() : gn->get_connection_input_count();
            for (int j = 0; j < count; j++) {
                const Vector2 pos = (to_outputs ? gn->get_connection_output_position(j)
                                                : gn->get_connection_input_position(j)) +
                                    gn->get_position();
                const int type = to_outputs ? gn->get_connection_output_type(j) : gn->get_connection_input_type(j);
                // Equal types always fit; other types need the pair in exactly this order, with
                // the type of the drag's origin first.
                if (type != connecting_type && !is_valid_connection_type(connecting_type, type)) {
                    continue;
                }
                if (!_port_zone_has_point(pos / zoom, mpos, port_size, !to_outputs)) {
                    continue;
                }
                connecting_target = true;
                // Replaces the pointer's position with the port's, which makes the curve snap to
                // the port. connecting_target then tells the release that it ends on a port.
                connecting_to = pos;
                connecting_target_to = gn->get_name();
                connecting_target_index = j;
                return;
            }
        }
        return;
    }

    if (mb.is_valid() && mb->get_button_index() == BUTTON_LEFT && !mb->is_pressed()) {
        const ObjectID id = get_instance_id();
        if (connecting_valid) {
            if (connecting && connecting_target) {
                // Copies, so that putting them in order below does not alter the state of the
                // drag, which handlers can still lead back to.
                String from = connecting_from;
                int from_port = connecting_index;
                String to = connecting_target_to;
                int to_port = connecting_target_index;
                // "connection_request" names the output end first, in whichever direction the user
                // dragged.
                if (!connecting_out) {
                    SWAP(from, to);
                    SWAP(from_port, to_port);
                }
                (void)emit_signal("connection_request", from, from_port, to, to_port);
            } else if (!just_disconnected) {
                (void)emit_signal(connecting_out ? "connection_to_empty" : "connection_from_empty", connecting_from,
                            connecting_index, mb->get_position());
            }
            if (!is_alive(this, id)) {
                return; // the handler freed the editor
            }
        }
        connecting = false;
        _redraw_layers(true, true, true, true);
    }
}

// -- Drawing -----------------------------------------------------------------------------------------

void GraphEdit::_draw_background() {
    draw_style_box(get_stylebox("bg"), Rect2(Point2(), get_size()));
    if (!is_using_snap()) {
        return;
    }
    // The view's corner and extent in graph units, so that the grid is anchored to the graph and
    // moves with the nodes.
    const Vector2 offset = get_scroll_ofs() / zoom;
    const Vector2 size = get_size() / zoom;
    const int snap = get_snap();
    // A tiny zoom would put thousands of lines into every frame; closer than this they show nothing.
    if (snap <= 0 || float(snap) * zoom < GRID_MIN_SPACING) {
        return;
    }
    // Line numbers as 64-bit integers from clamped cells, and at most GRID_MAX_LINES a side: a
    // control larger than any screen draws the lines a screen can show.
    const int64_t from_x = truncate_to<int>(std::floor(offset.x / snap));
    const int64_t from_y = truncate_to<int>(std::floor(offset.y / snap));
    const int64_t len_x = MIN(int64_t(truncate_to<int>(std::floor(size.x / snap))) + 1, int64_t(GRID_MAX_LINES));
    const int64_t len_y = MIN(int64_t(truncate_to<int>(std::floor(size.y / snap))) + 1, int64_t(GRID_MAX_LINES));
    const Color grid_minor = get_color("grid_minor");
    const Color grid_major = get_color("grid_major");
    for (int64_t i = from_x; i < from_x + len_x; i++) {
        // Each tenth line is a major one, counted from the graph's origin and not from the view's
        // edge, so the pattern stays put while scrolling. At a snap of 20 the major lines are 200
        // units apart.
        const Color color = std::abs(i) % 10 == 0 ? grid_major : grid_minor;
        const float x = float(i) * float(snap) * zoom - offset.x * zoom;
        draw_line(Vector2(x, 0), Vector2(x, get_size().y), color);
    }
    for (int64_t i = from_y; i < from_y + len_y; i++) {
        const Color color = std::abs(i) % 10 == 0 ? grid_major : grid_minor;
        const float y = float(i) * float(snap) * zoom - offset.y * zoom;
        draw_line(Vector2(0, y), Vector2(get_size().x, y), color);
    }
}

// Computes the curve as points with matching colours, replacing what the two output vectors held.
// Both handles are horizontal, so the curve leaves the output to the right and enters the input
// from the left. p_length_ratio shortens the handles for the small minimap.
void GraphEdit::get_connection_curve(const Vector2 &p_from, const Vector2 &p_to, const Color &p_from_color,
                                     const Color &p_to_color, float p_length_ratio, Vector<Vector2> &r_points,
                                     Vector<Color> &r_colors) const {
    const float diff = p_to.x - p_from.x;
    const int pos_len = truncate_to<int>(float(get_constant("bezier_len_pos")) * p_length_ratio);
    const int neg_len = truncate_to<int>(float(get_constant("bezier_len_neg")) * p_length_ratio);
    float cp_offset;
    if (diff > 0) {
        // Half the distance at most, so that the handles of two close ports do not run past each
        // other.
        cp_offset = MIN(float(pos_len), diff * 0.5f);
    } else {
        // Running backwards: longer handles, so that the curve loops out of both ports.
        cp_offset = MAX(MIN(float(pos_len) - diff, float(neg_len)), -diff * 0.5f);
    }
    const Vector2 out(cp_offset * zoom, 0);
    const Vector2 in(-cp_offset * zoom, 0);
    r_points.clear();
    r_colors.clear();
    (void)r_points.push_back(p_from);
    (void)r_colors.push_back(p_from_color);
    int count = 0;
    subdivide_curve(r_points, r_colors, 0, 1, p_from, out, p_to, in, 0, p_from_color, p_to_color, count);
    (void)r_points.push_back(p_to);
    (void)r_colors.push_back(p_to_color);
}

void GraphEdit::_draw_connection_curve(CanvasItem *p_canvas, const Vector2 &p_from, const Vector2 &p_to,
                                       const Color &p_from_color, const Color &p_to_color, float p_width,
                                       float p_length_ratio) {
    Vector<Vector2> points;
    Vector<Color> colors;
    get_connection_curve(p_from, p_to, p_from_color, p_to_color, p_length_ratio, points, colors);
    p_canvas->draw_polyline_colors(points, colors, p_width, true);
}

void GraphEdit::_connections_layer_draw() {
    if (!connections_layer) {
        return;
    }
    const Color activity_color = get_color("activity");
    for (auto it = connections.begin(); it != connections.end();) {
        GraphNode *from = _graph_node_named(it->from);
        GraphNode *to = _graph_node_named(it->to);
        if (!from || !to) {
            // erase returns the next record, so this path must not advance the iterator again.
            it = connections.erase(it); // names that no longer resolve are dropped here, silently
            continue;
        }
        // In the layer's own coordinates, which leave out the scroll: the layer as a whole is
        // moved by _update_scroll_offset.
        const Vector2 frompos = from->get_connection_output_position(it->from_port) + from->get_offset() * zoom;
        Color color = from->get_connection_output_color(it->from_port);
        const Vector2 topos = to->get_connection_input_position(it->to_port) + to->get_offset() * zoom;
        Color tocolor = to->get_connection_input_color(it->to_port);
        // An activity of 0 keeps the ports' colours and 1 gives the pure activity colour at both
        // ends.
        if (it->activity > 0) {
            color = color.linear_interpolate(activity_color, it->activity);
            tocolor = tocolor.linear_interpolate(activity_color, it->activity);
        }
        _draw_connection_curve(connections_layer, frompos, topos, color, tocolor, 2, 1);
        ++it;
    }
}

void GraphEdit::_top_layer_draw() {
    // The refit comes before the drawing, so the bars take in nodes that have moved since. The
    // pointer is read again after it only if the editor still exists.
    if (!top_layer || !_update_scroll() || !top_layer) { // the bars' handlers may free either
        return;
    }
    if (connecting) {
        Node *fromn = get_node_or_null(NodePath(connecting_from));
        ERR_FAIL_COND(!fromn);
        GraphNode *from = Object::cast_to<GraphNode>(fromn);
        ERR_FAIL_COND(!from);
        // Uses the node's position on screen, unlike the connections layer, since the top layer
        // does not move with the scroll and connecting_to is in editor pixels as well.
        Vector2 pos = (connecting_out ? from->get_connection_output_position(connecting_index)
                                      : from->get_connection_input_position(connecting_index)) +
                      from->get_position();
        Vector2 topos = connecting_to;
        Color col = connecting_color;
        // The curve lights up while it is snapped to a port that would accept it.
        if (connecting_target) {
            col.r += 0.4f;
            col.g += 0.4f;
            col.b += 0.4f;
        }
        // The curve runs from an output to an input; swapping the ends lets the handles point the
        // right way when the drag began at an input.
        if (!connecting_out) {
            SWAP(pos, topos);
        }
        _draw_connection_curve(top_layer, pos, topos, col, col, 2, 1);
    }
    if (box_selecting) {
        // The fill goes first, so that the outline stays visible on top of it.
        top_layer->draw_rect(box_selecting_rect, get_color("selection_fill"));
        top_layer->draw_rect(box_selecting_rect, get_color("selection_stroke"), false);
    }
}

// -- Minimap drawing ---------------------------------------------------------------------------------

void GraphEdit::_minimap_draw() {
    GraphEditMinimap *const minimap = this->minimap.get(); // drawing runs no script
    if (!minimap || !is_minimap_enabled()) { // the minimap goes with a removed top layer
        return;
    }
    // Refreshes the proportions and offsets first; the conversions below would otherwise use those
    // of an earlier scroll range or zoom.
    minimap->update_minimap();
    minimap->draw_style_box(minimap->get_stylebox("bg"), Rect2(Point2(), minimap->get_size()));
    const Vector2 graph_offset = minimap->_get_graph_offset();
    const Vector2 minimap_offset = minimap->minimap_offset;
    const Ref<StyleBox> node_style = minimap->get_stylebox("node");

    // Comment nodes first, behind the others; each pass from the last child to the first.
    for (int pass = 0; pass < 2; pass++) {
        const bool comments = pass == 0;
        for (int i = get_child_count() - 1; i >= 0; i--) {
            GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
            if (!gn || gn->is_comment() != comments) {
                continue;
            }
            const Vector2 node_position =
                    minimap->_convert_from_graph_position(gn->get_offset() * zoom - graph_offset) + minimap_offset;
            const Vector2 node_size = minimap->_convert_from_graph_position(gn->get_size() * zoom);
            const Rect2 node_rect(node_position, node_size);
            // Each node gets its own copy, because the colour is changed below and the original
            // belongs to the theme and is shared by the nodes. A style box that is not flat has no
            // such colour and is drawn as it is.
            Ref<StyleBoxFlat> sb_minimap = node_style.is_valid() ? Ref<StyleBoxFlat>(node_style->duplicate())
                                                                  : Ref<StyleBoxFlat>();
            if (sb_minimap.is_null()) {
                minimap->draw_style_box(node_style, node_rect);
                continue;
            }
            const char *own = comments ? (gn->is_selected() ? "commentfocus" : "comment")
                                       : (gn->is_selected() ? "selectedframe" : "frame");
            const Ref<StyleBoxFlat> sbf = gn->get_stylebox(own);
            if (sbf.is_valid()) {
                // A comment is represented by its background colour, another node by its border
                // colour; both follow the selection through the style chosen above.
                sb_minimap->set_bg_color(comments ? sbf->get_bg_color() : sbf->get_border_color());
            }
            minimap->draw_style_box(sb_minimap, node_rect);
        }
    }

    const Color activity_color = get_color("activity");
    for (const Connection &c : connections) {
        GraphNode *from = _graph_node_named(c.from);
        GraphNode *to = _graph_node_named(c.to);
        // Stale records are only skipped here; removing them is left to _connections_layer_draw.
        if (!from || !to) {
            continue;
        }
        const Vector2 from_port_position = from->get_offset() * zoom + from->get_connection_output_position(c.from_port);
        const Vector2 from_position =
                minimap->_convert_from_graph_position(from_port_position - graph_offset) + minimap_offset;
        Color from_color = from->get_connection_output_color(c.from_port);
        const Vector2 to_port_position = to->get_offset() * zoom + to->get_connection_input_position(c.to_port);
        const Vector2 to_position =
                minimap->_convert_from_graph_position(to_port_position - graph_offset) + minimap_offset;
        Color to_color = to->get_connection_input_color(c.to_port);
        if (c.activity > 0) {
            from_color = from_color.linear_interpolate(activity_color, c.activity);
            to_color = to_color.linear_interpolate(activity_color, c.activity);
        }
        // Half the usual handle length and a width of 1.
        _draw_connection_curve(minimap, from_position, to_position, from_color, to_color, 1, 0.5f);
    }

    // Drawn last, so that the camera frame and the resize handle lie over the nodes and curves.
    minimap->draw_style_box(minimap->get_stylebox("camera"), minimap->get_camera_rect());
    minimap->draw_texture(minimap->get_icon("resizer"), Point2(), minimap->get_color("resizer_color"),
                          Ref<Texture>());
}

// -- Selection and navigation input ------------------------------------------------------------------

void GraphEdit::_gui_input(const Ref<InputEvent> &p_event) {
    // Every signal below, of the editor, its nodes or its bars, may reach a handler that frees the
    // editor: nothing touches it after that.
    const ObjectID self = get_instance_id();
    const Ref<InputEventMouseMotion> mm = p_event;
    if (mm.is_valid()) {
        if ((mm->get_button_mask() & BUTTON_MASK_MIDDLE) ||
            ((mm->get_button_mask() & BUTTON_MASK_LEFT) && key_held(KEY_SPACE))) {
            Input *input = Input::get_singleton();
            if (input && h_scroll && v_scroll) {
                const Vector2i relative = input->warp_mouse_motion(mm, get_global_rect());
                if (h_scroll) {
                    // Subtracting the motion makes the canvas follow the pointer: moving right by
                    // 10 lowers the scroll by 10.
                    h_scroll->set_value(h_scroll->get_value() - relative.x);
                }
                if (!is_alive(this, self)) {
                    return;
                }
                if (v_scroll) { // a handler of the first change may have freed this bar
                    v_scroll->set_value(v_scroll->get_value() - relative.y);
                }
                if (!is_alive(this, self)) {
                    return;
                }
            }
        }
        if (dragging) {
            // The begin signal waits for the first motion, so a mere click emits neither it nor
            // its counterpart, and moving_selection makes sure that it comes once per drag.
            if (!moving_selection) {
                (void)emit_signal("_begin_node_move");
                if (!is_alive(this, self)) {
                    return;
                }
                moving_selection = true;
            }
            // After a motion the release must not be taken for a Control-click, even if the
            // pointer came back to its starting point.
            just_selected = true;
            drag_accum += mm->get_relative();
            // Holding Control turns the setting around: it snaps when snapping is off and moves
            // freely when it is on.
            const bool snap = is_using_snap() != key_held(KEY_CONTROL);
            const int snap_distance = get_snap();
            for (const ObjectID id : _graph_node_ids()) {
                GraphNode *gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(id));
                if (!gn || gn->get_parent() != this || !gn->is_selected()) {
                    continue; // freed or moved away by a handler of an earlier node's move
                }
                // Measured from where the drag began and not from the last position, so that
                // rounding to the grid does not swallow small motions. A start of 100 with 30
                // pixels accumulated at zoom 2 gives 115, which a snap of 20 rounds to 120.
                Vector2 pos = (gn->get_drag_start_offset() * zoom + drag_accum) / zoom;
                if (snap && snap_distance != 0) {
                    const float s = float(snap_distance);
                    pos.x = std::floor(pos.x / s + 0.5f) * s;
                    pos.y = std::floor(pos.y / s + 0.5f) * s;
                }
                gn->set_offset(pos);
                if (!is_alive(this, self)) {
                    return;
                }
            }
        }
        if (box_selecting) {
            box_selecting_to = mm->get_position();
            // The smaller corner and absolute differences give a proper rectangle whichever way
            // the user drags.
            box_selecting_rect = Rect2(MIN(box_selecting_from.x, box_selecting_to.x),
                                       MIN(box_selecting_from.y, box_selecting_to.y),
                                       std::fabs(box_selecting_from.x - box_selecting_to.x),
                                       std::fabs(box_selecting_from.y - box_selecting_to.y));
            // Decide every node first, then apply: a handler may free or raise nodes.
            struct Change {
                ObjectID id;
                bool selected;
                const char *signal;
            };
            std::vector<Change> changes;
            std::vector<ObjectID> ids = _graph_node_ids();
            for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                GraphNode *gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(*it));
                const Rect2 r(gn->get_position(), gn->get_size() * zoom);
                const bool in_box = r.intersects(box_selecting_rect);
                // Inside the box the mode decides, select or deselect; outside it, a node goes
                // back to what it was before the box began. A node that the shrinking box leaves
                // is therefore restored.
                const bool wanted = in_box ? previous_selected_additive : previous_selected.count(*it) != 0;
                const char *signal = nullptr;
                if (gn->is_selected() && !wanted) {
                    signal = "node_unselected";
                } else if (!gn->is_selected() && wanted) {
                    signal = "node_selected";
                }
                // A null signal means that the state already fits: _set_node_selected then applies
                // it without telling the handlers.
                changes.push_back({*it, wanted, signal});
            }
            for (const Change &c : changes) {
                if (!_set_node_selected(c.id, c.selected, c.signal)) {
                    return;
                }
            }
            _redraw_layers(true, true, false, false);
        }
    }

    const Ref<InputEventMouseButton> b = p_event;
    if (b.is_valid()) {
        if (b->get_button_index() == BUTTON_RIGHT && b->is_pressed()) {
            // A right press cancels what is under way, first a box selection and then a connection
            // drag; with neither running it asks for a popup.
            if (box_selecting) {
                box_selecting = false;
                std::vector<ObjectID> ids = _graph_node_ids();
                // The states to restore are copied before the first signal, since a handler that
                // removes a node changes previous_selected.
                std::vector<std::pair<ObjectID, bool>> restore;
                for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                    restore.push_back({*it, previous_selected.count(*it) != 0});
                }
                for (const auto &r : restore) {
                    GraphNode *gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(r.first));
                    // Nodes whose state is already right are skipped, so handlers hear only of
                    // real changes.
                    if (!gn || gn->get_parent() != this || gn->is_selected() == r.second) {
                        continue;
                    }
                    if (!_set_node_selected(r.first, r.second, r.second ? "node_selected" : "node_unselected")) {
                        return;
                    }
                }
                _redraw_layers(true, true, false, false);
            } else if (connecting) {
                connecting = false;
                _redraw_layers(true, true, false, false);
            } else {
                (void)emit_signal("popup_request", b->get_global_position());
                if (!is_alive(this, self)) {
                    return;
                }
            }
        }

        if (b->get_button_index() == BUTTON_LEFT && !b->is_pressed() && dragging) {
            // just_selected is false only when the node was already selected at the press, so a
            // Control-click that has just added a node does not remove it again on release.
            if (!just_selected && drag_accum == Vector2() && key_held(KEY_CONTROL)) {
                // A Control-click without motion takes the node out of the selection.
                std::vector<ObjectID> hit;
                std::vector<ObjectID> ids = _graph_node_ids();
                for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                    const GraphNode *gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(*it));
                    if (Rect2(gn->get_position(), gn->get_size() * zoom).has_point(b->get_position())) {
                        hit.push_back(*it);
                    }
                }
                for (const ObjectID id : hit) {
                    if (!_set_node_selected(id, false, "node_unselected")) {
                        return;
                    }
                }
            }
            // Without motion the nodes have not moved, so their drag is not reported as finished.
            if (drag_accum != Vector2()) {
                std::vector<ObjectID> ids = _graph_node_ids();
                for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                    GraphNode *gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(*it));
                    if (gn && gn->get_parent() == this && gn->is_selected()) {
                        gn->set_dragging(false); // "dragged"
                        if (!is_alive(this, self)) {
                            return;
                        }
                    }
                }
            }
            // Pairs "_end_node_move" with the "_begin_node_move" of the first motion; listeners
            // can treat what lies between them as one move.
            if (moving_selection) {
                (void)emit_signal("_end_node_move");
                if (!is_alive(this, self)) {
                    return;
                }
                moving_selection = false;
            }
            dragging = false;
            _redraw_layers(true, true, true, true);
        }

        if (b->get_button_index() == BUTTON_LEFT && b->is_pressed()) {
            GraphNode *gn = nullptr;
            for (int i = get_child_count() - 1; i >= 0; i--) {
                GraphNode *gn_selected = Object::cast_to<GraphNode>(get_child(i));
                // A node being resized uses the same pointer motion for its size and must not be
                // dragged by it too.
                if (!gn_selected || gn_selected->is_resizing()) {
                    continue;
                }
                // The node tests the point in its own unscaled coordinates, so the distance from
                // its corner is divided by the zoom.
                if (gn_selected->has_point((b->get_position() - gn_selected->get_position()) / zoom)) {
                    gn = gn_selected;
                    break;
                }
            }
            if (gn) {
                // A press on a port belongs to _top_layer_input, which starts a connection.
                if (_is_point_on_port(b->get_position())) {
                    return;
                }
                dragging = true;
                drag_accum = Vector2();
                // Remembers whether this press adds the node to the selection; the release uses it
                // to tell adding from removing.
                just_selected = !gn->is_selected();
                const ObjectID hit_id = gn->get_instance_id();
                // Clicking an unselected node without Control replaces the selection. With Control
                // the node joins it, and a node already selected keeps the others, so that the
                // whole group can be dragged by it.
                if (!gn->is_selected() && !key_held(KEY_CONTROL)) {
                    // The nodes to unselect are collected first and signalled after the loop,
                    // because their handlers may free nodes whose ids the loop still looks up.
                    std::vector<ObjectID> unselect;
                    for (const ObjectID id : _graph_node_ids()) {
                        GraphNode *o = Object::cast_to<GraphNode>(ObjectDB::get_instance(id));
                        if (id == hit_id) {
                            o->set_selected(true);
                        } else {
                            if (o->is_selected()) {
                                unselect.push_back(id);
                            } else {
                                o->set_selected(false);
                            }
                        }
                    }
                    for (const ObjectID id : unselect) {
                        if (!_set_node_selected(id, false, "node_unselected")) {
                            return;
                        }
                    }
                }
                gn = Object::cast_to<GraphNode>(ObjectDB::get_instance(hit_id));
                if (!gn || gn->get_parent() != this) {
                    dragging = false; // a handler took the node away
                    return;
                }
                gn->set_selected(true);
                // The drag is started on the whole selection, not just on the node hit; the motion
                // branch then measures from the start offset of each selected node.
                for (int i = 0; i < get_child_count(); i++) {
                    GraphNode *o = Object::cast_to<GraphNode>(get_child(i));
                    if (o && o->is_selected()) {
                        o->set_dragging(true);
                    }
                }
            } else {
                if (_is_point_on_port(b->get_position())) {
                    return;
                }
                if (key_held(KEY_SPACE)) {
                    return; // panning has priority
                }
                box_selecting = true;
                box_selecting_from = b->get_position();
                previous_selected.clear();
                // Control extends the current selection: it is remembered as the base, and nodes
                // in the box are added to it.
                if (b->get_control()) {
                    previous_selected_additive = true;
                    for (const ObjectID id : _graph_node_ids()) {
                        if (Object::cast_to<GraphNode>(ObjectDB::get_instance(id))->is_selected()) {
                            previous_selected.insert(id);
                        }
                    }
                } else if (b->get_shift()) {
                    // Shift also starts from the current selection but takes the nodes in the box
                    // out of it.
                    previous_selected_additive = false;
                    for (const ObjectID id : _graph_node_ids()) {
                        if (Object::cast_to<GraphNode>(ObjectDB::get_instance(id))->is_selected()) {
                            previous_selected.insert(id);
                        }
                    }
                } else {
                    // Without a modifier the box starts from nothing: previous_selected stays
                    // empty and the present selection is undone, with a signal for each node that
                    // was selected.
                    previous_selected_additive = true;
                    std::vector<ObjectID> unselect;
                    std::vector<ObjectID> ids = _graph_node_ids();
                    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                        GraphNode *o = Object::cast_to<GraphNode>(ObjectDB::get_instance(*it));
                        if (o->is_selected()) {
                            unselect.push_back(*it);
                        } else {
                            o->set_selected(false);
                        }
                    }
                    for (const ObjectID id : unselect) {
                        if (!_set_node_selected(id, false, "node_unselected")) {
                            return;
                        }
                    }
                }
            }
        }

        // The selection was applied during the motion, so the release only ends the mode and
        // forgets the remembered state.
        if (b->get_button_index() == BUTTON_LEFT && !b->is_pressed() && box_selecting) {
            box_selecting = false;
            box_selecting_rect = Rect2();
            previous_selected.clear();
            _redraw_layers(true, true, false, false);
        }

        const int button = b->get_button_index();
        if (button == BUTTON_WHEEL_UP || button == BUTTON_WHEEL_DOWN) {
            const float dir = button == BUTTON_WHEEL_DOWN ? 1.0f : -1.0f;
            // The wheel zooms on its own and scrolls with Control, vertically or, with Shift
            // added, horizontally.
            if (b->get_control()) {
                // The two bars have different types, so the conditional needs one side cast to
                // their common base.
                ScrollBar *bar = b->get_shift() ? static_cast<ScrollBar *>(h_scroll.get()) : v_scroll.get();
                if (!bar) {
                    return;
                }
                // A notch scrolls an eighth of a page: 50 pixels for a view 400 wide at factor 1.
                bar->set_value(bar->get_value() + bar->get_page() * b->get_factor() * 0.125 * dir);
            } else {
                // Zooms about the pointer, so that the spot under it stays where it is.
                _set_zoom_about(button == BUTTON_WHEEL_UP ? zoom * zoom_step : zoom / zoom_step, b->get_position());
            }
        }
    }

    const Ref<InputEventKey> k = p_event;
    if (k.is_valid() && k->is_pressed()) {
        const uint32_t scancode = k->get_scancode();
        const char *request = nullptr;
        // These shortcuts only ask; copying, pasting and duplicating are up to the handler, which
        // knows what the nodes stand for.
        if (scancode == KEY_D && k->get_command()) {
            request = "duplicate_nodes_request";
        } else if (scancode == KEY_C && k->get_command()) {
            request = "copy_nodes_request";
        } else if (scancode == KEY_V && k->get_command()) {
            request = "paste_nodes_request";
        }
        if (request) {
            (void)emit_signal(request);
            if (is_alive(this, self)) {
                accept_event();
            }
        } else if (scancode == KEY_DELETE) {
            Array nodes;
            for (int i = 0; i < get_child_count(); i++) {
                GraphNode *gn = Object::cast_to<GraphNode>(get_child(i));
                // A selected node without a visible close button is treated as one that cannot be
                // deleted. The signal goes out even if no name was collected.
                if (gn && gn->is_selected() && gn->is_close_button_visible()) {
                    (void)nodes.push_back(String(gn->get_name()));
                }
            }
            (void)emit_signal("delete_nodes_request", nodes);
            if (is_alive(this, self)) {
                accept_event();
            }
        }
    }

    const Ref<InputEventMagnifyGesture> magnify = p_event;
    if (magnify.is_valid()) {
        _set_zoom_about(zoom * magnify->get_factor(), magnify->get_position());
    }

    const Ref<InputEventPanGesture> pan = p_event;
    if (pan.is_valid()) {
        // Uses the same eighth of a page as the wheel, scaled by the gesture's delta on each axis.
        if (HScrollBar *h = h_scroll.get()) {
            h->set_value(h->get_value() + h->get_page() * pan->get_delta().x * 0.125);
        }
        if (!is_alive(this, self)) {
            return;
        }
        if (VScrollBar *v = v_scroll.get()) { // looked up after the first change's handlers
            v->set_value(v->get_value() + v->get_page() * pan->get_delta().y * 0.125);
        }
    }
}

// -- Bindings ----------------------------------------------------------------------------------------

void GraphEdit::_bind_methods() {
    ClassDB::bind_method("connect_node", &GraphEdit::connect_node);
    ClassDB::bind_method("is_node_connected", &GraphEdit::is_node_connected);
    ClassDB::bind_method("disconnect_node", &GraphEdit::disconnect_node);
    ClassDB::bind_method("set_connection_activity", &GraphEdit::set_connection_activity);
    ClassDB::bind_method("get_connection_list", &GraphEdit::get_connection_list);
    ClassDB::bind_method("clear_connections", &GraphEdit::clear_connections);
    ClassDB::bind_method("get_scroll_ofs", &GraphEdit::get_scroll_ofs);
    ClassDB::bind_method("set_scroll_ofs", &GraphEdit::set_scroll_ofs);
    ClassDB::bind_method("add_valid_right_disconnect_type", &GraphEdit::add_valid_right_disconnect_type);
    ClassDB::bind_method("remove_valid_right_disconnect_type", &GraphEdit::remove_valid_right_disconnect_type);
    ClassDB::bind_method("add_valid_left_disconnect_type", &GraphEdit::add_valid_left_disconnect_type);
    ClassDB::bind_method("remove_valid_left_disconnect_type", &GraphEdit::remove_valid_left_disconnect_type);
    ClassDB::bind_method("add_valid_connection_type", &GraphEdit::add_valid_connection_type);
    ClassDB::bind_method("remove_valid_connection_type", &GraphEdit::remove_valid_connection_type);
    ClassDB::bind_method("is_valid_connection_type", &GraphEdit::is_valid_connection_type);
    ClassDB::bind_method("set_zoom", &GraphEdit::set_zoom);
    ClassDB::bind_method("get_zoom", &GraphEdit::get_zoom);
    ClassDB::bind_method("set_zoom_min", &GraphEdit::set_zoom_min);
    ClassDB::bind_method("get_zoom_min", &GraphEdit::get_zoom_min);
    ClassDB::bind_method("set_zoom_max", &GraphEdit::set_zoom_max);
    ClassDB::bind_method("get_zoom_max", &GraphEdit::get_zoom_max);
    ClassDB::bind_method("set_zoom_step", &GraphEdit::set_zoom_step);
    ClassDB::bind_method("get_zoom_step", &GraphEdit::get_zoom_step);
    ClassDB::bind_method("set_show_zoom_label", &GraphEdit::set_show_zoom_label);
    ClassDB::bind_method("is_showing_zoom_label", &GraphEdit::is_showing_zoom_label);
    ClassDB::bind_method("set_snap", &GraphEdit::set_snap);
    ClassDB::bind_method("get_snap", &GraphEdit::get_snap);
    ClassDB::bind_method("set_use_snap", &GraphEdit::set_use_snap);
    ClassDB::bind_method("is_using_snap", &GraphEdit::is_using_snap);
    ClassDB::bind_method("set_minimap_size", &GraphEdit::set_minimap_size);
    ClassDB::bind_method("get_minimap_size", &GraphEdit::get_minimap_size);
    ClassDB::bind_method("set_minimap_opacity", &GraphEdit::set_minimap_opacity);
    ClassDB::bind_method("get_minimap_opacity", &GraphEdit::get_minimap_opacity);
    ClassDB::bind_method("set_minimap_enabled", &GraphEdit::set_minimap_enabled);
    ClassDB::bind_method("is_minimap_enabled", &GraphEdit::is_minimap_enabled);
    ClassDB::bind_method("_minimap_toggled", &GraphEdit::_minimap_toggled);
    ClassDB::bind_method("_minimap_draw", &GraphEdit::_minimap_draw);
    ClassDB::bind_method("set_right_disconnects", &GraphEdit::set_right_disconnects);
    ClassDB::bind_method("is_right_disconnects_enabled", &GraphEdit::is_right_disconnects_enabled);
    ClassDB::bind_method("_graph_node_moved", &GraphEdit::_graph_node_moved);
    ClassDB::bind_method("_graph_node_raised", &GraphEdit::_graph_node_raised);
    ClassDB::bind_method("_graph_node_slot_updated", &GraphEdit::_graph_node_slot_updated);
    ClassDB::bind_method("_top_layer_input", &GraphEdit::_top_layer_input);
    ClassDB::bind_method("_top_layer_draw", &GraphEdit::_top_layer_draw);
    ClassDB::bind_method("_scroll_moved", &GraphEdit::_scroll_moved);
    ClassDB::bind_method("_zoom_minus", &GraphEdit::_zoom_minus);
    ClassDB::bind_method("_zoom_reset", &GraphEdit::_zoom_reset);
    ClassDB::bind_method("_zoom_plus", &GraphEdit::_zoom_plus);
    ClassDB::bind_method("_snap_toggled", &GraphEdit::_snap_toggled);
    ClassDB::bind_method("_snap_value_changed", &GraphEdit::_snap_value_changed);
    ClassDB::bind_method("_gui_input", &GraphEdit::_gui_input);
    ClassDB::bind_method("_update_scroll_offset", &GraphEdit::_update_scroll_offset);
    ClassDB::bind_method("_connections_layer_draw", &GraphEdit::_connections_layer_draw);
    ClassDB::bind_method("get_zoom_hbox", &GraphEdit::get_zoom_hbox);
    ClassDB::bind_method("set_selected", &GraphEdit::set_selected);

    const StringName cls = "GraphEdit";
    // Properties go through the setters above, so assigning one from a script runs the same
    // checks, clamps and redraws. Names can differ from the methods: "scroll_offset" uses
    // set_scroll_ofs and "snap_distance" uses set_snap.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "right_disconnects"), "set_right_disconnects",
                          "is_right_disconnects_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_offset"), "set_scroll_ofs", "get_scroll_ofs");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "snap_distance"), "set_snap", "get_snap");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_snap"), "set_use_snap", "is_using_snap");
    ClassDB::add_property_group(cls, "Zoom", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "zoom"), "set_zoom", "get_zoom");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "zoom_min"), "set_zoom_min", "get_zoom_min");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "zoom_max"), "set_zoom_max", "get_zoom_max");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "zoom_step"), "set_zoom_step", "get_zoom_step");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_zoom_label"), "set_show_zoom_label",
                          "is_showing_zoom_label");
    ClassDB::add_property_group(cls, "Minimap", "minimap");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "minimap_enabled"), "set_minimap_enabled",
                          "is_minimap_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "minimap_size"), "set_minimap_size",
                          "get_minimap_size");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "minimap_opacity"), "set_minimap_opacity",
                          "get_minimap_opacity");

    // Argument descriptions shared by several signals. Their order in each signal has to match the
    // arguments passed to emit_signal.
    const PropertyInfo from(Variant::STRING, "from");
    const PropertyInfo to(Variant::STRING, "to");
    const PropertyInfo from_slot(Variant::INT, "from_slot");
    const PropertyInfo to_slot(Variant::INT, "to_slot");
    const PropertyInfo release_position(Variant::VECTOR2, "release_position");
    const PropertyInfo node(Variant::OBJECT, "node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "Node");
    ClassDB::add_signal(cls, MethodInfo("connection_request", from, from_slot, to, to_slot));
    ClassDB::add_signal(cls, MethodInfo("disconnection_request", from, from_slot, to, to_slot));
    ClassDB::add_signal(cls, MethodInfo("connection_to_empty", from, from_slot, release_position));
    // Described with "to" and "to_slot" because this drag began at an input, although the emitting
    // code passes connecting_from and connecting_index in both cases.
    ClassDB::add_signal(cls, MethodInfo("connection_from_empty", to, to_slot, release_position));
    ClassDB::add_signal(cls, MethodInfo("popup_request", PropertyInfo(Variant::VECTOR2, "position")));
    ClassDB::add_signal(cls, MethodInfo("duplicate_nodes_request"));
    ClassDB::add_signal(cls, MethodInfo("copy_nodes_request"));
    ClassDB::add_signal(cls, MethodInfo("paste_nodes_request"));
    ClassDB::add_signal(cls, MethodInfo("delete_nodes_request", PropertyInfo(Variant::ARRAY, "nodes")));
    ClassDB::add_signal(cls, MethodInfo("node_selected", node));
    ClassDB::add_signal(cls, MethodInfo("node_unselected", node));
    ClassDB::add_signal(cls, MethodInfo("_begin_node_move"));
    ClassDB::add_signal(cls, MethodInfo("_end_node_move"));
    ClassDB::add_signal(cls, MethodInfo("scroll_offset_changed", PropertyInfo(Variant::VECTOR2, "ofs")));
}
