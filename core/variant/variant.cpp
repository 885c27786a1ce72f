/*
 * Implements a tagged value: the type tag says which payload is live, and per-type copying,
 * assigning, comparing and releasing go through the _type_ops table indexed by that tag. The
 * constructors here place small payloads inline in _data._mem and larger ones in heap blocks, and
 * set the tag last, so a value does not claim a payload it lacks. Conversions read the payload by
 * tag and fall back to a default value when no rule fits. Keyed and named access share the member
 * helpers and report success through a flag. Iteration runs as iter_init, then iter_get and
 * iter_next in turn, with the caller holding the iterator. Deep equality and duplication recurse
 * under a depth limit and a chain of stack-held guards that ends cycles.
 */
#include "core/variant/variant.h"

// Sections:
//   1. Type names
//   2. Lifecycle: clear, reference, assignment
//   3. Constructors and the vector builders
//   4. Conversions
//   5. The comparison wrappers and deep equality
//   6. Duplication
//   7. Member access, indexing and iteration
//   8. Message formatting

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "core/variant/array.h"
#include "core/string/core_string_names.h"
#include "core/variant/dictionary.h"
#include "core/object/object.h"
#include "core/object/object_rc.h"
#include "core/object/reference.h"
#include "core/io/ip_address.h"
#include "core/io/resource.h"

// -- 1. Type names ---------------------------------------------------------------------------------

String Variant::get_type_name(Variant::Type p_type) {
    // The unsigned cast lets one comparison reject both ends: a tag of -1 becomes 4294967295 and
    // fails the test just as VARIANT_MAX does, so the table is not indexed outside its entries.
    if ((unsigned int)p_type >= (unsigned int)VARIANT_MAX) {
        return "";
    }
    return _type_ops[p_type].name;
}

// The conversions that the loose and the strict rules both allow into a type that is neither a
// number nor a string.
static bool _can_convert_into_compound(Variant::Type p_type_from, Variant::Type p_type_to) {
    // Each case names a target type and answers whether the source is one of its accepted sources.
    // The callers have already dealt with equal types and with Nil on either side, so those pairs
    // need no case here.
    switch (p_type_to) {
    case Variant::TRANSFORM2D:
        return p_type_from == Variant::TRANSFORM;
    case Variant::QUAT:
        return p_type_from == Variant::BASIS;
    case Variant::BASIS:
        return p_type_from == Variant::QUAT || p_type_from == Variant::VECTOR3;
    case Variant::TRANSFORM:
        return p_type_from == Variant::TRANSFORM2D || p_type_from == Variant::QUAT || p_type_from == Variant::BASIS;
    case Variant::COLOR:
        return p_type_from == Variant::STRING || p_type_from == Variant::INT;
    case Variant::NODE_PATH:
        return p_type_from == Variant::STRING;
    case Variant::_RID:
        return p_type_from == Variant::OBJECT;
    case Variant::ARRAY:
        // This range test depends on the pool array tags being declared consecutively, from
        // POOL_BYTE_ARRAY to POOL_COLOR_ARRAY. A tag inserted between them would be accepted as a
        // pool array.
        return p_type_from >= Variant::POOL_BYTE_ARRAY && p_type_from <= Variant::POOL_COLOR_ARRAY;
    case Variant::POOL_BYTE_ARRAY:
    case Variant::POOL_INT_ARRAY:
    case Variant::POOL_REAL_ARRAY:
    case Variant::POOL_STRING_ARRAY:
    case Variant::POOL_VECTOR2_ARRAY:
    case Variant::POOL_VECTOR3_ARRAY:
    case Variant::POOL_COLOR_ARRAY:
        return p_type_from == Variant::ARRAY;
    default:
        return false;
    }
}

// The answer depends on the two tags alone, not on a value: STRING to INT is true even for text
// that holds no number. The order of the tests matters, because the Nil source is settled before
// the STRING target is looked at, so Nil to STRING is false.
bool Variant::can_convert(Variant::Type p_type_from, Variant::Type p_type_to) {
    if (p_type_from == p_type_to) {
        return true;
    }
    if (p_type_to == NIL) {
        return true; // every value converts to Nil
    }
    // Nil can stand in for a null object and for nothing else, apart from the Nil target accepted
    // above.
    if (p_type_from == NIL) {
        return p_type_to == OBJECT;
    }
    if (p_type_to == STRING) {
        // Objects are the one source refused here; the Nil source has already returned.
        return p_type_from != OBJECT;
    }

    switch (p_type_to) {
    case BOOL:
    case INT:
    case REAL:
        return p_type_from == BOOL || p_type_from == INT || p_type_from == REAL || p_type_from == STRING;
    default:
        return _can_convert_into_compound(p_type_from, p_type_to);
    }
}

// Stricter than can_convert in its treatment of text: a string no longer counts as a number, and
// STRING itself accepts just a NODE_PATH. So STRING to INT is true there and false here, while INT
// to REAL is true in both. Compound targets follow the same shared rules.
bool Variant::can_convert_strict(Variant::Type p_type_from, Variant::Type p_type_to) {
    if (p_type_from == p_type_to) {
        return true;
    }
    if (p_type_to == NIL) {
        return true;
    }
    if (p_type_from == NIL) {
        return p_type_to == OBJECT;
    }

    switch (p_type_to) {
    case BOOL:
        return p_type_from == INT || p_type_from == REAL;
    case INT:
        return p_type_from == BOOL || p_type_from == REAL;
    case REAL:
        return p_type_from == BOOL || p_type_from == INT;
    case STRING:
        return p_type_from == NODE_PATH;
    default:
        return _can_convert_into_compound(p_type_from, p_type_to);
    }
}

// -- 2. Lifecycle: clear, reference, assignment (through the per-type table, variant_types.cpp) ----------

void Variant::clear() {
    // The type becomes Nil before anything is released, so code that runs during the release (an
    // object's deletion) never sees a half-released value here.
    void (*const destroy)(Variant &) = _type_ops[type].destroy;
    // The release function had to be fetched before this line, since from here on the tag would
    // select the entry for Nil. The function therefore has to know its payload type by itself and
    // cannot ask the value for it.
    type = NIL;
    // A type whose payload needs no release has a null entry.
    if (destroy) {
        destroy(*this);
    }
}

// Builds the payload in place with placement new. Nothing is destroyed first, so the value must
// not own a payload when this is called; the constructors meet that because the object is new. The
// assertion turns a type that outgrows the inline storage into a build error instead of an
// overwrite of neighbouring memory.
template <class T> void Variant::_init_inline(Type p_type, const T &p_value) {
    static_assert(sizeof(T) <= sizeof(_data._mem), "inline payload too large");
    memnew_placement(_data._mem, T(p_value));
    type = p_type;
}

// The heap counterpart of _init_inline, for types too big to sit in the value. r_slot is the
// payload pointer that belongs to p_type, so the slot and the tag passed in must match, as in AABB
// with _data._aabb.
template <class T> void Variant::_init_block(Type p_type, T *&r_slot, const T &p_value) {
    T *block = memnew(T(p_value));
    if (!block) {
        return; // reported by the allocator; stays Nil
    }
    r_slot = block;
    type = p_type;
}

// Meant for a value under construction: whatever the payload bytes hold is ignored, not released.
// Should the copy not succeed, the Nil set here is what the value keeps.
void Variant::_init_copy(const Variant &p_variant) {
    type = NIL; // until the copy is made
    _type_ops[p_variant.type].copy(*this, p_variant);
}

// Makes this value a copy of another one of whatever type. There are three paths: copying onto
// itself does nothing, a plain current value is overwritten directly, and a value that owns
// something goes through a temporary which is then moved in.
void Variant::reference(const Variant &p_variant) {
    if (this == &p_variant) {
        return;
    }
    const _TypeOps &ops = _type_ops[p_variant.type];
    // The test looks at the current type of this value, not at the type of the source: it asks
    // whether something would be lost by overwriting the payload.
    if (_is_plain(type)) {
        // Nothing to release here: the copy goes straight into the payload.
        ops.copy(*this, p_variant);
        return;
    }
    // Copied aside first: a heap block that cannot be allocated leaves this value as it was, and the
    // value released here may own p_variant.
    Variant copy;
    // On failure the temporary is dropped and this value keeps its old contents.
    if (!ops.copy(copy, p_variant)) {
        return;
    }
    *this = std::move(copy);
}

// Assignment between equal types goes to the type's own assign function, which can count on both
// payloads being of that type. Differing types need the old payload released and a new one built,
// which is the work of reference().
void Variant::_assign(const Variant &p_variant) {
    if (this == &p_variant) {
        return;
    }
    if (type != p_variant.type) {
        reference(p_variant);
        return;
    }
    // Reached with equal tags only, so it makes no difference which of the two selects the table
    // entry.
    _type_ops[type].assign(*this, p_variant);
}

// -- 3. Constructors ---------------------------------------------------------------------------------

Variant::Variant(const String &p_string) {
    _init_inline(STRING, p_string);
}

// An interned name is stored as ordinary text under the STRING tag, so the value does not remember
// that it came from a StringName.
Variant::Variant(const StringName &p_string) {
    _init_inline(STRING, String(p_string));
}

Variant::Variant(const char *const p_cstring) {
    // String widens each byte as Latin-1: 0xE9 is U+00E9, never a negative code unit.
    _init_inline(STRING, String(p_cstring));
}

Variant::Variant(const CharType *p_wstring) {
    // A null pointer gives an empty string, not Nil, so the tag is STRING whatever is passed.
    _init_inline(STRING, p_wstring ? String(p_wstring) : String());
}

Variant::Variant(const Vector2 &p_vector2) {
    _init_inline(VECTOR2, p_vector2);
}

Variant::Variant(const Rect2 &p_rect2) {
    _init_inline(RECT2, p_rect2);
}

Variant::Variant(const Vector3 &p_vector3) {
    _init_inline(VECTOR3, p_vector3);
}

Variant::Variant(const Plane &p_plane) {
    _init_inline(PLANE, p_plane);
}

// The leading :: picks the class. Inside Variant the bare name AABB is the type tag, which is what
// the first argument of _init_block uses.
Variant::Variant(const ::AABB &p_aabb) {
    _init_block(AABB, _data._aabb, p_aabb);
}

Variant::Variant(const Quat &p_quat) {
    _init_inline(QUAT, p_quat);
}

Variant::Variant(const Basis &p_matrix) {
    _init_block(BASIS, _data._basis, p_matrix);
}

