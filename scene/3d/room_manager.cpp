/*
 * Turns a branch of scene nodes into rooms, portals and room groups on the visual server, and
 * passes the manager's settings to the world's scenario. rooms_convert drives the passes:
 * discovery fills lists whose indices serve as ids, then come portal links, preliminary bounds,
 * links found by position, final bounds and the placing of loose objects. The order matters,
 * because each pass reads planes, links or ids that an earlier one wrote. conversion_tick marks
 * the nodes that the running conversion has already taken. Between conversions the internal
 * process step forwards the preview camera and the camera positions for the gameplay monitor.
 */
#include "scene/3d/room_manager.h"

// Sections: settings and lifecycle; conversion (discovery, portals, bounds, placement, hand-over).

#include "core/config/project_settings.h"
#include "core/math/quick_hull.h"
#include "core/object/class_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/particles.h"
#include "scene/3d/sprite_3d.h"
#include "scene/3d/portal.h"
#include "scene/3d/room_group.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/3d/visual_instance.h"
#include "servers/visual_server.h"

// Both statics belong to the class, so one value serves every RoomManager. csg_meshes_function is
// a hook that starts out null; _static_geometry_points tests it before each call and treats the
// node as other geometry when it is not set.
bool RoomManager::show_margins = true;
RoomManager::CSGMeshesFunc RoomManager::csg_meshes_function = nullptr;

static VisualServer *vs() {
    return VisualServer::get_singleton();
}

// -- Settings and lifecycle -------------------------------------------------------------------------

RoomManager::RoomManager() {
    // Nodes with lower priorities are processed first, so with this high value the internal
    // process step reads the cameras after nodes of ordinary priority have moved them in the same
    // frame.
    set_process_priority(10000);
}

// Guards the calls that need the scenario. The order of the two tests matters: the world is asked
// for only once the node is known to be inside one.
bool RoomManager::_in_valid_world() const {
    return is_inside_world() && get_world().is_valid();
}

// Gives null both for a path that leads nowhere and for a node of another type, but warns only
// about the second. A caller that needs to report a missing node has to do it itself, as
// rooms_convert does.
template <class T> T *RoomManager::_resolve_path(const NodePath &p_path) const {
    Node *node = get_node_or_null(p_path);
    if (!node) {
        return nullptr;
    }
    T *result = Object::cast_to<T>(node);
    if (!result) {
        WARN_PRINT("node is incorrect type");
    }
    return result;
}

void RoomManager::rooms_set_active(bool p_active) {
    if (!_in_valid_world()) {
        return;
    }
    vs()->rooms_set_active(get_world()->get_scenario(), p_active);
    active = p_active;
}

void RoomManager::set_debug_sprawl(bool p_enable) {
    if (!_in_valid_world()) {
        return;
    }
    vs()->rooms_set_debug_feature(get_world()->get_scenario(), 0, p_enable);
    debug_sprawl = p_enable;
}

// The limit is clamped before it is stored, so 300 becomes 255 and -1 becomes 0. It is stored
// outside a world too; rooms_convert calls this setter with the stored value, which is how such a
// limit still reaches the server. One server call takes both parameters, so this setter and
// set_roaming_expansion_margin each send the other's current value along.
void RoomManager::set_portal_depth_limit(int p_limit) {
    portal_depth_limit = CLAMP(p_limit, 0, 255);
    if (_in_valid_world()) {
        vs()->rooms_set_params(get_world()->get_scenario(), portal_depth_limit, roaming_expansion_margin);
    }
}

void RoomManager::set_roaming_expansion_margin(real_t p_margin) {
    roaming_expansion_margin = p_margin;
    if (_in_valid_world()) {
        vs()->rooms_set_params(get_world()->get_scenario(), portal_depth_limit, roaming_expansion_margin);
    }
}

void RoomManager::set_show_margins(bool p_show) {
    show_margins = p_show;
    _resolve_path<Spatial>(roomlist_path);
}

// The value is held by the Portal class and not by this node, so two managers share one default
// margin, and the getter reads it back from there.
void RoomManager::set_default_portal_margin(real_t p_margin) {
    Portal::set_default_margin(p_margin);
    _resolve_path<Spatial>(roomlist_path);
}

real_t RoomManager::get_default_portal_margin() const {
    return Portal::get_default_margin();
}

// Chooses the camera whose frustum replaces the normal one in the rooms system. The camera is
// remembered by instance id and the sending is left to _update_preview_camera on the next process
// step. A path that gives no Camera switches the override off at once, provided there is a
// scenario to tell.
void RoomManager::set_preview_camera_path(const NodePath &p_path) {
    preview_camera_path = p_path;
    // Forgetting the last planes makes the next update send even if the new camera happens to have
    // the same frustum as the old one.
    preview_camera_planes.clear();
    if (Camera *camera = _resolve_path<Camera>(p_path)) {
        preview_camera_id = camera->get_instance_id();
        set_process_internal(true);
        return;
    }
    // The value -1 stands for no preview camera; _update_preview_camera and the tree notification
    // test for it.
    preview_camera_id = ObjectID(-1);
    if (_in_valid_world() && get_world()->get_scenario().is_valid()) {
        vs()->rooms_override_camera(get_world()->get_scenario(), false, Vector3(), nullptr);
    }
    preview_camera_path = NodePath();
}

// Runs on each internal process step but calls the server only when the frustum has changed. The
// planes are in world space, so moving or turning the camera shows up as a changed plane, and an
// idle camera costs one comparison per frame.
void RoomManager::_update_preview_camera() {
    if (preview_camera_id == ObjectID(-1) || !_in_valid_world()) {
        return;
    }
    const RID scenario = get_world()->get_scenario();
    // Looked up by id each time, because the camera may have been freed since the last step; a
    // stored pointer would then dangle.
    Camera *camera = Object::cast_to<Camera>(ObjectDB::get_instance(preview_camera_id));
    // A camera that is gone or out of the tree ends the preview for good: the id is dropped, so
    // coming back into the tree does not resume it. set_preview_camera_path has to be called
    // again.
    if (!camera || !camera->is_inside_tree()) {
        preview_camera_id = ObjectID(-1);
        preview_camera_planes.clear();
        vs()->rooms_override_camera(scenario, false, Vector3(), nullptr);
        return;
    }
    const Vector<Plane> planes = camera->get_frustum();
    bool same = planes.size() == preview_camera_planes.size();
    // Stops at the first differing plane. With unequal counts the loop body does not run, so
    // neither list is read past its end.
    for (int i = 0; same && i < planes.size(); i++) {
        same = planes[i] == preview_camera_planes[i];
    }
    if (same) {
        return;
    }
    preview_camera_planes = planes;
    vs()->rooms_override_camera(scenario, true, camera->get_global_transform().origin, &preview_camera_planes);
}

void RoomManager::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Turns processing on when either user of the process step was set up before the node
            // entered the tree.
            if (gameplay_monitor_enabled || preview_camera_id != ObjectID(-1)) {
                set_process_internal(true);
            }
        } break;
        case NOTIFICATION_INTERNAL_PROCESS: {
            // The preview comes before the monitor test, since it has to run even when the
            // gameplay monitor is off.
            _update_preview_camera();
            if (!gameplay_monitor_enabled || !_in_valid_world()) {
                break;
            }
            Vector<Vector3> positions;
            // The positions are gathered afresh on every step from the cameras registered in this
            // world. An empty list is sent as well, so the server learns when no camera is left.
            const Vector<Camera *> cameras = get_world()->get_notifier_index()->get_cameras();
            for (int i = 0; i < cameras.size(); i++) {
                positions.push_back(cameras[i]->get_global_transform().origin);
            }
            vs()->rooms_update_gameplay_monitor(get_world()->get_scenario(), positions);
        } break;
        default:
            break;
    }
}

// Depth-first search below p_node that stops at the first match. p_node itself is left out,
// otherwise a manager would find itself.
static bool has_room_manager_below(const Node *p_node) {
    for (int i = 0; i < p_node->get_child_count(); i++) {
        Node *child = p_node->get_child(i);
        if (Object::cast_to<RoomManager>(child) || has_room_manager_below(child)) {
            return true;
        }
    }
    return false;
}

