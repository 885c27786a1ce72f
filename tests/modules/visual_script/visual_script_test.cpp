/*
 * Checks how a visual script stores and guards its graph of functions, nodes and connections, its
 * variables and custom signals, and the default inputs a node keeps. Tests edit through the
 * script's methods, then read back through its queries or through sequence_list, data_list and
 * signal_args, which flatten the result for one comparison. LayoutNode lets a test reshape ports;
 * once that is announced, a script holding the node conforms its defaults and drops connections
 * that no longer fit. Refused calls are caught by a ReportCounter, created after the set-up so
 * that it holds only the reports under test, in call order.
 */
#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "modules/visual_script/visual_script_nodes.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A node whose port layout the test sets; every change is announced like a real node's.
class LayoutNode : public VisualScriptNode {
    VXCLASS(LayoutNode, VisualScriptNode);

public:
    // Writing one of these fields directly announces nothing. Only set_inputs notifies by itself,
    // so after changing another field on a node already in a script, a test has to call
    // ports_changed_notify or set_inputs before the script can react.
    int sequence_outputs = 1;
    bool sequence_input = true;
    Vector<Variant::Type> input_types;
    int value_outputs = 1;
    PropertyInfo output_info;

    int get_output_sequence_port_count() const override { return sequence_outputs; }
    bool has_input_sequence_port() const override { return sequence_input; }
    String get_output_sequence_port_text(int) const override { return String(); }
    int get_input_value_port_count() const override { return input_types.size(); }
    int get_output_value_port_count() const override { return value_outputs; }
    // p_idx must be below the input count, as the list is indexed without a check. All input ports
    // share the name "in"; they differ only in type.
    PropertyInfo get_input_value_port_info(int p_idx) const override {
        return PropertyInfo(input_types[p_idx], "in");
    }
    // The same info answers for whichever output port is asked, so a test sets output_info once.
    PropertyInfo get_output_value_port_info(int) const override { return output_info; }
    String get_caption() const override { return "Layout"; }
    String get_category() const override { return "test"; }
    // With no runtime part, these nodes exist for graph edits only. The tests here work on the
    // script itself and do not create an instance of it.
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override { return nullptr; }

    // Replaces the whole list and notifies once at the end, so a listening script compares its
    // connections with the final ports and not with the empty list in between.
    void set_inputs(std::vector<Variant::Type> p_types) {
        input_types.clear();
        for (Variant::Type t : p_types) {
            input_types.push_back(t);
        }
        ports_changed_notify();
    }
};

// Fills the types before the node belongs to a script, so no notice is needed. The default values
// stay empty until add_node or conform_input_defaults brings them in line with the ports.
Ref<LayoutNode> layout_node(std::vector<Variant::Type> p_inputs = {}) {
    Ref<LayoutNode> node;
    node.instance();
    for (Variant::Type t : p_inputs) {
        node->input_types.push_back(t);
    }
    return node;
}

Ref<VisualScript> new_script() {
    Ref<VisualScript> script;
    script.instance();
    return script;
}

// Joins error and message with " | " and leaves the bar out when the message is empty. Comparing
// the whole vector checks the number and order of reports as well as their text.
std::vector<std::string> errors(const ReportCounter &p_counter) {
    std::vector<std::string> out;
    for (const Report &r : p_counter.reports()) {
        out.push_back(r.error + (r.message.empty() ? "" : " | " + r.message));
    }
    return out;
}

using Seq = std::vector<std::vector<int>>;

// Rows are {from node, from output, to node} in the order the script lists them. The order is not
// sorted here, so a comparison also tests the script's own ordering.
Seq sequence_list(const Ref<VisualScript> &p_script, const StringName &p_func) {
    List<VisualScript::SequenceConnection> list;
    p_script->get_sequence_connection_list(p_func, &list);
    Seq out;
    for (List<VisualScript::SequenceConnection>::Element *E = list.front(); E; E = E->next()) {
        out.push_back({(int)E->get().from_node, (int)E->get().from_output, (int)E->get().to_node});
    }
    return out;
}

// Rows are {from node, from port, to node, to port}, again in the script's own order.
Seq data_list(const Ref<VisualScript> &p_script, const StringName &p_func) {
    List<VisualScript::DataConnection> list;
    p_script->get_data_connection_list(p_func, &list);
    Seq out;
    for (List<VisualScript::DataConnection>::Element *E = list.front(); E; E = E->next()) {
        out.push_back({(int)E->get().from_node, (int)E->get().from_port, (int)E->get().to_node,
                       (int)E->get().to_port});
    }
    return out;
}

// -- Node base ---------------------------------------------------------------------------------------

