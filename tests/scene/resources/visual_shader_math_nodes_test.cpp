/*
 * Checks the shader text and the reflection data of the operator, conditional, function and vector
 * math nodes. Two routes are used: code_of calls a node's generate_code directly with fixed
 * variable names and compares the bare statement, while fragment_shader puts a node into a graph
 * and spatial_code builds the full text to compare with get_code, which adds declarations, default
 * values and section comments. Most tests walk a table of raw enumeration values, so the tables
 * also pin the numbers behind the names. Further tests cover refused settings, signals and
 * bindings, and the last one saves a graph in two formats and compares what comes back.
 */
#include "scene/resources/visual_shader_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

// Operator, conditional, function and vector math nodes: the code each writes for every setting
// (called with stand-in variable names), and whole shaders generated from small graphs.

namespace {

using VS = VisualShader;
using VSN = VisualShaderNode;

// Text ahead of the fragment function, with a vertex function that holds nothing but its output
// section. Comparisons are exact, so the run of blank lines after render_mode counts: a change in
// the generator's spacing shows up in each test that builds on spatial_code.
const String frame_head = "shader_type spatial;\nrender_mode specular_schlick_ggx, async_visible;\n\n\n\n"
                          "\nvoid vertex() {\n// Output:0\n\n}\n";
// The light function follows the fragment function in the generated text, hence a separate
// constant instead of one frame string.
const String frame_tail = "\nvoid light() {\n// Output:0\n\n}\n";

// The whole text of a spatial shader whose fragment function holds p_fragment_body.
String spatial_code(const String &p_fragment_body) {
    // Only the function's braces are added here. The body has to bring its own section comments,
    // its indentation and the blank line that closes the output section, or the text will not
    // match.
    return frame_head + "\nvoid fragment() {\n" + p_fragment_body + "}\n" + frame_tail;
}

// A spatial shader with p_node as node 2 of the fragment graph, its output p_from_port feeding the
// output node's port p_to_port (0 "Albedo", vector; 1 "Alpha", scalar).
Ref<VisualShader> fragment_shader(const Ref<VSN> &p_node, int p_from_port, int p_to_port) {
    // A Ref starts out null; instance() creates the shader it then owns. The caller's node is
    // shared with the graph, not copied, so a test can change the node later and read the new code
    // from the same shader.
    Ref<VisualShader> vs;
    vs.instance();
    // The connection below names its ends by id, 2 for this node and 0 for the output node, so the
    // node has to be in the graph before it is connected.
    vs->add_node(VS::TYPE_FRAGMENT, p_node, Vector2(), 2);
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a Ref. A refused connection is recorded as a failure and the shader is still
    // handed back.
    EXPECT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, p_from_port, 0, p_to_port), OK);
    return vs;
}

// For tests that know the class at compile time and need its typed setters. The returned Ref
// shares ownership, so the node is freed when the last holder, be it a test or a graph, lets go.
template <class T>
Ref<T> make() {
    Ref<T> node;
    node.instance();
    return node;
}

// Creates a node from its registered class name, which lets tables name their classes as strings.
// cast_to yields null for an object of another type; the failure is recorded here but the null Ref
// is still returned, so callers assert is_valid() before they use it.
Ref<VSN> make_by_name(const char *p_class) {
    Ref<VSN> node(Object::cast_to<VSN>(ClassDB::instance(p_class)));
    EXPECT_TRUE(node.is_valid()) << p_class;
    return node;
}

// Stand-in variable strings: inputs "A", "B", "C"... and outputs "OUT", "OUT1", "OUT2"...
const String inputs[6] = {"A", "B", "C", "D", "E", "F"};
// Nodes index both arrays by port number. The cases here reach input D (TransformCompose) and
// output OUT3 (TransformDecompose); a case for a node with more ports than there are entries would
// read past the end, so enlarge the arrays first.
const String outputs[4] = {"OUT", "OUT1", "OUT2", "OUT3"};

// Runs the node alone, outside a graph, so the result has no type prefix, no default values and no
// section comment. Mode, function and id are fixed. The std::string result compares directly with
// the literals in the tables.
std::string code_of(const Ref<VSN> &p_node) {
    return text(p_node->generate_code(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 2, inputs, outputs));
}

// Counts the "changed" signals of one object while it lives.
class ChangedCount {
    // Owned by this object: created with it and freed in the destructor.
    SignalLogger *logger = memnew(SignalLogger);

public:
    // Clearing after the watch is set up makes the count start at zero, whatever earlier steps
    // logged. The log is reached through event_log() and not held per counter, so a second counter
    // created while this one lives would wipe its entries; tests keep one alive at a time.
    explicit ChangedCount(Object *p_source) {
        logger->watch(p_source, "changed", "changed");
        event_log().clear();
    }
    ~ChangedCount() { memdelete(logger); }
    // A copy would hold the same logger pointer, and both destructors would then delete it.
    ChangedCount(const ChangedCount &) = delete;
    ChangedCount &operator=(const ChangedCount &) = delete;
    size_t count() const { return event_log().filtered("changed").size(); }
};

// One expected text per setting. The value is a plain integer that each loop casts to the node's
// own enumeration, so one table type serves several classes and renumbering an enumeration fails
// the test. The code includes the leading tab and the final line feed.
struct CodeCase {
    int value;
    const char *code;
};

// -- Operators --------------------------------------------------------------------------------------

TEST(VisualShaderOperatorNodesTest, ScalarAndVectorOperatorsWriteOneStatementEach) {
    const std::vector<CodeCase> scalar = {
        {0, "\tOUT = A + B;\n"},       {1, "\tOUT = A - B;\n"},       {2, "\tOUT = A * B;\n"},
        {3, "\tOUT = A / B;\n"},       {4, "\tOUT = mod(A, B);\n"},   {5, "\tOUT = pow(A, B);\n"},
        {6, "\tOUT = max(A, B);\n"},   {7, "\tOUT = min(A, B);\n"},   {8, "\tOUT = atan(A, B);\n"},
        {9, "\tOUT = step(A, B);\n"},
    };
    Ref<VisualShaderNodeScalarOp> s = make<VisualShaderNodeScalarOp>();
    // Read before the loop, since the first set_operator call would hide what a fresh node starts
    // with.
    EXPECT_EQ(s->get_operator(), VisualShaderNodeScalarOp::OP_ADD);
    // The same node goes through the whole table, so each call also shows that nothing of the
    // previous operator lingers in the code.
    for (const CodeCase &c : scalar) {
        s->set_operator(VisualShaderNodeScalarOp::Operator(c.value));
        EXPECT_EQ(code_of(s), c.code) << "ScalarOp " << c.value;
    }

    // Matches the scalar table up to value 7 and then departs from it: cross takes 8, which moves
    // atan from 8 to 9, and reflect takes 10, which moves step from 9 to 11. A number from one
    // enumeration must not be carried over to the other.
    const std::vector<CodeCase> vector = {
        {0, "\tOUT = A + B;\n"},          {1, "\tOUT = A - B;\n"},        {2, "\tOUT = A * B;\n"},
        {3, "\tOUT = A / B;\n"},          {4, "\tOUT = mod(A, B);\n"},    {5, "\tOUT = pow(A, B);\n"},
        {6, "\tOUT = max(A, B);\n"},      {7, "\tOUT = min(A, B);\n"},    {8, "\tOUT = cross(A, B);\n"},
        {9, "\tOUT = atan(A, B);\n"},     {10, "\tOUT = reflect(A, B);\n"}, {11, "\tOUT = step(A, B);\n"},
    };
    Ref<VisualShaderNodeVectorOp> v = make<VisualShaderNodeVectorOp>();
    for (const CodeCase &c : vector) {
        v->set_operator(VisualShaderNodeVectorOp::Operator(c.value));
        EXPECT_EQ(code_of(v), c.code) << "VectorOp " << c.value;
    }
}

TEST(VisualShaderOperatorNodesTest, ColorOpBlendModes) {
    // The six operators whose result fits a single expression. Values 4, 7 and 8 are absent
    // because they branch on each component; they follow in the second table, and together the two
    // cover 0 to 8.
    const std::vector<CodeCase> statements = {
        {0, "\tOUT = vec3(1.0) - (vec3(1.0) - A) * (vec3(1.0) - B);\n"},
        {1, "\tOUT = abs(A - B);\n"},
        {2, "\tOUT = min(A, B);\n"},
        {3, "\tOUT = max(A, B);\n"},
        {5, "\tOUT = (A) / (vec3(1.0) - B);\n"},
        {6, "\tOUT = vec3(1.0) - (vec3(1.0) - A) / (B);\n"},
    };
    Ref<VisualShaderNodeColorOp> node = make<VisualShaderNodeColorOp>();
    for (const CodeCase &c : statements) {
        node->set_operator(VisualShaderNodeColorOp::Operator(c.value));
        EXPECT_EQ(code_of(node), c.code) << "ColorOp " << c.value;
        // This flag decides how a whole shader declares the output. When true, the type goes in
        // front of the assignment, as in "vec3 n_out2p0 = ..."; when false, the output is declared
        // on a line of its own first.
        EXPECT_TRUE(node->is_simple_decl()) << c.value;
    }

    // Holds only the part of each assignment that differs between operators, from the equals sign
    // on: low for a base below 0.5, high for the rest. A base of exactly 0.5 takes the high
    // branch, as the test is a strict less-than.
    struct BlockCase {
        int value;
        const char *low;
        const char *high;
    };
    const std::vector<BlockCase> blocks = {
        {4, " = 2.0 * base * blend;\n", " = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n"},
        {7, " = (base * (blend + 0.5));\n", " = (1.0 - (1.0 - base) * (1.0 - (blend - 0.5)));\n"},
        {8, " = (base * (2.0 * blend));\n", " = (1.0 - (1.0 - base) * (1.0 - 2.0 * (blend - 0.5)));\n"},
    };
    for (const BlockCase &c : blocks) {
        node->set_operator(VisualShaderNodeColorOp::Operator(c.value));
        // Builds the expected text from one braced block per component. For value 4 and component
        // x the low branch reads "OUT.x = 2.0 * base * blend;". The braces give each block its own
        // scope, without which base and blend would be declared three times in one function.
        std::string expected;
        for (const char *component : {"x", "y", "z"}) {
            const std::string k = component;
            expected += "\t{\n\t\tfloat base = A." + k + ";\n\t\tfloat blend = B." + k + ";\n\t\tif (base < 0.5) {\n" +
                        "\t\t\tOUT." + k + c.low + "\t\t} else {\n\t\t\tOUT." + k + c.high + "\t\t}\n\t}\n";
        }
        EXPECT_EQ(code_of(node), expected) << "ColorOp " << c.value;
        // A block starts with a brace, so no type can be put in front of it and the output needs
        // its separate declaration.
        EXPECT_FALSE(node->is_simple_decl()) << c.value;
    }
    // The flag has to follow the operator in both directions. After the block operators above,
    // going back to a single statement must turn it true again.
    node->set_operator(VisualShaderNodeColorOp::OP_SCREEN);
    EXPECT_TRUE(node->is_simple_decl());
}

