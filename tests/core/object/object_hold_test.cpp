#include "core/object/object_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/reference.h"
#include "core/os/memory.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// What the code that went on after a handler freed the object saw, and the destructors run so far.
struct Seen {
    bool gone_at_once = false;       // out of ObjectDB as soon as the handler returned
    bool destroyed_meanwhile = false; // its destructor had already run (its memory released)
};
Seen seen;
std::vector<std::string> destroyed; // class names, in the order their destructors ran

// Emits "poke", then goes on with its own members without looking itself up again: the shape of
// every site where a re-check was missed. A handler of "poke" frees it.
class Fragile : public Object {
    VXCLASS(Fragile, Object);

public:
    static constexpr int NOTIFICATION_POKE = 7001;
    int64_t value = 0;
    Object *partner = nullptr; // freed by this object's predelete step, as a Node frees its children

    int64_t poke_then_touch() {
        const ObjectID id = get_instance_id();
        const size_t destroyed_before = destroyed.size();
        (void)emit_signal("poke");
        seen.gone_at_once = ObjectDB::get_instance(id) == nullptr;
        seen.destroyed_meanwhile = destroyed.size() != destroyed_before;
        return ++value; // freed memory, unless the engine still holds the object
    }
    void set_level(int64_t p_level) { value = poke_then_touch() + p_level; }
    int64_t get_level() { return poke_then_touch(); }
    // The call runs in the notification under way: the outer hold is the notification's.
    int64_t poke_in_notification() {
        const size_t destroyed_before = destroyed.size();
        notification(NOTIFICATION_POKE);
        const bool destroyed_by_inner = destroyed.size() != destroyed_before;
        seen.destroyed_meanwhile = seen.destroyed_meanwhile || destroyed_by_inner;
        return ++value;
    }
    ~Fragile() override { destroyed.push_back("Fragile"); }

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_POKE) {
            (void)poke_then_touch();
        } else if (p_what == NOTIFICATION_PREDELETE && partner) {
            memdelete(partner);
        }
    }
    static void _bind_methods() {
        ClassDB::bind_method("poke_then_touch", &Fragile::poke_then_touch);
        ClassDB::bind_method("poke_in_notification", &Fragile::poke_in_notification);
        ClassDB::bind_method("set_level", &Fragile::set_level);
        ClassDB::bind_method("get_level", &Fragile::get_level);
        ClassDB::add_property("Fragile", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        ClassDB::add_signal("Fragile", MethodInfo("poke"));
        ClassDB::add_signal("Fragile", MethodInfo("go"));
    }
};

class Partner : public Object {
    VXCLASS(Partner, Object);

public:
    ~Partner() override { destroyed.push_back("Partner"); }
};

class FragileReference : public Reference {
    VXCLASS(FragileReference, Reference);

public:
    std::function<void()> on_poke;
    int64_t value = 0;

    int64_t poke_then_touch() {
        if (on_poke) {
            on_poke();
        }
        return ++value;
    }
    ~FragileReference() override { destroyed.push_back("FragileReference"); }

protected:
    static void _bind_methods() { ClassDB::bind_method("poke_then_touch", &FragileReference::poke_then_touch); }
};

class ObjectHoldTest : public testing::Test {
protected:
    MessageQueue *own_queue = nullptr; // made when the binary has none

    void SetUp() override {
        if (!MessageQueue::get_singleton()) {
            own_queue = new MessageQueue(MessageQueue::DEFAULT_MAX_SIZE_KB);
        }
        seen = Seen();
        destroyed.clear();
        // Classes register on their first object, which must come before any test seals the table.
        memdelete(memnew(Fragile));
        memdelete(memnew(Partner));
        Ref<FragileReference>().instance();
        destroyed.clear();
    }
    void TearDown() override { delete own_queue; }

    // A Fragile whose "poke" handler frees it as a script's free() does (a call of "free").
    Fragile *make_freed_by_poke(SignalLog &r_log) {
        Fragile *fragile = memnew(Fragile);
        r_log.listen(fragile, "poke");
        r_log.on_delivery = [fragile] { (void)fragile->call("free"); };
        return fragile;
    }
};

