#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_BUILTIN_FUNCS_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_BUILTIN_FUNCS_H

// The node that applies one of the fixed built-in functions (maths, random numbers, conversions,
// text, printing, serialisation). exec_func is also the expression node's evaluator of calls.

#include "modules/visual_script/visual_script.h"

class VisualScriptBuiltinFunc : public VisualScriptNode {
    VXCLASS(VisualScriptBuiltinFunc, VisualScriptNode);

public:
    enum BuiltinFunc : int32_t { // fixed width: stored files may hold any integer
        MATH_SIN,
        MATH_COS,
        MATH_TAN,
        MATH_SINH,
        MATH_COSH,
        MATH_TANH,
        MATH_ASIN,
        MATH_ACOS,
        MATH_ATAN,
        MATH_ATAN2,
        MATH_SQRT,
        MATH_FMOD,
        MATH_FPOSMOD,
        MATH_FLOOR,
        MATH_CEIL,
        MATH_ROUND,
        MATH_ABS,
        MATH_SIGN,
        MATH_POW,
        MATH_LOG,
        MATH_EXP,
        MATH_ISNAN,
        MATH_ISINF,
        MATH_EASE,
        MATH_DECIMALS,
        MATH_STEPIFY,
        MATH_LERP,
        MATH_INVERSE_LERP,
        MATH_RANGE_LERP,
        MATH_MOVE_TOWARD,
        MATH_DECTIME,
        MATH_RANDOMIZE,
        MATH_RAND,
        MATH_RANDF,
        MATH_RANDOM,
        MATH_SEED,
        MATH_RANDSEED,
        MATH_DEG2RAD,
        MATH_RAD2DEG,
        MATH_LINEAR2DB,
        MATH_DB2LINEAR,
        MATH_POLAR2CARTESIAN,
        MATH_CARTESIAN2POLAR,
        MATH_WRAP,
        MATH_WRAPF,
        LOGIC_MAX,
        LOGIC_MIN,
        LOGIC_CLAMP,
        LOGIC_NEAREST_PO2,
        OBJ_WEAKREF,
        FUNC_FUNCREF,
        TYPE_CONVERT,
        TYPE_OF,
        TYPE_EXISTS,
        TEXT_CHAR,
        TEXT_STR,
        TEXT_PRINT,
        TEXT_PRINTERR,
        TEXT_PRINTRAW,
        VAR_TO_STR,
        STR_TO_VAR,
        VAR_TO_BYTES,
        BYTES_TO_VAR,
        COLORN,
        MATH_SMOOTHSTEP,
        MATH_POSMOD,
        MATH_LERP_ANGLE,
        TEXT_ORD,
        FUNC_MAX
    };

private:
    BuiltinFunc func = MATH_SIN; // always below FUNC_MAX: the setter refuses the rest

protected:
    static void _bind_methods();

public:
    // The name scripts and expressions use; empty, reported, outside the functions.
    static String get_func_name(BuiltinFunc p_func);
    // The name the node registry knows it by, after "functions/built_in/".
    static const char *get_func_registry_name(BuiltinFunc p_func);
    // 0 outside the functions.
    static int get_func_argument_count(BuiltinFunc p_func);
    // Evaluates p_func on its get_func_argument_count inputs. The caller sets r_error to CALL_OK
    // first; a failure sets it (kind 2 for bad arguments) and leaves r_return as it was, except for
    // str2var and ord, which put a message there. Prints nothing itself.
    static void exec_func(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return,
                          Variant::CallError &r_error, String &r_error_str);

    int get_output_sequence_port_count() const override { return has_input_sequence_port() ? 1 : 0; }
    bool has_input_sequence_port() const override;
    String get_output_sequence_port_text(int p_port) const override { return (void)p_port, String(); }
    int get_input_value_port_count() const override { return get_func_argument_count(func); }
    int get_output_value_port_count() const override;
    PropertyInfo get_input_value_port_info(int p_idx) const override;
    PropertyInfo get_output_value_port_info(int p_idx) const override;
    String get_caption() const override { return get_func_name(func); }
    String get_category() const override { return "functions"; }
    VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

    // Notifies on every accepted call, also with the current function.
    void set_func(BuiltinFunc p_which);
    BuiltinFunc get_func() const { return func; }

    // A new node holding p_func, set without a "ports_changed" signal: nothing listens yet.
    static Ref<VisualScriptBuiltinFunc> create(BuiltinFunc p_func);
};

VARIANT_ENUM_CAST(VisualScriptBuiltinFunc::BuiltinFunc)

// Adds "functions/built_in/<name>" for every function to the language's node registry.
void register_visual_script_builtin_func_node();

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_BUILTIN_FUNCS_H
