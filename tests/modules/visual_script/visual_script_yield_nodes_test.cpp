/*
 * Exercises two visual-script nodes that suspend a running function, one until a frame, a physics
 * step or a time span has passed, the other until a signal arrives. The first group of tests looks
 * at nodes at rest: factories, change notifications, captions, ports and property lists. The
 * second group puts a node between two marker nodes in a small graph, calls the graph, then drives
 * the scene tree or emits signals by hand. The markers write to a shared log, which shows whether
 * the flow went past the wait. The module is registered before a test touches a node and
 * unregistered after the script objects are gone.
 */
#include "modules/visual_script/visual_script_yield_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "scene/main/node.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// A class with signals of its own: one with two declared arguments, an internal one and one whose
// name carries a type suffix, on top of Object's "script_changed".
class YieldTestEmitter : public Object {
    VXCLASS(YieldTestEmitter, Object);

protected:
    static void _bind_methods() {
        const StringName cls = "YieldTestEmitter";
        // The class name is the last argument of PropertyInfo, so hint, hint string and usage have
        // to be written out to reach it. The output port test reads "Node" back from the second
        // port.
        ClassDB::add_signal(cls, MethodInfo("hit", PropertyInfo(Variant::INT, "amount"),
                                            PropertyInfo(Variant::OBJECT, "by", PROPERTY_HINT_NONE, "", 7, "Node")));
        // The property list test expects "alpha,hit,script_changed": the leading underscore keeps
        // this signal out, and the next one is listed without its ":int".
        ClassDB::add_signal(cls, MethodInfo("_internal"));
        ClassDB::add_signal(cls, MethodInfo("alpha:int"));
    }
};

// Turns engine strings into std::string so that gtest compares contents and prints readable text
// on a failure. The UTF-8 buffer is a temporary, but it lives until the returned string has been
// built from it.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// The entry the object's property list holds for p_name; a nil entry named "<missing>" when none.
PropertyInfo property(const Object *p_object, const char *p_name) {
    List<PropertyInfo> list;
    // The property list is asked for anew on each call, so a test that changes the node has to
    // call this again to see the effect; an entry fetched earlier is a copy and keeps its old
    // values.
    p_object->get_property_list(&list);
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            return E->get();
        }
    }
    return PropertyInfo(Variant::NIL, "<missing>");
}

