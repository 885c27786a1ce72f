#include "core/io/resource.h"

#include "core/templates/local_vector.h"

Resource::UncachedLoadFunc Resource::uncached_load_func = nullptr;

void Resource::register_custom_data_to_otdb() {
    ClassDB::add_resource_base_extension("res", "Resource");
}

void Resource::notify_change_to_owners() {
    // The ids are taken first: an owner may unregister itself, or another, from its handler.
    LocalVector<ObjectID> ids;
    for (Set<ObjectID>::Element *E = owners.front(); E; E = E->next()) {
        ids.push_back(E->get());
    }

    const Variant self = Variant(this); // one count held for the calls
    for (uint32_t i = 0; i < ids.size(); i++) {
        Object *obj = ObjectDB::get_instance(ids[i]);
        ERR_CONTINUE_MSG(!obj, "Object was deleted, while still owning a resource.");
        obj->call("resource_changed", self); // the result and any call error are dropped
    }
}

void Resource::register_owner(Object *p_owner) {
    ERR_FAIL_NULL(p_owner);
    owners.insert(p_owner->get_instance_id());
}

void Resource::unregister_owner(Object *p_owner) {
    ERR_FAIL_NULL(p_owner);
    owners.erase(p_owner->get_instance_id());
}

void Resource::setup_local_to_scene() {
    if (!get_script_instance()) {
        return;
    }
    // The script instance answers first; Resource binds no method of that name.
    Variant::CallError error;
    call("_setup_local_to_scene", nullptr, 0, error);
}

void Resource::reload_from_path() {
    const String path = get_path();
    // Only a resource that is a file of its own can be read again.
    if (!path.begins_with("res://") || path.find("::") != -1) {
        return;
    }
    if (!uncached_load_func) {
        return;
    }

    Ref<Resource> loaded = uncached_load_func(path, get_class());
    if (loaded.is_null()) {
        return; // reported by the loader
    }

    List<PropertyInfo> properties;
    loaded->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &property = E->get();
        if (!(property.usage & PROPERTY_USAGE_STORAGE) || property.name == "resource_path") {
            continue;
        }
        const StringName name = property.name;
        set(name, loaded->get(name));
    }
}

void Resource::_bind_methods() {
    ClassDB::bind_method("set_path", &Resource::set_path);
    ClassDB::bind_method("get_path", &Resource::get_path);
    ClassDB::bind_method("set_name", &Resource::set_name);
    ClassDB::bind_method("get_name", &Resource::get_name);
    ClassDB::bind_method("set_local_to_scene", &Resource::set_local_to_scene);
    ClassDB::bind_method("is_local_to_scene", &Resource::is_local_to_scene);
    ClassDB::bind_method("setup_local_to_scene", &Resource::setup_local_to_scene);

    ClassDB::add_property("Resource", PropertyInfo(Variant::BOOL, "resource_local_to_scene"), "set_local_to_scene",
                          "is_local_to_scene");
    // Not stored: a resource's path is where it was read from, not part of its data.
    ClassDB::add_property(
        "Resource", PropertyInfo(Variant::STRING, "resource_path", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_EDITOR),
        "set_path", "get_path");
    ClassDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");
}

Resource::Resource() : remapped_list(this) {}

Resource::~Resource() {}
