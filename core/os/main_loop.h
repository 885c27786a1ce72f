#ifndef VEXEL_MAIN_LOOP_H
#define VEXEL_MAIN_LOOP_H

// MainLoop: what the platform's run loop drives once OS::set_main_loop installed it. Per run:
// init once; per frame, iteration for each physics step (then iteration_end) and idle once; finish
// at the end. input_event arrives whenever the input singleton delivers an event, input_text
// whenever text input is parsed.
//
// The scene tree overrides every operation. The defaults serve a main loop written as a script:
// each forwards to the object's script instance under a fixed name ("_initialize", "_iteration",
// "_idle", "_finalize", ...). Without a script instance nothing is called and iteration and idle
// answer false, so such a loop runs until something else asks to quit.

#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/os/input_event.h"

class MainLoop : public Object {
    VXCLASS(MainLoop, Object);

    // The script given on the command line when its base type is MainLoop; empty otherwise. init
    // attaches it.
    Ref<Script> init_script;

    // Calls p_method on the script instance with up to five arguments. False when there is none
    // to call; *r_ret (may be null) receives the result otherwise.
    bool _call_script(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret);
    // A quit answer from a script's "_iteration" or "_idle": true unless the result is its type's
    // zero value (nothing returned counts as false).
    bool _script_asks_to_quit(const StringName &p_method, float p_time);

protected:
    static void _bind_methods();

    // The step now running: "init", "iteration", "idle", "finish", or "input_event" / "input_text"
    // while input is delivered; null between them. Scripts can call the steps by name, and a step run from inside
    // another would walk (and free entries of) the lists the outer one is walking: init, iteration,
    // idle and finish are refused, with a report, while a step runs.
    const char *running_step = nullptr;
    // A finish() refused inside a step ends the run instead: the steps then ask the run loop to quit.
    bool finish_requested = false;

    // Marks p_step as running for the scope's lifetime, then restores the outer one.
    class RunningStep {
        MainLoop *loop;
        const char *outer;

    public:
        RunningStep(MainLoop *p_loop, const char *p_step) : loop(p_loop), outer(p_loop->running_step) {
            loop->running_step = p_step;
        }
        ~RunningStep() { loop->running_step = outer; }
        RunningStep(const RunningStep &) = delete;
        RunningStep &operator=(const RunningStep &) = delete;
    };
    // The report of p_step called while running_step runs.
    String _nested_step_message(const char *p_step) const;

    // What the default steps do, without the nesting check: the scene tree's steps run these.
    void _init_script();
    bool _iteration_script(float p_time);
    bool _idle_script(float p_time);
    void _finish_script();

public:
    enum {
        NOTIFICATION_WM_MOUSE_ENTER = 1002,
        NOTIFICATION_WM_MOUSE_EXIT = 1003,
        NOTIFICATION_WM_FOCUS_IN = 1004,
        NOTIFICATION_WM_FOCUS_OUT = 1005,
        NOTIFICATION_WM_QUIT_REQUEST = 1006,
        NOTIFICATION_WM_GO_BACK_REQUEST = 1007,
        NOTIFICATION_WM_UNFOCUS_REQUEST = 1008,
        NOTIFICATION_OS_MEMORY_WARNING = 1009,
        NOTIFICATION_TRANSLATION_CHANGED = 1010,
        NOTIFICATION_WM_ABOUT = 1011,
        NOTIFICATION_CRASH = 1012,
        NOTIFICATION_OS_IME_UPDATE = 1013,
        NOTIFICATION_APP_RESUMED = 1014,
        NOTIFICATION_APP_PAUSED = 1015,
    };

    void set_init_script(const Ref<Script> &p_init_script) { init_script = p_init_script; }
    Ref<Script> get_init_script() const { return init_script; }

    virtual void input_event(const Ref<InputEvent> &p_event);
    virtual void input_text(const String &p_text);

    // The steps the run loop calls. Called while a step runs (by a script, from inside one), init,
    // iteration and idle are refused with a report and do nothing; finish is refused the same way
    // and ends the run instead: every later iteration and idle answers true.

    // Attaches the init script, when set, then calls "_initialize".
    virtual void init();
    // p_time: the physics step in seconds, time scale applied. True asks the run loop to quit
    // after this frame.
    virtual bool iteration(float p_time);
    virtual void iteration_end() {}
    // p_time: the frame time in seconds, time scale applied. True asks to quit after this frame.
    virtual bool idle(float p_time);
    // Calls "_finalize", then detaches the script (only when there was a script instance).
    virtual void finish();

    virtual void drop_files(const Vector<String> &p_files, int p_from_screen = 0);
    virtual void global_menu_action(const Variant &p_id, const Variant &p_meta);

    MainLoop() {}
    ~MainLoop() override {}
};

#endif // VEXEL_MAIN_LOOP_H
