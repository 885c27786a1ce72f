#include "core/object/class_db.h"

// Sections: static state; classes (registration, creation, parents, listings); methods; constants
// and enums; signals; properties; resource extensions; clean-up.

// -- Static state ------------------------------------------------------------------------------------

HashMap<StringName, ClassDB::ClassRecord> ClassDB::classes;
HashMap<StringName, StringName> ClassDB::class_aliases;
HashMap<StringName, StringName> ClassDB::resource_extension_bases;
HashMap<StringName, HashMap<StringName, Variant>> ClassDB::property_defaults;
Set<StringName> ClassDB::defaults_filled;
ClassDB::ApiKind ClassDB::registration_api = ClassDB::CLASS_API_ENGINE;
RWLock ClassDB::class_lock;
std::atomic<uint32_t> ClassDB::registration_epoch{1}; // 0 is "never registered" in initialize_class

// -- Classes ---------------------------------------------------------------------------------------

void ClassDB::_add_class2(const StringName &p_class, const StringName &p_inherits) {
    RWLockWrite lock(class_lock);
    const StringName &name = p_class;
    ERR_FAIL_COND_MSG(classes.has(name), "Class '" + String(name) + "' already exists.");

    ClassRecord &ti = classes[name];
    ti.name = name;
    ti.inherits = p_inherits;
    ti.api_kind = registration_api;
    if (ti.inherits == StringName()) {
        ti.parent_record = nullptr;
        return;
    }
    ERR_FAIL_COND(!classes.has(ti.inherits)); // the record stays, without a parent link
    ti.parent_record = classes.getptr(ti.inherits);
}

bool ClassDB::class_exists(const StringName &p_class) {
    RWLockRead lock(class_lock);
    return classes.has(p_class);
}

void ClassDB::add_class_alias(const StringName &p_class, const StringName &p_replacement) {
    RWLockWrite lock(class_lock);
    class_aliases[p_class] = p_replacement;
}

namespace {
// What instance() and its siblings need of a record, copied under the lock so that they can report
// after releasing it: the error printer takes the global lock, which a registering thread holds
// while it waits for the class lock.
struct ClassRecordSnapshot {
    bool disabled = false;
    Object *(*creation_func)() = nullptr;
};
} // namespace

Object *ClassDB::instance(const StringName &p_class) {
    ClassRecordSnapshot snapshot;
    const ClassRecordSnapshot *ti = nullptr;
    {
        RWLockRead lock(class_lock);
        const ClassRecord *record = classes.getptr(p_class);
        if (!record || record->disabled || !record->creation_func) {
            const StringName *alias = class_aliases.getptr(p_class);
            if (alias) {
                record = classes.getptr(*alias);
            }
        }
        if (record) {
            snapshot.disabled = record->disabled;
            snapshot.creation_func = record->creation_func;
            ti = &snapshot;
        }
    }
    ERR_FAIL_COND_V_MSG(!ti, nullptr, "Cannot get class '" + String(p_class) + "'.");
    ERR_FAIL_COND_V_MSG(ti->disabled, nullptr, "Class '" + String(p_class) + "' is disabled.");
    ERR_FAIL_COND_V_MSG(!ti->creation_func, nullptr,
                        "Class '" + String(p_class) + "' or its base class cannot be instantiated.");
    // Unlocked: the new object's constructor may use the class table itself.
    return ti->creation_func();
}

bool ClassDB::can_instance(const StringName &p_class) {
    ClassRecordSnapshot snapshot;
    const ClassRecordSnapshot *ti = nullptr;
    {
        RWLockRead lock(class_lock);
        const ClassRecord *record = classes.getptr(p_class);
        if (record) {
            snapshot.disabled = record->disabled;
            snapshot.creation_func = record->creation_func;
            ti = &snapshot;
        }
    }
    ERR_FAIL_COND_V_MSG(!ti, false, "Cannot get class '" + String(p_class) + "'.");
    return !ti->disabled && ti->creation_func != nullptr;
}

