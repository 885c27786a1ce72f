/*
 * Tests the visual script call node and property-get node at three levels: the settings, ports and
 * texts of the node resource, one step of the runtime object its create_instance returns, and
 * whole functions run through a script instance. The first two levels share helpers: run() turns
 * plain values into the pointer arrays a step expects, and saved_form() with restore() imitates
 * saving and loading. CallTarget is the object called and read nearly everywhere, so its defaults
 * (add's second argument 10, speed 1.5, offset (3, 4)) explain many of the expected numbers. A
 * node is configured first, then a runtime or script instance is made from it, and a changed
 * setting is tried with a new one. The derived fixtures add a network peer driven by hand and a
 * script wired as a graph.
 */
#include "modules/visual_script/visual_script_func_nodes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/networked_multiplayer_custom.h"
#include "core/object/class_db.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    // The UTF-8 buffer is a temporary, so its characters are copied into the std::string before
    // the statement ends. Returning the bare pointer would leave it dangling.
    return p_string.utf8().get_data();
}

// A node with methods and properties of every shape the call and get nodes meet.
class CallTarget : public Node {
    VXCLASS(CallTarget, Node);

protected:
    static void _bind_methods() {
        // The single default belongs to the last argument, p_b. With it the tests expect a
        // defaulted count of 1, and a call with only 5 gives 5 + 10 = 15.
        ClassDB::bind_method("add", &CallTarget::add, 10);
        ClassDB::bind_method("touch", &CallTarget::touch);
        ClassDB::bind_method("hit", &CallTarget::hit);
        ClassDB::bind_method("set_speed", &CallTarget::set_speed);
        ClassDB::bind_method("get_speed", &CallTarget::get_speed);
        ClassDB::bind_method("set_offset", &CallTarget::set_offset);
        ClassDB::bind_method("get_offset", &CallTarget::get_offset);
        // The accessors are given by name, so they are bound above before the properties that use
        // them.
        ClassDB::add_property("CallTarget", PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
        ClassDB::add_property("CallTarget", PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    }

public:
    // Touch has neither arguments nor a result, so this count is the only proof that the call was
    // made.
    int touches = 0;
    std::vector<std::string> hits;
    // 1.5 and the coordinates 3 and 4 are exact in binary, so the tests can compare with ==
    // instead of a tolerance. The offset also has the whole-number length 5.
    float speed = 1.5f;
    Vector2 offset = Vector2(3, 4);

    int add(int p_a, int p_b) { return p_a + p_b; }
    void touch() { touches++; }
    // Each call becomes one string, with the number written by rtos without needless decimals:
    // ("arm", 2.5) gives "arm 2.5" and ("leg", 1.0) gives "leg 1".
    void hit(const String &p_what, float p_amount) { hits.push_back(text(p_what) + " " + text(rtos(p_amount))); }
    void set_speed(float p_speed) { speed = p_speed; }
    float get_speed() const { return speed; }
    void set_offset(const Vector2 &p_offset) { offset = p_offset; }
    Vector2 get_offset() const { return offset; }
};

// Counts "ports_changed" emissions of the node it listens to.
class PortsListener : public Object {
    VXCLASS(PortsListener, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("changed", &PortsListener::changed); }

public:
    int count = 0;
    void changed() { count++; }
};

// One step of a runtime object, with inputs and outputs as plain values.
struct StepResult {
    // Starts at -1 so that the 0 the tests expect can only have come from the step itself.
    int result = -1;
    Variant::CallError error;
    String error_text;
    std::vector<Variant> outputs;
};

// Steps a runtime once. p_outputs must cover every slot the runtime writes, because the step gets
// bare pointers without a count. The inputs are taken by value, so the pointers to them hold until
// the step returns.
StepResult run(VisualScriptNodeInstance *p_runtime, std::vector<Variant> p_inputs, int p_outputs) {
    std::vector<const Variant *> inputs;
    for (const Variant &v : p_inputs) {
        inputs.push_back(&v);
    }
    StepResult out;
    // The marker lets a test tell a slot that was never written from one that was set to Nil. The
    // vector gets its full size before pointers into it are taken, since growing it later would
    // move the elements.
    out.outputs.assign(p_outputs, Variant(String("untouched")));
    std::vector<Variant *> outputs;
    for (Variant &v : out.outputs) {
        outputs.push_back(&v);
    }
    // A fresh start is requested and no working memory is handed over, so this helper suits only
    // runtimes that finish in one step and keep nothing between steps.
    out.result = p_runtime->step(inputs.data(), outputs.data(), VisualScriptNodeInstance::START_MODE_BEGIN_SEQUENCE,
                                 nullptr, out.error, out.error_text);
    return out;
}

// Properties of the node that keep the storage flag after validation: its saved form.
std::map<std::string, Variant> saved_form(Object *p_node) {
    List<PropertyInfo> list;
    p_node->get_property_list(&list);
    std::map<std::string, Variant> out;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        // The flags depend on the node's current mode, so the same node can give different forms
        // before and after a setter call.
        if (E->get().usage & PROPERTY_USAGE_STORAGE) {
            // The map sorts by name and so loses the list order, which restore() gets back from
            // the node it fills.
            out[text(E->get().name)] = p_node->get(E->get().name);
        }
    }
    return out;
}

// Restores a saved form in list order, as the resource loaders do.
void restore(Object *p_node, const std::map<std::string, Variant> &p_form) {
    List<PropertyInfo> list;
    p_node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        // Only the name is matched, not the storage flag. A fresh node in self mode does not mark
        // base_script for storage, yet a form saved in instance mode must still bring it back.
        auto found = p_form.find(text(E->get().name));
        if (found != p_form.end()) {
            p_node->set(E->get().name, found->second);
        }
    }
}

bool has_key(const std::map<std::string, Variant> &p_form, const char *p_key) {
    return p_form.count(p_key) > 0;
}

class VisualScriptFuncNodesTest : public ::testing::Test {
    // True only while the names were made by this fixture, so names created elsewhere are never
    // freed here. The derived fixtures share this flag and run the same suite setup and teardown,
    // hence the reset to false after freeing.
    static inline bool owns_scene_names = false;

protected:
    static void SetUpTestSuite() {
        // Paths are walked with the scene's interned names.
        if (!SceneStringNames::get_singleton()) {
            SceneStringNames::create();
            owns_scene_names = true;
        }
        // The nodes find methods and properties by class name through ClassDB, so a name such as
        // "CallTarget" must be known there before a test passes it to a setter.
        ClassDB::register_class<CallTarget>();
        ClassDB::register_class<PortsListener>();
        ClassDB::register_class<VisualScriptFunctionCall>();
        ClassDB::register_class<VisualScriptPropertyGet>();
    }
    static void TearDownTestSuite() {
        if (owns_scene_names) {
            SceneStringNames::free();
            owns_scene_names = false;
        }
    }

    // A script of base p_base holding p_node in function "f", so that self mode knows its class.
    static Ref<VisualScript> hold(const Ref<VisualScriptNode> &p_node, const StringName &p_base) {
        // The caller has to keep the returned reference for as long as the node should know its
        // class. The function is added before the node, because a node is placed in a function by
        // name.
        Ref<VisualScript> script;
        script.instance();
        script->set_instance_base_type(p_base);
        script->add_function("f");
        script->add_node("f", 1, p_node);
        return script;
    }

    static Ref<VisualScriptFunctionCall> call_node() {
        Ref<VisualScriptFunctionCall> node;
        node.instance();
        return node;
    }

    static Ref<VisualScriptPropertyGet> get_node() {
        Ref<VisualScriptPropertyGet> node;
        node.instance();
        return node;
    }
};

