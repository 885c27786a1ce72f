// Built-in methods of the seven pool arrays.
//
// Sections: element reading and self editing; the method family every pool array shares;
// PoolByteArray text, slicing and compression; the named thunks of each type; registration.
//
// Copies of a pool array share one storage record until one of them writes. An edit takes the array
// out of self first, so that self's own share does not count as another holder and force a copy,
// and puts it back afterwards. When a private copy cannot be made (every pool record in use) the
// PoolVector refuses the edit with a report and the shared storage stays as the other holders see it.

#include "core/variant/variant_call.h"

#include "core/error/error_macros.h"
#include "core/io/compression.h"

namespace {

typedef DeclaredArgument Arg;
typedef Variant V;

// -- Element reading and self editing --------------------------------------------------------------

// An element argument as the array stores it: a byte keeps the low 8 bits of the integer, a Vector2
// takes x and y of a Vector3, a Vector3 takes a Vector2 with z 0, a Color reads a String as HTML and
// an int as RGBA; any other value reads as the element's zero.
template <class T> _FORCE_INLINE_ T element(const Variant &p_value) {
    return p_value.operator T();
}

template <class T> _FORCE_INLINE_ PoolVector<T> pool_of(const Variant &p_value) {
    return p_value.operator PoolVector<T>();
}

// Holds self's array for the duration of one edit; self is Nil meanwhile and gets the array back at
// the end. Read every argument before making one: an argument may be self itself.
template <class T> struct SelfEdit {
    Variant &self;
    PoolVector<T> array;

    explicit SelfEdit(Variant &p_self) : self(p_self), array(pool_of<T>(p_self)) { self = Variant(); }
    ~SelfEdit() { self = array; }
    SelfEdit(const SelfEdit &) = delete;
    SelfEdit &operator=(const SelfEdit &) = delete;
};

// -- The shared method family ----------------------------------------------------------------------

template <class T> void pool_size(Variant &r_ret, Variant &p_self, const Variant **) {
    r_ret = pool_of<T>(p_self).size();
}

template <class T> void pool_empty(Variant &r_ret, Variant &p_self, const Variant **) {
    r_ret = pool_of<T>(p_self).empty();
}

// An index outside the array is reported by PoolVector::set.
template <class T> void pool_set(Variant &, Variant &p_self, const Variant **p_args) {
    const int index = *p_args[0];
    const T value = element<T>(*p_args[1]);
    SelfEdit<T> edit(p_self);
    edit.array.set(index, value);
}

// push_back and append: grow by one and set the new last element.
template <class T> void pool_push_back(Variant &, Variant &p_self, const Variant **p_args) {
    const T value = element<T>(*p_args[0]);
    SelfEdit<T> edit(p_self);
    edit.array.push_back(value);
}

template <class T> void pool_fill(Variant &, Variant &p_self, const Variant **p_args) {
    const T value = element<T>(*p_args[0]);
    SelfEdit<T> edit(p_self);
    edit.array.fill(value);
}

// The argument holds its own share of its elements, so appending an array to itself appends each of
// its elements once.
template <class T> void pool_append_array(Variant &, Variant &p_self, const Variant **p_args) {
    const PoolVector<T> other = pool_of<T>(*p_args[0]);
    SelfEdit<T> edit(p_self);
    edit.array.append_array(other);
}

template <class T> void pool_remove(Variant &, Variant &p_self, const Variant **p_args) {
    const int index = *p_args[0];
    SelfEdit<T> edit(p_self);
    edit.array.remove(index);
}

// The Error code as an int: OK (0), or ERR_INVALID_PARAMETER (31) for a position outside 0 to size.
template <class T> void pool_insert(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    const int position = *p_args[0];
    const T value = element<T>(*p_args[1]);
    Error err;
    {
        SelfEdit<T> edit(p_self);
        err = edit.array.insert(position, value);
    }
    r_ret = (int)err;
}

// A failed resize is reported by PoolVector and not passed on.
template <class T> void pool_resize(Variant &, Variant &p_self, const Variant **p_args) {
    const int size = *p_args[0];
    SelfEdit<T> edit(p_self);
    (void)edit.array.resize(size);
}

template <class T> void pool_invert(Variant &, Variant &p_self, const Variant **) {
    SelfEdit<T> edit(p_self);
    edit.array.invert();
}

template <class T> void pool_sort(Variant &, Variant &p_self, const Variant **) {
    SelfEdit<T> edit(p_self);
    edit.array.sort();
}

// The searches read self in place under its read lock; nothing is copied. Equality is the element's
// own ==, so a float or colour holding NaN equals nothing.
template <class T> void pool_find(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    r_ret = pool_of<T>(p_self).find(element<T>(*p_args[0]), (int)*p_args[1]);
}

template <class T> void pool_rfind(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    r_ret = pool_of<T>(p_self).rfind(element<T>(*p_args[0]), (int)*p_args[1]);
}

template <class T> void pool_count(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    r_ret = pool_of<T>(p_self).count(element<T>(*p_args[0]));
}

template <class T> void pool_has(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    r_ret = pool_of<T>(p_self).has(element<T>(*p_args[0]));
}

// -- PoolByteArray text, slicing and compression ---------------------------------------------------

void _call_PoolByteArray_subarray(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    r_ret = pool_of<uint8_t>(p_self).subarray(*p_args[0], *p_args[1]);
}

// Up to the first zero byte, each byte one character (Latin-1).
void _call_PoolByteArray_get_string_from_ascii(Variant &r_ret, Variant &p_self, const Variant **) {
    const PoolByteArray bytes = pool_of<uint8_t>(p_self);
    const int size = bytes.size();
    String text;
    if (size > 0) {
        PoolByteArray::Read r = bytes.read();
        int length = 0;
        while (length < size && r[length] != 0) {
            length++;
        }
        Vector<CharType> chars;
        if (chars.resize(length + 1) != OK) {
            return; // reported by the resize
        }
        CharType *w = chars.ptrw();
        for (int i = 0; i < length; i++) {
            w[i] = (CharType)r[i];
        }
        w[length] = 0;
        text = String(chars.ptr(), length);
    }
    r_ret = text;
}

void _call_PoolByteArray_get_string_from_utf8(Variant &r_ret, Variant &p_self, const Variant **) {
    const PoolByteArray bytes = pool_of<uint8_t>(p_self);
    String text;
    if (bytes.size() > 0) {
        PoolByteArray::Read r = bytes.read();
        text.parse_utf8((const char *)r.ptr(), bytes.size());
    }
    r_ret = text;
}

void _call_PoolByteArray_hex_encode(Variant &r_ret, Variant &p_self, const Variant **) {
    const PoolByteArray bytes = pool_of<uint8_t>(p_self);
    String text;
    if (bytes.size() > 0) {
        PoolByteArray::Read r = bytes.read();
        text = String::hex_encode_buffer(r.ptr(), bytes.size());
    }
    r_ret = text;
}

void _call_PoolByteArray_compress(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    const Compression::Mode mode = (Compression::Mode)(int)*p_args[0];
    const PoolByteArray source = pool_of<uint8_t>(p_self);
    PoolByteArray compressed;
    const int size = source.size();
    if (size > 0) {
        // An unknown mode is reported by the compression layer and gives no bound.
        const int bound = Compression::get_max_compressed_buffer_size(size, mode);
        if (bound > 0 && compressed.resize(bound) == OK) {
            int length;
            {
                PoolByteArray::Read r = source.read();
                PoolByteArray::Write w = compressed.write();
                length = Compression::compress(w.ptr(), r.ptr(), size, mode);
            }
            (void)compressed.resize(length < 0 ? 0 : length);
        }
    }
    r_ret = compressed;
}

// The output never exceeds buffer_size bytes; a failed decompression gives an empty array.
void _call_PoolByteArray_decompress(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    const int buffer_size = *p_args[0];
    const Compression::Mode mode = (Compression::Mode)(int)*p_args[1];
    const PoolByteArray source = pool_of<uint8_t>(p_self);
    PoolByteArray decompressed;
    r_ret = decompressed;

    if (buffer_size <= 0) {
        ERR_FAIL_MSG("Decompression buffer size must be greater than zero.");
    }
    if (source.size() == 0) {
        ERR_FAIL_MSG("Compressed buffer size must be greater than zero.");
    }
    if (decompressed.resize(buffer_size) != OK) {
        return; // reported by the resize
    }
    int length;
    {
        PoolByteArray::Read r = source.read();
        PoolByteArray::Write w = decompressed.write();
        length = Compression::decompress(w.ptr(), buffer_size, r.ptr(), source.size(), mode);
    }
    (void)decompressed.resize(length < 0 ? 0 : length);
    r_ret = decompressed;
}

// Output of unknown size, grown by the compression layer in 16 KiB steps up to max_output_size
// (negative: no limit). Output past the limit fails the call instead of being cut, and the stream
// ends at its end marker whatever follows it.
void _call_PoolByteArray_decompress_dynamic(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    const int max_output_size = *p_args[0];
    const Compression::Mode mode = (Compression::Mode)(int)*p_args[1];
    const PoolByteArray source = pool_of<uint8_t>(p_self);
    PoolByteArray decompressed;
    int result;
    {
        (void)decompressed.resize(1024);
        PoolByteArray::Read r = source.read();
        result = Compression::decompress_dynamic(&decompressed, max_output_size, r.ptr(), source.size(), mode);
    }
    if (result == 0) {
        r_ret = decompressed;
        return;
    }
    (void)decompressed.resize(0);
    r_ret = decompressed;
    ERR_FAIL_MSG("Decompression failed.");
}

void _call_PoolStringArray_join(Variant &r_ret, Variant &p_self, const Variant **p_args) {
    r_ret = pool_of<String>(p_self).join(*p_args[0]);
}

// -- Named thunks of each type ---------------------------------------------------------------------

#define POOL_THUNK(m_type, m_elem, m_method)                                                                           \
    void _call_##m_type##_##m_method(Variant &r_ret, Variant &p_self, const Variant **p_args) {                        \
        pool_##m_method<m_elem>(r_ret, p_self, p_args);                                                                \
    }

