/*
 * Drives a Bullet spring constraint with six axes, numbered 0 to 2 for linear motion and 3 to 5
 * for rotation, from per-axis parameters and flags. Limits take a detour: set_param stores them in
 * this object and then calls set_flag with the flag's present state, and set_flag passes them on
 * to Bullet. Spring and motor values go straight into the constraint's fields and take effect once
 * the matching flag switches the spring or motor on. Reads follow the same split, with limits and
 * flags coming from this object and the rest from Bullet.
 */
#include "modules/bullet/generic_6dof_joint_bullet.h"

#include "core/string/ustring.h"
#include "modules/bullet/rigid_body_bullet.h"

Generic6DOFJointBullet::Generic6DOFJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b,
                                               const btTransform &p_frame_a, const btTransform &p_frame_b) {
    // Body A's Bullet body is dereferenced on both paths, so it must exist before the joint is
    // made.
    if (p_body_b) {
        sixdof = new btGeneric6DofSpring2Constraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), p_frame_a,
                                                    p_frame_b);
    } else {
        sixdof = new btGeneric6DofSpring2Constraint(*p_body_a->get_bt_body(), p_frame_a);
    }
    attach_constraint(sixdof, p_body_a, p_body_b);
}

void Generic6DOFJointBullet::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param,
                                       float p_value) {
    // Has to come before the motors are fetched, because getRotationalLimitMotor indexes an array
    // of three with p_axis.
    ERR_FAIL_INDEX(p_axis, 3);
    btTranslationalLimitMotor2 *linear = sixdof->getTranslationalLimitMotor();
    btRotationalLimitMotor2 *angular = sixdof->getRotationalLimitMotor(p_axis);
    switch (p_param) {
        case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT:
            lower_limits[0][p_axis] = p_value;
            // Sending the flag its own state again pushes the new limit to Bullet when the limit
            // is on and leaves the axis free when it is off. With the flag off, a lower limit of
            // -2 is just stored and Bullet gets 0 and -1; once set_flag turns the limit on, Bullet
            // receives -2 together with the stored upper limit.
            set_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
                     flags[p_axis][PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT]);
            break;
        case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT:
            upper_limits[0][p_axis] = p_value;
            set_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
                     flags[p_axis][PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT]);
            break;
        case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY:
            // The linear motor object covers all three axes, so its fields are vectors indexed by
            // p_axis. The angular one fetched above already belongs to this axis, so its fields
            // are plain numbers.
            linear->m_targetVelocity[p_axis] = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT:
            linear->m_maxMotorForce[p_axis] = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_STIFFNESS:
            linear->m_springStiffness[p_axis] = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_DAMPING:
            linear->m_springDamping[p_axis] = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_EQUILIBRIUM_POINT:
            linear->m_equilibriumPoint[p_axis] = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT:
            // Stored as given. The angle is wrapped in set_flag on its way to Bullet, so the two
            // values can differ by full turns.
            lower_limits[1][p_axis] = p_value;
            set_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
                     flags[p_axis][PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT]);
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT:
            upper_limits[1][p_axis] = p_value;
            set_flag(p_axis, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
                     flags[p_axis][PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT]);
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION:
            // Governs the rebound when the rotation reaches a limit, so it plays no part while the
            // axis is free.
            angular->m_bounce = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP:
            angular->m_stopERP = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY:
            angular->m_targetVelocity = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT:
            angular->m_maxMotorForce = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_STIFFNESS:
            angular->m_springStiffness = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_DAMPING:
            angular->m_springDamping = p_value;
            break;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_EQUILIBRIUM_POINT:
            angular->m_equilibriumPoint = p_value;
            break;
        default: // softness, damping, force limit and values of no parameter
            BULLET_WARN_DEPRECATED("The parameter " + itos(p_param) + " is deprecated.");
            break;
    }
}

