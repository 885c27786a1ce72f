/*
 * Holds what the visual server sends to its back end in plain structs, one RIDTable per kind of
 * resource, so a test can read the values through the getters or the public tables. A create call
 * makes the struct and hands out its RID, setters write into that struct, and uploads to a volume
 * are appended to a list. GIProbeRasterizer owns this storage next to dummy canvas and scene back
 * ends and registers a function that creates it. see_probe() then takes a probe instance of the
 * running scene and queues it for an update.
 */
#ifndef VEXEL_TESTS_GI_PROBE_STORAGE_H
#define VEXEL_TESTS_GI_PROBE_STORAGE_H

// A headless storage that, unlike the dummy, keeps GI probes, their lit volumes, lights and capture
// octrees, so the
// visual server's GI probe set-up, light check and bake can be driven and read back. Make it the
// back end before the visual server is created: GIProbeRasterizer::make_current().

#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_scene.h"

// Setters write straight into the struct behind the RID, so they need one that this storage made
// and has not freed. Several getters accept an unknown RID and answer with a neutral value such as
// an empty AABB or 0.
class GIProbeStorage : public RasterizerStorageDummy {
public:
    struct Probe : public RID_Data {
        AABB bounds;
        float cell_size = 0;
        Transform to_cell;
        PoolVector<int> data;
        int dynamic_range = 0;
        float energy = 0, bias = 0, normal_bias = 0, propagation = 0;
        bool interior = false, compress = false;
        uint32_t version = 1; // bumped by every change of the data
    };
    // size is the extent of level 0 in cells. Uploads are kept in order of arrival and are not
    // merged, so a test can check how many came and for which level.
    struct Volumes : public RID_Data {
        int size[3] = {0, 0, 0};
        struct Update {
            int depth_slices;
            int level;
            // A copy of the uploaded cells, so it outlives the caller's buffer. It stays empty
            // when the upload passed a null pointer.
            PoolVector<uint8_t> bytes;
        };
        Vector<Update> updates;
    };
    struct Light : public RID_Data {
        int type = 0;
        Color color = Color(1, 1, 1, 1);
        float params[VisualServer::LIGHT_PARAM_MAX] = {};
        VisualServer::LightBakeMode bake_mode = VisualServer::LIGHT_BAKE_INDIRECT;
    };

    RIDTable<Probe> probes;
    RIDTable<Volumes> volumes;
    RIDTable<Light> lights;
    // Counts creations only. free() does not lower it, so a volume that was kept can be told from
    // one that was freed and made again.
    int volumes_created = 0;

    RID gi_probe_create() override { return probes.make(memnew(Probe)); }
    void gi_probe_set_bounds(RID p, const AABB &v) override { probes.get(p)->bounds = v; }
    AABB gi_probe_get_bounds(RID p) const override { return probes.get(p) ? probes.get(p)->bounds : AABB(); }
    void gi_probe_set_cell_size(RID p, float v) override { probes.get(p)->cell_size = v; }
    float gi_probe_get_cell_size(RID p) const override { return probes.get(p) ? probes.get(p)->cell_size : 0; }
    void gi_probe_set_to_cell_xform(RID p, const Transform &v) override { probes.get(p)->to_cell = v; }
    Transform gi_probe_get_to_cell_xform(RID p) const override {
        return probes.get(p) ? probes.get(p)->to_cell : Transform();
    }
    // The version rises even when the new data equals the old, since nothing is compared.
    void gi_probe_set_dynamic_data(RID p, const PoolVector<int> &v) override {
        probes.get(p)->data = v;
        probes.get(p)->version++;
    }
    PoolVector<int> gi_probe_get_dynamic_data(RID p) const override {
        return probes.get(p) ? probes.get(p)->data : PoolVector<int>();
    }
    void gi_probe_set_dynamic_range(RID p, int v) override { probes.get(p)->dynamic_range = v; }
    int gi_probe_get_dynamic_range(RID p) const override { return probes.get(p) ? probes.get(p)->dynamic_range : 0; }
    void gi_probe_set_energy(RID p, float v) override { probes.get(p)->energy = v; }
    float gi_probe_get_energy(RID p) const override { return probes.get(p)->energy; }
    void gi_probe_set_bias(RID p, float v) override { probes.get(p)->bias = v; }
    float gi_probe_get_bias(RID p) const override { return probes.get(p)->bias; }
    void gi_probe_set_normal_bias(RID p, float v) override { probes.get(p)->normal_bias = v; }
    float gi_probe_get_normal_bias(RID p) const override { return probes.get(p)->normal_bias; }
    void gi_probe_set_propagation(RID p, float v) override { probes.get(p)->propagation = v; }
    float gi_probe_get_propagation(RID p) const override {
        return probes.get(p) ? probes.get(p)->propagation : 0;
    }
    void gi_probe_set_interior(RID p, bool v) override { probes.get(p)->interior = v; }
    bool gi_probe_is_interior(RID p) const override { return probes.get(p)->interior; }
    void gi_probe_set_compress(RID p, bool v) override { probes.get(p)->compress = v; }
    bool gi_probe_is_compressed(RID p) const override { return probes.get(p)->compress; }
    // Versions start at 1, so 0 marks an unknown probe. A new probe whose data was set twice
    // reports 3.
    uint32_t gi_probe_get_version(RID p) const override { return probes.get(p) ? probes.get(p)->version : 0; }

