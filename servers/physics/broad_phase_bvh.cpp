#include "servers/physics/broad_phase_bvh.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"

CollisionObjectSW *BroadPhaseBVH::get_object(ID p_id) const {
    CollisionObjectSW *it = bvh.get_object(p_id);
    ERR_FAIL_COND_V(!it, nullptr);
    return it;
}

BroadPhaseBVH::BroadPhaseBVH() {
    // Read once: later changes of the settings do not reach existing broad phases.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) {
        return;
    }
    // Both are defined at engine start-up; a test or tool without them gets the defaults.
    bvh.thread_safe = settings->has_setting("rendering/threads/thread_safe_bvh") &&
                      !settings->get_setting_named("rendering/threads/thread_safe_bvh").is_zero();
    if (settings->has_setting("physics/3d/vexel_physics/bvh_collision_margin")) {
        bvh.tree.set_pairing_margin((float)settings->get_setting_named("physics/3d/vexel_physics/bvh_collision_margin"));
    }
}
