/*
 * Declares node classes that turn ports and settings into shader text. The port queries tell the
 * generator what can be connected, generate_global and its per-node and per-function relatives
 * supply declarations, and generate_code supplies the statements that read the input names and
 * fill the output names. Setters change the stored state and so the text of the next generation,
 * while the generating methods are const. Port numbers tie the parts together: types, names,
 * default hints and variable names are looked up by them. A sampler's name has to be spelled the
 * same in its declaration, its statements and its default-texture entry.
 */
#ifndef VEXEL_VISUAL_SHADER_NODES_H
#define VEXEL_VISUAL_SHADER_NODES_H

// The built-in visual shader nodes that write code: constants, uniforms and texture sampling
// first, then operators, conditionals, functions and vector math. Each node names its ports and
// writes its part of the shader text from the variable names the generator hands it.

#include "scene/resources/visual_shader.h"

// ---- Constants, uniforms, texture sampling and texture uniforms ----------------------------

// Constants: one fixed value written into the shader text as a literal, so a change regenerates
// the text. No inputs; the setters emit "changed" on every call, equal value or not, and refuse
// a value holding NaN or an infinity (reported, value kept).

class VisualShaderNodeScalarConstant : public VisualShaderNode {
    VXCLASS(VisualShaderNodeScalarConstant, VisualShaderNode);

    // NaN and the infinities have no literal in a GLSL-style language, so keeping them out of this
    // field keeps the printed number valid shader text.
    float constant = 0.0f;

protected:
    static void _bind_methods();

public:
    // Because an equal value still emits "changed", a caller that sets the constant repeatedly
    // pays for a regeneration each time, and one that sets it from its own "changed" handler can
    // recurse.
    void set_constant(float p_value);
    float get_constant() const { return constant; }

    String get_caption() const override { return "Scalar"; }
    // The input count is not overridden here or in the other constants, so it comes from
    // VisualShaderNode; a different answer in the base would give the constants input ports.
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    // Both arrays arrive as bare pointers without a length, and index i stands for port i. An
    // index at or above the matching port count reads past the end, so here the one usable output
    // name is p_output_vars[0]. Raising a port count and using the new index belong in the same
    // change.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// A bool cannot be NaN or infinite, so the refusal described for the constants cannot arise here
// and both values are accepted.
class VisualShaderNodeBooleanConstant : public VisualShaderNode {
    VXCLASS(VisualShaderNodeBooleanConstant, VisualShaderNode);

    bool constant = false;

protected:
    static void _bind_methods();

public:
    void set_constant(bool p_value);
    bool get_constant() const { return constant; }