// Every way the engine runs code for an object holds it: the handler's free takes the object out at
// once, and its memory stays until that code is done, so the code going on after the emission
// reads its own members, not freed memory. With the class table sealed, emissions and flushes call
// the bound method directly, without the call by name.
TEST_F(ObjectHoldTest, CodeRunForAnObjectKeepsItsMemoryPastAFreeInAHandler) {
    struct Case {
        const char *name;
        std::function<void(Fragile *, Object *)> enter; // the fragile object, and a source whose "go" reaches it
    };
    const Case cases[] = {
            {"call by name", [](Fragile *p_fragile, Object *) { (void)p_fragile->call("poke_then_touch"); }},
            {"every level (input dispatch)",
             [](Fragile *p_fragile, Object *) { p_fragile->call_multilevel("poke_then_touch", nullptr, 0); }},
            {"property setter", [](Fragile *p_fragile, Object *) { p_fragile->set("level", 3); }},
            {"property getter", [](Fragile *p_fragile, Object *) { (void)p_fragile->get("level"); }},
            {"notification", [](Fragile *p_fragile, Object *) { p_fragile->notification(Fragile::NOTIFICATION_POKE); }},
            {"signal delivery", [](Fragile *, Object *p_source) { (void)p_source->emit_signal("go"); }},
            {"deferred call",
             [](Fragile *p_fragile, Object *) {
                 p_fragile->call_deferred("poke_then_touch");
                 MessageQueue::get_singleton()->flush();
             }},
    };
    for (const bool sealed : {false, true}) {
        for (const Case &c : cases) {
            const std::string name = std::string(c.name) + (sealed ? " (sealed)" : "");
            SignalLog *log = memnew(SignalLog);
            Fragile *fragile = make_freed_by_poke(*log);
            const ObjectID id = fragile->get_instance_id();
            Fragile *source = memnew(Fragile);
            ASSERT_EQ(source->connect("go", fragile, "poke_then_touch"), OK);
            seen = Seen();
            destroyed.clear();
            if (sealed) {
                ClassDB::seal();
            }
            ReportCounter reports;
            c.enter(fragile, source);
            if (sealed) {
                ClassDB::unseal();
            }
            EXPECT_TRUE(seen.gone_at_once) << name;
            EXPECT_FALSE(seen.destroyed_meanwhile) << name;
            EXPECT_EQ(destroyed, std::vector<std::string>{"Fragile"}) << name; // once, when the code ended
            EXPECT_EQ(ObjectDB::get_instance(id), nullptr) << name;
            ASSERT_EQ(reports.count(), 1) << name; // freed while emitting "poke"
            EXPECT_EQ(reports.last().function, "~Object") << name;
            memdelete(source);
            memdelete(log);
        }
    }
}

// Holds nest: the memory goes when the outermost hold ends, not the one the free happened under.
TEST_F(ObjectHoldTest, TheOutermostHoldEndsTheDeletion) {
    SignalLog *log = memnew(SignalLog);
    Fragile *fragile = make_freed_by_poke(*log);
    ReportCounter reports;
    EXPECT_EQ(fragile->call("poke_in_notification"), Variant(int64_t(2)));
    EXPECT_FALSE(seen.destroyed_meanwhile);
    EXPECT_EQ(destroyed, std::vector<std::string>{"Fragile"});
    EXPECT_EQ(reports.count(), 1);
    memdelete(log);
}

