/*
 * Checks what happens when an Object method is run by its name instead of through a C++ call.
 * Small classes bind their methods in ClassDB, and the tests reach them through call, callv, a
 * deferred queue or an Array's custom sort and search. Results come back as a Variant beside a
 * CallError, while failures without a CallError are read from a ReportCounter. Objects made with
 * memnew are freed by hand, unless the call being tested frees them. ClassDB is shared by the
 * tests, so a method bound in one stays bound, and each seal is followed by an unseal.
 */
#include "core/object/object.h"

#include <gtest/gtest.h>

#include <string>

#include "core/object/message_queue.h"
#include "core/templates/pool_vector.h"
#include "core/object/reference.h"
#include "tests/test_utils/report_counter.h"

namespace {

class Calculator : public Object {
    VXCLASS(Calculator, Object);

    int add(int p_a, int p_b) { return p_a + p_b; }
    // Answers how many arguments it was given.
    Variant count(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        (void)p_args;
        r_error.error = Variant::CallError::CALL_OK;
        return p_argcount;
    }
    bool less(const Variant &p_a, const Variant &p_b) { return (int)p_a < (int)p_b; }
    // Claims both that a comes before b and that b comes before a, so no order can satisfy it.
    // That contradiction is what makes the sort report a bad comparison function.
    bool always(const Variant &p_a, const Variant &p_b) {
        (void)p_a;
        (void)p_b;
        return true;
    }
    // Compares like less, and frees this object at its third call (as a script may).
    bool less_then_free(const Variant &p_a, const Variant &p_b) {
        // The answer is worked out into a local first, because once memdelete has run no member of
        // this object may be touched.
        const bool before = (int)p_a < (int)p_b;
        if (++compared == 3) {
            memdelete(this);
        }
        return before;
    }

public:
    // Advanced only by less_then_free. It belongs to the object, so a test that wants the free to
    // fall on the third comparison needs a new Calculator.
    int compared = 0;

protected:
    static void _bind_methods() {
        // The trailing 1 is the default for the last parameter, so calling add with just 2 gives 2
        // + 1 = 3.
        ClassDB::bind_method("add", &Calculator::add, 1);
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "count", &Calculator::count, MethodInfo("count"));
        ClassDB::bind_method("less", &Calculator::less);
        ClassDB::bind_method("always", &Calculator::always);
        ClassDB::bind_method("less_then_free", &Calculator::less_then_free);
    }
};

// Reference-counted class with no bindings of its own, used to show that free by name is refused
// while a Ref holds the object.
class Counted : public Reference {
    VXCLASS(Counted, Reference);
};

// One method bound with the class, one bound later, after the class table was unsealed.
class LateBinds : public Object {
    VXCLASS(LateBinds, Object);

public:
    int early() { return 1; }
    // Left out of _bind_methods on purpose: being a C++ method does not make it callable by name
    // until a test binds it.
    int late() { return 2; }

protected:
    static void _bind_methods() { ClassDB::bind_method("early", &LateBinds::early); }
};

class ObjectCallsTest : public testing::Test {};

// -- Calls by name ----------------------------------------------------------------------------------

