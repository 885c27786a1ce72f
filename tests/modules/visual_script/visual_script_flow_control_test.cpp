/*
 * Checks the visual-script flow-control nodes at three levels. The first tests drive one node by
 * hand through a Stepper, comparing the output port it picks, its outputs and its working memory.
 * The graph tests wire nodes into small programs with GraphBuilder and run them with GraphRun, so
 * that loops, branches and returns must work together. The last test saves a script as text, loads
 * it back and compares the settings; it swaps process-wide file access and type registration, and
 * puts them back in a fixed order. A step result is a port number, with PUSH added when the node
 * wants to be entered again after that branch ends.
 */
#include "modules/visual_script/visual_script_flow_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/visual_script/node_stepper.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;

// -- Ports and texts -----------------------------------------------------------------------------------

TEST(VisualScriptFlowControlTest, PortsAndTextsOfEachNode) {
    // What a newly made node should report about itself. sequence_texts needs at least
    // sequence_outputs entries, because the loop below indexes it up to that count.
    struct Row {
        Ref<VisualScriptNode> node;
        int sequence_outputs;
        std::vector<std::string> sequence_texts;
        std::vector<std::pair<Variant::Type, std::string>> inputs;
        std::vector<std::pair<Variant::Type, std::string>> outputs;
        const char *caption;
        const char *text;
    };
    // Kept outside the table because it needs a name, which a Return shows as its text, and
    // because it is looked at again after the loop.
    Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
    ret->set_name("leave");
    const Row rows[] = {
        {ret, 0, {}, {}, {}, "Return", "leave"},
        {make<VisualScriptCondition>(), 3, {"true", "false", "done"}, {{Variant::BOOL, "cond"}}, {}, "Condition",
         "if (cond) is:"},
        {make<VisualScriptWhile>(), 2, {"repeat", "exit"}, {{Variant::BOOL, "cond"}}, {}, "While", "while (cond):"},
        {make<VisualScriptIterator>(), 2, {"each", "exit"}, {{Variant::NIL, "input"}}, {{Variant::NIL, "elem"}},
         "Iterator", "for (elem) in (input):"},
        {make<VisualScriptSequence>(), 1, {"1"}, {}, {{Variant::INT, "current"}}, "Sequence", "in order:"},
        {make<VisualScriptSwitch>(), 1, {"done"}, {{Variant::NIL, "input"}}, {}, "Switch", "'input' is:"},
    };
    for (const Row &row : rows) {
        const Ref<VisualScriptNode> &node = row.node;
        SCOPED_TRACE(row.caption);
        EXPECT_TRUE(node->has_input_sequence_port());
        EXPECT_EQ(node->get_category(), "flow_control");
        EXPECT_EQ(node->get_caption(), row.caption);
        EXPECT_EQ(node->get_text(), row.text);
        // An ASSERT, so that a wrong count stops the test before the loop asks the node for ports
        // it does not have. The two counts below are guarded in the same way.
        ASSERT_EQ(node->get_output_sequence_port_count(), row.sequence_outputs);
        for (int i = 0; i < row.sequence_outputs; i++) {
            EXPECT_EQ(node->get_output_sequence_port_text(i), row.sequence_texts[i].c_str());
        }
        ASSERT_EQ(node->get_input_value_port_count(), int(row.inputs.size()));
        for (size_t i = 0; i < row.inputs.size(); i++) {
            EXPECT_EQ(node->get_input_value_port_info(int(i)).type, row.inputs[i].first);
            EXPECT_EQ(node->get_input_value_port_info(int(i)).name, row.inputs[i].second.c_str());
        }
        ASSERT_EQ(node->get_output_value_port_count(), int(row.outputs.size()));
        for (size_t i = 0; i < row.outputs.size(); i++) {
            EXPECT_EQ(node->get_output_value_port_info(int(i)).type, row.outputs[i].first);
            EXPECT_EQ(node->get_output_value_port_info(int(i)).name, row.outputs[i].second.c_str());
        }
        // Comparing two bools checks both directions: the Switch must say true and the other five
        // must say false.
        EXPECT_EQ(node->mixes_input_and_sequence_ports(), node->is_class("VisualScriptSwitch"));
    }
    // A port kind a node lacks is described as empty; the index is not looked at.
    const PropertyInfo none = rows[1].node->get_output_value_port_info(5);
    // rows[1] is the Condition, which has no output values at all, so 5 is far outside its range
    // and still gives a plain default description.
    EXPECT_EQ(none.type, Variant::NIL);
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.usage, uint32_t(PROPERTY_USAGE_DEFAULT));
    // The Return describes "result" whether or not the port exists.
    EXPECT_EQ(ret->get_input_value_port_info(0).name, "result");
}

