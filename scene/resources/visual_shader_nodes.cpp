/*
 * Turns the settings of shader graph nodes into shading language text. Most setters check a value,
 * store it and emit "changed", on which the shader that holds the node queues a new generation.
 * The generator then asks a node for its declarations (generate_global and its variants) and its
 * statements (generate_code), handing over one string per port. While simple_decl is true an
 * output string also carries its declaration, so the assignment has to stand at function level;
 * nodes that assign inside braces clear the flag. Many nodes pick their text from a table indexed
 * by an enum, so table, display names and bound constants must keep one order.
 */
#include "scene/resources/visual_shader_nodes.h"

#include "core/object/class_db.h"

// ---- Constants, uniforms, texture sampling and texture uniforms ----------------------------

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"

namespace {

// Numbers in literals: six decimals, never an exponent.
String six_decimals(double p_value) {
    // The fixed form keeps a decimal point in the text, so 2 becomes "2.000000" and is read as a
    // float literal. Digits past the sixth decimal are lost: 0.0000001 is written as "0.000000".
    return vformat("%.6f", p_value);
}

// Vector3(1, 0.5, 0) becomes "vec3(1.000000, 0.500000, 0.000000)". The components must be finite,
// because NaN or infinity has no spelling here; the setters that feed this helper refuse such
// values before they are stored.
String vec3_literal(const Vector3 &p_value) {
    return vformat("vec3(%.6f, %.6f, %.6f)", p_value.x, p_value.y, p_value.z);
}

// Four column vectors: the basis axes, then the origin.
String mat4_literal(const Transform &p_value) {
    // A transform with unit axes and origin (1, 2, 3) gives the columns (1,0,0,0), (0,1,0,0),
    // (0,0,1,0) and (1,2,3,1), each number with six decimals. mat4 takes its arguments column by
    // column, so writing basis rows here would transpose the rotation.
    String out = "mat4(";
    for (int i = 0; i < 3; i++) {
        // The fourth component of an axis column is 0.0, which keeps the axes free of translation;
        // the trailing ", " is right for all three because the origin column still follows.
        const Vector3 axis = p_value.basis.get_axis(i);
        out += vformat("vec4(%.6f, %.6f, %.6f, 0.0), ", axis.x, axis.y, axis.z);
    }
    // The 1.0 makes this column act as a position: multiplied by a vector whose w is 1.0 it adds
    // the origin. The second ")" closes the mat4 opened at the start.
    return out + vformat("vec4(%.6f, %.6f, %.6f, 1.0))", p_value.origin.x, p_value.origin.y, p_value.origin.z);
}

// Builds the list that get_editable_properties returns. The order of the arguments is the order of
// the result, and each name has to be spelled as in the matching add_property call, since nothing
// here checks that such a property exists.
Vector<StringName> property_names(std::initializer_list<const char *> p_names) {
    Vector<StringName> out;
    for (const char *name : p_names) {
        out.push_back(StringName(name));
    }
    return out;
}

// The default pair of a uniform: listed only while the default is enabled.
Vector<StringName> default_value_properties(bool p_enabled) {
    // The switch itself stays listed while the default is off; otherwise there would be no entry
    // left through which to turn it on again.
    return p_enabled ? property_names({"default_value_enabled", "default_value"})
                     : property_names({"default_value_enabled"});
}

// The name of the sampler a node declares for the resource it holds.
String node_unique_name(const char *p_base, VisualShader::Type p_type, int p_id) {
    // Ids are unique within one graph but not across the three, so the prefix tells apart node 5
    // of the vertex graph ("tex_vtx_5") and node 5 of the fragment graph ("tex_frg_5"). The rows
    // follow the order of VisualShader::Type.
    static const char *prefixes[VisualShader::TYPE_MAX] = {"vtx", "frg", "lgt"};
    // A type outside the table gives an empty prefix instead of reading past the array, so "tex"
    // with id 5 becomes "tex__5".
    const char *prefix = p_type >= 0 && p_type < VisualShader::TYPE_MAX ? prefixes[p_type] : "";
    // The declaration, the read and the default texture entry each call this function with the
    // same arguments. They find each other through equal names alone, so a change to the format
    // has to stay in this one place.
    return String(p_base) + "_" + prefix + "_" + itos(p_id);
}

// "texture(<sampler>, <uv>.xy)" or, with a level, "textureLod(<sampler>, <uv>.xy, <lod>)";
// UV.xy for an unconnected uv.
String read_2d(const String &p_sampler, const String &p_uv, const String &p_lod) {
    // A connected uv is a vector port, hence three components; the ".xy" added below cuts it to
    // the two that a 2D sampler takes. The same suffix on the two-component UV changes nothing.
    const String uv = p_uv.empty() ? String("UV") : p_uv;
    if (p_lod.empty()) {
        return "texture(" + p_sampler + ", " + uv + ".xy)";
    }
    // With sampler "tex_frg_3", no uv and a lod variable "n_lod" the result is
    // "textureLod(tex_frg_3, UV.xy, n_lod)". Without the lod the read goes through texture(),
    // which chooses the mip level itself.
    return "textureLod(" + p_sampler + ", " + uv + ".xy, " + p_lod + ")";
}

// The braced frame that keeps a read's temporary local: the read line, then rgb and a of it.
String braced_read(const String &p_read_line, const String &p_read, const String *p_output_vars) {
    // p_read must name the temporary that p_read_line declares. Because the outputs are assigned
    // inside the braces, they have to be declared before the block; a declaration made in here
    // would end at the closing brace and later nodes could not see it. The braces also let several
    // nodes in one function use the same temporary name.
    return "\t{\n" + p_read_line + "\t\t" + p_output_vars[0] + " = " + p_read + ".rgb;\n" + "\t\t" +
           p_output_vars[1] + " = " + p_read + ".a;\n" + "\t}\n";
}

} // namespace

// -- Constants ------------------------------------------------------------------------------------

void VisualShaderNodeScalarConstant::set_constant(float p_value) {
    // The check comes before the store, so a refused value leaves the old constant in place and
    // emits nothing.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    // There is no test for an equal value: setting the same constant again still emits "changed".
    // The shader gathers such signals into one deferred generation, so the repeat costs little.
    constant = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeScalarConstant::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_SCALAR;
}

Vector<StringName> VisualShaderNodeScalarConstant::get_editable_properties() const {
    return property_names({"constant"});
}

String VisualShaderNodeScalarConstant::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                     const String *p_output_vars, bool) const {
    // For a constant of 0.5 the statement is the output string followed by " = 0.500000;". The
    // node keeps simple_decl in this code, so the output string may be a whole declaration such as
    // a type and a name.
    return "\t" + p_output_vars[0] + " = " + six_decimals(constant) + ";\n";
}

void VisualShaderNodeScalarConstant::_bind_methods() {
    ClassDB::bind_method("set_constant", &VisualShaderNodeScalarConstant::set_constant);
    ClassDB::bind_method("get_constant", &VisualShaderNodeScalarConstant::get_constant);
    ClassDB::add_property("VisualShaderNodeScalarConstant", PropertyInfo(Variant::REAL, "constant"), "set_constant",
                          "get_constant");
}

void VisualShaderNodeBooleanConstant::set_constant(bool p_value) {
    // A boolean has no value without a literal, so this setter needs no finite check, unlike the
    // numeric constants.
    constant = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeBooleanConstant::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_BOOLEAN;
}

VisualShaderNode::PortType VisualShaderNodeBooleanConstant::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_BOOLEAN;
}

Vector<StringName> VisualShaderNodeBooleanConstant::get_editable_properties() const {
    return property_names({"constant"});
}

String VisualShaderNodeBooleanConstant::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                      const String *p_output_vars, bool) const {
    // The words are written out because the shading language has no implicit conversion from a
    // number to bool; a 0 or 1 here would not compile.
    return "\t" + p_output_vars[0] + " = " + (constant ? "true" : "false") + ";\n";
}

void VisualShaderNodeBooleanConstant::_bind_methods() {
    ClassDB::bind_method("set_constant", &VisualShaderNodeBooleanConstant::set_constant);
    ClassDB::bind_method("get_constant", &VisualShaderNodeBooleanConstant::get_constant);
    ClassDB::add_property("VisualShaderNodeBooleanConstant", PropertyInfo(Variant::BOOL, "constant"), "set_constant",
                          "get_constant");
}

void VisualShaderNodeColorConstant::set_constant(Color p_value) {
    // Covers all four channels, alpha included, since each of them ends up as a number in the
    // text. One bad channel refuses the whole colour.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    constant = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeColorConstant::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

VisualShaderNode::PortType VisualShaderNodeColorConstant::get_output_port_type(int p_port) const {
    // The colour leaves the node in two parts: port 0 holds red, green and blue as a vector, any
    // other port the alpha as a scalar. generate_code writes the two outputs in that order.
    return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeColorConstant::get_output_port_name(int p_port) const {
    return p_port == 0 ? String() : String("alpha");
}

Vector<StringName> VisualShaderNodeColorConstant::get_editable_properties() const {
    return property_names({"constant"});
}

String VisualShaderNodeColorConstant::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                    const String *p_output_vars, bool) const {
    // Color(1, 0.5, 0, 0.25) gives "vec3(1.000000, 0.500000, 0.000000)" for port 0 and "0.250000"
    // for port 1. Both statements stand at the same level, so each output may carry its own
    // declaration.
    return "\t" + p_output_vars[0] + " = " + vec3_literal(Vector3(constant.r, constant.g, constant.b)) + ";\n" +
           "\t" + p_output_vars[1] + " = " + six_decimals(constant.a) + ";\n";
}

void VisualShaderNodeColorConstant::_bind_methods() {
    ClassDB::bind_method("set_constant", &VisualShaderNodeColorConstant::set_constant);
    ClassDB::bind_method("get_constant", &VisualShaderNodeColorConstant::get_constant);
    ClassDB::add_property("VisualShaderNodeColorConstant", PropertyInfo(Variant::COLOR, "constant"), "set_constant",
                          "get_constant");
}

void VisualShaderNodeVec3Constant::set_constant(Vector3 p_value) {
    // A single NaN or infinite component refuses the whole vector and keeps the former one, so the
    // stored constant can always be written by vec3_literal.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    constant = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeVec3Constant::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

VisualShaderNode::PortType VisualShaderNodeVec3Constant::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

Vector<StringName> VisualShaderNodeVec3Constant::get_editable_properties() const {
    return property_names({"constant"});
}

String VisualShaderNodeVec3Constant::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                   const String *p_output_vars, bool) const {
    // The node has no inputs to read in this statement: the value is fixed in the text, so a
    // change of the constant takes effect through a new generation and not through a shader
    // parameter.
    return "\t" + p_output_vars[0] + " = " + vec3_literal(constant) + ";\n";
}

void VisualShaderNodeVec3Constant::_bind_methods() {
    ClassDB::bind_method("set_constant", &VisualShaderNodeVec3Constant::set_constant);
    ClassDB::bind_method("get_constant", &VisualShaderNodeVec3Constant::get_constant);
    ClassDB::add_property("VisualShaderNodeVec3Constant", PropertyInfo(Variant::VECTOR3, "constant"), "set_constant",
                          "get_constant");
}

void VisualShaderNodeTransformConstant::set_constant(Transform p_value) {
    // Looks at the basis as well as the origin, because mat4_literal writes all twelve numbers of
    // the transform.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    constant = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeTransformConstant::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

VisualShaderNode::PortType VisualShaderNodeTransformConstant::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_TRANSFORM;
}

Vector<StringName> VisualShaderNodeTransformConstant::get_editable_properties() const {
    return property_names({"constant"});
}

String VisualShaderNodeTransformConstant::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                        const String *p_output_vars, bool) const {
    // The matrix is written as four column vectors, the form that TransformDecompose takes apart
    // again with "[0]" to "[3]".
    return "\t" + p_output_vars[0] + " = " + mat4_literal(constant) + ";\n";
}

void VisualShaderNodeTransformConstant::_bind_methods() {
    ClassDB::bind_method("set_constant", &VisualShaderNodeTransformConstant::set_constant);
    ClassDB::bind_method("get_constant", &VisualShaderNodeTransformConstant::get_constant);
    ClassDB::add_property("VisualShaderNodeTransformConstant", PropertyInfo(Variant::TRANSFORM, "constant"),
                          "set_constant", "get_constant");
}

// -- VisualShaderNodeTexture ----------------------------------------------------------------------

void VisualShaderNodeTexture::set_source(Source p_source) {
    // The value can come in as a plain integer through the bound "source" property, so the range
    // is tested before it is stored; generate_code and the port queries then meet a known source.
    ERR_FAIL_INDEX(p_source, SOURCE_COUNT);
    source = p_source;
    // The resource read puts its temporary and outputs at function level, so its outputs can be
    // declared in place. The other sources read inside a braced block and need outputs declared
    // beforehand. The flag must be right before "changed" goes out, and it has to be revised when
    // a source changes its form of text.
    simple_decl = source == SOURCE_TEXTURE;
    // Two signals are sent: "changed" asks for new shader text, while the refresh request after it
    // concerns whoever shows the node, because the source also changes the type and name of port 0
    // and the list of editable properties.
    emit_changed();
    (void)emit_signal("editor_refresh_request"); // unconnected is no error
}

