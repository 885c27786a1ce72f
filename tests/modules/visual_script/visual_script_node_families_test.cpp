/*
 * Runs the visual script node types one family at a time and checks their ports, captions, stored
 * settings, results and error texts. Nodes that need no owner are stepped directly on hand-made
 * values through Stepper, scene nodes go through InstanceStepper with a script instance, and
 * property and signal nodes run inside a small graph on a NodeFamiliesProbe. The fixture provides
 * the settings, language and class registrations these paths rely on. Failures are read from the
 * step's error fields or from ReportCounter, since the returned number is a sequence port and is
 * often 0 even when the step failed.
 */
#include "modules/visual_script/visual_script_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config/engine.h"
#include "core/variant/variant_parser.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/modules/visual_script/node_stepper.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;

// Converts to std::string so that names can be collected in standard vectors, compared as a whole
// and streamed into failure messages.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// The owner the property, signal and scene nodes reach: a node with an int, a Vector2 and a
// method that records what a signal brought.
class NodeFamiliesProbe : public Node {
    VXCLASS(NodeFamiliesProbe, Node);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_count", &NodeFamiliesProbe::set_count);
        ClassDB::bind_method("get_count", &NodeFamiliesProbe::get_count);
        ClassDB::bind_method("set_offset", &NodeFamiliesProbe::set_offset);
        ClassDB::bind_method("get_offset", &NodeFamiliesProbe::get_offset);
        ClassDB::bind_method("received", &NodeFamiliesProbe::received);
        // The properties refer to their accessors by name, so the strings passed below have to
        // match the bound method names above.
        const StringName self = "NodeFamiliesProbe";
        ClassDB::add_property(self, PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
        ClassDB::add_property(self, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    }

public:
    // The expected results in the property tables are worked out from these starting values, 10
    // and (3, 4). Changing either one means recalculating those tables.
    int64_t count = 10;
    Vector2 offset = Vector2(3, 4);
    // One entry for each call of received, in order of arrival, with the amount and the text
    // joined by a space.
    std::vector<std::string> got;

    void set_count(int64_t p_count) { count = p_count; }
    int64_t get_count() const { return count; }
    void set_offset(const Vector2 &p_offset) { offset = p_offset; }
    Vector2 get_offset() const { return offset; }
    void received(int p_amount, const String &p_what) { got.push_back(std::to_string(p_amount) + " " + text(p_what)); }
};

// One runtime made for a script instance on an owner, stepped on hand-made values.
class InstanceStepper {
    // Owned by this object: the constructor obtains it from the node and the destructor frees it.
    VisualScriptNodeInstance *runtime;

public:
    // Held by value and kept between steps, so a test can put a marker into an output before
    // step() and see afterwards whether the node overwrote it.
    std::vector<Variant> inputs;
    std::vector<Variant> outputs;
    Variant::CallError error;
    String error_text;

    InstanceStepper(VisualScriptNode *p_node, VisualScriptInstance *p_instance, std::vector<Variant> p_inputs,
                    int p_outputs)
        : runtime(p_node->create_instance(p_instance)), inputs(std::move(p_inputs)), outputs(p_outputs) {}
    ~InstanceStepper() { memdelete(runtime); }
    // A copy would hold the same runtime pointer, and the second destructor would free it again.
    InstanceStepper(const InstanceStepper &) = delete;
    InstanceStepper &operator=(const InstanceStepper &) = delete;

    // Builds the pointer arrays afresh on each call, because the runtime takes arrays of pointers
    // to Variants while the tests own plain vectors of values. The pointers stay valid for the
    // call since neither vector is resized during it.
    int step() {
        std::vector<const Variant *> in;
        for (const Variant &v : inputs) {
            in.push_back(&v);
        }
        std::vector<Variant *> out;
        for (Variant &v : outputs) {
            out.push_back(&v);
        }
        // Cleared first, so what a test reads afterwards comes from this step and not from an
        // earlier one.
        error = Variant::CallError();
        error_text = String();
        return runtime->step(in.data(), out.data(), Instance::START_MODE_BEGIN_SEQUENCE, nullptr, error, error_text);
    }
};

class VisualScriptNodeFamiliesTest : public ::testing::Test {
    // Static because the suite-wide set-up and tear-down are static too. It records that this
    // suite created the scene names, so that names made by someone else are left alone.
    static inline bool owns_scene_names = false;
    ProjectSettings *owned_settings = nullptr;
    VisualScriptLanguage *owned_language = nullptr;

protected:
    static void SetUpTestSuite() {
        if (!SceneStringNames::get_singleton()) {
            SceneStringNames::create();
            owns_scene_names = true;
        }
        // ClassDB looks classes up by name. The class constant test asks for
        // VisualScriptInputAction and NodeFamiliesProbe that way, so registration has to come
        // before the tests run.
        ClassDB::register_class<NodeFamiliesProbe>();
        ClassDB::register_class<VisualScriptPropertySet>();
        ClassDB::register_class<VisualScriptEmitSignal>();
        ClassDB::register_class<VisualScriptClassConstant>();
        ClassDB::register_class<VisualScriptInputAction>();
    }
    static void TearDownTestSuite() {
        if (owns_scene_names) {
            SceneStringNames::free();
            owns_scene_names = false;
        }
    }
    // Settings come first because the language reads its call-stack limit from them while it is
    // being constructed.
    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        if (!VisualScriptLanguage::singleton) {
            owned_language = memnew(VisualScriptLanguage);
        }
    }
    // Frees in the reverse order of SetUp. The pointers need no reset, as googletest builds a new
    // fixture object for each test and they start out null there.
    void TearDown() override {
        if (owned_language) {
            memdelete(owned_language);
        }
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }

    // Runs "f" of the graph on a fresh probe with the arguments; the probe is handed to p_check
    // before it is freed.
    template <class C> void run_on_probe(GraphBuilder &p_graph, std::vector<Variant> p_args, C p_check) {
        // Node is a base class of the probe, so the script fits it. The type is set before
        // set_script, ahead of any instance of the script.
        p_graph.script->set_instance_base_type("Node");
        NodeFamiliesProbe *probe = memnew(NodeFamiliesProbe);
        probe->set_script(Variant(p_graph.script.ptr()));
        // These point into p_args, which is taken by value and so lives until this function
        // returns.
        std::vector<const Variant *> args;
        for (const Variant &v : p_args) {
            args.push_back(&v);
        }
        // The call's own error is not looked at here. Callers judge the run by the probe's fields
        // and by the reports they count around it.
        Variant::CallError ce;
        (void)probe->call("f", args.data(), int(args.size()), ce);
        p_check(probe);
        // The check has to come before this point, as the probe is gone afterwards and p_check
        // must not keep the pointer. The script is detached first, so that its instance goes while
        // the owner is still whole.
        probe->set_script(Variant());
        memdelete(probe);
    }
};