String RoomManager::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    const auto add_entry = [&warning]() {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    };
    if (roomlist_path.is_empty() || !_resolve_path<Spatial>(roomlist_path)) {
        add_entry();
    }
    if (portal_depth_limit == 0) {
        add_entry();
    }
    if (has_room_manager_below(this)) {
        add_entry();
    }
    return warning;
}

// -- Conversion -------------------------------------------------------------------------------------

void RoomManager::_update_portal_settings() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Falls back to the given default when there is no settings object or the project does not
    // have the key. The values are read anew for each conversion, so an edited project setting
    // takes effect at the next one.
    const auto setting = [settings](const char *p_name, bool p_default) {
        return settings && settings->has_setting(p_name) ? bool(settings->get_setting_named(p_name)) : p_default;
    };
    use_simple_pvs = setting("rendering/portals/pvs/use_simple_pvs", false);
    pvs_logging = setting("rendering/portals/pvs/pvs_logging", false);
    use_signals = setting("rendering/portals/gameplay/use_signals", true);
    remove_danglers = setting("rendering/portals/optimize/remove_danglers", true);
    logging = setting("rendering/portals/debug/logging", true);
    // A static of Portal, set here because rooms_convert calls this method before _convert_branch
    // builds portals from meshes.
    Portal::flip_imported_portals = setting("rendering/portals/advanced/flip_imported_portals", false);
    // The conversion prints no diagnostics in this build; the PVS trace follows its setting.
    logging = false;
}

// Picks the tolerances for one room: the manager's shared ones, or the room's own when it opts out
// of the default. The hull and plane steps go through here, so that the preliminary and the final
// bound of a room are simplified alike.
const Room::SimplifyInfo &RoomManager::_simplify_info(const Room *p_room) const {
    return p_room->use_default_simplify ? room_simplify_info : p_room->simplify_info;
}

// Compares without regard to case by lowering the end of the name only, so p_postfix must be
// passed in lower case. "Kitchen-ROOM" matches "-room", while "Hall-roomgroup" does not, since its
// last five letters are "group". The length test keeps the start index of substr from going
// negative.
bool RoomManager::_name_ends_with(const Node *p_node, const String &p_postfix) const {
    ERR_FAIL_NULL_V(p_node, false);
    const String name = p_node->get_name();
    const int length = p_postfix.length();
    if (name.length() < length) {
        return false;
    }
    return name.substr(name.length() - length, length).to_lower() == p_postfix;
}

// Extracts the room name that a node's name refers to. With the postfix "-portal",
// "kitchen*1-portal" first loses the postfix and then everything from the star on, leaving
// "kitchen". The star part lets several siblings, whose names must differ, refer to the same room.
// Without the postfix the result is empty, unless p_allow_no_postfix is set.
String RoomManager::_find_name_before(const Node *p_node, const String &p_postfix, bool p_allow_no_postfix) const {
    ERR_FAIL_NULL_V(p_node, String());
    String name = p_node->get_name();
    const int length = p_postfix.length();
    if (name.length() >= length && name.ends_with(p_postfix)) {
        name = name.substr(0, name.length() - length);
    } else if (!p_allow_no_postfix) {
        return String();
    }
    const int star = name.find("*");
    if (star != -1) {
        name = name.substr(0, star);
    }
    return name;
}

// Puts a new node of type T in the place of p_node, with its name, transform and children. The old
// node is only renamed and emptied; it stays in the tree, and the caller has to queue it for
// deletion once it has read what it needs. A node without a parent cannot be replaced and gives
// null.
template <class T> T *RoomManager::_replace_node_type(Spatial *p_node, const String &p_prefix) {
    Node *parent = p_node->get_parent();
    if (!parent) {
        return nullptr;
    }
    const String name = p_node->get_name();
    Node *owner = p_node->get_owner();
    // Renamed first, because siblings need different names: the replacement could not take the
    // original name while the old node still holds it.
    p_node->set_name(p_prefix + name);
    T *replacement = memnew(T);
    replacement->set_name(name);
    parent->add_child_below_node(p_node, replacement);
    replacement->set_transform(p_node->get_transform());
    // Removal shifts the remaining children down, so index 0 is taken until none is left. This
    // also keeps their order.
    while (p_node->get_child_count()) {
        Node *child = p_node->get_child(0);
        p_node->remove_child(child);
        replacement->add_child(child);
    }
    // A node without an owner is not saved with its scene. The new node has none yet, and moved
    // children may have lost theirs on removal.
    _set_owner_on_unowned(replacement, owner);
    return replacement;
}

// Gives p_owner to the nodes of a branch that have no owner and leaves existing owners alone, so
// that nodes belonging to an instanced scene stay with it. p_owner itself is passed over, as a
// node cannot own itself. A null p_owner changes nothing.
void RoomManager::_set_owner_on_unowned(Node *p_node, Node *p_owner) {
    // An explicit stack: scene branches can be deep.
    LocalVector<Node *> stack;
    stack.push_back(p_node);
    while (stack.size()) {
        Node *node = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        if (p_owner && !node->get_owner() && node != p_owner) {
            node->set_owner(p_owner);
        }
        // Pushed last to first, so that the children are popped in tree order.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            stack.push_back(node->get_child(i));
        }
    }
}

// Empties the list of rooms even outside a world, but reaches the server only when there is a
// scenario. The list does not own its nodes: the Room nodes stay in the scene.
void RoomManager::rooms_clear() {
    rooms.clear();
    if (_in_valid_world()) {
        vs()->rooms_and_portals_clear(get_world()->get_scenario());
    }
}

// Runs the whole conversion on the branch under roomlist_path. It can be repeated: the previous
// result is cleared first, and nodes that were already converted are taken as they are and reset.
// A missing room list or a node outside a world stops it before anything is cleared.
void RoomManager::rooms_convert() {
    _update_portal_settings();
    roomlist = _resolve_path<Spatial>(roomlist_path);
    if (!roomlist) {
        WARN_PRINT("Cannot resolve nodepath");
        WARN_PRINT(""); // the conversion warning
        return;
    }
    ERR_FAIL_COND(!is_inside_world() || !get_world().is_valid());

    // A new tick makes the stamps of the last conversion stale all at once, so no walk is needed
    // to reset them.
    conversion_tick++;
    rooms_clear();
    conversion_warning = false;

    LocalVector<Portal *> portals;
    LocalVector<RoomGroup *> roomgroups;
    // The walk starts outside any room group, which -1 stands for. portals and roomgroups live
    // only for this call; the ids kept in the nodes are indices into them.
    _convert_branch(roomlist, portals, roomgroups, -1);
    if (!rooms.size()) {
        rooms_clear();
        WARN_PRINT("");
        return;
    }
    // Must come before the bounds, since it fills each room's portal list, from which the bounds
    // take their portal planes.
    _second_pass_portals(roomlist, portals);
    for (uint32_t i = 0; i < rooms.size(); i++) {
        Room *room = rooms[i];
        // Merged before the bound is measured, so that the merged mesh supplies the points and its
        // sources, by then set to ignore, do not count twice.
        if (merge_meshes) {
            _merge_room_meshes(room);
        }
        _first_pass_room_bound(room, portals);
        for (uint32_t g = 0; g < room->roomgroups.size(); g++) {
            const uint32_t group_id = room->roomgroups[g];
            if (group_id < roomgroups.size()) {
                vs()->roomgroup_add_room(roomgroups[group_id]->get_rid(), room->get_rid());
            }
        }
    }
    if (portals.size()) {
        // Needs the preliminary planes of all rooms, as a portal may lead into a room that comes
        // late in the list. For this reason it cannot be part of the loop above.
        _autolink_portals(portals);
    }
    // A separate loop, because linking by position can add a portal to a room at any index, and
    // the final bound has to include the planes and points of all its portals.
    for (uint32_t i = 0; i < rooms.size(); i++) {
        _third_pass_room(rooms[i], portals);
    }
    if (conversion_warning) {
        WARN_PRINT("");
    }
    // Comes after the final bounds, because objects outside the rooms are assigned by testing
    // their centre against the final planes.
    _autoplace_objects(roomlist);

    // The PVS is built with the server's depth limit: it has to be ours before finalizing.
    set_portal_depth_limit(portal_depth_limit);
    vs()->rooms_finalize(get_world()->get_scenario(), pvs_mode != PVS_MODE_DISABLED, pvs_mode == PVS_MODE_FULL,
                         use_secondary_pvs, use_signals, String(), use_simple_pvs, pvs_logging);
    set_portal_depth_limit(portal_depth_limit);

    // Drops the data that only the passes needed. The portal entries are indices into a list that
    // ends with this call, so they would mean nothing later. Planes, box, id and priority stay for
    // the getters.
    for (uint32_t i = 0; i < rooms.size(); i++) {
        rooms[i]->portals.reset();
        rooms[i]->preliminary_planes.clear();
        rooms[i]->bound_mesh = Geometry::MeshData();
    }
}

