// Visual shader nodes defined by VXScript classes extending VisualShaderNodeCustom: the script
// answers the node's caption, ports and code, and the graph writes them into the shader.
#include "scene/resources/visual_shader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using VS = VisualShader;

// Adds to the script runtime what a visual shader needs: a message queue, a visual server and the
// registered node classes. The queue and the server are process-wide singletons, so the fixture
// creates one only if it is absent and keeps a pointer only to what it created; TearDown relies on
// a null pointer meaning that the object belongs to someone else.
class VisualShaderCustomNodeTest : public VXScriptRuntimeTest {
protected:
    MessageQueue *owned_queue = nullptr;
    VisualServerRaster *visual_server = nullptr; // a shader holds a server shader

    void SetUp() override {
        VXScriptRuntimeTest::SetUp();
        if (!MessageQueue::get_singleton()) {
            owned_queue = memnew(MessageQueue);
        }
        if (!VisualServer::get_singleton()) {
            // The dummy rasterizer is made current before the server is constructed, so that the
            // server is built on it and needs no graphics device.
            RasterizerDummy::make_current();
            visual_server = memnew(VisualServerRaster);
            visual_server->init();
        }
        // The test scripts name VisualShaderNodeCustom in their extends line, so the class has to
        // be known to ClassDB before the first of them compiles.
        ClassDB::register_class<VisualShader>();
        ClassDB::register_class<VisualShaderNodeCustom>();
        ClassDB::register_class<VisualShaderNodeInput>();
    }
    void TearDown() override {
        // Deferred calls are run while the server and the script runtime still exist. The queue is
        // reached through the singleton because owned_queue is null when another queue was already
        // there.
        MessageQueue::get_singleton()->flush();
        if (visual_server) {
            visual_server->finish();
            memdelete(visual_server);
        }
        if (owned_queue) {
            memdelete(owned_queue);
        }
        // The base fixture goes last, mirroring SetUp, where it came first.
        VXScriptRuntimeTest::TearDown();
    }

    // A custom node running p_source, its script saved under p_path (the key its globals go by).
    static Ref<VisualShaderNodeCustom> make_node(const char *p_source, const char *p_path = nullptr) {
        Ref<VXScript> script = compile(p_source);
        EXPECT_TRUE(script.is_valid());
        // A failed compile has already been recorded by the EXPECT above; the null node lets the
        // calling test stop on its own validity check instead of using a node without a script.
        if (script.is_null()) {
            return Ref<VisualShaderNodeCustom>();
        }
        if (p_path) {
            script->set_path(p_path);
        }
        Ref<VisualShaderNodeCustom> node;
        node.instance();
        node->set_script(Variant(script.ptr()));
        return node;
    }

    // Calls the generator directly, without a graph, as node 3 of a spatial fragment shader. Only
    // the data pointers are passed on, so the vectors' lengths are lost and the caller must supply
    // an entry for each port the script reads.
    static String code_of(const Ref<VisualShaderNodeCustom> &p_node, const std::vector<String> &p_inputs,
                          const std::vector<String> &p_outputs) {
        return p_node->generate_code(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 3, p_inputs.data(), p_outputs.data());
    }
};

// A node named p_name: one scalar input "amount", one vector output "result", a uniform of its
// own in the global code.
std::string fog_like(const std::string &p_name) {
    // Port type 0 is a scalar and 1 a vector. The name goes into both the caption and the uniform,
    // which tells the output of two such scripts apart, and the mode is written into a shader
    // comment so that the test can see which value reached the script.
    return "extends VisualShaderNodeCustom\n"
           "func _get_name():\n    return \"" + p_name + "\"\n"
           "func _get_input_port_count():\n    return 1\n"
           "func _get_input_port_name(i):\n    return \"amount\"\n"
           "func _get_input_port_type(i):\n    return 0\n"
           "func _get_output_port_count():\n    return 1\n"
           "func _get_output_port_name(i):\n    return \"result\"\n"
           "func _get_output_port_type(i):\n    return 1\n"
           "func _get_global_code(mode):\n    return \"uniform float " + p_name + "_density; // \" + str(mode)\n"
           "func _get_code(inputs, outputs, mode, type):\n"
           "    return outputs[0] + \" = vec3(\" + inputs[0] + \");\\n\"\n";
}