// What a free of a held object does at once: the Variants see a dead object (those made afterwards
// by the code still running too), its connections go
// both ways (nothing emits into it, nor does it emit), it takes no new ones, a call queued for it
// is dropped, and the objects its predelete step frees go with it, destroyed first, as they would
// be without a hold.
TEST_F(ObjectHoldTest, AFreeUnderAHoldDetachesAtOnceAndDestroysAtTheEnd) {
    Fragile *fragile = memnew(Fragile);
    Partner *partner = memnew(Partner);
    fragile->partner = partner;
    const ObjectID partner_id = partner->get_instance_id();
    const Variant as_variant = fragile;
    SignalLog *outgoing = memnew(SignalLog);
    outgoing->listen(fragile, "go");
    Fragile *source = memnew(Fragile);
    ASSERT_EQ(source->connect("go", fragile, "poke_then_touch"), OK);
    ReportCounter reports;
    {
        const ObjectHold hold(fragile);
        fragile->call_deferred("poke_then_touch");
        memdelete(fragile);
        EXPECT_TRUE(destroyed.empty());
        EXPECT_TRUE(as_variant.is_invalid_object());
        EXPECT_EQ(static_cast<Object *>(as_variant), nullptr);
        EXPECT_EQ(ObjectDB::get_instance(partner_id), nullptr);
        EXPECT_TRUE(Variant(partner).is_invalid_object()); // also when made after the free
        EXPECT_FALSE(ObjectDB::instance_validate(fragile));
        EXPECT_TRUE(ObjectHold::is_held(fragile));

        EXPECT_EQ(source->emit_signal("go"), ERR_UNAVAILABLE); // its connection went with it
        EXPECT_EQ(fragile->emit_signal("go"), ERR_UNAVAILABLE);
        EXPECT_TRUE(outgoing->entries.empty());
        EXPECT_EQ(source->connect("go", fragile, "poke_then_touch"), ERR_UNAVAILABLE);
        EXPECT_EQ(fragile->connect("go", outgoing, "record"), ERR_UNAVAILABLE);
        source->disconnect("go", fragile, "poke_then_touch"); // a destructor's: nothing left, nothing said
        MessageQueue::get_singleton()->flush();
        EXPECT_EQ(fragile->value, 0);
        memdelete(fragile); // a stale pointer's second free: the first one goes on
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Partner", "Fragile"}));
    EXPECT_EQ(reports.count(), 0);
    memdelete(source);
    memdelete(outgoing);
}

// A handler that lets go of the last reference to the object it runs for: the same deferral, and no
// holder can take the object again meanwhile.
TEST_F(ObjectHoldTest, TheLastReferenceLetGoUnderAHold) {
    Ref<FragileReference> reference;
    reference.instance();
    FragileReference *raw = reference.ptr();
    bool retaken = true;
    reference->on_poke = [&] {
        reference.unref();
        retaken = Ref<FragileReference>(Variant(raw)).is_valid();
        EXPECT_TRUE(destroyed.empty());
    };
    const Variant result = raw->call("poke_then_touch");
    EXPECT_EQ(result, Variant(int64_t(1)));
    EXPECT_FALSE(retaken);
    EXPECT_EQ(destroyed, std::vector<std::string>{"FragileReference"});
}

// A free made by a handler of the object's own predelete step (a script freeing the object it is
// told about) does nothing: the deletion under way goes on, once.
class SelfFreeing : public Object {
    VXCLASS(SelfFreeing, Object);

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_PREDELETE) {
            memdelete(this);
        }
    }

public:
    ~SelfFreeing() override { destroyed.push_back("SelfFreeing"); }
};

TEST_F(ObjectHoldTest, AFreeDuringThePredeleteStepDoesNothing) {
    SelfFreeing *object = memnew(SelfFreeing);
    const ObjectID id = object->get_instance_id();
    memdelete(object);
    EXPECT_EQ(destroyed, std::vector<std::string>{"SelfFreeing"});
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

// Holds belong to the thread that takes them: calls by name on one object from several threads at
// once leave nothing behind, so the object is destroyed as soon as it is freed afterwards.
TEST_F(ObjectHoldTest, HoldsOnSeveralThreadsAtOnceLeaveNoneBehind) {
    Fragile *fragile = memnew(Fragile);
    std::atomic<int64_t> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([fragile, &total] {
            for (int i = 0; i < 5000; i++) {
                // "get_instance_id" reads only: the threads share the object without a race.
                total += int64_t(fragile->call("get_instance_id")) != 0;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(total.load(), 4 * 5000);
    memdelete(fragile);
    EXPECT_EQ(destroyed, std::vector<std::string>{"Fragile"});
}

} // namespace
