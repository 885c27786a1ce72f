#include "scene/resources/visual_shader_nodes.h"

#include "core/object/class_db.h"

// ---- Constants, uniforms, texture sampling and texture uniforms ----------------------------



// ---- End of constants, uniforms and textures -------------------------------------------------


// ---- Operators, conditionals and comparisons, functions, vector math -------------------------
//
// Sections: shared helpers; operators; conditionals and comparisons; functions; vector math.

namespace {

const Transform identity_transform;

// The input names of the two-operand nodes: "a" for port 0, "b" for every other port.
String two_operand_name(int p_port) {
    return p_port == 0 ? "a" : "b";
}

Vector<StringName> property_names(std::initializer_list<const char *> p_names) {
    Vector<StringName> out;
    for (const char *name : p_names) {
        out.push_back(StringName(name));
    }
    return out;
}

// p_template with every "$" replaced by p_input.
String fill_template(const char *p_template, const String &p_input) {
    return String(p_template).replace("$", p_input);
}

// The statement form of the function nodes: output = template applied to input 0.
String function_statement(const char *p_template, const String *p_input_vars, const String *p_output_vars) {
    return "\t" + p_output_vars[0] + " = " + fill_template(p_template, p_input_vars[0]) + ";\n";
}

// The enumerated property p_property (hint: the display names in value order), set and read
// through the already bound p_setter and p_getter.
void bind_enum_property(const StringName &p_class, const char *p_property, const char *p_hint, const char *p_setter,
                        const char *p_getter) {
    ClassDB::add_property(p_class, PropertyInfo(Variant::INT, p_property, PROPERTY_HINT_ENUM, p_hint), p_setter,
                          p_getter);
}

// Constants of values 0, 1, 2... in order, as plain constants of the class (no enumeration name).
void bind_enum_constants(const StringName &p_class, std::initializer_list<const char *> p_names) {
    int value = 0;
    for (const char *name : p_names) {
        ClassDB::bind_integer_constant(p_class, StringName(), name, value++);
    }
}

} // namespace

// -- Operators --------------------------------------------------------------------------------------

namespace {

// Continuations after "\t<out> = " of the scalar and vector operators.
struct OperatorCall {
    const char *head; // "a + b" forms: the infix operator with its spaces; calls: "name("
    bool infix;
};

String operator_expression(const OperatorCall &p_call, const String *p_input_vars) {
    if (p_call.infix) {
        return p_input_vars[0] + p_call.head + p_input_vars[1] + ";\n";
    }
    return String(p_call.head) + p_input_vars[0] + ", " + p_input_vars[1] + ");\n";
}

const OperatorCall scalar_operators[VisualShaderNodeScalarOp::OPERATOR_COUNT] = {
    {" + ", true},     {" - ", true},    {" * ", true},    {" / ", true},     {"mod(", false},
    {"pow(", false},   {"max(", false},  {"min(", false},  {"atan(", false},  {"step(", false},
};

const OperatorCall vector_operators[VisualShaderNodeVectorOp::OPERATOR_COUNT] = {
    {" + ", true},    {" - ", true},     {" * ", true},   {" / ", true},      {"mod(", false},     {"pow(", false},
    {"max(", false},  {"min(", false},   {"cross(", false}, {"atan(", false}, {"reflect(", false}, {"step(", false},
};

void bind_operator(const StringName &p_class, const char *p_hint) {
    bind_enum_property(p_class, "operator", p_hint, "set_operator", "get_operator");
}

} // namespace

VisualShaderNodeScalarOp::VisualShaderNodeScalarOp() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
}

void VisualShaderNodeScalarOp::set_operator(Operator p_op) {
    ERR_FAIL_INDEX(p_op, OPERATOR_COUNT);
    op = p_op;
    emit_changed();
}

String VisualShaderNodeScalarOp::get_input_port_name(int p_port) const {
    return two_operand_name(p_port);
}

Vector<StringName> VisualShaderNodeScalarOp::get_editable_properties() const {
    return property_names({"operator"});
}

String VisualShaderNodeScalarOp::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                               const String *p_output_vars, bool) const {
    return "\t" + p_output_vars[0] + " = " + operator_expression(scalar_operators[op], p_input_vars);
}

void VisualShaderNodeScalarOp::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeScalarOp::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeScalarOp::get_operator);
    const StringName cls = "VisualShaderNodeScalarOp";
    bind_operator(cls, "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Atan2,Step");
    bind_enum_constants(cls, {"OP_ADD", "OP_SUB", "OP_MUL", "OP_DIV", "OP_MOD", "OP_POW", "OP_MAX", "OP_MIN",
                              "OP_ATAN2", "OP_STEP"});
}

VisualShaderNodeVectorOp::VisualShaderNodeVectorOp() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

void VisualShaderNodeVectorOp::set_operator(Operator p_op) {
    ERR_FAIL_INDEX(p_op, OPERATOR_COUNT);
    op = p_op;
    emit_changed();
}

String VisualShaderNodeVectorOp::get_input_port_name(int p_port) const {
    return two_operand_name(p_port);
}

Vector<StringName> VisualShaderNodeVectorOp::get_editable_properties() const {
    return property_names({"operator"});
}

String VisualShaderNodeVectorOp::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                               const String *p_output_vars, bool) const {
    return "\t" + p_output_vars[0] + " = " + operator_expression(vector_operators[op], p_input_vars);
}

void VisualShaderNodeVectorOp::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeVectorOp::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeVectorOp::get_operator);
    const StringName cls = "VisualShaderNodeVectorOp";
    bind_operator(cls, "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Cross,Atan2,Reflect,Step");
    bind_enum_constants(cls, {"OP_ADD", "OP_SUB", "OP_MUL", "OP_DIV", "OP_MOD", "OP_POW", "OP_MAX", "OP_MIN",
                              "OP_CROSS", "OP_ATAN2", "OP_REFLECT", "OP_STEP"});
}

VisualShaderNodeColorOp::VisualShaderNodeColorOp() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

void VisualShaderNodeColorOp::set_operator(Operator p_op) {
    ERR_FAIL_INDEX(p_op, OPERATOR_COUNT);
    op = p_op;
    simple_decl = !(op == OP_OVERLAY || op == OP_SOFT_LIGHT || op == OP_HARD_LIGHT);
    emit_changed();
}

