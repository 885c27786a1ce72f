#ifndef VEXEL_RESOURCE_PRELOADER_H
#define VEXEL_RESOURCE_PRELOADER_H

// ResourcePreloader: a node that keeps resources under names, so that a scene carries them and
// scripts fetch them by name. The set is stored in the scene through the "resources" property: an
// Array of the names (sorted by text, so saved scenes do not depend on name identities) and the
// resources, index by index. Tree entry and exit leave the set alone.

#include "core/io/resource.h"
#include "core/templates/map.h"
#include "scene/main/node.h"

class ResourcePreloader : public Node {
    VXCLASS(ResourcePreloader, Node);

    Map<StringName, Ref<Resource>> resources; // one reference per entry

    Array _get_resources() const;
    PoolStringArray _get_resource_list() const;

protected:
    static void _bind_methods();

public:
    // Replaces the set with the stored form. A malformed form is refused before anything changes;
    // elements that are not resources are skipped with a report.
    void _set_resources(const Array &p_data);

    // A name already taken gets " 2", " 3", ... appended (the first free one).
    void add_resource(const StringName &p_name, const Ref<Resource> &p_resource);
    void remove_resource(const StringName &p_name);
    void rename_resource(const StringName &p_from_name, const StringName &p_to_name);
    bool has_resource(const StringName &p_name) const { return resources.has(p_name); }
    // Null, with a report, for a missing name.
    Ref<Resource> get_resource(const StringName &p_name) const;
    void get_resource_list(List<StringName> *p_list) const;

    ResourcePreloader() {}
    ~ResourcePreloader() override { resources.clear(); }
};

#endif // VEXEL_RESOURCE_PRELOADER_H