// An engine object for one test, publishing a CallTarget as singleton "Probe".
struct EngineWithSingleton {
    Engine *engine = memnew(Engine);
    CallTarget *target = memnew(CallTarget);
    // Members are built in the order of declaration, so both objects exist when the pointer to the
    // target is published.
    EngineWithSingleton() { engine->add_singleton(Engine::Singleton("Probe", target)); }
    ~EngineWithSingleton() {
        // The engine goes first, so at no time does it list a singleton that has already been
        // deleted.
        memdelete(engine);
        memdelete(target);
    }
    // A copy would delete the same two objects a second time.
    EngineWithSingleton(const EngineWithSingleton &) = delete;
    EngineWithSingleton &operator=(const EngineWithSingleton &) = delete;
};

// Owns the runtime that create_instance returns and deletes it at the end of the scope. The
// static_cast is unchecked: T must be the class the node really creates. In return the tests reach
// fields such as owner and argument_count. Copying is ruled out, as two owners would delete one
// runtime twice.
template <class T> struct RuntimeOf {
    T *runtime;
    explicit RuntimeOf(VisualScriptNodeInstance *p_runtime) : runtime(static_cast<T *>(p_runtime)) {}
    ~RuntimeOf() { memdelete(runtime); }
    T *operator->() const { return runtime; }
    RuntimeOf(const RuntimeOf &) = delete;
    RuntimeOf &operator=(const RuntimeOf &) = delete;
};
using CallRuntime = RuntimeOf<VisualScriptNodeInstanceFunctionCall>;
using GetRuntime = RuntimeOf<VisualScriptNodeInstancePropertyGet>;

// -- Function call node: settings, ports, texts ---------------------------------------------------------

TEST_F(VisualScriptFuncNodesTest, NewCallNodeCallsNothingOnSelf) {
    Ref<VisualScriptFunctionCall> node = call_node();
    EXPECT_EQ(node->get_call_mode(), VisualScriptFunctionCall::CALL_MODE_SELF);
    // The node belongs to no script here, so self mode has no class to take over and stays with
    // the default.
    EXPECT_EQ(String(node->get_base_type()), "Object");
    EXPECT_TRUE(node->get_validate());
    EXPECT_EQ(node->get_output_sequence_port_count(), 1);
    EXPECT_TRUE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_output_value_port_count(), 1); // a result is assumed
    // A caption is two spaces, the function name and "()". Without a name only the frame is left;
    // with "add" it reads "  add()".
    EXPECT_EQ(text(node->get_caption()), "  ()");
    EXPECT_EQ(text(node->get_text()), "On Self");
    EXPECT_EQ(text(node->get_category()), "functions");
    EXPECT_TRUE(node->is_class("VisualScriptNode"));
}

TEST_F(VisualScriptFuncNodesTest, InstanceModePortsFollowTheBoundMethod) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    node->set_base_type("CallTarget");
    node->set_function("add");
    // Setting the function takes over the number of defaults its binding declares, here the one
    // for p_b.
    EXPECT_EQ(node->get_use_default_args(), 1);
    EXPECT_EQ(node->get_argument_cache().arguments.size(), 2);
    // One port for the instance, plus two arguments, less one defaulted: 1 + 2 - 1 = 2.
    ASSERT_EQ(node->get_input_value_port_count(), 2);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::OBJECT);
    EXPECT_EQ(text(node->get_input_value_port_info(0).name), "instance");
    // Port 1 stands for p_a. It shows Nil and an empty name although add takes an int there.
    EXPECT_EQ(node->get_input_value_port_info(1).type, Variant::NIL);
    EXPECT_EQ(text(node->get_input_value_port_info(1).name), "");
    // Port 0 hands the instance on, and port 1 carries the sum.
    EXPECT_EQ(node->get_output_value_port_count(), 2);
    EXPECT_EQ(text(node->get_text()), "On CallTarget");
    EXPECT_EQ(text(node->get_caption()), "  add()");

    // The defaulted count never takes away more ports than there are arguments.
    node->set_use_default_args(5);
    // At most the two argument ports can go, so 5 leaves 1 + 2 - 2 = 1, the instance.
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    node->set_use_default_args(0);
    // With nothing defaulted every argument needs a port: 1 + 2 = 3.
    EXPECT_EQ(node->get_input_value_port_count(), 3);

    // A method without result: only the base goes out.
    node->set_function("touch");
    // The count belongs to the function. The new one has no defaults, so the old setting does not
    // carry over.
    EXPECT_EQ(node->get_use_default_args(), 0);
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_output_value_port_count(), 1);
}

TEST_F(VisualScriptFuncNodesTest, SelfModeTakesTheScriptsBaseClass) {
    Ref<VisualScriptFunctionCall> node = call_node();
    // The variable is not used again, but it keeps the script alive, and through the script the
    // node learns its class.
    Ref<VisualScript> script = hold(node, "CallTarget");
    // No base type was set on the node. The name is looked up in the script's base class, which is
    // what finds add and its default.
    node->set_function("add");
    EXPECT_EQ(String(node->get_base_type()), "CallTarget");
    EXPECT_EQ(node->get_use_default_args(), 1);
    // Self mode has no port for the base, so 2 arguments less 1 default leave one input, and the
    // only output is the result.
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_output_value_port_count(), 1);
}

TEST_F(VisualScriptFuncNodesTest, BasicTypeModeDescribesTheBuiltInMethod) {
    Ref<VisualScriptFunctionCall> node = call_node();
    // The order the node registry uses.
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
    // The type comes before the function, because set_function looks the name up in the type
    // chosen so far.
    node->set_basic_type(Variant::VECTOR2);
    node->set_function("length");
    // The method has no arguments. The one port is the value it is called on, named after the type
    // in lower case.
    ASSERT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::VECTOR2);
    EXPECT_EQ(text(node->get_input_value_port_info(0).name), "vector2");
    EXPECT_EQ(node->get_output_value_port_count(), 1);
    EXPECT_EQ(node->get_output_sequence_port_count(), 0); // a const built-in method
    EXPECT_FALSE(node->has_input_sequence_port());
    EXPECT_EQ(text(node->get_text()), "On Vector2");

    // Both arguments of strip_edges have defaults, yet every argument keeps its port.
    node->set_basic_type(Variant::STRING);
    node->set_function("strip_edges");
    EXPECT_EQ(node->get_use_default_args(), 2);
    // One port for the value and one for each of the two arguments. In this mode the defaulted
    // count is not subtracted, unlike in instance mode above.
    EXPECT_EQ(node->get_input_value_port_count(), 3);
    EXPECT_EQ(text(node->get_input_value_port_info(0).name), "string");

    // A method that changes the value keeps its sequence ports; one without result has no output.
    node->set_basic_type(Variant::ARRAY);
    node->set_function("push_back");
    // Push_back is not const, so it has to run at a definite point in the sequence. The const
    // length above needs no such place.
    EXPECT_EQ(node->get_output_sequence_port_count(), 1);
    EXPECT_EQ(node->get_output_value_port_count(), 0);

    // No such method: reported by the method table; no defaults, no arguments, no result.
    ReportCounter reports;
    // The counter is created just before this call, so the reports of the earlier setters cannot
    // mix into the count of one.
    node->set_function("nope");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(node->get_use_default_args(), 0);
    // The value to call on keeps its port even though the method is unknown.
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_output_value_port_count(), 0);
}

TEST_F(VisualScriptFuncNodesTest, RemoteModesAddThePeerPortAndMarkTheText) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    node->set_base_type("CallTarget");
    node->set_function("hit");
    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_UNRELIABLE_TO_ID);
    // Instance, peer and the two arguments of hit make 4. The peer port sits between the base and
    // the arguments, which moves each argument one port further.
    ASSERT_EQ(node->get_input_value_port_count(), 4);
    EXPECT_EQ(text(node->get_input_value_port_info(0).name), "instance");
    EXPECT_EQ(node->get_input_value_port_info(1).type, Variant::INT);
    EXPECT_EQ(text(node->get_input_value_port_info(1).name), "peer_id");
    EXPECT_EQ(text(node->get_input_value_port_info(2).name), "");
    EXPECT_EQ(text(node->get_text()), "On CallTarget RPC UNREL");

    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_RELIABLE);
    // Without a single addressed peer the extra port goes away again: 1 + 2 = 3.
    EXPECT_EQ(node->get_input_value_port_count(), 3);
    EXPECT_EQ(text(node->get_text()), "On CallTarget RPC");

    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_NODE_PATH);
    // The text shows the path in simplified form: "." is dropped and "b/.." cancels out, so
    // "a/./b/../c" becomes "a/c".
    node->set_base_path(NodePath("a/./b/../c"));
    EXPECT_EQ(text(node->get_text()), "[a/c] RPC");
}