TEST(VisualShaderOperatorNodesTest, TransformProductsSwapOperandsWithoutTransposing) {
    // Values 2 and 3 multiply entry by entry, so their results are equal and only the text tells
    // them apart. For 0 and 1 the order matters, as a matrix product does not commute.
    const std::vector<CodeCase> mult = {
        {0, "\tOUT = A * B;\n"},
        {1, "\tOUT = B * A;\n"},
        {2, "\tOUT = matrixCompMult(A, B);\n"},
        {3, "\tOUT = matrixCompMult(B, A);\n"},
    };
    Ref<VisualShaderNodeTransformMult> m = make<VisualShaderNodeTransformMult>();
    for (const CodeCase &c : mult) {
        m->set_operator(VisualShaderNodeTransformMult::Operator(c.value));
        EXPECT_EQ(code_of(m), c.code) << "TransformMult " << c.value;
    }
    // In GLSL a vector to the right of a matrix is a column and one to the left is a row, so
    // swapping the operands has the effect of a transposed matrix with no transpose() call. The
    // fourth component picks the meaning: in A * vec4(B, 1.0) the translation of A is added to the
    // point B, with 0.0 it drops out and B turns as a direction.
    const std::vector<CodeCase> vec_mult = {
        {0, "\tOUT = (A * vec4(B, 1.0)).xyz;\n"},
        {1, "\tOUT = (vec4(B, 1.0) * A).xyz;\n"},
        {2, "\tOUT = (A * vec4(B, 0.0)).xyz;\n"},
        {3, "\tOUT = (vec4(B, 0.0) * A).xyz;\n"},
    };
    Ref<VisualShaderNodeTransformVecMult> v = make<VisualShaderNodeTransformVecMult>();
    for (const CodeCase &c : vec_mult) {
        v->set_operator(VisualShaderNodeTransformVecMult::Operator(c.value));
        EXPECT_EQ(code_of(v), c.code) << "TransformVecMult " << c.value;
    }
}

TEST(VisualShaderOperatorNodesTest, PortsCaptionsAndEditableProperty) {
    // Types for both inputs and the output, plus the output's name. The input names are not in the
    // table, because the five classes share "a" and "b".
    struct PortCase {
        const char *type;
        const char *caption;
        VSN::PortType a;
        VSN::PortType b;
        VSN::PortType out;
        const char *out_name;
    };
    // A caption is not always the class name without its prefix: VisualShaderNodeTransformVecMult
    // answers "TransformVectorMult". The caption also heads the node's section in the generated
    // shader, so changing one changes shader text too.
    const std::vector<PortCase> cases = {
        {"VisualShaderNodeScalarOp", "ScalarOp", VSN::PORT_TYPE_SCALAR, VSN::PORT_TYPE_SCALAR, VSN::PORT_TYPE_SCALAR,
         "op"},
        {"VisualShaderNodeVectorOp", "VectorOp", VSN::PORT_TYPE_VECTOR, VSN::PORT_TYPE_VECTOR, VSN::PORT_TYPE_VECTOR,
         "op"},
        {"VisualShaderNodeColorOp", "ColorOp", VSN::PORT_TYPE_VECTOR, VSN::PORT_TYPE_VECTOR, VSN::PORT_TYPE_VECTOR,
         "op"},
        {"VisualShaderNodeTransformMult", "TransformMult", VSN::PORT_TYPE_TRANSFORM, VSN::PORT_TYPE_TRANSFORM,
         VSN::PORT_TYPE_TRANSFORM, "mult"},
        {"VisualShaderNodeTransformVecMult", "TransformVectorMult", VSN::PORT_TYPE_TRANSFORM, VSN::PORT_TYPE_VECTOR,
         VSN::PORT_TYPE_VECTOR, ""},
    };
    for (const PortCase &c : cases) {
        Ref<VSN> node = make_by_name(c.type);
        ASSERT_TRUE(node.is_valid());
        EXPECT_EQ(text(node->get_caption()), c.caption);
        EXPECT_EQ(node->get_input_port_count(), 2) << c.type;
        EXPECT_EQ(node->get_output_port_count(), 1) << c.type;
        EXPECT_EQ(node->get_input_port_type(0), c.a) << c.type;
        EXPECT_EQ(node->get_input_port_type(1), c.b) << c.type;
        EXPECT_EQ(node->get_output_port_type(0), c.out) << c.type;
        EXPECT_EQ(text(node->get_input_port_name(0)), "a") << c.type;
        EXPECT_EQ(text(node->get_input_port_name(1)), "b") << c.type;
        // Port 5 does not exist on these two-input nodes. The lookup still answers "b", and the
        // output lookup below likewise gives its one name for port 3, so callers cannot use an
        // empty name to detect a port out of range.
        EXPECT_EQ(text(node->get_input_port_name(5)), "b") << c.type;
        EXPECT_EQ(text(node->get_output_port_name(3)), c.out_name) << c.type;
    }
    // Property names listed here are the ones the node offers for editing; for this class that is
    // its operator alone.
    const Vector<StringName> shown = make<VisualShaderNodeTransformMult>()->get_editable_properties();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], StringName("operator"));
}

TEST(VisualShaderOperatorNodesTest, FreshNodesInAWholeShader) {
    // A fresh scalar operator adds its two defaults; the output declares itself as it is assigned.
    Ref<VisualShader> vs = fragment_shader(make<VisualShaderNodeScalarOp>(), 0, 1);
    // Variable names carry node id and port: n_in2p1 is input 1 of node 2, n_out2p0 its output 0.
    // An unconnected input gets a variable with its default, in port order and with five decimals.
    // The output node reads n_out2p0 directly, and ALPHA is assigned because the connection went
    // to port 1.
    EXPECT_EQ(text(vs->get_code()), text(spatial_code("// ScalarOp:2\n"
                                                      "\tfloat n_in2p0 = 0.00000;\n"
                                                      "\tfloat n_in2p1 = 0.00000;\n"
                                                      "\tfloat n_out2p0 = n_in2p0 + n_in2p1;\n\n"
                                                      "// Output:0\n"
                                                      "\tALPHA = n_out2p0;\n\n")));

    // The point form of the transform-vector product, with the identity default.
    vs = fragment_shader(make<VisualShaderNodeTransformVecMult>(), 0, 0);
    // The default transform is written as four columns: three basis vectors ending in 0.0 and the
    // origin ending in 1.0. Those last components are fixed literals, which is why they have one
    // decimal where the stored values have five.
    EXPECT_EQ(text(vs->get_code()),
              text(spatial_code("// TransformVectorMult:2\n"
                                "\tmat4 n_in2p0 = mat4(vec4(1.00000, 0.00000, 0.00000, 0.0), vec4(0.00000, 1.00000, "
                                "0.00000, 0.0), vec4(0.00000, 0.00000, 1.00000, 0.0), vec4(0.00000, 0.00000, 0.00000, "
                                "1.0));\n"
                                "\tvec3 n_in2p1 = vec3(0.00000, 0.00000, 0.00000);\n"
                                "\tvec3 n_out2p0 = (n_in2p0 * vec4(n_in2p1, 1.0)).xyz;\n\n"
                                "// Output:0\n"
                                "\tALBEDO = n_out2p0;\n\n")));

    // Overlay writes per component: its output is declared on a line of its own first.
    Ref<VisualShaderNodeColorOp> color = make<VisualShaderNodeColorOp>();
    // Overlay is value 4, one of the operators that write a block per component, so this graph
    // takes the path with the separate declaration.
    color->set_operator(VisualShaderNodeColorOp::OP_OVERLAY);
    vs = fragment_shader(color, 0, 0);
    const String code = vs->get_code();
    // Starts at the second input's default to show that the bare declaration comes right after the
    // inputs and before the first block.
    const String start = "\tvec3 n_in2p1 = vec3(0.00000, 0.00000, 0.00000);\n\tvec3 n_out2p0;\n\t{\n"
                         "\t\tfloat base = n_in2p0.x;\n";
    // find() gives -1 when the text is absent. Only the start and the end of the section are
    // looked up here, as the blocks in between are compared in full in the ColorOp test; the whole
    // code is printed on failure.
    EXPECT_NE(code.find(start), -1) << text(code);
    EXPECT_NE(code.find("\t\t\tn_out2p0.z = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n\t\t}\n\t}\n\n// Output:0\n"),
              -1)
        << text(code);
}

