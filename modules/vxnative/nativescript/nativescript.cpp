/*
 * Runs script classes that native libraries register: it keeps a table of class descriptions per
 * library path, opens and closes the libraries, and forwards an object's property access, calls
 * and notifications to the registered callbacks. Setting a script's library opens the file at once
 * on the main thread and queues it for a later frame on other threads. After that, scripts and
 * instances look their description up anew for each request and walk from it towards the base
 * levels. The registry, the queue and the binding records share one mutex, which must be recursive
 * because locked methods call each other; the sets of instance owners have a separate lock.
 */
#include "modules/vxnative/nativescript/nativescript.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/thread.h"
#include "scene/resources/resource_format_text.h"

#include <cstring>

// Sections:
//   1. The class registry: lookups along a class chain, library initialisation, script users and
//      unloading, binding callbacks and type tags.
//   2. NativeScript, its instances and the rest of the language (below the registry).

// ---- 1. The class registry ----------------------------------------------------------------------

void NativePropertyMap::set(const StringName &p_name, const NativePropertyDesc &p_property) {
    // A name set twice keeps its first place in `order` while its description is replaced: setting
    // a, b and then a again leaves a, b with the newer a. Without the test `order` would hold a
    // twice.
    if (!by_name.has(p_name)) {
        order.push_back(p_name);
    }
    by_name.set(p_name, p_property);
}

// Searches this level first and then each base, so a derived class's method hides one of the same
// name further down. The result points into the description and is valid as long as the class
// table that holds it; null means no level has the name.
const NativeMethodDesc *NativeClassDesc::find_method(const StringName &p_name) const {
    for (const NativeClassDesc *desc = this; desc; desc = desc->base_desc) {
        const Map<StringName, NativeMethodDesc>::Element *e = desc->methods.find(p_name);
        if (e) {
            return &e->get();
        }
    }
    return nullptr;
}

// Follows the same nearest-level rule. The winning level supplies the whole description, so its
// accessors, default value and rset mode are not merged with those of a base.
const NativePropertyDesc *NativeClassDesc::find_property(const StringName &p_name) const {
    for (const NativeClassDesc *desc = this; desc; desc = desc->base_desc) {
        const NativePropertyDesc *property = desc->properties.getptr(p_name);
        if (property) {
            return property;
        }
    }
    return nullptr;
}

const NativeSignalDesc *NativeClassDesc::find_signal(const StringName &p_name) const {
    for (const NativeClassDesc *desc = this; desc; desc = desc->base_desc) {
        const Map<StringName, NativeSignalDesc>::Element *e = desc->signals.find(p_name);
        if (e) {
            return &e->get();
        }
    }
    return nullptr;
}

// Null before the language is constructed and after it is destroyed. A script can outlive the
// language, so its destructor and get_script_desc test the pointer before use.
NativeScriptLanguage *NativeScriptLanguage::singleton = nullptr;

NativeScriptLanguage::NativeScriptLanguage() {
    DEV_ASSERT(!singleton);
    singleton = this;
}

// Closes the libraries that are still open, then drops the tables. The callbacks' data is not
// released here: finish does that, and has to run earlier, while the library code is still loaded.
NativeScriptLanguage::~NativeScriptLanguage() {
    Map<String, Ref<VXNative>> handles;
    {
        // The handles are copied so that terminate runs without the mutex; the copied references
        // also keep the library objects alive while the loop uses them.
        MutexLock lock(mutex);
        handles = library_handles;
    }
    // Singleton libraries stay open for the rest of the process.
    for (Map<String, Ref<VXNative>>::Element *e = handles.front(); e; e = e->next()) {
        const Ref<VXNative> &native = e->get();
        if (native.is_valid() && native->get_library().is_valid() && !native->get_library()->is_singleton() &&
            native->is_initialized()) {
            (void)native->terminate();
        }
    }
    {
        // Descriptions in these tables may hold addresses of code that has just been unloaded, so
        // they are dropped without calling into them.
        MutexLock lock(mutex);
        class_registry.clear();
        library_handles.clear();
        script_users.clear();
    }
    if (singleton == this) {
        singleton = nullptr;
    }
}

// Creates an empty table for an unknown path, so even a lookup can add an entry to the registry.
// The returned reference is used after the lock is gone and holds until the path's entry is erased
// or replaced.
NativeClassTable &NativeScriptLanguage::get_class_table(const String &p_lib_path) {
    MutexLock lock(mutex);
    Map<String, NativeClassTable>::Element *e = class_registry.find(p_lib_path);
    if (!e) {
        e = class_registry.insert(p_lib_path, NativeClassTable());
        CRASH_COND(!e); // out of memory, already reported
    }
    return e->get();
}

// Takes the mutex and then calls get_class_table, which takes it again. The returned pointer is
// not protected once this returns, so callers fetch it for each operation and do not store it.
NativeClassDesc *NativeScriptLanguage::find_class_desc(const String &p_lib_path, const StringName &p_class_name) {
    MutexLock lock(mutex);
    NativeClassTable::Element *e = get_class_table(p_lib_path).find(p_class_name);
    return e ? &e->get() : nullptr;
}

// Opens a library once per path and lets it register its classes. The order matters: the handle is
// stored first, so a nested request for the same path returns early; the table comes next, because
// the library's init function is given the address of its key.
void NativeScriptLanguage::init_library(const Ref<VXNativeLibrary> &p_library) {
    ERR_FAIL_COND(p_library.is_null());
    const String lib_path = p_library->get_current_library_path();
    ERR_FAIL_COND_MSG(lib_path.length() == 0,
                      p_library->get_name() + " does not have a library for the current platform.");

    MutexLock lock(mutex); // held through "nativescript_init": the library registers under it
    // The presence of a handle ends the call, so a second script of the same library shares the
    // classes registered for the first.
    if (library_handles.has(lib_path)) {
        return;
    }

    Ref<VXNative> native;
    native.instance();
    native->set_library(p_library);
    // A library that fails to open stays registered, empty: it shows up as the failed lookup below
    // and later scripts of the path do not retry.
    (void)native->initialize();
    library_handles.insert(lib_path, native);

    // A table left from an earlier load is dropped as it is: its callbacks were released at unload.
    Map<String, NativeClassTable>::Element *table = class_registry.insert(lib_path, NativeClassTable());
    ERR_FAIL_COND(!table);
    // An existing set is kept, since replacing it would lose scripts already counted as users and
    // let the library close while they still need it.
    if (!script_users.has(lib_path)) {
        script_users.insert(lib_path, Set<NativeScript *>());
    }

    void *init_symbol = nullptr;
    const Error err = native->get_symbol(p_library->get_symbol_prefix() + _init_call_name, init_symbol, true);
    // Without an init function the library stays open with an empty table, so its scripts exist
    // but find no class.
    if (err != OK || !init_symbol) {
        ERR_PRINT("No " + String(_init_call_name) + " in \"" + lib_path + "\" found");
        return;
    }
    // The handle is the path text in the table's own key: it lives as long as the table does.
    ((vexel_nativescript_init_fn)init_symbol)((void *)&table->key());
}

