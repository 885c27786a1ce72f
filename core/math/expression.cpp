/*
 * Turns the text of an expression into a tree of nodes once and evaluates that tree as often as
 * asked. parse() drives the tokenizer through _parse_expression, which collects operands and
 * operators in reading order and folds them by precedence into nodes; execute() then walks the
 * tree recursively with _execute, and built-in functions go to _call_builtin. The two phases share
 * the object's state: the text and read position, the node list that is released as a whole, the
 * root, and one error text used by both. A run therefore needs an earlier parse that returned OK.
 * Depth is limited while parsing, because the evaluator recurses once per tree level and does not
 * check depth itself.
 */
#include "core/math/expression.h"

// Sections:
//  1. Built-in function table (names, argument counts, lookup)
//  2. Built-in function calls
//  3. Tokenizer
//  4. Parser (operands, postfix, operators, folding by precedence)
//  5. Evaluator
//  6. Script interface (parse, execute, bindings)

#include <array>
#include <cstring>
#include <limits>

#include "core/object/class_db.h"
#include "core/math/color.h"
#include "core/variant/dictionary.h"
#include "core/object/func_ref.h"
#include "core/io/marshalls.h"
#include "core/math/math_funcs.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/variant/variant_parser.h"

namespace {

// Messages users see pass through here so that a translation can replace them; no translation
// table exists in this build, so the text is returned as it is.
String _tr_message(const char *p_text) {
    return String(p_text);
}

// Used for both depth checks: nested parses in _parse_expression and tree height in _adopt. The
// number is spelled out in the text, so it has to change together with MAX_DEPTH.
const char *const NESTING_ERROR = "Expression nested too deeply (more than 1024 levels).";

// Int or real. Strings, null and bools are refused rather than converted, although Variant's
// conversion operators would give some number for them.
bool _is_number(const Variant &p_value) {
    return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

// ASCII digits. The tokenizer peeks past the end of the text as character 0, which fails this
// test, so loops over digits stop there without a length check.
bool _is_digit(CharType p_char) {
    return p_char >= '0' && p_char <= '9';
}

// Both letter cases are accepted for the digits, unlike the lower-case prefix letters that
// _read_number looks for.
bool _is_hex_digit(CharType p_char) {
    return _is_digit(p_char) || (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

// First character of a name: ASCII letters and the underscore. Later characters may also be
// digits, which _read_name tests separately; a letter outside ASCII ends up as "Unexpected
// character." in _get_token.
bool _is_name_start(CharType p_char) {
    return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || p_char == '_';
}

// Both values equal, or closer than the larger of 0.00001 and 0.00001 of the first's size.
bool _is_equal_approx(double p_a, double p_b) {
    // Needed for infinities: inf minus inf is NaN, and the comparison at the end would call two
    // equal infinities different.
    if (p_a == p_b) {
        return true;
    }
    // The tolerance scales with the first value and has a floor: for 1000 it is 0.01, for 0.5 the
    // scaled 0.000005 is raised to 0.00001.
    double tolerance = 0.00001 * Math::abs(p_a);
    if (tolerance < 0.00001) {
        tolerance = 0.00001;
    }
    return Math::abs(p_a - p_b) < tolerance;
}

} // namespace

// -- 1. Built-in function table ----------------------------------------------------------------------

static const char *const builtin_func_names[Expression::FUNC_MAX] = {
    "sin",
    "cos",
    "tan",
    "sinh",
    "cosh",
    "tanh",
    "asin",
    "acos",
    "atan",
    "atan2",
    "sqrt",
    "fmod",
    "fposmod",
    "posmod",
    "floor",
    "ceil",
    "round",
    "abs",
    "sign",
    "pow",
    "log",
    "exp",
    "is_nan",
    "is_inf",
    "ease",
    "decimals",
    "step_decimals",
    "stepify",
    "lerp",
    "lerp_angle",
    "inverse_lerp",
    "range_lerp",
    "smoothstep",
    "move_toward",
    "dectime",
    "randomize",
    "randi",
    "randf",
    "rand_range",
    "seed",
    "rand_seed",
    "deg2rad",
    "rad2deg",
    "linear2db",
    "db2linear",
    "polar2cartesian",
    "cartesian2polar",
    "wrapi",
    "wrapf",
    "max",
    "min",
    "clamp",
    "nearest_po2",
    "weakref",
    "funcref",
    "convert",
    "typeof",
    "type_exists",
    "char",
    "ord",
    "str",
    "print",
    "printerr",
    "printraw",
    "var2str",
    "str2var",
    "var2bytes",
    "bytes2var",
    "color_named",
};

// Number of arguments per function, indexed by BuiltinFunc like builtin_func_names, so the enum
// and both tables must keep one order. The array has a fixed size, so a forgotten entry at the end
// would compile and read as 0. The parser rejects calls whose count differs from this table, and
// _call_builtin relies on that: it reads its inputs without knowing how many there are, so an
// entry lower than what its case reads would let it read past the arguments.
static const uint8_t builtin_argument_counts[Expression::FUNC_MAX] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, // sin .. atan
    2,                         // atan2
    1,                         // sqrt
    2, 2, 2,                   // fmod, fposmod, posmod
    1, 1, 1, 1, 1,             // floor, ceil, round, abs, sign
    2,                         // pow
    1, 1, 1, 1,                // log, exp, is_nan, is_inf
    2,                         // ease
    1, 1,                      // decimals, step_decimals
    2,                         // stepify
    3, 3, 3,                   // lerp, lerp_angle, inverse_lerp
    5,                         // range_lerp
    3, 3, 3,                   // smoothstep, move_toward, dectime
    0, 0, 0,                   // randomize, randi, randf
    2,                         // rand_range
    1, 1,                      // seed, rand_seed
    1, 1, 1, 1,                // deg2rad, rad2deg, linear2db, db2linear
    2, 2,                      // polar2cartesian, cartesian2polar
    3, 3,                      // wrapi, wrapf
    2, 2, 3,                   // max, min, clamp
    1,                         // nearest_po2
    1, 2,                      // weakref, funcref
    2, 1, 1,                   // convert, typeof, type_exists
    1, 1, 1,                   // char, ord, str
    1, 1, 1,                   // print, printerr, printraw
    1, 1,                      // var2str, str2var
    2, 2,                      // var2bytes, bytes2var
    2,                         // color_named
};

// The name as written in an expression, used for the argument count message. An index outside the
// table gives an empty String.
String Expression::get_func_name(BuiltinFunc p_func) {
    ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
    return builtin_func_names[p_func];
}

// Linear search over the name table; the position found is the enum value. FUNC_MAX stands for "no
// such function", which lets _read_name go on to treat the word as an identifier.
Expression::BuiltinFunc Expression::_find_builtin(const String &p_string) {
    for (int i = 0; i < FUNC_MAX; i++) {
        if (p_string == builtin_func_names[i]) {
            return BuiltinFunc(i);
        }
    }
    return FUNC_MAX;
}

// The count the parser compares with the arguments it has read. A value outside the enum gives 0
// instead of reading beyond the table.
int Expression::_builtin_argument_count(BuiltinFunc p_func) {
    if (p_func < 0 || p_func >= FUNC_MAX) {
        return 0;
    }
    return builtin_argument_counts[p_func];
}

// -- 2. Built-in function calls ----------------------------------------------------------------------

void Expression::_call_builtin(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return,
                               Variant::CallError &r_error, String &r_error_str) {
    // Starts as success; the failing paths below overwrite it through FAIL_ARGUMENT, which also
    // returns from the whole method. p_inputs must hold as many values as builtin_argument_counts
    // lists for p_func, since no count is passed. Functions without a result, such as print or
    // seed, leave r_return as the caller made it.
    r_error.error = Variant::CallError::CALL_OK;

    // Fails the call on argument m_arg, expecting m_type.
#define FAIL_ARGUMENT(m_arg, m_type)                                                                                   \
    do {                                                                                                               \
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;                                               \
        r_error.argument = (m_arg);                                                                                    \
        r_error.expected = (m_type);                                                                                   \
        return;                                                                                                        \
    } while (false)

    // The first `m_count` arguments must be numbers (bool is not).
#define VALIDATE_NUMBERS(m_count)                                                                                      \
    for (int arg_index = 0; arg_index < (m_count); arg_index++) {                                                      \
        if (!_is_number(*p_inputs[arg_index])) {                                                                       \
            FAIL_ARGUMENT(arg_index, Variant::REAL);                                                                   \
        }                                                                                                              \
    }

    // BuiltinFunc values get one case each, or share one where the argument check is the same.
    // Arguments are validated before they are converted, as the conversion itself reports nothing.
    switch (p_func) {
    case MATH_SIN:
    case MATH_COS:
    case MATH_TAN:
    case MATH_SINH:
    case MATH_COSH:
    case MATH_TANH:
    case MATH_ASIN:
    case MATH_ACOS:
    case MATH_ATAN:
    case MATH_SQRT:
    case MATH_FLOOR:
    case MATH_CEIL:
    case MATH_ROUND:
    case MATH_LOG:
    case MATH_EXP:
    case MATH_DEG2RAD:
    case MATH_RAD2DEG:
    case MATH_LINEAR2DB:
    case MATH_DB2LINEAR: {
        // One check and one conversion for the functions of a single number; the inner switch then
        // only picks the operation. Its default is the last label of the outer group, so a
        // function added to the outer labels without an inner case would be computed as db2linear.
        VALIDATE_NUMBERS(1);
        const double x = *p_inputs[0];
        double result = 0.0;
        // Input outside a function's domain is not an error of the call: the result is whatever
        // the math routine returns for it.
        switch (p_func) {
        case MATH_SIN:
            result = Math::sin(x);
            break;
        case MATH_COS:
            result = Math::cos(x);
            break;
        case MATH_TAN:
            result = Math::tan(x);
            break;
        case MATH_SINH:
            result = Math::sinh(x);
            break;
        case MATH_COSH:
            result = Math::cosh(x);
            break;
        case MATH_TANH:
            result = Math::tanh(x);
            break;
        case MATH_ASIN:
            result = Math::asin(x);
            break;
        case MATH_ACOS:
            result = Math::acos(x);
            break;
        case MATH_ATAN:
            result = Math::atan(x);
            break;
        case MATH_SQRT:
            result = Math::sqrt(x);
            break;
        case MATH_FLOOR:
            result = Math::floor(x);
            break;
        case MATH_CEIL:
            result = Math::ceil(x);
            break;
        case MATH_ROUND:
            result = Math::round(x);
            break;
        case MATH_LOG:
            result = Math::log(x);
            break;
        case MATH_EXP:
            result = Math::exp(x);
            break;
        case MATH_DEG2RAD:
            result = x * 3.141592653589793 / 180.0;
            break;
        case MATH_RAD2DEG:
            result = x * 180.0 / 3.141592653589793;
            break;
        case MATH_LINEAR2DB:
            // The factor is 20 / ln 10, which turns the natural logarithm into decibels: an
            // amplitude of 10 gives 2.302585 * 8.685890 = 20.
            result = Math::log(x) * 8.685889638065037;
            break;
        default:
            // The inverse of linear2db, with ln 10 / 20 as the factor: 20 dB gives exp(2.302585) =
            // 10.
            result = Math::exp(x * 0.11512925464970228);
            break; // MATH_DB2LINEAR
        }
        *r_return = result;
    } break;
    case MATH_ATAN2: {
        VALIDATE_NUMBERS(2);
        *r_return = Math::atan2((double)*p_inputs[0], (double)*p_inputs[1]);
    } break;
    case MATH_FMOD: {
        VALIDATE_NUMBERS(2);
        *r_return = Math::fmod((double)*p_inputs[0], (double)*p_inputs[1]);
    } break;
    case MATH_FPOSMOD: {
        VALIDATE_NUMBERS(2);
        const double b = *p_inputs[1];
        // fmod keeps the sign of the dividend, so the remainder is moved by one divisor when its
        // sign differs from the divisor's: for -1 and 3 the remainder -1 becomes 2, for 1 and -3
        // the remainder 1 becomes -2. A divisor of 0 gives NaN, for which both tests are false.
        double r = Math::fmod((double)*p_inputs[0], b);
        if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
            r += b;
        }
        *r_return = r + 0.0; // a negative zero becomes positive
    } break;
    case MATH_POSMOD: {
        VALIDATE_NUMBERS(2);
        // Both values are cut to int first and widened afterwards; a real such as 7.9 counts as 7.
        const int64_t a = (int)*p_inputs[0];
        const int64_t b = (int)*p_inputs[1];
        // No remainder by zero; 64-bit arithmetic keeps the lowest int modulo -1 defined.
        if (b == 0) {
            FAIL_ARGUMENT(1, Variant::INT);
        }
        // % truncates towards zero, so the same sign correction as in fposmod follows: -7 % 3 is
        // -1 and becomes 2.
        int64_t r = a % b;
        if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
            r += b;
        }
        *r_return = r;
    } break;
    case MATH_ABS: {
        // The type of the argument decides the type of the result: an int stays an int, a real
        // stays a real.
        if (p_inputs[0]->get_type() == Variant::INT) {
            const int64_t i = *p_inputs[0];
            // Through unsigned arithmetic, so the lowest int stays itself instead of overflowing.
            *r_return = i < 0 ? (int64_t)(0 - (uint64_t)i) : i;
        } else if (p_inputs[0]->get_type() == Variant::REAL) {
            const float f = *p_inputs[0];
            *r_return = Math::abs(f);
        } else {
            FAIL_ARGUMENT(0, Variant::REAL);
        }
    } break;
    case MATH_SIGN: {
        // As with abs, the result has the argument's type: -5 gives the int -1, -5.0 the real
        // -1.0. Zero gives zero, and so does NaN, since both comparisons are false for it.
        if (p_inputs[0]->get_type() == Variant::INT) {
            const int64_t i = *p_inputs[0];
            *r_return = i < 0 ? -1 : (i > 0 ? 1 : 0);
        } else if (p_inputs[0]->get_type() == Variant::REAL) {
            const float f = *p_inputs[0];
            *r_return = f < 0 ? -1.0 : (f > 0 ? 1.0 : 0.0);
        } else {
            FAIL_ARGUMENT(0, Variant::REAL);
        }
    } break;
    case MATH_POW: {
        VALIDATE_NUMBERS(2);
        *r_return = Math::pow((double)*p_inputs[0], (double)*p_inputs[1]);
    } break;
    case MATH_ISNAN: {
        VALIDATE_NUMBERS(1);
        *r_return = Math::is_nan((double)*p_inputs[0]);
    } break;
    case MATH_ISINF: {
        VALIDATE_NUMBERS(1);
        *r_return = Math::is_inf((double)*p_inputs[0]);
    } break;
    case MATH_EASE: {
        VALIDATE_NUMBERS(2);
        *r_return = Math::ease((double)*p_inputs[0], (double)*p_inputs[1]);
    } break;
    // Two names for one computation.
    case MATH_DECIMALS:
    case MATH_STEP_DECIMALS: {
        VALIDATE_NUMBERS(1);
        *r_return = Math::step_decimals((double)*p_inputs[0]);
    } break;
    case MATH_STEPIFY: {
        VALIDATE_NUMBERS(2);
        *r_return = Math::stepify((double)*p_inputs[0], (double)*p_inputs[1]);
    } break;
    case MATH_LERP: {
        VALIDATE_NUMBERS(3);
        // The weight is not clamped, so values outside 0 to 1 extrapolate: from 10 to 20 with
        // weight 1.5 gives 25.
        const double from = *p_inputs[0];
        const double to = *p_inputs[1];
        const double weight = *p_inputs[2];
        *r_return = (to - from) * weight + from;
    } break;
    case MATH_LERP_ANGLE: {
        VALIDATE_NUMBERS(3);
        const double from = *p_inputs[0];
        const double to = *p_inputs[1];
        const double weight = *p_inputs[2];
        // Turns along the shorter way round. From 0 to 270 degrees (written in degrees here, the
        // code uses radians) the difference is 270, the doubled difference 540 leaves 180 after
        // removing a full turn, and 180 - 270 gives a distance of -90.
        const double difference = Math::fmod(to - from, 6.283185307179586);
        const double distance = Math::fmod(2.0 * difference, 6.283185307179586) - difference;
        *r_return = distance * weight + from;
    } break;
    case MATH_INVERSE_LERP: {
        VALIDATE_NUMBERS(3);
        // The inverse of lerp: 15 between 10 and 20 gives 0.5. Equal bounds divide by zero in
        // floating point, which gives infinity or NaN and does not fail the call.
        const double from = *p_inputs[0];
        const double to = *p_inputs[1];
        const double value = *p_inputs[2];
        *r_return = (value - from) / (to - from);
    } break;
    case MATH_RANGE_LERP: {
        VALIDATE_NUMBERS(5);
        // Finds where the value lies in the input range and places it at the same fraction of the
        // output range: 5 in 0..10 mapped to 0..100 gives 0.5 * 100 = 50. Nothing is clamped, so a
        // value outside the input range lands outside the output range.
        const double value = *p_inputs[0];
        const double istart = *p_inputs[1];
        const double istop = *p_inputs[2];
        const double ostart = *p_inputs[3];
        const double ostop = *p_inputs[4];
        *r_return = (value - istart) / (istop - istart) * (ostop - ostart) + ostart;
    } break;
    case MATH_SMOOTHSTEP: {
        VALIDATE_NUMBERS(3);
        const double from = *p_inputs[0];
        const double to = *p_inputs[1];
        const double s = *p_inputs[2];
        // Edges that are practically equal would divide by a number near zero below, so the first
        // edge is returned instead.
        if (_is_equal_approx(from, to)) {
            *r_return = from;
            break;
        }
        // The position between the edges is clamped and then put through 3t² - 2t³. For edges 0
        // and 10, the value 2.5 gives t = 0.25 and 0.0625 * 2.5 = 0.15625; a value of 12 is
        // clamped to t = 1 and gives 1.
        double t = (s - from) / (to - from);
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        *r_return = t * t * (3.0 - 2.0 * t);
    } break;
    case MATH_MOVE_TOWARD: {
        VALIDATE_NUMBERS(3);
        const double from = *p_inputs[0];
        const double to = *p_inputs[1];
        const double delta = *p_inputs[2];
        // A step that reaches or passes the target lands exactly on it, so repeated calls do not
        // swing around the target. Otherwise the step goes in the target's direction: from 10 to 0
        // by 3 gives 7.
        if (delta >= Math::abs(to - from)) {
            *r_return = to;
        } else {
            *r_return = from + delta * (to - from < 0 ? -1.0 : 1.0);
        }
    } break;
    case MATH_DECTIME: {
        VALIDATE_NUMBERS(3);
        *r_return = Math::dectime((double)*p_inputs[0], (double)*p_inputs[1], (double)*p_inputs[2]);
    } break;
    case MATH_RANDOMIZE: {
        // Changes the state of the random generator and has no result, so the expression sees
        // null.
        Math::randomize();
    } break;
    case MATH_RAND: {
        *r_return = (int64_t)Math::rand();
    } break;
    case MATH_RANDF: {
        *r_return = (double)Math::randf();
    } break;
    case MATH_RANDOM: {
        VALIDATE_NUMBERS(2);
        *r_return = Math::rand_range((double)*p_inputs[0], (double)*p_inputs[1]);
    } break;
    case MATH_SEED: {
        VALIDATE_NUMBERS(1);
        // Has no result either; the number is converted to an unsigned 64-bit seed.
        Math::seed((uint64_t)*p_inputs[0]);
    } break;
    case MATH_RANDSEED: {
        VALIDATE_NUMBERS(1);
        // rand_seed takes the seed by pointer, and the array is filled after the draw so that its
        // second element is the variable as the draw left it. A script can pass that element to
        // the next call to go on from there.
        uint64_t seed = *p_inputs[0];
        const uint32_t draw = Math::rand_seed(&seed);
        Array result;
        // Stored as a signed 32-bit number, so a draw in the upper half of the range appears
        // negative: 0xFFFFFFFF becomes -1.
        ERR_FAIL_COND(result.push_back((int64_t)(int32_t)draw) != OK);
        ERR_FAIL_COND(result.push_back((int64_t)seed) != OK);
        *r_return = result;
    } break;
    case MATH_POLAR2CARTESIAN: {
        VALIDATE_NUMBERS(2);
        // The radius comes first, then the angle in radians: 2 and PI / 2 give about (0, 2).
        const double r = *p_inputs[0];
        const double th = *p_inputs[1];
        *r_return = Vector2((real_t)(r * Math::cos(th)), (real_t)(r * Math::sin(th)));
    } break;
    case MATH_CARTESIAN2POLAR: {
        VALIDATE_NUMBERS(2);
        // The result holds the radius in x and the angle in y: 3 and 4 give (5, 0.927...). atan2
        // takes y first.
        const double x = *p_inputs[0];
        const double y = *p_inputs[1];
        *r_return = Vector2((real_t)Math::sqrt(x * x + y * y), (real_t)Math::atan2(y, x));
    } break;
    case MATH_WRAP: {
        VALIDATE_NUMBERS(3);
        // 128-bit arithmetic: the difference of two 64-bit values always fits, so no bound pair
        // overflows; the result lies between the bounds and fits 64 bits again.
        const __int128 value = (int64_t)*p_inputs[0];
        const __int128 min = (int64_t)*p_inputs[1];
        const __int128 max = (int64_t)*p_inputs[2];
        // The upper bound is exclusive. With bounds 0 and 5 the range is 5 and -1 gives (-1 % 5 +
        // 5) % 5 = 4, while 5 gives 0. The inner addition lifts a negative remainder, and the
        // outer % brings a lifted non-negative one back.
        const __int128 range = max - min;
        // Equal bounds leave one possible result and would make the % divide by zero.
        if (range == 0) {
            *r_return = (int64_t)min;
        } else {
            *r_return = (int64_t)(min + ((value - min) % range + range) % range);
        }
    } break;
    case MATH_WRAPF: {
        VALIDATE_NUMBERS(3);
        const double value = *p_inputs[0];
        const double min = *p_inputs[1];
        const double max = *p_inputs[2];
        // Bounds closer than 0.00001 give the lower bound, which avoids dividing by almost
        // nothing. Otherwise whole ranges are taken away: 7 in 0..5 gives 7 - 5 * floor(1.4) = 2,
        // and -1 gives -1 - 5 * floor(-0.2) = 4. Rounding can leave the result at the upper bound;
        // the last step then returns the lower bound, so that the range stays half-open.
        const double range = max - min;
        const double r = Math::abs(range) < 0.00001 ? min : value - (range * Math::floor((value - min) / range));
        *r_return = _is_equal_approx(r, max) ? min : r;
    } break;
    case LOGIC_MAX:
    case LOGIC_MIN: {
        // Two ints are compared as 64-bit ints and give an int. Any other pair of numbers is
        // compared as floats and gives a real: max(2, 1.5) is 2.0.
        if (p_inputs[0]->get_type() == Variant::INT && p_inputs[1]->get_type() == Variant::INT) {
            const int64_t a = *p_inputs[0];
            const int64_t b = *p_inputs[1];
            *r_return = p_func == LOGIC_MAX ? (a > b ? a : b) : (a < b ? a : b);
            break;
        }
        VALIDATE_NUMBERS(2);
        const float a = *p_inputs[0];
        const float b = *p_inputs[1];
        *r_return = p_func == LOGIC_MAX ? (a > b ? a : b) : (a < b ? a : b);
    } break;
    case LOGIC_CLAMP: {
        // The same split as in max and min: the int path is taken when all three are ints. The
        // lower bound is tested first, so with bounds in the wrong order a value below the lower
        // one gives the lower one.
        if (p_inputs[0]->get_type() == Variant::INT && p_inputs[1]->get_type() == Variant::INT &&
            p_inputs[2]->get_type() == Variant::INT) {
            const int64_t value = *p_inputs[0];
            const int64_t min = *p_inputs[1];
            const int64_t max = *p_inputs[2];
            *r_return = value < min ? min : (value > max ? max : value);
            break;
        }
        VALIDATE_NUMBERS(3);
        const float value = *p_inputs[0];
        const float min = *p_inputs[1];
        const float max = *p_inputs[2];
        *r_return = value < min ? min : (value > max ? max : value);
    } break;
    case LOGIC_NEAREST_PO2: {
        VALIDATE_NUMBERS(1);
        // Cut to 32 bits first. For 5, n - 1 is binary 100, smearing gives 111 and adding one
        // gives 8. The decrement keeps exact powers unchanged: 8 becomes 7, smears to 7 and
        // returns to 8. Without the test for 0 the decrement would wrap to the largest value.
        uint32_t n = (uint32_t)(int64_t)*p_inputs[0];
        if (n != 0) {
            // Smears the highest set bit of n - 1 downwards; past 2^31 this wraps to 0.
            n--;
            n |= n >> 1;
            n |= n >> 2;
            n |= n >> 4;
            n |= n >> 8;
            n |= n >> 16;
            n++;
        }
        *r_return = (int64_t)n;
    } break;
    case OBJ_WEAKREF: {
        // Checked before the conversion to Object *, so that a value of another type fails the
        // call and is not mistaken for a null object, which is accepted below.
        if (p_inputs[0]->get_type() != Variant::OBJECT) {
            FAIL_ARGUMENT(0, Variant::OBJECT);
        }
        Object *object = *p_inputs[0];
        if (!object) {
            break; // no result
        }
        // By instance id for plain and reference-counted objects alike.
        WeakRef *weak = memnew(WeakRef);
        if (!weak) {
            FAIL_ARGUMENT(0, Variant::OBJECT); // reported by the allocator
        }
        weak->set_obj(object);
        *r_return = Variant(weak);
    } break;
    case FUNC_FUNCREF: {
        if (p_inputs[0]->get_type() != Variant::OBJECT) {
            FAIL_ARGUMENT(0, Variant::OBJECT);
        }
        // A node path is accepted as well as a string for the function's name.
        if (p_inputs[1]->get_type() != Variant::STRING && p_inputs[1]->get_type() != Variant::NODE_PATH) {
            FAIL_ARGUMENT(1, Variant::STRING);
        }
        FuncRef *func_ref = memnew(FuncRef);
        if (!func_ref) {
            FAIL_ARGUMENT(0, Variant::OBJECT); // reported by the allocator
        }
        // A null object is reported by set_instance and leaves the reference without a target.
        func_ref->set_instance(*p_inputs[0]);
        func_ref->set_function(*p_inputs[1]);
        *r_return = Variant(func_ref);
    } break;
    case TYPE_CONVERT: {
        if (!_is_number(*p_inputs[1])) {
            FAIL_ARGUMENT(1, Variant::INT);
        }
        // The number must lie inside the type enum before it is cast to Variant::Type. The
        // construction writes to r_error itself, so a value that cannot be converted fails this
        // call without further code here.
        const int type = *p_inputs[1];
        if (type < 0 || type >= Variant::VARIANT_MAX) {
            r_error_str = _tr_message("Invalid type argument to convert(), use TYPE_* constants.");
            FAIL_ARGUMENT(0, Variant::INT);
        }
        *r_return = Variant::construct(Variant::Type(type), p_inputs, 1, r_error);
    } break;
    case TYPE_OF: {
        *r_return = (int64_t)p_inputs[0]->get_type();
    } break;
    case TYPE_EXISTS: {
        *r_return = ClassDB::class_exists(p_inputs[0]->operator StringName());
    } break;
    case TEXT_CHAR: {
        // Code 0 ends the text at once: the empty String.
        const CharType text[2] = {(CharType)(unsigned int)*p_inputs[0], 0};
        *r_return = String(text);
    } break;
    case TEXT_ORD: {
        // No conversion to text takes place here: ord(5) fails instead of returning the code of
        // the digit.
        if (p_inputs[0]->get_type() != Variant::STRING) {
            FAIL_ARGUMENT(0, Variant::STRING);
        }
        const String text = *p_inputs[0];
        // The length must be exactly 1: both an empty string and "ab" are refused with their own
        // message, which _execute puts after its general one.
        if (text.length() != 1) {
            r_error_str = _tr_message("Expected a string of length 1 (a character).");
            FAIL_ARGUMENT(0, Variant::STRING);
        }
        *r_return = (int64_t)text[0];
    } break;
    case TEXT_STR: {
        *r_return = p_inputs[0]->operator String();
    } break;
    case TEXT_PRINT: {
        // Prints and has no result; the value is turned into text first, so a value of any type
        // can be passed.
        print_line(p_inputs[0]->operator String());
    } break;
    case TEXT_PRINTERR: {
        print_error(p_inputs[0]->operator String());
    } break;
    case TEXT_PRINTRAW: {
        OS *os = OS::get_singleton();
        if (os) {
            // The text goes in as an argument of "%s" and not as the format itself, so a percent
            // sign in it is printed as it stands.
            os->print("%s", p_inputs[0]->operator String().utf8().get_data());
        }
    } break;
    case VAR_TO_STR: {
        String text;
        // a value holding itself stops the writer; what it wrote stays
        (void)VariantWriter::write_to_string(*p_inputs[0], text);
        *r_return = text;
    } break;
    case STR_TO_VAR: {
        if (p_inputs[0]->get_type() != Variant::STRING) {
            FAIL_ARGUMENT(0, Variant::STRING);
        }
        // The parser reads from a stream object, and on failure it hands back the message and the
        // line for the error text. The result is built in a local value, which is stored only
        // after the whole parse has succeeded.
        VariantParser::StreamString stream(*p_inputs[0]);
        String error_text;
        int line = 1;
        Variant value;
        const Error err = VariantParser::parse(&stream, value, error_text, line);
        if (err != OK) {
            *r_return = "Parse error at line " + itos(line) + ": " + error_text;
            FAIL_ARGUMENT(0, Variant::STRING);
        }
        *r_return = value;
    } break;
    case VAR_TO_BYTES: {
        const bool full_objects = p_inputs[1]->booleanize();
        int length = 0;
        // Encoding runs twice: without a buffer it only computes the length, then the array is
        // resized and the second run fills it. Both runs must get the same value and the same
        // full_objects flag, or the measured length would not fit what is written.
        Error err = encode_variant(*p_inputs[0], nullptr, length, full_objects);
        PoolByteArray bytes;
        if (err == OK) {
            err = bytes.resize(length);
        }
        if (err == OK) {
            // The write access ends with this block, before the array is copied into the result.
            PoolByteArray::Write w = bytes.write();
            err = encode_variant(*p_inputs[0], w.ptr(), length, full_objects);
        }
        // One exit for a failure of the measuring run, the resize or the writing run; the message
        // speaks of the first kind, a value that cannot be encoded.
        if (err != OK) {
            r_error_str = "Unexpected error encoding variable to bytes, likely unserializable type found (Object "
                          "or RID).";
            FAIL_ARGUMENT(0, Variant::NIL);
        }
        *r_return = bytes;
    } break;
    case BYTES_TO_VAR: {
        // Only a byte array is accepted; an ordinary array of ints is refused and not converted.
        if (p_inputs[0]->get_type() != Variant::POOL_BYTE_ARRAY) {
            FAIL_ARGUMENT(0, Variant::POOL_BYTE_ARRAY);
        }
        const PoolByteArray bytes = *p_inputs[0];
        const bool allow_objects = p_inputs[1]->booleanize();
        Variant value;
        Error err;
        {
            // The inner block ends the read access as soon as decoding is done. The array is a
            // local copy of the argument, so it outlives the pointer given to the decoder.
            PoolByteArray::Read r = bytes.read();
            err = decode_variant(value, r.ptr(), bytes.size(), nullptr, allow_objects);
        }
        if (err != OK) {
            r_error_str = _tr_message("Not enough bytes for decoding bytes, or invalid format.");
            FAIL_ARGUMENT(0, Variant::POOL_BYTE_ARRAY);
        }
        *r_return = value;
    } break;
    case COLORN: {
        if (!_is_number(*p_inputs[1])) {
            FAIL_ARGUMENT(1, Variant::REAL);
        }
        // The second argument replaces the alpha of the named colour, and the result is the
        // colour's text, not a Color.
        Color color = Color::named(p_inputs[0]->operator String());
        color.a = (float)*p_inputs[1];
        *r_return = String(color);
    } break;
    case FUNC_MAX: {
        // FUNC_MAX is the enum's count and names no function, so a call with it fails.
        FAIL_ARGUMENT(0, Variant::NIL);
    } break;
    }
#undef VALIDATE_NUMBERS
#undef FAIL_ARGUMENT
}

