#include "modules/vxnative/vxnative.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "modules/vxnative/vexel_api.h"

#include <cstddef>
#include <cstring>

namespace {

// Whether the running platform reports every tag of a feature key ("Server.64": both tags). Tags
// are tested one by one, never the key as a whole; an empty part is a tag of its own.
bool platform_matches(const String &p_key) {
    OS *os = OS::get_singleton();
    if (!os) {
        return false;
    }
    const Vector<String> tags = p_key.split(".");
    for (int i = 0; i < tags.size(); i++) {
        if (!os->has_feature(tags[i])) {
            return false;
        }
    }
    return true;
}

// The value of the first key of p_section that the platform satisfies, in stored order; nil when
// none does or the section is missing.
Variant select_for_platform(const Ref<ConfigFile> &p_file, const String &p_section) {
    if (!p_file->has_section(p_section)) {
        return Variant();
    }
    List<String> keys;
    p_file->get_section_keys(p_section, &keys);
    for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
        if (platform_matches(e->get())) {
            return p_file->get_value(p_section, e->get());
        }
    }
    return Variant();
}

const char *const ENTRY_PREFIX = "entry/";
const char *const DEPENDENCY_PREFIX = "dependency/";

} // namespace

// -- Library description --------------------------------------------------------------------------------

VXNativeLibrary::VXNativeLibrary() { config_file.instance(); }

PoolStringArray VXNativeLibrary::get_current_dependencies() const {
    PoolStringArray dependencies;
    for (int i = 0; i < current_dependencies.size(); i++) {
        dependencies.push_back(current_dependencies[i]);
    }
    return dependencies;
}

void VXNativeLibrary::set_load_once(bool p_load_once) {
    config_file->set_value("general", "load_once", p_load_once);
    load_once = p_load_once;
}

void VXNativeLibrary::set_singleton(bool p_singleton) {
    config_file->set_value("general", "singleton", p_singleton);
    singleton = p_singleton;
}

void VXNativeLibrary::set_symbol_prefix(const String &p_symbol_prefix) {
    config_file->set_value("general", "symbol_prefix", p_symbol_prefix);
    symbol_prefix = p_symbol_prefix;
}

void VXNativeLibrary::set_reloadable(bool p_reloadable) {
    config_file->set_value("general", "reloadable", p_reloadable);
    reloadable = p_reloadable;
}

void VXNativeLibrary::set_config_file(const Ref<ConfigFile> &p_config_file) {
    ERR_FAIL_COND(p_config_file.is_null());

    // The setters write into the own file, which p_config_file may be: read each value first.
    set_singleton(p_config_file->get_value("general", "singleton", false));
    set_load_once(p_config_file->get_value("general", "load_once", true));
    set_symbol_prefix(p_config_file->get_value("general", "symbol_prefix", "vexel_"));
    set_reloadable(p_config_file->get_value("general", "reloadable", true));

    const Variant entry = select_for_platform(p_config_file, "entry");
    const Variant dependencies = select_for_platform(p_config_file, "dependencies");
    current_library_path = entry.get_type() == Variant::NIL ? String() : String(entry);
    current_dependencies = dependencies.get_type() == Variant::NIL ? Vector<String>() : Vector<String>(dependencies);
}

bool VXNativeLibrary::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (name.begins_with(ENTRY_PREFIX)) {
        config_file->set_value("entry", name.substr(6), p_value);
    } else if (name.begins_with(DEPENDENCY_PREFIX)) {
        config_file->set_value("dependencies", name.substr(11), p_value);
    } else {
        return false;
    }
    set_config_file(config_file);
    return true;
}

bool VXNativeLibrary::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name.begins_with(ENTRY_PREFIX)) {
        r_ret = config_file->get_value("entry", name.substr(6));
    } else if (name.begins_with(DEPENDENCY_PREFIX)) {
        r_ret = config_file->get_value("dependencies", name.substr(11));
    } else {
        return false;
    }
    return true;
}

void VXNativeLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
    List<String> keys;
    config_file->get_section_keys("entry", &keys);
    for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
        p_list->push_back(PropertyInfo(Variant::STRING, ENTRY_PREFIX + e->get()));
    }
    keys.clear();
    config_file->get_section_keys("dependencies", &keys);
    // Listed as String although the values are lists, as stored files expect.
    for (const List<String>::Element *e = keys.front(); e; e = e->next()) {
        p_list->push_back(PropertyInfo(Variant::STRING, DEPENDENCY_PREFIX + e->get()));
    }
}