// Counts a script as a user of the path. The set holds plain pointers and no references, so a
// script has to leave it in its destructor; adding the same script twice changes nothing.
void NativeScriptLanguage::add_script_user(const String &p_lib_path, NativeScript *p_script) {
    MutexLock lock(mutex);
    Map<String, Set<NativeScript *>>::Element *e = script_users.find(p_lib_path);
    if (!e) {
        e = script_users.insert(p_lib_path, Set<NativeScript *>());
        ERR_FAIL_COND(!e);
    }
    e->get().insert(p_script);
}

// Undoes add_script_user. When the last user of a reloadable library leaves, its classes are
// released and the library is terminated.
void NativeScriptLanguage::remove_script_user(const String &p_lib_path, NativeScript *p_script) {
    MutexLock lock(mutex);
    // A script destroyed before the main thread worked through the queue is taken out here;
    // otherwise init_pending would register a dead pointer.
    pending_scripts.erase(p_script);

    Map<String, Set<NativeScript *>>::Element *users = script_users.find(p_lib_path);
    if (!users) {
        return;
    }
    users->get().erase(p_script);
    // With scripts A and B on one path, removing A leaves B in the set and stops here; removing B
    // empties the set and goes on to the unload.
    if (!users->get().empty()) {
        return;
    }
    script_users.erase(users);

    Map<String, Ref<VXNative>>::Element *handle = library_handles.find(p_lib_path);
    if (!handle || !handle->get()->get_library().is_valid() || !handle->get()->get_library()->is_reloadable()) {
        return; // kept open with its classes for the rest of the run
    }

    Map<String, NativeClassTable>::Element *table = class_registry.find(p_lib_path);
    if (table) {
        // The free functions are library code, so they must run before terminate below can unload
        // it. Erasing the table right after keeps them from running a second time and makes later
        // lookups find no class.
        release_class_table_callbacks(table->get());
        class_registry.erase(table);
    }
    // Held until erased from the table: the table's reference may be the last one.
    Ref<VXNative> native = handle->get();
    if (native->is_initialized()) {
        (void)native->terminate(); // closes the file unless another handle shares it
    }
    // With the handle gone, the next init_library call for this path opens the file again and
    // rebuilds its table instead of returning early.
    library_handles.erase(handle);
}

// Defers the work of set_library for a script loaded off the main thread. The set keeps a
// reference to the library until it has been opened, and several scripts sharing one library
// object queue it once. The path is stored along with the script because init_pending registers
// the script under it.
void NativeScriptLanguage::queue_library_init(const Ref<VXNativeLibrary> &p_library, NativeScript *p_script) {
    ERR_FAIL_COND(p_library.is_null());
    MutexLock lock(mutex);
    pending_libraries.insert(p_library);
    pending_scripts.insert(p_script, p_library->get_current_library_path());
    has_pending = true;
}

void NativeScriptLanguage::init_pending() {
    // Tested before the lock, so a frame with nothing queued does not take the mutex.
    if (!has_pending) {
        return;
    }
    // Held from the first library to the last script: a script being destroyed on another thread
    // waits in remove_script_user, so its pointer stays usable until the queue is done with it.
    MutexLock lock(mutex);
    for (const Set<Ref<VXNativeLibrary>>::Element *e = pending_libraries.front(); e; e = e->next()) {
        init_library(e->get());
    }
    pending_libraries.clear();
    for (const Map<NativeScript *, String>::Element *e = pending_scripts.front(); e; e = e->next()) {
        add_script_user(e->get(), e->key());
    }
    pending_scripts.clear();
    has_pending = false;
}

// Hands each callback's data back to the library through the matching free function, where one was
// given. The pointers stay set, so a second run over the same table would free the data twice; the
// callers therefore erase the table afterwards. The library must still be loaded.
void NativeScriptLanguage::release_class_table_callbacks(NativeClassTable &p_table) {
    for (NativeClassTable::Element *e = p_table.front(); e; e = e->next()) {
        NativeClassDesc &desc = e->get();
        for (int i = 0; i < desc.properties.size(); i++) {
            const NativePropertyDesc &property = desc.properties.get(i);
            if (property.getter.free_data) {
                property.getter.free_data(property.getter.data);
            }
            if (property.setter.free_data) {
                property.setter.free_data(property.setter.data);
            }
        }
        for (Map<StringName, NativeMethodDesc>::Element *m = desc.methods.front(); m; m = m->next()) {
            const vexel_instance_method &callback = m->get().callback;
            if (callback.free_data) {
                callback.free_data(callback.data);
            }
        }
        if (desc.create.free_data) {
            desc.create.free_data(desc.create.data);
        }
        if (desc.destroy.free_data) {
            desc.destroy.free_data(desc.destroy.data);
        }
    }
}

void NativeScriptLanguage::call_library_hook(const StringName &p_suffix) {
    // Held while the hooks run: a library cannot be unloaded on another thread under a running hook,
    // and the walk never sees the table change.
    MutexLock lock(mutex);
    for (Map<String, Ref<VXNative>>::Element *e = library_handles.front(); e; e = e->next()) {
        const Ref<VXNative> &native = e->get();
        if (!native->is_initialized() || native->get_library().is_null()) {
            continue;
        }
        void *hook = nullptr;
        // The symbol is looked up on each call, under the library's own prefix. A library that
        // does not export this hook is passed over and the walk goes on.
        if (native->get_symbol(native->get_library()->get_symbol_prefix() + p_suffix, hook, true) != OK || !hook) {
            continue;
        }
        ((vexel_nativescript_hook_fn)hook)();
    }
}

// Gives a binding the lowest free slot: with slots used, free, used the result is 1, and with
// three used slots it is 3. An index can be reused because unregister_binding_functions clears
// that slot in each live object's vector. The result is -1 when the table cannot grow.
int NativeScriptLanguage::register_binding_functions(const vexel_instance_binding_functions &p_binding_functions) {
    MutexLock lock(mutex);
    int idx = 0;
    while (idx < binding_functions.size() && binding_functions[idx].first) {
        idx++;
    }
    if (idx == binding_functions.size()) {
        ERR_FAIL_COND_V(binding_functions.resize(idx + 1) != OK, -1);
    }
    binding_functions.write[idx] = Pair<bool, vexel_instance_binding_functions>(true, p_binding_functions);
    return idx;
}

