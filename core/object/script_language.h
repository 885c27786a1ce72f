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

#include "core/os/rw_lock.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/pair.h"
#include "core/templates/set.h"
#include "core/variant/array.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/io/resource.h"

class MultiplayerAPI;
class Script;
class ScriptLanguage;

// One level of a running script's call stack, innermost first in the lists that hold them.
struct StackFrameInfo {
    String file;
    String func;
    int line = 0;
};

// What a language measured for one script function while profiling runs.
struct ProfileRecord {
    StringName name; // the function's label, as the language makes it
    uint64_t calls = 0;
    uint64_t total_usec = 0; // callees included
    uint64_t self_usec = 0;  // callees excluded
};

// The state of one script running on one object. Owned by that object, destroyed with it or when
// another script is attached.
class ScriptInstance {
public:
    // True when the script has the property and took the value.
    virtual bool set(const StringName &p_name, const Variant &p_value) = 0;
    // True, with the value in r_ret, when the script has the property.
    virtual bool get(const StringName &p_name, Variant &r_ret) const = 0;
    virtual void get_property_list(List<PropertyInfo> *p_properties) const = 0;
    // Appends (name, value) for every property of the list with the storage flag that get answers,
    // in list order; entries already in r_state stay.
    virtual void get_stored_properties(List<Pair<StringName, Variant>> &r_state);
    virtual void get_method_list(List<MethodInfo> *p_list) const = 0;
    virtual bool has_method(const StringName &p_method) const = 0;
    // r_error says CALL_ERROR_INVALID_METHOD when the script has no such method; the object's class
    // is asked then.
    virtual Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                         Variant::CallError &r_error) = 0;
    // Runs the method on every script level, the most derived first; results and errors are
    // dropped. The default runs the one level call reaches.
    virtual void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount);
    // As call_multilevel, the base script first.
    virtual void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount);
    virtual void notification(int p_notification) = 0;
    // The script's text form of its object; *r_valid false (and the text unused) when it defines
    // none.
    virtual String to_string(bool *r_valid);

    // Reference counting of the owner (a Reference): told when its count reached 2 from below and
    // when it fell to 1 or 0. False from refcount_decremented keeps the object alive.
    virtual void refcount_incremented() {}
    virtual bool refcount_decremented() { return true; }

    // The multiplayer RPC modes (MultiplayerAPI::RPCMode values) the script declares for a method
    // and for a member; 0 when it declares none.
    virtual int get_rpc_mode(const StringName &p_method) const { return (void)p_method, 0; }
    virtual int get_rset_mode(const StringName &p_member) const { return (void)p_member, 0; }

    virtual Ref<Script> get_script() const = 0;
    virtual ScriptLanguage *get_language() = 0;
    // The object the instance runs on; null where the language does not say.
    virtual Object *get_owner() { return nullptr; }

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
    // Adds the member variables this script declares itself (not its bases').
    virtual void get_member_set(Set<StringName> *p_members) const { (void)p_members; }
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
    // Values a language's constant expressions see by name; adding under a name already held
    // replaces the value.
    virtual void add_named_global_constant(const StringName &p_name, const Variant &p_value) {
        (void)p_name, (void)p_value;
    }
    // Reports and changes nothing when the name is not held.
    virtual void remove_named_global_constant(const StringName &p_name) { (void)p_name; }

    // Run on every thread the engine starts, on that thread, before and after its work.
    virtual void thread_enter() {}
    virtual void thread_exit() {}

    // Debugging: answers for the stack of the current break, on the main thread, while the
    // debugger holds the script stopped. Level 0 is the innermost call. The list operations append
    // to the caller's lists; the limits on sub-items and depth (-1: none) may be ignored.
    virtual String debug_get_error() const { return String(); }
    virtual int debug_get_stack_level_count() const { return 0; }
    virtual int debug_get_stack_level_line(int p_level) const { return (void)p_level, -1; }
    virtual String debug_get_stack_level_function(int p_level) const { return (void)p_level, String(); }
    virtual String debug_get_stack_level_source(int p_level) const { return (void)p_level, String(); }
    virtual void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                              int p_max_subitems = -1, int p_max_depth = -1) {
        (void)p_level, (void)p_locals, (void)p_values, (void)p_max_subitems, (void)p_max_depth;
    }
    virtual void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                               int p_max_subitems = -1, int p_max_depth = -1) {
        (void)p_level, (void)p_members, (void)p_values, (void)p_max_subitems, (void)p_max_depth;
    }
    virtual ScriptInstance *debug_get_stack_level_instance(int p_level) { return (void)p_level, nullptr; }
    virtual void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1,
                                   int p_max_depth = -1) {
        (void)p_globals, (void)p_values, (void)p_max_subitems, (void)p_max_depth;
    }
    // The printed value of an expression evaluated in the frame of the level.
    virtual String debug_parse_stack_level_expression(int p_level, const String &p_expression,
                                                      int p_max_subitems = -1, int p_max_depth = -1) {
        (void)p_level, (void)p_expression, (void)p_max_subitems, (void)p_max_depth;
        return String();
    }
    // The calls running on this thread, innermost first; empty when none is recorded.
    virtual Vector<StackFrameInfo> debug_get_current_stack_info() { return Vector<StackFrameInfo>(); }
    virtual void reload_all_scripts() {}

    // Profiling: the data calls write at most p_info_max records and answer how many they wrote
    // (totals since profiling_start, or those of the last frame).
    virtual void profiling_start() {}
    virtual void profiling_stop() {}
    virtual int profiling_get_accumulated_data(ProfileRecord *p_info_arr, int p_info_max) {
        return (void)p_info_arr, (void)p_info_max, 0;
    }
    virtual int profiling_get_frame_data(ProfileRecord *p_info_arr, int p_info_max) {
        return (void)p_info_arr, (void)p_info_max, 0;
    }

    // Per-object bindings a language may keep (see Reference counting): made on the object's first
    // request (Object::get_script_instance_binding), released here when the object is destroyed.
    virtual void *alloc_instance_binding_data(Object *p_object) { return (void)p_object, nullptr; }
    virtual void free_instance_binding_data(void *p_data) { (void)p_data; }
    virtual void instance_binding_refcount_incremented(Object *p_object) { (void)p_object; }
    // False keeps the object alive.
    virtual bool instance_binding_refcount_decremented(Object *p_object) {
        (void)p_object;
        return true;
    }

    // Tools: questions editors and checkers ask about a language's text. A language that answers
    // none keeps these defaults.
    virtual bool is_flow_control_word(const String &p_word) const { return (void)p_word, false; }
    // Append to the caller's list; a string delimiter is the opening and the closing text with a
    // blank between them.
    virtual void comment_delimiters(List<String> *p_delimiters) const { (void)p_delimiters; }
    virtual void string_delimiters(List<String> *p_delimiters) const { (void)p_delimiters; }
    // A new script of the language holding the template text filled for the base class.
    virtual Ref<Script> script_template(const String &p_class_name, const String &p_base_class_name) const {
        (void)p_class_name, (void)p_base_class_name;
        return Ref<Script>();
    }
    // Fills the template placeholders of the script's own source text for the base class.
    virtual void apply_template(const String &p_class_name, const String &p_base_class_name,
                                const Ref<Script> &p_script) const {
        (void)p_class_name, (void)p_base_class_name, (void)p_script;
    }
    // False, with the error's line, column and text, when the source does not parse; otherwise
    // appends "name:line" for each function to r_functions (when given).
    virtual bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                          const String &p_path = "", List<String> *r_functions = nullptr) const {
        (void)p_script, (void)r_line_error, (void)r_col_error, (void)r_test_error, (void)p_path, (void)r_functions;
        return true;
    }
    // An empty script of the language, not compiled.
    virtual Ref<Script> new_script() const { return Ref<Script>(); }
    // The line of the function's definition; -1 when absent.
    virtual int locate_function(const String &p_function, const String &p_code) const {
        return (void)p_function, (void)p_code, -1;
    }
    // The text of a new, empty function taking the arguments ("name" or "name:type").
    virtual String function_stub(const String &p_class, const String &p_name, const PoolStringArray &p_args) const {
        (void)p_class, (void)p_name, (void)p_args;
        return String();
    }
    // Rewrites the indentation of lines p_from_line to p_to_line (0-based, inclusive) of p_code.
    virtual void reindent_code(String &p_code, int p_from_line, int p_to_line) const {
        (void)p_code, (void)p_from_line, (void)p_to_line;
    }
    // Appends the language's named constants.
    virtual void public_constants(List<Pair<String, Variant>> *p_constants) const { (void)p_constants; }
    // Whether the type name is this language's script type.
    virtual bool handles_class_type_name(const String &p_type) const { return (void)p_type, false; }
    // Appends the words a script of the language cannot use as names: keywords, then built-ins.
    virtual void get_reserved_words(List<String> *p_words) const { (void)p_words; }
    // The global class name the script file declares: empty when it declares none or does not
    // open or parse. r_base_type (when given) gets the class it extends, r_icon_path (when given)
    // its icon's path; both are left as they are where the file does not tell.
    virtual String get_global_class_name(const String &p_path, String *r_base_type = nullptr,
                                         String *r_icon_path = nullptr) const {
        (void)p_path, (void)r_base_type, (void)r_icon_path;
        return String();
    }

    ScriptLanguage() {}
    virtual ~ScriptLanguage() {}
    ScriptLanguage(const ScriptLanguage &) = delete;
    ScriptLanguage &operator=(const ScriptLanguage &) = delete;
};

