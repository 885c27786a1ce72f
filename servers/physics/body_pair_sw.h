#ifndef VEXEL_BODY_PAIR_SW_H
#define VEXEL_BODY_PAIR_SW_H

// The contact constraint between two shapes of two bodies whose boxes overlap. Every step it asks
// the narrow phase for contacts (at most MAX_CONTACTS, kept from step to step for warm starting
// when they stay put) and solves them by sequential impulses: a bias pass that pushes
// penetration back toward the allowed depth without adding velocity, the normal impulse with
// restitution, and friction within the friction cone.

#include "core/templates/local_vector.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"

class SpaceSW;

class BodyPairSW : public ConstraintSW {
public:
    static constexpr int MAX_CONTACTS = 4;

private:
    BodySW *bodies[2];
    int shape_A;
    int shape_B;

    // The solver pushes along three directions per contact: the normal, then two tangents. What
    // an impulse along each does is worked out once per step in setup; the passes of solve then
    // only take dot products and add scaled vectors. Fields read by solve come first.
    enum { NORMAL, TANGENT_0, TANGENT_1, DIRECTIONS };
    struct Contact {
        Vector3 direction[DIRECTIONS]; // unit vectors; the normal points from A toward B
        Vector3 arm_cross_A[DIRECTIONS]; // (point − A's centre of mass) × direction
        Vector3 arm_cross_B[DIRECTIONS];
        Vector3 turn_A[DIRECTIONS]; // A's inverse inertia × arm_cross_A: spin per unit impulse
        Vector3 turn_B[DIRECTIONS];
        float mass[DIRECTIONS] = {0, 0, 0}; // effective mass along each direction (0: none)
        float acc_normal_impulse = 0;
        float acc_tangent_impulse[2] = {0, 0};
        float acc_bias_impulse = 0;
        float bias = 0; // separation speed the position correction aims at
        float bounce = 0; // normal speed the impulse aims at: restitution, or a gap still to close
        float depth = 0; // negative: a gap
        bool active = false;
        Vector3 local_A; // the point in A's frame, relative to its origin: matches contacts over steps
        Vector3 local_B;
        Vector3 rA; // offsets from the bodies' origins, world orientation
        Vector3 rB;
    };

    Contact contacts[MAX_CONTACTS];
    int contact_count = 0;
    // Handed to the narrow phase every step: a convex pair tries it before its other axes, and it
    // receives the pair's axis of least penetration whenever the shapes collide. Zero until the
    // first collision; a separation leaves it as it was, so a pair that stays apart along it is
    // told so by its first test.
    Vector3 separating_axis;
    bool collided = false;
    // Whether each body takes impulses this step: static and kinematic ones are only read.
    bool moves_A = false;
    bool moves_B = false;
    float friction = 0; // of the pair, for this step
    SpaceSW *space;

    static void _contact_added_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);
    // Continuous collision: shortens A's velocity when A would pass through B's shape within the
    // step, so that it stops just short of it.
    static void test_ccd(float p_step, BodySW *p_A, int p_shape_A, const Transform &p_xform_A, BodySW *p_B,
                         int p_shape_B, const Transform &p_xform_B);

public:
    // Packed solving: when a step's constraints are all contact pairs, their active contacts and
    // their bodies' velocities are copied into two arrays once, every pass runs over the copies
    // with the same arithmetic in the same order, and the impulses and velocities go back after
    // the last pass. Each pass of solve() otherwise reads every pair's record and both bodies
    // from scattered memory.
    struct SolverBody {
        Vector3 linear;
        Vector3 angular;
        Vector3 biased_linear;
        Vector3 biased_angular;
        float inv_mass;
        bool moves; // static and kinematic bodies are only read
        BodySW *body;
    };
    struct SolverContact {
        Vector3 direction[DIRECTIONS];
        Vector3 arm_cross_A[DIRECTIONS];
        Vector3 arm_cross_B[DIRECTIONS];
        Vector3 turn_A[DIRECTIONS];
        Vector3 turn_B[DIRECTIONS];
        float mass[DIRECTIONS];
        float acc_normal_impulse;
        float acc_tangent_impulse[2];
        float acc_bias_impulse;
        float bias;
        float bounce;
        int index; // in the pair's cache
        static constexpr bool active = true; // only active contacts are packed
    };
    struct SolverPair {
        uint32_t body_A, body_B; // slots in the body array
        uint32_t first_contact, contact_count;
        float friction;
        BodyPairSW *pair;
    };
    // Appends the pair, its active contacts, and its bodies not yet in the array (marked with p_pass).
    void pack(uint64_t p_pass, LocalVector<SolverBody> &r_bodies, LocalVector<SolverContact> &r_contacts,
              LocalVector<SolverPair> &r_pairs);
    // One pass of solve() over the packed pairs, in order.
    static void solve_packed(const SolverPair *p_pairs, uint32_t p_pair_count, SolverContact *p_contacts,
                             SolverBody *p_bodies);
    // Hands the packed impulses back to the pairs' contacts and the velocities to the moving bodies.
    static void unpack(const SolverPair *p_pairs, uint32_t p_pair_count, const SolverContact *p_contacts,
                       const SolverBody *p_bodies, uint32_t p_body_count);

    bool is_contact_pair() const override { return true; }
    bool setup(float p_step) override;
    void solve(float p_step) override;

    int get_contact_count() const { return contact_count; }
    bool is_colliding() const { return collided; }
    const Vector3 &get_separating_axis() const { return separating_axis; }

    BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B);
    ~BodyPairSW() override;
};

#endif // VEXEL_BODY_PAIR_SW_H