void VXNativeLibrary::_bind_methods() {
    ClassDB::bind_method("get_config_file", &VXNativeLibrary::get_config_file);
    ClassDB::bind_method("set_config_file", &VXNativeLibrary::set_config_file);
    ClassDB::bind_method("get_current_library_path", &VXNativeLibrary::get_current_library_path);
    ClassDB::bind_method("get_current_dependencies", &VXNativeLibrary::get_current_dependencies);
    ClassDB::bind_method("should_load_once", &VXNativeLibrary::should_load_once);
    ClassDB::bind_method("is_singleton", &VXNativeLibrary::is_singleton);
    ClassDB::bind_method("get_symbol_prefix", &VXNativeLibrary::get_symbol_prefix);
    ClassDB::bind_method("is_reloadable", &VXNativeLibrary::is_reloadable);
    ClassDB::bind_method("set_load_once", &VXNativeLibrary::set_load_once);
    ClassDB::bind_method("set_singleton", &VXNativeLibrary::set_singleton);
    ClassDB::bind_method("set_symbol_prefix", &VXNativeLibrary::set_symbol_prefix);
    ClassDB::bind_method("set_reloadable", &VXNativeLibrary::set_reloadable);

    ClassDB::add_property("VXNativeLibrary",
                          PropertyInfo(Variant::OBJECT, "config_file", PROPERTY_HINT_RESOURCE_TYPE, "ConfigFile", 0),
                          "set_config_file", "get_config_file");
    ClassDB::add_property("VXNativeLibrary", PropertyInfo(Variant::BOOL, "load_once"), "set_load_once",
                          "should_load_once");
    ClassDB::add_property("VXNativeLibrary", PropertyInfo(Variant::BOOL, "singleton"), "set_singleton", "is_singleton");
    ClassDB::add_property("VXNativeLibrary", PropertyInfo(Variant::STRING, "symbol_prefix"), "set_symbol_prefix",
                          "get_symbol_prefix");
    ClassDB::add_property("VXNativeLibrary", PropertyInfo(Variant::BOOL, "reloadable"), "set_reloadable",
                          "is_reloadable");
}

// -- ".vxnlib" files ------------------------------------------------------------------------------------

Ref<Resource> VXNativeLibraryResourceLoader::load(const String &p_path, const String & /*p_original_path*/,
                                                  Error *r_error) {
    Ref<VXNativeLibrary> library;
    library.instance();
    const Error err = library->get_config_file()->load(p_path);
    if (r_error) {
        *r_error = err;
    }
    // A half-read description must not choose which library gets opened: nothing on failure.
    if (err != OK) {
        return Ref<Resource>();
    }
    library->set_config_file(library->get_config_file());
    return library;
}

void VXNativeLibraryResourceLoader::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("vxnlib");
}

bool VXNativeLibraryResourceLoader::handles_type(const String &p_type) const { return p_type == "VXNativeLibrary"; }

String VXNativeLibraryResourceLoader::get_resource_type(const String &p_path) const {
    return p_path.get_extension().to_lower() == "vxnlib" ? String("VXNativeLibrary") : String();
}

Error VXNativeLibraryResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t /*p_flags*/) {
    Ref<VXNativeLibrary> library = p_resource;
    if (library.is_null()) {
        return ERR_INVALID_DATA;
    }
    Ref<ConfigFile> config = library->get_config_file();
    config->set_value("general", "singleton", library->is_singleton());
    config->set_value("general", "load_once", library->should_load_once());
    config->set_value("general", "symbol_prefix", library->get_symbol_prefix());
    config->set_value("general", "reloadable", library->is_reloadable());
    return config->save(p_path);
}

bool VXNativeLibraryResourceSaver::recognize(const Ref<Resource> &p_resource) const {
    return Object::cast_to<VXNativeLibrary>(p_resource.ptr()) != nullptr;
}

void VXNativeLibraryResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                             List<String> *p_extensions) const {
    if (Object::cast_to<VXNativeLibrary>(p_resource.ptr())) {
        p_extensions->push_back("vxnlib");
    }
}

// -- Native library handles -----------------------------------------------------------------------------

HashMap<String, List<Ref<VXNative>>> *VXNative::loaded_libraries = nullptr;
HashMap<StringName, vexel_native_call_cb> *VXNative::native_calls = nullptr;

Mutex VXNative::native_calls_mutex;

