/*
 * Checks a visual shader graph from its first empty state to the text generated from it. A typical
 * test builds a graph through the small factories below, edits or links nodes by id and port, then
 * compares the result of get_code, the stored properties or the counted error reports with exact
 * strings. Regeneration is deferred: an edit marks the shader dirty, and either get_code or a
 * flush of the message queue produces the new text. Three pieces of state outlive a test, the
 * message queue, the event log and the registry of uniform names, so tests that depend on them
 * empty them first. Nodes must be added before they are linked, and a node's port strings must be
 * set before its ports are used.
 */
#include "scene/resources/visual_shader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "scene/resources/visual_shader_nodes.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// A scalar parameter, enough to see declarations placed and names made unique.
class ProbeUniform : public VisualShaderNodeUniform {
    VXCLASS(ProbeUniform, VisualShaderNodeUniform);

public:
    // The caption reaches two results checked below. It heads the node's block in the generated
    // text, as in "// ProbeUniform:3", and it is the name a uniform falls back to when nothing
    // usable is left of the given one.
    String get_caption() const override { return "ProbeUniform"; }
    int get_output_port_count() const override { return 1; }
    // The declaration ends in its own newline because the shader text joins such declarations
    // without adding separators. The name is read at generation time, so it is the unique name
    // given by the graph and not the one first passed to make_uniform.
    String generate_global(Shader::Mode, VisualShader::Type, int) const override {
        return "uniform float " + get_uniform_name() + ";\n";
    }
    // Writes just the assignment. The graph declares the variable itself and passes its name in
    // p_output_vars, which is why the expected text reads "float n_out3p0 = reached;" although no
    // type appears here.
    String generate_code(Shader::Mode, VisualShader::Type, int, const String *, const String *p_output_vars,
                         bool) const override {
        return "\t" + p_output_vars[0] + " = " + get_uniform_name() + ";\n";
    }
};

namespace {

// The class lives in this test file, so it is registered with ClassDB here, once per process and
// before the first instance is made. The name is set while the node is still outside a graph, so
// the graph sees the raw name when the node is added and can then correct it.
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

// The input name is chosen before the node joins a graph. The type of its output depends on the
// graph's function and mode, so tests add the node first and connect it afterwards.
Ref<VisualShaderNodeInput> make_input(const char *p_name) {
    Ref<VisualShaderNodeInput> input;
    input.instance();
    input->set_input_name(p_name);
    return input;
}

// Copies the ids into a standard vector so that they can be compared with a braced list. The local
// Vector has to stay alive during the copy, since both pointers refer to its storage.
std::vector<int> ids_of(const Ref<VisualShader> &p_shader, VS::Type p_type) {
    const Vector<int> ids = p_shader->get_node_list(p_type);
    return std::vector<int>(ids.ptr(), ids.ptr() + ids.size());
}

// The output node has the fixed id 0 in each of the three graphs, which is why connections to the
// result are written below with 0 as the target node.
Ref<VisualShaderNode> output_of(const Ref<VisualShader> &p_shader, VS::Type p_type) {
    return p_shader->get_node(p_type, VS::NODE_ID_OUTPUT);
}

// The tail of a shader whose graphs hold nothing but their output nodes. An output port with
// neither a connection nor a stored default is not assigned, so each function contains just its
// heading comment. The blank lines are part of the comparison.
const char *const empty_functions = "\nvoid vertex() {\n// Output:0\n\n}\n"
                                    "\nvoid fragment() {\n// Output:0\n\n}\n"
                                    "\nvoid light() {\n// Output:0\n\n}\n";

// -- Graph ------------------------------------------------------------------------------------------

TEST(VisualShaderGraphTest, NewShaderHoldsOnlyItsOutputNodes) {
    Ref<VisualShader> vs = make_shader();
    EXPECT_EQ(vs->get_mode(), Shader::MODE_SPATIAL);
    EXPECT_FALSE(vs->is_text_shader());
    // The graph types run from 0 to TYPE_MAX - 1, that is 0 to 2. Type 3 is therefore the first
    // invalid value, and the tests below use it for that purpose.
    for (int t = 0; t < VS::TYPE_MAX; t++) {
        const Vector<int> ids = vs->get_node_list(VS::Type(t));
        ASSERT_EQ(ids.size(), 1);
        EXPECT_EQ(ids[0], 0);
        // The first id on offer is 2 and not 1: id 0 belongs to the output node, and add_node
        // refuses whatever is below 2.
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
        // The four calls break one rule apiece: no node, id 0, id 1, and a graph type out of
        // range. Reports are kept in call order, so an index into them identifies the call that
        // caused it.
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

    // Ids may have gaps. The next id offered is one more than the largest in use, so 2, 3 and 7
    // lead to 8, and the free ids 4 to 6 are not offered.
    for (int id : {2, 3, 7}) {
        vs->add_node(VS::TYPE_VERTEX, make_input("time"), Vector2(id, 0), id);
    }
    {
        ReportCounter reports;
        vs->add_node(VS::TYPE_VERTEX, make_input("time"), Vector2(), 3);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"g->nodes.has(p_id)\" is true.");
        // This lookup adds the second report, so the line after it may read index 1 although the
        // count asserted above was still 1.
        EXPECT_TRUE(vs->get_node(VS::TYPE_VERTEX, 5).is_null());
        EXPECT_EQ(reports.reports()[1].error,
                  "Condition \"!g->nodes.has(p_id)\" is true. Returned: Ref<VisualShaderNode>()");
        EXPECT_EQ(vs->get_valid_node_id(VS::Type(3)), int(VS::NODE_ID_INVALID));
    }
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_VERTEX), 8);
    // With 7 gone the largest id is 3, so the offer drops from 8 to 4. The fragment graph still
    // answers 2, because ids are counted separately for each graph.
    vs->remove_node(VS::TYPE_VERTEX, 7);
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_VERTEX), 4);
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_FRAGMENT), 2);
}

TEST(VisualShaderGraphTest, NoValidIdIsOfferedAboveTheLargestId) {
    Ref<VisualShader> vs = make_shader();
    // One more than INT32_MAX does not fit an int, so the answer is NODE_ID_INVALID, which is -1,
    // together with a report. As -1 is below 2, add_node also refuses it if a caller passes it on
    // unchecked.
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), INT32_MAX);
    ReportCounter reports;
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_FRAGMENT), int(VS::NODE_ID_INVALID));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"last == INT32_MAX\" is true. Returned: NODE_ID_INVALID");
    // Adding under that answer is refused; the graph keeps what it had.
    vs->add_node(VS::TYPE_FRAGMENT, make_input("uv"), Vector2(), vs->get_valid_node_id(VS::TYPE_FRAGMENT));
    EXPECT_EQ(ids_of(vs, VS::TYPE_FRAGMENT), (std::vector<int>{0, INT32_MAX}));
    EXPECT_EQ(vs->get_valid_node_id(VS::TYPE_VERTEX), 2);
}

TEST(VisualShaderGraphTest, ConnectChecksPortsTypesAndDuplicates) {
    Ref<VisualShader> vs = make_shader();
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 2);  // scalar
    vs->add_node(VS::TYPE_FRAGMENT, make_input("world"), Vector2(), 3); // transform
    Ref<VisualShaderNode> out = output_of(vs, VS::TYPE_FRAGMENT);

    // Asks whether exactly this connection exists, which is why the answer is false before
    // connect_nodes and true after it. is_node_connection is a second bound name for the same
    // question. The call goes by name, as a script would make it.
    EXPECT_FALSE(bool(vs->call("can_connect_nodes", VS::TYPE_FRAGMENT, 2, 0, 0, 0)));
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK); // scalar into the vector Albedo
    EXPECT_TRUE(bool(vs->call("can_connect_nodes", VS::TYPE_FRAGMENT, 2, 0, 0, 0)));
    // A connection is recorded in the graph's list and also on the nodes at both ends. The two
    // records have to change together, so the tests look at both after connecting, disconnecting
    // and removing.
    EXPECT_TRUE(out->is_input_port_connected(0));
    EXPECT_TRUE(vs->get_node(VS::TYPE_FRAGMENT, 2)->is_output_port_connected(0));

    // Six refusals follow with one report each: a duplicate, a transform into a vector port, the
    // missing node 9, the missing output port 1, the missing input port 99 and the graph type 3.
    // The returned codes differ: a duplicate gives ERR_ALREADY_EXISTS, a bad graph type
    // ERR_CANT_CONNECT, and the other four ERR_INVALID_PARAMETER.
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
    // Connections come back in the order they were made, one Dictionary for each. Index 0 is the
    // checked link from node 2 and index 1 the forced link from node 3, so one input port can have
    // two entries once the forced form is used.
    const Array conns = vs->_get_node_connections(VS::TYPE_FRAGMENT);
    ASSERT_EQ(conns.size(), 2);
    EXPECT_EQ(Dictionary(conns[1])["from_node"], Variant(3));

    vs->disconnect_nodes(VS::TYPE_FRAGMENT, 5, 0, 0, 0); // not there: silent
    EXPECT_EQ(reports.count(), 7);
    // The forced link from node 3 still ends at this input, yet the input reads unconnected
    // afterwards: disconnecting one link clears the mark of an input port whatever other links
    // lead to it.
    vs->disconnect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0);
    EXPECT_FALSE(vs->get_node(VS::TYPE_FRAGMENT, 2)->is_output_port_connected(0));
    EXPECT_FALSE(out->is_input_port_connected(0));
}