// -- Property set ----------------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, PropertySetWritesWholeValuesMembersAndCombinations) {
    typedef VisualScriptPropertySet S;
    // The last two columns are the state expected afterwards, starting from count 10 and offset
    // (3, 4). XOR with 3 gives 1010 ^ 0011 = 1001, which is 9; shifting left by 2 gives 40; adding
    // 2 to member x turns (3, 4) into (5, 4). Both fields appear in each row, so a write to the
    // wrong one shows up.
    const struct {
        const char *property;
        const char *index;
        S::AssignOp op;
        Variant operand;
        int64_t count;
        Vector2 offset;
    } cases[] = {
        {"count", "", S::ASSIGN_OP_NONE, 42, 42, Vector2(3, 4)},
        {"count", "", S::ASSIGN_OP_SUB, 3, 7, Vector2(3, 4)}, // the current value on the left
        {"count", "", S::ASSIGN_OP_MUL, 2, 20, Vector2(3, 4)},
        {"count", "", S::ASSIGN_OP_MOD, 4, 2, Vector2(3, 4)},
        {"count", "", S::ASSIGN_OP_SHIFT_LEFT, 2, 40, Vector2(3, 4)},
        {"count", "", S::ASSIGN_OP_BIT_XOR, 3, 9, Vector2(3, 4)},
        {"offset", "x", S::ASSIGN_OP_NONE, 9, 10, Vector2(9, 4)},
        {"offset", "x", S::ASSIGN_OP_ADD, 2, 10, Vector2(5, 4)},
        {"offset", "", S::ASSIGN_OP_MUL, 2, 10, Vector2(6, 8)},
    };
    for (const auto &c : cases) {
        // A new graph for each row keeps the property, member and operator of one case from
        // leaking into the next.
        GraphBuilder graph;
        graph.entry(0, 1);
        Ref<S> set = graph.add<S>(1);
        set->set_property(c.property);
        set->set_index(c.index);
        set->set_assign_op(c.op);
        graph.seq(0, 0, 1);
        // The argument of "f" feeds the node's value input, which is how the operand column
        // reaches it.
        graph.data(0, 0, 1, 0);
        ReportCounter reports;
        run_on_probe(graph, {c.operand}, [&](NodeFamiliesProbe *p_probe) {
            EXPECT_EQ(p_probe->count, c.count) << c.property << " " << int(c.op);
            EXPECT_EQ(p_probe->offset, c.offset) << c.property << " " << int(c.op);
        });
        EXPECT_EQ(reports.count(), 0) << c.property << " " << int(c.op);
    }
}

TEST_F(VisualScriptNodeFamiliesTest, PropertySetWritesNothingBackAfterAFailedStep) {
    typedef VisualScriptPropertySet S;
    // The error column is a fragment searched for inside the report. A plain assignment to member
    // q fails when it writes, so the text speaks of a set value; an ADD on the same member has to
    // read the old value first and already fails there, so the text speaks of a get.
    const struct {
        const char *property;
        const char *index;
        S::AssignOp op;
        Variant operand;
        const char *error;
    } cases[] = {
        // A member the value lacks, an operation the types refuse: the property keeps its value.
        {"offset", "q", S::ASSIGN_OP_NONE, 5, "Invalid set value '5' on member 'q' of property 'offset' of type Vector2"},
        {"offset", "q", S::ASSIGN_OP_ADD, 5, "Invalid get index 'q' on property 'offset' of type Vector2"},
        {"count", "", S::ASSIGN_OP_ADD, "x", "Invalid operands to operator"},
        {"offset", "x", S::ASSIGN_OP_SUB, "s", "Invalid operands to operator"},
        {"missing", "", S::ASSIGN_OP_NONE, 5, "Invalid set value '5' on property 'missing' of type NodeFamiliesProbe"},
        {"missing", "", S::ASSIGN_OP_ADD, 5, "Invalid get of property 'missing' of type NodeFamiliesProbe"},
    };
    for (const auto &c : cases) {
        GraphBuilder graph;
        graph.entry(0, 1);
        Ref<S> set = graph.add<S>(1);
        set->set_property(c.property);
        set->set_index(c.index);
        set->set_assign_op(c.op);
        graph.seq(0, 0, 1);
        graph.data(0, 0, 1, 0);
        ReportCounter reports;
        run_on_probe(graph, {c.operand}, [&](NodeFamiliesProbe *p_probe) {
            // Both fields are compared with their starting values whichever one the row names,
            // because a failed step must leave the whole probe as it was.
            EXPECT_EQ(p_probe->count, 10) << c.error;
            EXPECT_EQ(p_probe->offset, Vector2(3, 4)) << c.error;
        });
        // A hard stop, because the next line reads the last report and needs one to exist.
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_NE(reports.last().error.find(c.error), std::string::npos) << reports.last().error << " / " << c.error;
    }
}

TEST_F(VisualScriptNodeFamiliesTest, PropertySetOnValuesHandsTheCopyOn) {
    // In this mode there is no owner to change: input 0 is the value, input 1 the new member
    // value, and output 0 a changed copy. With (1, 2) and 5 on x the output is (5, 2), while the
    // input still reads (1, 2). The node also has no sequence ports, so it works as a plain
    // expression.
    Ref<VisualScriptPropertySet> node = make<VisualScriptPropertySet>();
    node->set_call_mode(VisualScriptPropertySet::CALL_MODE_BASIC_TYPE);
    node->set_basic_type(Variant::VECTOR2);
    node->set_property("x");
    EXPECT_EQ(node->get_output_sequence_port_count(), 0);
    EXPECT_FALSE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_text(), "");
    EXPECT_EQ(node->get_input_value_port_info(0).name, "vector2");
    EXPECT_EQ(node->get_output_value_port_info(0).name, "pass");
    Stepper ok(node.ptr(), {Vector2(1, 2), 5}, 1);
    EXPECT_EQ(ok.step(), 0);
    EXPECT_EQ(ok.outputs[0], Variant(Vector2(5, 2)));
    EXPECT_EQ(ok.inputs[0], Variant(Vector2(1, 2)));

    node->set_property("q");
    Stepper refused(node.ptr(), {Vector2(1, 2), 5}, 1);
    EXPECT_EQ(refused.step(), 0);
    // A refused write still passes the value on, unchanged. Whether it worked can be told from the
    // error fields alone, since the port is 0 either way.
    EXPECT_EQ(refused.outputs[0], Variant(Vector2(1, 2)));
    EXPECT_EQ(refused.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(refused.error_text, "Invalid set value '5' (int) on property 'q' of type Vector2");

    // A node path needs a node as owner.
    node->set_call_mode(VisualScriptPropertySet::CALL_MODE_NODE_PATH);
    // Only the new value is an input now; the target would come from the owner.
    Stepper no_owner(node.ptr(), {5}, 0);
    EXPECT_EQ(no_owner.step(), 0);
    EXPECT_EQ(no_owner.error_text, "Base object is not a Node!");
}

