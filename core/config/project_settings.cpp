#include "core/config/project_settings.h"

#include "core/io/safe_save.h"

// Sections: lookup helpers; property hooks; settings; declarations; property list; paths; state;
// reading settings files; project discovery; writing settings files; built-in settings;
// registration and life.

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/config/engine.h"
#include "core/io/file_access_network.h"
#include "core/error/error_macros.h"
#include "core/io/compression.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/file_access_pack.h"
#include "core/io/marshalls.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/templates/pool_vector.h"
#include "core/templates/sort_array.h"
#include "core/variant/variant_parser.h"

ProjectSettings *ProjectSettings::singleton = nullptr;

namespace {

const char *const CONDITION_ABSENT = "Condition \"!props.has(p_name)\" is true.";
const char *const CONDITION_ABSENT_RETURNED = "Condition \"!props.has(p_name)\" is true. Returned: -1";

// One line of the property list before sorting.
struct ListedSetting {
    String name;
    Variant::Type type = Variant::NIL;
    int32_t order = 0;
    uint32_t usage = 0;
};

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
    const SettingEntry *entry = props.getptr(p_name);
    if (unlikely(!entry)) {
        _err_print_error(p_function, __FILE__, __LINE__, p_condition,
                         "Request for nonexistent project setting: " + String(p_name) + ".");
        return nullptr;
    }
    return const_cast<SettingEntry *>(entry);
}

bool ProjectSettings::_is_feature_active(const String &p_feature) const {
    // The OS asks the singleton's custom features too; a detached table also has its own.
    OS *os = OS::get_singleton();
    return (os && os->has_feature(p_feature)) || custom_features.has(p_feature);
}

// -- Property hooks -----------------------------------------------------------------------------------

bool ProjectSettings::_set(const StringName &p_name, const Variant &p_value) {
    MutexLock guard(lock);
    change_countdown.store(2, std::memory_order_relaxed);

    if (p_value.get_type() == Variant::NIL) {
        props.erase(p_name);
        return true;
    }

    // Compared by text: a static name would outlive the name table.
    if (p_name == "_custom_features") {
        const Vector<String> features = String(p_value).split(",");
        for (int i = 0; i < features.size(); i++) {
            custom_features.insert(features[i]);
        }
        return true;
    }

    // The first active feature among the suffixes makes this key replace its base name on reads.
    const String name = p_name;
    if (name.find(".") != -1) {
        const Vector<String> parts = name.split(".");
        for (int i = 1; i < parts.size(); i++) {
            if (_is_feature_active(parts[i].strip_edges())) {
                feature_override_keys[StringName(parts[0])] = p_name;
                break;
            }
        }
    }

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
        const StringName *override_key = feature_override_keys.getptr(p_name);
        if (override_key) {
            name = override_key;
        }
    }
    const SettingEntry *entry = props.getptr(*name);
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
    info.usage = PROPERTY_USAGE_DEFAULT;
    set_custom_property_info(info.name, info);
}

