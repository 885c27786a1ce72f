#ifndef VEXEL_PRIMITIVE_MESHES_H
#define VEXEL_PRIMITIVE_MESHES_H

// PrimitiveMesh: the base of meshes generated from a few parameters, with exactly one surface on
// a server mesh it owns. Nothing is built until the surface is first asked for; from then on
// every change of a generation parameter rebuilds the surface at once. A subclass supplies only
// its parameters and _create_mesh_array.

#include "scene/resources/mesh.h"

class PrimitiveMesh : public Mesh {
    VXCLASS(PrimitiveMesh, Mesh);

    RID mesh;                   // owned
    mutable AABB aabb;          // of the last build's vertices
    AABB custom_aabb;           // handed to the server; never what get_aabb answers
    Ref<Material> material;
    bool flip_faces = false;
    mutable bool pending_request = true; // never built yet

    void _update() const;

protected:
    PrimitiveType primitive_type = PRIMITIVE_TRIANGLES;

    static void _bind_methods();
    // Fills p_arr (ARRAY_MAX entries, all nil) from the current parameters.
    virtual void _create_mesh_array(Array &p_arr) const = 0;
    // Rebuilds now, unless nothing was ever built (the first query builds).
    void _request_update();

public:
    int get_surface_count() const override;
    int surface_get_array_len(int p_idx) const override;
    int surface_get_array_index_len(int p_idx) const override;
    Array surface_get_arrays(int p_surface) const override;
    Array surface_get_blend_shape_arrays(int p_surface) const override;
    uint32_t surface_get_format(int p_idx) const override;
    PrimitiveType surface_get_primitive_type(int p_idx) const override { return (void)p_idx, primitive_type; }
    void surface_set_material(int p_idx, const Ref<Material> &p_material) override;
    Ref<Material> surface_get_material(int p_idx) const override;
    int get_blend_shape_count() const override { return 0; }
    StringName get_blend_shape_name(int p_index) const override { return (void)p_index, StringName(); }
    void set_blend_shape_name(int p_index, const StringName &p_name) override { (void)p_index, (void)p_name; }
    AABB get_aabb() const override;
    RID get_rid() const override;

    void set_material(const Ref<Material> &p_material);
    Ref<Material> get_material() const { return material; }
    Array get_mesh_arrays() const { return surface_get_arrays(0); }
    void set_custom_aabb(const AABB &p_custom);
    AABB get_custom_aabb() const { return custom_aabb; }
    void set_flip_faces(bool p_enable);
    bool get_flip_faces() const { return flip_faces; }

    PrimitiveMesh();
    ~PrimitiveMesh() override;
};

#endif // VEXEL_PRIMITIVE_MESHES_H