// -- 3. Tokenizer ------------------------------------------------------------------------------------

void Expression::_record_error(const String &p_text) {
    // The first message wins. Later failures while the parser unwinds are mostly consequences of
    // the first one, and several callers record a general message without checking whether a
    // precise one exists.
    if (error_set) {
        return;
    }
    error_text = p_text;
    error_set = true;
}

// Reads one character and moves on; at the end it returns 0 and stays in place, so the end can be
// read again and again. Callers that step back with read_pos-- may do so only after a call that
// returned a character.
CharType Expression::_take_char() {
    if (read_pos < expression_text.length()) {
        return expression_text[read_pos++];
    }
    return 0;
}

// Like _take_char but without moving, for deciding whether the next character still belongs to the
// token.
CharType Expression::_peek_char() const {
    if (read_pos < expression_text.length()) {
        return expression_text[read_pos];
    }
    return 0;
}

// Called after the opening quote has been consumed, with that quote as p_quote; the other kind of
// quote is ordinary text inside the string. Characters, line breaks included, are taken as they
// are except for escapes after a backslash. The token gets its value only once the closing quote
// is found; each failure sets both the recorded error and TOKEN_ERROR.
void Expression::_read_string(CharType p_quote, Token &r_token) {
    String text;
    while (true) {
        CharType c = _take_char();
        if (c == 0) {
            _record_error("Unterminated String");
            r_token.type = TOKEN_ERROR;
            return;
        }
        if (c == p_quote) {
            break;
        }
        if (c == '\\') {
            // The character after the backslash is taken here, so an escaped quote never reaches
            // the comparison with p_quote above.
            const CharType next = _take_char();
            switch (next) {
            case 0:
                _record_error("Unterminated String");
                r_token.type = TOKEN_ERROR;
                return;
            case 'b':
                c = 8;
                break;
            case 't':
                c = 9;
                break;
            case 'n':
                c = 10;
                break;
            case 'f':
                c = 12;
                break;
            case 'r':
                c = 13;
                break;
            case 'u': {
                CharType code = 0;
                for (int i = 0; i < 4; i++) {
                    const CharType digit = _take_char();
                    // The end of the text is tested before the digit check, so a string cut off
                    // inside the escape is reported as unterminated and not as a malformed
                    // constant.
                    if (digit == 0) {
                        _record_error("Unterminated String");
                        r_token.type = TOKEN_ERROR;
                        return;
                    }
                    if (!_is_hex_digit(digit)) {
                        _record_error("Malformed hex constant in string");
                        r_token.type = TOKEN_ERROR;
                        return;
                    }
                    CharType value;
                    if (_is_digit(digit)) {
                        value = digit - '0';
                    } else if (digit >= 'a') {
                        value = digit - 'a' + 10;
                    } else {
                        value = digit - 'A' + 10;
                    }
                    code = (code << 4) | value;
                }
                c = code;
            } break;
            default:
                c = next;
                break; // \\, \", \', \/ and any other character stand for themselves
            }
        }
        // Escaped and plain characters meet here: c holds either the character read or the one its
        // escape stands for.
        text += c;
    }
    r_token.type = TOKEN_CONSTANT;
    r_token.value = text;
}