bool ProjectSettings::property_can_revert(const String &p_name) const {
    MutexLock guard(lock);
    const SettingEntry *entry = props.getptr(StringName(p_name));
    if (!entry) {
        return false;
    }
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
    if (!props.has(p_name)) {
        _set(p_name, p_default);
    }
    Variant ret;
    _get(p_name, ret);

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
        const int dot = line.name.find(".");
        const StringName hint_key(dot == -1 ? line.name : line.name.substr(0, dot));
        const PropertyInfo *hint = property_hints.getptr(hint_key);
        if (hint) {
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
        MutexLock guard(lock);
        res_dir = resource_dir;
    }
    if (res_dir.empty() || p_path.begins_with("res://") || p_path.begins_with("user://") ||
        (p_path.is_abs_path() && !p_path.begins_with(res_dir))) {
        return p_path.simplify_path();
    }

    DirAccessRef dir = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    ERR_FAIL_COND_V(!dir, p_path.simplify_path());
    const String path = p_path.replace("\\", "/").simplify_path();

    if (dir->change_dir(path) == OK) {
        const String cwd = dir->get_current_dir().replace("\\", "/").plus_file("");
        // The trailing "/" keeps a sibling whose name merely begins with the project folder's
        // name from matching.
        const String res_path = res_dir.plus_file("");
        if (cwd.begins_with(res_path)) {
            return cwd.replace_first(res_path, "res://");
        }
        return p_path;
    }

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

bool ProjectSettings::_tick_change_countdown() {
    int32_t current = change_countdown.load(std::memory_order_relaxed);
    while (current != 0) {
        if (change_countdown.compare_exchange_weak(current, current - 1, std::memory_order_relaxed)) {
            return current == 2;
        }
    }
    return false;
}

// -- Reading settings files ---------------------------------------------------------------------------

namespace {

// The size of one binary entry without its key and value bytes: two u32 lengths.
constexpr uint64_t BINARY_ENTRY_MIN_SIZE = 8;

} // namespace

Error ProjectSettings::_load_settings_binary(const String &p_path) {
    Error err;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }

    uint8_t hdr[4] = {};
    f->get_buffer(hdr, 4);
    if (hdr[0] != 'E' || hdr[1] != 'C' || hdr[2] != 'F' || hdr[3] != 'G') {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Corrupted header in binary project.binary (not ECFG).");
    }

    // Every count and length is checked against the bytes left before anything is read or
    // allocated: a truncated or hostile file fails here instead of allocating on its word.
    const uint64_t file_len = f->get_len();
    const uint32_t count = f->get_32();
    ERR_FAIL_COND_V_MSG(f->eof_reached() || count > (file_len - f->get_position()) / BINARY_ENTRY_MIN_SIZE,
                        ERR_FILE_CORRUPT, "Corrupted entry count in binary settings file '" + p_path + "'.");

    Vector<uint8_t> data;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t slen = f->get_32();
        ERR_FAIL_COND_V_MSG(f->eof_reached() || slen > file_len - f->get_position(), ERR_FILE_CORRUPT,
                            "Corrupted key length in binary settings file '" + p_path + "'.");
        CharString cs;
        ERR_FAIL_COND_V(cs.resize(slen + 1) != OK, ERR_OUT_OF_MEMORY);
        cs.set(slen, 0);
        ERR_FAIL_COND_V_MSG(f->get_buffer((uint8_t *)cs.ptrw(), slen) != slen, ERR_FILE_CORRUPT,
                            "Corrupted key in binary settings file '" + p_path + "'.");
        String key;
        // parse_utf8 answers true when it rejects the bytes.
        ERR_FAIL_COND_V_MSG(key.parse_utf8(cs.get_data(), (int)slen), ERR_FILE_CORRUPT,
                            "Invalid UTF-8 key in binary settings file '" + p_path + "'.");

        const uint32_t vlen = f->get_32();
        ERR_FAIL_COND_V_MSG(f->eof_reached() || vlen > file_len - f->get_position() || vlen > INT32_MAX,
                            ERR_FILE_CORRUPT, "Corrupted value length in binary settings file '" + p_path + "'.");
        ERR_FAIL_COND_V(data.resize(vlen) != OK, ERR_OUT_OF_MEMORY);
        ERR_FAIL_COND_V_MSG(f->get_buffer(data.ptrw(), vlen) != vlen, ERR_FILE_CORRUPT,
                            "Corrupted value in binary settings file '" + p_path + "'.");

        Variant value;
        err = decode_variant(value, data.ptr(), (int)vlen, nullptr, true);
        ERR_CONTINUE_MSG(err != OK, "Error decoding property: " + key + ".");
        set(key, value);
    }
    return OK;
}

Error ProjectSettings::_load_settings_text(const String &p_path) {
    Error err;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        // The real reason: a file that exists but cannot be read is not a missing project.
        return err != OK ? err : ERR_FILE_CANT_OPEN;
    }

    VariantParser::StreamFile stream(f);
    String assign;
    Variant value;
    VariantParser::Tag next_tag;
    int lines = 0;
    String error_text;
    String section;
    int64_t config_version = 0;

    while (true) {
        assign = String();
        next_tag.fields.clear();
        next_tag.name = String();

        err = VariantParser::read_tag_or_assignment(&stream, lines, error_text, next_tag, assign, value);
        if (err == ERR_FILE_EOF) {
            if (config_version <= 3) {
                _convert_old_input_actions();
            }
            return OK;
        }
        if (err != OK) {
            ERR_PRINT("Error parsing " + p_path + " at line " + itos(lines) + ": " + error_text +
                      " File might be corrupted.");
            return err;
        }

        if (!assign.empty()) {
            if (section.empty() && assign == "config_version") {
                config_version = value;
                if (config_version > CONFIG_VERSION) {
                    ERR_FAIL_V_MSG(ERR_FILE_CANT_OPEN,
                                   vformat("Can't open project at '%s', its `config_version` (%d) is from a more "
                                           "recent and incompatible version of the engine. Expected config "
                                           "version: %d.",
                                           p_path, config_version, CONFIG_VERSION));
                }
                continue;
            }
            set(section.empty() ? assign : section + "/" + assign, value);
            continue;
        }
        if (!next_tag.name.empty()) {
            section = next_tag.name;
        }
    }
}