// Walks the branch from the top and registers rooms and room groups, turning nodes named by
// postfix into the real types on the way. The group id is passed by value: it reaches the nodes
// below a group but not the group's siblings. An inner group replaces the id for its own branch,
// so a room joins the innermost group above it and no other.
void RoomManager::_convert_branch(Spatial *p_node, LocalVector<Portal *> &r_portals,
                                  LocalVector<RoomGroup *> &r_roomgroups, int p_roomgroup_id) {
    Spatial *node = p_node;
    Room *as_room = Object::cast_to<Room>(node);
    if (as_room || _name_ends_with(node, "-room")) {
        // A Room stamped with the current tick is registered already; taking it again would give
        // it a second index in rooms.
        if (!(as_room && as_room->conversion_tick == (int32_t)conversion_tick)) {
            Room *room = as_room;
            if (!room) {
                room = _replace_node_type<Room>(node);
                if (room) {
                    node->queue_free();
                    // From here on the replacement stands for the node, since it now has the
                    // children that the walk below has to visit.
                    node = room;
                }
            }
            if (room) {
                // Clears what an earlier conversion left. The later passes only append to the
                // planes and lists, so old planes would otherwise keep cutting the new bound.
                room->room_id = -1;
                room->planes.clear();
                room->preliminary_planes.clear();
                room->roomgroups.clear();
                room->portals.clear();
                room->bound_mesh = Geometry::MeshData();
                room->aabb = AABB();
                room->conversion_tick = conversion_tick;
                if (p_roomgroup_id != -1 && (uint32_t)p_roomgroup_id < r_roomgroups.size()) {
                    room->roomgroups.push_back(p_roomgroup_id);
                    // The group's priority is copied into the room, where the autolink and
                    // autoplace steps compare it. The group was registered before its children
                    // were visited, so the lookup by id works.
                    room->priority = r_roomgroups[p_roomgroup_id]->roomgroup_priority;
                    vs()->room_prepare(room->get_rid(), room->priority);
                }
                // Read before the push, so that rooms[room_id] is this room. The second pass and
                // the autolink step depend on that equality.
                room->room_id = rooms.size();
                rooms.push_back(room);
                // Called only now because the portals found are given this room's id as their
                // first link.
                _collect_room_portals(room, room, r_portals);
            }
        }
    }
    RoomGroup *as_group = Object::cast_to<RoomGroup>(node);
    if (as_group || _name_ends_with(node, "-roomgroup")) {
        // A group seen before in this conversion keeps its id and only passes it on to the branch
        // below.
        if (as_group && as_group->conversion_tick == (int32_t)conversion_tick) {
            p_roomgroup_id = as_group->roomgroup_id;
        } else {
            RoomGroup *group = as_group;
            if (!group) {
                group = _replace_node_type<RoomGroup>(node);
                if (group) {
                    node->queue_free();
                    node = group;
                }
            }
            if (group) {
                group->roomgroup_id = -1;
                vs()->roomgroup_prepare(group->get_rid(), group->get_instance_id());
                group->conversion_tick = conversion_tick;
                // The id is the group's index in r_roomgroups, in the same way as for rooms;
                // rooms_convert uses it to add each room to its groups.
                group->roomgroup_id = r_roomgroups.size();
                r_roomgroups.push_back(group);
                p_roomgroup_id = group->roomgroup_id;
            }
        }
    }
    // A copy: the walk below may replace children.
    LocalVector<Spatial *> children;
    for (int i = 0; i < node->get_child_count(); i++) {
        if (Spatial *child = Object::cast_to<Spatial>(node->get_child(i))) {
            children.push_back(child);
        }
    }
    for (uint32_t i = 0; i < children.size(); i++) {
        _convert_branch(children[i], r_portals, r_roomgroups, p_roomgroup_id);
    }
}

// Finds the portals in a room's branch and makes the room their first side. Mesh instances whose
// names end in "-portal" are replaced by Portal nodes. A portal already stamped in this conversion
// keeps its first room, though the nodes below it are still searched.
void RoomManager::_collect_room_portals(Spatial *p_node, Room *p_room, LocalVector<Portal *> &r_portals) {
    Spatial *search = p_node;
    Portal *portal = Object::cast_to<Portal>(p_node);
    MeshInstance *mesh = Object::cast_to<MeshInstance>(p_node);
    const bool named = mesh && _name_ends_with(mesh, "-portal");
    if ((portal || named) && !(portal && portal->conversion_tick == (int32_t)conversion_tick)) {
        bool imported = false;
        if (!portal) {
            portal = _replace_node_type<Portal>(mesh);
            if (portal) {
                // The mesh has to be read before it is queued for deletion; the replacement made
                // above has only its name, transform and children.
                portal->create_from_mesh_instance(mesh);
                mesh->queue_free();
                imported = true;
                search = nullptr; // its children went to the portal
            }
        }
        if (portal) {
            // Links are set back to -1 and found anew in each conversion. The imported flag is
            // true only in the conversion that made the portal from a mesh, so on later runs the
            // second pass uses the stored linked_room path and does not search by name again.
            portal->imported = imported;
            portal->internal = false;
            portal->linked_room_ids[0] = -1;
            portal->linked_room_ids[1] = -1;
            portal->conversion_tick = conversion_tick;
            if (portal->is_inside_tree()) {
                portal->_update_server_geometry();
            }
            r_portals.push_back(portal);
            portal->linked_room_ids[0] = p_room->room_id;
        }
    }
    if (!search) {
        return;
    }
    LocalVector<Spatial *> children;
    for (int i = 0; i < search->get_child_count(); i++) {
        if (Spatial *child = Object::cast_to<Spatial>(search->get_child(i))) {
            children.push_back(child);
        }
    }
    for (uint32_t i = 0; i < children.size(); i++) {
        _collect_room_portals(children[i], p_room, r_portals);
    }
}

// Finds the far side of each portal and enters the portal in the lists of its rooms. An imported
// portal is first given a path derived from its name: for "kitchen*1-portal" the search tries
// "kitchen-room" and then "kitchen". After that it is resolved in the same way as a path set by
// hand.
void RoomManager::_second_pass_portals(Spatial *p_roomlist, LocalVector<Portal *> &r_portals) {
    for (uint32_t i = 0; i < r_portals.size(); i++) {
        Portal *portal = r_portals[i];
        if (portal->imported) {
            const String base = _find_name_before(portal, "-portal");
            if (!base.empty()) {
                const String room_name = base + "-room";
                // The last argument lets the search find nodes without an owner, which matters for
                // rooms that have just been created by the conversion.
                Node *found = p_roomlist->find_node(room_name, true, false);
                if (!Object::cast_to<Room>(found)) {
                    found = p_roomlist->find_node(base, true, false);
                }
                if (!Object::cast_to<Room>(found)) {
                    WARN_PRINT("Portal link room : " + room_name + " not found.");
                } else {
                    portal->linked_room = portal->get_path_to(found);
                }
            }
        }
        const int first = portal->linked_room_ids[0];
        if (first < 0 || (uint32_t)first >= rooms.size()) {
            continue;
        }
        Room *room = rooms[first];
        _resolve_portal_links(portal, room);
        // Rooms hold the portal's index in r_portals, and both sides of a link hold the same one.
        room->portals.push_back(i);
        const int second = portal->linked_room_ids[1];
        if (second != -1) {
            rooms[second]->portals.push_back(i);
            // Internal means that the first room has the higher priority, as with a closet of
            // priority 1 inside a hall of priority 0. portal_bounds_room then leaves the portal's
            // plane out of the hall, which would otherwise be cut in two by it.
            portal->internal = room->priority > rooms[second]->priority;
        }
    }
}

