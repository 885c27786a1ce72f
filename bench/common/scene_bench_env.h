#ifndef VEXEL_BENCH_SCENE_BENCH_ENV_H
#define VEXEL_BENCH_SCENE_BENCH_ENV_H

// The engine as a running project has it, for the scene benchmarks: core, settings, message queue,
// scene classes (with the benchmark's own, registered before the tree exists) and a started tree.
// Torn down in the reverse order.

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"

class SceneBenchEnv {
    ProjectSettings *settings = nullptr;
    MessageQueue *queue = nullptr;

public:
    SceneTree *tree = nullptr;

    explicit SceneBenchEnv(void (*p_register_classes)()) {
        register_core_types();
        settings = memnew(ProjectSettings);
        queue = memnew(MessageQueue);
        register_scene_types();
        p_register_classes();
        tree = memnew(SceneTree);
        tree->init();
    }
    ~SceneBenchEnv() {
        tree->finish();
        memdelete(tree);
        unregister_scene_types();
        memdelete(queue);
        memdelete(settings);
        unregister_core_types();
    }
    SceneBenchEnv(const SceneBenchEnv &) = delete;
    SceneBenchEnv &operator=(const SceneBenchEnv &) = delete;
};

#endif
