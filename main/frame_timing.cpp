/*
 * Turns the wall-clock time between two advance calls into a count of fixed physics steps and an
 * idle step. The delta first passes through smooth_delta, which may round it to whole display
 * refreshes; advance then picks a step count that fits the recent history and bends the idle step
 * to match. What the rounding takes or gives is carried to later frames in unspent_time and
 * idle_deficit. A frame needs set_current_time before advance, or the measured delta is zero.
 */
#include "main/frame_timing.h"

#include <cmath>

namespace {

// The lower bound is tested first, so an empty range yields its lower end.
float clamp_low_first(float p_value, float p_low, float p_high) {
    if (p_value < p_low) {
        return p_low;
    }
    if (p_value > p_high) {
        return p_high;
    }
    return p_value;
}

} // namespace

// -- FrameDeltaSmoother -----------------------------------------------------------------------------

void FrameDeltaSmoother::_set_estimate(int p_rate) {
    // Votes collected against the old rate say nothing about the new one, so they restart, and
    // smoothing stays off until the new rate has earned trust.
    estimated_rate = p_rate;
    votes_equal = 0;
    votes_above = 0;
    votes_below = 0;
    votes_one_above = 0;
    votes_one_below = 0;
    estimate_trusted = false;
}

// Sixty deltas make one reading, and a reading casts one vote for, above or below the estimate.
void FrameDeltaSmoother::_update_estimate(int64_t p_delta) {
    reading_total += p_delta;
    reading_count++;
    if (reading_count < 60) {
        return;
    }
    const int64_t avg = reading_total / 60;
    reading_total = 0;
    reading_count = 0;
    if (avg == 0) {
        return;
    }
    const int rate = (int)std::lround(1000000.0 / (double)avg);

    if (estimated_rate == 0) {
        if (rate < 50) {
            return;
        }
        estimated_rate = rate;
    }
    if (rate == estimated_rate) {
        votes_equal++;
        if (estimate_trusted && votes_equal == 20) {
            estimate_frozen = true;
        }
        // Three equal readings, 180 frames, earn trust. At 60 Hz the period becomes 1000000 / 60 =
        // 16666.
        if (!estimate_trusted && votes_equal > 2) {
            estimate_trusted = true;
            refresh_period = 1000000 / estimated_rate;
        }
        return;
    }
    if (rate == estimated_rate + 1) {
        votes_one_above++;
        if (votes_one_above > (votes_equal > 1 ? votes_equal : 1)) {
            _set_estimate(rate);
        }
        return;
    }
    if (rate > estimated_rate + 1) {
        votes_above++;
        if (votes_above > (votes_equal > 1 ? votes_equal : 1)) {
            // Moves half the gap: from 60, readings of 144 lead to 102 first.
            const int half = (rate - estimated_rate) / 2;
            _set_estimate(estimated_rate + (half > 1 ? half : 1));
        }
        return;
    }
    if (rate == estimated_rate - 1) {
        votes_one_below++;
        if (votes_one_below > (votes_equal > 2 ? votes_equal : 2)) {
            _set_estimate(rate);
        }
        return;
    }
    // rate < estimated_rate - 1
    votes_below++;
    // Low readings can also come from dropped frames, so lowering is hard: with no equal votes it
    // takes 8 of them, with one it takes 16, and an established rate is not lowered here.
    const bool established = estimate_trusted && votes_equal > 10;
    if (!established && votes_below / 8 > votes_equal && votes_below > 2) {
        _set_estimate(estimated_rate - 1);
    }
}

int64_t FrameDeltaSmoother::smooth_delta(int64_t p_delta, bool p_enabled) {
    if (!p_enabled || p_delta > 1000000) {
        return p_delta;
    }

    check_time += p_delta;
    check_frame_count++;
    if (check_frame_count == next_check_frame) {
        if (estimate_trusted) {
            const int64_t avg = (check_time - check_start_time) / 64;
            if (avg != 0) {
                // At an estimate of 60, the average over 64 frames must lie between 57 and 63.
                const double ratio = (1000000.0 / (double)avg) / (double)estimated_rate;
                rate_ok = ratio > 0.95 && ratio < 1.05;
            }
        }
        check_start_time = check_time;
        next_check_frame += 64;
    }
    if (!rate_ok || p_delta < 1000) {
        return p_delta;
    }

    if (!estimate_frozen) {
        _update_estimate(p_delta);
    }
    if (!estimate_trusted) {
        return p_delta;
    }

    unspent_time += p_delta;
    int64_t units = unspent_time / refresh_period;
    if (units < 1) {
        // One refresh is handed out even when less has accumulated, and unspent_time goes
        // negative: from 0, with a period of 16666, a delta of 16000 returns 16666 and leaves -666
        // for the next frame to make up.
        units = 1;
    }
    unspent_time -= units * refresh_period;
    return units * refresh_period;
}

// -- PhysicsStepTimer -------------------------------------------------------------------------------

