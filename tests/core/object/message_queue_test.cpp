/*
 * Exercises the deferred message queue, which stores calls, property sets and notifications as
 * records in a fixed-size buffer and runs them in push order when flushed. MqProbe is the usual
 * receiver: what reaches it is appended to the shared `events` vector, which the tests compare
 * with the expected order. The fixture clears that vector and makes a probe before a test, while
 * the queue is made by the test itself and must be deleted before another can become the
 * singleton. Printed statistics and error reports are captured separately, and fill_to brings the
 * buffer to an exact level for the capacity tests.
 */
#include "core/object/message_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/templates/pool_vector.h"
#include "core/string/print_string.h"
#include "core/config/project_settings.h"
#include "core/object/reference.h"
#include "core/object/script_language.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Copies into a std::string before the temporary UTF-8 buffer dies at the end of the return
// statement, so the result can be kept and compared freely.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

std::vector<std::string> events; // what the probes saw, in order

// Answers "record_then_script" in place of the probe's bound method once attached.
class MqScriptInstance : public ScriptInstance {
public:
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    // Claims a single name, so attaching the script changes who answers that method and leaves the
    // probe's other methods to their class bindings.
    bool has_method(const StringName &p_method) const override { return p_method == StringName("record_then_script"); }
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override {
        // The argument count is checked as well because p_args[0] is read below.
        if (p_method != StringName("record_then_script") || p_argcount != 1) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return Variant();
        }
        r_error.error = Variant::CallError::CALL_OK;
        events.push_back("script " + std::to_string((int)*p_args[0]));
        return Variant();
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
};

// Records every call, set and notification it receives, and can queue more while it runs.
class MqProbe : public Object {
    VXCLASS(MqProbe, Object);

    int value = 0;

protected:
    static void _bind_methods() {
        ClassDB::bind_method("record", &MqProbe::record);
        ClassDB::bind_method("requeue", &MqProbe::requeue);
        ClassDB::bind_method("requeue_forever", &MqProbe::requeue_forever);
        ClassDB::bind_method("flush_inside", &MqProbe::flush_inside);
        ClassDB::bind_method("set_value", &MqProbe::set_value);
        ClassDB::bind_method("get_value", &MqProbe::get_value);
        ClassDB::bind_method("make_counted", &MqProbe::make_counted);
        ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "count_args", &MqProbe::count_args);
        ClassDB::bind_method("record_then_script", &MqProbe::record_then_script);
        // The property goes through set_value, so a queued set of "value" leaves a "set N" line in
        // the events.
        ClassDB::add_property("MqProbe", PropertyInfo(Variant::INT, "value"), "set_value", "get_value");
    }

    // Lets the notification sent during construction pass without an event, so that a new probe
    // starts with a clean record.
    bool initialized = false;

    void _notification(int p_what) {
        if (!initialized) {
            initialized = true; // the first one is NOTIFICATION_POSTINITIALIZE
            return;
        }
        // Deleting a probe must not add an event either, since several tests free one and then
        // compare the whole list.
        if (p_what != NOTIFICATION_PREDELETE) {
            events.push_back("notify " + std::to_string(p_what));
        }
    }

