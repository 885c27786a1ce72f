#ifndef VEXEL_GRAPH_EDIT_H
#define VEXEL_GRAPH_EDIT_H

// GraphEdit: a scrollable, zoomable canvas that hosts GraphNode children and keeps the connections
// between their ports. It edits nothing by itself: every gesture that would change the graph
// becomes a request signal ("connection_request", "delete_nodes_request", ...) and the owner
// answers with connect_node, disconnect_node or by adding and freeing nodes.
//
// Connections name their nodes, never point at them; a record whose names no longer resolve is
// dropped by the next draw of the connections layer. A node is placed on screen at
// offset * zoom - scroll offset and drawn with scale (zoom, zoom); the placement runs deferred.
//
// Children made by the constructor: the top layer (a GraphEditFilter that takes presses on ports
// and draws the dragged connection and the selection box; it holds the scroll bars, the toolbar
// and the minimap) and the connections layer "CLAYER" that draws behind the non-comment nodes.
//
// Sections of graph_edit.cpp: filter and minimap, construction, connections and type rules,
// node bookkeeping, zoom and scrolling, connection dragging, drawing, minimap drawing and input,
// selection and navigation input, bindings.

#include <list>
#include <set>
#include <vector>

#include "core/object/object_liveness.h"
#include "scene/gui/control.h"

class Button;
class GraphEdit;
class GraphNode;
class HBoxContainer;
class HScrollBar;
class Label;
class SpinBox;
class ToolButton;
class VScrollBar;

// The full-size top layer: inside only on the grab zone of a port, so that presses elsewhere reach
// the nodes and the GraphEdit underneath.
class GraphEditFilter : public Control {
    VXCLASS(GraphEditFilter, Control);

    CheckedPtr<GraphEdit> ge; // a script may take the layer away and free the editor

public:
    bool has_point(const Point2 &p_point) const override;

    explicit GraphEditFilter(GraphEdit *p_edit = nullptr);
};

// The overview in the bottom-right corner: boxes for the nodes, thin curves for the connections
// and the visible part as a camera rectangle. Its layout is recomputed at every draw; input uses
// the last one.
class GraphEditMinimap : public Control {
    VXCLASS(GraphEditMinimap, Control);

    friend class GraphEdit;

    CheckedPtr<GraphEdit> ge; // a script may take the minimap away and free the editor
    Vector2 minimap_padding = Vector2(5, 5);
    Vector2 minimap_offset = Vector2(5, 5); // where graph point 0 of the scroll range lands
    Vector2 graph_proportions = Vector2(1, 1); // the extent, widened to the drawing area's aspect
    Vector2 graph_padding;                     // half the widening, centring the graph
    Vector2 camera_position = Vector2(100, 50); // scroll offset from the scroll range's minimum
    Vector2 camera_size = Vector2(200, 200);
    bool is_pressing = false;
    bool is_resizing = false;

protected:
    static void _bind_methods();
    void _gui_input(const Ref<InputEvent> &p_event);

public:
    Vector2 _get_render_size() const;
    Vector2 _get_graph_offset() const;
    Vector2 _get_graph_size() const;
    Vector2 _convert_from_graph_position(const Vector2 &p_position) const;
    Vector2 _convert_to_graph_position(const Vector2 &p_position) const;
    void _adjust_graph_scroll(const Vector2 &p_offset);
    void update_minimap();
    Rect2 get_camera_rect() const;

    explicit GraphEditMinimap(GraphEdit *p_edit = nullptr);
};

class GraphEdit : public Control {
    VXCLASS(GraphEdit, Control);

    friend class GraphEditFilter;
    friend class GraphEditMinimap;

public:
    struct Connection {
        StringName from;
        StringName to;
        int from_port = 0;
        int to_port = 0;
        float activity = 0; // drawing highlight, blended in when above 0
    };

    // The smallest zoom_min accepted: at zoom 0 every "/ zoom" of the mapping would divide by zero.
    static constexpr float ZOOM_FLOOR = 0.01f;
    // Grid lines closer than this many pixels are not drawn (they would only fill the view).
    static constexpr float GRID_MIN_SPACING = 2.0f;
    static constexpr int GRID_MAX_LINES = 4096; // grid lines drawn at most along each axis

private:
    // The controls inside the top layer. A script can free any one of them on its own: each is
    // checked by its id on every use and counts as absent once gone (the feature it serves stops).
    CheckedPtr<Label> zoom_label;
    CheckedPtr<ToolButton> zoom_minus;
    CheckedPtr<ToolButton> zoom_reset;
    CheckedPtr<ToolButton> zoom_plus;
    CheckedPtr<ToolButton> snap_button;
    CheckedPtr<SpinBox> snap_amount;
    CheckedPtr<Button> minimap_button;
    CheckedPtr<HScrollBar> h_scroll;
    CheckedPtr<VScrollBar> v_scroll;