// Ends a binding in an order that matters: free what it attached to each object, mark the slot
// free, then free the binding's own data. That own data is an argument of free_binding, so it has
// to go last.
void NativeScriptLanguage::unregister_binding_functions(int p_idx) {
    MutexLock lock(mutex);
    ERR_FAIL_INDEX(p_idx, binding_functions.size());
    // A free slot still holds its old record: running it again would free everything twice.
    ERR_FAIL_COND_MSG(!binding_functions[p_idx].first, "Binding functions at this index are not registered.");

    const vexel_instance_binding_functions functions = binding_functions[p_idx].second;
    for (Set<Vector<void *> *>::Element *e = binding_data_vectors.front(); e; e = e->next()) {
        Vector<void *> &binding_data = *e->get();
        // A vector is as long as the table was when it was made or last grown, so an object older
        // than this binding may not have the slot at all.
        if (binding_data.size() <= p_idx || !binding_data[p_idx]) {
            continue;
        }
        if (functions.free_binding) {
            functions.free_binding(functions.data, binding_data[p_idx]);
        }
        // Nulled so that a binding which later takes this index does not inherit the old pointer.
        binding_data.write[p_idx] = nullptr;
    }
    binding_functions.write[p_idx].first = false;
    if (functions.free_data) {
        functions.free_data(functions.data);
    }
}

// Tags are kept per binding index and class name, and setting a pair again replaces its tag. The
// pointer is stored as given and passed to create_binding later.
void NativeScriptLanguage::set_global_type_tag(int p_idx, const StringName &p_class_name, const void *p_type_tag) {
    MutexLock lock(mutex);
    Map<int, HashMap<StringName, const void *>>::Element *e = global_type_tag_table.find(p_idx);
    if (!e) {
        e = global_type_tag_table.insert(p_idx, HashMap<StringName, const void *>());
        ERR_FAIL_COND(!e);
    }
    e->get().set(p_class_name, p_type_tag);
}

// Null covers an index without tags as well as a class without one, so a tag stored as null cannot
// be told from a missing tag.
const void *NativeScriptLanguage::get_global_type_tag(int p_idx, const StringName &p_class_name) const {
    MutexLock lock(mutex);
    const Map<int, HashMap<StringName, const void *>>::Element *e = global_type_tag_table.find(p_idx);
    if (!e) {
        return nullptr;
    }
    const void *const *tag = e->get().getptr(p_class_name);
    return tag ? *tag : nullptr;
}

// Returns a binding's data for an object and creates it on the first request. The mutex stays held
// while create_binding runs, so two threads asking for the same slot cannot both create it.
void *NativeScriptLanguage::get_instance_binding_data(int p_idx, Object *p_object) {
    ERR_FAIL_NULL_V(p_object, nullptr);
    MutexLock lock(mutex);
    ERR_FAIL_INDEX_V(p_idx, binding_functions.size(), nullptr);
    ERR_FAIL_COND_V_MSG(!binding_functions[p_idx].first, nullptr,
                        "Tried to get binding data for a nativescript binding that does not exist.");

    Vector<void *> *binding_data = (Vector<void *> *)p_object->get_script_instance_binding(language_index);
    if (!binding_data) {
        return nullptr;
    }
    // The binding may have been registered after the object's vector was made. With size 2 and
    // index 4 the vector grows to 5 and slots 2 to 4 become null, the mark for data not yet
    // created.
    if (binding_data->size() <= p_idx) {
        const int old_size = binding_data->size();
        ERR_FAIL_COND_V(binding_data->resize(p_idx + 1) != OK, nullptr);
        for (int i = old_size; i <= p_idx; i++) {
            binding_data->write[i] = nullptr;
        }
    }
    if (!binding_data->get(p_idx)) {
        const vexel_instance_binding_functions &functions = binding_functions[p_idx].second;
        const void *global_type_tag = get_global_type_tag(p_idx, p_object->get_class_name());
        // Without a create function, or when it returns null, the slot stays null and the next
        // request tries again.
        if (functions.create_binding) {
            binding_data->write[p_idx] = functions.create_binding(functions.data, global_type_tag, (vexel_object *)p_object);
        }
    }
    return binding_data->get(p_idx);
}

// Makes the vector that hangs on an object, with one null slot per binding known now.
// get_instance_binding_data fills a slot when it is first asked for.
void *NativeScriptLanguage::alloc_instance_binding_data(Object *p_object) {
    (void)p_object;
    MutexLock lock(mutex);
    Vector<void *> *binding_data = memnew(Vector<void *>);
    if (binding_data->resize(binding_functions.size()) != OK) {
        memdelete(binding_data);
        return nullptr;
    }
    for (int i = 0; i < binding_data->size(); i++) {
        binding_data->write[i] = nullptr;
    }
    // unregister_binding_functions reaches the objects' data through this set; a vector left out
    // would keep pointers of a binding that is gone.
    binding_data_vectors.insert(binding_data);
    return binding_data;
}

void NativeScriptLanguage::free_instance_binding_data(void *p_data) {
    if (!p_data) {
        return;
    }
    MutexLock lock(mutex);
    Vector<void *> *binding_data = (Vector<void *> *)p_data;
    for (int i = 0; i < binding_data->size(); i++) {
        void *binding = binding_data->get(i);
        // Data of an unregistered binding was already freed when the binding ended, and a free
        // slot still holds its old record, whose functions must not be called.
        if (!binding || i >= binding_functions.size() || !binding_functions[i].first) {
            continue;
        }
        const vexel_instance_binding_functions &functions = binding_functions[i].second;
        if (functions.free_binding) {
            functions.free_binding(functions.data, binding);
        }
    }
    // Taken out of the set before the memory is released, so unregister_binding_functions cannot
    // reach a deleted vector.
    binding_data_vectors.erase(binding_data);
    memdelete(binding_data);
}

// ---- 2. NativeScript, its instances and the rest of the language --------------------------------