public:
    // Keeps the id and not a reference, so a test can look up whether the object still exists
    // without keeping it alive itself.
    static inline ObjectID last_counted = 0;

    void record(int p_n) { events.push_back("call " + std::to_string(p_n)); }
    // Records, then attaches a script that answers the next call of this name.
    void record_then_script(int p_n) {
        events.push_back("call " + std::to_string(p_n));
        set_script_instance(memnew(MqScriptInstance));
    }
    // Pushes itself again with one less until the argument reaches zero. Starting from 3 it runs
    // four times, with 3, 2, 1 and 0.
    void requeue(int p_left) {
        events.push_back("requeue " + std::to_string(p_left));
        if (p_left > 0) {
            (void)MessageQueue::get_singleton()->push_call(this, "requeue", p_left - 1);
        }
    }
    // Has no counter to stop it. The chain ends when a push is refused for lack of room, and the
    // result of that push is deliberately ignored here.
    void requeue_forever() {
        events.push_back("again");
        (void)MessageQueue::get_singleton()->push_call(this, "requeue_forever");
    }
    // The message is pushed before the nested flush so that the order of events gives the answer:
    // if the inner flush ran anything, "call 99" would come before "inner flush returned".
    void flush_inside() {
        (void)MessageQueue::get_singleton()->push_call(this, "record", 99);
        MessageQueue::get_singleton()->flush();
        events.push_back("inner flush returned");
    }
    void set_value(int p_value) {
        value = p_value;
        events.push_back("set " + std::to_string(p_value));
    }
    int get_value() const { return value; }
    // The local Ref ends with the method, so the returned value is the last owner and the object
    // lives just as long as the caller keeps that result.
    Ref<Reference> make_counted() {
        Ref<Reference> counted;
        counted.instance();
        last_counted = counted->get_instance_id();
        return counted;
    }
    // Receives the raw argument array and its length, which lets a test see how many arguments
    // arrived, including none. It has to set the call result itself.
    Variant count_args(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
        (void)p_args;
        r_error.error = Variant::CallError::CALL_OK;
        events.push_back("args " + std::to_string(p_argcount));
        return Variant();
    }
};

// Collects printed lines.
class PrintCapture {
    PrintHandlerList handler;

    // Static because the print handler takes a plain function pointer; the object comes back
    // through the userdata pointer. Error lines are skipped, as ReportCounter deals with those.
    static void _on_print(void *p_self, const String &p_string, bool p_error) {
        if (!p_error) {
            static_cast<PrintCapture *>(p_self)->lines.push_back(text(p_string));
        }
    }

public:
    std::vector<std::string> lines;
    PrintCapture() {
        handler.printfunc = &PrintCapture::_on_print;
        // The handler holds this object's address, so the destructor has to unregister it before
        // the memory goes away.
        handler.userdata = this;
        add_print_handler(&handler);
    }
    ~PrintCapture() { remove_print_handler(&handler); }
};

// A record takes one header plus one slot for each value it carries: a notification has no slot, a
// set has one, and a call has one per argument. The byte counts in the tests below are built from
// these two sizes.
constexpr uint32_t HEADER = sizeof(MessageQueue::Message);
constexpr uint32_t SLOT = sizeof(Variant);
const char *const OOM_MESSAGE =
    "Message queue out of memory. Try increasing 'memory/limits/message_queue/max_size_kb' in project settings.";

class MessageQueueTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ClassDB::register_class<MqProbe>(); }

    void SetUp() override {
        // The vector is shared by the whole program, so lines left by the previous test have to go
        // before this one starts.
        events.clear();
        probe = memnew(MqProbe);
    }
    void TearDown() override {
        // Deleting the queue releases waiting messages without running them and frees the
        // singleton for the next test. Tests that made no queue, or already deleted theirs and
        // cleared the pointer, arrive here with null, which delete accepts.
        delete queue;
        queue = nullptr;
        memdelete(probe);
    }

    // Overwrites `queue` without deleting the old one, so a test that wants a second queue must
    // delete the first beforehand.
    MessageQueue *make_queue(uint32_t p_kb = MessageQueue::DEFAULT_MAX_SIZE_KB) {
        queue = new MessageQueue(p_kb);
        return queue;
    }

    // Queues notifications 500 and one call with some nil arguments so that exactly p_bytes are used.
    static bool fill_to(MessageQueue *p_queue, uint32_t p_bytes) {
        // Adds arguments to the call one at a time until the rest divides evenly into bare
        // headers. Were a header 24 bytes and a slot 16, 1000 bytes would leave 976 with no
        // argument, which does not divide by 24, and 960 with one, which gives 40 notifications.
        // The loop condition also keeps the unsigned subtraction from wrapping below zero.
        for (uint32_t args = 0; args * SLOT + HEADER <= p_bytes; args++) {
            const uint32_t rest = p_bytes - HEADER - args * SLOT;
            if (rest % HEADER == 0) {
                std::vector<Variant> values(args);
                // Filled after `values` has its final size, so the collected addresses stay valid
                // for the push.
                std::vector<const Variant *> pointers;
                for (Variant &v : values) {
                    pointers.push_back(&v);
                }
                // The target id is meant to belong to no object, so the filler leaves no trace in
                // the events when it is flushed.
                if (p_queue->push_call(1u << 30, "filler", pointers.data(), (int)args) != OK) {
                    return false;
                }
                for (uint32_t i = 0; i < rest / HEADER; i++) {
                    if (p_queue->push_notification(1u << 30, 500) != OK) {
                        return false;
                    }
                }
                return true;
            }
        }
        // No number of arguments gave an exact fit, or the request was smaller than one header.
        // Callers assert on the result, since a wrong fill level would make the capacity checks
        // meaningless.
        return false;
    }

    MessageQueue *queue = nullptr;
    MqProbe *probe = nullptr;
};

