#include "servers/physics_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

PhysicsServer *PhysicsServer::singleton = nullptr;

void PhysicsServer::_bind_methods() {
    ClassDB::bind_method("space_create", &PhysicsServer::space_create);
    ClassDB::bind_method("space_set_active", &PhysicsServer::space_set_active);
    ClassDB::bind_method("space_is_active", &PhysicsServer::space_is_active);
    ClassDB::bind_method("free_rid", &PhysicsServer::free);
    ClassDB::bind_method("set_active", &PhysicsServer::set_active);
}

PhysicsServer::PhysicsServer() {
    singleton = this;
}

PhysicsServer::~PhysicsServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}

const String PhysicsServerManager::setting_property_name = "physics/3d/physics_engine";
