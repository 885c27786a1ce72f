#ifndef VEXEL_SPIN_BOX_H
#define VEXEL_SPIN_BOX_H

// SpinBox: a Range shown and typed in a LineEdit child, with an up-down icon strip at its right
// edge. A left press in the upper or lower half steps the value (repeating while held), a right
// press jumps to the maximum or minimum, the wheel steps while the field has the focus, and a
// vertical drag with the left button changes the value continuously with the mouse captured.
// Typed text is evaluated as an expression when Enter is pressed or the field loses the focus;
// the prefix and suffix shown around the number (each joined by one space) are stripped first.

#include "scene/gui/line_edit.h"
#include "scene/gui/range.h"

class Timer;

class SpinBox : public Range {
    VXCLASS(SpinBox, Range);

    LineEdit *line_edit = nullptr; // owned child
    int icon_width = 0;            // width of "updown" last taken off the line edit's right side
    Timer *repeat_timer = nullptr; // owned child: 0.6 s one-shot, then every 0.075 s
    String prefix;
    String suffix;
    float drag_base_value = 0;     // the value when the drag began
    bool drag_allowed = false;     // a left press happened: a drag may start
    bool drag_active = false;      // the mouse is captured
    Vector2 drag_capture_pos;      // where the left press happened, local coordinates
    float drag_diff_y = 0;         // vertical motion since the drag began

    void _adjust_icon_width();
    void _release_mouse();
    void _line_edit_input(const Ref<InputEvent> &p_event) { (void)p_event; }

protected:
    // Writes the current value into the line edit (the argument is not used).
    void _on_value_changed(double p_value) override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void _gui_input(Ref<InputEvent> p_event);
    // Evaluates p_text (decoration stripped) and applies the result; text that does not parse
    // stays as typed with the value unchanged.
    void _text_entered(const String &p_text);
    void _line_edit_focus_exit();
    void _range_click_timeout();
    void apply();

    Size2 get_minimum_size() const override;

    void set_align(LineEdit::Align p_align);
    LineEdit::Align get_align() const;
    void set_editable(bool p_editable);
    bool is_editable() const;
    void set_prefix(const String &p_prefix);
    String get_prefix() const { return prefix; }
    void set_suffix(const String &p_suffix);
    String get_suffix() const { return suffix; }
    LineEdit *get_line_edit() { return line_edit; }

    SpinBox();
};

#endif // VEXEL_SPIN_BOX_H
