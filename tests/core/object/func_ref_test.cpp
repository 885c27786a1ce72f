/*
 * Checks two kinds of handle to an object: one calls a method on it by name, the other hands the
 * object back when asked. Neither may keep its object alive, and both must notice once it has been
 * freed. FrTarget is registered before the tests so that "add" can be found by name, and the
 * handles are driven directly as well as through the generic call, set and get. A ReportCounter is
 * created just before the calls whose error reports matter, because it counts from its own
 * creation.
 */
#include "core/object/func_ref.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "core/templates/pool_vector.h"
#include "tests/test_utils/report_counter.h"

namespace {

class FrTarget : public Object {
    VXCLASS(FrTarget, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("add", &FrTarget::add); }

public:
    int add(int p_a, int p_b) { return p_a + p_b; }
};

class FrCounted : public Reference {
    VXCLASS(FrCounted, Reference);

public:
    // Static, so it can still be read after the last instance is gone. It carries over between
    // tests, so a test has to reset it first.
    static inline int deleted = 0;
    ~FrCounted() override { deleted++; }
};

class FuncRefTest : public testing::Test {
protected:
    // Runs once before the first test of the suite. Registration is what runs _bind_methods, and
    // without it "add" could not be called by name.
    static void SetUpTestSuite() { ClassDB::register_class<FrTarget>(); }
};

TEST_F(FuncRefTest, WithoutATargetNothingIsCalled) {
    Ref<FuncRef> ref;
    ref.instance();
    ref->set_function("add");
    // A function name alone does not make the handle valid; it needs a target as well.
    EXPECT_FALSE(ref->is_valid());

    ReportCounter reports;
    Variant::CallError error;
    EXPECT_EQ(ref->call_func(nullptr, 0, error), Variant());
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
    EXPECT_EQ(reports.count(), 0); // call_func only says so in the call error

    // This form has no CallError to fill in, so the failure shows up as an error report and a nil
    // result.
    EXPECT_EQ(ref->call_funcv(Array()), Variant());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"id == 0\" is true. Returned: Variant()");
    EXPECT_EQ(reports.last().function, "call_funcv");

    ref->set_instance(nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Parameter \"p_obj\" is null.");
    EXPECT_FALSE(ref->is_valid());
}

TEST_F(FuncRefTest, ATargetIsCalledByNameAndItsErrorsComeBack) {
    FrTarget *target = memnew(FrTarget);
    Ref<FuncRef> ref;
    ref.instance();
    ref->set_instance(target);
    // Now the opposite half is missing: the target is live but has no method of this name, so the
    // handle stays invalid.
    ref->set_function("missing");
    EXPECT_FALSE(ref->is_valid());
    ref->set("function", "add"); // the script property
    EXPECT_EQ(String(ref->get("function")), "add");
    EXPECT_TRUE(ref->is_valid());

    const Variant two = 2, three = 3;
    const Variant *args[2] = {&two, &three};
    Variant::CallError error;
    EXPECT_EQ(ref->call_func(args, 2, error), Variant(5));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    // The absent second argument converts from nil: 2 + 0.
    EXPECT_EQ(ref->call_func(args, 1, error), Variant(2));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

    Array array;
    (void)array.push_back(4);
    (void)array.push_back(5);
    EXPECT_EQ(ref->call_funcv(array), Variant(9));

    // Scripts reach call_func with any number of arguments.
    const Variant first = 10, second = 20;
    const Variant *script_args[2] = {&first, &second};
    EXPECT_EQ(ref->call("call_func", script_args, 2, error), Variant(30));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

    // The target is not kept alive: once freed it is noticed.
    memdelete(target);
    EXPECT_FALSE(ref->is_valid());
    ReportCounter reports;
    ref->call_func(args, 2, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
    EXPECT_EQ(reports.count(), 0);
    // The stored id is still nonzero but no longer leads to an object. That is why the failing
    // condition differs from the "id == 0" of a handle that was given no target.
    EXPECT_EQ(ref->call_funcv(array), Variant());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!obj\" is true. Returned: Variant()");
}

TEST_F(FuncRefTest, ClassesAreCreatableByName) {
    for (const char *name : {"FuncRef", "WeakRef"}) {
        Object *object = ClassDB::instance(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->get_class(), name);
        // The Ref takes over the raw object and ends up as its single owner, so the object is
        // freed when the loop body ends.
        Ref<Reference> hold(Object::cast_to<Reference>(object));
        EXPECT_EQ(hold->get_reference_count(), 1);
    }
    Ref<FuncRef> fresh(Object::cast_to<FuncRef>(ClassDB::instance("FuncRef")));
    EXPECT_FALSE(fresh->is_valid());
    EXPECT_EQ(String(fresh->get_function()), "");
}

TEST_F(FuncRefTest, WeakRefReadsNilOnceItsObjectIsGone) {
    Ref<WeakRef> weak;
    weak.instance();
    EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL); // never set

    FrTarget *plain = memnew(FrTarget);
    weak->set_obj(plain);
    Variant got = weak->get_ref();
    EXPECT_EQ(got.get_type(), Variant::OBJECT);
    EXPECT_EQ((Object *)got, plain);
    memdelete(plain); // the Variant did not keep it alive
    EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);

    Variant::CallError error;
    EXPECT_EQ(weak->call("get_ref", nullptr, 0, error).get_type(), Variant::NIL);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

TEST_F(FuncRefTest, WeakRefToAReferenceKeepsItAliveOnlyThroughTheReadValue) {
    FrCounted::deleted = 0;
    Ref<WeakRef> weak;
    weak.instance();
    Variant kept;
    {
        Ref<FrCounted> counted;
        counted.instance();
        weak->set_ref(counted);
        EXPECT_EQ(counted->get_reference_count(), 1); // the WeakRef holds no count
        // The value read back is an owner in its own right, so the count goes from 1 to 2 and the
        // object can outlive the block.
        kept = weak->get_ref();
        EXPECT_EQ(counted->get_reference_count(), 2);
    }
    EXPECT_EQ(FrCounted::deleted, 0);
    EXPECT_EQ(weak->get_ref().get_type(), Variant::OBJECT);
    // `counted` has left its scope, so `kept` is the last owner. Clearing it takes the count from
    // 1 to 0, which deletes the object.
    kept = Variant();
    EXPECT_EQ(FrCounted::deleted, 1);
    EXPECT_EQ(weak->get_ref().get_type(), Variant::NIL);
}

} // namespace