TEST_F(VisualScriptFuncNodesTest, SingletonModeNamesTheSingleton) {
    // Declared before the node so that it is destroyed after it. The node asks this engine for
    // singletons in its setters.
    EngineWithSingleton engine;
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_SINGLETON);
    ReportCounter reports;
    node->set_singleton("NoSuchSingleton");
    // A hard assertion, because last() on the following line needs at least one report to return.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Failed to retrieve non-existent singleton 'NoSuchSingleton'.");
    // The name is stored even though the lookup failed, as the text below shows. Only the class
    // stays as it was.
    EXPECT_EQ(String(node->get_base_type()), "Object"); // unchanged
    reports.clear();
    // Clearing first makes the next count speak for this one setter alone.
    node->set_function("f");
    EXPECT_EQ(reports.count(), 1); // the refresh asks the engine again
    EXPECT_EQ(text(node->get_text()), "NoSuchSingleton:f()");
    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_RELIABLE);
    EXPECT_EQ(text(node->get_text()), "NoSuchSingleton:f() RPC");

    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_DISABLED);
    node->set_singleton("Probe");
    // A singleton that exists also supplies the class, so no set_base_type call is needed before
    // looking up add.
    EXPECT_EQ(String(node->get_base_type()), "CallTarget");
    node->set_function("add");
    EXPECT_EQ(node->get_use_default_args(), 1);
    // As in self mode the base has no port: 2 arguments less 1 default.
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "function") {
            EXPECT_EQ(int(E->get().hint), VISUAL_SCRIPT_HINT_METHOD_OF_INSTANCE);
            // The method hint points to the live object by its instance id, not to a class name.
            EXPECT_EQ(text(E->get().hint_string), text(itos(engine.target->get_instance_id())));
        }
        if (E->get().name == "singleton") {
            EXPECT_EQ(E->get().hint, PROPERTY_HINT_ENUM);
            // The engine was made for this test, so its only singleton is the one published here.
            EXPECT_EQ(text(E->get().hint_string), "Probe");
        }
    }
    // Still the single report from the refresh after the missing name. Neither finding "Probe" nor
    // building the property list added another.
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(VisualScriptFuncNodesTest, ConstCacheRemovesSequencePortsOutsideInstanceMode) {
    Ref<VisualScriptFunctionCall> node = call_node();
    Dictionary cache;
    // The cache stands for a const method. The node has no function name, so these flags are its
    // only source of constness.
    cache["flags"] = METHOD_FLAG_NORMAL | METHOD_FLAG_CONST;
    node->set("argument_cache", cache);
    const VisualScriptFunctionCall::CallMode modes[] = {
            VisualScriptFunctionCall::CALL_MODE_SELF, VisualScriptFunctionCall::CALL_MODE_NODE_PATH,
            VisualScriptFunctionCall::CALL_MODE_INSTANCE, VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE,
            VisualScriptFunctionCall::CALL_MODE_SINGLETON};
    // Runs parallel to modes. Index 2, instance mode, is the one that keeps its sequence port
    // despite the const flag.
    const int expected[] = {0, 0, 1, 0, 0};
    for (int i = 0; i < 5; i++) {
        node->set_call_mode(modes[i]);
        EXPECT_EQ(node->get_output_sequence_port_count(), expected[i]) << "mode " << i;
        // Input and output sequence ports must go together: a node with only one of them could not
        // sit properly in a sequence.
        EXPECT_EQ(node->has_input_sequence_port(), expected[i] == 1) << "mode " << i;
    }
}

TEST_F(VisualScriptFuncNodesTest, SettersAnnounceOnlyEffectiveChanges) {
    Ref<VisualScriptFunctionCall> node = call_node();
    PortsListener *listener = memnew(PortsListener);
    ASSERT_EQ(node->connect("ports_changed", listener, "changed"), OK);
    // Neither the validation switch nor a restored cache raises the signal, even though the first
    // one does change a value.
    node->set_validate(false);
    node->set("argument_cache", Dictionary());
    EXPECT_EQ(listener->count, 0);
    node->set_base_type("Object"); // equal
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_SELF);
    EXPECT_EQ(listener->count, 0);
    // Three real changes follow: the base type, the defaulted count and the function name. Setting
    // "x" a second time changes nothing, so the count stops at 3.
    node->set_base_type("Node");
    node->set_use_default_args(2);
    node->set_function("x");
    node->set_function("x");
    EXPECT_EQ(listener->count, 3);

    ReportCounter reports;
    // VARIANT_MAX is the first value past the real types. The setter refuses it, keeps Nil and
    // announces nothing.
    node->set_basic_type(Variant::Type(27));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "set_basic_type");
    EXPECT_EQ(reports.last().error, "Index p_type = 27 is out of bounds (Variant::VARIANT_MAX = 27).");
    EXPECT_EQ(node->get_basic_type(), Variant::NIL);
    EXPECT_EQ(listener->count, 3);
    // The node outlives the listener, so the connection is removed before its target is deleted.
    node->disconnect("ports_changed", listener, "changed");
    memdelete(listener);
}

TEST_F(VisualScriptFuncNodesTest, CallNodeBindings) {
    MethodBind *set_mode = ClassDB::get_method("VisualScriptFunctionCall", "set_call_mode");
    ASSERT_NE(set_mode, nullptr);
    const PropertyInfo arg = set_mode->get_argument_info(0);
    EXPECT_EQ(arg.type, Variant::INT);
    EXPECT_EQ(arg.usage, 262151u);
    // An enum argument is an int that carries its class and enum name, joined by a dot.
    EXPECT_EQ(String(arg.class_name), "VisualScriptFunctionCall.CallMode");
    MethodBind *get_rpc = ClassDB::get_method("VisualScriptFunctionCall", "get_rpc_call_mode");
    ASSERT_NE(get_rpc, nullptr);
    EXPECT_EQ(String(get_rpc->get_return_info().class_name), "VisualScriptFunctionCall.RPCCallMode");
    bool found = false;
    // The flag is needed because a number alone would not tell a registered constant from a failed
    // lookup. The value matters too: rpc_call_mode is a stored property, so shifting the numbers
    // would change what saved nodes mean.
    EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptFunctionCall", "RPC_UNRELIABLE_TO_ID", &found), 4);
    EXPECT_TRUE(found);
    // Here the bare enum name comes back, without the class in front as in the method info.
    EXPECT_EQ(String(ClassDB::get_integer_constant_enum("VisualScriptFunctionCall", "CALL_MODE_SINGLETON")),
              "CallMode");
}

