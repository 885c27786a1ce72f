#include "core/object/object.h"

#include "core/config/engine.h"

#include <algorithm>
#include <thread>

#include "core/string/translation.h"
#include "core/variant/array.h"
#include "core/string/core_string_names.h"
#include "core/variant/dictionary.h"
#include "core/templates/local_vector.h"
#include "core/object/message_queue.h"
#include "core/string/node_path.h"
#include "core/object/method_bind.h"
#include "core/object/object_hold.h"
#include "core/object/object_rc.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/object/script_language.h"

// -- Property and method descriptions --------------------------------------------------------------

PropertyInfo::PropertyInfo(Variant::Type p_type, const String &p_name, PropertyHint p_hint, const String &p_hint_string,
                           uint32_t p_usage, const StringName &p_class_name)
    : type(p_type), name(p_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {
    // A resource hint names the class already; the two must not disagree.
    class_name = hint == PROPERTY_HINT_RESOURCE_TYPE ? StringName(hint_string) : p_class_name;
}

PropertyInfo::operator Dictionary() const {
    Dictionary d;
    d["name"] = name;
    d["class_name"] = String(class_name);
    d["type"] = (int)type;
    d["hint"] = (int)hint;
    d["hint_string"] = hint_string;
    d["usage"] = (int64_t)usage;
    return d;
}

PropertyInfo PropertyInfo::from_dict(const Dictionary &p_dict) {
    PropertyInfo pi;
    if (const Variant *type = p_dict.getptr("type")) {
        const int code = *type;
        if (code >= 0 && code < Variant::VARIANT_MAX) { // no other value is a type: it stays Nil
            pi.type = (Variant::Type)code;
        }
    }
    if (const Variant *name = p_dict.getptr("name")) {
        pi.name = *name;
    }
    if (const Variant *class_name = p_dict.getptr("class_name")) {
        pi.class_name = *class_name;
    }
    if (const Variant *hint = p_dict.getptr("hint")) {
        pi.hint = (PropertyHint)(int)*hint;
    }
    if (const Variant *hint_string = p_dict.getptr("hint_string")) {
        pi.hint_string = *hint_string;
    }
    if (const Variant *usage = p_dict.getptr("usage")) {
        pi.usage = (uint32_t)*usage;
    }
    return pi;
}

Array convert_property_list(const List<PropertyInfo> *p_list) {
    Array va;
    for (const List<PropertyInfo>::Element *E = p_list->front(); E; E = E->next()) {
        ERR_FAIL_COND_V(va.push_back(Dictionary(E->get())) != OK, Array());
    }
    return va;
}

MethodInfo::operator Dictionary() const {
    Dictionary d;
    d["name"] = name;
    Array args;
    for (const List<PropertyInfo>::Element *E = arguments.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(args.push_back(Dictionary(E->get())) != OK, Dictionary());
    }
    d["args"] = args;
    Array da;
    for (int i = 0; i < default_arguments.size(); i++) {
        ERR_FAIL_COND_V(da.push_back(default_arguments[i]) != OK, Dictionary());
    }
    d["default_args"] = da;
    d["flags"] = (int64_t)flags;
    d["id"] = id;
    d["return"] = Dictionary(return_val);
    return d;
}

MethodInfo MethodInfo::from_dict(const Dictionary &p_dict) {
    MethodInfo mi;
    if (const Variant *name = p_dict.getptr("name")) {
        mi.name = *name;
    }
    if (const Variant *args = p_dict.getptr("args")) {
        const Array list = *args;
        for (int i = 0; i < list.size(); i++) {
            mi.arguments.push_back(PropertyInfo::from_dict(list[i]));
        }
    }
    if (const Variant *default_args = p_dict.getptr("default_args")) {
        const Array list = *default_args;
        for (int i = 0; i < list.size(); i++) {
            mi.default_arguments.push_back(list[i]);
        }
    }
    if (const Variant *ret = p_dict.getptr("return")) {
        mi.return_val = PropertyInfo::from_dict(*ret);
    }
    if (const Variant *flags = p_dict.getptr("flags")) {
        mi.flags = (uint32_t)(int64_t)*flags;
    }
    return mi;
}

MethodInfo::MethodInfo(const String &p_name) : name(p_name) {}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1) : name(p_name) {
    arguments.push_back(p_arg1);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2) : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
                       const PropertyInfo &p_arg3)
    : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
    arguments.push_back(p_arg3);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
                       const PropertyInfo &p_arg3, const PropertyInfo &p_arg4)
    : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
    arguments.push_back(p_arg3);
    arguments.push_back(p_arg4);
}

MethodInfo::MethodInfo(const String &p_name, const PropertyInfo &p_arg1, const PropertyInfo &p_arg2,
                       const PropertyInfo &p_arg3, const PropertyInfo &p_arg4, const PropertyInfo &p_arg5)
    : name(p_name) {
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
    arguments.push_back(p_arg3);
    arguments.push_back(p_arg4);
    arguments.push_back(p_arg5);
}

MethodInfo::MethodInfo(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1) : name(p_name) {
    return_val.type = p_return_type;
    arguments.push_back(p_arg1);
}

MethodInfo::MethodInfo(Variant::Type p_return_type, const String &p_name, const PropertyInfo &p_arg1,
                       const PropertyInfo &p_arg2)
    : name(p_name) {
    return_val.type = p_return_type;
    arguments.push_back(p_arg1);
    arguments.push_back(p_arg2);
}

// -- Class identity ---------------------------------------------------------------------------------

namespace {

// The core names ("free", "script", "__meta__", "script_changed"); null outside core start-up and
// shutdown, when no special name is recognised.
_FORCE_INLINE_ const CoreStringNames *core_names() {
    return CoreStringNames::get_singleton();
}

// The engine-code forms pass up to eight arguments that default to nil: the first nil ends them.
int count_leading_arguments(const Variant *const *p_args) {
    int count = 0;
    while (count < 8 && p_args[count]->get_type() != Variant::NIL) {
        count++;
    }
    return count;
}

} // namespace

void Object::_bind_methods() {
    ClassDB::bind_method("get_class", &Object::get_class);
    ClassDB::bind_method("is_class", &Object::is_class);
    ClassDB::bind_method("set", &Object::_set_bind);
    ClassDB::bind_method("get", &Object::_get_bind);
    ClassDB::bind_method("set_indexed", &Object::_set_indexed_bind);
    ClassDB::bind_method("get_indexed", &Object::_get_indexed_bind);
    ClassDB::bind_method("get_property_list", &Object::_get_property_list_bind);
    ClassDB::bind_method("get_method_list", &Object::_get_method_list_bind);
    ClassDB::bind_method("notification", &Object::notification, false);
    ClassDB::bind_method("to_string", &Object::to_string);
    ClassDB::bind_method("get_instance_id", &Object::get_instance_id);
    ClassDB::bind_method("set_script", &Object::set_script);
    ClassDB::bind_method("get_script", &Object::get_script);
    ClassDB::bind_method("set_meta", &Object::set_meta);
    ClassDB::bind_method("remove_meta", &Object::remove_meta);
    ClassDB::bind_method("get_meta", &Object::get_meta, Variant());
    ClassDB::bind_method("has_meta", &Object::has_meta);
    ClassDB::bind_method("get_meta_list", &Object::get_meta_list);
    ClassDB::bind_method("add_user_signal", &Object::_add_user_signal, Array());
    ClassDB::bind_method("has_user_signal", &Object::has_user_signal);

    const PropertyInfo string_argument(Variant::STRING, "signal");
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "emit_signal", &Object::_emit_signal,
                                MethodInfo("emit_signal", string_argument), Vector<Variant>(), false);
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call", &Object::_call_bind,
                                MethodInfo("call", PropertyInfo(Variant::STRING, "method")));
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_deferred", &Object::_call_deferred_bind,
                                MethodInfo("call_deferred", PropertyInfo(Variant::STRING, "method")), Vector<Variant>(),
                                false);

    ClassDB::bind_method("set_deferred", &Object::_set_deferred);
    ClassDB::bind_method("callv", &Object::callv);
    ClassDB::bind_method("has_method", &Object::has_method);
    ClassDB::bind_method("has_signal", &Object::has_signal);
    ClassDB::bind_method("get_signal_list", &Object::_get_signal_list);
    ClassDB::bind_method("get_signal_connection_list", &Object::_get_signal_connection_list);
    ClassDB::bind_method("get_incoming_connections", &Object::_get_incoming_connections);
    ClassDB::bind_method("connect", &Object::_connect_bind, Array(), 0);
    ClassDB::bind_method("disconnect", &Object::disconnect);
    ClassDB::bind_method("is_connected", &Object::is_connected);
    ClassDB::bind_method("set_block_signals", &Object::set_block_signals);
    ClassDB::bind_method("is_blocking_signals", &Object::is_blocking_signals);
    ClassDB::bind_method("property_list_changed_notify", &Object::_property_list_changed_notify);
    ClassDB::bind_method("set_message_translation", &Object::set_message_translation);
    ClassDB::bind_method("can_translate_messages", &Object::can_translate_messages);
    ClassDB::bind_method("tr", &Object::tr);
    ClassDB::bind_method("is_queued_for_deletion", &Object::is_queued_for_deletion);

    // Handled by call, call_multilevel and has_method themselves: declared, not bound.
    ClassDB::add_virtual_method("Object", MethodInfo("free"), false);
    ClassDB::add_signal("Object", MethodInfo("script_changed"));

    ClassDB::bind_integer_constant("Object", StringName(), "NOTIFICATION_POSTINITIALIZE", NOTIFICATION_POSTINITIALIZE);
    ClassDB::bind_integer_constant("Object", StringName(), "NOTIFICATION_PREDELETE", NOTIFICATION_PREDELETE);
    ClassDB::bind_integer_constant("Object", StringName(), "CONNECT_DEFERRED", CONNECT_DEFERRED);
    ClassDB::bind_integer_constant("Object", StringName(), "CONNECT_PERSIST", CONNECT_PERSIST);
    ClassDB::bind_integer_constant("Object", StringName(), "CONNECT_ONESHOT", CONNECT_ONESHOT);
    ClassDB::bind_integer_constant("Object", StringName(), "CONNECT_REFERENCE_COUNTED", CONNECT_REFERENCE_COUNTED);
}

