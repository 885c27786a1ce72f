#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_FUNC_NODES_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_FUNC_NODES_H

// Nodes that reach into objects and values: the method call node (VisualScriptFunctionCall) and the
// property get node (VisualScriptPropertyGet), each with its runtime object.
//
// Sections of the source file: shared helpers; the call node's settings, ports and method cache; the
// call node's runtime; the property get node; its runtime.

#include "modules/visual_script/visual_script.h"

// Editor hints of these nodes that have no registered name. Nothing in the engine reads them; they
// tell tools what the hint string holds.
enum VisualScriptEditorHint {
    VISUAL_SCRIPT_HINT_BASE_TYPE = 26,              // hint string: a class name
    VISUAL_SCRIPT_HINT_NODE_PATH_TO_EDIT = 27,      // hint string: empty
    VISUAL_SCRIPT_HINT_METHOD_OF_VARIANT_TYPE = 28, // hint string: a Variant type name
    VISUAL_SCRIPT_HINT_METHOD_OF_BASE_TYPE = 29,    // hint string: a class name
    VISUAL_SCRIPT_HINT_METHOD_OF_INSTANCE = 30,     // hint string: an object's instance id in decimal
    VISUAL_SCRIPT_HINT_METHOD_OF_SCRIPT = 31,       // hint string: a script's instance id in decimal
    VISUAL_SCRIPT_HINT_PROPERTY_OF_VARIANT_TYPE = 32,
    VISUAL_SCRIPT_HINT_PROPERTY_OF_BASE_TYPE = 33,
    VISUAL_SCRIPT_HINT_PROPERTY_OF_INSTANCE = 34,
    VISUAL_SCRIPT_HINT_PROPERTY_OF_SCRIPT = 35,
};

// Calls one method on the script's owner, a node found by path, an object or value on input 0, or an
// engine singleton; or hands the call to the multiplayer API as a remote call.
class VisualScriptFunctionCall : public VisualScriptNode {
    VXCLASS(VisualScriptFunctionCall, VisualScriptNode);

public:
    enum CallMode : int { // fixed type: a damaged file may store any int, which must stay a valid value
        CALL_MODE_SELF,
        CALL_MODE_NODE_PATH,
        CALL_MODE_INSTANCE,
        CALL_MODE_BASIC_TYPE,
        CALL_MODE_SINGLETON,
    };

    enum RPCCallMode : int {
        RPC_DISABLED,
        RPC_RELIABLE,
        RPC_UNRELIABLE,
        RPC_RELIABLE_TO_ID, // this and the next take the peer id on an extra input "peer_id"
        RPC_UNRELIABLE_TO_ID,
    };

private:
    CallMode call_mode = CALL_MODE_SELF; // not range-checked: an unknown mode fails at run time
    StringName base_type = "Object";     // singleton mode: the singleton's class; self mode: the script's base
    String base_script;                  // resource path of the base object's script (instance mode)
    Variant::Type basic_type = Variant::NIL;
    NodePath base_path;
    StringName function;
    int use_default_args = 0; // trailing arguments left to their defaults, so without a port
    RPCCallMode rpc_call_mode = RPC_DISABLED;
    StringName singleton;
    bool validate = true; // false: a failed method call does not stop the script
    MethodInfo argument_cache; // the called method as last found; kept when a refresh finds nothing

    // The class whose bound methods the port counts read.
    StringName _effective_base_type() const;
    void _update_argument_cache();
    // Null when no base script is given or the resource cache holds no script at its path.
    Ref<Script> _cached_base_script() const;

    void _set_argument_cache(const Dictionary &p_cache);
    Dictionary _get_argument_cache() const;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override;
    bool has_input_sequence_port() const override;
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override;
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;

    void set_base_type(const StringName &p_type);
    StringName get_base_type() const { return base_type; }
    void set_base_script(const String &p_path);
    String get_base_script() const { return base_script; }
    // Refused (with an index report) outside Nil to PoolColorArray.
    void set_basic_type(Variant::Type p_type);
    Variant::Type get_basic_type() const { return basic_type; }
    // Also takes the singleton's class as base type when the engine knows the name.
    void set_singleton(const StringName &p_name);
    StringName get_singleton() const { return singleton; }
    // Refreshes the method description (basic-type mode: only the default-argument count).
    void set_function(const StringName &p_name);
    StringName get_function() const { return function; }
    void set_call_mode(CallMode p_mode);
    CallMode get_call_mode() const { return call_mode; }
    void set_base_path(const NodePath &p_path);
    NodePath get_base_path() const { return base_path; }
    void set_use_default_args(int p_amount);
    int get_use_default_args() const { return use_default_args; }
    void set_rpc_call_mode(RPCCallMode p_mode);
    RPCCallMode get_rpc_call_mode() const { return rpc_call_mode; }
    void set_validate(bool p_validate) { validate = p_validate; }
    bool get_validate() const { return validate; }
    const MethodInfo &get_argument_cache() const { return argument_cache; }
};