namespace {

vexel_variant standard_varcall(void *p_procedure, vexel_array *p_args) {
    return ((vexel_vxnative_procedure_fn)p_procedure)(p_args);
}

// The reporters a library is handed: one error each, naming the library's file.
void report_loading_error(const vexel_object *p_library, const char *p_what) {
    const VXNativeLibrary *library = (const VXNativeLibrary *)p_library;
    const String path = library ? library->get_current_library_path() : String();
    const String message = "Error loading VXNative file " + path + ": " + String::utf8(p_what ? p_what : "");
    _err_print_error("vxnative_init", path.utf8().get_data(), 0, message);
}

void report_version_mismatch(const vexel_object *p_library, const char *p_what, vexel_vxnative_api_version p_want,
                             vexel_vxnative_api_version p_have) {
    const VXNativeLibrary *library = (const VXNativeLibrary *)p_library;
    const String path = library ? library->get_current_library_path() : String();
    const String message = "Error loading VXNative file " + path + ": Extension \"" +
                           String::utf8(p_what ? p_what : "") + "\" can't be loaded.\nGot version " +
                           itos(p_have.major) + "." + itos(p_have.minor) + " but needs " + itos(p_want.major) + "." +
                           itos(p_want.minor) + "!";
    _err_print_error("vxnative_init", path.utf8().get_data(), 0, message);
}

} // namespace

void VXNative::set_up_registries() {
    if (!loaded_libraries) {
        loaded_libraries = memnew((HashMap<String, List<Ref<VXNative>>>));
    }
    {
        MutexLock lock(native_calls_mutex);
        if (!native_calls) {
            native_calls = memnew((HashMap<StringName, vexel_native_call_cb>));
        }
    }
    register_native_call_type("standard_varcall", standard_varcall);
}

void VXNative::tear_down_registries() {
    // Emptied without terminating anything: the files stay open until the process ends.
    if (loaded_libraries) {
        memdelete(loaded_libraries);
        loaded_libraries = nullptr;
    }
    MutexLock lock(native_calls_mutex);
    if (native_calls) {
        memdelete(native_calls);
        native_calls = nullptr;
    }
}

void VXNative::register_native_call_type(const StringName &p_type, vexel_native_call_cb p_handler) {
    bool registered = false;
    {
        MutexLock lock(native_calls_mutex);
        if (native_calls) {
            native_calls->set(p_type, p_handler);
            registered = true;
        }
    }
    ERR_FAIL_COND(!registered);
}

void VXNative::set_library(const Ref<VXNativeLibrary> &p_library) {
    ERR_FAIL_COND_MSG(library.is_valid(), "Tried to change library of VXNative when it is already set.");
    library = p_library;
}

bool VXNative::initialize() {
    if (library.is_null()) {
        ERR_PRINT("No library set, can't initialize VXNative object");
        return false;
    }
    ERR_FAIL_COND_V(!loaded_libraries, false);
    const String lib_path = library->get_current_library_path();
    if (lib_path.empty()) {
        ERR_PRINT("No library set for this platform");
        return false;
    }
    // Only the file the project's description names is ever opened.
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    const String path = settings ? settings->globalize_path(lib_path) : lib_path;

    if (library->should_load_once()) {
        List<Ref<VXNative>> *users = loaded_libraries->getptr(lib_path);
        if (users && !users->empty()) {
            native_handle = users->front()->get()->native_handle;
            bool listed = false;
            for (const List<Ref<VXNative>>::Element *e = users->front(); e; e = e->next()) {
                listed = listed || e->get().ptr() == this;
            }
            if (!listed) {
                users->push_back(Ref<VXNative>(this));
            }
            initialized = true;
            return true;
        }
    }

    OS *os = OS::get_singleton();
    ERR_FAIL_COND_V(!os, false);
    if (os->open_dynamic_library(path, native_handle, true) != OK) {
        return false;
    }

    void *init_symbol = nullptr;
    initialized = true; // get_symbol answers only initialised handles
    const Error err = get_symbol(library->get_symbol_prefix() + "vxnative_init", init_symbol, false);
    initialized = false;
    if (err != OK || !init_symbol) {
        (void)os->close_dynamic_library(native_handle); // nothing more to do if closing fails too
        native_handle = nullptr;
        ERR_PRINT("Failed to obtain " + library->get_symbol_prefix() + "vxnative_init symbol");
        return false;
    }

    vexel_vxnative_init_options options;
    memset(&options, 0, sizeof(options));
    options.in_editor = false;
    // The class database keeps no API hashes: a library receives zeros.
    options.core_api_hash = 0;
    options.editor_api_hash = 0;
    options.no_api_hash = 0;
    options.report_version_mismatch = report_version_mismatch;
    options.report_loading_error = report_loading_error;
    options.vxn_library = library.ptr();
    options.api_struct = VexelApi::get_core_api(); // one constant table for every library
    options.active_library_path = (const vexel_string *)&path;
    ((vexel_vxnative_init_fn)init_symbol)(&options);

    initialized = true;
    if (library->should_load_once() && !loaded_libraries->has(lib_path)) {
        List<Ref<VXNative>> users;
        users.push_back(Ref<VXNative>(this));
        loaded_libraries->set(lib_path, users);
    }
    return true;
}