TEST(VisualShaderGraphTest, RemovingANodeDropsItsConnectionsAndTheOtherEndsBookkeeping) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeInput> time = make_input("time");
    vs->add_node(VS::TYPE_FRAGMENT, time, Vector2(), 2);
    // One output feeds two input ports, so the removal has two connections to drop and two input
    // marks to clear at the output node.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK);
    vs->remove_node(VS::TYPE_FRAGMENT, 2);
    EXPECT_TRUE(vs->_get_node_connections(VS::TYPE_FRAGMENT).empty());
    EXPECT_FALSE(output_of(vs, VS::TYPE_FRAGMENT)->is_input_port_connected(0));
    EXPECT_FALSE(output_of(vs, VS::TYPE_FRAGMENT)->is_input_port_connected(1));
    EXPECT_TRUE(time->is_output_port_connected(0)); // the removed node keeps its own
    // The shader listens to its nodes' "changed" signal through _queue_update. Removal must end
    // that link, or later edits of a node that has left the graph would still schedule a
    // regeneration.
    EXPECT_FALSE(time->is_connected("changed", vs.ptr(), "_queue_update"));

    ReportCounter reports;
    // Neither removal is carried out: the output node cannot be removed, and id 2 has already
    // gone. Both are reported.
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
    // A vector may feed a scalar port, as the conversion test below shows, so it is the change of
    // type that drops the link and not a mismatch. The node at the other end loses its connected
    // mark as well.
    input->set_input_name("uv"); // scalar to vector
    EXPECT_TRUE(vs->_get_node_connections(VS::TYPE_FRAGMENT).empty());
    EXPECT_FALSE(output_of(vs, VS::TYPE_FRAGMENT)->is_input_port_connected(1));

    Ref<VisualShaderNodeExpression> a;
    a.instance();
    // An entry of a port string reads id, type, name, and type 0 is a scalar. Both expressions
    // thus have a scalar input x, and a also has the scalar output y that is needed to feed b.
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

    // The graph holds three links here: input 2 to a, a to b, and a to the output node. A new mode
    // changes which ports input and output nodes offer, so the links that touch one are dropped
    // and the link between the two expressions, 3 to 4, stays. The chosen modes and flags are
    // reset too, because they belong to the mode that was left.
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    const Array conns = vs->_get_node_connections(VS::TYPE_FRAGMENT);
    ASSERT_EQ(conns.size(), 1);
    EXPECT_EQ(Dictionary(conns[0])["to_node"], Variant(4));
    EXPECT_EQ(vs->get("modes/cull"), Variant(0));
    EXPECT_EQ(vs->get("flags/unshaded"), Variant(false));
    // The output nodes are told the new mode in the other graphs too, not just in the one that had
    // links. The light graph stands in for them here.
    EXPECT_EQ(Ref<VisualShaderNodeOutput>(output_of(vs, VS::TYPE_LIGHT))->get_shader_mode(), Shader::MODE_CANVAS_ITEM);

    ReportCounter reports;
    // The valid modes are 0 to 2. A refused mode leaves the current one in place, so the shader
    // stays a canvas item shader.
    vs->set_mode(Shader::Mode(3));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Invalid shader mode: 3.");
    EXPECT_EQ(vs->get_mode(), Shader::MODE_CANVAS_ITEM);
}

TEST(VisualShaderGraphTest, ABatchOfChangesQueuesOneRegeneration) {
    // Runs the calls that are still queued before the test begins, so that the later flush
    // executes just what this shader has queued.
    MessageQueue::get_singleton()->flush();
    Ref<VisualShader> vs = make_shader();
    (void)vs->get_code(); // the first generation runs at once
    EXPECT_FALSE(vs->is_dirty());
    event_log().clear();
    // The log is shared by the tests, so it is cleared before the logger starts to watch. The
    // logger is made with memnew and has to be released with memdelete once the signals have been
    // counted.
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(vs.ptr(), "changed", "changed");

    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    vs->set("flags/unshaded", true);
    vs->set_node_position(VS::TYPE_FRAGMENT, 2, Vector2(5, 5));
    EXPECT_TRUE(vs->is_dirty());
    // A graph edit, two links of work and a flag have marked the shader dirty, but no signal has
    // been sent yet. The regeneration waits in the message queue, and repeated requests share one
    // entry there, so the flush produces the text once.
    EXPECT_EQ(event_log().filtered("changed").size(), 0u);
    MessageQueue::get_singleton()->flush();
    EXPECT_FALSE(vs->is_dirty());
    // One generation: set_code's "changed" and the one for a new text.
    EXPECT_EQ(event_log().filtered("changed").size(), 2u);
    // Variables are named after node and port: n_out2p0 is output port 0 of node 2, and n_in0p1 is
    // input port 1 of node 0. Here a scalar feeds the vector port Albedo, so it is wrapped in
    // vec3.
    EXPECT_NE(vs->get_code().find("ALBEDO = vec3(n_out2p0);"), -1);
    memdelete(logger);

    // Editor data schedules nothing.
    vs->set_node_position(VS::TYPE_FRAGMENT, 2, Vector2(6, 6));
    vs->set_graph_offset(Vector2(1, 1));
    EXPECT_FALSE(vs->is_dirty());
}

