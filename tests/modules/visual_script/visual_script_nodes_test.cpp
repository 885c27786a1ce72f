/*
 * Tests the function entry, variable, operator and select nodes of the visual script module, the
 * registry entries that create preset nodes, and the range check on Variant types that come from
 * files or scripts. Most tests build one node by itself, change it through setters or property
 * names, and read back its ports, captions and error reports. Stepper then runs a node without a
 * script, with its inputs, outputs and working memory open to the test, while GraphBuilder and
 * GraphRun call a whole function through a script. PortsChanged and ReportCounter count only from
 * their own construction, so the place where a test declares them decides which calls are counted.
 */
#include "modules/visual_script/visual_script_nodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "tests/modules/visual_script/node_stepper.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;

// -- Function entry node -------------------------------------------------------------------------------

TEST(VisualScriptFunctionNodeTest, NewNodeDefaultsAndPorts) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    node->set_name("run");
    EXPECT_EQ(node->get_argument_count(), 0);
    EXPECT_FALSE(node->is_stack_less());
    EXPECT_EQ(node->get_stack_size(), 256);
    EXPECT_EQ(node->get_rpc_mode(), 0);
    EXPECT_TRUE(node->is_sequenced());
    EXPECT_EQ(node->get_output_sequence_port_count(), 1);
    EXPECT_FALSE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_caption(), "Function");
    EXPECT_EQ(node->get_text(), "run");
    EXPECT_EQ(node->get_category(), "flow_control");
    // The order counts too, since the vector is compared element by element. With no arguments
    // there are no argument_N entries between the count and the sequenced flag.
    EXPECT_EQ(property_names(node.ptr()), (std::vector<std::string>{"argument_count", "sequenced/sequenced",
                                                                     "stack/size", "stack/stackless", "rpc/mode"}));

    // The two port lookups differ on a bad index. An output port that does not exist gives back a
    // blank PropertyInfo in silence, while asking a function node for an input port is itself an
    // error and is reported.
    ReportCounter reports;
    EXPECT_EQ(node->get_output_value_port_info(0).name, "");
    EXPECT_EQ(node->get_output_value_port_info(-1).type, Variant::NIL);
    EXPECT_EQ(reports.count(), 0);
    const PropertyInfo input = node->get_input_value_port_info(0);
    EXPECT_EQ(input.name, "");
    EXPECT_EQ(input.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: PropertyInfo()");
}

// Follows one node through growing, renaming and shrinking its argument list. The PortsChanged
// count is cumulative, so each expected value includes the notices from the steps before it.
TEST(VisualScriptFunctionNodeTest, ArgumentCountGrowsWithDefaultNamesAndShrinksFromTheEnd) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    PortsChanged changed(node.ptr());
    node->set("argument_count", 3);
    EXPECT_EQ(changed.count(), 1);
    // Setting the count it already has is not a change, so the listeners are not told a second
    // time.
    node->set("argument_count", 3);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(node->get_output_value_port_count(), 3);
    for (int i = 0; i < 3; i++) {
        // Indexes start at 0 but default names start at 1: index 0 is "arg1" and index 2 is
        // "arg3".
        EXPECT_EQ(node->get_argument_name(i), "arg" + itos(i + 1));
        EXPECT_EQ(node->get_argument_type(i), Variant::NIL);
    }
    // Each argument adds a type entry and then a name entry, placed between the count and the
    // fixed settings.
    EXPECT_EQ(property_names(node.ptr()),
              (std::vector<std::string>{"argument_count", "argument_1/type", "argument_1/name", "argument_2/type",
                                        "argument_2/name", "argument_3/type", "argument_3/name",
                                        "sequenced/sequenced", "stack/size", "stack/stackless", "rpc/mode"}));

    // Property numbers start at 1, so "argument_1" is index 0 in the getters below. The type and
    // the name each send one notice, which takes the count from 1 to 3.
    node->set("argument_1/type", int(Variant::VECTOR2));
    node->set("argument_1/name", "where");
    EXPECT_EQ(changed.count(), 3);
    const PropertyInfo port = node->get_output_value_port_info(0);
    EXPECT_EQ(port.type, Variant::VECTOR2);
    EXPECT_EQ(port.name, "where");
    EXPECT_EQ(port.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
    EXPECT_EQ(int(node->get("argument_1/type")), int(Variant::VECTOR2));
    EXPECT_EQ(String(node->get("argument_1/name")), "where");

    // Shrinking from 3 to 1 drops the last two arguments. The first keeps its changed type and
    // name, which a list rebuilt from defaults would have lost.
    node->set("argument_count", 1);
    ASSERT_EQ(node->get_argument_count(), 1);
    EXPECT_EQ(node->get_argument_name(0), "where");
    EXPECT_EQ(node->get_argument_type(0), Variant::VECTOR2);
    node->set("argument_count", 0);
    EXPECT_EQ(node->get_argument_count(), 0);
}

