#include "core/object/reference.h"

#include "core/object/script_language.h"

bool Reference::init_ref() {
    if (!reference()) {
        return false; // already being deleted
    }
    // The constructor's count belongs to the first holder: give back the one just taken. Only the
    // holder that turns the flag from 1 to 0 does (a plain test then decrement lets two first
    // holders on two threads take the flag below zero, and the object never counts as held again).
    uint32_t fresh = 1;
    if (refcount_init.count.compare_exchange_strong(fresh, 0, std::memory_order_acq_rel)) {
        unreference();
    }
    return true;
}

// The script side hears of the count reaching 2 from below and of it falling to 1 or 0: the points
// at which a script holding the only other reference may let the object go or keep it.
bool Reference::reference() {
    const uint32_t count = refcount.refval();
    if (count == 0) {
        return false;
    }
    if (count != 2) {
        return true;
    }
    if (ScriptInstance *instance = get_script_instance()) {
        instance->refcount_incremented();
    }
    if (!ScriptRegistry::are_languages_finished()) {
        for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
            if (has_script_instance_binding(i)) {
                ScriptRegistry::get_language(i)->instance_binding_refcount_incremented(this);
            }
        }
    }
    return true;
}

bool Reference::unreference() {
    const uint32_t count = refcount.unrefval();
    bool die = count == 0;
    if (count > 1) {
        return die;
    }
    // Every party is asked, also after one has kept the object.
    if (ScriptInstance *instance = get_script_instance()) {
        die = instance->refcount_decremented() && die;
    }
    if (!ScriptRegistry::are_languages_finished()) {
        for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
            if (has_script_instance_binding(i)) {
                die = ScriptRegistry::get_language(i)->instance_binding_refcount_decremented(this) && die;
            }
        }
    }
    return die;
}

Reference::Reference() {
    _reference_counted = true;
    refcount.init();
    refcount_init.init();
}

void Reference::_bind_methods() {
    ClassDB::bind_method("init_ref", &Reference::init_ref);
    ClassDB::bind_method("reference", &Reference::reference);
    ClassDB::bind_method("unreference", &Reference::unreference);
}

Variant WeakRef::get_ref() const {
    if (ref == 0) {
        return Variant();
    }
    Object *object = ObjectDB::get_instance(ref);
    if (!object) {
        return Variant();
    }
    // A Reference is held the way a Ref holds it: one whose count can no longer be raised (it is
    // being deleted) gives an empty object value.
    return Variant(object);
}

void WeakRef::_bind_methods() {
    ClassDB::bind_method("get_ref", &WeakRef::get_ref);
}