TEST_F(VisualShaderCustomNodeTest, ScriptAnswersBecomeTheNodesCode) {
    Ref<VisualShader> vs;
    vs.instance();
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    Ref<VisualShaderNodeInput> time;
    time.instance();
    time->set_input_name("time");
    // Node ids are chosen by the caller. Id 0 is the graph's output node, which the connections
    // below use without adding it.
    vs->add_node(VS::TYPE_FRAGMENT, time, Vector2(), 2);
    Ref<VisualShaderNodeCustom> fog = make_node(fog_like("Fog").c_str(), "res://fog.vx");
    ASSERT_TRUE(fog.is_valid());
    EXPECT_EQ(fog->get_input_port_count(), 0); // read when a graph adds it
    vs->add_node(VS::TYPE_FRAGMENT, fog, Vector2(), 3);
    ASSERT_EQ(fog->get_input_port_count(), 1);
    EXPECT_EQ(fog->get_input_port_name(0), "amount");
    EXPECT_EQ(fog->get_output_port_name(0), "result");
    EXPECT_EQ(fog->get_output_port_type(0), VisualShaderNode::PORT_TYPE_VECTOR);
    EXPECT_EQ(fog->get_caption(), "Fog");
    // The arguments after the graph type are source node, source port, target node and target
    // port: the time input feeds the fog's "amount", then the fog's "result" feeds port 0 of the
    // output node.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 3, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), OK);

    // A second node of the fog script shares its globals; a node of another script brings its own.
    Ref<VisualShaderNodeCustom> fog2;
    fog2.instance();
    fog2->set_script(fog->get_script());
    // Ids count per graph type, so 2 is free in the light graph although the fragment graph
    // already uses it. The input of this node is left unconnected on purpose.
    vs->add_node(VS::TYPE_LIGHT, fog2, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_LIGHT, 2, 0, 0, 0), OK);
    Ref<VisualShaderNodeCustom> haze = make_node(fog_like("Haze").c_str(), "res://haze.vx");
    ASSERT_TRUE(haze.is_valid());
    vs->add_node(VS::TYPE_VERTEX, haze, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_VERTEX, 2, 0, 0, 0), OK);

    // The vertex graph is written first, which puts Haze's globals ahead of Fog's, and Fog's
    // appear once although two graphs use the script. Variables are named after node and port, so
    // node 3's port 0 is n_out3p0. An unconnected input reaches the script as empty text, hence
    // "vec3()" for Haze and for the fog in the light graph.
    EXPECT_EQ(vs->get_code(), String("shader_type canvas_item;\n\n\n"
                                     "// Haze\nuniform float Haze_density; // 1\n"
                                     "// Fog\nuniform float Fog_density; // 1\n"
                                     "\nvoid vertex() {\n"
                                     "// Haze:2\n\tvec3 n_out2p0;\n\t{\n\t\tn_out2p0 = vec3();\n\t}\n\n"
                                     "// Output:0\n\tVERTEX = n_out2p0.xy;\n\n}\n"
                                     "\nvoid fragment() {\n"
                                     "// Input:2\n\tfloat n_out2p0 = TIME;\n\n"
                                     "// Fog:3\n\tvec3 n_out3p0;\n\t{\n\t\tn_out3p0 = vec3(n_out2p0);\n\t}\n\n"
                                     "// Output:0\n\tCOLOR.rgb = n_out3p0;\n\n}\n"
                                     "\nvoid light() {\n"
                                     "// Fog:2\n\tvec3 n_out2p0;\n\t{\n\t\tn_out2p0 = vec3();\n\t}\n\n"
                                     "// Output:0\n\tLIGHT.rgb = n_out2p0;\n\n}\n"))
        << vs->get_code().utf8().get_data();
}