void ProjectSettings::_convert_old_input_actions() {
    MutexLock guard(lock);
    const StringName *key = nullptr;
    while ((key = props.next(key))) {
        SettingEntry &entry = props.get(*key);
        if (!String(*key).begins_with("input/") || entry.value.get_type() != Variant::ARRAY) {
            continue;
        }
        Dictionary action;
        action["deadzone"] = 0.5;
        action["events"] = entry.value;
        entry.value = action;
    }
}

Error ProjectSettings::_load_settings_text_or_binary(const String &p_text_path, const String &p_bin_path) {
    Error err = _load_settings_binary(p_bin_path);
    if (err == OK) {
        return OK;
    }
    if (err != ERR_FILE_NOT_FOUND) {
        ERR_PRINT("Couldn't load file '" + p_bin_path + "', error code " + itos(err) + ".");
    }

    err = _load_settings_text(p_text_path);
    if (err == OK) {
        return OK;
    }
    if (err != ERR_FILE_NOT_FOUND) {
        ERR_PRINT("Couldn't load file '" + p_text_path + "', error code " + itos(err) + ".");
    }
    return err;
}

// -- Project discovery ----------------------------------------------------------------------------------

bool ProjectSettings::load_resource_pack(const String &p_pack, bool p_replace_files, int p_offset) {
    ERR_FAIL_COND_V(p_offset < 0, false);
    PackedData *packs = PackedData::get_singleton();
    if (!packs) {
        return false;
    }
    if (!packs->add_pack(p_pack, p_replace_files, (uint64_t)p_offset)) {
        return false;
    }
    // From now on "res://" directories are the packs' tree.
    DirAccess::make_default<DirAccessPack>(DirAccess::ACCESS_RESOURCES);
    set_using_pack(true);
    return true;
}

Error ProjectSettings::_setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
    // Overrides load only over a project that loaded; a missing override file is normal.
    auto load_overrides = [this](Error p_loaded, const String &p_override) {
        if (p_loaded == OK) {
            (void)_load_settings_text(p_override);
        }
    };

    if (!p_main_pack.empty()) {
        const bool ok = load_resource_pack(p_main_pack);
        ERR_FAIL_COND_V_MSG(!ok, ERR_CANT_OPEN, "Cannot open resource pack '" + p_main_pack + "'.");
        const Error err = _load_settings_text_or_binary("res://project.vexel", "res://project.binary");
        load_overrides(err, p_main_pack.get_base_dir().plus_file("override.cfg"));
        return err;
    }

    OS *os = OS::get_singleton();
    const String exec_path = os ? os->get_executable_path() : String();
    if (!exec_path.empty()) {
        const String exec_dir = exec_path.get_base_dir();
        const String exec_file = exec_path.get_file();
        const String exec_base = exec_file.get_basename();
        const String candidates[] = {
            exec_path, // a pack appended to the executable
            exec_dir.plus_file(exec_base + ".pck"),
            exec_dir.plus_file(exec_file + ".pck"),
            exec_base + ".pck",
            exec_file + ".pck",
        };
        for (const String &candidate : candidates) {
            if (!load_resource_pack(candidate)) {
                continue;
            }
            const Error err = _load_settings_text_or_binary("res://project.vexel", "res://project.binary");
            load_overrides(err, exec_dir.plus_file("override.cfg"));
            return err;
        }
    }

    if (RemoteFileClient::get_singleton()) {
        // "--remote-fs": the project is the server's; its files are "res://" paths on the wire.
        const Error err = _load_settings_text_or_binary("res://project.vexel", "res://project.binary");
        load_overrides(err, "res://override.cfg");
        return err;
    }

    const String os_resource_dir = os ? os->get_resource_dir() : String();
    if (!os_resource_dir.empty()) {
        String dir = os_resource_dir.replace("\\", "/");
        if (dir.ends_with("/")) {
            dir = dir.substr(0, dir.length() - 1);
        }
        set_resource_path(dir);
        const Error err = _load_settings_text_or_binary("res://project.vexel", "res://project.binary");
        load_overrides(err, "res://override.cfg");
        return err;
    }

    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    ERR_FAIL_COND_V_MSG(!d, ERR_CANT_CREATE, "Cannot create DirAccess for path '" + p_path + "'.");

    // A folder that cannot be entered would silently leave the search in the working directory.
    const Error entered = d->change_dir(p_path);
    ERR_FAIL_COND_V_MSG(entered != OK, ERR_FILE_BAD_PATH, "Cannot open the project folder '" + p_path + "'.");

    String current_dir = d->get_current_dir();
    String resource_path = current_dir;
    bool found = false;
    Error err = ERR_FILE_NOT_FOUND;
    while (true) {
        err = _load_settings_text_or_binary(current_dir.plus_file("project.vexel"),
                                            current_dir.plus_file("project.binary"));
        if (err == OK) {
            load_overrides(err, current_dir.plus_file("override.cfg"));
            resource_path = current_dir;
            found = true;
            break;
        }
        // Only a folder without settings files sends the search upwards: a file that is there but
        // unreadable or broken is this project's, and another project must not stand in for it.
        if (!p_upwards || err != ERR_FILE_NOT_FOUND) {
            break;
        }
        (void)d->change_dir(".."); // reported; a failed step stays put and ends the walk below
        if (d->get_current_dir() == current_dir) {
            break; // the root
        }
        current_dir = d->get_current_dir();
    }

    resource_path = resource_path.replace("\\", "/");
    if (!found) {
        set_resource_path(resource_path);
        return err;
    }
    if (resource_path.length() > 0 && resource_path[resource_path.length() - 1] == '/') {
        resource_path = resource_path.substr(0, resource_path.length() - 1);
    }
    set_resource_path(resource_path);
    return OK;
}

