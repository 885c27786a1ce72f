#include "core/os/rw_lock.h"

#include <cerrno>
#include <cstdlib>

void RWLock::read_lock() const {
    int err;
    // EAGAIN: the reader count is at its limit for the moment; another reader will leave.
    while ((err = pthread_rwlock_rdlock(&rwlock)) == EAGAIN) {
    }
    if (unlikely(err != 0)) {
        abort();
    }
}

void RWLock::read_unlock() const {
    if (unlikely(pthread_rwlock_unlock(&rwlock) != 0)) {
        abort();
    }
}

void RWLock::write_lock() {
    if (unlikely(pthread_rwlock_wrlock(&rwlock) != 0)) {
        abort();
    }
}

void RWLock::write_unlock() {
    if (unlikely(pthread_rwlock_unlock(&rwlock) != 0)) {
        abort();
    }
}
