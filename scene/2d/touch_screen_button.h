#ifndef VEXEL_TOUCH_SCREEN_BUTTON_H
#define VEXEL_TOUCH_SCREEN_BUTTON_H

// TouchScreenButton: an on-screen button for touch input. It takes screen touches (and, with
// passby_press, screen drags), decides by a shape, a bit mask or its texture's rectangle whether a
// touch lands on it in its own coordinates, and follows the one finger that holds it. Pressing
// and releasing emit "pressed" and "released" and, when an action is named, press and release
// that action in the input singleton and feed a matching action event into the scene tree.

#include "scene/2d/node_2d.h"
#include "scene/resources/bit_map.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"

class InputEvent;

class TouchScreenButton : public Node2D {
    VXCLASS(TouchScreenButton, Node2D);

public:
    enum VisibilityMode : int {
        VISIBILITY_ALWAYS,
        VISIBILITY_TOUCHSCREEN_ONLY,
    };

private:
    Ref<Texture> texture; // drawn while released; its size also serves the hit test
    Ref<Texture> texture_pressed; // drawn while pressed; the normal texture when null
    Ref<BitMap> bitmask;
    Ref<Shape2D> shape;
    bool shape_centered = true; // the shape is moved by half the button's size
    bool shape_visible = true; // stored only: no outline is drawn
    Ref<RectangleShape2D> touch_square; // one-unit square tested against the shape
    StringName action; // empty: no action
    bool passby_press = false;
    int finger_index = -1; // the finger holding the button; -1 while released
    VisibilityMode visibility_mode = VISIBILITY_ALWAYS;

    bool _is_touchscreen_shown() const;
    bool _hit_test(const Vector2 &p_point) const;
    void _begin_press(int p_finger);
    void _end_press(bool p_exiting_tree);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_texture_pressed(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture_pressed() const { return texture_pressed; }
    void set_bitmask(const Ref<BitMap> &p_bitmask) { bitmask = p_bitmask; }
    Ref<BitMap> get_bitmask() const { return bitmask; }
    // Redraws on the shape's "changed" signal while it is held.
    void set_shape(const Ref<Shape2D> &p_shape);
    Ref<Shape2D> get_shape() const { return shape; }
    void set_shape_centered(bool p_centered);
    bool is_shape_centered() const { return shape_centered; }
    void set_shape_visible(bool p_visible);
    bool is_shape_visible() const { return shape_visible; }
    // Stored only: no press or release of either action.
    void set_action(const String &p_action) { action = p_action; }
    String get_action() const { return action; }
    void set_visibility_mode(VisibilityMode p_mode);
    VisibilityMode get_visibility_mode() const { return visibility_mode; }
    void set_passby_press(bool p_enable) { passby_press = p_enable; }
    bool is_passby_press_enabled() const { return passby_press; }
    bool is_pressed() const { return finger_index != -1; }

    // The viewport's input delivery, while input processing is on.
    void _input(const Ref<InputEvent> &p_event);

    TouchScreenButton();
};

VARIANT_ENUM_CAST(TouchScreenButton::VisibilityMode)

#endif // VEXEL_TOUCH_SCREEN_BUTTON_H