    RID gi_probe_dynamic_data_create(int w, int h, int d, int) override {
        Volumes *v = memnew(Volumes);
        v->size[0] = w, v->size[1] = h, v->size[2] = d;
        volumes_created++;
        return volumes.make(v);
    }
    // The slice offset is not recorded. An unknown RID is ignored, while a null p_bytes still
    // leaves an entry with its level and slice count.
    void gi_probe_dynamic_data_update(RID p_data, int, int p_slices, int p_level, const void *p_bytes) override {
        Volumes *v = volumes.get(p_data);
        if (!v) {
            return;
        }
        Volumes::Update update;
        update.depth_slices = p_slices;
        update.level = p_level;
        // Each level halves the three sides and a cell takes 4 bytes: an 8x8x8 volume at level 1
        // gives 4 * 4 * 4 * 4 = 256. The count covers the whole level whatever p_slices says, so
        // p_bytes must hold that much.
        const int count = (v->size[0] >> p_level) * (v->size[1] >> p_level) * (v->size[2] >> p_level) * 4;
        if (p_bytes && update.bytes.resize(count) == OK) {
            memcpy(update.bytes.write().ptr(), p_bytes, count);
        }
        (void)v->updates.push_back(update);
    }

    RID light_create(int p_type) override {
        Light *light = memnew(Light);
        light->type = p_type;
        // The struct starts with its params at zero. These two are raised to 1 so that a light
        // with no params set still has energy to contribute.
        light->params[VisualServer::LIGHT_PARAM_ENERGY] = 1;
        light->params[VisualServer::LIGHT_PARAM_INDIRECT_ENERGY] = 1;
        return lights.make(light);
    }
    int light_get_type(RID p) const override { return lights.get(p) ? lights.get(p)->type : 0; }
    void light_set_color(RID p, const Color &v) override { lights.get(p)->color = v; }
    void light_set_param(RID p, VisualServer::LightParam k, float v) override { lights.get(p)->params[k] = v; }
    void light_set_bake_mode(RID p, VisualServer::LightBakeMode v) override { lights.get(p)->bake_mode = v; }
    Color light_get_color(RID p) const override { return lights.get(p)->color; }
    float light_get_param(RID p, VisualServer::LightParam k) const override { return lights.get(p)->params[k]; }
    VisualServer::LightBakeMode light_get_bake_mode(RID p) const override { return lights.get(p)->bake_mode; }

    struct Capture : public RID_Data {
        PoolVector<LightmapCaptureOctree> octree;
        AABB bounds;
        Transform cell_transform;
        int subdiv = 1;
        float energy = 1.0f;
        bool interior = false;
    };
    RIDTable<Capture> captures;

