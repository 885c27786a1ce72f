/*
 * Drives an UndoRedo history through recording, commit, undo, redo, merging, nesting, clearing and
 * destruction, and judges it mostly by the order of what happens. Operations are recorded between
 * create_action and commit_action, and the commit runs the do list at once. The fixture connects
 * version_changed to the same probe that receives the operations, so calls, property sets and
 * signals land in one shared list in true order. Tests empty that list midway to look at a single
 * step. A hand-set clock decides whether two recordings fall within the merge window, and static
 * deletion counters show which objects the history has deleted.
 */
#include "core/object/undo_redo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "core/templates/pool_vector.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Shared by all probes, so calls on two different targets would still appear in their real order.
// It outlives a test, which is why SetUp empties it.
std::vector<std::string> events; // what the probes saw, in order

// The std::string is built before the temporary returned by utf8() is destroyed, so the result
// owns its bytes.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Records the calls and property sets it receives.
class UrProbe : public Object {
    VXCLASS(UrProbe, Object);

    int value = 0;

protected:
    // Operations name their target method by string, so a probe method has to be bound here before
    // the history can call it. "log" is bound as vararg to receive exactly as many arguments as
    // were passed, and "value" goes through set_value, so a property operation shows up as "set
    // 5".
    static void _bind_methods() {
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "log", &UrProbe::log);
        ClassDB::bind_method("set_value", &UrProbe::set_value);
        ClassDB::bind_method("get_value", &UrProbe::get_value);
        ClassDB::bind_method("on_version", &UrProbe::on_version);
        ClassDB::bind_method("clear_owner", &UrProbe::clear_owner);
        ClassDB::bind_method("log_commiting", &UrProbe::log_commiting);
        ClassDB::add_property("UrProbe", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
    }

public:
    // Set by SetUp on the fixture's probe. A probe made inside a test leaves it null, so
    // clear_owner and log_commiting must not be recorded on such a probe.
    UndoRedo *owner = nullptr;

    // "log" and its arguments: "log 1,nil,3".
    Variant log(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        std::string line = "log";
        for (int i = 0; i < p_argcount; i++) {
            line += i == 0 ? " " : ",";
            line += p_args[i]->get_type() == Variant::NIL ? "nil" : text(*p_args[i]);
        }
        events.push_back(line);
        return Variant();
    }
    void set_value(int p_value) {
        value = p_value;
        events.push_back("set " + std::to_string(p_value));
    }
    int get_value() const { return value; }
    void on_version() { events.push_back("version_changed"); }
    // to_string takes the bool as an int, so the trace reads "commiting 1" or "commiting 0".
    void log_commiting() { events.push_back("commiting " + std::to_string(owner->is_commiting_action())); }
    void clear_owner() {
        // Logged before the clear, so the version_changed that clear_history emits comes after it
        // in the trace.
        events.push_back("clear_owner");
        owner->clear_history();
    }
};

// Counts its deletions: the history deletes the plain objects its reference records name.
class Doomed : public Object {
    VXCLASS(Doomed, Object);

public:
    // Static, because the count is read after the objects themselves are gone.
    static inline int deleted = 0;
    ~Doomed() override { deleted++; }
};

// The reference-counted counterpart of Doomed. The history may drop its own hold on such an object
// but must not delete it while a test still has a Ref, so the count stays 0 in that case.
class Counted : public Reference {
    VXCLASS(Counted, Reference);

public:
    static inline int deleted = 0;
    ~Counted() override { deleted++; }
};

// A history whose clock the test sets.
class ClockedUndoRedo : public UndoRedo {
    VXCLASS(ClockedUndoRedo, UndoRedo);

protected:
    // Replaces the clock that the merge window is measured with. Tests advance it by hand, so the
    // limit can be checked to the millisecond without sleeping.
    uint64_t _get_tick_msec() const override { return now; }

public:
    uint64_t now = 100000;
};