TEST_F(MessageQueueTest, RunsCallsSetsAndNotificationsInPushOrder) {
    make_queue();
    // Constructing a queue makes it the singleton, which the probe's own requeueing methods rely
    // on.
    EXPECT_EQ(MessageQueue::get_singleton(), queue);
    const ObjectID id = probe->get_instance_id();
    const Variant three = 3;
    const Variant *args[1] = {&three};

    EXPECT_EQ(queue->push_notification(id, 13), OK);
    EXPECT_EQ(queue->push_call(id, "record", args, 1), OK);
    EXPECT_EQ(queue->push_set(id, "value", 7), OK);
    probe->call_deferred("record", 1, Variant(), 3); // the arguments end at the nil
    EXPECT_EQ(queue->push_call(probe, "count_args"), OK);
    EXPECT_EQ(queue->push_notification(id, 0), OK);
    EXPECT_TRUE(events.empty()); // nothing runs before the flush

    queue->flush();
    EXPECT_EQ(events, (std::vector<std::string>{"notify 13", "call 3", "set 7", "call 1", "args 0", "notify 0"}));
    EXPECT_EQ(probe->get_value(), 7);

    events.clear();
    queue->flush(); // the flush emptied the queue
    EXPECT_TRUE(events.empty());
}

TEST_F(MessageQueueTest, MessagesQueuedWhileFlushingRunInTheSameFlush) {
    make_queue();
    EXPECT_EQ(queue->push_call(probe, "requeue", 3), OK);
    EXPECT_EQ(queue->push_call(probe, "record", 1), OK);
    queue->flush();
    // New messages go to the end of the buffer. "requeue 2" is pushed while "requeue 3" runs, but
    // "record" was already waiting, so "call 1" comes in between.
    EXPECT_EQ(events, (std::vector<std::string>{"requeue 3", "call 1", "requeue 2", "requeue 1", "requeue 0"}));
}

TEST_F(MessageQueueTest, AFlushInsideAFlushIsRefusedAndTheOuterOneRunsEverything) {
    make_queue();
    EXPECT_EQ(queue->push_call(probe, "flush_inside"), OK);
    EXPECT_EQ(queue->push_call(probe, "record", 1), OK);
    ReportCounter reports;
    queue->flush();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"flushing\" is true.");
    EXPECT_EQ(reports.last().function, "flush");
    // The refused flush returns at once, so its line comes first. "call 99" was pushed after
    // "record" with 1 had been queued, so it runs last.
    EXPECT_EQ(events, (std::vector<std::string>{"inner flush returned", "call 1", "call 99"}));
}

TEST_F(MessageQueueTest, MessagesForAFreedTargetAreDroppedAndTheirValuesReleased) {
    make_queue();
    MqProbe *doomed = memnew(MqProbe);
    const ObjectID id = doomed->get_instance_id();
    Ref<Reference> payload;
    payload.instance();

    EXPECT_EQ(queue->push_call(doomed, "record", 1), OK);
    EXPECT_EQ(queue->push_set(id, "value", Variant(payload.ptr())), OK);
    EXPECT_EQ(queue->push_notification(id, 5), OK);
    EXPECT_EQ(queue->push_call(probe, "record", 2), OK);
    EXPECT_EQ(payload->get_reference_count(), 2); // the queued set shares the value
    memdelete(doomed);

    ReportCounter reports;
    queue->flush();
    // A target that no longer exists is not an error. Its three messages are skipped silently and
    // the flush carries on to the probe's call.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"call 2"}));
    EXPECT_EQ(payload->get_reference_count(), 1);
}