TEST_F(VisualScriptNodeFamiliesTest, PropertySetSettingsCaptionsAndRefusals) {
    Ref<VisualScriptPropertySet> node = make<VisualScriptPropertySet>();
    // With no property chosen the caption is the operator word and a trailing space.
    EXPECT_EQ(node->get_caption(), "Set ");
    EXPECT_EQ(node->get_text(), "On Self");
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    node->set_property("position");
    node->set_index("x");
    node->set_assign_op(VisualScriptPropertySet::ASSIGN_OP_ADD);
    EXPECT_EQ(node->get_caption(), "Add position.x");
    node->set_property("flags"); // a new property clears the member
    EXPECT_EQ(String(node->get_index()), "");
    node->set_assign_op(VisualScriptPropertySet::ASSIGN_OP_BIT_XOR);
    EXPECT_EQ(node->get_caption(), "BitXor flags");

    // Watching starts after the valid settings above, so the count of 0 below is about the refused
    // calls alone.
    PortsChanged changed(node.ptr());
    ReportCounter reports;
    // 11 equals ASSIGN_OP_MAX and is therefore the first value out of range. Each of the three
    // setters must report, keep its old value and send no change signal.
    node->set_assign_op(VisualScriptPropertySet::AssignOp(11));
    node->set_basic_type(Variant::Type(27));
    node->set_call_mode(VisualScriptPropertySet::CallMode(7));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_op = 11 is out of bounds (ASSIGN_OP_MAX = 11).");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(node->get_assign_op(), VisualScriptPropertySet::ASSIGN_OP_BIT_XOR);
    EXPECT_EQ(node->get_call_mode(), VisualScriptPropertySet::CALL_MODE_SELF);

    // The member list of the cached type decides whether "index" is offered and saved.
    auto index_property = [&]() {
        List<PropertyInfo> list;
        node->get_property_list(&list);
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == "index") {
                return E->get();
            }
        }
        return PropertyInfo();
    };
    EXPECT_EQ(index_property().usage, 0u);
    // The cached type is set in its dictionary form through the generic setter. The leading comma
    // in the expected hint is an empty first choice, which lets the user pick no member.
    node->set("type_cache", Dictionary(PropertyInfo(Variant::VECTOR2, "offset")));
    EXPECT_EQ(index_property().hint_string, ",x,y");
    EXPECT_NE(index_property().usage, 0u);
}

// -- Emit signal -----------------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, EmitSignalSendsTheDeclaredArguments) {
    GraphBuilder graph;
    // The signal is declared on the script before the node is asked for its ports, because the
    // node derives their number, types and names from that declaration.
    graph.script->add_custom_signal("hit");
    graph.script->custom_signal_add_argument("hit", Variant::INT, "amount");
    graph.script->custom_signal_add_argument("hit", Variant::STRING, "what");
    graph.entry(0, 2);
    Ref<VisualScriptEmitSignal> emit = graph.add<VisualScriptEmitSignal>(1);
    emit->set_signal("hit");
    ASSERT_EQ(emit->get_input_value_port_count(), 2);
    EXPECT_EQ(emit->get_input_value_port_info(0).type, Variant::INT);
    EXPECT_EQ(emit->get_input_value_port_info(1).name, "what");
    EXPECT_EQ(emit->get_caption(), "Emit hit");
    EXPECT_EQ(emit->get_output_sequence_port_count(), 1);
    graph.seq(0, 0, 1);
    // Port by port, the two arguments of "f" become the two arguments of the signal.
    graph.data(0, 0, 1, 0);
    graph.data(0, 1, 1, 1);

    graph.script->set_instance_base_type("Node");
    NodeFamiliesProbe *probe = memnew(NodeFamiliesProbe);
    probe->set_script(Variant(graph.script.ptr()));
    // The probe is both sender and receiver. The connection must exist before "f" runs, and it can
    // be made because the attached script declares the signal.
    ASSERT_EQ(probe->connect("hit", probe, "received"), OK);
    Variant::CallError ce;
    const Variant amount = 3, what = "x";
    const Variant *args[2] = {&amount, &what};
    (void)probe->call("f", args, 2, ce);
    // Exactly one entry shows that the signal arrived once, and "3 x" shows that the arguments
    // kept their order.
    EXPECT_EQ(probe->got, (std::vector<std::string>{"3 x"}));
    probe->set_script(Variant());
    memdelete(probe);

    // Outside a script there is no declaration to look up, so the same signal name gives no ports.
    // Setting that name again is not a change and sends no signal.
    Ref<VisualScriptEmitSignal> loose = make<VisualScriptEmitSignal>();
    loose->set_signal("hit");
    EXPECT_EQ(loose->get_input_value_port_count(), 0);
    PortsChanged changed(loose.ptr());
    loose->set_signal("hit");
    EXPECT_EQ(changed.count(), 0);
}

// -- Type cast -------------------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, TypeCastBranchesOnClassOrScript) {
    Ref<VisualScriptTypeCast> node = make<VisualScriptTypeCast>();
    EXPECT_EQ(node->get_output_sequence_port_text(0), "yes");
    EXPECT_EQ(node->get_output_sequence_port_text(1), "no");
    NodeFamiliesProbe *probe = memnew(NodeFamiliesProbe);
    const Variant object = Variant(static_cast<Object *>(probe));

    // Port 0 is "yes" and port 1 is "no". Base classes of the probe match as well as its own
    // class; Viewport is a node type the probe does not derive from, so the cast takes port 1 and
    // hands on a null object without an error.
    const struct {
        const char *base_type;
        int port;
    } classes[] = {{"Object", 0}, {"Node", 0}, {"NodeFamiliesProbe", 0}, {"Viewport", 1}};
    for (const auto &c : classes) {
        node->set_base_type(c.base_type);
        Stepper cast(node.ptr(), {object}, 1);
        EXPECT_EQ(cast.step(), c.port) << c.base_type;
        EXPECT_EQ(cast.outputs[0].operator Object *(), c.port == 0 ? probe : nullptr) << c.base_type;
        EXPECT_EQ(cast.error.error, Variant::CallError::CALL_OK);
    }
    EXPECT_EQ(node->get_text(), "Is Viewport?");

    Stepper not_object(node.ptr(), {5}, 1);
    // A leftover value that the failed step has to clear to Nil. The step returns 0, the "yes"
    // port, even so, which means a caller must look at the error before following the port.
    not_object.outputs[0] = 1;
    EXPECT_EQ(not_object.step(), 0);
    EXPECT_EQ(not_object.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(not_object.error_text, "Instance is null");
    EXPECT_EQ(not_object.outputs[0].get_type(), Variant::NIL);

    // An object without a script is no script's: "no", and nothing to report.
    {
        ReportCounter reports;
        // The base type is still Viewport from the loop above. Once a base script is set it
        // decides instead of the class, as the "yes" for own.vs further down shows on a probe that
        // is no Viewport.
        node->set_base_script("res://casts/own.vs");
        Stepper cast(node.ptr(), {object}, 1);
        EXPECT_EQ(cast.step(), 1);
        EXPECT_EQ(reports.count(), 0);
    }
    // The script test: the object's own script, one that nobody loaded, and a cached non-script.
    Ref<VisualScript> own;
    own.instance();
    own->set_instance_base_type("Node");
    // Giving the resources paths in memory is enough for the node to find them by path; no files
    // are needed on disk.
    own->set_path("res://casts/own.vs");
    probe->set_script(Variant(own.ptr()));
    Ref<VisualScript> other;
    other.instance();
    other->set_path("res://casts/other.vs");
    Ref<Resource> plain;
    plain.instance();
    plain->set_path("res://casts/plain.tres");
    // A path that nobody loaded is a quiet "no", while a resource that was found but is not a
    // script is a "no" with an error text. Own and other differ in path alone as far as the cast
    // is concerned.
    const struct {
        const char *path;
        int port;
        const char *error;
    } scripts[] = {
        {"res://casts/own.vs", 0, ""},
        {"res://casts/other.vs", 1, ""},
        {"res://casts/never_loaded.vs", 1, ""},
        {"res://casts/plain.tres", 1, "Script path is not a script: res://casts/plain.tres"},
    };
    for (const auto &c : scripts) {
        node->set_base_script(c.path);
        Stepper cast(node.ptr(), {object}, 1);
        EXPECT_EQ(cast.step(), c.port) << c.path;
        EXPECT_EQ(cast.error_text, c.error) << c.path;
    }
    node->set_base_script("res://casts/own.vs");
    // The text shows the file name without its directories.
    EXPECT_EQ(node->get_text(), "Is own.vs?");
    probe->set_script(Variant());
    memdelete(probe);
}

