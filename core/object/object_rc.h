#ifndef VEXEL_OBJECT_RC_H
#define VEXEL_OBJECT_RC_H

// ObjectRC: the record through which Variants refer to a plain (not reference-counted) Object.
//
// The first Variant that refers to an object makes the record (users = 2: the object's own share
// and that Variant's) and publishes it in the object's reference record pointer; every further
// Variant holding it adds one user. The object's destructor clears `object` and drops its own
// share; whoever brings `users` to 0 frees the record (memdelete). So the record outlives the
// object: a Variant holding it reads a null object (a dead object) instead of freed memory, and
// `instance_id` stays readable.
//
// The object keeps the reference record pointer (Object::_rc, made under a compare-and-swap by
// Object::_use_rc): null until a Variant first refers to the object, OBJECT_RC_CREATING (the
// address value 1, never dereferenced) while one thread makes the record, then the record's
// address. An object must not be destroyed while another thread is still making its record.

#include <atomic>

#include "core/typedefs.h"

class Object;

struct ObjectRC {
    std::atomic<Object *> object; // null once the object died
    std::atomic<uint32_t> users;  // one share for the live object, one per Variant holding the record
    uint64_t instance_id;         // the object's instance id when the record was made; kept after death

    // Drops one share; true when it was the last one and the caller must free the record.
    _ALWAYS_INLINE_ bool decrement() { return users.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    _ALWAYS_INLINE_ void increment() { users.fetch_add(1, std::memory_order_acq_rel); }

    // The object, or null when it died.
    _ALWAYS_INLINE_ Object *get_ptr() const { return object.load(std::memory_order_acquire); }

    ObjectRC(Object *p_object, uint64_t p_instance_id) : object(p_object), users(2), instance_id(p_instance_id) {}
    ObjectRC(const ObjectRC &) = delete;
    ObjectRC &operator=(const ObjectRC &) = delete;
};

// Marker stored in an object's reference record pointer while a Variant makes the record.
#define OBJECT_RC_CREATING (reinterpret_cast<ObjectRC *>(uintptr_t(1)))

#endif // VEXEL_OBJECT_RC_H
