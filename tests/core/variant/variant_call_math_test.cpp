/*
 * Checks the math types by calling their methods and constructors by name through Variant::call()
 * and Variant::construct(), not on the C++ classes directly. The helpers turn a braced argument
 * list into the array of pointers those entry points take: call() changes the Variant it is given,
 * call_on() works on a copy, and construct() hands the error back to the test. Other cases query
 * the method tables for defaults, return types and argument types. Results arrive as Variants, so
 * tests either convert them to the concrete type and compare with a tolerance, or compare them
 * whole. ReportCounter shows whether a fallback result came with a report.
 */
#include "core/variant/variant_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "core/variant/array.h"
#include "core/math/math_funcs.h"
#include "tests/test_utils/report_counter.h"

namespace {

class VariantCallMathTest : public testing::Test {};

// Calls p_method on p_self (changed in place by mutating methods) and expects the call to succeed.
Variant call(Variant &p_self, const char *p_method, std::initializer_list<Variant> p_args = {}) {
    // These pointers refer to the elements behind p_args, which live until the caller's full
    // expression ends, so they stay valid during the call below. They must not be kept longer.
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    Variant ret = p_self.call(StringName(p_method), pointers.data(), (int)pointers.size(), error);
    // EXPECT is needed here because the ASSERT macros return without a value, which a function
    // returning Variant cannot do. After a failure the caller still goes on with whatever came
    // back.
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

Variant call_on(const Variant &p_self, const char *p_method, std::initializer_list<Variant> p_args = {}) {
    // A mutating method changes this copy, and the change is lost on return. To observe one, hold
    // a Variant and use call().
    Variant self = p_self;
    return call(self, p_method, p_args);
}

// Unlike call(), this does not expect success, since some cases are meant to fail; the test has to
// look at r_error itself.
Variant construct(Variant::Type p_type, std::initializer_list<Variant> p_args, Variant::CallError &r_error,
                  bool p_strict = true) {
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    return Variant::construct(p_type, pointers.data(), (int)pointers.size(), r_error, p_strict);
}

void expect_vector2(const Variant &p_value, float p_x, float p_y) {
    // The type is checked before converting because other types convert too, reading as zeros, and
    // could pass for an expected zero vector. A failure leaves only this helper; the calling test
    // runs on.
    ASSERT_EQ(p_value.get_type(), Variant::VECTOR2);
    const Vector2 v = p_value;
    EXPECT_NEAR(v.x, p_x, 1e-5) << String(p_value).utf8().get_data();
    EXPECT_NEAR(v.y, p_y, 1e-5) << String(p_value).utf8().get_data();
}

void expect_vector3(const Variant &p_value, float p_x, float p_y, float p_z) {
    ASSERT_EQ(p_value.get_type(), Variant::VECTOR3);
    const Vector3 v = p_value;
    EXPECT_NEAR(v.x, p_x, 1e-5);
    EXPECT_NEAR(v.y, p_y, 1e-5);
    EXPECT_NEAR(v.z, p_z, 1e-5);
}

// -- The table -------------------------------------------------------------------------------------

TEST_F(VariantCallMathTest, DefaultsAndResultKindsAreRecorded) {
    // has_point can take a point and a tolerance, but just the trailing optional argument has a
    // default, hence a size of 1.
    Vector<Variant> defaults = Variant::get_method_default_arguments(Variant::PLANE, "has_point");
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ(defaults[0].get_type(), Variant::REAL);
    // Compared exactly as a double: a default that had passed through a float would come back
    // slightly different.
    EXPECT_EQ((double)defaults[0], 0.00001);

    defaults = Variant::get_method_default_arguments(Variant::VECTOR2, "limit_length");
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ((double)defaults[0], 1.0);

    defaults = Variant::get_method_default_arguments(Variant::COLOR, "to_html");
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ(defaults[0].get_type(), Variant::BOOL);
    EXPECT_TRUE((bool)defaults[0]);

    // NIL as a return type is ambiguous: it covers both a method without a result and one whose
    // result type varies. has_return separates the two, and it is set to the opposite value before
    // each query so that the check proves it was written.
    bool has_return = false;
    EXPECT_EQ(Variant::get_method_return_type(Variant::TRANSFORM, "xform", &has_return), Variant::NIL);
    EXPECT_TRUE(has_return);
    has_return = true;
    EXPECT_EQ(Variant::get_method_return_type(Variant::QUAT, "set_euler", &has_return), Variant::NIL);
    EXPECT_FALSE(has_return);
    EXPECT_EQ(Variant::get_method_return_type(Variant::VECTOR3, "outer"), Variant::BASIS);

    // Every row is const, the Quat setters too.
    EXPECT_TRUE(Variant::is_method_const(Variant::QUAT, "set_axis_angle"));
    EXPECT_TRUE(Variant::is_method_const(Variant::AABB, "get_endpoint"));

    const Vector<Variant::Type> types = Variant::get_method_argument_types(Variant::VECTOR2, "cubic_interpolate");
    ASSERT_EQ(types.size(), 4);
    EXPECT_EQ(types[0], Variant::VECTOR2);
    EXPECT_EQ(types[3], Variant::REAL);
    // NIL as an argument type means the type is left open; xform chooses its behaviour from the
    // value it receives.
    EXPECT_EQ(Variant::get_method_argument_types(Variant::TRANSFORM2D, "xform")[0], Variant::NIL);
}

TEST_F(VariantCallMathTest, EachTypeAnswersForItsOwnRowsOnly) {
    struct Case {
        Variant value;
        const char *present;
        const char *absent;
    };
    // Several absent names are real methods of another type in this table, such as aspect, which
    // Vector2 has and Vector3 lacks. A lookup that ignored the type would therefore fail here.
    const Case cases[] = {
        {Vector2(), "aspect", "min_axis"},
        {Rect2(), "grow_margin", "get_longest_axis"},
        {Vector3(), "to_diagonal_matrix", "aspect"},
        {Plane(), "intersects_ray", "get_area"},
        {Quat(), "cubic_slerp", "get_origin"},
        {Color(), "from_hsv", "length"},
        {::AABB(), "get_endpoint", "grow_margin"},
        {Transform2D(), "basis_xform_inv", "looking_at"},
        {Basis(), "get_orthogonal_index", "get_origin"},
        {Transform(), "looking_at", "determinant"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.value.has_method(c.present)) << c.present;
        EXPECT_FALSE(c.value.has_method(c.absent)) << c.absent;
    }
}

// -- Vector2 and Vector3 ---------------------------------------------------------------------------

TEST_F(VariantCallMathTest, Vector2PosmodKeepsTheSignOfTheModulus) {
    expect_vector2(call_on(Vector2(-3, 3), "posmod", {2.0}), 1, 1);
    expect_vector2(call_on(Vector2(3, -3), "posmod", {-2.0}), -1, -1);
    // Exact multiples give positive zeros, never -0.
    const Vector2 zero = call_on(Vector2(-4, 4), "posmod", {2.0});
    // The sign bit is read because -0 compares equal to 0, so the equality check below could not
    // reveal it.
    EXPECT_FALSE(std::signbit(zero.x));
    EXPECT_FALSE(std::signbit(zero.y));
    EXPECT_EQ(zero, Vector2(0, 0));
}

TEST_F(VariantCallMathTest, Vector2MoveTowardAndLimitLength) {
    // Closer than the minimum distance: the target itself.
    expect_vector2(call_on(Vector2(3, 4), "move_toward", {Vector2(3, 4.000001f), 0.0}), 3, 4.000001f);
    expect_vector2(call_on(Vector2(0, 0), "move_toward", {Vector2(10, 0), 3.0}), 3, 0);

    // (3, 4) has length 5: a limit of 1 scales it by 1/5, and a limit of 10 leaves it alone. The
    // zero vector has no length to divide by and has to stay zero.
    expect_vector2(call_on(Vector2(3, 4), "limit_length", {1.0}), 0.6f, 0.8f);
    expect_vector2(call_on(Vector2(3, 4), "limit_length", {10.0}), 3, 4);
    expect_vector2(call_on(Vector2(0, 0), "limit_length", {0.0}), 0, 0);
    // The default limit is 1.
    expect_vector2(call_on(Vector2(0, 5), "limit_length"), 0, 1);
}

TEST_F(VariantCallMathTest, Vector2ClampedWarnsOnceAndStillComputes) {
    ReportCounter reports;
    expect_vector2(call_on(Vector2(3, 4), "clamped", {1.0}), 0.6f, 0.8f);
    expect_vector2(call_on(Vector2(3, 4), "clamped", {1.0}), 0.6f, 0.8f);
    // Two calls but one report: the warning is not repeated, while both calls still compute. An
    // earlier use of clamped in the same run could use the warning up and break this count.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "clamped");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_NE(reports.last().error.find("This method has been deprecated and will be removed in the future."),
              std::string::npos);
    EXPECT_EQ(reports.last().message,
              "'Vector2.clamped()' is deprecated because it has been renamed to 'limit_length'.");
}

TEST_F(VariantCallMathTest, VectorArgumentsConvertBetweenTwoAndThreeComponents) {
    // A Vector3 gives a Vector2 argument its x and y; a Vector2 gives a Vector3 argument z 0.
    EXPECT_FLOAT_EQ((float)call_on(Vector2(1, 1), "dot", {Vector3(2, 3, 100)}), 5);
    // 1 * 2 + 1 * 3 + 1 * 0 = 5, so the filled-in z adds nothing.
    EXPECT_FLOAT_EQ((float)call_on(Vector3(1, 1, 1), "dot", {Vector2(2, 3)}), 5);
    // Other types read as zero.
    EXPECT_FLOAT_EQ((float)call_on(Vector3(1, 1, 1), "dot", {String("1, 1, 1")}), 0);
}

TEST_F(VariantCallMathTest, Vector3SlerpWithParallelVectors) {
    // Opposite vectors: the cross product is zero, so the zero axis turns the rotation into a scaling
    // by cos(PI / 2).
    expect_vector3(call_on(Vector3(1, 0, 0), "slerp", {Vector3(-2, 0, 0), 0.5}), 0, 0, 0);
    // Both vectors point the same way, so there is no angle to turn through, and self comes back
    // with its own length of 1.
    expect_vector3(call_on(Vector3(1, 0, 0), "slerp", {Vector3(3, 0, 0), 0.5}), 1, 0, 0);
    expect_vector3(call_on(Vector3(1, 0, 0), "rotated", {Vector3(0, 0, 1), Math_PI / 2}), 0, 1, 0);
}

TEST_F(VariantCallMathTest, Vector3OuterBuildsABasis) {
    const Variant outer = call_on(Vector3(1, 2, 3), "outer", {Vector3(4, 5, 6)});
    ASSERT_EQ(outer.get_type(), Variant::BASIS);
    const Basis b = outer;
    // Row i is component i of self times the argument, so row 1 is 2 * (4, 5, 6).
    EXPECT_EQ(b.elements[1], Vector3(8, 10, 12));
    EXPECT_EQ(call_on(Vector3(1, 2, 3), "to_diagonal_matrix"), Variant(Basis(1, 0, 0, 0, 2, 0, 0, 0, 3)));
}

// -- Rect2, Plane, AABB ----------------------------------------------------------------------------

TEST_F(VariantCallMathTest, Rect2GrowMarginByMarginNumber) {
    const Rect2 rect(0, 0, 10, 10);
    // Growing the left margin (0) or the top one (1) moves the position and enlarges the size by
    // the same amount. The bottom margin (3) changes the size alone.
    EXPECT_EQ(call_on(rect, "grow_margin", {0, 2.0}), Variant(Rect2(-2, 0, 12, 10)));
    EXPECT_EQ(call_on(rect, "grow_margin", {1, 2.0}), Variant(Rect2(0, -2, 10, 12)));
    EXPECT_EQ(call_on(rect, "grow_margin", {3, 2.0}), Variant(Rect2(0, 0, 10, 12)));
    // Not a margin: unchanged, no report.
    ReportCounter reports;
    EXPECT_EQ(call_on(rect, "grow_margin", {4, 2.0}), Variant(rect));
    EXPECT_EQ(call_on(rect, "grow_margin", {-1, 2.0}), Variant(rect));
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ(call_on(rect, "grow", {1.0}), Variant(Rect2(-1, -1, 12, 12)));
    // The order is left, top, right, bottom: the width becomes 10 + 1 + 3 = 14 and the height 10 +
    // 2 + 4 = 16.
    EXPECT_EQ(call_on(rect, "grow_individual", {1.0, 2.0, 3.0, 4.0}), Variant(Rect2(-1, -2, 14, 16)));
}

TEST_F(VariantCallMathTest, PlaneHasPointWithTheDefaultEpsilon) {
    // The plane is y = 1, so x and z do not matter. A point off by about 0.000001 is within the
    // default tolerance of 0.00001; one off by 0.1 needs the explicit 0.2.
    const Plane plane(Vector3(0, 1, 0), 1);
    EXPECT_TRUE((bool)call_on(plane, "has_point", {Vector3(5, 1.000001f, 5)}));
    EXPECT_FALSE((bool)call_on(plane, "has_point", {Vector3(0, 1.1f, 0)}));
    EXPECT_TRUE((bool)call_on(plane, "has_point", {Vector3(0, 1.1f, 0), 0.2}));
}

TEST_F(VariantCallMathTest, PlaneIntersectionsGiveNilWhenThereIsNone) {
    // The plane is y = 2. From y = 5 the downward ray meets it, the upward one points away and the
    // sideways one runs parallel. Callers have to test for Nil before reading the result as a
    // point.
    const Plane plane(0, 1, 0, 2);
    expect_vector3(call_on(plane, "intersects_ray", {Vector3(0, 5, 0), Vector3(0, -1, 0)}), 0, 2, 0);
    EXPECT_EQ(call_on(plane, "intersects_ray", {Vector3(0, 5, 0), Vector3(0, 1, 0)}).get_type(), Variant::NIL);
    EXPECT_EQ(call_on(plane, "intersects_ray", {Vector3(0, 5, 0), Vector3(1, 0, 0)}).get_type(), Variant::NIL);
    expect_vector3(call_on(plane, "intersects_segment", {Vector3(1, 0, 1), Vector3(1, 4, 1)}), 1, 2, 1);
    // The whole segment lies above the plane, from y = 3 to y = 4; its extension would hit but
    // does not count.
    EXPECT_EQ(call_on(plane, "intersects_segment", {Vector3(1, 3, 1), Vector3(1, 4, 1)}).get_type(), Variant::NIL);
    expect_vector3(call_on(plane, "intersect_3", {Plane(1, 0, 0, 1), Plane(0, 0, 1, 3)}), 1, 2, 3);
    // Two of the three planes coincide, so they share a line and no single point.
    EXPECT_EQ(call_on(plane, "intersect_3", {plane, Plane(0, 0, 1, 3)}).get_type(), Variant::NIL);
}

TEST_F(VariantCallMathTest, AabbEndpointsAndTheBadIndex) {
    const ::AABB box(Vector3(1, 2, 3), Vector3(4, 5, 6));
    // The bits of the index choose the far side on each axis: 4 for x, 2 for y and 1 for z. Index
    // 5 is 4 + 1 and gives (1 + 4, 2, 3 + 6) = (5, 2, 9).
    expect_vector3(call_on(box, "get_endpoint", {0}), 1, 2, 3);
    expect_vector3(call_on(box, "get_endpoint", {1}), 1, 2, 9);
    expect_vector3(call_on(box, "get_endpoint", {5}), 5, 2, 9);
    expect_vector3(call_on(box, "get_endpoint", {7}), 5, 7, 9);

    // These are the nearest values outside the valid range of 0 to 7. The zero vector that comes
    // back could also be a real corner, so only the report marks the failure. A counter made in
    // each pass keeps the two counts apart.
    for (int bad : {8, -1}) {
        ReportCounter reports;
        expect_vector3(call_on(box, "get_endpoint", {bad}), 0, 0, 0);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().function, "get_endpoint");
        EXPECT_EQ(reports.last().error, "Method failed. Returning: Vector3()");
    }