TEST_F(MessageQueueTest, QueuedValuesAreReleasedWhenTheQueueIsDestroyed) {
    make_queue();
    Ref<Reference> payload;
    payload.instance();
    EXPECT_EQ(queue->push_set(probe->get_instance_id(), "value", Variant(payload.ptr())), OK);
    const Variant arg = Variant(payload.ptr());
    const Variant *args[1] = {&arg};
    EXPECT_EQ(queue->push_call(probe->get_instance_id(), "record", args, 1), OK);
    // The four owners are `payload`, `arg`, the value in the queued set and the argument in the
    // queued call.
    EXPECT_EQ(payload->get_reference_count(), 4);
    delete queue;
    queue = nullptr;
    EXPECT_EQ(payload->get_reference_count(), 2); // `payload` and `arg`
    EXPECT_TRUE(events.empty());                  // nothing ran
    EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
}

TEST_F(MessageQueueTest, TheResultOfADeferredCallIsDropped) {
    make_queue();
    EXPECT_EQ(queue->push_call(probe, "make_counted"), OK);
    queue->flush();
    // Shows that the method really ran and stored an id; otherwise the lookup below would find
    // nothing for the wrong reason.
    ASSERT_NE(MqProbe::last_counted, 0u);
    // Freed with the dropped result: nothing else holds it.
    EXPECT_EQ(ObjectDB::get_instance(MqProbe::last_counted), nullptr);
    // The field is static and would carry the old id into a repeated run, hiding a call that did
    // not happen.
    MqProbe::last_counted = 0;
}

TEST_F(MessageQueueTest, AFailedCallIsReportedOnlyWhenAskedFor) {
    make_queue();
    const ObjectID id = probe->get_instance_id();
    // The last argument asks for a report on failure. The same push with false fails in the same
    // way but has to stay silent.
    EXPECT_EQ(queue->push_call(id, "missing", nullptr, 0, true), OK);
    EXPECT_EQ(queue->push_call(id, "missing", nullptr, 0, false), OK);
    EXPECT_EQ(queue->push_call(id, "record", nullptr, 0, true), OK);

    ReportCounter reports;
    queue->flush();
    // "record" runs with its absent argument as nil: only the missing method is a failure.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Error calling deferred method: 'MqProbe::missing': Method not found..");
    for (const Report &report : reports.reports()) {
        EXPECT_EQ(report.function, "_call_function");
        EXPECT_EQ(report.file, "core/object/message_queue.cpp");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"call 0"}));
}

// A message that would fill the buffer to its last byte is refused; one header less fits.
TEST_F(MessageQueueTest, ARecordMustEndStrictlyBeforeTheCapacity) {
    make_queue(3);
    const uint32_t capacity = 3 * 1024;
    // From 3072 bytes this leaves room for exactly one header and one slot. A set needs just that
    // and would end at 3072, while a notification needs the header alone and ends one slot
    // earlier.
    ASSERT_TRUE(fill_to(queue, capacity - HEADER - SLOT)) << "header " << HEADER << ", slot " << SLOT;

    ReportCounter reports;
    EXPECT_EQ(queue->push_set(probe->get_instance_id(), "value", 1), ERR_OUT_OF_MEMORY); // would end at the capacity
    EXPECT_EQ(queue->push_notification(probe->get_instance_id(), 2), OK);                // still fits
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "push_set");

    // Two queues cannot both be the singleton, so the first goes before the second is made. This
    // also discards its contents, including the accepted notification, without running them.
    delete queue;
    make_queue(3);
    // Two headers are left. The first notification ends one header short of the capacity; the
    // second would end exactly on it and is refused, as is the call, which needs at least a
    // header.
    ASSERT_TRUE(fill_to(queue, capacity - 2 * HEADER));
    EXPECT_EQ(queue->push_notification(probe->get_instance_id(), 2), OK);
    EXPECT_EQ(queue->push_notification(probe->get_instance_id(), 3), ERR_OUT_OF_MEMORY);
    EXPECT_EQ(queue->push_call(probe, "record"), ERR_OUT_OF_MEMORY);

    // The refused messages left the queue as it was.
    events.clear();
    queue->flush();
    EXPECT_EQ(events, (std::vector<std::string>{"notify 2"}));
}

