#ifndef VEXEL_LIGHT_OCCLUDER_2D_H
#define VEXEL_LIGHT_OCCLUDER_2D_H

// OccluderPolygon2D: a shadow-casting polygon kept by the visual server. So far only its server
// object and its points (closed or open); the cull mode and the occluder node are not built yet.

#include "core/io/resource.h"
#include "core/templates/rid.h"

class OccluderPolygon2D : public Resource {
    VXCLASS(OccluderPolygon2D, Resource);

    RID occ_polygon; // owned: created with the object, freed with it
    PoolVector<Vector2> polygon;
    bool closed = true;

protected:
    static void _bind_methods();

public:
    void set_polygon(const PoolVector<Vector2> &p_polygon);
    PoolVector<Vector2> get_polygon() const { return polygon; }
    void set_closed(bool p_closed);
    bool is_closed() const { return closed; }

    RID get_rid() const override { return occ_polygon; }

    OccluderPolygon2D();
    ~OccluderPolygon2D() override;
};

#endif // VEXEL_LIGHT_OCCLUDER_2D_H
