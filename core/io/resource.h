#ifndef VEXEL_RESOURCE_H
#define VEXEL_RESOURCE_H

// Resource: reference-counted data that may come from a file ("res://..." path) and that
// other objects use. A user that wants to hear of changes registers itself as an owner and receives
// a "resource_changed" call, with the resource as argument, from notify_change_to_owners. Owners
// are named by instance id, so a freed owner is noticed (and reported) instead of being called.
//
// A resource with a path is in the ResourceCache under that path (one live object per path), until
// its path changes or it is destroyed. Duplication copies the stored properties into a new object of
// the same class; local copies are the per-scene instances of resources marked local to scene.
//
// Threads: the counts are the Reference's (atomic); the cache and the locale-remapped list are
// guarded by the cache's read-write lock; everything else belongs to the caller's thread.

#include "core/object/reference.h"
#include "core/os/rw_lock.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/rid.h"
#include "core/templates/self_list.h"
#include "core/templates/set.h"

class Node;

class Resource : public Reference {
    VXCLASS(Resource, Reference);

public:
    // Loads p_path afresh (bypassing any cache) as a resource of class p_type_hint; null when it
    // cannot. Installed by the resource loader; reload_from_path does nothing while it is null.
    typedef Ref<Resource> (*UncachedLoadFunc)(const String &p_path, const String &p_type_hint);
    static UncachedLoadFunc uncached_load_func;

private:
    Set<ObjectID> owners; // ascending ids of the objects that want "resource_changed" calls
    String name;
    String path_cache; // empty when the resource has no file
    int subindex = 0;  // of a resource within its file
    bool local_to_scene = false;
    Node *local_scene = nullptr;      // the scene this local copy was made for; not owned
    SelfList<Resource> remapped_list; // linked while the resource is in the locale-remapped list

    friend class ResourceLoader; // walks the locale-remapped list

protected:
    static void _bind_methods();

    // Called at the end of every path change that took effect.
    virtual void on_path_changed() {}

public:
    // A map from originals to their copies, by address: what duplicate_for_local_scene and
    // attach_local_scene share so that a sub-resource met twice gets one copy.
    typedef Map<Ref<Resource>, Ref<Resource>> RemapCache;

    // The extension the binary saver offers for this kind of resource ("res" unless overridden).
    virtual String get_base_extension() const { return "res"; }

    // "res" files hold resources.
    static void register_custom_data_to_otdb();

    // Calls "resource_changed" on every owner, in ascending id order. An owner that no longer
    // exists is reported and skipped; its id stays registered.
    void notify_change_to_owners();
    void register_owner(Object *p_owner);
    void unregister_owner(Object *p_owner);

    // Lets the script, if any, set up this resource for its local scene ("_setup_local_to_scene").
    virtual void setup_local_to_scene();

    // Reads the resource's file again and copies every stored property but "resource_path" onto
    // this resource. Does nothing for a resource without a "res://" file of its own (no path, another
    // scheme, or a resource embedded in another file: "::" in the path) or when the load fails.
    virtual void reload_from_path();

    // Moves the resource's cache entry to p_path ("" leaves the cache). A path another live resource
    // holds is refused with a report (this resource is then left pathless) unless p_take_over, which
    // moves the entry here and clears the other resource's name.
    virtual void set_path(const String &p_path, bool p_take_over = false);
    void take_over_path(const String &p_path) { set_path(p_path, true); }
    String get_path() const { return path_cache; }
    // Bound as "set_path": never takes over.
    void _set_path_bind(const String &p_path) { set_path(p_path, false); }

    // Links or unlinks the resource in the list of resources loaded through a locale remap, which
    // are reloaded in place when the locale changes. Nothing when already in that state.
    void set_locale_remapped(bool p_remapped);
    bool is_locale_remapped() const { return remapped_list.in_list(); }

    // A new object of the same class with the stored properties copied: containers duplicated (deep
    // with p_subresources), sub-resources shared unless p_subresources or the property is marked
    // PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE. No path. Null (reported) when the class cannot be
    // made, or when sub-resources nest deeper than the depth limit (a cycle).
    virtual Ref<Resource> duplicate(bool p_subresources = false) const;
    // The copy for one scene instance: sub-resources marked local to scene are copied once each
    // (through p_remap_cache), the others shared.
    Ref<Resource> duplicate_for_local_scene(Node *p_for_scene, RemapCache &p_remap_cache);
    // Makes this resource itself (and its local-to-scene sub-resources) the scene's instance.
    void attach_local_scene(Node *p_for_scene, RemapCache &p_remap_cache);

    void emit_changed();
    virtual RID get_rid() const { return RID(); }
    void set_name(const String &p_name) { name = p_name; }
    String get_name() const { return name; }
    void set_subindex(int p_subindex) { subindex = p_subindex; }
    int get_subindex() const { return subindex; }
    void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }
    bool is_local_to_scene() const { return local_to_scene; }
    void set_local_scene(Node *p_scene) { local_scene = p_scene; }
    Node *get_local_scene() const { return local_scene; }

    Resource();
    ~Resource() override;
};

// The process-wide map from a localized path to the live resource loaded from it. It holds no
// reference: a resource enters when it takes a non-empty path and leaves when its path changes or it
// is destroyed. An entry may point at a resource that is being destroyed on another thread; lookup
// and list_resources then give a null reference, never a dangling one.
class ResourceCache {
    friend class Resource;
    friend class ResourceLoader;

    static RWLock lock; // also guards the locale-remapped list
    static HashMap<String, Resource *> resources;

public:
    static bool has(const String &p_path);
    // The plain pointer (no reference taken), or null. Valid only while something holds it.
    static Resource *get(const String &p_path);
    // A counted reference to the cached resource; null when absent or being destroyed.
    static Ref<Resource> lookup(const String &p_path);
    // Appends a counted reference to every cached resource (null for one being destroyed).
    static void list_resources(List<Ref<Resource>> *r_list);
    static int get_cached_resource_count();
    // At shut-down: reports the resources still cached (listed when verbose) and empties the map.
    static void clear();
};

#endif // VEXEL_RESOURCE_H
