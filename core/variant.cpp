/*
 * Implements a tagged value: type says which payload _data holds, and nearly every operation
 * switches on it. Small payloads are built inside _data, while Transform2D, AABB, Basis and
 * Transform live in heap blocks that the value owns. The _init_ helpers write over whatever is
 * there, so a payload that needs release must go through clear() first; _assign overwrites a
 * payload of the same type and leaves a change of type to reference(). Conversions read the
 * payload as another type and fall back to a default when the types do not fit. Walks over nested
 * containers chain _Visit records on the stack to stop at cycles, while text output keeps a list
 * of open container ids.
 */
#include "core/variant.h"

// Sections:
//   1. Type names
//   2. Lifecycle: clear, reference, assignment
//   3. Constructors and the vector builders
//   4. Conversions
//   5. Zero test, hashing, key equality, the comparison wrappers and deep equality
//   6. Duplication and text

#include <cmath>
#include <limits>
#include <type_traits>

#include "core/array.h"
#include "core/dictionary.h"
#include "core/object.h"
#include "core/object_rc.h"
#include "core/reference.h"

// Nesting depth at which recursive walks over values (hashing, key comparison, duplication) stop.
static constexpr int VARIANT_MAX_RECURSION_DEPTH = 1024;

// -- 1. Type names ---------------------------------------------------------------------------------

String Variant::get_type_name(Variant::Type p_type) {
    // The text is not always the enumerator's name: REAL gives "float" and _RID gives "RID".
    // _stringify prints this name in brackets for a type that has no text form of its own.
    switch (p_type) {
    case NIL:
        return "Nil";
    case BOOL:
        return "bool";
    case INT:
        return "int";
    case REAL:
        return "float";
    case STRING:
        return "String";
    case VECTOR2:
        return "Vector2";
    case RECT2:
        return "Rect2";
    case VECTOR3:
        return "Vector3";
    case TRANSFORM2D:
        return "Transform2D";
    case PLANE:
        return "Plane";
    case QUAT:
        return "Quat";
    case AABB:
        return "AABB";
    case BASIS:
        return "Basis";
    case TRANSFORM:
        return "Transform";
    case COLOR:
        return "Color";
    case NODE_PATH:
        return "NodePath";
    case _RID:
        return "RID";
    case OBJECT:
        return "Object";
    case DICTIONARY:
        return "Dictionary";
    case ARRAY:
        return "Array";
    case POOL_BYTE_ARRAY:
        return "PoolByteArray";
    case POOL_INT_ARRAY:
        return "PoolIntArray";
    case POOL_REAL_ARRAY:
        return "PoolRealArray";
    case POOL_STRING_ARRAY:
        return "PoolStringArray";
    case POOL_VECTOR2_ARRAY:
        return "PoolVector2Array";
    case POOL_VECTOR3_ARRAY:
        return "PoolVector3Array";
    case POOL_COLOR_ARRAY:
        return "PoolColorArray";
    default:
        return "";
    }
}

// Judges types only, never the value held. The early returns settle Nil and String before the
// switch, so their order matters: Nil as a source is accepted for Nil and Object alone, and Nil to
// String is false although printing a Nil works. The conversion operators below do not consult
// this table; they choose their own fallbacks.
bool Variant::can_convert(Variant::Type p_type_from, Variant::Type p_type_to) {
    if (p_type_from == p_type_to) {
        return true;
    }
    if (p_type_to == NIL) {
        return true; // every value converts to Nil
    }
    if (p_type_from == NIL) {
        return p_type_to == OBJECT;
    }
    if (p_type_to == STRING) {
        // Nil was already turned away above, so Object is the only remaining source that is
        // refused.
        return p_type_from != OBJECT;
    }

    switch (p_type_to) {
    case BOOL:
    case INT:
    case REAL:
        // A String source is accepted whatever its text says, so true here does not promise that
        // the text holds a number.
        return p_type_from == BOOL || p_type_from == INT || p_type_from == REAL || p_type_from == STRING;
    case TRANSFORM2D:
        return p_type_from == TRANSFORM;
    case QUAT:
        return p_type_from == BASIS;
    case BASIS:
        return p_type_from == QUAT || p_type_from == VECTOR3;
    case TRANSFORM:
        return p_type_from == TRANSFORM2D || p_type_from == QUAT || p_type_from == BASIS;
    case COLOR:
        return p_type_from == STRING || p_type_from == INT;
    case NODE_PATH:
        return p_type_from == STRING;
    case _RID:
        return p_type_from == OBJECT;
    case ARRAY:
        // The range test relies on the pool array types standing next to each other in the enum,
        // from POOL_BYTE_ARRAY to POOL_COLOR_ARRAY. A type inserted between them would be accepted
        // here and in _convert_array_to_pool.
        return p_type_from >= POOL_BYTE_ARRAY && p_type_from <= POOL_COLOR_ARRAY;
    case POOL_BYTE_ARRAY:
    case POOL_INT_ARRAY:
    case POOL_REAL_ARRAY:
    case POOL_STRING_ARRAY:
    case POOL_VECTOR2_ARRAY:
    case POOL_VECTOR3_ARRAY:
    case POOL_COLOR_ARRAY:
        return p_type_from == ARRAY;
    default:
        return false;
    }
}

// Narrower than can_convert in two places: String no longer feeds bool, int or float, and only a
// NodePath becomes a String. Text is still accepted for Color and NodePath. The two tables are
// separate, so a newly allowed pair has to be entered in both.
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
    case TRANSFORM2D:
        return p_type_from == TRANSFORM;
    case QUAT:
        return p_type_from == BASIS;
    case BASIS:
        return p_type_from == QUAT || p_type_from == VECTOR3;
    case TRANSFORM:
        return p_type_from == TRANSFORM2D || p_type_from == QUAT || p_type_from == BASIS;
    case COLOR:
        return p_type_from == STRING || p_type_from == INT;
    case NODE_PATH:
        return p_type_from == STRING;
    case _RID:
        return p_type_from == OBJECT;
    case ARRAY:
        return p_type_from >= POOL_BYTE_ARRAY && p_type_from <= POOL_COLOR_ARRAY;
    case POOL_BYTE_ARRAY:
    case POOL_INT_ARRAY:
    case POOL_REAL_ARRAY:
    case POOL_STRING_ARRAY:
    case POOL_VECTOR2_ARRAY:
    case POOL_VECTOR3_ARRAY:
    case POOL_COLOR_ARRAY:
        return p_type_from == ARRAY;
    default:
        return false;
    }
}

// -- 2. Lifecycle ------------------------------------------------------------------------------------

