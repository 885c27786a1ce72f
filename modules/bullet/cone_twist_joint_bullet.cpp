/*
 * Wraps a Bullet cone twist constraint and turns the physics server's parameters into calls on it.
 * The constructor builds the constraint and hands it to the shared joint base; set_param and
 * get_param then work on that same object. No parameter is kept here, so get_param returns what
 * Bullet holds at that moment.
 */
#include "modules/bullet/cone_twist_joint_bullet.h"

#include "core/string/ustring.h"
#include "modules/bullet/rigid_body_bullet.h"

ConeTwistJointBullet::ConeTwistJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b,
                                           const btTransform &p_frame_a, const btTransform &p_frame_b) {
    // Only body B may be null: body A is dereferenced on both paths. The one-body constructor ties
    // body A to a fixed body of Bullet's own.
    if (p_body_b) {
        cone = new btConeTwistConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), p_frame_a, p_frame_b);
    } else {
        cone = new btConeTwistConstraint(*p_body_a->get_bt_body(), p_frame_a);
    }
    attach_constraint(cone, p_body_a, p_body_b);
}

void ConeTwistJointBullet::set_param(PhysicsServer::ConeTwistJointParam p_param, float p_value) {
    // Bullet's limit indices: 3 is the twist span, 4 and 5 the two swing spans.
    switch (p_param) {
        case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
            // Both swing spans get the same value, which makes the cone round: 0.8 limits the
            // swing to 0.8 radians about either swing axis.
            cone->setLimit(4, p_value);
            cone->setLimit(5, p_value);
            break;
        case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
            cone->setLimit(3, p_value);
            break;
        case PhysicsServer::CONE_TWIST_JOINT_BIAS:
            // This overload writes all the limit values at once, so the other five are read back
            // and passed unchanged. Left out, the last three would fall back to Bullet's defaults.
            cone->setLimit(cone->getSwingSpan1(), cone->getSwingSpan2(), cone->getTwistSpan(),
                           cone->getLimitSoftness(), p_value, cone->getRelaxationFactor());
            break;
        case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
            cone->setLimit(cone->getSwingSpan1(), cone->getSwingSpan2(), cone->getTwistSpan(), p_value,
                           cone->getBiasFactor(), cone->getRelaxationFactor());
            break;
        case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
            cone->setLimit(cone->getSwingSpan1(), cone->getSwingSpan2(), cone->getTwistSpan(),
                           cone->getLimitSoftness(), cone->getBiasFactor(), p_value);
            break;
        default:
            BULLET_WARN_DEPRECATED("The parameter " + itos(p_param) + " is deprecated.");
            break;
    }
}

float ConeTwistJointBullet::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
    switch (p_param) {
        case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
            // One span answers for both, since set_param writes them together.
            return cone->getSwingSpan1();
        case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
            return cone->getTwistSpan();
        case PhysicsServer::CONE_TWIST_JOINT_BIAS:
            return cone->getBiasFactor();
        case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
            return cone->getLimitSoftness();
        case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
            return cone->getRelaxationFactor();
        default:
            BULLET_WARN_DEPRECATED("The parameter " + itos(p_param) + " is deprecated.");
            return 0;
    }
}
