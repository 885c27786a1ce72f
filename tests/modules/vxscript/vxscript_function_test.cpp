// Function records and the virtual machine: hand-assembled code, argument checks, defaults and the
// run-time failures that end a function with a script error.
#include "modules/vxscript/vxscript_function.h"

#include <cmath>
#include <limits>
#include <tuple>

#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptFunction F;

int addr(int p_mode, int p_index) {
    return F::make_address(p_mode, p_index);
}

// A function of p_args arguments running p_code, with p_constants at mode 4.
void assemble(F &f, const std::vector<int> &p_code, const std::vector<Variant> &p_constants = {}, int p_args = 0,
              int p_stack = 4, int p_call_args = 4) {
    for (int w : p_code) {
        f.code.push_back(w);
    }
    for (const Variant &c : p_constants) {
        f.constants.push_back(c);
    }
    f.argument_count = p_args;
    f.stack_size = p_stack;
    f.max_call_arguments = p_call_args;
    f.source = "res://asm.vx";
    f.name = "asm";
    f.finalize();
}

Variant run(F &f, std::vector<Variant> p_args, Variant::CallError &r_err) {
    std::vector<const Variant *> ptrs;
    for (Variant &v : p_args) {
        ptrs.push_back(&v);
    }
    return f.call(nullptr, ptrs.empty() ? nullptr : ptrs.data(), (int)ptrs.size(), r_err);
}

typedef VXScriptRuntimeTest VXScriptFunctionTest;

TEST_F(VXScriptFunctionTest, EvaluatesOperandsFromEveryPlainMode) {
    F f;
    // t0 = const0 + arg0; t1 = t0 * const1; return t1
    assemble(f,
             {F::BC_EVALUATE, Variant::OP_ADD, addr(F::ADDR_FUNCTION_CONSTANT, 0), addr(F::ADDR_VARIABLE, 0),
              addr(F::ADDR_TEMPORARY, 1), F::BC_EVALUATE, Variant::OP_MULTIPLY, addr(F::ADDR_TEMPORARY, 1),
              addr(F::ADDR_FUNCTION_CONSTANT, 1), addr(F::ADDR_TEMPORARY, 2), F::BC_RETURN,
              addr(F::ADDR_TEMPORARY, 2), F::BC_STOP},
             {Variant(int64_t(3)), Variant(int64_t(7))}, 1);
    Variant::CallError ce;
    EXPECT_EQ(int64_t(run(f, {Variant(int64_t(2))}, ce)), 35);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
    // 0x09FFFFFF is the nil address whatever its index.
    F g;
    assemble(g, {F::BC_RETURN, int(0x09FFFFFF), F::BC_STOP});
    EXPECT_EQ(run(g, {}, ce).get_type(), Variant::NIL);
}

TEST_F(VXScriptFunctionTest, UnknownAddressingModesEndTheCallWithAReport) {
    for (int bad : {int(0x0A000000), addr(F::ADDR_RESERVED, 0), -1}) {
        F f;
        assemble(f, {F::BC_COPY, addr(F::ADDR_TEMPORARY, 0), bad, F::BC_RETURN, addr(F::ADDR_FUNCTION_CONSTANT, 0),
                     F::BC_STOP},
                 {Variant(int64_t(1))});
        ReportCounter reports;
        Variant::CallError ce;
        EXPECT_EQ(run(f, {}, ce).get_type(), Variant::NIL) << bad;
        ASSERT_GE(reports.count(), 1) << bad;
        EXPECT_EQ(reports.last().type, ERR_HANDLER_SCRIPT);
        EXPECT_EQ(reports.last().file, "res://asm.vx");
    }
}

// A member operand read or written by a call without an instance (or with fewer members) ends the
// call, whichever instruction holds it.
TEST_F(VXScriptFunctionTest, MemberOperandsWithoutAnInstanceEndTheCallWithAReport) {
    const int member = addr(F::ADDR_MEMBER, 0), temp = addr(F::ADDR_TEMPORARY, 0),
              one = addr(F::ADDR_FUNCTION_CONSTANT, 0);
    const std::vector<int> codes[] = {
            {F::BC_EVALUATE, Variant::OP_ADD, member, one, temp, F::BC_RETURN, temp, F::BC_STOP},
            {F::BC_EVALUATE, Variant::OP_ADD, temp, one, member, F::BC_RETURN, temp, F::BC_STOP},
            {F::BC_COPY, temp, member, F::BC_RETURN, temp, F::BC_STOP},
            {F::BC_COPY, member, one, F::BC_RETURN, one, F::BC_STOP},
            {F::BC_RETURN, member, F::BC_STOP},
    };
    for (const std::vector<int> &code : codes) {
        F f;
        assemble(f, code, {Variant(int64_t(1))});
        ReportCounter reports;
        Variant::CallError ce;
        EXPECT_EQ(run(f, {}, ce).get_type(), Variant::NIL) << code[0];
        ASSERT_EQ(reports.count(), 1) << code[0];
        EXPECT_EQ(reports.last().error, "Bad operand address.");
    }
}