TEST_F(MessageQueueTest, OutOfMemoryReportsTheMessageAndTheStatistics) {
    make_queue(1);
    const std::string id = std::to_string(probe->get_instance_id());
    // Fills the queue before the captures below exist, so the refusal that ends this loop is not
    // among the counted reports.
    while (queue->push_call(probe, "record", 1) == OK) {
    }
    PrintCapture printed;
    ReportCounter reports;
    EXPECT_EQ(queue->push_call(probe, "record", 1), ERR_OUT_OF_MEMORY);
    // A notification is smaller than a call with an argument, so some may still fit after the call
    // was refused. The loop ends with exactly one refusal, which makes one report.
    while (queue->push_notification(probe->get_instance_id(), 4) == OK) {
    }
    // Not even a bare header fits any more, so a set with its value must be refused.
    EXPECT_EQ(queue->push_set(123456789, "value", 1), ERR_OUT_OF_MEMORY);

    ASSERT_EQ(reports.count(), 3);
    const char *functions[] = {"push_call", "push_notification", "push_set"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(reports.error(i), "Method failed. Returning: ERR_OUT_OF_MEMORY");
        EXPECT_EQ(reports.reports()[i].message, OOM_MESSAGE);
        EXPECT_EQ(reports.reports()[i].function, functions[i]);
    }
    ASSERT_GE(printed.lines.size(), 3u);
    EXPECT_EQ(printed.lines[0], "Failed method: MqProbe:record target ID: " + id);
    // The total depends on the header and slot sizes, so just the start of the line is compared.
    EXPECT_EQ(printed.lines[1].rfind("TOTAL BYTES: ", 0), 0u);
    EXPECT_EQ(printed.lines[2], "NULL count: 0");
    EXPECT_NE(std::find(printed.lines.begin(), printed.lines.end(), "Failed notification: 4 target ID: " + id),
              printed.lines.end());
    // No object has that id: the class part is empty.
    EXPECT_NE(std::find(printed.lines.begin(), printed.lines.end(), "Failed set: :value target ID: 123456789"),
              printed.lines.end());
}

TEST_F(MessageQueueTest, ASelfRequeueingCallEndsInOutOfMemoryAndLeavesTheQueueUsable) {
    make_queue(1);
    EXPECT_EQ(queue->push_call(probe, "requeue_forever"), OK);
    ReportCounter reports;
    PrintCapture printed;
    // Messages that have run keep their space until the flush ends. Every run therefore moves the
    // end of the buffer forward, until 1 KiB is used up and the push inside the probe is refused,
    // which ends the chain.
    queue->flush();
    // The statistics skip the messages this flush already ran and released: none is waiting.
    EXPECT_NE(std::find(printed.lines.begin(), printed.lines.end(), "NULL count: 0"), printed.lines.end());
    EXPECT_EQ(std::count_if(printed.lines.begin(), printed.lines.end(),
                            [](const std::string &p_line) { return p_line.rfind("CALL ", 0) == 0; }),
              0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, OOM_MESSAGE);
    EXPECT_GT(events.size(), 1u);

    events.clear();
    // The room is available again after the flush, so a normal push and run must work.
    EXPECT_EQ(queue->push_call(probe, "record", 1), OK);
    queue->flush();
    EXPECT_EQ(events, (std::vector<std::string>{"call 1"}));
}

TEST_F(MessageQueueTest, TheDefaultCapacityIsFourMebibytes) {
    make_queue();
    const uint32_t capacity = 4096 * 1024;
    uint32_t accepted = 0;
    while (queue->push_notification(probe->get_instance_id(), 500) == OK) {
        accepted++;
    }
    // Every header accepted ended strictly before the capacity; the refused one would not have.
    EXPECT_LT(accepted * HEADER, capacity);
    // Together the two bounds leave a single possible count, whatever the header size is.
    EXPECT_GE((accepted + 1) * HEADER, capacity);
}