Variant::Variant(const Transform2D &p_transform) {
    _init_block(TRANSFORM2D, _data._transform2d, p_transform);
}

Variant::Variant(const Transform &p_transform) {
    _init_block(TRANSFORM, _data._transform, p_transform);
}

Variant::Variant(const Color &p_color) {
    _init_inline(COLOR, p_color);
}

Variant::Variant(const NodePath &p_node_path) {
    _init_inline(NODE_PATH, p_node_path);
}

Variant::Variant(const RID &p_rid) {
    _init_inline(_RID, p_rid);
}

// Addresses have no tag of their own and are kept as text; operator IP_Address parses that text
// again.
Variant::Variant(const IP_Address &p_address) {
    _init_inline(STRING, String(p_address));
}

// Records how an object is held. A reference-counted object is kept alive through obj.ref, while
// another object is reached through the shared record obj.rc, which lets the value notice later
// that the object was deleted. At most one of the two fields is set, and the conversions below
// rely on that to tell the cases apart.
void Variant::_init_object(const Object *p_object) {
    // Both fields null is the null object. A null argument, a failed init_ref and a record that
    // could not be made all end in this state.
    ObjData obj = {nullptr, nullptr};
    // Taking a count or a record changes the object, so the const of the argument has to be
    // dropped.
    Object *object = const_cast<Object *>(p_object);
    if (object) {
        Reference *ref = object->is_reference_counted() ? static_cast<Reference *>(object) : nullptr;
        if (ref) {
            // The first holder of a fresh object spends its initial count, as a Ref would: one count
            // raised either way, and none while the object is being deleted.
            if (ref->init_ref()) {
                obj.ref = ref;
            }
        } else {
            obj.rc = object->_use_rc(); // null (reported) when the record could not be made
        }
    }
    // The tag is OBJECT even for a null object, which therefore stays distinct from Nil.
    _init_inline(OBJECT, obj);
}

Variant::Variant(const Object *p_object) {
    _init_object(p_object);
}

Variant::Variant(const Dictionary &p_dictionary) {
    _init_inline(DICTIONARY, p_dictionary);
}

Variant::Variant(const Array &p_array) {
    _init_inline(ARRAY, p_array);
}

Variant::Variant(const PoolByteArray &p_raw_array) {
    _init_inline(POOL_BYTE_ARRAY, p_raw_array);
}

Variant::Variant(const PoolIntArray &p_int_array) {
    _init_inline(POOL_INT_ARRAY, p_int_array);
}

Variant::Variant(const PoolRealArray &p_real_array) {
    _init_inline(POOL_REAL_ARRAY, p_real_array);
}

Variant::Variant(const PoolStringArray &p_string_array) {
    _init_inline(POOL_STRING_ARRAY, p_string_array);
}

Variant::Variant(const PoolVector2Array &p_vector2_array) {
    _init_inline(POOL_VECTOR2_ARRAY, p_vector2_array);
}

Variant::Variant(const PoolVector3Array &p_vector3_array) {
    _init_inline(POOL_VECTOR3_ARRAY, p_vector3_array);
}

Variant::Variant(const PoolColorArray &p_color_array) {
    _init_inline(POOL_COLOR_ARRAY, p_color_array);
}

// There is no pool array type for planes, so they are stored as an ordinary Array with one Variant
// per plane. If the array cannot be resized the elements are skipped and the result is still of
// type ARRAY.
Variant::Variant(const PoolVector<Plane> &p_array) {
    Array planes;
    const int count = p_array.size();
    if (count > 0 && planes.resize(count) == OK) {
        PoolVector<Plane>::Read r = p_array.read();
        for (int i = 0; i < count; i++) {
            planes[i] = Variant(r[i]);
        }
    }
    *this = Variant(planes);
}

Variant::Variant(const Vector<Plane> &p_array) {
    Array planes;
    const int count = p_array.size();
    if (count > 0 && planes.resize(count) == OK) {
        for (int i = 0; i < count; i++) {
            planes[i] = Variant(p_array[i]);
        }
    }
    *this = Variant(planes);
}

// The elements keep their own types here, so a vector with mixed types becomes an equally mixed
// Array.
Variant::Variant(const Vector<Variant> &p_array) {
    Array array;
    const int count = p_array.size();
    if (count > 0 && array.resize(count) == OK) {
        for (int i = 0; i < count; i++) {
            array[i] = p_array[i];
        }
    }
    *this = Variant(array);
}

// A pool array of the vector's elements, in order; a failed growth (reported) or an empty vector gives
// the empty pool array.
template <class T> void Variant::_init_from_vector(const Vector<T> &p_vector) {
    // The element type decides the resulting tag: the last statement picks the Variant constructor
    // by the type of pool, so a Vector<uint8_t> ends as POOL_BYTE_ARRAY and a Vector<String> as
    // POOL_STRING_ARRAY.
    PoolVector<T> pool;
    const int count = p_vector.size();
    if (count > 0 && pool.resize(count) == OK) {
        // The write access lives in this inner block so that it has ended before the pool is
        // handed to the Variant below.
        typename PoolVector<T>::Write w = pool.write();
        if (w.ptr()) {
            for (int i = 0; i < count; i++) {
                w[i] = p_vector[i];
            }
        }
    }
    *this = Variant(pool);
}

Variant::Variant(const Vector<uint8_t> &p_array) {
    _init_from_vector(p_array);
}

Variant::Variant(const Vector<int> &p_array) {
    _init_from_vector(p_array);
}

Variant::Variant(const Vector<real_t> &p_array) {
    _init_from_vector(p_array);
}

Variant::Variant(const Vector<String> &p_array) {
    _init_from_vector(p_array);
}

Variant::Variant(const Vector<Vector2> &p_array) {
    _init_from_vector(p_array);
}

Variant::Variant(const Vector<Vector3> &p_array) {
    _init_from_vector(p_array);
}

Variant::Variant(const Vector<Color> &p_array) {
    _init_from_vector(p_array);
}

Vector<Variant> varray() {
    return Vector<Variant>();
}

Vector<Variant> varray(const Variant &p_arg1) {
    Vector<Variant> v;
    v.push_back(p_arg1);
    return v;
}

Vector<Variant> varray(const Variant &p_arg1, const Variant &p_arg2) {
    Vector<Variant> v;
    v.push_back(p_arg1);
    v.push_back(p_arg2);
    return v;
}

// Collects arguments up to the first Nil. With (1, 2, Nil, 4, Nil) the result is [1, 2]: the 4 is
// lost because Nil marks the end of the list. A Nil therefore cannot be passed as an element;
// varray() takes it as one.
Vector<Variant> make_variant_vector(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                                    const Variant &p_arg4, const Variant &p_arg5) {
    // Pointers avoid copying the arguments just to loop over them; the referenced values outlive
    // the call.
    const Variant *args[5] = {&p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5};
    Vector<Variant> v;
    for (int i = 0; i < 5; i++) {
        if (args[i]->get_type() == Variant::NIL) {
            break;
        }
        v.push_back(*args[i]);
    }
    return v;
}

// -- 4. Conversions ----------------------------------------------------------------------------------

// A double truncated toward zero into T's range: NaN gives 0, values beyond the range the nearest
// bound, so no conversion traps or wraps unpredictably.
template <class T> static T _real_to_integer(double p_real) {
    // NaN has to be caught first. It compares false against both bounds and would otherwise reach
    // the cast, whose result is undefined for it.
    if (std::isnan(p_real)) {
        return 0;
    }
    if (p_real <= (double)std::numeric_limits<T>::min()) {
        return std::numeric_limits<T>::min();
    }
    // The comparison must be >= and not >. The largest int64_t has no exact double and rounds up
    // to 2^63, which the cast could not represent. With int32_t, 3000000000.0 stops here and gives
    // 2147483647.
    if (p_real >= (double)std::numeric_limits<T>::max()) {
        return std::numeric_limits<T>::max();
    }
    return (T)p_real;
}

Variant::operator bool() const {
    return booleanize();
}

// Integers wrap while floats saturate: the INT 4294967297 gives 1, its low 32 bits, but the REAL
// 4294967297.0 gives 2147483647. Types without a case, Nil and objects among them, give 0.
Variant::operator signed int() const {
    switch (type) {
    case BOOL:
        return _data._bool ? 1 : 0;
    case INT:
        return (int)(uint32_t)(uint64_t)_data._int; // the low 32 bits
    case REAL:
        return _real_to_integer<int32_t>(std::trunc(_data._real));
    case STRING:
        return _as<String>()->to_int();
    default:
        return 0;
    }
}

// The widest integer reading, on which the other integer conversions except the one to signed int
// are built. A REAL is truncated toward zero and held to the range, so -2.9 gives -2.
Variant::operator int64_t() const {
    switch (type) {
    case BOOL:
        return _data._bool ? 1 : 0;
    case INT:
        return _data._int;
    case REAL:
        return _real_to_integer<int64_t>(std::trunc(_data._real));
    case STRING:
        return _as<String>()->to_int64();
    default:
        return 0;
    }
}

// A float from 2^63 up has an unsigned value of its own (up to the unsigned bound, where it
// saturates); anything else keeps the bits of the 64-bit reading, so -1 gives the largest value.
Variant::operator uint64_t() const {
    if (type == REAL && _data._real >= 9223372036854775808.0) {
        if (_data._real >= 18446744073709551616.0) {
            return std::numeric_limits<uint64_t>::max();
        }
        // Casting through int64_t needs a value below 2^63, so 2^63 is taken off first and put
        // back as the top bit. The subtraction is exact in this range: 2^63 + 2048 leaves 2048,
        // and setting bit 63 restores the full amount.
        return (uint64_t)(int64_t)(_data._real - 9223372036854775808.0) | (uint64_t(1) << 63);
    }
    // Negative floats and floats below 2^63 come this way too, so -1.0 gives the same bits as the
    // INT -1.
    return (uint64_t) operator int64_t();
}

// The narrower integer conversions keep the low bits of the 64-bit reading.

Variant::operator unsigned int() const {
    // Unlike the signed conversion, a large float is not held to the 32-bit range: 1e10 is first
    // read as 10000000000 and then cut to its low bits, 1410065408.
    return (unsigned int)(uint64_t) operator int64_t();
}

Variant::operator signed short() const {
    // The step through uint16_t selects the low 16 bits before the sign is applied: 40000 becomes
    // -25536.
    return (signed short)(uint16_t)(uint64_t) operator int64_t();
}