bool ClassDB::is_class_enabled(const StringName &p_class) {
    ClassRecordSnapshot snapshot;
    const ClassRecordSnapshot *ti = nullptr;
    {
        RWLockRead lock(class_lock);
        const ClassRecord *record = classes.getptr(p_class);
        if (!record || !record->creation_func) {
            const StringName *alias = class_aliases.getptr(p_class);
            if (alias) {
                record = classes.getptr(*alias);
            }
        }
        if (record) {
            snapshot.disabled = record->disabled;
            ti = &snapshot;
        }
    }
    ERR_FAIL_COND_V_MSG(!ti, false, "Cannot get class '" + String(p_class) + "'.");
    return !ti->disabled;
}

void ClassDB::set_class_enabled(const StringName &p_class, bool p_enable) {
    RWLockWrite lock(class_lock);
    ERR_FAIL_COND_MSG(!classes.has(p_class), "Request for nonexistent class '" + String(p_class) + "'.");
    classes[p_class].disabled = !p_enable;
}

StringName ClassDB::_get_parent_class(const StringName &p_class) {
    const ClassRecord *ti = classes.getptr(p_class);
    ERR_FAIL_COND_V_MSG(!ti, StringName(), "Cannot get class '" + String(p_class) + "'.");
    return ti->inherits;
}

StringName ClassDB::get_parent_class(const StringName &p_class) {
    RWLockRead lock(class_lock);
    return _get_parent_class(p_class);
}

bool ClassDB::_is_parent_class(const StringName &p_class, const StringName &p_inherits) {
    StringName inherits = p_class;
    while (inherits != StringName()) {
        if (inherits == p_inherits) {
            return true;
        }
        inherits = _get_parent_class(inherits);
    }
    return false;
}

bool ClassDB::is_parent_class(const StringName &p_class, const StringName &p_inherits) {
    RWLockRead lock(class_lock);
    return _is_parent_class(p_class, p_inherits);
}

void ClassDB::get_inheriters_from_class(const StringName &p_class, List<StringName> *p_classes) {
    RWLockRead lock(class_lock);
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        if (*k != p_class && _is_parent_class(*k, p_class)) {
            p_classes->push_back(*k);
        }
    }
}

void ClassDB::get_class_list(List<StringName> *p_classes) {
    RWLockRead lock(class_lock);
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        p_classes->push_back(*k);
    }
    p_classes->sort();
}

ClassDB::ApiKind ClassDB::get_api_kind(const StringName &p_class) {
    bool found = false;
    ApiKind kind = CLASS_API_LATE;
    {
        RWLockRead lock(class_lock);
        if (const ClassRecord *record = classes.getptr(p_class)) {
            found = true;
            kind = record->api_kind;
        }
    }
    ERR_FAIL_COND_V_MSG(!found, CLASS_API_LATE, "Cannot get class '" + String(p_class) + "'.");
    return kind;
}

uint64_t ClassDB::get_api_hash(ApiKind p_api) {
    (void)p_api;
    RWLockRead lock(class_lock);
    return 0;
}

// -- Methods ---------------------------------------------------------------------------------------

MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const char *p_name, const Variant **p_defaults,
                                   int p_default_count) {
    const StringName mdname = _scs_create(p_name);

    RWLockWrite lock(class_lock);
    ERR_FAIL_COND_V(!p_bind, nullptr);
    p_bind->set_name(mdname);

    const String instance_type = p_bind->get_instance_class();
    ClassRecord *type = classes.getptr(StringName(instance_type));
    if (!type) {
        memdelete(p_bind);
        ERR_FAIL_V_MSG(nullptr, "Couldn't bind method '" + String(mdname) + "' for instance '" + instance_type + "'.");
    }
    if (type->method_map.has(mdname)) {
        memdelete(p_bind);
        ERR_FAIL_V_MSG(nullptr, "Method already bound '" + instance_type + "::" + String(mdname) + "'.");
    }
    type->method_map[mdname] = p_bind;

    // Stored last argument first, so that defaults line up with the trailing arguments.
    Vector<Variant> defaults;
    if (p_default_count > 0) {
        defaults.resize(p_default_count);
        for (int i = 0; i < p_default_count; i++) {
            defaults.write[i] = *p_defaults[p_default_count - i - 1];
        }
    }
    p_bind->set_default_arguments(defaults);
    p_bind->set_hint_flags(p_flags);
    return p_bind;
}

