/*
 * Runs the remote debugger over a real loopback connection against a small host that reads the
 * messages back. The fixture connects the two and registers a fake script language; a test then
 * queues commands from the host, runs frame polls or the break loop, and checks what was sent.
 * Both ends normally run on the test's own thread, so commands have to be queued before a call
 * that blocks, and waiting for the host has to poll the debugger. Rate windows and report timers
 * follow a hand-moved clock, while socket waits and stall checks use real time.
 */
#include "scene/debugger/script_debugger_remote.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/peers/debugger_client.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// The remote debugger against a host of the tests' own on the loopback interface: the messages as
// the host reads them, the break loop driven by commands sent ahead, the flood limits on a fixed
// clock, and a host that stops reading.

namespace {

// A clock the test moves by hand, and a short wait in the break loop.
class TestDebugger : public ScriptDebuggerRemote {
public:
    // Stands still until a test changes it, so a slow machine cannot open a new rate window or
    // make a report due halfway through a test. Atomic, so that a read from one thread while
    // another moves the clock is well defined.
    std::atomic<uint64_t> now_ms{100000};
    uint64_t ticks_msec() const override { return now_ms; }
    // Sleeps in real time although the clock above stands still: the break loop waits here for
    // bytes from the socket, and those do not depend on `now_ms`.
    void idle_wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

// A script instance that has nothing but an owner. Lookups and calls are refused and the lists
// stay empty, so whatever the debugger reports for it beyond the language's own lists comes from
// `get_owner`.
class OwnedInstance : public ScriptInstance {
public:
    Object *owner = nullptr;
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &) const override { return false; }
    Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
        // The error has to be set as well, because the nil returned below is also what a
        // successful call without a result would give.
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
    Object *get_owner() override { return owner; }
};

// A language whose stop, stack, variables and profile the test sets.
class StoppedLanguage : public ScriptLanguage {
public:
    struct Level {
        String file;
        int line;
        String function;
    };
    // The index is the stack level, with 0 as the innermost function. The getters below use `at`,
    // so a level the debugger failed to check ends in an exception instead of a read past the
    // vector.
    std::vector<Level> levels;
    // Names and values are parallel lists matched by position, so a test has to push to both for
    // each variable.
    List<String> local_names, member_names, global_names;
    List<Variant> local_values, member_values, global_values;
    // Not owned. A test that points this at a local object has to clear it before that object
    // goes, since the language stays registered until TearDown.
    ScriptInstance *instance = nullptr; // of level 0
    Vector<StackFrameInfo> current_stack;
    std::vector<ProfileRecord> frame_profile;

    String get_name() const override { return "Stopped"; }
    String debug_get_error() const override { return "Breakpoint"; }
    int debug_get_stack_level_count() const override { return int(levels.size()); }
    int debug_get_stack_level_line(int p_level) const override { return levels.at(p_level).line; }
    String debug_get_stack_level_function(int p_level) const override { return levels.at(p_level).function; }
    String debug_get_stack_level_source(int p_level) const override { return levels.at(p_level).file; }
    // Gives the same locals for whichever level is asked and ignores the two limits, so cutting
    // oversized values is left to the debugger. The lists are appended to, not replaced.
    void debug_get_stack_level_locals(int p_level, List<String> *p_names, List<Variant> *p_values, int, int) override {
        EXPECT_LT(p_level, int(levels.size()));
        p_names->push_back_list(local_names);
        p_values->push_back_list(local_values);
    }
    void debug_get_stack_level_members(int, List<String> *p_names, List<Variant> *p_values, int, int) override {
        p_names->push_back_list(member_names);
        p_values->push_back_list(member_values);
    }
    ScriptInstance *debug_get_stack_level_instance(int p_level) override { return p_level == 0 ? instance : nullptr; }
    void debug_get_globals(List<String> *p_names, List<Variant> *p_values, int, int) override {
        p_names->push_back_list(global_names);
        p_values->push_back_list(global_values);
    }
    Vector<StackFrameInfo> debug_get_current_stack_info() override { return current_stack; }
    // Copies at most `p_max` records in their stored order and returns how many were written. The
    // records are kept, so a later frame reports the same functions again; the profiler test uses
    // this to see that known signatures are not announced twice.
    int profiling_get_frame_data(ProfileRecord *p_info, int p_max) override {
        const int n = MIN(p_max, int(frame_profile.size()));
        for (int i = 0; i < n; i++) {
            p_info[i] = frame_profile[i];
        }
        return n;
    }
};

class RemoteDebuggerTest : public LoopbackTest {
protected:
    DebuggerClient host;
    TestDebugger *debugger = nullptr;
    StoppedLanguage lang;

