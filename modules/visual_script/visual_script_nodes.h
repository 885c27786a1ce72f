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

// Adds the entries of the variable, operator and select nodes to the language's node registry (for
// tools that create nodes by name), each operator entry preset to its operator. Needs the language
// object.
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