// -- Return --------------------------------------------------------------------------------------------

TEST(VisualScriptFlowControlTest, ReturnSettingsNotifyOnlyOnChange) {
    Ref<VisualScriptReturn> node = make<VisualScriptReturn>();
    PortsChanged changed(node.ptr());
    // Four sets give two notices. The first of each pair changes the stored value, since a new
    // Return has no value port; the second repeats it and must stay silent.
    node->set("return_enabled", true);
    node->set("return_enabled", true);
    node->set("return_type", int(Variant::INT));
    node->set("return_type", int(Variant::INT));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::INT);
    EXPECT_EQ(property_names(node.ptr()), (std::vector<std::string>{"return_enabled", "return_type"}));

    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "return_type") {
            // An enum hint maps a stored number to the name at that position, so the list has to
            // follow the order of Variant::Type, with "Any" in the place of NIL. Checking both
            // ends catches a list that is shifted or cut short.
            EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
            EXPECT_TRUE(E->get().hint_string.begins_with("Any,bool,int,float,String,Vector2,"));
            EXPECT_TRUE(E->get().hint_string.ends_with(",PoolVector3Array,PoolColorArray"));
        }
    }
}

// The value to return travels through slot 0 of the working memory: the step copies input 0 there
// and answers with the exit bit.
TEST(VisualScriptFlowControlTest, ReturnKeepsItsValueInWorkingMemory) {
    Ref<VisualScriptReturn> node = make<VisualScriptReturn>();
    node->set_enable_return_value(true);
    Stepper with_value(node.ptr(), {42});
    ASSERT_EQ(with_value.working_memory_size(), 1);
    EXPECT_EQ(with_value.step(), int(Instance::STEP_EXIT_FUNCTION_BIT));
    EXPECT_EQ(int(with_value.memory[0]), 42);

    node->set_enable_return_value(false);
    Stepper without(node.ptr(), {});
    // The slot is filled with 7 first, so the NIL found afterwards shows that the step cleared it
    // and did not just leave it untouched.
    without.memory[0] = 7;
    // A plain 0 carries no exit bit; with no value to return, the node merely names port 0.
    EXPECT_EQ(without.step(), 0);
    EXPECT_EQ(without.memory[0].get_type(), Variant::NIL);

    // The instance made while the value was on keeps returning it.
    EXPECT_EQ(with_value.step(), int(Instance::STEP_EXIT_FUNCTION_BIT));
}

// -- Condition and While -------------------------------------------------------------------------------

TEST(VisualScriptFlowControlTest, ConditionBranchesOnTruthThenGoesOnWithDone) {
    Ref<VisualScriptCondition> node = make<VisualScriptCondition>();
    // Port 0 is "true" and port 1 is "false". Containers count by whether they hold anything, so
    // an Array holding a single 0 is true, while an empty one is false. 0.5 is true although it
    // would become 0 as an int.
    const struct {
        Variant cond;
        int port;
    } cases[] = {
        {"false", 0}, // a non-empty String is true, whatever it says
        {Array(), 1}, {true, 0}, {0, 1}, {0.5, 0}, {Variant(), 1}, {Vector2(), 1}, {array_of({0}), 0},
    };
    for (const auto &c : cases) {
        Stepper s(node.ptr(), {c.cond});
        EXPECT_EQ(s.step(), c.port | PUSH) << String(c.cond).utf8().get_data();
        // Whichever branch ran, coming back leads to port 2, "done", without PUSH, so the
        // Condition is finished after that.
        EXPECT_EQ(s.step(CONTINUE), 2);
    }
}