Variant::operator unsigned short() const {
    return (unsigned short)(uint64_t) operator int64_t();
}

Variant::operator signed char() const {
    return (signed char)(uint8_t)(uint64_t) operator int64_t();
}

Variant::operator unsigned char() const {
    // The low 8 bits remain, so 300 gives 44. Byte pools filled from an Array or written by key
    // take their elements through this conversion.
    return (unsigned char)(uint64_t) operator int64_t();
}

Variant::operator double() const {
    switch (type) {
    case BOOL:
        return _data._bool ? 1.0 : 0.0;
    case INT:
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.0.
        return (double)_data._int;
    case REAL:
        return _data._real;
    case STRING:
        return _as<String>()->to_double();
    default:
        return 0.0;
    }
}

Variant::operator float() const {
    return (float)operator double();
}

Variant::operator String() const {
    return _stringify(nullptr);
}

Variant::operator StringName() const {
    if (type == NODE_PATH) {
        const NodePath *np = _as<NodePath>();
        // A path made of one name and nothing else already holds the interned name, so that name
        // is returned without building text. Longer paths, or paths with subnames, are turned into
        // text first.
        if (np->get_name_count() == 1 && np->get_subname_count() == 0) {
            return np->get_name(0);
        }
    }
    return StringName(operator String());
}

Variant::operator Vector2() const {
    if (type == VECTOR2) {
        return *_as<Vector2>();
    }
    if (type == VECTOR3) {
        const Vector3 *v = _as<Vector3>();
        // The z component is dropped.
        return Vector2(v->x, v->y);
    }
    return Vector2();
}

Variant::operator Rect2() const {
    return type == RECT2 ? *_as<Rect2>() : Rect2();
}

Variant::operator Vector3() const {
    if (type == VECTOR3) {
        return *_as<Vector3>();
    }
    if (type == VECTOR2) {
        const Vector2 *v = _as<Vector2>();
        // The missing component becomes 0, so a Vector2 survives the way to Vector3 and back
        // unchanged.
        return Vector3(v->x, v->y, 0);
    }
    return Vector3();
}

Variant::operator Plane() const {
    return type == PLANE ? *_as<Plane>() : Plane();
}

Variant::operator ::AABB() const {
    return type == AABB ? *_data._aabb : ::AABB();
}

// Reads a basis out of the types that carry or describe one. From a TRANSFORM the origin is lost.
// The heap-held types are read through their own pointers, the inline ones through _as.
Variant::operator Basis() const {
    switch (type) {
    case BASIS:
        return *_data._basis;
    case TRANSFORM:
        return _data._transform->basis;
    case QUAT:
        return Basis(*_as<Quat>());
    case VECTOR3:
        return Basis(*_as<Vector3>());
    default:
        return Basis();
    }
}

Variant::operator Quat() const {
    switch (type) {
    case QUAT:
        return *_as<Quat>();
    case BASIS:
        return _data._basis->get_quat();
    case TRANSFORM:
        return _data._transform->basis.get_quat();
    default:
        return Quat();
    }
}

// The reverse widening: a BASIS or QUAT gets a zero origin, and a TRANSFORM2D is embedded in the
// first two axes.
Variant::operator Transform() const {
    switch (type) {
    case TRANSFORM:
        return *_data._transform;
    case BASIS:
        return Transform(*_data._basis, Vector3());
    case QUAT:
        return Transform(Basis(*_as<Quat>()), Vector3());
    case TRANSFORM2D: {
        // The 2D axes become the first two columns of the basis.
        const Transform2D &t = *_data._transform2d;
        Transform m;
        // The two layouts index in opposite order. Transform2D stores elements[column][row] and
        // Basis elements[row][column], so the y part of the 2D x axis, elements[0][1], goes to
        // basis [1][0]. The third row and column and the z of the origin keep what the default
        // Transform gave them.
        m.basis.elements[0][0] = t.elements[0][0];
        m.basis.elements[1][0] = t.elements[0][1];
        m.basis.elements[0][1] = t.elements[1][0];
        m.basis.elements[1][1] = t.elements[1][1];
        m.origin[0] = t.elements[2][0];
        m.origin[1] = t.elements[2][1];
        return m;
    }
    default:
        return Transform();
    }
}

Variant::operator Transform2D() const {
    if (type == TRANSFORM2D) {
        return *_data._transform2d;
    }
    // Undoes the embedding in operator Transform by reading the same six numbers back, so 2D to 3D
    // to 2D is lossless. What a general Transform holds in its third row and column and in origin
    // z is dropped.
    if (type == TRANSFORM) {
        const Transform &t = *_data._transform;
        Transform2D m;
        m.elements[0][0] = t.basis.elements[0][0];
        m.elements[0][1] = t.basis.elements[1][0];
        m.elements[1][0] = t.basis.elements[0][1];
        m.elements[1][1] = t.basis.elements[1][1];
        m.elements[2][0] = t.origin[0];
        m.elements[2][1] = t.origin[1];
        return m;
    }
    return Transform2D();
}

Variant::operator Color() const {
    switch (type) {
    case COLOR:
        return *_as<Color>();
    case STRING:
        return Color::html(*_as<String>());
    case INT:
        // The colour is read from the low 32 bits of the integer; higher bits are ignored.
        return Color::hex((uint32_t)(uint64_t)_data._int);
    default:
        return Color();
    }
}

Variant::operator IP_Address() const {
    if (type == STRING) {
        return IP_Address(*_as<String>());
    }
    return IP_Address();
}

Variant::operator NodePath() const {
    if (type == NODE_PATH) {
        return *_as<NodePath>();
    }
    if (type == STRING) {
        return NodePath(*_as<String>());
    }
    return NodePath();
}

// An RID comes from the value itself or from a held object. An object held by record is asked
// through its get_rid method, while a reference-counted one must be a Resource. Whatever else the
// value holds gives the default RID.
Variant::operator RID() const {
    if (type == _RID) {
        return *_as<RID>();
    }
    if (type != OBJECT) {
        return RID();
    }
    const ObjData &obj = _get_obj();
    if (obj.rc) {
        Object *object = obj.rc->get_ptr();
        // A record outlives its object, so a null pointer here means that the object was deleted
        // after the value was made. That is reported, unlike the quiet default for unsuitable
        // types.
        ERR_FAIL_COND_V_MSG(!object, RID(), "Attempted get RID on a deleted object.");
        // By name: the classes that own an RID (bodies, areas, canvas items) live above the core.
        Variant::CallError error;
        const Variant rid = object->call(CoreStringNames::get_singleton()->get_rid, nullptr, 0, error);
        // Only an RID is taken: an object answered here would be asked again, without end.
        if (error.error != Variant::CallError::CALL_OK || rid.type != _RID) {
            return RID();
        }
        return *rid._as<RID>();
    }
    // Counted objects that are not a Resource, and the null object, end with the default RID.
    const Resource *resource = Object::cast_to<Resource>(obj.ref);
    return resource ? resource->get_rid() : RID();
}

// The common way to reach the held object in this code. It returns null for another type, for a
// null object and for an object deleted in the meantime, so one null test covers the three. The
// pointer adds no count of its own.
Variant::operator Object *() const {
    if (type != OBJECT) {
        return nullptr;
    }
    const ObjData &obj = _get_obj();
    if (obj.rc) {
        return obj.rc->get_ptr();
    }
    return obj.ref;
}

// The id is read from the record and not from the object, so it can still be obtained after the
// object was deleted. Reference-counted and null objects have no record here and give 0.
uint64_t Variant::get_object_instance_id() const {
    if (type != OBJECT) {
        return 0;
    }
    const ObjData &obj = _get_obj();
    return obj.rc ? obj.rc->instance_id : 0;
}

// True when there is a record whose object is gone. A null object has no record, so it is not
// invalid, and a reference-counted object is not tested because this value's count keeps it alive.
bool Variant::is_invalid_object() const {
    return type == OBJECT && _get_obj().rc && !_get_obj().rc->get_ptr();
}

Variant::operator Dictionary() const {
    return type == DICTIONARY ? *_as<Dictionary>() : Dictionary();
}

// The pool array's elements as Variants of their own type.
template <class T> static Array _pool_to_array(const PoolVector<T> &p_pool) {
    Array array;
    const int count = p_pool.size();
    if (count == 0 || array.resize(count) != OK) {
        return array;
    }
    typename PoolVector<T>::Read r = p_pool.read();
    for (int i = 0; i < count; i++) {
        // Each element is wrapped by the constructor for its own type; the bytes of a
        // POOL_BYTE_ARRAY, for example, are not turned into strings.
        array[i] = Variant(r[i]);
    }
    return array;
}

// An ARRAY gives the held array, whose body the result shares, whereas a pool array gives a newly
// built Array. Changes to the latter do not reach the pool. Other types give an empty Array.
Variant::operator Array() const {
    switch (type) {
    case ARRAY:
        return *_as<Array>();
    case POOL_BYTE_ARRAY:
        return _pool_to_array(*_as<PoolByteArray>());
    case POOL_INT_ARRAY:
        return _pool_to_array(*_as<PoolIntArray>());
    case POOL_REAL_ARRAY:
        return _pool_to_array(*_as<PoolRealArray>());
    case POOL_STRING_ARRAY:
        return _pool_to_array(*_as<PoolStringArray>());
    case POOL_VECTOR2_ARRAY:
        return _pool_to_array(*_as<PoolVector2Array>());
    case POOL_VECTOR3_ARRAY:
        return _pool_to_array(*_as<PoolVector3Array>());
    case POOL_COLOR_ARRAY:
        return _pool_to_array(*_as<PoolColorArray>());
    default:
        return Array();
    }
}

// Element i of an Array or of any pool array, converted to T by the Variant conversion; every other
// type gives an empty pool array.
template <class T> static PoolVector<T> _convert_array_to_pool(const Variant &p_variant) {
    PoolVector<T> pool;
    const Variant::Type t = p_variant.get_type();
    // Again relies on the pool array tags being consecutive. Without this test a scalar would
    // still end as an empty pool, but by way of a pointless Array.
    if (t != Variant::ARRAY && (t < Variant::POOL_BYTE_ARRAY || t > Variant::POOL_COLOR_ARRAY)) {
        return pool;
    }
    const Array array = p_variant; // a pool array is read through its elements as Variants
    const int count = array.size();
    if (count == 0 || pool.resize(count) != OK) {
        return pool;
    }
    typename PoolVector<T>::Write w = pool.write();
    if (!w.ptr()) {
        // The pool has already been resized but cannot be written, so a new empty one is returned
        // instead of elements that were not filled in.
        return PoolVector<T>();
    }
    for (int i = 0; i < count; i++) {
        // The cast picks the conversion operator for T. An Array [1, "2", true] read as ints gives
        // 1, 2, 1, and an element with no rule for T gives that operator's default, such as 0 for
        // a Nil.
        w[i] = (T)array.get(i);
    }
    return pool;
}

