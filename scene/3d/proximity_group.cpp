/*
 * Keeps a node's scene-tree memberships in step with the grid cells around it and sends messages
 * through them. A transform change runs _regroup, which raises update_stamp, stamps each wanted
 * name in group_versions and then drops the entries left with an older stamp. Between such passes
 * every entry carries the current stamp, so raising it makes all of them stale, even when it
 * wraps. broadcast sends to the names in the same map, so it reaches nobody before the first
 * regrouping.
 */
#include "scene/3d/proximity_group.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "scene/main/scene_tree.h"

// Regrouping hangs on NOTIFICATION_TRANSFORM_CHANGED alone, which has to be asked for here.
ProximityGroup::ProximityGroup() {
    set_notify_transform(true);
}

// Joins the tree group only for a name the map does not hold yet, but stamps it either way, so a
// group wanted before and after a move is not left and rejoined.
void ProximityGroup::_touch_group(const StringName &p_name) {
    if (!group_versions.has(p_name)) {
        add_to_group(p_name);
    }
    group_versions[p_name] = update_stamp;
}

// Builds the names one axis per call, x to z. With group name "g", cell (2, 0, -1) and radius (1,
// 0, 0), x runs from 1 to 3; x = 1 touches "g|1||", "g|1||-1", "g|1|0|" and "g|1|0|-1", so twelve
// names result.
void ProximityGroup::_add_cell_groups(const int *p_cell, const String &p_base, int p_axis) {
    const String base = p_base + "|";
    const float radius = grid_radius[p_axis];
    if (radius == 0) {
        // A flat axis also joins the names that leave its coordinate empty.
        if (p_axis == 2) {
            _touch_group(base);
        } else {
            _add_cell_groups(p_cell, base, p_axis + 1);
        }
    }
    const int64_t lo = truncate_to<int>(float(p_cell[p_axis]) - radius);
    const int64_t hi = truncate_to<int>(float(p_cell[p_axis]) + radius);
    for (int64_t i = lo; i <= hi; i++) { // 64-bit: a cell at the end of the int range ends the loop
        const String name = base + itos(i);
        if (p_axis == 2) {
            _touch_group(name);
        } else {
            _add_cell_groups(p_cell, name, p_axis + 1);
        }
    }
}

void ProximityGroup::_drop_stale_groups() {
    constexpr int BATCH = 16;
    bool more = true;
    while (more) {
        // The keys are copied out first: erasing an entry during the walk would break the
        // iteration, and the copy is still needed once its entry is gone.
        StringName stale[BATCH];
        int count = 0;
        more = false;
        for (Map<StringName, uint32_t>::Element *E = group_versions.front(); E; E = E->next()) {
            if (E->get() == update_stamp) {
                continue;
            }
            // Only a stale entry beyond a full batch asks for another pass: 20 stale entries go as
            // 16 and then 4, exactly 16 in one pass.
            if (count == BATCH) {
                more = true;
                break;
            }
            stale[count++] = E->key();
        }
        for (int i = 0; i < count; i++) {
            group_versions.erase(stale[i]);
            if (is_in_group(stale[i])) {
                remove_from_group(stale[i]);
            }
        }
    }
}

void ProximityGroup::_regroup() {
    // Returns before the stamp moves, so memberships already held stay as they are.
    if (grid_radius.x == 0 && grid_radius.y == 0 && grid_radius.z == 0) {
        return;
    }
    update_stamp++;
    const Vector3 origin = get_global_transform().origin;
    int cell[3];
    // With a cell size of 1, a coordinate of 2.6 gives cell 3, 2.5 gives 2 and 3.5 gives 4.
    for (int axis = 0; axis < 3; axis++) {
        // Halves to even; a far or non-finite position lands in the cell at the end of the range.
        cell[axis] = truncate_to<int>(std::nearbyint(origin[axis] / grid_cell_size));
    }
    // Touching must come before dropping; the other way round, every group would be left first.
    _add_cell_groups(cell, group_name, 0);
    _drop_stale_groups();
}

void ProximityGroup::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_EXIT_TREE:
            // Nothing is touched after this raise, so every entry counts as stale and is left.
            update_stamp++;
            _drop_stale_groups();
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            _regroup();
            break;
        default:
            break;
    }
}