TEST(VisualShaderGraphTest, UniformNamesAreMadeValidAndUnique) {
    Ref<VisualShader> vs = make_shader();
    // The rows share one shader and build on one another, so their order matters. The third
    // "color" finds color and color2 taken and becomes color3. Leading digits and the "!" are
    // dropped from "2d_tex!", while a space becomes an underscore. Nothing is left of "123", so
    // the caption is used, and the next row finds that name taken and gets a 2 appended.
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
        // Taking the id modulo 3 spreads the nodes over the three graphs: id 2 goes to light, 3 to
        // vertex and 4 to fragment. Names must therefore be unique in the whole shader and not
        // just in one graph, since the uniforms end up declared in one text.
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
        // Leaves out the properties that come with the base classes, so the comparison covers what
        // the visual shader itself adds and the order in which it does so.
        if (name == "mode" || name.begins_with("modes/") || name.begins_with("flags/") || name.begins_with("nodes/")) {
            names.push_back(name.utf8().get_data());
        }
        if (name == "modes/blend") {
            EXPECT_EQ(E->get().hint_string, "mix,add,sub,mul");
        }
        if (name == "nodes/vertex/2/node") {
            // The node is stored but not shown in the editor, and a shallow duplicate must copy it
            // instead of sharing it. The duplicate test below depends on the second flag.
            EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE));
        }
    }
    // Properties are stored and restored in this order. The mode comes first because changing it
    // resets the modes and flags and drops links. A graph's connections come last because both
    // ends, with their ports, must exist by then. Node 0 has a position but no node entry, since a
    // shader makes its output nodes itself.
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
    // Four numbers make one connection: from node, from port, to node, to port. The array holds
    // the complete group 2, 0, 0, 0 and two numbers more, and the whole array is dropped, not just
    // the tail. The property still counts as recognised, so valid becomes true.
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
    // Without an argument the duplicate is shallow, and a shallow copy would normally share its
    // sub-resources. Nodes are the exception because of the usage flag in the property list: one
    // changed in the copy must not alter the original.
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
    // The links are made with the higher node id first. The stored arrays are compared whole, so a
    // loader that sorted or regrouped the connections would fail here.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 5, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK);
    vs->set("modes/cull", 2);
    vs->set("flags/unshaded", true);
    vs->set_graph_offset(Vector2(7, 8));
    const String code = vs->get_code();

    // The same graph goes through the text format and the binary format. The generated text is
    // compared last, as it depends on the mode choices, the flags, the nodes and the links all
    // having come back.
    for (const char *name : {"visual_shader.tres", "visual_shader.res"}) {
        Ref<VisualShader> loaded(round_trip(vs, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        EXPECT_EQ(ids_of(loaded, VS::TYPE_FRAGMENT), ids_of(vs, VS::TYPE_FRAGMENT));
        EXPECT_EQ(loaded->get_node_position(VS::TYPE_FRAGMENT, 5), Vector2(30, 40));
        EXPECT_EQ(loaded->get("nodes/fragment/connections"), vs->get("nodes/fragment/connections"));
        EXPECT_EQ(loaded->get_graph_offset(), Vector2(7, 8));
        Ref<VisualShaderNodeGlobalExpression> g2 = loaded->get_node(VS::TYPE_VERTEX, 3);
        ASSERT_TRUE(g2.is_valid());
        EXPECT_EQ(g2->get_size(), Vector2(200, 100));
        EXPECT_EQ(loaded->get_code(), code) << name;
    }
}

// A reference stored before the uniform it names (a lower id) is resolved again when the graph
// adds the uniform, so its colour ports and their connections come back from the file.
TEST_F(VisualShaderFilesTest, AReferenceLoadedBeforeItsUniformTakesItsKind) {
    VisualShaderNodeUniformRef::clear_uniforms();
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeUniformRef> ref;
    ref.instance();
    // The reference takes id 2 and the uniform id 3. Nodes are stored by ascending id, so a loader
    // meets the reference before the uniform it names.
    vs->add_node(VS::TYPE_FRAGMENT, ref, Vector2(), 2);
    Ref<VisualShaderNodeColorUniform> tint;
    tint.instance();
    tint->set_uniform_name("tint");
    vs->add_node(VS::TYPE_FRAGMENT, tint, Vector2(), 3);
    // Adding the colour uniform has recorded its kind in the registry, and setting the name looks
    // it up there. The reference now has two outputs, rgb and alpha, and port 1 must exist before
    // it can be connected below.
    ref->set_uniform_name("tint");
    ASSERT_EQ(ref->get_output_port_count(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 1, 0, 1), OK);
    const String code = vs->get_code();
    EXPECT_NE(code.find("\tvec3 n_out2p0 = tint.rgb;\n\tfloat n_out2p1 = tint.a;\n"), -1) << code.utf8().get_data();

    for (const char *name : {"uniform_ref.tres", "uniform_ref.res"}) {
        // Without this the name would still be known from the shader built above, and the loaded
        // reference would find its kind at once. The load would then say nothing about resolving
        // it later.
        VisualShaderNodeUniformRef::clear_uniforms(); // as in a fresh process
        Ref<VisualShader> loaded(round_trip(vs, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        Ref<VisualShaderNodeUniformRef> loaded_ref = loaded->get_node(VS::TYPE_FRAGMENT, 2);
        ASSERT_TRUE(loaded_ref.is_valid()) << name;
        EXPECT_EQ(loaded_ref->get_output_port_count(), 2) << name;
        EXPECT_EQ(loaded->get("nodes/fragment/connections"), vs->get("nodes/fragment/connections")) << name;
        EXPECT_EQ(loaded->get_code(), code) << name;
    }
    VisualShaderNodeUniformRef::clear_uniforms();
}

class VisualShaderStoredGraphTest : public ResourceFilesTest {
protected:
    Ref<VisualShader> load_text(const char *p_name, const std::string &p_text) {
        const String file = write_bytes(p_name, std::vector<uint8_t>(p_text.begin(), p_text.end()));
        // Starts as a failure, so a load that never writes the error is noticed. The check below
        // uses EXPECT because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        Error err = FAILED;
        Ref<VisualShader> vs = ResourceLoader::load(file, "", true, &err);
        EXPECT_EQ(err, OK) << p_name;
        return vs;
    }
};

// One node object in two entries would share one "changed" link to the shader, which the removal
// of either entry breaks: the second entry is refused, from a script or from a file.
TEST_F(VisualShaderStoredGraphTest, ANodeObjectTakesOneEntry) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeInput> time = make_input("time");
    vs->add_node(VS::TYPE_FRAGMENT, time, Vector2(), 2);
    // Id 3 is free in both graphs and the node is valid, so the refusal can come only from the
    // node being held already. The light graph is included because the check covers the whole
    // shader, not one graph.
    for (VS::Type type : {VS::TYPE_FRAGMENT, VS::TYPE_LIGHT}) {
        ReportCounter reports;
        vs->add_node(type, time, Vector2(), 3);
        ASSERT_EQ(reports.count(), 1) << type;
        EXPECT_EQ(reports.last().error, "Condition \"held_nodes.has(p_node.ptr())\" is true.");
        EXPECT_EQ(reports.last().message,
                  "The node is already in this visual shader; one node object takes one graph entry.");
        EXPECT_EQ(reports.last().function, "add_node");
        EXPECT_EQ(ids_of(vs, type), type == VS::TYPE_FRAGMENT ? (std::vector<int>{0, 2}) : (std::vector<int>{0}));
    }
    // Once removed, the node can come back under another entry.
    vs->remove_node(VS::TYPE_FRAGMENT, 2);
    vs->add_node(VS::TYPE_LIGHT, time, Vector2(), 3);
    EXPECT_EQ(ids_of(vs, VS::TYPE_LIGHT), (std::vector<int>{0, 3}));

    // A file naming one sub-resource under two entries loads the first; the connection that names
    // the refused entry is reported and skipped.
    ReportCounter reports;
    Ref<VisualShader> loaded = load_text("shared_node.tres",
                                         "[vx_resource type=\"VisualShader\" load_steps=2 format=2]\n\n"
                                         "[sub_resource type=\"VisualShaderNodeScalarConstant\" id=1]\n"
                                         "constant = 0.5\n\n"
                                         "[resource]\n"
                                         "nodes/fragment/2/node = SubResource( 1 )\n"
                                         "nodes/fragment/connections = PoolIntArray( 2, 0, 0, 1 )\n"
                                         "nodes/light/2/node = SubResource( 1 )\n"
                                         "nodes/light/connections = PoolIntArray( 2, 0, 0, 0 )\n");
    ASSERT_TRUE(loaded.is_valid());
    // The reports follow the order of the properties: first the second node entry is refused, then
    // the light connection finds no node 2 to start from. The fragment graph was complete before
    // either happened.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"held_nodes.has(p_node.ptr())\" is true.");
    EXPECT_EQ(reports.reports()[1].error, "Condition \"!g->nodes.has(p_from_node)\" is true.");
    EXPECT_EQ(ids_of(loaded, VS::TYPE_FRAGMENT), (std::vector<int>{0, 2}));
    EXPECT_EQ(ids_of(loaded, VS::TYPE_LIGHT), (std::vector<int>{0}));
    EXPECT_EQ(loaded->_get_node_connections(VS::TYPE_FRAGMENT).size(), 1);
    EXPECT_NE(loaded->get_code().find("\tALPHA = n_out2p0;\n"), -1);

    // The node that stayed still regenerates the text when it changes.
    Ref<VisualShaderNodeScalarConstant> constant = loaded->get_node(VS::TYPE_FRAGMENT, 2);
    ASSERT_TRUE(constant.is_valid());
    // The get_code call above has brought the text up to date, so the dirty state after the next
    // line can come only from the "changed" signal of the loaded constant.
    EXPECT_FALSE(loaded->is_dirty());
    constant->set_constant(0.25f);
    EXPECT_TRUE(loaded->is_dirty());
    EXPECT_NE(loaded->get_code().find("\tfloat n_out2p0 = 0.250000;\n"), -1);
}

// A cycle that reaches the output has no valid text (a node would read a variable written after
// it): the generation reports it and the shader keeps the text it had, while the graph keeps
// every connection, so nothing stored is lost. Files can hold one; scripts can make one.
TEST_F(VisualShaderStoredGraphTest, ACycleFailsTheGenerationAndKeepsTheGraph) {
    // The connections read in groups of four: 2 feeds 3, 3 feeds 2, and 3 feeds port 1 of the
    // output node. The first two form the cycle, and the third makes it reachable from the output.
    Ref<VisualShader> vs = load_text("cycle.tres", "[vx_resource type=\"VisualShader\" load_steps=3 format=2]\n\n"
                                                   "[sub_resource type=\"VisualShaderNodeScalarOp\" id=1]\n\n"
                                                   "[sub_resource type=\"VisualShaderNodeScalarOp\" id=2]\n\n"
                                                   "[resource]\n"
                                                   "nodes/fragment/2/node = SubResource( 1 )\n"
                                                   "nodes/fragment/3/node = SubResource( 2 )\n"
                                                   "nodes/fragment/connections = PoolIntArray( 2, 0, 3, 0, 3, 0, "
                                                   "2, 0, 3, 0, 0, 1 )\n");
    ASSERT_TRUE(vs.is_valid());
    // get_code tries to generate because the shader is dirty, and on failure it returns the text
    // it had. Two reports are expected, one where the cycle is found and one from _update_shader,
    // which receives the error and stops before replacing the text.
    const auto expect_cycle = [&](const String &p_code_before, const char *p_message) {
        ReportCounter reports;
        EXPECT_EQ(vs->get_code(), p_code_before);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"in_progress.has(from)\" is true. Returned: ERR_CYCLIC_LINK");
        EXPECT_EQ(reports.reports()[0].message, p_message);
        EXPECT_EQ(reports.reports()[1].error, "Condition \"err != OK\" is true.");
        EXPECT_EQ(reports.reports()[1].function, "_update_shader");
    };
    // No generation has succeeded since the load, so the kept text is empty. The walk goes from
    // the output to node 3 and on to node 2, whose input leads back to node 3 while that one is
    // still in progress. This is why the message names node 2 as fed through node 3.
    expect_cycle(String(), "Node 2 of the fragment function is fed by a cycle of connections through node 3.");
    EXPECT_EQ(vs->_get_node_connections(VS::TYPE_FRAGMENT).size(), 3);

    // Without the link from 3 back to 2 the order is settled: a node is written after the nodes
    // that feed it, so 2 comes before 3 and 3 before the output. Inputs that are not connected get
    // a variable with their default, such as n_in2p0, while input 0 of node 3 reads n_out2p0
    // directly.
    vs->disconnect_nodes(VS::TYPE_FRAGMENT, 3, 0, 2, 0);
    const String code = vs->get_code();
    EXPECT_NE(code.find("\nvoid fragment() {\n"
                        "// ScalarOp:2\n\tfloat n_in2p0 = 0.00000;\n\tfloat n_in2p1 = 0.00000;\n"
                        "\tfloat n_out2p0 = n_in2p0 + n_in2p1;\n\n"
                        "// ScalarOp:3\n\tfloat n_in3p1 = 0.00000;\n\tfloat n_out3p0 = n_out2p0 + n_in3p1;\n\n"
                        "// Output:0\n\tALPHA = n_out3p0;\n\n}\n"),
              -1)
        << code.utf8().get_data();

    // A node fed by itself, which connect_nodes accepts.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 2, 1), OK);
    // The text expected now is the one generated after the cycle was cut, so a failure later in a
    // shader's life keeps the last good text and does not empty it. The walk finds node 2 in
    // progress when it follows that node's own input.
    expect_cycle(code, "Node 2 of the fragment function is fed by a cycle of connections through node 2.");
}

// -- Generated text ---------------------------------------------------------------------------------

TEST(VisualShaderCodeTest, EmptyGraphsPerMode) {
    Ref<VisualShader> vs = make_shader();
    // The text is compared whole. A spatial shader names its specular and async modes although
    // nothing was chosen, while the cull and blend defaults are left out. The other two modes have
    // no render_mode line at all.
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
        // Sixty-four bits wide so that 4294967297, which is 2 to the power of 32 plus 1, reaches
        // the property unchanged. A narrower field would already cut it down to 1 here.
        int64_t value;
        const char *expected;
    };
    // The expected lines keep a fixed order whatever is set first: cull before specular, then
    // async, then the flags. A number outside the choices, such as 9 for blend, adds nothing to
    // the line and leaves the rest as it was.
    const Case cases[] = {
        {"modes/cull", 1, "render_mode cull_front, specular_schlick_ggx, async_visible, unshaded;"},
        {"modes/blend", 9, "render_mode specular_schlick_ggx, async_visible, unshaded;"},
        {"modes/specular", 4, "render_mode specular_disabled, async_visible, unshaded;"},
        // Past 32 bits a choice names no member, whatever its low bits (here 1, "cull_front").
        {"modes/cull", 4294967297LL, "render_mode specular_schlick_ggx, async_visible, unshaded;"},
    };
    for (const Case &c : cases) {
        Ref<VisualShader> vs = make_shader();
        vs->set(c.choice, c.value);
        vs->set("flags/unshaded", true);
        // A flag the language does not know may be set, but it must not reach the render_mode
        // line.
        vs->set("flags/not_a_mode", true);
        // Slice 1 is the second line of the text. The first names the shader type and the second
        // holds the render modes.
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
    // The walk starts at the output and follows its ports in order, so node 2 is written before
    // node 3, and node 4 is left out because nothing leads to it. A scalar becomes a vector by
    // repetition. A vector becomes a scalar through the dot product with 0.333333, roughly the
    // average of its components: (0.3, 0.6, 0.9) gives about 0.6.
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
    // A port with a stored default is first given a variable and then assigned from it, whereas
    // the ports of an empty graph are not assigned at all. The variable takes its type from the
    // stored value and not from the port, so the boolean on port 3 is declared as bool. Reals are
    // written with five decimals.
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
    // The nine basis values are given row by row, but mat4 takes columns. The first vec4 therefore
    // holds 1, 4, 7, the first column, closed with 0.0. The origin 10, 11, 12 becomes the last
    // column and is closed with 1.0.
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
    // A uniform is declared if a reference names it or if the walk from an output reaches it. The
    // reference counts although it is connected to nothing itself. "speed" comes first even though
    // its node sits in the light graph, so referenced uniforms are written ahead of reached ones,
    // and "unused" meets neither condition.
    EXPECT_EQ(vs->get_code(), String("shader_type particles;\nuniform float speed;\nuniform float reached;\n\n\n"
                                     "\nvoid vertex() {\n"
                                     "// ProbeUniform:3\n\tfloat n_out3p0 = reached;\n\n"
                                     "// Output:0\n\tVELOCITY = vec3(n_out3p0);\n\n}\n"
                                     "\nvoid fragment() {\n// Output:0\n\n}\n"
                                     "\nvoid light() {\n// Output:0\n\n}\n"));
}

TEST(VisualShaderCodeTest, AChainDeeperThanTheNestingLimitFailsTheGeneration) {
    Ref<VisualShader> vs = make_shader();
    const String before = vs->get_code();
    const int length = 1100; // the deepest node sits 1101 levels below the output
    for (int i = 0; i < length; i++) {
        Ref<VisualShaderNodeExpression> link;
        link.instance();
        link->set_inputs("0,0,a;");
        link->set_outputs("0,0,b;");
        vs->add_node(VS::TYPE_FRAGMENT, link, Vector2(), 2 + i);
        if (i > 0) {
            // Node 1 + i feeds node 2 + i, so i = 1 links node 2 to node 3. The chain ends at id
            // 1101, which the line after the loop connects to port 1 of the output node.
            ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 1 + i, 0, 2 + i, 0), OK);
        }
    }
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 1 + length, 0, 0, 1), OK);
    {
        ReportCounter reports;
        EXPECT_EQ(vs->get_code(), before); // the failed generation keeps the last text
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].message, "The visual shader's nodes are chained deeper than the nesting limit.");
        EXPECT_EQ(reports.reports()[1].error, "Condition \"err != OK\" is true.");
    }
    // Cut to 1000 nodes, the chain is within the limit again.
    for (int id = 2; id < 102; id++) {
        vs->remove_node(VS::TYPE_FRAGMENT, id);
    }
    ReportCounter reports;
    const String code = vs->get_code();
    EXPECT_EQ(reports.count(), 0);
    EXPECT_NE(code.find("// Expression:102\n\tfloat n_out102p0;\n"), -1);
    EXPECT_NE(code.find("\tALPHA = n_out1101p0;\n"), -1);
}

