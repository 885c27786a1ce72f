// Built-in methods and component constructors of the math types and Color.
//
// Sections: argument reading; Vector2; Rect2; Vector3; Plane; Quat; Color; AABB; Transform2D; Basis;
// Transform; constructors; registration.
//
// Thunks read self by its own type (the registry picked the method by that type) and every argument
// through the Variant conversion to its declared type, so an argument of another type reads as that
// conversion gives it (often zero). They check nothing themselves: only a bad AABB corner index
// (reported by AABB::get_endpoint) and the deprecated Vector2.clamped print anything. Only the two
// Quat setters change self.

#include "core/variant/variant_call.h"

#include <atomic>

#include "core/error/error_macros.h"
#include "core/math/math_funcs.h"

namespace {

// Besides naming real arguments, a bare Arg() is the filler for unused argument slots in the rows
// below: its empty name ends the list.
typedef DeclaredArgument Arg;
// V:: reaches the type tags of Variant. A tag can be spelled like a class: V::AABB is the tag and
// ::AABB the box class, and both appear side by side below.
typedef Variant V;

// -- Argument reading ------------------------------------------------------------------------------

// Explicit operator calls: a cast such as (Quat)v would also see the explicit Quat(Vector3)
// constructor and be ambiguous.
template <class T> _FORCE_INLINE_ T as(const Variant &p_value) {
    // The result is returned by value, so a method called on it works on a temporary and cannot
    // alter the Variant it was read from. A thunk that has to change self must assign the new
    // value back.
    return p_value.operator T();
}
// The index is not checked against the number of arguments passed. What keeps the read in bounds
// is the registration row: it has to declare at least as many arguments as the thunk reads.
template <class T> _FORCE_INLINE_ T arg(const Variant **p_args, int p_index) {
    return as<T>(*p_args[p_index]);
}

// REAL and INT pick up p_args by name, so they work just where a parameter of that name is in
// scope. Being function-like macros, they expand only before an opening parenthesis, which leaves
// the tags V::REAL and V::INT in the rows untouched.
#define REAL(m_index) arg<real_t>(p_args, m_index)
#define INT(m_index) arg<int>(p_args, m_index)

// The type is part of the name because the thunks share one namespace and one signature; two
// called just "length" would be the same function defined twice. THUNK(Vector2, length) gives
// _call_Vector2_length and THUNK(Quat, length) gives _call_Quat_length.
#define THUNK(m_type, m_method) _call_##m_type##_##m_method
// The parameter list has to match BuiltinMethodThunk, since the registration passes these
// functions as plain pointers. r_ret is Nil on entry, so a thunk that returns without assigning it
// gives Nil.
#define DEFINE_THUNK(m_type, m_method)                                                                                 \
    void THUNK(m_type, m_method)(Variant & r_ret, Variant & p_self, const Variant **p_args)

// The common shapes: the method of the held value with 0 to 4 converted arguments, result stored.
#define CALL_0(m_type, m_method)                                                                                       \
    DEFINE_THUNK(m_type, m_method) {                                                                                   \
        (void)p_args;                                                                                                  \
        r_ret = as<m_type>(p_self).m_method();                                                                         \
    }
// The method runs on the temporary returned by as, and its return value is what reaches r_ret.
// This shape therefore suits methods that return a new value; the two Quat setters, which must
// change self, are written out by hand instead.
#define CALL_1(m_type, m_method, m_arg1)                                                                               \
    DEFINE_THUNK(m_type, m_method) {                                                                                   \
        r_ret = as<m_type>(p_self).m_method(arg<m_arg1>(p_args, 0));                                                   \
    }
// Both parameters are passed explicitly, so a default in the C++ declaration of the method plays
// no part; a default that callers may rely on has to stand in the registration row. For Rect2
// intersects, the false for include_borders comes from varray(false) in its row.
#define CALL_2(m_type, m_method, m_arg1, m_arg2)                                                                       \
    DEFINE_THUNK(m_type, m_method) {                                                                                   \
        r_ret = as<m_type>(p_self).m_method(arg<m_arg1>(p_args, 0), arg<m_arg2>(p_args, 1));                           \
    }
// CALL_4(Vector2, cubic_interpolate, Vector2, Vector2, Vector2, real_t) reads p_args[0] to
// p_args[2] as vectors and p_args[3] as the weight. The order must agree with the row, which lists
// b, pre_a, post_b and weight; the compiler does not compare the two.
#define CALL_4(m_type, m_method, m_arg1, m_arg2, m_arg3, m_arg4)                                                       \
    DEFINE_THUNK(m_type, m_method) {                                                                                   \
        r_ret = as<m_type>(p_self).m_method(arg<m_arg1>(p_args, 0), arg<m_arg2>(p_args, 1), arg<m_arg3>(p_args, 2),    \
                                            arg<m_arg4>(p_args, 3));                                                   \
    }

// -- Vector2 ---------------------------------------------------------------------------------------

CALL_0(Vector2, angle)
CALL_1(Vector2, angle_to, Vector2)
CALL_1(Vector2, angle_to_point, Vector2)
CALL_1(Vector2, direction_to, Vector2)
CALL_1(Vector2, distance_to, Vector2)
CALL_1(Vector2, distance_squared_to, Vector2)
CALL_0(Vector2, length)
CALL_0(Vector2, length_squared)
CALL_0(Vector2, normalized)
CALL_0(Vector2, is_normalized)
CALL_1(Vector2, is_equal_approx, Vector2)
CALL_1(Vector2, posmod, real_t)
CALL_1(Vector2, posmodv, Vector2)
CALL_1(Vector2, project, Vector2)
CALL_2(Vector2, linear_interpolate, Vector2, real_t)
CALL_2(Vector2, slerp, Vector2, real_t)
CALL_4(Vector2, cubic_interpolate, Vector2, Vector2, Vector2, real_t)
CALL_2(Vector2, move_toward, Vector2, real_t)
CALL_1(Vector2, rotated, real_t)
CALL_0(Vector2, tangent)
CALL_0(Vector2, floor)
CALL_0(Vector2, ceil)
CALL_0(Vector2, round)
CALL_1(Vector2, snapped, Vector2)
CALL_0(Vector2, aspect)
CALL_1(Vector2, dot, Vector2)
CALL_1(Vector2, slide, Vector2)
CALL_1(Vector2, bounce, Vector2)
CALL_1(Vector2, reflect, Vector2)
CALL_1(Vector2, cross, Vector2)
CALL_0(Vector2, abs)
CALL_1(Vector2, limit_length, real_t)
CALL_0(Vector2, sign)

// Set once the deprecation warning has been printed; the computation itself is never refused.
std::atomic<bool> clamped_warned{false};

// Written out because it forwards to a method of another name: the row for clamped and the row for
// limit_length end in the same computation, and this one adds the warning.
DEFINE_THUNK(Vector2, clamped) {
    // Relaxed ordering is enough for the flag, as no other data is published through it; it
    // decides nothing but whether the warning is printed.
    if (!clamped_warned.load(std::memory_order_relaxed)) {
        // The function name is given as the text "clamped", so the report names the method that
        // was called and not the thunk. ERR_HANDLER_WARNING makes it a warning, and execution goes
        // on to the result below.
        _err_print_error(
            "clamped", __FILE__, __LINE__, "This method has been deprecated and will be removed in the future.",
            "'Vector2.clamped()' is deprecated because it has been renamed to 'limit_length'.", ERR_HANDLER_WARNING);
        // From here on later calls skip the report and pay for one atomic load. The flag is not
        // reset in this code, so it holds for the rest of the process.
        clamped_warned.store(true, std::memory_order_relaxed);
    }
    // Outside the flag test, so the first call and later ones return the same value for the same
    // input.
    r_ret = as<Vector2>(p_self).limit_length(REAL(0));
}

// -- Rect2 -----------------------------------------------------------------------------------------

CALL_0(Rect2, get_area)
CALL_0(Rect2, get_center)
CALL_0(Rect2, has_no_area)
CALL_1(Rect2, has_point, Vector2)
CALL_1(Rect2, is_equal_approx, Rect2)
CALL_2(Rect2, intersects, Rect2, bool)
CALL_1(Rect2, encloses, Rect2)
CALL_1(Rect2, clip, Rect2)
CALL_1(Rect2, merge, Rect2)
CALL_1(Rect2, expand, Vector2)
CALL_1(Rect2, grow, real_t)
CALL_4(Rect2, grow_individual, real_t, real_t, real_t, real_t)
CALL_0(Rect2, abs)

DEFINE_THUNK(Rect2, grow_margin) {
    // A typed copy of self: the cases below compute from it, and p_self itself is left alone.
    const Rect2 self = p_self;
    // The amount is argument 1 and the margin argument 0, the order in which the row declares
    // them. It is converted once here, ahead of the switch, even if the margin then matches no
    // case.
    const real_t by = REAL(1);
    // Margins 0 to 3 are left, top, right and bottom; any other value leaves the rectangle as it is.
    switch (INT(0)) {
    // Each case hands the amount to one side and 0 to the other three. Margin 2 with amount 5
    // becomes grow_individual(0, 0, 5, 0), so just the right side is given a change.
    case 0:
        r_ret = self.grow_individual(by, 0, 0, 0);
        return;
    case 1:
        r_ret = self.grow_individual(0, by, 0, 0);
        return;
    case 2:
        r_ret = self.grow_individual(0, 0, by, 0);
        return;
    case 3:
        r_ret = self.grow_individual(0, 0, 0, by);
        return;
    // An unknown margin, such as 4 or -1, is neither reported nor turned into Nil. The caller gets
    // a Rect2 either way, as the row promises.
    default:
        r_ret = self;
    }
}

// -- Vector3 ---------------------------------------------------------------------------------------

CALL_0(Vector3, min_axis)
CALL_0(Vector3, max_axis)
CALL_1(Vector3, angle_to, Vector3)
CALL_2(Vector3, signed_angle_to, Vector3, Vector3)
CALL_1(Vector3, direction_to, Vector3)
CALL_1(Vector3, distance_to, Vector3)
CALL_1(Vector3, distance_squared_to, Vector3)
CALL_0(Vector3, length)
CALL_0(Vector3, length_squared)
CALL_0(Vector3, normalized)
CALL_0(Vector3, is_normalized)
CALL_1(Vector3, is_equal_approx, Vector3)
CALL_0(Vector3, inverse)
CALL_1(Vector3, snapped, Vector3)
CALL_2(Vector3, rotated, Vector3, real_t)
CALL_2(Vector3, linear_interpolate, Vector3, real_t)
CALL_2(Vector3, slerp, Vector3, real_t)
CALL_4(Vector3, cubic_interpolate, Vector3, Vector3, Vector3, real_t)
CALL_2(Vector3, move_toward, Vector3, real_t)
CALL_1(Vector3, dot, Vector3)
CALL_1(Vector3, cross, Vector3)
CALL_1(Vector3, outer, Vector3)
CALL_0(Vector3, to_diagonal_matrix)
CALL_0(Vector3, abs)
CALL_0(Vector3, floor)
CALL_0(Vector3, ceil)
CALL_0(Vector3, round)
CALL_1(Vector3, posmod, real_t)
CALL_1(Vector3, posmodv, Vector3)
CALL_1(Vector3, project, Vector3)
CALL_1(Vector3, slide, Vector3)
CALL_1(Vector3, bounce, Vector3)
CALL_1(Vector3, reflect, Vector3)
CALL_1(Vector3, limit_length, real_t)
CALL_0(Vector3, sign)

// -- Plane -----------------------------------------------------------------------------------------

CALL_0(Plane, normalized)
CALL_0(Plane, center)
CALL_0(Plane, get_any_point)
CALL_1(Plane, is_equal_approx, Plane)
CALL_1(Plane, is_point_over, Vector3)
CALL_1(Plane, distance_to, Vector3)
CALL_2(Plane, has_point, Vector3, real_t)
CALL_1(Plane, project, Vector3)

// The three queries give the point, or Nil when there is none.
DEFINE_THUNK(Plane, intersect_3) {
    // The query writes its point through a Vector3 pointer, which a Variant cannot offer, so the
    // point goes through this local. It is used only if the query returns true, which keeps a hit
    // at the zero vector distinct from a miss.
    Vector3 result;
    // Arguments 0 and 1 are the two other planes. On false the assignment is skipped and r_ret
    // keeps the Nil it came in with.
    if (as<Plane>(p_self).intersect_3(arg<Plane>(p_args, 0), arg<Plane>(p_args, 1), &result)) {
        r_ret = result;
    }
}

// The second argument is the direction of the ray, not a second point on it; the row names the
// pair from and dir.
DEFINE_THUNK(Plane, intersects_ray) {
    Vector3 result;
    // The bool result does not reach the caller directly. It shows up as a Vector3 or Nil, so a
    // caller has to test for Nil before using the value as a point.
    if (as<Plane>(p_self).intersects_ray(arg<Vector3>(p_args, 0), arg<Vector3>(p_args, 1), &result)) {
        r_ret = result;
    }
}

// Here the two vectors are the end points, named begin and end in the row, in contrast to
// intersects_ray. The result follows the same rule: a point, or Nil.
DEFINE_THUNK(Plane, intersects_segment) {
    Vector3 result;
    if (as<Plane>(p_self).intersects_segment(arg<Vector3>(p_args, 0), arg<Vector3>(p_args, 1), &result)) {
        r_ret = result;
    }
}

// -- Quat ------------------------------------------------------------------------------------------

CALL_0(Quat, length)
CALL_0(Quat, length_squared)
CALL_0(Quat, normalized)
CALL_0(Quat, is_normalized)
CALL_1(Quat, is_equal_approx, Quat)
CALL_0(Quat, inverse)
CALL_1(Quat, angle_to, Quat)
CALL_1(Quat, dot, Quat)
CALL_1(Quat, xform, Vector3)
CALL_2(Quat, slerp, Quat, real_t)
CALL_2(Quat, slerpni, Quat, real_t)
CALL_4(Quat, cubic_slerp, Quat, Quat, Quat, real_t)
CALL_0(Quat, get_euler)

DEFINE_THUNK(Quat, set_euler) {
    (void)r_ret;
    // Copy initialization does not consider explicit constructors, so this form takes the
    // conversion of Variant to Quat. Quat self(p_self) would bring the explicit Quat(Vector3)
    // constructor back into play, the ambiguity described at the top.
    Quat self = p_self;
    self.set_euler(arg<Vector3>(p_args, 0));
    // self is a copy, so this assignment is what makes the change visible to the caller; without
    // it the method would have no effect. r_ret stays Nil, in line with the registration as a
    // procedure.
    p_self = self;
}

DEFINE_THUNK(Quat, set_axis_angle) {
    (void)r_ret;
    // The same read, change and store back sequence as in set_euler.
    Quat self = p_self;
    // The axis need not be of unit length (its length is divided out); a zero axis gives (0, 0, 0, 0).
    self.set_axis_angle(arg<Vector3>(p_args, 0), REAL(1));
    // Stores the changed copy back. The old value of self is replaced whole, including when a zero
    // axis has produced (0, 0, 0, 0).
    p_self = self;
}

// -- Color -----------------------------------------------------------------------------------------

CALL_0(Color, to_argb32)
CALL_0(Color, to_abgr32)
CALL_0(Color, to_rgba32)
CALL_0(Color, to_argb64)
CALL_0(Color, to_abgr64)
CALL_0(Color, to_rgba64)
CALL_0(Color, gray)
CALL_0(Color, get_luminance)
CALL_0(Color, inverted)
CALL_0(Color, contrasted)
CALL_2(Color, linear_interpolate, Color, real_t)
CALL_1(Color, blend, Color)
CALL_1(Color, lightened, real_t)
CALL_1(Color, darkened, real_t)
CALL_1(Color, to_html, bool)
CALL_1(Color, is_equal_approx, Color)

// Self is not read: the colour comes from the arguments alone.
DEFINE_THUNK(Color, from_hsv) {
    (void)p_self;
    // The arguments are read in the order hue, saturation, value, alpha.
    const real_t h = REAL(0);
    const real_t s = REAL(1);
    const real_t v = REAL(2);
    // Read without a check for its presence: when a caller gives three arguments, the fourth comes
    // from the default 1.0 in the row for from_hsv.
    const real_t alpha = REAL(3);
    // With no saturation the colour is a grey and the hue has no influence, so set_hsv is not
    // needed. For example h 0.3, s 0, v 0.5 and alpha 1 give Color(0.5, 0.5, 0.5, 1), and any
    // other h would give the same.
    if (s == 0) {
        r_ret = Color(v, v, v, alpha);
        return;
    }
    // Starts from a default Color, not from self, which is why calling from_hsv on different
    // colours with the same arguments gives the same result.
    Color c;
    c.set_hsv(h, s, v);
    // Assigned after set_hsv, so the caller's alpha is what ends up in the result whatever that
    // call leaves in the field.
    c.a = alpha;
    r_ret = c;
}

// -- AABB ------------------------------------------------------------------------------------------

CALL_0(AABB, abs)
CALL_0(AABB, get_area)
CALL_0(AABB, get_center)
CALL_0(AABB, has_no_area)
CALL_0(AABB, has_no_surface)
CALL_1(AABB, has_point, Vector3)
CALL_1(AABB, is_equal_approx, AABB)
CALL_1(AABB, intersects, AABB)
CALL_1(AABB, encloses, AABB)
CALL_1(AABB, intersects_plane, Plane)
CALL_1(AABB, intersection, AABB)
CALL_1(AABB, merge, AABB)
CALL_1(AABB, expand, Vector3)
CALL_1(AABB, grow, real_t)
CALL_1(AABB, get_support, Vector3)
CALL_0(AABB, get_longest_axis)
CALL_0(AABB, get_longest_axis_index)
CALL_0(AABB, get_longest_axis_size)
CALL_0(AABB, get_shortest_axis)
CALL_0(AABB, get_shortest_axis_index)
CALL_0(AABB, get_shortest_axis_size)
// An index outside 0 to 7 is reported by AABB::get_endpoint, which then gives the zero vector.
CALL_1(AABB, get_endpoint, int)

DEFINE_THUNK(AABB, intersects_segment) {
    // Gives the plain bool answer, as the BOOL in its row says. The Plane method of the same name
    // differs: it gives the point itself or Nil.
    r_ret = as<::AABB>(p_self).intersects_segment(arg<Vector3>(p_args, 0), arg<Vector3>(p_args, 1));
}

// -- Transform2D -----------------------------------------------------------------------------------

CALL_0(Transform2D, inverse)
CALL_0(Transform2D, affine_inverse)
CALL_0(Transform2D, get_rotation)
CALL_0(Transform2D, get_origin)
CALL_0(Transform2D, get_scale)
CALL_0(Transform2D, orthonormalized)
// Rotates the whole transform about the coordinate origin, its origin included.
CALL_1(Transform2D, rotated, real_t)
CALL_1(Transform2D, scaled, Vector2)
CALL_1(Transform2D, translated, Vector2)
CALL_2(Transform2D, interpolate_with, Transform2D, real_t)
CALL_1(Transform2D, is_equal_approx, Transform2D)

// Unlike the other methods, the basis transforms take nothing but a Vector2 (not even a Vector3).
DEFINE_THUNK(Transform2D, basis_xform) {
    // The type is tested on the raw argument, before any conversion, because arg<Vector2> would
    // turn other types into some vector. On a mismatch r_ret stays Nil although the row declares a
    // VECTOR2 result, and nothing is printed.
    if (p_args[0]->get_type() == V::VECTOR2) {
        r_ret = as<Transform2D>(p_self).basis_xform(arg<Vector2>(p_args, 0));
    }
}

DEFINE_THUNK(Transform2D, basis_xform_inv) {
    // The same test as in basis_xform, so the two directions accept and refuse the same arguments.
    if (p_args[0]->get_type() == V::VECTOR2) {
        r_ret = as<Transform2D>(p_self).basis_xform_inv(arg<Vector2>(p_args, 0));
    }
}

// Each point of p_points through p_xform (its inverse with INVERSE), into r_ret; r_ret stays as it
// was when the mapped array cannot be made.
template <bool INVERSE, class X, class T>
void xform_points(Variant &r_ret, const X &p_xform, const PoolVector<T> &p_points) {
    // Taken once from the source array and used both for the size of the result and for the loop
    // bound, so r[i] and w[i] stay within their arrays.
    const int count = p_points.size();
    // The results go into a separate array and p_points is only read, so the caller's array keeps
    // its contents.
    PoolVector<T> mapped;
    if (mapped.resize(count) != OK) {
        return; // reported by the resize
    }
    // An empty input skips the element access but still reaches the assignment below, so it gives
    // an empty array and not Nil. Nil is what the caller sees when the resize fails.
    if (count > 0) {
        // Read and Write hold access to the elements for as long as they live. This block ends
        // both before mapped is assigned to r_ret, so the array is not handed over while it is
        // still open for writing.
        typename PoolVector<T>::Read r = p_points.read();
        typename PoolVector<T>::Write w = mapped.write();
        for (int i = 0; i < count; i++) {
            // Both branches are compiled for either value of INVERSE, so a type used as X needs
            // xform and xform_inv for T alike. Which one runs is fixed by the template argument
            // and does not vary from element to element.
            w[i] = INVERSE ? p_xform.xform_inv(r[i]) : p_xform.xform(r[i]);
        }
    }
    r_ret = mapped;
}

// Points, rectangles and point arrays; any other value gives Nil.
template <bool INVERSE> void transform2d_xform(Variant &r_ret, const Transform2D &p_xform, const Variant &p_value) {
    // Dispatches on the actual type of the value because the row declares the argument as Nil and
    // the thunk passes it unconverted. The result has the type of the input: a point gives a
    // point, an array gives an array.
    switch (p_value.get_type()) {
    // The braces give v a scope of its own. Without them the later case labels would jump past its
    // initialization, which C++ rejects.
    case V::VECTOR2: {
        const Vector2 v = p_value;
        r_ret = INVERSE ? p_xform.xform_inv(v) : p_xform.xform(v);
    } break;
    case V::RECT2: {
        const Rect2 r = p_value;
        r_ret = INVERSE ? p_xform.xform_inv(r) : p_xform.xform(r);
    } break;
    // No braces are needed here as no local is declared. xform_points deduces T as Vector2 from
    // the PoolVector2Array and fills r_ret itself.
    case V::POOL_VECTOR2_ARRAY:
        xform_points<INVERSE>(r_ret, p_xform, PoolVector2Array(p_value));
        break;
    // Leaves r_ret at Nil without a report. A new supported type needs its own case above, and the
    // matching xform overloads in both directions.
    default:
        break;
    }
}

// The argument goes on as a Variant, not through arg<T>, since its type is what selects the
// branch. Converting it first would lose that information.
DEFINE_THUNK(Transform2D, xform) {
    transform2d_xform<false>(r_ret, as<Transform2D>(p_self), *p_args[0]);
}

// The same dispatch with INVERSE set, so xform and xform_inv accept the same kinds of value.
DEFINE_THUNK(Transform2D, xform_inv) {
    transform2d_xform<true>(r_ret, as<Transform2D>(p_self), *p_args[0]);
}

// -- Basis -----------------------------------------------------------------------------------------

CALL_0(Basis, inverse)
CALL_0(Basis, transposed)
CALL_0(Basis, orthonormalized)
CALL_0(Basis, determinant)
CALL_2(Basis, rotated, Vector3, real_t)
CALL_1(Basis, scaled, Vector3)
CALL_0(Basis, get_scale)
CALL_0(Basis, get_euler)
CALL_1(Basis, tdotx, Vector3)
CALL_1(Basis, tdoty, Vector3)
CALL_1(Basis, tdotz, Vector3)
CALL_1(Basis, xform, Vector3)
CALL_1(Basis, xform_inv, Vector3)
CALL_0(Basis, get_orthogonal_index)
CALL_2(Basis, slerp, Basis, real_t)
CALL_0(Basis, get_rotation_quat)

// The epsilon argument is declared but has no effect: the basis test has a fixed tolerance.
DEFINE_THUNK(Basis, is_equal_approx) {
    // Just argument 0 is read. The row still declares epsilon, with a default, so calls that pass
    // it and calls that leave it out are both accepted and give the same answer.
    r_ret = as<Basis>(p_self).is_equal_approx(arg<Basis>(p_args, 0));
}

// -- Transform -------------------------------------------------------------------------------------

CALL_0(Transform, inverse)
CALL_0(Transform, affine_inverse)
CALL_0(Transform, orthonormalized)
// Rotates the whole transform about the coordinate origin, its origin included.
CALL_2(Transform, rotated, Vector3, real_t)
CALL_1(Transform, scaled, Vector3)
CALL_1(Transform, translated, Vector3)
CALL_2(Transform, looking_at, Vector3, Vector3)
CALL_2(Transform, interpolate_with, Transform, real_t)
CALL_1(Transform, is_equal_approx, Transform)

// Points, planes, boxes and point arrays; any other value gives Nil.
template <bool INVERSE> void transform_xform(Variant &r_ret, const Transform &p_xform, const Variant &p_value) {
    // The counterpart of transform2d_xform for three dimensions, with the same rule that the
    // result has the type of the input. A Vector2 has no case here and gives Nil; it is not
    // widened to a Vector3.
    switch (p_value.get_type()) {
    case V::VECTOR3: {
        const Vector3 v = p_value;
        r_ret = INVERSE ? p_xform.xform_inv(v) : p_xform.xform(v);
    } break;
    case V::PLANE: {
        const Plane p = p_value;
        r_ret = INVERSE ? p_xform.xform_inv(p) : p_xform.xform(p);
    } break;
    // The label uses the tag V::AABB, while the local below is of the global class ::AABB.
    case V::AABB: {
        const ::AABB box = p_value;
        r_ret = INVERSE ? p_xform.xform_inv(box) : p_xform.xform(box);
    } break;
    // Shares xform_points with the 2D version; here T is deduced as Vector3 and X as Transform. An
    // empty array gives an empty array, and a failed resize leaves Nil.
    case V::POOL_VECTOR3_ARRAY:
        xform_points<INVERSE>(r_ret, p_xform, PoolVector3Array(p_value));
        break;
    default:
        break;
    }
}

// Hands over the raw argument for the reason given by the 2D thunk: the type picks the branch.
DEFINE_THUNK(Transform, xform) {
    transform_xform<false>(r_ret, as<Transform>(p_self), *p_args[0]);
}

DEFINE_THUNK(Transform, xform_inv) {
    transform_xform<true>(r_ret, as<Transform>(p_self), *p_args[0]);
}

// -- Constructors ----------------------------------------------------------------------------------

#define DEFINE_CONSTRUCTOR(m_name) void m_name(Variant &r_ret, const Variant **p_args)

// Constructors differ from the method thunks in having no self. They read a fixed number of
// arguments by index, and that number has to equal the count of named arguments in their row at
// the end of the file.
DEFINE_CONSTRUCTOR(_construct_Vector2) {
    r_ret = Vector2(REAL(0), REAL(1));
}

// The two-argument form. It can stand beside the four-number form because the argument counts
// differ.
DEFINE_CONSTRUCTOR(_construct_Rect2_position_size) {
    r_ret = Rect2(arg<Vector2>(p_args, 0), arg<Vector2>(p_args, 1));
}

DEFINE_CONSTRUCTOR(_construct_Rect2) {
    r_ret = Rect2(REAL(0), REAL(1), REAL(2), REAL(3));
}

// The two arguments differ in type: a number for the rotation at index 0, then a Vector2 for the
// position. Swapping them in the row alone would make each be read through the wrong conversion.
DEFINE_CONSTRUCTOR(_construct_Transform2D_rotation) {
    r_ret = Transform2D(REAL(0), arg<Vector2>(p_args, 1));
}

// Two axis vectors and then the origin, as the row names them. The axes are passed on as given; no
// normalizing is done here.
DEFINE_CONSTRUCTOR(_construct_Transform2D_axes) {
    r_ret = Transform2D(arg<Vector2>(p_args, 0), arg<Vector2>(p_args, 1), arg<Vector2>(p_args, 2));
}

DEFINE_CONSTRUCTOR(_construct_Vector3) {
    r_ret = Vector3(REAL(0), REAL(1), REAL(2));
}

// The normal is kept as given, not normalized.
DEFINE_CONSTRUCTOR(_construct_Plane) {
    r_ret = Plane(REAL(0), REAL(1), REAL(2), REAL(3));
}

// Three arguments are points, four are numbers and two are a normal with a distance. The argument
// count alone tells the three Plane constructors apart.
DEFINE_CONSTRUCTOR(_construct_Plane_points) {
    r_ret = Plane(arg<Vector3>(p_args, 0), arg<Vector3>(p_args, 1), arg<Vector3>(p_args, 2));
}

// The normal arrives as one vector and the distance as a number. As in the four-number form,
// nothing is normalized in this function.
DEFINE_CONSTRUCTOR(_construct_Plane_normal) {
    r_ret = Plane(arg<Vector3>(p_args, 0), REAL(1));
}

// Takes the four components as they are. No unit length is enforced here, so a caller who wants a
// rotation has to supply suitable numbers or call normalized afterwards.
DEFINE_CONSTRUCTOR(_construct_Quat) {
    r_ret = Quat(REAL(0), REAL(1), REAL(2), REAL(3));
}

// A zero axis gives (0, 0, 0, 0), which is not a rotation; any other axis is divided by its length.
DEFINE_CONSTRUCTOR(_construct_Quat_axis_angle) {
    r_ret = Quat(arg<Vector3>(p_args, 0), REAL(1));
}

// Naming the type with a Vector3 argument selects the explicit Quat(Vector3) constructor. That
// same constructor is the reason the argument reading avoids casts from Variant to Quat.
DEFINE_CONSTRUCTOR(_construct_Quat_euler) {
    r_ret = Quat(arg<Vector3>(p_args, 0));
}

DEFINE_CONSTRUCTOR(_construct_Color) {
    r_ret = Color(REAL(0), REAL(1), REAL(2), REAL(3));
}

// Fixes alpha at 1.0, so Color(r, g, b) equals the four-number form with 1 as its last argument.
// Constructor rows take no list of defaults, hence a function of its own.
DEFINE_CONSTRUCTOR(_construct_Color_rgb) {
    r_ret = Color(REAL(0), REAL(1), REAL(2), 1.0f);
}

DEFINE_CONSTRUCTOR(_construct_AABB) {
    r_ret = ::AABB(arg<Vector3>(p_args, 0), arg<Vector3>(p_args, 1));
}

// Basis is filled axis by axis through set_axis, with argument i going to axis i. All three are
// set, so the default value that basis starts with does not remain in the result.
DEFINE_CONSTRUCTOR(_construct_Basis_axes) {
    Basis basis;
    basis.set_axis(0, arg<Vector3>(p_args, 0));
    basis.set_axis(1, arg<Vector3>(p_args, 1));
    basis.set_axis(2, arg<Vector3>(p_args, 2));
    r_ret = basis;
}

// Axis first, angle second, the same order as in the Quat constructor of this shape.
DEFINE_CONSTRUCTOR(_construct_Basis_axis_angle) {
    r_ret = Basis(arg<Vector3>(p_args, 0), REAL(1));
}

// Three axis vectors followed by the origin: the arguments of the Basis form above with a position
// added as the fourth.
DEFINE_CONSTRUCTOR(_construct_Transform_axes) {
    r_ret =
        Transform(arg<Vector3>(p_args, 0), arg<Vector3>(p_args, 1), arg<Vector3>(p_args, 2), arg<Vector3>(p_args, 3));
}

// The basis arrives as one value, so two arguments are enough; the count keeps this form apart
// from the one with four vectors.
DEFINE_CONSTRUCTOR(_construct_Transform_basis) {
    r_ret = Transform(arg<Basis>(p_args, 0), arg<Vector3>(p_args, 1));
}

// -- Registration helpers --------------------------------------------------------------------------

// A method with a result (return type Nil: a result of any type).
void method(V::Type p_type, V::Type p_return, const char *p_name, BuiltinMethodThunk p_func, const Arg &p_arg1 = Arg(),
            const Arg &p_arg2 = Arg(), const Arg &p_arg3 = Arg(), const Arg &p_arg4 = Arg(),
            const Vector<Variant> &p_defaults = Vector<Variant>()) {
    // The second true is the has-return flag. It is what lets a Nil return type mean "any type"
    // here, while the same Nil in procedure means no result. The defaults come last in the
    // parameter list, so a row that has them must first fill its four argument slots.
    add_builtin_method(true, p_type, p_return, true, StringName(p_name), p_func, p_defaults, p_arg1, p_arg2, p_arg3,
                       p_arg4);
}

// A method without a result.
void procedure(V::Type p_type, const char *p_name, BuiltinMethodThunk p_func, const Arg &p_arg1 = Arg(),
               const Arg &p_arg2 = Arg()) {
    // The has-return flag is false and the list of defaults empty, so callers have to pass the
    // declared arguments themselves. The two thunks registered this way leave r_ret alone.
    add_builtin_method(true, p_type, V::NIL, false, StringName(p_name), p_func, Vector<Variant>(), p_arg1, p_arg2);
}

// M(VECTOR2, Vector2, REAL, angle_to, v2("to")) becomes method(V::VECTOR2, V::REAL, "angle_to",
// _call_Vector2_angle_to, v2("to")). One name yields both the registered text and the thunk, so
// the two cannot drift apart. The ## before __VA_ARGS__ drops the comma when a row has no
// arguments.
#define M(m_vtype, m_ctype, m_return, m_name, ...)                                                                     \
    method(V::m_vtype, V::m_return, #m_name, THUNK(m_ctype, m_name), ##__VA_ARGS__)

// This helper and the three after it pair an argument name with its type tag. The name must not be
// empty, because an empty one would end the argument list at that place.
Arg real(const char *p_name) {
    return Arg(StringName(p_name), V::REAL);
}
Arg v2(const char *p_name) {
    return Arg(StringName(p_name), V::VECTOR2);
}
Arg v3(const char *p_name) {
    return Arg(StringName(p_name), V::VECTOR3);
}
Arg typed(const char *p_name, V::Type p_type) {
    return Arg(StringName(p_name), p_type);
}

// The compiler does not compare a row with its thunk: the return tag, the argument types and their
// number are plain data. Change a CALL line above and its row together. A row that declares too
// few arguments would let the thunk read past the pointers that a caller is bound to supply.
void register_vector2() {
    M(VECTOR2, Vector2, REAL, angle);
    M(VECTOR2, Vector2, REAL, angle_to, v2("to"));
    M(VECTOR2, Vector2, REAL, angle_to_point, v2("to"));
    M(VECTOR2, Vector2, VECTOR2, direction_to, v2("b"));
    M(VECTOR2, Vector2, REAL, distance_to, v2("to"));
    M(VECTOR2, Vector2, REAL, distance_squared_to, v2("to"));
    M(VECTOR2, Vector2, REAL, length);
    M(VECTOR2, Vector2, REAL, length_squared);
    M(VECTOR2, Vector2, VECTOR2, normalized);
    M(VECTOR2, Vector2, BOOL, is_normalized);
    M(VECTOR2, Vector2, BOOL, is_equal_approx, v2("v"));
    M(VECTOR2, Vector2, VECTOR2, posmod, real("mod"));
    M(VECTOR2, Vector2, VECTOR2, posmodv, v2("modv"));
    M(VECTOR2, Vector2, VECTOR2, project, v2("b"));
    M(VECTOR2, Vector2, VECTOR2, linear_interpolate, v2("to"), real("weight"));
    M(VECTOR2, Vector2, VECTOR2, slerp, v2("to"), real("weight"));
    M(VECTOR2, Vector2, VECTOR2, cubic_interpolate, v2("b"), v2("pre_a"), v2("post_b"), real("weight"));
    M(VECTOR2, Vector2, VECTOR2, move_toward, v2("to"), real("delta"));
    M(VECTOR2, Vector2, VECTOR2, rotated, real("angle"));
    M(VECTOR2, Vector2, VECTOR2, tangent);
    M(VECTOR2, Vector2, VECTOR2, floor);
    M(VECTOR2, Vector2, VECTOR2, ceil);
    M(VECTOR2, Vector2, VECTOR2, round);
    M(VECTOR2, Vector2, VECTOR2, snapped, v2("by"));
    M(VECTOR2, Vector2, REAL, aspect);
    M(VECTOR2, Vector2, REAL, dot, v2("with"));
    M(VECTOR2, Vector2, VECTOR2, slide, v2("n"));
    M(VECTOR2, Vector2, VECTOR2, bounce, v2("n"));
    M(VECTOR2, Vector2, VECTOR2, reflect, v2("n"));
    M(VECTOR2, Vector2, REAL, cross, v2("with"));
    M(VECTOR2, Vector2, VECTOR2, abs);
    // Has no default, unlike limit_length in the next row, so the length must be given here even
    // though both end in the same computation.
    M(VECTOR2, Vector2, VECTOR2, clamped, real("length"));
    // The three empty Arg() values fill slots two to four so that varray(1.0) lands in the
    // p_defaults parameter. The first of them also ends the argument list, which leaves length as
    // the single argument, optional with the value 1.0.
    M(VECTOR2, Vector2, VECTOR2, limit_length, real("length"), Arg(), Arg(), Arg(), varray(1.0));
    M(VECTOR2, Vector2, VECTOR2, sign);
}

void register_rect2() {
    M(RECT2, Rect2, REAL, get_area);
    M(RECT2, Rect2, VECTOR2, get_center);
    M(RECT2, Rect2, BOOL, has_no_area);
    M(RECT2, Rect2, BOOL, has_point, v2("point"));
    M(RECT2, Rect2, BOOL, is_equal_approx, typed("rect", V::RECT2));
    // Two declared arguments and one default: the false belongs to include_borders, the last one,
    // and b stays required. Two fillers complete the four slots.
    M(RECT2, Rect2, BOOL, intersects, typed("b", V::RECT2), typed("include_borders", V::BOOL), Arg(), Arg(),
      varray(false));
    M(RECT2, Rect2, BOOL, encloses, typed("b", V::RECT2));
    M(RECT2, Rect2, RECT2, clip, typed("b", V::RECT2));
    M(RECT2, Rect2, RECT2, merge, typed("b", V::RECT2));
    M(RECT2, Rect2, RECT2, expand, v2("to"));
    M(RECT2, Rect2, RECT2, grow, real("by"));
    // The margin is declared INT to match the INT(0) read in the thunk, and the amount follows as
    // a number.
    M(RECT2, Rect2, RECT2, grow_margin, typed("margin", V::INT), real("by"));
    M(RECT2, Rect2, RECT2, grow_individual, real("left"), real("top"), real("right"), real("bottom"));
    M(RECT2, Rect2, RECT2, abs);
}

void register_vector3() {
    // The result is the index of an axis, not a vector, hence INT; the same holds for max_axis.
    M(VECTOR3, Vector3, INT, min_axis);
    M(VECTOR3, Vector3, INT, max_axis);
    M(VECTOR3, Vector3, REAL, angle_to, v3("to"));
    M(VECTOR3, Vector3, REAL, signed_angle_to, v3("to"), v3("axis"));
    M(VECTOR3, Vector3, VECTOR3, direction_to, v3("b"));
    M(VECTOR3, Vector3, REAL, distance_to, v3("b"));
    M(VECTOR3, Vector3, REAL, distance_squared_to, v3("b"));
    M(VECTOR3, Vector3, REAL, length);
    M(VECTOR3, Vector3, REAL, length_squared);
    M(VECTOR3, Vector3, VECTOR3, normalized);
    M(VECTOR3, Vector3, BOOL, is_normalized);
    M(VECTOR3, Vector3, BOOL, is_equal_approx, v3("v"));
    M(VECTOR3, Vector3, VECTOR3, inverse);
    M(VECTOR3, Vector3, VECTOR3, snapped, v3("by"));
    M(VECTOR3, Vector3, VECTOR3, rotated, v3("axis"), real("angle"));
    M(VECTOR3, Vector3, VECTOR3, linear_interpolate, v3("to"), real("weight"));
    M(VECTOR3, Vector3, VECTOR3, slerp, v3("to"), real("weight"));
    M(VECTOR3, Vector3, VECTOR3, cubic_interpolate, v3("b"), v3("pre_a"), v3("post_b"), real("weight"));
    M(VECTOR3, Vector3, VECTOR3, move_toward, v3("to"), real("delta"));
    M(VECTOR3, Vector3, REAL, dot, v3("b"));
    M(VECTOR3, Vector3, VECTOR3, cross, v3("b"));
    // This row and the next are the two of Vector3 that return a BASIS.
    M(VECTOR3, Vector3, BASIS, outer, v3("b"));
    M(VECTOR3, Vector3, BASIS, to_diagonal_matrix);
    M(VECTOR3, Vector3, VECTOR3, abs);
    M(VECTOR3, Vector3, VECTOR3, floor);
    M(VECTOR3, Vector3, VECTOR3, ceil);
    M(VECTOR3, Vector3, VECTOR3, round);
    M(VECTOR3, Vector3, VECTOR3, posmod, real("mod"));
    M(VECTOR3, Vector3, VECTOR3, posmodv, v3("modv"));
    M(VECTOR3, Vector3, VECTOR3, project, v3("b"));
    M(VECTOR3, Vector3, VECTOR3, slide, v3("n"));
    M(VECTOR3, Vector3, VECTOR3, bounce, v3("n"));
    M(VECTOR3, Vector3, VECTOR3, reflect, v3("n"));
    // The same filling of slots as in the Vector2 row, with the same default length of 1.0.
    M(VECTOR3, Vector3, VECTOR3, limit_length, real("length"), Arg(), Arg(), Arg(), varray(1.0));
    M(VECTOR3, Vector3, VECTOR3, sign);
}

void register_plane() {
    M(PLANE, Plane, PLANE, normalized);
    M(PLANE, Plane, VECTOR3, center);
    M(PLANE, Plane, VECTOR3, get_any_point);
    M(PLANE, Plane, BOOL, is_equal_approx, typed("plane", V::PLANE));
    M(PLANE, Plane, BOOL, is_point_over, v3("point"));
    M(PLANE, Plane, REAL, distance_to, v3("point"));
    // The default 0.00001 is for epsilon, the tolerance of the test; the point is required. Unlike
    // the epsilon of the Basis row, this one is passed on to the method.
    M(PLANE, Plane, BOOL, has_point, v3("point"), real("epsilon"), Arg(), Arg(), varray(0.00001));
    M(PLANE, Plane, VECTOR3, project, v3("point"));
    // The VECTOR3 declared in this row and the two below covers the case of a hit; each of the
    // three can also give Nil, so the declared type is not a guarantee.
    M(PLANE, Plane, VECTOR3, intersect_3, typed("b", V::PLANE), typed("c", V::PLANE));
    M(PLANE, Plane, VECTOR3, intersects_ray, v3("from"), v3("dir"));
    M(PLANE, Plane, VECTOR3, intersects_segment, v3("begin"), v3("end"));
}

void register_quat() {
    M(QUAT, Quat, REAL, length);
    M(QUAT, Quat, REAL, length_squared);
    M(QUAT, Quat, QUAT, normalized);
    M(QUAT, Quat, BOOL, is_normalized);
    M(QUAT, Quat, BOOL, is_equal_approx, typed("quat", V::QUAT));
    M(QUAT, Quat, QUAT, inverse);
    M(QUAT, Quat, REAL, angle_to, typed("to", V::QUAT));
    M(QUAT, Quat, REAL, dot, typed("b", V::QUAT));
    M(QUAT, Quat, VECTOR3, xform, v3("v"));
    M(QUAT, Quat, QUAT, slerp, typed("to", V::QUAT), real("weight"));
    M(QUAT, Quat, QUAT, slerpni, typed("to", V::QUAT), real("weight"));
    M(QUAT, Quat, QUAT, cubic_slerp, typed("b", V::QUAT), typed("pre_a", V::QUAT), typed("post_b", V::QUAT),
      real("weight"));
    M(QUAT, Quat, VECTOR3, get_euler);
    // M always goes through method, which declares a result, so the two setters are registered by
    // calling procedure directly. Name and thunk are therefore written separately here and must be
    // kept in agreement by hand.
    procedure(V::QUAT, "set_euler", THUNK(Quat, set_euler), v3("euler"));
    procedure(V::QUAT, "set_axis_angle", THUNK(Quat, set_axis_angle), v3("axis"), real("angle"));
}

void register_color() {
    M(COLOR, Color, INT, to_argb32);
    M(COLOR, Color, INT, to_abgr32);
    M(COLOR, Color, INT, to_rgba32);
    M(COLOR, Color, INT, to_argb64);
    M(COLOR, Color, INT, to_abgr64);
    M(COLOR, Color, INT, to_rgba64);
    M(COLOR, Color, REAL, gray);
    M(COLOR, Color, REAL, get_luminance);
    M(COLOR, Color, COLOR, inverted);
    M(COLOR, Color, COLOR, contrasted);
    M(COLOR, Color, COLOR, linear_interpolate, typed("to", V::COLOR), real("weight"));
    M(COLOR, Color, COLOR, blend, typed("over", V::COLOR));
    M(COLOR, Color, COLOR, lightened, real("amount"));
    M(COLOR, Color, COLOR, darkened, real("amount"));
    // One argument, three fillers, then the default: to_html() without arguments behaves like
    // to_html(true).
    M(COLOR, Color, STRING, to_html, typed("with_alpha", V::BOOL), Arg(), Arg(), Arg(), varray(true));
    // All four slots hold real arguments, so the default follows without fillers. It belongs to
    // the last one: from_hsv(h, s, v) runs with a set to 1.0, while h, s and v are required.
    M(COLOR, Color, COLOR, from_hsv, real("h"), real("s"), real("v"), real("a"), varray(1.0));
    M(COLOR, Color, BOOL, is_equal_approx, typed("color", V::COLOR));
}

void register_aabb() {
    // One description shared by the four rows whose single argument is another box called "with".
    const Arg with = typed("with", V::AABB);
    // The three AABB words have different roles: the tag of the type that owns the method, the
    // class name inside the thunk's name, and the tag of the result.
    M(AABB, AABB, AABB, abs);
    M(AABB, AABB, REAL, get_area);
    M(AABB, AABB, VECTOR3, get_center);
    M(AABB, AABB, BOOL, has_no_area);
    M(AABB, AABB, BOOL, has_no_surface);
    M(AABB, AABB, BOOL, has_point, v3("point"));
    M(AABB, AABB, BOOL, is_equal_approx, typed("aabb", V::AABB));
    M(AABB, AABB, BOOL, intersects, with);
    M(AABB, AABB, BOOL, encloses, with);
    M(AABB, AABB, BOOL, intersects_plane, typed("plane", V::PLANE));
    M(AABB, AABB, BOOL, intersects_segment, v3("from"), v3("to"));
    M(AABB, AABB, AABB, intersection, with);
    M(AABB, AABB, AABB, merge, with);
    M(AABB, AABB, AABB, expand, v3("to_point"));
    M(AABB, AABB, AABB, grow, real("by"));
    M(AABB, AABB, VECTOR3, get_support, v3("dir"));
    M(AABB, AABB, VECTOR3, get_longest_axis);
    M(AABB, AABB, INT, get_longest_axis_index);
    M(AABB, AABB, REAL, get_longest_axis_size);
    M(AABB, AABB, VECTOR3, get_shortest_axis);
    M(AABB, AABB, INT, get_shortest_axis_index);
    M(AABB, AABB, REAL, get_shortest_axis_size);
    // The row fixes the type of idx but not its range; a bad index is found only when
    // AABB::get_endpoint runs.
    M(AABB, AABB, VECTOR3, get_endpoint, typed("idx", V::INT));
}

void register_transform2d() {
    // Shared by interpolate_with and is_equal_approx, the two rows that take a second transform.
    const Arg transform = typed("transform", V::TRANSFORM2D);
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, inverse);
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, affine_inverse);
    M(TRANSFORM2D, Transform2D, REAL, get_rotation);
    M(TRANSFORM2D, Transform2D, VECTOR2, get_origin);
    M(TRANSFORM2D, Transform2D, VECTOR2, get_scale);
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, orthonormalized);
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, rotated, real("angle"));
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, scaled, v2("scale"));
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, translated, v2("offset"));
    // An argument of type Nil is still an argument, because the list ends at an empty name and not
    // at a Nil type. The return tag is Nil as well, since the result may be a point, a rectangle,
    // an array or nothing.
    M(TRANSFORM2D, Transform2D, NIL, xform, typed("v", V::NIL));
    M(TRANSFORM2D, Transform2D, NIL, xform_inv, typed("v", V::NIL));
    // Declared as a Vector2, and the thunk tests for exactly that type, so this row and the next
    // are stricter than the others that take a v2.
    M(TRANSFORM2D, Transform2D, VECTOR2, basis_xform, v2("v"));
    M(TRANSFORM2D, Transform2D, VECTOR2, basis_xform_inv, v2("v"));
    M(TRANSFORM2D, Transform2D, TRANSFORM2D, interpolate_with, transform, real("weight"));
    M(TRANSFORM2D, Transform2D, BOOL, is_equal_approx, transform);
}

