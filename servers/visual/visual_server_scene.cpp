#include "servers/visual/visual_server_scene.h"

// Sections: cameras; scenarios; instances; rooms, portals and occluders; culling queries;
// instance geometry settings; free; construction.

#include "core/config/project_settings.h"
#include "servers/visual/visual_server_globals.h"

// -- Cameras ----------------------------------------------------------------------------------------

RID VisualServerScene::camera_create() {
    return camera_owner.make(memnew(Camera));
}

void VisualServerScene::camera_set_perspective(RID p_camera, float p_fovy_degrees, float p_z_near, float p_z_far) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->type = Camera::PERSPECTIVE;
    camera->fov = p_fovy_degrees;
    camera->znear = p_z_near;
    camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->type = Camera::ORTHOGONAL;
    camera->size = p_size;
    camera->znear = p_z_near;
    camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_frustum(RID p_camera, float p_size, Vector2 p_offset, float p_z_near,
                                           float p_z_far) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->type = Camera::FRUSTUM;
    camera->size = p_size;
    camera->offset = p_offset;
    camera->znear = p_z_near;
    camera->zfar = p_z_far;
}

void VisualServerScene::camera_set_transform(RID p_camera, const Transform &p_transform) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->transform = p_transform.orthonormalized();
}

void VisualServerScene::camera_set_interpolated(RID p_camera, bool p_interpolated) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->interpolated = p_interpolated;
}

void VisualServerScene::camera_reset_physics_interpolation(RID p_camera) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
}

void VisualServerScene::camera_set_cull_mask(RID p_camera, uint32_t p_layers) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->visible_layers = p_layers;
}

void VisualServerScene::camera_set_environment(RID p_camera, RID p_env) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->env = p_env;
}

void VisualServerScene::camera_set_use_vertical_aspect(RID p_camera, bool p_enable) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->vaspect = p_enable;
}

// -- Scenarios --------------------------------------------------------------------------------------

RID VisualServerScene::scenario_create() {
    Scenario *scenario = memnew(Scenario);
    const RID rid = scenario_owner.make(scenario);
    scenario->self = rid;
    return rid;
}

void VisualServerScene::scenario_set_debug(RID p_scenario, VisualServer::ScenarioDebugMode p_debug_mode) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->debug = p_debug_mode;
}

void VisualServerScene::scenario_set_environment(RID p_scenario, RID p_environment) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->environment = p_environment;
}

void VisualServerScene::scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->reflection_atlas_size = p_size;
    scenario->reflection_atlas_subdiv = p_subdiv;
}

void VisualServerScene::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->fallback_environment = p_environment;
}

// -- Instances --------------------------------------------------------------------------------------

RID VisualServerScene::instance_create() {
    Instance *instance = memnew(Instance);
    const RID rid = instance_owner.make(instance);
    instance->self = rid;
    return rid;
}

void VisualServerScene::_update_instance_aabb(Instance *p_instance) {
    AABB new_aabb;
    if (p_instance->custom_aabb) {
        new_aabb = *p_instance->custom_aabb;
    } else if (p_instance->base_type == VisualServer::INSTANCE_MESH) {
        new_aabb = VisualComponents::storage->mesh_get_aabb(p_instance->base, p_instance->skeleton);
    }
    if (p_instance->extra_margin) {
        new_aabb.grow_by(p_instance->extra_margin);
    }
    p_instance->aabb = new_aabb;
    p_instance->transformed_aabb = p_instance->transform.xform(new_aabb);
}

void VisualServerScene::_instance_leave_scenario(Instance *p_instance) {
    if (!p_instance->scenario) {
        return;
    }
    p_instance->scenario->instances.erase(p_instance);
    p_instance->scenario = nullptr;
}

void VisualServerScene::_instance_drop_lightmap_capture(Instance *p_instance) {
    if (Instance *capture = instance_owner.get(p_instance->lightmap_capture)) {
        if (capture->base_type == VisualServer::INSTANCE_LIGHTMAP_CAPTURE) {
            static_cast<InstanceLightmapCaptureData *>(capture->base_data)->users.erase(p_instance);
        }
    }
    p_instance->lightmap_capture = RID();
}

