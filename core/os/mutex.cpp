#include "core/os/mutex.h"

#include <cstdlib>

void Mutex::lock() const {
    if (unlikely(pthread_mutex_lock(&mutex) != 0)) {
        abort();
    }
}

void Mutex::unlock() const {
    if (unlikely(pthread_mutex_unlock(&mutex) != 0)) {
        abort();
    }
}

Error Mutex::try_lock() const {
    return pthread_mutex_trylock(&mutex) == 0 ? OK : ERR_BUSY;
}

// The engine-wide lock: handler lists, class registration and other global tables share it.
// A plain pthread object so it is ready before any constructor runs.
static pthread_mutex_t global_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void global_lock() {
    if (unlikely(pthread_mutex_lock(&global_mutex) != 0)) {
        abort();
    }
}

void global_unlock() {
    if (unlikely(pthread_mutex_unlock(&global_mutex) != 0)) {
        abort();
    }
}