String VisualShaderNodeColorOp::get_input_port_name(int p_port) const {
    return two_operand_name(p_port);
}

Vector<StringName> VisualShaderNodeColorOp::get_editable_properties() const {
    return property_names({"operator"});
}

String VisualShaderNodeColorOp::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                              const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    const String &a = p_input_vars[0];
    const String &b = p_input_vars[1];
    const char *low = nullptr;
    const char *high = nullptr;
    switch (op) {
        case OP_SCREEN:
            return "\t" + out + " = vec3(1.0) - (vec3(1.0) - " + a + ") * (vec3(1.0) - " + b + ");\n";
        case OP_DIFFERENCE:
            return "\t" + out + " = abs(" + a + " - " + b + ");\n";
        case OP_DARKEN:
            return "\t" + out + " = min(" + a + ", " + b + ");\n";
        case OP_LIGHTEN:
            return "\t" + out + " = max(" + a + ", " + b + ");\n";
        case OP_DODGE:
            return "\t" + out + " = (" + a + ") / (vec3(1.0) - " + b + ");\n";
        case OP_BURN:
            return "\t" + out + " = vec3(1.0) - (vec3(1.0) - " + a + ") / (" + b + ");\n";
        case OP_OVERLAY:
            low = " = 2.0 * base * blend;\n";
            high = " = 1.0 - 2.0 * (1.0 - blend) * (1.0 - base);\n";
            break;
        case OP_SOFT_LIGHT:
            low = " = (base * (blend + 0.5));\n";
            high = " = (1.0 - (1.0 - base) * (1.0 - (blend - 0.5)));\n";
            break;
        case OP_HARD_LIGHT:
            low = " = (base * (2.0 * blend));\n";
            high = " = (1.0 - (1.0 - base) * (1.0 - 2.0 * (blend - 0.5)));\n";
            break;
    }
    if (!low) {
        return String();
    }
    // One block per component, each with its own base and blend.
    String code;
    for (const char *c : {"x", "y", "z"}) {
        code += "\t{\n";
        code += "\t\tfloat base = " + a + "." + c + ";\n";
        code += "\t\tfloat blend = " + b + "." + c + ";\n";
        code += "\t\tif (base < 0.5) {\n";
        code += "\t\t\t" + out + "." + c + low;
        code += "\t\t} else {\n";
        code += "\t\t\t" + out + "." + c + high;
        code += "\t\t}\n";
        code += "\t}\n";
    }
    return code;
}

void VisualShaderNodeColorOp::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeColorOp::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeColorOp::get_operator);
    const StringName cls = "VisualShaderNodeColorOp";
    bind_operator(cls, "Screen,Difference,Darken,Lighten,Overlay,Dodge,Burn,SoftLight,HardLight");
    bind_enum_constants(cls, {"OP_SCREEN", "OP_DIFFERENCE", "OP_DARKEN", "OP_LIGHTEN", "OP_OVERLAY", "OP_DODGE",
                              "OP_BURN", "OP_SOFT_LIGHT", "OP_HARD_LIGHT"});
}

VisualShaderNodeTransformMult::VisualShaderNodeTransformMult() {
    set_input_port_default_value(0, identity_transform);
    set_input_port_default_value(1, identity_transform);
}

void VisualShaderNodeTransformMult::set_operator(Operator p_op) {
    ERR_FAIL_INDEX(p_op, OPERATOR_COUNT);
    op = p_op;
    emit_changed();
}

String VisualShaderNodeTransformMult::get_input_port_name(int p_port) const {
    return two_operand_name(p_port);
}

Vector<StringName> VisualShaderNodeTransformMult::get_editable_properties() const {
    return property_names({"operator"});
}

String VisualShaderNodeTransformMult::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                    const String *p_output_vars, bool) const {
    const String &a = p_input_vars[0];
    const String &b = p_input_vars[1];
    const String head = "\t" + p_output_vars[0] + " = ";
    switch (op) {
        case OP_AxB:
            return head + a + " * " + b + ";\n";
        case OP_BxA:
            return head + b + " * " + a + ";\n";
        case OP_AxB_COMP:
            return head + "matrixCompMult(" + a + ", " + b + ");\n";
        case OP_BxA_COMP:
            return head + "matrixCompMult(" + b + ", " + a + ");\n";
    }
    return String();
}

void VisualShaderNodeTransformMult::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeTransformMult::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeTransformMult::get_operator);
    const StringName cls = "VisualShaderNodeTransformMult";
    bind_operator(cls, "A x B,B x A,A x B(per component),B x A(per component)");
    bind_enum_constants(cls, {"OP_AxB", "OP_BxA", "OP_AxB_COMP", "OP_BxA_COMP"});
}

VisualShaderNodeTransformVecMult::VisualShaderNodeTransformVecMult() {
    set_input_port_default_value(0, identity_transform);
    set_input_port_default_value(1, Vector3());
}

void VisualShaderNodeTransformVecMult::set_operator(Operator p_op) {
    ERR_FAIL_INDEX(p_op, OPERATOR_COUNT);
    op = p_op;
    emit_changed();
}

String VisualShaderNodeTransformVecMult::get_input_port_name(int p_port) const {
    return two_operand_name(p_port);
}

Vector<StringName> VisualShaderNodeTransformVecMult::get_editable_properties() const {
    return property_names({"operator"});
}

String VisualShaderNodeTransformVecMult::generate_code(Shader::Mode, VisualShader::Type, int,
                                                       const String *p_input_vars, const String *p_output_vars,
                                                       bool) const {
    const String &a = p_input_vars[0];
    const String &b = p_input_vars[1];
    const String head = "\t" + p_output_vars[0] + " = ";
    switch (op) {
        case OP_AxB:
            return head + "(" + a + " * vec4(" + b + ", 1.0)).xyz;\n";
        case OP_BxA:
            return head + "(vec4(" + b + ", 1.0) * " + a + ").xyz;\n";
        case OP_3x3_AxB:
            return head + "(" + a + " * vec4(" + b + ", 0.0)).xyz;\n";
        case OP_3x3_BxA:
            return head + "(vec4(" + b + ", 0.0) * " + a + ").xyz;\n";
    }
    return String();
}

