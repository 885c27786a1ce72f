#ifndef VEXEL_POSITION_2D_H
#define VEXEL_POSITION_2D_H

// Position2D: a marker in a 2D scene. Its only state is the editor size of the marker, kept in the
// node's metadata under "_gizmo_extents_" (absent means the default 10); it draws nothing here.

#include "scene/2d/node_2d.h"

class Position2D : public Node2D {
    VXCLASS(Position2D, Node2D);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    static constexpr float DEFAULT_GIZMO_EXTENTS = 10;

    // The default removes the metadata entry; any other value is stored there. Queues a redraw.
    void _set_gizmo_extents(float p_extents);
    float _get_gizmo_extents() const;
};

#endif // VEXEL_POSITION_2D_H
