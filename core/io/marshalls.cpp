#include "core/io/marshalls.h"

// Sections: EncodedObjectAsID's bindings; limits and shared steps; padded strings; encoding
// (payloads of plain values, then objects and containers); decoding (padded strings, payloads of
// plain values, then objects and containers, then the entry that commits the result).
//
// Each direction is split into two overloads of one name: the recursive one keeps only what
// containers and objects need on the stack, so 1024 levels of nesting stay small, and the plain
// payloads sit in a separate frame. Both carry the public name into their reports.

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/variant/dictionary.h"
#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/object/object.h"

// -- EncodedObjectAsID ------------------------------------------------------------------------------

void EncodedObjectAsID::_bind_methods() {
    ClassDB::bind_method("set_object_id", &EncodedObjectAsID::set_object_id);
    ClassDB::bind_method("get_object_id", &EncodedObjectAsID::get_object_id);
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "object_id"), "set_object_id",
                          "get_object_id");
}

// -- Limits and shared steps ----------------------------------------------------------------------

namespace {

// Deepest nesting of containers and objects handled, the top value being at depth 0, is
// MAX_RECURSION_DEPTH (core/variant/visit_guard.h).
// Longest encoding: lengths travel as int.
constexpr int64_t MAX_ENCODED_LENGTH = INT32_MAX;

// Tags of the internal overloads.
struct PlainPayload {}; // the payload of a value that holds no other value
struct FullObject {};   // an object with its class name and properties
struct InPlace {};      // decoding into a value that the caller throws away on error

// What one top-level decode has made so far. Reference-counted objects go with the values that hold
// them; plain ones belong to nobody until the whole value is read, so they are freed here unless
// handed to the caller.
struct DecodeState {
    LocalVector<ObjectID, int> plain_objects; // instance ids of the plain objects made
    bool handed_out = false;                  // set once the value reaches the caller

    ~DecodeState() {
        if (handed_out) {
            return;
        }
        // By id: a setter may have freed one of them meanwhile.
        for (int i = plain_objects.size() - 1; i >= 0; i--) {
            if (Object *obj = ObjectDB::get_instance(plain_objects[i])) {
                memdelete(obj);
            }
        }
    }
};

} // namespace

// The depth check, in the words of the engine-wide Variant nesting limit.
#define FAIL_PAST_MAX_DEPTH(m_msg)                                                                                     \
    if (unlikely(p_depth > MAX_RECURSION_DEPTH)) {                                                                     \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                                             \
                         "Condition \"p_depth > Variant::MAX_RECURSION_DEPTH\" is true. Returned: ERR_OUT_OF_MEMORY",  \
                         m_msg);                                                                                       \
        return ERR_OUT_OF_MEMORY;                                                                                      \
    } else                                                                                                             \
        ((void)0)

static inline uint32_t _pad_to_4(int64_t p_len) {
    return (uint32_t)((4 - (p_len & 3)) & 3);
}

// -- Padded strings -------------------------------------------------------------------------------

// Count, UTF-8 bytes (no terminator), zero bytes up to a multiple of 4 of r_len. r_buffer is null
// during a size pass and advances over what is written otherwise.
static void _encode_padded_string(const String &p_string, uint8_t *&r_buffer, int64_t &r_len) {
    const CharString utf8 = p_string.utf8();
    const int size = utf8.length();
    if (r_buffer) {
        encode_uint32((uint32_t)size, r_buffer);
        if (size > 0) {
            memcpy(r_buffer + 4, utf8.get_data(), size);
        }
        r_buffer += 4 + size;
    }
    r_len += 4 + size;
    const uint32_t pad = _pad_to_4(r_len);
    if (r_buffer) {
        memset(r_buffer, 0, pad);
        r_buffer += pad;
    }
    r_len += pad;
}

// -- Encoding -------------------------------------------------------------------------------------

static inline bool _int_needs_wide(int64_t p_value) {
    return p_value < INT32_MIN || p_value > INT32_MAX;
}

// True when a single would not give the value back. Values beyond the single range are decided
// before narrowing, which would not be defined for them.
static inline bool _real_needs_double(double p_value) {
    if (std::isnan(p_value)) {
        return true;
    }
    if (std::isinf(p_value)) {
        return false;
    }
    if (std::fabs(p_value) > (double)FLT_MAX) {
        return true;
    }
    return (double)(float)p_value != p_value;
}

static inline void _put_reals(uint8_t *p_buffer, std::initializer_list<real_t> p_values) {
    for (const real_t value : p_values) {
        p_buffer += encode_float((float)value, p_buffer);
    }
}