VARIANT_ENUM_CAST(VisualScriptFunctionCall::CallMode)
VARIANT_ENUM_CAST(VisualScriptFunctionCall::RPCCallMode)

// The runtime of a call node inside one script instance: the node's settings as they were when the
// instance was built.
class VisualScriptNodeInstanceFunctionCall : public VisualScriptNodeInstance {
public:
    VisualScriptFunctionCall *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    Object *owner = nullptr; // the instance's owner, the object that runs the script; not owned
    VisualScriptFunctionCall::CallMode call_mode = VisualScriptFunctionCall::CALL_MODE_SELF;
    NodePath base_path;
    int argument_count = 0; // inputs after the base port: "peer_id" first in the to-id modes
    bool validate = true;
    int output_count = 0;
    VisualScriptFunctionCall::RPCCallMode rpc_mode = VisualScriptFunctionCall::RPC_DISABLED;
    StringName function;
    StringName singleton;

    // Sends the call to other peers when p_target is a node; nothing when it is not.
    void call_rpc(Object *p_target, const Variant **p_args, int p_argcount);
    // Always output sequence port 0 with no flags.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override;
};

// Reads one property, or one member of it ("index"), from the script's owner, a node found by path,
// or an object or value on input 0. A data node: no sequence ports.
class VisualScriptPropertyGet : public VisualScriptNode {
    VXCLASS(VisualScriptPropertyGet, VisualScriptNode);

public:
    enum CallMode : int { // fixed type: a damaged file may store any int, which must stay a valid value
        CALL_MODE_SELF,
        CALL_MODE_NODE_PATH,
        CALL_MODE_INSTANCE,
        CALL_MODE_BASIC_TYPE,
    };

private:
    Variant::Type type_cache = Variant::NIL; // the value's type when the base's class does not list the property
    CallMode call_mode = CALL_MODE_SELF;     // not range-checked: an unknown mode fails at run time
    Variant::Type basic_type = Variant::NIL;
    StringName base_type = "Object"; // self mode: replaced by the script's base class
    String base_script;
    NodePath base_path;
    StringName property;
    StringName index; // member of the property's value to output; empty: the whole value

    StringName _effective_base_type() const;
    void _refresh_base_type();
    void _refresh_type_cache();
    void _apply_index_to_output(PropertyInfo &r_info) const;

