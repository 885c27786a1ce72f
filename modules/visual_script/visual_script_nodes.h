#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_NODES_H

// Node classes of visual-script graphs. So far: the function entry node and the member-variable get
// and set nodes, as far as the graph needs them (their class and variable name).

#include "modules/visual_script/visual_script.h"

// The entry node of a function: its outputs are the function's arguments.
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

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return arguments.size(); }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override { return "Function"; }
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void add_argument(Variant::Type p_type, const String &p_name, int p_index = -1);
    int get_argument_count() const { return arguments.size(); }
    String get_argument_name(int p_argidx) const;
    Variant::Type get_argument_type(int p_argidx) const;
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