#define POOL_FAMILY(m_type, m_elem)                                                                                    \
    POOL_THUNK(m_type, m_elem, size)                                                                                   \
    POOL_THUNK(m_type, m_elem, empty)                                                                                  \
    POOL_THUNK(m_type, m_elem, set)                                                                                    \
    POOL_THUNK(m_type, m_elem, push_back)                                                                              \
    POOL_THUNK(m_type, m_elem, fill)                                                                                   \
    POOL_THUNK(m_type, m_elem, append_array)                                                                           \
    POOL_THUNK(m_type, m_elem, remove)                                                                                 \
    POOL_THUNK(m_type, m_elem, insert)                                                                                 \
    POOL_THUNK(m_type, m_elem, resize)                                                                                 \
    POOL_THUNK(m_type, m_elem, invert)                                                                                 \
    POOL_THUNK(m_type, m_elem, find)                                                                                   \
    POOL_THUNK(m_type, m_elem, rfind)                                                                                  \
    POOL_THUNK(m_type, m_elem, count)                                                                                  \
    POOL_THUNK(m_type, m_elem, has)                                                                                    \
    POOL_THUNK(m_type, m_elem, sort)                                                                                   \
    void _call_##m_type##_append(Variant &r_ret, Variant &p_self, const Variant **p_args) {                            \
        pool_push_back<m_elem>(r_ret, p_self, p_args);                                                                 \
    }