    // The host has to listen before the debugger connects, and it can accept afterwards on the
    // same thread because the system completes the handshake for a listening socket by itself.
    // Skipping is switched off explicitly, as `stop` relies on breakpoints entering the break
    // loop.
    void SetUp() override {
        LoopbackTest::SetUp();
        ASSERT_TRUE(host.listen());
        debugger = memnew(TestDebugger);
        ASSERT_EQ(debugger->connect_to_host("127.0.0.1", host.port), OK);
        debugger->set_breakpoints_skipped(false);
        ASSERT_TRUE(host.accept());
        ScriptRegistry::register_language(&lang);
    }
    // The language is unregistered while it still exists, since it is a member of the fixture. The
    // debugger may be null here: TearDown also runs when SetUp ended at the `listen` assertion.
    void TearDown() override {
        ScriptRegistry::remove_language(&lang);
        if (debugger) {
            memdelete(debugger);
        }
        host.close();
        LoopbackTest::TearDown();
    }
    // The callback the host runs while it waits for bytes. Without it a wait on this thread would
    // starve, because nobody would poll the debugger that has to send them.
    std::function<void()> frames() {
        return [this] { debugger->poll_frame(); };
    }
    // Every message after one frame poll (and a short wait for the bytes).
    std::vector<DebuggerClient::Message> after_frame() { return host.drain(frames()); }
    // The messages a test looks at: without output, errors and monitors, which may come any time.
    static std::vector<DebuggerClient::Message> significant(const std::vector<DebuggerClient::Message> &p_all) {
        std::vector<DebuggerClient::Message> out;
        for (const DebuggerClient::Message &m : p_all) {
            if (m.name != "output" && m.name != "error" && m.name != "performance") {
                out.push_back(m);
            }
        }
        return out;
    }
    static std::vector<DebuggerClient::Message> named(const std::vector<DebuggerClient::Message> &p_all,
                                                      const String &p_name) {
        std::vector<DebuggerClient::Message> out;
        for (const DebuggerClient::Message &m : p_all) {
            if (m.name == p_name) {
                out.push_back(m);
            }
        }
        return out;
    }
    // Runs the break loop on the commands the host sent ahead (the last one must resume it).
    // Returns what arrived up to "debug_exit" (or up to a pause of 300 ms when the game never stopped).
    std::vector<DebuggerClient::Message> stop(bool p_error = false) {
        // Blocks until a queued command resumes the loop, the host is gone, or the stop is
        // skipped. With the host connected and no resuming command queued, a test that really
        // stops here would hang.
        debugger->debug(&lang, true, p_error);
        std::vector<DebuggerClient::Message> all;
        DebuggerClient::Message m;
        // The callback is empty because `debug` has already returned: what it sent is waiting in
        // the socket, and a frame poll here could add messages that do not belong to the stop.
        while (host.next_message(m, {}, 300)) {
            all.push_back(m);
            // Leaving at the closing message saves the 300 ms pause that otherwise ends the loop.
            if (m.name == "debug_exit") {
                break;
            }
        }
        return all;
    }
};

// -- Connection -------------------------------------------------------------------------------------

TEST(RemoteDebuggerConnection, UnreachableHostFailsAfterItsRetriesAndLeavesNoHooks) {
    // This test does not use the fixture, so it installs the real sockets itself. The creation
    // function is shared by the whole process and is put back at the end for the tests that
    // follow.
    NetSocket *(*saved)() = NetSocket::get_create_func();
    NetSocketPosix::make_default();
    // A port nothing listens on: bound, then closed again.
    Ref<TCP_Server> probe;
    probe.instance();
    const uint16_t port = bind_any_port([&](uint16_t p) { return probe->listen(p, IP_Address("127.0.0.1")); });
    probe->stop();

    // The plain class, not TestDebugger, so the retries wait in real time and the duration
    // measured below means something.
    ScriptDebuggerRemote *debugger = memnew(ScriptDebuggerRemote);
    ReportCounter reports;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(debugger->connect_to_host("127.0.0.1", port), FAILED);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The waits add up to 3111 ms; the bound is set a little lower.
    EXPECT_GE(waited.count(), 3000); // 1 + 10 + 100 + 3 x 1000 ms between the six checks
    ASSERT_EQ(reports.count(), 1);
    // `rfind` with position 0 is a test for "starts with": the status number that follows in the
    // message is left open.
    EXPECT_EQ(reports.error(0).rfind("Remote Debugger: Unable to connect. Status: ", 0), 0u) << reports.error(0);
    memdelete(debugger);
    EXPECT_EQ(ScriptDebugger::get_singleton(), nullptr);
    // The hooks are gone: printing and reporting after the delete touch nothing freed.
    print_line("after the debugger");
    ERR_PRINT("after the debugger");
    NetSocket::set_create_func(saved);
}

// -- Messages ---------------------------------------------------------------------------------------

TEST_F(RemoteDebuggerTest, CustomMessagesCarryTheirDataAndOversizedValuesGoAsNilWithoutBreakingTheStream) {
    Array data;
    (void)data.push_back(7);
    (void)data.push_back("seven");
    PoolByteArray huge;
    // The payload alone is exactly at the limit, so the few bytes of its encoding are what takes
    // it over. This puts the check at the edge and shows that the limit counts the encoded size.
    ASSERT_EQ(huge.resize(ScriptDebuggerRemote::MAX_VALUE_SIZE), OK); // encodes to 8 more bytes
    (void)data.push_back(huge);
    // Nested past the depth the encoder accepts: it fails to encode at all.
    Array deep;
    // Each turn wraps the array built so far in a new one: from one empty array, 1030 turns give
    // 1031 arrays inside each other.
    for (int i = 0; i < 1030; i++) {
        Array outer;
        (void)outer.push_back(deep);
        deep = outer;
    }
    (void)data.push_back(deep);
    debugger->send_custom_message("probe", data);
    debugger->send_custom_message("after", Array());

    const std::vector<DebuggerClient::Message> all = significant(after_frame());
    ASSERT_FALSE(host.desynchronised);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "message:probe");
    // Still four values: the two that could not be sent keep their places as nil. Leaving them out
    // would make the announced count wrong, and the reader would take the next message's name for
    // a missing value.
    ASSERT_EQ(all[0].count, 4);
    EXPECT_EQ(int(all[0].values[0]), 7);
    EXPECT_EQ(String(all[0].values[1]), "seven");
    EXPECT_EQ(all[0].values[2].get_type(), Variant::NIL);
    EXPECT_EQ(all[0].values[3].get_type(), Variant::NIL);
    // The next message starts where the count said it would.
    EXPECT_EQ(all[1].name, "message:after");
    EXPECT_EQ(all[1].count, 0);
}