// Writes a pool array's count and elements (p_element_size bytes each, stored by p_put) and adds
// their length; no padding is needed for elements of 4-byte multiples.
template <class T, class F>
static void _encode_pool(const PoolVector<T> &p_pool, int p_element_size, uint8_t *p_buffer, int64_t &r_len, F p_put) {
    const int count = p_pool.size();
    if (p_buffer) {
        encode_uint32((uint32_t)count, p_buffer);
        p_buffer += 4;
        typename PoolVector<T>::Read r = p_pool.read();
        for (int i = 0; i < count; i++) {
            p_put(r[i], p_buffer);
            p_buffer += p_element_size;
        }
    }
    r_len += 4 + (int64_t)count * p_element_size;
}

// The payload of every type but Object, Dictionary and Array, after the header word. Kept out of
// line: its locals would otherwise sit in every frame of a deep recursion.
__attribute__((noinline)) static Error encode_variant(const Variant &p_variable, uint8_t *buf, int64_t &r_len,
                                                      PlainPayload) {
    switch (p_variable.get_type()) {
    case Variant::NIL:
    case Variant::_RID: // the handle means nothing elsewhere: the reader makes an empty RID
        break;
    case Variant::BOOL:
        if (buf) {
            encode_uint32(p_variable.operator bool() ? 1 : 0, buf);
        }
        r_len += 4;
        break;
    case Variant::INT: {
        const int64_t value = p_variable;
        if (_int_needs_wide(value)) {
            if (buf) {
                encode_uint64((uint64_t)value, buf);
            }
            r_len += 8;
        } else {
            if (buf) {
                encode_uint32((uint32_t)(int32_t)value, buf);
            }
            r_len += 4;
        }
    } break;
    case Variant::REAL: {
        const double value = p_variable;
        if (_real_needs_double(value)) {
            if (buf) {
                encode_double(value, buf);
            }
            r_len += 8;
        } else {
            if (buf) {
                encode_float((float)value, buf);
            }
            r_len += 4;
        }
    } break;
    case Variant::STRING:
        _encode_padded_string(p_variable.operator String(), buf, r_len);
        break;
    case Variant::VECTOR2: {
        if (buf) {
            const Vector2 v = p_variable;
            _put_reals(buf, {v.x, v.y});
        }
        r_len += 4 * 2;
    } break;
    case Variant::RECT2: {
        if (buf) {
            const Rect2 r = p_variable;
            _put_reals(buf, {r.position.x, r.position.y, r.size.x, r.size.y});
        }
        r_len += 4 * 4;
    } break;
    case Variant::VECTOR3: {
        if (buf) {
            const Vector3 v = p_variable;
            _put_reals(buf, {v.x, v.y, v.z});
        }
        r_len += 4 * 3;
    } break;
    case Variant::TRANSFORM2D: {
        if (buf) {
            const Transform2D t = p_variable;
            _put_reals(buf, {t.elements[0].x, t.elements[0].y, t.elements[1].x, t.elements[1].y, t.elements[2].x,
                             t.elements[2].y});
        }
        r_len += 4 * 6;
    } break;
    case Variant::PLANE: {
        if (buf) {
            const Plane p = p_variable;
            _put_reals(buf, {p.normal.x, p.normal.y, p.normal.z, p.d});
        }
        r_len += 4 * 4;
    } break;
    case Variant::QUAT: {
        if (buf) {
            const Quat q = p_variable;
            _put_reals(buf, {q.x, q.y, q.z, q.w});
        }
        r_len += 4 * 4;
    } break;
    case Variant::AABB: {
        if (buf) {
            const ::AABB aabb = p_variable;
            _put_reals(buf, {aabb.position.x, aabb.position.y, aabb.position.z, aabb.size.x, aabb.size.y, aabb.size.z});
        }
        r_len += 4 * 6;
    } break;
    case Variant::BASIS: {
        if (buf) {
            const Basis b = p_variable;
            for (int row = 0; row < 3; row++) {
                _put_reals(buf + row * 12, {b.elements[row].x, b.elements[row].y, b.elements[row].z});
            }
        }
        r_len += 4 * 9;
    } break;
    case Variant::TRANSFORM: {
        if (buf) {
            const Transform t = p_variable;
            for (int row = 0; row < 3; row++) {
                _put_reals(buf + row * 12, {t.basis.elements[row].x, t.basis.elements[row].y, t.basis.elements[row].z});
            }
            _put_reals(buf + 36, {t.origin.x, t.origin.y, t.origin.z});
        }
        r_len += 4 * 12;
    } break;
    case Variant::COLOR: {
        if (buf) {
            const Color c = p_variable;
            _put_reals(buf, {c.r, c.g, c.b, c.a});
        }
        r_len += 4 * 4;
    } break;
    case Variant::NODE_PATH: {
        const NodePath np = p_variable;
        const int name_count = np.get_name_count();
        const int subname_count = np.get_subname_count();
        if (buf) {
            encode_uint32((uint32_t)name_count | 0x80000000, buf);
            encode_uint32((uint32_t)subname_count, buf + 4);
            encode_uint32(np.is_absolute() ? 1 : 0, buf + 8);
            buf += 12;
        }
        r_len += 12;
        for (int i = 0; i < name_count + subname_count; i++) {
            const StringName name = i < name_count ? np.get_name(i) : np.get_subname(i - name_count);
            _encode_padded_string(name.operator String(), buf, r_len);
        }
    } break;
    case Variant::POOL_BYTE_ARRAY: {
        const PoolByteArray data = p_variable;
        const int count = data.size();
        const uint32_t pad = _pad_to_4(count);
        if (buf) {
            encode_uint32((uint32_t)count, buf);
            if (count > 0) {
                PoolByteArray::Read r = data.read();
                memcpy(buf + 4, r.ptr(), count);
            }
            memset(buf + 4 + count, 0, pad);
        }
        r_len += 4 + (int64_t)count + pad;
    } break;
    case Variant::POOL_INT_ARRAY:
        _encode_pool(p_variable.operator PoolIntArray(), 4, buf, r_len,
                     [](int p_value, uint8_t *p_to) { encode_uint32((uint32_t)p_value, p_to); });
        break;
    case Variant::POOL_REAL_ARRAY:
        _encode_pool(p_variable.operator PoolRealArray(), 4, buf, r_len,
                     [](real_t p_value, uint8_t *p_to) { encode_float((float)p_value, p_to); });
        break;
    case Variant::POOL_STRING_ARRAY: {
        // Each element: count including a terminating zero, the bytes, the zero, padding.
        const PoolStringArray strings = p_variable;
        const int count = strings.size();
        if (buf) {
            encode_uint32((uint32_t)count, buf);
            buf += 4;
        }
        r_len += 4;
        PoolStringArray::Read r = strings.read();
        for (int i = 0; i < count; i++) {
            const CharString utf8 = r[i].utf8();
            const int size = utf8.length() + 1;
            if (buf) {
                encode_uint32((uint32_t)size, buf);
                memcpy(buf + 4, utf8.get_data(), size); // get_data() is zero-terminated, also when empty
                buf += 4 + size;
            }
            r_len += 4 + size;
            const uint32_t pad = _pad_to_4(r_len);
            if (buf) {
                memset(buf, 0, pad);
                buf += pad;
            }
            r_len += pad;
        }
    } break;
    case Variant::POOL_VECTOR2_ARRAY:
        _encode_pool(p_variable.operator PoolVector2Array(), 4 * 2, buf, r_len,
                     [](const Vector2 &p_value, uint8_t *p_to) {
                         _put_reals(p_to, {p_value.x, p_value.y});
                     });
        break;
    case Variant::POOL_VECTOR3_ARRAY:
        _encode_pool(p_variable.operator PoolVector3Array(), 4 * 3, buf, r_len,
                     [](const Vector3 &p_value, uint8_t *p_to) {
                         _put_reals(p_to, {p_value.x, p_value.y, p_value.z});
                     });
        break;
    case Variant::POOL_COLOR_ARRAY:
        _encode_pool(p_variable.operator PoolColorArray(), 4 * 4, buf, r_len, [](const Color &p_value, uint8_t *p_to) {
            _put_reals(p_to, {p_value.r, p_value.g, p_value.b, p_value.a});
        });
        break;
    default:
        ERR_FAIL_V(ERR_BUG);
    }
    return OK;
}

