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
    bool is_contact_pair() const override { return true; }

    // A packed copy of what the solve reads and writes of a body, and of one active contact. An
    // island of pairs only, whose records are spread over memory, is solved on two dense arrays
    // and the results are copied back after the last pass; a pair solved on its own (in an island
    // with joints) packs just itself.
    struct SolverBody {
        Vector2 linear_velocity;
        real_t angular_velocity;
        Vector2 biased_linear_velocity;
        real_t biased_angular_velocity;
        real_t inv_mass;
        real_t inv_inertia;
        Body2DSW *body;
    };
    struct SolverContact {
        uint32_t body_A, body_B; // slots in the body array
        Vector2 normal, tangent, rA, rB;
        real_t mass_normal, mass_tangent, bias, bounce, friction;
        real_t acc_normal_impulse, acc_tangent_impulse, acc_bias_impulse;
        void *source; // the pair's contact the impulses go back to
    };
private:
    static SolverBody _solver_body(Body2DSW *p_body);
    static uint32_t _solver_slot(Body2DSW *p_body, uint64_t p_pass, LocalVector<SolverBody> &r_bodies);
    SolverContact _solver_contact(Contact &p_contact, uint32_t p_slot_A, uint32_t p_slot_B) const;

public:
    // Appends the active contacts, and the bodies not yet in the array (marked with p_pass).
    void pack_contacts(uint64_t p_pass, LocalVector<SolverBody> &r_bodies, LocalVector<SolverContact> &r_contacts);
    // One pass of solve() over packed contacts, in order.
    static void solve_packed(SolverContact *p_contacts, uint32_t p_count, SolverBody *p_bodies);
    // Hands the packed impulses back to their contacts and the velocities to their bodies.
    static void unpack(const SolverContact *p_contacts, uint32_t p_count, const SolverBody *p_bodies,
                       uint32_t p_body_count);

    BodyPair2DSW(Body2DSW *p_A, int p_shape_A, Body2DSW *p_B, int p_shape_B);
    ~BodyPair2DSW() override;
};

#endif // VEXEL_BODY_PAIR_2D_SW_H