void Variant::clear() {
    // The type becomes Nil before anything is released, so code that runs during the release (an
    // object's deletion) never sees a half-released value here.
    const Type old_type = type;
    type = NIL;

    switch (old_type) {
    case STRING: {
        // Inline payloads were built with placement new inside _data, so only their destructor
        // runs and no memory is freed. The four heap block types go through memdelete instead.
        _as<String>()->~String();
    } break;
    case TRANSFORM2D: {
        memdelete(_data._transform2d);
    } break;
    case AABB: {
        memdelete(_data._aabb);
    } break;
    case BASIS: {
        memdelete(_data._basis);
    } break;
    case TRANSFORM: {
        memdelete(_data._transform);
    } break;
    case NODE_PATH: {
        _as<NodePath>()->~NodePath();
    } break;
    case OBJECT: {
        // An Object value holds at most one of the two pointers: rc, a shared record, for a plain
        // object, or ref for a reference-counted one. Both are null for the null Object, which has
        // nothing to release.
        ObjData &obj = _get_obj();
        if (obj.rc) {
            // The last holder frees the record, not the object it points to: a plain object is not
            // owned by the values that refer to it.
            if (obj.rc->decrement()) {
                memdelete(obj.rc);
            }
        } else if (obj.ref) {
            // Here the share is ownership, so dropping the last one deletes the object itself.
            if (obj.ref->unreference()) {
                memdelete(obj.ref);
            }
        }
    } break;
    case DICTIONARY: {
        _as<Dictionary>()->~Dictionary();
    } break;
    case ARRAY: {
        _as<Array>()->~Array();
    } break;
    case POOL_BYTE_ARRAY: {
        _as<PoolByteArray>()->~PoolByteArray();
    } break;
    case POOL_INT_ARRAY: {
        _as<PoolIntArray>()->~PoolIntArray();
    } break;
    case POOL_REAL_ARRAY: {
        _as<PoolRealArray>()->~PoolRealArray();
    } break;
    case POOL_STRING_ARRAY: {
        _as<PoolStringArray>()->~PoolStringArray();
    } break;
    case POOL_VECTOR2_ARRAY: {
        _as<PoolVector2Array>()->~PoolVector2Array();
    } break;
    case POOL_VECTOR3_ARRAY: {
        _as<PoolVector3Array>()->~PoolVector3Array();
    } break;
    case POOL_COLOR_ARRAY: {
        _as<PoolColorArray>()->~PoolColorArray();
    } break;
    default: {
        // Nil, bool, int, float and the inline math types, colour and RID hold nothing to release.
    } break;
    }
}

// Copies p_value into the storage inside _data and sets the type afterwards. Nothing old is
// destroyed, so the caller must have released any payload that needs it; building over a live
// String would lose that string's storage.
template <class T> void Variant::_init_inline(Type p_type, const T &p_value) {
    // Checked for each T at compile time: a payload type that outgrows _mem fails to build instead
    // of writing past the storage. Such a type belongs in _init_block.
    static_assert(sizeof(T) <= sizeof(_data._mem), "inline payload too large");
    memnew_placement(_data._mem, T(p_value));
    type = p_type;
}

// Counterpart of _init_inline for payloads kept on the heap. r_slot is the pointer in _data that
// matches p_type, and the two must be passed as a pair, because clear() picks the pointer to
// delete from the type alone.
template <class T> void Variant::_init_block(Type p_type, T *&r_slot, const T &p_value) {
    T *block = memnew(T(p_value));
    // Slot and type are written only after the allocation succeeded, so the type never claims a
    // block that does not exist. Callers detect the failure by looking at the type.
    if (!block) {
        return; // reported by the allocator; stays Nil
    }
    r_slot = block;
    type = p_type;
}

// Makes this value a copy of p_variant whatever it held before. There are three routes: a held
// container or object is replaced through a temporary copy, a heap block is allocated before the
// old payload goes, and the remaining types are cleared first and then rebuilt in place.
void Variant::reference(const Variant &p_variant) {
    if (this == &p_variant) {
        return;
    }

    // A container or object held here may own p_variant: take the copy before letting go.
    if (type == ARRAY || type == DICTIONARY || type == OBJECT) {
        Variant copy(p_variant);
        // Differing types mean that _init_block could not get its memory and the copy stayed Nil.
        // Nothing held here has been touched yet.
        if (copy.type != p_variant.type) {
            return; // a heap block could not be allocated (reported); unchanged
        }
        clear();
        // The source is now the copy, since clear() may have destroyed p_variant together with the
        // container that owned it. This value is Nil by now, so the nested call does not enter
        // this branch again.
        reference(copy);
        return;
    }

    // Blocks first, so a failed allocation leaves this value as it was.
    switch (p_variant.type) {
    case TRANSFORM2D:
    case AABB:
    case BASIS:
    case TRANSFORM: {
        // The block is built in a temporary so that its type reports success or failure while this
        // value still holds its old payload.
        Variant copy;
        switch (p_variant.type) {
        case TRANSFORM2D:
            copy._init_block(TRANSFORM2D, copy._data._transform2d, *p_variant._data._transform2d);
            break;
        case AABB:
            copy._init_block(AABB, copy._data._aabb, *p_variant._data._aabb);
            break;
        case BASIS:
            copy._init_block(BASIS, copy._data._basis, *p_variant._data._basis);
            break;
        default:
            copy._init_block(TRANSFORM, copy._data._transform, *p_variant._data._transform);
            break;
        }
        if (copy.type == NIL) {
            return;
        }
        // The old payload is released only once the new block is in hand.
        if (type != NIL && type != BOOL && type != INT && type != REAL) {
            clear();
        }
        // Hand the block over: the pointer moves, the copy forgets it.
        type = copy.type;
        // One pointer copy serves all four block types, because _ptr shares its storage with the
        // typed pointers. Setting the copy's type to Nil afterwards is what prevents a second
        // release of the same block when the copy goes out of scope.
        _data._ptr = copy._data._ptr;
        copy.type = NIL;
        return;
    }
    default:
        break;
    }

    if (type != NIL && type != BOOL && type != INT && type != REAL) {
        clear(); // those four hold nothing to release
    }

    // The old payload is gone at this point, so each case may construct directly over the storage.
    // The four block types returned earlier and do not reach this switch.
    switch (p_variant.type) {
    case NIL: {
        type = NIL;
    } break;
    case BOOL: {
        _data._bool = p_variant._data._bool;
        type = BOOL;
    } break;
    case INT: {
        _data._int = p_variant._data._int;
        type = INT;
    } break;
    case REAL: {
        _data._real = p_variant._data._real;
        type = REAL;
    } break;
    case STRING:
        _init_inline(STRING, *p_variant._as<String>());
        break;
    case VECTOR2:
        _init_inline(VECTOR2, *p_variant._as<Vector2>());
        break;
    case RECT2:
        _init_inline(RECT2, *p_variant._as<Rect2>());
        break;
    case VECTOR3:
        _init_inline(VECTOR3, *p_variant._as<Vector3>());
        break;
    case PLANE:
        _init_inline(PLANE, *p_variant._as<Plane>());
        break;
    case QUAT:
        _init_inline(QUAT, *p_variant._as<Quat>());
        break;
    case COLOR:
        _init_inline(COLOR, *p_variant._as<Color>());
        break;
    case NODE_PATH:
        _init_inline(NODE_PATH, *p_variant._as<NodePath>());
        break;
    case _RID:
        _init_inline(_RID, *p_variant._as<RID>());
        break;
    case OBJECT: {
        const ObjData &src = p_variant._get_obj();
        // Works on a local pair so that the shares are settled before anything is stored. ObjData
        // is only two pointers, and copying it takes no share; the explicit reference() and
        // increment() calls do that.
        ObjData obj = {src.rc, src.ref};
        if (obj.ref && !obj.ref->reference()) {
            obj.ref = nullptr; // already being deleted: hold the null Object
        }
        if (obj.rc) {
            obj.rc->increment();
        }
        _init_inline(OBJECT, obj);
    } break;
    case DICTIONARY:
        _init_inline(DICTIONARY, *p_variant._as<Dictionary>());
        break;
    case ARRAY:
        _init_inline(ARRAY, *p_variant._as<Array>());
        break;
    case POOL_BYTE_ARRAY:
        _init_inline(POOL_BYTE_ARRAY, *p_variant._as<PoolByteArray>());
        break;
    case POOL_INT_ARRAY:
        _init_inline(POOL_INT_ARRAY, *p_variant._as<PoolIntArray>());
        break;
    case POOL_REAL_ARRAY:
        _init_inline(POOL_REAL_ARRAY, *p_variant._as<PoolRealArray>());
        break;
    case POOL_STRING_ARRAY:
        _init_inline(POOL_STRING_ARRAY, *p_variant._as<PoolStringArray>());
        break;
    case POOL_VECTOR2_ARRAY:
        _init_inline(POOL_VECTOR2_ARRAY, *p_variant._as<PoolVector2Array>());
        break;
    case POOL_VECTOR3_ARRAY:
        _init_inline(POOL_VECTOR3_ARRAY, *p_variant._as<PoolVector3Array>());
        break;
    case POOL_COLOR_ARRAY:
        _init_inline(POOL_COLOR_ARRAY, *p_variant._as<PoolColorArray>());
        break;
    default: {
        type = NIL;
    } break;
    }
}