Error ProjectSettings::setup(const String &p_path, const String &p_main_pack, bool p_upwards) {
    const Error err = _setup(p_path, p_main_pack, p_upwards);
    if (err == OK) {
        const String custom_settings = global_def("application/config/project_settings_override", "");
        if (!custom_settings.empty()) {
            (void)_load_settings_text(custom_settings);
        }
    }

    Compression::zstd_long_distance_matching = get_setting("compression/formats/zstd/long_distance_matching");
    Compression::zstd_level = get_setting("compression/formats/zstd/compression_level");
    Compression::zstd_window_log_size = get_setting("compression/formats/zstd/window_log_size");
    Compression::zlib_level = get_setting("compression/formats/zlib/compression_level");
    Compression::gzip_level = get_setting("compression/formats/gzip/compression_level");
    return err;
}

// -- Writing settings files -----------------------------------------------------------------------------

namespace {

// One setting or custom value to save.
struct SaveEntry {
    String name;
    int32_t order = 0;
    Variant::Type type = Variant::NIL;
    uint32_t flags = 0; // 3 for table settings, 1 for custom values; the writers do not read it
};

struct SaveEntryLess {
    bool operator()(const SaveEntry &p_a, const SaveEntry &p_b) const {
        if (p_a.order != p_b.order) {
            return p_a.order < p_b.order;
        }
        return p_a.name < p_b.name;
    }
};

// A write-error state of a handle: ERR_FILE_EOF is a read state, not a failed write.
Error write_state(FileAccess *p_file) {
    const Error err = p_file->get_error();
    return err == ERR_FILE_EOF ? OK : err;
}

// The settings writers' use of SafeSave (core/io/safe_save.h): the handle stays here until commit,
// which checks every write and the close before the durable rename. Dropped without commit (an
// early return), the temporary file goes and the target keeps its old content.
class SettingsSave {
    SafeSave save;
    FileAccessRef file;

public:
    explicit SettingsSave(const String &p_path) : save(p_path) {}

    Error open() {
        Error err = OK;
        file = save.open(&err);
        if (!file) {
            return err != OK ? err : ERR_FILE_CANT_OPEN;
        }
        return OK;
    }
    FileAccess *get() { return file; }

    Error commit() {
        Error err = write_state(file);
        // Closing writes what is still buffered: it can fail too.
        file->close();
        if (err == OK) {
            err = write_state(file);
        }
        file.reset();
        ERR_FAIL_COND_V_MSG(err != OK, err, "Couldn't write the settings file '" + save.get_target() + "'.");
        return save.commit();
    }
};

} // namespace

