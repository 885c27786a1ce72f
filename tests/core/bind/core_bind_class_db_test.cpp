// The script-facing class database, called by name as scripts call it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "core/os/input_event.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The UTF-8 bytes are copied into the returned string before the temporary buffer from utf8() is
// destroyed. Comparing std::string values also lets gtest print both sides as readable text when
// an expectation fails.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Looks the method up by name on the _ClassDB singleton, so each test also covers the binding and
// its argument handling. The argument vector holds pointers into the initializer list, which stays
// alive until this function returns. A failed dispatch is recorded with the method name, but the
// test carries on with whatever value came back.
Variant call(const char *p_method, std::initializer_list<Variant> p_args = {}) {
    std::vector<const Variant *> args;
    for (const Variant &arg : p_args) {
        args.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = _ClassDB::get_singleton()->call(p_method, args.data(), (int)args.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

// A linear search, so the tests that use it do not depend on the order in which names are listed.
bool contains(const PoolStringArray &p_names, const char *p_name) {
    for (int i = 0; i < p_names.size(); i++) {
        if (p_names[i] == p_name) {
            return true;
        }
    }
    return false;
}

// A class of the test's own with a named enumeration.
class EnumProbe : public Object {
    VXCLASS(EnumProbe, Object);

protected:
    static void _bind_methods() {
        // Both constants share the enumeration name "Probe", which groups them. PROBE_A must stay
        // bound before PROBE_B, because a test below expects PROBE_B at index 1.
        ClassDB::bind_integer_constant("EnumProbe", "Probe", "PROBE_A", 1);
        ClassDB::bind_integer_constant("EnumProbe", "Probe", "PROBE_B", 2);
    }
};

TEST(CoreBindClassDBTest, ClassesAndHierarchy) {
    const PoolStringArray classes = call("get_class_list");
    EXPECT_TRUE(contains(classes, "Object"));
    EXPECT_TRUE(contains(classes, "_ClassDB"));
    EXPECT_EQ(call("get_class_list"), Variant(classes)); // stable within the run

    const PoolStringArray gestures = call("get_inheriters_from_class", {"InputEventGesture"});
    // The count is exact, so registering a further class under InputEventGesture means updating
    // this number.
    EXPECT_EQ(gestures.size(), 2);
    EXPECT_TRUE(contains(gestures, "InputEventPanGesture"));

    ReportCounter reports;
    EXPECT_EQ(PoolStringArray(call("get_inheriters_from_class", {"Nowhere"})).size(), 0);
    EXPECT_EQ(text(call("get_parent_class", {"Object"})), "");
    // An unknown class has no inheriters and the root class has no parent, and neither answer is
    // an error. The next query also returns an empty string, so only the report tells an unknown
    // class from the root.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(text(call("get_parent_class", {"Nowhere"})), "");
    EXPECT_EQ(reports.last().message, "Cannot get class 'Nowhere'.");
    // A name counts as its own parent even when no such class is registered. In the next call the
    // class comes first and the ancestor second.
    EXPECT_TRUE(call("is_parent_class", {"Unknown", "Unknown"}).booleanize());
    EXPECT_TRUE(call("is_parent_class", {"InputEventKey", "Resource"}).booleanize());
    // Drops the report left by get_parent_class, so that the counts below belong to class_exists,
    // which stays silent, and can_instance, which reports once.
    reports.clear();
    EXPECT_FALSE(call("class_exists", {"Nowhere"}).booleanize());
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(call("can_instance", {"Nowhere"}).booleanize());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(text(call("class_get_category", {"Object"})), "");
    EXPECT_TRUE(call("is_class_enabled", {"Object"}).booleanize());
}

TEST(CoreBindClassDBTest, InstancesAndProperties) {
    const Variant key = call("instance", {"InputEventKey"});
    Ref<InputEventKey> held = Ref<InputEventKey>(key);
    // A fatal check, because the lines below dereference the reference.
    ASSERT_TRUE(held.is_valid());
    EXPECT_EQ(held->get_reference_count(), 2); // the value and this holder

    ReportCounter reports;
    // A class that cannot be instantiated gives a nil value and a report, while the call itself
    // still succeeds.
    EXPECT_EQ(call("instance", {"InputEvent"}).get_type(), Variant::NIL);
    EXPECT_EQ(reports.last().message, "Class 'InputEvent' or its base class cannot be instantiated.");

    // A raw pointer that adds no reference of its own; held keeps the event alive for the rest of
    // the test.
    Object *object = held.ptr();
    EXPECT_EQ((int)call("class_set_property", {Variant(object), "scancode", KEY_A}), (int)OK);
    EXPECT_EQ((int)call("class_get_property", {Variant(object), "scancode"}), KEY_A);
    EXPECT_EQ((int)call("class_set_property", {Variant(object), "nothing", 1}), (int)ERR_UNAVAILABLE);
    // Clears the report from the failed instance call, so the zero below proves that reading an
    // unknown property is silent.
    reports.clear();
    EXPECT_EQ(call("class_get_property", {Variant(object), "nothing"}).get_type(), Variant::NIL);
    EXPECT_EQ(reports.count(), 0);
    // The integer 5 is not an object, so the bound method receives a null pointer and stops at its
    // parameter check.
    EXPECT_EQ((int)call("class_set_property", {5, "scancode", 1}), (int)ERR_UNAVAILABLE);
    EXPECT_EQ(reports.last().error, "Parameter \"p_object\" is null.");

    // A constant answers where no property does.
    Ref<JSONParseResult> result;
    result.instance();
    EXPECT_EQ((int)call("class_get_property", {Variant(_OS::get_singleton()), "MONTH_MAY"}), 5);
}

TEST(CoreBindClassDBTest, SignalsMethodsConstantsAndEnums) {
    EXPECT_TRUE(call("class_has_signal", {"MainLoop", "on_request_permissions_result"}).booleanize());
    Dictionary signal = call("class_get_signal", {"MainLoop", "on_request_permissions_result"});
    EXPECT_EQ(text(signal["name"]), "on_request_permissions_result");
    // Indexing keys() checks the order of the entries as well as their presence, so reordering how
    // the dictionary is filled fails here.
    EXPECT_EQ(text(signal.keys()[0]), "name");
    EXPECT_EQ(Dictionary(call("class_get_signal", {"MainLoop", "nothing"})).size(), 0);
    // The trailing true limits the answer to what the class itself declares and leaves out
    // inherited members.
    EXPECT_EQ(Array(call("class_get_signal_list", {"MainLoop", true})).size(), 1);

    Array properties = call("class_get_property_list", {"InputEventAction", true});
    ASSERT_EQ(properties.size(), 3);
    Dictionary first = properties[0];
    EXPECT_EQ(text(first["name"]), "action");
    // Index 5 pins "usage" as the sixth key of a property description.
    EXPECT_EQ(text(first.keys()[5]), "usage");

    EXPECT_TRUE(call("class_has_method", {"InputEventKey", "as_text"}).booleanize());
    // The same method is found without the flag and missed with it, so as_text is inherited by
    // InputEventKey and not bound on it.
    EXPECT_FALSE(call("class_has_method", {"InputEventKey", "as_text", true}).booleanize());
    Array methods = call("class_get_method_list", {"JSONParseResult", true});
    ASSERT_EQ(methods.size(), 8);
    EXPECT_EQ(Dictionary(methods[0]).size(), 1);

    EXPECT_TRUE(contains(call("class_get_integer_constant_list", {"_File", true}), "WRITE_READ"));
    EXPECT_TRUE(call("class_has_integer_constant", {"_File", "WRITE_READ"}).booleanize());
    EXPECT_EQ((int)call("class_get_integer_constant", {"_File", "WRITE_READ"}), 7);
    ReportCounter reports;
    EXPECT_FALSE(call("class_has_integer_constant", {"_File", "NOPE"}).booleanize());
    EXPECT_EQ(reports.count(), 0);
    // Zero could also be the value of a real constant, so the report is what marks the name as
    // unknown. Callers can ask class_has_integer_constant first, which stays silent.
    EXPECT_EQ((int)call("class_get_integer_constant", {"_File", "NOPE"}), 0);
    EXPECT_EQ(reports.last().error, "Condition \"!found\" is true. Returned: 0");

    // Constants bound without an enumeration name belong to no enumeration.
    EXPECT_EQ(text(call("class_get_integer_constant_enum", {"_File", "READ"})), "");
    EXPECT_FALSE(call("class_has_enum", {"_File", "ModeFlags"}).booleanize());
    EXPECT_EQ(PoolStringArray(call("class_get_enum_constants", {"_File", "ModeFlags", true})).size(), 0);

    // Enumerations bound with a name are listed with their constants in binding order.
    ClassDB::register_class<EnumProbe>();
    EXPECT_TRUE(call("class_has_enum", {"EnumProbe", "Probe"}).booleanize());
    EXPECT_TRUE(contains(call("class_get_enum_list", {"EnumProbe"}), "Probe"));
    const PoolStringArray probes = call("class_get_enum_constants", {"EnumProbe", "Probe"});
    ASSERT_EQ(probes.size(), 2);
    EXPECT_EQ(text(probes[1]), "PROBE_B");
    // The reverse lookup, from a constant to the enumeration it was bound under.
    EXPECT_EQ(text(call("class_get_integer_constant_enum", {"EnumProbe", "PROBE_B"})), "Probe");
}

} // namespace
