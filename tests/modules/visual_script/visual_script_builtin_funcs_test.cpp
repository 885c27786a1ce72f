/*
 * Runs the built-in functions through four ways in: a direct exec_func call, the ports and setter
 * of a node, a step of a node instance, and creation by registry name. The table tests share
 * evaluate, which catches the result, call error and error text of one call, and expect_same,
 * which compares strictly by type and value. Failures are checked as closely as values, down to
 * what is left in the result slot. The registry test makes settings if there are none, registers
 * the module's types, and undoes both in reverse order.
 */
#include "modules/visual_script/visual_script_builtin_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/math/color.h"
#include "core/object/func_ref.h"
#include "modules/visual_script/register_types.h"
#include "tests/modules/visual_script/node_stepper.h"
#include "tests/test_utils/report_counter.h"

namespace {

using namespace vs_test;
typedef VisualScriptBuiltinFunc F;

// The result starts as a marker string, so a call that wrote nothing can be told from one that
// wrote nil.
struct Evaluation {
    Variant result = "untouched";
    Variant::CallError error;
    String error_text;
};

// p_args is this function's own copy, so the pointers gathered from it stay valid through the
// call. exec_func gets no argument count: a row must give as many arguments as its function reads.
Evaluation evaluate(F::BuiltinFunc p_func, std::vector<Variant> p_args) {
    std::vector<const Variant *> args;
    for (const Variant &v : p_args) {
        args.push_back(&v);
    }
    Evaluation e;
    F::exec_func(p_func, args.data(), &e.result, e.error, e.error_text);
    return e;
}

// Same type and value; NaN equals NaN and +0.0 differs from -0.0.
void expect_same(const Variant &p_got, const Variant &p_expected, const std::string &p_where) {
    // The type comes first, so int 5 and real 5.0 cannot pass for each other. A failed ASSERT
    // leaves this helper but not the calling test, which goes on to its next row.
    ASSERT_EQ(p_got.get_type(), p_expected.get_type()) << p_where << ": " << String(p_got).utf8().get_data();
    if (p_expected.get_type() == Variant::REAL) {
        const double got = p_got, expected = p_expected;
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << p_where;
        } else {
            // The comparison is exact, without a tolerance. Since 0.0 == -0.0 holds, the sign bit
            // is compared as well: fposmod(-2.0, 1.0) must give +0.0.
            EXPECT_EQ(got, expected) << p_where;
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << p_where;
        }
        return;
    }
    EXPECT_TRUE(p_got == p_expected) << p_where << ": " << String(p_got).utf8().get_data();
}

// MATH_RANDSEED hands back two numbers in its one result slot, as an array of the random value and
// then the next seed.
Array pair(int64_t p_a, int64_t p_b) {
    return array_of({p_a, p_b});
}

