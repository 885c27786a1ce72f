// A camera's preparation: what the scene hands the renderer for one camera (kept instances with
// their depth, visible lights, probes due for an update) and the shadow passes of its lights.

#include "servers/visual/visual_server_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/os/os.h"

#include "tests/servers/visual/raster_fixture.h"

namespace {

// Stands in for the storage while alive: lights, particles and GI probes are records of its own,
// with settings a test writes directly; everything else is the headless storage's.
class CullStorage : public RasterizerStorageDummy {
    // The storage that was installed before this one. The destructor puts it back, and free()
    // hands it any RID this storage does not know.
    RasterizerStorage *previous;

public:
    // Parameters start at zero, so a light made without further setup has no range, spot angle or
    // split offsets; a test writes the ones its case depends on.
    struct Light : public RID_Data {
        int type = VisualServer::LIGHT_OMNI;
        float params[VisualServer::LIGHT_PARAM_MAX] = {};
        bool shadow = false;
        VisualServer::LightDirectionalShadowMode directional_mode = VisualServer::LIGHT_DIRECTIONAL_SHADOW_ORTHOGONAL;
        VisualServer::LightOmniShadowMode omni_mode = VisualServer::LIGHT_OMNI_SHADOW_DUAL_PARABOLOID;
    };
    struct Particles : public RID_Data {
        bool inactive = false;
        // Counts processing requests, so a test can tell a single request from none or several.
        int processed = 0;
    };
    struct Probe : public RID_Data {};
    // With max_distance at 0, the reach of a rendered face comes from extents and origin_offset
    // alone; a test raises it to impose a minimum reach.
    struct ReflectionProbe : public RID_Data {
        VisualServer::ReflectionProbeUpdateMode mode = VisualServer::REFLECTION_PROBE_UPDATE_ONCE;
        Vector3 extents = Vector3(1, 1, 1);
        Vector3 origin_offset;
        float max_distance = 0;
        bool shadows = false;
    };
    RIDTable<Light> lights;
    RIDTable<Particles> particles;
    RIDTable<Probe> probes;
    RIDTable<ReflectionProbe> reflection_probes;
    // The scene toggles this through the setter below while it draws probe faces. It is back to
    // false by the time a step returns, so a test has to sample it during the draw, through the
    // renderer's read_async_hidden_forbidden.
    bool async_hidden_forbidden = false;

    // The old pointer is read in the initializer list, before the body overwrites the global; the
    // reverse order would make this object its own predecessor and free() would recurse without
    // end.
    CullStorage() : previous(VisualComponents::storage) { VisualComponents::storage = this; }
    ~CullStorage() override { VisualComponents::storage = previous; }
    // A copy would run the destructor a second time and write the global storage pointer again, so
    // copying is ruled out.
    CullStorage(const CullStorage &) = delete;
    CullStorage &operator=(const CullStorage &) = delete;