void VisualShaderNodeTexture::set_texture(Ref<Texture> p_texture) {
    // An empty reference is stored like any other; the sampler is still declared then, and the
    // default texture entry carries the empty reference.
    texture = p_texture;
    emit_changed();
}

void VisualShaderNodeTexture::set_texture_type(TextureType p_type) {
    // texture_type chooses the hint in the sampler's declaration. It counts only for the resource
    // source, as the other sources declare no sampler.
    ERR_FAIL_INDEX(p_type, TEXTURE_TYPE_COUNT);
    texture_type = p_type;
    emit_changed();
}

// Three ports: uv, level of detail and a sampler. The uv is a vector although a 2D read needs two
// components; read_2d cuts it with ".xy".
VisualShaderNode::PortType VisualShaderNodeTexture::get_input_port_type(int p_port) const {
    switch (p_port) {
        case 0:
            return PORT_TYPE_VECTOR;
        case 2:
            // The sampler port is read by generate_code when the source is the port; its input
            // string is then the name of a sampler declared by another node.
            return PORT_TYPE_SAMPLER;
        default:
            return PORT_TYPE_SCALAR;
    }
}

String VisualShaderNodeTexture::get_input_port_name(int p_port) const {
    switch (p_port) {
        case 0:
            return "uv";
        case 1:
            return "lod";
        case 2:
            return "sampler2D";
        default:
            return String();
    }
}

String VisualShaderNodeTexture::get_input_port_default_hint(int p_port) const {
    // This matches the coordinate that generate_code falls back to when nothing is connected to
    // port 0, so hint and generated text have to be changed together.
    return p_port == 0 ? String("UV.xy") : String();
}

VisualShaderNode::PortType VisualShaderNodeTexture::get_output_port_type(int p_port) const {
    // Depth is one number, so port 0 turns into a scalar for that source. generate_code follows
    // this: its depth branches assign a float to port 0, where the others assign a vec3.
    return p_port == 0 && source != SOURCE_DEPTH ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTexture::get_output_port_name(int p_port) const {
    if (p_port == 0) {
        // Both names belong to port 0, whose meaning depends on the source; every other port
        // number answers "alpha".
        return source == SOURCE_DEPTH ? "depth" : "rgb";
    }
    return "alpha";
}

Vector<StringName> VisualShaderNodeTexture::get_editable_properties() const {
    // The texture and its type matter only while the node declares a sampler of its own. The
    // stored values are kept when they drop out of the list, so switching the source back brings
    // them up again.
    return source == SOURCE_TEXTURE ? property_names({"source", "texture", "texture_type"})
                                    : property_names({"source"});
}

Vector<VisualShaderNode::DefaultTextureParam>
VisualShaderNodeTexture::get_default_texture_parameters(VisualShader::Type p_type, int p_id) const {
    // The entry pairs a sampler name with the texture to bind to it. The name is built exactly as
    // in generate_global; if the two differed, the texture would be attached to a parameter that
    // the shader does not have.
    DefaultTextureParam entry;
    entry.name = node_unique_name("tex", p_type, p_id);
    entry.param = texture;
    Vector<DefaultTextureParam> out;
    out.push_back(entry);
    return out;
}

namespace {

// Shared by the 2D and the cube map node. It takes an int so that both nodes' enums can be passed,
// which requires their texture types to have the same values in the same order. The leading " : "
// is part of the hint, so an empty answer leaves a plain declaration.
const char *sampler_hint(int p_texture_type) {
    switch (p_texture_type) {
        case VisualShaderNodeTexture::TYPE_COLOR:
            return " : hint_albedo";
        case VisualShaderNodeTexture::TYPE_NORMALMAP:
            return " : hint_normal";
        default:
            return "";
    }
}

} // namespace

String VisualShaderNodeTexture::generate_global(Shader::Mode, VisualShader::Type p_type, int p_id) const {
    // The remaining sources read a built-in texture or a sampler passed in through port 2, so
    // there is nothing to declare.
    if (source != SOURCE_TEXTURE) {
        return String();
    }
    // Node 5 of the fragment graph with the colour type gives "uniform sampler2D tex_frg_5 :
    // hint_albedo;". generate_code has to read from this very name.
    return "uniform sampler2D " + node_unique_name("tex", p_type, p_id) + sampler_hint(texture_type) + ";\n";
}

// Chooses the read by source and checks that the built-in texture exists in the given mode and
// function. A case that does not apply leaves the switch with break and gets the constant colour
// at the end, so both outputs are assigned on every path and later nodes can use them.
String VisualShaderNodeTexture::generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id,
                                              const String *p_input_vars, const String *p_output_vars, bool) const {
    // An empty string means the port is unconnected and has no default. These references point
    // into the caller's array, which must hold a string for each of the three ports.
    const String &uv = p_input_vars[0];
    const String &lod = p_input_vars[1];
    const bool fragment = p_type == VisualShader::TYPE_FRAGMENT;
    // The canvas textures exist only in the fragment function of a canvas shader, so one flag
    // covers both 2D sources.
    const bool canvas_fragment = fragment && p_mode == Shader::MODE_CANVAS_ITEM;

    switch (source) {
        case SOURCE_TEXTURE: {
            // No braces surround this read, so the temporary lives to the end of the function. Its
            // name therefore contains the graph prefix and the node id, as in "tex_frg_5_read"; a
            // shared name would be declared twice as soon as a graph held two such nodes.
            const String id = node_unique_name("tex", p_type, p_id);
            return "\tvec4 " + id + "_read = " + read_2d(id, uv, lod) + ";\n" + "\t" + p_output_vars[0] + " = " + id +
                   "_read.rgb;\n" + "\t" + p_output_vars[1] + " = " + id + "_read.a;\n";
        }
        case SOURCE_SCREEN: {
            // The screen texture is a built-in of the fragment function in spatial and canvas
            // shaders. In any other place its name is unknown and the text would not compile,
            // hence the way out to the constant colour.
            if (!fragment || (p_mode != Shader::MODE_SPATIAL && p_mode != Shader::MODE_CANVAS_ITEM)) {
                break;
            }
            String read;
            // The two forms differ only in a blank before the closing bracket. Merging the
            // branches would alter the text generated for existing graphs, though not its meaning.
            if (uv.empty() && lod.empty()) {
                read = "textureLod(SCREEN_TEXTURE, UV.xy, 0.0 )"; // this one spacing is the stored text
            } else {
                // Reached when at least one of the two ports is connected; the missing one is
                // filled with UV or level 0.0. The level is written explicitly in every screen
                // read, so no mip level is picked automatically.
                read = "textureLod(SCREEN_TEXTURE, " + (uv.empty() ? String("UV") : uv) + ".xy, " +
                       (lod.empty() ? String("0.0") : lod) + ")";
            }
            // "_tex_read" can be a fixed name because the braces end its life before the next
            // node's text begins.
            return braced_read("\t\tvec4 _tex_read = " + read + ";\n", "_tex_read", p_output_vars);
        }
        case SOURCE_2D_TEXTURE:
        case SOURCE_2D_NORMAL: {
            // Outside a canvas fragment function neither TEXTURE nor NORMAL_TEXTURE is available,
            // so the node falls back to black with full alpha.
            if (!canvas_fragment) {
                break;
            }
            const String sampler = source == SOURCE_2D_TEXTURE ? "TEXTURE" : "NORMAL_TEXTURE";
            String read = read_2d(sampler, uv, lod);
            // Replaces the text that read_2d built for the plain TEXTURE read; the normal map
            // keeps the usual spacing. Only the blank before the comma differs.
            if (source == SOURCE_2D_TEXTURE && uv.empty() && lod.empty()) {
                read = "texture(TEXTURE , UV.xy)"; // this one spacing is the stored text
            }
            return braced_read("\t\tvec4 _tex_read = " + read + ";\n", "_tex_read", p_output_vars);
        }
        case SOURCE_DEPTH: {
            // Port 0 is a scalar for this source, so the fallback is 0.0 here and cannot use the
            // shared vec3 one at the end of the method.
            if (!fragment || p_mode != Shader::MODE_SPATIAL) {
                return "\t" + p_output_vars[0] + " = 0.0;\n" + "\t" + p_output_vars[1] + " = 1.0;\n";
            }
            // Depth sits in the red channel of the read. The node still has an alpha port, and it
            // gets a constant 1.0 so that a connection to it finds an assigned variable.
            return "\t{\n\t\tfloat _depth = " + read_2d("DEPTH_TEXTURE", uv, lod) + ".r;\n" + "\t\t" +
                   p_output_vars[0] + " = _depth;\n" + "\t\t" + p_output_vars[1] + " = 1.0;\n" + "\t}\n";
        }
        case SOURCE_PORT: {
            // Port 2 carries the name of a sampler, not a value. It is used for the read and also
            // as the start of the temporary's name.
            const String &id = p_input_vars[2];
            // With no sampler connected there is nothing to read from, and the node yields zero in
            // all four channels. This differs from the fallback at the end, whose alpha is 1.0.
            const String read = id.empty() ? String("vec4(0.0)") : read_2d(id, uv, lod);
            // A sampler called "my_tex" gives the temporary "my_tex_tex_read"; with no sampler the
            // name is just "_tex_read". Declaration and use both build it from id, so they stay
            // equal.
            return braced_read("\t\tvec4 " + id + "_tex_read = " + read + ";\n", id + "_tex_read", p_output_vars);
        }
        default:
            break;
    }
    // A source that does not apply here (or no source at all): black, opaque.
    return "\t" + p_output_vars[0] + " = vec3(0.0);\n" + "\t" + p_output_vars[1] + " = 1.0;\n";
}

void VisualShaderNodeTexture::_bind_methods() {
    // Setters and getters are bound first, because the add_property calls below refer to them by
    // name.
    ClassDB::bind_method("set_source", &VisualShaderNodeTexture::set_source);
    ClassDB::bind_method("get_source", &VisualShaderNodeTexture::get_source);
    ClassDB::bind_method("set_texture", &VisualShaderNodeTexture::set_texture);
    ClassDB::bind_method("get_texture", &VisualShaderNodeTexture::get_texture);
    ClassDB::bind_method("set_texture_type", &VisualShaderNodeTexture::set_texture_type);
    ClassDB::bind_method("get_texture_type", &VisualShaderNodeTexture::get_texture_type);

    const StringName cls = "VisualShaderNodeTexture";
    // The hint lists display names by value, separated by commas: the first stands for 0, the next
    // for 1, and so on. It has to follow the order of the Source enum, or the editor would store a
    // different source than the one it shows.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "source", PROPERTY_HINT_ENUM,
                                       "Texture,Screen,Texture2D,NormalMap2D,Depth,SamplerPort"),
                          "set_source", "get_source");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, "Data,Color,Normalmap"),
                          "set_texture_type", "get_texture_type");

    // The empty StringName leaves the constants outside any named enumeration. Scripts see them
    // under the class, so renaming or renumbering one breaks scripts and stored graphs.
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_TEXTURE", SOURCE_TEXTURE);
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_SCREEN", SOURCE_SCREEN);
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_2D_TEXTURE", SOURCE_2D_TEXTURE);
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_2D_NORMAL", SOURCE_2D_NORMAL);
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_DEPTH", SOURCE_DEPTH);
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_PORT", SOURCE_PORT);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
}

// -- VisualShaderNodeCubeMap ----------------------------------------------------------------------

void VisualShaderNodeCubeMap::set_source(Source p_source) {
    // An out-of-range integer is refused before anything changes, so neither of the two signals is
    // sent for it.
    ERR_FAIL_INDEX(p_source, SOURCE_COUNT);
    // simple_decl is not touched here, unlike in the 2D texture node: both cube map sources assign
    // their outputs inside the same braced block, so the form of the text does not depend on the
    // source.
    source = p_source;
    emit_changed();
    (void)emit_signal("editor_refresh_request"); // unconnected is no error
}

void VisualShaderNodeCubeMap::set_cube_map(Ref<CubeMap> p_cube_map) {
    // The reference itself is kept. What the generated text depends on is the source and the
    // texture type, but "changed" is sent for a new resource as well.
    cube_map = p_cube_map;
    emit_changed();
}

void VisualShaderNodeCubeMap::set_texture_type(TextureType p_type) {
    ERR_FAIL_INDEX(p_type, TEXTURE_TYPE_COUNT);
    texture_type = p_type;
    emit_changed();
}

// Port 0 is a direction with three components and is used whole, where the 2D node cuts its uv.
// Port 2 takes a cube sampler for the port source.
VisualShaderNode::PortType VisualShaderNodeCubeMap::get_input_port_type(int p_port) const {
    switch (p_port) {
        case 0:
            return PORT_TYPE_VECTOR;
        case 2:
            return PORT_TYPE_SAMPLER;
        default:
            return PORT_TYPE_SCALAR;
    }
}

