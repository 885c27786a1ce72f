// Loads arbitrary text through the text resource loader as a GIProbeData (.tres) over a storage
// that keeps GI probes, shows it through an instance of a scenario with a directional light, and
// runs the visual server's probe frames: set-up from the stored octree, the light check, the bake
// on the worker thread and the upload. Whatever the stored words (levels, grid, counts, child
// indices, positions, emission), nothing may crash, hang, allocate on trust or write outside a
// volume.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "scene/3d/gi_probe.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"
#include "tests/servers/visual/gi_probe_storage.h"

namespace {

// Grids up to the largest bake are valid but take long to clear; one input keeps to 64^3.
bool small_enough(const PoolVector<int> &p_words) {
    if (p_words.size() < 5) {
        return true;
    }
    PoolVector<int>::Read r = p_words.read();
    int64_t voxels = 1;
    for (int a = 2; a <= 4; a++) {
        if (r[a] <= 0) {
            return true; // refused by the set-up anyway
        }
        voxels *= r[a];
        if (voxels > 64 * 64 * 64) {
            return false;
        }
    }
    return true;
}

void run_frame(VisualServerScene *p_scene, RID p_scenario, RID p_instance) {
    see_probe(p_scene, p_instance);
    p_scene->step_probes();
    const VisualServerScene::Instance *instance = p_scene->instance_owner.get(p_instance);
    if (!instance || instance->base_type != VisualServer::INSTANCE_GI_PROBE) {
        return;
    }
    const auto *probe = static_cast<const VisualServerScene::InstanceGIProbeData *>(instance->base_data);
    while (probe->updating_stage.load() == VisualServerScene::InstanceGIProbeData::GI_STAGE_LIGHTING) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene(GIProbeRasterizer::_create);
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    MemoryFileSystem fs;
    const String path = "res://fuzz.tres";
    fs.add(path.utf8().get_data(), Bytes(p_data + 1, p_data + p_size));
    const Ref<GIProbeData> data = fuzz_load_text(path);
    if (data.is_null() || !small_enough(data->get_dynamic_data())) {
        return 0;
    }

    VisualServer *vs = VisualServer::get_singleton();
    VisualServerScene *scene = VisualComponents::scene;
    const RID scenario = vs->scenario_create();
    const RID instance = vs->instance_create2(data->get_rid(), scenario);
    const RID light = vs->directional_light_create();
    const RID light_instance = vs->instance_create2(light, scenario);
    const uint8_t choice = p_data[0];
    vs->instance_set_transform(light_instance,
                               Transform(Basis(Vector3(choice & 1, (choice >> 1) & 1, 1).normalized(), choice * 0.05f),
                                         Vector3()));
    vs->light_set_color(light, Color(1, 0.5f, 0.25f));

    run_frame(scene, scenario, instance); // set-up and bake
    run_frame(scene, scenario, instance); // upload
    vs->light_set_color(light, Color(0.25f, 1, 0.5f));
    vs->light_set_param(light, VisualServer::LIGHT_PARAM_ENERGY, float(choice) / 16);
    run_frame(scene, scenario, instance); // the light changed: removed and added again
    run_frame(scene, scenario, instance);

    vs->free(light_instance);
    vs->free(light);
    vs->free(instance);
    vs->free(scenario);
    return 0;
}
