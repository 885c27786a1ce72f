/*
 * Exercises signals from connecting to delivery: order, binds, one-shot, counted and deferred
 * connections, reported errors, and handlers that edit or free the objects taking part. Receiver
 * methods append a line to the shared `deliveries` vector, and tests compare it as a whole, so a
 * missing, extra or misplaced call shows up. Targets are called by instance id, so the order in
 * which receivers are made, not connected, decides the expected sequence. Objects are raw pointers
 * that the test frees at its end, except those a handler has already freed. The fixture empties
 * `deliveries` before each test.
 */
#include "core/object/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/templates/pool_vector.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Every delivery of the run, in order: "<receiver tag>:<method>(<arguments>)".
std::vector<std::string> deliveries;

// Joins the arguments with commas after turning each into a String, so the integer 1 and the text
// "1" look alike in a delivery. No arguments give an empty text.
std::string describe(const Variant **p_args, int p_argcount) {
    std::string text;
    for (int i = 0; i < p_argcount; i++) {
        text += (i ? "," : "") + std::string(String(*p_args[i]).utf8().get_data());
    }
    return text;
}

// Has two signals so that a handler of one can emit the other, and so that connections on one can
// be checked apart from the other's.
class Emitter : public Object {
    VXCLASS(Emitter, Object);

protected:
    static void _bind_methods() {
        ClassDB::add_signal("Emitter", MethodInfo("fired"));
        ClassDB::add_signal("Emitter", MethodInfo("other"));
    }
};

// Records what it receives; some methods also act on the emission under way.
class Receiver : public Object {
    VXCLASS(Receiver, Object);

    // Takes the raw argument array, so it accepts any number of arguments and shows exactly what
    // an emission passed, binds included.
    Variant _log(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        r_error.error = Variant::CallError::CALL_OK;
        deliveries.push_back(tag + ":log(" + describe(p_args, p_argcount) + ")");
        return Variant();
    }
    // Disconnects itself and connects `late` to the same signal.
    void _rewire() {
        deliveries.push_back(tag + ":rewire");
        // Removes the very connection that is being delivered, so the emission must not depend on
        // it staying in the emitter's table.
        source->disconnect("fired", this, "rewire");
        if (late) {
            (void)source->connect("fired", late, "log");
        }
    }
    // After this call `source` dangles, and so does the test's own pointer to the emitter.
    void _free_source() {
        deliveries.push_back(tag + ":free_source");
        memdelete(source);
    }
    void _free_self() {
        // Logged first because the entry is built from the member `tag`.
        deliveries.push_back(tag + ":free_self");
        memdelete(this);
    }
    // A nested emission from the same source, then the source freed in the same call.
    void _nest_then_free_source() {
        deliveries.push_back(tag + ":nest_then_free_source");
        (void)source->emit_signal("other");
        // The nested emission has ended but the outer one has not, so the emitter must still count
        // as emitting at this point.
        memdelete(source);
    }
    void _free_victims() {
        deliveries.push_back(tag + ":free_victims");
        for (Object *victim : victims) {
            memdelete(victim);
        }
        // A later delivery to the same receiver would otherwise free the same objects again.
        victims.clear();
    }

    // Emits "fired" again from inside the delivery, once.
    void _nest_once() {
        deliveries.push_back(tag + ":nest_once");
        if (!nested) {
            // Set before emitting: the nested emission reaches this same method, which would
            // otherwise emit without end.
            nested = true;
            (void)source->emit_signal("fired", "inner");
        }
    }
    // Disconnects the victims' "log" from "fired" and connects `late` to it, once.
    void _rewire_others() {
        deliveries.push_back(tag + ":rewire_others");
        for (Object *victim : victims) {
            source->disconnect("fired", victim, "log");
        }
        // Emptied, like `late` below, so that a second call only logs. In a nested emission this
        // method runs once for the inner delivery and once for the outer one.
        victims.clear();
        if (late) {
            (void)source->connect("fired", late, "log");
            late = nullptr;
        }
    }
    // Frees the emitter, then reads its arguments (binds included).
    Variant _free_source_then_log(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        // The error is set and the emitter freed before the arguments are read. The arguments
        // therefore have to outlive the connection that held the binds.
        r_error.error = Variant::CallError::CALL_OK;
        memdelete(source);
        deliveries.push_back(tag + ":free_source_then_log(" + describe(p_args, p_argcount) + ")");
        return Variant();
    }

protected:
    // The names bound here, without the leading underscore, are the ones the tests pass to
    // connect.
    static void _bind_methods() {
        // Bound as vararg so that a delivery is never refused for its number of arguments.
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "log", &Receiver::_log, MethodInfo("log"));
        ClassDB::bind_method("nest_once", &Receiver::_nest_once);
        ClassDB::bind_method("rewire_others", &Receiver::_rewire_others);
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "free_source_then_log", &Receiver::_free_source_then_log,
                                    MethodInfo("free_source_then_log"));
        ClassDB::bind_method("rewire", &Receiver::_rewire);
        ClassDB::bind_method("free_source", &Receiver::_free_source);
        ClassDB::bind_method("free_self", &Receiver::_free_self);
        ClassDB::bind_method("nest_then_free_source", &Receiver::_nest_then_free_source);
        ClassDB::bind_method("free_victims", &Receiver::_free_victims);
    }