String VisualShaderNodeCubeMap::get_input_port_name(int p_port) const {
    switch (p_port) {
        case 0:
            return "uv";
        case 1:
            return "lod";
        case 2:
            return "samplerCube";
        default:
            return String();
    }
}

String VisualShaderNodeCubeMap::get_input_port_default_hint(int p_port) const {
    // The same expression stands in generate_code for an unconnected direction. UV has two
    // components, and the 0.0 fills up the third that a cube lookup needs.
    return p_port == 0 ? String("vec3(UV, 0.0)") : String();
}

VisualShaderNode::PortType VisualShaderNodeCubeMap::get_output_port_type(int p_port) const {
    return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeCubeMap::get_output_port_name(int p_port) const {
    return p_port == 0 ? String("rgb") : String("alpha");
}

Vector<StringName> VisualShaderNodeCubeMap::get_editable_properties() const {
    // With the port as source, the sampler's declaration and hint come from the node connected to
    // it, so the resource and its type have no effect and are not listed.
    return source == SOURCE_TEXTURE ? property_names({"source", "cube_map", "texture_type"})
                                    : property_names({"source"});
}

Vector<VisualShaderNode::DefaultTextureParam>
VisualShaderNodeCubeMap::get_default_texture_parameters(VisualShader::Type p_type, int p_id) const {
    DefaultTextureParam entry;
    entry.name = node_unique_name("cube", p_type, p_id);
    Vector<DefaultTextureParam> out;
    out.push_back(entry);
    return out;
}

String VisualShaderNodeCubeMap::generate_global(Shader::Mode, VisualShader::Type p_type, int p_id) const {
    // With the sampler port as source the cube sampler is declared by the node that feeds the
    // port; a second declaration here would be an unused parameter.
    if (source != SOURCE_TEXTURE) {
        return String();
    }
    // The prefix "cube" keeps this name apart from those of 2D texture nodes, whose base is "tex".
    // Node 4 of the light graph declares "cube_lgt_4".
    return "uniform samplerCube " + node_unique_name("cube", p_type, p_id) + sampler_hint(texture_type) + ";\n";
}

String VisualShaderNodeCubeMap::generate_code(Shader::Mode, VisualShader::Type p_type, int p_id,
                                              const String *p_input_vars, const String *p_output_vars, bool) const {
    // First settles which sampler to read, then builds the read from whichever of direction and
    // level are present. The mode is ignored, as no built-in texture is involved.
    String id;
    if (source == SOURCE_TEXTURE) {
        id = node_unique_name("cube", p_type, p_id);
    } else if (source == SOURCE_PORT) {
        id = p_input_vars[2];
    } else {
        // The setter admits only the two sources above, so this branch answers a value outside the
        // enum with no text at all.
        return String();
    }
    const String &uv = p_input_vars[0];
    const String &lod = p_input_vars[1];
    String read;
    // Happens for the port source with nothing connected to port 2: the outputs become zero
    // instead of a call with a missing sampler argument.
    if (id.empty()) {
        read = "vec4(0.0)";
    } else if (uv.empty()) {
        // The stored text spaces the unconnected direction this way.
        read = lod.empty() ? "texture(" + id + " , vec3(UV, 0.0))"
                           : "textureLod(" + id + " , vec3(UV, 0.0) , " + lod + " )";
    } else {
        // For sampler "cube_frg_2" with direction "n_dir" and level "n_lod" this gives
        // "textureLod(cube_frg_2, n_dir, n_lod)"; without the level it is "texture(cube_frg_2,
        // n_dir)".
        read = lod.empty() ? "texture(" + id + ", " + uv + ")" : "textureLod(" + id + ", " + uv + ", " + lod + ")";
    }
    // The temporary's name starts with the sampler's, for example "cube_frg_2_read", and ends with
    // the block. Port 0 receives rgb and port 1 the alpha.
    return braced_read("\t\tvec4 " + id + "_read = " + read + ";\n", id + "_read", p_output_vars);
}

void VisualShaderNodeCubeMap::_bind_methods() {
    ClassDB::bind_method("set_source", &VisualShaderNodeCubeMap::set_source);
    ClassDB::bind_method("get_source", &VisualShaderNodeCubeMap::get_source);
    ClassDB::bind_method("set_cube_map", &VisualShaderNodeCubeMap::set_cube_map);
    ClassDB::bind_method("get_cube_map", &VisualShaderNodeCubeMap::get_cube_map);
    ClassDB::bind_method("set_texture_type", &VisualShaderNodeCubeMap::set_texture_type);
    ClassDB::bind_method("get_texture_type", &VisualShaderNodeCubeMap::get_texture_type);

    const StringName cls = "VisualShaderNodeCubeMap";
    // Only two names here, so value 1 means the sampler port, whereas in the 2D node the same
    // number means the screen. The integers of the two Source enums are not interchangeable.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "source", PROPERTY_HINT_ENUM, "Texture,SamplerPort"),
                          "set_source", "get_source");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "cube_map", PROPERTY_HINT_RESOURCE_TYPE, "CubeMap"),
                          "set_cube_map", "get_cube_map");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, "Data,Color,Normalmap"),
                          "set_texture_type", "get_texture_type");

    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_TEXTURE", SOURCE_TEXTURE);
    ClassDB::bind_integer_constant(cls, StringName(), "SOURCE_PORT", SOURCE_PORT);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
}

// -- Uniforms -------------------------------------------------------------------------------------

namespace {

// Stores a float unless it is within the usual tolerance of the stored one; true when stored.
bool store_if_different(float *r_stored, float p_value) {
    // The comparison is with the stored value, not with the last one offered. Small steps that are
    // each ignored do not add up unnoticed: once the offered value is far enough from the stored
    // one, it is taken.
    if (Math::is_equal_approx(*r_stored, p_value)) {
        return false;
    }
    *r_stored = p_value;
    // The result tells the caller whether to emit "changed"; the store itself signals nothing.
    return true;
}

// The read statement of the scalar, boolean, vector and transform uniforms.
String copy_uniform(const String *p_output_vars, const String &p_name) {
    // The uniform is declared in generate_global under the same name. Copying it into the output
    // variable gives these nodes an ordinary output that other nodes can read.
    return "\t" + p_output_vars[0] + " = " + p_name + ";\n";
}

// The default pair of the boolean, colour, vector and transform uniforms: four methods, then the
// two properties.
template <class T>
void bind_default_value(Variant::Type p_type) {
    // T needs these four methods under exactly these names. The scalar uniform binds its own set
    // by hand, where the default pair follows the hint, min, max and step properties.
    ClassDB::bind_method("set_default_value_enabled", &T::set_default_value_enabled);
    ClassDB::bind_method("is_default_value_enabled", &T::is_default_value_enabled);
    ClassDB::bind_method("set_default_value", &T::set_default_value);
    ClassDB::bind_method("get_default_value", &T::get_default_value);
    // Taken from T, so the properties are registered on the concrete class. p_type below must be
    // the Variant type that T's set_default_value accepts.
    const StringName cls = T::get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "default_value_enabled"), "set_default_value_enabled",
                          "is_default_value_enabled");
    ClassDB::add_property(cls, PropertyInfo(p_type, "default_value"), "set_default_value", "get_default_value");
}

} // namespace

void VisualShaderNodeScalarUniform::set_hint(Hint p_hint) {
    ERR_FAIL_INDEX(int(p_hint), int(HINT_MAX));
    // An unchanged hint sends no signal, so setting it again does not mark the shader dirty.
    if (hint == p_hint) {
        return;
    }
    hint = p_hint;
    emit_changed();
}

void VisualShaderNodeScalarUniform::set_min(float p_value) {
    // The finite check has to come before the comparison: a NaN counts as different from every
    // number and would be stored and then written into the range hint.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    // The signal depends on the stored field having changed. The range is used in the text only
    // with a range hint, but a change is announced whatever the hint is.
    if (store_if_different(&hint_range_min, p_value)) {
        emit_changed();
    }
}

void VisualShaderNodeScalarUniform::set_max(float p_value) {
    // Same order as for the minimum: refuse, compare, store, signal. The two limits are handled
    // separately.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    if (store_if_different(&hint_range_max, p_value)) {
        emit_changed();
    }
}

void VisualShaderNodeScalarUniform::set_step(float p_value) {
    // The step becomes the third argument of hint_range and shows up in the text only with the
    // range and step hint.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    if (store_if_different(&hint_range_step, p_value)) {
        emit_changed();
    }
}

void VisualShaderNodeScalarUniform::set_default_value_enabled(bool p_enabled) {
    // Switching the default off keeps default_value, so turning it on again restores the former
    // number.
    if (default_value_enabled == p_enabled) {
        return;
    }
    default_value_enabled = p_enabled;
    emit_changed();
}

void VisualShaderNodeScalarUniform::set_default_value(float p_value) {
    // A refused value leaves the old default in force and keeps its place in the declaration.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    if (store_if_different(&default_value, p_value)) {
        emit_changed();
    }
}

VisualShaderNode::PortType VisualShaderNodeScalarUniform::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_SCALAR;
}

Vector<StringName> VisualShaderNodeScalarUniform::get_editable_properties() const {
    // The list follows the state of the node. With the range and step hint and the default enabled
    // it reads hint, min, max, step, default_value_enabled, default_value; with no hint and no
    // default it is just hint and default_value_enabled.
    Vector<StringName> out = property_names({"hint"});
    // Both range hints use the two limits, so they share this test; the step is added on its own
    // below.
    if (hint == HINT_RANGE || hint == HINT_RANGE_STEP) {
        out.push_back("min");
        out.push_back("max");
    }
    if (hint == HINT_RANGE_STEP) {
        out.push_back("step");
    }
    const Vector<StringName> defaults = default_value_properties(default_value_enabled);
    for (int i = 0; i < defaults.size(); i++) {
        out.push_back(defaults[i]);
    }
    return out;
}

String VisualShaderNodeScalarUniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    // Range and default in the short form (trailing zeros dropped), written as stored.
    String code = "uniform float " + get_uniform_name();
    // With no hint neither branch runs and the name is followed directly by the default or the
    // semicolon.
    if (hint == HINT_RANGE) {
        code += " : hint_range(" + rtos(hint_range_min) + ", " + rtos(hint_range_max) + ")";
    } else if (hint == HINT_RANGE_STEP) {
        code += " : hint_range(" + rtos(hint_range_min) + ", " + rtos(hint_range_max) + ", " + rtos(hint_range_step) +
                ")";
    }
    // The default has to come after the hint, since the grammar reads name, hint, value. With the
    // default disabled the declaration has no "=" part.
    if (default_value_enabled) {
        code += " = " + rtos(default_value);
    }
    return code + ";\n";
}

String VisualShaderNodeScalarUniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                    const String *p_output_vars, bool) const {
    // Range and default appear in the declaration alone; the statement reads the parameter's
    // current value and stays the same when either changes.
    return copy_uniform(p_output_vars, get_uniform_name());
}

void VisualShaderNodeScalarUniform::_bind_methods() {
    // All accessors are bound before the properties, which name them as strings. A misspelled name
    // in add_property is not caught by the compiler.
    ClassDB::bind_method("set_hint", &VisualShaderNodeScalarUniform::set_hint);
    ClassDB::bind_method("get_hint", &VisualShaderNodeScalarUniform::get_hint);
    ClassDB::bind_method("set_min", &VisualShaderNodeScalarUniform::set_min);
    ClassDB::bind_method("get_min", &VisualShaderNodeScalarUniform::get_min);
    ClassDB::bind_method("set_max", &VisualShaderNodeScalarUniform::set_max);
    ClassDB::bind_method("get_max", &VisualShaderNodeScalarUniform::get_max);
    ClassDB::bind_method("set_step", &VisualShaderNodeScalarUniform::set_step);
    ClassDB::bind_method("get_step", &VisualShaderNodeScalarUniform::get_step);
    ClassDB::bind_method("set_default_value_enabled", &VisualShaderNodeScalarUniform::set_default_value_enabled);
    ClassDB::bind_method("is_default_value_enabled", &VisualShaderNodeScalarUniform::is_default_value_enabled);
    ClassDB::bind_method("set_default_value", &VisualShaderNodeScalarUniform::set_default_value);
    ClassDB::bind_method("get_default_value", &VisualShaderNodeScalarUniform::get_default_value);

    const StringName cls = "VisualShaderNodeScalarUniform";
    // Display name n belongs to value n of Hint, so the range with a step is 2. generate_global
    // and get_editable_properties test the same values.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "hint", PROPERTY_HINT_ENUM, "None,Range,Range+Step"),
                          "set_hint", "get_hint");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "min"), "set_min", "get_min");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max"), "set_max", "get_max");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), "set_step", "get_step");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "default_value_enabled"), "set_default_value_enabled",
                          "is_default_value_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "default_value"), "set_default_value", "get_default_value");

    ClassDB::bind_integer_constant(cls, StringName(), "HINT_NONE", HINT_NONE);
    ClassDB::bind_integer_constant(cls, StringName(), "HINT_RANGE", HINT_RANGE);
    ClassDB::bind_integer_constant(cls, StringName(), "HINT_RANGE_STEP", HINT_RANGE_STEP);
    ClassDB::bind_integer_constant(cls, StringName(), "HINT_MAX", HINT_MAX);
}