TEST_F(RemoteDebuggerTest, KillRequestIsSentOnceAtTheNextFrame) {
    // Only records the wish; the message goes out with the next frame poll. The second, empty
    // frame below shows that the request is cleared once it has been sent.
    debugger->request_kill();
    std::vector<DebuggerClient::Message> all = named(after_frame(), "kill_me");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].count, 0);
    EXPECT_TRUE(named(after_frame(), "kill_me").empty());
}

TEST_F(RemoteDebuggerTest, RunningCommandsAndBadPacketsAreServedOrDroppedWithTheirReports) {
    ReportCounter reports;
    host.send("breakpoint", "res://a.vx", 12, true);
    host.send("set_skip_breakpoints", true);
    host.send("request_scene_tree");
    host.send("get_stack_dump"); // stopped-only: dropped while running
    host.send("no_such_command");
    host.send_value(5);            // not an array
    host.send_value(Array());      // empty
    Array numbered;
    (void)numbered.push_back(3);   // element 0 not a String
    host.send_value(numbered);
    std::vector<uint8_t> garbage = {4, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}; // does not decode
    host.send_raw(garbage);
    host.send("inspect_object"); // too short: reads nil, names no object
    // Serves as an end mark. Packets are handled in the order they were sent, so once this
    // breakpoint exists everything before it has been read, and the checks below need no further
    // wait.
    host.send("breakpoint", "res://a.vx", 13, true);
    wait_until([&] {
        debugger->poll_frame();
        return debugger->is_breakpoint(13, "res://a.vx");
    });
    EXPECT_TRUE(debugger->is_breakpoint(12, "res://a.vx"));
    EXPECT_TRUE(debugger->is_breakpoints_skipped());
    // The undecodable packet reports twice: the decoder, then the reader.
    ASSERT_EQ(reports.count(), 5);
    // The five reports are one each for the number, the empty array and the array starting with 3,
    // plus two for the bytes that do not decode. The stopped-only and the unknown command are
    // dropped silently. Index 3 is the decoder's own report, whose text is not compared.
    EXPECT_EQ(reports.error(0), "Condition \"var.get_type() != Variant::ARRAY\" is true. Continuing.");
    EXPECT_EQ(reports.error(1), "Condition \"cmd.size() == 0\" is true. Continuing.");
    EXPECT_EQ(reports.error(2), "Condition \"cmd[0].get_type() != Variant::STRING\" is true. Continuing.");
    EXPECT_EQ(reports.error(4), "Condition \"err != OK\" is true. Continuing.");
    // Nothing was answered; the reports went to the host as errors.
    const std::vector<DebuggerClient::Message> all = after_frame();
    EXPECT_TRUE(significant(all).empty());
    EXPECT_EQ(named(all, "error").size(), 5u);
}

TEST_F(RemoteDebuggerTest, LinePollReadsCommandsOnTheMainThreadOnly) {
    host.send("breakpoint", "res://b.vx", 4, true);
    // Gives the bytes time to arrive. Otherwise the breakpoint could be missing below just because
    // the command was late, and the check on the worker thread would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread worker([&] { debugger->poll_line(); });
    worker.join();
    EXPECT_FALSE(debugger->is_breakpoint(4, "res://b.vx"));
    // The first of every 2048 lines polls; the worker's line was that one, so 2047 lines pass.
    for (int i = 0; i < 2047; i++) {
        debugger->poll_line();
    }
    EXPECT_FALSE(debugger->is_breakpoint(4, "res://b.vx"));
    // The 2049th line in all, 1 from the worker and 2047 from the loop above, so it starts the
    // second group of 2048 and polls, this time on the main thread.
    debugger->poll_line();
    EXPECT_TRUE(debugger->is_breakpoint(4, "res://b.vx"));
}

// -- Break loop -------------------------------------------------------------------------------------

