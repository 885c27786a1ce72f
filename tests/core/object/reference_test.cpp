#include "core/object/reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/object/script_language.h"
#include "tests/test_utils/report_counter.h"

namespace {

// What happened to the probes of one test.
struct Tally {
    int postinitialized = 0;
    int predeleted = 0;
    int destroyed = 0;
};
Tally tally;

class Probe : public Reference {
protected:
    void _notificationv(int p_notification, bool p_reversed) override {
        Reference::_notificationv(p_notification, p_reversed);
        if (p_notification == NOTIFICATION_POSTINITIALIZE) {
            tally.postinitialized++;
        } else if (p_notification == NOTIFICATION_PREDELETE) {
            EXPECT_TRUE(p_reversed);
            tally.predeleted++;
            if (on_predelete) {
                on_predelete(this);
            }
        }
    }

public:
    std::function<void(Probe *)> on_predelete;
    ~Probe() override { tally.destroyed++; }
};

class DerivedProbe : public Probe {};

class Unrelated : public Reference {
public:
    static int destroyed;
    ~Unrelated() override { destroyed++; }
};
int Unrelated::destroyed = 0;

class RefTest : public testing::Test {
protected:
    void SetUp() override {
        tally = Tally();
        Unrelated::destroyed = 0;
    }
};

TEST_F(RefTest, FirstHolderSpendsTheInitialCount) {
    Probe *object = memnew(Probe);
    EXPECT_EQ(tally.postinitialized, 1);
    EXPECT_EQ(object->get_reference_count(), 1); // before any holder

    Ref<Probe> first(object);
    EXPECT_EQ(object->get_reference_count(), 1);
    Ref<Probe> second(first);
    EXPECT_EQ(object->get_reference_count(), 2);
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first == object);

    first.unref();
    EXPECT_TRUE(first.is_null());
    EXPECT_EQ(object->get_reference_count(), 1);
    EXPECT_EQ(tally.destroyed, 0);
    second.unref();
    EXPECT_EQ(tally.predeleted, 1);
    EXPECT_EQ(tally.destroyed, 1);
}

TEST_F(RefTest, InstanceMakesASolelyHeldObjectAndReleasesTheOldOne) {
    Ref<Probe> holder;
    holder.instance();
    ASSERT_TRUE(holder.is_valid());
    EXPECT_EQ(holder->get_reference_count(), 1);
    Probe *first = holder.ptr();

    holder.instance();
    EXPECT_NE(holder.ptr(), first);
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_EQ(holder->get_reference_count(), 1);
}

TEST_F(RefTest, EmptyHoldersAndSameObjectAssignmentsChangeNothing) {
    ReportCounter reports;
    Ref<Probe> empty;
    empty.unref();
    Ref<Probe> copy(empty);
    copy = empty;
    EXPECT_TRUE(copy.is_null());

    Ref<Probe> holder(memnew(Probe));
    Ref<Probe> other(holder);
    holder = holder;
    holder = other;
    other = holder;
    EXPECT_EQ(holder->get_reference_count(), 2);

    other = empty; // releases, object still held once
    EXPECT_TRUE(other.is_null());
    holder = empty; // the last reference
    EXPECT_TRUE(holder.is_null());
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(RefTest, NullPointerIsReported) {
    ReportCounter reports;
    Ref<Probe> holder((Probe *)nullptr);
    EXPECT_TRUE(holder.is_null());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!p_ref\" is true.");
    EXPECT_EQ(reports.last().function, "ref_pointer");
    EXPECT_EQ(reports.last().file, "core/object/reference.h");
}

