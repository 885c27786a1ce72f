// The nodes that bring values into a visual shader: constants, uniforms, texture reads and texture
// uniforms. Each expected text is written out from the shading-language forms the nodes write:
// literals with six decimals, uniform ranges and scalar defaults with trailing zeros dropped.
#include "scene/resources/visual_shader_nodes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

#include "core/math/basis.h"
#include "core/math/transform.h"
#include "core/object/method_bind.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using VS = VisualShader;

// Creates a node with its constructor's defaults and hands it back in a Ref. The Ref shares
// ownership, so the node lives as long as some Ref holds it; code that keeps only the raw pointer
// from ptr() must not outlast the last of them.
template <class T>
Ref<T> make() {
    Ref<T> node;
    node.instance();
    return node;
}

// Asks a node for its statements with the given input strings and outputs "o0", "o1", "o2".
String code_of(const Ref<VisualShaderNode> &p_node, Shader::Mode p_mode, VS::Type p_type, int p_id,
               const String &p_in0 = String(), const String &p_in1 = String(), const String &p_in2 = String()) {
    // Omitted arguments become empty strings, and an empty input string is how a node is told that
    // nothing is connected to that port, so it falls back to its built-in expression or an empty
    // result. Both arrays hold exactly three entries; a node with more ports than that needs
    // larger arrays here before it can be tested through this helper.
    const String inputs[3] = {p_in0, p_in1, p_in2};
    const String outputs[3] = {"o0", "o1", "o2"};
    return p_node->generate_code(p_mode, p_type, p_id, inputs, outputs, false);
}

// The mode is fixed to spatial. Stage and id matter for the nodes that hold a texture or cube map,
// since their sampler is named from both: the fragment stage with id 3 gives tex_frg_3. Uniform
// nodes are named by their own uniform_name, so their tests leave the defaults alone.
String declaration_of(const Ref<VisualShaderNode> &p_node, VS::Type p_type = VS::TYPE_FRAGMENT, int p_id = 2) {
    return p_node->generate_global(Shader::MODE_SPATIAL, p_type, p_id);
}

// Joins the names with commas and no spaces, in the order given. An empty list gives an empty
// string and a single name gives no comma, so one string comparison checks the count, the order
// and the spelling of a property list together.
std::string names(const Vector<StringName> &p_names) {
    std::string out;
    for (int i = 0; i < p_names.size(); i++) {
        out += (i ? "," : "") + text(String(p_names[i]));
    }
    return out;
}

// How many times p_action makes p_resource emit "changed" (and "name_changed").
int emissions(const Ref<Resource> &p_resource, const std::function<void()> &p_action,
              const char *p_signal = "changed") {
    // The log behind event_log() is shared, not owned by the logger. Calling this helper therefore
    // wipes whatever an earlier watch recorded, so a test that still needs those events must check
    // them first.
    SignalLogger logger;
    logger.watch(p_resource.ptr(), p_signal, p_signal);
    event_log().clear();
    // The log is cleared just before this call, so the count covers what p_action emits and
    // nothing from the node's earlier set-up. An action that calls a setter twice is counted as
    // two when both calls emit.
    p_action();
    const int count = (int)event_log().filtered(p_signal).size();
    // The logger is a local object while the resource lives on in the caller. Without this
    // disconnect the resource would keep a connection to a destroyed logger, and repeated calls on
    // the same resource would pile up connections.
    p_resource->disconnect(p_signal, &logger, "on0");
    return count;
}

// The basis is deliberately not symmetric: its rows are (0, 1, 0), (-1, 0, 0), (0, 0, 1), while
// its columns are (0, -1, 0), (1, 0, 0), (0, 0, 1). A writer that confused rows with columns would
// swap the 1 and the -1 and fail the comparison; an identity basis would hide that.
const Transform quarter_turn(Basis(0, 1, 0, -1, 0, 0, 0, 0, 1), Vector3(5, 6, 7)); // rows of the basis
// The text for quarter_turn, column by column, with the origin (5, 6, 7) as the last vec4. The
// three numbers taken from the transform have six decimals, while the fixed fourth component is
// written as plain 0.0 for the basis columns and 1.0 for the origin.
const char *const quarter_turn_mat4 = "mat4(vec4(0.000000, -1.000000, 0.000000, 0.0), "
                                      "vec4(1.000000, 0.000000, 0.000000, 0.0), "
                                      "vec4(0.000000, 0.000000, 1.000000, 0.0), "
                                      "vec4(5.000000, 6.000000, 7.000000, 1.0))";

// What a spatial shader begins with before its uniform declarations. The tests that use it never
// call set_mode, so they also rely on spatial being the mode of a new VisualShader. The canvas
// tests spell out their own first line, which has no render_mode after it.
const char *const spatial_header = "shader_type spatial;\nrender_mode specular_schlick_ggx, async_visible;\n\n";
// A stage with nothing connected still gets its function, holding just the comment of the output
// node, whose id is 0. Tests that fill one stage put these texts around it, so the whole shader is
// compared and stray code in another stage is noticed.
const char *const empty_vertex = "\nvoid vertex() {\n// Output:0\n\n}\n";
const char *const empty_fragment = "\nvoid fragment() {\n// Output:0\n\n}\n";
const char *const empty_light = "\nvoid light() {\n// Output:0\n\n}\n";

// One row of a generate_code table. The expected text is a std::string, not a pointer, because
// many rows build it at run time with braced() or by joining pieces; the row has to own the
// result.
struct CodeCase {
    const char *what;
    // A factory instead of a finished node: expect_code calls it once for its row, so rows share
    // no node and the settings of one cannot leak into the next.
    std::function<Ref<VisualShaderNode>()> node;
    Shader::Mode mode;
    VS::Type type;
    // The id becomes part of sampler and variable names for nodes that hold a resource, as in
    // tex_lgt_12. For the other nodes in these tables it does not appear in the expected text.
    int id;
    const char *uv; // input 0
    const char *lod; // input 1
    const char *sampler; // input 2
    std::string expected;
};

// Builds the node of each row, asks for its statements and compares them character for character,
// so spaces inside the expected calls count. A mismatch is reported with the row's label and the
// loop goes on, which shows all failing rows in one run.
void expect_code(const std::vector<CodeCase> &p_cases) {
    for (const CodeCase &c : p_cases) {
        EXPECT_EQ(text(code_of(c.node(), c.mode, c.type, c.id, c.uv, c.lod, c.sampler)), c.expected) << c.what;
    }
}

// -- Constants --------------------------------------------------------------------------------------

template <class T, class V>
std::function<Ref<VisualShaderNode>()> constant(const V &p_value) {
    // The value is captured by copy because the factory runs later, after the argument given to
    // constant() may be gone. V is deduced from that argument and converted to the node's own type
    // only at set_constant, so the precision a row tests is the one its literal was written with.
    return [p_value]() {
        Ref<T> node = make<T>();
        node->set_constant(p_value);
        return Ref<VisualShaderNode>(node);
    };
}

// Leaves the node exactly as constructed. Rows built with it pin the defaults themselves: 0 for a
// scalar, false for a boolean, opaque white for a colour, the zero vector and the identity
// transform.
template <class T>
std::function<Ref<VisualShaderNode>()> fresh() {
    return []() { return Ref<VisualShaderNode>(make<T>()); };
}

TEST(VisualShaderConstantsTest, EachClassAssignsItsLiteral) {
    using Scalar = VisualShaderNodeScalarConstant;
    const Shader::Mode m = Shader::MODE_SPATIAL;
    const VS::Type f = VS::TYPE_FRAGMENT;
    // Two rows separate the sign rules. -0.0000004 is below zero, so it keeps its minus although
    // six decimals round it to -0.000000; -0.0 does not compare below zero and is written
    // 0.000000. The colour row uses -0.25 and 2 to show that components are not clamped to 0..1. A
    // colour fills two outputs, rgb in o0 and alpha in o1.
    expect_code({
        {"new scalar", fresh<Scalar>(), m, f, 2, "", "", "", "\to0 = 0.000000;\n"},
        {"scalar 0.1", constant<Scalar>(0.1f), m, f, 2, "", "", "", "\to0 = 0.100000;\n"},
        {"scalar rounding to -0", constant<Scalar>(-0.0000004f), m, f, 2, "", "", "", "\to0 = -0.000000;\n"},
        {"negative zero is not below zero", constant<Scalar>(-0.0f), m, f, 2, "", "", "", "\to0 = 0.000000;\n"},
        {"every integer digit", constant<Scalar>(-1234567.0f), m, f, 2, "", "", "", "\to0 = -1234567.000000;\n"},
        {"new boolean", fresh<VisualShaderNodeBooleanConstant>(), m, f, 2, "", "", "", "\to0 = false;\n"},
        {"boolean true", constant<VisualShaderNodeBooleanConstant>(true), m, f, 2, "", "", "", "\to0 = true;\n"},
        {"new colour", fresh<VisualShaderNodeColorConstant>(), m, f, 2, "", "", "",
         "\to0 = vec3(1.000000, 1.000000, 1.000000);\n\to1 = 1.000000;\n"},
        {"colour", constant<VisualShaderNodeColorConstant>(Color(0.5, -0.25, 2, 0)), m, f, 2, "", "", "",
         "\to0 = vec3(0.500000, -0.250000, 2.000000);\n\to1 = 0.000000;\n"},
        {"new vector", fresh<VisualShaderNodeVec3Constant>(), m, f, 2, "", "", "",
         "\to0 = vec3(0.000000, 0.000000, 0.000000);\n"},
        {"new transform", fresh<VisualShaderNodeTransformConstant>(), m, f, 2, "", "", "",
         "\to0 = mat4(vec4(1.000000, 0.000000, 0.000000, 0.0), vec4(0.000000, 1.000000, 0.000000, 0.0), "
         "vec4(0.000000, 0.000000, 1.000000, 0.0), vec4(0.000000, 0.000000, 0.000000, 1.0));\n"},
        {"transform by columns", constant<VisualShaderNodeTransformConstant>(quarter_turn), m, f, 2, "", "", "",
         std::string("\to0 = ") + quarter_turn_mat4 + ";\n"},
    });
}

