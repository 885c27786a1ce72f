#ifndef VEXEL_VISUAL_SERVER_SCENE_H
#define VEXEL_VISUAL_SERVER_SCENE_H

// VisualServerScene: the 3D half of the raster visual server. Owns every scenario (a 3D world),
// instance (one placement of a mesh, light, probe or other base in a scenario) and camera, and the
// rooms-and-portals records, each kind in a table of its own so that an RID of another kind
// resolves to nothing. The headless build draws nothing: the records are kept, bounds follow the
// transforms and the culling queries answer from them. Main thread only.

#include "core/math/camera_matrix.h"
#include "core/templates/list.h"
#include "core/templates/set.h"
#include "servers/rid_table.h"
#include "servers/visual/rasterizer.h"

class VisualServerScene {
public:
    struct Instance;

    struct Scenario : public RID_Data {
        RID self;
        VisualServer::ScenarioDebugMode debug = VisualServer::SCENARIO_DEBUG_DISABLED;
        RID environment;          // used when a camera has none
        RID fallback_environment; // used when neither the camera nor the scenario has one
        int reflection_atlas_size = 0;
        int reflection_atlas_subdiv = 0;
        bool rooms_active = false;
        int portal_depth_limit = 0;
        real_t roaming_expansion_margin = 0;
        Vector<Instance *> instances; // every instance whose scenario this is, unordered
    };

    struct Camera : public RID_Data {
        enum Type {
            PERSPECTIVE,
            ORTHOGONAL,
            FRUSTUM,
        };
        Type type = PERSPECTIVE;
        float fov = 70.0f; // degrees
        float znear = 0.05f;
        float zfar = 100.0f;
        float size = 1.0f;
        Vector2 offset;
        uint32_t visible_layers = 0xFFFFFFFF;
        bool vaspect = false;
        RID env;
        Transform transform;
        bool interpolated = true;
    };

    // The kind-specific part of an instance, present exactly while it has a base.
    struct InstanceBaseData {
        virtual ~InstanceBaseData() {}
    };
    // Meshes, multimeshes, immediate geometry and particles.
    struct InstanceGeometryData : public InstanceBaseData {
        bool lighting_dirty = true;
        bool can_cast_shadows = true;
        bool material_is_animated = true;
        bool reflection_dirty = true;
        bool gi_probes_dirty = true;
    };
    struct InstanceLightData : public InstanceBaseData {
        RID instance; // the scene renderer's light instance
        uint64_t last_version = 0;
        bool shadow_dirty = true;
        int previous_room_id_hint = -1;
    };
    struct InstanceReflectionProbeData : public InstanceBaseData {
        Instance *owner = nullptr;
        RID instance; // the scene renderer's reflection probe instance
        bool reflection_dirty = true;
        int render_step = -1; // -1: not rendering
        int previous_room_id_hint = -1;
    };
    struct InstanceGIProbeData : public InstanceBaseData {
        Instance *owner = nullptr;
        RID probe_instance;
        bool invalid = true;
        uint32_t base_version = 0;
    };
    struct InstanceLightmapCaptureData : public InstanceBaseData {
        Set<Instance *> users; // geometries that take their light from this capture
    };

    struct Instance : public RID_Data {
        RID self;
        VisualServer::InstanceType base_type = VisualServer::INSTANCE_NONE;
        RID base;
        RID skeleton;
        RID material_override;
        RID material_overlay;
        Transform transform;
        uint32_t layer_mask = 1;
        Vector<RID> materials; // per-surface overrides
        PoolVector<float> blend_values;
        VisualServer::ShadowCastingSetting cast_shadows = VisualServer::SHADOW_CASTING_SETTING_ON;
        bool visible = true;
        bool baked_light = false;
        bool redraw_if_visible = false;
        bool interpolated = true;
        bool exterior = false;
        int portal_mode = 0;  // 0 static, 1 dynamic, 2 roaming, 3 global, 4 ignore
        RID lightmap_capture; // the capture instance this geometry takes baked light from
        RID lightmap;
        int lightmap_slice = -1;
        Rect2 lightmap_uv_rect = Rect2(0, 0, 1, 1);
        Scenario *scenario = nullptr;
        AABB aabb;                   // local bounds, grown by extra_margin
        AABB transformed_aabb;       // world bounds
        AABB *custom_aabb = nullptr; // owned; set by instance_set_custom_aabb
        float extra_margin = 0.0f;
        ObjectID object_id = 0;
        float lod_begin = 0.0f;
        float lod_end = 0.0f;
        float lod_begin_hysteresis = 0.0f;
        float lod_end_hysteresis = 0.0f;
        RID lod_instance;
        InstanceBaseData *base_data = nullptr; // owned; its kind follows base_type

