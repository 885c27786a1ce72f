// What a debugger sees of running VXScript: call levels, locals, members, globals, steps,
// breakpoints, breaks on errors and on load errors, and profiling data.

#include "tests/modules/vxscript/vxscript_test_fixture.h"

#include <algorithm>
#include <functional>

#include "tests/test_utils/report_counter.h"

namespace {

// The bytes are copied into the returned string before the temporary UTF-8 buffer dies at the end
// of the statement. The copy ends at the first zero byte.
std::string str(const String &p_string) {
    return p_string.utf8().get_data();
}

// One stop as the debugger saw it.
struct Stop {
    std::string reason;
    bool can_continue = false;
    bool is_error = false;
    std::vector<std::string> frames; // "source:line function", innermost first
    std::vector<std::string> locals; // of level 0: "name=value"
    std::vector<std::string> members;
};

// Stands in for a real debugger front end. The running script calls debug() and waits in it, so
// the test body sees the stops after the call has returned, while on_stop can still question the
// live levels.
class RecordingDebugger : public ScriptDebugger {
public:
    std::vector<Stop> stops;
    // Run at each stop after it is recorded: set the counters for the next one, look around.
    std::function<void(ScriptLanguage *)> on_stop;
    // Counts the script lines that reach the debugger, whether or not they lead to a stop.
    int line_polls = 0;

    // Walks both lists in step and ends with the shorter one, so a name without a value is dropped
    // and shows up as a missing entry in the comparison. Values go through String: nil reads
    // "Null", an array holding 1 reads "[1]".
    static std::vector<std::string> pairs(const List<String> &p_names, const List<Variant> &p_values) {
        std::vector<std::string> out;
        const List<Variant>::Element *V = p_values.front();
        for (const List<String>::Element *N = p_names.front(); N && V; N = N->next(), V = V->next()) {
            out.push_back(str(N->get()) + "=" + str(String(V->get())));
        }
        return out;
    }

    // Everything is copied into plain strings here, because the levels belong to calls that go on
    // and end once this function returns. After that the language has nothing left to tell about
    // them.
    void debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error) override {
        Stop stop;
        stop.reason = str(p_lang->debug_get_error());
        stop.can_continue = p_can_continue;
        stop.is_error = p_is_error;
        for (int i = 0; i < p_lang->debug_get_stack_level_count(); i++) {
            stop.frames.push_back(str(p_lang->debug_get_stack_level_source(i)) + ":" +
                                  std::to_string(p_lang->debug_get_stack_level_line(i)) + " " +
                                  str(p_lang->debug_get_stack_level_function(i)));
        }
        List<String> names;
        List<Variant> values;
        p_lang->debug_get_stack_level_locals(0, &names, &values);
        stop.locals = pairs(names, values);
        // The same two lists are used again for the members. Without clearing them the locals
        // could turn up among the members as well.
        names.clear();
        values.clear();
        p_lang->debug_get_stack_level_members(0, &names, &values);
        stop.members = pairs(names, values);
        // The stop is stored before the callback runs, so stops.back() is the current stop inside
        // on_stop.
        stops.push_back(stop);
        // A test that sets no callback leaves the function empty, and calling an empty
        // std::function throws.
        if (on_stop) {
            on_stop(p_lang);
        }
    }
    void poll_line() override { line_polls++; }
    void send_custom_message(const String &, const Array &) override {}
    void send_error_report(const String &, const String &, int, const String &, const String &, ErrorHandlerType,
                           const Vector<StackFrameInfo> &) override {}
    bool is_profiler_active() const override { return false; }
    void add_profiler_frame_data(const StringName &, const Array &) override {}
    void begin_profiling() override {}
    void end_profiling() override {}
    void set_profiler_frame_times(float, float, float, float) override {}
};

// The language is made while the debugger exists, as start-up does under "-d".
class VXScriptDebugTest : public VXScriptRuntimeTest {
protected:
    RecordingDebugger *debugger = nullptr;

