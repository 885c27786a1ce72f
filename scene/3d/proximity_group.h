#ifndef VEXEL_PROXIMITY_GROUP_H
#define VEXEL_PROXIMITY_GROUP_H

// ProximityGroup lets nodes near each other talk without knowing of one another. Space is cut into
// cubes of one unit; on every change of its global transform the node joins the scene-tree groups
// named after its group name and the cells within grid_radius of its own cell
// ("name|x|y|z"; an axis of radius 0 adds names with that coordinate left empty), and leaves those
// it no longer touches. A broadcast calls "_proximity_group_broadcast" on every member of every
// group it is in (itself included, once per shared group) through the tree's default group call,
// which queues the calls until the next message-queue flush; each receiver hands the call to its
// parent (MODE_PROXY) or emits "broadcast" (MODE_SIGNAL). Leaving the tree leaves every group.

#include "core/templates/map.h"
#include "scene/3d/spatial.h"

class ProximityGroup : public Spatial {
    VXCLASS(ProximityGroup, Spatial);

public:
    enum DispatchMode : int {
        MODE_PROXY,
        MODE_SIGNAL,
    };

    // Largest radius along an axis, in cells: a neighbourhood holds at most (2 * 8 + 1)^3 names.
    static constexpr float MAX_GRID_RADIUS = 8;

private:
    // Every group joined through the grid, with the update_stamp at which it was last touched;
    // ordered by the interned names' identity, which is the order a broadcast visits them.
    Map<StringName, uint32_t> group_versions;
    String group_name;
    DispatchMode dispatch_mode = MODE_PROXY;
    Vector3 grid_radius = Vector3(1, 1, 1); // cells along x, y, z; finite, at most MAX_GRID_RADIUS
    float grid_cell_size = 1.0f;            // no setter
    uint32_t update_stamp = 0;              // raised by every regrouping and on leaving the tree; wraps

    void _regroup();
    void _add_cell_groups(const int *p_cell, const String &p_base, int p_axis);
    void _touch_group(const StringName &p_name);
    // Leaves and forgets every group whose stamp is not update_stamp, in batches of 16.
    void _drop_stale_groups();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Takes effect at the next transform change.
    void set_group_name(const String &p_group_name) { group_name = p_group_name; }
    String get_group_name() const { return group_name; }
    void set_dispatch_mode(DispatchMode p_mode);
    DispatchMode get_dispatch_mode() const { return dispatch_mode; }
    // Takes effect at the next transform change. A non-finite component is refused (reported,
    // nothing stored); components beyond MAX_GRID_RADIUS are clamped to it, with a warning.
    void set_grid_radius(const Vector3 &p_radius);
    Vector3 get_grid_radius() const { return grid_radius; }

    void broadcast(const String &p_method, const Variant &p_parameters);
    void _proximity_group_broadcast(const String &p_method, const Variant &p_parameters);

    ProximityGroup();
};

VARIANT_ENUM_CAST(ProximityGroup::DispatchMode)

#endif // VEXEL_PROXIMITY_GROUP_H
