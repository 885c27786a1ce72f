#include "modules/vxnative/pluginscript/pluginscript_language.h"

#include "core/error/error_macros.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "modules/vxnative/pluginscript/pluginscript_loader.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/vexel_api_records.h"

#include <cstring>

namespace {

// Takes over a record a hook returned: the engine value moves out, the record is released.
template <class T, class R> T take_returned(R &r_record) {
    T &held = vexel_api_value<T>(&r_record);
    T value = held;
    held.~T();
    return value;
}

template <class T, class R> const R *as_record(const T &p_value) { return reinterpret_cast<const R *>(&p_value); }
template <class T, class R> R *as_record(T &p_value) { return reinterpret_cast<R *>(&p_value); }

void append_texts(const char *const *p_texts, List<String> *r_list) {
    if (!p_texts || !r_list) {
        return;
    }
    for (const char *const *text = p_texts; *text; text++) {
        r_list->push_back(String(*text)); // byte by byte, as the record's texts are read
    }
}

// Only complete (name, value) pairs reach the caller's lists.
void append_pairs(const PoolStringArray &p_names, const Array &p_values, List<String> *r_names,
                  List<Variant> *r_values) {
    const int count = MIN(p_names.size(), p_values.size());
    for (int i = 0; i < count; i++) {
        if (r_names) {
            r_names->push_back(p_names[i]);
        }
        if (r_values) {
            r_values->push_back(p_values[i]);
        }
    }
}

} // namespace

// Hooks that take the language data are refused while it is not valid (before init, after finish).
#define PLUGINSCRIPT_REQUIRE_DATA_V(m_ret) \
    ERR_FAIL_COND_V_MSG(!_initialized, m_ret, "The PluginScript language '" + get_name() + "' is not initialized.")
#define PLUGINSCRIPT_REQUIRE_DATA() \
    ERR_FAIL_COND_MSG(!_initialized, "The PluginScript language '" + get_name() + "' is not initialized.")

PluginScriptLanguage::PluginScriptLanguage(const vexel_pluginscript_language_desc *p_desc) : _desc(*p_desc) {
    _resource_loader = Ref<ResourceFormatLoaderPluginScript>(memnew(ResourceFormatLoaderPluginScript(this)));
    _resource_saver = Ref<ResourceFormatSaverPluginScript>(memnew(ResourceFormatSaverPluginScript(this)));
}

PluginScriptLanguage::~PluginScriptLanguage() {
    // Scripts that outlive the language (held by the resource cache or by objects) keep working as
    // empty, invalid scripts; none of them reaches this record again.
    Set<PluginScript *> scripts;
    {
        MutexLock lock(_lock);
        scripts = _scripts;
        _scripts.clear();
    }
    for (Set<PluginScript *>::Element *e = scripts.front(); e; e = e->next()) {
        e->get()->_detach_language();
    }
}

String PluginScriptLanguage::get_name() const { return String(_desc.name); }

void PluginScriptLanguage::init() {
    if (_initialized) {
        return;
    }
    _data = _desc.init();
    _initialized = true;
}

String PluginScriptLanguage::get_type() const { return "PluginScript"; }

String PluginScriptLanguage::get_extension() const { return String(_desc.extension); }

void PluginScriptLanguage::finish() {
    if (!_initialized) {
        return;
    }
    vexel_pluginscript_language_data *data = _data;
    _data = nullptr;
    _initialized = false;
    _desc.finish(data);
}

void PluginScriptLanguage::get_reserved_words(List<String> *p_words) const { append_texts(_desc.reserved_words, p_words); }

void PluginScriptLanguage::comment_delimiters(List<String> *p_delimiters) const {
    append_texts(_desc.comment_delimiters, p_delimiters);
}

void PluginScriptLanguage::string_delimiters(List<String> *p_delimiters) const {
    append_texts(_desc.string_delimiters, p_delimiters);
}

Ref<Script> PluginScriptLanguage::script_template(const String &p_class_name, const String &p_base_class_name) const {
    Ref<PluginScript> script(create_script());
    if (_desc.get_template_source_code) {
        PLUGINSCRIPT_REQUIRE_DATA_V(script);
        vexel_string text = _desc.get_template_source_code(_data, as_record<String, vexel_string>(p_class_name),
                                                           as_record<String, vexel_string>(p_base_class_name));
        script->set_source_code(take_returned<String>(text));
    }
    return script;
}

