/*
 * Runs visual scripts with a recording debugger in place and checks what the language tells about
 * its call stack during a break. The recorder asks all its questions inside debug() and stores the
 * answers as plain strings, because the levels are gone once the call has ended. The tests then
 * compare these records for a runtime error, a nested call and a script that can't start, and
 * query levels that don't exist.
 */
#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "tests/modules/visual_script/node_stepper.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;

// Copies the text into a std::string, as the UTF-8 buffer lives only until the end of this
// statement. Test failures also print a std::string readably.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Answers of the language's queries, taken inside the break as a debugger's break loop takes them.
struct BreakView {
    std::string error;
    int count = 0;
    // Lines, functions and sources have one entry per level, the innermost at index 0. Locals and
    // members of all levels run on in one list, in the same level order.
    std::vector<int> lines;
    std::vector<std::string> functions;
    std::vector<std::string> sources;
    std::vector<std::string> locals;  // "name=value"
    std::vector<std::string> members; // "name=value"
};

class RecordingDebugger : public ScriptDebugger {
public:
    std::vector<BreakView> breaks;

    // Stands in for an interactive break loop: it queries every level, stores one BreakView and
    // returns, which lets the script go on.
    void debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) override {
        (void)p_can_continue, (void)p_is_error_breakpoint;
        BreakView view;
        view.error = text(p_lang->debug_get_error());
        view.count = p_lang->debug_get_stack_level_count();
        for (int level = 0; level < view.count; level++) {
            view.lines.push_back(p_lang->debug_get_stack_level_line(level));
            view.functions.push_back(text(p_lang->debug_get_stack_level_function(level)));
            view.sources.push_back(text(p_lang->debug_get_stack_level_source(level)));
            List<String> names;
            List<Variant> values;
            p_lang->debug_get_stack_level_locals(level, &names, &values);
            EXPECT_EQ(names.size(), values.size());
            // Names go in bare first; the loop after this one adds "=value" to each.
            for (const List<String>::Element *N = names.front(), *V = nullptr; N; N = N->next()) {
                (void)V;
                view.locals.push_back(text(N->get()));
            }
            int i = 0;
            for (const List<Variant>::Element *V = values.front(); V; V = V->next(), i++) {
                // This level's names are the last ones in the list, so they start at its size
                // minus the number of values. With three locals from earlier levels and two new
                // ones, the first is at 5 - 2 + 0 = 3.
                view.locals[view.locals.size() - values.size() + i] += "=" + text(V->get());
            }
            // The same two lists are used again for the members, so the locals have to be taken
            // out first.
            names.clear();
            values.clear();
            p_lang->debug_get_stack_level_members(level, &names, &values);
            const List<Variant>::Element *V = values.front();
            for (const List<String>::Element *N = names.front(); N && V; N = N->next(), V = V->next()) {
                view.members.push_back(text(N->get()) + "=" + text(V->get()));
            }
        }
        breaks.push_back(view);
    }
    // The rest of the interface needs bodies for the class to be usable; they do nothing, and the
    // profiler counts as off.
    void send_custom_message(const String &, const Array &) override {}
    void send_error_report(const String &, const String &, int, const String &, const String &, ErrorHandlerType,
                           const Vector<StackFrameInfo> &) override {}
    bool is_profiler_active() const override { return false; }
    void add_profiler_frame_data(const StringName &, const Array &) override {}
    void begin_profiling() override {}
    void end_profiling() override {}
    void set_profiler_frame_times(float, float, float, float) override {}
};

// A debugger first, so that the language keeps call levels.
class VisualScriptDebuggerTest : public ::testing::Test {
protected:
    ProjectSettings *owned_settings = nullptr;
    RecordingDebugger *debugger = nullptr;
    VisualScriptLanguage *language = nullptr;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        // The language is a singleton, so one left by another test would get in the way of the one
        // made here.
        ASSERT_EQ(VisualScriptLanguage::singleton, nullptr);
        debugger = memnew(RecordingDebugger);
        language = memnew(VisualScriptLanguage);
    }
    void TearDown() override {
        // The reverse of SetUp: the language goes while its debugger still exists, and the
        // settings go last.
        memdelete(language);
        memdelete(debugger);
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }
};