    EXPECT_EQ(call_on(box, "grow", {1.0}), Variant(::AABB(Vector3(0, 1, 2), Vector3(6, 7, 8))));
}

// -- Quat ------------------------------------------------------------------------------------------

TEST_F(VariantCallMathTest, QuatSettersChangeSelfAndReturnNothing) {
    // Held as a Variant because the setters write into the Variant passed to call(). The Quat read
    // from it later is a separate copy and has to be read again after each change.
    Variant q = Quat(0.5f, 0.5f, 0.5f, 0.5f);
    // The axis length is divided out.
    EXPECT_EQ(call(q, "set_axis_angle", {Vector3(0, 0, 2), Math_PI}).get_type(), Variant::NIL);
    // A turn by PI about z is stored with the half angle: z = sin(PI / 2) = 1 and w = cos(PI / 2)
    // = 0. Had the axis length of 2 remained, z would be 2.
    Quat value = q;
    EXPECT_NEAR(value.x, 0, 1e-6);
    EXPECT_NEAR(value.z, 1, 1e-6);
    EXPECT_NEAR(value.w, 0, 1e-6);

    // A zero axis has no direction to normalise. The result is all zeros, which is not the
    // identity and does not describe a rotation.
    call(q, "set_axis_angle", {Vector3(0, 0, 0), 1.0});
    EXPECT_EQ(q, Variant(Quat(0, 0, 0, 0)));

    call(q, "set_euler", {Vector3(0, 0, 0)});
    EXPECT_EQ(q, Variant(Quat(0, 0, 0, 1)));
    call(q, "set_euler", {Vector3(0, Math_PI, 0)});
    value = q;
    EXPECT_NEAR(value.y, 1, 1e-6);
    EXPECT_NEAR(value.w, 0, 1e-6);
    // Not a vector: the identity.
    call(q, "set_euler", {42});
    EXPECT_EQ(q, Variant(Quat(0, 0, 0, 1)));
}

