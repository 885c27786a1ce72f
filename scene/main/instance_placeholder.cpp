/*
 * Keeps the properties set on a node that stands for a sub-scene, and replays them on the real
 * instance. Properties that reach _set are queued in stored_values; _get and _get_property_list
 * read the same list, so the values can be read back and saved again. create_instance builds the
 * scene, sets the queued values in order and inserts it next to the placeholder or in its place.
 */
#include "scene/main/instance_placeholder.h"

#include "core/io/resource_loader.h"

// Accepts any name. Setting a name again appends a second entry: after a = 1 and a = 2 both are
// replayed in that order, and the instance ends at 2.
bool InstancePlaceholder::_set(const StringName &p_name, const Variant &p_value) {
    PropSet ps;
    ps.name = p_name;
    ps.value = p_value;
    stored_values.push_back(ps);
    return true;
}

bool InstancePlaceholder::_get(const StringName &p_name, Variant &r_ret) const {
    for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
        if (E->get().name == p_name) {
            r_ret = E->get().value;
            return true;
        }
    }
    return false;
}

void InstancePlaceholder::_get_property_list(List<PropertyInfo> *p_list) const {
    for (const List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
        PropertyInfo pi;
        pi.name = E->get().name;
        pi.type = E->get().value.get_type();
        pi.usage = PROPERTY_USAGE_STORAGE;
        p_list->push_back(pi);
    }
}

Node *InstancePlaceholder::create_instance(bool p_replace, const Ref<PackedScene> &p_custom_scene) {
    ERR_FAIL_COND_V(!is_inside_tree(), nullptr);

    Node *base = get_parent();
    if (!base) {
        return nullptr;
    }

    Ref<PackedScene> ps = p_custom_scene;
    if (ps.is_null()) {
        ps = ResourceLoader::load(path, "PackedScene");
    }
    if (ps.is_null()) {
        return nullptr;
    }

    Node *scene = ps->instance();
    if (!scene) {
        return nullptr;
    }
    scene->set_name(get_name());
    const int pos = get_position_in_parent();

    for (List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
        scene->set(E->get().name, E->get().value);
    }

    // The deletion is queued first, while queue_free can still get the queue from this node's
    // tree. Removing the node before add_child leaves its name free, so the instance can keep it.
    if (p_replace) {
        queue_free();
        base->remove_child(this);
    }

    base->add_child(scene);
    // add_child appends, so the instance is moved to the saved index; without p_replace that is
    // just before the placeholder.
    base->move_child(scene, pos);

    return scene;
}

void InstancePlaceholder::replace_by_instance(const Ref<PackedScene> &p_custom_scene) {
    (void)create_instance(true, p_custom_scene);
}

Dictionary InstancePlaceholder::get_stored_values(bool p_with_order) {
    Dictionary ret;
    PoolStringArray order;
    for (List<PropSet>::Element *E = stored_values.front(); E; E = E->next()) {
        ret[String(E->get().name)] = E->get().value;
        if (p_with_order) {
            order.push_back(E->get().name);
        }
    }
    if (p_with_order) {
        ret[".order"] = order;
    }
    return ret;
}

void InstancePlaceholder::_bind_methods() {
    ClassDB::bind_method("get_stored_values", &InstancePlaceholder::get_stored_values, false);
    ClassDB::bind_method("create_instance", &InstancePlaceholder::create_instance, false, Variant());
    ClassDB::bind_method("replace_by_instance", &InstancePlaceholder::replace_by_instance, Variant());
    ClassDB::bind_method("get_instance_path", &InstancePlaceholder::get_instance_path);
}