// Encodes one nested value at the write position and moves past it; every report names
// encode_variant. The running length is checked after each value, so a value whose encoding would
// not fit an int stops the walk there instead of going on to count it all.
#define ENCODE_NESTED(m_value)                                                                                         \
    {                                                                                                                  \
        int len = 0;                                                                                                   \
        Error err = encode_variant(m_value, buf, len, p_full_objects, p_depth + 1);                                    \
        ERR_FAIL_COND_V(err, err);                                                                                     \
        ERR_FAIL_COND_V(len % 4, ERR_BUG);                                                                             \
        if (buf) {                                                                                                     \
            buf += len;                                                                                                \
        }                                                                                                              \
        length += len;                                                                                                 \
        ERR_FAIL_COND_V_MSG(length > MAX_ENCODED_LENGTH, ERR_OUT_OF_MEMORY,                                            \
                            "The encoded value would be longer than 2147483647 bytes.");                               \
    }

Error encode_variant(const Variant &p_variable, uint8_t *r_buffer, int &r_len, bool p_full_objects, int p_depth) {
    FAIL_PAST_MAX_DEPTH("Potential infinite recursion detected. Bailing.");
    r_len = 0;
    uint8_t *buf = r_buffer;
    int64_t length = 0;

    uint32_t flags = 0;
    switch (p_variable.get_type()) {
    case Variant::INT:
        if (_int_needs_wide(p_variable.operator int64_t())) {
            flags = HEADER_FLAG_WIDE;
        }
        break;
    case Variant::REAL:
        if (_real_needs_double(p_variable.operator double())) {
            flags = HEADER_FLAG_WIDE;
        }
        break;
    case Variant::OBJECT: {
        // A null object and one that has been freed travel as a Nil.
        if (!p_variable.operator Object *()) {
            if (buf) {
                encode_uint32(Variant::NIL, buf);
            }
            r_len = 4;
            return OK;
        }
        if (!p_full_objects) {
            flags = HEADER_FLAG_OBJECT_ID;
        }
    } break;
    default:
        break;
    }

    if (buf) {
        encode_uint32((uint32_t)p_variable.get_type() | flags, buf);
        buf += 4;
    }
    length += 4;

    switch (p_variable.get_type()) {
    case Variant::OBJECT: {
        const Object *obj = p_variable;
        if (!p_full_objects) {
            if (buf) {
                encode_uint64(obj->get_instance_id(), buf);
            }
            length += 8;
            break;
        }
        // Class name, then the stored properties in list order, each value read by name.
        _encode_padded_string(obj->get_class(), buf, length);
        List<PropertyInfo> properties;
        obj->get_property_list(&properties);
        uint32_t stored_count = 0;
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            if (E->get().usage & PROPERTY_USAGE_STORAGE) {
                stored_count++;
            }
        }
        if (buf) {
            encode_uint32(stored_count, buf);
            buf += 4;
        }
        length += 4;
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
                continue;
            }
            _encode_padded_string(E->get().name, buf, length);
            ENCODE_NESTED(obj->get(E->get().name));
        }
    } break;
    case Variant::DICTIONARY: {
        const Dictionary d = p_variable;
        if (buf) {
            encode_uint32((uint32_t)d.size(), buf);
            buf += 4;
        }
        length += 4;
        // The keys in insertion order, in one block rather than a list of nodes.
        const Array keys = d.keys();
        const int key_count = keys.size();
        for (int i = 0; i < key_count; i++) {
            const Variant &key = keys[i];
            const Variant *value = d.getptr(key);
            if (!value) {
                // The key changed since it was stored (its hash finds no entry): keep the count
                // true with a marker entry.
                ENCODE_NESTED(Variant("[Deleted Object]"));
                ENCODE_NESTED(Variant());
                continue;
            }
            ENCODE_NESTED(key);
            ENCODE_NESTED(*value);
        }
    } break;
    case Variant::ARRAY: {
        const Array array = p_variable;
        const int count = array.size();
        if (buf) {
            encode_uint32((uint32_t)count, buf);
            buf += 4;
        }
        length += 4;
        for (int i = 0; i < count; i++) {
            ENCODE_NESTED(array[i]);
        }
    } break;
    default: {
        const Error err = encode_variant(p_variable, buf, length, PlainPayload());
        if (err != OK) {
            return err;
        }
        ERR_FAIL_COND_V_MSG(length > MAX_ENCODED_LENGTH, ERR_OUT_OF_MEMORY,
                            "The encoded value would be longer than 2147483647 bytes.");
    } break;
    }

    r_len = (int)length;
    return OK;
}