namespace {

// Takes over the value a library returned: the engine Variant it holds in place, moved out of the
// record (which may sit at any address) and destroyed there.
Variant take_native_variant(const vexel_variant &p_returned) {
    // The byte copy below depends on equal sizes: a mismatch would cut the value short or read
    // past the record.
    static_assert(sizeof(vexel_variant) == sizeof(Variant), "a C-side variant holds an engine Variant in place");
    alignas(Variant) unsigned char storage[sizeof(Variant)];
    memcpy(storage, &p_returned, sizeof(Variant));
    Variant *held = reinterpret_cast<Variant *>(storage);
    // The copy takes its own hold on the value and the explicit destructor call gives up the one
    // the library handed over. The caller must not destroy p_returned as well, or that hold would
    // be released twice.
    Variant value = *held;
    held->~Variant();
    return value;
}

// The arguments are passed on by address, so the library sees the caller's values and not copies,
// while the returned value becomes the engine's. A method registered without a function yields
// Nil, which callers cannot tell from a real Nil result.
Variant call_native_method(const NativeMethodDesc &p_method, Object *p_owner, void *p_userdata, int p_argcount,
                           const Variant **p_args) {
    if (!p_method.callback.call) {
        return Variant();
    }
    const vexel_variant result = p_method.callback.call((vexel_object *)p_owner, p_method.callback.data, p_userdata,
                                                        p_argcount, (vexel_variant **)p_args);
    return take_native_variant(result);
}

// The method of this level only (levels below are walked by the callers).
const NativeMethodDesc *own_method(const NativeClassDesc *p_desc, const StringName &p_name) {
    // Null means just that this level lacks the method. find_method would go on to the bases here,
    // and the walks that visit each level would then run a base's method more than once.
    const Map<StringName, NativeMethodDesc>::Element *e = p_desc->methods.find(p_name);
    return e ? &e->get() : nullptr;
}

// MethodInfo order of the listings: id first, then name.
struct MethodInfoOrder {
    // Entries with the same id and name count as equal, so a set ordered this way lists an
    // overridden method once.
    bool operator()(const MethodInfo &p_a, const MethodInfo &p_b) const {
        if (p_a.id != p_b.id) {
            return p_a.id < p_b.id;
        }
        return p_a.name < p_b.name;
    }
};

} // namespace

// -- NativeScript ---------------------------------------------------------------------------------------

NativeClassDesc *NativeScript::get_script_desc() const {
    // The description is looked up by path and class name on each use and not cached, because
    // unloading the library removes it. This also lets class name and library be set in either
    // order. Null means that the language is gone or the class is not registered.
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    if (!language) {
        return nullptr;
    }
    return language->find_class_desc(lib_path, StringName(class_name));
}

// Gives up this script's use of the library, which may unload it. A script destroyed after the
// language has nothing left to sign off from.
NativeScript::~NativeScript() {
    if (NativeScriptLanguage::singleton) {
        NativeScriptLanguage::singleton->remove_script_user(lib_path, this);
    }
}

void NativeScript::set_library(const Ref<VXNativeLibrary> &p_library) {
    // The library can be set once. The destructor signs the script off under its current lib_path,
    // so a later change would leave it counted under the old one.
    if (library.is_valid()) {
        WARN_PRINT("Library in NativeScript already set. Do nothing.");
        return;
    }
    if (p_library.is_null()) {
        return;
    }
    library = p_library;
    lib_path = library->get_current_library_path();
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_COND(!language);
    // On the main thread the library has been asked for its classes before this returns. On
    // another thread a library that is not yet open waits for init_pending, and until then
    // can_instance is false.
    if (Thread::get_caller_id() == Thread::get_main_id()) {
        language->init_library(library);
        language->add_script_user(lib_path, this);
    } else {
        language->queue_library_init(library, this);
    }
}

bool NativeScript::can_instance() const { return get_script_desc() != nullptr; }

// Builds a new script object on each call, so comparing the pointers of two results says nothing.
// The base name is not checked: if it is not a class of this library, a script is still returned
// but cannot be instanced.
Ref<Script> NativeScript::get_base_script() const {
    const NativeClassDesc *script_data = get_script_desc();
    if (!script_data) {
        return Ref<Script>();
    }
    Ref<NativeScript> ns;
    ns.instance();
    ERR_FAIL_COND_V(!ns.is_valid(), Ref<Script>());
    ns->set_class_name(script_data->base);
    ns->set_library(library);
    return ns;
}

// Compares description addresses, so two script objects naming the same class of the same path
// match, and a script with a registered class inherits from itself. An unregistered class on
// either side gives false.
bool NativeScript::inherits_script(const Ref<Script> &p_script) const {
    const NativeScript *other = Object::cast_to<NativeScript>(p_script.ptr());
    if (!other) {
        return false;
    }
    const NativeClassDesc *other_data = other->get_script_desc();
    if (!other_data) {
        return false;
    }
    for (const NativeClassDesc *desc = get_script_desc(); desc; desc = desc->base_desc) {
        if (desc == other_data) {
            return true;
        }
    }
    return false;
}

// Empty for an unregistered class and for one registered without an engine base; _new makes a
// Reference for the latter.
StringName NativeScript::get_instance_base_type() const {
    const NativeClassDesc *script_data = get_script_desc();
    return script_data ? script_data->native_base : StringName();
}

// Makes the native side of an object. What the library's create function returns is kept as
// `userdata` and passed back with later callbacks. In _new the instance is attached after this
// returns, so the create function sees an owner that does not have it yet.
ScriptInstance *NativeScript::instance_create(Object *p_this) {
    const NativeClassDesc *script_data = get_script_desc();
    if (!script_data) {
        return nullptr;
    }
    NativeScriptInstance *instance = memnew(NativeScriptInstance);
    if (!instance) {
        return nullptr; // reported by the allocator
    }
    instance->owner = p_this;
    instance->script = Ref<NativeScript>(this);
    if (script_data->create.create) {
        instance->userdata = script_data->create.create((vexel_object *)p_this, script_data->create.data);
    }
    // Taken after the create call, so library code does not run under this lock.
    MutexLock lock(owners_lock);
    instance_owners.insert(p_this);
    return instance;
}

bool NativeScript::instance_has(const Object *p_this) const {
    // Locked: instances leave the set on whichever thread frees their owner.
    MutexLock lock(owners_lock);
    return instance_owners.has(const_cast<Object *>(p_this));
}

// Counts methods of base levels too, so an inherited _to_string is found by the instance's
// to_string.
bool NativeScript::has_method(const StringName &p_method) const {
    const NativeClassDesc *script_data = get_script_desc();
    return script_data && script_data->find_method(p_method);
}

MethodInfo NativeScript::get_method_info(const StringName &p_method) const {
    const NativeClassDesc *script_data = get_script_desc();
    const NativeMethodDesc *method = script_data ? script_data->find_method(p_method) : nullptr;
    return method ? method->info : MethodInfo();
}

// The flag comes from this class's own description; the base levels are not consulted.
bool NativeScript::is_tool() const {
    const NativeClassDesc *script_data = get_script_desc();
    return script_data && script_data->is_tool;
}

ScriptLanguage *NativeScript::get_language() const { return NativeScriptLanguage::singleton; }

bool NativeScript::has_script_signal(const StringName &p_signal) const {
    const NativeClassDesc *script_data = get_script_desc();
    return script_data && script_data->find_signal(p_signal);
}

