/*
 * Exercises Variant::evaluate and the hashing, key equality, deep equality, printing and nesting
 * limits of Variant. One test crosses the operators with sample values of the types and compares
 * the reported validity with the predicate accepts(); the later tests feed tables of operands with
 * exact expected outcomes, many through check_cases(). Two conventions run through them: the
 * result starts as the text "untouched", so a write on a rejected operation shows, and in the
 * table loops the validity flag starts opposite to the expected value, so evaluate must set it.
 * Tests on cyclic or very deep values also count the errors reported through ReportCounter. The
 * tests share only constants and helper functions, so they can run in any order.
 */
#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/object/object.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The fixture holds no state; it only groups the tests under one name, and each test builds its
// own values.
class VariantOpTest : public testing::Test {};

// The two ends of the 64-bit range are where addition, negation, division and shifts have their
// edge cases.
constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Going through String gives the printed form of whatever type the value holds. The UTF-8 buffer
// is a temporary, so its bytes are copied into the std::string before the statement ends;
// returning the bare pointer would leave it dangling.
std::string text(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

// Builds an array by appending in list order, so elements keep their own types: arr({1, "b"})
// holds an INT and a STRING. An empty list gives an empty array. The status returned by push_back
// is discarded on purpose.
Variant arr(std::initializer_list<Variant> p_items) {
    Array a;
    for (const Variant &v : p_items) {
        (void)a.push_back(v);
    }
    return a;
}

// The element type selects the pool type the Variant ends up with. Callers name it explicitly
// because a literal such as 1 would otherwise deduce int where uint8_t or real_t is meant.
template <class T> Variant pool(std::initializer_list<T> p_items) {
    PoolVector<T> p;
    for (const T &v : p_items) {
        p.push_back(v);
    }
    return p;
}

// Lets the loops count types with a plain int and still call accepts(), which takes the
// enumeration. There is no range check, so the argument must be below VARIANT_MAX.
Variant::Type type_of(int p_type) {
    return (Variant::Type)p_type;
}

// -- Which pairs each operator accepts ----------------------------------------------------------------

// One value of every type; numbers are non-zero so that divisions are defined, and the int is a valid
// shift count.
struct Samples {
    // Owned here: created with memnew and released in the destructor. It is declared before the
    // array and initialized first, so the constructor body can already wrap it.
    Object *object = memnew(Object);
    // Indexed by type: the slot number must equal the type of the value in it, because the test
    // passes the same index to accepts(). A new type needs a slot here, or it would be tested with
    // a nil value.
    Variant values[Variant::VARIANT_MAX];

    Samples() {
        values[Variant::NIL] = Variant();
        values[Variant::BOOL] = true;
        values[Variant::INT] = 3;
        values[Variant::REAL] = 2.5;
        values[Variant::STRING] = "s";
        values[Variant::VECTOR2] = Vector2(1, 2);
        values[Variant::RECT2] = Rect2(1, 2, 3, 4);
        values[Variant::VECTOR3] = Vector3(1, 2, 3);
        values[Variant::TRANSFORM2D] = Transform2D();
        values[Variant::PLANE] = Plane(Vector3(0, 1, 0), 1);
        values[Variant::QUAT] = Quat();
        values[Variant::AABB] = AABB(Vector3(), Vector3(1, 1, 1));
        values[Variant::BASIS] = Basis();
        values[Variant::TRANSFORM] = Transform();
        values[Variant::COLOR] = Color(1, 0.5, 0, 1);
        values[Variant::NODE_PATH] = NodePath("a/b");
        values[Variant::_RID] = RID();
        // The Variant gets the raw pointer and does not take over deletion. A live object matters
        // for the membership operator, which is invalid on a null or deleted one.
        values[Variant::OBJECT] = Variant(object);
        // Empty on purpose is enough here: membership in an empty dictionary is still a valid
        // question, with the answer false.
        values[Variant::DICTIONARY] = Dictionary();
        values[Variant::ARRAY] = arr({1});
        values[Variant::POOL_BYTE_ARRAY] = pool<uint8_t>({1});
        values[Variant::POOL_INT_ARRAY] = pool<int>({1});
        values[Variant::POOL_REAL_ARRAY] = pool<real_t>({1});
        values[Variant::POOL_STRING_ARRAY] = pool<String>({"s"});
        values[Variant::POOL_VECTOR2_ARRAY] = pool<Vector2>({Vector2(1, 2)});
        values[Variant::POOL_VECTOR3_ARRAY] = pool<Vector3>({Vector3(1, 2, 3)});
        values[Variant::POOL_COLOR_ARRAY] = pool<Color>({Color(1, 0.5, 0, 1)});
    }
    ~Samples() {
        // The slots are reset before the object is deleted, so that no Variant in the array still
        // refers to it when it goes away.
        for (Variant &v : values) {
            v = Variant();
        }
        memdelete(object);
    }
};

// Relies on the pool types being consecutive in the enumeration, from the byte array to the color
// array. A type inserted between them would count as a pool as well.
bool is_pool(Variant::Type p_type) {
    return p_type >= Variant::POOL_BYTE_ARRAY && p_type <= Variant::POOL_COLOR_ARRAY;
}

// BOOL is deliberately not a number here: comparing true with 1 is an invalid operation, not a
// conversion.
bool is_number(Variant::Type p_type) {
    return p_type == Variant::INT || p_type == Variant::REAL;
}

// The accepted (left, right) pairs, operator by operator, written out from the operator table.
bool accepts(Variant::Operator p_op, Variant::Type a, Variant::Type b) {
    using V = Variant;
    // The answer depends on types alone. Values can still make an accepted pair invalid, for
    // instance a zero divisor or a shift count of 64, so this table agrees with evaluate only for
    // operands chosen like those in Samples. The unary operators look at the left type and ignore
    // the right one.
    switch (p_op) {
    case V::OP_EQUAL:
    case V::OP_NOT_EQUAL:
        // Nil can be tested for equality against any type from either side, so this check has to
        // come before the rules by type below.
        if (a == V::NIL || b == V::NIL) {
            return true;
        }
        if (is_number(a)) {
            return is_number(b);
        }
        // For equality, strings and node paths mix in both directions, unlike the ordering and
        // addition cases, which want the string on the left.
        if (a == V::STRING || a == V::NODE_PATH) {
            return b == V::STRING || b == V::NODE_PATH;
        }
        // What is left, such as BOOL, dictionaries, arrays and transforms, compares only with its
        // own type.
        return a == b;
    case V::OP_LESS:
    case V::OP_GREATER:
    case V::OP_LESS_EQUAL:
    case V::OP_GREATER_EQUAL: {
        // BOOL, arrays and pools have "less" and "greater" but not the "or equal" forms, so those
        // types need to know which of the two kinds is asked for.
        const bool strict = p_op == V::OP_LESS || p_op == V::OP_GREATER;
        if (is_number(a)) {
            return is_number(b);
        }
        // The left operand decides: a string may be ordered against a node path, but a node path
        // on the left falls through to the final false.
        if (a == V::STRING) {
            return b == V::STRING || b == V::NODE_PATH;
        }
        // These types support all four ordering operators, though only between two values of the
        // same type.
        if (a == V::VECTOR2 || a == V::VECTOR3 || a == V::_RID || a == V::OBJECT) {
            return a == b;
        }
        if (a == V::BOOL || a == V::ARRAY || is_pool(a)) {
            return strict && a == b;
        }
        return false;
    }
    case V::OP_ADD:
        if (is_number(a)) {
            return is_number(b);
        }
        if (a == V::STRING) {
            return b == V::STRING || b == V::NODE_PATH;
        }
        // Strings, arrays and pools concatenate while the others add by component. Pools of
        // different element types do not mix, since both sides must have the same type.
        return (a == V::VECTOR2 || a == V::VECTOR3 || a == V::QUAT || a == V::COLOR || a == V::ARRAY || is_pool(a)) &&
               a == b;
    case V::OP_SUBTRACT:
        if (is_number(a)) {
            return is_number(b);
        }
        // Same as addition without the types that concatenate; there is no difference of strings
        // or arrays.
        return (a == V::VECTOR2 || a == V::VECTOR3 || a == V::QUAT || a == V::COLOR) && a == b;
    case V::OP_MULTIPLY:
        switch (a) {
        case V::INT:
        case V::REAL:
            // A scalar on the left scales vectors but not colors or quaternions. So a color times
            // 2 is accepted while 2 times a color is not.
            return is_number(b) || b == V::VECTOR2 || b == V::VECTOR3;
        case V::VECTOR2:
        case V::VECTOR3:
        case V::COLOR:
            return is_number(b) || b == a;
        case V::TRANSFORM2D:
            return b == V::VECTOR2 || b == V::TRANSFORM2D;
        case V::QUAT:
            // A quaternion takes a REAL factor but not an INT one: times 2.0 is valid, times 2 is
            // not. That is why is_number() cannot be used here.
            return b == V::REAL || b == V::VECTOR3 || b == V::QUAT;
        case V::BASIS:
        case V::TRANSFORM:
            // The vector stands on the right of a basis or transform. The reverse order is
            // rejected, because VECTOR3 on the left lists only numbers and its own type.
            return b == V::VECTOR3 || b == a;
        default:
            return false;
        }
    case V::OP_DIVIDE:
        switch (a) {
        case V::INT:
        case V::REAL:
            // A number can be divided only by a number; dividing a scalar by a vector is not
            // defined, although multiplying them is.
            return is_number(b);
        case V::VECTOR2:
        case V::VECTOR3:
        case V::COLOR:
            return is_number(b) || b == a;
        case V::QUAT:
            return b == V::REAL;
        default:
            return false;
        }
    case V::OP_NEGATE:
        // Differs from the unary plus below in one type: a color can be negated but has no plus.
        return is_number(a) || a == V::VECTOR2 || a == V::VECTOR3 || a == V::PLANE || a == V::QUAT || a == V::COLOR;
    case V::OP_POSITIVE:
        return is_number(a) || a == V::VECTOR2 || a == V::VECTOR3 || a == V::PLANE || a == V::QUAT;
    case V::OP_MODULE:
    case V::OP_SHIFT_LEFT:
    case V::OP_SHIFT_RIGHT:
    case V::OP_BIT_AND:
    case V::OP_BIT_OR:
    case V::OP_BIT_XOR:
        // Integers only, on both sides, so even 5 & 3.0 is invalid. A string on the left of the
        // modulo operator is a different operation, text formatting, and the test skips it.
        return a == V::INT && b == V::INT;
    case V::OP_BIT_NEGATE:
        return a == V::INT;
    case V::OP_STRING_CONCAT:
    case V::OP_AND:
    case V::OP_OR:
    case V::OP_XOR:
    case V::OP_NOT:
        // These accept any types because the operands are first turned into text or into a truth
        // value, which the table treats as possible for each type.
        return true;
    case V::OP_IN: // a in b: the container decides
        switch (b) {
        // A node path is not taken as text here: the left operand has to be a real STRING, whether
        // a substring or a whole element is sought.
        case V::STRING:
        case V::POOL_STRING_ARRAY:
            return a == V::STRING;
        // Any type may be looked up in these. For OBJECT the answer assumes a live object, as in
        // Samples; the Membership test covers null and deleted ones.
        case V::OBJECT:
        case V::DICTIONARY:
        case V::ARRAY:
            return true;
        // The numeric pools take either number type on the left, whatever their own element type
        // is.
        case V::POOL_BYTE_ARRAY:
        case V::POOL_INT_ARRAY:
        case V::POOL_REAL_ARRAY:
            return is_number(a);
        case V::POOL_VECTOR2_ARRAY:
            return a == V::VECTOR2;
        case V::POOL_VECTOR3_ARRAY:
            return a == V::VECTOR3;
        case V::POOL_COLOR_ARRAY:
            return a == V::COLOR;
        default:
            return false;
        }
    default:
        return false;
    }
}

// Walks operator by left type by right type and checks both directions: listed pairs must be
// accepted, and unlisted ones rejected.
TEST_F(VariantOpTest, EveryOperatorAcceptsExactlyItsPairs) {
    const Samples samples;
    int checked = 0;
    for (int op = 0; op < Variant::OP_MAX; op++) {
        for (int a = 0; a < Variant::VARIANT_MAX; a++) {
            // The outcome of formatting depends on the template's placeholders and not on the
            // types, so accepts() cannot predict it. The jump comes before the inner loop and thus
            // leaves out one whole row of right-hand types.
            if (op == Variant::OP_MODULE && a == Variant::STRING) {
                continue; // String % formats text; not an arithmetic pair
            }
            for (int b = 0; b < Variant::VARIANT_MAX; b++) {
                const Variant::Operator oper = (Variant::Operator)op;
                // A fresh sentinel for each evaluation, since the previous one may have
                // overwritten it with a real result.
                Variant result = "untouched";
                bool valid = false;
                Variant::evaluate(oper, samples.values[a], samples.values[b], result, valid);
                const bool expected = accepts(oper, type_of(a), type_of(b));
                // An assertion instead of an expectation: the run stops at the first mismatch, and
                // the message names the operator and both types.
                ASSERT_EQ(valid, expected) << Variant::get_operator_name(oper).utf8().get_data() << " "
                                           << Variant::get_type_name(type_of(a)).utf8().get_data() << ", "
                                           << Variant::get_type_name(type_of(b)).utf8().get_data();
                // A rejected operation must leave the result as it was. Membership is the
                // exception, checked next: it writes false even when the pair is invalid.
                if (!valid && oper != Variant::OP_IN) {
                    ASSERT_EQ(text(result), "untouched") << "op " << op << " types " << a << ", " << b;
                }
                if (!valid && oper == Variant::OP_IN) {
                    ASSERT_EQ(result.get_type(), Variant::BOOL);
                    ASSERT_FALSE((bool)result);
                }
                checked++;
            }
        }
    }
    // 25 operators times 27 times 27 types is 18225, less the 27 skipped formatting pairs, which
    // makes 18198. The literal numbers make the test fail when an operator or type is added, as a
    // reminder to extend accepts() and Samples.
    EXPECT_EQ(checked, 25 * 27 * 27 - 27);

    // An operator value outside the enumeration is no operator.
    Variant result = "untouched";
    // Starts as true so that evaluate has to clear it for the unknown operator.
    bool valid = true;
    Variant::evaluate(Variant::OP_MAX, Variant(1), Variant(1), result, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(text(result), "untouched");
}

// -- Results ---------------------------------------------------------------------------------------------

struct Case {
    Variant::Operator op;
    Variant a, b;
    // When false, check_cases() does not read the expected value and wants the result untouched.
    // The formatting test reads it in that case too, as the error message.
    bool valid;
    Variant expected; // compared by type and key equality (NaN matches NaN)
};

// Evaluates each row and reports failures by row index, carrying on after a failure so that one
// run shows all the bad rows.
void check_cases(const Case *p_cases, size_t p_count) {
    for (size_t i = 0; i < p_count; i++) {
        const Case &c = p_cases[i];
        Variant result = "untouched";
        // Starting from the opposite value proves that evaluate writes the flag in both outcomes.
        bool valid = !c.valid;
        Variant::evaluate(c.op, c.a, c.b, result, valid);
        EXPECT_EQ(valid, c.valid) << "case " << i;
        if (!c.valid) {
            EXPECT_EQ(text(result), "untouched") << "case " << i;
            continue;
        }
        EXPECT_EQ(result.get_type(), c.expected.get_type()) << "case " << i;
        // Key equality is used instead of the equality operator because NaN must match NaN here.
        // It also keeps types apart, so an INT 3 cannot pass for an expected 3.0.
        EXPECT_TRUE(result.hash_compare(c.expected)) << "case " << i << ": " << text(result);
    }
}

// Overflow is defined as wrapping modulo 2^64: the highest value times 2 is 2^64 - 2, which reads
// back as -2, and negating the lowest value yields itself.
TEST_F(VariantOpTest, IntegerArithmeticWrapsAndNeverTraps) {
    // Division truncates toward zero and the remainder takes the sign of the dividend, hence -7 /
    // 2 = -3, -7 % 3 = -1 and 7 % -3 = 1. Right shifts keep the sign, so the lowest value shifted
    // by 63 is -1. The lowest value divided by -1 would be 2^63, one more than the highest
    // integer.
    const Case cases[] = {
        {Variant::OP_ADD, Variant(kHighest), Variant(1), true, Variant(kLowest)},
        {Variant::OP_SUBTRACT, Variant(kLowest), Variant(1), true, Variant(kHighest)},
        {Variant::OP_MULTIPLY, Variant(kHighest), Variant(2), true, Variant(-2)},
        {Variant::OP_NEGATE, Variant(kLowest), Variant(), true, Variant(kLowest)},
        {Variant::OP_NEGATE, Variant(5), Variant("ignored"), true, Variant(-5)},
        {Variant::OP_POSITIVE, Variant(5), Variant(), true, Variant(5)},
        {Variant::OP_DIVIDE, Variant(7), Variant(2), true, Variant(3)},
        {Variant::OP_DIVIDE, Variant(-7), Variant(2), true, Variant(-3)},
        {Variant::OP_MODULE, Variant(-7), Variant(3), true, Variant(-1)},
        {Variant::OP_MODULE, Variant(7), Variant(-3), true, Variant(1)},
        {Variant::OP_DIVIDE, Variant(kLowest), Variant(1), true, Variant(kLowest)},
        // The quotients a machine cannot give are invalid, with the result untouched.
        {Variant::OP_DIVIDE, Variant(1), Variant(0), false, Variant()},
        {Variant::OP_MODULE, Variant(1), Variant(0), false, Variant()},
        {Variant::OP_DIVIDE, Variant(kLowest), Variant(-1), false, Variant()},
        {Variant::OP_MODULE, Variant(kLowest), Variant(-1), false, Variant()},
        {Variant::OP_SHIFT_LEFT, Variant(1), Variant(63), true, Variant(kLowest)},
        {Variant::OP_SHIFT_LEFT, Variant(-1), Variant(1), true, Variant(-2)},
        {Variant::OP_SHIFT_RIGHT, Variant(-8), Variant(1), true, Variant(-4)},
        {Variant::OP_SHIFT_RIGHT, Variant(kLowest), Variant(63), true, Variant(-1)},
        {Variant::OP_SHIFT_LEFT, Variant(1), Variant(64), false, Variant()},
        {Variant::OP_SHIFT_LEFT, Variant(1), Variant(-1), false, Variant()},
        {Variant::OP_SHIFT_RIGHT, Variant(1), Variant(64), false, Variant()},
        {Variant::OP_BIT_AND, Variant(5), Variant(3), true, Variant(1)},
        {Variant::OP_BIT_OR, Variant(5), Variant(3), true, Variant(7)},
        {Variant::OP_BIT_XOR, Variant(5), Variant(3), true, Variant(6)},
        {Variant::OP_BIT_NEGATE, Variant(0), Variant(), true, Variant(-1)},
        {Variant::OP_BIT_AND, Variant(5), Variant(3.0), false, Variant()},
    };
    check_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

// A single REAL operand makes the whole operation real: 7 / 2.0 is 3.5 where 7 / 2 is 3. It also
// turns division by zero from invalid into infinity or NaN, even when the zero itself is an INT.
// The modulo operator stays invalid as soon as a REAL takes part.
TEST_F(VariantOpTest, RealsFollowIEEE) {
    const Case cases[] = {
        {Variant::OP_DIVIDE, Variant(7), Variant(2.0), true, Variant(3.5)},
        {Variant::OP_DIVIDE, Variant(1), Variant(0.0), true, Variant(kInf)},
        {Variant::OP_DIVIDE, Variant(0.0), Variant(0.0), true, Variant(kNaN)},
        {Variant::OP_DIVIDE, Variant(1.0), Variant(0), true, Variant(kInf)},
        {Variant::OP_ADD, Variant(1), Variant(0.5), true, Variant(1.5)},
        {Variant::OP_SUBTRACT, Variant(0.5), Variant(1), true, Variant(-0.5)},
        {Variant::OP_MULTIPLY, Variant(2), Variant(0.25), true, Variant(0.5)},
        {Variant::OP_MULTIPLY, Variant(1.5), Variant(2.0), true, Variant(3.0)},
        {Variant::OP_NEGATE, Variant(0.5), Variant(), true, Variant(-0.5)},
        {Variant::OP_MODULE, Variant(7.0), Variant(2.0), false, Variant()},
        {Variant::OP_MODULE, Variant(7), Variant(2.0), false, Variant()},
    };
    check_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

// The inputs are small whole numbers and halves, exact in binary floating point, so the results
// can be compared without a tolerance.
TEST_F(VariantOpTest, MathTypes) {
    // Applied to (1, 1) this gives x = 1 + 3 + 5 = 9 and y = 2 + 4 + 6 = 12.
    const Transform2D t2(1, 2, 3, 4, 5, 6); // x axis (1, 2), y axis (3, 4), origin (5, 6)
    // The nine numbers are given row by row, so this one scales x, y and z by 2, 3 and 4. With
    // origin (1, 2, 3) it takes (1, 1, 1) to (2 + 1, 3 + 2, 4 + 3) = (3, 5, 7).
    const Basis scale(2, 0, 0, 0, 3, 0, 0, 0, 4);
    // Exchanges x and y. In the product with the scale, element (0, 1) is 2 * 1 = 2 and element
    // (1, 0) is 3 * 1 = 3; multiplying in the other order would exchange the 2 and the 3, so the
    // row also checks operand order.
    const Basis swap(0, 1, 0, 1, 0, 0, 0, 0, 1);
    // Some rules the rows fix: vector times vector works by component; negating a color gives 1 -
    // c in each channel, alpha included, so (1, 0, 0, 1) becomes (0, 1, 1, 0); negating a plane
    // flips both the normal and the distance. Dividing by zero follows the floating-point rules
    // for each component, so quaternion (1, 0, 0, 1) by 0.0 has infinity where there was 1 and NaN
    // where there was 0.
    const Case cases[] = {
        {Variant::OP_MULTIPLY, Variant(3), Variant(Vector2(1, 2)), true, Variant(Vector2(3, 6))},
        {Variant::OP_MULTIPLY, Variant(0.5), Variant(Vector2(1, 2)), true, Variant(Vector2(0.5, 1))},
        {Variant::OP_MULTIPLY, Variant(Vector3(1, 2, 3)), Variant(2), true, Variant(Vector3(2, 4, 6))},
        {Variant::OP_MULTIPLY, Variant(Vector2(1, 2)), Variant(Vector2(3, 4)), true, Variant(Vector2(3, 8))},
        {Variant::OP_DIVIDE, Variant(Vector2(1, 2)), Variant(0), true, Variant(Vector2(kInf, kInf))},
        {Variant::OP_DIVIDE, Variant(Vector3(2, 4, 6)), Variant(Vector3(2, 2, 2)), true, Variant(Vector3(1, 2, 3))},
        {Variant::OP_ADD, Variant(Vector2(1, 2)), Variant(Vector2(3, 4)), true, Variant(Vector2(4, 6))},
        {Variant::OP_SUBTRACT, Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 1, 1)), true, Variant(Vector3(0, 1, 2))},
        {Variant::OP_NEGATE, Variant(Vector2(1, -2)), Variant(), true, Variant(Vector2(-1, 2))},
        {Variant::OP_POSITIVE, Variant(Vector3(1, 2, 3)), Variant(), true, Variant(Vector3(1, 2, 3))},
        {Variant::OP_MULTIPLY, Variant(Color(0.5, 0.5, 0.5, 1)), Variant(2), true, Variant(Color(1, 1, 1, 2))},
        {Variant::OP_MULTIPLY, Variant(2), Variant(Color(0.5, 0.5, 0.5, 1)), false, Variant()},
        {Variant::OP_DIVIDE, Variant(Color(1, 1, 1, 1)), Variant(2.0), true, Variant(Color(0.5, 0.5, 0.5, 0.5))},
        {Variant::OP_NEGATE, Variant(Color(1, 0, 0, 1)), Variant(), true, Variant(Color(0, 1, 1, 0))},
        {Variant::OP_POSITIVE, Variant(Color(1, 0, 0, 1)), Variant(), false, Variant()},
        {Variant::OP_NEGATE, Variant(Plane(Vector3(0, 1, 0), 5)), Variant(), true,
         Variant(Plane(Vector3(0, -1, 0), -5))},
        {Variant::OP_MULTIPLY, Variant(Quat()), Variant(Vector3(1, 2, 3)), true, Variant(Vector3(1, 2, 3))},
        // A half turn about z maps x to -x and y to -y.
        {Variant::OP_MULTIPLY, Variant(Quat(0, 0, 1, 0)), Variant(Vector3(1, 2, 3)), true, Variant(Vector3(-1, -2, 3))},
        {Variant::OP_MULTIPLY, Variant(Quat(1, 2, 3, 4)), Variant(2.0), true, Variant(Quat(2, 4, 6, 8))},
        {Variant::OP_MULTIPLY, Variant(Quat(1, 2, 3, 4)), Variant(2), false, Variant()},
        {Variant::OP_DIVIDE, Variant(Quat(2, 4, 6, 8)), Variant(2.0), true, Variant(Quat(1, 2, 3, 4))},
        {Variant::OP_DIVIDE, Variant(Quat(1, 0, 0, 1)), Variant(0.0), true, Variant(Quat(kInf, kNaN, kNaN, kInf))},
        {Variant::OP_MULTIPLY, Variant(Quat()), Variant(Quat(1, 2, 3, 4)), true, Variant(Quat(1, 2, 3, 4))},
        {Variant::OP_NEGATE, Variant(Quat(1, 2, 3, 4)), Variant(), true, Variant(Quat(-1, -2, -3, -4))},
        // x' = X.x*v.x + Y.x*v.y + O.x, y' = X.y*v.x + Y.y*v.y + O.y
        {Variant::OP_MULTIPLY, Variant(t2), Variant(Vector2(1, 1)), true, Variant(Vector2(9, 12))},
        {Variant::OP_MULTIPLY, Variant(Transform2D()), Variant(t2), true, Variant(t2)},
        {Variant::OP_MULTIPLY, Variant(scale), Variant(Vector3(1, 1, 1)), true, Variant(Vector3(2, 3, 4))},
        // Element (i, j) = sum over k of a(i, k) b(k, j): swapping columns of the scale.
        {Variant::OP_MULTIPLY, Variant(scale), Variant(swap), true, Variant(Basis(0, 2, 0, 3, 0, 0, 0, 0, 4))},
        {Variant::OP_MULTIPLY, Variant(Transform(scale, Vector3(1, 2, 3))), Variant(Vector3(1, 1, 1)), true,
         Variant(Vector3(3, 5, 7))},
        {Variant::OP_MULTIPLY, Variant(Transform(Basis(), Vector3(1, 2, 3))),
         Variant(Transform(Basis(), Vector3(1, 1, 1))), true, Variant(Transform(Basis(), Vector3(2, 3, 4)))},
        {Variant::OP_MULTIPLY, Variant(Vector3(1, 1, 1)), Variant(Transform()), false, Variant()},
        {Variant::OP_ADD, Variant(Plane()), Variant(Plane()), false, Variant()},
        {Variant::OP_MULTIPLY, Variant(Rect2()), Variant(2), false, Variant()},
        {Variant::OP_MULTIPLY, Variant(AABB()), Variant(2.0), false, Variant()},
    };
    check_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Addition joins text only with text, while the concatenation operator prints both operands first.
// That is why "a" + 1 is invalid but concatenating 1 with nil gives "1Null".
TEST_F(VariantOpTest, TextAndContainers) {
    const Case cases[] = {
        {Variant::OP_ADD, Variant("abc"), Variant("def"), true, Variant("abcdef")},
        {Variant::OP_ADD, Variant("node:"), Variant(NodePath("a/b")), true, Variant("node:a/b")},
        {Variant::OP_ADD, Variant(NodePath("a")), Variant("b"), false, Variant()},
        {Variant::OP_ADD, Variant("a"), Variant(1), false, Variant()},
        {Variant::OP_STRING_CONCAT, Variant(1), Variant(), true, Variant("1Null")},
        {Variant::OP_STRING_CONCAT, Variant(Vector2(1, 2)), Variant(true), true, Variant("(1, 2)True")},
        {Variant::OP_ADD, arr({1, 2}), arr({3}), true, arr({1, 2, 3})},
        {Variant::OP_ADD, arr({}), arr({}), true, arr({})},
        {Variant::OP_ADD, pool<int>({1}), pool<int>({2, 3}), true, pool<int>({1, 2, 3})},
        {Variant::OP_ADD, pool<String>({"a"}), pool<String>({"b"}), true, pool<String>({"a", "b"})},
        {Variant::OP_ADD, pool<int>({1}), pool<real_t>({2}), false, Variant()},
        {Variant::OP_ADD, Variant(Dictionary()), Variant(Dictionary()), false, Variant()},
    };
    check_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(VariantOpTest, StringModuloFormats) {
    // An array on the right supplies one argument per element; any other value is the sole
    // argument. Too many, too few and wrongly typed arguments each fail with their own message.
    const Case cases[] = {
        {Variant::OP_MODULE, Variant("n=%d"), Variant(5), true, Variant("n=5")},
        {Variant::OP_MODULE, Variant("%s"), Variant(), true, Variant("Null")},
        {Variant::OP_MODULE, Variant("%s/%s"), arr({1, "b"}), true, Variant("1/b")},
        {Variant::OP_MODULE, Variant("%s"), arr({1, 2}), false,
         Variant("not all arguments converted during string formatting")},
        {Variant::OP_MODULE, Variant("%s %s"), Variant(1), false, Variant("not enough arguments for format string")},
        {Variant::OP_MODULE, Variant("%d"), Variant("x"), false, Variant("a number is required")},
    };
    // This loop does not use check_cases(), because a failed format stores its message in the
    // result instead of leaving it untouched.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        Variant result = "untouched";
        bool valid = !c.valid;
        Variant::evaluate(c.op, c.a, c.b, result, valid);
        EXPECT_EQ(valid, c.valid) << "case " << i;
        EXPECT_EQ(text(result), text(c.expected)) << "case " << i; // the error text on a failure too
    }

    // The result may be the template itself.
    Variant format = "%s!";
    bool valid = false;
    // One Variant is template, argument and result at once. "%s!" with itself as argument gives
    // "%s" + "!" + "!": the inserted text is not scanned again for placeholders, and the template
    // must be read in full before the result is stored.
    Variant::evaluate(Variant::OP_MODULE, format, format, format, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(text(format), "%s!!");
}

TEST_F(VariantOpTest, ConcatenationLeavesSharedOperandsUnchanged) {
    Array a;
    (void)a.push_back(1);
    Array nested;
    (void)a.push_back(nested);
    // Both operands refer to the same array body as the local handle, so appending in place would
    // show up in the handle's own size.
    const Variant va = a;
    Variant result;
    bool valid = false;
    Variant::evaluate(Variant::OP_ADD, va, Variant(a), result, valid);
    ASSERT_TRUE(valid);
    const Array sum = result;
    // Two elements from each operand. The checks after it show that the sum lives in a new body
    // and the source still has two elements.
    EXPECT_EQ(sum.size(), 4);
    EXPECT_EQ(a.size(), 2);
    EXPECT_NE(sum.id(), a.id());
    EXPECT_EQ(((Array)sum[1]).id(), nested.id()); // elements are shared, not duplicated

    PoolIntArray left;
    left.push_back(1);
    const PoolIntArray shared = left; // the same storage held elsewhere
    // Now three holders refer to one pool. The sum has to detach from them before it grows, so the
    // two named ones must still have one element afterwards.
    const Variant vleft = left;
    Variant::evaluate(Variant::OP_ADD, vleft, pool<int>({2}), result, valid);
    ASSERT_TRUE(valid);
    EXPECT_EQ(((PoolIntArray)result).size(), 2);
    EXPECT_EQ(left.size(), 1);
    EXPECT_EQ(shared.size(), 1);

    // The result may be the left operand itself.
    Variant self = "ab";
    // The result is also an input, so the old text must be used before it is replaced.
    Variant::evaluate(Variant::OP_ADD, self, Variant("cd"), self, valid);
    EXPECT_EQ(text(self), "abcd");
    Variant list = arr({1});
    // All three arguments are the same Variant. The elements of both operands have to be gathered
    // before the result is assigned, otherwise the right side would be lost or already extended.
    Variant::evaluate(Variant::OP_ADD, list, list, list, valid);
    EXPECT_EQ(text(list), "[1, 1]");
    Variant number = 2;
    // Here the result also changes type, from INT to VECTOR2, while its old number is still needed
    // as the factor: 2 * (1, 2) = (2, 4).
    Variant::evaluate(Variant::OP_MULTIPLY, number, Variant(Vector2(1, 2)), number, valid);
    EXPECT_EQ(text(number), "(2, 4)");
}

TEST_F(VariantOpTest, Membership) {
    Object *object = memnew(Object);
    Object *dead = memnew(Object);
    // The Variant is made while the object lives and outlasts it, which leaves a reference to a
    // deleted object. Membership in it must come out as invalid, with the result false.
    const Variant dead_object(dead);
    memdelete(dead);

    Dictionary real_key;
    // The key is a REAL, so the INT 1 must not find it. Array elements behave differently: there 1
    // does match 1.0.
    real_key[1.0] = "x";
    // A separate struct is needed because membership writes a BOOL even when it is invalid, so the
    // sentinel check of check_cases() does not fit.
    struct InCase {
        Variant a, b;
        bool valid, found;
    };
    // The empty string is not found in any text here, and NaN is not found in a pool that holds
    // NaN, since elements are compared by value. Numbers are converted for the numeric pools: 0.9
    // becomes 0 and is found among bytes, but 256 is not wrapped to 0.
    const InCase cases[] = {
        {Variant("bc"), Variant("abc"), true, true},
        {Variant(""), Variant("abc"), true, false},
        {Variant("abc"), Variant(""), true, false},
        {Variant(1), Variant("abc"), false, false},
        {Variant(1), arr({1.0}), true, true},
        {Variant(1.0), arr({"x", 1}), true, true},
        {Variant(2), arr({}), true, false},
        {arr({1}), arr({arr({1})}), true, true},
        {Variant(1), Variant(real_key), true, false}, // keys match by type
        {Variant(1.0), Variant(real_key), true, true},
        {Variant(256), pool<uint8_t>({0}), true, false},
        {Variant(0.9), pool<uint8_t>({0}), true, true}, // truncated toward zero
        {Variant(200), pool<uint8_t>({200}), true, true},
        {Variant(-56), pool<uint8_t>({200}), true, false}, // bytes read as 0..255
        {Variant("1"), pool<int>({1}), false, false},
        {Variant(int64_t(0x100000001LL)), pool<int>({1}), true, true}, // the low 32 bits
        {Variant(0.5), pool<real_t>({0.5}), true, true},
        {Variant(kNaN), pool<real_t>({(real_t)kNaN}), true, false},
        {Variant("b"), pool<String>({"a", "b"}), true, true},
        {Variant(Vector2(1, 2)), pool<Vector2>({Vector2(1, 2)}), true, true},
        {Variant(Vector3(1, 2, 3)), pool<Vector2>({Vector2(1, 2)}), false, false},
        {Variant(Vector3(1, 2, 4)), pool<Vector3>({Vector3(1, 2, 3)}), true, false},
        {Variant(Color(1, 0, 0, 1)), pool<Color>({Color(1, 0, 0, 1)}), true, true},
        {Variant(1), Variant(), false, false},
        {Variant(1), Variant(5), false, false},
        {Variant("x"), Variant(NodePath("x")), false, false},
        {Variant("name"), Variant((const Object *)nullptr), false, false},
        {Variant("name"), dead_object, false, false},
        {Variant("name"), Variant(object), true, false}, // a plain Object has no such property
        {Variant("script"), Variant(object), true, true}, // but has its script property
        {Variant(1), Variant(object), true, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const InCase &c = cases[i];
        Variant result = "untouched";
        bool valid = !c.valid;
        Variant::evaluate(Variant::OP_IN, c.a, c.b, result, valid);
        EXPECT_EQ(valid, c.valid) << "case " << i;
        // Asserted before the conversion below it, so that a sentinel left in place is reported as
        // a wrong type and not read as a truth value.
        ASSERT_EQ(result.get_type(), Variant::BOOL) << "case " << i;
        EXPECT_EQ((bool)result, c.found) << "case " << i;
    }
    // The rows hold a plain reference, so the test deletes the object itself, and only once the
    // loop no longer needs it.
    memdelete(object);
}

TEST_F(VariantOpTest, ComparisonsOfTheRemainingTypes) {
    Object *object = memnew(Object);
    Object *dead = memnew(Object);
    // As in the membership test, this refers to an object that is deleted on the next line. It
    // must not compare equal to nil, whereas a null object pointer does.
    const Variant dead_object(dead);
    memdelete(dead);
    // Both sides of the dictionary rows wrap this one body, so they test equality of a dictionary
    // with itself.
    const Dictionary shared;
    struct CompareCase {
        Variant::Operator op;
        Variant a, b;
        bool valid, result;
    };
    // Vectors order by their first differing component, so (0, 9, 9) is not at least (1, 0, 0).
    // The arrays {1} and {1.0} differ by type, and INT sorts before REAL. In the NaN pool rows,
    // equality is false, yet ordering treats the two NaNs as a tie and lets 1 < 2 decide. Bytes
    // compare unsigned: read as signed, 200 would be -56 and fall below 100.
    const CompareCase cases[] = {
        {Variant::OP_EQUAL, Variant((const Object *)nullptr), Variant(), true, true},
        {Variant::OP_EQUAL, Variant(), Variant((const Object *)nullptr), true, true},
        {Variant::OP_EQUAL, dead_object, Variant(), true, false},
        {Variant::OP_NOT_EQUAL, Variant(object), Variant(), true, true},
        {Variant::OP_EQUAL, Variant(object), Variant(object), true, true},
        {Variant::OP_EQUAL, Variant(shared), Variant(shared), true, true},
        {Variant::OP_EQUAL, pool<real_t>({(real_t)kNaN}), pool<real_t>({(real_t)kNaN}), true, false},
        {Variant::OP_NOT_EQUAL, arr({kNaN}), arr({kNaN}), true, true},
        {Variant::OP_EQUAL, Variant(Vector2(kNaN, 0)), Variant(Vector2(kNaN, 0)), true, false},
        {Variant::OP_EQUAL, Variant(Transform()), Variant(Transform()), true, true},
        {Variant::OP_EQUAL, Variant(1), Variant("1"), false, false},
        {Variant::OP_EQUAL, Variant(true), Variant(1), false, false},
        {Variant::OP_LESS_EQUAL, Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 2, 3)), true, true},
        {Variant::OP_GREATER, Variant(Vector3(1, 2, 4)), Variant(Vector3(1, 2, 3)), true, true},
        {Variant::OP_GREATER_EQUAL, Variant(Vector3(0, 9, 9)), Variant(Vector3(1, 0, 0)), true, false},
        {Variant::OP_LESS, Variant(RID()), Variant(RID()), true, false},
        {Variant::OP_LESS_EQUAL, Variant(RID()), Variant(RID()), true, true},
        {Variant::OP_LESS_EQUAL, Variant("a"), Variant("a"), true, true},
        {Variant::OP_GREATER_EQUAL, Variant("a"), Variant(NodePath("b")), true, false},
        {Variant::OP_LESS, Variant(Color()), Variant(Color()), false, false},
        {Variant::OP_LESS, Variant(shared), Variant(shared), false, false},
        {Variant::OP_LESS_EQUAL, arr({1}), arr({2}), false, false},
        {Variant::OP_LESS, Variant(1), Variant(1.5), true, true},
        {Variant::OP_GREATER_EQUAL, Variant(2.0), Variant(2), true, true},
        // Arrays order lexicographically, elements of different types by type.
        {Variant::OP_LESS, arr({1, 5}), arr({2}), true, true},
        {Variant::OP_LESS, arr({1}), arr({1.0}), true, true},
        {Variant::OP_GREATER, arr({"b"}), arr({"a", "z"}), true, true},
        {Variant::OP_LESS, arr({1}), arr({1}), true, false},
        {Variant::OP_GREATER, arr({1}), arr({1}), true, false},
        {Variant::OP_LESS, pool<String>({"a"}), pool<String>({"a", "b"}), true, true},
        {Variant::OP_LESS, pool<Vector2>({Vector2(1, 5)}), pool<Vector2>({Vector2(2, 0)}), true, true},
        {Variant::OP_GREATER, pool<uint8_t>({200}), pool<uint8_t>({100, 1}), true, true},
        {Variant::OP_LESS, pool<real_t>({(real_t)kNaN, 1}), pool<real_t>({(real_t)kNaN, 2}), true, true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const CompareCase &c = cases[i];
        Variant result = "untouched";
        bool valid = !c.valid;
        Variant::evaluate(c.op, c.a, c.b, result, valid);
        EXPECT_EQ(valid, c.valid) << "case " << i;
        // An invalid comparison writes nothing, not even false; in this it differs from
        // membership.
        if (!c.valid) {
            EXPECT_EQ(text(result), "untouched") << "case " << i;
            continue;
        }
        EXPECT_EQ(result.get_type(), Variant::BOOL) << "case " << i;
        EXPECT_EQ((bool)result, c.result) << "case " << i;
    }
    memdelete(object);
}

TEST_F(VariantOpTest, SortingArraysOfArraysIsConsistent) {
    // With a strict weak order sorting is deterministic: shorter prefixes first.
    Array list;
    (void)list.push_back(arr({2}));
    (void)list.push_back(arr({1, 2}));
    (void)list.push_back(arr({}));
    (void)list.push_back(arr({1}));
    // The empty array is a prefix of all the others and comes first, [1] precedes its extension
    // [1, 2], and [2] comes last because its first element decides before any length does.
    list.sort();
    EXPECT_EQ(text(list), "[[], [1], [1, 2], [2]]");
}

// -- Hashing, key equality and deep equality -----------------------------------------------------------

TEST_F(VariantOpTest, ExactHashes) {
    // A dictionary with a single entry, to show that keys and values enter the hash: the empty
    // dictionary has a different expected number.
    Dictionary one_entry;
    one_entry[1] = 2;
    struct HashCase {
        Variant value;
        uint32_t hash;
    };
    // The literals pin the hash function itself, so any change to it shows up here. Values that
    // count as the same key must share a number, as 0.0 with -0.0 and NaN with its negation do.
    // The converse does not hold: a null object, an empty RID, an empty array and an empty byte
    // pool all give 177573.
    const HashCase cases[] = {
        {Variant(), 0u},
        {Variant(false), 0u},
        {Variant(true), 1u},
        {Variant(0), 0u},
        {Variant(-1), 4294967295u},
        {Variant(int64_t(0x100000005LL)), 5u}, // the low 32 bits
        {Variant(0.0), 720197712u},
        {Variant(-0.0), 720197712u},
        {Variant(kNaN), 891729828u},
        {Variant(-kNaN), 891729828u},
        {Variant(1.5), 3632008303u},
        {Variant(Vector2(1, 2)), 239150682u},
        {Variant(Vector3(1, 2, 3)), 2929672911u},
        {Variant(Rect2(1, 2, 3, 4)), 2726970714u},
        {Variant(Plane(Vector3(0, 1, 0), 5)), 1900840805u},
        {Variant(Color(0, 0, 0, 1)), 281312059u},
        {Variant(Transform2D()), 276519677u}, // seeded with 5831
        {Variant(Basis()), 147415432u},
        {Variant(Transform(Basis(), Vector3(1, 2, 3))), 1621800978u},
        {Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), 1183223312u},
        {Variant(RID()), 177573u},
        {Variant(NodePath()), 0u},
        {Variant((const Object *)nullptr), 177573u},
        {Variant(Dictionary()), 177591u},
        {Variant(one_entry), 193396634u},
        {Variant(Array()), 177573u},
        {arr({1}), 5859910u},
        {Variant(PoolByteArray()), 177573u},
        {pool<uint8_t>({1, 2}), 5859944u},
        {pool<int>({1, -1}), 1753567778u}, // the little-endian bytes of each 32-bit value
        {Variant(PoolRealArray()), 720197712u},
        {pool<real_t>({0.5}), 2086473668u},
        {Variant(PoolStringArray()), 5831u},
        {Variant(PoolVector2Array()), 5831u},
        {pool<Vector2>({Vector2(1, 2), Vector2(3, 4)}), 3260635164u},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(cases[i].value.hash(), cases[i].hash) << "case " << i << ": " << text(cases[i].value);
    }
}

// Checks the contract that hashed lookup depends on: two values that match as keys must also have
// the same hash, or a stored key could not be found.
TEST_F(VariantOpTest, KeyEqualityMatchesTheHash) {
    struct MatchCase {
        Variant a, b;
        bool match;
    };
    // Key equality is stricter than the equality operator on types, so 1 and 1.0 differ, but
    // looser on NaN, which matches itself even inside vectors, pools and arrays.
    const MatchCase cases[] = {
        {Variant(kNaN), Variant(-kNaN), true},
        {Variant(0.0), Variant(-0.0), true},
        {Variant(1), Variant(1.0), false},
        {Variant(Vector3(kNaN, 1, 2)), Variant(Vector3(kNaN, 1, 2)), true},
        {Variant(Color(0, 0, 0, kNaN)), Variant(Color(0, 0, 0, kNaN)), true},
        {pool<Vector2>({Vector2(1, 2)}), pool<Vector2>({Vector2(1, 3)}), false},
        {pool<real_t>({(real_t)kNaN}), pool<real_t>({(real_t)kNaN}), true},
        {Variant(PoolRealArray()), pool<real_t>({}), true},
        {arr({kNaN, "a"}), arr({kNaN, "a"}), true},
        {arr({1}), arr({1.0}), false},
        {Variant(Dictionary()), Variant(Dictionary()), false}, // by identity
        {Variant(NodePath("a/b")), Variant(NodePath("a/b")), true},
        {Variant(true), Variant(true), true},
        {Variant(), Variant(), true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const MatchCase &c = cases[i];
        EXPECT_EQ(c.a.hash_compare(c.b), c.match) << "case " << i;
        // Only matching pairs have to agree on the hash; different values may collide, so nothing
        // is checked for them.
        if (c.match) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << "case " << i;
        }
    }

    // A NaN key is found again.
    Dictionary d;
    d[kNaN] = "nan";
    // Looking up with the opposite sign bit needs both steps to ignore it: the hash to reach the
    // right place and the comparison to accept the key.
    EXPECT_TRUE(d.has(-kNaN));
    EXPECT_EQ(text(d.get(kNaN, Variant())), "nan");
}

TEST_F(VariantOpTest, DeepEquality) {
    Dictionary ab;
    ab["a"] = 1;
    ab["b"] = arr({1, 2});
    Dictionary ab_again;
    ab_again["a"] = 1;
    ab_again["b"] = arr({1, 2});
    Dictionary ba;
    ba["b"] = arr({1, 2});
    ba["a"] = 1;
    // These are two separate dictionary bodies with the same content. Key equality would call them
    // different, as it goes by identity, while deep equality looks inside.
    EXPECT_TRUE(Variant(ab).deep_equal(ab_again));
    EXPECT_FALSE(Variant(ab).deep_equal(ba)); // the order of insertion counts
    EXPECT_FALSE(Variant(ab).deep_equal(Array()));
    // Elements have to agree in type as well as in value, just like the bare numbers further down.
    EXPECT_FALSE(arr({1}).deep_equal(arr({1.0})));
    EXPECT_FALSE(arr({1}).deep_equal(arr({1, 2})));
    EXPECT_TRUE(Variant(1).deep_equal(Variant(1)));
    EXPECT_FALSE(Variant(1).deep_equal(Variant(1.0)));

    // Arrays nested 60 deep compare in full.
    Array a;
    Array b;
    // Copying an Array copies a handle to the same body, so pushing into this one also changes the
    // array it came from.
    Array inner_a = a;
    Array inner_b = b;
    // Each pass puts a new empty array into the innermost one and steps down into it. Afterwards
    // the inner handles point at the deepest arrays while the outer ones still name the tops.
    for (int i = 0; i < 60; i++) {
        Array next_a;
        Array next_b;
        (void)inner_a.push_back(next_a);
        (void)inner_b.push_back(next_b);
        inner_a = next_a;
        inner_b = next_b;
    }
    ReportCounter reports;
    EXPECT_TRUE(Variant(a).deep_equal(b));
    (void)inner_b.push_back(1); // differ at the bottom
    // The two differ only by an element 60 levels down, so a walk that stopped early and assumed
    // equality would miss it.
    EXPECT_FALSE(Variant(a).deep_equal(b));
    // 60 levels are far below the limit, so neither of the two comparisons may report anything.
    EXPECT_EQ(reports.count(), 0);

    // At the nesting limit the answer is false, never a guess of true.
    EXPECT_FALSE(Variant(a).deep_equal(b, 1025));
    // The second argument is the depth already reached; 1025 lies beyond the limit of 1024, so the
    // call gives up at once with a single report. The count is asserted because the next line
    // reads the last report.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Max recursion reached");
}

// -- Values that contain themselves ---------------------------------------------------------------------

TEST_F(VariantOpTest, SelfContainingValuesAreCutOffAtTheCycle) {
    // Holding itself twice: following the cycle instead of cutting it would take 2^depth steps, a
    // test that never ends (the runner's time limit reports it; no clock is read here).
    Array loop;
    (void)loop.push_back(loop);
    (void)loop.push_back(loop);
    // Has the same shape as the first array but its own body, so comparing the two cannot be
    // settled by identity and has to run into the cycle.
    Array other;
    (void)other.push_back(other);
    (void)other.push_back(other);
    Dictionary self;
    // A dictionary refers to its body just as an array does, so this stores a cycle, not a copy.
    // The second key below makes it branch in the same way.
    self["me"] = self;
    self["again"] = self;

    ReportCounter reports;
    // Even a hash that was cut off must be repeatable for the same value.
    EXPECT_EQ(Variant(loop).hash(), Variant(loop).hash());
    // Only the presence of reports is checked; how many there are depends on how the walk meets
    // the cycle.
    EXPECT_GT(reports.count(), 0);
    EXPECT_EQ(reports.last().message, "Max recursion reached");
    (void)Variant(self).hash();

    reports.clear();
    EXPECT_TRUE(Variant(loop).hash_compare(Variant(loop))); // the same body
    // Two bodies that cannot be followed to the end count as different. The "less" and deep
    // comparisons below also answer false, and "not equal" accordingly true.
    EXPECT_FALSE(Variant(loop).hash_compare(Variant(other)));
    EXPECT_FALSE(Variant(loop) == Variant(other));
    EXPECT_TRUE(Variant(loop) != Variant(other));
    EXPECT_FALSE(Variant(loop) < Variant(other));
    // Comparing a body with itself gives true despite the cycle, while two different bodies of the
    // same shape give false.
    EXPECT_TRUE(Variant(loop).deep_equal(Variant(loop)));
    EXPECT_FALSE(Variant(loop).deep_equal(Variant(other)));
    EXPECT_GT(reports.count(), 0);

    Variant result;
    bool valid = false;
    // The lookup compares one cyclic array with each element of the other. The operation stays
    // valid, and an undecided comparison counts as not found.
    Variant::evaluate(Variant::OP_IN, Variant(other), Variant(loop), result, valid);
    EXPECT_TRUE(valid);
    EXPECT_FALSE((bool)result);

    EXPECT_EQ(text(loop), "[[...], [...]]");
    // Prints "again" first although "me" was inserted first, so the text does not follow the order
    // of insertion.
    EXPECT_EQ(text(self), "{again:{...}, me:{...}}");

    reports.clear();
    // A deep copy follows the elements too and meets the cycle. It still returns both top-level
    // elements and reports that it was cut off.
    const Array copy = loop.duplicate(true);
    EXPECT_EQ(copy.size(), 2);
    EXPECT_GT(reports.count(), 0);

    // Break the cycles so the bodies are freed.
    loop.clear();
    other.clear();
    self.clear();
}

// p_depth arrays, each holding the next.
Array make_nested(int p_depth) {
    // Two handles start on one body: the inner one moves down with each pass and the outer one
    // keeps the top to return. A depth of 2 gives [[[]]], and a depth of 0 a single empty array.
    Array outer;
    Array inner = outer;
    for (int i = 0; i < p_depth; i++) {
        Array next;
        (void)inner.push_back(next);
        inner = next;
    }
    return outer;
}

TEST_F(VariantOpTest, DeepNestingStopsAtTheLimit) {
    // 2000 nested arrays without a cycle: every walk stops at 1024 levels instead of the stack's end.
    const Array a = make_nested(2000);
    // Built separately, so the comparisons with the first array cannot end early because both
    // sides are the same body.
    const Array b = make_nested(2000);
    ReportCounter reports;
    (void)Variant(a).hash();
    // Each array holds just one other, so the walk has a single path and reaches the limit once.
    // This makes exact counts possible here, unlike in the cyclic test.
    EXPECT_EQ(reports.count(), 1);
    // The two arrays have equal content, yet the answer is false, because whatever lies below the
    // limit was not compared.
    EXPECT_FALSE(Variant(a).hash_compare(Variant(b)));
    EXPECT_FALSE(Variant(a) == Variant(b));
    EXPECT_FALSE(Variant(a).deep_equal(Variant(b)));
    // One report from the hash and one from each of the three comparisons.
    EXPECT_EQ(reports.count(), 4);

    reports.clear();
    // Printing stops at the limit as well: one report, and "[...]" stands for the levels that are
    // left out.
    const std::string printed = text(a);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_NE(printed.find("[...]"), std::string::npos);

    // Nesting below the limit is walked in full.
    reports.clear();
    // 1000 levels stay under the limit of 1024. Each side is built anew, so a true answer comes
    // from walking both chains to the end and not from shared identity.
    EXPECT_TRUE(Variant(make_nested(1000)).hash_compare(Variant(make_nested(1000))));
    EXPECT_TRUE(Variant(make_nested(1000)) == Variant(make_nested(1000)));
    EXPECT_TRUE(Variant(make_nested(1000)).deep_equal(Variant(make_nested(1000))));
    EXPECT_EQ(reports.count(), 0);
}

} // namespace