#undef ENCODE_NESTED

// -- Decoding -------------------------------------------------------------------------------------

// Reads one padded string at buf: moves buf and len past it (count, bytes, padding) and adds the
// same to r_len when given. The padding must be present.
static Error _decode_string(const uint8_t *&buf, int &len, int64_t *r_len, String &r_string) {
    ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);

    const int32_t strlen = (int32_t)decode_uint32(buf);
    int32_t pad = 0;
    if (strlen % 4) {
        pad = 4 - strlen % 4;
    }
    buf += 4;
    len -= 4;

    ERR_FAIL_COND_V_MSG(((int32_t)pad) < 0 || ((int32_t)strlen) < 0 || ((int32_t)strlen) > 0x7fffffff - ((int32_t)pad),
                        ERR_INVALID_DATA, "");
    ERR_FAIL_COND_V(strlen < 0 || strlen + pad > len, ERR_INVALID_DATA);

    String str;
    ERR_FAIL_COND_V(str.parse_utf8((const char *)buf, strlen), ERR_INVALID_DATA);
    r_string = str;

    buf += strlen + pad;
    len -= strlen + pad;
    if (r_len) {
        *r_len += 4 + strlen + pad;
    }
    return OK;
}

static inline real_t _real_at(const uint8_t *p_buffer, int p_index) {
    return (real_t)decode_float(p_buffer + 4 * p_index);
}

// The math types from Vector2 to Color, in type order: each is stored as a fixed number of reals
// (4-byte floats) and built from them.
struct _FixedMath {
    Variant::Type type;
    int reals;
    void (*build)(const uint8_t *p_reals, Variant &r_variable);
};

