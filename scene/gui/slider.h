#ifndef VEXEL_SLIDER_H
#define VEXEL_SLIDER_H

// Slider: the Range set by moving a grabber icon along a groove. A left press jumps the grabber's
// centre to the pointer and starts a drag ("drag_started" ... "drag_ended"); the wheel steps it
// and takes the focus; the four direction actions step it and ui_home / ui_end jump to the
// limits. Optional ticks divide the groove evenly. A slider that is not editable ignores all
// input. HSlider runs left to right, VSlider bottom to top (the maximum at the top).

#include "scene/gui/range.h"

class Slider : public Range {
    VXCLASS(Slider, Range);

public:
    enum Orientation : int { HORIZONTAL, VERTICAL };

private:
    int grab_pos = 0;      // pointer position along the axis at the last left press, truncated
    float grab_ratio = 0;  // the value's ratio right after that press
    bool grab_active = false;
    int tick_count = 0;    // below 2 draws no ticks
    bool mouse_inside = false;
    Orientation orientation;
    float custom_step = -1; // below 0: keys move by the range's step
    bool editable = true;
    bool scrollable = true;
    bool ticks_on_borders = false;

    double _key_step() const { return custom_step >= 0 ? custom_step : get_step(); }
    void _draw();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    explicit Slider(Orientation p_orientation = HORIZONTAL);

    void _gui_input(Ref<InputEvent> p_event);

    static constexpr int MAX_TICKS = 4096; // the most set_ticks takes, as the property's range says
    // Above MAX_TICKS refused with a report.
    void set_ticks(int p_count);
    int get_ticks() const { return tick_count; }
    void set_ticks_on_borders(bool p_enable);
    bool get_ticks_on_borders() const { return ticks_on_borders; }
    void set_editable(bool p_editable);
    bool is_editable() const { return editable; }
    void set_scrollable(bool p_scrollable) { scrollable = p_scrollable; }
    bool is_scrollable() const { return scrollable; }
    Orientation get_orientation() const { return orientation; }

    Size2 get_minimum_size() const override;
};

class HSlider : public Slider {
    VXCLASS(HSlider, Slider);

public:
    HSlider();
};

class VSlider : public Slider {
    VXCLASS(VSlider, Slider);

public:
    VSlider();
};

#endif // VEXEL_SLIDER_H