// -- Out-of-range settings --------------------------------------------------------------------------

// Every enumerated setting refuses a value past its table, from code and from stored properties
// alike, and keeps what it held: nothing is emitted and the code is unchanged.
TEST(VisualShaderMathNodesTest, SettingsOutsideTheirEnumerationAreRefused) {
    // One row per property, not per class: the compare node has three settings and so three rows.
    // The count serves both as the first refused value and as the bound the report must print, so
    // adding a value to an enumeration means raising it here.
    struct RangeCase {
        const char *type;
        const char *property;
        int count; // values 0 .. count - 1 are accepted
        const char *check; // the setter's argument and bound, as its report names them
    };
    const std::vector<RangeCase> cases = {
        {"VisualShaderNodeScalarOp", "operator", 10, "p_op OPERATOR_COUNT"},
        {"VisualShaderNodeVectorOp", "operator", 12, "p_op OPERATOR_COUNT"},
        {"VisualShaderNodeColorOp", "operator", 9, "p_op OPERATOR_COUNT"},
        {"VisualShaderNodeTransformMult", "operator", 4, "p_op OPERATOR_COUNT"},
        {"VisualShaderNodeTransformVecMult", "operator", 4, "p_op OPERATOR_COUNT"},
        {"VisualShaderNodeIs", "function", 2, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeCompare", "type", 4, "p_type COMPARISON_TYPE_COUNT"},
        {"VisualShaderNodeCompare", "function", 6, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeCompare", "condition", 2, "p_condition CONDITION_COUNT"},
        {"VisualShaderNodeScalarFunc", "function", 32, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeVectorFunc", "function", 35, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeColorFunc", "function", 2, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeTransformFunc", "function", 2, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeScalarDerivativeFunc", "function", 3, "p_func FUNCTION_COUNT"},
        {"VisualShaderNodeVectorDerivativeFunc", "function", 3, "p_func FUNCTION_COUNT"},
    };
    for (const RangeCase &c : cases) {
        Ref<VSN> node = make_by_name(c.type);
        ASSERT_TRUE(node.is_valid());
        // Goes through set() by property name, the same path the refused values take below.
        node->set(c.property, 1); // every table has a value 1
        // Taken after the valid setting and before the bad ones, so the later comparison shows
        // what the refused calls did to the code and to nothing else.
        const String before = node->generate_code(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 2, inputs, outputs);
        const bool simple_before = node->is_simple_decl();
        // The check column packs two names around a space. "p_op OPERATOR_COUNT" splits into the
        // argument "p_op" and the bound "OPERATOR_COUNT", which are fitted into the expected
        // message separately.
        const std::string check = c.check;
        const std::string argument = check.substr(0, check.find(' '));
        const std::string bound = check.substr(check.find(' ') + 1);
        // Created after the property was set to 1; otherwise the signal of that accepted change
        // would be counted too.
        ChangedCount changed(node.ptr());
        // The three values probe the first number past the table, a negative one and one far
        // outside. For ScalarOp they are 10, -1 and 1000.
        for (int bad : {c.count, -1, 1000}) {
            // A new counter for each value, so that exactly one report belongs to exactly one
            // refused call.
            ReportCounter reports;
            node->set(c.property, bad);
            // Has to be an ASSERT: the next lines read the first report, which would not exist if
            // nothing had been reported.
            ASSERT_EQ(reports.count(), 1) << c.type << "." << c.property << " = " << bad;
            // For ScalarOp and the value 10 this expects "Index p_op = 10 is out of bounds
            // (OPERATOR_COUNT = 10)."
            EXPECT_EQ(reports.reports()[0].error, "Index " + argument + " = " + std::to_string(bad) +
                                                      " is out of bounds (" + bound + " = " +
                                                      std::to_string(c.count) + ").");
            EXPECT_EQ(reports.reports()[0].file, "scene/resources/visual_shader_nodes.cpp");
        }
        // Checked once after the three refusals: the value, the signal count, the declaration flag
        // and the code must each be as they were.
        EXPECT_EQ(int(node->get(c.property)), 1) << c.type;
        EXPECT_EQ(changed.count(), 0u) << c.type;
        EXPECT_EQ(node->is_simple_decl(), simple_before) << c.type;
        EXPECT_EQ(node->generate_code(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT, 2, inputs, outputs), before) << c.type;
        // Comes last because an accepted value may signal and alter the code, which would upset
        // the checks above. For enumerations of two values, count - 1 is 1, the value already
        // held.
        node->set(c.property, c.count - 1); // the last value is still accepted
        EXPECT_EQ(int(node->get(c.property)), c.count - 1) << c.type;
    }
}

// -- Conditionals and comparisons -------------------------------------------------------------------

TEST(VisualShaderConditionalNodesTest, IfPicksEqualThenLessThenGreater) {
    Ref<VisualShaderNodeIf> node = make<VisualShaderNodeIf>();
    EXPECT_FALSE(node->is_simple_decl());
    EXPECT_EQ(node->get_input_port_count(), 6);
    // Port order differs from branch order. Port 4 is "a > b" and port 5 "a < b", but the code
    // tests for less first, so the middle branch reads n_in2p5 and the final else reads n_in2p4.
    // Swapping two ports or two branches on their own would swap the results.
    const char *names[] = {"a", "b", "tolerance", "a == b", "a > b", "a < b"};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(text(node->get_input_port_name(i)), names[i]);
        EXPECT_EQ(node->get_input_port_type(i), i < 3 ? VSN::PORT_TYPE_SCALAR : VSN::PORT_TYPE_VECTOR) << i;
    }
    // Past the last input the name is empty, while the output lookup answers "result" even for
    // port 4.
    EXPECT_EQ(text(node->get_input_port_name(6)), "");
    EXPECT_EQ(text(node->get_output_port_name(4)), "result");

    Ref<VisualShader> vs = fragment_shader(node, 0, 0);
    // With the defaults, abs(0.0 - 0.0) is 0.0, which is below the tolerance of 0.00001, so the
    // equal branch runs. The comparison is strict: with a tolerance of 0.0 the equal branch could
    // not be reached even by identical inputs.
    EXPECT_EQ(text(vs->get_code()), text(spatial_code("// If:2\n"
                                                      "\tfloat n_in2p0 = 0.00000;\n"
                                                      "\tfloat n_in2p1 = 0.00000;\n"
                                                      "\tfloat n_in2p2 = 0.00001;\n"
                                                      "\tvec3 n_in2p3 = vec3(0.00000, 0.00000, 0.00000);\n"
                                                      "\tvec3 n_in2p4 = vec3(0.00000, 0.00000, 0.00000);\n"
                                                      "\tvec3 n_in2p5 = vec3(0.00000, 0.00000, 0.00000);\n"
                                                      "\tvec3 n_out2p0;\n"
                                                      "\tif(abs(n_in2p0 - n_in2p1) < n_in2p2)\n"
                                                      "\t{\n"
                                                      "\t\tn_out2p0 = n_in2p3;\n"
                                                      "\t}\n"
                                                      "\telse if(n_in2p0 < n_in2p1)\n"
                                                      "\t{\n"
                                                      "\t\tn_out2p0 = n_in2p5;\n"
                                                      "\t}\n"
                                                      "\telse\n"
                                                      "\t{\n"
                                                      "\t\tn_out2p0 = n_in2p4;\n"
                                                      "\t}\n\n"
                                                      "// Output:0\n"
                                                      "\tALBEDO = n_out2p0;\n\n")));
}

TEST(VisualShaderConditionalNodesTest, SwitchesShareTheirCodeAndDifferInTypes) {
    // The text names no types, which is why one expected string fits both switches. Input 0 is the
    // condition, 1 the value when it holds and 2 the other one.
    const char *expected = "\tif(A)\n\t{\n\t\tOUT = B;\n\t}\n\telse\n\t{\n\t\tOUT = C;\n\t}\n";
    Ref<VisualShaderNodeSwitch> vector = make<VisualShaderNodeSwitch>();
    Ref<VisualShaderNodeScalarSwitch> scalar = make<VisualShaderNodeScalarSwitch>();
    EXPECT_EQ(text(vector->get_caption()), "VectorSwitch");
    EXPECT_EQ(text(scalar->get_caption()), "ScalarSwitch");
    // Both nodes are held through the vector switch's class, from which the scalar switch derives.
    // The calls in the loop are thus made through the base type and must still reach the scalar
    // switch's own port types.
    const Ref<VisualShaderNodeSwitch> both[] = {vector, scalar};
    for (const Ref<VisualShaderNodeSwitch> &node : both) {
        EXPECT_EQ(code_of(node), expected);
        EXPECT_FALSE(node->is_simple_decl());
        EXPECT_EQ(node->get_input_port_type(0), VSN::PORT_TYPE_BOOLEAN);
        EXPECT_EQ(text(node->get_input_port_name(1)), "true");
        EXPECT_EQ(text(node->get_input_port_name(2)), "false");
        EXPECT_EQ(text(node->get_input_port_name(3)), "");
        EXPECT_EQ(text(node->get_output_port_name(0)), "result");
    }
    // Only ports 1 and 2 and the output change type between the classes; the condition is boolean
    // in both and was checked in the loop.
    EXPECT_EQ(vector->get_input_port_type(1), VSN::PORT_TYPE_VECTOR);
    EXPECT_EQ(vector->get_input_port_type(2), VSN::PORT_TYPE_VECTOR);
    EXPECT_EQ(vector->get_output_port_type(0), VSN::PORT_TYPE_VECTOR);
    EXPECT_EQ(scalar->get_input_port_type(1), VSN::PORT_TYPE_SCALAR);
    EXPECT_EQ(scalar->get_input_port_type(2), VSN::PORT_TYPE_SCALAR);
    EXPECT_EQ(scalar->get_output_port_type(0), VSN::PORT_TYPE_SCALAR);
    // The scalar switch replaces the vector switch's defaults with its own.
    EXPECT_EQ(scalar->get_input_port_default_value(1), Variant(1.0));
    // With the value inputs left unconnected, the scalar switch therefore turns its boolean into
    // 1.0 or 0.0.
    EXPECT_EQ(scalar->get_input_port_default_value(2), Variant(0.0));
}

TEST(VisualShaderConditionalNodesTest, FresnelFallsBackToTheBuiltInsAndReadsInvertItself) {
    Ref<VisualShaderNodeFresnel> node = make<VisualShaderNodeFresnel>();
    // Normal and view have no default value at all, so no input variable is written for them; an
    // unconnected port falls back to NORMAL or VIEW inside the expression. The hint "default"
    // marks just these two ports.
    EXPECT_TRUE(node->get_input_port_default_value(0).get_type() == Variant::NIL);
    EXPECT_TRUE(node->get_input_port_default_value(1).get_type() == Variant::NIL);
    EXPECT_EQ(text(node->get_input_port_default_hint(0)), "default");
    EXPECT_EQ(text(node->get_input_port_default_hint(1)), "default");
    EXPECT_EQ(text(node->get_input_port_default_hint(2)), "");
    // Input 2 is the invert setting. Its stored value is read while the code is being written and
    // picks the formula, so a shader variable for it would have no reader. Input 3, the exponent,
    // does get its variable.
    EXPECT_FALSE(node->is_generate_input_var(2));
    EXPECT_TRUE(node->is_generate_input_var(3));

    // Nothing connected: no variables for normal, view and invert; the plain form.
    Ref<VisualShader> vs = fragment_shader(node, 0, 1);
    // Only the exponent is declared. With it at 1.0, a surface facing the viewer has a dot product
    // of 1.0 and gives 0.0, while an edge seen side-on has 0.0 and gives 1.0. The clamp keeps
    // surfaces that face away from going past that.
    EXPECT_EQ(text(vs->get_code()),
              text(spatial_code("// Fresnel:2\n"
                                "\tfloat n_in2p3 = 1.00000;\n"
                                "\tfloat n_out2p0 = pow(1.0 - clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3);\n\n"
                                "// Output:0\n"
                                "\tALPHA = n_out2p0;\n\n")));

    // The graph shares this node, so changing the default here is enough for the next get_code.
    // The inverted form just lacks the leading "1.0 - ".
    node->set_input_port_default_value(2, true);
    EXPECT_NE(vs->get_code().find("\tfloat n_out2p0 = pow(clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3);\n"), -1)
        << text(vs->get_code());

    // A connected invert picks the form in the shader, whatever the stored default.
    Ref<VisualShaderNodeInput> facing = make<VisualShaderNodeInput>();
    // This input is a boolean, which suits the invert port. The name is set before the connection
    // is made, as it determines what the node puts out.
    facing->set_input_name("front_facing");
    vs->add_node(VS::TYPE_FRAGMENT, facing, Vector2(), 3);
    // Output 0 of node 3 goes to input 2 of node 2, the invert port.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 2, 2), OK);
    // Both forms are now written and the shader chooses at run time, with the inverted one first.
    // The stored default is still true at this point, so a generator that went by it would write
    // only one form.
    EXPECT_NE(vs->get_code().find("\tfloat n_out2p0 = n_out3p0 ? (pow(clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3)) : "
                                  "(pow(1.0 - clamp(dot(NORMAL, VIEW), 0.0, 1.0), n_in2p3));\n"),
              -1)
        << text(vs->get_code());

    // Connected vectors replace the built-ins.
    EXPECT_EQ(code_of(node), "\tOUT = C ? (pow(clamp(dot(A, B), 0.0, 1.0), D)) : (pow(1.0 - clamp(dot(A, B), 0.0, 1.0), "
                             "D));\n");
}

TEST(VisualShaderConditionalNodesTest, IsTestsInfinityOrNaN) {
    Ref<VisualShaderNodeIs> node = make<VisualShaderNodeIs>();
    // A fresh node tests for infinity, with no function set beforehand.
    EXPECT_EQ(code_of(node), "\tOUT = isinf(A);\n");
    node->set_function(VisualShaderNodeIs::FUNC_IS_NAN);
    EXPECT_EQ(code_of(node), "\tOUT = isnan(A);\n");
    EXPECT_EQ(node->get_output_port_type(0), VSN::PORT_TYPE_BOOLEAN);
    EXPECT_EQ(text(node->get_output_port_name(0)), "");
    EXPECT_TRUE(node->is_simple_decl());
}

TEST(VisualShaderConditionalNodesTest, CompareWritesByTypeAndFunction) {
    // The condition matters for vectors alone, where it chooses between all() and any() over the
    // component results. Rows of other types leave it at 0.
    struct CompareCase {
        int type;
        int function;
        int condition;
        const char *code;
    };
    // Types are 0 scalar, 1 vector, 2 boolean and 3 transform. Vectors need a block because the
    // component results are gathered in a bvec3 first. Booleans and transforms have no order, so
    // the ordering functions tried for them, 4 and 2, write a constant false instead of an
    // expression that would not compile.
    const std::vector<CompareCase> cases = {
        // Scalar equality uses the tolerance and ends without a line feed.
        {0, 0, 0, "\tOUT = (abs(A - B) < C);"},
        {0, 1, 0, "\tOUT = !(abs(A - B) < C);"},
        {0, 2, 0, "\tOUT = A>B;\n"},
        {0, 3, 0, "\tOUT = A>=B;\n"},
        {0, 4, 0, "\tOUT = A<B;\n"},
        {0, 5, 0, "\tOUT = A<=B;\n"},
        {1, 0, 0, "\t{\n\t\tbvec3 _bv = equal(A, B);\n\t\tOUT = all(_bv);\n\t}\n"},
        {1, 1, 1, "\t{\n\t\tbvec3 _bv = notEqual(A, B);\n\t\tOUT = any(_bv);\n\t}\n"},
        {1, 2, 0, "\t{\n\t\tbvec3 _bv = greaterThan(A, B);\n\t\tOUT = all(_bv);\n\t}\n"},
        {1, 3, 1, "\t{\n\t\tbvec3 _bv = greaterThanEqual(A, B);\n\t\tOUT = any(_bv);\n\t}\n"},
        {1, 4, 0, "\t{\n\t\tbvec3 _bv = lessThan(A, B);\n\t\tOUT = all(_bv);\n\t}\n"},
        {1, 5, 0, "\t{\n\t\tbvec3 _bv = lessThanEqual(A, B);\n\t\tOUT = all(_bv);\n\t}\n"},
        {2, 0, 0, "\tOUT = A == B;\n"},
        {2, 1, 0, "\tOUT = A != B;\n"},
        {2, 4, 0, "\tOUT = false;\n"},
        {3, 0, 0, "\tOUT = A == B;\n"},
        {3, 1, 0, "\tOUT = A != B;\n"},
        {3, 2, 0, "\tOUT = false;\n"},
    };
    for (const CompareCase &c : cases) {
        // A new node per row, so operands or settings left by an earlier type cannot influence the
        // result.
        Ref<VisualShaderNodeCompare> node = make<VisualShaderNodeCompare>();
        node->set_comparison_type(VisualShaderNodeCompare::ComparisonType(c.type));
        node->set_function(VisualShaderNodeCompare::Function(c.function));
        node->set_condition(VisualShaderNodeCompare::Condition(c.condition));
        EXPECT_EQ(code_of(node), c.code) << c.type << " " << c.function;
        // The tolerance input is there only for scalar equality and inequality, functions 0 and 1.
        // Row {0, 2} has two inputs, and so has {1, 0}, since vector equality is exact.
        EXPECT_EQ(node->get_input_port_count(), c.type == 0 && c.function < 2 ? 3 : 2) << c.type << " " << c.function;
        // Only the vector form writes a block, so it alone needs its output declared beforehand.
        EXPECT_EQ(node->is_simple_decl(), c.type != 1) << c.type;
        EXPECT_EQ(text(node->get_warning(Shader::MODE_SPATIAL, VS::TYPE_FRAGMENT)), "");
    }
}

TEST(VisualShaderConditionalNodesTest, CompareTypeReseedsOperandsAndPorts) {
    Ref<VisualShaderNodeCompare> node = make<VisualShaderNodeCompare>();
    // A fresh node compares scalars with a tolerance, which accounts for the third port.
    EXPECT_EQ(node->get_input_port_count(), 3);
    EXPECT_EQ(node->get_input_port_default_value(2), Variant(0.00001));
    EXPECT_EQ(text(node->get_input_port_name(2)), "tolerance");
    EXPECT_EQ(text(node->get_output_port_name(0)), "result");
    EXPECT_EQ(text(node->get_output_port_name(1)), "");
    // Two settings are offered at first, type and function. The condition joins them as the third
    // once the type is vector, as checked further down.
    EXPECT_EQ(node->get_editable_properties().size(), 2);

    // A scalar that does not suit the vector type, to see that the switch replaces it.
    node->set_input_port_default_value(0, 5.0);
    {
        // The surrounding block ends this counter before the next one is created, as the two would
        // share one log.
        ChangedCount changed(node.ptr());
        node->set_comparison_type(VisualShaderNodeCompare::CTYPE_VECTOR);
        EXPECT_EQ(changed.count(), 3u); // two operand defaults, then the type
    }
    // The old 5.0 is dropped for a zero vector, not spread into (5, 5, 5). The tolerance on port 2
    // belongs to no operand and stays, so it is still there when the type returns to scalar.
    EXPECT_EQ(node->get_input_port_default_value(0), Variant(Vector3()));
    EXPECT_EQ(node->get_input_port_default_value(1), Variant(Vector3()));
    EXPECT_EQ(node->get_input_port_default_value(2), Variant(0.00001));
    EXPECT_EQ(node->get_input_port_type(0), VSN::PORT_TYPE_VECTOR);
    EXPECT_EQ(node->get_input_port_type(2), VSN::PORT_TYPE_SCALAR);
    EXPECT_FALSE(node->is_simple_decl());
    const Vector<StringName> shown = node->get_editable_properties();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2], StringName("condition"));

    // A type with the operand default it brings and the port type it gives the operands.
    struct TypeCase {
        VisualShaderNodeCompare::ComparisonType type;
        Variant operand;
        VSN::PortType port;
    };
    // The order matters at its end: scalar comes last, and the steps after the loop rely on the
    // node being left in that type.
    const TypeCase types[] = {
        {VisualShaderNodeCompare::CTYPE_BOOLEAN, false, VSN::PORT_TYPE_BOOLEAN},
        {VisualShaderNodeCompare::CTYPE_TRANSFORM, Transform(), VSN::PORT_TYPE_TRANSFORM},
        {VisualShaderNodeCompare::CTYPE_SCALAR, 0.0, VSN::PORT_TYPE_SCALAR},
    };
    for (const TypeCase &t : types) {
        // A string suits none of the types, so port 1 has to be replaced in each round. Port 0
        // meanwhile still holds the previous type's default, for instance a zero vector when the
        // type turns boolean.
        node->set_input_port_default_value(1, String("stale"));
        node->set_comparison_type(t.type);
        EXPECT_EQ(node->get_input_port_default_value(0), t.operand) << int(t.type);
        EXPECT_EQ(node->get_input_port_default_value(1), t.operand) << int(t.type);
        EXPECT_EQ(node->get_input_port_type(1), t.port) << int(t.type);
        EXPECT_TRUE(node->is_simple_decl());
    }

    // Defaults that already suit the type stay (integers count as scalars); "changed" still comes
    // three times.
    node->set_input_port_default_value(0, 2.5);
    node->set_input_port_default_value(1, 4);
    {
        ChangedCount changed(node.ptr());
        // The type is already scalar here; setting the same value again is not skipped, it still
        // emits.
        node->set_comparison_type(VisualShaderNodeCompare::CTYPE_SCALAR);
        EXPECT_EQ(changed.count(), 3u);
    }
    // The operand 4 remains an integer and is not converted to 4.0. It is written as 4.00000 all
    // the same in the shader below, as its port is a scalar.
    EXPECT_EQ(node->get_input_port_default_value(0), Variant(2.5));
    EXPECT_EQ(node->get_input_port_default_value(1), Variant(4));

    // A whole shader: the scalar equality's statement is followed directly by the next comment,
    // and the boolean result reaches the vector output as 1.0 or 0.0.
    node->set_function(VisualShaderNodeCompare::FUNC_EQUAL);
    Ref<VisualShader> vs = fragment_shader(node, 0, 0);
    // The difference of 2.5 and 4.0 is 1.5, far above the tolerance, so the boolean is false and
    // the albedo 0.0. Other sections end in a blank line; here the statement brings no line feed
    // of its own, so the one added after the section only ends the line.
    EXPECT_EQ(text(vs->get_code()), text(spatial_code("// Compare:2\n"
                                                      "\tfloat n_in2p0 = 2.50000;\n"
                                                      "\tfloat n_in2p1 = 4.00000;\n"
                                                      "\tfloat n_in2p2 = 0.00001;\n"
                                                      "\tbool n_out2p0 = (abs(n_in2p0 - n_in2p1) < n_in2p2);\n"
                                                      "// Output:0\n"
                                                      "\tALBEDO = vec3(n_out2p0 ? 1.0 : 0.0);\n\n")));
}