void VisualShaderNodeTransformVecMult::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeTransformVecMult::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeTransformVecMult::get_operator);
    const StringName cls = "VisualShaderNodeTransformVecMult";
    bind_operator(cls, "A x B,B x A,A x B (3x3),B x A (3x3)");
    bind_enum_constants(cls, {"OP_AxB", "OP_BxA", "OP_3x3_AxB", "OP_3x3_BxA"});
}

// -- Conditionals and comparisons -------------------------------------------------------------------

VisualShaderNodeIf::VisualShaderNodeIf() {
    simple_decl = false;
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    set_input_port_default_value(2, 0.00001);
    set_input_port_default_value(3, Vector3());
    set_input_port_default_value(4, Vector3());
    set_input_port_default_value(5, Vector3());
}

VisualShaderNode::PortType VisualShaderNodeIf::get_input_port_type(int p_port) const {
    return p_port >= 0 && p_port <= 2 ? PORT_TYPE_SCALAR : PORT_TYPE_VECTOR;
}

String VisualShaderNodeIf::get_input_port_name(int p_port) const {
    static const char *const names[] = {"a", "b", "tolerance", "a == b", "a > b", "a < b"};
    return p_port >= 0 && p_port < 6 ? names[p_port] : "";
}

String VisualShaderNodeIf::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                         const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    String code;
    code += "\tif(abs(" + p_input_vars[0] + " - " + p_input_vars[1] + ") < " + p_input_vars[2] + ")\n";
    code += "\t{\n";
    code += "\t\t" + out + " = " + p_input_vars[3] + ";\n";
    code += "\t}\n";
    code += "\telse if(" + p_input_vars[0] + " < " + p_input_vars[1] + ")\n";
    code += "\t{\n";
    code += "\t\t" + out + " = " + p_input_vars[5] + ";\n";
    code += "\t}\n";
    code += "\telse\n";
    code += "\t{\n";
    code += "\t\t" + out + " = " + p_input_vars[4] + ";\n";
    code += "\t}\n";
    return code;
}

VisualShaderNodeSwitch::VisualShaderNodeSwitch() {
    simple_decl = false;
    set_input_port_default_value(0, false);
    set_input_port_default_value(1, Vector3(1, 1, 1));
    set_input_port_default_value(2, Vector3());
}

VisualShaderNode::PortType VisualShaderNodeSwitch::get_input_port_type(int p_port) const {
    return p_port == 0 ? PORT_TYPE_BOOLEAN : PORT_TYPE_VECTOR;
}

String VisualShaderNodeSwitch::get_input_port_name(int p_port) const {
    static const char *const names[] = {"value", "true", "false"};
    return p_port >= 0 && p_port < 3 ? names[p_port] : "";
}

String VisualShaderNodeSwitch::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                             const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    String code;
    code += "\tif(" + p_input_vars[0] + ")\n";
    code += "\t{\n";
    code += "\t\t" + out + " = " + p_input_vars[1] + ";\n";
    code += "\t}\n";
    code += "\telse\n";
    code += "\t{\n";
    code += "\t\t" + out + " = " + p_input_vars[2] + ";\n";
    code += "\t}\n";
    return code;
}

VisualShaderNodeScalarSwitch::VisualShaderNodeScalarSwitch() {
    set_input_port_default_value(0, false);
    set_input_port_default_value(1, 1.0);
    set_input_port_default_value(2, 0.0);
}

VisualShaderNode::PortType VisualShaderNodeScalarSwitch::get_input_port_type(int p_port) const {
    return p_port == 0 ? PORT_TYPE_BOOLEAN : PORT_TYPE_SCALAR;
}

VisualShaderNodeFresnel::VisualShaderNodeFresnel() {
    set_input_port_default_value(2, false);
    set_input_port_default_value(3, 1.0);
}

VisualShaderNode::PortType VisualShaderNodeFresnel::get_input_port_type(int p_port) const {
    switch (p_port) {
        case 2:
            return PORT_TYPE_BOOLEAN;
        case 3:
            return PORT_TYPE_SCALAR;
        default:
            return PORT_TYPE_VECTOR;
    }
}

String VisualShaderNodeFresnel::get_input_port_name(int p_port) const {
    static const char *const names[] = {"normal", "view", "invert", "power"};
    return p_port >= 0 && p_port < 4 ? names[p_port] : "";
}

String VisualShaderNodeFresnel::get_input_port_default_hint(int p_port) const {
    return p_port == 0 || p_port == 1 ? "default" : "";
}

String VisualShaderNodeFresnel::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                              const String *p_output_vars, bool) const {
    // Unconnected normal and view have no default: the built-ins stand in.
    const String normal = p_input_vars[0].empty() ? String("NORMAL") : p_input_vars[0];
    const String view = p_input_vars[1].empty() ? String("VIEW") : p_input_vars[1];
    const String cosine = "clamp(dot(" + normal + ", " + view + "), 0.0, 1.0)";
    const String &power = p_input_vars[3];
    const String head = "\t" + p_output_vars[0] + " = ";
    if (is_input_port_connected(2)) {
        return head + p_input_vars[2] + " ? (pow(" + cosine + ", " + power + ")) : (pow(1.0 - " + cosine + ", " +
               power + "));\n";
    }
    if (get_input_port_default_value(2).booleanize()) {
        return head + "pow(" + cosine + ", " + power + ");\n";
    }
    return head + "pow(1.0 - " + cosine + ", " + power + ");\n";
}

VisualShaderNodeIs::VisualShaderNodeIs() {
    set_input_port_default_value(0, 0.0);
}

void VisualShaderNodeIs::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeIs::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeIs::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                         const String *p_output_vars, bool) const {
    static const char *const functions[FUNCTION_COUNT] = {"isinf($)", "isnan($)"};
    return function_statement(functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeIs::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeIs::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeIs::get_function);
    const StringName cls = "VisualShaderNodeIs";
    bind_enum_property(cls, "function", "Inf,NaN", "set_function", "get_function");
    bind_enum_constants(cls, {"FUNC_IS_INF", "FUNC_IS_NAN"});
}

