/*
 * Turns the run loop's calls into calls on the object's script instance, under fixed method names,
 * and the script's answers into a quit flag. The steps init, iteration, idle and finish mark
 * themselves in running_step through a RunningStep guard and refuse to start while it is set;
 * input_event and input_text set the mark without that check. Each step's work sits in a separate
 * _..._script method that a subclass can run without the guard. finish_requested carries a
 * finish() refused inside a step to the answers of iteration and idle.
 */
#include "core/os/main_loop.h"

#include "core/object/class_db.h"

void MainLoop::_bind_methods() {
    ClassDB::bind_method("input_event", &MainLoop::input_event);
    ClassDB::bind_method("input_text", &MainLoop::input_text);
    ClassDB::bind_method("init", &MainLoop::init);
    ClassDB::bind_method("iteration", &MainLoop::iteration);
    ClassDB::bind_method("idle", &MainLoop::idle);
    ClassDB::bind_method("finish", &MainLoop::finish);

    const StringName class_name = get_class_static();
    // Kept by hand: a notification added to the header's enum gets no script constant from here
    // until it has a row in this table.
    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"NOTIFICATION_WM_MOUSE_ENTER", NOTIFICATION_WM_MOUSE_ENTER},
        {"NOTIFICATION_WM_MOUSE_EXIT", NOTIFICATION_WM_MOUSE_EXIT},
        {"NOTIFICATION_WM_FOCUS_IN", NOTIFICATION_WM_FOCUS_IN},
        {"NOTIFICATION_WM_FOCUS_OUT", NOTIFICATION_WM_FOCUS_OUT},
        {"NOTIFICATION_WM_QUIT_REQUEST", NOTIFICATION_WM_QUIT_REQUEST},
        {"NOTIFICATION_WM_GO_BACK_REQUEST", NOTIFICATION_WM_GO_BACK_REQUEST},
        {"NOTIFICATION_WM_UNFOCUS_REQUEST", NOTIFICATION_WM_UNFOCUS_REQUEST},
        {"NOTIFICATION_OS_MEMORY_WARNING", NOTIFICATION_OS_MEMORY_WARNING},
        {"NOTIFICATION_TRANSLATION_CHANGED", NOTIFICATION_TRANSLATION_CHANGED},
        {"NOTIFICATION_WM_ABOUT", NOTIFICATION_WM_ABOUT},
        {"NOTIFICATION_CRASH", NOTIFICATION_CRASH},
        {"NOTIFICATION_OS_IME_UPDATE", NOTIFICATION_OS_IME_UPDATE},
        {"NOTIFICATION_APP_RESUMED", NOTIFICATION_APP_RESUMED},
        {"NOTIFICATION_APP_PAUSED", NOTIFICATION_APP_PAUSED},
    };
    for (const auto &constant : constants) {
        ClassDB::bind_integer_constant(class_name, StringName(), constant.name, constant.value);
    }

    ClassDB::add_signal(class_name,
                        MethodInfo("on_request_permissions_result", PropertyInfo(Variant::STRING, "permission"),
                                   PropertyInfo(Variant::BOOL, "granted")));
}

bool MainLoop::_call_script(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret) {
    ScriptInstance *instance = get_script_instance();
    if (!instance) {
        return false;
    }
    // A script without the method answers nil, which asks nothing.
    Variant::CallError error;
    // The error is not looked at, so the true below tells that an instance was there, not that its
    // script has the method.
    const Variant ret = instance->call(p_method, p_args, p_argcount, error);
    if (r_ret) {
        *r_ret = ret;
    }
    return true;
}

bool MainLoop::_script_asks_to_quit(const StringName &p_method, float p_time) {
    const Variant time = p_time;
    const Variant *args[1] = {&time};
    Variant ret;
    if (!_call_script(p_method, args, 1, &ret)) {
        return false;
    }
    return ret.booleanize();
}

void MainLoop::input_event(const Ref<InputEvent> &p_event) {
    // Input delivered during a step still gets through: inside idle the mark goes from "idle" to
    // "input_event", and back to "idle" when this scope ends.
    const RunningStep step(this, "input_event");
    const Variant event = Variant(p_event.ptr());
    const Variant *args[1] = {&event};
    _call_script("_input_event", args, 1, nullptr);
}

void MainLoop::input_text(const String &p_text) {
    const RunningStep step(this, "input_text");
    const Variant text = p_text;
    const Variant *args[1] = {&text};
    _call_script("_input_text", args, 1, nullptr);
}

// Needs a running step, since running_step is formatted as text. A script calling idle() from its
// "_iteration" reads "Can't call idle() from inside the main loop's iteration()".
String MainLoop::_nested_step_message(const char *p_step) const {
    return vformat("Can't call %s() from inside the main loop's %s(): main-loop steps don't nest.", p_step,
                   running_step);
}

void MainLoop::_init_script() {
    // The script is attached first so that "_initialize" reaches its new instance. With no init
    // script, an instance already attached gets the call.
    if (init_script.is_valid()) {
        set_script(Variant(init_script.ptr()));
    }
    _call_script("_initialize", nullptr, 0, nullptr);
}

bool MainLoop::_iteration_script(float p_time) {
    return _script_asks_to_quit("_iteration", p_time);
}

bool MainLoop::_idle_script(float p_time) {
    return _script_asks_to_quit("_idle", p_time);
}

void MainLoop::_finish_script() {
    // "_finalize" runs while the script is still attached. The answer is also true for a script
    // lacking that method, so it is detached as well.
    if (!_call_script("_finalize", nullptr, 0, nullptr)) {
        return;
    }
    set_script(Variant());
    // An instance attached without a script resource is not reached by set_script.
    if (get_script_instance()) {
        set_script_instance(nullptr);
    }
}

void MainLoop::init() {
    ERR_FAIL_COND_MSG(running_step, _nested_step_message("init"));
    const RunningStep step(this, "init");
    _init_script();
}

bool MainLoop::iteration(float p_time) {
    ERR_FAIL_COND_V_MSG(running_step, false, _nested_step_message("iteration"));
    const RunningStep step(this, "iteration");
    // The script runs before the flag is read, so a finish() it calls during this step already
    // shows in this answer. With the operands swapped, a set flag would skip the script.
    return _iteration_script(p_time) || finish_requested;
}

bool MainLoop::idle(float p_time) {
    ERR_FAIL_COND_V_MSG(running_step, false, _nested_step_message("idle"));
    const RunningStep step(this, "idle");
    return _idle_script(p_time) || finish_requested;
}

void MainLoop::finish() {
    if (running_step) {
        // Set before the report, because ERR_FAIL_MSG returns from the method.
        finish_requested = true;
        ERR_FAIL_MSG(_nested_step_message("finish") + " The run ends after this frame instead.");
    }
    const RunningStep step(this, "finish");
    _finish_script();
}

void MainLoop::drop_files(const Vector<String> &p_files, int p_from_screen) {
    PoolStringArray files;
    for (int i = 0; i < p_files.size(); i++) {
        files.push_back(p_files[i]);
    }
    const Variant files_arg = files;
    const Variant screen = p_from_screen;
    const Variant *args[2] = {&files_arg, &screen};
    _call_script("_drop_files", args, 2, nullptr);
}

void MainLoop::global_menu_action(const Variant &p_id, const Variant &p_meta) {
    const Variant *args[2] = {&p_id, &p_meta};
    _call_script("_global_menu_action", args, 2, nullptr);
}