void VisualShaderNodeBooleanUniform::set_default_value_enabled(bool p_enabled) {
    // Compares first, so repeated sets from an editor or a load do not cause another generation.
    if (default_value_enabled == p_enabled) {
        return;
    }
    default_value_enabled = p_enabled;
    emit_changed();
}

void VisualShaderNodeBooleanUniform::set_default_value(bool p_value) {
    // An exact comparison is right here, where the float setters need a tolerance.
    if (default_value == p_value) {
        return;
    }
    default_value = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeBooleanUniform::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_BOOLEAN;
}

VisualShaderNode::PortType VisualShaderNodeBooleanUniform::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_BOOLEAN;
}

Vector<StringName> VisualShaderNodeBooleanUniform::get_editable_properties() const {
    // The boolean uniform has no settings besides its default, so the shared pair is the whole
    // list.
    return default_value_properties(default_value_enabled);
}

String VisualShaderNodeBooleanUniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    String code = "uniform bool " + get_uniform_name();
    if (default_value_enabled) {
        // A default of false is written out as " = false" when enabled. With the default disabled
        // nothing is written.
        code += default_value ? " = true" : " = false";
    }
    return code + ";\n";
}

String VisualShaderNodeBooleanUniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                     const String *p_output_vars, bool) const {
    return copy_uniform(p_output_vars, get_uniform_name());
}

void VisualShaderNodeBooleanUniform::_bind_methods() {
    bind_default_value<VisualShaderNodeBooleanUniform>(Variant::BOOL);
}

void VisualShaderNodeColorUniform::set_default_value_enabled(bool p_enabled) {
    if (default_value_enabled == p_enabled) {
        return;
    }
    default_value_enabled = p_enabled;
    emit_changed();
}

void VisualShaderNodeColorUniform::set_default_value(const Color &p_value) {
    // Tests all four channels; it stands before is_equal_approx so that a NaN channel cannot pass
    // as a mere difference and be stored.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    // The whole colour is compared within tolerance. A change too small for that is dropped, and
    // the text keeps the earlier number.
    if (default_value.is_equal_approx(p_value)) {
        return;
    }
    default_value = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeColorUniform::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

VisualShaderNode::PortType VisualShaderNodeColorUniform::get_output_port_type(int p_port) const {
    // One vec4 parameter feeds two ports: rgb as the vector, alpha as the scalar. The names below
    // and the statements in generate_code follow the same split.
    return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeColorUniform::get_output_port_name(int p_port) const {
    return p_port == 0 ? String("color") : String("alpha");
}

Vector<StringName> VisualShaderNodeColorUniform::get_editable_properties() const {
    return default_value_properties(default_value_enabled);
}

String VisualShaderNodeColorUniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    // The hint marks the vec4 as a colour, so it stands in the declaration even when no default is
    // enabled.
    String code = "uniform vec4 " + get_uniform_name() + " : hint_color";
    if (default_value_enabled) {
        // Color(1, 0, 0, 1) yields " = vec4(1.000000, 0.000000, 0.000000, 1.000000)". The alpha is
        // part of the literal because the parameter is one vec4, not a vector and a scalar.
        code += vformat(" = vec4(%.6f, %.6f, %.6f, %.6f)", default_value.r, default_value.g, default_value.b,
                        default_value.a);
    }
    return code + ";\n";
}

String VisualShaderNodeColorUniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                   const String *p_output_vars, bool) const {
    // A swizzle splits the parameter. Each line reads the uniform directly, so no temporary and no
    // block is needed.
    const String name = get_uniform_name();
    return "\t" + p_output_vars[0] + " = " + name + ".rgb;\n" + "\t" + p_output_vars[1] + " = " + name + ".a;\n";
}

void VisualShaderNodeColorUniform::_bind_methods() {
    bind_default_value<VisualShaderNodeColorUniform>(Variant::COLOR);
}

void VisualShaderNodeVec3Uniform::set_default_value_enabled(bool p_enabled) {
    // Unlike the scalar, boolean and colour uniforms, this setter does not compare with the old
    // value: each call emits "changed".
    default_value_enabled = p_enabled;
    emit_changed();
}

void VisualShaderNodeVec3Uniform::set_default_value(const Vector3 &p_value) {
    // A vector with one NaN or infinite component is refused whole, because the enabled default is
    // written by vec3_literal.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    default_value = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeVec3Uniform::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

VisualShaderNode::PortType VisualShaderNodeVec3Uniform::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

Vector<StringName> VisualShaderNodeVec3Uniform::get_editable_properties() const {
    return default_value_properties(default_value_enabled);
}

String VisualShaderNodeVec3Uniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    String code = "uniform vec3 " + get_uniform_name();
    if (default_value_enabled) {
        // For Vector3(0, 1, 0) the declaration ends in " = vec3(0.000000, 1.000000, 0.000000);".
        // Disabled, it is just type and name.
        code += " = " + vec3_literal(default_value);
    }
    return code + ";\n";
}

String VisualShaderNodeVec3Uniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                  const String *p_output_vars, bool) const {
    return copy_uniform(p_output_vars, get_uniform_name());
}

void VisualShaderNodeVec3Uniform::_bind_methods() {
    bind_default_value<VisualShaderNodeVec3Uniform>(Variant::VECTOR3);
}

void VisualShaderNodeTransformUniform::set_default_value_enabled(bool p_enabled) {
    // Emits on every call, also when the flag already has this value; the deferred regeneration
    // absorbs repeats.
    default_value_enabled = p_enabled;
    emit_changed();
}

void VisualShaderNodeTransformUniform::set_default_value(const Transform &p_value) {
    // All twelve numbers of basis and origin have to be finite, since the default can reach the
    // declaration as a mat4 literal.
    ERR_FAIL_COND_MSG(!is_finite_literal(p_value), NON_FINITE_REFUSED);
    default_value = p_value;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeTransformUniform::get_input_port_type(int /*p_port*/) const {
    return PORT_TYPE_VECTOR;
}

VisualShaderNode::PortType VisualShaderNodeTransformUniform::get_output_port_type(int /*p_port*/) const {
    return PORT_TYPE_TRANSFORM;
}

Vector<StringName> VisualShaderNodeTransformUniform::get_editable_properties() const {
    return default_value_properties(default_value_enabled);
}

String VisualShaderNodeTransformUniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    String code = "uniform mat4 " + get_uniform_name();
    if (default_value_enabled) {
        // Uses the same column order as the transform constant, so a uniform's default and a
        // constant with the same value mean the same matrix.
        code += " = " + mat4_literal(default_value);
    }
    return code + ";\n";
}

String VisualShaderNodeTransformUniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                       const String *p_output_vars, bool) const {
    return copy_uniform(p_output_vars, get_uniform_name());
}

void VisualShaderNodeTransformUniform::_bind_methods() {
    bind_default_value<VisualShaderNodeTransformUniform>(Variant::TRANSFORM);
}

// -- Texture uniforms -----------------------------------------------------------------------------

void VisualShaderNodeTextureUniform::set_texture_type(TextureType p_type) {
    // The type selects the hint in _declaration_ending, so the range test here decides what that
    // switch can meet through this property.
    ERR_FAIL_INDEX(p_type, TEXTURE_TYPE_COUNT);
    texture_type = p_type;
    emit_changed();
}

void VisualShaderNodeTextureUniform::set_color_default(ColorDefault p_default) {
    // The colour default matters for the data and colour types. For normal maps and anisotropy it
    // is stored and announced but leaves the text as it is.
    ERR_FAIL_INDEX(p_default, COLOR_DEFAULT_COUNT);
    color_default = p_default;
    emit_changed();
}

VisualShaderNode::PortType VisualShaderNodeTextureUniform::get_input_port_type(int p_port) const {
    // Two inputs, uv and level. There is no sampler input: the node always reads the uniform it
    // declares.
    return p_port == 0 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniform::get_input_port_name(int p_port) const {
    return p_port == 0 ? String("uv") : String("lod");
}

String VisualShaderNodeTextureUniform::get_input_port_default_hint(int p_port) const {
    // Agrees with the fallback in read_2d, which puts UV where port 0 is empty.
    return p_port == 0 ? String("UV.xy") : String();
}

VisualShaderNode::PortType VisualShaderNodeTextureUniform::get_output_port_type(int p_port) const {
    switch (p_port) {
        case 0:
            return PORT_TYPE_VECTOR;
        case 2:
            // Port 2 hands the sampler itself to another node, for instance a texture node whose
            // source is its sampler port. generate_code assigns no value to it, because a sampler
            // cannot be copied into a variable.
            return PORT_TYPE_SAMPLER;
        default:
            return PORT_TYPE_SCALAR;
    }
}

String VisualShaderNodeTextureUniform::get_output_port_name(int p_port) const {
    switch (p_port) {
        case 0:
            return "rgb";
        case 1:
            return "alpha";
        case 2:
            return "sampler2D";
        default:
            return String();
    }
}

bool VisualShaderNodeTextureUniform::is_code_generated() const {
    // The texture read is needed only by the rgb and alpha ports. If just the sampler port is
    // used, or none, the read is left out, while the uniform's declaration comes from
    // generate_global and is unaffected. The answer relies on the connection counts that the graph
    // keeps per output port.
    return is_output_port_connected(0) || is_output_port_connected(1);
}

Vector<StringName> VisualShaderNodeTextureUniform::get_editable_properties() const {
    return property_names({"texture_type", "color_default"});
}

// Returns the optional hint together with the semicolon and line feed, so callers append nothing.
// The cube map uniform uses it too. A black default has its own hint for data and for colour
// textures; the other types ignore color_default.
String VisualShaderNodeTextureUniform::_declaration_ending() const {
    const bool black = color_default == COLOR_DEFAULT_BLACK;
    switch (texture_type) {
        case TYPE_DATA:
            // White needs no hint for a data texture, so the declaration simply ends.
            return black ? " : hint_black;\n" : ";\n";
        case TYPE_COLOR:
            return black ? " : hint_black_albedo;\n" : " : hint_albedo;\n";
        case TYPE_NORMALMAP:
            return " : hint_normal;\n";
        case TYPE_ANISO:
            return " : hint_aniso;\n";
        default:
            // An unknown type still closes the declaration, so the next one does not run into it.
            return ";\n";
    }
}

String VisualShaderNodeTextureUniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    // A colour texture named "skin" with the black default gives "uniform sampler2D skin :
    // hint_black_albedo;".
    return "uniform sampler2D " + get_uniform_name() + _declaration_ending();
}

String VisualShaderNodeTextureUniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                     const String *p_output_vars, bool) const {
    // The uniform's name is the sampler. Unconnected ports are passed on as empty strings, which
    // read_2d turns into UV and a read without an explicit level.
    const String read = read_2d(get_uniform_name(), p_input_vars[0], p_input_vars[1]);
    // The temporary has one name for all texture uniforms. That works because braced_read closes
    // the block right after the two outputs are assigned.
    return braced_read("\t\tvec4 n_tex_read = " + read + ";\n", "n_tex_read", p_output_vars);
}

void VisualShaderNodeTextureUniform::_bind_methods() {
    ClassDB::bind_method("set_texture_type", &VisualShaderNodeTextureUniform::set_texture_type);
    ClassDB::bind_method("get_texture_type", &VisualShaderNodeTextureUniform::get_texture_type);
    ClassDB::bind_method("set_color_default", &VisualShaderNodeTextureUniform::set_color_default);
    ClassDB::bind_method("get_color_default", &VisualShaderNodeTextureUniform::get_color_default);

    const StringName cls = "VisualShaderNodeTextureUniform";
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "texture_type", PROPERTY_HINT_ENUM, "Data,Color,Normalmap,Aniso"),
                          "set_texture_type", "get_texture_type");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "color_default", PROPERTY_HINT_ENUM, "White Default,Black Default"),
                          "set_color_default", "get_color_default");

    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_DATA", TYPE_DATA);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_COLOR", TYPE_COLOR);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_NORMALMAP", TYPE_NORMALMAP);
    ClassDB::bind_integer_constant(cls, StringName(), "TYPE_ANISO", TYPE_ANISO);
    ClassDB::bind_integer_constant(cls, StringName(), "COLOR_DEFAULT_WHITE", COLOR_DEFAULT_WHITE);
    ClassDB::bind_integer_constant(cls, StringName(), "COLOR_DEFAULT_BLACK", COLOR_DEFAULT_BLACK);
}