// The script edits the graph from inside _get_code, so the generator has to cope with connections
// and nodes vanishing between two of its steps.
TEST_F(VisualShaderCustomNodeTest, AScriptEditingTheGraphWhileItIsWritten) {
    // The node's code removes the connection being written and another node.
    Ref<VisualShaderNodeCustom> editor = make_node("extends VisualShaderNodeCustom\n"
                                                   "var shader\n"
                                                   "func _get_output_port_count():\n    return 1\n"
                                                   "func _get_code(inputs, outputs, mode, type):\n"
                                                   "    shader.disconnect_nodes(1, 3, 0, 0, 1)\n"
                                                   "    shader.remove_node(1, 2)\n"
                                                   "    return outputs[0] + \" = 1.0;\"\n");
    ASSERT_TRUE(editor.is_valid());
    Ref<VisualShader> vs;
    vs.instance();
    Ref<VisualShaderNodeInput> time;
    time.instance();
    time->set_input_name("time");
    vs->add_node(VS::TYPE_FRAGMENT, time, Vector2(), 2);
    vs->add_node(VS::TYPE_FRAGMENT, editor, Vector2(), 3);
    // The target ports fix the order: the output node's port 1 leads to the editor and port 2 to
    // the time node. The editor's code therefore runs first and has removed node 2 by the time
    // port 2 is looked at.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 2), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 1), OK);
    editor->set("shader", Variant(vs.ptr()));
    MessageQueue::get_singleton()->flush();

    // This generation writes what is left: the removed source is skipped, the connection being
    // written is still read from the generation's own copy.
    const String first = vs->get_code();
    // ALPHA is still assigned although its connection was cut during the run, and no TIME line
    // appears because node 2 was gone. A find result of -1 means the text is absent.
    EXPECT_NE(first.find("\nvoid fragment() {\n"
                         "// Unnamed:3\n\tfloat n_out3p0;\n\t{\n\t\tn_out3p0 = 1.0;\n\t}\n\n"
                         "// Output:0\n\tALPHA = n_out3p0;\n\n}\n"),
              -1)
        << first.utf8().get_data();
    // The edits have queued the next one, which no longer reaches the node.
    EXPECT_TRUE(vs->is_dirty());
    editor->set("shader", Variant()); // no cycle of references is left behind
    MessageQueue::get_singleton()->flush();
    // Both connections into the output node are gone by now, so its heading is written with no
    // assignment below it, and node 3 is no longer reached.
    EXPECT_NE(vs->get_code().find("\nvoid fragment() {\n// Output:0\n\n}\n"), -1);
}

TEST_F(VisualShaderCustomNodeTest, AScriptGrowingItsPortsWhileItIsWritten) {
    // Its caption is read after the writer counted the inputs: adding the node to another shader
    // there reads its ports again, forty inputs instead of one. The inputs the writer did not
    // know reach the script empty.
    Ref<VisualShaderNodeCustom> grower = make_node("extends VisualShaderNodeCustom\n"
                                                   "var other\n"
                                                   "var inputs_wanted = 1\n"
                                                   "func _get_name():\n"
                                                   "    if inputs_wanted == 1 and other:\n"
                                                   "        inputs_wanted = 40\n"
                                                   "        other.add_node(1, self, Vector2(), 5)\n"
                                                   "    return \"Grow\"\n"
                                                   "func _get_input_port_count():\n    return inputs_wanted\n"
                                                   "func _get_output_port_count():\n    return 1\n"
                                                   "func _get_code(inputs, outputs, mode, type):\n"
                                                   "    return outputs[0] + \" = \" + str(inputs.size()) + \".0; // \""
                                                   " + inputs[1] + inputs[39]\n");
    ASSERT_TRUE(grower.is_valid());
    Ref<VisualShader> vs;
    vs.instance();
    // "other" is still null at this point, so reading the caption cannot trigger the growth and
    // the node starts with one input.
    vs->add_node(VS::TYPE_FRAGMENT, grower, Vector2(), 3);
    ASSERT_EQ(grower->get_input_port_count(), 1);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 1), OK);
    Ref<VisualShader> other;
    other.instance();
    // Handing over the second shader arms the script. Its test for inputs_wanted == 1 makes the
    // growth happen once: the count is raised to 40 before add_node, so a caption read from there
    // on does not add the node again.
    grower->set("other", Variant(other.ptr()));
    const String code = vs->get_code();
    // Both shaders hold the same node object, so the ports reread for the other shader are the
    // ones this shader's writer now meets.
    EXPECT_EQ(grower->get_input_port_count(), 40);
    // The 40.0 is the size of the inputs array as the script saw it. Nothing follows the "// "
    // because inputs[1] and inputs[39], the last of the forty, are both empty.
    EXPECT_NE(code.find("\nvoid fragment() {\n"
                        "// Grow:3\n\tfloat n_out3p0;\n\t{\n\t\tn_out3p0 = 40.0; // \n\t}\n\n"),
              -1)
        << code.utf8().get_data();
    grower->set("other", Variant()); // no cycle of references is left behind
}