TEST_F(VXScriptFunctionTest, ArgumentCountsAndDefaultTable) {
    // func f(a, b = 10): return a + b   (entry 1: assign b; entry 0: skip it)
    F f;
    assemble(f,
             {F::BC_GOTO_DEFAULTS, F::BC_COPY, addr(F::ADDR_VARIABLE, 1), addr(F::ADDR_FUNCTION_CONSTANT, 0),
              F::BC_EVALUATE, Variant::OP_ADD, addr(F::ADDR_VARIABLE, 0), addr(F::ADDR_VARIABLE, 1),
              addr(F::ADDR_TEMPORARY, 2), F::BC_RETURN, addr(F::ADDR_TEMPORARY, 2), F::BC_STOP},
             {Variant(int64_t(10))}, 2);
    f.default_argument_count = 1;
    f.default_arguments.push_back(4);
    f.default_arguments.push_back(1);
    f.finalize();
    Variant::CallError ce;
    EXPECT_EQ(int64_t(run(f, {Variant(int64_t(1))}, ce)), 11);
    EXPECT_EQ(int64_t(run(f, {Variant(int64_t(1)), Variant(int64_t(2))}, ce)), 3);
    run(f, {Variant(1), Variant(2), Variant(3)}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS);
    EXPECT_EQ(ce.argument, 2);
    run(f, {}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(ce.argument, 1);

    // A function without code leaves the caller's record alone.
    F empty;
    empty.finalize();
    ce.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
    EXPECT_EQ(empty.call(nullptr, nullptr, 0, ce).get_type(), Variant::NIL);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL);
}

TEST_F(VXScriptFunctionTest, DeclaredArgumentTypesConvertOrRefuse) {
    F f;
    assemble(f, {F::BC_RETURN, addr(F::ADDR_VARIABLE, 0), F::BC_STOP}, {}, 1);
    VXScriptDataType t;
    t.has_type = true;
    t.kind = VXScriptDataType::BUILTIN;
    t.builtin_type = Variant::REAL;
    f.argument_types.push_back(t);
    f.finalize(); // the record changed after assembly
    Variant::CallError ce;
    const Variant converted = run(f, {Variant(int64_t(2))}, ce);
    EXPECT_EQ(converted.get_type(), Variant::REAL);
    EXPECT_EQ(double(converted), 2.0);
    run(f, {Variant(String("x"))}, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ce.argument, 0);
    EXPECT_EQ(ce.expected, Variant::REAL);

    // Nil passes a native type, and only Object or Nil built-in types with conversion allowed.
    VXScriptDataType native;
    native.has_type = true;
    native.kind = VXScriptDataType::NATIVE;
    native.native_type = "Reference";
    EXPECT_TRUE(native.is_type(Variant(), false));
    EXPECT_FALSE(native.is_type(Variant(int64_t(1)), true));
    EXPECT_FALSE(t.is_type(Variant(), true));
    EXPECT_FALSE(t.is_type(Variant(int64_t(1)), false));
    t.builtin_type = Variant::OBJECT;
    EXPECT_TRUE(t.is_type(Variant(), true));
}

