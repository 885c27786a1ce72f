#ifndef VEXEL_SCRIPT_LANGUAGE_H
#define VEXEL_SCRIPT_LANGUAGE_H

// The boundary between the engine and its script languages.
//
// Script: a script resource (its source, methods, signals, properties and constants), the base of
// every language's script class. An object runs a script through a ScriptInstance made by the
// script's instance_create and owned by the object (Object::set_script); the object asks the
// instance first for calls, properties and notifications.
//
// ScriptLanguage: one registered language. ScriptRegistry keeps the registered languages (at most
// MAX_LANGUAGES, in registration order) and the global script classes (class name to language,
// script path and base class).
//
// Threads: the registry takes no lock. Languages and global classes change only during start-up,
// module registration and clean-up, on the main thread; reads elsewhere assume that.

#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/io/resource.h"

class Script;
class ScriptLanguage;

// The state of one script running on one object. Owned by that object, destroyed with it or when
// another script is attached.
class ScriptInstance {
public:
    // True when the script has the property and took the value.
    virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
    // True, with the value in r_ret, when the script has the property.
    virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
    virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
    virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
    virtual bool has_method(const StringName &p_method) const = 0;
    // r_error says CALL_ERROR_INVALID_METHOD when the script has no such method; the object's class
    // is asked then.
    virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                         Variant::CallError &r_error) = 0;
    // Runs the method on every script level, base script first; results and errors are dropped.
    // The default runs the one level call reaches.
    virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
    // As call_multilevel, the most derived level first.
    virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
    virtual void notification(int p_notification) = 0;
    // The script's text form of its object; *r_valid false (and the text unused) when it defines
    // none.
    virtual String to_string(bool *r_valid);

    // Reference counting of the owner (a Reference): told after each change. False from
    // refcount_decremented keeps the object alive.
    virtual void refcount_incremented() {}
    virtual bool refcount_decremented() { return true; }

    virtual Ref<Script> get_script() const = 0;
    virtual ScriptLanguage *get_language() = 0;

    ScriptInstance() {}
    virtual ~ScriptInstance() {}
    ScriptInstance(const ScriptInstance &) = delete;
    ScriptInstance &operator=(const ScriptInstance &) = delete;
};

class Script : public Resource {
    VXCLASS(Script, Resource);

    // Script-facing forms of the listings below.
    Array _get_script_property_list();
    Array _get_script_method_list();
    Array _get_script_signal_list();
    Dictionary _get_script_constant_map();
    Variant _get_property_default_value(const StringName &p_property);

protected:
    static void _bind_methods();

public:
    virtual bool can_instance() const = 0;
    virtual Ref<Script> get_base_script() const = 0;
    // The engine class its instances are built on.
    virtual StringName get_instance_base_type() const = 0;
    // A new instance running this script on p_this, owned by the caller (Object::set_script); null
    // when none can be made.
    virtual ScriptInstance *instance_create(Object *p_this) = 0;
    // Whether p_this runs an instance of this script.
    virtual bool instance_has(const Object *p_this) const = 0;

    virtual bool has_source_code() const = 0;
    virtual String get_source_code() const = 0;
    virtual void set_source_code(const String &p_code) = 0;
    virtual Error reload(bool p_keep_state = false) = 0;
    virtual bool is_tool() const = 0;
    virtual ScriptLanguage *get_language() const = 0;

    virtual bool has_script_signal(const StringName &p_signal) const = 0;
    virtual void get_script_signal_list(List<MethodInfo> *r_signals) const = 0;
    // True, with the default in r_value, when the script declares one for the property.
    virtual bool get_property_default_value(const StringName &p_property, Variant &r_value) const = 0;
    virtual void get_script_method_list(List<MethodInfo> *p_list) const = 0;
    virtual void get_script_property_list(List<PropertyInfo> *p_list) const = 0;
    virtual void fill_constant_map(Map<StringName, Variant> &p_map) const { (void)p_map; }
};

// One script language. Registered with ScriptRegistry by its module.
class ScriptLanguage {
public:
    virtual String get_name() const = 0;

    // Start-up runs init once every language is registered and the global classes are known;
    // clean-up runs finish. frame runs once per frame, after the idle step.
    virtual void init() {}
    virtual void finish() {}
    virtual void frame() {}
    // A name every script of the language sees (an autoload marked global, say).
    virtual void add_global_constant(const StringName &p_variable, const Variant &p_value) {
        (void)p_variable, (void)p_value;
    }

    // Run on every thread the engine starts, on that thread, before and after its work.
    virtual void thread_enter() {}
    virtual void thread_exit() {}

    // Per-object bindings a language may keep (see Reference counting): released here.
    virtual void free_instance_binding_data(void *p_data) { (void)p_data; }
    virtual void instance_binding_refcount_incremented(Object *p_object) { (void)p_object; }
    // False keeps the object alive.
    virtual bool instance_binding_refcount_decremented(Object *p_object) {
        (void)p_object;
        return true;
    }

    ScriptLanguage() {}
    virtual ~ScriptLanguage() {}
    ScriptLanguage(const ScriptLanguage &) = delete;
    ScriptLanguage &operator=(const ScriptLanguage &) = delete;
};

class ScriptRegistry {
public:
    enum {
        MAX_LANGUAGES = 16,
    };

private:
    // A class a script declares globally.
    struct GlobalScriptClass {
        StringName language; // the language's name
        String path;         // the script's resource path
        String base;         // the class it extends: another global class or an engine class
    };

    static ScriptLanguage *_languages[MAX_LANGUAGES]; // [0, _language_count) in use; not owned
    static int _language_count;
    static bool languages_finished; // set at shut-down: objects no longer call the languages
    static HashMap<StringName, GlobalScriptClass> global_classes;

public:
    // Appends the language; a seventeenth is refused with a report.
    static void register_language(ScriptLanguage *p_language);
    // Removes the language (found by pointer); the last one registered takes its index. Nothing
    // when it is not registered.
    static void remove_language(const ScriptLanguage *p_language);
    static int get_language_count() { return _language_count; }
    // Null, with a report, outside [0, get_language_count()).
    static ScriptLanguage *get_language(int p_index);

    static void set_languages_finished(bool p_finished) { languages_finished = p_finished; }
    static bool are_languages_finished() { return languages_finished; }

    // Records (or replaces) a global class.
    static void add_global_class(const StringName &p_class, const StringName &p_base, const StringName &p_language,
                                 const String &p_path);
    static bool is_global_class(const StringName &p_class);
    // Forgets every global class.
    static void clear_global_classes();
    // Appends the names of every global class, sorted by name.
    static void get_global_class_list(List<StringName> *r_global_classes);
    // The class's script path; empty, with a report, for a class without a record.
    static String get_global_class_path(const String &p_class);
    // The engine class at the root of the class's chain of script bases; empty, with a report, for
    // a class without a record or a chain that leads back to itself.
    static StringName get_global_class_native_base(const String &p_class);
};

#endif // VEXEL_SCRIPT_LANGUAGE_H
