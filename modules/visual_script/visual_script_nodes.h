#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H

// Node classes of visual-script graphs: the function entry node and the variable nodes.

#include "core/variant/type_info.h"
#include "modules/visual_script/visual_script.h"

// Port limits of the graph's connection records: data connections name a value port in 8 bits,
// sequence connections an output port in 16. A setting that would give a node more ports is refused:
// nothing could connect them, and a file could otherwise make a node allocate without bound.
constexpr int VISUAL_SCRIPT_MAX_VALUE_PORTS = 1 << 8;
constexpr int VISUAL_SCRIPT_MAX_SEQUENCE_PORTS = 1 << 16;

// The hint string of an enumerated Variant::Type setting: "Any" (Nil), then "," and the name of
// every type from bool to PoolColorArray, so an entry's index is its type number.
String visual_script_type_list_hint();
// Whether a type number read from a file or a script names a Variant type (0 to VARIANT_MAX - 1).
bool visual_script_valid_type(int p_type);

// The entry node of a function: declares the arguments (handed out on its outputs), how deep the
// flow stack of a call is, the function's RPC mode and whether it is sequenced. Every setting is a
// dynamic property ("argument_count", "argument_N/type", "argument_N/name", "sequenced/sequenced",
// "stack/size", "stack/stackless", "rpc/mode"; N counts from 1), saved with the script.
class VisualScriptFunction : public VisualScriptNode {
    VXCLASS(VisualScriptFunction, VisualScriptNode);

public:
    struct Argument {
        String name;
        Variant::Type type = Variant::NIL;
        PropertyHint hint = PROPERTY_HINT_NONE;
        String hint_string;
    };

private:
    Vector<Argument> arguments;
    bool stack_less = false;
    int stack_size = 256; // flow-stack entries of a call; stored as given, the interpreter bounds it
    int rpc_mode = 0;     // a MultiplayerAPI::RPCMode
    bool sequenced = true;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return arguments.size(); }
    // The node has no inputs: asking is a caller's mistake, reported.
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    // An index outside the arguments gives an empty description, unreported.
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override { return get_name(); }
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Inserts before p_index, or appends when p_index is -1 or past the end. Refused past
    // VISUAL_SCRIPT_MAX_VALUE_PORTS arguments.
    void add_argument(Variant::Type p_type, const String &p_name, int p_index = -1);
    int get_argument_count() const { return arguments.size(); }
    String get_argument_name(int p_argidx) const;
    Variant::Type get_argument_type(int p_argidx) const;

    bool is_stack_less() const { return stack_less; }
    int get_stack_size() const { return stack_size; }
    int get_rpc_mode() const { return rpc_mode; }
    bool is_sequenced() const { return sequenced; }
};

// Reads ("Get %s") or writes ("Set %s") one member variable of the running script instance, named
// by "var_name". While the node belongs to a script, its port takes the variable's declared type
// and hint, and "var_name" offers the script's variable names.
class VisualScriptVariableGet : public VisualScriptNode {
    VXCLASS(VisualScriptVariableGet, VisualScriptNode);

    StringName variable;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_variable(const StringName &p_variable);
    StringName get_variable() const { return variable; }
};

class VisualScriptVariableSet : public VisualScriptNode {
    VXCLASS(VisualScriptVariableSet, VisualScriptNode);

    StringName variable;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_variable(const StringName &p_variable);
    StringName get_variable() const { return variable; }
};

// Reads a function-local variable: a working-memory slot of the call, shared by every local-variable
// node of the function with the same name (white space at both ends aside), Nil at each call's start.
class VisualScriptLocalVar : public VisualScriptNode {
    VXCLASS(VisualScriptLocalVar, VisualScriptNode);

    StringName name = "new_local";
    Variant::Type type = Variant::NIL; // the port's type only: nothing is converted

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_var_name(const StringName &p_name);
    StringName get_var_name() const { return name; }
    // Notifies on every call, also with the current type.
    void set_var_type(Variant::Type p_type);
    Variant::Type get_var_type() const { return type; }
};

// Writes a function-local variable and passes the stored value on through "get".
class VisualScriptLocalVarSet : public VisualScriptNode {
    VXCLASS(VisualScriptLocalVarSet, VisualScriptNode);

