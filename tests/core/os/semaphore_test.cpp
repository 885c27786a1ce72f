#include "core/os/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    std::atomic<bool> posted{false};
    std::thread poster([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        posted = true;
        sem.post();
    });
    sem.wait();
    EXPECT_TRUE(posted.load());
    poster.join();
}