// Overwrites the payload in place when both types match, so the payload's own assignment operator
// runs and nothing is torn down. With differing types the storage would hold an object of the
// wrong class for that operator, so reference() rebuilds it instead.
void Variant::_assign(const Variant &p_variant) {
    if (this == &p_variant) {
        return;
    }
    if (type != p_variant.type) {
        reference(p_variant);
        return;
    }

    switch (p_variant.type) {
    case NIL: {
    } break;
    case BOOL:
        _data._bool = p_variant._data._bool;
        break;
    case INT:
        _data._int = p_variant._data._int;
        break;
    case REAL:
        _data._real = p_variant._data._real;
        break;
    case STRING:
        *_as<String>() = *p_variant._as<String>();
        break;
    case VECTOR2:
        *_as<Vector2>() = *p_variant._as<Vector2>();
        break;
    case RECT2:
        *_as<Rect2>() = *p_variant._as<Rect2>();
        break;
    case VECTOR3:
        *_as<Vector3>() = *p_variant._as<Vector3>();
        break;
    case PLANE:
        *_as<Plane>() = *p_variant._as<Plane>();
        break;
    case QUAT:
        *_as<Quat>() = *p_variant._as<Quat>();
        break;
    case COLOR:
        *_as<Color>() = *p_variant._as<Color>();
        break;
    case _RID:
        *_as<RID>() = *p_variant._as<RID>();
        break;
    // The owned blocks are overwritten in place: nothing is allocated.
    case TRANSFORM2D:
        *_data._transform2d = *p_variant._data._transform2d;
        break;
    case AABB:
        *_data._aabb = *p_variant._data._aabb;
        break;
    case BASIS:
        *_data._basis = *p_variant._data._basis;
        break;
    case TRANSFORM:
        *_data._transform = *p_variant._data._transform;
        break;
    case NODE_PATH:
        *_as<NodePath>() = *p_variant._as<NodePath>();
        break;
    case OBJECT: {
        ObjData &obj = _get_obj();
        const ObjData &src = p_variant._get_obj();
        ObjectRC *new_rc = src.rc;
        Reference *new_ref = src.ref;
        // Take the new shares before dropping the old ones: the old object may own p_variant.
        if (new_rc) {
            // Taken even when both sides hold the same record. The matching decrement below then
            // cancels it, and the count cannot reach zero in between.
            new_rc->increment();
        }
        // If both sides hold the same reference-counted object, the existing share is kept and no
        // count changes; the release below is skipped by the same test. A refused reference()
        // means the object is already being deleted, and the null Object is stored.
        if (new_ref != obj.ref && new_ref && !new_ref->reference()) {
            new_ref = nullptr;
        }
        ObjectRC *old_rc = obj.rc;
        Reference *old_ref = obj.ref;
        // The new pointers are in place before anything is deleted. Deleting an object can run
        // code that reads this value, and that code must find the new content rather than a
        // pointer to the object being destroyed.
        obj.rc = new_rc;
        obj.ref = new_ref;
        if (old_rc && old_rc->decrement()) {
            memdelete(old_rc);
        }
        if (old_ref && old_ref != new_ref && old_ref->unreference()) {
            memdelete(old_ref);
        }
    } break;
    case DICTIONARY:
        *_as<Dictionary>() = *p_variant._as<Dictionary>();
        break;
    case ARRAY:
        *_as<Array>() = *p_variant._as<Array>();
        break;
    case POOL_BYTE_ARRAY:
        *_as<PoolByteArray>() = *p_variant._as<PoolByteArray>();
        break;
    case POOL_INT_ARRAY:
        *_as<PoolIntArray>() = *p_variant._as<PoolIntArray>();
        break;
    case POOL_REAL_ARRAY:
        *_as<PoolRealArray>() = *p_variant._as<PoolRealArray>();
        break;
    case POOL_STRING_ARRAY:
        *_as<PoolStringArray>() = *p_variant._as<PoolStringArray>();
        break;
    case POOL_VECTOR2_ARRAY:
        *_as<PoolVector2Array>() = *p_variant._as<PoolVector2Array>();
        break;
    case POOL_VECTOR3_ARRAY:
        *_as<PoolVector3Array>() = *p_variant._as<PoolVector3Array>();
        break;
    case POOL_COLOR_ARRAY:
        *_as<PoolColorArray>() = *p_variant._as<PoolColorArray>();
        break;
    default: {
    } break;
    }
}

// The inline copies of plain types copy the payload's bytes.
static_assert(std::is_trivially_copyable<Vector2>::value && std::is_trivially_copyable<Rect2>::value &&
                  std::is_trivially_copyable<Vector3>::value && std::is_trivially_copyable<Plane>::value &&
                  std::is_trivially_copyable<Quat>::value && std::is_trivially_copyable<Color>::value &&
                  std::is_trivially_copyable<RID>::value,
              "plain Variant payloads are copied as bytes");

// -- 3. Constructors ---------------------------------------------------------------------------------

Variant::Variant(bool p_bool) {
    type = BOOL;
    _data._bool = p_bool;
}

Variant::Variant(signed int p_int) {
    type = INT;
    _data._int = p_int;
}

// Widening from unsigned keeps the value positive: 4294967295 is stored as 4294967295, not as -1.
Variant::Variant(unsigned int p_int) {
    type = INT;
    _data._int = p_int;
}

Variant::Variant(signed long p_int) {
    type = INT;
    _data._int = p_int;
}

Variant::Variant(unsigned long p_int) {
    type = INT;
    _data._int = (int64_t)p_int; // the 64 bits as they are
}

Variant::Variant(signed long long p_int) {
    type = INT;
    _data._int = p_int;
}

// Values from 2^63 up turn negative in the signed storage: 18446744073709551615 is held as -1.
// Reading it back with operator uint64_t restores the original bits.
Variant::Variant(unsigned long long p_int) {
    type = INT;
    _data._int = (int64_t)p_int;
}

Variant::Variant(signed short p_short) {
    type = INT;
    _data._int = p_short;
}

Variant::Variant(unsigned short p_short) {
    type = INT;
    _data._int = p_short;
}

Variant::Variant(signed char p_char) {
    type = INT;
    _data._int = p_char;
}

Variant::Variant(unsigned char p_char) {
    type = INT;
    _data._int = p_char;
}

Variant::Variant(float p_float) {
    type = REAL;
    _data._real = p_float;
}

Variant::Variant(double p_double) {
    type = REAL;
    _data._real = p_double;
}

Variant::Variant(const String &p_string) {
    _init_inline(STRING, p_string);
}

// No separate type exists for StringName: the value becomes an ordinary String, and get_type()
// reports STRING.
Variant::Variant(const StringName &p_string) {
    _init_inline(STRING, String(p_string));
}

Variant::Variant(const char *const p_cstring) {
    // String widens each byte as Latin-1: 0xE9 is U+00E9, never a negative code unit.
    _init_inline(STRING, String(p_cstring));
}

