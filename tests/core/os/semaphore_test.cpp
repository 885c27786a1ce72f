#include "core/os/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/test_utils/thread_steps.h"

TEST(Semaphore, CountsPostsAndTryWaitNeverBlocks) {
    Semaphore sem;
    EXPECT_FALSE(sem.try_wait()); // starts at 0
    sem.post();
    sem.post();
    EXPECT_TRUE(sem.try_wait());
    sem.wait(); // the second post: returns at once
    EXPECT_FALSE(sem.try_wait());
}

TEST(Semaphore, WaitBlocksUntilAPostFromAnotherThread) {
    Semaphore sem;
    std::atomic<bool> waiting{false};
    std::atomic<bool> posted{false};
    std::thread poster([&]() {
        // The main thread is at its wait (or inside it) before anything is posted.
        wait_until([&]() { return waiting.load(); });
        yield_to_other_threads();
        posted = true;
        sem.post();
    });
    waiting = true;
    sem.wait();
    EXPECT_TRUE(posted.load());
    poster.join();
}