// A script whose base script is whatever the test says, itself included; it makes no instances.
class LoopedBaseScript : public Script {
    VXCLASS(LoopedBaseScript, Script);

public:
    // A raw pointer on purpose of ownership: two scripts holding a Ref to each other would keep
    // one another alive for good. The test's own Refs must outlive any walk along the chain.
    Script *base = nullptr;

    bool can_instance() const override { return false; }
    Ref<Script> get_base_script() const override { return Ref<Script>(base); }
    StringName get_instance_base_type() const override { return "Object"; }
    // No instance is made, so an object can carry this script as a mere reference.
    ScriptInstance *instance_create(Object *) override { return nullptr; }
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

TEST_F(VisualScriptNodeFamiliesTest, TypeCastStopsOnABaseChainThatLoopsBack) {
    ClassDB::register_class<LoopedBaseScript>();
    Ref<LoopedBaseScript> first = make<LoopedBaseScript>();
    Ref<LoopedBaseScript> second = make<LoopedBaseScript>();
    // The chain runs first, second, first and so on without end, so a search for a script that is
    // not in it can stop only at a bound.
    first->base = second.ptr();
    second->base = first.ptr();
    Ref<VisualScript> cast_to;
    cast_to.instance();
    cast_to->set_path("res://casts/looped_target.vs");
    Object *object = memnew(Object);
    object->set_script(Variant(first.ptr()));
    // Confirms that the object kept the script although no instance was created; without that the
    // cast would answer "no" without walking the chain.
    ASSERT_EQ(object->get_script().operator Object *(), first.ptr());

    Ref<VisualScriptTypeCast> node = make<VisualScriptTypeCast>();
    node->set_base_script("res://casts/looped_target.vs");
    Stepper cast(node.ptr(), {Variant(object)}, 1);
    // Unlike the cast of a non-object, reaching the bound takes the "no" port, but it sets the
    // error too, which separates it from an ordinary "no".
    EXPECT_EQ(cast.step(), 1);
    EXPECT_EQ(cast.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(cast.error_text, "The base scripts of the object's script nest deeper than 1024 or loop back.");
    EXPECT_EQ(cast.outputs[0].get_type(), Variant::NIL);

    // The same loop with the cast script in it answers "yes" before the bound.
    node->set_base_script("res://casts/looped_second.vs");
    // The cast target is now the object's base script. The walk checks first, moves to second and
    // finds it there, long before the bound of 1024.
    second->set_path("res://casts/looped_second.vs");
    Stepper found(node.ptr(), {Variant(object)}, 1);
    EXPECT_EQ(found.step(), 0);
    EXPECT_EQ(found.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(found.outputs[0].operator Object *(), object);
    object->set_script(Variant());
    memdelete(object);
}

// -- Index get and set -----------------------------------------------------------------------------

String written(const Variant &p_value) {
    String out;
    EXPECT_EQ(VariantWriter::write_to_string(p_value, out), OK);
    return out;
}

TEST_F(VisualScriptNodeFamiliesTest, IndexNodesReadAndWriteArraysAndDictionaries) {
    Ref<VisualScriptIndexGet> get = make<VisualScriptIndexGet>();
    // The node is stepped with two inputs, so port 5 is past the end. Asking for it answers with
    // the description of the index port and does not fail.
    EXPECT_EQ(get->get_input_value_port_info(5).name, "index");
    const Array array = array_of({10, 20, 30});
    Stepper read(get.ptr(), {array, 1}, 1);
    EXPECT_EQ(read.step(), 0);
    EXPECT_EQ(read.outputs[0], Variant(20));

    // Three elements have indices 0 to 2, so 3 is the first one past the end. The marker in the
    // output must be replaced by Nil, and the text quotes the container, not the index.
    Stepper past(get.ptr(), {array, 3}, 1);
    past.outputs[0] = "stale";
    EXPECT_EQ(past.step(), 0);
    EXPECT_EQ(past.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(past.error_text, "Invalid get: " + written(array));
    EXPECT_EQ(past.outputs[0].get_type(), Variant::NIL);

    Dictionary dict;
    dict["k"] = 1;
    // A key that is absent is an error as well; it does not quietly read as Nil.
    Stepper missing(get.ptr(), {dict, "nope"}, 1);
    EXPECT_EQ(missing.step(), 0);
    EXPECT_EQ(missing.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    Stepper found(get.ptr(), {dict, "k"}, 1);
    EXPECT_EQ(found.step(), 0);
    EXPECT_EQ(found.outputs[0], Variant(1));

    Ref<VisualScriptIndexSet> set = make<VisualScriptIndexSet>();
    EXPECT_EQ(set->get_input_value_port_info(5).name, "value");
    EXPECT_TRUE(set->has_input_sequence_port());
    EXPECT_EQ(set->get_output_value_port_count(), 0);
    Array shared = array_of({1, 2});
    Stepper write(set.ptr(), {shared, 0, 7}, 0);
    EXPECT_EQ(write.step(), 0);
    EXPECT_EQ(shared[0], Variant(7)); // every holder of the array sees the write
    // Writing past the end neither grows the array nor passes silently. Here the text quotes the
    // index, unlike the message for reading.
    Stepper bad(set.ptr(), {shared, 9, 7}, 0);
    EXPECT_EQ(bad.step(), 0);
    EXPECT_EQ(bad.error_text, "Invalid set: 9");
    // A dictionary takes a new key on writing, although reading an absent key fails. The test sees
    // it through dict because copies of a Dictionary share their contents.
    Stepper key(set.ptr(), {dict, "new", 5}, 0);
    EXPECT_EQ(key.step(), 0);
    EXPECT_EQ(dict["new"], Variant(5));
}

// -- Constants -------------------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, ConstantNodeKeepsItsTypeAndValue) {
    Ref<VisualScriptConstant> node = make<VisualScriptConstant>();
    EXPECT_EQ(node->get_output_value_port_info(0).name, "Null");
    EXPECT_EQ(node->get_category(), "constants");
    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "value") {
            // While the type is Nil there is nothing to edit or save, so the value entry is listed
            // with no usage flags.
            EXPECT_EQ(E->get().usage, 0u);
        }
    }
    PortsChanged changed(node.ptr());
    // Choosing a type also replaces the value with that type's default, here 0.
    node->set_constant_type(Variant::INT);
    EXPECT_EQ(node->get_constant_value(), Variant(0));
    EXPECT_EQ(node->get_output_value_port_info(0).name, "0");
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::INT);
    node->set_constant_type(Variant::INT);
    node->set_constant_value(5);
    node->set_constant_value(5);
    // The first type and the first 5 count; repeating either one does not.
    EXPECT_EQ(changed.count(), 2);
    node->set_constant_value(5.0); // a float is another value; the declared type stays
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(node->get_constant_type(), Variant::INT);
    Stepper out(node.ptr(), {}, 1);
    EXPECT_EQ(out.step(), 0);
    // The declared type INT describes the port but does not convert the value: 5.0 comes out as a
    // REAL.
    EXPECT_EQ(out.outputs[0].get_type(), Variant::REAL);

    ReportCounter reports;
    // Goes through the generic setter, the route a loaded file takes, and must be refused with a
    // report while the old type stays.
    node->set("type", 27);
    EXPECT_EQ(node->get_constant_type(), Variant::INT);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(VisualScriptNodeFamiliesTest, GlobalAndMathConstantsStayInsideTheirTables) {
    Ref<VisualScriptGlobalConstant> global = make<VisualScriptGlobalConstant>();
    EXPECT_EQ(global->get_output_value_port_info(0).name, "MARGIN_LEFT");
    Stepper first(global.ptr(), {}, 1);
    EXPECT_EQ(first.step(), 0);
    EXPECT_EQ(first.outputs[0], Variant(0));

    Ref<VisualScriptMathConstant> math = make<VisualScriptMathConstant>();
    EXPECT_EQ(math->get_output_value_port_info(0).name, "One");
    // The node's constants have single precision, so the expected values are floats widened to
    // double. That makes the exact comparison work; pi written with full double precision would
    // not match.
    const struct {
        VisualScriptMathConstant::MathConstant constant;
        const char *name;
        double value;
    } cases[] = {
        {VisualScriptMathConstant::MATH_CONSTANT_ONE, "One", 1.0},
        {VisualScriptMathConstant::MATH_CONSTANT_PI, "PI", 3.1415927410125732},
        {VisualScriptMathConstant::MATH_CONSTANT_HALF_PI, "PI/2", double(1.5707963267948966f)},
        {VisualScriptMathConstant::MATH_CONSTANT_SQRT2, "Sqrt2", double(1.4142135623730951f)},
        {VisualScriptMathConstant::MATH_CONSTANT_INF, "INF", INFINITY},
    };
    for (const auto &c : cases) {
        math->set_math_constant(c.constant);
        EXPECT_EQ(math->get_output_value_port_info(0).name, c.name);
        Stepper out(math.ptr(), {}, 1);
        EXPECT_EQ(out.step(), 0);
        EXPECT_EQ(out.outputs[0].get_type(), Variant::REAL);
        EXPECT_EQ(double(out.outputs[0]), c.value) << c.name;
    }
    // Kept out of the table because NaN is unequal to itself, so an equality check could not pass.
    math->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_NAN);
    Stepper nan(math.ptr(), {}, 1);
    EXPECT_EQ(nan.step(), 0);
    EXPECT_TRUE(std::isnan(double(nan.outputs[0])));

    // Settings that index the tables directly are refused outside them, from code and from files.
    PortsChanged global_changed(global.ptr());
    PortsChanged math_changed(math.ptr());
    ReportCounter reports;
    // Values below and above each range, through the setters and through the generic "constant"
    // property. Report 2 is the third call, where 8 equals MATH_CONSTANT_MAX and is the first
    // index past the table.
    global->set_global_constant(-1);
    global->set("constant", 100000);
    math->set_math_constant(VisualScriptMathConstant::MATH_CONSTANT_MAX);
    math->set("constant", -1);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(2), "Index p_which = 8 is out of bounds (MATH_CONSTANT_MAX = 8).");
    EXPECT_EQ(global->get_global_constant(), 0);
    EXPECT_EQ(math->get_math_constant(), VisualScriptMathConstant::MATH_CONSTANT_NAN);
    // Neither count can be negative, so a sum of 0 proves that both are 0.
    EXPECT_EQ(global_changed.count() + math_changed.count(), 0);
}

