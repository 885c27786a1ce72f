/*
 * Joins two bodies, or one body and the world, with a Bullet hinge constraint and maps the
 * server's hinge parameters and flags onto it. Both constructors end by handing the constraint to
 * the shared joint base. The settings live in the Bullet constraint and not in this object, so
 * set_param reads the limit values back before it changes one of them.
 */
#include "modules/bullet/hinge_joint_bullet.h"

#include "core/string/ustring.h"
#include "modules/bullet/rigid_body_bullet.h"

HingeJointBullet::HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b,
                                   const btTransform &p_frame_a, const btTransform &p_frame_b) {
    if (p_body_b) {
        hinge = new btHingeConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), p_frame_a, p_frame_b);
    } else {
        // The anchor point in the world is worked out from body A's current transform, so body A
        // must be in place before the joint is made.
        hinge = new btHingeConstraint(*p_body_a->get_bt_body(), p_frame_a);
    }
    attach_constraint(hinge, p_body_a, p_body_b);
}

HingeJointBullet::HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Vector3 &p_pivot_a,
                                   const Vector3 &p_pivot_b, const Vector3 &p_axis_a, const Vector3 &p_axis_b) {
    // Bullet's body transforms carry no scale, so the scale has to go into the pivots themselves:
    // a pivot at (1, 0, 0) on a body scaled by (2, 2, 2) is passed as (2, 0, 0).
    const Vector3 scale_a = p_body_a->get_body_scale();
    if (p_body_b) {
        const Vector3 scale_b = p_body_b->get_body_scale();
        hinge = new btHingeConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), to_bt(p_pivot_a * scale_a),
                                      to_bt(p_pivot_b * scale_b), to_bt(p_axis_a * scale_a),
                                      to_bt(p_axis_b * scale_b));
    } else {
        // With the world as the other side, p_pivot_b and p_axis_b are not used.
        hinge = new btHingeConstraint(*p_body_a->get_bt_body(), to_bt(p_pivot_a * scale_a), to_bt(p_axis_a * scale_a));
    }
    attach_constraint(hinge, p_body_a, p_body_b);
}

void HingeJointBullet::set_param(PhysicsServer::HingeJointParam p_param, float p_value) {
    // setLimit takes all five values at once, so the present ones are fetched first and each limit
    // case swaps in just its own. With limits of -1 and 1, setting the upper one to 2 sends -1 and
    // 2 with the other three unchanged.
    const btScalar low = hinge->getLowerLimit();
    const btScalar high = hinge->getUpperLimit();
    const btScalar softness = hinge->getLimitSoftness();
    const btScalar bias = hinge->getLimitBiasFactor();
    const btScalar relaxation = hinge->getLimitRelaxationFactor();
    switch (p_param) {
        case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
            hinge->setLimit(low, p_value, softness, bias, relaxation);
            break;
        case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
            hinge->setLimit(p_value, high, softness, bias, relaxation);
            break;
        case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
            hinge->setLimit(low, high, softness, p_value, relaxation);
            break;
        case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
            hinge->setLimit(low, high, p_value, bias, relaxation);
            break;
        case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
            hinge->setLimit(low, high, softness, bias, p_value);
            break;
        case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
            // The target velocity and the maximum impulse can be set before the motor is switched
            // on; they have no effect until then.
            hinge->setMotorTargetVelocity(p_value);
            break;
        case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
            hinge->setMaxMotorImpulse(p_value);
            break;
        default: // the bias and values of no parameter
            BULLET_WARN_DEPRECATED("The HingeJoint parameter " + itos(p_param) + " is deprecated.");
            break;
    }
}

float HingeJointBullet::get_param(PhysicsServer::HingeJointParam p_param) const {
    switch (p_param) {
        case PhysicsServer::HINGE_JOINT_BIAS:
            // Reads as 0 without a warning, whereas set_param does warn about this parameter.
            return 0;
        case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
            return hinge->getUpperLimit();
        case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
            return hinge->getLowerLimit();
        case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
            return hinge->getLimitBiasFactor();
        case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
            return hinge->getLimitSoftness();
        case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
            return hinge->getLimitRelaxationFactor();
        case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
            return hinge->getMotorTargetVelocity();
        case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
            return hinge->getMaxMotorImpulse();
        default:
            BULLET_WARN_DEPRECATED("The HingeJoint parameter " + itos(p_param) + " is deprecated.");
            return 0;
    }
}

void HingeJointBullet::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value) {
    switch (p_flag) {
        case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
            // Only false acts here: the hinge gets the full turn from -π to π, which replaces the
            // lower and upper limits it held.
            if (!p_value) {
                hinge->setLimit(-Math_PI, Math_PI); // Bullet's own softness, bias and relaxation
            }
            break;
        case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
            // Switches the motor without touching its target velocity or maximum impulse.
            hinge->enableMotor(p_value);
            break;
        default:
            // An unknown flag is ignored silently, while an unknown parameter gives a warning.
            break;
    }
}

bool HingeJointBullet::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
    switch (p_flag) {
        case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
            return true;
        case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
            return hinge->getEnableAngularMotor();
        default:
            return false;
    }
}