// Called after the first character has been consumed: a digit, or a point with a digit behind it.
// A state machine gathers the text of the number, and the flags set on the way choose the
// conversion at the end. The prefix and exponent letters are recognised in lower case only. A sign
// in front is not part of the number; the parser handles it as a prefix operator.
void Expression::_read_number(Token &r_token) {
    enum State { READING_INT, READING_HEX, READING_BIN, READING_DEC, READING_EXP, READING_DONE };

    // The first character is read again with the rest; the character that stops the number is
    // peeked at and never consumed.
    read_pos--;
    const int start = read_pos;

    State reading = READING_INT;
    bool is_float = false;
    bool hex_found = false;
    bool bin_found = false;
    bool exp_sign = false;
    bool exp_digit = false;
    String number;

    while (true) {
        const CharType c = _peek_char();
        switch (reading) {
        case READING_INT: {
            if (_is_digit(c)) {
                // A prefix counts only for a 0 at the very start, so the x in 10x ends the number.
                // The 0 is added to the text in this same pass, and the next pass meets the x or
                // b.
                if (read_pos == start && c == '0') {
                    const CharType after = read_pos + 1 < expression_text.length() ? expression_text[read_pos + 1] : 0;
                    if (after == 'x') {
                        reading = READING_HEX;
                    } else if (after == 'b') {
                        reading = READING_BIN;
                    }
                }
            } else if (c == '.') {
                reading = READING_DEC;
                // Set for a point and for an exponent alike, so 1e3 is the real 1000.0 and not an
                // int.
                is_float = true;
            } else if (c == 'e') {
                reading = READING_EXP;
                is_float = true;
            } else {
                reading = READING_DONE;
            }
        } break;
        case READING_HEX: {
            // The first pass in this state sees the x, which is no hex digit; hex_found keeps the
            // stop test off until it has been read. The letter e is an ordinary digit here, so
            // 0x1e is 30 and starts no exponent.
            if (hex_found && !_is_hex_digit(c)) {
                reading = READING_DONE;
            } else if (c == 'x') {
                hex_found = true;
            }
        } break;
        case READING_BIN: {
            // The same order as for hex: the b is met first, and from then on anything but 0 or 1
            // ends the number. In 0b102 the number is 0b10 and the 2 stays unread.
            if (bin_found && c != '0' && c != '1') {
                reading = READING_DONE;
            } else if (c == 'b') {
                bin_found = true;
            }
        } break;
        case READING_DEC: {
            // A second point is not a digit and ends the number, so a number holds one point at
            // most.
            if (c == 'e') {
                reading = READING_EXP;
            } else if (!_is_digit(c)) {
                reading = READING_DONE;
            }
        } break;
        case READING_EXP: {
            if (_is_digit(c)) {
                exp_digit = true;
            } else if ((c == '+' || c == '-') && !exp_sign && !exp_digit) {
                exp_sign = true;
            } else {
                reading = READING_DONE;
            }
        } break;
        case READING_DONE:
            break;
        }
        if (reading == READING_DONE) {
            break;
        }
        // Reached for each character that belongs to the number; the pass that switches to
        // READING_DONE leaves the loop above, so its character stays for the next token.
        number += c;
        read_pos++;
    }

    r_token.type = TOKEN_CONSTANT;
    // Tested first because a real number has neither prefix flag set. The prefix is still part of
    // the text given to the binary and hex conversions.
    if (is_float) {
        r_token.value = number.to_double();
    } else if (bin_found) {
        r_token.value = number.bin_to_int64();
    } else if (hex_found) {
        r_token.value = number.hex_to_int64();
    } else {
        r_token.value = number.to_int64();
    }
}

