#ifndef VEXEL_COLOR_RECT_H
#define VEXEL_COLOR_RECT_H

// ColorRect: fills its own rectangle with one colour. ReferenceRect: outlines it, unless it is
// marked editor-only (the default), since it marks an area while a scene is being laid out.

#include "scene/gui/control.h"

class ColorRect : public Control {
    VXCLASS(ColorRect, Control);

    Color color = Color(1, 1, 1, 1);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_frame_color(const Color &p_color);
    Color get_frame_color() const { return color; }
};

class ReferenceRect : public Control {
    VXCLASS(ReferenceRect, Control);

    Color border_color = Color(1, 0, 0, 1);
    float border_width = 1.0f;
    bool editor_only = true;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_border_color(const Color &p_color);
    Color get_border_color() const { return border_color; }
    void set_border_width(float p_width);
    float get_border_width() const { return border_width; }
    void set_editor_only(bool p_enabled);
    bool get_editor_only() const { return editor_only; }
};

#endif // VEXEL_COLOR_RECT_H