TEST(VisualScriptNodeTest, ConformPadsConvertsAndNeverShrinks) {
    Ref<LayoutNode> node = layout_node({Variant::REAL, Variant::NIL});
    Array stored;
    // The int goes to the REAL port and the string to the untyped one. Setting the property only
    // stores the array; the conversion is left to the explicit conform call.
    ASSERT_EQ(stored.push_back(Variant(int64_t(3))), OK);
    ASSERT_EQ(stored.push_back(Variant("any")), OK);
    node->set("_default_input_values", stored);
    node->conform_input_defaults();
    // int on a float port becomes the same value as float; a nil-typed port keeps what it has.
    EXPECT_EQ(node->get_default_input_value(0).get_type(), Variant::REAL);
    EXPECT_EQ(double(node->get_default_input_value(0)), 3.0);
    EXPECT_EQ(String(node->get_default_input_value(1)), "any");

    // Growing to three ports keeps both and adds a third of the new port's default.
    node->input_types.push_back(Variant::INT);
    node->conform_input_defaults();
    EXPECT_EQ(node->get_default_input_value(2).get_type(), Variant::INT);
    EXPECT_EQ(int(node->get_default_input_value(2)), 0);

    // A value that does not convert becomes the type's default.
    node->set_default_input_value(2, Variant(Array()));
    node->conform_input_defaults();
    EXPECT_EQ(node->get_default_input_value(2).get_type(), Variant::INT);
    EXPECT_EQ(int(node->get_default_input_value(2)), 0);

    // Dropping to one port keeps all three until the property is read, which trims the node itself.
    ASSERT_EQ(node->input_types.resize(1), OK);
    node->conform_input_defaults();
    ReportCounter counter;
    // Port 2 is gone but its value is still stored, so the read succeeds without a report.
    EXPECT_EQ(int(node->get_default_input_value(2)), 0);
    EXPECT_EQ(counter.count(), 0);
    // Reading the property cuts the stored array to the single remaining port. Index 1, valid a
    // moment ago, is now out of range: it gives nil and the first report.
    Array saved = node->get("_default_input_values");
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(node->get_default_input_value(1).get_type() == Variant::NIL);
    EXPECT_EQ(counter.count(), 1);
}

TEST(VisualScriptNodeTest, DefaultIndexChecksUseTheArraySize) {
    Ref<LayoutNode> node = layout_node({Variant::INT});
    // Creates the one stored value that the index checks measure against. Before this call the
    // array is empty and index 0 would be refused too.
    node->conform_input_defaults();
    ReportCounter counter;
    node->set_default_input_value(-1, 5);
    node->set_default_input_value(1, 5);
    EXPECT_EQ(node->get_default_input_value(1).get_type(), Variant::NIL);
    // Two refused writes and one refused read. With one stored value only index 0 is valid, so
    // both -1 and 1 fail, and the last check shows that neither write of 5 landed.
    ASSERT_EQ(counter.count(), 3);
    EXPECT_EQ(counter.error(0), "Index p_port = -1 is out of bounds (default_input_values.size() = 1).");
    EXPECT_EQ(counter.error(1), "Index p_port = 1 is out of bounds (default_input_values.size() = 1).");
    EXPECT_EQ(int(node->get_default_input_value(0)), 0);
}

TEST(VisualScriptNodeTest, InferOutputTypeTakesResourceClassFromHint) {
    Ref<LayoutNode> node = layout_node();
    // The hint string is taken as a class name only together with the resource type hint. The
    // second half keeps the string but drops the hint, and the class name comes back empty.
    node->output_info = PropertyInfo(Variant::OBJECT, "tex", PROPERTY_HINT_RESOURCE_TYPE, "Texture");
    VisualScriptNode::GuessedType guess = node->infer_output_type(nullptr, 0);
    EXPECT_EQ(guess.type, Variant::OBJECT);
    EXPECT_EQ(String(guess.class_name), "Texture");
    node->output_info = PropertyInfo(Variant::OBJECT, "tex", PROPERTY_HINT_NONE, "Texture");
    EXPECT_EQ(String(node->infer_output_type(nullptr, 0).class_name), "");
}

TEST(VisualScriptNodeTest, VisualScriptIsTheLowestAddressedOwner) {
    Ref<LayoutNode> node = layout_node();
    EXPECT_TRUE(node->get_visual_script().is_null());
    Ref<VisualScript> a = new_script();
    Ref<VisualScript> b = new_script();
    a->add_function("f");
    b->add_function("f");
    a->add_node("f", 1, node);
    b->add_node("f", 1, node);
    // Which script gets the lower address is up to the allocator, so the expected owner is worked
    // out at run time instead of assuming a.
    VisualScript *lower = a.ptr() < b.ptr() ? a.ptr() : b.ptr();
    EXPECT_EQ(node->get_visual_script().ptr(), lower);
    // If a was the lower one, the answer moves on to b; if b was, it stays. Either way b is the
    // only owner left, so the check holds for both layouts.
    a->remove_function("f");
    EXPECT_EQ(node->get_visual_script().ptr(), b.ptr());
}

// -- Functions ---------------------------------------------------------------------------------------

