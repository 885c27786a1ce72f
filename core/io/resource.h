#ifndef VEXEL_RESOURCE_H
#define VEXEL_RESOURCE_H

// Resource: reference-counted data that may come from a file ("res://..." path) and that
// other objects use. A user that wants to hear of changes registers itself as an owner and receives
// a "resource_changed" call, with the resource as argument, from notify_change_to_owners. Owners
// are named by instance id, so a freed owner is noticed (and reported) instead of being called.
//
// Threads: the counts are the Reference's (atomic); everything else belongs to the caller's thread.

#include "core/object/reference.h"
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
    SelfList<Resource> remapped_list; // linked while the resource is in the translation-remap list

protected:
    static void _bind_methods();

public:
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

    void set_path(const String &p_path) { path_cache = p_path; }
    String get_path() const { return path_cache; }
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

#endif // VEXEL_RESOURCE_H