// The size of a queue made at start-up comes from the project settings, read once.
TEST_F(MessageQueueTest, TheSettingSizesTheQueue) {
    // The settings object must exist and hold the value before the queue is constructed, since
    // that is when the size is read.
    ProjectSettings *settings = memnew(ProjectSettings);
    const char *name = "memory/limits/message_queue/max_size_kb";
    settings->set_setting(name, 1);
    // Passes no size, unlike make_queue, so the constructor has to look it up.
    queue = new MessageQueue();
    uint32_t accepted = 0;
    while (queue->push_notification(probe->get_instance_id(), 500) == OK) {
        accepted++;
    }
    // The division rounds down. With a header of 32 bytes it would give 1023 / 32 = 31, because a
    // 32nd record would end exactly at 1024; with 24 bytes it would give 42, ending at 1008.
    EXPECT_EQ(accepted, (1024 - 1) / HEADER); // 1 KiB; a message may not reach the last byte
    settings->set_setting(name, 4);           // read once: this queue keeps its size
    // Empties the queue so that the second count starts from zero and can be compared with the
    // first.
    queue->flush();
    accepted = 0;
    while (queue->push_notification(probe->get_instance_id(), 500) == OK) {
        accepted++;
    }
    EXPECT_EQ(accepted, (1024 - 1) / HEADER);
    memdelete(settings);

    delete queue;
    // The settings object is gone by now, so the constructor finds no value to use and falls back
    // to its default.
    queue = new MessageQueue(); // without settings: the default
    accepted = 0;
    while (queue->push_notification(probe->get_instance_id(), 500) == OK) {
        accepted++;
    }
    EXPECT_EQ(accepted, (4096 * 1024 - 1) / HEADER);
}

TEST_F(MessageQueueTest, StatisticsCountWhatIsQueued) {
    make_queue();
    MqProbe *doomed = memnew(MqProbe);
    const ObjectID id = probe->get_instance_id();
    // No method "foo" or property "bar" is bound, which does not matter: these messages are
    // counted and then destroyed without being run.
    EXPECT_EQ(queue->push_call(id, "foo", nullptr, 0), OK);
    EXPECT_EQ(queue->push_set(id, "bar", 1), OK);
    EXPECT_EQ(queue->push_call(doomed, "foo"), OK);
    EXPECT_EQ(queue->push_notification(id, 13), OK);
    EXPECT_EQ(queue->push_call(id, "foo", nullptr, 0), OK);
    memdelete(doomed);

    PrintCapture printed;
    queue->print_contents();
    // Five records were pushed, and the set is the one that carries a value, hence five headers
    // and one slot.
    const std::string bytes = std::to_string(5 * HEADER + SLOT);
    // The call to the deleted probe is counted under NULL and not under its name, so "foo" shows 2
    // although it was pushed three times.
    EXPECT_EQ(printed.lines,
              (std::vector<std::string>{"Object was deleted while awaiting a callback", "TOTAL BYTES: " + bytes,
                                        "NULL count: 1", "SET bar: 1", "CALL foo: 2", "NOTIFY 13: 1"}));
}

