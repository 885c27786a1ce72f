#include "modules/navigation/register_types.h"

#include "core/object/class_db.h"
#include "modules/navigation/vexel_navigation_server.h"

void register_navigation_types() {
    ClassDB::register_virtual_class<VexelNavigationServer>();
    NavigationServer::set_create_callback(VexelNavigationServer::create_func);
}

void unregister_navigation_types() {}
