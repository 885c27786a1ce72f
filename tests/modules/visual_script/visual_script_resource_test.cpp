// The visual script as the engine sees it: the script interface, its bindings by name, and the
// object interface of its instances.

#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/object/class_db.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "tests/modules/visual_script/script_owner.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Hands out an empty script in a counted reference, so the script lives until the last Ref, or the
// last instance holding it, lets go.
Ref<VisualScript> new_script() {
    Ref<VisualScript> script;
    script.instance();
    return script;
}

// Adds function p_name whose entry node (id p_id) takes the arguments.
Ref<VisualScriptFunction> add_entry(const Ref<VisualScript> &p_script, const char *p_name, int p_id,
                                std::vector<std::pair<Variant::Type, const char *>> p_arguments = {}) {
    // The function has to exist first, because add_node refuses an unknown function name. The
    // arguments are put on the entry before it joins the script, and the returned Ref lets a test
    // change the same node's properties afterwards.
    p_script->add_function(p_name);
    Ref<VisualScriptFunction> entry;
    entry.instance();
    for (const auto &arg : p_arguments) {
        entry->add_argument(arg.first, arg.second);
    }
    p_script->add_node(p_name, p_id, entry);
    return entry;
}

// Returns a pointer into p_list itself, so the list must outlive the result and stay unchanged
// while it is used. A missing name gives nullptr, which tests also use to show that a method is
// not listed.
const MethodInfo *find_method(const List<MethodInfo> &p_list, const char *p_name) {
    for (const List<MethodInfo>::Element *E = p_list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return &E->get();
        }
    }
    return nullptr;
}

// "name:type:hint:usage" per argument.
std::vector<std::string> arguments_of(const MethodInfo &p_method) {
    // Enum values are printed as numbers: an INT argument called a, with no hint and usage 7,
    // becomes "a:2:0:7". One comparison of strings then covers all four fields, in argument order.
    std::vector<std::string> out;
    for (const List<PropertyInfo>::Element *E = p_method.arguments.front(); E; E = E->next()) {
        out.push_back(std::string(E->get().name.utf8().get_data()) + ":" + std::to_string(E->get().type) + ":" +
                      std::to_string(E->get().hint) + ":" + std::to_string(E->get().usage));
    }
    return out;
}

using vs_test::ScriptOwner;

// Adds nothing of its own; it only gives the tests below the set-up and tear-down of SettingsTest.
// The instance tests further down use plain TEST and run without it.
class VisualScriptResourceTest : public vs_test::SettingsTest {};

// -- Script interface --------------------------------------------------------------------------------

TEST_F(VisualScriptResourceTest, NewScriptAnswersTheScriptInterface) {
    VisualScriptLanguage language;
    Ref<Script> made = language.new_script();
    // Assigning the general Script reference to a Ref<VisualScript> leaves null if the object is
    // of another class, and the assertion stops the test before a null is used.
    Ref<VisualScript> script = made;
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(script->get_instance_base_type()), "Object");
    EXPECT_FALSE(script->is_tool());
    EXPECT_TRUE(script->can_instance());
    EXPECT_TRUE(script->get_base_script().is_null());
    EXPECT_FALSE(script->has_source_code());
    EXPECT_EQ(script->get_source_code(), "");
    // Setting source text is accepted without a visible effect: the text stays empty and reload
    // still answers OK.
    script->set_source_code("dropped");
    EXPECT_EQ(script->get_source_code(), "");
    EXPECT_EQ(script->reload(), OK);
    EXPECT_TRUE(script->is_script_valid());
    // Compared by address: the script must answer with the language object built at the top of the
    // test, so that object has to exist by now.
    EXPECT_EQ(script->get_language(), &language);
    EXPECT_EQ(script->placeholder_instance_create(nullptr), nullptr);
    EXPECT_EQ(script->get_base_extension(), "vs");

    List<MethodInfo> methods, signals;
    List<PropertyInfo> properties;
    script->get_script_method_list(&methods);
    script->get_script_signal_list(&signals);
    script->get_script_property_list(&properties);
    EXPECT_TRUE(methods.empty() && signals.empty() && properties.empty());
    EXPECT_EQ(Dictionary(script->call("get_script_constant_map")).size(), 0);

    // The second name becomes the base type: the result answers Node, not Node2D.
    Ref<VisualScript> templated = language.script_template("Node2D", "Node");
    EXPECT_EQ(String(templated->get_instance_base_type()), "Node");

    // Only the script itself: the same content is not enough.
    Ref<VisualScript> twin = new_script();
    EXPECT_TRUE(script->inherits_script(script));
    EXPECT_FALSE(script->inherits_script(twin));
    EXPECT_FALSE(script->inherits_script(Ref<Script>()));
}