TEST_F(VisualShaderCustomNodeTest, MissingScriptMethodsFallBack) {
    Ref<VisualShader> vs;
    vs.instance();
    // The script gives port counts and code but no caption, port names, port types or global code,
    // so each of those has to come from the node's own defaults.
    Ref<VisualShaderNodeCustom> bare = make_node("extends VisualShaderNodeCustom\n"
                                                 "func _get_input_port_count():\n    return 3\n"
                                                 "func _get_output_port_count():\n    return 2\n"
                                                 "func _get_code(inputs, outputs, mode, type):\n"
                                                 "    return str(inputs.size()) + \" \" + outputs[0] + outputs[1] + "
                                                 "\" \" + str(mode) + \" \" + str(type)\n");
    ASSERT_TRUE(bare.is_valid());
    vs->add_node(VS::TYPE_FRAGMENT, bare, Vector2(), 2);
    EXPECT_EQ(bare->get_caption(), "Unnamed");
    ASSERT_EQ(bare->get_input_port_count(), 3);
    // Default names are built from the port index, giving in0, in1 and in2, and a missing type
    // method means scalar.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(bare->get_input_port_name(i), "in" + itos(i));
        EXPECT_EQ(bare->get_input_port_type(i), VisualShaderNode::PORT_TYPE_SCALAR);
    }
    EXPECT_EQ(bare->get_output_port_name(1), "out1");
    EXPECT_EQ(bare->generate_global_per_node(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 2), "");
    // One line without a line break; the mode and graph type arrive as integers.
    EXPECT_EQ(code_of(bare, {"a", "b", "c"}, {"x", "y"}), "\t{\n\t\t3 xy 0 1\n\t}\n");

    // Counting starts here, so the two expected reports belong to the two reads below: index -1,
    // and index 3, which is one past the last of three inputs. Each still returns a usable
    // fallback, an empty name or the scalar type.
    ReportCounter reports;
    EXPECT_EQ(bare->get_output_port_name(-1), "");
    EXPECT_EQ(bare->get_input_port_type(3), VisualShaderNode::PORT_TYPE_SCALAR);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Index p_port = -1 is out of bounds (output_ports.size() = 2).");
    EXPECT_EQ(reports.reports()[1].error, "Index p_port = 3 is out of bounds (input_ports.size() = 3).");
}

TEST_F(VisualShaderCustomNodeTest, TheScriptsStatementsAreIndentedInABlock) {
    struct Case {
        const char *returned; // VXScript string literal
        const char *code;
    };
    // Each statement line gets two tabs inside the braces. The doubled backslash leaves an escape
    // for VXScript to turn into a line break, and one at the end adds no blank line: "a = 1.0;"
    // gives the same block with and without it. Empty code still yields one line holding just the
    // two tabs.
    const Case cases[] = {
        {"\"\"", "\t{\n\t\t\n\t}\n"},
        {"\"a = 1.0;\"", "\t{\n\t\ta = 1.0;\n\t}\n"},
        {"\"a = 1.0;\\n\"", "\t{\n\t\ta = 1.0;\n\t}\n"},
        {"\"a = 1.0;\\nb = 2.0;\\n\"", "\t{\n\t\ta = 1.0;\n\t\tb = 2.0;\n\t}\n"},
    };
    for (const Case &c : cases) {
        const std::string source = std::string("extends VisualShaderNodeCustom\n"
                                               "func _get_code(inputs, outputs, mode, type):\n    return ") +
                                   c.returned + "\n";
        Ref<VisualShaderNodeCustom> node = make_node(source.c_str());
        ASSERT_TRUE(node.is_valid());
        // The node was not added to a graph, so its ports were not read and empty vectors are
        // enough; the scripts in the table do not touch inputs or outputs.
        EXPECT_EQ(code_of(node, {}, {}), c.code) << c.returned;
    }

    // Without "_get_code" there is no code, and that is reported.
    Ref<VisualShaderNodeCustom> silent = make_node("extends VisualShaderNodeCustom\n"
                                                   "func _get_name():\n    return \"Silent\"\n");
    ReportCounter reports;
    EXPECT_EQ(code_of(silent, {}, {}), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error,
              "Condition \"!get_script_instance()->has_method(\"_get_code\")\" is true. Returned: \"\"");
}