TEST_F(VXScriptFunctionTest, LoopsJumpsAndContainers) {
    // total = 0; for x in [4, 5, 6]: total += x; return {"t": total}
    F f;
    const int total = addr(F::ADDR_VARIABLE, 0), counter = addr(F::ADDR_TEMPORARY, 1),
              arr = addr(F::ADDR_TEMPORARY, 2), x = addr(F::ADDR_VARIABLE, 3), out = addr(F::ADDR_TEMPORARY, 4);
    const int c4 = addr(F::ADDR_FUNCTION_CONSTANT, 0), c5 = addr(F::ADDR_FUNCTION_CONSTANT, 1),
              c6 = addr(F::ADDR_FUNCTION_CONSTANT, 2), zero = addr(F::ADDR_FUNCTION_CONSTANT, 3),
              key = addr(F::ADDR_FUNCTION_CONSTANT, 4);
    assemble(f,
             {F::BC_COPY, total, zero,                                        // 0
              F::BC_MAKE_ARRAY, 3, c4, c5, c6, arr,                           // 3
              F::BC_LOOP_START, counter, arr, 27, x,                          // 9
              F::BC_EVALUATE, Variant::OP_ADD, total, x, total,               // 14
              F::BC_LOOP_NEXT, counter, arr, 27, x,                           // 19
              F::BC_GOTO, 14,                                                 // 24
              F::BC_RESERVED_SKIP1,                                           // 26
              F::BC_MAKE_DICTIONARY, 1, key, total, out,                      // 27
              F::BC_RETURN, out, F::BC_STOP},
             {Variant(int64_t(4)), Variant(int64_t(5)), Variant(int64_t(6)), Variant(int64_t(0)), Variant("t")}, 0, 5);
    Variant::CallError ce;
    Dictionary d = run(f, {}, ce);
    EXPECT_EQ(int64_t(d["t"]), 15);

    // Iterating over a value that cannot be iterated is a script error.
    F g;
    assemble(g, {F::BC_LOOP_START, counter, addr(F::ADDR_FUNCTION_CONSTANT, 0), 6, x, F::BC_STOP, F::BC_RETURN,
                 addr(F::ADDR_FUNCTION_CONSTANT, 0), F::BC_STOP},
             {Variant(true)}, 0, 5);
    ReportCounter reports;
    EXPECT_EQ(run(g, {}, ce).get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Unable to iterate on object of type 'bool'.");
}

struct RuntimeErrorCase {
    const char *body;    // the body of "static func run():", one statement a line, indented by 4
    const char *message; // the script error reported
    int line;
};

TEST_F(VXScriptFunctionTest, FailuresReportAScriptErrorWithPathAndLine) {
    const RuntimeErrorCase cases[] = {
            {"    var a = 1\n    return a + \"x\"\n", "Invalid operands 'int' and 'String' in operator '+'.", 5},
            {"    var a = [1]\n    return a[5]\n", "Invalid get index '5' (on base: 'Array').", 5},
            {"    var a = 1\n    return a.nothing\n", "Invalid get index 'nothing' (on base: 'int').", 5},
            {"    var a = [1]\n    a.nothing()\n", "Invalid call. Nonexistent function 'nothing' in base 'Array'.", 5},
            {"    var a = 0\n    return 1 / a\n", "Invalid operands 'int' and 'int' in operator '/'.", 5},
            {"    var a = [1]\n    a[3] = 2\n", "Invalid set index '3' (on base: 'Array') with value of type 'int'.", 5},
            {"    var d = {}\n    return d[\"x\"]\n", "Invalid get index 'x' (on base: 'Dictionary').", 5},
            {"    var n = null\n    return n < 1\n", "Invalid operands 'Nil' and 'int' in operator '<'.", 5},
            {"    var s = \"x\"\n    return s - 1\n", "Invalid operands 'String' and 'int' in operator '-'.", 5},
            {"    for v in [[1], 5]:\n        v.size()\n", "Invalid call. Nonexistent function 'size' in base 'int'.", 5},
    };
    for (const RuntimeErrorCase &c : cases) {
        const std::string source = std::string("extends Reference\n\nstatic func run():\n") + c.body +
                                   "    return \"not reached\"\n";
        Ref<VXScript> script = compile(source.c_str());
        ASSERT_TRUE(script.is_valid()) << source;
        ReportCounter reports;
        EXPECT_EQ(run_static(script).get_type(), Variant::NIL) << source;
        ASSERT_EQ(reports.count(), 1) << source;
        EXPECT_EQ(reports.last().type, ERR_HANDLER_SCRIPT);
        EXPECT_EQ(reports.last().error, c.message);
        EXPECT_EQ(reports.last().file, "res://test.vx");
        EXPECT_EQ(reports.last().function, "run");
        EXPECT_EQ(reports.last().line, c.line) << source;
    }
}

// The machine answers operators on numbers itself; every answer must be the evaluator's, in type
// and value, at the edges of both number types and for operands of other types met at run time.
TEST_F(VXScriptFunctionTest, NumberOperatorsGiveTheEvaluatorsResults) {
    Ref<VXScript> script = compile("extends Reference\n\n"
                                   "static func add(a, b):\n    return a + b\n"
                                   "static func sub(a, b):\n    return a - b\n"
                                   "static func mul(a, b):\n    return a * b\n"
                                   "static func div(a, b):\n    return a / b\n"
                                   "static func mod(a, b):\n    return a % b\n"
                                   "static func eq(a, b):\n    return a == b\n"
                                   "static func ne(a, b):\n    return a != b\n"
                                   "static func lt(a, b):\n    return a < b\n"
                                   "static func le(a, b):\n    return a <= b\n"
                                   "static func gt(a, b):\n    return a > b\n"
                                   "static func ge(a, b):\n    return a >= b\n"
                                   // The result replaces a String the slot held.
                                   "static func into_text(a, b):\n    var r = \"text\"\n    r = a + b\n    return r\n"
                                   "static func acc(a, b):\n    var r = a\n    r += b\n    r *= b\n    return r\n");
    ASSERT_TRUE(script.is_valid());
    const struct {
        const char *func;
        Variant::Operator op;
    } ops[] = {{"add", Variant::OP_ADD},      {"sub", Variant::OP_SUBTRACT},  {"mul", Variant::OP_MULTIPLY},
               {"div", Variant::OP_DIVIDE},   {"mod", Variant::OP_MODULE},    {"eq", Variant::OP_EQUAL},
               {"ne", Variant::OP_NOT_EQUAL}, {"lt", Variant::OP_LESS},       {"le", Variant::OP_LESS_EQUAL},
               {"gt", Variant::OP_GREATER},   {"ge", Variant::OP_GREATER_EQUAL}, {"into_text", Variant::OP_ADD}};
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<Variant, Variant>> operands = {
            {Variant(max), Variant(int64_t(1))},   {Variant(min), Variant(int64_t(1))},
            {Variant(max), Variant(max)},          {Variant(int64_t(-7)), Variant(int64_t(2))},
            {Variant(int64_t(7)), Variant(int64_t(-2))}, {Variant(int64_t(3)), Variant(int64_t(3))},
            {Variant(int64_t(3)), Variant(2.5)},   {Variant(2.5), Variant(int64_t(3))},
            {Variant(0.1), Variant(0.2)},          {Variant(1.0), Variant(0.0)},
            {Variant(nan), Variant(nan)},          {Variant(int64_t(1) << 53), Variant(double(int64_t(1) << 53))},
            {Variant(int64_t(2)), Variant(true)},  {Variant(String("a")), Variant(int64_t(1))},
            {Variant(String("a")), Variant(String("b"))}, {Variant(Vector2(1, 2)), Variant(2.0)},
    };
    for (const auto &o : ops) {
        for (const auto &pair : operands) {
            bool valid = false;
            Variant expected;
            Variant::evaluate(o.op, pair.first, pair.second, expected, valid);
            const Variant *args[2] = {&pair.first, &pair.second};
            Variant::CallError ce;
            ReportCounter reports;
            const Variant got = script->call(o.func, args, 2, ce);
            const std::string where = std::string(o.func) + "(" + String(pair.first).utf8().get_data() + ", " +
                                      String(pair.second).utf8().get_data() + ")";
            if (!valid) {
                EXPECT_EQ(got.get_type(), Variant::NIL) << where;
                EXPECT_EQ(reports.count(), 1) << where;
                continue;
            }
            EXPECT_EQ(reports.count(), 0) << where;
            ASSERT_EQ(got.get_type(), expected.get_type()) << where;
            if (expected.get_type() == Variant::REAL && std::isnan(double(expected))) {
                EXPECT_TRUE(std::isnan(double(got))) << where;
            } else {
                EXPECT_TRUE(got == expected) << where << " gave " << String(got).utf8().get_data();
            }
        }
    }
    // Division by zero and the lowest int over -1 stay script errors, with the evaluator's text.
    for (const auto &pair : std::vector<std::pair<Variant, Variant>>{{Variant(int64_t(1)), Variant(int64_t(0))},
                                                                      {Variant(min), Variant(int64_t(-1))}}) {
        for (const char *func : {"div", "mod"}) {
            const Variant *args[2] = {&pair.first, &pair.second};
            Variant::CallError ce;
            ReportCounter reports;
            EXPECT_EQ(script->call(func, args, 2, ce).get_type(), Variant::NIL) << func;
            ASSERT_EQ(reports.count(), 1) << func;
            EXPECT_EQ(reports.last().type, ERR_HANDLER_SCRIPT);
        }
    }
    // Compound assignments in place: max + 2 wraps to min + 1, whose double wraps to 2; an int
    // operand keeps a float a float.
    const Variant a(max), b(int64_t(2)), c(1.5), d(int64_t(4));
    const Variant *wrap_args[2] = {&a, &b};
    const Variant *float_args[2] = {&c, &d};
    Variant::CallError ce;
    EXPECT_EQ(script->call("acc", wrap_args, 2, ce), Variant(int64_t(2)));
    const Variant mixed = script->call("acc", float_args, 2, ce);
    EXPECT_EQ(mixed.get_type(), Variant::REAL);
    EXPECT_EQ(double(mixed), 22.0);
}

// The machine runs the frequent instructions of well-formed code in forms checked once (operators,
// branches, loops, keyed access, calls); each must keep the general instruction's meaning on every
// kind of operand, including those that leave the quick paths.
TEST_F(VXScriptFunctionTest, CheckedOnceInstructionsKeepTheirMeaning) {
    const struct {
        const char *body; // of "static func run():", and what follows it
        const char *expected;
    } cases[] = {
            {"    var a = 7\n    var b = 2\n    return a - b * 3\n", "1"},
            {"    var a = 1\n    var b = 0.5\n    return a + b\n", "1.5"},
            {"    var a = 2.5\n    if a < 3:\n        return \"lt\"\n    return \"ge\"\n", "lt"},
            {"    var s = \"b\"\n    if s > \"a\":\n        return 1\n    return 0\n", "1"},
            {"    var n = null\n    if n == null:\n        return 1\n    return 0\n", "1"},
            {"    var a = [1]\n    if a != null and a:\n        return 1\n    return 0\n", "1"},
            {"    var i = 0\n    var t = 0\n    while i < 10:\n        t += i\n        i += 1\n    return t\n", "45"},
            {"    var t = 0\n    for x in [1, 2, 3]:\n        t += x\n    return t\n", "6"},
            {"    var t = 0\n    for i in range(10):\n        if i == 5:\n            break\n        t += i\n    return t\n",
             "10"},
            {"    var t = \"\"\n    for c in \"abc\":\n        t = c + t\n    return t\n", "cba"},
            {"    var d = {}\n    d[1] = 2\n    d[\"k\"] = 3\n    d[1] = d[1] + 1\n    return d[1] + d[\"k\"]\n", "6"},
            {"    var a = [1, 2, 3]\n    a[-1] = 7\n    return a[-1] + a[0]\n", "8"},
            {"    var a = [[1, 2], [3, 4]]\n    return a[1][0]\n", "3"},
            {"    var d = {\"a\": {\"b\": 5}}\n    return d[\"a\"][\"b\"]\n", "5"},
            // A dictionary holding itself: the cycle is broken before the end, as a script must.
            {"    var d = {}\n    d[0] = d\n    var n = d[0].size()\n    d.clear()\n    return n\n", "1"},
            {"    var s = \"abc\"\n    return s[1]\n", "b"},
            {"    var v = Vector2(1, 2)\n    v[0] = 5\n    return v[0] + v[1]\n", "7"},
            {"    return fib(15)\n\nstatic func fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n",
             "610"},
            {"    var a = [3]\n    var b = a\n    return [a, b, a == b]\n", "[[3], [3], True]"},
            // A slot and an int constant: the constant is held in the instruction when it fits in 32
            // bits, and the slot may hold any type.
            {"    var a = 2.5\n    return a * 2 + 0.25\n", "5.25"},
            {"    var a = 3.0\n    if a >= 3:\n        return 1\n    return 0\n", "1"},
            {"    var a = 9223372036854775807\n    return a + 1\n", "-9223372036854775808"},
            {"    var a = 5\n    return [a * -2147483648, a + 2147483647, a - 3000000000]\n",
             "[-10737418240, 2147483652, -2999999995]"},
            {"    var a = 4\n    var b = 4.0\n    return [a == 4, b == 4, a != 4, b < 4]\n", "[True, True, False, False]"},
            {"    var n = 3\n    var t = 0\n    for i in range(n):\n        t = t * 10 + i + 1\n    return t\n", "123"},
            {"    var r = range(2, 4)\n    var t = 0\n    for i in r:\n        t += i\n    return t\n", "5"},
            // Members as operands, written in place (a string grows where it is).
            {"    var c = C.new()\n    c.go(2)\n    return [c.n, c.s, c.get_n(), c.n > 8]\n\nclass C:\n    var n = 1\n"
             "    var s = \"a\"\n    func go(v):\n        n += v\n        n = n * n\n        s += \"b\"\n        s = s + s\n"
             "    func get_n():\n        return n\n",
             "[9, abab, 9, True]"},
            // One call site meets values of several types: each calls its own type's method.
            {"    var t = 0\n    for v in [[1, 2], [3], {\"a\": 1, \"b\": 2, \"c\": 3}, \"xyzw\".to_ascii()]:\n"
             "        t = t * 10 + v.size()\n    return t\n",
             "2134"},
    };
    for (const auto &c : cases) {
        const std::string source = std::string("extends Reference\n\nstatic func run():\n") + c.body;
        Ref<VXScript> script = compile(source.c_str());
        ASSERT_TRUE(script.is_valid()) << source;
        ReportCounter reports;
        EXPECT_EQ(String(run_static(script)), String(c.expected)) << source;
        EXPECT_EQ(reports.count(), 0) << source;
    }
}

// A function's code freed and a new one's made in its place: a call site at the same address on
// a value of the same type names another method, which the new code must call.
TEST_F(VXScriptFunctionTest, ACallSiteInCodeMadeWhereFreedCodeWasCallsItsOwnMethod) {
    for (int round = 0; round < 20; round++) {
        const bool front = round % 2 == 0;
        Ref<VXScript> script = compile(front ? "extends Reference\n\nstatic func run():\n    return [1, 2].front()\n"
                                             : "extends Reference\n\nstatic func run():\n    return [1, 2].back()\n");
        ASSERT_TRUE(script.is_valid());
        EXPECT_EQ(int64_t(run_static(script)), front ? 1 : 2) << "round " << round;
    }
}

// Code with a jump into the middle of an instruction runs as it is written: the word it lands on
// is read as an opcode, and one that only the machine's own forms use is refused like any unknown.
TEST_F(VXScriptFunctionTest, AJumpIntoAnInstructionMeetsNoCheckedOnceForm) {
    F f;
    assemble(f,
             {F::BC_GOTO, 4,                                                                         // 0
              F::BC_HAS_BUILTIN_TYPE, addr(F::ADDR_TEMPORARY, 0), F::BCP_COPY, addr(F::ADDR_TEMPORARY, 1), // 2
              F::BC_RETURN, addr(F::ADDR_FUNCTION_CONSTANT, 0), F::BC_STOP},
             {Variant(int64_t(1))});
    ReportCounter reports;
    Variant::CallError ce;
    EXPECT_EQ(run(f, {}, ce).get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Bad code! (unknown opcode).");
    // The same code entered at its start, with no such jump, gives its result.
    F g;
    assemble(g,
             {F::BC_GOTO, 2, F::BC_HAS_BUILTIN_TYPE, addr(F::ADDR_TEMPORARY, 0), F::BCP_COPY,
              addr(F::ADDR_TEMPORARY, 1), F::BC_RETURN, addr(F::ADDR_FUNCTION_CONSTANT, 0), F::BC_STOP},
             {Variant(int64_t(1))});
    EXPECT_EQ(run(g, {}, ce), Variant(int64_t(1)));
}

// s += t appends in place: a text that shares s's block (t = s) keeps its own, and s += s doubles.
TEST_F(VXScriptFunctionTest, TextAppendsInPlaceWithoutTouchingSharers) {
    Ref<VXScript> script = compile("extends Reference\n\n"
                                   "static func run():\n    var s = \"ab\"\n    var t = s\n    s += t\n"
                                   "    s += \"c\"\n    var u = s\n    s += s\n    return [s, t, u]\n");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(String(run_static(script)), String("[ababcababc, ab, ababc]"));
}

// Counted loops step their counter in place; the body's own writes to the loop variable, continue
// and break do not change how many times the body runs.
TEST_F(VXScriptFunctionTest, CountedLoopsRunEachStepOnce) {
    Ref<VXScript> script = compile("extends Reference\n\n"
                                   "static func run(n):\n    var t = []\n    for i in range(n):\n"
                                   "        if i == 2:\n            i = 100\n            continue\n"
                                   "        if i == 5:\n            break\n        t.append(i)\n"
                                   "    for j in range(3):\n        t.append(j * 10)\n    for k in range(0):\n"
                                   "        t.append(-1)\n    return t\n");
    ASSERT_TRUE(script.is_valid());
    for (const auto &c : std::vector<std::pair<int64_t, const char *>>{
                 {7, "[0, 1, 3, 4, 0, 10, 20]"}, {3, "[0, 1, 0, 10, 20]"}, {0, "[0, 10, 20]"}, {-4, "[0, 10, 20]"}}) {
        const Variant n(c.first);
        const Variant *args[1] = {&n};
        Variant::CallError ce;
        EXPECT_EQ(String(script->call("run", args, 1, ce)), String(c.second)) << c.first;
    }
}

TEST_F(VXScriptFunctionTest, RunawayRecursionStopsAtTheCallStackLimit) {
    Ref<VXScript> script = compile("extends Reference\n\nstatic func down(n):\n    return down(n + 1)\n\n"
                                   "static func run():\n    return down(0)\n");
    ASSERT_TRUE(script.is_valid());
    EXPECT_EQ(F::get_max_call_stack(), 1024);
    ReportCounter reports;
    EXPECT_EQ(run_static(script).get_type(), Variant::NIL);
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Stack overflow (stack size: 1024). Check for infinite recursion in your script.");
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_SCRIPT);
}

// Frames of 350 slots: 1,024 of them would take more than the machine stack has (8 MB), so the
// limit must be reached with the frames elsewhere.
TEST_F(VXScriptFunctionTest, LargeFramesRecurseToTheCallStackLimit) {
    std::string locals;
    for (int i = 0; i < 350; i++) {
        locals += "    var v" + std::to_string(i) + " = n + " + std::to_string(i) + "\n";
    }
    const std::string source = "extends Reference\n\nstatic func down(n, stop):\n" + locals +
                               "    if n == stop:\n        return v349\n    return down(n + 1, stop) + v1\n\n"
                               "static func run():\n    return down(0, 100000)\n\n"
                               "static func shallow():\n    return down(0, 20)\n";
    Ref<VXScript> script = compile(source.c_str());
    ASSERT_TRUE(script.is_valid());
    {
        ReportCounter reports;
        EXPECT_EQ(run_static(script).get_type(), Variant::NIL);
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Stack overflow (stack size: 1024). Check for infinite recursion in your script.");
    }
    // The same frames hold their values: 20 + 349 at the bottom, plus n + 1 on each of the 20 levels.
    ReportCounter reports;
    EXPECT_EQ(run_static(script, "shallow"), Variant(int64_t(369 + 210)));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VXScriptFunctionTest, OneCallWithFourHundredThousandTemporaries) {
    F f;
    const int last = addr(F::ADDR_TEMPORARY, 399999);
    assemble(f,
             {F::BC_COPY, last, addr(F::ADDR_FUNCTION_CONSTANT, 0), F::BC_EVALUATE, Variant::OP_ADD, last, last, last,
              F::BC_RETURN, last, F::BC_STOP},
             {Variant(int64_t(21))}, 0, 400000);
    Variant::CallError ce;
    EXPECT_EQ(run(f, {}, ce), Variant(int64_t(42)));
    EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
}

// -- Suspended calls ----------------------------------------------------------------------------------

const char *const yield_script = R"(extends Object

signal none
signal one(a)
signal three(a, b, c)

var trace = []

func twice(x):
    trace.append("start %d" % x)
    var a = yield()
    trace.append("got %s" % a)
    var b = yield()
    trace.append("got %s" % b)
    return x + a + b

func hand_over():
    yield()
    return twice(100)

func wait(sig):
    var v = yield(self, sig)
    trace.append(v)
    return "woke"

func noted(result, tag):
    trace.append("%s completed: %s" % [tag, result])

static func pause():
    var v = yield()
    return v * 2
)";