TEST_F(VisualScriptNodeFamiliesTest, ClassAndBasicTypeConstantsResolveByName) {
    Ref<VisualScriptClassConstant> klass = make<VisualScriptClassConstant>();
    EXPECT_EQ(klass->get_output_value_port_info(0).name, "Object");
    // A new node has no constant chosen yet. Stepping it is an error, and the output becomes the
    // integer 0, not Nil.
    Stepper unknown(klass.ptr(), {}, 1);
    EXPECT_EQ(unknown.step(), 0);
    EXPECT_EQ(unknown.error_text, "Invalid constant name, pick a valid class constant.");
    EXPECT_EQ(unknown.outputs[0], Variant(0));

    // Setting a base type that lacks the current constant replaces it with one the class declares,
    // so "nope" turns into some MODE_ name. The test leaves open which one. A name the class does
    // declare, such as the one set next, is kept.
    klass->set_class_constant("nope");
    klass->set_base_type("VisualScriptInputAction"); // declares the MODE_ constants
    EXPECT_TRUE(String(klass->get_class_constant()).begins_with("MODE_")) << text(klass->get_class_constant());
    klass->set_class_constant("MODE_JUST_RELEASED");
    klass->set_base_type("VisualScriptInputAction");
    EXPECT_EQ(String(klass->get_class_constant()), "MODE_JUST_RELEASED");
    EXPECT_EQ(klass->get_output_value_port_info(0).name, "VisualScriptInputAction.MODE_JUST_RELEASED");
    Stepper mode(klass.ptr(), {}, 1);
    EXPECT_EQ(mode.step(), 0);
    EXPECT_EQ(mode.outputs[0], Variant(3));
    // With no constants of its own to choose from, the class leaves the name empty, even though
    // its base class Node has some.
    klass->set_base_type("NodeFamiliesProbe"); // declares none of its own
    EXPECT_EQ(String(klass->get_class_constant()), "");
    // An inherited constant is found at run time by name.
    klass->set_class_constant("NOTIFICATION_READY");
    Stepper inherited(klass.ptr(), {}, 1);
    EXPECT_EQ(inherited.step(), 0);
    EXPECT_EQ(inherited.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(inherited.outputs[0], Variant(int(Node::NOTIFICATION_READY)));

    Ref<VisualScriptBasicTypeConstant> basic = make<VisualScriptBasicTypeConstant>();
    EXPECT_EQ(basic->get_text(), "Nil");
    EXPECT_EQ(basic->get_output_value_port_info(0).name, "value");
    PortsChanged changed(basic.ptr());
    ReportCounter reports;
    // One value above and one below the range of types. Both are reported and neither counts as a
    // change.
    basic->set_basic_type(Variant::Type(27));
    basic->set_basic_type(Variant::Type(-1));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(changed.count(), 0);
    // Picking a type that has constants selects one of them right away, so the name is no longer
    // empty.
    basic->set_basic_type(Variant::VECTOR3);
    EXPECT_NE(String(basic->get_basic_type_constant()), "");
    basic->set_basic_type_constant("ZERO");
    EXPECT_EQ(basic->get_text(), "Vector3.ZERO");
    Stepper zero(basic.ptr(), {}, 1);
    EXPECT_EQ(zero.step(), 0);
    EXPECT_EQ(zero.outputs[0], Variant(Vector3()));
    // The setter takes an unknown name without complaint. The mistake surfaces when the node is
    // stepped, with an error text and the integer 0 as output.
    basic->set_basic_type_constant("NOPE");
    Stepper nope(basic.ptr(), {}, 1);
    EXPECT_EQ(nope.step(), 0);
    EXPECT_EQ(nope.error_text, "Invalid constant name, pick a valid basic type constant.");
    EXPECT_EQ(nope.outputs[0], Variant(0));
}

TEST_F(VisualScriptNodeFamiliesTest, EngineSingletonNodeFindsPublishedObjects) {
    // Null when an engine already existed, so the end of the test frees just an engine it made
    // itself.
    Engine *engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    Object *probe = memnew(Object);
    Engine::get_singleton()->add_singleton(Engine::Singleton("FamiliesProbe", probe));
    // The same object under a second name. "VS" can be published like any other singleton, but the
    // node must leave it out of the choices it offers.
    Engine::get_singleton()->add_singleton(Engine::Singleton("VS", probe));

    Ref<VisualScriptEngineSingleton> node = make<VisualScriptEngineSingleton>();
    node->set_singleton("FamiliesProbe");
    EXPECT_EQ(node->get_output_value_port_info(0).name, "FamiliesProbe");
    Stepper found(node.ptr(), {}, 1);
    EXPECT_EQ(found.step(), 0);
    EXPECT_EQ(found.outputs[0].operator Object *(), probe);
    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "constant") {
            // Split into whole names, so that looking for "VS" cannot match a part of a longer
            // one.
            const Vector<String> names = E->get().hint_string.split(",");
            EXPECT_NE(names.find("FamiliesProbe"), -1);
            EXPECT_EQ(names.find("VS"), -1);
        }
    }
    node->set_singleton("Missing");
    ReportCounter reports;
    // The lookup happens when the runtime is created, so the report is counted before the first
    // step. The two steps then reuse the failed result without reporting again.
    Stepper missing(node.ptr(), {}, 1);
    EXPECT_EQ(reports.count(), 1); // once for the runtime, not per step
    EXPECT_EQ(missing.step(), 0);
    EXPECT_EQ(missing.step(), 0);
    EXPECT_EQ(reports.count(), 1);
    // The output is an object-typed null, not Nil, so the port keeps its type even when nothing
    // was found.
    EXPECT_EQ(missing.outputs[0].get_type(), Variant::OBJECT);
    EXPECT_EQ(missing.outputs[0].operator Object *(), nullptr);

    if (engine) {
        memdelete(engine);
    }
    memdelete(probe);
}

