#include "scene/resources/visual_shader.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// A scalar parameter, enough to see declarations placed and names made unique.
class ProbeUniform : public VisualShaderNodeUniform {
    VXCLASS(ProbeUniform, VisualShaderNodeUniform);

public:
    String get_caption() const override { return "ProbeUniform"; }
    int get_output_port_count() const override { return 1; }
    String generate_global_code(Shader::Mode, VisualShader::Type, int) const override {
        return "uniform float " + get_uniform_name() + ";\n";
    }
    String generate_code(Shader::Mode, VisualShader::Type, int, const String *, const String *p_output_vars,
                         bool) const override {
        return "\t" + p_output_vars[0] + " = " + get_uniform_name() + ";\n";
    }
};

namespace {

Ref<ProbeUniform> make_uniform(const char *p_name) {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<ProbeUniform>();
        registered = true;
    }
    Ref<ProbeUniform> uniform;
    uniform.instance();
    uniform->set_uniform_name(p_name);
    return uniform;
}

using VS = VisualShader;

Ref<VisualShader> make_shader() {
    Ref<VisualShader> vs;
    vs.instance();
    return vs;
}

Ref<VisualShaderNodeInput> make_input(const char *p_name) {
    Ref<VisualShaderNodeInput> input;
    input.instance();
    input->set_input_name(p_name);
    return input;
}

Ref<VisualShaderNode> output_of(const Ref<VisualShader> &p_shader, VS::Type p_type) {
    return p_shader->get_node(p_type, VS::NODE_ID_OUTPUT);
}

const char *const empty_functions = "\nvoid vertex() {\n// Output:0\n\n}\n"
                                    "\nvoid fragment() {\n// Output:0\n\n}\n"
                                    "\nvoid light() {\n// Output:0\n\n}\n";

// -- Graph ------------------------------------------------------------------------------------------

TEST(VisualShaderGraphTest, NewShaderHoldsOnlyItsOutputNodes) {
    Ref<VisualShader> vs = make_shader();
    EXPECT_EQ(vs->get_mode(), Shader::MODE_SPATIAL);
    EXPECT_FALSE(vs->is_text_shader());
    for (int t = 0; t < VS::TYPE_MAX; t++) {
        const Vector<int> ids = vs->get_node_list(VS::Type(t));
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(ids[0], 0);
        EXPECT_EQ(vs->get_valid_node_id(VS::Type(t)), 2);
        EXPECT_EQ(vs->get_node_position(VS::Type(t), 0), Vector2(400, 150));
        Ref<VisualShaderNodeOutput> out = output_of(vs, VS::Type(t));
        ASSERT_TRUE(out.is_valid());
        EXPECT_EQ(out->get_shader_type(), VS::Type(t));
    }
}

TEST(VisualShaderGraphTest, AddNodeRefusesBadArgumentsAndIdsAreNotReused) {
    Ref<VisualShader> vs = make_shader();
    {
        ReportCounter reports;
        vs->add_node(VS::TYPE_VERTEX, Ref<VisualShaderNode>(), Vector2(), 2);
        vs->add_node(VS::TYPE_VERTEX, make_input("time"), Vector2(), 0);
        vs->add_node(VS::TYPE_VERTEX, make_input("time"), Vector2(), 1);
        vs->add_node(VS::Type(3), make_input("time"), Vector2(), 2);
        ASSERT_EQ(reports.count(), 4);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"p_node.is_null()\" is true.");
        EXPECT_EQ(reports.reports()[1].error, "Condition \"p_id < 2\" is true.");
        EXPECT_EQ(reports.reports()[3].file, "scene/resources/visual_shader.cpp");
    }
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_VERTEX), 2);

    for (int id : {2, 3, 7}) {
        vs->add_node(VS::TYPE_VERTEX, make_input("time"), Vector2(id, 0), id);
    }
    {
        ReportCounter reports;
        vs->add_node(VS::TYPE_VERTEX, make_input("time"), Vector2(), 3);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"g->nodes.has(p_id)\" is true.");
        EXPECT_TRUE(vs->get_node(VS::TYPE_VERTEX, 5).is_null());
        EXPECT_EQ(reports.reports()[1].error,
                  "Condition \"!g->nodes.has(p_id)\" is true. Returned: Ref<VisualShaderNode>()");
        EXPECT_EQ(vs->get_valid_node_id(VS::Type(3)), int(VS::NODE_ID_INVALID));
    }
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_VERTEX), 8);
    vs->remove_node(VS::TYPE_VERTEX, 7);
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_VERTEX), 4);
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_FRAGMENT), 2);
}

