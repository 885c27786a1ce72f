#include "core/os/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/test_utils/thread_steps.h"

namespace {

// try_lock from another thread: the only way to see whether a recursive mutex is still held.
Error try_lock_elsewhere(const Mutex &p_mutex) {
    Error result = FAILED;
    std::thread other([&]() {
        result = p_mutex.try_lock();
        if (result == OK) {
            p_mutex.unlock();
        }
    });
    other.join();
    return result;
}

} // namespace

TEST(Mutex, IsRecursiveAndReleasedAfterAsManyUnlocksAsLocks) {
    Mutex mutex;
    mutex.lock();
    EXPECT_EQ(mutex.try_lock(), OK); // the owner may take it again
    EXPECT_EQ(try_lock_elsewhere(mutex), ERR_BUSY);
    mutex.unlock();
    EXPECT_EQ(try_lock_elsewhere(mutex), ERR_BUSY); // still held once
    mutex.unlock();
    EXPECT_EQ(try_lock_elsewhere(mutex), OK);
}

TEST(Mutex, LockGuardSerialisesWriters) {
    Mutex mutex;
    int64_t counter = 0;
    auto add = [&]() {
        for (int i = 0; i < 20000; i++) {
            MutexLock lock(mutex);
            counter++;
        }
    };
    std::thread a(add), b(add), c(add);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    EXPECT_EQ(try_lock_elsewhere(mutex), OK); // every guard released it
}

TEST(GlobalLock, IsRecursiveAndSharedByAllThreads) {
    global_lock();
    global_lock(); // a print inside a registration takes it again
    global_unlock();

    std::atomic<bool> other_locking{false};
    std::atomic<bool> other_entered{false};
    std::thread other([&]() {
        other_locking = true;
        GLOBAL_LOCK_FUNCTION
        other_entered = true;
    });
    // Still held once here: the other thread cannot get inside, however many turns it has.
    wait_until([&]() { return other_locking.load(); });
    yield_to_other_threads();
    EXPECT_FALSE(other_entered.load());
    global_unlock();
    other.join();
    EXPECT_TRUE(other_entered);
}
