/*
 * Implements a visual script node that runs one function chosen from a fixed table of maths,
 * logic, object, type, text and serialisation helpers. The chosen enum value indexes the table,
 * which supplies the port names, port types, output count and whether the node has an input
 * sequence port. At run time create_instance copies that choice into a small instance object,
 * whose step passes the input Variants to the static exec_func, where one large switch checks
 * types and computes the result. Registration walks the same table to add one creator per function
 * under a common path. Table rows, enum values and the list of bound constant names must therefore
 * stay in the same order, because they are matched by position alone.
 */
#include "modules/visual_script/visual_script_builtin_funcs.h"

#include <cmath>
#include <limits>

#include "core/io/marshalls.h"
#include "core/math/color.h"
#include "core/math/math_funcs.h"
#include "core/object/func_ref.h"
#include "core/object/reference.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/string/translation.h"
#include "core/variant/variant_parser.h"

namespace {

// One value port. An empty name is used for a lone output, and type NIL marks a port that takes or
// gives any Variant type.
struct PortSpec {
    const char *name;
    Variant::Type type;
};

// Static description of one function. name is what get_func_name and the editor enum show, while
// registry_name ends the path the node is registered under; they differ for some rows, such as
// "randi" and "rand". The arrays hold at most five inputs and two outputs, so a wider function
// needs larger arrays here. Only the first argument_count and output_count entries are meaningful;
// the rest are zero-filled. A missing row would not fail to compile either: the table's tail would
// be zero-filled, with null names.
struct FuncSpec {
    const char *name;
    const char *registry_name;
    int argument_count;
    PortSpec inputs[5];
    int output_count;
    PortSpec outputs[2];
    bool sequenced;
};

// Port types reuse Variant::Type, and NIL doubles as "no fixed type", for instance where a result
// is INT for INT inputs and REAL otherwise.
constexpr Variant::Type ANY = Variant::NIL;
constexpr Variant::Type REAL = Variant::REAL;
constexpr Variant::Type INT = Variant::INT;

// Row for a function with one REAL input "s" and one unnamed REAL output, whose display name and
// registry name are the same.
#define VS_F1(m_name) {m_name, m_name, 1, {{"s", REAL}}, 1, {{"", REAL}}, false}

// One row per BuiltinFunc value, in value order.
const FuncSpec func_table[VisualScriptBuiltinFunc::FUNC_MAX] = {
    VS_F1("sin"),
    VS_F1("cos"),
    VS_F1("tan"),
    VS_F1("sinh"),
    VS_F1("cosh"),
    VS_F1("tanh"),
    VS_F1("asin"),
    VS_F1("acos"),
    VS_F1("atan"),
    {"atan2", "atan2", 2, {{"y", REAL}, {"x", REAL}}, 1, {{"", REAL}}, false},
    VS_F1("sqrt"),
    {"fmod", "fmod", 2, {{"a", REAL}, {"b", REAL}}, 1, {{"", REAL}}, false},
    {"fposmod", "fposmod", 2, {{"a", REAL}, {"b", REAL}}, 1, {{"", REAL}}, false},
    VS_F1("floor"),
    VS_F1("ceil"),
    VS_F1("round"),
    {"abs", "abs", 1, {{"s", REAL}}, 1, {{"", ANY}}, false},
    {"sign", "sign", 1, {{"s", REAL}}, 1, {{"", ANY}}, false},
    {"pow", "pow", 2, {{"base", REAL}, {"exp", REAL}}, 1, {{"", REAL}}, false},
    VS_F1("log"),
    VS_F1("exp"),
    {"is_nan", "isnan", 1, {{"s", REAL}}, 1, {{"", Variant::BOOL}}, false},
    {"is_inf", "isinf", 1, {{"s", REAL}}, 1, {{"", Variant::BOOL}}, false},
    {"ease", "ease", 2, {{"s", REAL}, {"curve", REAL}}, 1, {{"", REAL}}, false},
    {"decimals", "decimals", 1, {{"step", REAL}}, 1, {{"", INT}}, false},
    {"stepify", "stepify", 2, {{"s", REAL}, {"steps", REAL}}, 1, {{"", REAL}}, false},
    {"lerp", "lerp", 3, {{"from", REAL}, {"to", REAL}, {"weight", REAL}}, 1, {{"", REAL}}, false},
    {"inverse_lerp", "inverse_lerp", 3, {{"from", REAL}, {"to", REAL}, {"weight", REAL}}, 1, {{"", REAL}}, false},
    {"range_lerp",
     "range_lerp",
     5,
     {{"value", REAL}, {"istart", REAL}, {"istop", REAL}, {"ostart", REAL}, {"ostop", REAL}},
     1,
     {{"", REAL}},
     false},
    {"move_toward", "move_toward", 3, {{"from", REAL}, {"to", REAL}, {"delta", REAL}}, 1, {{"", REAL}}, false},
    {"dectime", "dectime", 3, {{"value", REAL}, {"amount", REAL}, {"step", REAL}}, 1, {{"", REAL}}, false},
    {"randomize", "randomize", 0, {}, 0, {}, true},
    {"randi", "rand", 0, {}, 1, {{"", INT}}, false},
    {"randf", "randf", 0, {}, 1, {{"", REAL}}, false},
    {"rand_range", "random", 2, {{"from", REAL}, {"to", REAL}}, 1, {{"", REAL}}, false},
    {"seed", "seed", 1, {{"seed", INT}}, 0, {}, true},
    {"rand_seed", "randseed", 1, {{"seed", INT}}, 2, {{"rnd", INT}, {"seed", INT}}, false},
    {"deg2rad", "deg2rad", 1, {{"deg", REAL}}, 1, {{"", REAL}}, false},
    {"rad2deg", "rad2deg", 1, {{"rad", REAL}}, 1, {{"", REAL}}, false},
    {"linear2db", "linear2db", 1, {{"nrg", REAL}}, 1, {{"", REAL}}, false},
    {"db2linear", "db2linear", 1, {{"db", REAL}}, 1, {{"", REAL}}, false},
    {"polar2cartesian", "polar2cartesian", 2, {{"r", REAL}, {"th", REAL}}, 1, {{"", Variant::VECTOR2}}, false},
    {"cartesian2polar", "cartesian2polar", 2, {{"x", REAL}, {"y", REAL}}, 1, {{"", Variant::VECTOR2}}, false},
    {"wrapi", "wrapi", 3, {{"value", INT}, {"min", INT}, {"max", INT}}, 1, {{"", INT}}, false},
    {"wrapf", "wrapf", 3, {{"value", REAL}, {"min", REAL}, {"max", REAL}}, 1, {{"", REAL}}, false},
    {"max", "max", 2, {{"a", REAL}, {"b", REAL}}, 1, {{"", ANY}}, false},
    {"min", "min", 2, {{"a", REAL}, {"b", REAL}}, 1, {{"", ANY}}, false},
    {"clamp", "clamp", 3, {{"value", REAL}, {"min", REAL}, {"max", REAL}}, 1, {{"", ANY}}, false},
    {"nearest_po2", "nearest_po2", 1, {{"value", INT}}, 1, {{"", ANY}}, false},
    {"weakref", "weakref", 1, {{"source", Variant::OBJECT}}, 1, {{"", Variant::OBJECT}}, false},
    {"funcref",
     "funcref",
     2,
     {{"instance", Variant::OBJECT}, {"funcname", Variant::STRING}},
     1,
     {{"", Variant::OBJECT}},
     false},
    {"convert", "convert", 2, {{"what", ANY}, {"type", INT}}, 1, {{"", ANY}}, false},
    {"typeof", "typeof", 1, {{"what", ANY}}, 1, {{"", INT}}, false},
    {"type_exists", "type_exists", 1, {{"type", Variant::STRING}}, 1, {{"", Variant::BOOL}}, false},
    {"char", "char", 1, {{"ascii", INT}}, 1, {{"", Variant::STRING}}, false},
    {"str", "str", 1, {{"value", ANY}}, 1, {{"", Variant::STRING}}, false},
    {"print", "print", 1, {{"value", ANY}}, 0, {}, true},
    {"printerr", "printerr", 1, {{"value", ANY}}, 0, {}, true},
    {"printraw", "printraw", 1, {{"value", ANY}}, 0, {}, true},
    {"var2str", "var2str", 1, {{"var", ANY}}, 1, {{"", Variant::STRING}}, false},
    {"str2var", "str2var", 1, {{"string", Variant::STRING}}, 1, {{"", ANY}}, false},
    {"var2bytes",
     "var2bytes",
     2,
     {{"var", ANY}, {"full_objects", Variant::BOOL}},
     1,
     {{"", Variant::POOL_BYTE_ARRAY}},
     false},
    {"bytes2var",
     "bytes2var",
     2,
     {{"bytes", Variant::POOL_BYTE_ARRAY}, {"allow_objects", Variant::BOOL}},
     1,
     {{"", ANY}},
     false},
    {"color_named", "color_named", 2, {{"name", Variant::STRING}, {"alpha", REAL}}, 1, {{"", Variant::COLOR}}, false},
    {"smoothstep", "smoothstep", 3, {{"from", REAL}, {"to", REAL}, {"weight", REAL}}, 1, {{"", REAL}}, false},
    {"posmod", "posmod", 2, {{"a", INT}, {"b", INT}}, 1, {{"", INT}}, false},
    {"lerp_angle", "lerp_angle", 3, {{"from", REAL}, {"to", REAL}, {"weight", REAL}}, 1, {{"", REAL}}, false},
    {"ord", "ord", 1, {{"character", Variant::STRING}}, 1, {{"", INT}}, false},
};

#undef VS_F1

constexpr double PI = 3.141592653589793;
// One full turn, 2 * PI. The angle interpolation reduces differences modulo this value.
constexpr double TAU = 6.283185307179586;

// Absolute cut-off, not scaled to any operand. The float wrap uses it to avoid dividing by a range
// that is practically zero.
bool is_zero_approx_d(double p_value) {
    return std::fabs(p_value) < 0.00001;
}

// Tolerance is relative to p_a alone, with a floor of 0.00001, so the order of arguments matters
// slightly. For p_a = 1000 the tolerance is 0.01, so 1000.005 counts as equal; for p_a = 0.5 the
// floor applies.
bool is_equal_approx_d(double p_a, double p_b) {
    // Needed for equal infinities: their difference is NaN, which would fail the comparison below.
    if (p_a == p_b) {
        return true;
    }
    double tolerance = 0.00001 * std::fabs(p_a);
    if (tolerance < 0.00001) {
        tolerance = 0.00001;
    }
    return std::fabs(p_a - p_b) < tolerance;
}

// Only INT and REAL count. BOOL, NIL and numeric strings are refused, even though a Variant could
// be converted from them.
bool is_number(const Variant &p_value) {
    return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

// Truncating remainder that never traps: a zero divisor gives 0, the lowest int by -1 gives 0 (the
// exact remainder).
int64_t safe_rem(int64_t p_a, int64_t p_b) {
    // Any value divided by -1 leaves remainder 0, so this shortcut covers the overflowing case
    // without testing p_a for the lowest int.
    if (p_b == 0 || p_b == -1) {
        return 0;
    }
    return p_a % p_b;
}

// Only fills in the error record; it does not end the call, so the caller must return or break
// itself. p_arg is the zero-based input index.
void fail_argument(Variant::CallError &r_error, int p_arg, Variant::Type p_expected) {
    r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
    r_error.argument = p_arg;
    r_error.expected = p_expected;
}

} // namespace

// An out-of-range value logs an error and gives an empty string.
String VisualScriptBuiltinFunc::get_func_name(BuiltinFunc p_func) {
    ERR_FAIL_INDEX_V(p_func, FUNC_MAX, String());
    return func_table[p_func].name;
}

const char *VisualScriptBuiltinFunc::get_func_registry_name(BuiltinFunc p_func) {
    ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
    return func_table[p_func].registry_name;
}

// Unlike the two name getters, an out-of-range value gives 0 here without logging an error.
int VisualScriptBuiltinFunc::get_func_argument_count(BuiltinFunc p_func) {
    if (p_func < 0 || p_func >= FUNC_MAX) {
        return 0;
    }
    return func_table[p_func].argument_count;
}

// Indexes the table without a range check, as do the other port queries. This relies on set_func
// and create, which store a value in func only after checking it.
bool VisualScriptBuiltinFunc::has_input_sequence_port() const {
    return func_table[func].sequenced;
}

int VisualScriptBuiltinFunc::get_output_value_port_count() const {
    return func_table[func].output_count;
}

// p_idx is checked against the row's own count rather than the array size, so the unused,
// zero-filled entries are never handed out as ports.
PropertyInfo VisualScriptBuiltinFunc::get_input_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, func_table[func].argument_count, PropertyInfo());
    const PortSpec &port = func_table[func].inputs[p_idx];
    return PropertyInfo(port.type, port.name);
}