Variant::operator PoolByteArray() const {
    // The seven pool conversions follow this pattern: a matching type is returned as it is held,
    // and another array type is converted element by element, which may pass through a temporary
    // Array.
    return type == POOL_BYTE_ARRAY ? *_as<PoolByteArray>() : _convert_array_to_pool<uint8_t>(*this);
}

Variant::operator PoolIntArray() const {
    return type == POOL_INT_ARRAY ? *_as<PoolIntArray>() : _convert_array_to_pool<int>(*this);
}

Variant::operator PoolRealArray() const {
    return type == POOL_REAL_ARRAY ? *_as<PoolRealArray>() : _convert_array_to_pool<real_t>(*this);
}

Variant::operator PoolStringArray() const {
    return type == POOL_STRING_ARRAY ? *_as<PoolStringArray>() : _convert_array_to_pool<String>(*this);
}

Variant::operator PoolVector2Array() const {
    return type == POOL_VECTOR2_ARRAY ? *_as<PoolVector2Array>() : _convert_array_to_pool<Vector2>(*this);
}

Variant::operator PoolVector3Array() const {
    return type == POOL_VECTOR3_ARRAY ? *_as<PoolVector3Array>() : _convert_array_to_pool<Vector3>(*this);
}

Variant::operator PoolColorArray() const {
    return type == POOL_COLOR_ARRAY ? *_as<PoolColorArray>() : _convert_array_to_pool<Color>(*this);
}

// A Vector of the pool array's elements, in order; an empty Vector when it cannot grow (reported).
template <class T> static Vector<T> _pool_to_vector(const PoolVector<T> &p_pool) {
    Vector<T> vector;
    const int count = p_pool.size();
    if (count == 0 || vector.resize(count) != OK) {
        return vector;
    }
    typename PoolVector<T>::Read r = p_pool.read();
    // Taken after the resize, since growing the vector can move its storage.
    T *w = vector.ptrw();
    for (int i = 0; i < count; i++) {
        w[i] = r[i];
    }
    return vector;
}

Variant::operator Vector<uint8_t>() const {
    // Works for each array type and not just for byte pools, because the pool conversion runs
    // first and its result is then copied into the vector. The other typed vectors below are built
    // the same way.
    return _pool_to_vector(operator PoolByteArray());
}

Variant::operator Vector<int>() const {
    return _pool_to_vector(operator PoolIntArray());
}

Variant::operator Vector<real_t>() const {
    return _pool_to_vector(operator PoolRealArray());
}

Variant::operator Vector<String>() const {
    return _pool_to_vector(operator PoolStringArray());
}

Variant::operator Vector<Vector2>() const {
    return _pool_to_vector(operator PoolVector2Array());
}

Variant::operator Vector<Vector3>() const {
    return _pool_to_vector(operator PoolVector3Array());
}

Variant::operator Vector<Color>() const {
    return _pool_to_vector(operator PoolColorArray());
}

// Goes through Array instead of a pool, as the elements are to keep their types: a pool of ints
// gives INT elements, and a mixed Array stays mixed.
Variant::operator Vector<Variant>() const {
    const Array array = operator Array();
    Vector<Variant> vector;
    const int count = array.size();
    if (count == 0 || vector.resize(count) != OK) {
        return vector;
    }
    Variant *w = vector.ptrw();
    for (int i = 0; i < count; i++) {
        w[i] = array.get(i);
    }
    return vector;
}

Variant::operator Vector<RID>() const {
    const Array array = operator Array();
    Vector<RID> vector;
    const int count = array.size();
    if (count == 0 || vector.resize(count) != OK) {
        return vector;
    }
    RID *w = vector.ptrw();
    for (int i = 0; i < count; i++) {
        // Each element passes through operator RID, so an array of objects yields the RIDs those
        // objects supply, and unsuitable elements yield the default one.
        w[i] = array.get(i);
    }
    return vector;
}

Variant::operator Vector<Plane>() const {
    const Array array = operator Array();
    Vector<Plane> vector;
    const int count = array.size();
    if (count == 0 || vector.resize(count) != OK) {
        return vector;
    }
    Plane *w = vector.ptrw();
    for (int i = 0; i < count; i++) {
        w[i] = array.get(i); // Plane elements; zero for others
    }
    return vector;
}

// -- 5. Comparison wrappers and deep equality ---------------------------------------------------------------

// The evaluator's == and != of two values of one type, without going through evaluate.
bool Variant::operator==(const Variant &p_variant) const {
    // The types are compared first because the equal function expects two payloads of the same
    // type. It also means that INT 1 and REAL 1.0 differ here.
    return type == p_variant.type && _type_ops[type].equal(*this, p_variant);
}

bool Variant::operator!=(const Variant &p_variant) const {
    return !operator==(p_variant);
}

bool Variant::operator<(const Variant &p_variant) const {
    // Values of different types are ordered by tag alone, not by amount, which gives mixed lists a
    // consistent order between types. Within one type the evaluator's OP_LESS decides.
    if (type != p_variant.type) {
        return type < p_variant.type;
    }
    Variant result;
    bool valid = true;
    evaluate(OP_LESS, *this, p_variant, result, valid);
    return result.booleanize();
}

// Starts the recursion with an empty chain of open containers. A caller that is itself recursing
// can pass the depth it has reached.
bool Variant::deep_equal(const Variant &p_variant, int p_recursion_count) const {
    return _deep_equal(p_variant, p_recursion_count, nullptr);
}

// Walks two values in step. The depth count bounds the nesting, and p_visit links the pairs of
// containers being compared in the outer calls, so that a pair met again inside itself is noticed.
// Both limits report an error and answer false.
bool Variant::_deep_equal(const Variant &p_variant, int p_recursion_count, const VisitGuard *p_visit) const {
    ERR_FAIL_COND_V_MSG(p_recursion_count > MAX_RECURSION_DEPTH, false, "Max recursion reached");

    if (type == DICTIONARY) {
        if (p_variant.type != DICTIONARY) {
            return false;
        }
        const Dictionary *a = _as<Dictionary>();
        const Dictionary *b = p_variant._as<Dictionary>();
        // One shared body equals itself, so no walk is needed. This also lets a dictionary that
        // contains itself be compared with another handle to it without running into the cycle
        // check.
        if (a->id() == b->id()) {
            return true;
        }
        if (a->size() != b->size()) {
            return false;
        }
        // The guard sits on this call's stack and points at the caller's guard. The nested calls
        // receive its address and finish before it goes away, so the chain needs no allocation and
        // no removal step.
        const VisitGuard visit(a->id(), b->id(), p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), false, "Max recursion reached");
        // Entry i of one against entry i of the other: the order of insertion is part of the value.
        const Variant *key_a, *value_a, *key_b, *value_b;
        const void *ea = a->next_entry(nullptr, &key_a, &value_a);
        const void *eb = b->next_entry(nullptr, &key_b, &value_b);
        // The sizes were found equal, so both cursors run out together. Since entries are paired
        // by position, {a: 1, b: 2} and {b: 2, a: 1} already fail at the first key.
        for (; ea && eb; ea = a->next_entry(ea, &key_a, &value_a), eb = b->next_entry(eb, &key_b, &value_b)) {
            if (!key_a->_deep_equal(*key_b, p_recursion_count + 1, &visit)) {
                return false;
            }
            if (!value_a->_deep_equal(*value_b, p_recursion_count + 1, &visit)) {
                return false;
            }
        }
        return true;
    }

    // The same steps as for dictionaries: type, shared body, size, guard, then the elements by
    // index. The cheap tests come first so that unequal arrays are mostly told apart without
    // recursion.
    if (type == ARRAY) {
        if (p_variant.type != ARRAY) {
            return false;
        }
        const Array *a = _as<Array>();
        const Array *b = p_variant._as<Array>();
        if (a->id() == b->id()) {
            return true;
        }
        const int count = a->size();
        if (count != b->size()) {
            return false;
        }
        const VisitGuard visit(a->id(), b->id(), p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), false, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            if (!a->get(i)._deep_equal(b->get(i), p_recursion_count + 1, &visit)) {
                return false;
            }
        }
        return true;
    }

    // Neither container type gets here on the left side, so this is a comparison of contents for
    // the remaining types and false when the types differ.
    return *this == p_variant;
}

// -- 6. Duplication ------------------------------------------------------------------------------------

Variant Variant::duplicate(bool p_deep) const {
    return _duplicate(p_deep, 0);
}

Variant Variant::_duplicate(bool p_deep, int p_depth) const {
    // Other types are returned as an ordinary copy, p_deep or not. Pool arrays belong to this
    // group.
    if (type != DICTIONARY && type != ARRAY) {
        return *this;
    }
    // Past the limit the deeper levels are shared, not copied.
    ERR_FAIL_COND_V_MSG(p_depth > MAX_RECURSION_DEPTH, *this, "Max recursion reached");

    // The containers being duplicated on this thread, innermost first: one met again inside itself is
    // shared from there on, so a value that contains itself (even twice) costs one pass.
    static thread_local const VisitGuard *open = nullptr;
    // Only one container is involved, so the second id of the guard stays null. The parent comes
    // from the thread-local chain and not from a parameter, because the recursion passes through
    // the containers' own _duplicate, which is handed just the flag and the depth.
    const VisitGuard visit(type == DICTIONARY ? _as<Dictionary>()->id() : _as<Array>()->id(), nullptr, open);
    // This return comes before open is changed, so the chain of the outer calls is left as it was.
    ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), *this, "Max recursion reached");

    // From here until open is restored, the thread-local pointer refers to a local object. A
    // return added in between would leave it pointing at a dead stack frame for the next
    // duplication on this thread.
    open = &visit;
    Variant copy;
    if (type == DICTIONARY) {
        copy = _as<Dictionary>()->_duplicate(p_deep, p_depth + 1);
    } else {
        copy = _as<Array>()->_duplicate(p_deep, p_depth + 1);
    }
    open = visit.parent;
    return copy;
}

