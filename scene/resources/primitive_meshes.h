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

// An axis-aligned box centred on the origin; its texture is an atlas of three by two tiles.
class CubeMesh : public PrimitiveMesh {
    VXCLASS(CubeMesh, PrimitiveMesh);

    Vector3 size = Vector3(2, 2, 2);
    int subdivide_w = 0;
    int subdivide_h = 0;
    int subdivide_d = 0;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    // Box triangles without an object (used for box collision shapes too).
    static void generate_mesh_array(Array &p_arr, const Vector3 &p_size, int p_subdivide_w = 0, int p_subdivide_h = 0,
                                    int p_subdivide_d = 0);

    void set_size(const Vector3 &p_size);
    Vector3 get_size() const { return size; }
    void set_subdivide_width(int p_divisions);
    int get_subdivide_width() const { return subdivide_w; }
    void set_subdivide_height(int p_divisions);
    int get_subdivide_height() const { return subdivide_h; }
    void set_subdivide_depth(int p_divisions);
    int get_subdivide_depth() const { return subdivide_d; }
};

// A sphere or ellipsoid along Y, or a hemisphere standing on the XZ plane.
class SphereMesh : public PrimitiveMesh {
    VXCLASS(SphereMesh, PrimitiveMesh);

    float radius = 1.0;
    float height = 2.0;
    int radial_segments = 64;
    int rings = 32;
    bool is_hemisphere = false;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    // Unclamped: the arguments are used as given.
    static void generate_mesh_array(Array &p_arr, float p_radius, float p_height, int p_radial_segments, int p_rings,
                                    bool p_is_hemisphere = false);

    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    void set_height(float p_height);
    float get_height() const { return height; }
    void set_radial_segments(int p_segments);
    int get_radial_segments() const { return radial_segments; }
    void set_rings(int p_rings);
    int get_rings() const { return rings; }
    void set_is_hemisphere(bool p_is_hemisphere);
    bool get_is_hemisphere() const { return is_hemisphere; }
};

// A cylinder capped by two hemispheres, along Z.
class CapsuleMesh : public PrimitiveMesh {
    VXCLASS(CapsuleMesh, PrimitiveMesh);

    float radius = 1.0;
    float mid_height = 1.0;
    int radial_segments = 64;
    int rings = 8;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    // Unclamped: the arguments are used as given.
    static void generate_mesh_array(Array &p_arr, float p_radius, float p_mid_height, int p_radial_segments,
                                    int p_rings);

    void set_radius(float p_radius);
    float get_radius() const { return radius; }
    void set_mid_height(float p_mid_height);
    float get_mid_height() const { return mid_height; }
    void set_radial_segments(int p_segments);
    int get_radial_segments() const { return radial_segments; }
    void set_rings(int p_rings);
    int get_rings() const { return rings; }
};

// A subdivided rectangle in the XZ plane, facing up.
class PlaneMesh : public PrimitiveMesh {
    VXCLASS(PlaneMesh, PrimitiveMesh);

    Size2 size = Size2(2, 2);
    int subdivide_w = 0;
    int subdivide_d = 0;
    Vector3 center_offset;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    void set_size(const Size2 &p_size);
    Size2 get_size() const { return size; }
    void set_subdivide_width(int p_divisions);
    int get_subdivide_width() const { return subdivide_w; }
    void set_subdivide_depth(int p_divisions);
    int get_subdivide_depth() const { return subdivide_d; }
    void set_center_offset(const Vector3 &p_offset);
    Vector3 get_center_offset() const { return center_offset; }
};

// A cylinder or truncated cone along Y; a radius of zero or less drops its cap.
class CylinderMesh : public PrimitiveMesh {
    VXCLASS(CylinderMesh, PrimitiveMesh);

    float top_radius = 1.0;
    float bottom_radius = 1.0;
    float height = 2.0;
    int radial_segments = 64;
    int rings = 4;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    // Unclamped: the arguments are used as given.
    static void generate_mesh_array(Array &p_arr, float p_top_radius, float p_bottom_radius, float p_height,
                                    int p_radial_segments, int p_rings);

    void set_top_radius(float p_radius);
    float get_top_radius() const { return top_radius; }
    void set_bottom_radius(float p_radius);
    float get_bottom_radius() const { return bottom_radius; }
    void set_height(float p_height);
    float get_height() const { return height; }
    void set_radial_segments(int p_segments);
    int get_radial_segments() const { return radial_segments; }
    void set_rings(int p_rings);
    int get_rings() const { return rings; }
};

// A single rectangle in the XY plane facing +Z: two triangles, no index array.
class QuadMesh : public PrimitiveMesh {
    VXCLASS(QuadMesh, PrimitiveMesh);

    Size2 size = Size2(1, 1);
    Vector3 center_offset;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    void set_size(const Size2 &p_size);
    Size2 get_size() const { return size; }
    void set_center_offset(const Vector3 &p_offset);
    Vector3 get_center_offset() const { return center_offset; }

    QuadMesh();
};

// A triangular prism with its ridge along Z at the top; left_to_right slides the ridge (0: above
// the left edge, 1: above the right edge). It has no top face.
class PrismMesh : public PrimitiveMesh {
    VXCLASS(PrismMesh, PrimitiveMesh);

    float left_to_right = 0.5;
    Vector3 size = Vector3(2, 2, 2);
    int subdivide_w = 0;
    int subdivide_h = 0;
    int subdivide_d = 0;

protected:
    static void _bind_methods();
    void _create_mesh_array(Array &p_arr) const override;

public:
    void set_left_to_right(float p_left_to_right);
    float get_left_to_right() const { return left_to_right; }
    void set_size(const Vector3 &p_size);
    Vector3 get_size() const { return size; }
    void set_subdivide_width(int p_divisions);
    int get_subdivide_width() const { return subdivide_w; }
    void set_subdivide_height(int p_divisions);
    int get_subdivide_height() const { return subdivide_h; }
    void set_subdivide_depth(int p_divisions);
    int get_subdivide_depth() const { return subdivide_d; }
};

// One point at the origin, drawn as a point primitive.
class PointMesh : public PrimitiveMesh {
    VXCLASS(PointMesh, PrimitiveMesh);

protected:
    void _create_mesh_array(Array &p_arr) const override;

public:
    PointMesh();
};

#endif // VEXEL_PRIMITIVE_MESHES_H
