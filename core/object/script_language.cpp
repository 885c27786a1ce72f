#include "core/object/script_language.h"

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/templates/local_vector.h"
#include "core/variant/dictionary.h"

// -- ScriptInstance ---------------------------------------------------------------------------------

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
    Variant::CallError error;
    call(p_method, p_args, p_argcount, error);
}

void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
    Variant::CallError error;
    call(p_method, p_args, p_argcount, error);
}

void ScriptInstance::get_stored_properties(List<Pair<StringName, Variant>> &r_state) {
    List<PropertyInfo> properties;
    get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
            continue;
        }
        const StringName name = E->get().name;
        Variant value;
        if (get(name, value)) {
            r_state.push_back(Pair<StringName, Variant>(name, value));
        }
    }
}

String ScriptInstance::to_string(bool *r_valid) {
    if (r_valid) {
        *r_valid = false;
    }
    return String();
}

// -- Script -----------------------------------------------------------------------------------------

Array Script::_get_script_property_list() {
    List<PropertyInfo> properties;
    get_script_property_list(&properties);
    return convert_property_list(&properties);
}

static Array method_list_to_array(const List<MethodInfo> &p_methods) {
    Array list;
    for (const List<MethodInfo>::Element *E = p_methods.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(list.push_back(Dictionary(E->get())) != OK, Array());
    }
    return list;
}

Array Script::_get_script_method_list() {
    List<MethodInfo> methods;
    get_script_method_list(&methods);
    return method_list_to_array(methods);
}

Array Script::_get_script_signal_list() {
    List<MethodInfo> signals;
    get_script_signal_list(&signals);
    return method_list_to_array(signals);
}

Dictionary Script::_get_script_constant_map() {
    Map<StringName, Variant> constants;
    fill_constant_map(constants);
    Dictionary map;
    for (const Map<StringName, Variant>::Element *E = constants.front(); E; E = E->next()) {
        map[String(E->key())] = E->value();
    }
    return map;
}

Variant Script::_get_property_default_value(const StringName &p_property) {
    Variant value;
    get_property_default_value(p_property, value);
    return value;
}

void Script::_bind_methods() {
    ClassDB::bind_method("can_instance", &Script::can_instance);
    ClassDB::bind_method("instance_has", &Script::instance_has);
    ClassDB::bind_method("has_source_code", &Script::has_source_code);
    ClassDB::bind_method("get_source_code", &Script::get_source_code);
    ClassDB::bind_method("set_source_code", &Script::set_source_code);
    ClassDB::bind_method("reload", &Script::reload, false);
    ClassDB::bind_method("get_base_script", &Script::get_base_script);
    ClassDB::bind_method("get_instance_base_type", &Script::get_instance_base_type);
    ClassDB::bind_method("has_script_signal", &Script::has_script_signal);
    ClassDB::bind_method("get_script_property_list", &Script::_get_script_property_list);
    ClassDB::bind_method("get_script_method_list", &Script::_get_script_method_list);
    ClassDB::bind_method("get_script_signal_list", &Script::_get_script_signal_list);
    ClassDB::bind_method("get_script_constant_map", &Script::_get_script_constant_map);
    ClassDB::bind_method("get_property_default_value", &Script::_get_property_default_value);
    ClassDB::bind_method("is_tool", &Script::is_tool);

    // Neither stored nor shown: the language saves the source itself.
    ClassDB::add_property("Script", PropertyInfo(Variant::STRING, "source_code", PROPERTY_HINT_NONE, "", 0),
                          "set_source_code", "get_source_code");
}

// -- ScriptDebugger ---------------------------------------------------------------------------------

ScriptDebugger *ScriptDebugger::singleton = nullptr;

ScriptDebugger::ScriptDebugger() {
    singleton = this;
}

ScriptDebugger::~ScriptDebugger() {
    if (singleton == this) {
        singleton = nullptr;
    }
}

Set<StringName> &ScriptDebugger::breakpoint_lines(int p_line) {
    Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
    if (!E) {
        E = breakpoints.insert(p_line, Set<StringName>());
    }
    return E->get();
}

void ScriptDebugger::add_breakpoint(int p_line, const StringName &p_source) {
    breakpoint_lines(p_line).insert(p_source);
}

void ScriptDebugger::erase_breakpoint(int p_line, const StringName &p_source) {
    Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
    if (!E) {
        return;
    }
    E->get().erase(p_source);
    if (E->get().empty()) {
        breakpoints.erase(E);
    }
}

bool ScriptDebugger::is_breakpoint(int p_line, const StringName &p_source) const {
    const Map<int, Set<StringName>>::Element *E = breakpoints.find(p_line);
    return E && E->get().has(p_source);
}

// -- ScriptRegistry ---------------------------------------------------------------------------------

