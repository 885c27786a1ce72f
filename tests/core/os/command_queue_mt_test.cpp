#include "core/os/command_queue_mt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Counts its live copies, so a test sees whether the queue destroys the arguments it holds.
struct Tracked {
    static int live;
    int value = 0;
    explicit Tracked(int p_value) : value(p_value) { live++; }
    Tracked(const Tracked &p_other) : value(p_other.value) { live++; }
    Tracked(Tracked &&p_other) noexcept : value(p_other.value) { live++; }
    ~Tracked() { live--; }
};
int Tracked::live = 0;

struct Target {
    std::vector<int> seen;
    std::atomic<bool> stop{false};

    void record(int p_value) { seen.push_back(p_value); }
    void record_tracked(Tracked p_value) { seen.push_back(p_value.value); }
    void finish() { stop = true; }
    int doubled(int p_value) { return p_value * 2; }
    uint32_t summed(int p_a, int p_b, int p_c, int p_d, int p_e, int p_f, int p_g, const String &p_h) {
        return (uint32_t)(p_a + p_b + p_c + p_d + p_e + p_f + p_g + p_h.length());
    }
};

TEST(CommandQueueMT, AsynchronousPushesRunInOrderAcrossManyWraps) {
    CommandQueueMT queue(false, 1); // the smallest ring: about 20 of these commands fit
    Target target;
    std::vector<int> expected;
    int next = 0;
    // Batches of different sizes make the writers wrap at many different positions.
    for (int batch = 1; batch <= 40; batch++) {
        for (int i = 0; i < batch % 17 + 1; i++) {
            queue.push(&target, &Target::record, next);
            expected.push_back(next++);
        }
        queue.flush_all();
    }
    EXPECT_GT(next * 48, 10 * 1024); // the ring went round several times
    EXPECT_EQ(target.seen, expected);
    EXPECT_FALSE(queue.flush_one()); // nothing left
}

TEST(CommandQueueMT, PendingCommandsReleaseTheirArgumentsWithoutRunning) {
    Target target;
    {
        CommandQueueMT queue(false, 1);
        queue.push(&target, &Target::record_tracked, Tracked(1));
        queue.push(&target, &Target::record_tracked, Tracked(2));
        EXPECT_TRUE(queue.flush_one());
        EXPECT_EQ(Tracked::live, 1); // the second command's copy
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(target.seen, std::vector<int>({1}));
}

TEST(CommandQueueMT, ManyThreadsWaitForResultsThroughASmallRing) {
    // Twelve callers share eight sync semaphores and a 1 KiB ring: some sleep for a semaphore, the
    // writers wrap and wait for the server thread to release slots.
    CommandQueueMT queue(true, 1);
    Target target;
    std::thread server([&]() {
        while (!target.stop) {
            queue.wait_and_flush_one();
        }
        queue.flush_all();
    });

    constexpr int CALLERS = 12;
    constexpr int CALLS = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < CALLERS; c++) {
        callers.emplace_back([&, c]() {
            for (int i = 0; i < CALLS; i++) {
                int result = -1;
                queue.push_call_with_result(&target, &Target::doubled, &result, c * 1000 + i);
                if (result != (c * 1000 + i) * 2) {
                    wrong++;
                }
            }
            uint32_t sum = 0;
            queue.push_call_with_result(&target, &Target::summed, &sum, 1, 2, 3, 4, 5, 6, 7, String("abc"));
            if (sum != 31) {
                wrong++;
            }
        });
    }
    for (std::thread &t : callers) {
        t.join();
    }
    queue.push_and_sync(&target, &Target::finish);
    server.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(target.stop);
}

TEST(CommandQueueMT, WaitingNeedsTheServerThreadsSemaphore) {
    CommandQueueMT queue(false, 1);
    ReportCounter reports;
    queue.wait_and_flush_one();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!sync\" is true.");
}

TEST(CommandQueueMT, SizeComesInKibibytesWithAFloor) {
    EXPECT_EQ(CommandQueueMT(false, 0).get_size(), 1024u);
    EXPECT_EQ(CommandQueueMT(false, 4).get_size(), 4096u);
}

} // namespace