TEST_F(RefTest, PreDeleteHandlerSeesTheHolderAndMayCancel) {
    Ref<Probe> holder(memnew(Probe));
    Probe *object = holder.ptr();
    bool still_pointed_at = false;
    object->on_predelete = [&](Probe *p_self) {
        still_pointed_at = holder.ptr() == p_self;
        p_self->cancel_free();
    };

    holder.unref();
    EXPECT_TRUE(still_pointed_at);
    EXPECT_TRUE(holder.is_null());
    EXPECT_EQ(tally.predeleted, 1);
    EXPECT_EQ(tally.destroyed, 0); // alive, with a count of zero
    EXPECT_EQ(object->get_reference_count(), 0);

    object->on_predelete = nullptr;
    memdelete(object);
    EXPECT_EQ(tally.predeleted, 2);
    EXPECT_EQ(tally.destroyed, 1);
}

TEST_F(RefTest, HoldersTakenFromADyingObjectStayEmpty) {
    // While the last release runs the pre-delete handlers, the object's count is zero and it is
    // freed right after: a holder made from it then must not keep it.
    Ref<Probe> holder(memnew(Probe));
    bool any_kept = true;
    holder->on_predelete = [&](Probe *) {
        Ref<Probe> copy(holder);
        Ref<Probe> assigned;
        assigned = holder;
        Ref<Reference> base(holder);
        Ref<Reference> base_assigned;
        base_assigned = holder;
        any_kept = copy.is_valid() || assigned.is_valid() || base.is_valid() || base_assigned.is_valid();
    };
    holder.unref();
    EXPECT_FALSE(any_kept);
    EXPECT_EQ(tally.destroyed, 1);
}

TEST_F(RefTest, CastsBetweenHolderClassesTestTheRealClass) {
    Ref<Probe> probe(memnew(DerivedProbe));
    Probe *object = probe.ptr();

    Ref<Reference> base(probe);
    EXPECT_EQ(object->get_reference_count(), 2);
    Ref<DerivedProbe> derived(base);
    EXPECT_TRUE(derived.is_valid());
    EXPECT_EQ(object->get_reference_count(), 3);

    Ref<Unrelated> unrelated(base);
    EXPECT_TRUE(unrelated.is_null());
    EXPECT_EQ(object->get_reference_count(), 3);
    EXPECT_TRUE(Ref<Unrelated>(Ref<Reference>()).is_null());

    derived = base; // the same object: nothing changes
    EXPECT_EQ(object->get_reference_count(), 3);

    Ref<Unrelated> other(memnew(Unrelated));
    other = base; // not an Unrelated: the old object goes, the holder ends empty
    EXPECT_TRUE(other.is_null());
    EXPECT_EQ(Unrelated::destroyed, 1);
    EXPECT_EQ(object->get_reference_count(), 3);

    base = Ref<Probe>(); // from an empty holder of another class
    EXPECT_TRUE(base.is_null());
    EXPECT_EQ(object->get_reference_count(), 2);
}

TEST_F(RefTest, HolderFromAVariantTakesACountOfAMatchingObject) {
    Ref<Probe> probe(memnew(DerivedProbe));
    {
        const Variant held(probe.ptr());
        EXPECT_EQ(probe->get_reference_count(), 2);
        Ref<DerivedProbe> derived(held);
        EXPECT_EQ(derived.ptr(), probe.ptr());
        EXPECT_EQ(probe->get_reference_count(), 3);
        EXPECT_TRUE(Ref<Unrelated>(held).is_null());
        EXPECT_EQ(probe->get_reference_count(), 3);
    }
    EXPECT_EQ(probe->get_reference_count(), 1);

    Object *plain = memnew(Object);
    EXPECT_TRUE(Ref<Reference>(Variant(plain)).is_null());
    EXPECT_TRUE(Ref<Reference>(Variant(5)).is_null());
    memdelete(plain);
}

// A list linked by holders: moving a holder along the list releases the node that holds the source.
class ListNode : public Reference {
public:
    Ref<ListNode> next;
    int value = 0;
};

TEST_F(RefTest, AssignmentFromInsideTheReleasedObject) {
    Ref<ListNode> head(memnew(ListNode));
    head->value = 1;
    head->next = Ref<ListNode>(memnew(ListNode));
    head->next->value = 2;

    head = head->next; // the first node dies here, and with it the holder read from
    ASSERT_TRUE(head.is_valid());
    EXPECT_EQ(head->value, 2);
    EXPECT_EQ(head->get_reference_count(), 1);
}

