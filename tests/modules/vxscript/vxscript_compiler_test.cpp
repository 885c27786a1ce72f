// Whole scripts through the compiler and the machine: expressions, assignments, control flow,
// classes, inheritance, accessors and the print built-ins, with their exact results.
#include "modules/vxscript/vxscript_compiler.h"

#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptRuntimeTest VXScriptCompilerTest;

struct ValueCase {
    const char *body; // the body of "static func run():"
    const char *text; // the result's text form
};

TEST_F(VXScriptCompilerTest, ExpressionsAndStatementsGiveTheirValues) {
    const ValueCase cases[] = {
            {"    return 1 + 2 * 3 - 8 / 4", "5"},
            {"    return 7 % 3 + (1 << 4) + (6 & 3) + (6 | 1) + (6 ^ 3) + ~0", "30"},
            {"    return [1 < 2, 2 <= 1, 3 > 2, 3 >= 4, 1 == 1.0, \"a\" != \"b\", not true, -(-2), 2 in [1, 2]]",
             "[True, False, True, False, True, True, False, 2, True]"},
            {"    var calls = []\n    var r = false and calls.append(1)\n    var s = true or calls.append(2)\n"
             "    return [r, s, calls]",
             "[False, True, []]"},
            {"    var x = 5\n    return \"big\" if x > 3 else \"small\"", "big"},
            {"    var a = [1, [2, 3]]\n    a[1][0] += 40\n    var d = {\"v\": Vector2(1, 2)}\n    d.v.x = 9\n"
             "    return [a, d.v]",
             "[[1, [42, 3]], (9, 2)]"},
            {"    var t = 0\n    for i in range(10):\n        if i == 2:\n            continue\n        if i == 5:\n"
             "            break\n        t += i\n    return t",
             "8"},
            {"    var t = 0\n    for c in \"abc\":\n        t += 1\n    for k in {\"x\": 1, \"y\": 2}:\n        t += 10\n"
             "    return t",
             "23"},
            {"    var i = 0\n    while i < 100:\n        i += 7\n    return i", "105"},
            {"    var out = []\n    for v in [1, \"s\", [1, 2], 9]:\n        match v:\n            1:\n"
             "                out.append(\"one\")\n            \"s\":\n                out.append(\"str\")\n"
             "            [1, var second]:\n                out.append(second)\n            _:\n"
             "                out.append(\"other\")\n    return out",
             "[one, str, 2, other]"},
            // A cast's value stays while the next element is computed.
            {"    var one = 1\n    var r = Reference.new()\n"
             "    return [one as String, one + 1, r as Object == r, 2.9 as int, one as float, one == 1]",
             "[1, 2, True, 2, 1, True]"},
            // 0.0 and -0.0 are equal but stay two constants: dividing by them and printing them differ.
            {"    var z = -0.0\n    var w = 0.0\n    return [1 / z, 1 / w, Vector2(-0.0, 0), Vector2(0, 0), ceil(-0.5), sin(0)]",
             "[-inf, inf, (-0, 0), (0, 0), -0, 0]"},
            {"    var x: float = 3\n    var n := 2\n    return [typeof(x) == TYPE_REAL, x / n, int(7.9), str(1) + \"2\"]",
             "[True, 1.5, 7, 12]"},
            {"    return [1 is int, \"a\" is int, PI > 3.14, Vector2(3, 4).length()]", "[True, False, True, 5]"},
            {"    var n = 3\n    var big = 4294967296\n"
             "    return [range(n), range(1, n), range(10, 0, -3), range(5, 5, -1), range(big, big + 2)]",
             "[[0, 1, 2], [1, 2], [10, 7, 4, 1], [], [4294967296, 4294967297]]"},
            {"    var r = Reference.new()\n    var w = weakref(r)\n    var f = funcref(r, \"get_class\")\n"
             "    return [w.get_ref() == r, f.call_func(), var2str(Vector2(1, 2)), str2var(\"[1, \\\"a\\\"]\"), "
             "to_json({\"b\": 1, \"a\": [true]}), validate_json(\"[1\"), parse_json(\"[2]\"), "
             "hash(\"a\") == hash(\"a\")]",
             "[True, Reference, Vector2( 1, 2 ), [1, a], {\"a\":[true],\"b\":1}, 0:Expected ']', [2], True]"},
            {"    var r = Reference.new()\n    var id = r.get_instance_id()\n"
             "    return [instance_from_id(id) == r, is_instance_valid(r), is_instance_valid(5), "
             "instance_from_id(0) == null]",
             "[True, True, False, True]"},
            {"    var a = is_instance_valid(5)\n    var b = is_instance_valid(\"x\")\n    return [a, b]", "[False, False]"},
            {"    var r = Reference.new()\n    return [r is Reference, r is Object, r.get_class()]",
             "[True, True, Reference]"},
            // Appending in place leaves the other holders of the text alone; so does a self-append.
            {"    var s = \"a\"\n    var t = s\n    s += \"b\"\n    var u = \"xy\"\n    u += u\n    return [s, t, u]",
             "[ab, a, xyxy]"},
            // The loop's own count goes on whatever the body does to the loop variable.
            {"    var out = []\n    for i in range(3):\n        out.append(i)\n        i += 10\n    return out", "[0, 1, 2]"},
            // A declared built-in return type converts what the function returns.
            {"    return [typeof(f()) == TYPE_REAL, f() / 2]\n\nstatic func f() -> float:\n    var x = 3\n    return x",
             "[True, 1.5]"},
            // An assertion compiles to nothing: its condition does not run, a false one ends nothing.
            {"    var a = [1, 2]\n    assert(a.pop_back() == 5)\n    assert(false, \"never\")\n    return a", "[1, 2]"},
            // A local's initial value is evaluated once: the pop takes one element, not two.
            {"    var a = [1, 2]\n    var last = a.pop_back()\n    return [last, a]", "[2, [1]]"},
    };
    for (const ValueCase &c : cases) {
        const std::string source = std::string("extends Reference\n\nstatic func run():\n") + c.body + "\n";
        Error err;
        Ref<VXScript> script = compile(source.c_str(), &err);
        ASSERT_TRUE(script.is_valid()) << source;
        ReportCounter reports;
        const Variant ret = run_static(script);
        EXPECT_EQ(std::string(String(ret).utf8().get_data()), c.text) << source;
        EXPECT_EQ(reports.count(), 0) << source;
    }
}

