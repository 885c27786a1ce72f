#ifndef VEXEL_VARIANT_H
#define VEXEL_VARIANT_H

// Variant: the engine's dynamic value, one 24-byte object holding a value of any of the 27 built-in
// types: a 32-bit type tag, then 16 bytes of payload aligned for 64-bit access.
//
// How each type is held:
//  - inline in the payload: bool, int (64-bit), float (double), Vector2, Rect2, Vector3, Plane, Quat,
//    Color, RID (its id and table slot);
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
// conversions; comparison wrappers, deep equality; duplication; member access, indexing and iteration;
// message formatting. evaluate and its operators are in variant_op.cpp. The types are listed once, in
// variant_types.h; the operations that only forward to the held type (release, copy, zero test, hash,
// key equality, ==, text) are rows of the table in variant_types.cpp.

#include "core/math/color.h"
#include "core/templates/list.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/string/node_path.h"
#include "core/templates/pool_vector.h"
#include "core/templates/rid.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/templates/vector.h"
#include "core/variant/variant_types.h"
#include "core/variant/visit_guard.h"

class Array;
class Dictionary;
class Object;
class Reference;
struct IP_Address;
struct MethodInfo;
struct PropertyInfo;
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
    // The int base makes any number a script passes a value (no undefined behaviour out of range).
    // NIL, BOOL, INT, REAL, STRING, VECTOR2 (5), RECT2, VECTOR3, TRANSFORM2D, PLANE, QUAT (10), AABB,
    // BASIS, TRANSFORM, COLOR, NODE_PATH (15), _RID, OBJECT, DICTIONARY, ARRAY, POOL_BYTE_ARRAY (20),
    // POOL_INT_ARRAY, POOL_REAL_ARRAY, POOL_STRING_ARRAY, POOL_VECTOR2_ARRAY, POOL_VECTOR3_ARRAY (25),
    // POOL_COLOR_ARRAY, VARIANT_MAX (27): the order of core/variant/variant_types.h.
    enum Type : int {
#define VEXEL_VARIANT_TYPE_ENUM(m_type, m_class, m_name, m_storage) m_type,
        VEXEL_VARIANT_TYPES(VEXEL_VARIANT_TYPE_ENUM)
#undef VEXEL_VARIANT_TYPE_ENUM
        VARIANT_MAX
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
            CALL_ERROR_INVALID_METHOD,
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
    friend class Array;         // duplication with the depth count
    friend class Dictionary;    // duplication with the depth count
    friend struct _VariantCall; // built-in method thunks read and change the payload in place

    // Payload of an Object Variant. At most one is set; both null is the null Object.
    struct ObjData {
        ObjectRC *rc;   // record of a plain object (this Variant holds one share), or null
        Reference *ref; // reference-counted object (this Variant holds one count), or null
    };

    Type type = NIL;

    // Types whose payload is plain bytes with nothing to release (PLAIN in core/variant/variant_types.h):
    // Nil, bool, int, float, Vector2, Rect2, Vector3, Plane, Quat, Color and RID.
#define VEXEL_VARIANT_PLAIN_BIT(m_type, m_class, m_name, m_storage)                                                   \
    | (VariantStorage::m_storage == VariantStorage::PLAIN ? (1u << m_type) : 0u)
    static constexpr uint32_t _PLAIN_TYPES = 0u VEXEL_VARIANT_TYPES(VEXEL_VARIANT_PLAIN_BIT);
#undef VEXEL_VARIANT_PLAIN_BIT
    static _FORCE_INLINE_ bool _is_plain(Type p_type) { return (_PLAIN_TYPES >> p_type) & 1u; }

    // The operations that only forward to the held type, one row per type in the order of Type,
    // generated from core/variant/variant_types.h (variant.cpp, section 2). Index only with a valid
    // type.
    struct _TypeOps {
        const char *name;
        // Releases the payload; the type is already Nil. Null for plain types.
        void (*destroy)(Variant &r_self);
        // Makes r_dst, whose payload holds nothing to release, a copy of p_src (payload, then type).
        // False, with r_dst untouched, when a heap block could not be allocated (the allocator
        // reported it).
        bool (*copy)(Variant &r_dst, const Variant &p_src);
        // Overwrites r_dst's value with p_src's, both of this type, in place (a heap block is reused).
        void (*assign)(Variant &r_dst, const Variant &p_src);
        // The rest read values of this type (both of it for the comparisons), as is_zero, hash,
        // hash_compare, the evaluator's == and the text conversion describe them; p_visit is the
        // chain of containers open in the walk, as for _hash.
        bool (*is_zero)(const Variant &p_self);
        uint32_t (*hash)(const Variant &p_self, const VisitGuard *p_visit);
        bool (*hash_compare)(const Variant &p_a, const Variant &p_b, const VisitGuard *p_visit);
        bool (*equal)(const Variant &p_a, const Variant &p_b);
        String (*stringify)(const Variant &p_self, const VisitGuard *p_open);
    };
    static const _TypeOps _type_ops[VARIANT_MAX];
    struct _Ops; // the per-type operations the table is made of (variant.cpp)

    // The copy constructor's path for other than plain types: this payload holds p_variant's bytes.
    void _init_copy(const Variant &p_variant);
    void _assign(const Variant &p_variant);

    // Zeroed at construction, so the inline copies of plain values never read indeterminate bytes.
    union {
        uint8_t _mem[sizeof(ObjData) > (sizeof(real_t) * 4) ? sizeof(ObjData) : (sizeof(real_t) * 4)];
        bool _bool;
        int64_t _int;
        double _real;
        Transform2D *_transform2d;
        ::AABB *_aabb;
        Basis *_basis;
        Transform *_transform;
        void *_ptr;
    } _data alignas(8) = {};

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

    // Recursive operations (hashing, key comparison, deep comparison, duplication, printing, the
    // evaluator's Array comparisons) pass the chain of container bodies they have open
    // (core/variant/visit_guard.h), so a value that contains itself is cut off where it is met again
    // instead of being followed until the stack runs out.
    _FORCE_INLINE_ uint32_t _hash(const VisitGuard *p_visit) const { return _type_ops[type].hash(*this, p_visit); }
    _FORCE_INLINE_ bool _hash_compare(const Variant &p_variant, const VisitGuard *p_visit) const {
        return type == p_variant.type && _type_ops[type].hash_compare(*this, p_variant, p_visit);
    }
    bool _deep_equal(const Variant &p_variant, int p_recursion_count, const VisitGuard *p_visit) const;
    Variant _duplicate(bool p_deep, int p_depth) const;
    _FORCE_INLINE_ String _stringify(const VisitGuard *p_open) const { return _type_ops[type].stringify(*this, p_open); }
    // The evaluator's == of two Arrays, element by element (variant_op.cpp): an Array met again
    // inside itself is reported and compares unequal.
    static bool _array_equal(const Array &p_a, const Array &p_b);

    // Helpers of evaluate (variant_op.cpp). The bool ones give the operator's result and set r_valid
    // false for pairs they do not accept.
    static bool _evaluate_equal(const Variant &p_a, const Variant &p_b, bool &r_valid);
    static bool _evaluate_order(Operator p_op, const Variant &p_a, const Variant &p_b, bool &r_valid);
    static bool _evaluate_in(const Variant &p_a, const Variant &p_b, bool &r_valid);
    // Every operator and pair; evaluate answers the frequent number pairs itself first.
    static void _evaluate_general(Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);
    static void _evaluate_comparison(Operator p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret,
                                     bool &r_valid);
    // The evaluator's Array comparisons open on this thread, innermost first (they nest through
    // operator== and operator< of the elements); a scope opens one for as long as it lives.
    static thread_local const VisitGuard *_open_comparison;
    struct _ComparisonScope;

    // Member access of the math and colour types (variant.cpp, section 7). p_member is one of the
    // member ids of that section; p_keyed tells a keyed write (set) from a named one (set_named),
    // which differ only for Plane's "d".
    Variant _get_member(int p_member, bool &r_valid) const;
    bool _set_member(int p_member, const Variant &p_value, bool p_keyed);
    // Numeric keys of the math and colour types.
    Variant _get_index(const Variant &p_key, bool &r_valid) const;
    bool _set_index(const Variant &p_key, const Variant &p_value);
    // One step of an object's own iteration through its script methods "_iter_init" / "_iter_next".
    bool _iter_object(const StringName &p_method, Variant &r_iter, bool &r_valid) const;

    // Writes a number into r_ret without going through the general assignment when r_ret holds
    // nothing to release.
    static _FORCE_INLINE_ void _set_int(Variant &r_ret, int64_t p_value) {
        if (r_ret.type > REAL) {
            r_ret.clear();
        }
        r_ret.type = INT;
        r_ret._data._int = p_value;
    }
    static _FORCE_INLINE_ void _set_real(Variant &r_ret, double p_value) {
        if (r_ret.type > REAL) {
            r_ret.clear();
        }
        r_ret.type = REAL;
        r_ret._data._real = p_value;
    }
    static _FORCE_INLINE_ void _set_bool(Variant &r_ret, bool p_value) {
        if (r_ret.type > REAL) {
            r_ret.clear();
        }
        r_ret.type = BOOL;
        r_ret._data._bool = p_value;
    }

public:
    _FORCE_INLINE_ Type get_type() const { return type; }
    // The type's name ("Nil" ... "PoolColorArray"); the empty String outside 0 to 26.
    static String get_type_name(Variant::Type p_type);
    // The operator's display name ("==" ... "in"); an index error and the empty String past OP_IN.
    static String get_operator_name(Operator p_op);
    // Whether a conversion keeps the value. can_convert is the wider test that Variant::construct
    // and the script compiler ask; can_convert_strict the narrower one for declared types (no
    // numbers from Strings, Strings only from NodePaths).
    static bool can_convert(Type p_type_from, Type p_type_to);
    static bool can_convert_strict(Type p_type_from, Type p_type_to);

    // The payload of a number or a bool, for hot paths that tested get_type() first (the script
    // machine's typed operators); for any other type the value means nothing.
    _FORCE_INLINE_ int64_t get_int_unchecked() const { return _data._int; }
    _FORCE_INLINE_ double get_real_unchecked() const { return _data._real; }
    _FORCE_INLINE_ bool get_bool_unchecked() const { return _data._bool; }
    // The String held, for callers that tested get_type() == STRING first (the script machine builds
    // text in place through it); for any other type it must not be called.
    _FORCE_INLINE_ String &get_string_unchecked() { return *_as<String>(); }
    _FORCE_INLINE_ const String &get_string_unchecked() const { return *_as<String>(); }
    // The same for the containers, for callers that tested get_type() == DICTIONARY or ARRAY (the
    // script machine's keyed reads and writes).
    Dictionary &get_dictionary_unchecked();
    Array &get_array_unchecked();
    // Makes this Variant the number or bool, releasing what it held; in place over a number.
    _FORCE_INLINE_ void set_int(int64_t p_value) { _set_int(*this, p_value); }
    _FORCE_INLINE_ void set_real(double p_value) { _set_real(*this, p_value); }
    _FORCE_INLINE_ void set_bool(bool p_value) { _set_bool(*this, p_value); }

    // True when the value is its type's zero value (Nil, false, 0, empty, identity, null object...).
    _FORCE_INLINE_ bool is_zero() const { return _type_ops[type].is_zero(*this); }
    _FORCE_INLINE_ bool booleanize() const { return !is_zero(); }

    // Releases the payload by type and becomes Nil.
    void clear();
    // Makes this Variant a copy of p_variant (shares bodies, copies heap blocks). A heap block that
    // cannot be allocated is reported and leaves this Variant unchanged.
    void reference(const Variant &p_variant);
    // Assignment with in-place paths for equal types; plain values onto plain values are copied
    // inline.
    _FORCE_INLINE_ void operator=(const Variant &p_variant) {
        if ((_PLAIN_TYPES >> type) & (_PLAIN_TYPES >> p_variant.type) & 1u) { // one test for both
            type = p_variant.type;
            _data = p_variant._data;
            return;
        }
        _assign(p_variant);
    }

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
    operator Vector<RID>() const;
    operator IP_Address() const; // the text constructor of a String value; empty otherwise // element i: operator RID of element i of operator Array

    // The object's instance id as recorded when the Variant took it: kept after a plain object died;
    // 0 for the null Object, for a reference-counted object and for every other type.
    uint64_t get_object_instance_id() const;
    // A record is held and its object has died.
    bool is_invalid_object() const;

    // Hash and key equality of hash maps keyed by Variants (Dictionary keys): different types never
    // match, floats match when equal or both NaN. A container met again inside itself, and nesting
    // deeper than 1024 containers, is reported and cut off there (the cut-off part hashes as nothing
    // and never matches).
    _FORCE_INLINE_ uint32_t hash() const { return _hash(nullptr); }
    _FORCE_INLINE_ bool hash_compare(const Variant &p_variant) const { return _hash_compare(p_variant, nullptr); }

    // Different types: unequal, and ordered by type value; same types: the evaluator's answer.
    bool operator==(const Variant &p_variant) const;
    bool operator!=(const Variant &p_variant) const;
    bool operator<(const Variant &p_variant) const;

    // Structural equality: Arrays element by element and Dictionaries entry by entry in insertion
    // order (the same entries in another order are not equal), any other value by operator==.
    // p_recursion_count is the nesting level of this call (0 at the top). Past 1024 levels, and for a
    // container met again inside itself, the failure is reported and the answer is false.
    bool deep_equal(const Variant &p_variant, int p_recursion_count = 0) const;

    // Applies one operator; r_valid is false (and r_ret untouched) when the pair is not supported,
    // for an integer division or remainder by 0 or of the lowest int by -1, and for a shift count
    // outside 0..63. A failed `in` sets r_valid false and r_ret to false. r_ret may be p_a or p_b.
    // Prints nothing.
    static void evaluate(const Operator &p_op, const Variant &p_a, const Variant &p_b, Variant &r_ret, bool &r_valid);

    // The value at fraction p_c from p_a to p_b (not clamped: outside 0..1 extrapolates), by type:
    // numbers and vectors per component, rotations spherically, Strings by a character mix, the
    // number and vector pool arrays per element when both have the same non-zero size. An int and a
    // float give a float; ints stay 64-bit. Values that cannot be mixed give p_a, except two
    // Dictionaries, which leave r_dst as it was. r_dst may be p_a or p_b. (variant_interpolate.cpp)
    static void interpolate(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);
    // p_a plus p_b weighted by p_c (an offset added to a base value): numbers, vectors, Rect2 and
    // AABB per component, Quat by rotating p_a by the identity slerped towards p_b, Color capped at
    // 1.0 per channel. An int and a float give a float; other mixed pairs give p_a. Other types
    // switch from p_a to p_b at p_c 0.5. r_dst may be p_a or p_b. (variant_interpolate.cpp)
    static void blend(const Variant &p_a, const Variant &p_b, float p_c, Variant &r_dst);

    // A copy in which an Array or a Dictionary gets a new body (nested containers too when p_deep);
    // other values are copied as they are. A container met again inside itself, and nesting deeper
    // than 1024 containers, is reported and shared there instead of duplicated.
    Variant duplicate(bool p_deep = false) const;

    // -- Member access, indexing and iteration (variant.cpp) -----------------------------------------
    // None of these prints: a key, name or value that does not fit the held type only clears the
    // validity flag. A numeric key is an int or a float (truncated) taken as a 32-bit index, a negative
    // one counting from the end. Keyed access reads and writes the members of the math and colour types
    // by their names in a String key ("x", "position", "r8" ...), characters of a String, elements of
    // an Array or pool array, dictionary entries and object properties.

    // The member, character or element at p_key; Nil with *r_valid (may be null) false when there is
    // none.
    Variant get(const Variant &p_key, bool *r_valid = nullptr) const;
    // Writes p_value at p_key in place; nothing changes unless *r_valid (may be null) becomes true. A
    // Dictionary gains the key; an Array or a String never grows (a String element may be replaced by
    // a longer or empty text).
    void set(const Variant &p_key, const Variant &p_value, bool *r_valid = nullptr);
    // The member by interned name: the math and colour types match the core names only; an Object
    // reads its property; other values are read by keyed access with the name's text.
    Variant get_named(const StringName &p_name, bool *r_valid = nullptr) const;
    // The member write by interned name, the counterpart of get_named (an int or float for every
    // number member, Plane's "d" included).
    void set_named(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr);
    void set_member(const StringName &p_name, const Variant &p_value, bool *r_valid = nullptr) {
        set_named(p_name, p_value, r_valid);
    }
    // Iteration, with r_iter kept by the caller between steps: iter_init sets the first iterator and
    // iter_next advances it, each true while there is an element; iter_get reads the element at an
    // iterator. Numbers count from 0 to below the value, a Vector2 (from, to) and a Vector3 (from,
    // to, step) are integer ranges, a Dictionary yields its keys in insertion order, Strings, Arrays
    // and pool arrays their indices; an Object runs its "_iter_init", "_iter_next" and "_iter_get"
    // methods. r_valid is false for a type that cannot be iterated (and for an iterator outside
    // the container in iter_get); the end of an iteration keeps it true.
    bool iter_init(Variant &r_iter, bool &r_valid) const;
    bool iter_next(Variant &r_iter, bool &r_valid) const;
    Variant iter_get(const Variant &r_iter, bool &r_valid) const;

    // -- Built-in methods, constructors and constants (variant_call.cpp) --------------------------
    // Calls the method p_method of this value's type with defaults filled from the end; an Object
    // value forwards to the object. r_ret, when not null, receives the result of a successful call.
    void call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant *r_ret, CallError &r_error);
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, CallError &r_error);
    // The same call with its method looked up once, for callers that call one name on values of
    // one type again and again (a script's call site): find_builtin_method gives the method of a
    // type (null when it has none), valid while get_builtin_method_generation() stays the same;
    // call_builtin_method calls it on a value of that type, with the errors call gives.
    //
    // A method's record as the call reads it; the registry (variant_call.cpp) extends it with the
    // defaults and the declared types, and only it makes records. func runs the method into r_ret
    // (Nil on entry) on p_self, changed in place by mutating methods, with at least arg_count
    // argument pointers.
    struct BuiltinMethod {
        void (*func)(Variant &r_ret, Variant &p_self, const Variant **p_args) = nullptr;
        int32_t arg_count = 0;

    protected:
        BuiltinMethod() {}
    };
    static const BuiltinMethod *find_builtin_method(Type p_type, const StringName &p_method);
    static uint64_t get_builtin_method_generation();
    // In line where every declared argument is given, the common case; missing ones come from the
    // defaults out of line.
    _FORCE_INLINE_ Variant call_builtin_method(const BuiltinMethod *p_method, const Variant **p_args, int p_argcount,
                                               CallError &r_error) {
        Variant ret;
        if (likely(p_argcount >= p_method->arg_count)) {
            r_error.error = CallError::CALL_OK;
            p_method->func(ret, *this, p_args); // arguments past the declared ones are ignored
        } else {
            _call_builtin_method_with_defaults(p_method, p_args, p_argcount, ret, r_error);
        }
        return ret;
    }

