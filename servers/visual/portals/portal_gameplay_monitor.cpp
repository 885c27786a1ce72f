/*
 * Turns camera positions into enter and exit messages by stamping objects with counters instead of
 * comparing sets. Each completed update() finds the camera rooms, walks their PVS through
 * _process_room(), which stamps and lists what is reached and queues enters, then scans the lists
 * of the pass before for stale stamps and queues exits. Roaming objects are tested on each such
 * pass against object_tick, while rooms, room groups and static ghosts are tested against
 * room_tick, which moves when the camera rooms change. The list pairs swap roles at the end of a
 * pass, so between calls the filled list is the one at 1 - current, and unload() relies on that.
 */
#include "servers/visual/portals/portal_gameplay_monitor.h"

#include "servers/visual/portals/portal_renderer.h"

using namespace VSPortalTypes;

// Affects messages queued from now on. Ghosts and static ghosts ignore this choice, as their
// messages are queued with the notification codes directly.
void PortalGameplayMonitor::set_use_signals(bool p_signals) {
    enter_code = p_signals ? CODE_ENTER_SIGNAL : CODE_ENTER_NOTIFICATION;
    exit_code = p_signals ? CODE_EXIT_SIGNAL : CODE_EXIT_NOTIFICATION;
}

void PortalGameplayMonitor::_push(int32_t p_code, ObjectID p_id) {
    VisualServerCallbacks::Message message;
    message.object_id = p_id;
    message.type = p_code;
    pending.push_back(message);
}

// The queue is emptied even when there are no callbacks, so those messages are dropped and do not
// turn up in a later batch.
void PortalGameplayMonitor::_flush(VisualServerCallbacks *p_callbacks) {
    if (p_callbacks && pending.size()) {
        p_callbacks->push_gameplay_messages(pending.ptr(), pending.size());
    }
    pending.clear();
}

// Roaming objects keep no object id of their own here, so it is read through the renderer's
// instance reader. The result is 0 when there is no instance, no reader or the read fails, and
// callers queue the message with that 0.
static ObjectID moving_object_id(const PortalRenderer &p_renderer, const MovingEntry &p_moving,
                                 PortalRenderer::InstanceReader p_reader) {
    (void)p_renderer;
    PortalRenderer::InstanceView view;
    if (p_moving.instance && p_reader && p_reader(p_moving.instance, view)) {
        return view.object_id;
    }
    return 0;
}

// May run several times for one room in a pass, since the PVS of two cameras can overlap. The
// stamps make the repeats harmless: whatever already carries the current tick is skipped, so it is
// listed once and announced at most once.
void PortalGameplayMonitor::_process_room(PortalRenderer &p_renderer, int p_room_id, bool p_rooms_changed) {
    RoomEntry *room = p_renderer._room(p_room_id);
    if (!room) {
        return;
    }
    LocalVector<uint32_t> &moving_current = moving_lists[current];
    // Done even when the camera rooms are unchanged, because a roaming object can move in or out
    // of reach while the cameras stay put.
    for (uint32_t i = 0; i < room->moving.size(); i++) {
        const uint32_t slot = room->moving[i];
        if (slot >= p_renderer.moving_pool.size()) {
            continue;
        }
        MovingEntry &moving = p_renderer.moving_pool[slot];
        if (moving.gameplay_tick == object_tick) {
            continue;
        }
        moving_current.push_back(slot);
        // A stamp exactly one behind means the object was in reach on the last pass. With
        // object_tick at 7, a stamp of 6 stays silent, while 5 or 0 queues an enter. The test has
        // to come before the new stamp is written.
        if (moving.gameplay_tick != object_tick - 1) {
            _push(enter_code, moving_object_id(p_renderer, moving, p_renderer.instance_reader));
        }
        moving.gameplay_tick = object_tick;
    }
    LocalVector<uint32_t> &ghost_current = ghost_lists[current];
    for (uint32_t i = 0; i < room->ghosts.size(); i++) {
        const uint32_t slot = room->ghosts[i];
        if (slot >= p_renderer.ghost_pool.size()) {
            continue;
        }
        GhostEntry &ghost = p_renderer.ghost_pool[slot];
        if (ghost.gameplay_tick == object_tick) {
            continue;
        }
        ghost_current.push_back(slot);
        if (ghost.gameplay_tick != object_tick - 1) {
            _push(CODE_ENTER_NOTIFICATION, ghost.object_id);
        }
        ghost.gameplay_tick = object_tick;
    }

    // With unchanged camera rooms the room stamps already equal room_tick and the lists from the
    // last change still hold, so there is nothing to redo.
    if (!p_rooms_changed || room->gameplay_tick == room_tick) {
        return;
    }
    room_lists[current_rooms].push_back(p_room_id);
    if (room->gameplay_tick != room_tick - 1) {
        _push(enter_code, room->object_id);
    }
    room->gameplay_tick = room_tick;

    // Several rooms may name the same group, so a group has its own stamp and is entered once,
    // with the first of its rooms to be reached.
    for (uint32_t i = 0; i < room->room_groups.size(); i++) {
        const uint32_t slot = room->room_groups[i];
        if (slot >= p_renderer.roomgroup_pool.size()) {
            continue;
        }
        RoomGroupEntry &group = p_renderer.roomgroup_pool[slot];
        if (group.gameplay_tick == room_tick) {
            continue;
        }
        room_group_lists[current_rooms].push_back(slot);
        if (group.gameplay_tick != room_tick - 1) {
            _push(enter_code, group.object_id);
        }
        group.gameplay_tick = room_tick;
    }
    for (uint32_t i = 0; i < room->static_ghosts.size(); i++) {
        const uint32_t index = room->static_ghosts[i];
        if (index >= p_renderer.static_ghosts.size()) {
            continue;
        }
        StaticGhostEntry &ghost = p_renderer.static_ghosts[index];
        if (ghost.gameplay_tick == room_tick) {
            continue;
        }
        static_ghost_lists[current_rooms].push_back(index);
        if (ghost.gameplay_tick != room_tick - 1) {
            _push(CODE_ENTER_NOTIFICATION, ghost.object_id);
        }
        ghost.gameplay_tick = room_tick;
    }
}

