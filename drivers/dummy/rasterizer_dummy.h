#ifndef VEXEL_RASTERIZER_DUMMY_H
#define VEXEL_RASTERIZER_DUMMY_H

// The headless back end: draws nothing. Its storage keeps real records for textures, meshes,
// multimeshes, skeletons and lightmap captures, so that resources built on them read back what was stored; every other
// operation answers a neutral value (an empty RID, 0, false, an empty text). Frames begin and end
// without output.
//
// Meshes, multimeshes and lightmap captures keep the instances that show them, skeletons the
// instances that use them: freeing the record first tells each of them (the instance lets go).
//
// Records are told apart by kind: an RID of another kind, of another owner or already freed
// resolves to nothing, which the operation reports ("!t", "!m", "!capture") before returning its
// fallback. No array is copied: vertex, index and blend-shape data stay shared with the caller.
//
// The headless OS makes it the back end before the visual server is built:
//     RasterizerDummy::make_current();

#include "core/image.h"
#include "core/templates/hash_map.h"
#include "core/templates/set.h"
#include "servers/rid_table.h"
#include "servers/visual/rasterizer.h"

class RasterizerStorageDummy : public RasterizerStorage {
public:
    // The scene's instance records (RasterizerScene::InstanceBase) that use a record.
    typedef Set<void *> Users;
    struct DummyTexture : public RID_Data {
        int width = 0; // as last allocated; 0 before
        int height = 0;
        uint32_t flags = 0;
        int format = 0;
        String path;
        int layer_count = 1; // six faces for a cube map, the depth of a layered texture
        // The image kept per layer. A layer read before it is written gets a blank image of its
        // own, made then (so memory follows use) and kept, so each read answers the same object.
        mutable Vector<Ref<Image>> layers;
    };
    struct DummySurface {
        uint32_t format = 0;
        int primitive = 0;
        PoolVector<uint8_t> array;
        int vertex_count = 0;
        PoolVector<uint8_t> index_array;
        int index_count = 0;
        AABB aabb;
        Vector<PoolVector<uint8_t>> blend_shapes;
        Vector<AABB> bone_aabbs;
    };
    struct DummyMesh : public RID_Data {
        Vector<DummySurface> surfaces;
        int blend_shape_count = 0;
        int blend_shape_mode = 0; // BLEND_SHAPE_MODE_NORMALIZED
        PoolVector<float> blend_shape_values;
        Users users;
    };
    // Instances are kept sparse: only those set since the last allocation have a record, the
    // others read as new (identity transform, white, zero custom data), so a stored count of any
    // size costs nothing until its instances are set. Colours of the 8-bit formats are kept as
    // their bytes give them back.
    struct DummyInstance {
        Transform transform;
        Transform2D transform_2d;
        Color color = Color(1, 1, 1, 1);
        Color custom_data = Color(0, 0, 0, 0);
    };
    struct DummyMultiMesh : public RID_Data {
        int transform_format = 0; // VisualServer::MultimeshTransformFormat
        int color_format = 0;
        int custom_data_format = 0;
        int instance_count = 0;
        HashMap<int, DummyInstance> instances; // by index, below instance_count
        RID mesh;
        int visible_instances = -1;
        Users users; // the scene's instances with this base
        DummyInstance *write(int p_index);
        DummyInstance read(int p_index) const;
    };
    // A skeleton keeps its bone transforms, so skinned meshes and skin references read back what
    // was set.
    struct DummySkeleton : public RID_Data {
        Vector<Transform> bones; // identity after each allocation
        Vector<Transform2D> bones_2d; // as many as bones; written only when allocated as 2D
        Transform2D global_transform_2d;
        bool is_2d = false;
        Users users;
    };
    struct LightmapCapture : public RID_Data {
        PoolVector<LightmapCaptureOctree> octree; // always empty here
        AABB bounds;
        int cell_subdiv = 1;
        float energy = 1.0f;
        Users users;
    };

private:
    RIDTable<DummyTexture> texture_owner;
    RIDTable<DummyMesh> mesh_owner;
    RIDTable<LightmapCapture> lightmap_capture_data_owner;
    RIDTable<DummyMultiMesh> multimesh_owner;
    RIDTable<DummySkeleton> skeleton_owner;