TEST_F(VisualScriptResourceTest, InstancesAreRecordedPerOwner) {
    VisualScriptLanguage language;
    Ref<VisualScript> script = new_script();
    // Added before any instance exists, since edits are refused later on. It also serves as a
    // witness that the refused load did not clear the script.
    script->add_variable("hp", 10);
    {
        ScriptOwner owner(script);
        ASSERT_NE(owner.instance(), nullptr);
        EXPECT_TRUE(script->instance_has(owner.object));
        EXPECT_EQ(owner.instance()->get_owner_ptr(), owner.object);
        EXPECT_EQ(owner.instance()->get_script().ptr(), script.ptr());
        EXPECT_EQ(owner.instance()->get_language(), &language);

        // Structural edits, the base type and a load all wait for the instances to go.
        ReportCounter counter;
        script->set_instance_base_type("Node");
        script->add_function("later");
        // Goes through the data property, which loads the whole content. The empty dictionary
        // would make an accepted load visible as a lost hp.
        script->set("data", Dictionary());
        // Asserted, not just expected, because the reports are indexed right below.
        ASSERT_EQ(counter.count(), 3);
        for (const Report &r : counter.reports()) {
            EXPECT_EQ(r.error, "Condition \"instances.size()\" is true.");
        }
        EXPECT_EQ(counter.reports()[0].function, "set_instance_base_type");
        EXPECT_EQ(String(script->get_instance_base_type()), "Object");
        EXPECT_TRUE(script->has_variable("hp"));

        // Clearing the script ends the instance while the object lives on, so the record must go
        // with the instance, not with the owner.
        owner.object->set_script(Variant());
        EXPECT_FALSE(script->instance_has(owner.object));
    }
    // The call that was refused inside the block now succeeds, which ties the refusal to living
    // instances.
    script->set_instance_base_type("Node");
    EXPECT_EQ(String(script->get_instance_base_type()), "Node");
}

TEST_F(VisualScriptResourceTest, MethodListAndMethodInfoFollowTheEntryNodes) {
    Ref<VisualScript> script = new_script();
    add_entry(script, "args", 1, {{Variant::INT, "a"}, {Variant::STRING, "b"}});
    Ref<VisualScriptFunction> unsequenced = add_entry(script, "pure", 2);
    // Turning sequencing off separates the two queries below: the list still reports flags 1 for
    // pure, while get_script_method_info reports 9, the normal flag 1 plus the const flag 8.
    unsequenced->set("sequenced/sequenced", false);
    script->add_function("bare");
    Ref<VisualScriptVariableGet> other;
    other.instance();
    // This gives bare a node but no entry node. The function is then left out of the method list,
    // yet has_script_method and get_script_method_info still know it by name.
    script->add_node("bare", 3, other); // not an entry node

    List<MethodInfo> methods;
    script->get_script_method_list(&methods);
    ASSERT_EQ(methods.size(), 2);
    const MethodInfo *args = find_method(methods, "args");
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(arguments_of(*args), (std::vector<std::string>{"a:2:0:7", "b:4:0:7"}));
    EXPECT_EQ(args->flags, uint32_t(METHOD_FLAG_NORMAL));
    EXPECT_EQ(args->return_val.type, Variant::NIL);
    ASSERT_NE(find_method(methods, "pure"), nullptr);
    EXPECT_EQ(find_method(methods, "pure")->flags, 1u); // the list never marks const

    EXPECT_EQ(script->get_script_method_info("pure").flags, 9u);
    EXPECT_EQ(script->get_script_method_info("args").flags, 1u);
    EXPECT_EQ(arguments_of(script->get_script_method_info("args")), arguments_of(*args));
    const MethodInfo bare = script->get_script_method_info("bare");
    EXPECT_EQ(bare.name, "bare");
    EXPECT_TRUE(bare.arguments.empty());
    EXPECT_EQ(bare.flags, 1u);
    // An unknown name gives a MethodInfo with an empty name. A caller tells it from bare by that
    // name, not by the flags, which are 1 in both cases.
    const MethodInfo none = script->get_script_method_info("nothing");
    EXPECT_EQ(none.name, "");
    EXPECT_EQ(none.flags, 1u);
    EXPECT_TRUE(script->has_script_method("bare"));
    EXPECT_FALSE(script->has_script_method("nothing"));
}