        ~Instance() override {
            if (custom_aabb) {
                memdelete(custom_aabb);
            }
            if (base_data) {
                memdelete(base_data);
            }
        }
    };

    // Rooms-and-portals records: kept so that their RIDs resolve, free and read back. Their
    // scenario is held by RID and resolved again on use, so freeing it leaves nothing dangling.
    struct Ghost : public RID_Data {
        RID scenario;
        ObjectID object_id = 0;
        AABB aabb;
    };
    struct Portal : public RID_Data {
        RID scenario;
        Vector<Vector3> points; // outline in world space
        real_t margin = 0;
        RID room_from;
        RID room_to;
        bool two_way = true;
        bool active = true;
    };
    struct RoomGroup : public RID_Data {
        RID scenario;
        ObjectID object_id = 0;
        Vector<RID> rooms;
    };
    struct OccluderInstance : public RID_Data {
        RID scenario;
        RID resource;
        Transform transform;
        bool active = true;
    };
    struct OccluderResource : public RID_Data {
        int type = 0; // 1 spheres, 2 polygons
        Vector<Plane> spheres;
        VisualServer::OccluderMeshData mesh;
    };
    struct Room : public RID_Data {
        RID scenario;
        ObjectID object_id = 0;
        Vector<RID> instances;
        Vector<ObjectID> ghosts;
        Vector<Plane> convex;
        AABB aabb;
        Vector<Vector3> verts;
        int32_t priority = 0;
    };

    RIDTable<Camera> camera_owner;
    RIDTable<Scenario> scenario_owner;
    RIDTable<Instance> instance_owner;
    RIDTable<Ghost> ghost_owner;
    RIDTable<Portal> portal_owner;
    RIDTable<RoomGroup> roomgroup_owner;
    RIDTable<OccluderInstance> occluder_instance_owner;
    RIDTable<OccluderResource> occluder_resource_owner;
    RIDTable<Room> room_owner;