POOL_FAMILY(PoolByteArray, uint8_t)
POOL_FAMILY(PoolIntArray, int)
POOL_FAMILY(PoolRealArray, real_t)
POOL_FAMILY(PoolStringArray, String)
POOL_FAMILY(PoolVector2Array, Vector2)
POOL_FAMILY(PoolVector3Array, Vector3)
POOL_FAMILY(PoolColorArray, Color)

// -- Registration ----------------------------------------------------------------------------------

void method(V::Type p_type, V::Type p_return, const char *p_name, BuiltinMethodThunk p_func,
            const Vector<Variant> &p_defaults = Vector<Variant>(), const Arg &p_arg1 = Arg(),
            const Arg &p_arg2 = Arg()) {
    add_builtin_method(true, p_type, p_return, true, StringName(p_name), p_func, p_defaults, p_arg1, p_arg2);
}

void procedure(V::Type p_type, const char *p_name, BuiltinMethodThunk p_func, const Arg &p_arg1 = Arg(),
               const Arg &p_arg2 = Arg()) {
    add_builtin_method(true, p_type, V::NIL, false, StringName(p_name), p_func, Vector<Variant>(), p_arg1, p_arg2);
}

Arg typed(const char *p_name, V::Type p_type) {
    return Arg(StringName(p_name), p_type);
}

