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

    String get_name() const override { return "NativeScript"; }

    NativeScriptLanguage();
    ~NativeScriptLanguage() override;
};

// ---- 2. NativeScript, its instances and the rest of the language --------------------------------

#endif // VEXEL_NATIVESCRIPT_H