    void SetUp() override {
        debugger = new RecordingDebugger;
        VXScriptRuntimeTest::SetUp();
    }
    void TearDown() override {
        // Reverse order of SetUp: the base fixture is taken down while the debugger still exists,
        // and the debugger is deleted last.
        VXScriptRuntimeTest::TearDown();
        delete debugger;
    }
};

// Lines:            1
const char *const kScript = R"(extends Reference
var health = 10

func inner(x):
    var y = x * 2
    return y

func run():
    var a = 1
    if a:
        var b = 2
    var c = inner(a)
    return c
)";

// Makes a new instance for each call, so the member initialisers run again each time and count as
// executed lines. The Variant holds the reference that keeps the object alive during the call; the
// raw pointer owns nothing. If "new" yields no object the result is nil, which int64_t() would
// turn into 0.
Variant run_on_instance(const Ref<VXScript> &p_script, const char *p_method = "run") {
    Variant::CallError ce;
    Variant obj = p_script->call("new", nullptr, 0, ce);
    Object *o = obj;
    return o ? o->call(p_method) : Variant();
}

} // namespace

// Stops in inner(1) after y = 1 * 2 has run and before it is returned. Both ways of reading the
// stack, level by level and as one list, have to agree on the same two calls.
TEST_F(VXScriptDebugTest, ABreakpointShowsTheLevelsWithTheirLocalsAndMembers) {
    Ref<VXScript> script = compile(kScript);
    ASSERT_TRUE(script.is_valid());
    debugger->add_breakpoint(6, "res://test.vx");
    std::string evaluated;
    std::vector<std::string> stack_info;
    debugger->on_stop = [&](ScriptLanguage *p_lang) {
        // Mixes a local of the level with a member of its instance: 1 + 10 * 2 gives 21.
        evaluated = str(p_lang->debug_parse_stack_level_expression(0, "x + health * 2"));
        const Vector<StackFrameInfo> frames = p_lang->debug_get_current_stack_info();
        for (int i = 0; i < frames.size(); i++) {
            const StackFrameInfo &frame = frames[i];
            stack_info.push_back(str(frame.file) + ":" + std::to_string(frame.line) + " " + str(frame.func));
        }
    };
    // The result shows that the script went on normally after the stop: inner(1) returns 2 and run
    // passes it on.
    EXPECT_EQ(int64_t(run_on_instance(script)), 2);

    // A fatal check, since the next line indexes the vector.
    ASSERT_EQ(debugger->stops.size(), 1u);
    const Stop &stop = debugger->stops[0];
    EXPECT_EQ(stop.reason, "Breakpoint");
    EXPECT_TRUE(stop.can_continue);
    EXPECT_FALSE(stop.is_error);
    // The caller's level keeps the line of the call it is waiting for, 12, and not the line that
    // follows it.
    EXPECT_EQ(stop.frames, (std::vector<std::string>{"res://test.vx:6 inner", "res://test.vx:12 run"}));
    EXPECT_EQ(stop.locals, (std::vector<std::string>{"x=1", "y=2"}));
    EXPECT_EQ(stop.members, (std::vector<std::string>{"health=10"}));
    EXPECT_EQ(evaluated, "21");
    EXPECT_EQ(stack_info, stop.frames);
    EXPECT_EQ(debugger->line_polls, 8); // the member initialiser's line 2, lines 9 to 13 and 5, 6

    // Once the calls have returned no level is left.
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    EXPECT_EQ(lang->debug_get_stack_level_count(), 0);
    EXPECT_TRUE(lang->debug_get_current_stack_info().empty());
}

// Looks at level 1, the caller, at a moment when one of its blocks has ended and one of its
// variables is still waiting for its value.
TEST_F(VXScriptDebugTest, LocalsOfFinishedBlocksAreGoneAndTheCallerShowsItsOwn) {
    Ref<VXScript> script = compile(kScript);
    ASSERT_TRUE(script.is_valid());
    debugger->add_breakpoint(6, "res://test.vx");
    std::vector<std::string> caller_locals;
    debugger->on_stop = [&](ScriptLanguage *p_lang) {
        List<String> names;
        List<Variant> values;
        // The recorded stop holds the locals of level 0, so those of the caller must be fetched
        // while the script is halted.
        p_lang->debug_get_stack_level_locals(1, &names, &values);
        caller_locals = RecordingDebugger::pairs(names, values);
    };
    run_on_instance(script);
    // b left with its block; c is declared on the stopped line and not yet assigned.
    EXPECT_EQ(caller_locals, (std::vector<std::string>{"a=1", "c=Null"}));
}

