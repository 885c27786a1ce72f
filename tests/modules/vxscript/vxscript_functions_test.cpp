/*
 * Calls the script language's built-in functions straight from C++ and checks their results, call
 * errors and declared signatures. A test builds its arguments with args, passes them to run, and
 * run hands them to F::call as an array of pointers and returns the result. Passing an error
 * object to run gives the test the outcome of the call, which matters because a failing function
 * may also put a message in its result. The plain tests need only these two helpers, while the
 * last two use the runtime fixture for compiling scripts and reading printed text.
 */
#include "modules/vxscript/vxscript_functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/color.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "tests/modules/vxscript/vxscript_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptFunctions F;

// The pointers refer to the elements of p_args, so that vector must stay alive and unchanged until
// the call returns. A caller that leaves out r_error gets no sign of a failed call except the
// returned value.
Variant run(F::Function p_func, const Vector<Variant> &p_args, Variant::CallError *r_error = nullptr) {
    Vector<const Variant *> pointers;
    for (int i = 0; i < p_args.size(); i++) {
        pointers.push_back(&p_args[i]);
    }
    Variant result;
    Variant::CallError error;
    // With no arguments the function receives a null array and a count of 0, so it must look at
    // the count before reading an argument.
    F::call(p_func, pointers.size() ? pointers.ptrw() : nullptr, pointers.size(), result, error);
    if (r_error) {
        *r_error = error;
    }
    return result;
}

// The C++ type of each value picks the Variant type, which is why callers write int64_t(3) for an
// INT and 3.0 for a REAL. Several functions tested here choose their result type from it.
Vector<Variant> args(std::initializer_list<Variant> p_values) {
    Vector<Variant> v;
    for (const Variant &value : p_values) {
        v.push_back(value);
    }
    return v;
}

} // namespace

