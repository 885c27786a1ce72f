/*
 * Builds small visual script graphs, turns them into instances and checks the runtime that results
 * as well as what calls return, log and report. A Graph collects functions, nodes and connections
 * in a script, create() builds the runtimes from it, and call() then runs a function through steps
 * that the tests supply as lambdas. Those lambdas record their steps in logs owned by the test,
 * while ReportCounter collects the errors that come up. A graph has to be complete before
 * create(), because a test node hands its step and memory size to the runtime at that point. The
 * fixture supplies settings, language and owner, and the language has to exist while calls run.
 */
#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"
#include "tests/test_utils/report_counter.h"

namespace {

using StartMode = VisualScriptNodeInstance::StartMode;
using StepFunction = std::function<int(const Variant **p_inputs, Variant **p_outputs, StartMode p_mode,
                                       Variant *p_working_mem, Variant::CallError &r_error, String &r_error_str)>;

// The runtime of TestNode: its step is whatever the test gave the node.
class TestNodeRuntime : public VisualScriptNodeInstance {
public:
    // Copied from the node by create_instance(), so a change to the node after create() does not
    // reach a runtime that already exists.
    int working_memory = 0;
    StepFunction behaviour;

    int get_working_memory_size() const override { return working_memory; }
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        // Calling an empty std::function would throw, so a node without behaviour answers 0: leave
        // by sequence output 0, with no push, exit or yield bit and with its outputs left
        // unwritten.
        return behaviour ? behaviour(p_inputs, p_outputs, p_mode, p_working_mem, r_error, r_error_str) : 0;
    }
};

// A node whose ports, working memory and step the test sets.
class TestNode : public VisualScriptNode {
    VXCLASS(TestNode, VisualScriptNode);

public:
    // Zero is what the tests use for data-only nodes, which then have no next_nodes array. A node
    // with zero outputs can still be entered by a sequence connection as long as sequence_input is
    // true, as node "D" of the stackless test shows.
    int sequence_outputs = 1;
    int inputs = 0;
    int outputs = 0;
    // Stays true even for most data-only test nodes, since they are told apart by having no
    // sequence connection into them. Cleared where create() has to see a node that refuses to be
    // entered.
    bool sequence_input = true;
    int working_memory = 0;
    StepFunction behaviour;

    int get_output_sequence_port_count() const override { return sequence_outputs; }
    bool has_input_sequence_port() const override { return sequence_input; }
    String get_output_sequence_port_text(int) const override { return String(); }
    int get_input_value_port_count() const override { return inputs; }
    int get_output_value_port_count() const override { return outputs; }
    PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
    String get_caption() const override { return "Test"; }
    String get_category() const override { return "test"; }
    // Copies the settings into a new runtime and keeps no pointer to it, so its lifetime is the
    // caller's affair. The copied lambda still shares whatever it captured by reference or
    // pointer, so logs and counters of the test have to outlive the calls.
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override {
        TestNodeRuntime *runtime = memnew(TestNodeRuntime);
        runtime->working_memory = working_memory;
        runtime->behaviour = behaviour;
        return runtime;
    }
};

// A graph under construction: one function "f" unless told otherwise.
struct Graph {
    Ref<VisualScript> script;
    // Used by seq() and data() alone. entry() and node() take the function as a parameter that
    // defaults to "f", so a graph in another function has to set this field and also pass the name
    // there.
    StringName func = "f";

    Graph() { script.instance(); }

    // Adds the start node of a function and, if needed, the function itself. node() does not
    // create functions, so for a new function this, or add_function() on the script, has to come
    // first. The arguments are untyped and named by position: two arguments give "arg0" and
    // "arg1".
    Ref<VisualScriptFunction> entry(int p_id, int p_arguments = 0, const StringName &p_func = "f") {
        if (!script->has_function(p_func)) {
            script->add_function(p_func);
        }
        Ref<VisualScriptFunction> node;
        node.instance();
        for (int i = 0; i < p_arguments; i++) {
            node->add_argument(Variant::NIL, "arg" + itos(i));
        }
        script->add_node(p_func, p_id, node);
        return node;
    }
    // Sets the port counts before add_node(), so the script gets the node in its final shape. One
    // test raises a port count afterwards to make the stored defaults fall short of the ports.
    Ref<TestNode> node(int p_id, int p_sequence_outputs, int p_inputs, int p_outputs, int p_working_memory,
                       StepFunction p_step = nullptr, const StringName &p_func = "f") {
        Ref<TestNode> node;
        node.instance();
        node->sequence_outputs = p_sequence_outputs;
        node->inputs = p_inputs;
        node->outputs = p_outputs;
        node->working_memory = p_working_memory;
        node->behaviour = std::move(p_step);
        script->add_node(p_func, p_id, node);
        return node;
    }
    void seq(int p_from, int p_output, int p_to) { script->sequence_connect(func, p_from, p_output, p_to); }
    // Links output p_port of p_from to input p_to_port of p_to. Tests also call this, and seq(),
    // for ids that are added later, so the connection and its nodes may come in either order.
    void data(int p_from, int p_port, int p_to, int p_to_port) {
        script->data_connect(func, p_from, p_port, p_to, p_to_port);
    }
};

// Steps that tests combine.
StepFunction returns_input() {
    return [](const Variant **p_inputs, Variant **, StartMode, Variant *p_wm, Variant::CallError &, String &) {
        // The value of an exiting function is taken from the first working memory slot, so a node
        // with this step needs at least one input and a working memory of at least 1.
        p_wm[0] = *p_inputs[0];
        return int(VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT);
    };
}

// Builds a step that appends "name:mode" and answers p_result, which may combine an output index
// with step bits. The modes show up as numbers: 0 for a fresh start, 1 for a return to a pushed
// node, 2 for a resume after a yield. The log is held by pointer and has to outlive the instance's
// calls.
StepFunction logs(std::vector<std::string> *p_log, const std::string &p_name, int p_result = 0) {
    return [p_log, p_name, p_result](const Variant **, Variant **, StartMode p_mode, Variant *, Variant::CallError &,
                                     String &) {
        p_log->push_back(p_name + ":" + std::to_string(int(p_mode)));
        return p_result;
    };
}

// Turns a list of values into the pointer array that the instance's call() expects. The pointers
// lead into p_args, which is taken by value and so lives until the call has returned. An empty
// list gives a count of 0 with a data() pointer that may be null.
Variant call(VisualScriptInstance &p_instance, const StringName &p_method, std::vector<Variant> p_args,
             Variant::CallError &r_error) {
    std::vector<const Variant *> args;
    for (const Variant &v : p_args) {
        args.push_back(&v);
    }
    return p_instance.call(p_method, args.data(), int(args.size()), r_error);
}

// The language holds the call-depth limit; instances find it through its singleton.
class VisualScriptInstanceTest : public ::testing::Test {
protected:
    // Set only when this fixture had to create the settings. TearDown() tests it so that a
    // settings object that was there before the test is left alone.
    ProjectSettings *owned_settings = nullptr;
    VisualScriptLanguage *language = nullptr;
    Object *owner = nullptr;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        // Made anew for each test, so a max_call_depth changed by one test does not carry over to
        // the next. The settings have to exist first, because the language takes its depth limit
        // from them when it is constructed.
        language = memnew(VisualScriptLanguage);
        owner = memnew(Object);
    }
    void TearDown() override {
        // Goes in reverse order of SetUp(): the owner first, then the language, and the settings
        // last.
        memdelete(owner);
        memdelete(language);
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }
};

// -- Construction ------------------------------------------------------------------------------------

