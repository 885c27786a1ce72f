/*
 * Keeps a server room group alive as long as its node and lets it follow the node from world to
 * world. Construction creates it, the world notifications set or clear its scenario, and
 * destruction frees it. The priority is only stored here; the conversion in RoomManager copies it
 * to the rooms below the group.
 */
#include "scene/3d/room_group.h"

#include "core/object/class_db.h"
#include "scene/3d/room_manager.h"
#include "servers/visual_server.h"

RoomGroup::RoomGroup() {
    room_group = VisualServer::get_singleton()->roomgroup_create();
}

RoomGroup::~RoomGroup() {
    if (room_group.is_valid()) {
        VisualServer::get_singleton()->free(room_group);
    }
}

void RoomGroup::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            ERR_FAIL_COND(get_world().is_null());
            VisualServer::get_singleton()->roomgroup_set_scenario(room_group, get_world()->get_scenario());
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            VisualServer::get_singleton()->roomgroup_set_scenario(room_group, RID());
        } break;
        default:
            break;
    }
}

// Recursive search of the branch under p_node, which is not tested itself; the first RoomManager
// found ends it.
static bool has_room_manager_below(const Node *p_node) {
    for (int i = 0; i < p_node->get_child_count(); i++) {
        Node *child = p_node->get_child(i);
        if (Object::cast_to<RoomManager>(child) || has_room_manager_below(child)) {
            return true;
        }
    }
    return false;
}

String RoomGroup::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    if (has_room_manager_below(this)) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void RoomGroup::_bind_methods() {
    ClassDB::bind_method("set_roomgroup_priority", &RoomGroup::set_roomgroup_priority);
    ClassDB::bind_method("get_roomgroup_priority", &RoomGroup::get_roomgroup_priority);
    // The range is a hint for the editor; the setter stores whatever number it is given.
    ClassDB::add_property("RoomGroup", PropertyInfo(Variant::INT, "roomgroup_priority", PROPERTY_HINT_RANGE, "-16,16,1"),
                          "set_roomgroup_priority", "get_roomgroup_priority");
}
