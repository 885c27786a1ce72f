#ifndef VEXEL_OBJECT_HOLD_H
#define VEXEL_OBJECT_HOLD_H

// ObjectHold: the engine runs code on behalf of an object (a notification, a call by name or on
// every level, a property read or write, a signal's delivery, an input dispatch, a flushed
// deferred call) under a hold of it, for the scope of the hold.
//
// A free of a held object (memdelete, a script's free(), the last Ref let go) does at once what
// others can observe: the predelete step (a Node leaves its parent and the tree, and its children
// go), then the script instance goes, Variants see a dead object, every connection from and to it
// goes, and it leaves ObjectDB, so every lookup by id fails. Its destructors and the release of its
// memory wait for the end of the outermost hold of it, so that the code still running on it reads
// a consistent object, never freed memory. The objects its predelete step frees (its children) wait
// with it, since that code may still reach them through its members. Code that must stop for a
// freed object still checks it again by id (ObjectDB::get_instance): the hold only keeps the memory.
//
// Holds live on the stack and are kept per thread, in a list linked through the holds themselves:
// taking and ending one touches neither the object nor any shared memory, so a hold costs a few
// stores, objects may be held on several threads at once, and a const object may be held. A free
// waits only for the holds of the thread that frees: freeing an object while another thread runs
// code on it is a race that no hold mends.

#include "core/object/object.h"
#include "core/typedefs.h"

class ObjectHold {
    struct Deferred; // the objects waiting for this hold; see object.cpp

    const Object *object; // may be null: such a hold holds nothing
    ObjectHold *outer;    // the hold taken before this one on this thread; null for the first
    Deferred *deferred = nullptr; // null until a free waits for this hold's end

    // This thread's most recent hold still in force; null while none is.
    static inline thread_local ObjectHold *innermost = nullptr;
    // While the predelete step of a freed held object runs: the hold its frees wait for.
    static inline thread_local ObjectHold *deferring = nullptr;

    // The hold a free of p_object waits for: the outermost hold of it on this thread, or the one a
    // predelete step under way defers to when that is further out. Null when the free runs at once.
    static ObjectHold *_for_free(const Object *p_object);
    // Makes p_object wait for the end of this hold; false (reported) when there was no memory.
    bool _defer(Object *p_object);
    // Destroys and releases the waiting objects, in the order they were freed.
    void _end_deferred();

    friend class Object;

public:
    explicit ObjectHold(const Object *p_object) : object(p_object), outer(innermost) { innermost = this; }
    ~ObjectHold() {
        innermost = outer;
        if (unlikely(deferred != nullptr)) {
            _end_deferred();
        }
    }
    ObjectHold(const ObjectHold &) = delete;
    ObjectHold &operator=(const ObjectHold &) = delete;

    // Whether a hold of this thread holds p_object now.
    static bool is_held(const Object *p_object);
};

#endif // VEXEL_OBJECT_HOLD_H
