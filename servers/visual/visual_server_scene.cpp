/*
 * Keeps the server-side records of the 3D scene behind RIDs and turns them into lists for the
 * renderer. Many instance setters store a value and queue the instance; flush_instance_updates
 * then refreshes its box and materials and moves it in the scenario's spatial index, whose pair
 * callbacks link geometry to lights, probes and captures. Drawing culls into shared arrays,
 * updates shadows and renders from the same arrays, so a prepare must be followed by its own
 * render. GI probes are lit on a worker thread, and an atomic stage tells which thread may touch a
 * probe.
 */
#include "servers/visual/visual_server_scene.h"

// Sections: cameras; scenarios; spatial indexes; instances; rooms, portals and occluders; culling
// queries; instance geometry settings; lightmap-capture colours; GI probes; free; construction.

#include <cmath>
#include <cstring>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/math/transform_interpolator.h"
#include "core/os/os.h"
#include "servers/arvr_server.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"

// -- Cameras ----------------------------------------------------------------------------------------

RID VisualServerScene::camera_create() {
    return camera_owner.make(memnew(Camera));
}

// The three projection setters share one record. Each writes the type and the fields its own
// projection uses and leaves the rest alone, so a field of view set here is still there after a
// spell as an orthogonal camera. Nothing is computed until a camera is drawn or culled.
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

// Stores the newest transform. With interpolation on, it also enters the camera in this tick's
// list, from which interpolation_tick later copies the transform into previous_transform;
// camera_get_render_transform blends between the two.
void VisualServerScene::camera_set_transform(RID p_camera, const Transform &p_transform) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    // Scale is dropped here, so code that reads the camera's basis axes as unit vectors, such as
    // the near plane in _light_coverage, gets unit length from a stored camera transform.
    camera->transform = p_transform.orthonormalized();
    if (!interpolation_enabled || !camera->interpolated) {
        return;
    }
    // The flag keeps the camera in the list once, however many times it is moved within a tick.
    // interpolation_tick clears it, and also reads it to tell cameras that moved again from those
    // that came to rest.
    if (!camera->on_interpolate_transform_list) {
        interpolation.camera_transform_update_list_curr->push_back(camera);
        camera->on_interpolate_transform_list = true;
    }
    // Picked on each set, because it depends on both ends of the blend: the basis at the last tick
    // and the one just stored. The choice is reused for each frame until the next set.
    camera->interpolation_method =
        find_basis_interpolation_method(camera->previous_transform.basis, camera->transform.basis);
}

void VisualServerScene::camera_set_interpolated(RID p_camera, bool p_interpolated) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->interpolated = p_interpolated;
}

// Queues a jump without blending. The copy from transform to previous_transform is made in
// interpolation_frame, so a transform set after this call but before that frame is still taken as
// the place to jump to.
void VisualServerScene::camera_reset_physics_interpolation(RID p_camera) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    if (interpolation_enabled && camera->interpolated) {
        interpolation.camera_teleport_list.push_back(camera);
    }
}

// A bit mask, matched with a bitwise AND against an instance's layer_mask: one shared bit is
// enough to be seen, and a mask of 0 hides all instances from this camera.
void VisualServerScene::camera_set_cull_mask(RID p_camera, uint32_t p_layers) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    camera->visible_layers = p_layers;
}

// Takes precedence over the scenario's environment when valid. An invalid RID gives the choice
// back to the scenario, as _render_scene tests the camera's environment first.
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
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Falls back to the given default both when there is no settings object and when the key is
    // absent, so a scenario can be created without any project settings loaded.
    const auto setting = [settings](const char *p_name, const Variant &p_default) {
        return settings && settings->has_setting(p_name) ? settings->get_setting_named(p_name) : p_default;
    };
    if (bool(setting("rendering/quality/spatial_partitioning/use_bvh", true))) {
        // Locking and the pairing margin are set while the tree is still empty, before any
        // instance can be entered or paired.
        SpatialPartitioningScene_BVH *bvh = memnew(SpatialPartitioningScene_BVH);
        bvh->set_thread_safe(bool(setting("rendering/threads/thread_safe_bvh", false)));
        bvh->set_pairing_expansion(real_t(setting("rendering/quality/spatial_partitioning/bvh_collision_margin", 0.1)));
        scenario->sps = bvh;
    } else {
        scenario->sps = memnew(SpatialPartitioningScene_Octree);
    }
    const RID rid = scenario_owner.make(scenario);
    // The record keeps its own RID, so code that holds just the pointer can name the scenario.
    scenario->self = rid;
    scenario->sps->set_balance(float(setting("rendering/quality/spatial_partitioning/render_tree_balance", 0.0)));
    // The callbacks are static functions, so the scene passes itself as user data and gets it back
    // as p_self. They must be in place before the first instance enters, since pairs reported
    // without them would leave no links between geometry and lights.
    scenario->sps->set_pair_callback(_instance_pair, this);
    scenario->sps->set_unpair_callback(_instance_unpair, this);
    scenario->portal_renderer.set_logging(bool(setting("rendering/portals/debug/logging", true)));
    // Hands over whatever is registered now, possibly null. A later callbacks_register walks the
    // existing scenarios and replaces this pointer in each.
    scenario->portal_renderer.set_callbacks(callbacks);
    scenario->portal_renderer.set_instance_reader(_read_instance);
    // Occluder shapes live in one store that belongs to the scene. Each scenario's portal renderer
    // points to that same store, so occluder instances in several scenarios can use one resource.
    scenario->portal_renderer.set_resources(&portal_resources);
    OcclusionCuller &culler = scenario->portal_renderer.get_occlusion_culler();
    culler.set_max_active_spheres(int(setting("rendering/misc/occlusion_culling/max_active_spheres", 8)));
    culler.set_max_active_polygons(int(setting("rendering/misc/occlusion_culling/max_active_polygons", 8)));
    RasterizerScene *renderer = VisualComponents::scene_renderer;
    // A shadow atlas apart from those of the viewports. _render_reflection_probe_step passes it
    // when a probe of this scenario renders shadows. Both atlases made here are released by free()
    // along with the scenario.
    scenario->reflection_probe_shadow_atlas = renderer->shadow_atlas_create();
    renderer->shadow_atlas_set_size(scenario->reflection_probe_shadow_atlas, 1024);
    renderer->shadow_atlas_set_quadrant_subdivision(scenario->reflection_probe_shadow_atlas, 0, 4);
    renderer->shadow_atlas_set_quadrant_subdivision(scenario->reflection_probe_shadow_atlas, 1, 4);
    renderer->shadow_atlas_set_quadrant_subdivision(scenario->reflection_probe_shadow_atlas, 2, 4);
    renderer->shadow_atlas_set_quadrant_subdivision(scenario->reflection_probe_shadow_atlas, 3, 8);
    scenario->reflection_atlas = renderer->reflection_atlas_create();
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

// Forwards to the renderer at once. The atlas was created with the scenario, so its RID exists for
// as long as the scenario does.
void VisualServerScene::scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    RasterizerScene *renderer = VisualComponents::scene_renderer;
    renderer->reflection_atlas_set_size(scenario->reflection_atlas, p_size);
    renderer->reflection_atlas_set_subdivision(scenario->reflection_atlas, p_subdiv);
}

void VisualServerScene::scenario_set_fallback_environment(RID p_scenario, RID p_environment) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->fallback_environment = p_environment;
}

// -- Spatial indexes --------------------------------------------------------------------------------

uint32_t VisualServerScene::SpatialPartitioningScene_Octree::create(Instance *p_instance, const AABB &p_aabb,
                                                                    int p_subindex, bool p_pairable,
                                                                    uint32_t p_pairable_type,
                                                                    uint32_t p_pairable_mask) {
    return octree.create(p_instance, p_aabb, p_subindex, p_pairable, p_pairable_type, p_pairable_mask);
}

void VisualServerScene::SpatialPartitioningScene_Octree::erase(uint32_t p_id) {
    octree.erase(p_id);
}

void VisualServerScene::SpatialPartitioningScene_Octree::move(uint32_t p_id, const AABB &p_aabb) {
    octree.move(p_id, p_aabb);
}

// The shared interface names the entry by its instance, while the octree wants the handle, so it
// is read from partition_id. The instance must have been entered before.
void VisualServerScene::SpatialPartitioningScene_Octree::set_pairable(Instance *p_instance, bool p_pairable,
                                                                      uint32_t p_pairable_type,
                                                                      uint32_t p_pairable_mask) {
    octree.set_pairable(p_instance->partition_id, p_pairable, p_pairable_type, p_pairable_mask);
}

int VisualServerScene::SpatialPartitioningScene_Octree::cull_convex(const Vector<Plane> &p_convex,
                                                                    Instance **p_result_array, int p_result_max,
                                                                    uint32_t p_mask) {
    return octree.cull_convex(p_convex, p_result_array, p_result_max, p_mask);
}

int VisualServerScene::SpatialPartitioningScene_Octree::cull_aabb(const AABB &p_aabb, Instance **p_result_array,
                                                                  int p_result_max, int *p_subindex_array,
                                                                  uint32_t p_mask) {
    return octree.cull_aabb(p_aabb, p_result_array, p_result_max, p_subindex_array, p_mask);
}

int VisualServerScene::SpatialPartitioningScene_Octree::cull_segment(const Vector3 &p_from, const Vector3 &p_to,
                                                                     Instance **p_result_array, int p_result_max,
                                                                     int *p_subindex_array, uint32_t p_mask) {
    return octree.cull_segment(p_from, p_to, p_result_array, p_result_max, p_subindex_array, p_mask);
}

void VisualServerScene::SpatialPartitioningScene_Octree::set_pair_callback(PairCallback p_callback,
                                                                           void *p_userdata) {
    octree.set_pair_callback(p_callback, p_userdata);
}

void VisualServerScene::SpatialPartitioningScene_Octree::set_unpair_callback(UnpairCallback p_callback,
                                                                             void *p_userdata) {
    octree.set_unpair_callback(p_callback, p_userdata);
}

// Maps a balance of 0 to 1 onto an element limit through the fourth power, so that small settings
// stay small. For example 0.5 becomes 0.25, then 0.0625, and gives a limit of 506, while 1 gives
// 8096. Values outside the range take the limit of the nearer end.
void VisualServerScene::SpatialPartitioningScene_Octree::set_balance(float p_balance) {
    int balance;
    if (p_balance < 0.0f) {
        balance = 0;
    } else if (p_balance > 1.0f) {
        balance = 8096;
    } else {
        float b = p_balance * p_balance;
        b = b * b;
        balance = (int)(b * 8096.0f);
    }
    octree.set_element_limit(balance);
}

// The tree reports pairs by object; the scene's callbacks take the handles too.
void *VisualServerScene::SpatialPartitioningScene_BVH::_pair(Instance *p_a, int p_subindex_a, Instance *p_b,
                                                             int p_subindex_b, void *p_pair_data, void *p_self) {
    (void)p_pair_data;
    SpatialPartitioningScene_BVH *self = static_cast<SpatialPartitioningScene_BVH *>(p_self);
    // A null result is stored as the pair's data. The scene's unpair callback reads null as "never
    // paired" and returns at once.
    if (!self->pair_callback) {
        return nullptr;
    }
    // The callback takes zero-based slot numbers, while partition_id is the slot plus one. An
    // instance with id 1 is therefore reported as 0.
    return self->pair_callback(self->pair_userdata, p_a->partition_id - 1, p_a, p_subindex_a, p_b->partition_id - 1,
                               p_b, p_subindex_b);
}

void VisualServerScene::SpatialPartitioningScene_BVH::_unpair(Instance *p_a, int p_subindex_a, Instance *p_b,
                                                              int p_subindex_b, void *p_pair_data, void *p_self) {
    SpatialPartitioningScene_BVH *self = static_cast<SpatialPartitioningScene_BVH *>(p_self);
    if (self->unpair_callback) {
        // Passes back the pointer that _pair returned for the same two objects, which is how the
        // scene finds its link record without a search.
        self->unpair_callback(self->unpair_userdata, p_a->partition_id - 1, p_a, p_subindex_a, p_b->partition_id - 1,
                              p_b, p_subindex_b, p_pair_data);
    }
}

VisualServerScene::SpatialPartitioningScene_BVH::Item *
VisualServerScene::SpatialPartitioningScene_BVH::_item(uint32_t p_id) {
    // Ids are the slot plus one, which leaves 0 free to mean "not in the index". With three slots
    // the valid ids are 1 to 3. An erased slot fails the used test until it is handed out again,
    // so a stale id gives null rather than a blank item.
    if (p_id == 0 || p_id > items.size() || !items[p_id - 1].used) {
        return nullptr;
    }
    return &items[p_id - 1];
}

void VisualServerScene::SpatialPartitioningScene_BVH::_insert(Item &p_item) {
    // Pairable items go in the tree that pairs with both; the rest only meet pairable ones.
    p_item.tree_id = bvh.create(p_item.instance, p_item.subindex, p_item.aabb, !p_item.pairable);
}

// Takes a slot, fills it and returns its id. The pairing words are stored in the instance itself,
// before the insertion, because the filters in this class read them from there.
uint32_t VisualServerScene::SpatialPartitioningScene_BVH::create(Instance *p_instance, const AABB &p_aabb,
                                                                 int p_subindex, bool p_pairable,
                                                                 uint32_t p_pairable_type, uint32_t p_pairable_mask) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    ERR_FAIL_NULL_V(p_instance, 0);
    p_instance->pairable_mask = p_pairable_mask;
    p_instance->pairable_type = p_pairable_type;
    uint32_t index;
    if (free_items.size()) {
        // The slot freed last is reused first. Ids are therefore not unique over time: an id kept
        // after erase can later name another instance.
        index = free_items[free_items.size() - 1];
        free_items.resize(free_items.size() - 1);
    } else {
        ERR_FAIL_COND_V(items.size() >= 0x7FFFFFFF, 0);
        index = items.size();
        items.push_back(Item());
    }
    // Taken after the push above, since growing the vector may move its storage and would leave an
    // earlier reference dangling.
    Item &item = items[index];
    item = Item();
    item.instance = p_instance;
    item.aabb = p_aabb;
    item.subindex = p_subindex;
    item.pairable = p_pairable;
    item.used = true;
    // A hidden instance gets a slot and an id but no place in the tree: tree_id stays 0, so it is
    // neither culled nor paired until activate() inserts it.
    if (p_instance->visible) {
        _insert(item);
    }
    return index + 1;
}

void VisualServerScene::SpatialPartitioningScene_BVH::erase(uint32_t p_id) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    Item *item = _item(p_id);
    ERR_FAIL_COND_MSG(!item, "Spatial index entry is not in use (already erased?).");
    // Copied out first, because resetting the item on the next line wipes it. The slot is already
    // blank and on the free list when the tree entry is removed.
    const uint32_t tree_id = item->tree_id;
    *item = Item();
    free_items.push_back(p_id - 1);
    if (tree_id) {
        bvh.remove(tree_id);
    }
}

// Stores the box in the slot in every case but moves a tree entry just when there is one. A hidden
// instance can thus be moved freely without coming back into the tree.
void VisualServerScene::SpatialPartitioningScene_BVH::move(uint32_t p_id, const AABB &p_aabb) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    Item *item = _item(p_id);
    ERR_FAIL_NULL(item);
    item->aabb = p_aabb;
    if (item->tree_id) {
        bvh.move(item->tree_id, p_aabb);
    }
}

// Puts an instance that was out of the tree back in with the given box. An item that still has a
// tree entry is not inserted a second time, so repeated calls do not create duplicates.
void VisualServerScene::SpatialPartitioningScene_BVH::activate(uint32_t p_id, const AABB &p_aabb) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    Item *item = _item(p_id);
    ERR_FAIL_NULL(item);
    item->aabb = p_aabb;
    if (!item->tree_id) {
        _insert(*item);
    }
}

// Takes the instance out of the tree but keeps its slot, so partition_id stays valid and
// activate() can bring the same id back.
void VisualServerScene::SpatialPartitioningScene_BVH::deactivate(uint32_t p_id) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    Item *item = _item(p_id);
    ERR_FAIL_NULL(item);
    const uint32_t tree_id = item->tree_id;
    // Cleared before the removal, so that the slot already counts as being out of the tree while
    // the unpair callbacks run.
    item->tree_id = 0;
    if (tree_id) {
        bvh.remove(tree_id); // reports the unpairs
    }
}

// Looks for the item's pairs again without it having moved. Used when a geometry instance is shown
// again. A hidden item has no tree entry and is left alone.
void VisualServerScene::SpatialPartitioningScene_BVH::force_collision_check(uint32_t p_id) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    Item *item = _item(p_id);
    ERR_FAIL_NULL(item);
    if (item->tree_id) {
        bvh.recheck_pairs(item->tree_id);
    }
}

void VisualServerScene::SpatialPartitioningScene_BVH::update() {
    bvh.update();
}

void VisualServerScene::SpatialPartitioningScene_BVH::update_collisions() {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    bvh.find_pairs(false);
}

// Changes what the instance may pair with. For an item outside the tree the words are merely
// stored, and _insert uses the pairable flag when the item returns.
void VisualServerScene::SpatialPartitioningScene_BVH::set_pairable(Instance *p_instance, bool p_pairable,
                                                                   uint32_t p_pairable_type,
                                                                   uint32_t p_pairable_mask) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    ERR_FAIL_NULL(p_instance);
    Item *item = _item(p_instance->partition_id);
    ERR_FAIL_NULL(item);
    // The filter reads the words during the check below.
    p_instance->pairable_mask = p_pairable_mask;
    p_instance->pairable_type = p_pairable_type;
    item->pairable = p_pairable;
    if (item->tree_id) {
        // The tree's flag is the reverse of the scene's: what is not pairable is static. The pairs
        // are checked again right after, since both the flag and the mask decide which partners
        // still fit.
        bvh.set_static(item->tree_id, !p_pairable);
        bvh.recheck_pairs(item->tree_id);
    }
}

// Copies the raw hits from the scratch arrays to the caller, dropping those whose type bit is not
// in the mask. With five hits, of which two are lights, and a light mask, the result is 2. The cap
// counts accepted hits and not inspected ones.
int VisualServerScene::SpatialPartitioningScene_BVH::_filter(int p_found, Instance **p_result_array,
                                                             int p_result_max, int *p_subindex_array,
                                                             uint32_t p_mask) {
    int count = 0;
    for (int i = 0; i < p_found && count < p_result_max; i++) {
        Instance *instance = scratch[i];
        if (!(instance->pairable_type & p_mask)) {
            continue;
        }
        p_result_array[count] = instance;
        if (p_subindex_array) {
            p_subindex_array[count] = scratch_subindices[i];
        }
        count++;
    }
    return count;
}

int VisualServerScene::SpatialPartitioningScene_BVH::cull_aabb(const AABB &p_aabb, Instance **p_result_array,
                                                               int p_result_max, int *p_subindex_array,
                                                               uint32_t p_mask) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    // An empty mask can match nothing and a cap below 1 leaves no room, so the tree is not walked
    // at all.
    if (p_result_max <= 0 || !p_mask) {
        return 0;
    }
    // Must come before the query, as the scratch pointers are passed to the tree straight
    // afterwards and a later resize could move them.
    _reserve_scratch();
    const int found = bvh.cull_box(p_aabb, scratch.ptr(), scratch.size(), scratch_subindices.ptr());
    return _filter(found, p_result_array, p_result_max, p_subindex_array, p_mask);
}

int VisualServerScene::SpatialPartitioningScene_BVH::cull_segment(const Vector3 &p_from, const Vector3 &p_to,
                                                                  Instance **p_result_array, int p_result_max,
                                                                  int *p_subindex_array, uint32_t p_mask) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    if (p_result_max <= 0 || !p_mask) {
        return 0;
    }
    _reserve_scratch();
    const int found = bvh.cull_segment(p_from, p_to, scratch.ptr(), scratch.size(), scratch_subindices.ptr());
    return _filter(found, p_result_array, p_result_max, p_subindex_array, p_mask);
}

int VisualServerScene::SpatialPartitioningScene_BVH::cull_convex(const Vector<Plane> &p_convex,
                                                                 Instance **p_result_array, int p_result_max,
                                                                 uint32_t p_mask) {
    if (p_result_max <= 0 || !p_mask || p_convex.size() == 0) {
        return 0;
    }
    // The tree tests boxes against the corners of the convex as well as its planes, so the corners
    // are worked out first. Planes that enclose no volume give no corners, and the query then
    // finds nothing.
    const Vector<Vector3> points = Geometry::convex_points_from_planes(p_convex.ptr(), p_convex.size(), 1e-5f);
    if (points.size() == 0) {
        return 0;
    }
    // The mask is tested inside the tree here, so no scratch copy is needed and p_result_max
    // counts just the accepted instances. pairable_type holds a single bit, 1 shifted by the base
    // type.
    return bvh.cull_convex(p_convex.ptr(), p_convex.size(), points.ptr(), points.size(), p_result_array,
                           p_result_max, nullptr,
                           [p_mask](const Instance *p_instance) { return (p_instance->pairable_type & p_mask) != 0; });
}

