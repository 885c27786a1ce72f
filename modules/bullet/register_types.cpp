#include "modules/bullet/register_types.h"

#include "core/config/project_settings.h"
#include "modules/bullet/bullet_physics_server.h"

// The server's classes are registered by its factory, on first use: a project on another 3D server
// never sees them.
void register_bullet_types() {
    PhysicsServerManager::register_server("Bullet", &BulletPhysicsServer::create_func);
    PhysicsServerManager::set_default_server("Bullet", 1);

    if (ProjectSettings::get_singleton()) {
        GLOBAL_DEF("physics/3d/active_soft_world", true);
        ProjectSettings::get_singleton()->set_custom_property_info(
                "physics/3d/active_soft_world", PropertyInfo(Variant::BOOL, "physics/3d/active_soft_world"));
    }
}

void unregister_bullet_types() {}