    RID lightmap_capture_create() override { return captures.make(memnew(Capture)); }
    void lightmap_capture_set_bounds(RID p, const AABB &v) override { captures.get(p)->bounds = v; }
    AABB lightmap_capture_get_bounds(RID p) const override {
        return captures.get(p) ? captures.get(p)->bounds : AABB();
    }
    // Whole 72-byte nodes; any other length keeps no octree.
    void lightmap_capture_set_octree(RID p, const PoolVector<uint8_t> &v) override {
        Capture *capture = captures.get(p);
        // The old octree is dropped before the length is checked, so a refused array leaves the
        // capture empty and not with its former nodes.
        capture->octree = PoolVector<LightmapCaptureOctree>();
        // With 72-byte nodes, 144 bytes become 2 nodes, while 100 bytes leave a remainder of 28
        // and are refused.
        if (v.size() % sizeof(LightmapCaptureOctree) != 0 ||
            capture->octree.resize(v.size() / sizeof(LightmapCaptureOctree)) != OK) {
            return;
        }
        // An empty array passes the length check as zero nodes, and there is nothing to copy.
        if (v.size()) {
            memcpy(capture->octree.write().ptr(), v.read().ptr(), v.size());
        }
    }
    // Gives back the same bytes that the setter took, node by node. An unknown capture and one
    // without nodes both yield an empty array.
    PoolVector<uint8_t> lightmap_capture_get_octree(RID p) const override {
        PoolVector<uint8_t> bytes;
        const Capture *capture = captures.get(p);
        if (capture && capture->octree.size() &&
            bytes.resize(capture->octree.size() * sizeof(LightmapCaptureOctree)) == OK) {
            memcpy(bytes.write().ptr(), capture->octree.read().ptr(), bytes.size());
        }
        return bytes;
    }
    // Points into the Capture itself, so the pointer is good only until that capture is freed, and
    // a later set_octree shows through it.
    const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p) const override {
        const Capture *capture = captures.get(p);
        return capture ? &capture->octree : nullptr;
    }
    void lightmap_capture_set_octree_cell_transform(RID p, const Transform &v) override {
        captures.get(p)->cell_transform = v;
    }
    Transform lightmap_capture_get_octree_cell_transform(RID p) const override {
        return captures.get(p)->cell_transform;
    }
    void lightmap_capture_set_octree_cell_subdiv(RID p, int v) override { captures.get(p)->subdiv = v; }
    int lightmap_capture_get_octree_cell_subdiv(RID p) const override { return captures.get(p)->subdiv; }
    void lightmap_capture_set_energy(RID p, float v) override { captures.get(p)->energy = v; }
    float lightmap_capture_get_energy(RID p) const override { return captures.get(p)->energy; }
    void lightmap_capture_set_interior(RID p, bool v) override { captures.get(p)->interior = v; }
    bool lightmap_capture_is_interior(RID p) const override { return captures.get(p)->interior; }

    // The scene picks the kind of instance data from this answer, so the tables kept here must be
    // asked before the dummy base, which gets the remaining RIDs.
    int get_base_type(RID p_rid) const override {
        if (captures.owns(p_rid)) {
            return VisualServer::INSTANCE_LIGHTMAP_CAPTURE;
        }
        if (probes.owns(p_rid)) {
            return VisualServer::INSTANCE_GI_PROBE;
        }
        if (lights.owns(p_rid)) {
            return VisualServer::INSTANCE_LIGHT;
        }
        return RasterizerStorageDummy::get_base_type(p_rid);
    }
    bool free(RID p_rid) override {
        // The chain stops at the first table that reports success, so the base is asked only about
        // RIDs that none of these tables freed.
        return probes.free(p_rid) || volumes.free(p_rid) || lights.free(p_rid) || captures.free(p_rid) ||
               RasterizerStorageDummy::free(p_rid);
    }
};

class GIProbeRasterizer : public Rasterizer {
    RasterizerCanvasDummy canvas;
    GIProbeStorage storage;
    RasterizerSceneDummy scene;

public:
    // The three back ends are members, so these pointers last as long as the rasterizer does.
    RasterizerStorage *get_storage() override { return &storage; }
    RasterizerCanvas *get_canvas() override { return &canvas; }
    RasterizerScene *get_scene() override { return &scene; }
    void start_up() override {}
    void frame_begin(double) override {}
    void frame_end(bool) override {}
    void shut_down() override {}
    void set_boot_image(const Color &, bool, bool) override {}

    static Rasterizer *_create() { return memnew(GIProbeRasterizer); }
    // Only stores the function; the rasterizer and its storage come into being when that function
    // is called.
    static void make_current() { Rasterizer::set_create_func(_create); }
};

// What a camera's preparation does for a GI probe it sees: queue it once for the probe pass.
inline void see_probe(VisualServerScene *p_scene, RID p_instance) {
    VisualServerScene::Instance *instance = p_scene->instance_owner.get(p_instance);
    if (!instance || instance->base_type != VisualServer::INSTANCE_GI_PROBE || !instance->visible) {
        return;
    }
    // The cast relies on the base type test above, because base_data holds a different type for
    // other kinds of instance.
    auto *probe = static_cast<VisualServerScene::InstanceGIProbeData *>(instance->base_data);
    // An element already queued is left alone, so seeing a probe through two cameras gives one
    // update.
    if (!probe->update_element.in_list()) {
        p_scene->gi_probe_update_list.add(&probe->update_element);
    }
}

#endif // VEXEL_TESTS_GI_PROBE_STORAGE_H
