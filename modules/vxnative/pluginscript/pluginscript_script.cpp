#include "modules/vxnative/pluginscript/pluginscript_script.h"

#include "core/error/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/io/script_source_file.h"
#include "core/object/class_db.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "modules/vxnative/pluginscript/pluginscript_instance.h"
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/vexel_api_records.h"

namespace {

// The manifest's counted members, released however the reload ends.
struct ManifestMembers {
    vexel_pluginscript_script_manifest &manifest;

    explicit ManifestMembers(vexel_pluginscript_script_manifest &p_manifest) : manifest(p_manifest) {}
    ~ManifestMembers() {
        // Unaligned members of the packed record: ended through aligned storage.
        vexel_api_destroy<StringName>(&manifest.name);
        vexel_api_destroy<StringName>(&manifest.base);
        vexel_api_destroy<Dictionary>(&manifest.member_lines);
        vexel_api_destroy<Array>(&manifest.methods);
        vexel_api_destroy<Array>(&manifest.signals);
        vexel_api_destroy<Array>(&manifest.properties);
    }
    ManifestMembers(const ManifestMembers &) = delete;
    ManifestMembers &operator=(const ManifestMembers &) = delete;

    // The members sit at unaligned offsets of the packed record: read through aligned copies.
    template <class T, class R> static T read(const R &p_record) {
        alignas(T) unsigned char storage[sizeof(T)];
        memcpy(storage, &p_record, sizeof(T));
        return *reinterpret_cast<const T *>(storage);
    }
};

// "rpc_mode" / "rset_mode": absent or nil is 0 (disabled).
int32_t network_mode(const Dictionary &p_dict, const char *p_key) {
    const Variant mode = p_dict.value_or_nil(p_key);
    return mode.get_type() == Variant::NIL ? 0 : int32_t(int64_t(mode));
}

} // namespace

void PluginScript::_bind_methods() {
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "new", &PluginScript::_new, MethodInfo("new"));
}

void PluginScript::init(PluginScriptLanguage *p_language) {
    ERR_FAIL_NULL(p_language);
    ERR_FAIL_COND(_language != nullptr);
    _language = p_language;
    _desc = p_language->get_script_desc();
    MutexLock lock(p_language->_lock);
    p_language->_scripts.insert(this);
}

void PluginScript::_detach_language() {
    MutexLock lock(_language->_lock);
    _language = nullptr;
    _desc = nullptr;
    _data = nullptr; // the library was finished with its language
    _valid = false;
}

PluginScript::~PluginScript() {
    if (!_language) {
        return;
    }
    if (_data && _desc) {
        _desc->finish(_data);
        _data = nullptr;
    }
    MutexLock lock(_language->_lock);
    _language->_scripts.erase(this);
}

Ref<Script> PluginScript::get_base_script() const {
    return Object::cast_to<PluginScript>(_base_script.ptr()) ? _base_script : Ref<Script>();
}

bool PluginScript::inherits_script(const Ref<Script> &p_script) const {
    const PluginScript *target = Object::cast_to<PluginScript>(p_script.ptr());
    if (!target) {
        return false;
    }
    const PluginScript *s = this;
    for (int depth = 0; s && depth < MAX_BASE_DEPTH; depth++) {
        if (s == target) {
            return true;
        }
        s = Object::cast_to<PluginScript>(s->_base_script.ptr());
    }
    return false;
}

StringName PluginScript::get_instance_base_type() const {
    const PluginScript *s = this;
    for (int depth = 0; s && depth < MAX_BASE_DEPTH; depth++) {
        if (s->_native_base != StringName()) {
            return s->_native_base;
        }
        if (s->_base_script.is_null()) {
            return StringName();
        }
        const PluginScript *next = Object::cast_to<PluginScript>(s->_base_script.ptr());
        if (!next) {
            return s->_base_script->get_instance_base_type();
        }
        s = next;
    }
    return StringName();
}

