#include "core/os/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/os/semaphore.h"
#include "tests/test_utils/thread_steps.h"

TEST(RWLock, ReadersShareTheLock) {
    RWLock lock;
    Semaphore first_reading, second_done;
    std::thread first([&]() {
        RWLockRead read(lock);
        first_reading.post();
        second_done.wait(); // hold the read lock until the second reader got in
    });
    first_reading.wait();
    std::thread second([&]() {
        RWLockRead read(lock); // would block for ever if readers excluded each other
        second_done.post();
    });
    second.join();
    first.join();
}

TEST(RWLock, WriterExcludesReadersAndWriters) {
    RWLock lock;
    std::atomic<int> locking{0};
    std::atomic<int> entered{0};
    lock.write_lock();
    std::thread reader([&]() {
        locking++;
        RWLockRead read(lock);
        entered++;
    });
    std::thread writer([&]() {
        locking++;
        RWLockWrite write(lock);
        entered++;
    });
    wait_until([&]() { return locking.load() == 2; });
    yield_to_other_threads();
    EXPECT_EQ(entered.load(), 0);
    lock.write_unlock();
    reader.join();
    writer.join();
    EXPECT_EQ(entered.load(), 2);
}

TEST(RWLock, WriteScopeSerialisesUpdates) {
    RWLock lock;
    int64_t value = 0;
    int64_t twin = 0; // equal to value whenever no writer holds the lock
    // Each write passes through a state that readers must never see: the two counters apart.
    auto add = [&]() {
        for (int i = 0; i < 10000; i++) {
            RWLockWrite write(lock);
            value++;
            std::this_thread::yield();
            twin++;
        }
    };
    int torn_reads = 0;
    auto read = [&]() {
        for (int i = 0; i < 10000; i++) {
            RWLockRead r(lock);
            if (value != twin) {
                torn_reads++;
            }
        }
    };
    std::thread a(add), b(add), c(read);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(torn_reads, 0);
    EXPECT_EQ(value, 20000);
    EXPECT_EQ(twin, 20000);
}