TEST_F(VXScriptDebugTest, StepsGoIntoCallsAndNextGoesOverThem) {
    Ref<VXScript> script = compile(kScript);
    ASSERT_TRUE(script.is_valid());
    struct Case {
        const char *name;
        int depth; // what the stepping command leaves
        std::vector<std::string> stopped_at;
    };
    const Case cases[] = {
            {"step", -1, {"res://test.vx:12 run", "res://test.vx:5 inner", "res://test.vx:6 inner"}},
            {"next", 0, {"res://test.vx:12 run", "res://test.vx:13 run"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's debugger serves both cases, so the stops of the first must go. The
        // breakpoint has to be set again too, because the callback removes it.
        debugger->stops.clear();
        debugger->add_breakpoint(12, "res://test.vx");
        int steps = 0;
        debugger->on_stop = [&](ScriptLanguage *) {
            // With the breakpoint gone, a later stop can come from the step counters alone.
            debugger->clear_all_breakpoints();
            // At the last expected stop no counter is set and the script runs to its end. For
            // "next" with two places, the first stop makes steps 1 and asks for one more line, the
            // second makes it 2 and asks for nothing.
            if (++steps < int(c.stopped_at.size())) {
                debugger->set_lines_left(1);
                debugger->set_depth(c.depth);
            }
        };
        run_on_instance(script);
        std::vector<std::string> stopped_at;
        for (const Stop &stop : debugger->stops) {
            stopped_at.push_back(stop.frames.at(0));
        }
        EXPECT_EQ(stopped_at, c.stopped_at);
    }
}

TEST_F(VXScriptDebugTest, AFailedInstructionStopsWithItsErrorAndNoContinuing) {
    Ref<VXScript> script = compile(R"(extends Reference

func run():
    var list = [1]
    return list[4]
)");
    ASSERT_TRUE(script.is_valid());
    ReportCounter reports;
    // The failed function gives nil to its caller instead of a value.
    EXPECT_EQ(run_on_instance(script).get_type(), Variant::NIL);
    ASSERT_EQ(debugger->stops.size(), 1u);
    const Stop &stop = debugger->stops[0];
    EXPECT_EQ(stop.reason, "Invalid get index '4' (on base: 'Array').");
    EXPECT_FALSE(stop.can_continue);
    EXPECT_TRUE(stop.is_error);
    EXPECT_EQ(stop.frames, (std::vector<std::string>{"res://test.vx:5 run"}));
    EXPECT_EQ(stop.locals, (std::vector<std::string>{"list=[1]"}));
    EXPECT_EQ(reports.count(), 1); // still reported as a script error
}

TEST_F(VXScriptDebugTest, ALoadErrorIsOneLevelWithoutFunction) {
    Error err = OK;
    ReportCounter reports;
    int any_level_line = 0;
    // Starts as a value that is not null, so the null found at the end must have come from the
    // query in the callback. The pointer is compared but not followed.
    ScriptInstance *instance = reinterpret_cast<ScriptInstance *>(1);
    debugger->on_stop = [&](ScriptLanguage *p_lang) {
        any_level_line = p_lang->debug_get_stack_level_line(5); // any level answers for the error
        instance = p_lang->debug_get_stack_level_instance(0);
    };
    compile("extends Reference\n\nfunc f(:\n    pass\n", &err);
    EXPECT_NE(err, OK);
    EXPECT_EQ(reports.count(), 0); // the debugger shows it instead of the log
    ASSERT_EQ(debugger->stops.size(), 1u);
    const Stop &stop = debugger->stops[0];
    // rfind with position 0 can match at the very start alone, so this tests for the prefix and
    // leaves the parser's wording open.
    EXPECT_EQ(stop.reason.rfind("Parser Error: ", 0), 0u) << stop.reason;
    EXPECT_FALSE(stop.can_continue);
    EXPECT_TRUE(stop.is_error);
    EXPECT_EQ(stop.frames, (std::vector<std::string>{"res://test.vx:3 "}));
    EXPECT_TRUE(stop.locals.empty());
    EXPECT_EQ(any_level_line, 3);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(reports.count(), 0);
    // Once the debugger lets go, the levels are the running calls again: none.
    EXPECT_EQ(VXScriptLanguage::get_singleton()->debug_get_stack_level_count(), 0);
}

// With no script running even level 0 is out of bounds. The line query answers -1 and the function
// query an empty string, and each adds one report; asking for the count adds none.
TEST_F(VXScriptDebugTest, LevelsOutsideTheStackAreReported) {
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    ReportCounter reports;
    EXPECT_EQ(lang->debug_get_stack_level_count(), 0);
    EXPECT_EQ(lang->debug_get_stack_level_line(0), -1);
    EXPECT_EQ(lang->debug_get_stack_level_function(0), String());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_level = 0 is out of bounds (_debug_call_stack_pos = 0).");
    EXPECT_EQ(reports.reports()[0].function, "debug_get_stack_level_line");
}

// The expected list has a single entry, so globals the language registers for itself must be left
// out of the answer.
TEST_F(VXScriptDebugTest, GlobalsListOnlyWhatTheProjectAdded) {
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    lang->add_global_constant("Score", 42);
    List<String> names;
    List<Variant> values;
    lang->debug_get_globals(&names, &values);
    EXPECT_EQ(RecordingDebugger::pairs(names, values), (std::vector<std::string>{"Score=42"}));
}

// Four runs are placed around the start, frame and stop calls: one before the start, two in the
// first frame, one in the next, and a fifth after the stop. Accumulated data must count 2 + 1 = 3
// calls, and frame data the 2 of the finished frame.
TEST_F(VXScriptDebugTest, ProfilingCountsCallsPerFunctionAndPerFrame) {
    Ref<VXScript> script = compile(kScript);
    ASSERT_TRUE(script.is_valid());
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    ProfileRecord records[8];
    run_on_instance(script); // before profiling: not counted
    lang->profiling_start();
    run_on_instance(script);
    run_on_instance(script);
    // Closes the frame with two runs in it; the run after it belongs to a frame that is still open
    // when the data is read.
    lang->frame();
    run_on_instance(script);

    // Reads the shared records array, so it must be called before the next query overwrites it.
    // Sorting makes the comparison independent of the order in which the language lists its
    // functions.
    auto calls_of = [&](int p_count) {
        std::vector<std::string> out;
        for (int i = 0; i < p_count; i++) {
            if (str(records[i].name).find('@') != std::string::npos) {
                continue; // the member initialisers "new" runs
            }
            out.push_back(str(records[i].name) + " " + std::to_string(records[i].calls));
            // Time spent in a function itself is part of its total, which also includes the
            // functions it calls.
            EXPECT_LE(records[i].self_usec, records[i].total_usec);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    int n = lang->profiling_get_accumulated_data(records, 8);
    EXPECT_EQ(calls_of(n), (std::vector<std::string>{"res://test.vx::4::inner 3", "res://test.vx::8::run 3"}));
    n = lang->profiling_get_frame_data(records, 8); // the last whole frame
    EXPECT_EQ(calls_of(n), (std::vector<std::string>{"res://test.vx::4::inner 2", "res://test.vx::8::run 2"}));
    // With room for one record the return value is 1, although two functions were counted.
    EXPECT_EQ(lang->profiling_get_accumulated_data(records, 1), 1); // no more than the room
    lang->profiling_stop();
    run_on_instance(script);
    // Data gathered before the stop can still be read, and the run after it has not raised the
    // counts.
    n = lang->profiling_get_accumulated_data(records, 8);
    EXPECT_EQ(calls_of(n), (std::vector<std::string>{"res://test.vx::4::inner 3", "res://test.vx::8::run 3"}));
}

// Lines:                 1
const char *const kNestedScript = R"(extends Reference
var health = 10

func leaf(n):
    var z = n + 1
    return z

func middle(m):
    var w = leaf(m * 2)
    return w

func top():
    var t = 3
    var r = middle(t)
    return r

func fail_c():
    var list = [1]
    return list[4]

func fail_b():
    return fail_c() + 1

func fail_a():
    var r = fail_b()
    return r
)";

TEST_F(VXScriptDebugTest, EachLevelOfANestedCallAnswersForItsOwnFrame) {
    Ref<VXScript> script = compile(kNestedScript);
    ASSERT_TRUE(script.is_valid());
    debugger->add_breakpoint(6, "res://test.vx");
    std::vector<std::string> level_locals;
    std::vector<bool> level_has_instance;
    std::string evaluated;
    debugger->on_stop = [&](ScriptLanguage *p_lang) {
        // Begins at 1 because the recorded stop already holds the locals of level 0.
        for (int level = 1; level < 3; level++) {
            List<String> names;
            List<Variant> values;
            p_lang->debug_get_stack_level_locals(level, &names, &values);
            for (const std::string &pair : RecordingDebugger::pairs(names, values)) {
                level_locals.push_back(std::to_string(level) + ":" + pair);
            }
        }
        for (int level = 0; level < 3; level++) {
            level_has_instance.push_back(p_lang->debug_get_stack_level_instance(level) != nullptr);
        }
        // Level 2 is top, so t is found there and 3 * 100 gives 300. Neither leaf nor middle has a
        // variable of that name.
        evaluated = str(p_lang->debug_parse_stack_level_expression(2, "t * 100"));
    };
    EXPECT_EQ(int64_t(run_on_instance(script, "top")), 7);
    ASSERT_EQ(debugger->stops.size(), 1u);
    const Stop &stop = debugger->stops[0];
    EXPECT_EQ(stop.frames,
              (std::vector<std::string>{"res://test.vx:6 leaf", "res://test.vx:9 middle", "res://test.vx:14 top"}));
    EXPECT_EQ(stop.locals, (std::vector<std::string>{"n=6", "z=7"}));
    EXPECT_EQ(level_locals, (std::vector<std::string>{"1:m=3", "1:w=Null", "2:t=3", "2:r=Null"}));
    EXPECT_EQ(level_has_instance, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(evaluated, "300");
    EXPECT_EQ(VXScriptLanguage::get_singleton()->debug_get_stack_level_count(), 0);
}

// A failure deep down stops the debugger in its own frame; the callers, going on with nil, stop
// again in theirs, each with the levels still running.
TEST_F(VXScriptDebugTest, AFailureThreeCallsDeepStopsInEachFrameAsItUnwinds) {
    // fail_c fails on index 4 and returns nil, then fail_b fails on nil + 1 and returns nil too.
    // fail_a merely stores and returns that nil, which is no error, so three calls give two stops.
    Ref<VXScript> script = compile(kNestedScript);
    ASSERT_TRUE(script.is_valid());
    ReportCounter reports;
    EXPECT_EQ(run_on_instance(script, "fail_a").get_type(), Variant::NIL);
    ASSERT_EQ(debugger->stops.size(), 2u);
    EXPECT_EQ(debugger->stops[0].reason, "Invalid get index '4' (on base: 'Array').");
    EXPECT_EQ(debugger->stops[0].frames,
              (std::vector<std::string>{"res://test.vx:19 fail_c", "res://test.vx:22 fail_b", "res://test.vx:25 fail_a"}));
    EXPECT_EQ(debugger->stops[1].reason, "Invalid operands 'Nil' and 'int' in operator '+'.");
    // fail_c has already left the stack here, so fail_b has moved up to level 0.
    EXPECT_EQ(debugger->stops[1].frames,
              (std::vector<std::string>{"res://test.vx:22 fail_b", "res://test.vx:25 fail_a"}));
    // One report for each failed instruction; the levels that are unwound add none of their own.
    EXPECT_EQ(reports.count(), 2);
}