void Object::initialize_class() {
    static std::atomic<uint32_t> registered_epoch{0}; // the class table generation Object registered in
    const uint32_t epoch = ClassDB::get_registration_epoch();
    if (registered_epoch.load(std::memory_order_acquire) == epoch) {
        return;
    }
    _GlobalLock global_lock_scope; // the first objects may be made on several threads
    if (registered_epoch.load(std::memory_order_relaxed) == epoch) {
        return;
    }
    ClassDB::_add_class2(_scs_create("Object"), StringName());
    _bind_methods();
    registered_epoch.store(epoch, std::memory_order_release);
}

const StringName *Object::_get_class_namev() const {
    if (_class_name == "") {
        static StringName::Cached class_name;
        _class_name = class_name.get("Object");
    }
    return &_class_name;
}

StringName Object::get_class_name() const {
    if (!_class_ptr) {
        return *_get_class_namev();
    }
    return *_class_ptr;
}

String Object::to_string() {
    if (script_instance) {
        bool valid = false;
        const String text = script_instance->to_string(&valid);
        if (valid) {
            return text;
        }
    }
    return "[" + get_class() + ":" + String::num_uint64(_instance_id) + "]";
}

// -- Calls by name ----------------------------------------------------------------------------------

// By reference: no count is taken on the names on this road. Only the most derived class's table
// is kept: during construction and destruction the level running answers, as ClassDB does.
_FORCE_INLINE_ MethodBind *Object::_bound_method(const StringName &p_method) const {
    if (likely(_class_ptr != nullptr) && likely(ClassDB::is_sealed())) {
        const uint32_t seal = ClassDB::get_seal_count();
        const void *table;
        if (likely(_method_table_seal.load(std::memory_order_acquire) == seal)) {
            table = _method_table.load(std::memory_order_relaxed);
        } else {
            table = ClassDB::get_sealed_methods(*_class_ptr);
            _method_table.store(table, std::memory_order_relaxed);
            _method_table_seal.store(seal, std::memory_order_release);
        }
        return table ? static_cast<const ClassDB::SealedIndex<MethodBind *> *>(table)->get(p_method) : nullptr;
    }
    return ClassDB::get_method(_class_ptr ? *_class_ptr : *_get_class_namev(), p_method);
}

static void _set_invalid_method(Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
    r_error.argument = 0;
    r_error.expected = Variant::NIL;
}

Variant Object::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;

    const CoreStringNames *names = core_names();
    if (names && p_method == names->_free) {
        // A held Reference stays: its holders would point at freed memory.
        if (_free() != OK) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        }
        return Variant(); // nothing of the object is touched from here on
    }

    const ObjectHold hold(this);
    if (script_instance) {
        Variant ret = script_instance->call(p_method, p_args, p_argcount, r_error);
        switch (r_error.error) {
        case Variant::CallError::CALL_OK:
        case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT:
        case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
        case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
            return ret; // the script has the method
        case Variant::CallError::CALL_ERROR_INVALID_METHOD:
        case Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL:
            break;
        }
        MethodBind *method = _bound_method(p_method);
        if (method) {
            return method->call(this, p_args, p_argcount, r_error);
        }
        _set_invalid_method(r_error);
        return ret;
    }

    MethodBind *method = _bound_method(p_method);
    if (likely(method)) {
        return method->call(this, p_args, p_argcount, r_error);
    }
    _set_invalid_method(r_error);
    return Variant();
}

MethodBind *Object::get_direct_method(const StringName &p_method, int p_argcount) const {
    (void)p_argcount; // any count: the bind itself deals with too few or too many
    if (!can_call_direct() || !ClassDB::is_sealed()) {
        return nullptr;
    }
    const CoreStringNames *names = core_names();
    if (!names || p_method == names->_free) {
        return nullptr;
    }
    return _bound_method(p_method);
}

Variant Object::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                     const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6, const Variant &p_arg7,
                     const Variant &p_arg8) {
    const Variant *args[8] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    Variant::CallError error;
    return call(p_method, args, count_leading_arguments(args), error);
}

void Object::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
    const CoreStringNames *names = core_names();
    if (names && p_method == names->_free) {
        (void)_free(); // refused with a report for a held Reference
        return;
    }
    const ObjectHold hold(this);
    if (script_instance) {
        const ObjectID self_id = _instance_id;
        script_instance->call_multilevel(p_method, p_args, p_argcount);
        if (ObjectDB::get_instance(self_id) != this) {
            return; // the script freed this object: nothing of it may be touched
        }
    }
    MethodBind *method = ClassDB::get_method(get_class_name(), p_method);
    if (method) {
        Variant::CallError error;
        method->call(this, p_args, p_argcount, error);
    }
}

void Object::call_multilevel(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
                             const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
                             const Variant &p_arg7, const Variant &p_arg8) {
    const Variant *args[8] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    call_multilevel(p_method, args, count_leading_arguments(args));
}

void Object::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
    const ObjectHold hold(this);
    MethodBind *method = ClassDB::get_method(get_class_name(), p_method);
    if (method) {
        const ObjectID self_id = _instance_id;
        Variant::CallError error;
        method->call(this, p_args, p_argcount, error);
        if (ObjectDB::get_instance(self_id) != this) {
            return; // the method freed this object
        }
    }
    if (script_instance) {
        script_instance->call_multilevel_reversed(p_method, p_args, p_argcount);
    }
}

Variant Object::callv(const StringName &p_method, const Array &p_args) {
    const int count = p_args.size();
    Vector<const Variant *> argptrs;
    if (count > 0) {
        ERR_FAIL_COND_V(argptrs.resize(count) != OK, Variant()); // reported by the storage
        for (int i = 0; i < count; i++) {
            argptrs.write[i] = &p_args[i];
        }
    }
    const Variant **args = count > 0 ? argptrs.ptrw() : nullptr;
    Variant::CallError error;
    const Variant ret = call(p_method, args, count, error);
    if (error.error != Variant::CallError::CALL_OK) {
        ERR_FAIL_V_MSG(Variant(), "Error calling method from 'callv': " +
                                      Variant::describe_call_error(this, p_method, args, count, error) + ".");
    }
    return ret;
}

bool Object::has_method(const StringName &p_method) const {
    const CoreStringNames *names = core_names();
    if (names && p_method == names->_free) {
        return true;
    }
    if (script_instance && script_instance->has_method(p_method)) {
        return true;
    }
    return ClassDB::get_method(get_class_name(), p_method) != nullptr;
}

void Object::call_deferred(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2,
                           const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6,
                           const Variant &p_arg7, const Variant &p_arg8) {
    MessageQueue *queue = MessageQueue::get_singleton();
    ERR_FAIL_NULL(queue);
    // A full queue reports itself.
    (void)queue->push_call(this, p_method, p_arg1, p_arg2, p_arg3, p_arg4, p_arg5, p_arg6, p_arg7, p_arg8);
}

