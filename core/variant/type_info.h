// How each C++ type that a bound method takes or returns meets the dynamic value:
//  - GetTypeInfo<T>: its Variant type code and the PropertyInfo that describes it;
//  - VariantCaster<T>: the T made from a Variant argument (never fails: a Variant of another type
//    gives T's zero or empty value, null for objects);
//  - VariantReturn<T>: the Variant made from a T result;
//  - PtrToArg<T>: its native form behind the untyped pointers of MethodBind::ptrcall.
// T is always the plain type: callers strip references and const first (TypeInfoBase).
//
// An enumeration used in a binding is declared once with VARIANT_ENUM_CAST(Qualified::Name), which
// names it: scripts see it as an int whose class name is "Qualified.Name".

// Object first, outside the guard: object.h ends by bringing in the class database and the method
// binds, which include this header themselves; they need every declaration below before theirs.
#include "core/object/object.h"

#ifndef VEXEL_TYPE_INFO_H
#define VEXEL_TYPE_INFO_H

#include <limits>
#include <type_traits>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"

class Reference;
template <class T> class Ref;

template <class T> using TypeInfoBase = std::remove_cv_t<std::remove_reference_t<T>>;

// -- Type codes and descriptions ------------------------------------------------------------------

template <class T, class = void> struct GetTypeInfo {
    static_assert(!std::is_enum<T>::value, "declare the enumeration with VARIANT_ENUM_CAST before binding it");
    static_assert(sizeof(T) == 0, "this type cannot be passed to or returned from a bound method");
};

#define VXTYPE_INFO(m_type, m_var_type)                                                                                \
    template <> struct GetTypeInfo<m_type> {                                                                           \
        static constexpr Variant::Type VARIANT_TYPE = m_var_type;                                                      \
        static PropertyInfo get_class_info() { return PropertyInfo(VARIANT_TYPE, String()); }                          \
    };

VXTYPE_INFO(bool, Variant::BOOL)
VXTYPE_INFO(signed char, Variant::INT)
VXTYPE_INFO(unsigned char, Variant::INT)
VXTYPE_INFO(signed short, Variant::INT)
VXTYPE_INFO(unsigned short, Variant::INT)
VXTYPE_INFO(signed int, Variant::INT)
VXTYPE_INFO(unsigned int, Variant::INT)
VXTYPE_INFO(signed long, Variant::INT)
VXTYPE_INFO(unsigned long, Variant::INT)
VXTYPE_INFO(signed long long, Variant::INT)
VXTYPE_INFO(unsigned long long, Variant::INT)
VXTYPE_INFO(float, Variant::REAL)
VXTYPE_INFO(double, Variant::REAL)
VXTYPE_INFO(String, Variant::STRING)
VXTYPE_INFO(StringName, Variant::STRING)
VXTYPE_INFO(Vector2, Variant::VECTOR2)
VXTYPE_INFO(Rect2, Variant::RECT2)
VXTYPE_INFO(Vector3, Variant::VECTOR3)
VXTYPE_INFO(Transform2D, Variant::TRANSFORM2D)
VXTYPE_INFO(Plane, Variant::PLANE)
VXTYPE_INFO(Quat, Variant::QUAT)
VXTYPE_INFO(AABB, Variant::AABB)
VXTYPE_INFO(Basis, Variant::BASIS)
VXTYPE_INFO(Transform, Variant::TRANSFORM)
VXTYPE_INFO(Color, Variant::COLOR)
VXTYPE_INFO(NodePath, Variant::NODE_PATH)
VXTYPE_INFO(RID, Variant::_RID)
VXTYPE_INFO(Dictionary, Variant::DICTIONARY)
VXTYPE_INFO(Array, Variant::ARRAY)
VXTYPE_INFO(PoolByteArray, Variant::POOL_BYTE_ARRAY)
VXTYPE_INFO(PoolIntArray, Variant::POOL_INT_ARRAY)
VXTYPE_INFO(PoolRealArray, Variant::POOL_REAL_ARRAY)
VXTYPE_INFO(PoolStringArray, Variant::POOL_STRING_ARRAY)
VXTYPE_INFO(PoolVector2Array, Variant::POOL_VECTOR2_ARRAY)
VXTYPE_INFO(PoolVector3Array, Variant::POOL_VECTOR3_ARRAY)
VXTYPE_INFO(PoolColorArray, Variant::POOL_COLOR_ARRAY)
VXTYPE_INFO(Vector<Variant>, Variant::ARRAY)
VXTYPE_INFO(Vector<uint8_t>, Variant::POOL_BYTE_ARRAY)
VXTYPE_INFO(Vector<int>, Variant::POOL_INT_ARRAY)
VXTYPE_INFO(Vector<real_t>, Variant::POOL_REAL_ARRAY)
VXTYPE_INFO(Vector<String>, Variant::POOL_STRING_ARRAY)
VXTYPE_INFO(Vector<Vector2>, Variant::POOL_VECTOR2_ARRAY)
VXTYPE_INFO(Vector<Vector3>, Variant::POOL_VECTOR3_ARRAY)
VXTYPE_INFO(Vector<Color>, Variant::POOL_COLOR_ARRAY)