Ref<VXScriptFunctionState> as_state(const Variant &p_value) {
    return Ref<VXScriptFunctionState>(p_value);
}

TEST_F(VXScriptFunctionTest, YieldTwiceCompletesThroughTheFirstState) {
    Ref<VXScript> script = compile(yield_script);
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Object *obj = script->call("new", nullptr, 0, ce);
    ASSERT_NE(obj, nullptr);

    Ref<VXScriptFunctionState> a = as_state(obj->call("twice", 1));
    ASSERT_TRUE(a.is_valid());
    EXPECT_TRUE(a->is_valid(true));
    ASSERT_EQ(a->connect("completed", obj, "noted", varray("A")), OK);
    Ref<VXScriptFunctionState> b = as_state(a->call("resume", 10));
    ASSERT_TRUE(b.is_valid());
    EXPECT_NE(b, a);
    EXPECT_FALSE(a->is_valid());
    ASSERT_EQ(b->connect("completed", obj, "noted", varray("B")), OK);
    EXPECT_EQ(String(obj->get("trace")), "[start 1, got 10]"); // A emitted nothing
    EXPECT_EQ(int64_t(b->resume(5)), 16);
    EXPECT_EQ(String(obj->get("trace")), "[start 1, got 10, got 5, A completed: 16]");

    // A spent state reports and gives nil.
    ReportCounter reports;
    EXPECT_EQ(b->resume(1).get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!function\" is true. Returned: Variant()");
    EXPECT_EQ(reports.last().function, "resume");

    // A call that ends by returning another function's state completes with that state.
    Ref<VXScriptFunctionState> h = as_state(obj->call("hand_over"));
    ASSERT_TRUE(h.is_valid());
    ASSERT_EQ(h->connect("completed", obj, "noted", varray("H")), OK);
    Ref<VXScriptFunctionState> inner = as_state(h->resume());
    ASSERT_TRUE(inner.is_valid());
    EXPECT_TRUE(inner->is_valid(true));
    const Array log = obj->get("trace");
    EXPECT_EQ(String(log[log.size() - 1]).begins_with("H completed: [VXScriptFunctionState:"), true)
            << String(log[log.size() - 1]).utf8().get_data();
    memdelete(obj);
}