    StringName name = "new_local";
    Variant::Type type = Variant::NIL;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override { return name; }
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_var_name(const StringName &p_name);
    StringName get_var_name() const { return name; }
    // Notifies on every call, also with the current type.
    void set_var_type(Variant::Type p_type);
    Variant::Type get_var_type() const { return type; }
};

// Applies one Variant operator to "A" (and "B" for the two-input ones). A pure data node: stepped
// when a node that reads its output needs the value. Ports whose type the operator does not fix
// take the "type" setting.
class VisualScriptOperator : public VisualScriptNode {
    VXCLASS(VisualScriptOperator, VisualScriptNode);

    Variant::Operator op = Variant::OP_ADD; // always below OP_MAX: the setter refuses the rest
    Variant::Type typed = Variant::NIL;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override { return 1; }
    // "A" or "B" for an index below 2 (also for a one-input operator); any other is reported.
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "operators"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // A value outside the operators (from a call or a saved file) is reported and leaves the node as
    // it is.
    void set_operator(Variant::Operator p_op);
    Variant::Operator get_operator() const { return op; }
    void set_typed(Variant::Type p_type);
    Variant::Type get_typed() const { return typed; }
};

// "a" if "cond" is true, else "b". A pure data node like the operator.
class VisualScriptSelect : public VisualScriptNode {
    VXCLASS(VisualScriptSelect, VisualScriptNode);

    Variant::Type typed = Variant::NIL; // the type of "a", "b" and "out"

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 3; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "operators"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_typed(Variant::Type p_type);
    Variant::Type get_typed() const { return typed; }
};

// -- Constants, resources and paths -------------------------------------------------------------

// A typed constant value on one data output.
class VisualScriptConstant : public VisualScriptNode {
    VXCLASS(VisualScriptConstant, VisualScriptNode);

    Variant::Type type = Variant::NIL;
    Variant value;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "constants"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Resets the value to the type's default. Refused (with an index report) outside the types.
    void set_constant_type(Variant::Type p_type);
    Variant::Type get_constant_type() const { return type; }
    // Any value; the declared type stays.
    void set_constant_value(Variant p_value);
    Variant get_constant_value() const { return value; }
};

// A resource held by the node, loaded with the script.
class VisualScriptPreload : public VisualScriptNode {
    VXCLASS(VisualScriptPreload, VisualScriptNode);

    Ref<Resource> preload;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_preload(const Ref<Resource> &p_preload);
    Ref<Resource> get_preload() const { return preload; }
};

// A resource path as a String; nothing is loaded.
class VisualScriptResourcePath : public VisualScriptNode {
    VXCLASS(VisualScriptResourcePath, VisualScriptNode);

    String path;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(Variant::STRING, path); }
    String get_caption() const override;
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Notifies on every call.
    void set_resource_path(const String &p_path);
    String get_resource_path() { return path; }
};

// -- Index access --------------------------------------------------------------------------------