void VisualServerScene::_instance_clear_base(Instance *p_instance) {
    if (p_instance->base_type == VisualServer::INSTANCE_LIGHTMAP_CAPTURE) {
        // Its users take their light from nothing now.
        InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(p_instance->base_data);
        for (Set<Instance *>::Element *e = capture->users.front(); e; e = e->next()) {
            e->get()->lightmap_capture = RID();
        }
    }
    if (p_instance->base_data) {
        memdelete(p_instance->base_data);
        p_instance->base_data = nullptr;
    }
    p_instance->base_type = VisualServer::INSTANCE_NONE;
    p_instance->base = RID();
    p_instance->materials.clear();
    p_instance->blend_values = PoolVector<float>();
}

void VisualServerScene::instance_set_base(RID p_instance, RID p_base) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    int base_type = VisualServer::INSTANCE_NONE;
    if (p_base.is_valid()) {
        base_type = VisualComponents::storage->get_base_type(p_base);
        ERR_FAIL_COND(base_type <= VisualServer::INSTANCE_NONE || base_type >= VisualServer::INSTANCE_MAX);
    }
    _instance_clear_base(instance);
    if (base_type != VisualServer::INSTANCE_NONE) {
        instance->base_type = VisualServer::InstanceType(base_type);
        instance->base = p_base;
        switch (instance->base_type) {
        case VisualServer::INSTANCE_LIGHT:
            instance->base_data = memnew(InstanceLightData);
            break;
        case VisualServer::INSTANCE_REFLECTION_PROBE: {
            InstanceReflectionProbeData *probe = memnew(InstanceReflectionProbeData);
            probe->owner = instance;
            instance->base_data = probe;
        } break;
        case VisualServer::INSTANCE_GI_PROBE: {
            InstanceGIProbeData *probe = memnew(InstanceGIProbeData);
            probe->owner = instance;
            instance->base_data = probe;
        } break;
        case VisualServer::INSTANCE_LIGHTMAP_CAPTURE:
            instance->base_data = memnew(InstanceLightmapCaptureData);
            break;
        default:
            instance->base_data = memnew(InstanceGeometryData);
            break;
        }
        if (base_type == VisualServer::INSTANCE_MESH) {
            ERR_FAIL_COND(instance->materials.resize(VisualComponents::storage->mesh_get_surface_count(p_base)) != OK);
            const int blend_shapes = VisualComponents::storage->mesh_get_blend_shape_count(p_base);
            if (blend_shapes > 0) {
                ERR_FAIL_COND(instance->blend_values.resize(blend_shapes) != OK);
                PoolVector<float>::Write w = instance->blend_values.write();
                for (int i = 0; i < blend_shapes; i++) {
                    w[i] = 0;
                }
            }
        }
    }
    _update_instance_aabb(instance);
}

void VisualServerScene::instance_set_scenario(RID p_instance, RID p_scenario) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    _instance_leave_scenario(instance);
    if (p_scenario.is_valid()) {
        Scenario *scenario = scenario_owner.get(p_scenario);
        ERR_FAIL_COND(!scenario);
        instance->scenario = scenario;
        scenario->instances.push_back(instance);
    }
}

void VisualServerScene::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->layer_mask = p_mask;
}

void VisualServerScene::instance_set_transform(RID p_instance, const Transform &p_transform) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->transform = p_transform;
    instance->transformed_aabb = p_transform.xform(instance->aabb);
}

void VisualServerScene::instance_set_interpolated(RID p_instance, bool p_interpolated) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->interpolated = p_interpolated;
}

void VisualServerScene::instance_reset_physics_interpolation(RID p_instance) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
}

void VisualServerScene::instance_attach_object_instance_id(RID p_instance, ObjectID p_id) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->object_id = p_id;
}

void VisualServerScene::instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    ERR_FAIL_INDEX(p_shape, instance->blend_values.size());
    instance->blend_values.write()[p_shape] = p_weight;
}