    RID light_create(int p_type) override {
        Light *light = memnew(Light);
        light->type = p_type;
        return lights.make(light);
    }
    // A RID that is not in the table counts as an omni light instead of being dereferenced; the
    // shadow and parameter getters are equally tolerant and answer false and 0. The two shadow
    // mode getters look the record up unchecked, so they need a light made by light_create.
    int light_get_type(RID p_light) const override {
        const Light *light = lights.get(p_light);
        return light ? light->type : VisualServer::LIGHT_OMNI;
    }
    Light *light(RID p_light) { return lights.get(p_light); }
    bool light_has_shadow(RID p_light) const override { return lights.get(p_light) && lights.get(p_light)->shadow; }
    float light_get_param(RID p_light, VisualServer::LightParam p_param) const override {
        return lights.get(p_light) ? lights.get(p_light)->params[p_param] : 0.0f;
    }
    VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID p_light) override {
        return lights.get(p_light)->directional_mode;
    }
    VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID p_light) override {
        return lights.get(p_light)->omni_mode;
    }
    // A positional light reaches as far as its range; a directional one everywhere (no box).
    AABB light_get_aabb(RID p_light) const override {
        const Light *light = lights.get(p_light);
        // The empty box stands for "no bounds". Directional lights therefore cannot be found by
        // overlap and have to reach the renderer by another route than the positional ones.
        if (!light || light->type == VisualServer::LIGHT_DIRECTIONAL) {
            return AABB();
        }
        const float range = light->params[VisualServer::LIGHT_PARAM_RANGE];
        // AABB takes a corner and a size, not two corners, hence the doubling: a range of 2 gives
        // the corner (-2, -2, -2) and a size of 4 on each axis.
        return AABB(Vector3(-range, -range, -range), Vector3(range, range, range) * 2);
    }
    RID particles_create() override { return particles.make(memnew(Particles)); }
    bool particles_is_inactive(RID p_particles) override { return particles.get(p_particles)->inactive; }
    void particles_request_process(RID p_particles) override { particles.get(p_particles)->processed++; }
    AABB particles_get_aabb(RID) const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }
    RID gi_probe_create() override { return probes.make(memnew(Probe)); }
    RID reflection_probe_create() override { return reflection_probes.make(memnew(ReflectionProbe)); }
    ReflectionProbe *reflection_probe(RID p_probe) { return reflection_probes.get(p_probe); }
    VisualServer::ReflectionProbeUpdateMode reflection_probe_get_update_mode(RID p_probe) const override {
        return reflection_probes.get(p_probe)->mode;
    }
    Vector3 reflection_probe_get_extents(RID p_probe) const override { return reflection_probes.get(p_probe)->extents; }
    Vector3 reflection_probe_get_origin_offset(RID p_probe) const override {
        return reflection_probes.get(p_probe)->origin_offset;
    }
    float reflection_probe_get_origin_max_distance(RID p_probe) const override {
        return reflection_probes.get(p_probe)->max_distance;
    }
    bool reflection_probe_renders_shadows(RID p_probe) const override { return reflection_probes.get(p_probe)->shadows; }
    uint32_t reflection_probe_get_cull_mask(RID) const override { return 0xFFFFFFFF; }
    AABB reflection_probe_get_aabb(RID p_probe) const override {
        const Vector3 extents = reflection_probes.get(p_probe)->extents;
        // Corner and size again: extents of (3, 2, 1) give a box from (-3, -2, -1) with size (6,
        // 4, 2), centred on the instance. The origin offset does not move it.
        return AABB(-extents, extents * 2);
    }
    bool is_shader_async_hidden_forbidden() override { return async_hidden_forbidden; }
    void set_shader_async_hidden_forbidden(bool p_forbidden) override { async_hidden_forbidden = p_forbidden; }
    AABB gi_probe_get_bounds(RID) const override { return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); }

    // This answer decides what kind of instance instance_create2 builds around a base. The four
    // local tables are asked first; a mesh is in none of them and falls through to the headless
    // storage, which made it.
    int get_base_type(RID p_rid) const override {
        if (lights.owns(p_rid)) {
            return VisualServer::INSTANCE_LIGHT;
        }
        if (particles.owns(p_rid)) {
            return VisualServer::INSTANCE_PARTICLES;
        }
        if (probes.owns(p_rid)) {
            return VisualServer::INSTANCE_GI_PROBE;
        }
        if (reflection_probes.owns(p_rid)) {
            return VisualServer::INSTANCE_REFLECTION_PROBE;
        }
        return RasterizerStorageDummy::get_base_type(p_rid);
    }
    bool free(RID p_rid) override {
        // The chain stops at the first table that owned the RID, so exactly one owner releases it.
        // A new kind of record needs its table added here and in get_base_type, or its RIDs end up
        // with storages that do not know them.
        if (lights.free(p_rid) || particles.free(p_rid) || probes.free(p_rid) || reflection_probes.free(p_rid)) {
            return true;
        }
        // The previous storage is asked last, for RIDs created before this object took its place.
        return RasterizerStorageDummy::free(p_rid) || previous->free(p_rid);
    }
};

// Stands in for the scene renderer while alive and writes down what it is handed.
class RecordingRenderer : public RasterizerScene {
    RasterizerScene *previous;
    // Carries no data: a record exists only so that each light instance, probe instance and atlas
    // gets a valid RID of its own that tests can compare.
    struct Record : public RID_Data {};
    RIDTable<Record> records;

public:
    struct Shadow {
        RID light;
        int pass;
        int casters;
    };
    struct ShadowTransform {
        int pass;
        float split;
        float bias_scale;
    };
    int renders = 0;
    // Starts at -1 so that "never rendered" differs from "rendered with nothing kept", which is 0.
    // directional_shadow_count starts at -1 for the same reason.
    int instances_rendered = -1;
    // Replaced by each render_scene call, probe faces included, so it describes the latest render
    // only. The entries point at live instances and must not be used after those are freed.
    std::vector<RasterizerScene::InstanceBase *> rendered;
    std::vector<RID> lights_rendered;
    RID environment_rendered;
    uint64_t scene_pass = 0;
    int directional_shadow_count = -1;
    // Adds up over renders and is not reset by any of them, as do the shadow, transform, coverage
    // and version lists; a test that renders twice clears a list itself or counts on from the
    // first render.
    int marked_visible = 0;
    std::vector<Shadow> shadows;
    std::vector<ShadowTransform> shadow_transforms;
    std::vector<float> coverages;
    std::vector<uint64_t> light_versions;
    // The answer given for every positional light in shadow_atlas_update_light. While it is false,
    // the scene has no reason to draw those lights' shadow passes.
    bool atlas_asks_for_redraw = false;
    struct FaceRender {
        RID probe;
        int pass;
        float z_far;
        RID shadow_atlas;
        bool async_hidden_forbidden;
    };
    std::vector<FaceRender> probe_renders; // renders made for a reflection probe, in order
    bool probe_can_begin = true;
    int postprocess_steps_needed = 1; // calls of the post-process step until it answers done
    int postprocess_steps = 0;
    // Lets a test connect the renderer to a flag that lives in the storage, without either class
    // knowing the other. Left empty, the recorded value is false.
    std::function<bool()> read_async_hidden_forbidden;

    RecordingRenderer() : previous(VisualComponents::scene_renderer) { VisualComponents::scene_renderer = this; }
    ~RecordingRenderer() override { VisualComponents::scene_renderer = previous; }
    RecordingRenderer(const RecordingRenderer &) = delete;
    RecordingRenderer &operator=(const RecordingRenderer &) = delete;

