/*
 * Runs 2D navigation calls on the 3D server. A call fetches the NavigationServer singleton, turns
 * its 2D points into 3D ones, runs the matching 3D method and drops y from any point that comes
 * back. The object holds no maps, regions or agents, so its only state is the static singleton
 * pointer, and an RID got here is the 3D server's own. Control flows the other way for one thing:
 * the constructor connects to the 3D server's "map_changed", and _emit_map_changed sends it on.
 * The 3D server therefore has to be built first.
 */
#include "servers/navigation_2d_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/io/resource.h"
#include "servers/navigation_server.h"

Navigation2DServer *Navigation2DServer::singleton = nullptr;

// Every operation reads the 3D server at the moment of the call; without one it reports and gives
// the neutral value.
#define NS_OR_FAIL() \
    NavigationServer *ns = NavigationServer::get_singleton(); \
    ERR_FAIL_COND(!ns)
// Both macros declare the local ns that the rest of the method uses, so they cannot be wrapped in
// a block of their own. Use one of them once per method, as a statement at the top of its body.
// This variant is for methods that return a value; m_retval is what the caller gets when there is
// no 3D server.
#define NS_OR_FAIL_V(m_retval) \
    NavigationServer *ns = NavigationServer::get_singleton(); \
    ERR_FAIL_COND_V(!ns, m_retval)

// Builds the 3D placement from the rotation, scale and origin read out of the 2D transform. The
// origin follows the point rule, so (5, 7) becomes (5, 0, 7).
Transform Navigation2DServer::transform2d_to_transform(const Transform2D &p_transform) {
    const real_t angle = p_transform.get_rotation();
    const Vector2 scale = p_transform.get_scale();
    // The axis points down because 2D y becomes 3D z. A 2D quarter turn takes (1, 0) to (0, 1),
    // which must be (1, 0, 0) to (0, 0, 1) in 3D; a turn by the same angle about +y would give (0,
    // 0, -1) instead.
    Basis basis = Basis().rotated(Vector3(0, -1, 0), angle);
    // The zero flattens whatever height a point had. With no rotation, scale (2, 2) and origin (5,
    // 7), the vertex (1, 3, 2) lands at (2 + 5, 0, 4 + 7) = (7, 0, 11). It also makes the
    // determinant zero, so the resulting basis has no inverse.
    basis.scale(Vector3(scale.x, 0, scale.y));
    const Vector2 origin = p_transform.get_origin();
    return Transform(basis, Vector3(origin.x, 0, origin.y));
}

Array Navigation2DServer::get_maps() const {
    NS_OR_FAIL_V(Array());
    return ns->get_maps();
}

// The RID comes straight from the 3D server and works on either server. It is null when there is
// no 3D server.
RID Navigation2DServer::map_create() const {
    NS_OR_FAIL_V(RID());
    return ns->map_create();
}

// The setters can be const because they change the 3D server through ns and nothing in this
// object.
void Navigation2DServer::map_set_active(RID p_map, bool p_active) const {
    NS_OR_FAIL();
    ns->map_set_active(p_map, p_active);
}

bool Navigation2DServer::map_is_active(RID p_map) const {
    NS_OR_FAIL_V(false);
    return ns->map_is_active(p_map);
}

// Lengths are passed on unscaled, and so are coordinates: the 2D points (0, 0) and (100, 0) are
// 100 apart in 3D too. Cell sizes, margins, radii, distances and speeds are therefore given in 2D
// units.
void Navigation2DServer::map_set_cell_size(RID p_map, float p_cell_size) const {
    NS_OR_FAIL();
    ns->map_set_cell_size(p_map, p_cell_size);
}

// A result of 0 can also mean that there is no 3D server, or that the fallback one is running, so
// check it before dividing by it.
float Navigation2DServer::map_get_cell_size(RID p_map) const {
    NS_OR_FAIL_V(0);
    return ns->map_get_cell_size(p_map);
}

// Passed on although 2D points have no height, because the RID names a 3D map that has this
// setting.
void Navigation2DServer::map_set_cell_height(RID p_map, float p_cell_height) const {
    NS_OR_FAIL();
    ns->map_set_cell_height(p_map, p_cell_height);
}

float Navigation2DServer::map_get_cell_height(RID p_map) const {
    NS_OR_FAIL_V(0);
    return ns->map_get_cell_height(p_map);
}