void VisualServerScene::instance_set_surface_material(RID p_instance, int p_surface, RID p_material) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    ERR_FAIL_INDEX(p_surface, instance->materials.size());
    instance->materials.write[p_surface] = p_material;
}

void VisualServerScene::instance_set_visible(RID p_instance, bool p_visible) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->visible = p_visible;
}

void VisualServerScene::instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap,
                                                  int p_lightmap_slice, const Rect2 &p_lightmap_uv_rect) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    Instance *capture = nullptr;
    if (p_lightmap_instance.is_valid()) {
        capture = instance_owner.get(p_lightmap_instance);
        ERR_FAIL_COND(!capture || capture->base_type != VisualServer::INSTANCE_LIGHTMAP_CAPTURE);
    }
    _instance_drop_lightmap_capture(instance);
    instance->lightmap = RID();
    instance->lightmap_slice = -1;
    instance->lightmap_uv_rect = Rect2(0, 0, 1, 1);
    instance->baked_light = false;
    if (capture) {
        static_cast<InstanceLightmapCaptureData *>(capture->base_data)->users.insert(instance);
        instance->lightmap_capture = p_lightmap_instance;
        instance->lightmap = p_lightmap;
        instance->lightmap_slice = p_lightmap_slice;
        instance->lightmap_uv_rect = p_lightmap_uv_rect;
        instance->baked_light = true;
    }
}

void VisualServerScene::instance_set_custom_aabb(RID p_instance, AABB p_aabb) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (p_aabb != AABB()) {
        if (!instance->custom_aabb) {
            instance->custom_aabb = memnew(AABB);
        }
        *instance->custom_aabb = p_aabb;
    } else if (instance->custom_aabb) {
        memdelete(instance->custom_aabb);
        instance->custom_aabb = nullptr;
    }
    _update_instance_aabb(instance);
}

void VisualServerScene::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->skeleton = p_skeleton;
}

void VisualServerScene::instance_set_exterior(RID p_instance, bool p_enabled) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->exterior = p_enabled;
}

void VisualServerScene::instance_set_extra_visibility_margin(RID p_instance, real_t p_margin) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->extra_margin = p_margin;
    _update_instance_aabb(instance);
}

void VisualServerScene::instance_set_portal_mode(RID p_instance, int p_mode) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->portal_mode == p_mode) {
        return;
    }
    instance->portal_mode = p_mode;
}

// -- Rooms, portals and occluders -------------------------------------------------------------------

RID VisualServerScene::ghost_create() {
    return ghost_owner.make(memnew(Ghost));
}

void VisualServerScene::ghost_set_scenario(RID p_ghost, RID p_scenario, ObjectID p_id, const AABB &p_aabb) {
    Ghost *ghost = ghost_owner.get(p_ghost);
    ERR_FAIL_COND(!ghost);
    ERR_FAIL_COND(p_scenario.is_valid() && !scenario_owner.owns(p_scenario));
    ghost->scenario = p_scenario;
    ghost->object_id = p_id;
    ghost->aabb = p_aabb;
}

void VisualServerScene::ghost_update(RID p_ghost, const AABB &p_aabb) {
    Ghost *ghost = ghost_owner.get(p_ghost);
    ERR_FAIL_COND(!ghost);
    ghost->aabb = p_aabb;
}

RID VisualServerScene::portal_create() {
    return portal_owner.make(memnew(Portal));
}

void VisualServerScene::portal_set_scenario(RID p_portal, RID p_scenario) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    ERR_FAIL_COND(p_scenario.is_valid() && !scenario_owner.owns(p_scenario));
    portal->scenario = p_scenario;
}

void VisualServerScene::portal_set_geometry(RID p_portal, const Vector<Vector3> &p_points, real_t p_margin) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    portal->points = p_points;
    portal->margin = p_margin;
}