TEST_F(VisualScriptInstanceTest, CreateLaysOutSlotsLinksAndDependencies) {
    // The flow runs 1, 5, 7. Node 3 has no sequence connection and runs as a data dependency of
    // both 5 and 7, which makes the graph cover shared outputs, an unused output, a default input
    // and nodes with and without working memory.
    Graph g;
    g.entry(1, 2);
    g.node(3, 0, 1, 2, 0);                            // data-only
    Ref<TestNode> five = g.node(5, 1, 3, 1, 2);       // third input unconnected
    g.node(7, 1, 1, 0, 1);
    // Input 2 of node 5 is the one input in this graph that no connection feeds, so the instance's
    // table of defaults ends up with a single entry.
    five->set_default_input_value(2, 42);
    // The connections are made in a different order from the one in which slots are handed out:
    // the link from (1,1) is made last yet gets slot 6, while this one is made first and gets slot
    // 7.
    g.data(1, 0, 5, 0);
    g.data(3, 0, 5, 1);
    g.data(3, 0, 7, 0);
    g.data(1, 1, 3, 0);
    g.seq(1, 0, 5);
    g.seq(5, 0, 7);

    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(g.script, owner);
    EXPECT_EQ(reports.count(), 0);

    const VisualScriptInstance::FunctionRuntime *f = instance.get_function_runtime("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->node, 1);
    EXPECT_EQ(f->argument_count, 2);
    // The entry node sets no stack size here, so this is the default depth.
    EXPECT_EQ(f->flow_depth, 256);
    EXPECT_EQ(f->node_count, 4);
    // Arguments 0-1, node 5's working memory 2-3, node 7's 4, trash 5, then one slot per connected
    // output in connection order: (1,1)->(3,0), (1,0)->(5,0), (3,0)->(7,0); (3,0)->(5,1) reuses 8.
    EXPECT_EQ(f->trash_slot, 5);
    // Two arguments, three working memory slots, the trash slot and three connected outputs: 2 + 3
    // + 1 + 3 = 9.
    EXPECT_EQ(f->stack_slots, 9);
    EXPECT_EQ(f->pass_count, 1);
    // The largest counts over the nodes, not sums: node 5 has three inputs, and nodes 1 and 3 have
    // two outputs. The pointer areas of the frame are sized by these two numbers.
    EXPECT_EQ(instance.get_max_inputs(), 3);
    EXPECT_EQ(instance.get_max_outputs(), 2);

    VisualScriptNodeInstance *n1 = instance.get_node_instance(1);
    VisualScriptNodeInstance *n3 = instance.get_node_instance(3);
    VisualScriptNodeInstance *n5 = instance.get_node_instance(5);
    VisualScriptNodeInstance *n7 = instance.get_node_instance(7);
    ASSERT_TRUE(n1 && n3 && n5 && n7);
    // Flags are numbered through the nodes in order of id, data-only nodes included, so 1, 3, 5
    // and 7 get the flags 0 to 3.
    EXPECT_EQ(n1->seq_flag_idx, 0);
    EXPECT_EQ(n7->seq_flag_idx, 3);
    // A node without working memory is marked by -1, because 0 is a valid slot index.
    EXPECT_EQ(n1->work_mem_idx, -1);
    EXPECT_EQ(n5->work_mem_idx, 2);
    EXPECT_EQ(n7->work_mem_idx, 4);
    EXPECT_EQ(n1->output_slots[0], 7);
    EXPECT_EQ(n1->output_slots[1], 6);
    EXPECT_EQ(n3->input_addrs[0], 6);
    EXPECT_EQ(n3->output_slots[0], 8);
    EXPECT_EQ(n3->output_slots[1], 5); // unconnected: trash
    EXPECT_EQ(n5->output_slots[0], 5);
    EXPECT_EQ(n5->input_addrs[0], 7);
    EXPECT_EQ(n5->input_addrs[1], 8);
    EXPECT_EQ(n7->input_addrs[0], 8);
    // An input address is either a stack slot or, with this bit set, an index into the table of
    // defaults. Here the lower part is 0, the first and only entry, which holds 42.
    EXPECT_EQ(n5->input_addrs[2], VisualScriptNodeInstance::INPUT_DEFAULT_VALUE_BIT | 0);
    ASSERT_EQ(instance.get_default_inputs().size(), 1);
    EXPECT_EQ(int(instance.get_default_inputs()[0]), 42);
    // One pass counter for the data-only node, listed once by both readers; none from node 1.
    EXPECT_EQ(n3->pass_idx, 0);
    EXPECT_EQ(n1->pass_idx, -1);
    ASSERT_EQ(n5->data_deps.size(), 1);
    EXPECT_EQ(n5->data_deps[0], n3);
    ASSERT_EQ(n7->data_deps.size(), 1);
    EXPECT_TRUE(n3->data_deps.empty());
    EXPECT_EQ(n1->next_nodes[0], n5);
    EXPECT_EQ(n5->next_nodes[0], n7);
    // Node 7 has one sequence output that leads nowhere, so its array exists and holds null. Node
    // 3 has no sequence output at all, so there the array pointer itself is null. The same holds
    // for the output slots of node 7, which has no outputs.
    EXPECT_EQ(n7->next_nodes[0], nullptr);
    EXPECT_EQ(n3->next_nodes, nullptr);
    EXPECT_EQ(n7->output_slots, nullptr);

    // Value stack, flags, 8-aligned pointer areas, flow stack, pass counters.
    const VisualScriptInstance::FrameLayout layout = instance.get_frame_layout(*f);
    // With a Variant of 24 bytes the nine slots end at 216. The four flags, one byte for each
    // node, end at 220, and rounding up to a multiple of 8 gives the 224 where the input pointers
    // start.
    EXPECT_EQ(layout.sequence_flags, 9 * sizeof(Variant));
    EXPECT_EQ(layout.input_pointers, 224u);
    EXPECT_EQ(layout.output_pointers, 224u + 3 * sizeof(Variant *));
    // The pointer areas hold three input and two output pointers, the maxima checked above, hence
    // the five.
    EXPECT_EQ(layout.flow_stack, 224u + 5 * sizeof(Variant *));
    // The flow stack takes 4 bytes for each of its 256 levels. With 8-byte pointers it starts at
    // 264, the pass counters start at 1288 and the frame ends at 1296.
    EXPECT_EQ(layout.pass_counters, layout.flow_stack + 256 * 4);
    EXPECT_EQ(layout.size, layout.pass_counters + 8);
}

// Of the three functions only "built" gets a runtime. A function without a start node is reported
// once and skipped, while the reserved name is passed over without a report, which is why the
// count is 1 and not 2.
TEST_F(VisualScriptInstanceTest, FunctionsWithoutStartNodeOrReservedNameAreNotBuilt) {
    Graph g;
    g.entry(1, 0, "built");
    // Added straight to the script, since Graph::entry() would also give the function its start
    // node.
    g.script->add_function("no_start");
    g.node(2, 1, 0, 0, 0, nullptr, "no_start");
    g.entry(3, 0, "f_312843592");

    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(g.script, owner);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"function.node < 0\" is true. Continuing.");
    EXPECT_EQ(reports.last().function, "create");
    EXPECT_EQ(reports.last().file, "modules/visual_script/visual_script.cpp");
    EXPECT_NE(instance.get_function_runtime("built"), nullptr);
    EXPECT_EQ(instance.get_function_runtime("no_start"), nullptr);
    EXPECT_EQ(instance.get_function_runtime("f_312843592"), nullptr);
    EXPECT_FALSE(instance.has_method("f_312843592"));

    Variant::CallError ce;
    reports.clear();
    // Calling a function that was not built fails through the error value alone. Nothing is
    // reported, so it is up to the caller to look at ce.
    EXPECT_TRUE(call(instance, "no_start", {}, ce).get_type() == Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(reports.count(), 0);
}

// A connection whose other end lies in a different function is dropped with one report, and the
// rest of both functions is built as if it were not there.
TEST_F(VisualScriptInstanceTest, ConnectionsToNodesOfAnotherFunctionAreSkipped) {
    Graph g;
    g.entry(1, 1, "f");
    g.node(2, 1, 1, 0, 1, returns_input(), "f");
    g.entry(10, 0, "g");
    g.node(11, 0, 0, 1, 0, nullptr, "g");
    g.seq(1, 0, 2);
    g.data(1, 0, 2, 0);
    g.data(11, 0, 2, 0); // node 11 lives in "g"
    // Goes through the script because Graph::seq() would make the connection in "f". Node 2
    // belongs to "f", so this link out of "g" has no valid target.
    g.script->sequence_connect("g", 10, 0, 2);

    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(g.script, owner);
    // Which report a connection gets depends on whether the other function was built first.
    ASSERT_EQ(reports.count(), 2);
    for (const Report &r : reports.reports()) {
        EXPECT_TRUE(r.message == "The data connection names a node of another function." ||
                    r.message == "The sequence connection names a node of another function." ||
                    r.error == "Condition \"!instances.has(dc.from_node)\" is true. Continuing." ||
                    r.error == "Condition \"!instances.has(sc.to_node)\" is true. Continuing.")
            << r.error << " " << r.message;
    }
    EXPECT_EQ(instance.get_node_instance(10)->next_nodes[0], nullptr);
    // The only reader of node 11 was the dropped connection, so its output counts as unconnected
    // and falls to the trash slot of its own function.
    EXPECT_EQ(instance.get_node_instance(11)->output_slots[0], instance.get_function_runtime("g")->trash_slot);

    Variant::CallError ce;
    // Input 0 of node 2 was named by two connections. The valid one from the entry still feeds it,
    // so the argument 7 comes back.
    EXPECT_EQ(int(call(instance, "f", {Variant(7)}, ce)), 7);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
}

TEST_F(VisualScriptInstanceTest, ConnectionsIntoNodesWithoutSequenceInputAreSkipped) {
    // Both connections were made before the nodes they enter were added, so nothing refused them.
    Graph g;
    // Nodes are added before the entry here, so the function has to be created by hand first.
    g.script->add_function("f");
    std::vector<std::string> log;
    g.node(2, 1, 0, 0, 0, logs(&log, "A"));
    g.seq(1, 0, 2);
    g.seq(2, 0, 1); // back into the entry node
    g.seq(2, 0, 3);
    g.entry(1);
    Ref<TestNode> data = g.node(3, 1, 0, 0, 0, logs(&log, "D"));
    // Cleared only after both the connection and the node are in the script, so create() is the
    // first to see that node 3 cannot be entered by a sequence.
    data->sequence_input = false;

    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(g.script, owner);
    // One report for the link back to the entry and one for the link to node 3. The link from the
    // entry to node 2 is good and stays.
    ASSERT_EQ(reports.count(), 2);
    for (const Report &r : reports.reports()) {
        EXPECT_EQ(r.message, "The sequence connection enters a node without a sequence input.");
    }
    // Both links leave by output 0, and with both skipped that output leads nowhere: the run ends
    // after "A" without reaching "D".
    EXPECT_EQ(instance.get_node_instance(2)->next_nodes[0], nullptr);

    Variant::CallError ce;
    (void)call(instance, "f", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"A:0"}));
}