// A null pointer gives the empty String, so the result has type STRING in both cases.
Variant::Variant(const CharType *p_wstring) {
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

// The leading :: is needed because inside Variant the plain name AABB is the enumerator, not the
// class. As with the other heap block types, a failed allocation leaves the value Nil.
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

// Stores the object as type OBJECT even when the pointer is null or no share could be taken, so
// the result is the null Object and not Nil. The cast decides which of the two holders is used:
// Reference for counted objects, the shared record for others. The const is dropped because taking
// a share changes the object's counts.
void Variant::_init_object(const Object *p_object) {
    ObjData obj = {nullptr, nullptr};
    Object *object = const_cast<Object *>(p_object);
    if (object) {
        Reference *ref = Object::cast_to<Reference>(object);
        if (ref) {
            // The first holder of a fresh object spends its initial count, as a Ref would.
            Ref<Reference> first(ref);
            // The second share is taken while the temporary Ref is still alive. When that Ref goes
            // out of scope it gives back only its own share, so the one stored here keeps the
            // object from being deleted.
            if (first.is_valid() && ref->reference()) {
                obj.ref = ref;
            }
        } else {
            obj.rc = object->_use_rc(); // null (reported) when the record could not be made
        }
    }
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

// There is no pool array type for Plane, so the planes become an Array with one Variant for each.
// An empty source or a failed resize gives an empty Array, still of type ARRAY.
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

// Nil elements are kept as elements here, in contrast to make_variant_vector, where the first Nil
// ends the list.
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
    PoolVector<T> pool;
    const int count = p_vector.size();
    if (count > 0 && pool.resize(count) == OK) {
        // The Write access lives only inside this block, so it has ended by the time the pool is
        // copied into the value below.
        typename PoolVector<T>::Write w = pool.write();
        if (w.ptr()) {
            for (int i = 0; i < count; i++) {
                w[i] = p_vector[i];
            }
        }
    }
    *this = Variant(pool);
}

// The element type alone selects the result: PoolVector<uint8_t> is PoolByteArray, so the
// assignment in the helper produces POOL_BYTE_ARRAY. The overloads that follow work in the same
// way for their element types.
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

// Collects the arguments up to the first Nil. Passing 1, 2, Nil, 4, Nil gives a vector of 1 and 2;
// the 4 is not looked at. A Nil therefore cannot be passed as an element through this function.
Vector<Variant> make_variant_vector(const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3,
                                    const Variant &p_arg4, const Variant &p_arg5) {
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
    // This must come first: every ordered comparison with NaN is false, so it would pass both
    // range tests and reach the cast, whose result is undefined for NaN.
    if (std::isnan(p_real)) {
        return 0;
    }
    if (p_real <= (double)std::numeric_limits<T>::min()) {
        return std::numeric_limits<T>::min();
    }
    // The bound is inclusive because the largest int64_t, 9223372036854775807, has no exact double
    // and rounds up to 2^63. With a plain greater-than, a value of exactly 2^63 would reach the
    // cast and overflow.
    if (p_real >= (double)std::numeric_limits<T>::max()) {
        return std::numeric_limits<T>::max();
    }
    return (T)p_real;
}

Variant::operator bool() const {
    return booleanize();
}

// Reads the payload directly instead of narrowing operator int64_t, which matters for REAL: 3e9
// stops at 2147483647 here, while low-bit narrowing would turn it negative. An INT is not limited
// in this way and just loses its upper bits, so 4294967297 gives 1. Types with no integer reading
// give 0.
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

Variant::operator int64_t() const {
    switch (type) {
    case BOOL:
        return _data._bool ? 1 : 0;
    case INT:
        return _data._int;
    case REAL:
        // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        return _real_to_integer<int64_t>(std::trunc(_data._real));
    case STRING:
        return _as<String>()->to_int64();
    default:
        return 0;
    }
}

// The narrower integer conversions keep the low bits of the 64-bit reading.
Variant::operator uint64_t() const {
    // Written as an explicit operator call so that the conversion goes through the 64-bit reading,
    // the common source of all the narrower ones below.
    return (uint64_t) operator int64_t();
}

Variant::operator unsigned int() const {
    // An INT of -1 gives 4294967295. A REAL of 3e9 gives 3000000000, because the limit applied on
    // the way is that of 64 bits.
    return (unsigned int)(uint64_t) operator int64_t();
}

Variant::operator signed short() const {
    // Going through the unsigned type of the same width makes the cut a plain modulo: 70000 minus
    // 65536 gives 4464.
    return (signed short)(uint16_t)(uint64_t) operator int64_t();
}

Variant::operator unsigned short() const {
    return (unsigned short)(uint64_t) operator int64_t();
}

Variant::operator signed char() const {
    // Bits above the lowest eight are dropped and the rest is read as signed, so 200 becomes -56.
    return (signed char)(uint8_t)(uint64_t) operator int64_t();
}

Variant::operator unsigned char() const {
    // 300 becomes 44, the remainder after 256. Filling a byte pool from an Array goes through this
    // conversion for each element.
    return (unsigned char)(uint64_t) operator int64_t();
}

Variant::operator double() const {
    switch (type) {
    case BOOL:
        return _data._bool ? 1.0 : 0.0;
    case INT:
        // Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 becomes
        // 9007199254740992. Such an INT does not survive a round trip through a float.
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

// Starts with an empty list of open containers; _stringify fills it on the way down to recognise a
// container that contains itself.
Variant::operator String() const {
    List<const void *> stack;
    return _stringify(stack);
}

Variant::operator StringName() const {
    if (type == NODE_PATH) {
        const NodePath *np = _as<NodePath>();
        // A path made of one name and no subnames already holds the wanted StringName, so it is
        // returned without building text first. Longer paths, like all other types, go through
        // operator String.
        if (np->get_name_count() == 1 && np->get_subname_count() == 0) {
            return np->get_name(0);
        }
    }
    return StringName(operator String());
}

// A Vector3 loses its z. Other types give the default Vector2 and report no error, so a caller
// that must tell a failed conversion from a real value has to check the type first.
Variant::operator Vector2() const {
    if (type == VECTOR2) {
        return *_as<Vector2>();
    }
    if (type == VECTOR3) {
        const Vector3 *v = _as<Vector3>();
        return Vector2(v->x, v->y);
    }
    return Vector2();
}

Variant::operator Rect2() const {
    return type == RECT2 ? *_as<Rect2>() : Rect2();
}

// A Vector2 is extended with z = 0, so converting it to Vector3 and back returns the same vector.
Variant::operator Vector3() const {
    if (type == VECTOR3) {
        return *_as<Vector3>();
    }
    if (type == VECTOR2) {
        const Vector2 *v = _as<Vector2>();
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

// From a Transform only the rotation and scale part is read and the origin is dropped. A Quat or
// Vector3 goes through the matching Basis constructor; other types give the default Basis.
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

// Sources without a position, a Basis or a Quat, get a zero origin.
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
        // The indices swap because Transform2D stores whole axes, so elements[0] is the x axis,
        // while Basis stores rows. An x axis of (1, 2) puts 1 into row 0 and 2 into row 1, both in
        // column 0. Cells not written here keep the values of a default Transform.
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
    if (type == TRANSFORM) {
        const Transform &t = *_data._transform;
        Transform2D m;
        // The reverse of the copy in operator Transform, with the same index swap. Everything that
        // involves the third axis is dropped, including the z of the origin.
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
        // The text is parsed as an HTML colour by Color::html.
        return Color::html(*_as<String>());
    case INT:
        // Only the low 32 bits take part, as the packed colour that Color::hex expects.
        return Color::hex((uint32_t)(uint64_t)_data._int);
    default:
        return Color();
    }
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

Variant::operator RID() const {
    if (type == _RID) {
        return *_as<RID>();
    }
    if (type != OBJECT) {
        return RID();
    }
    const ObjData &obj = _get_obj();
    if (obj.rc) {
        // The object's RID comes from its "get_rid" method, called by name once calls by name exist;
        // until then a live plain object has none.
        ERR_FAIL_COND_V_MSG(!obj.rc->get_ptr(), RID(), "Attempted get RID on a deleted object.");
        return RID();
    }
    // A reference-counted object has an RID only as a Resource, which reports it through its own
    // virtual query; no such class exists yet.
    return RID();
}

// Returns null for other types, for the null Object and for a plain object that has been deleted,
// which its shared record reports through get_ptr(). The pointer carries no share, so for a
// reference-counted object it is only sure to stay valid while some holder remains.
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

uint64_t Variant::get_object_instance_id() const {
    if (type != OBJECT) {
        return 0;
    }
    const ObjData &obj = _get_obj();
    return obj.rc ? obj.rc->instance_id : 0;
}

// True only for a plain object that was deleted while this value still referred to it. The null
// Object has no record and gives false, and so does a reference-counted object, which the share
// held here keeps alive.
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
        // Each element is wrapped with its own type, so a byte pool gives INT elements and a
        // string pool gives STRING elements.
        array[i] = Variant(r[i]);
    }
    return array;
}

// For a pool array the result is a new Array of Variants, so changes to it do not reach the pool.
// Types other than Array and the pool arrays give an empty Array.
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
    // Turning other types away here keeps an ordinary value from being taken for a list: an INT
    // gives an empty pool, not a pool with one element.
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
        // Without write access the resized pool would go out with elements that were not filled
        // in, so an empty pool is returned instead.
        return PoolVector<T>();
    }
    for (int i = 0; i < count; i++) {
        // Elements that do not fit T become that conversion's default, so the size is kept: an
        // Array of a Vector2 and an INT read as Vector2s gives two elements, the second one the
        // default Vector2.
        w[i] = (T)array.get(i);
    }
    return pool;
}

// A pool of the wanted type is returned directly; other sources are converted element by element.
// The Array 1, 300 gives the bytes 1 and 44. The remaining pool conversions follow the same
// pattern.
Variant::operator PoolByteArray() const {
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
    // The write pointer is fetched once, after the resize, because a resize may move the storage.
    T *w = vector.ptrw();
    for (int i = 0; i < count; i++) {
        w[i] = r[i];
    }
    return vector;
}

// Two steps: first the matching pool conversion, with all its element rules, then a plain copy
// into a Vector. Anything that converts to PoolByteArray therefore converts here as well, and
// unsuitable types give an empty Vector.
Variant::operator Vector<uint8_t>() const {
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

// Goes through Array and not through a pool, since no pool array holds Variants. A pool array is
// still accepted, because operator Array wraps its elements.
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

// -- 5. Zero test, hashing, key equality, comparison wrappers -----------------------------------------

bool Variant::is_zero() const {
    switch (type) {
    case NIL:
        return true;
    case BOOL:
        return !_data._bool;
    case INT:
        return _data._int == 0;
    case REAL:
        return _data._real == 0.0;
    case STRING:
        return _as<String>()->empty();
    case VECTOR2:
        return *_as<Vector2>() == Vector2();
    case RECT2:
        return *_as<Rect2>() == Rect2();
    case VECTOR3:
        return *_as<Vector3>() == Vector3();
    case PLANE:
        return *_as<Plane>() == Plane();
    case QUAT:
        return *_as<Quat>() == Quat();
    case COLOR:
        // Opaque black is the zero colour: alpha must be 1, so a fully transparent black is not
        // zero.
        return *_as<Color>() == Color(0, 0, 0, 1);
    case TRANSFORM2D:
        return *_data._transform2d == Transform2D();
    case AABB:
        return *_data._aabb == ::AABB();
    case BASIS:
        return *_data._basis == Basis();
    case TRANSFORM:
        return *_data._transform == Transform();
    case NODE_PATH:
        return _as<NodePath>()->is_empty();
    case _RID:
        return _as<RID>()->get_data() == nullptr;
    case OBJECT:
        // Only the null Object is zero. A value whose plain object was deleted still holds the
        // record, so it is not zero; is_invalid_object() recognises that case.
        return _get_obj().rc == nullptr && _get_obj().ref == nullptr;
    case DICTIONARY:
        return _as<Dictionary>()->empty();
    case ARRAY:
        return _as<Array>()->empty();
    case POOL_BYTE_ARRAY:
        return _as<PoolByteArray>()->size() == 0;
    case POOL_INT_ARRAY:
        return _as<PoolIntArray>()->size() == 0;
    case POOL_REAL_ARRAY:
        return _as<PoolRealArray>()->size() == 0;
    case POOL_STRING_ARRAY:
        return _as<PoolStringArray>()->size() == 0;
    case POOL_VECTOR2_ARRAY:
        return _as<PoolVector2Array>()->size() == 0;
    case POOL_VECTOR3_ARRAY:
        return _as<PoolVector3Array>()->size() == 0;
    case POOL_COLOR_ARRAY:
        return _as<PoolColorArray>()->size() == 0;
    default:
        return false;
    }
}

// One djb2 step over a real: both zeros hash alike, and every NaN.
static _FORCE_INLINE_ uint32_t _hash_real(uint32_t p_prev, double p_value) {
    return hash_djb2_one_float(p_value, p_prev);
}

// Goes value by value and not over the raw bytes, so that 0.0 and -0.0, which differ in their
// bits, still contribute the same.
static _FORCE_INLINE_ uint32_t _hash_reals(uint32_t p_prev, const real_t *p_values, int p_count) {
    uint32_t h = p_prev;
    for (int i = 0; i < p_count; i++) {
        h = _hash_real(h, p_values[i]);
    }
    return h;
}

static _FORCE_INLINE_ uint32_t _hash_vector2(uint32_t p_prev, const Vector2 &p_v) {
    return _hash_real(_hash_real(p_prev, p_v.x), p_v.y);
}

static _FORCE_INLINE_ uint32_t _hash_vector3(uint32_t p_prev, const Vector3 &p_v) {
    return _hash_real(_hash_real(_hash_real(p_prev, p_v.x), p_v.y), p_v.z);
}

static _FORCE_INLINE_ uint32_t _hash_color(uint32_t p_prev, const Color &p_c) {
    return _hash_reals(p_prev, p_c.components, 4);
}

// The raw bytes of a pool array's storage, djb2 from 5381; p_empty for a null or empty pool.
template <class T> static uint32_t _hash_pool_bytes(const PoolVector<T> &p_pool, uint32_t p_empty) {
    const int count = p_pool.size();
    if (count == 0) {
        return p_empty;
    }
    // The Read access must stay alive until the hash is done, since the pointer handed to the
    // buffer hash belongs to it.
    typename PoolVector<T>::Read r = p_pool.read();
    return hash_djb2_buffer(reinterpret_cast<const uint8_t *>(r.ptr()), count * (int)sizeof(T));
}

// Follows the parent links through the containers that are still open, from the innermost
// outwards. Only those count: the same array standing twice side by side is no cycle, because its
// first visit has ended by then. The walk is linear in the nesting depth for each container
// entered.
bool Variant::_Visit::is_cycle_or_too_deep() const {
    if (depth > VARIANT_MAX_RECURSION_DEPTH) {
        return true;
    }
    for (const _Visit *open = parent; open; open = open->parent) {
        // b is null in walks over a single value, such as hashing and duplication. Without the
        // check on b, two null entries would match and every nested container would look like a
        // cycle.
        if (open->a == a || (b && open->b == b)) {
            return true;
        }
    }
    return false;
}

uint32_t Variant::hash() const {
    return _hash(nullptr);
}

// Values of different types may share a hash: Nil, false and the integer 0 all give 0, and true
// and 1 both give 1. _hash_compare separates them, as it compares types first. Containers hash
// their elements through this method and pass their own visit down.
uint32_t Variant::_hash(const _Visit *p_visit) const {
    switch (type) {
    case NIL:
        return 0;
    case BOOL:
        return _data._bool ? 1 : 0;
    case INT:
        // The upper half is dropped, so 1 and 4294967297 both hash to 1 and are told apart only by
        // the key comparison.
        return (uint32_t)(uint64_t)_data._int;
    case REAL:
        return _hash_real(5381, _data._real);
    case STRING:
        return _as<String>()->hash();
    case VECTOR2:
        return _hash_vector2(5381, *_as<Vector2>());
    case RECT2: {
        const Rect2 *r = _as<Rect2>();
        return _hash_vector2(_hash_vector2(5381, r->position), r->size);
    }
    case VECTOR3:
        return _hash_vector3(5381, *_as<Vector3>());
    case PLANE: {
        const Plane *p = _as<Plane>();
        return _hash_real(_hash_vector3(5381, p->normal), p->d);
    }
    case QUAT: {
        const Quat *q = _as<Quat>();
        return _hash_real(_hash_real(_hash_real(_hash_real(5381, q->x), q->y), q->z), q->w);
    }
    case COLOR:
        return _hash_color(5381, *_as<Color>());
    case TRANSFORM2D: {
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            h = _hash_vector2(h, _data._transform2d->elements[i]);
        }
        return h;
    }
    case AABB: {
        const ::AABB *b = _data._aabb;
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            // Position and size alternate axis by axis. The order of folding is part of the
            // result, so rearranging these steps changes the hash of every box.
            h = _hash_real(h, b->position[i]);
            h = _hash_real(h, b->size[i]);
        }
        return h;
    }
    case BASIS: {
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            h = _hash_vector3(h, _data._basis->elements[i]);
        }
        return h;
    }
    case TRANSFORM: {
        const Transform *t = _data._transform;
        uint32_t h = 5831;
        for (int i = 0; i < 3; i++) {
            h = _hash_vector3(h, t->basis.elements[i]);
            h = _hash_real(h, t->origin[i]);
        }
        return h;
    }
    case NODE_PATH:
        return _as<NodePath>()->cached_hash();
    case _RID: {
        const RID *rid = _as<RID>();
        // The same constant stands for an RID without data, so the id is only asked for when there
        // is some.
        return rid->get_data() ? 177573 + rid->get_id() : 177573;
    }
    case OBJECT: {
        const ObjData &obj = _get_obj();
        // The hash comes from the address of the holder, not from the object's content. For a
        // plain object that is the shared record, so the hash does not change when the object is
        // deleted while used as a key. It differs between runs of the program.
        const void *handle = obj.rc ? (const void *)obj.rc : (const void *)obj.ref;
        return 177573 + (uint32_t)(uintptr_t)handle;
    }
    case DICTIONARY: {
        const Dictionary *d = _as<Dictionary>();
        uint32_t h = 177591;
        // Empty containers return their seed before a visit is recorded, as there is nothing to
        // walk into.
        if (d->empty()) {
            return h;
        }
        const _Visit visit(d->id(), nullptr, p_visit);
        // On a cycle or past the depth limit the error is reported and the bare seed is returned,
        // so the inner occurrence contributes a constant and the walk ends.
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), h, "Max recursion reached");
        const Variant *key;
        const Variant *value;
        // Each entry adds the hash of its key and then that of its value, in the order next_entry
        // yields them. A null result ends the walk.
        for (const void *e = d->next_entry(nullptr, &key, &value); e; e = d->next_entry(e, &key, &value)) {
            h = hash_djb2_one_32(key->_hash(&visit), h);
            h = hash_djb2_one_32(value->_hash(&visit), h);
        }
        return h;
    }
    case ARRAY: {
        const Array *a = _as<Array>();
        uint32_t h = 177573;
        const int count = a->size();
        if (count == 0) {
            return h;
        }
        // The record lives on the stack of this call and is linked to the caller's, so an array is
        // open exactly as long as its elements are being hashed. No unlinking is needed.
        const _Visit visit(a->id(), nullptr, p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), h, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            h = hash_djb2_one_32(a->get(i)._hash(&visit), h);
        }
        return h;
    }
    case POOL_BYTE_ARRAY:
        return _hash_pool_bytes(*_as<PoolByteArray>(), 177573);
    case POOL_INT_ARRAY:
        return _hash_pool_bytes(*_as<PoolIntArray>(), 177573);
    case POOL_REAL_ARRAY:
        return _hash_pool_bytes(*_as<PoolRealArray>(), 720197712);
    case POOL_STRING_ARRAY: {
        const PoolStringArray *pool = _as<PoolStringArray>();
        uint32_t h = 5831;
        const int count = pool->size();
        if (count == 0) {
            return h;
        }
        PoolStringArray::Read r = pool->read();
        for (int i = 0; i < count; i++) {
            // The pool stores String objects and not their characters, so each string's own hash
            // is folded in; raw bytes would not reflect the text.
            h = hash_djb2_one_32(r[i].hash(), h);
        }
        return h;
    }
    case POOL_VECTOR2_ARRAY: {
        const PoolVector2Array *pool = _as<PoolVector2Array>();
        uint32_t h = 5831;
        const int count = pool->size();
        if (count == 0) {
            return h;
        }
        PoolVector2Array::Read r = pool->read();
        for (int i = 0; i < count; i++) {
            // Hashed by component, which gives vectors that differ only in the sign of a zero the
            // same hash, in line with _vector2_match.
            h = _hash_vector2(h, r[i]);
        }
        return h;
    }
    case POOL_VECTOR3_ARRAY: {
        const PoolVector3Array *pool = _as<PoolVector3Array>();
        uint32_t h = 5831;
        const int count = pool->size();
        if (count == 0) {
            return h;
        }
        PoolVector3Array::Read r = pool->read();
        for (int i = 0; i < count; i++) {
            h = _hash_vector3(h, r[i]);
        }
        return h;
    }
    case POOL_COLOR_ARRAY: {
        const PoolColorArray *pool = _as<PoolColorArray>();
        uint32_t h = 5831;
        const int count = pool->size();
        if (count == 0) {
            return h;
        }
        PoolColorArray::Read r = pool->read();
        for (int i = 0; i < count; i++) {
            h = _hash_color(h, r[i]);
        }
        return h;
    }
    default:
        return 0;
    }
}

