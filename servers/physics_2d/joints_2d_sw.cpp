/*
 * Solves three kinds of joint between 2D bodies with impulses. A constructor turns world points
 * into anchors in the bodies' own frames and enters the joint in their constraint maps. In each
 * step, setup turns the anchors into arms, works out an inverse mass and a correction term, and
 * applies a first impulse. Each solve call then reads the bodies' current velocities and applies
 * opposite impulses at the two arms. solve uses what setup stored for the same step, so it must
 * not follow a setup that returned false.
 */
#include "servers/physics_2d/joints_2d_sw.h"

#include "core/error/error_macros.h"
#include "servers/physics_2d/space_2d_sw.h"

// Sections: shared helpers · pin · groove · damped spring.

namespace {

// w x r for an angular velocity w and an arm r.
_FORCE_INLINE_ Vector2 cross_sv(real_t p_w, const Vector2 &p_r) {
    // For w = 2 and r = (3, 0) this gives (0, 6): the point moves at right angles to its arm.
    return Vector2(-p_w * p_r.y, p_w * p_r.x);
}

// Velocity of the body's point at p_arm, which is measured from the body's origin in world axes.
_FORCE_INLINE_ Vector2 point_velocity(const Body2DSW *p_body, const Vector2 &p_arm) {
    return p_body->get_linear_velocity() + cross_sv(p_body->get_angular_velocity(), p_arm);
}

// The same of the correction velocities, which move a body in this step only.
_FORCE_INLINE_ Vector2 point_biased_velocity(const Body2DSW *p_body, const Vector2 &p_arm) {
    return p_body->get_biased_linear_velocity() + cross_sv(p_body->get_biased_angular_velocity(), p_arm);
}

_FORCE_INLINE_ bool is_immovable(const Body2DSW *p_body) {
    return p_body->get_mode() == Physics2DServer::BODY_MODE_STATIC ||
           p_body->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC;
}

// Limits p_v to length p_max (a NaN limit leaves it as it is).
_FORCE_INLINE_ Vector2 clamp_length(const Vector2 &p_v, real_t p_max) {
    // With a limit of 2.5, (3, 4) has length 5 and is scaled by 0.5 to (1.5, 2).
    const real_t l = p_v.length();
    // The test against 0 keeps a zero vector out of the division.
    return (l > 0 && l > p_max) ? p_v * (p_max / l) : p_v;
}

} // namespace

// -- Shared ------------------------------------------------------------------------------------------

bool Joint2DSW::_can_solve(real_t p_step) const {
    // Written as a negation so that a NaN step is refused as well; p_step <= 0 would let it
    // through.
    if (!(p_step > 0)) {
        return false;
    }
    // A missing B counts as immovable, so a static body pinned to the world is left out of the
    // step.
    return !(is_immovable(bodies[0]) && (!bodies[1] || is_immovable(bodies[1])));
}

real_t Joint2DSW::_get_bias() const {
    // Exactly 0 stands for "not set", so a bias of 0 does not turn the correction off. The pin and
    // the groove check A's space for null before they come here.
    return bias != 0 ? bias : bodies[0]->get_space()->get_constraint_bias();
}

Joint2DSW::~Joint2DSW() {
    for (int i = 0; i < get_body_count(); i++) {
        if (bodies[i]) {
            bodies[i]->remove_constraint(this);
        }
    }
}

// -- Pin ---------------------------------------------------------------------------------------------

PinJoint2DSW::PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b)
    : Joint2DSW(p_body_b ? 2 : 1) {
    bodies[0] = p_body_a;
    bodies[1] = p_body_b;
    // The anchors are fixed here once. Later movement of the bodies shows up as a gap between the
    // two anchors, and setup measures it.
    local_anchor_a = p_body_a->get_inv_transform().xform(p_pos);
    local_anchor_b = p_body_b ? p_body_b->get_inv_transform().xform(p_pos) : p_pos;
    // The second argument is the body's slot in bodies: 0 for A, 1 for B.
    p_body_a->add_constraint(this, 0);
    if (p_body_b) {
        p_body_b->add_constraint(this, 1);
    }
}