// The report counter runs through the whole test, so reports.error(n) refers to the n-th report
// since its construction, counted from 0.
TEST(VisualScriptFunctionNodeTest, BadArgumentPropertiesAreRefused) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    node->set("argument_count", 1);
    PortsChanged changed(node.ptr());
    ReportCounter reports;
    bool valid = true;
    // The number in the property name is lowered by one before the bounds check: "argument_2"
    // becomes idx 1, which is already outside a list of size 1. In the same way "argument_0"
    // becomes -1 below.
    node->set("argument_2/type", int(Variant::INT), &valid);
    EXPECT_FALSE(valid);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index idx = 1 is out of bounds (arguments.size() = 1).");
    (void)node->get("argument_0/name", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.error(1), "Index idx = -1 is out of bounds (arguments.size() = 1).");
    // A known argument with an unknown field is not handled, and not reported.
    node->set("argument_1/colour", 1, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.count(), 2);
    // None of the refused properties changed a port, so no listener was told.
    EXPECT_EQ(changed.count(), 0);

    // A negative count is refused by the resize; listeners hear of it all the same.
    node->set("argument_count", -2, &valid);
    // The valid flag tells only that the property name was recognised. It stays true here although
    // the value was refused, so a caller has to read the count back to learn the result.
    EXPECT_TRUE(valid);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(node->get_argument_count(), 1);
    EXPECT_EQ(changed.count(), 1);

    // The getters fall back to NIL and an empty name on a bad index, and each reports it. These
    // are reports 3 and 4, after the two bad properties and the negative count.
    EXPECT_EQ(node->get_argument_type(4), Variant::NIL);
    EXPECT_EQ(node->get_argument_name(-1), "");
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(3), "Index p_argidx = 4 is out of bounds (arguments.size() = 1).");
    EXPECT_EQ(reports.error(4), "Index p_argidx = -1 is out of bounds (arguments.size() = 1).");
}

TEST(VisualScriptFunctionNodeTest, MoreArgumentsThanConnectablePortsAreRefused) {
    // Data connections name a port in 8 bits: 256 arguments at most, whatever a file asks for.
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    // 256 is the largest count accepted, so this fixes the inner edge of the limit and 257 below
    // fixes the outer one.
    node->set("argument_count", 256);
    EXPECT_EQ(node->get_argument_count(), 256);
    ReportCounter reports;
    // The last value checks that the limit is applied before any narrowing to int. The low 32 bits
    // of 2^40 are all zero, so a value cut first would pass as 0 and empty the list without a
    // report.
    for (const int64_t count : {int64_t(257), int64_t(2000000000), int64_t(1) << 40}) {
        node->set("argument_count", count);
    }
    // Adding a single argument must keep the same limit as setting the count. This would be the
    // 257th, and its report is the fourth after the three from the loop.
    node->add_argument(Variant::INT, "extra");
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(node->get_argument_count(), 256);
    // A negative count far below int stays negative: refused, not cut to a small one.
    node->set("argument_count", -(int64_t(1) << 32));
    // The low 32 bits of -(2^32) are zero as well. Narrowed before the check it would become a
    // valid count of 0 and clear the 256 arguments.
    EXPECT_EQ(reports.count(), 5);
    EXPECT_EQ(node->get_argument_count(), 256);
}

TEST(VisualScriptFunctionNodeTest, StackRpcAndSequencedSettings) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    PortsChanged changed(node.ptr());
    node->set("stack/stackless", true);
    node->set("stack/size", 5000000); // an editor range only: stored as given
    node->set("rpc/mode", 4);
    // Stack and rpc settings do not alter the ports, so listeners hear nothing. The sequenced flag
    // below does notify, even when it is set to the value it already has.
    EXPECT_EQ(changed.count(), 0);
    node->set("sequenced/sequenced", false);
    node->set("sequenced/sequenced", false);
    EXPECT_EQ(changed.count(), 2); // on every call
    EXPECT_TRUE(node->is_stack_less());
    EXPECT_EQ(node->get_stack_size(), 5000000);
    EXPECT_EQ(int(node->get("stack/size")), 5000000);
    EXPECT_EQ(node->get_rpc_mode(), 4);
    EXPECT_FALSE(node->is_sequenced());
    EXPECT_FALSE(bool(node->get("sequenced/sequenced")));
    // "stack/size" is listed only while the function has a stack.
    EXPECT_EQ(property_names(node.ptr()),
              (std::vector<std::string>{"argument_count", "sequenced/sequenced", "stack/stackless", "rpc/mode"}));
}

// The stepper gets one input and one output more than the node has arguments. The spare pair, 99
// and "untouched", would show a step that copies too far.
TEST(VisualScriptFunctionNodeTest, StepHandsTheArgumentsOut) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    node->set("argument_count", 2);
    Stepper s(node.ptr(), {7, "seven", 99}, 3);
    s.outputs[2] = "untouched";
    // The arguments go straight from inputs to outputs, so the node asks for no working memory.
    EXPECT_EQ(s.working_memory_size(), 0);
    EXPECT_EQ(s.step(), 0);
    EXPECT_EQ(int(s.outputs[0]), 7);
    EXPECT_EQ(String(s.outputs[1]), "seven");
    // The count is the one of the instance's making: the interpreter sized its arrays by it.
    node->set("argument_count", 3);
    EXPECT_EQ(s.step(), 0);
    // The running instance still copies two values. Had it read the node's new count of 3,
    // outputs[2] would now hold 99.
    EXPECT_EQ(String(s.outputs[2]), "untouched");
}

// -- Variable nodes ------------------------------------------------------------------------------------