// r_value is left untouched when the result is false. Properties of base levels count as well.
bool NativeScript::get_property_default_value(const StringName &p_property, Variant &r_value) const {
    const NativeClassDesc *script_data = get_script_desc();
    const NativePropertyDesc *property = script_data ? script_data->find_property(p_property) : nullptr;
    if (!property) {
        return false;
    }
    r_value = property->default_value;
    return true;
}

// Appends the signals of the whole chain, sorted by id and then name, not by level or order of
// registration.
void NativeScript::get_script_signal_list(List<MethodInfo> *r_signals) const {
    const NativeClassDesc *script_data = get_script_desc();
    if (!script_data) {
        return;
    }
    // Inserting skips an equal entry, so the most derived level's description stays.
    Set<MethodInfo, MethodInfoOrder> signals;
    for (const NativeClassDesc *desc = script_data; desc; desc = desc->base_desc) {
        for (const Map<StringName, NativeSignalDesc>::Element *e = desc->signals.front(); e; e = e->next()) {
            signals.insert(e->get().info);
        }
    }
    for (const Set<MethodInfo, MethodInfoOrder>::Element *e = signals.front(); e; e = e->next()) {
        r_signals->push_back(e->get());
    }
}

// Works like get_script_signal_list: the walk starts at the derived class, so the entry of the
// overriding method is the one the set keeps.
void NativeScript::get_script_method_list(List<MethodInfo> *p_list) const {
    const NativeClassDesc *script_data = get_script_desc();
    if (!script_data) {
        return;
    }
    Set<MethodInfo, MethodInfoOrder> methods;
    for (const NativeClassDesc *desc = script_data; desc; desc = desc->base_desc) {
        for (const Map<StringName, NativeMethodDesc>::Element *e = desc->methods.front(); e; e = e->next()) {
            methods.insert(e->get().info);
        }
    }
    for (const Set<MethodInfo, MethodInfoOrder>::Element *e = methods.front(); e; e = e->next()) {
        p_list->push_back(e->get());
    }
}

// Puts base properties before derived ones and keeps registration order inside a level. Each level
// is inserted right after `anchor`, the last entry before the call: with x in the list, a derived
// class with a, b and a base with c give x, c, a, b.
void NativeScript::get_script_property_list(List<PropertyInfo> *p_list) const {
    const NativeClassDesc *script_data = get_script_desc();
    if (!script_data) {
        return;
    }
    List<PropertyInfo>::Element *anchor = p_list->back();
    Set<StringName> added;
    for (const NativeClassDesc *desc = script_data; desc; desc = desc->base_desc) {
        List<PropertyInfo>::Element *insertion_point = anchor;
        for (int i = 0; i < desc->properties.size(); i++) {
            const StringName &name = desc->properties.get_name(i);
            // A property redefined by a derived class appears once, with the derived level's info
            // and place, because that level is walked first.
            if (added.has(name)) {
                continue;
            }
            added.insert(name);
            insertion_point = p_list->insert_after(insertion_point, desc->properties.get(i).info);
        }
    }
}

// Returns the text of this class alone, whereas the member documentation functions below also find
// names on base levels. A failure is reported and gives an empty text.
String NativeScript::get_class_documentation() const {
    const NativeClassDesc *script_data = get_script_desc();
    ERR_FAIL_COND_V_MSG(!script_data, "", "Attempt to get class documentation on invalid NativeScript.");
    return script_data->documentation;
}

String NativeScript::get_method_documentation(const StringName &p_method) const {
    const NativeClassDesc *script_data = get_script_desc();
    ERR_FAIL_COND_V_MSG(!script_data, "", "Attempt to get method documentation on invalid NativeScript.");
    const NativeMethodDesc *method = script_data->find_method(p_method);
    if (!method) {
        ERR_FAIL_V_MSG("", "Attempt to get method documentation for non-existent method.");
    }
    return method->documentation;
}

String NativeScript::get_signal_documentation(const StringName &p_signal) const {
    const NativeClassDesc *script_data = get_script_desc();
    ERR_FAIL_COND_V_MSG(!script_data, "", "Attempt to get signal documentation on invalid NativeScript.");
    const NativeSignalDesc *signal = script_data->find_signal(p_signal);
    if (!signal) {
        ERR_FAIL_V_MSG("", "Attempt to get signal documentation for non-existent signal.");
    }
    return signal->documentation;
}

String NativeScript::get_property_documentation(const StringName &p_property) const {
    const NativeClassDesc *script_data = get_script_desc();
    ERR_FAIL_COND_V_MSG(!script_data, "", "Attempt to get property documentation on invalid NativeScript.");
    const NativePropertyDesc *property = script_data->find_property(p_property);
    if (!property) {
        ERR_FAIL_V_MSG("", "Attempt to get property documentation for non-existent property.");
    }
    return property->documentation;
}

// Creates the engine object the class extends, attaches a native instance and returns the object.
// An incomplete script, an unregistered class or an engine object that cannot be made sets
// CALL_ERROR_INSTANCE_IS_NULL.
Variant NativeScript::_new(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    (void)p_args, (void)p_argcount; // not passed anywhere
    if (lib_path.empty() || class_name.empty() || library.is_null()) {
        r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
        return Variant();
    }
    const NativeClassDesc *script_data = get_script_desc();
    if (!script_data) {
        r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
        return Variant();
    }
    r_error.error = Variant::CallError::CALL_OK;

    Object *owner = nullptr;
    if (script_data->native_base == StringName()) {
        owner = memnew(Reference);
    } else {
        owner = ClassDB::instance(script_data->native_base);
    }
    if (!owner) {
        r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
        return Variant();
    }
    // The two kinds of object are cleaned up differently: `held` releases a Reference by itself,
    // while any other object needs the memdelete in the failure branch below. `held` lives until
    // the return value has been built, so it does not let go of the object before that.
    Reference *reference = Object::cast_to<Reference>(owner);
    Ref<Reference> held;
    if (reference) {
        held = Ref<Reference>(reference); // frees it on a failed instance
    }

    ScriptInstance *instance = instance_create(owner);
    owner->set_script_instance(instance);
    if (!instance) {
        if (!reference) {
            memdelete(owner);
        }
        return Variant();
    }
    return Variant(static_cast<const Object *>(owner));
}