// Reads a whole word and then decides what it is, from the most reserved meaning to the least:
// operators and constants, self, type names, built-in functions, and an identifier if nothing
// matched. Comparison is case-sensitive. A reserved word therefore cannot reach an input of the
// same name, which is then available as $ and its number only, nor can it follow a point, where
// the parser demands an identifier.
void Expression::_read_name(Token &r_token) {
    read_pos--; // the first character is read again with the rest
    const int start = read_pos;
    while (true) {
        const CharType c = _peek_char();
        if (!_is_name_start(c) && !_is_digit(c)) {
            break;
        }
        read_pos++;
    }
    const String name = expression_text.substr(start, read_pos - start);

    if (name == "in") {
        r_token.type = TOKEN_OP_IN;
        return;
    }
    if (name == "null") {
        r_token.type = TOKEN_CONSTANT;
        r_token.value = Variant();
        return;
    }
    if (name == "true" || name == "false") {
        r_token.type = TOKEN_CONSTANT;
        // The token's value is the bool itself: the comparison gives true for "true" and false for
        // the other word.
        r_token.value = name == "true";
        return;
    }
    if (name == "PI" || name == "TAU" || name == "INF" || name == "NAN") {
        r_token.type = TOKEN_CONSTANT;
        if (name == "PI") {
            r_token.value = 3.141592653589793;
        } else if (name == "TAU") {
            r_token.value = 6.283185307179586;
        } else if (name == "INF") {
            r_token.value = std::numeric_limits<double>::infinity();
        } else {
            // Sign clear, exponent all ones, only the highest fraction bit set.
            const uint64_t bits = 0x7FF8000000000000ULL;
            double nan;
            // Copying the bytes gives the double exactly this bit pattern; a cast would convert
            // the integer's numeric value instead.
            memcpy(&nan, &bits, sizeof(nan));
            r_token.value = nan;
        }
        return;
    }
    if (name == "not") {
        r_token.type = TOKEN_OP_NOT;
        return;
    }
    if (name == "or") {
        r_token.type = TOKEN_OP_OR;
        return;
    }
    if (name == "and") {
        r_token.type = TOKEN_OP_AND;
        return;
    }
    if (name == "self") {
        r_token.type = TOKEN_SELF;
        return;
    }
    // The type names, made once: every identifier of every parse is checked against them.
    static const std::array<String, Variant::VARIANT_MAX> type_names = [] {
        std::array<String, Variant::VARIANT_MAX> names;
        for (int i = 0; i < Variant::VARIANT_MAX; i++) {
            names[i] = Variant::get_type_name(Variant::Type(i));
        }
        return names;
    }();
    for (int i = 0; i < Variant::VARIANT_MAX; i++) {
        if (name == type_names[i]) {
            r_token.type = TOKEN_BASIC_TYPE;
            // The position in the name list is the Variant::Type, which _parse_operand casts back.
            r_token.value = i;
            return;
        }
    }
    const BuiltinFunc func = _find_builtin(name);
    if (func != FUNC_MAX) {
        r_token.type = TOKEN_BUILTIN_FUNC;
        // Stored as a plain int, since a Variant holds no BuiltinFunc; _parse_operand casts it
        // back.
        r_token.value = (int)func;
        return;
    }
    r_token.type = TOKEN_IDENTIFIER;
    r_token.value = name;
}