static constexpr _FixedMath _fixed_math[] = {
    {Variant::VECTOR2, 2,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable = Vector2(_real_at(p_reals, 0), _real_at(p_reals, 1));
     }},
    {Variant::RECT2, 4,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable = Rect2(_real_at(p_reals, 0), _real_at(p_reals, 1), _real_at(p_reals, 2), _real_at(p_reals, 3));
     }},
    {Variant::VECTOR3, 3,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable = Vector3(_real_at(p_reals, 0), _real_at(p_reals, 1), _real_at(p_reals, 2));
     }},
    {Variant::TRANSFORM2D, 6,
     [](const uint8_t *p_reals, Variant &r_variable) {
         Transform2D t;
         for (int i = 0; i < 3; i++) {
             t.elements[i] = Vector2(_real_at(p_reals, 2 * i), _real_at(p_reals, 2 * i + 1));
         }
         r_variable = t;
     }},
    {Variant::PLANE, 4,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable =
             Plane(Vector3(_real_at(p_reals, 0), _real_at(p_reals, 1), _real_at(p_reals, 2)), _real_at(p_reals, 3));
     }},
    {Variant::QUAT, 4,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable = Quat(_real_at(p_reals, 0), _real_at(p_reals, 1), _real_at(p_reals, 2), _real_at(p_reals, 3));
     }},
    {Variant::AABB, 6,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable = ::AABB(Vector3(_real_at(p_reals, 0), _real_at(p_reals, 1), _real_at(p_reals, 2)),
                             Vector3(_real_at(p_reals, 3), _real_at(p_reals, 4), _real_at(p_reals, 5)));
     }},
    {Variant::BASIS, 9,
     [](const uint8_t *p_reals, Variant &r_variable) {
         Basis b;
         for (int row = 0; row < 3; row++) {
             b.elements[row] =
                 Vector3(_real_at(p_reals, 3 * row), _real_at(p_reals, 3 * row + 1), _real_at(p_reals, 3 * row + 2));
         }
         r_variable = b;
     }},
    {Variant::TRANSFORM, 12,
     [](const uint8_t *p_reals, Variant &r_variable) {
         Transform t;
         for (int row = 0; row < 3; row++) {
             t.basis.elements[row] =
                 Vector3(_real_at(p_reals, 3 * row), _real_at(p_reals, 3 * row + 1), _real_at(p_reals, 3 * row + 2));
         }
         t.origin = Vector3(_real_at(p_reals, 9), _real_at(p_reals, 10), _real_at(p_reals, 11));
         r_variable = t;
     }},
    {Variant::COLOR, 4,
     [](const uint8_t *p_reals, Variant &r_variable) {
         r_variable = Color(_real_at(p_reals, 0), _real_at(p_reals, 1), _real_at(p_reals, 2), _real_at(p_reals, 3));
     }},
};

static constexpr bool _fixed_math_in_type_order() {
    for (int i = 0; i < (int)(sizeof(_fixed_math) / sizeof(_fixed_math[0])); i++) {
        if (_fixed_math[i].type != Variant::VECTOR2 + i) {
            return false;
        }
    }
    return _fixed_math[sizeof(_fixed_math) / sizeof(_fixed_math[0]) - 1].type == Variant::COLOR;
}
static_assert(_fixed_math_in_type_order(), "the table is indexed by type from Vector2 to Color");

// The checks of a pool array of numbers: the count times the element size fits 32-bit arithmetic,
// and the elements are all there. Kept out of the formatter's reach: the reports quote the
// conditions as written.
// clang-format off
#define FAIL_POOL_COUNT(m_size)                                                                                        \
    ERR_FAIL_COND_V(((int32_t)count) < 0 || ((int32_t)m_size) <= 0 || ((int32_t)count) > 0x7fffffff / ((int32_t)m_size), \
                    ERR_INVALID_DATA);                                                                                 \
    ERR_FAIL_COND_V(count < 0 || count * m_size > len, ERR_INVALID_DATA)
// clang-format on

// Reads the count of a pool array of numbers and makes the array: count elements of p_element_size
// bytes follow, each read by p_get. The caller has checked count.
template <class T, class F>
static Error _decode_pool(const uint8_t *p_buffer, int32_t p_count, int p_element_size, Variant &r_variable, F p_get) {
    PoolVector<T> data;
    if (data.resize(p_count) != OK) {
        return ERR_OUT_OF_MEMORY; // reported by the pool
    }
    if (p_count > 0) {
        typename PoolVector<T>::Write w = data.write();
        for (int32_t i = 0; i < p_count; i++) {
            w[i] = p_get(p_buffer + (int64_t)i * p_element_size);
        }
    }
    r_variable = data;
    return OK;
}

