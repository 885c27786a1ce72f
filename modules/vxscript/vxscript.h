#ifndef VEXEL_VXSCRIPT_H
#define VEXEL_VXSCRIPT_H

// The script side of VXScript: the script resource (one compiled class with its functions, members,
// constants and inner classes), the per-object instance, the language object with its global table,
// the value that stands for an engine class in scripts, and the loader of ".vx" source files.

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "modules/vxscript/vxscript_function.h"

// An engine class as a script value: `Node`, `Sprite` ... Calling "new" makes an object of it.
class VXScriptNativeClass : public Reference {
    VXCLASS(VXScriptNativeClass, Reference);

    StringName name;

protected:
    static void _bind_methods();

public:
    const StringName &get_name() const { return name; }
    Variant _new();
    Object *instance();
    // The engine class's integer constants (`File.WRITE`), searched up its parents.
    bool _get(const StringName &p_name, Variant &r_ret) const;

    explicit VXScriptNativeClass(const StringName &p_name = StringName()) : name(p_name) {}
};

class VXScriptInstance;

class VXScript : public Script {
    VXCLASS(VXScript, Script);

public:
    // One member variable: its slot in the instance's member vector, accessors and declared type.
    struct MemberSlot {
        int index = 0;
        StringName setter;
        StringName getter;
        int rpc_mode = 0; // the multiplayer API's RPC mode; 0: none
        VXScriptDataType data_type;
    };

    bool tool = false;
    bool valid = false;

    Ref<VXScriptNativeClass> native;
    Ref<VXScript> base_script;
    VXScript *base_script_ptr = nullptr;
    VXScript *outer_script = nullptr; // the enclosing class of an inner class; not owned

    Map<StringName, MemberSlot> member_indices;
    Set<StringName> members; // declared in this class, not in its bases
    Map<StringName, Variant> constant_map;
    Map<StringName, VXScriptFunction *> method_map;
    Map<StringName, Ref<VXScript>> subclasses;
    Map<StringName, Vector<StringName>> signal_map;
    Map<StringName, PropertyInfo> member_info;
    Map<StringName, Variant> member_default_values;

    VXScriptFunction *implicit_initializer = nullptr; // the member initialisers of this level
    VXScriptFunction *implicit_ready = nullptr;       // the "onready" initialisers of this level
    VXScriptFunction *initializer = nullptr;          // this level's "_init", when declared

    Set<Object *> instances; // guarded by the language lock
    // The scripts whose base_script is this one (language lock): a reload rebuilds them, since they
    // copy this script's member slots and their code addresses members by slot.
    Set<VXScript *> derived_scripts;
    // The calls of this script's functions that yielded and have not resumed (language lock).
    SelfList<VXScriptFunctionState>::List suspended_calls;
    String source;
    String path;
    // The class name the parser gives the class: the inner class's name or the file's class_name.
    String declared_name;
    // The file's path for a file script, "<outer>::<Name>" for an inner class: the key under which
    // an inner class that outlives its outer script is found again.
    String qualified_name;

    // The functions, members and tables; inner classes stay (the compiler rebuilds that map).
    // Suspended calls are cut loose first: their functions go.
    void clear();
    // Whether a function of this script or of its inner classes is being run.
    bool _has_running_calls() const;
    // Sets base_script and base_script_ptr, moving this script between the bases' derived sets.
    void _set_base_script(VXScript *p_base);
    // The outermost scripts holding a script that extends this one or one of its inner classes,
    // directly or further down (p_all), each once; this script's own tree is not among them.
    void _collect_dependant_roots(Vector<Ref<VXScript>> &r_roots, bool p_all) const;
    // After this script compiled, the scripts that extend it are compiled again under their
    // instances; after a failed compile they are marked not compiled until the next success.
    void _rebuild_dependants(bool p_compiled);
    bool reloading = false; // inside reload: a dependant pass reaching it again skips it
    // An inner class left without its outer script whose tree holds itself (a class in it extends
    // one that encloses it, so the two hold each other): checked again where its holders may go.
    bool self_held_candidate = false;
    // Frees p_top's tree when nothing but the tree itself (and p_extra references of the caller to
    // p_top, and one to p_owner_held by an owner that is letting it go) holds its scripts and none
    // of them runs; true when it did. p_top has no outer script.
    static bool _free_if_self_held(VXScript *p_top, int p_extra, const VXScript *p_owner_held = nullptr);
    // For an inner class just left without its outer script (the caller holds one reference):
    // freed at once when its tree only holds itself, else watched while that may change.
    static void _watch_if_self_held(VXScript *p_top);
    void _drop_suspended_calls();
    // Releases the inner classes; those that live on are detached from this script and remembered
    // by the language under their qualified names.
    void _record_orphan_inner_classes();