bool PluginScript::_base_leads_back(const Ref<Script> &p_base) const {
    Ref<Script> s = p_base;
    for (int depth = 0; s.is_valid(); depth++) {
        if (s.ptr() == this || depth >= MAX_BASE_DEPTH) {
            return true;
        }
        const PluginScript *plugin = Object::cast_to<PluginScript>(s.ptr());
        // Another language's script answers for its own chain.
        s = plugin ? plugin->_base_script : s->get_base_script();
    }
    return false;
}

ScriptInstance *PluginScript::instance_create(Object *p_this) {
    ERR_FAIL_NULL_V(p_this, nullptr);
    const StringName base_type = get_instance_base_type();
    if (base_type != StringName() && !ClassDB::is_parent_class(p_this->get_class_name(), base_type)) {
        ERR_FAIL_V_MSG(nullptr, "Script inherits from native type '" + String(base_type) +
                                    "', so it can't be instanced in object of type: '" + p_this->get_class() + "'");
    }
    Variant::CallError unchecked;
    return _create_instance(nullptr, 0, p_this, unchecked);
}

ScriptInstance *PluginScript::_create_instance(const Variant **p_args, int p_argcount, Object *p_owner,
                                               Variant::CallError &r_error) {
    (void)p_args;
    r_error.error = Variant::CallError::CALL_OK;
    ERR_FAIL_COND_V(!_language || !_desc, nullptr);
    PluginScriptInstance *instance = memnew(PluginScriptInstance);
    if (!instance->init(this, p_owner)) {
        r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
        memdelete(instance);
        ERR_FAIL_V(nullptr);
    }
    p_owner->set_script_instance(instance);
    {
        MutexLock lock(_language->_lock);
        _instances.insert(p_owner);
    }
    if (p_argcount > 0) {
        WARN_PRINT("PluginScript doesn't support arguments in the constructor");
    }
    return instance;
}

Variant PluginScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;
    if (!_valid) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    const StringName base_type = get_instance_base_type();
    Object *owner = base_type == StringName() ? memnew(Reference) : ClassDB::instance(base_type);
    if (!owner) {
        r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
        return Variant();
    }
    Reference *reference = Object::cast_to<Reference>(owner);
    Ref<Reference> held;
    if (reference) {
        held = Ref<Reference>(reference); // frees it when the instance is refused
    }
    if (!_create_instance(p_args, p_argcount, owner, r_error)) {
        if (!reference) {
            memdelete(owner);
        }
        return Variant();
    }
    return Variant(static_cast<const Object *>(owner)); // counted when it is a Reference
}

bool PluginScript::instance_has(const Object *p_this) const {
    ERR_FAIL_COND_V(!_language, false);
    MutexLock lock(_language->_lock);
    return _instances.has(const_cast<Object *>(p_this));
}

void PluginScript::set_source_code(const String &p_code) {
    if (_source != p_code) {
        _source = p_code;
    }
}

