#ifndef VEXEL_AREA_PAIR_2D_SW_H
#define VEXEL_AREA_PAIR_2D_SW_H

// The overlap of a body's shape (or another area's) with an area's shape. setup records entries and
// exits for the area's monitor and puts overriding areas on the body's list; it never asks to be
// solved.

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class AreaPair2DSW : public Constraint2DSW {
    Body2DSW *body;
    Area2DSW *area;
    int body_shape;
    int area_shape;
    bool colliding = false;

public:
    bool setup(real_t p_step) override;
    void solve(real_t) override {}

    AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape);
    ~AreaPair2DSW() override;
};

class Area2Pair2DSW : public Constraint2DSW {
    Area2DSW *area_a;
    Area2DSW *area_b;
    int shape_a;
    int shape_b;
    bool colliding = false;

public:
    bool setup(real_t p_step) override;
    void solve(real_t) override {}

    Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b);
    ~Area2Pair2DSW() override;
};

#endif // VEXEL_AREA_PAIR_2D_SW_H
