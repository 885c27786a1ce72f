#include "scene/2d/light_occluder_2d.h"

#include "core/object/class_db.h"
#include "servers/visual_server.h"

OccluderPolygon2D::OccluderPolygon2D() {
    occ_polygon = VisualServer::get_singleton()->canvas_occluder_polygon_create();
}

OccluderPolygon2D::~OccluderPolygon2D() {
    VisualServer::get_singleton()->free(occ_polygon);
}

void OccluderPolygon2D::set_polygon(const PoolVector<Vector2> &p_polygon) {
    polygon = p_polygon;
    VisualServer::get_singleton()->canvas_occluder_polygon_set_shape(occ_polygon, polygon, closed);
    emit_changed();
}

void OccluderPolygon2D::set_closed(bool p_closed) {
    if (closed == p_closed) {
        return;
    }
    closed = p_closed;
    if (polygon.size()) {
        set_polygon(polygon);
    }
}

void OccluderPolygon2D::_bind_methods() {
    ClassDB::bind_method("set_closed", &OccluderPolygon2D::set_closed);
    ClassDB::bind_method("is_closed", &OccluderPolygon2D::is_closed);
    ClassDB::bind_method("set_polygon", &OccluderPolygon2D::set_polygon);
    ClassDB::bind_method("get_polygon", &OccluderPolygon2D::get_polygon);
    const StringName occluder_class = "OccluderPolygon2D";
    ClassDB::add_property(occluder_class, PropertyInfo(Variant::BOOL, "closed"), "set_closed", "is_closed");
    ClassDB::add_property(occluder_class, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon",
                          "get_polygon");
}
