#ifndef VEXEL_PLUGINSCRIPT_INSTANCE_H
#define VEXEL_PLUGINSCRIPT_INSTANCE_H

// One object's state in a PluginScript: the library's instance data, with property access, calls,
// notifications and reference-count changes forwarded to the library's instance hooks. Lists,
// property types and network modes come from the script's tables without a call.

#include "core/object/script_language.h"
#include "modules/vxnative/include/vexel_pluginscript_api.h"

class PluginScript;

class PluginScriptInstance : public ScriptInstance {
    Ref<PluginScript> _script; // keeps the script alive while the instance exists
    Object *_owner = nullptr;  // not counted: the owner owns the instance, so it outlives it
    vexel_pluginscript_instance_data *_data = nullptr; // the library's, from `init`

    // The hooks, or null once the language is gone (then nothing reaches the library).
    const vexel_pluginscript_instance_desc *_desc() const;

public:
    // Asks the library for the object's data; false (reported) when it refuses.
    bool init(PluginScript *p_script, Object *p_owner);

    bool set(const StringName &p_name, const Variant &p_value) override;
    bool get(const StringName &p_name, Variant &r_ret) const override;
    void get_property_list(List<PropertyInfo> *p_properties) const override;
    // NIL with *r_is_valid false for a name the script does not list.
    Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const;
    Object *get_owner() override { return _owner; }
    void get_method_list(List<MethodInfo> *p_list) const override;
    bool has_method(const StringName &p_method) const override;
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    void notification(int p_notification) override;
    String to_string(bool *r_valid) override;
    void refcount_incremented() override;
    bool refcount_decremented() override;
    int get_rpc_mode(const StringName &p_method) const override;
    int get_rset_mode(const StringName &p_member) const override;
    Ref<Script> get_script() const override;
    ScriptLanguage *get_language() override;

    PluginScriptInstance() {}
    // The library's `finish` (only for data it gave), then the owner leaves the script's set.
    ~PluginScriptInstance() override;
};

#endif // VEXEL_PLUGINSCRIPT_INSTANCE_H
