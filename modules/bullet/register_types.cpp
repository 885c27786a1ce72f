#include "modules/bullet/register_types.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "modules/bullet/bullet_physics_server.h"

void register_bullet_types() {
    PhysicsServerManager::register_server("Bullet", &BulletPhysicsServer::create_func);
    PhysicsServerManager::set_default_server("Bullet", 1);

    if (ProjectSettings::get_singleton()) {
        GLOBAL_DEF("physics/3d/active_soft_world", true);
        ProjectSettings::get_singleton()->set_custom_property_info(
                "physics/3d/active_soft_world", PropertyInfo(Variant::BOOL, "physics/3d/active_soft_world"));
    }

    ClassDB::register_virtual_class<BulletPhysicsServer>();
    ClassDB::register_virtual_class<BulletPhysicsDirectBodyState>();
    ClassDB::register_virtual_class<BulletPhysicsDirectSpaceState>();
}

void unregister_bullet_types() {}