// Two reals match as keys when equal or both NaN.
static _FORCE_INLINE_ bool _real_match(double p_a, double p_b) {
    // NaN is unequal to itself, so without the second test a NaN used as a key could not be found
    // again. 0.0 and -0.0 already match through the plain comparison.
    return p_a == p_b || (std::isnan(p_a) && std::isnan(p_b));
}

static _FORCE_INLINE_ bool _reals_match(const real_t *p_a, const real_t *p_b, int p_count) {
    for (int i = 0; i < p_count; i++) {
        if (!_real_match(p_a[i], p_b[i])) {
            return false;
        }
    }
    return true;
}

static _FORCE_INLINE_ bool _vector2_match(const Vector2 &p_a, const Vector2 &p_b) {
    return _real_match(p_a.x, p_b.x) && _real_match(p_a.y, p_b.y);
}

static _FORCE_INLINE_ bool _vector3_match(const Vector3 &p_a, const Vector3 &p_b) {
    return _real_match(p_a.x, p_b.x) && _real_match(p_a.y, p_b.y) && _real_match(p_a.z, p_b.z);
}

// Pools of reals and real vectors: the same size and every component matching.
template <class T, class F> static bool _pool_match(const PoolVector<T> &p_a, const PoolVector<T> &p_b, F p_match) {
    // Sizes are compared before any access is opened, and two empty pools match without reading.
    // p_match decides for a pair of elements, which lets one loop serve reals, vectors and
    // colours.
    const int count = p_a.size();
    if (count != p_b.size()) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    typename PoolVector<T>::Read ra = p_a.read();
    typename PoolVector<T>::Read rb = p_b.read();
    for (int i = 0; i < count; i++) {
        if (!p_match(ra[i], rb[i])) {
            return false;
        }
    }
    return true;
}

