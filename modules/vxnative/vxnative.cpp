#include "modules/vxnative/vxnative.h"

#include "core/object/class_db.h"
#include "core/os/os.h"

namespace {

// Whether the running platform reports every tag of a feature key ("Server.64": both tags). Tags
// are tested one by one, never the key as a whole; an empty piece is a tag of its own.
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
    // Opens and parses into the library's own file; what was read before a parse error stays.
    const Error err = library->get_config_file()->load(p_path);
    if (r_error) {
        *r_error = err;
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