void VisualServerScene::portal_link(RID p_portal, RID p_room_from, RID p_room_to, bool p_two_way) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    ERR_FAIL_COND(!room_owner.owns(p_room_from));
    ERR_FAIL_COND(!room_owner.owns(p_room_to));
    portal->room_from = p_room_from;
    portal->room_to = p_room_to;
    portal->two_way = p_two_way;
}

void VisualServerScene::portal_set_active(RID p_portal, bool p_active) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    portal->active = p_active;
}

RID VisualServerScene::roomgroup_create() {
    return roomgroup_owner.make(memnew(RoomGroup));
}

void VisualServerScene::roomgroup_prepare(RID p_roomgroup, ObjectID p_roomgroup_object_id) {
    RoomGroup *roomgroup = roomgroup_owner.get(p_roomgroup);
    ERR_FAIL_COND(!roomgroup);
    roomgroup->object_id = p_roomgroup_object_id;
}

void VisualServerScene::roomgroup_set_scenario(RID p_roomgroup, RID p_scenario) {
    RoomGroup *roomgroup = roomgroup_owner.get(p_roomgroup);
    ERR_FAIL_COND(!roomgroup);
    ERR_FAIL_COND(p_scenario.is_valid() && !scenario_owner.owns(p_scenario));
    roomgroup->scenario = p_scenario;
}

void VisualServerScene::roomgroup_add_room(RID p_roomgroup, RID p_room) {
    RoomGroup *roomgroup = roomgroup_owner.get(p_roomgroup);
    ERR_FAIL_COND(!roomgroup);
    ERR_FAIL_COND(!room_owner.owns(p_room));
    roomgroup->rooms.push_back(p_room);
}

RID VisualServerScene::occluder_instance_create() {
    return occluder_instance_owner.make(memnew(OccluderInstance));
}

void VisualServerScene::occluder_instance_set_scenario(RID p_occluder_instance, RID p_scenario) {
    OccluderInstance *occluder = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!occluder);
    ERR_FAIL_COND(p_scenario.is_valid() && !scenario_owner.owns(p_scenario));
    occluder->scenario = p_scenario;
}

void VisualServerScene::occluder_instance_link_resource(RID p_occluder_instance, RID p_occluder_resource) {
    OccluderInstance *occluder = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!occluder);
    ERR_FAIL_COND(!occluder_resource_owner.owns(p_occluder_resource));
    occluder->resource = p_occluder_resource;
}

void VisualServerScene::occluder_instance_set_transform(RID p_occluder_instance, const Transform &p_xform) {
    OccluderInstance *occluder = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!occluder);
    occluder->transform = p_xform;
}

void VisualServerScene::occluder_instance_set_active(RID p_occluder_instance, bool p_active) {
    OccluderInstance *occluder = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!occluder);
    occluder->active = p_active;
}

RID VisualServerScene::occluder_resource_create() {
    return occluder_resource_owner.make(memnew(OccluderResource));
}

void VisualServerScene::occluder_resource_prepare(RID p_occluder_resource, int p_type) {
    OccluderResource *resource = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!resource);
    resource->type = p_type;
}

void VisualServerScene::occluder_resource_spheres_update(RID p_occluder_resource, const Vector<Plane> &p_spheres) {
    OccluderResource *resource = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!resource);
    resource->spheres = p_spheres;
}

void VisualServerScene::occluder_resource_mesh_update(RID p_occluder_resource,
                                                     const VisualServer::OccluderMeshData &p_mesh_data) {
    OccluderResource *resource = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!resource);
    resource->mesh = p_mesh_data;
}

void VisualServerScene::set_use_occlusion_culling(bool p_enable) {
    use_occlusion_culling = p_enable;
}

Geometry::MeshData VisualServerScene::occlusion_debug_polygons(RID p_scenario) const {
    // No occluder is in use while nothing is drawn.
    (void)p_scenario;
    return Geometry::MeshData();
}

RID VisualServerScene::room_create() {
    return room_owner.make(memnew(Room));
}

void VisualServerScene::room_set_scenario(RID p_room, RID p_scenario) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(p_scenario.is_valid() && !scenario_owner.owns(p_scenario));
    room->scenario = p_scenario;
}