TEST_F(VariantCallMathTest, QuatSlerpniKeepsSelfWhenNearlyEqual) {
    const Quat q(0, 0, 0, 1);
    // The dot product of the two is 0.9999995, close enough to 1 that no interpolation takes
    // place. Self comes back untouched, so an exact comparison is possible.
    EXPECT_EQ(call_on(q, "slerpni", {Quat(0, 0, 0.001f, 0.9999995f), 0.5}), Variant(q));
    // A quarter turn about z stores its half angle, PI / 4. Halfway from the identity to it
    // therefore stores PI / 8.
    const Quat turned(0, 0, std::sin((float)Math_PI / 4), std::cos((float)Math_PI / 4));
    const Quat half = call_on(q, "slerpni", {turned, 0.5});
    EXPECT_NEAR(half.z, std::sin(Math_PI / 8), 1e-5);
    EXPECT_NEAR(half.w, std::cos(Math_PI / 8), 1e-5);
}

// -- Color -----------------------------------------------------------------------------------------

TEST_F(VariantCallMathTest, ColorLightenDarkenAndHsv) {
    const Color c(0.2f, 0.4f, 0.6f, 0.5f);
    // Lightening moves each colour channel half of the way to 1, so 0.2 becomes 0.2 + 0.8 * 0.5 =
    // 0.6. Darkening halves it to 0.1. Alpha stays 0.5 in both.
    EXPECT_TRUE(((Color)call_on(c, "lightened", {0.5})).is_equal_approx(Color(0.6f, 0.7f, 0.8f, 0.5f)));
    EXPECT_TRUE(((Color)call_on(c, "darkened", {0.5})).is_equal_approx(Color(0.1f, 0.2f, 0.3f, 0.5f)));

    // Self is not read; no saturation gives grey.
    EXPECT_EQ(call_on(c, "from_hsv", {0.0, 0.0, 0.3, 0.8}), Variant(Color(0.3f, 0.3f, 0.3f, 0.8f)));
    // Three arguments: alpha 1.
    const Color red = call_on(c, "from_hsv", {0.0, 1.0, 1.0});
    EXPECT_TRUE(red.is_equal_approx(Color(1, 0, 0, 1)));
}

