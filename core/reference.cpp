#include "core/reference.h"

bool Reference::init_ref() {
    if (!reference()) {
        return false; // already being deleted
    }
    // The constructor's count belongs to the first holder: give back the one just taken.
    if (refcount_init.get() == 1 && refcount_init.unref()) {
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