TEST(VisualScriptGraphTest, AddRenameAndRemoveFunctions) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    EXPECT_TRUE(script->has_function("f"));
    // -1 stands for a function without an entry node. The scroll of a new function starts at (-50,
    // -100), unlike the (0, 0) returned further down for a function that does not exist.
    EXPECT_EQ(script->get_function_node_id("f"), -1);
    EXPECT_EQ(script->get_function_scroll("f"), Vector2(-50, -100));

    script->add_variable("v");
    {
        ReportCounter counter;
        // Seven calls but five reports: adding v is accepted, and renaming f to itself does
        // nothing, silently. Because a function v then exists, renaming f to v fails on the
        // function table before the variable of that name matters.
        script->add_function("f");
        script->add_function("1f");
        script->add_function("v"); // a variable's name is not refused here
        script->rename_function("f", "f");
        script->rename_function("f", "v");
        script->rename_function("f", "a-b");
        script->rename_function("nope", "g");
        EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                       "Condition \"functions.has(p_name)\" is true.",
                                       "Condition \"!String(p_name).is_valid_identifier()\" is true.",
                                       "Condition \"functions.has(p_new_name)\" is true.",
                                       "Condition \"!String(p_new_name).is_valid_identifier()\" is true.",
                                       "Condition \"!functions.has(p_name)\" is true.",
                                   }));
    }
    // With the function v gone, the same rename gets past the function table and reaches the
    // variable check, and after it the check for signals.
    script->remove_function("v");
    script->add_custom_signal("s");
    {
        ReportCounter counter;
        script->rename_function("f", "v");
        script->rename_function("f", "s");
        EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                       "Condition \"variables.has(p_new_name)\" is true.",
                                       "Condition \"custom_signals.has(p_new_name)\" is true.",
                                   }));
    }

    Ref<VisualScriptFunction> entry;
    entry.instance();
    script->add_node("f", 3, entry, Vector2(7, 8));
    script->add_node("f", 4, layout_node());
    // Gives the function something to lose: an entry node, a second node, a connection and a
    // scroll position. All of it must be found under the new name after the rename.
    script->sequence_connect("f", 3, 0, 4);
    script->set_function_scroll("f", Vector2(1, 2));
    script->rename_function("f", "g");
    EXPECT_FALSE(script->has_function("f"));
    EXPECT_EQ(script->get_function_node_id("g"), 3);
    EXPECT_EQ(script->get_node_position("g", 3), Vector2(7, 8));
    EXPECT_TRUE(script->has_sequence_connection("g", 3, 0, 4));
    EXPECT_EQ(script->get_function_scroll("g"), Vector2(1, 2));

    ReportCounter counter;
    // The old name must now behave like one that never existed: each query reports and returns its
    // own fallback. Node 99 in g fails one step later, on the node lookup, hence the different
    // text.
    EXPECT_EQ(script->get_function_scroll("f"), Vector2());
    EXPECT_EQ(script->get_function_node_id("f"), -1);
    EXPECT_FALSE(script->has_node("f", 3));
    EXPECT_EQ(script->get_node_position("g", 99), Vector2());
    EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                   "Condition \"!functions.has(p_name)\" is true. Returned: Vector2()",
                                   "Condition \"!functions.has(p_name)\" is true. Returned: -1",
                                   "Condition \"!functions.has(p_func)\" is true. Returned: false",
                                   "Condition \"!func.nodes.has(p_id)\" is true. Returned: Point2()",
                               }));
}

TEST(VisualScriptGraphTest, OneEntryNodePerFunction) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    Ref<VisualScriptFunction> first, second;
    first.instance();
    second.instance();
    script->add_node("f", 1, first);
    {
        ReportCounter counter;
        // The refusal covers the whole node, not just its role as entry: id 2 must not appear in
        // the function at all.
        script->add_node("f", 2, second);
        EXPECT_EQ(errors(counter), (std::vector<std::string>{"Condition \"func.function_id >= 0\" is true. | "
                                                             "A function node has already been set here."}));
    }
    EXPECT_EQ(script->get_function_node_id("f"), 1);
    EXPECT_FALSE(script->has_node("f", 2));
    // Removing the entry node resets the recorded id to -1, which is what makes room for the
    // second one.
    script->remove_node("f", 1);
    EXPECT_EQ(script->get_function_node_id("f"), -1);
    script->add_node("f", 2, second);
    EXPECT_EQ(script->get_function_node_id("f"), 2);

    // A negative id still counts as no entry node.
    script->add_function("g");
    Ref<VisualScriptFunction> negative, other;
    negative.instance();
    other.instance();
    // The guard tests for an id of 0 or more. With -4 recorded it sees no entry node, so the one
    // added as 6 is accepted and takes over the record.
    script->add_node("g", -4, negative);
    EXPECT_EQ(script->get_function_node_id("g"), -4);
    script->add_node("g", 6, other);
    EXPECT_EQ(script->get_function_node_id("g"), 6);
}