void VisualServerScene::room_add_instance(RID p_room, RID p_instance, const AABB &p_aabb,
                                          const Vector<Vector3> &p_object_pts) {
    (void)p_aabb;
    (void)p_object_pts;
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(!instance_owner.owns(p_instance));
    room->instances.push_back(p_instance);
}

void VisualServerScene::room_add_ghost(RID p_room, ObjectID p_object_id, const AABB &p_aabb) {
    (void)p_aabb;
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    room->ghosts.push_back(p_object_id);
}

void VisualServerScene::room_set_bound(RID p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex,
                                       const AABB &p_aabb, const Vector<Vector3> &p_verts) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    room->object_id = p_room_object_id;
    room->convex = p_convex;
    room->aabb = p_aabb;
    room->verts = p_verts;
}

void VisualServerScene::room_prepare(RID p_room, int32_t p_priority) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    room->priority = p_priority;
}

void VisualServerScene::rooms_and_portals_clear(RID p_scenario) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->rooms_active = false;
}

void VisualServerScene::rooms_unload(RID p_scenario, String p_reason) {
    (void)p_reason;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->rooms_active = false;
}

void VisualServerScene::rooms_finalize(RID p_scenario, bool p_generate_pvs, bool p_cull_using_pvs,
                                       bool p_use_secondary_pvs, bool p_use_signals, String p_pvs_filename,
                                       bool p_use_simple_pvs, bool p_log_pvs_generation) {
    (void)p_generate_pvs;
    (void)p_cull_using_pvs;
    (void)p_use_secondary_pvs;
    (void)p_use_signals;
    (void)p_pvs_filename;
    (void)p_use_simple_pvs;
    (void)p_log_pvs_generation;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
}

void VisualServerScene::rooms_override_camera(RID p_scenario, bool p_override, const Vector3 &p_point,
                                              const Vector<Plane> *p_convex) {
    (void)p_override;
    (void)p_point;
    (void)p_convex;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
}

void VisualServerScene::rooms_set_active(RID p_scenario, bool p_active) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->rooms_active = p_active;
}

void VisualServerScene::rooms_set_params(RID p_scenario, int p_portal_depth_limit, real_t p_roaming_expansion_margin) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_depth_limit = p_portal_depth_limit;
    scenario->roaming_expansion_margin = p_roaming_expansion_margin;
}

void VisualServerScene::rooms_set_debug_feature(RID p_scenario, int p_feature, bool p_active) {
    (void)p_feature;
    (void)p_active;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
}

void VisualServerScene::rooms_update_gameplay_monitor(RID p_scenario, const Vector<Vector3> &p_camera_positions) {
    (void)p_camera_positions;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
}

bool VisualServerScene::rooms_is_loaded(RID p_scenario) const {
    const Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, false);
    return false; // no room layout is converted in this build
}

// -- Culling queries --------------------------------------------------------------------------------

Vector<ObjectID> VisualServerScene::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) const {
    Vector<ObjectID> instances;
    const Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, instances);
    for (int i = 0; i < scenario->instances.size(); i++) {
        const Instance *instance = scenario->instances[i];
        if (instance->object_id && instance->transformed_aabb.intersects(p_aabb)) {
            instances.push_back(instance->object_id);
        }
    }
    return instances;
}

Vector<ObjectID> VisualServerScene::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to,
                                                       RID p_scenario) const {
    Vector<ObjectID> instances;
    const Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, instances);
    for (int i = 0; i < scenario->instances.size(); i++) {
        const Instance *instance = scenario->instances[i];
        if (instance->object_id && instance->transformed_aabb.intersects_segment(p_from, p_to)) {
            instances.push_back(instance->object_id);
        }
    }
    return instances;
}

Vector<ObjectID> VisualServerScene::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) const {
    Vector<ObjectID> instances;
    const Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, instances);
    for (int i = 0; i < scenario->instances.size(); i++) {
        const Instance *instance = scenario->instances[i];
        if (instance->object_id &&
            instance->transformed_aabb.intersects_convex(p_convex.ptr(), p_convex.size(), nullptr, 0)) {
            instances.push_back(instance->object_id);
        }
    }
    return instances;
}

