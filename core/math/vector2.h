/*
 * Defines the 2D value types with component-wise arithmetic and builds the geometric operations
 * from a few primitives. Lengths and angles are computed from x and y on each call, so the
 * components can be written directly without any update step. Turning goes through polar form:
 * slerp takes a share of the signed angle from angle_to and passes it to rotated. slide, bounce
 * and reflect rest on the dot product with the normal and need that normal to have unit length.
 */
#ifndef VEXEL_VECTOR2_H
#define VEXEL_VECTOR2_H

// Vector2 (also Point2 and Size2): two single-precision reals. Vector2i: two 32-bit integers.
// Normalising leaves a vector of squared length exactly 0 unchanged; nothing reports.

#include "core/math/math_funcs.h"
#include "core/string/ustring.h"

struct Vector2i;

struct Vector2 {
    enum Axis {
        AXIS_X,
        AXIS_Y,
    };

    // Both names share one storage, so the same type serves as a point and as a size. The
    // initialisers on the first names make a default vector (0, 0).
    union {
        real_t x = 0;
        real_t width;
    };
    union {
        real_t y = 0;
        real_t height;
    };

    // 0 is x, anything else y.
    _FORCE_INLINE_ real_t &operator[](int p_idx) { return p_idx ? y : x; }
    _FORCE_INLINE_ const real_t &operator[](int p_idx) const { return p_idx ? y : x; }

    // The squared length is tested before the root is taken, which keeps a zero vector from being
    // divided by zero. Tiny components can square to 0 in single precision and then stay as they
    // are: (1e-30, 0) is left unchanged.
    _FORCE_INLINE_ void normalize() {
        real_t l = x * x + y * y;
        if (l != 0) {
            l = Math::sqrt(l);
            x /= l;
            y /= l;
        }
    }
    _FORCE_INLINE_ Vector2 normalized() const;
    // Squared length exactly 1, or within 0.001 of it.
    _FORCE_INLINE_ bool is_normalized() const {
        return Math::is_equal_approx(length_squared(), 1, (real_t)UNIT_EPSILON);
    }

    _FORCE_INLINE_ real_t length() const { return Math::sqrt(x * x + y * y); }
    _FORCE_INLINE_ real_t length_squared() const { return x * x + y * y; }

    _FORCE_INLINE_ real_t distance_to(const Vector2 &p_vector2) const {
        return Math::sqrt((x - p_vector2.x) * (x - p_vector2.x) + (y - p_vector2.y) * (y - p_vector2.y));
    }
    // Saves the square root when distances are only compared, but the limit must then be squared
    // too: (0, 0) and (3, 4) give 25, to be held against 5 * 5.
    _FORCE_INLINE_ real_t distance_squared_to(const Vector2 &p_vector2) const {
        return (x - p_vector2.x) * (x - p_vector2.x) + (y - p_vector2.y) * (y - p_vector2.y);
    }
    // Signed angle from this vector to p_vector2.
    _FORCE_INLINE_ real_t angle_to(const Vector2 &p_vector2) const {
        // Both lengths scale the two arguments alike and cancel, so neither vector has to be
        // normalised. From (1, 0) to (0, 1) the arguments are 1 and 0, giving pi/2; the other way
        // round gives -pi/2.
        return Math::atan2(cross(p_vector2), dot(p_vector2));
    }
    // Angle of the line from p_vector2 to this point.
    _FORCE_INLINE_ real_t angle_to_point(const Vector2 &p_vector2) const {
        // The difference runs the opposite way to direction_to: for (0, 0) with argument (1, 0)
        // this gives pi, while direction_to gives (1, 0).
        return Math::atan2(y - p_vector2.y, x - p_vector2.x);
    }
    _FORCE_INLINE_ Vector2 direction_to(const Vector2 &p_b) const;

    _FORCE_INLINE_ real_t dot(const Vector2 &p_other) const { return x * p_other.x + y * p_other.y; }
    // The z component of the 3D cross product. It is positive when p_other lies counter-clockwise
    // of this vector with y up, and 0 when the two are parallel or one is zero.
    _FORCE_INLINE_ real_t cross(const Vector2 &p_other) const { return x * p_other.y - y * p_other.x; }

    // Component-wise remainder with the sign of the divisor.
    _FORCE_INLINE_ Vector2 posmod(real_t p_mod) const;
    _FORCE_INLINE_ Vector2 posmodv(const Vector2 &p_modv) const;
    // Projection on p_b; no check for a zero p_b.
    _FORCE_INLINE_ Vector2 project(const Vector2 &p_b) const;