MethodBind *ClassDB::_get_method_locked(const StringName &p_class, const StringName &p_method) {
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        MethodBind *const *method = type->method_map.getptr(p_method);
        if (method && *method) {
            return *method;
        }
    }
    return nullptr;
}

MethodBind *ClassDB::get_method(const StringName &p_class, const StringName &p_method) {
    RWLockRead lock(class_lock);
    return _get_method_locked(p_class, p_method);
}

void ClassDB::set_method_flags(const StringName &p_class, const StringName &p_method, uint32_t p_flags) {
    RWLockWrite lock(class_lock);
    ClassRecord *check = classes.getptr(p_class);
    ERR_FAIL_COND(!check);
    ERR_FAIL_COND(!check->method_map.has(p_method));
    check->method_map[p_method]->set_hint_flags(p_flags);
}

bool ClassDB::has_method(const StringName &p_class, const StringName &p_method, bool p_no_inheritance) {
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->method_map.has(p_method)) {
            return true;
        }
        if (p_no_inheritance) {
            break;
        }
    }
    return false;
}

void ClassDB::get_method_list(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->disabled) {
            if (p_no_inheritance) {
                break;
            }
            continue;
        }
        for (const StringName *k = type->method_map.next(nullptr); k; k = type->method_map.next(k)) {
            const MethodBind *m = type->method_map.get(*k);
            MethodInfo minfo;
            minfo.name = m->get_name();
            minfo.id = m->get_method_id();
            const int argument_count = m->get_argument_count();
            for (int i = 0; i < argument_count; i++) {
                minfo.arguments.push_back(m->get_argument_info(i));
            }
            minfo.return_val = m->_gen_argument_type_info(-1);
            minfo.flags = m->get_hint_flags();
            if (m->is_const()) {
                minfo.flags |= METHOD_FLAG_CONST;
            }
            if (m->is_vararg()) {
                minfo.flags |= METHOD_FLAG_VARARG;
            }
            // In declaration order, for the arguments that have one.
            const Vector<Variant> &defaults = m->get_default_arguments();
            for (int i = 0; i < argument_count; i++) {
                const int j = argument_count - i - 1;
                if (j >= 0 && j < defaults.size()) {
                    minfo.default_arguments.push_back(defaults[j]);
                }
            }
            p_methods->push_back(minfo);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

void ClassDB::add_virtual_method(const StringName &p_class, const MethodInfo &p_method, bool p_virtual) {
    (void)p_method;
    (void)p_virtual;
    ERR_FAIL_COND_MSG(!classes.has(p_class), "Request for nonexistent class '" + String(p_class) + "'.");
}

void ClassDB::get_virtual_methods(const StringName &p_class, List<MethodInfo> *p_methods, bool p_no_inheritance) {
    (void)p_methods;
    (void)p_no_inheritance;
    ERR_FAIL_COND_MSG(!classes.has(p_class), "Request for nonexistent class '" + String(p_class) + "'.");
}

Variant ClassDB::_call_by_name(Object *p_object, const StringName &p_method, const Variant **p_args, int p_arg_count,
                               Variant::CallError &r_error) {
    // Bound methods are the only ones objects have as long as no script is attached to them.
    MethodBind *method = get_method(p_object->get_class_name(), p_method);
    if (!method) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    return method->call(p_object, p_args, p_arg_count, r_error);
}

// -- Constants and enums ---------------------------------------------------------------------------

void ClassDB::bind_integer_constant(const StringName &p_class, const StringName &p_enum, const StringName &p_name,
                                    int p_value) {
    RWLockWrite lock(class_lock);
    ClassRecord *type = classes.getptr(p_class);
    ERR_FAIL_COND(!type);
    if (type->constant_map.has(p_name)) {
        ERR_FAIL();
    }
    type->constant_map[p_name] = p_value;

    String enum_name = p_enum;
    if (enum_name.empty()) {
        return;
    }
    if (enum_name.find(".") != -1) {
        enum_name = enum_name.get_slicec('.', 1); // "Class.Enum" files under "Enum"
    }
    List<StringName> *constants = type->enum_map.getptr(enum_name);
    if (constants) {
        constants->push_back(p_name);
        return;
    }
    List<StringName> new_list;
    new_list.push_back(p_name);
    type->enum_map[enum_name] = new_list;
}

int ClassDB::get_integer_constant(const StringName &p_class, const StringName &p_name, bool *p_success) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const int *constant = type->constant_map.getptr(p_name);
        if (constant) {
            if (p_success) {
                *p_success = true;
            }
            return *constant;
        }
    }
    if (p_success) {
        *p_success = false;
    }
    return 0;
}

