#include "servers/navigation_2d_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "servers/navigation_server.h"

Navigation2DServer *Navigation2DServer::singleton = nullptr;

void Navigation2DServer::_bind_methods() {
    ClassDB::bind_method("map_create", &Navigation2DServer::map_create);
    ClassDB::bind_method("map_set_active", &Navigation2DServer::map_set_active);
    ClassDB::bind_method("map_is_active", &Navigation2DServer::map_is_active);
    ClassDB::bind_method("free_rid", &Navigation2DServer::free);
    ClassDB::bind_method("_emit_map_changed", &Navigation2DServer::_emit_map_changed);
    ClassDB::add_signal(get_class_static(), MethodInfo("map_changed", PropertyInfo(Variant::_RID, "map")));
}

void Navigation2DServer::_emit_map_changed(RID p_map) {
    (void)emit_signal("map_changed", p_map); // failed targets are reported by the emission
}

RID Navigation2DServer::map_create() {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND_V(!server, RID());
    return server->map_create();
}

void Navigation2DServer::map_set_active(RID p_map, bool p_active) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->map_set_active(p_map, p_active);
}

void Navigation2DServer::map_set_cell_size(RID p_map, float p_size) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->map_set_cell_size(p_map, p_size);
}

void Navigation2DServer::map_set_cell_height(RID p_map, float p_height) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->map_set_cell_height(p_map, p_height);
}

void Navigation2DServer::map_set_edge_connection_margin(RID p_map, float p_margin) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->map_set_edge_connection_margin(p_map, p_margin);
}

RID Navigation2DServer::region_create() {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND_V(!server, RID());
    return server->region_create();
}

void Navigation2DServer::region_set_map(RID p_region, RID p_map) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->region_set_map(p_region, p_map);
}

void Navigation2DServer::region_set_navigation_layers(RID p_region, uint32_t p_layers) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->region_set_navigation_layers(p_region, p_layers);
}

void Navigation2DServer::region_set_transform(RID p_region, const Transform2D &p_transform) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    // 2D x stays x, 2D y becomes z; the up axis is kept.
    const Vector2 x_axis = p_transform.elements[0];
    const Vector2 y_axis = p_transform.elements[1];
    const Vector2 origin = p_transform.elements[2];
    const Basis basis(x_axis.x, 0, y_axis.x, 0, 1, 0, x_axis.y, 0, y_axis.y);
    server->region_set_transform(p_region, Transform(basis, Vector3(origin.x, 0, origin.y)));
}

bool Navigation2DServer::map_is_active(RID p_map) const {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND_V(!server, false);
    return server->map_is_active(p_map);
}

void Navigation2DServer::free(RID p_rid) {
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND(!server);
    server->free(p_rid);
}

Navigation2DServer::Navigation2DServer() {
    singleton = this;
    NavigationServer *server = NavigationServer::get_singleton();
    ERR_FAIL_COND_MSG(!server,
                      "The NavigationServer singleton should be initialized before the Navigation2DServer one.");
    (void)server->connect("map_changed", this, "_emit_map_changed");
}

Navigation2DServer::~Navigation2DServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
