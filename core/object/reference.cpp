#include "core/object/reference.h"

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

bool Reference::reference() {
    return refcount.ref();
}

bool Reference::unreference() {
    return refcount.unref();
}

Reference::Reference() {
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