    String get_caption() const override { return "Boolean"; }
    // Declared although the node has no input ports, so a query by number is answered by this
    // class and not by the base.
    PortType get_input_port_type(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    // A default argument is taken from the static type of the call, not from the override that
    // runs. The overrides therefore repeat the same false; a different default in one class would
    // make the result depend on the pointer type used.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Gives the colour out as an RGB vector (port 0) and its alpha (port 1).
class VisualShaderNodeColorConstant : public VisualShaderNode {
    VXCLASS(VisualShaderNodeColorConstant, VisualShaderNode);

    // Opaque white, so a new node gives the vector (1, 1, 1) on port 0 and the scalar 1 on port 1.
    Color constant = Color(1, 1, 1, 1);

protected:
    static void _bind_methods();

public:
    void set_constant(Color p_value);
    Color get_constant() const { return constant; }

    String get_caption() const override { return "Color"; }
    PortType get_input_port_type(int p_port) const override;
    // A port of vector type carries three components, so the fourth needs a port of its own. A
    // constant of (0.2, 0.4, 0.6, 0.5) leaves as the vector (0.2, 0.4, 0.6) and the scalar 0.5.
    int get_output_port_count() const override { return 2; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// The vector is accepted or refused as a unit: with (1, NaN, 3) the components 1 and 3 are not
// taken over either, and the previous vector stays whole.
class VisualShaderNodeVec3Constant : public VisualShaderNode {
    VXCLASS(VisualShaderNodeVec3Constant, VisualShaderNode);

    // There is no initialiser, so the starting value is whatever the default constructor of
    // Vector3 gives; a change there would change the text of new nodes.
    Vector3 constant;

protected:
    static void _bind_methods();

public:
    void set_constant(Vector3 p_value);
    Vector3 get_constant() const { return constant; }

    String get_caption() const override { return "Vector"; }
    PortType get_input_port_type(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// The matrix is fixed in the shader text, so changing it means new text. For a matrix that changes
// while the shader runs, the uniform counterpart further down takes it as a parameter.
class VisualShaderNodeTransformConstant : public VisualShaderNode {
    VXCLASS(VisualShaderNodeTransformConstant, VisualShaderNode);

    // Starting from identity means that a newly added node, multiplied with a vector or another
    // transform, leaves that operand unchanged.
    Transform constant; // identity

protected:
    static void _bind_methods();

public:
    void set_constant(Transform p_value);
    Transform get_constant() const { return constant; }

    String get_caption() const override { return "Transform"; }
    PortType get_input_port_type(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Texture sampling. A node that holds its own texture declares a sampler named
// "<tex|cube>_<vtx|frg|lgt>_<id>" and reports the texture as that sampler's default. A source or
// texture type outside its enumeration is refused (reported, value kept); the *_COUNT bounds are
// not bound for scripts.

class VisualShaderNodeTexture : public VisualShaderNode {
    VXCLASS(VisualShaderNodeTexture, VisualShaderNode);

public:
    // Bound setters receive these as integers, 0 for SOURCE_TEXTURE up to 5 for SOURCE_PORT, so
    // the order is part of the stored data. A new source goes after SOURCE_PORT; put in front of
    // it, it would give a stored 5 another meaning.
    enum Source : int {
        SOURCE_TEXTURE,
        SOURCE_SCREEN,
        SOURCE_2D_TEXTURE,
        SOURCE_2D_NORMAL,
        SOURCE_DEPTH,
        SOURCE_PORT,
    };
    enum TextureType : int {
        TYPE_DATA,
        TYPE_COLOR,
        TYPE_NORMALMAP,
    };
    // Has to equal the number of enumerators: values 0 to 5 make 6. If a source is added and this
    // stays at 6, the setter refuses the new value 6; if it is raised too far, an integer without
    // an enumerator gets through.
    static constexpr int SOURCE_COUNT = 6;
    static constexpr int TEXTURE_TYPE_COUNT = 3;

private:
    // Starts empty while the source starts as SOURCE_TEXTURE, so a new node samples its own
    // sampler before a texture has been chosen. An empty reference is an ordinary state that
    // readers of this field have to handle.
    Ref<Texture> texture;
    // Decides more than where the colour comes from. The node's own sampler goes with the held
    // texture, and so does the form of the output declarations, so a new source needs an answer
    // for both.
    Source source = SOURCE_TEXTURE;
    TextureType texture_type = TYPE_DATA;

protected:
    static void _bind_methods();

public:
    // Only the held texture declares its outputs in its own statements; the other sources
    // assign outputs the generator declared beforehand.
    void set_source(Source p_source);
    Source get_source() const { return source; }
    void set_texture(Ref<Texture> p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_texture_type(TextureType p_type);
    TextureType get_texture_type() const { return texture_type; }

    String get_caption() const override { return "Texture"; }
    // The count stays at three whichever source is set, so changing the source does not renumber
    // the ports, and connections stored by port number still point at the same input.
    int get_input_port_count() const override { return 3; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    String get_input_port_default_hint(int p_port) const override;
    int get_output_port_count() const override { return 2; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    // Returns a list keyed by sampler name, which is why it needs the shader function and the id:
    // node 7 in the fragment function reports under "tex_frg_7". If this name and the declared one
    // differ, the texture never reaches the sampler.
    Vector<DefaultTextureParam> get_default_texture_parameters(VisualShader::Type p_type, int p_id) const override;
    // The function tag and the id both go into the sampler name. Id 7 in the vertex function and
    // id 7 in the fragment function then give "tex_vtx_7" and "tex_frg_7", which can stand side by
    // side in one shader; with the id alone they would be declared twice.
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Follows the shape of the Texture node, but its enumerations are types of their own with their
// own numbers: SOURCE_PORT is 1 here and 5 in VisualShaderNodeTexture. A stored source integer
// therefore cannot be carried from one class to the other.
class VisualShaderNodeCubeMap : public VisualShaderNode {
    VXCLASS(VisualShaderNodeCubeMap, VisualShaderNode);

public:
    enum Source : int {
        SOURCE_TEXTURE,
        SOURCE_PORT,
    };
    enum TextureType : int {
        TYPE_DATA,
        TYPE_COLOR,
        TYPE_NORMALMAP,
    };
    // Accepts the integers 0 and 1. A 2, which is valid as SOURCE_2D_TEXTURE in the Texture node,
    // is refused here.
    static constexpr int SOURCE_COUNT = 2;
    static constexpr int TEXTURE_TYPE_COUNT = 3;

private:
    // Typed as CubeMap and not as Texture, so it cannot be handed over through the default-texture
    // entries as the Texture node does with its own reference.
    Ref<CubeMap> cube_map;
    Source source = SOURCE_TEXTURE;
    TextureType texture_type = TYPE_DATA;

protected:
    static void _bind_methods();

public:
    void set_source(Source p_source);
    Source get_source() const { return source; }
    void set_cube_map(Ref<CubeMap> p_cube_map);
    Ref<CubeMap> get_cube_map() const { return cube_map; }
    void set_texture_type(TextureType p_type);
    TextureType get_texture_type() const { return texture_type; }

    String get_caption() const override { return "CubeMap"; }
    int get_input_port_count() const override { return 3; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    String get_input_port_default_hint(int p_port) const override;
    int get_output_port_count() const override { return 2; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    // One entry under the sampler's name, always with an empty texture: a cube map is no
    // texture, so the entry clears any default the shader held under that name.
    Vector<DefaultTextureParam> get_default_texture_parameters(VisualShader::Type p_type, int p_id) const override;
    // Uses the "cube" prefix, so node 4 in the light function declares "cube_lgt_4". The prefix
    // keeps cube samplers apart from the "tex" ones even where function and id would match.
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    // Clears the inherited flag once, for both sources. The Texture node declares no constructor,
    // because there the form of the output declarations follows the chosen source.
    VisualShaderNodeCubeMap() { simple_decl = false; }
};

// Uniforms: a named shader parameter, declared in the global code (with the node's default when
// enabled) and copied into the outputs. The float setters ignore a value within the usual
// tolerance of the stored one; the vector and transform setters store and emit on every call.
// Every number setter refuses NaN and the infinities (reported, value kept).

class VisualShaderNodeScalarUniform : public VisualShaderNodeUniform {
    VXCLASS(VisualShaderNodeScalarUniform, VisualShaderNodeUniform);

public:
    // HINT_MAX is the bound itself, with the value 3, and not a usable hint. A hint added just
    // before it raises the bound automatically, unlike the separate *_COUNT constants, which have
    // to be edited by hand.
    enum Hint : int {
        HINT_NONE,
        HINT_RANGE,
        HINT_RANGE_STEP,
        HINT_MAX,
    };

private:
    Hint hint = HINT_NONE;
    // The range lives apart from the hint, so the numbers can be filled in before or after a hint
    // is chosen. The starting values describe 0 to 1 in steps of 0.1, which is eleven positions
    // counting both ends.
    float hint_range_min = 0.0f;
    float hint_range_max = 1.0f;
    float hint_range_step = 0.1f;
    // A separate flag is needed because 0.0 is a legitimate default: the number alone could not
    // tell a default of zero from no default at all.
    bool default_value_enabled = false;
    float default_value = 0.0f;

protected:
    static void _bind_methods();

public:
    // Refuses a value outside HINT_NONE..HINT_RANGE_STEP with an index report.
    void set_hint(Hint p_hint);
    Hint get_hint() const { return hint; }
    // Since a value within the tolerance is ignored, get_min can go on returning the older,
    // slightly different number after a call, and no "changed" follows. Callers should not wait
    // for the signal or compare the two exactly.
    void set_min(float p_value);
    float get_min() const { return hint_range_min; }
    void set_max(float p_value);
    float get_max() const { return hint_range_max; }
    void set_step(float p_value);
    float get_step() const { return hint_range_step; }
    void set_default_value_enabled(bool p_enabled);
    bool is_default_value_enabled() const { return default_value_enabled; }
    // The value is stored whether or not the default is enabled, but it takes part in the
    // declaration only while default_value_enabled is true.
    void set_default_value(float p_value);
    float get_default_value() const { return default_value; }

    String get_caption() const override { return "ScalarUniform"; }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    // An enabled default belongs to this declaration and not to the statements. The statements
    // merely copy the parameter, so a value supplied from outside replaces the default without new
    // shader text.
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Has the same two-part default as the scalar uniform but no hint, since a boolean has no range to
// describe.
class VisualShaderNodeBooleanUniform : public VisualShaderNodeUniform {
    VXCLASS(VisualShaderNodeBooleanUniform, VisualShaderNodeUniform);

    bool default_value_enabled = false;
    // Means something only together with the flag above. With the flag false and this true, the
    // uniform is still declared without a default.
    bool default_value = false;

protected:
    static void _bind_methods();

public:
    void set_default_value_enabled(bool p_enabled);
    bool is_default_value_enabled() const { return default_value_enabled; }
    void set_default_value(bool p_value);
    bool get_default_value() const { return default_value; }

    String get_caption() const override { return "BooleanUniform"; }
    PortType get_input_port_type(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Declared as a vec4 with the colour hint; given out as "color" (RGB) and "alpha".
class VisualShaderNodeColorUniform : public VisualShaderNodeUniform {
    VXCLASS(VisualShaderNodeColorUniform, VisualShaderNodeUniform);

    bool default_value_enabled = false;
    // Takes effect as soon as the default is enabled without a colour having been set: the
    // parameter then defaults to opaque white.
    Color default_value = Color(1, 1, 1, 1);

protected:
    static void _bind_methods();

public:
    void set_default_value_enabled(bool p_enabled);
    bool is_default_value_enabled() const { return default_value_enabled; }
    void set_default_value(const Color &p_value);
    Color get_default_value() const { return default_value; }

    String get_caption() const override { return "ColorUniform"; }
    PortType get_input_port_type(int p_port) const override;
    // Both outputs come from one declared parameter, so there is a single name to set from outside
    // even though a graph can use the RGB part and the alpha separately.
    int get_output_port_count() const override { return 2; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Its default setter stores and emits even for an identical vector, unlike the scalar uniform.
// Code that writes the same default repeatedly has to compare first if it wants to avoid the
// regeneration.
class VisualShaderNodeVec3Uniform : public VisualShaderNodeUniform {
    VXCLASS(VisualShaderNodeVec3Uniform, VisualShaderNodeUniform);

    bool default_value_enabled = false;
    // Left to the default constructor of Vector3, so enabling the default without setting one
    // declares whatever that constructor gives.
    Vector3 default_value;

protected:
    static void _bind_methods();

public:
    void set_default_value_enabled(bool p_enabled);
    bool is_default_value_enabled() const { return default_value_enabled; }
    void set_default_value(const Vector3 &p_value);
    Vector3 get_default_value() const { return default_value; }

    String get_caption() const override { return "VectorUniform"; }
    PortType get_input_port_type(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// The text holds at most the default matrix, while the matrix in use arrives as a parameter.
// Moving an object through this node therefore needs no new shader, which the transform constant
// would.
class VisualShaderNodeTransformUniform : public VisualShaderNodeUniform {
    VXCLASS(VisualShaderNodeTransformUniform, VisualShaderNodeUniform);

    bool default_value_enabled = false;
    // Identity makes a default that was enabled but never set a transform without effect.
    Transform default_value; // identity

protected:
    static void _bind_methods();

public:
    void set_default_value_enabled(bool p_enabled);
    bool is_default_value_enabled() const { return default_value_enabled; }
    void set_default_value(const Transform &p_value);
    Transform get_default_value() const { return default_value; }

    String get_caption() const override { return "TransformUniform"; }
    PortType get_input_port_type(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    Vector<StringName> get_editable_properties() const override;
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Texture uniforms: a sampler parameter named by the uniform name, which the sampler output hands
// on to the node connected to it. Statements are written only while "rgb" or "alpha" is used.
// A texture type or colour default outside its enumeration is refused (reported, value kept).

class VisualShaderNodeTextureUniform : public VisualShaderNodeUniform {
    VXCLASS(VisualShaderNodeTextureUniform, VisualShaderNodeUniform);

public:
    // Has one entry more than the texture types of the Texture and CubeMap nodes. The integer 3 is
    // TYPE_ANISO here and is refused by those two, while 0 to 2 carry the same names in all three.
    enum TextureType : int {
        TYPE_DATA,
        TYPE_COLOR,
        TYPE_NORMALMAP,
        TYPE_ANISO,
    };
    enum ColorDefault : int {
        COLOR_DEFAULT_WHITE,
        COLOR_DEFAULT_BLACK,
    };
    // The CubeMap and Triplanar uniforms inherit these bounds with the setters, so raising one for
    // a new type opens that type for both of them as well.
    static constexpr int TEXTURE_TYPE_COUNT = 4;
    static constexpr int COLOR_DEFAULT_COUNT = 2;

protected:
    // Protected, not private, because the two derived uniform classes write shader text of their
    // own and build on the same two settings and the same declaration ending.
    TextureType texture_type = TYPE_DATA;
    ColorDefault color_default = COLOR_DEFAULT_WHITE;

    // ": hint...;\n" or ";\n", by texture type and colour default.
    String _declaration_ending() const;
    static void _bind_methods();

public:
    void set_texture_type(TextureType p_type);
    TextureType get_texture_type() const { return texture_type; }
    void set_color_default(ColorDefault p_default);
    ColorDefault get_color_default() const { return color_default; }

    String get_caption() const override { return "TextureUniform"; }
    int get_input_port_count() const override { return 2; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    String get_input_port_default_hint(int p_port) const override;
    int get_output_port_count() const override { return 3; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    // With just the sampler output connected, the read can be left out because nobody uses its
    // result. The declaration from generate_global is still needed then, since the connected node
    // samples through the uniform's name.
    bool is_code_generated() const override;
    bool is_show_prop_names() const override { return false; }
    Vector<StringName> get_editable_properties() const override;
    // The triplanar node does not override this, so its sampler is declared by this same method; a
    // change here reaches both. The cube-map uniform has its own version because its sampler is of
    // another type.
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    // Also runs for the triplanar and cube-map uniforms, which declare no constructor, so both
    // start with the flag cleared.
    VisualShaderNodeTextureUniform() { simple_decl = false; }
};

// Blends three planar reads by the surface normal. The sampling function, its uniforms and
// varyings, and the vertex code that feeds them are written once per shader.
class VisualShaderNodeTextureUniformTriplanar : public VisualShaderNodeTextureUniform {
    VXCLASS(VisualShaderNodeTextureUniformTriplanar, VisualShaderNodeTextureUniform);

public:
    // Input and output counts, output types and names, the settings and the is_code_generated test
    // are all inherited. A port added to the parent would therefore appear here too, while the
    // input types, names and hints are answered by this class and would have to be extended
    // separately.
    String get_caption() const override { return "TextureUniformTriplanar"; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    String get_input_port_default_hint(int p_port) const override;
    // Text common to all triplanar nodes goes into the two shared generators and not into
    // generate_global, which writes a sampler for each node. With two triplanar nodes the shader
    // needs two samplers but one sampling function; a second definition of the function would not
    // compile.
    String generate_global_per_node(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    // Holds text for the body of a shader function, chosen by p_type. The fragment side reads
    // varyings, and a varying has no useful value until the vertex function has written it, so
    // that vertex code must be present whenever a triplanar node is in use.
    String generate_global_per_func(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    // Calls the shared sampling function and reads the shared varyings, so these statements depend
    // on both shared generators. Renaming the function, a uniform or a varying has to be done in
    // all three methods together.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Declares a cube-map sampler and only hands its name on.
class VisualShaderNodeCubeMapUniform : public VisualShaderNodeTextureUniform {
    VXCLASS(VisualShaderNodeCubeMapUniform, VisualShaderNodeTextureUniform);

public:
    String get_caption() const override { return "CubeMapUniform"; }
    // Replaces the parent's count of two. The parent's input types and names can still be asked
    // for, but no valid port number leads to them.
    int get_input_port_count() const override { return 0; }
    // The single port is the sampler, so unlike its parent this node offers no colour or alpha;
    // reading the cube map is left to the node connected to it.
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    // In GLSL-style languages a sampler cannot be assigned to a local variable. The output
    // therefore cannot be a copied value: the receiving node has to write the uniform's own name
    // into its texture call.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Enumerations nested in different classes are distinct types even when their names and values
// match, so each one used by a bound setter has its own line. The lines stand after the classes
// because the qualified names cannot be used before the enumerations are declared.
VARIANT_ENUM_CAST(VisualShaderNodeTexture::Source);
VARIANT_ENUM_CAST(VisualShaderNodeTexture::TextureType);
VARIANT_ENUM_CAST(VisualShaderNodeCubeMap::Source);
VARIANT_ENUM_CAST(VisualShaderNodeCubeMap::TextureType);
VARIANT_ENUM_CAST(VisualShaderNodeScalarUniform::Hint);
VARIANT_ENUM_CAST(VisualShaderNodeTextureUniform::TextureType);
VARIANT_ENUM_CAST(VisualShaderNodeTextureUniform::ColorDefault);

// ---- End of constants, uniforms and textures -------------------------------------------------


// ---- Operators, conditionals and comparisons, functions, vector math -------------------------
//
// Enumerated settings (operator, function, comparison type, condition) reach the setters from
// files and scripts as plain integers: a value outside its enumeration is refused with an error and
// the old one kept, so code generation never looks a text up outside its table. The *_COUNT
// constants are those bounds; they are not bound for scripts.

// -- Operators: two inputs, "a" and "b", combined into one output by the chosen operator.

class VisualShaderNodeScalarOp : public VisualShaderNode {
    VXCLASS(VisualShaderNodeScalarOp, VisualShaderNode);

public:
    // The integer is what gets stored, and it also selects the text to write, so the order here
    // and the order of the text table must stay the same. A new operator goes after OP_STEP, with
    // its text added at the same position and the count raised.
    enum Operator : int {
        OP_ADD,
        OP_SUB,
        OP_MUL,
        OP_DIV,
        OP_MOD,
        OP_POW,
        OP_MAX,
        OP_MIN,
        OP_ATAN2,
        OP_STEP,
    };
    // Values 0 to 9, so 10 is the first integer refused.
    static constexpr int OPERATOR_COUNT = 10;

private:
    // Private and changed through set_operator, so the range check there is what keeps the table
    // lookup in generate_code within bounds.
    Operator op = OP_ADD;

protected:
    static void _bind_methods();

public:
    void set_operator(Operator p_op);
    Operator get_operator() const { return op; }

    String get_caption() const override { return "ScalarOp"; }
    int get_input_port_count() const override { return 2; }
    // The parameter is unnamed because the answer does not depend on it. Port 5 is answered like
    // port 0, so the type cannot serve to test whether a port exists; get_input_port_count is the
    // bound.
    PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_output_port_name(int) const override { return "op"; }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeScalarOp();
};

// Adds OP_CROSS and OP_REFLECT, which have no scalar form. Input order matters: the cross product
// of (1, 0, 0) and (0, 1, 0) is (0, 0, 1), and with the inputs exchanged it is (0, 0, -1).
class VisualShaderNodeVectorOp : public VisualShaderNode {
    VXCLASS(VisualShaderNodeVectorOp, VisualShaderNode);

public:
    // Matches the scalar operators up to OP_MIN (7) and then differs: 8 is OP_CROSS here but
    // OP_ATAN2 in VisualShaderNodeScalarOp. Converting a stored operator between the two nodes has
    // to go by name.
    enum Operator : int {
        OP_ADD,
        OP_SUB,
        OP_MUL,
        OP_DIV,
        OP_MOD,
        OP_POW,
        OP_MAX,
        OP_MIN,
        OP_CROSS,
        OP_ATAN2,
        OP_REFLECT,
        OP_STEP,
    };
    static constexpr int OPERATOR_COUNT = 12;

private:
    Operator op = OP_ADD;

protected:
    static void _bind_methods();

public:
    void set_operator(Operator p_op);
    Operator get_operator() const { return op; }

    String get_caption() const override { return "VectorOp"; }
    int get_input_port_count() const override { return 2; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return "op"; }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeVectorOp();
};

// Colour blend modes. Overlay, soft light and hard light write the output one component at a time,
// so for them the output is declared before the node's code.
class VisualShaderNodeColorOp : public VisualShaderNode {
    VXCLASS(VisualShaderNodeColorOp, VisualShaderNode);

public:
    // A declaration such as "vec3 name.r = ..." is not valid in a GLSL-style language, which is
    // why the modes that write one component at a time need the variable to exist already. A new
    // mode of that kind has to join the same group.
    enum Operator : int {
        OP_SCREEN,
        OP_DIFFERENCE,
        OP_DARKEN,
        OP_LIGHTEN,
        OP_OVERLAY,
        OP_DODGE,
        OP_BURN,
        OP_SOFT_LIGHT,
        OP_HARD_LIGHT,
    };
    static constexpr int OPERATOR_COUNT = 9;

private:
    // OP_SCREEN is not one of the component-wise modes, so a new node starts with the plain form
    // of output declaration.
    Operator op = OP_SCREEN;

protected:
    static void _bind_methods();

public:
    // The operator settles the form of the output declaration as well as the formula. Going from
    // OP_SCREEN to OP_OVERLAY or back has to switch both, or the output ends up declared twice or
    // not at all.
    void set_operator(Operator p_op);
    Operator get_operator() const { return op; }

    String get_caption() const override { return "ColorOp"; }
    int get_input_port_count() const override { return 2; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return "op"; }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeColorOp();
};

// Both orders are offered because matrix multiplication is not commutative, so choosing the other
// operator saves exchanging the two connections.
class VisualShaderNodeTransformMult : public VisualShaderNode {
    VXCLASS(VisualShaderNodeTransformMult, VisualShaderNode);

public:
    // With A moving by (1, 0, 0), B scaling by 2 and column vectors, A times B takes the origin to
    // (1, 0, 0), since the scale acts first. B times A takes it to (2, 0, 0), because the move is
    // then scaled.
    enum Operator : int {
        OP_AxB,
        OP_BxA,
        OP_AxB_COMP,
        OP_BxA_COMP,
    };
    static constexpr int OPERATOR_COUNT = 4;

private:
    Operator op = OP_AxB;

protected:
    static void _bind_methods();

public:
    void set_operator(Operator p_op);
    Operator get_operator() const { return op; }

    String get_caption() const override { return "TransformMult"; }
    int get_input_port_count() const override { return 2; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_TRANSFORM; }
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_TRANSFORM; }
    String get_output_port_name(int) const override { return "mult"; }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeTransformMult();
};

// Transform "a" times vector "b": the vector widened with 1.0 (a point) or, in the 3x3 forms, 0.0.
class VisualShaderNodeTransformVecMult : public VisualShaderNode {
    VXCLASS(VisualShaderNodeTransformVecMult, VisualShaderNode);

public:
    // The fourth component decides whether translation counts. For an identity basis with
    // translation (10, 0, 0) and the vector (1, 2, 3), OP_AxB gives (11, 2, 3) and OP_3x3_AxB
    // gives (1, 2, 3). Positions want the first form, directions the second.
    enum Operator : int {
        OP_AxB,
        OP_BxA,
        OP_3x3_AxB,
        OP_3x3_BxA,
    };
    static constexpr int OPERATOR_COUNT = 4;

private:
    Operator op = OP_AxB;

protected:
    static void _bind_methods();

public:
    void set_operator(Operator p_op);
    Operator get_operator() const { return op; }

    String get_caption() const override { return "TransformVectorMult"; }
    int get_input_port_count() const override { return 2; }
    // Port 0 is the transform, and any other number is answered as a vector, including numbers
    // beyond the two real ports.
    PortType get_input_port_type(int p_port) const override {
        return p_port == 0 ? PORT_TYPE_TRANSFORM : PORT_TYPE_VECTOR;
    }
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeTransformVecMult();
};

// -- Conditionals and comparisons -------------------------------------------------------------------

// Picks "a == b" (within the tolerance), "a < b" or "a > b"; the output is assigned in branches.
class VisualShaderNodeIf : public VisualShaderNode {
    VXCLASS(VisualShaderNodeIf, VisualShaderNode);

public:
    String get_caption() const override { return "If"; }
    // Three ports feed the test ("a", "b" and the tolerance) and three carry the candidates. With
    // a = 1.0 and b = 1.05, a tolerance of 0.1 picks the "a == b" input, while a tolerance of 0.01
    // picks "a < b".
    int get_input_port_count() const override { return 6; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return "result"; }
    // A variable declared inside a branch ends at its closing brace, so p_output_vars[0] has to
    // name a variable that is already declared outside the branches; otherwise later nodes could
    // not read it.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeIf();
};

// Picks "true" or "false" by a boolean; the output is assigned in branches.
class VisualShaderNodeSwitch : public VisualShaderNode {
    VXCLASS(VisualShaderNodeSwitch, VisualShaderNode);

public:
    String get_caption() const override { return "VectorSwitch"; }
    int get_input_port_count() const override { return 3; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return "result"; }
    // The scalar switch inherits this method unchanged, so the same statements must also suit
    // scalars. They may assign the output by name but must not spell out a vector type.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeSwitch();
};

// Changes the port types and the caption, and takes the port counts, the port names and the
// generated branches from the vector switch. A port added or reordered there has to be matched in
// the type method here.
class VisualShaderNodeScalarSwitch : public VisualShaderNodeSwitch {
    VXCLASS(VisualShaderNodeScalarSwitch, VisualShaderNodeSwitch);

public:
    String get_caption() const override { return "ScalarSwitch"; }
    PortType get_input_port_type(int p_port) const override;
    PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }

    // The constructor of VisualShaderNodeSwitch has already run when this body starts, so anything
    // it set up for vector ports has to be replaced here to fit scalars.
    VisualShaderNodeScalarSwitch();
};

// Fresnel term of a normal and a view vector (the built-ins when unconnected). An unconnected
// "invert" gets no variable: the node reads its stored default and picks the form itself.
class VisualShaderNodeFresnel : public VisualShaderNode {
    VXCLASS(VisualShaderNodeFresnel, VisualShaderNode);

public:
    String get_caption() const override { return "Fresnel"; }
    int get_input_port_count() const override { return 4; }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_output_port_name(int) const override { return "result"; }
    // Supplies the built-in names that stand in for an unconnected normal or view port, so the
    // node gives a usable result without those two connections.
    String get_input_port_default_hint(int p_port) const override;
    // The 2 is the port number of "invert". With nothing connected to it, p_input_vars[2] names no
    // variable and must not be pasted into the text. If the ports are reordered, this number has
    // to move with them.
    bool is_generate_input_var(int p_port) const override { return p_port != 2; }
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeFresnel();
};

// Tests a scalar for infinity or not-a-number.
class VisualShaderNodeIs : public VisualShaderNode {
    VXCLASS(VisualShaderNodeIs, VisualShaderNode);

public:
    // The two tests do not overlap: 1.0 / 0.0 is an infinity but a number, and 0.0 / 0.0 is
    // not-a-number but no infinity. Catching both takes two nodes.
    enum Function : int {
        FUNC_IS_INF,
        FUNC_IS_NAN,
    };
    static constexpr int FUNCTION_COUNT = 2;

private:
    Function func = FUNC_IS_INF;

protected:
    static void _bind_methods();

public:
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "Is"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_BOOLEAN; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeIs();
};

// Compares two scalars, vectors, booleans or transforms. Scalar equality tests have a third input,
// the tolerance; the vector form reduces its component tests with all() or any() in a block.
class VisualShaderNodeCompare : public VisualShaderNode {
    VXCLASS(VisualShaderNodeCompare, VisualShaderNode);

public:
    // The type reaches beyond the text: it sets the type of the first two inputs and, together
    // with the function, whether a third input exists.
    enum ComparisonType : int {
        CTYPE_SCALAR,
        CTYPE_VECTOR,
        CTYPE_BOOLEAN,
        CTYPE_TRANSFORM,
    };
    static constexpr int COMPARISON_TYPE_COUNT = 4;

    // For vectors the test runs on each component before the reduction, so FUNC_NOT_EQUAL is not
    // simply the opposite of FUNC_EQUAL. Comparing (1, 2, 3) with (1, 2, 4) under COND_ALL gives
    // false for both functions, as two components match and one differs.
    enum Function : int {
        FUNC_EQUAL,
        FUNC_NOT_EQUAL,
        FUNC_GREATER_THAN,
        FUNC_GREATER_THAN_EQUAL,
        FUNC_LESS_THAN,
        FUNC_LESS_THAN_EQUAL,
    };
    static constexpr int FUNCTION_COUNT = 6;

    // Comparing (1, 2, 3) with (1, 2, 4) for equality gives the component results true, true,
    // false: COND_ALL makes that false and COND_ANY makes it true.
    enum Condition : int {
        COND_ALL,
        COND_ANY,
    };
    static constexpr int CONDITION_COUNT = 2;

private:
    // Changing the type can lose a default value. A scalar default of 2.0 on input 0 becomes a
    // zero vector when the type turns to vector, and turning back to scalar gives 0.0, not 2.0.
    ComparisonType ctype = CTYPE_SCALAR;
    Function func = FUNC_EQUAL;
    // Matters for the vector type, where three component results have to become one boolean; the
    // scalar and boolean types have a single result to begin with.
    Condition condition = COND_ALL;

protected:
    static void _bind_methods();

public:
    // Also gives inputs 0 and 1 the zero of the new type, unless their default already has that type.
    void set_comparison_type(ComparisonType p_type);
    ComparisonType get_comparison_type() const { return ctype; }
    void set_function(Function p_func);
    Function get_function() const { return func; }
    void set_condition(Condition p_condition);
    Condition get_condition() const { return condition; }

    String get_caption() const override { return "Compare"; }
    // Depends on both type and function. CTYPE_SCALAR with FUNC_EQUAL or FUNC_NOT_EQUAL gives
    // three inputs; CTYPE_SCALAR with FUNC_LESS_THAN, or CTYPE_VECTOR with FUNC_EQUAL, gives two.
    // A change of either setting can therefore add or remove the tolerance port.
    int get_input_port_count() const override;
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_BOOLEAN; }
    String get_output_port_name(int p_port) const override { return p_port == 0 ? "result" : ""; }
    Vector<StringName> get_editable_properties() const override;
    // Empty for every setting, so the node shows no warning whichever type and function are
    // combined.
    String get_warning(Shader::Mode, VisualShader::Type) const override { return String(); }
    // Has to use the third input name just when get_input_port_count reports three, since
    // p_input_vars otherwise has no entry for it. In the vector form the braces keep the local
    // name from clashing when several compare nodes land in one shader function.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeCompare();
};

// -- Functions: one input, one output, the function chosen by "function". -------------------------

class VisualShaderNodeScalarFunc : public VisualShaderNode {
    VXCLASS(VisualShaderNodeScalarFunc, VisualShaderNode);

public:
    // The numbers follow this order and not the alphabet, and they differ from those of the vector
    // functions: FUNC_SIN is 0 here and 28 there. Additions go after FUNC_ONEMINUS so that stored
    // values keep their meaning.
    enum Function : int {
        FUNC_SIN,
        FUNC_COS,
        FUNC_TAN,
        FUNC_ASIN,
        FUNC_ACOS,
        FUNC_ATAN,
        FUNC_SINH,
        FUNC_COSH,
        FUNC_TANH,
        FUNC_LOG,
        FUNC_EXP,
        FUNC_SQRT,
        FUNC_ABS,
        FUNC_SIGN,
        FUNC_FLOOR,
        FUNC_ROUND,
        FUNC_CEIL,
        FUNC_FRAC,
        FUNC_SATURATE,
        FUNC_NEGATE,
        FUNC_ACOSH,
        FUNC_ASINH,
        FUNC_ATANH,
        FUNC_DEGREES,
        FUNC_EXP2,
        FUNC_INVERSE_SQRT,
        FUNC_LOG2,
        FUNC_RADIANS,
        FUNC_RECIPROCAL,
        FUNC_ROUNDEVEN,
        FUNC_TRUNC,
        FUNC_ONEMINUS,
    };
    // Values run from 0 to 31. The list is long enough for the count to be overlooked when a
    // function is added, and the setter would then refuse the new one.
    static constexpr int FUNCTION_COUNT = 32;

private:
    // The default is FUNC_SIGN, the value 13, and not the first enumerator. A stored 0 therefore
    // means FUNC_SIN and must not be taken for an unset value.
    Function func = FUNC_SIGN;

protected:
    static void _bind_methods();

public:
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "ScalarFunc"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeScalarFunc();
};

// The two colour-space conversions are blocks with locals; they run with the output declared first.
class VisualShaderNodeVectorFunc : public VisualShaderNode {
    VXCLASS(VisualShaderNodeVectorFunc, VisualShaderNode);

public:
    // FUNC_RGB2HSV (4) and FUNC_HSV2RGB (5) are the two written as blocks. Their locals are
    // confined to the braces so that two such nodes can stand in one shader function, and for the
    // same reason the output must be declared outside the braces to outlive them.
    enum Function : int {
        FUNC_NORMALIZE,
        FUNC_SATURATE,
        FUNC_NEGATE,
        FUNC_RECIPROCAL,
        FUNC_RGB2HSV,
        FUNC_HSV2RGB,
        FUNC_ABS,
        FUNC_ACOS,
        FUNC_ACOSH,
        FUNC_ASIN,
        FUNC_ASINH,
        FUNC_ATAN,
        FUNC_ATANH,
        FUNC_CEIL,
        FUNC_COS,
        FUNC_COSH,
        FUNC_DEGREES,
        FUNC_EXP,
        FUNC_EXP2,
        FUNC_FLOOR,
        FUNC_FRAC,
        FUNC_INVERSE_SQRT,
        FUNC_LOG,
        FUNC_LOG2,
        FUNC_RADIANS,
        FUNC_ROUND,
        FUNC_ROUNDEVEN,
        FUNC_SIGN,
        FUNC_SIN,
        FUNC_SINH,
        FUNC_SQRT,
        FUNC_TAN,
        FUNC_TANH,
        FUNC_TRUNC,
        FUNC_ONEMINUS,
    };
    static constexpr int FUNCTION_COUNT = 35;

private:
    Function func = FUNC_NORMALIZE;

protected:
    static void _bind_methods();

public:
    // Besides the text, the choice settles the form of the output declaration: FUNC_ABS can be
    // written as one expression, while FUNC_RGB2HSV needs its output declared beforehand. A new
    // block-style function has to be treated like the two conversions.
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "VectorFunc"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeVectorFunc();
};

// Colour filters, both blocks with locals: the output is always declared before the node's code.
class VisualShaderNodeColorFunc : public VisualShaderNode {
    VXCLASS(VisualShaderNodeColorFunc, VisualShaderNode);

public:
    // Both functions have the same block form, so the way the output is declared does not depend
    // on the function, unlike in VisualShaderNodeVectorFunc. A filter written as a single
    // expression would change that.
    enum Function : int {
        FUNC_GRAYSCALE,
        FUNC_SEPIA,
    };
    static constexpr int FUNCTION_COUNT = 2;

private:
    Function func = FUNC_GRAYSCALE;

protected:
    static void _bind_methods();

public:
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "ColorFunc"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeColorFunc();
};

// Takes and gives a transform, so it can sit between two transform nodes without conversion. For a
// pure rotation both functions give the same matrix; with scale or translation they differ.
class VisualShaderNodeTransformFunc : public VisualShaderNode {
    VXCLASS(VisualShaderNodeTransformFunc, VisualShaderNode);

public:
    // A matrix with determinant zero, such as one that scales an axis by 0, has no inverse, so
    // FUNC_INVERSE gives no meaningful result for it. FUNC_TRANSPOSE works for any matrix.
    enum Function : int {
        FUNC_INVERSE,
        FUNC_TRANSPOSE,
    };
    static constexpr int FUNCTION_COUNT = 2;

private:
    Function func = FUNC_INVERSE;

protected:
    static void _bind_methods();

public:
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "TransformFunc"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_TRANSFORM; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_TRANSFORM; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeTransformFunc();
};

// Screen-space derivatives; nothing restricts them to the fragment function.
class VisualShaderNodeScalarDerivativeFunc : public VisualShaderNode {
    VXCLASS(VisualShaderNodeScalarDerivativeFunc, VisualShaderNode);

public:
    // The vector derivative node uses the same three names in the same order, so here a stored
    // integer does mean the same in both classes: 0 sum, 1 x, 2 y.
    enum Function : int {
        FUNC_SUM,
        FUNC_X,
        FUNC_Y,
    };
    static constexpr int FUNCTION_COUNT = 3;

private:
    // Starts at FUNC_SUM, which takes both screen directions into account, where FUNC_X and FUNC_Y
    // look at one each.
    Function func = FUNC_SUM;

protected:
    static void _bind_methods();

public:
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "ScalarDerivativeFunc"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_SCALAR; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeScalarDerivativeFunc();
};

// A class of its own, not a setting of the scalar one, so its port types are fixed and a change of
// function never makes a connection invalid.
class VisualShaderNodeVectorDerivativeFunc : public VisualShaderNode {
    VXCLASS(VisualShaderNodeVectorDerivativeFunc, VisualShaderNode);

public:
    enum Function : int {
        FUNC_SUM,
        FUNC_X,
        FUNC_Y,
    };
    static constexpr int FUNCTION_COUNT = 3;

private:
    Function func = FUNC_SUM;

protected:
    static void _bind_methods();

public:
    void set_function(Function p_func);
    Function get_function() const { return func; }

    String get_caption() const override { return "VectorDerivativeFunc"; }
    int get_input_port_count() const override { return 1; }
    PortType get_input_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_input_port_name(int) const override { return String(); }
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int) const override { return PORT_TYPE_VECTOR; }
    String get_output_port_name(int) const override { return String(); }
    Vector<StringName> get_editable_properties() const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    VisualShaderNodeVectorDerivativeFunc();
};

// -- Vector math: settings-free nodes, each one built-in call of the shading language. -------------
//
// Port types and names answer every port number: classes with one input type answer it for all,
// and names outside a class's ports are empty unless a family's rule names them ("b", "weight",
// "z", "origin").

#define VXSHADER_MATH_NODE(m_class)                                                                                     \
    class m_class : public VisualShaderNode {                                                                          \
        VXCLASS(m_class, VisualShaderNode);                                                                            \
                                                                                                                       \
    public:                                                                                                            \
        String get_caption() const override;                                                                           \
        int get_input_port_count() const override;                                                                     \
        PortType get_input_port_type(int p_port) const override;                                                       \
        String get_input_port_name(int p_port) const override;                                                         \
        int get_output_port_count() const override;                                                                    \
        PortType get_output_port_type(int p_port) const override;                                                      \
        String get_output_port_name(int p_port) const override;                                                        \
        String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,    \
                             const String *p_output_vars, bool p_for_preview = false) const override;                  \
                                                                                                                       \
        m_class();                                                                                                     \
    }

// The macro yields declarations only, so each class named here needs nine definitions: eight
// overrides and the constructor. There is no _bind_methods, setter or property list among them,
// because these nodes have nothing to store. The macro ends at the closing brace of the class, and
// the semicolon on each of these lines completes it.
VXSHADER_MATH_NODE(VisualShaderNodeDotProduct);
VXSHADER_MATH_NODE(VisualShaderNodeVectorLen);
VXSHADER_MATH_NODE(VisualShaderNodeDeterminant);
VXSHADER_MATH_NODE(VisualShaderNodeScalarClamp);
// Scalar and vector variants are separate classes, so the port types of a class never change.
// VisualShaderNodeCompare, which has a type setting, must adjust its input defaults instead.
VXSHADER_MATH_NODE(VisualShaderNodeVectorClamp);
VXSHADER_MATH_NODE(VisualShaderNodeFaceForward);
VXSHADER_MATH_NODE(VisualShaderNodeOuterProduct);
VXSHADER_MATH_NODE(VisualShaderNodeVectorScalarStep);
// Rises smoothly between two edges: with edges 0 and 1, an input of 0.25 gives 0.25 * 0.25 * (3 -
// 2 * 0.25) = 0.15625. The shading language leaves the result undefined when the lower edge is not
// below the upper one.
VXSHADER_MATH_NODE(VisualShaderNodeScalarSmoothStep);
VXSHADER_MATH_NODE(VisualShaderNodeVectorSmoothStep);
VXSHADER_MATH_NODE(VisualShaderNodeVectorScalarSmoothStep);
VXSHADER_MATH_NODE(VisualShaderNodeVectorDistance);
VXSHADER_MATH_NODE(VisualShaderNodeVectorRefract);
VXSHADER_MATH_NODE(VisualShaderNodeScalarInterp);
VXSHADER_MATH_NODE(VisualShaderNodeVectorInterp);
VXSHADER_MATH_NODE(VisualShaderNodeVectorScalarMix);
VXSHADER_MATH_NODE(VisualShaderNodeVectorCompose);
VXSHADER_MATH_NODE(VisualShaderNodeTransformCompose);
// Splitting a value needs several outputs, which is why the macro declares the output count, types
// and names as methods for each class to define and does not fix them at a single "result".
VXSHADER_MATH_NODE(VisualShaderNodeVectorDecompose);
VXSHADER_MATH_NODE(VisualShaderNodeTransformDecompose);

#undef VXSHADER_MATH_NODE

// The setters of these enumerations are bound like those of the texture section, so a new
// enumerated setting needs a line here as well. The math nodes above have none, having no
// settings.
VARIANT_ENUM_CAST(VisualShaderNodeScalarOp::Operator);
VARIANT_ENUM_CAST(VisualShaderNodeVectorOp::Operator);
VARIANT_ENUM_CAST(VisualShaderNodeColorOp::Operator);
VARIANT_ENUM_CAST(VisualShaderNodeTransformMult::Operator);
VARIANT_ENUM_CAST(VisualShaderNodeTransformVecMult::Operator);
VARIANT_ENUM_CAST(VisualShaderNodeIs::Function);
VARIANT_ENUM_CAST(VisualShaderNodeCompare::ComparisonType);
VARIANT_ENUM_CAST(VisualShaderNodeCompare::Function);
VARIANT_ENUM_CAST(VisualShaderNodeCompare::Condition);
VARIANT_ENUM_CAST(VisualShaderNodeScalarFunc::Function);
VARIANT_ENUM_CAST(VisualShaderNodeVectorFunc::Function);
VARIANT_ENUM_CAST(VisualShaderNodeColorFunc::Function);
VARIANT_ENUM_CAST(VisualShaderNodeTransformFunc::Function);
VARIANT_ENUM_CAST(VisualShaderNodeScalarDerivativeFunc::Function);
VARIANT_ENUM_CAST(VisualShaderNodeVectorDerivativeFunc::Function);

// ---- End of operators and math ---------------------------------------------------------------

#endif // VEXEL_VISUAL_SHADER_NODES_H
