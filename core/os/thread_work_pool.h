#ifndef VEXEL_THREAD_WORK_POOL_H
#define VEXEL_THREAD_WORK_POOL_H

// A fixed set of worker threads that runs one indexed job at a time: the owner hands over an
// element count, an instance, a member function and a user value; the workers take element
// indices from one shared atomic counter until all are taken, so each index 0 .. count-1 runs
// exactly once. The owner blocks in end_work (or do_work) until every woken worker is done.
//
// All calls belong to the owning thread. A pool is idle (no threads), ready (after init) or busy
// (between begin_work and end_work); misuse is reported and changes nothing.

#include <atomic>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

class ThreadWorkPool {
public:
    struct BaseWork {
        std::atomic<uint32_t> *index = nullptr; // the pool's counter of the next element to take
        uint32_t max_elements = 0;
        virtual void work() = 0;
        virtual ~BaseWork() = default;
    };

    template <class C, class M, class U> struct Work : public BaseWork {
        C *instance = nullptr;
        M method;
        U userdata;

        void work() override {
            while (true) {
                uint32_t work_index = index->fetch_add(1, std::memory_order_relaxed);
                if (work_index >= max_elements) {
                    break;
                }
                (instance->*method)(work_index, userdata);
            }
        }
    };

private:
    struct ThreadData {
        Thread thread;
        Semaphore start;     // posted by the owner: run `work`, or leave when `exit` is set
        Semaphore completed; // posted by the worker once its share of `work` is done
        std::atomic<bool> exit{false};
        BaseWork *work = nullptr; // written before `start` is posted, cleared after `completed` is taken
    };

    std::atomic<uint32_t> index{0};
    ThreadData *threads = nullptr; // null while idle
    uint32_t thread_count = 0;
    uint32_t active_threads = 0; // workers woken for the current job
    BaseWork *current_work = nullptr;

    static void _thread_function(void *p_user);
    void _start_work(BaseWork *p_work, uint32_t p_elements);

public:
    ThreadWorkPool() = default;
    ThreadWorkPool(const ThreadWorkPool &) = delete;
    ThreadWorkPool &operator=(const ThreadWorkPool &) = delete;
    ~ThreadWorkPool();

    // Starts p_thread_count workers; a negative count means the OS's default pool size (the
    // processor count unless the platform says otherwise). A count of 0 leaves the pool without
    // threads.
    void init(int p_thread_count = -1);

    // Hands the job to min(p_elements, thread count) workers and returns at once.
    template <class C, class M, class U> void begin_work(uint32_t p_elements, C *p_instance, M p_method, U p_userdata) {
        ERR_FAIL_COND(!threads);
        ERR_FAIL_COND(current_work != nullptr);

        Work<C, M, U> *w = memnew((Work<C, M, U>));
        ERR_FAIL_NULL(w);
        w->instance = p_instance;
        w->method = p_method;
        w->userdata = p_userdata;
        _start_work(w, p_elements);
    }

    // Waits until every woken worker has finished the current job, then releases it.
    void end_work();

    // Runs p_instance->*p_method(index, p_userdata) for every index below p_elements and returns
    // when all are done. One element runs directly on the calling thread.
    template <class C, class M, class U> void do_work(uint32_t p_elements, C *p_instance, M p_method, U p_userdata) {
        if (p_elements == 0) {
            return;
        }
        if (p_elements == 1) {
            (p_instance->*p_method)(0, p_userdata);
            return;
        }
        begin_work(p_elements, p_instance, p_method, p_userdata);
        end_work();
    }

    bool is_working() const { return current_work != nullptr; }
    uint32_t get_thread_count() const { return thread_count; }

    // Stops and joins every worker and frees them; nothing when the pool has no threads.
    void finish();
};

#endif // VEXEL_THREAD_WORK_POOL_H
