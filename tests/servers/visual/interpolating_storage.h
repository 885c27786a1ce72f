#ifndef VEXEL_TESTS_INTERPOLATING_STORAGE_H
#define VEXEL_TESTS_INTERPOLATING_STORAGE_H

// The headless storage with one change: every multimesh it makes has physics-interpolation state,
// as a drawing back end's would, so the storage base's interpolation can be watched. It counts
// and keeps the arrays the base hands to the back end each frame. While alive it stands in for the
// visual server's storage (when there is one); everything else is the headless storage's.

#include "core/templates/map.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"

class InterpolatingStorage : public RasterizerStorageDummy {
    RasterizerStorage *previous;
    mutable Map<RID, MultimeshInterpolator> states;

public:
    int bulk_arrays_sent = 0;
    PoolVector<float> last_bulk_array;

    InterpolatingStorage() : previous(VisualComponents::storage) { VisualComponents::storage = this; }
    ~InterpolatingStorage() override { VisualComponents::storage = previous; }
    InterpolatingStorage(const InterpolatingStorage &) = delete;
    InterpolatingStorage &operator=(const InterpolatingStorage &) = delete;

    RID _multimesh_create() override {
        const RID rid = RasterizerStorageDummy::_multimesh_create();
        states[rid] = MultimeshInterpolator();
        return rid;
    }
    MultimeshInterpolator *_multimesh_get_interpolator(RID p_multimesh) const override {
        Map<RID, MultimeshInterpolator>::Element *e = states.find(p_multimesh);
        return e ? &e->get() : nullptr;
    }
    void _multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array) override {
        bulk_arrays_sent++;
        last_bulk_array = p_array;
        RasterizerStorageDummy::_multimesh_set_as_bulk_array(p_multimesh, p_array);
    }
    bool free(RID p_rid) override {
        states.erase(p_rid);
        return RasterizerStorageDummy::free(p_rid) || (previous && previous->free(p_rid));
    }
    const MultimeshInterpolator *state(RID p_multimesh) const { return _multimesh_get_interpolator(p_multimesh); }
};

#endif // VEXEL_TESTS_INTERPOLATING_STORAGE_H
