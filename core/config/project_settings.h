#ifndef VEXEL_PROJECT_SETTINGS_H
#define VEXEL_PROJECT_SETTINGS_H

// ProjectSettings: the process-wide table of named configuration values ("physics/common/
// physics_fps"). Subsystems declare the settings they read, with their defaults, through
// GLOBAL_DEF (usually once at start-up) and read them with GLOBAL_GET afterwards.
//
// A name may carry feature suffixes ("name.feature"): setting such a key while one of its features
// is active makes reads of the base name return the suffixed key's value; the base entry keeps its
// own value.
//
// Life: exactly one live instance is the singleton. Start-up creates it right after the core types
// are registered and deletes it at shut-down; its destructor clears the singleton. Another
// instance (made directly) is a detached table: it never replaces nor clears the singleton.
// Scripts cannot create one by name (the class is registered as virtual).
//
// Files: setup finds the project (a pack, the folder given or one above it) and loads its settings
// file: "project.binary" (magic "ECFG", u32 counts and lengths, binary Variant values) when present,
// else "project.vexel" (sections and key=value lines in the Variant text form), then "override.cfg".
// save_custom writes either form; every save goes to a temporary file renamed over the target, so a
// failed save leaves the previous file as it was and returns the error.
//
// Threads: every operation takes the object's recursive lock, so settings may be read and written
// from any thread and one operation may call another. change_countdown is atomic because the
// idle step reads and decrements it without the lock. Loading and saving run on the main thread;
// the lock guards each set they make.

#include <atomic>

#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/object/object.h"
#include "core/os/mutex.h"
#include "core/templates/set.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"

class ProjectSettings : public Object {
    VXCLASS(ProjectSettings, Object);

public:
    // Orders at or above this belong to settings no code has declared, so that declared
    // (built-in) settings are listed and saved before all others.
    static constexpr int32_t CUSTOM_ORDER_BASE = 1 << 16;
    // The order a saved custom value sorts by when no setting of its name exists.
    static constexpr int32_t NO_ORDER_BASE = (1 << 28) - 1;
    // The text form's format version, written as "config_version"; newer files are refused.
    static constexpr int CONFIG_VERSION = 4;

    // Values a save writes in place of (or besides) the table's, by full setting name.
    typedef Map<String, Variant> CustomMap;

    struct SettingEntry {
        int32_t order = 0;               // list and save position; below CUSTOM_ORDER_BASE when built in
        Variant value;                   // never NIL: setting NIL erases the entry
        Variant initial_value;           // the declared default; NIL until declared
        bool restart_if_changed = false; // a change takes effect only after a restart
    };

private:
    static ProjectSettings *singleton;

    mutable Mutex lock;                                    // guards every member below
    std::atomic<int32_t> change_countdown{2};              // 2 after every set; counted down by the idle step
    int32_t next_order = CUSTOM_ORDER_BASE;                // order of the next entry created by a plain set
    int32_t next_builtin_order = 0;                        // order given by the next set_builtin_order
    HashMap<StringName, SettingEntry> props;               // unordered: every ordered output sorts by `order`
    String resource_dir;                                   // absolute folder "res://" stands for; empty until found
    HashMap<StringName, PropertyInfo> property_hints;      // by base name (the part before the first ".")
    bool using_pack = false;                               // resources come from a loaded pack
    Set<String> custom_features;                           // filled from the special name "_custom_features"
    HashMap<StringName, StringName> feature_override_keys; // base name -> "name.feature" key that wins
    bool disable_feature_overrides = false;                // reads ignore feature_override_keys
    uint64_t last_save_time = 0;                           // modified time of the file save() wrote; 0 before

    void _declare_builtin_settings(); // the constructor's declarations, in their fixed order
    // Old files (config_version 3 or lower) hold input actions as bare event arrays.
    void _convert_old_input_actions();

    // The entry, or null after reporting the nonexistent-setting error under p_function (the
    // public operation's name) with p_condition as the condition text. Caller holds the lock.
    SettingEntry *_find_or_report(const StringName &p_name, const char *p_function, const char *p_condition) const;
    bool _is_feature_active(const String &p_feature) const;

protected:
    static void _bind_methods();

public:
    // The settings part of the property list (after the category entry and registered properties):
    // sorted by order, then name; a key with a feature suffix shows its base name's hint.
    void _get_property_list(List<PropertyInfo> *p_list) const;
    // Bound as "add_property_info": a hint from a Dictionary with "name" (an existing setting),
    // "type" (0..26) and optionally "hint" and "hint_string"; any failed check reports, no change.
    void _add_property_info_bind(const Dictionary &p_info);

    static ProjectSettings *get_singleton() { return singleton; }

    // The property hooks. _set always succeeds (NIL erases; "_custom_features" adds feature tags);
    // _get resolves a feature override, then answers false with a warning for an absent name.
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;

    // No feature override is applied.
    bool has_setting(const String &p_name) const;
    void set_setting(const String &p_name, const Variant &p_value);
    // NIL (with a warning) for an absent name.
    Variant get_setting(const String &p_name) const;
    // As get_setting by interned name: what GLOBAL_GET uses.
    Variant get_setting_named(const StringName &p_name) const;