// -- Scene access ----------------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, SceneNodesReachTheOwnerItsTreeAndItsChildren) {
    GraphBuilder graph;
    graph.script->set_instance_base_type("Node");
    Ref<VisualScriptSceneNode> scene_node = graph.add<VisualScriptSceneNode>(1);
    Ref<VisualScriptSceneTree> scene_tree = graph.add<VisualScriptSceneTree>(2);
    Ref<VisualScriptSelf> self = graph.add<VisualScriptSelf>(3);
    EXPECT_EQ(scene_node->get_output_value_port_info(0).name, ".");
    // Inside a script the port is named after the script's base type. The node made on its own in
    // the next check has no script to ask and falls back to "instance".
    EXPECT_EQ(self->get_output_value_port_info(0).name, "Node");
    EXPECT_EQ(make<VisualScriptSelf>()->get_output_value_port_info(0).name, "instance");

    NodeFamiliesProbe *owner = memnew(NodeFamiliesProbe);
    Node *child = memnew(Node);
    child->set_name("child");
    owner->add_child(child);
    Node *grandchild = memnew(Node);
    grandchild->set_name("leaf");
    child->add_child(grandchild);
    // Created by hand, so that single node runtimes can be stepped for this owner without building
    // a function around them. The test frees it itself.
    VisualScriptInstance *instance = memnew(VisualScriptInstance);
    instance->create(graph.script, owner);

    // Paths are resolved from the owner, so "." is the owner itself. The port name is the
    // simplified path: "child/./leaf" loses its middle step, yet both forms lead to the same node.
    const struct {
        const char *path;
        const char *port;
        Node *expected;
    } paths[] = {{".", ".", owner}, {"child", "child", child}, {"child/./leaf", "child/leaf", grandchild}};
    for (const auto &c : paths) {
        scene_node->set_node_path(NodePath(c.path));
        EXPECT_EQ(scene_node->get_output_value_port_info(0).name, c.port);
        InstanceStepper step(scene_node.ptr(), instance, {}, 1);
        EXPECT_EQ(step.step(), 0);
        EXPECT_EQ(step.outputs[0].operator Object *(), c.expected) << c.path;
    }
    {
        ReportCounter reports;
        // A path that leads nowhere clears the output to Nil.
        scene_node->set_node_path(NodePath("nowhere"));
        InstanceStepper step(scene_node.ptr(), instance, {}, 1);
        EXPECT_EQ(step.step(), 0);
        EXPECT_EQ(step.error_text, "Path does not lead Node!");
        EXPECT_EQ(step.outputs[0].get_type(), Variant::NIL);
    }
    {
        ReportCounter reports;
        // The owner has not been added to a tree yet, so this check has to come before the tree is
        // set up below.
        InstanceStepper step(scene_tree.ptr(), instance, {}, 1);
        EXPECT_EQ(step.step(), 0);
        EXPECT_EQ(step.error_text, "Attempt to get SceneTree while node is not in the active tree.");
    }
    SceneTree *tree = memnew(SceneTree);
    tree->init();
    // From here on the owner is inside an active tree, which is all the scene tree node was
    // lacking.
    tree->get_root()->add_child(owner);
    {
        InstanceStepper step(scene_tree.ptr(), instance, {}, 1);
        EXPECT_EQ(step.step(), 0);
        EXPECT_EQ(step.outputs[0].operator Object *(), tree);
    }
    {
        InstanceStepper step(self.ptr(), instance, {}, 1);
        EXPECT_EQ(step.step(), 0);
        EXPECT_EQ(step.outputs[0].operator Object *(), owner);
    }
    // The owner leaves the tree before the tree is torn down, because freeing a node frees its
    // children and the root would take the owner with it. The instance then goes before its owner,
    // and the owner takes child and leaf along.
    tree->get_root()->remove_child(owner);
    tree->finish();
    memdelete(tree);
    memdelete(instance);
    memdelete(owner);

    // An owner that is no node.
    Object *plain = memnew(Object);
    VisualScriptInstance *plain_instance = memnew(VisualScriptInstance);
    instance = plain_instance;
    Ref<VisualScript> plain_script;
    plain_script.instance();
    plain_instance->create(plain_script, plain);
    // The casts give both entries the same pointer type, which the braced list needs to be used in
    // the loop.
    for (VisualScriptNode *node : {static_cast<VisualScriptNode *>(scene_node.ptr()),
                                   static_cast<VisualScriptNode *>(scene_tree.ptr())}) {
        InstanceStepper step(node, plain_instance, {}, 1);
        // With an owner that is no node the step gives up before touching the output, so the
        // marker survives. That differs from a wrong path on a real node, which leaves Nil.
        step.outputs[0] = "untouched";
        EXPECT_EQ(step.step(), 0);
        EXPECT_EQ(step.error_text, "Base object is not a Node!");
        EXPECT_EQ(step.outputs[0], Variant("untouched"));
    }
    memdelete(plain_instance);
    memdelete(plain);
}

// -- Input action ----------------------------------------------------------------------------------