TEST_F(RemoteDebuggerTest, BreakLoopAnswersStackQueriesAndRefusesLevelsOutsideTheStack) {
    lang.levels = {{"res://main.vx", 7, "_ready"}, {"res://main.vx", 2, "_init"}};
    Object *owner = memnew(Object);
    OwnedInstance instance;
    instance.owner = owner;
    lang.instance = &instance;
    Object *gone = memnew(Object);
    // The variant is made while the object lives and the object is deleted right after, which
    // leaves a value that refers to a dead object. It has to reach the host as nil.
    const Variant freed(gone);
    memdelete(gone);
    PoolByteArray huge;
    ASSERT_EQ(huge.resize(ScriptDebuggerRemote::MAX_VALUE_SIZE), OK);
    lang.local_names.push_back("a");
    lang.local_values.push_back(1);
    lang.local_names.push_back("gone");
    lang.local_values.push_back(freed);
    lang.local_names.push_back("huge");
    lang.local_values.push_back(huge);
    lang.global_names.push_back("g");
    lang.global_values.push_back("global");

    // All commands are queued before the stop, and the loop works through them in this order.
    // "next" has to be last because it ends the loop, and commands behind it would not be served
    // in this stop.
    host.send("get_stack_dump");
    host.send("get_stack_frame_vars", 0);
    host.send("get_stack_frame_vars", 2);      // one past the last level
    host.send("get_stack_frame_vars", -1);
    host.send("get_stack_frame_vars");         // no level
    host.send("get_stack_frame_vars", 0, 1);   // two
    host.send("request_scene_tree");
    host.send("next");
    ReportCounter reports;
    const std::vector<DebuggerClient::Message> all = stop();
    ASSERT_FALSE(host.desynchronised);

    std::vector<String> names;
    for (const DebuggerClient::Message &m : significant(all)) {
        names.push_back(m.name);
    }
    // Eight commands give two answers. Four of the variable requests end in the reports checked
    // further down, the scene tree request gives neither an answer nor a report as no tree exists
    // here, and "next" resumes.
    ASSERT_EQ(names, (std::vector<String>{"debug_enter", "stack_dump", "stack_frame_vars", "debug_exit"}));
    const DebuggerClient::Message enter = named(all, "debug_enter")[0];
    ASSERT_EQ(enter.count, 2);
    EXPECT_TRUE(bool(enter.values[0]));
    EXPECT_EQ(String(enter.values[1]), "Breakpoint");

    const DebuggerClient::Message dump = named(all, "stack_dump")[0];
    ASSERT_EQ(dump.count, 2);
    Dictionary top = dump.values[0];
    ASSERT_EQ(top.size(), 4);
    // The first and last key are checked by position as well, which pins the order in which the
    // dictionary is written.
    EXPECT_EQ(String(top.keys()[0]), "file");
    EXPECT_EQ(String(top.keys()[3]), "id");
    EXPECT_EQ(String(top["file"]), "res://main.vx");
    EXPECT_EQ(int(top["line"]), 7);
    EXPECT_EQ(String(top["function"]), "_ready");
    EXPECT_EQ(int(top["id"]), 0);
    EXPECT_EQ(String(Dictionary(dump.values[1])["function"]), "_init");

    // 3 locals, 1 member ("self"), 1 global: 2 x 5 + 3 values.
    const DebuggerClient::Message vars = named(all, "stack_frame_vars")[0];
    ASSERT_EQ(vars.count, 13);
    const Array &v = vars.values;
    // Three groups follow each other, each a count and then name and value pairs: locals from
    // index 0, members from 7, globals from 10. With 3, 1 and 1 variables the groups take 7, 3 and
    // 3 values.
    EXPECT_EQ(int(v[0]), 3);
    EXPECT_EQ(String(v[1]), "a");
    EXPECT_EQ(int(v[2]), 1);
    EXPECT_EQ(String(v[3]), "gone");
    EXPECT_EQ(v[4].get_type(), Variant::NIL);
    EXPECT_EQ(String(v[5]), "huge");
    EXPECT_EQ(v[6].get_type(), Variant::NIL); // 8 bytes more than a value may take
    EXPECT_EQ(int(v[7]), 1);
    EXPECT_EQ(String(v[8]), "self");
    // The owner arrives as a stand-alone object holding its id, not as the object itself. The host
    // can use that id to ask for an inspection.
    const EncodedObjectAsID *self_id = Object::cast_to<EncodedObjectAsID>(v[9].operator Object *());
    ASSERT_NE(self_id, nullptr);
    EXPECT_EQ(self_id->get_object_id(), owner->get_instance_id());
    EXPECT_EQ(int(v[10]), 1);
    EXPECT_EQ(String(v[11]), "g");
    EXPECT_EQ(String(v[12]), "global");

    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0).rfind("Index level = 2 is out of bounds (level_count = 2).", 0), 0u) << reports.error(0);
    EXPECT_EQ(reports.error(1).rfind("Index level = -1 is out of bounds", 0), 0u) << reports.error(1);
    EXPECT_EQ(reports.error(2), "Condition \"cmd.size() != 1\" is true. Continuing.");
    EXPECT_EQ(reports.error(3), "Condition \"cmd.size() != 1\" is true. Continuing.");
    // What "next" leaves behind: stop again after one line, at depth 0, so that calls made by that
    // line are stepped over.
    EXPECT_EQ(debugger->get_lines_left(), 1);
    EXPECT_EQ(debugger->get_depth(), 0);
    // The instance is a local of this test and ends with it, while the language stays registered
    // until TearDown.
    lang.instance = nullptr;
    memdelete(owner);
}

TEST_F(RemoteDebuggerTest, ResumeCommandsSetTheSteppingFields) {
    struct Case {
        const char *command;
        int lines_left, depth;
    } cases[] = {
        {"step", 1, -1},
        {"next", 1, 0},
        {"continue", -1, -1},
        {"break", 5, 3}, // an error, and the fields stay as they were
    };
    for (const Case &c : cases) {
        // Starting values that none of the resuming commands produce, so a field that was set can
        // be told from one left alone. For "break" they have to survive, although the loop still
        // ends with its "debug_exit".
        debugger->set_lines_left(5);
        debugger->set_depth(3);
        host.send(c.command);
        ReportCounter reports;
        const std::vector<DebuggerClient::Message> all = stop();
        EXPECT_EQ(debugger->get_lines_left(), c.lines_left) << c.command;
        EXPECT_EQ(debugger->get_depth(), c.depth) << c.command;
        EXPECT_EQ(named(all, "debug_exit").size(), 1u) << c.command;
        EXPECT_EQ(reports.count(), String(c.command) == "break" ? 1 : 0) << c.command;
    }
}

TEST_F(RemoteDebuggerTest, SkippedBreakpointsStillStopOnErrors) {
    debugger->set_breakpoints_skipped(true);
    // No command is queued for this call: a skipped breakpoint has to return without entering the
    // loop. The error stop below does enter it and so needs its "continue".
    EXPECT_TRUE(named(stop(false), "debug_enter").empty());
    host.send("continue");
    EXPECT_EQ(named(stop(true), "debug_enter").size(), 1u);
}