PropertyInfo VisualScriptBuiltinFunc::get_output_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, func_table[func].output_count, PropertyInfo());
    const PortSpec &port = func_table[func].outputs[p_idx];
    return PropertyInfo(port.type, port.name);
}

// A bad value is rejected before anything changes. The notification must follow the assignment,
// because the port queries read func, and anyone re-reading the ports on that signal has to get
// the new row.
void VisualScriptBuiltinFunc::set_func(BuiltinFunc p_which) {
    ERR_FAIL_INDEX(p_which, FUNC_MAX);
    func = p_which;
    ports_changed_notify();
}

// Computes one function. The caller must supply as many inputs as the row's argument_count, since
// no count is checked, and must set r_error to CALL_OK beforehand, since success never writes it.
// On a failed type check the call returns with r_error filled in and r_return untouched. Functions
// without outputs, and an out-of-range p_func, also leave r_return as it was.
void VisualScriptBuiltinFunc::exec_func(BuiltinFunc p_func, const Variant **p_inputs, Variant *r_return,
                                        Variant::CallError &r_error, String &r_error_str) {
    if (p_func < 0 || p_func >= FUNC_MAX) {
        return;
    }
    // Numeric checks of the inputs the function reads as numbers.
#define VS_NUMERIC(m_idx)                                                                                              \
    if (!is_number(*p_inputs[m_idx])) {                                                                                \
        fail_argument(r_error, m_idx, Variant::REAL);                                                                  \
        return;                                                                                                        \
    }
// Demands exactly this type, with no conversion. Like the numeric check, it expands to a bare if
// that returns from the whole of exec_func, so it must not be placed directly before an else.
#define VS_TYPE(m_idx, m_type)                                                                                         \
    if (p_inputs[m_idx]->get_type() != m_type) {                                                                       \
        fail_argument(r_error, m_idx, m_type);                                                                         \
        return;                                                                                                        \
    }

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
        case MATH_EXP: {
            VS_NUMERIC(0);
            const double s = *p_inputs[0];
            double r = 0;
            // The default branch stands for MATH_EXP, the only outer label not named here. A label
            // added to the outer list without its own case below would silently compute exp.
            // Arguments outside a function's domain are not errors: sqrt(-1) simply yields NaN.
            switch (p_func) {
                case MATH_SIN: r = std::sin(s); break;
                case MATH_COS: r = std::cos(s); break;
                case MATH_TAN: r = std::tan(s); break;
                case MATH_SINH: r = std::sinh(s); break;
                case MATH_COSH: r = std::cosh(s); break;
                case MATH_TANH: r = std::tanh(s); break;
                case MATH_ASIN: r = std::asin(s); break;
                case MATH_ACOS: r = std::acos(s); break;
                case MATH_ATAN: r = std::atan(s); break;
                case MATH_SQRT: r = std::sqrt(s); break;
                case MATH_FLOOR: r = std::floor(s); break;
                case MATH_CEIL: r = std::ceil(s); break;
                case MATH_ROUND: r = std::round(s); break;
                case MATH_LOG: r = std::log(s); break;
                default: r = std::exp(s); break;
            }
            *r_return = r;
        } break;
        case MATH_ATAN2: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            *r_return = std::atan2(double(*p_inputs[0]), double(*p_inputs[1]));
        } break;
        case MATH_FMOD: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            *r_return = std::fmod(double(*p_inputs[0]), double(*p_inputs[1]));
        } break;
        case MATH_FPOSMOD: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            const double b = *p_inputs[1];
            double r = std::fmod(double(*p_inputs[0]), b);
            // fmod keeps the sign of the dividend, so the divisor is added when the signs differ
            // and the result takes the divisor's sign. For -1.5 and 5, fmod gives -1.5 and the
            // result is 3.5. The + 0.0 afterwards turns a negative zero, as from -6 and 3, into
            // plain zero.
            if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
                r += b;
            }
            *r_return = r + 0.0;
        } break;
        case MATH_ABS:
        case MATH_SIGN: {
            // INT input is handled apart so that it stays exact and the result stays INT, which is
            // why the output port has no fixed type.
            if (p_inputs[0]->get_type() == Variant::INT) {
                const int64_t i = *p_inputs[0];
                if (p_func == MATH_ABS) {
                    // The smallest int has no positive counterpart and comes back unchanged.
                    *r_return = i < 0 ? int64_t(0 - uint64_t(i)) : i;
                } else {
                    *r_return = int64_t(i < 0 ? -1 : (i > 0 ? 1 : 0));
                }
            } else if (p_inputs[0]->get_type() == Variant::REAL) {
                // Real input is narrowed to float before use, so abs of 16777217.0 comes back as
                // 16777216.0. For sign, NaN fails both comparisons and gives 0.0.
                const float f = *p_inputs[0];
                if (p_func == MATH_ABS) {
                    *r_return = double(std::fabs(f));
                } else {
                    *r_return = f < 0 ? -1.0 : (f > 0 ? 1.0 : 0.0);
                }
            } else {
                fail_argument(r_error, 0, Variant::REAL);
            }
        } break;
        case MATH_POW: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            *r_return = std::pow(double(*p_inputs[0]), double(*p_inputs[1]));
        } break;
        case MATH_ISNAN: {
            VS_NUMERIC(0);
            *r_return = bool(std::isnan(double(*p_inputs[0])));
        } break;
        // Infinity is the only value whose magnitude exceeds the largest finite double. NaN
        // compares false and so is not reported as infinite.
        case MATH_ISINF: {
            VS_NUMERIC(0);
            *r_return = std::fabs(double(*p_inputs[0])) > std::numeric_limits<double>::max();
        } break;
        case MATH_EASE: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            *r_return = Math::ease(*p_inputs[0], *p_inputs[1]);
        } break;
        case MATH_DECIMALS: {
            VS_NUMERIC(0);
            *r_return = int64_t(Math::step_decimals(*p_inputs[0]));
        } break;
        case MATH_STEPIFY: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            *r_return = Math::stepify(*p_inputs[0], *p_inputs[1]);
        } break;
        // These share the three numeric checks and read a, b and c in port order. The role of c
        // differs: it is the blend factor for MATH_LERP and MATH_LERP_ANGLE, the largest move for
        // MATH_MOVE_TOWARD, and the position to locate between a and b for MATH_INVERSE_LERP and
        // MATH_SMOOTHSTEP, despite the port being named "weight". So inverse_lerp of 10, 20 and
        // 12.5 gives 0.25.
        case MATH_LERP:
        case MATH_INVERSE_LERP:
        case MATH_MOVE_TOWARD:
        case MATH_DECTIME:
        case MATH_SMOOTHSTEP:
        case MATH_LERP_ANGLE: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            VS_NUMERIC(2);
            const double a = *p_inputs[0];
            const double b = *p_inputs[1];
            const double c = *p_inputs[2];
            switch (p_func) {
                case MATH_LERP: *r_return = a + (b - a) * c; break;
                case MATH_INVERSE_LERP: *r_return = (c - a) / (b - a); break;
                // Lands exactly on b once it is within c, so it cannot overshoot. From 10 towards
                // 4 with c = 2.5 the result is 7.5; from 5 towards 4 it is 4.
                case MATH_MOVE_TOWARD: *r_return = std::fabs(b - a) <= c ? b : a + c * (b - a < 0 ? -1.0 : 1.0); break;
                case MATH_DECTIME: *r_return = Math::dectime(a, b, c); break;
                case MATH_SMOOTHSTEP: {
                    // Nearly equal edges would make the division below blow up, so the first edge
                    // is returned instead. The break leaves only the inner switch.
                    if (is_equal_approx_d(a, b)) {
                        *r_return = a;
                        break;
                    }
                    // Position of c between the edges, clamped to 0..1 and then eased by s * s *
                    // (3 - 2 * s). With edges 0 and 10 and c = 2.5, s is 0.25 and the result
                    // 0.15625.
                    double s = (c - a) / (b - a);
                    s = s < 0 ? 0 : (s > 1 ? 1 : s);
                    *r_return = s * s * (3.0 - 2.0 * s);
                } break;
                // Reached only for MATH_LERP_ANGLE. The expression fmod(2d, TAU) - d turns the
                // difference d into the shorter way round. From 0 to 3/2 PI, d is about 4.712, 2d
                // reduces to about 3.142, and the difference becomes about -1.571, a quarter turn
                // backwards. The result is not wrapped back into one turn.
                default: {
                    const double d = std::fmod(b - a, TAU);
                    *r_return = a + (std::fmod(2.0 * d, TAU) - d) * c;
                } break;
            }
        } break;
        case MATH_RANGE_LERP: {
            // The check returns from exec_func, not just from the loop, so the first non-numeric
            // input is the one reported.
            for (int i = 0; i < 5; i++) {
                VS_NUMERIC(i);
            }
            // The value's relative position in the input range is carried over to the output range
            // without clamping: 5 in 0..10 mapped to 100..200 gives 150. Equal istart and istop
            // divide by zero and give infinity or NaN, not an error.
            const double value = *p_inputs[0], istart = *p_inputs[1], istop = *p_inputs[2];
            const double ostart = *p_inputs[3], ostop = *p_inputs[4];
            *r_return = (value - istart) / (istop - istart) * (ostop - ostart) + ostart;
        } break;
        case MATH_RANDOMIZE: {
            Math::randomize();
        } break;
        case MATH_RAND: {
            *r_return = int64_t(Math::rand());
        } break;
        // The factor is 2 to the power -32. The integer is rounded to float first, so 4294967295
        // becomes 4294967296 and yields exactly 1.0; the upper end is therefore included.
        case MATH_RANDF: {
            *r_return = double(float(Math::rand()) * (1.0f / 4294967296.0f));
        } break;
        case MATH_RANDOM: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            *r_return = Math::random(*p_inputs[0], *p_inputs[1]);
        } break;
        case MATH_SEED: {
            VS_NUMERIC(0);
            Math::seed(p_inputs[0]->operator uint64_t());
        } break;
        // rand_from_seed receives the seed by address and advances it, so the seed must be read
        // for the reply only after that call. Both numbers are returned as one array, random
        // number first; the node instance's step spreads them over the two output ports. Narrowing
        // to int32_t means the random number can be negative.
        case MATH_RANDSEED: {
            VS_NUMERIC(0);
            uint64_t seed = p_inputs[0]->operator uint64_t();
            const int32_t rnd = int32_t(Math::rand_from_seed(&seed));
            Array reply;
            (void)reply.push_back(int64_t(rnd));
            (void)reply.push_back(int64_t(seed));
            *r_return = reply;
        } break;
        case MATH_DEG2RAD: {
            VS_NUMERIC(0);
            *r_return = (double(*p_inputs[0]) * PI) / 180.0;
        } break;
        case MATH_RAD2DEG: {
            VS_NUMERIC(0);
            *r_return = (double(*p_inputs[0]) * 180.0) / PI;
        } break;
        // The factor is 20 / ln(10), which turns a natural logarithm into decibels: an input of 10
        // gives 2.302585 * 8.685890 = 20. Zero gives minus infinity and a negative input NaN.
        case MATH_LINEAR2DB: {
            VS_NUMERIC(0);
            *r_return = std::log(double(*p_inputs[0])) * 8.685889638065037;
        } break;
        // Inverse of the conversion above, with ln(10) / 20 as the factor: 20 gives exp(2.302585),
        // about 10.
        case MATH_DB2LINEAR: {
            VS_NUMERIC(0);
            *r_return = std::exp(double(*p_inputs[0]) * 0.11512925464970228);
        } break;
        case MATH_POLAR2CARTESIAN: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            const double r = *p_inputs[0], th = *p_inputs[1];
            *r_return = Vector2(r * std::cos(th), r * std::sin(th));
        } break;
        // The result packs the length into x and the angle in radians into y, the same order in
        // which the opposite conversion takes its inputs.
        case MATH_CARTESIAN2POLAR: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            const double x = *p_inputs[0], y = *p_inputs[1];
            *r_return = Vector2(std::sqrt(x * x + y * y), std::atan2(y, x));
        } break;
        case MATH_WRAP: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            VS_NUMERIC(2);
            const int64_t value = *p_inputs[0], min = *p_inputs[1], max = *p_inputs[2];
            // Wrapping arithmetic: the differences of far-apart ints must not overflow.
            const int64_t range = int64_t(uint64_t(max) - uint64_t(min));
            // An empty range has a single possible answer, and the remainder below would have no
            // valid divisor.
            if (range == 0) {
                *r_return = min;
            } else {
                const int64_t offset = int64_t(uint64_t(value) - uint64_t(min));
                // The first remainder may be negative, so the range is added and the remainder
                // taken again. For value -1 in 0..3 the offset is -1, the first remainder -1, plus
                // 3 is 2, and the result is 2. The upper bound is excluded: value 3 wraps to 0.
                const int64_t wrapped = safe_rem(int64_t(uint64_t(safe_rem(offset, range)) + uint64_t(range)), range);
                *r_return = int64_t(uint64_t(min) + uint64_t(wrapped));
            }
        } break;
        case MATH_WRAPF: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            VS_NUMERIC(2);
            const double value = *p_inputs[0], min = *p_inputs[1], max = *p_inputs[2];
            const double range = max - min;
            // Subtracts whole ranges until the value lies in min..max: 7.5 in 0..5 gives 7.5 - 5 *
            // 1 = 2.5. A practically empty range gives min without dividing. Rounding can still
            // leave a result at the upper bound, so the next step folds anything approximately
            // equal to max back to min.
            const double r = is_zero_approx_d(range) ? min : value - range * std::floor((value - min) / range);
            *r_return = is_equal_approx_d(r, max) ? min : r;
        } break;
        case LOGIC_MAX:
        case LOGIC_MIN: {
            // Two INTs are compared as 64-bit integers and the result stays INT. Any other numeric
            // mix goes through float and returns REAL, so max of 2 and 1.5 is 2.0, and large
            // integers lose precision there.
            if (p_inputs[0]->get_type() == Variant::INT && p_inputs[1]->get_type() == Variant::INT) {
                const int64_t a = *p_inputs[0], b = *p_inputs[1];
                *r_return = p_func == LOGIC_MAX ? (a < b ? b : a) : (b < a ? b : a);
            } else {
                VS_NUMERIC(0);
                VS_NUMERIC(1);
                const float a = *p_inputs[0], b = *p_inputs[1];
                *r_return = double(p_func == LOGIC_MAX ? (a > b ? a : b) : (a < b ? a : b));
            }
        } break;
        case LOGIC_CLAMP: {
            // All three inputs must be INT for the exact integer path; a single REAL moves the
            // whole comparison to float. In both paths the lower bound is tested first, so min
            // wins if the bounds are given in reverse.
            if (p_inputs[0]->get_type() == Variant::INT && p_inputs[1]->get_type() == Variant::INT &&
                p_inputs[2]->get_type() == Variant::INT) {
                const int64_t value = *p_inputs[0], min = *p_inputs[1], max = *p_inputs[2];
                *r_return = value < min ? min : (max < value ? max : value);
            } else {
                VS_NUMERIC(0);
                VS_NUMERIC(1);
                VS_NUMERIC(2);
                const float value = *p_inputs[0], min = *p_inputs[1], max = *p_inputs[2];
                *r_return = double(min > value ? min : (max < value ? max : value));
            }
        } break;
        case LOGIC_NEAREST_PO2: {
            VS_NUMERIC(0);
            // Only the low 32 bits of the input take part.
            uint32_t v = uint32_t(uint64_t(p_inputs[0]->operator int64_t()));
            if (v == 0) {
                *r_return = int64_t(0);
                break;
            }
            // Stepping down first keeps exact powers of two unchanged. The shifts then copy the
            // highest set bit into every lower position, and adding one reaches the next power.
            // For 5: 4 is binary 100, filled to 111, plus one is 8; for 8: 7 is already filled and
            // gives 8. Inputs above 2147483648 wrap round to 0.
            v--;
            v |= v >> 1;
            v |= v >> 2;
            v |= v >> 4;
            v |= v >> 8;
            v |= v >> 16;
            v++;
            *r_return = int64_t(v);
        } break;
        case OBJ_WEAKREF: {
            VS_TYPE(0, Variant::OBJECT);
            Object *obj = *p_inputs[0];
            // A null object is not an error: r_return is left as the caller passed it.
            if (!obj) {
                break;
            }
            Ref<WeakRef> wref;
            wref.instance();
            wref->set_obj(obj);
            *r_return = Variant(wref.ptr());
        } break;
        case FUNC_FUNCREF: {
            VS_TYPE(0, Variant::OBJECT);
            // The function name may also come as a NODE_PATH, which an exact STRING check would
            // refuse.
            if (p_inputs[1]->get_type() != Variant::STRING && p_inputs[1]->get_type() != Variant::NODE_PATH) {
                fail_argument(r_error, 1, Variant::STRING);
                return;
            }
            Ref<FuncRef> fref;
            fref.instance();
            fref->set_instance(*p_inputs[0]);
            fref->set_function(*p_inputs[1]);
            *r_return = Variant(fref.ptr());
        } break;
        case TYPE_CONVERT: {
            VS_NUMERIC(1);
            const int type = *p_inputs[1];
            // Must come before the cast to Variant::Type, which would otherwise carry an
            // out-of-range value into construct. Only the first input is then passed on as the
            // constructor argument, and construct reports its own failures through r_error.
            if (type < 0 || type >= Variant::VARIANT_MAX) {
                r_error_str = RTR("Invalid type argument to convert(), use TYPE_* constants.");
                fail_argument(r_error, 0, Variant::INT);
                return;
            }
            *r_return = Variant::construct(Variant::Type(type), p_inputs, 1, r_error);
        } break;
        case TYPE_OF: {
            *r_return = int64_t(p_inputs[0]->get_type());
        } break;
        case TYPE_EXISTS: {
            *r_return = ClassDB::class_exists(*p_inputs[0]);
        } break;
        case TEXT_CHAR: {
            // Code 0 gives an empty string rather than a string holding a null character.
            const unsigned int code = *p_inputs[0];
            *r_return = code == 0 ? String() : String::chr(CharType(code));
        } break;
        case TEXT_STR: {
            *r_return = String(*p_inputs[0]);
        } break;
        case TEXT_PRINT: {
            print_line(String(*p_inputs[0]));
        } break;
        case TEXT_PRINTERR: {
            print_error(String(*p_inputs[0]));
        } break;
        case TEXT_PRINTRAW: {
            // The text is passed as an argument to "%s", so percent signs in it are printed as
            // they are and not read as format directives.
            OS::get_singleton()->print("%s", String(*p_inputs[0]).utf8().get_data());
        } break;
        case VAR_TO_STR: {
            String text;
            (void)VariantWriter::write_to_string(*p_inputs[0], text);
            *r_return = text;
        } break;
        case STR_TO_VAR: {
            VS_TYPE(0, Variant::STRING);
            VariantParser::StreamString stream(*p_inputs[0]);
            String error_text;
            int line = 1;
            Variant value;
            // On failure the message, with the line the parser reached, goes into r_return as a
            // string and r_error_str is left alone. A caller must therefore check r_error before
            // using the result, as a successful parse can also yield a string.
            if (VariantParser::parse(&stream, value, error_text, line) != OK) {
                fail_argument(r_error, 0, Variant::STRING);
                *r_return = "Parse error at line " + itos(line) + ": " + error_text;
                return;
            }
            *r_return = value;
        } break;
        case VAR_TO_BYTES: {
            VS_TYPE(1, Variant::BOOL);
            const bool full_objects = *p_inputs[1];
            int len = 0;
            // First of two passes: with a null buffer encode_variant writes nothing and only
            // reports the needed size in len. The second pass below must use the same full_objects
            // value, or the size would not match the data.
            if (encode_variant(*p_inputs[0], nullptr, len, full_objects) != OK) {
                r_error_str = "Unexpected error encoding variable to bytes, likely unserializable type found (Object "
                              "or RID).";
                fail_argument(r_error, 0, Variant::NIL);
                return;
            }
            PoolByteArray bytes;
            if (bytes.resize(len) != OK) {
                fail_argument(r_error, 0, Variant::NIL);
                return;
            }
            {
                // The inner block limits the life of the write access, so it is released before
                // the array is stored in the result.
                PoolByteArray::Write w = bytes.write();
                if (encode_variant(*p_inputs[0], w.ptr(), len, full_objects) != OK) {
                    fail_argument(r_error, 0, Variant::NIL);
                    return;
                }
            }
            *r_return = bytes;
        } break;
        case BYTES_TO_VAR: {
            VS_TYPE(0, Variant::POOL_BYTE_ARRAY);
            VS_TYPE(1, Variant::BOOL);
            const PoolByteArray bytes = *p_inputs[0];
            const bool allow_objects = *p_inputs[1];
            Variant value;
            Error err = ERR_INVALID_DATA;
            {
                // Read access is held only while decoding; the error is examined after it has been
                // released. allow_objects decides whether encoded objects are accepted.
                PoolByteArray::Read r = bytes.read();
                err = decode_variant(value, r.ptr(), bytes.size(), nullptr, allow_objects);
            }
            if (err != OK) {
                r_error_str = RTR("Not enough bytes for decoding bytes, or invalid format.");
                fail_argument(r_error, 0, Variant::POOL_BYTE_ARRAY);
                return;
            }
            *r_return = value;
        } break;
        case COLORN: {
            VS_NUMERIC(1);
            Color color = Color::named(*p_inputs[0]);
            // The alpha input replaces whatever alpha the named colour came with.
            color.a = *p_inputs[1];
            *r_return = color;
        } break;
        case MATH_POSMOD: {
            VS_NUMERIC(0);
            VS_NUMERIC(1);
            const int64_t a = *p_inputs[0], b = *p_inputs[1];
            if (b == 0) {
                // No remainder exists: refuse the divisor instead of trapping.
                fail_argument(r_error, 1, Variant::INT);
                return;
            }
            // The remainder follows the sign of a, so it is shifted by b when the signs differ, as
            // in the float version: -7 and 3 leave -1, giving 2, while 7 and -3 leave 1, giving
            // -2. Real inputs are accepted but converted to integers first.
            int64_t r = safe_rem(a, b);
            if ((r < 0 && b > 0) || (r > 0 && b < 0)) {
                r += b;
            }
            *r_return = r;
        } break;
        case TEXT_ORD: {
            VS_TYPE(0, Variant::STRING);
            const String text = *p_inputs[0];
            // Both an empty string and a longer one are refused, so the index below is valid. As
            // with parse errors, the explanation is returned in r_return and not in r_error_str.
            if (text.length() != 1) {
                fail_argument(r_error, 0, Variant::STRING);
                *r_return = "Expected a string of length 1 (a character).";
                return;
            }
            *r_return = int64_t(text[0]);
        } break;
        // The range check at the top keeps this value out. Since the switch has no default label,
        // compilers that warn about unhandled enum values can point out a function added without a
        // case.
        case FUNC_MAX:
            break;
    }