// While "initialized" is set, the ordinary setters leave the default values alone, whether called
// from C++ or by name; the underscore method still writes. No script is needed, since the flag
// belongs to the node itself.
TEST_F(VisualShaderCustomNodeTest, InitializedFreezesTheInheritedDefaultSetters) {
    Ref<VisualShaderNodeCustom> node;
    node.instance();
    node->set_input_port_default_value(0, 1.0);
    node->set("initialized", true);
    EXPECT_EQ(node->get("initialized"), Variant(true));

    // The array is a flat list of port index followed by value, here port 0 with 5.0.
    Array values;
    ASSERT_EQ(values.push_back(0), OK);
    ASSERT_EQ(values.push_back(5.0), OK);
    // Three different values go in by three routes, 2.0, 5.0 and 3.0, so if one got through, the
    // value read back would tell which.
    node->set_input_port_default_value(0, 2.0);
    node->call("set_default_input_values", values);
    node->call("set_input_port_default_value", 0, 3.0);
    EXPECT_EQ(node->get_input_port_default_value(0), Variant(1.0));

    node->call("_set_input_port_default_value", 0, 4.0);
    EXPECT_EQ(node->get_input_port_default_value(0), Variant(4.0));
    // Clearing the flag lifts the freeze, and the setter that was ignored above works again.
    node->call("_set_initialized", false);
    node->set_input_port_default_value(0, 6.0);
    EXPECT_EQ(node->get_input_port_default_value(0), Variant(6.0));
}

TEST_F(VisualShaderCustomNodeTest, ANodeWithoutScriptOrWithBadTypes) {
    Ref<VisualShader> vs;
    vs.instance();
    Ref<VisualShaderNodeCustom> plain;
    plain.instance();
    {
        // The counter lives in its own block so that its reports stay apart from those counted for
        // the second node. The first report comes from add_node reading the ports, the second from
        // asking for the caption.
        ReportCounter reports;
        vs->add_node(VS::TYPE_FRAGMENT, plain, Vector2(), 2);
        EXPECT_EQ(plain->get_caption(), "");
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"!get_script_instance()\" is true.");
        EXPECT_EQ(reports.reports()[0].function, "update_ports");
        EXPECT_EQ(reports.reports()[1].error, "Condition \"!get_script_instance()\" is true. Returned: \"\"");
    }
    EXPECT_TRUE(vs->get_node(VS::TYPE_FRAGMENT, 2).is_valid()); // added all the same

    // A port type outside the port types reads as a scalar, with a report.
    Ref<VisualShaderNodeCustom> odd = make_node("extends VisualShaderNodeCustom\n"
                                                "func _get_output_port_count():\n    return 2\n"
                                                "func _get_output_port_type(i):\n    return 7 * i\n");
    ASSERT_TRUE(odd.is_valid());
    ReportCounter reports;
    // Adding the node reads its port types: port 0 answers 7 * 0, a valid scalar, and port 1
    // answers 7, which is out of range. That is why two ports give a single report.
    vs->add_node(VS::TYPE_FRAGMENT, odd, Vector2(), 3);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(odd->get_output_port_type(1), VisualShaderNode::PORT_TYPE_SCALAR);
}

// The generator sizes per-port arrays from the counts a script reports: a count past the bound is
// cut to it and a negative one to none, each with a report.
TEST_F(VisualShaderCustomNodeTest, PortCountsAreBounded) {
    // The rows cover the limit itself, the first value above it, a huge count and a negative one.
    // 1 << 40 does not fit in 32 bits and would become 0 if cut to an int before the comparison;
    // the expected 256 and the full number in the message show that it is compared whole.
    const struct {
        const char *count;
        int ports;
        const char *message; // empty: no report
    } cases[] = {
        {"256", 256, ""},
        {"257", 256, "The script reports 257 from _get_input_port_count; the limit is 256."},
        {"1 << 40", 256, "The script reports 1099511627776 from _get_input_port_count; the limit is 256."},
        {"-3", 0, "The script reports -3 from _get_input_port_count; the limit is 256."},
    };
    for (const auto &c : cases) {
        // The output count stays at 1 in each row, which shows that correcting the input count
        // does not keep the outputs from being read.
        Ref<VisualShaderNodeCustom> node =
            make_node((std::string("extends VisualShaderNodeCustom\nfunc _get_input_port_count():\n    return ") +
                       c.count + "\nfunc _get_output_port_count():\n    return 1\n")
                          .c_str());
        ASSERT_TRUE(node.is_valid()) << c.count;
        ReportCounter reports;
        // Ports are read by a direct call, so no shader is needed. The counter was created after
        // the compile and sees only what this read reports.
        node->update_ports();
        EXPECT_EQ(node->get_input_port_count(), c.ports) << c.count;
        EXPECT_EQ(node->get_output_port_count(), 1) << c.count;
        // Tests the first character: an empty message marks a row in which the count is accepted
        // silently.
        if (*c.message) {
            ASSERT_EQ(reports.count(), 1) << c.count;
            EXPECT_EQ(reports.last().error, c.message);
            EXPECT_EQ(reports.last().function, "_read_ports");
        } else {
            EXPECT_EQ(reports.count(), 0) << c.count;
        }
    }
}

} // namespace
