#include "core/os/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/object/script_language.h"
#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/thread_steps.h"

namespace {

struct IdProbe {
    Semaphore go;   // posted once start() has returned, so the thread may look at the Thread object
    Semaphore done; // posted by the thread when it has finished its checks
    Thread *thread = nullptr;
    Thread::ID seen_caller_id = 0;
    Thread::ID seen_main_id = 0;
};

void record_ids(void *p_user) {
    IdProbe *probe = static_cast<IdProbe *>(p_user);
    probe->seen_caller_id = Thread::get_caller_id();
    probe->seen_main_id = Thread::get_main_id();
}

void wait_then_return(void *p_user) {
    static_cast<Semaphore *>(p_user)->wait();
}

} // namespace

TEST(Thread, CallerIdsMatchTheMainIdAndTheStartedThreadsId) {
    EXPECT_EQ(Thread::get_caller_id(), Thread::get_main_id());
    EXPECT_NE(Thread::get_main_id(), Thread::UNASSIGNED_ID);

    IdProbe probe;
    Thread thread;
    EXPECT_FALSE(thread.is_started());
    thread.start(&record_ids, &probe);
    EXPECT_TRUE(thread.is_started());
    const Thread::ID id = thread.get_id();
    thread.wait_to_finish();

    EXPECT_EQ(probe.seen_caller_id, id);
    EXPECT_NE(id, Thread::get_main_id());
    EXPECT_EQ(probe.seen_main_id, Thread::get_main_id());
    EXPECT_FALSE(thread.is_started());
    EXPECT_EQ(thread.get_id(), Thread::UNASSIGNED_ID);
}

// The callback runs only once its Thread object records the new thread: from its first line it
// sees itself started and as its own id (a thread that asked too early saw "not started").
TEST(Thread, TheCallbackSeesItsOwnThreadStarted) {
    struct SelfProbe {
        Thread thread;
        bool started = false;
        bool is_self = false;
    };
    for (int i = 0; i < 2000; i++) {
        SelfProbe probe;
        probe.thread.start(
            [](void *p_probe) {
                SelfProbe *self = static_cast<SelfProbe *>(p_probe);
                self->started = self->thread.is_started();
                self->is_self = self->thread.get_id() == Thread::get_caller_id();
            },
            &probe);
        probe.thread.wait_to_finish();
        ASSERT_TRUE(probe.started) << "run " << i;
        ASSERT_TRUE(probe.is_self) << "run " << i;
    }
}

TEST(Thread, WaitingWithoutAThreadReturnsAtOnce) {
    ReportCounter reports;
    Thread never_started;
    never_started.wait_to_finish();

    Thread joined;
    Semaphore release;
    release.post();
    joined.start(&wait_then_return, &release);
    joined.wait_to_finish();
    joined.wait_to_finish(); // second call: nothing left to join
    EXPECT_EQ(reports.count(), 0);
}

namespace {

// A detached thread outlives its Thread object, so what it touches must outlive the test: these
// live for the whole process.
struct DetachedRun {
    Semaphore release;
    Semaphore finished;
};
DetachedRun detached_runs[2];

// Posts at the thread's very end, once the engine's exit hooks after the callback have run too:
// a detached thread still running them would log into the next test's hooks.
struct PostAtThreadExit {
    Semaphore *semaphore = nullptr;
    ~PostAtThreadExit() {
        if (semaphore) {
            semaphore->post();
        }
    }
};

void detached_body(void *p_user) {
    DetachedRun *run = static_cast<DetachedRun *>(p_user);
    thread_local PostAtThreadExit at_exit;
    at_exit.semaphore = &run->finished;
    run->release.wait();
}

} // namespace

TEST(Thread, RestartDetachesTheUnjoinedThreadSilently) {
    ReportCounter reports;
    Semaphore release_second;
    Thread thread;
    thread.start(&detached_body, &detached_runs[0]);
    const Thread::ID first = thread.get_id();
    thread.start(&wait_then_return, &release_second);
    const Thread::ID second = thread.get_id();
    EXPECT_NE(first, second);

    release_second.post();
    thread.wait_to_finish(); // returns although the first thread is still blocked: it joined the second
    EXPECT_FALSE(thread.is_started());
    detached_runs[0].release.post(); // the detached thread ends on its own
    detached_runs[0].finished.wait();
    EXPECT_EQ(reports.count(), 0);
}

TEST(Thread, DestroyingAStartedThreadDetachesIt) {
    ReportCounter reports;
    {
        Thread thread;
        thread.start(&detached_body, &detached_runs[1]);
    } // no join, no report
    detached_runs[1].release.post();
    detached_runs[1].finished.wait();
    EXPECT_EQ(reports.count(), 0);
}