// Reads one token and leaves read_pos right behind it. The parser looks ahead by saving read_pos,
// reading a token and restoring the position, so a token may be read more than once. Restoring the
// position does not undo a recorded error, which is why callers can test error_set after a read.
// The value is cleared first because callers reuse one Token for several reads.
void Expression::_get_token(Token &r_token) {
    r_token.value = Variant();
    while (true) {
        const CharType c = _take_char();
        switch (c) {
        // The end of the text is a token of its own and can be read repeatedly, so nested parsers
        // each see it and report what they were missing.
        case 0:
            r_token.type = TOKEN_EOF;
            return;
        case '{':
            r_token.type = TOKEN_BRACE_OPEN;
            return;
        case '}':
            r_token.type = TOKEN_BRACE_CLOSE;
            return;
        case '[':
            r_token.type = TOKEN_BRACKET_OPEN;
            return;
        case ']':
            r_token.type = TOKEN_BRACKET_CLOSE;
            return;
        case '(':
            r_token.type = TOKEN_PAREN_OPEN;
            return;
        case ')':
            r_token.type = TOKEN_PAREN_CLOSE;
            return;
        case ',':
            r_token.type = TOKEN_COMMA;
            return;
        case ':':
            r_token.type = TOKEN_COLON;
            return;
        case '*':
            r_token.type = TOKEN_OP_MUL;
            return;
        case '+':
            r_token.type = TOKEN_OP_ADD;
            return;
        case '-':
            r_token.type = TOKEN_OP_SUB;
            return;
        case '/':
            r_token.type = TOKEN_OP_DIV;
            return;
        case '%':
            r_token.type = TOKEN_OP_MOD;
            return;
        case '^':
            r_token.type = TOKEN_OP_BIT_XOR;
            return;
        case '~':
            r_token.type = TOKEN_OP_BIT_INVERT;
            return;
        // Longer operators are tried before shorter ones: != is taken as one token when the next
        // character allows it, otherwise the character means the same as the word not. The cases
        // for <, >, & and | work the same way.
        case '!':
            if (_peek_char() == '=') {
                read_pos++;
                r_token.type = TOKEN_OP_NOT_EQUAL;
            } else {
                r_token.type = TOKEN_OP_NOT;
            }
            return;
        case '<':
            if (_peek_char() == '=') {
                read_pos++;
                r_token.type = TOKEN_OP_LESS_EQUAL;
            } else if (_peek_char() == '<') {
                read_pos++;
                r_token.type = TOKEN_OP_SHIFT_LEFT;
            } else {
                r_token.type = TOKEN_OP_LESS;
            }
            return;
        case '>':
            if (_peek_char() == '=') {
                read_pos++;
                r_token.type = TOKEN_OP_GREATER_EQUAL;
            } else if (_peek_char() == '>') {
                read_pos++;
                r_token.type = TOKEN_OP_SHIFT_RIGHT;
            } else {
                r_token.type = TOKEN_OP_GREATER;
            }
            return;
        case '&':
            if (_peek_char() == '&') {
                read_pos++;
                r_token.type = TOKEN_OP_AND;
            } else {
                r_token.type = TOKEN_OP_BIT_AND;
            }
            return;
        case '|':
            if (_peek_char() == '|') {
                read_pos++;
                r_token.type = TOKEN_OP_OR;
            } else {
                r_token.type = TOKEN_OP_BIT_OR;
            }
            return;
        case '=':
            // There is no assignment, so a single = has no meaning and the second character can be
            // consumed without looking first.
            if (_take_char() == '=') {
                r_token.type = TOKEN_OP_EQUAL;
            } else {
                _record_error("Expected '='");
                r_token.type = TOKEN_ERROR;
            }
            return;
        case '$': {
            // At least one digit must follow directly; a space after the $ is an error.
            if (!_is_digit(_peek_char())) {
                _record_error("Expected number after '$'");
                r_token.type = TOKEN_ERROR;
                return;
            }
            int index = 0;
            // The limit test is done before the multiplication so that index never overflows. With
            // index at 214748364, the digit 7 passes because (2147483647 - 7) / 10 is 214748364,
            // and the digit 8 is refused because the same division then gives 214748363.
            while (_is_digit(_peek_char())) {
                const int digit = _take_char() - '0';
                // An index that does not fit 32 bits cannot name an input: refused here.
                if (index > (std::numeric_limits<int32_t>::max() - digit) / 10) {
                    _record_error("Input number after '$' is too large.");
                    r_token.type = TOKEN_ERROR;
                    return;
                }
                index = index * 10 + digit;
            }
            r_token.type = TOKEN_INPUT;
            r_token.value = index;
            return;
        }
        case '"':
        case '\'':
            _read_string(c, r_token);
            return;
        default:
            break;
        }

        // Character 0 has returned as the end of the text in the switch above, so it is not
        // skipped as a space here.
        if (c <= 32) {
            continue; // spaces, tabs, line breaks and other control characters
        }
        // A point followed by a digit starts a number such as .5; this test has to come before the
        // one for a plain point, which would otherwise take it as member access.
        if (_is_digit(c) || (c == '.' && _is_digit(_peek_char()))) {
            _read_number(r_token);
            return;
        }
        if (c == '.') {
            r_token.type = TOKEN_PERIOD;
            return;
        }
        if (_is_name_start(c)) {
            _read_name(r_token);
            return;
        }
        _record_error("Unexpected character.");
        r_token.type = TOKEN_ERROR;
        return;
    }
}

// -- 4. Parser ---------------------------------------------------------------------------------------

bool Expression::_adopt(ENode *p_parent, const ENode *p_child) {
    // A node's depth is the height of the tree below it, one more than its deepest child. The
    // child must be complete when it is adopted, because a later change of its depth would not
    // reach the parent. The limit here also catches trees that grow without nested parses: 1 + 1 +
    // 1 and so on, or a.b.c, adds one level per step while parse_depth stays the same, and
    // _execute would recurse through each of them.
    if (p_child->depth + 1 > p_parent->depth) {
        p_parent->depth = p_child->depth + 1;
    }
    if (p_parent->depth > MAX_DEPTH) {
        _record_error(NESTING_ERROR);
        return false;
    }
    return true;
}

// Releases nodes through the list that links them and not through the tree, whose pointers own
// nothing. Failing parser paths can therefore just return null and leave half-built nodes behind.
// The root is not reset here, so the caller has to do that.
void Expression::_clear_nodes() {
    // One node after the other: a chain of any length is released without nesting calls.
    while (node_list) {
        ENode *next = node_list->next;
        memdelete(node_list);
        node_list = next;
    }
}

// Reads the items of a call, array or dictionary up to p_closer; the opening bracket has already
// been consumed. Each item is adopted by p_owner, so the owner's depth is final on return. With
// p_pairs, keys and values go into the list alternately, which keeps its size even. An empty list
// is accepted, and so is a comma before the closer, because the closer is looked for at the start
// of each pass.
bool Expression::_parse_list(ENode *p_owner, Vector<ENode *> &r_list, TokenType p_closer, const char *p_separator_error,
                             bool p_pairs) {
    while (true) {
        int saved_pos = read_pos;
        Token token;
        _get_token(token);
        if (token.type == p_closer) {
            return true;
        }
        // The token was not the closer, so it is the start of an item and has to be read again by
        // _parse_expression.
        read_pos = saved_pos;

        ENode *item = _parse_expression();
        if (!item) {
            return false;
        }
        if (p_pairs) {
            _get_token(token);
            if (token.type != TOKEN_COLON) {
                _record_error("Expected ':'");
                return false;
            }
            ENode *value = _parse_expression();
            if (!value) {
                return false;
            }
            // Adopted only after both are parsed and before they enter the list, so a pair is
            // stored whole or not at all.
            if (!_adopt(p_owner, item) || !_adopt(p_owner, value)) {
                return false;
            }
            r_list.push_back(item);
            r_list.push_back(value);
        } else {
            if (!_adopt(p_owner, item)) {
                return false;
            }
            r_list.push_back(item);
        }

        saved_pos = read_pos;
        _get_token(token);
        if (token.type == TOKEN_COMMA) {
            continue;
        }
        if (token.type == p_closer) {
            read_pos = saved_pos; // the next pass reads it and completes the list
            continue;
        }
        // The next pass fails or completes; the parse fails with this message either way.
        _record_error(p_separator_error);
    }
}