public:
    // Starts each log entry and tells the receivers apart in `deliveries`.
    std::string tag;
    // The emitter that the acting methods use. It is not owned, and must be set before a signal
    // reaches a method that disconnects from it, emits from it or frees it.
    Object *source = nullptr;
    // The target to connect during an emission; null means none.
    Object *late = nullptr;
    // free_victims deletes these objects, while rewire_others only disconnects them and leaves
    // them to the test.
    std::vector<Object *> victims;
    // Limits nest_once to one nested emission in the receiver's life.
    bool nested = false;
};

// Answers "log" in place of the object's bound method while attached.
class LogScriptInstance : public ScriptInstance {
public:
    // Both property hooks decline, so attaching this instance changes method calls only.
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *p_list) const override { p_list->push_back(MethodInfo("log")); }
    bool has_method(const StringName &p_method) const override { return p_method == StringName("log"); }
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        // Any name but "log" is answered as an unknown method, in agreement with has_method.
        if (p_method != StringName("log")) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return Variant();
        }
        r_error.error = Variant::CallError::CALL_OK;
        // The fixed "script" prefix in place of a tag shows which of the two "log" methods ran.
        deliveries.push_back("script:log(" + describe(p_args, p_argcount) + ")");
        return Variant();
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
};

// A method that only exists once bound after the class table was first sealed.
class LateReceiver : public Object {
    VXCLASS(LateReceiver, Object);

public:
    void late() { deliveries.push_back("late"); }

protected:
    // Left empty so that "late" stays unknown until the test binds it by hand.
    static void _bind_methods() {}
};

class ObjectSignalsTest : public testing::Test {
protected:
    // The vector is shared by the whole test binary run, so entries of an earlier test would still
    // be in it.
    void SetUp() override { deliveries.clear(); }

    // The caller owns the result. Receivers made one after another get growing instance ids, which
    // the expected delivery orders rely on.
    Receiver *make_receiver(const std::string &p_tag) {
        Receiver *r = memnew(Receiver);
        r->tag = p_tag;
        return r;
    }
};

// -- Connecting and delivering ----------------------------------------------------------------------

TEST_F(ObjectSignalsTest, DeliveryFollowsTargetIdNotConnectionOrder) {
    // The receivers are made as low, high and connected as high, low, so the two possible orders
    // give different logs.
    Emitter *e = memnew(Emitter);
    Receiver *low = make_receiver("low");
    Receiver *high = make_receiver("high");
    ASSERT_LT(low->get_instance_id(), high->get_instance_id());

    ASSERT_EQ(e->connect("fired", high, "log"), OK);
    ASSERT_EQ(e->connect("fired", low, "log"), OK);
    EXPECT_EQ(e->emit_signal("fired", 7), OK);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"low:log(7)", "high:log(7)"}));

    memdelete(e);
    memdelete(low);
    memdelete(high);
}