TEST_F(RemoteDebuggerTest, HostThatLeavesWhileStoppedLetsTheScriptRunOn) {
    host.close();
    debugger->set_lines_left(1);
    debugger->debug(&lang, true, false); // would wait for ever for a command
    // The same value "continue" leaves. The step set above is dropped, since otherwise the next
    // line would stop again with nobody there to resume it.
    EXPECT_EQ(debugger->get_lines_left(), -1);
    // The hooks now drop everything.
    print_line("nobody listens");
    debugger->poll_frame();
}

// -- Output, errors and their limits ----------------------------------------------------------------

TEST_F(RemoteDebuggerTest, PrintsAreCutAtTheCharacterLimitOfTheWindow) {
    String long_line;
    for (int i = 0; i < 3000; i++) {
        long_line += "x";
    }
    print_line(long_line);
    print_line("dropped without a trace");
    print_line(""); // the window is full, yet an empty line goes, marked

    std::vector<DebuggerClient::Message> out = named(after_frame(), "output");
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].count, 4);
    const Array first = out[0].values[0];
    // The second element of an entry is 0 for printed text and 1 for the overflow notice. The
    // first line uses up the whole window of 2048 characters, so the second print leaves no entry,
    // and the empty line gives the last two of the four.
    EXPECT_EQ(String(first[0]), long_line.substr(0, 2048) + "[...]");
    EXPECT_EQ(int(first[1]), 0);
    EXPECT_EQ(String(Array(out[0].values[1])[0]), "[output overflow, print less text!]");
    EXPECT_EQ(int(Array(out[0].values[1])[1]), 1);
    EXPECT_EQ(String(Array(out[0].values[2])[0]), "[...]");
    EXPECT_EQ(String(Array(out[0].values[3])[0]), "[output overflow, print less text!]");

    // The clock has not moved so far, so all prints above fell into one window. One step past a
    // second opens the next one with a full budget.
    debugger->now_ms += 1001; // a new window
    print_line("again");
    out = named(after_frame(), "output");
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].count, 1);
    EXPECT_EQ(String(Array(out[0].values[0])[0]), "again");
}

TEST_F(RemoteDebuggerTest, ErrorsFromManyThreadsShareOneWindowBudget) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads are running.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; i++) {
                debugger->send_error_report("fn", "file.cpp", i, "thread " + itos(t), "", ERR_HANDLER_ERROR,
                                            Vector<StackFrameInfo>());
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    // 400 errors in one window: the first 100 and one notice.
    const std::vector<DebuggerClient::Message> errors = named(after_frame(), "error");
    ASSERT_EQ(errors.size(), 101u);
    // Which threads get their errors through is left to chance. The total and the place of the
    // notice are not: it comes after the 100 errors that fit, and only once although many threads
    // went over the limit.
    EXPECT_EQ(String(Array(errors[100].values[0])[7]), "TOO_MANY_ERRORS");
}

TEST_F(RemoteDebuggerTest, CustomMessagesOverTheFrameLimitAreCountedAndAnnounced) {
    for (int i = 0; i < 15; i++) {
        Array data;
        (void)data.push_back(i);
        debugger->send_custom_message("tick", data);
    }
    const std::vector<DebuggerClient::Message> all = after_frame();
    const std::vector<DebuggerClient::Message> ticks = named(all, "message:tick");
    // The first 10 of the 15 messages in a frame are kept in order, so index 9 holds 9, and 15 -
    // 10 = 5 are dropped. The notice carries that number in its name and has no values.
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_EQ(int(ticks[9].values[0]), 9);
    const std::vector<DebuggerClient::Message> notice =
        named(all, "message:Too many messages! 5 messages were dropped.");
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0].count, 0);
}

TEST_F(RemoteDebuggerTest, ErrorsCarryTheirStackAndStopAtTheLimitOfTheWindow) {
    StackFrameInfo frame;
    frame.file = "res://main.vx";
    frame.func = "_process";
    frame.line = 9;
    lang.current_stack.push_back(frame);
    // Set before the first error, since the header takes its hours, minutes, seconds and
    // milliseconds from this clock.
    debugger->now_ms = 3723004; // 1 h 2 min 3 s 4 ms of running time
    ERR_PRINT("first");
    // Script errors are not forwarded as error messages and use no place in the budget, as the
    // index of "error 98" and the loop at the end show.
    _err_print_error("f", "file.vx", 3, "a script error", ERR_HANDLER_SCRIPT);
    for (int i = 0; i < 100; i++) {
        debugger->send_error_report("fn", "file.cpp", i, "error " + itos(i), "", ERR_HANDLER_ERROR,
                                    Vector<StackFrameInfo>());
    }
    const std::vector<DebuggerClient::Message> errors = named(after_frame(), "error");
    // 100 errors fit the window, the 101st is dropped and announced once.
    ASSERT_EQ(errors.size(), 101u);
    const DebuggerClient::Message &first = errors[0];
    // One value for the header, one for the length of the stack and three for its single frame.
    // The length counts values, not frames, so it is 3 here; the notice has no frames and
    // therefore two values.
    ASSERT_EQ(first.count, 5);
    const Array header = first.values[0];
    ASSERT_EQ(header.size(), 10);
    EXPECT_EQ(int(header[0]), 1);
    EXPECT_EQ(int(header[1]), 2);
    EXPECT_EQ(int(header[2]), 3);
    EXPECT_EQ(int(header[3]), 4);
    EXPECT_EQ(String(header[7]), "first");
    EXPECT_FALSE(bool(header[9]));
    EXPECT_EQ(int(first.values[1]), 3);
    EXPECT_EQ(String(first.values[2]), "res://main.vx");
    EXPECT_EQ(String(first.values[3]), "_process");
    EXPECT_EQ(int(first.values[4]), 9);
    // "first" takes index 0 and "error 0" index 1, so index 99 holds "error 98". "error 99" is the
    // 101st and is the one replaced by the notice.
    EXPECT_EQ(String(Array(errors[99].values[0])[7]), "error 98");
    const Array notice = errors[100].values[0];
    EXPECT_EQ(String(notice[7]), "TOO_MANY_ERRORS");
    EXPECT_EQ(String(notice[8]), "Too many errors! Ignoring errors for up to 1 second.");
    EXPECT_EQ(errors[100].count, 2);
    for (const DebuggerClient::Message &m : errors) {
        EXPECT_NE(String(Array(m.values[0])[7]), "a script error");
    }
}