bool PinJoint2DSW::setup(real_t p_step) {
    if (!_can_solve(p_step)) {
        return false;
    }
    Body2DSW *A = bodies[0];
    Body2DSW *B = bodies[1];
    Space2DSW *space = A->get_space();
    ERR_FAIL_COND_V(!space, false);

    // basis_xform leaves the origin out, so an arm is an offset from the body's origin in world
    // axes, as the velocity and impulse helpers expect.
    arm_a = A->get_transform().basis_xform(local_anchor_a);
    arm_b = B ? B->get_transform().basis_xform(local_anchor_b) : local_anchor_b;

    // Builds the symmetric matrix K that maps an impulse at the anchors to the change in their
    // relative velocity. With two unit masses and zero arms K is diag(2, 2) and its inverse
    // diag(0.5, 0.5). A relative velocity of (4, 0) then asks for the impulse (-2, 0), which
    // speeds A up by 2 and slows B by 2, leaving no difference.
    const real_t m = A->get_inv_mass() + (B ? B->get_inv_mass() : 0);
    const real_t ia = A->get_inv_inertia();
    real_t k11 = m + ia * arm_a.y * arm_a.y;
    real_t k22 = m + ia * arm_a.x * arm_a.x;
    real_t k12 = -ia * arm_a.x * arm_a.y;
    if (B) {
        const real_t ib = B->get_inv_inertia();
        k11 += ib * arm_b.y * arm_b.y;
        k22 += ib * arm_b.x * arm_b.x;
        k12 -= ib * arm_b.x * arm_b.y;
    }
    // A positive softness enlarges the diagonal, so the same velocity error draws a smaller
    // impulse and the pin gives way.
    k11 += pin_softness;
    k22 += pin_softness;

    const real_t det = k11 * k22 - k12 * k12;
    if (det == 0) {
        // A softness that cancels the masses leaves nothing to invert: no impulse this step.
        effective_mass = Transform2D(0, 0, 0, 0, 0, 0);
    } else {
        const real_t d = 1.0f / det;
        effective_mass = Transform2D(k22 * d, -k12 * d, -k12 * d, k11 * d, 0, 0);
    }

    const Vector2 pa = arm_a + A->get_transform().get_origin();
    const Vector2 pb = B ? arm_b + B->get_transform().get_origin() : arm_b;
    // The velocity that closes part of the gap within this step. A gap of (0.1, 0) with bias 0.2
    // and step 0.02 gives (-1, 0), which covers 0.02, a fifth of the gap.
    position_bias = (pb - pa) * -_get_bias() * (1.0f / p_step);

    // Warm start: last step's total is applied before the first pass, so the passes only have to
    // find the difference.
    A->apply_impulse(arm_a, -accumulated_impulse);
    if (B) {
        B->apply_impulse(arm_b, accumulated_impulse);
    }
    return true;
}

void PinJoint2DSW::solve(real_t) {
    Body2DSW *A = bodies[0];
    Body2DSW *B = bodies[1];
    // The anchors move together...
    const Vector2 rel = B ? point_velocity(B, arm_b) - point_velocity(A, arm_a) : -point_velocity(A, arm_a);
    // With softness the passes settle where the remaining relative velocity is minus the softness
    // times the total impulse; with softness 0 they aim at no relative velocity.
    const Vector2 impulse = effective_mass.basis_xform(-rel - accumulated_impulse * pin_softness);
    A->apply_impulse(arm_a, -impulse);
    if (B) {
        B->apply_impulse(arm_b, impulse);
    }
    accumulated_impulse += impulse;
    // ...and their drift is taken back through the correction velocities, as contacts take back
    // their depth. Pushed into the real velocities (and warm-started from there), the correction
    // stays in the bodies as speed: a hanging chain of 20 pins, which 8 passes do not converge,
    // gains from it every step and shakes itself apart within seconds at the default bias.
    const Vector2 rel_bias =
            B ? point_biased_velocity(B, arm_b) - point_biased_velocity(A, arm_a) : -point_biased_velocity(A, arm_a);
    // This impulse is not added to accumulated_impulse, so the position correction is never part
    // of the warm start.
    const Vector2 bias_impulse = effective_mass.basis_xform(position_bias - rel_bias);
    A->apply_bias_impulse(arm_a, -bias_impulse);
    if (B) {
        B->apply_bias_impulse(arm_b, bias_impulse);
    }
}