TEST_F(VisualScriptResourceTest, PropertiesSignalsAndDefaults) {
    Ref<VisualScript> script = new_script();
    // Added out of order and with only b exported, so the result shows that the listing sorts by
    // name and ignores the export setting.
    script->add_variable("b", 1, true);
    script->add_variable("A", "text");
    script->add_variable("_c", Vector2(1, 2));
    script->add_function("f");
    script->add_custom_signal("hit");
    script->custom_signal_add_argument("hit", Variant::INT, "amount");
    script->custom_signal_add_argument("hit", Variant::OBJECT, "by");

    List<PropertyInfo> properties;
    script->get_script_property_list(&properties);
    std::vector<std::string> listed;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        listed.push_back(std::string(E->get().name.utf8().get_data()) + ":" + std::to_string(E->get().usage));
    }
    // Character order puts A (65) before _ (95) before b (98). Usage 8199 is 7 plus 8192: the
    // plain usage of a variable with the script variable flag added.
    EXPECT_EQ(listed, (std::vector<std::string>{"A:8199", "_c:8199", "b:8199"}));

    // After a rename the entry carries the name that get and set answer to.
    script->rename_variable("b", "z");
    properties.clear();
    script->get_script_property_list(&properties);
    // z still sorts after A and _c, so the renamed entry is the last one.
    EXPECT_EQ(properties.back()->get().name, "z");

    List<MethodInfo> signals;
    script->get_script_signal_list(&signals);
    ASSERT_EQ(signals.size(), 1);
    EXPECT_EQ(signals.front()->get().name, "hit");
    EXPECT_EQ(arguments_of(signals.front()->get()), (std::vector<std::string>{"amount:2:0:7", "by:17:0:7"}));
    EXPECT_EQ(signals.front()->get().flags, 1u);
    EXPECT_TRUE(script->has_script_signal("hit"));

    // 42 is a marker: a failed lookup must return false and leave the caller's variable alone, so
    // the marker is set again before each try. The names f and hit exist in the script, but not as
    // variables.
    Variant value = 42;
    EXPECT_TRUE(script->get_property_default_value("A", value));
    EXPECT_EQ(value, Variant("text"));
    for (const char *other : {"f", "hit", "missing"}) {
        value = 42;
        EXPECT_FALSE(script->get_property_default_value(other, value)) << other;
        EXPECT_EQ(value, Variant(42)) << other;
    }
}

// -- Bindings ----------------------------------------------------------------------------------------

TEST_F(VisualScriptResourceTest, ClassDatabaseListsTheScriptFacingTable) {
    Ref<VisualScript> script = new_script(); // initialises the class

    List<MethodInfo> methods;
    ClassDB::get_method_list("VisualScript", &methods, true);
    // The last argument above leaves out inherited methods, so the count covers this class alone.
    // Binding or unbinding a method changes it and needs a matching edit here.
    EXPECT_EQ(methods.size(), 45);
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        const String name = E->get().name;
        // Queries answer a value; edits answer nothing.
        const bool query = name.begins_with("has") || name.find("get") >= 0;
        // A bound method that returns a Variant reports NIL as its return type, just like one that
        // returns nothing. get_variable_default_value is such a query, so it is let through by
        // name.
        EXPECT_EQ(E->get().return_val.type != Variant::NIL || name == "get_variable_default_value", query)
            << name.utf8().get_data();
    }
    // The count alone would not notice one method swapped for another, so some names are looked up
    // directly.
    for (const char *name : {"set_instance_base_type", "_set_data", "_get_data", "_node_ports_changed",
                             "custom_signal_swap_argument", "rename_custom_signal"}) {
        EXPECT_TRUE(ClassDB::get_method("VisualScript", name) != nullptr) << name;
    }

    List<PropertyInfo> properties;
    ClassDB::get_property_list("VisualScript", &properties, true);
    // Will point into properties, so that list has to stay in scope and unchanged until the checks
    // below are done.
    const PropertyInfo *data = nullptr;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "data") {
            data = &E->get();
        }
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, Variant::DICTIONARY);
    EXPECT_EQ(data->usage, 0x100005u);

    MethodInfo signal;
    ASSERT_TRUE(ClassDB::get_signal("VisualScript", "node_ports_changed", &signal));
    EXPECT_EQ(arguments_of(signal), (std::vector<std::string>{"function:4:0:7", "id:2:0:7"}));
}