namespace {

// Counts one nested parse for as long as it lives.
struct ParseDepthScope {
    // Refers to the parser's own counter, so each exit from the parse, early returns included,
    // takes its level off again.
    int &depth;
    explicit ParseDepthScope(int &r_depth) : depth(r_depth) { depth++; }
    ~ParseDepthScope() { depth--; }
    // A copy would lower the counter a second time when it is destroyed.
    ParseDepthScope(const ParseDepthScope &) = delete;
    ParseDepthScope &operator=(const ParseDepthScope &) = delete;
};

// Operators of the token kinds TOKEN_OP_IN .. TOKEN_OP_BIT_INVERT, in kind order.
const Variant::Operator token_operators[] = {
    Variant::OP_IN,          Variant::OP_EQUAL,   Variant::OP_NOT_EQUAL,     Variant::OP_LESS,
    Variant::OP_LESS_EQUAL,  Variant::OP_GREATER, Variant::OP_GREATER_EQUAL, Variant::OP_AND,
    Variant::OP_OR,          Variant::OP_NOT,     Variant::OP_ADD,           Variant::OP_SUBTRACT,
    Variant::OP_MULTIPLY,    Variant::OP_DIVIDE,  Variant::OP_MODULE,        Variant::OP_SHIFT_LEFT,
    Variant::OP_SHIFT_RIGHT, Variant::OP_BIT_AND, Variant::OP_BIT_OR,        Variant::OP_BIT_XOR,
    Variant::OP_BIT_NEGATE,
};

// The precedence level of p_op (smaller binds tighter) and whether it is unary; -1 for an
// operator the token table never produces.
int _operator_level(Variant::Operator p_op, bool &r_unary) {
    // Only the order of the levels matters, so gaps such as the missing 9 do no harm. Two results
    // differ from what one may expect: `not` stands below the comparisons, so `not a == b` negates
    // the comparison, and the bit operators stand above them, so `a & b == c` compares the result
    // of `a & b`.
    r_unary = false;
    switch (p_op) {
    case Variant::OP_BIT_NEGATE:
        r_unary = true;
        return 0;
    // Unary minus, which the parser creates itself from the subtraction token when it stands
    // before an operand; token_operators does not contain it.
    case Variant::OP_NEGATE:
        r_unary = true;
        return 1;
    case Variant::OP_MULTIPLY:
    case Variant::OP_DIVIDE:
    case Variant::OP_MODULE:
        return 2;
    case Variant::OP_ADD:
    case Variant::OP_SUBTRACT:
        return 3;
    case Variant::OP_SHIFT_LEFT:
    case Variant::OP_SHIFT_RIGHT:
        return 4;
    case Variant::OP_BIT_AND:
        return 5;
    case Variant::OP_BIT_XOR:
        return 6;
    case Variant::OP_BIT_OR:
        return 7;
    case Variant::OP_LESS:
    case Variant::OP_LESS_EQUAL:
    case Variant::OP_GREATER:
    case Variant::OP_GREATER_EQUAL:
    case Variant::OP_EQUAL:
    case Variant::OP_NOT_EQUAL:
        return 8;
    case Variant::OP_IN:
        return 10;
    case Variant::OP_NOT:
        r_unary = true;
        return 11;
    case Variant::OP_AND:
        return 12;
    case Variant::OP_OR:
        return 13;
    default:
        return -1;
    }
}

} // namespace

// Decides what an identifier at the start of an operand means. With a parenthesis behind it, it is
// a method call on self, even if an input has the same name; otherwise an input of that name;
// otherwise a property of self. Whether the method or property exists is found out at evaluation,
// since the instance is not known while parsing.
Expression::ENode *Expression::_parse_name(const String &p_identifier) {
    const int saved_pos = read_pos;
    Token token;
    _get_token(token);
    if (token.type == TOKEN_PAREN_OPEN) {
        CallNode *call = _new_node<CallNode>();
        SelfNode *self = _new_node<SelfNode>();
        if (!call || !self) {
            return nullptr;
        }
        call->base = self;
        call->method = p_identifier;
        if (!_adopt(call, self) ||
            !_parse_list(call, call->arguments, TOKEN_PAREN_CLOSE, "Expected ',' or ')'", false)) {
            return nullptr;
        }
        return call;
    }
    read_pos = saved_pos;

    // The first match wins, so of two inputs with the same name the second can be reached by its
    // number only. The position in this list is the position in the array given to execute().
    for (int i = 0; i < input_names.size(); i++) {
        if (input_names[i] == p_identifier) {
            InputNode *input = _new_node<InputNode>();
            if (!input) {
                return nullptr;
            }
            input->input_index = i;
            return input;
        }
    }
    NamedIndexNode *index = _new_node<NamedIndexNode>();
    SelfNode *self = _new_node<SelfNode>();
    if (!index || !self) {
        return nullptr;
    }
    index->base = self;
    index->name = p_identifier;
    // Joining two nodes that were just made stays far below the limit, so the result needs no
    // check.
    _adopt(index, self);
    return index;
}

// Builds the node for one operand, whose first token has already been read into r_token; further
// tokens are read into the same object. Postfix parts such as [0] or .x are not handled here but
// by _parse_postfix. On failure it returns null.
Expression::ENode *Expression::_parse_operand(Token &r_token) {
    switch (r_token.type) {
    case TOKEN_BRACE_OPEN: {
        DictionaryNode *dictionary = _new_node<DictionaryNode>();
        if (!dictionary ||
            !_parse_list(dictionary, dictionary->entries, TOKEN_BRACE_CLOSE, "Expected ',' or '}'", true)) {
            return nullptr;
        }
        return dictionary;
    }
    case TOKEN_BRACKET_OPEN: {
        ArrayNode *array = _new_node<ArrayNode>();
        if (!array || !_parse_list(array, array->elements, TOKEN_BRACKET_CLOSE, "Expected ',' or ']'", false)) {
            return nullptr;
        }
        return array;
    }
    case TOKEN_PAREN_OPEN: {
        // Parentheses make no node of their own: the inner expression is already folded into one
        // node, which then counts as a single operand outside and so keeps its grouping.
        ENode *expr = _parse_expression();
        if (!expr) {
            return nullptr;
        }
        _get_token(r_token);
        if (r_token.type != TOKEN_PAREN_CLOSE) {
            _record_error("Expected ')'");
            return nullptr;
        }
        return expr;
    }
    case TOKEN_IDENTIFIER:
        return _parse_name(r_token.value);
    case TOKEN_INPUT: {
        InputNode *input = _new_node<InputNode>();
        if (!input) {
            return nullptr;
        }
        // The number is not checked here because the inputs are only known at execute(), where
        // _execute tests the range.
        input->input_index = r_token.value;
        return input;
    }
    case TOKEN_SELF:
        return _new_node<SelfNode>();
    case TOKEN_CONSTANT: {
        ConstantNode *constant = _new_node<ConstantNode>();
        if (!constant) {
            return nullptr;
        }
        constant->value = r_token.value;
        return constant;
    }
    case TOKEN_BASIC_TYPE: {
        // Copied out before the next read overwrites r_token.
        const Variant::Type data_type = Variant::Type((int)r_token.value);
        _get_token(r_token);
        if (r_token.type != TOKEN_PAREN_OPEN) {
            _record_error("Expected '('");
            return nullptr;
        }
        ConstructorNode *constructor = _new_node<ConstructorNode>();
        if (!constructor) {
            return nullptr;
        }
        constructor->data_type = data_type;
        if (!_parse_list(constructor, constructor->arguments, TOKEN_PAREN_CLOSE, "Expected ',' or ')'", false)) {
            return nullptr;
        }
        return constructor;
    }
    case TOKEN_BUILTIN_FUNC: {
        // Also copied before r_token is read into again.
        const BuiltinFunc func = BuiltinFunc((int)r_token.value);
        _get_token(r_token);
        if (r_token.type != TOKEN_PAREN_OPEN) {
            _record_error("Expected '('");
            return nullptr;
        }
        BuiltinFuncNode *builtin = _new_node<BuiltinFuncNode>();
        if (!builtin) {
            return nullptr;
        }
        builtin->func = func;
        if (!_parse_list(builtin, builtin->arguments, TOKEN_PAREN_CLOSE, "Expected ',' or ')'", false)) {
            return nullptr;
        }
        const int expected = _builtin_argument_count(func);
        if (builtin->arguments.size() != expected) {
            // Recorded without stopping: the next token read ends the parse.
            _record_error("Builtin func '" + get_func_name(func) + "' expects " + itos(expected) + " arguments.");
        }
        return builtin;
    }
    default:
        _record_error("Expected expression.");
        return nullptr;
    }
}

// Wraps an operand in the indexes, members and calls that follow it, from left to right, each
// taking the expression so far as its base: a.b[0].c() becomes a call of c on the index 0 of
// member b of a. This happens before the operand enters the operator list, so postfix parts bind
// tighter than any operator and -a.b negates a.b.
Expression::ENode *Expression::_parse_postfix(ENode *p_expr) {
    ENode *expr = p_expr;
    while (true) {
        const int saved_pos = read_pos;
        Token token;
        _get_token(token);
        if (error_set) {
            return nullptr;
        }

        if (token.type == TOKEN_BRACKET_OPEN) {
            IndexNode *index = _new_node<IndexNode>();
            if (!index) {
                return nullptr;
            }
            index->base = expr;
            index->index = _parse_expression();
            if (!index->index) {
                return nullptr;
            }
            _get_token(token);
            if (token.type != TOKEN_BRACKET_CLOSE) {
                _record_error("Expected ']' at end of index.");
                return nullptr;
            }
            // Both parts are complete at this point, so their depths are final.
            if (!_adopt(index, expr) || !_adopt(index, index->index)) {
                return nullptr;
            }
            expr = index;
            continue;
        }
        if (token.type == TOKEN_PERIOD) {
            _get_token(token);
            if (token.type != TOKEN_IDENTIFIER) {
                _record_error("Expected identifier after '.'");
                return nullptr;
            }
            const StringName identifier = token.value.operator String();
            // Position behind the name. What follows decides between a method call and a property,
            // and for a property that token must be read again by the next pass.
            const int call_pos = read_pos;
            _get_token(token);
            if (token.type == TOKEN_PAREN_OPEN) {
                CallNode *call = _new_node<CallNode>();
                if (!call) {
                    return nullptr;
                }
                call->base = expr;
                call->method = identifier;
                if (!_adopt(call, expr) ||
                    !_parse_list(call, call->arguments, TOKEN_PAREN_CLOSE, "Expected ',' or ')'", false)) {
                    return nullptr;
                }
                expr = call;
            } else {
                read_pos = call_pos;
                NamedIndexNode *index = _new_node<NamedIndexNode>();
                if (!index) {
                    return nullptr;
                }
                index->base = expr;
                index->name = identifier;
                if (!_adopt(index, expr)) {
                    return nullptr;
                }
                expr = index;
            }
            continue;
        }
        // The token belongs to no postfix part; the position goes back so that the caller can read
        // it as an operator, comma or closing bracket.
        read_pos = saved_pos;
        return expr;
    }
}