    // The member values of the live instances, by member name, carried across a recompile.
    struct KeptInstance {
        Object *owner = nullptr;
        Map<StringName, Variant> values;
    };
    void _keep_instance_values(Vector<KeptInstance> &r_kept) const;
    void _restore_instance_values(const Vector<KeptInstance> &p_kept);

    bool can_instance() const override;
    Ref<Script> get_base_script() const override;
    StringName get_instance_base_type() const override;
    ScriptInstance *instance_create(Object *p_this) override;
    // The instance on p_owner with its initialisers run, "_init" given the arguments; null, with
    // r_error telling why, when "_init" fails (the owner then keeps no instance).
    VXScriptInstance *_create_instance(const Variant **p_args, int p_argcount, Object *p_owner, bool p_is_ref,
                                       Variant::CallError &r_error);
    // "new": null with r_error set when the script is not compiled or its "_init" fails.
    Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    bool instance_has(const Object *p_this) const override;
    bool has_source_code() const override { return !source.empty(); }
    String get_source_code() const override { return source; }
    void set_source_code(const String &p_code) override { source = p_code; }
    Error reload(bool p_keep_state = false) override;
    bool is_tool() const override { return tool; }
    ScriptLanguage *get_language() const override;
    bool has_script_signal(const StringName &p_signal) const override;
    void get_script_signal_list(List<MethodInfo> *r_signals) const override;
    bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
    void get_script_method_list(List<MethodInfo> *p_list) const override;
    void get_script_property_list(List<PropertyInfo> *p_list) const override;
    // This class's own members (not its bases'), put in front of r_props in slot order.
    void push_front_own_members(List<PropertyInfo> *r_props) const;
    void fill_constant_map(Map<StringName, Variant> &p_map) const override;
    // How a declared type reads in method and property descriptions.
    static PropertyInfo type_to_property(const VXScriptDataType &p_type);
    // This class only (not its bases): whether it defines the function, and its signature.
    bool has_script_method(const StringName &p_method) const;
    MethodInfo get_script_method_info(const StringName &p_method) const;
    // The member variables this class declares itself.
    void get_member_set(Set<StringName> *p_members) const override;

    // Static functions and constants are reached through the script value itself.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    // Every call goes by name: the script's functions come first and change with a reload.
    MethodBind *get_direct_method(const StringName &p_method, int p_argcount) const override {
        (void)p_method;
        (void)p_argcount;
        return nullptr;
    }

    void set_script_path(const String &p_path) { path = p_path; }
    // Whether this thread is loading the script at p_path right now (a base that names it again
    // would recurse without end).
    static bool is_loading(const String &p_path);
    Error load_source_code(const String &p_path);
    // Reads and compiles a compiled token buffer (".vxc") or an encrypted one (".vxe").
    Error load_byte_code(const String &p_path);
    // The compiled token buffer of the current source text.
    Vector<uint8_t> get_as_byte_code() const;
    // How messages name the script: its path, or "Name (file)" for a script stored in another file.
    String get_debug_path() const;

    VXScript();
    ~VXScript() override;

protected:
    bool _get(const StringName &p_name, Variant &r_ret) const;
    static void _bind_methods();
};

// What outlives a script instance for the calls that run on it: whether the instance still
// exists, and its script, kept from the instance's end until the last of those calls ends. Every
// call on an instance holds one count; the instance holds one. The calls read `alive` before they
// touch self or a member.
struct VXScriptInstanceLife {
    std::atomic<uint32_t> refs{1};
    std::atomic<bool> alive{true};
    Ref<VXScript> script;