TEST(VisualShaderConstantsTest, PortsCaptionsAndShownProperties) {
    struct Case {
        std::function<Ref<VisualShaderNode>()> node;
        const char *caption;
        int outputs;
        VisualShaderNode::PortType port0;
    };
    // Only the colour constant has two outputs, because a vector port carries three components and
    // the alpha needs a port of its own. The caption is also what the generated code writes in the
    // comment above a node's statements, as in "// Color:2".
    const Case cases[] = {
        {fresh<VisualShaderNodeScalarConstant>(), "Scalar", 1, VisualShaderNode::PORT_TYPE_SCALAR},
        {fresh<VisualShaderNodeBooleanConstant>(), "Boolean", 1, VisualShaderNode::PORT_TYPE_BOOLEAN},
        {fresh<VisualShaderNodeColorConstant>(), "Color", 2, VisualShaderNode::PORT_TYPE_VECTOR},
        {fresh<VisualShaderNodeVec3Constant>(), "Vector", 1, VisualShaderNode::PORT_TYPE_VECTOR},
        {fresh<VisualShaderNodeTransformConstant>(), "Transform", 1, VisualShaderNode::PORT_TYPE_TRANSFORM},
    };
    for (const Case &c : cases) {
        const Ref<VisualShaderNode> node = c.node();
        EXPECT_EQ(node->get_caption(), c.caption);
        EXPECT_EQ(node->get_input_port_count(), 0) << c.caption;
        EXPECT_EQ(node->get_output_port_count(), c.outputs) << c.caption;
        EXPECT_EQ(node->get_output_port_type(0), c.port0) << c.caption;
        EXPECT_EQ(node->get_output_port_name(0), "") << c.caption;
        EXPECT_EQ(names(node->get_editable_properties()), "constant") << c.caption;
        EXPECT_FALSE(node->is_show_prop_names()) << c.caption;
        // A simple declaration lets the shader join type and assignment in one statement, such as
        // "float n_out2p1 = 0.750000;". Nodes that answer false get their output variables
        // declared first and assigned inside braces. The answer therefore has to match the form
        // that generate_code writes.
        EXPECT_TRUE(node->is_simple_decl()) << c.caption;
        EXPECT_TRUE(node->get_default_input_values().empty()) << c.caption;
    }
    Ref<VisualShaderNodeColorConstant> color = make<VisualShaderNodeColorConstant>();
    EXPECT_EQ(color->get_output_port_type(1), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(color->get_output_port_name(1), "alpha");
    // Index 7 lies past the two ports of the node. The name lookup sets port 0 apart and answers
    // "alpha" for other indices, so callers should take the range from get_output_port_count and
    // not from the name.
    EXPECT_EQ(color->get_output_port_name(7), "alpha");
}

TEST(VisualShaderConstantsTest, SettingTheSameValueStillEmitsChanged) {
    Ref<VisualShaderNodeScalarConstant> scalar = make<VisualShaderNodeScalarConstant>();
    // The setters of the constants do not compare with the stored value: two calls with 1.5 give
    // two emissions, although the second changes nothing. The scalar uniform behaves differently
    // and is silent for an equal value.
    EXPECT_EQ(emissions(scalar, [&]() {
                  scalar->set_constant(1.5f);
                  scalar->set_constant(1.5f);
              }),
              2);
    EXPECT_EQ(scalar->get_constant(), 1.5f);
    Ref<VisualShaderNodeTransformConstant> transform = make<VisualShaderNodeTransformConstant>();
    // A new transform constant already holds the identity, so this assignment through the property
    // name changes nothing and is still announced once.
    EXPECT_EQ(emissions(transform, [&]() { transform->set("constant", Transform()); }), 1);
}

// The shading language has no literal for NaN or an infinity: every number setter of the constants
// and uniforms refuses one, keeps its value and emits nothing. A real is tested at the single
// precision it is stored and written with.
TEST(VisualShaderConstantsTest, NonFiniteNumbersAreRefused) {
    const float nan = Math_NAN, inf = Math_INF;
    // The rows place the bad number in different spots: a middle element of a basis, the x or y of
    // an origin, the last component of a vector, the alpha of a colour. A check that looked only
    // at the first component, or left out the origin, would let some of them through.
    const struct {
        const char *cls;
        const char *property;
        Variant value;
    } cases[] = {
        {"VisualShaderNodeScalarConstant", "constant", nan},
        {"VisualShaderNodeScalarConstant", "constant", -inf},
        {"VisualShaderNodeScalarConstant", "constant", 1e39}, // past the single-precision range
        {"VisualShaderNodeColorConstant", "constant", Color(1, inf, 0, 1)},
        {"VisualShaderNodeVec3Constant", "constant", Vector3(0, 0, nan)},
        {"VisualShaderNodeTransformConstant", "constant", Transform(Basis(1, 0, 0, 0, inf, 0, 0, 0, 1), Vector3())},
        {"VisualShaderNodeTransformConstant", "constant", Transform(Basis(), Vector3(nan, 0, 0))},
        {"VisualShaderNodeScalarUniform", "min", nan},
        {"VisualShaderNodeScalarUniform", "max", inf},
        {"VisualShaderNodeScalarUniform", "step", -inf},
        {"VisualShaderNodeScalarUniform", "default_value", nan},
        {"VisualShaderNodeColorUniform", "default_value", Color(0, 0, 0, nan)},
        {"VisualShaderNodeVec3Uniform", "default_value", Vector3(inf, 0, 0)},
        {"VisualShaderNodeTransformUniform", "default_value", Transform(Basis(), Vector3(0, -inf, 0))},
    };
    for (const auto &c : cases) {
        const std::string what = std::string(c.cls) + "." + c.property + " = " + text(String(c.value));
        // ClassDB::instance returns a plain Object pointer made from the class name, and the Ref
        // takes it over. A class that is not registered, or is no Resource, leaves the Ref null,
        // which the assertion below catches before the node is used.
        Ref<Resource> node(Object::cast_to<Resource>(ClassDB::instance(c.cls)));
        ASSERT_TRUE(node.is_valid()) << c.cls;
        // Read before the refused assignment, so the final comparison works for any property type
        // without the table having to list defaults.
        const Variant before = node->get(c.property);
        // Created anew in each pass, so the expected count of one belongs to this row alone. It
        // also has to exist before the set call whose report it is meant to catch.
        ReportCounter reports;
        EXPECT_EQ(emissions(node, [&]() { node->set(c.property, c.value); }), 0) << what;
        // An assertion, unlike the expectations around it, because the following lines read
        // reports.last(), which needs at least one report to describe.
        ASSERT_EQ(reports.count(), 1) << what;
        EXPECT_EQ(reports.last().error, "Condition \"!is_finite_literal(p_value)\" is true.") << what;
        EXPECT_EQ(reports.last().message,
                  "The shading language has no literal for NaN or infinity; the value is refused.");
        EXPECT_EQ(reports.last().file, "scene/resources/visual_shader_nodes.cpp");
        EXPECT_EQ(node->get(c.property), before) << what;
    }
    // The largest finite values are still written, in full.
    Ref<VisualShaderNodeScalarConstant> scalar = make<VisualShaderNodeScalarConstant>();
    // The lowest finite single-precision number sits right at the edge of what is accepted. Its
    // text has all 39 integer digits and no exponent, so the writer needs room for that length and
    // must not switch to scientific notation.
    scalar->set_constant(-FLT_MAX);
    EXPECT_EQ(text(code_of(scalar, Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 2)),
              "\to0 = -340282346638528859811704183484516925440.000000;\n");
}

TEST(VisualShaderConstantsTest, AColourConstantFeedsTheCanvasOutput) {
    Ref<VisualShader> vs = make<VisualShader>();
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    // constant() returns a factory, so the extra pair of parentheses at the end makes the node.
    // The last argument is the id 2, which shows up again in the names n_out2p0 and n_out2p1.
    vs->add_node(VS::TYPE_FRAGMENT, constant<VisualShaderNodeColorConstant>(Color(0.5, 0.25, 1, 0.75))(), Vector2(),
                 2);
    // The arguments are stage, source node, source port, target node, target port. Port 0 of the
    // colour goes to port 0 of the output node and becomes COLOR.rgb; the next line sends port 1,
    // the alpha, to port 1 and it becomes COLOR.a.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 1, 0, 1), OK);
    EXPECT_EQ(text(vs->get_code()), std::string("shader_type canvas_item;\n\n\n") + empty_vertex +
                                        "\nvoid fragment() {\n"
                                        "// Color:2\n"
                                        "\tvec3 n_out2p0 = vec3(0.500000, 0.250000, 1.000000);\n"
                                        "\tfloat n_out2p1 = 0.750000;\n\n"
                                        "// Output:0\n"
                                        "\tCOLOR.rgb = n_out2p0;\n"
                                        "\tCOLOR.a = n_out2p1;\n\n"
                                        "}\n" +
                                        empty_light);
}

// -- Uniforms ---------------------------------------------------------------------------------------

template <class T>
std::function<Ref<VisualShaderNode>()> uniform(const char *p_name, const std::function<void(T *)> &p_setup = {}) {
    // The name is captured as a pointer, not as a copy, so the text must still exist when the
    // factory runs. The callers pass string literals, which last for the whole program; a c_str()
    // of a temporary string would dangle.
    return [p_name, p_setup]() {
        Ref<T> node = make<T>();
        node->set_uniform_name(p_name);
        // Most callers give no setup, and calling an empty std::function throws, hence the test.
        // The setup gets a raw pointer that it may use only during the call, and it runs after the
        // name is set, so it sees a named uniform.
        if (p_setup) {
            p_setup(node.ptr());
        }
        return Ref<VisualShaderNode>(node);
    };
}

TEST(VisualShaderUniformsTest, DeclarationsCarryHintsAndEnabledDefaults) {
    using Scalar = VisualShaderNodeScalarUniform;
    // The rows show two number forms. The scalar uniform writes its range and default in the short
    // form, so 2.0 becomes 2 and 0.5 stays 0.5, while colour and vector defaults keep six
    // decimals. A default appears only when it is enabled, whatever value is stored.
    const struct {
        const char *what;
        std::function<Ref<VisualShaderNode>()> node;
        const char *expected;
    } cases[] = {
        {"plain scalar", uniform<Scalar>("speed"), "uniform float speed;\n"},
        {"range", uniform<Scalar>("speed", [](Scalar *u) { u->set_hint(Scalar::HINT_RANGE); }),
         "uniform float speed : hint_range(0, 1);\n"},
        {"range and step", uniform<Scalar>("speed", [](Scalar *u) { u->set_hint(Scalar::HINT_RANGE_STEP); }),
         "uniform float speed : hint_range(0, 1, 0.1);\n"},
        {"default 0.5",
         uniform<Scalar>("speed",
                         [](Scalar *u) {
                             u->set_default_value_enabled(true);
                             u->set_default_value(0.5f);
                         }),
         "uniform float speed = 0.5;\n"},
        {"default 2",
         uniform<Scalar>("speed",
                         [](Scalar *u) {
                             u->set_default_value_enabled(true);
                             u->set_default_value(2.0f);
                         }),
         "uniform float speed = 2;\n"},
        {"disabled default is not written", uniform<Scalar>("speed", [](Scalar *u) { u->set_default_value(3.0f); }),
         "uniform float speed;\n"},
        {"range written as stored",
         uniform<Scalar>("speed",
                         [](Scalar *u) {
                             u->set_hint(Scalar::HINT_RANGE_STEP);
                             // The minimum 3 lies above the maximum -1.25 and the step is
                             // negative, yet the text becomes hint_range(3, -1.25, -0.5). The
                             // setters neither reorder nor clamp a range, and a default outside it
                             // is accepted as well.
                             u->set_min(3.0f);
                             u->set_max(-1.25f);
                             u->set_step(-0.5f);
                             u->set_default_value_enabled(true);
                             // The 5 is a stepping stone. A new uniform holds 0, and
                             // set_default_value ignores a value that is approximately equal to
                             // the stored one, so -0.0 set directly would be skipped and the text
                             // would show 0 without a sign.
                             u->set_default_value(5.0f);
                             u->set_default_value(-0.0f); // the short form keeps the sign of zero
                         }),
         "uniform float speed : hint_range(3, -1.25, -0.5) = -0;\n"},
        {"tiny default",
         uniform<Scalar>("speed",
                         [](Scalar *u) {
                             u->set_default_value_enabled(true);
                             // Needed for the same skip: 0.0000001 is too close to the initial 0
                             // to be stored, but far enough from 1. Once stored, it rounds to
                             // 0.000000 at six decimals and loses its trailing zeros, which leaves
                             // "= 0".
                             u->set_default_value(1.0f);
                             u->set_default_value(0.0000001f); // stored, written rounded
                         }),
         "uniform float speed = 0;\n"},
        {"empty name", uniform<Scalar>(""), "uniform float ;\n"},
        {"plain boolean", uniform<VisualShaderNodeBooleanUniform>("flag"), "uniform bool flag;\n"},
        {"boolean default false",
         uniform<VisualShaderNodeBooleanUniform>(
             "flag", [](VisualShaderNodeBooleanUniform *u) { u->set_default_value_enabled(true); }),
         "uniform bool flag = false;\n"},
        {"boolean default true",
         uniform<VisualShaderNodeBooleanUniform>("flag",
                                                 [](VisualShaderNodeBooleanUniform *u) {
                                                     // Enabling comes first here, but the two setters do
                                                     // not depend on their order: the declaration is
                                                     // built only when generate_global is called, from
                                                     // whatever is stored then.
                                                     u->set_default_value_enabled(true);
                                                     u->set_default_value(true);
                                                 }),
         "uniform bool flag = true;\n"},
        {"plain colour", uniform<VisualShaderNodeColorUniform>("tint"), "uniform vec4 tint : hint_color;\n"},
        {"colour default",
         uniform<VisualShaderNodeColorUniform>(
             "tint", [](VisualShaderNodeColorUniform *u) { u->set_default_value_enabled(true); }),
         "uniform vec4 tint : hint_color = vec4(1.000000, 1.000000, 1.000000, 1.000000);\n"},
        {"plain vector", uniform<VisualShaderNodeVec3Uniform>("dir"), "uniform vec3 dir;\n"},
        {"vector default",
         uniform<VisualShaderNodeVec3Uniform>("dir",
                                              [](VisualShaderNodeVec3Uniform *u) {
                                                  u->set_default_value_enabled(true);
                                                  u->set_default_value(Vector3(1, -2.5, 0));
                                              }),
         "uniform vec3 dir = vec3(1.000000, -2.500000, 0.000000);\n"},
        {"plain transform", uniform<VisualShaderNodeTransformUniform>("xf"), "uniform mat4 xf;\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(declaration_of(c.node())), c.expected) << c.what;
    }
    // Checked outside the table because its expected text is joined at run time, while the table
    // keeps plain pointers, which would be left pointing into a destroyed temporary string.
    Ref<VisualShaderNodeTransformUniform> xf = uniform<VisualShaderNodeTransformUniform>("xf")();
    xf->set_default_value_enabled(true);
    xf->set_default_value(quarter_turn);
    EXPECT_EQ(text(declaration_of(xf)), std::string("uniform mat4 xf = ") + quarter_turn_mat4 + ";\n");
}

TEST(VisualShaderUniformsTest, ReadStatementsPortsAndShownProperties) {
    const Shader::Mode m = Shader::MODE_PARTICLES;
    const VS::Type v = VS::TYPE_VERTEX;
    // A uniform is read simply by its name. Only the colour needs more: it is declared as a vec4,
    // and no single port carries four components, so the read splits it into .rgb for o0 and .a
    // for o1.
    expect_code({
        {"scalar", uniform<VisualShaderNodeScalarUniform>("speed"), m, v, 2, "", "", "", "\to0 = speed;\n"},
        {"boolean", uniform<VisualShaderNodeBooleanUniform>("flag"), m, v, 2, "", "", "", "\to0 = flag;\n"},
        {"colour", uniform<VisualShaderNodeColorUniform>("tint"), m, v, 2, "", "", "",
         "\to0 = tint.rgb;\n\to1 = tint.a;\n"},
        {"vector", uniform<VisualShaderNodeVec3Uniform>("dir"), m, v, 2, "", "", "", "\to0 = dir;\n"},
        {"transform", uniform<VisualShaderNodeTransformUniform>("xf"), m, v, 2, "", "", "", "\to0 = xf;\n"},
    });

    const struct {
        std::function<Ref<VisualShaderNode>()> node;
        const char *caption;
        VisualShaderNode::PortType port0;
        const char *name0;
    } cases[] = {
        {uniform<VisualShaderNodeScalarUniform>("a"), "ScalarUniform", VisualShaderNode::PORT_TYPE_SCALAR, ""},
        {uniform<VisualShaderNodeBooleanUniform>("a"), "BooleanUniform", VisualShaderNode::PORT_TYPE_BOOLEAN, ""},
        {uniform<VisualShaderNodeColorUniform>("a"), "ColorUniform", VisualShaderNode::PORT_TYPE_VECTOR, "color"},
        {uniform<VisualShaderNodeVec3Uniform>("a"), "VectorUniform", VisualShaderNode::PORT_TYPE_VECTOR, ""},
        {uniform<VisualShaderNodeTransformUniform>("a"), "TransformUniform", VisualShaderNode::PORT_TYPE_TRANSFORM,
         ""},
    };
    for (const auto &c : cases) {
        const Ref<VisualShaderNode> node = c.node();
        EXPECT_EQ(node->get_caption(), c.caption);
        EXPECT_EQ(node->get_input_port_count(), 0) << c.caption;
        EXPECT_EQ(node->get_output_port_type(0), c.port0) << c.caption;
        EXPECT_EQ(node->get_output_port_name(0), c.name0) << c.caption;
        EXPECT_TRUE(node->is_show_prop_names()) << c.caption;
        // The list depends on state. A new uniform offers the switch for its default but not the
        // default itself, and only the scalar adds its hint in front.
        EXPECT_EQ(names(node->get_editable_properties()),
                  std::string(c.caption) == "ScalarUniform" ? "hint,default_value_enabled" : "default_value_enabled")
            << c.caption;
        node->set("default_value_enabled", true);
        // The leading comma matters: where default_value_enabled stands first in the list it has
        // no comma before it, so a match means that default_value was appended after it. The
        // scalar's complete list is compared at the end of this test.
        EXPECT_NE(names(node->get_editable_properties()).find(",default_value"), std::string::npos) << c.caption;
    }
    Ref<VisualShaderNodeColorUniform> color = make<VisualShaderNodeColorUniform>();
    EXPECT_EQ(color->get_output_port_count(), 2);
    EXPECT_EQ(color->get_output_port_type(1), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(color->get_output_port_name(3), "alpha");

    Ref<VisualShaderNodeScalarUniform> scalar = make<VisualShaderNodeScalarUniform>();
    // Each hint reveals only the settings it writes: a range shows min and max, and a range with
    // step shows step too. Default_value comes last and depends on its own switch, not on the
    // hint.
    scalar->set_hint(VisualShaderNodeScalarUniform::HINT_RANGE);
    EXPECT_EQ(names(scalar->get_editable_properties()), "hint,min,max,default_value_enabled");
    scalar->set_hint(VisualShaderNodeScalarUniform::HINT_RANGE_STEP);
    scalar->set_default_value_enabled(true);
    EXPECT_EQ(names(scalar->get_editable_properties()), "hint,min,max,step,default_value_enabled,default_value");
}

TEST(VisualShaderUniformsTest, SettersSkipEqualValuesWhereTheyCompare) {
    Ref<VisualShaderNodeScalarUniform> scalar = make<VisualShaderNodeScalarUniform>();
    // These calls build on one another, so their order counts. The first stores 0.5, the second
    // repeats it and is silent. 0.500001 differs by only 0.000001 and is dropped, so the stored
    // value stays 0.5; 0.5001 differs by 0.0001 and is stored. Dropped values leave no trace, so a
    // series of tiny steps does not add up.
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_min(0.5f); }), 1);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_min(0.5f); }), 0);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_min(0.500001f); }), 0); // within 0.00001
    EXPECT_EQ(scalar->get_min(), 0.5f);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_min(0.5001f); }), 1);
    EXPECT_EQ(scalar->get_min(), 0.5001f);
    // This call and the next ones, up to the hint, assign what a new scalar uniform already holds
    // or something within the tolerance: max 1, step 0.1, default 0, switch off, no hint. Their
    // silence pins the defaults as well as the comparison.
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_max(1.0f); }), 0);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_step(0.1f); }), 0);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_default_value(0.000001f); }), 0); // the tolerance's floor
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_default_value_enabled(false); }), 0);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_hint(VisualShaderNodeScalarUniform::HINT_NONE); }), 0);
    EXPECT_EQ(emissions(scalar, [&]() { scalar->set_hint(VisualShaderNodeScalarUniform::HINT_RANGE); }), 1);

    Ref<VisualShaderNodeBooleanUniform> boolean = make<VisualShaderNodeBooleanUniform>();
    EXPECT_EQ(emissions(boolean, [&]() { boolean->set_default_value(false); }), 0);
    EXPECT_EQ(emissions(boolean, [&]() { boolean->set_default_value(true); }), 1);

    Ref<VisualShaderNodeColorUniform> color = make<VisualShaderNodeColorUniform>();
    EXPECT_EQ(emissions(color, [&]() { color->set_default_value(Color(1, 1, 1, 1)); }), 0);
    EXPECT_EQ(emissions(color, [&]() { color->set_default_value(Color(1, 1, 1, 0.5)); }), 1);
    EXPECT_EQ(color->get_default_value(), Color(1, 1, 1, 0.5));

    Ref<VisualShaderNodeVec3Uniform> vector = make<VisualShaderNodeVec3Uniform>();
    // The vector and transform uniforms do not compare: assigning the value they already hold, or
    // switching off a default that is already off, still emits once. Code that reacts to "changed"
    // by writing the same value back would loop with these classes.
    EXPECT_EQ(emissions(vector, [&]() { vector->set_default_value(Vector3()); }), 1);
    EXPECT_EQ(emissions(vector, [&]() { vector->set_default_value_enabled(false); }), 1);
    Ref<VisualShaderNodeTransformUniform> transform = make<VisualShaderNodeTransformUniform>();
    EXPECT_EQ(emissions(transform, [&]() { transform->set_default_value(Transform()); }), 1);

    // A name is stored as given and announced every time, equal or not. The announcement is not a
    // registered signal, so only a listener that declared it on the object hears it.
    vector->add_user_signal(MethodInfo("name_changed"));
    EXPECT_EQ(emissions(vector, [&]() { vector->set_uniform_name(" a b"); }, "name_changed"), 1);
    EXPECT_EQ(vector->get_uniform_name(), " a b");
    EXPECT_EQ(emissions(vector, [&]() { vector->set_uniform_name(" a b"); }, "name_changed"), 1);
    // The same call that announces "name_changed" also emits "changed", again without comparing.
    // Listeners of the general signal therefore learn of a rename with no need to declare the
    // other one.
    EXPECT_EQ(emissions(vector, [&]() { vector->set_uniform_name(" a b"); }), 1);
}

