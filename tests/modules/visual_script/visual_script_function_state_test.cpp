// Suspended visual-script calls: what a function state holds, refuses and releases.

#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/visual_script/script_owner.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A reference whose end the test can see.
class Tracked : public Reference {
    VXCLASS(Tracked, Reference);

public:
    // May stay null. When set, the destructor writes through it, so the bool must outlive the
    // object; the tests declare it ahead of the state that ends up owning the object.
    bool *freed = nullptr;
    ~Tracked() override {
        if (freed) {
            *freed = true;
        }
    }
};

// An owner running an empty visual script.
struct Owner : vs_test::ScriptOwner {
    // The base is built before Owner itself, so the script has to come from a static function that
    // needs no object.
    Owner() : ScriptOwner(new_script()) {}
    static Ref<VisualScript> new_script() {
        Ref<VisualScript> script;
        script.instance();
        return script;
    }
};

// A frame of three values as a yield leaves it: the state in the yielding node's working memory
// (slot 0), a reference held by nothing else (slot 1) and a number (slot 2).
struct YieldedFrame {
    // Raw storage rather than a Variant array, because an array would destroy its elements when
    // the frame ends, and by then suspend_into() has given them away. The alignment is what lets
    // Variants be built in place here.
    alignas(Variant) unsigned char bytes[3 * sizeof(Variant)];

    YieldedFrame(const Ref<VisualScriptFunctionState> &p_state, bool *p_freed) {
        Variant *slots = reinterpret_cast<Variant *>(bytes);
        new (&slots[0]) Variant(static_cast<Object *>(p_state.ptr()));
        // This Ref ends with the constructor and leaves slot 1 as the sole holder, so *p_freed
        // turns true exactly when slot 1 is destroyed.
        Ref<Tracked> tracked;
        tracked.instance();
        tracked->freed = p_freed;
        new (&slots[1]) Variant(static_cast<Object *>(tracked.ptr()));
        new (&slots[2]) Variant(7);
    }
    // The values now belong to the state: the bytes are dropped without destroying them.
    void suspend_into(const Ref<VisualScriptFunctionState> &p_state, VisualScriptInstance *p_instance) {
        // Call this once per frame. A second call would hand over the same values twice, and a
        // frame that is never suspended keeps its values undestroyed, since it has no destructor.
        p_state->suspend(p_instance, "f", bytes, int(sizeof(bytes)), 0, 3, nullptr, 0, 5);
    }
};

// The exact text of the failed check, reported alike by a state that was never suspended and by
// one already resumed. It quotes the condition itself, so rewording that condition means changing
// this string too.
const char *const SPENT = "Condition \"function == StringName()\" is true. Returned: Variant()";

TEST(VisualScriptFunctionStateTest, EmptyStateRefusesEverything) {
    Ref<VisualScriptFunctionState> state;
    state.instance();
    EXPECT_FALSE(state->is_valid());

    ReportCounter counter;
    EXPECT_EQ(state->resume(), Variant());
    Variant::CallError ce;
    // The spent check comes ahead of the argument count: the same empty call on a suspended state
    // gives CALL_ERROR_TOO_FEW_ARGUMENTS instead, as BadSignalCallbacksLeaveTheCallSuspended
    // shows.
    EXPECT_EQ(state->_signal_callback(nullptr, 0, ce), Variant());
    state->connect_to_signal(nullptr, "done", Array());
    // An assertion that stops the test, because the lines below index the reports, which stand in
    // the order of the three calls.
    ASSERT_EQ(counter.count(), 3);
    EXPECT_EQ(counter.error(0), SPENT);
    EXPECT_EQ(counter.reports()[0].function, "resume");
    EXPECT_EQ(counter.error(1), SPENT);
    EXPECT_EQ(counter.reports()[1].function, "_signal_callback");
    EXPECT_EQ(counter.error(2), "Parameter \"p_obj\" is null.");
}

TEST(VisualScriptFunctionStateTest, UnresumedStateReleasesItsValues) {
    Owner owner;
    bool freed = false;
    {
        // The block ends the state while `freed` is still in scope to be read. The frame goes
        // first and leaves its bytes alone, then the last Ref goes. If slot 0 still counted as a
        // reference, the state would hold itself and `freed` would stay false.
        Ref<VisualScriptFunctionState> state;
        state.instance();
        YieldedFrame frame(state, &freed);
        frame.suspend_into(state, owner.instance());
        EXPECT_TRUE(state->is_valid());
        EXPECT_FALSE(freed);
    }
    // The state's own entry in the frame did not keep it alive, so its values went with it.
    EXPECT_TRUE(freed);
}