    void ref() { refs.fetch_add(1, std::memory_order_relaxed); }
    void unref() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            memdelete(this);
        }
    }
    bool is_alive() const { return alive.load(std::memory_order_relaxed); }

    // Holds the count of one call for the scope.
    class Hold {
        VXScriptInstanceLife *life;

    public:
        explicit Hold(VXScriptInstanceLife *p_life) : life(p_life) {
            if (life) {
                life->ref();
            }
        }
        ~Hold() {
            if (life) {
                life->unref();
            }
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
};

class VXScriptInstance : public ScriptInstance {
public:
    VXScriptInstanceLife *life = memnew(VXScriptInstanceLife);
    Object *owner = nullptr;
    Ref<VXScript> script;
    Vector<Variant> members; // never copied whole: the machine writes its block in place
    bool base_ref = false;
    // The suspended calls that ran on this instance (language lock).
    SelfList<VXScriptFunctionState>::List pending_calls;

    bool set(const StringName &p_name, const Variant &p_value) override;
    bool get(const StringName &p_name, Variant &r_ret) const override;
    void get_property_list(List<PropertyInfo> *p_properties) const override;
    void get_method_list(List<MethodInfo> *p_list) const override;
    bool has_method(const StringName &p_method) const override;
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
    void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
    // Before "_ready" runs on any level: the "onready" initialisers of every level, base first.
    void _run_ready_initializers(const StringName &p_method);
    void notification(int p_notification) override;
    String to_string(bool *r_valid) override;
    // The declared type of a member of any level; valid false (when given) and NIL when none.
    Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const;
    // The multiplayer modes of a method and of a member, from the first level that gives one; 0: none.
    int get_rpc_mode(const StringName &p_method) const override;
    int get_rset_mode(const StringName &p_member) const override;
    Ref<Script> get_script() const override;
    ScriptLanguage *get_language() override;
    Object *get_owner() override { return owner; }

    ~VXScriptInstance() override;
};

class VXScriptLanguage : public ScriptLanguage {
    static VXScriptLanguage *singleton;

    Map<StringName, int> globals;
    // Named globals: the parser folds them into constant expressions by name; compiled code never
    // reads this map.
    Map<StringName, Variant> named_globals;
    Vector<uint8_t> script_cipher_key;

public:
    Vector<Variant> global_array; // read by the machine's global addressing
    const StringName free_name = "free";
    Mutex lock;                   // guards every script's set of instances
    // Inner classes whose outer script was destroyed while they lived: qualified name to object id
    // (language lock). A recompile of the same file takes them back.
    Map<String, ObjectID> orphan_inner_classes;
    // Left-over inner classes whose trees hold themselves (language lock): frame() frees those that
    // nothing else holds any more.
    Vector<ObjectID> self_held_trees;
    void _release_self_held_trees();

    static VXScriptLanguage *get_singleton() { return singleton; }

    String get_name() const override { return "VXScript"; }
    void init() override;
    void finish() override;
    void add_global_constant(const StringName &p_variable, const Variant &p_value) override;

    // The index of a global name, or -1.
    int get_global_index(const StringName &p_name) const;
    const Map<StringName, int> &get_global_map() const { return globals; }
    void add_global(const StringName &p_name, const Variant &p_value);

    String get_extension() const { return "vx"; }

    void add_named_global_constant(const StringName &p_name, const Variant &p_value) override;
    void remove_named_global_constant(const StringName &p_name) override;
    const Map<StringName, Variant> &get_named_globals_map() const { return named_globals; }

    // The keywords in a fixed order, then every built-in function's name in index order.
    void get_reserved_words(List<String> *p_words) const override;
    // Reads only the file's declarations (and those of the files its chain of bases goes through):
    // nothing is compiled and nothing is reported.
    String get_global_class_name(const String &p_path, String *r_base_type = nullptr,
                                 String *r_icon_path = nullptr) const override;

    // The 32-byte key of encrypted scripts: the build's (VEXEL_SCRIPT_CIPHER_KEY) unless an
    // embedder sets another; empty when there is none. Never printed.
    const Vector<uint8_t> &get_script_cipher_key() const { return script_cipher_key; }
    void set_script_cipher_key(const Vector<uint8_t> &p_key) { script_cipher_key = p_key; }

    // -- Debugging and profiling (vxscript_editor.cpp) --

    // One running script call, recorded on the main thread while a script debugger exists.
    struct CallLevel {
        Variant *stack = nullptr;
        VXScriptFunction *function = nullptr;
        VXScriptInstance *instance = nullptr;
        int *ip = nullptr;
        int *line = nullptr;
        bool profiled = false;    // begun while profiling ran
        uint64_t start_usec = 0;  // profiling: when the call began
        uint64_t callee_usec = 0; // profiling: time spent in the calls it made
    };

private:
    int _debug_parse_err_line = -1; // 0 or more: the debugger stopped on a load error
    String _debug_parse_err_file;
    String _debug_error;
    int _debug_call_stack_pos = 0;
    int _debug_max_call_stack = 0;
    int _debug_levels_refused = 0; // calls past the bound, entered but not recorded
    CallLevel *_call_stack = nullptr; // _debug_max_call_stack + 1 levels; null without a debugger
    static bool _recording_calls;     // while _call_stack of the singleton exists

    struct FunctionProfile;
    bool profiling = false;
    HashMap<const VXScriptFunction *, FunctionProfile> *profiles = nullptr;

    void _allocate_call_stack();
    void _free_debug_state();
    void _enter_level(VXScriptInstance *p_instance, VXScriptFunction *p_function, Variant *p_stack, int *p_ip,
                      int *p_line);
    void _exit_level();
    int _level_index(int p_level) const { return _debug_call_stack_pos - p_level - 1; }
    int _collect_profiles(ProfileRecord *p_info_arr, int p_info_max, bool p_frame) const;
    void _line_hook(const VXScriptFunction *p_function, int p_line);

public:
    // The machine calls these at each call's start and end; they record nothing off the main
    // thread or without a debugger. Static, so that a call without a debugger tests one flag and
    // reads nothing else.
    static _FORCE_INLINE_ void enter_function(VXScriptInstance *p_instance, VXScriptFunction *p_function,
                                              Variant *p_stack, int *p_ip, int *p_line) {
        if (unlikely(_recording_calls) && Thread::get_caller_id() == Thread::get_main_id()) {
            singleton->_enter_level(p_instance, p_function, p_stack, p_ip, p_line);
        }
    }
    static _FORCE_INLINE_ void exit_function() {
        if (unlikely(_recording_calls) && Thread::get_caller_id() == Thread::get_main_id()) {
            singleton->_exit_level();
        }
    }
    // The machine's line hook: counts steps down, stops at breakpoints, then polls the debugger.
    _FORCE_INLINE_ void line_hook(const VXScriptFunction *p_function, int p_line) {
        if (unlikely(ScriptDebugger::get_singleton())) {
            _line_hook(p_function, p_line);
        }
    }
    // A failed instruction: the debugger stops on it (main thread only; true when it did).
    bool debug_break(const String &p_error, bool p_allow_continue = true);
    // A script that fails to load: the debugger stops on it (main thread only; true when it did).
    bool debug_break_parse(const String &p_file, int p_line, const String &p_error);

    String debug_get_error() const override;
    int debug_get_stack_level_count() const override;
    int debug_get_stack_level_line(int p_level) const override;
    String debug_get_stack_level_function(int p_level) const override;
    String debug_get_stack_level_source(int p_level) const override;
    void debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                      int p_max_subitems = -1, int p_max_depth = -1) override;
    void debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                       int p_max_subitems = -1, int p_max_depth = -1) override;
    ScriptInstance *debug_get_stack_level_instance(int p_level) override;
    void debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems = -1,
                           int p_max_depth = -1) override;
    String debug_parse_stack_level_expression(int p_level, const String &p_expression, int p_max_subitems = -1,
                                              int p_max_depth = -1) override;
    Vector<StackFrameInfo> debug_get_current_stack_info() override;

    void profiling_start() override;
    void profiling_stop() override;
    int profiling_get_accumulated_data(ProfileRecord *p_info_arr, int p_info_max) override;
    int profiling_get_frame_data(ProfileRecord *p_info_arr, int p_info_max) override;
    void frame() override;

    // -- Tools: text services for editors and checkers (vxscript_editor.cpp) --

    bool is_flow_control_word(const String &p_word) const override;
    void comment_delimiters(List<String> *p_delimiters) const override;
    void string_delimiters(List<String> *p_delimiters) const override;
    Ref<Script> script_template(const String &p_class_name, const String &p_base_class_name) const override;
    void apply_template(const String &p_class_name, const String &p_base_class_name,
                        const Ref<Script> &p_script) const override;
    bool validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                  const String &p_path = "", List<String> *r_functions = nullptr) const override;
    Ref<Script> new_script() const override;
    int locate_function(const String &p_function, const String &p_code) const override;
    String function_stub(const String &p_class, const String &p_name, const PoolStringArray &p_args) const override;
    void reindent_code(String &p_code, int p_from_line, int p_to_line) const override;
    void public_constants(List<Pair<String, Variant>> *p_constants) const override;
    bool handles_class_type_name(const String &p_type) const override { return p_type == "VXScript"; }
    // The template text with its type placeholders dropped, "%BASE%" made the base class and "%TS%"
    // the indentation.
    String fill_template(const String &p_template, const String &p_base_class_name) const;
    // The text of one indentation level.
    String get_indentation() const { return "\t"; }

    VXScriptLanguage();
    ~VXScriptLanguage() override;
};

// No class declaration of its own: it reports and registers as "ResourceFormatLoader".
class ResourceFormatLoaderVXScript : public ResourceFormatLoader {
public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
    void get_dependencies(const String &p_path, List<String> *p_dependencies, bool p_add_types = false) override;
};

// Writes a script's source text back to its file (through a temporary file, renamed over it). No
// class declaration of its own either: it reports and registers as "ResourceFormatSaver".
class ResourceFormatSaverVXScript : public ResourceFormatSaver {
public:
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

#endif // VEXEL_VXSCRIPT_H