    // The vector shortened to p_len when it is longer; a zero vector stays zero.
    _FORCE_INLINE_ Vector2 limit_length(real_t p_len = 1.0) const;
    _FORCE_INLINE_ Vector2 clamped(real_t p_len) const { return limit_length(p_len); }

    _FORCE_INLINE_ static Vector2 linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_weight);
    _FORCE_INLINE_ Vector2 linear_interpolate(const Vector2 &p_to, real_t p_weight) const;
    // Turns towards p_to by the weighted angle between the two, keeping this vector's length.
    _FORCE_INLINE_ Vector2 slerp(const Vector2 &p_to, real_t p_weight) const;
    // Catmull-Rom through p_pre_a, this, p_b, p_post_b.
    Vector2 cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b,
                              real_t p_weight) const;
    // p_to itself when within p_delta (or closer than 0.00001), else p_delta closer to it.
    _FORCE_INLINE_ Vector2 move_toward(const Vector2 &p_to, real_t p_delta) const;

    _FORCE_INLINE_ Vector2 slide(const Vector2 &p_normal) const;
    _FORCE_INLINE_ Vector2 bounce(const Vector2 &p_normal) const;
    _FORCE_INLINE_ Vector2 reflect(const Vector2 &p_normal) const;

    // Per component: equal, or closer than max(0.00001, 0.00001 * |this component|).
    bool is_equal_approx(const Vector2 &p_v) const;

    _FORCE_INLINE_ Vector2 operator+(const Vector2 &p_v) const { return Vector2(x + p_v.x, y + p_v.y); }
    // The compound operators return nothing, so they cannot be chained or used as a value.
    _FORCE_INLINE_ void operator+=(const Vector2 &p_v) {
        x += p_v.x;
        y += p_v.y;
    }
    _FORCE_INLINE_ Vector2 operator-(const Vector2 &p_v) const { return Vector2(x - p_v.x, y - p_v.y); }
    _FORCE_INLINE_ void operator-=(const Vector2 &p_v) {
        x -= p_v.x;
        y -= p_v.y;
    }
    // Component by component, not a dot product: (2, 3) * (4, 5) is (8, 15).
    _FORCE_INLINE_ Vector2 operator*(const Vector2 &p_v1) const { return Vector2(x * p_v1.x, y * p_v1.y); }
    _FORCE_INLINE_ Vector2 operator*(real_t p_rvalue) const { return Vector2(x * p_rvalue, y * p_rvalue); }
    _FORCE_INLINE_ void operator*=(real_t p_rvalue) {
        x *= p_rvalue;
        y *= p_rvalue;
    }
    // The whole product is formed before it is assigned, so p_rvalue may be this very vector.
    _FORCE_INLINE_ void operator*=(const Vector2 &p_rvalue) { *this = *this * p_rvalue; }
    // Divisors are not checked: with IEEE reals a zero gives an infinity, or NaN for 0 / 0.
    _FORCE_INLINE_ Vector2 operator/(const Vector2 &p_v1) const { return Vector2(x / p_v1.x, y / p_v1.y); }
    _FORCE_INLINE_ Vector2 operator/(real_t p_rvalue) const { return Vector2(x / p_rvalue, y / p_rvalue); }
    _FORCE_INLINE_ void operator/=(real_t p_rvalue) {
        x /= p_rvalue;
        y /= p_rvalue;
    }
    _FORCE_INLINE_ void operator/=(const Vector2 &p_rvalue) { *this = *this / p_rvalue; }
    _FORCE_INLINE_ Vector2 operator-() const { return Vector2(-x, -y); }

    // Exact comparisons; the ordering is by x, then y.
    _FORCE_INLINE_ bool operator==(const Vector2 &p_vec2) const { return x == p_vec2.x && y == p_vec2.y; }
    // A NaN component makes this true and == false, even for a vector compared with itself.
    _FORCE_INLINE_ bool operator!=(const Vector2 &p_vec2) const { return x != p_vec2.x || y != p_vec2.y; }
    // A strict order usable for sorted containers as long as no component is NaN: (1, 5) comes
    // before (2, 0), and (1, 2) before (1, 5).
    _FORCE_INLINE_ bool operator<(const Vector2 &p_vec2) const {
        return x == p_vec2.x ? (y < p_vec2.y) : (x < p_vec2.x);
    }
    _FORCE_INLINE_ bool operator>(const Vector2 &p_vec2) const {
        return x == p_vec2.x ? (y > p_vec2.y) : (x > p_vec2.x);
    }
    // Only the y test admits equality, since the x test is reached only when the two x differ.
    _FORCE_INLINE_ bool operator<=(const Vector2 &p_vec2) const {
        return x == p_vec2.x ? (y <= p_vec2.y) : (x < p_vec2.x);
    }
    _FORCE_INLINE_ bool operator>=(const Vector2 &p_vec2) const {
        return x == p_vec2.x ? (y >= p_vec2.y) : (x > p_vec2.x);
    }

    // atan2(y, x).
    _FORCE_INLINE_ real_t angle() const { return Math::atan2(y, x); }
    // The same length at angle() + p_by.
    _FORCE_INLINE_ Vector2 rotated(real_t p_by) const;
    // (y, -x): turned a quarter clockwise in a y-up frame.
    _FORCE_INLINE_ Vector2 tangent() const { return Vector2(y, -x); }

    _FORCE_INLINE_ Vector2 abs() const { return Vector2(Math::abs(x), Math::abs(y)); }
    // -1 for negative components, 1 otherwise (zero and NaN included).
    _FORCE_INLINE_ Vector2 sign() const { return Vector2(SGN(x), SGN(y)); }
    // Goes towards negative infinity, so -1.5 becomes -2, where a cast to an integer would give
    // -1.
    _FORCE_INLINE_ Vector2 floor() const { return Vector2(Math::floor(x), Math::floor(y)); }
    _FORCE_INLINE_ Vector2 ceil() const { return Vector2(Math::ceil(x), Math::ceil(y)); }
    _FORCE_INLINE_ Vector2 round() const { return Vector2(Math::round(x), Math::round(y)); }
    // Each component stepped by its own step of p_by, in double precision; a zero step keeps it.
    Vector2 snapped(const Vector2 &p_by) const;
    _FORCE_INLINE_ real_t aspect() const { return width / height; }

    // "x, y", each by String::num.
    operator String() const;

    _FORCE_INLINE_ Vector2(real_t p_x, real_t p_y) {
        x = p_x;
        y = p_y;
    }
    _FORCE_INLINE_ Vector2() {}
};