PropertyInfo listed(const Object *p_object, const char *p_name) {
    // Walks the object's full property list and returns the first entry with the given name, so
    // tests can check the hint of a single property.
    List<PropertyInfo> list;
    p_object->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return E->get();
        }
    }
    // ADD_FAILURE marks the test as failed but lets it run on. The fatal ASSERT macros cannot be
    // used here because they need a function that returns void.
    ADD_FAILURE() << "no property " << p_name;
    return PropertyInfo();
}

// Both nodes get their variable name before any script holds them. The test then adds them to a
// script and checks that the same ports now take type and hints from the declaration.
TEST(VisualScriptVariableNodeTest, MemberVariablePortsFollowTheScriptsDeclaration) {
    Ref<VisualScriptVariableGet> get = make<VisualScriptVariableGet>();
    Ref<VisualScriptVariableSet> set = make<VisualScriptVariableSet>();
    get->set_variable("health");
    set->set_variable("health");
    EXPECT_EQ(get->get_caption(), "Get health");
    EXPECT_EQ(set->get_caption(), "Set health");
    EXPECT_EQ(get->get_text(), "");
    EXPECT_EQ(get->get_category(), "data");
    // Free text and untyped ports while no script holds the node.
    EXPECT_EQ(listed(get.ptr(), "var_name").hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(get->get_output_value_port_info(0).type, Variant::NIL);
    EXPECT_EQ(get->get_output_value_port_info(0).name, "value");
    EXPECT_EQ(set->get_input_value_port_info(0).name, "set");

    Ref<VisualScript> script;
    script.instance();
    script->add_function("f");
    // "speed" is declared before "health", yet the list checked below reads "health,speed": the
    // names are offered in sorted order, not in order of declaration.
    script->add_variable("speed", 1.0);
    script->add_variable("health", 10);
    Dictionary info;
    info["type"] = int(Variant::INT);
    info["hint"] = int(PROPERTY_HINT_RANGE);
    info["hint_string"] = "0,100";
    script->set_variable_info("health", info);
    // Adding the nodes to the script is what lets them look up the variable. Neither node's name
    // is set again, so the new port types come from a lookup made when the port is asked for.
    script->add_node("f", 1, get);
    script->add_node("f", 2, set);

    const PropertyInfo names = listed(get.ptr(), "var_name");
    EXPECT_EQ(names.hint, PROPERTY_HINT_ENUM);
    EXPECT_EQ(names.hint_string, "health,speed");
    EXPECT_EQ(listed(set.ptr(), "var_name").hint_string, "health,speed");
    // The set node is asked for port 3 on purpose: it gives the same type and hints as for its
    // real port, so the answer does not depend on the index.
    for (const PropertyInfo &port : {get->get_output_value_port_info(0), set->get_input_value_port_info(3)}) {
        EXPECT_EQ(port.type, Variant::INT);
        EXPECT_EQ(port.hint, PROPERTY_HINT_RANGE);
        EXPECT_EQ(port.hint_string, "0,100");
        EXPECT_EQ(port.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
    }
    // Only the type and hints follow the declaration. The port keeps its fixed name "value" and
    // does not become "health".
    EXPECT_EQ(get->get_output_value_port_info(0).name, "value");

    // An undeclared name leaves the port untyped, without a report.
    ReportCounter reports;
    get->set_variable("mana");
    EXPECT_EQ(get->get_output_value_port_info(0).type, Variant::NIL);
    EXPECT_EQ(reports.count(), 0);
}

// The local nodes carry their own name and type instead of looking them up in a script, so the
// ports can be checked without one.
TEST(VisualScriptVariableNodeTest, LocalVariableNodesDefaultsAndNotices) {
    Ref<VisualScriptLocalVar> get = make<VisualScriptLocalVar>();
    EXPECT_EQ(String(get->get_var_name()), "new_local");
    EXPECT_EQ(get->get_var_type(), Variant::NIL);
    EXPECT_EQ(get->get_caption(), "Get Local Var");
    EXPECT_EQ(get->get_text(), "");
    EXPECT_EQ(get->get_category(), "data");
    EXPECT_FALSE(get->has_input_sequence_port());
    EXPECT_EQ(get->get_output_sequence_port_count(), 0);
    ASSERT_EQ(get->get_output_value_port_count(), 1);
    EXPECT_EQ(get->get_output_value_port_info(0).name, "new_local");
    EXPECT_EQ(property_names(get.ptr()), (std::vector<std::string>{"var_name", "type"}));

    {
        PortsChanged changed(get.ptr());
        // A name equal to the present one sends no notice, unlike the type setter, which does so
        // without comparing.
        get->set_var_name("new_local");
        EXPECT_EQ(changed.count(), 0);
        get->set_var_type(Variant::NIL); // every call notifies
        get->set("type", int(Variant::INT));
        get->set("var_name", "x");
        // Three notices: the type set to the NIL it already had, the type set to INT, and the name
        // changed to "x".
        EXPECT_EQ(changed.count(), 3);
    }
    EXPECT_EQ(get->get_output_value_port_info(0).type, Variant::INT);
    EXPECT_EQ(get->get_output_value_port_info(0).name, "x");

    Ref<VisualScriptLocalVarSet> set = make<VisualScriptLocalVarSet>();
    set->set_var_name("x");
    set->set_var_type(Variant::REAL);
    EXPECT_EQ(set->get_caption(), "Set Local Var");
    // The set node shows the variable name as its text because its ports are called "set" and
    // "get". The get node has no text, as its output port already bears the name.
    EXPECT_EQ(set->get_text(), "x");
    EXPECT_TRUE(set->has_input_sequence_port());
    EXPECT_EQ(set->get_output_sequence_port_count(), 1);
    EXPECT_EQ(set->get_input_value_port_info(0).name, "set");
    EXPECT_EQ(set->get_input_value_port_info(0).type, Variant::REAL);
    EXPECT_EQ(set->get_output_value_port_info(0).name, "get");
    EXPECT_EQ(set->get_output_value_port_info(0).type, Variant::REAL);
    EXPECT_EQ(listed(set.ptr(), "type").hint, PROPERTY_HINT_ENUM);
}

// A local variable lives in one slot of working memory. The set node writes the slot and the get
// node reads it; here each has a stepper and memory of its own, so nothing passes between them.
TEST(VisualScriptVariableNodeTest, LocalVariableStepsUseTheirSlot) {
    Ref<VisualScriptLocalVarSet> set = make<VisualScriptLocalVarSet>();
    Stepper setter(set.ptr(), {5}, 1);
    ASSERT_EQ(setter.working_memory_size(), 1);
    EXPECT_EQ(setter.step(), 0);
    EXPECT_EQ(int(setter.memory[0]), 5);
    EXPECT_EQ(int(setter.outputs[0]), 5); // passed on in the same step

    Ref<VisualScriptLocalVar> get = make<VisualScriptLocalVar>();
    Stepper getter(get.ptr(), {}, 1);
    ASSERT_EQ(getter.working_memory_size(), 1);
    EXPECT_EQ(getter.step(), 0);
    EXPECT_EQ(getter.outputs[0].get_type(), Variant::NIL); // nothing set yet
    // Fills the slot by hand, as a set node's step would. The next step then gives "kept", so the
    // node reads the slot on each step and does not hold on to its first value.
    getter.memory[0] = "kept";
    EXPECT_EQ(getter.step(), 0);
    EXPECT_EQ(String(getter.outputs[0]), "kept");
}

// -- Operator and select -------------------------------------------------------------------------------

TEST(VisualScriptOperatorTest, FreshNodeAddsUntypedValues) {
    Ref<VisualScriptOperator> node = make<VisualScriptOperator>();
    EXPECT_EQ(node->get_operator(), Variant::OP_ADD);
    EXPECT_EQ(node->get_typed(), Variant::NIL);
    EXPECT_EQ(node->get_caption(), "A + B");
    EXPECT_EQ(node->get_text(), "");
    EXPECT_EQ(node->get_category(), "operators");
    EXPECT_FALSE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_output_sequence_port_count(), 0);
    ASSERT_EQ(node->get_input_value_port_count(), 2);
    EXPECT_EQ(node->get_input_value_port_info(0).name, "A");
    EXPECT_EQ(node->get_input_value_port_info(1).name, "B");
    EXPECT_EQ(node->get_input_value_port_info(1).type, Variant::NIL);
    EXPECT_EQ(node->get_output_value_port_count(), 1);
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::NIL);
    EXPECT_EQ(node->get_output_value_port_info(0).name, "");
    EXPECT_EQ(property_names(node.ptr()), (std::vector<std::string>{"operator", "type"}));
    // An enum hint ties each name to its position in the list, so the names must stand in the
    // order of the Variant::Operator values. The checks below compare the start and the end of
    // that list.
    const PropertyInfo names = listed(node.ptr(), "operator");
    EXPECT_EQ(names.hint, PROPERTY_HINT_ENUM);
    EXPECT_TRUE(names.hint_string.begins_with("Are Equal,Are Not Equal,Less Than,Less Than or Equal,"));
    EXPECT_TRUE(names.hint_string.ends_with(",Remainder,Concatenate,Bit Shift Left,Bit Shift Right,Bit And,Bit Or,"
                                            "Bit Xor,Bit Negate,And,Or,Xor,Not,In"));

    ReportCounter reports;
    EXPECT_EQ(node->get_input_value_port_info(2).name, "");
    ASSERT_EQ(reports.count(), 1);
    // The text reads "2 = 2" because the bound is a literal 2, and the message prints the bound's
    // expression followed by its value.
    EXPECT_EQ(reports.error(0), "Index p_idx = 2 is out of bounds (2 = 2).");
}