StringName Object::tr(const StringName &p_message) const {
    const TranslationServer *server = TranslationServer::get_singleton();
    if (!_can_translate || !server) {
        return p_message;
    }
    return server->translate(p_message);
}

Variant Object::_call_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (p_argcount < 1) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 1;
        return Variant();
    }
    if (p_args[0]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::STRING;
        return Variant();
    }
    const StringName method = *p_args[0];
    return call(method, p_args + 1, p_argcount - 1, r_error);
}

Variant Object::_call_deferred_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (p_argcount < 1) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 1;
        return Variant();
    }
    if (p_args[0]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::STRING;
        return Variant();
    }
    r_error.error = Variant::CallError::CALL_OK;
    MessageQueue *queue = MessageQueue::get_singleton();
    ERR_FAIL_NULL_V(queue, Variant());
    const StringName method = *p_args[0];
    // Calls queued from scripts report their failures when they run.
    (void)queue->push_call(get_instance_id(), method, p_args + 1, p_argcount - 1, true);
    return Variant();
}

void Object::_set_deferred(const StringName &p_property, const Variant &p_value) {
    MessageQueue *queue = MessageQueue::get_singleton();
    ERR_FAIL_NULL(queue);
    (void)queue->push_set(get_instance_id(), p_property, p_value); // a full queue reports itself
}

Array Object::_get_method_list_bind() const {
    List<MethodInfo> methods;
    ClassDB::get_method_list(get_class_name(), &methods);
    if (script_instance) {
        script_instance->get_method_list(&methods);
    }
    Array list;
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(list.push_back(Dictionary(E->get())) != OK, Array());
    }
    return list;
}

// -- Properties and metadata ------------------------------------------------------------------------

void Object::set(const StringName &p_name, const Variant &p_value, bool *r_valid) {
    const ObjectHold hold(this); // a setter's handlers may free the object
    if (script_instance && script_instance->set(p_name, p_value)) {
        if (r_valid) {
            *r_valid = true;
        }
        return;
    }
    if (ClassDB::set_property(this, p_name, p_value, r_valid)) {
        return; // the setter's outcome is in *r_valid
    }

    const CoreStringNames *names = core_names();
    if (names && p_name == names->script) {
        set_script(p_value);
    } else if (names && p_name == names->_meta) {
        const Dictionary values = p_value; // anything else gives an empty dictionary
        metadata.emplace(values.duplicate());
    } else if (!_setv(p_name, p_value)) {
        bool valid = false;
        setvar(p_name, p_value, &valid);
        if (r_valid) {
            *r_valid = valid;
        }
        return;
    }
    if (r_valid) {
        *r_valid = true;
    }
}

Variant Object::get(const StringName &p_name, bool *r_valid) const {
    const ObjectHold hold(this); // so may a getter's (one that makes what it gives on first use)
    Variant ret;
    if (script_instance && script_instance->get(p_name, ret)) {
        if (r_valid) {
            *r_valid = true;
        }
        return ret;
    }
    if (ClassDB::get_property(const_cast<Object *>(this), p_name, ret)) {
        if (r_valid) {
            *r_valid = true;
        }
        return ret;
    }

    const CoreStringNames *names = core_names();
    if (names && p_name == names->script) {
        ret = script;
    } else if (names && p_name == names->_meta) {
        if (!metadata) {
            metadata.emplace();
        }
        ret = *metadata; // shared: a change through it changes the metadata
    } else if (!_getv(p_name, ret)) {
        bool valid = false;
        ret = getvar(p_name, &valid);
        if (!valid) {
            ret = Variant();
        }
        if (r_valid) {
            *r_valid = valid;
        }
        return ret;
    }
    if (r_valid) {
        *r_valid = true;
    }
    return ret;
}

void Object::set_indexed(const Vector<StringName> &p_names, const Variant &p_value, bool *r_valid) {
    if (p_names.empty()) {
        if (r_valid) {
            *r_valid = false;
        }
        return;
    }
    if (p_names.size() == 1) {
        set(p_names[0], p_value, r_valid);
        return;
    }

    bool valid = false;
    if (!r_valid) {
        r_valid = &valid;
    }

    // Members are value copies: read them down the path, change the last, write each back up.
    List<Variant> value_stack;
    value_stack.push_back(get(p_names[0], r_valid));
    if (!*r_valid) {
        return;
    }
    for (int i = 1; i < p_names.size() - 1; i++) {
        value_stack.push_back(value_stack.back()->get().get_named(p_names[i], r_valid));
        if (!*r_valid) {
            return;
        }
    }
    value_stack.push_back(p_value);
    for (int i = p_names.size() - 1; i > 0; i--) {
        value_stack.back()->prev()->get().set_named(p_names[i], value_stack.back()->get(), r_valid);
        value_stack.pop_back();
        if (!*r_valid) {
            return; // the copies changed so far are dropped
        }
    }
    set(p_names[0], value_stack.back()->get(), r_valid);
    value_stack.pop_back();
    ERR_FAIL_COND(!value_stack.empty());
}

Variant Object::get_indexed(const Vector<StringName> &p_names, bool *r_valid) const {
    if (p_names.empty()) {
        if (r_valid) {
            *r_valid = false;
        }
        return Variant();
    }
    bool valid = false;
    Variant current = get(p_names[0], &valid);
    for (int i = 1; i < p_names.size() && valid; i++) {
        current = current.get_named(p_names[i], &valid);
    }
    if (r_valid) {
        *r_valid = valid;
    }
    return valid ? current : Variant();
}

void Object::get_property_list(List<PropertyInfo> *p_list, bool p_reversed) const {
    const PropertyInfo script_category(Variant::NIL, "Script Variables", PROPERTY_HINT_NONE, String(),
                                       PROPERTY_USAGE_CATEGORY);
    if (script_instance && p_reversed) {
        p_list->push_back(script_category);
        script_instance->get_property_list(p_list);
    }

    _get_property_listv(p_list, p_reversed);

    if (!is_class("Script")) { // a script has no script of its own
        p_list->push_back(
            PropertyInfo(Variant::OBJECT, "script", PROPERTY_HINT_RESOURCE_TYPE, "Script", PROPERTY_USAGE_DEFAULT));
    }
    if (metadata && !metadata->empty()) {
        p_list->push_back(PropertyInfo(Variant::DICTIONARY, "__meta__", PROPERTY_HINT_NONE, String(),
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
    }

    if (script_instance && !p_reversed) {
        p_list->push_back(script_category);
        script_instance->get_property_list(p_list);
    }
}

void Object::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
    (void)p_function, (void)p_idx, (void)r_options;
}

Variant Object::getvar(const Variant &p_key, bool *r_valid) const {
    (void)p_key;
    if (r_valid) {
        *r_valid = false;
    }
    return Variant();
}

void Object::setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) {
    (void)p_key;
    (void)p_value;
    if (r_valid) {
        *r_valid = false;
    }
}

void Object::get_translatable_strings(List<String> *p_strings) const {
    List<PropertyInfo> properties;
    get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (!(E->get().usage & PROPERTY_USAGE_INTERNATIONALIZED)) {
            continue;
        }
        const String text = get(E->get().name);
        if (!text.empty()) {
            p_strings->push_back(text);
        }
    }
}

void Object::_set_bind(const String &p_name, const Variant &p_value) {
    set(p_name, p_value);
}

Variant Object::_get_bind(const String &p_name) const {
    return get(p_name);
}

// The member names of a property path: "position:x" gives ["position", "x"].
static Vector<StringName> property_path_names(const NodePath &p_path) {
    const NodePath path = p_path.get_as_property_path();
    Vector<StringName> names;
    for (int i = 0; i < path.get_subname_count(); i++) {
        names.push_back(path.get_subname(i));
    }
    return names;
}

void Object::_set_indexed_bind(const NodePath &p_path, const Variant &p_value) {
    set_indexed(property_path_names(p_path), p_value);
}

Variant Object::_get_indexed_bind(const NodePath &p_path) const {
    return get_indexed(property_path_names(p_path));
}

Array Object::_get_property_list_bind() const {
    List<PropertyInfo> properties;
    get_property_list(&properties);
    return convert_property_list(&properties);
}

void Object::set_meta(const String &p_name, const Variant &p_value) {
    if (p_value.get_type() == Variant::NIL) {
        remove_meta(p_name);
        return;
    }
    if (!metadata) {
        metadata.emplace();
    }
    (*metadata)[p_name] = p_value;
}