// The properties name their setters and getters as text, so a renamed method has to be changed in
// both places.
void NativeScript::_bind_methods() {
    ClassDB::bind_method("set_class_name", &NativeScript::set_class_name);
    ClassDB::bind_method("get_class_name", &NativeScript::get_class_name);
    ClassDB::bind_method("set_library", &NativeScript::set_library);
    ClassDB::bind_method("get_library", &NativeScript::get_library);
    ClassDB::bind_method("set_script_class_name", &NativeScript::set_script_class_name);
    ClassDB::bind_method("get_script_class_name", &NativeScript::get_script_class_name);
    ClassDB::bind_method("set_script_class_icon_path", &NativeScript::set_script_class_icon_path);
    ClassDB::bind_method("get_script_class_icon_path", &NativeScript::get_script_class_icon_path);
    ClassDB::bind_method("get_class_documentation", &NativeScript::get_class_documentation);
    ClassDB::bind_method("get_method_documentation", &NativeScript::get_method_documentation);
    ClassDB::bind_method("get_signal_documentation", &NativeScript::get_signal_documentation);
    ClassDB::bind_method("get_property_documentation", &NativeScript::get_property_documentation);

    ClassDB::add_property("NativeScript", PropertyInfo(Variant::STRING, "class_name"), "set_class_name",
                          "get_class_name");
    ClassDB::add_property("NativeScript",
                          PropertyInfo(Variant::OBJECT, "library", PROPERTY_HINT_RESOURCE_TYPE, "VXNativeLibrary"),
                          "set_library", "get_library");
    ClassDB::add_property_group("NativeScript", "Script Class", "script_class_");
    ClassDB::add_property("NativeScript", PropertyInfo(Variant::STRING, "script_class_name"),
                          "set_script_class_name", "get_script_class_name");
    ClassDB::add_property("NativeScript", PropertyInfo(Variant::STRING, "script_class_icon_path", PROPERTY_HINT_FILE),
                          "set_script_class_icon_path", "get_script_class_icon_path");

    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "new", &NativeScript::_new, MethodInfo("new"));
}

// The queue comes first, so a library opened in this frame already gets its frame hook in the same
// frame.
void NativeScriptLanguage::frame() {
    init_pending();
    call_library_hook(_frame_call_name);
}

// -- NativeScriptInstance -------------------------------------------------------------------------------

bool NativeScriptInstance::set(const StringName &p_name, const Variant &p_value) {
    // Each level is asked for a registered property and then for its own _set before the walk
    // moves on to the base. A derived _set can therefore take over a property registered on a base
    // level.
    const StringName set_name("_set");
    for (const NativeClassDesc *desc = script->get_script_desc(); desc; desc = desc->base_desc) {
        const NativePropertyDesc *property = desc->properties.getptr(p_name);
        if (property) {
            // A property without a setter still ends the walk with true: the assignment counts as
            // handled and has no effect.
            if (property->setter.set) {
                Variant value = p_value; // the library gets a value of its own to read
                property->setter.set((vexel_object *)owner, property->setter.data, userdata, (vexel_variant *)&value);
            }
            return true;
        }
        const NativeMethodDesc *method = own_method(desc, set_name);
        if (method) {
            const Variant name = String(p_name);
            const Variant *args[2] = {&name, &p_value};
            // A non-zero result means that _set handled the name; a zero result passes it on to
            // the next level.
            if (!call_native_method(*method, owner, userdata, 2, args).is_zero()) {
                return true;
            }
        }
    }
    return false;
}

bool NativeScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
    const StringName get_name("_get");
    for (const NativeClassDesc *desc = script->get_script_desc(); desc; desc = desc->base_desc) {
        const NativePropertyDesc *property = desc->properties.getptr(p_name);
        if (property) {
            // A property without a getter is still found and reads as Nil.
            r_ret = property->getter.get ? take_native_variant(property->getter.get(
                                               (vexel_object *)owner, property->getter.data, userdata))
                                         : Variant();
            return true;
        }
        const NativeMethodDesc *method = own_method(desc, get_name);
        if (method) {
            const Variant name = String(p_name);
            const Variant *args[1] = {&name};
            r_ret = call_native_method(*method, owner, userdata, 1, args);
            // Nil means that this level's _get does not know the name, so _get cannot report a
            // property whose value is Nil. r_ret has been overwritten by then, and its content
            // means nothing when the function returns false.
            if (r_ret.get_type() != Variant::NIL) {
                return true;
            }
        }
    }
    return false;
}

void NativeScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
    const StringName get_property_list_name("_get_property_list");
    // Registered properties come first. The entries from _get_property_list are appended after
    // them, derived level first, and are not compared with what is already listed.
    script->get_script_property_list(p_properties);
    for (const NativeClassDesc *desc = script->get_script_desc(); desc; desc = desc->base_desc) {
        const NativeMethodDesc *method = own_method(desc, get_property_list_name);
        if (!method) {
            continue;
        }
        const Variant res = call_native_method(*method, owner, userdata, 0, nullptr);
        // A result of another type ends the whole listing, not just this level: the entries
        // gathered so far stay and the remaining base levels are not asked.
        ERR_FAIL_COND_MSG(res.get_type() != Variant::ARRAY, "_get_property_list must return an array of dictionaries.");
        const Array entries = res;
        for (int i = 0; i < entries.size(); i++) {
            const Variant &entry = entries[i];
            // An entry that is not a dictionary becomes an empty one, which the name test below
            // then skips.
            const Dictionary d = entry.get_type() == Variant::DICTIONARY ? Dictionary(entry) : Dictionary();
            ERR_CONTINUE(!d.has("name"));
            ERR_CONTINUE(!d.has("type"));
            struct {
                int64_t type;
                String name;
            } info = {int64_t(d.value_or_nil("type")), String(d.value_or_nil("name"))};
            // Tested as a 64-bit number before the cast, so an out-of-range value cannot be cut
            // down to a valid type.
            ERR_CONTINUE(info.type < 0 || info.type >= Variant::VARIANT_MAX);
            ERR_CONTINUE(info.name == "");

            PropertyInfo property;
            property.type = (Variant::Type)info.type;
            property.name = info.name;
            property.hint = d.has("hint") ? (PropertyHint)int64_t(d.value_or_nil("hint")) : PROPERTY_HINT_NONE;
            property.hint_string = d.has("hint_string") ? String(d.value_or_nil("hint_string")) : String();
            property.usage = d.has("usage") ? uint32_t(int64_t(d.value_or_nil("usage"))) : uint32_t(PROPERTY_USAGE_DEFAULT);
            p_properties->push_back(property);
        }
    }
}

Variant::Type NativeScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
    const NativeClassDesc *script_data = script->get_script_desc();
    const NativePropertyDesc *property = script_data ? script_data->find_property(p_name) : nullptr;
    // r_is_valid is written on success alone. For an unknown property it keeps the caller's value,
    // so that has to start as false.
    if (!property) {
        return Variant::NIL;
    }
    if (r_is_valid) {
        *r_is_valid = true;
    }
    return property->info.type;
}

void NativeScriptInstance::get_method_list(List<MethodInfo> *p_list) const { script->get_script_method_list(p_list); }

bool NativeScriptInstance::has_method(const StringName &p_method) const { return script->has_method(p_method); }