TEST(VisualShaderUniformsTest, AHintOutsideItsRangeIsRefused) {
    Ref<VisualShaderNodeScalarUniform> scalar = make<VisualShaderNodeScalarUniform>();
    // The hint is moved off its default first, so that the check at the end can tell a kept value
    // from one that was reset.
    scalar->set_hint(VisualShaderNodeScalarUniform::HINT_RANGE_STEP);
    // 3 is the first number past the valid hints, equal to HINT_MAX, and -1 is the first below
    // them, so both ends of the range are covered. Assigning through the property name lets a
    // plain integer reach set_hint, which is the way a stored file or an editor would deliver a
    // bad one.
    for (int bad : {3, -1}) {
        ReportCounter reports;
        EXPECT_EQ(emissions(scalar, [&]() { scalar->set("hint", bad); }), 0) << bad;
        ASSERT_EQ(reports.count(), 1) << bad;
        EXPECT_EQ(reports.last().function, "set_hint");
        EXPECT_EQ(reports.last().file, "scene/resources/visual_shader_nodes.cpp");
        EXPECT_EQ(reports.last().error, "Index int(p_hint) = " + std::to_string(bad) +
                                            " is out of bounds (int(HINT_MAX) = 3).");
        EXPECT_EQ(scalar->get_hint(), VisualShaderNodeScalarUniform::HINT_RANGE_STEP) << bad;
    }
}

