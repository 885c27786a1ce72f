/*
 * Shows child viewports inside a control and passes input on to them. With stretch on, the
 * container's size divided by the shrink factor is imposed on the viewports; with it off, the
 * viewports' sizes determine the container's minimum size. Both input handlers share one
 * forwarding routine, which undoes the container's placement and scaling so that an event lands on
 * the viewport point drawn under it. Changes of visibility switch the viewports' rendering on and
 * off.
 */
#include "scene/gui/viewport_container.h"

#include "core/object/class_db.h"
#include "core/os/input_event.h"
#include "scene/main/viewport.h"

namespace {

// Events whose meaning depends on where they happen.
bool is_positional(const InputEvent *p_event) {
    return Object::cast_to<InputEventMouse>(p_event) || Object::cast_to<InputEventScreenTouch>(p_event) ||
           Object::cast_to<InputEventScreenDrag>(p_event) || Object::cast_to<InputEventGesture>(p_event);
}

} // namespace

ViewportContainer::ViewportContainer() {
    set_process_input(true);
    set_process_unhandled_input(true);
}

Size2 ViewportContainer::get_minimum_size() const {
    // Stretched viewports follow the container, so their sizes must not hold it open.
    if (stretch) {
        return Size2();
    }
    Size2 size;
    for (int i = 0; i < get_child_count(); i++) {
        if (const Viewport *c = Object::cast_to<Viewport>(get_child(i))) {
            // Each axis takes its own maximum: viewports of 200x100 and 150x300 ask for 200x300,
            // since all are drawn from the same corner.
            size.x = MAX(size.x, c->get_size().x);
            size.y = MAX(size.y, c->get_size().y);
        }
    }
    return size;
}

void ViewportContainer::_size_viewports() {
    // An 800x600 container with shrink 2 gives 400x300 viewports, which drawing scales back up to
    // 800x600. A higher shrink therefore means fewer pixels to render.
    const Size2 size = get_size() / float(shrink);
    for (int i = 0; i < get_child_count(); i++) {
        if (Viewport *c = Object::cast_to<Viewport>(get_child(i))) {
            c->set_size(size);
        }
    }
}

void ViewportContainer::set_stretch(bool p_enable) {
    stretch = p_enable;
    minimum_size_changed();
    queue_sort();
    update();
}

void ViewportContainer::set_stretch_shrink(int p_shrink) {
    // shrink is a divisor in _size_viewports and a scale in _forward, so zero must not get in.
    ERR_FAIL_COND(p_shrink < 1);
    if (shrink == p_shrink) {
        return;
    }
    shrink = p_shrink;
    // The value is kept for when stretch is turned on; until then the viewports keep their own
    // sizes.
    if (!stretch) {
        return;
    }
    _size_viewports();
    update();
}

void ViewportContainer::_forward(const Ref<InputEvent> &p_event, bool p_unhandled) {
    Transform2D xform = get_global_transform_with_canvas();
    if (stretch) {
        // Scales the two basis vectors but not the origin, matching the enlargement done by
        // drawing. With the container at (100, 50) and shrink 2, a click at (300, 250) becomes
        // ((300 - 100) / 2, (250 - 50) / 2) = (100, 100) in the viewport.
        xform.elements[0] *= float(shrink);
        xform.elements[1] *= float(shrink);
    }
    Ref<InputEvent> ev;
    // A zero determinant has no inverse. Key presses and other events without a position can still
    // go through unchanged.
    if (xform.basis_determinant() != 0) {
        ev = p_event->xformed_by(xform.affine_inverse());
    } else if (is_positional(p_event.ptr())) {
        return; // a container scaled to nothing maps no point into its viewports
    } else {
        ev = p_event;
    }
    // The viewports run scripts that may free the container or its children: walk by id.
    Vector<ObjectID> ids;
    for (int i = 0; i < get_child_count(); i++) {
        if (Object::cast_to<Viewport>(get_child(i))) {
            ids.push_back(get_child(i)->get_instance_id());
        }
    }
    for (int i = 0; i < ids.size(); i++) {
        // The lookup gives null for a viewport freed by an earlier one's handler, and that entry
        // is skipped. From here on the loop uses only locals, because the container itself may be
        // gone.
        Viewport *c = Object::cast_to<Viewport>(ObjectDB::get_instance(ids[i]));
        if (!c || c->is_input_disabled()) {
            continue;
        }
        if (p_unhandled) {
            c->unhandled_input(ev);
        } else {
            c->input(ev);
        }
    }
}

void ViewportContainer::_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    _forward(p_event, false);
}

void ViewportContainer::_unhandled_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    _forward(p_event, true);
}

void ViewportContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_RESIZED:
            if (stretch) {
                _size_viewports();
            }
            break;
        case NOTIFICATION_ENTER_TREE:
        case NOTIFICATION_VISIBILITY_CHANGED: {
            // Uses visibility in the whole tree, so hiding a parent also stops the viewports from
            // rendering.
            const bool shown = is_visible_in_tree();
            for (int i = 0; i < get_child_count(); i++) {
                if (Viewport *c = Object::cast_to<Viewport>(get_child(i))) {
                    c->set_update_mode(shown ? Viewport::UPDATE_ALWAYS : Viewport::UPDATE_DISABLED);
                    c->set_handle_input_locally(false); // the container decides what reaches them
                }
            }
        } break;
        case NOTIFICATION_DRAW:
            for (int i = 0; i < get_child_count(); i++) {
                const Viewport *c = Object::cast_to<Viewport>(get_child(i));
                if (!c || c->get_texture().is_null()) {
                    continue;
                }
                // Stretched textures fill the container; otherwise each is drawn at its own size,
                // the same two cases that _forward distinguishes. Later children are painted over
                // earlier ones.
                const Size2 size = stretch ? get_size() : c->get_size();
                // The negative height flips the render target right way up.
                draw_texture_rect(c->get_texture(), Rect2(0, 0, size.width, -size.height), false, Color(1, 1, 1, 1),
                                  false, Ref<Texture>());
            }
            break;
        default:
            break;
    }
}

void ViewportContainer::_bind_methods() {
    ClassDB::bind_method("_unhandled_input", &ViewportContainer::_unhandled_input);
    ClassDB::bind_method("_input", &ViewportContainer::_input);
    ClassDB::bind_method("set_stretch", &ViewportContainer::set_stretch);
    ClassDB::bind_method("is_stretch_enabled", &ViewportContainer::is_stretch_enabled);
    ClassDB::bind_method("set_stretch_shrink", &ViewportContainer::set_stretch_shrink);
    ClassDB::bind_method("get_stretch_shrink", &ViewportContainer::get_stretch_shrink);

    const StringName cls = "ViewportContainer";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "stretch"), "set_stretch", "is_stretch_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "stretch_shrink"), "set_stretch_shrink",
                          "get_stretch_shrink");
}