void Object::remove_meta(const String &p_name) {
    if (metadata) {
        metadata->erase(p_name);
    }
}

Variant Object::get_meta(const String &p_name, const Variant &p_default) const {
    if (const Variant *value = metadata ? metadata->getptr(p_name) : nullptr) {
        return *value;
    }
    if (p_default.get_type() != Variant::NIL) {
        return p_default;
    }
    ERR_FAIL_V_MSG(Variant(), "The object does not have any 'meta' values with the key '" + p_name + "'.");
}

bool Object::has_meta(const String &p_name) const {
    return metadata && metadata->has(p_name);
}

PoolStringArray Object::get_meta_list() const {
    PoolStringArray names;
    if (!metadata) {
        return names;
    }
    List<Variant> keys;
    metadata->get_key_list(&keys);
    for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
        names.push_back(E->get());
    }
    return names;
}

// -- Script -----------------------------------------------------------------------------------------

void Object::set_script(const Variant &p_script) {
    if (script.get_type() == p_script.get_type() && script.operator Object *() == p_script.operator Object *()) {
        return;
    }
    if (script_instance) {
        memdelete(script_instance);
        script_instance = nullptr;
    }
    script = p_script;

    Ref<Script> s(script);
    if (s.is_valid() && s->can_instance()) {
        script_instance = s->instance_create(this);
    }

    const CoreStringNames *names = core_names();
    if (names) {
        (void)emit_signal(names->script_changed); // failed targets are reported by the emission
    }
}

void Object::set_script_instance(ScriptInstance *p_instance) {
    if (script_instance == p_instance) {
        return;
    }
    if (script_instance) {
        memdelete(script_instance);
    }
    script_instance = p_instance;
    if (p_instance) {
        const Ref<Script> s = p_instance->get_script();
        script = Variant(static_cast<const Object *>(s.ptr()));
    } else {
        script = Variant();
    }
}

// -- Signals ----------------------------------------------------------------------------------------

bool Object::ConnectionRecord::operator<(const ConnectionRecord &p_other) const {
    const ObjectID source_id = source ? source->get_instance_id() : 0;
    const ObjectID other_source_id = p_other.source ? p_other.source->get_instance_id() : 0;
    if (source_id != other_source_id) {
        return source_id < other_source_id;
    }
    if (signal != p_other.signal) {
        return signal < p_other.signal;
    }
    const ObjectID target_id = target ? target->get_instance_id() : 0;
    const ObjectID other_target_id = p_other.target ? p_other.target->get_instance_id() : 0;
    if (target_id != other_target_id) {
        return target_id < other_target_id;
    }
    return method < p_other.method;
}

Object::ConnectionRecord::operator Variant() const {
    Dictionary d;
    d["signal"] = String(signal);
    d["method"] = String(method);
    d["source"] = Variant(source);
    d["target"] = Variant(target);
    Array bound;
    for (int i = 0; i < binds.size(); i++) {
        ERR_FAIL_COND_V(bound.push_back(binds[i]) != OK, Variant());
    }
    d["binds"] = bound;
    d["flags"] = (int64_t)flags;
    return d;
}