TEST(VisualScriptGraphTest, NodeIdsAreUniqueAcrossFunctions) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    script->add_function("g");
    script->add_node("f", 5, layout_node());
    ReportCounter counter;
    // Id 5 is taken in f, and the check runs over all functions, so g cannot use it either. The
    // null node after it is refused although id 6 is free.
    script->add_node("g", 5, layout_node());
    script->add_node("g", 6, Ref<VisualScriptNode>());
    EXPECT_EQ(errors(counter), (std::vector<std::string>{"Condition \"E->get().nodes.has(p_id)\" is true.",
                                                         "Condition \"p_node.is_null()\" is true."}));
    EXPECT_FALSE(script->has_node("g", 5));
    counter.clear();
    // Unlike adding, removing something that is not there is silent, for an unknown function as
    // well as for an unknown id.
    script->remove_node("nope", 5);
    script->remove_node("f", 99);
    EXPECT_TRUE(script->has_node("f", 5));
    EXPECT_EQ(counter.count(), 0);
}

TEST(VisualScriptGraphTest, VariableNodesAreListedUnderTheirVariable) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    script->add_variable("v", 1);
    Ref<VisualScriptVariableGet> get;
    get.instance();
    // The name is set before the node is added, so that add_node can list the node under v.
    get->set_variable("v");
    script->add_node("f", 7, get);
    // get_node is asked with the variable's name in place of a function's: variables hold a table
    // of the nodes that use them. remove_node on the function has to clear the entry there too.
    EXPECT_EQ(script->get_node("v", 7).ptr(), get.ptr());
    script->remove_node("f", 7);
    EXPECT_TRUE(script->get_node("v", 7).is_null());

    script->add_node("f", 7, get);
    script->remove_function("f");
    EXPECT_EQ(script->get_node("v", 7).ptr(), get.ptr()); // stays listed under the variable
    // The script no longer counts as the node's owner, even though the variable's table still
    // refers to it.
    EXPECT_TRUE(get->get_visual_script().is_null());
}

// -- Connections -------------------------------------------------------------------------------------

TEST(VisualScriptGraphTest, ConnectionsPackIntoOrderedKeys) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    // The function holds no nodes at all: connections are stored by id and accepted before the
    // nodes exist.
    script->sequence_connect("f", 1, 0, 3);
    script->sequence_connect("f", 2, 0, 3);
    script->sequence_connect("f", 1, 1, 2);
    // The target node weighs most, then the output, then the source node. So {1, 1, 2} comes first
    // for its target 2, and {1, 0, 3} precedes {2, 0, 3} only by its source.
    EXPECT_EQ(sequence_list(script, "f"), (Seq{{1, 1, 2}, {1, 0, 3}, {2, 0, 3}}));

    // Only the low bits of each field are kept.
    script->sequence_connect("f", 9, 65536, 10);
    EXPECT_TRUE(script->has_sequence_connection("f", 9, 0, 10));
    script->data_connect("f", 1, 0, 2, 256);
    EXPECT_TRUE(script->has_data_connection("f", 1, 0, 2, 0));
    script->data_connect("f", 1, 1, 2, 1);
    script->data_connect("f", 3, 0, 2, 0);
    // Target port 0 comes before port 1. Within port 0 the sources decide, 1 before 3, although
    // the connection from node 3 was made last.
    EXPECT_EQ(data_list(script, "f"), (Seq{{1, 0, 2, 0}, {3, 0, 2, 0}, {1, 1, 2, 1}}));

    // Connecting twice, disconnecting what is not connected and naming an unknown function are all
    // reported. Asking about a connection in an unknown function is also reported, in addition to
    // answering false.
    ReportCounter counter;
    script->sequence_connect("f", 1, 0, 3);
    script->sequence_disconnect("f", 4, 0, 5);
    script->data_connect("f", 1, 1, 2, 1);
    script->data_disconnect("f", 4, 0, 5, 0);
    script->sequence_connect("g", 1, 0, 3);
    EXPECT_FALSE(script->has_data_connection("g", 1, 0, 2, 0));
    EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                   "Condition \"func.sequence_connections.has(sc)\" is true.",
                                   "Condition \"!func.sequence_connections.has(sc)\" is true.",
                                   "Condition \"func.data_connections.has(dc)\" is true.",
                                   "Condition \"!func.data_connections.has(dc)\" is true.",
                                   "Condition \"!functions.has(p_func)\" is true.",
                                   "Condition \"!functions.has(p_func)\" is true. Returned: false",
                               }));
    script->sequence_disconnect("f", 1, 0, 3);
    EXPECT_FALSE(script->has_sequence_connection("f", 1, 0, 3));
}