TEST_F(VXScriptCompilerTest, ClassesMembersAccessorsAndInheritance) {
    Ref<VXScript> base = compile(R"(extends Reference

const KIND = "base"
enum Mode { OFF, ON = 5 }
var level = 1 setget set_level, get_level
var history = []

func _init():
    history.append("base init")

func set_level(v):
    history.append("set %d" % v)
    level = v

func get_level():
    return level * 10

func describe(x = 2, y = 3):
    return "%s %d %d" % [KIND, x, y]

func mode():
    return Mode.ON
)");
    ASSERT_TRUE(base.is_valid());
    base->set_path("res://base.vx");

    Variant::CallError ce;
    Variant obj = base->call("new", nullptr, 0, ce);
    Object *o = obj;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(String(o->get("history")), "[base init]");
    o->set("level", 4); // from outside: through the setter
    EXPECT_EQ(int64_t(o->get("level")), 40);
    EXPECT_EQ(String(o->call("describe")), "base 2 3");
    EXPECT_EQ(String(o->call("describe", 7)), "base 7 3");
    EXPECT_EQ(int64_t(o->call("mode")), 5);

    // An inner class extending another, with a super call and a member initialiser.
    Ref<VXScript> script = compile(R"(extends Reference

class A:
    var n = 1
    func who():
        return "A%d" % n

class B extends A:
    var m = n + 1
    func who():
        return "B" + .who() + str(m)

static func run():
    var b = B.new()
    b.n = 7
    return [b.who(), b is A, A.new().who()]
)");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), "[BA72, True, A1]");
}