// Both a fresh call and a CONTINUE evaluate the condition again, because a loop body may have
// changed it in between.
TEST(VisualScriptFlowControlTest, WhileReadsItsConditionOnEveryEntry) {
    Ref<VisualScriptWhile> node = make<VisualScriptWhile>();
    Stepper s(node.ptr(), {true});
    EXPECT_EQ(s.step(), 0 | PUSH);
    EXPECT_EQ(s.step(CONTINUE), 0 | PUSH);
    // The input changes while the loop is under way. The next entry must see it and take port 1,
    // "exit", without PUSH, which ends the loop.
    s.inputs[0] = false;
    EXPECT_EQ(s.step(CONTINUE), 1);
    EXPECT_EQ(s.step(), 1);
}

// -- Iterator ------------------------------------------------------------------------------------------

TEST(VisualScriptFlowControlTest, IteratorWalksEveryElementThenExits) {
    Ref<VisualScriptIterator> node = make<VisualScriptIterator>();
    // The third argument is 1 in the tests that read outputs[0]; here that output carries the
    // current element.
    Stepper s(node.ptr(), {array_of({"a", 2, 3.5})}, 1);
    ASSERT_EQ(s.working_memory_size(), 2);
    EXPECT_EQ(s.step(), 0 | PUSH);
    EXPECT_EQ(String(s.outputs[0]), "a");
    EXPECT_EQ(s.step(CONTINUE), 0 | PUSH);
    EXPECT_EQ(int(s.outputs[0]), 2);
    EXPECT_EQ(s.step(CONTINUE), 0 | PUSH);
    EXPECT_EQ(double(s.outputs[0]), 3.5);
    // Three elements take three pushed entries; the fourth finds nothing left and leaves through
    // "exit".
    EXPECT_EQ(s.step(CONTINUE), 1);
    EXPECT_EQ(s.error.error, Variant::CallError::CALL_OK);

    Stepper empty(node.ptr(), {Array()}, 1);
    EXPECT_EQ(empty.step(), 1);
    // With no element to hand out, the first entry exits at once and the output is never written.
    EXPECT_EQ(empty.outputs[0].get_type(), Variant::NIL);

    // An int counts from 0 up to below itself.
    Stepper count(node.ptr(), {2}, 1);
    EXPECT_EQ(count.step(), 0 | PUSH);
    EXPECT_EQ(int(count.outputs[0]), 0);
    EXPECT_EQ(count.step(CONTINUE), 0 | PUSH);
    EXPECT_EQ(int(count.outputs[0]), 1);
    EXPECT_EQ(count.step(CONTINUE), 1);
}