// An input without a built-in of its function still assigns its output (0.0, a scalar), so the
// node it feeds reads a written variable; a sampler input writes nothing.
TEST(VisualShaderCodeTest, AnInputWithoutABuiltInAssignsZero) {
    for (const char *name : {"[None]", "vertex", "nope"}) { // "vertex" is no fragment input
        Ref<VisualShader> vs = make_shader();
        vs->add_node(VS::TYPE_FRAGMENT, make_input(name), Vector2(), 2);
        // The connection is accepted because an input whose name is unknown to its function still
        // offers one scalar output. The three names stand for no choice, a name of another
        // function and a name that does not exist.
        ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 1), OK) << name;
        EXPECT_NE(vs->get_code().find("\nvoid fragment() {\n// Input:2\n\tfloat n_out2p0 = 0.0;\n\n"
                                      "// Output:0\n\tALPHA = n_out2p0;\n\n}\n"),
                  -1)
            << name;
    }
    Ref<VisualShaderNodeInput> texture = make_input("texture");
    // This node never joins a graph, so the function and mode that a graph would give it are set
    // by hand. Without them the name "texture" would have nothing to be looked up in.
    texture->set_shader_type(VS::TYPE_FRAGMENT);
    texture->set_shader_mode(Shader::MODE_CANVAS_ITEM);
    const String outputs[1] = {"OUT"};
    EXPECT_EQ(texture->generate_code(Shader::MODE_CANVAS_ITEM, VS::TYPE_FRAGMENT, 2, nullptr, outputs), "");
}

TEST(VisualShaderCodeTest, GlobalExpressionsAndChangedSignal) {
    Ref<VisualShader> vs = make_shader();
    vs->set_mode(Shader::MODE_PARTICLES);
    Ref<VisualShaderNodeGlobalExpression> global;
    global.instance();
    global->set_expression("A\nB");
    vs->add_node(VS::TYPE_LIGHT, global, Vector2(), 2);

    // The node is not connected to anything, yet its text is written, placed ahead of the
    // functions so that they can use what it declares. The number in its heading is not the node
    // id, which is 2 here. Lines after the first are indented by one tab.
    const String code = vs->get_code();
    EXPECT_TRUE(code.begins_with("shader_type particles;\n\n\n// GlobalExpression:0\nA\n\tB\n\nvoid vertex() {\n"))
        << code.utf8().get_data();

    event_log().clear();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(vs.ptr(), "changed", "changed");
    vs->_queue_update();
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(event_log().filtered("changed").size(), 1u); // only set_code's: the text is unchanged
    memdelete(logger);
}

// -- Node base --------------------------------------------------------------------------------------

TEST(VisualShaderNodeTest, DefaultInputValuesStorePairsAndEmitOnce) {
    // The arrays alternate port and value. Setting them merges into what is stored: port 4 keeps
    // its 9.0 in each row, even with an empty array. An array of odd size has a port without a
    // value and is ignored as a whole, not just its last element.
    struct Case {
        const char *what;
        std::vector<Variant> values;
        std::vector<Variant> expected; // the stored form afterwards
    };
    // Port 4 holds 9.0 before each call.
    const Case cases[] = {
        {"odd size", {0, 1.5, 2}, {4, 9.0}},
        {"empty", {}, {4, 9.0}},
        {"a port named twice keeps the later value", {1, 2.0, 1, 3.0}, {1, 3.0, 4, 9.0}},
        {"ports come back ascending", {3, "c", 0, "a", 1, "b"}, {0, "a", 1, "b", 3, "c", 4, 9.0}},
    };
    for (const Case &c : cases) {
        Ref<VisualShaderNodeInput> node;
        node.instance();
        node->set_input_port_default_value(4, 9.0);
        Array values;
        for (const Variant &v : c.values) {
            ASSERT_EQ(values.push_back(v), OK);
        }
        event_log().clear();
        SignalLogger *logger = memnew(SignalLogger);
        logger->watch(node.ptr(), "changed", "changed");
        node->call("set_default_input_values", values); // the bound name
        // One signal for the whole array, however many pairs it holds, so that a load does not
        // schedule work for each port. The signal is also sent when nothing was stored.
        EXPECT_EQ(event_log().filtered("changed").size(), 1u) << c.what;
        memdelete(logger);
        const Array stored = node->call("get_default_input_values");
        ASSERT_EQ(stored.size(), int(c.expected.size())) << c.what;
        for (int i = 0; i < stored.size(); i++) {
            EXPECT_EQ(stored[i], c.expected[i]) << c.what << " element " << i;
        }
    }
}