TEST_F(RemoteDebuggerTest, HostThatStopsReadingDoesNotStallFramesAndGetsWholeMessagesLater) {
    PoolByteArray blob;
    ASSERT_EQ(blob.resize(1024 * 1024), OK);
    int sent = 0;
    // Offers 120 messages of 1 MiB to a host that reads nothing. Ten a frame is as many as the
    // frame limit of custom messages lets through, so the losses counted later come from the full
    // outbox and not from that limit.
    for (int frame = 0; frame < 12; frame++) {
        for (int i = 0; i < 10; i++) {
            Array data;
            (void)data.push_back(sent++);
            (void)data.push_back(blob);
            debugger->send_custom_message("blob", data);
        }
        // Real time, because the debugger's own clock stands still in this test and could not show
        // a stall.
        const auto start = std::chrono::steady_clock::now();
        debugger->poll_frame();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000) << "frame " << frame;
        EXPECT_LE(debugger->get_outbox_size(), ScriptDebuggerRemote::OUTBOX_LIMIT);
    }
    // Makes sure the outbox really did overflow; without a loss the rest of the test would not
    // show that dropping leaves the stream whole.
    EXPECT_GT(debugger->get_messages_lost(), 0);

    // The host reads again: every message that went out is whole and in order.
    int last = -1;
    int received = 0;
    DebuggerClient::Message m;
    // The debugger is polled while the host reads, since what is left in the outbox moves on only
    // in frame polls. Two seconds without a message end the loop.
    while (host.next_message(m, frames(), 2000)) {
        if (m.name != "message:blob") {
            continue;
        }
        ASSERT_EQ(m.count, 2);
        // Greater, not last + 1: dropped messages leave gaps in the numbers, but those that arrive
        // must not change places or come twice.
        EXPECT_GT(int(m.values[0]), last);
        last = m.values[0];
        EXPECT_EQ(PoolByteArray(m.values[1]).size(), 1024 * 1024);
        received++;
    }
    EXPECT_FALSE(host.desynchronised);
    // Accounts for all 120: a message either arrived whole or was counted as lost, so none
    // disappeared unnoticed.
    EXPECT_EQ(received + debugger->get_messages_lost(), sent);
}

// -- Profiler ---------------------------------------------------------------------------------------

TEST_F(RemoteDebuggerTest, ProfilerFrameReportsTheCostliestFunctions) {
    // Calls, total and self time all grow with the number, so f40 is the costliest and f1 the
    // cheapest. The records are stored cheapest first, so the right result needs sorting and not
    // just the first 16.
    for (int i = 1; i <= 40; i++) {
        ProfileRecord record;
        record.name = "res://p.vx::" + itos(i) + "::f" + itos(i);
        record.calls = uint64_t(i);
        record.total_usec = uint64_t(i) * 1000;
        record.self_usec = uint64_t(i);
        lang.frame_profile.push_back(record);
    }
    // The number is how many functions a frame may report: 16 of the 40 here, which leaves f40
    // down to f25.
    host.send("start_profiling", 16);
    ASSERT_TRUE(wait_until([&] {
        debugger->poll_frame();
        return debugger->is_profiler_active();
    }));
    debugger->set_profiler_frame_times(0.5f, 0.25f, 0.125f, 0.0625f);
    const std::vector<DebuggerClient::Message> all = after_frame();
    const std::vector<DebuggerClient::Message> sigs = named(all, "profile_sig");
    ASSERT_EQ(sigs.size(), 16u);
    for (int i = 0; i < 16; i++) {
        // Signatures are announced from the costliest down and numbered from 0 in that order: f40
        // gets 0, f39 gets 1 and f25 gets 15. The frame then names functions by these numbers.
        EXPECT_EQ(String(sigs[i].values[0]), "res://p.vx::" + itos(40 - i) + "::f" + itos(40 - i));
        EXPECT_EQ(int(sigs[i].values[1]), i);
    }
    const std::vector<DebuggerClient::Message> frames_sent = named(all, "profile_frame");
    ASSERT_EQ(frames_sent.size(), 1u);
    const Array &v = frames_sent[0].values;
    // Eight leading values and then four per function: signature number, calls, total and self
    // time, 72 in all. Index 6 counts the extra data entries and index 7 the functions.
    ASSERT_EQ(frames_sent[0].count, 8 + 4 * 16);
    EXPECT_FLOAT_EQ(float(v[1]), 0.5f);
    EXPECT_FLOAT_EQ(float(v[4]), 0.0625f);
    // Times are sent in seconds. The 16 reported functions have self times of 25 to 40
    // microseconds, which add up to 16 x 32.5 = 520.
    EXPECT_DOUBLE_EQ(double(v[5]), 520e-6); // self times 25..40
    EXPECT_EQ(int(v[6]), 0);
    EXPECT_EQ(int(v[7]), 16);
    EXPECT_EQ(int(v[8]), 0);   // signature index of f40
    EXPECT_EQ(int(v[9]), 40);  // calls
    EXPECT_DOUBLE_EQ(double(v[10]), 0.04);
    // The calls of the last function: its group starts at 8 + 4 x 15 = 68, and the calls follow
    // the signature number.
    EXPECT_EQ(int(v[8 + 4 * 15 + 1]), 25);

    // Another frame: the signatures are known and not announced again.
    EXPECT_TRUE(named(after_frame(), "profile_sig").empty());
}