TEST_F(VisualScriptDebuggerTest, ARuntimeBreakShowsTheFailingNodeItsValuesAndTheMembers) {
    GraphBuilder graph;
    graph.script->set_path("res://debugged.vs");
    graph.script->add_variable("speed", 4);
    graph.script->add_variable("angle", 0.5);
    graph.entry(0, 1);
    Ref<VisualScriptExpression> divide = graph.add<VisualScriptExpression>(7);
    divide->set("sequenced", true);
    divide->set("input_count", 2);
    // With an empty name, the debugger view falls back to the port number and shows this input as
    // "in_0".
    divide->set("input_0/name", "");
    divide->set("input_1/name", "amount");
    // With amount as the int 12 this divides by an int zero, which fails while running and causes
    // the break.
    divide->set("expression", "amount / 0");
    // Input 0 has no connection, so it takes this default. The expression never reads it, yet the
    // break lists it.
    divide->set_default_input_value(0, "unused");
    graph.seq(0, 0, 7);
    // The entry node's first value goes to input 1, so the call's 12 arrives as "amount".
    graph.data(0, 0, 7, 1);
    {
        GraphRun run(graph);
        EXPECT_EQ(language->debug_get_stack_level_count(), 0);
        run.call({12});
    }
    ASSERT_EQ(debugger->breaks.size(), 1u);
    const BreakView &view = debugger->breaks[0];
    EXPECT_NE(view.error.find("Invalid operands to operator"), std::string::npos) << view.error;
    ASSERT_EQ(view.count, 1);
    // A graph has no text lines, so a level's line is the id of the node being run, 7.
    EXPECT_EQ(view.lines[0], 7);
    EXPECT_EQ(view.functions[0], "f");
    EXPECT_EQ(view.sources[0], "res://debugged.vs");
    // The node's name comes first, then inputs, then outputs. The result is still Null because the
    // evaluation failed before giving one.
    EXPECT_EQ(view.locals, (std::vector<std::string>{"node_name=amount / 0", "input/in_0=unused", "input/amount=12",
                                                     "output/result=Null"}));
    // The expected order is by name: "angle" comes before "speed" although it was added later.
    EXPECT_EQ(view.members, (std::vector<std::string>{"variables/angle=0.5", "variables/speed=4"}));
    // The level is gone once the call has ended.
    EXPECT_EQ(language->debug_get_stack_level_count(), 0);
}

TEST_F(VisualScriptDebuggerTest, NestedCallsAreLevelsInnermostFirst) {
    GraphBuilder graph;
    graph.script->set_path("res://nested.vs");
    graph.entry(0, 0);
    Ref<VisualScriptFunctionCall> call = graph.add<VisualScriptFunctionCall>(1);
    call->set_validate(false); // "g" is the script's own, not the base class's
    call->set_function("g");
    graph.seq(0, 0, 1);
    graph.script->add_function("g");
    Ref<VisualScriptFunction> g_entry = make<VisualScriptFunction>();
    graph.script->add_node("g", 10, g_entry);
    // None of its inputs is connected, so it sets an index on a null value and fails. The break
    // therefore comes inside "g" while "f" is waiting at its call node.
    Ref<VisualScriptIndexSet> write = make<VisualScriptIndexSet>();
    graph.script->add_node("g", 11, write);
    graph.script->sequence_connect("g", 10, 0, 11);
    // The call node reaches "g" through the owner, so the owner runs the script.
    Object *owner = memnew(Object);
    owner->set_script(Variant(graph.script.ptr()));
    Variant::CallError ce;
    (void)owner->call("f", nullptr, 0, ce);
    // Takes the script off first, so its instance is gone before the owner is deleted.
    owner->set_script(Variant());
    memdelete(owner);
    // Only the first break is examined, so further ones caused by the failed inner call don't
    // matter.
    ASSERT_GE(debugger->breaks.size(), 1u);
    const BreakView &view = debugger->breaks[0];
    ASSERT_EQ(view.count, 2) << view.error;
    EXPECT_EQ(view.functions, (std::vector<std::string>{"g", "f"}));
    // In "g" it is the failing node 11, in "f" the call node 1.
    EXPECT_EQ(view.lines, (std::vector<int>{11, 1}));
    EXPECT_EQ(view.error, "Invalid set: null");
}

TEST_F(VisualScriptDebuggerTest, AParseBreakIsOnePseudoLevel) {
    Ref<VisualScript> script;
    script.instance();
    script->set_path("res://a.vs");
    // The function gets no nodes, so it lacks the entry node that a run has to start from.
    script->add_function("_ready");
    Object *owner = memnew(Object);
    {
        ReportCounter reports;
        // Putting the script on an object makes an instance, and that is when the missing start
        // node is found.
        owner->set_script(Variant(script.ptr()));
    }
    ASSERT_EQ(debugger->breaks.size(), 1u);
    const BreakView &view = debugger->breaks[0];
    EXPECT_EQ(view.error, "No start node in function: _ready");
    EXPECT_EQ(view.count, 1);
    EXPECT_EQ(view.lines, (std::vector<int>{0}));
    EXPECT_EQ(view.functions, (std::vector<std::string>{""}));
    EXPECT_EQ(view.sources, (std::vector<std::string>{"res://a.vs"}));
    EXPECT_TRUE(view.locals.empty());
    EXPECT_TRUE(view.members.empty());
    owner->set_script(Variant());
    memdelete(owner);
}

TEST_F(VisualScriptDebuggerTest, LevelsOutsideTheStackAreReported) {
    // Nothing is running, so the stack holds 0 levels and even level 0 is out of range.
    ReportCounter reports;
    EXPECT_EQ(language->debug_get_stack_level_function(0), "");
    EXPECT_EQ(language->debug_get_stack_level_line(-1), -1);
    EXPECT_EQ(language->debug_get_stack_level_source(3), "");
    List<String> names;
    List<Variant> values;
    language->debug_get_stack_level_locals(0, &names, &values);
    language->debug_get_stack_level_members(0, &names, &values);
    EXPECT_TRUE(names.empty());
    // One report for each of the five queries. The refused ones answer "" or -1 and leave the
    // lists empty.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_level = 0 is out of bounds (_debug_call_stack_pos = 0).");
    EXPECT_EQ(reports.error(1), "Index p_level = -1 is out of bounds (_debug_call_stack_pos = 0).");
}

} // namespace