// The script debugger that languages stop in. At most one exists: constructing one makes it the
// current debugger, destroying it clears that. It is not an Object.
//
// Stepping: at each script line on the main thread the language counts lines_left down (while
// depth is 0 or less) and stops when it reaches 0, or when the breakpoint table holds the line
// with the running script's source; a stepping command sets the two counters before it returns.
// A terminal interrupt writes them from a signal handler, hence the plain ints and no lock.
class ScriptDebugger {
    static ScriptDebugger *singleton;

    int lines_left = -1;
    int depth = -1;
    // Line to the sources with a breakpoint on it; a line never maps to an empty set.
    Map<int, Set<StringName>> breakpoints;
    ScriptLanguage *break_lang = nullptr;

public:
    static ScriptDebugger *get_singleton() { return singleton; }

    void set_lines_left(int p_left) { lines_left = p_left; }
    int get_lines_left() const { return lines_left; }
    void set_depth(int p_depth) { depth = p_depth; }
    int get_depth() const { return depth; }

    // The sources of the line, the line's entry made empty first when it has none.
    Set<StringName> &breakpoint_lines(int p_line);
    void add_breakpoint(int p_line, const StringName &p_source);
    // Nothing when the breakpoint does not exist.
    void erase_breakpoint(int p_line, const StringName &p_source);
    void clear_all_breakpoints() { breakpoints.clear(); }
    bool is_breakpoint(int p_line, const StringName &p_source) const;
    bool is_breakpoint_line(int p_line) const { return breakpoints.has(p_line); }
    const Map<int, Set<StringName>> &get_breakpoints() const { return breakpoints; }

