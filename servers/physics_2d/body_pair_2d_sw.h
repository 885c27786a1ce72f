#ifndef VEXEL_BODY_PAIR_2D_SW_H
#define VEXEL_BODY_PAIR_2D_SW_H

// The contact constraint between one shape of each of two bodies: up to two cached contacts, kept
// across steps (their impulses warm-start the next step), solved with friction, restitution and a
// position-correction bias. Contact points live in a frame of world orientation with body A's
// origin at (0, 0).

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class BodyPair2DSW : public Constraint2DSW {
    enum {
        MAX_CONTACTS = 2
    };
    union {
        struct {
            Body2DSW *A;
            Body2DSW *B;
        };
        Body2DSW *_arr[2];
    };

    int shape_A;
    int shape_B;

    Space2DSW *space;

    struct Contact {
        Vector2 position;
        Vector2 normal;
        Vector2 local_A, local_B;
        real_t acc_normal_impulse = 0;
        real_t acc_tangent_impulse = 0;
        real_t acc_bias_impulse = 0;
        real_t mass_normal = 0, mass_tangent = 0;
        real_t bias = 0;
        real_t depth = 0;
        bool active = false;
        Vector2 rA, rB;
        bool reused = false;
        real_t bounce = 0;
    };

    Vector2 offset_B; // B's origin minus A's origin
    Vector2 sep_axis;
    Contact contacts[MAX_CONTACTS];
    int contact_count = 0;
    bool collided = false;
    bool oneway_disabled = false;
    bool report_contacts_only = false;

    bool _test_ccd(real_t p_step, Body2DSW *p_A, int p_shape_A, const Transform2D &p_xform_A, Body2DSW *p_B,
                   int p_shape_B, const Transform2D &p_xform_B, bool p_swap_result = false);
    void _validate_contacts();
    static void _add_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_self);
    _FORCE_INLINE_ void _contact_added_callback(const Vector2 &p_point_A, const Vector2 &p_point_B);

public:
    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
    ~BodyPair2DSW() override;
};

#endif // VEXEL_BODY_PAIR_2D_SW_H
