// Variant::interpolate and Variant::blend: mixing two values of any type, as animation and tweening
// need for arbitrary properties. Each result is built in a local Variant first, so r_dst may be one
// of the inputs.

#include "core/variant/variant.h"

#include <cmath>
#include <limits>

namespace {

// A value truncated toward zero into T's range: NaN gives 0 and values beyond the range the nearest
// bound, so an extrapolating weight never makes the conversion undefined.
template <class T, class R> T truncate_to(R p_value) {
    if (std::isnan(p_value)) {
        return 0;
    }
    if (p_value <= (R)std::numeric_limits<T>::min()) {
        return std::numeric_limits<T>::min();
    }
    if (p_value >= (R)std::numeric_limits<T>::max()) {
        return std::numeric_limits<T>::max();
    }
    return (T)p_value;
}

// Integers keep all 64 bits: the arithmetic runs in long double, whose mantissa holds an int64_t
// exactly, so neither the difference of two large values overflows nor large ids lose their low
// digits.
int64_t interpolate_int(int64_t p_a, int64_t p_b, float p_c) {
    const long double a = (long double)p_a;
    return truncate_to<int64_t>(a + ((long double)p_b - a) * (long double)p_c);
}

float lerp(float p_a, float p_b, float p_c) {
    return p_a + (p_b - p_a) * p_c;
}

bool is_number(Variant::Type p_type) {
    return p_type == Variant::INT || p_type == Variant::REAL;
}

// Characters of the first half from p_a where it has them, of the second half from p_b; a space
// where neither string reaches.
String mix_strings(const String &p_a, const String &p_b, float p_c) {
    const int la = p_a.length();
    const int lb = p_b.length();
    // A weight outside 0..1 can make the length negative: that gives the empty String, like 0.
    const int n = truncate_to<int>((float)(lb - la) * p_c + (float)la);
    if (n <= 0) {
        return String();
    }

    String ret;
    if (ret.resize(n + 1) != OK) {
        return String(); // reported by the storage
    }
    CharType *out = ret.ptrw();
    const CharType *sa = p_a.c_str();
    const CharType *sb = p_b.c_str();
    const int half = n / 2;
    for (int i = 0; i < n; i++) {
        CharType chr = ' ';
        if (i < half) {
            if (i < la) {
                chr = sa[i];
            } else if (i < lb) {
                chr = sb[i];
            }
        } else {
            if (i < lb) {
                chr = sb[i];
            } else if (i < la) {
                chr = sa[i];
            }
        }
        out[i] = chr;
    }
    out[n] = 0;
    return ret;
}

// Element by element when both arrays have the same non-zero size; p_a otherwise.
template <class T, class F> Variant mix_pool(const Variant &p_a, const Variant &p_b, F p_mix) {
    const PoolVector<T> a = p_a;
    const PoolVector<T> b = p_b;
    const int count = a.size();
    if (count == 0 || b.size() != count) {
        return p_a;
    }

    PoolVector<T> ret;
    if (ret.resize(count) != OK) {
        return p_a; // reported by the storage
    }
    typename PoolVector<T>::Read ra = a.read();
    typename PoolVector<T>::Read rb = b.read();
    typename PoolVector<T>::Write w = ret.write();
    for (int i = 0; i < count; i++) {
        w[i] = p_mix(ra[i], rb[i]);
    }
    return ret;
}

} // namespace

