#include "servers/navigation_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

NavigationServer *NavigationServer::singleton = nullptr;
NavigationServer::CreateCallback NavigationServer::create_callback = nullptr;

void NavigationServer::_bind_methods() {
    ClassDB::bind_method("map_create", &NavigationServer::map_create);
    ClassDB::bind_method("map_set_active", &NavigationServer::map_set_active);
    ClassDB::bind_method("map_is_active", &NavigationServer::map_is_active);
    ClassDB::bind_method("free_rid", &NavigationServer::free);
    ClassDB::bind_method("set_active", &NavigationServer::set_active);
    ClassDB::bind_method("process", &NavigationServer::process);
    ClassDB::add_signal(get_class_static(), MethodInfo("map_changed", PropertyInfo(Variant::_RID, "map")));
}

RID NavigationServer::map_create() {
    return maps.make(memnew(Map));
}

void NavigationServer::map_set_active(RID p_map, bool p_active) {
    Map *map = maps.get(p_map);
    ERR_FAIL_COND(!map);
    map->active = p_active;
}

bool NavigationServer::map_is_active(RID p_map) const {
    const Map *map = maps.get(p_map);
    ERR_FAIL_COND_V(!map, false);
    return map->active;
}

void NavigationServer::free(RID p_rid) {
    if (maps.free(p_rid)) {
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

void NavigationServer::process(float p_delta_time) {
    (void)p_delta_time;
    if (!active) {
        return;
    }
    processed_steps++;
}

NavigationServer *NavigationServer::create() {
    ERR_FAIL_COND_V(create_callback == nullptr, nullptr);
    return create_callback();
}

NavigationServer *NavigationServer::create_default() {
    return memnew(NavigationServer);
}

NavigationServer::NavigationServer() {
    singleton = this;
}

NavigationServer::~NavigationServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
