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

} // namespace