void PortalGameplayMonitor::update(PortalRenderer &p_renderer, const Vector3 *p_positions, int p_count,
                                   VisualServerCallbacks *p_callbacks) {
    // Leaving before either counter moves keeps the stamps of the last completed pass one behind
    // the next one, so an object still in reach after a skipped update is not entered twice.
    if (!p_renderer.loaded || !p_renderer.pvs_available) {
        if (!p_renderer.pvs_available) {
            WARN_PRINT_ONCE("RoomManager PVS is required for this functionality");
        }
        return;
    }
    // One entry per camera that is inside a room, in camera order and with duplicates kept.
    LocalVector<int32_t> rooms;
    for (int i = 0; i < p_count; i++) {
        const int room = p_renderer.rooms_bsp.find_room_no_hint(p_renderer, p_positions[i]);
        if (room != -1) {
            rooms.push_back(room);
        }
    }
    object_tick++;
    // The comparison is by position, so cameras in rooms 3 and 5 that swap places count as a
    // change. That costs a fresh room pass but sends no room messages, as the same rooms are
    // stamped again from room_tick - 1.
    bool changed = rooms.size() != camera_rooms.size();
    for (uint32_t i = 0; i < rooms.size() && !changed; i++) {
        changed = rooms[i] != camera_rooms[i];
    }
    if (changed) {
        camera_rooms = rooms;
        room_tick++;
    }

    // The range stored in a room is valid for one list alone, so the list, the first index and the
    // size must all follow the same choice.
    const bool secondary = p_renderer.use_secondary_pvs;
    for (uint32_t c = 0; c < camera_rooms.size(); c++) {
        const RoomEntry *camera_room = p_renderer._room(camera_rooms[c]);
        if (!camera_room) {
            continue;
        }
        const LocalVector<uint16_t> &list = secondary ? p_renderer.secondary_pvs : p_renderer.pvs;
        const int first = secondary ? camera_room->secondary_pvs_first : camera_room->pvs_first;
        const int size = secondary ? camera_room->secondary_pvs_size : camera_room->pvs_size;
        for (int i = 0; i < size; i++) {
            // A negative index becomes a huge value through the cast and fails this test too.
            if ((uint32_t)(first + i) < list.size()) {
                _process_room(p_renderer, list[first + i], changed);
            }
        }
    }

    // Whatever was listed on the last pass but did not get the current stamp has gone out of
    // reach. This must follow the whole PVS walk, since an object may be reached through the last
    // room visited.
    const int previous = 1 - current;
    for (uint32_t i = 0; i < moving_lists[previous].size(); i++) {
        const uint32_t slot = moving_lists[previous][i];
        if (slot < p_renderer.moving_pool.size() && p_renderer.moving_pool[slot].gameplay_tick != object_tick) {
            _push(exit_code, moving_object_id(p_renderer, p_renderer.moving_pool[slot], p_renderer.instance_reader));
        }
    }
    for (uint32_t i = 0; i < ghost_lists[previous].size(); i++) {
        const uint32_t slot = ghost_lists[previous][i];
        if (slot < p_renderer.ghost_pool.size() && p_renderer.ghost_pool[slot].gameplay_tick != object_tick) {
            _push(CODE_EXIT_NOTIFICATION, p_renderer.ghost_pool[slot].object_id);
        }
    }
    // Skipped when the camera rooms are unchanged, because room_tick has not moved and no room,
    // group or static ghost can have left.
    if (changed) {
        const int previous_rooms = 1 - current_rooms;
        for (uint32_t i = 0; i < room_lists[previous_rooms].size(); i++) {
            const RoomEntry *room = p_renderer._room(room_lists[previous_rooms][i]);
            if (room && room->gameplay_tick != room_tick) {
                _push(exit_code, room->object_id);
            }
        }
        for (uint32_t i = 0; i < room_group_lists[previous_rooms].size(); i++) {
            const uint32_t slot = room_group_lists[previous_rooms][i];
            if (slot < p_renderer.roomgroup_pool.size() && p_renderer.roomgroup_pool[slot].gameplay_tick != room_tick) {
                _push(exit_code, p_renderer.roomgroup_pool[slot].object_id);
            }
        }
        for (uint32_t i = 0; i < static_ghost_lists[previous_rooms].size(); i++) {
            const uint32_t index = static_ghost_lists[previous_rooms][i];
            if (index < p_renderer.static_ghosts.size() && p_renderer.static_ghosts[index].gameplay_tick != room_tick) {
                _push(CODE_EXIT_NOTIFICATION, p_renderer.static_ghosts[index].object_id);
            }
        }
    }
    // Enters are queued during the walk and exits after it, so a camera going from one room to
    // another reports what it gains before what it loses.
    _flush(p_callbacks);

    // The list just filled becomes the previous one, and the older one is emptied for the next
    // pass to fill.
    current = previous;
    moving_lists[current].clear();
    ghost_lists[current].clear();
    // The room lists swap just on a change. Swapping on a quiet pass would put an empty list in
    // the previous place, and later exits would be missed.
    if (changed) {
        current_rooms = 1 - current_rooms;
        room_lists[current_rooms].clear();
        room_group_lists[current_rooms].clear();
        static_ghost_lists[current_rooms].clear();
    }
}