class UndoRedoTest : public testing::Test {
protected:
    // Has to run before a probe is used: the history finds the probe's methods and its property by
    // name through the class registration.
    static void SetUpTestSuite() { ClassDB::register_class<UrProbe>(); }

    // The event list and both counters outlive a test, so they are reset before the new objects
    // exist.
    void SetUp() override {
        events.clear();
        Doomed::deleted = 0;
        Counted::deleted = 0;
        probe = memnew(UrProbe);
        history = memnew(ClockedUndoRedo);
        probe->owner = history;
        // Asserted because nearly all expected traces contain "version_changed"; without the
        // connection they would fail for a misleading reason.
        ASSERT_EQ(history->connect("version_changed", probe, "on_version"), OK);
    }
    void TearDown() override {
        // Null when the test has destroyed the history itself. Such a test must reset the pointer,
        // or the history would be deleted twice.
        if (history) {
            memdelete(history);
        }
        // Deleted after the history, whose destructor can still emit version_changed to this
        // probe.
        memdelete(probe);
    }

    // One action named p_name whose do list logs "do <tag>" and undo list "undo <tag>".
    void record(const String &p_name, const String &p_tag, UndoRedo::MergeMode p_mode = UndoRedo::MERGE_DISABLE) {
        history->create_action(p_name, p_mode);
        history->add_do_method(probe, "log", "do " + p_tag);
        history->add_undo_method(probe, "log", "undo " + p_tag);
        // The commit runs the do list right away, so one call with tag "a" leaves "log do a" and
        // then "version_changed" in events.
        history->commit_action();
    }

    UrProbe *probe = nullptr;
    ClockedUndoRedo *history = nullptr;
};

TEST_F(UndoRedoTest, AFreshHistoryHasNothingToUndoOrRedo) {
    // Counting starts at 1, not 0, so the first commit gives version 2.
    EXPECT_EQ(history->get_version(), 1u);
    EXPECT_FALSE(history->has_undo());
    EXPECT_FALSE(history->has_redo());
    EXPECT_EQ(text(history->get_current_action_name()), "");
    EXPECT_FALSE(history->undo());
    EXPECT_FALSE(history->redo());
    EXPECT_TRUE(events.empty()); // nothing emitted
}

TEST_F(UndoRedoTest, CommitRunsTheDoListAndUndoRunsTheUndoListInInsertionOrder) {
    history->create_action("move");
    history->add_do_method(probe, "log", 1);
    history->add_do_property(probe, "value", 5);
    history->add_undo_method(probe, "log", "first");
    // The undo list is independent of the do list: the history does not work out an inverse, so
    // the value to go back to is supplied by the caller.
    history->add_undo_property(probe, "value", 0);
    history->add_undo_method(probe, "log", "second");
    EXPECT_TRUE(events.empty()); // nothing runs while recording
    history->commit_action();

    // The property operation arrives as "set 5" because it goes through the bound setter. The
    // signal comes last, after the whole do list has run.
    EXPECT_EQ(events, (std::vector<std::string>{"log 1", "set 5", "version_changed"}));
    EXPECT_EQ(history->get_version(), 2u);
    EXPECT_EQ(text(history->get_current_action_name()), "move");
    EXPECT_TRUE(history->has_undo());
    EXPECT_FALSE(history->has_redo());

    events.clear();
    EXPECT_TRUE(history->undo());
    // Undo operations run first to last, not in reverse. Methods and properties share one list, so
    // the property set stays between the two calls.
    EXPECT_EQ(events, (std::vector<std::string>{"log first", "set 0", "log second", "version_changed"}));
    EXPECT_EQ(history->get_version(), 1u); // the state before the action has its version back
    EXPECT_FALSE(history->has_undo());
    EXPECT_TRUE(history->has_redo());
    EXPECT_EQ(text(history->get_current_action_name()), "");
    EXPECT_FALSE(history->undo());

    events.clear();
    EXPECT_TRUE(history->redo());
    EXPECT_EQ(events, (std::vector<std::string>{"log 1", "set 5", "version_changed"}));
    EXPECT_EQ(history->get_version(), 2u);
    // With nothing left to redo, the call returns false.
    EXPECT_FALSE(history->redo());
}