VisualShaderNodeCompare::VisualShaderNodeCompare() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    set_input_port_default_value(2, 0.00001);
}

void VisualShaderNodeCompare::set_comparison_type(ComparisonType p_type) {
    ERR_FAIL_INDEX(p_type, COMPARISON_TYPE_COUNT);
    ctype = p_type;
    Variant operand;
    switch (ctype) {
        case CTYPE_SCALAR:
            operand = 0.0;
            break;
        case CTYPE_VECTOR:
            operand = Vector3();
            break;
        case CTYPE_BOOLEAN:
            operand = false;
            break;
        case CTYPE_TRANSFORM:
            operand = identity_transform;
            break;
    }
    // The vector form assigns its output inside a block.
    simple_decl = ctype != CTYPE_VECTOR;
    // An operand default that already has the new type is kept: a stored graph applies the type
    // after the defaults, which must not reset them on every load.
    for (int port = 0; port < 2; port++) {
        const Variant stored = get_input_port_default_value(port);
        const bool suits = stored.get_type() == operand.get_type() ||
                           (ctype == CTYPE_SCALAR && stored.get_type() == Variant::INT);
        set_input_port_default_value(port, suits ? stored : operand);
    }
    emit_changed();
}

void VisualShaderNodeCompare::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

void VisualShaderNodeCompare::set_condition(Condition p_condition) {
    ERR_FAIL_INDEX(p_condition, CONDITION_COUNT);
    condition = p_condition;
    emit_changed();
}

int VisualShaderNodeCompare::get_input_port_count() const {
    // The tolerance exists only for scalar equality tests.
    if (ctype == CTYPE_SCALAR && (func == FUNC_EQUAL || func == FUNC_NOT_EQUAL)) {
        return 3;
    }
    return 2;
}

VisualShaderNode::PortType VisualShaderNodeCompare::get_input_port_type(int p_port) const {
    if (p_port == 2) {
        return PORT_TYPE_SCALAR;
    }
    switch (ctype) {
        case CTYPE_SCALAR:
            return PORT_TYPE_SCALAR;
        case CTYPE_BOOLEAN:
            return PORT_TYPE_BOOLEAN;
        case CTYPE_TRANSFORM:
            return PORT_TYPE_TRANSFORM;
        case CTYPE_VECTOR:
            break;
    }
    return PORT_TYPE_VECTOR;
}

String VisualShaderNodeCompare::get_input_port_name(int p_port) const {
    static const char *const names[] = {"a", "b", "tolerance"};
    return p_port >= 0 && p_port < 3 ? names[p_port] : "";
}

Vector<StringName> VisualShaderNodeCompare::get_editable_properties() const {
    if (ctype == CTYPE_VECTOR) {
        return property_names({"type", "function", "condition"});
    }
    return property_names({"type", "function"});
}

String VisualShaderNodeCompare::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                              const String *p_output_vars, bool) const {
    static const char *const operators[FUNCTION_COUNT] = {"==", "!=", ">", ">=", "<", "<="};
    static const char *const vector_functions[FUNCTION_COUNT] = {
        "equal($)", "notEqual($)", "greaterThan($)", "greaterThanEqual($)", "lessThan($)", "lessThanEqual($)"};
    static const char *const conditions[CONDITION_COUNT] = {"all($)", "any($)"};

    const String &out = p_output_vars[0];
    const String &a = p_input_vars[0];
    const String &b = p_input_vars[1];
    const bool equality = func == FUNC_EQUAL || func == FUNC_NOT_EQUAL;
    switch (ctype) {
        case CTYPE_SCALAR:
            if (equality) {
                // No line feed of its own: the generator's follows it.
                return "\t" + out + " = " + (func == FUNC_NOT_EQUAL ? "!" : "") + "(abs(" + a + " - " + b +
                       ") < " + p_input_vars[2] + ");";
            }
            return "\t" + out + " = " + a + operators[func] + b + ";\n";
        case CTYPE_VECTOR: {
            String code = "\t{\n";
            code += "\t\tbvec3 _bv = " + fill_template(vector_functions[func], a + ", " + b) + ";\n";
            code += "\t\t" + out + " = " + fill_template(conditions[condition], "_bv") + ";\n";
            code += "\t}\n";
            return code;
        }
        case CTYPE_BOOLEAN:
        case CTYPE_TRANSFORM:
            if (equality) {
                return "\t" + out + " = " + a + " " + operators[func] + " " + b + ";\n";
            }
            return "\t" + out + " = false;\n";
    }
    return String();
}

void VisualShaderNodeCompare::_bind_methods() {
    ClassDB::bind_method("set_comparison_type", &VisualShaderNodeCompare::set_comparison_type);
    ClassDB::bind_method("get_comparison_type", &VisualShaderNodeCompare::get_comparison_type);
    ClassDB::bind_method("set_function", &VisualShaderNodeCompare::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeCompare::get_function);
    ClassDB::bind_method("set_condition", &VisualShaderNodeCompare::set_condition);
    ClassDB::bind_method("get_condition", &VisualShaderNodeCompare::get_condition);
    const StringName cls = "VisualShaderNodeCompare";
    bind_enum_property(cls, "type", "Scalar,Vector,Boolean,Transform", "set_comparison_type", "get_comparison_type");
    bind_enum_property(cls, "function", "a == b,a != b,a > b,a >= b,a < b,a <= b", "set_function", "get_function");
    bind_enum_property(cls, "condition", "All,Any", "set_condition", "get_condition");
    bind_enum_constants(cls, {"CTYPE_SCALAR", "CTYPE_VECTOR", "CTYPE_BOOLEAN", "CTYPE_TRANSFORM"});
    bind_enum_constants(cls, {"FUNC_EQUAL", "FUNC_NOT_EQUAL", "FUNC_GREATER_THAN", "FUNC_GREATER_THAN_EQUAL",
                              "FUNC_LESS_THAN", "FUNC_LESS_THAN_EQUAL"});
    bind_enum_constants(cls, {"COND_ALL", "COND_ANY"});
}