void Navigation2DServer::map_set_edge_connection_margin(RID p_map, float p_margin) const {
    NS_OR_FAIL();
    ns->map_set_edge_connection_margin(p_map, p_margin);
}

float Navigation2DServer::map_get_edge_connection_margin(RID p_map) const {
    NS_OR_FAIL_V(0);
    return ns->map_get_edge_connection_margin(p_map);
}

// Asks for the path between the two points placed in the plane, then projects it point by point.
// The result has as many points as the 3D path, in the same order. An empty 3D path gives an empty
// result, and so does a missing server.
Vector<Vector2> Navigation2DServer::map_get_path(RID p_map, Vector2 p_origin, Vector2 p_destination, bool p_optimize,
                                                 uint32_t p_navigation_layers) const {
    NS_OR_FAIL_V(Vector<Vector2>());
    const Vector<Vector3> path = ns->map_get_path(p_map, vector2_to_vector3(p_origin),
                                                  vector2_to_vector3(p_destination), p_optimize, p_navigation_layers);
    Vector<Vector2> path_2d;
    // If the array cannot be sized, the whole path is given up and an empty one returned, rather
    // than writing past the end of the storage in the loop below.
    ERR_FAIL_COND_V(path_2d.resize(path.size()) != OK, Vector<Vector2>());
    // Taken after the resize, which may move the storage.
    Vector2 *w = path_2d.ptrw();
    for (int i = 0; i < path.size(); i++) {
        // Height is dropped, not folded into the 2D point: (3, 2, 4) becomes (3, 4). Points that
        // differ only in y would become equal.
        w[i] = vector3_to_vector2(path[i]);
    }
    return path_2d;
}

// The zero vector is also the answer when there is no 3D server, so (0, 0) alone does not prove
// that a point was found at the origin.
Vector2 Navigation2DServer::map_get_closest_point(RID p_map, const Vector2 &p_point) const {
    NS_OR_FAIL_V(Vector2());
    return vector3_to_vector2(ns->map_get_closest_point(p_map, vector2_to_vector3(p_point)));
}

// A null RID has to be expected: it is the answer without a 3D server and also the fallback
// server's answer.
RID Navigation2DServer::map_get_closest_point_owner(RID p_map, const Vector2 &p_point) const {
    NS_OR_FAIL_V(RID());
    return ns->map_get_closest_point_owner(p_map, vector2_to_vector3(p_point));
}

Array Navigation2DServer::map_get_regions(RID p_map) const {
    NS_OR_FAIL_V(Array());
    return ns->map_get_regions(p_map);
}

Array Navigation2DServer::map_get_agents(RID p_map) const {
    NS_OR_FAIL_V(Array());
    return ns->map_get_agents(p_map);
}

// The 3D server's setters may be queued, so call this when a query must see a change made just
// before it, such as a region moved by region_set_transform and then a path asked for in the same
// step.
void Navigation2DServer::map_force_update(RID p_map) {
    NS_OR_FAIL();
    ns->map_force_update(p_map);
}

RID Navigation2DServer::region_create() const {
    NS_OR_FAIL_V(RID());
    return ns->region_create();
}

void Navigation2DServer::region_set_enter_cost(RID p_region, float p_enter_cost) const {
    NS_OR_FAIL();
    ns->region_set_enter_cost(p_region, p_enter_cost);
}

float Navigation2DServer::region_get_enter_cost(RID p_region) const {
    NS_OR_FAIL_V(0);
    return ns->region_get_enter_cost(p_region);
}

void Navigation2DServer::region_set_travel_cost(RID p_region, float p_travel_cost) const {
    NS_OR_FAIL();
    ns->region_set_travel_cost(p_region, p_travel_cost);
}

float Navigation2DServer::region_get_travel_cost(RID p_region) const {
    NS_OR_FAIL_V(0);
    return ns->region_get_travel_cost(p_region);
}

// False means either that the region does not own the point or that no server could be asked.
bool Navigation2DServer::region_owns_point(RID p_region, const Vector2 &p_point) const {
    NS_OR_FAIL_V(false);
    return ns->region_owns_point(p_region, vector2_to_vector3(p_point));
}

void Navigation2DServer::region_set_map(RID p_region, RID p_map) const {
    NS_OR_FAIL();
    ns->region_set_map(p_region, p_map);
}

RID Navigation2DServer::region_get_map(RID p_region) const {
    NS_OR_FAIL_V(RID());
    return ns->region_get_map(p_region);
}

