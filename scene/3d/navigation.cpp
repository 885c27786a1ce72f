/*
 * Keeps a node's map settings in step with one server map and forwards path and closest-point
 * queries to it. The constructor creates the map and sends the initial settings, later changes go
 * through the setters, and the destructor frees the map. Without a server the setters still store
 * their values, while the queries report an error and return an empty or zero result.
 */
#include "scene/3d/navigation.h"

#include <atomic>

#include "core/object/class_db.h"
#include "servers/navigation_server.h"

// The server exists whenever the engine runs; a node made without one (a tool listing class
// defaults) keeps its values and sends nothing.
static NavigationServer *server() {
    return NavigationServer::get_singleton();
}

void Navigation::set_up_vector(const Vector3 &p_up) {
    // Stored before the server test, so the getter answers the new value even when nothing is
    // sent. The other setters that send to the server keep the same order.
    up = p_up;
    if (server()) {
        server()->map_set_up(map, up);
    }
}

void Navigation::set_cell_size(float p_cell_size) {
    cell_size = p_cell_size;
    if (server()) {
        server()->map_set_cell_size(map, cell_size);
    }
}

void Navigation::set_cell_height(float p_cell_height) {
    cell_height = p_cell_height;
    if (server()) {
        server()->map_set_cell_height(map, cell_height);
    }
}

void Navigation::set_edge_connection_margin(float p_edge_connection_margin) {
    edge_connection_margin = p_edge_connection_margin;
    if (server()) {
        server()->map_set_edge_connection_margin(map, edge_connection_margin);
    }
}

Vector<Vector3> Navigation::get_simple_path(const Vector3 &p_start, const Vector3 &p_end, bool p_optimize) const {
    static std::atomic<bool> warned(false);
    // exchange returns the previous value, so just one caller sees false even if several threads
    // arrive together: the first call gets false and prints, the second gets true and skips. The
    // flag is shared by all Navigation nodes.
    if (!warned.exchange(true)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "This method has been deprecated and will be removed in the future.",
                         "'Navigation' node and 'Navigation.get_simple_path()' are deprecated and will be removed in "
                         "a future version. Use 'NavigationServer.map_get_path()' instead.",
                         ERR_HANDLER_WARNING);
    }
    // Tested after the warning, so the deprecation notice appears even when there is no server to
    // answer.
    ERR_FAIL_NULL_V(server(), Vector<Vector3>());
    // The layers are read at each call, so a changed mask takes effect on the next path without
    // any message to the server.
    return server()->map_get_path(map, p_start, p_end, p_optimize, navigation_layers);
}

Vector3 Navigation::get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to,
                                                 bool p_use_collision) const {
    // The zero vector is also a possible answer, so a caller cannot tell a missing server from a
    // point at the origin by the value alone.
    ERR_FAIL_NULL_V(server(), Vector3());
    return server()->map_get_closest_point_to_segment(map, p_from, p_to, p_use_collision);
}

Vector3 Navigation::get_closest_point(const Vector3 &p_point) const {
    ERR_FAIL_NULL_V(server(), Vector3());
    return server()->map_get_closest_point(map, p_point);
}

Vector3 Navigation::get_closest_point_normal(const Vector3 &p_point) const {
    ERR_FAIL_NULL_V(server(), Vector3());
    return server()->map_get_closest_point_normal(map, p_point);
}

RID Navigation::get_closest_point_owner(const Vector3 &p_point) const {
    ERR_FAIL_NULL_V(server(), RID());
    return server()->map_get_closest_point_owner(map, p_point);
}

void Navigation::_notification(int p_what) {
    // Repeats the activation sent by the constructor, so a map switched off in between through its
    // RID is active again once the node is ready.
    if (p_what == NOTIFICATION_READY) {
        if (server()) {
            server()->map_set_active(map, true);
        }
    }
}

void Navigation::_bind_methods() {
    ClassDB::bind_method("get_rid", &Navigation::get_rid);
    // The trailing value is the default of the last argument for scripts. It repeats the default
    // in the header, so change both together.
    ClassDB::bind_method("get_simple_path", &Navigation::get_simple_path, true);
    ClassDB::bind_method("get_closest_point_to_segment", &Navigation::get_closest_point_to_segment, false);
    ClassDB::bind_method("get_closest_point", &Navigation::get_closest_point);
    ClassDB::bind_method("get_closest_point_normal", &Navigation::get_closest_point_normal);
    ClassDB::bind_method("get_closest_point_owner", &Navigation::get_closest_point_owner);
    ClassDB::bind_method("set_up_vector", &Navigation::set_up_vector);
    ClassDB::bind_method("get_up_vector", &Navigation::get_up_vector);
    ClassDB::bind_method("set_cell_size", &Navigation::set_cell_size);
    ClassDB::bind_method("get_cell_size", &Navigation::get_cell_size);
    ClassDB::bind_method("set_cell_height", &Navigation::set_cell_height);
    ClassDB::bind_method("get_cell_height", &Navigation::get_cell_height);
    ClassDB::bind_method("set_edge_connection_margin", &Navigation::set_edge_connection_margin);
    ClassDB::bind_method("get_edge_connection_margin", &Navigation::get_edge_connection_margin);
    ClassDB::bind_method("set_navigation_layers", &Navigation::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &Navigation::get_navigation_layers);

    const StringName navigation = "Navigation";
    ClassDB::add_signal(navigation, MethodInfo("map_changed", PropertyInfo(Variant::_RID, "map")));
    ClassDB::add_property(navigation, PropertyInfo(Variant::VECTOR3, "up_vector"), "set_up_vector", "get_up_vector");
    ClassDB::add_property(navigation, PropertyInfo(Variant::REAL, "cell_size"), "set_cell_size", "get_cell_size");
    ClassDB::add_property(navigation, PropertyInfo(Variant::REAL, "cell_height"), "set_cell_height", "get_cell_height");
    ClassDB::add_property(navigation, PropertyInfo(Variant::REAL, "edge_connection_margin"),
                          "set_edge_connection_margin", "get_edge_connection_margin");
    ClassDB::add_property(navigation,
                          PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_3D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
}

Navigation::Navigation() {
    NavigationServer *ns = server();
    // Leaves map as an empty RID, which the destructor checks for.
    if (!ns) {
        return;
    }
    map = ns->map_create();
    // The setters have not run yet, so the member defaults are sent here, for example a cell size
    // of 0.25. A new setting held by the server needs a line here as well as in its setter, or the
    // map would differ from the getter until the first set.
    ns->map_set_active(map, true);
    ns->map_set_up(map, up);
    ns->map_set_cell_size(map, cell_size);
    ns->map_set_cell_height(map, cell_height);
    ns->map_set_edge_connection_margin(map, edge_connection_margin);
}

Navigation::~Navigation() {
    // Both tests are needed: the server may be absent when the node is destroyed, and a node
    // constructed without a server has no map to free.
    if (server() && map.is_valid()) {
        server()->free(map);
    }
}