Error ProjectSettings::_save_settings_text(const String &p_file, const Map<String, List<String>> &p_props,
                                           const CustomMap &p_custom, const String &p_custom_features) {
    SettingsSave save(p_file);
    const Error err = save.open();
    ERR_FAIL_COND_V_MSG(err != OK, err, "Couldn't save project.vexel - " + p_file + ".");
    FileAccess *file = save.get();

    String text = "; Engine configuration file.\n"
                  "; It's best edited using the editor UI and not directly,\n"
                  "; since the parameters that go here are not all obvious.\n"
                  ";\n"
                  "; Format:\n"
                  ";   [section] ; section goes between []\n"
                  ";   param=value ; assign values to parameters\n"
                  "\n"
                  "config_version=" +
                  itos(CONFIG_VERSION) + "\n";
    if (!p_custom_features.empty()) {
        // Written as a string literal, so a backslash in a feature reads back as itself.
        String quoted;
        (void)VariantWriter::write_to_string(p_custom_features, quoted);
        text += "custom_features=" + quoted + "\n";
    }
    text += "\n";
    file->store_string(text);

    bool first = true;
    for (const Map<String, List<String>>::Element *e = p_props.front(); e; e = e->next()) {
        text = String();
        if (!first) {
            text += "\n";
        }
        first = false;
        if (!e->key().empty()) {
            text += "[" + e->key() + "]\n\n";
        }
        for (const List<String>::Element *f = e->get().front(); f; f = f->next()) {
            const String key = f->get();
            const String name = e->key().empty() ? key : e->key() + "/" + key;
            const CustomMap::Element *custom = p_custom.find(name);
            const Variant value = custom ? custom->get() : get(name);

            String value_text;
            const Error write_err = VariantWriter::write_to_string(value, value_text);
            ERR_FAIL_COND_V_MSG(write_err != OK, write_err, "Could not write the value of setting \"" + name + "\".");
            text += key.quote_property_name() + "=" + value_text + "\n";
        }
        file->store_string(text);
    }
    return save.commit();
}

Error ProjectSettings::_save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props,
                                             const CustomMap &p_custom, const String &p_custom_features) {
    SettingsSave save(p_file);
    Error err = save.open();
    ERR_FAIL_COND_V_MSG(err != OK, err, "Couldn't save project.binary at " + p_file + ".");
    FileAccess *file = save.get();

    const uint8_t hdr[4] = {'E', 'C', 'F', 'G'};
    file->store_buffer(hdr, 4);

    int count = 0;
    for (const Map<String, List<String>>::Element *e = p_props.front(); e; e = e->next()) {
        count += e->get().size();
    }

    Vector<uint8_t> buffer;
    if (!p_custom_features.empty()) {
        file->store_32(count + 1);
        const String key = "_custom_features";
        const Variant value = p_custom_features;
        int len = 0;
        err = encode_variant(value, nullptr, len, false);
        if (err != OK) {
            ERR_FAIL_V(err);
        }
        ERR_FAIL_COND_V(buffer.resize(len) != OK, ERR_OUT_OF_MEMORY);
        err = encode_variant(value, buffer.ptrw(), len, false);
        if (err != OK) {
            ERR_FAIL_V(err);
        }
        file->store_pascal_string(key);
        file->store_32(len);
        file->store_buffer(buffer.ptr(), len);
    } else {
        file->store_32(count);
    }

    for (const Map<String, List<String>>::Element *e = p_props.front(); e; e = e->next()) {
        for (const List<String>::Element *f = e->get().front(); f; f = f->next()) {
            const String name = e->key().empty() ? f->get() : e->key() + "/" + f->get();
            const CustomMap::Element *custom = p_custom.find(name);
            const Variant value = custom ? custom->get() : get(name);

            int len = 0;
            err = encode_variant(value, nullptr, len, true);
            ERR_FAIL_COND_V_MSG(err != OK, ERR_INVALID_DATA, "Error when trying to encode Variant.");
            ERR_FAIL_COND_V(buffer.resize(len) != OK, ERR_OUT_OF_MEMORY);
            err = encode_variant(value, buffer.ptrw(), len, true);
            ERR_FAIL_COND_V_MSG(err != OK, ERR_INVALID_DATA, "Error when trying to encode Variant.");
            file->store_pascal_string(name);
            file->store_32(len);
            file->store_buffer(buffer.ptr(), len);
        }
    }
    return save.commit();
}

