#ifndef VEXEL_FRAME_TIMING_H
#define VEXEL_FRAME_TIMING_H

// How one frame's wall-clock time becomes a number of fixed physics steps and an idle step.
//
// PhysicsStepTimer keeps a simulated-time account and a history of the steps the last frames ran,
// so that physics and idle time stay in step and a frame that arrives a little early or late does
// not run one step more or less than its neighbours ("physics/common/physics_jitter_fix").
// FrameDeltaSmoother snaps measured frame times to whole display refreshes once it trusts its
// estimate of the refresh rate (only with delta smoothing and vsync on).
//
// One instance of each per process, on the main thread. All times: microseconds in, seconds out.

#include <cstdint>

class FrameDeltaSmoother {
    int64_t refresh_period = 16666; // one display refresh, microseconds
    int64_t unspent_time = 0;       // measured time not yet handed out as whole refreshes
    int64_t check_time = 0;         // sum of every delta seen
    int64_t check_frame_count = 0;  // deltas seen
    int64_t next_check_frame = 64;  // frame count of the next rate check
    int64_t check_start_time = 0;   // check_time at the previous rate check
    bool rate_ok = true;            // the last rate check agreed with the estimate
    int estimated_rate = 0;         // refresh rate estimate; 0 = none yet
    int votes_equal = 0;
    int votes_above = 0;
    int votes_below = 0;
    int votes_one_above = 0;
    int votes_one_below = 0;
    bool estimate_trusted = false; // smoothing is active
    bool estimate_frozen = false;  // the estimate no longer changes
    int64_t reading_total = 0;     // sum of the current 60-frame reading
    int reading_count = 0;

    void _update_estimate(int64_t p_delta);
    void _set_estimate(int p_rate);

public:
    // p_enabled: the OS's delta smoothing and vsync flags are both set.
    int64_t smooth_delta(int64_t p_delta, bool p_enabled);

    bool is_estimate_trusted() const { return estimate_trusted; }
    int get_estimated_rate() const { return estimated_rate; }
    int64_t get_refresh_period() const { return refresh_period; }
};

class PhysicsStepTimer {
public:
    enum { CONTROL_STEPS = 12 };

    struct Result {
        float idle_step = 0.0f;              // seconds for the idle step
        int physics_steps = 0;               // fixed steps to run this frame
        float interpolation_fraction = 0.0f; // of one physics step, 0 to 1
    };

private:
    uint64_t previous_time = 0;
    uint64_t current_time = 0;
    float step_account = 0.0f; // simulated time ahead of the idle steps, within [0, slice]
    float idle_deficit = 0.0f; // how much the idle steps fell short of real time
    int recent_steps[CONTROL_STEPS];
    int usual_steps[CONTROL_STEPS];
    int fixed_fps = 0; // -1 (or 0, treated alike): real time

    float _get_cpu_idle_step(float p_slice);

public:
    FrameDeltaSmoother smoother;

    // Both tick fields become p_ticks: the next frame measures from here.
    void init(uint64_t p_ticks);
    void set_current_time(uint64_t p_ticks) { current_time = p_ticks; }
    // p_fps of 0 or below means real time: a fixed rate of 0 would divide by zero.
    void set_fixed_fps(int p_fps) { fixed_fps = p_fps; }

    // One frame: the time since the previous call decides the steps. p_smoothing: the delta
    // smoother may act (delta smoothing and vsync on).
    Result advance(float p_slice, int p_physics_fps, float p_jitter_fix, bool p_smoothing);

    PhysicsStepTimer();
};

#endif // VEXEL_FRAME_TIMING_H
