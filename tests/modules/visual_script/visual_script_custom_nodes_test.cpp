/*
 * Drives custom and sub-call nodes whose behaviour comes from a small script compiled inside the
 * test. The script is attached to the node, the node is asked for its ports and texts, and a
 * Stepper then runs one instance with given inputs and exposes outputs, memory and errors. The
 * fixture supplies the message queue, because a custom node announces changed ports through it and
 * not at once. What a script returns is treated as unreliable: bad step results become call
 * errors, and excessive counts are cut to limits.
 */
#include "modules/visual_script/visual_script_nodes.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "tests/modules/visual_script/node_stepper.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;

// Custom and sub-call nodes take everything from a script attached to the node itself.
class VisualScriptCustomNodesTest : public VXScriptRuntimeTest {
protected:
    // Set just when the fixture made the queue, so that a queue owned by someone else is not
    // deleted.
    MessageQueue *owned_queue = nullptr;

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        if (!MessageQueue::get_singleton()) {
            owned_queue = memnew(MessageQueue);
        }
        // The compiled scripts name these two classes in their extends lines.
        ClassDB::register_class<VisualScriptCustomNode>();
        ClassDB::register_class<VisualScriptSubCall>();
    }
    void TearDown() override {
        // A test may attach a script and end without flushing, as the bounds test does; the
        // waiting announcement is worked off before the queue can be deleted.
        MessageQueue::get_singleton()->flush();
        if (owned_queue) {
            memdelete(owned_queue);
        }
        VXScriptRuntimeTest::TearDown();
    }
};

TEST_F(VisualScriptCustomNodesTest, ACustomNodeWithoutAScriptIsEmpty) {
    Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
    EXPECT_EQ(node->get_output_sequence_port_count(), 0);
    EXPECT_FALSE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_output_value_port_count(), 0);
    EXPECT_EQ(node->get_caption(), "CustomNode");
    EXPECT_EQ(node->get_text(), "");
    EXPECT_EQ(node->get_category(), "Custom");
    // Without a script a custom node steps as a harmless no-op and reports CALL_OK, unlike a
    // sub-call node, which reports an error.
    Stepper step(node.ptr(), {}, 0);
    EXPECT_EQ(step.working_memory_size(), 0);
    EXPECT_EQ(step.step(), 0);
    EXPECT_EQ(step.error.error, Variant::CallError::CALL_OK);
}

TEST_F(VisualScriptCustomNodesTest, TheScriptDescribesPortsAndSteps) {
    // The first input of _step picks the outcome: a string is returned as an error, a negative
    // number returns null, 0 shrinks the outputs array to one element before writing, and a
    // positive number takes the plain path.
    Ref<VXScript> script = compile("extends VisualScriptCustomNode\n"
                                   "func _get_caption():\n    return \"Adder\"\n"
                                   "func _has_input_sequence_port():\n    return true\n"
                                   "func _get_output_sequence_port_count():\n    return 1\n"
                                   "func _get_input_value_port_count():\n    return 2\n"
                                   "func _get_output_value_port_count():\n    return 3\n"
                                   "func _get_output_value_port_name(i):\n    return \"o\" + str(i)\n"
                                   "func _get_output_value_port_type(i):\n    return TYPE_INT\n"
                                   "func _get_working_memory_size():\n    return 1\n"
                                   "func _step(inputs, outputs, start_mode, memory):\n"
                                   "    if typeof(inputs[0]) == TYPE_STRING:\n        return inputs[0]\n"
                                   "    if inputs[0] < 0:\n        return null\n"
                                   "    if inputs[0] == 0:\n        outputs.resize(1)\n"
                                   "    outputs[0] = inputs[0] + inputs[1]\n"
                                   "    memory[0] = 7\n"
                                   "    return 2 | STEP_PUSH_STACK_BIT\n");
    ASSERT_TRUE(script.is_valid());
    Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
    PortsChanged changed(node.ptr());
    node->set_script(Variant(script.ptr()));
    EXPECT_EQ(changed.count(), 0); // the new ports are announced once the queue is flushed
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(node->get_caption(), "Adder");
    EXPECT_TRUE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_input_value_port_count(), 2);
    EXPECT_EQ(node->get_output_value_port_info(2).name, "o2");
    EXPECT_EQ(node->get_output_value_port_info(2).type, Variant::INT);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::NIL);

    // Inputs 2 and 3 take the plain path: 2 + 3 = 5 goes to output 0, 7 to memory, and the
    // returned number keeps its stack bit.
    Stepper step(node.ptr(), {2, 3}, 3);
    EXPECT_EQ(step.working_memory_size(), 1);
    step.outputs[2] = "kept?";
    EXPECT_EQ(step.step(), 2 | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT);
    EXPECT_EQ(step.outputs[0], Variant(5));
    EXPECT_EQ(step.outputs[2].get_type(), Variant::NIL); // the outputs array starts with nils
    EXPECT_EQ(step.memory[0], Variant(7));

    // With 0 as first input the script cuts the array to one element. Slots beyond the returned
    // array are not written back, so slot 2 keeps its text.
    Stepper shrunk(node.ptr(), {0, 3}, 3);
    shrunk.outputs[2] = "kept";
    EXPECT_EQ(shrunk.step(), 2 | VisualScriptNodeInstance::STEP_PUSH_STACK_BIT);
    EXPECT_EQ(shrunk.outputs[2], Variant("kept"));

    // A returned string turns into the error text, and the step itself gives 0.
    Stepper text(node.ptr(), {"custom failure", 0}, 3);
    EXPECT_EQ(text.step(), 0);
    EXPECT_EQ(text.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text.error_text, "custom failure");

    // Null is neither an integer nor a string, so a fixed message takes the place of the script's
    // own.
    Stepper nil(node.ptr(), {-1, 0}, 3);
    EXPECT_EQ(nil.step(), 0);
    EXPECT_EQ(nil.error_text, "Invalid return value from _step(), must be integer (seq out), or string (error).");
}