VisualShaderNode::PortType VisualShaderNodeTextureUniformTriplanar::get_input_port_type(int p_port) const {
    // Both the blend weights and the position are three-component vectors, one component per axis;
    // the names and hints below treat ports 0 and 1 as the same pair.
    return p_port == 0 || p_port == 1 ? PORT_TYPE_VECTOR : PORT_TYPE_SCALAR;
}

String VisualShaderNodeTextureUniformTriplanar::get_input_port_name(int p_port) const {
    switch (p_port) {
        case 0:
            return "weights";
        case 1:
            return "pos";
        default:
            return String();
    }
}

String VisualShaderNodeTextureUniformTriplanar::get_input_port_default_hint(int p_port) const {
    // "default" stands for the varyings that the vertex text computes and generate_code uses when
    // the port is empty.
    return p_port == 0 || p_port == 1 ? String("default") : String();
}

String VisualShaderNodeTextureUniformTriplanar::generate_global_per_node(Shader::Mode, VisualShader::Type,
                                                                          int) const {
    // Holds the sampling function, three parameters and two varyings. The names are fixed, so the
    // text may occur just once in a shader however many triplanar nodes it has; a second copy
    // would declare everything twice. Each plane is weighted by the axis perpendicular to it: xy
    // by z, xz by y and zy by x, the last with its first coordinate mirrored. Weights that add up
    // to 1 keep the brightness of the texture.
    return "// TRIPLANAR FUNCTION GLOBAL CODE\n"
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
           "\tvarying vec3 triplanar_pos;\n";
}

String VisualShaderNodeTextureUniformTriplanar::generate_global_per_func(Shader::Mode, VisualShader::Type p_type,
                                                                              int) const {
    // The varyings are written in the vertex function and read wherever generate_code falls back
    // to them, so the other functions get no text here.
    if (p_type != VisualShader::TYPE_VERTEX) {
        return String();
    }
    // The division by the dot product makes the three weights add up to 1. For a normal of (0.6,
    // 0.8, 0) and sharpness 0.5 the powers are about 0.775, 0.894 and 0, and after the division
    // 0.464, 0.536 and 0. It has to follow the pow line, which alone would not keep the sum. The
    // position is scaled and offset before its y is flipped, so the offset's y is flipped with it.
    return "\t// TRIPLANAR FUNCTION VERTEX CODE\n"
           "\t\ttriplanar_power_normal = pow(abs(NORMAL), vec3(triplanar_sharpness));\n"
           "\t\ttriplanar_power_normal /= dot(triplanar_power_normal, vec3(1.0));\n"
           "\t\ttriplanar_pos = VERTEX * triplanar_scale + triplanar_offset;\n"
           "\t\ttriplanar_pos *= vec3(1.0, -1.0, 1.0);\n";
}

String VisualShaderNodeTextureUniformTriplanar::generate_code(Shader::Mode, VisualShader::Type, int,
                                                              const String *p_input_vars, const String *p_output_vars,
                                                              bool) const {
    // Empty strings mean unconnected ports; each is replaced by the varying from the vertex text,
    // independently of the other.
    const String &weights = p_input_vars[0];
    const String &pos = p_input_vars[1];
    String arguments;
    // Covers both cases without a position. The blank at the end belongs to the text and stands
    // before the closing bracket added below.
    if (pos.empty()) {
        arguments = (weights.empty() ? String("triplanar_power_normal") : weights) + ", triplanar_pos ";
    } else if (weights.empty()) {
        arguments = "triplanar_power_normal," + pos + " "; // no blank after the comma: the stored text
    } else {
        arguments = weights + ", " + pos + " ";
    }
    // With neither port connected and a uniform "rock" the call reads "triplanar_texture( rock,
    // triplanar_power_normal, triplanar_pos )". The argument order has to match the function
    // declared in generate_global_per_node.
    const String read = "triplanar_texture( " + get_uniform_name() + ", " + arguments + ")";
    return braced_read("\t\tvec4 n_tex_read = " + read + ";\n", "n_tex_read", p_output_vars);
}

VisualShaderNode::PortType VisualShaderNodeCubeMapUniform::get_output_port_type(int /*p_port*/) const {
    // The sampler is the node's one kind of output, so the answer does not depend on the port. It
    // can feed the sampler port of a cube map node.
    return PORT_TYPE_SAMPLER;
}

String VisualShaderNodeCubeMapUniform::get_output_port_name(int /*p_port*/) const {
    return "samplerCube";
}

String VisualShaderNodeCubeMapUniform::generate_global(Shader::Mode, VisualShader::Type, int) const {
    // Shares the hints of the 2D uniform; only the sampler type in front differs.
    return "uniform samplerCube " + get_uniform_name() + _declaration_ending();
}

String VisualShaderNodeCubeMapUniform::generate_code(Shader::Mode, VisualShader::Type, int, const String *,
                                                     const String *, bool) const {
    // No statement is needed: the sampler is used by its uniform name, and the read happens in the
    // node it is connected to.
    return String();
}

// ---- End of constants, uniforms and textures -------------------------------------------------


// ---- Operators, conditionals and comparisons, functions, vector math -------------------------
//
// Sections: shared helpers; operators; conditionals and comparisons; functions; vector math.

namespace {

// The default that the constructors below store for matrix inputs, and the value that Compare puts
// in when its operands become transforms.
const Transform identity_transform;

// The input names of the two-operand nodes: "a" for port 0, "b" for every other port.
String two_operand_name(int p_port) {
    // Port numbers are not checked; a number past 1 gets "b" as well.
    return p_port == 0 ? "a" : "b";
}

// p_template with every "$" replaced by p_input.
String fill_template(const char *p_template, const String &p_input) {
    // Every "$" is replaced, so a template may use its input more than once. The input goes in
    // without brackets, and the template has to add them where they matter: in "-($)" they keep a
    // negative literal from forming "--".
    return String(p_template).replace("$", p_input);
}

// The statement form of the function nodes: output = template applied to input 0.
String function_statement(const char *p_template, const String *p_input_vars, const String *p_output_vars) {
    // With the template "sqrt($)" and the input "n_in" this gives the output string, then " =
    // sqrt(n_in);". It uses input 0 and output 0 and puts the assignment at function level, so it
    // suits nodes whose outputs carry their declaration.
    return "\t" + p_output_vars[0] + " = " + fill_template(p_template, p_input_vars[0]) + ";\n";
}

// The enumerated property p_property (hint: the display names in value order), set and read
// through the already bound p_setter and p_getter.
void bind_enum_property(const StringName &p_class, const char *p_property, const char *p_hint, const char *p_setter,
                        const char *p_getter) {
    // The property is registered as an integer, so its setter can receive any number and has to
    // check the range itself.
    ClassDB::add_property(p_class, PropertyInfo(Variant::INT, p_property, PROPERTY_HINT_ENUM, p_hint), p_setter,
                          p_getter);
}

// Constants of values 0, 1, 2... in order, as plain constants of the class (no enumeration name).
void bind_enum_constants(const StringName &p_class, std::initializer_list<const char *> p_names) {
    // Counting starts at 0 for every call, so a class with several enums needs one call for each.
    // Inserting a name shifts all later values, which must then match the enum and the text table.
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
    // Chooses between the two forms in operator_expression: head between the operands, or head in
    // front of them with a bracket to close.
    bool infix;
};

// The result runs to the end of the statement, with semicolon and line feed, so the caller puts
// only the output and " = " before it.
String operator_expression(const OperatorCall &p_call, const String *p_input_vars) {
    if (p_call.infix) {
        // With " - " and the inputs "a" and "-0.5" the text is "a - -0.5". The blanks in the
        // table's operators matter: without them the two signs would join to "--".
        return p_input_vars[0] + p_call.head + p_input_vars[1] + ";\n";
    }
    // The head already holds the opening bracket, so "pow(" with "a" and "b" gives "pow(a, b);".
    return String(p_call.head) + p_input_vars[0] + ", " + p_input_vars[1] + ");\n";
}

// Indexed by Operator. Entry n must fit display name n and constant n in _bind_methods: entry 8,
// "atan(", is Atan2 and OP_ATAN2. Too few entries would still compile and leave null heads at the
// end.
const OperatorCall scalar_operators[VisualShaderNodeScalarOp::OPERATOR_COUNT] = {
    {" + ", true},     {" - ", true},    {" * ", true},    {" / ", true},     {"mod(", false},
    {"pow(", false},   {"max(", false},  {"min(", false},  {"atan(", false},  {"step(", false},
};

// Not the scalar table with extras at the end: cross stands at 8 and pushes atan to 9, followed by
// reflect and step. An operator number therefore means different things in the two classes from 8
// on.
const OperatorCall vector_operators[VisualShaderNodeVectorOp::OPERATOR_COUNT] = {
    {" + ", true},    {" - ", true},     {" * ", true},   {" / ", true},      {"mod(", false},     {"pow(", false},
    {"max(", false},  {"min(", false},   {"cross(", false}, {"atan(", false}, {"reflect(", false}, {"step(", false},
};

void bind_operator(const StringName &p_class, const char *p_hint) {
    // Relies on the class having bound "set_operator" and "get_operator" first, as all callers do.
    bind_enum_property(p_class, "operator", p_hint, "set_operator", "get_operator");
}

} // namespace

VisualShaderNodeScalarOp::VisualShaderNodeScalarOp() {
    // A stored default gives an unconnected port a value. It is written as 0.0 and not 0, so that
    // the Variant holds a real number and not an integer.
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
}

void VisualShaderNodeScalarOp::set_operator(Operator p_op) {
    // Keeps op inside the operator table, which generate_code indexes without a check of its own.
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
    // No line feed is added here, because operator_expression has already closed the statement.
    return "\t" + p_output_vars[0] + " = " + operator_expression(scalar_operators[op], p_input_vars);
}

void VisualShaderNodeScalarOp::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeScalarOp::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeScalarOp::get_operator);
    const StringName cls = "VisualShaderNodeScalarOp";
    // Ten names for the ten table rows, in the same order; the commas separate them, so a display
    // name cannot contain one.
    bind_operator(cls, "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Atan2,Step");
    bind_enum_constants(cls, {"OP_ADD", "OP_SUB", "OP_MUL", "OP_DIV", "OP_MOD", "OP_POW", "OP_MAX", "OP_MIN",
                              "OP_ATAN2", "OP_STEP"});
}