void ClassDB::get_integer_constant_list(const StringName &p_class, List<String> *p_constants, bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        for (const StringName *k = type->constant_map.next(nullptr); k; k = type->constant_map.next(k)) {
            p_constants->push_back(*k);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

bool ClassDB::has_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->enum_map.has(p_name)) {
            return true;
        }
        if (p_no_inheritance) {
            break;
        }
    }
    return false;
}

void ClassDB::get_enum_list(const StringName &p_class, List<StringName> *p_enums, bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        for (const StringName *k = type->enum_map.next(nullptr); k; k = type->enum_map.next(k)) {
            p_enums->push_back(*k);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

void ClassDB::get_enum_constants(const StringName &p_class, const StringName &p_enum, List<StringName> *p_constants,
                                 bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const List<StringName> *constants = type->enum_map.getptr(p_enum);
        if (constants) {
            for (const List<StringName>::Element *E = constants->front(); E; E = E->next()) {
                p_constants->push_back(E->get());
            }
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

StringName ClassDB::get_integer_constant_enum(const StringName &p_class, const StringName &p_name,
                                              bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        for (const StringName *k = type->enum_map.next(nullptr); k; k = type->enum_map.next(k)) {
            const List<StringName> *constants = type->enum_map.getptr(*k);
            if (constants && constants->find(p_name)) {
                return *k;
            }
        }
        if (p_no_inheritance) {
            break;
        }
    }
    return StringName();
}

StringName ClassDB::get_category(const StringName &p_node) {
    RWLockRead lock(class_lock);
    ERR_FAIL_COND_V(!classes.has(p_node), StringName());
    return StringName();
}

// -- Signals ---------------------------------------------------------------------------------------

void ClassDB::add_signal(const StringName &p_class, const MethodInfo &p_signal) {
    RWLockWrite lock(class_lock);
    ClassRecord *type = classes.getptr(p_class);
    ERR_FAIL_COND(!type);
    type->declared_signals[StringName(p_signal.name)] = p_signal;
}

bool ClassDB::has_signal(const StringName &p_class, const StringName &p_signal) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        if (type->declared_signals.has(p_signal)) {
            return true;
        }
    }
    return false;
}

bool ClassDB::get_signal(const StringName &p_class, const StringName &p_signal, MethodInfo *r_signal) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const MethodInfo *signal = type->declared_signals.getptr(p_signal);
        if (signal) {
            if (r_signal) {
                *r_signal = *signal;
            }
            return true;
        }
    }
    return false;
}