// These overloads allow the number on the left. The integer ones are needed beside float and
// double: without them 2 * v would be ambiguous, because an int converts equally well to both.
_FORCE_INLINE_ Vector2 operator*(float p_scalar, const Vector2 &p_vec) {
    return p_vec * p_scalar;
}
_FORCE_INLINE_ Vector2 operator*(double p_scalar, const Vector2 &p_vec) {
    return p_vec * (real_t)p_scalar;
}
// A single-precision real holds every whole number only up to 2^24, so a scalar of 16777217
// multiplies as 16777216.
_FORCE_INLINE_ Vector2 operator*(int64_t p_scalar, const Vector2 &p_vec) {
    return p_vec * (real_t)p_scalar;
}
_FORCE_INLINE_ Vector2 operator*(int32_t p_scalar, const Vector2 &p_vec) {
    return p_vec * (real_t)p_scalar;
}

Vector2 Vector2::normalized() const {
    Vector2 v = *this;
    v.normalize();
    return v;
}

// Two equal points give the zero vector, so the result is not of unit length in that case.
Vector2 Vector2::direction_to(const Vector2 &p_b) const {
    Vector2 ret(p_b.x - x, p_b.y - y);
    ret.normalize();
    return ret;
}

// With p_mod 3 a component of -1 wraps to 2, where the C remainder would give -1.
Vector2 Vector2::posmod(real_t p_mod) const {
    return Vector2(Math::fposmod(x, p_mod), Math::fposmod(y, p_mod));
}

Vector2 Vector2::posmodv(const Vector2 &p_modv) const {
    return Vector2(Math::fposmod(x, p_modv.x), Math::fposmod(y, p_modv.y));
}

// Dividing by the squared length cancels the length of p_b, which therefore need not be a unit
// vector: (3, 4) on (2, 0) has the factor 6 / 4 = 1.5 and gives (3, 0).
Vector2 Vector2::project(const Vector2 &p_b) const {
    return p_b * (dot(p_b) / p_b.length_squared());
}

// Scales to unit length first and then to p_len: (3, 4) limited to 2 becomes (0.6, 0.8) and then
// (1.2, 1.6). The test for l > 0 guards the division.
Vector2 Vector2::limit_length(real_t p_len) const {
    const real_t l = length();
    Vector2 v = *this;
    if (l > 0 && p_len < l) {
        v /= l;
        v *= p_len;
    }
    return v;
}

// The weight is not clamped, so 1.5 between 0 and 10 gives 15. At weight 1 rounding can leave the
// result slightly off p_b.
Vector2 Vector2::linear_interpolate(const Vector2 &p_a, const Vector2 &p_b, real_t p_weight) {
    Vector2 res = p_a;
    res.x += (p_weight * (p_b.x - p_a.x));
    res.y += (p_weight * (p_b.y - p_a.y));
    return res;
}

