#ifndef VEXEL_CONSTRAINT_2D_SW_H
#define VEXEL_CONSTRAINT_2D_SW_H

// What a space step solves: body pairs, area pairs and joints. setup runs once per step (false
// leaves the constraint out of that step), then solve runs once per solver iteration.

#include "core/templates/rid.h"

class Body2DSW;

class Constraint2DSW : public RID_Data {
    static inline uint64_t serial_counter = 0; // the physics server's thread only
    uint64_t serial = ++serial_counter; // creation order: sets of constraints walk in it, run after run
    Body2DSW **_body_ptr;
    int _body_count;
    uint64_t island_step = 0;         // the step that last put the constraint in an island
    bool disabled_collisions_between_bodies = true;
    RID self;

protected:
    Constraint2DSW(Body2DSW **p_body_ptr = nullptr, int p_body_count = 0)
        : _body_ptr(p_body_ptr), _body_count(p_body_count) {}

public:
    _FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
    _FORCE_INLINE_ RID get_self() const { return self; }

    _FORCE_INLINE_ uint64_t get_serial() const { return serial; }

    _FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
    _FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }


    _FORCE_INLINE_ Body2DSW **get_body_ptr() const { return _body_ptr; }
    _FORCE_INLINE_ int get_body_count() const { return _body_count; }

    _FORCE_INLINE_ void disable_collisions_between_bodies(bool p_disabled) {
        disabled_collisions_between_bodies = p_disabled;
    }
    _FORCE_INLINE_ bool is_disabled_collisions_between_bodies() const { return disabled_collisions_between_bodies; }

    virtual bool setup(real_t p_step) = 0;
    virtual void solve(real_t p_step) = 0;
    // True for the contact pair of two bodies, which the step may solve over packed arrays.
    virtual bool is_contact_pair() const { return false; }

    ~Constraint2DSW() override {}
};

// Orders constraints by creation, not by address, so islands are built and solved in the same
// order on every run.
struct Constraint2DSWOrder {
    _FORCE_INLINE_ bool operator()(const Constraint2DSW *p_a, const Constraint2DSW *p_b) const {
        return p_a->get_serial() < p_b->get_serial();
    }
};

#endif // VEXEL_CONSTRAINT_2D_SW_H