ScriptLanguage *ScriptRegistry::_languages[MAX_LANGUAGES] = {};
int ScriptRegistry::_language_count = 0;
RWLock ScriptRegistry::languages_lock;
bool ScriptRegistry::languages_finished = false;
HashMap<StringName, ScriptRegistry::GlobalScriptClass> ScriptRegistry::global_classes;

void ScriptRegistry::register_language(ScriptLanguage *p_language) {
    ERR_FAIL_NULL(p_language);
    // Checked before the lock (the table changes on this thread only): no report under it.
    ERR_FAIL_COND(_language_count >= MAX_LANGUAGES);
    RWLockWrite lock(languages_lock);
    _languages[_language_count++] = p_language;
}

namespace {

// The walk over the live objects when a language leaves the table (ObjectDB::debug_objects takes a
// plain function): the entries it empties, and the data they held.
struct BindingRelease {
    int index = -1;      // the leaving language's
    int moved_from = -1; // of the language that takes its index (index itself when none moves)
    LocalVector<void *> released;
};
BindingRelease *binding_release = nullptr;

void release_binding_of(Object *p_object) {
    void *data = p_object->_release_script_instance_binding(binding_release->index, binding_release->moved_from);
    if (data) {
        binding_release->released.push_back(data);
    }
}

} // namespace

void ScriptRegistry::remove_language(ScriptLanguage *p_language) {
    BindingRelease release;
    {
        RWLockWrite lock(languages_lock);
        for (int i = 0; i < _language_count && release.index < 0; i++) {
            if (_languages[i] != p_language) {
                continue;
            }
            _language_count--;
            if (i < _language_count) {
                SWAP(_languages[i], _languages[_language_count]);
            }
            release.index = i;
            release.moved_from = _language_count;
        }
    }
    if (release.index < 0) {
        return;
    }
    // Objects keep binding data by language index: the leaving language's data goes back to it
    // and the moved language's follows it to the new index, so that neither is handed to (nor
    // freed by) the other, nor to a language registered later at the freed index.
    binding_release = &release;
    ObjectDB::debug_objects(&release_binding_of);
    binding_release = nullptr;
    // Outside every lock: a language may call out while it frees. Once the languages are finished
    // objects no longer call them, and neither does this.
    if (languages_finished) {
        return;
    }
    for (uint32_t i = 0; i < release.released.size(); i++) {
        p_language->free_instance_binding_data(release.released[i]);
    }
}

ScriptLanguage *ScriptRegistry::get_language(int p_idx) {
    ERR_FAIL_INDEX_V(p_idx, _language_count, nullptr);
    return _languages[p_idx];
}

void ScriptRegistry::thread_enter() {
    RWLockRead lock(languages_lock);
    for (int i = 0; i < _language_count; i++) {
        _languages[i]->thread_enter();
    }
}

void ScriptRegistry::thread_exit() {
    RWLockRead lock(languages_lock);
    for (int i = 0; i < _language_count; i++) {
        _languages[i]->thread_exit();
    }
}

void ScriptRegistry::add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language,
                                      const String &p_path) {
    GlobalScriptClass record;
    record.language = p_language;
    record.path = p_path;
    record.base = p_base;
    global_classes[p_class] = record;
}

bool ScriptRegistry::is_global_class(const StringName &p_class) {
    return global_classes.has(p_class);
}

void ScriptRegistry::clear_global_classes() {
    global_classes.clear();
}

void ScriptRegistry::get_global_class_list(List<StringName> *r_global_classes) {
    ERR_FAIL_NULL(r_global_classes);
    // Sorted by name, so installing the classes does not depend on the table's hashing.
    Vector<StringName> names;
    for (const StringName *key = global_classes.next(nullptr); key; key = global_classes.next(key)) {
        names.push_back(*key);
    }
    names.sort_custom<StringName::AlphabeticalLess>();
    for (int i = 0; i < names.size(); i++) {
        r_global_classes->push_back(names[i]);
    }
}

String ScriptRegistry::get_global_class_path(const String &p_class) {
    ERR_FAIL_COND_V(!global_classes.has(p_class), String());
    return global_classes[p_class].path;
}

StringName ScriptRegistry::get_global_class_native_base(const String &p_class) {
    ERR_FAIL_COND_V(!global_classes.has(p_class), StringName());
    String base = global_classes[p_class].base;
    // Each record is visited once at most: a chain longer than the table is a cycle (a record
    // replaced after the start-up check), which must not loop for ever.
    uint32_t steps = 0;
    while (const GlobalScriptClass *record = global_classes.getptr(base)) {
        ERR_FAIL_COND_V_MSG(++steps > global_classes.size(), StringName(), "Cyclic inheritance in script class.");
        base = record->base;
    }
    return base;
}