// What the nodes answer for a port they do not have. The usage in such an answer is the default
// one and not 0, which tells it apart from a property hidden by the call mode or yield mode.
void expect_empty_description(const PropertyInfo &p_info) {
    EXPECT_EQ(p_info.type, Variant::NIL);
    EXPECT_EQ(text(p_info.name), "");
    EXPECT_EQ(p_info.hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(text(p_info.hint_string), "");
    EXPECT_EQ(p_info.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
}

// The module registered as the engine does (classes and node factories) for each test.
class VisualScriptYieldNodesTest : public ::testing::Test {
    // Set only when this fixture had to create the settings itself, so that TearDown deletes just
    // those and leaves a singleton made elsewhere alone.
    ProjectSettings *owned_settings = nullptr;

protected:
    static inline bool owns_scene_names = false;

    // Runs once for this suite and once more for the derived run fixture, which inherits it.
    // TearDownTestSuite therefore clears the flag after freeing the names, and the next suite
    // decides afresh whether it has to create them.
    static void SetUpTestSuite() {
        // Node paths are walked with the scene's interned names.
        if (!SceneStringNames::get_singleton()) {
            SceneStringNames::create();
            owns_scene_names = true;
        }
        // Registration makes the classes and their signals known to ClassDB by name. The signal
        // nodes hold nothing but the name "YieldTestEmitter" and depend on that lookup for ports
        // and property hints.
        ClassDB::register_class<YieldTestEmitter>();
        ClassDB::register_class<SignalLog>();
    }
    static void TearDownTestSuite() {
        if (owns_scene_names) {
            SceneStringNames::free();
            owns_scene_names = false;
        }
    }

    void SetUp() override {
        // The settings are in place before the module is registered and are deleted after it is
        // unregistered, so they exist for as long as the module does.
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        register_visual_script_types();
    }
    void TearDown() override {
        unregister_visual_script_types();
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }

    // Asks the language singleton for the factory stored under the path, so it works only between
    // SetUp and TearDown. An unknown path records a test failure and gives an empty reference
    // instead of calling a null function pointer.
    static Ref<VisualScriptNode> make(const char *p_name) {
        VisualScriptNodeRegisterFunc factory = VisualScriptLanguage::singleton->get_register_func(p_name);
        EXPECT_NE(factory, nullptr) << p_name;
        return factory ? factory(p_name) : Ref<VisualScriptNode>();
    }
};

TEST_F(VisualScriptYieldNodesTest, FactoriesPresetTheModeAndStoredScriptsCreateByClassName) {
    struct Case {
        const char *name;
        int mode;
    };
    // Four registered paths lead to one node class and differ in the mode the factory presets. The
    // wait time is 1 second in each, also where the mode makes no use of it.
    const Case cases[] = {
        {"functions/wait/wait_frame", VisualScriptYield::YIELD_FRAME},
        {"functions/wait/wait_physics_frame", VisualScriptYield::YIELD_PHYSICS_FRAME},
        {"functions/wait/wait_time", VisualScriptYield::YIELD_WAIT},
        {"functions/yield", VisualScriptYield::YIELD_TO_CALLER},
    };
    for (const Case &c : cases) {
        Ref<VisualScriptYield> node = make(c.name);
        ASSERT_TRUE(node.is_valid()) << c.name;
        EXPECT_EQ(node->get_yield_mode(), c.mode) << c.name;
        EXPECT_FLOAT_EQ(node->get_wait_time(), 1.0f) << c.name;
        EXPECT_EQ(node->get_reference_count(), 1) << c.name; // the factory keeps no reference
    }
    Ref<VisualScriptYieldSignal> yield_signal = make("functions/yield_signal");
    ASSERT_TRUE(yield_signal.is_valid());
    EXPECT_EQ(yield_signal->get_call_mode(), VisualScriptYieldSignal::CALL_MODE_SELF);
    EXPECT_EQ(text(yield_signal->get_base_type()), "Object");
    EXPECT_TRUE(yield_signal->get_base_path().is_empty());
    EXPECT_EQ(text(yield_signal->get_signal()), "");

    // A stored script creates its nodes by class name, without a factory and its preset, so both
    // classes have to be creatable through ClassDB.
    for (const char *cls : {"VisualScriptYield", "VisualScriptYieldSignal"}) {
        Object *made = ClassDB::instance(cls);
        ASSERT_NE(made, nullptr) << cls;
        EXPECT_TRUE(ClassDB::is_parent_class(cls, "VisualScriptNode"));
        // The reference takes over the bare object that ClassDB made, so it is freed at the end of
        // each pass.
        Ref<VisualScriptNode> hold(Object::cast_to<VisualScriptNode>(made));
        EXPECT_EQ(text(hold->get_category()), "functions");
        EXPECT_EQ(hold->get_output_sequence_port_count(), 1);
        EXPECT_TRUE(hold->has_input_sequence_port());
        EXPECT_FALSE(hold->mixes_input_and_sequence_ports());
        EXPECT_EQ(text(hold->get_output_sequence_port_text(0)), "");
    }

    // Constants: modes 1 to 3 and the three call modes; mode 0 has no name.
    bool found = false;
    EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptYield", "YIELD_WAIT", &found), 3);
    EXPECT_TRUE(found);
    EXPECT_EQ(ClassDB::get_integer_constant("VisualScriptYieldSignal", "CALL_MODE_INSTANCE", &found), 2);
    EXPECT_TRUE(found);
    List<String> constants;
    // The last argument leaves out inherited constants, so the count covers just the names bound
    // by this class.
    ClassDB::get_integer_constant_list("VisualScriptYield", &constants, true);
    EXPECT_EQ(constants.size(), 3);
}

TEST_F(VisualScriptYieldNodesTest, SettersNotifyOnlyOnAChange) {
    Ref<VisualScriptYield> wait;
    wait.instance();
    Ref<VisualScriptYieldSignal> on_signal;
    on_signal.instance();
    SignalLog log;
    log.listen(wait.ptr(), "ports_changed");
    log.listen(on_signal.ptr(), "ports_changed");

    // Each setter gets the value that a new node already holds, so nothing is logged.
    wait->set_yield_mode(VisualScriptYield::YIELD_FRAME); // the default
    wait->set_wait_time(1.0f);
    on_signal->set_call_mode(VisualScriptYieldSignal::CALL_MODE_SELF);
    on_signal->set_base_type("Object");
    on_signal->set_base_path(NodePath());
    on_signal->set_signal(StringName());
    EXPECT_EQ(log.entries.size(), 0u);

    // Eight calls from here make six entries: mode, wait time, call mode, base type, base path and
    // signal count once each, while the repeated wait time, call mode and signal add nothing.
    wait->set_yield_mode(VisualScriptYield::YIELD_WAIT);
    wait->set_wait_time(0.5f);
    wait->set_wait_time(0.5f);
    on_signal->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
    on_signal->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
    on_signal->set_base_type("YieldTestEmitter");
    on_signal->set_base_path(NodePath("a/b"));
    on_signal->set_signal("hit");
    on_signal->set_signal("hit");
    EXPECT_EQ(log.entries.size(), 6u);

    // NaN is unequal to itself: storing it notifies every time.
    wait->set_wait_time(NAN);
    wait->set_wait_time(NAN);
    EXPECT_EQ(log.entries.size(), 8u);
    EXPECT_TRUE(std::isnan(wait->get_wait_time()));

    // No range check: any integer is stored as a mode.
    wait->set_yield_mode(VisualScriptYield::YieldMode(7));
    EXPECT_EQ(wait->get_yield_mode(), 7);
    EXPECT_EQ(log.entries.size(), 9u);
}

TEST_F(VisualScriptYieldNodesTest, YieldCaptionAndTextFollowTheMode) {
    struct Case {
        int mode;
        float wait_time;
        const char *caption;
        const char *text;
    };
    // Only mode 0 is captioned "Yield". The undefined mode 9 shares the caption "Wait" with the
    // real waits but has no text to show. Times print without trailing zeros, so 1.0 becomes "1
    // sec(s)" and 0.5 becomes "0.5 sec(s)".
    const Case cases[] = {
        {0, 1.0f, "Yield", ""},
        {1, 1.0f, "Wait", "Next Frame"},
        {2, 1.0f, "Wait", "Next Physics Frame"},
        {3, 1.0f, "Wait", "1 sec(s)"},
        {3, 0.5f, "Wait", "0.5 sec(s)"},
        {3, 0.0f, "Wait", "0 sec(s)"},
        {9, 1.0f, "Wait", ""},
    };
    for (const Case &c : cases) {
        Ref<VisualScriptYield> node;
        node.instance();
        node->set_yield_mode(VisualScriptYield::YieldMode(c.mode));
        node->set_wait_time(c.wait_time);
        EXPECT_EQ(text(node->get_caption()), c.caption) << c.mode;
        EXPECT_EQ(text(node->get_text()), c.text) << c.mode << " " << c.wait_time;
        EXPECT_EQ(node->get_input_value_port_count(), 0);
        EXPECT_EQ(node->get_output_value_port_count(), 0);
        expect_empty_description(node->get_input_value_port_info(0));
        // Index 3 lies past the end, as any index does on a node without value ports, and it is
        // answered with an empty description.
        expect_empty_description(node->get_output_value_port_info(3));
    }
}

TEST_F(VisualScriptYieldNodesTest, YieldPropertiesHideTheWaitTimeOutsideTimedWaits) {
    Ref<VisualScriptYield> node;
    node.instance();
    PropertyInfo mode = property(node.ptr(), "mode");
    EXPECT_EQ(mode.type, Variant::INT);
    EXPECT_EQ(mode.hint, PROPERTY_HINT_ENUM);
    EXPECT_EQ(text(mode.hint_string), "Frame,Physics Frame,Time");
    // Stored but not offered for editing: the mode comes from the factory that was picked, and a
    // saved script still has to bring it back.
    EXPECT_EQ(mode.usage, (uint32_t)PROPERTY_USAGE_NOEDITOR);
    // Usage 0 means neither stored nor shown. The property stays in the list, so a lookup by name
    // still finds it.
    EXPECT_EQ(property(node.ptr(), "wait_time").usage, 0u);

    node->set_yield_mode(VisualScriptYield::YIELD_WAIT);
    PropertyInfo wait_time = property(node.ptr(), "wait_time");
    EXPECT_EQ(wait_time.type, Variant::REAL);
    EXPECT_EQ(wait_time.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);

    // The stored properties set the node back up, as a loaded script does.
    Ref<VisualScriptYield> copy;
    copy.instance();
    // Goes through the generic property interface instead of the typed setters, with the mode as a
    // plain integer and the time as a double.
    copy->set("mode", 3);
    copy->set("wait_time", 2.25);
    EXPECT_EQ(copy->get_yield_mode(), VisualScriptYield::YIELD_WAIT);
    EXPECT_FLOAT_EQ(copy->get_wait_time(), 2.25f);
    EXPECT_EQ(int(copy->get("mode")), 3);
}

TEST_F(VisualScriptYieldNodesTest, YieldSignalCaptionTextAndInputPortFollowTheCallMode) {
    Ref<VisualScriptYieldSignal> node;
    node.instance();
    EXPECT_EQ(text(node->get_caption()), "WaitSignal");
    // The text is two blanks, the signal name and "()". Self mode leaves the type out, while
    // node-path mode below puts the base type and a dot in front of the signal.
    EXPECT_EQ(text(node->get_text()), "  ()");
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_output_value_port_count(), 0);
    expect_empty_description(node->get_input_value_port_info(0));

    node->set_signal("hit");
    EXPECT_EQ(text(node->get_text()), "  hit()");
    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
    node->set_base_type("YieldTestEmitter");
    EXPECT_EQ(text(node->get_caption()), "WaitNodeSignal");
    EXPECT_EQ(text(node->get_text()), "  YieldTestEmitter.hit()");

    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
    EXPECT_EQ(text(node->get_caption()), "WaitInstanceSignal");
    // Instance mode is the one with a value input, since the object to wait on comes in through
    // the graph.
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    for (int port : {0, 1}) { // every index answers alike
        PropertyInfo in = node->get_input_value_port_info(port);
        EXPECT_EQ(in.type, Variant::OBJECT);
        EXPECT_EQ(text(in.name), "instance");
        EXPECT_EQ(in.hint, PROPERTY_HINT_NONE);
        EXPECT_EQ(in.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
    }

    // A number outside the three call modes has no caption, but its text is still built with the
    // base type, as in node-path mode.
    node->set_call_mode(VisualScriptYieldSignal::CallMode(5));
    EXPECT_EQ(text(node->get_caption()), "");
    EXPECT_EQ(text(node->get_text()), "  YieldTestEmitter.hit()");
}

TEST_F(VisualScriptYieldNodesTest, YieldSignalOutputsAreTheDeclaredArguments) {
    Ref<VisualScriptYieldSignal> node;
    node.instance();
    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
    node->set_base_type("YieldTestEmitter");
    node->set_signal("hit");
    // The ports are read from the signal's declaration in ClassDB, found through the base type and
    // signal name. No emitter object exists in this test.
    ASSERT_EQ(node->get_output_value_port_count(), 2);
    PropertyInfo amount = node->get_output_value_port_info(0);
    EXPECT_EQ(amount.type, Variant::INT);
    EXPECT_EQ(text(amount.name), "amount");
    PropertyInfo by = node->get_output_value_port_info(1);
    EXPECT_EQ(by.type, Variant::OBJECT);
    EXPECT_EQ(text(by.name), "by");
    EXPECT_EQ(text(by.class_name), "Node");

    {
        // Counts the engine's error reports while it is alive. The inner block ends it before the
        // second counter below starts.
        ReportCounter reports;
        // "hit" has arguments 0 and 1, so index 2 is the first one out of bounds. It is reported
        // once and still answered with an empty description, so a caller gets a usable value.
        expect_empty_description(node->get_output_value_port_info(2));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].function, "get_output_value_port_info");
        EXPECT_EQ(reports.reports()[0].file, "modules/visual_script/visual_script_yield_nodes.cpp");
        EXPECT_EQ(reports.error(0), "Index p_idx = 2 is out of bounds (sr.arguments.size() = 2).");
    }

    // Inherited signals count too; an unknown signal gives no ports and no report.
    node->set_signal("script_changed");
    EXPECT_EQ(node->get_output_value_port_count(), 0);
    ReportCounter reports;
    // Here even index 0 is out of range, yet nothing is reported, unlike index 2 of a known
    // signal. A node whose signal has not been set up properly can thus be drawn without filling
    // the error log.
    node->set_signal("missing");
    EXPECT_EQ(node->get_output_value_port_count(), 0);
    expect_empty_description(node->get_output_value_port_info(0));
    EXPECT_EQ(reports.count(), 0);

    // Node-path mode reads the stored base type; the path is not followed.
    node->set_signal("hit");
    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
    node->set_base_path(NodePath("nowhere"));
    EXPECT_EQ(node->get_output_value_port_count(), 2);
}