TEST_F(VariantCallMathTest, ColorPackingsAndText) {
    // The bytes are alpha, red, green and blue from the most significant: 0xFFFF8000, with 0.5 *
    // 255 = 127.5 rounded up to 128. Reading the result as 64 bits keeps it positive.
    EXPECT_EQ((int64_t)call_on(Color(1, 0.5f, 0, 1), "to_argb32"), 4294934528LL);
    // Four 16-bit channels at their maximum set all 64 bits, which a signed integer reads as -1.
    EXPECT_EQ((int64_t)call_on(Color(1, 1, 1, 1), "to_rgba64"), -1);
    // Alpha leads the text, so the first ff is alpha and the second is red. Passing false leaves
    // out that leading pair.
    EXPECT_EQ(call_on(Color(1, 0, 0, 1), "to_html"), Variant(String("ffff0000")));
    EXPECT_EQ(call_on(Color(1, 0, 0, 1), "to_html", {false}), Variant(String("ff0000")));
    // Both alphas 0: the blend is transparent black.
    EXPECT_EQ(call_on(Color(1, 1, 1, 0), "blend", {Color(1, 0, 0, 0)}), Variant(Color(0, 0, 0, 0)));
}

TEST_F(VariantCallMathTest, IntegerReadsAsRgbaColor) {
    // Bytes 255, 128, 0, 255 from the most significant.
    const Color c = Variant((int64_t)0xFF8000FFLL);
    EXPECT_EQ(c, Color(1, 128 / 255.0f, 0, 1));
    // An int element argument of a colour method reads the same way.
    EXPECT_TRUE((bool)call_on(Color(1, 0, 0, 1), "is_equal_approx", {(int64_t)0xFF0000FFLL}));
    // So does each element of an int array converted to a colour array.
    PoolIntArray packed;
    // 0xFF0000FF does not fit a positive int, so the element is stored as a negative number with
    // the same bits. The conversion has to take the channels from those 32 bits, unaffected by the
    // sign.
    packed.push_back((int)0xFF0000FFu);
    const PoolColorArray colors = Variant(packed);
    ASSERT_EQ(colors.size(), 1);
    EXPECT_EQ(colors[0], Color(1, 0, 0, 1));
}

