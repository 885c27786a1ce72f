#ifndef VEXEL_NATIVESCRIPT_H
#define VEXEL_NATIVESCRIPT_H

// Native scripts: classes that native libraries register and projects attach as scripts.
//
// Sections:
//   1. The class registry: what a library registered (NativeClassDesc and its member records) and
//      the language-wide tables that hold it per library path (NativeScriptLanguage).
//   2. NativeScript, its instances and the rest of the language (below the registry).

#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/string/string_name.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/pair.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "modules/vxnative/include/vexel_nativescript_api.h"
#include "modules/vxnative/vxnative.h"

#include <atomic>

class NativeScript;

// ---- 1. The class registry ----------------------------------------------------------------------

struct NativeMethodDesc {
    vexel_instance_method callback = {};
    MethodInfo info; // the method's name; argument descriptions once the library gave them
    int32_t rpc_mode = VEXEL_METHOD_RPC_MODE_DISABLED; // as registered: may lie outside 0..6
    String documentation;
};

struct NativePropertyDesc {
    vexel_property_set_func setter = {};
    vexel_property_get_func getter = {};
    PropertyInfo info;
    Variant default_value;
    int32_t rset_mode = VEXEL_METHOD_RPC_MODE_DISABLED; // as registered: may lie outside 0..6
    String documentation;
};

struct NativeSignalDesc {
    MethodInfo info; // the signal's name, argument descriptions and default values
    String documentation;
};

// Properties by name, iterated in the order of first registration.
class NativePropertyMap {
    Vector<StringName> order;
    HashMap<StringName, NativePropertyDesc> by_name;

public:
    // A new name goes last; an existing one keeps its place and takes the new record.
    void set(const StringName &p_name, const NativePropertyDesc &p_property);
    NativePropertyDesc *getptr(const StringName &p_name) { return by_name.getptr(p_name); }
    const NativePropertyDesc *getptr(const StringName &p_name) const { return by_name.getptr(p_name); }
    bool has(const StringName &p_name) const { return by_name.has(p_name); }

    // Index 0 is the first registered; valid for [0, size()).
    int size() const { return order.size(); }
    const StringName &get_name(int p_index) const { return order[p_index]; }
    NativePropertyDesc &get(int p_index) { return *by_name.getptr(order[p_index]); }
    const NativePropertyDesc &get(int p_index) const { return *by_name.getptr(order[p_index]); }
};

// One class a library registered. Its records are the library's until it is unloaded: free_data is
// called only when the class table's callbacks are released, never when a record is overwritten.
struct NativeClassDesc {
    Map<StringName, NativeMethodDesc> methods;
    NativePropertyMap properties;
    Map<StringName, NativeSignalDesc> signals;
    StringName base;        // as registered
    StringName native_base; // the engine class at the root of the chain
    // The base when it is a class registered earlier by the same library, else null. Points into the
    // same class table; valid until that table's entry is erased (the library is unloaded). Never
    // forms a cycle: registration refuses a base that leads back to the class.
    NativeClassDesc *base_desc = nullptr;
    vexel_instance_create_func create = {};
    vexel_instance_destroy_func destroy = {};
    String documentation;
    const void *type_tag = nullptr; // null until the library sets one
    bool is_tool = false;

    // Lookups along the chain (this class, then base_desc, ...); null when no class has the name.
    // They never leave the library's own classes.
    const NativeMethodDesc *find_method(const StringName &p_name) const;
    const NativePropertyDesc *find_property(const StringName &p_name) const;
    const NativeSignalDesc *find_signal(const StringName &p_name) const;
};

// A library's classes by name. Elements stay where they are until erased, so descriptors may be
// pointed at (base_desc, scripts) while the library is loaded.
typedef Map<StringName, NativeClassDesc> NativeClassTable;

