/*
 * Keeps resources findable by path while they live, tells their owners about changes, and copies
 * or reloads them through their property lists. set_path and the destructor maintain the cache's
 * entries, which are plain pointers; the cache's lookups turn such a pointer into a counted
 * reference while they hold the read lock. Copying and reloading both walk the properties marked
 * for storage and move values with get and set. The two scene functions pass one map along their
 * recursion, so that shared sub-resources stay shared. The cache's lock also covers the list of
 * remapped resources.
 */
#include "core/io/resource.h"

#include "core/io/resource_loader.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/string/core_string_names.h"
#include "core/string/print_string.h"
#include "core/templates/local_vector.h"
#include "core/variant/variant_parser.h"
#include "core/variant/visit_guard.h"

Resource::UncachedLoadFunc Resource::uncached_load_func = nullptr;

RWLock ResourceCache::lock;
HashMap<String, Resource *> ResourceCache::resources;

namespace {

// Nesting of duplicate(true) on this thread: a resource that reaches itself through its stored
// properties would otherwise recurse until the stack ends.
thread_local int duplicate_depth = 0;

} // namespace

void Resource::register_custom_data_to_otdb() {
    ClassDB::add_resource_base_extension("res", "Resource");
}

void Resource::notify_change_to_owners() {
    // The ids are taken first: an owner may unregister itself, or another, from its handler.
    LocalVector<ObjectID> ids;
    for (Set<ObjectID>::Element *E = owners.front(); E; E = E->next()) {
        ids.push_back(E->get());
    }
    // Nothing to tell, and no Variant of this: a resource still in its constructor has no count
    // yet, and releasing the Variant's would free it.
    if (ids.size() == 0) {
        return;
    }

    const Variant self = Variant(this); // one count held for the calls
    for (uint32_t i = 0; i < ids.size(); i++) {
        // Looked up again for each id, because the handler called for one owner may have freed a
        // later one.
        Object *obj = ObjectDB::get_instance(ids[i]);
        ERR_CONTINUE_MSG(!obj, "Object was deleted, while still owning a resource.");
        obj->call("resource_changed", self); // the result and any call error are dropped
    }
}

void Resource::register_owner(Object *p_owner) {
    ERR_FAIL_NULL(p_owner);
    // A set of ids: registering the same owner twice leaves one entry, which gives it one call per
    // change and is removed by a single unregister_owner.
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
    // The loaded object's list drives the copy, so a stored property that only this resource has
    // keeps its present value.
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &property = E->get();
        if (!(property.usage & PROPERTY_USAGE_STORAGE) || property.name == "resource_path") {
            continue;
        }
        const StringName name = property.name;
        set(name, loaded->get(name));
    }
}

void Resource::set_path(const String &p_path, bool p_take_over) {
    // The same path again does nothing at all: the cache entry stays and on_path_changed is not
    // called.
    if (path_cache == p_path) {
        return;
    }

    if (!path_cache.empty()) {
        RWLockWrite write(ResourceCache::lock);
        // Only our own entry: another resource may have taken the path over since.
        Resource **entry = ResourceCache::resources.getptr(path_cache);
        if (entry && *entry == this) {
            ResourceCache::resources.erase(path_cache);
        }
    }
    // Cleared before the new path is tested, so a refused path leaves this resource without one
    // instead of with a path whose entry is gone.
    path_cache = "";

    bool exists = false;
    {
        RWLockRead read(ResourceCache::lock);
        exists = ResourceCache::resources.has(p_path);
    }
    if (exists) {
        if (p_take_over) {
            RWLockWrite write(ResourceCache::lock);
            Resource **other = ResourceCache::resources.getptr(p_path);
            if (other && *other) {
                (*other)->set_name("");
            }
        } else {
            {
                RWLockRead read(ResourceCache::lock);
                exists = ResourceCache::resources.has(p_path);
            }
            ERR_FAIL_COND_MSG(exists, "Another resource is loaded from path '" + p_path +
                                          "' (possible cyclic resource inclusion).");
        }
    }

    path_cache = p_path;
    // An empty path makes no entry, so there can be many pathless resources at once. For another
    // path the assignment replaces what the entry held, which is why leaving the cache first
    // checks that the entry is still this resource's own.
    if (!path_cache.empty()) {
        RWLockWrite write(ResourceCache::lock);
        ResourceCache::resources[path_cache] = this;
    }
    on_path_changed();
}

void Resource::set_locale_remapped(bool p_remapped) {
    if (remapped_list.in_list() == p_remapped) {
        return;
    }
    RWLockWrite write(ResourceCache::lock);
    if (p_remapped) {
        ResourceLoader::remapped_list.add(&remapped_list);
    } else {
        ResourceLoader::remapped_list.remove(&remapped_list);
    }
}