TEST_F(VisualScriptCustomNodesTest, CountsAScriptReportsAreBounded) {
    Ref<VXScript> script = compile("extends VisualScriptCustomNode\n"
                                   "func _get_input_value_port_count():\n    return -5\n"
                                   "func _get_output_value_port_count():\n    return 100000000\n"
                                   "func _get_output_value_port_type(i):\n    return 99\n"
                                   "func _get_working_memory_size():\n    return 1 << 40\n");
    ASSERT_TRUE(script.is_valid());
    Ref<VisualScriptCustomNode> node = make<VisualScriptCustomNode>();
    node->set_script(Variant(script.ptr()));
    // Counts the reports for the three values out of range: -5 becomes 0, 100000000 becomes 256,
    // and 1 << 40 becomes MAX_WORKING_MEMORY.
    ReportCounter reports;
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_output_value_port_count(), 256);
    {
        // A counter of its own ties the single expected report to this one call; the type 99 falls
        // back to nil.
        ReportCounter type_reports;
        EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::NIL);
        ASSERT_EQ(type_reports.count(), 1);
        EXPECT_EQ(type_reports.last().error,
                  "The script reports port type 99 from _get_output_value_port_type; a port type lies in 0 to 26.");
    }
    Stepper step(node.ptr(), {}, 256);
    EXPECT_EQ(step.working_memory_size(), VisualScriptCustomNode::MAX_WORKING_MEMORY);
    // A lower bound, one for each corrected count, so asking for a count more than once does no
    // harm.
    EXPECT_GE(reports.count(), 3);
}

TEST_F(VisualScriptCustomNodesTest, SubCallRunsTheScriptsSubcall) {
    Ref<VisualScriptSubCall> node = make<VisualScriptSubCall>();
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_caption(), "SubCall");
    EXPECT_EQ(node->get_text(), "");
    // Without a script there is no _subcall to run; the step still returns 0, and the failure
    // shows in the error text.
    Stepper none(node.ptr(), {}, 1);
    EXPECT_EQ(none.step(), 0);
    EXPECT_EQ(none.error_text, "Node requires a script with a _subcall(<args>) method to work.");

    Ref<VXScript> script = compile("extends VisualScriptSubCall\n"
                                   "func _subcall(a, b):\n    return a * b\n");
    ASSERT_TRUE(script.is_valid());
    node->set_script(Variant(script.ptr()));
    // The port count follows the two parameters of _subcall; the script declares no count itself.
    EXPECT_EQ(node->get_input_value_port_count(), 2);
    EXPECT_EQ(node->get_text(), "VXScript"); // no name and no file of its own: the class
    script->set_path("res://scripts/multiply.vx");
    EXPECT_EQ(node->get_text(), "multiply.vx");
    // A name of its own wins over the file name, which in turn won over the class name.
    script->set_name("Multiplier");
    EXPECT_EQ(node->get_text(), "Multiplier");
    // The inputs arrive as a and b in port order, and the returned 6 * 7 = 42 lands in the single
    // output.
    Stepper step(node.ptr(), {6, 7}, 1);
    EXPECT_EQ(step.step(), 0);
    EXPECT_EQ(step.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(step.outputs[0], Variant(42));
}

} // namespace