VisualShaderNodeVectorOp::VisualShaderNodeVectorOp() {
    // Vector3() is the zero vector, so an untouched node combines two zeros, and the default's
    // type matches the vector ports.
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

void VisualShaderNodeVectorOp::set_operator(Operator p_op) {
    // The upper bound is this class's own count, which is larger than the scalar operator's
    // because of cross and reflect.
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
    // The infix operators and most of the calls work per component on two vec3 values; cross and
    // reflect use the vectors as a whole.
    return "\t" + p_output_vars[0] + " = " + operator_expression(vector_operators[op], p_input_vars);
}

void VisualShaderNodeVectorOp::_bind_methods() {
    ClassDB::bind_method("set_operator", &VisualShaderNodeVectorOp::set_operator);
    ClassDB::bind_method("get_operator", &VisualShaderNodeVectorOp::get_operator);
    const StringName cls = "VisualShaderNodeVectorOp";
    bind_operator(cls, "Add,Sub,Multiply,Divide,Remainder,Power,Max,Min,Cross,Atan2,Reflect,Step");
    // The order follows vector_operators row by row, with OP_CROSS as 8 and OP_STEP as 11.
    bind_enum_constants(cls, {"OP_ADD", "OP_SUB", "OP_MUL", "OP_DIV", "OP_MOD", "OP_POW", "OP_MAX", "OP_MIN",
                              "OP_CROSS", "OP_ATAN2", "OP_REFLECT", "OP_STEP"});
}

VisualShaderNodeColorOp::VisualShaderNodeColorOp() {
    // Colours travel as vectors here, without alpha, so both defaults are zero vectors, which is
    // black.
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

void VisualShaderNodeColorOp::set_operator(Operator p_op) {
    ERR_FAIL_INDEX(p_op, OPERATOR_COUNT);
    op = p_op;
    // These three operators are written as blocks with a branch per component, where an output
    // declaration would be out of place. The others are single statements. The list has to agree
    // with the cases in generate_code that set low and high.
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
    // Six operators return a single statement at once. The other three set low and high, the two
    // halves of a per-component branch, and share the loop at the end.
    const String &out = p_output_vars[0];
    const String &a = p_input_vars[0];
    const String &b = p_input_vars[1];
    const char *low = nullptr;
    const char *high = nullptr;
    switch (op) {
        case OP_SCREEN:
            // Two inputs of 0.5 give 1 - 0.5 * 0.5 = 0.75 in each component: the result is at
            // least as bright as either input in the range 0 to 1.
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
            // In all three blend formulas a blend of 0.5 returns the base unchanged, in the low
            // and the high half alike. With base 0.25 this line gives 2 * 0.25 * 0.5 = 0.25; with
            // base 0.75 the line below gives 1 - 2 * 0.5 * 0.25 = 0.75.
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
    // low is still null if op matched none of the cases; returning here keeps a null pointer out
    // of the string building below.
    if (!low) {
        return String();
    }
    // One block per component, each with its own base and blend.
    String code;
    // Written out per component because the branch depends on one component's value: a colour such
    // as (0.2, 0.7, 0.5) takes the low formula for x and the high one for y and z. The braces
    // allow base and blend to be declared three times.
    for (const char *c : {"x", "y", "z"}) {
        code += "\t{\n";
        code += "\t\tfloat base = " + a + "." + c + ";\n";
        code += "\t\tfloat blend = " + b + "." + c + ";\n";
        code += "\t\tif (base < 0.5) {\n";
        // low and high begin with " = " and end with a semicolon and a line feed, so only the
        // target component is put in front of them.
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
    // Overlay comes fifth, before Dodge and Burn, although the method treats it with the two light
    // operators. The value order follows this list, not the order of the cases.
    bind_operator(cls, "Screen,Difference,Darken,Lighten,Overlay,Dodge,Burn,SoftLight,HardLight");
    bind_enum_constants(cls, {"OP_SCREEN", "OP_DIFFERENCE", "OP_DARKEN", "OP_LIGHTEN", "OP_OVERLAY", "OP_DODGE",
                              "OP_BURN", "OP_SOFT_LIGHT", "OP_HARD_LIGHT"});
}

VisualShaderNodeTransformMult::VisualShaderNodeTransformMult() {
    // With this default on both sides a node that has one input connected can pass that matrix
    // through the plain product.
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
    // Matrix multiplication depends on the order, so A x B and B x A are different operators. In A
    // x B applied to a vector on the right, B acts first.
    switch (op) {
        case OP_AxB:
            return head + a + " * " + b + ";\n";
        case OP_BxA:
            return head + b + " * " + a + ";\n";
        case OP_AxB_COMP:
            // A lone "*" between matrices is the algebraic product, so the product by component
            // needs this built-in. Swapping its arguments gives the same numbers; the fourth
            // operator differs from this one in the text only.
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
    // Port 0 is the matrix and port 1 the vector, so the two defaults differ in type and must not
    // be swapped.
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
        // The vector is widened to four components for the mat4. The w of 1.0 makes the matrix's
        // origin column count, so the vector is treated as a position: a transform with origin (1,
        // 2, 3) and unit axes moves (0, 0, 0) to (1, 2, 3).
        case OP_AxB:
            return head + "(" + a + " * vec4(" + b + ", 1.0)).xyz;\n";
        // The vector stands on the left and acts as a row: each result component is its dot
        // product with one column of the matrix.
        case OP_BxA:
            return head + "(vec4(" + b + ", 1.0) * " + a + ").xyz;\n";
        // The w of 0.0 cancels the origin column, which leaves the 3x3 part. This suits
        // directions: the same transform with origin (1, 2, 3) leaves (0, 0, 1) as it is.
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
    // The output is assigned in one of three branches, so it has to be declared before them; a
    // declaration inside a branch would end with it.
    simple_decl = false;
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    // The tolerance for treating a and b as equal. The test is a strict "less than", so with a
    // tolerance of 0.0 no pair counts as equal.
    set_input_port_default_value(2, 0.00001);
    // Ports 3 to 5 are the results to choose from: for equal, for a greater and for a less, all
    // black until set.
    set_input_port_default_value(3, Vector3());
    set_input_port_default_value(4, Vector3());
    set_input_port_default_value(5, Vector3());
}

VisualShaderNode::PortType VisualShaderNodeIf::get_input_port_type(int p_port) const {
    // The first three ports are the numbers being tested and any other port is one of the vectors
    // to choose from.
    return p_port >= 0 && p_port <= 2 ? PORT_TYPE_SCALAR : PORT_TYPE_VECTOR;
}

String VisualShaderNodeIf::get_input_port_name(int p_port) const {
    // The order of the names is the port order that generate_code indexes: "a > b" is 4 and "a <
    // b" is 5, though the text tests "less" first.
    static const char *const names[] = {"a", "b", "tolerance", "a == b", "a > b", "a < b"};
    return p_port >= 0 && p_port < 6 ? names[p_port] : "";
}

String VisualShaderNodeIf::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                         const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    String code;
    // Equality is tested first, because within the tolerance it takes precedence over both
    // orderings. With a = 1.0, b = 1.000001 and the default tolerance the difference is below
    // 0.00001, so port 3 is chosen although a is less than b.
    code += "\tif(abs(" + p_input_vars[0] + " - " + p_input_vars[1] + ") < " + p_input_vars[2] + ")\n";
    code += "\t{\n";
    code += "\t\t" + out + " = " + p_input_vars[3] + ";\n";
    code += "\t}\n";
    code += "\telse if(" + p_input_vars[0] + " < " + p_input_vars[1] + ")\n";
    code += "\t{\n";
    // Port 5, not 4: this is the "a < b" result.
    code += "\t\t" + out + " = " + p_input_vars[5] + ";\n";
    code += "\t}\n";
    code += "\telse\n";
    code += "\t{\n";
    // Everything that is neither equal nor less lands here. That includes equal inputs under a
    // tolerance of 0.0, and a NaN input, for which both comparisons are false.
    code += "\t\t" + out + " = " + p_input_vars[4] + ";\n";
    code += "\t}\n";
    return code;
}

VisualShaderNodeSwitch::VisualShaderNodeSwitch() {
    // Both branches assign the same output, so it must exist before the "if".
    simple_decl = false;
    set_input_port_default_value(0, false);
    // Unconnected, the node gives white for true and black for false; with the switch's own
    // default of false the result is black.
    set_input_port_default_value(1, Vector3(1, 1, 1));
    set_input_port_default_value(2, Vector3());
}

VisualShaderNode::PortType VisualShaderNodeSwitch::get_input_port_type(int p_port) const {
    return p_port == 0 ? PORT_TYPE_BOOLEAN : PORT_TYPE_VECTOR;
}

String VisualShaderNodeSwitch::get_input_port_name(int p_port) const {
    // The names follow the ports: the condition first, then the value for true, then the one for
    // false.
    static const char *const names[] = {"value", "true", "false"};
    return p_port >= 0 && p_port < 3 ? names[p_port] : "";
}

String VisualShaderNodeSwitch::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                             const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    String code;
    // The condition stays in the shader as a branch even when port 0 is unconnected and holds a
    // constant.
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
    // The same three ports as the vector switch, but with plain numbers to choose from: 1.0 for
    // true and 0.0 for false.
    set_input_port_default_value(0, false);
    set_input_port_default_value(1, 1.0);
    set_input_port_default_value(2, 0.0);
}

VisualShaderNode::PortType VisualShaderNodeScalarSwitch::get_input_port_type(int p_port) const {
    // Only the types of the two choices differ from the vector switch; the condition remains port
    // 0.
    return p_port == 0 ? PORT_TYPE_BOOLEAN : PORT_TYPE_SCALAR;
}

VisualShaderNodeFresnel::VisualShaderNodeFresnel() {
    // Ports 0 and 1 get no default on purpose of generate_code: their empty strings are what make
    // it use NORMAL and VIEW. A stored default would replace those built-ins with a constant
    // vector.
    set_input_port_default_value(2, false);
    set_input_port_default_value(3, 1.0);
}

VisualShaderNode::PortType VisualShaderNodeFresnel::get_input_port_type(int p_port) const {
    // Ports 0 and 1, normal and view, fall under the default case as vectors.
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
    // Marks the two ports that fall back to a built-in when unconnected; the other two have stored
    // values.
    return p_port == 0 || p_port == 1 ? "default" : "";
}

String VisualShaderNodeFresnel::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                              const String *p_output_vars, bool) const {
    // Unconnected normal and view have no default: the built-ins stand in.
    const String normal = p_input_vars[0].empty() ? String("NORMAL") : p_input_vars[0];
    const String view = p_input_vars[1].empty() ? String("VIEW") : p_input_vars[1];
    // The clamp keeps both the cosine and 1 minus the cosine in the range 0 to 1, so pow does not
    // get a negative base, for which its result is undefined.
    const String cosine = "clamp(dot(" + normal + ", " + view + "), 0.0, 1.0)";
    const String &power = p_input_vars[3];
    const String head = "\t" + p_output_vars[0] + " = ";
    // A connected "invert" is known only when the shader runs, so both forms are written with a
    // choice between them. Unconnected, the choice is made here and one pow is enough.
    if (is_input_port_connected(2)) {
        return head + p_input_vars[2] + " ? (pow(" + cosine + ", " + power + ")) : (pow(1.0 - " + cosine + ", " +
               power + "));\n";
    }
    // The inverted form is strong where the surface faces the viewer. With a dot product of 0.2
    // and a power of 2 it gives 0.04, while the usual form below gives 0.8 squared, which is 0.64.
    if (get_input_port_default_value(2).booleanize()) {
        return head + "pow(" + cosine + ", " + power + ");\n";
    }
    // The usual rim effect: 0 where normal and view point the same way, rising to 1 at grazing
    // angles for a positive power.
    return head + "pow(1.0 - " + cosine + ", " + power + ");\n";
}

VisualShaderNodeIs::VisualShaderNodeIs() {
    // The tested number. A default with infinity or NaN would be refused by the base class, so
    // such values can arrive through a connection alone.
    set_input_port_default_value(0, 0.0);
}

void VisualShaderNodeIs::set_function(Function p_func) {
    // Guards the two-entry table that generate_code indexes with func.
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeIs::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeIs::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                         const String *p_output_vars, bool) const {
    // The entries follow Function: 0 tests for infinity, 1 for NaN. Both calls return a boolean
    // for the scalar input.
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
    // The tolerance, read only when scalars are tested for equality. It keeps its value while the
    // comparison type changes, since set_comparison_type touches ports 0 and 1.
    set_input_port_default_value(2, 0.00001);
}

void VisualShaderNodeCompare::set_comparison_type(ComparisonType p_type) {
    // The range check comes first because the switch below needs a known type to choose an operand
    // default; an unset operand would be stored as nil.
    ERR_FAIL_INDEX(p_type, COMPARISON_TYPE_COUNT);
    ctype = p_type;
    // The default for both operands under the new type, used where the stored one does not fit.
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
        // Going from scalar to boolean, a stored 0.5 is a real number and does not match, so it is
        // replaced by false. A stored Vector3(1, 2, 3) stays when the type is set to vector. Where
        // nothing is stored the value is nil, which matches no type and is replaced too.
        const Variant stored = get_input_port_default_value(port);
        const bool suits = stored.get_type() == operand.get_type() ||
                           (ctype == CTYPE_SCALAR && stored.get_type() == Variant::INT);
        // The store is made in both cases and signals by itself, so one call of this setter emits
        // "changed" several times; they end in a single deferred generation.
        set_input_port_default_value(port, suits ? stored : operand);
    }
    emit_changed();
}

void VisualShaderNodeCompare::set_function(Function p_func) {
    // Besides the text, the function decides the number of ports: leaving equal or not equal takes
    // the tolerance port away from a scalar comparison.
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

void VisualShaderNodeCompare::set_condition(Condition p_condition) {
    // The condition matters for vectors only, where it turns three results into one, but it is
    // kept for the other types as well.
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
    // Port 2 is answered before the type is looked at, because the tolerance is a number whatever
    // the operands are.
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
            // Leaves the switch for the vector answer below, which also covers a value outside the
            // enum, so every path returns a type.
            break;
    }
    return PORT_TYPE_VECTOR;
}

String VisualShaderNodeCompare::get_input_port_name(int p_port) const {
    static const char *const names[] = {"a", "b", "tolerance"};
    return p_port >= 0 && p_port < 3 ? names[p_port] : "";
}

Vector<StringName> VisualShaderNodeCompare::get_editable_properties() const {
    // "condition" is listed for vectors alone, as no other type has several component results to
    // combine.
    if (ctype == CTYPE_VECTOR) {
        return property_names({"type", "function", "condition"});
    }
    return property_names({"type", "function"});
}

String VisualShaderNodeCompare::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                              const String *p_output_vars, bool) const {
    // All three tables are indexed by the stored enum values, in the order of the constants bound
    // below. The vector functions repeat the order of the operators, so entry 3 is ">=" in one and
    // greaterThanEqual in the other.
    static const char *const operators[FUNCTION_COUNT] = {"==", "!=", ">", ">=", "<", "<="};
    static const char *const vector_functions[FUNCTION_COUNT] = {
        "equal($)", "notEqual($)", "greaterThan($)", "greaterThanEqual($)", "lessThan($)", "lessThanEqual($)"};
    static const char *const conditions[CONDITION_COUNT] = {"all($)", "any($)"};

    const String &out = p_output_vars[0];
    const String &a = p_input_vars[0];
    const String &b = p_input_vars[1];
    // Equality is the one test that all four types support; the ordering tests are meant for
    // scalars and, by component, for vectors.
    const bool equality = func == FUNC_EQUAL || func == FUNC_NOT_EQUAL;
    switch (ctype) {
        case CTYPE_SCALAR:
            if (equality) {
                // No line feed of its own: the generator's follows it.
                return "\t" + out + " = " + (func == FUNC_NOT_EQUAL ? "!" : "") + "(abs(" + a + " - " + b +
                       ") < " + p_input_vars[2] + ");";
            }
            // For a = "n_a" and b = "n_b" with greater or equal the text is "n_a>=n_b". An
            // ordering test uses no tolerance, so the third input string is not read, and
            // get_input_port_count does not offer that port either.
            return "\t" + out + " = " + a + operators[func] + b + ";\n";
        case CTYPE_VECTOR: {
            String code = "\t{\n";
            // Vectors have no ordering operator, so the built-in compares by component and yields
            // a bvec3. The block keeps "_bv" local, so several vector comparisons can stand in one
            // function.
            code += "\t\tbvec3 _bv = " + fill_template(vector_functions[func], a + ", " + b) + ";\n";
            // Reduces three answers to one. Comparing (1, 2, 3) with (1, 0, 3) for equality gives
            // (true, false, true): "all" makes that false and "any" makes it true.
            code += "\t\t" + out + " = " + fill_template(conditions[condition], "_bv") + ";\n";
            code += "\t}\n";
            return code;
        }
        case CTYPE_BOOLEAN:
        case CTYPE_TRANSFORM:
            // Booleans and matrices are compared exactly, without a tolerance.
            if (equality) {
                return "\t" + out + " = " + a + " " + operators[func] + " " + b + ";\n";
            }
            // Neither type has an order, so "greater" or "less" yields a constant. The output is
            // still assigned and the shader stays valid.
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
    // The property is called "type" while its accessors say comparison_type. Stored graphs use the
    // property name, so renaming it would lose their setting.
    bind_enum_property(cls, "type", "Scalar,Vector,Boolean,Transform", "set_comparison_type", "get_comparison_type");
    bind_enum_property(cls, "function", "a == b,a != b,a > b,a >= b,a < b,a <= b", "set_function", "get_function");
    bind_enum_property(cls, "condition", "All,Any", "set_condition", "get_condition");
    // Three separate calls, because each one numbers its constants from 0.
    bind_enum_constants(cls, {"CTYPE_SCALAR", "CTYPE_VECTOR", "CTYPE_BOOLEAN", "CTYPE_TRANSFORM"});
    bind_enum_constants(cls, {"FUNC_EQUAL", "FUNC_NOT_EQUAL", "FUNC_GREATER_THAN", "FUNC_GREATER_THAN_EQUAL",
                              "FUNC_LESS_THAN", "FUNC_LESS_THAN_EQUAL"});
    bind_enum_constants(cls, {"COND_ALL", "COND_ANY"});
}

// -- Functions --------------------------------------------------------------------------------------

namespace {

// Entry n must match display name n and constant n: entry 18 is the clamp to 0..1 listed as
// Saturate, entry 31 the "1.0 - $" listed as OneMinus. Where "$" follows a sign or a division it
// is bracketed, so that an input with a sign of its own stays in one piece.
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

// The built-ins take the whole matrix, unlike the component functions of the vector table.
const char *const transform_functions[VisualShaderNodeTransformFunc::FUNCTION_COUNT] = {"inverse($)",
                                                                                        "transpose($)"};

// Both derivative classes share the table.
const char *const derivative_functions[VisualShaderNodeScalarDerivativeFunc::FUNCTION_COUNT] = {"fwidth($)", "dFdx($)",
                                                                                                "dFdy($)"};

// Display names for scalar_functions, one for each entry and in its order. The adjacent literals
// join into one string, so each line but the last has to end in a comma.
const char *const scalar_function_hint =
    "Sin,Cos,Tan,ASin,ACos,ATan,SinH,CosH,TanH,Log,Exp,Sqrt,Abs,Sign,Floor,Round,Ceil,Frac,Saturate,Negate,ACosH,"
    "ASinH,ATanH,Degrees,Exp2,InverseSqrt,Log2,Radians,Reciprocal,RoundEven,Trunc,OneMinus";
// The order differs from the scalar list after the first entries, so the same name has a different
// number here: Abs is 12 for scalars and 6 for vectors.
const char *const vector_function_hint =
    "Normalize,Saturate,Negate,Reciprocal,RGB2HSV,HSV2RGB,Abs,ACos,ACosH,ASin,ASinH,ATan,ATanH,Ceil,Cos,CosH,"
    "Degrees,Exp,Exp2,Floor,Frac,InverseSqrt,Log,Log2,Radians,Round,RoundEven,Sign,Sin,SinH,Sqrt,Tan,TanH,Trunc,"
    "OneMinus";

void bind_function(const StringName &p_class, const char *p_hint) {
    // Used by the function node classes in this section, which each bind "set_function" and
    // "get_function" before calling it.
    bind_enum_property(p_class, "function", p_hint, "set_function", "get_function");
}

} // namespace

VisualShaderNodeScalarFunc::VisualShaderNodeScalarFunc() {
    set_input_port_default_value(0, 0.0);
}

void VisualShaderNodeScalarFunc::set_function(Function p_func) {
    // func is a plain index into scalar_functions afterwards, so this is the place where a bad
    // number has to be stopped.
    ERR_FAIL_INDEX(p_func, FUNCTION_COUNT);
    func = p_func;
    emit_changed();
}

Vector<StringName> VisualShaderNodeScalarFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeScalarFunc::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                 const String *p_output_vars, bool) const {
    // All scalar functions fit the one-line form, so there is no special case and simple_decl
    // keeps its value.
    return function_statement(scalar_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeScalarFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeScalarFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeScalarFunc::get_function);
    const StringName cls = "VisualShaderNodeScalarFunc";
    bind_function(cls, scalar_function_hint);
    // One constant for each of the 32 table entries, numbered by position. A new function belongs
    // at the end of the table, the hint and this list, so that stored numbers keep their meaning.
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
    // Set before "changed" goes out. Only the two colour conversions are written as blocks; going
    // back to any other function makes in-place declaration possible again.
    simple_decl = !(func == FUNC_RGB2HSV || func == FUNC_HSV2RGB);
    emit_changed();
}

