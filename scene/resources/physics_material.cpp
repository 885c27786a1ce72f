/*
 * Stores the surface values that bodies read and binds them as script properties. Each setter
 * writes its field first and emits the change last, so a listener that reads the material back
 * already sees the new value.
 */
#include "scene/resources/physics_material.h"

#include "core/object/class_db.h"

void PhysicsMaterial::set_friction(float p_val) {
    // There is no comparison with the old value, so setting an equal friction still announces a
    // change.
    friction = p_val;
    emit_changed();
}

void PhysicsMaterial::set_rough(bool p_val) {
    rough = p_val;
    emit_changed();
}

void PhysicsMaterial::set_bounce(float p_val) {
    bounce = p_val;
    emit_changed();
}

void PhysicsMaterial::set_absorbent(bool p_val) {
    absorbent = p_val;
    emit_changed();
}

void PhysicsMaterial::_bind_methods() {
    ClassDB::bind_method("set_friction", &PhysicsMaterial::set_friction);
    ClassDB::bind_method("get_friction", &PhysicsMaterial::get_friction);
    ClassDB::bind_method("set_rough", &PhysicsMaterial::set_rough);
    ClassDB::bind_method("is_rough", &PhysicsMaterial::is_rough);
    ClassDB::bind_method("set_bounce", &PhysicsMaterial::set_bounce);
    ClassDB::bind_method("get_bounce", &PhysicsMaterial::get_bounce);
    ClassDB::bind_method("set_absorbent", &PhysicsMaterial::set_absorbent);
    ClassDB::bind_method("is_absorbent", &PhysicsMaterial::is_absorbent);

    const StringName material = "PhysicsMaterial";
    // The hinted range starts at 0, which leaves the sign free to carry the flag: a friction of
    // 0.5 with rough set leaves effective_friction as -0.5.
    ClassDB::add_property(material, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01,or_greater"),
                          "set_friction", "get_friction");
    ClassDB::add_property(material, PropertyInfo(Variant::BOOL, "rough"), "set_rough", "is_rough");
    ClassDB::add_property(material, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01,or_greater"),
                          "set_bounce", "get_bounce");
    ClassDB::add_property(material, PropertyInfo(Variant::BOOL, "absorbent"), "set_absorbent", "is_absorbent");
}
