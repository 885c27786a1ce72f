#include "core/object/object.h"

#include "core/io/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/object/object_rc.h"
#include "core/object/reference.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

// The notifications the class chain below received, in order: "Class:notification".
std::vector<std::string> journal;
// The binding functions run, in order, over the whole run: registration happens once per process,
// whichever test makes the first object.
std::vector<std::string> bindings;

// Animal and Puppy handle notifications and bind methods; Dog between them declares neither.
class Animal : public Object {
    VXCLASS(Animal, Object);

protected:
    void _notification(int p_what) { journal.push_back("Animal:" + std::to_string(p_what)); }
    static void _bind_methods() { bindings.push_back("Animal"); }
};

class Dog : public Animal {
    VXCLASS(Dog, Animal);
};

class Puppy : public Dog {
    VXCLASS(Puppy, Dog);

protected:
    void _notification(int p_what) {
        journal.push_back("Puppy:" + std::to_string(p_what));
        if (p_what == NOTIFICATION_PREDELETE && refuse_deletion) {
            cancel_free();
        }
    }
    static void _bind_methods() { bindings.push_back("Puppy"); }

public:
    bool refuse_deletion = false;
};

// Mortal frees itself from its handler on 50, Heir from its own on 60: the levels still to come
// must not run on the freed object.
class Mortal : public Object {
    VXCLASS(Mortal, Object);

protected:
    void _notification(int p_what) {
        journal.push_back("Mortal:" + std::to_string(p_what));
        if (p_what == 50) {
            memdelete(this);
        }
    }
};

class Heir : public Mortal {
    VXCLASS(Heir, Mortal);

protected:
    void _notification(int p_what) {
        journal.push_back("Heir:" + std::to_string(p_what));
        if (p_what == 60) {
            memdelete(this);
        }
    }
};

// Every test leaves no object behind.
class ObjectTest : public testing::Test {
protected:
    void SetUp() override { journal.clear(); }
};

// -- Class identity ---------------------------------------------------------------------------------

TEST_F(ObjectTest, ClassIdentityFollowsTheMostDerivedClass) {
    Object *puppy = memnew(Puppy);
    EXPECT_EQ(puppy->get_class(), "Puppy");
    EXPECT_EQ(puppy->get_save_class(), "Puppy");
    EXPECT_EQ(puppy->get_class_name(), StringName("Puppy"));

    struct Case {
        const char *name;
        bool is;
    };
    const Case cases[] = {{"Puppy", true}, {"Dog", true},    {"Animal", true},     {"Object", true},
                          {"", false},     {"puppy", false}, {"Reference", false}, {"Puppy ", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(puppy->is_class(c.name), c.is) << c.name;
    }
    EXPECT_TRUE(puppy->is_class_ptr(Dog::get_class_ptr_static()));
    EXPECT_TRUE(puppy->is_class_ptr(Object::get_class_ptr_static()));
    EXPECT_NE(Dog::get_class_ptr_static(), Animal::get_class_ptr_static());

    Object *animal = memnew(Animal);
    EXPECT_FALSE(animal->is_class("Dog"));
    EXPECT_FALSE(animal->is_class_ptr(Puppy::get_class_ptr_static()));

    EXPECT_EQ(Puppy::get_class_static(), "Puppy");
    EXPECT_EQ(Puppy::get_parent_class_static(), "Dog");
    EXPECT_EQ(Puppy::inherits_static(), "Dog");
    EXPECT_EQ(Object::get_parent_class_static(), "");

    Object *plain = memnew(Object);
    EXPECT_EQ(plain->get_class(), "Object");
    EXPECT_TRUE(plain->is_class("Object"));
    EXPECT_FALSE(plain->is_class(""));
    EXPECT_EQ(plain->to_string(), "[Object:" + String::num_uint64(plain->get_instance_id()) + "]");
    EXPECT_EQ(puppy->to_string(), "[Puppy:" + String::num_uint64(puppy->get_instance_id()) + "]");

    memdelete(plain);
    memdelete(animal);
    memdelete(puppy);
}

TEST_F(ObjectTest, RegistrationBindsEachClassOnceParentsFirst) {
    Puppy::initialize_class();
    Puppy::initialize_class();
    Dog::initialize_class();
    Object *puppy = memnew(Puppy);
    memdelete(puppy);

    // Dog declares no bindings of its own: Animal's are not run a second time for it.
    EXPECT_EQ(bindings, (std::vector<std::string>{"Animal", "Puppy"}));
}

// -- Life -------------------------------------------------------------------------------------------

TEST_F(ObjectTest, NotificationsRunBaseFirstOrMostDerivedFirst) {
    Object *puppy = memnew(Puppy);
    EXPECT_EQ(journal, (std::vector<std::string>{"Animal:0", "Puppy:0"}));

    journal.clear();
    puppy->notification(42);
    puppy->notification(43, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"Animal:42", "Puppy:42", "Puppy:43", "Animal:43"}));

    journal.clear();
    memdelete(puppy);
    EXPECT_EQ(journal, (std::vector<std::string>{"Puppy:1", "Animal:1"}));
}