// -- 7. Member access, indexing and iteration ----------------------------------------------------------

namespace {

// The members of the math and colour types, by the core name each is read through.
enum VariantMember {
    // The values serve as indexes and as offsets, so the order is fixed. The two name tables below
    // are indexed by them, and the accessors subtract MEMBER_X, MEMBER_R or MEMBER_R8 to get a
    // component number, which needs x, y, z, w and r, g, b, a and r8, g8, b8, a8 to stay
    // consecutive.
    MEMBER_NONE,
    MEMBER_X,
    MEMBER_Y,
    MEMBER_Z,
    MEMBER_W,
    MEMBER_R,
    MEMBER_G,
    MEMBER_B,
    MEMBER_A,
    MEMBER_POSITION,
    MEMBER_SIZE,
    MEMBER_END,
    MEMBER_BASIS,
    MEMBER_ORIGIN,
    MEMBER_NORMAL,
    MEMBER_D,
    MEMBER_H,
    MEMBER_S,
    MEMBER_V,
    MEMBER_R8,
    MEMBER_G8,
    MEMBER_B8,
    MEMBER_A8,
};

// Listed in the order of VariantMember. Entry 0 belongs to MEMBER_NONE and is not read, as the
// search starts at MEMBER_X.
const char *const _member_texts[] = {nullptr, "x",        "y",    "z",   "w",     "r",      "g",      "b",
                                     "a",     "position", "size", "end", "basis", "origin", "normal", "d",
                                     "h",     "s",        "v",    "r8",  "g8",    "b8",     "a8"};
// Catches a missing or surplus text but not a swapped pair; the order has to be kept by hand.
static_assert(sizeof(_member_texts) / sizeof(_member_texts[0]) == MEMBER_A8 + 1, "one text per member");

// A String key is matched by its text.
int _member_by_text(const String &p_text) {
    // The longest member name, "position", has 8 characters, so longer keys can be turned away
    // without a single comparison.
    if (p_text.length() > 8) {
        return MEMBER_NONE;
    }
    for (int i = MEMBER_X; i <= MEMBER_A8; i++) {
        if (p_text == _member_texts[i]) {
            return i;
        }
    }
    return MEMBER_NONE;
}

// An interned name is matched by identity against the core names (by text only while they do not
// exist, outside the core's start-up and shutdown).
int _member_by_name(const StringName &p_name) {
    const CoreStringNames *names = CoreStringNames::get_singleton();
    if (!names) {
        return _member_by_text(p_name);
    }
    // Holds addresses so that the names are not copied on each lookup. The order must follow
    // VariantMember here as well, and no assertion checks this table.
    const StringName *table[] = {nullptr,      &names->x,   &names->y,     &names->z,      &names->w,
                                 &names->r,    &names->g,   &names->b,     &names->a,      &names->position,
                                 &names->size, &names->end, &names->basis, &names->origin, &names->normal,
                                 &names->d,    &names->h,   &names->s,     &names->v,      &names->r8,
                                 &names->g8,   &names->b8,  &names->a8};
    for (int i = MEMBER_X; i <= MEMBER_A8; i++) {
        if (p_name == *table[i]) {
            return i;
        }
    }
    return MEMBER_NONE;
}

_FORCE_INLINE_ bool _is_number(const Variant &p_value) {
    // A bool is not a number in this sense, although it converts to one: it is refused as an index
    // and as a component value.
    return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

// A numeric key as an index into p_count elements: an int by its low 32 bits, a float truncated;
// a negative one counts once from the end. False for any other key and outside the elements.
bool _key_to_index(const Variant &p_key, int p_count, int &r_index) {
    if (!_is_number(p_key)) {
        return false;
    }
    // Held in 64 bits so that adding the count cannot overflow. With 3 elements the key -1 becomes
    // 2, the key 2.9 becomes 2, and -4 becomes -1 and is refused below.
    int64_t index = (int)p_key;
    if (index < 0) {
        index += p_count;
    }
    if (index < 0 || index >= p_count) {
        return false;
    }
    // Written on success alone. Callers pass an uninitialised variable and must not read it after
    // a false result.
    r_index = (int)index;
    return true;
}

// A channel as 0..255: round(channel x 255) in double precision, halves away from zero.
_FORCE_INLINE_ int64_t _channel_to_8bit(float p_channel) {
    // 0.5 gives 127.5 and so 128. The result is not clamped: a channel of 2.0 reads as 510.
    return (int64_t)std::round((double)p_channel * 255.0);
}

// An iterator's value, or a range bound of a Vector2 / Vector3, as a 64-bit integer.
_FORCE_INLINE_ int64_t _range_bound(real_t p_value) {
    // Truncation is toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN counts as 0 and huge values
    // stop at the 64-bit bounds, which keeps the loops below on defined arithmetic.
    return _real_to_integer<int64_t>(std::trunc((double)p_value));
}

// Raises r_valid and does not lower it, so the caller has to start with false, as get() does.
template <class T> Variant _pool_get(const PoolVector<T> &p_pool, const Variant &p_key, bool &r_valid) {
    int index;
    if (!_key_to_index(p_key, p_pool.size(), index)) {
        return Variant();
    }
    r_valid = true;
    return Variant(p_pool.get(index));
}

// The element at an iterator: an index inside the pool.
template <class T> Variant _pool_iter_get(const PoolVector<T> &p_pool, const Variant &p_iter, bool &r_valid) {
    // Iterators are plain positions: a negative one is refused instead of counting from the end.
    // The flag works the other way round from _pool_get, being lowered on failure, so the caller
    // starts with true.
    const int index = p_iter;
    if (index < 0 || index >= p_pool.size()) {
        r_valid = false;
        return Variant();
    }
    return Variant(p_pool.get(index));
}

} // namespace

// Assumes success at the start; a matched member returns from inside the switch. Leaving the
// switch by break means that the type has no such member, and the last lines then lower the flag.
// MEMBER_NONE matches no case and takes the same way out.
Variant Variant::_get_member(int p_member, bool &r_valid) const {
    r_valid = true;
    switch (type) {
    case VECTOR2: {
        const Vector2 *v = _as<Vector2>();
        if (p_member == MEMBER_X) {
            return v->x;
        }
        if (p_member == MEMBER_Y) {
            return v->y;
        }
    } break;
    case RECT2: {
        const Rect2 *r = _as<Rect2>();
        if (p_member == MEMBER_POSITION) {
            return r->position;
        }
        if (p_member == MEMBER_SIZE) {
            return r->size;
        }
        if (p_member == MEMBER_END) {
            // The end is derived and not stored: position (10, 20) with size (5, 5) gives (15,
            // 25). _set_member does the reverse.
            return r->position + r->size;
        }
    } break;
    case VECTOR3: {
        const Vector3 *v = _as<Vector3>();
        if (p_member == MEMBER_X) {
            return v->x;
        }
        if (p_member == MEMBER_Y) {
            return v->y;
        }
        if (p_member == MEMBER_Z) {
            return v->z;
        }
    } break;
    case TRANSFORM2D: {
        const Transform2D *t = _data._transform2d;
        if (p_member == MEMBER_X) {
            // The axes come back as copies, so changing the returned vector leaves the transform
            // alone; it has to be written back.
            return t->elements[0];
        }
        if (p_member == MEMBER_Y) {
            return t->elements[1];
        }
        if (p_member == MEMBER_ORIGIN) {
            return t->elements[2];
        }
    } break;
    case PLANE: {
        const Plane *p = _as<Plane>();
        switch (p_member) {
        case MEMBER_X:
            // The x, y and z of a plane are those of its normal.
            return p->normal.x;
        case MEMBER_Y:
            return p->normal.y;
        case MEMBER_Z:
            return p->normal.z;
        case MEMBER_D:
            return p->d;
        case MEMBER_NORMAL:
            return p->normal;
        default:
            break;
        }
    } break;
    case QUAT: {
        const Quat *q = _as<Quat>();
        switch (p_member) {
        case MEMBER_X:
            return q->x;
        case MEMBER_Y:
            return q->y;
        case MEMBER_Z:
            return q->z;
        case MEMBER_W:
            return q->w;
        default:
            break;
        }
    } break;
    case AABB: {
        const ::AABB *b = _data._aabb;
        if (p_member == MEMBER_POSITION) {
            return b->position;
        }
        if (p_member == MEMBER_SIZE) {
            return b->size;
        }
        if (p_member == MEMBER_END) {
            return b->position + b->size;
        }
    } break;
    case BASIS: {
        if (p_member >= MEMBER_X && p_member <= MEMBER_Z) {
            // The subtraction turns x, y, z into the axis numbers 0, 1, 2.
            return _data._basis->get_axis(p_member - MEMBER_X);
        }
    } break;
    case TRANSFORM: {
        if (p_member == MEMBER_BASIS) {
            return _data._transform->basis;
        }
        if (p_member == MEMBER_ORIGIN) {
            return _data._transform->origin;
        }
    } break;
    case COLOR: {
        const Color *c = _as<Color>();
        switch (p_member) {
        case MEMBER_R:
            return c->r;
        case MEMBER_G:
            return c->g;
        case MEMBER_B:
            return c->b;
        case MEMBER_A:
            return c->a;
        case MEMBER_H:
            // Hue, saturation and value are worked out from the stored red, green and blue on each
            // read.
            return c->get_h();
        case MEMBER_S:
            return c->get_s();
        case MEMBER_V:
            return c->get_v();
        case MEMBER_R8:
            return _channel_to_8bit(c->r);
        case MEMBER_G8:
            return _channel_to_8bit(c->g);
        case MEMBER_B8:
            return _channel_to_8bit(c->b);
        case MEMBER_A8:
            return _channel_to_8bit(c->a);
        default:
            break;
        }
    } break;
    default:
        break;
    }
    r_valid = false;
    return Variant();
}

// Writes one member and returns whether it did. The value's type is checked before anything is
// stored, so a false result leaves this value unchanged. p_keyed tells a write through set() from
// one through set_named(); it matters for the d of a plane alone.
bool Variant::_set_member(int p_member, const Variant &p_value, bool p_keyed) {
    const bool number = _is_number(p_value);
    switch (type) {
    case VECTOR2: {
        if (number && (p_member == MEMBER_X || p_member == MEMBER_Y)) {
            (*_as<Vector2>())[p_member - MEMBER_X] = p_value;
            return true;
        }
    } break;
    case RECT2: {
        if (p_value.type != VECTOR2) {
            return false;
        }
        Rect2 *r = _as<Rect2>();
        const Vector2 value = *p_value._as<Vector2>();
        if (p_member == MEMBER_POSITION) {
            r->position = value;
            return true;
        }
        if (p_member == MEMBER_SIZE) {
            r->size = value;
            return true;
        }
        if (p_member == MEMBER_END) {
            // Moving the end keeps the position and changes the size: with position (10, 20), an
            // end of (15, 25) gives size (5, 5). An end before the position gives a negative size.
            r->size = value - r->position;
            return true;
        }
    } break;
    case VECTOR3: {
        if (number && p_member >= MEMBER_X && p_member <= MEMBER_Z) {
            (*_as<Vector3>())[p_member - MEMBER_X] = p_value;
            return true;
        }
    } break;
    case TRANSFORM2D: {
        if (p_value.type != VECTOR2) {
            return false;
        }
        // Maps x, y and origin to the three columns; -1 stands for a member this type does not
        // have.
        const int column = p_member == MEMBER_X ? 0 : (p_member == MEMBER_Y ? 1 : (p_member == MEMBER_ORIGIN ? 2 : -1));
        if (column >= 0) {
            _data._transform2d->elements[column] = *p_value._as<Vector2>();
            return true;
        }
    } break;
    case PLANE: {
        Plane *p = _as<Plane>();
        if (p_member == MEMBER_NORMAL) {
            if (p_value.type != VECTOR3) {
                return false;
            }
            // The normal is stored as given, without being normalised.
            p->normal = *p_value._as<Vector3>();
            return true;
        }
        if (p_member == MEMBER_D) {
            // Keyed writes take any value converted to a float; named ones a number only.
            if (!number && !p_keyed) {
                return false;
            }
            // With a keyed write the text "2.5" is converted and stores 2.5, while the same text
            // through set_named is refused above.
            p->d = p_value;
            return true;
        }
        if (number && p_member >= MEMBER_X && p_member <= MEMBER_Z) {
            p->normal[p_member - MEMBER_X] = p_value;
            return true;
        }
    } break;
    case QUAT: {
        if (!number) {
            return false;
        }
        Quat *q = _as<Quat>();
        // Selects the component first so that the write and its success are handled in one place;
        // null means no such member.
        real_t *component = p_member == MEMBER_X   ? &q->x
                            : p_member == MEMBER_Y ? &q->y
                            : p_member == MEMBER_Z ? &q->z
                            : p_member == MEMBER_W ? &q->w
                                                   : nullptr;
        if (component) {
            *component = p_value;
            return true;
        }
    } break;
    case AABB: {
        if (p_value.type != VECTOR3) {
            return false;
        }
        ::AABB *b = _data._aabb;
        const Vector3 value = *p_value._as<Vector3>();
        if (p_member == MEMBER_POSITION) {
            b->position = value;
            return true;
        }
        if (p_member == MEMBER_SIZE) {
            b->size = value;
            return true;
        }
        if (p_member == MEMBER_END) {
            // Same rule as for RECT2: the position stays and the size absorbs the change.
            b->size = value - b->position;
            return true;
        }
    } break;
    case BASIS: {
        if (p_value.type == VECTOR3 && p_member >= MEMBER_X && p_member <= MEMBER_Z) {
            _data._basis->set_axis(p_member - MEMBER_X, *p_value._as<Vector3>());
            return true;
        }
    } break;
    case TRANSFORM: {
        if (p_member == MEMBER_BASIS && p_value.type == BASIS) {
            _data._transform->basis = *p_value._data._basis;
            return true;
        }
        if (p_member == MEMBER_ORIGIN && p_value.type == VECTOR3) {
            _data._transform->origin = *p_value._as<Vector3>();
            return true;
        }
    } break;
    case COLOR: {
        if (!number) {
            return false;
        }
        Color *c = _as<Color>();
        switch (p_member) {
        // The four channels are consecutive in the enum, so the difference to MEMBER_R is the
        // channel number.
        case MEMBER_R:
        case MEMBER_G:
        case MEMBER_B:
        case MEMBER_A:
            (*c)[p_member - MEMBER_R] = p_value;
            return true;
        case MEMBER_H:
            // Replaces one of the three HSV parts and rebuilds the colour from it. The other two
            // parts are computed from the current channels, and the alpha is passed along so that
            // it is preserved.
            c->set_hsv(p_value, c->get_s(), c->get_v(), c->a);
            return true;
        case MEMBER_S:
            c->set_hsv(c->get_h(), p_value, c->get_v(), c->a);
            return true;
        case MEMBER_V:
            c->set_hsv(c->get_h(), c->get_s(), p_value, c->a);
            return true;
        // The reverse of _channel_to_8bit: 128 stores about 0.50196 and reads back as 128. Values
        // above 255 are kept as channels above 1.
        case MEMBER_R8:
        case MEMBER_G8:
        case MEMBER_B8:
        case MEMBER_A8:
            (*c)[p_member - MEMBER_R8] = (float)((double)p_value / 255.0);
            return true;
        default:
            break;
        }
    } break;
    default:
        break;
    }
    return false;
}

// Reads a component, axis or column by number. The flag starts out false and is raised by the case
// that succeeds. RECT2, PLANE, QUAT and AABB have members but no numbered parts, so they end in
// the default case.
Variant Variant::_get_index(const Variant &p_key, bool &r_valid) const {
    r_valid = false;
    int index;
    switch (type) {
    case VECTOR2:
        if (_key_to_index(p_key, 2, index)) {
            r_valid = true;
            return (*_as<Vector2>())[index];
        }
        break;
    case VECTOR3:
        if (_key_to_index(p_key, 3, index)) {
            r_valid = true;
            return (*_as<Vector3>())[index];
        }
        break;
    case TRANSFORM2D:
        if (_key_to_index(p_key, 3, index)) {
            r_valid = true;
            return _data._transform2d->elements[index];
        }
        break;
    case BASIS:
        if (_key_to_index(p_key, 3, index)) {
            r_valid = true;
            return _data._basis->get_axis(index);
        }
        break;
    case TRANSFORM:
        if (_key_to_index(p_key, 4, index)) {
            r_valid = true;
            // Indexes 0 to 2 are the basis axes and 3 is the origin. Negative keys count from the
            // end, so -1 also gives the origin.
            return index == 3 ? Variant(_data._transform->origin) : Variant(_data._transform->basis.get_axis(index));
        }
        break;
    case COLOR:
        // Channels take an int key only.
        if (p_key.type == INT && _key_to_index(p_key, 4, index)) {
            r_valid = true;
            return (*_as<Color>())[index];
        }
        break;
    default:
        break;
    }
    return Variant();
}

// The writing counterpart of _get_index, with the same counts and key rules. In addition the value
// must already be of the part's type: a number for a component, a VECTOR2 or VECTOR3 for a column
// or axis. Nothing is converted from text.
bool Variant::_set_index(const Variant &p_key, const Variant &p_value) {
    int index;
    const bool number = _is_number(p_value);
    switch (type) {
    case VECTOR2:
        if (number && _key_to_index(p_key, 2, index)) {
            (*_as<Vector2>())[index] = p_value;
            return true;
        }
        break;
    case VECTOR3:
        if (number && _key_to_index(p_key, 3, index)) {
            (*_as<Vector3>())[index] = p_value;
            return true;
        }
        break;
    case TRANSFORM2D:
        if (p_value.type == VECTOR2 && _key_to_index(p_key, 3, index)) {
            _data._transform2d->elements[index] = *p_value._as<Vector2>();
            return true;
        }
        break;
    case BASIS:
        if (p_value.type == VECTOR3 && _key_to_index(p_key, 3, index)) {
            _data._basis->set_axis(index, *p_value._as<Vector3>());
            return true;
        }
        break;
    case TRANSFORM:
        if (p_value.type == VECTOR3 && _key_to_index(p_key, 4, index)) {
            if (index == 3) {
                _data._transform->origin = *p_value._as<Vector3>();
            } else {
                _data._transform->basis.set_axis(index, *p_value._as<Vector3>());
            }
            return true;
        }
        break;
    case COLOR:
        if (number && p_key.type == INT && _key_to_index(p_key, 4, index)) {
            (*_as<Color>())[index] = p_value;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// The tag is not checked, so the caller must have made sure that it is DICTIONARY. The reference
// points into this value and ends with its payload, for instance when another type is assigned.
// The array version below has the same terms.
Dictionary &Variant::get_dictionary_unchecked() {
    return *_as<Dictionary>();
}

Array &Variant::get_array_unchecked() {
    return *_as<Array>();
}

// Reads by key with a rule for each group of types. The result is Nil on failure, and since Nil
// can also be a stored element, r_valid is what tells the two apart. It may be null when the
// caller does not care.
Variant Variant::get(const Variant &p_key, bool *r_valid) const {
    bool valid = false;
    Variant result;
    int index;
    switch (type) {
    case STRING: {
        const String *s = _as<String>();
        if (_key_to_index(p_key, s->length(), index)) {
            valid = true;
            // A string has no character type, so the element is itself a string of length 1.
            result = s->substr(index, 1);
        }
    } break;
    case VECTOR2:
    case RECT2:
    case VECTOR3:
    case TRANSFORM2D:
    case PLANE:
    case QUAT:
    case AABB:
    case BASIS:
    case TRANSFORM:
    case COLOR: {
        // A string key names a member and another key is taken as an index. The text "0" is
        // therefore not index 0, but an unknown member.
        if (p_key.type == STRING) {
            result = _get_member(_member_by_text(*p_key._as<String>()), valid);
        } else {
            result = _get_index(p_key, valid);
        }
    } break;
    case OBJECT: {
        Object *object = operator Object *();
        // Covers null and deleted objects alike; the flag is still false at this point.
        if (!object) {
            break;
        }
        if (p_key.type == STRING) {
            // String keys are treated as property names, while keys of other types go to getvar,
            // which receives the key unconverted.
            result = object->get(p_key.operator StringName(), &valid);
        } else {
            result = object->getvar(p_key, &valid);
        }
    } break;
    case DICTIONARY: {
        // A pointer is asked for so that a missing key can be told from an entry whose value is
        // Nil.
        const Variant *value = _as<Dictionary>()->getptr(p_key);
        if (value) {
            valid = true;
            result = *value;
        }
    } break;
    case ARRAY: {
        const Array *a = _as<Array>();
        if (_key_to_index(p_key, a->size(), index)) {
            valid = true;
            result = a->get(index);
        }
    } break;
    case POOL_BYTE_ARRAY:
        result = _pool_get(*_as<PoolByteArray>(), p_key, valid);
        break;
    case POOL_INT_ARRAY:
        result = _pool_get(*_as<PoolIntArray>(), p_key, valid);
        break;
    case POOL_REAL_ARRAY:
        result = _pool_get(*_as<PoolRealArray>(), p_key, valid);
        break;
    case POOL_STRING_ARRAY:
        result = _pool_get(*_as<PoolStringArray>(), p_key, valid);
        break;
    case POOL_VECTOR2_ARRAY:
        result = _pool_get(*_as<PoolVector2Array>(), p_key, valid);
        break;
    case POOL_VECTOR3_ARRAY:
        result = _pool_get(*_as<PoolVector3Array>(), p_key, valid);
        break;
    case POOL_COLOR_ARRAY:
        result = _pool_get(*_as<PoolColorArray>(), p_key, valid);
        break;
    default:
        break; // Nil, bool, int, float, NodePath, RID: nothing to index
    }
    if (r_valid) {
        *r_valid = valid;
    }
    // Whatever a failed lookup left in result is discarded, object->get() and getvar() included.
    return valid ? result : Variant();
}

// Element p_key of the pool when p_value has the element's kind (p_accepts).
template <class T>
static bool _pool_set(PoolVector<T> &r_pool, const Variant &p_key, const Variant &p_value, bool p_accepts) {
    int index;
    // The key and the kind of value are checked before write access is requested, so a refused
    // write does not cause shared storage to be copied.
    if (!p_accepts || !_key_to_index(p_key, r_pool.size(), index)) {
        return false;
    }
    typename PoolVector<T>::Write w = r_pool.write();
    if (!w.ptr()) {
        return false; // shared storage that could not be copied (reported by the pool)
    }
    // The cast can still narrow a number: 300 written to a byte pool is stored as 44.
    w[index] = (T)p_value;
    return true;
}

// Writes by key, following the same grouping of types as get(). Arrays, pools and strings do not
// grow: an index equal to the size is refused. A dictionary is the exception and takes a new key.
void Variant::set(const Variant &p_key, const Variant &p_value, bool *r_valid) {
    bool valid = false;
    int index;
    switch (type) {
    case STRING: {
        String *s = _as<String>();
        if (!_key_to_index(p_key, s->length(), index)) {
            break;
        }
        String text;
        if (_is_number(p_value)) {
            // A number is a character code, so 65 puts an "A" in place.
            text = String::chr((CharType)(unsigned int)p_value);
        } else if (p_value.type == STRING) {
            // The replacement may have a length other than 1. Writing "XY" at index 1 of "abc"
            // gives "aXYc", and writing an empty string removes the character.
            text = *p_value._as<String>();
        } else {
            break;
        }
        *s = s->left(index) + text + s->substr(index + 1);
        valid = true;
    } break;
    case VECTOR2:
    case RECT2:
    case VECTOR3:
    case TRANSFORM2D:
    case PLANE:
    case QUAT:
    case AABB:
    case BASIS:
    case TRANSFORM:
    case COLOR: {
        if (p_key.type == STRING) {
            // The final true marks a keyed write, which lets the d of a plane accept values that
            // are not numbers.
            valid = _set_member(_member_by_text(*p_key._as<String>()), p_value, true);
        } else {
            valid = _set_index(p_key, p_value);
        }
    } break;
    case OBJECT: {
        Object *object = operator Object *();
        if (!object) {
            break;
        }
        if (p_key.type == STRING) {
            object->set(p_key.operator StringName(), p_value, &valid);
        } else {
            object->setvar(p_key, p_value, &valid);
        }
    } break;
    case DICTIONARY: {
        // Copied first: the value may be this Variant or live inside the dictionary.
        const Variant value = p_value;
        (*_as<Dictionary>())[p_key] = value;
        // An absent key is added, so a dictionary write has no failing case here.
        valid = true;
    } break;
    case ARRAY: {
        Array *a = _as<Array>();
        if (_key_to_index(p_key, a->size(), index)) {
            a->set(index, p_value);
            valid = true;
        }
    } break;
    case POOL_BYTE_ARRAY:
        // The last argument states whether the value suits the pool. The numeric pools take an INT
        // or a REAL, and the others need exactly their element type, so a string holding digits is
        // refused.
        valid = _pool_set(*_as<PoolByteArray>(), p_key, p_value, _is_number(p_value));
        break;
    case POOL_INT_ARRAY:
        valid = _pool_set(*_as<PoolIntArray>(), p_key, p_value, _is_number(p_value));
        break;
    case POOL_REAL_ARRAY:
        valid = _pool_set(*_as<PoolRealArray>(), p_key, p_value, _is_number(p_value));
        break;
    case POOL_STRING_ARRAY:
        valid = _pool_set(*_as<PoolStringArray>(), p_key, p_value, p_value.type == STRING);
        break;
    case POOL_VECTOR2_ARRAY:
        valid = _pool_set(*_as<PoolVector2Array>(), p_key, p_value, p_value.type == VECTOR2);
        break;
    case POOL_VECTOR3_ARRAY:
        valid = _pool_set(*_as<PoolVector3Array>(), p_key, p_value, p_value.type == VECTOR3);
        break;
    case POOL_COLOR_ARRAY:
        valid = _pool_set(*_as<PoolColorArray>(), p_key, p_value, p_value.type == COLOR);
        break;
    default:
        break; // Nil, bool, int, float, NodePath, RID
    }
    if (r_valid) {
        *r_valid = valid;
    }
}

// Access by interned name. The math and colour types and objects use the name directly, which
// avoids building text for each lookup. Remaining types fall back to get() with the name as a
// string key.
Variant Variant::get_named(const StringName &p_name, bool *r_valid) const {
    switch (type) {
    case VECTOR2:
    case RECT2:
    case VECTOR3:
    case TRANSFORM2D:
    case PLANE:
    case QUAT:
    case AABB:
    case BASIS:
    case TRANSFORM:
    case COLOR: {
        bool valid = false;
        Variant result = _get_member(_member_by_name(p_name), valid);
        if (r_valid) {
            *r_valid = valid;
        }
        // Needs no test of valid, because _get_member already returns Nil when it fails.
        return result;
    }
    case OBJECT: {
        Object *object = operator Object *();
        if (!object) {
            if (r_valid) {
                *r_valid = false;
            }
            return Variant();
        }
        bool valid = false;
        Variant result = object->get(p_name, &valid);
        if (r_valid) {
            *r_valid = valid;
        }
        return valid ? result : Variant();
    }
    default:
        // For a DICTIONARY this finds the entry stored under the string key. Strings, Arrays and
        // pools refuse it, since a string is not an index.
        return get(Variant(String(p_name)), r_valid);
    }
}

void Variant::set_named(const StringName &p_name, const Variant &p_value, bool *r_valid) {
    bool valid = false;
    switch (type) {
    case VECTOR2:
    case RECT2:
    case VECTOR3:
    case TRANSFORM2D:
    case PLANE:
    case QUAT:
    case AABB:
    case BASIS:
    case TRANSFORM:
    case COLOR:
        // The final false marks a named write, so the d of a plane accepts numbers only.
        valid = _set_member(_member_by_name(p_name), p_value, false);
        break;
    case OBJECT: {
        Object *object = operator Object *();
        if (object) {
            object->set(p_name, p_value, &valid);
        }
    } break;
    // As in get_named, a DICTIONARY stores the value under the name as a string key, adding it if
    // it is absent.
    default:
        set(Variant(String(p_name)), p_value, &valid);
        break;
    }
    if (r_valid) {
        *r_valid = valid;
    }
}

// One step of a scripted iteration, used for both the first step and the later ones with a
// different method name. The method returns whether there is an element and reports the new
// iterator through the array it was given. r_valid is lowered on failure and otherwise left alone,
// so the caller sets it to true beforehand.
bool Variant::_iter_object(const StringName &p_method, Variant &r_iter, bool &r_valid) const {
    Object *object = operator Object *();
    if (!object) {
        r_valid = false;
        return false;
    }
    // The iterator travels in a one-element Array whose body the script shares, so the method can
    // replace element 0.
    Array state;
    if (state.push_back(r_iter) != OK) {
        r_valid = false; // reported by the array
        return false;
    }
    // The Variant shares its body with state, so whatever the method stores in element 0 can be
    // read from state after the call.
    const Variant state_value = state;
    const Variant *args[1] = {&state_value};
    CallError error;
    const Variant more = object->call(p_method, args, 1, error);
    // The method can also resize the shared array. Requiring exactly one element makes sure that
    // element 0 exists before it is read.
    if (state.size() != 1 || error.error != CallError::CALL_OK) {
        r_valid = false;
        return false;
    }
    // Taken over even when the method says that there is nothing more.
    r_iter = state.get(0);
    // The answer is judged by truth value, so a method may return a number; Nil or 0 ends the
    // loop.
    return !more.is_zero();
}

// Sets up the iterator and returns whether there is a first element. False with r_valid still true
// means an empty sequence; false with r_valid lowered means that the value cannot be iterated or
// that the object's method failed.
bool Variant::iter_init(Variant &r_iter, bool &r_valid) const {
    r_valid = true;
    switch (type) {
    // An integer n counts from 0 to n - 1, so 3 yields 0, 1, 2, and zero or a negative number
    // yields nothing.
    case INT:
        r_iter = 0;
        return _data._int > 0;
    // The upper bound need not be whole: 2.5 yields 0, 1, 2, as 2 is still below it.
    case REAL:
        r_iter = 0;
        return _data._real > 0.0;
    case STRING:
        if (_as<String>()->empty()) {
            return false;
        }
        r_iter = 0;
        return true;
    // A half-open range from x to y: (2, 5) yields 2, 3, 4. The bounds are truncated first, and a
    // range whose end is not above its start is empty.
    case VECTOR2: {
        const int64_t from = _range_bound(_as<Vector2>()->x);
        const int64_t to = _range_bound(_as<Vector2>()->y);
        r_iter = from;
        return from < to;
    }
    case VECTOR3: {
        const int64_t from = _range_bound(_as<Vector3>()->x);
        const int64_t to = _range_bound(_as<Vector3>()->y);
        const int64_t step = _range_bound(_as<Vector3>()->z);
        r_iter = from;
        if (from == to) {
            return false;
        }
        // The step has to lead toward the end. (10, 0, -3) starts, whereas (10, 0, 3) and a step
        // of 0 give an empty range instead of an endless one.
        return from < to ? step > 0 : step < 0;
    }
    case OBJECT: {
        const CoreStringNames *names = CoreStringNames::get_singleton();
        // The name table may not exist outside the core's start-up and shutdown; the name is then
        // made from its text.
        return _iter_object(names ? names->_iter_init : StringName("_iter_init"), r_iter, r_valid);
    }
    case DICTIONARY: {
        // The iterator of a dictionary is a key, and a null argument asks for the first one.
        const Variant *first = _as<Dictionary>()->next(nullptr);
        if (!first) {
            return false;
        }
        r_iter = *first;
        return true;
    }
    case ARRAY:
        if (_as<Array>()->empty()) {
            return false;
        }
        r_iter = 0;
        return true;
    case POOL_BYTE_ARRAY:
    case POOL_INT_ARRAY:
    case POOL_REAL_ARRAY:
    case POOL_STRING_ARRAY:
    case POOL_VECTOR2_ARRAY:
    case POOL_VECTOR3_ARRAY:
    case POOL_COLOR_ARRAY: {
        // Every pool payload is a PoolVector handle of the same layout; only its size is read.
        int count = 0;
        switch (type) {
        case POOL_BYTE_ARRAY:
            count = _as<PoolByteArray>()->size();
            break;
        case POOL_INT_ARRAY:
            count = _as<PoolIntArray>()->size();
            break;
        case POOL_REAL_ARRAY:
            count = _as<PoolRealArray>()->size();
            break;
        case POOL_STRING_ARRAY:
            count = _as<PoolStringArray>()->size();
            break;
        case POOL_VECTOR2_ARRAY:
            count = _as<PoolVector2Array>()->size();
            break;
        case POOL_VECTOR3_ARRAY:
            count = _as<PoolVector3Array>()->size();
            break;
        default:
            count = _as<PoolColorArray>()->size();
            break;
        }
        // r_iter is left untouched for an empty pool, since there is no position for it to hold.
        if (count == 0) {
            return false;
        }
        r_iter = 0;
        return true;
    }
    default:
        r_valid = false;
        return false;
    }
}

// Advances the iterator and returns whether an element follows. It expects an iterator produced by
// iter_init or by an earlier call on the same value. For the types handled here directly, r_iter
// keeps its last value once the end is reached.
bool Variant::iter_next(Variant &r_iter, bool &r_valid) const {
    r_valid = true;
    int count = 0; // for the indexed containers below
    switch (type) {
    case INT: {
        // Adding 1 cannot overflow in a normal loop, because the iterator was below _data._int
        // before.
        const int64_t i = (int64_t)r_iter + 1;
        if (i >= _data._int) {
            return false;
        }
        r_iter = i;
        return true;
    }
    case REAL: {
        const int64_t i = (int64_t)r_iter + 1;
        // The counter is compared as a double so that a fractional bound works: with 2.5 the step
        // to 3 ends the loop.
        if ((double)i >= _data._real) {
            return false;
        }
        r_iter = i;
        return true;
    }
    case VECTOR2: {
        const int64_t to = _range_bound(_as<Vector2>()->y);
        const int64_t i = (int64_t)r_iter + 1;
        if (i >= to) {
            return false;
        }
        r_iter = i;
        return true;
    }
    case VECTOR3: {
        const int64_t to = _range_bound(_as<Vector3>()->y);
        const int64_t step = _range_bound(_as<Vector3>()->z);
        // A zero step never starts (iter_init); it never goes on either.
        const int64_t i = (int64_t)((uint64_t)(int64_t)r_iter + (uint64_t)step);
        // The sign of the step decides which comparison ends the range. (10, 0, -3) goes 10, 7, 4,
        // 1 and stops because -2 is not above 0. The sum above is formed unsigned, as signed
        // overflow would be undefined.
        if (step == 0 || (step < 0 && i <= to) || (step > 0 && i >= to)) {
            return false;
        }
        r_iter = i;
        return true;
    }
    case OBJECT: {
        const CoreStringNames *names = CoreStringNames::get_singleton();
        return _iter_object(names ? names->_iter_next : StringName("_iter_next"), r_iter, r_valid);
    }
    case DICTIONARY: {
        // The previous key is looked up to find its successor, so r_iter must still hold the key
        // exactly as it was handed out.
        const Variant *next = _as<Dictionary>()->next(&r_iter);
        if (!next) {
            return false;
        }
        r_iter = *next;
        return true;
    }
    case STRING:
        // The count is read anew on each step, so a container that changes length during the loop
        // is followed to its current end.
        count = _as<String>()->length();
        break;
    case ARRAY:
        count = _as<Array>()->size();
        break;
    case POOL_BYTE_ARRAY:
        count = _as<PoolByteArray>()->size();
        break;
    case POOL_INT_ARRAY:
        count = _as<PoolIntArray>()->size();
        break;
    case POOL_REAL_ARRAY:
        count = _as<PoolRealArray>()->size();
        break;
    case POOL_STRING_ARRAY:
        count = _as<PoolStringArray>()->size();
        break;
    case POOL_VECTOR2_ARRAY:
        count = _as<PoolVector2Array>()->size();
        break;
    case POOL_VECTOR3_ARRAY:
        count = _as<PoolVector3Array>()->size();
        break;
    case POOL_COLOR_ARRAY:
        count = _as<PoolColorArray>()->size();
        break;
    default:
        r_valid = false;
        return false;
    }
    // Strings, Arrays and pool arrays: the next index.
    const int64_t i = (int64_t)(int)r_iter + 1;
    if (i >= count) {
        return false;
    }
    // Stored after the bounds test, so the iterator does not point past the end.
    r_iter = i;
    return true;
}

// Returns the element for the current iterator without moving it. Cases that break out of the
// switch have failed and share the ending that lowers r_valid.
Variant Variant::iter_get(const Variant &r_iter, bool &r_valid) const {
    r_valid = true;
    switch (type) {
    case INT:
    case REAL:
    case VECTOR2:
    case VECTOR3:
    case DICTIONARY:
        return r_iter; // the counter, or the key
    case STRING: {
        const String *s = _as<String>();
        const int index = r_iter;
        // The bounds are tested again because the loop body may have changed the container since
        // the iterator was set. Negative positions are refused, unlike in get().
        if (index >= 0 && index < s->length()) {
            return s->substr(index, 1);
        }
    } break;
    case OBJECT: {
        Object *object = operator Object *();
        if (!object) {
            break;
        }
        const CoreStringNames *names = CoreStringNames::get_singleton();
        const Variant *args[1] = {&r_iter};
        CallError error;
        // The iterator is passed directly and not inside an array as in _iter_object, since
        // reading an element does not replace it.
        const Variant element = object->call(names ? names->_iter_get : StringName("_iter_get"), args, 1, error);
        if (error.error == CallError::CALL_OK) {
            return element;
        }
    } break;
    case ARRAY: {
        const Array *a = _as<Array>();
        const int index = r_iter;
        if (index >= 0 && index < a->size()) {
            return a->get(index);
        }
    } break;
    case POOL_BYTE_ARRAY:
        // r_valid is already true at this point; the helper lowers it when the position lies
        // outside the pool.
        return _pool_iter_get(*_as<PoolByteArray>(), r_iter, r_valid);
    case POOL_INT_ARRAY:
        return _pool_iter_get(*_as<PoolIntArray>(), r_iter, r_valid);
    case POOL_REAL_ARRAY:
        return _pool_iter_get(*_as<PoolRealArray>(), r_iter, r_valid);
    case POOL_STRING_ARRAY:
        return _pool_iter_get(*_as<PoolStringArray>(), r_iter, r_valid);
    case POOL_VECTOR2_ARRAY:
        return _pool_iter_get(*_as<PoolVector2Array>(), r_iter, r_valid);
    case POOL_VECTOR3_ARRAY:
        return _pool_iter_get(*_as<PoolVector3Array>(), r_iter, r_valid);
    case POOL_COLOR_ARRAY:
        return _pool_iter_get(*_as<PoolColorArray>(), r_iter, r_valid);
    default:
        break;
    }
    r_valid = false;
    return Variant();
}

// -- 8. Message formatting ---------------------------------------------------------------------------

namespace variant_format {
// Shared by the vformat overloads; named vformat too, so its report names the function callers use.
static String vformat(const String &p_text, const Array &p_values) {
    bool error = false;
    // On failure the returned text is the description of the problem, which is why it becomes the
    // error message on the next line while the caller gets an empty string.
    const String formatted = p_text.sprintf(p_values, &error);
    ERR_FAIL_COND_V_MSG(error, String(), formatted);
    return formatted;
}
} // namespace variant_format

String vformat(const String &p_text) {
    // The text is formatted even without values, so percent sequences in it are still interpreted.
    return variant_format::vformat(p_text, Array());
}

String vformat(const String &p_text, const Variant &p1) {
    Array values;
    // A value that cannot be stored ends the call with an empty string. Going on would shift or
    // drop the arguments that the placeholders refer to.
    ERR_FAIL_COND_V(values.push_back(p1) != OK, String());
    return variant_format::vformat(p_text, values);
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2) {
    // The longer overloads differ only in their number of values. The order of the push_back calls
    // is the order in which the placeholders consume them.
    Array values;
    ERR_FAIL_COND_V(values.push_back(p1) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p2) != OK, String());
    return variant_format::vformat(p_text, values);
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3) {
    Array values;
    ERR_FAIL_COND_V(values.push_back(p1) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p2) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p3) != OK, String());
    return variant_format::vformat(p_text, values);
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4) {
    Array values;
    ERR_FAIL_COND_V(values.push_back(p1) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p2) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p3) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p4) != OK, String());
    return variant_format::vformat(p_text, values);
}

String vformat(const String &p_text, const Variant &p1, const Variant &p2, const Variant &p3, const Variant &p4,
               const Variant &p5) {
    // The array belongs to this call, so its growth does not affect the values passed by the
    // caller.
    Array values;
    ERR_FAIL_COND_V(values.push_back(p1) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p2) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p3) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p4) != OK, String());
    ERR_FAIL_COND_V(values.push_back(p5) != OK, String());
    return variant_format::vformat(p_text, values);
}