// Names held by nothing but queued messages stay valid until they run, also past the queue's
// table of names in use (64), and the statistics count each of them.
TEST_F(MessageQueueTest, ManyNamesMadeOnlyForTheQueueStayValidUntilTheyRun) {
    make_queue();
    const ObjectID id = probe->get_instance_id();
    constexpr int NAMES = 100;
    for (int i = 0; i < NAMES; i++) {
        // The StringName is a temporary that is gone after this line, so from here on the queued
        // message alone has to keep the name valid.
        ASSERT_EQ(queue->push_set(id, StringName("only_queued_" + itos(i)), i), OK);
        ASSERT_EQ(queue->push_call(probe, "record", i), OK);
    }
    PrintCapture printed;
    queue->print_contents();
    // Both kinds of record pushed in the loop carry one value, so the total is 200 times a header
    // plus a slot.
    EXPECT_EQ(printed.lines[0], "TOTAL BYTES: " + std::to_string(NAMES * 2 * (HEADER + SLOT)));
    for (int i = 0; i < NAMES; i++) {
        const std::string line = "SET only_queued_" + std::to_string(i) + ": 1";
        EXPECT_NE(std::find(printed.lines.begin(), printed.lines.end(), line), printed.lines.end()) << line;
    }
    EXPECT_EQ(printed.lines.back(), "CALL record: " + std::to_string(NAMES));

    queue->flush();
    // The probe has no properties with these names, so the sets leave no event and just the 100
    // calls are counted.
    ASSERT_EQ(events.size(), size_t(NAMES));
    EXPECT_EQ(events.front(), "call 0");
    EXPECT_EQ(events.back(), "call " + std::to_string(NAMES - 1));

    // The table was emptied with the queue: new names take its place.
    printed.lines.clear();
    // If old entries survived the flush, lines for the earlier names would turn up beside this
    // one.
    EXPECT_EQ(queue->push_set(id, StringName("after_flush"), 1), OK);
    queue->print_contents();
    EXPECT_EQ(printed.lines, (std::vector<std::string>{"TOTAL BYTES: " + std::to_string(HEADER + SLOT),
                                                       "NULL count: 0", "SET after_flush: 1"}));
}

// The count field is 16 bits wide: what does not fit is refused instead of being cut short.
TEST_F(MessageQueueTest, CountsThatDoNotFitSixteenBitsAreRefused) {
    make_queue();
    const ObjectID id = probe->get_instance_id();
    ReportCounter reports;
    struct Case {
        int notification;
        Error result;
    };
    // 32767 is the largest value accepted. 65536 + 13 is the telling case: cut to 16 bits it would
    // become 13 and pass for an ordinary notification.
    const Case cases[] = {
        {-1, ERR_INVALID_PARAMETER},        {0, OK}, {13, OK}, {32767, OK}, {32768, ERR_INVALID_PARAMETER},
        {65536 + 13, ERR_INVALID_PARAMETER}};
    for (const Case &c : cases) {
        EXPECT_EQ(queue->push_notification(id, c.notification), c.result) << c.notification;
    }
    // The refused values are -1, 32768 and 65549.
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_notification < 0\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.reports()[1].function, "push_notification");

    // Holds one value more than the limit, so the same array serves the refused count and the
    // largest accepted one.
    std::vector<Variant> values(32768, Variant(1));
    std::vector<const Variant *> pointers;
    for (const Variant &v : values) {
        pointers.push_back(&v);
    }
    EXPECT_EQ(queue->push_call(id, "count_args", pointers.data(), 32768), ERR_INVALID_PARAMETER);
    EXPECT_EQ(queue->push_call(id, "count_args", pointers.data(), -1), ERR_INVALID_PARAMETER);
    // The largest accepted count must also arrive whole, which the "args 32767" event confirms
    // after the flush.
    EXPECT_EQ(queue->push_call(id, "count_args", pointers.data(), 32767), OK);
    EXPECT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.last().function, "push_call");
    EXPECT_EQ(queue->push_call(probe, "record", 1), OK); // the walk over the buffer stays in step

    queue->flush();
    EXPECT_EQ(events, (std::vector<std::string>{"notify 0", "notify 13", "notify 32767", "args 32767", "call 1"}));
}

TEST_F(MessageQueueTest, ASecondQueueIsRefused) {
    make_queue();
    ReportCounter reports;
    MessageQueue *second = new MessageQueue(1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"singleton != nullptr\" is true.");
    EXPECT_EQ(reports.last().message, "A MessageQueue singleton already exists.");
    EXPECT_EQ(reports.last().function, "MessageQueue");
    // Destroying the refused queue must not clear the singleton, which still belongs to the first
    // one.
    delete second;
    EXPECT_EQ(MessageQueue::get_singleton(), queue);
}

TEST_F(MessageQueueTest, AZeroCapacityRefusesEveryPush) {
    make_queue(0);
    ReportCounter reports;
    // Even a bare header would pass the end of an empty buffer, so the smallest possible message
    // is refused.
    EXPECT_EQ(queue->push_notification(probe->get_instance_id(), 1), ERR_OUT_OF_MEMORY);
    queue->flush();
    EXPECT_TRUE(events.empty());
}

