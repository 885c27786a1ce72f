#ifndef VEXEL_OBJECT_H
#define VEXEL_OBJECT_H

// Object: the base of every engine class. Objects are made with memnew, which runs the
// post-initialisation step right after the constructor, and destroyed with memdelete, which runs
// the pre-delete step first; a pre-delete handler may cancel the deletion (cancel_free), and the
// object then stays allocated.
//
// Notifications travel through the virtual _notificationv: a class that handles notifications
// overrides it, runs its parent's first for the forward order and last for the reversed order.

#include "core/os/memory.h"
#include "core/typedefs.h"

class Object {
    uint32_t _predelete_ok = 0; // 1 while a deletion is allowed to go ahead; see cancel_free

    friend void postinitialize_handler(Object *p_object);
    friend bool predelete_handler(Object *p_object);

    void _postinitialize();
    // Sends NOTIFICATION_PREDELETE (reversed); true when the deletion may go ahead.
    bool _predelete();

protected:
    // Delivers a notification along the class chain; root class first, or most derived first when
    // p_reversed. Object's own level handles nothing.
    virtual void _notificationv(int p_notification, bool p_reversed) {
        (void)p_notification;
        (void)p_reversed;
    }

public:
    enum {
        NOTIFICATION_POSTINITIALIZE = 0,
        NOTIFICATION_PREDELETE = 1,
    };

    void notification(int p_notification, bool p_reversed = false);

    // Called by a NOTIFICATION_PREDELETE handler to keep the object alive: the deletion under way
    // stops and nothing is destroyed or freed.
    void cancel_free() { _predelete_ok = 0; }

    // The object as a T when it is one (or derives from one), else null; null stays null.
    template <class T> static T *cast_to(Object *p_object) { return dynamic_cast<T *>(p_object); }
    template <class T> static const T *cast_to(const Object *p_object) { return dynamic_cast<const T *>(p_object); }

    Object() {}
    virtual ~Object() {}
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
};

#endif // VEXEL_OBJECT_H