// -- Functions --------------------------------------------------------------------------------------

TEST(VisualShaderFunctionNodesTest, ScalarFunctionTemplates) {
    // The position in the array is the enumeration value, so an entry put in the wrong place fails
    // as surely as a wrong text. Entry 18, the saturate function, limits its input to 0.0 to 1.0:
    // -0.5 becomes 0.0 and 1.7 becomes 1.0.
    const char *templates[] = {
        "sin(A)",   "cos(A)",      "tan(A)",           "asin(A)",   "acos(A)",    "atan(A)",    "sinh(A)",
        "cosh(A)",  "tanh(A)",     "log(A)",           "exp(A)",    "sqrt(A)",    "abs(A)",     "sign(A)",
        "floor(A)", "round(A)",    "ceil(A)",          "fract(A)",  "min(max(A, 0.0), 1.0)",    "-(A)",
        "acosh(A)", "asinh(A)",    "atanh(A)",         "degrees(A)", "exp2(A)",   "inversesqrt(A)",
        "log2(A)",  "radians(A)",  "1.0 / (A)",        "roundEven(A)", "trunc(A)", "1.0 - A",
    };
    // Guards the loop below, which runs to FUNCTION_COUNT: a function added without a template
    // would make it read past the array. ASSERT stops the test before that happens.
    ASSERT_EQ(sizeof(templates) / sizeof(templates[0]), size_t(VisualShaderNodeScalarFunc::FUNCTION_COUNT));
    Ref<VisualShaderNodeScalarFunc> node = make<VisualShaderNodeScalarFunc>();
    EXPECT_EQ(node->get_function(), VisualShaderNodeScalarFunc::FUNC_SIGN); // not the sine
    EXPECT_EQ(code_of(node), "\tOUT = sign(A);\n");
    for (int i = 0; i < VisualShaderNodeScalarFunc::FUNCTION_COUNT; i++) {
        node->set_function(VisualShaderNodeScalarFunc::Function(i));
        EXPECT_EQ(code_of(node), std::string("\tOUT = ") + templates[i] + ";\n") << i;
    }
}

