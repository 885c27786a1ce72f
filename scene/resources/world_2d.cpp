#include "scene/resources/world_2d.h"

void World2D::_bind_methods() {
    ClassDB::bind_method("get_canvas", &World2D::get_canvas);
    ClassDB::add_property("World2D", PropertyInfo(Variant::_RID, "canvas", PROPERTY_HINT_NONE, "", 0), "", "get_canvas");
}
