#include "servers/physics_2d_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

Physics2DServer *Physics2DServer::singleton = nullptr;

void Physics2DServer::_bind_methods() {
    ClassDB::bind_method("space_create", &Physics2DServer::space_create);
    ClassDB::bind_method("space_set_active", &Physics2DServer::space_set_active);
    ClassDB::bind_method("space_is_active", &Physics2DServer::space_is_active);
    ClassDB::bind_method("free_rid", &Physics2DServer::free);
    ClassDB::bind_method("set_active", &Physics2DServer::set_active);
}

Physics2DServer::Physics2DServer() {
    singleton = this;
}

Physics2DServer::~Physics2DServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}

const String Physics2DServerManager::setting_property_name = "physics/2d/physics_engine";