// A default is written into the text as a literal, so one holding NaN or an infinity is refused:
// alone with a report and no change, inside an array with a report for that pair only.
TEST(VisualShaderNodeTest, NonFiniteDefaultInputValuesAreRefused) {
    Ref<VisualShaderNodeScalarOp> node;
    node.instance(); // defaults 0.0 on both ports
    // The value 1e39 is finite as a double but lies beyond the largest 32-bit float, about 3.4e38,
    // so it counts as infinite here. For a vector or a transform a single bad component is enough
    // for the refusal.
    const Variant bad[] = {Math_NAN, -Math_INF, 1e39, Vector3(0, Math_INF, 0), Transform(Basis(), Vector3(Math_NAN, 0, 0))};
    for (const Variant &value : bad) {
        ReportCounter reports;
        node->set_input_port_default_value(1, value);
        ASSERT_EQ(reports.count(), 1) << text(String(value));
        EXPECT_EQ(reports.last().error, "Condition \"!is_finite_literal(p_value)\" is true.");
        EXPECT_EQ(reports.last().file, "scene/resources/visual_shader.cpp");
        EXPECT_EQ(node->get_input_port_default_value(1), Variant(0.0));
    }
    Array values;
    for (const Variant &v : {Variant(0), Variant(2.5), Variant(1), Variant(Math_INF)}) {
        ASSERT_EQ(values.push_back(v), OK);
    }
    // The array gives port 0 the value 2.5 and port 1 an infinity. The loop goes on after the bad
    // pair, so the first value is stored and port 1 keeps its initial 0.0.
    ReportCounter reports;
    node->set_default_input_values(values);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_finite_literal(p_values[i + 1])\" is true. Continuing.");
    EXPECT_EQ(node->get_input_port_default_value(0), Variant(2.5));
    EXPECT_EQ(node->get_input_port_default_value(1), Variant(0.0));
}

TEST(VisualShaderNodeTest, BaseAnswersAndStoredProperties) {
    Ref<VisualShaderNodeGroupBase> node; // a class that keeps every base answer
    node.instance();
    EXPECT_EQ(node->get_input_port_default_value(7), Variant());
    EXPECT_EQ(node->get_input_port_default_hint(0), "");
    EXPECT_FALSE(node->is_port_separator(0));
    EXPECT_FALSE(node->is_show_prop_names());
    EXPECT_TRUE(node->get_editable_properties().empty());
    EXPECT_EQ(node->get_warning(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT), "");

    event_log().clear();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(node.ptr(), "changed", "changed");
    // The preview port is an editor choice that does not influence the shader text, so setting it
    // sends no "changed" signal and schedules no regeneration.
    node->set_output_port_for_preview(5); // not compared with the port count
    EXPECT_EQ(node->get_output_port_for_preview(), 5);
    EXPECT_TRUE(event_log().filtered("changed").empty());
    memdelete(logger);

    EXPECT_EQ(usage_of(node.ptr(), "output_port_for_preview"), uint32_t(PROPERTY_USAGE_DEFAULT));
    EXPECT_EQ(usage_of(node.ptr(), "default_input_values"), 0x100005u);

    // The count of an output port goes back to 0 on disconnection, and the port reads unconnected.
    node->set_output_port_connected(0, true);
    node->set_output_port_connected(0, false);
    EXPECT_FALSE(node->is_output_port_connected(0));

    Ref<VisualShaderNodeInput> input;
    input.instance();
    ASSERT_EQ(input->get_editable_properties().size(), 1);
    EXPECT_EQ(input->get_editable_properties()[0], StringName("input_name"));
    EXPECT_EQ(input->get_input_real_name(), ""); // no graph has given it a type and mode yet

    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNode> out = output_of(vs, VS::TYPE_FRAGMENT);
    std::vector<bool> separators;
    for (int i = 0; i < out->get_input_port_count(); i++) {
        separators.push_back(out->is_port_separator(i));
    }
    EXPECT_EQ(separators, std::vector<bool>({false, false, false, false})); // no Normal, Rim or Alpha Scissor port
    EXPECT_FALSE(output_of(vs, VS::TYPE_VERTEX)->is_port_separator(1)); // "Normal", outside the fragment graph
}

// -- Group ports ------------------------------------------------------------------------------------

Ref<VisualShaderNodeGroupBase> make_group(const char *p_inputs, const char *p_outputs = "") {
    // Port strings are lists of "id,type,name" entries separated by semicolons. The types used in
    // these tests are 0 for a scalar, 1 for a vector, 2 for a boolean, 3 for a transform and 4 for
    // a sampler. Reading happens inside set_inputs and set_outputs, so a ReportCounter made before
    // this call also counts the entries that are refused here.
    Ref<VisualShaderNodeGroupBase> group;
    group.instance();
    group->set_inputs(p_inputs);
    group->set_outputs(p_outputs);
    return group;
}

// "key:type:name" per input port, in key order.
std::string input_ports_of(const Ref<VisualShaderNodeGroupBase> &p_group) {
    std::string out;
    // Starts below zero so that a negative key would show up in the result too. The presence check
    // comes first because asking for the name or type of a missing port is reported as an error
    // and would disturb the counts in the tests.
    for (int key = -2; key < 32; key++) {
        if (p_group->has_input_port(key)) {
            out += std::to_string(key) + ":" + std::to_string(int(p_group->get_input_port_type(key))) + ":" +
                   text(p_group->get_input_port_name(key)) + " ";
        }
    }
    return out;
}

std::string twelve_ports(int p_count) {
    // Builds entries such as "4,1,p4;", with the type cycling through 0, 1 and 2. Going past ten
    // ports matters: if keys were ordered as text, 10 would come before 2, and the renumbering
    // tests would see the ports change places.
    std::string out;
    for (int i = 0; i < p_count; i++) {
        out += std::to_string(i) + "," + std::to_string(i % 3) + ",p" + std::to_string(i) + ";";
    }
    return out;
}

TEST(VisualShaderGroupTest, PortStringsAreReadByTheirWrittenIds) {
    // The closing semicolon is optional and an empty entry is skipped, so the three spellings give
    // the same ports. The text itself is returned as it was given and not brought into one form.
    for (const char *form : {"0,0,a;1,1,b;", "0,0,a;1,1,b", "0,0,a;;1,1,b;"}) {
        Ref<VisualShaderNodeGroupBase> group = make_group(form);
        EXPECT_EQ(input_ports_of(group), "0:0:a 1:1:b ") << form;
        EXPECT_EQ(group->get_inputs(), form);
    }

    ReportCounter reports;
    // The key is the written id 3 and not the position 0, so asking for port 0 fails. The free id
    // is 1 because it follows from the number of ports and not from the largest key.
    Ref<VisualShaderNodeGroupBase> keyed = make_group("3,1,x;");
    EXPECT_EQ(keyed->get_input_port_count(), 1);
    EXPECT_EQ(keyed->get_free_input_port_id(), 1);
    EXPECT_EQ(keyed->get_input_port_type(3), VisualShaderNode::PORT_TYPE_VECTOR);
    EXPECT_EQ(keyed->get_input_port_name(0), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"!input_ports.has(p_id)\" is true. Returned: \"\"");
    EXPECT_EQ(keyed->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(reports.reports()[1].error, "Condition \"!output_ports.has(p_id)\" is true. Returned: (PortType)0");
    // A name is checked against every port, whatever its key, and nothing is reported for it.
    EXPECT_FALSE(keyed->is_valid_port_name("x"));
    EXPECT_EQ(reports.count(), 2);

    // The same text again is not read again, even after the map was emptied.
    keyed->clear_input_ports();
    keyed->set_inputs("3,1,x;");
    EXPECT_EQ(keyed->get_input_port_count(), 0);

    // A malformed entry ends the reading; the text is kept whole.
    Ref<VisualShaderNodeGroupBase> cut = make_group("0,0,a;1,0;2,0,c;");
    EXPECT_EQ(input_ports_of(cut), "0:0:a ");
    EXPECT_EQ(cut->get_inputs(), "0,0,a;1,0;2,0,c;");
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[2].error, "Condition \"arr.size() != 3\" is true.");
    EXPECT_EQ(reports.reports()[2].function, "set_inputs");

    // A port type from a file outside the port types is refused; the other ports load.
    Ref<VisualShaderNodeGroupBase> typed = make_group("0,9,a;1,1,b;2,-1,c;");
    EXPECT_EQ(input_ports_of(typed), "1:1:b ");
    EXPECT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.reports()[3].error, "Condition \"type < 0 || type >= PORT_TYPE_MAX\" is true. Continuing.");
}

