/*
 * Exercises PoolVector's copy-on-write storage and the MemoryPool record table behind it. Vectors
 * share one record until one of them is written, and a live Read accessor locks that record
 * against resizing, so accessors sit in inner scopes wherever a later resize has to succeed. The
 * pool's counters are shared by the whole process, so tests compare them with a value taken at the
 * start. Calls that are meant to fail run between CaptureStderr and GetCapturedStderr, and their
 * messages are then checked through a ReportCounter.
 */
#include "core/templates/pool_vector.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

class PoolVectorTest : public testing::Test {
protected:
    static PoolVector<int> ints(std::initializer_list<int> p_values) {
        PoolVector<int> v;
        for (int x : p_values) {
            v.push_back(x);
        }
        return v;
    }
};

TEST_F(PoolVectorTest, CopiesShareUntilWritten) {
    // Taken before the first vector exists, so the counts below are differences and do not depend
    // on records held elsewhere.
    const uint32_t used = MemoryPool::allocs_used;
    PoolVector<int> a = ints({1, 2, 3});
    PoolVector<int> b = a;
    // The copy took no record: a and b both use the one that ints() filled. Only the set() below
    // makes b take a second.
    EXPECT_EQ(MemoryPool::allocs_used, used + 1);
    b.set(0, 9);
    EXPECT_EQ(MemoryPool::allocs_used, used + 2);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b[0], 9);
    // Two ways of giving a record back: shrinking to zero, and assigning an empty vector over the
    // old content. The count returns to its start only if both release theirs.
    ASSERT_EQ(b.resize(0), OK);
    a = PoolVector<int>();
    EXPECT_EQ(MemoryPool::allocs_used, used);
}

TEST_F(PoolVectorTest, StringElementsStartEmptyAndJoin) {
    PoolVector<String> v;
    ASSERT_EQ(v.resize(2), OK);
    // resize() constructs the new elements, so a String slot can be read before anything is set.
    EXPECT_TRUE(v[0].empty());
    v.set(0, "a");
    v.set(1, "b");
    v.push_back("c");
    EXPECT_EQ(v.join(", "), "a, b, c");
    EXPECT_EQ(v.join(""), "abc");
    EXPECT_EQ(PoolVector<String>().join(","), "");
}

TEST_F(PoolVectorTest, LockedVectorRefusesToResize) {
    ReportCounter reports;
    PoolVector<int> v = ints({1, 2});
    {
        // r lives to the end of this block and keeps alloc->lock above zero, so both resizes are
        // refused and the storage r points to stays put.
        PoolVector<int>::Read r = v.read();
        testing::internal::CaptureStderr();
        EXPECT_EQ(v.resize(2), ERR_LOCKED); // even to its present size
        EXPECT_EQ(v.resize(5), ERR_LOCKED);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(r[1], 2);
    }
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"alloc->lock.load() > 0\" is true. Returned: ERR_LOCKED");
    EXPECT_EQ(reports.last().message, "Can't resize PoolVector if locked.");
    EXPECT_EQ(v.resize(5), OK); // the accessor is gone
    EXPECT_EQ(v.size(), 5);
}

TEST_F(PoolVectorTest, EditsAndTheirIndexChecks) {
    ReportCounter reports;
    PoolVector<int> v = ints({1, 2, 3});
    testing::internal::CaptureStderr();
    // An insert may go just past the end, at 3, so its bound is s + 1 and 4 is the first bad
    // position. remove() needs an existing element, so 3 is already too far for it.
    EXPECT_EQ(v.insert(4, 0), ERR_INVALID_PARAMETER);
    v.remove(3);
    v.set(-1, 0);
    EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(v.subarray(0, 5).size(), 0);
    testing::internal::GetCapturedStderr();
    // One report per refused call, in call order, so the indexes below follow the five calls
    // above.
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_pos = 4 is out of bounds (s + 1 = 4).");
    EXPECT_EQ(reports.error(1), "Index p_index = 3 is out of bounds (s = 3).");
    EXPECT_EQ(reports.error(2), "Index p_index = -1 is out of bounds (size() = 3).");
    EXPECT_EQ(reports.reports()[3].message, "Size of PoolVector cannot be negative.");
    EXPECT_EQ(reports.error(4), "Index p_to = 5 is out of bounds (size() = 3).");
    EXPECT_EQ(v.size(), 3);

    // Step by step: {1,2,3,4}, then {0,1,2,3,4}, then {0,2,3,4} once index 1 is removed, and
    // {4,3,2,0} after invert().
    EXPECT_EQ(v.insert(3, 4), OK);
    EXPECT_EQ(v.insert(0, 0), OK);
    v.remove(1);
    v.invert();
    const int expected[] = {4, 3, 2, 0};
    ASSERT_EQ(v.size(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(v[i], expected[i]);
    }
    v.sort();
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[3], 4);
    // Source and target are the same vector, so the number of elements to append must be the old
    // size, 4; a size read again while growing would not end at 8.
    v.append_array(v); // doubles
    EXPECT_EQ(v.size(), 8);
    v.fill(7);
    EXPECT_EQ(v.count(7), 8);
}