// Fills in the second room from the portal's path and tells the server about the link. Whenever it
// returns early the second id stays -1, so _autolink_portals will still try to find a room by
// position.
void RoomManager::_resolve_portal_links(Portal *p_portal, Room *p_room) {
    p_portal->linked_room_ids[1] = -1;
    Room *target = Object::cast_to<Room>(p_portal->get_node_or_null(p_portal->linked_room));
    if (!target) {
        return;
    }
    // The path may name a Room elsewhere in the scene. Only rooms of this conversion have a valid
    // id, so others are refused with a warning.
    const int64_t index = rooms.find(target);
    if (index < 0) {
        WARN_PRINT("Portal attempting to link to Room outside the roomlist : " + String(target->get_name()));
        return;
    }
    if (target->room_id < 0 || (uint32_t)target->room_id >= rooms.size()) {
        WARN_PRINT("Portal attempting to link to invalid Room : " + String(target->get_name()));
        return;
    }
    p_portal->linked_room_ids[1] = target->room_id;
    vs()->portal_link(p_portal->get_rid(), p_room->get_rid(), target->get_rid(), p_portal->two_way);
}

// Box test with the edges counted as inside. Callers use it to rule out most rooms cheaply before
// they test the planes, because a point in the box may still lie outside the convex bound.
bool RoomManager::_room_contains(const Room *p_room, const Vector3 &p_point) const {
    const AABB &box = p_room->aabb;
    for (int axis = 0; axis < 3; axis++) {
        if (p_point[axis] < box.position[axis] || p_point[axis] > box.position[axis] + box.size[axis]) {
            return false;
        }
    }
    return true;
}

// Links portals that still lack a second room by probing beyond them. From the portal's centre it
// steps 0.01, 0.1, 1 and 2 units along the normal, which points away from the first room, and the
// nearest step that lands in another room decides. A wall 0.5 thick between two rooms is thus
// bridged by the third step.
void RoomManager::_autolink_portals(LocalVector<Portal *> &r_portals) {
    static const real_t offsets[4] = {0.01, 0.1, 1.0, 2.0};
    for (uint32_t i = 0; i < r_portals.size(); i++) {
        Portal *portal = r_portals[i];
        const int first = portal->linked_room_ids[0];
        if (portal->linked_room_ids[1] != -1 || first < 0 || (uint32_t)first >= rooms.size()) {
            continue;
        }
        const Vector3 centre = portal->pt_center_world;
        const Vector3 normal = portal->plane.normal;
        int found = -1;
        for (int o = 0; o < 4 && found == -1; o++) {
            const Vector3 probe = centre + normal * offsets[o];
            // Lower than the priorities in use, so the first room that holds the probe is
            // accepted. A later one replaces it only with a strictly higher priority; on a tie the
            // lower index stays.
            int best_priority = -1000;
            for (uint32_t r = 0; r < rooms.size(); r++) {
                const Room *room = rooms[r];
                if ((int)r == first || !_room_contains(room, probe)) {
                    continue;
                }
                bool inside = true;
                for (int p = 0; p < room->preliminary_planes.size() && inside; p++) {
                    // The planes face outward, so a distance of zero or less on every plane means
                    // that the point is inside. Only preliminary planes exist at this stage.
                    inside = room->preliminary_planes[p].distance_to(probe) <= 0;
                }
                if (inside && room->priority > best_priority) {
                    best_priority = room->priority;
                    found = r;
                }
            }
        }
        if (found == -1) {
            continue;
        }
        // Does the same bookkeeping as the second pass, so that the final bounds cannot tell how a
        // link was found.
        portal->linked_room_ids[1] = found;
        rooms[found]->portals.push_back(i);
        vs()->portal_link(portal->get_rid(), rooms[first]->get_rid(), rooms[found]->get_rid(), portal->two_way);
        portal->internal = rooms[first]->priority > rooms[found]->priority;
    }
}

// Appends the world-space vertices of all surfaces to r_points and sets r_aabb to the box around
// them. Surfaces without arrays are skipped. The result is false when the mesh is missing or no
// surface could be read, and the caller then leaves the node out.
bool RoomManager::_bound_findpoints_mesh_instance(const Spatial *p_node, Vector<Vector3> &r_points,
                                                  AABB &r_aabb) const {
    const MeshInstance *mi = Object::cast_to<MeshInstance>(const_cast<Spatial *>(p_node));
    r_aabb = AABB();
    Ref<Mesh> rmesh = mi ? mi->get_mesh() : Ref<Mesh>();
    ERR_FAIL_COND_V(!rmesh.is_valid(), false);
    if (!rmesh->get_surface_count()) {
        WARN_PRINT(vformat("MeshInstance '%s' has no surfaces, ignoring", mi->get_name()));
        return false;
    }
    const Transform xform = mi->get_global_transform();
    bool found = false;
    bool first_point = true;
    for (int s = 0; s < rmesh->get_surface_count(); s++) {
        const Array arrays = rmesh->surface_get_arrays(s);
        if (arrays.empty()) {
            WARN_PRINT_ONCE("MeshInstance surface with no mesh, ignoring");
            continue;
        }
        const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
        for (int i = 0; i < vertices.size(); i++) {
            const Vector3 point = xform.xform(vertices[i]);
            r_points.push_back(point);
            // The box starts at the first vertex. Growing a default box instead would always pull
            // in the world origin.
            if (first_point) {
                r_aabb = AABB(point, Vector3());
                first_point = false;
            } else {
                r_aabb.expand_to(point);
            }
        }
        found = true;
    }
    return found;
}

