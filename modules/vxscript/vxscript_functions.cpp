/*
 * Describes and runs the built-in functions of the VXScript language. A static table, indexed by
 * the Function enum, holds each signature; get_func_name and get_info read it, and
 * get_public_functions lists it together with three constructs that have no row. call executes a
 * built-in through one large switch and reports failure in r_error, with nil or a message text in
 * r_ret. is_foldable classifies the same enum values, partly by their order, so enum, table,
 * switch and that range test must change together. State that outlives a call is the random
 * generator behind Math and a one-time warning flag.
 */
#include "modules/vxscript/vxscript_functions.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "core/error/error_macros.h"
#include "core/math/color.h"
#include "core/math/math_funcs.h"
#include "core/math/vector2.h"
#include "core/object/class_db.h"
#include "core/io/json.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/object/func_ref.h"
#include "core/os/os.h"
#include "core/variant/variant_parser.h"
#include "core/string/print_string.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "modules/vxscript/vxscript.h"

namespace {

// Argument and result kinds of the signature table. ANY is Nil with the nil-is-variant bit (any
// value); NONE as a result is Nil without it (no value).
enum Kind : uint8_t { NONE, ANY, NIL_ARG, BOOL, INT, REAL, STRING, VECTOR2, COLOR, OBJECT, DICTIONARY, ARRAY, BYTES, END };

// Names the constant that get_info appends to default_arguments. A row can carry just one default,
// so a built-in described by the table can have at most its last argument optional.
enum DefaultKind : uint8_t { NO_DEFAULT, DEFAULT_FALSE, DEFAULT_255, DEFAULT_ONE };

// One row per built-in. The six slots of args include the END mark, which leaves room for five
// arguments; range_lerp uses them all. Vararg rows list no arguments, and any limit on their count
// is enforced in call instead.
struct FunctionEntry {
    const char *name;
    Kind args[6]; // ended by END
    Kind result;
    const char *result_class; // class name of an Object result, or null
    DefaultKind default_value; // one default for the last argument, if any
    bool vararg;
};

// Short form that keeps the rows readable. It has to be undefined after the table, because later
// code in this file uses E as a loop variable.
#define E END
// Rows must stand in the order of the Function enum, since a row is found by index alone and
// nothing compares its name with the enum value. A surplus row fails to compile, but a missing one
// would be zero-filled: a null name and no END mark for get_info's loop to stop at.
const FunctionEntry function_table[VXScriptFunctions::FUNC_MAX] = {
    {"sin", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"cos", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"tan", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"sinh", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"cosh", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"tanh", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"asin", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"acos", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"atan", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"atan2", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"sqrt", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"fmod", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"fposmod", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"posmod", {INT, INT, E}, INT, nullptr, NO_DEFAULT, false},
    {"floor", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"ceil", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"round", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"abs", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"sign", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"pow", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"log", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"exp", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"is_nan", {REAL, E}, BOOL, nullptr, NO_DEFAULT, false},
    {"is_inf", {REAL, E}, BOOL, nullptr, NO_DEFAULT, false},
    {"is_equal_approx", {REAL, REAL, E}, BOOL, nullptr, NO_DEFAULT, false},
    {"is_zero_approx", {REAL, E}, BOOL, nullptr, NO_DEFAULT, false},
    {"ease", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"decimals", {REAL, E}, INT, nullptr, NO_DEFAULT, false},
    {"step_decimals", {REAL, E}, INT, nullptr, NO_DEFAULT, false},
    {"stepify", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"lerp", {NIL_ARG, NIL_ARG, REAL, E}, ANY, nullptr, NO_DEFAULT, false},
    {"lerp_angle", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"inverse_lerp", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"range_lerp", {REAL, REAL, REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"smoothstep", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"move_toward", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"dectime", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"randomize", {E}, NONE, nullptr, NO_DEFAULT, false},
    {"randi", {E}, INT, nullptr, NO_DEFAULT, false},
    {"randf", {E}, REAL, nullptr, NO_DEFAULT, false},
    {"rand_range", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"seed", {INT, E}, NONE, nullptr, NO_DEFAULT, false},
    {"rand_seed", {INT, E}, ARRAY, nullptr, NO_DEFAULT, false},
    {"deg2rad", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"rad2deg", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"linear2db", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"db2linear", {REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"polar2cartesian", {REAL, REAL, E}, VECTOR2, nullptr, NO_DEFAULT, false},
    {"cartesian2polar", {REAL, REAL, E}, VECTOR2, nullptr, NO_DEFAULT, false},
    {"wrapi", {INT, INT, INT, E}, INT, nullptr, NO_DEFAULT, false},
    {"wrapf", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"max", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"min", {REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"clamp", {REAL, REAL, REAL, E}, REAL, nullptr, NO_DEFAULT, false},
    {"nearest_po2", {INT, E}, INT, nullptr, NO_DEFAULT, false},
    {"weakref", {OBJECT, E}, OBJECT, "WeakRef", NO_DEFAULT, false},
    {"funcref", {OBJECT, STRING, E}, OBJECT, "FuncRef", NO_DEFAULT, false},
    {"convert", {ANY, INT, E}, ANY, nullptr, NO_DEFAULT, false},
    {"typeof", {ANY, E}, INT, nullptr, NO_DEFAULT, false},
    {"type_exists", {STRING, E}, BOOL, nullptr, NO_DEFAULT, false},
    {"char", {INT, E}, STRING, nullptr, NO_DEFAULT, false},
    {"ord", {STRING, E}, INT, nullptr, NO_DEFAULT, false},
    {"str", {E}, STRING, nullptr, NO_DEFAULT, true},
    {"print", {E}, NONE, nullptr, NO_DEFAULT, true},
    {"printt", {E}, NONE, nullptr, NO_DEFAULT, true},
    {"prints", {E}, NONE, nullptr, NO_DEFAULT, true},
    {"printerr", {E}, NONE, nullptr, NO_DEFAULT, true},
    {"printraw", {E}, NONE, nullptr, NO_DEFAULT, true},
    {"print_debug", {E}, NONE, nullptr, NO_DEFAULT, true},
    {"push_error", {STRING, E}, NONE, nullptr, NO_DEFAULT, false},
    {"push_warning", {STRING, E}, NONE, nullptr, NO_DEFAULT, false},
    {"var2str", {ANY, E}, STRING, nullptr, NO_DEFAULT, false},
    {"str2var", {STRING, E}, ANY, nullptr, NO_DEFAULT, false},
    {"var2bytes", {ANY, BOOL, E}, BYTES, nullptr, DEFAULT_FALSE, false},
    {"bytes2var", {BYTES, BOOL, E}, ANY, nullptr, DEFAULT_FALSE, false},
    {"range", {E}, ARRAY, nullptr, NO_DEFAULT, true},
    {"load", {STRING, E}, OBJECT, "Resource", NO_DEFAULT, false},
    {"inst2dict", {OBJECT, E}, DICTIONARY, nullptr, NO_DEFAULT, false},
    {"dict2inst", {DICTIONARY, E}, OBJECT, nullptr, NO_DEFAULT, false},
    {"validate_json", {STRING, E}, STRING, nullptr, NO_DEFAULT, false},
    {"parse_json", {STRING, E}, ANY, nullptr, NO_DEFAULT, false},
    {"to_json", {ANY, E}, STRING, nullptr, NO_DEFAULT, false},
    {"hash", {ANY, E}, INT, nullptr, NO_DEFAULT, false},
    {"Color8", {INT, INT, INT, INT, E}, COLOR, nullptr, DEFAULT_255, false},
    {"ColorN", {STRING, REAL, E}, COLOR, nullptr, DEFAULT_ONE, false},
    {"print_stack", {E}, NONE, nullptr, NO_DEFAULT, false},
    {"get_stack", {E}, ARRAY, nullptr, NO_DEFAULT, false},
    {"instance_from_id", {INT, E}, OBJECT, nullptr, NO_DEFAULT, false},
    {"len", {ANY, E}, INT, nullptr, NO_DEFAULT, false},
    {"is_instance_valid", {OBJECT, E}, BOOL, nullptr, NO_DEFAULT, false},
    {"deep_equal", {NIL_ARG, NIL_ARG, E}, BOOL, nullptr, NO_DEFAULT, false},
};
#undef E

// Converts a table kind into the PropertyInfo used for both arguments and results. Kinds that set
// no type leave it at Nil, so ANY differs from NONE only by the usage bit.
PropertyInfo property_of(Kind p_kind) {
    PropertyInfo info;
    switch (p_kind) {
        case ANY:
            info.usage = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT;
            break;
        // NIL_ARG describes an argument as plain Nil without the any-value bit, as for the first
        // two arguments of lerp, although call accepts several types there. END is listed for
        // completeness; get_info stops before converting it.
        case NONE:
        case NIL_ARG:
        case END:
            break;
        case BOOL:
            info.type = Variant::BOOL;
            break;
        case INT:
            info.type = Variant::INT;
            break;
        case REAL:
            info.type = Variant::REAL;
            break;
        case STRING:
            info.type = Variant::STRING;
            break;
        case VECTOR2:
            info.type = Variant::VECTOR2;
            break;
        case COLOR:
            info.type = Variant::COLOR;
            break;
        case OBJECT:
            info.type = Variant::OBJECT;
            break;
        case DICTIONARY:
            info.type = Variant::DICTIONARY;
            break;
        case ARRAY:
            info.type = Variant::ARRAY;
            break;
        case BYTES:
            info.type = Variant::POOL_BYTE_ARRAY;
            break;
    }
    return info;
}

} // namespace

// The pointer refers to a string literal of the table, so it stays valid for the whole run and
// must not be freed. An index out of range logs an error and yields the fallback literal.
const char *VXScriptFunctions::get_func_name(Function p_func) {
    ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
    return function_table[p_func].name;
}

// Builds the description anew from the table row at each call, so the caller owns the result and
// may change it freely.
MethodInfo VXScriptFunctions::get_info(Function p_func) {
    MethodInfo mi;
    // Set before the range check so that the value returned for an invalid index still describes a
    // result of any type. For a valid index it is replaced below.
    mi.return_val.usage = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT;
    // The unsigned casts let one comparison catch negative values too, as they turn into very
    // large numbers.
    if ((unsigned)p_func >= (unsigned)FUNC_MAX) {
        ERR_FAIL_V_MSG(mi, "Trying to get info of invalid builtin method.");
    }
    const FunctionEntry &entry = function_table[p_func];
    mi.name = entry.name;
    // Replaces the whole preset return value, including its any-value bit, so that functions with
    // a NONE result are described as returning nothing.
    mi.return_val = property_of(entry.result);
    if (entry.result_class) {
        mi.return_val.class_name = entry.result_class;
    }
    // Relies on the END mark, as the array has no separate count. For print or str the first slot
    // is already END and no argument is listed.
    for (int i = 0; entry.args[i] != END; i++) {
        mi.arguments.push_back(property_of(entry.args[i]));
    }
    // Defaults line up with the end of the argument list. Color8 has four arguments and the single
    // default 255, so just the alpha may be left out, which matches the 3 to 4 arguments that call
    // accepts.
    switch (entry.default_value) {
        case NO_DEFAULT:
            break;
        case DEFAULT_FALSE:
            mi.default_arguments.push_back(false);
            break;
        case DEFAULT_255:
            mi.default_arguments.push_back(255);
            break;
        case DEFAULT_ONE:
            mi.default_arguments.push_back(1.0);
            break;
    }
    if (entry.vararg) {
        mi.flags |= METHOD_FLAG_VARARG;
    }
    return mi;
}

// Appends to the given list without clearing it, so a caller may collect from several sources. The
// pointer must not be null.
void VXScriptFunctions::get_public_functions(List<MethodInfo> *p_functions) {
    for (int i = 0; i < FUNC_MAX; i++) {
        p_functions->push_back(get_info(Function(i)));
    }

    // preload, yield and assert have no table row and no case in call, so their signatures are
    // written out by hand here.
    MethodInfo preload("preload", PropertyInfo(Variant::STRING, "path"));
    preload.return_val.type = Variant::OBJECT;
    preload.return_val.hint = PROPERTY_HINT_RESOURCE_TYPE;
    preload.return_val.hint_string = "Resource";
    p_functions->push_back(preload);

    MethodInfo yield("yield", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "signal"));
    // Two defaults for two arguments make both optional: a bare yield() is as valid as one with an
    // object and a signal.
    yield.default_arguments.push_back(Variant());
    yield.default_arguments.push_back(String());
    yield.return_val.type = Variant::OBJECT;
    yield.return_val.hint = PROPERTY_HINT_RESOURCE_TYPE;
    yield.return_val.hint_string = "VXScriptFunctionState";
    p_functions->push_back(yield);

    // One default for two arguments: the condition stays required and the message may be left out.
    MethodInfo assert_info("assert", PropertyInfo(Variant::BOOL, "condition"), PropertyInfo(Variant::STRING, "message"));
    assert_info.default_arguments.push_back(String());
    p_functions->push_back(assert_info);
}

// -- Calls ----------------------------------------------------------------------------------------

namespace {

// Compares with a tolerance relative to p_a but never below 0.00001. For p_a = 1000 the tolerance
// is 0.01, so 1000.005 counts as equal; for p_a = 0.5 the lower limit of 0.00001 applies. As p_b
// plays no part in the tolerance, swapping the arguments can change a borderline answer.
bool approx_equal_double(double p_a, double p_b) {
    // Needed for equal infinities: their difference is NaN, and the comparison at the end would
    // then be false.
    if (p_a == p_b) {
        return true;
    }
    double tolerance = std::fabs(p_a) * 0.00001;
    if (tolerance < 0.00001) {
        tolerance = 0.00001;
    }
    return std::fabs(p_a - p_b) < tolerance;
}

// Fills in the error only. Each caller sets r_ret itself, to nil or to a message text, and must
// leave its case afterwards. p_argument counts from zero.
void invalid_argument(Variant::CallError &r_error, int p_argument, Variant::Type p_expected) {
    r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
    r_error.argument = p_argument;
    r_error.expected = p_expected;
}

// For the built-ins that take a range of argument counts: false (with the error set and a nil
// result) when p_count lies outside [p_min, p_max]; p_max -1 means no upper bound.
bool argument_count_within(int p_count, int p_min, int p_max, Variant::CallError &r_error, Variant &r_ret) {
    // For count errors the argument field carries the violated limit and not an argument index:
    // Color8 called with two arguments reports 3 here.
    if (p_count < p_min) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = p_min;
        r_ret = Variant();
        return false;
    }
    // Testing p_max >= 0 first is what makes -1 mean unlimited; without it, every call to str
    // would count as having too many arguments.
    if (p_max >= 0 && p_count > p_max) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
        r_error.argument = p_max;
        r_ret = Variant();
        return false;
    }
    return true;
}

} // namespace

