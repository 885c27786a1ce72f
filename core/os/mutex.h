#ifndef VEXEL_MUTEX_H
#define VEXEL_MUTEX_H

// Recursive mutex, statically initialised so it works before any start-up code runs.
// A failure of the underlying lock call ends the process.

#include <pthread.h>

#include "core/typedefs.h"

class Mutex {
    mutable pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

public:
    Mutex() = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    ~Mutex() { pthread_mutex_destroy(&mutex); }

    void lock() const;
    void unlock() const;
    // OK when taken (also again by the owner), ERR_BUSY when another thread holds it.
    [[nodiscard]] Error try_lock() const;
};

// Holds a mutex for the scope of the object.
class MutexLock {
    const Mutex &mutex;

public:
    explicit MutexLock(const Mutex &p_mutex) : mutex(p_mutex) { mutex.lock(); }
    ~MutexLock() { mutex.unlock(); }
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;
};

#endif // VEXEL_MUTEX_H
