/*
 * Ties a 3D world's lifetime to the objects it needs in the physics, visual and navigation
 * servers. The constructor reads the project settings, creates and configures each server object
 * through the RID just obtained, and last allocates the notifier index. The destructor hands the
 * RIDs back to whichever servers still exist. In between, the setters forward environment changes
 * to the scenario. Servers may be absent, but ProjectSettings must already exist when a World is
 * built.
 */
#include "scene/resources/world.h"

#include "core/config/project_settings.h"
#include "scene/3d/visibility_notifier.h"
#include "servers/navigation_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

namespace {

// Defines the setting with its default when the project lacks it (not needing a restart) and
// returns its current value.
Variant world_setting(const char *p_name, const Variant &p_default) {
    return _GLOBAL_DEF(p_name, p_default, false);
}

// Gives the damping setting an editing range from -1 to 100 in steps of 0.001, where or_greater
// also admits values such as 250. The constructor passes on whatever value the setting holds.
void describe_damp_setting(const char *p_name) {
    ProjectSettings::get_singleton()->set_custom_property_info(
            p_name, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"));
}

} // namespace

// The settings are read outside the server checks, so a World built without servers still
// registers the defaults it uses.
World::World() {
    PhysicsServer *physics = PhysicsServer::get_singleton();
    VisualServer *visual = VisualServer::get_singleton();
    NavigationServer *navigation = NavigationServer::get_singleton();

    // The values go to the servers as the settings hold them (an integer gravity stays an
    // integer); a world made without a server gets null RIDs for what that server would own.
    const Variant gravity = world_setting("physics/3d/default_gravity", 9.8);
    const Variant gravity_vector = world_setting("physics/3d/default_gravity_vector", Vector3(0, -1, 0));
    const Variant linear_damp = world_setting("physics/3d/default_linear_damp", 0.1);
    describe_damp_setting("physics/3d/default_linear_damp");
    const Variant angular_damp = world_setting("physics/3d/default_angular_damp", 0.1);
    describe_damp_setting("physics/3d/default_angular_damp");
    if (physics) {
        space = physics->space_create();
    }
    if (visual) {
        scenario = visual->scenario_create();
    }
    if (physics) {
        physics->space_set_active(space, true);
        // The space's own RID stands where an area is expected, so these values become the
        // defaults of the whole space instead of belonging to a separate area.
        physics->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, gravity);
        physics->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, gravity_vector);
        physics->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, linear_damp);
        physics->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP, angular_damp);
    }

    const Variant map_up = world_setting("navigation/3d/default_map_up", Vector3(0, 1, 0));
    const Variant cell_size = world_setting("navigation/3d/default_cell_size", 0.25);
    const Variant cell_height = world_setting("navigation/3d/default_cell_height", 0.25);
    const Variant edge_margin = world_setting("navigation/3d/default_edge_connection_margin", 0.25);
    if (navigation) {
        navigation_map = navigation->map_create();
        navigation->map_set_active(navigation_map, true);
        navigation->map_set_up(navigation_map, map_up);
        navigation->map_set_cell_size(navigation_map, float(cell_size));
        navigation->map_set_cell_height(navigation_map, float(cell_height));
        navigation->map_set_edge_connection_margin(navigation_map, float(edge_margin));
    }

    // Made whether or not the servers exist, so code that registers with the index needs no null
    // check.
    notifier_index = memnew(WorldNotifierIndex);
}

// Each release asks for the singleton again, since a server present at construction may be gone by
// now, and tests the RID, since a server present now may have been absent then.
World::~World() {
    if (PhysicsServer::get_singleton() && space.is_valid()) {
        PhysicsServer::get_singleton()->free(space);
    }
    if (VisualServer::get_singleton() && scenario.is_valid()) {
        VisualServer::get_singleton()->free(scenario);
    }
    if (NavigationServer::get_singleton() && navigation_map.is_valid()) {
        NavigationServer::get_singleton()->free(navigation_map);
    }
    // Cameras and notifiers still registered get no exit call: the world is going.
    memdelete(notifier_index);
    notifier_index = nullptr;
    // The environments are let go only after the scenario is freed, so this world holds them for
    // as long as the scenario can refer to them.
    fallback_environment.unref();
    environment.unref();
}

void World::set_environment(const Ref<Resource> &p_environment) {
    // References are compared, not contents: editing the held environment and setting it again
    // emits nothing here.
    if (environment == p_environment) {
        return;
    }
    // Stored before the server call and the signal, so a listener that calls get_environment sees
    // the new value. Without a visual server the change is still kept and announced.
    environment = p_environment;
    if (VisualServer::get_singleton()) {
        VisualServer::get_singleton()->scenario_set_environment(scenario,
                                                                environment.is_valid() ? environment->get_rid() : RID());
    }
    emit_changed();
}

void World::set_fallback_environment(const Ref<Resource> &p_environment) {
    if (fallback_environment == p_environment) {
        return;
    }
    fallback_environment = p_environment;
    if (VisualServer::get_singleton()) {
        VisualServer::get_singleton()->scenario_set_fallback_environment(
                scenario, fallback_environment.is_valid() ? fallback_environment->get_rid() : RID());
    }
    emit_changed();
}

PhysicsDirectSpaceState *World::get_direct_space_state() {
    ERR_FAIL_NULL_V(PhysicsServer::get_singleton(), nullptr);
    return PhysicsServer::get_singleton()->space_get_direct_state(space);
}

void World::_bind_methods() {
    ClassDB::bind_method("get_space", &World::get_space);
    ClassDB::bind_method("get_scenario", &World::get_scenario);
    ClassDB::bind_method("get_navigation_map", &World::get_navigation_map);
    ClassDB::bind_method("set_environment", &World::set_environment);
    ClassDB::bind_method("get_environment", &World::get_environment);
    ClassDB::bind_method("set_fallback_environment", &World::set_fallback_environment);
    ClassDB::bind_method("get_fallback_environment", &World::get_fallback_environment);
    ClassDB::bind_method("get_direct_space_state", &World::get_direct_space_state);

    const StringName world = "World";
    ClassDB::add_property(world,
                          PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
                          "set_environment", "get_environment");
    ClassDB::add_property(
            world, PropertyInfo(Variant::OBJECT, "fallback_environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
            "set_fallback_environment", "get_fallback_environment");
    // The remaining four properties have no bound setter, and their usage flags of 0 keep them out
    // of saved files and the inspector: they are runtime handles that mean nothing in another run.
    ClassDB::add_property(world, PropertyInfo(Variant::_RID, "space", PROPERTY_HINT_NONE, "", 0), "", "get_space");
    ClassDB::add_property(world, PropertyInfo(Variant::_RID, "scenario", PROPERTY_HINT_NONE, "", 0), "",
                          "get_scenario");
    ClassDB::add_property(world, PropertyInfo(Variant::_RID, "navigation_map", PROPERTY_HINT_NONE, "", 0), "",
                          "get_navigation_map");
    ClassDB::add_property(world,
                          PropertyInfo(Variant::OBJECT, "direct_space_state", PROPERTY_HINT_RESOURCE_TYPE,
                                       "PhysicsDirectSpaceState", 0),
                          "", "get_direct_space_state");
}