// Runs the nearest method in the chain. r_error is set on both paths, so the hooks below can pass
// in a fresh CallError; an unknown method is signalled by its code and not printed.
Variant NativeScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount,
                                   Variant::CallError &r_error) {
    const NativeClassDesc *script_data = script->get_script_desc();
    const NativeMethodDesc *method = script_data ? script_data->find_method(p_method) : nullptr;
    if (!method) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    r_error.error = Variant::CallError::CALL_OK;
    return call_native_method(*method, owner, userdata, p_argcount, p_args);
}

// Calls the method on each level that has one, derived class first, and drops the results. Unlike
// in `call`, an overriding method does not hide the base's, and a missing method is no error.
void NativeScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
    for (const NativeClassDesc *desc = script->get_script_desc(); desc; desc = desc->base_desc) {
        const NativeMethodDesc *method = own_method(desc, p_method);
        if (method) {
            (void)call_native_method(*method, owner, userdata, p_argcount, p_args);
        }
    }
}

void NativeScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args,
                                                    int p_argcount) {
    // base_desc leads from derived to base, so the levels are collected first and run backwards:
    // for C extending B extending A the calls go A, B, C.
    Vector<const NativeClassDesc *> levels;
    for (const NativeClassDesc *desc = script->get_script_desc(); desc; desc = desc->base_desc) {
        levels.push_back(desc);
    }
    for (int i = levels.size() - 1; i >= 0; i--) {
        const NativeMethodDesc *method = own_method(levels[i], p_method);
        if (method) {
            (void)call_native_method(*method, owner, userdata, p_argcount, p_args);
        }
    }
}

// Reaches the _notification method of each level, so a derived class must not pass the
// notification on to its base itself, or the base would get it twice.
void NativeScriptInstance::notification(int p_notification) {
    const StringName notification_name("_notification");
    const Variant what = int64_t(p_notification);
    const Variant *args[1] = {&what};
    call_multilevel(notification_name, args, 1);
}

String NativeScriptInstance::to_string(bool *r_valid) {
    const StringName to_string_name("_to_string");
    // A class without _to_string gives false and an empty text silently; one whose _to_string
    // returns another type gives the same and is reported.
    if (has_method(to_string_name)) {
        Variant::CallError err;
        const Variant ret = call(to_string_name, nullptr, 0, err);
        if (err.error == Variant::CallError::CALL_OK) {
            if (ret.get_type() == Variant::STRING) {
                if (r_valid) {
                    *r_valid = true;
                }
                return ret;
            }
            if (r_valid) {
                *r_valid = false;
            }
            ERR_FAIL_V_MSG(String(), "Wrong type for " + String(to_string_name) + ", must be a String.");
        }
    }
    if (r_valid) {
        *r_valid = false;
    }
    return String();
}

void NativeScriptInstance::refcount_incremented() {
    const StringName name("_refcount_incremented");
    Variant::CallError err;
    (void)call(name, nullptr, 0, err);
    // The hook is optional, so a missing method is expected and stays silent.
    if (err.error != Variant::CallError::CALL_OK && err.error != Variant::CallError::CALL_ERROR_INVALID_METHOD) {
        ERR_PRINT("Failed to invoke _refcount_incremented - should not happen");
    }
}

// True lets the owner be destroyed and false keeps it alive. A library method that returns 0
// therefore holds on to the owner, while a class without the method does not.
bool NativeScriptInstance::refcount_decremented() {
    const StringName name("_refcount_decremented");
    Variant::CallError err;
    const Variant ret = call(name, nullptr, 0, err);
    if (err.error == Variant::CallError::CALL_ERROR_INVALID_METHOD) {
        return true; // nothing keeps the owner alive
    }
    if (err.error != Variant::CallError::CALL_OK) {
        ERR_PRINT("Failed to invoke _refcount_decremented - should not happen");
        return true;
    }
    return !ret.is_zero();
}

namespace {

// Registered modes outside the engine's 0..6 read as disabled.
int rpc_mode_of(int32_t p_mode) { return p_mode >= 0 && p_mode <= 6 ? p_mode : 0; }

} // namespace

int NativeScriptInstance::get_rpc_mode(const StringName &p_method) const {
    const NativeClassDesc *script_data = script->get_script_desc();
    const NativeMethodDesc *method = script_data ? script_data->find_method(p_method) : nullptr;
    // An unknown method and a registered mode outside the range, such as 7 or -1, both give 0.
    return method ? rpc_mode_of(method->rpc_mode) : 0;
}

int NativeScriptInstance::get_rset_mode(const StringName &p_member) const {
    const NativeClassDesc *script_data = script->get_script_desc();
    const NativePropertyDesc *property = script_data ? script_data->find_property(p_member) : nullptr;
    return property ? rpc_mode_of(property->rset_mode) : 0;
}

Ref<Script> NativeScriptInstance::get_script() const { return script; }

ScriptLanguage *NativeScriptInstance::get_language() { return NativeScriptLanguage::singleton; }

// Ends the native side of the owner. `script` is a member and is released after this body, so when
// this instance holds the last reference, the unload that may follow comes after the destroy call.
NativeScriptInstance::~NativeScriptInstance() {
    if (script.is_null()) {
        return;
    }
    const NativeClassDesc *script_data = script->get_script_desc();
    // Passes back the userdata that create returned. Once finish has removed the class there is no
    // description left, and the call is skipped.
    if (script_data && script_data->destroy.destroy) {
        script_data->destroy.destroy((vexel_object *)owner, script_data->destroy.data, userdata);
    }
    // Also when the class is gone: a freed owner must not stay in the set.
    if (owner) {
        MutexLock lock(script->owners_lock);
        script->instance_owners.erase(owner);
    }
}

// -- ".vxns" files --------------------------------------------------------------------------------------

Ref<Resource> ResourceFormatLoaderNativeScript::load(const String &p_path, const String &p_original_path,
                                                     Error *r_error) {
    // The general text resource loader does the reading; this class contributes the extension and
    // the type name.
    ResourceFormatLoaderText loader;
    return loader.load(p_path, p_original_path, r_error);
}

void ResourceFormatLoaderNativeScript::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("vxns");
}

bool ResourceFormatLoaderNativeScript::handles_type(const String &p_type) const {
    // The general type Script is accepted too, so a request for a script of unspecified kind can
    // be met by this loader.
    return p_type == "Script" || p_type == "NativeScript";
}

String ResourceFormatLoaderNativeScript::get_resource_type(const String &p_path) const {
    // The extension is compared in lower case, so "A.VXNS" is recognised as well; an empty result
    // means that the file is of another type.
    return p_path.get_extension().to_lower() == "vxns" ? String("NativeScript") : String();
}

