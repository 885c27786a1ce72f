/*
 * Wraps one map of the navigation server in a scene node. The constructor creates the map and
 * sends it the initial settings, the setters keep a local copy and forward it, and the queries
 * pass straight through to the server. Each use of the server first checks that it exists, so
 * without one the node still stores its settings and its queries return default values.
 */
#include "scene/2d/navigation_2d.h"

#include <atomic>

#include "core/object/class_db.h"
#include "servers/navigation_2d_server.h"

Navigation2D::Navigation2D() {
    Navigation2DServer *server = Navigation2DServer::get_singleton();
    if (!server) {
        return; // a tool or test without servers
    }
    map = server->map_create();
    server->map_set_active(map, true);
    // The field defaults are sent explicitly, so the server's map and this node's getters agree
    // from the start.
    server->map_set_cell_size(map, cell_size);
    server->map_set_edge_connection_margin(map, edge_connection_margin);
}

Navigation2D::~Navigation2D() {
    // The server may already be gone when the node dies, and a node constructed without a server
    // never got a valid map.
    if (Navigation2DServer::get_singleton() && map.is_valid()) {
        Navigation2DServer::get_singleton()->free(map);
    }
}

void Navigation2D::_notification(int p_what) {
    // The constructor has already activated the map; doing it again here turns it back on if
    // something deactivated it through the server in between.
    if (p_what == NOTIFICATION_READY && Navigation2DServer::get_singleton()) {
        Navigation2DServer::get_singleton()->map_set_active(map, true);
    }
}

Vector<Vector2> Navigation2D::get_simple_path(const Vector2 &p_start, const Vector2 &p_end, bool p_optimize) const {
    static std::atomic<bool> warned{false};
    // exchange sets the flag and returns its old value in one atomic step, so when several threads
    // make the first call together, just one of them sees false and prints.
    if (!warned.exchange(true)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "This method has been deprecated and will be removed in the future.",
                         "'Navigation2D' node and 'Navigation2D.get_simple_path()' are deprecated and will be removed "
                         "in a future version. Use 'Navigation2DServer.map_get_path()' instead.",
                         ERR_HANDLER_WARNING);
    }
    if (!Navigation2DServer::get_singleton()) {
        return Vector<Vector2>();
    }
    return Navigation2DServer::get_singleton()->map_get_path(map, p_start, p_end, p_optimize, navigation_layers);
}

Vector2 Navigation2D::get_closest_point(const Vector2 &p_point) const {
    if (!Navigation2DServer::get_singleton()) {
        // The zero vector can also be a real answer, so it does not tell a caller that the server
        // is absent.
        return Vector2();
    }
    return Navigation2DServer::get_singleton()->map_get_closest_point(map, p_point);
}

RID Navigation2D::get_closest_point_owner(const Vector2 &p_point) const {
    if (!Navigation2DServer::get_singleton()) {
        return RID();
    }
    return Navigation2DServer::get_singleton()->map_get_closest_point_owner(map, p_point);
}

void Navigation2D::set_cell_size(float p_cell_size) {
    // Stored before the server check, so get_cell_size returns the new value even without a
    // server.
    cell_size = p_cell_size;
    if (!Navigation2DServer::get_singleton()) {
        return;
    }
    Navigation2DServer::get_singleton()->map_set_cell_size(map, cell_size);
}

void Navigation2D::set_edge_connection_margin(float p_margin) {
    edge_connection_margin = p_margin;
    if (!Navigation2DServer::get_singleton()) {
        return;
    }
    Navigation2DServer::get_singleton()->map_set_edge_connection_margin(map, edge_connection_margin);
}

void Navigation2D::_bind_methods() {
    ClassDB::bind_method("get_rid", &Navigation2D::get_rid);
    // The trailing true is the default for p_optimize and has to stay equal to the one in the
    // header's declaration.
    ClassDB::bind_method("get_simple_path", &Navigation2D::get_simple_path, true);
    ClassDB::bind_method("get_closest_point", &Navigation2D::get_closest_point);
    ClassDB::bind_method("get_closest_point_owner", &Navigation2D::get_closest_point_owner);
    ClassDB::bind_method("set_cell_size", &Navigation2D::set_cell_size);
    ClassDB::bind_method("get_cell_size", &Navigation2D::get_cell_size);
    ClassDB::bind_method("set_edge_connection_margin", &Navigation2D::set_edge_connection_margin);
    ClassDB::bind_method("get_edge_connection_margin", &Navigation2D::get_edge_connection_margin);
    ClassDB::bind_method("set_navigation_layers", &Navigation2D::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &Navigation2D::get_navigation_layers);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "cell_size"), "set_cell_size", "get_cell_size");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "edge_connection_margin"), "set_edge_connection_margin",
                          "get_edge_connection_margin");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_2D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
}