    void set_break_language(ScriptLanguage *p_lang) { break_lang = p_lang; }
    ScriptLanguage *get_break_language() const { return break_lang; }

    // Stops the running script of p_lang and serves the debugger until it resumes.
    virtual void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) = 0;
    // Once per main-loop frame.
    virtual void poll_frame() {}
    // On every script line the language runs.
    virtual void poll_line() {}
    virtual void send_custom_message(const String &p_name, const Array &p_data) = 0;
    virtual void send_error_report(const String &p_func, const String &p_file, int p_line, const String &p_error,
                                   const String &p_descr, ErrorHandlerType p_type,
                                   const Vector<StackFrameInfo> &p_stack_info) = 0;
    virtual bool is_remote_debugger() const { return false; }
    virtual void request_kill() {}
    virtual void set_multiplayer_api(const Ref<MultiplayerAPI> &p_api) { (void)p_api; }
    virtual bool is_profiler_active() const = 0;
    virtual void add_profiler_frame_data(const StringName &p_name, const Array &p_data) = 0;
    virtual void begin_profiling() = 0;
    virtual void end_profiling() = 0;
    // Seconds: the whole frame, its idle step, its physics steps, one physics step.
    virtual void set_profiler_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
                                          float p_physics_frame_time) = 0;

    ScriptDebugger();
    virtual ~ScriptDebugger();
    ScriptDebugger(const ScriptDebugger &) = delete;
    ScriptDebugger &operator=(const ScriptDebugger &) = delete;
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
    // Held for writing while the table changes, for reading while a thread's start or end calls
    // into the languages from another thread than the one that registers and removes them.
    static RWLock languages_lock;
    static bool languages_finished; // set at shut-down: objects no longer call the languages
    static HashMap<StringName, GlobalScriptClass> global_classes;

public:
    // Appends the language; a seventeenth is refused with a report.
    static void register_language(ScriptLanguage *p_language);
    // Removes the language (found by pointer); the last one registered takes its index, and every
    // object's binding data moves with it. The leaving language frees the data it made (unless the
    // languages are finished) before this returns. Nothing when it is not registered.
    static void remove_language(ScriptLanguage *p_language);
    static int get_language_count() { return _language_count; }
    // Null, with a report, outside [0, get_language_count()).
    static ScriptLanguage *get_language(int p_idx);
    // Every registered language's thread_enter (or thread_exit), in index order, on the calling
    // thread, under the table's read lock: a language cannot be removed (and then deleted) while
    // one of these calls is inside it. A language's hooks must not register or remove languages.
    static void thread_enter();
    static void thread_exit();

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