Error ResourceFormatSaverNativeScript::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    ResourceFormatSaverText saver;
    return saver.save(p_path, p_resource, p_flags);
}

bool ResourceFormatSaverNativeScript::recognize(const Ref<Resource> &p_resource) const {
    return Object::cast_to<NativeScript>(p_resource.ptr()) != nullptr;
}

void ResourceFormatSaverNativeScript::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                                List<String> *p_extensions) const {
    if (Object::cast_to<NativeScript>(p_resource.ptr())) {
        p_extensions->push_back("vxns");
    }
}

// -- The rest of the language's services ----------------------------------------------------------------

void NativeScriptLanguage::thread_enter() { call_library_hook(_thread_enter_call_name); }

// This hook runs under the registry mutex, as the frame and enter hooks do, so a slow library
// function holds up class lookups on other threads.
void NativeScriptLanguage::thread_exit() { call_library_hook(_thread_exit_call_name); }

// Shuts the classes down in two passes: the callback data of each table is released, then each
// open library that exports a terminate function gets that call with its path. The files stay open
// here and are closed by the destructor, apart from singleton ones.
void NativeScriptLanguage::finish() {
    // Copies: the libraries' functions run without the lock.
    Map<String, NativeClassTable> registry;
    Map<String, Ref<VXNative>> handles;
    {
        MutexLock lock(mutex);
        registry = class_registry;
        handles = library_handles;
    }
    for (Map<String, NativeClassTable>::Element *e = registry.front(); e; e = e->next()) {
        release_class_table_callbacks(e->get());
    }
    for (Map<String, NativeClassTable>::Element *e = registry.front(); e; e = e->next()) {
        const String path = e->key();
        {
            // The table leaves the registry before the library's terminate function runs, so a
            // lookup made during that call finds no class of it.
            MutexLock lock(mutex);
            class_registry.erase(path);
        }
        const Map<String, Ref<VXNative>>::Element *handle = handles.find(path);
        if (!handle || handle->get().is_null() || handle->get()->get_library().is_null() ||
            !handle->get()->is_initialized()) {
            continue;
        }
        const Ref<VXNative> &native = handle->get();
        void *terminate_symbol = nullptr;
        if (native->get_symbol(native->get_library()->get_symbol_prefix() + _terminate_call_name, terminate_symbol,
                               true) != OK ||
            !terminate_symbol) {
            continue;
        }
        ((vexel_nativescript_terminate_fn)terminate_symbol)(reinterpret_cast<const vexel_string *>(&path));
    }
}

Ref<Script> NativeScriptLanguage::script_template(const String &p_class_name, const String &p_base_class_name) const {
    (void)p_base_class_name;
    // The script has a class name but no library, so it cannot be instanced until set_library is
    // called.
    Ref<NativeScript> script(create_script());
    script->set_class_name(p_class_name);
    return script;
}

// Returns a bare pointer that holds no reference; the callers here wrap it in a Ref at once.
NativeScript *NativeScriptLanguage::create_script() const { return memnew(NativeScript); }

Ref<Script> NativeScriptLanguage::new_script() const { return Ref<Script>(create_script()); }

String NativeScriptLanguage::get_global_class_name(const String &p_path, String *r_base_type,
                                                   String *r_icon_path) const {
    // An empty path leaves the out values alone, while a script that fails to load clears them.
    if (p_path.empty()) {
        return String();
    }
    const Ref<NativeScript> script = ResourceLoader::load(p_path, "NativeScript");
    if (script.is_null()) {
        if (r_base_type) {
            *r_base_type = String();
        }
        if (r_icon_path) {
            *r_icon_path = String();
        }
        return String();
    }
    // The base type comes from the registered class, so it is empty as long as the script's
    // library has not registered that class.
    if (r_base_type) {
        *r_base_type = script->get_instance_base_type();
    }
    if (r_icon_path) {
        *r_icon_path = script->get_script_class_icon_path();
    }
    return script->get_script_class_name();
}

namespace {

// The object's binding data vector, with the binding records of the slots in use copied under the
// lock: the libraries' functions then run without it.
struct BindingSnapshot {
    Vector<void *> slots;
    Vector<vexel_instance_binding_functions> functions; // zeroed for a slot not in use
};

} // namespace

// Slot i of both vectors belongs to binding i. False means that the object has no binding data or
// that the copy failed; the callers treat both as nobody to notify.
static bool snapshot_bindings(NativeScriptLanguage *p_language, Object *p_object, BindingSnapshot &r_snapshot) {
    Vector<void *> *binding_data = (Vector<void *> *)p_object->get_script_instance_binding(p_language->language_index);
    if (!binding_data) {
        return false;
    }
    MutexLock lock(p_language->mutex);
    r_snapshot.slots = *binding_data;
    ERR_FAIL_COND_V(r_snapshot.functions.resize(r_snapshot.slots.size()) != OK, false);
    for (int i = 0; i < r_snapshot.slots.size(); i++) {
        vexel_instance_binding_functions functions;
        // A zeroed record has null function pointers, so the callers' test of the pointer also
        // skips slots whose binding has been unregistered.
        memset(&functions, 0, sizeof(functions));
        if (i < p_language->binding_functions.size() && p_language->binding_functions[i].first) {
            functions = p_language->binding_functions[i].second;
        }
        r_snapshot.functions.write[i] = functions;
    }
    return true;
}

void NativeScriptLanguage::instance_binding_refcount_incremented(Object *p_object) {
    BindingSnapshot snapshot;
    if (!p_object || !snapshot_bindings(this, p_object, snapshot)) {
        return;
    }
    for (int i = 0; i < snapshot.slots.size(); i++) {
        const vexel_instance_binding_functions &functions = snapshot.functions[i];
        // A null slot means that this binding has created nothing for the object, so it is not
        // told.
        if (snapshot.slots[i] && functions.refcount_incremented) {
            functions.refcount_incremented(snapshot.slots[i], (vexel_object *)p_object);
        }
    }
}

// True lets the object be destroyed, and one refusal is enough: if three bindings would answer
// true, false, true, the result is false and the third is not called. An object without binding
// data has nobody to refuse.
bool NativeScriptLanguage::instance_binding_refcount_decremented(Object *p_object) {
    BindingSnapshot snapshot;
    if (!p_object || !snapshot_bindings(this, p_object, snapshot)) {
        return true;
    }
    for (int i = 0; i < snapshot.slots.size(); i++) {
        const vexel_instance_binding_functions &functions = snapshot.functions[i];
        if (snapshot.slots[i] && functions.refcount_decremented &&
            !functions.refcount_decremented(snapshot.slots[i], (vexel_object *)p_object)) {
            return false; // later slots are not asked
        }
    }
    return true;
}