void register_basis() {
    M(BASIS, Basis, BASIS, inverse);
    M(BASIS, Basis, BASIS, transposed);
    M(BASIS, Basis, BASIS, orthonormalized);
    M(BASIS, Basis, REAL, determinant);
    M(BASIS, Basis, BASIS, rotated, v3("axis"), real("angle"));
    M(BASIS, Basis, BASIS, scaled, v3("scale"));
    M(BASIS, Basis, VECTOR3, get_scale);
    M(BASIS, Basis, VECTOR3, get_euler);
    M(BASIS, Basis, REAL, tdotx, v3("with"));
    M(BASIS, Basis, REAL, tdoty, v3("with"));
    M(BASIS, Basis, REAL, tdotz, v3("with"));
    M(BASIS, Basis, VECTOR3, xform, v3("v"));
    M(BASIS, Basis, VECTOR3, xform_inv, v3("v"));
    M(BASIS, Basis, INT, get_orthogonal_index);
    M(BASIS, Basis, BASIS, slerp, typed("to", V::BASIS), real("weight"));
    // The default keeps epsilon optional. The value has no influence on the result, as the thunk
    // does not read it.
    M(BASIS, Basis, BOOL, is_equal_approx, typed("b", V::BASIS), real("epsilon"), Arg(), Arg(), varray(0.00001));
    M(BASIS, Basis, QUAT, get_rotation_quat);
}