// With the class table sealed, a connection keeps the bound method it found; what call would do
// differently (a script attached, another argument count, a new seal) still decides each delivery.
TEST_F(ObjectSignalsTest, AConnectionsKeptMethodYieldsToScriptsCountsAndNewSeals) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    LateReceiver *late = memnew(LateReceiver);
    ASSERT_EQ(e->connect("fired", r, "log"), OK);
    ASSERT_EQ(e->connect("fired", late, "late"), OK); // not bound yet
    // Sealed before the first emission, so the lookups made by the emissions below happen under
    // the seal.
    ClassDB::seal();
    ReportCounter reports;
    // The missing "late" decides the result although "log" was delivered. The emission is made
    // twice so that the second one goes through whatever the first one kept.
    EXPECT_EQ(e->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(e->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
    // The script's "log" must win even though the connection has already found the bound method.
    r->set_script_instance(memnew(LogScriptInstance));
    EXPECT_EQ(e->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
    // With the script gone, the bound method answers again.
    r->set_script_instance(nullptr);
    // Two arguments where the earlier emissions had none; the next emission goes back to none, so
    // neither count may stick.
    EXPECT_EQ(e->emit_signal("fired", 2, 3), ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(e->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"r:log()", "r:log()", "script:log()", "r:log(2,3)", "r:log()"}));
    EXPECT_EQ(reports.count(), 5); // "late" each time

    // Opened again to add the missing method while the connections stay as they are.
    ClassDB::unseal();
    if (!ClassDB::get_method("LateReceiver", "late")) { // bound by an earlier run of this test otherwise
        ASSERT_NE(ClassDB::bind_method("late", &LateReceiver::late), nullptr);
    }
    ClassDB::seal();
    deliveries.clear();
    reports.clear();
    // Nothing was reconnected: the new seal alone makes the connection look up "late" again and
    // find it.
    EXPECT_EQ(e->emit_signal("fired"), OK);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"r:log()", "late"}));
    EXPECT_EQ(reports.count(), 0);
    // The class table is shared by all tests in the binary, so it must not stay sealed.
    ClassDB::unseal();
    memdelete(e);
    memdelete(r);
    memdelete(late);
}

TEST_F(ObjectSignalsTest, BindsFollowTheEmittedArguments) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    Vector<Variant> binds;
    binds.push_back("x");
    binds.push_back("y");
    ASSERT_EQ(e->connect("fired", r, "log", binds), OK);
    (void)e->emit_signal("fired", "a");

    // More than fit the emission's inline argument array.
    Vector<Variant> many;
    // Twenty binds and one emitted argument make a call with 21 arguments.
    for (int i = 0; i < 20; i++) {
        many.push_back(i);
    }
    // Connected to the other signal, so each emission gives exactly one delivery.
    ASSERT_EQ(e->connect("other", r, "log", many), OK);
    (void)e->emit_signal("other", "a");

    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0], "r:log(a,x,y)");
    EXPECT_EQ(deliveries[1], "r:log(a,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19)");
    memdelete(e);
    memdelete(r);
}

TEST_F(ObjectSignalsTest, RepeatedConnectionsAreRefusedOrCounted) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    const uint32_t counted = Object::CONNECT_REFERENCE_COUNTED;
    {
        ReportCounter reports;
        ASSERT_EQ(e->connect("fired", r, "log"), OK);
        // The same signal, target and method again, without the counted flag, is refused and
        // reported.
        EXPECT_EQ(e->connect("fired", r, "log"), ERR_INVALID_PARAMETER);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Method failed. Returning: ERR_INVALID_PARAMETER");
        EXPECT_EQ(reports.last().message, "Signal 'fired' is already connected to given method 'log' in that object.");
        // The refused attempt must not leave a second record at the receiving end.
        EXPECT_EQ(Array(r->call("get_incoming_connections")).size(), 1);
        // A counted connect of a plain pair raises its count from 0 to 1: one disconnect removes it.
        EXPECT_EQ(e->connect("fired", r, "log", Vector<Variant>(), counted), OK);
        e->disconnect("fired", r, "log");
        EXPECT_FALSE(e->is_connected("fired", r, "log"));
    }

    // Counted twice: the first disconnect keeps it, the second removes it.
    ASSERT_EQ(e->connect("fired", r, "log", Vector<Variant>(), counted), OK);
    ASSERT_EQ(e->connect("fired", r, "log", Vector<Variant>(), counted), OK);
    // Two counted connects raise a count; they do not make a second connection.
    EXPECT_EQ(Array(r->call("get_incoming_connections")).size(), 1);
    e->disconnect("fired", r, "log");
    EXPECT_TRUE(e->is_connected("fired", r, "log"));
    e->disconnect("fired", r, "log");
    EXPECT_FALSE(e->is_connected("fired", r, "log"));
    EXPECT_EQ(Array(r->call("get_incoming_connections")).size(), 0);

    // Forced: at once, whatever the count.
    ASSERT_EQ(e->connect("fired", r, "log", Vector<Variant>(), counted), OK);
    ASSERT_EQ(e->connect("fired", r, "log", Vector<Variant>(), counted), OK);
    // The last argument forces the removal, so a single call ends a connection whose count is 2.
    e->_disconnect("fired", r, "log", true);
    EXPECT_FALSE(e->is_connected("fired", r, "log"));

    memdelete(e);
    memdelete(r);
}

TEST_F(ObjectSignalsTest, OneShotConnectionIsCalledOnce) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    ASSERT_EQ(e->connect("fired", r, "log", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
    EXPECT_EQ(e->emit_signal("fired", 1), OK);
    // Its class signal's last connection went with it, and the entry with it.
    EXPECT_EQ(e->emit_signal("fired", 2), ERR_UNAVAILABLE);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"r:log(1)"}));
    // The record at the receiving end goes too, not just the emitter's entry.
    EXPECT_EQ(Array(r->call("get_incoming_connections")).size(), 0);
    memdelete(e);
    memdelete(r);
}