// A run of prefix operators from p_first up to its operand: innermost first, each applies from the
// operand outwards.
bool Expression::_fold_prefix_run(Vector<ExpressionItem> &r_expression, int p_first) {
    // Finds the operand behind the run. Since an operand is expected after a prefix operator, the
    // items in between are prefix operators too, whatever their level, and are folded along with
    // the first.
    int expr_pos = p_first;
    while (r_expression[expr_pos].is_op) {
        expr_pos++;
        if (expr_pos == r_expression.size()) {
            _record_error("Unexpected end of expression...");
            return false;
        }
    }
    // For - - 3 the list is [-, -, 3]: the inner minus takes 3, giving [-, n1], then the outer one
    // takes n1, giving [n2]. Going backwards, item i + 1 is a finished node each time. The new
    // node replaces the operator and the used operand is removed.
    for (int i = expr_pos - 1; i >= p_first; i--) {
        OperatorNode *op = _new_node<OperatorNode>();
        if (!op) {
            return false;
        }
        op->op = r_expression[i].op;
        op->operands[0] = r_expression[i + 1].node;
        // A null second operand marks the node as unary for _execute.
        op->operands[1] = nullptr;
        if (!_adopt(op, op->operands[0])) {
            return false;
        }
        r_expression.write[i].is_op = false;
        r_expression.write[i].node = op;
        r_expression.remove(i + 1);
    }
    return true;
}

// Folds the list until one node is left, taking the tightest operator of the whole list each time.
// For 1 + 2 * 3 the * at index 3 goes first and leaves [1, +, n], then the + leaves one node.
// FOLD_FAILED stands for errors in the expression or in making nodes, FOLD_BUG for a list shape
// the folding does not expect; either way a message is recorded in this method or in what it
// calls, except where making a node failed.
Expression::FoldResult Expression::_fold_operators(Vector<ExpressionItem> &r_expression) {
    while (r_expression.size() > 1) {
        int next_op = -1;
        // Larger than any level that _operator_level returns, so the first operator found is
        // accepted.
        int min_level = 0xFFFFF;
        bool is_unary = false;

        for (int i = 0; i < r_expression.size(); i++) {
            if (!r_expression[i].is_op) {
                continue;
            }
            bool unary = false;
            const int level = _operator_level(r_expression[i].op, unary);
            if (level < 0) {
                _record_error("Parser bug, invalid operator in expression: " + itos(r_expression[i].op));
                return FOLD_FAILED;
            }
            // Strictly smaller, so the leftmost of several operators of one level is folded first:
            // 8 - 3 - 2 becomes (8 - 3) - 2 = 3.
            if (level < min_level) {
                min_level = level;
                next_op = i;
                is_unary = unary;
            }
        }

        // Nodes are left over with no operator between them. `1 not 2` ends here: `not` is
        // accepted after the 1 as an operator token, then folds with the 2 and leaves two nodes
        // side by side.
        if (next_op == -1) {
            _record_error("Yet another parser bug....");
            return FOLD_BUG;
        }

        if (is_unary) {
            if (!_fold_prefix_run(r_expression, next_op)) {
                return FOLD_FAILED;
            }
            continue;
        }

        // A binary operator needs a neighbour on each side; this keeps the accesses below inside
        // the list.
        if (next_op < 1 || next_op >= r_expression.size() - 1) {
            _record_error("Parser bug...");
            return FOLD_BUG;
        }
        OperatorNode *op = _new_node<OperatorNode>();
        if (!op) {
            return FOLD_FAILED;
        }
        op->op = r_expression[next_op].op;
        if (r_expression[next_op - 1].is_op) {
            _record_error("Parser bug...");
            return FOLD_BUG;
        }
        // Happens when a loose prefix operator follows a tighter binary one: in `1 + not x` the +
        // has level 3 and comes up before the `not` at level 11, which is still unfolded. `1 +
        // (not x)` avoids it. A minus or ~ binds tighter than any binary operator and is folded by
        // then.
        if (r_expression[next_op + 1].is_op) {
            _record_error("Unexpected two consecutive operators.");
            return FOLD_FAILED;
        }
        op->operands[0] = r_expression[next_op - 1].node;
        op->operands[1] = r_expression[next_op + 1].node;
        if (!_adopt(op, op->operands[0]) || !_adopt(op, op->operands[1])) {
            return FOLD_FAILED;
        }
        // The new node takes the place of the left operand. Removing twice at the same index drops
        // the operator and then the right operand, which has moved into its position.
        r_expression.write[next_op - 1].node = op;
        r_expression.remove(next_op);
        r_expression.remove(next_op);
    }
    return FOLD_DONE;
}

// Parses one expression up to the first token that cannot continue it, such as a comma, a closing
// bracket or the end, and leaves that token unread for the caller. It is called again for each
// parenthesis, index and list item.
Expression::ENode *Expression::_parse_expression() {
    // Bounds the recursion of the parser itself. _adopt cannot do this alone: nested parentheses
    // create no nodes, and brackets recurse before any node is adopted.
    if (parse_depth >= MAX_DEPTH) {
        _record_error(NESTING_ERROR);
        return nullptr;
    }
    ParseDepthScope depth_scope(parse_depth);

    // Operands and operators in reading order, folded by precedence at the end.
    Vector<ExpressionItem> expression;
    while (true) {
        Token token;
        _get_token(token);
        if (error_set) {
            return nullptr;
        }
        // Prefix operators stay in the list before their operand.
        if (token.type == TOKEN_OP_SUB || token.type == TOKEN_OP_NOT || token.type == TOKEN_OP_BIT_INVERT) {
            ExpressionItem item;
            item.is_op = true;
            // In this position, before an operand, the - is a negation. The same token read after
            // an operand goes through token_operators and becomes a subtraction.
            item.op = token.type == TOKEN_OP_SUB
                          ? Variant::OP_NEGATE
                          : (token.type == TOKEN_OP_NOT ? Variant::OP_NOT : Variant::OP_BIT_NEGATE);
            expression.push_back(item);
            continue;
        }

        ENode *expr = _parse_operand(token);
        if (!expr) {
            return nullptr;
        }
        expr = _parse_postfix(expr);
        if (!expr) {
            return nullptr;
        }
        ExpressionItem operand;
        operand.node = expr;
        expression.push_back(operand);

        // An operator continues the expression; anything else is left unread.
        const int saved_pos = read_pos;
        _get_token(token);
        // The operator read may have failed, for example on a lone =, and an earlier step may have
        // recorded an error without stopping, such as a wrong argument count.
        if (error_set) {
            return nullptr;
        }
        if (token.type >= TOKEN_OP_IN && token.type <= TOKEN_OP_BIT_INVERT) {
            ExpressionItem item;
            item.is_op = true;
            // The table starts with the operator of TOKEN_OP_IN, so the token kinds in this range
            // and the table must keep the same order and length.
            item.op = token_operators[token.type - TOKEN_OP_IN];
            expression.push_back(item);
            continue;
        }
        read_pos = saved_pos;
        break;
    }

    // After FOLD_DONE exactly one item is left. The list always holds an operand here, since the
    // loop above ends only after one was added.
    switch (_fold_operators(expression)) {
    case FOLD_DONE:
        return expression[0].node;
    case FOLD_FAILED:
        return nullptr;
    case FOLD_BUG:
        break;
    }
    // The message was recorded where the unexpected shape was found, so the parse fails for the
    // user as well; the macro additionally reports it as an internal error.
    ERR_FAIL_V(nullptr);
}

// -- 5. Evaluator ------------------------------------------------------------------------------------

