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
    mutable String previous_code;
    mutable bool dirty = false;

    // Erases the record, undoing the connection bookkeeping of both ends.
    void _erase_connection(Graph *p_graph, List<Connection>::Element *p_connection);
    void _add_connection(Graph *p_graph, int p_from_node, int p_from_port, int p_to_node, int p_to_port);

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

    void add_node(Type p_type, const Ref<VisualShaderNode> &p_node, const Vector2 &p_position, int p_id);
    Ref<VisualShaderNode> get_node(Type p_type, int p_id) const;
    void set_node_position(Type p_type, int p_id, const Vector2 &p_position);
    Vector2 get_node_position(Type p_type, int p_id) const;
    Vector<int> get_node_list(Type p_type) const;
    PoolIntArray _get_node_list(Type p_type) const;
    int get_valid_node_id(Type p_type) const;
    void remove_node(Type p_type, int p_id);

    bool is_node_connection(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;
    bool can_connect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port) const;
    Error connect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void disconnect_nodes(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void connect_nodes_forced(Type p_type, int p_from_node, int p_from_port, int p_to_node, int p_to_port);
    void get_node_connections(Type p_type, List<Connection> *r_connections) const;
    Array _get_node_connections(Type p_type) const;

    void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
    Vector2 get_graph_offset() const { return graph_offset; }

    void _queue_update();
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
    int port_preview = -1;
    Map<int, Variant> default_input_values;
    Map<int, bool> connected_input_ports;
    Map<int, int> connected_output_ports;

protected:
    bool simple_decl = true;
    static void _bind_methods();

public:
    virtual String get_caption() const { return String(); }

    virtual int get_input_port_count() const { return 0; }
    virtual PortType get_input_port_type(int p_port) const;
    virtual String get_input_port_name(int p_port) const;
    virtual void set_input_port_default_value(int p_port, const Variant &p_value);
    Variant get_input_port_default_value(int p_port) const;
    virtual void _set_default_input_values(const Array &p_values);
    Array _get_default_input_values() const;

    virtual int get_output_port_count() const { return 0; }
    virtual PortType get_output_port_type(int p_port) const;
    virtual String get_output_port_name(int p_port) const;

    virtual bool needs_input_variable(int p_port) const;
    virtual bool produces_code() const { return true; }
    struct DefaultTextureParam {
        StringName name;
        Ref<Texture> param;
    };
    // Textures the shader takes as the defaults of its sampler parameters.
    virtual Vector<DefaultTextureParam> get_texture_parameter_defaults(VisualShader::Type p_type, int p_id) const;

    void set_output_port_for_preview(int p_index) { port_preview = p_index; }
    int get_output_port_for_preview() const { return port_preview; }

    bool is_output_port_connected(int p_port) const;
    void set_output_port_connected(int p_port, bool p_connected);
    bool is_input_port_connected(int p_port) const;
    void set_input_port_connected(int p_port, bool p_connected);
    bool is_simple_decl() const { return simple_decl; }

    virtual String generate_global_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const;
    virtual String generate_global_per_node(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const;
    virtual String generate_global_per_function(Shader::Mode p_mode, VisualShader::Type p_type, int p_id) const;
    // p_input_vars and p_output_vars hold one string per port.
    virtual String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id,
                                 const String *p_input_vars, const String *p_output_vars,
                                 bool p_for_preview = false) const;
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
    VisualShader::Type shader_type = VisualShader::TYPE_VERTEX;
    Shader::Mode shader_mode = Shader::MODE_SPATIAL;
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
    bool global_code_generated = false;

protected:
    static void _bind_methods();

public:
    void set_uniform_name(const String &p_name);
    String get_uniform_name() const { return uniform_name; }
    void set_global_code_generated(bool p_generated) { global_code_generated = p_generated; }
    bool is_global_code_generated() const { return global_code_generated; }
};

// Reads a uniform declared elsewhere by its name.
class VisualShaderNodeUniformRef : public VisualShaderNode {
    VXCLASS(VisualShaderNodeUniformRef, VisualShaderNode);

    String uniform_name = "[None]";
    int uniform_type = 0; // the type code of the named uniform; 0 (scalar) when unknown

protected:
    static void _bind_methods();

public:
    void set_uniform_name(const String &p_name);
    String get_uniform_name() const { return uniform_name; }

    String get_caption() const override { return "UniformRef"; }
    int get_output_port_count() const override;
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;
};

// A node with editable ports ("id,type,name;..." in text form) and a size.
class VisualShaderNodeGroupBase : public VisualShaderNode {
    VXCLASS(VisualShaderNodeGroupBase, VisualShaderNode);

    struct GroupPort {
        PortType type = PORT_TYPE_SCALAR;
        String name;
    };

    Vector2 size = Vector2(0, 0);
    String inputs;
    String outputs;
    Map<int, GroupPort> input_ports;
    Map<int, GroupPort> output_ports;

    static bool _parse_ports(const String &p_text, Map<int, GroupPort> *r_ports);
    const GroupPort *_port_at(const Map<int, GroupPort> &p_ports, int p_index) const;

protected:
    static void _bind_methods();

public:
    void set_size(const Vector2 &p_size) { size = p_size; }
    Vector2 get_size() const { return size; }
    void set_inputs(const String &p_inputs);
    String get_inputs() const { return inputs; }
    void set_outputs(const String &p_outputs);
    String get_outputs() const { return outputs; }

    String get_caption() const override { return "Group"; }
    int get_input_port_count() const override { return input_ports.size(); }
    PortType get_input_port_type(int p_port) const override;
    String get_input_port_name(int p_port) const override;
    int get_output_port_count() const override { return output_ports.size(); }
    PortType get_output_port_type(int p_port) const override;
    String get_output_port_name(int p_port) const override;
    String generate_code(Shader::Mode p_mode, VisualShader::Type p_type, int p_id, const String *p_input_vars,
                         const String *p_output_vars, bool p_for_preview = false) const override;

    // Its code assigns outputs declared beforehand.
    VisualShaderNodeGroupBase() { simple_decl = false; }
};

class VisualShaderNodeExpression : public VisualShaderNodeGroupBase {
    VXCLASS(VisualShaderNodeExpression, VisualShaderNodeGroupBase);

protected:
    String expression;
    static void _bind_methods();

public:
    void set_expression(const String &p_expression);
    String get_expression() const { return expression; }
    String get_caption() const override { return "Expression"; }
};

class VisualShaderNodeGlobalExpression : public VisualShaderNodeExpression {
    VXCLASS(VisualShaderNodeGlobalExpression, VisualShaderNodeExpression);

public:
    String get_caption() const override { return "GlobalExpression"; }
    String generate_global_code(Shader::Mode, VisualShader::Type, int) const override {
        return expression;
    }
};

#endif // VEXEL_VISUAL_SHADER_H