TEST_F(ObjectCallsTest, CallRunsTheBoundMethodOrSaysWhyNot) {
    Calculator *c = memnew(Calculator);
    const Variant two = 2;
    const Variant three = 3;
    // The array stays the same for the calls below; the count passed with it decides how many
    // entries are used.
    const Variant *args[] = {&two, &three};
    Variant::CallError error;

    EXPECT_EQ((int)c->call("add", args, 2, error), 5);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ((int)c->call("add", args, 1, error), 3); // the default fills the second
    // The first argument has no default: it converts from nil (0), and the call succeeds.
    EXPECT_EQ((int)c->call("add", args, 0, error), 1);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

    // The same error variable held CALL_OK from the previous call, so the check below also shows
    // that a failing call overwrites it.
    const Variant result = c->call("missing", args, 2, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(result.get_type(), Variant::NIL);
    EXPECT_FALSE(c->has_method("missing"));
    memdelete(c);
}

// An object keeps its class's sealed method table between calls; each new seal is looked up again.
TEST_F(ObjectCallsTest, CallsFindTheMethodsOfTheTableAsItIsNow) {
    // One object lives through both seals. A table kept from the first seal would lack late, so
    // finding it after the second proves that the object looked again.
    LateBinds *object = memnew(LateBinds);
    Variant::CallError error;
    ClassDB::seal();
    EXPECT_EQ((int)object->call("early"), 1);
    object->call("late", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    ClassDB::unseal();

    if (!ClassDB::get_method("LateBinds", "late")) { // bound by an earlier run of this test otherwise
        ASSERT_NE(ClassDB::bind_method("late", &LateBinds::late), nullptr);
    }
    EXPECT_EQ((int)object->call("late"), 2); // unsealed: the walk up the chain
    ClassDB::seal();
    EXPECT_EQ((int)object->call("late"), 2);
    EXPECT_EQ((int)object->call("early"), 1);
    object->call("missing", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    // Leaves the shared class table open again for whatever test runs next.
    ClassDB::unseal();
    memdelete(object);
}

TEST_F(ObjectCallsTest, EngineFormsEndTheArgumentsAtTheFirstNil) {
    Calculator *c = memnew(Calculator);
    // The nil in second place ends the list, so the 2 after it is dropped and count sees one
    // argument.
    EXPECT_EQ((int)c->call("count", 1, Variant(), 2), 1);
    EXPECT_EQ((int)c->call("count"), 0);
    EXPECT_EQ((int)c->callv("count", Array()), 0);
    Array three;
    (void)three.push_back(1);
    (void)three.push_back(Variant()); // callv passes nils as they are
    (void)three.push_back(3);
    EXPECT_EQ((int)c->callv("count", three), 3);

    ReportCounter reports;
    EXPECT_EQ(c->callv("missing", three).get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: Variant()");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message free to change.
    EXPECT_EQ(reports.last().message.rfind("Error calling method from 'callv': ", 0), 0u);
    memdelete(c);
}

TEST_F(ObjectCallsTest, FreeByNameDeletesUnlessReferencesHoldTheObject) {
    Object *o = memnew(Object);
    // Taken while the object is alive: after the call o dangles, and looking up the id is the way
    // to see that it is gone without touching it.
    const ObjectID id = o->get_instance_id();
    EXPECT_TRUE(o->has_method("free"));
    Variant::CallError error;
    const Variant result = o->call("free", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(result.get_type(), Variant::NIL);
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

    // The Ref owns this object and releases it at the end of the scope, so there is no memdelete
    // here.
    Ref<Counted> held;
    held.instance();
    ReportCounter reports;
    held->call("free", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_NE(ObjectDB::get_instance(held->get_instance_id()), nullptr);
}

TEST_F(ObjectCallsTest, TextFormAndTranslation) {
    Object *o = memnew(Object);
    EXPECT_EQ(o->to_string(), "[Object:" + String::num_uint64(o->get_instance_id()) + "]");
    EXPECT_EQ(o->tr("hello"), StringName("hello"));
    // The text comes back unchanged with translation on or off, so can_translate_messages is what
    // shows that the switch took effect.
    o->set_message_translation(false);
    EXPECT_FALSE(o->can_translate_messages());
    EXPECT_EQ(o->tr("hello"), StringName("hello"));
    memdelete(o);
}

TEST_F(ObjectCallsTest, ScriptFacingCallChecksTheMethodName) {
    MessageQueue queue;
    Calculator *c = memnew(Calculator);
    const Variant number = 1;
    const Variant name = "add";
    const Variant four = 4;
    // One rejected call. The expected argument is 1 when the method name is missing, and 0, the
    // position of the bad value, when the name is not a string.
    struct Case {
        const char *binding;
        std::vector<const Variant *> args;
        Variant::CallError::Error error;
        int argument;
    };
    const Case cases[] = {
        {"call", {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1},
        {"call", {&number}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0},
        {"call_deferred", {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1},
        {"call_deferred", {&number}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0},
    };
    for (const Case &k : cases) {
        Variant::CallError error;
        // The cast only removes const from the array of pointers; the Variants stay const. For a
        // case without arguments data() may be null, which goes with a count of 0.
        const Variant result =
            c->call(k.binding, const_cast<const Variant **>(k.args.data()), (int)k.args.size(), error);
        EXPECT_EQ(error.error, k.error) << k.binding;
        EXPECT_EQ(error.argument, k.argument) << k.binding;
        if (k.error == Variant::CallError::CALL_ERROR_INVALID_ARGUMENT) {
            EXPECT_EQ(error.expected, Variant::STRING);
        }
        EXPECT_EQ(result.get_type(), Variant::NIL);
    }

    // The first entry names the method and the rest are passed on, so this runs add(4) with its
    // default: 4 + 1 = 5.
    const Variant *add_four[] = {&name, &four};
    Variant::CallError error;
    EXPECT_EQ((int)c->call("call", add_four, 2, error), 5);
    // A peak of zero shows that neither the direct calls nor the rejected call_deferred cases ever
    // put anything in the queue.
    EXPECT_EQ(queue.get_peak_used(), 0u);

    // Queued with error reporting on: the failure is reported when it runs.
    const Variant missing = "missing";
    const Variant *deferred[] = {&missing};
    // Queuing succeeds although no such method exists, since the name is looked up only at the
    // flush. The object must therefore stay alive until then.
    c->call("call_deferred", deferred, 1, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    ReportCounter reports;
    queue.flush();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error.rfind("Error calling deferred method: ", 0), 0u);
    memdelete(c);
}

// -- Object's script bindings -------------------------------------------------------------------------

TEST_F(ObjectCallsTest, EveryObjectHasObjectsBindings) {
    Object *o = memnew(Object);
    const char *names[] = {"get_class",
                           "is_class",
                           "set",
                           "get",
                           "set_indexed",
                           "get_indexed",
                           "get_property_list",
                           "get_method_list",
                           "notification",
                           "to_string",
                           "get_instance_id",
                           "set_script",
                           "get_script",
                           "set_meta",
                           "remove_meta",
                           "get_meta",
                           "has_meta",
                           "get_meta_list",
                           "add_user_signal",
                           "has_user_signal",
                           "emit_signal",
                           "call",
                           "call_deferred",
                           "set_deferred",
                           "callv",
                           "has_method",
                           "has_signal",
                           "get_signal_list",
                           "get_signal_connection_list",
                           "get_incoming_connections",
                           "connect",
                           "disconnect",
                           "is_connected",
                           "set_block_signals",
                           "is_blocking_signals",
                           "property_list_changed_notify",
                           "set_message_translation",
                           "can_translate_messages",
                           "tr",
                           "is_queued_for_deletion"};
    for (const char *name : names) {
        EXPECT_TRUE(o->has_method(name)) << name;
    }

    const Array methods = o->call("get_method_list");
    // has_method proves only that each name is present. Comparing the sizes also catches a binding
    // that is missing from the list, so a new Object method must be added to names.
    EXPECT_EQ(methods.size(), (int)(sizeof(names) / sizeof(names[0])));
    for (int i = 0; i < methods.size(); i++) {
        // free can be called by name and has_method confirms it, yet it is kept out of the
        // listing.
        EXPECT_NE(String(Dictionary(methods[i])["name"]), "free");
    }

    const char *constants[] = {"NOTIFICATION_POSTINITIALIZE",
                               "NOTIFICATION_PREDELETE",
                               "CONNECT_DEFERRED",
                               "CONNECT_PERSIST",
                               "CONNECT_ONESHOT",
                               "CONNECT_REFERENCE_COUNTED"};
    // Matches constants index by index, and the loop bound of 6 must follow both. The connect
    // flags are separate bits, so they combine: deferred with one-shot is 1 + 4 = 5.
    const int values[] = {0, 1, 1, 2, 4, 8};
    for (int i = 0; i < 6; i++) {
        bool found = false;
        // The found flag is needed because 0 is a real value here, that of
        // NOTIFICATION_POSTINITIALIZE.
        EXPECT_EQ(ClassDB::get_integer_constant("Object", constants[i], &found), values[i]) << constants[i];
        EXPECT_TRUE(found);
    }
    EXPECT_TRUE(ClassDB::has_signal("Object", "script_changed"));
    memdelete(o);
}

TEST_F(ObjectCallsTest, BindingsUseTheirDefaults) {
    Object *source = memnew(Object);
    Object *target = memnew(Object);
    source->add_user_signal(MethodInfo("ping"));
    // The binds and flags are omitted; the connection list read below must show them as an empty
    // array and 0.
    EXPECT_EQ((int)source->call("connect", "ping", target, "get_class"), (int)OK);
    const Array list = source->call("get_signal_connection_list", "ping");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(Array(Dictionary(list[0])["binds"]).size(), 0);
    EXPECT_EQ((int)Dictionary(list[0])["flags"], 0);

    ReportCounter reports;
    EXPECT_EQ(source->call("get_meta", "absent").get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: Variant()");
    EXPECT_EQ(reports.last().message, "The object does not have any 'meta' values with the key 'absent'.");

    // From a script the pre-delete notification only runs the handlers.
    const ObjectID id = source->get_instance_id();
    source->call("notification", Object::NOTIFICATION_PREDELETE);
    EXPECT_EQ(ObjectDB::get_instance(id), source);
    memdelete(source);
    memdelete(target);
}

// -- Ordering arrays by a method ----------------------------------------------------------------------

TEST_F(ObjectCallsTest, ArraysSortAndSearchByAMethod) {
    Calculator *c = memnew(Calculator);
    Array a;
    for (int v : {5, 1, 4, 2, 3}) {
        (void)a.push_back(v);
    }
    a.sort_custom(c, "less");
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ((int)a[i], i + 1);
    }
    (void)a.push_back(5); // [1, 2, 3, 4, 5, 5]
    // With before set, the search gives the index of the first 5, which is 4; without it, the
    // index just past the last 5, which is 6.
    EXPECT_EQ(a.bsearch_custom(5, c, "less", true), 4);
    EXPECT_EQ(a.bsearch_custom(5, c, "less", false), 6);
    EXPECT_EQ(a.bsearch_custom(0, c, "less"), 0);

    ReportCounter reports;
    a.sort_custom(nullptr, "less");
    // Without an object the search still returns an index, 0, so the report is what tells this
    // failure from a real position.
    EXPECT_EQ(a.bsearch_custom(1, nullptr, "less"), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Parameter \"p_obj\" is null.");
    EXPECT_EQ(reports.reports()[0].function, "sort_custom");
    EXPECT_EQ(reports.reports()[1].function, "bsearch_custom");

    // A contradictory order is reported; every element is still there once.
    reports.clear();
    Array many;
    for (int i = 0; i < 40; i++) {
        (void)many.push_back(i);
    }
    many.sort_custom(c, "always");
    // Only a lower bound, since how often the contradiction is noticed depends on the path the
    // sort takes.
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "bad comparison function; sorting will be broken");
    // Each value from 0 to 39 counts in its own slot, so a lost element would leave a 0 and a
    // doubled one a 2.
    std::vector<int> seen(40, 0);
    for (int i = 0; i < many.size(); i++) {
        seen[(int)many[i]]++;
    }
    EXPECT_EQ(seen, std::vector<int>(40, 1));

    // A method the object lacks counts as "not before": nothing moves, nothing breaks.
    Array unchanged = many.duplicate();
    unchanged.sort_custom(c, "missing");
    EXPECT_EQ(unchanged.size(), 40);
    memdelete(c);
}

TEST_F(ObjectCallsTest, AComparatorThatFreesItsObjectEndsTheSortWithAnError) {
    // Filled in descending order, so sorting has to move elements and a partly sorted result would
    // differ from the snapshot.
    Array a;
    for (int i = 20; i > 0; i--) {
        (void)a.push_back(i);
    }
    const Array before = a.duplicate();
    ReportCounter reports;
    // No pointer is kept and no memdelete follows, because the third comparison frees the object.
    a.sort_custom(memnew(Calculator), "less_then_free");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The object comparing the elements was freed during the sort.");
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ((int)a[i], (int)before[i]) << i; // no half-done order
    }

    // Halving 64 elements takes about six comparisons, so the third one, which frees the object,
    // comes before the search can finish.
    Array sorted;
    for (int i = 0; i < 64; i++) {
        (void)sorted.push_back(i);
    }
    reports.clear();
    // The elements equal their indices, so a completed search would give 40; the 0 is the result
    // of giving up.
    EXPECT_EQ(sorted.bsearch_custom(40, memnew(Calculator), "less_then_free"), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The object comparing the elements was freed during the search.");
}

} // namespace