// The native script language. Its registry keeps, per library path (the description's
// current_library_path), the handle that holds the library open, the classes it registered and the
// scripts that use it. A library is opened and asked to register its classes once per path; a
// reloadable library is unloaded, with its callback data freed, when its last script goes.
//
// Locking: one recursive mutex guards every table. It is held while a library's "nativescript_init"
// runs (so the registration functions, called from inside it, take no lock) and while a library hook
// runs (so no library is unloaded under a hook on another thread).
class NativeScriptLanguage : public ScriptLanguage {
public:
    static NativeScriptLanguage *singleton; // the one language object, null outside its lifetime

    // Position in the script server's languages; also the slot of this language's binding data in
    // every object. -1 until the language is registered.
    int language_index = -1;

    Mutex mutex;

    // Libraries whose initialisation was asked for away from the main thread, and the scripts queued
    // with them (each with its library path), served by init_pending on the main thread.
    Set<Ref<VXNativeLibrary>> pending_libraries;
    Map<NativeScript *, String> pending_scripts;
    std::atomic<bool> has_pending{false};

    // Binding-data callbacks by binding index; the flag is false for a slot free for reuse (its old
    // record stays until then).
    Vector<Pair<bool, vexel_instance_binding_functions>> binding_functions;
    // Every object's binding-data vector of this language (one entry per binding index).
    Set<Vector<void *> *> binding_data_vectors;
    // Binding index -> engine class name -> the library's tag.
    Map<int, HashMap<StringName, const void *>> global_type_tag_table;

    Map<String, NativeClassTable> class_registry;  // library path -> its classes
    Map<String, Ref<VXNative>> library_handles;     // library path -> open handle
    Map<String, Set<NativeScript *>> script_users; // library path -> scripts using it

    // Entry points of a library, each after its symbol prefix.
    const StringName _init_call_name = "nativescript_init";
    const StringName _terminate_call_name = "nativescript_terminate";
    const StringName _frame_call_name = "nativescript_frame";
    const StringName _thread_enter_call_name = "nativescript_thread_enter";
    const StringName _thread_exit_call_name = "nativescript_thread_exit";

    // Opens the description's library for its path (once per path), creates its empty class table
    // and calls its "nativescript_init" with the handle: a pointer to the path text, which the
    // registration functions take first. Main thread only. A library that cannot be opened or has
    // no entry point is reported and stays registered empty, so later scripts do not retry.
    void init_library(const Ref<VXNativeLibrary> &p_library);
    // The script starts or stops using the library of p_lib_path. When a reloadable library loses its
    // last script, its callbacks' free_data run and it is terminated and closed; a script that was
    // queued is dropped from the queue either way. remove_script_user runs on any thread.
    void add_script_user(const String &p_lib_path, NativeScript *p_script);
    void remove_script_user(const String &p_lib_path, NativeScript *p_script);
    // From any thread: the library and the script wait for init_pending.
    void queue_library_init(const Ref<VXNativeLibrary> &p_library, NativeScript *p_script);
    // Main thread, from the language's frame: initialises the queued libraries, then adds the queued
    // scripts as users.
    void init_pending();

    // The class of the library path, or null. A path without a table gets an empty one. The pointer
    // stays valid while the library is loaded.
    NativeClassDesc *find_class_desc(const String &p_lib_path, const StringName &p_class_name);
    // The table of the path, created empty when missing.
    NativeClassTable &get_class_table(const String &p_lib_path);
    // Calls every class's free_data functions: per class, property getters then setters (in
    // registration order), methods, create, destroy. The records stay.
    static void release_class_table_callbacks(NativeClassTable &p_table);
    // Calls the entry point of that suffix of every initialised library that has one, holding the
    // mutex so that no library is unloaded meanwhile.
    void call_library_hook(const StringName &p_suffix);

    // Binding data (callbacks registered by libraries per binding index).
    int register_binding_functions(const vexel_instance_binding_functions &p_binding_functions);
    // Frees the binding data of every object at the index, marks the slot free, calls free_data. An
    // index whose slot is already free is refused, so nothing is freed twice.
    void unregister_binding_functions(int p_idx);
    void set_global_type_tag(int p_idx, const StringName &p_class_name, const void *p_type_tag);
    const void *get_global_type_tag(int p_idx, const StringName &p_class_name) const;
    // The object's binding data at the index, made by the slot's create_binding on first request; null
    // (reported) for an index that is out of range or not in use.
    void *get_instance_binding_data(int p_idx, Object *p_object);
    // An object's vector of binding data (one entry per binding index), made on the object's first
    // request and freed, with every entry's free_binding, when the object is destroyed.
    void *alloc_instance_binding_data(Object *p_object) override;
    void free_instance_binding_data(void *p_data) override;

