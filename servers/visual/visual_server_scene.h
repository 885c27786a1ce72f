#ifndef VEXEL_VISUAL_SERVER_SCENE_H
#define VEXEL_VISUAL_SERVER_SCENE_H

// VisualServerScene: the 3D half of the raster visual server. Owns every scenario (a 3D world),
// instance (one placement of a mesh, light, probe or other base in a scenario) and camera, and the
// rooms-and-portals records, each kind in a table of its own so that an RID of another kind
// resolves to nothing. The headless build draws nothing: the records are kept, and each scenario
// keeps its instances in a spatial index that the culling queries ask. Setters only mark an
// instance and queue it; flush_instance_updates recomputes bounds and materials and moves the
// index entries, once per frame and before every query. Main thread only.

#include <atomic>

#include "core/math/bvh_broad_phase.h"
#include "core/math/camera_matrix.h"
#include "core/math/octree_definition.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "core/templates/set.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "servers/rid_table.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/visual/portals/portal_renderer.h"
#include "servers/visual/portals/portal_resources.h"
#include "servers/visual/rasterizer.h"

class VisualServerScene {
public:
    struct Instance;

    // A scenario's spatial index. Ids are never 0; callbacks report overlaps that start and stop
    // between pairable instances and the others (see pair_instances).
    class SpatialPartitioningScene {
    public:
        typedef void *(*PairCallback)(void *p_self, uint32_t p_id_a, Instance *p_a, int p_subindex_a,
                                      uint32_t p_id_b, Instance *p_b, int p_subindex_b);
        typedef void (*UnpairCallback)(void *p_self, uint32_t p_id_a, Instance *p_a, int p_subindex_a,
                                       uint32_t p_id_b, Instance *p_b, int p_subindex_b, void *p_pair_data);