TEST_F(UndoRedoTest, HistoryQueriesFollowTheCurrentAction) {
    record("a", "a");
    record("b", "b");
    record("c", "c");
    EXPECT_TRUE(history->has_undo());
    EXPECT_FALSE(history->has_redo());
    // The three commits take the version from 1 to 4. Two undos bring it back to 2, the version
    // that belongs to the state after "a", and leave "b" and "c" redoable.
    history->undo();
    history->undo();
    EXPECT_TRUE(history->has_undo());
    EXPECT_TRUE(history->has_redo());
    EXPECT_EQ(text(history->get_current_action_name()), "a");
    EXPECT_EQ(history->get_version(), 2u);
}

TEST_F(UndoRedoTest, TheDoListOfACommitRunsWhileIsCommitingActionIsTrue) {
    EXPECT_FALSE(history->is_commiting_action());
    history->create_action("a");
    // The same method stands in both lists, so the trace shows the flag during the commit, the
    // undo and the redo in turn.
    history->add_do_method(probe, "log_commiting");
    history->add_undo_method(probe, "log_commiting");
    history->commit_action();
    EXPECT_FALSE(history->is_commiting_action());
    history->undo();
    // Redo runs the same do list as the commit did, yet the flag reads 0: it marks the commit, not
    // the list.
    history->redo();
    EXPECT_EQ(events, (std::vector<std::string>{"commiting 1", "version_changed", "commiting 0", "version_changed",
                                                "commiting 0", "version_changed"}));
}

TEST_F(UndoRedoTest, AQuickSameNamedRepeatMergesByItsMode) {
    // MERGE_ALL: both recordings' lists, in order; the merged commit keeps the version.
    record("drag", "1", UndoRedo::MERGE_ALL);
    const uint64_t version = history->get_version();
    history->now += 300;
    events.clear();
    record("drag", "2", UndoRedo::MERGE_ALL);
    // A merged commit runs the whole combined do list, so "do 1" runs a second time. Operations
    // recorded with MERGE_ALL therefore have to bear being repeated.
    EXPECT_EQ(events, (std::vector<std::string>{"log do 1", "log do 2", "version_changed"}));
    // The merged recording is still the same history entry, so the version stays, although
    // version_changed is emitted.
    EXPECT_EQ(history->get_version(), version);
    events.clear();
    history->undo();
    // The undo lists are joined in recording order too: "undo 1" runs before "undo 2".
    EXPECT_EQ(events, (std::vector<std::string>{"log undo 1", "log undo 2", "version_changed"}));
    EXPECT_FALSE(history->has_undo()); // one entry

    // MERGE_ENDS: the last do list, the first undo list.
    history->clear_history();
    record("drag", "1", UndoRedo::MERGE_ENDS);
    history->now += 300;
    events.clear();
    record("drag", "2", UndoRedo::MERGE_ENDS);
    // The first recording's do list is dropped, so "do 1" is not repeated. Together with the first
    // undo list this leads from the state before the first recording straight to the state after
    // the last one, which suits operations that set absolute values.
    EXPECT_EQ(events, (std::vector<std::string>{"log do 2", "version_changed"}));
    events.clear();
    history->undo();
    EXPECT_EQ(events, (std::vector<std::string>{"log undo 1", "version_changed"}));
    EXPECT_FALSE(history->has_undo());
}