    RID make() { return records.make(memnew(Record)); }
    RID light_instance_create(RID) override { return make(); }
    RID reflection_probe_instance_create(RID) override { return make(); }
    RID shadow_atlas_create() override { return make(); }
    bool reflection_probe_instance_begin_render(RID, RID) override { return probe_can_begin; }
    bool reflection_probe_instance_postprocess_step(RID) override {
        // Counts first, then compares: with 1 needed the first call already answers done, with 3
        // needed two calls answer false and the third true. The counter runs on across probes
        // until a test resets it.
        return ++postprocess_steps >= postprocess_steps_needed;
    }
    void set_scene_pass(uint64_t p_pass) override { scene_pass = p_pass; }
    void light_instance_mark_visible(RID) override { marked_visible++; }
    void set_directional_shadow_count(int p_count) override { directional_shadow_count = p_count; }
    int get_directional_light_shadow_size(RID) override { return 1024; }
    bool shadow_atlas_update_light(RID, RID, float p_coverage, uint64_t p_version) override {
        // Coverage and version are pushed together, so equal indices in the two lists belong to
        // the same call.
        coverages.push_back(p_coverage);
        light_versions.push_back(p_version);
        return atlas_asks_for_redraw;
    }
    void light_instance_set_shadow_transform(RID, const CameraMatrix &, const Transform &, float, float p_split,
                                             int p_pass, float p_bias_scale) override {
        shadow_transforms.push_back({p_pass, p_split, p_bias_scale});
    }
    void render_shadow(RID p_light, RID, int p_pass, InstanceBase **, int p_count) override {
        shadows.push_back({p_light, p_pass, p_count});
    }
    void render_scene(const Transform &, const CameraMatrix &p_projection, int, bool, InstanceBase **p_cull,
                      int p_cull_count, RID *p_lights, int p_light_count, RID *, int, RID p_environment,
                      RID p_shadow_atlas, RID, RID p_probe, int p_probe_pass) override {
        renders++;
        // A valid probe RID marks the render as one face of a reflection probe; a camera's own
        // render passes none and leaves no entry here.
        if (p_probe.is_valid()) {
            probe_renders.push_back({p_probe, p_probe_pass, p_projection.get_z_far(), p_shadow_atlas,
                                     read_async_hidden_forbidden && read_async_hidden_forbidden()});
        }
        instances_rendered = p_cull_count;
        // The pointers are copied out of the array, so a test can look at them after the call
        // returns, whatever the scene then does with its array.
        rendered.assign(p_cull, p_cull + p_cull_count);
        lights_rendered.assign(p_lights, p_lights + p_light_count);
        environment_rendered = p_environment;
    }
    bool free(RID p_rid) override { return records.free(p_rid) || previous->free(p_rid); }
};

// Replaces storage and renderer, then builds one scenario with a camera at the origin looking
// along -z and one mesh that all boxes share. Tests place instances with box_at and light_at, call
// render(), and compare what the renderer recorded with the instance records of the scene.
class ScenePreparationTest : public RasterFixture {
protected:
    CullStorage *storage = nullptr;
    RecordingRenderer *renderer = nullptr;
    RID scenario;
    RID camera;
    RID mesh;
    std::vector<RID> made; // freed in TearDown, instances first

