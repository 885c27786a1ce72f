#ifndef VEXEL_THREAD_H
#define VEXEL_THREAD_H

// A native thread with a process-wide 64-bit identity.
//
// Ids are a hash of the native thread identifier, the same function everywhere, so the id that
// start() stores and the id the new thread computes for itself are equal. UNASSIGNED_ID (the hash
// of the empty identifier) means "no thread". Ids are only compared for equality.
//
// A Thread object belongs to the thread that starts it: start, wait_to_finish and the destructor
// run there. A started thread that is never joined is detached (it keeps running) when the object
// is restarted or destroyed.

#include <pthread.h>

#include <atomic>

#include "core/typedefs.h"

class String;

// Hash of a native thread identifier (MurmurHash64A of its 8 bytes): the one function that turns
// native identifiers into Thread ids.
constexpr uint64_t thread_id_hash(uint64_t p_native) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr int r = 47;
    uint64_t h = 0xc70f6907ull ^ (8 * m);
    uint64_t k = p_native * m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

class Thread {
public:
    typedef uint64_t ID;
    typedef void (*Callback)(void *p_userdata);

    enum Priority : int {
        PRIORITY_LOW = 0,
        PRIORITY_NORMAL = 1,
        PRIORITY_HIGH = 2,
    };

    struct Settings {
        Priority priority;
        Settings() : priority(PRIORITY_NORMAL) {}
    };

    static constexpr ID UNASSIGNED_ID = thread_id_hash(0);

    // Platform hooks, null unless the platform installs them. On every started thread the priority
    // hook runs first, then init; then every registered script language's thread_enter, the
    // callback and every language's thread_exit; term is the last act. set_name serves
    // Thread::set_name for the calling thread.
    typedef void (*SetPriorityFunc)(Priority p_priority);
    typedef void (*InitFunc)();
    typedef void (*TermFunc)();
    typedef Error (*SetNameFunc)(const String &p_name);

    static void _set_platform_funcs(SetNameFunc p_set_name_func, SetPriorityFunc p_set_priority_func = nullptr,
                                    InitFunc p_init_func = nullptr, TermFunc p_term_func = nullptr);

private:
    ID id = UNASSIGNED_ID; // id of the running thread, UNASSIGNED_ID when none is attached
    pthread_t handle{};    // meaningful only while id is assigned

    // Installed once by the platform; atomic so that threads already running read them safely.
    static std::atomic<SetNameFunc> set_name_func;
    static std::atomic<SetPriorityFunc> set_priority_func;
    static std::atomic<InitFunc> init_func;
    static std::atomic<TermFunc> term_func;

    static ID main_thread_id;

    static void *_thread_entry(void *p_start);

public:
    Thread() = default;
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;
    ~Thread();

    // Runs p_callback(p_user) on a new thread. A thread this object still holds is detached first,
    // silently. If the system cannot create a thread, reports and leaves the object unstarted.
    void start(Callback p_callback, void *p_user, const Settings &p_settings = Settings());

    // Joins the thread. Returns at once when none is started; refuses, with a report, when called
    // from the thread itself.
    void wait_to_finish();

    ID get_id() const { return id; }
    bool is_started() const { return id != UNASSIGNED_ID; }

    static ID get_caller_id();
    static ID get_main_id() { return main_thread_id; }

    // Names the calling thread through the platform hook; ERR_UNAVAILABLE without one.
    static Error set_name(const String &p_name);
};

#endif // VEXEL_THREAD_H