    float port_grab_distance_horizontal = 0; // from the theme on entering the tree
    float port_grab_distance_vertical = 0;

    // Connection drag.
    bool connecting = false;
    String connecting_from;
    bool connecting_out = false; // dragging from an output
    int connecting_index = 0;
    int connecting_type = 0;
    Color connecting_color = Color(0, 0, 0, 1);
    bool connecting_target = false;
    Vector2 connecting_to; // drag end, GraphEdit-local
    String connecting_target_to;
    int connecting_target_index = 0;
    bool just_disconnected = false;
    bool connecting_valid = false;
    Vector2 click_pos; // press position / zoom

    // Node drag.
    bool dragging = false;
    bool just_selected = false;
    bool moving_selection = false;
    Vector2 drag_accum;

    float zoom = 1;
    float zoom_step = 1.2f;
    float zoom_min;
    float zoom_max;

    // Box selection.
    bool box_selecting = false;
    bool previous_selected_additive = false; // the box adds (true) or removes (false)
    Point2 box_selecting_from;
    Point2 box_selecting_to;
    Rect2 box_selecting_rect;
    // The selection before the box, by id: a node freed meanwhile can never match.
    std::set<ObjectID> previous_selected;

    bool setting_scroll_ofs = false;
    bool right_disconnects = false;
    bool updating = false;
    bool awaiting_scroll_offset_update = false;

    std::list<Connection> connections;

    Control *connections_layer = nullptr;
    // Null once a script has taken the top layer away, and with it every control below it (the
    // bars, the toolbar and its buttons, the minimap).
    GraphEditFilter *top_layer = nullptr;
    CheckedPtr<GraphEditMinimap> minimap;
    CheckedPtr<HBoxContainer> zoom_hb;

    std::set<uint64_t> valid_connection_types; // first type in the low 32 bits, second in the high
    std::set<int> valid_left_disconnect_types;
    std::set<int> valid_right_disconnect_types;

    static uint64_t _type_pair(int p_first, int p_second);
    void _redraw_layers(bool p_top, bool p_minimap, bool p_self, bool p_connections);
    GraphNode *_graph_node_named(const StringName &p_name) const;
    // The GraphNode children, first to last: a snapshot for walks whose signals may change the list.
    std::vector<ObjectID> _graph_node_ids() const;
    // False when a handler of p_signal freed the editor: the caller must not touch it again.
    [[nodiscard]] bool _set_node_selected(ObjectID p_id, bool p_selected, const char *p_signal);
    // Both scroll bars, or false (and neither) once either is gone.
    bool _scroll_bars(HScrollBar *&r_h, VScrollBar *&r_v) const;

    void _scroll_moved(double p_value);
    void _zoom_minus();
    void _zoom_reset();
    void _zoom_plus();
    void _snap_toggled();
    void _snap_value_changed(double p_value);
    void _minimap_toggled();
    void _update_scroll_offset();
    // Fits the bars to the nodes. Their handlers may free the editor: false then, and the caller
    // must not touch it again.
    [[nodiscard]] bool _update_scroll();
    void _set_zoom_about(float p_zoom, const Vector2 &p_center);
    void _refresh_zoom_label();

    void _graph_node_raised(Node *p_gn);
    void _graph_node_moved(Node *p_gn);
    void _graph_node_slot_updated(int p_index, Node *p_gn);