// Equality as needed for keys: types must be the same, so the integer 1 and the float 1.0 are
// different keys, and NaN matches NaN.
bool Variant::hash_compare(const Variant &p_variant) const {
    return _hash_compare(p_variant, nullptr);
}

bool Variant::_hash_compare(const Variant &p_variant, const _Visit *p_visit) const {
    if (type != p_variant.type) {
        return false;
    }

    switch (type) {
    case INT:
        return _data._int == p_variant._data._int;
    case REAL:
        return _real_match(_data._real, p_variant._data._real);
    case STRING:
        return *_as<String>() == *p_variant._as<String>();
    case VECTOR2:
        return _vector2_match(*_as<Vector2>(), *p_variant._as<Vector2>());
    case RECT2: {
        const Rect2 *a = _as<Rect2>();
        const Rect2 *b = p_variant._as<Rect2>();
        return _vector2_match(a->position, b->position) && _vector2_match(a->size, b->size);
    }
    case VECTOR3:
        return _vector3_match(*_as<Vector3>(), *p_variant._as<Vector3>());
    // The matrix and box types are compared by component through the match helpers, so a NaN in
    // any cell still matches a NaN in the same cell.
    case TRANSFORM2D: {
        for (int i = 0; i < 3; i++) {
            if (!_vector2_match(_data._transform2d->elements[i], p_variant._data._transform2d->elements[i])) {
                return false;
            }
        }
        return true;
    }
    case PLANE: {
        const Plane *a = _as<Plane>();
        const Plane *b = p_variant._as<Plane>();
        return _vector3_match(a->normal, b->normal) && _real_match(a->d, b->d);
    }
    case QUAT: {
        const Quat *a = _as<Quat>();
        const Quat *b = p_variant._as<Quat>();
        return _real_match(a->x, b->x) && _real_match(a->y, b->y) && _real_match(a->z, b->z) && _real_match(a->w, b->w);
    }
    case AABB: {
        const ::AABB *a = _data._aabb;
        const ::AABB *b = p_variant._data._aabb;
        return _vector3_match(a->position, b->position) && _vector3_match(a->size, b->size);
    }
    case BASIS: {
        for (int i = 0; i < 3; i++) {
            if (!_vector3_match(_data._basis->elements[i], p_variant._data._basis->elements[i])) {
                return false;
            }
        }
        return true;
    }
    case TRANSFORM: {
        const Transform *a = _data._transform;
        const Transform *b = p_variant._data._transform;
        for (int i = 0; i < 3; i++) {
            if (!_vector3_match(a->basis.elements[i], b->basis.elements[i])) {
                return false;
            }
        }
        return _vector3_match(a->origin, b->origin);
    }
    case COLOR:
        return _reals_match(_as<Color>()->components, p_variant._as<Color>()->components, 4);
    case ARRAY: {
        const Array *a = _as<Array>();
        const Array *b = p_variant._as<Array>();
        const int count = a->size();
        if (count != b->size()) {
            return false;
        }
        // Arrays with the same id are equal without a walk. This also lets an array that contains
        // itself match itself, which the cycle check further down would refuse.
        if (count == 0 || a->id() == b->id()) {
            return true;
        }
        const _Visit visit(a->id(), b->id(), p_visit);
        // A cycle on either side, or too deep a nesting, is reported and counts as not equal.
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), false, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            // Recursing into the key comparison, not operator==, keeps the NaN rule and the strict
            // type rule for nested elements.
            if (!a->get(i)._hash_compare(b->get(i), &visit)) {
                return false;
            }
        }
        return true;
    }
    case POOL_REAL_ARRAY:
        return _pool_match(*_as<PoolRealArray>(), *p_variant._as<PoolRealArray>(),
                           [](real_t a, real_t b) { return _real_match(a, b); });
    case POOL_VECTOR2_ARRAY:
        return _pool_match(*_as<PoolVector2Array>(), *p_variant._as<PoolVector2Array>(), _vector2_match);
    case POOL_VECTOR3_ARRAY:
        return _pool_match(*_as<PoolVector3Array>(), *p_variant._as<PoolVector3Array>(), _vector3_match);
    case POOL_COLOR_ARRAY:
        return _pool_match(*_as<PoolColorArray>(), *p_variant._as<PoolColorArray>(),
                           [](const Color &a, const Color &b) { return _reals_match(a.components, b.components, 4); });
    default: {
        // Nil, bool, NodePath, RID, Object, Dictionary and the byte, int and string pools: the
        // evaluator's equality.
        Variant result;
        bool valid = true;
        evaluate(OP_EQUAL, *this, p_variant, result, valid);
        return valid && result.booleanize();
    }
    }
}