void VisualServerScene::SpatialPartitioningScene_BVH::_reserve_scratch() {
    // Room for every item, so that the mask sees all hits before the caller's cap applies.
    const uint32_t needed = MAX(items.size(), 1u);
    // The buffers grow and are not shrunk, so repeated queries do not allocate once the index has
    // reached its size.
    if (scratch.size() < needed) {
        scratch.resize(needed);
        scratch_subindices.resize(needed);
    }
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_pair_callback(PairCallback p_callback, void *p_userdata) {
    pair_callback = p_callback;
    pair_userdata = p_userdata;
    // The tree gets the static adapter and this object as user data, while the scene's own
    // function and data stay in the members that _pair reads. Without a callback the tree is given
    // none either.
    bvh.pair_callback = p_callback ? &_pair : nullptr;
    bvh.pair_userdata = this;
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_unpair_callback(UnpairCallback p_callback,
                                                                          void *p_userdata) {
    unpair_callback = p_callback;
    unpair_userdata = p_userdata;
    bvh.unpair_callback = p_callback ? &_unpair : nullptr;
    bvh.unpair_userdata = this;
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_node_expansion(real_t p_value) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    // A negative or NaN value fails this test and leaves the old margin in force.
    if (p_value >= 0) {
        bvh.tree.leaf_margin = p_value;
    }
}

void VisualServerScene::SpatialPartitioningScene_BVH::set_pairing_expansion(real_t p_value) {
    BVHLockedFunction guard(bvh.lock, bvh.thread_safe);
    if (p_value >= 0) { // a NaN margin would make every pairing box NaN
        bvh.tree.set_pairing_margin(p_value);
    }
}

VisualServerScene::SpatialPartitioningScene_BVH::~SpatialPartitioningScene_BVH() {
    // Dropped without callbacks: the scene has erased its instances before.
    bvh.pair_callback = nullptr;
    bvh.unpair_callback = nullptr;
}

// -- Instances --------------------------------------------------------------------------------------

static bool is_geometry_instance(VisualServer::InstanceType p_type) {
    // The mask has one bit for each geometry type, so this also answers false for an instance
    // without a base, whose data record does not exist.
    return (1 << p_type) & VisualServer::INSTANCE_GEOMETRY_MASK;
}

// The record starts without base and scenario. It stores its own RID so that notifications
// reaching the bare pointer can go through the public setters.
RID VisualServerScene::instance_create() {
    Instance *instance = memnew(Instance);
    const RID rid = instance_owner.make(instance);
    instance->self = rid;
    return rid;
}

// The two flags add up: a request for the box alone does not cancel an earlier one for the
// materials, and both stay set until _flush_instance_update clears them. The list link lets an
// instance be queued once at most, so setters may call this as often as they like.
void VisualServerScene::_instance_queue_update(Instance *p_instance, bool p_update_aabb, bool p_update_materials) {
    if (p_update_aabb) {
        p_instance->update_aabb = true;
    }
    if (p_update_materials) {
        p_instance->update_materials = true;
    }
    if (!p_instance->update_link.in_list()) {
        instance_update_list.add(&p_instance->update_link);
    }
}

// Pairs are made between a pairable instance (light, probe, capture) and what its mask admits.
void *VisualServerScene::_instance_pair(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int) {
    VisualServerScene *self = static_cast<VisualServerScene *>(p_self);
    Instance *A = p_a;
    Instance *B = p_b;
    // Sorting by type puts geometry in A and the light or probe in B, whichever way the index
    // reported them. It relies on the order of the type values: geometry types below lights, and
    // lights below GI probes.
    if (B->base_type < A->base_type) {
        SWAP(A, B);
    }
    if (is_geometry_instance(A->base_type)) {
        InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(A->base_data);
        // Each link is stored twice: B goes in the geometry's list, and a GeometryPair goes in B's
        // list. The pair remembers the element made in the geometry's list, and the pair's own
        // element is returned as pair data. Unpairing can then erase both without searching.
        GeometryPair pair;
        pair.geometry = A;
        switch (B->base_type) {
        case VisualServer::INSTANCE_LIGHT: {
            InstanceLightData *light = static_cast<InstanceLightData *>(B->base_data);
            pair.back = geometry->lighting.push_back(B);
            // A geometry that casts no shadow changes nothing in the light's shadow map, so the
            // map is left as it is.
            if (geometry->can_cast_shadows) {
                light->shadow_dirty = true;
            }
            // Marks the cached light list as stale. _refresh_geometry_caches rebuilds it when the
            // geometry is next seen by a camera, so many pair changes between two frames cost one
            // rebuild.
            geometry->lighting_dirty = true;
            return light->geometries.push_back(pair);
        }
        case VisualServer::INSTANCE_REFLECTION_PROBE: {
            InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(B->base_data);
            pair.back = geometry->reflection_probes.push_back(B);
            geometry->reflection_dirty = true;
            return probe->geometries.push_back(pair);
        }
        case VisualServer::INSTANCE_GI_PROBE: {
            InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(B->base_data);
            pair.back = geometry->gi_probes.push_back(B);
            geometry->gi_probes_dirty = true;
            return probe->geometries.push_back(pair);
        }
        case VisualServer::INSTANCE_LIGHTMAP_CAPTURE: {
            InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(B->base_data);
            pair.back = geometry->lightmap_captures.push_back(B);
            // The captured light has to be sampled again, but neither the box nor the materials
            // changed, so the instance is queued without those flags.
            self->_instance_queue_update(A, false);
            return capture->geometries.push_back(pair);
        }
        default:
            break;
        }
    } else if (A->base_type == VisualServer::INSTANCE_LIGHT && B->base_type == VisualServer::INSTANCE_GI_PROBE) {
        // A GI probe keeps its lights in a set, and the inserted element serves as pair data. Its
        // value is not read later; it merely has to be non-null for _instance_unpair to go on.
        return static_cast<InstanceGIProbeData *>(B->base_data)->lights.insert(A);
    }
    // Any other combination makes no link, and null records that.
    return nullptr;
}

void VisualServerScene::_instance_unpair(void *p_self, uint32_t, Instance *p_a, int, uint32_t, Instance *p_b, int,
                                         void *p_pair_data) {
    VisualServerScene *self = static_cast<VisualServerScene *>(p_self);
    if (!p_pair_data) {
        return; // the two never paired
    }
    Instance *A = p_a;
    Instance *B = p_b;
    if (B->base_type < A->base_type) {
        SWAP(A, B);
    }
    if (is_geometry_instance(A->base_type)) {
        InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(A->base_data);
        // The element returned by _instance_pair, which sits in the list of the light, probe or
        // capture.
        List<GeometryPair>::Element *E = static_cast<List<GeometryPair>::Element *>(p_pair_data);
        switch (B->base_type) {
        case VisualServer::INSTANCE_LIGHT: {
            InstanceLightData *light = static_cast<InstanceLightData *>(B->base_data);
            // The geometry's element is reached through E, so it has to be erased before E itself
            // goes.
            geometry->lighting.erase(E->get().back);
            light->geometries.erase(E);
            if (geometry->can_cast_shadows) {
                light->shadow_dirty = true;
            }
            geometry->lighting_dirty = true;
        } break;
        case VisualServer::INSTANCE_REFLECTION_PROBE: {
            InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(B->base_data);
            geometry->reflection_probes.erase(E->get().back);
            probe->geometries.erase(E);
            geometry->reflection_dirty = true;
        } break;
        case VisualServer::INSTANCE_LIGHTMAP_CAPTURE: {
            InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(B->base_data);
            geometry->lightmap_captures.erase(E->get().back);
            capture->geometries.erase(E);
            self->_instance_queue_update(A, false);
        } break;
        case VisualServer::INSTANCE_GI_PROBE: {
            InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(B->base_data);
            geometry->gi_probes.erase(E->get().back);
            probe->geometries.erase(E);
            geometry->gi_probes_dirty = true;
        } break;
        default:
            break;
        }
    } else if (A->base_type == VisualServer::INSTANCE_LIGHT && B->base_type == VisualServer::INSTANCE_GI_PROBE) {
        // Removes the light by value, as the set holds each light once. The probe notices the loss
        // at its next check, when the light no longer shows up among the current ones.
        static_cast<InstanceGIProbeData *>(B->base_data)->lights.erase(A);
    }
}

// Works out the local box. A custom box replaces the one from the storage for the geometry types;
// lights, probes and captures do not consult it. An instance without a base gets an empty box,
// which _update_instance then does not place in the index.
void VisualServerScene::_update_instance_aabb(Instance *p_instance) {
    ERR_FAIL_COND(p_instance->base_type != VisualServer::INSTANCE_NONE && !p_instance->base.is_valid());
    const RasterizerStorage *storage = VisualComponents::storage;
    const RID base = p_instance->base;
    const AABB *custom = p_instance->custom_aabb;
    AABB new_aabb;
    switch (p_instance->base_type) {
    case VisualServer::INSTANCE_MESH:
        new_aabb = custom ? *custom : storage->mesh_get_aabb(base, p_instance->skeleton);
        break;
    case VisualServer::INSTANCE_MULTIMESH:
        new_aabb = custom ? *custom : storage->multimesh_get_aabb(base);
        break;
    case VisualServer::INSTANCE_IMMEDIATE:
        new_aabb = custom ? *custom : storage->immediate_get_aabb(base);
        break;
    case VisualServer::INSTANCE_PARTICLES:
        new_aabb = custom ? *custom : storage->particles_get_aabb(base);
        break;
    case VisualServer::INSTANCE_LIGHT:
        new_aabb = storage->light_get_aabb(base);
        break;
    case VisualServer::INSTANCE_REFLECTION_PROBE:
        new_aabb = storage->reflection_probe_get_aabb(base);
        break;
    case VisualServer::INSTANCE_GI_PROBE:
        new_aabb = storage->gi_probe_get_bounds(base);
        break;
    case VisualServer::INSTANCE_LIGHTMAP_CAPTURE:
        new_aabb = storage->lightmap_capture_get_bounds(base);
        break;
    default:
        break;
    }
    if (p_instance->extra_margin != 0.0f) { // a NaN margin too
        new_aabb.grow_by(p_instance->extra_margin);
    }
    p_instance->aabb = new_aabb;
}

// Brings the per-surface arrays in line with the mesh and then decides two facts for the shadow
// code: whether the instance casts at all, and whether a material is animated so that its shadows
// need redrawing each frame.
void VisualServerScene::_update_instance_material(Instance *p_instance) {
    RasterizerStorage *storage = VisualComponents::storage;
    const RID base = p_instance->base;
    if (p_instance->base_type == VisualServer::INSTANCE_MESH) {
        const int surfaces = MAX(storage->mesh_get_surface_count(base), 0);
        // Surfaces that no longer exist give up their materials before the array is cut, because
        // the resize would lose the RIDs needed to release them.
        for (int i = p_instance->materials.size() - 1; i >= surfaces; i--) {
            if (p_instance->materials[i].is_valid()) {
                storage->material_remove_instance_owner(p_instance->materials[i], p_instance);
            }
        }
        ERR_FAIL_COND(p_instance->materials.resize(surfaces) != OK);
        const int blend_shapes = MAX(storage->mesh_get_blend_shape_count(base), 0);
        // The weights survive as long as the number of shapes stays the same. When it changes, all
        // are set to zero, since an old index may now name another shape.
        if (blend_shapes != p_instance->blend_values.size()) {
            ERR_FAIL_COND(p_instance->blend_values.resize(blend_shapes) != OK);
            PoolVector<float>::Write w = p_instance->blend_values.write();
            for (int i = 0; i < blend_shapes; i++) {
                w[i] = 0.0f;
            }
        }
    }
    if (!is_geometry_instance(p_instance->base_type)) {
        return;
    }

    bool can_cast = false;
    bool animated = false;
    bool casts = false;
    // An unset material casts the default way; a set one as it says.
    const auto look = [&](RID p_material) {
        if (!p_material.is_valid()) {
            casts = true;
            return;
        }
        if (storage->material_casts_shadows(p_material)) {
            casts = true;
        }
        if (storage->material_is_animated(p_material)) {
            animated = true;
        }
    };
    const auto look_mesh_surfaces = [&](RID p_mesh) {
        const int count = storage->mesh_get_surface_count(p_mesh);
        for (int i = 0; i < count; i++) {
            look(storage->mesh_surface_get_material(p_mesh, i));
        }
    };
    // The first matching rule decides: the setting OFF, then the override material, then the
    // materials of the base. With an override, the surfaces are not looked at, as they will not be
    // drawn with their own materials.
    if (p_instance->cast_shadows == VisualServer::SHADOW_CASTING_SETTING_OFF) {
        can_cast = false;
    } else if (p_instance->material_override.is_valid()) {
        can_cast = storage->material_casts_shadows(p_instance->material_override);
        animated = storage->material_is_animated(p_instance->material_override);
    } else if (p_instance->base_type == VisualServer::INSTANCE_MESH) {
        if (!base.is_valid()) {
            can_cast = true;
        } else {
            for (int i = 0; i < p_instance->materials.size(); i++) {
                // A surface material set on the instance hides the one stored in the mesh. The two
                // arrays line up because materials was resized to the surface count above.
                const RID own = p_instance->materials[i];
                look(own.is_valid() ? own : storage->mesh_surface_get_material(base, i));
            }
            can_cast = casts;
        }
    } else if (p_instance->base_type == VisualServer::INSTANCE_MULTIMESH) {
        const RID mesh = storage->multimesh_get_mesh(base);
        if (!mesh.is_valid()) {
            can_cast = true;
        } else {
            // A multimesh draws copies of one mesh, so the materials of that mesh decide for all
            // copies.
            look_mesh_surfaces(mesh);
            can_cast = casts;
        }
    } else if (p_instance->base_type == VisualServer::INSTANCE_IMMEDIATE) {
        const RID material = storage->immediate_get_material(base);
        can_cast = !material.is_valid() || storage->material_casts_shadows(material);
        animated = material.is_valid() && storage->material_is_animated(material);
    } else if (p_instance->base_type == VisualServer::INSTANCE_PARTICLES) {
        const int passes = storage->particles_get_draw_passes(base);
        for (int i = 0; i < passes; i++) {
            const RID mesh = storage->particles_get_draw_pass_mesh(base, i);
            if (mesh.is_valid()) {
                look_mesh_surfaces(mesh);
            }
        }
        // Passes without a mesh add nothing, so a particle system with no mesh in any pass casts
        // no shadow.
        can_cast = casts;
    }
    // An overlay adds its own shadow whatever the casting setting says.
    if (p_instance->material_overlay.is_valid()) {
        can_cast = can_cast || storage->material_casts_shadows(p_instance->material_overlay);
        animated = animated || storage->material_is_animated(p_instance->material_overlay);
    }

    InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(p_instance->base_data);
    if (can_cast != geometry->can_cast_shadows) {
        // When an instance starts or stops casting, each light that touches it has an outdated
        // shadow map. The unchanged case is skipped, so editing a material in a way that keeps
        // casting costs no shadow redraw here.
        for (List<Instance *>::Element *E = geometry->lighting.front(); E; E = E->next()) {
            static_cast<InstanceLightData *>(E->get()->base_data)->shadow_dirty = true;
        }
        geometry->can_cast_shadows = can_cast;
    }
    geometry->material_is_animated = animated;
}

// Carries the queued changes to the renderer and the spatial index. It expects the local box and
// the materials to be current, which _flush_instance_update sees to by calling the two update
// methods first.
void VisualServerScene::_update_instance(Instance *p_instance) {
    p_instance->version++;
    switch (p_instance->base_type) {
    case VisualServer::INSTANCE_LIGHT: {
        InstanceLightData *light = static_cast<InstanceLightData *>(p_instance->base_data);
        VisualComponents::scene_renderer->light_instance_set_transform(light->instance, p_instance->transform);
        // A light that moved sees other casters, so its map counts as outdated. _prepare_scene
        // turns this flag into a new version number for the shadow atlas.
        light->shadow_dirty = true;
    } break;
    case VisualServer::INSTANCE_REFLECTION_PROBE: {
        InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(p_instance->base_data);
        VisualComponents::scene_renderer->reflection_probe_instance_set_transform(probe->instance, p_instance->transform);
        probe->reflection_dirty = true;
    } break;
    case VisualServer::INSTANCE_PARTICLES:
        VisualComponents::storage->particles_set_emission_transform(p_instance->base, p_instance->transform);
        break;
    case VisualServer::INSTANCE_LIGHTMAP_CAPTURE: {
        // Its geometries sample it again, later in this same pass.
        InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(p_instance->base_data);
        for (List<GeometryPair>::Element *E = capture->geometries.front(); E; E = E->next()) {
            _instance_queue_update(E->get().geometry, false, true);
        }
    } break;
    default:
        break;
    }

    // An instance with an empty box is left out of the index and its world box is not refreshed.
    // Lights and probes have already passed their transform to the renderer above, so nothing of
    // theirs is lost by leaving here.
    if (p_instance->aabb.has_no_surface()) {
        return;
    }
    if (is_geometry_instance(p_instance->base_type)) {
        InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(p_instance->base_data);
        if (geometry->can_cast_shadows) {
            // Lights that reach this geometry at the moment must redraw, as it may have moved
            // within their range. Lights it enters or leaves through the move are marked by the
            // pair and unpair callbacks.
            for (List<Instance *>::Element *E = geometry->lighting.front(); E; E = E->next()) {
                static_cast<InstanceLightData *>(E->get()->base_data)->shadow_dirty = true;
            }
        }
        // Light is sampled from captures for instances that have no lightmap of their own. When
        // the instance gets a lightmap, or its last capture goes away, the old colours are
        // cleared, so the renderer does not keep using them.
        if (!p_instance->lightmap_capture.is_valid() && geometry->lightmap_captures.size()) {
            _update_instance_lightmap_captures(p_instance);
        } else if (p_instance->lightmap_capture_data.size()) {
            p_instance->lightmap_capture_data.clear();
        }
    }

    const Transform &xform = p_instance->transform;
    // A negative determinant means an odd number of flipped axes, for example a scale of (-1, 1,
    // 1), which reverses the winding of the triangles.
    p_instance->mirror = xform.basis.determinant() < 0.0f;
    // The exact box of the local box under the transform, axis by axis.
    const Vector3 min = p_instance->aabb.position;
    const Vector3 max = p_instance->aabb.position + p_instance->aabb.size;
    Vector3 world_min, world_max;
    for (int i = 0; i < 3; i++) {
        world_min[i] = world_max[i] = xform.origin[i];
        for (int j = 0; j < 3; j++) {
            // Each matrix entry stretches one local interval, and the smaller product belongs to
            // the lower bound. With an entry of -2 and a local range of 1 to 3 the products are -2
            // and -6, so -6 goes to the minimum and -2 to the maximum.
            const real_t a = xform.basis[i][j] * min[j];
            const real_t b = xform.basis[i][j] * max[j];
            if (a < b) {
                world_min[i] += a;
                world_max[i] += b;
            } else {
                world_min[i] += b;
                world_max[i] += a;
            }
        }
    }
    p_instance->transformed_aabb = AABB(world_min, world_max - world_min);

    Scenario *scenario = p_instance->scenario;
    if (!scenario) {
        return;
    }
    // True when the handle has bits other than those of STATIC_HANDLE, which leaves out both 0 and
    // the static mark. Just moving instances have an entry of their own to update.
    if (p_instance->occlusion_handle & ~VSPortalTypes::STATIC_HANDLE) {
        scenario->portal_renderer.moving_update(p_instance->occlusion_handle, p_instance->transformed_aabb);
    }
    if (!p_instance->partition_id) {
        // The same single bit is tested by the cull masks and by the pairing masks of others.
        const uint32_t type = 1u << p_instance->base_type;
        bool pairable = false;
        uint32_t mask = 0;
        switch (p_instance->base_type) {
        case VisualServer::INSTANCE_LIGHT:
        case VisualServer::INSTANCE_REFLECTION_PROBE:
        case VisualServer::INSTANCE_LIGHTMAP_CAPTURE:
            pairable = true;
            // A hidden light or probe enters with an empty mask, so it pairs with nothing.
            // instance_set_visible supplies the full mask when it is shown.
            mask = p_instance->visible ? VisualServer::INSTANCE_GEOMETRY_MASK : 0;
            break;
        case VisualServer::INSTANCE_GI_PROBE:
            pairable = true;
            // GI probes also pair with lights, since they have to know which lights to bake.
            mask = p_instance->visible ? (VisualServer::INSTANCE_GEOMETRY_MASK | (1 << VisualServer::INSTANCE_LIGHT)) : 0;
            break;
        default:
            break;
        }
        // The first flush with a usable box creates the entry, and later ones move it.
        // partition_id 0 is the sign for "not entered", and create() returns ids from 1 up.
        p_instance->partition_id = scenario->sps->create(p_instance, p_instance->transformed_aabb, 0, pairable, type, mask);
    } else {
        scenario->sps->move(p_instance->partition_id, p_instance->transformed_aabb);
    }
}

// Box and materials come first, because _update_instance reads both. An instance that has been
// flushed may be queued again during its own update.
void VisualServerScene::_flush_instance_update(Instance *p_instance) {
    if (p_instance->update_aabb) {
        _update_instance_aabb(p_instance);
    }
    if (p_instance->update_materials) {
        _update_instance_material(p_instance);
    }
    // Taken off the list before the update, so that a pair or unpair callback running inside it
    // can put this same instance back. Removing it afterwards would throw away that new request.
    instance_update_list.remove(&p_instance->update_link);
    _update_instance(p_instance);
    p_instance->update_aabb = false;
    p_instance->update_materials = false;
}

void VisualServerScene::flush_instance_updates() {
    // Runs before the list is looked at, since the storage may notify instances of changed bases,
    // and those notifications queue them.
    VisualComponents::storage->update_dirty_resources();
    if (!instance_update_list.first()) {
        return;
    }
    // One index per pass: that of the first instance's scenario.
    Scenario *scenario = instance_update_list.first()->self()->scenario;
    // Takes the head again each time instead of walking the links, as updating a capture appends
    // its geometries to this list. The loop ends when no update adds anything more.
    while (SelfList<Instance> *first = instance_update_list.first()) {
        _flush_instance_update(first->self());
    }
    if (scenario) {
        scenario->sps->update();
    }
}

// Undoes all that ties an instance to its scenario. The pointer is cleared last, because the steps
// before it still need it. Calling this for an instance outside any scenario does nothing.
void VisualServerScene::_instance_leave_scenario(Instance *p_instance) {
    Scenario *scenario = p_instance->scenario;
    if (!scenario) {
        return;
    }
    // Comes first, as it reaches the portal renderer through the scenario pointer.
    _instance_destroy_occlusion_rep(p_instance);
    scenario->instances.remove(&p_instance->scenario_link);
    if (p_instance->partition_id) {
        // The index reports the lost pairs from inside this call, and the callbacks read
        // base_data, so the base must not have been cleared yet.
        scenario->sps->erase(p_instance->partition_id);
        p_instance->partition_id = 0;
    }
    if (p_instance->base_type == VisualServer::INSTANCE_LIGHT) {
        InstanceLightData *light = static_cast<InstanceLightData *>(p_instance->base_data);
        if (light->directional_link) {
            scenario->directional_lights.erase(light->directional_link);
            light->directional_link = nullptr;
        }
    } else if (p_instance->base_type == VisualServer::INSTANCE_REFLECTION_PROBE) {
        VisualComponents::scene_renderer->reflection_probe_release_atlas_index(
            static_cast<InstanceReflectionProbeData *>(p_instance->base_data)->instance);
    }
    _interpolation_forget_instance(p_instance);
    p_instance->scenario = nullptr;
}

// Signs the instance off from its capture's set of users. Without that, clearing the capture later
// would write through a pointer to an instance that may have been freed. The RID is looked up
// again because the capture may itself be gone or have changed its base.
void VisualServerScene::_instance_drop_lightmap_capture(Instance *p_instance) {
    if (Instance *capture = instance_owner.get(p_instance->lightmap_capture)) {
        if (capture->base_type == VisualServer::INSTANCE_LIGHTMAP_CAPTURE) {
            static_cast<InstanceLightmapCaptureData *>(capture->base_data)->users.erase(p_instance);
        }
    }
    p_instance->lightmap_capture = RID();
}

// Returns the instance to having no base: the dependency, the index entry, the renderer's own
// object, the data record and the material registrations are released in turn. The instance keeps
// its scenario and transform, so a new base can follow at once.
void VisualServerScene::_instance_clear_base(Instance *p_instance) {
    if (p_instance->base_type == VisualServer::INSTANCE_NONE) {
        return;
    }
    VisualComponents::storage->instance_remove_dependency(p_instance->base, _record(p_instance));
    // The index entry goes first: its unpair reports still read the kind-specific record.
    if (p_instance->scenario && p_instance->partition_id) {
        p_instance->scenario->sps->erase(p_instance->partition_id);
        p_instance->partition_id = 0;
    }
    switch (p_instance->base_type) {
    case VisualServer::INSTANCE_LIGHT: {
        InstanceLightData *light = static_cast<InstanceLightData *>(p_instance->base_data);
        if (p_instance->scenario && light->directional_link) {
            p_instance->scenario->directional_lights.erase(light->directional_link);
            light->directional_link = nullptr;
        }
        if (light->instance.is_valid()) {
            VisualComponents::scene_renderer->free(light->instance);
        }
    } break;
    case VisualServer::INSTANCE_REFLECTION_PROBE: {
        InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(p_instance->base_data);
        if (probe->instance.is_valid()) {
            VisualComponents::scene_renderer->free(probe->instance);
        }
    } break;
    case VisualServer::INSTANCE_GI_PROBE: {
        InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(p_instance->base_data);
        // The worker thread may be writing to this probe's data. The call returns when the probe
        // is neither queued nor being lit, and the record can be deleted after that.
        _gi_probe_wait_idle(probe);
        if (probe->probe_instance.is_valid()) {
            VisualComponents::scene_renderer->free(probe->probe_instance);
        }
    } break;
    case VisualServer::INSTANCE_LIGHTMAP_CAPTURE: {
        // Its users take their light from nothing now.
        InstanceLightmapCaptureData *capture = static_cast<InstanceLightmapCaptureData *>(p_instance->base_data);
        for (Set<Instance *>::Element *e = capture->users.front(); e; e = e->next()) {
            Instance *user = e->get();
            user->lightmap_capture = RID();
            user->lightmap = RID();
            user->baked_light = false;
            user->lightmap_slice = -1;
            user->lightmap_uv_rect = Rect2(0, 0, 1, 1);
        }
        capture->users.clear();
    } break;
    default:
        break;
    }
    // Deleted after the index entry and the renderer's object, as both of those steps read it.
    // Whatever still pointed to it through a pair has been unlinked by then.
    memdelete(p_instance->base_data);
    p_instance->base_data = nullptr;
    p_instance->blend_values = PoolVector<float>();
    // The materials array remembers who is registered as an owner, so each valid entry is released
    // before the array is emptied.
    for (int i = 0; i < p_instance->materials.size(); i++) {
        if (p_instance->materials[i].is_valid()) {
            VisualComponents::storage->material_remove_instance_owner(p_instance->materials[i], p_instance);
        }
    }
    p_instance->materials.clear();
    p_instance->base_type = VisualServer::INSTANCE_NONE;
    p_instance->base = RID();
}

// Called when the base resource goes away. It takes the same path as a caller clearing the base,
// so the links, the index entry and the renderer's object are all released.
void VisualServerScene::Instance::notify_base_removed() {
    VisualComponents::scene->instance_set_base(self, RID());
}

void VisualServerScene::Instance::notify_base_changed(bool p_aabb, bool p_materials) {
    VisualComponents::scene->_instance_queue_update(this, p_aabb, p_materials);
}

// The skeleton is already being removed, so the RID is dropped without signing off. The box is
// queued again because a mesh's box can depend on its skeleton.
void VisualServerScene::Instance::notify_skeleton_removed() {
    skeleton = RID();
    VisualComponents::scene->_instance_queue_update(this, true);
}

// Replaces what the instance shows. The old base is always cleared first, even when the same base
// is set again, so the data record and the renderer's object are built afresh. An invalid RID
// simply leaves the instance empty.
void VisualServerScene::instance_set_base(RID p_instance, RID p_base) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    _instance_clear_base(instance);
    if (!p_base.is_valid()) {
        return;
    }
    const int base_type = VisualComponents::storage->get_base_type(p_base);
    ERR_FAIL_COND(base_type < VisualServer::INSTANCE_NONE || base_type >= VisualServer::INSTANCE_MAX);
    instance->base_type = VisualServer::InstanceType(base_type);
    ERR_FAIL_COND(instance->base_type == VisualServer::INSTANCE_NONE);
    switch (instance->base_type) {
    case VisualServer::INSTANCE_LIGHT: {
        InstanceLightData *light = memnew(InstanceLightData);
        // Directional lights are listed per scenario, since they have no place in the spatial
        // index to be found by. Without a scenario the entry is made later, in
        // instance_set_scenario.
        if (instance->scenario && VisualComponents::storage->light_get_type(p_base) == VisualServer::LIGHT_DIRECTIONAL) {
            light->directional_link = instance->scenario->directional_lights.push_back(instance);
        }
        light->instance = VisualComponents::scene_renderer->light_instance_create(p_base);
        instance->base_data = light;
    } break;
    case VisualServer::INSTANCE_REFLECTION_PROBE: {
        InstanceReflectionProbeData *probe = memnew(InstanceReflectionProbeData);
        probe->owner = instance;
        probe->instance = VisualComponents::scene_renderer->reflection_probe_instance_create(p_base);
        instance->base_data = probe;
    } break;
    case VisualServer::INSTANCE_GI_PROBE: {
        InstanceGIProbeData *probe = memnew(InstanceGIProbeData);
        probe->owner = instance;
        probe->probe_instance = VisualComponents::scene_renderer->gi_probe_instance_create();
        instance->base_data = probe;
    } break;
    case VisualServer::INSTANCE_LIGHTMAP_CAPTURE:
        instance->base_data = memnew(InstanceLightmapCaptureData);
        break;
    default:
        // The remaining types are the geometry ones, and they share one kind of data record. The
        // casts made after is_geometry_instance elsewhere rely on this.
        instance->base_data = memnew(InstanceGeometryData);
        break;
    }
    if (instance->base_type == VisualServer::INSTANCE_MESH) {
        // Sized here so that the weights exist before the first flush; a count below zero is taken
        // as none.
        const int blend_shapes = MAX(VisualComponents::storage->mesh_get_blend_shape_count(p_base), 0);
        ERR_FAIL_COND(instance->blend_values.resize(blend_shapes) != OK);
        PoolVector<float>::Write w = instance->blend_values.write();
        for (int i = 0; i < blend_shapes; i++) {
            w[i] = 0.0f;
        }
    }
    VisualComponents::storage->instance_add_dependency(p_base, _record(instance));
    instance->base = p_base;
    // Outside a scenario there is nothing to place or draw yet. Entering one queues the full
    // update.
    if (instance->scenario) {
        _instance_queue_update(instance, true, true);
    }
}

// Leaves the old scenario completely before entering the new one, even when both are the same. If
// the RID is valid but names no scenario, the instance ends up in none.
void VisualServerScene::instance_set_scenario(RID p_instance, RID p_scenario) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    _instance_leave_scenario(instance);
    if (!p_scenario.is_valid()) {
        return;
    }
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    instance->scenario = scenario;
    scenario->instances.add(&instance->scenario_link);
    // The world box may still be empty or old at this point. The flush queued below recomputes it
    // and passes it on through moving_update.
    _instance_create_occlusion_rep(instance);
    if (instance->base_type == VisualServer::INSTANCE_LIGHT &&
        VisualComponents::storage->light_get_type(instance->base) == VisualServer::LIGHT_DIRECTIONAL) {
        static_cast<InstanceLightData *>(instance->base_data)->directional_link =
            scenario->directional_lights.push_back(instance);
    }
    _instance_queue_update(instance, true, true);
}

