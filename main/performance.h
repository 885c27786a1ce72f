#ifndef VEXEL_PERFORMANCE_H
#define VEXEL_PERFORMANCE_H

// Performance: the monitors scripts read by number (get_monitor). The frame loop sets the two time
// monitors of the start-up object once a second; the others answer from the engine as they are
// asked. The monitor numbers are plain class constants: scripts and saved tools use the numbers.

#include "core/object/object.h"
#include "core/variant/type_info.h"

class Performance : public Object {
    VXCLASS(Performance, Object);

    static Performance *singleton; // the start-up object; null while there is none

    float process_time = 0.0f; // seconds: the longest idle frame of the last second
    float physics_process_time = 0.0f;

protected:
    static void _bind_methods();

public:
    enum Monitor : int {
        TIME_FPS,
        TIME_PROCESS,
        TIME_PHYSICS_PROCESS,
        MEMORY_STATIC,
        MEMORY_DYNAMIC,
        MEMORY_STATIC_MAX,
        MEMORY_DYNAMIC_MAX,
        MEMORY_MESSAGE_BUFFER_MAX,
        OBJECT_COUNT,
        OBJECT_RESOURCE_COUNT,
        OBJECT_NODE_COUNT,
        OBJECT_ORPHAN_NODE_COUNT,
        RENDER_OBJECTS_IN_FRAME,
        RENDER_VERTICES_IN_FRAME,
        RENDER_MATERIAL_CHANGES_IN_FRAME,
        RENDER_SHADER_CHANGES_IN_FRAME,
        RENDER_SURFACE_CHANGES_IN_FRAME,
        RENDER_DRAW_CALLS_IN_FRAME,
        RENDER_2D_ITEMS_IN_FRAME,
        RENDER_2D_DRAW_CALLS_IN_FRAME,
        RENDER_VIDEO_MEM_USED,
        RENDER_TEXTURE_MEM_USED,
        RENDER_VERTEX_MEM_USED,
        RENDER_USAGE_VIDEO_MEM_TOTAL,
        PHYSICS_2D_ACTIVE_OBJECTS,
        PHYSICS_2D_COLLISION_PAIRS,
        PHYSICS_2D_ISLAND_COUNT,
        PHYSICS_3D_ACTIVE_OBJECTS,
        PHYSICS_3D_COLLISION_PAIRS,
        PHYSICS_3D_ISLAND_COUNT,
        AUDIO_OUTPUT_LATENCY,
        MONITOR_MAX,
    };

    static Performance *get_singleton() { return singleton; }

    // 0 for a monitor out of range, without a report. Any thread; writes nothing.
    float get_monitor(Monitor p_monitor) const;
    void set_process_time(float p_seconds) { process_time = p_seconds; }
    void set_physics_process_time(float p_seconds) { physics_process_time = p_seconds; }

    // Start-up makes the one object the frame loop feeds; objects made by scripts only read.
    static Performance *create_singleton();

    Performance() = default;
    ~Performance() override;
};

VARIANT_ENUM_CAST(Performance::Monitor)

#endif // VEXEL_PERFORMANCE_H