// The payload of every type but Object, Dictionary and Array: type is the header word, buf and len
// what follows it. Adds the payload's length to r_used. Out of line, as for encoding.
__attribute__((noinline)) static Error decode_variant(Variant &r_variable, uint32_t type, const uint8_t *buf, int len,
                                                      int64_t &r_used, PlainPayload) {
    switch (type & HEADER_TYPE_MASK) {
    case Variant::NIL:
        r_variable = Variant();
        break;
    case Variant::BOOL: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        r_variable = decode_uint32(buf) != 0;
        r_used += 4;
    } break;
    case Variant::INT: {
        if (type & HEADER_FLAG_WIDE) {
            ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
            r_variable = (int64_t)decode_uint64(buf);
            r_used += 8;
        } else {
            ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
            r_variable = (int64_t)(int32_t)decode_uint32(buf);
            r_used += 4;
        }
    } break;
    case Variant::REAL: {
        if (type & HEADER_FLAG_WIDE) {
            ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
            r_variable = decode_double(buf);
            r_used += 8;
        } else {
            ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
            r_variable = (double)decode_float(buf);
            r_used += 4;
        }
    } break;
    case Variant::STRING: {
        String str;
        const Error err = _decode_string(buf, len, &r_used, str);
        if (err != OK) {
            return err;
        }
        r_variable = str;
    } break;
    case Variant::VECTOR2:
    case Variant::RECT2:
    case Variant::VECTOR3:
    case Variant::TRANSFORM2D:
    case Variant::PLANE:
    case Variant::QUAT:
    case Variant::AABB:
    case Variant::BASIS:
    case Variant::TRANSFORM:
    case Variant::COLOR: {
        const _FixedMath &math = _fixed_math[(type & HEADER_TYPE_MASK) - Variant::VECTOR2];
        ERR_FAIL_COND_V(len < 4 * math.reals, ERR_INVALID_DATA);
        math.build(buf, r_variable);
        r_used += 4 * math.reals;
    } break;
    case Variant::NODE_PATH: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const uint32_t first = decode_uint32(buf);
        if (!(first & 0x80000000)) {
            ERR_FAIL_V(ERR_INVALID_DATA); // the older form without this bit is not read
        }
        ERR_FAIL_COND_V(len < 12, ERR_INVALID_DATA);
        const uint32_t name_count = first & 0x7FFFFFFF;
        uint64_t subname_count = decode_uint32(buf + 4);
        const uint32_t flags = decode_uint32(buf + 8);
        if (flags & 2) {
            subname_count++; // one further sub-name, read as the last
        }
        buf += 12;
        len -= 12;
        r_used += 12;
        // Every name takes at least its 4-byte count.
        ERR_FAIL_COND_V(name_count + subname_count > (uint64_t)len / 4, ERR_INVALID_DATA);

        Vector<StringName> names;
        Vector<StringName> subnames;
        if (names.resize((int)name_count) != OK || subnames.resize((int)subname_count) != OK) {
            return ERR_OUT_OF_MEMORY; // reported by the allocator
        }
        for (uint64_t i = 0; i < name_count + subname_count; i++) {
            String str;
            const Error err = _decode_string(buf, len, &r_used, str);
            if (err != OK) {
                return err;
            }
            if (i < name_count) {
                names.set((int)i, StringName(str));
            } else {
                subnames.set((int)(i - name_count), StringName(str));
            }
        }
        r_variable = NodePath(names, subnames, flags & 1);
    } break;
    case Variant::_RID:
        r_variable = RID();
        break;
    case Variant::POOL_BYTE_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        ERR_FAIL_COND_V(count < 0 || count > len, ERR_INVALID_DATA);
        PoolByteArray data;
        if (data.resize(count) != OK) {
            return ERR_OUT_OF_MEMORY; // reported by the pool
        }
        if (count > 0) {
            PoolByteArray::Write w = data.write();
            memcpy(w.ptr(), buf, count);
        }
        r_variable = data;
        // The padding is counted but need not be there: a buffer may end right after the bytes.
        r_used += 4 + (int64_t)count + _pad_to_4(count);
    } break;
    case Variant::POOL_INT_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        FAIL_POOL_COUNT(4);
        const Error err = _decode_pool<int>(buf, count, 4, r_variable,
                                            [](const uint8_t *p_from) { return (int)(int32_t)decode_uint32(p_from); });
        if (err != OK) {
            return err;
        }
        r_used += 4 + (int64_t)count * 4;
    } break;
    case Variant::POOL_REAL_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        FAIL_POOL_COUNT(4);
        const Error err = _decode_pool<real_t>(buf, count, 4, r_variable,
                                               [](const uint8_t *p_from) { return (real_t)decode_float(p_from); });
        if (err != OK) {
            return err;
        }
        r_used += 4 + (int64_t)count * 4;
    } break;
    case Variant::POOL_STRING_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        r_used += 4;
        // Every element takes at least its 4-byte count; a negative count is malformed.
        ERR_FAIL_COND_V(count < 0 || count > len / 4, ERR_INVALID_DATA);
        PoolStringArray strings;
        if (strings.resize(count) != OK) {
            return ERR_OUT_OF_MEMORY; // reported by the pool
        }
        if (count > 0) {
            PoolStringArray::Write w = strings.write();
            for (int32_t i = 0; i < count; i++) {
                const Error err = _decode_string(buf, len, &r_used, w[i]);
                if (err != OK) {
                    return err;
                }
            }
        }
        r_variable = strings;
    } break;
    case Variant::POOL_VECTOR2_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        FAIL_POOL_COUNT(4 * 2);
        const Error err = _decode_pool<Vector2>(buf, count, 4 * 2, r_variable, [](const uint8_t *p_from) {
            return Vector2(_real_at(p_from, 0), _real_at(p_from, 1));
        });
        if (err != OK) {
            return err;
        }
        r_used += 4 + (int64_t)count * 4 * 2;
    } break;
    case Variant::POOL_VECTOR3_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        FAIL_POOL_COUNT(4 * 3);
        const Error err = _decode_pool<Vector3>(buf, count, 4 * 3, r_variable, [](const uint8_t *p_from) {
            return Vector3(_real_at(p_from, 0), _real_at(p_from, 1), _real_at(p_from, 2));
        });
        if (err != OK) {
            return err;
        }
        r_used += 4 + (int64_t)count * 4 * 3;
    } break;
    case Variant::POOL_COLOR_ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)decode_uint32(buf);
        buf += 4;
        len -= 4;
        FAIL_POOL_COUNT(4 * 4);
        const Error err = _decode_pool<Color>(buf, count, 4 * 4, r_variable, [](const uint8_t *p_from) {
            return Color(_real_at(p_from, 0), _real_at(p_from, 1), _real_at(p_from, 2), _real_at(p_from, 3));
        });
        if (err != OK) {
            return err;
        }
        r_used += 4 + (int64_t)count * 4 * 4;
    } break;
    default:
        // The header check keeps the other codes out; Object, Dictionary and Array have their own path.
        ERR_FAIL_V(ERR_BUG);
    }
    return OK;
}

