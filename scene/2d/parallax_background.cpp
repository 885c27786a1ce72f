/*
 * Turns camera movement into one scroll offset and places the parallax layers with it. Input
 * arrives through _camera_moved or the setters, which store it and, inside the tree, run
 * _apply_scroll. That method combines offset, base offset and base scale, applies the limits, lets
 * get_layer_motion settle the zoom, and passes the result to the child layers.
 */
#include "scene/2d/parallax_background.h"

#include "core/object/class_db.h"
#include "core/templates/local_vector.h"
#include "scene/2d/parallax_layer.h"

ParallaxBackground::ParallaxBackground() {
    set_layer(-100); // not attached yet: only the number is stored
}

void ParallaxBackground::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // The canvas layer attached itself first, so the viewport RID is known (null: id 0).
            camera_group = "__cameras_" + itos(int64_t(get_viewport_rid().get_id()));
            add_to_group(camera_group);
            break;
        case NOTIFICATION_EXIT_TREE:
            // The stored name: the viewport may have changed since entering.
            remove_from_group(camera_group);
            break;
        default:
            break;
    }
}

// Replaces any scroll offset set by hand; the base offset and base scale are left alone. The zoom
// factor is the mean of the two axis scales: (2, 2) gives 2, (2, 1) gives 1.5, and a mirrored (1,
// -1) gives 0, which get_layer_motion handles.
void ParallaxBackground::_camera_moved(const Transform2D &p_transform, const Point2 &p_screen_offset) {
    camera_screen_offset = p_screen_offset;
    scroll_scale = p_transform.get_scale().dot(Vector2(0.5, 0.5));
    scroll_offset = p_transform.get_origin();
    if (is_inside_tree()) {
        _apply_scroll();
    }
}

// Holds until the next camera move writes its own origin over it; a lasting shift belongs in the
// base offset.
void ParallaxBackground::set_scroll_offset(const Point2 &p_offset) {
    scroll_offset = p_offset;
    if (is_inside_tree()) {
        _apply_scroll();
    }
}

void ParallaxBackground::set_scroll_base_offset(const Point2 &p_offset) {
    scroll_base_offset = p_offset;
    if (is_inside_tree()) {
        _apply_scroll();
    }
}

void ParallaxBackground::set_scroll_base_scale(const Point2 &p_scale) {
    scroll_base_scale = p_scale;
    if (is_inside_tree()) {
        _apply_scroll();
    }
}

void ParallaxBackground::set_limit_begin(const Point2 &p_limit) {
    scroll_limit_begin = p_limit;
    if (is_inside_tree()) {
        _apply_scroll();
    }
}

void ParallaxBackground::set_limit_end(const Point2 &p_limit) {
    scroll_limit_end = p_limit;
    if (is_inside_tree()) {
        _apply_scroll();
    }
}

// Ignoring the zoom rebuilds the offset the camera would give at zoom 1. If the origin is c - z *
// p, for screen offset c, zoom z and camera position p, the formula yields c - p: with c = 100, z
// = 2 and p = 150 the origin is -200, and (-200 + 100 * 1) / 2 = -50, which is 100 - 150.
void ParallaxBackground::get_layer_motion(Point2 *r_offset, float *r_scale) const {
    // A zoom factor of 0 (a camera mirrored on one axis) cannot be divided out: such a view gets
    // the offset as it is.
    if (!scroll_ignore_camera_zoom || scroll_scale == 0) {
        *r_offset = applied_offset;
        *r_scale = scroll_ignore_camera_zoom ? 1.0f : scroll_scale;
        return;
    }
    *r_offset = (applied_offset + camera_screen_offset * (scroll_scale - 1)) / scroll_scale;
    *r_scale = 1.0f;
}

