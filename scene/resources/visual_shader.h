#ifndef VEXEL_VISUAL_SHADER_H
#define VEXEL_VISUAL_SHADER_H

// VisualShader: a shader whose text is generated from three node graphs (vertex, fragment, light).
// Each graph holds its nodes by id (0 is the output node, present from construction; 1 is
// reserved) and its connections in insertion order. Every change that affects the text marks the
// shader dirty and queues one deferred regeneration, so a batch of edits between two flushes of
// the deferred-call queue costs one generation; get_code and get_rid generate at once when dirty.
//
// The graph is stored as dynamic properties ("nodes/<type>/<id>/node", ".../position",
// "nodes/<type>/connections", "modes/<enum>", "flags/<flag>"), listed so that a type's nodes come
// before the connections that name them. Main thread only.

#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"

class VisualShaderNode;
class VisualShaderNodeUniform;
class VisualShaderNodeUniformRef;

class VisualShader : public Shader {
    VXCLASS(VisualShader, Shader);

public:
    enum Type : int {
        TYPE_VERTEX,
        TYPE_FRAGMENT,
        TYPE_LIGHT,
        TYPE_MAX,
    };

    enum {
        NODE_ID_INVALID = -1,
        NODE_ID_OUTPUT = 0,
    };

    struct Connection {
        int from_node = 0;
        int from_port = 0;
        int to_node = 0;
        int to_port = 0;
        bool operator==(const Connection &p_other) const {
            return from_node == p_other.from_node && from_port == p_other.from_port && to_node == p_other.to_node &&
                   to_port == p_other.to_port;
        }
    };

private:
    struct Node {
        Ref<VisualShaderNode> node;
        Vector2 position;
    };

    struct Graph {
        Map<int, Node> nodes;
        List<Connection> connections;
    };

    Graph graph[TYPE_MAX];
    Shader::Mode shader_mode = MODE_SPATIAL;
    Vector2 graph_offset;
    HashMap<String, int> modes;
    Set<StringName> flags;
    // Every node object the graphs hold, once: its "changed" link to this shader is made once, so
    // one object in two entries would stop regenerating the text when either entry goes.
    Set<const VisualShaderNode *> held_nodes;
    mutable String previous_code;
    mutable bool dirty = false;

