#include "modules/visual_script/visual_script.h"

#include <gtest/gtest.h>

#include "modules/visual_script/visual_script_nodes.h"
#include "tests/test_utils/report_counter.h"

namespace {

Ref<VisualScript> new_script() {
    Ref<VisualScript> script;
    script.instance();
    return script;
}

Ref<VisualScriptNode> entry_node() {
    Ref<VisualScriptFunction> node;
    node.instance();
    return node;
}

Ref<VisualScriptNode> set_node(const char *p_variable) {
    Ref<VisualScriptVariableSet> node;
    node.instance();
    node->set_variable(p_variable);
    return node;
}

Array array_of(std::initializer_list<Variant> p_values) {
    Array a;
    for (const Variant &v : p_values) {
        EXPECT_EQ(a.push_back(v), OK);
    }
    return a;
}

TEST(VisualScriptDataTest, WrittenDataReadsBackIntoTheSameScript) {
    Ref<VisualScript> script = new_script();
    script->set_instance_base_type("Node");
    script->add_variable("speed", 1.5, true);
    Dictionary info;
    info["type"] = int(Variant::REAL);
    info["hint"] = 1;
    info["hint_string"] = "0,10";
    info["usage"] = 7;
    script->set_variable_info("speed", info);
    script->add_variable("old", 3);
    script->rename_variable("old", "count");
    script->add_custom_signal("hit");
    script->custom_signal_add_argument("hit", Variant::INT, "a");
    script->custom_signal_add_argument("hit", Variant::REAL, "b");
    script->add_function("run");
    script->set_function_scroll("run", Vector2(4, 5));
    Ref<VisualScriptNode> entry = entry_node();
    Ref<VisualScriptNode> setter = set_node("count");
    script->add_node("run", 2, entry, Vector2(10, 20));
    script->add_node("run", 5, setter, Vector2(30, 40));
    script->sequence_connect("run", 2, 0, 5);
    script->data_connect("run", 2, 0, 5, 0);

    Dictionary data = script->get("data");
    Array keys = data.keys();
    ASSERT_EQ(keys.size(), 6);
    const char *top[] = {"base_type", "variables", "signals", "functions", "is_tool_script", "vs_unify"};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(String(keys[i]), top[i]);
    }
    Array sigs = data["signals"];
    ASSERT_EQ(sigs.size(), 1);
    Array args = Dictionary(sigs[0])["arguments"];
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(String(args[0]), "a");
    EXPECT_EQ(int(args[1]), 2);
    EXPECT_EQ(String(args[2]), "b");
    EXPECT_EQ(int(args[3]), 3);
    Array funcs = data["functions"];
    ASSERT_EQ(funcs.size(), 1);
    Dictionary run = funcs[0];
    EXPECT_EQ(int(run["function_id"]), 2);
    Array nodes = run["nodes"];
    ASSERT_EQ(nodes.size(), 6);
    EXPECT_EQ(int(nodes[0]), 2);
    EXPECT_EQ(Vector2(nodes[4]), Vector2(30, 40));

    Ref<VisualScript> copy = new_script();
    ReportCounter counter;
    copy->set("data", data);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(String(copy->get_instance_base_type()), "Node");
    EXPECT_FALSE(copy->is_tool());
    EXPECT_EQ(double(copy->get_variable_default_value("speed")), 1.5);
    EXPECT_TRUE(copy->get_variable_export("speed"));
    PropertyInfo speed = copy->get_variable_info("speed");
    EXPECT_EQ(speed.type, Variant::REAL);
    EXPECT_EQ(speed.hint, 1);
    EXPECT_EQ(speed.hint_string, "0,10");
    EXPECT_EQ(copy->get_variable_info("count").name, "count"); // the saved entry carries the new name
    EXPECT_FALSE(copy->get_variable_export("count"));
    EXPECT_EQ(copy->custom_signal_get_argument_count("hit"), 2);
    EXPECT_EQ(copy->custom_signal_get_argument_name("hit", 1), "b");
    EXPECT_EQ(copy->custom_signal_get_argument_type("hit", 1), Variant::REAL);
    EXPECT_EQ(copy->get_function_scroll("run"), Vector2(4, 5));
    EXPECT_EQ(copy->get_function_node_id("run"), 2);
    EXPECT_EQ(copy->get_node_position("run", 5), Vector2(30, 40));
    EXPECT_EQ(copy->get_node("run", 5).ptr(), setter.ptr());
    EXPECT_EQ(copy->get_node("count", 5).ptr(), setter.ptr()); // the variable's node index is rebuilt
    EXPECT_TRUE(copy->has_sequence_connection("run", 2, 0, 5));
    EXPECT_TRUE(copy->has_data_connection("run", 2, 0, 5, 0));
}

