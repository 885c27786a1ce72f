#ifndef VEXEL_VARIANT_H
#define VEXEL_VARIANT_H

// Variant: the engine's dynamic value, one 24-byte object holding a value of any of the 27 built-in
// types: a 32-bit type tag, then 16 bytes of payload aligned for 64-bit access.
//
// How each type is held:
//  - inline in the payload: bool, int (64-bit), float (double), Vector2, Rect2, Vector3, Plane, Quat,
//    Color, RID (the record's address);
//  - in a heap block of exactly their size, owned by this Variant alone and never shared: Transform2D,
//    AABB, Basis, Transform;
//  - as a handle to a reference-counted body shared with every copy: String, NodePath, Dictionary,
//    Array and the seven pool arrays;
//  - Object: two pointers, the ObjectRC record of a plain object or the Reference of a
//    reference-counted one (at most one set; both null is the null Object). A plain object is
//    referred to through its record, which tells when the object died; a reference-counted object is
//    kept alive by the Variant's own count.
//
// Clearing does not reset the payload; only the type says what the payload holds. One Variant belongs
// to one thread at a time; what Variants share (bodies, records, reference counts) is counted
// atomically, and a count is raised only while it is not 0.
//
// Sections of variant.cpp: type names; lifecycle (clear, reference, assignment); constructors;
// conversions; zero test, hashing, comparison wrappers; duplication and text. evaluate and its
// operators are in variant_op.cpp.

#include "core/color.h"
#include "core/list.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/node_path.h"
#include "core/pool_vector.h"
#include "core/rid.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/vector.h"

class Array;
class Dictionary;
class Object;
class Reference;
struct ObjectRC;

typedef PoolVector<uint8_t> PoolByteArray;
typedef PoolVector<int> PoolIntArray;
typedef PoolVector<real_t> PoolRealArray;
typedef PoolVector<String> PoolStringArray;
typedef PoolVector<Vector2> PoolVector2Array;
typedef PoolVector<Vector3> PoolVector3Array;
typedef PoolVector<Color> PoolColorArray;

class Variant {
public:
    // The values are fixed: scripts see them as constants and every per-type table indexes by them.
    enum Type {
        NIL,

        // atomic types
        BOOL,
        INT,
        REAL,
        STRING,

        // math types
        VECTOR2, // 5
        RECT2,
        VECTOR3,
        TRANSFORM2D,
        PLANE,
        QUAT, // 10
        AABB,
        BASIS,
        TRANSFORM,

        // misc types
        COLOR,
        NODE_PATH, // 15
        _RID,
        OBJECT,
        DICTIONARY,
        ARRAY,

        // arrays
        POOL_BYTE_ARRAY, // 20
        POOL_INT_ARRAY,
        POOL_REAL_ARRAY,
        POOL_STRING_ARRAY,
        POOL_VECTOR2_ARRAY,
        POOL_VECTOR3_ARRAY, // 25
        POOL_COLOR_ARRAY,

        VARIANT_MAX // 27
    };

    // The operators of evaluate, in their fixed order.
    enum Operator {
        // comparison
        OP_EQUAL,
        OP_NOT_EQUAL,
        OP_LESS,
        OP_LESS_EQUAL,
        OP_GREATER,
        OP_GREATER_EQUAL,
        // mathematic
        OP_ADD,
        OP_SUBTRACT,
        OP_MULTIPLY,
        OP_DIVIDE,
        OP_NEGATE,
        OP_POSITIVE,
        OP_MODULE,
        OP_STRING_CONCAT,
        // bitwise
        OP_SHIFT_LEFT,
        OP_SHIFT_RIGHT,
        OP_BIT_AND,
        OP_BIT_OR,
        OP_BIT_XOR,
        OP_BIT_NEGATE,
        // logic
        OP_AND,
        OP_OR,
        OP_XOR,
        OP_NOT,
        // containment
        OP_IN,
        OP_MAX
    };

    // The result record of every call by name.
    struct CallError {
        enum Error {
            CALL_OK,
            CALL_ERROR_METHOD_NOT_FOUND,
            CALL_ERROR_INVALID_ARGUMENT,   // argument: index of the argument; expected: its type
            CALL_ERROR_TOO_MANY_ARGUMENTS, // argument: the largest accepted count
            CALL_ERROR_TOO_FEW_ARGUMENTS,  // argument: the smallest accepted count
            CALL_ERROR_INSTANCE_IS_NULL,
        };
        Error error = CALL_OK;
        int argument = 0;
        Type expected = NIL;
    };

private:
    friend class Array;      // duplication with the depth count
    friend class Dictionary; // duplication with the depth count