// The states themselves are read from the input singleton, which the end-to-end case
// visual_script_nodes presses; here the ports and settings.
TEST_F(VisualScriptNodeFamiliesTest, InputActionPortsFollowTheMode) {
    Ref<VisualScriptInputAction> node = make<VisualScriptInputAction>();
    EXPECT_EQ(node->get_output_value_port_info(0).name, "pressed");
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::BOOL);
    // The trailing space stands before an action name that is still empty.
    EXPECT_EQ(node->get_caption(), "Action ");
    node->set_action_name("jump");
    EXPECT_EQ(node->get_caption(), "Action jump");
    // The mode setter does not refuse an unknown value: mode 7 is stored and simply has a port
    // without a name.
    const struct {
        VisualScriptInputAction::Mode mode;
        const char *port;
    } modes[] = {
        {VisualScriptInputAction::MODE_RELEASED, "not pressed"},
        {VisualScriptInputAction::MODE_JUST_PRESSED, "just pressed"},
        {VisualScriptInputAction::MODE_JUST_RELEASED, "just released"},
        {VisualScriptInputAction::Mode(7), ""},
    };
    for (const auto &c : modes) {
        node->set_action_mode(c.mode);
        EXPECT_EQ(node->get_output_value_port_info(0).name, c.port);
    }
    PortsChanged changed(node.ptr());
    // Both calls repeat what the node already holds, mode 7 being left over from the last row
    // above, so no change may be signalled.
    node->set_action_name("jump");
    node->set_action_mode(VisualScriptInputAction::Mode(7));
    EXPECT_EQ(changed.count(), 0);

    // The editor is offered the project's actions in name order.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Added in the opposite of name order, so a hint that merely followed the order of insertion
    // would fail.
    settings->set_setting("input/zoom", Dictionary());
    settings->set_setting("input/aim", Dictionary());
    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "action") {
            const String hint = E->get().hint_string;
            EXPECT_LT(hint.find("aim"), hint.find("zoom")) << text(hint);
            // Needed beside the comparison above: if "aim" were missing, find would give -1, and
            // that is also less than the position of "zoom".
            EXPECT_NE(hint.find("aim"), -1);
        }
    }
    // The settings may outlive this test, so the two actions are taken out again.
    settings->clear("input/zoom");
    settings->clear("input/aim");
}

// -- Comment ---------------------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, CommentHoldsItsTextAndSize) {
    Ref<VisualScriptComment> node = make<VisualScriptComment>();
    EXPECT_EQ(node->get_caption(), "Comment");
    EXPECT_EQ(node->get_text(), "");
    EXPECT_EQ(node->get_size(), Size2(150, 150));
    EXPECT_EQ(node->get_category(), "data");
    EXPECT_EQ(node->get_input_value_port_count() + node->get_output_value_port_count(), 0);
    PortsChanged changed(node.ptr());
    // These are the values a new node already has, so setting them is no change.
    node->set_title("Comment");
    node->set_size(Size2(150, 150));
    EXPECT_EQ(changed.count(), 0);
    node->set_title("Notes");
    node->set_size(Size2(150, 151));
    // NaN is unequal to itself, so the second identical call counts as a change again. With the
    // title and the height of 151 that makes four.
    node->set_size(Size2(NAN, 1));
    node->set_size(Size2(NAN, 1));
    EXPECT_EQ(changed.count(), 4);
    node->set_description("why");
    EXPECT_EQ(node->get_text(), "why");
}

// -- Constructors and deconstruction ---------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, DeconstructSplitsValuesIntoMembers) {
    Ref<VisualScriptDeconstruct> node = make<VisualScriptDeconstruct>();
    // Counts the switch to COLOR once; choosing the same type again is not a change.
    PortsChanged changed(node.ptr());
    node->set_deconstruct_type(Variant::COLOR);
    node->set_deconstruct_type(Variant::COLOR);
    EXPECT_EQ(changed.count(), 1);
    std::vector<std::string> names;
    for (int i = 0; i < node->get_output_value_port_count(); i++) {
        names.push_back(text(node->get_output_value_port_info(i).name));
    }
    // The ports follow this order, so port 7, checked next, is r8: the 8-bit members are integers.
    EXPECT_EQ(names, (std::vector<std::string>{"r", "g", "b", "a", "h", "s", "v", "r8", "g8", "b8", "a8"}));
    EXPECT_EQ(node->get_output_value_port_info(7).type, Variant::INT);
    // A plain integer has no members to split into, so all ports disappear.
    node->set_deconstruct_type(Variant::INT);
    EXPECT_EQ(node->get_output_value_port_count(), 0);

    node->set_deconstruct_type(Variant::VECTOR2);
    // The cache is one flat list that alternates a member name with its type number, two entries
    // for each output.
    EXPECT_TRUE(node->get("elem_cache") == Variant(array_of({"x", 3, "y", 3})));
    Stepper split(node.ptr(), {Vector2(5, 6)}, 2);
    EXPECT_EQ(split.step(), 0);
    EXPECT_EQ(split.outputs[1], Variant(6.0));

    node->set_deconstruct_type(Variant::VECTOR3);
    // The node is set to VECTOR3 but receives a Vector2. It fills the outputs in turn: x is found
    // and 5 stays in output 0, and the step stops with an error at z, which the value does not
    // have.
    Stepper short_value(node.ptr(), {Vector2(5, 6)}, 3);
    EXPECT_EQ(short_value.step(), 0);
    EXPECT_EQ(short_value.error_text, "Can't obtain element 'z' from Vector2");
    EXPECT_EQ(short_value.outputs[0], Variant(5.0));

    // A cache from a file: pairs only, types that exist, no more outputs than ports can name.
    ReportCounter reports;
    // Three broken caches in turn: an odd length, a type number that does not exist, and 1000
    // outputs. Each is refused as a whole with one report, so the three ports of VECTOR3 remain.
    node->set("elem_cache", array_of({"x", 3, "y"}));
    node->set("elem_cache", array_of({"x", 99}));
    Array many;
    for (int i = 0; i < 1000; i++) {
        (void)many.push_back("m");
        (void)many.push_back(3);
    }
    node->set("elem_cache", many);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_elements.size() % 2 == 1\" is true.");
    EXPECT_EQ(node->get_output_value_port_count(), 3);
}