TEST(VisualShaderUniformsTest, UniformsDeclareBeforeTheFunctionsAndFeedTheOutput) {
    Ref<VisualShader> vs = make<VisualShader>();
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    Ref<VisualShaderNodeColorUniform> tint = uniform<VisualShaderNodeColorUniform>("tint")();
    tint->set_default_value_enabled(true);
    tint->set_default_value(Color(1, 0.5, 0, 1));
    Ref<VisualShaderNodeScalarUniform> strength = uniform<VisualShaderNodeScalarUniform>("strength")();
    strength->set_hint(VisualShaderNodeScalarUniform::HINT_RANGE_STEP);
    // The minimum is left alone, so the declaration combines the default 0 with the two values set
    // here: hint_range(0, 2, 0.25).
    strength->set_max(2.0f);
    strength->set_step(0.25f);
    strength->set_default_value_enabled(true);
    strength->set_default_value(0.5f);
    vs->add_node(VS::TYPE_FRAGMENT, tint, Vector2(), 2);
    vs->add_node(VS::TYPE_FRAGMENT, strength, Vector2(), 3);
    // Only the colour of tint is used; the output's alpha comes from strength. The generated text
    // still declares n_out2p1, because a node whose code is written gets variables for both of its
    // outputs, connected or not.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 1), OK);
    EXPECT_EQ(text(vs->get_code()),
              std::string("shader_type canvas_item;\n"
                          "uniform vec4 tint : hint_color = vec4(1.000000, 0.500000, 0.000000, 1.000000);\n"
                          "uniform float strength : hint_range(0, 2, 0.25) = 0.5;\n\n\n") +
                  empty_vertex +
                  "\nvoid fragment() {\n"
                  "// ColorUniform:2\n\tvec3 n_out2p0 = tint.rgb;\n\tfloat n_out2p1 = tint.a;\n\n"
                  "// ScalarUniform:3\n\tfloat n_out3p0 = strength;\n\n"
                  "// Output:0\n\tCOLOR.rgb = n_out2p0;\n\tCOLOR.a = n_out3p0;\n\n"
                  "}\n" +
                  empty_light);
}

// A reference elsewhere in the shader takes the uniform's kind from its class and has the
// declaration written once, ahead of the functions, though the uniform itself is never reached.
TEST(VisualShaderUniformsTest, AReferenceReadsAColourUniformDeclaredElsewhere) {
    Ref<VisualShader> vs = make<VisualShader>();
    vs->set_mode(Shader::MODE_CANVAS_ITEM);
    Ref<VisualShaderNodeColorUniform> tint = uniform<VisualShaderNodeColorUniform>("ref_tint")();
    tint->set_default_value_enabled(true);
    // The uniform sits in the vertex stage with no connection, so no read statement is written for
    // it there and the vertex function stays empty. Its declaration is still collected.
    vs->add_node(VS::TYPE_VERTEX, tint, Vector2(), 2);
    Ref<VisualShaderNodeUniformRef> ref = make<VisualShaderNodeUniformRef>();
    ref->set_uniform_name("ref_tint");
    // The reference may also have id 2, because ids are counted per stage. In the generated code
    // its variables are n_out2p0 and n_out2p1, and they are split into rgb and alpha just as for
    // the colour uniform itself.
    vs->add_node(VS::TYPE_FRAGMENT, ref, Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 1, 0, 1), OK);
    EXPECT_EQ(text(vs->get_code()),
              std::string("shader_type canvas_item;\n"
                          "uniform vec4 ref_tint : hint_color = vec4(1.000000, 1.000000, 1.000000, 1.000000);\n\n\n") +
                  empty_vertex +
                  "\nvoid fragment() {\n"
                  "// UniformRef:2\n\tvec3 n_out2p0 = ref_tint.rgb;\n\tfloat n_out2p1 = ref_tint.a;\n\n"
                  "// Output:0\n\tCOLOR.rgb = n_out2p0;\n\tCOLOR.a = n_out2p1;\n\n"
                  "}\n" +
                  empty_light);
}

// -- Texture reads ----------------------------------------------------------------------------------

std::function<Ref<VisualShaderNode>()> texture_from(int p_source) {
    return [p_source]() {
        Ref<VisualShaderNodeTexture> node = make<VisualShaderNodeTexture>();
        // The source goes in by property name as an integer, so each row also passes through the
        // conversion from number to enumeration that a loaded file uses. The range check of
        // set_source applies here too.
        node->set("source", p_source);
        return Ref<VisualShaderNode>(node);
    };
}

std::function<Ref<VisualShaderNode>()> cube_from(int p_source) {
    return [p_source]() {
        Ref<VisualShaderNodeCubeMap> node = make<VisualShaderNodeCubeMap>();
        node->set("source", p_source);
        return Ref<VisualShaderNode>(node);
    };
}

// Builds the block that nodes without a simple declaration write. p_read_line must bring its own
// two tabs and line break; p_read is the variable it declares. The braces give that variable a
// scope of its own, so two nodes in one function can both use a name such as _tex_read without a
// clash.
std::string braced(const std::string &p_read_line, const std::string &p_read) {
    return "\t{\n" + p_read_line + "\t\to0 = " + p_read + ".rgb;\n\t\to1 = " + p_read + ".a;\n\t}\n";
}

TEST(VisualShaderTextureTest, EachSourceReadsWhereItApplies) {
    using T = VisualShaderNodeTexture;
    const Shader::Mode sp = Shader::MODE_SPATIAL, ci = Shader::MODE_CANVAS_ITEM, pa = Shader::MODE_PARTICLES;
    const VS::Type vx = VS::TYPE_VERTEX, fr = VS::TYPE_FRAGMENT, li = VS::TYPE_LIGHT;
    // Written when the chosen source does not exist in the given mode or stage, such as the screen
    // in a light function or the canvas texture in a spatial shader. The result is opaque black
    // and the inputs are ignored, so the shader still compiles.
    const std::string black = "\to0 = vec3(0.0);\n\to1 = 1.0;\n";
    // The depth source has its own fallback because its port 0 is a scalar: a vec3 could not be
    // assigned to it. The second output stays 1.0, as it does after a successful depth read.
    const std::string no_depth = "\to0 = 0.0;\n\to1 = 1.0;\n";
    // With a lod the read becomes textureLod, without one texture, except for the screen, which
    // uses textureLod with 0.0 in that case. A connected uv is a vec3 and is cut to .xy. The held
    // texture puts stage and id into its variable name and so needs no braces. An empty sampler
    // port reads vec4(0.0), which makes its alpha 0, unlike the opaque black of an unavailable
    // source.
    expect_code({
        {"held texture", texture_from(T::SOURCE_TEXTURE), sp, fr, 3, "", "", "",
         "\tvec4 tex_frg_3_read = texture(tex_frg_3, UV.xy);\n\to0 = tex_frg_3_read.rgb;\n\to1 = tex_frg_3_read.a;\n"},
        {"held texture with uv and lod", texture_from(T::SOURCE_TEXTURE), pa, vx, 0, "u", "l", "",
         "\tvec4 tex_vtx_0_read = textureLod(tex_vtx_0, u.xy, l);\n\to0 = tex_vtx_0_read.rgb;\n"
         "\to1 = tex_vtx_0_read.a;\n"},
        {"held texture with lod", texture_from(T::SOURCE_TEXTURE), ci, li, 12, "", "l", "",
         "\tvec4 tex_lgt_12_read = textureLod(tex_lgt_12, UV.xy, l);\n\to0 = tex_lgt_12_read.rgb;\n"
         "\to1 = tex_lgt_12_read.a;\n"},
        {"screen", texture_from(T::SOURCE_SCREEN), sp, fr, 2, "", "", "",
         braced("\t\tvec4 _tex_read = textureLod(SCREEN_TEXTURE, UV.xy, 0.0 );\n", "_tex_read")},
        {"screen with uv", texture_from(T::SOURCE_SCREEN), ci, fr, 2, "u", "", "",
         braced("\t\tvec4 _tex_read = textureLod(SCREEN_TEXTURE, u.xy, 0.0);\n", "_tex_read")},
        {"screen with lod", texture_from(T::SOURCE_SCREEN), ci, fr, 2, "", "l", "",
         braced("\t\tvec4 _tex_read = textureLod(SCREEN_TEXTURE, UV.xy, l);\n", "_tex_read")},
        {"screen in particles", texture_from(T::SOURCE_SCREEN), pa, fr, 2, "", "", "", black},
        {"screen in light", texture_from(T::SOURCE_SCREEN), sp, li, 2, "", "", "", black},
        {"2D texture", texture_from(T::SOURCE_2D_TEXTURE), ci, fr, 2, "", "", "",
         braced("\t\tvec4 _tex_read = texture(TEXTURE , UV.xy);\n", "_tex_read")},
        {"2D texture with uv and lod", texture_from(T::SOURCE_2D_TEXTURE), ci, fr, 2, "u", "l", "",
         braced("\t\tvec4 _tex_read = textureLod(TEXTURE, u.xy, l);\n", "_tex_read")},
        {"2D texture in spatial", texture_from(T::SOURCE_2D_TEXTURE), sp, fr, 2, "", "", "", black},
        {"2D normal", texture_from(T::SOURCE_2D_NORMAL), ci, fr, 2, "", "", "",
         braced("\t\tvec4 _tex_read = texture(NORMAL_TEXTURE, UV.xy);\n", "_tex_read")},
        {"2D normal with uv", texture_from(T::SOURCE_2D_NORMAL), ci, fr, 2, "u", "", "",
         braced("\t\tvec4 _tex_read = texture(NORMAL_TEXTURE, u.xy);\n", "_tex_read")},
        {"2D normal in the canvas vertex", texture_from(T::SOURCE_2D_NORMAL), ci, vx, 2, "", "", "", black},
        {"depth", texture_from(T::SOURCE_DEPTH), sp, fr, 2, "", "l", "",
         "\t{\n\t\tfloat _depth = textureLod(DEPTH_TEXTURE, UV.xy, l).r;\n\t\to0 = _depth;\n\t\to1 = 1.0;\n\t}\n"},
        {"depth with uv", texture_from(T::SOURCE_DEPTH), sp, fr, 2, "u", "", "",
         "\t{\n\t\tfloat _depth = texture(DEPTH_TEXTURE, u.xy).r;\n\t\to0 = _depth;\n\t\to1 = 1.0;\n\t}\n"},
        {"depth in canvas", texture_from(T::SOURCE_DEPTH), ci, fr, 2, "", "", "", no_depth},
        {"depth in vertex", texture_from(T::SOURCE_DEPTH), sp, vx, 2, "", "", "", no_depth},
        {"empty sampler port", texture_from(T::SOURCE_PORT), pa, li, 2, "", "", "",
         braced("\t\tvec4 _tex_read = vec4(0.0);\n", "_tex_read")},
        {"sampler port", texture_from(T::SOURCE_PORT), pa, li, 2, "", "", "albedo_map",
         braced("\t\tvec4 albedo_map_tex_read = texture(albedo_map, UV.xy);\n", "albedo_map_tex_read")},
        {"sampler port with uv and lod", texture_from(T::SOURCE_PORT), sp, vx, 2, "u", "l", "s",
         braced("\t\tvec4 s_tex_read = textureLod(s, u.xy, l);\n", "s_tex_read")},
    });
}