TEST_F(VXScriptFunctionTest, SignalsResumeWithTheirArguments) {
    Ref<VXScript> script = compile(yield_script);
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Object *obj = script->call("new", nullptr, 0, ce);
    ASSERT_NE(obj, nullptr);
    for (const char *sig : {"none", "one", "three"}) {
        ASSERT_TRUE(as_state(obj->call("wait", sig)).is_valid()) << sig;
    }
    (void)obj->emit_signal("none");
    (void)obj->emit_signal("one", 7);
    (void)obj->emit_signal("three", 1, "b", 3);
    (void)obj->emit_signal("one", 8); // the connections were one-shot
    EXPECT_EQ(String(obj->get("trace")), "[Null, 7, [1, b, 3]]");

    // The callback's own failures, without resuming anything.
    Ref<VXScriptFunctionState> st = as_state(obj->call("wait", "one"));
    ASSERT_TRUE(st.is_valid());
    Variant not_a_state = 5;
    const Variant *args[2] = {&not_a_state, &not_a_state};
    st->_signal_callback(args, 0, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    EXPECT_EQ(ce.argument, 1);
    st->_signal_callback(args, 2, ce);
    EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ce.argument, 1);
    EXPECT_EQ(ce.expected, Variant::OBJECT);
    EXPECT_TRUE(st->is_valid(true));

    // Freeing the instance cuts its pending calls loose: only the extended check sees it.
    memdelete(obj);
    EXPECT_TRUE(st->is_valid(false));
    EXPECT_FALSE(st->is_valid(true));
    ReportCounter reports;
    EXPECT_EQ(st->resume(1).get_type(), Variant::NIL);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(VXScriptFunctionTest, StaticCallStatesDependOnTheirScriptOnly) {
    Ref<VXScript> script = compile(yield_script);
    ASSERT_TRUE(script.is_valid());
    Ref<VXScriptFunctionState> st = as_state(run_static(script, "pause"));
    ASSERT_TRUE(st.is_valid());
    EXPECT_EQ(int64_t(st->resume(21)), 42);

    // Recompiling the script drops its suspended calls, whose code is gone.
    st = as_state(run_static(script, "pause"));
    ASSERT_TRUE(st.is_valid());
    ASSERT_EQ(script->reload(), OK);
    EXPECT_FALSE(st->is_valid(true));
    EXPECT_EQ(st->resume(1).get_type(), Variant::NIL);
}

TEST_F(VXScriptFunctionTest, YieldOnAFreedObjectReportsAndStaysUnconnected) {
    Ref<VXScript> script = compile("extends Reference\n\nstatic func run():\n    var o = MainLoop.new()\n"
                                   "    o.free()\n    yield(o, \"script_changed\")\n    return 1\n");
    ASSERT_TRUE(script.is_valid());
    ReportCounter reports;
    Ref<VXScriptFunctionState> st = as_state(run_static(script));
    EXPECT_TRUE(st.is_valid());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "First argument of yield() is a previously freed instance.");
    EXPECT_EQ(reports.last().line, 6);
}

