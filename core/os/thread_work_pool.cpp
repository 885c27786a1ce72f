#include "core/os/thread_work_pool.h"

#include <unistd.h>

#include "core/os/os.h"

// The OS's default pool size; before an OS exists, the processor count.
static int _default_thread_pool_size() {
    if (const OS *os = OS::get_singleton()) {
        return MAX(os->get_default_thread_pool_size(), 0); // an override's negative would read as billions
    }
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (int)count : 1;
}

void ThreadWorkPool::_thread_function(void *p_user) {
    ThreadData *thread = static_cast<ThreadData *>(p_user);
    while (true) {
        thread->start.wait();
        if (thread->exit.load()) {
            return;
        }
        thread->work->work();
        thread->completed.post();
    }
}

void ThreadWorkPool::init(int p_thread_count) {
    ERR_FAIL_COND(threads != nullptr);

    thread_count = p_thread_count < 0 ? (uint32_t)_default_thread_pool_size() : (uint32_t)p_thread_count;
    if (thread_count == 0) {
        return;
    }
    threads = memnew_arr(ThreadData, thread_count);
    if (!threads) {
        thread_count = 0; // reported by the allocator
        return;
    }
    for (uint32_t i = 0; i < thread_count; i++) {
        threads[i].exit.store(false);
        threads[i].thread.start(&ThreadWorkPool::_thread_function, &threads[i]);
        if (!threads[i].thread.is_started()) {
            // Reported by Thread::start. Keep the workers that run: a job handed to a worker that
            // never started would never complete.
            thread_count = i;
            break;
        }
    }
    if (thread_count == 0) {
        memdelete_arr(threads);
        threads = nullptr;
    }
}

void ThreadWorkPool::_start_work(BaseWork *p_work, uint32_t p_elements) {
    index.store(0, std::memory_order_release);
    p_work->index = &index;
    p_work->max_elements = p_elements;
    current_work = p_work;

    active_threads = MIN(p_elements, thread_count);
    for (uint32_t i = 0; i < active_threads; i++) {
        threads[i].work = p_work;
        threads[i].start.post();
    }
}

void ThreadWorkPool::end_work() {
    ERR_FAIL_COND(current_work == nullptr);

    for (uint32_t i = 0; i < active_threads; i++) {
        threads[i].completed.wait();
        threads[i].work = nullptr;
    }
    active_threads = 0;
    memdelete(current_work);
    current_work = nullptr;
}

void ThreadWorkPool::finish() {
    if (threads == nullptr) {
        return;
    }
    if (current_work) {
        end_work(); // the workers must not be told to leave while they still hold the job
    }
    for (uint32_t i = 0; i < thread_count; i++) {
        threads[i].exit.store(true);
        threads[i].start.post();
    }
    for (uint32_t i = 0; i < thread_count; i++) {
        threads[i].thread.wait_to_finish();
    }
    memdelete_arr(threads);
    threads = nullptr;
    thread_count = 0;
}

ThreadWorkPool::~ThreadWorkPool() {
    finish();
}