TEST(VisualShaderFunctionNodesTest, VectorFunctionTemplatesAndColourSpaceBlocks) {
    // Indexed by enumeration value like the scalar table, but in another order: sin is 0 there and
    // 28 here. The null entries at 4 and 5 are the two colour space conversions, which write
    // blocks and are checked after the loop.
    const char *templates[] = {
        "normalize(A)", "max(min(A, vec3(1.0)), vec3(0.0))", "-(A)", "1.0 / (A)", nullptr, nullptr,
        "abs(A)",       "acos(A)",      "acosh(A)",    "asin(A)",     "asinh(A)",     "atan(A)",
        "atanh(A)",     "ceil(A)",      "cos(A)",      "cosh(A)",     "degrees(A)",   "exp(A)",
        "exp2(A)",      "floor(A)",     "fract(A)",    "inversesqrt(A)", "log(A)",    "log2(A)",
        "radians(A)",   "round(A)",     "roundEven(A)", "sign(A)",    "sin(A)",       "sinh(A)",
        "sqrt(A)",      "tan(A)",       "tanh(A)",     "trunc(A)",    "vec3(1.0, 1.0, 1.0) - A",
    };
    ASSERT_EQ(sizeof(templates) / sizeof(templates[0]), size_t(VisualShaderNodeVectorFunc::FUNCTION_COUNT));
    Ref<VisualShaderNodeVectorFunc> node = make<VisualShaderNodeVectorFunc>();
    for (int i = 0; i < VisualShaderNodeVectorFunc::FUNCTION_COUNT; i++) {
        // Must come before the template is used, as appending a null pointer to a std::string is
        // undefined.
        if (!templates[i]) {
            continue;
        }
        node->set_function(VisualShaderNodeVectorFunc::Function(i));
        EXPECT_EQ(code_of(node), std::string("\tOUT = ") + templates[i] + ";\n") << i;
        EXPECT_TRUE(node->is_simple_decl()) << i;
    }

    node->set_function(VisualShaderNodeVectorFunc::FUNC_RGB2HSV);
    EXPECT_FALSE(node->is_simple_decl());
    // The two mix steps sort the components so that q.x is the largest, and d is the spread
    // between largest and smallest. The tiny e keeps both divisions defined for greys, where d is
    // 0.0, and for black. Red (1, 0, 0) gives q = (1, 0, 0, 0) and d = 1, hence hue 0, saturation
    // 1 and value 1, up to the effect of e.
    EXPECT_EQ(code_of(node), "\t{\n"
                             "\t\tvec3 c = A;\n"
                             "\t\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
                             "\t\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
                             "\t\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
                             "\t\tfloat d = q.x - min(q.w, q.y);\n"
                             "\t\tfloat e = 1.0e-10;\n"
                             "\t\tOUT = vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
                             "\t}\n");
    node->set_function(VisualShaderNodeVectorFunc::FUNC_HSV2RGB);
    EXPECT_FALSE(node->is_simple_decl());

    // In a whole shader the block's output is declared first, after the input's default.
    Ref<VisualShader> vs = fragment_shader(node, 0, 0);
    // The inverse conversion, checked in place. Hue 0, saturation 1 and value 1 give p = (3, 1,
    // 1); less 1.0 and clamped that is (1, 0, 0), which is red again. The default input has value
    // 0.0, and the factor c.z then makes the result black.
    EXPECT_EQ(text(vs->get_code()),
              text(spatial_code("// VectorFunc:2\n"
                                "\tvec3 n_in2p0 = vec3(0.00000, 0.00000, 0.00000);\n"
                                "\tvec3 n_out2p0;\n"
                                "\t{\n"
                                "\t\tvec3 c = n_in2p0;\n"
                                "\t\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
                                "\t\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n"
                                "\t\tn_out2p0 = c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n"
                                "\t}\n\n"
                                "// Output:0\n"
                                "\tALBEDO = n_out2p0;\n\n")));

    // Back to a statement: the output declares itself again.
    node->set_function(VisualShaderNodeVectorFunc::FUNC_ABS);
    // The flag must be recomputed on each change of function; left at false, the shader would keep
    // the separate declaration for a plain statement.
    EXPECT_TRUE(node->is_simple_decl());
    EXPECT_NE(vs->get_code().find("\tvec3 n_out2p0 = abs(n_in2p0);\n"), -1) << text(vs->get_code());
}