// The family's rows in table order, with the type's extra rows after invert and after sort.
#define REGISTER_POOL_FAMILY(m_type, m_ptype, m_etype, m_ename, m_after_invert, m_after_sort)                          \
    do {                                                                                                               \
        const Arg element_arg = typed(m_ename, V::m_etype);                                                            \
        const Arg value_arg = typed("value", V::m_etype);                                                              \
        const Arg index_arg = typed("idx", V::INT);                                                                    \
        method(V::m_ptype, V::INT, "size", _call_##m_type##_size);                                                     \
        method(V::m_ptype, V::BOOL, "empty", _call_##m_type##_empty);                                                  \
        procedure(V::m_ptype, "set", _call_##m_type##_set, index_arg, element_arg);                                    \
        procedure(V::m_ptype, "push_back", _call_##m_type##_push_back, element_arg);                                   \
        procedure(V::m_ptype, "fill", _call_##m_type##_fill, element_arg);                                             \
        procedure(V::m_ptype, "append", _call_##m_type##_append, element_arg);                                         \
        procedure(V::m_ptype, "append_array", _call_##m_type##_append_array, typed("array", V::m_ptype));              \
        procedure(V::m_ptype, "remove", _call_##m_type##_remove, index_arg);                                           \
        method(V::m_ptype, V::INT, "insert", _call_##m_type##_insert, Vector<Variant>(), index_arg, element_arg);      \
        procedure(V::m_ptype, "resize", _call_##m_type##_resize, index_arg);                                           \
        procedure(V::m_ptype, "invert", _call_##m_type##_invert);                                                      \
        m_after_invert;                                                                                                \
        method(V::m_ptype, V::INT, "find", _call_##m_type##_find, varray(0), value_arg, typed("from", V::INT));        \
        method(V::m_ptype, V::INT, "rfind", _call_##m_type##_rfind, varray(-1), value_arg, typed("from", V::INT));     \
        method(V::m_ptype, V::INT, "count", _call_##m_type##_count, Vector<Variant>(), value_arg);                     \
        method(V::m_ptype, V::BOOL, "has", _call_##m_type##_has, Vector<Variant>(), value_arg);                        \
        procedure(V::m_ptype, "sort", _call_##m_type##_sort);                                                          \
        m_after_sort;                                                                                                  \
    } while (0)

void register_byte_array_after_invert() {
    method(V::POOL_BYTE_ARRAY, V::POOL_BYTE_ARRAY, "subarray", _call_PoolByteArray_subarray, Vector<Variant>(),
           typed("from", V::INT), typed("to", V::INT));
}

void register_byte_array_after_sort() {
    const Arg mode = typed("compression_mode", V::INT);
    method(V::POOL_BYTE_ARRAY, V::STRING, "get_string_from_ascii", _call_PoolByteArray_get_string_from_ascii);
    method(V::POOL_BYTE_ARRAY, V::STRING, "get_string_from_utf8", _call_PoolByteArray_get_string_from_utf8);
    method(V::POOL_BYTE_ARRAY, V::STRING, "hex_encode", _call_PoolByteArray_hex_encode);
    method(V::POOL_BYTE_ARRAY, V::POOL_BYTE_ARRAY, "compress", _call_PoolByteArray_compress, varray(0), mode);
    method(V::POOL_BYTE_ARRAY, V::POOL_BYTE_ARRAY, "decompress", _call_PoolByteArray_decompress, varray(0),
           typed("buffer_size", V::INT), mode);
    method(V::POOL_BYTE_ARRAY, V::POOL_BYTE_ARRAY, "decompress_dynamic", _call_PoolByteArray_decompress_dynamic,
           varray(0), typed("max_output_size", V::INT), mode);
}

void register_string_array_after_invert() {
    method(V::POOL_STRING_ARRAY, V::STRING, "join", _call_PoolStringArray_join, Vector<Variant>(),
           typed("delimiter", V::STRING));
}

} // namespace

void register_builtin_pool_methods() {
    REGISTER_POOL_FAMILY(PoolByteArray, POOL_BYTE_ARRAY, INT, "byte", register_byte_array_after_invert(),
                         register_byte_array_after_sort());
    REGISTER_POOL_FAMILY(PoolIntArray, POOL_INT_ARRAY, INT, "integer", (void)0, (void)0);
    REGISTER_POOL_FAMILY(PoolRealArray, POOL_REAL_ARRAY, REAL, "value", (void)0, (void)0);
    REGISTER_POOL_FAMILY(PoolStringArray, POOL_STRING_ARRAY, STRING, "string", register_string_array_after_invert(),
                         (void)0);
    REGISTER_POOL_FAMILY(PoolVector2Array, POOL_VECTOR2_ARRAY, VECTOR2, "vector2", (void)0, (void)0);
    REGISTER_POOL_FAMILY(PoolVector3Array, POOL_VECTOR3_ARRAY, VECTOR3, "vector3", (void)0, (void)0);
    REGISTER_POOL_FAMILY(PoolColorArray, POOL_COLOR_ARRAY, COLOR, "color", (void)0, (void)0);
}
