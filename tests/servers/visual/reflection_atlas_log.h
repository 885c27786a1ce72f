#ifndef VEXEL_TESTS_REFLECTION_ATLAS_LOG_H
#define VEXEL_TESTS_REFLECTION_ATLAS_LOG_H

// Stands in for the scene renderer while alive and writes down the reflection atlas settings it
// is handed, "size <atlas id> <value>" and "subdivision <atlas id> <value>", in order; everything
// else goes to the renderer it replaced.

#include <string>
#include <vector>

#include "servers/visual/rasterizer.h"
#include "servers/visual/visual_server_globals.h"

class ReflectionAtlasLog : public RasterizerScene {
    RasterizerScene *previous;

public:
    std::vector<std::string> calls;

    ReflectionAtlasLog() : previous(VisualComponents::scene_renderer) { VisualComponents::scene_renderer = this; }
    ~ReflectionAtlasLog() override { VisualComponents::scene_renderer = previous; }
    ReflectionAtlasLog(const ReflectionAtlasLog &) = delete;
    ReflectionAtlasLog &operator=(const ReflectionAtlasLog &) = delete;

    void reflection_atlas_set_size(RID p_atlas, int p_size) override {
        calls.push_back("size " + std::to_string(p_atlas.get_id()) + " " + std::to_string(p_size));
    }
    void reflection_atlas_set_subdivision(RID p_atlas, int p_subdiv) override {
        calls.push_back("subdivision " + std::to_string(p_atlas.get_id()) + " " + std::to_string(p_subdiv));
    }
    RID reflection_atlas_create() override { return previous->reflection_atlas_create(); }
    RID shadow_atlas_create() override { return previous->shadow_atlas_create(); }
    bool free(RID p_rid) override { return previous->free(p_rid); }
};

#endif // VEXEL_TESTS_REFLECTION_ATLAS_LOG_H