TEST(VisualScriptGraphTest, ConnectionsIntoNodesWithoutSequenceInputAreRefused) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    // An entry node starts a function and has no sequence input, so together with the altered
    // layout node there are two targets that cannot be entered.
    Ref<VisualScriptFunction> entry;
    entry.instance();
    script->add_node("f", 1, entry);
    script->add_node("f", 2, layout_node());
    Ref<LayoutNode> data = layout_node();
    data->sequence_input = false;
    script->add_node("f", 3, data);

    ReportCounter counter;
    script->sequence_connect("f", 2, 0, 1); // back into the entry node
    script->sequence_connect("f", 2, 0, 3);
    ASSERT_EQ(counter.count(), 2);
    for (const Report &r : counter.reports()) {
        EXPECT_EQ(r.error, "Condition \"enters_without_input\" is true.");
        EXPECT_EQ(r.message, "The node entered has no sequence input.");
    }
    script->sequence_connect("f", 1, 0, 2);
    script->sequence_connect("f", 2, 0, 2); // into itself: it has an input
    // Output 1 does not exist on node 2 either, which has a single one. Connecting checks only
    // whether a known target can be entered.
    script->sequence_connect("f", 2, 1, 9); // no node 9 yet: an instance checks it when built
    EXPECT_EQ(counter.count(), 2);
    EXPECT_EQ(sequence_list(script, "f"), (Seq{{1, 0, 2}, {2, 0, 2}, {2, 1, 9}}));
}

// Node 2 sits in the middle, so connections lead both into and out of it. Only those between 1 and
// 3 may survive, one of each kind.
TEST(VisualScriptGraphTest, RemovingANodeDropsExactlyItsConnections) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    for (int id = 1; id <= 3; id++) {
        script->add_node("f", id, layout_node());
    }
    script->sequence_connect("f", 1, 0, 2);
    script->sequence_connect("f", 2, 0, 3);
    script->sequence_connect("f", 1, 1, 3);
    script->data_connect("f", 2, 0, 3, 0);
    script->data_connect("f", 1, 0, 2, 0);
    script->data_connect("f", 1, 0, 3, 1);
    // Of the data connections, {2, 0, 3, 0} goes because of its source and {1, 0, 2, 0} because of
    // its target. {1, 0, 3, 1} touches neither end and stays.
    script->remove_node("f", 2);
    EXPECT_EQ(sequence_list(script, "f"), (Seq{{1, 1, 3}}));
    EXPECT_EQ(data_list(script, "f"), (Seq{{1, 0, 3, 1}}));
}

TEST(VisualScriptGraphTest, PortChangesPruneConnectionsThatNoLongerFit) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    Ref<LayoutNode> node = layout_node({Variant::INT, Variant::INT, Variant::INT});
    node->sequence_outputs = 3;
    script->add_node("f", 2, node);
    script->add_node("f", 1, layout_node());
    // Uses the outputs 0, 1 and 2 of the node, so that shrinking to one output has two connections
    // to drop.
    for (int out = 0; out < 3; out++) {
        script->sequence_connect("f", 2, out, 1);
    }
    script->sequence_connect("f", 1, 0, 2);
    script->data_connect("f", 1, 0, 2, 2);
    script->data_connect("f", 1, 0, 2, 1);

    // Not announced yet: the script learns of both the fewer outputs and the new inputs through
    // the single notice that set_inputs sends.
    node->sequence_outputs = 1;
    node->set_inputs({Variant::INT, Variant::REAL}); // emits "ports_changed"
    // Outputs 1 and 2 are gone and with them their connections; output 0 remains. {2, 0, 1} is
    // listed first because its target, node 1, sorts before node 2.
    EXPECT_EQ(sequence_list(script, "f"), (Seq{{2, 0, 1}, {1, 0, 2}}));
    // With two inputs left, port 2 is out of range and port 1 is not. That connection stays
    // although the port changed from INT to REAL: the fit is judged by number, not by type.
    EXPECT_EQ(data_list(script, "f"), (Seq{{1, 0, 2, 1}}));
    // The script also conformed the node's defaults on the notice, so the value kept for port 1
    // has taken the new type.
    EXPECT_EQ(node->get_default_input_value(1).get_type(), Variant::REAL);

    // Losing the sequence input drops what leads into the node, {1, 0, 2}. What leads out of it,
    // {2, 0, 1}, is not affected.
    node->sequence_input = false;
    node->ports_changed_notify();
    EXPECT_EQ(sequence_list(script, "f"), (Seq{{2, 0, 1}}));
}

TEST(VisualScriptGraphTest, OneNodeUnderTwoIdsIsSubscribedOnce) {
    Ref<VisualScript> script = new_script();
    script->add_function("f");
    Ref<LayoutNode> node = layout_node();
    script->add_node("f", 1, node);
    {
        ReportCounter counter;
        script->add_node("f", 2, node);
        EXPECT_EQ(counter.count(), 1); // the object model refuses the second subscription
    }
    EXPECT_TRUE(script->has_node("f", 2));
    // Subscription and owner are kept per node object, not per id. Removing id 2 therefore takes
    // both away, while id 1 stays in the function.
    script->remove_node("f", 2);
    EXPECT_FALSE(node->is_connected("ports_changed", script.ptr(), "_node_ports_changed"));
    EXPECT_TRUE(node->get_visual_script().is_null());
    EXPECT_TRUE(script->has_node("f", 1));
}