TEST(VisualShaderFunctionNodesTest, ColourTransformAndDerivativeFunctions) {
    // Both colour functions write blocks, so the flag is false from the start and stays so. The
    // fresh node is the greyscale one, which takes the largest component and not a weighted mean:
    // (0.2, 0.5, 0.3) becomes 0.5 in each channel.
    Ref<VisualShaderNodeColorFunc> color = make<VisualShaderNodeColorFunc>();
    EXPECT_FALSE(color->is_simple_decl());
    EXPECT_EQ(code_of(color), "\t{\n\t\tvec3 c = A;\n\t\tfloat max1 = max(c.r, c.g);\n\t\tfloat max2 = max(max1, c.b);\n"
                              "\t\tOUT = vec3(max2, max2, max2);\n\t}\n");
    // Each output channel is its own weighted sum of the three inputs, computed into r, g and b
    // before OUT is written. The sums are not clamped: white gives (1.351, 1.203, 0.937).
    color->set_function(VisualShaderNodeColorFunc::FUNC_SEPIA);
    EXPECT_FALSE(color->is_simple_decl());
    EXPECT_EQ(code_of(color), "\t{\n\t\tvec3 c = A;\n"
                              "\t\tfloat r = (c.r * .393) + (c.g *.769) + (c.b * .189);\n"
                              "\t\tfloat g = (c.r * .349) + (c.g *.686) + (c.b * .168);\n"
                              "\t\tfloat b = (c.r * .272) + (c.g *.534) + (c.b * .131);\n"
                              "\t\tOUT = vec3(r, g, b);\n\t}\n");

    // The inverse is what a fresh node writes; the transpose has to be chosen.
    Ref<VisualShaderNodeTransformFunc> transform = make<VisualShaderNodeTransformFunc>();
    EXPECT_EQ(code_of(transform), "\tOUT = inverse(A);\n");
    transform->set_function(VisualShaderNodeTransformFunc::FUNC_TRANSPOSE);
    EXPECT_EQ(code_of(transform), "\tOUT = transpose(A);\n");
    EXPECT_EQ(transform->get_input_port_type(0), VSN::PORT_TYPE_TRANSFORM);

    // In the order of the enumeration: sum, x, y. fwidth is the sum case because GLSL defines it
    // as abs(dFdx) + abs(dFdy). The text names no type, so the scalar and the vector class share
    // this table.
    const char *derivatives[] = {"\tOUT = fwidth(A);\n", "\tOUT = dFdx(A);\n", "\tOUT = dFdy(A);\n"};
    Ref<VisualShaderNodeScalarDerivativeFunc> scalar = make<VisualShaderNodeScalarDerivativeFunc>();
    Ref<VisualShaderNodeVectorDerivativeFunc> vector = make<VisualShaderNodeVectorDerivativeFunc>();
    // The loop leaves both nodes at function 2, and the comparison with derivatives[2] after it
    // depends on that.
    for (int i = 0; i < 3; i++) {
        scalar->set_function(VisualShaderNodeScalarDerivativeFunc::Function(i));
        vector->set_function(VisualShaderNodeVectorDerivativeFunc::Function(i));
        EXPECT_EQ(code_of(scalar), derivatives[i]);
        EXPECT_EQ(code_of(vector), derivatives[i]);
    }
    // No restriction to the fragment function.
    EXPECT_EQ(text(vector->generate_code(Shader::MODE_CANVAS_ITEM, VS::TYPE_VERTEX, 7, inputs, outputs)),
              derivatives[2]);
    // The type lookups do not look at the port number here: port 3 gets the same answer as port 0
    // would.
    EXPECT_EQ(vector->get_input_port_type(3), VSN::PORT_TYPE_VECTOR);
    EXPECT_EQ(scalar->get_output_port_type(3), VSN::PORT_TYPE_SCALAR);
    EXPECT_EQ(text(scalar->get_input_port_name(0)), "");
    const Vector<StringName> shown = vector->get_editable_properties();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], StringName("function"));
}

// -- Vector math ------------------------------------------------------------------------------------

TEST(VisualShaderVectorMathNodesTest, PortsAndCodeOfEveryClass) {
    const VSN::PortType S = VSN::PORT_TYPE_SCALAR, V = VSN::PORT_TYPE_VECTOR, T = VSN::PORT_TYPE_TRANSFORM;
    // Each list has one entry more than the node has ports, to pin the answer for the first port
    // outside. DotProduct lists three input types for its two inputs: asked about port 2, it
    // answers vector and "b". One out_type is enough, as the outputs of a node share their type.
    struct MathCase {
        const char *type;
        const char *caption;
        std::vector<VSN::PortType> in_types; // ports 0 .. n-1, then port n (outside)
        std::vector<std::string> in_names;   // likewise, then port n
        int outputs;
        VSN::PortType out_type;
        std::vector<std::string> out_names; // ports 0 .. n-1, then port n
        const char *code;
    };
    // Some rows widen vectors to four components. OuterProduct pads both with 0.0, which leaves
    // the last row and column of the matrix zero, while TransformCompose ends its axes in 0.0 and
    // its origin in 1.0 to form a proper transform. In mixed rows such as Refract, scalar only at
    // port 2, the outside port answers with the vector type.
    const std::vector<MathCase> cases = {
        {"VisualShaderNodeDotProduct", "DotProduct", {V, V, V}, {"a", "b", "b"}, 1, S, {"dot", "dot"},
         "\tOUT = dot(A, B);\n"},
        {"VisualShaderNodeVectorLen", "VectorLen", {V, V}, {"", ""}, 1, S, {"length", "length"},
         "\tOUT = length(A);\n"},
        {"VisualShaderNodeDeterminant", "Determinant", {T, T}, {"", ""}, 1, S, {"", ""}, "\tOUT = determinant(A);\n"},
        {"VisualShaderNodeScalarClamp", "ScalarClamp", {S, S, S, S}, {"", "min", "max", ""}, 1, S, {"", ""},
         "\tOUT = clamp(A, B, C);\n"},
        {"VisualShaderNodeVectorClamp", "VectorClamp", {V, V, V, V}, {"", "min", "max", ""}, 1, V, {"", ""},
         "\tOUT = clamp(A, B, C);\n"},
        {"VisualShaderNodeFaceForward", "FaceForward", {V, V, V, V}, {"N", "I", "Nref", ""}, 1, V, {"", ""},
         "\tOUT = faceforward(A, B, C);\n"},
        {"VisualShaderNodeOuterProduct", "OuterProduct", {V, V, V}, {"c", "r", ""}, 1, T, {"", ""},
         "\tOUT = outerProduct(vec4(A, 0.0), vec4(B, 0.0));\n"},
        {"VisualShaderNodeVectorScalarStep", "VectorScalarStep", {S, V, V}, {"edge", "x", ""}, 1, V, {"", ""},
         "\tOUT = step(A, B);\n"},
        {"VisualShaderNodeScalarSmoothStep", "ScalarSmoothStep", {S, S, S, S}, {"edge0", "edge1", "x", ""}, 1, S,
         {"", ""}, "\tOUT = smoothstep(A, B, C);\n"},
        {"VisualShaderNodeVectorSmoothStep", "VectorSmoothStep", {V, V, V, V}, {"edge0", "edge1", "x", ""}, 1, V,
         {"", ""}, "\tOUT = smoothstep(A, B, C);\n"},
        {"VisualShaderNodeVectorScalarSmoothStep", "VectorScalarSmoothStep", {S, S, V, V}, {"edge0", "edge1", "x", ""},
         1, V, {"", ""}, "\tOUT = smoothstep(A, B, C);\n"},
        {"VisualShaderNodeVectorDistance", "Distance", {V, V, V}, {"p0", "p1", ""}, 1, S, {"", ""},
         "\tOUT = distance(A, B);\n"},
        {"VisualShaderNodeVectorRefract", "Refract", {V, V, S, V}, {"I", "N", "eta", ""}, 1, V, {"", ""},
         "\tOUT = refract(A, B, C);\n"},
        {"VisualShaderNodeScalarInterp", "ScalarMix", {S, S, S, S}, {"a", "b", "weight", "weight"}, 1, S,
         {"mix", "mix"}, "\tOUT = mix(A, B, C);\n"},
        {"VisualShaderNodeVectorInterp", "VectorMix", {V, V, V, V}, {"a", "b", "weight", "weight"}, 1, V,
         {"mix", "mix"}, "\tOUT = mix(A, B, C);\n"},
        {"VisualShaderNodeVectorScalarMix", "VectorScalarMix", {V, V, S, V}, {"a", "b", "weight", "weight"}, 1, V,
         {"mix", "mix"}, "\tOUT = mix(A, B, C);\n"},
        {"VisualShaderNodeVectorCompose", "VectorCompose", {S, S, S, S}, {"x", "y", "z", "z"}, 1, V, {"vec", "vec"},
         "\tOUT = vec3(A, B, C);\n"},
        {"VisualShaderNodeTransformCompose", "TransformCompose", {V, V, V, V, V}, {"x", "y", "z", "origin", "origin"},
         1, T, {"xform", "xform"}, "\tOUT = mat4(vec4(A, 0.0), vec4(B, 0.0), vec4(C, 0.0), vec4(D, 1.0));\n"},
        {"VisualShaderNodeVectorDecompose", "VectorDecompose", {V, V}, {"vec", "vec"}, 3, S, {"x", "y", "z", "z"},
         "\tOUT = A.x;\n\tOUT1 = A.y;\n\tOUT2 = A.z;\n"},
        {"VisualShaderNodeTransformDecompose", "TransformDecompose", {T, T}, {"xform", "xform"}, 4, V,
         {"x", "y", "z", "origin", "origin"},
         "\tOUT = A[0].xyz;\n\tOUT1 = A[1].xyz;\n\tOUT2 = A[2].xyz;\n\tOUT3 = A[3].xyz;\n"},
    };
    for (const MathCase &c : cases) {
        Ref<VSN> node = make_by_name(c.type);
        ASSERT_TRUE(node.is_valid());
        EXPECT_EQ(text(node->get_caption()), c.caption);
        // The extra entry for the outside port is not a port, so it is taken off before the count
        // is compared.
        const int inputs_count = int(c.in_types.size()) - 1;
        EXPECT_EQ(node->get_input_port_count(), inputs_count) << c.type;
        // Runs up to and including inputs_count on purpose, to reach that outside port. The output
        // loop below does the same with c.outputs.
        for (int i = 0; i <= inputs_count; i++) {
            EXPECT_EQ(node->get_input_port_type(i), c.in_types[i]) << c.type << " input " << i;
            EXPECT_EQ(text(node->get_input_port_name(i)), c.in_names[i]) << c.type << " input " << i;
        }
        EXPECT_EQ(node->get_output_port_count(), c.outputs) << c.type;
        for (int i = 0; i <= c.outputs; i++) {
            EXPECT_EQ(node->get_output_port_type(i), c.out_type) << c.type << " output " << i;
            EXPECT_EQ(text(node->get_output_port_name(i)), c.out_names[i]) << c.type << " output " << i;
        }
        // True for the decomposers as well, although they write three or four statements: each one
        // assigns a different output in full, so each can carry its own type prefix.
        EXPECT_TRUE(node->is_simple_decl()) << c.type;
        EXPECT_EQ(code_of(node), c.code) << c.type;
        // The same text for every mode, function, id and preview flag.
        EXPECT_EQ(text(node->generate_code(Shader::MODE_PARTICLES, VS::TYPE_LIGHT, 40, inputs, outputs, true)),
                  c.code)
            << c.type;
    }
}