TEST(VisualScriptFlowControlTest, IteratorRefusesAValueThatCannotBeIterated) {
    Ref<VisualScriptIterator> node = make<VisualScriptIterator>();
    Stepper s(node.ptr(), {true}, 1);
    // 0 is also the number of the "each" port, so the result alone does not reveal the failure; it
    // has to be read from s.error. A bool is refused even though an int is accepted as a count.
    EXPECT_EQ(s.step(), 0);
    EXPECT_EQ(s.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(s.error_text, "Input type not iterable: bool");
}

// -- Sequence ------------------------------------------------------------------------------------------

TEST(VisualScriptFlowControlTest, SequenceRunsItsOutputsInOrder) {
    Ref<VisualScriptSequence> node = make<VisualScriptSequence>();
    Stepper one(node.ptr(), {}, 1);
    // The last output goes out without PUSH, as there is nothing to come back for. With one step,
    // the first output is already the last.
    EXPECT_EQ(one.step(), 0);
    EXPECT_EQ(int(one.outputs[0]), 0);

    {
        // The inner block limits how long this counter lives. Both calls ask for 3 steps, once by
        // property and once by setter, and the second changes nothing.
        PortsChanged changed(node.ptr());
        node->set("steps", 3);
        node->set_steps(3);
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(node->get_output_sequence_port_count(), 3);
    EXPECT_EQ(node->get_output_sequence_port_text(2), "3");
    Stepper three(node.ptr(), {}, 1);
    ASSERT_EQ(three.working_memory_size(), 1);
    // With three steps the results run 0 | PUSH, 1 | PUSH, 2, and "current" holds the same number
    // as the port taken. The port texts count from 1 instead, so port 2 reads "3".
    EXPECT_EQ(three.step(), 0 | PUSH);
    EXPECT_EQ(int(three.outputs[0]), 0);
    EXPECT_EQ(three.step(CONTINUE), 1 | PUSH);
    EXPECT_EQ(int(three.outputs[0]), 1);
    EXPECT_EQ(three.step(CONTINUE), 2);
    EXPECT_EQ(int(three.outputs[0]), 2);
    // A new call starts over.
    EXPECT_EQ(three.step(), 0 | PUSH);

    // The instance made with one step keeps it.
    EXPECT_EQ(one.step(), 0);

    // Created just before the bad call, so it counts that report alone. A count below 1 is refused
    // and the earlier 3 remains.
    ReportCounter reports;
    node->set_steps(0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_steps < 1\" is true.");
    EXPECT_EQ(node->get_steps(), 3);
}

// -- Switch --------------------------------------------------------------------------------------------

TEST(VisualScriptFlowControlTest, SwitchCasesAreDynamicProperties) {
    Ref<VisualScriptSwitch> node = make<VisualScriptSwitch>();
    PortsChanged changed(node.ptr());
    node->set("case_count", 2);
    EXPECT_EQ(changed.count(), 1);
    // The property list grows with the count: one "case/N" entry per case, numbered from 0.
    EXPECT_EQ(property_names(node.ptr()), (std::vector<std::string>{"case_count", "case/0", "case/1"}));
    // Two cases and the input make three value ports, and two cases and "done" make three sequence
    // ports. Both extras come last, so their index equals the number of cases and moves when that
    // number changes.
    EXPECT_EQ(node->get_input_value_port_count(), 3);
    EXPECT_EQ(node->get_output_sequence_port_count(), 3);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::NIL);
    EXPECT_EQ(node->get_input_value_port_info(0).name, " =");
    EXPECT_EQ(node->get_input_value_port_info(2).name, "input");
    EXPECT_EQ(node->get_output_sequence_port_text(0), "");
    EXPECT_EQ(node->get_output_sequence_port_text(2), "done");

    // The type of a case is also the type of its value port, so changing it has to send a notice.
    node->set("case/1", int(Variant::STRING));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(int(node->get("case/1")), int(Variant::STRING));
    EXPECT_EQ(node->get_input_value_port_info(1).type, Variant::STRING);

    ReportCounter reports;
    bool valid = true;
    // With two cases the valid indexes are 0 and 1, so 2 is the first one past the end. The
    // refused set must clear valid and must not send a notice, which the final count of 3
    // confirms.
    node->set("case/2", 1, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.error(0), "Index idx = 2 is out of bounds (case_values.size() = 2).");
    EXPECT_EQ(reports.reports()[0].function, "_set");
    (void)node->get("case/-1", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.reports()[1].function, "_get");
    // A negative count is refused by the resize; the cases stay, the notice goes out all the same.
    node->set("case_count", -1, &valid);
    // valid stays true because the property name was recognised; the refusal shows up in the third
    // report and in the unchanged count.
    EXPECT_TRUE(valid);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(int(node->get("case_count")), 2);
    // The three notices come from setting the count to 2, setting the type of case 1, and the
    // refused -1.
    EXPECT_EQ(changed.count(), 3);
}

// Checks the largest accepted count and the first refused one for both nodes whose port number can
// be set.
TEST(VisualScriptFlowControlTest, PortCountsStayWithinWhatConnectionsCanName) {
    ReportCounter reports;
    Ref<VisualScriptSwitch> choice = make<VisualScriptSwitch>();
    choice->set("case_count", 255); // 255 cases and "input": 256 value ports
    EXPECT_EQ(choice->get_input_value_port_count(), 256);
    choice->set("case_count", 256);
    // The low 32 bits of this number are all zero, so cutting it down to an int unchecked would
    // give 0 cases. The 255 below shows that it was refused instead.
    choice->set("case_count", int64_t(1) << 40);
    EXPECT_EQ(int(choice->get("case_count")), 255);

    Ref<VisualScriptSequence> sequence = make<VisualScriptSequence>();
    // 65536 outputs are numbered 0 to 65535, the whole range of 16 bits; one more would need a
    // wider number.
    sequence->set_steps(65536);
    sequence->set_steps(65537);
    EXPECT_EQ(sequence->get_steps(), 65536);
    // One report for each refusal: 256 cases, 1 << 40 cases and 65537 steps.
    EXPECT_EQ(reports.count(), 3);
}

TEST(VisualScriptFlowControlTest, SwitchTakesTheFirstEqualCaseOfTheSameType) {
    Ref<VisualScriptSwitch> node = make<VisualScriptSwitch>();
    Stepper none(node.ptr(), {"x"});
    // With no cases "done" is port 0 and the input is value port 0, so the 0 means that nothing
    // matched, not that a case was taken.
    EXPECT_EQ(none.step(), 0);

    node->set("case_count", 3);
    // A matching case gives its own port with PUSH; no match gives 3, which is "done" after three
    // cases. In the first row cases 1 and 2 both equal the input 2, and the lower one wins. A null
    // case matches a null input.
    const struct {
        std::vector<Variant> inputs; // three cases, then the input
        int result;
    } cases[] = {
        {{1, 2, 2, 2}, 1 | PUSH},     // the first of two equal cases
        {{1, 2, 3, 3.0}, 3},          // an int case does not match a float input
        {{"a", Variant(), "b", "b"}, 2 | PUSH},
        {{1, 2, 3, 4}, 3},
        {{Variant(), 1, 2, Variant()}, 0 | PUSH},
    };
    for (const auto &c : cases) {
        Stepper s(node.ptr(), c.inputs);
        EXPECT_EQ(s.step(), c.result);
        // Coming back gives "done" in every row, also where the first step had already chosen it.
        EXPECT_EQ(s.step(CONTINUE), 3);
    }
}

} // namespace

