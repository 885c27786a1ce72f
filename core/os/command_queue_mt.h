#ifndef VEXEL_COMMAND_QUEUE_MT_H
#define VEXEL_COMMAND_QUEUE_MT_H

// CommandQueueMT: the ring through which any thread hands member-function calls to one server
// thread. A caller either pushes a call and goes on (push), or pushes it and blocks until the server
// thread has run it (push_and_sync) and, for a query, stored its result (push_call_with_result).
//
// Ring layout: slots start at multiples of 8; each is an 8-byte header, whose first 32-bit word is
// (command size rounded up to 8) << 1 | in-use bit, followed by the command object. A header word
// of 1 (size 0, in use) is a wrap marker: the ring goes on at 0. The in-use bit is cleared by the
// server thread once the command has run; writers reclaim slots lazily, in ring order, up to the
// oldest command still in use. Positions are kept doubled with an epoch bit in bit 0, so that a
// read and a write position equal in place but a lap apart still differ.
//
// Threads: any thread may push; one server thread runs the commands (flush_one, wait_and_flush_one,
// flush_all). The queue's mutex guards the positions, the ring and the in-use flags of the eight
// sync semaphores; it is never held while sleeping or waiting. A full ring, or all eight sync
// semaphores busy, means a 1 ms sleep and another attempt: pushes never give up. The server thread
// itself must not use the synchronous pushes (it would wait for itself).

#include <tuple>
#include <type_traits>
#include <utility>

#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/typedefs.h"

class CommandQueueMT {
public:
    static constexpr int SYNC_SEMAPHORES = 8;
    static constexpr uint32_t DEFAULT_SIZE_KB = 256;
    // The setting's range starts at 1 KiB: every command fits twice in that (checked below).
    static constexpr uint32_t MIN_SIZE_KB = 1;
    static constexpr uint32_t MAX_COMMAND_SIZE = 496;
    static const char *const SIZE_SETTING;

    struct SyncSemaphore {
        Semaphore sem;
        bool in_use = false;
    };

private:
    struct CommandBase {
        virtual void call() = 0;
        virtual void post() {}
        virtual ~CommandBase() {}
    };

    template <class T, class M, class... Args> struct Command : public CommandBase {
        T *instance;
        M method;
        std::tuple<Args...> args;

        template <class... A>
        Command(T *p_instance, M p_method, A &&...p_args)
            : instance(p_instance), method(p_method), args(std::forward<A>(p_args)...) {}
        template <size_t... I> void _call(std::index_sequence<I...>) { (instance->*method)(std::get<I>(args)...); }
        void call() override { _call(std::index_sequence_for<Args...>()); }
    };

    template <class T, class M, class R, class... Args> struct CommandRet : public CommandBase {
        SyncSemaphore *sync_sem;
        R *ret;
        T *instance;
        M method;
        std::tuple<Args...> args;

        template <class... A>
        CommandRet(SyncSemaphore *p_sync_sem, R *r_ret, T *p_instance, M p_method, A &&...p_args)
            : sync_sem(p_sync_sem), ret(r_ret), instance(p_instance), method(p_method),
              args(std::forward<A>(p_args)...) {}
        template <size_t... I> void _call(std::index_sequence<I...>) {
            *ret = (instance->*method)(std::get<I>(args)...);
        }
        void call() override { _call(std::index_sequence_for<Args...>()); }
        void post() override { sync_sem->sem.post(); }
    };

    template <class T, class M, class... Args> struct CommandSync : public CommandBase {
        SyncSemaphore *sync_sem;
        T *instance;
        M method;
        std::tuple<Args...> args;

        template <class... A>
        CommandSync(SyncSemaphore *p_sync_sem, T *p_instance, M p_method, A &&...p_args)
            : sync_sem(p_sync_sem), instance(p_instance), method(p_method), args(std::forward<A>(p_args)...) {}
        template <size_t... I> void _call(std::index_sequence<I...>) { (instance->*method)(std::get<I>(args)...); }
        void call() override { _call(std::index_sequence_for<Args...>()); }
        void post() override { sync_sem->sem.post(); }
    };

