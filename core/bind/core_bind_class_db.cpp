// The script-facing class database. Part of the core_bind family.

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "core/object/method_bind.h"

// Exposes the engine's class registry to scripts, by forwarding queries to the static ClassDB
// functions and repackaging their answers as script types. Name lists go through one shared
// conversion into PoolStringArray, while signal and property descriptions become Arrays of
// Dictionaries. The methods here keep no state of their own between calls; the registry holds the
// data. Scripts reach them under the names registered in the binding function at the end, several
// of which differ from the C++ names. The singleton pointer starts null, so it must be assigned
// before use.
_ClassDB *_ClassDB::singleton = nullptr;

namespace {

// A template because the registry fills lists of StringName for classes and enums but of String
// for integer constants. List order is kept, duplicates are not removed, and an empty list gives
// an empty array.
template <class T> PoolStringArray _to_pool(const List<T> &p_list) {
    PoolStringArray names;
    for (const typename List<T>::Element *E = p_list.front(); E; E = E->next()) {
        names.push_back(String(E->get()));
    }
    return names;
}

} // namespace

PoolStringArray _ClassDB::get_class_list() const {
    List<StringName> classes;
    // The ClassDB:: qualifier matters throughout: the wrappers share names with the registry
    // functions, so an unqualified class_exists(p_class), for instance, would resolve to the
    // wrapper and call itself.
    ClassDB::get_class_list(&classes);
    return _to_pool(classes);
}

PoolStringArray _ClassDB::get_inheriters_from_class(const StringName &p_class) const {
    List<StringName> classes;
    ClassDB::get_inheriters_from_class(p_class, &classes);
    return _to_pool(classes);
}

StringName _ClassDB::get_parent_class(const StringName &p_class) const {
    return ClassDB::get_parent_class(p_class);
}

bool _ClassDB::class_exists(const StringName &p_class) const {
    return ClassDB::class_exists(p_class);
}

bool _ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) const {
    return ClassDB::is_parent_class(p_class, p_inherits);
}

bool _ClassDB::can_instance(const StringName &p_class) const {
    return ClassDB::can_instance(p_class);
}

Variant _ClassDB::instance(const StringName &p_class) const {
    Object *object = ClassDB::instance(p_class);
    // A failed creation is returned as nil instead of wrapping a null pointer, so scripts can test
    // the result directly.
    if (!object) {
        return Variant();
    }
    // A new Reference is held by the value from here; a plain object is the caller's to free.
    return Variant(object);
}

bool _ClassDB::has_signal(StringName p_class, StringName p_signal) const {
    return ClassDB::has_signal(p_class, p_signal);
}

// The out-parameter is used only when the lookup succeeds, and is then converted to a Dictionary
// by the return. An unknown signal gives an empty Dictionary, which callers can tell apart by
// checking for emptiness.
Dictionary _ClassDB::get_signal(StringName p_class, StringName p_signal) const {
    MethodInfo signal;
    if (ClassDB::get_signal(p_class, p_signal, &signal)) {
        return signal;
    }
    return Dictionary();
}

Array _ClassDB::get_signal_list(StringName p_class, bool p_no_inheritance) const {
    List<MethodInfo> signals;
    ClassDB::get_signal_list(p_class, &signals, p_no_inheritance);
    Array ret;
    for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
        // If an append fails, the macro reports an error and the partial result is dropped for an
        // empty array, so callers never receive a truncated list. An empty result can therefore
        // also mean that the class has no signals.
        ERR_FAIL_COND_V(ret.push_back(E->get().operator Dictionary()) != OK, Array());
    }
    return ret;
}

Array _ClassDB::get_property_list(StringName p_class, bool p_no_inheritance) const {
    List<PropertyInfo> properties;
    ClassDB::get_property_list(p_class, &properties, p_no_inheritance);
    Array ret;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(ret.push_back(E->get().operator Dictionary()) != OK, Array());
    }
    return ret;
}

Variant _ClassDB::get_property(Object *p_object, const StringName &p_property) const {
    // Starts as nil, so that is what the caller gets when the lookup writes nothing. A property
    // whose value is nil looks the same.
    Variant ret;
    ClassDB::get_property(p_object, p_property, ret);
    return ret;
}

// Two separate outcomes are folded into one Error. A false return from the registry becomes
// ERR_UNAVAILABLE; a true return with the valid flag still false becomes ERR_INVALID_DATA. Only
// true for both gives OK.
Error _ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value) const {
    // Initialised to false so that success must be stated by the registry and is never assumed.
    bool valid = false;
    if (!ClassDB::set_property(p_object, p_property, p_value, &valid)) {
        return ERR_UNAVAILABLE;
    }
    return valid ? OK : ERR_INVALID_DATA;
}

bool _ClassDB::has_method(StringName p_class, StringName p_method, bool p_no_inheritance) const {
    return ClassDB::has_method(p_class, p_method, p_no_inheritance);
}

