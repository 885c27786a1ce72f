#ifndef VEXEL_PHYSICS_JOINT_H
#define VEXEL_PHYSICS_JOINT_H

// The 3D joint nodes: each ties the PhysicsBody nodes its two paths name through a joint of the 3D
// physics server. The server joint is built after the node enters the tree, built again when a
// path or the collision-exclusion switch changes, and freed when the node or one of its bodies
// leaves the tree. Its frames are taken from the node's global transform at the moment it is
// built; moving the node later does not move the joint. Missing, wrong or identical bodies build
// nothing, silently. Every setting lives in the node (angles in radians, shown in degrees) and is
// sent to each new server joint in index order, then forwarded while one exists.

#include "scene/3d/spatial.h"
#include "servers/physics_server.h"

class PhysicsBody;

class Joint : public Spatial {
    VXCLASS(Joint, Spatial);

    RID body_a_rid; // set only while `joint_rid` is; empty when the joint was built without body A
    RID body_b_rid; // set only while `joint_rid` is
    RID joint_rid;  // empty while no server joint exists

    NodePath node_a_path;
    NodePath node_b_path;
    int solver_priority = 1;
    bool exclude_from_collision = true;
    String warning; // reset by every update; nothing sets it to a non-empty text

    void _update_joint(bool p_only_free = false);
    void _disconnect_body_signals();

protected:
    void _body_exit_tree();
    void _notification(int p_what);
    // The new server joint of the subclass's kind with all its settings sent, or the empty RID.
    // p_body_a is never null; p_body_b may be.
    virtual RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) = 0;
    static void _bind_methods();

    // Frame of the joint in p_body's space (in world space without a body), basis orthonormalised.
    Transform _body_frame(const PhysicsBody *p_body) const;

public:
    void set_node_a(const NodePath &p_node_a);
    NodePath get_node_a() const { return node_a_path; }
    void set_node_b(const NodePath &p_node_b);
    NodePath get_node_b() const { return node_b_path; }
    // Any integer is taken; the editor offers 1 to 8.
    void set_solver_priority(int p_priority);
    int get_solver_priority() const { return solver_priority; }
    void set_exclude_nodes_from_collision(bool p_enable);
    bool get_exclude_nodes_from_collision() const { return exclude_from_collision; }

    String get_configuration_warning() const override;

    RID get_joint() const { return joint_rid; } // empty while no server joint exists

    Joint();
};

// Joins the bodies at the node's global origin, expressed in each body's space when it is built.
class PinJoint : public Joint {
    VXCLASS(PinJoint, Joint);

public:
    enum Param : int {
        PARAM_BIAS = PhysicsServer::PIN_JOINT_BIAS,
        PARAM_DAMPING = PhysicsServer::PIN_JOINT_DAMPING,
        PARAM_IMPULSE_CLAMP = PhysicsServer::PIN_JOINT_IMPULSE_CLAMP,
    };

private:
    float params[3];

protected:
    RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
    static void _bind_methods();

public:
    void set_param(Param p_param, float p_value);
    float get_param(Param p_param) const;

    PinJoint();
};

// The hinge turns about the Z axis of the node's frame.
class HingeJoint : public Joint {
    VXCLASS(HingeJoint, Joint);

public:
    enum Param : int {
        PARAM_BIAS = PhysicsServer::HINGE_JOINT_BIAS,
        PARAM_LIMIT_UPPER = PhysicsServer::HINGE_JOINT_LIMIT_UPPER,
        PARAM_LIMIT_LOWER = PhysicsServer::HINGE_JOINT_LIMIT_LOWER,
        PARAM_LIMIT_BIAS = PhysicsServer::HINGE_JOINT_LIMIT_BIAS,
        PARAM_LIMIT_SOFTNESS = PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS,
        PARAM_LIMIT_RELAXATION = PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION,
        PARAM_MOTOR_TARGET_VELOCITY = PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY,
        PARAM_MOTOR_MAX_IMPULSE = PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE,
        PARAM_MAX = 8,
    };
    enum Flag : int {
        FLAG_USE_LIMIT = PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT,
        FLAG_ENABLE_MOTOR = PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR,
        FLAG_MAX = 2,
    };

private:
    float params[PARAM_MAX];
    bool flags[FLAG_MAX];

    void _set_limit(Param p_param, float p_degrees);

protected:
    RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
    static void _bind_methods();