TEST_F(RefTest, ReferenceClassIdentity) {
    Ref<Probe> probe(memnew(Probe)); // declares no class of its own: still a Reference
    EXPECT_EQ(probe->get_class(), "Reference");
    EXPECT_EQ(probe->get_class_name(), StringName("Reference"));
    EXPECT_TRUE(probe->is_class("Reference"));
    EXPECT_TRUE(probe->is_class("Object"));
    EXPECT_FALSE(probe->is_class("Resource"));
    EXPECT_TRUE(probe->is_class_ptr(Reference::get_class_ptr_static()));
    EXPECT_EQ(Reference::get_parent_class_static(), "Object");
}

TEST_F(RefTest, FreeIsRefusedWhileHoldersCountTheObject) {
    // Held: the holders would be left pointing at freed memory.
    Ref<Probe> holder(memnew(Probe));
    Ref<Probe> second(holder);
    {
        ReportCounter reports;
        EXPECT_EQ(holder->_free(), ERR_LOCKED);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"_is_held()\" is true. Returned: ERR_LOCKED");
        EXPECT_EQ(reports.last().message,
                  "Can't free a Reference while references to it are held; release them instead.");
        EXPECT_EQ(reports.last().function, "_free");
        EXPECT_EQ(reports.last().file, "core/object/object.cpp");
    }
    EXPECT_EQ(tally.predeleted, 0);
    EXPECT_EQ(holder->get_reference_count(), 2);

    // Not yet adopted by any holder: its creator alone owns it.
    Probe *fresh = memnew(Probe);
    EXPECT_EQ(fresh->_free(), OK);
    EXPECT_EQ(tally.destroyed, 1);

    // Let go by its last holder, whose deletion a handler cancelled: nobody holds it any more.
    Probe *kept = holder.ptr();
    kept->on_predelete = [](Probe *p_self) { p_self->cancel_free(); };
    holder.unref();
    second.unref();
    EXPECT_EQ(tally.destroyed, 1);
    kept->on_predelete = nullptr;
    EXPECT_EQ(kept->_free(), OK);
    EXPECT_EQ(tally.destroyed, 2);
}

class PlainObject : public Object {
protected:
    void _notificationv(int p_notification, bool p_reversed) override {
        if (p_notification == NOTIFICATION_PREDELETE) {
            reversed = p_reversed;
            tally.predeleted++;
            if (refuse) {
                cancel_free();
            }
        } else if (p_notification == NOTIFICATION_POSTINITIALIZE) {
            tally.postinitialized++;
        }
    }

public:
    bool refuse = false;
    bool reversed = false;
    ~PlainObject() override { tally.destroyed++; }
};

TEST_F(RefTest, ObjectLifeRunsItsNotifications) {
    PlainObject *object = memnew(PlainObject);
    EXPECT_EQ(tally.postinitialized, 1);

    object->refuse = true;
    memdelete(object);
    EXPECT_EQ(tally.predeleted, 1);
    EXPECT_TRUE(object->reversed);
    EXPECT_EQ(tally.destroyed, 0);

    object->refuse = false; // the flag is set again on each attempt
    memdelete(object);
    EXPECT_EQ(tally.predeleted, 2);
    EXPECT_EQ(tally.destroyed, 1);
}

TEST_F(RefTest, CastToTestsTheRunTimeClass) {
    Ref<Probe> probe(memnew(DerivedProbe));
    Object *object = probe.ptr();
    const Object *const_object = object;
    EXPECT_EQ(Object::cast_to<DerivedProbe>(object), probe.ptr());
    EXPECT_EQ(Object::cast_to<Reference>(const_object), probe.ptr());
    EXPECT_EQ(Object::cast_to<Unrelated>(object), nullptr);
    EXPECT_EQ(Object::cast_to<Probe>((Object *)nullptr), nullptr);
}