TEST(VisualScriptGraphTest, RefusedNodeKeepsNoOwnerSubscriptionOrVariableEntry) {
    Ref<VisualScript> script = new_script();
    script->add_variable("v");
    script->add_function("f");
    script->add_node("f", 7, layout_node());
    Ref<LayoutNode> loose = layout_node({Variant::INT});
    Ref<VisualScriptVariableGet> get;
    get.instance();
    // Naming the variable matters: an accepted add would list this node under v, so the lookup of
    // id 7 further down can show whether a refused one left a trace.
    get->set_variable("v");

    ReportCounter counter;
    // Two refusals at different points: an unknown function, and a taken id in a known one.
    // Neither may leave a side effect, so all checks have to pass before add_node touches the
    // node.
    script->add_node("nowhere", 1, loose);
    script->add_node("f", 7, get); // the id is taken in the function
    EXPECT_EQ(errors(counter), (std::vector<std::string>{"Condition \"!functions.has(p_func)\" is true.",
                                                         "Condition \"E->get().nodes.has(p_id)\" is true."}));
    for (const Ref<VisualScriptNode> &node : {Ref<VisualScriptNode>(loose), Ref<VisualScriptNode>(get)}) {
        EXPECT_TRUE(node->get_visual_script().is_null());
        EXPECT_FALSE(node->is_connected("ports_changed", script.ptr(), "_node_ports_changed"));
    }
    EXPECT_TRUE(script->get_node("v", 7).is_null());
    // An accepted add would have filled in an INT default. The node's array is still empty, so
    // reading index 0 gives nil and adds the third report.
    EXPECT_EQ(loose->get_default_input_value(0).get_type(), Variant::NIL); // not conformed either
    EXPECT_EQ(counter.count(), 3);                                         // that read was out of range
}

TEST(VisualScriptGraphTest, DestroyedScriptLeavesNoOwnerOrSubscription) {
    // Declared outside the block so that the node outlives the script and can be asked about it
    // afterwards.
    Ref<LayoutNode> node = layout_node();
    {
        Ref<VisualScript> script = new_script();
        script->add_function("f");
        script->add_node("f", 1, node);
        EXPECT_FALSE(node->get_visual_script().is_null());
    }
    ReportCounter counter;
    EXPECT_TRUE(node->get_visual_script().is_null());
    // The notice must reach nobody. A subscription or owner entry left behind would point to a
    // script that is gone.
    node->ports_changed_notify();
    EXPECT_EQ(counter.count(), 0);
}

// -- Variables ---------------------------------------------------------------------------------------

TEST(VisualScriptVariablesTest, AddChecksNamesAndDescribesTheDefault) {
    Ref<VisualScript> script = new_script();
    {
        ReportCounter counter;
        // A leading digit, an empty name and a dash are the three refusals; the names below show
        // that a leading underscore and a later digit are accepted.
        script->add_variable("1abc");
        script->add_variable("");
        script->add_variable("a-b");
        EXPECT_EQ(counter.count(), 3);
        EXPECT_EQ(counter.error(0), "Condition \"!String(p_name).is_valid_identifier()\" is true.");
    }
    script->add_variable("_x");
    // The type in the variable's info comes from the default value, here REAL from 1.5. Without a
    // default, as for _x, it stays NIL.
    script->add_variable("x1", 1.5, true);
    PropertyInfo plain = script->get_variable_info("_x");
    EXPECT_EQ(plain.type, Variant::NIL);
    EXPECT_EQ(plain.hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(plain.hint_string, "");
    EXPECT_EQ(plain.usage, 7u);
    EXPECT_FALSE(script->get_variable_export("_x"));
    EXPECT_EQ(script->get_variable_info("x1").type, Variant::REAL);
    EXPECT_TRUE(script->get_variable_export("x1"));
    EXPECT_EQ(double(script->get_variable_default_value("x1")), 1.5);

    ReportCounter counter;
    script->add_variable("x1");
    // Reading an unknown variable is reported just like removing one, and the fallbacks nil and
    // false look like the answers for a plain variable. has_variable tells the two apart.
    script->remove_variable("nope");
    EXPECT_TRUE(script->get_variable_default_value("nope").get_type() == Variant::NIL);
    EXPECT_FALSE(script->get_variable_export("nope"));
    EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                   "Condition \"variables.has(p_name)\" is true.",
                                   "Condition \"!variables.has(p_name)\" is true.",
                                   "Condition \"!variables.has(p_name)\" is true. Returned: Variant()",
                                   "Condition \"!variables.has(p_name)\" is true. Returned: false",
                               }));
    script->remove_variable("x1");
    EXPECT_FALSE(script->has_variable("x1"));
}