TEST(VisualScriptFunctionStateTest, BadSignalCallbacksLeaveTheCallSuspended) {
    Owner owner;
    bool freed = false;
    Ref<VisualScriptFunctionState> state;
    state.instance();
    YieldedFrame frame(state, &freed);
    frame.suspend_into(state, owner.instance());

    Variant::CallError ce;
    // The callback needs at least the state itself as an argument, so an empty call is refused and
    // `argument` carries that minimum of 1.
    EXPECT_EQ(state->_signal_callback(nullptr, 0, ce), Variant());
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(ce.argument, 1);

    // The state is expected as the last argument, after the signal's values. The owner is a real
    // object, so it passes as Variant::OBJECT and fails because it is not a function state. Here
    // `argument` is the index of the offender, args[1].
    const Variant a = 1, not_a_state = Variant(owner.object);
    const Variant *args[2] = {&a, &not_a_state};
    EXPECT_EQ(state->_signal_callback(args, 2, ce), Variant());
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ce.argument, 1);
    EXPECT_EQ(ce.expected, Variant::OBJECT);
    // A refused callback does not use up the call: the state can still be resumed and its frame is
    // intact. A refused resume() is different and drops the frame, as the next test shows.
    EXPECT_TRUE(state->is_valid());
    EXPECT_FALSE(freed);
}

TEST(VisualScriptFunctionStateTest, ResumeAfterTheOwnerIsGoneRunsNothing) {
    bool freed = false;
    Ref<VisualScriptFunctionState> state;
    state.instance();
    {
        // The owner ends with this block while the state lives on outside it, so resume() has to
        // notice the loss without running anything on the old instance.
        Owner owner;
        YieldedFrame frame(state, &freed);
        frame.suspend_into(state, owner.instance());
    }
    ReportCounter counter;
    EXPECT_EQ(state->resume(), Variant());
    ASSERT_EQ(counter.count(), 1);
    EXPECT_EQ(counter.reports()[0].message, "The suspended call's object or script instance no longer exists.");
    EXPECT_FALSE(state->is_valid());
    EXPECT_TRUE(freed); // the frame was dropped with the refusal
}

TEST(VisualScriptFunctionStateTest, ResumeAfterTheScriptIsReplacedRunsNothing) {
    Owner owner;
    bool freed = false;
    Ref<VisualScriptFunctionState> state;
    state.instance();
    YieldedFrame frame(state, &freed);
    frame.suspend_into(state, owner.instance());

    // A new instance of a new script on the same owner is not the one that yielded.
    Ref<VisualScript> other;
    other.instance();
    // The owner object stays alive throughout, so finding the object again is not enough for
    // resume(): it must also see that the script instance is no longer the one that yielded.
    owner.object->set_script(Variant(other.ptr()));
    ReportCounter counter;
    EXPECT_EQ(state->resume(), Variant());
    EXPECT_EQ(counter.count(), 1);
    EXPECT_TRUE(freed);
}

// -- Yield and resume through the run loop -------------------------------------------------------------

using StartMode = VisualScriptNodeInstance::StartMode;
using Step = std::function<int(StartMode p_mode, Variant *p_working_mem)>;

class StepRuntime : public VisualScriptNodeInstance {
public:
    // Receives the start mode and the node's single memory slot. Its return value goes to the run
    // loop unchanged, so it must be a sequence port number or STEP_ bits.
    Step behaviour;
    // The steps write p_working_mem[0], so a size of 0 would leave them no slot of their own.
    int get_working_memory_size() const override { return 1; }
    int step(const Variant **, Variant **, StartMode p_mode, Variant *p_working_mem, Variant::CallError &,
             String &) override {
        return behaviour(p_mode, p_working_mem);
    }
};