// Tells whether a call may be replaced by its result ahead of time. The answer depends on the enum
// value alone; arguments are not looked at.
bool VXScriptFunctions::is_foldable(Function p_func) {
    switch (p_func) {
        // These give the same result for the same arguments but are still refused. They need their
        // own cases because the range test in the default branch would accept them.
        case FUNC_IS_EQUAL_APPROX:
        case FUNC_IS_ZERO_APPROX:
        case FUNC_LERP_ANGLE:
            return false;
        // Refused because they draw from or set the random state, or belong to that group: folding
        // randi would freeze it to one number for good. They too lie inside the default range.
        case FUNC_RANDOMIZE:
        case FUNC_RANDI:
        case FUNC_RANDF:
        case FUNC_RAND_RANGE:
        case FUNC_SEED:
        case FUNC_RAND_SEED:
            return false;
        // These come after FUNC_NEAREST_PO2, beyond the default range, so they have to be accepted
        // by name.
        case FUNC_CONVERT:
        case FUNC_TYPEOF:
        case FUNC_TYPE_EXISTS:
        case FUNC_CHAR:
        case FUNC_ORD:
        case FUNC_STR:
        case FUNC_COLOR8:
        case FUNC_LEN:
            return true;
        default:
            // Depends on enum order. A function inserted between FUNC_SIN and FUNC_NEAREST_PO2
            // becomes foldable unless it gets a case above, while one added after that range, such
            // as load or print, is refused by default.
            return p_func >= FUNC_SIN && p_func <= FUNC_NEAREST_PO2 && p_func != FUNC_WEAKREF;
    }
}