private:
    void _call_builtin_method_with_defaults(const BuiltinMethod *p_method, const Variant **p_args, int p_argcount,
                                            Variant &r_ret, CallError &r_error);

public:
    bool has_method(const StringName &p_method) const;
    static Vector<Variant::Type> get_method_argument_types(Variant::Type p_type, const StringName &p_method);
    static Variant::Type get_method_return_type(Variant::Type p_type, const StringName &p_method,
                                                bool *r_has_return = nullptr);
    static Vector<Variant> get_method_default_arguments(Variant::Type p_type, const StringName &p_method);
    static bool is_method_const(Variant::Type p_type, const StringName &p_method);
    // Appends one description per built-in method of the held value's type (name, argument types,
    // defaults, METHOD_FLAG_CONST when const); nothing for a type without built-in methods. An
    // Object value lists nothing here: its methods are its class's.
    void get_method_list(List<MethodInfo> *p_list) const;
    // The text of a failed call on p_base ("Call OK" for success).
    static String describe_call_error(Object *p_base, const StringName &p_method, const Variant **p_argptrs,
                                      int p_argcount, const CallError &p_error);
    // A value of p_type from the arguments: the default with none, a copy or conversion with one
    // (only conversions can_convert allows when p_strict), else a registered constructor.
    static Variant construct(const Variant::Type p_type, const Variant **p_args, int p_argcount, CallError &r_error,
                             bool p_strict = true);
    // Appends one description per registered constructor of p_type, then one per type that converts to it
    // (a single argument "from").
    static void get_constructor_list(Variant::Type p_type, List<MethodInfo> *p_list);
    bool to_bool() const { return booleanize(); }
    static void get_constants_for_type(Variant::Type p_type, List<StringName> *p_constants);
    // Appends the members of the held value (vector components, rectangle corners, colour channels,
    // the String keys of a Dictionary, the properties of an object); nothing for other types.
    void get_property_list(List<PropertyInfo> *p_list) const;
    static bool has_constant(Variant::Type p_type, const StringName &p_value);
    static Variant get_constant_value(Variant::Type p_type, const StringName &p_value, bool *r_valid = nullptr);

    // In line: a built-in method's number or bool result is stored without a call.
    _FORCE_INLINE_ Variant(bool p_bool) : type(BOOL) { _data._bool = p_bool; }
    _FORCE_INLINE_ Variant(signed int p_int) : type(INT) { _data._int = p_int; }
    _FORCE_INLINE_ Variant(unsigned int p_int) : type(INT) { _data._int = p_int; }
    _FORCE_INLINE_ Variant(signed long p_int) : type(INT) { _data._int = p_int; }
    _FORCE_INLINE_ Variant(unsigned long p_int) : type(INT) { _data._int = (int64_t)p_int; } // the 64 bits as they are
    _FORCE_INLINE_ Variant(signed long long p_int) : type(INT) { _data._int = p_int; }
    _FORCE_INLINE_ Variant(unsigned long long p_int) : type(INT) { _data._int = (int64_t)p_int; }
    _FORCE_INLINE_ Variant(signed short p_short) : type(INT) { _data._int = p_short; }
    _FORCE_INLINE_ Variant(unsigned short p_short) : type(INT) { _data._int = p_short; }
    _FORCE_INLINE_ Variant(signed char p_char) : type(INT) { _data._int = p_char; }
    _FORCE_INLINE_ Variant(unsigned char p_char) : type(INT) { _data._int = p_char; } // zero-extended: 0xE9 is 233
    _FORCE_INLINE_ Variant(float p_float) : type(REAL) { _data._real = p_float; }
    _FORCE_INLINE_ Variant(double p_double) : type(REAL) { _data._real = p_double; }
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
    Variant(const IP_Address &p_address); // its text form, a String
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

    // Plain types (numbers, the inline math types, colour, RID) are copied as bytes inline; the rest
    // through the type's row. The bytes are taken first in every case (no zeroing to overwrite).
    _FORCE_INLINE_ Variant(const Variant &p_variant) : type(p_variant.type), _data(p_variant._data) {
        if (unlikely(!_is_plain(type))) {
            _init_copy(p_variant);
        }
    }
    // A Variant is relocatable by its bytes: a move takes the payload as it is and leaves the
    // source Nil, with no count touched.
    _FORCE_INLINE_ Variant(Variant &&p_variant) noexcept : type(p_variant.type), _data(p_variant._data) {
        p_variant.type = NIL;
    }
    _FORCE_INLINE_ void operator=(Variant &&p_variant) noexcept {
        if (this == &p_variant) {
            return;
        }
        // Taken first: the source may live inside the payload released here.
        const Type taken_type = p_variant.type;
        const decltype(_data) taken = p_variant._data;
        p_variant.type = NIL;
        if (!_is_plain(type)) {
            clear();
        }
        type = taken_type;
        _data = taken;
    }
    _FORCE_INLINE_ Variant() {}
    _FORCE_INLINE_ ~Variant() {
        if (!_is_plain(type)) {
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

// p_text formatted by String::sprintf with exactly the values given (a Nil value among them too, which
// prints as "Null"). A template that does not fit the values is reported, with the formatter's
// error text as the message, and gives the empty String. Engine code builds its messages with it.
String vformat(const String &p_text);
String vformat(const String &p_text, const Variant &p1);
String vformat(const String &p_text, const Variant &p1, const Variant &p2);
String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3);
String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4);
String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4,
               const Variant &p5);

// Hasher and key comparison of hash maps keyed by Variants.
struct VariantHasher {
    static _FORCE_INLINE_ uint32_t hash(const Variant &p_variant) { return p_variant.hash(); }
};

struct VariantComparator {
    static _FORCE_INLINE_ bool compare(const Variant &p_lhs, const Variant &p_rhs) { return p_lhs.hash_compare(p_rhs); }
};

#endif // VEXEL_VARIANT_H
