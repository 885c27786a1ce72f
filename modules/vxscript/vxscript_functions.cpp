#include "modules/vxscript/vxscript_functions.h"

#include "core/error/error_macros.h"

namespace {

// Argument and result kinds of the signature table. ANY is Nil with the nil-is-variant bit (any
// value); NONE as a result is Nil without it (no value).
enum Kind : uint8_t { NONE, ANY, NIL_ARG, BOOL, INT, REAL, STRING, VECTOR2, COLOR, OBJECT, DICTIONARY, ARRAY, BYTES, END };

enum DefaultKind : uint8_t { NO_DEFAULT, DEFAULT_FALSE, DEFAULT_255, DEFAULT_ONE };

struct FunctionEntry {
    const char *name;
    Kind args[6]; // ended by END
    Kind result;
    const char *result_class; // class name of an Object result, or null
    DefaultKind default_value; // one default for the last argument, if any
    bool vararg;
};

#define E END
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

PropertyInfo property_of(Kind p_kind) {
    PropertyInfo info;
    switch (p_kind) {
        case ANY:
            info.usage = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT;
            break;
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

const char *VXScriptFunctions::get_func_name(Function p_func) {
    ERR_FAIL_INDEX_V(p_func, FUNC_MAX, "");
    return function_table[p_func].name;
}

MethodInfo VXScriptFunctions::get_info(Function p_func) {
    MethodInfo mi;
    mi.return_val.usage = PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT;
    if ((unsigned)p_func >= (unsigned)FUNC_MAX) {
        ERR_FAIL_V_MSG(mi, "Trying to get info of invalid builtin method.");
    }
    const FunctionEntry &entry = function_table[p_func];
    mi.name = entry.name;
    mi.return_val = property_of(entry.result);
    if (entry.result_class) {
        mi.return_val.class_name = entry.result_class;
    }
    for (int i = 0; entry.args[i] != END; i++) {
        mi.arguments.push_back(property_of(entry.args[i]));
    }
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

void VXScriptFunctions::get_public_functions(List<MethodInfo> *p_functions) {
    for (int i = 0; i < FUNC_MAX; i++) {
        p_functions->push_back(get_info(Function(i)));
    }

    MethodInfo preload("preload", PropertyInfo(Variant::STRING, "path"));
    preload.return_val.type = Variant::OBJECT;
    preload.return_val.hint = PROPERTY_HINT_RESOURCE_TYPE;
    preload.return_val.hint_string = "Resource";
    p_functions->push_back(preload);

    MethodInfo yield("yield", PropertyInfo(Variant::OBJECT, "object"), PropertyInfo(Variant::STRING, "signal"));
    yield.default_arguments.push_back(Variant());
    yield.default_arguments.push_back(String());
    yield.return_val.type = Variant::OBJECT;
    yield.return_val.hint = PROPERTY_HINT_RESOURCE_TYPE;
    yield.return_val.hint_string = "VXScriptFunctionState";
    p_functions->push_back(yield);

    MethodInfo assert_info("assert", PropertyInfo(Variant::BOOL, "condition"), PropertyInfo(Variant::STRING, "message"));
    assert_info.default_arguments.push_back(String());
    p_functions->push_back(assert_info);
}