// -- Functions --------------------------------------------------------------------------------------

namespace {

const char *const scalar_functions[VisualShaderNodeScalarFunc::FUNCTION_COUNT] = {
    "sin($)",          "cos($)",      "tan($)",        "asin($)",    "acos($)",
    "atan($)",         "sinh($)",     "cosh($)",       "tanh($)",    "log($)",
    "exp($)",          "sqrt($)",     "abs($)",        "sign($)",    "floor($)",
    "round($)",        "ceil($)",     "fract($)",      "min(max($, 0.0), 1.0)",
    "-($)",            "acosh($)",    "asinh($)",      "atanh($)",   "degrees($)",
    "exp2($)",         "inversesqrt($)", "log2($)",    "radians($)", "1.0 / ($)",
    "roundEven($)",    "trunc($)",    "1.0 - $",
};

// Entries 4 and 5 (the colour-space conversions) are blocks, written by the node itself.
const char *const vector_functions[VisualShaderNodeVectorFunc::FUNCTION_COUNT] = {
    "normalize($)",  "max(min($, vec3(1.0)), vec3(0.0))", "-($)",     "1.0 / ($)",    nullptr,
    nullptr,         "abs($)",       "acos($)",      "acosh($)",     "asin($)",      "asinh($)",
    "atan($)",       "atanh($)",     "ceil($)",      "cos($)",       "cosh($)",      "degrees($)",
    "exp($)",        "exp2($)",      "floor($)",     "fract($)",     "inversesqrt($)", "log($)",
    "log2($)",       "radians($)",   "round($)",     "roundEven($)", "sign($)",      "sin($)",
    "sinh($)",       "sqrt($)",      "tan($)",       "tanh($)",      "trunc($)",     "vec3(1.0, 1.0, 1.0) - $",
};

const char *const transform_functions[VisualShaderNodeTransformFunc::FUNCTION_COUNT] = {"inverse($)",
                                                                                        "transpose($)"};

// Both derivative classes share the table.
const char *const derivative_functions[VisualShaderNodeScalarDerivativeFunc::FUNCTION_COUNT] = {"fwidth($)", "dFdx($)",
                                                                                                "dFdy($)"};

const char *const scalar_function_hint =
    "Sin,Cos,Tan,ASin,ACos,ATan,SinH,CosH,TanH,Log,Exp,Sqrt,Abs,Sign,Floor,Round,Ceil,Frac,Saturate,Negate,ACosH,"
    "ASinH,ATanH,Degrees,Exp2,InverseSqrt,Log2,Radians,Reciprocal,RoundEven,Trunc,OneMinus";
const char *const vector_function_hint =
    "Normalize,Saturate,Negate,Reciprocal,RGB2HSV,HSV2RGB,Abs,ACos,ACosH,ASin,ASinH,ATan,ATanH,Ceil,Cos,CosH,"
    "Degrees,Exp,Exp2,Floor,Frac,InverseSqrt,Log,Log2,Radians,Round,RoundEven,Sign,Sin,SinH,Sqrt,Tan,TanH,Trunc,"
    "OneMinus";

void bind_function(const StringName &p_class, const char *p_hint) {
    bind_enum_property(p_class, "function", p_hint, "set_function", "get_function");
}

} // namespace

VisualShaderNodeScalarFunc::VisualShaderNodeScalarFunc() {
    set_input_port_default_value(0, 0.0);
}

void VisualShaderNodeScalarFunc::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeScalarFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeScalarFunc::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                 const String *p_output_vars, bool) const {
    return function_statement(scalar_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeScalarFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeScalarFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeScalarFunc::get_function);
    const StringName cls = "VisualShaderNodeScalarFunc";
    bind_function(cls, scalar_function_hint);
    bind_enum_constants(cls, {"FUNC_SIN",      "FUNC_COS",     "FUNC_TAN",       "FUNC_ASIN",         "FUNC_ACOS",
                              "FUNC_ATAN",     "FUNC_SINH",    "FUNC_COSH",      "FUNC_TANH",         "FUNC_LOG",
                              "FUNC_EXP",      "FUNC_SQRT",    "FUNC_ABS",       "FUNC_SIGN",         "FUNC_FLOOR",
                              "FUNC_ROUND",    "FUNC_CEIL",    "FUNC_FRAC",      "FUNC_SATURATE",     "FUNC_NEGATE",
                              "FUNC_ACOSH",    "FUNC_ASINH",   "FUNC_ATANH",     "FUNC_DEGREES",      "FUNC_EXP2",
                              "FUNC_INVERSE_SQRT", "FUNC_LOG2", "FUNC_RADIANS",  "FUNC_RECIPROCAL",   "FUNC_ROUNDEVEN",
                              "FUNC_TRUNC",    "FUNC_ONEMINUS"});
}

VisualShaderNodeVectorFunc::VisualShaderNodeVectorFunc() {
    set_input_port_default_value(0, Vector3());
}

void VisualShaderNodeVectorFunc::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    simple_decl = !(func == FUNC_RGB2HSV || func == FUNC_HSV2RGB);
    emit_changed();
}

Vector<StringName> VisualShaderNodeVectorFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeVectorFunc::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                 const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    if (func == FUNC_RGB2HSV) {
        String code = "\t{\n";
        code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
        code += "\t\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n";
        code += "\t\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n";
        code += "\t\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n";
        code += "\t\tfloat d = q.x - min(q.w, q.y);\n";
        code += "\t\tfloat e = 1.0e-10;\n";
        code += "\t\t" + out + " = vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n";
        code += "\t}\n";
        return code;
    }
    if (func == FUNC_HSV2RGB) {
        String code = "\t{\n";
        code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
        code += "\t\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n";
        code += "\t\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n";
        code += "\t\t" + out + " = c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n";
        code += "\t}\n";
        return code;
    }
    return function_statement(vector_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeVectorFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeVectorFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeVectorFunc::get_function);
    const StringName cls = "VisualShaderNodeVectorFunc";
    bind_function(cls, vector_function_hint);
    bind_enum_constants(cls, {"FUNC_NORMALIZE", "FUNC_SATURATE",  "FUNC_NEGATE", "FUNC_RECIPROCAL", "FUNC_RGB2HSV",
                              "FUNC_HSV2RGB",   "FUNC_ABS",       "FUNC_ACOS",   "FUNC_ACOSH",      "FUNC_ASIN",
                              "FUNC_ASINH",     "FUNC_ATAN",      "FUNC_ATANH",  "FUNC_CEIL",       "FUNC_COS",
                              "FUNC_COSH",      "FUNC_DEGREES",   "FUNC_EXP",    "FUNC_EXP2",       "FUNC_FLOOR",
                              "FUNC_FRAC",      "FUNC_INVERSE_SQRT", "FUNC_LOG", "FUNC_LOG2",       "FUNC_RADIANS",
                              "FUNC_ROUND",     "FUNC_ROUNDEVEN", "FUNC_SIGN",   "FUNC_SIN",        "FUNC_SINH",
                              "FUNC_SQRT",      "FUNC_TAN",       "FUNC_TANH",   "FUNC_TRUNC",      "FUNC_ONEMINUS"});
}