bool Expression::_execute(const Array &p_inputs, Object *p_instance, ENode *p_node, Variant &r_ret,
                          String &r_error_str) {
    // Evaluates one node and its children recursively and writes the result to r_ret. The return
    // value is true on failure, with the message in r_error_str, so each caller passes a true
    // straight on and the first failure ends the whole run. Side effects of calls made before that
    // point remain.
    switch (p_node->type) {
    case ENode::TYPE_INPUT: {
        const InputNode *input = static_cast<const InputNode *>(p_node);
        // The expression can ask for more inputs than the caller passed: $3 needs at least four
        // values. Named inputs are checked here too, because they are stored as positions as well.
        if (input->input_index < 0 || input->input_index >= p_inputs.size()) {
            r_error_str = vformat(_tr_message("Invalid input %d (not passed) in expression"), input->input_index);
            return true;
        }
        r_ret = p_inputs[input->input_index];
    } break;
    case ENode::TYPE_CONSTANT: {
        r_ret = static_cast<const ConstantNode *>(p_node)->value;
    } break;
    case ENode::TYPE_SELF: {
        // Names that are not inputs are read from or called on self, so an expression using them
        // without an instance also fails here.
        if (!p_instance) {
            r_error_str = vformat(_tr_message("self can't be used because instance is null (not passed)"));
            return true;
        }
        r_ret = p_instance;
    } break;
    case ENode::TYPE_OPERATOR: {
        const OperatorNode *op = static_cast<const OperatorNode *>(p_node);
        // Both operands are evaluated before the operator is applied, for `and` and `or` too, so a
        // failure on the right side fails the expression even when the left side already decides
        // the result.
        Variant a;
        if (_execute(p_inputs, p_instance, op->operands[0], a, r_error_str)) {
            return true;
        }
        Variant b;
        // A unary operator has no second operand; b then stays null and is passed on as such.
        if (op->operands[1] && _execute(p_inputs, p_instance, op->operands[1], b, r_error_str)) {
            return true;
        }
        bool valid = true;
        Variant::evaluate(op->op, a, b, r_ret, valid);
        if (!valid) {
            r_error_str =
                vformat(_tr_message("Invalid operands to operator %s, %s and %s."), Variant::get_operator_name(op->op),
                        Variant::get_type_name(a.get_type()), Variant::get_type_name(b.get_type()));
            return true;
        }
    } break;
    case ENode::TYPE_INDEX: {
        const IndexNode *index = static_cast<const IndexNode *>(p_node);
        Variant base;
        if (_execute(p_inputs, p_instance, index->base, base, r_error_str)) {
            return true;
        }
        Variant key;
        if (_execute(p_inputs, p_instance, index->index, key, r_error_str)) {
            return true;
        }
        bool valid = false;
        // The base is a value computed here, so indexing only reads. The valid flag tells a
        // missing entry from one that holds null.
        r_ret = base.get(key, &valid);
        if (!valid) {
            r_error_str = vformat(_tr_message("Invalid index of type %s for base type %s"),
                                  Variant::get_type_name(key.get_type()), Variant::get_type_name(base.get_type()));
            return true;
        }
    } break;
    case ENode::TYPE_NAMED_INDEX: {
        const NamedIndexNode *index = static_cast<const NamedIndexNode *>(p_node);
        Variant base;
        if (_execute(p_inputs, p_instance, index->base, base, r_error_str)) {
            return true;
        }
        bool valid = false;
        r_ret = base.get_named(index->name, &valid);
        if (!valid) {
            r_error_str = vformat(_tr_message("Invalid named index '%s' for base type %s"), String(index->name),
                                  Variant::get_type_name(base.get_type()));
            return true;
        }
    } break;
    case ENode::TYPE_ARRAY: {
        const ArrayNode *array_node = static_cast<const ArrayNode *>(p_node);
        Array array;
        // Sized once up front, then filled by position; the array reaches r_ret only when each
        // element has been evaluated.
        if (array.resize(array_node->elements.size()) != OK) {
            r_error_str = "Out of memory."; // reported by the array as well
            return true;
        }
        for (int i = 0; i < array_node->elements.size(); i++) {
            Variant value;
            if (_execute(p_inputs, p_instance, array_node->elements[i], value, r_error_str)) {
                return true;
            }
            array[i] = value;
        }
        r_ret = array;
    } break;
    case ENode::TYPE_DICTIONARY: {
        const DictionaryNode *dictionary_node = static_cast<const DictionaryNode *>(p_node);
        Dictionary dictionary;
        // The parser stored keys and values alternately, so each step takes two entries. They are
        // evaluated in written order, and of two equal keys the later value stays.
        for (int i = 0; i + 1 < dictionary_node->entries.size(); i += 2) {
            Variant key;
            if (_execute(p_inputs, p_instance, dictionary_node->entries[i], key, r_error_str)) {
                return true;
            }
            Variant value;
            if (_execute(p_inputs, p_instance, dictionary_node->entries[i + 1], value, r_error_str)) {
                return true;
            }
            dictionary[key] = value;
        }
        r_ret = dictionary;
    } break;
    case ENode::TYPE_CONSTRUCTOR: {
        const ConstructorNode *constructor = static_cast<const ConstructorNode *>(p_node);
        const int count = constructor->arguments.size();
        Vector<Variant> arguments;
        Vector<const Variant *> pointers;
        // Values and the pointers to them are kept apart because construct() takes an array of
        // pointers.
        if (arguments.resize(count) != OK || pointers.resize(count) != OK) {
            r_error_str = "Out of memory."; // reported by the storage as well
            return true;
        }
        for (int i = 0; i < count; i++) {
            Variant value;
            if (_execute(p_inputs, p_instance, constructor->arguments[i], value, r_error_str)) {
                return true;
            }
            arguments.write[i] = value;
        }
        // The pointers are taken after the last value is stored and refer to the elements of
        // arguments, which must not be written or resized until the call below has returned.
        for (int i = 0; i < count; i++) {
            pointers.write[i] = &arguments[i];
        }
        Variant::CallError call_error;
        r_ret = Variant::construct(constructor->data_type, pointers.ptrw(), count, call_error);
        // Whether the type can be built from these arguments is known only now, as the parser
        // accepts any number and kind of them.
        if (call_error.error != Variant::CallError::CALL_OK) {
            r_error_str = vformat(_tr_message("Invalid arguments to construct '%s'"),
                                  Variant::get_type_name(constructor->data_type));
            return true;
        }
    } break;
    case ENode::TYPE_BUILTIN_FUNC: {
        const BuiltinFuncNode *builtin = static_cast<const BuiltinFuncNode *>(p_node);
        const int count = builtin->arguments.size();
        Vector<Variant> arguments;
        Vector<const Variant *> pointers;
        if (arguments.resize(count) != OK || pointers.resize(count) != OK) {
            r_error_str = "Out of memory."; // reported by the storage as well
            return true;
        }
        for (int i = 0; i < count; i++) {
            Variant value;
            if (_execute(p_inputs, p_instance, builtin->arguments[i], value, r_error_str)) {
                return true;
            }
            arguments.write[i] = value;
        }
        for (int i = 0; i < count; i++) {
            pointers.write[i] = &arguments[i];
        }
        Variant::CallError call_error;
        // The count is not passed on: the parser has compared it with builtin_argument_counts. The
        // function writes directly to r_ret, so a failed call may have left a value there, as
        // str2var does with its error text.
        _call_builtin(builtin->func, pointers.ptrw(), &r_ret, call_error, r_error_str);
        if (call_error.error != Variant::CallError::CALL_OK) {
            // Many argument failures set no text of their own, and then this general sentence is
            // the whole message.
            r_error_str = "Builtin Call Failed. " + r_error_str;
            return true;
        }
    } break;
    case ENode::TYPE_CALL: {
        const CallNode *call = static_cast<const CallNode *>(p_node);
        Variant base;
        // The base is evaluated before the arguments. For a call without a written base it is
        // self, and a missing instance ends the call here.
        if (_execute(p_inputs, p_instance, call->base, base, r_error_str)) {
            return true;
        }
        const int count = call->arguments.size();
        Vector<Variant> arguments;
        Vector<const Variant *> pointers;
        if (arguments.resize(count) != OK || pointers.resize(count) != OK) {
            r_error_str = "Out of memory."; // reported by the storage as well
            return true;
        }
        for (int i = 0; i < count; i++) {
            Variant value;
            if (_execute(p_inputs, p_instance, call->arguments[i], value, r_error_str)) {
                return true;
            }
            arguments.write[i] = value;
        }
        for (int i = 0; i < count; i++) {
            pointers.write[i] = &arguments[i];
        }
        Variant::CallError call_error;
        // A method that does not exist and one that refuses its arguments both come back through
        // call_error.
        r_ret = base.call(call->method, pointers.ptrw(), count, call_error);
        if (call_error.error != Variant::CallError::CALL_OK) {
            r_error_str = vformat(_tr_message("On call to '%s':"), String(call->method));
            return true;
        }
    } break;
    }
    return false;
}

// -- 6. Script interface -----------------------------------------------------------------------------

Error Expression::parse(const String &p_expression, const Vector<String> &p_input_names) {
    // The object can be used for many expressions: the nodes of the last one are released and the
    // parse state is reset before any token is read. The text and the input names are stored
    // because the tokenizer and _parse_name read them from the object.
    if (node_list) {
        _clear_nodes();
    }
    root = nullptr;

    error_text = String();
    error_set = false;
    read_pos = 0;
    parse_depth = 0;

    input_names = p_input_names;
    expression_text = p_expression;

    root = _parse_expression();
    // Both conditions are needed: a wrong argument count or a missing separator records an error
    // while a tree may still be built, and a node that could not be made gives null without any
    // message from this code.
    if (error_set || !root) {
        // Every failing path records its message; this covers one that did not.
        _record_error("Expected expression.");
        // Cleared before the nodes are released so that no pointer to a released node remains.
        root = nullptr;
        _clear_nodes();
        return ERR_INVALID_PARAMETER;
    }
    return OK;
}

// Evaluates the tree of the last parse, which must have returned OK, and changes nothing in it, so
// it can be called repeatedly with other inputs. After a failed parse it returns null and reports
// the stored parse error.
Variant Expression::execute(const Array &p_inputs, Object *p_base, bool p_show_error) {
    ERR_FAIL_COND_V_MSG(error_set, Variant(), "There was previously a parse error: " + error_text + ".");

    // Set anew for each run, so has_execute_failed speaks of the latest one. It is the way to tell
    // a failed run from an expression whose result is null.
    execution_failed = false;
    Variant output;
    String error_message;
    const bool failed = _execute(p_inputs, p_base, root, output, error_message);
    if (failed) {
        execution_failed = true;
        // The text is shared with the parser, but error_set stays untouched: it marks a failed
        // parse, and setting it here would block later runs of a tree that is still usable.
        error_text = error_message;
        // With p_show_error the failure is reported and null returned. Without it the method goes
        // on and returns output, which is null unless the failing root node had already written to
        // it.
        ERR_FAIL_COND_V_MSG(p_show_error, Variant(), error_text);
    }
    return output;
}

Expression::~Expression() {
    _clear_nodes();
}

// Makes the methods callable from scripts under these names. The trailing values are defaults for
// the last parameters: no input names for parse; no inputs, no instance and errors shown for
// execute.
void Expression::_bind_methods() {
    ClassDB::bind_method("parse", &Expression::parse, Vector<String>());
    ClassDB::bind_method("execute", &Expression::execute, Array(), Variant(), true);
    ClassDB::bind_method("has_execute_failed", &Expression::has_execute_failed);
    ClassDB::bind_method("get_error_text", &Expression::get_error_text);
}