// -- Transforms ------------------------------------------------------------------------------------

TEST_F(VariantCallMathTest, TransformsRotateAboutTheCoordinateOrigin) {
    // This origin and the 3D one below lie one unit along x, and a quarter turn about the
    // coordinate origin carries them onto y. Turning only the axes would leave them in place.
    const Transform2D t2(0, Vector2(1, 0));
    const Transform2D r2 = call_on(t2, "rotated", {Math_PI / 2});
    EXPECT_NEAR(r2.elements[2].x, 0, 1e-6);
    EXPECT_NEAR(r2.elements[2].y, 1, 1e-6);

    const Transform t3(Basis(), Vector3(1, 0, 0));
    const Transform r3 = call_on(t3, "rotated", {Vector3(0, 0, 1), Math_PI / 2});
    EXPECT_NEAR(r3.origin.x, 0, 1e-6);
    EXPECT_NEAR(r3.origin.y, 1, 1e-6);
}

TEST_F(VariantCallMathTest, BasisSlerpInterpolatesRowLengths) {
    const Basis scaled = Basis().scaled(Vector3(2, 2, 2));
    // The rows of self have length 2 and those of the target length 1, with the same orientation,
    // so halfway gives 1.5. Interpolating the rotation alone would lose the scale.
    const Basis half = call_on(scaled, "slerp", {Basis(), 0.5});
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(half.elements[i].length(), 1.5, 1e-5);
    }
    // The epsilon argument has no effect.
    EXPECT_EQ(call_on(Basis(), "is_equal_approx", {scaled, 10.0}), Variant(false));
}