// The world-space points and box of static geometry other than a mesh instance; false for a
// node with nothing to place (a CSG shape without a built mesh, a multimesh without instances or
// vertices).
bool RoomManager::_static_geometry_points(GeometryInstance *p_gi, Vector<Vector3> &r_points, AABB &r_box) const {
    const Transform xform = p_gi->get_global_transform();
    bool first = true;
    // Collects a point and grows the box, which begins at the first point so that the origin is
    // not included. first stays true if no point was added; the cases below use it to tell.
    const auto add = [&](const Vector3 &p_point) {
        r_points.push_back(p_point);
        if (first) {
            r_box = AABB(p_point, Vector3());
            first = false;
        } else {
            r_box.expand_to(p_point);
        }
    };
    Array csg_meshes;
    if (csg_meshes_function && csg_meshes_function(p_gi, csg_meshes)) {
        // The root shape's built mesh; a shape with none (a CSG child, or nothing built) is no geometry.
        const Ref<ArrayMesh> mesh =
            csg_meshes.size() > 1 ? Ref<ArrayMesh>(csg_meshes[1])
                                  : Ref<ArrayMesh>();
        if (mesh.is_null() || !mesh->get_surface_count()) {
            return false;
        }
        for (int s = 0; s < mesh->get_surface_count(); s++) {
            const Array arrays = mesh->surface_get_arrays(s);
            if (arrays.empty()) {
                continue;
            }
            const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
            for (int i = 0; i < vertices.size(); i++) {
                add(xform.xform(vertices[i]));
            }
        }
        return true;
    }
    if (MultiMeshInstance *mmi = Object::cast_to<MultiMeshInstance>(p_gi)) {
        Ref<MultiMesh> multimesh = mmi->get_multimesh();
        Ref<Mesh> mesh = multimesh.is_valid() ? multimesh->get_mesh() : Ref<Mesh>();
        if (mesh.is_null()) {
            return false;
        }
        if (!mesh->get_surface_count()) {
            WARN_PRINT("MultiMeshInstance '" + String(mmi->get_name()) + "' has no surfaces, ignoring");
            return false;
        }
        for (int s = 0; s < mesh->get_surface_count(); s++) {
            const Array arrays = mesh->surface_get_arrays(s);
            if (arrays.empty()) {
                WARN_PRINT_ONCE("MultiMesh mesh surface with no mesh, ignoring");
                continue;
            }
            const PoolVector<Vector3> vertices = arrays[VisualServer::ARRAY_VERTEX];
            for (int n = 0; n < multimesh->get_instance_count(); n++) {
                // The instance transform is applied first and the node's second. Each instance
                // adds the full vertex list: 100 instances of a 24-vertex mesh give 2400 points.
                const Transform instance = xform * multimesh->get_instance_transform(n);
                for (int i = 0; i < vertices.size(); i++) {
                    add(instance.xform(vertices[i]));
                }
            }
        }
        return !first;
    }
    if (SpriteBase3D *sprite = Object::cast_to<SpriteBase3D>(p_gi)) {
        Ref<TriangleMesh> triangles = sprite->generate_triangle_mesh();
        if (triangles.is_valid()) {
            const PoolVector<Vector3> vertices = triangles->get_vertices();
            for (int i = 0; i < vertices.size(); i++) {
                add(xform.xform(vertices[i]));
            }
        }
        // A sprite that yields no triangles still counts as geometry, with its transformed box and
        // no points.
        r_box = first ? p_gi->get_transformed_aabb() : r_box;
        return true;
    }
    // Particles move, so their visibility box is used and no points are returned. They can be
    // placed in a room but do not widen its bound.
    if (Particles *particles = Object::cast_to<Particles>(p_gi)) {
        r_box = xform.xform(particles->get_visibility_aabb());
        return true;
    }
    r_box = p_gi->get_transformed_aabb();
    return true;
}

// Widens the box by the margin on both sides of each axis, hence twice the margin in the size:
// 0..2 with a margin of 0.5 becomes -0.5..2.5.
static AABB grown(const AABB &p_box, real_t p_margin) {
    return AABB(p_box.position - Vector3(p_margin, p_margin, p_margin), p_box.size + Vector3(p_margin, p_margin, p_margin) * 2);
}

// Handles one node for two purposes. With p_add false it only appends to r_points what should
// shape the room's bound; with p_add true it also registers the node with the server room, and
// callers discard the points. Nodes with a portal mode other than static or dynamic are left out
// of both. The casts go from special to general, so the mesh instance case must stand before the
// one for geometry.
void RoomManager::_bound_findpoints_geom_instance(Room *p_room, Spatial *p_node, Vector<Vector3> &r_points,
                                                  bool p_add) {
    bool is_static = true;
    if (VisualInstance *vi = Object::cast_to<VisualInstance>(p_node)) {
        const CullInstance::PortalMode mode = vi->get_portal_mode();
        if (mode != CullInstance::PORTAL_MODE_STATIC && mode != CullInstance::PORTAL_MODE_DYNAMIC) {
            return;
        }
        is_static = mode == CullInstance::PORTAL_MODE_STATIC;
    }
    // Lights are placed by their box but add no points: a lamp's reach should not stretch the
    // room.
    if (Light *light = Object::cast_to<Light>(p_node)) {
        if (p_add) {
            vs()->room_add_instance(p_room->get_rid(), light->get_instance(), light->get_transformed_aabb(),
                                    Vector<Vector3>());
        }
        return;
    }
    if (MeshInstance *mi = Object::cast_to<MeshInstance>(p_node)) {
        Vector<Vector3> points;
        AABB box;
        if (!_bound_findpoints_mesh_instance(mi, points, box)) {
            return;
        }
        // Only the bound depends on visibility and on the include flag. A hidden mesh is still
        // registered below, and so belongs to its room if it is shown later.
        if (is_static && mi->get_include_in_bound() && mi->is_visible_in_tree()) {
            ERR_FAIL_COND(r_points.append_array(points) != OK);
        }
        if (p_add) {
            vs()->room_add_instance(p_room->get_rid(), mi->get_instance(),
                                    grown(mi->get_transformed_aabb(), mi->get_extra_cull_margin()), points);
        }
        return;
    }
    if (GeometryInstance *gi = Object::cast_to<GeometryInstance>(p_node)) {
        // Moving geometry is registered by its box alone. Vertices taken at conversion time would
        // be out of date once it moves.
        if (!is_static) {
            if (p_add) {
                vs()->room_add_instance(p_room->get_rid(), gi->get_instance(),
                                        grown(gi->get_transformed_aabb(), gi->get_extra_cull_margin()),
                                        Vector<Vector3>());
            }
            return;
        }
        Vector<Vector3> points;
        AABB box;
        if (!_static_geometry_points(gi, points, box)) {
            return;
        }
        if (gi->get_include_in_bound() && gi->is_visible_in_tree()) {
            ERR_FAIL_COND(r_points.append_array(points) != OK);
        }
        if (p_add) {
            vs()->room_add_instance(p_room->get_rid(), gi->get_instance(), grown(box, gi->get_extra_cull_margin()),
                                    points);
        }
        return;
    }
    // A notifier is registered as a ghost by its object id and world box. Its portal mode is read
    // here, because the check at the top covers visual instances only.
    if (VisibilityNotifier *notifier = Object::cast_to<VisibilityNotifier>(p_node)) {
        const CullInstance::PortalMode mode = notifier->get_portal_mode();
        if (p_add && (mode == CullInstance::PORTAL_MODE_STATIC || mode == CullInstance::PORTAL_MODE_DYNAMIC)) {
            vs()->room_add_ghost(p_room->get_rid(), notifier->get_instance_id(),
                                 notifier->get_global_transform().xform(notifier->get_aabb()));
        }
    }
}

// Applies _bound_findpoints_geom_instance to a node and its Spatial descendants in tree order.
// Children queued for deletion are skipped with their branches: nodes replaced or merged earlier
// in the conversion are still in the tree and would be counted twice. p_node itself is not
// checked, so callers do that first.
void RoomManager::_gather_bound_points(Room *p_room, Spatial *p_node, Vector<Vector3> &r_points, bool p_add) {
    // An explicit stack: scene branches can be deep.
    LocalVector<Spatial *> stack;
    stack.push_back(p_node);
    while (stack.size()) {
        Spatial *node = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        _bound_findpoints_geom_instance(p_room, node, r_points, p_add);
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            Spatial *child = Object::cast_to<Spatial>(node->get_child(i));
            if (child && !child->is_queued_for_deletion()) {
                stack.push_back(child);
            }
        }
    }
}

// Adds a plane unless a similar one is present, and tells whether it was added. Similar means that
// both the distance and the direction are close: with 0.08 and 0.99, planes of equal normal at
// 2.00 and 2.05 merge, while 2.00 and 2.10 both stay. A dot product of 0.99 is an angle of about 8
// degrees. The plane that came first is the one kept, so callers add the important ones first.
bool RoomManager::_append_distinct_plane(const Room::SimplifyInfo &p_info, Vector<Plane> &r_planes,
                                         const Plane &p_plane) const {
    for (int i = 0; i < r_planes.size(); i++) {
        if (Math::abs(r_planes[i].d - p_plane.d) <= p_info.plane_simplify_dist &&
            r_planes[i].normal.dot(p_plane.normal) >= p_info.plane_simplify_dot) {
            return false;
        }
    }
    r_planes.push_back(p_plane);
    return true;
}