Error ProjectSettings::save_custom(const String &p_path, const CustomMap &p_custom,
                                   const Vector<String> &p_custom_features) {
    ERR_FAIL_COND_V_MSG(p_path == "", ERR_INVALID_PARAMETER, "Project settings save path cannot be empty.");

    Vector<SaveEntry> entries;
    {
        MutexLock guard(lock);
        const StringName *key = nullptr;
        while ((key = props.next(key))) {
            const SettingEntry &entry = props.get(*key);
            const String name = *key;
            if (p_custom.has(name)) {
                continue;
            }
            if (entry.value.get_type() == entry.initial_value.get_type() && entry.value == entry.initial_value) {
                continue;
            }
            SaveEntry line;
            line.name = name;
            line.order = entry.order;
            line.type = entry.value.get_type();
            line.flags = 3;
            entries.push_back(line);
        }
        for (const CustomMap::Element *e = p_custom.front(); e; e = e->next()) {
            const SettingEntry *entry = props.getptr(StringName(e->key()));
            SaveEntry line;
            line.name = e->key();
            line.order = entry ? entry->order : NO_ORDER_BASE;
            line.type = e->get().get_type();
            line.flags = 1;
            entries.push_back(line);
        }
    }
    entries.sort_custom<SaveEntryLess>();

    Map<String, List<String>> props_by_section;
    for (int i = 0; i < entries.size(); i++) {
        const String &name = entries[i].name;
        const int div = name.find("/");
        const String section = div == -1 ? String() : name.substr(0, div);
        const String key = div == -1 ? name : name.substr(div + 1, name.length() - div - 1);
        Map<String, List<String>>::Element *e = props_by_section.find(section);
        if (!e) {
            e = props_by_section.insert(section, List<String>());
        }
        e->get().push_back(key);
    }

    String custom_features;
    for (int i = 0; i < p_custom_features.size(); i++) {
        if (i > 0) {
            custom_features += ",";
        }
        custom_features += p_custom_features[i].strip_edges().replace("\"", "");
    }

    if (p_path.ends_with(".vexel") || p_path.ends_with("override.cfg")) {
        return _save_settings_text(p_path, props_by_section, p_custom, custom_features);
    }
    if (p_path.ends_with(".binary")) {
        return _save_settings_binary(p_path, props_by_section, p_custom, custom_features);
    }
    ERR_FAIL_V_MSG(ERR_FILE_UNRECOGNIZED, "Unknown config file format: " + p_path + ".");
}

Error ProjectSettings::_save_custom_path(const String &p_path) {
    return save_custom(p_path);
}

Error ProjectSettings::save() {
    const String res_dir = get_resource_path();
    // A pack or remote project has no folder of its own: saving must not fall back to the working
    // directory.
    ERR_FAIL_COND_V_MSG(res_dir.empty(), ERR_UNCONFIGURED,
                        "Cannot save project settings: the project has no resource folder (it runs from a pack "
                        "or a remote file system).");
    const Error err = save_custom(res_dir.plus_file("project.vexel"));
    if (err == OK) {
        const uint64_t modified = FileAccess::get_modified_time(res_dir.plus_file("project.vexel"));
        MutexLock guard(lock);
        last_save_time = modified;
    }
    return err;
}

uint64_t ProjectSettings::get_last_save_time() const {
    MutexLock guard(lock);
    return last_save_time;
}

// -- Built-in settings ----------------------------------------------------------------------------------

namespace {

// An input event made by class name, so the core builds without the input classes; without them
// an action's event list stays empty.
Variant make_input_event(const char *p_class, const char *p_property, int64_t p_value, bool p_shift = false) {
    if (!ClassDB::class_exists(p_class) || !ClassDB::can_instance(p_class)) {
        return Variant();
    }
    Object *event = ClassDB::instance(p_class);
    if (!event) {
        return Variant();
    }
    Variant held = event; // a reference-counted event is held from here
    event->set(p_property, p_value);
    if (p_shift) {
        event->set("shift", true);
    }
    return held;
}

struct ActionEvent {
    const char *event_class;
    const char *property;
    int64_t value;
    bool shift;
};

Dictionary make_action(std::initializer_list<ActionEvent> p_events) {
    Array events;
    for (const ActionEvent &e : p_events) {
        const Variant event = make_input_event(e.event_class, e.property, e.value, e.shift);
        if (event.get_type() != Variant::NIL) {
            ERR_FAIL_COND_V(events.push_back(event) != OK, Dictionary());
        }
    }
    Dictionary action;
    action["deadzone"] = 0.5;
    action["events"] = events;
    return action;
}

ActionEvent key(int64_t p_scancode, bool p_shift = false) {
    return {"InputEventKey", "scancode", p_scancode, p_shift};
}

ActionEvent joy(int64_t p_button) {
    return {"InputEventJoypadButton", "button_index", p_button, false};
}

} // namespace

