#ifndef VEXEL_RW_LOCK_H
#define VEXEL_RW_LOCK_H

// Shared/exclusive lock over a POSIX read-write lock. Any number of readers or one writer hold it
// at a time. It is not re-entrant: a thread that holds it must not take it again. A read lock that
// the system refuses for the moment (too many readers) is retried; any other failure, a reported
// deadlock included, ends the process.

#include <pthread.h>

#include "core/typedefs.h"

class RWLock {
    mutable pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;

public:
    RWLock() = default;
    RWLock(const RWLock &) = delete;
    RWLock &operator=(const RWLock &) = delete;
    ~RWLock() { pthread_rwlock_destroy(&rwlock); }

    void read_lock() const;
    void read_unlock() const;
    void write_lock();
    void write_unlock();
};

// Holds a lock for reading for the scope of the object.
class RWLockRead {
    const RWLock &lock;

public:
    explicit RWLockRead(const RWLock &p_lock) : lock(p_lock) { lock.read_lock(); }
    ~RWLockRead() { lock.read_unlock(); }
    RWLockRead(const RWLockRead &) = delete;
    RWLockRead &operator=(const RWLockRead &) = delete;
};

// Holds a lock for writing for the scope of the object.
class RWLockWrite {
    RWLock &lock;

public:
    explicit RWLockWrite(RWLock &p_lock) : lock(p_lock) { lock.write_lock(); }
    ~RWLockWrite() { lock.write_unlock(); }
    RWLockWrite(const RWLockWrite &) = delete;
    RWLockWrite &operator=(const RWLockWrite &) = delete;
};

#endif // VEXEL_RW_LOCK_H
