/*
 * Keeps a short history of stamped positions and turns it into an average velocity on request.
 * update_position puts a sample at the front of the array, get_tracked_linear_velocity walks from
 * there towards older samples, and reset cuts the history down to one. Both sides read the clock
 * through _now and turn differences into seconds with _to_seconds, so these two must agree on the
 * unit that physics_step selects.
 */
#include "scene/3d/spatial_velocity_tracker.h"

#include "core/config/engine.h"

uint64_t SpatialVelocityTracker::_now() const {
    const Engine *engine = Engine::get_singleton();
    if (!engine) {
        return 0; // no clock yet: every sample is of one frame
    }
    return physics_step ? engine->get_physics_frames() : engine->get_frame_ticks();
}

float SpatialVelocityTracker::_to_seconds(uint64_t p_frames) const {
    const Engine *engine = Engine::get_singleton();
    if (physics_step && engine && engine->get_iterations_per_second() > 0) {
        // At 60 iterations per second, 3 physics frames make 0.05 s.
        return float(p_frames) / float(engine->get_iterations_per_second());
    }
    return double(p_frames) / 1000000.0;
}

void SpatialVelocityTracker::update_position(const Vector3 &p_position) {
    const PositionHistory sample = {_now(), p_position};
    if (position_history_len > 0 && position_history[0].frame == sample.frame) {
        position_history[0] = sample; // the same frame again
        return;
    }
    position_history_len = MIN(HISTORY_SIZE, position_history_len + 1);
    // Copies from the old end forwards, so no record is overwritten before it has moved; a full
    // history loses its oldest sample.
    for (int i = position_history_len - 1; i > 0; i--) {
        position_history[i] = position_history[i - 1];
    }
    position_history[0] = sample;
}

Vector3 SpatialVelocityTracker::get_tracked_linear_velocity() const {
    if (position_history_len < 2) {
        return Vector3();
    }
    const float max_time = 1.0f / 5.0f;
    const uint64_t now = _now();
    // The age of the newest sample counts against the window, so the velocity falls to zero once
    // reports stop for longer than max_time. The comparison keeps the unsigned subtraction from
    // wrapping when the clock reads less than the stamp.
    const float base_time = now >= position_history[0].frame ? _to_seconds(now - position_history[0].frame) : 0.0f;
    Vector3 distance_accum;
    float time_accum = 0;
    for (int i = 0; i < position_history_len - 1; i++) {
        const float delta = _to_seconds(position_history[i].frame - position_history[i + 1].frame);
        if (base_time + time_accum + delta > max_time) {
            break;
        }
        distance_accum += position_history[i].position - position_history[i + 1].position;
        time_accum += delta;
    }
    if (time_accum == 0) {
        return Vector3();
    }
    // The differences add up to newest minus oldest used position: x = 3, 2, 0 at steps of 0.05 s
    // gives 3 / 0.1 = 30.
    return distance_accum / time_accum;
}

void SpatialVelocityTracker::reset(const Vector3 &p_new_pos) {
    // A single sample yields zero velocity, so a jump to p_new_pos is not measured as motion.
    position_history[0] = {_now(), p_new_pos};
    position_history_len = 1;
}

void SpatialVelocityTracker::_bind_methods() {
    ClassDB::bind_method("set_track_physics_step", &SpatialVelocityTracker::set_track_physics_step);
    ClassDB::bind_method("is_tracking_physics_step", &SpatialVelocityTracker::is_tracking_physics_step);
    ClassDB::bind_method("update_position", &SpatialVelocityTracker::update_position);
    ClassDB::bind_method("get_tracked_linear_velocity", &SpatialVelocityTracker::get_tracked_linear_velocity);
    ClassDB::bind_method("reset", &SpatialVelocityTracker::reset);
    ClassDB::add_property("SpatialVelocityTracker", PropertyInfo(Variant::BOOL, "track_physics_step"),
                          "set_track_physics_step", "is_tracking_physics_step");
}