TEST_F(RemoteDebuggerTest, TotalReportWithoutProfilingHasZeroFrameTimes) {
    // Stopping without a start still answers with a total report, made of the eight leading values
    // alone. The frame times have to be zero there, not left unset.
    host.send("stop_profiling");
    DebuggerClient::Message total;
    ASSERT_TRUE(host.next_named("profile_total", total, frames()));
    ASSERT_EQ(total.count, 8);
    for (int i = 1; i <= 5; i++) {
        EXPECT_EQ(double(total.values[i]), 0.0) << i;
    }
    EXPECT_EQ(int(total.values[6]), 0);
    EXPECT_EQ(int(total.values[7]), 0);
}

// The network reports run on their own timers (bandwidth every 200 ms, per-node counters every
// 100 ms) and carry nothing the multiplayer API does not keep: zero bandwidth, no node entries.
TEST_F(RemoteDebuggerTest, NetworkReportsNeedAMultiplayerApiAndCarryNoCounters) {
    ReportCounter reports;
    host.send("start_network_profiling");
    // Both are due at once; without an API each names it and sends nothing.
    ASSERT_TRUE(wait_until([&] {
        debugger->poll_frame();
        return reports.count() >= 2;
    }));
    // Exactly two, however many polls the wait took: the failed attempts restart their timers too,
    // and as the clock stands still neither comes due again.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"multiplayer.is_null()\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"multiplayer.is_null()\" is true.");

    debugger->set_multiplayer_api(Ref<MultiplayerAPI>(memnew(MultiplayerAPI)));
    // 150 ms after the failed attempts: past the 100 ms of the counters, short of the 200 ms of
    // the bandwidth.
    debugger->now_ms += 150; // the counters are due, the bandwidth not yet
    std::vector<DebuggerClient::Message> all = after_frame();
    EXPECT_TRUE(named(all, "network_bandwidth").empty());
    std::vector<DebuggerClient::Message> profile = named(all, "network_profile");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0].count, 0);

    // Now 110 ms since the last counters and 150 + 110 = 260 ms since the bandwidth was last
    // tried, so both intervals have passed.
    debugger->now_ms += 110; // both due
    all = after_frame();
    EXPECT_EQ(named(all, "network_profile").size(), 1u);
    const std::vector<DebuggerClient::Message> bandwidth = named(all, "network_bandwidth");
    ASSERT_EQ(bandwidth.size(), 1u);
    ASSERT_EQ(bandwidth[0].count, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(bandwidth[0].values[i].get_type(), Variant::INT);
        EXPECT_EQ(int(bandwidth[0].values[i]), 0);
    }

    host.send("stop_network_profiling");
    after_frame(); // reads the command
    // Far past both intervals, so silence in the next frame means the reports were switched off
    // and not merely waiting for their time.
    debugger->now_ms += 1000;
    all = after_frame();
    EXPECT_TRUE(named(all, "network_profile").empty());
    EXPECT_TRUE(named(all, "network_bandwidth").empty());
}

TEST_F(RemoteDebuggerTest, FrameDataKeepsOneEntryPerNameAtItsFirstPlace) {
    host.send("start_profiling", 16);
    ASSERT_TRUE(wait_until([&] {
        debugger->poll_frame();
        return debugger->is_profiler_active();
    }));
    Array one, two, three;
    (void)one.push_back(1);
    (void)two.push_back(2);
    (void)three.push_back(3);
    debugger->add_profiler_frame_data("physics_2d", one);
    debugger->add_profiler_frame_data("physics_3d", two);
    // Replaces the data given under this name before, so the value 1 is never sent, but keeps the
    // place in front of "physics_3d".
    debugger->add_profiler_frame_data("physics_2d", three);
    const std::vector<DebuggerClient::Message> frames_sent = named(after_frame(), "profile_frame");
    ASSERT_EQ(frames_sent.size(), 1u);
    const Array &v = frames_sent[0].values;
    // Extra data follows the eight leading values as name and data pairs: the names are at 8 and
    // 10, the data at 9 and 11.
    ASSERT_EQ(frames_sent[0].count, 8 + 2 * 2);
    EXPECT_EQ(int(v[6]), 2);
    EXPECT_EQ(String(v[8]), "physics_2d");
    EXPECT_EQ(int(Array(v[9])[0]), 3);
    EXPECT_EQ(String(v[10]), "physics_3d");
    EXPECT_EQ(named(after_frame(), "profile_frame")[0].count, 8); // emptied by the report
}

// -- Objects ----------------------------------------------------------------------------------------

// An object with two large properties that fit one packet each but not together.
class LargeProperties : public Object {
    VXCLASS(LargeProperties, Object);

public:
    PoolByteArray first, second;

protected:
    // The two arrays are served by name here instead of being bound, and `false` for other names
    // leaves those to the base class. A name has to appear both here and in the list below: the
    // list makes an inspection ask for it, this gives the value.
    bool _get(const StringName &p_name, Variant &r_ret) const {
        if (p_name == StringName("first")) {
            r_ret = first;
            return true;
        }
        if (p_name == StringName("second")) {
            r_ret = second;
            return true;
        }
        return false;
    }
    void _get_property_list(List<PropertyInfo> *p_list) const {
        p_list->push_back(PropertyInfo(Variant::POOL_BYTE_ARRAY, "first"));
        p_list->push_back(PropertyInfo(Variant::POOL_BYTE_ARRAY, "second"));
    }
    static void _bind_methods() {}
};