TEST_F(VisualScriptFuncNodesTest, CallNodeSavesOnlyTheSettingsOfItsMode) {
    Ref<VisualScriptFunctionCall> node = call_node();
    // A fresh node is in self mode with no function, so the settings of the other modes and the
    // defaulted count have nothing to say and are left out.
    auto form = saved_form(node.ptr());
    for (const char *key : {"call_mode", "base_type", "argument_cache", "function", "validate", "rpc_call_mode"}) {
        EXPECT_TRUE(has_key(form, key)) << key;
    }
    for (const char *key : {"base_script", "basic_type", "singleton", "node_path", "use_default_args"}) {
        EXPECT_FALSE(has_key(form, key)) << key;
    }

    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
    node->set_basic_type(Variant::STRING);
    node->set_function("strip_edges");
    // Taken anew, because the set of stored properties follows the mode and the function just
    // chosen.
    form = saved_form(node.ptr());
    EXPECT_TRUE(has_key(form, "basic_type"));
    EXPECT_TRUE(has_key(form, "use_default_args")); // two defaults
    // Remote calls go to nodes, so a call on a built-in value has no such setting to save.
    EXPECT_FALSE(has_key(form, "rpc_call_mode"));

    List<PropertyInfo> list;
    node->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "use_default_args") {
            // Minimum, maximum and step of a range. The maximum is the number of defaults of
            // strip_edges, 2.
            EXPECT_EQ(text(E->get().hint_string), "0,2,1");
        }
        if (E->get().name == "function") {
            EXPECT_EQ(int(E->get().hint), VISUAL_SCRIPT_HINT_METHOD_OF_VARIANT_TYPE);
            EXPECT_EQ(text(E->get().hint_string), "String");
        }
        if (E->get().name == "basic_type") {
            // The names follow the order of Variant::Type, so a position in the list is also the
            // value of the type.
            EXPECT_TRUE(E->get().hint_string.begins_with("Nil,bool,int,float,String,"));
        }
    }
}

TEST_F(VisualScriptFuncNodesTest, SavedMethodDescriptionSurvivesWhenNothingKnowsTheMethod) {
    // Instance mode on a script method: the base script is not loaded, so only the cache knows it.
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    // Only the path is kept. As no such script is loaded, nothing can be asked about its methods.
    node->set_base_script("res://not_loaded.vs");
    Dictionary cache;
    Array args;
    // Arguments travel in the cache as dictionaries, since the cache itself is saved as plain
    // Variant data.
    ASSERT_EQ(args.push_back(Dictionary(PropertyInfo(Variant::INT, "a"))), OK);
    ASSERT_EQ(args.push_back(Dictionary(PropertyInfo(Variant::INT, "b"))), OK);
    ASSERT_EQ(args.push_back(Dictionary(PropertyInfo(Variant::INT, "c"))), OK);
    cache["name"] = "scripted";
    cache["args"] = args;
    node->set("argument_cache", cache);
    // The lookup finds no such method, and the cache set just before must survive that. Emptying
    // it here would lose the ports of every call to a script that is not loaded yet.
    node->set_function("scripted");
    node->set_use_default_args(1);
    // The instance plus three cached arguments less one defaulted: 1 + 3 - 1 = 3.
    ASSERT_EQ(node->get_input_value_port_count(), 3);

    const auto form = saved_form(node.ptr());
    EXPECT_TRUE(has_key(form, "base_script"));
    Ref<VisualScriptFunctionCall> loaded = call_node();
    // The fresh node starts in self mode, so this also checks that the order in which restore()
    // calls the setters does not wipe the cache on the way.
    restore(loaded.ptr(), form);
    EXPECT_EQ(loaded->get_call_mode(), VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    EXPECT_EQ(text(loaded->get_base_script()), "res://not_loaded.vs");
    EXPECT_EQ(String(loaded->get_function()), "scripted");
    EXPECT_EQ(loaded->get_argument_cache().arguments.size(), 3);
    // Nothing bound tells how many defaults there are, so the count is not kept.
    EXPECT_FALSE(has_key(form, "use_default_args"));
    EXPECT_EQ(loaded->get_use_default_args(), 0);
    // With the defaulted count back at 0 all three arguments show: 1 + 3 = 4.
    EXPECT_EQ(loaded->get_input_value_port_count(), 4);
    EXPECT_EQ(loaded->get_output_value_port_count(), 2);
}

TEST_F(VisualScriptFuncNodesTest, InstanceModeGuessPassesTheInputsGuessOn) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    VisualScriptNode::GuessedType in;
    in.type = Variant::OBJECT;
    in.class_name = "CallTarget";
    // Output 0 is the instance handed on, so what is known about input 0, including its class,
    // holds for it as well. A node wired behind this one thereby still knows the class.
    const VisualScriptNode::GuessedType out = node->infer_output_type(&in, 0);
    EXPECT_EQ(out.type, Variant::OBJECT);
    EXPECT_EQ(String(out.class_name), "CallTarget");
}

// -- Function call node: execution -----------------------------------------------------------------------

TEST_F(VisualScriptFuncNodesTest, CallsOnSelfAndByPath) {
    Ref<VisualScriptFunctionCall> node = call_node();
    Ref<VisualScript> script = hold(node, "CallTarget");
    node->set_function("add");
    CallTarget *self = memnew(CallTarget);
    CallTarget *child = memnew(CallTarget);
    child->set_name("Child");
    // From here on self owns the child, so deleting self at the end frees both.
    self->add_child(child);
    {
        // The inner block deletes the runtime before the node is reconfigured below. No script
        // instance is passed, so the owner has to be set by hand before the step.
        CallRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        // Two arguments less the one defaulted.
        EXPECT_EQ(runtime->argument_count, 1);
        StepResult r = run(runtime.runtime, {Variant(5)}, 1);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(int(r.outputs[0]), 15); // 5 + the default 10
    }

    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_NODE_PATH);
    // The ports are described by this class, while the node to call is found through the path only
    // when the step runs.
    node->set_base_type("CallTarget");
    node->set_base_path(NodePath("Child"));
    node->set_function("touch");
    node->set_function("add"); // node-path mode keeps the cache: the class knows the ports
    // The setter before this one brought the count back to 1. With 0 both arguments must arrive,
    // and 2 + 3 = 5 shows the default 10 was not used.
    node->set_use_default_args(0);
    {
        CallRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        ASSERT_EQ(runtime->argument_count, 2);
        StepResult r = run(runtime.runtime, {Variant(2), Variant(3)}, 1);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(int(r.outputs[0]), 5);
    }
    memdelete(self);
}

TEST_F(VisualScriptFuncNodesTest, NodePathFailuresStopTheScriptEvenWithoutValidation) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_NODE_PATH);
    node->set_base_path(NodePath("Missing"));
    // Turning validation off excuses a call that fails, but not a base that cannot be found. Both
    // cases below must still report an error.
    node->set_validate(false);
    CallRuntime runtime(node->create_instance(nullptr));
    Object *plain = memnew(Object);
    runtime->owner = plain;
    StepResult r = run(runtime.runtime, {}, 1);
    // A failure shows in the error and not in the return value, which stays 0.
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text(r.error_text), "Base object is not a Node!");
    // The step gives up before any call, so the output slot is not written.
    EXPECT_EQ(text(r.outputs[0]), "untouched");
    memdelete(plain);

    Node *owner = memnew(Node);
    // The same runtime is used with another owner, since the owner is read at each step.
    runtime->owner = owner;
    ReportCounter reports;
    r = run(runtime.runtime, {}, 1);
    ASSERT_GE(reports.count(), 1); // get_node reports the absent node itself
    EXPECT_EQ(reports.last().message, "(Node not found: \"Missing\" (relative to \"\").)");
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text(r.error_text), "Path does not lead Node!");
    memdelete(owner);
}

TEST_F(VisualScriptFuncNodesTest, InstanceModeHandsTheBaseOn) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    node->set_base_type("CallTarget");
    node->set_function("touch");
    CallTarget *target = memnew(CallTarget);
    {
        CallRuntime runtime(node->create_instance(nullptr));
        // The instance is not counted as an argument, but as an output it is: touch has no result,
        // so the one output is the base.
        EXPECT_EQ(runtime->argument_count, 0);
        EXPECT_EQ(runtime->output_count, 1);
        StepResult r = run(runtime.runtime, {Variant(target)}, 1);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(target->touches, 1);
        EXPECT_EQ(r.outputs[0].operator Object *(), target);
    }
    node->set_function("add");
    {
        CallRuntime runtime(node->create_instance(nullptr));
        StepResult r = run(runtime.runtime, {Variant(target), Variant(1)}, 2);
        EXPECT_EQ(r.outputs[0].operator Object *(), target);
        // Slot 0 holds the base, so the result moves to slot 1: 1 + the default 10 = 11.
        EXPECT_EQ(int(r.outputs[1]), 11);
    }
    memdelete(target);
}

