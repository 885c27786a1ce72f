#ifndef VEXEL_BASE_BUTTON_H
#define VEXEL_BASE_BUTTON_H

// BaseButton: the press state machine shared by every button. Mouse buttons in the mask,
// "ui_accept" through focus and an optional shortcut all drive one press attempt; the button
// reports through "button_down", "button_up", "pressed" and "toggled" and tells subclasses which
// look to draw. It draws nothing itself. Radio behaviour across a ButtonGroup lives here too.

#include "core/os/input_event.h"
#include "scene/gui/button_group.h"
#include "scene/gui/control.h"
#include "scene/gui/shortcut.h"

class BaseButton : public Control {
    VXCLASS(BaseButton, Control);

public:
    enum DrawMode : int { DRAW_NORMAL, DRAW_PRESSED, DRAW_HOVER, DRAW_DISABLED, DRAW_HOVER_PRESSED };
    enum ActionMode : int { ACTION_MODE_BUTTON_PRESS, ACTION_MODE_BUTTON_RELEASE };

private:
    int button_mask = BUTTON_MASK_LEFT;
    bool toggle_mode = false;
    bool shortcut_in_tooltip = true;
    bool keep_pressed_outside = false;
    FocusMode enabled_focus_mode = FOCUS_ALL;
    Ref<ShortCut> shortcut;
    ActionMode action_mode = ACTION_MODE_BUTTON_RELEASE;
    struct Status {
        bool pressed = false;
        bool hovering = false;
        bool press_attempt = false;
        bool pressing_inside = false;
        bool disabled = false;
    } status;
    Ref<ButtonGroup> button_group;

    void _unpress_group();
    void _pressed();
    void _toggle_action();
    void _handle_action_event(const Ref<InputEvent> &p_event);

protected:
    // Hooks for subclasses, run on every activation and every toggle report.
    virtual void pressed() {}
    virtual void toggled(bool /*p_pressed*/) {}

    void _notification(int p_what);
    static void _bind_methods();

public:
    virtual void _gui_input(Ref<InputEvent> p_event);
    virtual void _unhandled_input(Ref<InputEvent> p_event);

    // Calls the script's "_toggled", then the toggled() hook, then emits "toggled".
    void notify_toggled(bool p_pressed);

    void set_pressed(bool p_pressed);
    bool is_pressed() const;
    void set_pressed_no_signal(bool p_pressed);
    bool is_pressing() const { return status.press_attempt; }
    bool is_hovered() const { return status.hovering; }
    void set_toggle_mode(bool p_on) { toggle_mode = p_on; }
    bool is_toggle_mode() const { return toggle_mode; }
    void set_shortcut_in_tooltip(bool p_on) { shortcut_in_tooltip = p_on; }
    bool is_shortcut_in_tooltip_enabled() const { return shortcut_in_tooltip; }
    void set_disabled(bool p_disabled);
    bool is_disabled() const { return status.disabled; }
    void set_action_mode(ActionMode p_mode) { action_mode = p_mode; }
    ActionMode get_action_mode() const { return action_mode; }
    void set_button_mask(int p_mask) { button_mask = p_mask; }
    int get_button_mask() const { return button_mask; }
    DrawMode get_draw_mode() const;
    void set_enabled_focus_mode(FocusMode p_mode);
    FocusMode get_enabled_focus_mode() const { return enabled_focus_mode; }
    void set_keep_pressed_outside(bool p_on) { keep_pressed_outside = p_on; }
    bool is_keep_pressed_outside() const { return keep_pressed_outside; }
    void set_shortcut(const Ref<ShortCut> &p_shortcut);
    Ref<ShortCut> get_shortcut() const { return shortcut; }
    void set_button_group(const Ref<ButtonGroup> &p_group);
    Ref<ButtonGroup> get_button_group() const { return button_group; }

    String get_tooltip(const Point2 &p_pos = Point2()) const override;

    BaseButton();
    ~BaseButton() override;
};

VARIANT_ENUM_CAST(BaseButton::DrawMode);
VARIANT_ENUM_CAST(BaseButton::ActionMode);

#endif // VEXEL_BASE_BUTTON_H
