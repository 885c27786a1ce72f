#ifndef VEXEL_POSITION_3D_H
#define VEXEL_POSITION_3D_H

// Position3D: a marker in a 3D scene; its only content is its transform.

#include "scene/3d/spatial.h"

class Position3D : public Spatial {
    VXCLASS(Position3D, Spatial);
};

#endif // VEXEL_POSITION_3D_H