TEST_F(ObjectTest, AHandlerThatFreesTheObjectEndsTheChain) {
    // Base first: Mortal's level frees the object, so Heir's level never runs.
    Object *heir = memnew(Heir);
    const ObjectID id = heir->get_instance_id();
    journal.clear();
    heir->notification(50);
    EXPECT_EQ(journal, (std::vector<std::string>{"Mortal:50", "Heir:1", "Mortal:1"}));
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);

    // Most derived first: Heir's level frees it, so Mortal's level never runs.
    heir = memnew(Heir);
    journal.clear();
    heir->notification(60, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"Heir:60", "Heir:1", "Mortal:1"}));

    // A handler that frees another object leaves the chain going.
    heir = memnew(Heir);
    Object *other = memnew(Mortal);
    journal.clear();
    other->notification(50);
    heir->notification(42);
    EXPECT_EQ(journal, (std::vector<std::string>{"Mortal:50", "Mortal:1", "Mortal:42", "Heir:42"}));
    memdelete(heir);
}

TEST_F(ObjectTest, InstanceIdsGrowAndAreNeverReused) {
    const int count_before = ObjectDB::get_object_count();
    Object *first = memnew(Object);
    Object *second = memnew(Object);
    const ObjectID first_id = first->get_instance_id();
    const ObjectID second_id = second->get_instance_id();
    EXPECT_GT(first_id, 0u);
    EXPECT_EQ(second_id, first_id + 1);
    EXPECT_EQ(ObjectDB::get_object_count(), count_before + 2);
    EXPECT_EQ(ObjectDB::get_instance(first_id), first);
    EXPECT_TRUE(ObjectDB::instance_validate(first));

    memdelete(first);
    EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);
    EXPECT_FALSE(ObjectDB::instance_validate(first)); // the pointer's value only, never read
    EXPECT_EQ(ObjectDB::get_instance(0), nullptr);

    Object *third = memnew(Object); // may well reuse first's memory, never its id
    EXPECT_EQ(third->get_instance_id(), second_id + 1);
    EXPECT_EQ(ObjectDB::get_instance(first_id), nullptr);

    memdelete(second);
    memdelete(third);
    EXPECT_EQ(ObjectDB::get_object_count(), count_before);
}

TEST_F(ObjectTest, CancelledDeletionKeepsTheObjectRegistered) {
    Puppy *puppy = memnew(Puppy);
    const ObjectID id = puppy->get_instance_id();
    puppy->refuse_deletion = true;
    memdelete(puppy);
    EXPECT_EQ(ObjectDB::get_instance(id), puppy);
    EXPECT_EQ(puppy->get_instance_id(), id);
    EXPECT_EQ(puppy->get_class_name(), StringName("Puppy"));

    puppy->refuse_deletion = false;
    EXPECT_EQ(puppy->_free(), OK); // a plain object is freed on request
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
}

class DatabaseProbe : public Object {
    VXCLASS(DatabaseProbe, Object);

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_PREDELETE) {
            found_while_predeleting = ObjectDB::get_instance(get_instance_id()) == this;
        }
    }

public:
    static bool found_while_predeleting;
};
bool DatabaseProbe::found_while_predeleting = false;

TEST_F(ObjectTest, PredeletingObjectIsStillFound) {
    DatabaseProbe::found_while_predeleting = false;
    memdelete(memnew(DatabaseProbe));
    EXPECT_TRUE(DatabaseProbe::found_while_predeleting);
}