TEST_F(VisualScriptNodeFamiliesTest, ConstructorEntriesBuildTheirTypes) {
    // Fills the creator table of the current language. SetUp may have made that language just for
    // this test, so the table cannot be assumed to be filled already.
    register_visual_script_types();
    const VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    // Looks a creator up by its full name and passes that name on to it. An unregistered name
    // gives an empty reference, which the validity checks below catch before the node is used.
    auto create = [&](const char *p_name) -> Ref<VisualScriptConstructor> {
        VisualScriptNodeRegisterFunc func = language->get_register_func(p_name);
        return func ? Ref<VisualScriptConstructor>(func(p_name)) : Ref<VisualScriptConstructor>();
    };
    Ref<VisualScriptConstructor> vector2 = create("functions/constructors/Vector2(x, y)");
    ASSERT_TRUE(vector2.is_valid());
    ASSERT_EQ(vector2->get_input_value_port_count(), 2);
    EXPECT_EQ(vector2->get_input_value_port_info(1).type, Variant::REAL);
    EXPECT_EQ(vector2->get_caption(), "Construct Vector2");
    // Integers are accepted where the ports ask for REAL, and the constructor turns 1 and 2 into
    // Vector2(1, 2).
    Stepper built(vector2.ptr(), {1, 2}, 1);
    EXPECT_EQ(built.step(), 0);
    EXPECT_EQ(built.outputs[0], Variant(Vector2(1, 2)));
    Stepper bad(vector2.ptr(), {"x", Array()}, 1);
    EXPECT_EQ(bad.step(), 0);
    EXPECT_EQ(bad.error_text, "Invalid arguments for constructor");

    Ref<VisualScriptConstructor> quat = create("functions/constructors/Quat(Vector3)");
    ASSERT_TRUE(quat.is_valid());
    ASSERT_EQ(quat->get_input_value_port_count(), 1);
    // The port name comes from the constructor's own description of its argument, not from the
    // type in the entry's name.
    EXPECT_EQ(quat->get_input_value_port_info(0).name, "euler");
    Ref<VisualScriptConstructor> rect = create("functions/constructors/Rect2(x, y, width, height)");
    ASSERT_TRUE(rect.is_valid());
    EXPECT_EQ(rect->get_input_value_port_count(), 4);
    EXPECT_TRUE(create("functions/constructors/Object(Nil)").is_valid());
    EXPECT_TRUE(create("functions/constructors/String(PoolColorArray)").is_valid());
    EXPECT_EQ(language->get_register_func("functions/constructors/Dictionary(Array)"), nullptr);

    // The node from this entry already has its three ports, without a call of
    // set_deconstruct_type.
    Ref<VisualScriptDeconstruct> deconstruct = language->get_register_func("functions/deconstruct/Basis")("");
    ASSERT_TRUE(deconstruct.is_valid());
    EXPECT_EQ(deconstruct->get_output_value_port_count(), 3);

    // No arguments: the type's default. Arguments a file describes must have real types and fit the ports.
    Ref<VisualScriptConstructor> plain = make<VisualScriptConstructor>();
    plain->set_constructor_type(Variant::VECTOR3);
    // An empty description means no arguments and no ports, and stepping such a node gives the
    // default value of the chosen type.
    plain->set_constructor(Dictionary());
    EXPECT_EQ(plain->get_input_value_port_count(), 0);
    Stepper defaults(plain.ptr(), {}, 1);
    EXPECT_EQ(defaults.step(), 0);
    EXPECT_EQ(defaults.outputs[0], Variant(Vector3()));
    ReportCounter reports;
    // The unknown type is no error here. The one argument is kept as a Nil port, so this call adds
    // no report to the count.
    MethodInfo odd("Vector3");
    odd.arguments.push_back(PropertyInfo(Variant::Type(99), "x"));
    plain->set_constructor(odd);
    MethodInfo wide("Vector3");
    for (int i = 0; i < 300; i++) {
        wide.arguments.push_back(PropertyInfo(Variant::REAL, "x"));
    }
    // The description's reading already turns a type that is none into Nil.
    ASSERT_EQ(plain->get_input_value_port_count(), 1);
    EXPECT_EQ(plain->get_input_value_port_info(0).type, Variant::NIL);
    // 300 arguments are more than the ports allow. The call is refused with the single report
    // counted here, and the one port from the earlier description stays.
    plain->set_constructor(wide);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(plain->get_input_value_port_count(), 1);
    // Done inside the test, because TearDown may free the language that the registration worked
    // on.
    unregister_visual_script_types();
}

// -- Editable port lists ---------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, ComposeArrayCollectsItsEditableInputs) {
    Ref<VisualScriptComposeArray> node = make<VisualScriptComposeArray>();
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_FALSE(node->has_input_sequence_port());
    // A node with a single output answers with the same description for any index asked here.
    EXPECT_EQ(node->get_output_value_port_info(3).name, "out");
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::ARRAY);
    // Gathers the settings the node offers for its own port lists. Nothing starting with "output"
    // may turn up, since its one output is fixed.
    std::vector<std::string> own;
    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "input_count" || E->get().name.begins_with("output") ||
            E->get().name == "sequenced/sequenced") {
            own.push_back(text(E->get().name));
        }
    }
    EXPECT_EQ(own, (std::vector<std::string>{"input_count", "sequenced/sequenced"}));

    // Without inputs the step writes nothing at all: the output keeps what it held and does not
    // become an empty array.
    Stepper empty(node.ptr(), {}, 1);
    empty.outputs[0] = "untouched";
    EXPECT_EQ(empty.step(), 0);
    EXPECT_EQ(empty.outputs[0], Variant("untouched"));

    PortsChanged changed(node.ptr());
    // Growing the list names the new ports by position counted from one, so port 1 is "arg2".
    node->set("input_count", 2);
    EXPECT_EQ(node->get_input_value_port_info(1).name, "arg2");
    Stepper two(node.ptr(), {"a", 5}, 1);
    EXPECT_EQ(two.step(), 0);
    EXPECT_TRUE(two.outputs[0] == Variant(array_of({"a", 5})));

    // The direct setters raise no change signal here, and the count of 1 comes from input_count
    // alone.
    node->set_input_data_port_name(0, "ignored");
    node->set_input_data_port_type(0, Variant::INT);
    EXPECT_EQ(changed.count(), 1);
    // Property names count from one while port indices count from zero, so "input_1" is port 0.
    node->set("input_1/name", "first");
    EXPECT_EQ(node->get_input_value_port_info(0).name, "first");
    // Inserting at 0 moves the others up and gives front, first, arg2. Position 3 is then the end
    // of the list, where "back" is appended.
    node->add_input_data_port(Variant::INT, "front", 0);
    node->add_input_data_port(Variant::INT, "back", 3);
    EXPECT_EQ(node->get_input_value_port_info(0).name, "front");
    EXPECT_EQ(node->get_input_value_port_info(3).name, "back");
    ReportCounter reports;
    // Position 9 lies beyond the four ports, so no port is added.
    node->add_input_data_port(Variant::INT, "far", 9);
    EXPECT_EQ(node->get_input_value_port_count(), 4);
    EXPECT_EQ(changed.count(), 5);
    bool valid = true;
    // The outputs are not editable, and the generic setter says so through its valid flag.
    node->set("output_count", 2, &valid);
    EXPECT_FALSE(valid);

    // Counts and types a file holds are bounded.
    node->set("input_count", 100000);
    node->set("input_1/type", 99);
    EXPECT_EQ(node->get_input_value_port_count(), 4);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::INT);

    // One switch turns on the sequence input and one sequence output together, making the node a
    // step in the flow.
    node->set("sequenced/sequenced", true);
    EXPECT_TRUE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_output_sequence_port_count(), 1);
}

// -- Types read from files -------------------------------------------------------------------------

TEST_F(VisualScriptNodeFamiliesTest, FlowControlTypesOutsideTheVariantTypesAreRefused) {
    Ref<VisualScriptSwitch> choice = make<VisualScriptSwitch>();
    // The cases must exist before their types can be set as "case/0" and "case/1".
    choice->set("case_count", 2);
    ReportCounter reports;
    bool valid = true;
    // The refusal is visible to the caller through the valid flag as well as in the reports.
    choice->set("case/1", 27, &valid);
    EXPECT_FALSE(valid);
    choice->set("case/0", -1);
    // Refused values are neither stored nor clamped: both cases still hold type 0, and the port
    // reads as Nil.
    EXPECT_EQ(int(choice->get("case/1")), 0);
    EXPECT_EQ(int(choice->get("case/0")), 0);
    EXPECT_EQ(choice->get_input_value_port_info(1).type, Variant::NIL);

    Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
    ret->set_enable_return_value(true);
    ret->set("return_type", 99);
    EXPECT_EQ(ret->get_return_type(), Variant::NIL);
    // One report for each refused type: 27 and -1 on the switch, 99 on the return node.
    EXPECT_EQ(reports.count(), 3);
}

} // namespace
