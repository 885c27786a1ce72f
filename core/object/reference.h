#ifndef VEXEL_REFERENCE_H
#define VEXEL_REFERENCE_H

#include <cstddef>

// Reference: an Object whose life is decided by counted holders (Ref). The counts are atomic, so
// holders of one object may live on different threads; one holder is not locked.
//
// Ref<T>: the one-pointer holder of a Reference of class T. Taking an object raises its count,
// letting go lowers it, and the holder that lowers it to zero deletes the object (its pre-delete
// handlers may cancel that). A holder never keeps an object whose count could not be raised: such
// an object is already being deleted, and the holder stays empty instead.

#include <functional>

#include "core/error/error_macros.h"
#include "core/object/object.h"
#include "core/os/memory.h"
#include "core/templates/safe_refcount.h"

class Reference : public Object {
    VXCLASS(Reference, Object);

    SafeRefCount refcount;      // holders; the object is deleted when it reaches 0
    SafeRefCount refcount_init; // 1 until the first holder takes the object, then 0

protected:
    static void _bind_methods();

    // Held once a holder has adopted the object and until the last one lets go. A new object that
    // no holder took yet belongs to its creator alone and may be freed.
    bool _is_held() const override { return refcount_init.get() == 0 && refcount.get() > 0; }

public:
    // The first counted reference: raises the count, then gives back the constructor's initial
    // count, so an object held by one holder has a count of 1. False (nothing taken) when the
    // object is already being deleted.
    bool init_ref();
    // Raises the count; false when it had already reached 0.
    bool reference();
    // Lowers the count; true when it reached 0 and the object is to be deleted.
    bool unreference();
    int get_reference_count() const { return (int)refcount.get(); }
    // Whether a holder has adopted the object: a new one that none took yet would be freed by the
    // first holder that lets it go.
    bool is_held() const { return _is_held(); }

    Reference();
    ~Reference() override { _reference_counted = false; } // a plain Object again, as a dynamic cast would see it
};

template <class T> class Ref {
    template <class T_Other> friend class Ref;

    T *reference = nullptr;

    // Takes a newly made object as its first holder; used on empty holders only.
    void ref_pointer(T *p_ref) {
        ERR_FAIL_COND(!p_ref);
        if (p_ref->init_ref()) {
            reference = p_ref;
        }
    }

    // Holds p_object in place of the current object. The new reference is taken before the old
    // one is released, so a source that lives inside the released object stays valid.
    void _hold(T *p_object) {
        if (p_object == reference) {
            return;
        }
        const bool taken = p_object && p_object->reference();
        unref();
        reference = taken ? p_object : nullptr;
    }

public:
    _FORCE_INLINE_ bool operator==(const T *p_ptr) const { return reference == p_ptr; }
    _FORCE_INLINE_ bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
    _FORCE_INLINE_ bool operator==(const Ref<T> &p_r) const { return reference == p_r.reference; }
    _FORCE_INLINE_ bool operator!=(const Ref<T> &p_r) const { return reference != p_r.reference; }
    // By address, for ordered containers of holders.
    _FORCE_INLINE_ bool operator<(const Ref<T> &p_r) const { return std::less<const T *>()(reference, p_r.reference); }

    _FORCE_INLINE_ T *operator->() const { return reference; }
    _FORCE_INLINE_ T &operator*() const { return *reference; }
    _FORCE_INLINE_ T *ptr() const { return reference; }

    bool is_valid() const { return reference != nullptr; }
    bool is_null() const { return reference == nullptr; }

    void operator=(const Ref &p_from) { _hold(p_from.reference); }

    // Holds the source's object if it is a T; otherwise becomes empty.
    template <class T_Other> void operator=(const Ref<T_Other> &p_from) {
        _hold(p_from.reference ? Object::cast_to<T>(p_from.reference) : nullptr);
    }

    // Releases the object (deleting it at the last reference) and leaves the holder empty. The
    // holder still points at the object while its pre-delete handlers run.
    void unref() {
        if (reference && reference->unreference()) {
            memdelete(reference);
        }
        reference = nullptr;
    }

    // Makes a new T and holds it, releasing the object held before.
    void instance() {
        Ref fresh;
        T *object = memnew(T);
        if (object && object->init_ref()) { // a failed allocation was reported by the allocator
            fresh.reference = object;
        }
        *this = fresh;
    }

    Ref() {}
    // The empty reference, so that a function giving a Ref can fail with `nullptr` as others do.
    Ref(std::nullptr_t) {}
    Ref(const Ref &p_from) { _hold(p_from.reference); }
    // A move hands the count over; the source becomes empty.
    Ref(Ref &&p_from) noexcept : reference(p_from.reference) { p_from.reference = nullptr; }
    void operator=(Ref &&p_from) noexcept {
        if (this != &p_from) {
            T *taken = p_from.reference; // taken first: the source may live inside the released object
            p_from.reference = nullptr;
            unref();
            reference = taken;
        }
    }
    // Holds the source's object if it is a T; otherwise stays empty.
    template <class T_Other> Ref(const Ref<T_Other> &p_from) {
        _hold(p_from.reference ? Object::cast_to<T>(p_from.reference) : nullptr);
    }
    // Takes a newly made object (memnew) as its first holder, or an already held one as one more
    // holder; a null pointer is reported. Explicit: a fresh object passed where a `const Ref<T> &`
    // is expected would otherwise be adopted by a temporary and deleted when the call returns.
    explicit Ref(T *p_reference) { ref_pointer(p_reference); }
    // Holds the Variant's object if it is a T; otherwise stays empty.
    explicit Ref(const Variant &p_variant) {
        Object *object = p_variant;
        _hold(object ? Object::cast_to<T>(object) : nullptr);
    }
    ~Ref() { unref(); }

    // The named form of adopting a newly made object: `auto r = Ref<T>::adopt(memnew(T));`.
    static Ref adopt(T *p_new) { return Ref(p_new); }
};

// A reference that does not keep its object alive: it remembers the instance id and finds the
// object again on every get_ref, so a freed object reads as nil.
class WeakRef : public Reference {
    VXCLASS(WeakRef, Reference);

    ObjectID ref = 0; // 0: none

protected:
    static void _bind_methods();

public:
    // Nil when no object was set or it was freed; a Reference comes back counted (kept alive while
    // the Variant lives), a plain object as a pointer.
    Variant get_ref() const;
    void set_obj(Object *p_object) { ref = p_object ? p_object->get_instance_id() : 0; }
    void set_ref(const Ref<Reference> &p_reference) {
        ref = p_reference.is_valid() ? p_reference->get_instance_id() : 0;
    }

    WeakRef() {}
};

#endif // VEXEL_REFERENCE_H