void VisualServerScene::instance_set_layer_mask(RID p_instance, uint32_t p_mask) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->layer_mask = p_mask;
}

// With interpolation, the tick transform is recorded in current_transform while transform itself
// is written later, each drawn frame, by interpolation_frame. Otherwise transform is set directly.
// An instance outside a scenario takes the direct path too.
void VisualServerScene::instance_set_transform(RID p_instance, const Transform &p_transform) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (interpolation_enabled && instance->interpolated && instance->scenario) {
        // Two float compares settle the common case of a resting transform sent every tick.
        const float checksum = transform_checksum(p_transform);
        // The sums can be equal for different transforms, so the full comparison still follows.
        // Both ends must match: when just the current one does, the instance is in its first tick
        // at rest and its blend has yet to end.
        if (checksum == instance->current_checksum && checksum == instance->previous_checksum &&
            p_transform == instance->current_transform && p_transform == instance->previous_transform) {
            return;
        }
        instance->current_transform = p_transform;
        instance->current_checksum = checksum;
        // This list holds what was set during the tick and is used by interpolation_tick. The list
        // further down holds what is blended in each frame. An instance has one flag for each, so
        // it enters either list once.
        if (!instance->on_interpolate_transform_list) {
            interpolation.transform_update_list_curr->push_back(instance);
            instance->on_interpolate_transform_list = true;
        }
        if (!instance->visible) {
            return; // blended from when it shows again
        }
        instance->interpolation_method =
            find_basis_interpolation_method(instance->previous_transform.basis, instance->current_transform.basis);
        if (!instance->on_interpolate_list) {
            interpolation.interpolate_list.push_back(instance);
            instance->on_interpolate_list = true;
        }
        _instance_queue_update(instance, true);
        return;
    }
    // Setting an equal transform queues nothing, which spares the index a move and the lights a
    // shadow redraw.
    if (instance->transform == p_transform) {
        return;
    }
    instance->transform = p_transform;
    _instance_queue_update(instance, true);
}

void VisualServerScene::instance_set_interpolated(RID p_instance, bool p_interpolated) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->interpolated = p_interpolated;
}

// Queued rather than applied, because the transform to jump to is often sent after this call.
// interpolation_frame makes the two ends of the blend equal, so the next drawn frame shows the new
// place directly.
void VisualServerScene::instance_reset_physics_interpolation(RID p_instance) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (interpolation_enabled && instance->interpolated) {
        interpolation.teleport_list.push_back(instance);
    }
}

void VisualServerScene::instance_attach_object_instance_id(RID p_instance, ObjectID p_id) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->object_id = p_id;
}

// The whole array is passed to the storage after one weight changes, and the renderer works from
// that copy.
void VisualServerScene::instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->update_link.in_list()) {
        _flush_instance_update(instance); // sizes the weights for the current mesh
    }
    // Reached after the flush, so the index is checked against the shapes of the mesh as it is
    // now. Instances of other types have no weights and fail here.
    ERR_FAIL_INDEX(p_shape, instance->blend_values.size());
    instance->blend_values.write()[p_shape] = p_weight;
    VisualComponents::storage->mesh_set_blend_shape_values(instance->base, instance->blend_values);
}

void VisualServerScene::instance_set_surface_material(RID p_instance, int p_surface, RID p_material) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->base_type == VisualServer::INSTANCE_MESH) {
        // Follows the mesh's current surface count on every call.
        const int surfaces = MAX(VisualComponents::storage->mesh_get_surface_count(instance->base), 0);
        ERR_FAIL_COND(instance->materials.resize(surfaces) != OK);
    }
    ERR_FAIL_INDEX(p_surface, instance->materials.size());
    // The old material is signed off before the new one is signed on. Setting the same material
    // again therefore ends with a single registration.
    if (instance->materials[p_surface].is_valid()) {
        VisualComponents::storage->material_remove_instance_owner(instance->materials[p_surface], instance);
    }
    instance->materials.write[p_surface] = p_material;
    _instance_queue_update(instance, false, true);
    if (p_material.is_valid()) {
        VisualComponents::storage->material_add_instance_owner(p_material, instance);
    }
}

// Shows or hides an instance without taking it out of its scenario. It moves the entry in or out
// of the index, marks the affected shadows and adjusts the pairing mask, in that order. Setting
// the state it already has returns at once.
void VisualServerScene::instance_set_visible(RID p_instance, bool p_visible) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->visible == p_visible) {
        return;
    }
    instance->visible = p_visible;
    if (interpolation_enabled && p_visible && instance->interpolated && instance->scenario &&
        !instance->on_interpolate_list) {
        // It resumes blending where its tick transforms are, not where it was hidden.
        instance->interpolation_method =
            find_basis_interpolation_method(instance->previous_transform.basis, instance->current_transform.basis);
        interpolation.interpolate_list.push_back(instance);
        instance->on_interpolate_list = true;
        _instance_queue_update(instance, true);
        if (!instance->on_interpolate_transform_list) {
            interpolation.transform_update_list_curr->push_back(instance);
            instance->on_interpolate_transform_list = true;
        }
    }
    Scenario *scenario = instance->scenario;
    const uint32_t id = instance->partition_id;
    // Hiding reports the unpairs from here, so the lists of lights and geometries are already
    // shorter in the steps below.
    if (id && scenario) {
        if (p_visible) {
            scenario->sps->activate(id, instance->transformed_aabb);
        } else {
            scenario->sps->deactivate(id);
        }
    }
    if (is_geometry_instance(instance->base_type)) {
        InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(instance->base_data);
        // Covers the lights that are still linked at this point. Links that the index changes
        // above are marked by the pair and unpair callbacks.
        if (geometry->can_cast_shadows) {
            for (List<Instance *>::Element *E = geometry->lighting.front(); E; E = E->next()) {
                static_cast<InstanceLightData *>(E->get()->base_data)->shadow_dirty = true;
            }
        }
    }
    if (!id || !scenario) {
        return;
    }
    const uint32_t geometry_mask = p_visible ? VisualServer::INSTANCE_GEOMETRY_MASK : 0;
    switch (instance->base_type) {
    case VisualServer::INSTANCE_LIGHT:
        // Directional lights are found through the scenario's own list and not through pairs, so
        // their entry is left alone.
        if (VisualComponents::storage->light_get_type(instance->base) != VisualServer::LIGHT_DIRECTIONAL) {
            scenario->sps->set_pairable(instance, p_visible, 1 << VisualServer::INSTANCE_LIGHT, geometry_mask);
        }
        break;
    case VisualServer::INSTANCE_REFLECTION_PROBE:
        scenario->sps->set_pairable(instance, p_visible, 1 << VisualServer::INSTANCE_REFLECTION_PROBE, geometry_mask);
        break;
    case VisualServer::INSTANCE_GI_PROBE:
        // The mask has to match the one given at creation in _update_instance: geometry and lights
        // when shown, nothing when hidden.
        scenario->sps->set_pairable(
            instance, p_visible, 1 << VisualServer::INSTANCE_GI_PROBE,
            p_visible ? (VisualServer::INSTANCE_GEOMETRY_MASK | (1 << VisualServer::INSTANCE_LIGHT)) : 0);
        break;
    case VisualServer::INSTANCE_LIGHTMAP_CAPTURE:
        scenario->sps->set_pairable(instance, p_visible, 1 << VisualServer::INSTANCE_LIGHTMAP_CAPTURE, geometry_mask);
        break;
    default:
        if (p_visible) {
            // Plain geometry has no mask of its own to change. What it needs on being shown is a
            // fresh look for the lights and probes around it.
            scenario->sps->force_collision_check(id);
        }
        break;
    }
}

// Clears the old lightmap before anything else, so a failed check below leaves the instance
// without one and not with a mix of old and new values. An invalid lightmap instance is the way to
// switch the lightmap off.
void VisualServerScene::instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap,
                                                  int p_lightmap_slice, const Rect2 &p_lightmap_uv_rect) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->lightmap = RID();
    instance->baked_light = false;
    instance->lightmap_slice = -1;
    instance->lightmap_uv_rect = Rect2(0, 0, 1, 1);
    // Must run while lightmap_capture still holds the old RID, since that is how the old capture
    // is found.
    _instance_drop_lightmap_capture(instance);
    if (!p_lightmap_instance.is_valid()) {
        return;
    }
    Instance *lightmap_instance = instance_owner.get(p_lightmap_instance);
    ERR_FAIL_COND(!lightmap_instance);
    ERR_FAIL_COND(lightmap_instance->base_type != VisualServer::INSTANCE_LIGHTMAP_CAPTURE);
    // The capture remembers its users by pointer and resets their lightmap fields when it loses
    // its base. instance_set_use_lightmap and free() both sign an instance off again.
    static_cast<InstanceLightmapCaptureData *>(lightmap_instance->base_data)->users.insert(instance);
    instance->lightmap_capture = p_lightmap_instance;
    instance->lightmap = p_lightmap;
    instance->baked_light = true;
    instance->lightmap_slice = p_lightmap_slice;
    instance->lightmap_uv_rect = p_lightmap_uv_rect;
}

// A default box, with zero position and size, means "no custom box" and gives the box back to the
// storage. The custom one lives on the heap, so a null pointer can stand for "none".
void VisualServerScene::instance_set_custom_aabb(RID p_instance, AABB p_aabb) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    ERR_FAIL_COND(!is_geometry_instance(instance->base_type));
    if (p_aabb != AABB()) {
        if (!instance->custom_aabb) {
            instance->custom_aabb = memnew(AABB);
        }
        *instance->custom_aabb = p_aabb;
    } else if (instance->custom_aabb) {
        memdelete(instance->custom_aabb);
        instance->custom_aabb = nullptr;
    }
    if (instance->scenario) {
        _instance_queue_update(instance, true);
    }
}

// The storage keeps a register of the instances that use each skeleton, so the old one is signed
// off before the new one is signed on. The box is then queued, as it can follow the bones.
void VisualServerScene::instance_attach_skeleton(RID p_instance, RID p_skeleton) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->skeleton == p_skeleton) {
        return;
    }
    RasterizerStorage *storage = VisualComponents::storage;
    if (instance->skeleton.is_valid()) {
        storage->instance_remove_skeleton(instance->skeleton, _record(instance));
    }
    instance->skeleton = p_skeleton;
    if (p_skeleton.is_valid()) {
        storage->instance_add_skeleton(p_skeleton, _record(instance));
    }
    _instance_queue_update(instance, true);
}

void VisualServerScene::instance_set_exterior(RID p_instance, bool p_enabled) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->exterior = p_enabled;
}

// The margin is applied when the local box is computed, so the update must ask for the box. It is
// added in local space and is scaled with the instance.
void VisualServerScene::instance_set_extra_visibility_margin(RID p_instance, real_t p_margin) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    instance->extra_margin = p_margin;
    _instance_queue_update(instance, true);
}

// The occlusion handle belongs to the old mode. It is destroyed while portal_mode still has the
// old value, and the new one is made after the switch. Outside a scenario there is no handle, so
// the number is simply stored.
void VisualServerScene::instance_set_portal_mode(RID p_instance, int p_mode) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->portal_mode == p_mode) {
        return;
    }
    if (!instance->scenario) {
        instance->portal_mode = p_mode;
        return;
    }
    _instance_destroy_occlusion_rep(instance);
    instance->portal_mode = p_mode;
    _instance_create_occlusion_rep(instance);
}

void VisualServerScene::_instance_create_occlusion_rep(Instance *p_instance) {
    ERR_FAIL_COND(!p_instance);
    ERR_FAIL_COND(!p_instance->scenario);
    switch (p_instance->portal_mode) {
    case 2: // roaming
    case 3: // global
        // Moving instances get an entry straight away, with a flag telling global ones from
        // roaming ones. Modes 0 and 1 start with handle 0 and receive theirs when
        // room_add_instance puts them in a room.
        p_instance->occlusion_handle = p_instance->scenario->portal_renderer.moving_create(
            p_instance, p_instance->portal_mode == 3, p_instance->transformed_aabb);
        break;
    default:
        p_instance->occlusion_handle = 0;
        break;
    }
}

void VisualServerScene::_instance_destroy_occlusion_rep(Instance *p_instance) {
    ERR_FAIL_COND(!p_instance);
    ERR_FAIL_COND(!p_instance->scenario);
    const uint32_t handle = p_instance->occlusion_handle;
    if (!handle) {
        return;
    }
    if (handle == VSPortalTypes::STATIC_HANDLE) {
        // The static mark is shared by all instances placed in rooms, so it does not name one
        // entry that could be taken out. The whole room data is unloaded instead.
        p_instance->scenario->portal_renderer.rooms_unload("deleting STATIC or DYNAMIC");
    } else {
        p_instance->scenario->portal_renderer.moving_destroy(handle);
    }
    p_instance->occlusion_handle = 0;
}

// Lets the portal renderer look at an instance without knowing its type: it holds RID_Data
// pointers, and this function fills a plain view from one. A null pointer gives false and leaves
// the view untouched.
bool VisualServerScene::_read_instance(const RID_Data *p_instance, PortalRenderer::InstanceView &r_view) {
    const Instance *instance = static_cast<const Instance *>(p_instance);
    if (!instance) {
        return false;
    }
    r_view.world_bounds = instance->transformed_aabb;
    r_view.base_type = instance->base_type;
    r_view.portal_mode = instance->portal_mode;
    r_view.object_id = ObjectID(uint32_t(instance->object_id));
    return true;
}

// -- Rooms, portals and occluders -------------------------------------------------------------------

namespace {

// Moves p_object (a ghost, portal, room group, occluder or room) to the scenario p_to (null: none).
// It leaves the old scenario's portal renderer through p_destroy(renderer, handle) and gets its
// handle in the new one's from p_create(renderer); out of every scenario its handle is 0.
template <class T, class S, class Destroy, class Create>
void move_to_scenario(T *p_object, S *p_to, Destroy p_destroy, Create p_create) {
    // Returns early when the scenario stays the same, so the handle, and what the renderer keeps
    // under it, survives a repeated set.
    S *from = p_object->scenario;
    if (from == p_to) {
        return;
    }
    if (from) {
        p_destroy(from->portal_renderer, p_object->handle);
    }
    // Reset between the two renderers, so the old handle is not left standing when there is no new
    // scenario to replace it.
    p_object->scenario = nullptr;
    p_object->handle = 0;
    if (p_to) {
        p_object->scenario = p_to;
        p_object->handle = p_create(p_to->portal_renderer);
    }
}

} // namespace

RID VisualServerScene::ghost_create() {
    return ghost_owner.make(memnew(Ghost));
}

// Box and id are stored first, because the creation lambda reads them from the record. If the
// scenario does not change, the renderer is not called and keeps its old box; ghost_update is the
// way to move a ghost.
void VisualServerScene::ghost_set_scenario(RID p_ghost, RID p_scenario, ObjectID p_id, const AABB &p_aabb) {
    Ghost *ci = ghost_owner.get(p_ghost);
    ERR_FAIL_COND(!ci);
    ci->aabb = p_aabb;
    ci->object_id = ObjectID(uint32_t(p_id));
    move_to_scenario(
        ci, scenario_owner.get(p_scenario),
        [](PortalRenderer &p_renderer, uint32_t p_handle) {
            if (p_handle) {
                p_renderer.roaming_ghost_destroy(p_handle);
            }
        },
        [ci](PortalRenderer &p_renderer) { return p_renderer.roaming_ghost_create(ci->object_id, ci->aabb); });
}

// Requires a scenario, as the moving entry lives in that scenario's portal renderer.
void VisualServerScene::ghost_update(RID p_ghost, const AABB &p_aabb) {
    Ghost *ci = ghost_owner.get(p_ghost);
    ERR_FAIL_COND(!ci);
    ERR_FAIL_COND(!ci->scenario);
    Scenario *scenario = ci->scenario;
    ci->aabb = p_aabb;
    if (ci->handle) {
        scenario->portal_renderer.roaming_ghost_update(ci->handle, p_aabb);
    }
}

RID VisualServerScene::portal_create() {
    return portal_owner.make(memnew(Portal));
}

void VisualServerScene::portal_set_scenario(RID p_portal, RID p_scenario) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    move_to_scenario(
        portal, scenario_owner.get(p_scenario),
        [](PortalRenderer &p_renderer, uint32_t p_handle) { p_renderer.portal_destroy(p_handle); },
        [](PortalRenderer &p_renderer) { return p_renderer.portal_create(); });
}

// The points go straight to the renderer and are not kept in the record here. After a change of
// scenario the portal has a new handle, and its geometry has to be set again.
void VisualServerScene::portal_set_geometry(RID p_portal, const Vector<Vector3> &p_points, real_t p_margin) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    ERR_FAIL_COND(!portal->scenario);
    Scenario *scenario = portal->scenario;
    scenario->portal_renderer.portal_set_geometry(portal->handle, p_points, p_margin);
}

// Joins two rooms through the portal. All three must exist and be in one scenario, since the link
// is stored as handles that mean something just within one portal renderer.
void VisualServerScene::portal_link(RID p_portal, RID p_room_from, RID p_room_to, bool p_two_way) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    ERR_FAIL_COND(!portal->scenario);
    Scenario *scenario = portal->scenario;
    Room *room_from = room_owner.get(p_room_from);
    ERR_FAIL_COND(!room_from);
    Room *room_to = room_owner.get(p_room_to);
    ERR_FAIL_COND(!room_to);
    // Handles of another scenario would name unrelated rooms here.
    ERR_FAIL_COND(room_from->scenario != portal->scenario || room_to->scenario != portal->scenario);
    scenario->portal_renderer.portal_link(portal->handle, room_from->handle, room_to->handle, p_two_way);
}

void VisualServerScene::portal_set_active(RID p_portal, bool p_active) {
    Portal *portal = portal_owner.get(p_portal);
    ERR_FAIL_COND(!portal);
    ERR_FAIL_COND(!portal->scenario);
    Scenario *scenario = portal->scenario;
    scenario->portal_renderer.portal_set_active(portal->handle, p_active);
}

RID VisualServerScene::roomgroup_create() {
    return roomgroup_owner.make(memnew(RoomGroup));
}

// Passes the object id on to the renderer, which needs the group to have a handle already; hence
// the scenario check.
void VisualServerScene::roomgroup_prepare(RID p_roomgroup, ObjectID p_roomgroup_object_id) {
    RoomGroup *roomgroup = roomgroup_owner.get(p_roomgroup);
    ERR_FAIL_COND(!roomgroup);
    ERR_FAIL_COND(!roomgroup->scenario);
    Scenario *scenario = roomgroup->scenario;
    scenario->portal_renderer.roomgroup_prepare(roomgroup->handle, p_roomgroup_object_id);
}

void VisualServerScene::roomgroup_set_scenario(RID p_roomgroup, RID p_scenario) {
    RoomGroup *rg = roomgroup_owner.get(p_roomgroup);
    ERR_FAIL_COND(!rg);
    move_to_scenario(
        rg, scenario_owner.get(p_scenario),
        [](PortalRenderer &p_renderer, uint32_t p_handle) { p_renderer.roomgroup_destroy(p_handle); },
        [](PortalRenderer &p_renderer) { return p_renderer.roomgroup_create(); });
}

// Both records need a scenario and it has to be the same one, for the same reason as in
// portal_link: the handles are local to a renderer.
void VisualServerScene::roomgroup_add_room(RID p_roomgroup, RID p_room) {
    RoomGroup *roomgroup = roomgroup_owner.get(p_roomgroup);
    ERR_FAIL_COND(!roomgroup);
    ERR_FAIL_COND(!roomgroup->scenario);
    Scenario *scenario = roomgroup->scenario;
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(!room->scenario);
    ERR_FAIL_COND(roomgroup->scenario != room->scenario);
    scenario->portal_renderer.roomgroup_add_room(roomgroup->handle, room->handle);
}

RID VisualServerScene::occluder_instance_create() {
    return occluder_instance_owner.make(memnew(OccluderInstance));
}

void VisualServerScene::occluder_instance_set_scenario(RID p_occluder_instance, RID p_scenario) {
    OccluderInstance *oi = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!oi);
    move_to_scenario(
        oi, scenario_owner.get(p_scenario),
        [](PortalRenderer &p_renderer, uint32_t p_handle) { p_renderer.occluder_destroy(p_handle, true); },
        [](PortalRenderer &p_renderer) { return p_renderer.occluder_create(); });
}

// Ties the placed occluder to a shape. The instance's handle comes from the scenario's renderer,
// while the resource's handle comes from the shared store, so the store is passed along to resolve
// it.
void VisualServerScene::occluder_instance_link_resource(RID p_occluder_instance, RID p_occluder_resource) {
    OccluderInstance *oi = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!oi);
    ERR_FAIL_COND(!oi->scenario);
    OccluderResource *res = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!res);
    oi->resource = p_occluder_resource;
    oi->scenario->portal_renderer.occluder_link_resource(oi->handle, res->handle, portal_resources);
}

// The renderer must know the occluder for this, so the scenario has to be set first. The same
// holds for the active flag and for linking a shape.
void VisualServerScene::occluder_instance_set_transform(RID p_occluder_instance, const Transform &p_xform) {
    OccluderInstance *oi = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!oi);
    ERR_FAIL_COND(!oi->scenario);
    oi->transform = p_xform;
    oi->scenario->portal_renderer.occluder_set_transform(oi->handle, p_xform);
}

void VisualServerScene::occluder_instance_set_active(RID p_occluder_instance, bool p_active) {
    OccluderInstance *oi = occluder_instance_owner.get(p_occluder_instance);
    ERR_FAIL_COND(!oi);
    ERR_FAIL_COND(!oi->scenario);
    oi->active = p_active;
    oi->scenario->portal_renderer.occluder_set_active(oi->handle, p_active);
}

// Unlike an occluder instance, a shape belongs to no scenario. It gets its handle from the shared
// store at once and keeps it until it is freed.
RID VisualServerScene::occluder_resource_create() {
    OccluderResource *res = memnew(OccluderResource);
    res->handle = portal_resources.occluder_resource_create();
    return occluder_resource_owner.make(res);
}

void VisualServerScene::occluder_resource_prepare(RID p_occluder_resource, int p_type) {
    OccluderResource *res = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!res);
    // The range is checked before the integer is turned into the enum, so no value outside its
    // members reaches the store.
    ERR_FAIL_COND(p_type < VSPortalTypes::OT_UNDEFINED || p_type > VSPortalTypes::OT_MESH);
    res->type = p_type;
    portal_resources.occluder_resource_prepare(res->handle, VSPortalTypes::OccluderType(p_type));
}

void VisualServerScene::occluder_resource_spheres_update(RID p_occluder_resource, const Vector<Plane> &p_spheres) {
    OccluderResource *res = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!res);
    res->spheres = p_spheres;
    portal_resources.occluder_resource_update_spheres(res->handle, p_spheres);
}