VisualShaderNodeColorFunc::VisualShaderNodeColorFunc() {
    set_input_port_default_value(0, Vector3());
    simple_decl = false;
}

void VisualShaderNodeColorFunc::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeColorFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeColorFunc::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    switch (func) {
        case FUNC_GRAYSCALE: {
            // The largest channel, not a weighted luminance.
            String code = "\t{\n";
            code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
            code += "\t\tfloat max1 = max(c.r, c.g);\n";
            code += "\t\tfloat max2 = max(max1, c.b);\n";
            code += "\t\t" + out + " = vec3(max2, max2, max2);\n";
            code += "\t}\n";
            return code;
        }
        case FUNC_SEPIA: {
            String code = "\t{\n";
            code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
            code += "\t\tfloat r = (c.r * .393) + (c.g *.769) + (c.b * .189);\n";
            code += "\t\tfloat g = (c.r * .349) + (c.g *.686) + (c.b * .168);\n";
            code += "\t\tfloat b = (c.r * .272) + (c.g *.534) + (c.b * .131);\n";
            code += "\t\t" + out + " = vec3(r, g, b);\n";
            code += "\t}\n";
            return code;
        }
    }
    return String();
}

void VisualShaderNodeColorFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeColorFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeColorFunc::get_function);
    const StringName cls = "VisualShaderNodeColorFunc";
    bind_function(cls, "Grayscale,Sepia");
    bind_enum_constants(cls, {"FUNC_GRAYSCALE", "FUNC_SEPIA"});
}

VisualShaderNodeTransformFunc::VisualShaderNodeTransformFunc() {
    set_input_port_default_value(0, identity_transform);
}

void VisualShaderNodeTransformFunc::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeTransformFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeTransformFunc::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                    const String *p_output_vars, bool) const {
    return function_statement(transform_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeTransformFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeTransformFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeTransformFunc::get_function);
    const StringName cls = "VisualShaderNodeTransformFunc";
    bind_function(cls, "Inverse,Transpose");
    bind_enum_constants(cls, {"FUNC_INVERSE", "FUNC_TRANSPOSE"});
}

VisualShaderNodeScalarDerivativeFunc::VisualShaderNodeScalarDerivativeFunc() {
    set_input_port_default_value(0, 0.0);
}

void VisualShaderNodeScalarDerivativeFunc::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeScalarDerivativeFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeScalarDerivativeFunc::generate_code(Shader::Mode, VisualShader::Type, int,
                                                           const String *p_input_vars, const String *p_output_vars,
                                                           bool) const {
    return function_statement(derivative_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeScalarDerivativeFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeScalarDerivativeFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeScalarDerivativeFunc::get_function);
    const StringName cls = "VisualShaderNodeScalarDerivativeFunc";
    bind_function(cls, "Sum,X,Y");
    bind_enum_constants(cls, {"FUNC_SUM", "FUNC_X", "FUNC_Y"});
}

VisualShaderNodeVectorDerivativeFunc::VisualShaderNodeVectorDerivativeFunc() {
    set_input_port_default_value(0, Vector3());
}

void VisualShaderNodeVectorDerivativeFunc::set_function(Function p_func) {
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeVectorDerivativeFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeVectorDerivativeFunc::generate_code(Shader::Mode, VisualShader::Type, int,
                                                           const String *p_input_vars, const String *p_output_vars,
                                                           bool) const {
    return function_statement(derivative_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeVectorDerivativeFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeVectorDerivativeFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeVectorDerivativeFunc::get_function);
    const StringName cls = "VisualShaderNodeVectorDerivativeFunc";
    bind_function(cls, "Sum,X,Y");
    bind_enum_constants(cls, {"FUNC_SUM", "FUNC_X", "FUNC_Y"});
}

// -- Vector math ------------------------------------------------------------------------------------

namespace {

using PT = VisualShaderNode::PortType;
constexpr PT SCALAR = VisualShaderNode::PORT_TYPE_SCALAR;
constexpr PT VECTOR = VisualShaderNode::PORT_TYPE_VECTOR;
constexpr PT TRANSFORM = VisualShaderNode::PORT_TYPE_TRANSFORM;

// Ports of one vector math class. A port number outside the listed ports answers the "other"
// type and name.
struct MathPorts {
    const char *caption;
    int input_count;
    PT input_types[4];
    PT other_input_type;
    const char *input_names[4];
    const char *other_input_name;
    int output_count;
    PT output_type; // every output port
    const char *output_names[4];
    const char *other_output_name;
};

PT input_type_of(const MathPorts &p_ports, int p_port) {
    return p_port >= 0 && p_port < p_ports.input_count ? p_ports.input_types[p_port] : p_ports.other_input_type;
}

String input_name_of(const MathPorts &p_ports, int p_port) {
    return p_port >= 0 && p_port < p_ports.input_count ? p_ports.input_names[p_port] : p_ports.other_input_name;
}

String output_name_of(const MathPorts &p_ports, int p_port) {
    return p_port >= 0 && p_port < p_ports.output_count ? p_ports.output_names[p_port] : p_ports.other_output_name;
}

// "\t<out0> = <function>(<in0>, <in1>, ...);\n"
String call_statement(const char *p_function, int p_input_count, const String *p_input_vars,
                      const String *p_output_vars) {
    String code = "\t" + p_output_vars[0] + " = " + p_function + "(";
    for (int i = 0; i < p_input_count; i++) {
        code += (i > 0 ? ", " : "") + p_input_vars[i];
    }
    return code + ");\n";
}

const MathPorts dot_product_ports = {
    "DotProduct", 2, {VECTOR, VECTOR}, VECTOR, {"a", "b"}, "b", 1, SCALAR, {"dot"}, "dot"};
const MathPorts vector_len_ports = {"VectorLen", 1, {VECTOR}, VECTOR, {""}, "", 1, SCALAR, {"length"}, "length"};
const MathPorts determinant_ports = {"Determinant", 1, {TRANSFORM}, TRANSFORM, {""}, "", 1, SCALAR, {""}, ""};
const MathPorts scalar_clamp_ports = {
    "ScalarClamp", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"", "min", "max"}, "", 1, SCALAR, {""}, ""};
const MathPorts vector_clamp_ports = {
    "VectorClamp", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"", "min", "max"}, "", 1, VECTOR, {""}, ""};