Vector<StringName> VisualShaderNodeVectorFunc::get_editable_properties() const {
    return property_names({"function"});
}

String VisualShaderNodeVectorFunc::generate_code(Shader::Mode, VisualShader::Type, int, const String *p_input_vars,
                                                 const String *p_output_vars, bool) const {
    const String &out = p_output_vars[0];
    // The conversions must be handled before the table lookup at the end, because their table
    // entries are null.
    if (func == FUNC_RGB2HSV) {
        String code = "\t{\n";
        code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
        // Constants for picking the hue's offset without branches. The step calls below order the
        // channels by size, and the matching offset travels along with them.
        code += "\t\tvec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n";
        code += "\t\tvec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n";
        // After this line q.x is the largest channel. For green, (0, 1, 0), p is (1, 0, 0, -1/3)
        // and q becomes (1, 0, -1/3, 0).
        code += "\t\tvec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n";
        // The spread between the largest and the smallest channel; it is 0 for greys.
        code += "\t\tfloat d = q.x - min(q.w, q.y);\n";
        // Keeps both divisions below defined: the spread is 0 for any grey, and the largest
        // channel is 0 for black.
        code += "\t\tfloat e = 1.0e-10;\n";
        // Green gives hue abs(-1/3 + 0) = 1/3, saturation 1 / 1 = 1 and value 1. All three results
        // lie in 0 to 1, so hue is a fraction of a full turn and not in degrees.
        code += "\t\t" + out + " = vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n";
        code += "\t}\n";
        return code;
    }
    // The reverse of the conversion above, with the same scale for hue: a value from one can be
    // fed to the other.
    if (func == FUNC_HSV2RGB) {
        String code = "\t{\n";
        code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
        code += "\t\tvec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n";
        // Builds one triangular wave per channel, shifted by a third of a turn. For hue 1/3 the
        // sums are (4/3, 1, 2/3), their fractions times 6 are (2, 0, 4), and after subtracting 3
        // the absolute values are (1, 3, 1). The fract makes hue wrap, so 1.25 acts like 0.25.
        code += "\t\tvec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n";
        // Continuing with (1, 3, 1): minus 1 and clamped it is (0, 1, 0), pure green. Saturation
        // then mixes from white to that colour and value scales it, so saturation 0 gives a grey
        // of the value's brightness.
        code += "\t\t" + out + " = c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n";
        code += "\t}\n";
        return code;
    }
    // All remaining functions have a template with one input.
    return function_statement(vector_functions[func], p_input_vars, p_output_vars);
}

void VisualShaderNodeVectorFunc::_bind_methods() {
    ClassDB::bind_method("set_function", &VisualShaderNodeVectorFunc::set_function);
    ClassDB::bind_method("get_function", &VisualShaderNodeVectorFunc::get_function);
    const StringName cls = "VisualShaderNodeVectorFunc";
    bind_function(cls, vector_function_hint);
    // RGB2HSV and HSV2RGB have to stay at 4 and 5, where vector_functions has its null entries.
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
    // Both functions are written as blocks with local variables, so the flag is cleared once here
    // and set_function leaves it alone.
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
    // The block's own "c" copies the input, so the input text is evaluated once even though its
    // channels are used several times.
    const String &out = p_output_vars[0];
    switch (func) {
        case FUNC_GRAYSCALE: {
            // The largest channel, not a weighted luminance.
            String code = "\t{\n";
            code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
            // The maximum is built in two steps, since max takes two arguments: (0.2, 0.6, 0.4)
            // gives 0.6 first, stays 0.6 against blue and is written to all three channels.
            code += "\t\tfloat max1 = max(c.r, c.g);\n";
            code += "\t\tfloat max2 = max(max1, c.b);\n";
            code += "\t\t" + out + " = vec3(max2, max2, max2);\n";
            code += "\t}\n";
            return code;
        }
        case FUNC_SEPIA: {
            String code = "\t{\n";
            code += "\t\tvec3 c = " + p_input_vars[0] + ";\n";
            // Each output channel is a weighted sum of all three inputs. The sums are not clamped:
            // white gives about (1.351, 1.203, 0.937), so red and green can leave the 0 to 1
            // range.
            code += "\t\tfloat r = (c.r * .393) + (c.g *.769) + (c.b * .189);\n";
            code += "\t\tfloat g = (c.r * .349) + (c.g *.686) + (c.b * .168);\n";
            code += "\t\tfloat b = (c.r * .272) + (c.g *.534) + (c.b * .131);\n";
            code += "\t\t" + out + " = vec3(r, g, b);\n";
            code += "\t}\n";
            return code;
        }
    }
    // Reached for a function number outside the enum alone, which the setter does not let in.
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
    // The default transform is a matrix that both functions can work on, so an unconnected node
    // still has a usable input.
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
    // Inverse and transpose differ in general; for a mat4 with an origin the transpose moves that
    // origin from the last column to the last row.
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
    // The limit is this class's own count, which also gives the size of the derivative table.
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
    // fwidth is the sum of the absolute changes along screen x and y, which the editor shows as
    // Sum; the other two give the signed change along one axis. The stage is not looked at here,
    // and such derivatives belong to the fragment stage.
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
    // A zero vector matches the vector port; apart from this type the class mirrors the scalar
    // derivative node.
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
    // Indexes the table that is sized by the scalar class's count, so the two Function enums must
    // have the same values in the same order. The built-ins accept a vec3 and work by component.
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
// Short names for the port tables below, local to this translation unit.
constexpr PT SCALAR = VisualShaderNode::PORT_TYPE_SCALAR;
constexpr PT VECTOR = VisualShaderNode::PORT_TYPE_VECTOR;
constexpr PT TRANSFORM = VisualShaderNode::PORT_TYPE_TRANSFORM;

// Ports of one vector math class. A port number outside the listed ports answers the "other"
// type and name.
struct MathPorts {
    // The table behind get_caption.
    const char *caption;
    int input_count;
    // Room for four ports, which TransformCompose fills. A node with fewer leaves the rest zeroed,
    // and those entries are not read because input_type_of compares the port with input_count.
    PT input_types[4];
    PT other_input_type;
    const char *input_names[4];
    const char *other_input_name;
    int output_count;
    // One type is enough because no class in these tables mixes output types.
    PT output_type; // every output port
    const char *output_names[4];
    const char *other_output_name;
};

PT input_type_of(const MathPorts &p_ports, int p_port) {
    // Negative numbers and numbers at or past the count both get the fallback, so a query cannot
    // read beyond the array. For the scalar-edge step, port 0 is a scalar, port 1 a vector and
    // port 7 the fallback, a vector.
    return p_port >= 0 && p_port < p_ports.input_count ? p_ports.input_types[p_port] : p_ports.other_input_type;
}

String input_name_of(const MathPorts &p_ports, int p_port) {
    // Names past the count are null pointers in the table; the range test is what keeps them from
    // being turned into a String.
    return p_port >= 0 && p_port < p_ports.input_count ? p_ports.input_names[p_port] : p_ports.other_input_name;
}

String output_name_of(const MathPorts &p_ports, int p_port) {
    // Uses the output count: VectorDecompose has one input but three outputs, so port 2 is the
    // valid "z" here and out of range on the input side.
    return p_port >= 0 && p_port < p_ports.output_count ? p_ports.output_names[p_port] : p_ports.other_output_name;
}

// "\t<out0> = <function>(<in0>, <in1>, ...);\n"
String call_statement(const char *p_function, int p_input_count, const String *p_input_vars,
                      const String *p_output_vars) {
    // The function's name can also be a type constructor, as in "vec3" for VectorCompose, because
    // both are written the same way.
    String code = "\t" + p_output_vars[0] + " = " + p_function + "(";
    for (int i = 0; i < p_input_count; i++) {
        // The comma goes before each argument but the first, so none is left over at the end.
        // Three inputs with "clamp" give "clamp(x, lo, hi)" for inputs of those names.
        code += (i > 0 ? ", " : "") + p_input_vars[i];
    }
    return code + ");\n";
}

// Field order: caption, inputs (count, types, fallback type, names, fallback name), then outputs
// (count, type, names, fallback name). The input order is also the argument order of the generated
// call, so reordering the ports of a table changes what the shader computes.
const MathPorts dot_product_ports = {
    "DotProduct", 2, {VECTOR, VECTOR}, VECTOR, {"a", "b"}, "b", 1, SCALAR, {"dot"}, "dot"};
const MathPorts vector_len_ports = {"VectorLen", 1, {VECTOR}, VECTOR, {""}, "", 1, SCALAR, {"length"}, "length"};
const MathPorts determinant_ports = {"Determinant", 1, {TRANSFORM}, TRANSFORM, {""}, "", 1, SCALAR, {""}, ""};
// The value comes first, then the lower and the upper limit, as clamp expects them.
const MathPorts scalar_clamp_ports = {
    "ScalarClamp", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"", "min", "max"}, "", 1, SCALAR, {""}, ""};