TEST_F(ObjectTest, ManyThreadsGetDistinctIds) {
    const int count_before = ObjectDB::get_object_count();
    constexpr int kThreads = 8;
    constexpr int kObjects = 500;
    std::vector<std::vector<ObjectID>> ids(kThreads);
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t]() {
            std::vector<Object *> mine;
            for (int i = 0; i < kObjects; i++) {
                Object *object = memnew(Object);
                ids[t].push_back(object->get_instance_id());
                mine.push_back(object);
                if (ObjectDB::get_instance(object->get_instance_id()) != object) {
                    misses++;
                }
                if (i % 3 == 0) { // free some while the others are still being made
                    memdelete(mine.back());
                    mine.pop_back();
                }
            }
            for (Object *object : mine) {
                memdelete(object);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    std::set<ObjectID> distinct;
    for (const std::vector<ObjectID> &list : ids) {
        distinct.insert(list.begin(), list.end());
    }
    EXPECT_EQ(distinct.size(), (size_t)kThreads * kObjects);
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(ObjectDB::get_object_count(), count_before);
}

// -- The Variants' record ---------------------------------------------------------------------------

TEST_F(ObjectTest, RecordOutlivesItsObject) {
    const StringName keep_name("Object"); // the class-name cache's record is not counted below
    const uint64_t allocations = Memory::get_alloc_count();

    Object *object = memnew(Object);
    const ObjectID id = object->get_instance_id();
    ObjectRC *rc = object->_use_rc();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->get_ptr(), object);
    EXPECT_EQ(rc->users.load(), 2u); // the object's share and the caller's
    EXPECT_EQ(rc->instance_id, id);
    EXPECT_EQ(object->_use_rc(), rc);
    EXPECT_EQ(rc->users.load(), 3u);

    memdelete(object);
    EXPECT_EQ(rc->get_ptr(), nullptr); // dead, but still readable
    EXPECT_EQ(rc->users.load(), 2u);
    EXPECT_EQ(rc->instance_id, id);
    EXPECT_FALSE(rc->decrement());
    EXPECT_TRUE(rc->decrement());
    memdelete(rc);
    EXPECT_EQ(Memory::get_alloc_count(), allocations);

    // Released before the object dies: the destructor frees the record.
    object = memnew(Object);
    rc = object->_use_rc();
    EXPECT_FALSE(rc->decrement());
    memdelete(object);
    EXPECT_EQ(Memory::get_alloc_count(), allocations);
}

TEST_F(ObjectTest, ConcurrentFirstUsesMakeOneRecord) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; round++) {
        Object *object = memnew(Object);
        std::atomic<int> ready{0};
        std::vector<ObjectRC *> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++) {
            threads.emplace_back([&, t]() {
                ready++;
                while (ready.load() < kThreads) {
                }
                seen[t] = object->_use_rc();
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        ObjectRC *rc = seen[0];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), rc), kThreads);
        EXPECT_EQ(rc->users.load(), (uint32_t)kThreads + 1);
        for (int t = 0; t < kThreads; t++) {
            rc->decrement();
        }
        memdelete(object); // drops the last share and frees the record
    }
}

// -- Shut-down --------------------------------------------------------------------------------------

class PrintedLines {
    PrintHandlerList handler;

    static void on_print(void *p_self, const String &p_text, bool) {
        static_cast<PrintedLines *>(p_self)->lines.push_back(p_text.utf8().get_data());
    }

public:
    std::vector<std::string> lines;

    PrintedLines() {
        handler.printfunc = &PrintedLines::on_print;
        handler.userdata = this;
        add_print_handler(&handler);
    }
    ~PrintedLines() { remove_print_handler(&handler); }
};

// A class of the clean-up test's own: its registration in the test's own core must not count in the
// binding journal of Animal and Puppy.
class Stray : public Object {
    VXCLASS(Stray, Object);
};

