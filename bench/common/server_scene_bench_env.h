#ifndef VEXEL_BENCH_SERVER_SCENE_BENCH_ENV_H
#define VEXEL_BENCH_SERVER_SCENE_BENCH_ENV_H

// The engine as the server runs a project, for the benchmarks that step nodes through their
// servers: core, the engine singleton, settings, message queue, the visual server over the dummy
// back end, the 2D physics server (and the built-in 3D one when asked for), the scene classes and
// a started tree. Torn down in the reverse order.

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

class ServerSceneBenchEnv {
    Engine *engine = nullptr;
    ProjectSettings *settings = nullptr;
    MessageQueue *queue = nullptr;

public:
    VisualServerRaster *visual_server = nullptr;
    PhysicsServerSW *physics_server = nullptr; // only when asked for
    Physics2DServerSW *physics_2d_server = nullptr;
    SceneTree *tree = nullptr;

    explicit ServerSceneBenchEnv(bool p_with_3d_physics) {
        register_core_types();
        engine = memnew(Engine);
        settings = memnew(ProjectSettings);
        queue = memnew(MessageQueue);
        RasterizerDummy::make_current();
        visual_server = memnew(VisualServerRaster);
        visual_server->init();
        if (p_with_3d_physics) {
            physics_server = memnew(PhysicsServerSW);
            physics_server->init();
        }
        physics_2d_server = memnew(Physics2DServerSW);
        physics_2d_server->init();
        register_scene_types();
        tree = memnew(SceneTree);
        tree->init();
    }
    ~ServerSceneBenchEnv() {
        tree->finish();
        memdelete(tree);
        MessageQueue::get_singleton()->flush();
        unregister_scene_types();
        physics_2d_server->finish();
        memdelete(physics_2d_server);
        if (physics_server) {
            physics_server->finish();
            memdelete(physics_server);
        }
        visual_server->finish();
        memdelete(visual_server);
        memdelete(queue);
        memdelete(settings);
        memdelete(engine);
        unregister_core_types();
    }
    ServerSceneBenchEnv(const ServerSceneBenchEnv &) = delete;
    ServerSceneBenchEnv &operator=(const ServerSceneBenchEnv &) = delete;
};

#endif // VEXEL_BENCH_SERVER_SCENE_BENCH_ENV_H
