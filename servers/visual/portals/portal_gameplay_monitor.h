#ifndef VEXEL_PORTAL_GAMEPLAY_MONITOR_H
#define VEXEL_PORTAL_GAMEPLAY_MONITOR_H

// Tells objects when they come within reach of the cameras and when they leave it. Reach is the
// PVS (or secondary PVS) of the rooms holding a camera: those rooms, their room groups and static
// ghosts, and the roaming objects in them. Membership is read from one stamp per object against
// two counters; the messages are queued on the visual server's callbacks and delivered by the
// main loop after the idle step.

#include "core/math/vector3.h"
#include "core/templates/local_vector.h"
#include "servers/visual_server.h"

class PortalRenderer;

class PortalGameplayMonitor {
public:
    // Message codes: 0 and 1 become the enter and exit notifications, 2 and 3 the signals.
    enum Code : int32_t {
        CODE_ENTER_NOTIFICATION = 0,
        CODE_EXIT_NOTIFICATION = 1,
        CODE_ENTER_SIGNAL = 2,
        CODE_EXIT_SIGNAL = 3,
    };

private:
    uint32_t object_tick = 1;
    uint32_t room_tick = 1;
    LocalVector<uint32_t> moving_lists[2];
    LocalVector<uint32_t> ghost_lists[2];
    LocalVector<uint32_t> room_lists[2];
    LocalVector<uint32_t> room_group_lists[2];
    LocalVector<uint32_t> static_ghost_lists[2];
    int current = 0; // index of the current list of each pair; previous is 1 - current
    int current_rooms = 0; // the same for rooms, room groups and static ghosts
    LocalVector<int32_t> camera_rooms;
    int32_t enter_code = CODE_ENTER_NOTIFICATION;
    int32_t exit_code = CODE_EXIT_NOTIFICATION;
    LocalVector<VisualServerCallbacks::Message> pending; // sent as one batch

    void _push(int32_t p_code, ObjectID p_id);
    void _flush(VisualServerCallbacks *p_callbacks);
    void _process_room(PortalRenderer &p_renderer, int p_room_id, bool p_rooms_changed);

public:
    void set_use_signals(bool p_signals);
    void update(PortalRenderer &p_renderer, const Vector3 *p_positions, int p_count,
                VisualServerCallbacks *p_callbacks);
    // Every object in gameplay gets its exit message; then everything is forgotten.
    void unload(PortalRenderer &p_renderer, VisualServerCallbacks *p_callbacks);
};

#endif // VEXEL_PORTAL_GAMEPLAY_MONITOR_H
