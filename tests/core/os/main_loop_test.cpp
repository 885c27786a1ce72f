/*
 * Checks that MainLoop forwards its callbacks to an attached script, turns the script's answers
 * into quit requests, and is registered correctly with ClassDB. A fake script creates fake
 * instances that write each call into a ScriptLog as one line of text and return a preset answer.
 * The tests drive the loop directly and then compare the log. The log belongs to the fixture,
 * while the script and its instances only point to it, so it has to outlive the loop.
 */
#include "core/os/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/script_language.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// What the script callbacks of one test saw: "name arg arg ...", in call order.
struct ScriptLog {
    std::vector<std::string> calls;
    Variant answer; // returned by every call
    int instances_alive = 0;
};

// Stands in for a running script: each call is recorded in the shared log and answered from it.
// The constructor and destructor keep a count of live instances, which lets tests see when the
// loop destroys one.
class LoggingInstance : public ScriptInstance {
    // Not owned. It must stay valid until the destructor has run, because that still writes to it.
    ScriptLog *log;
    Ref<Script> script;

public:
    LoggingInstance(ScriptLog *p_log, const Ref<Script> &p_script) : log(p_log), script(p_script) {
        log->instances_alive++;
    }
    ~LoggingInstance() override { log->instances_alive--; }
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    // Claims every method, so a caller that asks first is never put off from making the call.
    bool has_method(const StringName &) const override { return true; }
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        // Builds the name followed by each argument in its string form, separated by spaces:
        // _iteration with 0.5 becomes "_iteration 0.5".
        std::string entry = text(String(p_method));
        for (int i = 0; i < p_argcount; i++) {
            entry += " " + text(p_args[i]->operator String());
        }
        log->calls.push_back(entry);
        // Reports success explicitly, so the caller does not depend on what r_error held before.
        r_error.error = Variant::CallError::CALL_OK;
        return log->answer;
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return script; }
    ScriptLanguage *get_language() override { return nullptr; }
};

// A script whose instances log their calls.
class LoggingScript : public Script {
public:
    // Has to be set before the script is instanced, since instance_create() hands this pointer on
    // and the instance's constructor uses it at once.
    ScriptLog *log = nullptr;
    bool can_instance() const override { return true; }
    Ref<Script> get_base_script() const override { return Ref<Script>(); }
    StringName get_instance_base_type() const override { return "MainLoop"; }
    ScriptInstance *instance_create(Object *) override {
        // The instance holds a reference to its script, so the script lives at least as long as
        // the instance, even after attach_script() has dropped its own reference.
        return memnew(LoggingInstance(log, Ref<Script>(const_cast<LoggingScript *>(this))));
    }
    bool instance_has(const Object *) const override { return false; }
    bool has_source_code() const override { return false; }
    String get_source_code() const override { return String(); }
    void set_source_code(const String &) override {}
    Error reload(bool) override { return OK; }
    bool is_tool() const override { return false; }
    ScriptLanguage *get_language() const override { return nullptr; }
    bool has_script_signal(const StringName &) const override { return false; }
    void get_script_signal_list(List<MethodInfo> *) const override {}
    bool get_property_default_value(const StringName &, Variant &) const override { return false; }
    void get_script_method_list(List<MethodInfo> *) const override {}
    void get_script_property_list(List<PropertyInfo> *) const override {}
};

class MainLoopTest : public testing::Test {
protected:
    // Destroyed with the fixture, after TearDown() has deleted the loop and any instance still
    // attached to it.
    ScriptLog log;
    MainLoop *loop = nullptr;

    void SetUp() override { loop = memnew(MainLoop); }
    void TearDown() override { memdelete(loop); }

    // Runs the loop with a script, as start-up does with a script given on the command line.
    void attach_script() {
        Ref<LoggingScript> script;
        script.instance();
        script->log = &log;
        // Only names the script to use; the instance is created by init(), which is why the check
        // comes after both calls.
        loop->set_init_script(script);
        loop->init();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(loop->get_script_instance(), nullptr);
    }
};

TEST_F(MainLoopTest, WithoutScriptRunsUntilSomethingElseQuits) {
    loop->init();
    for (int frame = 0; frame < 3; frame++) {
        // Without a script nothing can ask to quit, so both per-frame calls keep answering false.
        EXPECT_FALSE(loop->iteration(1.0f / 60));
        loop->iteration_end();
        EXPECT_FALSE(loop->idle(0.016f));
    }
    loop->input_text("abc");
    loop->finish();
    EXPECT_EQ(loop->get_script().get_type(), Variant::NIL);
}

TEST_F(MainLoopTest, InitAttachesTheInitScriptThenInitializes) {
    attach_script();
    EXPECT_EQ(log.instances_alive, 1);
    // Exactly one call is logged, so attaching the script triggers no other callback, and the
    // instance already exists when "_initialize" is sent.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "_initialize");
}