    // Payload of an Object Variant. At most one is set; both null is the null Object.
    struct ObjData {
        ObjectRC *rc;   // record of a plain object (this Variant holds one share), or null
        Reference *ref; // reference-counted object (this Variant holds one count), or null
    };

    Type type = NIL;

    union {
        bool _bool;
        int64_t _int;
        double _real;
        Transform2D *_transform2d;
        ::AABB *_aabb;
        Basis *_basis;
        Transform *_transform;
        void *_ptr;
        uint8_t _mem[sizeof(ObjData) > (sizeof(real_t) * 4) ? sizeof(ObjData) : (sizeof(real_t) * 4)];
    } _data alignas(8);

    // The object held in the inline payload as a T (String, Vector2, PoolByteArray ...).
    template <class T> _FORCE_INLINE_ T *_as() { return std::launder(reinterpret_cast<T *>(_data._mem)); }
    template <class T> _FORCE_INLINE_ const T *_as() const {
        return std::launder(reinterpret_cast<const T *>(_data._mem));
    }
    _FORCE_INLINE_ ObjData &_get_obj() { return *_as<ObjData>(); }
    _FORCE_INLINE_ const ObjData &_get_obj() const { return *_as<ObjData>(); }

    // Stores a copy of p_value in the payload (placement copy construction) and sets the type.
    template <class T> void _init_inline(Type p_type, const T &p_value);
    // Takes a new heap block holding a copy of p_value; the allocator reports a failure, and the
    // Variant then stays Nil.
    template <class T> void _init_block(Type p_type, T *&r_slot, const T &p_value);
    void _init_object(const Object *p_object);
    template <class T> void _init_from_vector(const Vector<T> &p_vector);

    uint32_t _hash(int p_depth) const;
    bool _hash_compare(const Variant &p_variant, int p_depth) const;
    Variant _duplicate(bool p_deep, int p_depth) const;
    String _stringify(List<const void *> &p_stack) const;
    // The six comparison operators of evaluate: the bool result, r_valid false for pairs they do not
    // accept.
    static bool _evaluate_comparison(Operator p_op, const Variant &p_a, const Variant &p_b, bool &r_valid);
    static bool _evaluate_equal(const Variant &p_a, const Variant &p_b, bool &r_valid);
    static bool _evaluate_order(Operator p_op, const Variant &p_a, const Variant &p_b, bool &r_valid);

public:
    _FORCE_INLINE_ Type get_type() const { return type; }
    // The type's name ("Nil" ... "PoolColorArray"); the empty String outside 0 to 26.
    static String get_type_name(Variant::Type p_type);
    // The operator's display name ("==" ... "in"); an index error and the empty String past OP_IN.
    static String get_operator_name(Operator p_op);
    static bool can_convert(Type p_type_from, Type p_type_to);

    // True when the value is its type's zero value (Nil, false, 0, empty, identity, null object...).
    bool is_zero() const;
    _FORCE_INLINE_ bool booleanize() const { return !is_zero(); }

    // Releases the payload by type and becomes Nil.
    void clear();
    // Makes this Variant a copy of p_variant (shares bodies, copies heap blocks). A heap block that
    // cannot be allocated is reported and leaves this Variant unchanged.
    void reference(const Variant &p_variant);
    // Assignment with in-place paths for equal types.
    void operator=(const Variant &p_variant);

    // Conversions. None reports (the one exception: RID of a deleted object) and none fails: a value
    // that cannot become the asked type gives that type's default.
    operator bool() const;
    operator signed int() const;
    operator unsigned int() const;
    operator signed short() const;
    operator unsigned short() const;
    operator signed char() const;
    operator unsigned char() const;
    operator int64_t() const;
    operator uint64_t() const;
    operator float() const;
    operator double() const;
    operator String() const;
    operator StringName() const;
    operator Vector2() const;
    operator Rect2() const;
    operator Vector3() const;
    operator Plane() const;
    operator ::AABB() const;
    operator Quat() const;
    operator Basis() const;
    operator Transform() const;
    operator Transform2D() const;
    operator Color() const;
    operator NodePath() const;
    operator RID() const;
    operator Object *() const;
    operator Dictionary() const;
    operator Array() const;
    operator PoolByteArray() const;
    operator PoolIntArray() const;
    operator PoolRealArray() const;
    operator PoolStringArray() const;
    operator PoolVector2Array() const;
    operator PoolVector3Array() const;
    operator PoolColorArray() const;
    operator Vector<Variant>() const;
    operator Vector<uint8_t>() const;
    operator Vector<int>() const;
    operator Vector<real_t>() const;
    operator Vector<String>() const;
    operator Vector<Vector2>() const;
    operator Vector<Vector3>() const;
    operator Vector<Color>() const;
    operator Vector<Plane>() const;

