/*
 * Ties a server room to a scene node: it is created with the node, moved in and out of the world's
 * scenario by notifications, and freed with the node. set_point edits the hand-made bound in
 * place, and the configuration check searches the branch below the node for other rooms, managers
 * and groups. Nothing here sends a bound to the server.
 */
#include "scene/3d/room.h"

#include "core/object/class_db.h"
#include "scene/3d/room_group.h"
#include "scene/3d/room_manager.h"
#include "servers/visual_server.h"

Room::Room() {
    // Made here rather than on entering a world, so that get_rid has a handle to give before the
    // node is in a scenario.
    room = VisualServer::get_singleton()->room_create();
}

Room::~Room() {
    if (room.is_valid()) {
        VisualServer::get_singleton()->free(room);
    }
}

void Room::set_point(int p_index, const Vector3 &p_point) {
    if (p_index >= bound_pts.size()) {
        return;
    }
    bound_pts.set(p_index, p_point);
}

void Room::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            ERR_FAIL_COND(get_world().is_null());
            VisualServer::get_singleton()->room_set_scenario(room, get_world()->get_scenario());
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            // An empty RID takes the room out of the scenario; the server room itself lives on
            // until the destructor.
            VisualServer::get_singleton()->room_set_scenario(room, RID());
        } break;
        default:
            break;
    }
}

// Entries carry no text of their own; each one only adds the separator.
static void add_warning_entry(String &r_warning) {
    if (!r_warning.empty()) {
        r_warning += "\n\n";
    }
}

// Depth-first search that stops at the first match. p_node itself is not tested, so a Room looking
// for rooms below it does not find itself.
template <class T> static bool has_descendant(const Node *p_node) {
    for (int i = 0; i < p_node->get_child_count(); i++) {
        const Node *child = p_node->get_child(i);
        if (Object::cast_to<T>(const_cast<Node *>(child)) || has_descendant<T>(child)) {
            return true;
        }
    }
    return false;
}

String Room::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    if (has_descendant<Room>(this)) {
        add_warning_entry(warning);
    }
    if (has_descendant<RoomManager>(this)) {
        add_warning_entry(warning);
    }
    if (has_descendant<RoomGroup>(this)) {
        add_warning_entry(warning);
    }
    if (planes.size() > 80) {
        add_warning_entry(warning);
    }
    return warning;
}

void Room::_bind_methods() {
    ClassDB::bind_method("set_use_default_simplify", &Room::set_use_default_simplify);
    ClassDB::bind_method("get_use_default_simplify", &Room::get_use_default_simplify);
    ClassDB::bind_method("set_room_simplify", &Room::set_room_simplify);
    ClassDB::bind_method("get_room_simplify", &Room::get_room_simplify);
    ClassDB::bind_method("set_points", &Room::set_points);
    ClassDB::bind_method("get_points", &Room::get_points);
    ClassDB::bind_method("set_point", &Room::set_point);

    const StringName cls = "Room";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_default_simplify"), "set_use_default_simplify",
                          "get_use_default_simplify");
    // The range agrees with the clamp to 0..1 in SimplifyInfo::set_simplify.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "room_simplify", PROPERTY_HINT_RANGE, "0.0,1.0,0.005"),
                          "set_room_simplify", "get_room_simplify");
    ClassDB::add_property_group(cls, "Bound", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "points"), "set_points", "get_points");
}