bool VXNative::terminate() {
    if (!initialized) {
        ERR_PRINT("No valid library handle, can't terminate VXNative object");
        return false;
    }
    const String lib_path = library->get_current_library_path();
    // Held across the steps below: the table's reference may be the last one.
    Ref<VXNative> self(this);
    if (library->should_load_once() && loaded_libraries && loaded_libraries->has(lib_path)) {
        List<Ref<VXNative>> *users = loaded_libraries->getptr(lib_path);
        if (users->size() > 1) {
            for (List<Ref<VXNative>>::Element *e = users->front(); e; e = e->next()) {
                if (e->get().ptr() == this) {
                    users->erase(e);
                    break;
                }
            }
            // The file stays open for the others; this handle must not reach it any more.
            initialized = false;
            native_handle = nullptr;
            return true;
        }
        loaded_libraries->erase(lib_path);
    }

    OS *os = OS::get_singleton();
    void *terminate_symbol = nullptr;
    const Error err = get_symbol(library->get_symbol_prefix() + "vxnative_terminate", terminate_symbol, true);
    if (err == OK && terminate_symbol) {
        vexel_vxnative_terminate_options options;
        options.in_editor = false;
        ((vexel_vxnative_terminate_fn)terminate_symbol)(&options);
    }
    initialized = false;
    if (os) {
        (void)os->close_dynamic_library(native_handle); // the handle is dropped either way
    }
    native_handle = nullptr;
    return true;
}

Error VXNative::get_symbol(const StringName &p_symbol_name, void *&r_handle, bool p_optional) const {
    if (!initialized) {
        ERR_PRINT("No valid library handle, can't get symbol from VXNative object");
        return ERR_CANT_OPEN;
    }
    OS *os = OS::get_singleton();
    ERR_FAIL_COND_V(!os, ERR_UNAVAILABLE);
    return os->get_dynamic_library_symbol_handle(native_handle, p_symbol_name, r_handle, p_optional);
}

Variant VXNative::call_native(const StringName &p_call_type, const StringName &p_procedure_name,
                              const Array &p_arguments) {
    vexel_native_call_cb handler = nullptr;
    {
        // Libraries may register call types from any thread.
        MutexLock lock(native_calls_mutex);
        vexel_native_call_cb *found = native_calls ? native_calls->getptr(p_call_type) : nullptr;
        handler = found ? *found : nullptr;
    }
    if (!handler) {
        ERR_PRINT("No handler for native call type \"" + String(p_call_type) + "\" found");
        return Variant();
    }
    // A terminated handle may point at a file that another user has closed since.
    if (!initialized || !native_handle) {
        return Variant();
    }
    OS *os = OS::get_singleton();
    void *procedure = nullptr;
    if (!os || os->get_dynamic_library_symbol_handle(native_handle, p_procedure_name, procedure, false) != OK ||
        !procedure) {
        return Variant();
    }
    vexel_variant result = handler(procedure, (vexel_array *)&p_arguments);
    Variant *returned = (Variant *)&result;
    const Variant value = *returned;
    returned->~Variant();
    return value;
}

void VXNative::_bind_methods() {
    ClassDB::bind_method("set_library", &VXNative::set_library);
    ClassDB::bind_method("get_library", &VXNative::get_library);
    ClassDB::bind_method("initialize", &VXNative::initialize);
    ClassDB::bind_method("terminate", &VXNative::terminate);
    ClassDB::bind_method("call_native", &VXNative::call_native);
    ClassDB::add_property("VXNative",
                          PropertyInfo(Variant::OBJECT, "library", PROPERTY_HINT_RESOURCE_TYPE, "VXNativeLibrary"),
                          "set_library", "get_library");
}