// One node is taken through many operators in turn. What is checked after each switch must depend
// on the present operator and type alone, with nothing left over from the one before.
TEST(VisualScriptOperatorTest, TheOperatorFixesPortsAndCaption) {
    Ref<VisualScriptOperator> node = make<VisualScriptOperator>();
    {
        PortsChanged changed(node.ptr());
        node->set("operator", int(Variant::OP_NOT));
        node->set_operator(Variant::OP_NOT);
        // Two calls with the same operator, one by property and one by setter, give a single
        // notice: the second finds nothing to change.
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(node->get_caption(), "not A");
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::BOOL);
    EXPECT_EQ(node->get_input_value_port_info(1).name, "B"); // the bound is 2 for every operator
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::BOOL);

    // INT is set as the type so the table can tell the two kinds of port apart. Ports that follow
    // the node's type show INT, while those the operator fixes show their own, such as STRING for
    // concatenation and BOOL for xor.
    node->set_typed(Variant::INT);
    const struct {
        Variant::Operator op;
        const char *caption;
        int inputs;
        Variant::Type input, output;
    } rows[] = {
        {Variant::OP_EQUAL, "A = B", 2, Variant::INT, Variant::BOOL},
        {Variant::OP_NOT_EQUAL, "A \u2260 B", 2, Variant::INT, Variant::BOOL},
        {Variant::OP_LESS_EQUAL, "A \u2264 B", 2, Variant::INT, Variant::BOOL},
        {Variant::OP_GREATER_EQUAL, "A \u2265 B", 2, Variant::INT, Variant::BOOL},
        {Variant::OP_MULTIPLY, "A \u00D7 B", 2, Variant::INT, Variant::INT},
        {Variant::OP_DIVIDE, "A \u00F7 B", 2, Variant::INT, Variant::INT},
        {Variant::OP_NEGATE, "\u00AC A", 1, Variant::INT, Variant::INT},
        {Variant::OP_STRING_CONCAT, "A .. B", 2, Variant::STRING, Variant::STRING},
        {Variant::OP_BIT_NEGATE, "~A", 1, Variant::INT, Variant::INT},
        {Variant::OP_XOR, "A xor B", 2, Variant::BOOL, Variant::BOOL},
        {Variant::OP_IN, "A in B", 2, Variant::INT, Variant::BOOL},
    };
    for (const auto &row : rows) {
        node->set_operator(row.op);
        // The captions hold characters outside ASCII. Built from a plain char pointer, the String
        // would take each UTF-8 byte as its own character and the comparison would fail.
        EXPECT_EQ(node->get_caption(), String::utf8(row.caption));
        EXPECT_EQ(node->get_input_value_port_count(), row.inputs);
        EXPECT_EQ(node->get_input_value_port_info(0).type, row.input) << row.caption;
        EXPECT_EQ(node->get_output_value_port_info(0).type, row.output) << row.caption;
    }

    // Values outside the operators, from a call or a file, leave the node as it is.
    ReportCounter reports;
    // OP_MAX is one past the last operator and -1 is below the first. The third value, 2^40, would
    // be 0 if cut to 32 bits and so would pass for the first operator, OP_EQUAL; it has to be
    // refused at full width.
    node->set_operator(Variant::OP_MAX);
    node->set("operator", -1);
    node->set("operator", int64_t(1) << 40);
    EXPECT_EQ(reports.count(), 3);
    // OP_IN is left from the last row of the table, which shows that none of the three calls
    // replaced it.
    EXPECT_EQ(node->get_operator(), Variant::OP_IN);
}

