#ifndef VEXEL_PLUGINSCRIPT_SCRIPT_H
#define VEXEL_PLUGINSCRIPT_SCRIPT_H

// A script of a language a native library supplies. The engine keeps the source text and path; at
// each reload the library analyses the text into a manifest (name, tool flag, parent, methods,
// signals, properties with their network modes), from which the script answers every query. One
// PluginScriptInstance runs on each object the script is attached to.

#include "core/object/script_language.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "modules/vxnative/include/vexel_pluginscript_api.h"

class PluginScriptLanguage;

class PluginScript : public Script {
    VXCLASS(PluginScript, Script);

    vexel_pluginscript_script_data *_data = nullptr;   // the library's, from the last successful reload
    const vexel_pluginscript_script_desc *_desc = nullptr; // inside the language's record; null once detached
    PluginScriptLanguage *_language = nullptr;         // null before init and once the language is gone
    bool _tool = false;
    bool _valid = false; // false from the start of a reload until it succeeds
    Ref<Script> _base_script;
    StringName _native_base;
    Map<StringName, PropertyInfo> _properties;
    Map<StringName, MethodInfo> _signals;
    Map<StringName, MethodInfo> _methods;
    Map<StringName, int32_t> _rset_modes;
    Map<StringName, int32_t> _rpc_modes;
    Set<Object *> _instances; // owners running an instance; under the language's _lock
    String _source;
    String _path; // the file the source came from; empty for scripts made in memory

    friend class PluginScriptInstance;
    friend class PluginScriptLanguage;

    // The language is being destroyed: forget it, its record and the library's data (the library
    // was finished with the language). Instances stop calling the library too.
    void _detach_language();
    // Whether p_base's chain of parent scripts reaches this script (or runs past the walk bound).
    bool _base_leads_back(const Ref<Script> &p_base) const;

protected:
    static void _bind_methods();

public:
    // Longest chain of parent scripts any walk follows; a longer (or cyclic) chain is refused.
    static constexpr int MAX_BASE_DEPTH = 1024;

    // Binds a new script to its language; once, right after construction.
    void init(PluginScriptLanguage *p_language);

    // Bound as "new": an object (a Reference without a native base) running an instance of this
    // script. Arguments are not passed on.
    Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    ScriptInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner,
                                     Variant::CallError &r_error);

    bool can_instance() const override { return _valid; }
    Ref<Script> get_base_script() const override;
    bool inherits_script(const Ref<Script> &p_script) const;
    StringName get_instance_base_type() const override;
    ScriptInstance *instance_create(Object *p_this) override;
    bool instance_has(const Object *p_this) const override;

    bool has_source_code() const override { return !_source.empty(); }
    String get_source_code() const override { return _source; }
    void set_source_code(const String &p_code) override;
    // Refused (ERR_ALREADY_IN_USE) while instances exist, whatever p_keep_state says: they hold
    // data of the analysis a reload would release. A parent chain leading back to the script is
    // ERR_PARSE_ERROR.
    Error reload(bool p_keep_state = false) override;

    bool has_method(const StringName &p_method) const { return _methods.has(p_method); }
    MethodInfo get_method_info(const StringName &p_method) const;
    bool is_tool() const override { return _tool; }
    ScriptLanguage *get_language() const override;
    const String &get_script_path() const { return _path; }
    int32_t get_rpc_mode(const StringName &p_method) const;
    int32_t get_rset_mode(const StringName &p_property) const;
    const Map<StringName, PropertyInfo> &get_properties() const { return _properties; }

    bool has_script_signal(const StringName &p_signal) const override { return _signals.has(p_signal); }
    void get_script_signal_list(List<MethodInfo> *r_signals) const override;
    bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
    void get_script_method_list(List<MethodInfo> *p_list) const override;
    void get_script_property_list(List<PropertyInfo> *p_list) const override;

    // Reads the file as UTF-8 into the source text; no reload.
    Error load_source_code(const String &p_path);

    PluginScript() {}
    ~PluginScript() override;
};

#endif // VEXEL_PLUGINSCRIPT_SCRIPT_H
