#include "core/os/thread_work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "core/os/mutex.h"
#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Counts how often each index ran and on which threads.
class Tally {
public:
    explicit Tally(uint32_t p_size) : runs(new std::atomic<int>[p_size]), size(p_size) {
        for (uint32_t i = 0; i < p_size; i++) {
            runs[i] = 0;
        }
    }

    void visit(uint32_t p_index, int p_weight) {
        runs[p_index] += p_weight;
        MutexLock lock(mutex);
        threads.insert(Thread::get_caller_id());
    }

    bool each_ran_once() const {
        for (uint32_t i = 0; i < size; i++) {
            if (runs[i].load() != 1) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<std::atomic<int>[]> runs;
    uint32_t size;
    Mutex mutex;
    std::set<Thread::ID> threads;
};

} // namespace

TEST(ThreadWorkPool, EveryIndexRunsExactlyOnce) {
    ThreadWorkPool pool;
    pool.init(4);
    EXPECT_EQ(pool.get_thread_count(), 4u);

    Tally many(1000);
    pool.do_work(1000, &many, &Tally::visit, 1);
    EXPECT_TRUE(many.each_ran_once());
    EXPECT_LE(many.threads.size(), 4u);
    EXPECT_EQ(many.threads.count(Thread::get_caller_id()), 0u); // the owner only waits

    Tally few(3); // fewer elements than workers: only three are woken
    pool.begin_work(3, &few, &Tally::visit, 1);
    EXPECT_TRUE(pool.is_working());
    pool.end_work();
    EXPECT_FALSE(pool.is_working());
    EXPECT_TRUE(few.each_ran_once());

    Tally none(1);
    pool.begin_work(0, &none, &Tally::visit, 1);
    pool.end_work(); // nobody was woken, nothing to wait for
    EXPECT_EQ(none.runs[0].load(), 0);
}

TEST(ThreadWorkPool, OneElementRunsOnTheCallingThread) {
    ThreadWorkPool pool; // not even started: one element needs no worker
    Tally one(1);
    pool.do_work(1, &one, &Tally::visit, 1);
    EXPECT_TRUE(one.each_ran_once());
    EXPECT_EQ(one.threads, std::set<Thread::ID>{Thread::get_caller_id()});
}

TEST(ThreadWorkPool, MisuseIsReportedAndChangesNothing) {
    ReportCounter reports;
    ThreadWorkPool pool;
    Tally tally(8);

    pool.begin_work(8, &tally, &Tally::visit, 1);
    pool.end_work();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!threads\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"current_work == nullptr\" is true.");

    reports.clear();
    pool.init(2);
    pool.init(3);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"threads != nullptr\" is true.");
    EXPECT_EQ(pool.get_thread_count(), 2u);

    reports.clear();
    pool.begin_work(8, &tally, &Tally::visit, 1);
    pool.begin_work(8, &tally, &Tally::visit, 100); // refused: the first job goes on alone
    pool.end_work();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"current_work != nullptr\" is true.");
    EXPECT_TRUE(tally.each_ran_once());
}

TEST(ThreadWorkPool, FinishJoinsTheWorkersAndMayBeRepeated) {
    ReportCounter reports;
    ThreadWorkPool pool;
    pool.init(3);
    pool.finish();
    EXPECT_EQ(pool.get_thread_count(), 0u);
    pool.finish(); // no threads left: nothing to do

    pool.init(2); // can start again after finishing
    Tally tally(50);
    pool.do_work(50, &tally, &Tally::visit, 1);
    EXPECT_TRUE(tally.each_ran_once());
    EXPECT_EQ(reports.count(), 0);
} // the destructor finishes the second set

TEST(ThreadWorkPool, FinishingABusyPoolCompletesTheJobFirst) {
    ReportCounter reports;
    ThreadWorkPool pool;
    pool.init(3);
    Tally tally(200);
    pool.begin_work(200, &tally, &Tally::visit, 1);
    pool.finish(); // no end_work: the workers still hold the job
    EXPECT_TRUE(tally.each_ran_once());
    EXPECT_FALSE(pool.is_working());
    EXPECT_EQ(pool.get_thread_count(), 0u);
    EXPECT_EQ(reports.count(), 0);
}

namespace {
// An OS whose platform asks for pools of two.
class PairPoolOS : public OS {
public:
    int get_default_thread_pool_size() const override { return 2; }
};
} // namespace

TEST(ThreadWorkPool, DefaultSizeComesFromTheOS) {
    PairPoolOS os;
    ThreadWorkPool pool;
    pool.init();
    EXPECT_EQ(pool.get_thread_count(), 2u);
}

TEST(ThreadWorkPool, DefaultSizeStartsAtLeastOneWorker) {
    ThreadWorkPool pool;
    pool.init();
    EXPECT_GE(pool.get_thread_count(), 1u);
    Tally tally(64);
    pool.do_work(64, &tally, &Tally::visit, 1);
    EXPECT_TRUE(tally.each_ran_once());
}

// Many short jobs back to back on eight workers: every start and completion handshake must pair
// up, so each job sees every index exactly once and none runs after its end_work.
TEST(ThreadWorkPool, EightWorkersRunManyJobsBackToBack) {
    ThreadWorkPool pool;
    pool.init(8);
    for (int job = 0; job < 300; job++) {
        Tally tally(64 + job % 7);
        pool.do_work(tally.size, &tally, &Tally::visit, 1);
        ASSERT_TRUE(tally.each_ran_once()) << "job " << job;
    }
    pool.finish();
}
