#ifndef VEXEL_VXSCRIPT_FUNCTIONS_H
#define VEXEL_VXSCRIPT_FUNCTIONS_H

// The language's built-in functions ("sin" ... "deep_equal"), called by bare name. Their index is
// stored in compiled token buffers, so the order of Function is a file format: never reorder it.
// This header holds the names and signatures the front end needs; running them is the runtime's.

#include "core/object/object.h"

class VXScriptFunctions {
public:
    enum Function {
        FUNC_SIN,
        FUNC_COS,
        FUNC_TAN,
        FUNC_SINH,
        FUNC_COSH,
        FUNC_TANH,
        FUNC_ASIN,
        FUNC_ACOS,
        FUNC_ATAN,
        FUNC_ATAN2,
        FUNC_SQRT, // 10
        FUNC_FMOD,
        FUNC_FPOSMOD,
        FUNC_POSMOD,
        FUNC_FLOOR,
        FUNC_CEIL,
        FUNC_ROUND,
        FUNC_ABS,
        FUNC_SIGN,
        FUNC_POW,
        FUNC_LOG, // 20
        FUNC_EXP,
        FUNC_IS_NAN,
        FUNC_IS_INF,
        FUNC_IS_EQUAL_APPROX,
        FUNC_IS_ZERO_APPROX,
        FUNC_EASE,
        FUNC_DECIMALS,
        FUNC_STEP_DECIMALS,
        FUNC_STEPIFY,
        FUNC_LERP, // 30
        FUNC_LERP_ANGLE,
        FUNC_INVERSE_LERP,
        FUNC_RANGE_LERP,
        FUNC_SMOOTHSTEP,
        FUNC_MOVE_TOWARD,
        FUNC_DECTIME,
        FUNC_RANDOMIZE,
        FUNC_RANDI,
        FUNC_RANDF,
        FUNC_RAND_RANGE, // 40
        FUNC_SEED,
        FUNC_RAND_SEED,
        FUNC_DEG2RAD,
        FUNC_RAD2DEG,
        FUNC_LINEAR2DB,
        FUNC_DB2LINEAR,
        FUNC_POLAR2CARTESIAN,
        FUNC_CARTESIAN2POLAR,
        FUNC_WRAPI,
        FUNC_WRAPF, // 50
        FUNC_MAX_VALUE, // "max"
        FUNC_MIN_VALUE, // "min"
        FUNC_CLAMP,
        FUNC_NEAREST_PO2,
        FUNC_WEAKREF,
        FUNC_FUNCREF,
        FUNC_CONVERT,
        FUNC_TYPEOF,
        FUNC_TYPE_EXISTS,
        FUNC_CHAR, // 60
        FUNC_ORD,
        FUNC_STR,
        FUNC_PRINT,
        FUNC_PRINTT,
        FUNC_PRINTS,
        FUNC_PRINTERR,
        FUNC_PRINTRAW,
        FUNC_PRINT_DEBUG,
        FUNC_PUSH_ERROR,
        FUNC_PUSH_WARNING, // 70
        FUNC_VAR2STR,
        FUNC_STR2VAR,
        FUNC_VAR2BYTES,
        FUNC_BYTES2VAR,
        FUNC_RANGE,
        FUNC_LOAD,
        FUNC_INST2DICT,
        FUNC_DICT2INST,
        FUNC_VALIDATE_JSON,
        FUNC_PARSE_JSON, // 80
        FUNC_TO_JSON,
        FUNC_HASH,
        FUNC_COLOR8,
        FUNC_COLORN,
        FUNC_PRINT_STACK,
        FUNC_GET_STACK,
        FUNC_INSTANCE_FROM_ID,
        FUNC_LEN,
        FUNC_IS_INSTANCE_VALID,
        FUNC_DEEP_EQUAL, // 90
        FUNC_MAX // 91, the count
    };

    // The name of p_func; an index outside the table reports and gives "".
    static const char *get_func_name(Function p_func);
    // The signature of p_func, built afresh; an index outside the table reports and gives the
    // empty description (no name, no arguments, any result).
    static MethodInfo get_info(Function p_func);
    // Runs function p_func on p_args (p_arg_count values) into r_ret. Functions with a fixed
    // argument list read that many arguments: the caller passes at least that many (the parser
    // checks calls against get_info). Built here: the numeric and random functions (0 to 54) and
    // convert, typeof, type_exists, char, ord, str, Color8 and len, which constant folding uses; the
    // others answer CALL_ERROR_INVALID_METHOD until the runtime provides them.
    static void call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
                     Variant::CallError &r_error);
    // Whether a call with constant arguments may be computed while parsing (same result at run time).
    static bool is_foldable(Function p_func);

    // Appends the signatures of the 91 functions, in index order, then those of the keyword-like
    // "preload", "yield" and "assert" (the language's list of public functions).
    static void get_public_functions(List<MethodInfo> *p_functions);
};

#endif // VEXEL_VXSCRIPT_FUNCTIONS_H
