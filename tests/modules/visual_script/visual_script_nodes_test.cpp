#include "modules/visual_script/visual_script_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    EXPECT_EQ(property_names(node.ptr()), (std::vector<std::string>{"argument_count", "sequenced/sequenced",
                                                                     "stack/size", "stack/stackless", "rpc/mode"}));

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

TEST(VisualScriptFunctionNodeTest, ArgumentCountGrowsWithDefaultNamesAndShrinksFromTheEnd) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    PortsChanged changed(node.ptr());
    node->set("argument_count", 3);
    EXPECT_EQ(changed.count(), 1);
    node->set("argument_count", 3);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(node->get_output_value_port_count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(node->get_argument_name(i), "arg" + itos(i + 1));
        EXPECT_EQ(node->get_argument_type(i), Variant::NIL);
    }
    EXPECT_EQ(property_names(node.ptr()),
              (std::vector<std::string>{"argument_count", "argument_1/type", "argument_1/name", "argument_2/type",
                                        "argument_2/name", "argument_3/type", "argument_3/name",
                                        "sequenced/sequenced", "stack/size", "stack/stackless", "rpc/mode"}));

    node->set("argument_1/type", int(Variant::VECTOR2));
    node->set("argument_1/name", "where");
    EXPECT_EQ(changed.count(), 3);
    const PropertyInfo port = node->get_output_value_port_info(0);
    EXPECT_EQ(port.type, Variant::VECTOR2);
    EXPECT_EQ(port.name, "where");
    EXPECT_EQ(port.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
    EXPECT_EQ(int(node->get("argument_1/type")), int(Variant::VECTOR2));
    EXPECT_EQ(String(node->get("argument_1/name")), "where");

    node->set("argument_count", 1);
    ASSERT_EQ(node->get_argument_count(), 1);
    EXPECT_EQ(node->get_argument_name(0), "where");
    EXPECT_EQ(node->get_argument_type(0), Variant::VECTOR2);
    node->set("argument_count", 0);
    EXPECT_EQ(node->get_argument_count(), 0);
}

TEST(VisualScriptFunctionNodeTest, BadArgumentPropertiesAreRefused) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    node->set("argument_count", 1);
    PortsChanged changed(node.ptr());
    ReportCounter reports;
    bool valid = true;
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
    EXPECT_EQ(changed.count(), 0);

    // A negative count is refused by the resize; listeners hear of it all the same.
    node->set("argument_count", -2, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(node->get_argument_count(), 1);
    EXPECT_EQ(changed.count(), 1);

    EXPECT_EQ(node->get_argument_type(4), Variant::NIL);
    EXPECT_EQ(node->get_argument_name(-1), "");
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(3), "Index p_argidx = 4 is out of bounds (arguments.size() = 1).");
    EXPECT_EQ(reports.error(4), "Index p_argidx = -1 is out of bounds (arguments.size() = 1).");
}

TEST(VisualScriptFunctionNodeTest, StackRpcAndSequencedSettings) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    PortsChanged changed(node.ptr());
    node->set("stack/stackless", true);
    node->set("stack/size", 5000000); // an editor range only: stored as given
    node->set("rpc/mode", 4);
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

TEST(VisualScriptFunctionNodeTest, StepHandsTheArgumentsOut) {
    Ref<VisualScriptFunction> node = make<VisualScriptFunction>();
    node->set("argument_count", 2);
    Stepper s(node.ptr(), {7, "seven", 99}, 3);
    s.outputs[2] = "untouched";
    EXPECT_EQ(s.working_memory_size(), 0);
    EXPECT_EQ(s.step(), 0);
    EXPECT_EQ(int(s.outputs[0]), 7);
    EXPECT_EQ(String(s.outputs[1]), "seven");
    // The count is the one of the instance's making: the interpreter sized its arrays by it.
    node->set("argument_count", 3);
    EXPECT_EQ(s.step(), 0);
    EXPECT_EQ(String(s.outputs[2]), "untouched");
}

} // namespace