TEST(VisualShaderGraphTest, ConnectChecksPortsTypesAndDuplicates) {
    Ref<VisualShader> vs = make_shader();
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 2);  // scalar
    vs->add_node(VS::TYPE_FRAGMENT, make_input("world"), Vector2(), 3); // transform
    Ref<VisualShaderNode> out = output_of(vs, VS::TYPE_FRAGMENT);

    EXPECT_FALSE(vs->can_connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0));
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK); // scalar into the vector Albedo
    EXPECT_TRUE(vs->can_connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0));
    EXPECT_TRUE(out->is_input_port_connected(0));
    EXPECT_TRUE(vs->get_node(VS::TYPE_FRAGMENT, 2)->is_output_port_connected(0));

    ReportCounter reports;
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), ERR_ALREADY_EXISTS);
    EXPECT_EQ(reports.reports().back().error, "Method failed. Returning: ERR_ALREADY_EXISTS");
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.reports().back().message, "Incompatible port types (scalar/vec/bool) with transform.");
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 9, 0, 0, 0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.reports().back().error,
              "Condition \"!g->nodes.has(p_from_node)\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 1, 0, 0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 99), ERR_INVALID_PARAMETER);
    EXPECT_EQ(vs->connect_nodes(VS::Type(3), 2, 0, 0, 0), ERR_CANT_CONNECT);
    EXPECT_EQ(reports.count(), 6);

    // The forced form skips the type and duplicate checks, not the existence ones.
    vs->connect_nodes_forced(VS::TYPE_FRAGMENT, 3, 0, 0, 0);
    vs->connect_nodes_forced(VS::TYPE_FRAGMENT, 9, 0, 0, 0);
    EXPECT_EQ(reports.count(), 7);
    EXPECT_EQ(reports.reports().back().error, "Condition \"!g->nodes.has(p_from_node)\" is true.");
    const Array conns = vs->_get_node_connections(VS::TYPE_FRAGMENT);
    ASSERT_EQ(conns.size(), 2);
    EXPECT_EQ(Dictionary(conns[1])["from_node"], Variant(3));

    vs->disconnect_nodes(VS::TYPE_FRAGMENT, 5, 0, 0, 0); // not there: silent
    EXPECT_EQ(reports.count(), 7);
    vs->disconnect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0);
    EXPECT_FALSE(vs->get_node(VS::TYPE_FRAGMENT, 2)->is_output_port_connected(0));
    EXPECT_FALSE(out->is_input_port_connected(0));
}

TEST(VisualShaderGraphTest, RemovingANodeDropsItsConnectionsAndTheOtherEndsBookkeeping) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeInput> time = make_input("time");
    vs->add_node(VS::TYPE_FRAGMENT, time, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK);
    vs->remove_node(VS::TYPE_FRAGMENT, 2);
    EXPECT_TRUE(vs->_get_node_connections(VS::TYPE_FRAGMENT).empty());
    EXPECT_FALSE(output_of(vs, VS::TYPE_FRAGMENT)->is_input_port_connected(0));
    EXPECT_FALSE(output_of(vs, VS::TYPE_FRAGMENT)->is_input_port_connected(1));
    EXPECT_TRUE(time->is_output_port_connected(0)); // the removed node keeps its own
    EXPECT_FALSE(time->is_connected("changed", vs.ptr(), "_queue_update"));

    ReportCounter reports;
    vs->remove_node(VS::TYPE_FRAGMENT, 0);
    vs->remove_node(VS::TYPE_FRAGMENT, 2);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[1].error, "Condition \"!g->nodes.has(p_id)\" is true.");
}

