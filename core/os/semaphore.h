#ifndef VEXEL_SEMAPHORE_H
#define VEXEL_SEMAPHORE_H

// Counting semaphore: a plain mutex, a condition variable and a 64-bit count that starts at 0.
// A failure of the underlying lock or wait call ends the process.

#include <pthread.h>

#include <cstdlib>

#include "core/typedefs.h"

class Semaphore {
    mutable pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    mutable pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    mutable uint64_t count = 0; // posts not yet taken by a wait

    static _FORCE_INLINE_ void _check(int p_result) {
        if (unlikely(p_result != 0)) {
            abort();
        }
    }

public:
    Semaphore() = default;
    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;
    ~Semaphore() {
        pthread_cond_destroy(&condition);
        pthread_mutex_destroy(&mutex);
    }

    // Adds one to the count and wakes one waiter.
    void post() const {
        _check(pthread_mutex_lock(&mutex));
        ++count;
        _check(pthread_cond_signal(&condition));
        _check(pthread_mutex_unlock(&mutex));
    }

    // Blocks until the count is above 0, then takes one.
    void wait() const {
        _check(pthread_mutex_lock(&mutex));
        while (count == 0) {
            _check(pthread_cond_wait(&condition, &mutex));
        }
        --count;
        _check(pthread_mutex_unlock(&mutex));
    }

    // Takes one if the count is above 0; never blocks on the count.
    bool try_wait() const {
        _check(pthread_mutex_lock(&mutex));
        bool taken = count > 0;
        if (taken) {
            --count;
        }
        _check(pthread_mutex_unlock(&mutex));
        return taken;
    }
};

#endif // VEXEL_SEMAPHORE_H
