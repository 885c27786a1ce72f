#ifndef VEXEL_JOINT_SW_H
#define VEXEL_JOINT_SW_H

// The base of the 3D joints: two bodies, A and B (B is the space's static body when a joint ties
// A to the world). A joint enters itself into both bodies' constraint maps when made and leaves
// them when deleted; the server deletes every joint naming a body before the body, so the body
// pointers never dangle.
//
// Every setup starts with _can_setup: nothing is solved while neither body moves under impulses,
// while the two are not in one space, or for a step that is not positive (the terms divide by
// it). Every divisor a solve uses is checked first (_inverse): a zero denominator (bodies that
// cannot turn, a zero axis) leaves that term out instead of pushing infinities into velocities.

#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics/joints/jacobian_entry_sw.h"
#include "servers/physics_server.h"

class JointSW : public ConstraintSW {
protected:
    BodySW *bodies[2] = {nullptr, nullptr};

    _FORCE_INLINE_ BodySW *A() const { return bodies[0]; }
    _FORCE_INLINE_ BodySW *B() const { return bodies[1]; }

    bool _can_setup(real_t p_step) const;

    // 1 / p_denominator, or 0 when it is not a usable positive number.
    static _FORCE_INLINE_ real_t _inverse(real_t p_denominator) {
        return p_denominator > real_t(1e-20) && p_denominator < real_t(1e30) ? real_t(1.0) / p_denominator
                                                                             : real_t(0.0);
    }

    // The body's resistance to turning about the unit axis p_axis: n . (T n).
    static _FORCE_INLINE_ real_t _angular_denominator(const BodySW *p_body, const Vector3 &p_axis) {
        return p_axis.dot(p_body->get_inv_inertia_tensor().xform(p_axis));
    }

    // The linear Jacobian entry of a world pivot along p_axis.
    JacobianEntrySW _linear_entry(const Vector3 &p_pivot_a, const Vector3 &p_pivot_b, const Vector3 &p_axis) const;
    JacobianEntrySW _angular_entry(const Vector3 &p_axis) const;

    JointSW(BodySW *p_body_a, BodySW *p_body_b);

public:
    BodySW *get_body_a() const { return bodies[0]; }
    BodySW *get_body_b() const { return bodies[1]; }

    virtual PhysicsServer::JointType get_type() const = 0;

    // Two unit vectors perpendicular to the unit vector p_n.
    static void plane_space(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q);
    static real_t atan2_fast(real_t p_y, real_t p_x);

    ~JointSW() override;
};

#endif // VEXEL_JOINT_SW_H