// The three low bits of i choose the near or far side on x, y and z. For example, 5 is binary 101
// and gives far x, near y and far z.
static Vector<Vector3> box_corner_points(const AABB &p_box) {
    Vector<Vector3> points;
    for (int i = 0; i < 8; i++) {
        points.push_back(p_box.position + Vector3(i & 1 ? p_box.size.x : 0, i & 2 ? p_box.size.y : 0,
                                                  i & 4 ? p_box.size.z : 0));
    }
    return points;
}

// Grows from the first point so that the origin is not included; without points the result is a
// default box.
static AABB points_box(const Vector<Vector3> &p_points) {
    if (!p_points.size()) {
        return AABB();
    }
    AABB box(p_points[0], Vector3());
    for (int i = 1; i < p_points.size(); i++) {
        box.expand_to(p_points[i]);
    }
    return box;
}

// Silences the hull builder for this one call, since callers handle a failure through the returned
// code. The switch is shared by all users of QuickHull, so it has to be turned on again on success
// and on failure alike.
static Error build_hull(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh, real_t p_tolerance) {
    QuickHull::warnings_enabled = false;
    const Error err = QuickHull::build(p_points, r_mesh, p_tolerance);
    QuickHull::warnings_enabled = true;
    return err;
}

// Gives the portal's plane as seen from one room, facing out of it. The stored normal points from
// the first room to the second, so it is negated for the second: a portal facing +x limits the
// first room towards +x and the second towards -x. An internal portal bounds only its first room;
// for the other one the result is false and r_plane is left alone.
static bool portal_bounds_room(const Portal *p_portal, int p_room_id, Plane &r_plane) {
    if (p_portal->is_internal() && p_portal->get_linked_room_id(0) != p_room_id) {
        return false;
    }
    r_plane = p_portal->get_world_plane();
    if (p_portal->get_linked_room_id(1) == p_room_id) {
        r_plane = -r_plane;
    }
    return true;
}

// Builds the first version of a room's bound from world-space points and stores its planes, hull
// and box. The autolink step tests these planes, and the third pass starts from the hull. On
// failure the hull and box of the room are left untouched.
bool RoomManager::_convert_room_hull_preliminary(Room *p_room, const Vector<Vector3> &p_points,
                                                 LocalVector<Portal *> &r_portals) {
    // Four points are the fewest that can enclose a volume.
    if (p_points.size() <= 3) {
        return false;
    }
    Geometry::MeshData hull;
    Error err;
    // Beyond this count the hull is made from the eight corners of the points' box. That is cheap
    // but looser than the real shape, so the room may come out larger than its geometry.
    if (p_points.size() > 100000) {
        WARN_PRINT(String(p_room->get_name()) +
                   " contains too many vertices to find convex hull, use a manual bound instead.");
        AABB box(p_points[0], Vector3());
        for (int i = 1; i < p_points.size(); i++) {
            box.expand_to(p_points[i]);
        }
        err = build_hull(box_corner_points(box), hull, 0.003);
    } else {
        // The tolerance grows with the square of the simplify value. At 0.5 it is 0.5 * 0.5 * 40 =
        // 10, plus 0.3, times 0.001, which gives 0.0103.
        err = build_hull(p_points, hull, _simplify_info(p_room).get_tolerance());
    }
    if (err != OK) {
        return false;
    }
    const Room::SimplifyInfo &info = _simplify_info(p_room);
    // Portal planes go in before the hull faces. A wall face close to a portal is then dropped in
    // favour of the exact portal plane, and not the other way round.
    for (uint32_t i = 0; i < p_room->portals.size(); i++) {
        const uint32_t portal_id = p_room->portals[i];
        Plane plane;
        if (portal_id < r_portals.size() && portal_bounds_room(r_portals[portal_id], p_room->room_id, plane)) {
            _append_distinct_plane(info, p_room->preliminary_planes, plane);
        }
    }
    for (int f = 0; f < hull.faces.size(); f++) {
        _append_distinct_plane(info, p_room->preliminary_planes, hull.faces[f].plane);
    }
    p_room->bound_mesh = hull;
    p_room->aabb = points_box(hull.vertices);
    return true;
}

// Decides where the points of a room's bound come from. Points entered by hand on the room win,
// then a direct child mesh named "-bound", then the static geometry below the room. Portals are
// left out here, as their points join in the third pass.
void RoomManager::_first_pass_room_bound(Room *p_room, LocalVector<Portal *> &r_portals) {
    Vector<Vector3> points;
    bool manual_bound = false;
    for (int i = 0; i < p_room->get_child_count(); i++) {
        Spatial *child = Object::cast_to<Spatial>(p_room->get_child(i));
        if (!child || Object::cast_to<Portal>(child) || child->is_queued_for_deletion()) {
            continue;
        }
        if (_name_ends_with(child, "-bound")) {
            MeshInstance *mi = Object::cast_to<MeshInstance>(child);
            manual_bound = false;
            if (mi) {
                Vector<Vector3> bound_points;
                AABB box;
                if (_bound_findpoints_mesh_instance(mi, bound_points, box)) {
                    // The bound mesh is only a shape to measure, so it is neither placed in a room
                    // nor drawn. Hiding it does not hurt the next conversion, because this path
                    // does not look at visibility.
                    mi->set_portal_mode(CullInstance::PORTAL_MODE_IGNORE);
                    mi->hide();
                    manual_bound = _convert_room_hull_preliminary(p_room, bound_points, r_portals);
                }
            }
            continue;
        }
        // With false nothing is registered yet; the third pass does that for the same nodes.
        _gather_bound_points(p_room, child, points, false);
    }
    if (p_room->bound_pts.size() && p_room->is_inside_tree()) {
        const Transform xform = p_room->get_global_transform();
        // Hand-entered points replace the gathered ones. They are local to the room while the
        // planes are in world space, hence the transform.
        points.clear();
        for (int i = 0; i < p_room->bound_pts.size(); i++) {
            points.push_back(xform.xform(p_room->bound_pts[i]));
        }
    } else if (manual_bound) {
        return;
    }
    _convert_room_hull_preliminary(p_room, points, r_portals);
}

// Makes the final bound once all links are known. It registers the room's contents with the
// server, collects the portal planes and then the hull faces in planes, and hands them to
// _build_simplified_bound for sending.
void RoomManager::_third_pass_room(Room *p_room, LocalVector<Portal *> &r_portals) {
    if (!p_room->is_queued_for_deletion()) {
        Vector<Vector3> scratch;
        // The points gathered here are thrown away: this call is made to register the instances,
        // and the bound is already known from the first pass.
        _gather_bound_points(p_room, p_room, scratch, true);
    }
    Vector<Vector3> points = p_room->bound_mesh.vertices;
    const Room::SimplifyInfo &info = _simplify_info(p_room);
    int portal_planes = 0;
    for (uint32_t i = 0; i < p_room->portals.size(); i++) {
        const uint32_t portal_id = p_room->portals[i];
        Plane plane;
        if (portal_id >= r_portals.size() || !portal_bounds_room(r_portals[portal_id], p_room->room_id, plane)) {
            continue;
        }
        // Counts only planes that were really added. They stand at the front of planes, which the
        // discovery emptied, and the count later marks where the portal planes end.
        if (_append_distinct_plane(info, p_room->planes, plane)) {
            portal_planes++;
        }
        // Portal corners may lie outside the hull of the geometry, for instance in a doorway
        // beyond the wall's inner face, so both the hull and the box are extended to reach them.
        const LocalVector<Vector3> &portal_points = r_portals[portal_id]->get_world_points();
        for (uint32_t k = 0; k < portal_points.size(); k++) {
            points.push_back(portal_points[k]);
            p_room->aabb.expand_to(portal_points[k]);
        }
    }
    Geometry::MeshData hull;
    // If the hull fails, the room is left without a bound on the server and the rest of the
    // conversion goes on. The flag makes rooms_convert warn once at the end, however many rooms
    // failed.
    if (build_hull(points, hull, info.get_tolerance()) != OK) {
        conversion_warning = true;
        return;
    }
    for (int f = 0; f < hull.faces.size(); f++) {
        _append_distinct_plane(info, p_room->planes, hull.faces[f].plane);
    }
    _build_simplified_bound(p_room, p_room->planes, portal_planes);
}