    void SetUp() override {
        RasterFixture::SetUp();
        // Both replacements go in before the scenario, camera and mesh are created, so that
        // everything the server requests from here on comes from them.
        storage = memnew(CullStorage);
        renderer = memnew(RecordingRenderer);
        scenario = vs->scenario_create();
        camera = vs->camera_create();
        // With 90 degrees and a square viewport the view is as wide to each side as it is deep: at
        // a depth of 10 it reaches 10 units left, right, up and down. That makes it easy to check
        // by eye whether a test's position is in view.
        vs->camera_set_perspective(camera, 90, 0.1f, 20);
        mesh = vs->mesh_create();
        // One surface with the default material: its instances cast shadows.
        Array arrays;
        ASSERT_EQ(arrays.resize(VisualServer::ARRAY_MAX), OK);
        PoolVector3Array vertices;
        vertices.push_back(Vector3());
        vertices.push_back(Vector3(1, 0, 0));
        vertices.push_back(Vector3(0, 1, 0));
        arrays[VisualServer::ARRAY_VERTEX] = vertices;
        vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays);
    }
    void TearDown() override {
        // Walks from the back, where instances are appended, to the front, where their bases are
        // inserted, so no base is freed while an instance still uses it.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            vs->free(*it);
        }
        vs->free(mesh);
        vs->free(camera);
        vs->free(scenario);
        // Only after the server has freed its objects, since those frees still go through these
        // two. Deleting them puts the previous renderer and storage back for the fixture's own
        // teardown.
        memdelete(renderer);
        memdelete(storage);
        RasterFixture::TearDown();
    }

    RID instance_of(RID p_base, const Vector3 &p_origin) {
        const RID instance = vs->instance_create2(p_base, scenario);
        // The new place takes effect with the next flush of instance updates, which render() does
        // before it culls.
        vs->instance_set_transform(instance, Transform(Basis(), p_origin));
        made.push_back(instance);
        return instance;
    }
    // A 2 x 2 x 2 mesh instance centred at p_origin.
    RID box_at(const Vector3 &p_origin) {
        const RID instance = instance_of(mesh, p_origin);
        // The mesh is a flat triangle reaching from 0 to 1 and would give an off-centre box; the
        // custom one makes culling depend on p_origin alone.
        vs->instance_set_custom_aabb(instance, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
        return instance;
    }
    RID light_at(VisualServer::LightType p_type, const Vector3 &p_origin, float p_range) {
        const RID light = storage->light_create(p_type);
        // Set before the instance exists, because light_get_aabb derives the light's box from the
        // range; a change made later would need the instance to be updated again.
        storage->light(light)->params[VisualServer::LIGHT_PARAM_RANGE] = p_range;
        made.insert(made.begin(), light); // freed after its instance
        return instance_of(light, p_origin);
    }
    const VisualServerScene::Instance *record(RID p_instance) const { return vs->get_instance_record(p_instance); }
    RID light_instance(RID p_instance) const {
        // The cast is unchecked, so p_instance must be an instance of a light. The result is the
        // RID from light_instance_create, which is what the renderer sees, not the light's own
        // RID.
        return static_cast<VisualServerScene::InstanceLightData *>(record(p_instance)->base_data)->instance;
    }
    void render(RID p_shadow_atlas = RID()) {
        // Instance changes are queued, not applied at once. Without this flush, culling would work
        // with the boxes, layers and visibility from before the test's latest calls.
        scene()->flush_instance_updates();
        scene()->render_camera(camera, scenario, Size2(100, 100), p_shadow_atlas);
    }
    bool rendered(RID p_instance) const {
        for (RasterizerScene::InstanceBase *base : renderer->rendered) {
            // Compares addresses: the renderer gets the scene's own instance records, not copies.
            // Only the latest render is searched.
            if (base == record(p_instance)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(ScenePreparationTest, TheCameraKeepsVisibleGeometryOfItsLayersWithDepthForSorting) {
    vs->camera_set_cull_mask(camera, 1);
    // The x of 3 makes the two depth measures differ: the straight distance is sqrt(9 + 16) = 5,
    // the distance along the view direction is 4.
    const RID seen = box_at(Vector3(3, 0, -4));
    const RID behind = box_at(Vector3(0, 0, 10));
    const RID other_layer = box_at(Vector3(0, 0, -10));
    // The camera's mask is 1, and 1 & 2 is 0, so only the layers exclude this box; its position is
    // well in view.
    vs->instance_set_layer_mask(other_layer, 2);
    const RID shadows_only = box_at(Vector3(0, 0, -8));
    vs->instance_geometry_set_cast_shadows_setting(shadows_only, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
    // The box spans depths 18.5 to 20.5 and so crosses the far plane at 20; partly inside is
    // enough to be kept.
    const RID far = box_at(Vector3(0, 0, -19.5f));

    render();
    EXPECT_EQ(renderer->renders, 1);
    EXPECT_EQ(renderer->instances_rendered, 2);
    EXPECT_TRUE(rendered(seen));
    EXPECT_TRUE(rendered(far));
    EXPECT_FALSE(rendered(behind));
    // The first render already has number 2, so a last_render_pass of 0 cannot be confused with a
    // real pass and means "not kept so far".
    EXPECT_EQ(scene()->render_pass, 2u);
    EXPECT_EQ(renderer->scene_pass, 2u);
    EXPECT_EQ(record(seen)->last_render_pass, 2u);
    EXPECT_EQ(record(other_layer)->last_render_pass, 0u);
    EXPECT_EQ(record(shadows_only)->last_render_pass, 0u);
    // Perspective: the distance from the camera, in sixteenths of the far distance of 20.
    EXPECT_FLOAT_EQ(record(seen)->depth, 5.0f);
    // 5 x 16 / 20 = 4.
    EXPECT_EQ(record(seen)->depth_layer, 4);
    EXPECT_FLOAT_EQ(record(far)->depth, 19.5f);
    // 19.5 x 16 / 20 = 15.6, cut down to 15, the last of the sixteen layers.
    EXPECT_EQ(record(far)->depth_layer, 15);

    // Orthogonal: the distance along the view direction.
    vs->camera_set_orthogonal(camera, 10, 0.1f, 20);
    render();
    EXPECT_EQ(renderer->instances_rendered, 2);
    EXPECT_FLOAT_EQ(record(seen)->depth, 4.0f);
    // 4 x 16 / 20 = 3.2, cut down to 3: the same box sorts one layer nearer than under
    // perspective.
    EXPECT_EQ(record(seen)->depth_layer, 3);
    EXPECT_EQ(record(seen)->last_render_pass, 3u);

    ReportCounter reports;
    scene()->render_camera(RID(), scenario, Size2(100, 100), RID()); // no camera
    EXPECT_EQ(reports.count(), 1);
    // Still the two renders from above: the call without a camera reports its error and returns
    // before it reaches the renderer.
    EXPECT_EQ(renderer->renders, 2);
}

TEST_F(ScenePreparationTest, LightsThatTouchGeometryGoFirstThenTheDirectionalOnes) {
    box_at(Vector3(0, 0, -12));
    // Its box spans depths 8 to 12 and the mesh box 11 to 13, so they overlap between 11 and 12.
    const RID touching = light_at(VisualServer::LIGHT_OMNI, Vector3(0, 0, -10), 2);
    // In view, but its box covers x from 7 to 9 while the mesh box ends at x = 1, so it has no
    // geometry to light and is dropped.
    light_at(VisualServer::LIGHT_OMNI, Vector3(8, 0, -15), 1); // lights nothing
    // Same place and range as the touching light, which leaves visibility as the only reason for
    // its absence.
    const RID hidden = light_at(VisualServer::LIGHT_OMNI, Vector3(0, 0, -10), 2);
    vs->instance_set_visible(hidden, false);
    const RID sun = light_at(VisualServer::LIGHT_DIRECTIONAL, Vector3(), 0);

    render();
    ASSERT_EQ(renderer->lights_rendered.size(), 2u);
    EXPECT_EQ(renderer->lights_rendered[0], light_instance(touching));
    EXPECT_EQ(renderer->lights_rendered[1], light_instance(sun));
    // Counts positional lights alone; the directional ones follow them in the same array and have
    // their own count.
    EXPECT_EQ(scene()->light_cull_count, 1);
    EXPECT_EQ(scene()->directional_light_count, 1);
    EXPECT_EQ(renderer->directional_shadow_count, 0); // told even without a shadow atlas
    // Without an atlas no shadow work is done for positional lights, so none is marked visible.
    EXPECT_EQ(renderer->marked_visible, 0);
    EXPECT_TRUE(renderer->shadows.empty());
}

TEST_F(ScenePreparationTest, ShadowedLightsRenderTheirPassesWhenTheAtlasAsks) {
    const RID caster = box_at(Vector3(0, 0, -12));
    const RID omni = light_at(VisualServer::LIGHT_OMNI, Vector3(0, 0, -10), 2);
    const RID sun = light_at(VisualServer::LIGHT_DIRECTIONAL, Vector3(), 0);
    storage->light(record(omni)->base)->shadow = true;
    storage->light(record(sun)->base)->shadow = true;
    const RID atlas = renderer->make();

    render(atlas);
    // From the omni light alone; the sun shows up in the directional shadow count instead.
    EXPECT_EQ(renderer->marked_visible, 1);
    EXPECT_EQ(renderer->directional_shadow_count, 1);
    // The sun's one orthogonal split; the omni light waits for the atlas.
    ASSERT_EQ(renderer->shadows.size(), 1u);
    EXPECT_EQ(renderer->shadows[0].light, light_instance(sun));
    // The omni light seen from the camera: 2 units at a distance of 10, on a near plane 0.2 tall.
    ASSERT_EQ(renderer->coverages.size(), 1u);
    // On the near plane at 0.1, a radius of 2 at distance 10 shrinks to 2 x 0.1 / 10 = 0.02, a
    // diameter of 0.04; divided by the plane's 0.2 that gives 0.2.
    EXPECT_NEAR(renderer->coverages[0], 0.2f, 1e-5);
    EXPECT_EQ(renderer->light_versions[0], 1u); // its first change

    // Emptied so the indices below count from the second render: 0 is the sun's pass, 1 and 2 are
    // the omni light's halves.
    renderer->shadows.clear();
    renderer->atlas_asks_for_redraw = true;
    render(atlas);
    // Dual paraboloid: the caster behind the light (on its -z side) is in the first half only.
    ASSERT_EQ(renderer->shadows.size(), 3u);
    EXPECT_EQ(renderer->shadows[1].light, light_instance(omni));
    EXPECT_EQ(renderer->shadows[1].pass, 0);
    // The caster spans depths 11 to 13 and the light sits at 10, so the box lies wholly on one
    // side of the plane that separates the halves.
    EXPECT_EQ(renderer->shadows[1].casters, 1);
    EXPECT_EQ(renderer->shadows[2].pass, 1);
    EXPECT_EQ(renderer->shadows[2].casters, 0);
    (void)caster;
}

TEST_F(ScenePreparationTest, ShadowCastersIgnoreTheCameraLayers) {
    vs->camera_set_cull_mask(camera, 1);
    const RID caster = box_at(Vector3(0, 0, -10));
    vs->instance_set_layer_mask(caster, 2); // not drawn by this camera
    // Without a drawn box in its reach the light itself would be dropped, as in the test above,
    // and no shadow pass would run at all.
    box_at(Vector3(0, 0, -5));              // so the light touches drawn geometry
    const RID spot = light_at(VisualServer::LIGHT_SPOT, Vector3(0, 0, -4), 10);
    CullStorage::Light *light = storage->light(record(spot)->base);
    light->shadow = true;
    // Parameters start at zero, and the cone has to be wide enough to take in both boxes, which
    // lie straight ahead of the light at distances of about 1 and 6, within its range of 10.
    light->params[VisualServer::LIGHT_PARAM_SPOT_ANGLE] = 45;
    renderer->atlas_asks_for_redraw = true;

    render(renderer->make());
    EXPECT_FALSE(rendered(caster));
    ASSERT_EQ(renderer->shadows.size(), 1u);
    EXPECT_EQ(renderer->shadows[0].pass, 0);
    // Both boxes cast, though only the one at depth 5 is drawn: shadow culling leaves the camera's
    // mask out, so an undrawn object still throws its shadow into the picture.
    EXPECT_EQ(renderer->shadows[0].casters, 2);
}

TEST_F(ScenePreparationTest, DirectionalSplitsDivideTheRangeByTheirOffsets) {
    // A far distance of 100 spreads the split ends well apart; the offsets below are fractions of
    // the range between near and far.
    vs->camera_set_perspective(camera, 90, 0.1f, 100);
    box_at(Vector3(0, 0, -10));
    const RID sun = light_at(VisualServer::LIGHT_DIRECTIONAL, Vector3(), 0);
    CullStorage::Light *light = storage->light(record(sun)->base);
    light->shadow = true;
    light->directional_mode = VisualServer::LIGHT_DIRECTIONAL_SHADOW_PARALLEL_4_SPLITS;
    light->params[VisualServer::LIGHT_PARAM_SHADOW_SPLIT_1_OFFSET] = 0.1f;
    light->params[VisualServer::LIGHT_PARAM_SHADOW_SPLIT_2_OFFSET] = 0.2f;
    light->params[VisualServer::LIGHT_PARAM_SHADOW_SPLIT_3_OFFSET] = 0.5f;

    render(renderer->make());
    // From 0.1 to 100: 0.1 + 99.9 x (0.1, 0.2, 0.5), then the far end.
    const float ends[4] = {10.09f, 20.08f, 50.05f, 100.0f};
    ASSERT_EQ(renderer->shadow_transforms.size(), 4u);
    for (int i = 0; i < 4; i++) {
        // Passes arrive in order from the nearest split to the farthest, which is why index and
        // pass number agree.
        EXPECT_EQ(renderer->shadow_transforms[i].pass, i);
        EXPECT_NEAR(renderer->shadow_transforms[i].split, ends[i], 1e-3) << i;
    }
    EXPECT_FLOAT_EQ(renderer->shadow_transforms[0].bias_scale, 1.0f);
    EXPECT_GT(renderer->shadow_transforms[3].bias_scale, 1.0f); // wider splits, larger bias
    // One caster render for each split, in addition to the four transforms.
    ASSERT_EQ(renderer->shadows.size(), 4u);
}

// The scratch list of shadowed directional lights never grows past the light array: a scenario
// may hold any number of them.
TEST_F(ScenePreparationTest, DirectionalLightsStopAtTheLightArrayAndSoDoesTheirScratchList) {
    // Four more than fit, so both the light array and the scratch list would overrun if either
    // lacked its bound.
    const int count = VisualServerScene::MAX_LIGHTS_CULLED + 4;
    for (int i = 0; i < count; i++) {
        const RID sun = light_at(VisualServer::LIGHT_DIRECTIONAL, Vector3(), 0);
        storage->light(record(sun)->base)->shadow = true;
    }
    render(renderer->make());
    EXPECT_EQ(scene()->directional_light_count, VisualServerScene::MAX_LIGHTS_CULLED);
    EXPECT_EQ(renderer->directional_shadow_count, VisualServerScene::MAX_LIGHTS_CULLED);
    // Checks the capacity, not the size: a list that grew past the limit and was then emptied
    // would pass a size check but keep the larger allocation.
    EXPECT_LE(scene()->directional_shadow_casters.get_capacity(), uint32_t(VisualServerScene::MAX_LIGHTS_CULLED));
    EXPECT_EQ(renderer->lights_rendered.size(), size_t(VisualServerScene::MAX_LIGHTS_CULLED));
}

TEST_F(ScenePreparationTest, ParticlesAndRedrawFlagsAskForAnotherFrame) {
    const RID idle = storage->particles_create();
    const RID busy = storage->particles_create();
    // An inactive particle system is skipped although its box is in view; that is the only
    // difference in state between the two systems.
    storage->particles.get(idle)->inactive = true;
    made.insert(made.begin(), idle);
    made.insert(made.begin(), busy);
    const RID idle_instance = instance_of(idle, Vector3(0, 0, -5));
    const RID busy_instance = instance_of(busy, Vector3(2, 0, -5));
    scene()->flush_instance_updates();
    // Creating and placing the instances marks the server as changed. Drawing clears that, so a
    // change seen after render() can only come from the render itself.
    vs->draw(); // nothing pending from here
    EXPECT_FALSE(vs->has_changed(VisualServer::CHANGED_PRIORITY_LOW));

    render();
    EXPECT_FALSE(rendered(idle_instance));
    EXPECT_TRUE(rendered(busy_instance));
    // Processing is asked for while the OS has an update pending (the headless OS always has).
    const bool pending = OS::get_singleton() && OS::get_singleton()->is_update_pending();
    // The expectation follows the OS instead of assuming it, so the test holds whether or not an
    // update is pending.
    EXPECT_EQ(storage->particles.get(busy)->processed, pending ? 1 : 0);
    EXPECT_EQ(vs->has_changed(VisualServer::CHANGED_PRIORITY_LOW), pending);

    const RID flagged = box_at(Vector3(0, 0, -6));
    vs->instance_geometry_set_flag(flagged, VisualServer::INSTANCE_FLAG_DRAW_NEXT_FRAME_IF_VISIBLE, true);
    scene()->flush_instance_updates();
    vs->draw();
    // The busy particles would ask for a new frame too; with them inactive, the request can only
    // come from the flagged box.
    storage->particles.get(busy)->inactive = true;
    render();
    EXPECT_TRUE(rendered(flagged));
    EXPECT_TRUE(vs->has_changed(VisualServer::CHANGED_PRIORITY_LOW));
    // The follow-up frame is asked for with low priority alone.
    EXPECT_FALSE(vs->has_changed(VisualServer::CHANGED_PRIORITY_HIGH));
}

TEST_F(ScenePreparationTest, OccludersHideWhatLiesBehindThemFromTheCamera) {
    // A sphere of radius 2 at 5 in front of the camera: a box 12 away straight behind it is hidden;
    // one off to the side, one in front of the sphere and one in the global portal mode are not.
    const RID resource = vs->occluder_resource_create();
    vs->occluder_resource_prepare(resource, 1); // spheres
    Vector<Plane> spheres;
    // The Plane serves as a container here: the normal holds the sphere's centre and d its radius.
    spheres.push_back(Plane(Vector3(0, 0, -5), 2));
    vs->occluder_resource_spheres_update(resource, spheres);
    const RID occluder = vs->occluder_instance_create();
    vs->occluder_instance_set_scenario(occluder, scenario);
    vs->occluder_instance_link_resource(occluder, resource);

    // Seen from the camera the sphere covers a cone with a slope of about 0.44 (sine 2 / 5). The
    // box's widest corner, (1, 1, -11), has a slope of about 0.13, so the whole box is inside it.
    const RID hidden = box_at(Vector3(0, 0, -12));
    // Its innermost edge is at x = 7 and depth 13, a slope of about 0.54, outside the sphere's
    // 0.44.
    const RID aside = box_at(Vector3(8, 0, -12));
    // Spans depths 1 to 3, and the sphere begins at 3: it is on the same line of sight, but
    // nearer.
    const RID in_front = box_at(Vector3(0, 0, -2));
    // Lies behind the sphere as fully as the hidden box does, so nothing but its portal mode keeps
    // it in the picture.
    const RID global = box_at(Vector3(0, 0.5f, -12)); // made global, as every instance is
    for (RID instance : {hidden, aside, in_front}) {
        vs->instance_set_portal_mode(instance, 0); // static
    }

    render();
    EXPECT_FALSE(rendered(hidden));
    EXPECT_EQ(record(hidden)->last_render_pass, 0u);
    EXPECT_TRUE(rendered(aside));
    EXPECT_TRUE(rendered(in_front));
    EXPECT_TRUE(rendered(global));
    EXPECT_EQ(renderer->instances_rendered, 3);

    // Switched off, the occluders hide nothing.
    vs->set_use_occlusion_culling(false);
    render();
    // Can be switched back before the checks, because the renderer has already recorded the frame.
    vs->set_use_occlusion_culling(true);
    EXPECT_TRUE(rendered(hidden));
    EXPECT_EQ(renderer->instances_rendered, 4);

    // These two are not in the list that TearDown frees. The instance goes first, since it links
    // to the resource.
    vs->free(occluder);
    vs->free(resource);
}

// A reflection probe beside a box (so that it has geometry to reflect), seen by the camera.
class ReflectionProbeStepTest : public ScenePreparationTest {
protected:
    RID add_probe(const Vector3 &p_at, VisualServer::ReflectionProbeUpdateMode p_mode) {
        const RID probe = storage->reflection_probe_create();
        storage->reflection_probe(probe)->mode = p_mode;
        made.insert(made.begin(), probe);
        // The box sits exactly on the probe, so their bounds overlap and the probe counts as
        // having something to reflect.
        box_at(p_at);
        return instance_of(probe, p_at);
    }
    const VisualServerScene::InstanceReflectionProbeData *probe_data(RID p_instance) const {
        return static_cast<const VisualServerScene::InstanceReflectionProbeData *>(record(p_instance)->base_data);
    }
    // The list element is part of the probe's own data, so membership can be read from the
    // instance without searching the scene's queue.
    bool queued(RID p_instance) const { return probe_data(p_instance)->update_list.in_list(); }
};

TEST_F(ReflectionProbeStepTest, OnceProbesDrawAFaceAFrameOneAtATime) {
    const RID first = add_probe(Vector3(-3, 0, -6), VisualServer::REFLECTION_PROBE_UPDATE_ONCE);
    const RID second = add_probe(Vector3(3, 0, -6), VisualServer::REFLECTION_PROBE_UPDATE_ONCE);
    // Captures the fixture, so storage is looked up at the moment of each face render.
    renderer->read_async_hidden_forbidden = [this]() { return storage->async_hidden_forbidden; };
    render();
    ASSERT_TRUE(queued(first));
    ASSERT_TRUE(queued(second));
    EXPECT_EQ(probe_data(first)->render_step, 0);
    // From here on the list holds only what step_probes draws.
    renderer->probe_renders.clear();

    // Six faces, then the post-process step that finishes it; the second waits meanwhile.
    for (int frame = 0; frame < 7; frame++) {
        scene()->step_probes();
    }
    ASSERT_EQ(renderer->probe_renders.size(), 6u);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(renderer->probe_renders[f].probe, probe_data(first)->instance) << f;
        EXPECT_EQ(renderer->probe_renders[f].pass, f);
        EXPECT_TRUE(renderer->probe_renders[f].async_hidden_forbidden) << f;
    }
    EXPECT_FALSE(storage->async_hidden_forbidden); // restored after each face
    EXPECT_FALSE(queued(first));
    EXPECT_EQ(probe_data(first)->render_step, 6); // not reset when finished
    EXPECT_TRUE(queued(second));
    EXPECT_EQ(probe_data(second)->render_step, 0);
    // The eighth step is the first one that belongs to the second probe, which was held at step 0
    // until the first left the queue.
    scene()->step_probes();
    EXPECT_EQ(renderer->probe_renders.back().probe, probe_data(second)->instance);
}

TEST_F(ReflectionProbeStepTest, EachFaceReachesTheSideOfTheBoxItLooksAt) {
    const RID instance = add_probe(Vector3(0, 0, -6), VisualServer::REFLECTION_PROBE_UPDATE_ALWAYS);
    CullStorage::ReflectionProbe *probe = storage->reflection_probe(record(instance)->base);
    // Three different extents plus an offset on x alone give the x faces unlike distances, so a
    // mix-up of axis or sign would show in the results.
    probe->extents = Vector3(3, 2, 1);
    probe->origin_offset = Vector3(1, 0, 0);
    probe->max_distance = 2.5f;
    render();
    ASSERT_TRUE(queued(instance));
    renderer->probe_renders.clear();
    // In contrast to the once mode, a single step draws all six faces, post-processes and takes
    // the probe off the queue.
    scene()->step_probes(); // all of it in one frame
    EXPECT_FALSE(queued(instance));
    // |view . (view * extents) - view . origin_offset|, at least the max distance of 2.5:
    // -x: |3 + 1| = 4; +x: |3 - 1| = 2; the y and z faces 2 and 1.
    const float expected[6] = {4, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f};
    ASSERT_EQ(renderer->probe_renders.size(), 6u);
    for (int f = 0; f < 6; f++) {
        EXPECT_NEAR(renderer->probe_renders[f].z_far, expected[f], 1e-4f) << f;
        EXPECT_FALSE(renderer->probe_renders[f].shadow_atlas.is_valid()) << f;
    }
    // A probe that renders shadows draws with its scenario's probe shadow atlas.
    probe->shadows = true;
    // Calls one step directly, a y face, and gets false because a face does not complete the
    // probe.
    EXPECT_FALSE(scene()->_render_reflection_probe_step(scene()->instance_owner.get(instance), 2));
    EXPECT_EQ(renderer->probe_renders.back().shadow_atlas,
              scene()->scenario_owner.get(scenario)->reflection_probe_shadow_atlas);
    // Steps past the faces, and negative ones, post-process.
    renderer->postprocess_steps_needed = 3;
    // The finished update above already advanced the counter; without the reset the calls below
    // would reach 3 too early.
    renderer->postprocess_steps = 0;
    EXPECT_FALSE(scene()->_render_reflection_probe_step(scene()->instance_owner.get(instance), 6));
    EXPECT_FALSE(scene()->_render_reflection_probe_step(scene()->instance_owner.get(instance), -1));
    // The third post-process call, hence true: the renderer's answer decides when the probe is
    // done, not the step number.
    EXPECT_TRUE(scene()->_render_reflection_probe_step(scene()->instance_owner.get(instance), 9));
}

TEST_F(ReflectionProbeStepTest, AProbeThatCannotBeginIsFinishedAtOnce) {
    const RID instance = add_probe(Vector3(0, 0, -6), VisualServer::REFLECTION_PROBE_UPDATE_ONCE);
    renderer->probe_can_begin = false;
    render();
    // Taken after the camera's render, so any later increase would come from the probe.
    const int renders = renderer->renders;
    vs->draw(); // the frame's probe pass; a step asks for another frame
    EXPECT_FALSE(queued(instance));
    EXPECT_EQ(renderer->renders, renders); // nothing culled or drawn
    EXPECT_TRUE(vs->has_changed(VisualServer::CHANGED_PRIORITY_LOW));

    // Outside any scenario, a step reports and counts as finished.
    VisualServerScene::Instance *ins = scene()->instance_owner.get(instance);
    VisualServerScene::Scenario *kept = ins->scenario;
    // Detached by hand, bypassing the server, to reach the scenario check alone. The pointer is
    // put back before the ASSERT below, which could otherwise leave the test early and have
    // TearDown free an instance with its scenario missing.
    ins->scenario = nullptr;
    ReportCounter reports;
    EXPECT_TRUE(scene()->_render_reflection_probe_step(ins, 1));
    ins->scenario = kept;
    ASSERT_EQ(reports.count(), 1);
    // The text contains the condition as written in the scene's source, so renaming that variable
    // or changing the returned value changes this string as well.
    EXPECT_EQ(reports.error(0), "Condition \"!scenario\" is true. Returned: true");
}

TEST_F(ScenePreparationTest, AGIProbeInViewIsQueuedOnceForItsUpdate) {
    const RID probe = storage->gi_probe_create();
    made.insert(made.begin(), probe);
    const RID probe_instance = instance_of(probe, Vector3(0, 0, -5));
    render();
    // The second render finds the probe still queued, since nothing has processed the list in
    // between, and must not add it again.
    render();
    const VisualServerScene::InstanceGIProbeData *data =
        static_cast<const VisualServerScene::InstanceGIProbeData *>(record(probe_instance)->base_data);
    // An ASSERT, because the checks below dereference the first element.
    ASSERT_NE(scene()->gi_probe_update_list.first(), nullptr);
    // The element is embedded in the probe's data, so equal addresses prove that it is this probe
    // that is queued.
    EXPECT_EQ(scene()->gi_probe_update_list.first(), &data->update_element);
    EXPECT_EQ(scene()->gi_probe_update_list.first()->next(), nullptr);
    EXPECT_EQ(renderer->instances_rendered, 0); // a probe is never drawn
}

} // namespace
