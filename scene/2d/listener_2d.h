#ifndef VEXEL_LISTENER_2D_H
#define VEXEL_LISTENER_2D_H

// Listener2D: the point its viewport hears 2D sound from, while it is the viewport's current 2D
// listener. Outside the tree it only remembers whether it is to be current; entering the tree
// takes the viewport's place, leaving gives it up and remembers whether it held it.

#include "scene/2d/node_2d.h"

class Listener2D : public Node2D {
    VXCLASS(Listener2D, Node2D);

    bool current = false;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void make_current();
    void clear_current();
    // Inside the tree the viewport answers; outside, the stored flag.
    bool is_current() const;
};

#endif // VEXEL_LISTENER_2D_H
