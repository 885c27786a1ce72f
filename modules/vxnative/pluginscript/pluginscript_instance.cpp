/*
 * Connects one engine object to the data a plugin language keeps for it. init obtains that data
 * from the library, the calls that act on the instance pass it back through the callbacks of the
 * script's description, and the destructor returns it. Questions about declared members, such as
 * lists, types and RPC modes, are answered by the script without asking the library. init has to
 * run before anything else, because it sets the script that the other methods use.
 */
#include "modules/vxnative/pluginscript/pluginscript_instance.h"

#include "core/error/error_macros.h"
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/vexel_api_records.h"

// The result points into the script's own description, so it is looked up anew for each call and
// not kept. It is null when there is no script or the script has no description.
const vexel_pluginscript_instance_desc *PluginScriptInstance::_desc() const {
    return _script.is_valid() && _script->_desc ? &_script->_desc->instance_desc : nullptr;
}

// Script and owner are stored before anything can fail, so the destructor of a refused instance
// still removes the owner's entry from the script. False means there is no description or the
// library returned null data.
bool PluginScriptInstance::init(PluginScript *p_script, Object *p_owner) {
    _script = Ref<PluginScript>(p_script);
    _owner = p_owner;
    const vexel_pluginscript_instance_desc *desc = _desc();
    ERR_FAIL_NULL_V(desc, false);
    _data = desc->init(p_script->_data, (vexel_object *)p_owner);
    ERR_FAIL_COND_V(_data == nullptr, false);
    return true;
}

PluginScriptInstance::~PluginScriptInstance() {
    const vexel_pluginscript_instance_desc *desc = _desc();
    // Only data the library gave is handed back; a refused instance has none.
    if (desc && _data) {
        desc->finish(_data);
    }
    _data = nullptr;
    PluginScriptLanguage *language = _script.is_valid() ? _script->_language : nullptr;
    if (language && _owner) {
        // The language's lock guards the script's set of instances. It is taken after finish, so
        // this destructor does not itself hold it while library code runs.
        MutexLock lock(language->_lock);
        _script->_instances.erase(_owner);
    }
}

bool PluginScriptInstance::set(const StringName &p_name, const Variant &p_value) {
    const vexel_pluginscript_instance_desc *desc = _desc();
    if (!desc) {
        return false;
    }
    // The callback takes a string, not a StringName, so the name is converted into a local that
    // lives until the call returns.
    const String name = p_name;
    return desc->set_prop(_data, reinterpret_cast<const vexel_string *>(&name),
                          reinterpret_cast<const vexel_variant *>(&p_value));
}

bool PluginScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
    const vexel_pluginscript_instance_desc *desc = _desc();
    if (!desc) {
        return false;
    }
    const String name = p_name;
    // The library writes straight into r_ret, which must therefore already be a constructed
    // Variant.
    return desc->get_prop(_data, reinterpret_cast<const vexel_string *>(&name), reinterpret_cast<vexel_variant *>(&r_ret));
}

void PluginScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
    _script->get_script_property_list(p_properties);
}

// Looks at the properties the script declares, not at the instance's values. A declared property
// may itself have type NIL, so only r_is_valid tells that apart from an unknown name.
Variant::Type PluginScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
    const Map<StringName, PropertyInfo>::Element *e = _script->get_properties().find(p_name);
    if (r_is_valid) {
        *r_is_valid = e != nullptr;
    }
    return e ? e->get().type : Variant::NIL;
}

void PluginScriptInstance::get_method_list(List<MethodInfo> *p_list) const { _script->get_script_method_list(p_list); }

bool PluginScriptInstance::has_method(const StringName &p_method) const { return _script->has_method(p_method); }

Variant PluginScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
                                   Variant::CallError &r_error) {
    const vexel_pluginscript_instance_desc *desc = _desc();
    if (!desc) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    // The library fills r_error through a cast pointer, so both structs must agree in layout; this
    // check covers their size.
    static_assert(sizeof(vexel_variant_call_error) == sizeof(Variant::CallError), "call errors are copied as bytes");
    vexel_variant returned = desc->call_method(_data, reinterpret_cast<const vexel_string_name *>(&p_method),
                                               reinterpret_cast<const vexel_variant **>(p_args), p_argcount,
                                               reinterpret_cast<vexel_variant_call_error *>(&r_error));
    // The returned record is raw storage holding a live Variant, and no destructor runs for it by
    // itself. The value is copied out first and then destroyed by hand; without that, whatever it
    // holds would leak.
    Variant &held = vexel_api_value<Variant>(&returned);
    const Variant result = held;
    held.~Variant();
    return result;
}

void PluginScriptInstance::notification(int p_notification) {
    const vexel_pluginscript_instance_desc *desc = _desc();
    if (desc) {
        desc->notification(_data, p_notification);
    }
}

// The library is not asked for a text: the result is an empty string marked as not valid. r_valid
// may be null.
String PluginScriptInstance::to_string(bool *r_valid) {
    if (r_valid) {
        *r_valid = false;
    }
    return String();
}

// The two reference count callbacks are optional, so each is tested before use; the other
// callbacks are called without such a test and have to be present.
void PluginScriptInstance::refcount_incremented() {
    const vexel_pluginscript_instance_desc *desc = _desc();
    if (desc && desc->refcount_incremented) {
        desc->refcount_incremented(_data);
    }
}

bool PluginScriptInstance::refcount_decremented() {
    const vexel_pluginscript_instance_desc *desc = _desc();
    if (desc && desc->refcount_decremented) {
        return desc->refcount_decremented(_data);
    }
    // With no callback to decide, the answer is true.
    return true;
}

int PluginScriptInstance::get_rpc_mode(const StringName &p_method) const { return _script->get_rpc_mode(p_method); }

int PluginScriptInstance::get_rset_mode(const StringName &p_member) const { return _script->get_rset_mode(p_member); }

Ref<Script> PluginScriptInstance::get_script() const { return _script; }

ScriptLanguage *PluginScriptInstance::get_language() { return _script->get_language(); }
