/*
 * Keeps the project's settings in one table, from a name to its value, default, list order and
 * restart flag. Writes end in _set and reads by name in _get, which may swap a base name for a
 * feature-tagged key such as "name.tag". Tags take effect when a key is set, so "_custom_features"
 * has to be set before the keys that use its tags. Declarations add defaults on top of values
 * already present, and the property list is sorted and given hints each time it is asked for. One
 * recursive lock guards the tables and the resource path, while an atomic countdown reports
 * changes.
 */
#include "core/project_settings.h"

#include "core/dictionary.h"
#include "core/error_macros.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/sort_array.h"

ProjectSettings *ProjectSettings::singleton = nullptr;

namespace {

// Condition text for _find_or_report, worded as ERR_FAIL_COND would print the same test, so a
// failed lookup reads like any other engine error.
const char *const CONDITION_ABSENT = "Condition \"!props.has(p_name)\" is true.";
// The variant for a method that returns a value; the -1 in the text has to stay equal to what
// get_order returns on a miss.
const char *const CONDITION_ABSENT_RETURNED = "Condition \"!props.has(p_name)\" is true. Returned: -1";

// One line of the property list before sorting.
struct ListedSetting {
    String name;
    Variant::Type type = Variant::NIL;
    int32_t order = 0;
    uint32_t usage = 0;
};

// Sorts by order, then by name. set_order can give two settings the same number, and the table is
// walked in no useful order, so the name keeps the list the same from run to run.
struct ListedSettingLess {
    bool operator()(const ListedSetting &p_a, const ListedSetting &p_b) const {
        if (p_a.order != p_b.order) {
            return p_a.order < p_b.order;
        }
        return p_a.name < p_b.name;
    }
};

// Settings under these prefixes are stored but not shown to an editor.
bool _is_storage_only(const String &p_name) {
    // Matched at the start of the name only: "input/jump" is storage-only, "my_input/jump" is not.
    static const char *const prefixes[] = {"input/", "import/", "export/", "/remap", "/locale", "/autoload"};
    for (const char *prefix : prefixes) {
        if (p_name.begins_with(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

// -- Lookup helpers -----------------------------------------------------------------------------------

ProjectSettings::SettingEntry *ProjectSettings::_find_or_report(const StringName &p_name, const char *p_function,
                                                                const char *p_condition) const {
    // Takes no lock itself, so the caller must hold it for the lookup and for as long as it uses
    // the returned pointer.
    const SettingEntry *entry = props.getptr(p_name);
    if (unlikely(!entry)) {
        // The file and line printed are those of this helper; p_function is what tells the reader
        // which setter or getter was called.
        _err_print_error(p_function, __FILE__, __LINE__, p_condition,
                         "Request for nonexistent project setting: " + String(p_name) + ".");
        return nullptr;
    }
    // The const_cast lets const getters and the setters share one lookup. A const caller must only
    // read through the result.
    return const_cast<SettingEntry *>(entry);
}

bool ProjectSettings::_is_feature_active(const String &p_feature) const {
    // The platform's built-in tags join here once the OS layer answers feature queries; custom
    // feature tags are active already.
    return custom_features.has(p_feature);
}

// -- Property hooks -----------------------------------------------------------------------------------

bool ProjectSettings::_set(const StringName &p_name, const Variant &p_value) {
    MutexLock guard(lock);
    // Armed before anything else, so erasing, adding feature tags and storing an equal value all
    // count as changes. Several sets before the next tick merge into one report.
    change_countdown.store(2, std::memory_order_relaxed);

    // Nil means "remove", so this function never stores a nil value. A name set again after
    // removal gets a fresh order and loses its default and restart flag.
    if (p_value.get_type() == Variant::NIL) {
        props.erase(p_name);
        return true;
    }

    // Compared by text: a static name would outlive the name table.
    if (p_name == "_custom_features") {
        // Tags are added to those already active, and the key itself is not stored in props:
        // "demo,web" activates both tags, but has_setting("_custom_features") stays false.
        const Vector<String> features = String(p_value).split(",");
        for (int i = 0; i < features.size(); i++) {
            custom_features.insert(features[i]);
        }
        return true;
    }

    // The first active feature among the suffixes makes this key replace its base name on reads.
    const String name = p_name;
    // With only "web" active, setting "display/width.mobile.web" skips "mobile", matches "web" and
    // maps "display/width" to the full key. If two keys match the same base, the one set last
    // wins. The tagged key is still stored below under its own full name.
    if (name.find(".") != -1) {
        const Vector<String> parts = name.split(".");
        for (int i = 1; i < parts.size(); i++) {
            if (_is_feature_active(parts[i].strip_edges())) {
                feature_override_keys[StringName(parts[0])] = p_name;
                break;
            }
        }
    }

    // An existing entry is changed in place, which keeps its order, default and restart flag; only
    // a new name draws a number from next_order.
    SettingEntry *entry = props.getptr(p_name);
    if (entry) {
        entry->value = p_value;
        return true;
    }
    SettingEntry created;
    created.order = next_order++;
    created.value = p_value;
    props.set(p_name, created);
    return true;
}

bool ProjectSettings::_get(const StringName &p_name, Variant &r_ret) const {
    MutexLock guard(lock);
    const StringName *name = &p_name; // a pointer, so a hit touches no reference count
    if (!disable_feature_overrides) {
        // One step only: the override key is looked up directly in props and is not itself
        // redirected.
        const StringName *override_key = feature_override_keys.getptr(p_name);
        if (override_key) {
            name = override_key;
        }
    }
    const SettingEntry *entry = props.getptr(*name);
    // r_ret is left untouched on a miss, so get_setting_named then returns the nil Variant it
    // started with.
    if (!entry) {
        WARN_PRINT("Property not found: " + String(*name));
        return false;
    }
    r_ret = entry->value;
    return true;
}

// -- Settings -------------------------------------------------------------------------------------------

bool ProjectSettings::has_setting(const String &p_name) const {
    MutexLock guard(lock);
    // Tests the literal name and ignores feature overrides, unlike get_setting.
    return props.has(StringName(p_name));
}

void ProjectSettings::set_setting(const String &p_name, const Variant &p_value) {
    _set(StringName(p_name), p_value);
}

Variant ProjectSettings::get_setting(const String &p_name) const {
    return get_setting_named(StringName(p_name));
}

Variant ProjectSettings::get_setting_named(const StringName &p_name) const {
    Variant ret;
    _get(p_name, ret);
    return ret;
}

// Records the default that the revert methods compare with and return; the current value does not
// change. The setting must already exist.
void ProjectSettings::set_initial_value(const String &p_name, const Variant &p_value) {
    MutexLock guard(lock);
    SettingEntry *entry = _find_or_report(StringName(p_name), FUNCTION_STR, CONDITION_ABSENT);
    if (entry) {
        entry->initial_value = p_value;
    }
}

void ProjectSettings::set_restart_if_changed(const String &p_name, bool p_restart) {
    MutexLock guard(lock);
    SettingEntry *entry = _find_or_report(StringName(p_name), FUNCTION_STR, CONDITION_ABSENT);
    if (entry) {
        entry->restart_if_changed = p_restart;
    }
}

// Numbers need not be unique. One below CUSTOM_ORDER_BASE also counts as already placed, so
// set_builtin_order and global_def will leave it alone.
void ProjectSettings::set_order(const String &p_name, int p_order) {
    MutexLock guard(lock);
    SettingEntry *entry = _find_or_report(StringName(p_name), FUNCTION_STR, CONDITION_ABSENT);
    if (entry) {
        entry->order = p_order;
    }
}

int ProjectSettings::get_order(const String &p_name) const {
    MutexLock guard(lock);
    const SettingEntry *entry = _find_or_report(StringName(p_name), FUNCTION_STR, CONDITION_ABSENT_RETURNED);
    return entry ? entry->order : -1;
}

void ProjectSettings::set_builtin_order(const String &p_name) {
    MutexLock guard(lock);
    SettingEntry *entry = _find_or_report(StringName(p_name), FUNCTION_STR, CONDITION_ABSENT);
    // Only settings still in the custom range are moved, so repeated calls neither reshuffle the
    // list nor use up more built-in numbers.
    if (entry && entry->order >= CUSTOM_ORDER_BASE) {
        entry->order = next_builtin_order++;
    }
}

void ProjectSettings::clear(const String &p_name) {
    MutexLock guard(lock);
    const StringName name(p_name);
    if (_find_or_report(name, FUNCTION_STR, CONDITION_ABSENT)) {
        props.erase(name);
    }
}

// The flag is dropped; the one visible effect is the error for an unknown name.
void ProjectSettings::set_ignore_value_in_docs(const String &p_name, bool p_ignore) {
    (void)p_ignore; // documentation only: nothing here reads it
    MutexLock guard(lock);
    (void)_find_or_report(StringName(p_name), FUNCTION_STR, CONDITION_ABSENT);
}

void ProjectSettings::set_custom_property_info(const String &p_prop, const PropertyInfo &p_info) {
    MutexLock guard(lock);
    const StringName name(p_prop);
    ERR_FAIL_COND(!props.has(p_prop));
    PropertyInfo stored = p_info;
    // The table key and the stored name are forced to agree, whatever name the caller left in
    // p_info.
    stored.name = p_prop;
    property_hints[name] = stored;
}

void ProjectSettings::_add_property_info_bind(const Dictionary &p_info) {
    ERR_FAIL_COND(!p_info.has("name"));
    ERR_FAIL_COND(!p_info.has("type"));

    // Held to the end, so the setting checked below is still there when the hint is stored.
    MutexLock guard(lock);
    // The raw fields, checked before a PropertyInfo is formed (the type is range-checked as an
    // integer: an out-of-range value is no Variant::Type).
    struct {
        String name;
        int64_t type = 0;
    } pinfo;
    pinfo.name = p_info.get("name", Variant());
    ERR_FAIL_COND(!props.has(pinfo.name));
    pinfo.type = p_info.get("type", Variant());
    // Checked at 64 bits, before the cast. Narrowed to 32 bits first, 4294967297 would become 1
    // and pass as a valid type.
    ERR_FAIL_INDEX(pinfo.type, Variant::VARIANT_MAX);

    PropertyInfo info;
    info.type = Variant::Type(pinfo.type);
    info.name = pinfo.name;
    if (p_info.has("hint")) {
        info.hint = PropertyHint(int(p_info.get("hint", Variant())));
    }
    if (p_info.has("hint_string")) {
        info.hint_string = p_info.get("hint_string", Variant());
    }
    // A "usage" entry in the dictionary is not read; _get_property_list works out the usage of
    // each line itself.
    info.usage = PROPERTY_USAGE_DEFAULT;
    set_custom_property_info(info.name, info);
}

bool ProjectSettings::property_can_revert(const String &p_name) const {
    MutexLock guard(lock);
    const SettingEntry *entry = props.getptr(StringName(p_name));
    if (!entry) {
        return false;
    }
    // A differing type counts as a change by itself, because Variant comparison can treat an int 1
    // and a real 1.0 as equal.
    if (entry->value.get_type() != entry->initial_value.get_type()) {
        return true;
    }
    return entry->value != entry->initial_value;
}

Variant ProjectSettings::property_get_revert(const String &p_name) const {
    MutexLock guard(lock);
    const SettingEntry *entry = props.getptr(StringName(p_name));
    return entry ? entry->initial_value : Variant();
}

// -- Declarations -------------------------------------------------------------------------------------

Variant ProjectSettings::global_def(const StringName &p_name, const Variant &p_default, bool p_restart_if_changed) {
    // Held across every step (the lock is recursive), so a concurrent set or declaration of the same
    // name cannot slip between the existence check and the recording of the default.
    MutexLock guard(lock);
    // A value set before the declaration is kept, and p_default then serves only as the default to
    // revert to. A nil default for an absent name stores nothing, so the steps below would report
    // the setting as missing.
    if (!props.has(p_name)) {
        _set(p_name, p_default);
    }
    Variant ret;
    // Read through _get, so the caller may receive the value of an active feature override, while
    // the default and order below are recorded on p_name itself.
    _get(p_name, ret);

    // The steps of the single setters are repeated inline, each passing that setter's name, so an
    // error reads as if the setter had been called.
    SettingEntry *entry = _find_or_report(p_name, "set_initial_value", CONDITION_ABSENT);
    if (entry) {
        entry->initial_value = p_default;
    }
    entry = _find_or_report(p_name, "set_builtin_order", CONDITION_ABSENT);
    if (entry && entry->order >= CUSTOM_ORDER_BASE) {
        entry->order = next_builtin_order++;
    }
    entry = _find_or_report(p_name, "set_restart_if_changed", CONDITION_ABSENT);
    if (entry) {
        entry->restart_if_changed = p_restart_if_changed;
    }
    (void)_find_or_report(p_name, "set_ignore_value_in_docs", CONDITION_ABSENT);
    return ret;
}

// Needs a live ProjectSettings; before one is constructed it reports an error and returns nil
// without recording the declaration.
Variant _GLOBAL_DEF(const StringName &p_var, const Variant &p_default, bool p_restart_if_changed) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    ERR_FAIL_COND_V(!settings, Variant());
    return settings->global_def(p_var, p_default, p_restart_if_changed);
}

// -- Property list ------------------------------------------------------------------------------------

void ProjectSettings::_get_property_list(List<PropertyInfo> *p_list) const {
    // The category entry and the registered properties come before this, from VXCLASS.
    MutexLock guard(lock);
    Vector<ListedSetting> listed;
    const StringName *key = nullptr;
    // Passing null starts the walk and null ends it. The keys come in table order, hence the sort
    // afterwards.
    while ((key = props.next(key))) {
        const SettingEntry &entry = props.get(*key);
        ListedSetting line;
        line.name = *key;
        line.type = entry.value.get_type();
        line.order = entry.order;
        line.usage =
            _is_storage_only(line.name) ? PROPERTY_USAGE_STORAGE : (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR);
        if (entry.restart_if_changed) {
            line.usage |= PROPERTY_USAGE_RESTART_IF_CHANGED;
        }
        listed.push_back(line);
    }
    listed.sort_custom<ListedSettingLess>();

    for (int i = 0; i < listed.size(); i++) {
        const ListedSetting &line = listed[i];
        // Tagged keys share the hint of their base name: in "display/width.web" the dot is at 13,
        // so the lookup uses "display/width".
        const int dot = line.name.find(".");
        const StringName hint_key(dot == -1 ? line.name : line.name.substr(0, dot));
        const PropertyInfo *hint = property_hints.getptr(hint_key);
        if (hint) {
            // The type and hint come from the registered info, not from the current value; only
            // the name and usage are replaced for this line.
            PropertyInfo info = *hint;
            info.name = line.name;
            info.usage = line.usage;
            p_list->push_back(info);
            continue;
        }
        p_list->push_back(PropertyInfo(line.type, line.name, PROPERTY_HINT_NONE, String(), line.usage));
    }
}

// -- Paths --------------------------------------------------------------------------------------------

String ProjectSettings::localize_path(const String &p_path) const {
    String res_dir;
    {
        // The folder is copied so that the lock is not held during the disk access below.
        MutexLock guard(lock);
        res_dir = resource_dir;
    }
    // Without a project folder, or for a path that is already virtual or absolute and outside the
    // folder, the path is only simplified. Other relative paths go on and are resolved by
    // DirAccess.
    if (res_dir.empty() || p_path.begins_with("res://") || p_path.begins_with("user://") ||
        (p_path.is_abs_path() && !p_path.begins_with(res_dir))) {
        return p_path.simplify_path();
    }

    DirAccess *dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    ERR_FAIL_COND_V(!dir, p_path.simplify_path());
    const String path = p_path.replace("\\", "/").simplify_path();

    // Succeeds only for an existing directory. Files and paths not yet created take the route
    // through their parent further down.
    if (dir->change_dir(path) == OK) {
        const String cwd = dir->get_current_dir().replace("\\", "/").plus_file("");
        memdelete(dir);
        // The trailing "/" keeps a sibling whose name merely begins with the project folder's
        // name from matching.
        const String res_path = res_dir.plus_file("");
        if (cwd.begins_with(res_path)) {
            return cwd.replace_first(res_path, "res://");
        }
        return p_path;
    }
    // Freed before the recursion, so a deep missing path does not hold one open DirAccess per
    // level.
    memdelete(dir);

    const int sep = path.rfind("/");
    if (sep == -1) {
        return "res://" + path;
    }
    const String parent = localize_path(path.substr(0, sep));
    if (parent.empty()) {
        return String();
    }
    const int from = parent.ends_with("/") ? sep + 1 : sep;
    return parent + path.substr(from, path.length() - from);
}

String ProjectSettings::globalize_path(const String &p_path) const {
    if (p_path.begins_with("res://")) {
        String res_dir;
        {
            MutexLock guard(lock);
            res_dir = resource_dir;
        }
        if (!res_dir.empty()) {
            return p_path.replace_first("res:/", res_dir);
        }
        return p_path.replace_first("res://", "");
    }
    if (p_path.begins_with("user://")) {
        const String data_dir = FileAccess::get_user_data_dir();
        if (!data_dir.empty()) {
            return p_path.replace_first("user:/", data_dir);
        }
        return p_path.replace_first("user://", "");
    }
    return p_path;
}

// -- State ----------------------------------------------------------------------------------------------

String ProjectSettings::get_resource_path() const {
    MutexLock guard(lock);
    return resource_dir;
}

void ProjectSettings::set_resource_path(const String &p_path) {
    MutexLock guard(lock);
    resource_dir = p_path;
}

bool ProjectSettings::is_using_pack() const {
    MutexLock guard(lock);
    return using_pack;
}

void ProjectSettings::set_using_pack(bool p_using) {
    MutexLock guard(lock);
    using_pack = p_using;
}

void ProjectSettings::set_disable_feature_overrides(bool p_disable) {
    MutexLock guard(lock);
    // Affects reads only. _set goes on recording override keys meanwhile, so turning overrides
    // back on takes effect at once.
    disable_feature_overrides = p_disable;
}

bool ProjectSettings::has_custom_feature(const String &p_feature) const {
    MutexLock guard(lock);
    return custom_features.has(p_feature);
}

Set<String> ProjectSettings::get_custom_features() const {
    MutexLock guard(lock);
    return custom_features;
}

// Returns true once per burst of changes: the tick from 2 to 1 reports, the tick from 1 to 0 does
// not, and later ticks find 0. A set in between puts it back to 2, so the next tick reports again.
bool ProjectSettings::_tick_change_countdown() {
    int32_t current = change_countdown.load(std::memory_order_relaxed);
    while (current != 0) {
        // If _set stores 2 between the load and the exchange, the exchange fails and reloads
        // current, so the new change is not overwritten by an old count.
        if (change_countdown.compare_exchange_weak(current, current - 1, std::memory_order_relaxed)) {
            return current == 2;
        }
    }
    return false;
}

// -- Registration and life ----------------------------------------------------------------------------

void ProjectSettings::_bind_methods() {
    ClassDB::bind_method("has_setting", &ProjectSettings::has_setting);
    ClassDB::bind_method("set_setting", &ProjectSettings::set_setting);
    ClassDB::bind_method("get_setting", &ProjectSettings::get_setting);
    ClassDB::bind_method("set_order", &ProjectSettings::set_order);
    ClassDB::bind_method("get_order", &ProjectSettings::get_order);
    ClassDB::bind_method("set_initial_value", &ProjectSettings::set_initial_value);
    // Scripts pass a Dictionary, so the checking wrapper is bound rather than
    // set_custom_property_info.
    ClassDB::bind_method("add_property_info", &ProjectSettings::_add_property_info_bind);
    ClassDB::bind_method("clear", &ProjectSettings::clear);
    ClassDB::bind_method("localize_path", &ProjectSettings::localize_path);
    ClassDB::bind_method("globalize_path", &ProjectSettings::globalize_path);
    ClassDB::bind_method("property_can_revert", &ProjectSettings::property_can_revert);
    ClassDB::bind_method("property_get_revert", &ProjectSettings::property_get_revert);
    ClassDB::add_signal("ProjectSettings", MethodInfo("project_settings_changed"));
}

ProjectSettings::ProjectSettings() {
    // A second instance is a detached table: replacing the live one would strand every reader.
    ERR_FAIL_COND_MSG(singleton, "ProjectSettings singleton already exists.");
    singleton = this;
}

ProjectSettings::~ProjectSettings() {
    // A detached second instance must not clear the pointer to the live one when it is destroyed.
    if (singleton == this) {
        singleton = nullptr;
    }
}
