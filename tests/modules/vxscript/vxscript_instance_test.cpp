// Script instances as other code sees them: members set and read by name, membership tests on
// objects, construction with arguments.
#include "modules/vxscript/vxscript.h"

#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptRuntimeTest VXScriptInstanceTest;

TEST_F(VXScriptInstanceTest, MembershipOnAnObjectAsksForItsProperty) {
    Ref<VXScript> script = compile(R"(extends Reference

class Bag:
    var coins = 3
    const KIND = "bag"
    func _get(p):
        if p == "magic":
            return 1

static func run():
    var b = Bag.new()
    var r = Reference.new()
    return ["coins" in b, "magic" in b, "KIND" in b, "gold" in b, "script" in r, "coins" in r, 1 in b]
)");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), "[True, True, True, False, True, False, False]");
}

TEST_F(VXScriptInstanceTest, SetByNameConvertsToTheDeclaredBuiltInType) {
    Ref<VXScript> script = compile(R"(extends Reference

var tag := "none"
var count: int = 1
var size: Vector2
var any = 0
)");
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Variant obj = script->call("new", nullptr, 0, ce);
    Object *o = obj;
    ASSERT_NE(o, nullptr);

    struct SetCase {
        const char *member;
        Variant value;
        bool stored;
        const char *text; // the member afterwards
    };
    const SetCase cases[] = {
            {"tag", Variant(5), true, "5"},          // a constructor of String takes an int
            {"tag", Variant("x"), true, "x"},
            {"count", Variant(2.75), true, "2"},      // float to int cuts toward zero
            {"count", Variant("7"), true, "7"},
            {"size", Variant(3), false, "(0, 0)"},    // no Vector2 from an int: unchanged
            {"any", Variant("free"), true, "free"},
    };
    for (const SetCase &c : cases) {
        bool valid = false;
        o->set(c.member, c.value, &valid);
        EXPECT_EQ(valid, c.stored) << c.member;
        EXPECT_EQ(String(o->get(c.member)), c.text) << c.member;
    }
    EXPECT_EQ(o->get("tag").get_type(), Variant::STRING);
}