// A node with one sequence output and one working-memory slot; its step is the test's.
class StepNode : public VisualScriptNode {
    VXCLASS(StepNode, VisualScriptNode);

public:
    // Copied into each runtime by create_instance(), so set it before the script gets its
    // instance; a later change does not reach runtimes already made. Pointers and references
    // captured by the step are shared by the copies, which is how results get back to the test.
    Step behaviour;
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int) const override { return String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
    String get_caption() const override { return "Step"; }
    String get_category() const override { return "test"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override {
        StepRuntime *runtime = memnew(StepRuntime);
        runtime->behaviour = behaviour;
        return runtime;
    }
};

// Yields p_yields times, recording the Array each resume brings, then returns how many it saw.
Step yields_then_counts(int p_yields, std::vector<Array> *p_resumed) {
    // The count lives in *p_resumed, not in the lambda. With p_yields = 2, the first run sees 0 <
    // 2 and yields, the first resume records one Array and yields again on 1 < 2, and the second
    // records another and returns 2. Clearing the vector starts the sequence over.
    return [p_yields, p_resumed](StartMode p_mode, Variant *p_wm) {
        if (p_mode == VisualScriptNodeInstance::START_MODE_RESUME_YIELD) {
            // On a resume, slot 0 holds the arguments in place of the state stored at the yield.
            // Read it first, since both paths below overwrite the slot.
            p_resumed->push_back(p_wm[0]);
        }
        if (int(p_resumed->size()) < p_yields) {
            Ref<VisualScriptFunctionState> state;
            state.instance();
            // The state must be in slot 0 before the yield bit is returned, as that is where the
            // run loop picks it up. The local Ref ends here, so the slot's reference keeps the
            // state alive.
            p_wm[0] = Variant(static_cast<Object *>(state.ptr()));
            return int(VisualScriptNodeInstance::STEP_YIELD_BIT);
        }
        // With the exit bit, slot 0 is the function's return value.
        p_wm[0] = int(p_resumed->size());
        return int(VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT);
    };
}

// A script whose function p_function runs one StepNode; its owner runs the script.
class VisualScriptYieldTest : public vs_test::SettingsTest {
protected:
    VisualScriptLanguage *language = nullptr;
    Ref<VisualScript> script;
    Object *owner = nullptr;

    void SetUp() override {
        SettingsTest::SetUp();
        language = memnew(VisualScriptLanguage);
        script.instance();
        owner = memnew(Object);
    }
    void TearDown() override {
        // The reverse of SetUp(): the owner takes its script instance with it, then the script
        // goes, and the language outlives both.
        memdelete(owner);
        script.unref();
        memdelete(language);
        SettingsTest::TearDown();
    }

    // Takes two node ids, p_first_id for the entry and the next one for the step, so functions
    // sharing a script must start at least two apart, such as 1 and 3. Add every function before
    // attach().
    void add_function(const StringName &p_function, int p_first_id, Step p_step, int p_arguments = 0) {
        script->add_function(p_function);
        Ref<VisualScriptFunction> entry;
        entry.instance();
        for (int i = 0; i < p_arguments; i++) {
            entry->add_argument(Variant::NIL, "arg" + itos(i));
        }
        Ref<StepNode> node;
        node.instance();
        node->behaviour = std::move(p_step);
        script->add_node(p_function, p_first_id, entry);
        script->add_node(p_function, p_first_id + 1, node);
        script->sequence_connect(p_function, p_first_id, 0, p_first_id + 1);
    }
    void attach() { owner->set_script(Variant(script.ptr())); }
    // The cast is unchecked; call this after attach() and before the script is removed.
    VisualScriptInstance *instance() const { return static_cast<VisualScriptInstance *>(owner->get_script_instance()); }
};

Ref<VisualScriptFunctionState> as_state(const Variant &p_value) {
    if (p_value.get_type() != Variant::OBJECT) {
        return Ref<VisualScriptFunctionState>();
    }
    // An object of another class gives a null Ref, so callers test the Ref before using it. The
    // Ref takes its own reference, which lets the state outlive the Variant it came in.
    return Ref<VisualScriptFunctionState>(Object::cast_to<VisualScriptFunctionState>(p_value.operator Object *()));
}

TEST_F(VisualScriptYieldTest, ResumeHandsTheArgumentsToTheYieldingNodeOnce) {
    std::vector<Array> resumed;
    add_function("f", 1, yields_then_counts(1, &resumed));
    attach();

    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = as_state(owner->call("f", nullptr, 0, ce));
    ASSERT_TRUE(state.is_valid());
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // Two different questions: state.is_valid() asks whether the Ref holds a state,
    // state->is_valid() whether that state still has a call to resume.
    EXPECT_TRUE(state->is_valid());

    // Goes through the bound method by name, so it also covers the default for the missing
    // argument.
    EXPECT_EQ(state->call("resume"), Variant(1)); // no argument: an empty Array
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].size(), 0);
    EXPECT_FALSE(state->is_valid());

    ReportCounter counter;
    EXPECT_EQ(state->resume(Array()), Variant());
    ASSERT_EQ(counter.count(), 1);
    EXPECT_EQ(counter.error(0), SPENT);

    // Without this the step would find one record already there, skip the yield and return 1 at
    // once, and as_state() would give a null Ref.
    resumed.clear();
    state = as_state(owner->call("f", nullptr, 0, ce));
    ASSERT_TRUE(state.is_valid());
    Array args;
    ASSERT_EQ(args.push_back(1), OK);
    ASSERT_EQ(args.push_back(2), OK);
    EXPECT_EQ(state->resume(args), Variant(1));
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(Variant(resumed[0]), Variant(args));
}