// -- Graphs --------------------------------------------------------------------------------------------

TEST(VisualScriptFlowGraphTest, WhileLoopSumsOneToTen) {
    // i = 1; sum = 0; while i <= 10: sum = sum + i; i = i + 1. return sum
    GraphBuilder g;
    g.entry(1);
    g.assign(2, "i", 1);
    g.assign(3, "sum", 0);
    g.add<VisualScriptWhile>(4);
    // The constant 10 sits on the right operand as a default value, while the left operand is
    // wired to the local "i" below.
    g.op(5, Variant::OP_LESS_EQUAL)->set_default_input_value(1, 10);
    g.local(6, "i");
    // No value is given here, unlike in nodes 2 and 3, because it arrives over the data connection
    // from node 8.
    g.assign(7, "sum");
    g.op(8, Variant::OP_ADD);
    g.local(9, "sum");
    g.local(10, "i");
    g.assign(11, "i");
    g.op(12, Variant::OP_ADD)->set_default_input_value(1, 1);
    g.local(13, "i");
    g.returns(14);
    g.local(15, "sum");
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    g.seq(3, 0, 4);
    g.seq(4, 0, 7);
    // Nothing leads from node 11 back to the While: when the body runs out, control returns to the
    // node that was pushed. Adding to sum must come before raising i; the other way round the loop
    // would add 2 to 11 and give 65.
    g.seq(7, 0, 11);
    g.seq(4, 1, 14);
    // Data connections run from the source node and its port to the target node and its port. This
    // pair feeds i into the comparison and the comparison into the While's condition.
    g.data(6, 0, 5, 0);
    g.data(5, 0, 4, 0);
    g.data(9, 0, 8, 0);
    g.data(10, 0, 8, 1);
    g.data(8, 0, 7, 0);
    g.data(13, 0, 12, 0);
    g.data(12, 0, 11, 0);
    g.data(15, 0, 14, 0);

    ReportCounter reports;
    GraphRun run(g);
    const Variant sum = run.call();
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(sum.get_type(), Variant::INT);
    EXPECT_EQ(int64_t(sum), 55);
    EXPECT_EQ(int64_t(run.call()), 55); // the locals start over
    EXPECT_EQ(reports.count(), 0);
}