float Generic6DOFJointBullet::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
    // A bad axis reads as 0, just as a deprecated parameter does, so a caller can't tell either
    // from a real 0 by the result.
    ERR_FAIL_INDEX_V(p_axis, 3, 0);
    const btTranslationalLimitMotor2 *linear = sixdof->getTranslationalLimitMotor();
    const btRotationalLimitMotor2 *angular = sixdof->getRotationalLimitMotor(p_axis);
    switch (p_param) {
        case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT:
            // Taken from this object because Bullet's copy may not be what the caller set: it is 0
            // and -1 while the limit is off, and a wrapped angle for rotations.
            return lower_limits[0][p_axis];
        case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT:
            return upper_limits[0][p_axis];
        case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY:
            return linear->m_targetVelocity[p_axis];
        case PhysicsServer::G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT:
            return linear->m_maxMotorForce[p_axis];
        case PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_STIFFNESS:
            return linear->m_springStiffness[p_axis];
        case PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_DAMPING:
            return linear->m_springDamping[p_axis];
        case PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_EQUILIBRIUM_POINT:
            return linear->m_equilibriumPoint[p_axis];
        case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT:
            return lower_limits[1][p_axis];
        case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT:
            return upper_limits[1][p_axis];
        case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION:
            return angular->m_bounce;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP:
            return angular->m_stopERP;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY:
            return angular->m_targetVelocity;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT:
            return angular->m_maxMotorForce;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_STIFFNESS:
            return angular->m_springStiffness;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_DAMPING:
            return angular->m_springDamping;
        case PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_EQUILIBRIUM_POINT:
            return angular->m_equilibriumPoint;
        default:
            BULLET_WARN_DEPRECATED("The parameter " + itos(p_param) + " is deprecated.");
            return 0;
    }
}

void Generic6DOFJointBullet::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value) {
    ERR_FAIL_INDEX(p_axis, 3);
    // Keeps p_flag inside the six-entry row it indexes below. The check relies on the linear motor
    // flag having the highest value, so a flag added after it needs a wider array and a new bound
    // both here and in get_flag.
    if (p_flag < 0 || p_flag > PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR) {
        BULLET_WARN_DEPRECATED("The flag " + itos(p_flag) + " is deprecated.");
        return;
    }
    // Recorded for every accepted flag, since set_param looks up the limit flags here when a limit
    // changes later.
    flags[p_axis][p_flag] = p_value;
    switch (p_flag) {
        case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
            // Bullet reads a lower limit above the upper one as a free axis.
            if (p_value) {
                // Equal limits lock the axis and a lower one below the upper leaves that much
                // travel: -1 and 2 let it move three units in all.
                sixdof->setLimit(p_axis, lower_limits[0][p_axis], upper_limits[0][p_axis]);
            } else {
                // The stored limits stay untouched, so turning the flag on again brings them back.
                sixdof->setLimit(p_axis, 0, -1);
            }
            break;
        case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
            if (p_value) {
                // Rotations follow the three linear axes, so p_axis 1 is Bullet's axis 4. Angles
                // are wrapped into the range from -π to π: 3π/2 is sent as -π/2, while get_param
                // goes on returning 3π/2.
                sixdof->setLimit(p_axis + 3, btNormalizeAngle(lower_limits[1][p_axis]),
                                 btNormalizeAngle(upper_limits[1][p_axis]));
            } else {
                sixdof->setLimit(p_axis + 3, 0, -1);
            }
            break;
        case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_SPRING:
            sixdof->enableSpring(p_axis + 3, p_value);
            break;
        case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_SPRING:
            sixdof->enableSpring(p_axis, p_value);
            break;
        case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
            // This flag means the angular motor, although its name doesn't say so; the linear
            // motor has its own flag below.
            sixdof->enableMotor(p_axis + 3, p_value);
            break;
        case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR:
            sixdof->enableMotor(p_axis, p_value);
            break;
    }
}

bool Generic6DOFJointBullet::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
    ERR_FAIL_INDEX_V(p_axis, 3, false);
    // Unlike set_flag, this answers an unknown flag with false and gives no warning.
    if (p_flag < 0 || p_flag > PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR) {
        return false;
    }
    return flags[p_axis][p_flag];
}