TEST_F(VisualScriptFuncNodesTest, BasicTypeModeCallsOnTheArrivingValue) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
    node->set_basic_type(Variant::VECTOR2);
    node->set_function("length");
    CallRuntime runtime(node->create_instance(nullptr));
    StepResult r = run(runtime.runtime, {Variant(Vector2(3, 4))}, 1);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(r.outputs[0].get_type(), Variant::REAL);
    EXPECT_EQ(double(r.outputs[0]), 5.0);

    // The call goes to the type of the value that arrives, not the configured one.
    r = run(runtime.runtime, {Variant(String("abc"))}, 1);
    // String has a length method too, and "abc" has 3 characters, so the Vector2 setting had no
    // say in the call.
    EXPECT_EQ(int(r.outputs[0]), 3);

    // A method without a result: the call is made, nothing is written.
    node->set_basic_type(Variant::ARRAY);
    node->set_function("push_back");
    CallRuntime push(node->create_instance(nullptr));
    EXPECT_EQ(push->output_count, 0);
    Array array;
    // No output slots are offered, which is right for an output_count of 0.
    r = run(push.runtime, {Variant(array), Variant(1)}, 0);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(array.size(), 1); // arrays are shared, so the pushed value shows here
}

TEST_F(VisualScriptFuncNodesTest, ValidationOffLetsAFailedCallPass) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_function("no_such_method");
    CallTarget *self = memnew(CallTarget);
    {
        // Validation is on by default, so the failed call is passed to the caller as an error.
        CallRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        StepResult r = run(runtime.runtime, {}, 1);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    }
    node->set_validate(false);
    {
        CallRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        StepResult r = run(runtime.runtime, {}, 1);
        EXPECT_EQ(r.result, 0);
        // The failure is wiped from the error, so an interpreter would carry on as after a good
        // call.
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(text(r.error_text), "");
        // The slot was overwritten with Nil. That sets this case apart from a missing base, where
        // it keeps its marker.
        EXPECT_EQ(r.outputs[0].get_type(), Variant::NIL);
    }
    memdelete(self);
}

TEST_F(VisualScriptFuncNodesTest, SingletonModeCallsTheEnginesObject) {
    EngineWithSingleton engine;
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_SINGLETON);
    node->set_singleton("Probe");
    node->set_function("add");
    // Both arguments get ports, so 20 + 22 = 42 is computed without the default.
    node->set_use_default_args(0);
    {
        CallRuntime runtime(node->create_instance(nullptr));
        StepResult r = run(runtime.runtime, {Variant(20), Variant(22)}, 1);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(int(r.outputs[0]), 42);
    }

    ReportCounter reports;
    node->set_singleton("Missing");
    CallRuntime runtime(node->create_instance(nullptr));
    // The setter has already reported the missing name. Dropping that leaves only what the step
    // itself reports.
    reports.clear();
    StepResult r = run(runtime.runtime, {Variant(1), Variant(2)}, 1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Failed to retrieve non-existent singleton 'Missing'.");
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text(r.error_text), "Invalid singleton name: 'Missing'");
    EXPECT_EQ(text(r.outputs[0]), "untouched");
}

TEST_F(VisualScriptFuncNodesTest, AnUnknownCallModeCallsNothing) {
    Ref<VisualScriptFunctionCall> node = call_node();
    // The value lies outside the five modes the node knows. The step must refuse it with an error
    // even with validation off.
    node->set_call_mode(VisualScriptFunctionCall::CallMode(9));
    node->set_validate(false);
    CallRuntime runtime(node->create_instance(nullptr));
    StepResult r = run(runtime.runtime, {}, 1);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text(r.error_text), "Invalid call mode: 9.");
    EXPECT_EQ(text(r.outputs[0]), "untouched");
}

// Records the transfer mode of every packet a custom peer puts out.
class PacketSink : public Object {
    VXCLASS(PacketSink, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("put", &PacketSink::put); }

public:
    std::vector<std::pair<int, int>> packets; // (target peer, transfer mode)
    // The parameters have to match what the peer's packet_generated signal sends. The data is
    // accepted but not looked at.
    void put(int p_to, const PoolByteArray &p_data, int p_mode) {
        (void)p_data;
        packets.push_back({p_to, p_mode});
    }
};

// Remote calls through a tree whose multiplayer API has a peer the test drives by hand.
class VisualScriptFuncNodesRpcTest : public VisualScriptFuncNodesTest {
    // Set only when no settings existed, so TearDown deletes just what SetUp created.
    ProjectSettings *owned_settings = nullptr;

protected:
    SceneTree *tree = nullptr;
    Ref<NetworkedMultiplayerCustom> peer;
    PacketSink *sink = nullptr;
    CallTarget *target = nullptr;

    // The interface is one value for the whole process, so the earlier one is kept and put back
    // for later tests.
    const MultiplayerAPI::NodeInterface *saved_interface = nullptr;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        // What the scene's registration installs: the multiplayer API's way to nodes.
        saved_interface = MultiplayerAPI::get_node_interface();
        MultiplayerAPI::set_node_interface(Node::get_multiplayer_node_interface());
        tree = memnew(SceneTree);
        tree->init();
        peer.instance();
        // The peer accepts initialize only while connecting, and id 1 then makes it the connected
        // server. This comes before set_network_peer, because the multiplayer API refuses a peer
        // that is not connected or connecting.
        peer->set_connection_status(NetworkedMultiplayerPeer::CONNECTION_CONNECTING);
        peer->initialize(1); // the server, connected at once
        ClassDB::register_class<PacketSink>();
        sink = memnew(PacketSink);
        // Connected before the tree gets the peer, so no packet can slip past the sink.
        ASSERT_EQ(peer->connect("packet_generated", sink, "put"), OK);
        tree->set_network_peer(peer);
        target = memnew(CallTarget);
        target->set_name("Target");
        // Calls aimed at this peer run here too, so the test sees what arrived.
        target->rpc_config("hit", MultiplayerAPI::RPC_MODE_REMOTESYNC);
        // A remote call needs its node inside the tree. The root owns the target from now on, so
        // TearDown does not delete it itself.
        tree->get_root()->add_child(target);
    }
    void TearDown() override {
        // The order matters: the tree lets go of the peer, then frees its nodes and the target
        // with them, then goes itself. Only after the last reference to the peer is dropped is the
        // sink deleted, so no signal can reach a dead object.
        tree->set_network_peer(Ref<NetworkedMultiplayerPeer>());
        tree->finish();
        memdelete(tree);
        peer.unref();
        memdelete(sink);
        MultiplayerAPI::set_node_interface(saved_interface);
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }
};

TEST_F(VisualScriptFuncNodesRpcTest, ToIdModesTakeThePeerFromTheFirstArgument) {
    Ref<VisualScriptFunctionCall> node = call_node();
    Ref<VisualScript> script = hold(node, "CallTarget");
    node->set_function("hit");
    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_UNRELIABLE_TO_ID);
    CallRuntime runtime(node->create_instance(nullptr));
    runtime->owner = target;
    // The peer id counts as an argument here: 1 + the two of hit = 3.
    ASSERT_EQ(runtime->argument_count, 3);
    ReportCounter reports;
    // Id 1 is this peer's own. The first value picks the receiver and must not reach hit, which
    // records only "arm 2.5".
    StepResult r = run(runtime.runtime, {Variant(1), Variant(String("arm")), Variant(2.5)}, 1);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(text(r.outputs[0]), "untouched"); // no result comes back
    ASSERT_EQ(target->hits.size(), 1u);
    EXPECT_EQ(target->hits[0], "arm 2.5");
    EXPECT_TRUE(sink->packets.empty()); // aimed at this very peer: nothing goes out

    // To every peer, unreliably: the packet says so.
    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_UNRELIABLE);
    CallRuntime broadcast(node->create_instance(nullptr));
    broadcast->owner = target;
    // Without an addressed peer only hit's own two arguments remain.
    ASSERT_EQ(broadcast->argument_count, 2);
    r = run(broadcast.runtime, {Variant(String("leg")), Variant(0.5)}, 1);
    EXPECT_EQ(reports.count(), 0);
    // The broadcast also runs here because the target is configured as REMOTESYNC, so the second
    // hit appears next to the packet.
    ASSERT_EQ(target->hits.size(), 2u);
    EXPECT_EQ(target->hits[1], "leg 0.5");
    ASSERT_EQ(sink->packets.size(), 1u);
    // Peer 0 stands for everybody.
    EXPECT_EQ(sink->packets[0].first, 0);
    EXPECT_EQ(sink->packets[0].second, int(NetworkedMultiplayerPeer::TRANSFER_MODE_UNRELIABLE));
}