TEST_F(RefTest, HoldersOnManyThreadsDeleteTheObjectOnce) {
    Ref<Probe> shared(memnew(Probe));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&shared]() {
            for (int i = 0; i < 5000; i++) {
                Ref<Probe> local(shared);
                Ref<Reference> base(local);
                Ref<Probe> again;
                again = base;
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shared->get_reference_count(), 1);
    EXPECT_EQ(tally.destroyed, 0);
    shared.unref();
    EXPECT_EQ(tally.destroyed, 1);
}

// First holders of one new object on two threads at once: one of them gives the constructor's
// count back, so both hold a count and the object counts as held until both let go.
TEST_F(RefTest, FirstHoldersOnTwoThreadsGiveTheInitialCountBackOnce) {
    for (int round = 0; round < 1000; round++) {
        Probe *fresh = memnew(Probe);
        std::atomic<int> ready{0};
        Ref<Probe> holders[2];
        auto take = [&](int p_index) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            holders[p_index] = Ref<Probe>(fresh);
        };
        std::thread other(take, 1);
        take(0);
        other.join();
        ASSERT_EQ(fresh->get_reference_count(), 2) << round;
        ASSERT_TRUE(fresh->is_held()) << round;
        holders[0].unref();
        ASSERT_TRUE(fresh->is_held()) << round;
        holders[1].unref();
        ASSERT_EQ(tally.destroyed, round + 1);
    }
}

} // namespace

