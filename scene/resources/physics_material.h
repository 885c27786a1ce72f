#ifndef VEXEL_PHYSICS_MATERIAL_H
#define VEXEL_PHYSICS_MATERIAL_H

// PhysicsMaterial: how a body's surface answers contact: friction, bounce and the two flags that
// bodies hand to the physics server as the sign of those values (rough friction, absorbent
// bounce). It stores four values and announces every set with "changed"; nothing is clamped (the
// ranges of its properties are editor hints).

#include "core/io/resource.h"
#include "core/object/class_db.h"

class PhysicsMaterial : public Resource {
    VXCLASS(PhysicsMaterial, Resource);

    float friction = 1;
    bool rough = false;
    float bounce = 0;
    bool absorbent = false;

protected:
    static void _bind_methods();

public:
    void set_friction(float p_val);
    float get_friction() const { return friction; }
    void set_rough(bool p_val);
    bool is_rough() const { return rough; }
    void set_bounce(float p_val);
    float get_bounce() const { return bounce; }
    void set_absorbent(bool p_val);
    bool is_absorbent() const { return absorbent; }

    // What bodies send as BODY_PARAM_FRICTION and BODY_PARAM_BOUNCE: the sign bit flipped when
    // rough (absorbent), so a rough friction of 0 is negative zero.
    float effective_friction() const { return rough ? -friction : friction; }
    float effective_bounce() const { return absorbent ? -bounce : bounce; }

    String get_base_extension() const override { return "phymat"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("phymat", "PhysicsMaterial"); }
};

#endif // VEXEL_PHYSICS_MATERIAL_H
