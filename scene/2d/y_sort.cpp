/*
 * Keeps the y-sort flag of the node's canvas item in step with the node, once at construction and
 * again through the bound setter.
 */
#include "scene/2d/y_sort.h"

#include "core/object/class_db.h"
#include "servers/visual_server.h"

YSort::YSort() {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        // The literal has to agree with the default of sort_enabled, which the getter returns
        // before any setter call.
        vs->canvas_item_set_sort_children_by_y(get_canvas_item(), true);
    }
}

void YSort::set_sort_enabled(bool p_enabled) {
    sort_enabled = p_enabled;
    VisualServer *vs = VisualServer::get_singleton();
    if (vs) {
        vs->canvas_item_set_sort_children_by_y(get_canvas_item(), sort_enabled);
    }
}

void YSort::_bind_methods() {
    ClassDB::bind_method("set_sort_enabled", &YSort::set_sort_enabled);
    ClassDB::bind_method("is_sort_enabled", &YSort::is_sort_enabled);
    ClassDB::add_property_group("YSort", "Sort", "sort_");
    ClassDB::add_property("YSort", PropertyInfo(Variant::BOOL, "sort_enabled"), "set_sort_enabled", "is_sort_enabled");
}