#undef VS_NUMERIC
#undef VS_TYPE
}

// Sets func directly, without the change notification that set_func sends. An out-of-range value
// still yields a usable node, which keeps its initial function.
Ref<VisualScriptBuiltinFunc> VisualScriptBuiltinFunc::create(BuiltinFunc p_func) {
    Ref<VisualScriptBuiltinFunc> node;
    node.instance();
    if (p_func >= 0 && p_func < FUNC_MAX) {
        node->func = p_func;
    }
    return node;
}

// -- Node instance -------------------------------------------------------------------------------

namespace {

// Runtime counterpart of the node. It holds copies of the function and output count, so later
// changes to the node do not reach an instance already made.
class VisualScriptNodeInstanceBuiltinFunc : public VisualScriptNodeInstance {
public:
    VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::MATH_SIN;
    int outputs = 0; // value outputs of the node when this runtime was made

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // Sequenced functions have no output slot; a result they never write goes nowhere.
        Variant unused;
        Variant *result = outputs > 0 ? p_outputs[0] : &unused;
        VisualScriptBuiltinFunc::exec_func(func, p_inputs, result, r_error, r_error_str);
        // Requires CALL_OK because a failed call leaves the output slot with whatever it held
        // before, which could be an array from an earlier run.
        if (func == VisualScriptBuiltinFunc::MATH_RANDSEED && r_error.error == Variant::CallError::CALL_OK &&
            result->get_type() == Variant::ARRAY) {
            // The pair goes out on the two declared ports: the random number, then the new seed.
            const Array pair = *result;
            // result and p_outputs[0] are the same Variant here, so the next assignment overwrites
            // the array. The local pair keeps its contents alive for the second port.
            if (pair.size() == 2) {
                *p_outputs[0] = pair[0];
                if (outputs > 1) {
                    *p_outputs[1] = pair[1];
                }
            }
        }
        return 0;
    }
};

} // namespace