// -- Instance geometry settings ---------------------------------------------------------------------

void VisualServerScene::instance_geometry_set_flag(RID p_instance, VisualServer::InstanceFlags p_flags,
                                                   bool p_enabled) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    switch (p_flags) {
    case VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT:
        instance->baked_light = p_enabled;
        break;
    case VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE:
        instance->redraw_if_visible = p_enabled;
        break;
    default:
        break;
    }
}

void VisualServerScene::instance_geometry_set_cast_shadows_setting(
    RID p_instance, VisualServer::ShadowCastingSetting p_shadow_setting) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->cast_shadows = p_shadow_setting;
}

void VisualServerScene::instance_geometry_set_material_override(RID p_instance, RID p_material) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->material_override = p_material;
}

void VisualServerScene::instance_geometry_set_material_overlay(RID p_instance, RID p_material) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->material_overlay = p_material;
}

void VisualServerScene::instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin,
                                                         float p_max_margin) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->lod_begin = p_min;
    instance->lod_end = p_max;
    instance->lod_begin_hysteresis = p_min_margin;
    instance->lod_end_hysteresis = p_max_margin;
}

void VisualServerScene::instance_geometry_set_as_instance_lod(RID p_instance, RID p_as_lod_of_instance) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->lod_instance = p_as_lod_of_instance;
}

// -- Drawing ----------------------------------------------------------------------------------------

void VisualServerScene::render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas) {
    // Nothing is drawn headless; the camera and scenario only have to exist.
    (void)p_viewport_size;
    (void)p_shadow_atlas;
    if (!camera_owner.owns(p_camera) || !scenario_owner.owns(p_scenario)) {
        return;
    }
}

void VisualServerScene::render_empty_scene(RID p_scenario, RID p_shadow_atlas) {
    const Scenario *scenario = scenario_owner.get(p_scenario);
    if (!scenario) {
        return;
    }
    const RID environment = scenario->environment.is_valid() ? scenario->environment : scenario->fallback_environment;
    VisualComponents::scene_renderer->render_empty_scene(Transform(), CameraMatrix(), true, environment, p_shadow_atlas,
                                                         RID());
}

// -- Free -------------------------------------------------------------------------------------------

bool VisualServerScene::free(RID p_rid) {
    if (p_rid.is_null()) {
        return false;
    }
    if (camera_owner.free(p_rid)) {
        return true;
    }
    if (Scenario *scenario = scenario_owner.get(p_rid)) {
        // Its instances stay, out of any scenario.
        while (scenario->instances.size()) {
            _instance_leave_scenario(scenario->instances[scenario->instances.size() - 1]);
        }
        scenario_owner.free(p_rid);
        return true;
    }
    if (Instance *instance = instance_owner.get(p_rid)) {
        _instance_drop_lightmap_capture(instance);
        _instance_clear_base(instance);
        _instance_leave_scenario(instance);
        instance_owner.free(p_rid);
        return true;
    }
    return ghost_owner.free(p_rid) || portal_owner.free(p_rid) || roomgroup_owner.free(p_rid) ||
           occluder_instance_owner.free(p_rid) || occluder_resource_owner.free(p_rid) || room_owner.free(p_rid);
}

// -- Construction -----------------------------------------------------------------------------------

VisualServerScene::VisualServerScene() {
    use_bvh = GLOBAL_DEF("rendering/quality/spatial_partitioning/use_bvh", true);
    GLOBAL_DEF("rendering/quality/spatial_partitioning/bvh_collision_margin", 0.1);
    ProjectSettings::get_singleton()->set_custom_property_info(
        "rendering/quality/spatial_partitioning/bvh_collision_margin",
        PropertyInfo(Variant::REAL, "rendering/quality/spatial_partitioning/bvh_collision_margin", PROPERTY_HINT_RANGE,
                     "0.0,2.0,0.01"));
}

VisualServerScene::~VisualServerScene() {}