    // The users of the base record p_rid (a mesh, multimesh or lightmap capture); null for others.
    Users *_base_users(RID p_rid);

public:
    virtual RID texture_create() override;
    virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format, int p_type,
                                  uint32_t p_flags) override;
    // Each layer keeps a copy of the image handed in (its mipmaps included), answered as the same
    // object until the layer is written again. A layer outside the allocation is refused.
    virtual void texture_set_data(RID p_texture, const Ref<Image> &p_image, int p_layer) override;
    virtual Ref<Image> texture_get_data(RID p_texture, int p_layer) const override;
    virtual void texture_set_flags(RID p_texture, uint32_t p_flags) override;
    virtual uint32_t texture_get_flags(RID p_texture) const override;
    virtual int texture_get_format(RID p_texture) const override;
    // The stored size is not reported here: 0, as a device without textures would answer.
    virtual int texture_get_type(RID p_texture) const override { return (void)p_texture, 0; }
    virtual uint32_t texture_get_width(RID p_texture) const override { return (void)p_texture, 0; }
    virtual uint32_t texture_get_height(RID p_texture) const override { return (void)p_texture, 0; }
    virtual uint32_t texture_get_depth(RID p_texture) const override { return (void)p_texture, 0; }
    virtual void texture_set_path(RID p_texture, const String &p_path) override;
    virtual String texture_get_path(RID p_texture) const override;

    virtual RID sky_create() override { return RID(); }
    virtual RID shader_create() override { return RID(); }
    virtual void shader_set_code(RID p_shader, const String &p_code) override { (void)p_shader, (void)p_code; }
    virtual String shader_get_code(RID p_shader) const override { return (void)p_shader, String(); }
    virtual RID material_create() override { return RID(); }
    virtual void material_set_shader(RID p_material, RID p_shader) override { (void)p_material, (void)p_shader; }
    virtual RID material_get_shader(RID p_material) const override { return (void)p_material, RID(); }
    virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override {
        (void)p_material, (void)p_param, (void)p_value;
    }
    virtual Variant material_get_param(RID p_material, const StringName &p_param) const override {
        return (void)p_material, (void)p_param, Variant();
    }

    virtual RID mesh_create() override;
    virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive, const PoolVector<uint8_t> &p_array,
                                  int p_vertex_count, const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                  const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                  const Vector<AABB> &p_bone_aabbs) override;
    virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) override;
    virtual int mesh_get_blend_shape_count(RID p_mesh) const override;
    virtual void mesh_set_blend_shape_mode(RID p_mesh, int p_mode) override;
    virtual int mesh_get_blend_shape_mode(RID p_mesh) const override;
    virtual void mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) override;
    virtual PoolVector<float> mesh_get_blend_shape_values(RID p_mesh) const override;
    virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override;
    virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override;
    virtual PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const override;
    virtual PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const override;
    virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const override;
    virtual int mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const override;
    virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const override;
    virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const override;
    virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const override;
    virtual void mesh_remove_surface(RID p_mesh, int p_index) override;
    virtual int mesh_get_surface_count(RID p_mesh) const override;
    // Bounds are not derived or kept: the custom bounds read as empty, and clearing keeps the surfaces.
    virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override { (void)p_mesh, (void)p_aabb; }
    virtual AABB mesh_get_custom_aabb(RID p_mesh) const override { return (void)p_mesh, AABB(); }
    // Drops every surface, as a real back end does; the blend shape settings stay.
    virtual void mesh_clear(RID p_mesh) override;

    virtual RID _multimesh_create() override;
    // Every instance starts with the identity transform, white colour and zero custom data.
    virtual void _multimesh_allocate(RID p_multimesh, int p_instances, VisualServer::MultimeshTransformFormat p_transform,
                                    VisualServer::MultimeshColorFormat p_color,
                                    VisualServer::MultimeshCustomDataFormat p_data) override;
    virtual int _multimesh_get_instance_count(RID p_multimesh) const override;
    virtual void _multimesh_set_mesh(RID p_multimesh, RID p_mesh) override;
    virtual void _multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform) override;
    virtual void _multimesh_instance_set_transform_2d(RID p_multimesh, int p_index,
                                                     const Transform2D &p_transform) override;
    virtual void _multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color) override;
    virtual void _multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_color) override;
    virtual RID _multimesh_get_mesh(RID p_multimesh) const override;
    // The mesh's bounds under every instance's transform (3D only); empty without a mesh.
    virtual AABB _multimesh_get_aabb(RID p_multimesh) const override;
    virtual Transform _multimesh_instance_get_transform(RID p_multimesh, int p_index) const override;
    virtual Transform2D _multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const override;
    virtual Color _multimesh_instance_get_color(RID p_multimesh, int p_index) const override;
    virtual Color _multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const override;
    // The array must hold exactly one instance stride per instance; one of another size is refused.
    virtual void _multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array) override;
    virtual void _multimesh_set_visible_instances(RID p_multimesh, int p_visible) override;
    virtual int _multimesh_get_visible_instances(RID p_multimesh) const override;

    virtual RID skeleton_create() override;
    virtual void skeleton_allocate(RID p_skeleton, int p_bones, bool p_2d_skeleton) override;
    virtual int skeleton_get_bone_count(RID p_skeleton) const override;
    virtual void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override;
    virtual Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const override;
    // The 2D bone forms refuse a skeleton allocated for 3D.
    virtual void skeleton_bone_set_transform_2d(RID p_skeleton, int p_bone, const Transform2D &p_transform) override;
    virtual Transform2D skeleton_bone_get_transform_2d(RID p_skeleton, int p_bone) const override;
    virtual void skeleton_set_global_transform_2d(RID p_skeleton, const Transform2D &p_transform) override;
    Transform2D skeleton_get_global_transform_2d(RID p_skeleton) const;

    // Lights keep no record: every light is an empty RID of type omni.
    virtual RID light_create(int p_type) override { return (void)p_type, RID(); }
    virtual int light_get_type(RID p_light) const override { return (void)p_light, 1; }

    virtual RID lightmap_capture_create() override;
    virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) override {
        (void)p_capture, (void)p_energy;
    }
    virtual float lightmap_capture_get_energy(RID p_capture) const override { return (void)p_capture, 0.0f; }
    virtual PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const override;
    virtual const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p_capture) const override;

    // A resource of no kind kept here is not tracked.
    virtual void instance_add_dependency(RID p_base, void *p_instance) override;
    virtual void instance_remove_dependency(RID p_base, void *p_instance) override;
    virtual void instance_add_skeleton(RID p_skeleton, void *p_instance) override;
    virtual void instance_remove_skeleton(RID p_skeleton, void *p_instance) override;
    // The users counted for tests: instances of a base, or of a skeleton.
    int get_dependency_count(RID p_rid);

    virtual int get_base_type(RID p_rid) const override;
    virtual bool free(RID p_rid) override;
};