#undef VXTYPE_INFO

// Any value at all: Nil with the any-value bit.
template <> struct GetTypeInfo<Variant> {
    static constexpr Variant::Type VARIANT_TYPE = Variant::NIL;
    static PropertyInfo get_class_info() {
        return PropertyInfo(Variant::NIL, String(), PROPERTY_HINT_NONE, String(),
                            PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT);
    }
};

// Objects by pointer: the class name is the pointee's.
template <class T> struct GetTypeInfo<T *, std::enable_if_t<std::is_base_of<Object, T>::value>> {
    static constexpr Variant::Type VARIANT_TYPE = Variant::OBJECT;
    static PropertyInfo get_class_info() {
        return PropertyInfo(Variant::OBJECT, String(), PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_DEFAULT,
                            StringName(std::remove_cv_t<T>::get_class_static()));
    }
};

// Counted references: a resource hint naming the class (which therefore is the class name too).
template <class T> struct GetTypeInfo<Ref<T>> {
    static constexpr Variant::Type VARIANT_TYPE = Variant::OBJECT;
    static PropertyInfo get_class_info() {
        return PropertyInfo(Variant::OBJECT, String(), PROPERTY_HINT_RESOURCE_TYPE, T::get_class_static());
    }
};

// The description of T as a bound method's argument or result.
template <class T> PropertyInfo type_property_info() {
    return GetTypeInfo<TypeInfoBase<T>>::get_class_info();
}

// -- From a Variant ---------------------------------------------------------------------------------

// The Variant's own conversion operator to T.
template <class T, class = void> struct VariantCaster {
    static T cast(const Variant &p_variant) { return p_variant.operator T(); }
};

template <> struct VariantCaster<Variant> {
    static const Variant &cast(const Variant &p_variant) { return p_variant; }
};

template <> struct VariantCaster<signed long long> {
    static signed long long cast(const Variant &p_variant) { return p_variant.operator int64_t(); }
};

// Numbers: a Variant already holding the kind asked for converts inline, as its operator would;
// every other conversion goes through the operator.
template <> struct VariantCaster<signed long> {
    static signed long cast(const Variant &p_variant) {
        return likely(p_variant.get_type() == Variant::INT) ? p_variant.get_int_unchecked()
                                                             : p_variant.operator int64_t();
    }
};

template <> struct VariantCaster<signed int> {
    static signed int cast(const Variant &p_variant) {
        // The low 32 bits, as the operator takes them.
        return likely(p_variant.get_type() == Variant::INT) ? (int)(uint32_t)(uint64_t)p_variant.get_int_unchecked()
                                                             : p_variant.operator signed int();
    }
};

template <> struct VariantCaster<double> {
    static double cast(const Variant &p_variant) {
        return likely(p_variant.get_type() == Variant::REAL) ? p_variant.get_real_unchecked()
                                                              : p_variant.operator double();
    }
};

template <> struct VariantCaster<float> {
    static float cast(const Variant &p_variant) {
        return likely(p_variant.get_type() == Variant::REAL) ? (float)p_variant.get_real_unchecked()
                                                              : p_variant.operator float();
    }
};

