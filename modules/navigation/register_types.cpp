#include "modules/navigation/register_types.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "modules/navigation/navigation_mesh_generator.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "scene/main/node.h"

namespace {

NavigationMeshGenerator *mesh_generator = nullptr; // owned from registration to unregistration

// The interface declares these two over a scene resource it cannot name, so they are bound here,
// where NavigationMesh is known; once per process, as the interface's own bindings are.
void bind_navigation_mesh_methods() {
    if (ClassDB::get_method("NavigationServer", "region_set_navmesh")) {
        return;
    }
    ClassDB::bind_method("region_set_navmesh", &NavigationServer::region_set_navmesh);
    ClassDB::bind_method("region_bake_navmesh", &NavigationServer::region_bake_navmesh);
}

} // namespace

void register_navigation_types() {
    // The server is a NavigationServer to scripts (its class has no name of its own): the methods
    // that take navigation meshes are bound there.
    ClassDB::register_virtual_class<NavigationServer>();
    bind_navigation_mesh_methods();
    NavigationServer::set_create_callback(VexelNavigationServer::create_func);

    ClassDB::register_class<NavigationMeshGenerator>();
    mesh_generator = memnew(NavigationMeshGenerator);
    if (Engine *engine = Engine::get_singleton()) {
        engine->add_singleton(Engine::Singleton("NavigationMeshGenerator", mesh_generator));
    }
}

void unregister_navigation_types() {
    if (!mesh_generator) {
        return;
    }
    if (Engine *engine = Engine::get_singleton()) {
        engine->remove_singleton("NavigationMeshGenerator", mesh_generator);
    }
    memdelete(mesh_generator);
    mesh_generator = nullptr;
}