TEST_F(UndoRedoTest, OnlyAQuickSameNamedRepeatWithAMergeModeMerges) {
    struct Case {
        const char *second_name;
        UndoRedo::MergeMode mode;
        // Milliseconds by which the clock moves on between the two recordings.
        uint64_t delay;
        bool merges;
    };
    // The limit is exclusive: 799 ms still merges and 800 ms does not. Names are compared with
    // case, so "Drag" does not continue "drag". Both recordings of a case use the same mode.
    const Case cases[] = {
        {"drag", UndoRedo::MERGE_ALL, 799, true},    {"drag", UndoRedo::MERGE_ALL, 800, false},
        {"drag", UndoRedo::MERGE_ENDS, 0, true},     {"Drag", UndoRedo::MERGE_ALL, 0, false},
        {"drag", UndoRedo::MERGE_DISABLE, 0, false},
    };
    for (const Case &c : cases) {
        // Without this, the first recording of a case could merge with the entry left by the case
        // before.
        history->clear_history();
        record("drag", "1", c.mode);
        history->now += c.delay;
        record(c.second_name, "2", c.mode);
        history->undo();
        // One undo tells the cases apart: a merged pair is a single entry, so nothing remains,
        // while an unmerged pair still has the first recording to undo.
        EXPECT_EQ(history->has_undo(), !c.merges) << c.second_name << " " << c.mode << " " << c.delay;
    }

    // The window counts from the last merge, not from the first creation.
    history->clear_history();
    record("drag", "1", UndoRedo::MERGE_ALL);
    // The last recording comes 1500 ms after the first, well past the limit, but only 500 ms after
    // the one before it. One undo empties the history, so each merge has restarted the window.
    for (int i = 0; i < 3; i++) {
        history->now += 500;
        record("drag", "n", UndoRedo::MERGE_ALL);
    }
    history->undo();
    EXPECT_FALSE(history->has_undo());
}

TEST_F(UndoRedoTest, NestedActionsRecordIntoTheOutermostOne) {
    history->create_action("A");
    history->add_do_method(probe, "log", 1);
    // While an action is open, create_action only goes one level deeper. The name "B" is not used,
    // as the finished action is still called "A".
    history->create_action("B", UndoRedo::MERGE_ALL);
    history->add_do_method(probe, "log", 2);
    // Each create_action needs its own commit_action. This one closes the inner level and
    // recording goes on, so the third call below is still accepted.
    history->commit_action();
    EXPECT_TRUE(events.empty()); // the inner commit runs nothing
    history->add_do_method(probe, "log", 3);
    history->commit_action();
    EXPECT_EQ(events, (std::vector<std::string>{"log 1", "log 2", "log 3", "version_changed"}));
    EXPECT_EQ(text(history->get_current_action_name()), "A");
    // A single undo takes back all three operations' entry. No undo operations were recorded, so
    // it has nothing to call.
    history->undo();
    EXPECT_FALSE(history->has_undo());
}

// A Nil argument is a value: it is passed on, and the arguments after it too.
TEST_F(UndoRedoTest, NilArgumentsArePassedAsGiven) {
    history->create_action("a");
    // The number of arguments has to be kept with the operation. Stopping at the first Nil would
    // turn this call into "log 1".
    history->add_do_method(probe, "log", 1, Variant(), 3);
    history->add_do_method(probe, "log", Variant(), 2);
    history->add_do_method(probe, "log");
    const Variant one = 1, nil;
    const Variant *args[3] = {&one, &nil, &nil};
    // The pointer form states its count, so two trailing Nils arrive as "log 1,nil,nil" instead of
    // being taken for arguments left out.
    history->add_do_method(probe, "log", args, 3); // explicit trailing Nils
    history->commit_action();
    EXPECT_EQ(events,
              (std::vector<std::string>{"log 1,nil,3", "log nil,2", "log", "log 1,nil,nil", "version_changed"}));
}