TEST(VisualShaderTextureTest, CubeMapReadsTheHeldMapOrThePort) {
    using C = VisualShaderNodeCubeMap;
    const Shader::Mode sp = Shader::MODE_SPATIAL;
    // A cube map is read with a direction, so a connected input is used whole, without .xy, and a
    // missing one becomes vec3(UV, 0.0). With the port as source the variable is named after the
    // sampler: sky gives sky_read, and an empty port leaves just _read, set to vec4(0.0).
    expect_code({
        {"held map", cube_from(C::SOURCE_TEXTURE), sp, VS::TYPE_FRAGMENT, 4, "", "", "",
         braced("\t\tvec4 cube_frg_4_read = texture(cube_frg_4 , vec3(UV, 0.0));\n", "cube_frg_4_read")},
        {"held map with lod", cube_from(C::SOURCE_TEXTURE), sp, VS::TYPE_VERTEX, 0, "", "l", "",
         braced("\t\tvec4 cube_vtx_0_read = textureLod(cube_vtx_0 , vec3(UV, 0.0) , l );\n", "cube_vtx_0_read")},
        {"held map with a direction", cube_from(C::SOURCE_TEXTURE), sp, VS::TYPE_LIGHT, 12, "d", "", "",
         braced("\t\tvec4 cube_lgt_12_read = texture(cube_lgt_12, d);\n", "cube_lgt_12_read")},
        {"sampler port", cube_from(C::SOURCE_PORT), sp, VS::TYPE_FRAGMENT, 2, "d", "l", "sky",
         braced("\t\tvec4 sky_read = textureLod(sky, d, l);\n", "sky_read")},
        {"empty sampler port", cube_from(C::SOURCE_PORT), sp, VS::TYPE_FRAGMENT, 2, "", "", "",
         braced("\t\tvec4 _read = vec4(0.0);\n", "_read")},
    });
}

TEST(VisualShaderTextureTest, OnlyAHeldResourceDeclaresASampler) {
    Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
    // A new texture node holds plain data, which adds no hint to the declaration. Colour adds
    // hint_albedo and normal map adds hint_normal. A sampler name that differed from the one
    // generate_code reads would leave the shader with an undeclared identifier.
    EXPECT_EQ(declaration_of(texture, VS::TYPE_FRAGMENT, 3), "uniform sampler2D tex_frg_3;\n");
    texture->set_texture_type(VisualShaderNodeTexture::TYPE_COLOR);
    EXPECT_EQ(declaration_of(texture, VS::TYPE_FRAGMENT, 3), "uniform sampler2D tex_frg_3 : hint_albedo;\n");
    texture->set_texture_type(VisualShaderNodeTexture::TYPE_NORMALMAP);
    EXPECT_EQ(declaration_of(texture, VS::TYPE_LIGHT, 12), "uniform sampler2D tex_lgt_12 : hint_normal;\n");
    // Source 0 is the held texture and these are the other five. They read a built-in sampler or
    // one passed in through the port, so declaring a sampler of their own would only add an unused
    // uniform.
    for (int source : {1, 2, 3, 4, 5}) {
        texture->set("source", source);
        EXPECT_EQ(declaration_of(texture), "") << source;
    }

    Ref<VisualShaderNodeCubeMap> cube = make<VisualShaderNodeCubeMap>();
    cube->set_texture_type(VisualShaderNodeCubeMap::TYPE_NORMALMAP);
    EXPECT_EQ(declaration_of(cube, VS::TYPE_LIGHT, 12), "uniform samplerCube cube_lgt_12 : hint_normal;\n");
    cube->set_texture_type(VisualShaderNodeCubeMap::TYPE_COLOR);
    EXPECT_EQ(declaration_of(cube, VS::TYPE_VERTEX, 0), "uniform samplerCube cube_vtx_0 : hint_albedo;\n");
    // The cube map has just two sources, so the port is the only one that declares nothing. A
    // source added to the enumeration belongs in this list or in the checks above it.
    for (int source : {1}) {
        cube->set("source", source);
        EXPECT_EQ(declaration_of(cube), "") << source;
    }
}

TEST(VisualShaderTextureTest, SourceSwitchesPortsPropertiesAndDeclarationForm) {
    Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
    EXPECT_TRUE(texture->is_simple_decl());
    EXPECT_EQ(names(texture->get_editable_properties()), "source,texture,texture_type");
    EXPECT_EQ(texture->get_input_port_count(), 3);
    EXPECT_EQ(texture->get_input_port_name(2), "sampler2D");
    EXPECT_EQ(texture->get_input_port_type(2), VisualShaderNode::PORT_TYPE_SAMPLER);
    // Index 3 is one past the last input. The type lookup answers scalar and the name lookup an
    // empty string, without failing.
    EXPECT_EQ(texture->get_input_port_type(3), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(texture->get_input_port_name(3), "");
    EXPECT_EQ(texture->get_input_port_default_hint(0), "UV.xy");
    EXPECT_EQ(texture->get_input_port_default_hint(1), "");
    EXPECT_EQ(texture->get_output_port_name(0), "rgb");
    EXPECT_EQ(texture->get_output_port_name(4), "alpha");

    SignalLogger logger;
    // Both signals go into one log under short tags, which makes their order visible. The
    // comparison below expects "changed" before "refresh", so a listener to the refresh request
    // runs after the general announcement.
    logger.watch(texture.ptr(), "changed", "changed");
    logger.watch(texture.ptr(), "editor_refresh_request", "refresh");
    event_log().clear();
    texture->set_source(VisualShaderNodeTexture::SOURCE_DEPTH);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"changed", "refresh"}));
    // The source decides more than the code. Depth turns port 0 into a scalar named "depth", hides
    // the texture settings and switches to the braced form, so is_simple_decl has to follow the
    // source or the declaration and the assignment would no longer fit together.
    EXPECT_FALSE(texture->is_simple_decl());
    EXPECT_EQ(texture->get_output_port_name(0), "depth");
    EXPECT_EQ(texture->get_output_port_type(0), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(names(texture->get_editable_properties()), "source");
    {
        ReportCounter reports; // a source outside the table is refused: nothing changes
        texture->set("source", 6);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Index p_source = 6 is out of bounds (SOURCE_COUNT = 6).");
        EXPECT_EQ(reports.last().function, "set_source");
        EXPECT_EQ(texture->get_source(), VisualShaderNodeTexture::SOURCE_DEPTH);
        // The log was not cleared after the switch to depth, so finding the same two entries
        // proves that the refused source emitted neither signal.
        EXPECT_EQ(event_log().events, (std::vector<std::string>{"changed", "refresh"}));
    }
    texture->set_source(VisualShaderNodeTexture::SOURCE_TEXTURE);
    EXPECT_TRUE(texture->is_simple_decl());
    EXPECT_EQ(texture->get_output_port_name(0), "rgb");
    EXPECT_EQ(texture->get_output_port_type(0), VisualShaderNode::PORT_TYPE_VECTOR);
    // The texture was declared before the logger and so is destroyed after it. Both connections
    // are removed by hand while the logger still exists, so the texture is never left tied to a
    // dead object.
    texture->disconnect("changed", &logger, "on0");
    texture->disconnect("editor_refresh_request", &logger, "on0");

    Ref<VisualShaderNodeCubeMap> cube = make<VisualShaderNodeCubeMap>();
    // Unlike the texture node, the cube map writes the braced form for its held map too, so this
    // answer is the same under both of its sources.
    EXPECT_FALSE(cube->is_simple_decl());
    EXPECT_EQ(names(cube->get_editable_properties()), "source,cube_map,texture_type");
    EXPECT_EQ(cube->get_input_port_name(2), "samplerCube");
    EXPECT_EQ(cube->get_input_port_default_hint(0), "vec3(UV, 0.0)");
    EXPECT_EQ(emissions(cube, [&]() { cube->set_source(VisualShaderNodeCubeMap::SOURCE_PORT); },
                        "editor_refresh_request"),
              1);
    EXPECT_EQ(names(cube->get_editable_properties()), "source");
    EXPECT_FALSE(cube->is_simple_decl());
}