void register_transform() {
    // The same sharing as in register_transform2d, with the 3D tag.
    const Arg transform = typed("transform", V::TRANSFORM);
    M(TRANSFORM, Transform, TRANSFORM, inverse);
    M(TRANSFORM, Transform, TRANSFORM, affine_inverse);
    M(TRANSFORM, Transform, TRANSFORM, orthonormalized);
    M(TRANSFORM, Transform, TRANSFORM, rotated, v3("axis"), real("angle"));
    M(TRANSFORM, Transform, TRANSFORM, scaled, v3("scale"));
    M(TRANSFORM, Transform, TRANSFORM, translated, v3("offset"));
    M(TRANSFORM, Transform, TRANSFORM, looking_at, v3("target"), v3("up"));
    M(TRANSFORM, Transform, TRANSFORM, interpolate_with, transform, real("weight"));
    M(TRANSFORM, Transform, BOOL, is_equal_approx, transform);
    // Nil on both sides as in the 2D rows; here the result may be a point, a plane, a box, an
    // array or nothing.
    M(TRANSFORM, Transform, NIL, xform, typed("v", V::NIL));
    M(TRANSFORM, Transform, NIL, xform_inv, typed("v", V::NIL));
}

#undef M

} // namespace

// -- Registration ----------------------------------------------------------------------------------