namespace {

// A fresh object passed where a `const Ref<T> &` is expected would be adopted by a temporary and
// deleted when the call returns: the conversions are explicit, and adopting has a name.
static_assert(!std::is_convertible<Probe *, Ref<Probe>>::value, "adopting an object is spelled out");
static_assert(!std::is_convertible<Variant, Ref<Probe>>::value, "taking a Variant's object is spelled out");

TEST_F(RefTest, AdoptTakesANewObjectAsItsFirstHolder) {
    Ref<Probe> held = Ref<Probe>::adopt(memnew(Probe));
    ASSERT_TRUE(held.is_valid());
    EXPECT_EQ(held->get_reference_count(), 1);
    Ref<Probe> other(held.ptr()); // an object already held gains one more holder
    EXPECT_EQ(held->get_reference_count(), 2);
    other.unref();
    held.unref();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST_F(RefTest, MovesHandTheCountOver) {
    static_assert(std::is_nothrow_move_constructible<Ref<Probe>>::value, "");
    Ref<Probe> a;
    a.instance();
    Probe *object = a.ptr();
    Ref<Probe> b(std::move(a));
    EXPECT_TRUE(a.is_null());
    EXPECT_EQ(b.ptr(), object);
    EXPECT_EQ(object->get_reference_count(), 1);
    a.instance();
    EXPECT_TRUE(a.is_valid());
    a = std::move(b); // releases the second probe
    EXPECT_EQ(tally.destroyed, 1);
    EXPECT_EQ(a.ptr(), object);
    EXPECT_TRUE(b.is_null());
    a = std::move(a);
    EXPECT_EQ(a.ptr(), object);
    a.unref();
    EXPECT_EQ(tally.destroyed, 2);
}

// -- The script side hears of count changes ---------------------------------------------------------

// What the script side was told, in order: "+" / "-" from the instance, "L+" / "L-" from the language.
std::vector<std::string> told;

class CountingInstance : public ScriptInstance {
public:
    bool keep = false; // refcount_decremented answers !keep
    bool set(const StringName &, const Variant &) override { return false; }
    bool get(const StringName &, Variant &) const override { return false; }
    void get_property_list(List<PropertyInfo> *) const override {}
    void get_method_list(List<MethodInfo> *) const override {}
    bool has_method(const StringName &) const override { return false; }
    Variant call(const StringName &, const Variant **, int, Variant::CallError &r_error) override {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        return Variant();
    }
    void notification(int) override {}
    Ref<Script> get_script() const override { return Ref<Script>(); }
    ScriptLanguage *get_language() override { return nullptr; }
    void refcount_incremented() override { told.push_back("+"); }
    bool refcount_decremented() override {
        told.push_back("-");
        return !keep;
    }
};

class BindingLanguage : public ScriptLanguage {
public:
    bool keep = false;
    int binding = 0;
    String get_name() const override { return "Binding"; }
    void *alloc_instance_binding_data(Object *) override { return &binding; }
    void instance_binding_refcount_incremented(Object *) override { told.push_back("L+"); }
    bool instance_binding_refcount_decremented(Object *) override {
        told.push_back("L-");
        return !keep;
    }
};

TEST_F(RefTest, ScriptSideHearsOfTheCountReachingTwoAndFallingToOneOrZero) {
    told.clear();
    Ref<Probe> first;
    first.instance();
    CountingInstance *instance = memnew(CountingInstance); // the object owns and deletes it
    first->set_script_instance(instance);
    {
        Ref<Probe> second = first; // 1 -> 2
        EXPECT_EQ(told, (std::vector<std::string>{"+"}));
        Ref<Probe> third = first; // 2 -> 3: no one told
        EXPECT_EQ(told.size(), 1u);
        third.unref(); // 3 -> 2: no one told
        EXPECT_EQ(told.size(), 1u);
    } // 2 -> 1: told, never deleted
    EXPECT_EQ(told, (std::vector<std::string>{"+", "-"}));
    EXPECT_EQ(tally.destroyed, 0);
    first.unref(); // 1 -> 0: told, deleted
    EXPECT_EQ(told, (std::vector<std::string>{"+", "-", "-"}));
    EXPECT_EQ(tally.destroyed, 1);
}

TEST_F(RefTest, EveryScriptPartyIsAskedAndAnyOneKeepsTheObject) {
    BindingLanguage language;
    ScriptRegistry::register_language(&language);
    const int index = ScriptRegistry::get_language_count() - 1;
    told.clear();
    Ref<Probe> held;
    held.instance();
    Probe *object = held.ptr();
    CountingInstance *instance = memnew(CountingInstance);
    object->set_script_instance(instance);
    {
        Ref<Probe> copy = held; // no binding data yet: the language is not asked
        EXPECT_EQ(told, (std::vector<std::string>{"+"}));
    }
    told.clear();
    ASSERT_EQ(object->get_script_instance_binding(index), &language.binding);
    {
        Ref<Probe> copy = held;
        EXPECT_EQ(told, (std::vector<std::string>{"+", "L+"}));
    }
    EXPECT_EQ(told, (std::vector<std::string>{"+", "L+", "-", "L-"}));

    // The instance keeps the object; the language is still asked.
    told.clear();
    instance->keep = true;
    held.unref();
    EXPECT_EQ(told, (std::vector<std::string>{"-", "L-"}));
    EXPECT_EQ(tally.destroyed, 0);
    EXPECT_EQ(object->get_reference_count(), 0); // its fate is the script side's now
    memdelete(object);
    EXPECT_EQ(tally.destroyed, 1);

    // The language alone keeps one, and is no longer asked once the languages are finished.
    told.clear();
    language.keep = true;
    held.instance();
    object = held.ptr();
    ASSERT_EQ(object->get_script_instance_binding(index), &language.binding);
    held.unref();
    EXPECT_EQ(told, (std::vector<std::string>{"L-"}));
    EXPECT_EQ(tally.destroyed, 1);
    memdelete(object);

    told.clear();
    ScriptRegistry::set_languages_finished(true);
    held.instance();
    object = held.ptr();
    ASSERT_EQ(object->get_script_instance_binding(index), &language.binding);
    {
        Ref<Probe> copy = held;
    }
    held.unref();
    ScriptRegistry::set_languages_finished(false);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(tally.destroyed, 3);
    ScriptRegistry::remove_language(&language);
}

} // namespace
