#ifndef VEXEL_GRAPH_NODE_H
#define VEXEL_GRAPH_NODE_H

// GraphNode: one box of a GraphEdit. It stacks its Control children (its rows) vertically under a
// title bar; row i may show an input port on the left edge and an output port on the right edge,
// described by the slot record kept under index i. Ports are numbered among the rows whose slot
// enables that side, so a port index is not a row index once some rows have no port.
//
// The node never moves, closes or resizes itself: it reports gestures by signals and its GraphEdit
// (or the application) answers. Port positions are cached and rebuilt only after a change.
//
// Sections of graph_node.cpp: slots, slot properties, layout and ports, drawing and input,
// bindings.

#include <map>

#include "core/templates/vector.h"
#include "scene/gui/container.h"
#include "scene/resources/texture.h"

class GraphNode : public Container {
    VXCLASS(GraphNode, Container);

public:
    enum Overlay : int32_t {
        OVERLAY_DISABLED,
        OVERLAY_BREAKPOINT,
        OVERLAY_POSITION,
    };

private:
    struct Slot {
        bool enable_left = false;
        int type_left = 0;
        Color color_left = Color(1, 1, 1, 1);
        bool enable_right = false;
        int type_right = 0;
        Color color_right = Color(1, 1, 1, 1);
        Ref<Texture> custom_icon_left;  // null: the theme's "port" icon
        Ref<Texture> custom_icon_right;
    };
    // Slot records by row index, iterated in ascending index.
    struct SlotMap : std::map<int, Slot> {
        bool has(int p_idx) const { return count(p_idx) != 0; }
    };
    struct PortCacheEntry {
        Vector2 position; // node-local, unscaled
        int type = 0;
        Color color;
    };

    String title;
    bool show_close = false;
    Vector2 offset; // position in the graph's own coordinates; the GraphEdit places the node from it
    bool comment = false;
    bool resizable = false;
    bool resizing = false;
    Vector2 resize_from_position; // node-local mouse position where the resize drag began
    Vector2 resize_from_size;
    Rect2 close_button_rect; // where the last draw put the close button; empty when not shown
    Vector<int> row_centers; // per visible row of the last layout, from the frame's top margin
    Vector<PortCacheEntry> conn_input_cache;
    Vector<PortCacheEntry> conn_output_cache;
    SlotMap slot_info;
    bool ports_dirty = true;
    Vector2 drag_start_offset;
    bool selected = false;
    Overlay overlay = OVERLAY_DISABLED; // any integer is kept; only the named ones draw

    // The children that count as rows: Controls that are not top level.
    static Control *_row(Node *p_child);
    void _slot_changed(int p_idx); // redraw, rebuild the ports, "slot_updated"
    void _resort();
    void _update_port_cache();
    void _draw();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _gui_input(const Ref<InputEvent> &p_event);

public:
    // -- Slots. A record whose six plain fields hold their defaults is removed by set_slot.
    void set_slot(int p_idx, bool p_enable_left, int p_type_left, const Color &p_color_left, bool p_enable_right,
                  int p_type_right, const Color &p_color_right, const Ref<Texture> &p_custom_left = Ref<Texture>(),
                  const Ref<Texture> &p_custom_right = Ref<Texture>());
    void clear_slot(int p_idx);
    void clear_all_slots();
    bool is_slot_enabled_left(int p_idx) const;
    bool is_slot_enabled_right(int p_idx) const;
    int get_slot_type_left(int p_idx) const;
    int get_slot_type_right(int p_idx) const;
    Color get_slot_color_left(int p_idx) const;
    Color get_slot_color_right(int p_idx) const;
    // These two create the record when absent (an empty record may stay behind).
    void set_slot_enabled_left(int p_idx, bool p_enable);
    void set_slot_enabled_right(int p_idx, bool p_enable);
    // These four need an existing record.
    void set_slot_type_left(int p_idx, int p_type);
    void set_slot_type_right(int p_idx, int p_type);
    void set_slot_color_left(int p_idx, const Color &p_color);
    void set_slot_color_right(int p_idx, const Color &p_color);

    // -- Ports, for the GraphEdit. Positions are node-local times the node's scale.
    int get_connection_input_count();
    int get_connection_output_count();
    Vector2 get_connection_input_position(int p_idx);
    Vector2 get_connection_output_position(int p_idx);
    int get_connection_input_type(int p_idx);
    int get_connection_output_type(int p_idx);
    Color get_connection_input_color(int p_idx);
    Color get_connection_output_color(int p_idx);

    // -- Plain settings.
    void set_title(const String &p_title);
    String get_title() const { return title; }
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const { return offset; }
    void set_show_close_button(bool p_enable);
    bool is_close_button_visible() const { return show_close; }
    void set_comment(bool p_enable);
    bool is_comment() const { return comment; }
    void set_resizable(bool p_enable);
    bool is_resizable() const { return resizable; }
    void set_selected(bool p_selected);
    bool is_selected() { return selected; }
    void set_overlay(Overlay p_overlay);
    Overlay get_overlay() const { return overlay; }
    bool is_resizing() const { return resizing; }
    // A move drag by the GraphEdit: true records the start offset, false reports it by "dragged".
    void set_dragging(bool p_drag);
    Vector2 get_drag_start_offset() const { return drag_start_offset; }

    Size2 get_minimum_size() const override;
    bool has_point(const Point2 &p_point) const override;

    GraphNode();
};

VARIANT_ENUM_CAST(GraphNode::Overlay);

#endif // VEXEL_GRAPH_NODE_H