TEST_F(RemoteDebuggerTest, InspectionReplacesValuesOnceThePropertyArrayWouldNotFitOnePacket) {
    ClassDB::register_class<LargeProperties>();
    LargeProperties *obj = memnew(LargeProperties);
    ASSERT_EQ(obj->first.resize(5 * 1024 * 1024), OK);
    ASSERT_EQ(obj->second.resize(5 * 1024 * 1024), OK);
    host.send("inspect_object", int64_t(obj->get_instance_id()));
    DebuggerClient::Message report;
    ASSERT_TRUE(host.next_named("message:inspect_object", report, frames()));
    ASSERT_EQ(report.count, 3);
    EXPECT_EQ(uint64_t(report.values[0]), obj->get_instance_id());
    EXPECT_EQ(String(report.values[1]), "LargeProperties");
    ASSERT_EQ(report.values[2].get_type(), Variant::ARRAY) << "the property array itself went as nil";
    const Array props = report.values[2];
    // The positions are searched by name because the object may list other properties around these
    // two, and the test does not depend on their order.
    int first_at = -1, second_at = -1;
    for (int i = 0; i < props.size(); i++) {
        const String name = Array(props[i])[0];
        first_at = name == "first" ? i : first_at;
        second_at = name == "second" ? i : second_at;
    }
    ASSERT_GE(first_at, 0);
    ASSERT_GE(second_at, 0);
    // Whichever comes first fits; the other would take the array past one packet.
    const Array kept = props[MIN(first_at, second_at)];
    const Array cut = props[MAX(first_at, second_at)];
    // Index 5 of a property entry is its value. The entry that did not fit stays in the array with
    // its value as nil, so the host still learns that the property exists.
    EXPECT_EQ(PoolByteArray(kept[5]).size(), 5 * 1024 * 1024);
    EXPECT_EQ(int(cut[2]), 36);
    EXPECT_EQ(cut[5].get_type(), Variant::NIL);
    memdelete(obj);
}

TEST_F(RemoteDebuggerTest, InspectingAnOrphanNodeListsItsPathFirstAndAFreedIdSendsNothing) {
    Node *node = memnew(Node);
    // Taken while the node lives, since the id is needed again after the delete.
    const ObjectID id = node->get_instance_id();
    host.send("inspect_object", int64_t(id));
    DebuggerClient::Message report;
    ASSERT_TRUE(host.next_named("message:inspect_object", report, frames()));
    // The path is an extra entry put in front of the node's own properties. A node outside a tree
    // has no path, so a fixed text takes its place.
    const Array first = Array(report.values[2])[0];
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(String(first[0]), "Node/path");
    EXPECT_EQ(int(first[1]), int(Variant::STRING));
    EXPECT_EQ(String(first[5]), "[Orphan]");
    memdelete(node);
    host.send("inspect_object", int64_t(id));
    EXPECT_TRUE(named(after_frame(), "message:inspect_object").empty());
}

TEST(RemoteDebuggerObjects, PropertyPathsNameTheMemberByTheirLastPart) {
    struct Case {
        const char *path;
        const char *name_after; // the node's name once the path was applied
    } cases[] = {
        {"Members/name", "set"},
        {"Members/Base.vx/name", "set"},
        {"name", "set"},
        {"Constants/name", "kept"}, // not stripped: no such property
        {"Members/", "kept"},       // the empty last part names nothing
    };
    for (const Case &c : cases) {
        // A new node for each case, so a name set by one path cannot pass for the result of the
        // next. No debugger is needed, as the function is static and finds the node by its id.
        Node *node = memnew(Node);
        node->set_name("kept");
        ScriptDebuggerRemote::set_object_property(node->get_instance_id(), c.path, "set");
        EXPECT_EQ(String(node->get_name()), c.name_after) << c.path;
        const ObjectID id = node->get_instance_id();
        memdelete(node);
        // Made after the first call, so it counts only what the call with the freed id reports.
        ReportCounter reports;
        ScriptDebuggerRemote::set_object_property(id, c.path, "set"); // freed: ignored quietly
        EXPECT_EQ(reports.count(), 0);
    }
}

// -- Scene tree -------------------------------------------------------------------------------------

TEST_F(RemoteDebuggerTest, TreeAttachesItselfAndF8AsksTheHostToEndTheGame) {
    SceneTree *tree = memnew(SceneTree);
    tree->init();
    host.send("override_camera_2D:set", true);
    // The test never hands the tree to the debugger. That the host's command reaches the root
    // viewport shows that the tree attached itself.
    ASSERT_TRUE(wait_until([&] {
        debugger->poll_frame();
        return tree->get_root()->is_canvas_transform_override_enabled();
    }));

    Ref<InputEventKey> key;
    key.instance();
    key->set_scancode(KEY_F8);
    key->set_pressed(true);
    key->set_echo(true);
    // A held key repeats as echoes, and one long press must not ask again and again. The same
    // event with the echo flag cleared sends a single request.
    tree->input_event(key); // an echo does not count
    EXPECT_TRUE(named(after_frame(), "kill_me").empty());
    key->set_echo(false);
    tree->input_event(key);
    EXPECT_EQ(named(after_frame(), "kill_me").size(), 1u);
    tree->finish();
    memdelete(tree);
}

} // namespace