bool PluginScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                                    const String &p_path, List<String> *r_functions) const {
    if (!_desc.validate) {
        return true;
    }
    PLUGINSCRIPT_REQUIRE_DATA_V(true);
    PoolStringArray functions;
    vexel_int line = r_line_error;
    vexel_int column = r_col_error;
    const bool valid = _desc.validate(_data, as_record<String, vexel_string>(p_script), &line, &column,
                                      as_record<String, vexel_string>(r_test_error),
                                      as_record<String, vexel_string>(p_path),
                                      as_record<PoolStringArray, vexel_pool_string_array>(functions));
    r_line_error = line;
    r_col_error = column;
    if (r_functions) {
        for (int i = 0; i < functions.size(); i++) {
            r_functions->push_back(functions[i]);
        }
    }
    return valid;
}

PluginScript *PluginScriptLanguage::create_script() const {
    PluginScript *script = memnew(PluginScript);
    script->init(const_cast<PluginScriptLanguage *>(this));
    return script;
}

Ref<Script> PluginScriptLanguage::new_script() const { return Ref<Script>(create_script()); }

int PluginScriptLanguage::locate_function(const String &p_function, const String &p_code) const {
    if (!_desc.find_function) {
        return -1;
    }
    PLUGINSCRIPT_REQUIRE_DATA_V(-1);
    return _desc.find_function(_data, as_record<String, vexel_string>(p_function),
                               as_record<String, vexel_string>(p_code));
}

String PluginScriptLanguage::function_stub(const String &p_class, const String &p_name,
                                           const PoolStringArray &p_args) const {
    if (!_desc.make_function) {
        return String();
    }
    PLUGINSCRIPT_REQUIRE_DATA_V(String());
    vexel_string text = _desc.make_function(_data, as_record<String, vexel_string>(p_class),
                                            as_record<String, vexel_string>(p_name),
                                            as_record<PoolStringArray, vexel_pool_string_array>(p_args));
    return take_returned<String>(text);
}

Error PluginScriptLanguage::complete_code(const String &p_code, const String &p_path, Object *p_owner,
                                          List<String> *r_options, bool &r_force, String &r_call_hint) {
    if (!_desc.complete_code) {
        return ERR_UNAVAILABLE;
    }
    PLUGINSCRIPT_REQUIRE_DATA_V(ERR_UNAVAILABLE);
    Array options;
    vexel_bool force = r_force;
    const Error err = (Error)_desc.complete_code(_data, as_record<String, vexel_string>(p_code),
                                                 as_record<String, vexel_string>(p_path), (vexel_object *)p_owner,
                                                 as_record<Array, vexel_array>(options), &force,
                                                 as_record<String, vexel_string>(r_call_hint));
    r_force = force;
    if (r_options) {
        for (int i = 0; i < options.size(); i++) {
            r_options->push_back(String(options[i]));
        }
    }
    return err;
}

void PluginScriptLanguage::reindent_code(String &p_code, int p_from_line, int p_to_line) const {
    if (!_desc.auto_indent_code) {
        return;
    }
    PLUGINSCRIPT_REQUIRE_DATA();
    _desc.auto_indent_code(_data, as_record<String, vexel_string>(p_code), p_from_line, p_to_line);
}

void PluginScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
    PLUGINSCRIPT_REQUIRE_DATA();
    const String name = p_variable;
    _desc.add_global_constant(_data, as_record<String, vexel_string>(name), as_record<Variant, vexel_variant>(p_value));
}

String PluginScriptLanguage::debug_get_error() const {
    if (!_desc.debug_get_error) {
        return "Nothing";
    }
    PLUGINSCRIPT_REQUIRE_DATA_V("Nothing");
    vexel_string text = _desc.debug_get_error(_data);
    return take_returned<String>(text);
}

int PluginScriptLanguage::debug_get_stack_level_count() const {
    if (!_desc.debug_get_stack_level_count) {
        return 1;
    }
    PLUGINSCRIPT_REQUIRE_DATA_V(1);
    return _desc.debug_get_stack_level_count(_data);
}

