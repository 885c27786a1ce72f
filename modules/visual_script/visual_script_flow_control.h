#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_FLOW_CONTROL_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_FLOW_CONTROL_H

// Nodes that steer the flow of a function: return, condition, while, iterator, sequence, switch and
// type cast.
// Branches and loops ride on the interpreter's flow stack: a step that returns a port with
// STEP_PUSH_STACK_BIT is stepped again with START_MODE_CONTINUE_SEQUENCE once the flow leaving that
// port has ended.

#include "modules/visual_script/visual_script.h"

// Leaves the function; with "return_enabled" it returns the value on its "result" input.
class VisualScriptReturn : public VisualScriptNode {
    VXCLASS(VisualScriptReturn, VisualScriptNode);

    Variant::Type type = Variant::NIL; // the result port's type only: nothing is converted
    bool with_value = false;

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return with_value ? 1 : 0; }
    int get_output_value_port_count() const override { return 0; }
    // Describes "result" whether or not the port exists.
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_text() const override { return get_name(); }
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_return_type(Variant::Type p_type);
    Variant::Type get_return_type() const { return type; }
    void set_enable_return_value(bool p_enable);
    bool is_return_value_enabled() const { return with_value; }
};

// if/else: runs "true" or "false" by the truth of "cond", then "done".
class VisualScriptCondition : public VisualScriptNode {
    VXCLASS(VisualScriptCondition, VisualScriptNode);

public:
    int get_output_sequence_port_count() const override { return 3; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override;
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// Runs "repeat" while "cond" is true (read again on every pass), then "exit".
class VisualScriptWhile : public VisualScriptNode {
    VXCLASS(VisualScriptWhile, VisualScriptNode);

public:
    int get_output_sequence_port_count() const override { return 2; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override;
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// Runs "each" once per element of "input" (the element on "elem"), then "exit".
class VisualScriptIterator : public VisualScriptNode {
    VXCLASS(VisualScriptIterator, VisualScriptNode);

public:
    int get_output_sequence_port_count() const override { return 2; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override;
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// Runs its "steps" outputs one after the other; "current" tells which one runs.
class VisualScriptSequence : public VisualScriptNode {
    VXCLASS(VisualScriptSequence, VisualScriptNode);

    int steps = 1; // at least 1

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return steps; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return itos(p_port + 1); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Refuses a count below 1 or above VISUAL_SCRIPT_MAX_SEQUENCE_PORTS (reported, unchanged).
    void set_steps(int p_steps);
    int get_steps() const { return steps; }
};

// Branches on the first case whose value equals "input" (same type, then ==), then "done". Cases
// are dynamic properties: "case_count" and "case/N" (the type of case N's port, N from 0); a count
// that would pass VISUAL_SCRIPT_MAX_VALUE_PORTS inputs is refused.
class VisualScriptSwitch : public VisualScriptNode {
    VXCLASS(VisualScriptSwitch, VisualScriptNode);

    Vector<Variant::Type> case_values; // the port type of each case

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    int get_output_sequence_port_count() const override { return case_values.size() + 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override;
    bool mixes_input_and_sequence_ports() const override { return true; }
    int get_input_value_port_count() const override { return case_values.size() + 1; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "flow_control"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
};

// Tests whether the object on "instance" is of a class, or carries a script derived from one, and
// goes on at "yes" with the object on the output, or at "no" with nil.
class VisualScriptTypeCast : public VisualScriptNode {
    VXCLASS(VisualScriptTypeCast, VisualScriptNode);

    StringName base_type = "Object";
    String script; // when set, the script test replaces the class test

protected:
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 2; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override;
    int get_input_value_port_count() const override { return 1; }
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "flow_control"; }
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_base_type(const StringName &p_type);
    StringName get_base_type() const { return base_type; }
    void set_base_script(const String &p_path);
    String get_base_script() const { return script; }
};

// Adds the "flow_control/..." entries to the language's node registry (for tools that create nodes
// by name). Needs the language object.
void register_flow_control_node_entries();

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_FLOW_CONTROL_H