TEST(VisualShaderTextureTest, DefaultTextureEntriesUnderEverySource) {
    Ref<ImageTexture> image = make<ImageTexture>();
    Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
    Vector<VisualShaderNode::DefaultTextureParam> entries = texture->get_default_texture_parameters(VS::TYPE_LIGHT, 12);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(String(entries[0].name), "tex_lgt_12");
    // An entry is returned even when no texture is set. Code that walks the entries has to expect
    // a null param and must not take a name as proof of a texture.
    EXPECT_TRUE(entries[0].param.is_null());
    texture->set_texture(image);
    // Reading from the screen does not need the held image, yet the entry still carries it: the
    // source has no influence on this list. The name follows the stage and id of the call, here
    // tex_vtx_0, and not those of the earlier one.
    texture->set_source(VisualShaderNodeTexture::SOURCE_SCREEN);
    entries = texture->get_default_texture_parameters(VS::TYPE_VERTEX, 0);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(String(entries[0].name), "tex_vtx_0");
    EXPECT_EQ(entries[0].param, Ref<Texture>(image));

    // A cube map is no texture: its entry names the sampler and carries nothing.
    Ref<VisualShaderNodeCubeMap> cube = make<VisualShaderNodeCubeMap>();
    cube->set_cube_map(make<CubeMap>());
    entries = cube->get_default_texture_parameters(VS::TYPE_FRAGMENT, 5);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(String(entries[0].name), "cube_frg_5");
    EXPECT_TRUE(entries[0].param.is_null());
}

TEST(VisualShaderTextureTest, AHeldTextureBecomesTheSamplersDefault) {
    Ref<VisualShader> vs = make<VisualShader>();
    Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
    texture->set_texture_type(VisualShaderNodeTexture::TYPE_COLOR);
    Ref<ImageTexture> image = make<ImageTexture>();
    texture->set_texture(image);
    vs->add_node(VS::TYPE_FRAGMENT, texture, Vector2(), 3);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 1, 0, 1), OK);
    // The held texture reads in the function's own scope, without braces, and its output variables
    // are declared as they are assigned. That works because tex_frg_3_read contains the node's id
    // and cannot collide with the variable of another texture node in this function.
    EXPECT_EQ(text(vs->get_code()), std::string(spatial_header) + "uniform sampler2D tex_frg_3 : hint_albedo;\n\n\n" +
                                        empty_vertex +
                                        "\nvoid fragment() {\n"
                                        "// Texture:3\n"
                                        "\tvec4 tex_frg_3_read = texture(tex_frg_3, UV.xy);\n"
                                        "\tvec3 n_out3p0 = tex_frg_3_read.rgb;\n"
                                        "\tfloat n_out3p1 = tex_frg_3_read.a;\n\n"
                                        "// Output:0\n\tALBEDO = n_out3p0;\n\tALPHA = n_out3p1;\n\n"
                                        "}\n" +
                                        empty_light);
    // The default is looked up by the sampler's name in the generated code, so stage and id are
    // part of the key. A node placed under another id would have its texture under another name.
    EXPECT_EQ(vs->get_default_texture_param("tex_frg_3"), Ref<Texture>(image));
}

// -- Texture uniforms -------------------------------------------------------------------------------

TEST(VisualShaderTextureUniformTest, DeclarationEndingsByTypeAndColourDefault) {
    using U = VisualShaderNodeTextureUniform;
    // The default colour matters only for data and colour textures, where black selects another
    // hint. Normal maps and anisotropy maps have one hint each and ignore it, which is why their
    // white and black rows are equal. The enumerations are kept as int because they are assigned
    // by property name.
    const struct {
        int type;
        int color_default;
        const char *ending;
    } cases[] = {
        {U::TYPE_DATA, U::COLOR_DEFAULT_WHITE, ";\n"},
        {U::TYPE_DATA, U::COLOR_DEFAULT_BLACK, " : hint_black;\n"},
        {U::TYPE_COLOR, U::COLOR_DEFAULT_WHITE, " : hint_albedo;\n"},
        {U::TYPE_COLOR, U::COLOR_DEFAULT_BLACK, " : hint_black_albedo;\n"},
        {U::TYPE_NORMALMAP, U::COLOR_DEFAULT_WHITE, " : hint_normal;\n"},
        {U::TYPE_NORMALMAP, U::COLOR_DEFAULT_BLACK, " : hint_normal;\n"},
        {U::TYPE_ANISO, U::COLOR_DEFAULT_WHITE, " : hint_aniso;\n"},
        {U::TYPE_ANISO, U::COLOR_DEFAULT_BLACK, " : hint_aniso;\n"},
    };
    for (const auto &c : cases) {
        const std::string where = std::to_string(c.type) + "/" + std::to_string(c.color_default);
        // The three classes share the declaration and differ only in the sampler type, so the
        // eight rows are run for each of them, 24 combinations in all. A class that replaced the
        // shared code and forgot a hint would fail under its own name.
        for (const char *cls : {"VisualShaderNodeTextureUniform", "VisualShaderNodeTextureUniformTriplanar",
                                "VisualShaderNodeCubeMapUniform"}) {
            // The cast goes to the common base, which works only while the triplanar and the cube
            // map uniform derive from the texture uniform. If one stopped doing so, the assertion
            // below would stop the test.
            Ref<VisualShaderNodeTextureUniform> node(Object::cast_to<VisualShaderNodeTextureUniform>(ClassDB::instance(cls)));
            ASSERT_TRUE(node.is_valid()) << cls;
            node->set_uniform_name("tex");
            node->set("texture_type", c.type);
            node->set("color_default", c.color_default);
            const std::string sampler = std::string(cls) == "VisualShaderNodeCubeMapUniform" ? "samplerCube" : "sampler2D";
            EXPECT_EQ(text(declaration_of(node)), "uniform " + sampler + " tex" + c.ending) << cls << " " << where;
        }
    }
}

TEST(VisualShaderTextureUniformTest, ReadsInsideBracesFromTheUniformsName) {
    auto sampler = []() { return uniform<VisualShaderNodeTextureUniform>("tex")(); };
    auto triplanar = []() { return uniform<VisualShaderNodeTextureUniformTriplanar>("tri")(); };
    auto cube = []() { return uniform<VisualShaderNodeCubeMapUniform>("sky")(); };
    const Shader::Mode sp = Shader::MODE_SPATIAL;
    const VS::Type fr = VS::TYPE_FRAGMENT;
    // The variable is always n_tex_read, whatever the uniform is called, so the braces are what
    // keeps two such nodes apart. For the triplanar node the first two inputs are weights and
    // position instead of uv and lod; each missing one is replaced separately by the varying that
    // the vertex function fills. The cube map uniform writes nothing, since all it offers is its
    // sampler.
    expect_code({
        {"texture", sampler, sp, fr, 2, "", "", "", braced("\t\tvec4 n_tex_read = texture(tex, UV.xy);\n", "n_tex_read")},
        {"texture with lod", sampler, sp, fr, 2, "", "l", "",
         braced("\t\tvec4 n_tex_read = textureLod(tex, UV.xy, l);\n", "n_tex_read")},
        {"texture with uv", sampler, sp, fr, 2, "u", "", "",
         braced("\t\tvec4 n_tex_read = texture(tex, u.xy);\n", "n_tex_read")},
        {"texture with uv and lod", sampler, sp, fr, 2, "u", "l", "",
         braced("\t\tvec4 n_tex_read = textureLod(tex, u.xy, l);\n", "n_tex_read")},
        {"triplanar", triplanar, sp, fr, 2, "", "", "",
         braced("\t\tvec4 n_tex_read = triplanar_texture( tri, triplanar_power_normal, triplanar_pos );\n",
                "n_tex_read")},
        {"triplanar with weights", triplanar, sp, fr, 2, "w", "", "",
         braced("\t\tvec4 n_tex_read = triplanar_texture( tri, w, triplanar_pos );\n", "n_tex_read")},
        {"triplanar with pos", triplanar, sp, fr, 2, "", "p", "",
         braced("\t\tvec4 n_tex_read = triplanar_texture( tri, triplanar_power_normal,p );\n", "n_tex_read")},
        {"triplanar with both", triplanar, sp, fr, 2, "w", "p", "",
         braced("\t\tvec4 n_tex_read = triplanar_texture( tri, w, p );\n", "n_tex_read")},
        {"cube map uniform", cube, sp, fr, 2, "", "", "", ""},
    });
}