void PinJoint2DSW::set_param(Physics2DServer::PinJointParam p_param, real_t p_value) {
    if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS) {
        // The matrix takes in the new softness at the next setup.
        pin_softness = p_value;
    }
}

real_t PinJoint2DSW::get_param(Physics2DServer::PinJointParam p_param) const {
    if (p_param == Physics2DServer::PIN_JOINT_SOFTNESS) {
        return pin_softness;
    }
    ERR_FAIL_V(0);
}

// -- Groove ------------------------------------------------------------------------------------------

GrooveJoint2DSW::GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor,
                                 Body2DSW *p_body_a, Body2DSW *p_body_b)
    : Joint2DSW(2) {
    bodies[0] = p_body_a;
    bodies[1] = p_body_b;
    // The groove's ends are kept in A's frame, so the groove travels and turns with A.
    groove_start_local = p_body_a->get_inv_transform().xform(p_a_groove1);
    groove_end_local = p_body_a->get_inv_transform().xform(p_a_groove2);
    local_anchor_b = p_body_b->get_inv_transform().xform(p_b_anchor);
    // This normal is in A's frame. setup replaces it with the world normal before solve reads it.
    const Vector2 d = (groove_end_local - groove_start_local).normalized();
    groove_normal = Vector2(-d.y, d.x);
    p_body_a->add_constraint(this, 0);
    p_body_b->add_constraint(this, 1);
}

// Inverts the pin's kind of matrix, without softness, and stores it as two rows so that solve can
// multiply by it with two dot products. With a zero determinant it reports an error, returns false
// and does not touch the rows.
bool GrooveJoint2DSW::_k_tensor(const Vector2 &p_arm_a, const Vector2 &p_arm_b) {
    const Body2DSW *A = bodies[0];
    const Body2DSW *B = bodies[1];
    const real_t m = A->get_inv_mass() + B->get_inv_mass();
    const real_t ia = A->get_inv_inertia();
    const real_t ib = B->get_inv_inertia();
    const real_t k11 = m + ia * p_arm_a.y * p_arm_a.y + ib * p_arm_b.y * p_arm_b.y;
    const real_t k22 = m + ia * p_arm_a.x * p_arm_a.x + ib * p_arm_b.x * p_arm_b.x;
    const real_t k12 = -ia * p_arm_a.x * p_arm_a.y - ib * p_arm_b.x * p_arm_b.y;
    const real_t determinant = k11 * k22 - k12 * k12;
    ERR_FAIL_COND_V(determinant == 0.0, false);
    const real_t d = 1.0f / determinant;
    mass_row_x = Vector2(k22 * d, -k12 * d);
    mass_row_y = Vector2(-k12 * d, k11 * d);
    return true;
}