int PluginScriptLanguage::debug_get_stack_level_line(int p_level) const {
    if (!_desc.debug_get_stack_level_line) {
        return 1;
    }
    PLUGINSCRIPT_REQUIRE_DATA_V(1);
    return _desc.debug_get_stack_level_line(_data, p_level);
}

String PluginScriptLanguage::debug_get_stack_level_function(int p_level) const {
    if (!_desc.debug_get_stack_level_function) {
        return "Nothing";
    }
    PLUGINSCRIPT_REQUIRE_DATA_V("Nothing");
    vexel_string text = _desc.debug_get_stack_level_function(_data, p_level);
    return take_returned<String>(text);
}

String PluginScriptLanguage::debug_get_stack_level_source(int p_level) const {
    if (!_desc.debug_get_stack_level_source) {
        return "Nothing";
    }
    PLUGINSCRIPT_REQUIRE_DATA_V("Nothing");
    vexel_string text = _desc.debug_get_stack_level_source(_data, p_level);
    return take_returned<String>(text);
}

void PluginScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                                        int p_max_subitems, int p_max_depth) {
    if (!_desc.debug_get_stack_level_locals) {
        return;
    }
    PLUGINSCRIPT_REQUIRE_DATA();
    PoolStringArray names;
    Array values;
    _desc.debug_get_stack_level_locals(_data, p_level, as_record<PoolStringArray, vexel_pool_string_array>(names),
                                       as_record<Array, vexel_array>(values), p_max_subitems, p_max_depth);
    append_pairs(names, values, p_locals, p_values);
}

void PluginScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                                         int p_max_subitems, int p_max_depth) {
    if (!_desc.debug_get_stack_level_members) {
        return;
    }
    PLUGINSCRIPT_REQUIRE_DATA();
    PoolStringArray names;
    Array values;
    _desc.debug_get_stack_level_members(_data, p_level, as_record<PoolStringArray, vexel_pool_string_array>(names),
                                        as_record<Array, vexel_array>(values), p_max_subitems, p_max_depth);
    append_pairs(names, values, p_members, p_values);
}

void PluginScriptLanguage::debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems,
                                             int p_max_depth) {
    if (!_desc.debug_get_globals) {
        return;
    }
    PLUGINSCRIPT_REQUIRE_DATA();
    PoolStringArray names;
    Array values;
    _desc.debug_get_globals(_data, as_record<PoolStringArray, vexel_pool_string_array>(names),
                            as_record<Array, vexel_array>(values), p_max_subitems, p_max_depth);
    append_pairs(names, values, p_globals, p_values);
}

String PluginScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
                                                                int p_max_subitems, int p_max_depth) {
    if (!_desc.debug_parse_stack_level_expression) {
        return "Nothing";
    }
    PLUGINSCRIPT_REQUIRE_DATA_V("Nothing");
    vexel_string text = _desc.debug_parse_stack_level_expression(
        _data, p_level, as_record<String, vexel_string>(p_expression), p_max_subitems, p_max_depth);
    return take_returned<String>(text);
}

void PluginScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
    append_texts(_desc.recognized_extensions, p_extensions);
}

void PluginScriptLanguage::get_public_functions(List<MethodInfo> *p_functions) const {
    if (!_desc.get_public_functions) {
        return;
    }
    PLUGINSCRIPT_REQUIRE_DATA();
    Array functions;
    _desc.get_public_functions(_data, as_record<Array, vexel_array>(functions));
    for (int i = 0; i < functions.size(); i++) {
        p_functions->push_back(MethodInfo::from_dict(functions[i]));
    }
}

void PluginScriptLanguage::public_constants(List<Pair<String, Variant>> *p_constants) const {
    if (!_desc.get_public_constants) {
        return;
    }
    PLUGINSCRIPT_REQUIRE_DATA();
    Dictionary constants;
    _desc.get_public_constants(_data, as_record<Dictionary, vexel_dictionary>(constants));
    for (const Variant *key = constants.next(); key; key = constants.next(key)) {
        p_constants->push_back(Pair<String, Variant>(String(*key), constants[*key]));
    }
}