int Object::SlotMap::find(const SignalTarget &p_key) const {
    int low = 0;
    int high = slots.size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const SignalTarget &key = slots[middle].target;
        if (key == p_key) {
            return middle;
        }
        if (key < p_key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return -low - 1;
}

bool Object::SlotMap::insert(const SignalSlot &p_slot) {
    const int position = find(p_slot.target);
    DEV_ASSERT(position < 0); // callers look the key up first
    _before_write();
    return slots.insert(-position - 1, p_slot) == OK;
}

thread_local uint32_t Object::SlotMap::emission_depth = 0;
thread_local Vector<Vector<Object::SignalSlot>> *Object::SlotMap::kept_blocks = nullptr;

void Object::SlotMap::_keep_walked_block() {
    walked = false; // the write that follows makes a new block, which no emission walks yet
    if (slots.empty()) {
        return; // no block
    }
    if (!kept_blocks) {
        kept_blocks = memnew(Vector<Vector<SignalSlot>>);
    }
    // A shared block: the write copies it and the emissions keep walking this one. Should the
    // list fail to grow, the write would go in place; that is reported by the storage.
    (void)kept_blocks->push_back(slots);
}

void Object::SlotMap::_release_kept_blocks() {
    // Taken first: what the released connections free may emit signals again.
    Vector<Vector<SignalSlot>> *blocks = kept_blocks;
    kept_blocks = nullptr;
    memdelete(blocks);
}

bool Object::_is_declared_signal(const StringName &p_signal) const {
    if (ClassDB::has_signal(get_class_name(), p_signal)) {
        return true;
    }
    const Ref<Script> s(script);
    return s.is_valid() && s->has_script_signal(p_signal);
}

Error Object::connect(const StringName &p_signal, Object *p_to_object, const StringName &p_method,
                      const Vector<Variant> &p_binds, uint32_t p_flags) {
    ERR_FAIL_NULL_V(p_to_object, ERR_INVALID_PARAMETER);
    if (unlikely(_predelete_ok == PREDELETE_FREED_HELD || p_to_object->_predelete_ok == PREDELETE_FREED_HELD)) {
        return ERR_UNAVAILABLE; // code still running on a freed object: nothing may emit into it
    }

    SignalRecord *s = signal_map.getptr(p_signal);
    if (!s) {
        const bool signal_is_valid = _is_declared_signal(p_signal);
        ERR_FAIL_COND_V_MSG(!signal_is_valid, ERR_INVALID_PARAMETER,
                            "In Object of type '" + get_class() + "': Attempt to connect nonexistent signal '" +
                                String(p_signal) + "' to method '" + p_to_object->get_class() + "." + String(p_method) +
                                "'.");
        s = &signal_map[p_signal];
    }

    SignalTarget target;
    target.id = p_to_object->get_instance_id();
    target.method = p_method;
    const int existing = s->slot_map.find(target);
    if (existing >= 0) {
        if (p_flags & CONNECT_REFERENCE_COUNTED) {
            s->slot_map.getw(existing).reference_count++;
            return OK;
        }
        ERR_FAIL_V_MSG(ERR_INVALID_PARAMETER, "Signal '" + String(p_signal) +
                                                  "' is already connected to given method '" + String(p_method) +
                                                  "' in that object.");
    }

    SignalSlot slot;
    slot.target = target;
    slot.connection.source = this;
    slot.connection.signal = p_signal;
    slot.connection.target = p_to_object;
    slot.connection.method = p_method;
    slot.connection.flags = p_flags;
    slot.connection.binds = p_binds;
    slot.reference_count = (p_flags & CONNECT_REFERENCE_COUNTED) ? 1 : 0;
    slot.incoming_entry = p_to_object->connections.push_back(slot.connection);
    if (!s->slot_map.insert(slot)) {
        p_to_object->connections.erase(slot.incoming_entry);
        return ERR_OUT_OF_MEMORY; // reported by the storage
    }
    return OK;
}

void Object::_disconnect(const StringName &p_signal, Object *p_to_object, const StringName &p_method, bool p_force) {
    ERR_FAIL_NULL(p_to_object);
    // A freed held object lost its connections at its free: its destructors find none to drop.
    const bool freed = _predelete_ok == PREDELETE_FREED_HELD || p_to_object->_predelete_ok == PREDELETE_FREED_HELD;

    SignalRecord *s = signal_map.getptr(p_signal);
    if (!s) {
        if (freed) {
            return;
        }
        const bool signal_is_valid = _is_declared_signal(p_signal);
        ERR_FAIL_COND_MSG(signal_is_valid, "Attempt to disconnect a nonexistent connection to signal '" +
                                               String(p_signal) + "' in " + to_string() + ", with target '" +
                                               String(p_method) + "' in " + p_to_object->to_string() + ".");
        ERR_FAIL_COND_MSG(!s, "Disconnecting nonexistent signal '" + String(p_signal) + "' in " + to_string() + ".");
    }

    SignalTarget target;
    target.id = p_to_object->get_instance_id();
    target.method = p_method;
    if (freed && !s->slot_map.has(target)) {
        return;
    }
    ERR_FAIL_COND_MSG(!s->slot_map.has(target), "Disconnecting nonexistent signal '" + String(p_signal) + "', slot: " +
                                                    String::num_uint64(target.id) + ":" + String(target.method) + ".");

    const int index = s->slot_map.find(target);
    SignalSlot &slot = s->slot_map.getw(index);
    if (!p_force) {
        slot.reference_count--;
        if (slot.reference_count > 0) {
            return;
        }
    }
    p_to_object->connections.erase(slot.incoming_entry);
    s->slot_map.remove(index);

    // Entries of user and script signals stay: they declare the signal.
    if (s->slot_map.empty() && ClassDB::has_signal(get_class_name(), p_signal)) {
        signal_map.erase(p_signal);
    }
}

bool Object::is_connected(const StringName &p_signal, Object *p_to_object, const StringName &p_method) const {
    ERR_FAIL_NULL_V(p_to_object, false);
    const SignalRecord *s = signal_map.getptr(p_signal);
    if (s) {
        SignalTarget target;
        target.id = p_to_object->get_instance_id();
        target.method = p_method;
        return s->slot_map.has(target);
    }
    if (_is_declared_signal(p_signal)) {
        return false;
    }
    ERR_FAIL_V_MSG(false, "Nonexistent signal: " + String(p_signal) + ".");
}

Error Object::emit_signal(const StringName &p_name, const Variant **p_args, int p_argcount) {
    if (_block_signals) {
        return ERR_CANT_ACQUIRE_RESOURCE;
    }
    SignalRecord *s = signal_map.getptr(p_name);
    if (!s) {
        return ERR_UNAVAILABLE; // declared but never connected is no error
    }
    // The target of the direct call under way (the call by name holds it on the other path): one
    // hold for the whole walk, pointed at each target in turn; a target freed in its call waits for
    // the end of the emission. This object needs none: once a call freed it the walk ends without
    // touching it, and its callers are held, or not, by whatever made them run.
    ObjectHold target_hold(nullptr);

    // Read before the connections are: every target in them is live now, and stays so while no
    // object leaves the table, so that their pointers and this object need no lookup until then.
    const uint64_t removals = ObjectDB::get_removal_count();

    // The connections as they are now, walked in place: what the called methods connect or
    // disconnect, and the entry's erasure or this object's, leave this block as it is until
    // end_walk (see SlotMap). Everything needed after a call is read from the block or held
    // locally, since a call may free this object; the block's slots all carry the signal's name.
    const int slot_count = s->slot_map.size();
    const SignalSlot *slots = s->slot_map.begin_walk();
    const ObjectID self_id = _instance_id;

    // One-shot connections to remove once every target was called.
    LocalVector<SignalTarget> oneshots;
    // Emitted arguments followed by a connection's binds; on the heap only when they do not fit.
    const Variant *inline_args[16];
    LocalVector<const Variant *> heap_args;

    Error result = OK;
    for (int i = 0; i < slot_count; i++) {
        const SignalSlot &slot = slots[i];
        Object *target = slot.connection.target;
        if (ObjectDB::get_removal_count() != removals) {
            target = ObjectDB::get_instance(slot.target.id);
            if (!target) {
                continue; // freed by an earlier call of this emission
            }
        }

        const Variant **args = p_args;
        int argcount = p_argcount;
        const Vector<Variant> &binds = slot.connection.binds;
        if (!binds.empty()) {
            argcount = p_argcount + binds.size();
            if (argcount <= 16) {
                args = inline_args;
            } else {
                heap_args.resize(argcount);
                args = heap_args.ptr();
            }
            for (int j = 0; j < p_argcount; j++) {
                args[j] = p_args[j];
            }
            for (int j = 0; j < binds.size(); j++) {
                args[p_argcount + j] = &binds[j]; // held by the walked block
            }
        }

        if (slot.connection.flags & CONNECT_DEFERRED) {
            MessageQueue *queue = MessageQueue::get_singleton();
            if (likely(queue)) {
                // A full queue reports itself.
                (void)queue->push_call(slot.target.id, slot.target.method, args, argcount, true);
            } else {
                ERR_PRINT("Deferred call of '" + String(slot.target.method) + "' from signal '" +
                          String(slot.connection.signal) + "' dropped: there is no message queue.");
            }
        } else {
            Variant::CallError error;
            _emitting++;
            // The bound method kept by an earlier emission runs without the lookup by name while
            // nothing it depends on changed; otherwise it is asked for again.
            MethodBind *direct = nullptr;
            if (target->can_call_direct() && likely(ClassDB::is_sealed())) {
                const uint32_t seal = ClassDB::get_seal_count();
                if (unlikely(slot.direct_seal != seal || slot.direct_argcount != argcount)) {
                    slot.direct_method = target->get_direct_method(slot.target.method, argcount);
                    slot.direct_seal = seal;
                    slot.direct_argcount = argcount;
                }
                direct = slot.direct_method;
            }
            if (likely(direct != nullptr)) {
                target_hold.object = target;
                direct->call(target, args, argcount, error);
                target_hold.object = nullptr;
            } else {
                target->call(slot.target.method, args, argcount, error);
            }
            if (ObjectDB::get_removal_count() != removals && ObjectDB::get_instance(self_id) != this) {
                // A target freed this object: nothing of it may be touched any more, and its
                // connections, one-shots included, went with it.
                SlotMap::end_walk();
                return result;
            }
            _emitting--;

            if (error.error != Variant::CallError::CALL_OK) {
                // The target may have freed itself in the failing call: find it again.
                Object *still = ObjectDB::get_instance(slot.target.id);
                const bool ignored = still && error.error == Variant::CallError::CALL_ERROR_INVALID_METHOD &&
                                     !ClassDB::class_exists(still->get_class_name());
                if (!ignored) {
                    if (still) {
                        ERR_PRINT("Error calling method from signal '" + String(slot.connection.signal) + "': " +
                                  Variant::describe_call_error(still, slot.target.method, args, argcount, error) + ".");
                    }
                    result = ERR_METHOD_NOT_FOUND;
                }
            }
        }

        if (slot.connection.flags & CONNECT_ONESHOT) {
            oneshots.push_back(slot.target);
        }
    }

    for (uint32_t i = 0; i < oneshots.size(); i++) {
        // By id: a target freed meanwhile took its connections with it.
        Object *target = ObjectDB::get_instance(oneshots[i].id);
        if (target) {
            _disconnect(slots[0].connection.signal, target, oneshots[i].method);
        }
    }
    SlotMap::end_walk();
    return result;
}

Error Object::emit_signal(const StringName &p_name, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                          const Variant &p_arg4, const Variant &p_arg5, const Variant &p_arg6, const Variant &p_arg7,
                          const Variant &p_arg8) {
    const Variant *args[8] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5, &p_arg6, &p_arg7, &p_arg8};
    return emit_signal(p_name, args, count_leading_arguments(args));
}

Variant Object::_emit_signal(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
    r_error.argument = 1;
    ERR_FAIL_COND_V(p_argcount < 1, Variant());
    if (p_args[0]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::STRING;
        ERR_FAIL_COND_V(p_args[0]->get_type() != Variant::STRING, Variant());
    }
    r_error.error = Variant::CallError::CALL_OK;
    const StringName signal = *p_args[0];
    (void)emit_signal(signal, p_args + 1, p_argcount - 1); // failed targets are reported by the emission
    return Variant();
}

void Object::add_user_signal(const MethodInfo &p_signal) {
    ERR_FAIL_COND_MSG(p_signal.name == "", "Signal name cannot be empty.");
    ERR_FAIL_COND_MSG(ClassDB::has_signal(get_class_name(), p_signal.name),
                      "User signal's name conflicts with a built-in signal of '" + String(get_class_name()) + "'.");
    ERR_FAIL_COND_MSG(signal_map.has(p_signal.name), "Trying to add already existing signal '" + p_signal.name + "'.");
    signal_map[p_signal.name].user = p_signal;
}

void Object::_add_user_signal(const String &p_name, const Array &p_arguments) {
    MethodInfo declaration;
    declaration.name = p_name;
    for (int i = 0; i < p_arguments.size(); i++) {
        const Dictionary d = p_arguments[i];
        PropertyInfo argument;
        if (const Variant *name = d.getptr("name")) {
            argument.name = *name;
        }
        if (const Variant *type = d.getptr("type")) {
            const int code = *type;
            if (code >= 0 && code < Variant::VARIANT_MAX) { // no other value is a type: it stays Nil
                argument.type = (Variant::Type)code;
            }
        }
        declaration.arguments.push_back(argument);
    }
    add_user_signal(declaration);
}

bool Object::has_user_signal(const StringName &p_name) const {
    const SignalRecord *s = signal_map.getptr(p_name);
    return s && !s->user.name.empty();
}

bool Object::has_signal(const StringName &p_name) const {
    const Ref<Script> s(script);
    if (s.is_valid() && s->has_script_signal(p_name)) {
        return true;
    }
    if (ClassDB::has_signal(get_class_name(), p_name)) {
        return true;
    }
    return has_user_signal(p_name);
}