TEST_F(VXScriptCompilerTest, EngineClassConstantsByBareName) {
    // Object's NOTIFICATION_PREDELETE is 1 and NOTIFICATION_POSTINITIALIZE 0; Reference's own
    // script sees them, so do an inner class and a static function.
    Ref<VXScript> script = compile(R"(extends Reference

var seen = []

class Inner:
    func first():
        return NOTIFICATION_POSTINITIALIZE

func _notification(what):
    if what == NOTIFICATION_PREDELETE:
        seen.append("predelete")

static func run():
    return [NOTIFICATION_PREDELETE, Inner.new().first()]
)");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), "[1, 0]");
    Variant::CallError ce;
    Variant obj = script->call("new", nullptr, 0, ce);
    Object *o = obj;
    ASSERT_NE(o, nullptr);
    o->notification(Object::NOTIFICATION_PREDELETE);
    EXPECT_EQ(String(o->get("seen")), "[predelete]");

    Error err;
    ReportCounter reports;
    EXPECT_TRUE(compile("extends Reference\n\nfunc f():\n    return NOTIFICATION_NONE_SUCH\n", &err).is_null());
    EXPECT_NE(err, OK);
}

TEST_F(VXScriptCompilerTest, PrintFamilyWritesExactLines) {
    Ref<VXScript> script = compile(R"(extends Reference

static func run():
    print("a", 1, [2])
    printt("a", "b")
    prints("a", "b")
    print()
    printerr("bad")
)");
    ASSERT_TRUE(script.is_valid());
    run_static(script);
    const std::vector<std::string> expected = {"a1[2]", "a\tb", "a b", "", "E:bad"};
    EXPECT_EQ(printed, expected);

    ReportCounter reports;
    Ref<VXScript> pushes = compile("extends Reference\n\nstatic func run():\n    push_error(\"e1\")\n"
                                   "    push_warning(\"w1\")\n");
    ASSERT_TRUE(pushes.is_valid());
    run_static(pushes);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "e1");
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_ERROR);
    EXPECT_EQ(reports.reports()[0].function, "call");
    EXPECT_EQ(reports.error(1), "w1");
    EXPECT_EQ(reports.reports()[1].type, ERR_HANDLER_WARNING);
}

TEST_F(VXScriptCompilerTest, LoadFailuresAreReportedWithTheScriptPath) {
    // A base that failed to build, found in the resource cache by its path, fails its subclass.
    Ref<VXScript> broken;
    broken.instance();
    broken->set_source_code("extends Reference\n\nfunc f(:\n");
    broken->set_path("res://broken_base.vx");
    ReportCounter reports;
    EXPECT_EQ(broken->reload(), ERR_PARSE_ERROR);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().type, ERR_HANDLER_SCRIPT);
    EXPECT_EQ(reports.last().function, "VXScript::reload");
    EXPECT_EQ(reports.last().file, "built-in");
    EXPECT_EQ(reports.last().error, "Parse Error: Expected an identifier for an argument.");
    EXPECT_EQ(reports.last().line, 3);

    reports.clear();
    Error err;
    EXPECT_TRUE(compile("extends \"res://broken_base.vx\"\n\nfunc f():\n    pass\n", &err).is_null());
    EXPECT_EQ(err, ERR_PARSE_ERROR);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().file, "res://test.vx");
    EXPECT_EQ(reports.last().error, "Parse Error: Script isn't fully loaded (cyclic preload?): res://broken_base.vx");
    EXPECT_EQ(reports.last().line, 1);

    // A yield is code like any other now.
    reports.clear();
    EXPECT_TRUE(compile("extends Reference\n\nfunc f():\n    yield()\n", &err).is_valid());
    EXPECT_EQ(reports.count(), 0);
}

// «first joint joint ...» with p_count operands.
std::string chain_of(int p_count, const std::string &p_first, const std::string &p_joint) {
    std::string out = p_first;
    for (int i = 1; i < p_count; i++) {
        out += p_joint;
    }
    return out;
}