void ClassDB::get_signal_list(const StringName &p_class, List<MethodInfo> *p_signals, bool p_no_inheritance) {
    RWLockRead lock(class_lock);
    const ClassRecord *type = classes.getptr(p_class);
    ERR_FAIL_COND(!type);
    for (; type; type = type->parent_record) {
        for (const StringName *k = type->declared_signals.next(nullptr); k; k = type->declared_signals.next(k)) {
            p_signals->push_back(type->declared_signals.get(*k));
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

// -- Properties ------------------------------------------------------------------------------------

void ClassDB::add_property(const StringName &p_class, const PropertyInfo &p_info, const StringName &p_setter,
                           const StringName &p_getter, int p_index) {
    ClassRecord *type;
    {
        RWLockRead lock(class_lock);
        type = classes.getptr(p_class);
    }
    ERR_FAIL_COND(!type);

    MethodBind *setter_bind = nullptr;
    if (p_setter != StringName()) {
        setter_bind = get_method(p_class, p_setter);
    }
    MethodBind *getter_bind = nullptr;
    if (p_getter != StringName()) {
        getter_bind = get_method(p_class, p_getter);
    }

    RWLockWrite lock(class_lock);
    type->property_list.push_back(p_info);
    PropertyAccessors accessors;
    accessors.index = p_index;
    accessors.setter = p_setter;
    accessors.getter = p_getter;
    accessors.setter_bind = setter_bind;
    accessors.getter_bind = getter_bind;
    accessors.type = p_info.type;
    type->property_accessors[StringName(p_info.name)] = accessors;
}

void ClassDB::add_property_group(const StringName &p_class, const String &p_name, const String &p_prefix) {
    RWLockWrite lock(class_lock);
    ClassRecord *type = classes.getptr(p_class);
    ERR_FAIL_COND(!type);
    type->property_list.push_back(
        PropertyInfo(Variant::NIL, p_name, PROPERTY_HINT_NONE, p_prefix, PROPERTY_USAGE_GROUP));
}

void ClassDB::get_property_list(const StringName &p_class, List<PropertyInfo> *p_list, bool p_no_inheritance,
                                const Object *p_validator) {
    RWLockRead lock(class_lock);
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        for (const List<PropertyInfo>::Element *E = type->property_list.front(); E; E = E->next()) {
            if (!p_validator) {
                p_list->push_back(E->get());
                continue;
            }
            PropertyInfo pi = E->get();
            p_validator->_validate_property(pi);
            p_list->push_back(pi);
        }
        if (p_no_inheritance) {
            break;
        }
    }
}

bool ClassDB::set_property(Object *p_object, const StringName &p_property, const Variant &p_value, bool *r_valid) {
    ERR_FAIL_NULL_V(p_object, false);
    for (const ClassRecord *type = classes.getptr(p_object->get_class_name()); type; type = type->parent_record) {
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (!psg) {
            continue;
        }
        if (psg->setter == StringName()) {
            if (r_valid) {
                *r_valid = false; // read-only
            }
            return true;
        }

        const Variant index = psg->index;
        const Variant *args[2] = {&index, &p_value};
        const Variant **call_args = psg->index >= 0 ? args : args + 1;
        const int argument_count = psg->index >= 0 ? 2 : 1;
        Variant::CallError ce;
        if (psg->setter_bind) {
            psg->setter_bind->call(p_object, call_args, argument_count, ce);
        } else {
            _call_by_name(p_object, psg->setter, call_args, argument_count, ce);
        }
        if (r_valid) {
            *r_valid = ce.error == Variant::CallError::CALL_OK;
        }
        return true;
    }
    return false;
}

bool ClassDB::get_property(Object *p_object, const StringName &p_property, Variant &r_value) {
    ERR_FAIL_NULL_V(p_object, false);
    for (const ClassRecord *type = classes.getptr(p_object->get_class_name()); type; type = type->parent_record) {
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (psg) {
            if (psg->getter == StringName()) {
                return true; // write-only: the value is left as it was
            }
            Variant::CallError ce;
            if (psg->index >= 0) {
                const Variant index = psg->index;
                const Variant *args[1] = {&index};
                r_value = _call_by_name(p_object, psg->getter, args, 1, ce);
            } else if (psg->getter_bind) {
                r_value = psg->getter_bind->call(p_object, nullptr, 0, ce);
            } else {
                r_value = _call_by_name(p_object, psg->getter, nullptr, 0, ce);
            }
            return true;
        }
        const int *constant = type->constant_map.getptr(p_property);
        if (constant) {
            r_value = *constant;
            return true;
        }
    }
    return false;
}

Variant::Type ClassDB::get_property_type(const StringName &p_class, const StringName &p_property, bool *r_is_valid) {
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (psg) {
            if (r_is_valid) {
                *r_is_valid = true;
            }
            return psg->type;
        }
    }
    if (r_is_valid) {
        *r_is_valid = false;
    }
    return Variant::NIL;
}

StringName ClassDB::get_property_getter(const StringName &p_class, const StringName &p_property) {
    for (const ClassRecord *type = classes.getptr(p_class); type; type = type->parent_record) {
        const PropertyAccessors *psg = type->property_accessors.getptr(p_property);
        if (psg) {
            return psg->getter;
        }
    }
    return StringName();
}

void ClassDB::set_property_default(const StringName &p_class, const StringName &p_property, const Variant &p_value) {
    property_defaults[p_class][p_property] = p_value;
}

Variant ClassDB::get_property_default(const StringName &p_class, const StringName &p_property, bool *r_valid) {
    if (!defaults_filled.has(p_class)) {
        HashMap<StringName, Variant> &defaults = property_defaults[p_class];
        Object *c = can_instance(p_class) ? instance(p_class) : nullptr;
        if (c) {
            List<PropertyInfo> plist;
            c->_get_property_listv(&plist, false);
            for (const List<PropertyInfo>::Element *E = plist.front(); E; E = E->next()) {
                const PropertyInfo &pi = E->get();
                if (!(pi.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR))) {
                    continue;
                }
                const StringName name = pi.name;
                if (defaults.has(name)) {
                    continue; // set explicitly: kept
                }
                Variant value;
                get_property(c, name, value);
                defaults[name] = value;
            }
            memdelete(c);
        }
        defaults_filled.insert(p_class);
    }

    const HashMap<StringName, Variant> *defaults = property_defaults.getptr(p_class);
    const Variant *value = defaults ? defaults->getptr(p_property) : nullptr;
    if (r_valid) {
        *r_valid = value != nullptr;
    }
    return value ? *value : Variant();
}