TEST(VisualShaderVectorMathNodesTest, ComposeAndDecomposeInAWholeShader) {
    // A vector built from three scalars and split again; each output of the decomposer declares
    // itself, and its second component reaches the scalar output.
    Ref<VisualShader> vs;
    vs.instance();
    Ref<VisualShaderNodeVectorCompose> compose = make<VisualShaderNodeVectorCompose>();
    // A distinct value on the y input, so its way can be followed: n_in2p1 is 0.25, becomes the y
    // of n_out2p0, then n_out3p1, and ends up in ALPHA.
    compose->set_input_port_default_value(1, 0.25);
    vs->add_node(VS::TYPE_FRAGMENT, compose, Vector2(), 2);
    vs->add_node(VS::TYPE_FRAGMENT, make<VisualShaderNodeVectorDecompose>(), Vector2(), 3);
    // As its input is connected, the decomposer gets no n_in3p0 variable and reads n_out2p0
    // itself.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 3, 0), OK);
    // Output 1 is the y component, and input 1 of the output node is the alpha.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 1, 0, 1), OK);
    // Sections come in order of dependency, 2, then 3, then the output node, because each variable
    // must be declared before it is read. All three outputs of the decomposer are declared even
    // though one is used.
    EXPECT_EQ(text(vs->get_code()), text(spatial_code("// VectorCompose:2\n"
                                                      "\tfloat n_in2p0 = 0.00000;\n"
                                                      "\tfloat n_in2p1 = 0.25000;\n"
                                                      "\tfloat n_in2p2 = 0.00000;\n"
                                                      "\tvec3 n_out2p0 = vec3(n_in2p0, n_in2p1, n_in2p2);\n\n"
                                                      "// VectorDecompose:3\n"
                                                      "\tfloat n_out3p0 = n_out2p0.x;\n"
                                                      "\tfloat n_out3p1 = n_out2p0.y;\n"
                                                      "\tfloat n_out3p2 = n_out2p0.z;\n\n"
                                                      "// Output:0\n"
                                                      "\tALPHA = n_out3p1;\n\n")));
}

// -- Bindings ---------------------------------------------------------------------------------------

