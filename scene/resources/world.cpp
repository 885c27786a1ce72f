#include "scene/resources/world.h"

#include "servers/visual_server.h"

World::World() {
    if (VisualServer::get_singleton()) {
        scenario = VisualServer::get_singleton()->scenario_create();
    }
}

World::~World() {
    if (scenario.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(scenario);
    }
}

void World::_bind_methods() {
    ClassDB::bind_method("get_scenario", &World::get_scenario);
    ClassDB::bind_method("set_fallback_environment", &World::set_fallback_environment);
    ClassDB::bind_method("get_fallback_environment", &World::get_fallback_environment);
    ClassDB::add_property(
        "World", PropertyInfo(Variant::OBJECT, "fallback_environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
        "set_fallback_environment", "get_fallback_environment");
}