TEST_F(UndoRedoTest, OperationsOnAFreedTargetAreSkipped) {
    UrProbe *gone = memnew(UrProbe);
    history->create_action("a");
    // The doomed target gets the first and the last operation, so the surviving one has to run
    // with a skipped neighbour on either side.
    history->add_do_method(gone, "log", "gone");
    history->add_do_method(probe, "log", "kept");
    history->add_do_property(gone, "value", 1);
    // Deleted between recording and commit. The history has to notice this by itself, since the
    // target's address is no longer valid.
    memdelete(gone);
    ReportCounter reports;
    history->commit_action();
    // A vanished target is skipped silently, unlike a failed call on a living one, which is
    // reported.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"log kept", "version_changed"}));
    // The action counts as committed even though two of its three operations were skipped.
    EXPECT_EQ(history->get_version(), 2u);
}

TEST_F(UndoRedoTest, AFailedCallIsReportedAndTheListGoesOn) {
    history->create_action("a");
    // The unknown name causes trouble only when the list is run: the error below comes from
    // _process_operation_list, not from add_do_method.
    history->add_do_method(probe, "missing", 1);
    history->add_do_method(probe, "set_value");
    history->add_do_method(probe, "log", "after");
    ReportCounter reports;
    history->commit_action();
    // set_value without its argument runs with it as nil (0): only the missing method fails.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Error calling method from signal 'missing': 'UrProbe::missing': Method not found.");
    EXPECT_EQ(reports.last().function, "_process_operation_list");
    // The failed call leaves no trace of its own, and the two operations after it still run.
    EXPECT_EQ(events, (std::vector<std::string>{"set 0", "log after", "version_changed"}));
    EXPECT_EQ(history->get_version(), 2u);
}

TEST_F(UndoRedoTest, ChecksReportFromTheirOwnFunctionAndChangeNothing) {
    record("a", "a");
    events.clear();
    ReportCounter reports;
    // Not recording.
    history->add_do_method(probe, "log", 1);
    history->add_undo_method(probe, "log", 1);
    history->add_do_property(probe, "value", 1);
    history->add_undo_property(probe, "value", 1);
    history->add_do_reference(probe);
    history->add_undo_reference(probe);
    history->commit_action();
    // In the same order as the calls above, since report i is compared with name i.
    const char *functions[] = {"add_do_method",    "add_undo_method",    "add_do_property", "add_undo_property",
                               "add_do_reference", "add_undo_reference", "commit_action"};
    // Asserted, so that the loop does not read reports that do not exist.
    ASSERT_EQ(reports.count(), 7);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"action_level <= 0\" is true.");
        EXPECT_EQ(reports.reports()[i].function, functions[i]);
        EXPECT_EQ(reports.reports()[i].file, "core/object/undo_redo.cpp");
    }

    reports.clear();
    // From here an action is open. Adding is allowed again, while undo, redo, clear_history and
    // the name query are refused until the commit.
    history->create_action("b");
    // The null target is refused without closing the action, so the commit further down still
    // succeeds.
    history->add_do_method(nullptr, "log", 1);
    history->add_undo_reference(nullptr);
    EXPECT_FALSE(history->undo());
    EXPECT_FALSE(history->redo());
    history->clear_history();
    EXPECT_EQ(text(history->get_current_action_name()), "");
    ASSERT_EQ(reports.count(), 6);
    EXPECT_EQ(reports.error(0), "Condition \"p_object == nullptr\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"p_object == nullptr\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"action_level > 0\" is true. Returned: false");
    EXPECT_EQ(reports.reports()[2].function, "undo");
    EXPECT_EQ(reports.error(3), "Condition \"action_level > 0\" is true. Returned: false");
    EXPECT_EQ(reports.reports()[3].function, "redo");
    EXPECT_EQ(reports.error(4), "Condition \"action_level > 0\" is true.");
    EXPECT_EQ(reports.reports()[4].function, "clear_history");
    EXPECT_EQ(reports.error(5), "Condition \"action_level > 0\" is true. Returned: \"\"");
    EXPECT_EQ(reports.reports()[5].function, "get_current_action_name");

    // The refused calls have added nothing, so "b" is an empty action, yet it becomes a full
    // history entry that can be undone.
    history->commit_action();
    EXPECT_EQ(text(history->get_current_action_name()), "b");
    history->undo();
    EXPECT_EQ(text(history->get_current_action_name()), "a"); // the first action is still there
    EXPECT_TRUE(events.size() == 2u);                         // two version changes, nothing else ran
}