// On a core of its own: the clean-up forgets every object, the core's too, and the shared core's
// objects must stay known to the tests after this one.
TEST(ObjectDBCleanup, CleanupReportsLeakedObjectsAndForgetsThem) {
    CorePause paused;
    register_core_types();
    // The core keeps objects of its own from registration (its resource formats): the quiet pass
    // forgets them with the leaks (they stay usable), so the verbose pass lists the test's own only.
    const std::string hint = "Hint: Leaked instances typically happen when nodes are removed from the scene tree "
                             "(with `remove_child()`) but not freed (with `free()` or `queue_free()`).";
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        OS os;
        os.set_stdout_verbose(verbose);
        Object *plain = memnew(Object);
        Object *stray = memnew(Stray);
        Resource *lost = memnew(Resource);
        lost->set_path("res://lost.tres");
        const ObjectID plain_id = plain->get_instance_id();

        PrintedLines printed;
        ReportCounter reports;
        ObjectDB::cleanup();

        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "ObjectDB instances leaked at exit (run with --verbose for details).");
        EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
        EXPECT_EQ(reports.last().function, "cleanup");
        EXPECT_EQ(reports.last().file, "core/object/object.cpp");
        if (verbose) {
            ASSERT_EQ(printed.lines.size(), 4u);
            std::vector<std::string> leaked(printed.lines.begin(), printed.lines.begin() + 3);
            std::sort(leaked.begin(), leaked.end());
            EXPECT_EQ(leaked,
                      (std::vector<std::string>{"Leaked instance: Object:" + std::to_string(plain_id),
                                                "Leaked instance: Resource:" + std::to_string(lost->get_instance_id()) +
                                                        " - Resource path: res://lost.tres",
                                                "Leaked instance: Stray:" + std::to_string(stray->get_instance_id())}));
            EXPECT_EQ(printed.lines[3], hint);
        } else {
            EXPECT_TRUE(printed.lines.empty());
        }

        // Forgotten, not touched: the objects still work and can still be deleted.
        EXPECT_EQ(ObjectDB::get_object_count(), 0);
        EXPECT_EQ(ObjectDB::get_instance(plain_id), nullptr);
        EXPECT_EQ(stray->get_class(), "Stray");
        memdelete(plain);
        memdelete(stray);
        memdelete(lost);
        EXPECT_EQ(reports.count(), 1);
    }

    ReportCounter reports;
    ObjectDB::cleanup(); // nothing left: silent
    EXPECT_EQ(reports.count(), 0);
    unregister_core_types();
    EXPECT_EQ(reports.count(), 0); // the core's own objects, forgotten above, go without a report
}

} // namespace

