#ifndef VEXEL_PLUGINSCRIPT_LANGUAGE_H
#define VEXEL_PLUGINSCRIPT_LANGUAGE_H

// A script language that a native library supplies: every question the engine asks a language is
// answered by the matching hook of the library's description record, or by a fixed answer where
// the library left the hook out.
//
// Lifetime: the library's language data is valid from `init` to `finish`; outside that window no
// hook that takes it is called (each such operation reports and gives its neutral answer). The
// language knows its live scripts; destroying it detaches them (see PluginScript::_detach_language),
// so a script or instance that outlives its language never reaches the freed record or library.

#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/templates/set.h"
#include "modules/vxnative/include/vexel_pluginscript_api.h"
#include "modules/vxnative/pluginscript/pluginscript_loader.h"

class PluginScript;

class PluginScriptLanguage : public ScriptLanguage {
    Ref<ResourceFormatLoaderPluginScript> _resource_loader;
    Ref<ResourceFormatSaverPluginScript> _resource_saver;
    const vexel_pluginscript_language_desc _desc; // the library's record, copied at registration
    vexel_pluginscript_language_data *_data = nullptr; // the result of `init`; null outside init..finish
    bool _initialized = false; // `init` ran and `finish` did not since: hooks may be called
    Set<PluginScript *> _scripts; // every script made for this language and not yet destroyed; under _lock

    friend class PluginScript;

public:
    // Guards the instance set of every script of the language, and _scripts. Never held while a
    // library hook runs.
    Mutex _lock;

    const vexel_pluginscript_script_desc *get_script_desc() const { return &_desc.script_desc; }
    vexel_pluginscript_language_data *get_language_data() const { return _data; }
    bool is_initialized() const { return _initialized; }
    Ref<ResourceFormatLoaderPluginScript> get_resource_loader() const { return _resource_loader; }
    Ref<ResourceFormatSaverPluginScript> get_resource_saver() const { return _resource_saver; }

    String get_name() const override;
    // Calls the library's `init` once (again only after `finish`).
    void init() override;
    String get_type() const;
    String get_extension() const;
    // Calls the library's `finish` once and forgets the data.
    void finish() override;

    void get_reserved_words(List<String> *p_words) const override;
    void comment_delimiters(List<String> *p_delimiters) const override;
    void string_delimiters(List<String> *p_delimiters) const override;
    // A new script whose source is the library's template text for the two names.
    Ref<Script> script_template(const String &p_class_name, const String &p_base_class_name) const override;
    bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                  const String &p_path = "", List<String> *r_functions = nullptr) const override;
    // A new, empty script of this language; the caller owns it.
    PluginScript *create_script() const;
    Ref<Script> new_script() const override;
    bool get_first_flag() const { return _desc.first_flag; }
    bool get_second_flag() const { return _desc.second_flag; }
    int locate_function(const String &p_function, const String &p_code) const override;
    String function_stub(const String &p_class, const String &p_name, const PoolStringArray &p_args) const override;
    // Appends one option text per element the library gave; ERR_UNAVAILABLE without the hook.
    Error complete_code(const String &p_code, const String &p_path, Object *p_owner, List<String> *r_options,
                        bool &r_force, String &r_call_hint);
    void reindent_code(String &p_code, int p_from_line, int p_to_line) const override;
    void add_global_constant(const StringName &p_variable, const Variant &p_value) override;

    String debug_get_error() const override;
    int debug_get_stack_level_count() const override;
    int debug_get_stack_level_line(int p_level) const override;
    String debug_get_stack_level_function(int p_level) const override;
    String debug_get_stack_level_source(int p_level) const override;
    // Names and values come in separate lists from the library; only pairs are kept (the first
    // min(names, values) of each), so the two lists always line up.
    void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                      int p_max_subitems = -1, int p_max_depth = -1) override;
    void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                       int p_max_subitems = -1, int p_max_depth = -1) override;
    void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1,
                           int p_max_depth = -1) override;
    String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1,
                                              int p_max_depth = -1) override;

    void get_recognized_extensions(List<String> *p_extensions) const;
    void get_public_functions(List<MethodInfo> *p_functions) const;
    void public_constants(List<Pair<String, Variant>> *p_constants) const override;

    // Copies the record (which the caller may reuse at once) and makes the language's loader and
    // saver. The record must have passed the registration check.
    explicit PluginScriptLanguage(const vexel_pluginscript_language_desc *p_desc);
    ~PluginScriptLanguage() override;
};

#endif // VEXEL_PLUGINSCRIPT_LANGUAGE_H