// Different types are unequal without asking the evaluator, so an integer 1 and a float 1.0 do not
// compare equal here.
bool Variant::operator==(const Variant &p_variant) const {
    if (type != p_variant.type) {
        return false;
    }
    Variant result;
    bool valid = true;
    evaluate(OP_EQUAL, *this, p_variant, result, valid);
    return result.booleanize();
}

bool Variant::operator!=(const Variant &p_variant) const {
    if (type != p_variant.type) {
        return true;
    }
    Variant result;
    bool valid = true;
    evaluate(OP_NOT_EQUAL, *this, p_variant, result, valid);
    return result.booleanize();
}

// Values of different types are ordered by their place in the type enum, which groups a sorted
// mixed list by type. The evaluator orders only values of the same type.
bool Variant::operator<(const Variant &p_variant) const {
    if (type != p_variant.type) {
        return type < p_variant.type;
    }
    Variant result;
    bool valid = true;
    evaluate(OP_LESS, *this, p_variant, result, valid);
    return result.booleanize();
}

bool Variant::deep_equal(const Variant &p_variant, int p_recursion_count) const {
    return _deep_equal(p_variant, p_recursion_count, nullptr);
}

// Descends into dictionaries and arrays and leaves other values to operator==. Two guards limit
// the walk: p_recursion_count, which starts at the number the caller gave, and the chain of
// visits, which also recognises cycles. Either one reports an error and gives false.
bool Variant::_deep_equal(const Variant &p_variant, int p_recursion_count, const _Visit *p_visit) const {
    ERR_FAIL_COND_V_MSG(p_recursion_count > VARIANT_MAX_RECURSION_DEPTH, false, "Max recursion reached");

    if (type == DICTIONARY) {
        if (p_variant.type != DICTIONARY) {
            return false;
        }
        const Dictionary *a = _as<Dictionary>();
        const Dictionary *b = p_variant._as<Dictionary>();
        // The same underlying dictionary is equal to itself without a walk, even if it contains
        // itself.
        if (a->id() == b->id()) {
            return true;
        }
        if (a->size() != b->size()) {
            return false;
        }
        const _Visit visit(a->id(), b->id(), p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), false, "Max recursion reached");
        // Entry i of one against entry i of the other: the order of insertion is part of the value.
        const Variant *key_a, *value_a, *key_b, *value_b;
        const void *ea = a->next_entry(nullptr, &key_a, &value_a);
        const void *eb = b->next_entry(nullptr, &key_b, &value_b);
        // The sizes were found equal, so both walks run out together and no leftover entry needs
        // checking.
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
        const _Visit visit(a->id(), b->id(), p_visit);
        ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), false, "Max recursion reached");
        for (int i = 0; i < count; i++) {
            if (!a->get(i)._deep_equal(b->get(i), p_recursion_count + 1, &visit)) {
                return false;
            }
        }
        return true;
    }

    // Also reached with a container on the other side only; the types differ then, and the answer
    // is false.
    return *this == p_variant;
}

// -- 6. Duplication and text ---------------------------------------------------------------------------

Variant Variant::duplicate(bool p_deep) const {
    return _duplicate(p_deep, 0);
}