Vector2 Vector2::linear_interpolate(const Vector2 &p_to, real_t p_weight) const {
    return linear_interpolate(*this, p_to, p_weight);
}

// A positive angle turns (1, 0) towards (0, 1). Even a zero angle passes through the sine and
// cosine, so the last digits can change.
Vector2 Vector2::rotated(real_t p_by) const {
    const real_t l = length();
    const real_t a = angle() + p_by;
    return Vector2(Math::cos(a) * l, Math::sin(a) * l);
}

// The angle lies between -pi and pi, so the turn takes the shorter way. Only the direction of p_to
// counts: (2, 0) towards (0, 5) at 0.5 turns by 45 degrees to about (1.41, 1.41).
Vector2 Vector2::slerp(const Vector2 &p_to, real_t p_weight) const {
    const real_t theta = angle_to(p_to);
    return rotated(theta * p_weight);
}

// Returning p_to itself prevents overshooting and makes the arrival exact: with p_delta 3 and the
// target (10, 0), (0, 0) moves to (3, 0) but (8, 0) lands on the target. The second test keeps a
// zero distance out of the division even when p_delta is negative.
Vector2 Vector2::move_toward(const Vector2 &p_to, real_t p_delta) const {
    const Vector2 v = *this;
    const Vector2 vd = p_to - v;
    const real_t len = vd.length();
    return len <= p_delta || len < (real_t)CMP_EPSILON ? p_to : v + vd / len * p_delta;
}

// Takes away the part along p_normal: (3, -2) with (0, 1) leaves (3, 0). The normal's length
// enters twice, so (0, 2) would give (3, 6).
Vector2 Vector2::slide(const Vector2 &p_normal) const {
    return *this - p_normal * this->dot(p_normal);
}

// Flips the part along the normal and keeps the rest: (3, -2) with (0, 1) becomes (3, 2).
Vector2 Vector2::bounce(const Vector2 &p_normal) const {
    return -reflect(p_normal);
}

// Keeps the part along the normal and flips the rest, the reverse of bounce: (3, -2) with (0, 1)
// becomes (-3, -2).
Vector2 Vector2::reflect(const Vector2 &p_normal) const {
    return 2 * p_normal * this->dot(p_normal) - *this;
}

// Plain aliases: the compiler does not tell them apart, so functions cannot be overloaded on them.
typedef Vector2 Size2;
typedef Vector2 Point2;

// Two 32-bit integers; sums and differences wrap around instead of overflowing.
struct Vector2i {
    union {
        int32_t x = 0;
        int32_t width;
    };
    union {
        int32_t y = 0;
        int32_t height;
    };

    _FORCE_INLINE_ int32_t &operator[](int p_idx) { return p_idx ? y : x; }
    _FORCE_INLINE_ const int32_t &operator[](int p_idx) const { return p_idx ? y : x; }

    // Signed overflow is undefined in C++, so the sum is formed unsigned: 2147483647 + 1 comes
    // back as -2147483648.
    _FORCE_INLINE_ Vector2i operator+(const Vector2i &p_v) const {
        return Vector2i((int32_t)((uint32_t)x + (uint32_t)p_v.x), (int32_t)((uint32_t)y + (uint32_t)p_v.y));
    }
    _FORCE_INLINE_ void operator+=(const Vector2i &p_v) { *this = *this + p_v; }
    _FORCE_INLINE_ Vector2i operator-(const Vector2i &p_v) const {
        return Vector2i((int32_t)((uint32_t)x - (uint32_t)p_v.x), (int32_t)((uint32_t)y - (uint32_t)p_v.y));
    }
    _FORCE_INLINE_ void operator-=(const Vector2i &p_v) { *this = *this - p_v; }

    _FORCE_INLINE_ bool operator==(const Vector2i &p_vec2) const { return x == p_vec2.x && y == p_vec2.y; }
    _FORCE_INLINE_ bool operator!=(const Vector2i &p_vec2) const { return x != p_vec2.x || y != p_vec2.y; }
    _FORCE_INLINE_ bool operator<(const Vector2i &p_vec2) const {
        return (x == p_vec2.x) ? (y < p_vec2.y) : (x < p_vec2.x);
    }

    // Implicit, so a Vector2i can be passed where a Vector2 is expected; components beyond 2^24
    // may be rounded.
    operator Vector2() const { return Vector2((real_t)x, (real_t)y); }

    _FORCE_INLINE_ Vector2i(int32_t p_x, int32_t p_y) {
        x = p_x;
        y = p_y;
    }
    _FORCE_INLINE_ Vector2i() {}
};

typedef Vector2i Size2i;
typedef Vector2i Point2i;

#endif // VEXEL_VECTOR2_H