// The table of defaults is filled by the port count that create() finds, not by the number of
// defaults the node stores. With two ports and one stored value, port 1 causes an index report and
// gets nil, giving the entries "kept" and nil.
TEST_F(VisualScriptInstanceTest, DefaultsShorterThanTheInputsGiveNil) {
    Graph g;
    g.entry(1);
    Ref<TestNode> node = g.node(2, 1, 1, 0, 0);
    node->set_default_input_value(0, "kept");
    node->inputs = 2; // grown without announcing it
    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(g.script, owner);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_port = 1 is out of bounds (default_input_values.size() = 1).");
    ASSERT_EQ(instance.get_default_inputs().size(), 2);
    EXPECT_EQ(String(instance.get_default_inputs()[0]), "kept");
    EXPECT_TRUE(instance.get_default_inputs()[1].get_type() == Variant::NIL);
}

// create() switches on the processing of a Node owner for those callbacks that are functions of
// the script. The first script defines only "_input", so the other four kinds of processing have
// to stay off.
TEST_F(VisualScriptInstanceTest, NodeOwnerGetsOnlyTheCallbacksTheScriptDefines) {
    Graph g;
    g.entry(1, 0, "_input");
    Node *node = memnew(Node);
    {
        // The instance lives in a block of its own so that it is gone before the node is deleted.
        // The flags it set belong to the node and can still be checked afterwards.
        VisualScriptInstance instance;
        instance.create(g.script, node);
    }
    EXPECT_TRUE(node->is_processing_input());
    EXPECT_FALSE(node->is_processing());
    EXPECT_FALSE(node->is_physics_processing());
    EXPECT_FALSE(node->is_processing_unhandled_input());
    EXPECT_FALSE(node->is_processing_unhandled_key_input());
    memdelete(node);

    // The script still contains "_input" from the first half. A fresh node is used below, so the
    // flags it shows come from this second create().
    g.entry(2, 0, "_process");
    g.entry(3, 0, "_physics_process");
    g.entry(4, 0, "_unhandled_input");
    g.entry(5, 0, "_unhandled_key_input");
    node = memnew(Node);
    {
        VisualScriptInstance instance;
        instance.create(g.script, node);
    }
    EXPECT_TRUE(node->is_processing());
    EXPECT_TRUE(node->is_physics_processing());
    EXPECT_TRUE(node->is_processing_unhandled_input());
    EXPECT_TRUE(node->is_processing_unhandled_key_input());
    memdelete(node);
}

TEST_F(VisualScriptInstanceTest, StackSettingsAreBounded) {
    struct Case {
        bool stackless;
        int size;
        int depth;
    };
    // Stackless gives depth 0 whatever the size says; otherwise the size is bounded to the range
    // from 0 to 100000, so 3 stays 3, -5 becomes 0 and the largest int becomes 100000.
    const Case cases[] = {{true, 256, 0}, {false, 3, 3}, {false, -5, 0}, {false, 2147483647, 100000}};
    for (const Case &c : cases) {
        Graph g;
        Ref<VisualScriptFunction> entry = g.entry(1);
        // The settings are read when the instance is created, so they have to be made on the entry
        // node before create().
        entry->set("stack/stackless", c.stackless);
        entry->set("stack/size", c.size);
        g.node(2, 1, 0, 0, 0);
        g.seq(1, 0, 2);
        VisualScriptInstance instance;
        instance.create(g.script, owner);
        EXPECT_EQ(instance.get_function_runtime("f")->flow_depth, c.depth) << c.size;
        // The largest frame goes to the heap and runs like any other.
        Variant::CallError ce;
        ReportCounter reports;
        (void)call(instance, "f", {}, ce);
        EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(reports.count(), 0);
    }
}

// -- Calls -------------------------------------------------------------------------------------------

TEST_F(VisualScriptInstanceTest, EntryThroughDataNodeToReturn) {
    // The flow goes from the entry to node 3 directly. Node 2 has no sequence connection and is
    // stepped because node 3 reads its output, so it has to run before node 3 does.
    Graph g;
    g.entry(1, 2);
    g.node(2, 0, 2, 1, 0, [](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &, String &) {
        *p_out[0] = int64_t(*p_in[0]) + int64_t(*p_in[1]);
        return 0;
    });
    g.node(3, 1, 1, 0, 1, returns_input());
    g.data(1, 0, 2, 0);
    g.data(1, 1, 2, 1);
    g.data(2, 0, 3, 0);
    g.seq(1, 0, 3);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    ReportCounter reports;
    EXPECT_EQ(int64_t(call(instance, "f", {Variant(40), Variant(2)}, ce)), 42);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // The same instance is called again with other arguments, which shows that the sum is worked
    // out anew and not kept from the first call.
    EXPECT_EQ(int64_t(call(instance, "f", {Variant(-1), Variant(1)}, ce)), 0);
    EXPECT_EQ(reports.count(), 0);
}