Ref<Resource> Resource::duplicate(bool p_subresources) const {
    List<PropertyInfo> properties;
    get_property_list(&properties);

    Ref<Resource> r(Object::cast_to<Resource>(ClassDB::instance(get_class_name())));
    ERR_FAIL_COND_V(r.is_null(), Ref<Resource>());

    if (duplicate_depth >= MAX_RECURSION_DEPTH) {
        ERR_FAIL_V_MSG(Ref<Resource>(), "Resources nest too deeply to duplicate (a resource that holds itself?).");
    }
    // Raised after the early returns above, so that each increase is matched by the decrease at
    // the end.
    duplicate_depth++;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &property = E->get();
        if (!(property.usage & PROPERTY_USAGE_STORAGE)) {
            continue;
        }
        const StringName name = property.name;
        const Variant value = get(name);
        switch (value.get_type()) {
            case Variant::DICTIONARY:
                r->set(name, Dictionary(value).duplicate(p_subresources));
                break;
            case Variant::ARRAY:
                r->set(name, Array(value).duplicate(p_subresources));
                break;
            case Variant::OBJECT:
                // The property's own flag forces a copy even in a shallow duplicate, but
                // p_subresources is passed on unchanged, so the levels below that copy are shared
                // again. No map of copies is kept here: a sub-resource held by two properties that
                // are both copied becomes two objects.
                if (p_subresources || (property.usage & PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE)) {
                    Ref<Resource> sub(value);
                    if (sub.is_valid()) {
                        r->set(name, Variant(sub->duplicate(p_subresources).ptr()));
                    }
                    break;
                }
                r->set(name, value);
                break;
            default:
                r->set(name, value);
                break;
        }
    }
    duplicate_depth--;
    return r;
}

Ref<Resource> Resource::duplicate_for_local_scene(Node *p_for_scene, RemapCache &p_remap_cache) {
    List<PropertyInfo> properties;
    get_property_list(&properties);

    Ref<Resource> r(Object::cast_to<Resource>(ClassDB::instance(get_class_name())));
    ERR_FAIL_COND_V(r.is_null(), Ref<Resource>());
    r->local_scene = p_for_scene;
    // Recorded before the properties are walked, so a sub-resource that leads back here shares
    // this copy instead of recursing without end.
    p_remap_cache[Ref<Resource>(this)] = r;

    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &property = E->get();
        if (!(property.usage & PROPERTY_USAGE_STORAGE)) {
            continue;
        }
        const StringName name = property.name;
        Variant value = get(name);
        Ref<Resource> sub(value);
        if (sub.is_valid() && sub->is_local_to_scene()) {
            // If two resources hold the same local sub-resource, the first to be walked makes the
            // copy and the second finds it here, so both copies refer to one object as the
            // originals did.
            if (p_remap_cache.has(sub)) {
                value = Variant(p_remap_cache[sub].ptr());
            } else {
                Ref<Resource> copy = sub->duplicate_for_local_scene(p_for_scene, p_remap_cache);
                // The call has already recorded a copy it could make. Storing the result again
                // matters for a null one: later holders of the same sub-resource then get null
                // without another attempt.
                p_remap_cache[sub] = copy;
                value = Variant(copy.ptr());
            }
        }
        r->set(name, value);
    }
    return r;
}

// Makes no copies. Each sub-resource is mapped to itself, so a later duplicate_for_local_scene
// with the same map keeps using these objects instead of copying them.
void Resource::attach_local_scene(Node *p_for_scene, RemapCache &p_remap_cache) {
    List<PropertyInfo> properties;
    get_property_list(&properties);

    local_scene = p_for_scene;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &property = E->get();
        if (!(property.usage & PROPERTY_USAGE_STORAGE)) {
            continue;
        }
        Ref<Resource> sub(get(property.name));
        if (sub.is_null() || !sub->is_local_to_scene() || p_remap_cache.has(sub)) {
            continue;
        }
        // Recorded first, so that a cycle of local sub-resources ends here.
        p_remap_cache[sub] = sub;
        sub->attach_local_scene(p_for_scene, p_remap_cache);
    }
}

void Resource::emit_changed() {
    (void)emit_signal(CoreStringNames::get_singleton()->changed); // failed targets are reported by the emission
}