// Both fields must be filled in before the instance is stepped, as their initial values describe a
// node without outputs. The object is allocated with memnew and handed to the caller.
VisualScriptNodeInstance *VisualScriptBuiltinFunc::create_instance(VisualScriptInstance *p_instance) {
    (void)p_instance;
    VisualScriptNodeInstanceBuiltinFunc *instance = memnew(VisualScriptNodeInstanceBuiltinFunc);
    instance->func = func;
    instance->outputs = get_output_value_port_count();
    return instance;
}

void VisualScriptBuiltinFunc::_bind_methods() {
    ClassDB::bind_method("set_func", &VisualScriptBuiltinFunc::set_func);
    ClassDB::bind_method("get_func", &VisualScriptBuiltinFunc::get_func);

    // An enum hint takes comma-separated labels and numbers them from 0, so joining the names in
    // table order makes each label's position equal its BuiltinFunc value.
    String names;
    for (int i = 0; i < FUNC_MAX; i++) {
        names += (i ? "," : "") + String(func_table[i].name);
    }
    const StringName node = "VisualScriptBuiltinFunc";
    ClassDB::add_property(node, PropertyInfo(Variant::INT, "function", PROPERTY_HINT_ENUM, names), "set_func",
                          "get_func");

    // Script-visible constant names, bound below to their position in this list. An entry out of
    // place would bind a name to the wrong function without any compile error, and a missing one
    // would leave a null pointer at the end.
    static const char *const constant_names[FUNC_MAX] = {
        "MATH_SIN", "MATH_COS", "MATH_TAN", "MATH_SINH", "MATH_COSH", "MATH_TANH", "MATH_ASIN", "MATH_ACOS",
        "MATH_ATAN", "MATH_ATAN2", "MATH_SQRT", "MATH_FMOD", "MATH_FPOSMOD", "MATH_FLOOR", "MATH_CEIL",
        "MATH_ROUND", "MATH_ABS", "MATH_SIGN", "MATH_POW", "MATH_LOG", "MATH_EXP", "MATH_ISNAN", "MATH_ISINF",
        "MATH_EASE", "MATH_DECIMALS", "MATH_STEPIFY", "MATH_LERP", "MATH_INVERSE_LERP", "MATH_RANGE_LERP",
        "MATH_MOVE_TOWARD", "MATH_DECTIME", "MATH_RANDOMIZE", "MATH_RAND", "MATH_RANDF", "MATH_RANDOM",
        "MATH_SEED", "MATH_RANDSEED", "MATH_DEG2RAD", "MATH_RAD2DEG", "MATH_LINEAR2DB", "MATH_DB2LINEAR",
        "MATH_POLAR2CARTESIAN", "MATH_CARTESIAN2POLAR", "MATH_WRAP", "MATH_WRAPF", "LOGIC_MAX", "LOGIC_MIN",
        "LOGIC_CLAMP", "LOGIC_NEAREST_PO2", "OBJ_WEAKREF", "FUNC_FUNCREF", "TYPE_CONVERT", "TYPE_OF",
        "TYPE_EXISTS", "TEXT_CHAR", "TEXT_STR", "TEXT_PRINT", "TEXT_PRINTERR", "TEXT_PRINTRAW", "VAR_TO_STR",
        "STR_TO_VAR", "VAR_TO_BYTES", "BYTES_TO_VAR", "COLORN", "MATH_SMOOTHSTEP", "MATH_POSMOD",
        "MATH_LERP_ANGLE", "TEXT_ORD",
    };
    for (int i = 0; i < FUNC_MAX; i++) {
        ClassDB::bind_integer_constant(node, StringName(), constant_names[i], i);
    }
    ClassDB::bind_integer_constant(node, StringName(), "FUNC_MAX", FUNC_MAX);
}

