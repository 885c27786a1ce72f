#ifndef VEXEL_TESTS_FUZZ_SCENE_FUZZ_H
#define VEXEL_TESTS_FUZZ_SCENE_FUZZ_H

// The set-up the scene fuzz targets share: the core types, project settings, a message queue,
// the headless visual server, the built-in 3D physics server and the scene types, taken down in reverse order at exit; prints and
// error reports silenced. Call it from the first input, after every static of the engine exists.

#include <cstdlib>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/register_scene_types.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_common.h"

namespace fuzz_scene {

inline ProjectSettings *settings = nullptr;
inline MessageQueue *queue = nullptr;
inline VisualServerRaster *visual_server = nullptr;
inline PhysicsServerSW *physics_server = nullptr; // bodies make server objects at construction

inline void tear_down() {
    unregister_scene_types();
    physics_server->finish();
    memdelete(physics_server);
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

} // namespace fuzz_scene

inline bool fuzz_set_up_scene() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    fuzz_scene::settings = memnew(ProjectSettings);
    fuzz_scene::queue = memnew(MessageQueue);
    RasterizerDummy::make_current();
    fuzz_scene::visual_server = memnew(VisualServerRaster); // resources make server objects
    fuzz_scene::physics_server = memnew(PhysicsServerSW);
    fuzz_scene::physics_server->init();
    register_scene_types();
    atexit(fuzz_scene::tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

#endif // VEXEL_TESTS_FUZZ_SCENE_FUZZ_H