TEST_F(UndoRedoTest, ClearHistoryChangesTheVersionOnlyWhenAsked) {
    record("a", "a");
    record("b", "b");
    // Leaves one done and one undone action, so the clear has something to remove in both
    // directions. The version is back at 2.
    history->undo();
    const uint64_t version = history->get_version();
    events.clear();
    // Drops the entries quietly: no signal is emitted and the version stays, although undo and
    // redo are both gone.
    history->clear_history(false);
    EXPECT_EQ(history->get_version(), version);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(history->has_undo());
    EXPECT_FALSE(history->has_redo());

    // The history is already empty here, yet the clear still raises the version from 2 to 3 and
    // emits.
    history->clear_history();
    EXPECT_EQ(history->get_version(), version + 1);
    EXPECT_EQ(events, (std::vector<std::string>{"version_changed"}));
}

TEST_F(UndoRedoTest, DoReferencesOfDiscardedUndoneActionsAreDeletedOrReleased) {
    Doomed *created = memnew(Doomed);
    Ref<Counted> shared;
    shared.instance();
    history->create_action("create");
    history->add_do_reference(created);
    history->add_do_reference(shared.ptr());
    history->add_undo_reference(probe); // a done action's undo list: not touched by the discard
    history->commit_action();
    // One hold is the test's own Ref, the other belongs to the recorded operation.
    EXPECT_EQ(shared->get_reference_count(), 2);

    history->undo();
    EXPECT_EQ(Doomed::deleted, 0);   // still redoable
    history->create_action("other"); // discards the undone action
    history->commit_action();
    // The deletion happens when the redo branch is cut off: after that no redo can bring the
    // object back, so the history was its last owner.
    EXPECT_EQ(Doomed::deleted, 1);
    EXPECT_EQ(shared->get_reference_count(), 1); // only released
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_NE(ObjectDB::get_instance(probe->get_instance_id()), nullptr);

    // A MERGE_ENDS merge drops the do list that named the object.
    Doomed *merged_away = memnew(Doomed);
    history->create_action("drag", UndoRedo::MERGE_ENDS);
    history->add_do_reference(merged_away);
    history->commit_action();
    history->create_action("drag", UndoRedo::MERGE_ENDS);
    // Checked before the commit: the merge drops the earlier do list, and the object it named, as
    // soon as create_action runs.
    EXPECT_EQ(Doomed::deleted, 2);
    history->commit_action();
}

TEST_F(UndoRedoTest, UndoReferencesOfDoneActionsGoWithTheHistory) {
    Doomed *removed = memnew(Doomed);
    Doomed *kept = memnew(Doomed);
    // Taken while the object surely exists, so the lookup after the clear does not depend on a
    // pointer that might be stale.
    const ObjectID kept_id = kept->get_instance_id();
    history->create_action("remove");
    history->add_undo_reference(removed);
    history->add_do_reference(kept); // a done action's do list: released only, never deleted
    history->commit_action();

    // The done action held the removed object for a possible undo. Once the entry is gone nobody
    // can restore it, so the history deletes it.
    history->clear_history();
    EXPECT_EQ(Doomed::deleted, 1);
    EXPECT_EQ(ObjectDB::get_instance(kept_id), kept);
    memdelete(kept);

    // The destructor clears the history the same way and emits once more.
    Doomed *at_exit = memnew(Doomed);
    history->create_action("remove");
    history->add_undo_reference(at_exit);
    history->commit_action();
    events.clear();
    memdelete(history);
    history = nullptr;
    // The three are removed, kept, which the test deleted itself, and at_exit.
    EXPECT_EQ(Doomed::deleted, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"version_changed"}));
}

