#ifndef VEXEL_OBJECT_LIVENESS_H
#define VEXEL_OBJECT_LIVENESS_H

// Whether p_object is still the live object whose id p_id was taken before a call that can run
// script code (a signal, a script virtual): a freed object's id no longer resolves, and another
// object that took the same address has another id. p_object itself is never touched.

#include "core/object/object.h"

inline bool is_alive(const Object *p_object, ObjectID p_id) {
    return ObjectDB::get_instance(p_id) == p_object;
}

// A pointer to an object that others may free (a control inside a widget, which a script can
// reach and free on its own), kept with the object's id. Every look resolves the id again: once
// the object is gone the pointer reads as null, and the freed object is never touched.
template <class T>
class CheckedPtr {
    T *object = nullptr;
    const Object *base = nullptr; // the same object as an Object, taken while T is complete
    ObjectID id = 0;

public:
    CheckedPtr() = default;
    CheckedPtr(T *p_object) : object(p_object), base(p_object), id(p_object ? p_object->get_instance_id() : 0) {}

    // Needs no complete T: headers that only declare T can answer getters with it.
    T *get() const { return object && is_alive(base, id) ? object : nullptr; }
    // Null once the object is gone: test first (or take get() once) where it may be.
    T *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
};

#endif // VEXEL_OBJECT_LIVENESS_H
