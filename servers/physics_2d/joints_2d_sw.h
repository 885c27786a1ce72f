#ifndef VEXEL_JOINTS_2D_SW_H
#define VEXEL_JOINTS_2D_SW_H

// The joints of the 2D engine: a pin (a point of A held to a point of B, or to a fixed world
// point), a groove (B's anchor kept on a segment fixed to A) and a damped spring. Each enters
// itself into its bodies' constraint maps at creation and leaves them when deleted; the server
// deletes every joint of a body before the body, so a joint's body pointers never dangle.
//
// setup() works out the per-step terms from the bodies' transforms and returns false when there
// is nothing to solve this step (both bodies static or kinematic, a step that is not positive,
// body A in no space for the pin and the groove); solve() runs once per solver iteration.

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Joint2DSW : public Constraint2DSW {
protected:
    Body2DSW *bodies[2] = {nullptr, nullptr}; // A, then B (null for a pin held to the world)

    real_t max_force = 3.40282e+38; // groove only: the impulse limit is max_force * step
    real_t bias = 0;                // 0: body A's space's default constraint bias
    real_t max_bias = 3.40282e+38;  // groove only: limit of the position-correction velocity

    // False when neither body moves under impulses, or the step is not positive: the terms divide
    // by the step.
    bool _can_solve(real_t p_step) const;
    // The bias rule; needs body A in a space when bias is 0.
    real_t _get_bias() const;

    explicit Joint2DSW(int p_body_count) : Constraint2DSW(bodies, p_body_count) {}

public:
    _FORCE_INLINE_ void set_max_force(real_t p_force) { max_force = p_force; }
    _FORCE_INLINE_ real_t get_max_force() const { return max_force; }
    _FORCE_INLINE_ void set_bias(real_t p_bias) { bias = p_bias; }
    _FORCE_INLINE_ real_t get_bias() const { return bias; }
    _FORCE_INLINE_ void set_max_bias(real_t p_bias) { max_bias = p_bias; }
    _FORCE_INLINE_ real_t get_max_bias() const { return max_bias; }

    _FORCE_INLINE_ Body2DSW *get_body_a() const { return bodies[0]; }
    _FORCE_INLINE_ Body2DSW *get_body_b() const { return bodies[1]; }

    virtual Physics2DServer::JointType get_type() const = 0;

    // Leaves both bodies' constraint maps (the same body once when A and B are one body).
    ~Joint2DSW() override;
};

class PinJoint2DSW : public Joint2DSW {
    Transform2D effective_mass; // the inverted 2x2 mass matrix; translation always zero
    Vector2 arm_a, arm_b;
    Vector2 local_anchor_a, local_anchor_b; // without B, local_anchor_b is the world point itself
    Vector2 position_bias;
    Vector2 accumulated_impulse; // warm start of the next step
    real_t pin_softness = 0;

public:
    Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_PIN; }
    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    void set_param(Physics2DServer::PinJointParam p_param, real_t p_value);
    real_t get_param(Physics2DServer::PinJointParam p_param) const;

    // p_pos is a world point; p_body_b may be null.
    PinJoint2DSW(const Vector2 &p_pos, Body2DSW *p_body_a, Body2DSW *p_body_b = nullptr);
};

class GrooveJoint2DSW : public Joint2DSW {
    Vector2 groove_start_local, groove_end_local; // in A's frame; never the same point
    Vector2 local_anchor_b;
    Vector2 accumulated_impulse;
    Vector2 position_bias;
    real_t max_impulse = 0;
    real_t clamp_side = 0; // 1: beyond the start, -1: beyond the end, 0: on the groove
    Vector2 groove_normal;
    Vector2 arm_a, arm_b;
    Vector2 mass_row_x, mass_row_y; // the inverted mass matrix, by rows

    bool _k_tensor(const Vector2 &p_arm_a, const Vector2 &p_arm_b);

public:
    Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_GROOVE; }
    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    // World points; the server refuses a groove whose two points coincide.
    GrooveJoint2DSW(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor,
                    Body2DSW *p_body_a, Body2DSW *p_body_b);
};

class DampedSpringJoint2DSW : public Joint2DSW {
    Vector2 local_anchor_a, local_anchor_b;
    real_t rest_length = 0;
    real_t damping = 1.5;
    real_t stiffness = 20;
    Vector2 arm_a, arm_b;
    Vector2 spring_axis; // (0, 0) while the anchors coincide: no spring force, no damping
    real_t axis_mass = 0;
    real_t damped_velocity = 0;
    real_t damping_factor = 0;

public:
    Physics2DServer::JointType get_type() const override { return Physics2DServer::JOINT_DAMPED_SPRING; }
    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    void set_param(Physics2DServer::DampedStringParam p_param, real_t p_value);
    real_t get_param(Physics2DServer::DampedStringParam p_param) const;

    // World points; the rest length is their distance.
    DampedSpringJoint2DSW(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, Body2DSW *p_body_a,
                          Body2DSW *p_body_b);
};

#endif // VEXEL_JOINTS_2D_SW_H