    void _set_upper_limit(float p_degrees) { _set_limit(PARAM_LIMIT_UPPER, p_degrees); }
    float _get_upper_limit() const;
    void _set_lower_limit(float p_degrees) { _set_limit(PARAM_LIMIT_LOWER, p_degrees); }
    float _get_lower_limit() const;

public:
    void set_param(Param p_param, float p_value);
    float get_param(Param p_param) const; // the limit angles in radians
    void set_flag(Flag p_flag, bool p_enabled);
    bool get_flag(Flag p_flag) const;

    HingeJoint();
};

class SliderJoint : public Joint {
    VXCLASS(SliderJoint, Joint);

public:
    enum Param : int {
        PARAM_LINEAR_LIMIT_UPPER = PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER,
        PARAM_LINEAR_LIMIT_LOWER,
        PARAM_LINEAR_LIMIT_SOFTNESS,
        PARAM_LINEAR_LIMIT_RESTITUTION,
        PARAM_LINEAR_LIMIT_DAMPING,
        PARAM_LINEAR_MOTION_SOFTNESS,
        PARAM_LINEAR_MOTION_RESTITUTION,
        PARAM_LINEAR_MOTION_DAMPING,
        PARAM_LINEAR_ORTHOGONAL_SOFTNESS,
        PARAM_LINEAR_ORTHOGONAL_RESTITUTION,
        PARAM_LINEAR_ORTHOGONAL_DAMPING,
        PARAM_ANGULAR_LIMIT_UPPER,
        PARAM_ANGULAR_LIMIT_LOWER,
        PARAM_ANGULAR_LIMIT_SOFTNESS,
        PARAM_ANGULAR_LIMIT_RESTITUTION,
        PARAM_ANGULAR_LIMIT_DAMPING,
        PARAM_ANGULAR_MOTION_SOFTNESS,
        PARAM_ANGULAR_MOTION_RESTITUTION,
        PARAM_ANGULAR_MOTION_DAMPING,
        PARAM_ANGULAR_ORTHOGONAL_SOFTNESS,
        PARAM_ANGULAR_ORTHOGONAL_RESTITUTION,
        PARAM_ANGULAR_ORTHOGONAL_DAMPING,
        PARAM_MAX,
    };

private:
    float params[PARAM_MAX];

    void _set_limit(Param p_param, float p_degrees);

protected:
    RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
    static void _bind_methods();

    void _set_upper_limit_angular(float p_degrees) { _set_limit(PARAM_ANGULAR_LIMIT_UPPER, p_degrees); }
    float _get_upper_limit_angular() const;
    void _set_lower_limit_angular(float p_degrees) { _set_limit(PARAM_ANGULAR_LIMIT_LOWER, p_degrees); }
    float _get_lower_limit_angular() const;

public:
    void set_param(Param p_param, float p_value);
    float get_param(Param p_param) const; // the limit angles in radians

    SliderJoint();
};

class ConeTwistJoint : public Joint {
    VXCLASS(ConeTwistJoint, Joint);

public:
    enum Param : int {
        PARAM_SWING_SPAN = PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN,
        PARAM_TWIST_SPAN = PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN,
        PARAM_BIAS = PhysicsServer::CONE_TWIST_JOINT_BIAS,
        PARAM_SOFTNESS = PhysicsServer::CONE_TWIST_JOINT_SOFTNESS,
        PARAM_RELAXATION = PhysicsServer::CONE_TWIST_JOINT_RELAXATION,
        PARAM_MAX = 5,
    };

private:
    float params[PARAM_MAX];

    void _set_span(Param p_param, float p_degrees);

protected:
    RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
    static void _bind_methods();

    void _set_swing_span(float p_degrees) { _set_span(PARAM_SWING_SPAN, p_degrees); }
    float _get_swing_span() const;
    void _set_twist_span(float p_degrees) { _set_span(PARAM_TWIST_SPAN, p_degrees); }
    float _get_twist_span() const;

public:
    void set_param(Param p_param, float p_value);
    float get_param(Param p_param) const; // the spans in radians

    ConeTwistJoint();
};