// Object ids are read from the renderer's records here, so call this while they still exist; a
// slot beyond the end of its pool gets no message.
void PortalGameplayMonitor::unload(PortalRenderer &p_renderer, VisualServerCallbacks *p_callbacks) {
    const int previous = 1 - current;
    const int previous_rooms = 1 - current_rooms;
    for (uint32_t i = 0; i < moving_lists[previous].size(); i++) {
        const uint32_t slot = moving_lists[previous][i];
        if (slot < p_renderer.moving_pool.size()) {
            // The counters are not restarted, so the stamp must be. If object_tick stays at 7 and
            // the stamp at 7, the next pass at 8 would take the object as still in reach and send
            // no enter. Zero cannot match, as both counters start at 1 and are raised before
            // stamps are compared with them.
            p_renderer.moving_pool[slot].gameplay_tick = 0;
            _push(exit_code, moving_object_id(p_renderer, p_renderer.moving_pool[slot], p_renderer.instance_reader));
        }
    }
    for (uint32_t i = 0; i < ghost_lists[previous].size(); i++) {
        const uint32_t slot = ghost_lists[previous][i];
        if (slot < p_renderer.ghost_pool.size()) {
            p_renderer.ghost_pool[slot].gameplay_tick = 0;
            _push(CODE_EXIT_NOTIFICATION, p_renderer.ghost_pool[slot].object_id);
        }
    }
    for (uint32_t i = 0; i < room_lists[previous_rooms].size(); i++) {
        RoomEntry *room = p_renderer._room(room_lists[previous_rooms][i]);
        if (room) {
            room->gameplay_tick = 0;
            _push(exit_code, room->object_id);
        }
    }
    for (uint32_t i = 0; i < room_group_lists[previous_rooms].size(); i++) {
        const uint32_t slot = room_group_lists[previous_rooms][i];
        if (slot < p_renderer.roomgroup_pool.size()) {
            p_renderer.roomgroup_pool[slot].gameplay_tick = 0;
            _push(exit_code, p_renderer.roomgroup_pool[slot].object_id);
        }
    }
    for (uint32_t i = 0; i < static_ghost_lists[previous_rooms].size(); i++) {
        const uint32_t index = static_ghost_lists[previous_rooms][i];
        if (index < p_renderer.static_ghosts.size()) {
            p_renderer.static_ghosts[index].gameplay_tick = 0;
            _push(CODE_EXIT_NOTIFICATION, p_renderer.static_ghosts[index].object_id);
        }
    }
    _flush(p_callbacks);
    for (int i = 0; i < 2; i++) {
        moving_lists[i].clear();
        ghost_lists[i].clear();
        room_lists[i].clear();
        room_group_lists[i].clear();
        static_ghost_lists[i].clear();
    }
    // Makes the next update with a camera inside a room count as a change, so rooms are entered
    // again even if the camera never moved.
    camera_rooms.clear();
}