TEST_F(VariantCallMathTest, XformChoosesByTheArgumentType) {
    // This transform has no rotation or scale, so mapping a point adds (1, 2, 3) and the inverse
    // subtracts it. A box moves its position and keeps its size.
    const Transform t(Basis(), Vector3(1, 2, 3));
    expect_vector3(call_on(t, "xform", {Vector3(1, 1, 1)}), 2, 3, 4);
    expect_vector3(call_on(t, "xform_inv", {Vector3(2, 3, 4)}), 1, 1, 1);
    EXPECT_EQ(call_on(t, "xform", {::AABB(Vector3(), Vector3(1, 1, 1))}),
              Variant(::AABB(Vector3(1, 2, 3), Vector3(1, 1, 1))));
    // A plane moves with the origin: y = 0 becomes y = 2.
    EXPECT_EQ(call_on(t, "xform", {Plane(0, 1, 0, 0)}), Variant(Plane(0, 1, 0, 2)));
    EXPECT_EQ(call_on(t, "xform_inv", {Plane(0, 1, 0, 2)}), Variant(Plane(0, 1, 0, 0)));
    PoolVector3Array points;
    points.push_back(Vector3(0, 0, 0));
    points.push_back(Vector3(1, 0, 0));
    const PoolVector3Array moved = call_on(t, "xform", {points});
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[1], Vector3(2, 2, 3));
    EXPECT_EQ(points[1], Vector3(1, 0, 0)); // the argument is left alone

    const Transform2D t2(0, Vector2(1, 2));
    expect_vector2(call_on(t2, "xform", {Vector2(1, 1)}), 2, 3);
    EXPECT_EQ(call_on(t2, "xform", {Rect2(0, 0, 1, 1)}), Variant(Rect2(1, 2, 1, 1)));
    PoolVector2Array flat;
    flat.push_back(Vector2(1, 2));
    flat.push_back(Vector2(3, 5));
    const PoolVector2Array back = call_on(t2, "xform_inv", {flat});
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], Vector2(0, 0));
    EXPECT_EQ(back[1], Vector2(2, 3));
    // An empty array still counts as a mappable value: the result is an empty array of the same
    // type, not the Nil that marks an unsupported argument.
    const Variant none = call_on(t2, "xform", {PoolVector2Array()});
    EXPECT_EQ(none.get_type(), Variant::POOL_VECTOR2_ARRAY);
    EXPECT_EQ(PoolVector2Array(none).size(), 0);

    // Values these transforms do not map give Nil, without a report.
    ReportCounter reports;
    // The Vector2 is included because methods such as dot would widen it to a Vector3; xform goes
    // by the exact type and refuses it.
    for (const Variant &other : {Variant(1), Variant(String("a")), Variant(Vector2(1, 1))}) {
        EXPECT_EQ(call_on(t, "xform", {other}).get_type(), Variant::NIL);
    }
    EXPECT_EQ(call_on(t2, "xform", {Vector3(1, 1, 1)}).get_type(), Variant::NIL);
    // The basis transforms take only a Vector2, although other methods read a Vector3 as one.
    EXPECT_EQ(call_on(t2, "basis_xform", {Vector3(1, 2, 3)}).get_type(), Variant::NIL);
    // The basis methods leave the origin out, so (1, 2) comes back as it was; xform would have
    // given (2, 4).
    expect_vector2(call_on(t2, "basis_xform", {Vector2(1, 2)}), 1, 2);
    EXPECT_EQ(reports.count(), 0);
}

// -- Constructors ----------------------------------------------------------------------------------

