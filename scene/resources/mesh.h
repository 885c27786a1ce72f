#ifndef VEXEL_MESH_H
#define VEXEL_MESH_H

// Mesh: the abstract resource of renderable geometry made of surfaces. Each surface is one draw
// primitive described by ARRAY_MAX per-vertex arrays (the layout below), a format mask and a
// material. Everything that reads geometry goes through the virtual surface operations.
//
// ArrayMesh: surfaces built from arrays and handed to the visual server, which packs and keeps
// the vertex data; the resource keeps per surface its name, bounds, material and 2D flag, and the
// mesh-wide blend-shape names. Its stored form ("surfaces/<i>" dictionaries of the server's packed
// buffers) is checked against its format and counts before the server sees it, and a surface is
// recorded only once the server holds it, so the two lists never drift apart.

#include "core/math/aabb.h"
#include "core/math/triangle_mesh.h"
#include "core/variant/array.h"
#include "scene/resources/material.h"
#include "servers/visual_server.h"

class Shape;

class Mesh : public Resource {
    VXCLASS(Mesh, Resource);

    mutable Ref<TriangleMesh> triangle_mesh; // built on demand from the triangle surfaces
    mutable Vector<Vector3> debug_lines;     // emptied with the triangle mesh
    Size2 lightmap_size_hint;

protected:
    static void _bind_methods();

public:
    enum {
        NO_INDEX_ARRAY = VisualServer::NO_INDEX_ARRAY,
        ARRAY_WEIGHTS_SIZE = VisualServer::ARRAY_WEIGHTS_SIZE,
    };
    enum ArrayType : int {
        ARRAY_VERTEX = VisualServer::ARRAY_VERTEX,
        ARRAY_NORMAL = VisualServer::ARRAY_NORMAL,
        ARRAY_TANGENT = VisualServer::ARRAY_TANGENT,
        ARRAY_COLOR = VisualServer::ARRAY_COLOR,
        ARRAY_TEX_UV = VisualServer::ARRAY_TEX_UV,
        ARRAY_TEX_UV2 = VisualServer::ARRAY_TEX_UV2,
        ARRAY_BONES = VisualServer::ARRAY_BONES,
        ARRAY_WEIGHTS = VisualServer::ARRAY_WEIGHTS,
        ARRAY_INDEX = VisualServer::ARRAY_INDEX,
        ARRAY_MAX = VisualServer::ARRAY_MAX
    };
    enum ArrayFormat : uint32_t {
        ARRAY_FORMAT_VERTEX = 1 << ARRAY_VERTEX,
        ARRAY_FORMAT_NORMAL = 1 << ARRAY_NORMAL,
        ARRAY_FORMAT_TANGENT = 1 << ARRAY_TANGENT,
        ARRAY_FORMAT_COLOR = 1 << ARRAY_COLOR,
        ARRAY_FORMAT_TEX_UV = 1 << ARRAY_TEX_UV,
        ARRAY_FORMAT_TEX_UV2 = 1 << ARRAY_TEX_UV2,
        ARRAY_FORMAT_BONES = 1 << ARRAY_BONES,
        ARRAY_FORMAT_WEIGHTS = 1 << ARRAY_WEIGHTS,
        ARRAY_FORMAT_INDEX = 1 << ARRAY_INDEX,

