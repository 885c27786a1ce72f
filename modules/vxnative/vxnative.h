#ifndef VEXEL_VXNATIVE_H
#define VEXEL_VXNATIVE_H

// The description of a native library: per platform (chosen by feature tags), the shared-library
// file to load and the files it depends on, the prefix of its entry points and how it is kept
// loaded. It is kept in a ".vxnlib" configuration file with the sections "general", "entry" and
// "dependencies"; the selection for the running platform happens in set_config_file only.

#include "core/io/config_file.h"
#include "core/io/resource.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object/reference.h"
#include "core/os/mutex.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "modules/vxnative/include/vexel_native_api.h"

class VXNativeLibrary : public Resource {
    VXCLASS(VXNativeLibrary, Resource);

    // Owned for the whole life of the library; set_config_file copies from others into it.
    Ref<ConfigFile> config_file;

    String current_library_path;
    Vector<String> current_dependencies;

    bool singleton = false;
    bool load_once = true;
    String symbol_prefix = "vexel_";
    bool reloadable = true;

protected:
    static void _bind_methods();

    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    Ref<ConfigFile> get_config_file() { return config_file; }
    // Reads the general values (defaults for missing ones) into this library's own file, then
    // selects the entry and the dependencies for the running platform: the first key in stored
    // order whose every "."-separated tag the OS reports wins.
    void set_config_file(const Ref<ConfigFile> &p_config_file);

    String get_current_library_path() const { return current_library_path; }
    PoolStringArray get_current_dependencies() const;

    bool should_load_once() const { return load_once; }
    bool is_singleton() const { return singleton; }
    String get_symbol_prefix() const { return symbol_prefix; }
    bool is_reloadable() const { return reloadable; }

    // Each writes the value to section "general" of the own file first, even when unchanged.
    void set_load_once(bool p_load_once);
    void set_singleton(bool p_singleton);
    void set_symbol_prefix(const String &p_symbol_prefix);
    void set_reloadable(bool p_reloadable);

    VXNativeLibrary();
};

class VXNativeLibraryResourceLoader : public ResourceFormatLoader {
    VXCLASS(VXNativeLibraryResourceLoader, ResourceFormatLoader);

public:
    // Null after an open or parse error (r_error tells which): a partly read description is never
    // returned, since it could select another library file than the one the file names.
    Ref<Resource> load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
    bool handles_type(const String &p_type) const override;
    String get_resource_type(const String &p_path) const override;
};

class VXNativeLibraryResourceSaver : public ResourceFormatSaver {
    VXCLASS(VXNativeLibraryResourceSaver, ResourceFormatSaver);

public:
    Error save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags = 0) override;
    bool recognize(const Ref<Resource> &p_resource) const override;
    void get_recognized_extensions(const Ref<Resource> &p_resource, List<String> *p_extensions) const override;
};

// A handle on one opened native library: opens the file its description selects for this platform
// (nothing else), hands the library the engine's records through its initialisation entry point,
// answers symbol lookups and native calls, and terminates it. Load-once descriptions share one
// opened file between every handle that initialises them; the last to terminate closes it.
// Initialising and terminating happen on the loading thread; only the call-type registry is locked.
class VXNative : public Reference {
    VXCLASS(VXNative, Reference);

    Ref<VXNativeLibrary> library;
    void *native_handle = nullptr;
    bool initialized = false;

protected:
    static void _bind_methods();

public:
    // Library path as selected (before globalizing) -> the handles sharing that opened file.
    static HashMap<String, List<Ref<VXNative>>> *loaded_libraries;
    // Call-type name -> handler; made at start-up with "standard_varcall". Under native_calls_mutex:
    // libraries register call types through the function table from whatever thread they run on.
    static HashMap<StringName, vexel_native_call_cb> *native_calls;
    static Mutex native_calls_mutex;

    static void set_up_registries();
    static void tear_down_registries();
    // Adds or replaces a call type.
    static void register_native_call_type(const StringName &p_type, vexel_native_call_cb p_handler);

    void set_library(const Ref<VXNativeLibrary> &p_library);
    Ref<VXNativeLibrary> get_library() const { return library; }

    bool initialize();
    bool terminate();
    bool is_initialized() const { return initialized; }

    // Nil unless initialised (a terminated handle never calls into the library).
    Variant call_native(const StringName &p_call_type, const StringName &p_procedure_name, const Array &p_arguments);
    Error get_symbol(const StringName &p_symbol_name, void *&r_handle, bool p_optional = true) const;
};

#endif // VEXEL_VXNATIVE_H
