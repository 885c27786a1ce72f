#ifndef VEXEL_SPLIT_CONTAINER_H
#define VEXEL_SPLIT_CONTAINER_H

// SplitContainer: places its first two visible Control children side by side (HSplitContainer)
// or one above the other (VSplitContainer) with a divider between them. The divider's base
// position comes from the children's minimum sizes, expand flags and stretch ratios; split_offset
// shifts it, clamped by the layout so that the first child keeps its minimum size and, as far as
// the space allows, the second too. Dragging the divider changes split_offset and emits
// "dragged". Collapsed containers ignore the offset; the dragger can be hidden, with or without
// the divider's thickness.

#include "scene/gui/container.h"

class SplitContainer : public Container {
    VXCLASS(SplitContainer, Container);

public:
    enum DraggerVisibility : int {
        DRAGGER_VISIBLE,
        DRAGGER_HIDDEN,           // nothing drawn, no dragging, the divider keeps its thickness
        DRAGGER_HIDDEN_COLLAPSED, // nothing drawn, no dragging, no divider thickness
    };

private:
    bool clamp_pending = false; // the next layout writes the clamped offset back into split_offset
    int split_offset = 0;       // pixels from the base position; may lie outside what the layout allows
    int divider_pos = 0;        // where the first child ends, from the last layout
    bool vertical;
    bool dragging = false;
    int drag_start = 0;        // the pointer along the axis at the press, truncated
    int drag_start_offset = 0; // split_offset at the press
    bool collapsed = false;
    DraggerVisibility dragger_visibility = DRAGGER_VISIBLE; // other values act as DRAGGER_HIDDEN
    bool hovering = false;      // the pointer is over the divider

    float _along(const Vector2 &p_vector) const { return vertical ? p_vector.y : p_vector.x; }
    // The divider's thickness for layout and minimum size.
    int _divider_thickness() const;
    // True when both children exist, the container is not collapsed and the dragger is usable.
    bool _is_draggable() const;
    void _layout_split();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    explicit SplitContainer(bool p_vertical = false);

    void _gui_input(const Ref<InputEvent> &p_event);
    // The p_index-th (0 or 1) child that is a Control with its own visible flag set and not top
    // level; null when there is none.
    Control *_visible_child(int p_index) const;

    void set_split_offset(int p_offset);
    int get_split_offset() const { return split_offset; }
    // The next layout replaces split_offset by the value it clamps it to.
    void clamp_split_offset();
    void set_collapsed(bool p_collapsed);
    bool is_collapsed() const { return collapsed; }
    void set_dragger_visibility(DraggerVisibility p_visibility);
    DraggerVisibility get_dragger_visibility() const { return dragger_visibility; }
    int get_divider_position() const { return divider_pos; }
    bool is_dragging() const { return dragging; }
    bool is_hovering() const { return hovering; }

    Size2 get_minimum_size() const override;
    CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;
};

VARIANT_ENUM_CAST(SplitContainer::DraggerVisibility);

class HSplitContainer : public SplitContainer {
    VXCLASS(HSplitContainer, SplitContainer);

public:
    HSplitContainer() : SplitContainer(false) {}
};

class VSplitContainer : public SplitContainer {
    VXCLASS(VSplitContainer, SplitContainer);

public:
    VSplitContainer() : SplitContainer(true) {}
};

#endif // VEXEL_SPLIT_CONTAINER_H
