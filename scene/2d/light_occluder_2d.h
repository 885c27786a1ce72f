#ifndef VEXEL_LIGHT_OCCLUDER_2D_H
#define VEXEL_LIGHT_OCCLUDER_2D_H

// OccluderPolygon2D: the shape of a shadow caster, a list of points, open or closed, with a cull
// mode, mirrored in one occluder polygon at the visual server. LightOccluder2D: the node that
// places such a shape on its canvas, through one light occluder at the visual server linked to
// the polygon by RID. Many occluders may share one polygon: the server keeps the link, so a change
// of the points reaches every occluder without any work in the nodes (which listen to nothing).
//
// Main thread only.

#include "core/io/resource.h"
#include "core/templates/rid.h"
#include "scene/2d/node_2d.h"

class OccluderPolygon2D : public Resource {
    VXCLASS(OccluderPolygon2D, Resource);

public:
    // Fixed width: a resource file stores any integer here; the values are the server's own.
    enum CullMode : int32_t {
        CULL_DISABLED = 0,
        CULL_CLOCKWISE,
        CULL_COUNTER_CLOCKWISE,
    };

private:
    RID occ_polygon; // owned: created with the object, freed with it
    PoolVector<Vector2> polygon;
    bool closed = true;
    CullMode cull = CULL_DISABLED;

protected:
    static void _bind_methods();

public:
    // Sends the shape and emits "changed", even for an empty or unchanged array.
    void set_polygon(const PoolVector<Vector2> &p_polygon);
    PoolVector<Vector2> get_polygon() const { return polygon; }
    // A change sends the shape (when there are points) and emits "changed".
    void set_closed(bool p_closed);
    bool is_closed() const { return closed; }
    // Sent to the server; emits nothing.
    void set_cull_mode(CullMode p_mode);
    CullMode get_cull_mode() const { return cull; }

    RID get_rid() const override { return occ_polygon; }

    OccluderPolygon2D();
    ~OccluderPolygon2D() override;
};

class LightOccluder2D : public Node2D {
    VXCLASS(LightOccluder2D, Node2D);

    RID occluder; // owned: created with the node, freed with it
    int mask = 1; // the occluder's light mask, not the canvas item's
    Ref<OccluderPolygon2D> occluder_polygon;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Links the server occluder to the polygon's RID (an empty RID without one).
    void set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon);
    Ref<OccluderPolygon2D> get_occluder_polygon() const { return occluder_polygon; }
    void set_occluder_light_mask(int p_mask);
    int get_occluder_light_mask() const { return mask; }
    // Bound for old scenes that connect to it; does nothing.
    void _poly_changed() {}

    String get_configuration_warning() const override;

    RID get_occluder_rid() const { return occluder; }

    LightOccluder2D();
    ~LightOccluder2D() override;
};

VARIANT_ENUM_CAST(OccluderPolygon2D::CullMode);

#endif // VEXEL_LIGHT_OCCLUDER_2D_H