        virtual uint32_t create(Instance *p_instance, const AABB &p_aabb, int p_subindex, bool p_pairable,
                                uint32_t p_pairable_type, uint32_t p_pairable_mask) = 0;
        virtual void erase(uint32_t p_id) = 0;
        virtual void move(uint32_t p_id, const AABB &p_aabb) = 0;
        virtual void activate(uint32_t p_id, const AABB &p_aabb) { (void)p_id, (void)p_aabb; }
        virtual void deactivate(uint32_t p_id) { (void)p_id; }
        virtual void force_collision_check(uint32_t p_id) { (void)p_id; }
        virtual void update() {}
        virtual void update_collisions() {}
        virtual void set_pairable(Instance *p_instance, bool p_pairable, uint32_t p_pairable_type,
                                  uint32_t p_pairable_mask) = 0;
        virtual int cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array, int p_result_max,
                                uint32_t p_mask = 0xFFFFFFFF) = 0;
        virtual int cull_aabb(const AABB &p_aabb, Instance **p_result_array, int p_result_max,
                              int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) = 0;
        virtual int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Instance **p_result_array,
                                 int p_result_max, int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) = 0;
        virtual void set_pair_callback(PairCallback p_callback, void *p_userdata) = 0;
        virtual void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) = 0;
        virtual void set_node_expansion(real_t p_value) { (void)p_value; }
        virtual void set_pairing_expansion(real_t p_value) { (void)p_value; }
        virtual void set_balance(float p_balance) { (void)p_balance; }
        virtual ~SpatialPartitioningScene() {}
    };

    // Over the octree: exact bounds, pairs found at once, no activation (invisible instances stay
    // in and are filtered by the scene).
    class SpatialPartitioningScene_Octree : public SpatialPartitioningScene {
        Octree<Instance> octree;

    public:
        uint32_t create(Instance *p_instance, const AABB &p_aabb, int p_subindex, bool p_pairable,
                        uint32_t p_pairable_type, uint32_t p_pairable_mask) override;
        void erase(uint32_t p_id) override;
        void move(uint32_t p_id, const AABB &p_aabb) override;
        void set_pairable(Instance *p_instance, bool p_pairable, uint32_t p_pairable_type,
                          uint32_t p_pairable_mask) override;
        int cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array, int p_result_max,
                        uint32_t p_mask = 0xFFFFFFFF) override;
        int cull_aabb(const AABB &p_aabb, Instance **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
                      uint32_t p_mask = 0xFFFFFFFF) override;
        int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Instance **p_result_array, int p_result_max,
                         int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) override;
        void set_pair_callback(PairCallback p_callback, void *p_userdata) override;
        void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override;
        void set_balance(float p_balance) override;
        int get_balance() const { return octree.get_element_limit(); }
    };

    // Over the box tree: pairable instances in one tree, the others in the other; pairs are found
    // on the stored (margin-grown) boxes of queued items. An inactive (invisible) item keeps its id
    // but is in no tree: it is culled and paired with nothing.
    class SpatialPartitioningScene_BVH : public SpatialPartitioningScene {
        struct Item {
            Instance *instance = nullptr;
            uint32_t tree_id = 0; // the tree's id while active, else 0
            AABB aabb;
            int subindex = 0;
            bool pairable = false;
            bool used = false;
        };
        BVHBroadPhase<Instance, AABB> bvh;
        LocalVector<Item> items; // by partition id - 1
        LocalVector<uint32_t> free_items;
        LocalVector<Instance *> scratch;
        LocalVector<int> scratch_subindices;
        PairCallback pair_callback = nullptr;
        void *pair_userdata = nullptr;
        UnpairCallback unpair_callback = nullptr;
        void *unpair_userdata = nullptr;

        static void *_pair(Instance *p_a, int p_subindex_a, Instance *p_b, int p_subindex_b, void *p_pair_data,
                           void *p_self);
        static void _unpair(Instance *p_a, int p_subindex_a, Instance *p_b, int p_subindex_b, void *p_pair_data,
                            void *p_self);
        Item *_item(uint32_t p_id);
        void _reserve_scratch();
        void _insert(Item &p_item);
        // Copies the hits of the last tree query that pass the mask, at most p_result_max.
        int _filter(int p_found, Instance **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask);

    public:
        uint32_t create(Instance *p_instance, const AABB &p_aabb, int p_subindex, bool p_pairable,
                        uint32_t p_pairable_type, uint32_t p_pairable_mask) override;
        void erase(uint32_t p_id) override;
        void move(uint32_t p_id, const AABB &p_aabb) override;
        void activate(uint32_t p_id, const AABB &p_aabb) override;
        void deactivate(uint32_t p_id) override;
        void force_collision_check(uint32_t p_id) override;
        void update() override;
        void update_collisions() override;
        void set_pairable(Instance *p_instance, bool p_pairable, uint32_t p_pairable_type,
                          uint32_t p_pairable_mask) override;
        int cull_convex(const Vector<Plane> &p_convex, Instance **p_result_array, int p_result_max,
                        uint32_t p_mask = 0xFFFFFFFF) override;
        int cull_aabb(const AABB &p_aabb, Instance **p_result_array, int p_result_max, int *p_subindex_array = nullptr,
                      uint32_t p_mask = 0xFFFFFFFF) override;
        int cull_segment(const Vector3 &p_from, const Vector3 &p_to, Instance **p_result_array, int p_result_max,
                         int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF) override;
        void set_pair_callback(PairCallback p_callback, void *p_userdata) override;
        void set_unpair_callback(UnpairCallback p_callback, void *p_userdata) override;
        void set_node_expansion(real_t p_value) override;
        void set_pairing_expansion(real_t p_value) override;
        void set_thread_safe(bool p_enabled) { bvh.thread_safe = p_enabled; }
        float get_node_expansion() const { return bvh.tree.leaf_margin; }
        float get_pairing_expansion() const { return bvh.tree.pairing_margin; }
        float get_shrink_threshold() const { return bvh.tree.shrink_threshold; }
        bool is_active(uint32_t p_id) const { return p_id && p_id <= items.size() && items[p_id - 1].tree_id; }
        int get_pair_count() const { return bvh.get_pair_count(); }
        ~SpatialPartitioningScene_BVH() override;
    };

    struct Scenario : public RID_Data {
        RID self;
        VisualServer::ScenarioDebugMode debug = VisualServer::SCENARIO_DEBUG_DISABLED;
        RID environment;          // used when a camera has none
        RID fallback_environment; // used when neither the camera nor the scenario has one
        PortalRenderer portal_renderer; // the rooms, portals and objects in rooms
        RID reflection_atlas;                    // the renderer's; empty headless
        RID reflection_probe_shadow_atlas;       // the renderer's, for probes that render shadows
        SpatialPartitioningScene *sps = nullptr; // owned
        List<Instance *> directional_lights;
        SelfList<Instance>::List instances; // every instance whose scenario this is

        int instance_count() const {
            int n = 0;
            for (const SelfList<Instance> *e = instances.first(); e; e = e->next()) {
                n++;
            }
            return n;
        }
        ~Scenario() override {
            if (sps) {
                memdelete(sps);
            }
        }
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
        Transform transform; // the current physics tick's while interpolated
        bool interpolated = true;
        int32_t previous_room_id_hint = -1; // the room of the last cull through rooms
        // Physics interpolation: the previous tick's transform and how to blend from it.
        Transform previous_transform;
        bool on_interpolate_transform_list = false;
        int interpolation_method = 0; // a BasisInterpolationMethod value
    };

    // The kind-specific part of an instance, present exactly while it has a base.
    struct InstanceBaseData {
        virtual ~InstanceBaseData() {}
    };
    // Meshes, multimeshes, immediate geometry and particles.
    struct InstanceGeometryData : public InstanceBaseData {
        List<Instance *> lighting; // paired lights
        List<Instance *> reflection_probes;
        List<Instance *> gi_probes;
        List<Instance *> lightmap_captures;
        bool lighting_dirty = true;
        bool can_cast_shadows = true;
        bool material_is_animated = true;
        bool reflection_dirty = true;
        bool gi_probes_dirty = true;
    };
    // A geometry paired with a light or probe, with its element in the geometry's own list.
    struct GeometryPair {
        Instance *geometry = nullptr;
        List<Instance *>::Element *back = nullptr;
    };
    struct InstanceLightData : public InstanceBaseData {
        RID instance; // the scene renderer's light instance
        List<Instance *>::Element *directional_link = nullptr;
        List<GeometryPair> geometries;
        uint64_t last_version = 0;
        bool shadow_dirty = true;
        int previous_room_id_hint = -1;
    };
    struct InstanceReflectionProbeData : public InstanceBaseData {
        Instance *owner = nullptr;
        SelfList<InstanceReflectionProbeData> update_list; // in reflection_probe_render_list while due
        List<GeometryPair> geometries;
        RID instance; // the scene renderer's reflection probe instance
        bool reflection_dirty = true;
        int render_step = -1; // -1: not rendering
        int previous_room_id_hint = -1;
        InstanceReflectionProbeData() : update_list(this) {}
    };
    // A GI probe's dynamic lighting, set up from the voxel octree its storage holds. The bake worker
    // owns everything below `light_cache` while updating_stage is GI_STAGE_LIGHTING.
    struct InstanceGIProbeData : public InstanceBaseData {
        enum Stage : int {
            GI_STAGE_CHECK,    // the frame thread looks for light changes
            GI_STAGE_LIGHTING, // queued for, or under, the bake worker
            GI_STAGE_UPLOAD,   // lit; the frame thread hands the volumes to the storage
        };
        // A light as the last check saw it, in the probe's cell space.
        struct CachedLight {
            int type = 0;
            Transform transform;
            Color color;
            float energy = 0;
            float radius = 0;
            float attenuation = 0;
            float spot_angle = 0;
            float spot_attenuation = 0;
            bool visible = false;
            // Exact equality: a NaN never matches, so such a light is relit every time.
            bool operator==(const CachedLight &p_other) const;
            bool operator!=(const CachedLight &p_other) const { return !(*this == p_other); }
        };
        struct LocalData {
            uint16_t pos[3];    // the cell's position at its own level
            uint16_t energy[3]; // 1/1024 units per channel, wrapping
        };

        Instance *owner = nullptr;
        List<GeometryPair> geometries;
        Set<Instance *> lights;
        RID probe_instance;
        bool invalid = true;
        bool refused = false; // the storage's data at base_version failed the checks; not read again
        uint32_t base_version = 0;
        SelfList<InstanceGIProbeData> update_element; // in gi_probe_update_list while listed

        Map<RID, CachedLight> light_cache;
        Map<RID, CachedLight> light_cache_changes;
        PoolVector<int> light_data;
        PoolVector<LocalData> local_data;          // one per cell of light_data
        Vector<Vector<uint32_t>> level_cell_lists; // per level, each cell after its descendants
        RID probe_data;                            // the storage's volumes; none before set-up
        bool enabled = false;
        int bake_dynamic_range = 0; // 0 (or less): the bake writes no volume
        int compression = 0;
        Vector<PoolVector<uint8_t>> mipmaps_3d; // RGBA8, level 0 the finest
        std::atomic<int> updating_stage{GI_STAGE_CHECK};
        float propagate = 0;
        int grid_size[3] = {0, 0, 0};
        Transform light_to_cell_xform;

        InstanceGIProbeData() : update_element(this) {}
        ~InstanceGIProbeData() override;
    };
    struct InstanceLightmapCaptureData : public InstanceBaseData {
        Set<Instance *> users; // geometries that take their light from this capture
        List<GeometryPair> geometries;
    };

    struct Instance : public RasterizerScene::InstanceBase {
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
        // Physics interpolation: the transforms of the current and the previous tick (transform is
        // what is drawn, their blend while on the interpolate list) and their checksums.
        bool on_interpolate_list = false;
        bool on_interpolate_transform_list = false;
        int interpolation_method = 0; // a BasisInterpolationMethod value
        Transform current_transform;
        Transform previous_transform;
        float current_checksum = 0.0f;
        float previous_checksum = 0.0f;
        bool mirror = false;
        bool exterior = false;
        int portal_mode = 0;  // 0 static, 1 dynamic, 2 roaming, 3 global, 4 ignore
        // 0: none; VSPortalTypes::STATIC_HANDLE: placed in a room; else the moving entry's handle.
        uint32_t occlusion_handle = 0;
        RID lightmap_capture; // the capture instance this geometry takes baked light from
        RID lightmap;
        int lightmap_slice = -1;
        Rect2 lightmap_uv_rect = Rect2(0, 0, 1, 1);
        // Light from the paired captures along 12 cone directions; empty without captures (or with
        // a lightmap of its own). Entry 0's alpha is 0 inside an interior capture, else 1.
        Vector<Color> lightmap_capture_data;
        Scenario *scenario = nullptr;
        AABB aabb;                   // local bounds, grown by extra_margin
        AABB transformed_aabb;       // world bounds
        AABB *custom_aabb = nullptr; // owned; set by instance_set_custom_aabb
        float extra_margin = 0.0f;
        ObjectID object_id = 0;
        uint32_t partition_id = 0; // 0: not in the scenario's index
        uint32_t pairable_mask = 0;
        uint32_t pairable_type = 0;
        uint64_t version = 1;
        bool update_aabb = false;
        bool update_materials = false;
        SelfList<Instance> update_link;
        SelfList<Instance> scenario_link;
        float lod_begin = 0.0f;
        float lod_end = 0.0f;
        float lod_begin_hysteresis = 0.0f;
        float lod_end_hysteresis = 0.0f;
        RID lod_instance;
        InstanceBaseData *base_data = nullptr; // owned; its kind follows base_type
        // Written by each camera preparation for the instances it keeps.
        float depth = 0.0f;           // from the camera, for sorting
        int depth_layer = 0;          // 0..15: depth in sixteenths of the far distance
        uint64_t last_render_pass = 0; // the preparation that last kept it; 0: not drawn
        // The renderer's records of the lights and probes that touch this geometry.
        Vector<RID> light_instances;
        Vector<RID> reflection_probe_instances;
        Vector<RID> gi_probe_instances;

        // The index's pair filter: one side's type bit in the other side's mask.
        bool collides_with_layers(const Instance *p_other) const {
            return (pairable_type & p_other->pairable_mask) || (p_other->pairable_type & pairable_mask);
        }

        // The storage's calls: the base or the skeleton is being freed, or the base changed.
        void notify_base_removed() override;
        void notify_base_changed(bool p_aabb, bool p_materials) override;
        void notify_skeleton_removed() override;

        Instance() : update_link(this), scenario_link(this) {}
        ~Instance() override {
            if (custom_aabb) {
                memdelete(custom_aabb);
            }
            if (base_data) {
                memdelete(base_data);
            }
        }
    };

    // Rooms-and-portals records: each names its entry in its scenario's portal renderer by
    // handle (pool slot + 1; 0 while in no scenario). Freeing a scenario detaches them.
    struct Ghost : public RID_Data {
        Scenario *scenario = nullptr;
        ObjectID object_id = 0; // the low 32 bits of the owner's id
        uint32_t handle = 0;    // the roaming ghost
        AABB aabb;
    };
    struct Portal : public RID_Data {
        Scenario *scenario = nullptr;
        uint32_t handle = 0;
    };
    struct RoomGroup : public RID_Data {
        Scenario *scenario = nullptr;
        uint32_t handle = 0;
    };
    // An occluder placed in a scenario: its record in the scenario's renderer by handle (0 while
    // in no scenario). Freeing a scenario detaches it.
    struct OccluderInstance : public RID_Data {
        Scenario *scenario = nullptr;
        uint32_t handle = 0;
        RID resource;
        Transform transform;
        bool active = true;
    };
    // A shape in the scene's PortalResources by handle; the last data sent is kept for reading
    // back.
    struct OccluderResource : public RID_Data {
        uint32_t handle = 0;
        int type = 0; // 1 spheres, 2 polygons
        Vector<Plane> spheres;
        VisualServer::OccluderMeshData mesh;
    };
    struct Room : public RID_Data {
        Scenario *scenario = nullptr;
        uint32_t handle = 0;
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
    VisualServerCallbacks *callbacks = nullptr; // where the gameplay monitors queue; not owned
    PortalResources portal_resources;           // every occluder shape, once
    bool use_occlusion_culling = true; // set_use_occlusion_culling, for every scenario
    LocalVector<Plane> occlusion_planes; // the occlusion pass's copy of the view planes, kept between culls

    // Physics interpolation lists. The transform lists hold what moved during the present tick
    // (curr) and the tick before (prev); they swap at every tick step and keep their capacity.
    struct InterpolationData {
        LocalVector<Instance *> interpolate_list; // blended at every drawn frame
        LocalVector<Instance *> transform_update_lists[2];
        LocalVector<Instance *> *transform_update_list_curr = &transform_update_lists[0];
        LocalVector<Instance *> *transform_update_list_prev = &transform_update_lists[1];
        LocalVector<Instance *> teleport_list; // previous catches up with current at the next frame
        LocalVector<Camera *> camera_transform_update_lists[2];
        LocalVector<Camera *> *camera_transform_update_list_curr = &camera_transform_update_lists[0];
        LocalVector<Camera *> *camera_transform_update_list_prev = &camera_transform_update_lists[1];
        LocalVector<Camera *> camera_teleport_list;
    } interpolation;

    SelfList<Instance>::List instance_update_list;
    SelfList<InstanceGIProbeData>::List gi_probe_update_list; // GI probes seen by a camera

    // GI probe lighting hand-off: the frame thread appends under gi_bake_mutex and posts the
    // semaphore; the worker takes one entry per post.
    Mutex gi_bake_mutex;
    List<Instance *> gi_bake_queue;
    Semaphore gi_bake_semaphore;
    Thread gi_bake_thread;
    std::atomic<bool> gi_bake_thread_exit{false};

    // -- One camera's preparation, consumed by the render that follows it -------------------------
    static constexpr int MAX_INSTANCE_CULL = 65536;
    static constexpr int MAX_LIGHTS_CULLED = 4096;
    static constexpr int MAX_REFLECTION_PROBES_CULLED = 4096;
    // Steps an "always" reflection probe may take within one frame: six faces and post-processing
    // need far fewer; the bound keeps a renderer that never reports done from holding the frame.
    static constexpr int REFLECTION_PROBE_MAX_STEPS = 1024;
    uint64_t render_pass = 1; // preparations so far, plus one
    Instance *instance_cull_result[MAX_INSTANCE_CULL];
    int instance_cull_count = 0;
    Instance *instance_shadow_cull_result[MAX_INSTANCE_CULL]; // one shadow pass's casters
    Instance *light_cull_result[MAX_LIGHTS_CULLED];           // visible lights that touch geometry
    RID light_instance_cull_result[MAX_LIGHTS_CULLED];        // theirs, then the directional lights'
    int light_cull_count = 0;
    int directional_light_count = 0;
    RID reflection_probe_instance_cull_result[MAX_REFLECTION_PROBES_CULLED];
    int reflection_probe_cull_count = 0;
    // The shadowed directional lights of one preparation; never more than MAX_LIGHTS_CULLED.
    LocalVector<Instance *> directional_shadow_casters;
    SelfList<InstanceReflectionProbeData>::List reflection_probe_render_list; // cube maps to draw

private:
    // An instance as the storage keeps it among the users of a resource.
    static void *_record(Instance *p_instance) { return static_cast<RasterizerScene::InstanceBase *>(p_instance); }
    static void *_instance_pair(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int);
    static void _instance_unpair(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int,
                                 void *p_pair_data);
    void _instance_queue_update(Instance *p_instance, bool p_update_aabb, bool p_update_materials = false);
    void _update_instance(Instance *p_instance);
    void _update_instance_material(Instance *p_instance);
    void _update_instance_aabb(Instance *p_instance);
    void _instance_leave_scenario(Instance *p_instance);
    // Drops the instance's base and what hangs on it (its kind-specific record, capture links).
    void _instance_clear_base(Instance *p_instance);
    void _instance_drop_lightmap_capture(Instance *p_instance);
    // The instance's entry in its scenario's portal renderer, by its portal mode.
    void _instance_create_occlusion_rep(Instance *p_instance);
    void _instance_destroy_occlusion_rep(Instance *p_instance);
    static bool _read_instance(const RID_Data *p_instance, PortalRenderer::InstanceView &r_view);
    // The visible instances of the scenario from p_transform (cameras, spot and cube shadow faces,
    // probe faces): through the rooms while the scenario's portal renderer is active, loaded and
    // holds the viewpoint (the trace culls with the occluders itself); else the spatial index, and
    // then the occluders hide what lies behind them (instances in the global portal mode
    // excepted). p_previous_room_id_hint is the caller's, written back; at most 65536 results.
    int _cull_convex_from_point(Scenario *p_scenario, const Transform &p_transform, const CameraMatrix &p_projection,
                                const Vector<Plane> &p_convex, Instance **r_result, int p_result_max,
                                int32_t &r_previous_room_id_hint, uint32_t p_mask);
    // Culls, filters and sorts for one camera; the lists stay in the members above.
    void _prepare_scene(const Transform &p_camera_transform, const CameraMatrix &p_projection, bool p_orthogonal,
                        uint32_t p_visible_layers, Scenario *p_scenario, RID p_shadow_atlas, RID p_reflection_probe,
                        int32_t &r_previous_room_id_hint);
    void _render_scene(const Transform &p_transform, const CameraMatrix &p_projection, int p_eye, bool p_orthogonal,
                       RID p_force_environment, Scenario *p_scenario, RID p_shadow_atlas, RID p_reflection_probe,
                       int p_reflection_probe_pass);
    void _refresh_geometry_caches(Instance *p_instance);
    // How much of the screen a positional light covers, for the shadow atlas.
    static float _light_coverage(const Instance *p_light, const Transform &p_camera_transform,
                                 const CameraMatrix &p_projection, bool p_orthogonal);
    // Culls and hands over every shadow pass of one light; true when a caster's material is animated.
    bool _light_instance_update_shadow(Instance *p_instance, const Transform &p_camera_transform,
                                       const CameraMatrix &p_projection, bool p_orthogonal, RID p_shadow_atlas,
                                       Scenario *p_scenario);
    // Keeps the visible shadow casters of instance_shadow_cull_result, with their depth from the plane.
    bool _filter_shadow_casters(int &r_count, const Plane &p_near_plane);

    // Takes the instance (camera) out of every interpolation list.
    void _interpolation_forget_instance(Instance *p_instance);
    void _interpolation_forget_camera(Camera *p_camera);


public:
    // The storage is about to free p_base: the instances that show it lose their base.
    // GI probes: set-up from the storage's octree, the light check of each frame, and the bake that
    // the worker runs (relight, average up the levels, write the volumes).
    static void _gi_bake_thread_function(void *p_self);
    void _gi_probe_bake_thread();
    void _gi_probe_wait_idle(InstanceGIProbeData *p_probe);
    bool _gi_probe_lights_changed(Instance *p_instance);
    void _gi_probe_hand_off(Instance *p_instance);
    static float _axis_step(const Vector3 &p_direction);
    static uint32_t _find_gi_leaf(const uint32_t *p_cells, int p_x, int p_y, int p_z, int p_levels);
    static void _apply_gi_light(const int *p_header, const uint32_t *p_cells, InstanceGIProbeData::LocalData *p_local,
                                const uint32_t *p_leaves, int p_leaf_count,
                                const InstanceGIProbeData::CachedLight &p_light, int p_sign);
    static void _propagate_gi_energy(uint32_t p_cell, int p_level, const uint32_t *p_cells, const int *p_header,
                                     InstanceGIProbeData::LocalData *p_local, float p_propagate);
    // The colours a geometry takes from its paired lightmap captures (one cone trace per direction
    // through each capture's octree, scaled by its energy).
    void _update_instance_lightmap_captures(Instance *p_instance);
    static Color _light_capture_voxel_cone_trace(const RasterizerStorage::LightmapCaptureOctree *p_octree,
                                                 int p_node_count, const Vector3 &p_pos, const Vector3 &p_dir,
                                                 float p_aperture, int p_cell_subdiv);
    static Color _light_capture_sample_octree(const RasterizerStorage::LightmapCaptureOctree *p_octree,
                                              int p_node_count, const Vector3 &p_pos, const Vector3 &p_dir,
                                              float p_level, int p_cell_subdiv);
    // The frame's probe pass, after the viewports: sets listed GI probes up, checks their lights,
    // hands changed ones to the bake worker and uploads what it has lit.
    void step_probes();
    // One step of a reflection probe's render: steps 0 to 5 draw the cube faces, later ones (and
    // negative ones) post-process. True when the probe is finished or cannot be rendered.
    bool _render_reflection_probe_step(Instance *p_instance, int p_step);
    // Builds the probe's dynamic lighting from its storage data. Data that fails the checks (levels
    // 1 to 16, power-of-two grid within the levels, counts within the array, every child after its
    // parent and inside the cells, every cell inside the grid, each reached once) sets up nothing.
    void _setup_gi_probe(Instance *p_instance);
    // The bake the worker runs: removes changed lights, adds new ones, averages, writes the volumes.
    void _relight_gi_probe(InstanceGIProbeData *p_probe);
    // Brings every queued instance up to date (bounds, materials, index entries).
    void flush_instance_updates();
    void _flush_instance_update(Instance *p_instance);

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
    void callbacks_register(VisualServerCallbacks *p_callbacks);
    // The object ids of the instances a camera of the scenario sees (after the queued updates).
    Vector<ObjectID> camera_cull(RID p_camera, RID p_scenario, real_t p_aspect);
    // At most 1024 ids each, after the queued updates; the ray runs from p_from along p_to × 10000.
    Vector<ObjectID> instances_cull_aabb(const AABB &p_aabb, RID p_scenario);
    Vector<ObjectID> instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario);
    Vector<ObjectID> instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario);
    void instance_geometry_set_flag(RID p_instance, VisualServer::InstanceFlags p_flags, bool p_enabled);
    void instance_geometry_set_cast_shadows_setting(RID p_instance,
                                                    VisualServer::ShadowCastingSetting p_shadow_setting);
    void instance_geometry_set_material_override(RID p_instance, RID p_material);
    void instance_geometry_set_material_overlay(RID p_instance, RID p_material);
    void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin,
                                          float p_max_margin);
    void instance_geometry_set_as_instance_lod(RID p_instance, RID p_as_lod_of_instance);
    void set_physics_interpolation_enabled(bool p_enabled) { interpolation_enabled = p_enabled; }
    bool is_physics_interpolation_enabled() const { return interpolation_enabled; }
    // Start of a physics tick: what moved in the last tick becomes the previous state, what rests
    // settles at its last transform.
    void interpolation_tick();
    // End of an idle frame: teleports apply; when the frame will be drawn, moving instances are
    // blended by the engine's physics interpolation fraction.
    void interpolation_frame(bool p_will_draw);
    // The transform a camera is drawn through: its interpolated one while interpolation is on.
    Transform camera_get_render_transform(const Camera *p_camera) const;
    // The sum the interpolated transform setter compares first (see its use).
    static float transform_checksum(const Transform &p_transform);
    // The environment-only 3D pass of a viewport without a camera (the scenario's environment, else
    // its fallback).
    void render_empty_scene(RID p_scenario, RID p_shadow_atlas);
    // The frame's 3D step for one viewport; the headless renderer draws nothing.
    void render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
    // Through one eye of an AR/VR interface, which gives the projection and the eye's transform
    // (the camera's own type and transform are not used). The left eye prepares for both eyes with
    // one frustum around them; the right eye then renders what the left one prepared.
    void render_camera(const Ref<ARVRInterface> &p_interface, ARVRInterface::Eyes p_eye, RID p_camera,
                       RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas);
    // True when p_rid named a record of this component, now freed.
    bool free(RID p_rid);

    // Declares its spatial-partitioning settings.
    VisualServerScene();
    ~VisualServerScene();
    VisualServerScene(const VisualServerScene &) = delete;
    VisualServerScene &operator=(const VisualServerScene &) = delete;
};

#endif // VEXEL_VISUAL_SERVER_SCENE_H