TEST_F(VariantCallMathTest, ComponentConstructors) {
    Variant::CallError error;
    // The first two elements are the turned axes. At PI / 2 the x axis becomes (cos, sin) = (0, 1)
    // and the y axis begins with -sin = -1. The third element is the origin, passed through
    // exactly.
    const Transform2D t = construct(Variant::TRANSFORM2D, {Math_PI / 2, Vector2(1, 2)}, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_NEAR(t.elements[0].x, 0, 1e-6);
    EXPECT_NEAR(t.elements[0].y, 1, 1e-6);
    EXPECT_NEAR(t.elements[1].x, -1, 1e-6);
    EXPECT_EQ(t.elements[2], Vector2(1, 2));

    // Not normalized.
    EXPECT_EQ(construct(Variant::PLANE, {0, 2, 0, 4}, error), Variant(Plane(0, 2, 0, 4)));
    EXPECT_EQ(construct(Variant::PLANE, {Vector3(0, 2, 0), 4}, error), Variant(Plane(0, 2, 0, 4)));
    EXPECT_EQ(construct(Variant::QUAT, {Vector3(0, 0, 0), 1}, error), Variant(Quat(0, 0, 0, 0)));
    // Axis lengths 2 and 1 have to give the same quaternion, because the length is divided out
    // before the half-angle sine is applied.
    EXPECT_EQ(construct(Variant::QUAT, {Vector3(0, 2, 0), 1.0}, error),
              construct(Variant::QUAT, {Vector3(0, 1, 0), 1.0}, error));
    EXPECT_EQ(construct(Variant::COLOR, {0.5, 0.25, 1}, error), Variant(Color(0.5f, 0.25f, 1, 1)));
    EXPECT_EQ(construct(Variant::RECT2, {1, 2, 3, 4}, error), Variant(Rect2(1, 2, 3, 4)));
    EXPECT_EQ(construct(Variant::VECTOR3, {1, 2, 3}, error), Variant(Vector3(1, 2, 3)));

    // Columns, not rows.
    const Basis b = construct(Variant::BASIS, {Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9)}, error);
    // get_axis(0) reads the first column. If the arguments had been stored as rows, it would give
    // (1, 4, 7).
    EXPECT_EQ(b.get_axis(0), Vector3(1, 2, 3));
    const Basis turn = construct(Variant::BASIS, {Vector3(0, 0, 1), Math_PI / 2}, error);
    EXPECT_TRUE(turn.xform(Vector3(1, 0, 0)).is_equal_approx(Vector3(0, 1, 0)));
    const Transform tr = construct(Variant::TRANSFORM, {Basis(), Vector3(1, 2, 3)}, error);
    EXPECT_EQ(tr.origin, Vector3(1, 2, 3));
    // error holds the outcome of the latest call only, so this line vouches for the Transform
    // constructor and not for the ones before it.
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
}

TEST_F(VariantCallMathTest, ConstructorSelectionByCountAndDeclaredTypes) {
    Variant::CallError error;
    // Numeric text is accepted for a component even with p_strict on, so "1" becomes 1.
    EXPECT_EQ(construct(Variant::VECTOR2, {String("1"), 2}, error), Variant(Vector2(1, 2)));
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);

    EXPECT_EQ(construct(Variant::COLOR, {1.0, 0.5}, error).get_type(), Variant::NIL);
    // No Color constructor takes two numbers, so selection fails as a whole and the error concerns
    // the method, not a particular argument.
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);

    construct(Variant::PLANE, {1, 2, Array(), 4}, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT);
    // Argument positions count from 0, so the Array in third place is number 2, and expected names
    // the type wanted there.
    EXPECT_EQ(error.argument, 2);
    EXPECT_EQ(error.expected, Variant::REAL);

    // One Vector3 cannot convert to a Quat, so the Euler constructor runs.
    const Quat q = construct(Variant::QUAT, {Vector3(0, Math_PI, 0)}, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    EXPECT_NEAR(q.y, 1, 1e-6);

    // Three points: the plane through them.
    const Plane p = construct(Variant::PLANE, {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1)}, error);
    // The three points share y = 1, but the order in which they are given decides which way the
    // normal faces. The normal and d are therefore compared without their signs.
    EXPECT_TRUE(p.normal.abs().is_equal_approx(Vector3(0, 1, 0)));
    EXPECT_NEAR(std::fabs(p.d), 1, 1e-6);
}

// -- Edge cases of the method rows, one table ---------------------------------------------------------