TEST_F(VisualScriptFuncNodesRpcTest, RemoteCallsGoToTheNodeThePathLeadsTo) {
    Node *owner = memnew(Node);
    owner->set_name("Owner");
    tree->get_root()->add_child(owner);
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_NODE_PATH);
    // From Owner the path climbs to the root and comes down to its sibling Target, so both must be
    // in the tree.
    node->set_base_path(NodePath("../Target"));
    // The base type is still "Object", which has no hit. The two empty entries in the cache are
    // what gives the runtime its argument count of 2.
    node->set("argument_cache", Dictionary(MethodInfo("hit", PropertyInfo(), PropertyInfo())));
    node->set_function("hit");
    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_RELIABLE);
    CallRuntime runtime(node->create_instance(nullptr));
    runtime->owner = owner;
    ASSERT_EQ(runtime->argument_count, 2);
    StepResult r = run(runtime.runtime, {Variant(String("leg")), Variant(1.0)}, 1);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    ASSERT_EQ(target->hits.size(), 1u);
    EXPECT_EQ(target->hits[0], "leg 1");
    // A hard assertion, because back() on an empty vector is undefined.
    ASSERT_FALSE(sink->packets.empty());
    EXPECT_EQ(sink->packets.back().first, 0);
    EXPECT_EQ(sink->packets.back().second, int(NetworkedMultiplayerPeer::TRANSFER_MODE_RELIABLE));
}

TEST_F(VisualScriptFuncNodesRpcTest, RemoteCallOnSomethingThatIsNoNodeSendsNothing) {
    Ref<VisualScriptFunctionCall> node = call_node();
    node->set_call_mode(VisualScriptFunctionCall::CALL_MODE_INSTANCE);
    node->set_function("hit");
    node->set_rpc_call_mode(VisualScriptFunctionCall::RPC_RELIABLE);
    CallRuntime runtime(node->create_instance(nullptr));
    ReportCounter reports;
    // The base is Nil, so there is nothing to send to. The step treats this as done rather than
    // failed: no report and no error.
    StepResult r = run(runtime.runtime, {Variant()}, 2);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(r.outputs[0].get_type(), Variant::NIL); // the base is still handed on
    EXPECT_EQ(text(r.outputs[1]), "untouched");
}

// -- Property get node -----------------------------------------------------------------------------------

TEST_F(VisualScriptFuncNodesTest, GetNodeReadsTheOwnersPropertyAndItsMembers) {
    Ref<VisualScriptPropertyGet> node = get_node();
    Ref<VisualScript> script = hold(node, "CallTarget");
    node->set_property("offset");
    // Set_property looks the name up in the script's base class and remembers the type found
    // there.
    EXPECT_EQ(node->get_type_cache(), Variant::VECTOR2);
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    // Without sequence ports this is a pure data node, read when something needs its output.
    EXPECT_EQ(node->get_output_sequence_port_count(), 0);
    EXPECT_FALSE(node->has_input_sequence_port());
    PropertyInfo out = node->get_output_value_port_info(0);
    EXPECT_EQ(out.type, Variant::VECTOR2);
    EXPECT_EQ(text(out.name), "offset");
    EXPECT_EQ(text(node->get_caption()), "Get offset");
    EXPECT_EQ(text(node->get_text()), "On Self");

    CallTarget *self = memnew(CallTarget);
    {
        GetRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        StepResult r = run(runtime.runtime, {}, 1);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(Vector2(r.outputs[0]), Vector2(3, 4));
    }
    // The index picks one member of the property's value. The port then describes that member, a
    // float, instead of the whole Vector2.
    node->set_index("x");
    EXPECT_EQ(String(node->get_property()), "offset");
    out = node->get_output_value_port_info(0);
    EXPECT_EQ(out.type, Variant::REAL);
    EXPECT_EQ(text(out.name), "offset.x");
    EXPECT_EQ(text(node->get_caption()), "Get offset.x");
    {
        GetRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        StepResult r = run(runtime.runtime, {}, 1);
        EXPECT_EQ(r.outputs[0].get_type(), Variant::REAL);
        // The x of (3, 4), taken from the owner's property in the same step.
        EXPECT_EQ(double(r.outputs[0]), 3.0);
    }
    // set_property keeps the index; a member the value lacks reads as Nil without an error.
    node->set_index("nope");
    {
        GetRuntime runtime(node->create_instance(nullptr));
        runtime->owner = self;
        StepResult r = run(runtime.runtime, {}, 1);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
        EXPECT_EQ(r.outputs[0].get_type(), Variant::NIL);
    }
    memdelete(self);
}

TEST_F(VisualScriptFuncNodesTest, GetNodeOnBasicValues) {
    Ref<VisualScriptPropertyGet> node = get_node();
    node->set_call_mode(VisualScriptPropertyGet::CALL_MODE_BASIC_TYPE);
    node->set_basic_type(Variant::COLOR);
    node->set_property("r");
    EXPECT_EQ(node->get_type_cache(), Variant::REAL);
    ASSERT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::COLOR);
    EXPECT_EQ(text(node->get_input_value_port_info(0).name), "color");
    EXPECT_EQ(node->get_output_value_port_count(), 1);
    EXPECT_EQ(text(node->get_text()), "On Color");
    GetRuntime runtime(node->create_instance(nullptr));
    StepResult r = run(runtime.runtime, {Variant(Color(0.25, 0.5, 0.75))}, 1);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    // Colour channels are stored as float, and 0.25 survives that exactly.
    EXPECT_EQ(double(r.outputs[0]), 0.25);

    node->set_basic_type(Variant::VECTOR2);
    node->set_property("y");
    EXPECT_EQ(node->get_type_cache(), Variant::REAL);
    node->set_basic_type(Variant::STRING);
    // The REAL checked below is left over from Vector2's y.
    node->set_property("nope"); // a String has no members: the cache stays
    EXPECT_EQ(node->get_type_cache(), Variant::REAL);
}

TEST_F(VisualScriptFuncNodesTest, GetNodeOnInstancesReportsRefusedReads) {
    Ref<VisualScriptPropertyGet> node = get_node();
    node->set_call_mode(VisualScriptPropertyGet::CALL_MODE_INSTANCE);
    node->set_base_type("CallTarget");
    node->set_property("speed");
    EXPECT_EQ(node->get_type_cache(), Variant::REAL);
    EXPECT_EQ(text(node->get_input_value_port_info(0).name), "instance");
    EXPECT_EQ(text(node->get_text()), "On CallTarget");
    CallTarget *target = memnew(CallTarget);
    GetRuntime runtime(node->create_instance(nullptr));
    StepResult r = run(runtime.runtime, {Variant(target)}, 1);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(double(r.outputs[0]), 1.5);

    // Two refused bases: Nil, which is no object at all, and a plain Object, which has no "speed".
    // Both end in the same error.
    for (const Variant &base : {Variant(), Variant(memnew(Object))}) {
        r = run(runtime.runtime, {base}, 1);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
        EXPECT_EQ(text(r.error_text), "Invalid index property name.");
        // A Variant does not own a plain Object, so it is deleted by hand. For the Nil case the
        // pointer is null and nothing is freed.
        if (Object *object = base.operator Object *()) {
            memdelete(object);
        }
    }
    memdelete(target);
}

