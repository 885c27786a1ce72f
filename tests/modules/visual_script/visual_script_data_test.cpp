/*
 * Checks that a visual script's whole state survives being read and written as its "data"
 * dictionary, first handed from one script to another in memory, then through text and binary
 * resource files. Small makers build scripts, entry nodes and setter nodes, which the tests add
 * through the script's own calls or pack by hand into dictionaries. In those dictionaries, lists
 * are flat: nodes come as id, position, node, sequence connections in threes and data connections
 * in fours. The two file tests swap the process-wide file and folder factories and must put them
 * back at the end.
 */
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

// The node only stores the name, so the variable need not exist in any script yet; "" does where
// just some node that is not an entry is wanted.
Ref<VisualScriptNode> set_node(const char *p_variable) {
    Ref<VisualScriptVariableSet> node;
    node.instance();
    node->set_variable(p_variable);
    return node;
}

// Takes ints, positions, strings and nodes side by side, as the flat lists need. A failed append
// is a test failure here, because a short list would shift every later group.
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
    // Types are stored as plain numbers: INT is 2 and REAL is 3, as the argument checks below
    // show.
    info["type"] = int(Variant::REAL);
    info["hint"] = 1;
    info["hint_string"] = "0,10";
    info["usage"] = 7;
    script->set_variable_info("speed", info);
    // Renamed before the data is read, so that the copy can show whether the stored info follows
    // the new name.
    script->add_variable("old", 3);
    script->rename_variable("old", "count");
    script->add_custom_signal("hit");
    script->custom_signal_add_argument("hit", Variant::INT, "a");
    script->custom_signal_add_argument("hit", Variant::REAL, "b");
    script->add_function("run");
    script->set_function_scroll("run", Vector2(4, 5));
    Ref<VisualScriptNode> entry = entry_node();
    Ref<VisualScriptNode> setter = set_node("count");
    // Ids 2 and 5 leave gaps, so an id can't be mistaken for a position in the node list, where
    // these nodes are 0 and 1.
    script->add_node("run", 2, entry, Vector2(10, 20));
    script->add_node("run", 5, setter, Vector2(30, 40));
    script->sequence_connect("run", 2, 0, 5);
    // From node 2, port 0 to node 5, port 0. The entry node was given no arguments, and the
    // connection is still expected to be kept.
    script->data_connect("run", 2, 0, 5, 0);

    Dictionary data = script->get("data");
    Array keys = data.keys();
    // Stops the test on a wrong count, as the loop below reads six keys. A Dictionary keeps
    // insertion order, so the loop fixes the order of the keys as well as their names.
    ASSERT_EQ(keys.size(), 6);
    const char *top[] = {"base_type", "variables", "signals", "functions", "is_tool_script", "vs_unify"};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(String(keys[i]), top[i]);
    }
    Array sigs = data["signals"];
    ASSERT_EQ(sigs.size(), 1);
    Array args = Dictionary(sigs[0])["arguments"];
    // Arguments are name and type in turn, so two of them give 4 entries, with the types at the
    // odd indexes.
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(String(args[0]), "a");
    EXPECT_EQ(int(args[1]), 2);
    EXPECT_EQ(String(args[2]), "b");
    EXPECT_EQ(int(args[3]), 3);
    Array funcs = data["functions"];
    ASSERT_EQ(funcs.size(), 1);
    Dictionary run = funcs[0];
    // The function's id is the id of its entry node, 2, which was set when that node was added.
    EXPECT_EQ(int(run["function_id"]), 2);
    Array nodes = run["nodes"];
    // Two nodes of three entries each give 6. The second node starts at index 3, so its position
    // is at index 4.
    ASSERT_EQ(nodes.size(), 6);
    EXPECT_EQ(int(nodes[0]), 2);
    EXPECT_EQ(Vector2(nodes[4]), Vector2(30, 40));

    Ref<VisualScript> copy = new_script();
    // Made just before the load, so the count of 0 speaks of the load alone.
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
    // The dictionary holds references to the nodes, so both scripts now share one setter object. A
    // load from a file makes new nodes instead, as the text format test checks.
    EXPECT_EQ(copy->get_node("run", 5).ptr(), setter.ptr());
    EXPECT_EQ(copy->get_node("count", 5).ptr(), setter.ptr()); // the variable's node index is rebuilt
    EXPECT_TRUE(copy->has_sequence_connection("run", 2, 0, 5));
    EXPECT_TRUE(copy->has_data_connection("run", 2, 0, 5, 0));
}