TEST(VisualScriptOperatorTest, StepEvaluatesIntoTheOutput) {
    Ref<VisualScriptOperator> node = make<VisualScriptOperator>();
    // A fresh node adds, so it needs no operator set: 40 + 2 gives 42, still an int.
    Stepper add(node.ptr(), {40, 2}, 1);
    EXPECT_EQ(add.working_memory_size(), 0);
    EXPECT_EQ(add.step(), 0);
    EXPECT_EQ(add.outputs[0].get_type(), Variant::INT);
    EXPECT_EQ(int(add.outputs[0]), 42);
    // The same instance now gets strings. The operation is picked from the values of each step, so
    // addition joins them to "ab" with no new stepper.
    add.inputs = {"a", "b"};
    EXPECT_EQ(add.step(), 0);
    EXPECT_EQ(String(add.outputs[0]), "ab");

    node->set_operator(Variant::OP_NEGATE);
    Stepper negate(node.ptr(), {2.5}, 1);
    EXPECT_EQ(negate.step(), 0);
    EXPECT_EQ(double(negate.outputs[0]), -2.5);

    node->set_operator(Variant::OP_IN);
    // For OP_IN, input A is the element and input B the container: 2 is found in [1, 2].
    Stepper in(node.ptr(), {2, array_of({1, 2})}, 1);
    EXPECT_EQ(in.step(), 0);
    EXPECT_TRUE(bool(in.outputs[0]));
}

