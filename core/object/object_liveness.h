#ifndef VEXEL_OBJECT_LIVENESS_H
#define VEXEL_OBJECT_LIVENESS_H

// Whether p_object is still the live object whose id p_id was taken before a call that can run
// script code (a signal, a script virtual): a freed object's id no longer resolves, and another
// object that took the same address has another id. p_object itself is never touched.

#include "core/object/object.h"

inline bool is_alive(const Object *p_object, ObjectID p_id) {
    return ObjectDB::get_instance(p_id) == p_object;
}

#endif // VEXEL_OBJECT_LIVENESS_H
