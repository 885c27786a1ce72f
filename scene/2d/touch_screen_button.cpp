/*
 * Turns screen touches into a held state kept in one field, finger_index. _input filters events
 * and asks _hit_test, then _begin_press or _end_press changes the state and reports it to the
 * input singleton, as an action event and as a signal, in that order. _notification ends a press
 * that the node's own situation cuts short, and picks the texture to draw. Handlers run inside
 * those reports and may free the button, so both press methods check that it still exists before
 * going on.
 */
#include "scene/2d/touch_screen_button.h"

#include "core/object/class_db.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "scene/main/scene_tree.h"

TouchScreenButton::TouchScreenButton() {
    // Built once and reused by each shape test in _hit_test. Extents are half sizes, so 0.5 by 0.5
    // gives a square one unit wide.
    touch_square.instance();
    touch_square->set_extents(Vector2(0.5, 0.5));
}

// False only in the touchscreen-only mode, when the OS singleton is missing or reports no
// touchscreen.
bool TouchScreenButton::_is_touchscreen_shown() const {
    const OS *os = OS::get_singleton();
    return (os && os->has_touchscreen_ui_hint()) || visibility_mode != VISIBILITY_TOUCHSCREEN_ONLY;
}

// -- Setters ---------------------------------------------------------------------------------------

void TouchScreenButton::set_texture(const Ref<Texture> &p_texture) {
    texture = p_texture;
    update();
}

void TouchScreenButton::set_texture_pressed(const Ref<Texture> &p_texture) {
    texture_pressed = p_texture;
    update();
}

void TouchScreenButton::set_shape(const Ref<Shape2D> &p_shape) {
    // The old shape is disconnected before the field is overwritten, or it would go on triggering
    // redraws. This also lets the same shape be set again without a second connection.
    if (shape.is_valid()) {
        shape->disconnect("changed", this, "update");
    }
    shape = p_shape;
    if (shape.is_valid()) {
        (void)shape->connect("changed", this, "update");
    }
    update();
}

void TouchScreenButton::set_shape_centered(bool p_centered) {
    shape_centered = p_centered;
    update();
}

void TouchScreenButton::set_shape_visible(bool p_visible) {
    shape_visible = p_visible;
    update();
}

void TouchScreenButton::set_visibility_mode(VisibilityMode p_mode) {
    visibility_mode = p_mode;
    update();
}

// -- Pressing --------------------------------------------------------------------------------------

bool TouchScreenButton::_hit_test(const Vector2 &p_point) const {
    const Vector2 p = get_global_transform_with_canvas().affine_inverse().xform(p_point);
    bool touched = false;
    // Stays true only while neither a shape nor a bit mask is set: the texture's rectangle is a
    // fallback and does not rescue a miss on either of them.
    bool check_rect = true;
    if (shape.is_valid()) {
        check_rect = false;
        // A centred shape is moved by half the texture's size, or by half its own bounds when
        // there is no texture. With a 64 by 32 texture its origin lands at (32, 16).
        const Vector2 size = texture.is_valid() ? texture->get_size() : shape->get_rect().size;
        const Transform2D placed = shape_centered ? Transform2D(0, size * 0.5f) : Transform2D();
        // The half unit moves the square's centre so that its corner sits on the point: for p =
        // (10, 4) it covers (10, 4) to (11, 5).
        touched = shape->collide(placed, touch_square, Transform2D(0, p + Vector2(0.5, 0.5)));
    }
    if (bitmask.is_valid()) {
        check_rect = false;
        const Vector2 size = bitmask->get_size();
        // Shape and mask add up: the mask is asked only after the shape missed. The bounds check
        // comes first, so get_bit receives only points inside the mask.
        if (!touched && p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y) {
            touched = bitmask->get_bit(p);
        }
    }
    if (!touched && check_rect && texture.is_valid()) {
        const Vector2 size = texture->get_size();
        touched = p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y;
    }
    return touched;
}

