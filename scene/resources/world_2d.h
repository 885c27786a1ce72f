#ifndef VEXEL_WORLD_2D_H
#define VEXEL_WORLD_2D_H

// World2D: the 2D world a viewport shows. Only the part the scene tree needs exists so far: its
// canvas in the visual server (a null RID when there is no visual server).

#include "core/io/resource.h"
#include "core/templates/rid.h"

class World2D : public Resource {
    VXCLASS(World2D, Resource);

    RID canvas;

protected:
    static void _bind_methods();

public:
    RID get_canvas() const { return canvas; }

    World2D();
    ~World2D() override;
};

#endif // VEXEL_WORLD_2D_H