namespace {
void wait_for_self(void *p_user) {
    IdProbe *probe = static_cast<IdProbe *>(p_user);
    probe->go.wait();
    probe->thread->wait_to_finish(); // refused: returns at once
    probe->done.post();
}
} // namespace

TEST(Thread, AThreadCannotWaitForItself) {
    ReportCounter reports(ReportCounter::ALL_THREADS); // the report comes from another thread
    IdProbe probe;
    Thread thread;
    probe.thread = &thread;
    thread.start(&wait_for_self, &probe);
    probe.go.post();
    probe.done.wait();
    EXPECT_TRUE(thread.is_started()); // the refused call changed nothing
    thread.wait_to_finish();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"id == get_caller_id()\" is true.");
    EXPECT_EQ(reports.last().message, "A Thread can't wait for itself to finish.");
    EXPECT_EQ(reports.last().file, "core/os/thread.cpp");
    EXPECT_EQ(reports.last().function, "wait_to_finish");
}

namespace {

Mutex hook_mutex;
std::vector<std::string> hook_log;

void log_event(const std::string &p_event) {
    MutexLock lock(hook_mutex);
    hook_log.push_back(p_event);
}

void on_priority(Thread::Priority p_priority) {
    log_event("priority " + std::to_string((int)p_priority));
}
void on_init() {
    log_event("init");
}
void on_term() {
    log_event("term");
}
// Logs the thread hooks under its own name.
class HookLanguage : public ScriptLanguage {
public:
    explicit HookLanguage(const char *p_name) : name(p_name) {}
    String get_name() const override { return name.c_str(); }
    void thread_enter() override { log_event(name + " enter"); }
    void thread_exit() override { log_event(name + " exit"); }

private:
    std::string name;
};
Error on_set_name(const String &p_name) {
    log_event("name " + std::string(p_name.utf8().get_data()));
    return ERR_BUSY;
}
void log_callback(void *) {
    log_event("callback");
}

} // namespace

TEST(Thread, HooksRunAroundTheCallbackOnTheNewThread) {
    hook_log.clear();
    Thread::_set_platform_funcs(&on_set_name, &on_priority, &on_init, &on_term);
    HookLanguage first("first"), second("second");
    ScriptRegistry::register_language(&first);
    ScriptRegistry::register_language(&second);

    Thread thread;
    Thread::Settings settings;
    settings.priority = Thread::PRIORITY_HIGH;
    thread.start(&log_callback, nullptr, settings);
    thread.wait_to_finish();
    EXPECT_EQ(Thread::set_name("worker"), ERR_BUSY); // the hook's own answer

    Thread::_set_platform_funcs(nullptr);
    ScriptRegistry::remove_language(&second);
    ScriptRegistry::remove_language(&first);

    const std::vector<std::string> expected = {"priority 2", "init",        "first enter", "second enter", "callback",
                                               "first exit", "second exit", "term",        "name worker"};
    EXPECT_EQ(hook_log, expected);
    EXPECT_EQ(Thread::set_name("worker"), ERR_UNAVAILABLE);

    hook_log.clear(); // without hooks or languages the callback runs alone
    thread.start(&log_callback, nullptr);
    thread.wait_to_finish();
    EXPECT_EQ(hook_log, std::vector<std::string>{"callback"});
}

namespace {

// Its thread_exit says it is inside and then waits to be let go.
class SlowExitLanguage : public ScriptLanguage {
public:
    Semaphore inside;
    Semaphore go;
    String get_name() const override { return "slow"; }
    void thread_exit() override {
        inside.post();
        go.wait();
    }
};

void do_nothing(void *) {}

} // namespace

// The language table changes on the main thread while other threads end: a language must not be
// removed (and then deleted by its owner) while a thread is still inside its thread_exit.
TEST(Thread, ALanguageIsNotRemovedWhileAThreadIsInsideItsHooks) {
    SlowExitLanguage slow;
    ScriptRegistry::register_language(&slow);
    Thread thread;
    thread.start(&do_nothing, nullptr);
    slow.inside.wait();

    std::atomic<bool> removing{false};
    std::atomic<bool> removed{false};
    std::thread remover([&]() {
        removing = true;
        ScriptRegistry::remove_language(&slow);
        removed = true;
    });
    wait_until([&]() { return removing.load(); });
    yield_to_other_threads();
    const bool removed_while_inside = removed.load();
    slow.go.post();
    remover.join();
    thread.wait_to_finish();
    EXPECT_FALSE(removed_while_inside);
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(ScriptRegistry::get_language_count(), 0);
}