void Resource::_bind_methods() {
    ClassDB::bind_method("set_path", &Resource::_set_path_bind);
    ClassDB::bind_method("take_over_path", &Resource::take_over_path);
    ClassDB::bind_method("get_path", &Resource::get_path);
    ClassDB::bind_method("set_name", &Resource::set_name);
    ClassDB::bind_method("get_name", &Resource::get_name);
    ClassDB::bind_method("get_rid", &Resource::get_rid);
    ClassDB::bind_method("set_local_to_scene", &Resource::set_local_to_scene);
    ClassDB::bind_method("is_local_to_scene", &Resource::is_local_to_scene);
    ClassDB::bind_method("setup_local_to_scene", &Resource::setup_local_to_scene);
    ClassDB::bind_method("emit_changed", &Resource::emit_changed);
    ClassDB::bind_method("duplicate", &Resource::duplicate, false);

    ClassDB::add_signal("Resource", MethodInfo("changed"));
    ClassDB::add_property_group("Resource", "Resource", "resource_");
    ClassDB::add_property("Resource", PropertyInfo(Variant::BOOL, "resource_local_to_scene"), "set_local_to_scene",
                          "is_local_to_scene");
    // Not stored: a resource's path is where it was read from, not part of its data.
    ClassDB::add_property(
        "Resource", PropertyInfo(Variant::STRING, "resource_path", PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_EDITOR),
        "set_path", "get_path");
    ClassDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");
}

Resource::Resource() : remapped_list(this) {}

Resource::~Resource() {
    if (!path_cache.empty()) {
        // Also waits for readers of the cache. lookup and list_resources use the plain pointer
        // under the read lock, so the object's memory cannot go away while one of them is asking
        // for a reference.
        RWLockWrite write(ResourceCache::lock);
        // Only our own entry: another resource may have taken the path over.
        Resource **entry = ResourceCache::resources.getptr(path_cache);
        if (entry && *entry == this) {
            ResourceCache::resources.erase(path_cache);
        }
    }
    if (!owners.empty()) {
        WARN_PRINT("Resource is still owned."); // destroyed anyway: the owners hold ids, not pointers
    }
    if (remapped_list.in_list()) {
        RWLockWrite write(ResourceCache::lock);
        ResourceLoader::remapped_list.remove(&remapped_list);
    }
}

bool ResourceCache::has(const String &p_path) {
    RWLockRead read(lock);
    return resources.has(p_path);
}

Resource *ResourceCache::get(const String &p_path) {
    RWLockRead read(lock);
    Resource *const *entry = resources.getptr(p_path);
    return entry ? *entry : nullptr;
}

Ref<Resource> ResourceCache::lookup(const String &p_path) {
    RWLockRead read(lock);
    Resource *const *entry = resources.getptr(p_path);
    Ref<Resource> held;
    // A count that cannot be raised belongs to an object already being destroyed, and held stays
    // null. Otherwise the count goes up once for the test and once for held, and the release below
    // takes back the first, which leaves one new count for the caller.
    if (entry && *entry && (*entry)->reference()) {
        // The count was raised from a live value: adopt that count without raising it again.
        held = Ref<Resource>(*entry);
        (*entry)->unreference();
    }
    return held;
}

void ResourceCache::list_resources(List<Ref<Resource>> *r_list) {
    ERR_FAIL_NULL(r_list);
    RWLockRead read(lock);
    for (const String *key = resources.next(nullptr); key; key = resources.next(key)) {
        Resource *resource = resources.get(*key);
        Ref<Resource> held;
        if (resource && resource->reference()) {
            held = Ref<Resource>(resource);
            resource->unreference();
        }
        r_list->push_back(held);
    }
}

int ResourceCache::get_cached_resource_count() {
    RWLockRead read(lock);
    return (int)resources.size();
}

void ResourceCache::clear() {
    List<String> paths;
    List<String> classes;
    {
        // Paths and class names are copied while the lock keeps the pointers valid; the report
        // below uses only these copies. The two lists get one element each per entry, so they can
        // be walked in step.
        RWLockWrite write(lock);
        for (const String *key = resources.next(nullptr); key; key = resources.next(key)) {
            paths.push_back(*key);
            Resource *resource = resources.get(*key);
            classes.push_back(resource ? String(resource->get_class()) : String());
        }
        // Only the entries go, not the resources. A resource destroyed later finds no entry under
        // its path and removes nothing.
        resources.clear();
    }
    // Reported after the lock is let go: a handler may look resources up.
    if (paths.empty()) {
        return;
    }
    ERR_PRINT("Resources still in use at exit (run with --verbose for details).");
    if (OS::get_singleton() && OS::get_singleton()->is_stdout_verbose()) {
        const List<String>::Element *C = classes.front();
        for (const List<String>::Element *E = paths.front(); E; E = E->next(), C = C->next()) {
            print_line(vformat("Resource still in use: %s (%s)", E->get(), C->get()));
        }
    }
}
