#ifndef VEXEL_SHAPE_H
#define VEXEL_SHAPE_H

// Shape: the base of the 3D collision shape resources. Each owns one shape of the 3D physics
// server (made by the kind's constructor, freed by this destructor). A kind's setter stores its
// value, runs _update_shape (send the whole data form, emit "changed") and then notifies the
// resource's owners. The margin goes to the server alone: no signal, no owners told.

#include "core/io/resource.h"
#include "core/object/class_db.h"
#include "core/math/vector3.h"

class ArrayMesh;

class Shape : public Resource {
    VXCLASS(Shape, Resource);

    RID shape;          // owned; constant for the resource's life
    real_t margin = 0.04; // mirrored to the server shape by its setter only
    Ref<ArrayMesh> debug_mesh_cache; // built by get_debug_mesh; dropped on every change

protected:
    static void _bind_methods();
    // p_rid: the server shape the kind just created; this resource owns it from now on.
    explicit Shape(const RID &p_rid);

public:
    // Sends the kind's data (kinds that keep data override this, then call the base) and emits
    // "changed".
    virtual void _update_shape();
    // The debug picture in local space: end points taken two by two as segments.
    virtual Vector<Vector3> get_debug_mesh_lines() const = 0;
    // The debug lines as a mesh of one line surface (none for a shape without lines), built once
    // and kept until the shape changes.
    Ref<ArrayMesh> get_debug_mesh();
    // Radius of a sphere about the local origin that holds the shape.
    virtual real_t get_enclosing_radius() const = 0;

    void set_margin(real_t p_margin);
    real_t get_margin() const { return margin; }

    RID get_rid() const override { return shape; }
    String get_base_extension() const override { return "shape"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("shape", "Shape"); }

    ~Shape() override;
};

#endif // VEXEL_SHAPE_H
