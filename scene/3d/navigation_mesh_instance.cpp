/*
 * Keeps one server region in step with a node: setters forward their values, and the tree
 * notifications put the region on a map or take it off through _join_map, which records the result
 * in joined_map. A bake passes a heap-allocated request from bake_navigation_mesh to
 * _bake_navigation_mesh, on bake_thread or directly. Either way it ends in a deferred
 * _bake_finished, which installs the mesh and joins the thread. Until that call has run, a
 * threaded bake blocks further requests.
 */
#include "scene/3d/navigation_mesh_instance.h"

#include "core/object/class_db.h"
#include "core/os/os.h"
#include "scene/3d/navigation.h"
#include "scene/resources/world.h"
#include "servers/navigation_server.h"

// The server exists whenever the engine runs; a node made without one (a tool listing class
// defaults) keeps its values and sends nothing.
static NavigationServer *server() {
    return NavigationServer::get_singleton();
}

namespace {

// What a bake job needs; the job deletes it when it ends.
struct BakeRequest {
    NavigationMeshInstance *node = nullptr;
    // Taken on the caller's thread: the job never reads the node's reference, which the main
    // thread may replace while it runs.
    Ref<NavigationMesh> source;
};

} // namespace

// Its callers make sure that the node is in the tree and that navigation has been looked up.
RID NavigationMeshInstance::_map_to_join() const {
    if (navigation) {
        return navigation->get_rid();
    }
    const Ref<World> world = get_world();
    return world.is_valid() ? world->get_navigation_map() : RID();
}

// The way on and off a map; an empty p_map takes the region off. Changes go through here so that
// joined_map tells NOTIFICATION_EXIT_TREE whether there is a map to leave.
void NavigationMeshInstance::_join_map(const RID &p_map) {
    joined_map = p_map;
    if (server()) {
        server()->region_set_map(region, p_map);
    }
}

void NavigationMeshInstance::set_enabled(bool p_enabled) {
    if (enabled == p_enabled) {
        return;
    }
    enabled = p_enabled;
    // Outside the tree the flag alone is stored, and NOTIFICATION_ENTER_TREE acts on it later.
    if (!is_inside_tree()) {
        return;
    }
    if (!enabled) {
        _join_map(RID());
        return;
    }
    _join_map(_map_to_join());
}

void NavigationMeshInstance::set_navigation_layers(uint32_t p_navigation_layers) {
    navigation_layers = p_navigation_layers;
    if (server()) {
        server()->region_set_navigation_layers(region, navigation_layers);
    }
}

void NavigationMeshInstance::set_enter_cost(float p_enter_cost) {
    // Zero passes and is the default; a value such as -0.5 leaves the old cost in place.
    ERR_FAIL_COND_MSG(p_enter_cost < 0.0, "The enter_cost must be positive.");
    enter_cost = p_enter_cost;
    if (server()) {
        server()->region_set_enter_cost(region, enter_cost);
    }
}

void NavigationMeshInstance::set_travel_cost(float p_travel_cost) {
    ERR_FAIL_COND_MSG(p_travel_cost < 0.0, "The travel_cost must be positive.");
    travel_cost = p_travel_cost;
    if (server()) {
        server()->region_set_travel_cost(region, travel_cost);
    }
}

// Swaps the mesh and the owner registration together. The same mesh again does nothing and emits
// no signal, while a null reference clears the node's mesh and is passed on to the region.
void NavigationMeshInstance::set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh) {
    if (p_navmesh == navmesh) {
        return;
    }
    // Done before the assignment, while navmesh still refers to the old mesh.
    if (navmesh.is_valid()) {
        navmesh->unregister_owner(this);
    }
    navmesh = p_navmesh;
    if (navmesh.is_valid()) {
        navmesh->register_owner(this);
    }
    if (server()) {
        server()->region_set_navmesh(region, navmesh);
    }
    (void)emit_signal("navigation_mesh_changed");
}

// The body of the bake, run on bake_thread or called directly. It owns the request and deletes it
// before the long work, after copying out the node and its own reference to the source.
void NavigationMeshInstance::_bake_navigation_mesh(void *p_user) {
    BakeRequest *request = static_cast<BakeRequest *>(p_user);
    NavigationMeshInstance *node = request->node;
    const Ref<NavigationMesh> source = request->source;
    memdelete(request);
    if (source.is_null()) {
        ERR_PRINT("Can't bake the navigation mesh if the `NavigationMesh` resource doesn't exist");
        // An object-typed null: a nil would read as no argument at all.
        node->call_deferred("_bake_finished", Variant(static_cast<Object *>(nullptr)));
        return;
    }
    // The bake writes into a duplicate, so the mesh in use stays unchanged until _bake_finished
    // replaces it.
    Ref<NavigationMesh> copy = source->duplicate();
    if (server()) {
        server()->region_bake_navmesh(copy, node);
    }
    // Deferred even when the bake ran on the caller's thread, so "bake_finished" comes after
    // bake_navigation_mesh has returned.
    node->call_deferred("_bake_finished", copy.ptr());
}

void NavigationMeshInstance::bake_navigation_mesh(bool p_on_thread) {
    // Tested before the request is allocated, so a refusal leaves nothing to free. It also refuses
    // a bake on the caller's thread, and still holds when the job has ended but _bake_finished has
    // not yet joined the thread.
    ERR_FAIL_COND_MSG(bake_thread.is_started(), "Navigation Mesh Bake thread is already baking a Navigation Mesh. "
                                                "Unable to start another bake request.");
    // Each of the three routes below hands the request to the job, so it must not be used or
    // deleted here afterwards.
    BakeRequest *request = memnew(BakeRequest);
    request->node = this;
    request->source = navmesh;
    if (!p_on_thread) {
        _bake_navigation_mesh(request);
        return;
    }
    if (OS::get_singleton() && !OS::get_singleton()->can_use_threads()) {
        WARN_PRINT("NavigationMesh bake 'on_thread' will be disabled as the current OS does not support multiple "
                   "threads.\nAs a fallback the navigation mesh will bake on the main thread which can cause "
                   "framerate issues.");
        _bake_navigation_mesh(request);
        return;
    }
    bake_thread.start(_bake_navigation_mesh, request);
}