// -- Calls between script functions ---------------------------------------------------------------

// Every kind of script-to-script call counts towards the one call-depth limit: static calls, calls
// through self, calls on another instance and calls that pass through native code.
const char *const depth_script = R"(extends Reference

static func down(n, stop):
    if n == stop:
        return n
    return down(n + 1, stop)

func down_self(n, stop):
    if n == stop:
        return n
    return down_self(n + 1, stop)

func down_other(n, stop, other):
    if n == stop:
        return n
    return other.down_other(n + 1, stop, self)

func down_native(n, stop):
    if n == stop:
        return n
    return call("down_native", n + 1, stop)
)";

TEST_F(VXScriptFunctionTest, EveryKindOfCallCountsTowardsTheCallStackLimit) {
    Ref<VXScript> script = compile(depth_script);
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Variant a = script->call("new", nullptr, 0, ce);
    Variant b = script->call("new", nullptr, 0, ce);
    Object *obj = a;
    ASSERT_NE(obj, nullptr);

    struct Case {
        const char *function;
        int declared_at;
        int deepest; // the last n that still runs: the limit counts 1024 script frames
    };
    const Case cases[] = {{"down", 3, 1023}, {"down_self", 8, 1023}, {"down_other", 13, 1023},
                          {"down_native", 18, 1023}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function);
        auto call = [&](int64_t p_stop) {
            const Variant zero = int64_t(0);
            const Variant stop = p_stop;
            const Variant *args[3] = {&zero, &stop, &b};
            return String(c.function) == "down" ? script->call(c.function, args, 2, ce)
                                                : obj->call(c.function, args, String(c.function) == "down_other" ? 3 : 2, ce);
        };
        for (int round = 0; round < 2; round++) { // the depth is whole again after an overflow
            ReportCounter reports;
            EXPECT_EQ(call(c.deepest), Variant(int64_t(c.deepest)));
            EXPECT_EQ(reports.count(), 0);
            EXPECT_EQ(call(c.deepest + 1).get_type(), Variant::NIL);
            ASSERT_EQ(reports.count(), 1);
            EXPECT_EQ(reports.error(0), "Stack overflow (stack size: 1024). Check for infinite recursion in your script.");
            EXPECT_EQ(reports.reports()[0].function, c.function);
            EXPECT_EQ(reports.reports()[0].file, "res://test.vx");
            EXPECT_EQ(reports.reports()[0].line, c.declared_at);
            EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_SCRIPT);
            EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
        }
    }
}

