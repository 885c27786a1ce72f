#ifndef VEXEL_RASTERIZER_DUMMY_H
#define VEXEL_RASTERIZER_DUMMY_H

// The headless back end: draws nothing. Frames begin and end without output; the storage and the
// scene renderer hold no records yet, so every RID offered to them is someone else's.
//
// The headless OS makes it the back end before the visual server is built:
//     RasterizerDummy::make_current();

#include "servers/visual/rasterizer.h"

class RasterizerStorageDummy : public RasterizerStorage {
public:
    virtual bool free(RID p_rid) override {
        (void)p_rid;
        return false;
    }
};

class RasterizerCanvasDummy : public RasterizerCanvas {};

class RasterizerSceneDummy : public RasterizerScene {
public:
    virtual bool free(RID p_rid) override {
        (void)p_rid;
        return false;
    }
};

class RasterizerDummy : public Rasterizer {
    RasterizerStorageDummy storage;
    RasterizerCanvasDummy canvas;
    RasterizerSceneDummy scene;

public:
    virtual RasterizerStorage *get_storage() override { return &storage; }
    virtual RasterizerCanvas *get_canvas() override { return &canvas; }
    virtual RasterizerScene *get_scene() override { return &scene; }

    virtual void initialize() override {}
    virtual void begin_frame(double p_frame_step) override { (void)p_frame_step; }
    virtual void end_frame(bool p_swap_buffers) override { (void)p_swap_buffers; }
    virtual void finalize() override {}
    virtual void set_boot_image(const Color &p_color, bool p_scale, bool p_use_filter) override {
        (void)p_color, (void)p_scale, (void)p_use_filter;
    }

    static Rasterizer *_create_current();
    // Makes this back end the one the next visual server creates.
    static void make_current() { Rasterizer::set_create_func(_create_current); }
};

#endif // VEXEL_RASTERIZER_DUMMY_H