template <> struct VariantCaster<unsigned long long> {
    static unsigned long long cast(const Variant &p_variant) { return p_variant.operator uint64_t(); }
};

// The held object when it is a T (or derives from one), else null.
template <class T> struct VariantCaster<T *, std::enable_if_t<std::is_base_of<Object, T>::value>> {
    static T *cast(const Variant &p_variant) {
        return Object::cast_to<std::remove_cv_t<T>>(p_variant.operator Object *());
    }
};

template <class T> struct VariantCaster<Ref<T>> {
    static Ref<T> cast(const Variant &p_variant) { return Ref<T>(p_variant); }
};

// -- Into a Variant ---------------------------------------------------------------------------------

template <class T, class = void> struct VariantReturn {
    static Variant make(const T &p_value) { return Variant(p_value); }
};

// Numbers made inline (the constructors live out of line).
template <> struct VariantReturn<signed long> {
    static Variant make(signed long p_value) {
        Variant value;
        value.set_int(p_value);
        return value;
    }
};

template <> struct VariantReturn<signed int> {
    static Variant make(signed int p_value) {
        Variant value;
        value.set_int(p_value);
        return value;
    }
};

template <> struct VariantReturn<double> {
    static Variant make(double p_value) {
        Variant value;
        value.set_real(p_value);
        return value;
    }
};

template <class T> struct VariantReturn<T *, std::enable_if_t<std::is_base_of<Object, T>::value>> {
    static Variant make(const T *p_value) { return Variant(static_cast<const Object *>(p_value)); }
};

template <class T> struct VariantReturn<Ref<T>> {
    static Variant make(const Ref<T> &p_value) { return Variant(static_cast<const Object *>(p_value.ptr())); }
};

// -- Behind a pointer -------------------------------------------------------------------------------

// The type itself (String, NodePath, the math types, Array, Dictionary, pool arrays, Variant):
// shared or copied out, assigned on the way back.
template <class T, class = void> struct PtrToArg {
    static T convert(const void *p_ptr) { return *reinterpret_cast<const T *>(p_ptr); }
    static void encode(const T &p_value, void *r_ptr) { *reinterpret_cast<T *>(r_ptr) = p_value; }
};

template <> struct PtrToArg<bool> {
    static bool convert(const void *p_ptr) { return *reinterpret_cast<const bool *>(p_ptr); }
    static void encode(bool p_value, void *r_ptr) { *reinterpret_cast<bool *>(r_ptr) = p_value; }
};

// Integers travel as 64 bits: narrowed on reading, widened (sign-extended) on writing.
template <class T> struct PtrToArg<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
    static T convert(const void *p_ptr) { return (T) * reinterpret_cast<const int64_t *>(p_ptr); }
    static void encode(T p_value, void *r_ptr) { *reinterpret_cast<int64_t *>(r_ptr) = (int64_t)p_value; }
};

// Reals travel as doubles.
template <> struct PtrToArg<float> {
    static float convert(const void *p_ptr) { return (float)*reinterpret_cast<const double *>(p_ptr); }
    static void encode(float p_value, void *r_ptr) { *reinterpret_cast<double *>(r_ptr) = p_value; }
};

// A name travels as its text.
template <> struct PtrToArg<StringName> {
    static StringName convert(const void *p_ptr) { return StringName(*reinterpret_cast<const String *>(p_ptr)); }
    static void encode(const StringName &p_value, void *r_ptr) { *reinterpret_cast<String *>(r_ptr) = p_value; }
};

// An object argument is the pointer itself; a result is written as an Object pointer.
template <class T> struct PtrToArg<T *, std::enable_if_t<std::is_base_of<Object, T>::value>> {
    static T *convert(const void *p_ptr) {
        return static_cast<T *>(reinterpret_cast<Object *>(const_cast<void *>(p_ptr)));
    }
    static void encode(T *p_value, void *r_ptr) {
        *reinterpret_cast<Object **>(r_ptr) = const_cast<std::remove_cv_t<T> *>(p_value);
    }
};