// Nests one pushed node inside another: the end of a branch must return to the Condition first,
// and the end of its "done" path to the While.
TEST(VisualScriptFlowGraphTest, ConditionInsideALoopSumsTheEvenNumbers) {
    // i = 1; even = 0; while i <= 10: (if i % 2 == 0: even = even + i); i = i + 1. return even
    GraphBuilder g;
    g.entry(1);
    g.assign(2, "i", 1);
    g.assign(3, "even", 0);
    g.add<VisualScriptWhile>(4);
    g.op(5, Variant::OP_LESS_EQUAL)->set_default_input_value(1, 10);
    g.local(6, "i");
    g.add<VisualScriptCondition>(7);
    g.op(8, Variant::OP_EQUAL)->set_default_input_value(1, 0);
    g.op(9, Variant::OP_MODULE)->set_default_input_value(1, 2);
    g.local(10, "i");
    g.assign(11, "even");
    g.op(12, Variant::OP_ADD);
    g.local(13, "even");
    g.local(14, "i");
    g.assign(15, "i");
    g.op(16, Variant::OP_ADD)->set_default_input_value(1, 1);
    g.local(17, "i");
    g.returns(18);
    g.local(19, "even");
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    g.seq(3, 0, 4);
    g.seq(4, 0, 7);
    g.seq(7, 0, 11);
    // Raising i hangs on "done", which is reached for odd and even numbers alike. Port 1, "false",
    // is left unconnected and must not end the loop. If the step hung on "true", i would stay at 1
    // for ever.
    g.seq(7, 2, 15);
    g.seq(4, 1, 18);
    g.data(6, 0, 5, 0);
    g.data(5, 0, 4, 0);
    // Nodes 10, 9 and 8 form i % 2 == 0 for the Condition.
    g.data(10, 0, 9, 0);
    g.data(9, 0, 8, 0);
    g.data(8, 0, 7, 0);
    g.data(13, 0, 12, 0);
    g.data(14, 0, 12, 1);
    g.data(12, 0, 11, 0);
    g.data(17, 0, 16, 0);
    g.data(16, 0, 15, 0);
    g.data(19, 0, 18, 0);

    ReportCounter reports;
    GraphRun run(g);
    // 2 + 4 + 6 + 8 + 10 = 30.
    EXPECT_EQ(int64_t(run.call()), 30);
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
}

TEST(VisualScriptFlowGraphTest, SwitchRunsTheMatchingCaseThenDone) {
    // match x: 1 -> "one"; "two" -> "two"; null -> "nil". return r (null when nothing matched)
    GraphBuilder g;
    g.entry(1, 1);
    Ref<VisualScriptSwitch> choice = g.add<VisualScriptSwitch>(2);
    // The count has to come first, since "case/0" and "case/1" exist only once there are cases
    // with those indexes. Case 2 gets neither type nor value, so it stands for null.
    choice->set("case_count", 3);
    choice->set("case/0", int(Variant::INT));
    choice->set("case/1", int(Variant::STRING));
    choice->set_default_input_value(0, 1);
    choice->set_default_input_value(1, "two");
    g.assign(3, "r", "one");
    g.assign(4, "r", "two");
    g.assign(5, "r", "nil");
    g.returns(6);
    g.local(7, "r");
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    g.seq(2, 1, 4);
    g.seq(2, 2, 5);
    g.seq(2, 3, 6);
    // The function's one argument goes to value port 3, the input, which follows the three cases.
    g.data(1, 0, 2, 3);
    g.data(7, 0, 6, 0);

    ReportCounter reports;
    GraphRun run(g);
    EXPECT_EQ(String(run.call({1})), "one");
    EXPECT_EQ(String(run.call({"two"})), "two");
    EXPECT_EQ(String(run.call({Variant()})), "nil");
    EXPECT_EQ(run.call({1.0}).get_type(), Variant::NIL); // a float is no int case
    // 2 is an int like case 0 but not equal to it. The run goes straight to "done", and "r" must
    // read as null, not as the text left by an earlier call.
    EXPECT_EQ(run.call({2}).get_type(), Variant::NIL);
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
}