TEST_F(UndoRedoTest, DestroyedWhileRecordingItReportsAndDeletesNothing) {
    Doomed *named = memnew(Doomed);
    Ref<Counted> shared;
    shared.instance();
    history->create_action("open");
    history->add_undo_reference(named);
    history->add_do_reference(shared.ptr());
    events.clear();
    ReportCounter reports;
    // The action is still open, so the clear is refused with the same condition as a direct
    // clear_history call. Hence one report, no signal and no deletion.
    memdelete(history);
    history = nullptr;
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"action_level > 0\" is true.");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Doomed::deleted, 0);
    EXPECT_EQ(shared->get_reference_count(), 1); // released with the operations
    // An unfinished recording does not take the object over, so it is still the test's to delete.
    memdelete(named);
}

// An operation may clear the very history that runs it.
TEST_F(UndoRedoTest, AnOperationThatClearsTheHistoryDoesNotCutTheRunningList) {
    history->create_action("a");
    // This drops the action whose do list is being run, so the list has to stay usable until its
    // last operation is done.
    history->add_do_method(probe, "clear_owner");
    history->add_do_method(probe, "log", "after");
    history->commit_action();
    // The first version_changed comes from the clear inside the list, the second from the commit
    // that finishes afterwards.
    EXPECT_EQ(events, (std::vector<std::string>{"clear_owner", "version_changed", "log after", "version_changed"}));
    EXPECT_FALSE(history->has_undo());
}

// -- Script interface -------------------------------------------------------------------------------

Variant call(Object *p_object, const char *p_method, std::vector<Variant> p_args, Variant::CallError &r_error) {
    std::vector<const Variant *> pointers;
    // Taken by reference because the pointers must lead into p_args, which lives until the call
    // returns. A copy per round would leave them dangling.
    for (const Variant &v : p_args) {
        pointers.push_back(&v);
    }
    return p_object->call(p_method, pointers.data(), (int)pointers.size(), r_error);
}

TEST_F(UndoRedoTest, ScriptAddMethodChecksItsFirstTwoArguments) {
    Variant::CallError error;
    history->create_action("a");
    struct Case {
        std::vector<Variant> args;
        Variant::CallError::Error kind;
        int argument;
        Variant::Type expected;
    };
    // A too short list is reported before types are looked at. Otherwise the error names the
    // offending position and the wanted type: 1 is not an object, and neither 7 nor a NodePath is
    // accepted as the method name.
    const Case cases[] = {
        {{Variant(probe)}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 0, Variant::NIL},
        {{1, "log"}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::OBJECT},
        {{Variant(probe), 7}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 1, Variant::STRING},
        {{Variant(probe), NodePath("log")}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 1, Variant::STRING},
    };
    for (const Case &c : cases) {
        for (const char *method : {"add_do_method", "add_undo_method"}) {
            // Reset, so an error left by the previous call cannot pass for this one's.
            error = Variant::CallError();
            call(history, method, c.args, error);
            EXPECT_EQ(error.error, c.kind) << method;
            EXPECT_EQ(error.argument, c.argument) << method;
            if (c.kind == Variant::CallError::CALL_ERROR_INVALID_ARGUMENT) {
                EXPECT_EQ(error.expected, c.expected) << method;
            }
        }
    }

    // Twelve further values: the first eight are kept, Nil ones as given.
    std::vector<Variant> args = {Variant(probe), "log"};
    for (int i = 1; i <= 12; i++) {
        // The Nil sits among the first eight values, so it has to show up in the trace as "nil".
        args.push_back(i == 2 ? Variant() : Variant(i));
    }
    call(history, "add_do_method", args, error);
    // Values 9 to 12 are dropped without an error, so a caller is not told about the loss.
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    history->commit_action();
    // The single "log" line also shows that none of the rejected add_do_method calls was recorded.
    EXPECT_EQ(events, (std::vector<std::string>{"log 1,nil,3,4,5,6,7,8", "version_changed"}));
}