// Brings the plane list and the hull into agreement and sends the bound. Merging similar planes
// has moved the corners, so they are computed again by intersecting the remaining planes. r_planes
// is the room's own list, which means that changes made here are stored.
void RoomManager::_build_simplified_bound(Room *p_room, Vector<Plane> &r_planes, int p_num_portal_planes) {
    Geometry::MeshData hull;
    if (r_planes.size()) {
        const Vector<Vector3> corners = Geometry::convex_points_from_planes(r_planes.ptr(), r_planes.size(), 0.001);
        if (build_hull(corners, hull, _simplify_info(p_room).get_tolerance()) != OK) {
            ERR_PRINT("QuickHull failed building simplified bound");
            // The planes are still sent after a failure, with no vertices beside them.
            hull = Geometry::MeshData();
        } else if (hull.faces.size() < r_planes.size()) {
            // Fewer faces than planes means that some planes no longer touch the shape. The list
            // is cut back to its portal planes and the faces are added again: with 2 portal
            // planes, 10 others and a hull of 9 faces, the 10 go and those of the 9 that are
            // distinct come in.
            ERR_FAIL_COND(r_planes.resize(p_num_portal_planes) != OK);
            for (int f = 0; f < hull.faces.size(); f++) {
                _append_distinct_plane(_simplify_info(p_room), r_planes, hull.faces[f].plane);
            }
        }
    }
    p_room->bound_mesh = hull;
    vs()->room_set_bound(p_room->get_rid(), p_room->get_instance_id(), r_planes, p_room->aabb, hull.vertices);
}

// Assigns static and dynamic visual instances outside the rooms to a room by the centre of their
// box. An object that spans two rooms therefore goes to the one that holds its centre, and one
// whose centre is in no room is left unplaced.
void RoomManager::_autoplace_objects(Spatial *p_node) {
    LocalVector<Spatial *> stack;
    stack.push_back(p_node);
    while (stack.size()) {
        Spatial *node = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        // The third pass has registered the contents of rooms already, so the walk does not enter
        // them.
        if (node->is_queued_for_deletion() || Object::cast_to<Room>(node)) {
            continue;
        }
        VisualInstance *vi = Object::cast_to<VisualInstance>(node);
        if (vi && (vi->get_portal_mode() == CullInstance::PORTAL_MODE_STATIC ||
                   vi->get_portal_mode() == CullInstance::PORTAL_MODE_DYNAMIC)) {
            const AABB box = vi->get_transformed_aabb();
            const Vector3 centre = box.position + box.size * 0.5;
            Room *chosen = nullptr;
            int best_priority = INT32_MIN;
            for (uint32_t r = 0; r < rooms.size(); r++) {
                Room *room = rooms[r];
                if (!_room_contains(room, centre)) {
                    continue;
                }
                bool inside = true;
                for (int p = 0; p < room->planes.size() && inside; p++) {
                    inside = room->planes[p].distance_to(centre) <= 0;
                }
                if (!inside) {
                    continue;
                }
                // A nonzero autoplace priority asks for a room of exactly that priority, and the
                // first match ends the search. Zero means no wish. If no room matches, the highest
                // priority wins: with rooms of 0 and 2 around the centre, a wish for 5 still gives
                // the room with 2.
                if (vi->get_portal_autoplace_priority() && room->priority == vi->get_portal_autoplace_priority()) {
                    chosen = room;
                    break;
                }
                if (room->priority > best_priority) {
                    best_priority = room->priority;
                    chosen = room;
                }
            }
            if (chosen) {
                Vector<Vector3> scratch;
                _bound_findpoints_geom_instance(chosen, vi, scratch, true);
            }
        }
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            if (Spatial *child = Object::cast_to<Spatial>(node->get_child(i))) {
                stack.push_back(child);
            }
        }
    }
}

// Lists the meshes in a room's branch that may be merged. The static mode requirement also shuts
// out sources of an earlier merge, which are set to ignore, and bound meshes are kept apart
// because the first pass needs them by name.
void RoomManager::_collect_mergeable_meshes(Spatial *p_node, LocalVector<MeshInstance *> &r_list) {
    LocalVector<Spatial *> stack;
    stack.push_back(p_node);
    while (stack.size()) {
        Spatial *node = stack[stack.size() - 1];
        stack.resize(stack.size() - 1);
        MeshInstance *mi = Object::cast_to<MeshInstance>(node);
        if (mi && mi->get_portal_mode() == CullInstance::PORTAL_MODE_STATIC && !_name_ends_with(mi, "-bound") &&
            !mi->is_queued_for_deletion() && mi->is_inside_tree() && mi->is_visible()) {
            r_list.push_back(mi);
        }
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            if (Spatial *child = Object::cast_to<Spatial>(node->get_child(i))) {
                stack.push_back(child);
            }
        }
    }
}

// Replaces groups of compatible static meshes in a room by one mesh each. Every mesh not yet taken
// starts a group and is compared with the later ones, so the members are known to match the first
// mesh of the group rather than one another. The sources are removed only after their merge has
// succeeded.
void RoomManager::_merge_room_meshes(Room *p_room) {
    LocalVector<MeshInstance *> sources;
    _collect_mergeable_meshes(p_room, sources);
    if (!sources.size()) {
        return;
    }
    LocalVector<bool> taken;
    taken.resize(sources.size());
    for (uint32_t n = 0; n < taken.size(); n++) {
        taken[n] = false;
    }
    for (uint32_t n = 0; n < sources.size(); n++) {
        if (taken[n]) {
            continue;
        }
        taken[n] = true;
        LocalVector<MeshInstance *> group;
        group.push_back(sources[n]);
        for (uint32_t c = n + 1; c < sources.size(); c++) {
            if (!taken[c] && sources[n]->is_mergeable_with(sources[c])) {
                group.push_back(sources[c]);
                taken[c] = true;
            }
        }
        // A mesh without a partner stays as it is.
        if (group.size() < 2) {
            continue;
        }
        MeshInstance *merged = memnew(MeshInstance);
        merged->set_name("MergedMesh");
        Vector<Variant> list;
        for (uint32_t g = 0; g < group.size(); g++) {
            list.push_back(group[g]);
        }
        if (!merged->merge_meshes(list, true, false)) {
            // The node was never added to the tree, so it is deleted directly. The sources have
            // not been changed yet and remain in use.
            memdelete(merged);
            continue;
        }
        for (uint32_t g = 0; g < group.size(); g++) {
            // Deletion is deferred to a later point, so until then the mode keeps the sources out
            // of the bound and out of the server room.
            group[g]->set_portal_mode(CullInstance::PORTAL_MODE_IGNORE);
        }
        merged->set_portal_mode(CullInstance::PORTAL_MODE_STATIC);
        // As a child of the room the mesh would be moved by the room's transform, which the
        // inverse set below cancels. An unrotated, unscaled room at (10, 0, 0) gives it a local
        // origin of (-10, 0, 0).
        p_room->add_child(merged);
        merged->set_owner(p_room->get_owner());
        // The merged vertices are in world space.
        merged->set_transform(p_room->get_global_transform().affine_inverse());

        for (uint32_t g = 0; g < group.size(); g++) {
            MeshInstance *member = group[g];
            Node *parent = member->get_parent();
            if (member->get_child_count() && !parent) {
                continue;
            }
            if (member->get_child_count()) {
                // A plain Spatial takes the member's place, so that its children keep their paths.
                const StringName name = member->get_name();
                // Frees the name for the replacement, since the member stays among its siblings
                // until it is deleted.
                member->set_name("DeleteMe");
                Spatial *replacement = memnew(Spatial);
                replacement->set_name(name);
                parent->add_child(replacement);
                replacement->set_owner(member->get_owner());
                // With the member's own transform under the same parent, the moved children keep
                // their place in the world.
                replacement->set_transform(member->get_transform());
                while (member->get_child_count()) {
                    Node *child = member->get_child(0);
                    member->remove_child(child);
                    replacement->add_child(child);
                }
            }
            // Kept, the emptied member would show its mesh a second time beside the merged one.
            member->queue_free();
        }
    }
    // Merging can leave plain Spatial nodes that held nothing but merged meshes; the setting
    // decides whether they go too.
    if (remove_danglers) {
        _remove_empty_spatials(p_room);
    }
}

