#include "core/os/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tests/test_utils/report_counter.h"

TEST(Memory, PaddedBlockRecordsItsSizeInTheHeader) {
    uint64_t live = Memory::get_alloc_count();
    uint64_t usage = Memory::get_mem_usage();
    void *p = Memory::alloc_static_padded(40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*Memory::get_padded_header(p), 40u);
    EXPECT_EQ(Memory::get_alloc_count(), live + 1);
    EXPECT_EQ(Memory::get_mem_usage(), usage + 40);
    EXPECT_GE(Memory::get_mem_max_usage(), usage + 40);

    p = Memory::realloc_static_padded(p, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*Memory::get_padded_header(p), 100u);
    EXPECT_EQ(Memory::get_mem_usage(), usage + 100);

    Memory::free_static_padded(p);
    EXPECT_EQ(Memory::get_alloc_count(), live);
    EXPECT_EQ(Memory::get_mem_usage(), usage);
}

TEST(Memory, PaddedReallocToZeroFreesTheBlock) {
    uint64_t live = Memory::get_alloc_count();
    void *p = Memory::alloc_static_padded(8);
    EXPECT_EQ(Memory::realloc_static_padded(p, 0), nullptr);
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST(Memory, PaddedReallocKeepsTheCountsAndAFailedOneKeepsTheOldBlock) {
    void *p = Memory::alloc_static_padded(24);
    ASSERT_NE(p, nullptr);
    uint32_t *counts = (uint32_t *)((uint8_t *)p - 8); // the arrays' reference and element counts
    counts[0] = 1;
    counts[1] = 5;
    p = Memory::realloc_static_padded(p, 4096);
    ASSERT_NE(p, nullptr);
    counts = (uint32_t *)((uint8_t *)p - 8);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 5u);

    ReportCounter reports;
    testing::internal::CaptureStderr();
    void *failed = Memory::realloc_static_padded(p, SIZE_MAX / 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "realloc_static_padded");
    EXPECT_EQ(*Memory::get_padded_header(p), 4096u);
    EXPECT_EQ(counts[1], 5u);
    Memory::free_static_padded(p);
}

