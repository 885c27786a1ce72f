#ifndef VEXEL_ROOM_GROUP_H
#define VEXEL_ROOM_GROUP_H

// RoomGroup: rooms that enter and leave gameplay together, with the priority the conversion gives
// each of them. Owns a server room group, placed in its world's scenario while in a world.

#include "scene/3d/spatial.h"

class RoomGroup : public Spatial {
    VXCLASS(RoomGroup, Spatial);
    friend class RoomManager;

    RID room_group;
    int32_t roomgroup_id = -1; // set by the conversion
    int32_t roomgroup_priority = 0;
    int32_t conversion_tick = -1;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    RID get_rid() const { return room_group; }
    void set_roomgroup_priority(int p_priority) { roomgroup_priority = p_priority; }
    int get_roomgroup_priority() const { return roomgroup_priority; }

    String get_configuration_warning() const override;

    RoomGroup();
    ~RoomGroup() override;
};

#endif // VEXEL_ROOM_GROUP_H