// A call with the wrong number of arguments or an unknown name is refused through ce without a
// report.
TEST_F(VisualScriptInstanceTest, ArgumentCountAndMissingMethod) {
    Graph g;
    g.entry(1, 2);
    VisualScriptInstance instance;
    instance.create(g.script, owner);
    ReportCounter reports;
    Variant::CallError ce;

    (void)call(instance, "f", {Variant(1)}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    // For both count errors the argument field holds the number of arguments the function takes,
    // not the position of an argument. It is 2 whether one or three were passed.
    EXPECT_EQ(ce.argument, 2);
    (void)call(instance, "f", {Variant(1), Variant(2), Variant(3)}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS);
    EXPECT_EQ(ce.argument, 2);
    (void)call(instance, "absent", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    // An entry that leads nowhere returns nil after one step.
    EXPECT_TRUE(call(instance, "f", {Variant(1), Variant(2)}, ce).get_type() == Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptInstanceTest, DataNodesRunOncePerStepInDependencyOrder) {
    // A and B feed each other; B feeds both inputs of flow node F1 and, through C, F1 again; F2
    // reads B in the next step.
    std::vector<std::string> log;
    Graph g;
    g.entry(1);
    // A may be stepped before B has written anything in this call, so a nil input counts as 0.
    g.node(2, 0, 1, 1, 0, [&log](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &,
                                 String &) {
        log.push_back("A");
        *p_out[0] = (p_in[0]->get_type() == Variant::NIL ? 0 : int64_t(*p_in[0])) + 1;
        return 0;
    });
    // B needs no check for nil, since A is stepped before it in the same pass and has written its
    // output by then.
    g.node(3, 0, 1, 1, 0, [&log](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &,
                                 String &) {
        log.push_back("B");
        *p_out[0] = int64_t(*p_in[0]) * 10;
        return 0;
    });
    g.node(4, 0, 1, 1, 0, [&log](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &,
                                 String &) {
        log.push_back("C");
        *p_out[0] = *p_in[0];
        return 0;
    });
    // Makes the step of a flow node that logs its name followed by its inputs as numbers. p_inputs
    // has to match the node's port count, because the step reads that many entries of p_in.
    auto reader = [&log](const std::string &p_name, int p_inputs) {
        return [&log, p_name, p_inputs](const Variant **p_in, Variant **, StartMode, Variant *, Variant::CallError &,
                                        String &) {
            std::string line = p_name;
            for (int i = 0; i < p_inputs; i++) {
                line += " " + std::to_string(int64_t(*p_in[i]));
            }
            log.push_back(line);
            return 0;
        };
    };
    g.node(5, 1, 3, 0, 0, reader("F1", 3));
    g.node(6, 1, 1, 0, 0, reader("F2", 1));
    g.data(2, 0, 3, 0);
    // Closes the cycle between A and B. In the first step A gives 0 + 1 = 1, B gives 1 * 10 = 10
    // and C passes the 10 on. In the second step A gives 10 + 1 = 11 and B gives 110. F2 does not
    // depend on C, so C is not stepped there.
    g.data(3, 0, 2, 0);
    g.data(3, 0, 5, 0);
    g.data(3, 0, 5, 1);
    g.data(3, 0, 4, 0);
    g.data(4, 0, 5, 2);
    g.data(3, 0, 6, 0);
    g.seq(1, 0, 5);
    g.seq(5, 0, 6);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    (void)call(instance, "f", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // Each step: A reads B's previous value (nil, then 10), B reads A's new one; C and B run once
    // however many inputs read them.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C", "F1 10 10 10", "A", "B", "F2 110"}));
}

TEST_F(VisualScriptInstanceTest, PushedNodeContinuesWhenItsPathEnds) {
    std::vector<std::string> log;
    Graph g;
    g.entry(1);
    // A two-way sequence: output 0 remembered, then output 1.
    g.node(2, 2, 0, 0, 1, [&log](const Variant **, Variant **, StartMode p_mode, Variant *p_wm, Variant::CallError &,
                                 String &) {
        log.push_back("S:" + std::to_string(int(p_mode)));
        // The counter is reset on a fresh start only. When the node is returned to with mode 1,
        // its working memory still holds the output to take next.
        if (p_mode == VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE) {
            p_wm[0] = 0;
        }
        const int output = p_wm[0];
        p_wm[0] = output + 1;
        // The last output leaves without the push bit, so the node is not returned to once "B" has
        // ended. Pushing there as well would bring a third step with an output of 2, which the
        // node does not have.
        return output == 1 ? output : output | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT;
    });
    g.node(3, 1, 0, 0, 0, logs(&log, "A"));
    g.node(4, 1, 0, 0, 0, logs(&log, "B"));
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    g.seq(2, 1, 4);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    (void)call(instance, "f", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // S pushes itself and leaves by output 0. The path of A ends, the run returns to S with mode
    // 1, and S leaves by output 1 to B, after which nothing is left on the flow stack to continue.
    EXPECT_EQ(log, (std::vector<std::string>{"S:0", "A:0", "S:1", "B:0"}));
}

TEST_F(VisualScriptInstanceTest, LoopBackIntoPushedNodeRestartsItAndCutsTheFlowStack) {
    std::vector<std::string> log;
    Graph g;
    Ref<VisualScriptFunction> entry = g.entry(1);
    entry->set("stack/size", 3); // entry, loop, body: the loop must not grow the stack
    g.node(2, 2, 0, 0, 1, [&log](const Variant **, Variant **, StartMode p_mode, Variant *p_wm, Variant::CallError &,
                                 String &) {
        log.push_back("W:" + std::to_string(int(p_mode)));
        // Counts the rounds in working memory, which is nil in the first step and keeps its value
        // when the node is started again. Rounds 1 to 3 push and enter the body, and round 4
        // leaves by output 1.
        const int64_t round = (p_wm[0].get_type() == Variant::NIL ? 0 : int64_t(p_wm[0])) + 1;
        p_wm[0] = round;
        return round <= 3 ? 0 | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT : 1;
    });
    g.node(3, 1, 0, 0, 0, logs(&log, "body"));
    g.node(4, 1, 0, 0, 0, logs(&log, "done"));
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    // Leads back into a node that is still on the flow stack. The stack is cut back to that node,
    // so its depth is the same in every round instead of growing by two.
    g.seq(3, 0, 2);
    g.seq(2, 1, 4);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    ReportCounter reports;
    (void)call(instance, "f", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
    // All four steps of W are logged with mode 0: it is entered through the connection from the
    // body each time and not returned to as a pushed node.
    EXPECT_EQ(log, (std::vector<std::string>{"W:0", "body:0", "W:0", "body:0", "W:0", "body:0", "W:0", "done:0"}));
}

TEST_F(VisualScriptInstanceTest, ExitReturnsWorkingMemoryAndDropsTheRest) {
    std::vector<std::string> log;
    Graph g;
    g.entry(1);
    // The push bit alone also means output 0, since the index part of the answer is 0. S therefore
    // waits on the flow stack while node 3 runs.
    g.node(2, 2, 0, 0, 0, logs(&log, "S", VisualScriptNodeInstance::STEP_PUSH_STACK_BIT));
    g.node(3, 1, 0, 0, 1, [](const Variant **, Variant **, StartMode, Variant *p_wm, Variant::CallError &, String &) {
        p_wm[0] = "out";
        return int(VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT);
    });
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    EXPECT_EQ(String(call(instance, "f", {}, ce)), "out");
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"S:0"})); // S is not continued
}

TEST_F(VisualScriptInstanceTest, StacklessFunctionEndsWhenNoNextNode) {
    std::vector<std::string> log;
    Graph g;
    Ref<VisualScriptFunction> entry = g.entry(1);
    entry->set("stack/stackless", true);
    // Without a flow stack the push bit has no effect, but the index in the same answer still
    // counts, so the node leaves by output 1 to "B".
    g.node(2, 2, 0, 0, 0, logs(&log, "S", 1 | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT));
    g.node(3, 1, 0, 0, 0, logs(&log, "B"));
    g.node(4, 0, 0, 0, 0, logs(&log, "D", 7)); // no sequence outputs: any output index ends
    g.seq(1, 0, 2);
    g.seq(2, 1, 3);
    g.seq(3, 0, 4);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    ReportCounter reports;
    EXPECT_TRUE(call(instance, "f", {}, ce).get_type() == Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"S:0", "B:0", "D:0"})); // no flow stack: nothing to return to
}

TEST_F(VisualScriptInstanceTest, FlowStackOverflow) {
    // Every node on the path takes a level of the flow stack, even if it does not push. With a
    // size of 3, the entry and a chain of two fit, while a chain of three needs a fourth level.
    for (int chain : {2, 3}) {
        Graph g;
        // Script errors name the script's path as their file, so it is set here to be compared
        // below.
        g.script->set_path("res://overflow.vs");
        Ref<VisualScriptFunction> entry = g.entry(1);
        entry->set("stack/size", 3);
        for (int i = 0; i < chain; i++) {
            g.node(10 + i, 1, 0, 0, 0);
            // Links the entry to node 10 and each further node to the one before it: 1, 10, 11
            // and, in the longer chain, 12.
            g.seq(i == 0 ? 1 : 10 + i - 1, 0, 10 + i);
        }
        VisualScriptInstance instance;
        instance.create(g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        (void)call(instance, "f", {}, ce);
        if (chain == 2) {
            EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
            EXPECT_EQ(reports.count(), 0);
            continue;
        }
        EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
        ASSERT_EQ(reports.count(), 1);
        const Report r = reports.last();
        EXPECT_EQ(r.error, "Stack overflow with stack depth: 3");
        EXPECT_EQ(r.type, ERR_HANDLER_SCRIPT);
        // A script error points into the graph: the function name stands for the function, the
        // script path for the file and the node id for the line.
        EXPECT_EQ(r.function, "f");
        EXPECT_EQ(r.file, "res://overflow.vs");
        EXPECT_EQ(r.line, 11); // the node whose step led to the third
    }
}

TEST_F(VisualScriptInstanceTest, ErrorTexts) {
    struct Case {
        Variant::CallError::Error kind;
        int argument;
        Variant::Type expected;
        const char *text;
        const char *reported;
    };
    // Argument positions count from 0 in the error and from 1 in the text, so argument 1 is
    // reported as "argument 2". For the two count errors the field is the expected number and
    // appears unchanged. A text set by the node replaces "Invalid Call.", but is put in front of a
    // conversion message.
    const Case cases[] = {
        {Variant::CallError::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL, "Own text.", "Own text."},
        {Variant::CallError::CALL_ERROR_INVALID_METHOD, 0, Variant::NIL, "", "Invalid Call."},
        {Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 1, Variant::INT, "", "Cannot convert argument 2 to int."},
        {Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::STRING, "Bad:",
         "Bad: Cannot convert argument 1 to String."},
        {Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 5, Variant::NIL, "", "Expected 5 arguments."},
        {Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1, Variant::NIL, "", "Expected 1 arguments."},
        {Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL, 0, Variant::NIL, "", "Base Instance is null"},
    };
    for (const Case &c : cases) {
        Graph g;
        g.entry(1);
        bool after = false;
        // The case is captured by value, so the step does not depend on the loop variable.
        g.node(2, 1, 0, 0, 0, [c](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &r_error,
                                  String &r_text) {
            r_error.error = c.kind;
            r_error.argument = c.argument;
            r_error.expected = c.expected;
            r_text = c.text;
            // The answer names a valid output that leads to node 3. The run still has to stop
            // here, because the error is looked at before the answer is followed.
            return 0;
        });
        g.node(3, 1, 0, 0, 0, [&after](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &,
                                       String &) {
            after = true;
            return 0;
        });
        g.seq(1, 0, 2);
        g.seq(2, 0, 3);
        VisualScriptInstance instance;
        instance.create(g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        EXPECT_TRUE(call(instance, "f", {}, ce).get_type() == Variant::NIL);
        // The caller gets the kind of error the node set, while the composed text goes to the
        // report.
        EXPECT_EQ(ce.error, c.kind);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.reported);
        EXPECT_EQ(reports.last().line, 2);
        EXPECT_FALSE(after);
    }
}

TEST_F(VisualScriptInstanceTest, RunLoopRefusals) {
    struct Case {
        int sequence_outputs;
        int working_memory;
        int result;
        const char *reported;
    };
    // With two sequence outputs the valid indexes are 0 and 1, so 2 is refused. Exit and yield
    // both hand their value over in the first working memory slot, so a node without memory may
    // use neither, and a yield also needs that slot to hold a function state.
    const Case cases[] = {
        {2, 0, 2, "Node returned an invalid sequence output: 2"},
        {1, 0, VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT,
         "Return value must be assigned to first element of node working memory! Fix your node please."},
        {1, 0, VisualScriptNodeInstance::STEP_YIELD_BIT,
         "A node yielded without working memory, please read the docs on how to yield properly!"},
        {1, 1, VisualScriptNodeInstance::STEP_YIELD_BIT,
         "Node yielded, but did not return a function state in the first working memory."},
    };
    for (const Case &c : cases) {
        Graph g;
        g.entry(1);
        g.node(2, c.sequence_outputs, 0, 0, c.working_memory, [c](const Variant **, Variant **, StartMode,
                                                                  Variant *p_wm, Variant::CallError &, String &) {
            // Two of the cases have no working memory, so the pointer is checked before the slot
            // is written.
            if (p_wm) {
                p_wm[0] = 5; // not a function state
            }
            return c.result;
        });
        g.seq(1, 0, 2);
        VisualScriptInstance instance;
        instance.create(g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        EXPECT_TRUE(call(instance, "f", {}, ce).get_type() == Variant::NIL);
        EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.reported);
    }
}

// A data node that fails stops the step it was run for. The report names the data node, id 2, and
// not the flow node 3 that needed its value, and node 3 is not stepped.
TEST_F(VisualScriptInstanceTest, FailingDataNodeNamesItself) {
    Graph g;
    g.entry(1);
    g.node(2, 0, 0, 1, 0, [](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &r_error,
                             String &r_text) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        r_text = "data failed";
        return 0;
    });
    bool stepped = false;
    g.node(3, 1, 1, 0, 0, [&stepped](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &,
                                     String &) {
        stepped = true;
        return 0;
    });
    g.data(2, 0, 3, 0);
    g.seq(1, 0, 3);
    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    ReportCounter reports;
    (void)call(instance, "f", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "data failed");
    EXPECT_EQ(reports.last().line, 2);
    EXPECT_FALSE(stepped);
}

// A chain of data-only nodes: node 100 + k reads node 100 + k + 1; the flow node 3 reads node 100.
// Each data node logs its id and hands on one more than it read.
void add_data_chain(Graph &p_g, int p_length, std::vector<int> *p_log) {
    for (int k = 0; k < p_length; k++) {
        const int id = 100 + k;
        // The last node of the chain has no input and starts the count at 1, so node 100 delivers
        // the length of the chain.
        const bool last = k == p_length - 1;
        p_g.node(id, 0, last ? 0 : 1, 1, 0,
                 [p_log, id, last](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &,
                                   String &) {
                     p_log->push_back(id);
                     *p_out[0] = last ? int64_t(1) : int64_t(*p_in[0]) + 1;
                     return 0;
                 });
        if (!last) {
            // Refers to the node that the next round adds. The link to node 3 after the loop is
            // also made ahead of its target, so the caller has to add node 3 before create().
            p_g.data(id + 1, 0, id, 0);
        }
    }
    p_g.data(100, 0, 3, 0);
}

TEST_F(VisualScriptInstanceTest, DataChainsRunDeepestFirstUpToTheNestingLimit) {
    // 1024 nodes nest at depths 0 to 1023: the whole chain runs, deepest first, once per step.
    {
        Graph g;
        g.entry(1);
        std::vector<int> log;
        // The ids run from 100 to 1123. Node 1123 depends on nothing and is stepped first, and
        // node 100, which the flow node reads, is stepped last.
        add_data_chain(g, 1024, &log);
        g.node(3, 1, 1, 0, 1, returns_input());
        g.seq(1, 0, 3);
        VisualScriptInstance instance;
        instance.create(g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        EXPECT_EQ(int64_t(call(instance, "f", {}, ce)), 1024);
        EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(reports.count(), 0);
        ASSERT_EQ(log.size(), 1024u);
        EXPECT_EQ(log.front(), 1123);
        EXPECT_EQ(log.back(), 100);
    }
    // One more: the node that would nest at depth 1024 fails the step before any data node runs,
    // and the report names it.
    {
        Graph g;
        g.entry(1);
        std::vector<int> log;
        // The ids now reach 1124, and that node sits at depth 1024, one more than the deepest
        // allowed position of 1023.
        add_data_chain(g, 1025, &log);
        bool stepped = false;
        g.node(3, 1, 1, 0, 0, [&stepped](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &,
                                         String &) {
            stepped = true;
            return 0;
        });
        g.seq(1, 0, 3);
        VisualScriptInstance instance;
        instance.create(g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        EXPECT_TRUE(call(instance, "f", {}, ce).get_type() == Variant::NIL);
        EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Data dependencies nest deeper than 1024 nodes.");
        EXPECT_EQ(reports.last().line, 1124);
        // The nesting is checked while the order of the data nodes is worked out, before the first
        // of them is stepped, so a refused step leaves no partial effects.
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(stepped);
    }
}

TEST_F(VisualScriptInstanceTest, NodesWithVeryManyPortsRunAsOthers) {
    // 3000 inputs take more pointers than a run prepares up front; each step points them itself.
    Graph g;
    g.entry(1);
    // The node has no sequence output and no connected input. All of its 3000 inputs are read from
    // the table of defaults filled below.
    g.node(2, 0, 3000, 1, 0, [](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &,
                                String &) {
        int64_t sum = 0;
        for (int i = 0; i < 3000; i++) {
            sum += int64_t(*p_in[i]);
        }
        *p_out[0] = sum;
        return 0;
    });
    Ref<VisualScriptNode> data = g.script->get_node("f", 2);
    for (int i = 0; i < 3000; i++) {
        // The defaults repeat the values 0 to 6. 3000 inputs are 428 rounds of seven and four
        // more, so the sum is 428 * 21 + 0 + 1 + 2 + 3 = 8994.
        data->set_default_input_value(i, int64_t(i % 7));
    }
    g.node(3, 1, 1, 0, 1, returns_input());
    g.data(2, 0, 3, 0);
    g.seq(1, 0, 3);
    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    // 428 full rounds of 0..6 (21 each) and 0..3 left over.
    EXPECT_EQ(int64_t(call(instance, "f", {}, ce)), 428 * 21 + 6);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
}

TEST_F(VisualScriptInstanceTest, FrameValuesAreCopiesAndDestroyedAfterTheCall) {
    Graph g;
    g.entry(1, 1);
    g.node(2, 1, 1, 0, 1, [](const Variant **p_in, Variant **, StartMode, Variant *p_wm, Variant::CallError &,
                             String &) {
        // Puts a further copy of the reference into the frame, so that working memory is covered
        // by the count after the call too.
        p_wm[0] = *p_in[0];
        return 0;
    });
    g.data(1, 0, 2, 0);
    g.seq(1, 0, 2);
    VisualScriptInstance instance;
    instance.create(g.script, owner);

    Ref<Reference> held;
    held.instance();
    // The Variant takes a reference of its own, so the count is 2 before the call: held and this
    // argument. After the call it has to be back at the same 2.
    Variant argument(held.ptr());
    EXPECT_EQ(held->get_reference_count(), 2);
    Variant::CallError ce;
    (void)call(instance, "f", {argument}, ce);
    // The frame held the value in its argument, output and working-memory slots: all released.
    EXPECT_EQ(held->get_reference_count(), 2);
}

// A run that would end by itself only after more steps than one run may take.
TEST_F(VisualScriptInstanceTest, LoopsEndAtTheStepLimit) {
    // Taken from the class so that the cases sit exactly at the limit, whatever its value is.
    constexpr int64_t limit = VisualScriptInstance::MAX_RUN_STEPS;
    const std::string limit_text = "Step limit reached (" + std::to_string(limit) +
                                   " steps in one call). Check for an endless loop in your script.";
    struct Case {
        const char *what;
        int64_t rounds; // the loop's own end: its node leaves by output 1 in that round
        bool stackless;
    };
    // Stackless, the entry and the rounds are one step each; with a flow stack, a pushing node
    // comes back once its body ends, two steps a round.
    for (const Case &c : {Case{"fits exactly", limit - 1, true}, Case{"one round over", limit, true},
                          Case{"pushing loop", limit / 2 + 10, false}}) {
        Graph g;
        g.script->set_path("res://loop.vs");
        Ref<VisualScriptFunction> entry = g.entry(1);
        entry->set("stack/stackless", c.stackless);
        int64_t rounds = 0;
        const int push = c.stackless ? 0 : int(VisualScriptNodeInstance::STEP_PUSH_STACK_BIT);
        // Counts a round and goes on until the round set by the case, then leaves by output 1,
        // which is unconnected and ends the path. If the limit works, the last two cases do not
        // get that far.
        g.node(2, 2, 0, 0, 0,
               [&rounds, &c, push](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &,
                                   String &) { return ++rounds < c.rounds ? push : 1; });
        g.seq(1, 0, 2);
        if (c.stackless) {
            g.seq(2, 0, 2); // round after round into itself
        } else {
            g.node(3, 1, 0, 0, 0);
            g.seq(2, 0, 3);
        }

        VisualScriptInstance instance;
        instance.create(g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        (void)call(instance, "f", {}, ce);
        // The entry takes one step and each round another, so limit - 1 rounds use exactly the
        // allowed number and the call ends well.
        if (c.rounds == limit - 1) {
            EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << c.what;
            EXPECT_EQ(reports.count(), 0) << c.what;
            EXPECT_EQ(rounds, limit - 1) << c.what;
            continue;
        }
        EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD) << c.what;
        ASSERT_EQ(reports.count(), 1) << c.what;
        EXPECT_EQ(reports.last().error, limit_text) << c.what;
        EXPECT_EQ(reports.last().type, ERR_HANDLER_SCRIPT) << c.what;
        EXPECT_EQ(reports.last().file, "res://loop.vs") << c.what;
        // The step refused: the next round, or the body of the pushing node's last round.
        EXPECT_EQ(reports.last().line, c.stackless ? 2 : 3) << c.what;
        // Stackless, round k is step k + 1, so limit - 1 rounds fit. With pushing, the entry is
        // step 1 and node 2 takes the even steps, so it gets limit / 2 rounds for an even limit,
        // and the refused step limit + 1 belongs to the body, node 3.
        EXPECT_EQ(rounds, c.stackless ? limit - 1 : limit / 2) << c.what;
    }
}

// Each level calls the same function again through the instance. With a limit of 8, eight levels
// reach the step of node 2 and the ninth call is refused before its graph runs.
TEST_F(VisualScriptInstanceTest, NestedCallsStopAtTheDepthLimit) {
    language->max_call_depth = 8;
    Graph g;
    g.script->set_path("res://recursive.vs");
    g.entry(1);
    // Declared before the node because the step captures it by reference, but filled by create()
    // only once the graph is complete.
    VisualScriptInstance instance;
    int deepest = 0;
    int depth = 0;
    g.node(2, 1, 0, 0, 0, [&](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &, String &) {
        // Goes up before the nested call and down after it, so deepest holds the largest number of
        // calls that were active at once.
        depth++;
        deepest = MAX(deepest, depth);
        Variant::CallError inner;
        (void)instance.call("f", nullptr, 0, inner); // its failure is left to the innermost report
        depth--;
        return 0;
    });
    g.seq(1, 0, 2);
    instance.create(g.script, owner);

    Variant::CallError ce;
    ReportCounter reports;
    (void)call(instance, "f", {}, ce);
    // The error of the nested call stays in a local variable and is not passed on through the
    // step's own error. Every outer level therefore succeeds, and the overflow is reported once.
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(deepest, 8);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Stack overflow (stack size: 8). Check for infinite recursion in your script.");
    EXPECT_EQ(reports.last().file, "res://recursive.vs");
    // The refused call has not stepped any node, so its report names the start node of the
    // function.
    EXPECT_EQ(reports.last().line, 1);
}

// The setting is bounded to the range from 1 to 4096: 1024 is kept, 0 and -3 become 1, and 1000000
// becomes 4096.
TEST_F(VisualScriptInstanceTest, CallDepthSettingIsClamped) {
    struct Case {
        int setting;
        int depth;
    };
    for (const Case &c : {Case{1024, 1024}, Case{0, 1}, Case{-3, 1}, Case{1000000, 4096}}) {
        // Has to be set before the language is made, since the language reads it in its
        // constructor.
        ProjectSettings::get_singleton()->set("debug/settings/visual_script/max_call_stack", c.setting);
        VisualScriptLanguage *other = memnew(VisualScriptLanguage);
        EXPECT_EQ(other->max_call_depth, c.depth) << c.setting;
        memdelete(other);
    }
    // The settings may outlive this test, and the endless recursion test further down counts on a
    // limit of 1024.
    ProjectSettings::get_singleton()->set("debug/settings/visual_script/max_call_stack", 1024);
    // The languages made in the loop use the same static pointer, so it is set back to the
    // fixture's language, which TearDown() deletes.
    VisualScriptLanguage::singleton = language;
}

// -- Graphs of the engine's nodes ----------------------------------------------------------------------

// An addition the graphs below need; nil counts as 0.
StepFunction adds() {
    return [](const Variant **p_in, Variant **p_out, StartMode, Variant *, Variant::CallError &, String &) {
        // The local variable feeding this input is nil until the first round has set it, so nil
        // has to count as the start of the sum.
        const int64_t a = p_in[0]->get_type() == Variant::NIL ? 0 : int64_t(*p_in[0]);
        const int64_t b = p_in[1]->get_type() == Variant::NIL ? 0 : int64_t(*p_in[1]);
        *p_out[0] = a + b;
        return 0;
    };
}

// Adds one of the engine's node types to a function that already exists and returns it, so that
// the test can set its properties before create().
template <class T> Ref<T> add(Graph &p_graph, int p_id, const StringName &p_func = "f") {
    Ref<T> node;
    node.instance();
    p_graph.script->add_node(p_func, p_id, node);
    return node;
}

TEST_F(VisualScriptInstanceTest, IteratorSumsIntoALocalVariable) {
    // sum(items): for each element, total = total + element; then return total.
    Graph g;
    g.entry(1, 1);
    add<VisualScriptIterator>(g, 2);
    Ref<VisualScriptLocalVar> total_get = add<VisualScriptLocalVar>(g, 3);
    // The three nodes spell the name with a leading space, a trailing space and none. They share
    // one slot below, so spaces around a name do not make a different variable.
    total_get->set_var_name(" total");
    g.node(4, 0, 2, 1, 0, adds());
    Ref<VisualScriptLocalVarSet> total_set = add<VisualScriptLocalVarSet>(g, 5);
    total_set->set_var_name("total ");
    Ref<VisualScriptLocalVar> result = add<VisualScriptLocalVar>(g, 6);
    result->set_var_name("total");
    Ref<VisualScriptReturn> ret = add<VisualScriptReturn>(g, 7);
    ret->set_enable_return_value(true);
    g.seq(1, 0, 2);
    // Output 0 of the iterator leads to the body, once for each element, and output 1 is taken
    // when there are no more elements.
    g.seq(2, 0, 5);
    g.seq(2, 1, 7);
    g.data(1, 0, 2, 0);
    // The read of the local and the addition are data nodes that run again for each step of node
    // 5, so every round adds to the total left by the round before.
    g.data(3, 0, 4, 0);
    g.data(2, 0, 4, 1);
    g.data(4, 0, 5, 0);
    g.data(6, 0, 7, 0);
    // Another function's local of the same name has a slot of its own.
    g.entry(10, 0, "other");
    Ref<VisualScriptLocalVar> other_total = add<VisualScriptLocalVar>(g, 11, "other");
    other_total->set_var_name("total");

    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(g.script, owner);
    EXPECT_EQ(reports.count(), 0);
    // Argument 0, the iterator's two slots 1-2, the one slot of "total" at 3, the return value's 4.
    EXPECT_EQ(instance.get_node_instance(3)->work_mem_idx, 3);
    EXPECT_EQ(instance.get_node_instance(5)->work_mem_idx, 3);
    EXPECT_EQ(instance.get_node_instance(6)->work_mem_idx, 3);
    // The function "other" has no arguments, so its local gets the very first slot. Slot numbers
    // count within one function.
    EXPECT_EQ(instance.get_node_instance(11)->work_mem_idx, 0);
    EXPECT_EQ(instance.get_node_instance(7)->work_mem_idx, 4);
    EXPECT_EQ(instance.get_function_runtime("f")->trash_slot, 5);

    Array items;
    for (int64_t v : {1, 2, 3, 4}) {
        ASSERT_FALSE(items.push_back(v));
    }
    Variant::CallError ce;
    // The total goes 1, 3, 6, 10 over the four rounds.
    EXPECT_EQ(int64_t(call(instance, "f", {items}, ce)), 10);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // Locals start as nil in every call: the second call does not see the first one's total.
    EXPECT_EQ(int64_t(call(instance, "f", {items}, ce)), 10);
    // With no elements the local is not set at all. The function returns its nil, which converts
    // to 0.
    EXPECT_EQ(int64_t(call(instance, "f", {Array()}, ce)), 0);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptInstanceTest, SequenceConditionAndReturn) {
    // choose(flag): sequence step 1 sets the local by the condition, step 2 returns it.
    Graph g;
    g.entry(1, 1);
    Ref<VisualScriptSequence> sequence = add<VisualScriptSequence>(g, 2);
    // Two steps give the node two sequence outputs: the first for the condition, the second for
    // the return.
    sequence->set_steps(2);
    add<VisualScriptCondition>(g, 3);
    Ref<VisualScriptLocalVarSet> set_yes = add<VisualScriptLocalVarSet>(g, 4);
    set_yes->set_var_name("r");
    // The value input is left unconnected, so what the node stores is this default.
    set_yes->set_default_input_value(0, "yes");
    Ref<VisualScriptLocalVarSet> set_no = add<VisualScriptLocalVarSet>(g, 5);
    set_no->set_var_name("r");
    set_no->set_default_input_value(0, "no");
    Ref<VisualScriptLocalVar> r = add<VisualScriptLocalVar>(g, 6);
    r->set_var_name("r");
    Ref<VisualScriptReturn> ret = add<VisualScriptReturn>(g, 7);
    ret->set_enable_return_value(true);
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    // Reached only after the path through the condition has ended. For true the run goes 1, 2, 3,
    // 4, back to 2 and on to 7, which reads "yes" from the local.
    g.seq(2, 1, 7);
    g.seq(3, 0, 4);
    // Output 0 of the condition is taken for true and output 1 for false.
    g.seq(3, 1, 5);
    g.data(1, 0, 3, 0);
    g.data(6, 0, 7, 0);

    VisualScriptInstance instance;
    instance.create(g.script, owner);
    Variant::CallError ce;
    ReportCounter reports;
    EXPECT_EQ(String(call(instance, "f", {Variant(true)}, ce)), "yes");
    EXPECT_EQ(String(call(instance, "f", {Variant(false)}, ce)), "no");
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptInstanceTest, YieldMovesTheFrameIntoTheState) {
    Graph g;
    g.entry(1, 1);
    // Null during the first call, so the step makes a state of its own. For the second call it is
    // set to the state that is still suspended, which the run has to refuse.
    Ref<VisualScriptFunctionState> reused;
    g.node(2, 1, 1, 0, 2, [&reused](const Variant **p_in, Variant **, StartMode, Variant *p_wm,
                                    Variant::CallError &, String &) {
        p_wm[1] = *p_in[0]; // kept across the yield
        if (reused.is_null()) {
            Ref<VisualScriptFunctionState> state;
            state.instance();
            // The Variant keeps the state alive after the local Ref is gone.
            p_wm[0] = Variant(state.ptr());
        } else {
            p_wm[0] = Variant(reused.ptr());
        }
        return int(VisualScriptNodeInstance::STEP_YIELD_BIT);
    });
    bool after = false;
    g.node(3, 1, 0, 0, 0, [&after](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &,
                                   String &) {
        after = true;
        return 0;
    });
    g.data(1, 0, 2, 0);
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    VisualScriptInstance instance;
    instance.create(g.script, owner);

    Ref<Reference> held;
    held.instance();
    Variant::CallError ce;
    ReportCounter reports;
    Variant result = call(instance, "f", {Variant(held.ptr())}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
    // Node 3 follows the yielding node, so it may not run before a resume.
    EXPECT_FALSE(after);
    // A yielding call returns the state itself as its result, through which the caller can resume.
    Ref<VisualScriptFunctionState> state(Object::cast_to<VisualScriptFunctionState>(result.operator Object *()));
    ASSERT_TRUE(state.is_valid());
    // Valid means that the state holds a suspended call that can be resumed.
    EXPECT_TRUE(state->is_valid());
    // The argument, the entry's output and the working memory keep their values in the state...
    EXPECT_EQ(held->get_reference_count(), 4);
    // ...and the state is held only by its callers, not by its own frame.
    EXPECT_EQ(state->get_reference_count(), 2);

    // A state that still holds a call cannot take another.
    reused = state;
    EXPECT_TRUE(call(instance, "f", {Variant(held.ptr())}, ce).get_type() == Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Node yielded a function state that already holds a suspended call.");
    EXPECT_EQ(held->get_reference_count(), 4); // the failed call's frame was destroyed

    // Freed without a resume, the state destroys the values it holds.
    reused = Ref<VisualScriptFunctionState>();
    state = Ref<VisualScriptFunctionState>();
    // The last holder of the state goes here. Its frame is destroyed with it and gives up its
    // three references, so of the four only held remains.
    result = Variant();
    EXPECT_EQ(held->get_reference_count(), 1);
}

TEST_F(VisualScriptInstanceTest, EndlessRecursionThroughTheOwnerStopsAtTheSetting) {
    // rec(): calls rec() on its owner, as a call node in self mode does, without end.
    Graph g;
    g.script->set_path("res://endless.vs");
    g.entry(1);
    Object *self = memnew(Object);
    int levels = 0;
    // Passes its own r_error to the nested call, so a failure further in also becomes the failure
    // of this step. That is what makes the error climb through all the levels.
    g.node(2, 1, 0, 0, 0, [&](const Variant **, Variant **, StartMode, Variant *, Variant::CallError &r_error,
                              String &) {
        levels++;
        (void)self->call("rec", nullptr, 0, r_error);
        return 0;
    });
    g.seq(1, 0, 2);
    // The graph was built with the helpers' default function "f" and takes its final name here.
    // This has to come before create(), which builds the functions under their current names.
    g.script->rename_function("f", "rec");
    VisualScriptInstance *instance = memnew(VisualScriptInstance);
    instance->create(g.script, self);
    self->set_script_instance(instance); // the object owns it from here

    ReportCounter reports;
    Variant::CallError ce;
    (void)self->call("rec", nullptr, 0, ce);
    // The fixture leaves the limit at the setting's 1024. The call after that is refused and does
    // not reach the step.
    EXPECT_EQ(levels, 1024);
    // The innermost call reports the overflow; every level above fails in turn with its call.
    ASSERT_EQ(reports.count(), 1 + 1024);
    EXPECT_EQ(reports.reports()[0].error,
              "Stack overflow (stack size: 1024). Check for infinite recursion in your script.");
    EXPECT_EQ(reports.reports()[0].file, "res://endless.vs");
    // The refused call sets an error without a text, so each of the 1024 waiting levels reports
    // the general message for that kind of error.
    EXPECT_EQ(reports.reports()[1].error, "Invalid Call.");
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    memdelete(self);
}

TEST_F(VisualScriptInstanceTest, ResumedCallGoesOnFromTheYieldingNode) {
    // The node adds up the argument and the sizes of two resumes' arguments, yielding in between,
    // then hands the total on to an exit.
    std::vector<std::string> log;
    Graph g;
    g.entry(1, 1);
    // Memory slot 0 carries the state out and the resume arguments in, and slot 1 keeps the
    // running total across the yields.
    g.node(2, 1, 1, 1, 2, [&log](const Variant **p_in, Variant **p_out, StartMode p_mode, Variant *p_wm,
                                 Variant::CallError &, String &) {
        if (p_mode == VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE) {
            p_wm[1] = *p_in[0];
        } else {
            // On a resume the first slot no longer holds the state but an array of the arguments
            // given to resume().
            const Array args = p_wm[0];
            log.push_back(std::to_string(int(p_mode)) + " " + std::to_string(args.size()));
            p_wm[1] = int64_t(p_wm[1]) + args.size();
            // The entry just logged makes two on the second resume. The node then writes its
            // output and goes on to node 3; on the first resume it falls through to another yield.
            if (log.size() == 2) {
                *p_out[0] = p_wm[1];
                return 0;
            }
        }
        // Each yield gets a new state, since one that still holds a suspended call is refused.
        Ref<VisualScriptFunctionState> state;
        state.instance();
        p_wm[0] = Variant(state.ptr());
        return int(VisualScriptNodeInstance::STEP_YIELD_BIT);
    });
    g.node(3, 1, 1, 0, 1, returns_input());
    g.data(1, 0, 2, 0);
    g.data(2, 0, 3, 0);
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    VisualScriptInstance instance;
    instance.create(g.script, owner);

    Variant::CallError ce;
    ReportCounter reports;
    Variant first = call(instance, "f", {Variant(100)}, ce);
    Ref<VisualScriptFunctionState> state(Object::cast_to<VisualScriptFunctionState>(first.operator Object *()));
    ASSERT_TRUE(state.is_valid());
    Array one;
    ASSERT_FALSE(one.push_back(1));
    Variant second = state->resume(one);
    // Resuming uses the state up. The call has yielded again by now, and resume() returned the new
    // state that holds it.
    EXPECT_FALSE(state->is_valid());
    Ref<VisualScriptFunctionState> next(Object::cast_to<VisualScriptFunctionState>(second.operator Object *()));
    ASSERT_TRUE(next.is_valid());
    Array two;
    ASSERT_FALSE(two.push_back(1));
    ASSERT_FALSE(two.push_back(2));
    // The total starts with the argument 100, gains 1 from the first resume and 2 from the second,
    // and is returned by node 3 as 103.
    EXPECT_EQ(int64_t(next->resume(two)), 103);
    EXPECT_EQ(log, (std::vector<std::string>{"2 1", "2 2"}));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptInstanceTest, RecursionThroughACallNodeStopsAtTheSetting) {
    // rec(): a call node in self mode calls rec() on the owner the script is attached to.
    language->max_call_depth = 64;
    Graph g;
    // Makes seq() connect inside "rec". The entry and the call node are given that name
    // explicitly.
    g.func = "rec";
    g.entry(1, 0, "rec");
    Ref<VisualScriptFunctionCall> recurse = add<VisualScriptFunctionCall>(g, 2, "rec");
    recurse->set_function("rec");
    g.seq(1, 0, 2);

    Object *self = memnew(Object);
    // Attaching the script is what gives the object its instance, so no separate create() is
    // needed here.
    self->set_script(Variant(g.script.ptr()));
    ASSERT_TRUE(g.script->instance_has(self));
    ReportCounter reports;
    Variant::CallError ce;
    (void)self->call("rec", nullptr, 0, ce);
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error,
              "Stack overflow (stack size: 64). Check for infinite recursion in your script.");
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    // Detaches the script, and with it the instance, before the object is deleted.
    self->set_script(Variant());
    memdelete(self);
}


// -- Count loops and freed owners ------------------------------------------------------------------

// for element in range(3): body(element); then "end". The body's step is the test's; the log
// holds "body:<mode>:<element>" for each body step and "end".
struct CountLoop {
    Graph g;
    std::vector<std::string> log;

    // Builds entry, iterator, body and end. p_body gives the step's answer and p_body_memory the
    // number of slots it may use, which has to be at least 1 for a body that exits or yields.
    explicit CountLoop(std::function<int(StartMode, int64_t, Variant *)> p_body, int p_body_memory = 0,
                       int64_t p_count = 3) {
        g.entry(1);
        Ref<VisualScriptIterator> loop = add<VisualScriptIterator>(g, 2);
        // The iterator's input is unconnected and gets a plain number, which makes it count: 3
        // gives the elements 0, 1 and 2.
        loop->set_default_input_value(0, p_count);
        // The steps hold a pointer to the log member, so a CountLoop must not be copied or moved
        // between its construction and the calls.
        std::vector<std::string> *out = &log;
        g.node(3, 1, 1, 0, p_body_memory,
               [out, p_body](const Variant **p_in, Variant **, StartMode p_mode, Variant *p_wm, Variant::CallError &,
                             String &) {
                   const int64_t element = int64_t(*p_in[0]);
                   out->push_back("body:" + std::to_string(int(p_mode)) + ":" + std::to_string(element));
                   return p_body(p_mode, element, p_wm);
               });
        g.node(4, 1, 0, 0, 0, logs(out, "end"));
        g.seq(1, 0, 2);
        g.seq(2, 0, 3); // each
        g.seq(2, 1, 4); // exit
        g.data(2, 0, 3, 0);
    }
};

// Returns the only reference to a new state. A step has to put it into a Variant within the same
// expression, or the state is freed when the temporary ends.
Ref<Reference> make_state() {
    Ref<VisualScriptFunctionState> state;
    state.instance();
    return state;
}

TEST_F(VisualScriptInstanceTest, CountLoopsGiveEveryStepAnswerItsUsualMeaning) {
    typedef VisualScriptNodeInstance N;
    const int push = N::STEP_PUSH_STACK_BIT;
    struct Case {
        const char *what;
        std::function<int(StartMode, int64_t, Variant *)> body;
        std::vector<std::string> log;
        Variant result;
        std::string error;
        int error_line;
    };
    const Case cases[] = {
        {"each element in turn", [](StartMode, int64_t, Variant *) { return 0; },
         {"body:0:0", "body:0:1", "body:0:2", "end:0"}, Variant(), "", 0},
        // A body that asks to be returned to goes on once its own path has ended, then the loop.
        {"a pushing round",
         [push](StartMode p_mode, int64_t p_element, Variant *) {
             // Pushes only on the fresh start of element 1. The body's output leads nowhere, so it
             // is returned to at once with mode 1, where it must answer 0, as pushing again would
             // bring it back without end.
             return p_element == 1 && p_mode == VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE ? push : 0;
         },
         {"body:0:0", "body:0:1", "body:1:1", "body:0:2", "end:0"}, Variant(), "", 0},
        {"a body leaving by an output it lacks",
         [](StartMode, int64_t p_element, Variant *) { return p_element == 1 ? 1 : 0; },
         {"body:0:0", "body:0:1"}, Variant(), "Node returned an invalid sequence output: 1", 3},
        {"a body ending the function",
         [](StartMode, int64_t p_element, Variant *p_wm) {
             // Written in every round, but taken as the result only in the round that exits:
             // element 1 gives 10. The waiting loop is dropped, so neither element 2 nor "end"
             // follows.
             p_wm[0] = p_element * 10;
             return p_element == 1 ? int(VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT) : 0;
         },
         {"body:0:0", "body:0:1"}, Variant(10), "", 0},
    };
    for (const Case &c : cases) {
        // All cases get one memory slot, since the case that ends the function needs it for its
        // result.
        CountLoop loop(c.body, 1);
        VisualScriptInstance instance;
        instance.create(loop.g.script, owner);
        Variant::CallError ce;
        ReportCounter reports;
        const Variant result = call(instance, "f", {}, ce);
        EXPECT_EQ(loop.log, c.log) << c.what;
        EXPECT_TRUE(result == c.result) << c.what;
        // An empty error text marks the cases that have to succeed without a report.
        if (c.error.empty()) {
            EXPECT_EQ(ce.error, Variant::CallError::CALL_OK) << c.what;
            EXPECT_EQ(reports.count(), 0) << c.what;
        } else {
            EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD) << c.what;
            ASSERT_EQ(reports.count(), 1) << c.what;
            EXPECT_EQ(reports.last().error, c.error) << c.what;
            EXPECT_EQ(reports.last().line, c.error_line) << c.what;
        }
    }
}

TEST_F(VisualScriptInstanceTest, ACountLoopYieldingInItsBodyGoesOnWhenResumed) {
    CountLoop loop(
        [](StartMode p_mode, int64_t p_element, Variant *p_wm) {
            // Yields on the fresh start of element 1 only. The resumed step comes back with mode 2
            // and the same element, and then has to go on.
            if (p_element == 1 && p_mode == VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE) {
                // The temporary Ref lives until the end of this statement, by which time the
                // memory slot holds a reference of its own.
                p_wm[0] = Variant(make_state().ptr());
                return int(VisualScriptNodeInstance::STEP_YIELD_BIT);
            }
            return 0;
        },
        1);
    VisualScriptInstance instance;
    instance.create(loop.g.script, owner);
    Variant::CallError ce;
    ReportCounter reports;
    const Variant result = call(instance, "f", {}, ce);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"body:0:0", "body:0:1"}));
    Ref<VisualScriptFunctionState> state(Object::cast_to<VisualScriptFunctionState>(result.operator Object *()));
    ASSERT_TRUE(state.is_valid());
    (void)state->resume();
    // The first two entries come from the call, the rest from the resume: the body goes on in
    // round 1 with mode 2, then the loop continues with element 2 and ends. The loop's position
    // therefore survives in the suspended frame.
    EXPECT_EQ(loop.log, (std::vector<std::string>{"body:0:0", "body:0:1", "body:2:1", "body:0:2", "end:0"}));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptInstanceTest, CountLoopsKeepTheStepLimitAndTheFlowStackBound) {
    // Steps: the entry 1, the loop 2, then body and loop in turn, so the body's steps are the odd
    // ones from 3 and the refused step (limit + 1) is a body step.
    constexpr int64_t limit = VisualScriptInstance::MAX_RUN_STEPS;
    int64_t rounds = 0;
    // The count of 2 to the power of 40 lies far beyond the step limit, so the loop cannot end by
    // itself first. The body counts its round and answers 0.
    CountLoop endless([&rounds](StartMode, int64_t, Variant *) { return ++rounds, 0; }, 0, int64_t(1) << 40);
    VisualScriptInstance instance;
    instance.create(endless.g.script, owner);
    // The body logs one line in each round, so room for them is made ahead of the run.
    endless.log.reserve(size_t(limit / 2));
    Variant::CallError ce;
    ReportCounter reports;
    (void)call(instance, "f", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    // The body has the odd steps from 3 up to the limit. With a limit of 10 these would be 3, 5, 7
    // and 9, four rounds, which is 10 / 2 - 1.
    EXPECT_EQ(rounds, limit / 2 - 1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Step limit reached (" + std::to_string(limit) +
                                        " steps in one call). Check for an endless loop in your script.");
    EXPECT_EQ(reports.last().line, 3);

    // The entry and the loop fill a flow stack of two: the loop cannot enter its body.
    CountLoop shallow([](StartMode, int64_t, Variant *) { return 0; });
    Ref<VisualScriptFunction>(shallow.g.script->get_node("f", 1))->set("stack/size", 2);
    VisualScriptInstance shallow_instance;
    shallow_instance.create(shallow.g.script, owner);
    (void)call(shallow_instance, "f", {}, ce);
    EXPECT_TRUE(shallow.log.empty());
    // The same counter is still in use, so this is the report of the endless loop and one more.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Stack overflow with stack depth: 2");
    // The overflow names the node whose step led too deep, here the iterator, and not the body
    // that was refused.
    EXPECT_EQ(reports.last().line, 2);
}

TEST_F(VisualScriptInstanceTest, ARunStopsWhenAStepFreesItsOwner) {
    // The owner's free() from a call node, in a plain sequence and as a count loop's body, and
    // from a data-only node: the run stops there, the node after it never steps, and nothing is
    // read of the freed instance (the sanitizer build checks).
    enum Where { SEQUENCE, LOOP_BODY, DATA_NODE };
    for (Where where : {SEQUENCE, LOOP_BODY, DATA_NODE}) {
        Graph g;
        g.entry(1);
        std::vector<std::string> log;
        Object *self = memnew(Object);
        if (where == DATA_NODE) {
            Ref<TestNode> frees = g.node(2, 0, 0, 1, 0,
                                         [&self](const Variant **, Variant **, StartMode, Variant *,
                                                 Variant::CallError &, String &) {
                                             memdelete(self);
                                             self = nullptr;
                                             return 0;
                                         });
            // Keeps the freeing node a pure data node, stepped because node 3 reads its output.
            frees->sequence_input = false;
            g.node(3, 1, 1, 0, 0, logs(&log, "reads"));
            g.node(4, 1, 0, 0, 0, logs(&log, "after"));
            g.seq(1, 0, 3);
            g.seq(3, 0, 4);
            g.data(2, 0, 3, 0);
        } else {
            // In its default mode the call node calls the function on the instance's owner, so
            // this step frees the object the script is running on.
            Ref<VisualScriptFunctionCall> frees = add<VisualScriptFunctionCall>(g, 2);
            frees->set_function("free");
            g.node(4, 1, 0, 0, 0, logs(&log, "after"));
            if (where == SEQUENCE) {
                g.seq(1, 0, 2);
                g.seq(2, 0, 4);
            } else {
                Ref<VisualScriptIterator> loop = add<VisualScriptIterator>(g, 3);
                loop->set_default_input_value(0, 3);
                g.seq(1, 0, 3);
                g.seq(3, 0, 2);
                // Output 1 would lead to "after" once the count is done. The owner is freed in the
                // first round, so neither a second round nor this path may run.
                g.seq(3, 1, 4);
            }
        }
        // A second pointer to the owner, used to attach the script and fetch the instance while
        // the object still exists. Neither it nor the instance may be used after the call.
        Object *owner_object = self;
        owner_object->set_script(Variant(g.script.ptr()));
        VisualScriptInstance *instance = static_cast<VisualScriptInstance *>(owner_object->get_script_instance());
        ASSERT_NE(instance, nullptr);
        Variant::CallError ce;
        ReportCounter reports;
        if (where != DATA_NODE) {
            // In the data node case the step sets self to null itself, so the check at the end of
            // the round also shows that this step ran.
            self = nullptr; // the call node frees it
        }
        const Variant result = instance->call("f", nullptr, 0, ce);
        EXPECT_TRUE(result.get_type() == Variant::NIL) << where;
        // In the data node case this covers "reads" as well: the node whose input was being worked
        // out is not stepped either.
        EXPECT_TRUE(log.empty()) << where;
        EXPECT_EQ(reports.count(), 0) << where;
        EXPECT_EQ(ObjectDB::get_instance(ObjectID(0)), nullptr);
        ASSERT_EQ(self, nullptr) << where;
    }
}

} // namespace
