/*
 * Turns the node's internal process and physics-process notifications into a countdown. Starting
 * loads the remaining time and switches on one kind of internal processing, chosen by the process
 * mode. Each accepted notification then subtracts its frame delta and may emit the signal. Two
 * flags decide whether time runs: one says a countdown is active, the other that it is paused, and
 * internal processing is on only when the first holds without the second. Start, stop, pause and
 * mode changes keep that pairing in step.
 */
#include "scene/main/timer.h"

void Timer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_READY: {
            if (autostart) {
                start();
                // start() leaves this flag set, so it is cleared here; a further ready
                // notification then does not restart the countdown.
                autostart = false;
            }
        } break;
        case NOTIFICATION_INTERNAL_PROCESS: {
            // Drops a notification that still arrives after a stop, a pause or a mode change.
            // Without this check a stopped timer, whose time left is -1, would count as expired at
            // once.
            if (!processing || timer_process_mode == TIMER_PROCESS_PHYSICS || !is_processing_internal()) {
                return;
            }
            _timeout_step(get_process_delta_time());
        } break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            if (!processing || timer_process_mode == TIMER_PROCESS_IDLE || !is_physics_processing_internal()) {
                return;
            }
            _timeout_step(get_physics_process_delta_time());
        } break;
        default:
            break;
    }
}

// The state is settled before the signal goes out, so a handler may call start() or stop() and its
// effect stands. With a wait time of 0.5 and steps of 0.2 the time left runs 0.3, 0.1, -0.1; the
// last emits and leaves 0.4. After a step of 0.35 with a wait time of 0.1 it is still -0.15, so
// the next step emits again.
void Timer::_timeout_step(float p_delta) {
    time_left -= (double)p_delta;
    if (!(time_left < 0)) {
        return; // exactly 0 times out on the next step
    }
    if (one_shot) {
        stop();
    } else {
        // The overshoot carries into the next period; at most one timeout per step.
        time_left += (double)wait_time;
    }
    (void)emit_signal("timeout"); // failed targets are reported by the emission
}

void Timer::set_wait_time(float p_time) {
    ERR_FAIL_COND_MSG(p_time <= 0, "Time should be greater than zero.");
    wait_time = p_time;
}

void Timer::start(float p_time) {
    ERR_FAIL_COND_MSG(!is_inside_tree(), "Timer was not added to the SceneTree. Either add it or set autostart to true.");
    // Zero or a negative argument keeps the current wait time.
    if (p_time > 0) {
        set_wait_time(p_time);
    }
    time_left = wait_time;
    // On a paused timer this only marks the countdown active; the full period waits until the
    // pause ends.
    _set_process(true);
}

void Timer::stop() {
    time_left = -1;
    _set_process(false);
    // A stop before the node is ready therefore also cancels the pending autostart.
    autostart = false;
}

void Timer::set_paused(bool p_paused) {
    if (paused == p_paused) {
        return;
    }
    paused = p_paused;
    // The time left is untouched, so unpausing resumes where the countdown halted, while a stopped
    // timer stays idle.
    const bool count = processing && !paused;
    if (timer_process_mode == TIMER_PROCESS_PHYSICS) {
        set_physics_process_internal(count);
    } else if (timer_process_mode == TIMER_PROCESS_IDLE) {
        set_process_internal(count);
    }
}

float Timer::get_time_left() const {
    // Hides the -1 of a stopped timer and any overshoot not yet made up.
    return time_left > 0 ? (float)time_left : 0;
}

void Timer::set_timer_process_mode(TimerProcessMode p_mode) {
    ERR_FAIL_INDEX(p_mode, TIMER_PROCESS_IDLE + 1); // the hand-over below knows the two modes only
    if (timer_process_mode == p_mode) {
        return;
    }
    // Branches on the old mode, so the new one is stored only afterwards. A paused or stopped
    // timer has nothing to hand over; its next resume or start uses the new mode.
    switch (timer_process_mode) {
        case TIMER_PROCESS_PHYSICS:
            if (is_physics_processing_internal()) {
                set_physics_process_internal(false);
                set_process_internal(true);
            }
            break;
        case TIMER_PROCESS_IDLE:
            if (is_processing_internal()) {
                set_process_internal(false);
                set_physics_process_internal(true);
            }
            break;
        default:
            break;
    }
    timer_process_mode = p_mode;
}

void Timer::_set_process(bool p_process) {
    const bool count = p_process && !paused;
    if (timer_process_mode == TIMER_PROCESS_PHYSICS) {
        set_physics_process_internal(count);
    } else if (timer_process_mode == TIMER_PROCESS_IDLE) {
        set_process_internal(count);
    }
    // Stores the request rather than the pause-adjusted value, so that set_paused can tell whether
    // to resume.
    processing = p_process;
}

String Timer::get_configuration_warning() const {
    String warning = Node::get_configuration_warning();
    if ((double)wait_time < 0.04999) {
        // The note itself is an editor text, empty in this build.
        if (warning != String()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void Timer::_bind_methods() {
    ClassDB::bind_method("set_wait_time", &Timer::set_wait_time);
    ClassDB::bind_method("get_wait_time", &Timer::get_wait_time);
    ClassDB::bind_method("set_one_shot", &Timer::set_one_shot);
    ClassDB::bind_method("is_one_shot", &Timer::is_one_shot);
    ClassDB::bind_method("set_autostart", &Timer::set_autostart);
    ClassDB::bind_method("has_autostart", &Timer::has_autostart);
    // The default of -1 lets a script call start() without changing the wait time.
    ClassDB::bind_method("start", &Timer::start, -1);
    ClassDB::bind_method("stop", &Timer::stop);
    ClassDB::bind_method("set_paused", &Timer::set_paused);
    ClassDB::bind_method("is_paused", &Timer::is_paused);
    ClassDB::bind_method("is_stopped", &Timer::is_stopped);
    ClassDB::bind_method("get_time_left", &Timer::get_time_left);
    ClassDB::bind_method("set_timer_process_mode", &Timer::set_timer_process_mode);
    ClassDB::bind_method("get_timer_process_mode", &Timer::get_timer_process_mode);

    const StringName timer = "Timer";
    ClassDB::add_signal(timer, MethodInfo("timeout"));

    // The hint's names follow the enum values: Physics is 0, Idle is 1.
    ClassDB::add_property(timer, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
                          "set_timer_process_mode", "get_timer_process_mode");
    ClassDB::add_property(timer,
                          PropertyInfo(Variant::REAL, "wait_time", PROPERTY_HINT_EXP_RANGE, "0.001,4096,0.001,or_greater"),
                          "set_wait_time", "get_wait_time");
    ClassDB::add_property(timer, PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
    ClassDB::add_property(timer, PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");
    ClassDB::add_property(timer, PropertyInfo(Variant::BOOL, "paused", PROPERTY_HINT_NONE, "", 0), "set_paused",
                          "is_paused");
    ClassDB::add_property(timer, PropertyInfo(Variant::REAL, "time_left", PROPERTY_HINT_NONE, "", 0), "",
                          "get_time_left");

    ClassDB::bind_integer_constant(timer, StringName(), "TIMER_PROCESS_PHYSICS", TIMER_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(timer, StringName(), "TIMER_PROCESS_IDLE", TIMER_PROCESS_IDLE);
}