class RasterizerCanvasDummy : public RasterizerCanvas {};

class RasterizerSceneDummy : public RasterizerScene {
public:
    // Offered last by the visual server: whatever reaches it is taken as handled.
    virtual bool free(RID p_rid) override {
        (void)p_rid;
        return true;
    }
};

class RasterizerDummy : public Rasterizer {
    RasterizerCanvasDummy canvas;
    RasterizerStorageDummy storage;
    RasterizerSceneDummy scene;

public:
    virtual RasterizerStorage *get_storage() override { return &storage; }
    virtual RasterizerCanvas *get_canvas() override { return &canvas; }
    virtual RasterizerScene *get_scene() override { return &scene; }

    virtual void start_up() override {}
    virtual void frame_begin(double p_frame_step) override { (void)p_frame_step; }
    virtual void frame_end(bool p_swap_buffers) override { (void)p_swap_buffers; }
    virtual void shut_down() override {}
    virtual void set_boot_image(const Color &p_color, bool p_scale, bool p_use_filter) override {
        (void)p_color, (void)p_scale, (void)p_use_filter;
    }

    static Rasterizer *_create_current();
    // Makes this back end the one the next visual server creates.
    static void make_current() { Rasterizer::set_create_func(_create_current); }
};

#endif // VEXEL_RASTERIZER_DUMMY_H