// A super call is a frame of its own: the derived method and the base's take one each per level.
TEST_F(VXScriptFunctionTest, SuperCallsCountTheirOwnFrames) {
    Ref<VXScript> script = compile(R"(extends Reference

class Base:
    func down(n, stop):
        if n == stop:
            return n
        return down(n + 1, stop)

class Derived extends Base:
    func down(n, stop):
        return .down(n, stop)
)");
    ASSERT_TRUE(script.is_valid());
    Ref<VXScript> derived = script->subclasses["Derived"];
    ASSERT_TRUE(derived.is_valid());
    Variant::CallError ce;
    Variant holder = derived->call("new", nullptr, 0, ce);
    Object *obj = holder;
    ASSERT_NE(obj, nullptr);
    // The base's down calls down through self, the derived one again: 512 levels fill the 1024.
    ReportCounter reports;
    EXPECT_EQ(obj->call("down", 0, 511), Variant(int64_t(511)));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(obj->call("down", 0, 512).get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Stack overflow (stack size: 1024). Check for infinite recursion in your script.");
    EXPECT_EQ(reports.reports()[0].function, "down");
    EXPECT_EQ(reports.reports()[0].line, 10); // the derived one, whose turn it was
}

// The innermost call yields: its state travels up as a value through two callers that go on, and
// resuming it later, from outside, runs the innermost frame alone with its locals as they were.
TEST_F(VXScriptFunctionTest, AYieldThreeCallsDeepIsResumedLater) {
    Ref<VXScript> script = compile(R"(extends Reference

var trace = []

func outer():
    var s = middle(1)
    trace.append("outer")
    return s

func middle(x):
    var s = inner(x + 1)
    trace.append("middle")
    return s

func inner(y):
    var local = y * 10
    var v = yield()
    trace.append("inner %s" % v)
    return local + twice(v)

func twice(v):
    return v * 2

func noted(result):
    trace.append("completed %s" % result)
)");
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Variant holder = script->call("new", nullptr, 0, ce);
    Object *obj = holder;
    ASSERT_NE(obj, nullptr);
    Ref<VXScriptFunctionState> st = as_state(obj->call("outer"));
    ASSERT_TRUE(st.is_valid());
    EXPECT_TRUE(st->is_valid(true));
    ASSERT_EQ(st->connect("completed", obj, "noted"), OK);
    EXPECT_EQ(String(obj->get("trace")), "[middle, outer]");
    (void)obj->call("twice", 1); // other calls run in between
    EXPECT_EQ(int64_t(st->resume(5)), 30); // 2 * 10 + twice(5)
    EXPECT_EQ(String(obj->get("trace")), "[middle, outer, inner 5, completed 30]");
    EXPECT_FALSE(st->is_valid());
}

// A failure ends only the frame it happens in, which reports it with its own function and line;
// its caller goes on with nil and reports what that nil does in turn.
TEST_F(VXScriptFunctionTest, AnErrorThreeCallsDeepIsReportedByEachFrame) {
    Ref<VXScript> script = compile(R"(extends Reference

func a():
    var r = b()
    return r + 1

func b():
    return c() + 1

func c():
    var list = [1]
    return list[4]

func wrong_count():
    return c(1)

func typed(x: int):
    return x

func wrong_type():
    var r = typed("text")
    return r
)");
    ASSERT_TRUE(script.is_valid());
    Variant::CallError ce;
    Variant holder = script->call("new", nullptr, 0, ce);
    Object *obj = holder;
    ASSERT_NE(obj, nullptr);
    {
        ReportCounter reports;
        EXPECT_EQ(obj->call("a").get_type(), Variant::NIL);
        ASSERT_EQ(reports.count(), 3);
        const std::vector<std::tuple<std::string, int, std::string>> expected = {
                {"c", 12, "Invalid get index '4' (on base: 'Array')."},
                {"b", 8, "Invalid operands 'Nil' and 'int' in operator '+'."},
                {"a", 5, "Invalid operands 'Nil' and 'int' in operator '+'."},
        };
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(reports.reports()[i].function, std::get<0>(expected[i]));
            EXPECT_EQ(reports.reports()[i].line, std::get<1>(expected[i]));
            EXPECT_EQ(reports.error(i), std::get<2>(expected[i]));
            EXPECT_EQ(reports.reports()[i].file, "res://test.vx");
            EXPECT_EQ(reports.reports()[i].type, ERR_HANDLER_SCRIPT);
        }
    }
    // A callee that refuses its arguments runs nothing: the caller reports the call.
    const std::vector<std::tuple<const char *, int, std::string>> refused = {
            {"wrong_count", 15, "Invalid call to function 'c' in base 'Reference'. Expected 0 arguments."},
            {"wrong_type", 21,
             "Invalid type in function 'typed' in base 'Reference'. Cannot convert argument 1 from String to int."},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(std::get<0>(r));
        ReportCounter reports;
        EXPECT_EQ(obj->call(std::get<0>(r)).get_type(), Variant::NIL);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].function, std::get<0>(r));
        EXPECT_EQ(reports.reports()[0].line, std::get<1>(r));
        EXPECT_EQ(reports.error(0), std::get<2>(r));
    }
}

} // namespace