TEST(VisualShaderGraphTest, InputTypeChangeAndModeChangeDropTheLinksThatNoLongerFit) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeInput> input = make_input("time");
    vs->add_node(VS::TYPE_FRAGMENT, input, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK);
    input->set_input_name("uv"); // scalar to vector
    EXPECT_TRUE(vs->_get_node_connections(VS::TYPE_FRAGMENT).empty());
    EXPECT_FALSE(output_of(vs, VS::TYPE_FRAGMENT)->is_input_port_connected(1));

    Ref<VisualShaderNodeExpression> a;
    a.instance();
    a->set_inputs("0,0,x");
    a->set_outputs("0,0,y");
    Ref<VisualShaderNodeExpression> b;
    b.instance();
    b->set_inputs("0,0,x");
    vs->add_node(VS::TYPE_FRAGMENT, a, Vector2(), 3);
    vs->add_node(VS::TYPE_FRAGMENT, b, Vector2(), 4);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 3, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 4, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), OK);
    vs->set("modes/cull", 1);
    vs->set("flags/unshaded", true);

    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    const Array conns = vs->_get_node_connections(VS::TYPE_FRAGMENT);
    ASSERT_EQ(conns.size(), 1);
    EXPECT_EQ(Dictionary(conns[0])["to_node"], Variant(4));
    EXPECT_EQ(vs->get("modes/cull"), Variant(0));
    EXPECT_EQ(vs->get("flags/unshaded"), Variant(false));
    EXPECT_EQ(Ref<VisualShaderNodeOutput>(output_of(vs, VS::TYPE_LIGHT))->get_shader_mode(), Shader::MODE_CANVAS_ITEM);

    ReportCounter reports;
    vs->set_mode(Shader::Mode(3));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Invalid shader mode: 3.");
    EXPECT_EQ(vs->get_mode(), Shader::MODE_CANVAS_ITEM);
}

TEST(VisualShaderGraphTest, ABatchOfChangesQueuesOneRegeneration) {
    MessageQueue::get_singleton()->flush();
    Ref<VisualShader> vs = make_shader();
    (void)vs->get_code(); // the first generation runs at once
    EXPECT_FALSE(vs->is_dirty());
    event_log().clear();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(vs.ptr(), "changed", "changed");

    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    vs->set("flags/unshaded", true);
    vs->set_node_position(VS::TYPE_FRAGMENT, 2, Vector2(5, 5));
    EXPECT_TRUE(vs->is_dirty());
    EXPECT_EQ(event_log().filtered("changed").size(), 0u);
    MessageQueue::get_singleton()->flush();
    EXPECT_FALSE(vs->is_dirty());
    // One generation: set_code's "changed" and the one for a new text.
    EXPECT_EQ(event_log().filtered("changed").size(), 2u);
    EXPECT_NE(vs->get_code().find("ALBEDO = vec3(n_out2p0);"), -1);
    memdelete(logger);

    // Editor data schedules nothing.
    vs->set_node_position(VS::TYPE_FRAGMENT, 2, Vector2(6, 6));
    vs->set_graph_offset(Vector2(1, 1));
    EXPECT_FALSE(vs->is_dirty());
}

TEST(VisualShaderGraphTest, UniformNamesAreMadeValidAndUnique) {
    Ref<VisualShader> vs = make_shader();
    struct Case {
        const char *given;
        const char *kept;
    };
    const Case cases[] = {
        {"color", "color"}, {"color", "color2"}, {"color", "color3"}, {"2d_tex!", "d_tex"},
        {"my value", "my_value"}, {"123", "ProbeUniform"}, {"ProbeUniform", "ProbeUniform2"},
    };
    int id = 2;
    for (const Case &c : cases) {
        Ref<ProbeUniform> uniform = make_uniform(c.given);
        vs->add_node(VS::Type(id % 3), uniform, Vector2(), id);
        EXPECT_EQ(uniform->get_uniform_name(), c.kept) << c.given;
        id++;
    }
}