    // Per-object reference-count notes for the binding slots in use; a false answer from one slot
    // keeps the object alive and the later slots are not asked.
    void instance_binding_refcount_incremented(Object *p_object) override;
    bool instance_binding_refcount_decremented(Object *p_object) override;

    String get_name() const override { return "NativeScript"; }
    // Once per main-loop frame: the libraries and scripts queued from other threads, then every
    // library's "nativescript_frame".
    void frame() override;
    // On every engine thread, before and after its work: each library's "nativescript_thread_enter"
    // (or "nativescript_thread_exit").
    void thread_enter() override;
    void thread_exit() override;
    // At clean-up: every library's callbacks' free_data, its classes dropped, then its
    // "nativescript_terminate" with its path. The libraries stay open until the destructor.
    void finish() override;

    // A new NativeScript naming the class, without a library.
    Ref<Script> script_template(const String &p_class_name, const String &p_base_class_name) const override;
    // A new, empty NativeScript; the caller owns it.
    NativeScript *create_script() const;
    Ref<Script> new_script() const override;
    void get_recognized_extensions(List<String> *p_extensions) const { p_extensions->push_back("vxns"); }
    bool handles_class_type_name(const String &p_type) const override { return p_type == "NativeScript"; }
    // The script class name a ".vxns" file declares, with its native base and icon path.
    String get_global_class_name(const String &p_path, String *r_base_type = nullptr,
                                 String *r_icon_path = nullptr) const override;
    // Native code keeps no script stack the debugger could show.
    int debug_get_stack_level_count() const override { return -1; }

    NativeScriptLanguage();
    ~NativeScriptLanguage() override;
};

// ---- 2. NativeScript, its instances and the rest of the language --------------------------------

// A script whose class a native library registered: it names the library and the class, and answers
// every script query from the class's registration, looked up again at each call (the class chain:
// the class, then its base classes of the same library). Until the library has registered the class,
// and again once the library is unloaded, the script has no class: it cannot be instanced and its
// queries answer false, null or empty. Stored in ".vxns" text resources.
class NativeScript : public Script {
    VXCLASS(NativeScript, Script);

    Ref<VXNativeLibrary> library; // set once
    String lib_path;              // the library's current_library_path when it was set: the registry key
    String class_name;            // as the library registered it
    String script_class_name;
    String script_class_icon_path;

    // Guards instance_owners: instances come and go on whichever thread frees their owner.
    mutable Mutex owners_lock;
    Set<Object *> instance_owners; // not counted references

    friend class NativeScriptInstance;

protected:
    static void _bind_methods();

public:
    // The registered class, or null. Valid while the library stays loaded, which the script's own
    // registration as a user guarantees.
    NativeClassDesc *get_script_desc() const;
    const String &get_lib_path() const { return lib_path; }

    void set_class_name(const String &p_class_name) { class_name = p_class_name; }
    String get_class_name() const { return class_name; }
    // Once: a second library is refused with a warning. On the main thread the language opens the
    // library and registers this script as its user at once; on another thread at its next frame.
    void set_library(const Ref<VXNativeLibrary> &p_library);
    Ref<VXNativeLibrary> get_library() const { return library; }
    void set_script_class_name(const String &p_name) { script_class_name = p_name; }
    String get_script_class_name() const { return script_class_name; }
    void set_script_class_icon_path(const String &p_path) { script_class_icon_path = p_path; }
    String get_script_class_icon_path() const { return script_class_icon_path; }

    // Reported and empty when the script has no class or no member of that name.
    String get_class_documentation() const;
    String get_method_documentation(const StringName &p_method) const;
    String get_signal_documentation(const StringName &p_signal) const;
    String get_property_documentation(const StringName &p_property) const;