#undef FAIL_POOL_COUNT

// Moves past a nested value of p_used bytes. A byte array at the very end may claim up to 3 bytes of
// padding beyond the buffer; the position then stops at the end.
static inline void _skip(const uint8_t *&buf, int &len, int64_t p_used) {
    if (p_used >= len) {
        buf += len;
        len = 0;
        return;
    }
    buf += p_used;
    len -= (int)p_used;
}

static Error decode_variant(Variant &r_variable, const uint8_t *p_buffer, int p_len, int64_t &r_used,
                            bool p_allow_objects, int p_depth, DecodeState &p_state, InPlace);

// A full Object after its class name (str): makes an instance of the class and sets the properties
// that follow, each value decoded with objects allowed one level deeper. A reference-counted object
// is held by reference, a plain one by pointer and recorded in p_state, whose owner frees it when the
// whole value fails. Out of line, as the plain payloads.
__attribute__((noinline)) static Error decode_variant(Variant &r_variable, const String &str, const uint8_t *buf,
                                                      int len, int64_t &r_used, int p_depth, DecodeState &p_state,
                                                      FullObject) {
    const StringName class_name(str);
    ERR_FAIL_COND_V_MSG(Engine::is_singleton_class(class_name), ERR_UNAVAILABLE,
                        "Class '" + str + "' is an engine singleton: it is not created from data.");
    Object *obj = ClassDB::instance(class_name);
    ERR_FAIL_COND_V(!obj, ERR_UNAVAILABLE);
    // Held until the caller takes it: a counted object by this reference, a plain one by p_state.
    Ref<Reference> counted;
    if (Reference *ref = Object::cast_to<Reference>(obj)) {
        counted = Ref<Reference>(ref);
    } else {
        p_state.plain_objects.push_back(obj->get_instance_id());
    }

    ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
    const uint32_t count = decode_uint32(buf);
    buf += 4;
    len -= 4;
    r_used += 4;
    // Every property takes at least its name's count and its value's header word.
    ERR_FAIL_COND_V(count > (uint32_t)len / 8, ERR_INVALID_DATA);

    for (uint32_t i = 0; i < count; i++) {
        // Errors of the properties are passed up as they are: the failing step has reported.
        String name;
        Error err = _decode_string(buf, len, &r_used, name);
        if (err != OK) {
            return err;
        }
        Variant value;
        int64_t used = 0;
        err = decode_variant(value, buf, len, used, true, p_depth + 1, p_state, InPlace());
        if (err != OK) {
            return err;
        }
        _skip(buf, len, used);
        r_used += used;
        obj->set(StringName(name), value); // a name the object does not have is ignored
    }

    r_variable = Variant(obj);
    return OK;
}