// Keeps the data as given and converts it to the store's own input type, face by face. Each call
// replaces the whole mesh.
void VisualServerScene::occluder_resource_mesh_update(RID p_occluder_resource,
                                                     const VisualServer::OccluderMeshData &p_mesh_data) {
    OccluderResource *res = occluder_resource_owner.get(p_occluder_resource);
    ERR_FAIL_COND(!res);
    res->mesh = p_mesh_data;
    PortalResources::MeshInput input;
    input.vertices.resize(p_mesh_data.vertices.size());
    for (int i = 0; i < p_mesh_data.vertices.size(); i++) {
        input.vertices[i] = p_mesh_data.vertices[i];
    }
    input.faces.resize(p_mesh_data.faces.size());
    for (int f = 0; f < p_mesh_data.faces.size(); f++) {
        const VisualServer::OccluderMeshData::Face &face = p_mesh_data.faces[f];
        PortalResources::MeshInput::Face &out = input.faces[f];
        out.plane = face.plane;
        out.two_way = face.two_way;
        for (int i = 0; i < face.indices.size(); i++) {
            out.indices.push_back(face.indices[i]);
        }
        out.holes.resize(face.holes.size());
        // A face can have several holes, each with its own ring of indices. The outer array is
        // sized beforehand, so out.holes[h] exists even for a hole without indices.
        for (int h = 0; h < face.holes.size(); h++) {
            for (int i = 0; i < face.holes[h].indices.size(); i++) {
                out.holes[h].indices.push_back(face.holes[h].indices[i]);
            }
        }
    }
    portal_resources.occluder_resource_update_mesh(res->handle, input);
}

void VisualServerScene::set_use_occlusion_culling(bool p_enable) {
    use_occlusion_culling = p_enable;
}

// An unknown scenario gives an empty mesh without an error, unlike most calls here.
Geometry::MeshData VisualServerScene::occlusion_debug_polygons(RID p_scenario) const {
    const Scenario *scenario = scenario_owner.get(p_scenario);
    if (!scenario) {
        return Geometry::MeshData();
    }
    return scenario->portal_renderer.get_occlusion_culler().build_debug_mesh();
}

RID VisualServerScene::room_create() {
    return room_owner.make(memnew(Room));
}

void VisualServerScene::room_set_scenario(RID p_room, RID p_scenario) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    move_to_scenario(
        room, scenario_owner.get(p_scenario),
        [](PortalRenderer &p_renderer, uint32_t p_handle) { p_renderer.room_destroy(p_handle); },
        [](PortalRenderer &p_renderer) { return p_renderer.room_create(); });
}

// Places a static or dynamic instance in a room. The renderer keeps the instance pointer and
// returns a handle, which is stored in the instance so that leaving the scenario can undo it.
void VisualServerScene::room_add_instance(RID p_room, RID p_instance, const AABB &p_aabb,
                                          const Vector<Vector3> &p_object_pts) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(!room->scenario);
    Scenario *scenario = room->scenario;
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    // Only an instance of this scenario can be unloaded-on-change through its handle.
    ERR_FAIL_COND(instance->scenario != scenario);
    AABB bounds = p_aabb;
    if (instance->extra_margin != 0.0f) { // a NaN margin too
        // Widens the box by the margin on each side: with a margin of 0.5, a side from 0 to 2
        // becomes one from -0.5 to 2.5. The position moves by one margin, and the size grows by
        // two.
        bounds.position -= Vector3(instance->extra_margin, instance->extra_margin, instance->extra_margin);
        bounds.size += Vector3(instance->extra_margin, instance->extra_margin, instance->extra_margin) * 2;
    }
    // Roaming and global instances already have a moving entry from
    // _instance_create_occlusion_rep. Giving them a room handle here would overwrite it, and the
    // entry could no longer be destroyed.
    if (instance->portal_mode != 0 && instance->portal_mode != 1) {
        return;
    }
    instance->occlusion_handle = scenario->portal_renderer.room_add_instance(room->handle, instance, bounds,
                                                                            instance->portal_mode == 1, p_object_pts);
}

void VisualServerScene::room_add_ghost(RID p_room, ObjectID p_object_id, const AABB &p_aabb) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(!room->scenario);
    Scenario *scenario = room->scenario;
    scenario->portal_renderer.room_add_ghost(room->handle, p_object_id, p_aabb);
}

// The room's shape reaches the renderer in three forms, as planes, box and vertices, all passed
// through unchanged. Like the other room calls, it needs a scenario because the handle is zero
// without one.
void VisualServerScene::room_set_bound(RID p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex,
                                       const AABB &p_aabb, const Vector<Vector3> &p_verts) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(!room->scenario);
    Scenario *scenario = room->scenario;
    scenario->portal_renderer.room_set_bound(room->handle, p_room_object_id, p_convex, p_aabb, p_verts);
}

void VisualServerScene::room_prepare(RID p_room, int32_t p_priority) {
    Room *room = room_owner.get(p_room);
    ERR_FAIL_COND(!room);
    ERR_FAIL_COND(!room->scenario);
    Scenario *scenario = room->scenario;
    scenario->portal_renderer.room_prepare(room->handle, p_priority);
}

void VisualServerScene::rooms_and_portals_clear(RID p_scenario) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_and_portals_clear();
}

void VisualServerScene::rooms_unload(RID p_scenario, String p_reason) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_unload(p_reason);
}

void VisualServerScene::rooms_finalize(RID p_scenario, bool p_generate_pvs, bool p_cull_using_pvs,
                                       bool p_use_secondary_pvs, bool p_use_signals, String p_pvs_filename,
                                       bool p_use_simple_pvs, bool p_log_pvs_generation) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    // Moving instances are placed from their world bounds: bring them up to date first.
    flush_instance_updates();
    scenario->portal_renderer.rooms_finalize(p_generate_pvs, p_cull_using_pvs, p_use_secondary_pvs, p_use_signals,
                                             p_pvs_filename, p_use_simple_pvs, p_log_pvs_generation);
}

// The planes come by pointer and are handed on as they are. While the override is on,
// _cull_convex_from_point uses the point and planes stored by the renderer in place of the
// camera's.
void VisualServerScene::rooms_override_camera(RID p_scenario, bool p_override, const Vector3 &p_point,
                                              const Vector<Plane> *p_convex) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_override_camera(p_override, p_point, p_convex);
}

void VisualServerScene::rooms_set_active(RID p_scenario, bool p_active) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_set_active(p_active);
}

void VisualServerScene::rooms_set_params(RID p_scenario, int p_portal_depth_limit, real_t p_roaming_expansion_margin) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_set_params(p_portal_depth_limit, p_roaming_expansion_margin);
}

void VisualServerScene::rooms_set_debug_feature(RID p_scenario, int p_feature, bool p_active) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_set_debug_feature(p_feature, p_active);
}

void VisualServerScene::rooms_update_gameplay_monitor(RID p_scenario, const Vector<Vector3> &p_camera_positions) {
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->portal_renderer.rooms_update_gameplay_monitor(p_camera_positions);
}

bool VisualServerScene::rooms_is_loaded(RID p_scenario) const {
    const Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, false);
    return scenario->portal_renderer.rooms_is_loaded();
}

// Stored for scenarios created later and pushed to those that exist, so all portal renderers
// report to the same object. A null pointer detaches them all.
void VisualServerScene::callbacks_register(VisualServerCallbacks *p_callbacks) {
    callbacks = p_callbacks;
    scenario_owner.for_each([p_callbacks](Scenario *p_scenario) { p_scenario->portal_renderer.set_callbacks(p_callbacks); });
}

// Finds the objects a camera would see, without drawing. It flushes first, so that instances moved
// just before the call are found in their new place. It uses the stored transform and not the
// blended one of the current frame.
Vector<ObjectID> VisualServerScene::camera_cull(RID p_camera, RID p_scenario, real_t p_aspect) {
    Vector<ObjectID> ids;
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND_V(!camera, ids);
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, ids);
    flush_instance_updates();
    CameraMatrix projection;
    switch (camera->type) {
    case Camera::ORTHOGONAL:
        projection.set_orthogonal(camera->size, p_aspect, camera->znear, camera->zfar, camera->vaspect);
        break;
    case Camera::FRUSTUM: {
        // camera->size spans the width (the height with a vertical aspect), shifted by the offset.
        const real_t width = camera->vaspect ? camera->size * p_aspect : camera->size;
        const real_t height = p_aspect != 0 ? width / p_aspect : 0;
        projection.set_frustum(-width / 2 + camera->offset.x, width / 2 + camera->offset.x,
                               -height / 2 + camera->offset.y, height / 2 + camera->offset.y, camera->znear,
                               camera->zfar);
    } break;
    default:
        projection.set_perspective(camera->fov, p_aspect, camera->znear, camera->zfar, camera->vaspect);
        break;
    }
    const Vector<Plane> planes = projection.get_projection_planes(camera->transform);
    LocalVector<Instance *> result;
    result.resize(1024);
    // The hint is passed by reference and lives in the camera, so a portal search can start from
    // the room found last time. The mask admits every type here.
    const int count = _cull_convex_from_point(scenario, camera->transform, projection, planes, result.ptr(),
                                              result.size(), camera->previous_room_id_hint, 0xFFFFFFFF);
    for (int i = 0; i < count; i++) {
        // The index knows nothing of layers or object ids. Hits that are hidden, have no object
        // behind them or share no layer with the camera are dropped here.
        if (result[i]->visible && result[i]->object_id && (result[i]->layer_mask & camera->visible_layers)) {
            ids.push_back(result[i]->object_id);
        }
    }
    return ids;
}

// -- Culling queries --------------------------------------------------------------------------------

static void collect_object_ids(VisualServerScene::Instance *const *p_cull, int p_count, Vector<ObjectID> &r_ids) {
    for (int i = 0; i < p_count; i++) {
        const VisualServerScene::Instance *instance = p_cull[i];
        ERR_CONTINUE(!instance);
        // Instances without an object id have nothing to report to the caller, so the result can
        // be shorter than the number of hits.
        if (instance->object_id) {
            r_ids.push_back(instance->object_id);
        }
    }
}

// Results are capped at what the stack array holds, as the renderer's own culls are.
static constexpr int CULL_QUERY_MAX = 1024;

// Queued changes are flushed before the query, so the answer matches what callers have set so far.
// Visibility needs no test here: hidden instances that the index keeps out of its tree are not
// found.
Vector<ObjectID> VisualServerScene::instances_cull_aabb(const AABB &p_aabb, RID p_scenario) {
    Vector<ObjectID> instances;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, instances);
    flush_instance_updates();
    Instance *cull[CULL_QUERY_MAX];
    const int count = scenario->sps->cull_aabb(p_aabb, cull, CULL_QUERY_MAX, nullptr, 0xFFFFFFFF);
    collect_object_ids(cull, count, instances);
    return instances;
}

// The length of the direction scales the reach: from (0, 1, 0) with the direction (0, 0, -1), the
// segment ends at (0, 1, -10000), and with half that direction at (0, 1, -5000).
Vector<ObjectID> VisualServerScene::instances_cull_ray(const Vector3 &p_from, const Vector3 &p_to, RID p_scenario) {
    Vector<ObjectID> instances;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, instances);
    flush_instance_updates();
    Instance *cull[CULL_QUERY_MAX];
    // The second argument is a direction, scaled to a long segment.
    const int count =
        scenario->sps->cull_segment(p_from, p_from + p_to * 10000.0f, cull, CULL_QUERY_MAX, nullptr, 0xFFFFFFFF);
    collect_object_ids(cull, count, instances);
    return instances;
}

// A convex without planes, or one whose planes enclose nothing, gives an empty list when the tree
// index is in use.
Vector<ObjectID> VisualServerScene::instances_cull_convex(const Vector<Plane> &p_convex, RID p_scenario) {
    Vector<ObjectID> instances;
    Scenario *scenario = scenario_owner.get(p_scenario);
    ERR_FAIL_COND_V(!scenario, instances);
    flush_instance_updates();
    Instance *cull[CULL_QUERY_MAX];
    const int count = scenario->sps->cull_convex(p_convex, cull, CULL_QUERY_MAX, 0xFFFFFFFF);
    collect_object_ids(cull, count, instances);
    return instances;
}

// -- Instance geometry settings ---------------------------------------------------------------------

void VisualServerScene::instance_geometry_set_flag(RID p_instance, VisualServer::InstanceFlags p_flags,
                                                   bool p_enabled) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    switch (p_flags) {
    // The same field is written by instance_set_use_lightmap, so the later of the two calls
    // decides.
    case VisualServer::INSTANCE_FLAG_USE_BAKED_LIGHT:
        instance->baked_light = p_enabled;
        break;
    case VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE:
        // As long as this is set, each camera pass that keeps the instance asks for another
        // redraw.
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
    // The casting setting is weighed together with the materials, so a material update is
    // requested; that pass also marks the lights when the outcome differs.
    _instance_queue_update(instance, false, true);
}

void VisualServerScene::instance_geometry_set_material_override(RID p_instance, RID p_material) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    // Owners are registered per material, so the old one is released before the field is
    // overwritten. free() releases whatever is left in it.
    if (instance->material_override.is_valid()) {
        VisualComponents::storage->material_remove_instance_owner(instance->material_override, instance);
    }
    instance->material_override = p_material;
    _instance_queue_update(instance, false, true);
    if (p_material.is_valid()) {
        VisualComponents::storage->material_add_instance_owner(p_material, instance);
    }
}

// Works like the override but fills a separate slot. The overlay is drawn in addition to the
// normal materials and can make an instance cast a shadow that would otherwise cast none.
void VisualServerScene::instance_geometry_set_material_overlay(RID p_instance, RID p_material) {
    Instance *instance = instance_owner.get(p_instance);
    ERR_FAIL_COND(!instance);
    if (instance->material_overlay.is_valid()) {
        VisualComponents::storage->material_remove_instance_owner(instance->material_overlay, instance);
    }
    instance->material_overlay = p_material;
    _instance_queue_update(instance, false, true);
    if (p_material.is_valid()) {
        VisualComponents::storage->material_add_instance_owner(p_material, instance);
    }
}

// These four values are just stored, and nothing is queued, since neither the box nor the
// materials depend on them.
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

// -- Physics interpolation --------------------------------------------------------------------------

namespace {

// Removes each occurrence, as some of these lists can hold an item more than once. After a removal
// the index stays put, because the last element has been moved into the gap and has yet to be
// looked at.
template <class T>
void remove_every_unordered(LocalVector<T *> &r_list, const T *p_item) {
    for (uint32_t i = 0; i < r_list.size();) {
        if (r_list[i] == p_item) {
            r_list.remove_unordered(i);
        } else {
            i++;
        }
    }
}

// The share of the physics tick that has passed at this frame; 0 without an engine.
real_t physics_interpolation_fraction() {
    const Engine *engine = Engine::get_singleton();
    return engine ? engine->get_physics_interpolation_fraction() : 0.0f;
}

} // namespace

// Condenses a transform to one float for a quick test of inequality. Different transforms can
// share a sum, for example two that differ in swapping x and y of the origin, so equal sums call
// for a full comparison.
float VisualServerScene::transform_checksum(const Transform &p_transform) {
    const Basis &b = p_transform.basis;
    const Vector3 &o = p_transform.origin;
    // The association is fixed so that equal transforms always give equal sums.
    const float row0 = (b.elements[0][1] + b.elements[0][0]) + b.elements[0][2];
    const float row1 = (b.elements[1][0] + b.elements[1][1]) + b.elements[1][2];
    const float row2 = (b.elements[2][0] + b.elements[2][1]) + b.elements[2][2];
    const float origin = (o.x + o.y) + o.z;
    // For the identity basis and the origin (1, 2, 3) the rows are 1, 1, 1 and the origin sum is
    // 6, which gives (1 + (6 - 1)) - 1 = 5.
    return (row1 + (origin - row0)) - row2;
}

// The lists hold plain pointers: whatever leaves its scenario or is freed leaves them too, whether
// interpolation is on or not, so that turning it on again never meets a freed record.
void VisualServerScene::_interpolation_forget_instance(Instance *p_instance) {
    // The flags are cleared along with the entries. If one stayed set, the instance would not be
    // entered in the lists again when it next moves.
    p_instance->on_interpolate_list = false;
    p_instance->on_interpolate_transform_list = false;
    remove_every_unordered(interpolation.interpolate_list, p_instance);
    remove_every_unordered(*interpolation.transform_update_list_curr, p_instance);
    remove_every_unordered(*interpolation.transform_update_list_prev, p_instance);
    // The teleport list has no flag to keep out duplicates, so an instance reset twice within a
    // frame sits in it twice and both entries have to go.
    remove_every_unordered(interpolation.teleport_list, p_instance);
}

void VisualServerScene::_interpolation_forget_camera(Camera *p_camera) {
    p_camera->on_interpolate_transform_list = false;
    remove_every_unordered(*interpolation.camera_transform_update_list_curr, p_camera);
    remove_every_unordered(*interpolation.camera_transform_update_list_prev, p_camera);
    remove_every_unordered(interpolation.camera_teleport_list, p_camera);
}

// Closes a physics tick. The transforms set since the last call become the start of the next
// blend, and what did not move again is taken out of the blending. An instance moved once is in
// the current list now, in the previous list at the next call, and is settled then.
void VisualServerScene::interpolation_tick() {
    VisualComponents::storage->interpolation_tick();

    // What moved in the tick before and not since rests at its last tick transform.
    LocalVector<Instance *> &prev = *interpolation.transform_update_list_prev;
    for (uint32_t i = 0; i < prev.size(); i++) {
        Instance *instance = prev[i];
        // The flag is still set for what was moved again during this tick. This loop therefore has
        // to run before the next one, which clears the flags.
        if (!instance || instance->on_interpolate_transform_list) {
            continue;
        }
        // The last drawn frame may have shown a point short of the target. Writing the exact
        // transform ends the blend at its goal and not at that point.
        instance->transform = instance->current_transform;
        instance->previous_transform = instance->current_transform;
        instance->on_interpolate_list = false;
        _instance_queue_update(instance, true);
        interpolation.interpolate_list.erase(instance);
    }
    LocalVector<Instance *> &curr = *interpolation.transform_update_list_curr;
    for (uint32_t i = 0; i < curr.size(); i++) {
        Instance *instance = curr[i];
        if (!instance) {
            continue;
        }
        // Cleared so that the next set_transform can enter the instance again. From here until
        // then both ends are equal, and the blend shows a resting instance.
        instance->on_interpolate_transform_list = false;
        instance->previous_transform = instance->current_transform;
        instance->previous_checksum = instance->current_checksum;
    }
    // The lists change roles through their pointers, without copying. The one now called current
    // held the older entries, which have been dealt with, and is emptied for the coming tick.
    SWAP(interpolation.transform_update_list_curr, interpolation.transform_update_list_prev);
    interpolation.transform_update_list_curr->clear();

    LocalVector<Camera *> &camera_prev = *interpolation.camera_transform_update_list_prev;
    for (uint32_t i = 0; i < camera_prev.size(); i++) {
        Camera *camera = camera_prev[i];
        if (camera && !camera->on_interpolate_transform_list) {
            // For cameras, transform itself is the blend's target, so a resting camera merely has
            // its two ends made equal.
            camera->transform = camera->previous_transform;
        }
    }
    LocalVector<Camera *> &camera_curr = *interpolation.camera_transform_update_list_curr;
    for (uint32_t i = 0; i < camera_curr.size(); i++) {
        Camera *camera = camera_curr[i];
        if (!camera) {
            continue;
        }
        camera->on_interpolate_transform_list = false;
        camera->previous_transform = camera->transform;
    }
    SWAP(interpolation.camera_transform_update_list_curr, interpolation.camera_transform_update_list_prev);
    interpolation.camera_transform_update_list_curr->clear();
}

// Runs once per frame: it applies the queued jumps and then, if the frame will be drawn, writes
// the blended transforms and queues the instances. A flush has to follow before culling, as the
// index still holds the old boxes.
void VisualServerScene::interpolation_frame(bool p_will_draw) {
    VisualComponents::storage->interpolation_frame(p_will_draw);

    for (uint32_t i = 0; i < interpolation.teleport_list.size(); i++) {
        Instance *instance = interpolation.teleport_list[i];
        if (!instance) {
            continue;
        }
        // With both ends equal, any fraction gives the same place, so the jump is shown without a
        // slide.
        instance->previous_transform = instance->current_transform;
        instance->previous_checksum = instance->current_checksum;
    }
    interpolation.teleport_list.clear();
    for (uint32_t i = 0; i < interpolation.camera_teleport_list.size(); i++) {
        if (Camera *camera = interpolation.camera_teleport_list[i]) {
            camera->previous_transform = camera->transform;
        }
    }
    interpolation.camera_teleport_list.clear();

    // The jumps above are done even for a frame that is not drawn; otherwise their lists would
    // grow, and a later frame would jump to an outdated place.
    if (!p_will_draw) {
        return;
    }
    const real_t fraction = physics_interpolation_fraction();
    for (uint32_t i = 0; i < interpolation.interpolate_list.size(); i++) {
        Instance *instance = interpolation.interpolate_list[i];
        if (!instance) {
            continue;
        }
        const Transform &from = instance->previous_transform;
        const Transform &to = instance->current_transform;
        // A straight blend between the ticks: from x = 0 to x = 10 at a fraction of 0.25 gives
        // 2.5. The basis goes through a method chosen when the transform was set.
        instance->transform.origin = from.origin + (to.origin - from.origin) * fraction;
        interpolate_basis_by_method(from.basis, to.basis, instance->transform.basis, instance->interpolation_method,
                                    fraction);
        _instance_queue_update(instance, true);
    }
}

// Blends on request and stores nothing, so the camera's own transform stays that of the tick.
// Without interpolation it is returned as it is.
Transform VisualServerScene::camera_get_render_transform(const Camera *p_camera) const {
    if (!interpolation_enabled || !p_camera->interpolated) {
        return p_camera->transform;
    }
    const real_t fraction = physics_interpolation_fraction();
    const Transform &from = p_camera->previous_transform;
    const Transform &to = p_camera->transform;
    Transform result;
    result.origin = from.origin + (to.origin - from.origin) * fraction;
    interpolate_basis_by_method(from.basis, to.basis, result.basis, p_camera->interpolation_method, fraction);
    return result;
}

// -- Camera rendering preparation -------------------------------------------------------------------

namespace {

// The plane through p_point with normal p_normal.
Plane plane_through(const Vector3 &p_point, const Vector3 &p_normal) {
    // A plane stores its distance along the normal, so the dot product of the two makes the plane
    // pass through the point.
    return Plane(p_normal, p_normal.dot(p_point));
}

// The camera's look direction, normalised; a zero axis gives the zero vector.
Vector3 look_direction(const Transform &p_transform) {
    return -p_transform.basis.get_axis(2).normalized();
}

} // namespace

// Culls a view through rooms and portals when they are loaded and active, and through the spatial
// index otherwise. With the index, occluded instances are sifted out afterwards. Both ways write
// to r_result and return how many entries are valid.
int VisualServerScene::_cull_convex_from_point(Scenario *p_scenario, const Transform &p_transform,
                                               const CameraMatrix &p_projection, const Vector<Plane> &p_convex,
                                               Instance **r_result, int p_result_max, int32_t &r_previous_room_id_hint,
                                               uint32_t p_mask) {
    PortalRenderer &renderer = p_scenario->portal_renderer;
    OcclusionCuller &culler = renderer.get_occlusion_culler();
    // Both paths hand the occlusion culler the view first: the portal trace culls with it too.
    culler.set_camera(p_projection * CameraMatrix(p_transform.affine_inverse()));
    // The smaller of the caller's room and the portal renderer's limit holds for both paths.
    const int result_max = MIN(p_result_max, int(PortalRenderer::MAX_CULL_RESULTS));
    if (renderer.is_active() && renderer.rooms_is_loaded()) {
        int count;
        // An overridden camera replaces the point and the planes but not the mask or the room
        // hint. The planes are copied because the renderer's list has another container type.
        if (renderer.is_camera_overridden()) {
            Vector<Plane> planes;
            const LocalVector<Plane> &override_planes = renderer.get_override_camera_planes();
            for (uint32_t i = 0; i < override_planes.size(); i++) {
                planes.push_back(override_planes[i]);
            }
            count = renderer.cull_instances(renderer.get_override_camera_pos(), planes,
                                            reinterpret_cast<RID_Data **>(r_result), result_max, p_mask,
                                            r_previous_room_id_hint);
        } else {
            count = renderer.cull_instances(p_transform.origin, p_convex, reinterpret_cast<RID_Data **>(r_result),
                                            result_max, p_mask, r_previous_room_id_hint);
        }
        // A count of -1 means the portal search could not answer, and the index is asked after
        // all. A count of 0 is a real result and is returned.
        if (count != -1) {
            return count;
        }
    }
    // Occlusion needs occluders in the scenario, the global switch and the shared store. If any of
    // them is lacking, the frustum result is final.
    int count = p_scenario->sps->cull_convex(p_convex, r_result, result_max, p_mask);
    if (!renderer.get_occluder_count() || !use_occlusion_culling || !renderer.get_resources()) {
        return count;
    }
    // Kept between calls, so a frame's culls allocate no plane list.
    if (occlusion_planes.size() != uint32_t(p_convex.size())) {
        occlusion_planes.resize(p_convex.size());
    }
    for (int i = 0; i < p_convex.size(); i++) {
        occlusion_planes[i] = p_convex[i];
    }
    culler.prepare_occluders(&renderer, *renderer.get_resources(), renderer.get_occluder_ids(), p_transform.origin,
                             occlusion_planes, nullptr);
    // Compacts the array in place: a hidden entry is overwritten by the last one and the same
    // position is tested again, so the order of the results is not kept. With [A, B, C] and A
    // occluded, the array becomes [C, B].
    for (int i = 0; i < count;) {
        const Instance *instance = r_result[i];
        // Global instances are exempt from occlusion, and without active occluders the box test is
        // skipped for all the others too.
        if (instance->portal_mode == 3 || !culler.are_occluders_present() ||  // PORTAL_MODE_GLOBAL
            !culler.is_aabb_occluded(instance->transformed_aabb)) {
            i++;
            continue;
        }
        r_result[i] = r_result[--count];
    }
    return count;
}

