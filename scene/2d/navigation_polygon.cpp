#include "scene/2d/navigation_polygon.h"

#include "core/object/class_db.h"

void NavigationPolygon::_bind_methods() {
    ClassDB::bind_method("set_vertices", &NavigationPolygon::set_vertices);
    ClassDB::bind_method("get_vertices", &NavigationPolygon::get_vertices);
    ClassDB::bind_method("_set_polygons", &NavigationPolygon::_set_polygons);
    ClassDB::bind_method("_get_polygons", &NavigationPolygon::_get_polygons);
    const StringName polygon_class = "NavigationPolygon";
    ClassDB::add_property(polygon_class,
                          PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "vertices", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR),
                          "set_vertices", "get_vertices");
    ClassDB::add_property(polygon_class,
                          PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "_set_polygons", "_get_polygons");
}