    void _set_type_cache(Variant::Type p_type) {
        ERR_FAIL_INDEX(p_type, Variant::VARIANT_MAX);
        type_cache = p_type;
    }
    Variant::Type _get_type_cache() const { return type_cache; }

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override { return 0; }
    bool has_input_sequence_port() const override { return false; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override { return 1; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_base_type(const StringName &p_type);
    StringName get_base_type() const { return base_type; }
    void set_base_script(const String &p_path);
    String get_base_script() const { return base_script; }
    // Refused (with an index report) outside Nil to PoolColorArray.
    void set_basic_type(Variant::Type p_type);
    Variant::Type get_basic_type() const { return basic_type; }
    void set_property(const StringName &p_name);
    StringName get_property() const { return property; }
    void set_call_mode(CallMode p_mode);
    CallMode get_call_mode() const { return call_mode; }
    void set_base_path(const NodePath &p_path);
    NodePath get_base_path() const { return base_path; }
    void set_index(const StringName &p_index);
    StringName get_index() const { return index; }
    Variant::Type get_type_cache() const { return type_cache; }
};

VARIANT_ENUM_CAST(VisualScriptPropertyGet::CallMode)

class VisualScriptNodeInstancePropertyGet : public VisualScriptNodeInstance {
public:
    VisualScriptPropertyGet *node = nullptr;
    VisualScriptInstance *instance = nullptr;
    Object *owner = nullptr; // the instance's owner, the object that runs the script; not owned
    VisualScriptPropertyGet::CallMode call_mode = VisualScriptPropertyGet::CALL_MODE_SELF;
    NodePath node_path;
    StringName property;
    StringName index;

    // Always 0: the node has no output sequence port.
    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override;
};

// Writes one property, or one member of it ("index"), of the script's owner, a node found by path,
// or an object or value on input 0; "assign_op" combines the current value with the incoming one.
// In basic-type mode a data node that hands the changed copy on through "pass".
class VisualScriptPropertySet : public VisualScriptNode {
    VXCLASS(VisualScriptPropertySet, VisualScriptNode);

public:
    enum CallMode : int32_t { // fixed type: a damaged file may store any int, which the setter refuses
        CALL_MODE_SELF,
        CALL_MODE_NODE_PATH,
        CALL_MODE_INSTANCE,
        CALL_MODE_BASIC_TYPE,
        CALL_MODE_MAX
    };
    enum AssignOp : int32_t {
        ASSIGN_OP_NONE,
        ASSIGN_OP_ADD,
        ASSIGN_OP_SUB,
        ASSIGN_OP_MUL,
        ASSIGN_OP_DIV,
        ASSIGN_OP_MOD,
        ASSIGN_OP_SHIFT_LEFT,
        ASSIGN_OP_SHIFT_RIGHT,
        ASSIGN_OP_BIT_AND,
        ASSIGN_OP_BIT_OR,
        ASSIGN_OP_BIT_XOR,
        ASSIGN_OP_MAX
    };

private:
    PropertyInfo type_cache; // the property's description when the base's class does not list it
    CallMode call_mode = CALL_MODE_SELF;
    Variant::Type basic_type = Variant::NIL;
    StringName base_type = "Object"; // self mode: replaced by the script's base class
    String base_script;
    NodePath base_path;
    StringName property;
    StringName index; // member of the property's value to write; empty: the whole value
    AssignOp assign_op = ASSIGN_OP_NONE;

    StringName _effective_base_type() const;
    void _refresh_base_type();
    void _apply_index_type(PropertyInfo &r_info) const;

    void _set_type_cache(const Dictionary &p_type);
    Dictionary _get_type_cache() const;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override { return call_mode == CALL_MODE_BASIC_TYPE ? 0 : 1; }
    bool has_input_sequence_port() const override { return call_mode != CALL_MODE_BASIC_TYPE; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override;
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    GuessedType infer_output_type(const GuessedType *p_inputs, int p_output) const override;
    String get_caption() const override;
    String get_text() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_base_type(const StringName &p_type);
    StringName get_base_type() const { return base_type; }
    void set_base_script(const String &p_path);
    String get_base_script() const { return base_script; }
    // Refused (with an index report) outside Nil to PoolColorArray.
    void set_basic_type(Variant::Type p_type);
    Variant::Type get_basic_type() const { return basic_type; }
    // Clears "index" when the name changes.
    void set_property(const StringName &p_name);
    StringName get_property() const { return property; }
    // Refused (with an index report) outside the four modes.
    void set_call_mode(CallMode p_mode);
    CallMode get_call_mode() const { return call_mode; }
    void set_base_path(const NodePath &p_path);
    NodePath get_base_path() const { return base_path; }
    void set_index(const StringName &p_index);
    StringName get_index() const { return index; }
    // Refused (with an index report) outside ASSIGN_OP_NONE to ASSIGN_OP_BIT_XOR.
    void set_assign_op(AssignOp p_op);
    AssignOp get_assign_op() const { return assign_op; }
    PropertyInfo get_type_cache() const { return type_cache; }
};

VARIANT_ENUM_CAST(VisualScriptPropertySet::CallMode)
VARIANT_ENUM_CAST(VisualScriptPropertySet::AssignOp)

// Emits one custom signal of the node's script on the object that runs it, with the signal's
// arguments from the input ports as the script declares them.
class VisualScriptEmitSignal : public VisualScriptNode {
    VXCLASS(VisualScriptEmitSignal, VisualScriptNode);

    StringName name;

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    int get_output_sequence_port_count() const override { return 1; }
    bool has_input_sequence_port() const override { return true; }
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override;
    int get_output_value_port_count() const override { return 0; }
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override { return (void)p_idx, PropertyInfo(); }
    String get_caption() const override;
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    void set_signal(const StringName &p_name);
    StringName get_signal() const { return name; }
};

// The node registry's creator of "functions/by_type/<type>/<method>": a call node in basic-type mode
// on that method. Empty, with a report, for a name of fewer than four parts or an unknown type.
Ref<VisualScriptNode> create_basic_type_call_node(const String &p_name);
// Adds "functions/call", "functions/set", "functions/get", "functions/emit_signal" and one "functions/by_type/..." entry per built-in method of
// every Variant type to the language's node registry. Once, at module registration.
void register_function_node_entries();

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_FUNC_NODES_H