void Object::get_signal_list(List<MethodInfo> *p_signals) const {
    const Ref<Script> s(script);
    if (s.is_valid()) {
        s->get_script_signal_list(p_signals);
    }
    ClassDB::get_signal_list(get_class_name(), p_signals);
    for (const StringName *name = signal_map.next(nullptr); name; name = signal_map.next(name)) {
        const SignalRecord &record = signal_map.get(*name);
        if (!record.user.name.empty()) {
            p_signals->push_back(record.user);
        }
    }
}

void Object::get_all_signal_connections(List<ConnectionRecord> *p_connections) const {
    for (const StringName *name = signal_map.next(nullptr); name; name = signal_map.next(name)) {
        const SignalRecord &record = signal_map.get(*name);
        for (int i = 0; i < record.slot_map.size(); i++) {
            p_connections->push_back(record.slot_map[i].connection);
        }
    }
}

Array Object::_get_signal_list() const {
    List<MethodInfo> signals;
    get_signal_list(&signals);
    Array list;
    for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(list.push_back(Dictionary(E->get())) != OK, Array());
    }
    return list;
}

Array Object::_get_signal_connection_list(const String &p_signal) const {
    List<ConnectionRecord> all;
    get_all_signal_connections(&all);
    Array list;
    for (const List<ConnectionRecord>::Element *E = all.front(); E; E = E->next()) {
        if (E->get().signal == p_signal) {
            ERR_FAIL_COND_V(list.push_back(E->get()) != OK, Array());
        }
    }
    return list;
}

void Object::get_incoming_connections(List<ConnectionRecord> *p_connections) const {
    for (const List<ConnectionRecord>::Element *E = connections.front(); E; E = E->next()) {
        p_connections->push_back(E->get());
    }
}

Array Object::_get_incoming_connections() const {
    Array list;
    for (const List<ConnectionRecord>::Element *E = connections.front(); E; E = E->next()) {
        Dictionary d;
        d["source"] = Variant(E->get().source);
        d["signal_name"] = String(E->get().signal);
        d["method_name"] = String(E->get().method);
        ERR_FAIL_COND_V(list.push_back(d) != OK, Array());
    }
    return list;
}

Error Object::_connect_bind(const StringName &p_signal, Object *p_to_object, const StringName &p_method,
                            const Array &p_binds, uint32_t p_flags) {
    Vector<Variant> binds;
    for (int i = 0; i < p_binds.size(); i++) {
        binds.push_back(p_binds[i]);
    }
    return connect(p_signal, p_to_object, p_method, binds, p_flags);
}

// -- Life -------------------------------------------------------------------------------------------

Object::Object() {
    _instance_id = ObjectDB::add_instance(this);
}

void Object::_postinitialize() {
    _class_ptr = _get_class_namev();
    _initialize_classv();
    notification(NOTIFICATION_POSTINITIALIZE);
}

void Object::notification(int p_notification, bool p_reversed) {
    const ObjectHold hold(this);
    const ObjectID self_id = _instance_id;
    const uint64_t removals = ObjectDB::get_removal_count();
    _notificationv(p_notification, p_reversed);
    // A handler may have freed the object (a script's processing calling free()): nothing of it
    // may be touched then.
    if (_is_freed(this, self_id, removals)) {
        return;
    }
    if (script_instance) {
        script_instance->notification(p_notification); // last in both directions
    }
}

// The object's reference record, or null: a record another thread is still making is waited for,
// never dereferenced as the marker.
static ObjectRC *settled_record(const std::atomic<ObjectRC *> &p_rc) {
    ObjectRC *rc = p_rc.load(std::memory_order_acquire);
    while (rc == OBJECT_RC_CREATING) {
        std::this_thread::yield();
        rc = p_rc.load(std::memory_order_acquire);
    }
    return rc;
}

bool Object::_predelete() {
    if (unlikely(_predelete_ok != 0)) {
        // Being freed already: a handler of its predelete step, or code still running on it after
        // a free that waits for its hold. That deletion goes on; this one does nothing.
        return false;
    }
    // Found before the handlers run, since the predelete notification holds the object itself.
    ObjectHold *const hold = ObjectHold::_for_free(this);
    _predelete_ok = 1;
    ObjectHold *const deferring = ObjectHold::deferring;
    if (unlikely(hold != nullptr)) {
        ObjectHold::deferring = hold; // what the handlers free (the children) waits with it
    }
    notification(NOTIFICATION_PREDELETE, true);
    ObjectHold::deferring = deferring;
    if (!_predelete_ok) {
        return false;
    }
    _class_ptr = nullptr; // get_class_name falls back to the class-level cache
    if (likely(hold == nullptr) || !hold->_defer(this)) {
        return true; // destroyed now (without the memory to wait, as if it were not held)
    }
    _detach_freed();
    return false;
}

void Object::_detach_freed() {
    // Variants holding the record see a dead object from now on; the object's share of it goes
    // with the destructor.
    if (ObjectRC *rc = settled_record(_rc)) {
        rc->object.store(nullptr, std::memory_order_release);
    }
    // As the destructor does, before the connections: a script stops as it would there.
    if (script_instance) {
        memdelete(script_instance);
        script_instance = nullptr;
    }
    _drop_connections();
    ObjectDB::remove_instance(this);
    _predelete_ok = PREDELETE_FREED_HELD;
}

void Object::_destroy_freed(Object *p_object) {
    void *memory = dynamic_cast<void *>(p_object); // where the most derived class's block begins
    p_object->~Object();                          // virtual: the whole chain
    Memory::free_static(memory);
}

Error Object::_free() {
    ERR_FAIL_COND_V_MSG(_is_held(), ERR_LOCKED,
                        "Can't free a Reference while references to it are held; release them instead.");
    // Servers and other singletons are freed by the engine at shutdown; a script's free would leave
    // every later call on a deleted object.
    ERR_FAIL_COND_V_MSG(Engine::is_singleton_object(this), ERR_LOCKED,
                        "Can't free the singleton '" + String(get_class_name()) + "'; the engine owns it.");
    memdelete(this);
    return OK;
}

ObjectRC *Object::_use_rc() {
    ObjectRC *rc = nullptr;
    if (_rc.compare_exchange_strong(rc, OBJECT_RC_CREATING, std::memory_order_acq_rel, std::memory_order_acquire)) {
        // This thread makes the record: the object's share and the caller's. A Variant made by code
        // still running on a freed held object gets a record that is dead already.
        rc = memnew(ObjectRC(_predelete_ok == PREDELETE_FREED_HELD ? nullptr : this, _instance_id));
        // Nobody can ever take the marker away again: the failure has been reported, stop here.
        CRASH_COND(!rc);
        _rc.store(rc, std::memory_order_release);
        return rc;
    }
    while (rc == OBJECT_RC_CREATING) {
        std::this_thread::yield(); // another thread is publishing the record
        rc = _rc.load(std::memory_order_acquire);
    }
    rc->increment();
    return rc;
}

void *Object::get_script_instance_binding(int p_script_language_index) {
    ERR_FAIL_INDEX_V(p_script_language_index, ScriptRegistry::get_language_count(), nullptr);
    if (!_script_instance_bindings) {
        _script_instance_bindings = (void **)Memory::alloc_static(sizeof(void *) * ScriptRegistry::MAX_LANGUAGES);
        ERR_FAIL_NULL_V(_script_instance_bindings, nullptr);
        memset(_script_instance_bindings, 0, sizeof(void *) * ScriptRegistry::MAX_LANGUAGES);
    }
    if (!_script_instance_bindings[p_script_language_index]) {
        void *binding = ScriptRegistry::get_language(p_script_language_index)->alloc_instance_binding_data(this);
        if (binding) {
            _script_instance_bindings[p_script_language_index] = binding;
            _instance_binding_count.fetch_add(1);
        }
    }
    return _script_instance_bindings[p_script_language_index];
}

bool Object::has_script_instance_binding(int p_script_language_index) const {
    return _script_instance_bindings && p_script_language_index >= 0 &&
           p_script_language_index < ScriptRegistry::MAX_LANGUAGES && _script_instance_bindings[p_script_language_index];
}