TEST_F(VisualScriptResourceTest, BoundMethodsFillTrailingDefaults) {
    Ref<VisualScript> script = new_script();
    script->call("add_function", "f");
    Ref<VisualScriptFunction> node;
    node.instance();
    // The position is left out, and the bound default of (0, 0) fills it in.
    script->call("add_node", "f", 4, Variant(node.ptr()));
    EXPECT_TRUE(script->has_node("f", 4));
    EXPECT_EQ(script->get_node_position("f", 4), Vector2(0, 0));

    script->call("add_variable", "v");
    EXPECT_TRUE(script->has_variable("v"));
    EXPECT_EQ(script->get_variable_default_value("v").get_type(), Variant::NIL);
    EXPECT_FALSE(script->get_variable_export("v"));

    script->call("add_custom_signal", "s");
    // The index is left out, and its default appends: the second call puts b at position 1, after
    // a. The types cross the call as plain ints.
    script->call("custom_signal_add_argument", "s", int(Variant::INT), "a");
    script->call("custom_signal_add_argument", "s", int(Variant::REAL), "b");
    EXPECT_EQ(script->custom_signal_get_argument_name("s", 1), "b");
    EXPECT_EQ(int(script->call("custom_signal_get_argument_type", "s", 1)), int(Variant::REAL));

    script->call("set_instance_base_type", "Node");
    EXPECT_EQ(String(script->get_instance_base_type()), "Node");
    EXPECT_TRUE(bool(script->call("has_function", "f")));
}

// -- Instance object interface -------------------------------------------------------------------------

TEST(VisualScriptInstanceObjectTest, MemberVariablesAreProperties) {
    Ref<VisualScript> script = new_script();
    // Only shown is exported. That decides the property list below, but not access through get and
    // set.
    script->add_variable("shown", 1, true);
    script->add_variable("hidden", "x");
    script->add_function("f");
    ScriptOwner owner(script);
    VisualScriptInstance *instance = owner.instance();
    ASSERT_NE(instance, nullptr);

    Variant value;
    EXPECT_TRUE(instance->get("shown", value));
    EXPECT_EQ(value, Variant(1));
    EXPECT_TRUE(instance->set("shown", "now a string")); // no type check
    // Read through the object this time: it must see the value that was set on the instance.
    EXPECT_EQ(owner.object->get("shown"), Variant("now a string"));
    EXPECT_TRUE(instance->set("hidden", 3));
    EXPECT_TRUE(instance->get("hidden", value));
    EXPECT_EQ(value, Variant(3));
    EXPECT_FALSE(instance->set("f", 1));
    // A failed get leaves value as it was, so it still holds the 3 read from hidden.
    EXPECT_FALSE(instance->get("missing", value));
    EXPECT_EQ(value, Variant(3));

    List<PropertyInfo> properties;
    instance->get_property_list(&properties);
    // Only the exported variable is listed here, whereas get_script_property_list on the script
    // lists variables whether exported or not.
    ASSERT_EQ(properties.size(), 1);
    EXPECT_EQ(properties.front()->get().name, "shown");
    EXPECT_EQ(properties.front()->get().usage, uint32_t(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_SCRIPT_VARIABLE));

    // The declaration decides the type, not the current value.
    bool valid = false;
    EXPECT_EQ(instance->get_property_type("shown", &valid), Variant::INT);
    EXPECT_TRUE(valid);
    // Started this late so that only the failing lookup is counted. Since f is a function, asking
    // for its property type reports an error as well as clearing valid.
    ReportCounter counter;
    EXPECT_EQ(instance->get_property_type("f", &valid), Variant::NIL);
    EXPECT_FALSE(valid);
    ASSERT_EQ(counter.count(), 1);
    EXPECT_EQ(counter.error(0), "Method failed. Returning: Variant::NIL");
    EXPECT_EQ(counter.reports()[0].function, "get_property_type");
}