bool GrooveJoint2DSW::setup(real_t p_step) {
    if (!_can_solve(p_step)) {
        return false;
    }
    Body2DSW *A = bodies[0];
    Body2DSW *B = bodies[1];
    // The bias rule reads A's space, as the pin does.
    Space2DSW *space = A->get_space();
    ERR_FAIL_COND_V(!space, false);

    const Vector2 ta = A->get_transform().xform(groove_start_local);
    const Vector2 tb = A->get_transform().xform(groove_end_local);
    const Vector2 d = tb - ta;
    if (d.length_squared() == 0) {
        // A transform without extent folds the groove to a point: no direction to slide along.
        return false;
    }
    // The groove's direction turned by a quarter turn: a groove from (0, 0) to (10, 0) has the
    // normal (0, 1).
    const Vector2 n = -Vector2(d.y, -d.x).normalized();
    groove_normal = n;
    const real_t h = ta.dot(n);

    arm_b = B->get_transform().basis_xform(local_anchor_b);
    // The cross product with n measures position along the groove. For the groove from (0, 0) to
    // (10, 0) it is simply x: the ends are 0 and 10, an anchor at x = 4 lies between them, one at
    // -3 is held at the start and one at 12 at the end.
    const real_t td = (B->get_transform().get_origin() + arm_b).cross(n);
    if (ta.cross(n) >= td) {
        clamp_side = 1;
        arm_a = ta - A->get_transform().get_origin();
    } else if (td >= tb.cross(n)) {
        clamp_side = -1;
        arm_a = tb - A->get_transform().get_origin();
    } else {
        clamp_side = 0;
        // Rebuilds the point of the groove nearest to B's anchor from its distance along n (h) and
        // along the groove (td), then makes it an arm of A.
        arm_a = (n * h + Vector2(n.y, -n.x) * td) - A->get_transform().get_origin();
    }

    // A singular matrix keeps the last rows.
    (void)_k_tensor(arm_a, arm_b);

    max_impulse = max_force * p_step;

    const Vector2 delta = (B->get_transform().get_origin() + arm_b) - (A->get_transform().get_origin() + arm_a);
    // Unlike the pin, the groove feeds this correction into the real velocities, and max_bias
    // limits its speed.
    position_bias = clamp_length(delta * -_get_bias() * (1.0f / p_step), max_bias);

    A->apply_impulse(arm_a, -accumulated_impulse);
    B->apply_impulse(arm_b, accumulated_impulse);
    return true;
}

void GrooveJoint2DSW::solve(real_t) {
    Body2DSW *A = bodies[0];
    Body2DSW *B = bodies[1];
    const Vector2 vr = point_velocity(B, arm_b) - point_velocity(A, arm_a);
    const Vector2 v = position_bias - vr;
    const Vector2 old = accumulated_impulse;
    // Works on the total impulse of the step, not on this pass's share, because the rules below
    // hold for the total.
    Vector2 j = Vector2(v.dot(mass_row_x), v.dot(mass_row_y)) + old;
    const Vector2 n = groove_normal;
    // On the groove only the part along the normal is kept, so B slides freely. At an end the part
    // along the groove stays only if it pushes B back. With n = (0, 1) at the start, j = (5, 2)
    // stays whole and (-5, 2) becomes (0, 2).
    if (!(clamp_side * j.cross(n) > 0)) {
        // setup leaves no zero normal: a folded groove is not solved.
        j = n * (j.dot(n) / n.dot(n));
    }
    // Limiting the total lets a later pass take back what an earlier one gave too much; the bodies
    // receive just the difference from the old total.
    accumulated_impulse = clamp_length(j, max_impulse);
    const Vector2 delta = accumulated_impulse - old;
    A->apply_impulse(arm_a, -delta);
    B->apply_impulse(arm_b, delta);
}

// -- Damped spring -----------------------------------------------------------------------------------

DampedSpringJoint2DSW::DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b,
                                             Body2DSW *p_body_a, Body2DSW *p_body_b)
    : Joint2DSW(2) {
    bodies[0] = p_body_a;
    bodies[1] = p_body_b;
    local_anchor_a = p_body_a->get_inv_transform().xform(p_anchor_a);
    local_anchor_b = p_body_b->get_inv_transform().xform(p_anchor_b);
    // Taken from the world points at creation, so the spring exerts no force until its anchors
    // move closer or apart.
    rest_length = p_anchor_a.distance_to(p_anchor_b);
    p_body_a->add_constraint(this, 0);
    p_body_b->add_constraint(this, 1);
}