    uint8_t *command_mem = nullptr;
    uint32_t read_ptr_and_epoch = 0;
    uint32_t write_ptr_and_epoch = 0;
    uint32_t dealloc_ptr = 0; // the oldest slot not yet released
    uint32_t command_mem_size = 0;
    SyncSemaphore sync_sems[SYNC_SEMAPHORES];
    Mutex mutex;
    Semaphore *sync = nullptr; // wakes the server thread; only with a thread of its own

    // Under the mutex: room for a command of p_size bytes, its header written; null when the ring
    // is full for now (or the command can never fit, which is reported).
    uint8_t *allocate(uint32_t p_size);
    // Under the mutex: releases the oldest slot when the server thread is done with it.
    bool dealloc_one();

    template <class C> uint8_t *_allocate_or_wait() {
        static_assert(sizeof(C) <= MAX_COMMAND_SIZE, "command too large for the smallest ring");
        static_assert(alignof(C) <= 8, "commands are placed at multiples of 8");
        uint8_t *mem;
        while (!(mem = allocate(sizeof(C)))) {
            mutex.unlock();
            wait_for_room();
            mutex.lock();
        }
        return mem;
    }

    void _post_sync() {
        if (sync) {
            sync->post();
        }
    }

    // Blocks on p_ss until the server thread has run the command, then frees p_ss.
    void _wait_and_release(SyncSemaphore *p_ss);

public:
    // Sleeps about one millisecond (the OS delay when there is an OS).
    static void wait_for_room();
    // The first free one of the eight sync semaphores, marked in use; sleeps while all are busy.
    SyncSemaphore *_alloc_sync_sem();

    template <class T, class M, class... Args> void push(T *p_instance, M p_method, Args &&...p_args) {
        typedef Command<T, M, std::decay_t<Args>...> C;
        mutex.lock();
        uint8_t *mem = _allocate_or_wait<C>();
        new (mem) C(p_instance, p_method, std::forward<Args>(p_args)...);
        mutex.unlock();
        _post_sync();
    }

    // Returns once the server thread has run the call; its result is then in *r_ret.
    template <class T, class M, class R, class... Args>
    void push_call_with_result(T *p_instance, M p_method, R *r_ret, Args &&...p_args) {
        typedef CommandRet<T, M, R, std::decay_t<Args>...> C;
        SyncSemaphore *ss = _alloc_sync_sem();
        mutex.lock();
        uint8_t *mem = _allocate_or_wait<C>();
        new (mem) C(ss, r_ret, p_instance, p_method, std::forward<Args>(p_args)...);
        mutex.unlock();
        _post_sync();
        _wait_and_release(ss);
    }

    // Returns once the server thread has run the call.
    template <class T, class M, class... Args> void push_and_sync(T *p_instance, M p_method, Args &&...p_args) {
        typedef CommandSync<T, M, std::decay_t<Args>...> C;
        SyncSemaphore *ss = _alloc_sync_sem();
        mutex.lock();
        uint8_t *mem = _allocate_or_wait<C>();
        new (mem) C(ss, p_instance, p_method, std::forward<Args>(p_args)...);
        mutex.unlock();
        _post_sync();
        _wait_and_release(ss);
    }

    // Server thread: runs the oldest waiting command; false when there is none.
    bool flush_one();
    void flush_all();
    // Server thread: waits for a push (needs the sync semaphore), then runs one command.
    void wait_and_flush_one();

    uint32_t get_size() const { return command_mem_size; }

    // p_sync: the queue wakes a server thread of its own. The size comes from the setting
    // "memory/limits/command_queue/multithreading_queue_size_kb" (256 KiB by default).
    explicit CommandQueueMT(bool p_sync);
    // A ring of p_size_kb KiB (raised to MIN_SIZE_KB).
    CommandQueueMT(bool p_sync, uint32_t p_size_kb);
    ~CommandQueueMT();
    CommandQueueMT(const CommandQueueMT &) = delete;
    CommandQueueMT &operator=(const CommandQueueMT &) = delete;
};

#endif // VEXEL_COMMAND_QUEUE_MT_H