// -- Stored form ------------------------------------------------------------------------------------

TEST(VisualShaderGraphTest, PropertyListOrdersModesFlagsThenNodesBeforeConnections) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeExpression> expression;
    expression.instance();
    vs->add_node(VS::TYPE_VERTEX, expression, Vector2(), 2);
    List<PropertyInfo> list;
    vs->get_property_list(&list);
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        const String name = E->get().name;
        if (name == "mode" || name.begins_with("modes/") || name.begins_with("flags/") || name.begins_with("nodes/")) {
            names.push_back(name.utf8().get_data());
        }
        if (name == "modes/blend") {
            EXPECT_EQ(E->get().hint_string, "mix,add,sub,mul");
        }
        if (name == "nodes/vertex/2/node") {
            EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE));
        }
    }
    const std::vector<std::string> expected = {
        "mode", "modes/async", "modes/blend", "modes/cull", "modes/depth_draw", "modes/diffuse", "modes/specular",
        "flags/ambient_light_disabled", "flags/depth_test_disable", "flags/ensure_correct_normals",
        "flags/shadow_to_opacity", "flags/shadows_disabled", "flags/skip_vertex_transform", "flags/unshaded",
        "flags/vertex_lighting", "flags/world_vertex_coords", "nodes/vertex/0/position", "nodes/vertex/2/node",
        "nodes/vertex/2/position", "nodes/vertex/2/size", "nodes/vertex/2/input_ports", "nodes/vertex/2/output_ports",
        "nodes/vertex/2/expression", "nodes/vertex/connections", "nodes/fragment/0/position",
        "nodes/fragment/connections", "nodes/light/0/position", "nodes/light/connections"};
    EXPECT_EQ(names, expected);

    // A connections array whose size is not a multiple of four restores nothing.
    bool valid = false;
    PoolIntArray six;
    for (int v : {2, 0, 0, 0, 1, 1}) {
        six.push_back(v);
    }
    vs->set("nodes/vertex/connections", six, &valid);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(vs->_get_node_connections(VS::TYPE_VERTEX).empty());
}

TEST(VisualShaderGraphTest, AShallowDuplicateCopiesTheNodes) {
    Ref<VisualShader> vs = make_shader();
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(3, 4), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    Ref<VisualShader> copy = vs->duplicate();
    ASSERT_TRUE(copy.is_valid());
    Ref<VisualShaderNodeInput> node = copy->get_node(VS::TYPE_FRAGMENT, 2);
    ASSERT_TRUE(node.is_valid());
    EXPECT_NE(node.ptr(), vs->get_node(VS::TYPE_FRAGMENT, 2).ptr());
    EXPECT_EQ(node->get_input_name(), "time");
    EXPECT_EQ(copy->get_node_position(VS::TYPE_FRAGMENT, 2), Vector2(3, 4));
    EXPECT_EQ(copy->get("nodes/fragment/connections"), vs->get("nodes/fragment/connections"));
    EXPECT_EQ(copy->get_code(), vs->get_code());
}

class VisualShaderFilesTest : public ResourceFilesTest {};