TEST(VisualScriptDataTest, EmptyDataClearsEverythingButTheBaseType) {
    Ref<VisualScript> script = new_script();
    script->set_instance_base_type("Node");
    Dictionary tool;
    tool["is_tool_script"] = true;
    script->set("data", tool);
    EXPECT_TRUE(script->is_tool());
    script->add_variable("v");
    script->add_custom_signal("s");
    script->add_function("f");
    Ref<VisualScriptNode> node = entry_node();
    script->add_node("f", 1, node);

    script->set("data", Dictionary());
    EXPECT_EQ(String(script->get_instance_base_type()), "Node");
    EXPECT_FALSE(script->has_variable("v"));
    EXPECT_FALSE(script->has_custom_signal("s"));
    EXPECT_FALSE(script->has_function("f"));
    EXPECT_FALSE(script->is_tool());
    // The released node no longer names the script as an owner.
    EXPECT_TRUE(node->get_visual_script().is_null());
}

TEST(VisualScriptDataTest, DataWithoutUnifyIsRePlaced) {
    Ref<VisualScriptNode> a = entry_node(), b = set_node(""), c = entry_node();
    Dictionary f1, f2;
    f1["name"] = "one";
    f1["nodes"] = array_of({1, Vector2(0, 0), Variant(a.ptr()), 2, Vector2(100, 50), Variant(b.ptr())});
    f2["name"] = "two";
    f2["nodes"] = array_of({3, Vector2(0, 0), Variant(c.ptr())});
    Dictionary data;
    data["functions"] = array_of({f1, f2});

    Ref<VisualScript> script = new_script();
    script->set("data", data);
    EXPECT_EQ(script->get_node_position("one", 1), Vector2(-150, -175));
    EXPECT_EQ(script->get_node_position("one", 2), Vector2(-50, -125));
    EXPECT_EQ(script->get_node_position("two", 3), Vector2(-100, -150));

    data["vs_unify"] = false; // only its presence counts
    script->set("data", data);
    EXPECT_EQ(script->get_node_position("one", 2), Vector2(100, 50));
}

TEST(VisualScriptDataTest, MalformedEntriesAreReportedAndSkipped) {
    Ref<VisualScriptNode> a = entry_node(), b = entry_node();
    Dictionary bad_var, sig, func;
    bad_var["name"] = "1x";
    sig["name"] = "s";
    sig["arguments"] = array_of({"a", 2, "dangling"});
    func["name"] = "f";
    func["nodes"] = array_of({1, Vector3(1, 2, 3), Variant(a.ptr()), 2, "nowhere", Variant(b.ptr()), 3, Vector2(),
                              "not a node", 4, Vector2()});
    func["sequence_connections"] = array_of({1, 0, 2, 7});
    func["data_connections"] = array_of({1, 0, 2, 0, 9, 9});
    Dictionary data;
    data["variables"] = array_of({bad_var});
    data["signals"] = array_of({sig});
    data["functions"] = array_of({func});
    data["vs_unify"] = true;

    Ref<VisualScript> script = new_script();
    ReportCounter counter;
    script->set("data", data);
    ASSERT_EQ(counter.count(), 6);
    EXPECT_EQ(counter.error(0), "Condition \"!String(p_name).is_valid_identifier()\" is true.");
    EXPECT_EQ(counter.error(1), "Condition \"!variables.has(p_name)\" is true.");
    EXPECT_EQ(counter.reports()[1].function, "set_variable_info");
    EXPECT_EQ(counter.reports()[3].function, "set_variable_export");
    // Node 2 is a second entry node; the non-node value is refused.
    EXPECT_EQ(counter.reports()[4].message, "A function node has already been set here.");
    EXPECT_EQ(counter.error(5), "Condition \"p_node.is_null()\" is true.");
    EXPECT_EQ(script->custom_signal_get_argument_count("s"), 1);
    EXPECT_EQ(script->get_node_position("f", 1), Vector2(1, 2));
    EXPECT_FALSE(script->has_node("f", 3));
    EXPECT_TRUE(script->has_sequence_connection("f", 1, 0, 2));
    EXPECT_TRUE(script->has_data_connection("f", 1, 0, 2, 0));
}

} // namespace