// A failed evaluation is told through the error and its text. The step itself still returns 0, so
// a caller that looks only at the return value would miss it.
TEST(VisualScriptOperatorTest, AFailedEvaluationNamesTheOperatorAndTypes) {
    Ref<VisualScriptOperator> node = make<VisualScriptOperator>();
    Stepper add(node.ptr(), {1, "x"}, 1);
    EXPECT_EQ(add.step(), 0);
    EXPECT_EQ(add.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(add.error_text, "Add: Invalid arguments: A: int, B: String");

    // An earlier String result in the output is not taken for the error.
    add.inputs = {"a", "b"};
    // This good step puts the String "ab" into the output first. The failing step after it must
    // build its own text and not pick up that String as a message.
    EXPECT_EQ(add.step(), 0);
    add.inputs = {"a", 1};
    EXPECT_EQ(add.step(), 0);
    EXPECT_EQ(add.error_text, "Add: Invalid arguments: A: String, B: int");
    EXPECT_EQ(String(add.outputs[0]), "ab"); // left as it was

    node->set_operator(Variant::OP_DIVIDE);
    // Division by zero fails in the same form as a type mismatch: the text names two ints,
    // although ints can otherwise be divided.
    Stepper divide(node.ptr(), {1, 0}, 1);
    EXPECT_EQ(divide.step(), 0);
    EXPECT_EQ(divide.error_text, "Divide: Invalid arguments: A: int, B: int");

    node->set_operator(Variant::OP_BIT_NEGATE);
    Stepper negate(node.ptr(), {"x"}, 1);
    EXPECT_EQ(negate.step(), 0);
    // An operator with one input has its own wording and names one type, since there is no B to
    // list.
    EXPECT_EQ(negate.error_text, "Bit Negate: Invalid argument of type: String");

    // A template that does not fit: the formatter's own message is the whole text.
    node->set_operator(Variant::OP_MODULE);
    Stepper format(node.ptr(), {"%d and %d", 1}, 1);
    EXPECT_EQ(format.step(), 0);
    Variant expected;
    bool valid = true;
    // The expected text is made by the same evaluation on the same inputs, so the test does not
    // depend on the formatter's wording. When the format fails, the evaluation leaves its message
    // as a String in the result.
    Variant::evaluate(Variant::OP_MODULE, format.inputs[0], format.inputs[1], expected, valid);
    ASSERT_FALSE(valid);
    ASSERT_EQ(expected.get_type(), Variant::STRING);
    EXPECT_EQ(format.error_text, String(expected));
    EXPECT_FALSE(format.error_text.begins_with("Remainder"));
}

TEST(VisualScriptSelectTest, PassesOnAOrBByTheCondition) {
    Ref<VisualScriptSelect> node = make<VisualScriptSelect>();
    EXPECT_EQ(node->get_caption(), "Select");
    EXPECT_EQ(node->get_text(), "a if cond, else b");
    EXPECT_EQ(node->get_category(), "operators");
    ASSERT_EQ(node->get_input_value_port_count(), 3);
    {
        PortsChanged changed(node.ptr());
        node->set("type", int(Variant::VECTOR2));
        node->set_typed(Variant::VECTOR2);
        // The property and the setter give the same type, so only the first of the two calls
        // notifies.
        EXPECT_EQ(changed.count(), 1);
    }
    const std::vector<std::pair<Variant::Type, std::string>> inputs = {
        {Variant::BOOL, "cond"}, {Variant::VECTOR2, "a"}, {Variant::VECTOR2, "b"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(node->get_input_value_port_info(i).type, inputs[i].first);
        EXPECT_EQ(node->get_input_value_port_info(i).name, inputs[i].second.c_str());
    }
    EXPECT_EQ(node->get_output_value_port_info(0).name, "out");
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::VECTOR2);

    // The condition is judged by its truth value and need not be a bool. 0 and a null Variant
    // choose b, while 1 chooses a, and so does "no", because text that is not empty counts as true
    // whatever it says.
    const struct {
        Variant cond;
        const char *out;
    } rows[] = {{0, "b"}, {"", "b"}, {Variant(), "b"}, {1, "a"}, {true, "a"}, {"no", "a"}};
    for (const auto &row : rows) {
        // The node is typed VECTOR2 but gets strings, and they come out unchanged: the step passes
        // the chosen value on without converting it to the port type.
        Stepper s(node.ptr(), {row.cond, "a", "b"}, 1);
        EXPECT_EQ(s.step(), 0);
        EXPECT_EQ(String(s.outputs[0]), row.out);
    }
}

// -- Variable nodes in a running script ----------------------------------------------------------------

TEST(VisualScriptVariableGraphTest, MemberVariablesLiveAcrossCalls) {
    // count = count + 3; return count
    GraphBuilder g;
    g.script->add_variable("count", 5);
    g.entry(1);
    g.add<VisualScriptVariableSet>(2)->set_variable("count");
    // Port 1 of the addition has no connection, so it takes this default of 3. Port 0 is fed by
    // node 4.
    g.op(3, Variant::OP_ADD)->set_default_input_value(1, 3);
    g.add<VisualScriptVariableGet>(4)->set_variable("count");
    g.returns(5);
    g.add<VisualScriptVariableGet>(6)->set_variable("count");
    // Control runs from the entry to the set node and on to the return. Nodes 3, 4 and 6 have no
    // place in this order; they are evaluated when a sequenced node needs their value.
    g.seq(1, 0, 2);
    g.seq(2, 0, 5);
    g.data(4, 0, 3, 0);
    g.data(3, 0, 2, 0);
    // The return has its own get node. Node 4 supplied the old value for the sum, while node 6 is
    // read after the assignment and so gives the new one.
    g.data(6, 0, 5, 0);

    ReportCounter reports;
    GraphRun run(g);
    // Both calls go to the same instance, which keeps the member between them: 5 + 3 = 8, then 8 +
    // 3 = 11.
    EXPECT_EQ(int64_t(run.call()), 8);
    EXPECT_EQ(int64_t(run.call()), 11);
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
    Variant held;
    ASSERT_TRUE(run.get().get_variable("count", &held));
    EXPECT_EQ(int64_t(held), 11);
    EXPECT_EQ(reports.count(), 0);
}

// Runs the same failure through both variable nodes. The set node fails as a step in the sequence,
// the get node while the return collects its input.
TEST(VisualScriptVariableGraphTest, AnUndeclaredVariableFailsTheCall) {
    for (const bool setting : {true, false}) {
        GraphBuilder g;
        g.entry(1);
        if (setting) {
            g.add<VisualScriptVariableSet>(2)->set_variable("health");
            g.seq(1, 0, 2);
            // If the call went on after the failed set node, this text would come back. The NIL
            // result checked below shows that it stopped there.
            g.returns(3)->set_default_input_value(0, "not reached");
            g.seq(2, 0, 3);
        } else {
            g.returns(2);
            g.add<VisualScriptVariableGet>(3)->set_variable("health");
            g.seq(1, 0, 2);
            g.data(3, 0, 2, 0);
        }
        ReportCounter reports;
        GraphRun run(g);
        EXPECT_EQ(run.call().get_type(), Variant::NIL);
        EXPECT_EQ(run.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, setting ? "VariableSet not found in script: 'health'"
                                                : "VariableGet not found in script: 'health'");
        Variant held;
        EXPECT_FALSE(run.get().get_variable("health", &held)); // not created
    }
}

// -- Node registry entries -----------------------------------------------------------------------------

TEST(VisualScriptNodeEntriesTest, EntriesCreatePresetNodes) {
    // Stays null when project settings already exist, so the end of the test deletes only an
    // object that the test itself made.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    // Registration has to come before the singleton is read and the entries are looked up, since
    // it is what puts them in place.
    register_visual_script_types();
    const VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ASSERT_NE(language, nullptr);
    auto create = [&](const char *p_name) -> Ref<VisualScriptNode> {
        VisualScriptNodeRegisterFunc func = language->get_register_func(p_name);
        // A missing entry is recorded as a failure with its name and gives an empty reference, so
        // the null function is not called and the caller's own check stops the test.
        EXPECT_NE(func, nullptr) << p_name;
        return func ? func(p_name) : Ref<VisualScriptNode>();
    };

    const char *classes[][2] = {
        {"data/set_variable", "VisualScriptVariableSet"},
        {"data/get_variable", "VisualScriptVariableGet"},
        {"data/get_local_variable", "VisualScriptLocalVar"},
        {"data/set_local_variable", "VisualScriptLocalVarSet"},
        {"operators/logic/select", "VisualScriptSelect"},
        {"flow_control/condition", "VisualScriptCondition"},
        {"flow_control/while", "VisualScriptWhile"},
        {"flow_control/iterator", "VisualScriptIterator"},
        {"flow_control/sequence", "VisualScriptSequence"},
        {"flow_control/switch", "VisualScriptSwitch"},
    };
    for (const auto &entry : classes) {
        Ref<VisualScriptNode> node = create(entry[0]);
        ASSERT_TRUE(node.is_valid()) << entry[0];
        EXPECT_EQ(node->get_class(), entry[1]);
    }
    // Both entries create the same class. They differ in one preset flag, so comparing class names
    // as above would not tell them apart.
    Ref<VisualScriptReturn> plain = create("flow_control/return");
    Ref<VisualScriptReturn> with_value = create("flow_control/return_with_value");
    ASSERT_TRUE(plain.is_valid() && with_value.is_valid());
    EXPECT_FALSE(plain->is_return_value_enabled());
    EXPECT_TRUE(with_value->is_return_value_enabled());

    // The order is part of the test: the position of each name must equal the operator's value in
    // Variant::Operator, because the loop compares the created node's operator with the index.
    const char *operators[] = {
        "compare/equal",          "compare/not_equal",    "compare/less",       "compare/less_equal",
        "compare/greater",        "compare/greater_equal", "math/add",          "math/subtract",
        "math/multiply",          "math/divide",          "math/negate",        "math/positive",
        "math/remainder",         "math/string_concat",   "bitwise/shift_left", "bitwise/shift_right",
        "bitwise/bit_and",        "bitwise/bit_or",       "bitwise/bit_xor",    "bitwise/bit_negate",
        "logic/and",              "logic/or",             "logic/xor",          "logic/not",
        "logic/in",
    };
    // The loop runs to OP_MAX, so the table needs one name for each operator. If an operator is
    // added to Variant, a name has to be put in at the matching place.
    for (int i = 0; i < Variant::OP_MAX; i++) {
        const std::string name = std::string("operators/") + operators[i];
        Ref<VisualScriptOperator> node = create(name.c_str());
        ASSERT_TRUE(node.is_valid()) << name;
        EXPECT_EQ(int(node->get_operator()), i) << name;
    }
    unregister_visual_script_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

// -- Types that come in from files and scripts ---------------------------------------------------------

TEST(VisualScriptPortTypesTest, TypesOutsideTheVariantTypesAreRefused) {
    // Every place that stores a Variant type a file or a script gives: 27 (one past the last type)
    // and -1 are refused with one report each, and the stored type stays what it was.
    Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
    // Gives the entry node a valid INT argument, so the refused writes have a stored type that
    // they could damage.
    entry->add_argument(Variant::INT, "a");
    Ref<VisualScriptLocalVar> get = make<VisualScriptLocalVar>();
    Ref<VisualScriptLocalVarSet> set = make<VisualScriptLocalVarSet>();
    Ref<VisualScriptOperator> op = make<VisualScriptOperator>();
    Ref<VisualScriptSelect> select = make<VisualScriptSelect>();
    Ref<VisualScriptPropertyGet> property = make<VisualScriptPropertyGet>();
    Ref<VisualScript> script = make<VisualScript>();
    script->add_custom_signal("hit");
    script->custom_signal_add_argument("hit", Variant::REAL, "power");
    script->add_variable("speed");

    // One way of storing a type: store pushes a raw int through it, and stored reads back what is
    // held now. Both work by reference on the objects above, which must outlive the table.
    struct Case {
        const char *what;
        std::function<void(int)> store;
        std::function<int()> stored;
    };
    // The two rows that add an argument have no stored type to read back, so they look at the
    // count. While it is still 1 they return the expected type; otherwise they return -100, which
    // cannot equal the value noted before.
    const Case cases[] = {
        {"argument type property", [&](int t) { entry->set("argument_1/type", t); },
         [&] { return int(entry->get_argument_type(0)); }},
        {"added argument", [&](int t) { entry->add_argument(Variant::Type(t), "b"); },
         [&] { return entry->get_argument_count() == 1 ? int(Variant::INT) : -100; }},
        {"local get", [&](int t) { get->set_var_type(Variant::Type(t)); }, [&] { return int(get->get_var_type()); }},
        {"local set", [&](int t) { set->set_var_type(Variant::Type(t)); }, [&] { return int(set->get_var_type()); }},
        {"operator", [&](int t) { op->set_typed(Variant::Type(t)); }, [&] { return int(op->get_typed()); }},
        {"select", [&](int t) { select->set_typed(Variant::Type(t)); }, [&] { return int(select->get_typed()); }},
        {"property type cache", [&](int t) { property->set("type_cache", t); },
         [&] { return int(property->get_type_cache()); }},
        {"signal argument", [&](int t) { script->custom_signal_set_argument_type("hit", 0, Variant::Type(t)); },
         [&] { return int(script->custom_signal_get_argument_type("hit", 0)); }},
        {"added signal argument", [&](int t) { script->custom_signal_add_argument("hit", Variant::Type(t), "x"); },
         [&] { return script->custom_signal_get_argument_count("hit") == 1 ? int(Variant::REAL) : -100; }},
        {"variable", [&](int t) {
             // Variable info goes in as a dictionary, so here the type arrives as a plain int and
             // not through a Variant::Type parameter.
             Dictionary info;
             info["type"] = t;
             script->set_variable_info("speed", info);
         },
         [&] { return int(script->get_variable_info("speed").type); }},
    };
    for (const Case &c : cases) {
        const int before = c.stored();
        for (int type : {int(Variant::VARIANT_MAX), -1}) {
            // A new counter for each attempt keeps the expected number at one and lets a failure
            // point to the exact case and type.
            ReportCounter reports;
            c.store(type);
            EXPECT_EQ(reports.count(), 1) << c.what << " " << type;
            EXPECT_EQ(c.stored(), before) << c.what << " " << type;
        }
    }
    // A type inside the range is still taken by each.
    entry->set("argument_1/type", int(Variant::POOL_COLOR_ARRAY));
    // This is the last valid type, one below the refused VARIANT_MAX, so it shows that the upper
    // bound does not shut out the type at its edge.
    EXPECT_EQ(entry->get_argument_type(0), Variant::POOL_COLOR_ARRAY);
    op->set_typed(Variant::POOL_COLOR_ARRAY);
    EXPECT_EQ(op->get_typed(), Variant::POOL_COLOR_ARRAY);

    // A saved script whose signal argument has no type: that argument is refused, the rest load.
    Dictionary data = script->get("data");
    // Only the signals of the saved data are replaced. Everything else comes from a real script,
    // so the one fault in what is loaded is the bad argument type.
    Array signals;
    Dictionary hit;
    hit["name"] = "hit";
    // Arguments are saved as a flat list of name and type in turn: "power" with REAL, "bad" with
    // 99, "name" with STRING. The type 99 is outside the range.
    Array args;
    for (const Variant &v : {Variant("power"), Variant(int(Variant::REAL)), Variant("bad"), Variant(99),
                             Variant("name"), Variant(int(Variant::STRING))}) {
        ASSERT_FALSE(args.push_back(v));
    }
    hit["arguments"] = args;
    ASSERT_FALSE(signals.push_back(hit));
    data["signals"] = signals;
    Ref<VisualScript> loaded = make<VisualScript>();
    ReportCounter reports;
    loaded->set("data", data);
    EXPECT_EQ(reports.count(), 1);
    // Three pairs go in and one is refused, which leaves two. "name" moves up from the third place
    // to index 1 and still has its own type, so skipping the bad pair does not put names and types
    // out of step.
    ASSERT_EQ(loaded->custom_signal_get_argument_count("hit"), 2);
    EXPECT_EQ(loaded->custom_signal_get_argument_name("hit", 1), "name");
    EXPECT_EQ(loaded->custom_signal_get_argument_type("hit", 1), Variant::STRING);
}

} // namespace
