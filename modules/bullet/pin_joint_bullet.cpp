/*
 * Creates Bullet's point-to-point constraint and hands it to attach_constraint, which owns it from
 * then on. The p2p pointer is a second, typed view of the same object, so the parameters below are
 * read from and written to the live constraint, with no copy kept here.
 */
#include "modules/bullet/pin_joint_bullet.h"

#include "core/string/ustring.h"
#include "modules/bullet/rigid_body_bullet.h"

PinJointBullet::PinJointBullet(RigidBodyBullet *p_body_a, const Vector3 &p_pivot_a, RigidBodyBullet *p_body_b,
                               const Vector3 &p_pivot_b) {
    if (p_body_b) {
        p2p = new btPoint2PointConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(),
                                          to_bt(p_pivot_a * p_body_a->get_body_scale()),
                                          to_bt(p_pivot_b * p_body_b->get_body_scale()));
    } else {
        // With one body, Bullet takes the pivot's world position at this moment as the fixed
        // anchor, so the body must already be in place.
        p2p = new btPoint2PointConstraint(*p_body_a->get_bt_body(), to_bt(p_pivot_a));
    }
    // This only registers the joint with its bodies; it has no effect until add_to_space puts the
    // constraint into a world.
    attach_constraint(p2p, p_body_a, p_body_b);
}

void PinJointBullet::set_param(PhysicsServer::PinJointParam p_param, float p_value) {
    switch (p_param) {
        case PhysicsServer::PIN_JOINT_BIAS:
            p2p->m_setting.m_tau = p_value;
            break;
        case PhysicsServer::PIN_JOINT_DAMPING:
            p2p->m_setting.m_damping = p_value;
            break;
        case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
            p2p->m_setting.m_impulseClamp = p_value;
            break;
        default:
            break; // nothing else to set, and nothing to say
    }
}

float PinJointBullet::get_param(PhysicsServer::PinJointParam p_param) const {
    switch (p_param) {
        case PhysicsServer::PIN_JOINT_BIAS:
            return p2p->m_setting.m_tau;
        case PhysicsServer::PIN_JOINT_DAMPING:
            return p2p->m_setting.m_damping;
        case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
            return p2p->m_setting.m_impulseClamp;
        default:
            BULLET_WARN_DEPRECATED("The parameter " + itos(p_param) + " is deprecated.");
            return 0;
    }
}
