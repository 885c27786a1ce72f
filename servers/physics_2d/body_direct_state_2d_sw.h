/*
 * Forwards each call to one body and keeps no state but the pointer to it, so a read shows the
 * body as it is at that moment. Calls that change a velocity or add a force or impulse wake the
 * body first, which the body's own methods do not do. The contact getters check their index
 * against the body's current contact count, because Body2DSW::get_contact does not. Queries about
 * the space depend on the body being in one.
 */
#ifndef VEXEL_BODY_DIRECT_STATE_2D_SW_H
#define VEXEL_BODY_DIRECT_STATE_2D_SW_H

// The direct state of one 2D body: the view its force-integration callback and scripts get. Reads
// and writes go straight to the body; a contact index out of range is reported and reads as zero.

#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d_server.h"

class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
    VXCLASS(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
    // Used without a null check throughout, so it has to be set before any call.
    Body2DSW *body = nullptr;

    Vector2 get_total_gravity() const override { return body->gravity; }
    float get_total_angular_damp() const override { return body->area_angular_damp; }
    float get_total_linear_damp() const override { return body->area_linear_damp; }
    float get_inverse_mass() const override { return body->get_inv_mass(); }
    float get_inverse_inertia() const override { return body->get_inv_inertia(); }

    void set_linear_velocity(const Vector2 &p_velocity) override {
        // Static and kinematic bodies and those without a space ignore the wakeup, but the
        // velocity is still stored for them.
        body->wakeup();
        body->set_linear_velocity(p_velocity);
    }
    Vector2 get_linear_velocity() const override { return body->get_linear_velocity(); }
    void set_angular_velocity(float p_velocity) override {
        body->wakeup();
        body->set_angular_velocity(p_velocity);
    }
    float get_angular_velocity() const override { return body->get_angular_velocity(); }

    void set_transform(const Transform2D &p_transform) override {
        // Goes through set_state and not straight to the transform, so the body handles the move
        // according to its own rules.
        body->set_state(Physics2DServer::BODY_STATE_TRANSFORM, p_transform);
    }
    Transform2D get_transform() const override { return body->get_transform(); }

    Vector2 get_velocity_at_local_position(const Vector2 &p_position) const override {
        // Adds the turning part, the angular velocity crossed with the arm: at 2 rad/s the point
        // (3, 0) gains (0, 6). No rotation is applied to p_position, so it is an offset from the
        // body's origin in global axes.
        return body->get_linear_velocity() +
               Vector2(-body->get_angular_velocity() * p_position.y, body->get_angular_velocity() * p_position.x);
    }

    void add_central_force(const Vector2 &p_force) override {
        body->wakeup();
        body->add_central_force(p_force);
    }
    void add_force(const Vector2 &p_offset, const Vector2 &p_force) override {
        body->wakeup();
        body->add_force(p_offset, p_force);
    }
    void add_torque(float p_torque) override {
        body->wakeup();
        body->add_torque(p_torque);
    }
    void apply_central_impulse(const Vector2 &p_impulse) override {
        body->wakeup();
        body->apply_central_impulse(p_impulse);
    }
    void apply_impulse(const Vector2 &p_offset, const Vector2 &p_force) override {
        body->wakeup();
        body->apply_impulse(p_offset, p_force);
    }
    void apply_torque_impulse(float p_torque) override {
        body->wakeup();
        body->apply_torque_impulse(p_torque);
    }

    // Goes straight to set_active, so it skips the checks on mode and space that wakeup makes.
    void set_sleep_state(bool p_enable) override { body->set_active(!p_enable); }
    bool is_sleeping() const override { return !body->is_active(); }

    int get_contact_count() const override { return body->get_contact_count(); }

    Vector2 get_contact_local_position(int p_contact_idx) const override {
        // A global position, in spite of the name: the point of the touch that lies on this body.
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
        return body->get_contact(p_contact_idx).local_pos;
    }
    Vector2 get_contact_local_normal(int p_contact_idx) const override {
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
        return body->get_contact(p_contact_idx).local_normal;
    }
    int get_contact_local_shape(int p_contact_idx) const override {
        // A bad index gives -1 here, which cannot be taken for shape 0; the collider's shape
        // getter gives 0 instead.
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), -1);
        return body->get_contact(p_contact_idx).local_shape;
    }
    RID get_contact_collider(int p_contact_idx) const override {
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), RID());
        return body->get_contact(p_contact_idx).collider;
    }
    Vector2 get_contact_collider_position(int p_contact_idx) const override {
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
        return body->get_contact(p_contact_idx).collider_pos;
    }
    ObjectID get_contact_collider_id(int p_contact_idx) const override {
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0);
        return body->get_contact(p_contact_idx).collider_instance_id;
    }
    int get_contact_collider_shape(int p_contact_idx) const override {
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), 0);
        return body->get_contact(p_contact_idx).collider_shape;
    }
    Variant get_contact_collider_shape_metadata(int p_contact_idx) const override;
    Vector2 get_contact_collider_velocity_at_position(int p_contact_idx) const override {
        // The collider's velocity at the touching point, spin included, as it was when the pair
        // was set up; later solving does not update it.
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Vector2());
        return body->get_contact(p_contact_idx).collider_velocity_at_pos;
    }

    Physics2DDirectSpaceState *get_space_state() override;

    float get_step() const override;
};

#endif // VEXEL_BODY_DIRECT_STATE_2D_SW_H