TEST(VisualShaderTextureUniformTest, PortsAndProperties) {
    const Ref<VisualShaderNodeTextureUniform> sampler = make<VisualShaderNodeTextureUniform>();
    const Ref<VisualShaderNodeTextureUniformTriplanar> triplanar = make<VisualShaderNodeTextureUniformTriplanar>();
    const Ref<VisualShaderNodeCubeMapUniform> cube = make<VisualShaderNodeCubeMapUniform>();
    // The list needs one element type, so the two derived Refs are converted to the base
    // explicitly. The calls stay virtual and reach each node's own answers.
    for (const Ref<VisualShaderNodeTextureUniform> &node :
         {sampler, Ref<VisualShaderNodeTextureUniform>(triplanar), Ref<VisualShaderNodeTextureUniform>(cube)}) {
        EXPECT_FALSE(node->is_simple_decl()) << text(node->get_caption());
        EXPECT_FALSE(node->is_show_prop_names()) << text(node->get_caption());
        EXPECT_EQ(names(node->get_editable_properties()), "texture_type,color_default");
        // Code for these nodes is generated on demand: a node whose colour and alpha outputs are
        // unused would otherwise perform a texture read for nothing. A node that has just been
        // made has no connections and answers false.
        EXPECT_FALSE(node->is_code_generated()); // nothing connected
    }
    EXPECT_EQ(sampler->get_input_port_name(0), "uv");
    // Index 5 is beyond the two inputs. Port 0 is the special case, and other indices get the
    // answers of the lod input, name and scalar type alike.
    EXPECT_EQ(sampler->get_input_port_name(5), "lod");
    EXPECT_EQ(sampler->get_input_port_type(5), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(sampler->get_input_port_default_hint(0), "UV.xy");
    EXPECT_EQ(sampler->get_output_port_count(), 3);
    EXPECT_EQ(sampler->get_output_port_name(2), "sampler2D");
    EXPECT_EQ(sampler->get_output_port_type(2), VisualShaderNode::PORT_TYPE_SAMPLER);
    EXPECT_EQ(triplanar->get_input_port_name(0), "weights");
    EXPECT_EQ(triplanar->get_input_port_name(1), "pos");
    EXPECT_EQ(triplanar->get_input_port_type(1), VisualShaderNode::PORT_TYPE_VECTOR);
    EXPECT_EQ(triplanar->get_input_port_type(2), VisualShaderNode::PORT_TYPE_SCALAR);
    EXPECT_EQ(triplanar->get_input_port_name(2), "");
    EXPECT_EQ(triplanar->get_input_port_default_hint(1), "default");
    EXPECT_EQ(cube->get_input_port_count(), 0);
    EXPECT_EQ(cube->get_output_port_count(), 1);
    // The cube map uniform has a single output and its lookups do not look at the index, so 3
    // gives the same sampler name and type as 0 would.
    EXPECT_EQ(cube->get_output_port_name(3), "samplerCube");
    EXPECT_EQ(cube->get_output_port_type(3), VisualShaderNode::PORT_TYPE_SAMPLER);
    EXPECT_TRUE(cube->is_class("VisualShaderNodeUniform"));
    // A reference is not a uniform by class, although it reads one. Code that collects uniforms
    // with is_class therefore skips references and does not declare the same name twice.
    EXPECT_FALSE(make<VisualShaderNodeUniformRef>()->is_class("VisualShaderNodeUniform"));
}

TEST(VisualShaderTextureUniformTest, ASamplerPassedOnWritesNoStatementsUntilItsColourIsUsed) {
    Ref<VisualShader> vs = make<VisualShader>();
    vs->add_node(VS::TYPE_FRAGMENT, uniform<VisualShaderNodeTextureUniform>("albedo_map")(), Vector2(), 2);
    vs->add_node(VS::TYPE_FRAGMENT, texture_from(VisualShaderNodeTexture::SOURCE_PORT)(), Vector2(), 3);
    // Output 2 is the sampler, and it goes into input 2 of the texture node, which then reads
    // albedo_map. What travels over this connection is the uniform's name, so its node has nothing
    // to assign and its block is missing from the first expected text, while the declaration is
    // there.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 2, 3, 2), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), OK);
    // Kept apart because it must appear unchanged in both expected texts: using the uniform's own
    // colour later may add a block in front of this one but must not alter it.
    const std::string texture_read = "// Texture:3\n\tvec3 n_out3p0;\n\tfloat n_out3p1;\n"
                                     "\t{\n\t\tvec4 albedo_map_tex_read = texture(albedo_map, UV.xy);\n"
                                     "\t\tn_out3p0 = albedo_map_tex_read.rgb;\n"
                                     "\t\tn_out3p1 = albedo_map_tex_read.a;\n\t}\n\n";
    EXPECT_EQ(text(vs->get_code()), std::string(spatial_header) + "uniform sampler2D albedo_map;\n\n\n" +
                                        empty_vertex + "\nvoid fragment() {\n" + texture_read +
                                        "// Output:0\n\tALBEDO = n_out3p0;\n\n}\n" + empty_light);

    // Connecting the alpha of the uniform node makes it generate code. Its block now comes with
    // both variables declared, although only n_out2p1 is used, and the texture is read twice: once
    // by this node and once by the texture node.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 1, 0, 1), OK);
    EXPECT_NE(text(vs->get_code())
                  .find("\nvoid fragment() {\n"
                        "// TextureUniform:2\n\tvec3 n_out2p0;\n\tfloat n_out2p1;\n"
                        "\t{\n\t\tvec4 n_tex_read = texture(albedo_map, UV.xy);\n"
                        "\t\tn_out2p0 = n_tex_read.rgb;\n\t\tn_out2p1 = n_tex_read.a;\n\t}\n\n" +
                        texture_read + "// Output:0\n\tALBEDO = n_out3p0;\n\tALPHA = n_out2p1;\n\n}\n"),
              std::string::npos)
        << text(vs->get_code());
}

TEST(VisualShaderTextureUniformTest, TriplanarCodeIsSharedOncePerShader) {
    Ref<VisualShader> vs = make<VisualShader>();
    vs->add_node(VS::TYPE_FRAGMENT, uniform<VisualShaderNodeTextureUniformTriplanar>("tri_a")(), Vector2(), 2);
    // The second triplanar uniform is placed in another stage on purpose. It shows that the shared
    // code is written once for the whole shader and not once per function; both nodes may have id
    // 2 because ids belong to a stage.
    vs->add_node(VS::TYPE_LIGHT, uniform<VisualShaderNodeTextureUniformTriplanar>("tri_b")(), Vector2(), 2);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_LIGHT, 2, 0, 0, 0), OK);
    // The two blocks differ only in the sampler's name, since the variable names come from the id
    // and output port, which are the same in both stages.
    auto read = [](const char *p_name) {
        return std::string("// TextureUniformTriplanar:2\n\tvec3 n_out2p0;\n\tfloat n_out2p1;\n"
                           "\t{\n\t\tvec4 n_tex_read = triplanar_texture( ") +
               p_name +
               ", triplanar_power_normal, triplanar_pos );\n"
               "\t\tn_out2p0 = n_tex_read.rgb;\n\t\tn_out2p1 = n_tex_read.a;\n\t}\n\n";
    };
    // The vertex graph is empty, yet its function is not: it fills the varyings that the fragment
    // and light reads depend on. Dividing by the dot product with vec3(1.0) makes the weights add
    // up to 1. For a normal of (0, 0, 1) they are (0, 0, 1), so only the xy sample counts. The
    // helper function and its settings stand after the sampler declarations and before the first
    // function.
    EXPECT_EQ(text(vs->get_code()),
              std::string(spatial_header) +
                  "uniform sampler2D tri_a;\nuniform sampler2D tri_b;\n\n\n"
                  "// TRIPLANAR FUNCTION GLOBAL CODE\n"
                  "\tvec4 triplanar_texture(sampler2D p_sampler, vec3 p_weights, vec3 p_triplanar_pos) {\n"
                  "\t\tvec4 samp = vec4(0.0);\n"
                  "\t\tsamp += texture(p_sampler, p_triplanar_pos.xy) * p_weights.z;\n"
                  "\t\tsamp += texture(p_sampler, p_triplanar_pos.xz) * p_weights.y;\n"
                  "\t\tsamp += texture(p_sampler, p_triplanar_pos.zy * vec2(-1.0, 1.0)) * p_weights.x;\n"
                  "\t\treturn samp;\n"
                  "\t}\n"
                  "\n"
                  "\tuniform vec3 triplanar_scale = vec3(1.0, 1.0, 1.0);\n"
                  "\tuniform vec3 triplanar_offset;\n"
                  "\tuniform float triplanar_sharpness = 0.5;\n"
                  "\n"
                  "\tvarying vec3 triplanar_power_normal;\n"
                  "\tvarying vec3 triplanar_pos;\n"
                  "\nvoid vertex() {\n// Output:0\n\n"
                  "\t// TRIPLANAR FUNCTION VERTEX CODE\n"
                  "\t\ttriplanar_power_normal = pow(abs(NORMAL), vec3(triplanar_sharpness));\n"
                  "\t\ttriplanar_power_normal /= dot(triplanar_power_normal, vec3(1.0));\n"
                  "\t\ttriplanar_pos = VERTEX * triplanar_scale + triplanar_offset;\n"
                  "\t\ttriplanar_pos *= vec3(1.0, -1.0, 1.0);\n"
                  "}\n"
                  "\nvoid fragment() {\n" +
                  read("tri_a") + "// Output:0\n\tALBEDO = n_out2p0;\n\n}\n" + "\nvoid light() {\n" + read("tri_b") +
                  "// Output:0\n\tDIFFUSE_LIGHT = n_out2p0;\n\n}\n");
}

// -- Bindings and stored form -----------------------------------------------------------------------