Variant Variant::_duplicate(bool p_deep, int p_depth) const {
    // Everything else comes back as an ordinary copy of the value, whatever p_deep says. For an
    // object that means another holder of the same object, not a new object.
    if (type != DICTIONARY && type != ARRAY) {
        return *this;
    }
    // Past the limit the deeper levels are shared, not copied.
    ERR_FAIL_COND_V_MSG(p_depth > VARIANT_MAX_RECURSION_DEPTH, *this, "Max recursion reached");

    // The containers being duplicated on this thread, innermost first: one met again inside itself is
    // shared from there on, so a value that contains itself (even twice) costs one pass.
    static thread_local const _Visit *open = nullptr;
    // Links to the innermost duplication already running on this thread. The link is kept per
    // thread and not passed as an argument, so it survives the way through the container's own
    // _duplicate, which receives only the flag and the depth.
    const _Visit visit(type == DICTIONARY ? _as<Dictionary>()->id() : _as<Array>()->id(), nullptr, open);
    ERR_FAIL_COND_V_MSG(visit.is_cycle_or_too_deep(), *this, "Max recursion reached");

    // From here until it is reset below, open points to a record on this call's stack. A return
    // added in between would leave it pointing to a dead frame for the next duplication on this
    // thread.
    open = &visit;
    Variant copy;
    if (type == DICTIONARY) {
        copy = _as<Dictionary>()->_duplicate(p_deep, p_depth + 1);
    } else {
        copy = _as<Array>()->_duplicate(p_deep, p_depth + 1);
    }
    // Puts back the duplication that was running before, or null at the outermost level.
    open = visit.parent;
    return copy;
}

static String _stringify_real(double p_value) {
    return String::num(p_value);
}

// "[" + texts joined by ", " + "]", each element printed as a Variant of its own type.
template <class T> static String _pool_text(const PoolVector<T> &p_pool) {
    String text = "[";
    const int count = p_pool.size();
    if (count > 0) {
        typename PoolVector<T>::Read r = p_pool.read();
        for (int i = 0; i < count; i++) {
            if (i > 0) {
                text += ", ";
            }
            // Wrapping the element makes it print exactly as it would inside an Array, for
            // instance a vector with its parentheses.
            text += Variant(r[i]).operator String();
        }
    }
    return text + "]";
}

// One dictionary entry already turned into text. Only the key takes part in the order, so for two
// keys with the same text, such as the integer 1 and the string "1", the comparison does not
// settle which comes first.
struct _VariantStringPair {
    String key;
    String value;

    bool operator<(const _VariantStringPair &p) const { return key < p.key; }
};

// p_stack lists the ids of the containers whose text is being built, outermost first. A container
// adds itself before it visits its elements and removes itself afterwards, so only real nesting is
// cut short; an array that stands twice in a list is printed in full both times.
String Variant::_stringify(List<const void *> &p_stack) const {
    switch (type) {
    case NIL:
        return "Null";
    case BOOL:
        return _data._bool ? "True" : "False";
    case INT:
        return itos(_data._int);
    case REAL:
        return _stringify_real(_data._real);
    case STRING:
        // Returned without quotes, so inside a container the string "1" looks the same as the
        // integer 1.
        return *_as<String>();
    case VECTOR2:
        return "(" + _as<Vector2>()->operator String() + ")";
    case RECT2:
        return "(" + _as<Rect2>()->operator String() + ")";
    case VECTOR3:
        return "(" + _as<Vector3>()->operator String() + ")";
    case TRANSFORM2D: {
        const Transform2D &t = *_data._transform2d;
        // Each axis is wrapped as a Variant of type VECTOR2, so that it gets its own parentheses.
        return "(" + Variant(t.elements[0]).operator String() + ", " + Variant(t.elements[1]).operator String() + ", " +
               Variant(t.elements[2]).operator String() + ")";
    }
    case PLANE:
        return _as<Plane>()->operator String();
    case QUAT:
        return "(" + _as<Quat>()->operator String() + ")";
    case AABB:
        return _data._aabb->operator String();
    case BASIS: {
        // Written row by row, each row in its own parentheses, with all of them inside an outer
        // pair.
        String text = "(";
        for (int i = 0; i < 3; i++) {
            if (i > 0) {
                text += ", ";
            }
            text += "(";
            for (int j = 0; j < 3; j++) {
                if (j > 0) {
                    text += ", ";
                }
                text += _stringify_real(_data._basis->elements[i][j]);
            }
            text += ")";
        }
        return text + ")";
    }
    case TRANSFORM:
        return _data._transform->operator String();
    case COLOR: {
        const Color *c = _as<Color>();
        return String::num(c->r) + "," + String::num(c->g) + "," + String::num(c->b) + "," + String::num(c->a);
    }
    case NODE_PATH:
        return _as<NodePath>()->operator String();
    case OBJECT: {
        const ObjData &obj = _get_obj();
        if (obj.rc) {
            // The record is asked first, because it outlives the object: a deleted object gives a
            // fixed text, and to_string() is called only on a live one.
            Object *object = obj.rc->get_ptr();
            if (!object) {
                return "[Deleted Object]";
            }
            return object->to_string();
        }
        if (obj.ref) {
            return obj.ref->to_string();
        }
        return "[Object:null]";
    }
    case DICTIONARY: {
        const Dictionary *d = _as<Dictionary>();
        // A dictionary met again inside itself prints as a short mark, which ends the recursion.
        // This is a normal result and reports no error, unlike the depth limit below.
        if (p_stack.find(d->id())) {
            return "{...}";
        }
        ERR_FAIL_COND_V_MSG(p_stack.size() >= VARIANT_MAX_RECURSION_DEPTH, "{...}", "Max recursion reached");
        p_stack.push_back(d->id());

        Vector<_VariantStringPair> pairs;
        const Variant *key;
        const Variant *value;
        for (const void *e = d->next_entry(nullptr, &key, &value); e; e = d->next_entry(e, &key, &value)) {
            _VariantStringPair pair;
            pair.key = key->_stringify(p_stack);
            pair.value = value->_stringify(p_stack);
            pairs.push_back(pair);
        }
        // Entries are printed in the order of their key text, not in the order of insertion: keys
        // b and a print as {a:1, b:2}. Numbers sort as text too, so 10 comes before 9.
        pairs.sort();

        String text = "{";
        for (int i = 0; i < pairs.size(); i++) {
            if (i > 0) {
                text += ", ";
            }
            text += pairs[i].key + ":" + pairs[i].value;
        }
        text += "}";

        // Removed only after all keys and values are printed. The check at the top lets an id into
        // the list once, so this takes out the entry added above.
        p_stack.erase(d->id());
        return text;
    }
    case ARRAY: {
        const Array *a = _as<Array>();
        if (p_stack.find(a->id())) {
            return "[...]";
        }
        ERR_FAIL_COND_V_MSG(p_stack.size() >= VARIANT_MAX_RECURSION_DEPTH, "[...]", "Max recursion reached");
        p_stack.push_back(a->id());
        String text = "[";
        // The elements share the caller's list, so a cycle is found even when it runs through a
        // dictionary in between.
        for (int i = 0; i < a->size(); i++) {
            if (i > 0) {
                text += ", ";
            }
            text += a->get(i)._stringify(p_stack);
        }
        text += "]";
        p_stack.erase(a->id());
        return text;
    }
    case POOL_BYTE_ARRAY:
        return _pool_text(*_as<PoolByteArray>());
    case POOL_INT_ARRAY:
        return _pool_text(*_as<PoolIntArray>());
    case POOL_REAL_ARRAY:
        return _pool_text(*_as<PoolRealArray>());
    case POOL_STRING_ARRAY:
        return _pool_text(*_as<PoolStringArray>());
    case POOL_VECTOR2_ARRAY:
        return _pool_text(*_as<PoolVector2Array>());
    case POOL_VECTOR3_ARRAY:
        return _pool_text(*_as<PoolVector3Array>());
    case POOL_COLOR_ARRAY:
        return _pool_text(*_as<PoolColorArray>());
    default:
        // Of the types named in get_type_name, RID is the one without a case above, and it prints
        // as [RID].
        return "[" + get_type_name(type) + "]";
    }
}
