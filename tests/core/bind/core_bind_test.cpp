/*
 * Checks the script-facing Marshalls, JSON, Thread, Mutex and Semaphore objects, mostly by calling
 * them by name as a script would. The conversion tests compare results and also the reports a
 * failure leaves, since many failures return a value that could pass for a normal empty one. The
 * thread tests start a bound method on a ThreadTarget and collect its result with wait_to_finish;
 * a started thread stays active until that call, even when its method has returned. For this
 * reason the fixture joins the thread before it frees the target. The lock tests use a second
 * thread where ownership matters.
 */
#include "core/bind/core_bind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/thread_steps.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// A call by name with every argument passed, nil ones included, as a script makes it.
Variant call(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args) {
    // The pointers lead into the caller's list, which outlives the call.
    std::vector<const Variant *> args;
    for (const Variant &arg : p_args) {
        args.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = p_object->call(p_method, args.data(), (int)args.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

// Returned as a plain Object, so the tests have to go through the bound names and cannot reach the
// C++ methods directly.
Object *marshalls() {
    return _Marshalls::get_singleton();
}

Object *json() {
    return _JSON::get_singleton();
}

// -- Marshalls ----------------------------------------------------------------------------------------

TEST(CoreBindMarshallsTest, ValuesBytesAndTextRoundTrip) {
    ASSERT_NE(marshalls(), nullptr);
    ReportCounter reports;
    EXPECT_EQ(text(call(marshalls(), "variant_to_base64", {Variant()})), "AAAAAA==");
    EXPECT_EQ(marshalls()->call("base64_to_variant", "AAAAAA==").get_type(), Variant::NIL);

    // Five characters but six bytes, because the second letter takes two in UTF-8; the size and
    // raw[1] below rest on that. A hex escape runs on over hex digits, so a letter from a to f
    // straight after it would change the bytes.
    const String hello = String::utf8("h\xc3\xa9llo");
    const String encoded = marshalls()->call("utf8_to_base64", hello);
    EXPECT_EQ(text(encoded), "aMOpbGxv");
    const PoolByteArray raw = marshalls()->call("base64_to_raw", encoded);
    ASSERT_EQ(raw.size(), 6);
    EXPECT_EQ(raw[1], 0xC3);
    EXPECT_EQ(String(marshalls()->call("base64_to_utf8", encoded)), hello);
    EXPECT_EQ(text(marshalls()->call("raw_to_base64", raw)), "aMOpbGxv");

    Array value;
    (void)value.push_back(42);
    (void)value.push_back("x");
    const Variant back = marshalls()->call("base64_to_variant", marshalls()->call("variant_to_base64", value));
    EXPECT_EQ(back, Variant(value));
    // Covers all the calls so far: valid input, nil included, leaves no report.
    EXPECT_EQ(reports.count(), 0);

    // Text that ends early, or holds "=" too soon, needs more room than its length allows.
    EXPECT_EQ(text(marshalls()->call("base64_to_utf8", "YWI=")), "ab");
    // The same text without its closing sign is refused, and the empty result alone would not show
    // why.
    EXPECT_EQ(text(marshalls()->call("base64_to_utf8", "YWI")), "");
    EXPECT_EQ(reports.count(), 1);
    // The report quotes the condition as it stands in the source, so rewording that expression in
    // the binding breaks this check.
    EXPECT_EQ(reports.last().error, "Condition \"CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char "
                                    "*)cstr.get_data(), strlen) != OK\" is true. Returned: String()");
}

TEST(CoreBindMarshallsTest, FailuresReportAndReturnEmptyResults) {
    ReportCounter reports;
    // Encoding takes an empty result as a failure, so empty input is reported as well.
    EXPECT_EQ(text(marshalls()->call("raw_to_base64", PoolByteArray())), "");
    EXPECT_EQ(reports.last().error, "Condition \"ret == \"\"\" is true. Returned: ret");
    EXPECT_EQ(text(marshalls()->call("utf8_to_base64", "")), "");
    EXPECT_EQ(reports.count(), 2);

    reports.clear();
    // Decoding is different: empty text gives an empty result and no report. A Variant, however,
    // cannot be read from nothing, so base64_to_variant below does complain.
    EXPECT_EQ(PoolByteArray(marshalls()->call("base64_to_raw", "")).size(), 0);
    EXPECT_EQ(text(marshalls()->call("base64_to_utf8", "")), "");
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(marshalls()->call("base64_to_variant", "").get_type(), Variant::NIL);
    EXPECT_EQ(reports.last().message, "Error when trying to decode Variant.");

    reports.clear();
    // The star is not part of the Base64 alphabet, so the whole text is refused and no partial
    // bytes come back.
    EXPECT_EQ(PoolByteArray(marshalls()->call("base64_to_raw", "YW*j")).size(), 0);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error,
              "Condition \"CryptoCore::b64_decode(&w[0], buf.size(), &arr_len, (unsigned char *)cstr.get_data(), "
              "strlen) != OK\" is true. Returned: PoolVector<uint8_t>()");

    // A character beyond ASCII is not cut to its low byte ("\u0161" would read as "a").
    reports.clear();
    // Cut to low bytes, this would be four valid characters and would decode without complaint, so
    // the range has to be checked before the text is narrowed.
    EXPECT_EQ(PoolByteArray(marshalls()->call("base64_to_raw", String::utf8("YW\xc5\xa1j"))).size(), 0);
    EXPECT_EQ(reports.last().message, "Base64 text may hold ASCII characters only.");

    // An object written whole is refused unless objects are allowed.
    Ref<JSONParseResult> object;
    object.instance();
    // A value other than the default, to show later that the contents came through and not just
    // the type.
    object->set_error_line(7);
    // The last argument asks for the object itself to be written. Reading it back needs the same
    // consent, which is off by default.
    const String whole = marshalls()->call("variant_to_base64", Variant(object.ptr()), true);
    reports.clear();
    EXPECT_EQ(marshalls()->call("base64_to_variant", whole).get_type(), Variant::NIL);
    EXPECT_EQ(reports.last().message, "Error when trying to decode Variant.");
    const Variant allowed = marshalls()->call("base64_to_variant", whole, true);
    Ref<JSONParseResult> decoded = Ref<JSONParseResult>(allowed);
    ASSERT_TRUE(decoded.is_valid());
    EXPECT_EQ(decoded->get_error_line(), 7);
}

// -- JSON ---------------------------------------------------------------------------------------------

TEST(CoreBindJSONTest, ParseGivesResultObjects) {
    ReportCounter reports;
    Ref<JSONParseResult> ok = Ref<JSONParseResult>(json()->call("parse", "{\"a\": [1, 2]}"));
    ASSERT_TRUE(ok.is_valid());
    EXPECT_EQ(ok->get_error(), OK);
    EXPECT_EQ(text(ok->get_error_string()), "");
    // A successful parse sets the line to 0, while a result that was never filled holds -1, as the
    // end of this test shows.
    EXPECT_EQ(ok->get_error_line(), 0);
    EXPECT_EQ(Dictionary(ok->get_result()).size(), 1);
    // The same value read as a property, the way a script reads it.
    EXPECT_EQ((int)ok->get("error"), (int)OK);
    EXPECT_EQ(reports.count(), 0);

    // Empty text is a parse error, not a nil value. The result object still comes back and carries
    // the error, and one report is left besides.
    Ref<JSONParseResult> empty = Ref<JSONParseResult>(json()->call("parse", ""));
    EXPECT_EQ(empty->get_error(), ERR_PARSE_ERROR);
    EXPECT_EQ(empty->get_error_line(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "parse");
    EXPECT_EQ(reports.last().error, "Error parsing JSON at line 0: " + text(empty->get_error_string()));

    Ref<JSONParseResult> trailing = Ref<JSONParseResult>(json()->call("parse", "[1] 2"));
    EXPECT_EQ(trailing->get_error(), ERR_PARSE_ERROR);
    EXPECT_EQ(text(trailing->get_error_string()), "Expected 'EOF'");
    // The leading [1] is valid by itself, but once the text as a whole fails, no partial result is
    // kept.
    EXPECT_EQ(trailing->get_result().get_type(), Variant::NIL);

    Ref<JSONParseResult> third_line = Ref<JSONParseResult>(json()->call("parse", "[\n1,\n?]"));
    // Lines count from 0, so the question mark on the third line is reported as 2.
    EXPECT_EQ(third_line->get_error_line(), 2);

    Object *made = ClassDB::instance("JSONParseResult");
    ASSERT_NE(made, nullptr);
    // The instance comes back as a bare pointer; the reference takes it over and frees it at the
    // end.
    Ref<JSONParseResult> fresh = Ref<JSONParseResult>(Variant(made));
    EXPECT_EQ(fresh->get_error_line(), -1);
    EXPECT_EQ(fresh->get_result().get_type(), Variant::NIL);
}

TEST(CoreBindJSONTest, PrintWithIndentAndSortedKeys) {
    Dictionary d;
    // Added in the order b, a, which the plain print keeps; sorting has to be asked for.
    d["b"] = 1;
    d["a"] = 2;
    EXPECT_EQ(text(json()->call("print", d)), "{\"b\":1,\"a\":2}");
    // With an indent each entry gets its own line and a space follows the colon; without one
    // neither is written.
    EXPECT_EQ(text(json()->call("print", d, "\t", true)), "{\n\t\"a\": 2,\n\t\"b\": 1\n}");
}

// -- Threads and locks --------------------------------------------------------------------------------

// A target object with bound methods of each shape.
class ThreadTarget : public Object {
    VXCLASS(ThreadTarget, Object);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("no_arguments", &ThreadTarget::no_arguments);
        ClassDB::bind_method("one_argument", &ThreadTarget::one_argument);
        // The trailing 5 is the default for p_value, used when a start passes no user data.
        ClassDB::bind_method("defaulted", &ThreadTarget::defaulted, 5);
        ClassDB::bind_method("wait_on_self", &ThreadTarget::wait_on_self);
    }

public:
    // Raised on the started thread and read by the test, hence atomic.
    std::atomic<int> calls{0};
    // Starts as a text, so a method called with nil can be told from one that did not run.
    Variant seen = "unset";
    // Borrowed from the fixture's reference, and set just by the test that needs it.
    _Thread *thread = nullptr;
    // Written on the started thread, so it may be read only after that thread is no longer alive.
    Variant self_wait;

    int no_arguments() {
        calls++;
        return 7;
    }
    Variant one_argument(const Variant &p_value) {
        calls++;
        seen = p_value;
        return p_value;
    }
    int defaulted(int p_value) {
        calls++;
        return p_value * 2;
    }
    // Runs on the very thread it waits for, which must be refused, as the wait could never end.
    void wait_on_self() { self_wait = thread->wait_to_finish(); }
};

class CoreBindThreadTest : public testing::Test {
protected:
    // Runs once, before the first test, so that the methods are bound by the time a thread looks
    // them up by name.
    static void SetUpTestSuite() { ClassDB::register_class<ThreadTarget>(); }
    ThreadTarget *target = nullptr;
    Ref<_Thread> thread;
    void SetUp() override {
        target = memnew(ThreadTarget);
        thread.instance();
    }
    // Joins first, because a thread still running would use the target after it is freed. This
    // also covers a test that leaves early on a failed assertion.
    void TearDown() override {
        if (thread->is_active()) {
            thread->wait_to_finish();
        }
        thread.unref();
        memdelete(target);
    }
    // Leaves the user data out entirely when it is nil, so the tests can see what a start without
    // it does. The result goes through int because a Variant holds the error as a number.
    Error start(const char *p_method, const Variant &p_userdata = Variant()) {
        if (p_userdata.get_type() == Variant::NIL) {
            return (Error)(int)thread->call("start", Variant(target), p_method);
        }
        return (Error)(int)thread->call("start", Variant(target), p_method, p_userdata);
    }
};

TEST_F(CoreBindThreadTest, RunsTheMethodAndHandsBackItsResult) {
    const String idle_id = thread->call("get_id");
    EXPECT_FALSE(thread->call("is_active").booleanize());
    ASSERT_EQ(start("no_arguments"), OK);
    // Active means started and not yet waited for, so this holds even if the method has already
    // returned.
    EXPECT_TRUE(thread->is_active());
    EXPECT_NE(text(thread->call("get_id")), text(idle_id));
    EXPECT_EQ((int)thread->call("wait_to_finish"), 7);
    EXPECT_FALSE(thread->is_active());
    EXPECT_FALSE(thread->is_alive());
    // After the wait the id is back to what it was before the start.
    EXPECT_EQ(text(thread->get_id()), text(idle_id));

    // Without user data: a parameter without default gets a null argument, a defaulted one none.
    ASSERT_EQ(start("one_argument"), OK);
    EXPECT_EQ(thread->wait_to_finish().get_type(), Variant::NIL);
    EXPECT_EQ(target->seen.get_type(), Variant::NIL);
    ASSERT_EQ(start("defaulted"), OK);
    // The default of 5, doubled: the method ran with its own default and not with a nil read as 0.
    EXPECT_EQ((int)thread->wait_to_finish(), 10);
    ASSERT_EQ(start("one_argument", "data"), OK);
    EXPECT_EQ(text(thread->wait_to_finish()), "data");
}

TEST_F(CoreBindThreadTest, RefusesBadStartsAndWaits) {
    ReportCounter reports;
    EXPECT_EQ(start("missing"), ERR_INVALID_PARAMETER);
    // A refused start leaves the object idle, so it can be started later.
    EXPECT_FALSE(thread->is_active());
    EXPECT_EQ((int)call(thread.ptr(), "start", {Variant((Object *)nullptr), "no_arguments"}),
              (int)ERR_INVALID_PARAMETER);
    // Goes through the helper so that the nil user data is really passed and the priority lands in
    // fourth place. Valid priorities end at 2.
    EXPECT_EQ((int)call(thread.ptr(), "start", {Variant(target), "no_arguments", Variant(), 3}),
              (int)ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().error, "Index p_priority = 3 is out of bounds (PRIORITY_MAX = 3).");
    EXPECT_EQ((int)call(thread.ptr(), "start", {Variant(target), "no_arguments", Variant(), -1}),
              (int)ERR_INVALID_PARAMETER);
    // The index is checked as unsigned, so -1 shows up as 4294967295 and fails against the same
    // upper limit.
    EXPECT_EQ(reports.last().error, "Index p_priority = 4294967295 is out of bounds (PRIORITY_MAX = 3).");

    reports.clear();
    EXPECT_EQ(thread->call("wait_to_finish").get_type(), Variant::NIL);
    EXPECT_EQ(reports.last().message, "Thread must have been started to wait for its completion.");

    ASSERT_EQ(start("no_arguments"), OK);
    // Now the method has returned but nobody has waited, so the thread is no longer alive yet
    // still active.
    wait_until([&]() { return !thread->is_alive(); });
    // Started twice: refused even once the first target returned.
    EXPECT_EQ(start("no_arguments"), ERR_ALREADY_IN_USE);
    EXPECT_EQ(reports.last().message, "Thread already started.");
    // The result of the first start is kept until it is collected, and the call count of 1 shows
    // that the refused start ran nothing.
    EXPECT_EQ((int)thread->wait_to_finish(), 7);
    EXPECT_EQ(target->calls.load(), 1);

    // A bound method takes what it is given: user data for one without parameters is ignored.
    reports.clear();
    ASSERT_EQ(start("no_arguments", 1), OK);
    EXPECT_EQ((int)thread->wait_to_finish(), 7);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(CoreBindThreadTest, AThreadCannotWaitForItself) {
    // Must be set before the start, since the method reads it on the new thread.
    target->thread = thread.ptr();
    ReportCounter reports(ReportCounter::ALL_THREADS); // the report comes from another thread
    ASSERT_EQ(start("wait_on_self"), OK);
    // The report comes before the target returns: once the thread is no longer alive, it is in.
    wait_until([&]() { return !thread->is_alive(); });
    // The refused wait gives nil; reading it is free of a race because the thread has already
    // ended.
    EXPECT_EQ(target->self_wait.get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "A Thread can't wait for itself to finish.");
    EXPECT_TRUE(thread->is_active()); // still joinable by its owner
    thread->wait_to_finish();
}

TEST(CoreBindLockTest, MutexAndSemaphore) {
    Ref<_Mutex> mutex;
    mutex.instance();
    mutex->call("lock");
    // The same thread may lock again, but every lock needs its own unlock, hence the two further
    // down.
    EXPECT_EQ((int)mutex->call("try_lock"), (int)OK); // recursive
    // Starts as OK, so the ERR_BUSY expected below has to come from the other thread.
    Error from_other = OK;
    // A second thread is needed here, as trying from this one would succeed.
    std::thread other([&]() {
        from_other = mutex->try_lock();
        mutex->unlock(); // not held here: no effect, and no end of the process
    });
    // The join comes before the read, so from_other is not touched by two threads at once.
    other.join();
    EXPECT_EQ(from_other, ERR_BUSY);
    mutex->unlock();
    mutex->unlock();
    // Both locks are released now. This thread gets the mutex and must give it back itself before
    // it ends.
    std::thread again([&]() {
        from_other = mutex->try_lock();
        mutex->unlock();
    });
    again.join();
    EXPECT_EQ(from_other, OK);

    Ref<_Semaphore> semaphore;
    semaphore.instance();
    // The count starts at 0, and try_wait says so at once instead of blocking.
    EXPECT_EQ((int)semaphore->call("try_wait"), (int)ERR_BUSY);
    semaphore->call("post");
    semaphore->call("post");
    EXPECT_EQ((int)semaphore->call("try_wait"), (int)OK);
    // One of the two posts is left, so the blocking wait returns immediately. Without it the test
    // would hang here.
    EXPECT_EQ((int)semaphore->call("wait"), (int)OK);
    EXPECT_EQ((int)semaphore->call("try_wait"), (int)ERR_BUSY);
}

} // namespace