void Variant::interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
    if (p_a.type != p_b.type) {
        if (is_number(p_a.type) && is_number(p_b.type)) {
            r_dst = Variant((double)lerp((float)p_a, (float)p_b, p_c));
            return;
        }
        r_dst = p_a;
        return;
    }

    Variant ret;
    switch (p_a.type) {
    case NIL:
        break;
    case INT:
        ret = Variant(interpolate_int(p_a._data._int, p_b._data._int, p_c));
        break;
    case REAL:
        ret = Variant((double)lerp((float)p_a._data._real, (float)p_b._data._real, p_c));
        break;
    case STRING:
        ret = mix_strings(*p_a._as<String>(), *p_b._as<String>(), p_c);
        break;
    case VECTOR2:
        ret = p_a._as<Vector2>()->linear_interpolate(*p_b._as<Vector2>(), p_c);
        break;
    case RECT2: {
        const Rect2 *a = p_a._as<Rect2>();
        const Rect2 *b = p_b._as<Rect2>();
        ret = Rect2(a->position.linear_interpolate(b->position, p_c), a->size.linear_interpolate(b->size, p_c));
    } break;
    case VECTOR3:
        ret = p_a._as<Vector3>()->linear_interpolate(*p_b._as<Vector3>(), p_c);
        break;
    case TRANSFORM2D:
        ret = p_a._data._transform2d->interpolate_with(*p_b._data._transform2d, p_c);
        break;
    case QUAT:
        ret = p_a._as<Quat>()->slerp(*p_b._as<Quat>(), p_c);
        break;
    case AABB: {
        const ::AABB *a = p_a._data._aabb;
        const ::AABB *b = p_b._data._aabb;
        ret = ::AABB(a->position.linear_interpolate(b->position, p_c), a->size.linear_interpolate(b->size, p_c));
    } break;
    case BASIS:
        ret = Transform(*p_a._data._basis).interpolate_with(Transform(*p_b._data._basis), p_c).basis;
        break;
    case TRANSFORM:
        ret = p_a._data._transform->interpolate_with(*p_b._data._transform, p_c);
        break;
    case COLOR:
        ret = p_a._as<Color>()->linear_interpolate(*p_b._as<Color>(), p_c);
        break;
    case DICTIONARY:
        return; // r_dst keeps what the caller put there
    case POOL_INT_ARRAY:
        // Elements are 32-bit: a mix extrapolated past that range saturates instead of wrapping.
        ret = mix_pool<int>(p_a, p_b,
                            [p_c](int p_x, int p_y) { return truncate_to<int>(interpolate_int(p_x, p_y, p_c)); });
        break;
    case POOL_REAL_ARRAY:
        ret = mix_pool<real_t>(p_a, p_b, [p_c](real_t p_x, real_t p_y) { return lerp(p_x, p_y, p_c); });
        break;
    case POOL_VECTOR2_ARRAY:
        ret = mix_pool<Vector2>(
            p_a, p_b, [p_c](const Vector2 &p_x, const Vector2 &p_y) { return p_x.linear_interpolate(p_y, p_c); });
        break;
    case POOL_VECTOR3_ARRAY:
        ret = mix_pool<Vector3>(
            p_a, p_b, [p_c](const Vector3 &p_x, const Vector3 &p_y) { return p_x.linear_interpolate(p_y, p_c); });
        break;
    case POOL_COLOR_ARRAY:
        ret = mix_pool<Color>(p_a, p_b,
                              [p_c](const Color &p_x, const Color &p_y) { return p_x.linear_interpolate(p_y, p_c); });
        break;
    default:
        // bool, Plane, NodePath, RID, Object, Array, PoolByteArray, PoolStringArray: not mixable.
        ret = p_a;
        break;
    }
    r_dst = ret;
}

void Variant::blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst) {
    if (p_a.type != p_b.type) {
        if (is_number(p_a.type) && is_number(p_b.type)) {
            r_dst = Variant((double)((float)p_a + (float)p_b * p_c));
            return;
        }
        r_dst = p_a;
        return;
    }

    Variant ret;
    switch (p_a.type) {
    case NIL:
        break;
    case INT: {
        // Rounded to the nearest by adding one half before truncating; 64-bit as interpolate is.
        const long double sum = (long double)p_a._data._int + (long double)p_b._data._int * (long double)p_c + 0.5L;
        ret = Variant(truncate_to<int64_t>(sum));
    } break;
    case REAL:
        ret = Variant(p_a._data._real + p_b._data._real * (double)p_c);
        break;
    case VECTOR2:
        ret = *p_a._as<Vector2>() + *p_b._as<Vector2>() * p_c;
        break;
    case VECTOR3:
        ret = *p_a._as<Vector3>() + *p_b._as<Vector3>() * p_c;
        break;
    case RECT2: {
        const Rect2 *a = p_a._as<Rect2>();
        const Rect2 *b = p_b._as<Rect2>();
        ret = Rect2(a->position + b->position * p_c, a->size + b->size * p_c);
    } break;
    case AABB: {
        const ::AABB *a = p_a._data._aabb;
        const ::AABB *b = p_b._data._aabb;
        ret = ::AABB(a->position + b->position * p_c, a->size + b->size * p_c);
    } break;
    case QUAT:
        ret = *p_a._as<Quat>() * Quat().slerp(*p_b._as<Quat>(), p_c);
        break;
    case COLOR: {
        const Color *a = p_a._as<Color>();
        const Color *b = p_b._as<Color>();
        ret = Color(MIN(1.0f, a->r + b->r * p_c), MIN(1.0f, a->g + b->g * p_c), MIN(1.0f, a->b + b->b * p_c),
                    MIN(1.0f, a->a + b->a * p_c));
    } break;
    default:
        ret = p_c < 0.5f ? p_a : p_b;
        break;
    }
    r_dst = ret;
}