// -- Node registry entries -----------------------------------------------------------------------

template <VisualScriptBuiltinFunc::BuiltinFunc F> static Ref<VisualScriptNode> _create_builtin_func_node(const String &p_name) {
    (void)p_name;
    // The function to create is fixed by the template argument, so each instantiation is a
    // separate plain function and the name passed in is not needed.
    return VisualScriptBuiltinFunc::create(F);
}

// Carries a list of integers in its type only, so that a function template can deduce them as a
// parameter pack.
template <int... I> struct BuiltinFuncIndices {};
// Builds the indices 0 to N - 1 by recursion, each step putting N - 1 in front: 3 becomes <2, 2>,
// then <1, 1, 2>, then <0, 0, 1, 2>, where the specialisation for 0 ends it with the list 0, 1, 2.
// The depth grows with the number of functions.
template <int N, int... I> struct MakeBuiltinFuncIndices : MakeBuiltinFuncIndices<N - 1, N - 1, I...> {};
template <int... I> struct MakeBuiltinFuncIndices<0, I...> {
    using type = BuiltinFuncIndices<I...>;
};

// Expands to one registration per index. A braced list is evaluated from left to right, so the
// functions are added in enum order; the trailing 0 only gives each element the int value the list
// needs. The indices must be compile-time constants because each also selects a creator
// instantiation.
template <int... I> static void _register_builtin_funcs(VisualScriptLanguage *p_language, BuiltinFuncIndices<I...>) {
    (void)std::initializer_list<int>{
        (p_language->add_register_func(String("functions/built_in/") + func_table[I].registry_name,
                                       _create_builtin_func_node<VisualScriptBuiltinFunc::BuiltinFunc(I)>),
         0)...};
}

// Must run after the language singleton has been created. Without it an error is logged and no
// function is registered.
void register_visual_script_builtin_func_node() {
    VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    _register_builtin_funcs(language, MakeBuiltinFuncIndices<VisualScriptBuiltinFunc::FUNC_MAX>::type());
}