// Draws one camera: it builds the projection, prepares the lists for the blended transform and
// renders from them. Both steps receive the same transform and projection, since the depths and
// shadows of the first belong to the second.
void VisualServerScene::render_camera(RID p_camera, RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    Scenario *scenario = scenario_owner.get(p_scenario);
    if (!scenario) {
        return; // a viewport without a world draws no 3D
    }
    // The sizes are cut to whole pixels before the division, so 1280.7 by 720 gives the ratio of
    // 1280 to 720.
    const real_t aspect = real_t(int(p_viewport_size.width)) / real_t(int(p_viewport_size.height));
    CameraMatrix projection;
    bool orthogonal = false;
    switch (camera->type) {
    case Camera::ORTHOGONAL:
        projection.set_orthogonal(camera->size, aspect, camera->znear, camera->zfar, camera->vaspect);
        orthogonal = true;
        break;
    case Camera::FRUSTUM: {
        const real_t s = camera->vaspect ? camera->size : camera->size * aspect;
        projection.set_frustum(-s / 2 + camera->offset.x, s / 2 + camera->offset.x, -s / aspect / 2 + camera->offset.y,
                               s / aspect / 2 + camera->offset.y, camera->znear, camera->zfar);
    } break;
    case Camera::PERSPECTIVE:
        projection.set_perspective(camera->fov, aspect, camera->znear, camera->zfar, camera->vaspect);
        break;
    default:
        break; // the identity
    }
    // Read once and used twice; a second reading could see another fraction of the tick.
    const Transform transform = camera_get_render_transform(camera);
    _prepare_scene(transform, projection, orthogonal, camera->visible_layers, scenario, p_shadow_atlas, RID(),
                   camera->previous_room_id_hint);
    _render_scene(transform, projection, 0, orthogonal, camera->env, scenario, p_shadow_atlas, RID(), -1);
}

// Draws one eye of a headset. The left or mono eye prepares the shared lists, and the right eye
// renders from what the left one prepared, so the left must be drawn first with no other prepare
// in between.
void VisualServerScene::render_camera(const Ref<ARVRInterface> &p_interface, ARVRInterface::Eyes p_eye, RID p_camera,
                                      RID p_scenario, Size2 p_viewport_size, RID p_shadow_atlas) {
    Camera *camera = camera_owner.get(p_camera);
    ERR_FAIL_COND(!camera);
    Scenario *scenario = scenario_owner.get(p_scenario);
    if (!scenario || p_interface.is_null()) {
        return;
    }
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    const Transform world_origin = arvr_server ? arvr_server->get_world_origin() : Transform();
    const real_t aspect = real_t(int(p_viewport_size.width)) / real_t(int(p_viewport_size.height));
    const CameraMatrix projection = p_interface->get_projection_for_eye(p_eye, aspect, camera->znear, camera->zfar);
    const Transform transform = p_interface->get_transform_for_eye(p_eye, world_origin);

    if (p_eye == ARVRInterface::EYE_LEFT) {
        // One frustum that holds both eyes' views, from a point behind the two.
        const Transform right = p_interface->get_transform_for_eye(ARVRInterface::EYE_RIGHT, world_origin);
        Transform mono = transform;
        // The point midway between the eyes. Half the eye distance is then measured from it to the
        // left eye.
        mono.origin = (transform.origin + right.origin) * 0.5f;
        const float eye_dist = (mono.origin - transform.origin).length();
        const float z_near = projection.get_z_near();
        const float z_far = projection.get_z_far();
        // Recovers the width of the near plane from the projection matrix, whose first entry is 2
        // * near / width. The shifts undo the off-centre terms in the same way, and height follows
        // the second entry.
        const float width = float(2.0 * double(z_near) / double(projection.matrix[0][0]));
        const float x_shift = width * projection.matrix[2][0];
        const float height = float(2.0 * double(z_near) / double(projection.matrix[1][1]));
        const float y_shift = height * projection.matrix[2][1];
        // The leftmost edge seen by the left eye, measured from the midpoint, at the near plane;
        // the next value is the same at the far plane. The right edge is taken as the mirror
        // image, so just the left one is computed.
        const float left_near = float(-double(eye_dist) - double(width - x_shift) * 0.5);
        float left_far = float(-double(eye_dist) - double(z_far) * double(width - x_shift) * 0.5 / double(z_near));
        const float left_far_right_eye =
            float(double(eye_dist) - double(z_far) * double(width + x_shift) * 0.5 / double(z_near));
        // With strongly turned views, the right eye can reach further left at the far plane than
        // the left eye does. The more distant of the two edges is used.
        left_far = MIN(left_far, left_far_right_eye);
        // Extends the line between the near and far edges back to where its width is zero. With
        // half an eye distance of 0.03, near 0.1, far 100, width 0.2 and no shift, the edges are
        // -0.13 and -100.03, the slope is -1 and the viewpoint moves back by 0.03.
        const float slope = (left_far - left_near) / (z_far - z_near);
        const float z_shift = left_near / slope - z_near;
        // The vertical edges are stretched by the same shift, since the near plane now lies
        // further from the viewpoint. The result is a little larger than either eye needs.
        float top_near = (height - y_shift) * 0.5f;
        top_near += (top_near / z_near) * z_shift;
        float bottom_near = -(height + y_shift) * 0.5f;
        bottom_near += (bottom_near / z_near) * z_shift;
        CameraMatrix combined;
        // Near and far grow by the shift, so the planes stay where they were in the world while
        // the viewpoint moves back.
        combined.set_frustum(left_near, -left_near, bottom_near, top_near, z_near + z_shift, z_far + z_shift);
        Transform back;
        back.origin = Vector3(0, 0, z_shift);
        // Multiplied on the right, so the shift happens along the view's own z axis, which points
        // backwards.
        mono = mono * back;
        _prepare_scene(mono, combined, false, camera->visible_layers, scenario, p_shadow_atlas, RID(),
                       camera->previous_room_id_hint);
    } else if (p_eye == ARVRInterface::EYE_MONO) {
        _prepare_scene(transform, projection, false, camera->visible_layers, scenario, p_shadow_atlas, RID(),
                       camera->previous_room_id_hint);
    }
    // The right eye renders the lists the left one prepared.
    _render_scene(transform, projection, p_eye, false, camera->env, scenario, p_shadow_atlas, RID(), -1);
}

// Hands the shared arrays to the renderer. It relies on the counts and lists left by the last
// _prepare_scene. The environment is the first valid one of the given, the scenario's own and the
// scenario's fallback.
void VisualServerScene::_render_scene(const Transform &p_transform, const CameraMatrix &p_projection, int p_eye,
                                      bool p_orthogonal, RID p_force_environment, Scenario *p_scenario,
                                      RID p_shadow_atlas, RID p_reflection_probe, int p_reflection_probe_pass) {
    RID environment = p_scenario->fallback_environment;
    if (p_force_environment.is_valid()) {
        environment = p_force_environment;
    } else if (p_scenario->environment.is_valid()) {
        environment = p_scenario->environment;
    }
    // Instance's first and only base is the renderer's record type.
    RasterizerScene::InstanceBase **instances = reinterpret_cast<RasterizerScene::InstanceBase **>(instance_cull_result);
    // Positional and directional lights share one array, positional ones first, so the count
    // passed is the sum of the two.
    VisualComponents::scene_renderer->render_scene(
        p_transform, p_projection, p_eye, p_orthogonal, instances, instance_cull_count, light_instance_cull_result,
        light_cull_count + directional_light_count, reflection_probe_instance_cull_result, reflection_probe_cull_count,
        environment, p_shadow_atlas, p_scenario->reflection_atlas, p_reflection_probe, p_reflection_probe_pass);
}

// Estimates how large a light appears on screen, which the shadow atlas uses to divide its space.
// It projects the centre and a point on the rim onto the near plane and compares the diameter with
// the sum of the half extents. A light of radius 2 that is 10 away with near 0.1 has a projected
// diameter of 0.04.
float VisualServerScene::_light_coverage(const Instance *p_light, const Transform &p_camera_transform,
                                         const CameraMatrix &p_projection, bool p_orthogonal) {
    const real_t z_near = p_projection.get_z_near();
    const Vector3 camera_z = p_camera_transform.basis.get_axis(2);
    const Plane near_plane = plane_through(p_camera_transform.origin + camera_z * -z_near, -camera_z);
    const Vector2 half = p_projection.get_viewport_half_extents();
    const Vector3 camera_x = p_camera_transform.basis.get_axis(0);

    Vector3 points[2];
    const RID base = p_light->base;
    switch (VisualComponents::storage->light_get_type(base)) {
    case VisualServer::LIGHT_OMNI: {
        const real_t radius = VisualComponents::storage->light_get_param(base, VisualServer::LIGHT_PARAM_RANGE);
        // The rim point is offset along the camera's x axis, so both points lie at the same depth
        // and the segment is seen at its full length.
        points[0] = p_light->transform.origin;
        points[1] = p_light->transform.origin + camera_x * radius;
    } break;
    case VisualServer::LIGHT_SPOT: {
        const real_t radius = VisualComponents::storage->light_get_param(base, VisualServer::LIGHT_PARAM_RANGE);
        const real_t angle =
            VisualComponents::storage->light_get_param(base, VisualServer::LIGHT_PARAM_SPOT_ANGLE) * 0.017453292f;
        // A spot is measured by the disc at the end of its cone. For a range of 10 and an angle of
        // 30 degrees the disc has radius 5 and lies about 8.66 along the beam.
        const real_t w = radius * Math::sin(angle);
        const real_t d = radius * Math::cos(angle);
        const Vector3 base_point = p_light->transform.origin - p_light->transform.basis.get_axis(2).normalized() * d;
        points[0] = base_point;
        points[1] = base_point + camera_x * w;
    } break;
    default:
        // Directional lights do not come here: the caller goes through the positional lights
        // alone.
        ERR_PRINT("Invalid Light Type");
        return 0.0f;
    }
    // An orthogonal view keeps sizes at any depth, so the points are compared without projecting
    // them.
    if (!p_orthogonal) {
        for (Vector3 &point : points) {
            if (near_plane.distance_to(point) < 0) {
                point.z = -z_near;
            }
            Vector3 crossing;
            if (near_plane.intersects_segment(p_camera_transform.origin, point, &crossing)) {
                point = crossing;
            }
        }
    }
    return 2.0f * points[0].distance_to(points[1]) / (half.x + half.y);
}

// Fills the shared arrays for one view: geometry to draw, positional lights, then directional
// lights, and reflection probes. It also renders the shadow maps that are out of date and queues
// probes for step_probes. The arrays are overwritten by the next call, including the calls made
// for the faces of a reflection probe.
void VisualServerScene::_prepare_scene(const Transform &p_camera_transform, const CameraMatrix &p_projection,
                                       bool p_orthogonal, uint32_t p_visible_layers, Scenario *p_scenario,
                                       RID p_shadow_atlas, RID p_reflection_probe, int32_t &r_previous_room_id_hint) {
    RasterizerStorage *storage = VisualComponents::storage;
    RasterizerScene *renderer = VisualComponents::scene_renderer;
    // A new number for each prepared view. Instances that are kept get it as last_render_pass, and
    // those dropped get 0.
    render_pass++;
    renderer->set_scene_pass(render_pass);

    const Vector<Plane> planes = p_projection.get_projection_planes(p_camera_transform);
    const Plane near_plane = plane_through(p_camera_transform.origin, look_direction(p_camera_transform));
    const real_t z_far = p_projection.get_z_far();

    instance_cull_count = _cull_convex_from_point(p_scenario, p_camera_transform, p_projection, planes,
                                                  instance_cull_result, MAX_INSTANCE_CULL, r_previous_room_id_hint,
                                                  0xFFFFFFFF);
    light_cull_count = 0;
    reflection_probe_cull_count = 0;
    const bool shadow_atlas = p_shadow_atlas.is_valid();

    // Sorts the hits by type and compacts the array at the same time. Lights and probes are copied
    // to their own arrays and then dropped from this one, so just drawable geometry is left in it.
    for (int i = 0; i < instance_cull_count;) {
        Instance *ins = instance_cull_result[i];
        bool keep = false;
        if (!(p_visible_layers & ins->layer_mask)) {
            // another layer: dropped whatever it is
        } else if (ins->base_type == VisualServer::INSTANCE_LIGHT) {
            InstanceLightData *light = static_cast<InstanceLightData *>(ins->base_data);
            // A light that touches no geometry lights nothing and is not passed on. The limit
            // drops further lights in the order the cull returned them.
            if (ins->visible && light_cull_count < MAX_LIGHTS_CULLED && !light->geometries.empty()) {
                light_cull_result[light_cull_count] = ins;
                light_instance_cull_result[light_cull_count] = light->instance;
                if (shadow_atlas && storage->light_has_shadow(ins->base)) {
                    renderer->light_instance_mark_visible(light->instance);
                }
                light_cull_count++;
            }
        } else if (ins->base_type == VisualServer::INSTANCE_REFLECTION_PROBE) {
            InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(ins->base_data);
            // A probe being rendered must not appear in its own picture, which is why the one
            // given by p_reflection_probe is left out.
            if (ins->visible && reflection_probe_cull_count < MAX_REFLECTION_PROBES_CULLED &&
                probe->instance != p_reflection_probe && !probe->geometries.empty()) {
                if (probe->reflection_dirty || renderer->reflection_probe_instance_needs_redraw(probe->instance)) {
                    if (!probe->update_list.in_list()) {
                        // Starts the rendering at the first face. A probe that is already queued
                        // keeps its step, so one that is half done is not thrown back to the start
                        // by each frame that sees it.
                        probe->render_step = 0;
                        reflection_probe_render_list.add_last(&probe->update_list);
                    }
                    probe->reflection_dirty = false;
                }
                // A queued probe without a finished picture is not yet used; it appears in the
                // list after its first rendering is done.
                if (renderer->reflection_probe_instance_has_reflection(probe->instance)) {
                    reflection_probe_instance_cull_result[reflection_probe_cull_count++] = probe->instance;
                }
            }
        } else if (ins->base_type == VisualServer::INSTANCE_GI_PROBE) {
            InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(ins->base_data);
            if (ins->visible && !probe->update_element.in_list()) {
                // Probes are queued the first time a view sees them and stay in the list after
                // that, so step_probes goes on watching their lights.
                gi_probe_update_list.add(&probe->update_element);
            }
        } else if (is_geometry_instance(ins->base_type) && ins->visible &&
                   ins->cast_shadows != VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY) {
            keep = true;
            if (ins->redraw_if_visible) {
                VisualServerRaster::redraw_requests[0]++;
            }
            if (ins->base_type == VisualServer::INSTANCE_PARTICLES) {
                // A system with nothing left to show is dropped from drawing and asks for no
                // further frames.
                if (storage->particles_is_inactive(ins->base)) {
                    keep = false;
                } else if (OS::get_singleton() && OS::get_singleton()->is_update_pending()) {
                    storage->particles_request_process(ins->base);
                    VisualServerRaster::redraw_requests[0]++;
                }
            }
            if (keep) {
                // Done just for geometry that will be drawn, so out-of-view instances keep stale
                // lists at no cost until they are seen.
                _refresh_geometry_caches(ins);
            }
        }
        if (keep) {
            ins->last_render_pass = render_pass;
            i++;
        } else {
            // Swaps the dropped entry with the last valid one and looks at the same position
            // again, since the entry swapped in has not been examined.
            instance_cull_count--;
            SWAP(instance_cull_result[i], instance_cull_result[instance_cull_count]);
            ins->last_render_pass = 0;
        }
    }

    // Directional lights, behind the positional ones. The shadowed ones are gathered into a list
    // that keeps its storage and never holds more than the light array can: the scenario may hold
    // any number of them.
    directional_light_count = 0;
    directional_shadow_casters.clear();
    for (List<Instance *>::Element *E = p_scenario->directional_lights.front(); E; E = E->next()) {
        // The two kinds of light share one array, so the room left for directional lights depends
        // on how many positional ones were taken.
        if (light_cull_count + directional_light_count >= MAX_LIGHTS_CULLED) {
            break;
        }
        Instance *ins = E->get();
        if (!ins->visible || !ins->base_data) {
            continue;
        }
        InstanceLightData *light = static_cast<InstanceLightData *>(ins->base_data);
        if (shadow_atlas && storage->light_has_shadow(ins->base)) {
            directional_shadow_casters.push_back(ins);
        }
        light_instance_cull_result[light_cull_count + directional_light_count] = light->instance;
        directional_light_count++;
    }
    // The renderer has to know how many shadowed directional lights there are before the first one
    // is drawn, which is why they are gathered first and rendered in a second loop.
    renderer->set_directional_shadow_count(int(directional_shadow_casters.size()));
    for (uint32_t i = 0; i < directional_shadow_casters.size(); i++) {
        (void)_light_instance_update_shadow(directional_shadow_casters[i], p_camera_transform, p_projection,
                                            p_orthogonal, p_shadow_atlas, p_scenario);
    }

    // Positional shadows, redrawn when the atlas asks.
    if (shadow_atlas) {
        for (int i = 0; i < light_cull_count; i++) {
            Instance *ins = light_cull_result[i];
            if (!storage->light_has_shadow(ins->base)) {
                continue;
            }
            InstanceLightData *light = static_cast<InstanceLightData *>(ins->base_data);
            const float coverage = _light_coverage(ins, p_camera_transform, p_projection, p_orthogonal);
            // A changed light gets a new version, by which the atlas can see that its stored map
            // is old. The flag is cleared before the redraw, so the assignment below decides
            // whether it is set again.
            if (light->shadow_dirty) {
                light->last_version++;
                light->shadow_dirty = false;
            }
            if (renderer->shadow_atlas_update_light(p_shadow_atlas, light->instance, coverage, light->last_version)) {
                // The result is true when an animated material casts into the map. The light then
                // stays dirty and gets a new version, and with it another redraw, in the next
                // view.
                light->shadow_dirty = _light_instance_update_shadow(ins, p_camera_transform, p_projection,
                                                                    p_orthogonal, p_shadow_atlas, p_scenario);
            }
        }
    }

    // Depth and depth layer for sorting.
    for (int i = 0; i < instance_cull_count; i++) {
        Instance *ins = instance_cull_result[i];
        // Depth is measured to the middle of the world box and not to the instance's origin, which
        // can lie far outside its mesh.
        const Vector3 center = ins->transformed_aabb.position + ins->transformed_aabb.size * 0.5f;
        ins->depth = p_orthogonal ? near_plane.distance_to(center) : p_camera_transform.origin.distance_to(center);
        // Cuts the distance up to the far plane into 16 layers. With a far plane at 100, a depth
        // of 30 gives 4.8 and so layer 4; depths behind the camera or past the far plane go to the
        // end layers.
        ins->depth_layer = CLAMP(int(ins->depth * 16 / z_far), 0, 15);
    }
}

// The renderer's per-geometry lists of lights and probes, rebuilt only when pairing changed them.
void VisualServerScene::_refresh_geometry_caches(Instance *p_instance) {
    InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(p_instance->base_data);
    if (geometry->lighting_dirty) {
        // The array gets exactly one entry for each linked light, and the renderer's handles are
        // copied in list order. The flag is cleared last, so a failed resize tries again with the
        // next view.
        ERR_FAIL_COND(p_instance->light_instances.resize(geometry->lighting.size()) != OK);
        int index = 0;
        for (List<Instance *>::Element *E = geometry->lighting.front(); E; E = E->next()) {
            p_instance->light_instances.write[index++] = static_cast<InstanceLightData *>(E->get()->base_data)->instance;
        }
        geometry->lighting_dirty = false;
    }
    if (geometry->reflection_dirty) {
        ERR_FAIL_COND(p_instance->reflection_probe_instances.resize(geometry->reflection_probes.size()) != OK);
        int index = 0;
        for (List<Instance *>::Element *E = geometry->reflection_probes.front(); E; E = E->next()) {
            p_instance->reflection_probe_instances.write[index++] =
                static_cast<InstanceReflectionProbeData *>(E->get()->base_data)->instance;
        }
        geometry->reflection_dirty = false;
    }
    // The copy holds the renderer's object for the probe and not the scene's record, so the
    // pairing callbacks must set this flag whenever a probe is linked or unlinked.
    if (geometry->gi_probes_dirty) {
        ERR_FAIL_COND(p_instance->gi_probe_instances.resize(geometry->gi_probes.size()) != OK);
        int index = 0;
        for (List<Instance *>::Element *E = geometry->gi_probes.front(); E; E = E->next()) {
            p_instance->gi_probe_instances.write[index++] =
                static_cast<InstanceGIProbeData *>(E->get()->base_data)->probe_instance;
        }
        geometry->gi_probes_dirty = false;
    }
}

// -- Light and shadow culling -----------------------------------------------------------------------

namespace {

// Look directions and up vectors of the six cube faces (shared with the reflection-probe cube).
const Vector3 cube_view_normals[6] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0),
                                      Vector3(0, 1, 0),  Vector3(0, 0, -1), Vector3(0, 0, 1)};
// The up vector must not be parallel to the look direction of the same index. The two faces that
// look along y therefore use the z axis, and the others use -Y.
const Vector3 cube_view_up[6] = {Vector3(0, -1, 0), Vector3(0, -1, 0), Vector3(0, 0, -1),
                                 Vector3(0, 0, 1),  Vector3(0, -1, 0), Vector3(0, -1, 0)};

} // namespace

// Reduces the shadow cull result in place to visible geometry that casts, and lowers r_count to
// match. It also gives each caster its depth for sorting, measured from the light's plane. Returns
// true if any of the remaining casters has an animated material.
bool VisualServerScene::_filter_shadow_casters(int &r_count, const Plane &p_near_plane) {
    bool animated = false;
    for (int j = 0; j < r_count;) {
        Instance *instance = instance_shadow_cull_result[j];
        // The type is tested before the cast, since other kinds of instance have another data
        // record behind base_data.
        if (!instance->visible || !is_geometry_instance(instance->base_type) ||
            !static_cast<InstanceGeometryData *>(instance->base_data)->can_cast_shadows) {
            r_count--;
            SWAP(instance_shadow_cull_result[j], instance_shadow_cull_result[r_count]);
            continue;
        }
        if (static_cast<InstanceGeometryData *>(instance->base_data)->material_is_animated) {
            animated = true;
        }
        // Overwrites the depth used for the camera view. _prepare_scene computes that one after
        // all shadows are done.
        instance->depth = p_near_plane.distance_to(instance->transform.origin);
        instance->depth_layer = 0;
        j++;
    }
    return animated;
}