TEST(VisualScriptVariablesTest, InfoDictionaryKeepsTheVariablesOwnName) {
    Ref<VisualScript> script = new_script();
    script->add_variable("v", 3);
    Dictionary in;
    in["type"] = int(Variant::STRING);
    // A name that differs from the variable's own, to show that this entry of the dictionary is
    // ignored while the other four are taken over.
    in["name"] = "other";
    in["hint"] = 17;
    in["hint_string"] = "*.txt";
    in["usage"] = 5;
    script->set_variable_info("v", in);
    // Called by name because the bound version answers a Dictionary, while the C++ method of the
    // same name returns a PropertyInfo.
    Dictionary out = script->call("get_variable_info", "v");
    EXPECT_EQ(int(out["type"]), int(Variant::STRING));
    EXPECT_EQ(String(out["name"]), "v");
    EXPECT_EQ(int(out["hint"]), 17);
    EXPECT_EQ(String(out["hint_string"]), "*.txt");
    EXPECT_EQ(int(out["usage"]), 5);

    // Missing keys are not left as they were: an empty dictionary puts type, hint and usage back
    // to their defaults. To change one entry, a caller has to pass the others too.
    script->set_variable_info("v", Dictionary());
    PropertyInfo reset = script->get_variable_info("v");
    EXPECT_EQ(reset.type, Variant::NIL);
    EXPECT_EQ(reset.name, "v");
    EXPECT_EQ(reset.hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(reset.usage, 7u);

    ReportCounter counter;
    Dictionary missing = script->call("get_variable_info", "nope");
    EXPECT_EQ(errors(counter),
              (std::vector<std::string>{"Condition \"!variables.has(p_name)\" is true. Returned: PropertyInfo()"}));
    // Even the fallback for an unknown variable comes as a complete dictionary, with the five keys
    // in a fixed order and the default usage 7, so callers can read it like a real one.
    Array keys = missing.keys();
    ASSERT_EQ(keys.size(), 5);
    const char *expected[] = {"type", "name", "hint", "hint_string", "usage"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(String(keys[i]), expected[i]);
    }
    EXPECT_EQ(int(missing["type"]), 0);
    EXPECT_EQ(String(missing["name"]), "");
    EXPECT_EQ(int(missing["usage"]), 7);
}

TEST(VisualScriptVariablesTest, RenameChecksEveryTable) {
    Ref<VisualScript> script = new_script();
    script->add_variable("v", 2);
    script->add_function("f");
    // The name exists as a variable and as a signal. Renaming v to it reports the variable table,
    // which shows that variables are checked before signals.
    script->add_variable("both");
    script->add_custom_signal("both");
    script->add_custom_signal("sig");
    {
        ReportCounter counter;
        // Renaming to the same name is a silent no-op, so six calls give five reports.
        script->rename_variable("v", "v");
        script->rename_variable("v", "f");
        script->rename_variable("v", "both");
        script->rename_variable("v", "sig");
        script->rename_variable("v", "9");
        script->rename_variable("nope", "w");
        EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                       "Condition \"functions.has(p_new_name)\" is true.",
                                       "Condition \"variables.has(p_new_name)\" is true.",
                                       "Condition \"custom_signals.has(p_new_name)\" is true.",
                                       "Condition \"!String(p_new_name).is_valid_identifier()\" is true.",
                                       "Condition \"!variables.has(p_name)\" is true.",
                                   }));
    }
    script->rename_variable("v", "w");
    EXPECT_FALSE(script->has_variable("v"));
    EXPECT_EQ(int(script->get_variable_default_value("w")), 2);
    // Compare get_script_property_list, which writes the current name into its entries;
    // get_variable_info returns the stored record as it is.
    EXPECT_EQ(script->get_variable_info("w").name, "v"); // the record keeps its old text

    List<StringName> names;
    script->add_variable("a");
    script->add_variable("_z");
    script->get_variable_list(&names);
    std::vector<std::string> listed;
    for (List<StringName>::Element *E = names.front(); E; E = E->next()) {
        listed.push_back(String(E->get()).utf8().get_data());
    }
    // Sorted by character, not by the order of adding: _ (95) comes before a (97).
    EXPECT_EQ(listed, (std::vector<std::string>{"_z", "a", "both", "w"}));
}

// -- Custom signals ----------------------------------------------------------------------------------

std::vector<std::pair<std::string, int>> signal_args(const Ref<VisualScript> &p_script, const StringName &p_sig) {
    // Builds {name, type number} pairs by index. An unknown signal counts 0 arguments, so the loop
    // does not run and the result is empty, with a report from the count.
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < p_script->custom_signal_get_argument_count(p_sig); i++) {
        out.push_back({p_script->custom_signal_get_argument_name(p_sig, i).utf8().get_data(),
                       int(p_script->custom_signal_get_argument_type(p_sig, i))});
    }
    return out;
}

