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

Vector<PhysicsServerManager::ClassInfo> PhysicsServerManager::physics_servers;
int PhysicsServerManager::default_server_id = -1;
int PhysicsServerManager::default_server_priority = -1;
const String PhysicsServerManager::setting_property_name = "physics/3d/physics_engine";

void PhysicsServerManager::register_server(const String &p_name, CreatePhysicsServerCallback p_create_callback) {
    ERR_FAIL_COND(!p_create_callback);
    ERR_FAIL_COND(find_server_id(p_name) != -1);
    ClassInfo info;
    info.name = p_name;
    info.create_callback = p_create_callback;
    physics_servers.push_back(info);
}

void PhysicsServerManager::set_default_server(const String &p_name, int p_priority) {
    const int id = find_server_id(p_name);
    ERR_FAIL_COND(id == -1);
    if (default_server_priority < p_priority) {
        default_server_id = id;
        default_server_priority = p_priority;
    }
}

int PhysicsServerManager::find_server_id(const String &p_name) {
    for (int i = 0; i < physics_servers.size(); i++) {
        if (physics_servers[i].name == p_name) {
            return i;
        }
    }
    return -1;
}

int PhysicsServerManager::get_servers_count() {
    return physics_servers.size();
}

String PhysicsServerManager::get_server_name(int p_id) {
    ERR_FAIL_INDEX_V(p_id, physics_servers.size(), "");
    return physics_servers[p_id].name;
}

PhysicsServer *PhysicsServerManager::new_default_server() {
    ERR_FAIL_COND_V(default_server_id == -1, nullptr);
    return physics_servers[default_server_id].create_callback();
}

PhysicsServer *PhysicsServerManager::new_server(const String &p_name) {
    const int id = find_server_id(p_name);
    if (id == -1) {
        return nullptr;
    }
    return physics_servers[id].create_callback();
}

void PhysicsServerManager::clear() {
    physics_servers.clear();
    default_server_id = -1;
    default_server_priority = -1;
}