namespace {

// Eight threads make, look up and free objects at once: every id finds its own object while it
// lives and nothing once it is gone, and the count comes back to where it was.
// Its objects handle no notification: the journal of Animal and Puppy is not made for threads.
class Pebble : public Object {
    VXCLASS(Pebble, Object);
};

TEST_F(ObjectTest, ObjectDBFromEightThreads) {
    Object *warm = memnew(Pebble); // registers the class before the threads start
    memdelete(warm);
    const int count_before = ObjectDB::get_object_count();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 500; i++) {
                Object *object = memnew(Pebble);
                const ObjectID id = object->get_instance_id();
                if (ObjectDB::get_instance(id) != object) {
                    wrong++;
                }
                memdelete(object);
                if (ObjectDB::get_instance(id) != nullptr) {
                    wrong++;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ObjectDB::get_object_count(), count_before);
}

// Every live object is found by id and by address; every freed one by neither.
void expect_registered(const std::vector<Object *> &p_objects, const std::vector<ObjectID> &p_ids,
                       const std::vector<bool> &p_live) {
    for (size_t i = 0; i < p_objects.size(); i++) {
        if (p_live[i]) {
            ASSERT_EQ(ObjectDB::get_instance(p_ids[i]), p_objects[i]) << i;
            ASSERT_TRUE(ObjectDB::instance_validate(p_objects[i])) << i;
        } else {
            ASSERT_EQ(ObjectDB::get_instance(p_ids[i]), nullptr) << i;
        }
    }
}

TEST_F(ObjectTest, ObjectDBFindsEveryObjectAcrossGrowthAndRemovals) {
    const int count_before = ObjectDB::get_object_count();
    // Enough objects to grow the tables several times, freed in a scattered order (7 and 3000
    // share no factor, so i * 7 visits every index once).
    const int count = 3000;
    std::vector<Object *> objects;
    std::vector<ObjectID> ids;
    std::vector<bool> live(count, true);
    for (int i = 0; i < count; i++) {
        objects.push_back(memnew(Pebble));
        ids.push_back(objects.back()->get_instance_id());
    }
    EXPECT_EQ(ObjectDB::get_object_count(), count_before + count);
    expect_registered(objects, ids, live);
    for (int i = 0; i < count; i++) {
        const int index = (i * 7) % count;
        memdelete(objects[index]);
        live[index] = false;
        if (i % 250 == 249) {
            expect_registered(objects, ids, live);
        }
    }
    EXPECT_EQ(ObjectDB::get_object_count(), count_before);

    // Survivors whose ids lie 256 apart, among temporaries that come and go around them.
    objects.clear();
    ids.clear();
    for (int round = 0; round < 64; round++) {
        std::vector<Object *> temporaries;
        for (int i = 0; i < 256; i++) {
            temporaries.push_back(memnew(Pebble));
        }
        objects.push_back(temporaries[0]);
        ids.push_back(temporaries[0]->get_instance_id());
        for (int i = 1; i < 256; i++) {
            memdelete(temporaries[i]);
        }
    }
    live.assign(objects.size(), true);
    expect_registered(objects, ids, live);
    for (size_t i = objects.size(); i-- > 0;) {
        memdelete(objects[i]);
        live[i] = false;
    }
    expect_registered(objects, ids, live);
    EXPECT_EQ(ObjectDB::get_object_count(), count_before);
}

// Being an object costs its own block and nothing more: no metadata, signal or binding storage
// until something asks for it, and no allocation to register it (once the object database has
// room: it grows with the number of live objects and does not shrink).
TEST_F(ObjectTest, AnObjectAllocatesOnlyItself) {
    const int count = 200;
    std::vector<Object *> objects;
    for (int i = 0; i < 2 * count; i++) {
        objects.push_back(memnew(Pebble));
    }
    for (Object *object : objects) {
        memdelete(object);
    }
    objects.clear();

    const uint64_t blocks_before = Memory::get_alloc_count();
    for (int i = 0; i < count; i++) {
        objects.push_back(memnew(Pebble));
    }
    EXPECT_EQ(Memory::get_alloc_count(), blocks_before + count);
    std::vector<Ref<Reference>> references(count);
    for (Ref<Reference> &reference : references) {
        reference.instance();
    }
    EXPECT_EQ(Memory::get_alloc_count(), blocks_before + 2 * count);

    objects[0]->set_meta("made", true); // the metadata now exists
    EXPECT_GT(Memory::get_alloc_count(), blocks_before + 2 * count);
    references.clear();
    for (Object *object : objects) {
        memdelete(object);
    }
    EXPECT_EQ(Memory::get_alloc_count(), blocks_before);
}

} // namespace

namespace {

class OptionsObject : public Object {
public:
    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override {
        if (p_function == StringName("play") && p_idx == 0) {
            r_options->push_back("\"walk\"");
        }
    }
};

} // namespace

TEST(ObjectSimpleMembers, DefaultsAndTheDecliningVirtuals) {
    Object object;
    EXPECT_TRUE(object.can_translate_messages());
    EXPECT_FALSE(object.is_blocking_signals());
    EXPECT_FALSE(object.is_queued_for_deletion());
    object.call("property_list_changed_notify");
    object.call("property_list_changed_notify");
    EXPECT_FALSE(object.is_blocking_signals());

    bool valid = true;
    EXPECT_EQ(object.getvar(Variant(3), &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    EXPECT_EQ(object.getvar(Variant(3)).get_type(), Variant::NIL); // no validity pointer
    valid = true;
    object.setvar(Variant(3), Variant("x"), &valid);
    EXPECT_FALSE(valid);
    object.setvar(Variant(3), Variant("x"));
    EXPECT_EQ(object.getvar(Variant(3)).get_type(), Variant::NIL);

    // The base offers no argument options; a class that has some is reached through Object.
    List<String> options;
    options.push_back("kept");
    object.get_argument_options("play", 0, &options);
    ASSERT_EQ(options.size(), 1);
    OptionsObject with_options;
    const Object *as_object = &with_options;
    as_object->get_argument_options("play", 0, &options);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options.back()->get(), "\"walk\"");
}
