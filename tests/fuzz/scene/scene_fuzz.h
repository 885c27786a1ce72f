#ifndef VEXEL_TESTS_FUZZ_SCENE_FUZZ_H
#define VEXEL_TESTS_FUZZ_SCENE_FUZZ_H

// The set-up the scene fuzz targets share: the core types, project settings, a message queue,
// the headless visual server, the built-in 3D and 2D physics servers (bodies and shapes make server
// objects at construction) and the scene types, taken down in reverse order at exit; prints and
// error reports silenced. Call it from the first input, after every static of the engine exists.

#include <cstdlib>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "core/io/resource_loader.h"
#include "drivers/png/register_png_driver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/resource_format_text.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_common.h"

namespace fuzz_scene {

inline ProjectSettings *settings = nullptr;
inline MessageQueue *queue = nullptr;
inline VisualServerRaster *visual_server = nullptr;
inline PhysicsServerSW *physics_server = nullptr;
inline Physics2DServerSW *physics_2d_server = nullptr;

inline void tear_down() {
    unregister_scene_types();
    unregister_png_driver();
    physics_2d_server->finish();
    memdelete(physics_2d_server);
    physics_server->finish();
    memdelete(physics_server);
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

} // namespace fuzz_scene

// p_rasterizer: the back end the visual server is made over; the headless dummy when none.
inline bool fuzz_set_up_scene(Rasterizer::CreateFunc p_rasterizer = nullptr) {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    fuzz_scene::settings = memnew(ProjectSettings);
    fuzz_scene::queue = memnew(MessageQueue);
    if (p_rasterizer) {
        Rasterizer::set_create_func(p_rasterizer);
    } else {
        RasterizerDummy::make_current();
    }
    fuzz_scene::visual_server = memnew(VisualServerRaster); // resources make server objects
    fuzz_scene::physics_server = memnew(PhysicsServerSW);
    fuzz_scene::physics_server->init();
    fuzz_scene::physics_2d_server = memnew(Physics2DServerSW);
    fuzz_scene::physics_2d_server->init();
    register_png_driver(); // the default theme decodes PNG images
    register_scene_types();
    atexit(fuzz_scene::tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

// Steps a loader a bounded number of times, so that no input can keep a run going, and returns
// what it loaded (null when it does not load).
inline Ref<Resource> fuzz_poll(const Ref<ResourceInteractiveLoader> &p_steps, int p_max_polls = 100000) {
    if (p_steps.is_null()) {
        return Ref<Resource>();
    }
    for (int i = 0; i < p_max_polls && p_steps->poll() == OK; i++) {
    }
    return p_steps->get_resource();
}

// A text resource or scene the caller has put in a memory file system.
inline Ref<Resource> fuzz_load_text(const String &p_path, int p_max_polls = 100000) {
    return fuzz_poll(ResourceFormatLoaderText::singleton->load_interactive(p_path, p_path), p_max_polls);
}

#endif // VEXEL_TESTS_FUZZ_SCENE_FUZZ_H
