#ifndef VEXEL_CONSTRAINT_SW_H
#define VEXEL_CONSTRAINT_SW_H

// The base of everything the step solves between bodies: body pairs, area pairs and joints. A
// constraint names its bodies and is linked into islands by the step. Joints are named by an RID
// (self); pairs are not and leave it empty.

#include "core/templates/rid.h"
#include "core/typedefs.h"

class BodySW;

class ConstraintSW : public RID_Data {
    BodySW **_body_ptr;
    int _body_count;
    uint64_t island_step = 0;            // the step that last put it in an island
    ConstraintSW *island_next = nullptr; // next constraint of the same island
    int priority = 1;                    // as set; see get_solve_passes
    uint64_t serial = 0;                 // creation order: the solve order, the same on every run
    uint32_t link_slots[2] = {0, 0};     // per body index: the slot of its link in that body's constraint list
    bool disabled_collisions_between_bodies = true;
    RID self;

protected:
    ConstraintSW(BodySW **p_body_ptr = nullptr, int p_body_count = 0)
        : _body_ptr(p_body_ptr), _body_count(p_body_count) {}

public:
    // Most solver passes a constraint may ask for each iteration.
    static constexpr int MAX_PRIORITY = 16;

    _FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
    _FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
    _FORCE_INLINE_ void set_island_next(ConstraintSW *p_next) { island_next = p_next; }
    _FORCE_INLINE_ ConstraintSW *get_island_next() const { return island_next; }

    _FORCE_INLINE_ BodySW **get_body_ptr() const { return _body_ptr; }
    _FORCE_INLINE_ int get_body_count() const { return _body_count; }

    // Kept up to date by the bodies (BodySW::add_constraint, remove_constraint).
    _FORCE_INLINE_ uint32_t get_link_slot(int p_body_index) const { return link_slots[p_body_index]; }
    _FORCE_INLINE_ void set_link_slot(int p_body_index, uint32_t p_slot) { link_slots[p_body_index] = p_slot; }

    void set_serial(uint64_t p_serial) { serial = p_serial; }
    uint64_t get_serial() const { return serial; }

    void set_self(const RID &p_self) { self = p_self; }
    RID get_self() const { return self; }

    // Stored as given (scripts read it back); the passes it buys are bounded so a stray value
    // cannot stall the step.
    void set_priority(int p_priority) { priority = p_priority; }
    int get_priority() const { return priority; }
    int get_solve_passes() const { return CLAMP(priority, 1, MAX_PRIORITY); }

    void disable_collisions_between_bodies(bool p_disabled) { disabled_collisions_between_bodies = p_disabled; }
    bool is_disabled_collisions_between_bodies() const { return disabled_collisions_between_bodies; }

    // A contact pair joins its bodies' islands only in a step whose setup finds them touching;
    // any other constraint (a joint) joins them always.
    virtual bool is_contact_pair() const { return false; }

    // False when there is nothing to solve this step (then solve is not called).
    virtual bool setup(float p_step) = 0;
    virtual void solve(float p_step) = 0;

    ~ConstraintSW() override {}
};

#endif // VEXEL_CONSTRAINT_SW_H