const MathPorts vector_clamp_ports = {
    "VectorClamp", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"", "min", "max"}, "", 1, VECTOR, {""}, ""};
const MathPorts face_forward_ports = {
    "FaceForward", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"N", "I", "Nref"}, "", 1, VECTOR, {""}, ""};
// An outer product of two vectors is a matrix, so this is one of the tables whose output type
// differs from its inputs.
const MathPorts outer_product_ports = {
    "OuterProduct", 2, {VECTOR, VECTOR}, VECTOR, {"c", "r"}, "", 1, TRANSFORM, {""}, ""};
// A single scalar edge for all components: step gives 0.0 where a component of x is below the edge
// and 1.0 elsewhere, so edge 0.5 with (0.2, 0.5, 0.9) yields (0, 1, 1).
const MathPorts vector_scalar_step_ports = {
    "VectorScalarStep", 2, {SCALAR, VECTOR}, VECTOR, {"edge", "x"}, "", 1, VECTOR, {""}, ""};
// The two edges come before the value, following smoothstep, whereas clamp has its value first.
const MathPorts scalar_smooth_step_ports = {
    "ScalarSmoothStep", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"edge0", "edge1", "x"}, "", 1, SCALAR, {""}, ""};
const MathPorts vector_smooth_step_ports = {
    "VectorSmoothStep", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"edge0", "edge1", "x"}, "", 1, VECTOR, {""}, ""};
const MathPorts vector_scalar_smooth_step_ports = {
    "VectorScalarSmoothStep", 3, {SCALAR, SCALAR, VECTOR}, VECTOR, {"edge0", "edge1", "x"}, "", 1, VECTOR, {""}, ""};
const MathPorts vector_distance_ports = {
    "Distance", 2, {VECTOR, VECTOR}, VECTOR, {"p0", "p1"}, "", 1, SCALAR, {""}, ""};
// The ratio of the refraction indices is the scalar third port; the two vectors before it are the
// incident direction and the normal.
const MathPorts vector_refract_ports = {
    "Refract", 3, {VECTOR, VECTOR, SCALAR}, VECTOR, {"I", "N", "eta"}, "", 1, VECTOR, {""}, ""};
const MathPorts scalar_interp_ports = {
    "ScalarMix", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"a", "b", "weight"}, "weight", 1, SCALAR, {"mix"}, "mix"};
const MathPorts vector_interp_ports = {
    "VectorMix", 3, {VECTOR, VECTOR, VECTOR}, VECTOR, {"a", "b", "weight"}, "weight", 1, VECTOR, {"mix"}, "mix"};
// One scalar weight for all components; VectorMix above takes a weight for each component instead.
const MathPorts vector_scalar_mix_ports = {
    "VectorScalarMix", 3, {VECTOR, VECTOR, SCALAR}, VECTOR, {"a", "b", "weight"}, "weight", 1, VECTOR, {"mix"}, "mix"};
const MathPorts vector_compose_ports = {
    "VectorCompose", 3, {SCALAR, SCALAR, SCALAR}, SCALAR, {"x", "y", "z"}, "z", 1, VECTOR, {"vec"}, "vec"};
// The four inputs become the matrix's columns, in the order that transform_decompose_ports uses
// for its outputs, so one node undoes the other.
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
// Three outputs of one type from a single input; the generated text needs one statement for each,
// so the call form does not fit.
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

// Each line defines the port methods of one class, and the CALL form also generate_code as a
// single built-in call. The four classes on the PORTS form have their generate_code written out
// below; moving one of them to CALL would define the method twice. The built-ins are overloaded,
// so the same name serves the scalar and the vector class.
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
    // The first vector acts as a column and the second as a row: column i of the result is the
    // first vector times component i of the second. With (1, 2, 3) and (4, 5, 6) the first column
    // is (4, 8, 12, 0).
    return "\t" + p_output_vars[0] + " = outerProduct(vec4(" + p_input_vars[0] + ", 0.0), vec4(" + p_input_vars[1] +
           ", 0.0));\n";
}

// The four vectors are the matrix's columns; only "origin" gets 1.0.
String VisualShaderNodeTransformCompose::generate_code(Shader::Mode, VisualShader::Type, int,
                                                       const String *p_input_vars, const String *p_output_vars,
                                                       bool) const {
    // The 0.0 in the axis columns and the 1.0 in the last match mat4_literal, so composing from
    // the same axes and origin gives the matrix that a transform constant would write.
    return "\t" + p_output_vars[0] + " = mat4(vec4(" + p_input_vars[0] + ", 0.0), vec4(" + p_input_vars[1] +
           ", 0.0), vec4(" + p_input_vars[2] + ", 0.0), vec4(" + p_input_vars[3] + ", 1.0));\n";
}

String VisualShaderNodeVectorDecompose::generate_code(Shader::Mode, VisualShader::Type, int,
                                                      const String *p_input_vars, const String *p_output_vars,
                                                      bool) const {
    // The input text is repeated three times, once for each component, so the outputs stay plain
    // statements with no temporary or block.
    const String &v = p_input_vars[0];
    return "\t" + p_output_vars[0] + " = " + v + ".x;\n" + "\t" + p_output_vars[1] + " = " + v + ".y;\n" + "\t" +
           p_output_vars[2] + " = " + v + ".z;\n";
}

String VisualShaderNodeTransformDecompose::generate_code(Shader::Mode, VisualShader::Type, int,
                                                         const String *p_input_vars, const String *p_output_vars,
                                                         bool) const {
    String code;
    // Runs over the four outputs, which is the output count in transform_decompose_ports;
    // p_output_vars has to hold a string for each.
    for (int i = 0; i < 4; i++) {
        // Indexing a mat4 yields a column, so 0 to 2 are the axes and 3 is the origin. The ".xyz"
        // drops the fourth component that TransformCompose fills with 0.0 or 1.0.
        code += "\t" + p_output_vars[i] + " = " + p_input_vars[0] + "[" + itos(i) + "].xyz;\n";
    }
    return code;
}

// Construction: the default of every input port, port 0 first.

VisualShaderNodeDotProduct::VisualShaderNodeDotProduct() {
    // Defaults of the vector math nodes have the type given in the port table. The two are kept
    // apart, so a change of a port's type has to be made in both places.
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeVectorLen::VisualShaderNodeVectorLen() {
    // The zero vector has length 0.0, the result of an untouched node.
    set_input_port_default_value(0, Vector3());
}

VisualShaderNodeDeterminant::VisualShaderNodeDeterminant() {
    // The one input is a matrix, so its default has to be a transform and not a number.
    set_input_port_default_value(0, identity_transform);
}

VisualShaderNodeScalarClamp::VisualShaderNodeScalarClamp() {
    // Value 0 with limits 0 and 1: with only the value connected, the node limits it to the range
    // from 0 to 1.
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    set_input_port_default_value(2, 1.0);
}

VisualShaderNodeVectorClamp::VisualShaderNodeVectorClamp() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
    // The upper limit is white, that is 1 in each component; together with the zero lower limit a
    // connected vector is held in 0 to 1.
    set_input_port_default_value(2, Vector3(1, 1, 1));
}

VisualShaderNodeFaceForward::VisualShaderNodeFaceForward() {
    // Covers the three vector ports, the vector to orient, the incident one and the reference.
    for (int i = 0; i < 3; i++) {
        set_input_port_default_value(i, Vector3());
    }
}

VisualShaderNodeOuterProduct::VisualShaderNodeOuterProduct() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeVectorScalarStep::VisualShaderNodeVectorScalarStep() {
    // A scalar edge and a vector value, in the order of the port table; swapping the two lines'
    // values would store defaults of the wrong type.
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeScalarSmoothStep::VisualShaderNodeScalarSmoothStep() {
    for (int i = 0; i < 3; i++) {
        // Three plain numbers for the two edges and the value, each stored as a real.
        set_input_port_default_value(i, 0.0);
    }
}

VisualShaderNodeVectorSmoothStep::VisualShaderNodeVectorSmoothStep() {
    for (int i = 0; i < 3; i++) {
        // The edges are vectors in this class too, so each component can have its own range.
        set_input_port_default_value(i, Vector3());
    }
}

VisualShaderNodeVectorScalarSmoothStep::VisualShaderNodeVectorScalarSmoothStep() {
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 0.0);
    // Port 2 is the vector to be smoothed, while ports 0 and 1 are scalar edges shared by its
    // components.
    set_input_port_default_value(2, Vector3());
}

VisualShaderNodeVectorDistance::VisualShaderNodeVectorDistance() {
    // Both points start at the origin, so the distance of an untouched node is 0.0; with one point
    // connected the node measures its distance from the origin.
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
}

VisualShaderNodeVectorRefract::VisualShaderNodeVectorRefract() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3());
    // The third port is the scalar ratio, unlike the two vector ports before it.
    set_input_port_default_value(2, 0.0);
}

VisualShaderNodeScalarInterp::VisualShaderNodeScalarInterp() {
    // Mixes from 0 to 1 with weight 0.5, so an untouched node yields 0 * 0.5 + 1 * 0.5 = 0.5, and
    // connecting just the weight passes it through.
    set_input_port_default_value(0, 0.0);
    set_input_port_default_value(1, 1.0);
    set_input_port_default_value(2, 0.5);
}

VisualShaderNodeVectorInterp::VisualShaderNodeVectorInterp() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3(1, 1, 1));
    // The weight is a vector here, one factor per component, in keeping with the port type in
    // vector_interp_ports.
    set_input_port_default_value(2, Vector3(0.5, 0.5, 0.5));
}

VisualShaderNodeVectorScalarMix::VisualShaderNodeVectorScalarMix() {
    set_input_port_default_value(0, Vector3());
    set_input_port_default_value(1, Vector3(1, 1, 1));
    // A scalar weight: the only default in which this node differs from the vector mix.
    set_input_port_default_value(2, 0.5);
}

VisualShaderNodeVectorCompose::VisualShaderNodeVectorCompose() {
    for (int i = 0; i < 3; i++) {
        // Three scalar parts, so components that are not connected are 0.0 in the composed vector.
        set_input_port_default_value(i, 0.0);
    }
}

VisualShaderNodeTransformCompose::VisualShaderNodeTransformCompose() {
    for (int i = 0; i < 4; i++) {
        // All four vectors start at zero, the axes as well, so the matrix of an untouched node is
        // zero except for the 1.0 that generate_code writes into the last column. It is not an
        // identity matrix.
        set_input_port_default_value(i, Vector3());
    }
}

VisualShaderNodeVectorDecompose::VisualShaderNodeVectorDecompose() {
    // One vector input serves all three outputs, which are 0.0 while it is unconnected.
    set_input_port_default_value(0, Vector3());
}

VisualShaderNodeTransformDecompose::VisualShaderNodeTransformDecompose() {
    // Unconnected, the outputs are the axes and the origin of the default transform.
    set_input_port_default_value(0, identity_transform);
}

// ---- End of operators and math ---------------------------------------------------------------
