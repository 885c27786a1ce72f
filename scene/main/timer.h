#ifndef VEXEL_TIMER_H
#define VEXEL_TIMER_H

// Timer: a node that counts its wait time down in the tree's idle or physics step (through the
// node's internal processing) and emits "timeout" when it runs out; it re-arms unless one-shot.
// The remaining time is kept in double precision; wait times and frame deltas are single.
//
// Main thread only, like every node.

#include "scene/main/node.h"

class Timer : public Node {
    VXCLASS(Timer, Node);

public:
    enum TimerProcessMode : int {
        TIMER_PROCESS_PHYSICS = 0,
        TIMER_PROCESS_IDLE = 1,
    };

private:
    float wait_time = 1.0;  // seconds; above 0
    bool one_shot = false;
    bool autostart = false; // cleared once used and by stop
    bool processing = false; // counting (set by start, cleared by stop); independent of `paused`
    bool paused = false;
    double time_left = -1.0; // seconds; -1 after stop and before the first start
    TimerProcessMode timer_process_mode = TIMER_PROCESS_IDLE;

    // Switches the mode's internal processing kind to running and not paused.
    void _set_process(bool p_process);
    void _timeout_step(float p_delta);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Refuses values <= 0.
    void set_wait_time(float p_time);
    float get_wait_time() const { return wait_time; }
    void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
    bool is_one_shot() const { return one_shot; }
    void set_autostart(bool p_start) { autostart = p_start; }
    bool has_autostart() const { return autostart; }

    // Starts (or restarts) a period; p_time > 0 also becomes the wait time. Refused outside a tree.
    void start(float p_time = -1);
    void stop();
    void set_paused(bool p_paused);
    bool is_paused() const { return paused; }
    bool is_stopped() const { return get_time_left() <= 0; }
    // 0 when stopped.
    float get_time_left() const;

    // Moves a running countdown to the other step without restarting it.
    void set_timer_process_mode(TimerProcessMode p_mode);
    TimerProcessMode get_timer_process_mode() const { return timer_process_mode; }

    String get_configuration_warning() const override;

    Timer() {}
};

VARIANT_ENUM_CAST(Timer::TimerProcessMode);

#endif // VEXEL_TIMER_H