TEST(VisualScriptDataTest, EmptyDataClearsEverythingButTheBaseType) {
    Ref<VisualScript> script = new_script();
    script->set_instance_base_type("Node");
    // The tool flag is set through the data. That load also clears what its dictionary leaves out,
    // so it has to come before the variable, signal and function are added.
    Dictionary tool;
    tool["is_tool_script"] = true;
    script->set("data", tool);
    EXPECT_TRUE(script->is_tool());
    script->add_variable("v");
    script->add_custom_signal("s");
    script->add_function("f");
    Ref<VisualScriptNode> node = entry_node();
    script->add_node("f", 1, node);

    // Missing lists count as empty and a missing tool flag as false, but a missing base type
    // leaves the present one, "Node", as it is.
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
    // A function takes only one entry node, so the second node of "one" is a setter and the other
    // entry node goes into "two".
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
    // A function's nodes all move by one offset: those of "one" by (-150, -175), so (100, 50)
    // becomes (-50, -125) and the distance between them stays. "two" has its own offset, (-100,
    // -150).
    EXPECT_EQ(script->get_node_position("one", 1), Vector2(-150, -175));
    EXPECT_EQ(script->get_node_position("one", 2), Vector2(-50, -125));
    EXPECT_EQ(script->get_node_position("two", 3), Vector2(-100, -150));

    data["vs_unify"] = false; // only its presence counts
    // Loading over the earlier content replaces it, so ids 1 to 3 can be used again, and node 2
    // now keeps its stored (100, 50).
    script->set("data", data);
    EXPECT_EQ(script->get_node_position("one", 2), Vector2(100, 50));
}

TEST(VisualScriptDataTest, MalformedEntriesAreReportedAndSkipped) {
    Ref<VisualScriptNode> a = entry_node(), b = entry_node();
    Dictionary bad_var, sig, func;
    bad_var["name"] = "1x";
    sig["name"] = "s";
    // "a" with type 2 makes one argument. "dangling" has no type after it and is dropped without a
    // report, which leaves a count of 1.
    sig["arguments"] = array_of({"a", 2, "dangling"});
    func["name"] = "f";
    // Eleven entries are three full groups and a rest of two. Node 1's Vector3(1, 2, 3) is read as
    // (1, 2), the text position of node 2 raises no report, and node 4 has no third entry, so it
    // is passed over.
    func["nodes"] = array_of({1, Vector3(1, 2, 3), Variant(a.ptr()), 2, "nowhere", Variant(b.ptr()), 3, Vector2(),
                              "not a node", 4, Vector2()});
    // One group, 1, 0, 2, and a leftover 7 that is ignored.
    func["sequence_connections"] = array_of({1, 0, 2, 7});
    // One group of four, 1, 0, 2, 0, and a leftover pair that is ignored.
    func["data_connections"] = array_of({1, 0, 2, 0, 9, 9});
    Dictionary data;
    data["variables"] = array_of({bad_var});
    data["signals"] = array_of({sig});
    data["functions"] = array_of({func});
    // Keeps the load from moving the nodes, so that node 1 can be checked at exactly (1, 2).
    data["vs_unify"] = true;

    Ref<VisualScript> script = new_script();
    ReportCounter counter;
    script->set("data", data);
    // The bad variable gives four reports: the name "1x" is refused, then setting its details
    // fails three times because no such variable exists. The nodes give the other two. The order
    // matters, as the checks below go by index.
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
    // Both connections stand although adding node 2 was reported: a connection can be made without
    // its node being there.
    EXPECT_TRUE(script->has_sequence_connection("f", 1, 0, 2));
    EXPECT_TRUE(script->has_data_connection("f", 1, 0, 2, 0));
}

