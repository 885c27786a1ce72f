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
