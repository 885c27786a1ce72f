#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_YIELD_NODES_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_YIELD_NODES_H

// Nodes that suspend a running visual-script function: until the scene tree's next idle or physics
// frame, the end of a timer, or a chosen signal of a chosen object. The step leaves a new function
// state in the node's one working-memory slot and yields; the signal resumes the call at the node,
// which then goes on through its single output sequence port. While suspended the slot holds the
// state; once resumed, an Array of the signal's arguments.

#include "core/string/node_path.h"
#include "modules/visual_script/visual_script.h"

class VisualScriptYield : public VisualScriptNode {
    VXCLASS(VisualScriptYield, VisualScriptNode);

public:
    enum YieldMode : int32_t { // fixed width: stored files may hold any integer
        YIELD_TO_CALLER, // ends the function at once, returning a state that holds no call; not a constant
        YIELD_FRAME,
        YIELD_PHYSICS_FRAME,
        YIELD_WAIT,
    };

private:
    YieldMode yield_mode = YIELD_FRAME; // any integer is stored: the step yields unconnected past YIELD_WAIT
    float wait_time = 1.0f;             // seconds, YIELD_WAIT only; unchecked

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return 0; }
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Setters notify "ports_changed" only on a change (a NaN wait time always counts as one).
    void set_yield_mode(YieldMode p_mode);
    YieldMode get_yield_mode() { return yield_mode; }
    void set_wait_time(float p_time);
    float get_wait_time() { return wait_time; }
};

class VisualScriptYieldSignal : public VisualScriptNode {
    VXCLASS(VisualScriptYieldSignal, VisualScriptNode);

public:
    enum CallMode : int32_t { // fixed width: stored files may hold any integer
        CALL_MODE_SELF,      // the object the script runs on
        CALL_MODE_NODE_PATH, // the node base_path leads to from that object
        CALL_MODE_INSTANCE,  // the object on input value port 0
    };

private:
    CallMode call_mode = CALL_MODE_SELF;
    StringName base_type = "Object"; // where the signal's arguments are looked up (not in CALL_MODE_SELF)
    NodePath base_path;
    StringName signal;

    // The class whose signals the node offers: the script's base class in CALL_MODE_SELF when the
    // node belongs to a script, else base_type (the path is never followed for this).
    StringName _resolve_base_type() const;

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    static void _bind_methods();

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return call_mode == CALL_MODE_INSTANCE ? 1 : 0; }
    // One output per argument of the signal as the class database declares it; 0 when unknown.
    int get_output_value_port_count() const override;
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_base_type(const StringName &p_type);
    StringName get_base_type() const { return base_type; }
    void set_signal(const StringName &p_signal);
    StringName get_signal() const { return signal; }
    void set_call_mode(CallMode p_mode);
    CallMode get_call_mode() const { return call_mode; }
    void set_base_path(const NodePath &p_path);
    NodePath get_base_path() const { return base_path; }
};

VARIANT_ENUM_CAST(VisualScriptYield::YieldMode)
VARIANT_ENUM_CAST(VisualScriptYieldSignal::CallMode)

// Installs the node factories under "functions/wait/wait_frame", "functions/wait/wait_physics_frame",
// "functions/wait/wait_time", "functions/yield" and "functions/yield_signal", in that order.
void register_visual_script_yield_nodes();

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_YIELD_NODES_H