// Decodes one nested value at the read position into m_target and moves past it.
#define DECODE_NESTED(m_target)                                                                                        \
    {                                                                                                                  \
        int64_t used = 0;                                                                                              \
        Error err = decode_variant(m_target, buf, len, used, p_allow_objects, p_depth + 1, p_state, InPlace());        \
        ERR_FAIL_COND_V_MSG(err != OK, err, "Error when trying to decode Variant.");                                   \
        _skip(buf, len, used);                                                                                         \
        r_used += used;                                                                                                \
    }

// Decodes the value at p_buffer into r_variable, which may be left half-filled on error; r_used
// receives its length.
static Error decode_variant(Variant &r_variable, const uint8_t *p_buffer, int p_len, int64_t &r_used,
                            bool p_allow_objects, int p_depth, DecodeState &p_state, InPlace) {
    FAIL_PAST_MAX_DEPTH("Variant is too deep. Bailing.");

    const uint8_t *buf = p_buffer;
    int len = p_len;
    ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
    const uint32_t type = decode_uint32(buf);
    ERR_FAIL_COND_V((type & 0xFF) >= Variant::VARIANT_MAX, ERR_INVALID_DATA);
    buf += 4;
    len -= 4;
    r_used = 4;

    switch (type & HEADER_TYPE_MASK) {
    case Variant::OBJECT: {
        if (type & HEADER_FLAG_OBJECT_ID) {
            // Accepted whether or not objects are allowed: nothing is created from the data.
            ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
            const ObjectID val = decode_uint64(buf);
            r_used += 8;
            if (val == 0) {
                r_variable = Variant((Object *)nullptr);
                break;
            }
            EncodedObjectAsID *obj_as_id = memnew(EncodedObjectAsID);
            ERR_FAIL_COND_V(!obj_as_id, ERR_OUT_OF_MEMORY);
            obj_as_id->set_object_id(val);
            r_variable = Variant(obj_as_id);
            break;
        }

        ERR_FAIL_COND_V(!p_allow_objects, ERR_UNAUTHORIZED);
        String str;
        const Error err = _decode_string(buf, len, &r_used, str);
        if (err != OK) {
            return err;
        }
        if (str.empty()) {
            r_variable = Variant((Object *)nullptr);
            break;
        }
        return decode_variant(r_variable, str, buf, len, r_used, p_depth, p_state, FullObject());
    }
    case Variant::DICTIONARY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)(decode_uint32(buf) & 0x7FFFFFFF);
        buf += 4;
        len -= 4;
        r_used += 4;
        // Every entry takes at least two header words.
        ERR_FAIL_COND_V(count > len / 8, ERR_INVALID_DATA);
        Dictionary d;
        for (int32_t i = 0; i < count; i++) {
            Variant key;
            Variant value;
            DECODE_NESTED(key);
            DECODE_NESTED(value);
            d[key] = value; // a repeated key keeps its first place and takes the last value
        }
        r_variable = d;
    } break;
    case Variant::ARRAY: {
        ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
        const int32_t count = (int32_t)(decode_uint32(buf) & 0x7FFFFFFF);
        buf += 4;
        len -= 4;
        r_used += 4;
        // Every element takes at least its header word.
        ERR_FAIL_COND_V(count > len / 4, ERR_INVALID_DATA);
        Array varr;
        for (int32_t i = 0; i < count; i++) {
            if (i == varr.size()) {
                // Room grows with the elements read, not with the count: nested arrays that all
                // claim the rest of the buffer must not each allocate for it before it is read.
                const int32_t room = MIN(count, MAX(16, 2 * i));
                ERR_FAIL_COND_V(varr.resize(room) != OK, ERR_OUT_OF_MEMORY);
            }
            DECODE_NESTED(varr[i]);
        }
        r_variable = varr;
    } break;
    default:
        return decode_variant(r_variable, type, buf, len, r_used, PlainPayload());
    }
    return OK;
}

#undef DECODE_NESTED

Error decode_variant(Variant &r_variable, const uint8_t *p_buffer, int p_len, int *r_len, bool p_allow_objects,
                     int p_depth) {
    // Nothing reaches the caller unless the whole value was read.
    Variant value;
    int64_t used = 0;
    DecodeState state;
    const Error err = decode_variant(value, p_buffer, p_len, used, p_allow_objects, p_depth, state, InPlace());
    if (err != OK) {
        return err;
    }
    // Only a trailing byte array's missing padding makes used exceed p_len, by 3 at most.
    ERR_FAIL_COND_V(used > INT32_MAX, ERR_INVALID_DATA);
    state.handed_out = true;
    r_variable = value;
    if (r_len) {
        *r_len = (int)used;
    }
    return OK;
}