// The spring has no bias to look up, so it does not need A to be in a space.
bool DampedSpringJoint2DSW::setup(real_t p_step) {
    if (!_can_solve(p_step)) {
        return false;
    }
    Body2DSW *A = bodies[0];
    Body2DSW *B = bodies[1];
    arm_a = A->get_transform().basis_xform(local_anchor_a);
    arm_b = B->get_transform().basis_xform(local_anchor_b);

    const Vector2 delta = (B->get_transform().get_origin() + arm_b) - (A->get_transform().get_origin() + arm_a);
    const real_t dist = delta.length();
    spring_axis = dist > 0 ? delta / dist : Vector2();

    // The arms' leverage about the spring's axis; k is then the inverse mass the two bodies show
    // along that axis.
    const real_t ca = arm_a.cross(spring_axis);
    const real_t cb = arm_b.cross(spring_axis);
    const real_t k = A->get_inv_mass() + A->get_inv_inertia() * ca * ca + B->get_inv_mass() +
                     B->get_inv_inertia() * cb * cb;
    axis_mass = k != 0 ? 1.0f / k : 0;

    damped_velocity = 0;
    // The share of the axial velocity to remove in this step. For positive damping and k it stays
    // below 1 however long the step is, so damping cannot reverse the motion. Damping 1.5, step
    // 0.02 and k = 2 give about 0.058.
    damping_factor = 1 - Math::exp(-damping * p_step * k);

    // The spring force acts once per step, here, and not in the passes. With rest length 10,
    // distance 12, stiffness 20 and step 0.02 the impulse is -0.8 along the axis, pulling B
    // towards A.
    const Vector2 j = spring_axis * ((rest_length - dist) * stiffness) * p_step;
    A->apply_impulse(arm_a, -j);
    B->apply_impulse(arm_b, j);
    return true;
}

void DampedSpringJoint2DSW::solve(real_t) {
    Body2DSW *A = bodies[0];
    Body2DSW *B = bodies[1];
    // The velocity is measured against what the pass before aimed at. With a factor of 0.1, a
    // first reading of 10 gives v_damp = -1 and leaves 9 in damped_velocity, so a second pass that
    // reads 9 adds nothing.
    const real_t vrn = (point_velocity(B, arm_b) - point_velocity(A, arm_a)).dot(spring_axis) - damped_velocity;
    const real_t v_damp = -vrn * damping_factor;
    damped_velocity = vrn + v_damp;
    const Vector2 j = spring_axis * v_damp * axis_mass;
    A->apply_impulse(arm_a, -j);
    B->apply_impulse(arm_b, j);
}

// All three values are read in setup, so a change made between steps counts from the next step.
void DampedSpringJoint2DSW::set_param(Physics2DServer::DampedStringParam p_param, real_t p_value) {
    switch (p_param) {
        case Physics2DServer::DAMPED_STRING_REST_LENGTH:
            rest_length = p_value;
            break;
        case Physics2DServer::DAMPED_STRING_STIFFNESS:
            stiffness = p_value;
            break;
        case Physics2DServer::DAMPED_STRING_DAMPING:
            damping = p_value;
            break;
    }
}

real_t DampedSpringJoint2DSW::get_param(Physics2DServer::DampedStringParam p_param) const {
    switch (p_param) {
        case Physics2DServer::DAMPED_STRING_REST_LENGTH:
            return rest_length;
        case Physics2DServer::DAMPED_STRING_STIFFNESS:
            return stiffness;
        case Physics2DServer::DAMPED_STRING_DAMPING:
            return damping;
    }
    ERR_FAIL_V(0);
}