void NavigationMeshInstance::_bake_finished(Ref<NavigationMesh> p_navmesh) {
    // Null stands for a bake without a source mesh, and a count of 0 for one that built nothing.
    if (p_navmesh.is_null() || p_navmesh->get_polygon_count() == 0) {
        // Nothing was built: the mesh in use stays, and no one is told the bake succeeded.
        bake_thread.wait_to_finish();
        ERR_FAIL_MSG("Baking the navigation mesh stored no polygons; the current navigation mesh is kept.");
    }
    set_navigation_mesh(p_navmesh);
    // Joined before "bake_finished" is emitted, so its handler can start another bake. A handler
    // of "navigation_mesh_changed", emitted one step earlier, would still be refused after a
    // threaded bake.
    bake_thread.wait_to_finish();
    (void)emit_signal("bake_finished");
}

void NavigationMeshInstance::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_ENTER_TREE: {
        navigation = nullptr;
        // Starts at the node itself and climbs through get_parent_spatial. Each step overwrites
        // navigation, so it ends up null when no ancestor matches.
        for (Spatial *c = this; c; c = c->get_parent_spatial()) {
            navigation = Object::cast_to<Navigation>(c);
            if (navigation) {
                break;
            }
        }
        // The ancestor is remembered for a disabled node too, since set_enabled needs it to join a
        // map later.
        if (enabled) {
            _join_map(_map_to_join());
        }
    } break;
    // Arrives because the constructor asks for transform notifications; without them the region
    // would stay where it was when the node moves.
    case NOTIFICATION_TRANSFORM_CHANGED: {
        if (server()) {
            server()->region_set_transform(region, get_global_transform());
        }
    } break;
    case NOTIFICATION_EXIT_TREE: {
        // A region left on the world's map would go on steering agents after its node is gone.
        if (joined_map.is_valid()) {
            _join_map(RID());
        }
        navigation = nullptr;
    } break;
    }
}

void NavigationMeshInstance::_bind_methods() {
    ClassDB::bind_method("set_navigation_mesh", &NavigationMeshInstance::set_navigation_mesh);
    ClassDB::bind_method("get_navigation_mesh", &NavigationMeshInstance::get_navigation_mesh);
    ClassDB::bind_method("set_enabled", &NavigationMeshInstance::set_enabled);
    ClassDB::bind_method("is_enabled", &NavigationMeshInstance::is_enabled);
    ClassDB::bind_method("set_navigation_layers", &NavigationMeshInstance::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &NavigationMeshInstance::get_navigation_layers);
    ClassDB::bind_method("get_region_rid", &NavigationMeshInstance::get_region_rid);
    ClassDB::bind_method("set_enter_cost", &NavigationMeshInstance::set_enter_cost);
    ClassDB::bind_method("get_enter_cost", &NavigationMeshInstance::get_enter_cost);
    ClassDB::bind_method("set_travel_cost", &NavigationMeshInstance::set_travel_cost);
    ClassDB::bind_method("get_travel_cost", &NavigationMeshInstance::get_travel_cost);
    // The last argument is the default for p_on_thread, the same as in the declaration.
    ClassDB::bind_method("bake_navigation_mesh", &NavigationMeshInstance::bake_navigation_mesh, true);
    // Bound because the bake job reaches it by name through call_deferred.
    ClassDB::bind_method("_bake_finished", &NavigationMeshInstance::_bake_finished);
    ClassDB::bind_method("resource_changed", &NavigationMeshInstance::resource_changed);

    const StringName instance = "NavigationMeshInstance";
    // The property is called "navmesh", while its accessors carry the longer name; both accessor
    // strings have to match the bound methods above.
    ClassDB::add_property(instance,
                          PropertyInfo(Variant::OBJECT, "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"),
                          "set_navigation_mesh", "get_navigation_mesh");
    ClassDB::add_property(instance, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
    ClassDB::add_property(instance, PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_3D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
    ClassDB::add_property(instance, PropertyInfo(Variant::REAL, "enter_cost"), "set_enter_cost", "get_enter_cost");
    ClassDB::add_property(instance, PropertyInfo(Variant::REAL, "travel_cost"), "set_travel_cost", "get_travel_cost");
    ClassDB::add_signal(instance, MethodInfo("navigation_mesh_changed"));
    ClassDB::add_signal(instance, MethodInfo("bake_finished"));
}

NavigationMeshInstance::NavigationMeshInstance() {
    set_notify_transform(true);
    if (NavigationServer *ns = server()) {
        region = ns->region_create();
        // Sends the field defaults, an enter cost of 0 and a travel cost of 1, so that region and
        // node agree from the start.
        ns->region_set_enter_cost(region, enter_cost);
        ns->region_set_travel_cost(region, travel_cost);
    }
}

NavigationMeshInstance::~NavigationMeshInstance() {
    // The bake job reads this node and the scene below it: it has to end before either goes.
    bake_thread.wait_to_finish();
    // The mesh may outlive this node through other references, and must not keep it registered as
    // an owner.
    if (navmesh.is_valid()) {
        navmesh->unregister_owner(this);
    }
    if (server() && region.is_valid()) {
        server()->free(region);
    }
}