    // Bound as "new": an object of the class's engine base with an instance of this script; the
    // arguments are not used. Nil with CALL_ERROR_INSTANCE_IS_NULL when the script has no class.
    Variant _new(const Variant **p_args, int p_argcount, Variant::CallError &r_error);

    bool can_instance() const override;
    // A new script of the base class (same library) every call; null without a class.
    Ref<Script> get_base_script() const override;
    bool inherits_script(const Ref<Script> &p_script) const;
    StringName get_instance_base_type() const override;
    ScriptInstance *instance_create(Object *p_this) override;
    bool instance_has(const Object *p_this) const override;

    bool has_source_code() const override { return false; }
    String get_source_code() const override { return String(); }
    void set_source_code(const String &p_code) override { (void)p_code; }
    Error reload(bool p_keep_state = false) override { return (void)p_keep_state, FAILED; }

    // Script-level queries along the class chain (these hide Object's own method lookup).
    bool has_method(const StringName &p_method) const;
    MethodInfo get_method_info(const StringName &p_method) const;
    bool is_tool() const override;
    bool is_valid() const { return true; }
    ScriptLanguage *get_language() const override;

    bool has_script_signal(const StringName &p_signal) const override;
    // Every level's signals (methods), one entry per id and name, the most derived level's winning,
    // in MethodInfo order (id, then name), after what the list held.
    void get_script_signal_list(List<MethodInfo> *r_signals) const override;
    bool get_property_default_value(const StringName &p_property, Variant &r_value) const override;
    void get_script_method_list(List<MethodInfo> *p_list) const override;
    // Every level's properties after the list's last element, base levels first, each level in
    // registration order; a name keeps its most derived level's entry.
    void get_script_property_list(List<PropertyInfo> *p_list) const override;

    NativeScript() {}
    ~NativeScript() override;
};

// The instance a NativeScript attaches to an object: every query and call goes to the functions the
// library registered for the class and its base classes, with the library's per-object userdata.
class NativeScriptInstance : public ScriptInstance {
public:
    Object *owner = nullptr;  // not counted
    Ref<NativeScript> script; // keeps the script (and so its library) alive
    void *userdata = nullptr; // the library's, from the class's create function to its destroy function

    bool set(const StringName &p_name, const Variant &p_value) override;
    bool get(const StringName &p_name, Variant &r_ret) const override;
    // The registered properties, then what each level's "_get_property_list" reports.
    void get_property_list(List<PropertyInfo> *p_properties) const override;
    // NIL (and *r_is_valid untouched) when no level declares the property.
    Variant::Type get_property_type(const StringName &p_name, bool *r_is_valid = nullptr) const;
    void get_method_list(List<MethodInfo> *p_list) const override;
    bool has_method(const StringName &p_method) const override;
    // The argument count goes to the library unchecked: a native method checks its own.
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    void call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) override;
    void call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) override;
    void notification(int p_notification) override;
    String to_string(bool *r_valid) override;
    void refcount_incremented() override;
    bool refcount_decremented() override;
    // Registered modes 0..6; any other value reads as disabled (0).
    int get_rpc_mode(const StringName &p_method) const override;
    int get_rset_mode(const StringName &p_member) const override;
    Ref<Script> get_script() const override;
    ScriptLanguage *get_language() override;

    // Calls the class's destroy function (while the class is registered) and always leaves the
    // script's owner set.
    ~NativeScriptInstance() override;
};

// ".vxns" files: NativeScript resources in the text resource format.
class ResourceFormatLoaderNativeScript : public ResourceFormatLoader {
    VXCLASS(ResourceFormatLoaderNativeScript, ResourceFormatLoader);

public:
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

class ResourceFormatSaverNativeScript : public ResourceFormatSaver {
    VXCLASS(ResourceFormatSaverNativeScript, ResourceFormatSaver);

public:
    // Through the text format: written beside the file and renamed over it.
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

#endif // VEXEL_NATIVESCRIPT_H