        ARRAY_COMPRESS_BASE = (ARRAY_INDEX + 1),
        ARRAY_COMPRESS_VERTEX = 1 << (ARRAY_VERTEX + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_NORMAL = 1 << (ARRAY_NORMAL + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_TANGENT = 1 << (ARRAY_TANGENT + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_COLOR = 1 << (ARRAY_COLOR + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_TEX_UV = 1 << (ARRAY_TEX_UV + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_TEX_UV2 = 1 << (ARRAY_TEX_UV2 + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_BONES = 1 << (ARRAY_BONES + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_WEIGHTS = 1 << (ARRAY_WEIGHTS + ARRAY_COMPRESS_BASE),
        ARRAY_COMPRESS_INDEX = 1 << (ARRAY_INDEX + ARRAY_COMPRESS_BASE),

        ARRAY_FLAG_USE_2D_VERTICES = ARRAY_COMPRESS_INDEX << 1,
        ARRAY_FLAG_USE_16_BIT_BONES = ARRAY_COMPRESS_INDEX << 2,
        ARRAY_FLAG_KEEP_INTERLEAVED = ARRAY_COMPRESS_INDEX << 3, // bit 20: what the soft body asks for
        ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION = ARRAY_COMPRESS_INDEX << 4,

        ARRAY_COMPRESS_DEFAULT = ARRAY_COMPRESS_NORMAL | ARRAY_COMPRESS_TANGENT | ARRAY_COMPRESS_COLOR |
                                 ARRAY_COMPRESS_TEX_UV | ARRAY_COMPRESS_TEX_UV2 | ARRAY_COMPRESS_WEIGHTS |
                                 ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION
    };
    enum PrimitiveType : int {
        PRIMITIVE_POINTS = VisualServer::PRIMITIVE_POINTS,
        PRIMITIVE_LINES = VisualServer::PRIMITIVE_LINES,
        PRIMITIVE_LINE_STRIP = VisualServer::PRIMITIVE_LINE_STRIP,
        PRIMITIVE_LINE_LOOP = VisualServer::PRIMITIVE_LINE_LOOP,
        PRIMITIVE_TRIANGLES = VisualServer::PRIMITIVE_TRIANGLES,
        PRIMITIVE_TRIANGLE_STRIP = VisualServer::PRIMITIVE_TRIANGLE_STRIP,
        PRIMITIVE_TRIANGLE_FAN = VisualServer::PRIMITIVE_TRIANGLE_FAN,
        PRIMITIVE_MAX = VisualServer::PRIMITIVE_MAX,
    };
    enum BlendShapeMode : int {
        BLEND_SHAPE_MODE_NORMALIZED = VisualServer::BLEND_SHAPE_MODE_NORMALIZED,
        BLEND_SHAPE_MODE_RELATIVE = VisualServer::BLEND_SHAPE_MODE_RELATIVE,
    };

    virtual int get_surface_count() const = 0;
    virtual int surface_get_array_len(int p_idx) const = 0;
    virtual int surface_get_array_index_len(int p_idx) const = 0;
    // True for a surface in the form the soft body uses: bit 20 set, vertices and normals
    // uncompressed.
    virtual bool surface_is_soft_body_compatible(int p_surface) const;
    virtual Array surface_get_arrays(int p_surface) const = 0;
    virtual Array surface_get_blend_shape_arrays(int p_surface) const = 0;
    virtual uint32_t surface_get_format(int p_idx) const = 0;
    virtual PrimitiveType surface_get_primitive_type(int p_idx) const = 0;
    virtual void surface_set_material(int p_idx, const Ref<Material> &p_material) = 0;
    virtual Ref<Material> surface_get_material(int p_idx) const = 0;
    virtual int get_blend_shape_count() const = 0;
    virtual StringName get_blend_shape_name(int p_index) const = 0;
    virtual void set_blend_shape_name(int p_index, const StringName &p_name) = 0;
    virtual AABB get_aabb() const = 0;

    // The triangle surfaces as one cached triangle mesh; null without triangles.
    Ref<TriangleMesh> generate_triangle_mesh() const;
    // Three points per face of the triangle mesh.
    PoolVector<Vector3> get_faces() const;
    // A concave collision shape of those faces; null when the mesh has no triangles.
    Ref<Shape> create_trimesh_shape() const;
    // One convex shape around every surface's vertices (their hull when p_clean; a single
    // decomposed hull first when p_simplify); null when a surface has no arrays.
    Ref<Shape> create_convex_shape(bool p_clean = true, bool p_simplify = false) const;
    // Convex pieces from the registered decomposition function; empty without one or without
    // triangles.
    Vector<Ref<Shape>> convex_decompose(int p_max_convex_hulls = -1) const;
    // A one-surface shell: the triangles pushed out by p_margin along smoothed normals, wound the
    // other way; null when there is nothing to outline.
    Ref<Mesh> create_outline(float p_margin) const;

    // Hulls of a triangle soup (positions as float triples, indices as triples); registered by a
    // module, null until then.
    typedef Vector<PoolVector<Vector3>> (*ConvexDecompositionFunc)(const real_t *p_vertices, int p_vertex_count,
                                                                  const uint32_t *p_triangles, int p_triangle_count,
                                                                  int p_max_convex_hulls,
                                                                  Vector<PoolVector<uint32_t>> *r_convex_indices);
    static ConvexDecompositionFunc convex_decomposition_function;
    // Drops what was derived from the surfaces; subclasses call it when their surfaces change.
    void clear_cache() const;
    // Empties a server mesh so that the next surface added is its surface 0: after the server's
    // clear, surfaces a server kept (the headless one keeps them) are removed one by one.
    static void clear_server_mesh(RID p_mesh);

    void set_lightmap_size_hint(const Vector2 &p_size) { lightmap_size_hint = p_size; }
    Size2 get_lightmap_size_hint() const { return lightmap_size_hint; }
};

VARIANT_ENUM_CAST(Mesh::ArrayType);
VARIANT_ENUM_CAST(Mesh::ArrayFormat);
VARIANT_ENUM_CAST(Mesh::PrimitiveType);
VARIANT_ENUM_CAST(Mesh::BlendShapeMode);

class ArrayMesh : public Mesh {
    VXCLASS(ArrayMesh, Mesh);

    struct Surface {
        String name;
        AABB aabb;
        Ref<Material> material;
        bool is_2d = false;
    };

    Vector<Surface> surfaces; // index i is the server mesh's surface i
    RID mesh;                 // owned
    AABB aabb;                // union of the surfaces' bounds
    BlendShapeMode blend_shape_mode = BLEND_SHAPE_MODE_RELATIVE;
    Vector<StringName> blend_shapes;
    AABB custom_aabb;         // handed to the server; never what get_aabb answers

    void _recompute_aabb();
    // A blend-shape name no entry but p_except holds: p_name, else "p_name 2", "p_name 3", ...
    StringName _unique_blend_shape_name(const StringName &p_name, int p_except) const;
    // The stored (current) surface form, checked before the server takes it.
    bool _add_stored_surface(const Dictionary &p_surface);

protected:
    static void _bind_methods();
    virtual bool _hides_surface_properties() const { return false; }
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    void add_surface_from_arrays(PrimitiveType p_primitive, const Array &p_arrays,
                                 const Array &p_blend_shapes = Array(), uint32_t p_flags = ARRAY_COMPRESS_DEFAULT);
    void surface_remove(int p_idx);
    void clear_surfaces();
    void surface_update_region(int p_surface, int p_offset, const PoolVector<uint8_t> &p_data);
    void surface_set_name(int p_idx, const String &p_name);
    String surface_get_name(int p_idx) const;
    int surface_find_by_name(const String &p_name) const;

    void add_blend_shape(const StringName &p_name);
    void clear_blend_shapes();
    void set_blend_shape_mode(BlendShapeMode p_mode);
    BlendShapeMode get_blend_shape_mode() const { return blend_shape_mode; }
    void set_custom_aabb(const AABB &p_custom);
    AABB get_custom_aabb() const { return custom_aabb; }
    // Every surface read back and committed again with generated tangents. The new surfaces are
    // built first; the mesh's are replaced only when every one of them commits, so a surface that
    // cannot be rebuilt is never lost (the mesh is then left as it was, with a report).
    void regen_normalmaps();
    // The server build has no lightmap unwrapper: always ERR_UNCONFIGURED, the mesh unchanged.
    Error lightmap_unwrap(const Transform &p_base_transform, float p_texel_size);

    int get_surface_count() const override { return surfaces.size(); }
    int surface_get_array_len(int p_idx) const override;
    int surface_get_array_index_len(int p_idx) const override;
    Array surface_get_arrays(int p_surface) const override;
    Array surface_get_blend_shape_arrays(int p_surface) const override;
    uint32_t surface_get_format(int p_idx) const override;
    PrimitiveType surface_get_primitive_type(int p_idx) const override;
    void surface_set_material(int p_idx, const Ref<Material> &p_material) override;
    Ref<Material> surface_get_material(int p_idx) const override;
    int get_blend_shape_count() const override { return blend_shapes.size(); }
    StringName get_blend_shape_name(int p_index) const override;
    void set_blend_shape_name(int p_index, const StringName &p_name) override;
    AABB get_aabb() const override { return aabb; }

    RID get_rid() const override { return mesh; }
    void reload_from_path() override;
    String get_base_extension() const override { return "mesh"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("mesh", "ArrayMesh"); }

    ArrayMesh();
    ~ArrayMesh() override;
};

#endif // VEXEL_MESH_H
