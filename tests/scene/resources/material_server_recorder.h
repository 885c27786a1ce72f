#ifndef VEXEL_TESTS_MATERIAL_SERVER_RECORDER_H
#define VEXEL_TESTS_MATERIAL_SERVER_RECORDER_H

// Stands in for the visual server's storage while alive and records the material parameters and
// render priorities that materials send; frees go to the storage it replaced.

#include <functional>
#include <vector>

#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"

class MaterialServerRecorder : public RasterizerStorageDummy {
    RasterizerStorage *previous;

public:
    struct Param {
        RID material;
        StringName name;
        Variant value;
    };
    std::vector<Param> params;
    std::vector<int> priorities;
    std::function<void(const Param &)> on_param; // runs inside the server call

    MaterialServerRecorder() : previous(VisualComponents::storage) { VisualComponents::storage = this; }
    ~MaterialServerRecorder() override { VisualComponents::storage = previous; }
    MaterialServerRecorder(const MaterialServerRecorder &) = delete;
    MaterialServerRecorder &operator=(const MaterialServerRecorder &) = delete;

    void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override {
        params.push_back({p_material, p_param, p_value});
        if (on_param) {
            on_param(params.back());
        }
    }
    void material_set_render_priority(RID, int p_priority) override { priorities.push_back(p_priority); }
    bool free(RID p_rid) override { return previous->free(p_rid); }
};

#endif // VEXEL_TESTS_MATERIAL_SERVER_RECORDER_H
