/*
 * Wraps Bullet's slider constraint, which lets a body slide along and turn about the X axis of the
 * joint frame. The constructor builds the constraint between two bodies, or between one body and
 * the world, and attaches it. After that the parameters live in the Bullet object alone: set_param
 * and get_param translate the engine's enum into its setters and getters and keep no copy here.
 */
#include "modules/bullet/slider_joint_bullet.h"

#include "modules/bullet/rigid_body_bullet.h"

// p_body_a is required, p_body_b may be null. Bullet keeps references to the btRigidBody objects,
// so they must outlive the constraint.
SliderJointBullet::SliderJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b,
                                     const btTransform &p_frame_a, const btTransform &p_frame_b) {
    if (p_body_b) {
        // The final true makes Bullet measure the linear offset in frame A rather than in frame B.
        slider = new btSliderConstraint(*p_body_a->get_bt_body(), *p_body_b->get_bt_body(), p_frame_a, p_frame_b,
                                        true);
    } else {
        // With one body, Bullet supplies a fixed body for the other side and derives its frame
        // from where this body is now. The body must therefore be in place before the joint is
        // made; p_frame_b is not used.
        slider = new btSliderConstraint(*p_body_a->get_bt_body(), p_frame_a, true);
    }
    attach_constraint(slider, p_body_a, p_body_b);
}

// Values go to Bullet unscaled, one at a time, and the two limits are not compared here, so they
// may be set in either order.
void SliderJointBullet::set_param(PhysicsServer::SliderJointParam p_param, float p_value) {
    switch (p_param) {
        // Bullet enforces a range when lower <= upper: 0 and 2 allow two units of travel, equal
        // values lock the axis, and lower 1 with upper -1 leaves it free.
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: slider->setUpperLinLimit(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: slider->setLowerLinLimit(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: slider->setSoftnessLimLin(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: slider->setRestitutionLimLin(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: slider->setDampingLimLin(p_value); break;
        // MOTION maps to Bullet's Dir setters, for movement between the limits, while LIMIT maps
        // to Lim, for movement at a limit.
        case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: slider->setSoftnessDirLin(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: slider->setRestitutionDirLin(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: slider->setDampingDirLin(p_value); break;
        // ORTHOGONAL maps to the Ortho setters, for the directions in which the slider holds the
        // bodies together.
        case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: slider->setSoftnessOrthoLin(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: slider->setRestitutionOrthoLin(p_value); break;
        case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: slider->setDampingOrthoLin(p_value); break;
        // Angles are in radians, and Bullet wraps them into -pi to pi: 3.5 is stored as about
        // -2.78, which can turn an intended range into lower > upper.
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: slider->setUpperAngLimit(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: slider->setLowerAngLimit(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: slider->setSoftnessLimAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: slider->setRestitutionLimAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: slider->setDampingLimAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: slider->setSoftnessDirAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: slider->setRestitutionDirAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: slider->setDampingDirAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: slider->setSoftnessOrthoAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: slider->setRestitutionOrthoAng(p_value); break;
        case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: slider->setDampingOrthoAng(p_value); break;
        default: break;
    }
}

// Reads the live constraint, so a parameter that was not set yields Bullet's own default. Each
// case must name the getter matching the setter in set_param; a new parameter needs a case in
// both.
float SliderJointBullet::get_param(PhysicsServer::SliderJointParam p_param) const {
    switch (p_param) {
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER: return slider->getUpperLinLimit();
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER: return slider->getLowerLinLimit();
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS: return slider->getSoftnessLimLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION: return slider->getRestitutionLimLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING: return slider->getDampingLimLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS: return slider->getSoftnessDirLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION: return slider->getRestitutionDirLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING: return slider->getDampingDirLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS: return slider->getSoftnessOrthoLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION: return slider->getRestitutionOrthoLin();
        case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING: return slider->getDampingOrthoLin();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER: return slider->getUpperAngLimit();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER: return slider->getLowerAngLimit();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS: return slider->getSoftnessLimAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION: return slider->getRestitutionLimAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING: return slider->getDampingLimAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS: return slider->getSoftnessDirAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION: return slider->getRestitutionDirAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING: return slider->getDampingDirAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS: return slider->getSoftnessOrthoAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION: return slider->getRestitutionOrthoAng();
        case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING: return slider->getDampingOrthoAng();
        // An unknown parameter reads as 0, which a caller cannot tell from a stored 0; set_param
        // ignores it.
        default: return 0;
    }
}