TEST(VisualScriptBuiltinFuncTest, FunctionsComputeTheirValues) {
    struct Case {
        F::BuiltinFunc func;
        std::vector<Variant> args;
        Variant expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The integer or real type of the expected value is part of the check. 0.10000000149011612 is
    // 0.1 after a trip through a 32-bit float, while 2.5 survives that unchanged. The smallest
    // int64 has no positive counterpart, so its abs is itself. fmod(-7, 3) keeps the dividend's
    // sign and gives -1, whereas posmod(7, -3) takes the divisor's and gives -2. wrap(-1, 0, 3) is
    // -1 + 3 = 2, and an empty range such as 4 to 4 gives its lower end. smoothstep(0, 2, 1) has t
    // = 0.5, and 0.25 * (3 - 1) = 0.5.
    const std::vector<Case> cases = {
        {F::MATH_SIN, {1}, std::sin(1.0)},
        {F::MATH_SIN, {1.0}, std::sin(1.0)},
        {F::MATH_ATAN2, {1, 1}, std::atan2(1.0, 1.0)},
        {F::MATH_SQRT, {-1}, nan},
        {F::MATH_ROUND, {-2.5}, -3.0},
        {F::MATH_FMOD, {-7, 3}, -1.0},
        {F::MATH_FPOSMOD, {-1.5, 1.0}, 0.5},
        {F::MATH_FPOSMOD, {-2.0, 1.0}, 0.0},
        {F::MATH_ABS, {-5}, int64_t(5)},
        {F::MATH_ABS, {-2.5}, 2.5},
        {F::MATH_ABS, {0.1}, 0.10000000149011612},
        {F::MATH_ABS, {std::numeric_limits<int64_t>::min()}, std::numeric_limits<int64_t>::min()},
        {F::MATH_SIGN, {0.0}, 0.0},
        {F::MATH_SIGN, {-3}, int64_t(-1)},
        {F::MATH_SIGN, {nan}, 0.0},
        {F::MATH_POW, {2, 10}, 1024.0},
        {F::MATH_ISNAN, {nan}, true},
        {F::MATH_ISINF, {-inf}, true},
        {F::MATH_ISINF, {1e308}, false},
        {F::MATH_DECIMALS, {0.01}, int64_t(2)},
        {F::MATH_STEPIFY, {7.3, 2}, 8.0},
        {F::MATH_LERP, {0, 10, 0.5}, 5.0},
        {F::MATH_INVERSE_LERP, {0, 10, 5}, 0.5},
        {F::MATH_RANGE_LERP, {5, 0, 10, 0, 100}, 50.0},
        {F::MATH_MOVE_TOWARD, {0, 10, 3}, 3.0},
        {F::MATH_MOVE_TOWARD, {0, 1, 3}, 1.0},
        {F::MATH_MOVE_TOWARD, {5, 5, -1}, 4.0},
        {F::MATH_RANDSEED, {0}, pair(881477183, -8330585842245805678LL)},
        {F::MATH_RANDSEED, {1}, pair(1811587497, -1966449618399012673LL)},
        {F::MATH_DEG2RAD, {180}, 3.141592653589793},
        {F::MATH_RAD2DEG, {3.141592653589793}, 180.0},
        {F::MATH_DB2LINEAR, {0}, 1.0},
        {F::MATH_LINEAR2DB, {1}, 0.0},
        {F::MATH_POLAR2CARTESIAN, {2, 0}, Vector2(2, 0)},
        {F::MATH_CARTESIAN2POLAR, {0, 3}, Vector2(3, 1.5707963267948966)},
        {F::MATH_WRAP, {-1, 0, 3}, int64_t(2)},
        {F::MATH_WRAP, {7, 4, 4}, int64_t(4)},
        {F::MATH_WRAP, {5, 0, 3}, int64_t(2)},
        {F::MATH_WRAPF, {-0.000001, 0.0, 1.0}, 0.0},
        {F::MATH_WRAPF, {1.5, 0.0, 1.0}, 0.5},
        {F::LOGIC_MAX, {1, 2}, int64_t(2)},
        {F::LOGIC_MAX, {1, 2.5}, 2.5},
        {F::LOGIC_MAX, {0.1, 0}, 0.10000000149011612},
        {F::LOGIC_MIN, {3, -2}, int64_t(-2)},
        {F::LOGIC_CLAMP, {15, 0, 10}, int64_t(10)},
        {F::LOGIC_CLAMP, {-1.5, 0, 10}, 0.0},
        {F::LOGIC_NEAREST_PO2, {0}, int64_t(0)},
        {F::LOGIC_NEAREST_PO2, {1}, int64_t(1)},
        {F::LOGIC_NEAREST_PO2, {3}, int64_t(4)},
        {F::LOGIC_NEAREST_PO2, {1025}, int64_t(2048)},
        {F::LOGIC_NEAREST_PO2, {-5}, int64_t(0)},
        {F::LOGIC_NEAREST_PO2, {int64_t(2147483649LL)}, int64_t(0)},
        {F::TYPE_CONVERT, {"12", int64_t(Variant::INT)}, int64_t(12)},
        {F::TYPE_OF, {1.5}, int64_t(3)},
        {F::TYPE_OF, {Variant()}, int64_t(0)},
        {F::TYPE_EXISTS, {"Reference"}, true},
        {F::TYPE_EXISTS, {"NoSuchClass"}, false},
        {F::TEXT_CHAR, {65}, "A"},
        {F::TEXT_CHAR, {0}, ""},
        {F::TEXT_STR, {Vector2(1, 2)}, "(1, 2)"},
        {F::VAR_TO_STR, {"a"}, "\"a\""},
        {F::STR_TO_VAR, {"Vector2( 1, 2 )"}, Vector2(1, 2)},
        {F::COLORN, {"red", 0.5}, Color(1, 0, 0, 0.5)},
        {F::MATH_SMOOTHSTEP, {1, 1, 5}, 1.0},
        {F::MATH_SMOOTHSTEP, {0, 1, 2}, 1.0},
        {F::MATH_SMOOTHSTEP, {0, 2, 1}, 0.5},
        {F::MATH_POSMOD, {-7, 3}, int64_t(2)},
        {F::MATH_POSMOD, {7, -3}, int64_t(-2)},
        {F::MATH_LERP_ANGLE, {0, 1, 0.5}, 0.5},
        {F::TEXT_ORD, {"A"}, int64_t(65)},
    };
    for (const Case &c : cases) {
        const std::string where = F::get_func_name(c.func).utf8().get_data();
        const Evaluation e = evaluate(c.func, c.args);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(e.error.error, Variant::CallError::CALL_OK) << where;
        expect_same(e.result, c.expected, where);
    }
}

TEST(VisualScriptBuiltinFuncTest, BadArgumentsFailWithTheArgumentAndTheExpectedType) {
    struct Case {
        F::BuiltinFunc func;
        std::vector<Variant> args;
        // Zero-based position of the argument that the call error blames.
        int argument;
        Variant::Type expected;
        const char *error_text;
        // Usually still the marker, as the check fails before anything is written. TEXT_ORD
        // differs: for a string of the wrong length it puts its message here and leaves error_text
        // empty.
        Variant result; // what the result slot holds afterwards
    };
    const char *const length_text = "Expected a string of length 1 (a character).";
    const char *const convert_text = "Invalid type argument to convert(), use TYPE_* constants.";
    // The flag rows pass an int where a bool is wanted, and that is refused without conversion.
    // BYTES_TO_VAR with an empty array blames argument 0 when the flag is a bool but argument 1
    // when it is an int, so the flag's type is checked before any decoding. LOGIC_MAX with 1 and
    // "x" blames argument 1, the first one that is not a number.
    const std::vector<Case> cases = {
        {F::MATH_SIN, {"x"}, 0, Variant::REAL, "", "untouched"},
        {F::MATH_ATAN2, {1, Vector2()}, 1, Variant::REAL, "", "untouched"},
        {F::MATH_ABS, {"x"}, 0, Variant::REAL, "", "untouched"},
        {F::LOGIC_MAX, {1, "x"}, 1, Variant::REAL, "", "untouched"},
        {F::OBJ_WEAKREF, {5}, 0, Variant::OBJECT, "", "untouched"},
        {F::FUNC_FUNCREF, {Variant(static_cast<Object *>(nullptr)), 5}, 1, Variant::STRING, "", "untouched"},
        {F::TYPE_CONVERT, {1, 27}, 0, Variant::INT, convert_text, "untouched"},
        {F::TYPE_CONVERT, {1, -1}, 0, Variant::INT, convert_text, "untouched"},
        {F::STR_TO_VAR, {5}, 0, Variant::STRING, "", "untouched"},
        {F::VAR_TO_BYTES, {5, 1}, 1, Variant::BOOL, "", "untouched"},
        {F::BYTES_TO_VAR, {PoolByteArray(), false}, 0, Variant::POOL_BYTE_ARRAY,
         "Not enough bytes for decoding bytes, or invalid format.", "untouched"},
        {F::BYTES_TO_VAR, {PoolByteArray(), 0}, 1, Variant::BOOL, "", "untouched"},
        {F::TEXT_ORD, {"AB"}, 0, Variant::STRING, "", length_text},
        {F::TEXT_ORD, {""}, 0, Variant::STRING, "", length_text},
        {F::TEXT_ORD, {65}, 0, Variant::STRING, "", "untouched"},
        // No remainder exists for a zero divisor: refused instead of trapping.
        {F::MATH_POSMOD, {1, 0}, 1, Variant::INT, "", "untouched"},
    };
    for (const Case &c : cases) {
        const std::string where = F::get_func_name(c.func).utf8().get_data();
        ReportCounter reports;
        const Evaluation e = evaluate(c.func, c.args);
        EXPECT_EQ(e.error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT) << where;
        EXPECT_EQ(e.error.argument, c.argument) << where;
        EXPECT_EQ(e.error.expected, c.expected) << where;
        EXPECT_EQ(e.error_text, c.error_text) << where;
        expect_same(e.result, c.result, where);
    }

    // Kept out of the table because the parser's message lands in the result slot and just its
    // beginning is compared, while expect_same would need the whole text.
    const Evaluation parse = evaluate(F::STR_TO_VAR, {"Vector2("});
    EXPECT_EQ(parse.error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(String(parse.result).begins_with("Parse error at line ")) << String(parse.result).utf8().get_data();

    // A function outside the table writes nothing at all.
    for (int func : {-1, int(F::FUNC_MAX)}) {
        // -1 and FUNC_MAX lie directly on either side of the valid numbers. Five arguments are as
        // many as the longest row above, MATH_RANGE_LERP, takes.
        const Evaluation e = evaluate(F::BuiltinFunc(func), {1, 2, 3, 4, 5});
        EXPECT_EQ(e.error.error, Variant::CallError::CALL_OK);
        expect_same(e.result, "untouched", "outside");
    }
}

TEST(VisualScriptBuiltinFuncTest, SerialisationAndReferencesRoundTrip) {
    // The flag has to be a real bool. The ASSERTs that follow stop the test before a failed result
    // is fed to the decoder.
    const Evaluation bytes = evaluate(F::VAR_TO_BYTES, {Vector2(3, 4), false});
    ASSERT_EQ(bytes.error.error, Variant::CallError::CALL_OK);
    ASSERT_EQ(bytes.result.get_type(), Variant::POOL_BYTE_ARRAY);
    const Evaluation back = evaluate(F::BYTES_TO_VAR, {bytes.result, false});
    ASSERT_EQ(back.error.error, Variant::CallError::CALL_OK);
    expect_same(back.result, Vector2(3, 4), "bytes2var");

    Ref<Reference> target = make<Reference>();
    // target stays referenced to the end of the test, so the weak reference still has a living
    // object to give back.
    const Evaluation weak = evaluate(F::OBJ_WEAKREF, {Variant(static_cast<Object *>(target.ptr()))});
    Ref<WeakRef> weakref = Ref<WeakRef>(Object::cast_to<WeakRef>(weak.result.operator Object *()));
    ASSERT_TRUE(weakref.is_valid());
    EXPECT_EQ(weakref->get_ref().operator Object *(), target.ptr());
    // A null object gives no weak reference.
    expect_same(evaluate(F::OBJ_WEAKREF, {Variant(static_cast<Object *>(nullptr))}).result, "untouched", "weakref");

    // This checks that the name is stored; the function itself is not called through the
    // reference.
    const Evaluation func = evaluate(F::FUNC_FUNCREF, {Variant(static_cast<Object *>(target.ptr())), "get_reference_count"});
    Ref<FuncRef> funcref = Ref<FuncRef>(Object::cast_to<FuncRef>(func.result.operator Object *()));
    ASSERT_TRUE(funcref.is_valid());
    EXPECT_EQ(String(funcref->get_function()), "get_reference_count");

    // The generator is not seeded here, so the values can't be predicted and the range is what
    // gets checked, with both ends allowed.
    for (int i = 0; i < 200; i++) {
        const double randf = evaluate(F::MATH_RANDF, {}).result;
        EXPECT_GE(randf, 0.0);
        EXPECT_LE(randf, 1.0);
    }
}

TEST(VisualScriptBuiltinFuncTest, NodePortsFollowTheFunction) {
    // A new node starts as sin, the first entry of the function list, and is pure data: without
    // sequence ports.
    Ref<VisualScriptBuiltinFunc> node = make<VisualScriptBuiltinFunc>();
    EXPECT_EQ(node->get_func(), F::MATH_SIN);
    EXPECT_EQ(node->get_caption(), "sin");
    EXPECT_EQ(node->get_category(), "functions");
    EXPECT_EQ(node->get_input_value_port_count(), 1);
    EXPECT_EQ(node->get_input_value_port_info(0).name, "s");
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::REAL);
    EXPECT_EQ(node->get_output_value_port_count(), 1);
    EXPECT_EQ(node->get_output_value_port_info(0).type, Variant::REAL);
    EXPECT_FALSE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_output_sequence_port_count(), 0);

    // Printing matters for its effect and yields no value, so the node gains a sequence input and
    // one sequence output to give it a place in the flow.
    node->set_func(F::TEXT_PRINT);
    EXPECT_TRUE(node->has_input_sequence_port());
    EXPECT_EQ(node->get_output_sequence_port_count(), 1);
    EXPECT_EQ(node->get_output_sequence_port_text(0), "");
    EXPECT_EQ(node->get_output_value_port_count(), 0);
    EXPECT_EQ(node->get_input_value_port_info(0).name, "value");
    EXPECT_EQ(node->get_input_value_port_info(0).type, Variant::NIL);

    node->set_func(F::MATH_RANDOMIZE);
    EXPECT_EQ(node->get_input_value_port_count(), 0);
    EXPECT_EQ(node->get_output_value_port_count(), 0);
    EXPECT_TRUE(node->has_input_sequence_port());

    // The two-element array that exec_func returns is spread over two output ports here, in the
    // same order.
    node->set_func(F::MATH_RANDSEED);
    ASSERT_EQ(node->get_output_value_port_count(), 2);
    EXPECT_EQ(node->get_output_value_port_info(0).name, "rnd");
    EXPECT_EQ(node->get_output_value_port_info(1).name, "seed");
    EXPECT_EQ(node->get_output_value_port_info(1).type, Variant::INT);

    std::vector<std::string> names;
    List<PropertyInfo> list;
    node->get_property_list(&list);
    // The hint lists the function names in enum order, so checking both ends catches an entry put
    // in front of sin or added after ord. A new last function needs a new ending here.
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "function") {
            EXPECT_TRUE(E->get().hint_string.begins_with("sin,cos,tan,"));
            EXPECT_TRUE(E->get().hint_string.ends_with(",lerp_angle,ord"));
        }
    }
}