// "base"[ "index" ] on the output; a data node.
class VisualScriptIndexGet : public VisualScriptNode {
    VXCLASS(VisualScriptIndexGet, VisualScriptNode);

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 2; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_category() const override { return "operators"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// "base"[ "index" ] = "value", in place, as a statement of the flow.
class VisualScriptIndexSet : public VisualScriptNode {
    VXCLASS(VisualScriptIndexSet, VisualScriptNode);

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 3; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_category() const override { return "operators"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// -- Engine constants and singletons -------------------------------------------------------------

// Shared port answers of the nodes below: data nodes with one output and no inputs.
#define VISUAL_SCRIPT_VALUE_SOURCE_PORTS                                                                              \
    int get_output_sequence_port_count() const override { return 0; }                                                  \
    bool has_input_sequence_port() const override { return false; }                                                    \
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }                \
    int get_input_value_port_count() const override { return 0; }                                                      \
    int get_output_value_port_count() const override { return 1; }                                                     \
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }

// One entry of the engine's global integer constants, by its index in that table.
class VisualScriptGlobalConstant : public VisualScriptNode {
    VXCLASS(VisualScriptGlobalConstant, VisualScriptNode);

    int index = 0;

protected:
    static void _bind_methods();

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "constants"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Refused (with an index report) outside the table; notifies on every accepted call.
    void set_global_constant(int p_which);
    int get_global_constant() { return index; }
};

// An integer constant of a class, by class and constant name.
class VisualScriptClassConstant : public VisualScriptNode {
    VXCLASS(VisualScriptClassConstant, VisualScriptNode);

    StringName base_type = "Object";
    StringName name;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "constants"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_class_constant(const StringName &p_which);
    StringName get_class_constant() { return name; }
    // Keeps the constant when the class declares it, else takes the class's first one (or none).
    void set_base_type(const StringName &p_which);
    StringName get_base_type() { return base_type; }
};

// A constant of a built-in type, by type and constant name.
class VisualScriptBasicTypeConstant : public VisualScriptNode {
    VXCLASS(VisualScriptBasicTypeConstant, VisualScriptNode);

    Variant::Type type = Variant::NIL;
    StringName name;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "constants"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_basic_type_constant(const StringName &p_which);
    StringName get_basic_type_constant() const { return name; }
    // Refused (with an index report) outside the types; keeps the constant when the type has it.
    void set_basic_type(Variant::Type p_which);
    Variant::Type get_basic_type() const { return type; }
};

// One of eight mathematical constants.
class VisualScriptMathConstant : public VisualScriptNode {
    VXCLASS(VisualScriptMathConstant, VisualScriptNode);

public:
    enum MathConstant : int32_t { // fixed width: stored files may hold any integer
        MATH_CONSTANT_ONE,
        MATH_CONSTANT_PI,
        MATH_CONSTANT_HALF_PI,
        MATH_CONSTANT_TAU,
        MATH_CONSTANT_E,
        MATH_CONSTANT_SQRT2,
        MATH_CONSTANT_INF,
        MATH_CONSTANT_NAN,
        MATH_CONSTANT_MAX
    };

private:
    MathConstant constant = MATH_CONSTANT_ONE; // always below MATH_CONSTANT_MAX: the setter refuses the rest

protected:
    static void _bind_methods();

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "constants"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Refused (with an index report) outside the eight; notifies on every accepted call.
    void set_math_constant(MathConstant p_which);
    MathConstant get_math_constant() { return constant; }
};

// An engine singleton object, by its registered name.
class VisualScriptEngineSingleton : public VisualScriptNode {
    VXCLASS(VisualScriptEngineSingleton, VisualScriptNode);

    String name;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_singleton(const String &p_string);
    String get_singleton() { return name; }
};

// -- Scene access --------------------------------------------------------------------------------

// The node a path leads to from the script's owner.
class VisualScriptSceneNode : public VisualScriptNode {
    VXCLASS(VisualScriptSceneNode, VisualScriptNode);

    NodePath path = NodePath(".");

protected:
    static void _bind_methods();

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Notifies on every call.
    void set_node_path(const NodePath &p_path);
    NodePath get_node_path() { return path; }
};

// The scene tree the script's owner is in.
class VisualScriptSceneTree : public VisualScriptNode {
    VXCLASS(VisualScriptSceneTree, VisualScriptNode);

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// The object that runs the script.
class VisualScriptSelf : public VisualScriptNode {
    VXCLASS(VisualScriptSelf, VisualScriptNode);

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// -- Input ---------------------------------------------------------------------------------------

// The state of one input action as a bool, asked afresh at every step.
class VisualScriptInputAction : public VisualScriptNode {
    VXCLASS(VisualScriptInputAction, VisualScriptNode);

public:
    enum Mode : int32_t { // fixed width: stored files may hold any integer
        MODE_PRESSED,
        MODE_RELEASED,
        MODE_JUST_PRESSED,
        MODE_JUST_RELEASED,
    };

private:
    StringName name;
    Mode mode = MODE_PRESSED; // any value: an unknown mode writes no output

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    VISUAL_SCRIPT_VALUE_SOURCE_PORTS
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_action_name(const StringName &p_name);
    StringName get_action_name() const { return name; }
    void set_action_mode(Mode p_mode);
    Mode get_action_mode() const { return mode; }
};

// -- Comment -------------------------------------------------------------------------------------

// An annotation box in the graph: no ports, no work.
class VisualScriptComment : public VisualScriptNode {
    VXCLASS(VisualScriptComment, VisualScriptNode);

    String title = "Comment";
    String description;
    Size2 size = Size2(150, 150);

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override { return title; }
    String get_text() const override { return description; }
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_title(const String &p_title);
    String get_title() const { return title; }
    void set_description(const String &p_description);
    String get_description() const { return description; }
    void set_size(const Size2 &p_size);
    Size2 get_size() const { return size; }
};

// -- Constructors and deconstruction ---------------------------------------------------------------

// Builds a value of one type through one of its constructors; a data node.
class VisualScriptConstructor : public VisualScriptNode {
    VXCLASS(VisualScriptConstructor, VisualScriptNode);

    Variant::Type type = Variant::NIL;
    MethodInfo constructor;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return constructor.arguments.size(); }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(type, "value"); }
    String get_caption() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Refused (with an index report) outside the types.
    void set_constructor_type(Variant::Type p_type);
    Variant::Type get_constructor_type() const { return type; }
    // Refused when an argument's type is outside the types or there are more arguments than value
    // ports; notifies on every accepted call.
    void set_constructor(const Dictionary &p_info);
    Dictionary get_constructor() const { return constructor; }
};

// Splits a value into its named members, one output each; a data node.
class VisualScriptDeconstruct : public VisualScriptNode {
    VXCLASS(VisualScriptDeconstruct, VisualScriptNode);

    struct Element {
        StringName name;
        Variant::Type type = Variant::NIL;
    };

    Vector<Element> elements;
    Variant::Type type = Variant::NIL;

    void _set_elem_cache(const Array &p_elements);
    Array _get_elem_cache() const;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return elements.size(); }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(type, "value"); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Rebuilds the element list from the type's members. Refused (with an index report) outside the types.
    void set_deconstruct_type(Variant::Type p_type);
    Variant::Type get_deconstruct_type() const { return type; }
};

// -- Editable port lists -------------------------------------------------------------------------

// Base of nodes whose value ports are lists the user edits; the flags say which edits are allowed.
class VisualScriptLists : public VisualScriptNode {
    VXCLASS(VisualScriptLists, VisualScriptNode);

protected:
    struct Port {
        String name;
        Variant::Type type = Variant::NIL;
    };