TEST_F(VisualScriptFuncNodesTest, GetNodeByPathNamesTheNodeItCouldNotRead) {
    Ref<VisualScriptPropertyGet> node = get_node();
    node->set_call_mode(VisualScriptPropertyGet::CALL_MODE_NODE_PATH);
    node->set_base_path(NodePath("Target"));
    node->set_property("nope");
    // Unlike the call node's "[a/c]", this text starts with a space.
    EXPECT_EQ(text(node->get_text()), " [Target]");
    Node *owner = memnew(Node);
    CallTarget *child = memnew(CallTarget);
    child->set_name("Target");
    owner->add_child(child);
    GetRuntime runtime(node->create_instance(nullptr));
    runtime->owner = owner;
    StepResult r = run(runtime.runtime, {}, 1);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    // When the path does lead to a node, the message names both the property and that node, which
    // helps when many nodes read by path.
    EXPECT_EQ(text(r.error_text), "Invalid index property name 'nope' in node Target.");

    node->set_base_path(NodePath("Elsewhere"));
    GetRuntime nowhere(node->create_instance(nullptr));
    nowhere->owner = owner;
    // Keeps the lookup's own reports to itself. What is checked is the error the step returns.
    ReportCounter reports;
    r = run(nowhere.runtime, {}, 1);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text(r.error_text), "Path does not lead to Node!");
    EXPECT_EQ(text(r.outputs[0]), "untouched");

    Object *plain = memnew(Object);
    // The owner is checked before the path, so the message changes although the path still leads
    // nowhere.
    nowhere->owner = plain;
    r = run(nowhere.runtime, {}, 1);
    EXPECT_EQ(text(r.error_text), "Base object is not a Node!");
    memdelete(plain);
    memdelete(owner);
}

TEST_F(VisualScriptFuncNodesTest, GetNodeKeepsTheSavedTypeOfAnUnknownProperty) {
    Ref<VisualScriptPropertyGet> node = get_node();
    node->set_call_mode(VisualScriptPropertyGet::CALL_MODE_INSTANCE);
    // Set under its property name, the way a loader would do it.
    node->set("type_cache", int(Variant::VECTOR3));
    // The base type does not have this property, so the lookup finds nothing and must leave the
    // cached type alone. Resetting it would lose the port type of script properties.
    node->set_property("scripted");
    EXPECT_EQ(node->get_type_cache(), Variant::VECTOR3);
    PropertyInfo out = node->get_output_value_port_info(0);
    EXPECT_EQ(out.type, Variant::VECTOR3);
    EXPECT_EQ(text(out.name), "scripted");

    // A Vector3 has members, so the index is saved; the loaded node keeps both.
    node->set_index("z");
    out = node->get_output_value_port_info(0);
    EXPECT_EQ(out.type, Variant::REAL);
    // Here the port is named "value" and not "scripted.z". The index on the known property offset
    // gave "offset.x".
    EXPECT_EQ(text(out.name), "value");
    const auto form = saved_form(node.ptr());
    for (const char *key : {"set_mode", "base_type", "base_script", "type_cache", "property", "index"}) {
        EXPECT_TRUE(has_key(form, key)) << key;
    }
    EXPECT_FALSE(has_key(form, "basic_type"));
    EXPECT_FALSE(has_key(form, "node_path"));
    Ref<VisualScriptPropertyGet> loaded = get_node();
    restore(loaded.ptr(), form);
    EXPECT_EQ(loaded->get_type_cache(), Variant::VECTOR3);
    EXPECT_EQ(String(loaded->get_index()), "z");
    // The member's type is not saved. It is worked out again from the restored type and index,
    // Vector3 and "z".
    EXPECT_EQ(loaded->get_output_value_port_info(0).type, Variant::REAL);

    // Without members (an int) there is no index to save.
    Ref<VisualScriptPropertyGet> plain = get_node();
    plain->set("type_cache", int(Variant::INT));
    EXPECT_FALSE(has_key(saved_form(plain.ptr()), "index"));
}

TEST_F(VisualScriptFuncNodesTest, GetNodeWithAnUnknownCallModeReadsNoInput) {
    Ref<VisualScriptPropertyGet> node = get_node();
    node->set_call_mode(VisualScriptPropertyGet::CallMode(7));
    node->set_property("speed");
    // With a mode it does not know the node offers no input, and the step reports an error instead
    // of reading one.
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    GetRuntime runtime(node->create_instance(nullptr));
    StepResult r = run(runtime.runtime, {}, 1);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(text(r.error_text), "Invalid call mode.");
    EXPECT_EQ(text(r.outputs[0]), "untouched");
}

TEST_F(VisualScriptFuncNodesTest, GetNodeBindings) {
    MethodBind *get_mode = ClassDB::get_method("VisualScriptPropertyGet", "get_call_mode");
    ASSERT_NE(get_mode, nullptr);
    EXPECT_EQ(String(get_mode->get_return_info().class_name), "VisualScriptPropertyGet.CallMode");
    EXPECT_EQ(get_mode->get_return_info().usage, 262151u);
    bool found = false;
    EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptPropertyGet", "CALL_MODE_BASIC_TYPE", &found), 3);
    EXPECT_TRUE(found);
    Ref<VisualScriptPropertyGet> node = get_node();
    EXPECT_TRUE(node->is_class("Resource"));
    // The stored property is called set_mode but holds the call mode, so saved nodes depend on
    // this name.
    node->set("set_mode", int(VisualScriptPropertyGet::CALL_MODE_NODE_PATH));
    EXPECT_EQ(node->get_call_mode(), VisualScriptPropertyGet::CALL_MODE_NODE_PATH);
}

// -- Graphs run by the interpreter ---------------------------------------------------------------------

// Runs whole functions through a script instance on a CallTarget owner.
class VisualScriptFuncNodesGraphTest : public VisualScriptFuncNodesTest {
    ProjectSettings *owned_settings = nullptr;
    VisualScriptLanguage *language = nullptr;

protected:
    Ref<VisualScript> script;
    CallTarget *owner = nullptr;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            // Created before the language and deleted after it, so the settings exist for the
            // language's whole life.
            owned_settings = memnew(ProjectSettings);
        }
        language = memnew(VisualScriptLanguage); // holds the call-depth limit
        script.instance();
        // Self-mode nodes added later look their methods and properties up in this class.
        script->set_instance_base_type("CallTarget");
        owner = memnew(CallTarget);
    }
    void TearDown() override {
        // The script instances are locals of the test bodies and already gone at this point, so
        // none of them still refers to the owner.
        memdelete(owner);
        script.unref();
        memdelete(language);
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }

    template <class T> Ref<T> add(const StringName &p_func, int p_id) {
        Ref<T> node;
        node.instance();
        // The node joins the script before it is returned, so settings made afterwards, such as
        // set_function("add"), can already use the script's base class.
        script->add_node(p_func, p_id, node);
        return node;
    }
    // Function p_func with entry node p_base + 1 of p_arguments arguments and a Return with value as
    // node p_base + 9 (node ids are unique in the whole script).
    void function(const StringName &p_func, int p_arguments, int p_base = 0) {
        script->add_function(p_func);
        Ref<VisualScriptFunction> entry = add<VisualScriptFunction>(p_func, p_base + 1);
        for (int i = 0; i < p_arguments; i++) {
            // Nil as the type leaves the argument open to values of any kind.
            entry->add_argument(Variant::NIL, "arg" + itos(i));
        }
        // The Return has a value input only once this is enabled. No wires are drawn here: the
        // caller connects entry and Return. A p_base of 10 gives the ids 11 and 19.
        add<VisualScriptReturn>(p_func, p_base + 9)->set_enable_return_value(true);
    }
    Variant run_function(VisualScriptInstance &p_instance, const StringName &p_func, std::vector<Variant> p_args,
                         Variant::CallError &r_error) {
        std::vector<const Variant *> args;
        for (const Variant &v : p_args) {
            args.push_back(&v);
        }
        return p_instance.call(p_func, args.data(), int(args.size()), r_error);
    }
};