// Renders all shadow passes of one light: one for each split of a directional light, two or six
// for an omni light and one for a spot. Each pass culls casters into instance_shadow_cull_result,
// sets the pass transform and draws before the next pass reuses the array. Returns whether
// animated casters were met, which keeps the light dirty.
bool VisualServerScene::_light_instance_update_shadow(Instance *p_instance, const Transform &p_camera_transform,
                                                      const CameraMatrix &p_projection, bool p_orthogonal,
                                                      RID p_shadow_atlas, Scenario *p_scenario) {
    RasterizerStorage *storage = VisualComponents::storage;
    RasterizerScene *renderer = VisualComponents::scene_renderer;
    InstanceLightData *light = static_cast<InstanceLightData *>(p_instance->base_data);
    RasterizerScene::InstanceBase **casters =
        reinterpret_cast<RasterizerScene::InstanceBase **>(instance_shadow_cull_result);
    const Transform light_transform = p_instance->transform.orthonormalized(); // scale does not count
    bool animated = false;

    switch (storage->light_get_type(p_instance->base)) {
    case VisualServer::LIGHT_DIRECTIONAL: {
        real_t max_distance = p_projection.get_z_far();
        const real_t shadow_max =
            storage->light_get_param(p_instance->base, VisualServer::LIGHT_PARAM_SHADOW_MAX_DISTANCE);
        // The light's own limit shortens the range of a perspective camera. For an orthogonal one
        // it is ignored, and the shadows reach to the far plane.
        if (shadow_max > 0 && !p_orthogonal) {
            max_distance = MIN(shadow_max, max_distance);
        }
        const real_t z_near = p_projection.get_z_near();
        // Keeps the range positive, even when the light's limit lies in front of the near plane.
        // With near 0.1 and a limit of 0.05 the range ends at 0.101.
        max_distance = MAX(max_distance, real_t(double(z_near) + 0.001));
        real_t min_distance = MIN(z_near, max_distance);

        if (storage->light_directional_get_shadow_depth_range_mode(p_instance->base) ==
            VisualServer::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_OPTIMIZED) {
            // Fit the range to what casts in view.
            const Vector<Plane> planes = p_projection.get_projection_planes(p_camera_transform);
            const int count = p_scenario->sps->cull_convex(planes, instance_shadow_cull_result, MAX_INSTANCE_CULL,
                                                           VisualServer::INSTANCE_GEOMETRY_MASK);
            // The plane through the camera facing along the view, so distances from it are depths
            // as the camera sees them.
            const Plane base(-p_camera_transform.basis.get_axis(2),
                             (-p_camera_transform.basis.get_axis(2)).dot(p_camera_transform.origin));
            real_t z_max = -1e20f;
            real_t z_min = 1e20f;
            bool found = false;
            for (int j = 0; j < count; j++) {
                Instance *instance = instance_shadow_cull_result[j];
                if (!instance->visible || !is_geometry_instance(instance->base_type) ||
                    !static_cast<InstanceGeometryData *>(instance->base_data)->can_cast_shadows) {
                    continue;
                }
                if (static_cast<InstanceGeometryData *>(instance->base_data)->material_is_animated) {
                    animated = true;
                }
                const AABB &box = instance->transformed_aabb;
                // Projects the box onto the view axis: c is the depth of its centre and e half of
                // its extent along the axis. A box 2 units wide, centred 10 ahead and aligned with
                // the view, covers depths 9 to 11.
                const real_t c = base.normal.dot(box.position + box.size * 0.5f) - base.d;
                const real_t e = Math::abs(base.normal.x) * box.size.x * 0.5f +
                                 Math::abs(base.normal.y) * box.size.y * 0.5f +
                                 Math::abs(base.normal.z) * box.size.z * 0.5f;
                z_max = MAX(z_max, c + e);
                z_min = MIN(z_min, c - e);
                found = true;
            }
            if (found) {
                // The found range can narrow the one from the camera but not widen it. Without any
                // caster in view the camera's range stays.
                min_distance = MAX(min_distance, z_min);
                max_distance = MIN(max_distance, z_max);
            }
        }

        const real_t range = max_distance - min_distance;
        int splits = 0;
        switch (storage->light_directional_get_shadow_mode(p_instance->base)) {
        case VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL:
            splits = 1;
            break;
        case VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_2_SPLITS:
            splits = 2;
            break;
        case VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS:
            splits = 4;
            break;
        default:
            break;
        }
        real_t distances[5];
        distances[0] = min_distance;
        for (int k = 1; k < splits; k++) {
            // The light stores the split positions as shares of the range. With a range from 0.1
            // to 40 and a first offset of 0.1, the first split ends at 0.1 + 0.1 * 39.9 = 4.09.
            distances[k] = min_distance +
                           storage->light_get_param(p_instance->base, VisualServer::LightParam(
                                                                          VisualServer::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET +
                                                                          k - 1)) *
                               range;
        }
        // The last split ends at the full distance whatever the offsets say. With an unknown mode
        // there are no splits, and the loop below does not run.
        distances[splits] = max_distance;

        const real_t texture_size = real_t(renderer->get_directional_light_shadow_size(light->instance));
        const bool overlap = storage->light_directional_get_blend_splits(p_instance->base);
        real_t first_radius = 0;
        for (int i = 0; i < splits; i++) {
            const real_t aspect = p_projection.get_aspect();
            // With blending, a split also covers the one before it, so that both maps hold the
            // casters in the zone where the renderer fades between them.
            const real_t split_near = (i > 0 && overlap) ? distances[i - 1] : distances[i];
            const real_t split_far = distances[i + 1];
            CameraMatrix split_camera;
            // A camera that sees just this slice of the depth range; its eight corners are what
            // the shadow map has to cover.
            if (p_orthogonal) {
                split_camera.set_orthogonal(p_projection.get_viewport_half_extents().y * 2.0f, aspect, split_near,
                                            split_far, false);
            } else {
                split_camera.set_perspective(p_projection.get_fov(), aspect, split_near, split_far, false);
            }
            Vector3 endpoints[8];
            const bool res = split_camera.get_endpoints(p_camera_transform, endpoints);
            ERR_CONTINUE(!res);

            const Vector3 x_vec = light_transform.basis.get_axis(0).normalized();
            const Vector3 y_vec = light_transform.basis.get_axis(1).normalized();
            const Vector3 z_vec = light_transform.basis.get_axis(2).normalized();
            real_t x_min = 0, x_max = 0, y_min = 0, y_max = 0, z_min = 0, z_max = 0;
            Vector3 center;
            // Finds the extremes of the corners along the light's three axes. The first corner
            // sets each value, so the zeros above do not take part.
            for (int j = 0; j < 8; j++) {
                const real_t dx = x_vec.dot(endpoints[j]);
                const real_t dy = y_vec.dot(endpoints[j]);
                const real_t dz = z_vec.dot(endpoints[j]);
                if (j == 0 || dx > x_max) {
                    x_max = dx;
                }
                if (j == 0 || dx < x_min) {
                    x_min = dx;
                }
                if (j == 0 || dy > y_max) {
                    y_max = dy;
                }
                if (j == 0 || dy < y_min) {
                    y_min = dy;
                }
                if (j == 0 || dz > z_max) {
                    z_max = dz;
                }
                if (j == 0 || dz < z_min) {
                    z_min = dz;
                }
                center += endpoints[j];
            }
            // The centre is the mean of the eight corners, and the radius reaches the farthest of
            // them. The size of this ball does not change when the camera merely turns, so the map
            // keeps its scale.
            center *= 0.125f;
            real_t radius = 0;
            for (int j = 0; j < 8; j++) {
                radius = MAX(radius, center.distance_to(endpoints[j]));
            }
            // Leaves a texel of room on each side: for a map of 1024 texels the radius is
            // multiplied by 1024/1022, so 10 becomes about 10.02.
            radius = real_t(double(radius) * texture_size / (texture_size - 2.0));
            real_t bias_scale = 1.0f;
            if (i == 0) {
                first_radius = radius;
            } else {
                // Later splits cover more ground with the same number of texels, so their bias
                // grows in proportion to the first split's radius.
                bias_scale = radius / first_radius;
            }
            real_t x_max_cam = x_vec.dot(center) + radius;
            real_t x_min_cam = x_vec.dot(center) - radius;
            real_t y_max_cam = y_vec.dot(center) + radius;
            real_t y_min_cam = y_vec.dot(center) - radius;
            const real_t z_min_cam = z_vec.dot(center) - radius;
            if (storage->light_directional_get_shadow_depth_range_mode(p_instance->base) ==
                VisualServer::LIGHT_DIRECTIONAL_SHADOW_DEPTH_RANGE_STABLE) {
                // Snapped to whole texels so that the shadow does not shimmer as the camera moves.
                const real_t unit = real_t(double(radius) * 2.0 / texture_size);
                if (unit != 0) {
                    // Rounds each edge to the nearest multiple of a texel: with a texel of 0.5, an
                    // edge at 3.3 gives floor(6.6 + 0.5) * 0.5 = 3.5.
                    for (real_t *v : {&x_max_cam, &x_min_cam, &y_max_cam, &y_min_cam}) {
                        *v = real_t(Math::floor(double(*v) / unit + 0.5) * unit);
                    }
                }
            }

            // The cull uses the endpoint extremes, not the snapped window.
            Vector<Plane> light_frustum_planes;
            light_frustum_planes.push_back(Plane(x_vec, x_max));
            light_frustum_planes.push_back(Plane(-x_vec, -x_min));
            light_frustum_planes.push_back(Plane(y_vec, y_max));
            light_frustum_planes.push_back(Plane(-y_vec, -y_min));
            // The bound on the light's side is pushed far out, because casters outside the view
            // can still throw a shadow into it. On the far side no such room is needed, since what
            // lies behind the slice cannot shade it.
            light_frustum_planes.push_back(Plane(z_vec, z_max + 1e6f));
            light_frustum_planes.push_back(Plane(-z_vec, -z_min));
            int count = p_scenario->sps->cull_convex(light_frustum_planes, instance_shadow_cull_result,
                                                     MAX_INSTANCE_CULL, VisualServer::INSTANCE_GEOMETRY_MASK);
            // This plane is used for sorting the casters, as _filter_shadow_casters takes their
            // depth from it.
            const Plane near_plane = plane_through(light_transform.origin, -light_transform.basis.get_axis(2));
            if (_filter_shadow_casters(count, near_plane)) {
                animated = true;
            }
            const Plane z_plane(z_vec, 0);
            for (int j = 0; j < count; j++) {
                const AABB &box = instance_shadow_cull_result[j]->transformed_aabb;
                const real_t c = z_plane.normal.dot(box.position + box.size * 0.5f) - z_plane.d;
                const real_t e = Math::abs(z_vec.x) * box.size.x * 0.5f + Math::abs(z_vec.y) * box.size.y * 0.5f +
                                 Math::abs(z_vec.z) * box.size.z * 0.5f;
                // Raises the near end of the map to the caster closest to the light, so none of
                // them is cut off. The extent is computed in the same way as for the range above.
                z_max = MAX(z_max, c + e);
            }

            const real_t half_x = (x_max_cam - x_min_cam) * 0.5f;
            const real_t half_y = (y_max_cam - y_min_cam) * 0.5f;
            CameraMatrix shadow_projection;
            // The window is centred on zero here, and the transform carries its middle. The depth
            // starts at the nearest caster and ends at the far side of the ball around the slice.
            shadow_projection.set_orthogonal(-half_x, half_x, -half_y, half_y, 0, z_max - z_min_cam);
            Transform shadow_transform;
            shadow_transform.basis = light_transform.basis;
            // Puts the map's camera at the middle of the window and at the height of the nearest
            // caster. It looks down the light's -Z axis, so the depth grows away from the light.
            shadow_transform.origin = x_vec * (x_min_cam + half_x) + y_vec * (y_min_cam + half_y) + z_vec * z_max;
            renderer->light_instance_set_shadow_transform(light->instance, shadow_projection, shadow_transform, 0,
                                                          distances[i + 1], i, bias_scale);
            renderer->render_shadow(light->instance, p_shadow_atlas, i, casters, count);
        }
    } break;
    case VisualServer::LIGHT_OMNI: {
        const real_t radius = storage->light_get_param(p_instance->base, VisualServer::LIGHT_PARAM_RANGE);
        // Two half-space passes are used if the light asks for them, or if the renderer cannot
        // draw cube shadows for any reason.
        if (storage->light_omni_get_shadow_mode(p_instance->base) == VisualServer::LIGHT_OMNI_SHADOW_DUAL_PARABOLOID ||
            !renderer->light_instances_can_render_shadow_cube()) {
            for (int i = 0; i < 2; i++) {
                const real_t z = i == 0 ? -1 : 1;
                // Five planes form an open box of the light's range around one half, and the sixth
                // cuts it at the light's middle. The plane normals are given in the light's space
                // and turned by its transform.
                Vector<Plane> planes;
                planes.push_back(light_transform.xform(Plane(Vector3(0, 0, z), radius)));
                planes.push_back(light_transform.xform(Plane(Vector3(1, 0, z).normalized(), radius)));
                planes.push_back(light_transform.xform(Plane(Vector3(-1, 0, z).normalized(), radius)));
                planes.push_back(light_transform.xform(Plane(Vector3(0, 1, z).normalized(), radius)));
                planes.push_back(light_transform.xform(Plane(Vector3(0, -1, z).normalized(), radius)));
                planes.push_back(light_transform.xform(Plane(Vector3(0, 0, -z), 0))); // this side only
                int count = p_scenario->sps->cull_convex(planes, instance_shadow_cull_result, MAX_INSTANCE_CULL,
                                                         VisualServer::INSTANCE_GEOMETRY_MASK);
                const Plane near_plane = plane_through(light_transform.origin, light_transform.basis.get_axis(2) * z);
                if (_filter_shadow_casters(count, near_plane)) {
                    animated = true;
                }
                // The projection is left as the identity: each half is described by the range and
                // the pass number alone.
                renderer->light_instance_set_shadow_transform(light->instance, CameraMatrix(), light_transform,
                                                              radius, 0, i, 1.0f);
                renderer->render_shadow(light->instance, p_shadow_atlas, i, casters, count);
            }
        } else {
            CameraMatrix face_projection;
            // A quarter turn on a square image covers one face of a cube, so six of them close the
            // whole sphere of directions.
            face_projection.set_perspective(90, 1, 0.01f, radius);
            for (int i = 0; i < 6; i++) {
                // The view directions are meant in the light's space, so a rotated light turns its
                // whole cube with it.
                const Transform face_transform =
                    light_transform * Transform().looking_at(cube_view_normals[i], cube_view_up[i]);
                const Vector<Plane> planes = face_projection.get_projection_planes(face_transform);
                int count = _cull_convex_from_point(p_scenario, light_transform, face_projection, planes,
                                                    instance_shadow_cull_result, MAX_INSTANCE_CULL,
                                                    light->previous_room_id_hint, VisualServer::INSTANCE_GEOMETRY_MASK);
                const Plane near_plane = plane_through(face_transform.origin, -face_transform.basis.get_axis(2));
                if (_filter_shadow_casters(count, near_plane)) {
                    animated = true;
                }
                renderer->light_instance_set_shadow_transform(light->instance, face_projection, face_transform,
                                                              radius, 0, i, 1.0f);
                renderer->render_shadow(light->instance, p_shadow_atlas, i, casters, count);
            }
            // The six passes share slot 0 with the light's final state. Setting it must wait until
            // all faces are drawn, as it replaces the face projection with the identity and the
            // face transform with the light's own.
            renderer->light_instance_set_shadow_transform(light->instance, CameraMatrix(), light_transform, radius,
                                                          0, 0, 1.0f);
        }
    } break;
    case VisualServer::LIGHT_SPOT: {
        const real_t radius = storage->light_get_param(p_instance->base, VisualServer::LIGHT_PARAM_RANGE);
        const real_t angle = storage->light_get_param(p_instance->base, VisualServer::LIGHT_PARAM_SPOT_ANGLE);
        CameraMatrix projection;
        // The light stores half of the cone's opening, while the projection wants all of it: an
        // angle of 45 becomes a field of view of 90 degrees.
        projection.set_perspective(angle * 2.0f, 1.0f, 0.01f, radius);
        const Vector<Plane> planes = projection.get_projection_planes(light_transform);
        // The hint belongs to the light and is kept between calls, so a light in a room can start
        // its portal search where it was last found.
        int count = _cull_convex_from_point(p_scenario, light_transform, projection, planes,
                                            instance_shadow_cull_result, MAX_INSTANCE_CULL,
                                            light->previous_room_id_hint, VisualServer::INSTANCE_GEOMETRY_MASK);
        const Plane near_plane = plane_through(light_transform.origin, -light_transform.basis.get_axis(2));
        if (_filter_shadow_casters(count, near_plane)) {
            animated = true;
        }
        renderer->light_instance_set_shadow_transform(light->instance, projection, light_transform, radius, 0, 0,
                                                      1.0f);
        renderer->render_shadow(light->instance, p_shadow_atlas, 0, casters, count);
    } break;
    default:
        break; // no pass
    }
    return animated;
}

// -- Drawing ----------------------------------------------------------------------------------------

void VisualServerScene::render_empty_scene(RID p_scenario, RID p_shadow_atlas) {
    // Draws the environment without any instances. An unknown scenario is passed over silently, as
    // it is in render_camera.
    const Scenario *scenario = scenario_owner.get(p_scenario);
    if (!scenario) {
        return;
    }
    const RID environment = scenario->environment.is_valid() ? scenario->environment : scenario->fallback_environment;
    VisualComponents::scene_renderer->render_empty_scene(Transform(), CameraMatrix(), true, environment, p_shadow_atlas,
                                                         RID());
}

// -- Lightmap-capture colours -----------------------------------------------------------------------

namespace {

// The twelve cone directions a geometry samples its captures along, and the six axes the octree
// stores light for (-X, +X, -Y, +Y, -Z, +Z).
const Vector3 CAPTURE_CONES[12] = {
    Vector3(0, 0, 1),
    Vector3(0.866025f, 0, 0.5f),
    Vector3(0.267617f, 0.823639f, 0.5f),
    Vector3(-0.700629f, 0.509037f, 0.5f),
    Vector3(-0.700629f, -0.509037f, 0.5f),
    Vector3(0.267617f, -0.823639f, 0.5f),
    Vector3(0, 0, -1),
    Vector3(0.866025f, 0, -0.5f),
    Vector3(0.267617f, 0.823639f, -0.5f),
    Vector3(-0.700629f, 0.509037f, -0.5f),
    Vector3(-0.700629f, -0.509037f, -0.5f),
    Vector3(0.267617f, -0.823639f, -0.5f),
};
const Vector3 CAPTURE_AXES[6] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0),
                                 Vector3(0, 1, 0),  Vector3(0, 0, -1), Vector3(0, 0, 1)};
// Limits the grid to 1 << 15, that is 32768 cells a side, which keeps the shifts and cell
// coordinates well within an int.
constexpr int CAPTURE_MAX_SUBDIV = 16;

} // namespace

Color VisualServerScene::_light_capture_sample_octree(const RasterizerStorage::LightmapCaptureOctree *p_octree,
                                                      int p_node_count, const Vector3 &p_pos, const Vector3 &p_dir,
                                                      float p_level, int p_cell_subdiv) {
    // Reads the light arriving from p_dir at a position given in grid cells. p_level is the
    // sample's size as a power of two: 0 asks for the finest cells, 1 for cells twice as wide. Two
    // neighbouring levels are each filtered between eight cells and then mixed.
    const int size = 1 << (p_cell_subdiv - 1);
    const int clamp_max = size - 1;
    Vector3 pos = p_pos;
    // Positions outside the grid are moved to its border, so a cone that leaves the volume goes on
    // reading the outermost cells.
    for (int a = 0; a < 3; a++) {
        pos[a] = CLAMP(pos[a], 0.0f, float(clamp_max));
    }
    // Levels in the octree count from the root, the opposite way to p_level. With a subdivision of
    // 5 and a sample 3 cells wide, log2 gives 1.585 and the level becomes 2.415.
    const float level = (p_cell_subdiv - 1) - p_level;
    int target_level = 0;
    float level_filter = 0;
    if (level > 0) {
        // Takes the finer level and remembers how far to move towards the coarser one. A level of
        // 2.415 gives target 3 and filter 0.585, so cells of size 2 and size 4 are mixed with more
        // weight on the larger.
        target_level = (int)Math::ceil(level);
        level_filter = target_level - level;
    }

    Color pass_color[2];
    float pass_alpha[2];
    for (int pass = 0; pass < 2; pass++) {
        // The first pass reads the finer level and the second the one above it. At the root both
        // read the same level, and the mix has no effect.
        const int current_level = MAX(0, target_level - pass);
        const int cell_size = size >> current_level;
        Color colors[8];
        float alphas[8];
        for (int n = 0; n < 8; n++) {
            int coords[3] = {int(pos.x), int(pos.y), int(pos.z)};
            for (int a = 0; a < 3; a++) {
                // The bits of n choose the eight neighbours: bit 0 steps along x, bit 1 along y,
                // bit 2 along z. The blending further down relies on this order.
                if (n & (1 << a)) {
                    coords[a] += cell_size;
                }
                coords[a] = CLAMP(coords[a], 0, clamp_max);
            }
            uint32_t cell = 0;
            int half = size / 2;
            int offset[3] = {0, 0, 0};
            for (int i = 0; i < current_level && cell != RasterizerStorage::LightmapCaptureOctree::CHILD_EMPTY; i++) {
                int child = 0;
                for (int a = 0; a < 3; a++) {
                    // Goes down the tree by halves: a coordinate in the upper half sets its bit
                    // and moves the offset. In a grid of 16, x = 11 is in the upper half (8 to 15)
                    // and then in the lower quarter of it (8 to 11).
                    if (coords[a] >= offset[a] + half) {
                        child |= 1 << a;
                        offset[a] += half;
                    }
                }
                cell = p_octree[cell].children[child];
                // The octree came from a file: an index past its nodes counts as no child.
                if (cell >= (uint32_t)p_node_count) {
                    cell = RasterizerStorage::LightmapCaptureOctree::CHILD_EMPTY;
                }
                half >>= 1;
            }
            // An empty cell counts as fully transparent and black, so it dims the average of its
            // neighbours instead of being left out.
            if (cell == RasterizerStorage::LightmapCaptureOctree::CHILD_EMPTY) {
                alphas[n] = 0;
                colors[n] = Color(0, 0, 0, 0);
                continue;
            }
            alphas[n] = p_octree[cell].alpha;
            double rgb[3] = {0, 0, 0};
            for (int axis = 0; axis < 6; axis++) {
                // The stored light has six directions, and each counts as far as it agrees with
                // the cone's; those facing away count as 0. The integers are scaled down by 1024,
                // so a stored 512 on an axis that matches exactly gives 0.5.
                const float weight = MAX(0.0f, p_dir.dot(CAPTURE_AXES[axis]));
                for (int c = 0; c < 3; c++) {
                    rgb[c] += double(p_octree[cell].light[axis][c] / 1024.0f * weight);
                }
            }
            colors[n] = Color(rgb[0], rgb[1], rgb[2], 0);
        }

        const float fraction_size = float(size >> MAX(0, target_level - pass));
        Vector3 fraction;
        for (int a = 0; a < 3; a++) {
            // The position within the cell, from 0 up to 1. With a cell size of 4, a coordinate of
            // 11 gives 3 / 4 = 0.75.
            fraction[a] = Math::fmod(pos[a], fraction_size) / fraction_size;
        }
        // Blends the eight cells in pairs along x, then y, then z. The alphas take the same path
        // in separate values, because the alpha of the colours was set to 0.
        const Color c01 = colors[0].linear_interpolate(colors[1], fraction.x);
        const Color c23 = colors[2].linear_interpolate(colors[3], fraction.x);
        const Color c45 = colors[4].linear_interpolate(colors[5], fraction.x);
        const Color c67 = colors[6].linear_interpolate(colors[7], fraction.x);
        const Color low = c01.linear_interpolate(c23, fraction.y);
        const Color high = c45.linear_interpolate(c67, fraction.y);
        pass_color[pass] = low.linear_interpolate(high, fraction.z);
        const float a01 = Math::lerp(alphas[0], alphas[1], fraction.x);
        const float a23 = Math::lerp(alphas[2], alphas[3], fraction.x);
        const float a45 = Math::lerp(alphas[4], alphas[5], fraction.x);
        const float a67 = Math::lerp(alphas[6], alphas[7], fraction.x);
        pass_alpha[pass] = Math::lerp(Math::lerp(a01, a23, fraction.y), Math::lerp(a45, a67, fraction.y), fraction.z);
    }
    // The colour mix carries a meaningless alpha, which the next line replaces.
    Color result = pass_color[0].linear_interpolate(pass_color[1], level_filter);
    result.a = Math::lerp(pass_alpha[0], pass_alpha[1], level_filter);
    return result;
}

Color VisualServerScene::_light_capture_voxel_cone_trace(const RasterizerStorage::LightmapCaptureOctree *p_octree,
                                                         int p_node_count, const Vector3 &p_pos, const Vector3 &p_dir,
                                                         float p_aperture, int p_cell_subdiv) {
    // Walks from the position along a widening cone and gathers light front to back, until the
    // cone is nearly opaque or has gone as far as the grid's diagonal, which is the longest path
    // that can lie inside.
    const float cells = float(1 << (p_cell_subdiv - 1));
    const float max_distance = Math::sqrt(3.0f * cells * cells);
    float distance = 0;
    float alpha = 0;
    Color color(0, 0, 0, 0);
    while (distance < max_distance && (double)alpha < 0.95) {
        // The sample width grows with the distance but is not less than one cell. With the
        // aperture 0.577, a distance of 10 gives a width of 11.54. The lower limit also keeps the
        // step from being 0 at the start, where the loop would otherwise stand still.
        const float diameter = (float)MAX(1.0, double(2.0f * p_aperture) * distance);
        // log2 turns the width into a level: 1 gives 0, 2 gives 1 and 4 gives 2.
        const Color sample = _light_capture_sample_octree(p_octree, p_node_count, p_pos + distance * p_dir, p_dir,
                                                          (float)Math::log2(diameter), p_cell_subdiv);
        // What has been gathered already hides what lies behind it. At an alpha of 0.75, the next
        // sample adds just a quarter of its light.
        const float weight = 1.0f - alpha;
        color.r += sample.r * weight;
        color.g += sample.g * weight;
        color.b += sample.b * weight;
        alpha += weight * sample.a;
        // Advances by half a width, so that neighbouring samples overlap.
        distance += diameter * 0.5f;
    }
    color.a = alpha;
    return color;
}

