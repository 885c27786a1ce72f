#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H

// Node classes of visual-script graphs: the function entry node and the variable nodes.

#include "modules/visual_script/visual_script.h"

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

    // Inserts before p_index, or appends when p_index is -1 or past the end.
    void add_argument(Variant::Type p_type, const String &p_name, int p_index = -1);
    int get_argument_count() const { return arguments.size(); }
    String get_argument_name(int p_argidx) const;
    Variant::Type get_argument_type(int p_argidx) const;

    bool is_stack_less() const { return stack_less; }
    int get_stack_size() const { return stack_size; }
    int get_rpc_mode() const { return rpc_mode; }
    bool is_sequenced() const { return sequenced; }
};

// Reads or writes one member variable of the script, named by "var_name".
class VisualScriptVariableGet : public VisualScriptNode {
    VXCLASS(VisualScriptVariableGet, VisualScriptNode);

    StringName variable;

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
    String get_caption() const override { return "Get Variable"; }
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

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override { return "Set Variable"; }
    String get_category() const override { return "data"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_variable(const StringName &p_variable);
    StringName get_variable() const { return variable; }
};

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H