TEST_F(ObjectSignalsTest, EmissionDeliversTheConnectionsItStartedWith) {
    Emitter *e = memnew(Emitter);
    Receiver *self_removing = make_receiver("a");
    Receiver *late = make_receiver("late");
    self_removing->source = e;
    self_removing->late = late;
    // Only the receiver that rewires is connected at first; `late` joins while the emission is
    // running.
    ASSERT_EQ(e->connect("fired", self_removing, "rewire"), OK);

    (void)e->emit_signal("fired");
    // `late` was connected during this emission and is not called by it.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"a:rewire"}));
    deliveries.clear();
    (void)e->emit_signal("fired", 3);
    // The next emission sees both edits: "rewire" is gone and `late` receives the 3.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"late:log(3)"}));

    memdelete(e);
    memdelete(self_removing);
    memdelete(late);
}

// Edits made by a nested emission's targets reach neither emission under way; the disconnected
// connection keeps its binds until the outermost emission ends, then they are released.
TEST_F(ObjectSignalsTest, NestedEmissionThenEditLeavesBothEmissionsTheirConnections) {
    // The receivers are made in the order in which they are to be called: the nester, the editor,
    // the bound one, then the late one.
    Emitter *e = memnew(Emitter);
    Receiver *nester = make_receiver("n");
    Receiver *editor = make_receiver("d");
    Receiver *bound = make_receiver("b");
    Receiver *late = make_receiver("late");
    nester->source = e;
    editor->source = e;
    editor->victims = {bound};
    editor->late = late;
    // Serves as a probe: its reference count shows whether the connection's binds are still alive.
    Ref<Reference> payload;
    payload.instance();
    Vector<Variant> binds;
    binds.push_back("x");
    binds.push_back(Variant(payload.ptr()));
    std::string payload_text;
    {
        // The text of a reference is not known beforehand, so it is made by the same function that
        // writes the log. The block ends this Variant's life before the references are counted.
        const Variant payload_value = Variant(payload.ptr());
        const Variant *payload_args[1] = {&payload_value};
        payload_text = describe(payload_args, 1);
    }
    ASSERT_EQ(e->connect("fired", nester, "nest_once"), OK);
    ASSERT_EQ(e->connect("fired", editor, "rewire_others"), OK);
    ASSERT_EQ(e->connect("fired", bound, "log", binds), OK);
    // Drops the test's own copy. The two references counted next are `payload` and the
    // connection's bind.
    binds = Vector<Variant>();
    ASSERT_EQ(payload->get_reference_count(), 2);

    ReportCounter reports;
    EXPECT_EQ(e->emit_signal("fired", "outer"), OK);
    // The first nest_once emits "inner". In that emission the editor disconnects the bound
    // receiver, which is still called with "inner" and then, when the outer emission goes on, with
    // "outer". The second rewire_others finds nothing left to edit.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"n:nest_once", "n:nest_once", "d:rewire_others",
                                                    "b:log(inner,x," + payload_text + ")", "d:rewire_others",
                                                    "b:log(outer,x," + payload_text + ")"}));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(payload->get_reference_count(), 1); // the disconnected connection went when both ended

    deliveries.clear();
    // Now the edits show: the bound receiver is out and `late` is in. The nester has used up its
    // one nested emission.
    EXPECT_EQ(e->emit_signal("fired", 2), OK);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"n:nest_once", "d:rewire_others", "late:log(2)"}));
    memdelete(e);
    memdelete(nester);
    memdelete(editor);
    memdelete(bound);
    memdelete(late);
}

// The emitter freed inside a target's call: the call still reads its binds, and the emission ends.
TEST_F(ObjectSignalsTest, TargetThatFreesTheEmitterStillHasItsBinds) {
    // The killer is made before `after` and so is called first; `after` is there to show that the
    // emission stops.
    Emitter *e = memnew(Emitter);
    Receiver *killer = make_receiver("k");
    Receiver *after = make_receiver("after");
    killer->source = e;
    Vector<Variant> binds;
    binds.push_back("kept");
    ASSERT_EQ(e->connect("fired", killer, "free_source_then_log", binds), OK);
    ASSERT_EQ(e->connect("fired", after, "log"), OK);
    // Leaves the connection as the holder of the binds, so they would go with the emitter if the
    // call did not keep them.
    binds = Vector<Variant>();

    ReportCounter reports;
    // Losing the emitter halfway is not a failed delivery, so the result is still OK.
    EXPECT_EQ(e->emit_signal("fired", 1), OK);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"k:free_source_then_log(1,kept)"}));
    EXPECT_EQ(reports.count(), 1); // freed while emitting
    // `after` was never called, yet its record of the connection is gone with the emitter.
    EXPECT_EQ(Array(after->call("get_incoming_connections")).size(), 0);
    // The emitter is missing from this cleanup because the killer has freed it.
    memdelete(killer);
    memdelete(after);
}