TEST_F(MessageQueueTest, ObjectCallAndSetGoThroughTheClassDatabase) {
    // No queue is made here: call and set act at once, so their events appear without a flush.
    Variant::CallError ce;
    const Variant five = 5;
    const Variant *args[1] = {&five};
    probe->call("record", args, 1, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    probe->call("nothing", nullptr, 0, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);

    bool valid = false;
    probe->set("value", 8, &valid);
    EXPECT_TRUE(valid);
    // An unknown property is reported through the flag and leaves no event behind.
    probe->set("nothing", 8, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(events, (std::vector<std::string>{"call 5", "set 8"}));
}

// With the class table sealed, a run of calls of one method on one object finds the method once;
// a script attached by one of them, another object or another count still decides the next call.
TEST_F(MessageQueueTest, ARunOfCallsKeepsItsMethodWhileNothingChanges) {
    make_queue();
    MqProbe *other = memnew(MqProbe);
    // Sealing covers the pushes and the flush and is undone right afterwards, so the class table
    // is open again for the tests that follow.
    ClassDB::seal();
    const Variant one = 1, two = 2, three = 3;
    const Variant *args1[1] = {&one}, *args2[1] = {&two}, *args3[1] = {&three};
    const Variant *pair[2] = {&one, &two};
    ASSERT_EQ(queue->push_call(probe->get_instance_id(), "record", args1, 1), OK);
    ASSERT_EQ(queue->push_call(probe->get_instance_id(), "record", args2, 1), OK);
    // Same method name but a different object: a method kept from the previous call must not bring
    // the previous target with it.
    ASSERT_EQ(queue->push_call(other->get_instance_id(), "record", args3, 1), OK);
    ASSERT_EQ(queue->push_call(other->get_instance_id(), "count_args", pair, 2), OK);
    // Same object and method as the line before, but no arguments, so the count must be taken
    // afresh from this message.
    ASSERT_EQ(queue->push_call(other->get_instance_id(), "count_args", nullptr, 0), OK);
    ASSERT_EQ(queue->push_call(probe->get_instance_id(), "record_then_script", args1, 1), OK);
    // Identical to the previous message except for its value, yet it must reach the script that
    // the previous one attached. Hence "call 1" is followed by "script 2".
    ASSERT_EQ(queue->push_call(probe->get_instance_id(), "record_then_script", args2, 1), OK);
    queue->flush();
    ClassDB::unseal();
    EXPECT_EQ(events, (std::vector<std::string>{"call 1", "call 2", "call 3", "args 2", "args 0", "call 1",
                                                "script 2"}));
    memdelete(other);
}

// Eight threads push while the main thread flushes: every message runs exactly once, each
// thread's in the order it pushed them.
TEST_F(MessageQueueTest, PushesFromEightThreadsWhileFlushingAllRunInOrder) {
    MessageQueue *mq = make_queue();
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 1000;
    // Counts the threads that are still pushing; the main thread keeps flushing until it reaches
    // zero.
    std::atomic<int> running{THREADS};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < PER_THREAD; i++) {
                // The number encodes its sender: thread 3's push 42 is sent as 3 * 1000 + 42 =
                // 3042.
                if (mq->push_call(probe, "record", t * PER_THREAD + i) != OK) {
                    refused++;
                }
            }
            running--;
        });
    }
    while (running.load() > 0) {
        // Messages run on the thread that flushes. Just the main thread does so, which is why
        // `events` needs no lock.
        mq->flush();
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Picks up messages pushed after the last flush in the loop had finished. The threads are
    // joined by then, so nothing more can arrive.
    mq->flush();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_EQ(events.size(), size_t(THREADS * PER_THREAD));
    // Holds, for each thread, the position expected next.
    std::vector<int> next(THREADS, 0);
    for (const std::string &event : events) {
        const int n = std::stoi(event.substr(5)); // "call N"
        // Division gives the thread and the remainder its position, so 3042 must be thread 3's
        // number 42. A lost, repeated or reordered message breaks the sequence at that point.
        ASSERT_EQ(n % PER_THREAD, next[n / PER_THREAD]++) << event;
    }
}

} // namespace