TEST(VisualScriptDataTest, SequenceConnectionsIntoNodesWithoutSequenceInputAreRefused) {
    Ref<VisualScriptNode> entry = entry_node(), set = set_node("v");
    Ref<VisualScriptLocalVar> local;
    local.instance(); // a data-only node
    Dictionary func;
    func["name"] = "f";
    func["nodes"] = array_of({1, Vector2(), Variant(entry.ptr()), 2, Vector2(), Variant(set.ptr()), 3, Vector2(),
                              Variant(local.ptr())});
    // Three groups: 1 to 2 is fine, 2 to 1 leads into the entry node and 2 to 3 into the local
    // variable node. The last two are refused, one report each. The refusal depends on the target
    // nodes being present, so nodes have to be loaded before connections.
    func["sequence_connections"] = array_of({1, 0, 2, 2, 0, 1, 2, 0, 3});
    Dictionary data;
    data["functions"] = array_of({func});
    data["vs_unify"] = true;

    Ref<VisualScript> script = new_script();
    ReportCounter counter;
    script->set("data", data);
    ASSERT_EQ(counter.count(), 2);
    EXPECT_EQ(counter.reports()[0].message, "The node entered has no sequence input.");
    EXPECT_EQ(counter.reports()[1].message, "The node entered has no sequence input.");
    EXPECT_TRUE(script->has_sequence_connection("f", 1, 0, 2));
    EXPECT_FALSE(script->has_sequence_connection("f", 2, 0, 1));
    EXPECT_FALSE(script->has_sequence_connection("f", 2, 0, 3));
}

} // namespace

// -- Through the text resource format -----------------------------------------------------------------

#include "core/config/project_settings.h"
#include "modules/visual_script/register_types.h"
#include "core/io/resource_format_binary.h"
#include "scene/resources/resource_format_text.h"
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/dir_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