// Needs the viewport size, so each caller checks is_inside_tree first.
void ParallaxBackground::_apply_scroll() {
    Vector2 ofs = scroll_base_offset + scroll_offset * scroll_base_scale;
    const Size2 vps = get_viewport_size();

    // The view's edges are -ofs and -ofs + vps; a limited axis moves the view back inside its
    // limits, the begin limit tested first.
    for (int axis = 0; axis < 2; axis++) {
        const real_t begin = scroll_limit_begin[axis];
        const real_t end = scroll_limit_end[axis];
        // Equal limits, or a NaN in either, leave the axis free.
        if (!(begin < end)) {
            continue;
        }
        // With limits 0 to 1000 and a view 400 wide, an offset of -700 shows 700 to 1100. The
        // right edge is past 1000, so the offset becomes -(1000 - 400) = -600 and the view shows
        // 600 to 1000.
        if (-ofs[axis] < begin) {
            ofs[axis] = -begin;
        } else if (-ofs[axis] + vps[axis] > end) {
            ofs[axis] = -(end - vps[axis]);
        }
    }
    // Stored before get_layer_motion is called, since that reads this field rather than the local
    // value.
    applied_offset = ofs;

    Point2 layer_offset;
    float layer_scale = 1.0f;
    get_layer_motion(&layer_offset, &layer_scale);

    // Placing a layer can run script code (transform notifications) that frees or moves nodes:
    // the layers are taken by id and checked again one by one.
    const ObjectID self_id = get_instance_id();
    LocalVector<ObjectID> layers;
    for (int i = 0; i < get_child_count(); i++) {
        if (ParallaxLayer *layer = Object::cast_to<ParallaxLayer>(get_child(i))) {
            layers.push_back(layer->get_instance_id());
        }
    }
    for (uint32_t i = 0; i < layers.size(); i++) {
        ParallaxLayer *layer = Object::cast_to<ParallaxLayer>(ObjectDB::get_instance(layers[i]));
        // Skips a layer that was freed or given another parent earlier in this pass. Layers added
        // during the pass are not in the list and wait for the next scroll change.
        if (!layer || layer->get_parent() != this) {
            continue;
        }
        layer->apply_parallax(layer_offset, layer_scale, camera_screen_offset);
        // A layer's script may have freed this background as well. The next round would read
        // camera_screen_offset from it, so the loop ends here; the id was taken beforehand because
        // a freed object cannot be asked for it.
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
}

void ParallaxBackground::_bind_methods() {
    // Bound although internal, because the camera group call finds the method by this name.
    ClassDB::bind_method("_camera_moved", &ParallaxBackground::_camera_moved);
    ClassDB::bind_method("set_scroll_offset", &ParallaxBackground::set_scroll_offset);
    ClassDB::bind_method("get_scroll_offset", &ParallaxBackground::get_scroll_offset);
    ClassDB::bind_method("set_scroll_base_offset", &ParallaxBackground::set_scroll_base_offset);
    ClassDB::bind_method("get_scroll_base_offset", &ParallaxBackground::get_scroll_base_offset);
    ClassDB::bind_method("set_scroll_base_scale", &ParallaxBackground::set_scroll_base_scale);
    ClassDB::bind_method("get_scroll_base_scale", &ParallaxBackground::get_scroll_base_scale);
    ClassDB::bind_method("set_limit_begin", &ParallaxBackground::set_limit_begin);
    ClassDB::bind_method("get_limit_begin", &ParallaxBackground::get_limit_begin);
    ClassDB::bind_method("set_limit_end", &ParallaxBackground::set_limit_end);
    ClassDB::bind_method("get_limit_end", &ParallaxBackground::get_limit_end);
    ClassDB::bind_method("set_ignore_camera_zoom", &ParallaxBackground::set_ignore_camera_zoom);
    ClassDB::bind_method("is_ignore_camera_zoom", &ParallaxBackground::is_ignore_camera_zoom);

    const StringName cls = "ParallaxBackground";
    ClassDB::add_property_group(cls, "Scroll", "scroll_");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_offset"), "set_scroll_offset", "get_scroll_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_base_offset"), "set_scroll_base_offset",
                          "get_scroll_base_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_base_scale"), "set_scroll_base_scale",
                          "get_scroll_base_scale");
    // The limit accessors carry no scroll prefix, unlike the property names, which share the
    // prefix given to the group.
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_limit_begin"), "set_limit_begin",
                          "get_limit_begin");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scroll_limit_end"), "set_limit_end", "get_limit_end");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_ignore_camera_zoom"), "set_ignore_camera_zoom",
                          "is_ignore_camera_zoom");
}