// A reference argument is the object pointer itself, held by a new reference for the call; a
// result is written as a Ref<Reference> (empty when the object is no Reference).
// A null pointer is an empty reference, either way.
template <class T> struct PtrToArg<Ref<T>> {
    static Ref<T> convert(const void *p_ptr) {
        T *object = static_cast<T *>(reinterpret_cast<Object *>(const_cast<void *>(p_ptr)));
        return object ? Ref<T>(object) : Ref<T>();
    }
    // B only delays the lookup of Reference, declared here but defined later.
    template <class B = Reference> static void encode(const Ref<T> &p_value, void *r_ptr) {
        B *object = Object::cast_to<B>(p_value.ptr());
        *reinterpret_cast<Ref<B> *>(r_ptr) = object ? Ref<B>(object) : Ref<B>();
    }
};

// Engine vectors travel as the matching Variant container (an Array for Variant elements, else the
// pool array) and are copied element by element.
template <class T> struct PtrToArg<Vector<T>> {
    using Carrier = std::conditional_t<std::is_same<T, Variant>::value, Array, PoolVector<T>>;
    static Vector<T> convert(const void *p_ptr) {
        return Variant(*reinterpret_cast<const Carrier *>(p_ptr)).operator Vector<T>();
    }
    static void encode(const Vector<T> &p_value, void *r_ptr) {
        *reinterpret_cast<Carrier *>(r_ptr) = Variant(p_value).operator Carrier();
    }
};

// -- Enumerations -----------------------------------------------------------------------------------

// Makes m_enum bindable (write it at global scope, after the enumeration): an int described with the class-is-enum bit
// and the class name of its qualified name with "::" read as "." ("Image::Format" is "Image.Format"); 32 bits behind a
// pointer. The enumeration must have a fixed underlying type: a file or a script may hand it any int, which must then
// be a value the setter's range check refuses, not undefined behaviour before it.
template <class E, class = void> struct EnumHasFixedType : std::false_type {};
template <class E> struct EnumHasFixedType<E, std::void_t<decltype(E{0})>> : std::true_type {};

// A number beyond the enumeration's base type is no value of it: it becomes the nearest limit, which the setters'
// range checks refuse, rather than whatever value its low bits make.
template <class E> E enum_from_int64(int64_t p_value) {
    using Base = std::underlying_type_t<E>;
    if (p_value < int64_t(std::numeric_limits<Base>::min())) {
        return E(std::numeric_limits<Base>::min());
    }
    if (p_value > int64_t(std::numeric_limits<Base>::max())) {
        return E(std::numeric_limits<Base>::max());
    }
    return E(Base(p_value));
}

#define VARIANT_ENUM_CAST(m_enum)                                                                                      \
    static_assert(EnumHasFixedType<m_enum>::value, #m_enum " needs a fixed underlying type (enum Name : int)");       \
    template <> struct GetTypeInfo<m_enum> {                                                                           \
        static constexpr Variant::Type VARIANT_TYPE = Variant::INT;                                                    \
        static PropertyInfo get_class_info() {                                                                         \
            return PropertyInfo(Variant::INT, String(), PROPERTY_HINT_NONE, String(),                                  \
                                PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_CLASS_IS_ENUM,                                 \
                                StringName(String(#m_enum).replace("::", ".")));                                       \
        }                                                                                                              \
    };                                                                                                                 \
    template <> struct VariantCaster<m_enum> {                                                                         \
        static m_enum cast(const Variant &p_variant) { return enum_from_int64<m_enum>(p_variant.operator int64_t()); } \
    };                                                                                                                 \
    template <> struct VariantReturn<m_enum> {                                                                         \
        static Variant make(m_enum p_value) { return Variant((int64_t)p_value); }                                      \
    };                                                                                                                 \
    template <> struct PtrToArg<m_enum> {                                                                              \
        static m_enum convert(const void *p_ptr) { return (m_enum) * reinterpret_cast<const int32_t *>(p_ptr); }       \
        static void encode(m_enum p_value, void *r_ptr) { *reinterpret_cast<int32_t *>(r_ptr) = (int32_t)p_value; }    \
    };

VARIANT_ENUM_CAST(Error)
VARIANT_ENUM_CAST(Variant::Type)

#endif // VEXEL_TYPE_INFO_H