void TouchScreenButton::_begin_press(int p_finger) {
    // Set before anything is reported, so that handlers already see is_pressed() as true.
    finger_index = p_finger;
    // Taken while the object surely exists. After a handler has run, even reading a member could
    // touch freed memory, so a lookup by this id decides whether to go on.
    const ObjectID self_id = get_instance_id();
    if (action != StringName()) {
        if (Input *input = Input::get_singleton()) {
            input->action_press(action);
        }
        Ref<InputEventAction> event;
        event.instance();
        event->set_action(action);
        event->set_pressed(true);
        if (SceneTree *tree = get_tree()) {
            tree->input_event(event);
        }
        if (!ObjectDB::get_instance(self_id)) {
            return; // freed by a handler of the event
        }
    }
    (void)emit_signal("pressed");
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    update();
}

void TouchScreenButton::_end_press(bool p_exiting_tree) {
    // Cleared first, so that a handler that hides the button or takes it out of the tree finds
    // is_pressed() false in _notification and does not end the same press again.
    finger_index = -1;
    const ObjectID self_id = get_instance_id();
    if (action != StringName()) {
        // Done even when leaving the tree, since otherwise the action would stay pressed with no
        // button left to release it.
        if (Input *input = Input::get_singleton()) {
            input->action_release(action);
        }
        if (!p_exiting_tree) {
            Ref<InputEventAction> event;
            event.instance();
            event->set_action(action);
            event->set_pressed(false);
            if (SceneTree *tree = get_tree()) {
                tree->input_event(event);
            }
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
        }
    }
    if (p_exiting_tree) {
        return;
    }
    (void)emit_signal("released");
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    update();
}

void TouchScreenButton::_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (!is_visible_in_tree() || p_event->get_device() != 0) {
        return;
    }
    const Ref<InputEventScreenTouch> touch = p_event;
    if (passby_press) {
        const Ref<InputEventScreenDrag> drag = p_event;
        // The holding finger ends the press wherever it lifts; a release gets no hit test.
        if (touch.is_valid() && !touch->is_pressed() && touch->get_index() == finger_index) {
            _end_press(false);
        }
        // Past this point the event is a new touch or a drag, so drag can be read whenever touch
        // is null.
        if ((touch.is_valid() && !touch->is_pressed()) || (touch.is_null() && drag.is_null())) {
            return;
        }
        const int index = touch.is_valid() ? touch->get_index() : drag->get_index();
        const Vector2 position = touch.is_valid() ? touch->get_position() : drag->get_position();
        if (finger_index != -1 && finger_index != index) {
            return;
        }
        // With no holder, finger 2 sliding in takes finger_index from -1 to 2. Sliding out sets it
        // back to -1 and sends the release, and sliding in again is a new press.
        if (_hit_test(position)) {
            if (finger_index == -1) {
                _begin_press(index);
            }
        } else if (finger_index != -1) {
            _end_press(false);
        }
        return;
    }
    if (touch.is_null()) {
        return;
    }
    if (touch->is_pressed()) {
        // Without passby_press only a fresh touch can press. Drags were dropped above, so a finger
        // that slides off keeps holding until it lifts.
        if (finger_index == -1 && _hit_test(touch->get_position())) {
            _begin_press(touch->get_index());
        }
    } else if (touch->get_index() == finger_index) {
        _end_press(false);
    }
}