TEST_F(VisualScriptYieldNodesTest, YieldSignalPropertyListFollowsTheCallModeAndBaseClass) {
    Ref<VisualScriptYieldSignal> node;
    node.instance();
    node->set_base_type("YieldTestEmitter");

    PropertyInfo call_mode = property(node.ptr(), "call_mode");
    EXPECT_EQ(call_mode.hint, PROPERTY_HINT_ENUM);
    EXPECT_EQ(text(call_mode.hint_string), "Self,Node Path,Instance");
    EXPECT_EQ(call_mode.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
    PropertyInfo base_type = property(node.ptr(), "base_type");
    EXPECT_EQ(base_type.hint, PropertyHint(26));
    EXPECT_EQ(text(base_type.hint_string), "Object");
    EXPECT_EQ(base_type.usage, (uint32_t)PROPERTY_USAGE_NOEDITOR); // stored, not shown
    // The path matters in node-path mode alone, so in self mode it is neither stored nor shown.
    EXPECT_EQ(property(node.ptr(), "node_path").usage, 0u);
    EXPECT_EQ(property(node.ptr(), "node_path").hint, PropertyHint(27));

    // Outside a script, self mode lists the stored base type's signals: own and inherited, sorted,
    // internal ones left out, type suffixes cut.
    PropertyInfo signal = property(node.ptr(), "signal");
    EXPECT_EQ(signal.type, Variant::STRING);
    EXPECT_EQ(signal.hint, PROPERTY_HINT_ENUM);
    EXPECT_EQ(text(signal.hint_string), "alpha,hit,script_changed");

    // The usages follow the call mode. Node-path mode shows the path and keeps the base type
    // stored but hidden; instance mode shows the base type and drops the path.
    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
    EXPECT_EQ(property(node.ptr(), "node_path").usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(property(node.ptr(), "base_type").usage, (uint32_t)PROPERTY_USAGE_NOEDITOR);
    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
    EXPECT_EQ(property(node.ptr(), "base_type").usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
    EXPECT_EQ(property(node.ptr(), "node_path").usage, 0u);

    // The list of signals is worked out from the current base type: Object leaves only
    // "script_changed", and a class that does not exist leaves an empty list.
    node->set_base_type("Object");
    EXPECT_EQ(text(property(node.ptr(), "signal").hint_string), "script_changed");
    node->set_base_type("NoSuchClass");
    EXPECT_EQ(text(property(node.ptr(), "signal").hint_string), "");

    // The stored properties set a new node up, as a loaded script does.
    Ref<VisualScriptYieldSignal> copy;
    copy.instance();
    copy->set("call_mode", 1);
    copy->set("base_type", "YieldTestEmitter");
    // This property is named "node_path", while its typed accessors speak of the base path.
    copy->set("node_path", NodePath("Child"));
    copy->set("signal", "hit");
    EXPECT_EQ(copy->get_call_mode(), VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
    EXPECT_EQ(text(copy->get_base_type()), "YieldTestEmitter");
    EXPECT_EQ(text(String(copy->get_base_path())), "Child");
    EXPECT_EQ(text(copy->get_signal()), "hit");
    EXPECT_EQ(text(String(copy->get("signal"))), "hit");
}

TEST_F(VisualScriptYieldNodesTest, SelfModeTakesTheBaseClassOfItsScript) {
    Ref<VisualScript> script;
    script.instance();
    script->set_instance_base_type("YieldTestEmitter");
    script->add_function("run");
    Ref<VisualScriptYieldSignal> node;
    node.instance();
    node->set_signal("hit");
    // The node learns its base class from the script it is added to. Its own stored base type is
    // still "Object", which has no "hit", so the two output ports below can only come from the
    // script's base type.
    script->add_node("run", 2, node);

    EXPECT_EQ(node->get_output_value_port_count(), 2);
    EXPECT_EQ(text(node->get_text()), "  hit()");
    EXPECT_EQ(text(property(node.ptr(), "signal").hint_string), "alpha,hit,script_changed");
    // Other modes keep to the stored base type, here the default.
    node->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
    EXPECT_EQ(text(node->get_text()), "  Object.hit()");
    // With the stored type "Object" in charge again, "hit" is no longer found and both ports
    // disappear.
    EXPECT_EQ(node->get_output_value_port_count(), 0);
}

} // namespace

// -- Running graphs ---------------------------------------------------------------------------------

namespace {

// A sequence node that records each run of its step with the start mode, as "<name>:<mode>".
class MarkNode : public VisualScriptNode {
    VXCLASS(MarkNode, VisualScriptNode);

    // The running counterpart of the node, made for a script instance. It writes through a pointer
    // into the fixture's log, so the log has to outlive the instance.
    class Runtime : public VisualScriptNodeInstance {
    public:
        std::vector<std::string> *log = nullptr;
        std::string name;
        int step(const Variant **, Variant **, StartMode p_mode, Variant *, Variant::CallError &, String &) override {
            log->push_back(name + ":" + std::to_string(int(p_mode)));
            // Sequence port 0, the only one the node has, so the flow goes on to whatever is
            // connected there.
            return 0;
        }
    };

public:
    // Has to be set before a script instance is made, because create_instance copies the pointer
    // and the name into the runtime. mark() does so before it adds the node to the script.
    std::vector<std::string> *log = nullptr;
    std::string name;

    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int) const override { return String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int) const override { return PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int) const override { return PropertyInfo(); }
    String get_caption() const override { return "Mark"; }
    String get_category() const override { return "test"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *) override {
        // Nothing here keeps the pointer, so the runtime belongs to the caller.
        Runtime *runtime = memnew(Runtime);
        runtime->log = log;
        runtime->name = name;
        return runtime;
    }
};

// The platform part the yield nodes ask for the main loop.
class YieldTestOS : public OS {
public:
    // Not owned: the fixture frees the tree through its own pointer. The failure test sets this
    // one to null to act out a process without a scene tree.
    MainLoop *main_loop = nullptr;
    MainLoop *get_main_loop() const override { return main_loop; }
};

// A scene tree as the main loop, and a function "run": entry 1 -> mark "before" 2 -> the node under
// test 3 -> mark "after" 4.
class VisualScriptYieldRunTest : public VisualScriptYieldNodesTest {
protected:
    YieldTestOS *os = nullptr;
    SceneTree *tree = nullptr;
    std::vector<std::string> log;
    Ref<VisualScript> script;
    VisualScriptInstance *instance = nullptr;

    void SetUp() override {
        // The base fixture comes first, so that the module is registered before a script is made.
        VisualScriptYieldNodesTest::SetUp();
        os = memnew(YieldTestOS);
        tree = memnew(SceneTree);
        tree->init();
        os->main_loop = tree;
        script.instance();
    }
    void TearDown() override {
        // Teardown runs from the last thing built back to the first: the instance before its
        // script, the tree before the OS object that points to it, the module at the very end. A
        // test that frees the instance itself sets the pointer to null, so it is not freed twice
        // here.
        if (instance) {
            memdelete(instance);
        }
        script.unref();
        tree->finish();
        memdelete(tree);
        memdelete(os);
        VisualScriptYieldNodesTest::TearDown();
    }

    Ref<MarkNode> mark(int p_id, const char *p_name) {
        Ref<MarkNode> node;
        node.instance();
        node->log = &log;
        node->name = p_name;
        // Adds to the function "run", which has to exist already; build() creates it before its
        // first call to mark().
        script->add_node("run", p_id, node);
        return node;
    }

    // Builds the function around p_node and an instance of the script on p_owner.
    void build(const Ref<VisualScriptNode> &p_node, Object *p_owner) {
        script->add_function("run");
        Ref<VisualScriptFunction> entry;
        entry.instance();
        script->add_node("run", 1, entry);
        mark(2, "before");
        script->add_node("run", 3, p_node);
        mark(4, "after");
        // The arguments are function, source node, output port and target node, so the last of the
        // three calls leads from port 0 of node 3 to node 4. The nodes have to be added before
        // they can be connected.
        script->sequence_connect("run", 1, 0, 2);
        script->sequence_connect("run", 2, 0, 3);
        script->sequence_connect("run", 3, 0, 4);
        // Created last, once the graph is complete. The node under test should be fully configured
        // by now, since its runtime takes its settings when the instance is made.
        instance = memnew(VisualScriptInstance);
        instance->create(script, p_owner);
    }

    Variant run(Variant::CallError &r_error) { return instance->call("run", nullptr, 0, r_error); }

    // Anything but a function state, such as the nil left by a script error, becomes an empty
    // reference, which the tests catch with is_valid(). The reference also keeps the state alive
    // after the temporary Variant from run() is gone.
    static Ref<VisualScriptFunctionState> state_of(const Variant &p_value) {
        return Ref<VisualScriptFunctionState>(Object::cast_to<VisualScriptFunctionState>(p_value.operator Object *()));
    }
};

TEST_F(VisualScriptYieldRunTest, YieldToCallerEndsTheFunctionWithAnEmptyState) {
    Object owner;
    build(make("functions/yield"), &owner);
    Variant::CallError ce;
    ReportCounter reports;
    const Variant result = run(ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    Ref<VisualScriptFunctionState> state = state_of(result);
    // Two different questions: the dot asks whether there is a state object at all, the arrow
    // below asks that object whether it holds a suspended call that can be resumed.
    ASSERT_TRUE(state.is_valid());
    EXPECT_FALSE(state->is_valid());
    EXPECT_EQ(log, (std::vector<std::string>{"before:0"})); // the flow after the node never runs
    // An idle frame would wake a node that waits for one; here it must change nothing.
    tree->idle(0.1f);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VisualScriptYieldRunTest, WaitFrameResumesAtTheNextIdleFrameOnly) {
    Object owner;
    build(make("functions/wait/wait_frame"), &owner);
    Variant::CallError ce;
    // run() returns as soon as the wait is reached, so at this point only the first marker has
    // been logged.
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid());
    EXPECT_TRUE(state->is_valid());
    EXPECT_EQ(log, (std::vector<std::string>{"before:0"}));

    tree->iteration(0.1f); // a physics frame is not awaited
    EXPECT_EQ(log.size(), 1u);
    // The frame is driven by hand and the rest of the function runs inside this call. "after:0"
    // shows that the node behind the wait starts in the same mode as a node in an unbroken run.
    tree->idle(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
    EXPECT_FALSE(state->is_valid());
    tree->idle(0.1f); // one-shot: nothing runs again
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(VisualScriptYieldRunTest, WaitPhysicsFrameResumesAtThePhysicsStep) {
    Object owner;
    build(make("functions/wait/wait_physics_frame"), &owner);
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid() && state->is_valid());
    // The reverse of the previous test: the idle frame comes first and must not wake the node.
    tree->idle(0.1f);
    EXPECT_EQ(log.size(), 1u);
    tree->iteration(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
}

TEST_F(VisualScriptYieldRunTest, WaitTimeCountsWhileThePauseHoldsAndEndsBelowZero) {
    Object owner;
    Ref<VisualScriptYield> wait = make("functions/wait/wait_time");
    // Has to come before build(), because the runtime takes its time from the node when the
    // instance is made.
    wait->set_wait_time(0.5f);
    build(wait, &owner);
    // The tree is paused before the call and stays so, which shows that the countdown goes on
    // during a pause.
    tree->set_pause(true);
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid() && state->is_valid());
    wait->set_wait_time(10.0f); // the running instance keeps the time it was made with
    // The steps are simulated time, not real waiting. 0.5 and 0.25 are exact in binary, so two
    // steps leave exactly 0; steps of 0.1 could end slightly above or below it. The further 0.01
    // takes the rest below zero and resumes the function.
    tree->idle(0.25f);
    tree->idle(0.25f); // exactly 0 left: not below zero yet
    EXPECT_EQ(log.size(), 1u);
    tree->idle(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
    EXPECT_FALSE(state->is_valid());
}

TEST_F(VisualScriptYieldRunTest, YieldSignalWaitsForTheOwnerNodeOrInputObject) {
    YieldTestEmitter owner;
    Ref<VisualScriptYieldSignal> wait = make("functions/yield_signal");
    wait->set_signal("hit");
    build(wait, &owner);
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid() && state->is_valid());
    // The state object itself is the receiver, so the connection can be checked from outside.
    // After the awaited signal it is gone again, which makes the wait one-shot.
    EXPECT_TRUE(owner.is_connected("hit", state.ptr(), "_signal_callback"));
    (void)owner.emit_signal("script_changed"); // another signal does not wake it
    EXPECT_EQ(log.size(), 1u);
    (void)owner.emit_signal("hit", 3, Variant());
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
    EXPECT_FALSE(owner.is_connected("hit", state.ptr(), "_signal_callback"));
}

TEST_F(VisualScriptYieldRunTest, YieldSignalByNodePath) {
    Node *owner = memnew(Node);
    Node *child = memnew(Node);
    child->set_name("Child");
    owner->add_child(child);
    Ref<VisualScriptYieldSignal> wait = make("functions/yield_signal");
    wait->set_call_mode(VisualScriptYieldSignal::CALL_MODE_NODE_PATH);
    // Resolved from the owner of the script instance. The owner is never added to the scene tree,
    // so a relative path is needed.
    wait->set_base_path(NodePath("Child"));
    wait->set_signal("renamed");
    build(wait, owner);
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid() && state->is_valid());
    (void)owner->emit_signal("renamed"); // the owner's own signal is not the one awaited
    EXPECT_EQ(log.size(), 1u);
    (void)child->emit_signal("renamed");
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
    // The owner is freed inside the test, so the instance that refers to it has to go first.
    // Clearing the pointer keeps TearDown from deleting it again; freeing the owner frees its
    // child too.
    memdelete(instance);
    instance = nullptr;
    memdelete(owner);
}

TEST_F(VisualScriptYieldRunTest, YieldSignalOnTheInstanceInput) {
    Object owner;
    Ref<VisualScriptYieldSignal> wait = make("functions/yield_signal");
    // Has to come before conform_input_defaults(): only in instance mode is there an input port 0
    // for the default value to belong to.
    wait->set_call_mode(VisualScriptYieldSignal::CALL_MODE_INSTANCE);
    wait->set_signal("hit");
    YieldTestEmitter emitter;
    wait->conform_input_defaults(); // one default per input port
    // Nothing is connected to the input port, so the running node gets this default. The emitter
    // is a separate object from the owner, so a wake-up proves that the input was used.
    wait->set_default_input_value(0, Variant(&emitter));
    build(wait, &owner);
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid() && state->is_valid());
    (void)emitter.emit_signal("hit", 1, Variant());
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
}

TEST_F(VisualScriptYieldRunTest, FailuresStopTheFunctionBeforeAnyStateExists) {
    // A call mode of -1 picks the plain yield node instead of the signal node, and "tree" tells
    // whether the OS hands out a main loop.
    struct Case {
        const char *what;
        int call_mode;
        const char *path;
        bool owner_is_node;
        bool tree;
        const char *message;
    };
    const Case cases[] = {
        {"node path on a plain object", 1, "Child", false, true, "Base object is not a Node!"},
        {"path to nowhere", 1, "Nowhere", true, true, "Path does not lead Node!"},
        {"null instance input", 2, "", true, true, "Supplied instance input is null."},
        {"no scene tree", -1, "", false, false, "Main Loop is not SceneTree"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every pass needs a new script, because build() adds the function and the node numbers 1
        // to 4 to it. The calls still pair up: gtest has done the first SetUp and will do the last
        // TearDown.
        TearDown();
        SetUp();
        // The log is a member that SetUp does not reset, so entries of the previous case would
        // otherwise remain.
        log.clear();
        Ref<VisualScriptNode> node;
        if (c.call_mode < 0) {
            node = make("functions/yield"); // yield to caller asks for the tree too
        } else {
            Ref<VisualScriptYieldSignal> wait = make("functions/yield_signal");
            wait->set_call_mode(VisualScriptYieldSignal::CallMode(c.call_mode));
            wait->set_base_path(NodePath(c.path));
            wait->set_signal("renamed");
            node = wait;
        }
        // Has to follow SetUp(), which points the OS at the new tree. The tree is still freed when
        // this is null, since TearDown uses the fixture's own pointer.
        os->main_loop = c.tree ? tree : nullptr;
        Object *owner = c.owner_is_node ? memnew(Node) : memnew(Object);
        build(node, owner);
        Variant::CallError ce;
        // Started after build(), so only reports made during the call are seen.
        ReportCounter reports;
        const Variant result = run(ce);
        EXPECT_EQ(result.get_type(), Variant::NIL);
        EXPECT_EQ(log, (std::vector<std::string>{"before:0"}));
        // The script error comes last (a failed node lookup reports its own failure first).
        const std::vector<Report> seen = reports.reports();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().error, c.message);
        EXPECT_EQ(seen.back().type, ERR_HANDLER_SCRIPT);
        // Building a std::string makes this a comparison of contents rather than of pointers. Only
        // the lookup of "Nowhere" adds a report ahead of the script error.
        EXPECT_EQ(seen.size() > 1, c.path == std::string("Nowhere"));
        memdelete(instance);
        // The TearDown() of the next pass, or the final one, would otherwise delete the instance a
        // second time.
        instance = nullptr;
        memdelete(owner);
    }
}

TEST_F(VisualScriptYieldRunTest, UnknownModesYieldWithNothingToResumeThem) {
    Object owner;
    Ref<VisualScriptYield> wait = make("functions/wait/wait_frame");
    wait->set_yield_mode(VisualScriptYield::YieldMode(9));
    build(wait, &owner);
    Variant::CallError ce;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid());
    // The call is suspended like in a real wait, but neither kind of frame wakes it, because no
    // frame wait belongs to mode 9.
    EXPECT_TRUE(state->is_valid());
    tree->idle(0.1f);
    tree->iteration(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"before:0"}));
    // Whoever holds the state may still go on with it.
    EXPECT_EQ(state->resume().get_type(), Variant::NIL);
    EXPECT_EQ(log, (std::vector<std::string>{"before:0", "after:0"}));
}

} // namespace

namespace {

TEST_F(VisualScriptYieldRunTest, YieldSignalOutsideTheCallModesYieldsUnconnected) {
    Object owner;
    Ref<VisualScriptYieldSignal> wait = make("functions/yield_signal");
    // Mode 5 selects none of owner, path or input, so there is no object to connect to. That is
    // reported once as a null "p_obj", and the function is suspended all the same.
    wait->set_call_mode(VisualScriptYieldSignal::CallMode(5));
    wait->set_signal("script_changed");
    build(wait, &owner);
    Variant::CallError ce;
    ReportCounter reports;
    Ref<VisualScriptFunctionState> state = state_of(run(ce));
    ASSERT_TRUE(state.is_valid());
    EXPECT_TRUE(state->is_valid()); // the caller still gets a suspended call
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Parameter \"p_obj\" is null.");
    (void)owner.emit_signal("script_changed");
    // The owner does have this signal, but nothing was connected to it, so emitting it does not
    // run the second marker.
    EXPECT_EQ(log, (std::vector<std::string>{"before:0"}));
}

} // namespace
