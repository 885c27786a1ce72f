#ifndef VEXEL_LISTENER_H
#define VEXEL_LISTENER_H

// Listener: the place from which its viewport's 3D sound is heard. Each viewport keeps the
// listeners of its world and at most one current one; like the camera, the `current` flag is
// the node's wish and survives leaving and re-entering a world. Nothing is heard on a server, but
// the bookkeeping runs in full.

#include "scene/3d/spatial.h"

class Listener : public Spatial {
    VXCLASS(Listener, Spatial);

    bool current = false;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    // "current" is a property of its own: set and get go through make_current / is_current.
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    // Called on every transform change; a server has nothing to tell.
    virtual void on_listener_transform_changed() {}

public:
    void make_current();
    // Gives the role up and lets the viewport choose the next listener.
    void clear_current();
    // Inside the tree: whether the viewport's current listener is this one; outside: the flag.
    bool is_current() const;
    virtual Transform get_listener_transform() const;

    Listener();
};

#endif // VEXEL_LISTENER_H
