#ifndef VEXEL_AREA_PAIR_SW_H
#define VEXEL_AREA_PAIR_SW_H

// Overlap records between an area and a body (AreaPairSW) or two areas (Area2PairSW). Each step
// they test the two shapes and, when the answer changes, tell the area (monitor reports) and the
// body (gravity and damping overrides). They solve nothing.

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"

class AreaPairSW : public ConstraintSW {
    BodySW *body;
    AreaSW *area;
    int body_shape;
    int area_shape;
    bool colliding = false;

public:
    bool setup(float p_step) override;
    void solve(float) override {}
    bool is_colliding() const { return colliding; }

    AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape);
    ~AreaPairSW() override;
};

class Area2PairSW : public ConstraintSW {
    AreaSW *area_a;
    AreaSW *area_b;
    int shape_a;
    int shape_b;
    bool colliding = false;

public:
    bool setup(float p_step) override;
    void solve(float) override {}
    bool is_colliding() const { return colliding; }

    Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b);
    ~Area2PairSW() override;
};

#endif // VEXEL_AREA_PAIR_SW_H