const MathPorts face_forward_ports = {
    "FaceForward", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"N", "I", "Nref"}, "", 1, VECTOR, {""}, ""};
const MathPorts outer_product_ports = {
    "OuterProduct", 2, {VECTOR, VECTOR}, VECTOR, {"c", "r"}, "", 1, TRANSFORM, {""}, ""};
const MathPorts vector_scalar_step_ports = {
    "VectorScalarStep", 2, {SCALAR, VECTOR}, VECTOR, {"edge", "x"}, "", 1, VECTOR, {""}, ""};
const MathPorts scalar_smooth_step_ports = {
    "ScalarSmoothStep", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"edge0", "edge1", "x"}, "", 1, SCALAR, {""}, ""};
const MathPorts vector_smooth_step_ports = {
    "VectorSmoothStep", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"edge0", "edge1", "x"}, "", 1, VECTOR, {""}, ""};
const MathPorts vector_scalar_smooth_step_ports = {
    "VectorScalarSmoothStep", 3, {SCALAR, SCALAR, VECTOR}, VECTOR, {"edge0", "edge1", "x"}, "", 1, VECTOR, {""}, ""};
const MathPorts vector_distance_ports = {
    "Distance", 2, {VECTOR, VECTOR}, VECTOR, {"p0", "p1"}, "", 1, SCALAR, {""}, ""};
const MathPorts vector_refract_ports = {
    "Refract", 3, {VECTOR, VECTOR, SCALAR}, VECTOR, {"I", "N", "eta"}, "", 1, VECTOR, {""}, ""};
const MathPorts scalar_interp_ports = {
    "ScalarMix", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"a", "b", "weight"}, "weight", 1, SCALAR, {"mix"}, "mix"};
const MathPorts vector_interp_ports = {
    "VectorMix", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"a", "b", "weight"}, "weight", 1, VECTOR, {"mix"}, "mix"};
const MathPorts vector_scalar_mix_ports = {
    "VectorScalarMix", 3, {VECTOR, VECTOR, SCALAR}, VECTOR, {"a", "b", "weight"}, "weight", 1, VECTOR, {"mix"}, "mix"};
const MathPorts vector_compose_ports = {
    "VectorCompose", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"x", "y", "z"}, "z", 1, VECTOR, {"vec"}, "vec"};
const MathPorts transform_compose_ports = {"TransformCompose",
                                           4,
                                           {VECTOR, VECTOR, VECTOR, VECTOR},
                                           VECTOR,
                                           {"x", "y", "z", "origin"},
                                           "origin",
                                           1,
                                           TRANSFORM,
                                           {"xform"},
                                           "xform"};
const MathPorts vector_decompose_ports = {
    "VectorDecompose", 1, {VECTOR}, VECTOR, {"vec"}, "vec", 3, SCALAR, {"x", "y", "z"}, "z"};
const MathPorts transform_decompose_ports = {
    "TransformDecompose", 1, {TRANSFORM}, TRANSFORM, {"xform"}, "xform", 4, VECTOR, {"x", "y", "z", "origin"}, "origin"};

} // namespace

// The port answers of a vector math class, from its table.
#define VXSHADER_MATH_NODE_PORTS(m_class, m_ports)                                                                      \
    String m_class::get_caption() const {                                                                              \
        return m_ports.caption;                                                                                        \
    }                                                                                                                  \
    int m_class::get_input_port_count() const {                                                                        \
        return m_ports.input_count;                                                                                    \
    }                                                                                                                  \
    VisualShaderNode::PortType m_class::get_input_port_type(int p_port) const {                                        \
        return input_type_of(m_ports, p_port);                                                                         \
    }                                                                                                                  \
    String m_class::get_input_port_name(int p_port) const {                                                            \
        return input_name_of(m_ports, p_port);                                                                         \
    }                                                                                                                  \
    int m_class::get_output_port_count() const {                                                                       \
        return m_ports.output_count;                                                                                   \
    }                                                                                                                  \
    VisualShaderNode::PortType m_class::get_output_port_type(int) const {                                              \
        return m_ports.output_type;                                                                                    \
    }                                                                                                                  \
    String m_class::get_output_port_name(int p_port) const {                                                           \
        return output_name_of(m_ports, p_port);                                                                        \
    }

// A vector math class whose code is one call of a built-in on its inputs in port order.
#define VXSHADER_MATH_NODE_CALL(m_class, m_ports, m_function)                                                          \
    VXSHADER_MATH_NODE_PORTS(m_class, m_ports)                                                                         \
    String m_class::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,                  \
                                  const String *p_output_vars, bool) const {                                           \
        return call_statement(m_function, m_ports.input_count, p_input_vars, p_output_vars);                          \
    }

