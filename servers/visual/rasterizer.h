#ifndef VEXEL_RASTERIZER_H
#define VEXEL_RASTERIZER_H

// The back end under the visual server. The root (Rasterizer) hands out its three parts once
// (storage, canvas, scene) and brackets each drawn frame. The platform chooses the back end by
// setting the creation hook before the visual server is built; the visual server calls the hook
// once, owns the result and deletes it when it is destroyed.
//
// The storage keeps the resource records the visual server's resource methods forward to; the
// headless build answers them through the dummy back end (drivers/dummy).

#include "core/math/aabb.h"
#include "core/math/color.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/templates/pool_vector.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"

class RasterizerStorage {
    static RasterizerStorage *base_singleton; // the live storage; null while there is none

public:
    // One octree cell of a lightmap capture.
    struct LightmapCaptureOctree {
        enum { CHILD_EMPTY = 0xFFFFFFFF };
        uint16_t light[6][3];
        float alpha;
        uint32_t children[8];
    };

    static RasterizerStorage *get_base_singleton() { return base_singleton; }

    // -- Textures (image formats and flags as the visual server numbers them) -----------------------
    virtual RID texture_create() = 0;
    virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format, int p_type,
                                  uint32_t p_flags) = 0;
    virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
    virtual uint32_t texture_get_flags(RID p_texture) const = 0;
    virtual int texture_get_format(RID p_texture) const = 0;
    virtual int texture_get_type(RID p_texture) const = 0;
    virtual uint32_t texture_get_width(RID p_texture) const = 0;
    virtual uint32_t texture_get_height(RID p_texture) const = 0;
    virtual uint32_t texture_get_depth(RID p_texture) const = 0;
    virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
    virtual String texture_get_path(RID p_texture) const = 0;

    // -- Skies, shaders, materials ------------------------------------------------------------------
    virtual RID sky_create() = 0;
    virtual RID shader_create() = 0;
    virtual void shader_set_code(RID p_shader, const String &p_code) = 0;
    virtual String shader_get_code(RID p_shader) const = 0;
    virtual RID material_create() = 0;
    virtual void material_set_shader(RID p_material, RID p_shader) = 0;
    virtual RID material_get_shader(RID p_material) const = 0;
    virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
    virtual Variant material_get_param(RID p_material, const StringName &p_param) const = 0;

    // -- Meshes -------------------------------------------------------------------------------------
    virtual RID mesh_create() = 0;
    virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive, const PoolVector<uint8_t> &p_array,
                                  int p_vertex_count, const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                  const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                  const Vector<AABB> &p_bone_aabbs) = 0;
    virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) = 0;
    virtual int mesh_get_blend_shape_count(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_mode(RID p_mesh, int p_mode) = 0;
    virtual int mesh_get_blend_shape_mode(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) = 0;
    virtual PoolVector<float> mesh_get_blend_shape_values(RID p_mesh) const = 0;
    virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const = 0;
    virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
    virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const = 0;
    virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const = 0;
    virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const = 0;
    virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
    virtual int mesh_get_surface_count(RID p_mesh) const = 0;
    virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
    virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;
    virtual void mesh_clear(RID p_mesh) = 0;

    // -- Lights -------------------------------------------------------------------------------------
    // p_type: 0 directional, 1 omni, 2 spot.
    virtual RID light_create(int p_type) = 0;
    virtual int light_get_type(RID p_light) const = 0;

    // -- Lightmap captures --------------------------------------------------------------------------
    virtual RID lightmap_capture_create() = 0;
    virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) = 0;
    virtual float lightmap_capture_get_energy(RID p_capture) const = 0;
    virtual PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const = 0;
    virtual const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p_capture) const = 0;

    // -- Records ------------------------------------------------------------------------------------
    // The visual server's instance type of what p_rid names (0 for nothing of this storage).
    virtual int get_base_type(RID p_rid) const = 0;
    // True when the RID named a record of this storage (now freed).
    virtual bool free(RID p_rid) = 0;

    // Records itself as the process-wide storage.
    RasterizerStorage();
    virtual ~RasterizerStorage();
    RasterizerStorage(const RasterizerStorage &) = delete;
    RasterizerStorage &operator=(const RasterizerStorage &) = delete;
};

class RasterizerCanvas {
public:
    virtual ~RasterizerCanvas() {}
};

class RasterizerScene {
public:
    // True when the RID named a record of the scene renderer (now freed).
    virtual bool free(RID p_rid) = 0;
    virtual ~RasterizerScene() {}
};

class Rasterizer {
public:
    typedef Rasterizer *(*CreateFunc)();

private:
    static CreateFunc _create_func; // set by the platform before the visual server exists

public:
    // A new back end from the hook; null (reported) when no platform set one.
    static Rasterizer *create();
    static void set_create_func(CreateFunc p_func) { _create_func = p_func; }

    virtual RasterizerStorage *get_storage() = 0;
    virtual RasterizerCanvas *get_canvas() = 0;
    virtual RasterizerScene *get_scene() = 0;

    virtual void initialize() = 0;
    // p_frame_step: seconds since the previous drawn frame, time scale applied.
    virtual void begin_frame(double p_frame_step) = 0;
    virtual void end_frame(bool p_swap_buffers) = 0;
    virtual void finalize() = 0;
    virtual void set_boot_image(const Color &p_color, bool p_scale, bool p_use_filter) = 0;

    Rasterizer() {}
    virtual ~Rasterizer() {}
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;
};

#endif // VEXEL_RASTERIZER_H
