// Bind signatures of scene classes that share their method-bind instances with the module classes
// and the graph editor, as the class database lists them (tests/test_utils/bind_signature.h).
#include <gtest/gtest.h>

#include "core/os/input_map.h"
#include "main/performance.h"
#include "tests/test_utils/bind_signature.h"

namespace {

// References and objects list as "Object", enumerations and errors as "int", StringName as "String",
// reals as "float", Vector<int> as "PoolIntArray".
TEST(BindSignaturesTest, SceneClassesBindTheirSharedSignatures) {
    // Start-up registers these two with the singletons, which these tests do not set up.
    if (!ClassDB::class_exists("InputMap")) {
        // Registering makes the class and its bound methods known under its name, which is what
        // the two InputMap rows below are looked up by. It has to come before the table is
        // checked, or those rows would find no class. The step works on the class alone: no
        // InputMap object is made here, so the test needs no key bindings, project settings or
        // singleton.
        ClassDB::register_class<InputMap>();
    }
    // Asked apart from InputMap, since one of the two classes may already be known while the other
    // is not, for example when another test in the same process has registered it. The class is
    // needed for one row, get_monitor at the end of the table, which returns a float for an int
    // argument.
    if (!ClassDB::class_exists("Performance")) {
        // Nothing in the test takes the registration back, so the class stays known for the rest
        // of the process. The guard keeps a second run in that process, as with gtest's repeat
        // option, from registering it again. A row for another class that start-up registers with
        // the singletons needs the same guarded step before the table.
        ClassDB::register_class<Performance>();
    }
    // A signature starts with the number of arguments. An R after it says that a value is
    // returned, and then the first type in the brackets is the result. So 1R<Object, String> takes
    // one String and gives an object, while 2<String, Object> takes both and gives nothing. In
    // connect_node, 4R goes with five types: the int result and four arguments. What follows the
    // brackets concerns default values, as in set_slot, whose last two objects default to null. A
    // change to a bound method's argument types, their order, its result or its defaults has to be
    // made in its row too.
    expect_signatures({
            {"Node", "find_parent", "1R<Object, String>"},
            {"ResourcePreloader", "add_resource", "2<String, Object>"},
            {"ResourcePreloader", "get_resource", "1R<Object, String>"},
            {"AcceptDialog", "add_cancel", "1R<Object, String>"},
            {"Control", "add_icon_override", "2<String, Object>"},
            {"Control", "add_shader_override", "2<String, Object>"},
            {"Control", "add_stylebox_override", "2<String, Object>"},
            {"Control", "add_font_override", "2<String, Object>"},
            {"Shader", "set_default_texture_param", "2<String, Object>"},
            {"Shader", "get_default_texture_param", "1R<Object, String>"},
            {"Tabs", "add_tab", "2<String, Object> = , null"},
            {"Spatial", "to_global", "1R<Vector3, Vector3>"},
            {"Spatial", "to_local", "1R<Vector3, Vector3>"},
            {"Occluder", "set_shape", "1<Object>"},
            {"Occluder", "get_shape", "0R<Object>"},
            {"Occluder", "resource_changed", "1<Object>"},
            {"AnimationNodeBlendTree", "get_node", "1R<Object, String>"},
            {"AnimationNodeStateMachine", "get_node", "1R<Object, String>"},
            {"AnimationNodeStateMachine", "replace_node", "2<String, Object>"},
            {"AnimationPlayer", "get_animation", "1R<Object, String>"},
            {"SkeletonIK", "get_magnet_position", "0R<Vector3>"},
            {"Curve", "interpolate_baked", "1R<float, float>"},
            {"BitMap", "convert_to_image", "0R<Object>"},
            {"Texture", "get_data", "0R<Object>"},
            {"VisualShader", "connect_nodes_forced", "5<int, int, int, int, int>"},
            {"VisualShader", "disconnect_nodes", "5<int, int, int, int, int>"},
            {"VisualShader", "get_node_connections", "1R<Array, int>"},
            {"InputMap", "action_add_event", "2<String, Object>"},
            {"InputMap", "action_erase_event", "2<String, Object>"},
            {"Image", "save_png", "1R<int, String>"},
            {"RandomNumberGenerator", "randf_range", "2R<float, float, float>"},
            {"RandomNumberGenerator", "randfn", "2R<float, float, float> d2"},
            {"StreamPeer", "get_data", "1R<Array, int>"},
            {"StreamPeer", "get_partial_data", "1R<Array, int>"},
            {"PackedDataContainer", "pack", "1R<int, Variant>"},
            {"GraphEdit", "get_zoom_hbox", "0R<Object>"},
            {"GraphEdit", "_graph_node_slot_updated", "2<int, Object>"},
            {"GraphEdit", "add_valid_connection_type", "2<int, int>"},
            {"GraphEdit", "remove_valid_connection_type", "2<int, int>"},
            {"GraphEdit", "is_valid_connection_type", "2R<bool, int, int>"},
            {"GraphEdit", "connect_node", "4R<int, String, int, String, int>"},
            {"GraphEdit", "disconnect_node", "4<String, int, String, int>"},
            {"GraphEdit", "is_node_connected", "4R<bool, String, int, String, int>"},
            {"GraphEdit", "set_connection_activity", "5<String, int, String, int, float>"},
            {"GraphNode", "get_overlay", "0R<int>"},
            {"GraphNode", "set_overlay", "1<int>"},
            {"GraphNode", "get_connection_input_color", "1R<Color, int>"},
            {"GraphNode", "get_connection_output_color", "1R<Color, int>"},
            {"GraphNode", "get_slot_color_left", "1R<Color, int>"},
            {"GraphNode", "get_slot_color_right", "1R<Color, int>"},
            {"GraphNode", "set_slot_color_left", "2<int, Color>"},
            {"GraphNode", "set_slot_color_right", "2<int, Color>"},
            {"GraphNode", "set_slot_type_left", "2<int, int>"},
            {"GraphNode", "set_slot_type_right", "2<int, int>"},
            {"GraphNode", "set_slot", "9<int, bool, int, Color, bool, int, Color, Object, Object> = null, null"},
            {"FileDialog", "get_line_edit", "0R<Object>"},
            {"FileDialog", "get_vbox", "0R<Object>"},
            {"FileDialog", "get_access", "0R<int>"},
            {"FileDialog", "set_access", "1<int>"},
            {"FileDialog", "get_mode", "0R<int>"},
            {"FileDialog", "set_mode", "1<int>"},
            {"FileDialog", "_tree_multi_selected", "3<Object, int, bool>"},
            {"SpinBox", "get_line_edit", "0R<Object>"},
            {"ItemList", "get_selected_items", "0R<PoolIntArray>"},
            {"ItemList", "get_item_icon_region", "1R<Rect2, int>"},
            {"ItemList", "get_item_icon", "1R<Object, int>"},
            {"ItemList", "get_item_text", "1R<String, int>"},
            {"ItemList", "get_item_tooltip", "1R<String, int>"},
            {"ItemList", "add_icon_item", "2<Object, bool> d1"},
            {"ItemList", "add_item", "3<String, Object, bool> d2"},
            {"ItemList", "set_item_icon_region", "2<int, Rect2>"},
            {"ItemList", "set_item_icon", "2<int, Object>"},
            {"ItemList", "move_item", "2<int, int>"},
            {"ItemList", "get_item_at_position", "2R<int, Vector2, bool> d1"},
            {"Gradient", "get_color", "1R<Color, int>"},
            {"Tabs", "get_tab_rect", "1R<Rect2, int>"},
            {"Performance", "get_monitor", "1R<float, int>"},
    });
}

} // namespace
