#ifndef VEXEL_OCCLUDER_SHAPE_H
#define VEXEL_OCCLUDER_SHAPE_H

// Occluder shapes: geometry that hides what lies behind it from the visual server's occlusion
// culling. Each kind owns one occluder resource in the visual server (freed with the shape) and
// sends its whole data there on every change; none of the setters emits "changed".

#include "core/io/resource.h"
#include "core/math/transform.h"
#include "core/object/class_db.h"
#include "core/templates/vector.h"

class OccluderShape : public Resource {
    VXCLASS(OccluderShape, Resource);

    RID shape; // the visual server's occluder resource; invalid when the server gave none

protected:
    explicit OccluderShape(RID p_shape);

public:
    // Rewrites the shape around a new local origin for an owner placed at p_global and returns that
    // origin's transform. p_snap above 0.0001 rounds the origin to its multiples.
    virtual Transform recenter_shape(const Transform &p_global, const Transform &p_parent, float p_snap) = 0;

    RID get_rid() const override { return shape; }
    String get_base_extension() const override { return "occ"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("occ", "OccluderShape"); }

    ~OccluderShape() override;
};

// A set of spheres, each stored as a Plane: the normal holds the local centre, d the radius. Every
// radius is kept at or above min_radius.
class OccluderShapeSphere : public OccluderShape {
    VXCLASS(OccluderShapeSphere, OccluderShape);

    Vector<Plane> spheres;
    const float min_radius = 0.1f;

    void _update_to_visual_server();

protected:
    static void _bind_methods();
    // Scripts and files see the list as an Array of Plane; an element that is no Plane reads as
    // Plane(0, 0, 0, 0), whose radius is then lifted to the minimum.
    void _set_spheres(const Array &p_spheres);
    Array _get_spheres() const;

public:
    void set_spheres(const Vector<Plane> &p_spheres);
    Vector<Plane> get_spheres() const { return spheres; }
    // An index outside the list is ignored without a report.
    void set_sphere_position(int p_idx, const Vector3 &p_position);
    void set_sphere_radius(int p_idx, float p_radius);

    Transform recenter_shape(const Transform &p_global, const Transform &p_parent, float p_snap) override;

    OccluderShapeSphere();
};

#endif // VEXEL_OCCLUDER_SHAPE_H