TEST(VisualShaderMathNodesTest, EnumeratedPropertiesAndTheirBindings) {
    // What the class database must know about one enumerated property. The getter has no column,
    // as its name is derived from the setter's.
    struct BindingCase {
        const char *type;
        const char *property;
        const char *hint;
        const char *setter;
        const char *enum_name; // of the setter's argument
        const char *first_constant; // value 0
        int constants; // bound by the class itself
    };
    // The labels in a hint stand for values by position, the first being 0, so their order has to
    // follow the enumeration. Constants are counted per class and not per property: the compare
    // node's three rows each expect 12, being 4 types, 6 functions and 2 conditions, and name
    // CTYPE_SCALAR as first constant.
    const std::vector<BindingCase> cases = {
        {"VisualShaderNodeScalarOp", "operator", "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Atan2,Step",
         "set_operator", "VisualShaderNodeScalarOp.Operator", "OP_ADD", 10},
        {"VisualShaderNodeVectorOp", "operator", "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Cross,Atan2,Reflect,Step",
         "set_operator", "VisualShaderNodeVectorOp.Operator", "OP_ADD", 12},
        {"VisualShaderNodeColorOp", "operator", "Screen,Difference,Darken,Lighten,Overlay,Dodge,Burn,SoftLight,HardLight",
         "set_operator", "VisualShaderNodeColorOp.Operator", "OP_SCREEN", 9},
        {"VisualShaderNodeTransformMult", "operator", "A x B,B x A,A x B(per component),B x A(per component)",
         "set_operator", "VisualShaderNodeTransformMult.Operator", "OP_AxB", 4},
        {"VisualShaderNodeTransformVecMult", "operator", "A x B,B x A,A x B (3x3),B x A (3x3)", "set_operator",
         "VisualShaderNodeTransformVecMult.Operator", "OP_AxB", 4},
        {"VisualShaderNodeIs", "function", "Inf,NaN", "set_function", "VisualShaderNodeIs.Function", "FUNC_IS_INF", 2},
        {"VisualShaderNodeCompare", "type", "Scalar,Vector,Boolean,Transform", "set_comparison_type",
         "VisualShaderNodeCompare.ComparisonType", "CTYPE_SCALAR", 12},
        {"VisualShaderNodeCompare", "function", "a == b,a != b,a > b,a >= b,a < b,a <= b", "set_function",
         "VisualShaderNodeCompare.Function", "CTYPE_SCALAR", 12},
        {"VisualShaderNodeCompare", "condition", "All,Any", "set_condition", "VisualShaderNodeCompare.Condition",
         "CTYPE_SCALAR", 12},
        {"VisualShaderNodeScalarFunc", "function",
         "Sin,Cos,Tan,ASin,ACos,ATan,SinH,CosH,TanH,Log,Exp,Sqrt,Abs,Sign,Floor,Round,Ceil,Frac,Saturate,Negate,ACosH,"
         "ASinH,ATanH,Degrees,Exp2,InverseSqrt,Log2,Radians,Reciprocal,RoundEven,Trunc,OneMinus",
         "set_function", "VisualShaderNodeScalarFunc.Function", "FUNC_SIN", 32},
        {"VisualShaderNodeVectorFunc", "function",
         "Normalize,Saturate,Negate,Reciprocal,RGB2HSV,HSV2RGB,Abs,ACos,ACosH,ASin,ASinH,ATan,ATanH,Ceil,Cos,CosH,"
         "Degrees,Exp,Exp2,Floor,Frac,InverseSqrt,Log,Log2,Radians,Round,RoundEven,Sign,Sin,SinH,Sqrt,Tan,TanH,Trunc,"
         "OneMinus",
         "set_function", "VisualShaderNodeVectorFunc.Function", "FUNC_NORMALIZE", 35},
        {"VisualShaderNodeColorFunc", "function", "Grayscale,Sepia", "set_function",
         "VisualShaderNodeColorFunc.Function", "FUNC_GRAYSCALE", 2},
        {"VisualShaderNodeTransformFunc", "function", "Inverse,Transpose", "set_function",
         "VisualShaderNodeTransformFunc.Function", "FUNC_INVERSE", 2},
        {"VisualShaderNodeScalarDerivativeFunc", "function", "Sum,X,Y", "set_function",
         "VisualShaderNodeScalarDerivativeFunc.Function", "FUNC_SUM", 3},
        {"VisualShaderNodeVectorDerivativeFunc", "function", "Sum,X,Y", "set_function",
         "VisualShaderNodeVectorDerivativeFunc.Function", "FUNC_SUM", 3},
    };
    for (const BindingCase &c : cases) {
        List<PropertyInfo> properties;
        // The final true leaves out inherited properties, so the property must be registered by
        // the class itself.
        ClassDB::get_property_list(c.type, &properties, true);
        const PropertyInfo *found = nullptr;
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            if (E->get().name == c.property) {
                // Points into the list, which stays alive and unchanged until the end of this
                // round; the pointer must not be kept beyond it.
                found = &E->get();
            }
        }
        // Stops the test here, since the lines below dereference the pointer.
        ASSERT_NE(found, nullptr) << c.type << "." << c.property;
        EXPECT_EQ(found->type, Variant::INT);
        EXPECT_EQ(found->hint, PROPERTY_HINT_ENUM);
        EXPECT_EQ(text(found->hint_string), c.hint) << c.type;
        EXPECT_EQ(found->usage, uint32_t(PROPERTY_USAGE_DEFAULT)) << c.type;

        MethodBind *setter = ClassDB::get_method(c.type, c.setter);
        ASSERT_NE(setter, nullptr) << c.type;
        // A bound enumeration argument is an integer that also carries the enumeration's name and
        // the CLASS_IS_ENUM flag. Were the setter bound with a plain int, the type would still
        // match but the flag and the name would be missing.
        const PropertyInfo argument = setter->get_argument_info(0);
        EXPECT_EQ(argument.type, Variant::INT);
        EXPECT_EQ(argument.usage, uint32_t(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_CLASS_IS_ENUM)) << c.type;
        EXPECT_EQ(text(argument.class_name), c.enum_name);
        // Swaps the first letter: "set_operator" without its "s" is "et_operator", and with a "g"
        // in front it becomes "get_operator". Setter and getter names must therefore differ in
        // that letter only.
        MethodBind *getter = ClassDB::get_method(c.type, StringName("g" + String(c.setter).substr(1)));
        ASSERT_NE(getter, nullptr) << c.type;
        const PropertyInfo result = getter->get_return_info();
        EXPECT_EQ(result.type, Variant::INT);
        EXPECT_EQ(text(result.class_name), c.enum_name);

        // Through raw pointers an enumeration travels as 32 bits: the rest of the slot is untouched.
        Ref<VSN> node = make_by_name(c.type);
        ASSERT_TRUE(node.is_valid());
        node->set(c.property, 1);
        // Starts with all bits set, so that bytes the getter leaves alone can be recognised.
        // Writing 1 into the lower 32 bits gives 0xFFFFFFFF00000001; a 64-bit write would give
        // plain 1. The expected number assumes a little-endian machine.
        int64_t slot = -1;
        getter->ptrcall(node.ptr(), nullptr, &slot);
        EXPECT_EQ(slot, int64_t(0xFFFFFFFF00000001ull)) << c.type;
        // Exactly as wide as the setter's read. ptrcall takes an array of pointers to the
        // arguments and does no conversion, so the pointed-to type has to match.
        const int32_t value = 0;
        const void *args[] = {&value};
        setter->ptrcall(node.ptr(), args, nullptr);
        // The value went from 1 to 0, so this shows that the raw call took effect.
        EXPECT_EQ(int(node->get(c.property)), 0) << c.type;

        List<String> constants;
        ClassDB::get_integer_constant_list(c.type, &constants, true);
        EXPECT_EQ(constants.size(), c.constants) << c.type;
        // The expected value is 0, which alone would not prove that the constant exists; the flag
        // does.
        bool found_constant = false;
        EXPECT_EQ(ClassDB::get_integer_constant(c.type, c.first_constant, &found_constant), 0) << c.type;
        EXPECT_TRUE(found_constant) << c.type;
        // Plain constants: no enumeration lists them.
        EXPECT_EQ(text(ClassDB::get_integer_constant_enum(c.type, c.first_constant, true)), "") << c.type;
    }
    bool found = false;
    // Looks past the first constants: the last of the 12 vector operators is 11, and the last
    // constant group of the compare node is bound as well.
    EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeVectorOp", "OP_STEP", &found), 11);
    EXPECT_TRUE(found);
    EXPECT_EQ(ClassDB::get_integer_constant("VisualShaderNodeCompare", "COND_ANY", &found), 1);
    // A class with no function setting must not offer the setter. The true again limits the search
    // to the class itself.
    EXPECT_FALSE(ClassDB::has_method("VisualShaderNodeDotProduct", "set_function", true));
}

} // namespace

// -- Stored graphs ----------------------------------------------------------------------------------

class VisualShaderMathNodesFilesTest : public ResourceFilesTest {};

// Every setting survives both resource formats, and so do a compare node's operand defaults: its
// type is applied after them on load, and must not reset values that already suit it.
TEST_F(VisualShaderMathNodesFilesTest, SettingsAndOperandDefaultsRoundTrip) {
    Ref<VisualShader> vs;
    vs.instance();
    Ref<VisualShaderNodeVectorOp> op = make<VisualShaderNodeVectorOp>();
    // Neither this operator nor the function below is value 0, so settings that fell back to zero
    // on loading would be noticed.
    op->set_operator(VisualShaderNodeVectorOp::OP_REFLECT);
    Ref<VisualShaderNodeVectorFunc> func = make<VisualShaderNodeVectorFunc>();
    func->set_function(VisualShaderNodeVectorFunc::FUNC_HSV2RGB);
    Ref<VisualShaderNodeCompare> compare = make<VisualShaderNodeCompare>();
    // The vector type is the one in which the condition shows up in the code, so the comparison of
    // whole texts covers all three settings of this node.
    compare->set_comparison_type(VisualShaderNodeCompare::CTYPE_VECTOR);
    compare->set_function(VisualShaderNodeCompare::FUNC_LESS_THAN);
    compare->set_condition(VisualShaderNodeCompare::COND_ANY);
    // Not zero on purpose: a zero vector is what a change of type puts in, so a reset during
    // loading would be visible here.
    compare->set_input_port_default_value(0, Vector3(1, 2, 3));
    compare->set_input_port_default_value(1, Vector3(-1, 0, 0.5));
    vs->add_node(VS::TYPE_FRAGMENT, op, Vector2(), 2);
    vs->add_node(VS::TYPE_FRAGMENT, func, Vector2(), 3);
    vs->add_node(VS::TYPE_FRAGMENT, compare, Vector2(), 4);
    // Node 2 feeds 3, which feeds the albedo, and node 4 feeds the alpha. Each node thus leads to
    // the output and contributes its section to the code compared at the end.
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 2, 0, 3, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 3, 0, 0, 0), OK);
    ASSERT_EQ(vs->connect_nodes(VS::TYPE_FRAGMENT, 4, 0, 0, 1), OK);
    // Taken before anything is saved, as the reference for both loaded copies.
    const String code = vs->get_code();

    // The text format first, then the binary one, each starting from the same original shader.
    for (const char *name : {"math_nodes.tres", "math_nodes.res"}) {
        Ref<VisualShader> loaded(round_trip(vs, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        // get_node returns the general node type, and converting it to a typed Ref gives null if
        // the loaded node has another class. The assertion after the three lines catches that
        // before they are used.
        Ref<VisualShaderNodeVectorOp> op2 = loaded->get_node(VS::TYPE_FRAGMENT, 2);
        Ref<VisualShaderNodeVectorFunc> func2 = loaded->get_node(VS::TYPE_FRAGMENT, 3);
        Ref<VisualShaderNodeCompare> compare2 = loaded->get_node(VS::TYPE_FRAGMENT, 4);
        ASSERT_TRUE(op2.is_valid() && func2.is_valid() && compare2.is_valid()) << name;
        EXPECT_EQ(op2->get_operator(), VisualShaderNodeVectorOp::OP_REFLECT);
        EXPECT_EQ(func2->get_function(), VisualShaderNodeVectorFunc::FUNC_HSV2RGB);
        // The flag follows from the function, so this shows that loading applied the function
        // along with its effect on declarations, not just the number.
        EXPECT_FALSE(func2->is_simple_decl());
        EXPECT_EQ(compare2->get_comparison_type(), VisualShaderNodeCompare::CTYPE_VECTOR);
        EXPECT_EQ(compare2->get_function(), VisualShaderNodeCompare::FUNC_LESS_THAN);
        EXPECT_EQ(compare2->get_condition(), VisualShaderNodeCompare::COND_ANY);
        EXPECT_EQ(compare2->get_input_port_default_value(0), Variant(Vector3(1, 2, 3))) << name;
        EXPECT_EQ(compare2->get_input_port_default_value(1), Variant(Vector3(-1, 0, 0.5))) << name;
        // The full text also depends on ids, connections and defaults, so it catches losses that
        // the single checks above do not look for.
        EXPECT_EQ(text(loaded->get_code()), text(code)) << name;
    }
}