    // Each reports an absent name and changes nothing.
    void set_initial_value(const String &p_name, const Variant &p_value);
    void set_restart_if_changed(const String &p_name, bool p_restart);
    void set_order(const String &p_name, int p_order);
    int get_order(const String &p_name) const; // -1 for an absent name
    // Gives a custom-ordered entry the next built-in order; a built-in order stays.
    void set_builtin_order(const String &p_name);
    // Erases the entry; its hint and any override mapping to it stay.
    void clear(const String &p_name);
    // Only checks that the setting exists.
    void set_ignore_value_in_docs(const String &p_name, bool p_ignore);
    // Stores a copy of p_info (renamed to p_name) as the setting's hint.
    void set_custom_property_info(const String &p_prop, const PropertyInfo &p_info);

    bool property_can_revert(const String &p_name) const;
    Variant property_get_revert(const String &p_name) const; // NIL for an absent name

    // A file-system path under resource_dir as "res://..."; other paths simplified.
    String localize_path(const String &p_path) const;
    // "res://" and "user://" paths as absolute paths; others unchanged.
    String globalize_path(const String &p_path) const;

    String get_resource_path() const;
    void set_resource_path(const String &p_path); // the project search sets it
    bool is_using_pack() const;
    void set_using_pack(bool p_using); // a successful pack load sets it
    void set_disable_feature_overrides(bool p_disable);
    bool has_custom_feature(const String &p_feature) const;
    Set<String> get_custom_features() const;

    int32_t get_change_countdown() const { return change_countdown.load(std::memory_order_relaxed); }
    // The idle step: true when "project_settings_changed" is due this frame; counts down.
    bool _tick_change_countdown();

    // Declares p_name with default p_default: creates it when absent, records the default, a
    // built-in order and the restart flag, and answers the current value (overrides applied).
    // One step under the lock, so concurrent declarations cannot interleave.
    Variant global_def(const StringName &p_name, const Variant &p_default, bool p_restart_if_changed = false);

    // -- Files ------------------------------------------------------------------------------------
    // The start-up entry: _setup, then the override file named by
    // "application/config/project_settings_override", then the compression levels copied out of the
    // settings. Answers _setup's result.
    Error setup(const String &p_path, const String &p_main_pack, bool p_upwards = false);
    // Finds the project: the main pack, a pack beside the executable, the OS's resource folder, or
    // the folder p_path (and, with p_upwards, each folder above it). A p_path that cannot be entered
    // is reported and fails with ERR_FILE_BAD_PATH; a settings file that exists but cannot be read
    // ends the search with its error instead of going on to a folder above.
    Error _setup(const String &p_path, const String &p_main_pack, bool p_upwards = false);
    // The binary file when it loads, else the text file; answers the text loader's error.
    Error _load_settings_text_or_binary(const String &p_text_path, const String &p_bin_path);
    // ERR_FILE_CORRUPT (reported) for a bad magic or any count or length beyond the file's end;
    // entries read before that stay set. A value that does not decode is reported and skipped.
    Error _load_settings_binary(const String &p_path);
    // ERR_FILE_NOT_FOUND only when the file is missing; other open errors are passed on.
    Error _load_settings_text(const String &p_path);
    // The writers of save_custom: p_props maps a section ("" first) to its keys in save order.
    Error _save_settings_text(const String &p_file, const Map<String, List<String>> &p_props, const CustomMap &p_custom,
                              const String &p_custom_features);
    Error _save_settings_binary(const String &p_file, const Map<String, List<String>> &p_props,
                                const CustomMap &p_custom, const String &p_custom_features);
    // Writes every changed setting and every custom value to p_path; the form follows the path's
    // ending (".vexel" or "override.cfg": text, ".binary": binary, else ERR_FILE_UNRECOGNIZED).
    [[nodiscard]] Error save_custom(const String &p_path, const CustomMap &p_custom = CustomMap(),
                      const Vector<String> &p_custom_features = Vector<String>());
    // save_custom with no custom values: the script method "save_custom".
    Error _save_custom_path(const String &p_path);
    // Saves to the resource folder's "project.vexel" and records its modified time. Refused with
    // ERR_UNCONFIGURED when there is no resource folder (a pack or remote project): the file would
    // otherwise land in the working directory.
    [[nodiscard]] Error save();
    uint64_t get_last_save_time() const;
    // Mounts a pack through the pack registry; on success "res://" directories are served by the
    // packs and is_using_pack turns true. False without a registry or when no reader takes it.
    bool load_resource_pack(const String &p_pack, bool p_replace_files = true, int p_offset = 0);

    // The first instance becomes the singleton; another is reported and stays detached. Both
    // declare the built-in settings on themselves.
    ProjectSettings();
    ~ProjectSettings() override;
};

// GLOBAL_DEF on the singleton.
Variant _GLOBAL_DEF(const StringName &p_var, const Variant &p_default, bool p_restart_if_changed = false);

#define GLOBAL_DEF(m_var, m_value) _GLOBAL_DEF(m_var, m_value)
#define GLOBAL_DEF_RST(m_var, m_value) _GLOBAL_DEF(m_var, m_value, true)
#define GLOBAL_GET(m_var) ProjectSettings::get_singleton()->get_setting_named(m_var)

#endif // VEXEL_PROJECT_SETTINGS_H