TEST(VisualScriptFlowGraphTest, SequenceRunsEachOutputInOrder) {
    // log = ""; in order: log = log .. current (three times); then return log
    GraphBuilder g;
    g.entry(1);
    g.assign(2, "log", "");
    // Three outputs append to the log and the fourth leads to the Return.
    g.add<VisualScriptSequence>(3)->set_steps(4);
    g.assign(4, "log");
    g.op(5, Variant::OP_STRING_CONCAT);
    g.local(6, "log");
    g.returns(7);
    g.local(8, "log");
    g.seq(1, 0, 2);
    g.seq(2, 0, 3);
    for (int port = 0; port < 3; port++) {
        // All three outputs enter the same assignment, so its data inputs have to be evaluated
        // anew on each visit. "current" is then 0, 1 and 2, which builds "012".
        g.seq(3, port, 4);
    }
    g.seq(3, 3, 7);
    g.data(6, 0, 5, 0);
    g.data(3, 0, 5, 1);
    g.data(5, 0, 4, 0);
    g.data(8, 0, 7, 0);

    ReportCounter reports;
    GraphRun run(g);
    EXPECT_EQ(String(run.call()), "012");
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
}

TEST(VisualScriptFlowGraphTest, AReturnWithoutValueEndsTheFunctionWithNil) {
    GraphBuilder g;
    g.entry(1);
    g.add<VisualScriptReturn>(2);
    // No connection leads to this node, so its text could come back only if the run went on past
    // node 2.
    g.returns(3)->set_default_input_value(0, "not reached");
    g.seq(1, 0, 2);
    GraphRun run(g);
    EXPECT_EQ(run.call().get_type(), Variant::NIL);
    EXPECT_EQ(run.error.error, Variant::CallError::CALL_OK);
}

// -- Stored form ---------------------------------------------------------------------------------------

#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/resources/resource_format_text.h"
#include <unistd.h>

