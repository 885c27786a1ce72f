/*
 * Answers script reads of engine statistics by monitor number. get_monitor first refuses numbers
 * outside the enum, then handles the render, 2D physics and 3D physics blocks by their offset from
 * the first monitor of the block, and the remaining numbers in a switch. Apart from the two time
 * values, which are stored in the object, results are fetched from the engine at the moment of the
 * call, and a server or singleton that does not exist reads as 0. The enum order ties the tables
 * here together, so a new monitor has to be added in matching places.
 */
#include "main/performance.h"

#include "core/config/engine.h"
#include "core/io/resource.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/os/os.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

Performance *Performance::singleton = nullptr;

namespace {

// Indexed by the enum value, so the order must follow Monitor exactly: entry 12 names
// RENDER_OBJECTS_IN_FRAME. The declared size rejects surplus names, but a missing one would
// compile and leave a null pointer at the end.
const char *const monitor_names[Performance::MONITOR_MAX + 1] = {
    "TIME_FPS",
    "TIME_PROCESS",
    "TIME_PHYSICS_PROCESS",
    "MEMORY_STATIC",
    "MEMORY_DYNAMIC",
    "MEMORY_STATIC_MAX",
    "MEMORY_DYNAMIC_MAX",
    "MEMORY_MESSAGE_BUFFER_MAX",
    "OBJECT_COUNT",
    "OBJECT_RESOURCE_COUNT",
    "OBJECT_NODE_COUNT",
    "OBJECT_ORPHAN_NODE_COUNT",
    "RENDER_OBJECTS_IN_FRAME",
    "RENDER_VERTICES_IN_FRAME",
    "RENDER_MATERIAL_CHANGES_IN_FRAME",
    "RENDER_SHADER_CHANGES_IN_FRAME",
    "RENDER_SURFACE_CHANGES_IN_FRAME",
    "RENDER_DRAW_CALLS_IN_FRAME",
    "RENDER_2D_ITEMS_IN_FRAME",
    "RENDER_2D_DRAW_CALLS_IN_FRAME",
    "RENDER_VIDEO_MEM_USED",
    "RENDER_TEXTURE_MEM_USED",
    "RENDER_VERTEX_MEM_USED",
    "RENDER_USAGE_VIDEO_MEM_TOTAL",
    "PHYSICS_2D_ACTIVE_OBJECTS",
    "PHYSICS_2D_COLLISION_PAIRS",
    "PHYSICS_2D_ISLAND_COUNT",
    "PHYSICS_3D_ACTIVE_OBJECTS",
    "PHYSICS_3D_COLLISION_PAIRS",
    "PHYSICS_3D_ISLAND_COUNT",
    "AUDIO_OUTPUT_LATENCY",
    "MONITOR_MAX",
};

// The visual server's counter behind each render monitor: the two orders differ (shader compiles
// have no monitor, and the total video memory comes last).
const VisualServer::RenderInfo render_infos[] = {
    VisualServer::INFO_OBJECTS_IN_FRAME,
    VisualServer::INFO_VERTICES_IN_FRAME,
    VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME,
    VisualServer::INFO_SHADER_CHANGES_IN_FRAME,
    VisualServer::INFO_SURFACE_CHANGES_IN_FRAME,
    VisualServer::INFO_DRAW_CALLS_IN_FRAME,
    VisualServer::INFO_2D_ITEMS_IN_FRAME,
    VisualServer::INFO_2D_DRAW_CALLS_IN_FRAME,
    VisualServer::INFO_VIDEO_MEM_USED,
    VisualServer::INFO_TEXTURE_MEM_USED,
    VisualServer::INFO_VERTEX_MEM_USED,
    VisualServer::INFO_USAGE_VIDEO_MEM_TOTAL,
};
// Monitors 12 to 23 need 23 - 12 + 1 = 12 entries. This checks the count only; two swapped entries
// would still compile and answer with each other's counter.
static_assert(sizeof(render_infos) / sizeof(render_infos[0]) ==
                      Performance::RENDER_USAGE_VIDEO_MEM_TOTAL - Performance::RENDER_OBJECTS_IN_FRAME + 1,
              "one render info per render monitor");

} // namespace