TEST(VisualScriptBuiltinFuncTest, SetterRefusesOutsideTheTableAndNotifiesEveryAcceptedCall) {
    Ref<VisualScriptBuiltinFunc> node = make<VisualScriptBuiltinFunc>();
    PortsChanged changed(node.ptr());
    ReportCounter reports;
    // 68 equals FUNC_MAX, the first number past the table. The message compared below holds both
    // that count and the parameter's name, so a change to either must be repeated there.
    node->set_func(F::BuiltinFunc(68));
    node->set_func(F::BuiltinFunc(-1));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_which = 68 is out of bounds (FUNC_MAX = 68).");
    EXPECT_EQ(node->get_func(), F::MATH_SIN);
    EXPECT_EQ(changed.count(), 0);
    // Choosing the function that is already set still sends the signal once: the setter has no
    // shortcut for an equal value.
    node->set_func(F::MATH_SIN);
    EXPECT_EQ(changed.count(), 1);
    // A number from a script or a file outside the table is refused the same way.
    node->set("function", 1000);
    EXPECT_EQ(node->get_func(), F::MATH_SIN);
}

TEST(VisualScriptBuiltinFuncTest, StepsEvaluateTheFunctionTheInstanceWasMadeWith) {
    Ref<VisualScriptBuiltinFunc> node = make<VisualScriptBuiltinFunc>();
    node->set_func(F::MATH_FLOOR);
    // The instance takes the function over when it is made. Switching the node to ceil afterwards
    // must not reach it, so stepping 2.7 gives 2 and not 3.
    Stepper floor(node.ptr(), {2.7}, 1);
    node->set_func(F::MATH_CEIL);
    EXPECT_EQ(floor.step(), 0);
    expect_same(floor.outputs[0], 2.0, "floor");

    Stepper bad(node.ptr(), {"x"}, 1);
    EXPECT_EQ(bad.step(), 0); // a failure travels in the call error only
    EXPECT_EQ(bad.error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);

    node->set_func(F::MATH_RANDSEED);
    // Two output slots, one for each element of the pair; the numbers match the seed 0 row of the
    // value table.
    Stepper seed(node.ptr(), {0}, 2);
    EXPECT_EQ(seed.step(), 0);
    expect_same(seed.outputs[0], int64_t(881477183), "rnd");
    expect_same(seed.outputs[1], int64_t(-8330585842245805678LL), "seed");

    node->set_func(F::TEXT_PRINT);
    Stepper print(node.ptr(), {"hello"}, 0);
    EXPECT_EQ(print.step(), 0);
}