void Navigation2DServer::region_set_navigation_layers(RID p_region, uint32_t p_navigation_layers) const {
    NS_OR_FAIL();
    ns->region_set_navigation_layers(p_region, p_navigation_layers);
}

uint32_t Navigation2DServer::region_get_navigation_layers(RID p_region) const {
    NS_OR_FAIL_V(0);
    return ns->region_get_navigation_layers(p_region);
}

// The region's mesh is flattened by the converted transform, so vertices with a height still end
// up in the plane where 2D queries are placed.
void Navigation2DServer::region_set_transform(RID p_region, Transform2D p_transform) const {
    NS_OR_FAIL();
    ns->region_set_transform(p_region, transform2d_to_transform(p_transform));
}

// Works in two stages: get the 3D mesh out of the polygon resource, then give it to the 3D server
// by method name. Both calls are dynamic, since neither NavigationPolygon nor NavigationMesh is a
// complete type here.
void Navigation2DServer::region_set_navpoly(RID p_region, Ref<Resource> p_navigation_polygon) const {
    NS_OR_FAIL();
    Variant mesh; // nil: no mesh
    if (p_navigation_polygon.is_valid()) {
        // Checked before the region is touched, so a resource of the wrong class leaves the
        // region's present mesh in place. Only a null polygon clears it.
        ERR_FAIL_COND_MSG(!p_navigation_polygon->is_class("NavigationPolygon"),
                          "The resource given as navigation polygon is not a NavigationPolygon.");
        mesh = p_navigation_polygon->call("get_mesh");
    }
    // The call takes pointers to Variants, so the RID needs a named Variant that outlives the
    // call. The order in args is the parameter order of region_set_navmesh: region first, then
    // mesh.
    const Variant region = p_region;
    const Variant *args[2] = {&region, &mesh};
    // Filled in by the call below and the only sign of failure looked at, as the returned value is
    // discarded. A wrong argument type, for example, is reported, while a missing method is
    // accepted.
    Variant::CallError error;
    (void)ns->call("region_set_navmesh", args, 2, error);
    // The fallback server keeps no regions and has no such method: nothing to hand over then.
    ERR_FAIL_COND(error.error != Variant::CallError::CALL_OK &&
                  error.error != Variant::CallError::CALL_ERROR_INVALID_METHOD);
}

// Gives 0 without a server, so a loop over the count simply does not run.
int Navigation2DServer::region_get_connections_count(RID p_region) const {
    NS_OR_FAIL_V(0);
    return ns->region_get_connections_count(p_region);
}

// The start and end of a pathway are fetched by separate calls, so pass the same region and
// connection id to both to get one segment.
Vector2 Navigation2DServer::region_get_connection_pathway_start(RID p_region, int p_connection_id) const {
    NS_OR_FAIL_V(Vector2());
    return vector3_to_vector2(ns->region_get_connection_pathway_start(p_region, p_connection_id));
}

Vector2 Navigation2DServer::region_get_connection_pathway_end(RID p_region, int p_connection_id) const {
    NS_OR_FAIL_V(Vector2());
    return vector3_to_vector2(ns->region_get_connection_pathway_end(p_region, p_connection_id));
}

// The agent is told to ignore y before its RID is handed out, so no caller can configure or place
// it ahead of that request. With the fallback server the RID is null and the second call does
// nothing.
RID Navigation2DServer::agent_create() const {
    NS_OR_FAIL_V(RID());
    const RID agent = ns->agent_create();
    ns->agent_set_ignore_y(agent, true);
    return agent;
}

void Navigation2DServer::agent_set_map(RID p_agent, RID p_map) const {
    NS_OR_FAIL();
    ns->agent_set_map(p_agent, p_map);
}

// A null RID can mean that there is no 3D server, not only that the agent is on no map.
RID Navigation2DServer::agent_get_map(RID p_agent) const {
    NS_OR_FAIL_V(RID());
    return ns->agent_get_map(p_agent);
}

void Navigation2DServer::agent_set_neighbor_dist(RID p_agent, float p_dist) const {
    NS_OR_FAIL();
    ns->agent_set_neighbor_dist(p_agent, p_dist);
}

void Navigation2DServer::agent_set_max_neighbors(RID p_agent, int p_count) const {
    NS_OR_FAIL();
    ns->agent_set_max_neighbors(p_agent, p_count);
}

void Navigation2DServer::agent_set_time_horizon(RID p_agent, float p_time) const {
    NS_OR_FAIL();
    ns->agent_set_time_horizon(p_agent, p_time);
}