TEST_F(PoolVectorTest, SearchesAndSlices) {
    PoolVector<int> v = ints({5, 6, 5, 7});
    EXPECT_EQ(v.find(5), 0);
    EXPECT_EQ(v.find(5, 1), 2);
    // A start equal to the size leaves nothing to search, which counts as not found.
    EXPECT_EQ(v.find(5, 4), -1);
    EXPECT_EQ(v.rfind(5), 2);
    EXPECT_EQ(v.rfind(5, 1), 0);
    // A negative start counts from the end: 4 - 3 = 1, so the backward search passes over the 5 at
    // index 2 and finds the one at 0.
    EXPECT_EQ(v.rfind(5, -3), 0);
    EXPECT_EQ(v.count(5), 2);
    EXPECT_TRUE(v.has(7));
    EXPECT_FALSE(v.has(8));

    // An end of -1 stands for the last element, and the end is included: indexes 1 to 3 give three
    // elements.
    PoolVector<int> s = v.subarray(1, -1);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0], 6);
    EXPECT_EQ(s[2], 7);
    EXPECT_EQ(v.subarray(2, 1).size(), 0);
}

TEST_F(PoolVectorTest, RunningOutOfRecordsIsReportedAndHarmless) {
    ReportCounter reports;
    std::vector<std::unique_ptr<PoolVector<uint8_t>>> held;
    // Vectors elsewhere may already hold records, so only the remainder is taken; after the loop
    // none is free.
    const uint32_t free_records = MemoryPool::alloc_count - MemoryPool::allocs_used;
    for (uint32_t i = 0; i < free_records; i++) {
        held.emplace_back(new PoolVector<uint8_t>());
        ASSERT_EQ(held.back()->resize(1), OK);
    }
    held[0]->set(0, 7); // held alone: written in place, no record needed
    PoolVector<uint8_t> one_more;
    testing::internal::CaptureStderr();
    EXPECT_EQ(one_more.resize(1), ERR_OUT_OF_MEMORY);
    // Copying works even with a full table, because it shares the record. Only the write needs a
    // new one.
    PoolVector<uint8_t> shared = *held[0];
    shared.set(0, 42); // no record for the private copy: the edit is dropped
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(one_more.empty());
    // The refused resize() makes the first report and the dropped set() the other two.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message, "All memory pool allocations are in use.");
    EXPECT_EQ(reports.reports()[1].message, "All memory pool allocations are in use, can't COW.");
    EXPECT_EQ((*held[0])[0], 7); // the shared storage was not written
}

TEST_F(PoolVectorTest, CleanupReportsRecordsStillInUse) {
    CorePause paused; // the pool closes with the core
    // CorePause has closed the pool, so the test opens one for itself, and cleanup() below closes
    // it while a vector still holds a record.
    MemoryPool::setup();
    ReportCounter reports;
    {
        PoolVector<int> leak = ints({1});
        // The address is saved while the record can still be read, since the block has to be freed
        // by hand after cleanup(). The temporary Read is gone at the end of this statement.
        void *storage = (void *)leak.read().ptr();
        testing::internal::CaptureStderr();
        MemoryPool::cleanup();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "There are still MemoryPool allocs in use at exit!");
        // The record table is gone: forget the vector's storage record without touching it.
        new (&leak) PoolVector<int>();
        Memory::free_static(storage);
    }
}