TEST(VisualScriptBuiltinFuncTest, RegistryEntriesPresetTheirFunction) {
    // The settings have to exist before registration, because the language reads them when it is
    // made. The pointer stays null if someone else owns them.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    register_visual_script_types();
    const VisualScriptLanguage *language = VisualScriptLanguage::singleton;
    ASSERT_NE(language, nullptr);
    // The last part of a registry path need not match the caption: "rand" makes a node captioned
    // "randi", and "random" one captioned "rand_range".
    const struct {
        const char *name;
        F::BuiltinFunc func;
        const char *caption;
    } entries[] = {
        {"functions/built_in/rand", F::MATH_RAND, "randi"},
        {"functions/built_in/random", F::MATH_RANDOM, "rand_range"},
        {"functions/built_in/isnan", F::MATH_ISNAN, "is_nan"},
        {"functions/built_in/isinf", F::MATH_ISINF, "is_inf"},
        {"functions/built_in/randseed", F::MATH_RANDSEED, "rand_seed"},
        {"functions/built_in/posmod", F::MATH_POSMOD, "posmod"},
        {"functions/built_in/floor", F::MATH_FLOOR, "floor"},
        {"functions/built_in/color_named", F::COLORN, "color_named"},
    };
    for (const auto &entry : entries) {
        // The creation function receives the same name it was looked up by, and the node comes
        // back with its function already set.
        VisualScriptNodeRegisterFunc create = language->get_register_func(entry.name);
        ASSERT_NE(create, nullptr) << entry.name;
        Ref<VisualScriptBuiltinFunc> node = create(entry.name);
        ASSERT_TRUE(node.is_valid()) << entry.name;
        EXPECT_EQ(node->get_func(), entry.func) << entry.name;
        EXPECT_EQ(node->get_caption(), entry.caption) << entry.name;
    }
    // Each node was released at the end of its loop pass, so none from this test is left when the
    // types go; the settings outlive the language.
    unregister_visual_script_types();
    if (owned_settings) {
        memdelete(owned_settings);
    }
}

} // namespace