TEST_F(VisualScriptYieldTest, EachYieldGivesAFreshState) {
    std::vector<Array> resumed;
    add_function("f", 1, yields_then_counts(2, &resumed));
    attach();

    Variant::CallError ce;
    Ref<VisualScriptFunctionState> first = as_state(owner->call("f", nullptr, 0, ce));
    ASSERT_TRUE(first.is_valid());
    Ref<VisualScriptFunctionState> second = as_state(first->resume());
    ASSERT_TRUE(second.is_valid());
    EXPECT_NE(first.ptr(), second.ptr());
    // The function is still suspended, but its frame has moved on to `second`; the first state is
    // spent all the same.
    EXPECT_FALSE(first->is_valid());
    EXPECT_TRUE(second->is_valid());
    EXPECT_EQ(second->resume(), Variant(2));
    EXPECT_EQ(resumed.size(), 2u);
}

TEST_F(VisualScriptYieldTest, OneShotSignalResumesWithItsValuesThenTheBinds) {
    std::vector<Array> resumed;
    add_function("f", 1, yields_then_counts(1, &resumed));
    attach();
    Object *emitter = memnew(Object);
    emitter->add_user_signal(MethodInfo("ping", PropertyInfo(Variant::INT, "a"), PropertyInfo(Variant::INT, "b")));

    Variant::CallError ce;
    // Kept as an id because a Ref held here would itself keep the state alive and hide whether the
    // connection does.
    ObjectID state_id = 0;
    {
        Ref<VisualScriptFunctionState> state = as_state(owner->call("f", nullptr, 0, ce));
        ASSERT_TRUE(state.is_valid());
        state_id = state->get_instance_id();
        Array binds;
        ASSERT_EQ(binds.push_back("bound"), OK);
        state->connect_to_signal(emitter, "ping", binds);
        EXPECT_TRUE(emitter->is_connected("ping", state.ptr(), "_signal_callback"));
    }
    // The connection alone keeps the state alive until the emission.
    ASSERT_NE(ObjectDB::get_instance(state_id), nullptr);
    EXPECT_EQ(emitter->emit_signal("ping", 10, 20), OK);
    ASSERT_EQ(resumed.size(), 1u);
    // Two signal values and one bind; the state that the callback receives as its last argument is
    // not passed on to the node.
    ASSERT_EQ(resumed[0].size(), 3);
    EXPECT_EQ(resumed[0][0], Variant(10));
    EXPECT_EQ(resumed[0][1], Variant(20));
    EXPECT_EQ(resumed[0][2], Variant("bound"));
    EXPECT_EQ(ObjectDB::get_instance(state_id), nullptr); // one shot: connection and state are gone
    EXPECT_EQ(emitter->emit_signal("ping", 1, 2), OK);
    EXPECT_EQ(resumed.size(), 1u);
    memdelete(emitter);
}

TEST_F(VisualScriptYieldTest, SuspendedCallOfAFreedOwnerIsNeverRun) {
    std::vector<Array> resumed;
    add_function("f", 1, yields_then_counts(1, &resumed));
    attach();
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = as_state(owner->call("f", nullptr, 0, ce));
    ASSERT_TRUE(state.is_valid());
    // This removes the script instance; the owner object itself lives until TearDown().
    owner->set_script(Variant());

    ReportCounter counter;
    EXPECT_EQ(state->resume(), Variant());
    EXPECT_EQ(counter.count(), 1);
    EXPECT_TRUE(resumed.empty());
}

TEST_F(VisualScriptYieldTest, ToStringAndNotificationsReachTheScript) {
    // Captured by reference, so the second half of the test can change what _to_string returns
    // without building another script.
    Variant text = "hi";
    add_function("_to_string", 1, [&text](StartMode, Variant *p_wm) {
        p_wm[0] = text;
        return int(VisualScriptNodeInstance::STEP_EXIT_FUNCTION_BIT);
    });
    int notifications = 0;
    add_function("_notification", 3, [&notifications](StartMode, Variant *) {
        notifications++;
        // No bits set means "continue at sequence output 0". Nothing is connected there, so the
        // function ends.
        return 0;
    }, 1);
    attach();

    bool valid = false;
    EXPECT_EQ(instance()->to_string(&valid), "hi");
    EXPECT_TRUE(valid);

    text = 5;
    ReportCounter counter;
    EXPECT_EQ(instance()->to_string(&valid), "");
    EXPECT_FALSE(valid);
    ASSERT_EQ(counter.count(), 1);
    EXPECT_EQ(counter.error(0), "Method failed. Returning: String()");
    EXPECT_EQ(counter.reports()[0].message, "Wrong type for _to_string, must be a String.");
    EXPECT_EQ(counter.reports()[0].function, "to_string");

    owner->notification(42);
    // Exactly one, so attaching the script did not run _notification by itself.
    EXPECT_EQ(notifications, 1);
    owner->set_script(Variant()); // the steps read this test's locals: no notification after it
}

} // namespace