void *Object::_release_script_instance_binding(int p_index, int p_moved_from) {
    ERR_FAIL_INDEX_V(p_index, ScriptRegistry::MAX_LANGUAGES, nullptr);
    ERR_FAIL_INDEX_V(p_moved_from, ScriptRegistry::MAX_LANGUAGES, nullptr);
    if (!_script_instance_bindings) {
        return nullptr;
    }
    void *released = _script_instance_bindings[p_index];
    if (released) {
        _instance_binding_count.fetch_sub(1);
    }
    _script_instance_bindings[p_index] = _script_instance_bindings[p_moved_from];
    _script_instance_bindings[p_moved_from] = nullptr; // the same entry when nothing moves
    return released;
}

Object::~Object() {
    // Variants holding the record now see a dead object.
    if (ObjectRC *rc = settled_record(_rc)) {
        rc->object.store(nullptr, std::memory_order_release);
        if (rc->decrement()) {
            memdelete(rc);
        }
        _rc.store(nullptr, std::memory_order_release);
    }

    if (script_instance) {
        memdelete(script_instance);
        script_instance = nullptr;
    }

    if (_script_instance_bindings) {
        for (int i = 0; i < ScriptRegistry::MAX_LANGUAGES; i++) {
            // A language removed before the object has nobody left to free its data.
            if (_script_instance_bindings[i] && i < ScriptRegistry::get_language_count()) {
                ScriptRegistry::get_language(i)->free_instance_binding_data(_script_instance_bindings[i]);
            }
        }
        Memory::free_static(_script_instance_bindings);
        _script_instance_bindings = nullptr;
    }

    if (_emitting) {
        // The emission under way notices on its own and stops touching this object.
        ERR_PRINT("Object " + to_string() +
                  " was freed or unreferenced while a signal is being emitted from it. Try connecting to the signal "
                  "using 'CONNECT_DEFERRED' flag, or use queue_free() to free the object (if this object is a Node) "
                  "to avoid this error and potential crashes.");
    }

    _drop_connections();
    if (_predelete_ok != PREDELETE_FREED_HELD) {
        ObjectDB::remove_instance(this); // a freed held object left at its free
    }
    _instance_id = 0;
    _predelete_ok = 2;
}

void Object::_drop_connections() {
    // Outgoing connections: the targets lose their copies silently; nothing is called.
    while (const StringName *signal_name = signal_map.next(nullptr)) {
        SignalRecord *record = signal_map.getptr(*signal_name);
        for (int i = 0; i < record->slot_map.size(); i++) {
            const SignalSlot &slot = record->slot_map[i];
            slot.connection.target->connections.erase(slot.incoming_entry);
        }
        signal_map.erase(*signal_name);
    }

    // Incoming connections: each source drops its slot, and with it this list's first element.
    while (List<ConnectionRecord>::Element *first = connections.front()) {
        const ConnectionRecord incoming = first->get();
        incoming.source->_disconnect(incoming.signal, this, incoming.method, true);
        if (connections.front() == first) {
            connections.erase(first); // the source had no slot for it (reported): never leave it behind
        }
    }
}

void postinitialize_handler(Object *p_object) {
    p_object->_postinitialize();
}

bool predelete_handler(Object *p_object) {
    return p_object->_predelete();
}

// -- ObjectHold -------------------------------------------------------------------------------------

// The objects waiting for a hold's end, in the order they were freed: a freed object's children
// (freed by its predelete step) come before it, as they are destroyed before it without a hold.
struct ObjectHold::Deferred {
    uint32_t count;
    uint32_t capacity;
    Object *objects[1]; // `capacity` entries
};

ObjectHold *ObjectHold::_for_free(const Object *p_object) {
    ObjectHold *found = nullptr;
    for (ObjectHold *hold = innermost; hold; hold = hold->outer) {
        if (hold->object == p_object || hold == deferring) {
            found = hold; // the last one met is the outermost
        }
    }
    return found;
}

bool ObjectHold::_defer(Object *p_object) {
    if (!deferred || deferred->count == deferred->capacity) {
        const uint32_t capacity = deferred ? deferred->capacity * 2 : 4;
        void *grown = Memory::realloc_static(deferred, sizeof(Deferred) + sizeof(Object *) * (capacity - 1));
        if (!grown) {
            return false; // reported by the allocator
        }
        if (!deferred) {
            static_cast<Deferred *>(grown)->count = 0;
        }
        deferred = static_cast<Deferred *>(grown);
        deferred->capacity = capacity;
    }
    deferred->objects[deferred->count++] = p_object;
    return true;
}

void ObjectHold::_end_deferred() {
    // This hold is no longer in force: what the destructors free waits only for the outer holds.
    Deferred *list = deferred;
    deferred = nullptr;
    for (uint32_t i = 0; i < list->count; i++) {
        Object::_destroy_freed(list->objects[i]);
    }
    Memory::free_static(list);
}

bool ObjectHold::is_held(const Object *p_object) {
    for (const ObjectHold *hold = innermost; hold; hold = hold->outer) {
        if (hold->object == p_object) {
            return true;
        }
    }
    return false;
}

// -- ObjectDB ---------------------------------------------------------------------------------------

ObjectDB::InstanceSlot *ObjectDB::instances = nullptr;
Object **ObjectDB::instance_checks = nullptr;
uint32_t ObjectDB::capacity = 0;
uint32_t ObjectDB::hash_bits = 0;
uint32_t ObjectDB::object_count = 0;
ObjectID ObjectDB::instance_counter = 0;
ObjectDB::TableLock ObjectDB::rw_lock;
std::atomic<uint64_t> ObjectDB::removals{0};

// A marker per thread: its address tells threads apart.
static thread_local const char objectdb_thread_marker = 0;

// Waits out a writer: the count taken on the way in is given back first, so the writer sees no
// reader, then taken again.
void ObjectDB::TableLock::_read_lock_slow() {
    if (unlikely(writer.load(std::memory_order_relaxed) == &objectdb_thread_marker)) {
        abort(); // this thread writes: it would wait for itself
    }
    for (;;) {
        state.fetch_sub(1, std::memory_order_relaxed);
        for (int spins = 0; state.load(std::memory_order_relaxed) & WRITER; spins++) {
            if (spins > 64) {
                std::this_thread::yield();
            }
        }
        if (!(state.fetch_add(1, std::memory_order_acquire) & WRITER)) {
            return;
        }
    }
}

void ObjectDB::TableLock::write_lock() {
    uint32_t free_state = 0;
    if (unlikely(!state.compare_exchange_strong(free_state, WRITER, std::memory_order_acquire,
                                                std::memory_order_relaxed))) {
        _write_lock_slow();
    }
    writer.store(&objectdb_thread_marker, std::memory_order_relaxed);
}

void ObjectDB::TableLock::_write_lock_slow() {
    if (unlikely(writer.load(std::memory_order_relaxed) == &objectdb_thread_marker)) {
        abort(); // this thread writes already: it would wait for itself
    }
    for (int spins = 0;; spins++) {
        uint32_t free_state = 0;
        if (state.load(std::memory_order_relaxed) == 0 &&
            state.compare_exchange_weak(free_state, WRITER, std::memory_order_acquire, std::memory_order_relaxed)) {
            return;
        }
        if (spins > 64) {
            std::this_thread::yield();
        }
    }
}

void ObjectDB::TableLock::write_unlock() {
    writer.store(nullptr, std::memory_order_relaxed);
    state.fetch_sub(WRITER, std::memory_order_release);
}

// The tables' first size. They grow with the number of live objects and never shrink until
// cleanup: a program that makes and frees thousands of objects a frame would otherwise resize
// them up and down every frame.
static constexpr uint32_t OBJECTDB_MIN_CAPACITY = 256;

// Frees the tables at process exit without touching the objects they still name.
struct ObjectDB::TablesOwner {
    ~TablesOwner() {
        WriteScope write(rw_lock);
        _free_tables();
    }
};
ObjectDB::TablesOwner ObjectDB::tables_owner;

// What the table operations below need of each table: its free entry and an entry's home slot.
struct ObjectDB::IdTraits {
    typedef InstanceSlot Entry;
    static _FORCE_INLINE_ bool is_free(const Entry &p_entry) { return p_entry.id == 0; }
    static _FORCE_INLINE_ uint32_t home(const Entry &p_entry) { return _slot_of(p_entry.id); }
};

struct ObjectDB::AddressTraits {
    typedef Object *Entry;
    static _FORCE_INLINE_ bool is_free(const Entry &p_entry) { return p_entry == nullptr; }
    static _FORCE_INLINE_ uint32_t home(const Entry &p_entry) { return _slot_of(_address_key(p_entry)); }
};

