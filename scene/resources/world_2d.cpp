#include "scene/resources/world_2d.h"

#include "servers/visual_server.h"

World2D::World2D() {
    if (VisualServer::get_singleton()) {
        canvas = VisualServer::get_singleton()->canvas_create();
    }
}

World2D::~World2D() {
    if (canvas.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(canvas);
    }
}

void World2D::_bind_methods() {
    ClassDB::bind_method("get_canvas", &World2D::get_canvas);
    ClassDB::add_property("World2D", PropertyInfo(Variant::_RID, "canvas", PROPERTY_HINT_NONE, "", 0), "",
                          "get_canvas");
}