TEST_F(VariantCallMathTest, EdgeCasesOfTheMethodRows) {
    struct Case {
        Variant self;
        const char *method;
        std::vector<Variant> args;
        // Colour rows, traced: to_rgba32 does not clamp, so red 2 becomes 510, or 0x1FE, and keeps
        // the low byte 0xFE, while to_html clamps to ff. contrasted adds 0.5 to each colour
        // channel and wraps at 1, so 0.75 becomes 0.25 and 0.5 becomes 0.
        Variant expected;
    };
    // For has_point, a Rect2 includes its near edges but not its far ones: (0, 0) is inside and
    // (2, 1) is not. Rectangles that merely touch intersect only when the second argument is true.
    const Rect2 square(0, 0, 2, 2);
    const Rect2 beside(2, 0, 2, 2); // shares the edge x = 2
    // Boxes follow other rules than Rect2: the far corner counts as inside, and a box does not
    // enclose itself. Touching boxes do not intersect, yet intersection still returns the shared
    // face as a box of height 0.
    const ::AABB unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const ::AABB on_top(Vector3(0, 1, 0), Vector3(1, 1, 1)); // shares the face y = 1
    // Ties matter in the axis rows: min_axis answers the last of equal smallest components, so (1,
    // 1, 2) gives 1, while max_axis answers the first of equal largest ones. sign gives 1 for a
    // zero component. Snapping 7 to steps of 2 rounds 3.5 up to 4 steps, or 8, and a step of 0
    // leaves the component alone. Text given where a Vector3 is wanted reads as zero, but where a
    // Quat is wanted it reads with w = 1.
    const Case cases[] = {
        {Vector2(0, 0), "normalized", {}, Vector2(0, 0)},
        {Vector3(0, 0, 0), "normalized", {}, Vector3(0, 0, 0)},
        {Vector2(3, 4), "is_normalized", {}, false},
        {Vector2(0, -2), "sign", {}, Vector2(1, -1)},
        {Vector3(1, 1, 1), "min_axis", {}, 2},
        {Vector3(1, 1, 1), "max_axis", {}, 0},
        {Vector3(2, 2, 1), "min_axis", {}, 2},
        {Vector3(1, 1, 2), "min_axis", {}, 1},
        {Vector2(-7, 7), "posmodv", {Vector2(3, 3)}, Vector2(2, 1)},
        {Vector2(7, 3), "snapped", {Vector2(2, 0)}, Vector2(8, 3)},
        {square, "has_point", {Vector2(2, 1)}, false},
        {square, "has_point", {Vector2(0, 0)}, true},
        {square, "intersects", {beside}, false},
        {square, "intersects", {beside, true}, true},
        {square, "clip", {beside}, Rect2()},
        {square, "encloses", {square}, true},
        {Vector3(1, 2, 3), "dot", {"text"}, 0.0},
        {Plane(0, 0, 0, 5), "normalized", {}, Plane()},
        {Plane(0, 1, 0, 2), "project", {Vector3(3, 7, 1)}, Vector3(3, 2, 1)},
        {Plane(0, 1, 0, 2), "distance_to", {Vector3(3, 7, 1)}, 5.0},
        {Quat(0, 0, 0, 1), "angle_to", {Quat(0, 0, 0, -1)}, 0.0},
        {Quat(0, 0, 0, 1), "dot", {Basis()}, 1.0},
        {Quat(0, 0, 0, 1), "dot", {"text"}, 1.0},
        {Color(2, 0, 0, 1), "to_rgba32", {}, (int64_t)0xFE0000FF},
        {Color(2, 0, 0, 1), "to_html", {false}, "ff0000"},
        {Color(0.75f, 0.25f, 0.5f, 1), "contrasted", {}, Color(0.25f, 0.75f, 0, 1)},
        {unit, "has_point", {Vector3(1, 1, 1)}, true},
        {unit, "intersects", {on_top}, false},
        {unit, "intersection", {on_top}, ::AABB(Vector3(0, 1, 0), Vector3(1, 0, 1))},
        {unit, "encloses", {unit}, false},
        {unit, "get_support", {Vector3(1, 1, 1)}, Vector3(0, 0, 0)},
        {::AABB(Vector3(), Vector3(2, 2, 1)), "get_longest_axis_index", {}, 0},
        {::AABB(Vector3(), Vector3(1, 1, 2)), "get_shortest_axis_index", {}, 0},
        {unit, "intersects_plane", {Plane(0, 1, 0, 0)}, true},
        {unit, "intersects_plane", {Plane(0, 1, 0, 1)}, false},
        {Transform2D(), "basis_xform", {Vector3(1, 2, 3)}, Variant()},
        {Basis(), "is_equal_approx", {Basis(), 0.5}, true},
    };
    for (const Case &c : cases) {
        Variant self = c.self;
        // The pointers are built here because call_on() takes an initializer_list, which cannot be
        // made from a vector at run time.
        std::vector<const Variant *> pointers;
        for (const Variant &arg : c.args) {
            pointers.push_back(&arg);
        }
        Variant::CallError error;
        const Variant got = self.call(StringName(c.method), pointers.data(), (int)pointers.size(), error);
        // Failures in this loop share one source line, so the type and method names are what
        // identify the row.
        const std::string where =
            std::string(Variant::get_type_name(c.self.get_type()).utf8().get_data()) + "." + c.method;
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << where;
        EXPECT_EQ(got, c.expected) << where << " gave " << String(got).utf8().get_data();
    }

    // A squared length within the tolerance counts as normalised; the signed angle follows the axis.
    EXPECT_TRUE((bool)call_on(Vector2(std::sqrt(1.0005f), 0), "is_normalized"));
    // The turn from x to y is a quarter turn about +z. Measured about -z it changes sign.
    EXPECT_NEAR((double)call_on(Vector3(1, 0, 0), "signed_angle_to", {Vector3(0, 1, 0), Vector3(0, 0, -1)}),
                -Math_PI / 2, 1e-6);
    // Just the component with modulus 0 becomes NaN; the other still gives 2. NaN does not compare
    // equal even to itself, so this case stands outside the table.
    const Vector2 nan_part = call_on(Vector2(-7, 7), "posmodv", {Vector2(3, 0)});
    EXPECT_FLOAT_EQ(nan_part.x, 2);
    EXPECT_TRUE(std::isnan(nan_part.y));
}

} // namespace