TEST_F(VisualShaderFilesTest, AGraphRoundTripsThroughBothFormats) {
    Ref<VisualShader> vs = make_shader();
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(10, 20), 2);
    vs->add_node(VS::TYPE_FRAGMENT, make_input("normal"), Vector2(30, 40), 5);
    Ref<VisualShaderNodeGlobalExpression> global;
    global.instance();
    global->set_expression("float f(float x) {\nreturn x;\n}");
    global->set_size(Vector2(200, 100));
    vs->add_node(VS::TYPE_VERTEX, global, Vector2(), 3);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 5, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK);
    vs->set("modes/cull", 2);
    vs->set("flags/unshaded", true);
    vs->set_graph_offset(Vector2(7, 8));
    const String code = vs->get_code();

    for (const char *name : {"visual_shader.tres", "visual_shader.res"}) {
        Ref<VisualShader> loaded(round_trip(vs, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(Variant(loaded->_get_node_list(VS::TYPE_FRAGMENT)), Variant(vs->_get_node_list(VS::TYPE_FRAGMENT)));
        EXPECT_EQ(loaded->get_node_position(VS::TYPE_FRAGMENT, 5), Vector2(30, 40));
        EXPECT_EQ(loaded->get("nodes/fragment/connections"), vs->get("nodes/fragment/connections"));
        EXPECT_EQ(loaded->get_graph_offset(), Vector2(7, 8));
        Ref<VisualShaderNodeGlobalExpression> g2 = loaded->get_node(VS::TYPE_VERTEX, 3);
        ASSERT_TRUE(g2.is_valid());
        EXPECT_EQ(g2->get_size(), Vector2(200, 100));
        EXPECT_EQ(loaded->get_code(), code) << name;
    }
}

// -- Generated text ---------------------------------------------------------------------------------

TEST(VisualShaderCodeTest, EmptyGraphsPerMode) {
    Ref<VisualShader> vs = make_shader();
    EXPECT_EQ(vs->get_code(), String("shader_type spatial;\nrender_mode specular_schlick_ggx, async_visible;\n\n\n\n") +
                                  empty_functions);
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    EXPECT_EQ(vs->get_code(), String("shader_type canvas_item;\n\n\n") + empty_functions);
    vs->set_mode(Shader::MODE_PARTICLES);
    EXPECT_EQ(vs->get_code(), String("shader_type particles;\n\n\n") + empty_functions);
}

TEST(VisualShaderCodeTest, RenderModesFollowTheLanguagesOrder) {
    struct Case {
        const char *choice;
        int value;
        const char *expected;
    };
    const Case cases[] = {
        {"modes/cull", 1, "render_mode cull_front, specular_schlick_ggx, async_visible, unshaded;"},
        {"modes/blend", 9, "render_mode specular_schlick_ggx, async_visible, unshaded;"},
        {"modes/specular", 4, "render_mode specular_disabled, async_visible, unshaded;"},
    };
    for (const Case &c : cases) {
        Ref<VisualShader> vs = make_shader();
        vs->set(c.choice, c.value);
        vs->set("flags/unshaded", true);
        vs->set("flags/not_a_mode", true);
        EXPECT_EQ(vs->get_code().get_slicec('\n', 1), c.expected) << c.choice;
    }
}

TEST(VisualShaderCodeTest, ConversionsAndSharedSourcesAreWrittenOnce) {
    Ref<VisualShader> vs = make_shader();
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 2);  // scalar
    vs->add_node(VS::TYPE_FRAGMENT, make_input("color"), Vector2(), 3); // vector
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 4);  // never reached
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 1), OK);
    const String expected = "\nvoid fragment() {\n"
                            "// Input:2\n\tfloat n_out2p0 = TIME;\n\n"
                            "// Input:3\n\tvec3 n_out3p0 = COLOR.rgb;\n\n"
                            "// Output:0\n"
                            "\tCOLOR.rgb = vec3(n_out2p0);\n"
                            "\tCOLOR.a = dot(n_out3p0, vec3(0.333333, 0.333333, 0.333333));\n\n"
                            "}\n";
    EXPECT_NE(vs->get_code().find(expected), -1) << vs->get_code().utf8().get_data();

    // One source into both ports is written once.
    vs->disconnect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 1);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK);
    EXPECT_NE(vs->get_code().find("// Input:2\n\tfloat n_out2p0 = TIME;\n\n// Output:0\n"
                                  "\tCOLOR.rgb = vec3(n_out2p0);\n\tCOLOR.a = n_out2p0;\n\n}"),
              -1);
}

