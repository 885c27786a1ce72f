#ifndef VEXEL_INSTANCE_PLACEHOLDER_H
#define VEXEL_INSTANCE_PLACEHOLDER_H

// InstancePlaceholder: stands in the tree for a sub-scene that its scene loads on demand. The scene
// instancer gives it the sub-scene's path and sets on it the properties saved for the sub-scene's
// root; those a plain Node does not have are kept, in order, and replayed on the instance that
// create_instance makes. Not creatable by name: only the instancer and duplication make one.
//
#include "core/templates/list.h"
#include "scene/main/node.h"
#include "scene/resources/packed_scene.h"

class InstancePlaceholder : public Node {
    VXCLASS(InstancePlaceholder, Node);

    String path;
    struct PropSet {
        StringName name;
        Variant value;
    };
    List<PropSet> stored_values; // in the order set; a name may repeat

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    void set_instance_path(const String &p_name) { path = p_name; }
    String get_instance_path() const { return path; }

    // The stored values by name (the last value of a repeated name); with p_with_order also
    // ".order", the names in the order set.
    Dictionary get_stored_values(bool p_with_order = false);

    // Instances p_custom_scene, or the scene at the instance path, names it like this node,
    // replays the stored values and puts it at this node's index; with p_replace this node leaves
    // its parent and is freed at the next purge. Null when there is nothing to instance.
    Node *create_instance(bool p_replace = false, const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());
    void replace_by_instance(const Ref<PackedScene> &p_custom_scene = Ref<PackedScene>());

    InstancePlaceholder() {}
};

#endif // VEXEL_INSTANCE_PLACEHOLDER_H
