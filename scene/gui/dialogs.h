#ifndef VEXEL_DIALOGS_H
#define VEXEL_DIALOGS_H

// The dialogs: WindowDialog (a popup with a title bar above its rectangle, a close button, moved
// by the bar and resized by its edges), PopupDialog (a popup that draws its panel), AcceptDialog (a
// message, content children and a row of buttons around OK) and ConfirmationDialog (with Cancel).
// Closing without confirming runs _on_cancel, OK runs _on_ok and a custom button _on_custom_action,
// for subclasses to build on.

#include "scene/gui/popup.h"

class Button;
class HBoxContainer;
class Label;
class TextureButton;

class WindowDialog : public Popup {
    VXCLASS(WindowDialog, Popup);

public:
    enum WindowDragFlag : int {
        WINDOW_DRAG_NONE = 0,
        WINDOW_DRAG_MOVE = 1, // never combined with the edges
        WINDOW_DRAG_TOP = 2,
        WINDOW_DRAG_RIGHT = 4,
        WINDOW_DRAG_BOTTOM = 8,
        WINDOW_DRAG_LEFT = 16,
    };

private:
    TextureButton *close_button = nullptr; // child
    String title;                          // as set, untranslated
    String translated_title;               // what is drawn and measured
    int drag_flags = WINDOW_DRAG_NONE;     // the drag chosen at the last left press
    Vector2 drag_grab_offset;              // mouse minus position at the press
    Vector2 drag_far_offset;               // position plus size minus mouse at the press
    bool resizable = false;

    void _update_close_button();

protected:
    void _notification(int p_what);
    static void _bind_methods();

    void _post_popup() override;
    // Run by _closed just before the dialog hides.
    virtual void _before_close() {}

public:
    // The title bar lies above the rectangle, from y = -title_height to 0; with resizable the
    // hit area also grows by the resize border on every side.
    bool has_point(const Point2 &p_point) const override;
    // The drag a press at p_point starts: WINDOW_DRAG_MOVE, edge bits, or WINDOW_DRAG_NONE.
    int _hit_test_drag(const Point2 &p_point) const;
    void _gui_input(const Ref<InputEvent> &p_event);
    void _closed();
    void _fix_size() override;
    Size2 get_minimum_size() const override;

    void set_title(const String &p_title);
    String get_title() const { return title; }
    void set_resizable(bool p_resizable) { resizable = p_resizable; }
    bool get_resizable() const { return resizable; }
    TextureButton *get_close_button() const { return close_button; }
    int get_drag_flags() const { return drag_flags; }

    WindowDialog();
};

class PopupDialog : public Popup {
    VXCLASS(PopupDialog, Popup);

protected:
    void _notification(int p_what);
    static void _bind_methods() {}
};

class AcceptDialog : public WindowDialog {
    VXCLASS(AcceptDialog, WindowDialog);

    Label *label = nullptr;       // the message; child
    HBoxContainer *hbc = nullptr; // the button row; child
    Button *ok = nullptr;         // in the row; never removed
    bool hide_on_ok = true;
    static bool swap_ok_cancel;   // cancel buttons to the right of OK; set at class registration

    // A child laid out in the content area: not the row, the message, the close button or a
    // top-level control.
    bool _is_content(const Control *p_child) const;

protected:
    void _notification(int p_what);
    static void _bind_methods();

    void _post_popup() override;
    void _before_close() override { _on_cancel(); }
    // Hooks for subclasses; empty here.
    virtual void _on_ok() {}
    virtual void _on_cancel() {}
    virtual void _on_custom_action(const String &p_action) { (void)p_action; }

public:
    // The content area between the message and the row, and the row itself.
    void _update_child_rects();
    Size2 get_minimum_size() const override;

    void _ok();
    void _builtin_text_entered(const String &p_text);
    void _custom_action(const String &p_action);

    Button *get_ok() const { return ok; }
    Label *get_label() const { return label; }
    HBoxContainer *get_button_row() const { return hbc; }
    void set_hide_on_ok(bool p_hide) { hide_on_ok = p_hide; }
    bool get_hide_on_ok() const { return hide_on_ok; }
    // Left of OK, or right with p_right; a non-empty p_action reports "custom_action" on press.
    Button *add_button(const String &p_text, bool p_right = false, const String &p_action = String());
    // A button that closes the dialog; "Cancel" for an empty name.
    Button *add_cancel(const String &p_name);
    // Takes a button of the row out with its spacer; the caller owns it afterwards.
    void remove_button(Control *p_button);
    // Enter in that line edit confirms; other nodes are ignored.
    void register_text_enter(Node *p_line_edit);
    void set_text(const String &p_text);
    String get_text() const;
    void set_autowrap(bool p_autowrap);
    bool has_autowrap() const;

    static void set_swap_ok_cancel(bool p_swap) { swap_ok_cancel = p_swap; }
    static bool get_swap_ok_cancel() { return swap_ok_cancel; }

    AcceptDialog();
};

class ConfirmationDialog : public AcceptDialog {
    VXCLASS(ConfirmationDialog, AcceptDialog);

    Button *cancel = nullptr; // in the row

protected:
    static void _bind_methods();

public:
    Button *get_cancel() const { return cancel; }

    ConfirmationDialog();
};

#endif // VEXEL_DIALOGS_H