TEST(VisualShaderGroupTest, AddingAndRemovingRenumbersThePorts) {
    struct Case {
        const char *what;
        std::string before;
        std::function<void(VisualShaderNodeGroupBase *)> edit;
        std::string after;
    };
    // An edit changes the stored text and then numbers the ports again from 0. Inserting at 1
    // moves b from 1 to 2. Removing 0 from three ports moves the others down by one, and their
    // types and names travel with them. Even the refused negative id closes the gaps: the keys 3
    // and 5 become 0 and 1.
    const Case cases[] = {
        {"insert in front of port 1", "0,0,a;1,1,b;", [](VisualShaderNodeGroupBase *g) { g->add_input_port(1, 0, "c"); },
         "0,0,a;1,0,c;2,1,b;"},
        {"an id past the end appends", "0,0,a;1,1,b;",
         [](VisualShaderNodeGroupBase *g) { g->add_input_port(7, 2, "d"); }, "0,0,a;1,1,b;2,2,d;"},
        {"a negative id adds nothing but renumbers", "3,1,x;5,0,y;",
         [](VisualShaderNodeGroupBase *g) { g->add_input_port(-1, 0, "e"); }, "0,1,x;1,0,y;"},
        {"remove the middle", "0,2,a;1,0,b;2,0,c;", [](VisualShaderNodeGroupBase *g) { g->remove_input_port(1); },
         "0,2,a;1,0,c;"},
        {"remove the first", "0,0,a;1,1,b;2,0,c;", [](VisualShaderNodeGroupBase *g) { g->remove_input_port(0); },
         "0,1,b;1,0,c;"},
        {"remove from twelve", twelve_ports(12), [](VisualShaderNodeGroupBase *g) { g->remove_input_port(0); },
         "0,1,p1;1,2,p2;2,0,p3;3,1,p4;4,2,p5;5,0,p6;6,1,p7;7,2,p8;8,0,p9;9,1,p10;10,2,p11;"},
        {"insert into eleven", twelve_ports(11), [](VisualShaderNodeGroupBase *g) { g->add_input_port(5, 1, "n"); },
         "0,0,p0;1,1,p1;2,2,p2;3,0,p3;4,1,p4;5,1,n;6,2,p5;7,0,p6;8,1,p7;9,2,p8;10,0,p9;11,1,p10;"},
        {"retype", "0,0,a;1,1,b;", [](VisualShaderNodeGroupBase *g) { g->set_input_port_type(1, 3); },
         "0,0,a;1,3,b;"},
        {"rename", "0,0,a;1,1,b;", [](VisualShaderNodeGroupBase *g) { g->set_input_port_name(0, "_x2"); },
         "0,0,_x2;1,1,b;"},
    };
    for (const Case &c : cases) {
        Ref<VisualShaderNodeGroupBase> group = make_group(c.before.c_str());
        ReportCounter reports;
        c.edit(group.ptr());
        EXPECT_EQ(reports.count(), 0) << c.what;
        EXPECT_EQ(text(group->get_inputs()), c.after) << c.what;
        // After an edit the keys are the positions, and the ports are those of the text.
        Ref<VisualShaderNodeGroupBase> reread = make_group(c.after.c_str());
        // The text and the map are two records of the same ports. Reading the expected text into a
        // new node and comparing the ports shows that the edit has updated both.
        EXPECT_EQ(input_ports_of(group), input_ports_of(reread)) << c.what;
    }
}

TEST(VisualShaderGroupTest, EditsRefuseBadPortsAndNamesAndChangeNothing) {
    Ref<VisualShaderNodeGroupBase> group = make_group("0,0,a;1,1,b;", "0,2,c;");
    // The eleven calls below give ten reports, since setting a port to the type it already has is
    // silent. The list of expected errors follows the order of the calls.
    ReportCounter reports;
    group->set_input_port_type(0, 5);
    group->set_input_port_type(4, 0);
    group->set_input_port_type(0, 0); // its own type: nothing, silently
    group->remove_output_port(3);
    group->add_input_port(0, 7, "t");      // no such port type
    group->add_output_port(0, 0, "x;1,0"); // would break the port string
    // The reasons differ: "2x" starts with a digit, "a" belongs to another input, "c" belongs to
    // an output, "b" is taken by the port itself, and the last is empty. Inputs and outputs thus
    // share one set of names, as they must when both are replaced in the same expression text.
    for (const char *name : {"2x", "a", "c", "b", ""}) {
        group->set_input_port_name(1, name); // "b" is its own name
    }
    EXPECT_EQ(group->get_inputs(), "0,0,a;1,1,b;");
    EXPECT_EQ(group->get_outputs(), "0,2,c;");
    const std::vector<std::string> expected = {
        "Condition \"p_type < 0 || p_type >= PORT_TYPE_MAX\" is true.",
        "Condition \"!has_input_port(p_id)\" is true.",
        "Condition \"!has_output_port(p_id)\" is true.",
        "Condition \"p_type < 0 || p_type >= PORT_TYPE_MAX\" is true.",
        "Condition \"!fits_port_string(p_name)\" is true.",
        "Condition \"!is_valid_port_name(p_name)\" is true.",
        "Condition \"!is_valid_port_name(p_name)\" is true.",
        "Condition \"!is_valid_port_name(p_name)\" is true.",
        "Condition \"!is_valid_port_name(p_name)\" is true.",
        "Condition \"!is_valid_port_name(p_name)\" is true.",
    };
    ASSERT_EQ(reports.count(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(reports.reports()[i].error, expected[i]) << i;
    }
    EXPECT_TRUE(group->is_valid_port_name("_x2"));
}

TEST(VisualShaderGroupTest, EditsRebuildBothSidesFromTheirStrings) {
    // The outputs are read again on an input edit, after clear_output_ports too...
    Ref<VisualShaderNodeGroupBase> group = make_group("0,0,a;", "0,1,v;1,0,s;");
    group->clear_output_ports();
    EXPECT_EQ(group->get_output_port_count(), 0);
    // clear_output_ports has emptied the map but not the output string. An edit on the input side
    // rebuilds both maps from their strings, so the two outputs return.
    group->set_input_port_type(0, 2);
    EXPECT_EQ(group->get_output_port_count(), 2);
    EXPECT_EQ(group->get_output_port_name(1), "s");

    // ...but a malformed input entry stops the rebuild before the outputs.
    Ref<VisualShaderNodeGroupBase> broken = make_group("0,0,a;x;", "0,1,v;");
    ReportCounter reports;
    // The new port is written into the output string first. The rebuild then empties the maps and
    // stops at the malformed input entry "x", so the string lists two outputs while the map has
    // none. The report from reading that entry the first time is not counted, because the counter
    // was made after the node.
    broken->add_output_port(1, 0, "w");
    EXPECT_EQ(broken->get_outputs(), "0,1,v;1,0,w;");
    EXPECT_EQ(broken->get_output_port_count(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].function, "_apply_port_changes");
}

TEST(VisualShaderGroupTest, PortStringsTravelWithTheGraph) {
    Ref<VisualShader> vs = make_shader();
    Ref<VisualShaderNodeGroupBase> group = make_group("", "");
    vs->add_node(VS::TYPE_FRAGMENT, group, Vector2(), 2);
    // The ports are edited after the node has joined the graph. The shader's property path leads
    // to the node itself, so reading it shows these edits, and writing it below changes the ports
    // of the same object.
    group->add_input_port(0, VisualShaderNode::PORT_TYPE_VECTOR, "uv");
    group->add_output_port(0, VisualShaderNode::PORT_TYPE_SCALAR, "out");
    EXPECT_EQ(vs->get("nodes/fragment/2/input_ports"), Variant("0,1,uv;"));
    EXPECT_EQ(vs->get("nodes/fragment/2/output_ports"), Variant("0,0,out;"));
    vs->set("nodes/fragment/2/input_ports", "0,0,a;1,3,m;");
    EXPECT_EQ(group->get_input_port_type(1), VisualShaderNode::PORT_TYPE_TRANSFORM);
}

// -- Expressions ------------------------------------------------------------------------------------

String expression_code(const char *p_text, const char *p_inputs, const char *p_outputs,
                       const std::vector<String> &p_input_vars, const std::vector<String> &p_output_vars) {
    // Runs the generation of a single expression without a graph. The two vectors play the part of
    // the variable names a graph would supply, so they must hold one name for each port, indexed
    // by port id.
    Ref<VisualShaderNodeExpression> node;
    node.instance();
    node->set_inputs(p_inputs);
    node->set_outputs(p_outputs);
    node->set_expression(String::utf8(p_text));
    const String code = node->generate_code(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 5, p_input_vars.data(),
                                            p_output_vars.data());
    EXPECT_EQ(node->get_expression(), String::utf8(p_text)); // the stored text is never changed
    return code;
}

TEST(VisualShaderExpressionTest, TheTextIsWrappedInABlock) {
    // The braces keep what the text declares local to the block, so two expressions in one
    // function can use the same names. Each line of the text is indented by two tabs. An empty
    // text therefore leaves a line with nothing but tabs, as does a newline at its end.
    EXPECT_EQ(expression_code("", "", "", {}, {}), "\t{\n\t\t\n\t}\n");
    EXPECT_EQ(expression_code("x = 1.0;\ny = 2.0;", "", "", {}, {}), "\t{\n\t\tx = 1.0;\n\t\ty = 2.0;\n\t}\n");
    EXPECT_EQ(expression_code("x = 1.0;\n", "", "", {}, {}), "\t{\n\t\tx = 1.0;\n\t\t\n\t}\n");
    // Initialisers in port order; a sampler has none.
    EXPECT_EQ(expression_code("", "", "0,1,v;1,4,s;2,2,b;3,3,m;4,0,f;", {}, {"V", "S", "B", "M", "F"}),
              "\tV = vec3(0.0, 0.0, 0.0);\n\tB = false;\n\tM = mat4(1.0);\n\tF = 0.0;\n\t{\n\t\t\n\t}\n");
}

TEST(VisualShaderExpressionTest, PortNamesAreReplacedOnlyBetweenSymbols) {
    struct Case {
        const char *given;
        const char *written;
    };
    // A name is replaced if the characters on both sides belong to a fixed set of separators.
    // Spaces, brackets, the dot, the semicolon and operators such as + and * are in it; "<", "?",
    // ":" and "%" are not, so "a<1" is left alone while "a * b" is replaced. Letters, digits and
    // underscores do not separate, which protects names such as ab, a2 and _a.
    const Case cases[] = {
        {"c = (a);", "c = (IN);"}, {"c = a.x;", "c = IN.x;"}, {"c = v[a];", "c = v[IN];"},
        {"c = -a;", "c = -IN;"},   {"c = !a;", "c = !IN;"},   {"c = a+1;", "c = IN+1;"},
        {"c = a;", "c = IN;"},     {"a;", "IN;"},             // the start reads as following a tab
        {"c = ab;", "c = ab;"},    {"c = a2;", "c = a2;"},    {"c = _a;", "c = _a;"},
        {"c = a<1;", "c = a<1;"},  {"c = x?a:b;", "c = x?a:b;"}, {"c = a%2;", "c = a%2;"},
        {"c = a", "c = a"},        // nothing follows it
        {"c = a\nd", "c = IN\n\t\td"},
        {"c = f(a,a,a);", "c = f(IN,IN,IN);"}, // neighbours sharing a separator
        {"c = a*a-a;", "c = IN*IN-IN;"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(expression_code(c.given, "0,0,a;", "", {"IN"}, {}),
                  "\t{\n\t\t" + String(c.written) + "\n\t}\n")
            << c.given;
    }
}

TEST(VisualShaderExpressionTest, AnExpressionInTheGraph) {
    Ref<VisualShader> vs = make_shader();
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 2);
    vs->add_node(VS::TYPE_FRAGMENT, make_input("time"), Vector2(), 3);
    Ref<VisualShaderNodeExpression> expression;
    expression.instance();
    // Traced through the graph, a is fed by node 2 and becomes n_out2p0, b is fed by node 3 and
    // becomes n_out3p0, and c is the node's own output n_out5p0. That variable is declared by the
    // graph without a value and then set to 0.0 by the node before its block.
    expression->set_inputs("0,0,a;1,0,b;");
    expression->set_outputs("0,0,c;");
    expression->set_expression("c = a * b;");
    vs->add_node(VS::TYPE_FRAGMENT, expression, Vector2(), 5);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 5, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 5, 1), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 5, 0, 0, 1), OK);
    EXPECT_NE(vs->get_code().find("\nvoid fragment() {\n"
                                  "// Input:2\n\tfloat n_out2p0 = TIME;\n\n"
                                  "// Input:3\n\tfloat n_out3p0 = TIME;\n\n"
                                  "// Expression:5\n\tfloat n_out5p0;\n"
                                  "\tn_out5p0 = 0.0;\n\t{\n\t\tn_out5p0 = n_out2p0 * n_out3p0;\n\t}\n\n"
                                  "// Output:0\n\tALPHA = n_out5p0;\n\n}\n"),
              -1)
        << vs->get_code().utf8().get_data();

    Ref<VisualShaderNodeGlobalExpression> global;
    global.instance();
    global->set_expression("float f() { return 1.0; }");
    EXPECT_EQ(global->generate_global(Shader::MODE_SPATIAL, VS::TYPE_VERTEX, -1), "float f() { return 1.0; }");
}

