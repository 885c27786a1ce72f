#ifndef VEXEL_PERFORMANCE_H
#define VEXEL_PERFORMANCE_H

// Performance: the monitors scripts read by number (get_monitor). The frame loop sets the time
// monitors once a second; the others answer from the engine as they are asked.

#include "core/object/object.h"

class Performance : public Object {
    VXCLASS(Performance, Object);

    static Performance *singleton; // the live instance; null while there is none

    float process_time = 0.0f; // seconds: the longest idle part of a frame in the last second
    float physics_process_time = 0.0f;

protected:
    static void _bind_methods();

public:
    enum Monitor {
        TIME_FPS = 0,
        TIME_PROCESS = 1,
        TIME_PHYSICS_PROCESS = 2,
        MONITOR_MAX = 3,
    };

    static Performance *get_singleton() { return singleton; }

    // 0 (reported) for a monitor out of range.
    float get_monitor(int p_monitor) const;
    void set_process_time(float p_seconds) { process_time = p_seconds; }
    void set_physics_process_time(float p_seconds) { physics_process_time = p_seconds; }

    // Becomes the singleton.
    Performance();
    ~Performance() override;
};

#endif // VEXEL_PERFORMANCE_H