PhysicsStepTimer::PhysicsStepTimer() {
    for (int i = 0; i < CONTROL_STEPS; i++) {
        recent_steps[i] = i;
        usual_steps[i] = i;
    }
}

void PhysicsStepTimer::init(uint64_t p_ticks) {
    previous_time = p_ticks;
    current_time = p_ticks;
}

PhysicsStepTimer::Result PhysicsStepTimer::advance(float p_slice, int p_physics_fps, float p_jitter_fix,
                                                   bool p_smoothing) {
    int64_t delta = (int64_t)(current_time - previous_time);
    previous_time = current_time;
    delta = smoother.smooth_delta(delta, p_smoothing);

    const float measured = fixed_fps > 0 ? (float)(1.0 / fixed_fps) : (float)((double)delta / 1000000.0);
    float min_step = 0.125f * measured;
    if (!(min_step > 0.000001f)) {
        min_step = 0.000001f;
    }
    const float target = measured + idle_deficit;
    float step = target;
    const float fps = (float)p_physics_fps;

    // Physics steps, kept consistent with the history of recent frames.
    step_account += step;
    int steps = (int)std::floor(step_account * fps);
    // recent_steps[i] is the total of the last i + 1 frames, and usual_steps[i] the lower of the
    // two totals accepted for that span. This frame should bring each span to one of its two,
    // which narrows min_typ and max_typ; a contradiction means the history no longer fits.
    int min_typ = usual_steps[0];
    int max_typ = min_typ + 1;
    bool update = false;
    for (int i = 0; i < CONTROL_STEPS - 1; i++) {
        const int left = usual_steps[i + 1] - recent_steps[i];
        if (left > max_typ || left + 1 < min_typ) {
            update = true;
            break;
        }
        min_typ = left > min_typ ? left : min_typ;
        max_typ = left + 1 < max_typ ? left + 1 : max_typ;
    }
    // The jitter allowance may lift the count to the typical one: with 0.9 steps accumulated, a
    // minimum of 1 and an allowance of 0.5, floor(1.4) gives 1, so one step runs.
    if (steps < min_typ) {
        const int most = (int)std::floor(step_account * fps + p_jitter_fix);
        if (most < min_typ) {
            steps = most;
            update = true;
        } else {
            steps = min_typ;
        }
    } else if (steps > max_typ) {
        const int least = (int)std::floor(step_account * fps - p_jitter_fix);
        if (least > max_typ) {
            steps = least;
            update = true;
        } else {
            steps = max_typ;
        }
    }
    if (steps < 0) {
        steps = 0;
    }
    step_account -= (float)steps * p_slice;

    // Downwards, so that each total is built from the previous frame's value.
    for (int i = CONTROL_STEPS - 2; i >= 0; i--) {
        recent_steps[i + 1] = recent_steps[i] + steps;
    }
    recent_steps[0] = steps;
    if (update) {
        for (int i = CONTROL_STEPS - 1; i >= 0; i--) {
            if (usual_steps[i] > recent_steps[i]) {
                usual_steps[i] = recent_steps[i];
            } else if (usual_steps[i] < recent_steps[i] - 1) {
                usual_steps[i] = recent_steps[i] - 1;
            }
        }
    }

    // This difference stays fixed while the idle step is clamped, so the account can be recomputed
    // from the final step.
    const float idle_offset = step - step_account;

    // The idle step stays near the average physics time of the recent frames ...
    float avg_low = (float)usual_steps[0];
    float avg_high = avg_low + 1;
    int consistent = CONTROL_STEPS;
    for (int i = 1; i < CONTROL_STEPS; i++) {
        const float cmin = (float)usual_steps[i] / (float)(i + 1);
        if (cmin > avg_high) {
            consistent = i;
            break;
        }
        avg_low = cmin > avg_low ? cmin : avg_low;
        const float cmax = (float)(usual_steps[i] + 1) / (float)(i + 1);
        if (cmax < avg_low) {
            consistent = i;
            break;
        }
        avg_high = cmax < avg_high ? cmax : avg_high;
    }
    if (consistent > 3) {
        step = clamp_low_first(step, avg_low * p_slice, avg_high * p_slice);
    }
    // ... near real time ...
    const float deviation = p_jitter_fix * p_slice;
    step = clamp_low_first(step, target - deviation, target + deviation);
    // ... and within one slice of the simulated time.
    step = clamp_low_first(step, idle_offset, idle_offset + p_slice);
    if (step < min_step) {
        step = min_step;
    }
    step_account = step - idle_offset;

    // Raising the step to min_step can push the account past one slice; the whole slices in it
    // become extra physics steps.
    if (step_account > p_slice) {
        const int extra = (int)std::floor(step_account * fps);
        step_account -= (float)extra * p_slice;
        steps += extra;
    }
    idle_deficit = target - step;

    Result result;
    result.idle_step = step;
    result.physics_steps = steps;
    result.interpolation_fraction = step_account / p_slice;
    return result;
}
