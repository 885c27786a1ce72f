#ifndef VEXEL_AREA_BULLET_H
#define VEXEL_AREA_BULLET_H

// An area of the Bullet server: a ghost object without contact response, so Bullet keeps the
// objects whose bounds meet it. After each step the space tests those pairs exactly and the area
// keeps one record per overlapping shape pair; at the start of the next step it reports what
// entered and left to its monitors. Bodies inside read its gravity and damping.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include "core/string/string_name.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/space_bullet.h"

class AreaBullet : public CollisionObjectBullet {
public:
    enum OverlapState {
        OVERLAP_STALE,   // not yet confirmed in the current pass
        OVERLAP_INSIDE,  // known and reported
        OVERLAP_ENTERED, // new, not yet reported
        OVERLAP_EXITED,  // ended, not yet reported
    };
    struct Overlap {
        CollisionObjectBullet *other = nullptr;
        OverlapState state = OVERLAP_ENTERED;
        int other_shape = 0;
        int own_shape = 0;
    };

private:
    btGhostObject *ghost = nullptr;
    Vector<Overlap> overlaps;
    PhysicsServer::AreaSpaceOverrideMode override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
    Variant params[PhysicsServer::AREA_PARAM_PRIORITY + 1];
    bool monitorable = true;
    bool events_pending = false;
    struct Monitor {
        ObjectID id = 0;
        StringName method;
    };
    Monitor monitors[2]; // 0: areas, 1: bodies

    void send_monitor_event(const Overlap &p_overlap, PhysicsServer::AreaBodyStatus p_status);
    int count_records_of(const CollisionObjectBullet *p_object) const;

public:
    AreaBullet();
    ~AreaBullet() override;

    void set_space(SpaceBullet *p_space) override;

    void set_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode) { override_mode = p_mode; }
    PhysicsServer::AreaSpaceOverrideMode get_override_mode() const { return override_mode; }
    void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
    Variant get_param(PhysicsServer::AreaParameter p_param) const;
    int get_priority() const { return params[PhysicsServer::AREA_PARAM_PRIORITY]; }
    float get_linear_damp() const { return params[PhysicsServer::AREA_PARAM_LINEAR_DAMP]; }
    float get_angular_damp() const { return params[PhysicsServer::AREA_PARAM_ANGULAR_DAMP]; }
    Vector3 compute_gravity(const Vector3 &p_position) const;

    void set_monitorable(bool p_monitorable) { monitorable = p_monitorable; }
    bool is_monitorable() const { return monitorable; }
    // p_index 0 receives the areas, 1 the bodies; an area with neither keeps no records.
    void set_monitor_callback(int p_index, Object *p_receiver, const StringName &p_method);
    bool is_monitoring() const { return monitors[0].id != 0 || monitors[1].id != 0; }

    // The overlap pass of the space.
    void mark_overlaps_stale();
    void record_overlap(CollisionObjectBullet *p_other, int p_other_shape, int p_own_shape);
    void expire_stale_overlaps();
    // Reports what the last pass found. Stops as soon as a monitor takes the area out of the
    // walk (p_still_walked says whether it is still there).
    template <typename F>
    void dispatch_events(F p_still_walked);
    void release_all_overlaps();
    // The object is going away: its records go without any monitor call.
    void drop_object_overlaps(CollisionObjectBullet *p_object);
    const Vector<Overlap> &get_overlaps() const { return overlaps; }
};

template <typename F>
void AreaBullet::dispatch_events(F p_still_walked) {
    if (!events_pending) {
        return;
    }
    events_pending = false;
    for (int i = overlaps.size() - 1; i >= 0; i--) {
        if (i >= overlaps.size()) {
            continue; // a monitor dropped records meanwhile
        }
        const Overlap o = overlaps[i];
        // The object hears of it before the monitor runs, which may free the object.
        if (o.state == OVERLAP_ENTERED) {
            overlaps.write[i].state = OVERLAP_INSIDE;
            if (count_records_of(o.other) == 1) {
                o.other->on_enter_area(this);
            }
            send_monitor_event(o, PhysicsServer::AREA_BODY_ADDED);
        } else if (o.state == OVERLAP_EXITED) {
            overlaps.remove(i);
            if (count_records_of(o.other) == 0) {
                o.other->on_exit_area(this);
            }
            send_monitor_event(o, PhysicsServer::AREA_BODY_REMOVED);
        } else {
            continue;
        }
        if (!p_still_walked()) {
            return;
        }
    }
}

#endif // VEXEL_AREA_BULLET_H