Error PluginScript::reload(bool p_keep_state) {
    (void)p_keep_state; // live instances block a reload either way
    ERR_FAIL_COND_V(!_language, ERR_UNCONFIGURED);
    int instance_count = 0;
    {
        MutexLock lock(_language->_lock);
        instance_count = _instances.size();
    }
    ERR_FAIL_COND_V_MSG(instance_count > 0, ERR_ALREADY_IN_USE,
                        "Cannot reload a script while " + itos(instance_count) + " objects run it.");
    ERR_FAIL_COND_V_MSG(!_language->is_initialized(), ERR_UNCONFIGURED,
                        "The PluginScript language '" + _language->get_name() + "' is not initialized.");

    _valid = false;
    if (_data) {
        vexel_pluginscript_script_data *data = _data;
        _data = nullptr;
        _desc->finish(data);
    }

    vexel_error err = OK;
    vexel_pluginscript_script_manifest manifest = _desc->init(
        _language->get_language_data(), reinterpret_cast<const vexel_string *>(&_path),
        reinterpret_cast<const vexel_string *>(&_source), &err);
    ManifestMembers members(manifest);
    if (err != OK) {
        return (Error)err;
    }

    const StringName base = ManifestMembers::read<StringName>(manifest.base);
    Ref<Script> base_script = _base_script;
    StringName native_base = _native_base;
    if (base != StringName()) {
        if (ClassDB::class_exists(base)) {
            native_base = base;
        } else {
            const Ref<Script> loaded = ResourceLoader::load(String(base), "");
            const bool leads_back = loaded.is_valid() && _base_leads_back(loaded);
            if ((loaded.is_null() || leads_back) && manifest.data) {
                // The refused analysis's data goes back to the library: nothing else would end it.
                _desc->finish(manifest.data);
            }
            if (loaded.is_null()) {
                ERR_FAIL_V_MSG(ERR_PARSE_ERROR, _path + ": Script '" +
                                                    String(ManifestMembers::read<StringName>(manifest.name)) +
                                                    "' has an invalid parent '" + String(base) + "'.");
            }
            if (leads_back) {
                ERR_FAIL_V_MSG(ERR_PARSE_ERROR, _path + ": Script '" +
                                                    String(ManifestMembers::read<StringName>(manifest.name)) +
                                                    "' has a parent chain leading back to itself ('" +
                                                    String(base) + "').");
            }
            base_script = loaded;
        }
    }
    _base_script = base_script;
    _native_base = native_base;
    _valid = true;
    _data = manifest.data;
    _tool = manifest.is_tool;

    // The tables describe this analysis only: entries of an earlier one do not linger.
    _methods.clear();
    _rpc_modes.clear();
    _signals.clear();
    _properties.clear();
    _rset_modes.clear();

    const Array methods = ManifestMembers::read<Array>(manifest.methods);
    for (int i = 0; i < methods.size(); i++) {
        const Dictionary d = methods[i];
        const MethodInfo info = MethodInfo::from_dict(d);
        _methods[info.name] = info;
        _rpc_modes[info.name] = network_mode(d, "rpc_mode");
    }
    const Array signals = ManifestMembers::read<Array>(manifest.signals);
    for (int i = 0; i < signals.size(); i++) {
        const MethodInfo info = MethodInfo::from_dict(signals[i]);
        _signals[info.name] = info;
    }
    const Array properties = ManifestMembers::read<Array>(manifest.properties);
    for (int i = 0; i < properties.size(); i++) {
        const Dictionary d = properties[i];
        const PropertyInfo info = PropertyInfo::from_dict(d);
        _properties[info.name] = info;
        _rset_modes[info.name] = network_mode(d, "rset_mode");
    }
    return OK;
}

MethodInfo PluginScript::get_method_info(const StringName &p_method) const {
    const Map<StringName, MethodInfo>::Element *e = _methods.find(p_method);
    return e ? e->get() : MethodInfo();
}

ScriptLanguage *PluginScript::get_language() const { return _language; }

int32_t PluginScript::get_rpc_mode(const StringName &p_method) const {
    const Map<StringName, int32_t>::Element *e = _rpc_modes.find(p_method);
    return e ? e->get() : 0;
}

int32_t PluginScript::get_rset_mode(const StringName &p_property) const {
    const Map<StringName, int32_t>::Element *e = _rset_modes.find(p_property);
    return e ? e->get() : 0;
}

void PluginScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
    for (const Map<StringName, MethodInfo>::Element *e = _signals.front(); e; e = e->next()) {
        r_signals->push_back(e->get());
    }
}

bool PluginScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
    (void)p_property, (void)r_value;
    return false;
}

void PluginScript::get_script_method_list(List<MethodInfo> *p_list) const {
    for (const Map<StringName, MethodInfo>::Element *e = _methods.front(); e; e = e->next()) {
        p_list->push_back(e->get());
    }
}

void PluginScript::get_script_property_list(List<PropertyInfo> *p_list) const {
    for (const Map<StringName, PropertyInfo>::Element *e = _properties.front(); e; e = e->next()) {
        p_list->push_back(e->get());
    }
}

Error PluginScript::load_source_code(const String &p_path) {
    String text;
    const Error err = ScriptSourceFile::load_source_code(p_path, text);
    if (err != OK) {
        return err; // the previous text and path stay
    }
    _source = text;
    _path = p_path;
    return OK;
}