    Vector<Port> inputports;
    Vector<Port> outputports;

    enum {
        OUTPUT_EDITABLE = 0x0001,
        OUTPUT_NAME_EDITABLE = 0x0002,
        OUTPUT_TYPE_EDITABLE = 0x0004,
        INPUT_EDITABLE = 0x0008,
        INPUT_NAME_EDITABLE = 0x000F,
        INPUT_TYPE_EDITABLE = 0x0010,
    };

    uint32_t flags = 0;
    bool sequenced = false;

    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    virtual bool is_output_port_editable() const { return (flags & OUTPUT_EDITABLE) == OUTPUT_EDITABLE; }
    virtual bool is_output_port_name_editable() const { return (flags & INPUT_NAME_EDITABLE) == INPUT_NAME_EDITABLE; }
    virtual bool is_output_port_type_editable() const { return (flags & INPUT_TYPE_EDITABLE) == INPUT_TYPE_EDITABLE; }
    virtual bool is_input_port_editable() const { return (flags & INPUT_EDITABLE) == INPUT_EDITABLE; }
    virtual bool is_input_port_name_editable() const { return (flags & INPUT_NAME_EDITABLE) == INPUT_NAME_EDITABLE; }
    virtual bool is_input_port_type_editable() const { return (flags & INPUT_TYPE_EDITABLE) == INPUT_TYPE_EDITABLE; }

    int get_output_sequence_port_count() const override { return sequenced ? 1 : 0; }
    bool has_input_sequence_port() const override { return sequenced; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return inputports.size(); }
    int get_output_value_port_count() const override { return outputports.size(); }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;