void ProximityGroup::set_dispatch_mode(DispatchMode p_mode) {
    ERR_FAIL_COND(p_mode != MODE_PROXY && p_mode != MODE_SIGNAL);
    dispatch_mode = p_mode;
}

void ProximityGroup::set_grid_radius(const Vector3 &p_radius) {
    using std::isfinite;
    // Tested before the clamp, since a NaN compares false there and would slip through.
    ERR_FAIL_COND(!isfinite(p_radius.x) || !isfinite(p_radius.y) || !isfinite(p_radius.z));
    Vector3 radius = p_radius;
    bool clamped = false;
    for (int axis = 0; axis < 3; axis++) {
        if (Math::abs(radius[axis]) > MAX_GRID_RADIUS) {
            // The sign survives the clamp: -20 becomes -8.
            radius[axis] = radius[axis] < 0 ? -MAX_GRID_RADIUS : MAX_GRID_RADIUS;
            clamped = true;
        }
    }
    if (clamped) {
        WARN_PRINT("Grid radius components are limited to 8 cells; clamped.");
    }
    grid_radius = radius;
}

void ProximityGroup::broadcast(const String &p_method, const Variant &p_parameters) {
    // Copied first: a receiver may move this node, or free it, while the calls run.
    Vector<StringName> names;
    for (const Map<StringName, uint32_t>::Element *E = group_versions.front(); E; E = E->next()) {
        names.push_back(E->key());
    }
    const ObjectID self = get_instance_id();
    for (int i = 0; i < names.size(); i++) {
        if (ObjectDB::get_instance(self) != this) {
            return;
        }
        SceneTree *tree = get_tree();
        if (!tree) {
            continue; // reported by get_tree
        }
        tree->call_group_flags(SceneTree::GROUP_CALL_DEFAULT, names[i], "_proximity_group_broadcast", p_method,
                               p_parameters);
    }
}

void ProximityGroup::_proximity_group_broadcast(const String &p_method, const Variant &p_parameters) {
    if (dispatch_mode == MODE_SIGNAL) {
        (void)emit_signal("broadcast", p_method, p_parameters); // failed targets are reported by the emission
        return;
    }
    // Only proxy mode needs the tree: a queued call can arrive after the node has left it. Signal
    // mode has already returned above.
    ERR_FAIL_COND(!is_inside_tree());
    (void)get_parent()->call(p_method, p_parameters);
}

void ProximityGroup::_bind_methods() {
    ClassDB::bind_method("set_group_name", &ProximityGroup::set_group_name);
    ClassDB::bind_method("get_group_name", &ProximityGroup::get_group_name);
    ClassDB::bind_method("set_dispatch_mode", &ProximityGroup::set_dispatch_mode);
    ClassDB::bind_method("get_dispatch_mode", &ProximityGroup::get_dispatch_mode);
    ClassDB::bind_method("set_grid_radius", &ProximityGroup::set_grid_radius);
    ClassDB::bind_method("get_grid_radius", &ProximityGroup::get_grid_radius);
    ClassDB::bind_method("broadcast", &ProximityGroup::broadcast);
    // Bound because the group call finds its receivers' method by this name.
    ClassDB::bind_method("_proximity_group_broadcast", &ProximityGroup::_proximity_group_broadcast);

    const StringName cls = "ProximityGroup";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "group_name"), "set_group_name", "get_group_name");
    // The hint lists the modes in enum order, so its entries must follow any change to
    // DispatchMode.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "dispatch_mode", PROPERTY_HINT_ENUM, "Proxy,Signal"),
                          "set_dispatch_mode", "get_dispatch_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "grid_radius"), "set_grid_radius", "get_grid_radius");

    ClassDB::add_signal(cls, MethodInfo("broadcast", PropertyInfo(Variant::STRING, "method"),
                                        PropertyInfo(Variant::ARRAY, "parameters")));

    ClassDB::bind_integer_constant(cls, "DispatchMode", "MODE_PROXY", MODE_PROXY);
    ClassDB::bind_integer_constant(cls, "DispatchMode", "MODE_SIGNAL", MODE_SIGNAL);
}