void Performance::_bind_methods() {
    ClassDB::bind_method("get_monitor", &Performance::get_monitor);
    const StringName class_name = get_class_static();
    // The bound is inclusive so that MONITOR_MAX itself (31) becomes a constant too, which gives
    // scripts the upper limit for a loop over the monitors.
    for (int i = 0; i <= MONITOR_MAX; i++) {
        ClassDB::bind_integer_constant(class_name, StringName(), monitor_names[i], i);
    }
}

float Performance::get_monitor(Monitor p_monitor) const {
    if (p_monitor < 0 || p_monitor >= MONITOR_MAX) {
        return 0.0f;
    }
    // The offset picks the table entry: RENDER_DRAW_CALLS_IN_FRAME is 17, and 17 - 12 = 5 selects
    // INFO_DRAW_CALLS_IN_FRAME.
    if (p_monitor >= RENDER_OBJECTS_IN_FRAME && p_monitor <= RENDER_USAGE_VIDEO_MEM_TOTAL) {
        VisualServer *visual = VisualServer::get_singleton();
        // Unsigned: counts of 2^63 and above stay positive.
        return visual ? (float)visual->get_render_info(render_infos[p_monitor - RENDER_OBJECTS_IN_FRAME]) : 0.0f;
    }
    if (p_monitor >= PHYSICS_2D_ACTIVE_OBJECTS && p_monitor <= PHYSICS_2D_ISLAND_COUNT) {
        Physics2DServer *physics = Physics2DServer::get_singleton();
        // There is no table here: the offset is cast directly, so monitor 26 asks for process info
        // 2. The three monitors must keep the order of the server's ProcessInfo values; the 3D
        // block below depends on the same match.
        const int info = p_monitor - PHYSICS_2D_ACTIVE_OBJECTS;
        return physics ? (float)physics->get_process_info((Physics2DServer::ProcessInfo)info) : 0.0f;
    }
    if (p_monitor >= PHYSICS_3D_ACTIVE_OBJECTS && p_monitor <= PHYSICS_3D_ISLAND_COUNT) {
        PhysicsServer *physics = PhysicsServer::get_singleton();
        const int info = p_monitor - PHYSICS_3D_ACTIVE_OBJECTS;
        return physics ? (float)physics->get_process_info((PhysicsServer::ProcessInfo)info) : 0.0f;
    }
    switch (p_monitor) {
    case TIME_FPS:
        return Engine::get_singleton() ? Engine::get_singleton()->get_frames_per_second() : 0.0f;
    case TIME_PROCESS:
        // Stored per object, and the setters are not bound for scripts, so an instance made by a
        // script keeps its initial 0 for both time monitors.
        return process_time;
    case TIME_PHYSICS_PROCESS:
        return physics_process_time;
    case MEMORY_MESSAGE_BUFFER_MAX:
        return MessageQueue::get_singleton() ? (float)(int)MessageQueue::get_singleton()->get_peak_used() : 0.0f;
    case OBJECT_COUNT:
        return (float)ObjectDB::get_object_count();
    case OBJECT_RESOURCE_COUNT:
        return (float)ResourceCache::get_cached_resource_count();
    case OBJECT_NODE_COUNT: {
        // The cast gives null when the main loop is not a SceneTree, and the count is then 0.
        SceneTree *tree = OS::get_singleton() ? Object::cast_to<SceneTree>(OS::get_singleton()->get_main_loop())
                                              : nullptr;
        return tree ? (float)tree->get_node_count() : 0.0f;
    }
    case OBJECT_ORPHAN_NODE_COUNT:
        return (float)Node::orphan_node_count;
    case AUDIO_OUTPUT_LATENCY:
        return AudioServer::get_singleton() ? (float)AudioServer::get_singleton()->get_output_latency() : 0.0f;
    default:
        return 0.0f; // the memory monitors: this build keeps no such totals
    }
}

Performance *Performance::create_singleton() {
    Performance *performance = memnew(Performance);
    singleton = performance;
    return performance;
}

Performance::~Performance() {
    // Objects made by scripts run this destructor as well; the comparison keeps their end from
    // clearing the pointer to the start-up object.
    if (singleton == this) {
        singleton = nullptr;
    }
}