void Navigation2DServer::agent_set_radius(RID p_agent, float p_radius) const {
    NS_OR_FAIL();
    ns->agent_set_radius(p_agent, p_radius);
}

void Navigation2DServer::agent_set_max_speed(RID p_agent, float p_max_speed) const {
    NS_OR_FAIL();
    ns->agent_set_max_speed(p_agent, p_max_speed);
}

// A velocity can use the point conversion because that conversion adds no offset. (30, -40)
// becomes (30, 0, -40) and the speed stays 50, so it compares directly with the value given to
// agent_set_max_speed.
void Navigation2DServer::agent_set_velocity(RID p_agent, Vector2 p_velocity) const {
    NS_OR_FAIL();
    ns->agent_set_velocity(p_agent, vector2_to_vector3(p_velocity));
}

void Navigation2DServer::agent_set_target_velocity(RID p_agent, Vector2 p_velocity) const {
    NS_OR_FAIL();
    ns->agent_set_target_velocity(p_agent, vector2_to_vector3(p_velocity));
}

void Navigation2DServer::agent_set_position(RID p_agent, Vector2 p_position) const {
    NS_OR_FAIL();
    ns->agent_set_position(p_agent, vector2_to_vector3(p_position));
}

// Undoes or repeats the choice made in agent_create. As it is left out of _bind_methods, only C++
// code can reach it by this route.
void Navigation2DServer::agent_set_ignore_y(RID p_agent, bool p_ignore) const {
    NS_OR_FAIL();
    ns->agent_set_ignore_y(p_agent, p_ignore);
}

// The 3D server answers relative to the previous call for the agent, and both servers ask about
// the same agent. Two pollers, one on each server, would therefore share a single answer.
bool Navigation2DServer::agent_is_map_changed(RID p_agent) const {
    NS_OR_FAIL_V(false);
    return ns->agent_is_map_changed(p_agent);
}

// The receiver is called by the 3D server directly, not through this class, so there is no point
// at which the velocity could be turned into a Vector2.
void Navigation2DServer::agent_set_callback(RID p_agent, Object *p_receiver, StringName p_method,
                                            Variant p_userdata) const {
    NS_OR_FAIL();
    ns->agent_set_callback(p_agent, p_receiver, p_method, p_userdata);
}

// Takes maps, regions and agents alike, leaving the 3D server to find out which kind the RID is.
// Nothing is kept here for the RID, so there is nothing else to release.
void Navigation2DServer::free(RID p_object) const {
    NS_OR_FAIL();
    ns->free(p_object);
}

// Target of the connection made in the constructor. The RID needs no translation, so listeners can
// use it with either server.
void Navigation2DServer::_emit_map_changed(RID p_map) {
    (void)emit_signal("map_changed", p_map); // failed targets are reported by the emission
}