void ProjectSettings::_declare_builtin_settings() {
    auto hint = [this](const char *p_name, Variant::Type p_type, PropertyHint p_hint, const char *p_hint_string) {
        MutexLock guard(lock);
        property_hints[StringName(p_name)] = PropertyInfo(p_type, p_name, p_hint, p_hint_string);
    };
    auto custom_hint = [this](const char *p_name, Variant::Type p_type, PropertyHint p_hint,
                              const char *p_hint_string) {
        set_custom_property_info(p_name, PropertyInfo(p_type, p_name, p_hint, p_hint_string));
    };

    global_def("application/config/name", "");
    global_def("application/config/description", "");
    hint("application/config/description", Variant::STRING, PROPERTY_HINT_MULTILINE_TEXT, "");
    global_def("application/run/main_scene", "");
    hint("application/run/main_scene", Variant::STRING, PROPERTY_HINT_FILE, "*.tscn,*.scn,*.res");
    global_def("application/run/disable_stdout", false);
    global_def("application/run/disable_stderr", false);
    global_def("application/config/use_hidden_project_data_directory", true, true);
    global_def("application/config/use_custom_user_dir", false);
    global_def("application/config/custom_user_dir_name", "");
    global_def("application/config/project_settings_override", "");
    global_def("display/window/size/width", 1024);
    custom_hint("display/window/size/width", Variant::INT, PROPERTY_HINT_RANGE, "0,7680,1,or_greater");
    global_def("display/window/size/height", 600);
    custom_hint("display/window/size/height", Variant::INT, PROPERTY_HINT_RANGE, "0,4320,1,or_greater");
    global_def("display/window/size/resizable", true);
    global_def("display/window/size/borderless", false);
    global_def("display/window/size/fullscreen", false);
    global_def("display/window/size/always_on_top", false);
    global_def("display/window/size/test_width", 0);
    custom_hint("display/window/size/test_width", Variant::INT, PROPERTY_HINT_RANGE, "0,7680,1,or_greater");
    global_def("display/window/size/test_height", 0);
    custom_hint("display/window/size/test_height", Variant::INT, PROPERTY_HINT_RANGE, "0,4320,1,or_greater");

    global_def("audio/default_bus_layout", "res://default_bus_layout.tres");
    hint("audio/default_bus_layout", Variant::STRING, PROPERTY_HINT_FILE, "*.tres");

    global_def("editor/main_run_args", "");
    global_def("editor/scene_naming", 0);
    custom_hint("editor/scene_naming", Variant::INT, PROPERTY_HINT_ENUM, "Auto,PascalCase,snake_case");

    // No engine singleton of the C# layer exists in this build, so "cs" is not listed.
    PoolStringArray extensions;
    extensions.push_back("vx");
    if (Engine::get_singleton() && Engine::get_singleton()->has_singleton("VexelSharp")) {
        extensions.push_back("cs");
    }
    extensions.push_back("vxshader");
    extensions.push_back("shader");
    global_def("editor/search_in_file_extensions", extensions);
    custom_hint("editor/search_in_file_extensions", Variant::POOL_STRING_ARRAY, PROPERTY_HINT_NONE, "");

    global_def("editor/script_templates_search_path", "res://script_templates");
    hint("editor/script_templates_search_path", Variant::STRING, PROPERTY_HINT_DIR, "");
    global_def("editor/version_control_autoload_on_startup", false);
    global_def("editor/version_control_plugin_name", "");

    global_def("input/ui_accept", make_action({key(KEY_ENTER), key(KEY_KP_ENTER), key(KEY_SPACE), joy(JOY_BUTTON_0)}));
    global_def("input/ui_select", make_action({key(KEY_SPACE), joy(JOY_BUTTON_3)}));
    global_def("input/ui_cancel", make_action({key(KEY_ESCAPE), joy(JOY_BUTTON_1)}));
    global_def("input/ui_focus_next", make_action({key(KEY_TAB)}));
    global_def("input/ui_focus_prev", make_action({key(KEY_TAB, true)}));
    global_def("input/ui_left", make_action({key(KEY_LEFT), joy(JOY_DPAD_LEFT)}));
    global_def("input/ui_right", make_action({key(KEY_RIGHT), joy(JOY_DPAD_RIGHT)}));
    global_def("input/ui_up", make_action({key(KEY_UP), joy(JOY_DPAD_UP)}));
    global_def("input/ui_down", make_action({key(KEY_DOWN), joy(JOY_DPAD_DOWN)}));
    global_def("input/ui_page_up", make_action({key(KEY_PAGEUP)}));
    global_def("input/ui_page_down", make_action({key(KEY_PAGEDOWN)}));
    global_def("input/ui_home", make_action({key(KEY_HOME)}));
    global_def("input/ui_end", make_action({key(KEY_END)}));

    // Hints of settings that their subsystems declare later.
    hint("display/window/handheld/orientation", Variant::STRING, PROPERTY_HINT_ENUM,
         "landscape,portrait,reverse_landscape,reverse_portrait,sensor_landscape,sensor_portrait,sensor");
    hint("rendering/threads/thread_model", Variant::INT, PROPERTY_HINT_ENUM,
         "Single-Unsafe,Single-Safe,Multi-Threaded");
    hint("physics/2d/thread_model", Variant::INT, PROPERTY_HINT_ENUM, "Single-Unsafe,Single-Safe,Multi-Threaded");
    hint("rendering/quality/intended_usage/framebuffer_allocation", Variant::INT, PROPERTY_HINT_ENUM,
         "2D,2D Without Sampling,3D,3D Without Effects");

    global_def("physics/3d/smooth_trimesh_collision", false);
    global_def("rendering/quality/filters/sharpen_intensity", 0.0);
    hint("rendering/quality/filters/sharpen_intensity", Variant::REAL, PROPERTY_HINT_RANGE, "0,1");
    global_def("debug/settings/profiler/max_functions", 16384);
    hint("debug/settings/profiler/max_functions", Variant::INT, PROPERTY_HINT_RANGE, "128,65535,1");

    global_def("compression/formats/zstd/long_distance_matching", Compression::zstd_long_distance_matching);
    custom_hint("compression/formats/zstd/long_distance_matching", Variant::BOOL, PROPERTY_HINT_NONE, "");
    global_def("compression/formats/zstd/compression_level", Compression::zstd_level);
    custom_hint("compression/formats/zstd/compression_level", Variant::INT, PROPERTY_HINT_RANGE, "1,22,1");
    global_def("compression/formats/zstd/window_log_size", Compression::zstd_window_log_size);
    custom_hint("compression/formats/zstd/window_log_size", Variant::INT, PROPERTY_HINT_RANGE, "10,30,1");
    global_def("compression/formats/zlib/compression_level", Compression::zlib_level);
    custom_hint("compression/formats/zlib/compression_level", Variant::INT, PROPERTY_HINT_RANGE, "-1,9,1");
    global_def("compression/formats/gzip/compression_level", Compression::gzip_level);
    custom_hint("compression/formats/gzip/compression_level", Variant::INT, PROPERTY_HINT_RANGE, "-1,9,1");

    global_def("android/modules", "");
}