TEST(VXScriptFunctionsTest, SignaturesFollowTheTable) {
    MethodInfo sin_info = F::get_info(F::FUNC_SIN);
    EXPECT_EQ(sin_info.name, "sin");
    ASSERT_EQ(sin_info.arguments.size(), 1);
    EXPECT_EQ(sin_info.arguments.front()->get().type, Variant::REAL);
    EXPECT_EQ(sin_info.return_val.type, Variant::REAL);

    MethodInfo color8 = F::get_info(F::FUNC_COLOR8);
    EXPECT_EQ(color8.arguments.size(), 4);
    // Four arguments with one default leave three required. The call with two arguments further
    // down reports that same 3.
    ASSERT_EQ(color8.default_arguments.size(), 1);
    EXPECT_EQ(color8.default_arguments[0].operator int64_t(), 255);

    MethodInfo print = F::get_info(F::FUNC_PRINT);
    // A function with a variable number of arguments is marked by the flag alone and lists no
    // arguments.
    EXPECT_TRUE(print.flags & METHOD_FLAG_VARARG);
    EXPECT_EQ(print.arguments.size(), 0);
    EXPECT_FALSE(F::get_info(F::FUNC_PUSH_ERROR).flags & METHOD_FLAG_VARARG);

    MethodInfo len = F::get_info(F::FUNC_LEN);
    // The usage flag says that the type NIL here means a value of any type, not a null.
    EXPECT_EQ(len.arguments.front()->get().usage, (uint32_t)(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT));
    MethodInfo load = F::get_info(F::FUNC_LOAD);
    EXPECT_EQ(String(load.return_val.class_name), "Resource");

    ReportCounter reports;
    // FUNC_MAX is the end marker of the enum and names no function; the function that returns the
    // larger value is FUNC_MAX_VALUE. Asking for its info gives an empty name and one report.
    MethodInfo invalid = F::get_info(F::FUNC_MAX);
    EXPECT_EQ(invalid.name, "");
    EXPECT_EQ(invalid.return_val.usage & PROPERTY_USAGE_NIL_IS_VARIANT, (uint32_t)PROPERTY_USAGE_NIL_IS_VARIANT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Trying to get info of invalid builtin method.");

    List<MethodInfo> list;
    F::get_public_functions(&list);
    // The total and the indexes 91 and 92 depend on the order of the list, so adding or moving a
    // function means updating them together.
    ASSERT_EQ(list.size(), 94);
    EXPECT_EQ(list[92].name, "yield");
    EXPECT_EQ(list[92].default_arguments.size(), 2);
    // This entry carries its result class in the hint string and leaves the class name empty,
    // unlike load above, which fills in the class name.
    EXPECT_EQ(String(list[91].return_val.class_name), "");
    EXPECT_EQ(list[91].return_val.hint_string, "Resource");
}

TEST(VXScriptFunctionsTest, NumericFunctions) {
    EXPECT_EQ(run(F::FUNC_FPOSMOD, args({-1.0, 3.0})).operator double(), 2.0);
    // The sign bit is tested because -0.0 == 0.0 is true, so a plain comparison would miss a
    // negative zero.
    EXPECT_FALSE(std::signbit(run(F::FUNC_FPOSMOD, args({-0.0, 1.0})).operator double()));
    EXPECT_EQ(run(F::FUNC_POSMOD, args({int64_t(-1), int64_t(3)})).operator int64_t(), 2);
    // The result takes the sign of the divisor: 1 % -3 is 1, and adding -3 gives -2.
    EXPECT_EQ(run(F::FUNC_POSMOD, args({int64_t(1), int64_t(-3)})).operator int64_t(), -2);
    EXPECT_EQ(run(F::FUNC_POSMOD, args({int64_t(1), int64_t(0)})).operator int64_t(), 0); // no trap
    // Halves round away from zero, so -2.5 gives -3 and not -2.
    EXPECT_EQ(run(F::FUNC_ROUND, args({-2.5})).operator double(), -3.0);
    EXPECT_EQ(run(F::FUNC_ABS, args({int64_t(-3)})).get_type(), Variant::INT);
    Variant::CallError error;
    EXPECT_EQ(run(F::FUNC_ABS, args({String("x")}), &error).get_type(), Variant::NIL);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(error.expected, Variant::REAL);
    // NaN is neither above nor below zero, so its sign comes out as 0.
    EXPECT_EQ(run(F::FUNC_SIGN, args({NAN})).operator double(), 0.0);
    EXPECT_TRUE(run(F::FUNC_IS_EQUAL_APPROX, args({1.0, 1.000001})).operator bool());
    EXPECT_FALSE(run(F::FUNC_IS_EQUAL_APPROX, args({0.0, 0.00002})).operator bool());
    EXPECT_EQ(run(F::FUNC_MAX_VALUE, args({int64_t(1), 2.5})).operator double(), 2.5);
    EXPECT_EQ(run(F::FUNC_CLAMP, args({int64_t(5), int64_t(0), int64_t(3)})).get_type(), Variant::INT);
    // Equal edges make a range of width zero, which could not be divided by; the edge itself, 2.0,
    // comes back whatever the weight.
    EXPECT_EQ(run(F::FUNC_SMOOTHSTEP, args({2.0, 2.0, 7.0})).operator double(), 2.0);
    // The upper bound is excluded: -1 in the range 0 to 5 wraps to 4, and below 5.0 wraps to 0.0.
    // An empty range such as 3 to 3 returns its lower bound.
    EXPECT_EQ(run(F::FUNC_WRAPI, args({int64_t(-1), int64_t(0), int64_t(5)})).operator int64_t(), 4);
    EXPECT_EQ(run(F::FUNC_WRAPI, args({int64_t(7), int64_t(3), int64_t(3)})).operator int64_t(), 3);
    EXPECT_EQ(run(F::FUNC_WRAPF, args({5.0, 0.0, 5.0})).operator double(), 0.0);
    // 2147483649 is 2^31 + 1, so the next power of two is 2^32, which does not fit in 32 bits and
    // leaves 0.
    EXPECT_EQ(run(F::FUNC_NEAREST_PO2, args({int64_t(2147483649LL)})).operator int64_t(), 0);
    EXPECT_EQ(run(F::FUNC_NEAREST_PO2, args({int64_t(1024)})).operator int64_t(), 1024);
    EXPECT_TRUE(run(F::FUNC_LERP, args({Vector2(0, 0), Vector2(10, 20), 0.5})) == Variant(Vector2(5, 10)));
    // Operands of different types are blended as numbers. The vector counts as 0, so halfway from
    // 1 is 0.5.
    EXPECT_EQ(run(F::FUNC_LERP, args({int64_t(1), Vector2(), 0.5})).operator double(), 0.5);
    Array pair = run(F::FUNC_RAND_SEED, args({int64_t(7)}));
    Array again = run(F::FUNC_RAND_SEED, args({int64_t(7)}));
    EXPECT_TRUE(Variant(pair) == Variant(again));
    ReportCounter reports;
    EXPECT_EQ(run(F::FUNC_DECIMALS, args({0.25})).operator int64_t(), 1);
    run(F::FUNC_DECIMALS, args({0.25}));
    EXPECT_LE(reports.count(), 1); // warned once per process at most
}

TEST(VXScriptFunctionsTest, ValueFunctionsUsedByFolding) {
    Variant::CallError error;
    EXPECT_EQ(run(F::FUNC_CHAR, args({int64_t(65)})).operator String(), "A");
    EXPECT_EQ(run(F::FUNC_CHAR, args({int64_t(0)})).operator String(), "");
    EXPECT_EQ(run(F::FUNC_ORD, args({String("A")})).operator int64_t(), 65);
    // On a bad argument the result holds the message as a String, so a caller must check the error
    // before using the value.
    EXPECT_EQ(run(F::FUNC_ORD, args({String("AB")}), &error).operator String(),
              "Expected a string of length 1 (a character).");
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(run(F::FUNC_CONVERT, args({String("12"), int64_t(Variant::INT)})).operator int64_t(), 12);
    run(F::FUNC_CONVERT, args({int64_t(1), int64_t(27)}), &error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    // For an invalid argument this is an index counted from 0, so 1 means the second one, the type
    // number.
    EXPECT_EQ(error.argument, 1);
    EXPECT_EQ(run(F::FUNC_LEN, args({String("abc")})).operator int64_t(), 3);
    EXPECT_EQ(run(F::FUNC_LEN, args({int64_t(5)}), &error).operator String(), "Object can't provide a length.");
    run(F::FUNC_STR, args({}), &error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    // The fourth value is left out and takes its default of 255, which becomes an alpha of 1.
    EXPECT_TRUE(run(F::FUNC_COLOR8, args({int64_t(255), int64_t(0), int64_t(0)})) == Variant(Color(1, 0, 0, 1)));
    run(F::FUNC_COLOR8, args({int64_t(1), int64_t(2)}), &error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS);
    // For too few arguments this field holds the number required, not the index of an argument.
    EXPECT_EQ(error.argument, 3);
    run(F::FUNC_INST2DICT, args({int64_t(1)}), &error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    // A random number differs from call to call, so replacing the call by a constant would change
    // what a script does.
    EXPECT_FALSE(F::is_foldable(F::FUNC_RANDI));
    EXPECT_FALSE(F::is_foldable(F::FUNC_IS_EQUAL_APPROX));
    EXPECT_TRUE(F::is_foldable(F::FUNC_LEN));
}

// TEST_F takes the suite name from a fixture class, so the alias gives these tests their own suite
// name without a new class.
typedef VXScriptRuntimeTest VXScriptObjectFunctionsTest;

TEST_F(VXScriptObjectFunctionsTest, BytesColoursStacksAndDeepEquality) {
    Variant::CallError error;
    Array list;
    (void)list.push_back(int64_t(1));
    (void)list.push_back(String("a"));
    (void)list.push_back(Vector2(1, 2));
    const Variant bytes = run(F::FUNC_VAR2BYTES, args({list}), &error);
    ASSERT_EQ(bytes.get_type(), Variant::POOL_BYTE_ARRAY);
    EXPECT_EQ(String(run(F::FUNC_BYTES2VAR, args({bytes}))), "[1, a, (1, 2)]");

    // The meaning of argument depends on error: an index from 0 for an invalid argument, but the
    // allowed or required count when there are too many or too few. Three arguments to
    // FUNC_VAR2BYTES therefore give 2, and none to FUNC_COLORN gives 1.
    struct Failure {
        F::Function func;
        Vector<Variant> args;
        Variant::CallError::Error error;
        int argument;
        const char *text; // r_ret's text, or null
    };
    const Failure failures[] = {
            {F::FUNC_VAR2BYTES, args({int64_t(1), true, int64_t(1)}), Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, 2,
             nullptr},
            {F::FUNC_VAR2BYTES, args({int64_t(1), int64_t(1)}), Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 1, nullptr},
            {F::FUNC_BYTES2VAR, args({PoolByteArray()}), Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0,
             "Not enough bytes for decoding bytes, or invalid format."},
            {F::FUNC_BYTES2VAR, args({int64_t(5)}), Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, nullptr},
            {F::FUNC_COLORN, args({}), Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 1, nullptr},
            {F::FUNC_COLORN, args({int64_t(1)}), Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, nullptr},
    };
    for (const Failure &f : failures) {
        const Variant ret = run(f.func, f.args, &error);
        EXPECT_EQ(error.error, f.error) << F::get_func_name(f.func);
        EXPECT_EQ(error.argument, f.argument) << F::get_func_name(f.func);
        if (f.text) {
            EXPECT_EQ(String(ret), f.text);
        }
    }
    EXPECT_TRUE(run(F::FUNC_COLORN, args({String("red"), 0.5})) == Variant(Color(1, 0, 0, 0.5)));

    // Without a debugger no call level is recorded: an empty stack, nothing printed.
    printed.clear();
    EXPECT_EQ(String(run(F::FUNC_GET_STACK, args({}))), "[]");
    run(F::FUNC_PRINT_STACK, args({}));
    run(F::FUNC_PRINT_DEBUG, args({String("x"), int64_t(1)}));
    // The two arguments are joined without a space. Since this is the only entry, the stack print
    // before it added nothing.
    EXPECT_EQ(printed, std::vector<std::string>({"x1"}));

    Dictionary inner;
    inner["a"] = list;
    // The right side gets a deep copy, so equality has to come from comparing the nested contents
    // rather than from sharing one dictionary. One more element on the right then makes the
    // lengths 1 and 2, and the arrays differ.
    Array left, right;
    (void)left.push_back(inner);
    (void)right.push_back(inner.duplicate(true));
    EXPECT_TRUE(run(F::FUNC_DEEP_EQUAL, args({left, right})).operator bool());
    (void)right.push_back(int64_t(2));
    EXPECT_FALSE(run(F::FUNC_DEEP_EQUAL, args({left, right})).operator bool());
}

TEST_F(VXScriptObjectFunctionsTest, InstancesToDictionariesAndBack) {
    Ref<VXScript> script = compile(R"(extends Reference

var b = "x"
var a = 1

class Inner:
    var c = 3
)");
    ASSERT_TRUE(script.is_valid());
    script->set_path("res://inst_test.vx"); // found again by dict2inst through the resource cache
    Variant::CallError error;
    Variant obj = script->call("new", nullptr, 0, error);
    // The value 5 differs from the initializer 1, so finding 5 in the copy later proves that it
    // came from the dictionary.
    static_cast<Object *>(obj)->set("a", 5);

    Dictionary d = run(F::FUNC_INST2DICT, args({obj}), &error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    // The two path keys first, then the members in the member table's order.
    const Array keys = d.keys();
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(String(keys[0]), "@subpath");
    EXPECT_EQ(String(keys[1]), "@path");
    EXPECT_EQ(int64_t(d["a"]), 5);
    EXPECT_EQ(String(d["b"]), "x");
    EXPECT_EQ(String(d["@path"]), "res://inst_test.vx");
    EXPECT_EQ(String(d["@subpath"]), "");
    Variant copy = run(F::FUNC_DICT2INST, args({d}), &error);
    ASSERT_EQ(error.error, Variant::CallError::CALL_OK);
    // Restoring must build a second object; handing back the original would pass the value checks
    // that follow.
    EXPECT_NE(static_cast<Object *>(copy), static_cast<Object *>(obj));
    EXPECT_EQ(int64_t(static_cast<Object *>(copy)->get("a")), 5);
    EXPECT_EQ(String(static_cast<Object *>(copy)->get("b")), "x");

    // An inner class is named by its path below the file's class.
    Ref<VXScript> inner_class(script->constant_map["Inner"]);
    ASSERT_TRUE(inner_class.is_valid());
    Variant inner = inner_class->call("new", nullptr, 0, error);
    Dictionary di = run(F::FUNC_INST2DICT, args({inner}), &error);
    EXPECT_EQ(String(di["@subpath"]), "Inner");
    EXPECT_EQ(int64_t(static_cast<Object *>(run(F::FUNC_DICT2INST, args({di}), &error))->get("c")), 3);
    di["@subpath"] = NodePath("Nope");
    EXPECT_EQ(String(run(F::FUNC_DICT2INST, args({di}), &error)), "Invalid instance dictionary (invalid subclasses)");
    // The lookup of the unknown name must not leave an entry behind, so the script still has just
    // Inner.
    EXPECT_EQ(script->subclasses.size(), 1);

    struct Failure {
        Variant arg;
        F::Function func;
        const char *text;
    };
    Ref<Reference> plain;
    plain.instance();
    Dictionary no_path;
    Dictionary bad_path;
    bad_path["@path"] = "res://nothing_here.vx";
    const Failure failures[] = {
            {Variant(static_cast<Object *>(plain.ptr())), F::FUNC_INST2DICT, "Not a script with an instance"},
            {no_path, F::FUNC_DICT2INST, "Invalid instance dictionary format (missing @path)"},
            {bad_path, F::FUNC_DICT2INST, "Invalid instance dictionary format (can't load script at @path)"},
    };
    for (const Failure &f : failures) {
        // A fresh counter takes the reports of each case, but their number is not checked, only
        // the message and the kind of error.
        ReportCounter quiet;
        EXPECT_EQ(String(run(f.func, args({f.arg}), &error)), f.text);
        EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    }
    // A null instance gives a null result instead of one of the messages above.
    EXPECT_EQ(run(F::FUNC_INST2DICT, args({Variant()}), &error).get_type(), Variant::NIL);
}