// -- Uniform references -----------------------------------------------------------------------------

// The registry is process-wide: each test starts and ends with it empty.
class VisualShaderUniformRefTest : public ::testing::Test {
protected:
    void SetUp() override { VisualShaderNodeUniformRef::clear_uniforms(); }
    void TearDown() override { VisualShaderNodeUniformRef::clear_uniforms(); }

    // A null name leaves the reference as it was created, with nothing chosen. A given name is
    // looked up in the registry at once, so the uniform has to be recorded before this call if its
    // kind is to be found.
    static Ref<VisualShaderNodeUniformRef> make_ref(const char *p_name) {
        Ref<VisualShaderNodeUniformRef> ref;
        ref.instance();
        if (p_name) {
            ref->set_uniform_name(p_name);
        }
        return ref;
    }
    static String code_of(const Ref<VisualShaderNodeUniformRef> &p_ref) {
        // Two names are supplied because a colour writes two outputs, rgb and alpha. The other
        // kinds write to the first or to none.
        const String outputs[2] = {"OUT0", "OUT1"};
        return p_ref->generate_code(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 2, nullptr, outputs);
    }
};

TEST_F(VisualShaderUniformRefTest, TheRegistryGivesTheKind) {
    using U = VisualShaderNodeUniformRef;
    Ref<U> fresh = make_ref(nullptr);
    EXPECT_EQ(fresh->get_uniform_name(), "[None]");
    EXPECT_EQ(fresh->get_output_port_count(), 1);
    EXPECT_EQ(fresh->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(fresh->get_output_port_name(0), "");
    EXPECT_EQ(code_of(fresh), "\tOUT0 = 0.0f;\n");
    ASSERT_EQ(fresh->get_editable_properties().size(), 1);
    EXPECT_EQ(fresh->get_editable_properties()[0], StringName("uniform_name"));

    EXPECT_EQ(code_of(make_ref("tint")), "\tOUT0 = tint;\n"); // unknown: a scalar

    U::add_uniform("tint", U::UNIFORM_TYPE_COLOR);
    U::add_uniform("tex", U::UNIFORM_TYPE_SAMPLER);
    U::add_uniform("flag", U::UNIFORM_TYPE_SCALAR);
    U::add_uniform("flag", U::UNIFORM_TYPE_BOOLEAN); // a name recorded again takes the new kind
    Ref<U> tint = make_ref("tint");
    EXPECT_EQ(tint->get_output_port_count(), 2);
    EXPECT_EQ(tint->get_output_port_name(0), "rgb");
    EXPECT_EQ(tint->get_output_port_type(0), VisualShaderNode::PORT_TYPE_VECTOR);
    EXPECT_EQ(tint->get_output_port_name(1), "alpha");
    EXPECT_EQ(tint->get_output_port_type(1), VisualShaderNode::PORT_TYPE_SCALAR);
    // Port 2 lies past the two outputs of a colour. The answers are an empty name and the scalar
    // type.
    EXPECT_EQ(tint->get_output_port_name(2), "");
    EXPECT_EQ(tint->get_output_port_type(2), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(code_of(tint), "\tOUT0 = tint.rgb;\n\tOUT1 = tint.a;\n");

    Ref<U> tex = make_ref("tex");
    EXPECT_EQ(tex->get_output_port_count(), 1);
    EXPECT_EQ(tex->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SAMPLER);
    // A sampler cannot be held in a local variable of the shader language, so no assignment is
    // written for it.
    EXPECT_EQ(code_of(tex), "");
    EXPECT_EQ(make_ref("flag")->get_output_port_type(0), VisualShaderNode::PORT_TYPE_BOOLEAN);

    // Back to nothing chosen: a scalar again, announced.
    event_log().clear();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(tint.ptr(), "changed", "changed");
    tint->set_uniform_name("[None]");
    EXPECT_EQ(event_log().filtered("changed").size(), 1u);
    memdelete(logger);
    EXPECT_EQ(tint->get_output_port_count(), 1);
    EXPECT_EQ(code_of(tint), "\tOUT0 = 0.0f;\n");

    // A reference resolves when its name is set, not later.
    Ref<U> early = make_ref("later");
    // Recording a uniform does not reach the references that already exist. In a graph they are
    // resolved again when the uniform's node is added, as the file test above shows, but this
    // reference belongs to no graph.
    U::add_uniform("later", U::UNIFORM_TYPE_VECTOR);
    EXPECT_EQ(early->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
}

// -- Bindings ---------------------------------------------------------------------------------------

TEST(VisualShaderBindingsTest, EnumArgumentsAndResultsAreDescribed) {
    struct Case {
        const char *cls;
        const char *method;
        int argument; // -1: the result
        Variant::Type type;
        const char *class_name;
        uint32_t usage;
    };
    // Enumerations travel as integers, so the class name and the usage value are what set them
    // apart from plain integers such as argument 4 of connect_nodes. The methods are looked up by
    // bound name, which can differ from the C++ one: get_node_connections is _get_node_connections
    // in the class.
    const Case cases[] = {
        {"VisualShader", "add_node", 0, Variant::INT, "VisualShader.Type", 0x40007},
        {"VisualShader", "set_mode", 0, Variant::INT, "Shader.Mode", 0x40007},
        {"VisualShader", "connect_nodes", -1, Variant::INT, "Error", 0x40007},
        {"VisualShader", "connect_nodes", 4, Variant::INT, "", 7},
        {"VisualShader", "get_node_list", -1, Variant::POOL_INT_ARRAY, "", 7},
        {"VisualShader", "get_node_connections", -1, Variant::ARRAY, "", 7},
        {"VisualShader", "_input_type_changed", 0, Variant::INT, "VisualShader.Type", 0x40007},
        {"VisualShaderNodeGroupBase", "add_input_port", 2, Variant::STRING, "", 7},
        {"VisualShaderNodeGroupBase", "is_valid_port_name", -1, Variant::BOOL, "", 7},
    };
    for (const Case &c : cases) {
        MethodBind *bind = ClassDB::get_method(c.cls, c.method);
        // Has to be an ASSERT, since the next line calls through the pointer and a missing method
        // would end the run instead of failing this test.
        ASSERT_NE(bind, nullptr) << c.cls << "." << c.method;
        const PropertyInfo info = c.argument < 0 ? bind->get_return_info() : bind->get_argument_info(c.argument);
        EXPECT_EQ(info.type, c.type) << c.method;
        EXPECT_EQ(info.class_name, StringName(c.class_name)) << c.method;
        EXPECT_EQ(info.usage, c.usage) << c.method;
        EXPECT_EQ(bind->get_default_argument_count(), 0) << c.method;
    }
    const PropertyInfo node_arg = ClassDB::get_method("VisualShader", "add_node")->get_argument_info(1);
    EXPECT_EQ(node_arg.type, Variant::OBJECT);
    EXPECT_EQ(node_arg.hint, PROPERTY_HINT_RESOURCE_TYPE);
    EXPECT_EQ(node_arg.hint_string, "VisualShaderNode");
    Ref<VisualShaderNodeCustom> custom;
    custom.instance();
    EXPECT_EQ(usage_of(custom.ptr(), "initialized"), 0x100005u);
}

TEST(VisualShaderBindingsTest, EachSignatureHasItsTemplateClass) {
    auto bind = [](const char *p_class, const char *p_method) { return ClassDB::get_method(p_class, p_method); };
    using Type = VisualShader::Type;
    // The cast succeeds only if the binding was made with exactly this template class, so a
    // changed argument type or a lost const shows up as a null pointer. In these class names the
    // digit is the number of arguments, R marks a result and C a const method. The extra
    // parentheses keep the commas of the template arguments from splitting the macro's arguments.
    EXPECT_NE((dynamic_cast<MethodBind4<Type, const Ref<VisualShaderNode> &, const Vector2 &, int> *>(
                  bind("VisualShader", "add_node"))),
              nullptr);
    EXPECT_NE((dynamic_cast<MethodBind2RC<Ref<VisualShaderNode>, Type, int> *>(bind("VisualShader", "get_node"))),
              nullptr);
    EXPECT_NE((dynamic_cast<MethodBind3<Type, int, const Vector2 &> *>(bind("VisualShader", "set_node_position"))),
              nullptr);
    EXPECT_NE((dynamic_cast<MethodBind1RC<Vector<int>, Type> *>(bind("VisualShader", "get_node_list"))), nullptr);
    EXPECT_NE((dynamic_cast<MethodBind1RC<int, Type> *>(bind("VisualShader", "get_valid_node_id"))), nullptr);
    for (const char *method : {"remove_node", "_input_type_changed"}) {
        EXPECT_NE((dynamic_cast<MethodBind2<Type, int> *>(bind("VisualShader", method))), nullptr) << method;
    }
    for (const char *method : {"is_node_connection", "can_connect_nodes"}) {
        EXPECT_NE((dynamic_cast<MethodBind5RC<bool, Type, int, int, int, int> *>(bind("VisualShader", method))),
                  nullptr)
            << method;
    }
    EXPECT_NE((dynamic_cast<MethodBind5R<Error, Type, int, int, int, int> *>(bind("VisualShader", "connect_nodes"))),
              nullptr);
    for (const char *method : {"disconnect_nodes", "connect_nodes_forced"}) {
        EXPECT_NE((dynamic_cast<MethodBind5<Type, int, int, int, int> *>(bind("VisualShader", method))), nullptr)
            << method;
    }
    EXPECT_NE((dynamic_cast<MethodBind1RC<Array, Type> *>(bind("VisualShader", "get_node_connections"))), nullptr);
    EXPECT_NE((dynamic_cast<MethodBind1<Shader::Mode> *>(bind("VisualShader", "set_mode"))), nullptr);
    for (const char *method : {"add_input_port", "add_output_port"}) {
        EXPECT_NE((dynamic_cast<MethodBind3<int, int, const String &> *>(bind("VisualShaderNodeGroupBase", method))),
                  nullptr)
            << method;
    }
    EXPECT_NE((dynamic_cast<MethodBind1RC<bool, const String &> *>(
                  bind("VisualShaderNodeGroupBase", "is_valid_port_name"))),
              nullptr);
}

// The graph queries as scripts reach them through both bound names, and the port types of a custom
// node whose lists were never filled: a bad argument is reported once under the member's own name
// and answered with the fallback, and nothing is emitted.
TEST(VisualShaderBindingsTest, GraphQueriesAndCustomPortTypesAnswerWithTheirFallbacks) {
    Ref<VisualShader> vs = make_shader();
    vs->add_node(VS::TYPE_LIGHT, make_input("time"), Vector2(), 2);
    vs->add_node(VS::TYPE_LIGHT, make_input("time"), Vector2(), 7);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_LIGHT, 2, 0, 0, 0), OK);
    (void)vs->get_code();

    const char *const bad_type = "Index p_type = 3 is out of bounds (TYPE_MAX = 3).";
    const char *const negative_type = "Index p_type = -1 is out of bounds (TYPE_MAX = 3).";
    struct Case {
        const char *method;
        std::vector<int> args;
        Variant result;
        const char *report; // empty: none
        const char *function;
    };
    const Case cases[] = {
        {"get_valid_node_id", {VS::TYPE_VERTEX}, 2, "", ""},
        {"get_valid_node_id", {VS::TYPE_LIGHT}, 8, "", ""},
        {"get_valid_node_id", {3}, -1, bad_type, "get_valid_node_id"},
        {"get_valid_node_id", {-1}, -1, negative_type, "get_valid_node_id"},
        {"is_node_connection", {VS::TYPE_LIGHT, 2, 0, 0, 0}, true, "", ""},
        {"can_connect_nodes", {VS::TYPE_LIGHT, 2, 0, 0, 0}, true, "", ""},
        {"is_node_connection", {VS::TYPE_LIGHT, 0, 0, 2, 0}, false, "", ""}, // the ends exchanged
        {"can_connect_nodes", {VS::TYPE_LIGHT, 2, 0, 0, 1}, false, "", ""},
        {"is_node_connection", {VS::TYPE_VERTEX, 2, 0, 0, 0}, false, "", ""},
        {"is_node_connection", {3, 2, 0, 0, 0}, false, bad_type, "is_node_connection"},
        {"can_connect_nodes", {-1, 2, 0, 0, 0}, false, negative_type, "is_node_connection"},
    };
    SignalLogger logger;
    logger.watch(vs.ptr(), "changed", "changed");
    event_log().clear();
    for (const Case &c : cases) {
        // The call takes an array of pointers to Variants. The values are completed before the
        // addresses are taken, because a vector that grows may move its elements and leave the
        // pointers dangling.
        std::vector<Variant> values(c.args.begin(), c.args.end());
        std::vector<const Variant *> args;
        for (const Variant &v : values) {
            args.push_back(&v);
        }
        const std::string what = std::string(c.method) + " " + std::to_string(c.args[0]);
        ReportCounter reports;
        Variant::CallError error;
        const Variant result =
            ClassDB::get_method("VisualShader", c.method)->call(vs.ptr(), args.data(), int(args.size()), error);
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << what;
        EXPECT_EQ(result, c.result) << what;
        // An empty report string in a row means that none is expected, so the first character
        // decides which check applies.
        if (*c.report) {
            ASSERT_EQ(reports.count(), 1) << what;
            EXPECT_EQ(reports.last().error, c.report) << what;
            EXPECT_EQ(reports.last().function, c.function) << what;
        } else {
            EXPECT_EQ(reports.count(), 0) << what;
        }
    }
    EXPECT_TRUE(event_log().filtered("changed").empty());
    // The text was brought up to date before the table ran, so a clean shader here shows that
    // neither the queries nor the refused arguments scheduled a regeneration.
    EXPECT_FALSE(vs->is_dirty());
    // The logger lives on the stack and goes away before the shader, which was declared earlier.
    // The link is therefore removed by hand while both still exist.
    vs->disconnect("changed", &logger, "on0");

    Ref<VisualShaderNodeCustom> custom;
    custom.instance();
    for (int port : {-1, 0}) {
        ReportCounter reports;
        EXPECT_EQ(custom->get_input_port_type(port), VisualShaderNode::PORT_TYPE_SCALAR);
        EXPECT_EQ(custom->get_output_port_type(port), VisualShaderNode::PORT_TYPE_SCALAR);
        ASSERT_EQ(reports.count(), 2);
        const std::string index = "Index p_port = " + std::to_string(port) + " is out of bounds (";
        EXPECT_EQ(reports.reports()[0].error, index + "input_ports.size() = 0).");
        EXPECT_EQ(reports.reports()[0].function, "get_input_port_type");
        EXPECT_EQ(reports.reports()[1].error, index + "output_ports.size() = 0).");
        EXPECT_EQ(reports.reports()[1].function, "get_output_port_type");
    }
}

TEST(VisualShaderBindingsTest, PointerCallsWriteTheirNativeForms) {
    Ref<VisualShader> vs = make_shader();
    // The nodes are added as 4 and then 2, and the list below must still come back as 0, 2, 4,
    // since ids are listed in ascending order and not in the order of insertion.
    vs->add_node(VS::TYPE_LIGHT, make_input("time"), Vector2(), 4);
    vs->add_node(VS::TYPE_LIGHT, make_input("time"), Vector2(), 2);

    const int32_t type = VS::TYPE_LIGHT; // an enumeration travels as 32 bits
    const void *args[1] = {&type};
    // The C++ method returns a Vector<int>, but its pointer-call form is a PoolIntArray, so the
    // caller has to provide a slot of that type.
    PoolIntArray ids;
    ClassDB::get_method("VisualShader", "get_node_list")->ptrcall(vs.ptr(), args, &ids);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], 4);

    const int32_t bad_type = 3;
    const void *bad_args[1] = {&bad_type};
    // Both halves of the slot start with a pattern that is not -1. If the call wrote just 32 bits,
    // the other half would keep its old bits and the comparison with -1 would fail.
    int64_t id = 0x1234567812345678;
    ReportCounter reports;
    ClassDB::get_method("VisualShader", "get_valid_node_id")->ptrcall(vs.ptr(), bad_args, &id);
    EXPECT_EQ(id, -1); // NODE_ID_INVALID over the whole slot
    EXPECT_EQ(reports.count(), 1);

    // A call short of arguments fills them with nil conversions, and is no error.
    Variant::CallError error;
    // With no arguments given, the missing graph type becomes nil and converts to 0, the vertex
    // graph. That graph holds just its output node and answers 2, while the light graph filled
    // above would have answered 5.
    const Variant result = ClassDB::get_method("VisualShader", "get_valid_node_id")->call(vs.ptr(), nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_EQ(result, Variant(2)); // the vertex graph
}

} // namespace