// Flat chains of 100,000 terms on values known only at run time: typed, compiled and run without a
// native frame per term, with the values worked out by hand.
TEST_F(VXScriptCompilerTest, LongOperatorChainsCompileAndRun) {
    struct Case {
        std::string body;
        const char *text;
    } cases[] = {
        {"    var x = 1\n    return " + chain_of(100000, "x", " + x"), "100000"},
        {"    var n: int = 3\n    return " + chain_of(100000, "n", " - n") + " + 300000", "6"},
        {"    var f = 0.5\n    return " + chain_of(100000, "f", " + f"), "50000"},
        // 25,000 times «+ two * three - four / two» (6 - 2) after the first two.
        {"    var two = 2\n    var three = 3\n    var four = 4\n    return " +
             chain_of(25001, "two", " + two * three - four / two"),
         "100002"},
        {"    var two = 2\n    var three = 3\n    var four = 4\n    return " +
             chain_of(25001, "two", " + two * three - four / two") + " == 100002",
         "True"},
        {"    var t = true\n    var f = false\n    return [" + chain_of(100000, "t", " and t") + ", " +
             chain_of(100000, "t", " and t") + " and f, " + chain_of(100000, "f", " or f") + ", " +
             chain_of(100000, "f", " or f") + " or t]",
         "[True, False, False, True]"},
        {"    var x = 5\n    var t = true\n    return [" + chain_of(100000, "-", " -") + " x, " +
             chain_of(100001, "not", " not") + " t]",
         "[5, False]"},
        // The constant run folds into one text, the variable at its end joins at run time.
        {"    var s = \"xy\"\n    var joined = " + chain_of(100000, "\"ab\"", " + \"ab\"") +
             " + s\n    return [joined.length(), joined.substr(199998, 4)]",
         "[200002, abxy]"},
        {"    var s = \"ab\"\n    return (" + chain_of(2000, "s", " + s") + ").length()", "4000"},
        {"    var x = 2\n    var total = 10\n    total += " + chain_of(100000, "x", " + x") + "\n    return total",
         "200010"},
    };
    for (const Case &c : cases) {
        const std::string source = "extends Reference\n\nstatic func run():\n" + c.body + "\n";
        Error err;
        Ref<VXScript> script = compile(source.c_str(), &err);
        ASSERT_TRUE(script.is_valid()) << c.body.substr(0, 60);
        ReportCounter reports;
        const Variant ret = run_static(script);
        EXPECT_EQ(std::string(String(ret).utf8().get_data()), c.text) << c.body.substr(0, 60);
        EXPECT_EQ(reports.count(), 0) << c.body.substr(0, 60);
    }
}

// A built-in method's result replaces what its target held, also when the target is the value
// called on or one of the arguments (a nested call's result slot is the outer call's argument),
// and a method without a result leaves nil there.
TEST_F(VXScriptCompilerTest, BuiltInMethodResultsReplaceTheirTarget) {
    const ValueCase cases[] = {
            {"    var x = \"old\"\n    var a = []\n    x = a.append(1)\n    return [x, a]", "[Null, [1]]"},
            {"    var x = 7\n    var a = [4, 5]\n    x = a.size()\n    return x", "2"},
            {"    var x = 7\n    var a = []\n    x = a.append(1)\n    return x", "Null"},
            {"    var a = [2, 0, 1]\n    return a.find(a.find(1, 0), 0)", "0"},
            {"    var s = \"abcd\"\n    s = s.substr(1, 2)\n    return s", "bc"},
            {"    var a = [3, 1, 2]\n    var b = a\n    a = a.duplicate()\n    a.append(4)\n    return [a, b]",
             "[[3, 1, 2, 4], [3, 1, 2]]"},
            {"    var t = \"abc\"\n    var b = \"c\"\n    b = t.find(b)\n    return [b, t]", "[2, abc]"},
            {"    var d = {\"k\": 1}\n    var k = \"k\"\n    k = d.has(k)\n    return k", "True"},
    };
    for (const ValueCase &c : cases) {
        const std::string source = std::string("extends Reference\n\nstatic func run():\n") + c.body + "\n";
        Ref<VXScript> script = compile(source.c_str());
        ASSERT_TRUE(script.is_valid()) << c.body;
        ReportCounter reports;
        EXPECT_EQ(std::string(String(run_static(script)).utf8().get_data()), c.text) << c.body;
        EXPECT_EQ(reports.count(), 0) << c.body;
    }
}

} // namespace
