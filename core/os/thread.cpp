#include "core/os/thread.h"

#include <cstring>

#include "core/error/error_macros.h"
#include "core/os/memory.h"
#include "core/os/semaphore.h"
#include "core/object/script_language.h"

std::atomic<Thread::SetNameFunc> Thread::set_name_func{nullptr};
std::atomic<Thread::SetPriorityFunc> Thread::set_priority_func{nullptr};
std::atomic<Thread::InitFunc> Thread::init_func{nullptr};
std::atomic<Thread::TermFunc> Thread::term_func{nullptr};

static Thread::ID _id_of(pthread_t p_thread) {
    uint64_t native = 0;
    static_assert(sizeof(pthread_t) <= sizeof(native), "native thread ids must fit 64 bits");
    memcpy(&native, &p_thread, sizeof(p_thread));
    return thread_id_hash(native);
}

// Set once per thread: by the start routine for threads started here, lazily for all others.
static thread_local bool caller_id_cached = false;
static thread_local Thread::ID caller_id = 0;

// Static initialisation runs on the thread that starts the process.
Thread::ID Thread::main_thread_id = _id_of(pthread_self());

namespace {
// What start() hands to the new thread; the thread frees it.
struct ThreadStart {
    Thread::Settings settings;
    Thread::Callback callback = nullptr;
    void *userdata = nullptr;
    // Posted once the starting thread has recorded the new thread's id and handle: the callback
    // may ask its own Thread object whether it started or is itself (wait_to_finish does).
    Semaphore published;
};
} // namespace

void *Thread::_thread_entry(void *p_start) {
    ThreadStart *shared = static_cast<ThreadStart *>(p_start);
    shared->published.wait();
    const Thread::Settings settings = shared->settings;
    const Thread::Callback callback = shared->callback;
    void *const userdata = shared->userdata;
    memdelete(shared);

    caller_id = _id_of(pthread_self());
    caller_id_cached = true;

    if (SetPriorityFunc set_priority = set_priority_func.load()) {
        set_priority(settings.priority);
    }
    if (InitFunc init = init_func.load()) {
        init();
    }
    // Under the language table's lock: the main thread may register or remove (and then delete)
    // a language meanwhile, and must wait until no thread is inside its hooks.
    ScriptRegistry::thread_enter();
    callback(userdata);
    ScriptRegistry::thread_exit();
    if (TermFunc term = term_func.load()) {
        term();
    }
    return nullptr;
}

void Thread::_set_platform_funcs(SetNameFunc p_set_name_func, SetPriorityFunc p_set_priority_func, InitFunc p_init_func,
                                 TermFunc p_term_func) {
    set_name_func = p_set_name_func;
    set_priority_func = p_set_priority_func;
    init_func = p_init_func;
    term_func = p_term_func;
}

void Thread::start(Callback p_callback, void *p_user, const Settings &p_settings) {
    if (id != UNASSIGNED_ID) {
        // Started before and never joined: let the old thread run on its own.
        pthread_detach(handle);
        id = UNASSIGNED_ID;
        handle = pthread_t{};
    }

    ThreadStart *start = memnew(ThreadStart);
    ERR_FAIL_NULL(start);
    start->settings = p_settings;
    start->callback = p_callback;
    start->userdata = p_user;

    pthread_t new_handle;
    int err = pthread_create(&new_handle, nullptr, &Thread::_thread_entry, start);
    if (err != 0) {
        memdelete(start);
    }
    ERR_FAIL_COND(err != 0);

    handle = new_handle;
    id = _id_of(new_handle);
    start->published.post(); // the new thread frees start from here on
}

void Thread::wait_to_finish() {
    if (id == UNASSIGNED_ID) {
        return;
    }
    ERR_FAIL_COND_MSG(id == get_caller_id(), "A Thread can't wait for itself to finish.");
    pthread_join(handle, nullptr);
    handle = pthread_t{};
    id = UNASSIGNED_ID;
}

Thread::~Thread() {
    if (id != UNASSIGNED_ID) {
        pthread_detach(handle);
    }
}

Thread::ID Thread::get_caller_id() {
    if (likely(caller_id_cached)) {
        return caller_id;
    }
    caller_id = _id_of(pthread_self());
    caller_id_cached = true;
    return caller_id;
}

Error Thread::set_name(const String &p_name) {
    SetNameFunc set_name = set_name_func.load();
    if (set_name) {
        return set_name(p_name);
    }
    return ERR_UNAVAILABLE;
}