Array _ClassDB::get_method_list(StringName p_class, bool p_no_inheritance) const {
    List<MethodInfo> methods;
    ClassDB::get_method_list(p_class, &methods, p_no_inheritance);
    Array ret;
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        // Only the name: the argument descriptions of bound methods carry no names here.
        Dictionary entry;
        // Each entry is a Dictionary with the single key "name", unlike the signal and property
        // lists, which carry the full converted description.
        entry["name"] = E->get().name;
        ERR_FAIL_COND_V(ret.push_back(entry) != OK, Array());
    }
    return ret;
}

PoolStringArray _ClassDB::get_integer_constant_list(const StringName &p_class, bool p_no_inheritance) const {
    List<String> constants;
    ClassDB::get_integer_constant_list(p_class, &constants, p_no_inheritance);
    return _to_pool(constants);
}

bool _ClassDB::has_integer_constant(const StringName &p_class, const StringName &p_name) const {
    bool success = false;
    // The value is ignored on purpose: a constant may legitimately be 0, so only the flag shows
    // whether it exists.
    ClassDB::get_integer_constant(p_class, p_name, &success);
    return success;
}

int _ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name) const {
    bool found = false;
    const int value = ClassDB::get_integer_constant(p_class, p_name, &found);
    // A missing constant reports an error and yields 0, the same number a real constant may hold.
    // Callers unsure of the name should ask has_integer_constant first, which makes the same
    // lookup without the error.
    ERR_FAIL_COND_V(!found, 0);
    return value;
}

bool _ClassDB::has_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance) const {
    return ClassDB::has_enum(p_class, p_name, p_no_inheritance);
}

PoolStringArray _ClassDB::get_enum_list(const StringName &p_class, bool p_no_inheritance) const {
    List<StringName> enums;
    ClassDB::get_enum_list(p_class, &enums, p_no_inheritance);
    return _to_pool(enums);
}

PoolStringArray _ClassDB::get_enum_constants(const StringName &p_class, const StringName &p_enum,
                                             bool p_no_inheritance) const {
    List<StringName> constants;
    ClassDB::get_enum_constants(p_class, p_enum, &constants, p_no_inheritance);
    return _to_pool(constants);
}

StringName _ClassDB::get_integer_constant_enum(const StringName &p_class, const StringName &p_name,
                                               bool p_no_inheritance) const {
    return ClassDB::get_integer_constant_enum(p_class, p_name, p_no_inheritance);
}

StringName _ClassDB::get_category(const StringName &p_node) const {
    return ClassDB::get_category(p_node);
}

bool _ClassDB::is_class_enabled(StringName p_class) const {
    return ClassDB::is_class_enabled(p_class);
}

// The strings are the names scripts call, so changing one breaks existing scripts even if the C++
// method stays the same. For example, class_has_signal reaches has_signal.
void _ClassDB::_bind_methods() {
    ClassDB::bind_method("get_class_list", &_ClassDB::get_class_list);
    ClassDB::bind_method("get_inheriters_from_class", &_ClassDB::get_inheriters_from_class);
    ClassDB::bind_method("get_parent_class", &_ClassDB::get_parent_class);
    ClassDB::bind_method("class_exists", &_ClassDB::class_exists);
    ClassDB::bind_method("is_parent_class", &_ClassDB::is_parent_class);
    ClassDB::bind_method("can_instance", &_ClassDB::can_instance);
    ClassDB::bind_method("instance", &_ClassDB::instance);
    ClassDB::bind_method("class_has_signal", &_ClassDB::has_signal);
    ClassDB::bind_method("class_get_signal", &_ClassDB::get_signal);
    // The trailing false is the default for the last parameter, p_no_inheritance, so a script that
    // omits it also gets inherited members. Calling class_get_signal_list with just a class name
    // is the same as passing false as the second argument.
    ClassDB::bind_method("class_get_signal_list", &_ClassDB::get_signal_list, false);
    ClassDB::bind_method("class_get_property_list", &_ClassDB::get_property_list, false);
    ClassDB::bind_method("class_get_property", &_ClassDB::get_property);
    ClassDB::bind_method("class_set_property", &_ClassDB::set_property);
    ClassDB::bind_method("class_has_method", &_ClassDB::has_method, false);
    ClassDB::bind_method("class_get_method_list", &_ClassDB::get_method_list, false);
    ClassDB::bind_method("class_get_integer_constant_list", &_ClassDB::get_integer_constant_list, false);
    ClassDB::bind_method("class_has_integer_constant", &_ClassDB::has_integer_constant);
    ClassDB::bind_method("class_get_integer_constant", &_ClassDB::get_integer_constant);
    ClassDB::bind_method("class_has_enum", &_ClassDB::has_enum, false);
    ClassDB::bind_method("class_get_enum_list", &_ClassDB::get_enum_list, false);
    ClassDB::bind_method("class_get_enum_constants", &_ClassDB::get_enum_constants, false);
    ClassDB::bind_method("class_get_integer_constant_enum", &_ClassDB::get_integer_constant_enum, false);
    ClassDB::bind_method("class_get_category", &_ClassDB::get_category);
    ClassDB::bind_method("is_class_enabled", &_ClassDB::is_class_enabled);
}