// Queues plain Spatial nodes for deletion when nothing in them survives. Judging children before
// parents lets one pass clear a whole chain: if A holds only B and B is empty, B goes first, A
// then has no live child and goes as well.
void RoomManager::_remove_empty_spatials(Node *p_node) {
    // Post-order with an explicit stack: a node is judged after all its Spatial children.
    struct Visit {
        Node *node;
        int next_child;
        int live_children;
    };
    LocalVector<Visit> stack;
    stack.push_back({p_node, 0, 0});
    while (stack.size()) {
        Visit &top = stack[stack.size() - 1];
        if (top.next_child < top.node->get_child_count()) {
            // The index moves on before the push below, since top refers into the stack and may be
            // invalid once the stack grows.
            Node *child = top.node->get_child(top.next_child++);
            if (!child) {
                continue;
            }
            if (Object::cast_to<Spatial>(child)) {
                stack.push_back({child, 0, 0});
                continue; // counted once its own walk is done
            }
            if (!child->is_queued_for_deletion()) {
                top.live_children++;
            }
            continue;
        }
        // Copied out because the entry disappears with the resize.
        Node *node = top.node;
        const int live = top.live_children;
        stack.resize(stack.size() - 1);
        // Compares the exact class name, so derived types such as Room or MeshInstance are kept
        // even without children.
        if (!live && node->get_class_name() == StringName("Spatial")) {
            node->queue_free();
        }
        // A node reports to its parent only if it stays. Meshes queued by the merge count as gone,
        // so their empty holders can go too.
        if (stack.size() && !node->is_queued_for_deletion()) {
            stack[stack.size() - 1].live_children++;
        }
    }
}

// -- Bindings ---------------------------------------------------------------------------------------

void RoomManager::_bind_methods() {
    // Properties refer to their accessors by name, so these bindings have to come before the
    // add_property calls below.
    ClassDB::bind_method("rooms_convert", &RoomManager::rooms_convert);
    ClassDB::bind_method("rooms_clear", &RoomManager::rooms_clear);
    ClassDB::bind_method("set_pvs_mode", &RoomManager::set_pvs_mode);
    ClassDB::bind_method("get_pvs_mode", &RoomManager::get_pvs_mode);
    ClassDB::bind_method("set_roomlist_path", &RoomManager::set_roomlist_path);
    ClassDB::bind_method("get_roomlist_path", &RoomManager::get_roomlist_path);
    ClassDB::bind_method("rooms_set_active", &RoomManager::rooms_set_active);
    ClassDB::bind_method("rooms_get_active", &RoomManager::rooms_get_active);
    ClassDB::bind_method("set_gameplay_monitor_enabled", &RoomManager::set_gameplay_monitor_enabled);
    ClassDB::bind_method("get_gameplay_monitor_enabled", &RoomManager::get_gameplay_monitor_enabled);
    ClassDB::bind_method("set_use_secondary_pvs", &RoomManager::set_use_secondary_pvs);
    ClassDB::bind_method("get_use_secondary_pvs", &RoomManager::get_use_secondary_pvs);
    ClassDB::bind_method("set_merge_meshes", &RoomManager::set_merge_meshes);
    ClassDB::bind_method("get_merge_meshes", &RoomManager::get_merge_meshes);
    ClassDB::bind_method("set_show_margins", &RoomManager::set_show_margins);
    ClassDB::bind_method("get_show_margins", &RoomManager::get_show_margins);
    ClassDB::bind_method("set_debug_sprawl", &RoomManager::set_debug_sprawl);
    ClassDB::bind_method("get_debug_sprawl", &RoomManager::get_debug_sprawl);
    ClassDB::bind_method("set_overlap_warning_threshold", &RoomManager::set_overlap_warning_threshold);
    ClassDB::bind_method("get_overlap_warning_threshold", &RoomManager::get_overlap_warning_threshold);
    ClassDB::bind_method("set_preview_camera_path", &RoomManager::set_preview_camera_path);
    ClassDB::bind_method("get_preview_camera_path", &RoomManager::get_preview_camera_path);
    ClassDB::bind_method("set_portal_depth_limit", &RoomManager::set_portal_depth_limit);
    ClassDB::bind_method("get_portal_depth_limit", &RoomManager::get_portal_depth_limit);
    ClassDB::bind_method("set_room_simplify", &RoomManager::set_room_simplify);
    ClassDB::bind_method("get_room_simplify", &RoomManager::get_room_simplify);
    ClassDB::bind_method("set_default_portal_margin", &RoomManager::set_default_portal_margin);
    ClassDB::bind_method("get_default_portal_margin", &RoomManager::get_default_portal_margin);
    ClassDB::bind_method("set_roaming_expansion_margin", &RoomManager::set_roaming_expansion_margin);
    ClassDB::bind_method("get_roaming_expansion_margin", &RoomManager::get_roaming_expansion_margin);

    const StringName cls = "RoomManager";
    ClassDB::bind_integer_constant(cls, "PVSMode", "PVS_MODE_DISABLED", PVS_MODE_DISABLED);
    ClassDB::bind_integer_constant(cls, "PVSMode", "PVS_MODE_PARTIAL", PVS_MODE_PARTIAL);
    ClassDB::bind_integer_constant(cls, "PVSMode", "PVS_MODE_FULL", PVS_MODE_FULL);

    ClassDB::add_property_group(cls, "Main", "");
    // The saved property names differ from the method names in places, as here or with
    // gameplay_monitor. Scenes store the property name, so renaming one would lose the saved
    // value.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "active"), "rooms_set_active", "rooms_get_active");
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "roomlist", PropertyHint(37), "Spatial"),
                          "set_roomlist_path", "get_roomlist_path");
    ClassDB::add_property_group(cls, "PVS", "");
    // An enum hint pairs its labels with values by position, so the labels must stay in the order
    // of the PVSMode constants.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "pvs_mode", PROPERTY_HINT_ENUM, "Disabled,Partial,Full"),
                          "set_pvs_mode", "get_pvs_mode");
    ClassDB::add_property_group(cls, "Gameplay", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "gameplay_monitor"), "set_gameplay_monitor_enabled",
                          "get_gameplay_monitor_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_secondary_pvs"), "set_use_secondary_pvs",
                          "get_use_secondary_pvs");
    ClassDB::add_property_group(cls, "Optimize", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "merge_meshes"), "set_merge_meshes", "get_merge_meshes");
    ClassDB::add_property_group(cls, "Debug", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_margins"), "set_show_margins", "get_show_margins");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "debug_sprawl"), "set_debug_sprawl", "get_debug_sprawl");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "overlap_warning_threshold", PROPERTY_HINT_RANGE, "1,1000,1"),
                          "set_overlap_warning_threshold", "get_overlap_warning_threshold");
    ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "preview_camera"), "set_preview_camera_path",
                          "get_preview_camera_path");
    ClassDB::add_property_group(cls, "Advanced", "");
    // The same range as the clamp in the setter, which also holds for values set from scripts.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "portal_depth_limit", PROPERTY_HINT_RANGE, "0,255,1"),
                          "set_portal_depth_limit", "get_portal_depth_limit");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "room_simplify", PROPERTY_HINT_RANGE, "0.0,1.0,0.005"),
                          "set_room_simplify", "get_room_simplify");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "default_portal_margin", PROPERTY_HINT_RANGE, "0.0, 10.0, 0.01"),
                          "set_default_portal_margin", "get_default_portal_margin");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "roaming_expansion_margin", PROPERTY_HINT_RANGE, "0.0, 3.0, 0.01"),
                          "set_roaming_expansion_margin", "get_roaming_expansion_margin");
}
