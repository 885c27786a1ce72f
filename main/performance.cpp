#include "main/performance.h"

#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/object/class_db.h"

Performance *Performance::singleton = nullptr;

void Performance::_bind_methods() {
    ClassDB::bind_method("get_monitor", &Performance::get_monitor);
    const StringName class_name = get_class_static();
    ClassDB::bind_integer_constant(class_name, "Monitor", "TIME_FPS", TIME_FPS);
    ClassDB::bind_integer_constant(class_name, "Monitor", "TIME_PROCESS", TIME_PROCESS);
    ClassDB::bind_integer_constant(class_name, "Monitor", "TIME_PHYSICS_PROCESS", TIME_PHYSICS_PROCESS);
    ClassDB::bind_integer_constant(class_name, "Monitor", "MONITOR_MAX", MONITOR_MAX);
}

float Performance::get_monitor(int p_monitor) const {
    ERR_FAIL_INDEX_V(p_monitor, MONITOR_MAX, 0);
    switch (p_monitor) {
    case TIME_FPS:
        return Engine::get_singleton() ? Engine::get_singleton()->get_frames_per_second() : 0;
    case TIME_PROCESS:
        return process_time;
    case TIME_PHYSICS_PROCESS:
        return physics_process_time;
    default:
        return 0;
    }
}

Performance::Performance() {
    singleton = this;
}

Performance::~Performance() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