    bool interpolation_enabled = false; // set_physics_interpolation_enabled
    bool use_occlusion_culling = false;
    bool use_bvh = true; // "rendering/quality/spatial_partitioning/use_bvh"

private:
    void _update_instance_aabb(Instance *p_instance);
    void _instance_leave_scenario(Instance *p_instance);
    // Drops the instance's base and what hangs on it (its kind-specific record, capture links).
    void _instance_clear_base(Instance *p_instance);
    void _instance_drop_lightmap_capture(Instance *p_instance);

public:
    RID camera_create();
    void camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far);
    void camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far);
    void camera_set_frustum(RID p_camera, float p_size, Vector2 p_offset, float p_z_near, float p_z_far);
    void camera_set_transform(RID p_camera, const Transform &p_transform);
    void camera_set_interpolated(RID p_camera, bool p_interpolated);
    void camera_reset_physics_interpolation(RID p_camera);
    void camera_set_cull_mask(RID p_camera, uint32_t p_layers);
    void camera_set_environment(RID p_camera, RID p_env);
    void camera_set_use_vertical_aspect(RID p_camera, bool p_enable);
    RID scenario_create();
    void scenario_set_debug(RID p_scenario, VisualServer::ScenarioDebugMode p_debug_mode);
    void scenario_set_environment(RID p_scenario, RID p_environment);
    void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv);
    void scenario_set_fallback_environment(RID p_scenario, RID p_environment);
    RID instance_create();
    void instance_set_base(RID p_instance, RID p_base);
    void instance_set_scenario(RID p_instance, RID p_scenario);
    void instance_set_layer_mask(RID p_instance, uint32_t p_mask);
    void instance_set_transform(RID p_instance, const Transform &p_transform);
    void instance_set_interpolated(RID p_instance, bool p_interpolated);
    void instance_reset_physics_interpolation(RID p_instance);
    void instance_attach_object_instance_id(RID p_instance, ObjectID p_id);
    void instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight);
    void instance_set_surface_material(RID p_instance, int p_surface, RID p_material);
    void instance_set_visible(RID p_instance, bool p_visible);
    void instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice,
                                   const Rect2 &p_lightmap_uv_rect);
    void instance_set_custom_aabb(RID p_instance, AABB p_aabb);
    void instance_attach_skeleton(RID p_instance, RID p_skeleton);
    void instance_set_exterior(RID p_instance, bool p_enabled);
    void instance_set_extra_visibility_margin(RID p_instance, real_t p_margin);
    void instance_set_portal_mode(RID p_instance, int p_mode);
    RID ghost_create();
    void ghost_set_scenario(RID p_ghost, RID p_scenario, ObjectID p_id, const AABB &p_aabb);
    void ghost_update(RID p_ghost, const AABB &p_aabb);
    RID portal_create();
    void portal_set_scenario(RID p_portal, RID p_scenario);
    void portal_set_geometry(RID p_portal, const Vector<Vector3> &p_points, real_t p_margin);
    void portal_link(RID p_portal, RID p_room_from, RID p_room_to, bool p_two_way);
    void portal_set_active(RID p_portal, bool p_active);
    RID roomgroup_create();
    void roomgroup_prepare(RID p_roomgroup, ObjectID p_roomgroup_object_id);
    void roomgroup_set_scenario(RID p_roomgroup, RID p_scenario);
    void roomgroup_add_room(RID p_roomgroup, RID p_room);
    RID occluder_instance_create();
    void occluder_instance_set_scenario(RID p_occluder_instance, RID p_scenario);
    void occluder_instance_link_resource(RID p_occluder_instance, RID p_occluder_resource);
    void occluder_instance_set_transform(RID p_occluder_instance, const Transform &p_xform);
    void occluder_instance_set_active(RID p_occluder_instance, bool p_active);
    RID occluder_resource_create();
    void occluder_resource_prepare(RID p_occluder_resource, int p_type);
    void occluder_resource_spheres_update(RID p_occluder_resource, const Vector<Plane> &p_spheres);
    void occluder_resource_mesh_update(RID p_occluder_resource, const VisualServer::OccluderMeshData &p_mesh_data);
    void set_use_occlusion_culling(bool p_enable);
    Geometry::MeshData occlusion_debug_polygons(RID p_scenario) const;
    RID room_create();
    void room_set_scenario(RID p_room, RID p_scenario);
    void room_add_instance(RID p_room, RID p_instance, const AABB &p_aabb, const Vector<Vector3> &p_object_pts);
    void room_add_ghost(RID p_room, ObjectID p_object_id, const AABB &p_aabb);
    void room_set_bound(RID p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex, const AABB &p_aabb,
                        const Vector<Vector3> &p_verts);
    void room_prepare(RID p_room, int32_t p_priority);
    void rooms_and_portals_clear(RID p_scenario);
    void rooms_unload(RID p_scenario, String p_reason);
    void rooms_finalize(RID p_scenario, bool p_generate_pvs, bool p_cull_using_pvs, bool p_use_secondary_pvs,
                        bool p_use_signals, String p_pvs_filename, bool p_use_simple_pvs, bool p_log_pvs_generation);
    void rooms_override_camera(RID p_scenario, bool p_override, const Vector3 &p_point, const Vector<Plane> *p_convex);
    void rooms_set_active(RID p_scenario, bool p_active);
    void rooms_set_params(RID p_scenario, int p_portal_depth_limit, real_t p_roaming_expansion_margin);
    void rooms_set_debug_feature(RID p_scenario, int p_feature, bool p_active);
    void rooms_update_gameplay_monitor(RID p_scenario, const Vector<Vector3> &p_camera_positions);
    bool rooms_is_loaded(RID p_scenario) const;
    Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const;
    Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) const;
    Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const;
    void instance_geometry_set_flag(RID p_instance, VisualServer::InstanceFlags p_flags, bool p_enabled);
    void instance_geometry_set_cast_shadows_setting(RID p_instance,
                                                    VisualServer::ShadowCastingSetting p_shadow_setting);
    void instance_geometry_set_material_override(RID p_instance, RID p_material);
    void instance_geometry_set_material_overlay(RID p_instance, RID p_material);
    void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin,
                                          float p_max_margin);
    void instance_geometry_set_as_instance_lod(RID p_instance, RID p_as_lod_of_instance);
    void set_physics_interpolation_enabled(bool p_enabled) { interpolation_enabled = p_enabled; }
    // The environment-only 3D pass of a viewport without a camera (the scenario's environment, else
    // its fallback).
    void render_empty_scene(RID p_scenario, RID p_shadow_atlas);
    // The frame's 3D step for one viewport; the headless renderer draws nothing.
    void render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
    // True when p_rid named a record of this component, now freed.
    bool free(RID p_rid);

    // Declares its spatial-partitioning settings.
    VisualServerScene();
    ~VisualServerScene();
    VisualServerScene(const VisualServerScene &) = delete;
    VisualServerScene &operator=(const VisualServerScene &) = delete;
};

#endif // VEXEL_VISUAL_SERVER_SCENE_H