// Limits, springs and motors along and about each axis of the node's frame.
class Generic6DOFJoint : public Joint {
    VXCLASS(Generic6DOFJoint, Joint);

public:
    enum Param : int {
        PARAM_LINEAR_LOWER_LIMIT = PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT,
        PARAM_LINEAR_UPPER_LIMIT,
        PARAM_LINEAR_LIMIT_SOFTNESS,
        PARAM_LINEAR_RESTITUTION,
        PARAM_LINEAR_DAMPING,
        PARAM_LINEAR_MOTOR_TARGET_VELOCITY,
        PARAM_LINEAR_MOTOR_FORCE_LIMIT,
        PARAM_LINEAR_SPRING_STIFFNESS,
        PARAM_LINEAR_SPRING_DAMPING,
        PARAM_LINEAR_SPRING_EQUILIBRIUM_POINT,
        PARAM_ANGULAR_LOWER_LIMIT,
        PARAM_ANGULAR_UPPER_LIMIT,
        PARAM_ANGULAR_LIMIT_SOFTNESS,
        PARAM_ANGULAR_DAMPING,
        PARAM_ANGULAR_RESTITUTION,
        PARAM_ANGULAR_FORCE_LIMIT,
        PARAM_ANGULAR_ERP,
        PARAM_ANGULAR_MOTOR_TARGET_VELOCITY,
        PARAM_ANGULAR_MOTOR_FORCE_LIMIT,
        PARAM_ANGULAR_SPRING_STIFFNESS,
        PARAM_ANGULAR_SPRING_DAMPING,
        PARAM_ANGULAR_SPRING_EQUILIBRIUM_POINT,
        PARAM_MAX,
    };
    enum Flag : int {
        FLAG_ENABLE_LINEAR_LIMIT = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
        FLAG_ENABLE_ANGULAR_LIMIT = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
        FLAG_ENABLE_ANGULAR_SPRING = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_SPRING,
        FLAG_ENABLE_LINEAR_SPRING = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_SPRING,
        FLAG_ENABLE_MOTOR = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR,
        FLAG_ENABLE_LINEAR_MOTOR = PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR,
        FLAG_MAX = 6,
    };

private:
    struct AxisSettings {
        float params[PARAM_MAX];
        bool flags[FLAG_MAX];
    };
    AxisSettings axes[3]; // indexed by Vector3::Axis

    // Store and forward; the callers have checked the index.
    void _store_param(Vector3::Axis p_axis, Param p_param, float p_value);
    void _store_flag(Vector3::Axis p_axis, Flag p_flag, bool p_value);

protected:
    RID _configure_joint(PhysicsBody *p_body_a, PhysicsBody *p_body_b) override;
    static void _bind_methods();

    void _set_angular_hi_limit_x(float p_degrees);
    float _get_angular_hi_limit_x() const;
    void _set_angular_lo_limit_x(float p_degrees);
    float _get_angular_lo_limit_x() const;
    void _set_angular_hi_limit_y(float p_degrees);
    float _get_angular_hi_limit_y() const;
    void _set_angular_lo_limit_y(float p_degrees);
    float _get_angular_lo_limit_y() const;
    void _set_angular_hi_limit_z(float p_degrees);
    float _get_angular_hi_limit_z() const;
    void _set_angular_lo_limit_z(float p_degrees);
    float _get_angular_lo_limit_z() const;

public:
    void set_param_x(Param p_param, float p_value);
    float get_param_x(Param p_param) const;
    void set_param_y(Param p_param, float p_value);
    float get_param_y(Param p_param) const;
    void set_param_z(Param p_param, float p_value);
    float get_param_z(Param p_param) const;

    void set_flag_x(Flag p_flag, bool p_value);
    bool get_flag_x(Flag p_flag) const;
    void set_flag_y(Flag p_flag, bool p_value);
    bool get_flag_y(Flag p_flag) const;
    void set_flag_z(Flag p_flag, bool p_value);
    bool get_flag_z(Flag p_flag) const;

    Generic6DOFJoint();
};

VARIANT_ENUM_CAST(PinJoint::Param);
VARIANT_ENUM_CAST(HingeJoint::Param);
VARIANT_ENUM_CAST(HingeJoint::Flag);
VARIANT_ENUM_CAST(SliderJoint::Param);
VARIANT_ENUM_CAST(ConeTwistJoint::Param);
VARIANT_ENUM_CAST(Generic6DOFJoint::Param);
VARIANT_ENUM_CAST(Generic6DOFJoint::Flag);

#endif // VEXEL_PHYSICS_JOINT_H