// -- Resource extensions ---------------------------------------------------------------------------

void ClassDB::add_resource_base_extension(const StringName &p_extension, const StringName &p_class) {
    if (resource_extension_bases.has(p_extension)) {
        return; // the first class recorded for an extension stays
    }
    resource_extension_bases[p_extension] = p_class;
}

void ClassDB::get_resource_base_extensions(List<String> *p_extensions) {
    for (const StringName *k = resource_extension_bases.next(nullptr); k; k = resource_extension_bases.next(k)) {
        p_extensions->push_back(*k);
    }
}

void ClassDB::get_extensions_for_type(const StringName &p_class, List<String> *p_extensions) {
    RWLockRead lock(class_lock);
    for (const StringName *k = resource_extension_bases.next(nullptr); k; k = resource_extension_bases.next(k)) {
        const StringName &base = resource_extension_bases.get(*k);
        if (_is_parent_class(p_class, base)) {
            p_extensions->push_back(*k);
        }
    }
}

void ClassDB::get_extensions_related_to_type(const StringName &p_class, List<String> *p_extensions) {
    RWLockRead lock(class_lock);
    for (const StringName *k = resource_extension_bases.next(nullptr); k; k = resource_extension_bases.next(k)) {
        const StringName &base = resource_extension_bases.get(*k);
        if (_is_parent_class(p_class, base) || _is_parent_class(base, p_class)) {
            p_extensions->push_back(*k);
        }
    }
}

// -- Clean-up --------------------------------------------------------------------------------------

void ClassDB::cleanup() {
    for (const StringName *k = classes.next(nullptr); k; k = classes.next(k)) {
        ClassRecord &ti = classes.get(*k);
        for (const StringName *m = ti.method_map.next(nullptr); m; m = ti.method_map.next(m)) {
            memdelete(ti.method_map.get(*m));
        }
    }
    classes.clear();
    resource_extension_bases.clear();
    class_aliases.clear();
    // The defaults hold names and values too: none may outlive the name table.
    property_defaults.clear();
    defaults_filled.clear();
    registration_epoch.fetch_add(1, std::memory_order_acq_rel);
}
