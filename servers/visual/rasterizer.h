#ifndef VEXEL_RASTERIZER_H
#define VEXEL_RASTERIZER_H

// The back end under the visual server. The root (Rasterizer) hands out its three parts once
// (storage, canvas, scene) and brackets each drawn frame. The platform chooses the back end by
// setting the creation hook before the visual server is built; the visual server calls the hook
// once, owns the result and deletes it when it is destroyed.
//
// The parts' resource operations join as the visual server's resource methods are built; the
// headless build answers them through the dummy back end (drivers/dummy).

#include "core/math/color.h"
#include "core/templates/rid.h"

class RasterizerStorage {
    static RasterizerStorage *base_singleton; // the live storage; null while there is none

public:
    static RasterizerStorage *get_base_singleton() { return base_singleton; }

    // True when the RID named a record of this storage (now freed).
    virtual bool free(RID p_rid) = 0;

    // Records itself as the process-wide storage.
    RasterizerStorage();
    virtual ~RasterizerStorage();
    RasterizerStorage(const RasterizerStorage &) = delete;
    RasterizerStorage &operator=(const RasterizerStorage &) = delete;
};

class RasterizerCanvas {
public:
    virtual ~RasterizerCanvas() {}
};

class RasterizerScene {
public:
    // True when the RID named a record of the scene renderer (now freed).
    virtual bool free(RID p_rid) = 0;
    virtual ~RasterizerScene() {}
};

class Rasterizer {
public:
    typedef Rasterizer *(*CreateFunc)();

private:
    static CreateFunc _create_func; // set by the platform before the visual server exists

public:
    // A new back end from the hook; null (reported) when no platform set one.
    static Rasterizer *create();
    static void set_create_func(CreateFunc p_func) { _create_func = p_func; }

    virtual RasterizerStorage *get_storage() = 0;
    virtual RasterizerCanvas *get_canvas() = 0;
    virtual RasterizerScene *get_scene() = 0;

    virtual void initialize() = 0;
    // p_frame_step: seconds since the previous drawn frame, time scale applied.
    virtual void begin_frame(double p_frame_step) = 0;
    virtual void end_frame(bool p_swap_buffers) = 0;
    virtual void finalize() = 0;
    virtual void set_boot_image(const Color &p_color, bool p_scale, bool p_use_filter) = 0;

    Rasterizer() {}
    virtual ~Rasterizer() {}
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;
};

#endif // VEXEL_RASTERIZER_H