namespace {

using namespace vs_test;

// Drives the text loader directly, one poll at a time, and returns null if it cannot start. A poll
// answers OK while there is more to read and something else at the end or on an error; the limit
// of 1000 keeps a loader that never finishes from hanging the test.
Ref<Resource> load_text(const String &p_path) {
    Ref<ResourceFormatLoaderText> loader;
    loader.instance();
    Ref<ResourceInteractiveLoader> steps = loader->load_interactive(p_path, p_path);
    if (steps.is_null()) {
        return Ref<Resource>();
    }
    for (int i = 0; i < 1000 && steps->poll() == OK; i++) {
    }
    return steps->get_resource();
}

TEST(VisualScriptFlowControlTest, SettingsRoundTripThroughTheTextFormat) {
    // Settings are created only if none exist yet, and the pointer stays null otherwise, so the
    // end of the test deletes nothing it did not make.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    register_visual_script_types(); // the loader makes the nodes by class name
    // The current factories are remembered before the Unix ones replace them, because they are
    // shared by the whole process and later tests may rely on them.
    const FileAccess::CreateFunc saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
    const DirAccess::CreateFunc saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    // A writable array, since mkdtemp writes the final name over the X characters.
    char folder[] = "/tmp/vexel_vs_flow_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/flow.tres";
    const String path = String(file.c_str());
    // A failed ASSERT returns from the function it stands in. Inside this lambda it leaves just
    // the lambda, so the clean-up after it still runs. The script and its nodes are also released
    // here, before their types are unregistered.
    [&] {
        Ref<VisualScript> script;
        script.instance();
        script->add_function("run");
        Ref<VisualScriptFunction> entry = make<VisualScriptFunction>();
        // The count comes before the settings of argument 2, which need that argument to exist.
        // Property names count arguments from 1 and the getters from 0, so "argument_2" comes back
        // as index 1.
        entry->set("argument_count", 2);
        entry->set("argument_2/type", int(Variant::REAL));
        entry->set("argument_2/name", "speed");
        entry->set("stack/stackless", true);
        entry->set("rpc/mode", 5);
        entry->set("sequenced/sequenced", false);
        Ref<VisualScriptSequence> sequence = make<VisualScriptSequence>();
        // The settings here differ from those of a new node, which has one step, no cases and no
        // return value, so a setting lost on the way cannot pass unnoticed.
        sequence->set_steps(4);
        Ref<VisualScriptSwitch> choice = make<VisualScriptSwitch>();
        choice->set("case_count", 2);
        choice->set("case/1", int(Variant::STRING));
        Ref<VisualScriptReturn> ret = make<VisualScriptReturn>();
        ret->set_enable_return_value(true);
        ret->set_return_type(Variant::INT);
        script->add_node("run", 1, entry);
        script->add_node("run", 2, sequence);
        script->add_node("run", 3, choice);
        script->add_node("run", 4, ret);
        // These three have no settings of their own in this test; what is checked is that each
        // comes back as the right class.
        script->add_node("run", 5, make<VisualScriptCondition>());
        script->add_node("run", 6, make<VisualScriptWhile>());
        script->add_node("run", 7, make<VisualScriptIterator>());

        ResourceFormatSaverTextInstance saver;
        ASSERT_EQ(saver.save(path, script), OK);
        Ref<VisualScript> loaded = load_text(path);
        ASSERT_TRUE(loaded.is_valid());
        Ref<VisualScriptFunction> entry_back = loaded->get_node("run", 1);
        ASSERT_TRUE(entry_back.is_valid());
        EXPECT_EQ(entry_back->get_argument_count(), 2);
        // This argument was never named, so it must come back with its default name.
        EXPECT_EQ(entry_back->get_argument_name(0), "arg1");
        EXPECT_EQ(entry_back->get_argument_name(1), "speed");
        EXPECT_EQ(entry_back->get_argument_type(1), Variant::REAL);
        EXPECT_TRUE(entry_back->is_stack_less());
        EXPECT_EQ(entry_back->get_rpc_mode(), 5);
        EXPECT_FALSE(entry_back->is_sequenced());
        Ref<VisualScriptSequence> sequence_back = loaded->get_node("run", 2);
        ASSERT_TRUE(sequence_back.is_valid());
        EXPECT_EQ(sequence_back->get_steps(), 4);
        Ref<VisualScriptSwitch> choice_back = loaded->get_node("run", 3);
        ASSERT_TRUE(choice_back.is_valid());
        // Two cases and the input. Finding the String type on case 1 as well means the count was
        // restored before the type was applied.
        EXPECT_EQ(choice_back->get_input_value_port_count(), 3);
        EXPECT_EQ(choice_back->get_input_value_port_info(1).type, Variant::STRING);
        Ref<VisualScriptReturn> ret_back = loaded->get_node("run", 4);
        ASSERT_TRUE(ret_back.is_valid());
        EXPECT_TRUE(ret_back->is_return_value_enabled());
        EXPECT_EQ(ret_back->get_return_type(), Variant::INT);
        EXPECT_TRUE(loaded->get_node("run", 5)->is_class("VisualScriptCondition"));
        EXPECT_TRUE(loaded->get_node("run", 6)->is_class("VisualScriptWhile"));
        EXPECT_TRUE(loaded->get_node("run", 7)->is_class("VisualScriptIterator"));
    }();
    // The file goes first, because rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(folder);
    FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
    unregister_visual_script_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

} // namespace