TEST(VisualScriptSignalsTest, ArgumentsKeepTheirOrder) {
    Ref<VisualScript> script = new_script();
    script->add_custom_signal("hit");
    script->custom_signal_add_argument("hit", Variant::INT, "a");
    script->custom_signal_add_argument("hit", Variant::REAL, "b");
    script->custom_signal_add_argument("hit", Variant::STRING, "c");
    EXPECT_EQ(signal_args(script, "hit"),
              (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 3}, {"c", 4}}));

    // Swaps whole arguments: name and type move together, and b in the middle keeps its place.
    script->custom_signal_swap_argument("hit", 0, 2);
    EXPECT_EQ(signal_args(script, "hit"),
              (std::vector<std::pair<std::string, int>>{{"c", 4}, {"b", 3}, {"a", 2}}));
    {
        ReportCounter counter;
        // The second index equals the count, one past the last argument. Nothing may be swapped,
        // not even halfway, which the comparison after this block confirms.
        script->custom_signal_swap_argument("hit", 0, 3);
        EXPECT_EQ(script->custom_signal_get_argument_name("hit", -1), "");
        EXPECT_EQ(script->custom_signal_get_argument_type("hit", 5), Variant::NIL);
        EXPECT_EQ(script->custom_signal_get_argument_count("nope"), 0);
        EXPECT_EQ(script->custom_signal_get_argument_name("nope", 0), "");
        EXPECT_EQ(errors(counter),
                  (std::vector<std::string>{
                      "Index p_with_argidx = 3 is out of bounds (custom_signals[p_func].size() = 3).",
                      "Index p_argidx = -1 is out of bounds (custom_signals[p_func].size() = 3).",
                      "Index p_argidx = 5 is out of bounds (custom_signals[p_func].size() = 3).",
                      "Condition \"!custom_signals.has(p_func)\" is true. Returned: 0",
                      "Condition \"!custom_signals.has(p_func)\" is true. Returned: String()",
                  }));
    }
    EXPECT_EQ(signal_args(script, "hit"),
              (std::vector<std::pair<std::string, int>>{{"c", 4}, {"b", 3}, {"a", 2}}));

    // Argument names are not checked as identifiers, unlike the names of signals. From c, b, a:
    // position 1 is renamed and retyped, c is removed from the front, and then first is inserted
    // there.
    script->custom_signal_set_argument_name("hit", 1, "not an identifier");
    script->custom_signal_set_argument_type("hit", 1, Variant::VECTOR2);
    script->custom_signal_remove_argument("hit", 0);
    script->custom_signal_add_argument("hit", Variant::BOOL, "first", 0);
    EXPECT_EQ(signal_args(script, "hit"), (std::vector<std::pair<std::string, int>>{
                                              {"first", 1}, {"not an identifier", 5}, {"a", 2}}));

    // An index inserts there, the count itself appends, and past it nothing is added.
    script->custom_signal_add_argument("hit", Variant::INT, "mid", 1);
    script->custom_signal_add_argument("hit", Variant::INT, "end", 4);
    {
        ReportCounter counter;
        // Five arguments exist, so 5 would still append, but 6 would leave a gap and is refused.
        script->custom_signal_add_argument("hit", Variant::INT, "hole", 6);
        EXPECT_EQ(errors(counter), (std::vector<std::string>{"Condition \"p_index > args.size()\" is true."}));
    }
    EXPECT_EQ(signal_args(script, "hit"),
              (std::vector<std::pair<std::string, int>>{
                  {"first", 1}, {"mid", 2}, {"not an identifier", 5}, {"a", 2}, {"end", 2}}));
}

TEST(VisualScriptSignalsTest, AddRenameAndRemoveSignals) {
    Ref<VisualScript> script = new_script();
    script->add_custom_signal("s");
    script->add_variable("v");
    script->add_custom_signal("v"); // adding checks only the signal table
    {
        ReportCounter counter;
        script->add_custom_signal("s");
        script->add_custom_signal("2s");
        // v is taken both as a variable and as a signal. The report names the variable table, so
        // renaming checks more than adding does, and it looks there before the signals.
        script->rename_custom_signal("s", "v");
        script->remove_custom_signal("nope");
        script->custom_signal_add_argument("nope", Variant::INT, "x");
        EXPECT_EQ(errors(counter), (std::vector<std::string>{
                                       "Condition \"custom_signals.has(p_name)\" is true.",
                                       "Condition \"!String(p_name).is_valid_identifier()\" is true.",
                                       "Condition \"variables.has(p_new_name)\" is true.",
                                       "Condition \"!custom_signals.has(p_name)\" is true.",
                                       "Condition \"!custom_signals.has(p_func)\" is true.",
                                   }));
    }
    script->custom_signal_add_argument("s", Variant::INT, "x");
    // The arguments are stored under the signal's name, so the rename has to carry them along: x
    // must be found at position 0 of t.
    script->rename_custom_signal("s", "t");
    EXPECT_FALSE(script->has_custom_signal("s"));
    EXPECT_EQ(script->custom_signal_get_argument_name("t", 0), "x");

    List<MethodInfo> signals;
    script->get_script_signal_list(&signals);
    // These are t and v. The refused calls above have added nothing, and the rename left no entry
    // behind under s.
    EXPECT_EQ(signals.size(), 2);
    script->remove_custom_signal("t");
    EXPECT_FALSE(script->has_custom_signal("t"));
}

} // namespace