TEST(VisualShaderCodeTest, UnconnectedInputsGetTheirDefaults) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNode> out = output_of(vs, VS::TYPE_FRAGMENT);
    out->set_input_port_default_value(0, Vector3(1, 0.5, -2));
    out->set_input_port_default_value(1, 0.5);
    out->set_input_port_default_value(2, 1); // an integer is written as a real
    out->set_input_port_default_value(3, true);
    EXPECT_NE(vs->get_code().find("\nvoid fragment() {\n// Output:0\n"
                                  "\tvec3 n_in0p0 = vec3(1.00000, 0.50000, -2.00000);\n"
                                  "\tfloat n_in0p1 = 0.50000;\n"
                                  "\tfloat n_in0p2 = 1.00000;\n"
                                  "\tbool n_in0p3 = true;\n"
                                  "\tALBEDO = n_in0p0;\n\tALPHA = n_in0p1;\n\tMETALLIC = n_in0p2;\n"
                                  "\tROUGHNESS = n_in0p3;\n\n}\n"),
              -1)
        << vs->get_code().utf8().get_data();

    Ref<VisualShaderNode> vertex_out = output_of(vs, VS::TYPE_VERTEX);
    vertex_out->set_input_port_default_value(0, Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)));
    vs->_queue_update(); // the output nodes are built in, not added: their changes queue nothing
    EXPECT_NE(vs->get_code().find("\tmat4 n_in0p0 = mat4(vec4(1.00000, 4.00000, 7.00000, 0.0), "
                                  "vec4(2.00000, 5.00000, 8.00000, 0.0), vec4(3.00000, 6.00000, 9.00000, 0.0), "
                                  "vec4(10.00000, 11.00000, 12.00000, 1.0));\n\tVERTEX = n_in0p0;\n"),
              -1)
        << vs->get_code().utf8().get_data();
}

TEST(VisualShaderCodeTest, ReferencedUniformsAreDeclaredOnceBeforeTheFunctions) {
    Ref<VisualShader> vs = make_shader();
    vs->set_mode(Shader::MODE_PARTICLES);
    vs->add_node(VS::TYPE_LIGHT, make_uniform("speed"), Vector2(), 2); // referenced, not reached
    vs->add_node(VS::TYPE_VERTEX, make_uniform("unused"), Vector2(), 2); // neither
    vs->add_node(VS::TYPE_VERTEX, make_uniform("reached"), Vector2(), 3); // reached only
    Ref<VisualShaderNodeUniformRef> ref;
    ref.instance();
    ref->set_uniform_name("speed");
    vs->add_node(VS::TYPE_FRAGMENT, ref, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_VERTEX, 3, 0, 0, 0), OK);
    EXPECT_EQ(vs->get_code(), String("shader_type particles;\nuniform float speed;\nuniform float reached;\n\n\n"
                                     "\nvoid vertex() {\n"
                                     "// ProbeUniform:3\n\tfloat n_out3p0 = reached;\n\n"
                                     "// Output:0\n\tVELOCITY = vec3(n_out3p0);\n\n}\n"
                                     "\nvoid fragment() {\n// Output:0\n\n}\n"
                                     "\nvoid light() {\n// Output:0\n\n}\n"));
}

TEST(VisualShaderCodeTest, GlobalExpressionsAndCyclesAndChangedSignal) {
    Ref<VisualShader> vs = make_shader();
    vs->set_mode(Shader::MODE_PARTICLES);
    Ref<VisualShaderNodeGlobalExpression> global;
    global.instance();
    global->set_expression("A\nB");
    vs->add_node(VS::TYPE_LIGHT, global, Vector2(), 2);

    // A node fed by itself must not recurse without end.
    Ref<VisualShaderNodeExpression> loop;
    loop.instance();
    loop->set_inputs("0,1,in");
    loop->set_outputs("0,1,out");
    vs->add_node(VS::TYPE_VERTEX, loop, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_VERTEX, 2, 0, 2, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_VERTEX, 2, 0, 0, 0), OK);

    const String code = vs->get_code();
    EXPECT_TRUE(code.begins_with("shader_type particles;\n\n\n// GlobalExpression:0\nA\n\tB\n\nvoid vertex() {\n"))
        << code.utf8().get_data();
    EXPECT_NE(code.find("// Expression:2\n\tvec3 n_out2p0;\n"), -1);

    event_log().clear();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(vs.ptr(), "changed", "changed");
    vs->_queue_update();
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().filtered("changed").size(), 1u); // only set_code's: the text is unchanged
    memdelete(logger);
}

} // namespace