TEST_F(ObjectSignalsTest, BlockedOrUnconnectedSignalsDeliverNothing) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    ReportCounter reports;
    // A declared signal with no connection returns an error code but reports nothing, as the zero
    // count below confirms.
    EXPECT_EQ(e->emit_signal("fired"), ERR_UNAVAILABLE);
    ASSERT_EQ(e->connect("fired", r, "log"), OK);
    e->set_block_signals(true);
    EXPECT_TRUE(e->is_blocking_signals());
    // Blocking has its own error code, so a caller can tell it from having no connections.
    EXPECT_EQ(e->emit_signal("fired"), ERR_CANT_ACQUIRE_RESOURCE);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(reports.count(), 0);
    memdelete(e);
    memdelete(r);
}

TEST_F(ObjectSignalsTest, DeferredConnectionRunsAtFlushForLiveTargetsOnly) {
    // Holds the deferred calls until flush is called below.
    MessageQueue queue;
    Emitter *e = memnew(Emitter);
    Receiver *kept = make_receiver("kept");
    Receiver *gone = make_receiver("gone");
    Vector<Variant> binds;
    binds.push_back("b");
    ASSERT_EQ(e->connect("fired", kept, "log", binds, Object::CONNECT_DEFERRED), OK);
    ASSERT_EQ(e->connect("fired", gone, "log", Vector<Variant>(), Object::CONNECT_DEFERRED), OK);

    // OK here means that the calls were queued; no target has run yet.
    EXPECT_EQ(e->emit_signal("fired", 1), OK);
    EXPECT_TRUE(deliveries.empty());
    // Freed between the emission and the flush, so a call for an object that no longer exists is
    // waiting in the queue.
    memdelete(gone);
    queue.flush();
    // The emitted argument and the bind were both kept with the queued call, in the usual order.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"kept:log(1,b)"}));
    memdelete(e);
    memdelete(kept);
}

// -- Life of connections ------------------------------------------------------------------------------

TEST_F(ObjectSignalsTest, FreeingEitherEndRemovesItsConnections) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    ASSERT_EQ(e->connect("fired", r, "log"), OK);
    // First the target goes: the emitter must forget it, or the next emission would call into a
    // freed object.
    memdelete(r);
    // The class signal lost its last connection, so its entry went too.
    EXPECT_EQ(e->emit_signal("fired"), ERR_UNAVAILABLE);

    Receiver *t = make_receiver("t");
    ASSERT_EQ(e->connect("fired", t, "log"), OK);
    // Then the other way round: the emitter goes and the target's list of incoming connections
    // must empty.
    memdelete(e);
    EXPECT_EQ(Array(t->call("get_incoming_connections")).size(), 0);
    memdelete(t);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(ObjectSignalsTest, EmitterFreedByItsTargetEndsTheEmission) {
    Emitter *e = memnew(Emitter);
    Receiver *killer = make_receiver("killer");
    Receiver *after = make_receiver("after");
    killer->source = e;
    // The killer must be called before `after`, or the emission would already be complete when the
    // emitter goes.
    ASSERT_LT(killer->get_instance_id(), after->get_instance_id());
    // One-shot connections have to be removed by the emission, which here loses its emitter during
    // the call. Neither the one that ran nor the one still waiting may be looked for in freed
    // memory.
    ASSERT_EQ(e->connect("fired", killer, "free_source", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
    ASSERT_EQ(e->connect("fired", after, "log", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);

    ReportCounter reports;
    // Taken before the emission, since `e` must not be read afterwards.
    const ObjectID id = e->get_instance_id();
    EXPECT_EQ(e->emit_signal("fired"), OK);
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
    // `after` is left out: the emission ends with its emitter.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"killer:free_source"}));
    ASSERT_EQ(reports.count(), 1);
    // Only the fixed part of the text is searched for.
    EXPECT_NE(reports.last().error.find("was freed or unreferenced while a signal is being emitted from it"),
              std::string::npos);
    // Both ends are clear, for the target that ran and for the one that was never reached.
    EXPECT_EQ(Array(killer->call("get_incoming_connections")).size(), 0);
    EXPECT_EQ(Array(after->call("get_incoming_connections")).size(), 0);
    memdelete(killer);
    memdelete(after);
}

TEST_F(ObjectSignalsTest, NestedEmissionKeepsTheOuterOneMarked) {
    Emitter *e = memnew(Emitter);
    Receiver *outer = make_receiver("outer");
    Receiver *inner = make_receiver("inner");
    outer->source = e;
    // This handler emits "other", which reaches `inner`, and frees the emitter after that.
    ASSERT_EQ(e->connect("fired", outer, "nest_then_free_source"), OK);
    ASSERT_EQ(e->connect("other", inner, "log"), OK);

    ReportCounter reports;
    EXPECT_EQ(e->emit_signal("fired"), OK);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"outer:nest_then_free_source", "inner:log()"}));
    // The inner emission ended first; the outer one was still running when its emitter went.
    ASSERT_EQ(reports.count(), 1);
    // The report shows that the end of the inner emission did not clear the mark of the outer one.
    EXPECT_NE(reports.last().error.find("was freed or unreferenced while a signal is being emitted from it"),
              std::string::npos);
    memdelete(outer);
    memdelete(inner);
}