TEST(VisualShaderValueNodesBindingsTest, EnumeratedPropertiesAndTheirConstants) {
    // The hint strings are compared in full because the position of a word gives its number:
    // "Depth" is the fifth entry of the source list and stands for 4. Inserting an entry in the
    // middle would change the meaning of numbers in stored files.
    const struct {
        const char *cls;
        const char *property;
        Variant::Type type;
        PropertyHint hint;
        const char *hint_string;
    } cases[] = {
        {"VisualShaderNodeScalarConstant", "constant", Variant::REAL, PROPERTY_HINT_NONE, ""},
        {"VisualShaderNodeTransformConstant", "constant", Variant::TRANSFORM, PROPERTY_HINT_NONE, ""},
        {"VisualShaderNodeScalarUniform", "hint", Variant::INT, PROPERTY_HINT_ENUM, "None,Range,Range+Step"},
        {"VisualShaderNodeColorUniform", "default_value", Variant::COLOR, PROPERTY_HINT_NONE, ""},
        {"VisualShaderNodeTexture", "source", Variant::INT, PROPERTY_HINT_ENUM,
         "Texture,Screen,Texture2D,NormalMap2D,Depth,SamplerPort"},
        {"VisualShaderNodeTexture", "texture", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture"},
        {"VisualShaderNodeTexture", "texture_type", Variant::INT, PROPERTY_HINT_ENUM, "Data,Color,Normalmap"},
        {"VisualShaderNodeCubeMap", "source", Variant::INT, PROPERTY_HINT_ENUM, "Texture,SamplerPort"},
        {"VisualShaderNodeCubeMap", "cube_map", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "CubeMap"},
        {"VisualShaderNodeCubeMapUniform", "texture_type", Variant::INT, PROPERTY_HINT_ENUM,
         "Data,Color,Normalmap,Aniso"},
        {"VisualShaderNodeTextureUniformTriplanar", "color_default", Variant::INT, PROPERTY_HINT_ENUM,
         "White Default,Black Default"},
        {"VisualShaderNodeTextureUniform", "uniform_name", Variant::STRING, PROPERTY_HINT_NONE, ""},
    };
    for (const auto &c : cases) {
        Ref<Resource> node(Object::cast_to<Resource>(ClassDB::instance(c.cls)));
        ASSERT_TRUE(node.is_valid()) << c.cls;
        List<PropertyInfo> list;
        node->get_property_list(&list);
        // Points into the list above, so it may be used only while that list exists, which is
        // until the end of this pass. It stays null if the property is not found, and the
        // assertion below stops before it is read.
        const PropertyInfo *found = nullptr;
        for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            // The search does not stop at a hit, so if a name occurred more than once, the last
            // occurrence would be the one checked.
            found = E->get().name == c.property ? &E->get() : found;
        }
        ASSERT_NE(found, nullptr) << c.cls << "." << c.property;
        EXPECT_EQ(found->type, c.type) << c.cls << "." << c.property;
        EXPECT_EQ(found->hint, c.hint) << c.cls << "." << c.property;
        EXPECT_EQ(found->hint_string, c.hint_string) << c.cls << "." << c.property;
        EXPECT_EQ(found->usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << c.cls << "." << c.property;
    }

    const struct {
        const char *cls;
        const char *constant;
        int value;
    } constants[] = {
        {"VisualShaderNodeTexture", "SOURCE_PORT", 5}, {"VisualShaderNodeTexture", "TYPE_NORMALMAP", 2},
        {"VisualShaderNodeCubeMap", "SOURCE_PORT", 1}, {"VisualShaderNodeScalarUniform", "HINT_MAX", 3},
        {"VisualShaderNodeTextureUniform", "TYPE_ANISO", 3},
        {"VisualShaderNodeCubeMapUniform", "COLOR_DEFAULT_BLACK", 1}, // inherited
    };
    for (const auto &c : constants) {
        bool found = false;
        // The flag tells a registered constant from a name that was not found, which the returned
        // number alone might not make clear. The cube map uniform's row finds a constant
        // registered on its base class.
        EXPECT_EQ(ClassDB::get_integer_constant(c.cls, c.constant, &found), c.value) << c.constant;
        EXPECT_TRUE(found) << c.cls << "." << c.constant;
        // The lookup yields an empty name, so the constants are reachable by name and value but
        // are not reported as belonging to a named enumeration.
        EXPECT_EQ(ClassDB::get_integer_constant_enum(c.cls, c.constant, true), StringName()) << c.constant;
    }

    MethodBind *set_source = ClassDB::get_method("VisualShaderNodeTexture", "set_source");
    ASSERT_NE(set_source, nullptr);
    // The argument is an integer at heart, and its class_name is what ties it to the enumeration
    // for callers that inspect the method.
    EXPECT_EQ(set_source->get_argument_info(0).class_name, StringName("VisualShaderNodeTexture.Source"));
    MethodBind *get_cube_map = ClassDB::get_method("VisualShaderNodeCubeMap", "get_cube_map");
    ASSERT_NE(get_cube_map, nullptr);
    EXPECT_EQ(get_cube_map->get_return_info().hint_string, "CubeMap");
}

// Scripts reach the settings through the bound methods: an enumerated argument converts from
// text, and a resource of the wrong class arrives as none, its holders unchanged.
TEST(VisualShaderValueNodesBindingsTest, CallsConvertTheirArguments) {
    Ref<VisualShaderNodeCubeMap> cube = make<VisualShaderNodeCubeMap>();
    const Variant none = cube->call("get_cube_map");
    // An empty getter yields a Variant of object type holding a null pointer, not a Variant
    // without a type. A caller has to test the pointer, since testing the type alone would suggest
    // that there is an object.
    EXPECT_EQ(none.get_type(), Variant::OBJECT);
    EXPECT_EQ(none.operator Object *(), nullptr);
    Ref<ImageTexture> image = make<ImageTexture>();
    const int holders = image->get_reference_count();
    // A real cube map is stored first, so the null found below shows that the mistyped call
    // cleared it. Starting from an empty node, a call that did nothing would look the same.
    cube->set_cube_map(make<CubeMap>());
    cube->call("set_cube_map", Variant(image.ptr()));
    EXPECT_TRUE(cube->get_cube_map().is_null());
    // The count is the same as before the call, so neither the Variant nor the failed conversion
    // has kept a reference to the image. A leaked one would keep it alive after its last user is
    // gone.
    EXPECT_EQ(image->get_reference_count(), holders);

    Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
    // The text "4" is converted to the number 4, which is the depth source, before the setter
    // runs.
    texture->call("set_source", "4");
    EXPECT_EQ(texture->get_source(), VisualShaderNodeTexture::SOURCE_DEPTH);
    texture->call("set_texture", Variant(image.ptr()));
    EXPECT_EQ(texture->get_texture(), Ref<Texture>(image));
    Ref<VisualShaderNodeScalarUniform> scalar = make<VisualShaderNodeScalarUniform>();
    scalar->call("set_hint", 2, 7, 9); // extra arguments are ignored
    EXPECT_EQ(scalar->get_hint(), VisualShaderNodeScalarUniform::HINT_RANGE_STEP);
}

// Adds nothing to its base; it exists so that the file tests below form a suite with a name of
// their own.
class VisualShaderValueNodesFilesTest : public ResourceFilesTest {};

// A stored NaN or infinity is reported on load and the node keeps its default, so the text holds
// only literals the shading language reads.
TEST_F(VisualShaderValueNodesFilesTest, StoredNonFiniteNumbersLoadAsTheDefaults) {
    // The connections are stored as one flat array, four numbers each: source node, source port,
    // target node, target port. The eight numbers here mean node 2 to port 1 of the output, then
    // node 3 to port 0. In the vector only y is infinite, and the whole vector is refused, not
    // just that component.
    const std::string stored = "[vx_resource type=\"VisualShader\" load_steps=3 format=2]\n\n"
                               "[sub_resource type=\"VisualShaderNodeScalarConstant\" id=1]\n"
                               "constant = nan\n\n"
                               "[sub_resource type=\"VisualShaderNodeVec3Uniform\" id=2]\n"
                               "uniform_name = \"dir\"\n"
                               "default_value_enabled = true\n"
                               "default_value = Vector3( 1, inf_neg, 0 )\n\n"
                               "[resource]\n"
                               "nodes/fragment/2/node = SubResource( 1 )\n"
                               "nodes/fragment/3/node = SubResource( 2 )\n"
                               "nodes/fragment/connections = PoolIntArray( 2, 0, 0, 1, 3, 0, 0, 0 )\n";
    const String file = write_bytes("non_finite.tres", std::vector<uint8_t>(stored.begin(), stored.end()));
    // Set up before the load, because the reports come from the property setters that run while
    // the file is being read.
    ReportCounter reports;
    // Starts as a failure so that OK below can only come from the loader having written it.
    Error err = FAILED;
    Ref<VisualShader> vs = ResourceLoader::load(file, "", true, &err);
    ASSERT_EQ(err, OK);
    ASSERT_TRUE(vs.is_valid());
    // One report for the scalar and one for the vector. A refused value does not fail the load:
    // the error code is OK and the resource is complete apart from those two properties.
    EXPECT_EQ(reports.count(), 2);
    // Node 3 is written before node 2, although its id is higher and its connection is stored
    // second. Nodes are visited from the output's ports in order, and port 0 is fed by node 3. The
    // uniform's default was enabled in the file, so the kept zero vector appears in its
    // declaration.
    EXPECT_EQ(text(vs->get_code()), std::string(spatial_header) + "uniform vec3 dir = vec3(0.000000, 0.000000, 0.000000);\n\n\n" +
                                        empty_vertex +
                                        "\nvoid fragment() {\n"
                                        "// VectorUniform:3\n\tvec3 n_out3p0 = dir;\n\n"
                                        "// Scalar:2\n\tfloat n_out2p0 = 0.000000;\n\n"
                                        "// Output:0\n\tALBEDO = n_out3p0;\n\tALPHA = n_out2p0;\n\n"
                                        "}\n" +
                                        empty_light);
}

TEST_F(VisualShaderValueNodesFilesTest, NodeSettingsRoundTripThroughAStoredShader) {
    Ref<VisualShader> vs = make<VisualShader>();
    Ref<VisualShaderNodeScalarUniform> speed = uniform<VisualShaderNodeScalarUniform>("speed")();
    // The settings below all differ from what a new uniform holds, so one lost on the way would
    // show up. The numbers, such as 3.25 and 0.5, are exact in binary, which allows a plain
    // equality test after they have passed through decimal text.
    speed->set_hint(VisualShaderNodeScalarUniform::HINT_RANGE_STEP);
    speed->set_min(-2.0f);
    speed->set_max(8.0f);
    speed->set_step(0.5f);
    speed->set_default_value_enabled(true);
    speed->set_default_value(3.25f);
    Ref<VisualShaderNodeTexture> texture = make<VisualShaderNodeTexture>();
    texture->set_source(VisualShaderNodeTexture::SOURCE_SCREEN);
    // The texture type is not used while the screen is the source, and its property is not offered
    // for editing then. Setting it checks that it is stored all the same.
    texture->set_texture_type(VisualShaderNodeTexture::TYPE_NORMALMAP);
    vs->add_node(VS::TYPE_FRAGMENT, speed, Vector2(10, 20), 2);
    vs->add_node(VS::TYPE_FRAGMENT, texture, Vector2(30, 40), 3);
    // The uniform feeds input 1, the lod of the texture node. Both nodes are thus reached from the
    // output, and the code compared later contains each of them.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 3, 1), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), OK);
    // Taken before anything is saved, so it serves as the reference for both files and cannot be
    // influenced by a round trip.
    const String code = vs->get_code();

    // The first name selects the text format and the second the binary one. The two have separate
    // writers and readers, so each setting has to survive both.
    for (const char *name : {"value_nodes.tres", "value_nodes.res"}) {
        Ref<VisualShader> loaded(round_trip(vs, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        // get_node returns the base type, and the assignment converts it. If the node had come
        // back as another class, the Ref would be null and the assertion would end the test before
        // the settings are read.
        Ref<VisualShaderNodeScalarUniform> speed2 = loaded->get_node(VS::TYPE_FRAGMENT, 2);
        ASSERT_TRUE(speed2.is_valid()) << name;
        EXPECT_EQ(speed2->get_uniform_name(), "speed");
        EXPECT_EQ(speed2->get_hint(), VisualShaderNodeScalarUniform::HINT_RANGE_STEP);
        EXPECT_EQ(speed2->get_min(), -2.0f);
        EXPECT_EQ(speed2->get_max(), 8.0f);
        EXPECT_EQ(speed2->get_step(), 0.5f);
        EXPECT_TRUE(speed2->is_default_value_enabled());
        EXPECT_EQ(speed2->get_default_value(), 3.25f);
        Ref<VisualShaderNodeTexture> texture2 = loaded->get_node(VS::TYPE_FRAGMENT, 3);
        ASSERT_TRUE(texture2.is_valid()) << name;
        EXPECT_EQ(texture2->get_source(), VisualShaderNodeTexture::SOURCE_SCREEN);
        EXPECT_EQ(texture2->get_texture_type(), VisualShaderNodeTexture::TYPE_NORMALMAP);
        EXPECT_FALSE(texture2->is_simple_decl());
        // The strongest check of the loop: equal code means that connections, ids, names and the
        // settings used by the code came back together. The separate checks above say which
        // setting is wrong when this one fails.
        EXPECT_EQ(loaded->get_code(), code) << name;
    }
    // The text form names the settings as their properties.
    const std::string stored = text_of(path("value_nodes.tres"));
    // Enumerations are stored as their numbers: 2 is the range with step, source 1 the screen and
    // texture type 2 the normal map. Renumbering an enumeration would therefore change what
    // existing files mean. The line break at the end of each entry keeps a longer number, such as
    // 25 after a 2, from matching.
    for (const char *line : {"hint = 2\n", "min = -2.0\n", "max = 8.0\n", "step = 0.5\n", "default_value = 3.25\n",
                             "uniform_name = \"speed\"\n", "source = 1\n", "texture_type = 2\n"}) {
        // The whole stored text is printed along with the line that was not found, so a failure
        // can be understood without opening the file.
        EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
    }
}

} // namespace