void TouchScreenButton::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            if (!_is_touchscreen_shown()) {
                return;
            }
            update();
            set_process_input(is_visible_in_tree());
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (is_pressed()) {
                _end_press(true);
            }
        } break;
        case NOTIFICATION_PAUSED: {
            // Ended with its full reports, so that the action does not stay pressed throughout the
            // pause.
            if (is_pressed()) {
                _end_press(false);
            }
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            if (is_visible_in_tree()) {
                set_process_input(true);
                return;
            }
            // With input off, the touch event that lifts the finger would not reach _input, so a
            // held press has to be ended here.
            set_process_input(false);
            if (is_pressed()) {
                _end_press(false);
            }
        } break;
        case NOTIFICATION_DRAW: {
            if (!is_inside_tree() || !_is_touchscreen_shown()) {
                return;
            }
            Ref<Texture> drawn = texture;
            if (is_pressed() && texture_pressed.is_valid()) {
                drawn = texture_pressed;
            }
            if (drawn.is_valid()) {
                draw_texture(drawn, Point2(), Color(1, 1, 1), Ref<Texture>());
            }
        } break;
        default:
            break;
    }
}

void TouchScreenButton::_bind_methods() {
    ClassDB::bind_method("set_texture", &TouchScreenButton::set_texture);
    ClassDB::bind_method("get_texture", &TouchScreenButton::get_texture);
    ClassDB::bind_method("set_texture_pressed", &TouchScreenButton::set_texture_pressed);
    ClassDB::bind_method("get_texture_pressed", &TouchScreenButton::get_texture_pressed);
    ClassDB::bind_method("set_bitmask", &TouchScreenButton::set_bitmask);
    ClassDB::bind_method("get_bitmask", &TouchScreenButton::get_bitmask);
    ClassDB::bind_method("set_shape", &TouchScreenButton::set_shape);
    ClassDB::bind_method("get_shape", &TouchScreenButton::get_shape);
    ClassDB::bind_method("set_shape_centered", &TouchScreenButton::set_shape_centered);
    ClassDB::bind_method("is_shape_centered", &TouchScreenButton::is_shape_centered);
    ClassDB::bind_method("set_shape_visible", &TouchScreenButton::set_shape_visible);
    ClassDB::bind_method("is_shape_visible", &TouchScreenButton::is_shape_visible);
    ClassDB::bind_method("set_action", &TouchScreenButton::set_action);
    ClassDB::bind_method("get_action", &TouchScreenButton::get_action);
    ClassDB::bind_method("set_visibility_mode", &TouchScreenButton::set_visibility_mode);
    ClassDB::bind_method("get_visibility_mode", &TouchScreenButton::get_visibility_mode);
    ClassDB::bind_method("set_passby_press", &TouchScreenButton::set_passby_press);
    ClassDB::bind_method("is_passby_press_enabled", &TouchScreenButton::is_passby_press_enabled);
    ClassDB::bind_method("is_pressed", &TouchScreenButton::is_pressed);
    ClassDB::bind_method("_input", &TouchScreenButton::_input);

    const StringName cls = "TouchScreenButton";
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "normal", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "pressed", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture_pressed", "get_texture_pressed");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "bitmask", PROPERTY_HINT_RESOURCE_TYPE, "BitMap"),
                          "set_bitmask", "get_bitmask");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"),
                          "set_shape", "get_shape");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shape_centered"), "set_shape_centered",
                          "is_shape_centered");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shape_visible"), "set_shape_visible", "is_shape_visible");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "passby_press"), "set_passby_press",
                          "is_passby_press_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "action"), "set_action", "get_action");
    // The hint's names are matched to values by position, so they must keep the order of the enum:
    // Always is 0 and TouchScreen Only is 1.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "visibility_mode", PROPERTY_HINT_ENUM, "Always,TouchScreen Only"),
                          "set_visibility_mode", "get_visibility_mode");

    ClassDB::add_signal(cls, MethodInfo("pressed"));
    ClassDB::add_signal(cls, MethodInfo("released"));

    ClassDB::bind_integer_constant(cls, "VisibilityMode", "VISIBILITY_ALWAYS", VISIBILITY_ALWAYS);
    ClassDB::bind_integer_constant(cls, "VisibilityMode", "VISIBILITY_TOUCHSCREEN_ONLY", VISIBILITY_TOUCHSCREEN_ONLY);
}