VXSHADER_MATH_NODE_CALL(VisualShaderNodeDotProduct, dot_product_ports, "dot")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorLen, vector_len_ports, "length")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeDeterminant, determinant_ports, "determinant")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeScalarClamp, scalar_clamp_ports, "clamp")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorClamp, vector_clamp_ports, "clamp")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeFaceForward, face_forward_ports, "faceforward")
VXSHADER_MATH_NODE_PORTS(VisualShaderNodeOuterProduct, outer_product_ports)
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorScalarStep, vector_scalar_step_ports, "step")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeScalarSmoothStep, scalar_smooth_step_ports, "smoothstep")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorSmoothStep, vector_smooth_step_ports, "smoothstep")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorScalarSmoothStep, vector_scalar_smooth_step_ports, "smoothstep")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorDistance, vector_distance_ports, "distance")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorRefract, vector_refract_ports, "refract")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeScalarInterp, scalar_interp_ports, "mix")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorInterp, vector_interp_ports, "mix")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorScalarMix, vector_scalar_mix_ports, "mix")
VXSHADER_MATH_NODE_CALL(VisualShaderNodeVectorCompose, vector_compose_ports, "vec3")
VXSHADER_MATH_NODE_PORTS(VisualShaderNodeTransformCompose, transform_compose_ports)
VXSHADER_MATH_NODE_PORTS(VisualShaderNodeVectorDecompose, vector_decompose_ports)
VXSHADER_MATH_NODE_PORTS(VisualShaderNodeTransformDecompose, transform_decompose_ports)

#undef VXSHADER_MATH_NODE_CALL
#undef VXSHADER_MATH_NODE_PORTS

// Both vectors widened with 0.0: the last row and column of the product are zero.
String VisualShaderNodeOuterProduct::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                   const String *p_output_vars, bool) const {
    return "\t" + p_output_vars[0] + " = outerProduct(vec4(" + p_input_vars[0] + ", 0.0), vec4(" + p_input_vars[1] +
           ", 0.0));\n";
}

// The four vectors are the matrix's columns; only "origin" gets 1.0.
String VisualShaderNodeTransformCompose::generate_code(Shader::Mode, VisualShader::Type, int,
                                                       const String *p_input_vars, const String *p_output_vars,
                                                       bool) const {
    return "\t" + p_output_vars[0] + " = mat4(vec4(" + p_input_vars[0] + ", 0.0), vec4(" + p_input_vars[1] +
           ", 0.0), vec4(" + p_input_vars[2] + ", 0.0), vec4(" + p_input_vars[3] + ", 1.0));\n";
}

String VisualShaderNodeVectorDecompose::generate_code(Shader::Mode, VisualShader::Type, int,
                                                      const String *p_input_vars, const String *p_output_vars,
                                                      bool) const {
    const String &v = p_input_vars[0];
    return "\t" + p_output_vars[0] + " = " + v + ".x;\n" + "\t" + p_output_vars[1] + " = " + v + ".y;\n" + "\t" +
           p_output_vars[2] + " = " + v + ".z;\n";
}

String VisualShaderNodeTransformDecompose::generate_code(Shader::Mode, VisualShader::Type, int,
                                                         const String *p_input_vars, const String *p_output_vars,
                                                         bool) const {
    String code;
    for (int i = 0; i < 4; i++) {
        code += "\t" + p_output_vars[i] + " = " + p_input_vars[0] + "[" + itos(i) + "].xyz;\n";
    }
    return code;
}

// Construction: the default of every input port, port 0 first.

VisualShaderNodeDotProduct::VisualShaderNodeDotProduct() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeVectorLen::VisualShaderNodeVectorLen() {
    set_input_port_default_value(0, Vector3());
}

VisualShaderNodeDeterminant::VisualShaderNodeDeterminant() {
    set_input_port_default_value(0, identity_transform);
}

VisualShaderNodeScalarClamp::VisualShaderNodeScalarClamp() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    set_input_port_default_value(2, 1.0);
}

VisualShaderNodeVectorClamp::VisualShaderNodeVectorClamp() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
    set_input_port_default_value(2, Vector3(1, 1, 1));
}

VisualShaderNodeFaceForward::VisualShaderNodeFaceForward() {
    for (int i = 0; i < 3; i++) {
        set_input_port_default_value(i, Vector3());
    }
}

VisualShaderNodeOuterProduct::VisualShaderNodeOuterProduct() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeVectorScalarStep::VisualShaderNodeVectorScalarStep() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeScalarSmoothStep::VisualShaderNodeScalarSmoothStep() {
    for (int i = 0; i < 3; i++) {
        set_input_port_default_value(i, 0.0);
    }
}

VisualShaderNodeVectorSmoothStep::VisualShaderNodeVectorSmoothStep() {
    for (int i = 0; i < 3; i++) {
        set_input_port_default_value(i, Vector3());
    }
}

VisualShaderNodeVectorScalarSmoothStep::VisualShaderNodeVectorScalarSmoothStep() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    set_input_port_default_value(2, Vector3());
}

VisualShaderNodeVectorDistance::VisualShaderNodeVectorDistance() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeVectorRefract::VisualShaderNodeVectorRefract() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
    set_input_port_default_value(2, 0.0);
}

VisualShaderNodeScalarInterp::VisualShaderNodeScalarInterp() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 1.0);
    set_input_port_default_value(2, 0.5);
}

VisualShaderNodeVectorInterp::VisualShaderNodeVectorInterp() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3(1, 1, 1));
    set_input_port_default_value(2, Vector3(0.5, 0.5, 0.5));
}

VisualShaderNodeVectorScalarMix::VisualShaderNodeVectorScalarMix() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3(1, 1, 1));
    set_input_port_default_value(2, 0.5);
}

VisualShaderNodeVectorCompose::VisualShaderNodeVectorCompose() {
    for (int i = 0; i < 3; i++) {
        set_input_port_default_value(i, 0.0);
    }
}

VisualShaderNodeTransformCompose::VisualShaderNodeTransformCompose() {
    for (int i = 0; i < 4; i++) {
        set_input_port_default_value(i, Vector3());
    }
}

VisualShaderNodeVectorDecompose::VisualShaderNodeVectorDecompose() {
    set_input_port_default_value(0, Vector3());
}

VisualShaderNodeTransformDecompose::VisualShaderNodeTransformDecompose() {
    set_input_port_default_value(0, identity_transform);
}

// ---- End of operators and math ---------------------------------------------------------------