TEST_F(VXScriptInstanceTest, NewPassesItsArgumentsToInit) {
    Ref<VXScript> script = compile(R"(extends Reference

class A:
    var n
    func _init(p = "x"):
        n = p

class Sub extends A:
    pass

class Sub2 extends A:
    func _init(q).(q + "!"):
        pass

class Req extends Object:
    func _init(p):
        pass

static func run():
    return [A.new("cat").n, A.new().n, Sub.new().n, Sub2.new("dog").n]
)");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), "[cat, x, x, dog!]");

    struct FailCase {
        const char *inner;
        int argcount;
        Variant::CallError::Error error;
        int argument;
    };
    const FailCase cases[] = {
            {"Req", 0, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1},
            {"Req", 2, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 1},
            {"Sub", 1, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 0}, // its implicit _init takes none
    };
    const Variant one = 1;
    const Variant *args[2] = {&one, &one};
    for (const FailCase &c : cases) {
        Ref<VXScript> inner = Ref<VXScript>(script->get(c.inner));
        ASSERT_TRUE(inner.is_valid()) << c.inner;
        const int objects = ObjectDB::get_object_count();
        ReportCounter reports;
        Variant::CallError ce;
        const Variant made = inner->call("new", args, c.argcount, ce);
        EXPECT_EQ(made.get_type(), Variant::NIL) << c.inner;
        EXPECT_EQ(ce.error, c.error) << c.inner;
        EXPECT_EQ(ce.argument, c.argument) << c.inner;
        EXPECT_EQ(ObjectDB::get_object_count(), objects) << c.inner; // the object is freed again
        ASSERT_EQ(reports.count(), 1) << c.inner;
        EXPECT_EQ(reports.error(0), "Condition \"r_error.error != Variant::CallError::CALL_OK\" is true. Returned: nullptr");
    }

    // A script whose reload failed makes nothing, quietly.
    Ref<VXScript> broken = compile("extends Reference\n");
    ASSERT_TRUE(broken.is_valid());
    broken->set_source_code("extends Reference\nfunc f(:\n");
    EXPECT_NE(broken->reload(), OK);
    ReportCounter reports;
    Variant::CallError ce;
    EXPECT_EQ(broken->call("new", nullptr, 0, ce).get_type(), Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VXScriptInstanceTest, ClassesOfTheSameFileAreCheckedAtRunTime) {
    Ref<VXScript> script = compile(R"(extends Reference

class A:
    var m: B
    func take(x: B):
        return x

class B extends A:
    pass

class C:
    pass

static func run():
    var a = A.new()
    var b = B.new()
    var c = C.new()
    var r1 = a as B
    var r2 = b as B
    var r3 = b as A
    var r4 = c as A
    return [r1 == null, r2 == b, r3 == b, r4 == null, b.take(b) == b, b.take(a) == null]
)");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), "[True, True, True, True, True, True]");

    Variant::CallError ce;
    const Variant a = Ref<VXScript>(script->get("A"))->call("new", nullptr, 0, ce);
    const Variant b = Ref<VXScript>(script->get("B"))->call("new", nullptr, 0, ce);
    Object *o = a;
    ASSERT_NE(o, nullptr);
    // An object typed argument that is not of the class arrives as null.
    const Variant *args[1] = {&a};
    EXPECT_EQ(o->call("take", args, 1, ce).get_type(), Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    args[0] = &b;
    EXPECT_TRUE(o->call("take", args, 1, ce) == b);
    const Variant number = 5;
    args[0] = &number;
    EXPECT_EQ(o->call("take", args, 1, ce).get_type(), Variant::NIL);

    bool valid = true;
    o->set("m", a, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(o->get("m").get_type(), Variant::NIL);
    o->set("m", b, &valid);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(o->get("m") == b);
    o->set("m", Variant(), &valid); // lets b go: b's member m holds nothing, a's held b
    EXPECT_TRUE(valid);
}

// An object that dies while its own function runs: a plain object ends the call with a script error
// at the next read of a member or of self; a reference is kept alive by the call.
TEST_F(VXScriptInstanceTest, AnObjectDyingUnderItsOwnCall) {
    Ref<VXScript> script = compile(R"(extends Object

var hits = 0

class Killer extends Object:
    func kill(o):
        o.free()

class Victim extends Reference:
    var hits = 0
    func handler(holder):
        holder.clear() # the only holder lets it go
        hits += 1
        return "handled %d" % hits

func die():
    free()
    hits += 1
    return "unreached"

func die_by(killer):
    killer.kill(self)
    return self

func drop_script():
    set_script(null)
    hits += 1
    return "unreached"

static func run():
    var holder = [Victim.new()]
    var f = funcref(holder[0], "handler")
    return f.call_func(holder)
)");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), "handled 1");

    Variant::CallError ce;
    const char *const methods[] = {"die", "die_by", "drop_script"};
    for (const char *method : methods) {
        Object *o = script->call("new", nullptr, 0, ce);
        ASSERT_NE(o, nullptr);
        const ObjectID id = o->get_instance_id();
        Variant killer = Ref<VXScript>(script->get("Killer"))->call("new", nullptr, 0, ce);
        const Variant *args[1] = {&killer};
        ReportCounter reports;
        const Variant ret = o->call(method, args, std::string(method) == "die_by" ? 1 : 0, ce);
        EXPECT_EQ(ret.get_type(), Variant::NIL) << method;
        ASSERT_EQ(reports.count(), 1) << method;
        EXPECT_EQ(reports.error(0), "The instance of this call was freed while the call ran.") << method;
        EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_SCRIPT) << method;
        if (Object *alive = ObjectDB::get_instance(id)) {
            EXPECT_EQ(alive->get_script_instance(), nullptr) << method; // only the script went
            memdelete(alive);
        }
        memdelete(static_cast<Object *>(killer));
    }
}

// Calls made from a call: one on self runs under what the calling frame holds on the instance, one
// on an object held in a local keeps only the instance's life record. A plain object freed by the
// inner call ends both calls at their next use of a member; a reference whose only other holder is
// let go by the inner call lives on; a script replaced under a call on a local ends that call.
TEST_F(VXScriptInstanceTest, CallsFromACallOnSelfAndOnLocals) {
    Ref<VXScript> script = compile(R"(extends Object

var hits = 0

class Victim extends Reference:
    var hits = 0
    func handler(holder):
        drop(holder)
        hits += 1
        return "handled %d" % hits
    func drop(holder):
        holder.clear() # the only holder but the calls lets it go
        hits += 10

class Dropper extends Reference:
    var hits = 0
    func drop_script():
        set_script(null)
        hits += 1
        return "unreached"

func die():
    free()
    hits += 1
    return "unreached"

func outer():
    var r = die()
    hits += 1
    return r

static func run():
    var holder = [Victim.new()]
    var f = funcref(holder[0], "handler")
    return f.call_func(holder)

static func run_dropper():
    var d = Dropper.new()
    return d.drop_script()
)");
    ASSERT_TRUE(script.is_valid());
    {
        ReportCounter reports;
        EXPECT_EQ(String(run_static(script)), "handled 11");
        EXPECT_EQ(reports.count(), 0);
    }
    {
        ReportCounter reports;
        EXPECT_EQ(run_static(script, "run_dropper").get_type(), Variant::NIL);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "The instance of this call was freed while the call ran.");
    }
    Variant::CallError ce;
    Object *o = script->call("new", nullptr, 0, ce);
    ASSERT_NE(o, nullptr);
    const ObjectID id = o->get_instance_id();
    ReportCounter reports;
    EXPECT_EQ(o->call("outer", nullptr, 0, ce).get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 2); // die's own use of hits, then outer's
    EXPECT_EQ(reports.error(0), "The instance of this call was freed while the call ran.");
    EXPECT_EQ(reports.error(1), "The instance of this call was freed while the call ran.");
    if (Object *alive = ObjectDB::get_instance(id)) {
        EXPECT_EQ(alive->get_script_instance(), nullptr);
        memdelete(alive);
    }
}

} // namespace