TEST_F(PoolVectorTest, BadIndexReadIsFatal) {
    PoolVector<int> v = ints({1});
    // The pattern is a regular expression matched against the dying child process's stderr, hence
    // the escaped parentheses and full stop.
    EXPECT_DEATH(v[1], "FATAL: Index p_index = 1 is out of bounds \\(size\\(\\) = 1\\)\\.");
}

namespace {

// Points into itself (see the CowData test of the same name): intact only when moved, not copied
// by bytes.
struct SelfPointing {
    int value = 0;
    int *self = &value;

    SelfPointing() {}
    // self is not in the initializer list, here or in the move constructor, so its default &value
    // applies and it points into the new object.
    SelfPointing(const SelfPointing &p_other) : value(p_other.value) {}
    SelfPointing(SelfPointing &&p_other) noexcept : value(p_other.value) {}
    // self is left alone: the target already points to its own value.
    SelfPointing &operator=(const SelfPointing &p_other) {
        value = p_other.value;
        return *this;
    }
    bool intact() const { return self == &value; }
};

} // namespace

TEST_F(PoolVectorTest, TypesThatPointIntoThemselvesAreMovedOneByOne) {
    PoolVector<SelfPointing> v;
    // Growing by one element at a time gives the storage many chances to move while it holds live
    // elements; the shrink to 5 then has to leave the survivors in place and whole.
    for (int size = 1; size <= 40; size++) {
        ASSERT_EQ(v.resize(size), OK);
        PoolVector<SelfPointing>::Write w = v.write();
        w[size - 1].value = size - 1;
    }
    ASSERT_EQ(v.resize(5), OK);
    PoolVector<SelfPointing>::Read r = v.read();
    for (int i = 0; i < 5; i++) {
        EXPECT_TRUE(r[i].intact()) << i;
        EXPECT_EQ(r[i].value, i);
    }
}

TEST_F(PoolVectorTest, MovesHandTheRecordOverAndLeaveTheSourceEmptyAndUsable) {
    // std::vector moves its elements when it reallocates only if the move cannot throw; otherwise
    // it copies them.
    static_assert(std::is_nothrow_move_constructible<PoolVector<int>>::value, "");
    PoolVector<int> a = ints({1, 2, 3});
    PoolVector<int> b(std::move(a));
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(b[2], 3);
    EXPECT_EQ(a.size(), 0);
    a.push_back(4);
    EXPECT_EQ(a[0], 4);
    // a holds {4} again at this point, so the assignment replaces live content and does not just
    // fill an empty vector.
    a = std::move(b);
    EXPECT_EQ(a.size(), 3);
    EXPECT_EQ(b.size(), 0);
    b.push_back(5);
    EXPECT_EQ(b.size(), 1);
}

// Copies of one vector on eight threads at once: reading takes the shared record's lock, writing a
// copy gives it storage of its own (the others never see the edit), and records are taken from
// and given back to the shared free list. At the end every record is back and the original is
// as it was.
TEST_F(PoolVectorTest, CopiesOnEightThreadsShareReadsAndSplitOnWrite) {
    PoolVector<int> shared;
    ASSERT_EQ(shared.resize(256), OK);
    {
        PoolVector<int>::Write w = shared.write();
        for (int i = 0; i < 256; i++) {
            w[i] = i;
        }
    }
    // Counted atomically because all eight threads may add to it; it is judged once, after they
    // are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, since they are joined below.
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 300; round++) {
                PoolVector<int> copy = shared;
                {
                    PoolVector<int>::Read r = copy.read();
                    if (r[round % 256] != round % 256) {
                        wrong++;
                    }
                }
                // The written values run from -1 to -8, so they cannot be mistaken for an original
                // element, which is between 0 and 255.
                copy.set(round % 256, -1 - t); // its own storage from here on
                copy.push_back(t);
                if (copy[round % 256] != -1 - t || copy[256] != t || shared[round % 256] != round % 256) {
                    wrong++;
                }
                PoolVector<int> fresh; // a record of its own, taken and given back
                fresh.push_back(round);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    PoolVector<int>::Read r = shared.read();
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(r[i], i);
    }
}