    // The object's instance id as recorded when the Variant took it: kept after a plain object died;
    // 0 for the null Object, for a reference-counted object and for every other type.
    uint64_t get_object_instance_id() const;
    // A record is held and its object has died.
    bool is_invalid_object() const;

    // Hash and key equality of hash maps keyed by Variants (Dictionary keys): different types never
    // match, floats match when equal or both NaN. Nesting deeper than 1024 containers is reported and
    // cut off there.
    uint32_t hash() const;
    bool hash_compare(const Variant &p_variant) const;

    // Different types: unequal, and ordered by type value; same types: the evaluator's answer.
    bool operator==(const Variant &p_variant) const;
    bool operator!=(const Variant &p_variant) const;
    bool operator<(const Variant &p_variant) const;

    // Applies one operator; r_valid is false (and r_ret untouched) when the pair is not supported.
    // r_ret may be p_a or p_b. Prints nothing.
    static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);

    // A copy in which an Array or a Dictionary gets a new body (nested containers too when p_deep);
    // other values are copied as they are. Nesting deeper than 1024 containers is reported and the
    // deeper levels are shared instead of duplicated.
    Variant duplicate(bool p_deep = false) const;

    Variant(bool p_bool);
    Variant(signed int p_int);
    Variant(unsigned int p_int);
    Variant(signed long p_int);
    Variant(unsigned long p_int);
    Variant(signed long long p_int);
    Variant(unsigned long long p_int);
    Variant(signed short p_short);
    Variant(unsigned short p_short);
    Variant(signed char p_char);
    Variant(unsigned char p_char); // zero-extended: 0xE9 is 233
    Variant(float p_float);
    Variant(double p_double);
    Variant(const String &p_string);
    Variant(const StringName &p_string);
    // Bytes widened as Latin-1 (zero-extended); null gives the empty String.
    Variant(const char *const p_cstring);
    Variant(const CharType *p_wstring);
    Variant(const Vector2 &p_vector2);
    Variant(const Rect2 &p_rect2);
    Variant(const Vector3 &p_vector3);
    Variant(const Plane &p_plane);
    Variant(const ::AABB &p_aabb);
    Variant(const Quat &p_quat);
    Variant(const Basis &p_matrix);
    Variant(const Transform2D &p_transform);
    Variant(const Transform &p_transform);
    Variant(const Color &p_color);
    Variant(const NodePath &p_node_path);
    Variant(const RID &p_rid);
    // A plain object through its record; a reference-counted one holding a count; null: the null
    // Object.
    Variant(const Object *p_object);
    Variant(const Dictionary &p_dictionary);
    Variant(const Array &p_array);
    Variant(const PoolByteArray &p_raw_array);
    Variant(const PoolIntArray &p_int_array);
    Variant(const PoolRealArray &p_real_array);
    Variant(const PoolStringArray &p_string_array);
    Variant(const PoolVector2Array &p_vector2_array);
    Variant(const PoolVector3Array &p_vector3_array);
    Variant(const PoolColorArray &p_color_array);
    Variant(const PoolVector<Plane> &p_array); // an Array of Plane Variants
    // Engine vectors are copied into a new pool array (an Array for Variant and Plane elements).
    Variant(const Vector<Variant> &p_array);
    Variant(const Vector<uint8_t> &p_array);
    Variant(const Vector<int> &p_array);
    Variant(const Vector<real_t> &p_array);
    Variant(const Vector<String> &p_array);
    Variant(const Vector<Vector2> &p_array);
    Variant(const Vector<Vector3> &p_array);
    Variant(const Vector<Color> &p_array);
    Variant(const Vector<Plane> &p_array);

    Variant(const Variant &p_variant);
    _FORCE_INLINE_ Variant() {}
    _FORCE_INLINE_ ~Variant() {
        if (type != Variant::NIL) {
            clear();
        }
    }
};

static_assert(sizeof(Variant) == 24, "a Variant is a 32-bit type tag and 16 bytes of 64-bit aligned payload");

// Argument and default-argument lists.
Vector<Variant> varray();
Vector<Variant> varray(const Variant &p_arg1);
Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2);
// The leading arguments that are not Nil, in order: the first Nil ends the list.
Vector<Variant> make_variant_vector(const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(),
                                    const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(),
                                    const Variant &p_arg5 = Variant());

// Hasher and key comparison of hash maps keyed by Variants.
struct VariantHasher {
    static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

struct VariantComparator {
    static _FORCE_INLINE_ bool compare(const Variant &p_lhs, const Variant &p_rhs) { return p_lhs.hash_compare(p_rhs); }
};

#endif // VEXEL_VARIANT_H