TEST(Memory, FreeingNullIsReportedAndChangesNothing) {
    ReportCounter reports;
    uint64_t live = Memory::get_alloc_count();
    testing::internal::CaptureStderr();
    Memory::free_static(nullptr);
    Memory::free_static_padded(nullptr);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(reports.count(), 2);
    for (const Report &r : reports.reports()) {
        EXPECT_EQ(r.error, "Condition \"p_ptr == nullptr\" is true.");
    }
    EXPECT_EQ(reports.reports()[0].function, "free_static");
    EXPECT_EQ(reports.reports()[1].function, "free_static_padded");
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST(Memory, FailedAllocationReportsAndReturnsNull) {
    ReportCounter reports;
    testing::internal::CaptureStderr();
    void *p = Memory::alloc_static(SIZE_MAX / 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!mem\" is true. Returned: nullptr");
    EXPECT_EQ(reports.last().function, "alloc_static");
}

namespace {
struct Counted {
    static int constructed;
    static int destroyed;
    int value = 7;
    Counted() { constructed++; }
    ~Counted() { destroyed++; }
};
int Counted::constructed = 0;
int Counted::destroyed = 0;
} // namespace

TEST(Memory, ArraysKeepTheirCountAndRunConstructors) {
    Counted::constructed = Counted::destroyed = 0;
    Counted *arr = memnew_arr(Counted, 5);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(memarr_len(arr), 5u);
    EXPECT_EQ(*Memory::get_padded_header(arr), 5 * sizeof(Counted));
    EXPECT_EQ(Counted::constructed, 5);
    EXPECT_EQ(arr[4].value, 7);
    memdelete_arr(arr);
    EXPECT_EQ(Counted::destroyed, 5);

    // The fixed table of 8 pointers: a 64-byte data area with the count 8 beside it.
    void **table = memnew_arr(void *, 8);
    EXPECT_EQ(Memory::get_padded_header(table)[0], 64u);
    EXPECT_EQ(Memory::get_padded_header(table)[1], 8u);
    memdelete_arr(table);
}

TEST(Memory, EmptyArrayIsNullWithoutReport) {
    ReportCounter reports;
    uint64_t live = Memory::get_alloc_count();
    EXPECT_EQ(memnew_arr(int, 0), nullptr);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

TEST(Memory, MemnewAndMemdeletePairUp) {
    Counted::constructed = Counted::destroyed = 0;
    uint64_t live = Memory::get_alloc_count();
    Counted *c = memnew(Counted);
    EXPECT_EQ(Memory::get_alloc_count(), live + 1);
    memdelete(c);
    EXPECT_EQ(Counted::constructed, 1);
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(Memory::get_alloc_count(), live);
}

#if defined(__GLIBC__)
// A tree of small blocks freed as a whole leaves its pages with the process for the next one
// (glibc's default handed them back to the system, to be faulted in again).
TEST(Memory, FreedSmallBlocksStayWithTheHeap) {
    const char *tunables = getenv("GLIBC_TUNABLES");
    if (tunables && strstr(tunables, "glibc.malloc.")) {
        GTEST_SKIP() << "the allocator's settings come from GLIBC_TUNABLES";
    }
    std::vector<void *> blocks;
    // 80 MiB in blocks of 4 KiB: more than glibc would ever keep by itself (its threshold rises
    // with freed large blocks, to 64 MiB at most).
    for (int i = 0; i < 20 * 1024; i++) {
        blocks.push_back(Memory::alloc_static(4096));
        ASSERT_NE(blocks.back(), nullptr);
    }
    const size_t heap_at_peak = mallinfo2().arena;
    while (!blocks.empty()) {
        Memory::free_static(blocks.back());
        blocks.pop_back();
    }
    EXPECT_EQ(mallinfo2().arena, heap_at_peak);
}

// A block of tens of MiB (an array of a million values) comes from the heap, whose pages the next
// such block reuses, instead of a mapping of its own that is faulted in again each time.
TEST(Memory, BlocksOfTensOfMebibytesComeFromTheHeap) {
    const char *tunables = getenv("GLIBC_TUNABLES");
    if (tunables && strstr(tunables, "glibc.malloc.")) {
        GTEST_SKIP() << "the allocator's settings come from GLIBC_TUNABLES";
    }
    const size_t mapped = mallinfo2().hblkhd;
    void *block = Memory::alloc_static(40 * 1024 * 1024);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char *>(block)[0] = 1;
    EXPECT_EQ(mallinfo2().hblkhd, mapped);
    Memory::free_static(block);
}
#endif

// The counters are shared by every thread: eight threads allocating, growing and freeing at once
// leave them exactly where they were, and the peak never falls below what was live.
TEST(Memory, CountersStayExactUnderEightThreads) {
    const uint64_t live = Memory::get_alloc_count();
    const uint64_t usage = Memory::get_mem_usage();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([t]() {
            for (int i = 0; i < 2000; i++) {
                const size_t bytes = 16 + (size_t)((i * 31 + t * 7) % 512);
                void *padded = Memory::alloc_static_padded(bytes);
                void *plain = Memory::alloc_static(bytes);
                padded = Memory::realloc_static_padded(padded, bytes * 2);
                plain = Memory::realloc_static(plain, bytes * 2);
                Memory::free_static_padded(padded);
                Memory::free_static(plain);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(Memory::get_alloc_count(), live);
    EXPECT_EQ(Memory::get_mem_usage(), usage);
    EXPECT_GE(Memory::get_mem_max_usage(), usage + 32);
}

namespace {
// Frees its block when its thread ends, after the thread's counters were folded: it is made
// before the thread's first allocation, so it is destroyed after what that allocation set up.
struct FreedAtThreadEnd {
    void *block = nullptr;
    ~FreedAtThreadEnd() {
        if (block) {
            Memory::free_static(block);
        }
    }
};
thread_local FreedAtThreadEnd freed_at_thread_end;
} // namespace

// Each thread counts its own blocks; the total must follow a block across threads, keep the blocks
// of a thread that has ended, and count what a thread frees during its own end.
TEST(Memory, CountFollowsBlocksAcrossThreadsAndThreadEnds) {
    const uint64_t live = Memory::get_alloc_count();
    std::vector<void *> blocks;
    std::thread maker([&blocks]() {
        for (int i = 0; i < 100; i++) {
            blocks.push_back(Memory::alloc_static(16));
            blocks.push_back(Memory::alloc_static_padded(16));
        }
    });
    maker.join();
    EXPECT_EQ(Memory::get_alloc_count(), live + 200); // the maker has ended; its blocks live on

    std::thread freer([&blocks]() {
        for (size_t i = 0; i < blocks.size(); i += 2) {
            Memory::free_static(blocks[i]);
            Memory::free_static_padded(blocks[i + 1]);
        }
    });
    freer.join();
    EXPECT_EQ(Memory::get_alloc_count(), live);

    std::thread late([]() {
        freed_at_thread_end.block = nullptr; // built before this thread's first allocation
        freed_at_thread_end.block = Memory::alloc_static(16);
    });
    late.join();
    EXPECT_EQ(Memory::get_alloc_count(), live);
}