    // Each refused silently when the flags forbid it; types outside the Variant types and lists
    // past VISUAL_SCRIPT_MAX_VALUE_PORTS ports are refused with a report.
    void add_input_data_port(Variant::Type p_type, const String &p_name, int p_index);
    void set_input_data_port_name(int p_idx, const String &p_name);
    void set_input_data_port_type(int p_idx, Variant::Type p_type);
    void remove_input_data_port(int p_argidx);
    void add_output_data_port(Variant::Type p_type, const String &p_name, int p_index);
    void set_output_data_port_name(int p_idx, const String &p_name);
    void set_output_data_port_type(int p_idx, Variant::Type p_type);
    void remove_output_data_port(int p_argidx);
};

// Collects every input into one Array on "out".
class VisualScriptComposeArray : public VisualScriptLists {
    VXCLASS(VisualScriptComposeArray, VisualScriptLists);

public:
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(Variant::ARRAY, "out"); }
    String get_caption() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    VisualScriptComposeArray() { flags = INPUT_EDITABLE; }
};

// -- Script-defined nodes ------------------------------------------------------------------------

// A node whose ports, texts and step come from the script attached to the node itself.
class VisualScriptCustomNode : public VisualScriptNode {
    VXCLASS(VisualScriptCustomNode, VisualScriptNode);

protected:
    static void _bind_methods();

public:
    // Counts a script reports are cut to these: they size the interpreter's frames.
    static constexpr int MAX_WORKING_MEMORY = 1024;

    enum StartMode : int32_t {
        START_MODE_BEGIN_SEQUENCE,
        START_MODE_CONTINUE_SEQUENCE,
        START_MODE_RESUME_YIELD
    };

    int get_output_sequence_port_count() const override;
    bool has_input_sequence_port() const override;
    String get_output_sequence_port_text(int p_port) const override;
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override;
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override;
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void _script_changed();

    VisualScriptCustomNode();
};

// A sequenced node whose inputs are the arguments of its script's "_subcall" and whose output is its result.
class VisualScriptSubCall : public VisualScriptNode {
    VXCLASS(VisualScriptSubCall, VisualScriptNode);

    // The script's description of "_subcall"; false when the node has no such script.
    bool _subcall_info(MethodInfo *r_info) const;

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "custom"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

VARIANT_ENUM_CAST(VisualScriptMathConstant::MathConstant)
VARIANT_ENUM_CAST(VisualScriptInputAction::Mode)

// The constructor entries of the node registry: each name's type and constructor. Filled by
// register_node_entries, emptied by unregister_node_entries.
Ref<VisualScriptNode> create_constructor_node(const String &p_name);
void unregister_node_entries();

// Adds the data, constant, custom, index, operator, select, deconstruct, compose-array and
// constructor entries to the language's node registry (for tools that create nodes by name), each
// preset as its name says. Needs the language object.
void register_node_entries();

// Binds the operator setting like an enumeration (VARIANT_ENUM_CAST), except that a number from a
// script or a file outside the operators arrives as OP_MAX, which set_operator refuses: the
// enumeration has no fixed base type, so the number itself is no valid Variant::Operator.
inline Variant::Operator visual_script_operator_from_int(int64_t p_value) {
    return (p_value >= 0 && p_value < Variant::OP_MAX) ? Variant::Operator(p_value) : Variant::OP_MAX;
}
template <> struct GetTypeInfo<Variant::Operator> {
    static constexpr Variant::Type VARIANT_TYPE = Variant::INT;
    static PropertyInfo get_class_info() {
        return PropertyInfo(Variant::INT, String(), PROPERTY_HINT_NONE, String(),
                            PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_CLASS_IS_ENUM, "Variant.Operator");
    }
};
template <> struct VariantCaster<Variant::Operator> {
    static Variant::Operator cast(const Variant &p_variant) {
        return visual_script_operator_from_int(p_variant.operator int64_t());
    }
};
template <> struct VariantReturn<Variant::Operator> {
    static Variant make(Variant::Operator p_value) { return Variant((int64_t)p_value); }
};
template <> struct PtrToArg<Variant::Operator> {
    static Variant::Operator convert(const void *p_ptr) {
        return visual_script_operator_from_int(*reinterpret_cast<const int32_t *>(p_ptr));
    }
    static void encode(Variant::Operator p_value, void *r_ptr) { *reinterpret_cast<int32_t *>(r_ptr) = (int32_t)p_value; }
};

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H