TEST(VisualScriptInstanceObjectTest, MethodQueriesAndRpcModes) {
    Ref<VisualScript> script = new_script();
    add_entry(script, "run", 1, {{Variant::INT, "n"}});
    Ref<VisualScriptFunction> remote = add_entry(script, "remote", 2);
    remote->set("sequenced/sequenced", false);
    remote->set("rpc/mode", 1);
    // Has an entry node and an rpc mode like remote, yet the instance must hide this name: it is
    // missing from the method list, has_method denies it and its rpc mode reads 0.
    Ref<VisualScriptFunction> reserved = add_entry(script, "f_312843592", 3);
    reserved->set("rpc/mode", 1);
    script->add_function("no_entry");
    ScriptOwner owner(script);
    VisualScriptInstance *instance = owner.instance();
    ASSERT_NE(instance, nullptr);

    List<MethodInfo> methods;
    instance->get_method_list(&methods);
    // These are run, remote and no_entry. Unlike the script's own list, the instance lists a
    // function without an entry node, and it marks the unsequenced remote with flags 9.
    ASSERT_EQ(methods.size(), 3);
    EXPECT_EQ(find_method(methods, "f_312843592"), nullptr);
    EXPECT_EQ(arguments_of(*find_method(methods, "run")), (std::vector<std::string>{"n:2:0:7"}));
    EXPECT_EQ(find_method(methods, "remote")->flags, 9u);
    ASSERT_NE(find_method(methods, "no_entry"), nullptr);
    EXPECT_TRUE(find_method(methods, "no_entry")->arguments.empty());

    EXPECT_TRUE(instance->has_method("no_entry"));
    EXPECT_FALSE(instance->has_method("f_312843592"));
    EXPECT_FALSE(instance->has_method("missing"));
    Variant::CallError ce;
    // has_method is true for no_entry, but there is no entry node to start from, so the call gives
    // nil and an error. A true has_method therefore does not promise that a call will run.
    EXPECT_EQ(owner.object->call("no_entry", nullptr, 0, ce), Variant());
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);

    EXPECT_EQ(instance->get_rpc_mode("remote"), 1);
    EXPECT_EQ(instance->get_rpc_mode("run"), 0);
    EXPECT_EQ(instance->get_rpc_mode("f_312843592"), 0);
    EXPECT_EQ(instance->get_rpc_mode("no_entry"), 0);
    EXPECT_EQ(instance->get_rpc_mode("missing"), 0);
    EXPECT_EQ(instance->get_rset_mode("anything"), 0);
}

TEST(VisualScriptInstanceObjectTest, WithoutToStringTheTextIsEmptyAndSilent) {
    Ref<VisualScript> script = new_script();
    ScriptOwner owner(script);
    ReportCounter counter;
    // Starts as true, so the false seen below must have been written by to_string.
    bool valid = true;
    EXPECT_EQ(owner.instance()->to_string(&valid), "");
    EXPECT_FALSE(valid);
    owner.instance()->notification(42); // no "_notification": ignored
    EXPECT_EQ(counter.count(), 0);
}

TEST(VisualScriptInstanceObjectTest, LastInstanceReleasesTheScriptAfterItsTables) {
    ObjectID script_id = 0;
    // The Ref passed in is a temporary that ends with this statement, so afterwards the instance
    // holds the only reference to the script.
    ScriptOwner owner(new_script());
    {
        // This Ref lives just long enough to read the id. An id keeps nothing alive, so it can be
        // looked up later to see whether the script still exists.
        Ref<Script> script = owner.instance()->get_script();
        script_id = script->get_instance_id();
    }
    ASSERT_NE(ObjectDB::get_instance(script_id), nullptr); // held by the instance alone
    owner.free();
    EXPECT_EQ(ObjectDB::get_instance(script_id), nullptr);
}

TEST(VisualScriptInstanceObjectTest, ReplacedInstanceLeavesTheNewEntry) {
    Ref<VisualScript> script = new_script();
    ScriptOwner owner(script);
    // A second instance for the same owner takes the entry; the first one's end must not drop it.
    ScriptInstance *second = script->instance_create(owner.object);
    // The object drops its first instance when it takes the second. Both were recorded under the
    // same owner, so a clean-up by owner alone would erase the entry that now belongs to the
    // second.
    owner.object->set_script_instance(second);
    EXPECT_TRUE(script->instance_has(owner.object));
    // Kept because owner.free() ends the object; afterwards the address serves only as a lookup
    // key and must not be followed.
    const Object *raw = owner.object;
    owner.free();
    EXPECT_FALSE(script->instance_has(raw));
}

} // namespace
