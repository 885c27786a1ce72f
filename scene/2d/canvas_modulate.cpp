/*
 * Turns canvas and visibility notifications into one on/off step, _apply, which sets the canvas's
 * modulate colour at the visual server and keeps the group membership matching it. set_color sends
 * the colour directly, since membership does not depend on it.
 */
#include "scene/2d/canvas_modulate.h"

#include "core/object/class_db.h"
#include "scene/main/scene_tree.h"
#include "servers/visual_server.h"

StringName CanvasModulate::_group_name() const {
    return StringName("_canvas_modulate_" + itos(int64_t(get_canvas().get_id())));
}

void CanvasModulate::_apply(bool p_active) {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        vs->canvas_set_modulate(get_canvas(), p_active ? color : Color(1, 1, 1, 1));
    }
    // The name is built from the current canvas id, so leaving must happen while get_canvas()
    // still gives the canvas that was joined; otherwise the node would stay in the old group.
    const StringName group = _group_name();
    if (p_active && !is_in_group(group)) {
        add_to_group(group);
    } else if (!p_active && is_in_group(group)) {
        remove_from_group(group);
    }
}

void CanvasModulate::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_CANVAS:
        case NOTIFICATION_EXIT_CANVAS:
            // A hidden node has no tint in force, so its coming or going must not touch the canvas
            // colour, which another modulate node may have set.
            if (is_visible_in_tree()) {
                _apply(p_what == NOTIFICATION_ENTER_CANVAS);
            }
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            _apply(is_visible_in_tree());
            break;
        default:
            break;
    }
}

void CanvasModulate::set_color(const Color &p_color) {
    color = p_color;
    if (is_visible_in_tree()) {
        VisualServer *vs = VisualServer::get_singleton();
        if (vs) {
            vs->canvas_set_modulate(get_canvas(), color);
        }
    }
}

String CanvasModulate::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    if (!is_visible_in_tree() || !is_inside_tree()) {
        return warning;
    }
    List<Node *> nodes;
    get_tree()->get_nodes_in_group(_group_name(), &nodes);
    if (nodes.size() > 1 && !warning.empty()) {
        warning += "\n\n"; // this build has no text of its own for a second modulate node
    }
    return warning;
}

void CanvasModulate::_bind_methods() {
    ClassDB::bind_method("set_color", &CanvasModulate::set_color);
    ClassDB::bind_method("get_color", &CanvasModulate::get_color);
    ClassDB::add_property("CanvasModulate", PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
}