TEST_F(ObjectSignalsTest, TargetThatFreesTheOtherTargetsEndsTheirDelivery) {
    Emitter *e = memnew(Emitter);
    Receiver *killer = make_receiver("killer");
    Receiver *victim_a = make_receiver("victim_a");
    Receiver *victim_b = make_receiver("victim_b");
    Receiver *survivor = make_receiver("survivor");
    // Both victims come after the killer in id order, so they are still waiting for delivery when
    // they are freed.
    killer->victims = {victim_a, victim_b};
    ASSERT_LT(killer->get_instance_id(), victim_a->get_instance_id());
    ASSERT_EQ(e->connect("fired", killer, "free_victims"), OK);
    ASSERT_EQ(e->connect("fired", victim_a, "log"), OK);
    // One victim has a plain connection and the other a one-shot, so both kinds are met with a
    // dead target.
    ASSERT_EQ(e->connect("fired", victim_b, "log", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
    ASSERT_EQ(e->connect("fired", survivor, "log", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);

    ReportCounter reports;
    EXPECT_EQ(e->emit_signal("fired"), OK);
    // The emission skips the dead targets and goes on to the survivor, which comes last.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"killer:free_victims", "survivor:log()"}));
    EXPECT_EQ(reports.count(), 0);
    deliveries.clear();
    EXPECT_EQ(e->emit_signal("fired"), OK); // the freed targets' connections went with them
    // The survivor's one-shot was used up by the first emission. The killer runs again with an
    // empty list of victims.
    EXPECT_EQ(deliveries, (std::vector<std::string>{"killer:free_victims"}));
    memdelete(e);
    memdelete(killer);
    memdelete(survivor);
}

TEST_F(ObjectSignalsTest, OneShotTargetThatFreesItselfIsNotTouchedAgain) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    // The connection is to be dropped after one call, and its target deletes itself in that call.
    ASSERT_EQ(e->connect("fired", r, "free_self", Vector<Variant>(), Object::CONNECT_ONESHOT), OK);
    ReportCounter reports;
    EXPECT_EQ(e->emit_signal("fired"), OK);
    EXPECT_EQ(reports.count(), 0);
    // No connection is left, so the signal counts as unconnected again. The receiver is already
    // freed, and only the emitter remains to delete.
    EXPECT_EQ(e->emit_signal("fired"), ERR_UNAVAILABLE);
    memdelete(e);
}

TEST_F(ObjectSignalsTest, FailedDirectCallIsReportedAndTheRestDelivered) {
    Emitter *e = memnew(Emitter);
    Receiver *first = make_receiver("first");
    Receiver *second = make_receiver("second");
    ASSERT_EQ(e->connect("fired", first, "missing"), OK); // not checked when connecting
    ASSERT_EQ(e->connect("fired", second, "log"), OK);
    ReportCounter reports;
    // The failure shows in the result, but it does not stop the delivery to `second`.
    EXPECT_EQ(e->emit_signal("fired"), ERR_METHOD_NOT_FOUND);
    ASSERT_EQ(reports.count(), 1);
    // rfind with position 0 tests for a prefix; the rest of the text is left open.
    EXPECT_EQ(reports.last().error.rfind("Error calling method from signal 'fired': ", 0), 0u);
    EXPECT_EQ(reports.last().function, "emit_signal");
    EXPECT_EQ(deliveries, (std::vector<std::string>{"second:log()"}));
    memdelete(e);
    memdelete(first);
    memdelete(second);
}

// -- Errors -----------------------------------------------------------------------------------------

TEST_F(ObjectSignalsTest, ConnectionErrorsReportAndChangeNothing) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    ReportCounter reports;

    // Reports pile up through the first part of the test, so the index passed to the counter
    // follows the order of the failing calls.
    EXPECT_EQ(e->connect("fired", nullptr, "log"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.error(0), "Parameter \"p_to_object\" is null.");
    EXPECT_EQ(reports.reports()[0].function, "connect");

    EXPECT_EQ(e->connect("nothing", r, "log"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.error(1), "Condition \"!signal_is_valid\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.reports()[1].message,
              "In Object of type 'Emitter': Attempt to connect nonexistent signal 'nothing' to method 'Receiver.log'.");
    EXPECT_EQ(reports.reports()[1].file, "core/object/object.cpp");

    // Asking about a signal that does not exist is reported, while asking about an unconnected but
    // declared one is a plain false.
    EXPECT_FALSE(e->is_connected("nothing", r, "log"));
    EXPECT_EQ(reports.reports()[2].message, "Nonexistent signal: nothing.");
    EXPECT_FALSE(e->is_connected("fired", r, "log")); // declared: no report
    EXPECT_EQ(reports.count(), 3);

    // One entry for each reason a disconnect can fail, with the condition and the message it
    // reports.
    struct Case {
        const char *signal;
        std::string error;
        std::string message;
    };
    // The object texts and the id differ from run to run, so the expected messages are put
    // together here.
    const std::string e_text = String(e->to_string()).utf8().get_data();
    const std::string r_text = String(r->to_string()).utf8().get_data();
    const std::string r_id = std::to_string(r->get_instance_id());
    // Gives "other" an entry, so its case fails later than the rest: the signal has connections,
    // but none to "rewire".
    ASSERT_EQ(e->connect("other", r, "log"), OK);
    const Case cases[] = {
        {"fired", "Condition \"signal_is_valid\" is true.",
         "Attempt to disconnect a nonexistent connection to signal 'fired' in " + e_text +
             ", with target 'rewire' in " + r_text + "."},
        {"nothing", "Condition \"!s\" is true.", "Disconnecting nonexistent signal 'nothing' in " + e_text + "."},
        {"other", "Condition \"!s->slot_map.has(target)\" is true.",
         "Disconnecting nonexistent signal 'other', slot: " + r_id + ":rewire."},
    };
    for (const Case &c : cases) {
        // Cleared for each case so that its report is again the one at index 0.
        reports.clear();
        e->disconnect(c.signal, r, "rewire");
        ASSERT_EQ(reports.count(), 1) << c.signal;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(reports.last().message, c.message);
        EXPECT_EQ(reports.last().function, "_disconnect");
    }
    // The failed disconnect named another method of the same receiver, and the connection to "log"
    // must survive it.
    EXPECT_TRUE(e->is_connected("other", r, "log"));
    memdelete(e);
    memdelete(r);
}

TEST_F(ObjectSignalsTest, ScriptFacingEmitChecksTheSignalName) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    ASSERT_EQ(e->connect("fired", r, "log"), OK);
    ReportCounter reports;
    Variant::CallError error;

    // Calls with a raw argument array and an error argument, which lets the test read the call
    // error beside the report.
    e->call("emit_signal", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(reports.error(0), "Condition \"p_argcount < 1\" is true. Returned: Variant()");

    const Variant number = 5;
    const Variant *bad[] = {&number};
    e->call("emit_signal", bad, 1, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    // The error also names the argument at fault, by its index from 0, and the type it should have
    // had.
    EXPECT_EQ(error.argument, 0);
    EXPECT_EQ(error.expected, Variant::STRING);
    EXPECT_EQ(reports.error(1), "Condition \"p_args[0]->get_type() != Variant::STRING\" is true. Returned: Variant()");

    const Variant name = "fired";
    const Variant value = "v";
    // The first argument names the signal and only the rest is emitted, so the receiver logs "v"
    // alone.
    const Variant *good[] = {&name, &value};
    e->call("emit_signal", good, 2, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(deliveries, (std::vector<std::string>{"r:log(v)"}));
    EXPECT_EQ(reports.count(), 2);
    memdelete(e);
    memdelete(r);
}

// -- User signals and listings ------------------------------------------------------------------------

TEST_F(ObjectSignalsTest, UserSignalsAreDeclaredOnceAndStay) {
    Emitter *e = memnew(Emitter);
    Receiver *r = make_receiver("r");
    ReportCounter reports;

    // This name and the next are refused, the first for being empty and the second for belonging
    // to a signal of the class.
    e->add_user_signal(MethodInfo(""));
    e->add_user_signal(MethodInfo("fired"));
    Array args;
    Dictionary arg;
    arg["name"] = "amount";
    arg["type"] = (int)Variant::INT;
    (void)args.push_back(arg);
    // Has no "name" key either, and is still accepted as an argument.
    Dictionary bad_type;
    bad_type["type"] = 999; // no such type: stays Nil
    (void)args.push_back(bad_type);
    // The script-facing form takes the arguments as an array of dictionaries. It declares
    // "custom", so the direct call after it is the duplicate.
    e->call("add_user_signal", "custom", args);
    e->add_user_signal(MethodInfo("custom"));

    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_signal.name == \"\"\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Signal name cannot be empty.");
    EXPECT_EQ(reports.reports()[1].message, "User signal's name conflicts with a built-in signal of 'Emitter'.");
    EXPECT_EQ(reports.reports()[2].message, "Trying to add already existing signal 'custom'.");

    EXPECT_TRUE(e->has_user_signal("custom"));
    EXPECT_TRUE(e->has_signal("custom"));
    // has_user_signal looks only at signals added to this object, while has_signal also finds
    // those of its class.
    EXPECT_FALSE(e->has_user_signal("fired"));
    EXPECT_TRUE(e->has_signal("fired"));

    ASSERT_EQ(e->connect("custom", r, "log"), OK);
    e->disconnect("custom", r, "log");
    EXPECT_TRUE(e->has_user_signal("custom")); // its entry outlives its connections
    // OK with nobody connected, where a class signal in the same state gives ERR_UNAVAILABLE: a
    // user signal keeps its entry.
    EXPECT_EQ(e->emit_signal("custom"), OK);

    const Array list = e->call("get_signal_list");
    ASSERT_GE(list.size(), 1);
    // The signal added to the object is listed last, after those of its class.
    Dictionary last = list[list.size() - 1];
    EXPECT_EQ(String(last["name"]), "custom");
    const Array declared = last["args"];
    ASSERT_EQ(declared.size(), 2);
    EXPECT_EQ(String(Dictionary(declared[0])["name"]), "amount");
    EXPECT_EQ((int)Dictionary(declared[0])["type"], (int)Variant::INT);
    // The type number 999 was not kept; the argument itself still is, without a type.
    EXPECT_EQ((int)Dictionary(declared[1])["type"], (int)Variant::NIL);
    memdelete(e);
    memdelete(r);
}

TEST_F(ObjectSignalsTest, ConnectionListingsDescribeEachConnection) {
    Emitter *e = memnew(Emitter);
    Emitter *f = memnew(Emitter);
    Receiver *r = make_receiver("r");
    Vector<Variant> binds;
    binds.push_back(4);
    // The second emitter is connected first, so the order of connecting differs from the order of
    // creation.
    ASSERT_EQ(f->connect("other", r, "log"), OK);
    ASSERT_EQ(e->connect("fired", r, "rewire", binds, Object::CONNECT_PERSIST), OK);
    ASSERT_EQ(e->connect("other", r, "log"), OK);

    const Array incoming = Array(r->call("get_incoming_connections"));
    ASSERT_EQ(incoming.size(), 3);
    // Incoming connections are listed in the order they were made: first the one from `f`, then
    // the two from `e`.
    const char *expected[][2] = {{"other", "log"}, {"fired", "rewire"}, {"other", "log"}};
    for (int i = 0; i < 3; i++) {
        Dictionary d = incoming[i];
        EXPECT_EQ(d.size(), 3);
        EXPECT_EQ(String(d["signal_name"]), expected[i][0]);
        EXPECT_EQ(String(d["method_name"]), expected[i][1]);
    }
    // Two of the records have the same signal and method names; the source tells them apart.
    EXPECT_EQ((Object *)Dictionary(incoming[0])["source"], f);

    const Array fired = e->call("get_signal_connection_list", "fired");
    ASSERT_EQ(fired.size(), 1);
    Dictionary c = fired[0];
    const Array keys = c.keys();
    ASSERT_EQ(keys.size(), 6);
    // A Dictionary keeps its insertion order, so the order of the keys is part of what is checked.
    const char *order[] = {"signal", "method", "source", "target", "binds", "flags"};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(String(keys[i]), order[i]);
    }
    EXPECT_EQ((Object *)c["target"], r);
    EXPECT_EQ(Array(c["binds"]).size(), 1);
    EXPECT_EQ((int)c["flags"], (int)Object::CONNECT_PERSIST);
    memdelete(e);
    memdelete(f);
    memdelete(r);
}

} // namespace