namespace {

// Drives a loader to its end by polling. The first result other than OK stops the loop, be it the
// end of the file or a failure, and the limit of 1000 steps keeps a loader that never ends from
// hanging the test. A file that can't be opened gives an empty reference, which the callers assert
// against.
Ref<Resource> load_with(const Ref<ResourceFormatLoader> &p_loader, const String &p_path) {
    Ref<ResourceInteractiveLoader> steps = p_loader->load_interactive(p_path, p_path);
    if (steps.is_null()) {
        return Ref<Resource>();
    }
    for (int i = 0; i < 1000 && steps->poll() == OK; i++) {
    }
    return steps->get_resource();
}

// Makes the text loader directly instead of asking the global loader list for one.
Ref<Resource> load_text(const String &p_path) {
    Ref<ResourceFormatLoaderText> loader;
    loader.instance();
    return load_with(loader, p_path);
}

TEST(VisualScriptDataTest, ScriptRoundTripsThroughTheTextFormat) {
    // Settings are made only if none exist, and only then deleted at the end, so settings that
    // belong to another test are left alone.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    register_visual_script_types(); // the loader makes the classes by name
    List<String> extensions; // ".vs" files are visual scripts, for the binary loader and saver
    ClassDB::get_extensions_for_type("VisualScript", &extensions);
    EXPECT_NE(extensions.find("vs"), nullptr);
    // Real files under a fresh temporary folder (saving writes beside the target, then renames).
    const FileAccess::CreateFunc saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
    // The factories are shared by the whole process. Without putting the old ones back, later
    // tests would go on using the real file system.
    const DirAccess::CreateFunc saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char templ[] = "/tmp/vexel_visual_script_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string file = std::string(templ) + "/script.tres";
    const String path = String(file.c_str());
    // A failed ASSERT returns from the function it is in. Inside this lambda it leaves only the
    // lambda, so the clean-up below still runs. The lambda's end also releases the scripts and
    // nodes before their types are unregistered.
    [&] {
        Ref<VisualScript> script = new_script();
        script->set_instance_base_type("Node");
        script->add_variable("count", 7, true);
        script->add_custom_signal("hit");
        script->custom_signal_add_argument("hit", Variant::INT, "a");
        script->add_function("run");
        // Kept under its own type because the argument is added through it. The argument gives the
        // entry node an output for the data connection below.
        Ref<VisualScriptFunction> entry;
        entry.instance();
        entry->add_argument(Variant::REAL, "x");
        Ref<VisualScriptNode> setter = set_node("count");
        script->add_node("run", 1, entry, Vector2(10, 20));
        script->add_node("run", 4, setter, Vector2(30, 40));
        setter->set_default_input_value(0, 9); // the port is typed as the int variable
        script->sequence_connect("run", 1, 0, 4);
        script->data_connect("run", 1, 0, 4, 0);

        ResourceFormatSaverTextInstance saver;
        ASSERT_EQ(saver.save(path, script), OK);
        Ref<VisualScript> loaded = load_text(path);
        ASSERT_TRUE(loaded.is_valid());
        EXPECT_EQ(String(loaded->get_instance_base_type()), "Node");
        EXPECT_EQ(int(loaded->get_variable_default_value("count")), 7);
        EXPECT_TRUE(loaded->get_variable_export("count"));
        EXPECT_EQ(loaded->custom_signal_get_argument_name("hit", 0), "a");
        EXPECT_EQ(loaded->get_function_node_id("run"), 1);
        EXPECT_EQ(loaded->get_node_position("run", 4), Vector2(30, 40));
        EXPECT_TRUE(loaded->has_sequence_connection("run", 1, 0, 4));
        EXPECT_TRUE(loaded->has_data_connection("run", 1, 0, 4, 0));
        Ref<VisualScriptNode> loaded_setter = loaded->get_node("run", 4);
        ASSERT_TRUE(loaded_setter.is_valid());
        // The file load makes its own setter node, and the check further down shows that this node
        // belongs to the loaded script, not to the saved one.
        EXPECT_NE(loaded_setter.ptr(), setter.ptr());
        EXPECT_EQ(String(loaded_setter->get("var_name")), "count");
        // The type is checked apart from the value, since int() would turn a real 9.0 into 9 as
        // well.
        EXPECT_EQ(loaded_setter->get_default_input_value(0).get_type(), Variant::INT);
        EXPECT_EQ(int(loaded_setter->get_default_input_value(0)), 9);
        EXPECT_EQ(loaded_setter->get_visual_script().ptr(), loaded.ptr());
    }();
    // The file goes first, as rmdir removes only an empty folder.
    unlink(file.c_str());
    rmdir(templ);
    FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
    unregister_visual_script_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

// A way back into the entry node, made before the entry node was added, in a saved ".vs" file.
TEST(VisualScriptDataTest, BinaryFileLoadRefusesAWayBackIntoTheEntryNode) {
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    register_visual_script_types();
    const FileAccess::CreateFunc saved_file_func = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
    const DirAccess::CreateFunc saved_dir_func = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    char templ[] = "/tmp/vexel_visual_script_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string file = std::string(templ) + "/loop.vs";
    const String path = String(file.c_str());
    [&] {
        Ref<VisualScript> script = new_script();
        script->add_function("run");
        script->add_node("run", 2, set_node("count"));
        // Node 1 doesn't exist yet, so neither connection can be checked against it and both are
        // accepted. With the entry node added first, the one from 2 to 1 would be refused here and
        // never reach the file.
        script->sequence_connect("run", 1, 0, 2);
        script->sequence_connect("run", 2, 0, 1);
        script->add_node("run", 1, entry_node());
        ResourceFormatSaverBinaryInstance saver;
        ASSERT_EQ(saver.save(path, script), OK);

        Ref<ResourceFormatLoaderBinary> loader;
        loader.instance();
        // Made after building and saving, so that only reports of the load are counted.
        ReportCounter counter;
        Ref<VisualScript> loaded = load_with(loader, path);
        ASSERT_TRUE(loaded.is_valid());
        // The load has node 1 in place when it connects, so 2 to 1 is now refused with one report,
        // while 1 to 2 passes. This breaks the loop between the two nodes.
        ASSERT_EQ(counter.count(), 1);
        EXPECT_EQ(counter.reports()[0].message, "The node entered has no sequence input.");
        EXPECT_TRUE(loaded->has_sequence_connection("run", 1, 0, 2));
        EXPECT_FALSE(loaded->has_sequence_connection("run", 2, 0, 1));
    }();
    // Undoes the set-up in the same order as the text format test, also after a failed ASSERT in
    // the lambda.
    unlink(file.c_str());
    rmdir(templ);
    FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file_func);
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir_func);
    unregister_visual_script_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

} // namespace