void register_builtin_math_methods() {
    // The register functions are local to this file, so a type's methods reach the registry only
    // through its call in this list. Adding a type takes its thunks, its register function and a
    // line here.
    register_vector2();
    register_rect2();
    register_vector3();
    register_plane();
    register_quat();
    register_color();
    register_aabb();
    register_transform2d();
    register_basis();
    register_transform();
}

// Construction tries only the first constructor with the given argument count, so the order here
// decides which one a count selects.
void register_builtin_math_constructors() {
    // The names and types describe the arguments that the thunk reads by index, so their order has
    // to match the thunk's.
    add_builtin_constructor(_construct_Vector2, V::VECTOR2, "x", V::REAL, "y", V::REAL);

    // Rect2 is chosen by count: two arguments give position and size, four give the separate
    // numbers. Within each type of this list the counts differ, so no constructor hides another. A
    // second one with a count already in use would not be selected by construction.
    add_builtin_constructor(_construct_Rect2_position_size, V::RECT2, "position", V::VECTOR2, "size", V::VECTOR2);
    add_builtin_constructor(_construct_Rect2, V::RECT2, "x", V::REAL, "y", V::REAL, "width", V::REAL, "height",
                            V::REAL);

    // Two arguments select rotation and position, three select the axes with the origin.
    add_builtin_constructor(_construct_Transform2D_rotation, V::TRANSFORM2D, "rotation", V::REAL, "position",
                            V::VECTOR2);
    add_builtin_constructor(_construct_Transform2D_axes, V::TRANSFORM2D, "x_axis", V::VECTOR2, "y_axis", V::VECTOR2,
                            "origin", V::VECTOR2);

    add_builtin_constructor(_construct_Vector3, V::VECTOR3, "x", V::REAL, "y", V::REAL, "z", V::REAL);

    // Counts four, three and two, in that order. Three arguments are therefore taken as points and
    // are not read as a normal given by three numbers.
    add_builtin_constructor(_construct_Plane, V::PLANE, "a", V::REAL, "b", V::REAL, "c", V::REAL, "d", V::REAL);
    add_builtin_constructor(_construct_Plane_points, V::PLANE, "v1", V::VECTOR3, "v2", V::VECTOR3, "v3", V::VECTOR3);
    add_builtin_constructor(_construct_Plane_normal, V::PLANE, "normal", V::VECTOR3, "d", V::REAL);

    // Counts four, two and one. A single argument means Euler angles.
    add_builtin_constructor(_construct_Quat, V::QUAT, "x", V::REAL, "y", V::REAL, "z", V::REAL, "w", V::REAL);
    add_builtin_constructor(_construct_Quat_axis_angle, V::QUAT, "axis", V::VECTOR3, "angle", V::REAL);
    add_builtin_constructor(_construct_Quat_euler, V::QUAT, "euler", V::VECTOR3);

    // Four numbers include alpha; three select the form that sets it to 1.0.
    add_builtin_constructor(_construct_Color, V::COLOR, "r", V::REAL, "g", V::REAL, "b", V::REAL, "a", V::REAL);
    add_builtin_constructor(_construct_Color_rgb, V::COLOR, "r", V::REAL, "g", V::REAL, "b", V::REAL);

    add_builtin_constructor(_construct_AABB, V::AABB, "position", V::VECTOR3, "size", V::VECTOR3);

    // Three arguments are the axes, two are an axis with an angle.
    add_builtin_constructor(_construct_Basis_axes, V::BASIS, "x_axis", V::VECTOR3, "y_axis", V::VECTOR3, "z_axis",
                            V::VECTOR3);
    add_builtin_constructor(_construct_Basis_axis_angle, V::BASIS, "axis", V::VECTOR3, "angle", V::REAL);

    // Four vectors or a basis with an origin. The basis is declared with the tag V::BASIS, to
    // match the arg<Basis> read in its thunk.
    add_builtin_constructor(_construct_Transform_axes, V::TRANSFORM, "x_axis", V::VECTOR3, "y_axis", V::VECTOR3,
                            "z_axis", V::VECTOR3, "origin", V::VECTOR3);
    add_builtin_constructor(_construct_Transform_basis, V::TRANSFORM, "basis", V::BASIS, "origin", V::VECTOR3);
}