// Runs one built-in. Cases with a fixed signature read p_args by index without looking at
// p_arg_count, so the caller must supply as many arguments as the table row lists. Cases with
// optional arguments check the count themselves before reading the optional ones. On failure r_ret
// holds either nil or a String that explains the problem, so r_error has to be consulted before
// r_ret is used as a result.
void VXScriptFunctions::call(Function p_func, const Variant **p_args, int p_arg_count, Variant &r_ret,
                             Variant::CallError &r_error) {
    // Success is assumed from the start; a case writes to r_error only when it fails.
    r_error.error = Variant::CallError::CALL_OK;
    if ((unsigned)p_func > (unsigned)FUNC_MAX) {
        return;
    }
    if (p_func == FUNC_MAX) {
        ERR_FAIL();
    }
    // Both helpers convert the argument and do not reject other types, so cases that must insist
    // on a type test get_type() first. Nothing is read from p_args until a helper is called, which
    // makes it fine to define them before any count check.
    auto num = [&](int i) -> double { return p_args[i]->operator double(); };
    auto integer = [&](int i) -> int64_t { return p_args[i]->operator int64_t(); };

    switch (p_func) {
        // The direct maths cases work in double precision without a domain check. Input outside
        // the domain gives the usual floating-point result and no call error: sqrt(-1.0) and
        // fmod(1.0, 0.0) both give NaN.
        case FUNC_SIN: r_ret = std::sin(num(0)); break;
        case FUNC_COS: r_ret = std::cos(num(0)); break;
        case FUNC_TAN: r_ret = std::tan(num(0)); break;
        case FUNC_SINH: r_ret = std::sinh(num(0)); break;
        case FUNC_COSH: r_ret = std::cosh(num(0)); break;
        case FUNC_TANH: r_ret = std::tanh(num(0)); break;
        case FUNC_ASIN: r_ret = std::asin(num(0)); break;
        case FUNC_ACOS: r_ret = std::acos(num(0)); break;
        case FUNC_ATAN: r_ret = std::atan(num(0)); break;
        case FUNC_ATAN2: r_ret = std::atan2(num(0), num(1)); break;
        case FUNC_SQRT: r_ret = std::sqrt(num(0)); break;
        case FUNC_FMOD: r_ret = std::fmod(num(0), num(1)); break;
        case FUNC_FPOSMOD: {
            double a = num(0);
            double b = num(1);
            double r = std::fmod(a, b);
            // std::fmod takes the sign of the dividend; adding the divisor once moves the result
            // to the divisor's sign. fposmod(-1, 3) goes from -1 to 2, and fposmod(1, -3) from 1
            // to -2.
            if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
                r += b;
            }
            // Adding 0.0 turns a negative zero into a positive one: fmod(-3, 3) is -0.0, which a
            // script would otherwise see.
            r_ret = r + 0.0;
        } break;
        case FUNC_POSMOD: {
            int64_t a = integer(0);
            int64_t b = integer(1);
            // A zero divisor, or the lowest integer by -1, has no remainder: give 0 instead of a trap.
            if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) {
                r_ret = (int64_t)0;
                break;
            }
            int64_t r = a % b;
            // Same sign correction as in fposmod, because % also follows the dividend: -7 % 3 is
            // -1, and adding 3 gives 2.
            if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
                r += b;
            }
            r_ret = r;
        } break;
        case FUNC_FLOOR: r_ret = std::floor(num(0)); break;
        case FUNC_CEIL: r_ret = std::ceil(num(0)); break;
        case FUNC_ROUND: r_ret = std::round(num(0)); break;
        // Keeps the type of its argument: an integer gives an integer, a real gives a real. Other
        // types, booleans and numeric strings included, are rejected and not converted.
        case FUNC_ABS: {
            const Variant &v = *p_args[0];
            if (v.get_type() == Variant::INT) {
                int64_t i = v;
                // The lowest integer has no positive counterpart; it stays as it is.
                r_ret = i < 0 && i != std::numeric_limits<int64_t>::min() ? -i : i;
            } else if (v.get_type() == Variant::REAL) {
                r_ret = std::fabs(num(0));
            } else {
                invalid_argument(r_error, 0, Variant::REAL);
                r_ret = Variant();
            }
        } break;
        // Type handling follows abs: integer in, integer out; real in, real out; anything else is
        // an error.
        case FUNC_SIGN: {
            const Variant &v = *p_args[0];
            if (v.get_type() == Variant::INT) {
                int64_t i = v;
                r_ret = (int64_t)(i < 0 ? -1 : (i > 0 ? 1 : 0));
            } else if (v.get_type() == Variant::REAL) {
                double d = v;
                // NaN fails both comparisons and therefore yields 0.0.
                r_ret = d < 0 ? -1.0 : (d > 0 ? 1.0 : 0.0);
            } else {
                invalid_argument(r_error, 0, Variant::REAL);
                r_ret = Variant();
            }
        } break;
        case FUNC_POW: r_ret = std::pow(num(0), num(1)); break;
        case FUNC_LOG: r_ret = std::log(num(0)); break;
        case FUNC_EXP: r_ret = std::exp(num(0)); break;
        case FUNC_IS_NAN: {
            double d = num(0);
            // NaN is the only floating-point value that differs from itself.
            r_ret = d != d;
        } break;
        // Only an infinity exceeds the largest finite double. The absolute value covers both
        // signs, and NaN compares false.
        case FUNC_IS_INF: r_ret = std::fabs(num(0)) > std::numeric_limits<double>::max(); break;
        // Works in single precision, unlike approx_equal_double, so differences too small for a
        // float vanish before the comparison. The tolerance scales with the first argument: for a
        // = 100 it is 0.001, and 100.0005 counts as equal. The a == b test covers equal
        // infinities.
        case FUNC_IS_EQUAL_APPROX: {
            float a = (float)num(0);
            float b = (float)num(1);
            float tolerance = std::fabs(a) * 0.00001f;
            if (tolerance < 0.00001f) {
                tolerance = 0.00001f;
            }
            r_ret = a == b || std::fabs(a - b) < tolerance;
        } break;
        // Uses a fixed tolerance, as a relative one would shrink to nothing around zero. The
        // comparison is strict.
        case FUNC_IS_ZERO_APPROX: r_ret = std::fabs((float)num(0)) < 0.00001f; break;
        case FUNC_EASE: r_ret = Math::ease(num(0), num(1)); break;
        case FUNC_DECIMALS: {
            r_ret = (int64_t)Math::step_decimals(num(0));
            static std::atomic<bool> warned{false}; // scripts may be parsed on several threads
            // exchange reads the old flag and sets the new one in a single step, so only one
            // thread sees false and the warning appears once per process. The result has already
            // been stored by then.
            if (!warned.exchange(true)) {
                _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                                 "This method has been deprecated and will be removed in the future.",
                                 "VXScript method 'decimals' is deprecated and has been renamed to 'step_decimals', "
                                 "please update your code accordingly.",
                                 ERR_HANDLER_WARNING);
            }
        } break;
        case FUNC_STEP_DECIMALS: r_ret = (int64_t)Math::step_decimals(num(0)); break;
        case FUNC_STEPIFY: r_ret = Math::stepify(num(0), num(1)); break;
        // Blends component by component when both ends share a vector or colour type; every other
        // combination is converted to double and gives a real, so lerp(0, 10, 0.25) is 2.5 even
        // with integer ends. The weight is not clamped: a weight of 1.5 gives 15.
        case FUNC_LERP: {
            const Variant &from = *p_args[0];
            const Variant &to = *p_args[1];
            float w = (float)num(2);
            if (from.get_type() == to.get_type() && from.get_type() == Variant::VECTOR3) {
                Vector3 a = from;
                Vector3 b = to;
                r_ret = Vector3(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w);
            } else if (from.get_type() == to.get_type() && from.get_type() == Variant::COLOR) {
                Color a = from;
                Color b = to;
                r_ret = Color(a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w,
                              a.a + (b.a - a.a) * w);
            } else if (from.get_type() == to.get_type() && from.get_type() == Variant::VECTOR2) {
                Vector2 a = from;
                Vector2 b = to;
                r_ret = Vector2(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w);
            } else {
                double a = from;
                double b = to;
                // Reads the weight again as a double; using w, which was narrowed to float for the
                // vector types, would lose precision here.
                r_ret = a + (b - a) * num(2);
            }
        } break;
        // Turns along the shorter way round. In degrees, from 350 to 10: d is -340, twice that
        // modulo 360 is -320, and -320 + 340 leaves a distance of +20. The result is not wrapped,
        // so a weight of 1 gives 370 and not 10.
        case FUNC_LERP_ANGLE: {
            double from = num(0);
            double d = std::fmod(num(1) - from, Math_TAU);
            double distance = std::fmod(2.0 * d, Math_TAU) - d;
            r_ret = from + distance * num(2);
        } break;
        // Equal ends divide by zero and give an infinity or NaN, not a call error.
        case FUNC_INVERSE_LERP: r_ret = (num(2) - num(0)) / (num(1) - num(0)); break;
        case FUNC_RANGE_LERP:
            // Finds where the value lies in the input span (arguments 1 and 2) and applies that
            // fraction to the output span (arguments 3 and 4). For 5 in 0 to 10 mapped to 100 to
            // 200, the fraction 0.5 gives 150. Values outside the input span extrapolate.
            r_ret = num(3) + (num(4) - num(3)) * ((num(0) - num(1)) / (num(2) - num(1)));
            break;
        case FUNC_SMOOTHSTEP: {
            double from = num(0);
            double to = num(1);
            // With nearly equal ends the division below would blow up, so the start value itself
            // is returned, not a number between 0 and 1.
            if (approx_equal_double(from, to)) {
                r_ret = from;
                break;
            }
            double t = (num(2) - from) / (to - from);
            // Clamping comes before the curve, since the cubic leaves the 0 to 1 range outside it.
            // smoothstep(0, 10, 2.5) has t = 0.25 and gives 0.0625 * 2.5 = 0.15625.
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            r_ret = t * t * (3.0 - 2.0 * t);
        } break;
        case FUNC_MOVE_TOWARD: {
            double from = num(0);
            double to = num(1);
            double delta = num(2);
            // A step that reaches or passes the target lands exactly on it: from 5 to 10, a delta
            // of 3 gives 8 and a delta of 6 gives 10. A negative delta never meets this test and
            // moves away from the target.
            if (delta >= std::fabs(to - from)) {
                r_ret = to;
            } else {
                r_ret = to - from >= 0 ? from + delta : from - delta;
            }
        } break;
        case FUNC_DECTIME: r_ret = Math::dectime(num(0), num(1), num(2)); break;
        case FUNC_RANDOMIZE:
            Math::randomize();
            // Functions without a result store nil explicitly, so that no old value of r_ret
            // reaches the script.
            r_ret = Variant();
            break;
        case FUNC_RANDI: r_ret = (int64_t)Math::rand(); break;
        // The product is taken in single precision and widened afterwards, so the result has the
        // resolution of a float, not of a double.
        case FUNC_RANDF: r_ret = (double)((float)Math::rand() * 2.3283064e-10f); break;
        case FUNC_RAND_RANGE: r_ret = Math::random(num(0), num(1)); break;
        case FUNC_SEED:
            // The cast keeps the bit pattern, so negative seeds are allowed and differ from their
            // positive counterparts.
            Math::seed((uint64_t)integer(0));
            r_ret = Variant();
            break;
        case FUNC_RAND_SEED: {
            uint64_t seed = (uint64_t)integer(0);
            // Takes the address of the local seed, which comes back advanced. The script gets
            // [value, next seed] and can pass the second element to its next call to continue the
            // sequence. The int32_t cast means that the value can be negative.
            int32_t value = (int32_t)Math::rand_from_seed(&seed);
            Array pair;
            ERR_FAIL_COND(pair.push_back((int64_t)value) != OK);
            ERR_FAIL_COND(pair.push_back((int64_t)seed) != OK);
            r_ret = pair;
        } break;
        case FUNC_DEG2RAD: r_ret = num(0) * 3.141592653589793 / 180.0; break;
        case FUNC_RAD2DEG: r_ret = num(0) * 180.0 / 3.141592653589793; break;
        // Uses the natural logarithm with a scale factor: 1.0 gives 0 and 10.0 gives about 20.
        // Zero yields minus infinity and negative input NaN. The factor in db2linear is the
        // reciprocal of this one, so each function undoes the other.
        case FUNC_LINEAR2DB: r_ret = std::log(num(0)) * 8.685889638065037; break;
        case FUNC_DB2LINEAR: r_ret = std::exp(num(0) * 0.11512925464970228); break;
        case FUNC_POLAR2CARTESIAN: {
            double r = num(0);
            double th = num(1);
            // Angles are in radians, and the radius comes first in the argument list.
            r_ret = Vector2(r * std::cos(th), r * std::sin(th));
        } break;
        case FUNC_CARTESIAN2POLAR: {
            double x = num(0);
            double y = num(1);
            // Stores the length in x and the angle in y, ready to be passed back to
            // polar2cartesian. atan2 takes y before x and resolves the quadrant; the point (3, 4)
            // has length 5.
            r_ret = Vector2(std::sqrt(x * x + y * y), std::atan2(y, x));
        } break;
        case FUNC_WRAPI: {
            int64_t value = integer(0);
            int64_t min = integer(1);
            int64_t range = integer(2) - min;
            // An empty interval has just one possible answer, and a zero range would be an integer
            // division by zero below.
            if (range == 0) {
                r_ret = min;
                break;
            }
            // Handled apart because the remainder of the lowest integer by -1 overflows.
            if (range == -1) {
                r_ret = min; // every remainder by -1 is 0
                break;
            }
            // The upper bound is excluded. Adding the range before the second remainder lifts
            // negative remainders: wrapi(-1, 0, 5) has -1 % 5 = -1, then (5 - 1) % 5 = 4. With the
            // value 5 the same steps give 0.
            r_ret = min + ((range + (value - min) % range) % range);
        } break;
        case FUNC_WRAPF: {
            double value = num(0);
            double min = num(1);
            double max = num(2);
            double range = max - min;
            // floor counts whole ranges below the value, which also works for negatives: wrapf(-1,
            // 0, 5) is -1 - 5 * (-1) = 4. A range close to zero returns min and avoids the
            // division.
            double result = std::fabs(range) < 0.00001 ? min : value - range * std::floor((value - min) / range);
            // Keeps the upper bound excluded despite rounding: a tiny negative value wrapped into
            // 0 to 5 rounds to exactly 5, and is then given as 0.
            r_ret = approx_equal_double(result, max) ? min : result;
        } break;
        case FUNC_MAX_VALUE:
        case FUNC_MIN_VALUE: {
            bool want_max = p_func == FUNC_MAX_VALUE;
            // Two integers are compared as integers, so the result stays an integer and large
            // values keep all their digits. Any other pair is converted to double: max(3, 2.5)
            // gives 3.0.
            if (p_args[0]->get_type() == Variant::INT && p_args[1]->get_type() == Variant::INT) {
                int64_t a = integer(0);
                int64_t b = integer(1);
                r_ret = want_max ? (a > b ? a : b) : (a < b ? a : b);
            } else {
                double a = num(0);
                double b = num(1);
                // If either side is NaN the comparison is false and the second argument is
                // returned, so the order of the arguments matters there.
                r_ret = want_max ? (a > b ? a : b) : (a < b ? a : b);
            }
        } break;
        case FUNC_CLAMP: {
            // Stays in integers only if the value and both bounds are integers; one real among
            // them makes the result real.
            if (p_args[0]->get_type() == Variant::INT && p_args[1]->get_type() == Variant::INT &&
                p_args[2]->get_type() == Variant::INT) {
                int64_t v = integer(0);
                int64_t lo = integer(1);
                int64_t hi = integer(2);
                r_ret = v < lo ? lo : (v > hi ? hi : v);
            } else {
                double v = num(0);
                double lo = num(1);
                double hi = num(2);
                // The lower bound is tested first, so with swapped bounds a value below lo yields
                // lo: clamp(5.0, 10.0, 0.0) is 10.
                r_ret = v < lo ? lo : (v > hi ? hi : v);
            }
        } break;
        case FUNC_NEAREST_PO2: {
            // The argument is cut to 32 bits first, so higher bits have no influence.
            uint32_t x = (uint32_t)integer(0);
            if (x == 0) {
                r_ret = (int64_t)0;
                break;
            }
            // Rounds up to a power of two. The decrement keeps exact powers unchanged, the shifts
            // copy the highest set bit into all lower ones, and the increment moves to the next
            // power: 5 becomes 4, then 7, then 8, while 8 becomes 7, stays 7 and returns to 8.
            // Values above 2^31 overflow to 0.
            x--;
            x |= x >> 1;
            x |= x >> 2;
            x |= x >> 4;
            x |= x >> 8;
            x |= x >> 16;
            x++;
            r_ret = (int64_t)x;
        } break;
        case FUNC_CONVERT: {
            int type = (int)integer(1);
            // The number comes from the script, so it is checked before being cast to the enum.
            if (type < 0 || type >= Variant::VARIANT_MAX) {
                r_ret = String("Invalid type argument to convert(), use TYPE_* constants.");
                invalid_argument(r_error, 1, Variant::INT);
                break;
            }
            // Passes an argument count of 1, so construct sees just the value and not the type
            // number after it. A conversion that fails is reported through r_error by construct
            // itself.
            r_ret = Variant::construct(Variant::Type(type), p_args, 1, r_error);
        } break;
        case FUNC_TYPEOF: r_ret = (int64_t)p_args[0]->get_type(); break;
        case FUNC_TYPE_EXISTS: r_ret = ClassDB::class_exists(StringName(p_args[0]->operator String())); break;
        case FUNC_CHAR: {
            // The second element is the terminator that the String constructor needs to find the
            // end.
            CharType code[2] = {(CharType)(uint32_t)integer(0), 0};
            r_ret = String(code);
        } break;
        // A wrong type gives nil and a wrong length gives a message text; both are reported
        // against argument 0. ord("A") is 65.
        case FUNC_ORD: {
            if (p_args[0]->get_type() != Variant::STRING) {
                invalid_argument(r_error, 0, Variant::STRING);
                r_ret = Variant();
                break;
            }
            String text = *p_args[0];
            if (text.length() != 1) {
                r_ret = String("Expected a string of length 1 (a character).");
                invalid_argument(r_error, 0, Variant::STRING);
                break;
            }
            r_ret = (int64_t)(int32_t)text[0];
        } break;
        case FUNC_STR: {
            if (!argument_count_within(p_arg_count, 1, -1, r_error, r_ret)) {
                break;
            }
            String text;
            for (int i = 0; i < p_arg_count; i++) {
                // Joins the text form of the arguments without a separator: str("a", 1) is "a1".
                text += p_args[i]->operator String();
            }
            r_ret = text;
        } break;
        case FUNC_COLOR8: {
            if (!argument_count_within(p_arg_count, 3, 4, r_error, r_ret)) {
                break;
            }
            // The fourth argument may be absent, so it is read only after checking the count. An
            // omitted alpha gives 1.0, the same as the table's default of 255 divided by 255.
            float alpha = p_arg_count == 4 ? (float)p_args[3]->operator double() / 255.0f : 1.0f;
            // Channels are scaled but not clamped; 510 gives 2.0, which allows overbright colours.
            r_ret = Color((float)num(0) / 255.0f, (float)num(1) / 255.0f, (float)num(2) / 255.0f, alpha);
        } break;
        // Counts characters for a string, entries for a dictionary and elements for the array
        // types. Other types, nil included, are an error with a message text.
        case FUNC_LEN: {
            const Variant &v = *p_args[0];
            switch (v.get_type()) {
                case Variant::STRING:
                    r_ret = (int64_t)v.operator String().length();
                    break;
                case Variant::DICTIONARY:
                    r_ret = (int64_t)v.operator Dictionary().size();
                    break;
                case Variant::ARRAY:
                case Variant::POOL_BYTE_ARRAY:
                case Variant::POOL_INT_ARRAY:
                case Variant::POOL_REAL_ARRAY:
                case Variant::POOL_STRING_ARRAY:
                case Variant::POOL_VECTOR2_ARRAY:
                case Variant::POOL_VECTOR3_ARRAY:
                case Variant::POOL_COLOR_ARRAY:
                    // Packed arrays share this case by being converted to Array first, so only the
                    // size of the converted copy is used.
                    r_ret = (int64_t)v.operator Array().size();
                    break;
                default:
                    r_ret = String("Object can't provide a length.");
                    invalid_argument(r_error, 0, Variant::OBJECT);
                    break;
            }
        } break;
        case FUNC_PRINT:
        case FUNC_PRINTT:
        case FUNC_PRINTS:
        case FUNC_PRINTERR:
        case FUNC_PRINTRAW:
        case FUNC_PRINT_DEBUG: {
            // printt puts tabs and prints puts spaces between the arguments; the others join them
            // directly. With no arguments the text is simply empty, which is not an error.
            const char *sep = p_func == FUNC_PRINTT ? "\t" : (p_func == FUNC_PRINTS ? " " : "");
            String text;
            for (int i = 0; i < p_arg_count; i++) {
                if (i > 0) {
                    text += sep;
                }
                text += p_args[i]->operator String();
            }
            if (p_func == FUNC_PRINT_DEBUG) {
                VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
                // The location is added only if the language exists and reports at least one stack
                // level; level 0 would otherwise not be there to read.
                if (lang && lang->debug_get_stack_level_count() > 0) {
                    text += "\n   At: " + lang->debug_get_stack_level_source(0) + ":" +
                            itos(lang->debug_get_stack_level_line(0)) + ":" + lang->debug_get_stack_level_function(0) +
                            "()";
                }
            }
            if (p_func == FUNC_PRINTERR) {
                print_error(text);
            } else if (p_func == FUNC_PRINTRAW) {
                // Passes the text as an argument to "%s", so a percent sign inside it is not taken
                // as a format directive. Unlike print_line, no line break is added.
                OS::get_singleton()->print("%s", text.utf8().get_data());
            } else {
                print_line(text);
            }
            r_ret = Variant();
        } break;
        case FUNC_PUSH_ERROR:
        case FUNC_PUSH_WARNING: {
            // Insists on a String instead of converting, in contrast to the print functions above.
            if (p_args[0]->get_type() != Variant::STRING) {
                invalid_argument(r_error, 0, Variant::STRING);
                r_ret = Variant();
                break;
            }
            const String message = *p_args[0];
            _err_print_error("call", "modules/vxscript/vxscript_functions", __LINE__, message.utf8().get_data(),
                             p_func == FUNC_PUSH_ERROR ? ERR_HANDLER_ERROR : ERR_HANDLER_WARNING);
            r_ret = Variant();
        } break;
        case FUNC_WEAKREF: {
            const Variant::Type t = p_args[0]->get_type();
            // Nil is accepted along with objects and gives a WeakRef without a target, so scripts
            // can wrap a value that may be unset.
            if (t != Variant::OBJECT && t != Variant::NIL) {
                invalid_argument(r_error, 0, Variant::OBJECT);
                r_ret = Variant();
                break;
            }
            Ref<WeakRef> wref(memnew(WeakRef));
            // The freed check has to come before the pointer is taken. A freed object leads to an
            // empty WeakRef, not to an error.
            if (t == Variant::OBJECT && !p_args[0]->is_invalid_object()) {
                wref->set_obj(p_args[0]->operator Object *());
            }
            r_ret = Variant(static_cast<Object *>(wref.ptr()));
        } break;
        case FUNC_FUNCREF: {
            if (p_args[0]->get_type() != Variant::OBJECT) {
                invalid_argument(r_error, 0, Variant::OBJECT);
                r_ret = Variant();
                break;
            }
            // The method name may be a String or a NodePath. Whether the object has such a method
            // is not tested at this point.
            if (p_args[1]->get_type() != Variant::STRING && p_args[1]->get_type() != Variant::NODE_PATH) {
                invalid_argument(r_error, 1, Variant::STRING);
                r_ret = Variant();
                break;
            }
            Ref<FuncRef> fref(memnew(FuncRef));
            // A freed object leaves the FuncRef without an instance, so creating one still
            // succeeds.
            fref->set_instance(p_args[0]->is_invalid_object() ? nullptr : p_args[0]->operator Object *());
            fref->set_function(p_args[1]->operator StringName());
            r_ret = Variant(static_cast<Object *>(fref.ptr()));
        } break;
        case FUNC_VAR2STR: {
            String text;
            const Error err = VariantWriter::write_to_string(*p_args[0], text);
            (void)err; // a value holding itself stops the writer; what it wrote stays
            r_ret = text;
        } break;
        case FUNC_STR2VAR: {
            if (p_args[0]->get_type() != Variant::STRING) {
                invalid_argument(r_error, 0, Variant::STRING);
                r_ret = Variant();
                break;
            }
            // The result starts out as the text itself, so if the parser fails before it writes a
            // value, the script gets its input back.
            r_ret = *p_args[0];
            VariantParser::StreamString ss;
            ss.s = *p_args[0];
            String errs;
            int line = 0;
            const Error err = VariantParser::parse(&ss, r_ret, errs, line);
            (void)err; // a text that does not parse leaves what the parser left
        } break;
        case FUNC_LOAD: {
            if (p_args[0]->get_type() != Variant::STRING) {
                invalid_argument(r_error, 0, Variant::STRING);
                r_ret = Variant();
                break;
            }
            Ref<Resource> res = ResourceLoader::load(*p_args[0]);
            // A resource that does not load gives nil while r_error stays CALL_OK, so scripts must
            // test the result.
            r_ret = res.is_valid() ? Variant(static_cast<Object *>(res.ptr())) : Variant();
        } break;
        case FUNC_VALIDATE_JSON:
        case FUNC_PARSE_JSON: {
            if (p_args[0]->get_type() != Variant::STRING) {
                invalid_argument(r_error, 0, Variant::STRING);
                r_ret = Variant();
                break;
            }
            String errs;
            int line = 0;
            // Both functions parse straight into r_ret, so what a failed parse leaves there has to
            // be overwritten below.
            const Error err = JSON::parse(*p_args[0], r_ret, errs, line);
            if (p_func == FUNC_VALIDATE_JSON) {
                // The parsed value is dropped: the result is the line number, a colon and the
                // message if the text is malformed, or an empty string if it parses.
                r_ret = err != OK ? String(itos(line) + ":" + errs) : String();
            } else if (err != OK) {
                r_ret = Variant();
                // Malformed JSON is not a call error. parse_json returns nil and logs the line and
                // the message, and the script goes on.
                _err_print_error("call", "modules/vxscript/vxscript_functions", __LINE__,
                                 vformat("Error parsing JSON at line %s: %s", line, errs));
            }
        } break;
        case FUNC_TO_JSON:
            r_ret = JSON::print(*p_args[0], "", true);
            break;
        case FUNC_HASH:
            // Going through uint32_t first keeps the result from ever being negative.
            r_ret = int64_t(uint32_t(p_args[0]->hash()));
            break;
        case FUNC_INSTANCE_FROM_ID: {
            const Variant::Type t = p_args[0]->get_type();
            // Reals are accepted next to integers, but a double holds whole numbers exactly only
            // up to 2^53, so ids beyond that should be passed as integers.
            if (t != Variant::INT && t != Variant::REAL) {
                invalid_argument(r_error, 0, Variant::INT);
                r_ret = Variant();
                break;
            }
            // Instance ids are 64-bit: cutting them would find the wrong object or none.
            const ObjectID id = ObjectID(uint64_t(p_args[0]->operator int64_t()));
            r_ret = Variant(ObjectDB::get_instance(id));
        } break;
        case FUNC_IS_INSTANCE_VALID: {
            // Any value that is not an object, nil included, gives false and no error, as the
            // purpose is to ask before using it.
            if (p_args[0]->get_type() != Variant::OBJECT) {
                r_ret = false;
                break;
            }
            // Tests for a freed object first and for a null one second; the pointer is not taken
            // from a freed object.
            r_ret = !p_args[0]->is_invalid_object() && p_args[0]->operator Object *() != nullptr;
        } break;
        case FUNC_RANGE: {
            // 64-bit bounds: a range over large ids or offsets must not wrap at 32 bits.
            if (!argument_count_within(p_arg_count, 1, 3, r_error, r_ret)) {
                break;
            }
            int64_t from = 0, to = 0, step = 1;
            // One argument is the exclusive end, with the start at 0; two are start and end; a
            // third sets the step.
            if (p_arg_count == 1) {
                to = p_args[0]->operator int64_t();
            } else {
                from = p_args[0]->operator int64_t();
                to = p_args[1]->operator int64_t();
                if (p_arg_count == 3) {
                    step = p_args[2]->operator int64_t();
                }
            }
            if (step == 0) {
                r_ret = String("Step argument is zero!");
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                break;
            }
            uint64_t count = 0;
            if (step > 0 && from < to) {
                // Division rounded up: range(0, 10, 3) has (10 - 0 - 1) / 3 + 1 = 4 elements,
                // namely 0, 3, 6 and 9. The subtraction is unsigned because the distance between
                // two int64 values may not fit in a signed one. Bounds that run against the step
                // leave count at 0 and give an empty array.
                count = (uint64_t(to) - uint64_t(from) - 1) / uint64_t(step) + 1;
            } else if (step < 0 && from > to) {
                // Mirrors the rising case: range(5, 0, -2) has (5 - 0 - 1) / 2 + 1 = 3 elements,
                // 5, 3 and 1. Subtracting the step from zero in unsigned arithmetic gives its size
                // even for the lowest integer, which has no positive counterpart.
                count = (uint64_t(from) - uint64_t(to) - 1) / (uint64_t(0) - uint64_t(step)) + 1;
            }
            Array arr;
            // Array sizes are int, so the count is checked before the cast. A range too large to
            // index or to allocate is reported as an error with nil.
            if (count > uint64_t(std::numeric_limits<int>::max()) || arr.resize(int(count)) != OK) {
                r_ret = Variant();
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                break;
            }
            int64_t v = from;
            for (int i = 0; i < int(count); i++) {
                arr[i] = v;
                // Added as unsigned because the step after the last element may pass the int64
                // limit; signed overflow would be undefined, and the wrapped value is never
                // stored.
                v = int64_t(uint64_t(v) + uint64_t(step));
            }
            r_ret = arr;
        } break;
        case FUNC_VAR2BYTES:
        case FUNC_BYTES2VAR: {
            if (!argument_count_within(p_arg_count, 1, 2, r_error, r_ret)) {
                break;
            }
            // Encoding and decoding objects is off unless the script asks for it, in line with
            // DEFAULT_FALSE in the table. The flag must be a real boolean; a number is rejected.
            bool objects = false;
            if (p_arg_count == 2) {
                if (p_args[1]->get_type() != Variant::BOOL) {
                    invalid_argument(r_error, 1, Variant::BOOL);
                    r_ret = Variant();
                    break;
                }
                objects = *p_args[1];
            }
            if (p_func == FUNC_VAR2BYTES) {
                int len = 0;
                PoolByteArray bytes;
                // First pass with a null buffer: it only measures the length. The second pass
                // below must use the same value and the same objects flag, or the size would not
                // fit.
                Error err = encode_variant(*p_args[0], nullptr, len, objects);
                if (err == OK && bytes.resize(len) == OK) {
                    // The write access lives in this inner block so that it is released before the
                    // array is handed out as the result.
                    PoolByteArray::Write w = bytes.write();
                    err = encode_variant(*p_args[0], w.ptr(), len, objects);
                }
                if (err != OK) {
                    r_ret = String("Unexpected error encoding variable to bytes, likely unserializable type found "
                                   "(Object or RID).");
                    invalid_argument(r_error, 0, Variant::NIL);
                    break;
                }
                r_ret = bytes;
            } else {
                if (p_args[0]->get_type() != Variant::POOL_BYTE_ARRAY) {
                    invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
                    r_ret = Variant();
                    break;
                }
                const PoolByteArray bytes = *p_args[0];
                // Decodes into a separate variable, so a failure halfway never leaves a partial
                // value in r_ret.
                Variant decoded;
                PoolByteArray::Read rd = bytes.read();
                const Error err = decode_variant(decoded, rd.ptr(), bytes.size(), nullptr, objects);
                if (err != OK) {
                    r_ret = String("Not enough bytes for decoding bytes, or invalid format.");
                    invalid_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
                    break;
                }
                r_ret = decoded;
            }
        } break;
        case FUNC_INST2DICT: {
            // Nil and, further down, a freed object give nil without an error; other values that
            // are not objects are rejected.
            if (p_args[0]->get_type() == Variant::NIL) {
                r_ret = Variant();
                break;
            }
            if (p_args[0]->get_type() != Variant::OBJECT) {
                invalid_argument(r_error, 0, Variant::NIL);
                r_ret = Variant();
                break;
            }
            Object *obj = p_args[0]->is_invalid_object() ? nullptr : p_args[0]->operator Object *();
            if (!obj) {
                r_ret = Variant();
                break;
            }
            ScriptInstance *si = obj->get_script_instance();
            // The language check is what makes the cast to VXScriptInstance below valid, since
            // instances of other script languages have a different layout.
            if (!si || si->get_language() != VXScriptLanguage::get_singleton()) {
                r_ret = String("Not a script with an instance");
                invalid_argument(r_error, 0, Variant::DICTIONARY);
                break;
            }
            VXScriptInstance *inst = static_cast<VXScriptInstance *>(si);
            VXScript *script = inst->script.ptr();
            if (!script) {
                r_ret = String("Not based on a script");
                invalid_argument(r_error, 0, Variant::DICTIONARY);
                break;
            }
            // The inner-class names from the file's class down to the instance's class.
            Vector<StringName> names;
            VXScript *top = script;
            // Climbs from the instance's class to the file's class. At each level the name is the
            // key under which the outer class lists this one, because dict2inst looks it up by
            // that key; declared_name is a fallback. For class B inside A this collects B, A, and
            // invert() then makes it A, B.
            while (top->outer_script) {
                StringName declared = top->declared_name;
                for (const Map<StringName, Ref<VXScript>>::Element *E = top->outer_script->subclasses.front(); E;
                     E = E->next()) {
                    if (E->get().ptr() == top) {
                        declared = E->key();
                        break;
                    }
                }
                names.push_back(declared);
                top = top->outer_script;
            }
            names.invert();
            // Only scripts stored in a file of their own qualify, since dict2inst has to load the
            // class again by its path.
            if (!top->path.begins_with("res://") || top->path.find("::") != -1) {
                r_ret = String("Not based on a resource file");
                invalid_argument(r_error, 0, Variant::DICTIONARY);
                break;
            }
            Dictionary d;
            d["@subpath"] = NodePath(names, false);
            d["@path"] = top->get_path();
            // Members in slot order (declaration order, base-most first): the name map's own order
            // follows where the names happen to live in memory.
            LocalVector<StringName> by_slot;
            // One name per member slot, filled from the name map and then read in index order.
            by_slot.resize(inst->members.size());
            for (const Map<StringName, VXScript::MemberSlot>::Element *E = script->member_indices.front(); E;
                 E = E->next()) {
                // Indices outside the instance's members are skipped, and the first name found for
                // a slot is kept.
                if (E->get().index >= 0 && E->get().index < inst->members.size() &&
                    by_slot[E->get().index] == StringName()) {
                    by_slot[E->get().index] = E->key();
                }
            }
            for (uint32_t i = 0; i < by_slot.size(); i++) {
                const Variant key = String(by_slot[i]);
                // Slots without a name are left out. Existing keys are not overwritten, which also
                // protects "@subpath" and "@path".
                if (by_slot[i] != StringName() && !d.has(key)) {
                    d[key] = inst->members[i];
                }
            }
            r_ret = d;
        } break;
        // Reverses inst2dict: loads the script at "@path", descends through "@subpath", creates an
        // instance and fills in its members. The early failures return a message text and create
        // no instance.
        case FUNC_DICT2INST: {
            if (p_args[0]->get_type() != Variant::DICTIONARY) {
                invalid_argument(r_error, 0, Variant::DICTIONARY);
                r_ret = Variant();
                break;
            }
            Dictionary d = *p_args[0];
            if (!d.has("@path")) {
                r_ret = String("Invalid instance dictionary format (missing @path)");
                invalid_argument(r_error, 0, Variant::OBJECT);
                break;
            }
            Ref<Resource> res = ResourceLoader::load(d["@path"].operator String());
            if (res.is_null()) {
                r_ret = String("Invalid instance dictionary format (can't load script at @path)");
                invalid_argument(r_error, 0, Variant::OBJECT);
                break;
            }
            // script is a raw pointer into what res holds, so res has to stay in scope until the
            // instance exists. The cast fails for a resource of another type.
            VXScript *script = Object::cast_to<VXScript>(res.ptr());
            if (!script) {
                r_ret = String("Invalid instance dictionary format (invalid script at @path)");
                invalid_argument(r_error, 0, Variant::OBJECT);
                break;
            }
            bool found = true;
            // "@subpath" is optional; without it the file's own class is used. The walk goes from
            // outer to inner class and stops at the first unknown name.
            if (d.has("@subpath")) {
                const NodePath sub = d["@subpath"];
                for (int i = 0; i < sub.get_name_count() && found; i++) {
                    const Map<StringName, Ref<VXScript>>::Element *E = script->subclasses.find(sub.get_name(i));
                    if (E) {
                        script = E->get().ptr();
                    } else {
                        found = false;
                    }
                }
            }
            if (!found) {
                r_ret = String("Invalid instance dictionary (invalid subclasses)");
                invalid_argument(r_error, 0, Variant::OBJECT);
                break;
            }
            // The constructor runs without arguments, so a class that requires some fails here,
            // and the error from new is passed on in r_error. As it runs before the members are
            // restored, values from the dictionary replace whatever it set.
            r_ret = script->call("new", nullptr, 0, r_error);
            if (r_error.error != Variant::CallError::CALL_OK) {
                break;
            }
            Object *obj = r_ret.operator Object *();
            ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
            // r_ret already holds what new returned, so leaving here gives that back without
            // restoring any members.
            if (!si || si->get_language() != VXScriptLanguage::get_singleton()) {
                break;
            }
            VXScriptInstance *inst = static_cast<VXScriptInstance *>(si);
            for (const Map<StringName, VXScript::MemberSlot>::Element *E = inst->script->member_indices.front(); E;
                 E = E->next()) {
                const Variant key = String(E->key());
                // Walks the class's members, not the dictionary: keys the class does not know are
                // ignored, and members without a key keep the value from construction. Values go
                // straight into the slot, so no script code runs for them.
                if (d.has(key) && E->get().index < inst->members.size()) {
                    inst->members.write[E->get().index] = d[key];
                }
            }
        } break;
        case FUNC_COLORN: {
            if (!argument_count_within(p_arg_count, 1, 2, r_error, r_ret)) {
                break;
            }
            if (p_args[0]->get_type() != Variant::STRING) {
                r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
                r_error.argument = 0;
                r_ret = Variant();
                break;
            }
            Color color = Color::named(*p_args[0]);
            if (p_arg_count == 2) {
                // An alpha given by the script replaces the one that belongs to the named colour.
                color.a = float(p_args[1]->operator double());
            }
            r_ret = color;
        } break;
        case FUNC_PRINT_STACK:
        case FUNC_GET_STACK: {
            VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
            // Without a language object the count is 0, so the loop never uses a null pointer:
            // print_stack prints nothing and get_stack returns an empty array.
            const int levels = lang ? lang->debug_get_stack_level_count() : 0;
            Array frames;
            for (int i = 0; i < levels; i++) {
                if (p_func == FUNC_PRINT_STACK) {
                    print_line("Frame " + itos(i) + " - " + lang->debug_get_stack_level_source(i) + ":" +
                               itos(lang->debug_get_stack_level_line(i)) + " in function '" +
                               lang->debug_get_stack_level_function(i) + "'");
                } else {
                    Dictionary frame;
                    frame["source"] = lang->debug_get_stack_level_source(i);
                    frame["function"] = lang->debug_get_stack_level_function(i);
                    frame["line"] = int64_t(lang->debug_get_stack_level_line(i));
                    ERR_BREAK(frames.push_back(frame) != OK); // a shorter listing still helps
                }
            }
            r_ret = p_func == FUNC_GET_STACK ? Variant(frames) : Variant();
        } break;
        case FUNC_DEEP_EQUAL:
            r_ret = p_args[0]->deep_equal(*p_args[1], 0);
            break;
        default:
            // Reached by an enum value without a case, so a function added to the table but not to
            // this switch fails at its first call instead of returning an old value as a success.
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            break;
    }
}