// Both tables are kept in Robin Hood order: along a run of occupied slots, entries lie in the
// order of their home slots, each as near its home as the run allows. A search can stop at the
// first entry nearer its home than the search is to the key's, and a removal pulls the entries
// after it back by one only up to the next one that sits at its home: objects made one after
// another sit at their homes, so removing one of them moves nothing.
namespace {

template <class Traits> _FORCE_INLINE_ uint32_t distance_from_home(const typename Traits::Entry &p_entry,
                                                                   uint32_t p_slot, uint32_t p_mask) {
    return (p_slot - Traits::home(p_entry)) & p_mask;
}

// The slot holding the entry that p_matches accepts, or p_capacity.
template <class Traits, class Matches>
uint32_t table_find(const typename Traits::Entry *p_table, uint32_t p_capacity, uint32_t p_home, Matches p_matches) {
    if (p_capacity == 0) {
        return p_capacity;
    }
    const uint32_t mask = p_capacity - 1;
    for (uint32_t slot = p_home, distance = 0;; slot = (slot + 1) & mask, distance++) {
        const typename Traits::Entry &entry = p_table[slot];
        if (Traits::is_free(entry) || distance_from_home<Traits>(entry, slot, mask) < distance) {
            return p_capacity; // the key would lie here
        }
        if (p_matches(entry)) {
            return slot;
        }
    }
}

// The table has a free slot.
template <class Traits> void table_insert(typename Traits::Entry *p_table, uint32_t p_capacity, typename Traits::Entry p_entry) {
    const uint32_t mask = p_capacity - 1;
    for (uint32_t slot = Traits::home(p_entry), distance = 0;; slot = (slot + 1) & mask, distance++) {
        if (Traits::is_free(p_table[slot])) {
            p_table[slot] = p_entry;
            return;
        }
        const uint32_t resident = distance_from_home<Traits>(p_table[slot], slot, mask);
        if (resident < distance) { // the resident is nearer its home: it moves on instead
            std::swap(p_table[slot], p_entry);
            distance = resident;
        }
    }
}

template <class Traits> void table_remove(typename Traits::Entry *p_table, uint32_t p_capacity, uint32_t p_slot) {
    const uint32_t mask = p_capacity - 1;
    for (uint32_t next = (p_slot + 1) & mask;
         !Traits::is_free(p_table[next]) && distance_from_home<Traits>(p_table[next], next, mask) != 0;
         next = (next + 1) & mask) {
        p_table[p_slot] = p_table[next];
        p_slot = next;
    }
    p_table[p_slot] = typename Traits::Entry();
}

} // namespace

uint32_t ObjectDB::_find_id(ObjectID p_id) {
    return table_find<IdTraits>(instances, capacity, capacity ? _slot_of(p_id) : 0,
                                [p_id](const InstanceSlot &p_entry) { return p_entry.id == p_id; });
}

uint32_t ObjectDB::_find_object(const Object *p_object) {
    return table_find<AddressTraits>(instance_checks, capacity, capacity ? _slot_of(_address_key(p_object)) : 0,
                                     [p_object](const Object *p_entry) { return p_entry == p_object; });
}

bool ObjectDB::_resize(uint32_t p_capacity) {
    InstanceSlot *new_instances = (InstanceSlot *)Memory::alloc_static(sizeof(InstanceSlot) * p_capacity);
    Object **new_checks = (Object **)Memory::alloc_static(sizeof(Object *) * p_capacity);
    if (!new_instances || !new_checks) { // reported by the allocator; the old tables stay
        if (new_instances) {
            Memory::free_static(new_instances);
        }
        if (new_checks) {
            Memory::free_static(new_checks);
        }
        return false;
    }
    for (uint32_t i = 0; i < p_capacity; i++) {
        new (&new_instances[i]) InstanceSlot();
        new_checks[i] = nullptr;
    }

    InstanceSlot *old_instances = instances;
    Object **old_checks = instance_checks;
    const uint32_t old_capacity = capacity;
    instances = new_instances;
    instance_checks = new_checks;
    capacity = p_capacity;
    hash_bits = __builtin_ctz(p_capacity);
    for (uint32_t i = 0; i < old_capacity; i++) {
        if (old_instances[i].id != 0) {
            table_insert<IdTraits>(instances, capacity, old_instances[i]);
        }
        if (old_checks[i] != nullptr) {
            table_insert<AddressTraits>(instance_checks, capacity, old_checks[i]);
        }
    }
    if (old_instances) {
        Memory::free_static(old_instances);
        Memory::free_static(old_checks);
    }
    return true;
}

void ObjectDB::_free_tables() {
    if (instances) {
        Memory::free_static(instances);
        Memory::free_static(instance_checks);
    }
    instances = nullptr;
    instance_checks = nullptr;
    capacity = 0;
    hash_bits = 0;
    object_count = 0;
}

ObjectID ObjectDB::add_instance(Object *p_object) {
    WriteScope write(rw_lock);
    const ObjectID id = ++instance_counter;
    if ((uint64_t(object_count) + 1) * 2 > capacity && capacity < (1u << 31)) {
        // Kept at most half full. When the memory is not there the tables fill further, but one
        // slot always stays free to end the probes: an object that finds none is not listed.
        if (!_resize(capacity ? capacity * 2 : OBJECTDB_MIN_CAPACITY) && object_count + 1 >= capacity) {
            return id;
        }
    }
    InstanceSlot entry;
    entry.id = id;
    entry.object = p_object;
    table_insert<IdTraits>(instances, capacity, entry);
    table_insert<AddressTraits>(instance_checks, capacity, p_object);
    object_count++;
    return id;
}

void ObjectDB::remove_instance(Object *p_object) {
    WriteScope write(rw_lock);
    // An object forgotten by cleanup, or never listed for want of memory, is in neither table.
    const uint32_t by_id = _find_id(p_object->get_instance_id());
    if (by_id != capacity) {
        table_remove<IdTraits>(instances, capacity, by_id);
        object_count--;
    }
    const uint32_t by_address = _find_object(p_object);
    if (by_address != capacity) {
        table_remove<AddressTraits>(instance_checks, capacity, by_address);
    }
    removals.fetch_add(1, std::memory_order_release);
}

Object *ObjectDB::get_instance(ObjectID p_instance_id) {
    if (p_instance_id == 0) {
        return nullptr; // never an object's id
    }
    ReadScope read(rw_lock);
    const uint32_t slot = _find_id(p_instance_id);
    return slot == capacity ? nullptr : instances[slot].object;
}

bool ObjectDB::instance_validate(Object *p_object) {
    if (!p_object) {
        return false;
    }
    ReadScope read(rw_lock);
    return _find_object(p_object) != capacity;
}

int ObjectDB::get_object_count() {
    ReadScope read(rw_lock);
    return (int)object_count;
}

void ObjectDB::debug_objects(DebugFunc p_func) {
    ReadScope read(rw_lock);
    for (uint32_t i = 0; i < capacity; i++) {
        if (instances[i].id != 0) {
            p_func(instances[i].object);
        }
    }
}

void ObjectDB::cleanup() {
    WriteScope write(rw_lock);
    if (object_count) {
        WARN_PRINT("ObjectDB instances leaked at exit (run with --verbose for details).");
        const OS *os = OS::get_singleton();
        if (os && os->is_stdout_verbose()) {
            // Listed in the order they were made.
            LocalVector<InstanceSlot> leaked;
            leaked.reserve(object_count);
            for (uint32_t i = 0; i < capacity; i++) {
                if (instances[i].id != 0) {
                    leaked.push_back(instances[i]);
                }
            }
            std::sort(leaked.ptr(), leaked.ptr() + leaked.size(),
                      [](const InstanceSlot &p_a, const InstanceSlot &p_b) { return p_a.id < p_b.id; });
            // The natively bound getters, never a script's override: scripts may be gone by now.
            MethodBind *node_name = ClassDB::get_method("Node", "get_name");
            MethodBind *resource_path = ClassDB::get_method("Resource", "get_path");
            for (uint32_t i = 0; i < leaked.size(); i++) {
                Object *object = leaked[i].object;
                String extra;
                Variant::CallError error;
                if (node_name && object->is_class("Node")) {
                    extra = " - Node name: " + String(node_name->call(object, nullptr, 0, error));
                } else if (resource_path && object->is_class("Resource")) {
                    extra = " - Resource path: " + String(resource_path->call(object, nullptr, 0, error));
                }
                print_line("Leaked instance: " + object->get_class() + ":" + String::num_uint64(leaked[i].id) + extra);
            }
            print_line("Hint: Leaked instances typically happen when nodes are removed from the scene tree (with "
                       "`remove_child()`) but not freed (with `free()` or `queue_free()`).");
        }
    }
    _free_tables();
}