TEST_F(MainLoopTest, CallbacksReachTheScript) {
    attach_script();
    // Drops the "_initialize" entry left by attach_script(), so that the log holds just the calls
    // made below.
    log.calls.clear();
    loop->iteration(0.5f);
    loop->idle(0.25f);
    loop->input_text("hi");
    Vector<String> files;
    files.push_back("/a.png");
    loop->drop_files(files, 2);
    loop->global_menu_action(7, "meta");
    loop->iteration_end(); // not forwarded
    // Comparing the whole list checks the names, arguments and order together, and also that
    // iteration_end() added nothing. The file list arrives as one argument, printed in brackets.
    const std::vector<std::string> expected = {"_iteration 0.5", "_idle 0.25", "_input_text hi",
                                               "_drop_files [/a.png] 2", "_global_menu_action 7 meta"};
    EXPECT_EQ(log.calls, expected);
}

TEST_F(MainLoopTest, NonZeroAnswerAsksToQuit) {
    attach_script();
    // The answer may be of any type and is judged by its truth value: -3 and 0.5 ask to quit,
    // while 0, 0.0, false and nil let the loop go on.
    const struct {
        Variant answer;
        bool quits;
    } cases[] = {
        {Variant(), false}, {Variant(0), false}, {Variant(false), false}, {Variant(""), false}, {Variant(0.0), false},
        {Variant(1), true}, {Variant(-3), true}, {Variant(true), true},   {Variant("x"), true}, {Variant(0.5), true},
    };
    for (const auto &c : cases) {
        // The fake instance returns this value from every call, so idle() and iteration() are both
        // tested with the same answer.
        log.answer = c.answer;
        EXPECT_EQ(loop->idle(0.1f), c.quits) << text(c.answer.operator String());
        EXPECT_EQ(loop->iteration(0.1f), c.quits) << text(c.answer.operator String());
    }
}

TEST_F(MainLoopTest, FinishFinalizesThenDetachesTheScript) {
    attach_script();
    log.calls.clear();
    loop->finish();
    ASSERT_EQ(log.calls.size(), 1u);
    // The call must be made before the instance is removed, otherwise "_finalize" would never
    // reach the log.
    EXPECT_EQ(log.calls[0], "_finalize");
    EXPECT_EQ(loop->get_script_instance(), nullptr);
    EXPECT_EQ(loop->get_script().get_type(), Variant::NIL);
    // Zero shows that the instance was destroyed, not merely disconnected from the loop.
    EXPECT_EQ(log.instances_alive, 0);
}

TEST_F(MainLoopTest, FinishDetachesAnInstanceWithoutScriptResource) {
    // Sets the instance directly, without init() or a script resource. finish() must therefore
    // detach by looking at the instance, as there is no script to go by. The loop takes ownership,
    // so the test does not delete it.
    loop->set_script_instance(memnew(LoggingInstance(&log, Ref<Script>())));
    loop->finish();
    EXPECT_EQ(loop->get_script_instance(), nullptr);
    EXPECT_EQ(log.instances_alive, 0);
}

TEST_F(MainLoopTest, ClassRegistration) {
    EXPECT_TRUE(ClassDB::class_exists("MainLoop"));
    EXPECT_EQ(String(ClassDB::get_parent_class("MainLoop")), "Object");
    // The caller owns the new object and deletes it below.
    Object *made = ClassDB::instance("MainLoop");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->is_class("MainLoop"));
    memdelete(made);

    for (const char *method : {"input_text", "init", "iteration", "idle", "finish"}) {
        EXPECT_TRUE(ClassDB::has_method("MainLoop", method, true)) << method;
    }
    // These are plain C++ methods that scripts cannot call by name, even though drop_files() and
    // global_menu_action() do forward to script callbacks.
    for (const char *method : {"iteration_end", "drop_files", "global_menu_action"}) {
        EXPECT_FALSE(ClassDB::has_method("MainLoop", method, true)) << method;
    }

    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"NOTIFICATION_WM_MOUSE_ENTER", 1002},    {"NOTIFICATION_WM_QUIT_REQUEST", 1006},
        {"NOTIFICATION_OS_MEMORY_WARNING", 1009}, {"NOTIFICATION_CRASH", 1012},
        {"NOTIFICATION_APP_PAUSED", 1015},
    };
    for (const auto &c : constants) {
        // Tells a constant that is missing from one that is registered, independently of the value
        // returned.
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant("MainLoop", c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
    }
    List<String> all_constants;
    ClassDB::get_integer_constant_list("MainLoop", &all_constants, true);
    // Five values are compared above; the total also catches a constant that is added or dropped
    // without being listed there.
    EXPECT_EQ(all_constants.size(), 14);

    MethodInfo signal;
    ASSERT_TRUE(ClassDB::get_signal("MainLoop", "on_request_permissions_result", &signal));
    // Guards the front() and back() pointers used below; with exactly two arguments they are the
    // first and the second.
    ASSERT_EQ(signal.arguments.size(), 2);
    EXPECT_EQ(signal.arguments.front()->get().name, "permission");
    EXPECT_EQ(signal.arguments.front()->get().type, Variant::STRING);
    EXPECT_EQ(signal.arguments.back()->get().name, "granted");
    EXPECT_EQ(signal.arguments.back()->get().type, Variant::BOOL);
}

} // namespace