    // Erases the record, undoing the connection bookkeeping of both ends.
    void _erase_connection(Graph *p_graph, List<Connection>::Element *p_connection);
    void _add_connection(Graph *p_graph, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    // Records an added uniform in the uniform registry (and updates this shader's references to
    // it), or resolves an added uniform reference again.
    void _track_uniforms(const Ref<VisualShaderNode> &p_node);

    struct Writer; // one run of the generator
    friend struct Writer;

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    static const char *get_type_name(Type p_type);
    // The render-mode names the shading language accepts for a mode, in its order.
    static const Vector<String> &get_render_modes(Shader::Mode p_mode);
    static bool is_port_types_compatible(int p_a, int p_b);

    void set_mode(Shader::Mode p_mode);
    Mode get_mode() const override { return shader_mode; }
    bool is_text_shader() const override { return false; }

    // Refuses (reported, no change) a null node, an id below 2, a used id and a node object that
    // some graph of this shader already holds.
    void add_node(Type p_type, const Ref<VisualShaderNode> &p_node, const Vector2 &p_position, int p_id);
    Ref<VisualShaderNode> get_node(Type p_type, int p_id) const;
    void set_node_position(Type p_type, int p_id, const Vector2 &p_position);
    Vector2 get_node_position(Type p_type, int p_id) const;
    Vector<int> get_node_list(Type p_type) const;
    int get_valid_node_id(Type p_type) const;
    void remove_node(Type p_type, int p_id);

    // Also bound as "can_connect_nodes": true when the very connection exists.
    bool is_node_connection(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;
    Error connect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void disconnect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void connect_nodes_forced(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void get_node_connections(Type p_type, List<Connection> *r_connections) const;
    Array _get_node_connections(Type p_type) const;

    void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
    Vector2 get_graph_offset() const { return graph_offset; }

    void _queue_update();
    // A graph whose output is reached through a cycle has no valid text: the generation reports
    // it and the shader keeps the code it had.
    void _update_shader() const override;
    void _input_type_changed(Type p_type, int p_id);
    // p_name cut to a valid identifier (the node's caption when nothing is left), made unique
    // among the graphs' other uniforms by a number suffix.
    String validate_uniform_name(const String &p_name, const Ref<VisualShaderNodeUniform> &p_uniform) const;

    bool is_dirty() const { return dirty; }

    VisualShader();
};

VARIANT_ENUM_CAST(VisualShader::Type);

// -- Nodes ------------------------------------------------------------------------------------------

class VisualShaderNode : public Resource {
    VXCLASS(VisualShaderNode, Resource);

public:
    enum PortType : int {
        PORT_TYPE_SCALAR,
        PORT_TYPE_VECTOR,
        PORT_TYPE_BOOLEAN,
        PORT_TYPE_TRANSFORM,
        PORT_TYPE_SAMPLER,
        PORT_TYPE_MAX,
    };

private:
    int port_preview = -1;                 // -1: no port previewed; never checked against the count
    Map<int, Variant> default_input_values; // absent port: no default
    Map<int, bool> connected_input_ports;
    Map<int, int> connected_output_ports;   // connections leaving each port, kept by the graph

protected:
    // The writer hands the node output names that carry their declaration; cleared by nodes that
    // assign their outputs inside a block, so the writer declares them beforehand.
    bool simple_decl = true;
    static void _bind_methods();

public:
    // The shading language has no literal for NaN or an infinity, so every number a node writes
    // into the text must be finite: setters refuse other values with this report. True for a
    // value without numbers; reals are tested at the single precision they are written with.
    static bool is_finite_literal(const Variant &p_value);
    static constexpr const char *NON_FINITE_REFUSED =
        "The shading language has no literal for NaN or infinity; the value is refused.";

    virtual String get_caption() const { return String(); }

    virtual int get_input_port_count() const { return 0; }
    virtual PortType get_input_port_type(int p_port) const;
    virtual String get_input_port_name(int p_port) const;
    // Stores the value (any port, any type) and emits "changed"; a value with a non-finite number
    // is refused.
    virtual void set_input_port_default_value(int p_port, const Variant &p_value);
    Variant get_input_port_default_value(int p_port) const; // nil when none is stored
    // Port, value, port, value...: an empty or odd-sized array stores nothing; a pair whose value
    // has a non-finite number is skipped with a report; "changed" once.
    virtual void set_default_input_values(const Array &p_values);
    Array get_default_input_values() const;

    virtual int get_output_port_count() const { return 0; }
    virtual PortType get_output_port_type(int p_port) const;
    virtual String get_output_port_name(int p_port) const;

    // Editor answers; this build has no editor, the base answers are all that is fixed.
    virtual String get_input_port_default_hint(int p_port) const;
    virtual bool is_port_separator(int p_index) const;

    virtual bool is_generate_input_var(int p_port) const;
    virtual bool is_code_generated() const { return true; }
    virtual bool is_show_prop_names() const;
    virtual Vector<StringName> get_editable_properties() const;

    struct DefaultTextureParam {
        StringName name;
        Ref<Texture> param;
    };
    // Textures the shader takes as the defaults of its sampler parameters.
    virtual Vector<DefaultTextureParam> get_default_texture_parameters(VisualShader::Type p_type, int p_id) const;

    void set_output_port_for_preview(int p_index) { port_preview = p_index; }
    int get_output_port_for_preview() const { return port_preview; }

    bool is_output_port_connected(int p_port) const;
    void set_output_port_connected(int p_port, bool p_connected);
    bool is_input_port_connected(int p_port) const;
    void set_input_port_connected(int p_port, bool p_connected);
    bool is_simple_decl() const { return simple_decl; }

    virtual String generate_global(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const;
    virtual String generate_global_per_node(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const;
    virtual String generate_global_per_func(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const;
    // p_input_vars and p_output_vars hold one string per port.
    virtual String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id,
                                 const String *p_input_vars, const String *p_output_vars,
                                 bool p_for_preview = false) const;
    virtual String get_warning(Shader::Mode p_mode, VisualShader::Type p_type) const;
};

VARIANT_ENUM_CAST(VisualShaderNode::PortType);

// The node at id 0 of every graph: one input port per built-in the function writes.
class VisualShaderNodeOutput : public VisualShaderNode {
    VXCLASS(VisualShaderNodeOutput, VisualShaderNode);

public:
    struct Port {
        Shader::Mode mode;
        VisualShader::Type shader_type;
        PortType type;
        const char *name;
        const char *string; // the built-in; "NAME:swizzle" writes through a swizzle
    };
    static const Port ports[];

private:
    VisualShader::Type shader_type = VisualShader::TYPE_VERTEX;
    Shader::Mode shader_mode = Shader::MODE_SPATIAL;
    const Port *_port(int p_port) const;

public:
    void set_shader_type(VisualShader::Type p_type) { shader_type = p_type; }
    VisualShader::Type get_shader_type() const { return shader_type; }
    void set_shader_mode(Shader::Mode p_mode) { shader_mode = p_mode; }
    Shader::Mode get_shader_mode() const { return shader_mode; }

    String get_caption() const override { return "Output"; }
    int get_input_port_count() const override;
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    bool is_port_separator(int p_index) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// Reads a built-in of the function (by its input name) through its single output port.
class VisualShaderNodeInput : public VisualShaderNode {
    VXCLASS(VisualShaderNodeInput, VisualShaderNode);

public:
    struct Port {
        int mode; // Shader::Mode; the table ends with a row of mode MODE_MAX
        VisualShader::Type shader_type;
        PortType type;
        const char *name;
        const char *string;
    };
    static const Port ports[];

private:
    // TYPE_MAX and MODE_MAX until a graph adopts the node.
    VisualShader::Type shader_type = VisualShader::TYPE_MAX;
    Shader::Mode shader_mode = Shader::MODE_MAX;
    String input_name = "[None]";
    PortType _type_of(const String &p_name) const;

protected:
    static void _bind_methods();

public:
    void set_shader_type(VisualShader::Type p_type) { shader_type = p_type; }
    void set_shader_mode(Shader::Mode p_mode) { shader_mode = p_mode; }

    void set_input_name(const String &p_name);
    String get_input_name() const { return input_name; }
    String get_input_real_name() const;

    String get_caption() const override { return "Input"; }
    Vector<StringName> get_editable_properties() const override;
    int get_output_port_count() const override { return 1; }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// A shader parameter. The graph keeps uniform names valid and unique; a uniform that a
// reference node names is declared before every function, once.
class VisualShaderNodeUniform : public VisualShaderNode {
    VXCLASS(VisualShaderNodeUniform, VisualShaderNode);

    String uniform_name;
    bool global_code_generated = false; // set by the generator on a uniform it declared up front

protected:
    static void _bind_methods();

public:
    // Emits "name_changed", then "changed".
    void set_uniform_name(const String &p_name);
    String get_uniform_name() const { return uniform_name; }
    bool is_show_prop_names() const override { return true; }
    void set_global_code_generated(bool p_generated) { global_code_generated = p_generated; }
    bool is_global_code_generated() const { return global_code_generated; }
};

// Reads a uniform declared elsewhere by its name. The kind of the uniform (and so the ports) comes
// from the process-wide uniform registry when the name is set; a name the registry does not know
// reads as a scalar. Graphs record their uniforms in the registry as they add them.
class VisualShaderNodeUniformRef : public VisualShaderNode {
    VXCLASS(VisualShaderNodeUniformRef, VisualShaderNode);

public:
    enum UniformType : int {
        UNIFORM_TYPE_SCALAR,
        UNIFORM_TYPE_BOOLEAN,
        UNIFORM_TYPE_VECTOR,
        UNIFORM_TYPE_TRANSFORM,
        UNIFORM_TYPE_COLOR,
        UNIFORM_TYPE_SAMPLER,
    };

private:
    String uniform_name = "[None]";
    UniformType uniform_type = UNIFORM_TYPE_SCALAR;

protected:
    static void _bind_methods();

public:
    // The registry: the first record of a name gives its kind. Main thread only.
    // Records p_name as p_type: the first record of that name takes the type, or one is appended.
    static void add_uniform(const String &p_name, UniformType p_type);
    static void clear_uniforms();
    // False when no record has the name.
    static bool find_uniform(const String &p_name, UniformType *r_type);
    // The kind a uniform node declares, by its class; false for a class that is no uniform.
    static bool uniform_type_of(const VisualShaderNodeUniform *p_uniform, UniformType *r_type);

    void set_uniform_name(const String &p_name);
    String get_uniform_name() const { return uniform_name; }
    UniformType get_uniform_type() const { return uniform_type; }

    String get_caption() const override { return "UniformRef"; }
    Vector<StringName> get_editable_properties() const override;
    int get_output_port_count() const override;
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// A node whose caption, ports and code come from its script ("_get_name", "_get_input_port_count",
// "_get_input_port_name", "_get_input_port_type", the output twins, "_get_code", "_get_global_code").
// The ports are read when a graph adds the node and kept; caption and code are asked for every time.
// While "initialized" is set the two inherited default-value setters are ignored.
class VisualShaderNodeCustom : public VisualShaderNode {
    VXCLASS(VisualShaderNodeCustom, VisualShaderNode);

public:
    // The most ports of one side a script can give a node, as many as a visual script node's
    // value ports. A larger count is reported and cut to this, a negative one to none: the
    // generator sizes its per-port arrays from the count.
    static constexpr int MAX_PORTS = 1 << 8;

private:
    struct Port {
        String name;
        PortType type = PORT_TYPE_SCALAR;
    };

    bool is_initialized = false;
    Vector<Port> input_ports;
    Vector<Port> output_ports;

    // One side's ports from the script; a type outside the port types is reported and read as scalar.
    void _read_ports(const StringName &p_count, const StringName &p_name, const StringName &p_type,
                     const char *p_default_name, Vector<Port> *r_ports);

protected:
    static void _bind_methods();

public:
    // Reports and keeps the ports when the node has no script instance.
    void update_ports();

    void _set_initialized(bool p_initialized) { is_initialized = p_initialized; }
    bool _is_initialized() const { return is_initialized; }
    // Stores the default whatever "initialized" says.
    void _set_input_port_default_value(int p_port, const Variant &p_value);

    String get_caption() const override;
    int get_input_port_count() const override { return input_ports.size(); }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    void set_input_port_default_value(int p_port, const Variant &p_value) override;
    void set_default_input_values(const Array &p_values) override;
    int get_output_port_count() const override { return output_ports.size(); }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    String generate_global_per_node(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const override;
    // The script's statements in a block of their own, each line indented by two tabs.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    // Its code assigns outputs declared beforehand, inside its block.
    VisualShaderNodeCustom() { simple_decl = false; }
};

// A node with ports defined per instance. The port strings ("id,type,name;" per port) are the stored
// truth; the maps answer the port queries. set_inputs/set_outputs key the ports by their written
// ids; every edit (add, remove, retype, rename) rewrites the ids to positions and keys by position.
// No edit emits a signal. Port types outside the port types, and names that would break the string
// form (holding "," or ";"), are refused with a report.
class VisualShaderNodeGroupBase : public VisualShaderNode {
    VXCLASS(VisualShaderNodeGroupBase, VisualShaderNode);

public:
    struct Port {
        PortType type = PORT_TYPE_SCALAR;
        String name;
    };

private:
    Vector2 size = Vector2(0, 0);
    String inputs;
    String outputs;
    Map<int, Port> input_ports;
    Map<int, Port> output_ports;

    void _apply_port_changes();

protected:
    static void _bind_methods();

public:
    void set_size(const Vector2 &p_size) { size = p_size; }
    Vector2 get_size() const { return size; }
    void set_inputs(const String &p_inputs);
    String get_inputs() const { return inputs; }
    void set_outputs(const String &p_outputs);
    String get_outputs() const { return outputs; }

    // A valid identifier that no input or output port carries.
    bool is_valid_port_name(const String &p_name) const;

    // A negative id inserts nothing; an id at or past the count appends.
    void add_input_port(int p_id, int p_type, const String &p_name);
    void remove_input_port(int p_id);
    bool has_input_port(int p_id) const { return input_ports.has(p_id); }
    void clear_input_ports() { input_ports.clear(); } // the string stays
    void set_input_port_name(int p_id, const String &p_name);
    void set_input_port_type(int p_id, int p_type);
    int get_free_input_port_id() const { return input_ports.size(); }

    void add_output_port(int p_id, int p_type, const String &p_name);
    void remove_output_port(int p_id);
    bool has_output_port(int p_id) const { return output_ports.has(p_id); }
    void clear_output_ports() { output_ports.clear(); }
    void set_output_port_name(int p_id, const String &p_name);
    void set_output_port_type(int p_id, int p_type);
    int get_free_output_port_id() const { return output_ports.size(); }

    String get_caption() const override { return "Group"; }
    int get_input_port_count() const override { return input_ports.size(); }
    PortType get_input_port_type(int p_id) const override;
    String get_input_port_name(int p_id) const override;
    int get_output_port_count() const override { return output_ports.size(); }
    PortType get_output_port_type(int p_id) const override;
    String get_output_port_name(int p_id) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    // Its code assigns outputs declared beforehand.
    VisualShaderNodeGroupBase() { simple_decl = false; }
};

// Shader text written by the user; its port names stand for the port variables.
class VisualShaderNodeExpression : public VisualShaderNodeGroupBase {
    VXCLASS(VisualShaderNodeExpression, VisualShaderNodeGroupBase);

protected:
    String expression;
    static void _bind_methods();

public:
    // Stored as written; emits nothing (the text takes effect at the next generation).
    void set_expression(const String &p_expression) { expression = p_expression; }
    String get_expression() const { return expression; }
    String get_caption() const override { return "Expression"; }
    // Output initialisers, then the text in a block with each port name (standing between an
    // operator or separator and another) replaced by its variable.
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

class VisualShaderNodeGlobalExpression : public VisualShaderNodeExpression {
    VXCLASS(VisualShaderNodeGlobalExpression, VisualShaderNodeExpression);

public:
    String get_caption() const override { return "GlobalExpression"; }
    String generate_global(Shader::Mode, VisualShader::Type, int) const override {
        return expression;
    }
};

#endif // VEXEL_VISUAL_SHADER_H