void VisualServerScene::_update_instance_lightmap_captures(Instance *p_instance) {
    // Samples all linked captures at the instance's origin in twelve directions and adds up the
    // results. It runs from _update_instance for geometry without its own lightmap, so the colours
    // are as old as the last time the instance was updated.
    InstanceGeometryData *geometry = static_cast<InstanceGeometryData *>(p_instance->base_data);
    RasterizerStorage *storage = VisualComponents::storage;
    if (p_instance->lightmap_capture_data.size() != 12) {
        ERR_FAIL_COND(p_instance->lightmap_capture_data.resize(12) != OK);
    }
    Color *colors = p_instance->lightmap_capture_data.ptrw();
    // The colours must start from black on each call, since the captures are added to them.
    for (int k = 0; k < 12; k++) {
        colors[k] = Color(0, 0, 0, 1);
    }
    bool interior = true;
    for (List<Instance *>::Element *E = geometry->lightmap_captures.front(); E; E = E->next()) {
        const Instance *capture = E->get();
        const PoolVector<RasterizerStorage::LightmapCaptureOctree> *octree =
            storage->lightmap_capture_get_octree_ptr(capture->base);
        // A capture without baked data adds nothing and does not take part in the interior
        // decision either.
        if (!octree || octree->size() == 0) {
            continue;
        }
        const int subdiv = storage->lightmap_capture_get_octree_cell_subdiv(capture->base);
        // The grid is 1 << (subdiv - 1) cells a side: no size below 1 or past 16 bits is taken.
        if (subdiv < 1 || subdiv > CAPTURE_MAX_SUBDIV) {
            continue;
        }
        // From world space through the capture's local space to grid cells. The right-hand factor
        // is applied first.
        const Transform to_cell =
            storage->lightmap_capture_get_octree_cell_transform(capture->base) * capture->transform.affine_inverse();
        const Vector3 cell_pos = to_cell.xform(p_instance->transform.origin);
        const float energy = storage->lightmap_capture_get_energy(capture->base);
        // Stays true just as long as each capture that is used is an interior one. One exterior
        // capture settles it.
        if (interior) {
            interior = storage->lightmap_capture_is_interior(capture->base);
        }
        PoolVector<RasterizerStorage::LightmapCaptureOctree>::Read r = octree->read();
        for (int k = 0; k < 12; k++) {
            // The cone directions are fixed in the world, so each is turned into the grid's space.
            // They are normalised again because the conversion also scales by the cell size.
            const Vector3 dir = to_cell.basis.xform(CAPTURE_CONES[k]).normalized();
            const Color traced = _light_capture_voxel_cone_trace(r.ptr(), octree->size(), cell_pos, dir, 0.577f, subdiv);
            // The traced colours are linear sums, so overlapping captures add their light and are
            // not averaged.
            colors[k] += Color(traced.r * energy, traced.g * energy, traced.b * energy, traced.a);
        }
    }
    // The alpha of the first colour is used as a flag for the renderer, so the traced value in it
    // is overwritten: 0 for interior, 1 otherwise.
    colors[0].a = interior ? 0.0f : 1.0f;
}

// -- GI probes --------------------------------------------------------------------------------------

namespace {

// Marks a missing child in the probe data, and is also the answer of _find_gi_leaf when there is
// no cell.
constexpr uint32_t GI_EMPTY_CHILD = 0xFFFFFFFF;
// The data is an array of 32-bit words, a header followed by the cells. Of the header the code
// reads word 1 as the number of levels, words 2 to 4 as the grid and word 5 as the number of
// cells.
constexpr int GI_HEADER_WORDS = 16;
// Words 0 to 7 of a cell are the child indices, 8 the albedo, 9 the emission, 10 the normal, and
// the second byte of word 11 goes to the volume's alpha.
constexpr int GI_CELL_WORDS = 12;
constexpr int GI_MAX_LEVELS = 16; // positions stay within 16 bits
// The finest grid the node bakes (512 a side); larger volumes are not allocated on a file's word.
constexpr int64_t GI_MAX_VOXELS = int64_t(512) * 512 * 512;

bool is_power_of_two(int p_value) {
    return p_value > 0 && (p_value & (p_value - 1)) == 0;
}

// A value kept modulo 2^16, whatever its size; NaN and infinities give 0.
uint16_t wrap_u16(double p_value) {
    // Converting a NaN or an infinite value to an integer is undefined, so both are caught first.
    // The limit keeps the rest within 64 bits.
    if (!std::isfinite(p_value)) {
        return 0;
    }
    const double limit = 9.0e18;
    // Keeping the low 16 bits makes negative numbers work as subtractions: -512 becomes 65024, and
    // 812 + 65024 wraps to 300, which is 812 - 512.
    return uint16_t(int64_t(CLAMP(p_value, -limit, limit)));
}

// Unpacks three bytes, x highest, from 0..255 to -1..1. A byte of 255 gives 1 and 0 gives -1;
// exactly 0 is not reachable, as 127 gives about -0.004. The result is not normalised.
Vector3 gi_cell_normal(uint32_t p_word) {
    return Vector3(float(((p_word >> 16) & 0xFF) / 255.0 * 2.0 - 1.0), float(((p_word >> 8) & 0xFF) / 255.0 * 2.0 - 1.0),
                   float((p_word & 0xFF) / 255.0 * 2.0 - 1.0));
}

// Checks a probe octree and fills the local data and level lists from it. Every child index must
// lie after its parent and inside the cells, every cell inside the grid, and each cell be reached
// once, so the walk ends and every later write stays inside its volume.
struct GIProbeSetup {
    const uint32_t *cells = nullptr;
    uint32_t cell_count = 0;
    int levels = 0;
    int grid[3] = {0, 0, 0};
    VisualServerScene::InstanceGIProbeData::LocalData *local = nullptr;
    Vector<Vector<uint32_t>> *lists = nullptr;
    // One byte for each cell, 0 until the walk has visited it. It must be zeroed by the caller
    // before fill() starts.
    LocalVector<uint8_t> reached;

    // Handles one cell and, recursively, what is below it; the caller starts with cell 0 at level
    // 0. The coordinates are those of the cell's lower corner in the finest grid. A false result
    // means the data is not usable, and the outputs are then half filled.
    bool fill(uint32_t p_cell, int p_level, int p_x, int p_y, int p_z) {
        if (reached[p_cell]) {
            return false;
        }
        reached[p_cell] = 1;
        if (p_x >= grid[0] || p_y >= grid[1] || p_z >= grid[2]) {
            return false;
        }
        const uint32_t *cell = &cells[p_cell * GI_CELL_WORDS];
        VisualServerScene::InstanceGIProbeData::LocalData &data = local[p_cell];
        if (p_level == levels - 1) {
            const uint32_t emission = cell[9];
            // Emission is a colour with a shared strength in the low byte, worth up to 8. A full
            // channel with full strength gives 8 * 1024 = 8192, which leaves room in 16 bits for
            // the light added later.
            const float strength = float(((emission & 0xFF) / 255.0) * 8.0);
            for (int c = 0; c < 3; c++) {
                const float channel = float(((emission >> (24 - c * 8)) & 0xFF) / 255.0);
                data.energy[c] = uint16_t(channel * strength * 1024.0f);
            }
        } else {
            for (int c = 0; c < 3; c++) {
                data.energy[c] = 0;
            }
            // Half the width of this cell in finest units. With 5 levels the root is 16 wide and
            // its children start at 0 or 8.
            const int half = (1 << (levels - 1)) >> (p_level + 1);
            for (int i = 0; i < 8; i++) {
                const uint32_t child = cell[i];
                if (child == GI_EMPTY_CHILD) {
                    continue;
                }
                // Requiring each child to come later in the array rules out cycles, and the upper
                // bound keeps the index inside the cells. An index equal to the parent is refused
                // too.
                if (child <= p_cell || child >= cell_count) {
                    return false;
                }
                if (!fill(child, p_level + 1, p_x + ((i & 1) ? half : 0), p_y + ((i & 2) ? half : 0),
                          p_z + ((i & 4) ? half : 0))) {
                    return false;
                }
            }
        }
        // Turns the corner into a position in the volume of this level. With 5 levels, a corner at
        // 8 on level 1 is shifted by 3 and becomes 1.
        const int shift = levels - p_level - 1;
        data.pos[0] = uint16_t(p_x >> shift);
        data.pos[1] = uint16_t(p_y >> shift);
        data.pos[2] = uint16_t(p_z >> shift);
        return (*lists).write[p_level].push_back(p_cell) == OK;
    }
};

} // namespace

bool VisualServerScene::InstanceGIProbeData::CachedLight::operator==(const CachedLight &p_other) const {
    // Written as a negated equality, so a NaN anywhere makes two records differ. A light with such
    // a value counts as changed at each check.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            if (!(transform.basis[i][j] == p_other.transform.basis[i][j])) {
                return false;
            }
        }
        if (!(transform.origin[i] == p_other.transform.origin[i])) {
            return false;
        }
    }
    return type == p_other.type && color.r == p_other.color.r && color.g == p_other.color.g &&
           color.b == p_other.color.b && color.a == p_other.color.a && energy == p_other.energy &&
           radius == p_other.radius && attenuation == p_other.attenuation && spot_angle == p_other.spot_angle &&
           spot_attenuation == p_other.spot_attenuation && visible == p_other.visible;
}

// The data texture belongs to the storage and is released here. The renderer's own object for the
// probe is freed by _instance_clear_base.
VisualServerScene::InstanceGIProbeData::~InstanceGIProbeData() {
    if (probe_data.is_valid()) {
        VisualComponents::storage->free(probe_data);
    }
}

// Reads a probe's baked data, checks it and builds all that the worker and the upload need. It
// replaces the old buffers, so it must not run while the worker is lighting the probe. The new
// state is built in local variables and moved into the probe when nothing can be refused any more.
void VisualServerScene::_setup_gi_probe(Instance *p_instance) {
    InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(p_instance->base_data);
    RasterizerStorage *storage = VisualComponents::storage;
    // The texture is created in the size of the grid, which the new data may change, so the old
    // one is dropped.
    if (probe->probe_data.is_valid()) {
        storage->free(probe->probe_data);
        probe->probe_data = RID();
    }
    const PoolVector<int> light_data = storage->gi_probe_get_dynamic_data(p_instance->base);
    if (light_data.size() == 0) {
        return;
    }
    const uint32_t version = storage->gi_probe_get_version(p_instance->base);
    // Whatever fails below leaves the probe invalid; the same data is not read again.
    probe->invalid = true;
    probe->enabled = false;
    probe->refused = true;
    probe->base_version = version;
    ERR_FAIL_COND_MSG(light_data.size() < GI_HEADER_WORDS, "GI probe data is shorter than its header.");
    PoolVector<int>::Read r = light_data.read();
    const int levels = r[1];
    const int grid[3] = {r[2], r[3], r[4]};
    const int cell_count = r[5];
    ERR_FAIL_COND_MSG(levels < 1 || levels > GI_MAX_LEVELS, "GI probe data has " + itos(levels) + " levels.");
    for (int a = 0; a < 3; a++) {
        // Each side must be a power of two no longer than the octree's width, as the mip volumes
        // halve it at each level. With 5 levels, a side can be 1, 2, 4, 8 or 16.
        ERR_FAIL_COND_MSG(!is_power_of_two(grid[a]) || grid[a] > (1 << (levels - 1)),
                          "GI probe data has a grid that does not fit its levels.");
    }
    // The product is taken in 64 bits. With this limit, the largest volume needs 4 * 512^3 =
    // 536870912 bytes, which still fits an int.
    ERR_FAIL_COND_MSG(int64_t(grid[0]) * grid[1] * grid[2] > GI_MAX_VOXELS, "GI probe data has too large a grid.");
    // Dividing the words that are left by the cell size avoids multiplying a count from the file,
    // which could overflow. 40 words leave 24 after the header, so at most 2 cells are accepted.
    ERR_FAIL_COND_MSG(cell_count < 1 || cell_count > (light_data.size() - GI_HEADER_WORDS) / GI_CELL_WORDS,
                      "GI probe data holds fewer cells than it counts.");

    PoolVector<InstanceGIProbeData::LocalData> local_data;
    ERR_FAIL_COND(local_data.resize(cell_count) != OK);
    Vector<Vector<uint32_t>> level_cell_lists;
    ERR_FAIL_COND(level_cell_lists.resize(levels) != OK);
    {
        PoolVector<InstanceGIProbeData::LocalData>::Write w = local_data.write();
        GIProbeSetup setup;
        setup.cells = (const uint32_t *)&r[GI_HEADER_WORDS];
        setup.cell_count = cell_count;
        setup.levels = levels;
        for (int a = 0; a < 3; a++) {
            setup.grid[a] = grid[a];
        }
        setup.local = w.ptr();
        setup.lists = &level_cell_lists;
        // One entry for each cell; the memset that follows gives the zeroed state that fill()
        // depends on.
        setup.reached.resize(cell_count);
        memset(setup.reached.ptr(), 0, cell_count);
        ERR_FAIL_COND_MSG(!setup.fill(0, 0, 0, 0, 0), "GI probe data is not a tree of cells inside its grid.");
    }

    Vector<PoolVector<uint8_t>> mipmaps;
    // One volume of four bytes per voxel for each level, finest first. It stops after the first
    // one whose shortest side is a single voxel: a grid of 64 by 32 by 64 gets six volumes, the
    // last of 2 by 1 by 2.
    for (int i = 0; i < levels; i++) {
        const int x = grid[0] >> i, y = grid[1] >> i, z = grid[2] >> i;
        PoolVector<uint8_t> volume;
        ERR_FAIL_COND(volume.resize(x * y * z * 4) != OK);
        memset(volume.write().ptr(), 0, volume.size());
        // The volume's write access was released at the end of the line before, so the copy stored
        // here shares a buffer that nobody is writing to.
        ERR_FAIL_COND(mipmaps.push_back(volume) != OK);
        if (MIN(x, MIN(y, z)) <= 1) {
            break;
        }
    }

    // The data has passed all checks. From here on the probe's members are replaced.
    probe->refused = false;
    probe->light_data = light_data;
    probe->local_data = local_data;
    probe->level_cell_lists = level_cell_lists;
    probe->compression = 0; // the volumes are always written uncompressed
    probe->probe_data = storage->gi_probe_dynamic_data_create(grid[0], grid[1], grid[2], probe->compression);
    probe->bake_dynamic_range = storage->gi_probe_get_dynamic_range(p_instance->base);
    probe->mipmaps_3d = mipmaps;
    probe->propagate = storage->gi_probe_get_propagation(p_instance->base);
    for (int a = 0; a < 3; a++) {
        probe->grid_size[a] = grid[a];
    }
    // Puts the probe back at the start of its cycle. The step after CHECK is a comparison of
    // lights that may hand it to the worker.
    probe->updating_stage.store(InstanceGIProbeData::GI_STAGE_CHECK);
    probe->invalid = false;
    probe->enabled = true;

    const Transform to_cell = storage->gi_probe_get_to_cell_xform(p_instance->base);
    const AABB bounds = storage->gi_probe_get_bounds(p_instance->base);
    const float cell_size = storage->gi_probe_get_cell_size(p_instance->base);
    // World space to grid cells. The lights are stored in this space, so their range is scaled by
    // it as well.
    probe->light_to_cell_xform = to_cell * p_instance->transform.affine_inverse();
    RasterizerScene *renderer = VisualComponents::scene_renderer;
    renderer->gi_probe_instance_set_light_data(probe->probe_instance, p_instance->base, probe->probe_data);
    renderer->gi_probe_instance_set_transform_to_data(probe->probe_instance, probe->light_to_cell_xform);
    // The box is passed to the renderer in cells and not in world units, matching the transform
    // above.
    renderer->gi_probe_instance_set_bounds(probe->probe_instance, bounds.size / cell_size);
    probe->base_version = version;
}

// Collects the current state of all lights that concern the probe in light_cache_changes and
// compares it with light_cache, the state baked last. It must not run while the worker has the
// probe, since the worker reads and swaps both maps.
bool VisualServerScene::_gi_probe_lights_changed(Instance *p_instance) {
    InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(p_instance->base_data);
    RasterizerStorage *storage = VisualComponents::storage;
    probe->light_cache_changes.clear();
    bool changed = false;
    const auto check = [&](Instance *p_light) {
        // Such a light is not collected. If it was baked before, it is missing now and will be
        // taken out like a deleted one.
        if (storage->light_get_bake_mode(p_light->base) == VisualServer::LIGHT_BAKE_DISABLED) {
            return;
        }
        InstanceGIProbeData::CachedLight light;
        light.type = storage->light_get_type(p_light->base);
        // Stored in the probe's cell space, so moving the light is noticed here as a change of
        // this transform.
        light.transform = probe->light_to_cell_xform * p_light->transform;
        light.color = storage->light_get_color(p_light->base);
        // Direct and indirect energy are multiplied, so a light with an indirect energy of 0
        // brings no light into the probe.
        light.energy = storage->light_get_param(p_light->base, VisualServer::LIGHT_PARAM_ENERGY) *
                       storage->light_get_param(p_light->base, VisualServer::LIGHT_PARAM_INDIRECT_ENERGY);
        light.radius = storage->light_get_param(p_light->base, VisualServer::LIGHT_PARAM_RANGE);
        light.attenuation = storage->light_get_param(p_light->base, VisualServer::LIGHT_PARAM_ATTENUATION);
        light.spot_angle = storage->light_get_param(p_light->base, VisualServer::LIGHT_PARAM_SPOT_ANGLE);
        light.spot_attenuation = storage->light_get_param(p_light->base, VisualServer::LIGHT_PARAM_SPOT_ATTENUATION);
        light.visible = p_light->visible;
        const Map<RID, InstanceGIProbeData::CachedLight>::Element *cached = probe->light_cache.find(p_light->self);
        if (!cached || cached->get() != light) {
            changed = true;
        }
        // The map holds all current lights, changed or not. The worker works out the differences
        // by itself.
        probe->light_cache_changes[p_light->self] = light;
    };
    if (p_instance->scenario) {
        // Directional lights reach all probes of the scenario and have no pairs, so they come from
        // the scenario's list. The others come from the pair callbacks.
        for (List<Instance *>::Element *E = p_instance->scenario->directional_lights.front(); E; E = E->next()) {
            check(E->get());
        }
    }
    for (Set<Instance *>::Element *E = probe->lights.front(); E; E = E->next()) {
        check(E->get());
    }
    // A removed light has no entry that could differ, so it shows in the sizes alone. If one was
    // removed and another added, the sizes match, but the new one was not found in the cache.
    return changed || probe->light_cache_changes.size() != probe->light_cache.size();
}

// Gives the probe to the worker. From this call until the stage leaves LIGHTING, the main thread
// must leave the probe's buffers and light maps alone.
void VisualServerScene::_gi_probe_hand_off(Instance *p_instance) {
    InstanceGIProbeData *probe = static_cast<InstanceGIProbeData *>(p_instance->base_data);
    {
        MutexLock lock(gi_bake_mutex);
        // Stage and queue entry change under one lock, so _gi_probe_wait_idle, which takes the
        // same lock, sees both or neither.
        probe->updating_stage.store(InstanceGIProbeData::GI_STAGE_LIGHTING, std::memory_order_release);
        gi_bake_queue.push_back(p_instance);
    }
    // Posted after the lock is released, so the woken worker does not have to wait for it. One
    // post belongs to one queue entry.
    gi_bake_semaphore.post();
}

// Does one step of a reflection probe: 0 to 5 render a cube face, later ones post-process. Returns
// true when the probe is finished or cannot be rendered. It calls _prepare_scene and so overwrites
// the shared cull arrays, which is why it must not run between a camera's prepare and render.
bool VisualServerScene::_render_reflection_probe_step(Instance *p_instance, int p_step) {
    InstanceReflectionProbeData *probe = static_cast<InstanceReflectionProbeData *>(p_instance->base_data);
    Scenario *scenario = p_instance->scenario;
    ERR_FAIL_COND_V(!scenario, true);
    RasterizerStorage *storage = VisualComponents::storage;
    RasterizerScene *renderer = VisualComponents::scene_renderer;
    // More steps may follow, so another frame is requested even if nothing else in the scene
    // changes.
    VisualServerRaster::redraw_requests[0]++;
    if (p_step == 0 && !renderer->reflection_probe_instance_begin_render(probe->instance, scenario->reflection_atlas)) {
        return true; // cannot be rendered: finished
    }
    if (p_step < 0 || p_step >= 6) {
        return renderer->reflection_probe_instance_postprocess_step(probe->instance);
    }
    const Vector3 &view = cube_view_normals[p_step];
    const Vector3 extents = storage->reflection_probe_get_extents(p_instance->base);
    const Vector3 origin_offset = storage->reflection_probe_get_origin_offset(p_instance->base);
    // The face reaches at least to the side of the box it looks at.
    const Vector3 edge = view * extents;
    // The distance from the capture point to the side of the box. With a half extent of 5 and an
    // offset of 2 along x, the +X face needs 5 - 2 = 3 and the -X face 5 + 2 = 7.
    const float distance = Math::abs(view.dot(edge) - view.dot(origin_offset));
    const float max_distance = MAX(storage->reflection_probe_get_origin_max_distance(p_instance->base), distance);

    CameraMatrix projection;
    projection.set_perspective(90, 1, 0.01f, max_distance);
    Transform local_view;
    local_view.set_look_at(origin_offset, origin_offset + view, cube_view_up[p_step]);
    const Transform face_transform = p_instance->transform * local_view;
    const RID shadow_atlas = storage->reflection_probe_renders_shadows(p_instance->base)
                                 ? scenario->reflection_probe_shadow_atlas
                                 : RID();
    // The probe's own instance is passed so that it does not reflect itself, and its cull mask
    // takes the place of a camera's.
    _prepare_scene(face_transform, projection, false, storage->reflection_probe_get_cull_mask(p_instance->base),
                   scenario, shadow_atlas, probe->instance, probe->previous_room_id_hint);
    const bool async_forbidden = storage->is_shader_async_hidden_forbidden();
    // Forbidden while the face is drawn, so that no object is left out of the picture because its
    // shader is still being compiled. The earlier setting is put back afterwards.
    storage->set_shader_async_hidden_forbidden(true);
    _render_scene(face_transform, projection, 0, false, RID(), scenario, shadow_atlas, probe->instance, p_step);
    storage->set_shader_async_hidden_forbidden(async_forbidden);
    return false;
}

// Advances the probes that the views have queued. It is meant to run outside the drawing of a
// camera, as rendering a probe's face reuses the shared arrays.
void VisualServerScene::step_probes() {
    RasterizerStorage *storage = VisualComponents::storage;
    // Reflection probes: at most one "once" probe advances a step per frame; an "always" probe
    // runs to its end within the frame.
    bool busy = false;
    SelfList<InstanceReflectionProbeData> *next_probe = reflection_probe_render_list.first();
    while (next_probe) {
        // The neighbour is read before the probe is handled, because a finished one is taken off
        // the list and loses its link.
        SelfList<InstanceReflectionProbeData> *element = next_probe;
        next_probe = next_probe->next();
        InstanceReflectionProbeData *probe = element->self();
        Instance *instance = probe->owner;
        switch (storage->reflection_probe_get_update_mode(instance->base)) {
        case VisualServer::REFLECTION_PROBE_UPDATE_ONCE: {
            if (busy) {
                break;
            }
            // Keeps the step in the probe, so the next frame goes on with the next face. Six faces
            // and the post-processing are spread over at least seven frames.
            if (_render_reflection_probe_step(instance, probe->render_step)) {
                reflection_probe_render_list.remove(element);
            } else {
                probe->render_step++;
            }
            busy = true;
        } break;
        case VisualServer::REFLECTION_PROBE_UPDATE_ALWAYS: {
            // Bounded, so a renderer that never finishes its post-processing cannot hang the frame.
            int step = 0;
            // The counter is local, since this kind of probe starts again at the first face each
            // time and does not stop halfway.
            while (!_render_reflection_probe_step(instance, step) && step < REFLECTION_PROBE_MAX_STEPS) {
                step++;
            }
            reflection_probe_render_list.remove(element);
        } break;
        default:
            break;
        }
    }
    SelfList<InstanceGIProbeData> *next = gi_probe_update_list.first();
    while (next) {
        SelfList<InstanceGIProbeData> *element = next;
        next = next->next();
        InstanceGIProbeData *probe = element->self();
        Instance *instance = probe->owner;
        // The acquire goes with the worker's release store: when the stage says UPLOAD, all that
        // the worker wrote before it is visible here.
        const int stage = probe->updating_stage.load(std::memory_order_acquire);

        bool force = false;
        const uint32_t version = storage->gi_probe_get_version(instance->base);
        // Data that failed the checks is not read again until its version changes. Without this, a
        // broken resource would be parsed and reported in each frame.
        const bool refused_as_is = probe->refused && probe->base_version == version;
        if ((probe->invalid && !refused_as_is) ||
            (stage == InstanceGIProbeData::GI_STAGE_CHECK && probe->base_version != version)) {
            // Runs for a probe that is not set up, or for new data, and the latter just in the
            // CHECK stage, as the worker could still be using the old buffers in the others.
            _setup_gi_probe(instance);
            force = true;
        }
        const float propagation = storage->gi_probe_get_propagation(instance->base);
        // Written so that a NaN counts as different. A new propagation changes the coarser levels
        // alone, but they are rebuilt by the same worker pass, so it is forced.
        if (!(propagation == probe->propagate)) {
            probe->propagate = propagation;
            force = true;
        }
        if (probe->invalid || !probe->enabled) {
            continue;
        }
        switch (probe->updating_stage.load(std::memory_order_acquire)) {
        case InstanceGIProbeData::GI_STAGE_CHECK:
            // Always run, so the caches are current even when a refresh is forced anyway.
            if (_gi_probe_lights_changed(instance) || force) {
                // The worker may take the probe at once, so nothing of it is touched after this
                // call.
                _gi_probe_hand_off(instance);
            }
            break;
        case InstanceGIProbeData::GI_STAGE_UPLOAD:
            // Sends each volume to the texture with its own depth: a grid 32 deep has 32 slices on
            // mip 0 and 16 on mip 1. An empty volume sends a null pointer.
            for (int level = 0; level < probe->mipmaps_3d.size(); level++) {
                const PoolVector<uint8_t> &volume = probe->mipmaps_3d[level];
                PoolVector<uint8_t>::Read r = volume.read();
                storage->gi_probe_dynamic_data_update(probe->probe_data, 0, probe->grid_size[2] >> level, level,
                                                      volume.size() ? r.ptr() : nullptr);
            }
            // After the upload the main thread owns the probe again, and the next frame compares
            // the lights anew.
            probe->updating_stage.store(InstanceGIProbeData::GI_STAGE_CHECK, std::memory_order_release);
            break;
        default:
            break; // the worker owns it
        }
    }
}

