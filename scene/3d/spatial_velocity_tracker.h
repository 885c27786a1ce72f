#ifndef VEXEL_SPATIAL_VELOCITY_TRACKER_H
#define VEXEL_SPATIAL_VELOCITY_TRACKER_H

// SpatialVelocityTracker: estimates the linear velocity of something that moves without a
// physics body, from its last four reported positions, over the last 0.2 s. Time is the engine's
// physics frame count (track_physics_step) or the idle frame's time in microseconds; samples of
// one frame replace each other. Changing the time base keeps the samples already taken.

#include "core/math/vector3.h"
#include "core/object/reference.h"

class SpatialVelocityTracker : public Reference {
    VXCLASS(SpatialVelocityTracker, Reference);

    struct PositionHistory {
        uint64_t frame = 0; // physics frame or idle time in microseconds, by physics_step
        Vector3 position;
    };

    static constexpr int HISTORY_SIZE = 4;
    bool physics_step = false;
    PositionHistory position_history[HISTORY_SIZE]; // newest first
    int position_history_len = 0; // valid records, 0..HISTORY_SIZE

    uint64_t _now() const;
    float _to_seconds(uint64_t p_frames) const;

protected:
    static void _bind_methods();

public:
    void set_track_physics_step(bool p_track) { physics_step = p_track; }
    bool is_tracking_physics_step() const { return physics_step; }
    void update_position(const Vector3 &p_position);
    // Zero with fewer than two samples or no time between them.
    Vector3 get_tracked_linear_velocity() const;
    void reset(const Vector3 &p_new_pos);
};

#endif // VEXEL_SPATIAL_VELOCITY_TRACKER_H