// Makes the methods callable by name. The strings are what scripts and dynamic calls use, so
// changing one breaks those callers without a compile error.
void Navigation2DServer::_bind_methods() {
    ClassDB::bind_method("get_maps", &Navigation2DServer::get_maps);
    ClassDB::bind_method("map_create", &Navigation2DServer::map_create);
    ClassDB::bind_method("map_set_active", &Navigation2DServer::map_set_active);
    ClassDB::bind_method("map_is_active", &Navigation2DServer::map_is_active);
    ClassDB::bind_method("map_set_cell_size", &Navigation2DServer::map_set_cell_size);
    ClassDB::bind_method("map_get_cell_size", &Navigation2DServer::map_get_cell_size);
    ClassDB::bind_method("map_set_cell_height", &Navigation2DServer::map_set_cell_height);
    ClassDB::bind_method("map_get_cell_height", &Navigation2DServer::map_get_cell_height);
    ClassDB::bind_method("map_set_edge_connection_margin", &Navigation2DServer::map_set_edge_connection_margin);
    ClassDB::bind_method("map_get_edge_connection_margin", &Navigation2DServer::map_get_edge_connection_margin);
    // The trailing 1 is the default for the last parameter, p_navigation_layers. It is separate
    // from the C++ default in the class declaration, so change the two together.
    ClassDB::bind_method("map_get_path", &Navigation2DServer::map_get_path, 1);
    ClassDB::bind_method("map_get_closest_point", &Navigation2DServer::map_get_closest_point);
    ClassDB::bind_method("map_get_closest_point_owner", &Navigation2DServer::map_get_closest_point_owner);
    ClassDB::bind_method("map_get_regions", &Navigation2DServer::map_get_regions);
    ClassDB::bind_method("map_get_agents", &Navigation2DServer::map_get_agents);
    ClassDB::bind_method("map_force_update", &Navigation2DServer::map_force_update);
    ClassDB::bind_method("region_create", &Navigation2DServer::region_create);
    ClassDB::bind_method("region_set_enter_cost", &Navigation2DServer::region_set_enter_cost);
    ClassDB::bind_method("region_get_enter_cost", &Navigation2DServer::region_get_enter_cost);
    ClassDB::bind_method("region_set_travel_cost", &Navigation2DServer::region_set_travel_cost);
    ClassDB::bind_method("region_get_travel_cost", &Navigation2DServer::region_get_travel_cost);
    ClassDB::bind_method("region_owns_point", &Navigation2DServer::region_owns_point);
    ClassDB::bind_method("region_set_map", &Navigation2DServer::region_set_map);
    ClassDB::bind_method("region_get_map", &Navigation2DServer::region_get_map);
    ClassDB::bind_method("region_set_navigation_layers", &Navigation2DServer::region_set_navigation_layers);
    ClassDB::bind_method("region_get_navigation_layers", &Navigation2DServer::region_get_navigation_layers);
    ClassDB::bind_method("region_set_transform", &Navigation2DServer::region_set_transform);
    ClassDB::bind_method("region_set_navpoly", &Navigation2DServer::region_set_navpoly);
    ClassDB::bind_method("region_get_connections_count", &Navigation2DServer::region_get_connections_count);
    ClassDB::bind_method("region_get_connection_pathway_start",
                         &Navigation2DServer::region_get_connection_pathway_start);
    ClassDB::bind_method("region_get_connection_pathway_end", &Navigation2DServer::region_get_connection_pathway_end);
    ClassDB::bind_method("agent_create", &Navigation2DServer::agent_create);
    ClassDB::bind_method("agent_set_map", &Navigation2DServer::agent_set_map);
    ClassDB::bind_method("agent_get_map", &Navigation2DServer::agent_get_map);
    ClassDB::bind_method("agent_set_neighbor_dist", &Navigation2DServer::agent_set_neighbor_dist);
    ClassDB::bind_method("agent_set_max_neighbors", &Navigation2DServer::agent_set_max_neighbors);
    ClassDB::bind_method("agent_set_time_horizon", &Navigation2DServer::agent_set_time_horizon);
    ClassDB::bind_method("agent_set_radius", &Navigation2DServer::agent_set_radius);
    ClassDB::bind_method("agent_set_max_speed", &Navigation2DServer::agent_set_max_speed);
    ClassDB::bind_method("agent_set_velocity", &Navigation2DServer::agent_set_velocity);
    ClassDB::bind_method("agent_set_target_velocity", &Navigation2DServer::agent_set_target_velocity);
    ClassDB::bind_method("agent_set_position", &Navigation2DServer::agent_set_position);
    ClassDB::bind_method("agent_is_map_changed", &Navigation2DServer::agent_is_map_changed);
    ClassDB::bind_method("agent_set_callback", &Navigation2DServer::agent_set_callback, Variant());
    ClassDB::bind_method("free_rid", &Navigation2DServer::free);
    // Must stay bound under exactly this name: the constructor connects by the string, and without
    // the binding "map_changed" could not be delivered to this object.
    ClassDB::bind_method("_emit_map_changed", &Navigation2DServer::_emit_map_changed);
    ClassDB::add_signal(get_class_static(), MethodInfo("map_changed", PropertyInfo(Variant::_RID, "map")));
}

// The newest instance becomes the singleton, even if another one is alive.
Navigation2DServer::Navigation2DServer() {
    singleton = this;
    // Checked after the singleton is set, so a failure here costs only the signal relay. The
    // connection is tried just this once: a 3D server created later gets the forwarded calls, but
    // its "map_changed" does not arrive here.
    ERR_FAIL_COND_MSG(!NavigationServer::get_singleton(),
                      "The NavigationServer singleton should be initialized before the Navigation2DServer one.");
    (void)NavigationServer::get_singleton()->connect("map_changed", this, "_emit_map_changed");
}

// Clears the pointer only if it still points here, so destroying an older instance does not take
// the singleton away from a newer one.
Navigation2DServer::~Navigation2DServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