void VisualServerScene::_gi_bake_thread_function(void *p_self) {
    static_cast<VisualServerScene *>(p_self)->_gi_probe_bake_thread();
}

void VisualServerScene::_gi_probe_bake_thread() {
    while (true) {
        // Sleeps until a probe is queued or the scene is being destroyed. Both post the same
        // semaphore.
        gi_bake_semaphore.wait();
        // Tested before the queue, so on shutdown the thread ends without baking what is still
        // waiting.
        if (gi_bake_thread_exit.load()) {
            return;
        }
        Instance *instance = nullptr;
        {
            MutexLock lock(gi_bake_mutex);
            // The queue can be empty despite a post, when _gi_probe_wait_idle has taken the entry
            // out in the meantime.
            if (gi_bake_queue.size()) {
                instance = gi_bake_queue.front()->get();
                gi_bake_queue.pop_front();
            }
        }
        if (instance) {
            // Runs without the lock, so queueing other probes does not wait for a bake.
            _relight_gi_probe(static_cast<InstanceGIProbeData *>(instance->base_data));
        }
    }
}

void VisualServerScene::_gi_probe_wait_idle(InstanceGIProbeData *p_probe) {
    // A probe being lit is not taken from under the worker: drop it from the queue if it has not
    // started, else wait for its bake to end.
    while (true) {
        {
            MutexLock lock(gi_bake_mutex);
            for (List<Instance *>::Element *E = gi_bake_queue.front(); E;) {
                // Read before the erase, which destroys the element and its link.
                List<Instance *>::Element *N = E->next();
                if (E->get() == p_probe->owner) {
                    gi_bake_queue.erase(E);
                    // The probe was queued but not started, so its stage goes back and the test
                    // below lets the caller go on without waiting.
                    p_probe->updating_stage.store(InstanceGIProbeData::GI_STAGE_CHECK);
                }
                E = N;
            }
            // The worker sets the final stage while holding this lock and does not touch the probe
            // afterwards. Seeing it here means the record may be deleted.
            if (p_probe->updating_stage.load(std::memory_order_acquire) != InstanceGIProbeData::GI_STAGE_LIGHTING) {
                return;
            }
        }
        // Waits outside the lock, because the worker needs it to report the end of the bake.
        OS::get_singleton()->delay_usec(1);
    }
}

// How far to go along a direction to move by exactly one cell on its dominant axis. For (0.6, 0.8,
// 0) this is 1 / 0.8 = 1.25. With that step a march does not jump over a layer of cells along that
// axis.
float VisualServerScene::_axis_step(const Vector3 &p_direction) {
    const float ax = Math::abs(p_direction.x), ay = Math::abs(p_direction.y), az = Math::abs(p_direction.z);
    float w;
    if (ax >= ay && ax >= az) {
        w = ax;
    } else if (ay > ax && ay >= az) {
        w = ay;
    } else if (az > ax && az > ay) {
        w = az;
    } else {
        w = p_direction.x; // a NaN component
    }
    return 1.0f / w;
}

// Finds the finest cell that contains a position, or GI_EMPTY_CHILD if it lies outside the grid or
// in an empty part. The child indices are followed without a range check, since fill() has already
// verified those reachable from the root.
uint32_t VisualServerScene::_find_gi_leaf(const uint32_t *p_cells, int p_x, int p_y, int p_z, int p_levels) {
    const int size = 1 << (p_levels - 1);
    if (p_x < 0 || p_y < 0 || p_z < 0 || p_x >= size || p_y >= size || p_z >= size) {
        return GI_EMPTY_CHILD;
    }
    int half = size / 2;
    int ox = 0, oy = 0, oz = 0;
    uint32_t cell = 0;
    // One round for each level below the root. With 4 levels, x = 5 and y = z = 0, the halves are
    // 4, 2 and 1: the bits for x are 1, 0 and 1, as 5 = 4 + 0 + 1.
    for (int i = 0; i < p_levels - 1; i++) {
        int child = 0;
        if (p_x >= ox + half) {
            child |= 1;
            ox += half;
        }
        if (p_y >= oy + half) {
            child |= 2;
            oy += half;
        }
        if (p_z >= oz + half) {
            child |= 4;
            oz += half;
        }
        cell = p_cells[cell * GI_CELL_WORDS + child];
        if (cell == GI_EMPTY_CHILD) {
            return GI_EMPTY_CHILD;
        }
        half >>= 1;
    }
    return cell;
}

// Adds one light to the leaf cells, or takes it out again when p_sign is -1. For each leaf a ray
// is marched from the light's side, and the leaf is lit if it is the first cell met. Taking out
// must use the very values that were added, or traces of the old light would stay in the energy.
void VisualServerScene::_apply_gi_light(const int *p_header, const uint32_t *p_cells,
                                        InstanceGIProbeData::LocalData *p_local, const uint32_t *p_leaves,
                                        int p_leaf_count, const InstanceGIProbeData::CachedLight &p_light,
                                        int p_sign) {
    const int levels = p_header[1];
    const Vector3 limits(p_header[2], p_header[3], p_header[4]);
    int light_rgb[3];
    for (int c = 0; c < 3; c++) {
        const float p = p_light.color[c] * p_light.energy;
        const double scaled = p * 1024.0;
        // Light is kept in steps of 1/1024. A value that is not finite counts as no light, both
        // when added and when removed, and the limits keep the conversion within an int.
        light_rgb[c] = std::isfinite(scaled) ? p_sign * int(CLAMP(scaled, -2147483647.0, 2147483647.0)) : 0;
    }
    // No march can need more steps than crossing the grid and the cell outside it on each side.
    const int step_budget = 2 * (p_header[2] + p_header[3] + p_header[4]) + 8;

    // Builds up to three planes just outside the grid, on the sides the light comes from. A ray
    // moving in +x enters at -1 and one moving in -x at the limit plus 1. An axis along which the
    // ray hardly moves gets no plane.
    const auto clip_planes = [&limits](const Vector3 &p_axis, Plane *r_planes) {
        int count = 0;
        for (int a = 0; a < 3; a++) {
            if (Math::abs(p_axis[a]) < 0.00001f) {
                continue;
            }
            Vector3 normal;
            normal[a] = 1;
            r_planes[count++] = Plane(normal, p_axis[a] < 0 ? limits[a] + 1 : -1);
        }
        return count;
    };
    // Steps from the given point until it meets an occupied cell and returns its index. The
    // condition allows for one step past the target, so rounding does not end the march just
    // before the leaf. The budget bounds the loop, whatever the distance is.
    const auto march = [&](Vector3 p_from, const Vector3 &p_axis, float p_step, float p_distance) {
        for (int steps = 0; p_distance > -p_step && steps < step_budget; steps++) {
            const uint32_t cell = _find_gi_leaf(p_cells, (int)Math::floor(p_from.x), (int)Math::floor(p_from.y),
                                                (int)Math::floor(p_from.z), levels);
            if (cell != GI_EMPTY_CHILD) {
                return cell;
            }
            p_from += p_axis * p_step;
            p_distance -= p_step;
        }
        return GI_EMPTY_CHILD;
    };
    const auto accumulate = [&](uint32_t p_leaf, float p_att) {
        // Word 8 holds the albedo, with red in the third byte, so the shifts are 16, 8 and 0.
        const uint32_t albedo = p_cells[p_leaf * GI_CELL_WORDS + 8];
        for (int c = 0; c < 3; c++) {
            const float albedo_byte = float((albedo >> (16 - c * 8)) & 0xFF);
            const double add = double((float(light_rgb[c]) * p_att) * albedo_byte) / 255.0;
            // Cutting towards zero makes the amounts for +1 and -1 exact opposites, and the sum
            // wraps at 16 bits. Light of 1024 at an attenuation of 0.5 on a full albedo adds 512
            // and later takes the same 512 away.
            p_local[p_leaf].energy[c] = uint16_t(p_local[p_leaf].energy[c] + wrap_u16(std::trunc(add)));
        }
    };
    const auto to_point = [](const InstanceGIProbeData::LocalData &p_data) {
        // The middle of the cell, since pos is its lower corner.
        return Vector3(float(p_data.pos[0] + 0.5), float(p_data.pos[1] + 0.5), float(p_data.pos[2] + 0.5));
    };

    switch (p_light.type) {
    case VisualServer::LIGHT_DIRECTIONAL: {
        const Vector3 light_axis = -p_light.transform.basis.get_axis(2).normalized();
        // A little more than the grid's diagonal, so a start point this far back lies outside the
        // grid for each leaf, before the planes bring it closer.
        const float max_len = float(limits.length() * 1.1);
        Plane planes[3];
        const int plane_count = clip_planes(light_axis, planes);
        const float step = _axis_step(light_axis);
        Vector3 offset;
        for (int a = 0; a < 3; a++) {
            // Moves the target from the middle of the cell close to the faces on the light's side,
            // where the ray is less likely to pass through a neighbour first. In x, 0.5 becomes
            // 0.03 or 0.97.
            offset[a] = light_axis[a] < 0 ? 0.47f : -0.47f;
        }
        for (int i = 0; i < p_leaf_count; i++) {
            const uint32_t leaf = p_leaves[i];
            const Vector3 to = to_point(p_local[leaf]) + offset;
            const Vector3 normal = gi_cell_normal(p_cells[leaf * GI_CELL_WORDS + 10]);
            const float att = normal.dot(-light_axis);
            // Cells facing away from the light, or edge on, get nothing, and the march is saved.
            if ((double)att < 0.001) {
                continue;
            }
            Vector3 from = to - light_axis * max_len;
            for (int k = 0; k < plane_count; k++) {
                Vector3 crossing;
                // Each plane that the ray crosses moves the start nearer, so the march does not
                // spend its steps on the empty space around the grid.
                if (planes[k].intersects_segment(from, to, &crossing)) {
                    from = crossing;
                }
            }
            float distance = (to - from).length();
            // Rounds the distance up to whole steps, so the last step lands on the target. With a
            // step of 1.25, a distance of 6 becomes 6.25, which is 5 steps.
            distance += step - Math::fmod(distance, step);
            from = to - light_axis * distance;
            // Any other result means that another cell is in the way or nothing was met, and the
            // leaf stays unlit by this light.
            if (march(from, light_axis, step, distance) == leaf) {
                accumulate(leaf, att);
            }
        }
    } break;
    case VisualServer::LIGHT_OMNI:
    case VisualServer::LIGHT_SPOT: {
        const Vector3 light_pos = p_light.transform.origin;
        const Vector3 z_axis = p_light.transform.basis.get_axis(2);
        const Vector3 spot_axis = -z_axis.normalized();
        // The light's transform includes the change to cell space, so the length of its axis is
        // the factor from world units to cells. A range of 10 with 4 cells per unit becomes 40.
        const float local_radius = p_light.radius * z_axis.length();
        for (int i = 0; i < p_leaf_count; i++) {
            const uint32_t leaf = p_leaves[i];
            Vector3 to = to_point(p_local[leaf]);
            for (int a = 0; a < 3; a++) {
                // The side towards the light differs from cell to cell here, so the shift is
                // chosen for each leaf and axis.
                to[a] += light_pos[a] - to[a] >= 0 ? 0.47f : -0.47f;
            }
            const Vector3 normal = gi_cell_normal(p_cells[leaf * GI_CELL_WORDS + 10]);
            const Vector3 light_axis = (to - light_pos).normalized();
            const float step = _axis_step(light_axis);
            float att = normal.dot(-light_axis);
            // The negated form also drops a NaN. A light lying exactly on the target gives a zero
            // axis and so an attenuation of 0, and is dropped as well.
            if (!((double)att >= 0.001)) {
                continue;
            }
            const float distance_to_light = light_pos.distance_to(to);
            // The range test counts one extra step, as the falloff below does, so the remaining
            // share stays between 0 and 1.
            if (!(distance_to_light + step <= local_radius)) {
                continue;
            }
            // Falls from the light to the edge of its range. With 10 of 40 cells used and an
            // exponent of 1 the factor is 0.75, and with an exponent of 2 it is 0.5625.
            att *= Math::pow(1.0f - CLAMP((distance_to_light + step) / local_radius, 0.0f, 1.0f), p_light.attenuation);
            if (p_light.type == VisualServer::LIGHT_SPOT) {
                // The angle between the beam and the ray in degrees, as spot_angle is. The cosine
                // is clamped, because rounding can push it just past 1, where acos gives a NaN.
                const float angle = Math::acos(CLAMP(light_axis.dot(spot_axis), -1.0f, 1.0f)) * 57.29578f;
                if (angle > p_light.spot_angle) {
                    continue;
                }
                att *= Math::pow(1.0f - CLAMP(angle / p_light.spot_angle, 0.0f, 1.0f), p_light.spot_attenuation);
            }
            Plane planes[3];
            const int plane_count = clip_planes(light_axis, planes);
            // The ray starts at the light itself. The planes move the start to the edge of the
            // grid when the light lies outside it.
            Vector3 from = light_pos;
            for (int k = 0; k < plane_count; k++) {
                Vector3 crossing;
                if (planes[k].intersects_segment(from, to, &crossing)) {
                    from = crossing;
                }
            }
            float distance = (to - from).length();
            // Rounds down, unlike the directional case, so the march does not start behind the
            // light, where it could meet a cell that does not lie between the two.
            distance -= Math::fmod(distance, step);
            from = to - light_axis * distance;
            if (march(from, light_axis, step, distance) == leaf) {
                accumulate(leaf, att);
            }
        }
    } break;
    default:
        break;
    }
}

// Fills the coarser cells from their children, deepest first, so a cell is summed after those
// below it are final. The energy of inner cells is overwritten on each pass, while that of the
// leaves is what the lights have built up.
void VisualServerScene::_propagate_gi_energy(uint32_t p_cell, int p_level, const uint32_t *p_cells,
                                             const int *p_header, InstanceGIProbeData::LocalData *p_local,
                                             float p_propagate) {
    const int levels = p_header[1];
    float sums[3] = {0, 0, 0};
    int count = 0;
    for (int i = 0; i < 8; i++) {
        const uint32_t child = p_cells[p_cell * GI_CELL_WORDS + i];
        if (child == GI_EMPTY_CHILD) {
            continue;
        }
        // Goes down just for children that are not leaves themselves, since a leaf has no children
        // to read.
        if (p_level + 1 < levels - 1) {
            _propagate_gi_energy(child, p_level + 1, p_cells, p_header, p_local, p_propagate);
        }
        for (int c = 0; c < 3; c++) {
            sums[c] += float(p_local[child].energy[c]);
        }
        count++;
    }
    // Blends the divisor between 8 and the number of children present. With 2 children, a sum of
    // 1000 and a propagation of 0.5 it is (2 - 8) * 0.5 + 8 = 5, giving 200. At 0 empty children
    // count as dark, and at 1 they do not count.
    const float divisor = (count - 8) * p_propagate + 8;
    for (int c = 0; c < 3; c++) {
        // A cell without children and full propagation divides 0 by 0: it stays dark.
        p_local[p_cell].energy[c] = wrap_u16(std::nearbyint(double(sums[c] / divisor)));
    }
}

// The worker's share of a refresh: it takes out lights that changed or went away, adds the new
// state, rebuilds the coarser levels and writes the volumes. Working with the differences spares
// the lights that stayed the same.
void VisualServerScene::_relight_gi_probe(InstanceGIProbeData *p_probe) {
    {
        PoolVector<int>::Read header_read = p_probe->light_data.read();
        PoolVector<InstanceGIProbeData::LocalData>::Write local = p_probe->local_data.write();
        const int *header = header_read.ptr();
        const uint32_t *cells = (const uint32_t *)&header[GI_HEADER_WORDS];
        const int levels = header[1];
        // Just the finest cells receive light directly, and the set-up has collected their indices
        // in the last list.
        const Vector<uint32_t> &leaves = p_probe->level_cell_lists[levels - 1];

        for (Map<RID, InstanceGIProbeData::CachedLight>::Element *E = p_probe->light_cache.front(); E; E = E->next()) {
            const Map<RID, InstanceGIProbeData::CachedLight>::Element *now =
                p_probe->light_cache_changes.find(E->key());
            // A light is removed with the values from the old cache, even if it has merely
            // changed. A light that was hidden when it was baked added nothing and has nothing to
            // take out.
            if ((!now || now->get() != E->get()) && E->get().visible) {
                _apply_gi_light(header, cells, local.ptr(), leaves.ptr(), leaves.size(), E->get(), -1);
            }
        }
        for (Map<RID, InstanceGIProbeData::CachedLight>::Element *E = p_probe->light_cache_changes.front(); E;
             E = E->next()) {
            const Map<RID, InstanceGIProbeData::CachedLight>::Element *before = p_probe->light_cache.find(E->key());
            // The counterpart to the loop above: a changed light has been taken out there and is
            // added here with its new values. Hidden lights stay in the cache, so that showing
            // them is noticed as a change.
            if ((!before || before->get() != E->get()) && E->get().visible) {
                _apply_gi_light(header, cells, local.ptr(), leaves.ptr(), leaves.size(), E->get(), 1);
            }
        }
        // After this, light_cache describes what the energy now holds, which the next comparison
        // and the next removal depend on.
        SWAP(p_probe->light_cache, p_probe->light_cache_changes);
        if (levels > 1) {
            // With one level the root is the only leaf: it keeps its lit value, and its child
            // words (never read as children) may hold anything.
            _propagate_gi_energy(0, 0, cells, header, local.ptr(), p_probe->propagate);
        }

        // A range below 1 would divide by zero: the volumes then stay as they are.
        const uint32_t range = p_probe->bake_dynamic_range;
        for (int level = 0; level < levels && p_probe->bake_dynamic_range >= 1; level++) {
            const int mip = levels - 1 - level;
            // Level 0 of the lists is the root, while mip 0 is the finest volume, so the order is
            // reversed. Levels coarser than the last volume have no place to be written to.
            if (mip >= p_probe->mipmaps_3d.size()) {
                continue;
            }
            const int w = p_probe->grid_size[0] >> mip, h = p_probe->grid_size[1] >> mip,
                      d = p_probe->grid_size[2] >> mip;
            PoolVector<uint8_t>::Write volume = p_probe->mipmaps_3d.write[mip].write();
            const Vector<uint32_t> &list = p_probe->level_cell_lists[level];
            for (int i = 0; i < list.size(); i++) {
                const uint32_t cell = list[i];
                const InstanceGIProbeData::LocalData &data = local[cell];
                if (data.pos[0] >= w || data.pos[1] >= h || data.pos[2] >= d) {
                    continue; // kept out by the set-up; never written outside the volume
                }
                // Four bytes per voxel, x fastest, then y, then z. In a volume 4 wide and 4 high,
                // the position (1, 2, 3) is voxel (3 * 4 + 2) * 4 + 1 = 57 and starts at byte 228.
                uint8_t *texel = &volume[((data.pos[2] * h + data.pos[1]) * w + data.pos[0]) * 4];
                for (int c = 0; c < 3; c++) {
                    const uint32_t v = data.energy[c] / range;
                    // The divided energy is read as a 10-bit value and cut to 8 bits. An energy of
                    // 2048 with a range of 4 gives 512 and so a byte of 128; anything above 1023
                    // gives 255.
                    texel[c] = v > 1023 ? 255 : uint8_t(v >> 2);
                }
                texel[3] = uint8_t((cells[cell * GI_CELL_WORDS + 11] >> 8) & 0xFF);
            }
        }
    }
    // The block above has ended, so the read and write accesses to the pool vectors are released
    // before the main thread is told that it may upload. Storing the stage under the lock lets
    // _gi_probe_wait_idle rely on it.
    MutexLock lock(gi_bake_mutex);
    p_probe->updating_stage.store(InstanceGIProbeData::GI_STAGE_UPLOAD, std::memory_order_release);
}

// -- Free -------------------------------------------------------------------------------------------

bool VisualServerScene::free(RID p_rid) {
    if (p_rid.is_null()) {
        return false;
    }
    if (Camera *camera = camera_owner.get(p_rid)) {
        // The interpolation lists hold bare camera pointers, which would be left dangling
        // otherwise.
        _interpolation_forget_camera(camera);
        camera_owner.free(p_rid);
        return true;
    }
    if (Scenario *scenario = scenario_owner.get(p_rid)) {
        // Its instances stay, out of any scenario.
        while (SelfList<Instance> *first = scenario->instances.first()) {
            _instance_leave_scenario(first->self());
        }
        // Its rooms-and-portals records too: their entries go with its renderer.
        const auto detach = [scenario](auto *p_record) {
            if (p_record->scenario == scenario) {
                p_record->scenario = nullptr;
                p_record->handle = 0;
            }
        };
        // The records of these five kinds outlive the scenario. Clearing handle and pointer makes
        // their setters fail cleanly afterwards, and a later set_scenario finds no old renderer to
        // call.
        ghost_owner.for_each(detach);
        occluder_instance_owner.for_each(detach);
        portal_owner.for_each(detach);
        roomgroup_owner.for_each(detach);
        room_owner.for_each(detach);
        RasterizerScene *renderer = VisualComponents::scene_renderer;
        if (scenario->reflection_probe_shadow_atlas.is_valid()) {
            renderer->free(scenario->reflection_probe_shadow_atlas);
        }
        if (scenario->reflection_atlas.is_valid()) {
            renderer->free(scenario->reflection_atlas);
        }
        scenario_owner.free(p_rid);
        return true;
    }
    if (Instance *instance = instance_owner.get(p_rid)) {
        // Pending updates are worked off while the instance is still whole. What the steps below
        // queue is handled by the second flush.
        flush_instance_updates();
        // Comes before the base is cleared, and takes the instance out of the set that its
        // lightmap capture keeps.
        _instance_drop_lightmap_capture(instance);
        _instance_leave_scenario(instance);
        _instance_clear_base(instance);
        // Surface materials were released together with the base. These two belong to the instance
        // itself, so they are signed off here.
        for (RID *material : {&instance->material_override, &instance->material_overlay}) {
            if (material->is_valid()) {
                VisualComponents::storage->material_remove_instance_owner(*material, instance);
                *material = RID();
            }
        }
        if (instance->skeleton.is_valid()) {
            VisualComponents::storage->instance_remove_skeleton(instance->skeleton, _record(instance));
            instance->skeleton = RID();
        }
        // Leaving the scenario breaks the pairs, and the callbacks may have queued instances, this
        // one among them. After this flush the update list no longer refers to it.
        flush_instance_updates();
        _interpolation_forget_instance(instance);
        instance_owner.free(p_rid);
        return true;
    }
    if (ghost_owner.owns(p_rid)) {
        // Leaving the scenario through the ordinary setter destroys the entry in its portal
        // renderer. The same pattern serves portals, room groups, rooms and occluder instances.
        ghost_set_scenario(p_rid, RID(), 0, AABB());
        return ghost_owner.free(p_rid);
    }
    if (portal_owner.owns(p_rid)) {
        portal_set_scenario(p_rid, RID());
        return portal_owner.free(p_rid);
    }
    if (roomgroup_owner.owns(p_rid)) {
        roomgroup_set_scenario(p_rid, RID());
        return roomgroup_owner.free(p_rid);
    }
    if (room_owner.owns(p_rid)) {
        room_set_scenario(p_rid, RID());
        return room_owner.free(p_rid);
    }
    if (OccluderInstance *oi = occluder_instance_owner.get(p_rid)) {
        occluder_instance_set_scenario(p_rid, RID());
        (void)oi;
        return occluder_instance_owner.free(p_rid);
    }
    if (OccluderResource *res = occluder_resource_owner.get(p_rid)) {
        const uint32_t handle = res->handle;
        // The renderers hear of the loss first, while the handle still names this shape, and can
        // let go of it. The store gives up the handle after that.
        scenario_owner.for_each(
            [handle](Scenario *p_scenario) { p_scenario->portal_renderer.occluder_resource_destroyed(handle); });
        portal_resources.occluder_resource_destroy(handle);
        return occluder_resource_owner.free(p_rid);
    }
    return false;
}

// -- Construction -----------------------------------------------------------------------------------

VisualServerScene::VisualServerScene() {
    // Registers the defaults before any scenario is created, as scenario_create reads these keys.
    GLOBAL_DEF("rendering/quality/spatial_partitioning/use_bvh", true);
    GLOBAL_DEF("rendering/quality/spatial_partitioning/bvh_collision_margin", 0.1);
    ProjectSettings::get_singleton()->set_custom_property_info(
        "rendering/quality/spatial_partitioning/bvh_collision_margin",
        PropertyInfo(Variant::REAL, "rendering/quality/spatial_partitioning/bvh_collision_margin", PROPERTY_HINT_RANGE,
                     "0.0,2.0,0.01"));
    // Started at the end of the construction, since the thread uses the semaphore and the queue of
    // this object from its first moment.
    gi_bake_thread.start(_gi_bake_thread_function, this);
}

VisualServerScene::~VisualServerScene() {
    // A probe still queued now is not lit.
    gi_bake_thread_exit.store(true);
    // Wakes the worker, which may be asleep with an empty queue. The exit flag is set before the
    // post, so the worker finds it on waking, and the members it uses stay alive until the thread
    // has been joined.
    gi_bake_semaphore.post();
    gi_bake_thread.wait_to_finish();
}
