#ifndef VEXEL_AREA_BULLET_H
#define VEXEL_AREA_BULLET_H

// An area of the Bullet server. It keeps its shapes, filters and parameters; overlap detection
// and gravity overrides are not simulated yet, so it is never put into the Bullet world.

#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/space_bullet.h"

class AreaBullet : public CollisionObjectBullet {
    PhysicsServer::AreaSpaceOverrideMode override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
    Variant params[PhysicsServer::AREA_PARAM_PRIORITY + 1];
    bool monitorable = true;

public:
    AreaBullet() :
            CollisionObjectBullet(TYPE_AREA) {
        params[PhysicsServer::AREA_PARAM_GRAVITY] = 9.8f;
        params[PhysicsServer::AREA_PARAM_GRAVITY_VECTOR] = Vector3(0, -1, 0);
        params[PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT] = false;
        params[PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE] = 0.0f;
        params[PhysicsServer::AREA_PARAM_GRAVITY_POINT_ATTENUATION] = 1.0f;
        params[PhysicsServer::AREA_PARAM_LINEAR_DAMP] = 0.1f;
        params[PhysicsServer::AREA_PARAM_ANGULAR_DAMP] = 1.0f;
        params[PhysicsServer::AREA_PARAM_PRIORITY] = 0;
    }

    ~AreaBullet() override { set_space(nullptr); }

    void set_space(SpaceBullet *p_space) override {
        if (space == p_space) {
            return;
        }
        if (space) {
            space->remove_area(this);
        }
        space = p_space;
        if (space) {
            space->add_area(this);
        }
    }

    void set_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) { override_mode = p_mode; }
    PhysicsServer::AreaSpaceOverrideMode get_override_mode() const { return override_mode; }
    void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
        ERR_FAIL_INDEX((int)p_param, PhysicsServer::AREA_PARAM_PRIORITY + 1);
        params[p_param] = p_value;
    }
    Variant get_param(PhysicsServer::AreaParameter p_param) const {
        ERR_FAIL_INDEX_V((int)p_param, PhysicsServer::AREA_PARAM_PRIORITY + 1, Variant());
        return params[p_param];
    }
    void set_monitorable(bool p_monitorable) { monitorable = p_monitorable; }
};

#endif // VEXEL_AREA_BULLET_H