// -- Registration and life ----------------------------------------------------------------------------

void ProjectSettings::_bind_methods() {
    ClassDB::bind_method("has_setting", &ProjectSettings::has_setting);
    ClassDB::bind_method("set_setting", &ProjectSettings::set_setting);
    ClassDB::bind_method("get_setting", &ProjectSettings::get_setting);
    ClassDB::bind_method("set_order", &ProjectSettings::set_order);
    ClassDB::bind_method("get_order", &ProjectSettings::get_order);
    ClassDB::bind_method("set_initial_value", &ProjectSettings::set_initial_value);
    ClassDB::bind_method("add_property_info", &ProjectSettings::_add_property_info_bind);
    ClassDB::bind_method("clear", &ProjectSettings::clear);
    ClassDB::bind_method("localize_path", &ProjectSettings::localize_path);
    ClassDB::bind_method("globalize_path", &ProjectSettings::globalize_path);
    ClassDB::bind_method("save", &ProjectSettings::save);
    ClassDB::bind_method("load_resource_pack", &ProjectSettings::load_resource_pack, true, 0);
    ClassDB::bind_method("property_can_revert", &ProjectSettings::property_can_revert);
    ClassDB::bind_method("property_get_revert", &ProjectSettings::property_get_revert);
    ClassDB::bind_method("save_custom", &ProjectSettings::_save_custom_path);
    ClassDB::add_signal("ProjectSettings", MethodInfo("project_settings_changed"));
}

ProjectSettings::ProjectSettings() {
    // A second instance is a detached table: replacing the live one would strand every reader.
    if (singleton) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"singleton\" is true.",
                         "ProjectSettings singleton already exists.");
    } else {
        singleton = this;
    }
    // On this table, not through the singleton: a detached table gets its own declarations.
    _declare_builtin_settings();
    using_pack = false;
}

ProjectSettings::~ProjectSettings() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
