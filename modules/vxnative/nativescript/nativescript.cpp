#include "modules/vxnative/nativescript/nativescript.h"

#include "core/error/error_macros.h"
#include "core/os/thread.h"

// Sections:
//   1. The class registry: lookups along a class chain, library initialisation, script users and
//      unloading, binding callbacks and type tags.
//   2. NativeScript, its instances and the rest of the language (below the registry).

// ---- 1. The class registry ----------------------------------------------------------------------

void NativePropertyMap::set(const StringName &p_name, const NativePropertyDesc &p_property) {
    if (!by_name.has(p_name)) {
        order.push_back(p_name);
    }
    by_name.set(p_name, p_property);
}

const NativeMethodDesc *NativeClassDesc::find_method(const StringName &p_name) const {
    for (const NativeClassDesc *desc = this; desc; desc = desc->base_desc) {
        const Map<StringName, NativeMethodDesc>::Element *e = desc->methods.find(p_name);
        if (e) {
            return &e->get();
        }
    }
    return nullptr;
}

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

NativeScriptLanguage *NativeScriptLanguage::singleton = nullptr;

NativeScriptLanguage::NativeScriptLanguage() {
    DEV_ASSERT(!singleton);
    singleton = this;
}

NativeScriptLanguage::~NativeScriptLanguage() {
    if (singleton == this) {
        singleton = nullptr;
    }
}

NativeClassTable &NativeScriptLanguage::get_class_table(const String &p_lib_path) {
    MutexLock lock(mutex);
    Map<String, NativeClassTable>::Element *e = class_registry.find(p_lib_path);
    if (!e) {
        e = class_registry.insert(p_lib_path, NativeClassTable());
        CRASH_COND(!e); // out of memory, already reported
    }
    return e->get();
}

NativeClassDesc *NativeScriptLanguage::find_class_desc(const String &p_lib_path, const StringName &p_class_name) {
    MutexLock lock(mutex);
    NativeClassTable::Element *e = get_class_table(p_lib_path).find(p_class_name);
    return e ? &e->get() : nullptr;
}

void NativeScriptLanguage::init_library(const Ref<VXNativeLibrary> &p_library) {
    ERR_FAIL_COND(p_library.is_null());
    MutexLock lock(mutex); // held through "nativescript_init": the library registers under it

    const String lib_path = p_library->get_current_library_path();
    ERR_FAIL_COND_MSG(lib_path.length() == 0,
                      p_library->get_name() + " does not have a library for the current platform.");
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
    if (!script_users.has(lib_path)) {
        script_users.insert(lib_path, Set<NativeScript *>());
    }

    void *init_symbol = nullptr;
    const Error err = native->get_symbol(p_library->get_symbol_prefix() + _init_call_name, init_symbol, true);
    if (err != OK || !init_symbol) {
        ERR_PRINT("No " + String(_init_call_name) + " in \"" + lib_path + "\" found");
        return;
    }
    // The handle is the path text in the table's own key: it lives as long as the table does.
    ((vexel_nativescript_init_fn)init_symbol)((void *)&table->key());
}

void NativeScriptLanguage::add_script_user(const String &p_lib_path, NativeScript *p_script) {
    MutexLock lock(mutex);
    Map<String, Set<NativeScript *>>::Element *e = script_users.find(p_lib_path);
    if (!e) {
        e = script_users.insert(p_lib_path, Set<NativeScript *>());
        ERR_FAIL_COND(!e);
    }
    e->get().insert(p_script);
}

void NativeScriptLanguage::remove_script_user(const String &p_lib_path, NativeScript *p_script) {
    MutexLock lock(mutex);
    pending_scripts.erase(p_script);

    Map<String, Set<NativeScript *>>::Element *users = script_users.find(p_lib_path);
    if (!users) {
        return;
    }
    users->get().erase(p_script);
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
        release_class_table_callbacks(table->get());
        class_registry.erase(table);
    }
    // Held until erased from the table: the table's reference may be the last one.
    Ref<VXNative> native = handle->get();
    if (native->is_initialized()) {
        (void)native->terminate(); // closes the file unless another handle shares it
    }
    library_handles.erase(handle);
}

void NativeScriptLanguage::queue_library_init(const Ref<VXNativeLibrary> &p_library, NativeScript *p_script) {
    ERR_FAIL_COND(p_library.is_null());
    MutexLock lock(mutex);
    pending_libraries.insert(p_library);
    pending_scripts.insert(p_script, p_library->get_current_library_path());
    has_pending = true;
}

void NativeScriptLanguage::init_pending() {
    if (!has_pending) {
        return;
    }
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
        if (native->get_symbol(native->get_library()->get_symbol_prefix() + p_suffix, hook, true) != OK || !hook) {
            continue;
        }
        ((vexel_nativescript_hook_fn)hook)();
    }
}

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

void NativeScriptLanguage::unregister_binding_functions(int p_idx) {
    MutexLock lock(mutex);
    ERR_FAIL_INDEX(p_idx, binding_functions.size());
    // A free slot still holds its old record: running it again would free everything twice.
    ERR_FAIL_COND_MSG(!binding_functions[p_idx].first, "Binding functions at this index are not registered.");

    const vexel_instance_binding_functions functions = binding_functions[p_idx].second;
    for (Set<Vector<void *> *>::Element *e = binding_data_vectors.front(); e; e = e->next()) {
        Vector<void *> &binding_data = *e->get();
        if (binding_data.size() <= p_idx || !binding_data[p_idx]) {
            continue;
        }
        if (functions.free_binding) {
            functions.free_binding(functions.data, binding_data[p_idx]);
        }
        binding_data.write[p_idx] = nullptr;
    }
    binding_functions.write[p_idx].first = false;
    if (functions.free_data) {
        functions.free_data(functions.data);
    }
}

void NativeScriptLanguage::set_global_type_tag(int p_idx, const StringName &p_class_name, const void *p_type_tag) {
    MutexLock lock(mutex);
    Map<int, HashMap<StringName, const void *>>::Element *e = global_type_tag_table.find(p_idx);
    if (!e) {
        e = global_type_tag_table.insert(p_idx, HashMap<StringName, const void *>());
        ERR_FAIL_COND(!e);
    }
    e->get().set(p_class_name, p_type_tag);
}

const void *NativeScriptLanguage::get_global_type_tag(int p_idx, const StringName &p_class_name) const {
    MutexLock lock(mutex);
    const Map<int, HashMap<StringName, const void *>>::Element *e = global_type_tag_table.find(p_idx);
    if (!e) {
        return nullptr;
    }
    const void *const *tag = e->get().getptr(p_class_name);
    return tag ? *tag : nullptr;
}

// ---- 2. NativeScript, its instances and the rest of the language --------------------------------