    void _start_connection_drag(const String &p_from, int p_index, bool p_out, int p_type, const Color &p_color,
                                const Vector2 &p_end, bool p_pulled_off);
    void _pull_connection_off(Connection p_connection, bool p_carry_output, int p_type, const Color &p_color,
                              const Vector2 &p_end);
    void _top_layer_input(const Ref<InputEvent> &p_event);
    void _top_layer_draw();
    void _draw_background();
    void _connections_layer_draw();
    void _minimap_draw();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _gui_input(const Ref<InputEvent> &p_event);
    void on_child_added(Node *p_child) override;
    void on_child_removed(Node *p_child) override;

public:
    // -- Connections: never fail; names and ports are not checked.
    Error connect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
    bool is_node_connected(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
    void disconnect_node(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port);
    void clear_connections();
    void set_connection_activity(const StringName &p_from, int p_from_port, const StringName &p_to, int p_to_port,
                                 float p_activity);
    Array get_connection_list() const;
    const std::list<Connection> &get_connections() const { return connections; }

    // -- Type rules. Pairs are ordered: (1, 2) and (2, 1) are different entries.
    void add_valid_connection_type(int p_type, int p_with_type);
    void remove_valid_connection_type(int p_type, int p_with_type);
    bool is_valid_connection_type(int p_type, int p_with_type) const;
    void add_valid_right_disconnect_type(int p_type);
    void remove_valid_right_disconnect_type(int p_type);
    void add_valid_left_disconnect_type(int p_type);
    void remove_valid_left_disconnect_type(int p_type);
    void set_right_disconnects(bool p_enable) { right_disconnects = p_enable; }
    bool is_right_disconnects_enabled() const { return right_disconnects; }

    // -- Zoom and scrolling.
    void set_zoom(float p_zoom);
    float get_zoom() const { return zoom; }
    // Refused above zoom_max and below ZOOM_FLOOR.
    void set_zoom_min(float p_zoom_min);
    float get_zoom_min() const { return zoom_min; }
    void set_zoom_max(float p_zoom_max);
    float get_zoom_max() const { return zoom_max; }
    void set_zoom_step(float p_zoom_step);
    float get_zoom_step() const { return zoom_step; }
    void set_show_zoom_label(bool p_enable);
    bool is_showing_zoom_label() const;
    Vector2 get_scroll_ofs() const;
    // No "scroll_offset_changed" for this change.
    void set_scroll_ofs(Vector2 p_ofs);
    // Below 5 refused; above 100 held at 100.
    void set_snap(int p_snap);
    int get_snap() const;
    void set_use_snap(bool p_enable);
    bool is_using_snap() const;

    // -- Minimap settings.
    void set_minimap_size(Vector2 p_size);
    Vector2 get_minimap_size() const;
    void set_minimap_opacity(float p_opacity);
    float get_minimap_opacity() const;
    void set_minimap_enabled(bool p_enable);
    bool is_minimap_enabled() const;

    HBoxContainer *get_zoom_hbox() { return zoom_hb.get(); }
    // Selects p_node alone (no signal); a node that is not a child unselects all.
    void set_selected(Node *p_child);

    // -- Port hit tests (GraphEdit-local points).
    // The grab zone of the port at p_port_pos contains p_point (both already divided by the zoom)
    // and no clickable control lies over the point.
    bool _port_zone_has_point(const Vector2 &p_port_pos, const Vector2 &p_point, const Vector2i &p_port_size,
                              bool p_left);
    bool _is_point_on_port(const Vector2 &p_point);
    // Whether a descendant of p_control under p_point (local to p_control) would take the click.
    static bool has_clickable_descendant(const Control *p_control, const Point2 &p_point);

    // The polyline of a connection from p_from (an output, leaving to the right) to p_to (an input,
    // entered from the left): both ends and the flattened inner points, with colours running from
    // p_from_color to p_to_color along the curve. p_length_ratio scales the handle lengths.
    void get_connection_curve(const Vector2 &p_from, const Vector2 &p_to, const Color &p_from_color,
                              const Color &p_to_color, float p_length_ratio, Vector<Vector2> &r_points,
                              Vector<Color> &r_colors) const;
    // Draws one connection curve on p_canvas, which must be drawing.
    void _draw_connection_curve(CanvasItem *p_canvas, const Vector2 &p_from, const Vector2 &p_to,
                                const Color &p_from_color, const Color &p_to_color, float p_width,
                                float p_length_ratio);

    bool is_box_selecting() const { return box_selecting; }
    bool is_connecting() const { return connecting; }
    Control *get_connections_layer() const { return connections_layer; }
    Control *get_top_layer() const;
    GraphEditMinimap *get_minimap() const { return minimap.get(); }
    HScrollBar *get_h_scroll() const { return h_scroll.get(); }
    VScrollBar *get_v_scroll() const { return v_scroll.get(); }
    Label *get_zoom_label() const { return zoom_label.get(); }
    ToolButton *get_zoom_minus_button() const { return zoom_minus.get(); }
    ToolButton *get_zoom_plus_button() const { return zoom_plus.get(); }

    GraphEdit();
};

#endif // VEXEL_GRAPH_EDIT_H
