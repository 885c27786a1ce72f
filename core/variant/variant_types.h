#ifndef VEXEL_VARIANT_TYPES_H
#define VEXEL_VARIANT_TYPES_H

// The one list of Variant's built-in types. Variant::Type, the plain-type mask and the per-type
// operation table (variant.cpp, section 2) are generated from it, so adding or changing a type is an
// edit here plus the operations that really differ for it; the compiler names any it lacks.
//
// VEXEL_VARIANT_TYPES(X) calls X(m_type, m_class, m_name, m_storage) once per type, in the order of
// the type values (scripts see them as constants; stored files and peers rely on them):
//  - m_type: the Variant::Type value;
//  - m_class: the C++ type the payload holds (std::nullptr_t for Nil; Variant::ObjData for Object);
//  - m_name: the type's name, as get_type_name gives it;
//  - m_storage: how the payload holds it, one of VariantStorage below (without the prefix).

// How a Variant holds a value of one type.
enum class VariantStorage {
    PLAIN,  // inline bytes with nothing to release: copied by bytes, never released
    BLOCK,  // a heap block of exactly the value's size, owned by this Variant alone and never shared
    SHARED, // an inline handle to a reference-counted body shared with every copy (copy constructor and
            // destructor of the handle)
    OBJECT, // an object: the record of a plain one or a count of a reference-counted one
};

#define VEXEL_VARIANT_TYPES(X)                                                                                         \
    X(NIL, std::nullptr_t, "Nil", PLAIN)                                                                               \
    X(BOOL, bool, "bool", PLAIN)                                                                                       \
    X(INT, int64_t, "int", PLAIN)                                                                                      \
    X(REAL, double, "float", PLAIN)                                                                                    \
    X(STRING, String, "String", SHARED)                                                                                \
    X(VECTOR2, Vector2, "Vector2", PLAIN) /* 5 */                                                                      \
    X(RECT2, Rect2, "Rect2", PLAIN)                                                                                    \
    X(VECTOR3, Vector3, "Vector3", PLAIN)                                                                              \
    X(TRANSFORM2D, Transform2D, "Transform2D", BLOCK)                                                                  \
    X(PLANE, Plane, "Plane", PLAIN)                                                                                    \
    X(QUAT, Quat, "Quat", PLAIN) /* 10 */                                                                              \
    X(AABB, ::AABB, "AABB", BLOCK)                                                                                     \
    X(BASIS, Basis, "Basis", BLOCK)                                                                                    \
    X(TRANSFORM, Transform, "Transform", BLOCK)                                                                        \
    X(COLOR, Color, "Color", PLAIN)                                                                                    \
    X(NODE_PATH, NodePath, "NodePath", SHARED) /* 15 */                                                                \
    X(_RID, RID, "RID", PLAIN) /* the record's id and table slot, not owned */                                         \
    X(OBJECT, Variant::ObjData, "Object", OBJECT)                                                                      \
    X(DICTIONARY, Dictionary, "Dictionary", SHARED)                                                                    \
    X(ARRAY, Array, "Array", SHARED)                                                                                   \
    X(POOL_BYTE_ARRAY, PoolByteArray, "PoolByteArray", SHARED) /* 20 */                                                \
    X(POOL_INT_ARRAY, PoolIntArray, "PoolIntArray", SHARED)                                                            \
    X(POOL_REAL_ARRAY, PoolRealArray, "PoolRealArray", SHARED)                                                         \
    X(POOL_STRING_ARRAY, PoolStringArray, "PoolStringArray", SHARED)                                                   \
    X(POOL_VECTOR2_ARRAY, PoolVector2Array, "PoolVector2Array", SHARED)                                                \
    X(POOL_VECTOR3_ARRAY, PoolVector3Array, "PoolVector3Array", SHARED) /* 25 */                                       \
    X(POOL_COLOR_ARRAY, PoolColorArray, "PoolColorArray", SHARED)

#endif // VEXEL_VARIANT_TYPES_H