TEST_F(UndoRedoTest, ScriptBindingsReachTheHistory) {
    Variant::CallError error;
    EXPECT_EQ((int64_t)call(history, "get_version", {}, error), 1);
    bool found = false;
    // The found flag tells a real constant from a failed lookup.
    EXPECT_EQ(ClassDB::get_integer_constant("UndoRedo", "MERGE_ENDS", &found), 1);
    EXPECT_TRUE(found);
    EXPECT_TRUE(ClassDB::has_signal("UndoRedo", "version_changed"));

    // create_action with one argument: MERGE_DISABLE, so a repeat does not merge.
    call(history, "create_action", {"a"}, error);
    call(history, "add_do_method", {Variant(probe), "log", 1}, error);
    call(history, "commit_action", {}, error);
    call(history, "create_action", {"a"}, error);
    call(history, "commit_action", {}, error);
    // Two separate entries take the version from 1 to 3; a merge would have left it at 2.
    EXPECT_EQ((int64_t)call(history, "get_version", {}, error), 3);
    call(history, "undo", {}, error);
    EXPECT_TRUE((bool)call(history, "has_undo", {}, error));

    // Any mode but 0 and 1 merges like MERGE_ALL.
    call(history, "clear_history", {}, error);
    EXPECT_FALSE((bool)call(history, "has_redo", {}, error));
    // The clock stands still in this test, so the delay is 0 and the mode alone decides. One undo
    // then empties the history.
    call(history, "create_action", {"b", 7}, error);
    call(history, "commit_action", {}, error);
    call(history, "create_action", {"b", 7}, error);
    call(history, "commit_action", {}, error);
    call(history, "undo", {}, error);
    EXPECT_FALSE((bool)call(history, "has_undo", {}, error));

    // A non-object first argument arrives as null and is refused by the history.
    call(history, "create_action", {"c"}, error);
    ReportCounter reports;
    call(history, "add_do_property", {1, "value", 2}, error);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_object == nullptr\" is true.");
    // Closes the open action, because destroying the history while recording would be reported.
    call(history, "commit_action", {}, error);
}

// The merge mode is described to scripts as an int naming its enumeration.
TEST_F(UndoRedoTest, CreateActionDescribesItsMergeModeAsAnEnumeration) {
    MethodBind *bind = ClassDB::get_method("UndoRedo", "create_action");
    ASSERT_NE(bind, nullptr);
    using CreateActionBind = MethodBind2<String const &, UndoRedo::MergeMode>;
    // The cast succeeds only if the method is bound with exactly these two parameter types, so a
    // mode bound as plain int would fail here.
    ASSERT_NE(dynamic_cast<CreateActionBind *>(bind), nullptr);

    const PropertyInfo mode = bind->_gen_argument_type_info(1);
    EXPECT_EQ(mode.type, Variant::INT);
    EXPECT_EQ(text(mode.class_name), "UndoRedo.MergeMode");
    EXPECT_EQ(mode.usage, 262151u);
    EXPECT_EQ(mode.hint, PROPERTY_HINT_NONE);
    EXPECT_TRUE(mode.name.empty());

    const PropertyInfo name = bind->_gen_argument_type_info(0);
    EXPECT_EQ(name.type, Variant::STRING);
    EXPECT_EQ(name.usage, 7u);
    EXPECT_EQ(text(name.class_name), "");

    // The method has arguments 0 and 1. Just past the end, far past it and below 0 all give an
    // empty Nil description.
    for (int index : {2, 100, -1}) {
        const PropertyInfo none = bind->_gen_argument_type_info(index);
        EXPECT_EQ(none.type, Variant::NIL) << index;
        EXPECT_EQ(none.usage, 7u) << index;
        EXPECT_TRUE(none.name.empty()) << index;
        EXPECT_EQ(text(none.class_name), "") << index;
    }
    // A script that leaves the mode out gets 0, so its actions do not merge.
    EXPECT_EQ(bind->get_default_argument(1), Variant(0));
}

} // namespace