TEST_F(VisualScriptFuncNodesGraphTest, CallsAMethodOfTheOwner) {
    // plus_four(x): return add(x, 4) on the owner.
    function("plus_four", 1);
    Ref<VisualScriptFunctionCall> call = add<VisualScriptFunctionCall>("plus_four", 2);
    call->set_function("add");
    // Done before the port is used: with the default in force there would be no port 1 to hold the
    // 4.
    call->set_use_default_args(0);
    ASSERT_EQ(call->get_input_value_port_count(), 2);
    // Port 1 stays without a wire, so it supplies this constant at each call.
    call->set_default_input_value(1, 4);
    // The sequence runs 1, 2, 9. The data wires beside it carry the argument into p_a and the sum
    // into the Return.
    script->sequence_connect("plus_four", 1, 0, 2);
    script->sequence_connect("plus_four", 2, 0, 9);
    script->data_connect("plus_four", 1, 0, 2, 0);
    script->data_connect("plus_four", 2, 0, 9, 0);

    VisualScriptInstance instance;
    ReportCounter reports;
    // The instance builds its runtime nodes from the finished graph, so wiring and settings come
    // first.
    instance.create(script, owner);
    Variant::CallError ce;
    EXPECT_EQ(int64_t(run_function(instance, "plus_four", {Variant(5)}, ce)), 9);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // A second run of the same instance, -10 + 4 = -6, shows that nothing of the first call is
    // left behind.
    EXPECT_EQ(int64_t(run_function(instance, "plus_four", {Variant(-10)}, ce)), -6);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptFuncNodesGraphTest, ReadsAPropertyAndCallsABuiltInMethodOnIt) {
    // offset_length(): return self.offset.length(), both as data nodes.
    function("offset_length", 0);
    Ref<VisualScriptPropertyGet> get = add<VisualScriptPropertyGet>("offset_length", 2);
    get->set_property("offset");
    Ref<VisualScriptFunctionCall> length = add<VisualScriptFunctionCall>("offset_length", 3);
    length->set_call_mode(VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
    length->set_basic_type(Variant::VECTOR2);
    length->set_function("length");
    ASSERT_FALSE(length->has_input_sequence_port());
    // The sequence goes straight from entry to Return. Nodes 2 and 3 hang on data wires alone and
    // are evaluated because the Return needs their value.
    script->sequence_connect("offset_length", 1, 0, 9);
    script->data_connect("offset_length", 2, 0, 3, 0);
    script->data_connect("offset_length", 3, 0, 9, 0);

    // offset_x(): return self.offset.x through the get node's index.
    function("offset_x", 0, 10);
    Ref<VisualScriptPropertyGet> x = add<VisualScriptPropertyGet>("offset_x", 12);
    x->set_property("offset");
    x->set_index("x");
    script->sequence_connect("offset_x", 11, 0, 19);
    script->data_connect("offset_x", 12, 0, 19, 0);

    // Set before the instance is created: the length is the root of 36 + 64, so 10, and x is 6.
    owner->offset = Vector2(6, 8);
    VisualScriptInstance instance;
    ReportCounter reports;
    instance.create(script, owner);
    Variant::CallError ce;
    const Variant result = run_function(instance, "offset_length", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(result.get_type(), Variant::REAL);
    EXPECT_EQ(double(result), 10.0);
    const Variant member = run_function(instance, "offset_x", {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(double(member), 6.0);
    // The nodes read the owner at every call.
    owner->offset = Vector2(0, 3);
    EXPECT_EQ(double(run_function(instance, "offset_length", {}, ce)), 3.0);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptFuncNodesGraphTest, AFailedCallStopsTheFunctionUnlessValidationIsOff) {
    // missing(): call an unknown method of the owner, then return 1.
    function("missing", 0);
    Ref<VisualScriptFunctionCall> call = add<VisualScriptFunctionCall>("missing", 2);
    call->set_function("no_such_method");
    // Nothing is wired to the Return's value, so a result of 1 proves that the sequence got as far
    // as node 9.
    script->get_node("missing", 9)->set_default_input_value(0, 1);
    script->sequence_connect("missing", 1, 0, 2);
    script->sequence_connect("missing", 2, 0, 9);

    Variant::CallError ce;
    {
        VisualScriptInstance instance;
        instance.create(script, owner);
        ReportCounter reports;
        const Variant result = run_function(instance, "missing", {}, ce);
        // Nil instead of 1: the function stopped at node 2 and the Return was not reached.
        EXPECT_EQ(result.get_type(), Variant::NIL);
        ASSERT_EQ(reports.count(), 1); // the interpreter's script error
        EXPECT_EQ(reports.last().error, "Invalid Call.");
    }
    call->set_validate(false);
    // A new instance is made so that its runtime is built with the changed setting.
    VisualScriptInstance instance;
    instance.create(script, owner);
    ReportCounter reports;
    EXPECT_EQ(int64_t(run_function(instance, "missing", {}, ce)), 1);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(reports.count(), 0);
}

// -- Node registry entries -------------------------------------------------------------------------------

TEST_F(VisualScriptFuncNodesTest, RegistryMakesCallNodesForBuiltInMethods) {
    // Null when settings already exist, so the end of the test deletes only its own object.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    register_visual_script_types();
    // Read after registration, which is what sets the language singleton up.
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ASSERT_NE(language, nullptr);

    VisualScriptNodeRegisterFunc call = language->get_register_func("functions/call");
    ASSERT_NE(call, nullptr);
    Ref<VisualScriptFunctionCall> plain = call("functions/call");
    ASSERT_TRUE(plain.is_valid());
    EXPECT_EQ(plain->get_call_mode(), VisualScriptFunctionCall::CALL_MODE_SELF);
    VisualScriptNodeRegisterFunc get = language->get_register_func("functions/get");
    ASSERT_NE(get, nullptr);
    EXPECT_TRUE(Object::cast_to<VisualScriptPropertyGet>(get("functions/get").ptr()));

    VisualScriptNodeRegisterFunc strip = language->get_register_func("functions/by_type/String/strip_edges");
    ASSERT_NE(strip, nullptr);
    // The maker gets the full name again because it reads the type and the method from it:
    // "String" and "strip_edges".
    Ref<VisualScriptFunctionCall> node = strip("functions/by_type/String/strip_edges");
    ASSERT_TRUE(node.is_valid());
    EXPECT_EQ(node->get_call_mode(), VisualScriptFunctionCall::CALL_MODE_BASIC_TYPE);
    EXPECT_EQ(node->get_basic_type(), Variant::STRING);
    EXPECT_EQ(String(node->get_function()), "strip_edges");
    EXPECT_EQ(node->get_use_default_args(), 2);
    EXPECT_NE(language->get_register_func("functions/by_type/Vector2/length"), nullptr);
    EXPECT_NE(language->get_register_func("functions/by_type/PoolColorArray/push_back"), nullptr);
    // An int has no methods, so no entry was made for it and the lookup gives null.
    EXPECT_EQ(language->get_register_func("functions/by_type/int/length"), nullptr);

    ReportCounter reports;
    // The first name lacks the method part and the second names no existing type. Each gives an
    // empty reference and one report, hence the 2 below.
    EXPECT_TRUE(create_basic_type_call_node("functions/by_type/Vector2").is_null());
    EXPECT_TRUE(create_basic_type_call_node("functions/by_type/Vector9/length").is_null());
    EXPECT_EQ(reports.count(), 2);
    // The type's methods are not checked: the node simply finds no ports for the name.
    Ref<VisualScriptFunctionCall> odd = create_basic_type_call_node("functions/by_type/Vector2/none/extra");
    ASSERT_TRUE(odd.is_valid());
    // The fourth part of the name is the method, and the surplus "extra" is ignored.
    EXPECT_EQ(String(odd->get_function()), "none");

    // Unregistering comes before the settings are deleted, the reverse of the order at the start.
    unregister_visual_script_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

} // namespace
