/* What a native library sees of the engine: the records handed to its initialisation and
 * termination entry points, the fixed-size value records that cross the boundary, and the one
 * constant, versioned function table through which it reaches the engine. Plain C, so libraries in
 * any language that speaks the C calling convention can use it.
 *
 * Sections:
 *   1. Scalars, value records and handles
 *   2. Record chain: header, versions, extension types
 *   3. Core 1.0 (744 slots), 1.1 (35), 1.2 (18), 1.3 (19), family by family
 *   4. Extensions: platform 1.1, video decoder 0.1 (the others are declared by their own headers)
 *   5. Initialisation and termination records, entry points, native call types
 *
 * Walking the table: the library gets the core 1.0 record in the `api_struct` field of its
 * initialisation options. Core version 1.n is reached by following `next` from 1.0 until the
 * record's version is 1.n; an extension by scanning the `num_extensions` entries of `extensions`
 * for the wanted `type`, then following that record's `next` to a later version. A later version
 * never repeats the functions of an earlier one. Slot n of a record sits at offset 24 + 8 * n (40 +
 * 8 * n in core 1.0, which carries the extension list first).
 *
 * Every slot of the core records is filled. The layout is an ABI: slots are never reordered, and
 * the checks at the end of this header pin the first slot of every family to its offset.
 *
 * Calling rules for every table function: records are passed by pointer (the one worked on first),
 * scalars by value; a function that yields a record returns it by value and the caller owns it;
 * a constructor (`..._new...`) writes its destination as uninitialised memory; records of counted
 * values (strings, names, paths, containers, pooled arrays, variants) are released with their
 * family's `destroy`; math records need no release. Failures are reported through the engine's
 * error printer, and the function returns its neutral value; nothing throws. */
#ifndef VEXEL_NATIVE_API_H
#define VEXEL_NATIVE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
/* In C++ the check maps to the built-in static_assert. The checks below then run whenever the
   engine or a library compiles this header, cost nothing at run time, and stop the build instead
   of letting two sides disagree about an offset. */
#define VEXEL_API_STATIC_ASSERT(m_cond, m_msg) static_assert(m_cond, m_msg)
/* The enumerations take any 32-bit value from a library: with a fixed type, an out-of-range one is
 * a value the engine refuses, not undefined behaviour. */
#define VEXEL_API_ENUM enum : int32_t
#else
/* The C spelling is the C11 keyword, so a C compiler needs at least that level of the language.
   Both spellings want a string literal as the message, which is why VEXEL_API_SLOT_AT can build
   its text by placing the stringized slot name next to a literal. */
#define VEXEL_API_STATIC_ASSERT(m_cond, m_msg) _Static_assert(m_cond, m_msg)
/* In C the compiler chooses the width of an enumeration. Records that cross the boundary therefore
   hold their codes in plain int32_t or uint32_t fields, and the check of vexel_variant_type and
   vexel_variant_operator near the end confirms that the two stay 32 bits wide where they are
   passed or returned directly. */
#define VEXEL_API_ENUM enum
#endif

/* -- 1. Scalars, value records and handles ------------------------------------------------------ */

typedef bool vexel_bool;         /* one byte: 0 false, 1 true */
/* Sizes, indexes and counts in the table use this type, so a value above 2147483647 does not fit.
   Functions that need the full range, such as vexel_variant_new_int and vexel_string_to_int64,
   spell out a 64-bit type instead. */
typedef int32_t vexel_int;       /* 32-bit signed */
/* A Variant takes and returns its real as a double, so a number that passes through a vexel_real
   on the way is rounded to about seven significant digits: 0.1 becomes roughly 0.10000000149. Keep
   the double when the value only travels between variants. */
typedef float vexel_real;        /* 32-bit IEEE */
/* The element is four bytes wide whatever wchar_t is on the platform. A buffer given to
   vexel_string_new_with_wide_string must have this element size, because 16-bit wide characters
   would be read two at a time as one character. */
typedef int32_t vexel_char_type; /* one character of a String */
/* A plain integer, not an enumeration, so its width is the same in C and C++ and a code that the
   library does not know still arrives unchanged. Compare with 0 for success and treat other values
   as failure. */
typedef int32_t vexel_error;     /* the engine's Error code; OK is 0 */

/* The engine's Variant type codes. */
typedef VEXEL_API_ENUM {
    VEXEL_VARIANT_TYPE_NIL,
    VEXEL_VARIANT_TYPE_BOOL,
    VEXEL_VARIANT_TYPE_INT,
    VEXEL_VARIANT_TYPE_REAL,
    VEXEL_VARIANT_TYPE_STRING,
    VEXEL_VARIANT_TYPE_VECTOR2, /* 5 */
    VEXEL_VARIANT_TYPE_RECT2,
    VEXEL_VARIANT_TYPE_VECTOR3,
    VEXEL_VARIANT_TYPE_TRANSFORM2D,
    VEXEL_VARIANT_TYPE_PLANE,
    VEXEL_VARIANT_TYPE_QUAT, /* 10 */
    VEXEL_VARIANT_TYPE_AABB,
    VEXEL_VARIANT_TYPE_BASIS,
    VEXEL_VARIANT_TYPE_TRANSFORM,
    VEXEL_VARIANT_TYPE_COLOR,
    VEXEL_VARIANT_TYPE_NODE_PATH, /* 15 */
    VEXEL_VARIANT_TYPE_RID,
    VEXEL_VARIANT_TYPE_OBJECT,
    VEXEL_VARIANT_TYPE_DICTIONARY,
    VEXEL_VARIANT_TYPE_ARRAY,
    VEXEL_VARIANT_TYPE_RAW_ARRAY, /* 20 */
    VEXEL_VARIANT_TYPE_INT_ARRAY,
    VEXEL_VARIANT_TYPE_REAL_ARRAY,
    VEXEL_VARIANT_TYPE_STRING_ARRAY,
    VEXEL_VARIANT_TYPE_VECTOR2_ARRAY,
    VEXEL_VARIANT_TYPE_VECTOR3_ARRAY, /* 25 */
    VEXEL_VARIANT_TYPE_COLOR_ARRAY,
    VEXEL_VARIANT_TYPE_MAX
} vexel_variant_type;

/* The engine's Variant operator codes. */
typedef VEXEL_API_ENUM {
    VEXEL_VARIANT_OP_EQUAL,
    VEXEL_VARIANT_OP_NOT_EQUAL,
    VEXEL_VARIANT_OP_LESS,
    VEXEL_VARIANT_OP_LESS_EQUAL,
    VEXEL_VARIANT_OP_GREATER,
    VEXEL_VARIANT_OP_GREATER_EQUAL,
    VEXEL_VARIANT_OP_ADD,
    VEXEL_VARIANT_OP_SUBTRACT,
    VEXEL_VARIANT_OP_MULTIPLY,
    VEXEL_VARIANT_OP_DIVIDE,
    VEXEL_VARIANT_OP_NEGATE,
    VEXEL_VARIANT_OP_POSITIVE,
    VEXEL_VARIANT_OP_MODULE,
    VEXEL_VARIANT_OP_STRING_CONCAT,
    VEXEL_VARIANT_OP_SHIFT_LEFT,
    VEXEL_VARIANT_OP_SHIFT_RIGHT,
    VEXEL_VARIANT_OP_BIT_AND,
    VEXEL_VARIANT_OP_BIT_OR,
    VEXEL_VARIANT_OP_BIT_XOR,
    VEXEL_VARIANT_OP_BIT_NEGATE,
    VEXEL_VARIANT_OP_AND,
    VEXEL_VARIANT_OP_OR,
    VEXEL_VARIANT_OP_XOR,
    VEXEL_VARIANT_OP_NOT,
    VEXEL_VARIANT_OP_IN,
    VEXEL_VARIANT_OP_MAX
} vexel_variant_operator;

/* The engine's call-error kinds. */
typedef VEXEL_API_ENUM {
    VEXEL_CALL_ERROR_CALL_OK,
    VEXEL_CALL_ERROR_METHOD_NOT_FOUND,
    VEXEL_CALL_ERROR_CANNOT_CONVERT_ARGUMENT, /* argument: its index; expected: the type it needed */
    VEXEL_CALL_ERROR_TOO_MANY_ARGUMENTS,      /* argument: the expected count */
    VEXEL_CALL_ERROR_TOO_FEW_ARGUMENTS,       /* argument: the expected count */
    VEXEL_CALL_ERROR_INSTANCE_IS_NULL
} vexel_call_error_kind;

/* Filled by the calls that can fail on their arguments. The kind decides how the other two fields
   read: a method that takes two arguments and gets three reports error 3 (too many arguments) with
   argument 2, the count it expected. Three 32-bit integers give the 12 bytes that the layout check
   requires. */
typedef struct {
    /* Look at this field first. Only kinds 2, 3 and 4 give a meaning to `argument`, and only kind
       2 gives one to `expected`, so with 0 (the call went through) neither of them should be
       interpreted. */
    int32_t error;    /* a vexel_call_error_kind */
    /* One field with two readings: for kind 2 it is the position of the argument that could not be
       converted, for kinds 3 and 4 it is a number of arguments. Printing it without looking at
       `error` gives a misleading message. */
    int32_t argument; /* index of the offending argument, or the expected count */
    /* Meaningful with kind 2, where it names the type the parameter needed; 4, for example, stands
       for String in vexel_variant_type. */
    int32_t expected; /* a vexel_variant_type */
} vexel_variant_call_error;

/* The codes run X 0, Y 1, Z 2. The Vector3 axis accessors take this type, while the Basis
   functions that select an axis or a row take a plain vexel_int for the same 0 to 2. */
typedef VEXEL_API_ENUM { VEXEL_VECTOR3_AXIS_X, VEXEL_VECTOR3_AXIS_Y, VEXEL_VECTOR3_AXIS_Z } vexel_vector3_axis;

/* Engine values held in place, in the engine's own layout: only the engine reads them. Each is a
 * plain byte array, so it needs no alignment and travels as plain memory. */
#define VEXEL_API_RECORD(m_name, m_bytes)                                                                              \
    typedef struct {                                                                                                   \
        uint8_t _dont_touch_that[m_bytes];                                                                             \
    } m_name

/* The record is the String's handle and not its characters, so copying the eight bytes with an
   assignment creates no second owner. Make another owner with vexel_string_new_copy, and call
   vexel_string_destroy once for each record that was constructed or returned. */
VEXEL_API_RECORD(vexel_string, 8);
/* Holds the narrow-character form of a String. The table has no constructor for it: records come
   from vexel_string_ascii, vexel_string_ascii_extended and vexel_string_utf8, and each result is
   released with vexel_char_string_destroy. */
VEXEL_API_RECORD(vexel_char_string, 8);
/* Built from a String or from a C string by two different constructors, and needed as the argument
   of vexel_get_class_tag. It is a counted value like a String and has its own destroy function, so
   the two releases must not be exchanged. */
VEXEL_API_RECORD(vexel_string_name, 8);
/* Made by parsing a String. The names and subnames inside are read through count and index
   functions, each of which yields a String that the caller has to release separately from the
   path. */
VEXEL_API_RECORD(vexel_node_path, 8);
/* A RID is a plain identifier: its family has no destroy function, so the record may be copied as
   bytes and simply forgotten. Forgetting it does not free the thing it identifies. */
VEXEL_API_RECORD(vexel_rid, 8);
/* The elements are variants held by the engine, and this record only leads to them. A value read
   with vexel_array_get is a separate record to release; a pointer from vexel_array_operator_index
   is not. */
VEXEL_API_RECORD(vexel_array, 8);
/* Keys and values are both variants. The record is eight bytes however many entries there are, and
   it is released once with vexel_dictionary_destroy, apart from any variants or arrays that were
   obtained from it. */
VEXEL_API_RECORD(vexel_dictionary, 8);
/* The seven pooled array records have the same size whatever their element type, because the
   elements live elsewhere in engine memory. Bulk reading or writing goes through an access object;
   single elements go through get and set. */
VEXEL_API_RECORD(vexel_pool_byte_array, 8);
VEXEL_API_RECORD(vexel_pool_int_array, 8);
VEXEL_API_RECORD(vexel_pool_real_array, 8);
VEXEL_API_RECORD(vexel_pool_string_array, 8);
VEXEL_API_RECORD(vexel_pool_vector2_array, 8);
VEXEL_API_RECORD(vexel_pool_vector3_array, 8);
VEXEL_API_RECORD(vexel_pool_color_array, 8);
/* 4 + 4 + 16 bytes make the 24. A payload of 16 bytes cannot hold an AABB (24), a Basis (36) or a
   Transform (48), so the engine has to keep such a value outside the record. That is why a variant
   is released with vexel_variant_destroy even when it contains nothing but math. */
VEXEL_API_RECORD(vexel_variant, 24); /* 32-bit type code, 4 unused bytes, 16-byte payload */
/* Math records: 32-bit reals, no release needed. */
VEXEL_API_RECORD(vexel_vector2, 8);      /* x, y */
/* Three reals without padding, so an array of these advances by 12 bytes and not by 16. Code that
   loads them as four-lane vectors would read into the neighbouring element. */
VEXEL_API_RECORD(vexel_vector3, 12);     /* x, y, z */
/* The second pair is an extent and not the opposite corner: position (10, 20) with size (30, 40)
   ends at (40, 60). */
VEXEL_API_RECORD(vexel_rect2, 16);       /* position x, y; size x, y */
/* Four reals in the order in which vexel_plane_new_reals takes them, with the normal in the first
   12 bytes and d at offset 12. */
VEXEL_API_RECORD(vexel_plane, 16);       /* normal x, y, z; d */
/* The scalar part comes last, so the quaternion for no rotation is 0, 0, 0, 1. Data from a library
   that stores w first has to be reordered before it is passed to vexel_quat_new. */
VEXEL_API_RECORD(vexel_quat, 16);        /* x, y, z, w */
/* Four 32-bit reals, not packed bytes. The packed integer forms come from conversion functions
   such as vexel_color_to_rgba32, and pixel data in a pooled byte array cannot be read as this
   record. */
VEXEL_API_RECORD(vexel_color, 16);       /* r, g, b, a */
/* Three pairs of reals: the x axis at offset 0, the y axis at 8 and the origin at 16. */
VEXEL_API_RECORD(vexel_transform2d, 24); /* x axis, y axis, origin */
/* As with vexel_rect2, the second half is an extent: position (1, 1, 1) with size (2, 2, 2)
   reaches to (3, 3, 3). */
VEXEL_API_RECORD(vexel_aabb, 24);        /* position x, y, z; size x, y, z */
/* Stored row by row, so the real at row r and column c sits at byte 4 * (3 * r + c): row 1, column
   2 is at byte 20. A graphics interface that expects column-major matrices needs the transpose. */
VEXEL_API_RECORD(vexel_basis, 36);       /* three rows of three, row 0 first */
/* The basis fills the first 36 bytes and the origin the remaining 12, with no padding between
   them. There is no fourth row, so this is not a 4 by 4 matrix that could be handed on as it is. */
VEXEL_API_RECORD(vexel_transform, 48);   /* basis, then origin x, y, z */

#undef VEXEL_API_RECORD

/* Opaque handles: addresses the engine hands out. */
typedef void vexel_object;      /* an engine Object */
/* Obtained from vexel_method_bind_get_method and used by the two method-bind calls; the table
   offers no function to release it. It is void, as vexel_object is, so the compiler accepts an
   object where a method bind belongs and the caller has to keep the two apart. */
typedef void vexel_method_bind; /* a bound method description */

/* Read and write accesses of pooled arrays: records in engine memory, reached only through the
 * functions of their family. */
typedef struct vexel_pool_byte_array_read_access vexel_pool_byte_array_read_access;
/* These types stay incomplete, so a library can hold only their addresses and cannot copy or
   create one itself. Each element type and each direction has its own name, which lets the
   compiler complain when a read access is given to a function for write accesses. */
typedef struct vexel_pool_byte_array_write_access vexel_pool_byte_array_write_access;
typedef struct vexel_pool_int_array_read_access vexel_pool_int_array_read_access;
typedef struct vexel_pool_int_array_write_access vexel_pool_int_array_write_access;
typedef struct vexel_pool_real_array_read_access vexel_pool_real_array_read_access;
typedef struct vexel_pool_real_array_write_access vexel_pool_real_array_write_access;
typedef struct vexel_pool_string_array_read_access vexel_pool_string_array_read_access;
/* Gives access to String records in place. The pointer it yields addresses vexel_string values
   that belong to the array, which calls for more care than the accesses to plain numbers or math
   records. */
typedef struct vexel_pool_string_array_write_access vexel_pool_string_array_write_access;
typedef struct vexel_pool_vector2_array_read_access vexel_pool_vector2_array_read_access;
typedef struct vexel_pool_vector2_array_write_access vexel_pool_vector2_array_write_access;
typedef struct vexel_pool_vector3_array_read_access vexel_pool_vector3_array_read_access;
typedef struct vexel_pool_vector3_array_write_access vexel_pool_vector3_array_write_access;
typedef struct vexel_pool_color_array_read_access vexel_pool_color_array_read_access;
/* The last of the fourteen access types, seven element types times two directions. Each has the
   same four operations in the table: copy, pointer, assignment and destroy. */
typedef struct vexel_pool_color_array_write_access vexel_pool_color_array_write_access;

/* Creates an object of one class. */
typedef vexel_object *(*vexel_class_constructor)(void);

/* A native call type: calls the procedure at p_procedure with the argument array. */
typedef vexel_variant (*vexel_native_call_cb)(void *p_procedure, vexel_array *p_args);

/* The type of a slot before it is cast to its own: slots are function addresses. */
typedef void (*vexel_api_function)(void);

/* -- 2. Record chain ---------------------------------------------------------------------------- */

typedef VEXEL_API_ENUM {
    VEXEL_API_CORE,
    VEXEL_API_NATIVESCRIPT, /* 1.0 (6 slots) -> 1.1 (13): see vexel_nativescript_api.h */
    VEXEL_API_PLUGINSCRIPT, /* 1.0 (1) */
    VEXEL_API_PLATFORM,     /* 1.1 (4) */
    VEXEL_API_ARVR,         /* 1.1 (11) -> 1.2 (2) */
    VEXEL_API_VIDEODECODER, /* 0.1 (3) */
    VEXEL_API_NET           /* 3.1 (3) -> 3.2 (3) */
} vexel_api_type;

/* Two 32-bit numbers, eight bytes together, passed by value to the mismatch reporter. Compare
   `major` first and look at `minor` only when the majors agree; 2.0 is not a small step after 1.3
   even though its minor number is lower. */
typedef struct {
    /* Part of what identifies a record in a chain: the video decoder extension has major 0 and the
       net extension major 3, so a search must compare this number too and not the minor number
       alone. */
    uint32_t major;
    /* Rises along a `next` chain. A record with a higher minor number holds only the functions
       that this version added, so a library that needs version 1.2 still keeps the address of the
       1.0 record for the basic functions. */
    uint32_t minor;
} vexel_api_version;

/* The version record the version-mismatch reporter takes. */
typedef vexel_api_version vexel_vxnative_api_version;

/* The 24-byte header every record starts with; an extension record is this header followed by its
 * function addresses. */
typedef struct vexel_api_struct {
    /* Stored as uint32_t so that its width does not depend on how the compiler sizes an
       enumeration. While scanning the extensions, test this field before casting the header to a
       larger record, since the slots after the header are meaningful only for the right type. */
    uint32_t type; /* a vexel_api_type; 0 for core records */
    /* Starts directly after `type`, at offset 4, because both of its members need only four-byte
       alignment. It ends at 12, and four bytes of padding follow before the pointer. */
    vexel_api_version version;
    /* Test it for null before reading the version behind it. To reach core 1.2, start at the 1.0
       record, take `next` (1.1), take its `next` (1.2) and compare the version at each step;
       running into null means that this engine does not offer the version wanted. */
    const struct vexel_api_struct *next; /* the next higher version of the same type; null for the last */
} vexel_api_struct;

/* 4 bytes of type, 8 of version, 4 of padding and 8 of pointer make 24. With four-byte pointers
   the sum would be 16 and the check would fail, so this header compiles only for targets with
   64-bit addresses. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_api_struct) == 24, "record header is 24 bytes");
/* Proves that no padding slipped in between the type and the version, so a binding in another
   language can read the two version numbers at offsets 4 and 8. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_api_struct, version) == 4, "version at offset 4");
/* The version ends at 12, and an eight-byte pointer has to start at a multiple of 8, hence 16. A
   binding that declares the header as packed would look for the pointer four bytes too early. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_api_struct, next) == 16, "next at offset 16");

/* The header fields, for records declared field by field (here and in the extension headers). */
#define VEXEL_API_HEADER                                                                                               \
    uint32_t type;                                                                                                     \
    vexel_api_version version;                                                                                         \
    const vexel_api_struct *next

/* -- 3. Core records ---------------------------------------------------------------------------- */

typedef struct vexel_core_api {
    /* The macro expands to the three header fields at the same offsets as vexel_api_struct, so a
       pointer to this record can be treated as a pointer to the header and the other way round
       once type and version have been checked. */
    VEXEL_API_HEADER;                    /* type 0, version 1.0, next: core 1.1 */
    /* The bound for a scan of `extensions`. It occupies offsets 24 to 27, and the next field
       begins at 32 because it is a pointer, which leaves four unused bytes between them. */
    uint32_t num_extensions;             /* 6 */
    /* With the listed order, AR/VR (type 4) is entry 3 and the net extension (type 6) is entry 5.
       Comparing the `type` of each entry is still the way to find one, because the index is a
       consequence of the order and the field is the identity. These two extra fields put slot 0 at
       offset 40 instead of 24. */
    const vexel_api_struct **extensions; /* entry i: the lowest version of extension type i + 1 */

    /* 0-23 Color */
    void (*vexel_color_new_rgba)(vexel_color *r_dest, const vexel_real p_r, const vexel_real p_g, const vexel_real p_b,
                                 const vexel_real p_a);
    /* The short form has no alpha parameter. Both constructors write over r_dest without looking
       at what it held, so the destination may be an uninitialised local variable. */
    void (*vexel_color_new_rgb)(vexel_color *r_dest, const vexel_real p_r, const vexel_real p_g, const vexel_real p_b);
    /* Each channel has a getter and a setter side by side. The record's bytes are declared as
       belonging to the engine, so a library goes through these slots even though the order of the
       reals is documented. */
    vexel_real (*vexel_color_get_r)(const vexel_color *p_self);
    void (*vexel_color_set_r)(vexel_color *p_self, const vexel_real p_r);
    vexel_real (*vexel_color_get_g)(const vexel_color *p_self);
    void (*vexel_color_set_g)(vexel_color *p_self, const vexel_real p_g);
    vexel_real (*vexel_color_get_b)(const vexel_color *p_self);
    void (*vexel_color_set_b)(vexel_color *p_self, const vexel_real p_b);
    vexel_real (*vexel_color_get_a)(const vexel_color *p_self);
    void (*vexel_color_set_a)(vexel_color *p_self, const vexel_real p_a);
    /* Hue, saturation and value are calculated from the channels and have getters only. To build a
       color from them, use vexel_color_from_hsv in the 1.1 record. */
    vexel_real (*vexel_color_get_h)(const vexel_color *p_self);
    vexel_real (*vexel_color_get_s)(const vexel_color *p_self);
    vexel_real (*vexel_color_get_v)(const vexel_color *p_self);
    /* The String returned belongs to the caller and must be given to vexel_string_destroy,
       although the color itself needs no release. The same holds for the other as_string functions
       in the table. */
    vexel_string (*vexel_color_as_string)(const vexel_color *p_self);
    /* The 32 packed bits come back in a signed integer. A pattern with the top bit set is
       negative, for example 0xFF0000FF reads as -16776961, so convert it to uint32_t before
       shifting bytes out, or the sign would be dragged along. */
    vexel_int (*vexel_color_to_rgba32)(const vexel_color *p_self);
    vexel_int (*vexel_color_to_argb32)(const vexel_color *p_self);
    vexel_real (*vexel_color_gray)(const vexel_color *p_self);
    vexel_color (*vexel_color_inverted)(const vexel_color *p_self);
    vexel_color (*vexel_color_contrasted)(const vexel_color *p_self);
    /* Here p_self is the starting point and p_b the end, with p_t as the weight: halfway from 0.2
       to 0.6 in a channel is 0.4. The result is a new record and neither input changes. */
    vexel_color (*vexel_color_linear_interpolate)(const vexel_color *p_self, const vexel_color *p_b,
                                                  const vexel_real p_t);
    vexel_color (*vexel_color_blend)(const vexel_color *p_self, const vexel_color *p_over);
    /* The only difference between the two kinds of result is whether the alpha channel is written,
       chosen by p_with_alpha. The result is a String to release. */
    vexel_string (*vexel_color_to_html)(const vexel_color *p_self, const vexel_bool p_with_alpha);
    vexel_bool (*vexel_color_operator_equal)(const vexel_color *p_self, const vexel_color *p_b);
    /* Together with the equality function this gives an order that sorted containers can use. It
       orders colors by their channels for lookup and says nothing about which one looks brighter. */
    vexel_bool (*vexel_color_operator_less)(const vexel_color *p_self, const vexel_color *p_b);

    /* 24-60 Vector2 */
    void (*vexel_vector2_new)(vexel_vector2 *r_dest, const vexel_real p_x, const vexel_real p_y);
    /* Meant for printing and logging. Do not use the text to store a vector, since reading the
       components with the getters at the end of this family keeps their full precision. */
    vexel_string (*vexel_vector2_as_string)(const vexel_vector2 *p_self);
    vexel_vector2 (*vexel_vector2_normalized)(const vexel_vector2 *p_self);
    vexel_real (*vexel_vector2_length)(const vexel_vector2 *p_self);
    vexel_real (*vexel_vector2_angle)(const vexel_vector2 *p_self);
    /* Spares the square root. To test whether a vector is longer than 5, compare this value with
       25, the square of the limit, not with 5. */
    vexel_real (*vexel_vector2_length_squared)(const vexel_vector2 *p_self);
    vexel_bool (*vexel_vector2_is_normalized)(const vexel_vector2 *p_self);
    /* Takes two points rather than a difference, so the caller need not subtract first. The
       squared variant next to it serves comparisons in the same way as
       vexel_vector2_length_squared. */
    vexel_real (*vexel_vector2_distance_to)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_real (*vexel_vector2_distance_squared_to)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_real (*vexel_vector2_angle_to)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_real (*vexel_vector2_angle_to_point)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    /* p_t is a fraction of the way and not a distance: from (0, 0) to (10, 20) with 0.25 the
       result is (2.5, 5). For a step of fixed length use vexel_vector2_move_toward from the 1.2
       record. */
    vexel_vector2 (*vexel_vector2_linear_interpolate)(const vexel_vector2 *p_self, const vexel_vector2 *p_b,
                                                      const vexel_real p_t);
    /* The argument order is not the order along the curve. The points lie in the sequence p_pre_a,
       p_self, p_b, p_post_b, and the result lies between p_self and p_b; the two outer points only
       shape the bend. All three are vectors, so exchanging them compiles without a message. */
    vexel_vector2 (*vexel_vector2_cubic_interpolate)(const vexel_vector2 *p_self, const vexel_vector2 *p_b,
                                                     const vexel_vector2 *p_pre_a, const vexel_vector2 *p_post_b,
                                                     const vexel_real p_t);
    vexel_vector2 (*vexel_vector2_rotated)(const vexel_vector2 *p_self, const vexel_real p_phi);
    vexel_vector2 (*vexel_vector2_tangent)(const vexel_vector2 *p_self);
    vexel_vector2 (*vexel_vector2_floor)(const vexel_vector2 *p_self);
    vexel_vector2 (*vexel_vector2_snapped)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    /* The ratio of x to y, so a vector with y equal to 0 has no meaningful aspect. Check y before
       using the result as the shape of a viewport or a projection. */
    vexel_real (*vexel_vector2_aspect)(const vexel_vector2 *p_self);
    vexel_real (*vexel_vector2_dot)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_slide)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_bounce)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_reflect)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_abs)(const vexel_vector2 *p_self);
    vexel_vector2 (*vexel_vector2_clamped)(const vexel_vector2 *p_self, const vexel_real p_length);
    vexel_vector2 (*vexel_vector2_operator_add)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_operator_subtract)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_operator_multiply)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    /* The scalar form is a slot of its own because C cannot overload by parameter type. Its second
       argument is passed by value, whereas the vector form before it takes the address of a
       record. */
    vexel_vector2 (*vexel_vector2_operator_multiply_scalar)(const vexel_vector2 *p_self, const vexel_real p_s);
    vexel_vector2 (*vexel_vector2_operator_divide)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    /* A divisor of 0 is not an error in IEEE arithmetic: it gives infinities, or NaN for a
       component that is itself 0. Test the divisor first when the result goes on into further
       calculations. */
    vexel_vector2 (*vexel_vector2_operator_divide_scalar)(const vexel_vector2 *p_self, const vexel_real p_s);
    vexel_bool (*vexel_vector2_operator_equal)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_bool (*vexel_vector2_operator_less)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);
    vexel_vector2 (*vexel_vector2_operator_negate)(const vexel_vector2 *p_self);
    /* The component accessors come at the end of the family and not after the constructor as in
       Color. They are slots 57 to 60, so this one is at 40 + 8 * 57 = 496. Moving them to a tidier
       place would shift the slots in between. */
    void (*vexel_vector2_set_x)(vexel_vector2 *p_self, const vexel_real p_x);
    void (*vexel_vector2_set_y)(vexel_vector2 *p_self, const vexel_real p_y);
    vexel_real (*vexel_vector2_get_x)(const vexel_vector2 *p_self);
    vexel_real (*vexel_vector2_get_y)(const vexel_vector2 *p_self);

    /* 61-87 Quat */
    void (*vexel_quat_new)(vexel_quat *r_dest, const vexel_real p_x, const vexel_real p_y, const vexel_real p_z,
                           const vexel_real p_w);
    /* A rotation of p_angle radians about p_axis. The axis should have length 1, because a
       rotation quaternion takes its vector part from the axis and inherits any error in its
       length. */
    void (*vexel_quat_new_axis_angle)(vexel_quat *r_dest, const vexel_vector3 *p_axis, const vexel_real p_angle);
    vexel_real (*vexel_quat_get_x)(const vexel_quat *p_self);
    void (*vexel_quat_set_x)(vexel_quat *p_self, const vexel_real p_x);
    vexel_real (*vexel_quat_get_y)(const vexel_quat *p_self);
    void (*vexel_quat_set_y)(vexel_quat *p_self, const vexel_real p_y);
    vexel_real (*vexel_quat_get_z)(const vexel_quat *p_self);
    void (*vexel_quat_set_z)(vexel_quat *p_self, const vexel_real p_z);
    vexel_real (*vexel_quat_get_w)(const vexel_quat *p_self);
    /* Setting components one by one can leave the quaternion with a length other than 1. Pass it
       through vexel_quat_normalized before it is used as a rotation. */
    void (*vexel_quat_set_w)(vexel_quat *p_self, const vexel_real p_w);
    vexel_string (*vexel_quat_as_string)(const vexel_quat *p_self);
    vexel_real (*vexel_quat_length)(const vexel_quat *p_self);
    vexel_real (*vexel_quat_length_squared)(const vexel_quat *p_self);
    /* Repeated multiplication and component edits let the length drift away from 1 through
       rounding. Renormalizing now and then keeps the value a pure rotation; the source record is
       untouched and the corrected one is returned. */
    vexel_quat (*vexel_quat_normalized)(const vexel_quat *p_self);
    vexel_bool (*vexel_quat_is_normalized)(const vexel_quat *p_self);
    vexel_quat (*vexel_quat_inverse)(const vexel_quat *p_self);
    vexel_real (*vexel_quat_dot)(const vexel_quat *p_self, const vexel_quat *p_b);
    /* Applies the rotation to a vector and returns the rotated vector. The vector goes in by
       address and comes out by value, so the result may be stored over the input. */
    vexel_vector3 (*vexel_quat_xform)(const vexel_quat *p_self, const vexel_vector3 *p_v);
    /* Unlike a component-by-component blend, spherical interpolation moves at constant angular
       speed. Both ends should be unit quaternions, since the method works with the angle between
       them. */
    vexel_quat (*vexel_quat_slerp)(const vexel_quat *p_self, const vexel_quat *p_b, const vexel_real p_t);
    vexel_quat (*vexel_quat_slerpni)(const vexel_quat *p_self, const vexel_quat *p_b, const vexel_real p_t);
    /* As in the Vector2 version, the outer points follow p_b in the parameter list although
       p_pre_a comes first along the path. The result lies between p_self and p_b. */
    vexel_quat (*vexel_quat_cubic_slerp)(const vexel_quat *p_self, const vexel_quat *p_b, const vexel_quat *p_pre_a,
                                         const vexel_quat *p_post_b, const vexel_real p_t);
    vexel_quat (*vexel_quat_operator_multiply_scalar)(const vexel_quat *p_self, const vexel_real p_s);
    vexel_quat (*vexel_quat_operator_add)(const vexel_quat *p_self, const vexel_quat *p_b);
    vexel_quat (*vexel_quat_operator_subtract)(const vexel_quat *p_self, const vexel_quat *p_b);
    vexel_quat (*vexel_quat_operator_divide_scalar)(const vexel_quat *p_self, const vexel_real p_s);
    vexel_bool (*vexel_quat_operator_equal)(const vexel_quat *p_self, const vexel_quat *p_b);
    vexel_quat (*vexel_quat_operator_negate)(const vexel_quat *p_self);

    /* 88-117 Basis */
    void (*vexel_basis_new_rows)(vexel_basis *r_dest, const vexel_vector3 *p_x_axis, const vexel_vector3 *p_y_axis,
                                 const vexel_vector3 *p_z_axis);
    /* Builds the rotation matrix for a turn of p_phi radians about p_axis, which should be
       normalized. The three constructors at the head of this family are not the only ones:
       identity and quaternion forms follow further down. */
    void (*vexel_basis_new_axis_angle)(vexel_basis *r_dest, const vexel_vector3 *p_axis, const vexel_real p_phi);
    void (*vexel_basis_new_euler)(vexel_basis *r_dest, const vexel_vector3 *p_euler);
    vexel_string (*vexel_basis_as_string)(const vexel_basis *p_self);
    /* A matrix can be inverted only when its determinant is not 0. A basis scaled to zero along
       one axis has none, so check vexel_basis_determinant when the scale comes from outside. */
    vexel_basis (*vexel_basis_inverse)(const vexel_basis *p_self);
    /* For a pure rotation the transpose equals the inverse and is cheaper to compute. That stops
       being true as soon as the basis contains scale or shear. */
    vexel_basis (*vexel_basis_transposed)(const vexel_basis *p_self);
    /* Removes scale and shear as well as accumulated rounding. Read the scale with
       vexel_basis_get_scale first if it has to be put back afterwards. */
    vexel_basis (*vexel_basis_orthonormalized)(const vexel_basis *p_self);
    vexel_real (*vexel_basis_determinant)(const vexel_basis *p_self);
    vexel_basis (*vexel_basis_rotated)(const vexel_basis *p_self, const vexel_vector3 *p_axis, const vexel_real p_phi);
    vexel_basis (*vexel_basis_scaled)(const vexel_basis *p_self, const vexel_vector3 *p_scale);
    vexel_vector3 (*vexel_basis_get_scale)(const vexel_basis *p_self);
    vexel_vector3 (*vexel_basis_get_euler)(const vexel_basis *p_self);
    vexel_real (*vexel_basis_tdotx)(const vexel_basis *p_self, const vexel_vector3 *p_v);
    vexel_real (*vexel_basis_tdoty)(const vexel_basis *p_self, const vexel_vector3 *p_v);
    vexel_real (*vexel_basis_tdotz)(const vexel_basis *p_self, const vexel_vector3 *p_v);
    vexel_vector3 (*vexel_basis_xform)(const vexel_basis *p_self, const vexel_vector3 *p_v);
    /* The counterpart of vexel_basis_xform for going back. When the basis may contain scale, check
       that the round trip returns the original vector before relying on it in place of a full
       inverse. */
    vexel_vector3 (*vexel_basis_xform_inv)(const vexel_basis *p_self, const vexel_vector3 *p_v);
    vexel_int (*vexel_basis_get_orthogonal_index)(const vexel_basis *p_self);
    /* Sits at slot 106, offset 40 + 8 * 106 = 888, well apart from the first constructors at 88 to
       90. Start from this when a basis will be filled in step by step, because a local record is
       otherwise uninitialised. */
    void (*vexel_basis_new_identity)(vexel_basis *r_dest);
    void (*vexel_basis_new_quat)(vexel_basis *r_dest, const vexel_quat *p_quat);
    /* The basis is nine reals and a vexel_vector3 holds three, so r_elements must have room for
       three consecutive records, 36 bytes. Passing the address of a single vector would let the
       call write past its end. */
    void (*vexel_basis_get_elements)(const vexel_basis *p_self, vexel_vector3 *r_elements);
    vexel_vector3 (*vexel_basis_get_axis)(const vexel_basis *p_self, const vexel_int p_axis);
    /* p_axis selects one of three, 0 to 2. The parameter is a plain integer, so the compiler gives
       no help with a value outside that range. The basis is changed in place. */
    void (*vexel_basis_set_axis)(vexel_basis *p_self, const vexel_int p_axis, const vexel_vector3 *p_value);
    /* Rows and axes are two different views of the same nine numbers, which is why there are
       separate functions for each. Mixing them up yields the transpose, which for a rotation looks
       like turning the other way. */
    vexel_vector3 (*vexel_basis_get_row)(const vexel_basis *p_self, const vexel_int p_row);
    void (*vexel_basis_set_row)(vexel_basis *p_self, const vexel_int p_row, const vexel_vector3 *p_value);
    vexel_bool (*vexel_basis_operator_equal)(const vexel_basis *p_self, const vexel_basis *p_b);
    vexel_basis (*vexel_basis_operator_add)(const vexel_basis *p_self, const vexel_basis *p_b);
    vexel_basis (*vexel_basis_operator_subtract)(const vexel_basis *p_self, const vexel_basis *p_b);
    /* The matrix product depends on the order of its operands, unlike addition two slots earlier.
       Exchanging p_self and p_b compiles and gives a different rotation unless the two happen to
       commute. */
    vexel_basis (*vexel_basis_operator_multiply)(const vexel_basis *p_self, const vexel_basis *p_b);
    vexel_basis (*vexel_basis_operator_multiply_scalar)(const vexel_basis *p_self, const vexel_real p_s);

    /* 118-154 Vector3 */
    void (*vexel_vector3_new)(vexel_vector3 *r_dest, const vexel_real p_x, const vexel_real p_y, const vexel_real p_z);
    vexel_string (*vexel_vector3_as_string)(const vexel_vector3 *p_self);
    /* Returns the number of the component and not its value. Read the value with
       vexel_vector3_get_axis, whose parameter uses the codes of vexel_vector3_axis. */
    vexel_int (*vexel_vector3_min_axis)(const vexel_vector3 *p_self);
    vexel_int (*vexel_vector3_max_axis)(const vexel_vector3 *p_self);
    vexel_real (*vexel_vector3_length)(const vexel_vector3 *p_self);
    /* As for Vector2, this is the cheaper choice for comparisons as long as the limit is squared
       too: (1, 2, 2) gives 9, and its length is 3. */
    vexel_real (*vexel_vector3_length_squared)(const vexel_vector3 *p_self);
    vexel_bool (*vexel_vector3_is_normalized)(const vexel_vector3 *p_self);
    vexel_vector3 (*vexel_vector3_normalized)(const vexel_vector3 *p_self);
    vexel_vector3 (*vexel_vector3_inverse)(const vexel_vector3 *p_self);
    vexel_vector3 (*vexel_vector3_snapped)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    /* The axis is an address and the angle a value, and the angle is in radians. The axis should
       be normalized, since a rotation is defined by its direction alone. */
    vexel_vector3 (*vexel_vector3_rotated)(const vexel_vector3 *p_self, const vexel_vector3 *p_axis,
                                           const vexel_real p_phi);
    vexel_vector3 (*vexel_vector3_linear_interpolate)(const vexel_vector3 *p_self, const vexel_vector3 *p_b,
                                                      const vexel_real p_t);
    /* Order along the curve is p_pre_a, p_self, p_b, p_post_b. The parameter list puts p_b first,
       as in the other cubic functions of the table. */
    vexel_vector3 (*vexel_vector3_cubic_interpolate)(const vexel_vector3 *p_self, const vexel_vector3 *p_b,
                                                     const vexel_vector3 *p_pre_a, const vexel_vector3 *p_post_b,
                                                     const vexel_real p_t);
    vexel_real (*vexel_vector3_dot)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    /* The result is perpendicular to both inputs, and exchanging them flips its sign: (1, 0, 0)
       with (0, 1, 0) gives (0, 0, 1), and the reverse gives (0, 0, -1). Parallel inputs give the
       zero vector, which must not be normalized as a direction. */
    vexel_vector3 (*vexel_vector3_cross)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    /* Multiplies each component of the first vector with each of the second and returns nine
       products as a basis. For (1, 2, 3) and (4, 5, 6) the row that belongs to 1 is 4, 5, 6. */
    vexel_basis (*vexel_vector3_outer)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    /* Places the three components on the diagonal with zeros elsewhere, so the result used as a
       basis scales each axis by its own component: (2, 3, 4) turns (1, 1, 1) into (2, 3, 4). */
    vexel_basis (*vexel_vector3_to_diagonal_matrix)(const vexel_vector3 *p_self);
    vexel_vector3 (*vexel_vector3_abs)(const vexel_vector3 *p_self);
    vexel_vector3 (*vexel_vector3_floor)(const vexel_vector3 *p_self);
    vexel_vector3 (*vexel_vector3_ceil)(const vexel_vector3 *p_self);
    vexel_real (*vexel_vector3_distance_to)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_real (*vexel_vector3_distance_squared_to)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_real (*vexel_vector3_angle_to)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_slide)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_bounce)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_reflect)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_operator_add)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_operator_subtract)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_operator_multiply)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_operator_multiply_scalar)(const vexel_vector3 *p_self, const vexel_real p_s);
    vexel_vector3 (*vexel_vector3_operator_divide)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    /* Plain IEEE division applies here as well: a scalar of 0 produces infinities or NaN and no
       error report can be expected from the arithmetic itself. */
    vexel_vector3 (*vexel_vector3_operator_divide_scalar)(const vexel_vector3 *p_self, const vexel_real p_s);
    vexel_bool (*vexel_vector3_operator_equal)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_bool (*vexel_vector3_operator_less)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);
    vexel_vector3 (*vexel_vector3_operator_negate)(const vexel_vector3 *p_self);
    /* Vector3 has no separate x, y and z slots; this function and the getter after it serve all
       three through the axis code. The enumeration is passed by value and occupies 32 bits in the
       call. */
    void (*vexel_vector3_set_axis)(vexel_vector3 *p_self, const vexel_vector3_axis p_axis, const vexel_real p_value);
    vexel_real (*vexel_vector3_get_axis)(const vexel_vector3 *p_self, const vexel_vector3_axis p_axis);

    /* 155-170 pooled byte array */
    void (*vexel_pool_byte_array_new)(vexel_pool_byte_array *r_dest);
    /* Produces a second record that has to be released on its own. A plain structure assignment
       would instead leave two records that stand for one count, and releasing both would release
       it twice. */
    void (*vexel_pool_byte_array_new_copy)(vexel_pool_byte_array *r_dest, const vexel_pool_byte_array *p_src);
    /* The source elements are variants and the destination holds bytes, so each element has to be
       converted. Use it for arrays that hold numbers of the right range. */
    void (*vexel_pool_byte_array_new_with_array)(vexel_pool_byte_array *r_dest, const vexel_array *p_a);
    /* The append and push_back slots share a signature and both add one element at the end. For
       many elements, resize once and fill the array through a write access instead of making one
       call per element. */
    void (*vexel_pool_byte_array_append)(vexel_pool_byte_array *p_self, const uint8_t p_data);
    void (*vexel_pool_byte_array_append_array)(vexel_pool_byte_array *p_self, const vexel_pool_byte_array *p_array);
    /* Unlike append, this one returns an error code, so check it for 0 before assuming that the
       elements behind p_idx have moved up. */
    vexel_error (*vexel_pool_byte_array_insert)(vexel_pool_byte_array *p_self, const vexel_int p_idx,
                                                const uint8_t p_data);
    void (*vexel_pool_byte_array_invert)(vexel_pool_byte_array *p_self);
    void (*vexel_pool_byte_array_push_back)(vexel_pool_byte_array *p_self, const uint8_t p_data);
    void (*vexel_pool_byte_array_remove)(vexel_pool_byte_array *p_self, const vexel_int p_idx);
    /* Check the result before writing: when growing fails, a write access to the array does not
       cover the new size. */
    vexel_error (*vexel_pool_byte_array_resize)(vexel_pool_byte_array *p_self, const vexel_int p_size);
    /* Hands out an access object, not the bytes. The sequence is read, then
       vexel_pool_byte_array_read_access_ptr, then the work, then
       vexel_pool_byte_array_read_access_destroy; leaving out the last step leaks the access. */
    vexel_pool_byte_array_read_access *(*vexel_pool_byte_array_read)(const vexel_pool_byte_array *p_self);
    /* Takes the array as non-const because the elements may be changed through the result. Resize
       the array before asking for the access, and destroy the access before resizing again, so
       that no pointer refers to storage that has moved. */
    vexel_pool_byte_array_write_access *(*vexel_pool_byte_array_write)(vexel_pool_byte_array *p_self);
    void (*vexel_pool_byte_array_set)(vexel_pool_byte_array *p_self, const vexel_int p_idx, const uint8_t p_data);
    uint8_t (*vexel_pool_byte_array_get)(const vexel_pool_byte_array *p_self, const vexel_int p_idx);
    /* An access object cannot tell how many elements it covers, so take the count from here. Valid
       indexes run from 0 to this value minus 1, and 0 means that there is nothing to read through
       the pointer. */
    vexel_int (*vexel_pool_byte_array_size)(const vexel_pool_byte_array *p_self);
    /* The sixteenth and last slot of the family, at 155 + 15 = 170. The other pooled families
       repeat the same sixteen operations in the same order, so the int version of any of these
       sits exactly 16 slots later. */
    void (*vexel_pool_byte_array_destroy)(vexel_pool_byte_array *p_self);

    /* 171-186 pooled int array */
    void (*vexel_pool_int_array_new)(vexel_pool_int_array *r_dest);
    void (*vexel_pool_int_array_new_copy)(vexel_pool_int_array *r_dest, const vexel_pool_int_array *p_src);
    void (*vexel_pool_int_array_new_with_array)(vexel_pool_int_array *r_dest, const vexel_array *p_a);
    /* Takes the number by value, as the byte and real families do. The families for strings,
       vectors and colors take the address of the element instead. */
    void (*vexel_pool_int_array_append)(vexel_pool_int_array *p_self, const vexel_int p_data);
    void (*vexel_pool_int_array_append_array)(vexel_pool_int_array *p_self, const vexel_pool_int_array *p_array);
    vexel_error (*vexel_pool_int_array_insert)(vexel_pool_int_array *p_self, const vexel_int p_idx,
                                               const vexel_int p_data);
    void (*vexel_pool_int_array_invert)(vexel_pool_int_array *p_self);
    void (*vexel_pool_int_array_push_back)(vexel_pool_int_array *p_self, const vexel_int p_data);
    void (*vexel_pool_int_array_remove)(vexel_pool_int_array *p_self, const vexel_int p_idx);
    vexel_error (*vexel_pool_int_array_resize)(vexel_pool_int_array *p_self, const vexel_int p_size);
    /* Eleventh operation of the family, slot 171 + 10 = 181. The access returned has the int type
       and may be destroyed only by the int function, although the byte version looks identical
       apart from its name. */
    vexel_pool_int_array_read_access *(*vexel_pool_int_array_read)(const vexel_pool_int_array *p_self);
    vexel_pool_int_array_write_access *(*vexel_pool_int_array_write)(vexel_pool_int_array *p_self);
    void (*vexel_pool_int_array_set)(vexel_pool_int_array *p_self, const vexel_int p_idx, const vexel_int p_data);
    vexel_int (*vexel_pool_int_array_get)(const vexel_pool_int_array *p_self, const vexel_int p_idx);
    vexel_int (*vexel_pool_int_array_size)(const vexel_pool_int_array *p_self);
    void (*vexel_pool_int_array_destroy)(vexel_pool_int_array *p_self);

    /* 187-202 pooled real array */
    void (*vexel_pool_real_array_new)(vexel_pool_real_array *r_dest);
    void (*vexel_pool_real_array_new_copy)(vexel_pool_real_array *r_dest, const vexel_pool_real_array *p_src);
    void (*vexel_pool_real_array_new_with_array)(vexel_pool_real_array *r_dest, const vexel_array *p_a);
    /* Elements are 32-bit reals. Storing a double from a variant in this array rounds it, so a
       later comparison with the original double can fail. */
    void (*vexel_pool_real_array_append)(vexel_pool_real_array *p_self, const vexel_real p_data);
    void (*vexel_pool_real_array_append_array)(vexel_pool_real_array *p_self, const vexel_pool_real_array *p_array);
    vexel_error (*vexel_pool_real_array_insert)(vexel_pool_real_array *p_self, const vexel_int p_idx,
                                                const vexel_real p_data);
    void (*vexel_pool_real_array_invert)(vexel_pool_real_array *p_self);
    void (*vexel_pool_real_array_push_back)(vexel_pool_real_array *p_self, const vexel_real p_data);
    void (*vexel_pool_real_array_remove)(vexel_pool_real_array *p_self, const vexel_int p_idx);
    vexel_error (*vexel_pool_real_array_resize)(vexel_pool_real_array *p_self, const vexel_int p_size);
    vexel_pool_real_array_read_access *(*vexel_pool_real_array_read)(const vexel_pool_real_array *p_self);
    vexel_pool_real_array_write_access *(*vexel_pool_real_array_write)(vexel_pool_real_array *p_self);
    void (*vexel_pool_real_array_set)(vexel_pool_real_array *p_self, const vexel_int p_idx, const vexel_real p_data);
    /* An index has to lie between 0 and the size minus 1. For reading a whole array, one read
       access is better than a call of this function for each element. */
    vexel_real (*vexel_pool_real_array_get)(const vexel_pool_real_array *p_self, const vexel_int p_idx);
    vexel_int (*vexel_pool_real_array_size)(const vexel_pool_real_array *p_self);
    void (*vexel_pool_real_array_destroy)(vexel_pool_real_array *p_self);

    /* 203-218 pooled string array */
    void (*vexel_pool_string_array_new)(vexel_pool_string_array *r_dest);
    void (*vexel_pool_string_array_new_copy)(vexel_pool_string_array *r_dest, const vexel_pool_string_array *p_src);
    void (*vexel_pool_string_array_new_with_array)(vexel_pool_string_array *r_dest, const vexel_array *p_a);
    /* The String is passed by address and the caller still owns its own record afterwards. Release
       it as usual once it has been appended. */
    void (*vexel_pool_string_array_append)(vexel_pool_string_array *p_self, const vexel_string *p_data);
    void (*vexel_pool_string_array_append_array)(vexel_pool_string_array *p_self,
                                                 const vexel_pool_string_array *p_array);
    vexel_error (*vexel_pool_string_array_insert)(vexel_pool_string_array *p_self, const vexel_int p_idx,
                                                  const vexel_string *p_data);
    void (*vexel_pool_string_array_invert)(vexel_pool_string_array *p_self);
    void (*vexel_pool_string_array_push_back)(vexel_pool_string_array *p_self, const vexel_string *p_data);
    void (*vexel_pool_string_array_remove)(vexel_pool_string_array *p_self, const vexel_int p_idx);
    vexel_error (*vexel_pool_string_array_resize)(vexel_pool_string_array *p_self, const vexel_int p_size);
    vexel_pool_string_array_read_access *(*vexel_pool_string_array_read)(const vexel_pool_string_array *p_self);
    vexel_pool_string_array_write_access *(*vexel_pool_string_array_write)(vexel_pool_string_array *p_self);
    void (*vexel_pool_string_array_set)(vexel_pool_string_array *p_self, const vexel_int p_idx,
                                        const vexel_string *p_data);
    /* Returns a String that the caller must destroy, in contrast to the number and math families,
       whose get needs no clean-up. A loop that prints elements has to release one String per pass. */
    vexel_string (*vexel_pool_string_array_get)(const vexel_pool_string_array *p_self, const vexel_int p_idx);
    vexel_int (*vexel_pool_string_array_size)(const vexel_pool_string_array *p_self);
    /* Releases the array record. Strings that were fetched with get beforehand are records of
       their own and are not covered by this call. */
    void (*vexel_pool_string_array_destroy)(vexel_pool_string_array *p_self);

    /* 219-234 pooled vector2 array */
    void (*vexel_pool_vector2_array_new)(vexel_pool_vector2_array *r_dest);
    void (*vexel_pool_vector2_array_new_copy)(vexel_pool_vector2_array *r_dest, const vexel_pool_vector2_array *p_src);
    void (*vexel_pool_vector2_array_new_with_array)(vexel_pool_vector2_array *r_dest, const vexel_array *p_a);
    /* The vector goes in by address because records are not passed by value here. The address is
       needed only for the call, so a local variable will do. */
    void (*vexel_pool_vector2_array_append)(vexel_pool_vector2_array *p_self, const vexel_vector2 *p_data);
    void (*vexel_pool_vector2_array_append_array)(vexel_pool_vector2_array *p_self,
                                                  const vexel_pool_vector2_array *p_array);
    vexel_error (*vexel_pool_vector2_array_insert)(vexel_pool_vector2_array *p_self, const vexel_int p_idx,
                                                   const vexel_vector2 *p_data);
    void (*vexel_pool_vector2_array_invert)(vexel_pool_vector2_array *p_self);
    void (*vexel_pool_vector2_array_push_back)(vexel_pool_vector2_array *p_self, const vexel_vector2 *p_data);
    void (*vexel_pool_vector2_array_remove)(vexel_pool_vector2_array *p_self, const vexel_int p_idx);
    vexel_error (*vexel_pool_vector2_array_resize)(vexel_pool_vector2_array *p_self, const vexel_int p_size);
    vexel_pool_vector2_array_read_access *(*vexel_pool_vector2_array_read)(const vexel_pool_vector2_array *p_self);
    vexel_pool_vector2_array_write_access *(*vexel_pool_vector2_array_write)(vexel_pool_vector2_array *p_self);
    void (*vexel_pool_vector2_array_set)(vexel_pool_vector2_array *p_self, const vexel_int p_idx,
                                         const vexel_vector2 *p_data);
    /* The eight bytes of the vector come back by value, so changing the result does not change the
       array. Write it back with the set function. */
    vexel_vector2 (*vexel_pool_vector2_array_get)(const vexel_pool_vector2_array *p_self, const vexel_int p_idx);
    vexel_int (*vexel_pool_vector2_array_size)(const vexel_pool_vector2_array *p_self);
    void (*vexel_pool_vector2_array_destroy)(vexel_pool_vector2_array *p_self);

    /* 235-250 pooled vector3 array */
    void (*vexel_pool_vector3_array_new)(vexel_pool_vector3_array *r_dest);
    void (*vexel_pool_vector3_array_new_copy)(vexel_pool_vector3_array *r_dest, const vexel_pool_vector3_array *p_src);
    void (*vexel_pool_vector3_array_new_with_array)(vexel_pool_vector3_array *r_dest, const vexel_array *p_a);
    void (*vexel_pool_vector3_array_append)(vexel_pool_vector3_array *p_self, const vexel_vector3 *p_data);
    void (*vexel_pool_vector3_array_append_array)(vexel_pool_vector3_array *p_self,
                                                  const vexel_pool_vector3_array *p_array);
    vexel_error (*vexel_pool_vector3_array_insert)(vexel_pool_vector3_array *p_self, const vexel_int p_idx,
                                                   const vexel_vector3 *p_data);
    void (*vexel_pool_vector3_array_invert)(vexel_pool_vector3_array *p_self);
    void (*vexel_pool_vector3_array_push_back)(vexel_pool_vector3_array *p_self, const vexel_vector3 *p_data);
    void (*vexel_pool_vector3_array_remove)(vexel_pool_vector3_array *p_self, const vexel_int p_idx);
    vexel_error (*vexel_pool_vector3_array_resize)(vexel_pool_vector3_array *p_self, const vexel_int p_size);
    vexel_pool_vector3_array_read_access *(*vexel_pool_vector3_array_read)(const vexel_pool_vector3_array *p_self);
    vexel_pool_vector3_array_write_access *(*vexel_pool_vector3_array_write)(vexel_pool_vector3_array *p_self);
    void (*vexel_pool_vector3_array_set)(vexel_pool_vector3_array *p_self, const vexel_int p_idx,
                                         const vexel_vector3 *p_data);
    /* Yields a 12-byte copy that needs no release. To change a component, take the vector out,
       edit it and store it again, or work in place through a write access. */
    vexel_vector3 (*vexel_pool_vector3_array_get)(const vexel_pool_vector3_array *p_self, const vexel_int p_idx);
    vexel_int (*vexel_pool_vector3_array_size)(const vexel_pool_vector3_array *p_self);
    void (*vexel_pool_vector3_array_destroy)(vexel_pool_vector3_array *p_self);

    /* 251-266 pooled color array */
    void (*vexel_pool_color_array_new)(vexel_pool_color_array *r_dest);
    void (*vexel_pool_color_array_new_copy)(vexel_pool_color_array *r_dest, const vexel_pool_color_array *p_src);
    void (*vexel_pool_color_array_new_with_array)(vexel_pool_color_array *r_dest, const vexel_array *p_a);
    void (*vexel_pool_color_array_append)(vexel_pool_color_array *p_self, const vexel_color *p_data);
    void (*vexel_pool_color_array_append_array)(vexel_pool_color_array *p_self, const vexel_pool_color_array *p_array);
    vexel_error (*vexel_pool_color_array_insert)(vexel_pool_color_array *p_self, const vexel_int p_idx,
                                                 const vexel_color *p_data);
    void (*vexel_pool_color_array_invert)(vexel_pool_color_array *p_self);
    void (*vexel_pool_color_array_push_back)(vexel_pool_color_array *p_self, const vexel_color *p_data);
    void (*vexel_pool_color_array_remove)(vexel_pool_color_array *p_self, const vexel_int p_idx);
    vexel_error (*vexel_pool_color_array_resize)(vexel_pool_color_array *p_self, const vexel_int p_size);
    vexel_pool_color_array_read_access *(*vexel_pool_color_array_read)(const vexel_pool_color_array *p_self);
    vexel_pool_color_array_write_access *(*vexel_pool_color_array_write)(vexel_pool_color_array *p_self);
    void (*vexel_pool_color_array_set)(vexel_pool_color_array *p_self, const vexel_int p_idx,
                                       const vexel_color *p_data);
    /* A 16-byte copy of four reals. Converting many colors this way costs one call per element; a
       read access gives the same values as a contiguous run. */
    vexel_color (*vexel_pool_color_array_get)(const vexel_pool_color_array *p_self, const vexel_int p_idx);
    vexel_int (*vexel_pool_color_array_size)(const vexel_pool_color_array *p_self);
    void (*vexel_pool_color_array_destroy)(vexel_pool_color_array *p_self);

    /* 267-270 pooled byte array read access */
    vexel_pool_byte_array_read_access *(*vexel_pool_byte_array_read_access_copy)(
        const vexel_pool_byte_array_read_access *p_read);
    /* The address is good only as long as the access object exists, so finish with it before the
       destroy call. Pointing to const makes the compiler reject writes; use a write access when
       the bytes must change. */
    const uint8_t *(*vexel_pool_byte_array_read_access_ptr)(const vexel_pool_byte_array_read_access *p_read);
    /* Makes the first access refer to what the second one refers to. Both remain separate objects
       afterwards and each still needs its own destroy call. */
    void (*vexel_pool_byte_array_read_access_operator_assign)(vexel_pool_byte_array_read_access *p_read,
                                                              vexel_pool_byte_array_read_access *p_other);
    /* Ends the access and makes pointers obtained from it useless. Each access returned by a read
       or copy function needs exactly one such call, in the family that produced it. */
    void (*vexel_pool_byte_array_read_access_destroy)(vexel_pool_byte_array_read_access *p_read);

    /* 271-274 pooled int array read access */
    vexel_pool_int_array_read_access *(*vexel_pool_int_array_read_access_copy)(
        const vexel_pool_int_array_read_access *p_read);
    /* Elements are consecutive 32-bit integers, so element i is at index i with no gaps. The count
       comes from vexel_pool_int_array_size. */
    const vexel_int *(*vexel_pool_int_array_read_access_ptr)(const vexel_pool_int_array_read_access *p_read);
    void (*vexel_pool_int_array_read_access_operator_assign)(vexel_pool_int_array_read_access *p_read,
                                                             vexel_pool_int_array_read_access *p_other);
    void (*vexel_pool_int_array_read_access_destroy)(vexel_pool_int_array_read_access *p_read);

    /* 275-278 pooled real array read access */
    vexel_pool_real_array_read_access *(*vexel_pool_real_array_read_access_copy)(
        const vexel_pool_real_array_read_access *p_read);
    /* Points to 32-bit reals and not to doubles, which matters when the block is handed to a
       numeric routine that expects one particular width. */
    const vexel_real *(*vexel_pool_real_array_read_access_ptr)(const vexel_pool_real_array_read_access *p_read);
    void (*vexel_pool_real_array_read_access_operator_assign)(vexel_pool_real_array_read_access *p_read,
                                                              vexel_pool_real_array_read_access *p_other);
    void (*vexel_pool_real_array_read_access_destroy)(vexel_pool_real_array_read_access *p_read);

    /* 279-282 pooled string array read access */
    vexel_pool_string_array_read_access *(*vexel_pool_string_array_read_access_copy)(
        const vexel_pool_string_array_read_access *p_read);
    /* The String records behind this pointer belong to the array, so they must not be destroyed.
       To keep one after the access ends, make an own record with vexel_string_new_copy. */
    const vexel_string *(*vexel_pool_string_array_read_access_ptr)(const vexel_pool_string_array_read_access *p_read);
    void (*vexel_pool_string_array_read_access_operator_assign)(vexel_pool_string_array_read_access *p_read,
                                                                vexel_pool_string_array_read_access *p_other);
    void (*vexel_pool_string_array_read_access_destroy)(vexel_pool_string_array_read_access *p_read);

    /* 283-286 pooled vector2 array read access */
    vexel_pool_vector2_array_read_access *(*vexel_pool_vector2_array_read_access_copy)(
        const vexel_pool_vector2_array_read_access *p_read);
    /* Successive elements are eight bytes apart. The record type is an opaque byte array with an
       alignment of 1, so copy it into real variables with memcpy or the getters instead of relying
       on an aligned load. */
    const vexel_vector2 *(*vexel_pool_vector2_array_read_access_ptr)(
        const vexel_pool_vector2_array_read_access *p_read);
    void (*vexel_pool_vector2_array_read_access_operator_assign)(vexel_pool_vector2_array_read_access *p_read,
                                                                 vexel_pool_vector2_array_read_access *p_other);
    void (*vexel_pool_vector2_array_read_access_destroy)(vexel_pool_vector2_array_read_access *p_read);

    /* 287-290 pooled vector3 array read access */
    vexel_pool_vector3_array_read_access *(*vexel_pool_vector3_array_read_access_copy)(
        const vexel_pool_vector3_array_read_access *p_read);
    /* The stride is 12 bytes, which suits a tightly packed vertex buffer of three reals per vertex
       and not one that pads each position to 16. */
    const vexel_vector3 *(*vexel_pool_vector3_array_read_access_ptr)(
        const vexel_pool_vector3_array_read_access *p_read);
    void (*vexel_pool_vector3_array_read_access_operator_assign)(vexel_pool_vector3_array_read_access *p_read,
                                                                 vexel_pool_vector3_array_read_access *p_other);
    void (*vexel_pool_vector3_array_read_access_destroy)(vexel_pool_vector3_array_read_access *p_read);

    /* 291-294 pooled color array read access */
    vexel_pool_color_array_read_access *(*vexel_pool_color_array_read_access_copy)(
        const vexel_pool_color_array_read_access *p_read);
    /* Each color is four reals, 16 bytes, so a buffer of N colors takes 16 * N bytes: 100 colors
       make 1600. */
    const vexel_color *(*vexel_pool_color_array_read_access_ptr)(const vexel_pool_color_array_read_access *p_read);
    void (*vexel_pool_color_array_read_access_operator_assign)(vexel_pool_color_array_read_access *p_read,
                                                               vexel_pool_color_array_read_access *p_other);
    void (*vexel_pool_color_array_read_access_destroy)(vexel_pool_color_array_read_access *p_read);

    /* 295-298 pooled byte array write access */
    vexel_pool_byte_array_write_access *(*vexel_pool_byte_array_write_access_copy)(
        const vexel_pool_byte_array_write_access *p_write);
    /* The access object is const in the parameter, yet the bytes it yields are writable: the const
       concerns the handle only. Write no more than the array's size allows. */
    uint8_t *(*vexel_pool_byte_array_write_access_ptr)(const vexel_pool_byte_array_write_access *p_write);
    void (*vexel_pool_byte_array_write_access_operator_assign)(vexel_pool_byte_array_write_access *p_write,
                                                               vexel_pool_byte_array_write_access *p_other);
    /* Finish writing before this call. The array can be resized or read through a new access
       afterwards. */
    void (*vexel_pool_byte_array_write_access_destroy)(vexel_pool_byte_array_write_access *p_write);

    /* 299-302 pooled int array write access */
    vexel_pool_int_array_write_access *(*vexel_pool_int_array_write_access_copy)(
        const vexel_pool_int_array_write_access *p_write);
    /* Useful for filling an array in one pass: resize it to the final count, obtain the write
       access, store the values, destroy the access. This avoids a growth step for each element. */
    vexel_int *(*vexel_pool_int_array_write_access_ptr)(const vexel_pool_int_array_write_access *p_write);
    void (*vexel_pool_int_array_write_access_operator_assign)(vexel_pool_int_array_write_access *p_write,
                                                              vexel_pool_int_array_write_access *p_other);
    void (*vexel_pool_int_array_write_access_destroy)(vexel_pool_int_array_write_access *p_write);

    /* 303-306 pooled real array write access */
    vexel_pool_real_array_write_access *(*vexel_pool_real_array_write_access_copy)(
        const vexel_pool_real_array_write_access *p_write);
    /* A block of floats can be copied here directly because the elements are contiguous 32-bit
       reals. The length of the copy is 4 times the element count. */
    vexel_real *(*vexel_pool_real_array_write_access_ptr)(const vexel_pool_real_array_write_access *p_write);
    void (*vexel_pool_real_array_write_access_operator_assign)(vexel_pool_real_array_write_access *p_write,
                                                               vexel_pool_real_array_write_access *p_other);
    void (*vexel_pool_real_array_write_access_destroy)(vexel_pool_real_array_write_access *p_write);

    /* 307-310 pooled string array write access */
    vexel_pool_string_array_write_access *(*vexel_pool_string_array_write_access_copy)(
        const vexel_pool_string_array_write_access *p_write);
    /* These are live String records. Copying other bytes over one would lose the String it held
       without releasing it, so destroy the old record before constructing a new one in its place,
       and leave each element valid when the access ends. */
    vexel_string *(*vexel_pool_string_array_write_access_ptr)(const vexel_pool_string_array_write_access *p_write);
    void (*vexel_pool_string_array_write_access_operator_assign)(vexel_pool_string_array_write_access *p_write,
                                                                 vexel_pool_string_array_write_access *p_other);
    void (*vexel_pool_string_array_write_access_destroy)(vexel_pool_string_array_write_access *p_write);

    /* 311-314 pooled vector2 array write access */
    vexel_pool_vector2_array_write_access *(*vexel_pool_vector2_array_write_access_copy)(
        const vexel_pool_vector2_array_write_access *p_write);
    /* Slot 311 + 1 = 312. The write families start 28 slots after the read families (295 against
       267), so a write function is found 28 slots behind its read counterpart throughout this
       block. */
    vexel_vector2 *(*vexel_pool_vector2_array_write_access_ptr)(const vexel_pool_vector2_array_write_access *p_write);
    void (*vexel_pool_vector2_array_write_access_operator_assign)(vexel_pool_vector2_array_write_access *p_write,
                                                                  vexel_pool_vector2_array_write_access *p_other);
    void (*vexel_pool_vector2_array_write_access_destroy)(vexel_pool_vector2_array_write_access *p_write);

    /* 315-318 pooled vector3 array write access */
    vexel_pool_vector3_array_write_access *(*vexel_pool_vector3_array_write_access_copy)(
        const vexel_pool_vector3_array_write_access *p_write);
    /* Steps by 12 bytes per element. Indexing through the declared record type gets this right;
       arithmetic on a float pointer has to advance by three. */
    vexel_vector3 *(*vexel_pool_vector3_array_write_access_ptr)(const vexel_pool_vector3_array_write_access *p_write);
    void (*vexel_pool_vector3_array_write_access_operator_assign)(vexel_pool_vector3_array_write_access *p_write,
                                                                  vexel_pool_vector3_array_write_access *p_other);
    void (*vexel_pool_vector3_array_write_access_destroy)(vexel_pool_vector3_array_write_access *p_write);

    /* 319-322 pooled color array write access */
    vexel_pool_color_array_write_access *(*vexel_pool_color_array_write_access_copy)(
        const vexel_pool_color_array_write_access *p_write);
    vexel_color *(*vexel_pool_color_array_write_access_ptr)(const vexel_pool_color_array_write_access *p_write);
    void (*vexel_pool_color_array_write_access_operator_assign)(vexel_pool_color_array_write_access *p_write,
                                                                vexel_pool_color_array_write_access *p_other);
    /* The last of the 56 access slots: fourteen access types with four operations each, from 267
       to 322. */
    void (*vexel_pool_color_array_write_access_destroy)(vexel_pool_color_array_write_access *p_write);

    /* 323-361 Array */
    void (*vexel_array_new)(vexel_array *r_dest);
    /* The variants inside are not passed along here; what the caller gets is another Array record
       to release. Use vexel_array_duplicate from 1.1 when a duplicate with a choice of depth is
       needed. */
    void (*vexel_array_new_copy)(vexel_array *r_dest, const vexel_array *p_src);
    /* The conversions from pooled arrays run from color down to byte, the reverse of the order in
       which the pooled families themselves appear. Deriving a slot number from the order of the
       families would pick the wrong function. */
    void (*vexel_array_new_pool_color_array)(vexel_array *r_dest, const vexel_pool_color_array *p_pa);
    void (*vexel_array_new_pool_vector3_array)(vexel_array *r_dest, const vexel_pool_vector3_array *p_pa);
    void (*vexel_array_new_pool_vector2_array)(vexel_array *r_dest, const vexel_pool_vector2_array *p_pa);
    void (*vexel_array_new_pool_string_array)(vexel_array *r_dest, const vexel_pool_string_array *p_pa);
    void (*vexel_array_new_pool_real_array)(vexel_array *r_dest, const vexel_pool_real_array *p_pa);
    void (*vexel_array_new_pool_int_array)(vexel_array *r_dest, const vexel_pool_int_array *p_pa);
    void (*vexel_array_new_pool_byte_array)(vexel_array *r_dest, const vexel_pool_byte_array *p_pa);
    /* p_idx must name an existing element; this is a replacement and not an append. The caller
       keeps its own variant and still releases it. */
    void (*vexel_array_set)(vexel_array *p_self, const vexel_int p_idx, const vexel_variant *p_value);
    /* Gives back a variant of its own, independent of the element's place in the array, to be
       released with vexel_variant_destroy. It stays usable after the array changes. */
    vexel_variant (*vexel_array_get)(const vexel_array *p_self, const vexel_int p_idx);
    /* Returns the address of the element inside the array, so there is nothing to destroy. Adding,
       removing or resizing can move the elements, therefore fetch the address again after such a
       call. */
    vexel_variant *(*vexel_array_operator_index)(vexel_array *p_self, const vexel_int p_idx);
    const vexel_variant *(*vexel_array_operator_index_const)(const vexel_array *p_self, const vexel_int p_idx);
    void (*vexel_array_append)(vexel_array *p_self, const vexel_variant *p_value);
    void (*vexel_array_clear)(vexel_array *p_self);
    vexel_int (*vexel_array_count)(const vexel_array *p_self, const vexel_variant *p_value);
    vexel_bool (*vexel_array_empty)(const vexel_array *p_self);
    void (*vexel_array_erase)(vexel_array *p_self, const vexel_variant *p_value);
    /* There is no parameter or result that could signal an empty array, so ask vexel_array_empty
       first. The variant returned has to be released. */
    vexel_variant (*vexel_array_front)(const vexel_array *p_self);
    vexel_variant (*vexel_array_back)(const vexel_array *p_self);
    /* p_from is where the search begins, so repeated calls with the last hit plus 1 visit the
       matches one after another. Passing the last hit itself would find the same element again. */
    vexel_int (*vexel_array_find)(const vexel_array *p_self, const vexel_variant *p_value, const vexel_int p_from);
    vexel_int (*vexel_array_find_last)(const vexel_array *p_self, const vexel_variant *p_value);
    vexel_bool (*vexel_array_has)(const vexel_array *p_self, const vexel_variant *p_value);
    vexel_int (*vexel_array_hash)(const vexel_array *p_self);
    void (*vexel_array_insert)(vexel_array *p_self, const vexel_int p_pos, const vexel_variant *p_value);
    void (*vexel_array_invert)(vexel_array *p_self);
    /* The element leaves the array and its value passes to the caller, who must destroy the
       variant even when only the removal was wanted. */
    vexel_variant (*vexel_array_pop_back)(vexel_array *p_self);
    vexel_variant (*vexel_array_pop_front)(vexel_array *p_self);
    void (*vexel_array_push_back)(vexel_array *p_self, const vexel_variant *p_value);
    /* Inserting at the front makes the elements behind it move up by one, so indexes noted earlier
       are off by one afterwards. Pushing at the back keeps them. */
    void (*vexel_array_push_front)(vexel_array *p_self, const vexel_variant *p_value);
    void (*vexel_array_remove)(vexel_array *p_self, const vexel_int p_idx);
    void (*vexel_array_resize)(vexel_array *p_self, const vexel_int p_size);
    vexel_int (*vexel_array_rfind)(const vexel_array *p_self, const vexel_variant *p_value, const vexel_int p_from);
    vexel_int (*vexel_array_size)(const vexel_array *p_self);
    void (*vexel_array_sort)(vexel_array *p_self);
    /* The comparison is a method of an engine object, named by a String, and is called during the
       sort. It has to give a consistent order: if it says that a comes before b, it must not also
       say that b comes before a. */
    void (*vexel_array_sort_custom)(vexel_array *p_self, vexel_object *p_obj, const vexel_string *p_func);
    /* Binary search halves the range at each step and relies on order, so the array has to be
       sorted beforehand. On an unsorted array the index returned means nothing. */
    vexel_int (*vexel_array_bsearch)(vexel_array *p_self, const vexel_variant *p_value, const vexel_bool p_before);
    /* Use the same object and method as in the vexel_array_sort_custom call that ordered the
       array. Searching by a rule other than the sorting rule sends the halving in the wrong
       direction. */
    vexel_int (*vexel_array_bsearch_custom)(vexel_array *p_self, const vexel_variant *p_value, vexel_object *p_obj,
                                            const vexel_string *p_func, const vexel_bool p_before);
    /* Releases the Array record. Variants obtained with get, front, back or the pop functions are
       separate and have to be released too. */
    void (*vexel_array_destroy)(vexel_array *p_self);

    /* 362-380 Dictionary */
    void (*vexel_dictionary_new)(vexel_dictionary *r_dest);
    void (*vexel_dictionary_new_copy)(vexel_dictionary *r_dest, const vexel_dictionary *p_src);
    /* The release function is the third slot of this family, 364, whereas the pooled arrays, Array
       and String have it last. Bindings generated by position have to follow this list and not a
       general pattern. */
    void (*vexel_dictionary_destroy)(vexel_dictionary *p_self);
    vexel_int (*vexel_dictionary_size)(const vexel_dictionary *p_self);
    vexel_bool (*vexel_dictionary_empty)(const vexel_dictionary *p_self);
    void (*vexel_dictionary_clear)(vexel_dictionary *p_self);
    vexel_bool (*vexel_dictionary_has)(const vexel_dictionary *p_self, const vexel_variant *p_key);
    /* p_keys is an Array of keys and the answer is a single yes or no. To learn which one is
       missing, call vexel_dictionary_has for each key. */
    vexel_bool (*vexel_dictionary_has_all)(const vexel_dictionary *p_self, const vexel_array *p_keys);
    /* Returns nothing, so the caller cannot tell whether the key was there. The 1.1 record has
       vexel_dictionary_erase_with_return for that. */
    void (*vexel_dictionary_erase)(vexel_dictionary *p_self, const vexel_variant *p_key);
    vexel_int (*vexel_dictionary_hash)(const vexel_dictionary *p_self);
    /* The result is a new Array record that the caller releases. Iterating over it permits erasing
       entries from the dictionary on the way, which an iteration over the dictionary itself does
       not invite. */
    vexel_array (*vexel_dictionary_keys)(const vexel_dictionary *p_self);
    vexel_array (*vexel_dictionary_values)(const vexel_dictionary *p_self);
    /* The dictionary parameter is not const here. When a missing key must be told apart from a
       stored value, use vexel_dictionary_has first or the 1.1 function that takes a default. */
    vexel_variant (*vexel_dictionary_get)(vexel_dictionary *p_self, const vexel_variant *p_key);
    void (*vexel_dictionary_set)(vexel_dictionary *p_self, const vexel_variant *p_key, const vexel_variant *p_value);
    /* The address leads into the dictionary, so assign through the variant functions and do not
       keep it across changes that may add or remove entries. */
    vexel_variant *(*vexel_dictionary_operator_index)(vexel_dictionary *p_self, const vexel_variant *p_key);
    /* The const is on the variant returned; the dictionary parameter itself is still non-const.
       The value may be read in place and must not be destroyed. */
    const vexel_variant *(*vexel_dictionary_operator_index_const)(vexel_dictionary *p_self, const vexel_variant *p_key);
    /* Supports a walk without building a key array: the key returned by one call is the argument
       of the next. The pointer belongs to the dictionary, so finish with it before the entries
       change. */
    const vexel_variant *(*vexel_dictionary_next)(const vexel_dictionary *p_self, const vexel_variant *p_key);
    vexel_bool (*vexel_dictionary_operator_equal)(const vexel_dictionary *p_self, const vexel_dictionary *p_b);
    vexel_string (*vexel_dictionary_to_json)(const vexel_dictionary *p_self);

    /* 381-392 NodePath */
    void (*vexel_node_path_new)(vexel_node_path *r_dest, const vexel_string *p_from);
    void (*vexel_node_path_new_copy)(vexel_node_path *r_dest, const vexel_node_path *p_src);
    /* Slot 383, close to the front of the family, as with Dictionary. It releases the path only;
       Strings taken from it with the name functions are released one by one. */
    void (*vexel_node_path_destroy)(vexel_node_path *p_self);
    vexel_string (*vexel_node_path_as_string)(const vexel_node_path *p_self);
    vexel_bool (*vexel_node_path_is_absolute)(const vexel_node_path *p_self);
    vexel_int (*vexel_node_path_get_name_count)(const vexel_node_path *p_self);
    /* Valid indexes run from 0 to vexel_node_path_get_name_count minus 1. Each call produces a
       String to destroy. */
    vexel_string (*vexel_node_path_get_name)(const vexel_node_path *p_self, const vexel_int p_idx);
    vexel_int (*vexel_node_path_get_subname_count)(const vexel_node_path *p_self);
    /* Subnames have their own count, so a loop over them must use
       vexel_node_path_get_subname_count and not the count of names. */
    vexel_string (*vexel_node_path_get_subname)(const vexel_node_path *p_self, const vexel_int p_idx);
    vexel_string (*vexel_node_path_get_concatenated_subnames)(const vexel_node_path *p_self);
    vexel_bool (*vexel_node_path_is_empty)(const vexel_node_path *p_self);
    vexel_bool (*vexel_node_path_operator_equal)(const vexel_node_path *p_self, const vexel_node_path *p_b);

    /* 393-412 Plane */
    void (*vexel_plane_new_reals)(vexel_plane *r_dest, const vexel_real p_a, const vexel_real p_b, const vexel_real p_c,
                                  const vexel_real p_d);
    /* Three points define a plane only if they do not lie on one line. Their order decides which
       way the normal faces: exchanging two of them turns it round. */
    void (*vexel_plane_new_points)(vexel_plane *r_dest, const vexel_vector3 *p_v1, const vexel_vector3 *p_v2,
                                   const vexel_vector3 *p_v3);
    /* The normal is taken as an address and d as a value. Distances computed from the plane are
       true lengths only when the normal has length 1; vexel_plane_normalized corrects one that has
       not. */
    void (*vexel_plane_new_normal)(vexel_plane *r_dest, const vexel_vector3 *p_normal, const vexel_real p_d);
    vexel_string (*vexel_plane_as_string)(const vexel_plane *p_self);
    vexel_plane (*vexel_plane_normalized)(const vexel_plane *p_self);
    vexel_vector3 (*vexel_plane_center)(const vexel_plane *p_self);
    vexel_vector3 (*vexel_plane_get_any_point)(const vexel_plane *p_self);
    vexel_bool (*vexel_plane_is_point_over)(const vexel_plane *p_self, const vexel_vector3 *p_point);
    /* The result is signed, so the two sides of the plane can be told apart by it. Take the
       absolute value when only the distance matters. */
    vexel_real (*vexel_plane_distance_to)(const vexel_plane *p_self, const vexel_vector3 *p_point);
    /* Exact equality with a plane rarely survives rounding, hence the tolerance p_epsilon. Choose
       it to suit the scale of the coordinates. */
    vexel_bool (*vexel_plane_has_point)(const vexel_plane *p_self, const vexel_vector3 *p_point,
                                        const vexel_real p_epsilon);
    vexel_vector3 (*vexel_plane_project)(const vexel_plane *p_self, const vexel_vector3 *p_point);
    /* Three planes meet in one point unless some are parallel or share a direction. The function's
       answer says whether there is such a point, so read r_dest only after true. */
    vexel_bool (*vexel_plane_intersect_3)(const vexel_plane *p_self, vexel_vector3 *r_dest, const vexel_plane *p_b,
                                          const vexel_plane *p_c);
    /* The second point parameter is a direction and not an end point: from (0, 0, 5) along (0, 0,
       -1) the ray passes through the plane z = 0. Read r_dest only when the result is true. */
    vexel_bool (*vexel_plane_intersects_ray)(const vexel_plane *p_self, vexel_vector3 *r_dest,
                                             const vexel_vector3 *p_from, const vexel_vector3 *p_dir);
    /* Takes the two end points, so a plane that lies beyond p_end is not hit, although the ray
       function with the same direction would report it. As before, r_dest counts only after true. */
    vexel_bool (*vexel_plane_intersects_segment)(const vexel_plane *p_self, vexel_vector3 *r_dest,
                                                 const vexel_vector3 *p_begin, const vexel_vector3 *p_end);
    vexel_plane (*vexel_plane_operator_negate)(const vexel_plane *p_self);
    vexel_bool (*vexel_plane_operator_equal)(const vexel_plane *p_self, const vexel_plane *p_b);
    void (*vexel_plane_set_normal)(vexel_plane *p_self, const vexel_vector3 *p_normal);
    vexel_vector3 (*vexel_plane_get_normal)(const vexel_plane *p_self);
    vexel_real (*vexel_plane_get_d)(const vexel_plane *p_self);
    void (*vexel_plane_set_d)(vexel_plane *p_self, const vexel_real p_d);

    /* 413-429 Rect2 */
    void (*vexel_rect2_new_position_size)(vexel_rect2 *r_dest, const vexel_vector2 *p_position,
                                          const vexel_vector2 *p_size);
    /* Four scalars in the order x, y, width, height. The last two are sizes, so for the corners
       (10, 10) and (30, 40) pass 20 and 30. */
    void (*vexel_rect2_new)(vexel_rect2 *r_dest, const vexel_real p_x, const vexel_real p_y, const vexel_real p_width,
                            const vexel_real p_height);
    vexel_string (*vexel_rect2_as_string)(const vexel_rect2 *p_self);
    vexel_real (*vexel_rect2_get_area)(const vexel_rect2 *p_self);
    vexel_bool (*vexel_rect2_intersects)(const vexel_rect2 *p_self, const vexel_rect2 *p_b);
    /* Not symmetric, unlike the intersection test before it: the question is whether p_self
       contains p_b. A larger rectangle encloses a smaller one and not the reverse. */
    vexel_bool (*vexel_rect2_encloses)(const vexel_rect2 *p_self, const vexel_rect2 *p_b);
    vexel_bool (*vexel_rect2_has_no_area)(const vexel_rect2 *p_self);
    vexel_rect2 (*vexel_rect2_clip)(const vexel_rect2 *p_self, const vexel_rect2 *p_b);
    /* The smallest rectangle that covers both. Merging (0, 0, 10, 10) with (20, 0, 10, 10) gives
       (0, 0, 30, 10), which also covers the gap between them. */
    vexel_rect2 (*vexel_rect2_merge)(const vexel_rect2 *p_self, const vexel_rect2 *p_b);
    vexel_bool (*vexel_rect2_has_point)(const vexel_rect2 *p_self, const vexel_vector2 *p_point);
    vexel_rect2 (*vexel_rect2_grow)(const vexel_rect2 *p_self, const vexel_real p_by);
    vexel_rect2 (*vexel_rect2_expand)(const vexel_rect2 *p_self, const vexel_vector2 *p_to);
    vexel_bool (*vexel_rect2_operator_equal)(const vexel_rect2 *p_self, const vexel_rect2 *p_b);
    /* Returns a copy, so editing it leaves the rectangle as it was. Store the change with
       vexel_rect2_set_position. */
    vexel_vector2 (*vexel_rect2_get_position)(const vexel_rect2 *p_self);
    vexel_vector2 (*vexel_rect2_get_size)(const vexel_rect2 *p_self);
    void (*vexel_rect2_set_position)(vexel_rect2 *p_self, const vexel_vector2 *p_position);
    void (*vexel_rect2_set_size)(vexel_rect2 *p_self, const vexel_vector2 *p_size);

    /* 430-456 AABB */
    void (*vexel_aabb_new)(vexel_aabb *r_dest, const vexel_vector3 *p_position, const vexel_vector3 *p_size);
    vexel_vector3 (*vexel_aabb_get_position)(const vexel_aabb *p_self);
    /* Moves the box without touching its size, because the far corner is not stored but follows
       from position plus size. */
    void (*vexel_aabb_set_position)(vexel_aabb *p_self, const vexel_vector3 *p_position);
    vexel_vector3 (*vexel_aabb_get_size)(const vexel_aabb *p_self);
    void (*vexel_aabb_set_size)(vexel_aabb *p_self, const vexel_vector3 *p_size);
    vexel_string (*vexel_aabb_as_string)(const vexel_aabb *p_self);
    vexel_real (*vexel_aabb_get_area)(const vexel_aabb *p_self);
    vexel_bool (*vexel_aabb_has_no_area)(const vexel_aabb *p_self);
    vexel_bool (*vexel_aabb_has_no_surface)(const vexel_aabb *p_self);
    vexel_bool (*vexel_aabb_intersects)(const vexel_aabb *p_self, const vexel_aabb *p_b);
    vexel_bool (*vexel_aabb_encloses)(const vexel_aabb *p_self, const vexel_aabb *p_b);
    vexel_aabb (*vexel_aabb_merge)(const vexel_aabb *p_self, const vexel_aabb *p_b);
    /* The overlap of two boxes exists only when they meet. Test with vexel_aabb_intersects first
       if an empty result would be mistaken for a real box. */
    vexel_aabb (*vexel_aabb_intersection)(const vexel_aabb *p_self, const vexel_aabb *p_b);
    vexel_bool (*vexel_aabb_intersects_plane)(const vexel_aabb *p_self, const vexel_plane *p_plane);
    vexel_bool (*vexel_aabb_intersects_segment)(const vexel_aabb *p_self, const vexel_vector3 *p_from,
                                                const vexel_vector3 *p_to);
    vexel_bool (*vexel_aabb_has_point)(const vexel_aabb *p_self, const vexel_vector3 *p_point);
    vexel_vector3 (*vexel_aabb_get_support)(const vexel_aabb *p_self, const vexel_vector3 *p_dir);
    vexel_vector3 (*vexel_aabb_get_longest_axis)(const vexel_aabb *p_self);
    /* Gives the number of the axis, while the slot before it gives a direction vector and the slot
       after it a length. They answer one question in three forms. */
    vexel_int (*vexel_aabb_get_longest_axis_index)(const vexel_aabb *p_self);
    vexel_real (*vexel_aabb_get_longest_axis_size)(const vexel_aabb *p_self);
    vexel_vector3 (*vexel_aabb_get_shortest_axis)(const vexel_aabb *p_self);
    vexel_int (*vexel_aabb_get_shortest_axis_index)(const vexel_aabb *p_self);
    vexel_real (*vexel_aabb_get_shortest_axis_size)(const vexel_aabb *p_self);
    vexel_aabb (*vexel_aabb_expand)(const vexel_aabb *p_self, const vexel_vector3 *p_to);
    vexel_aabb (*vexel_aabb_grow)(const vexel_aabb *p_self, const vexel_real p_by);
    /* A box has eight corners, so p_idx runs from 0 to 7. Looping over all eight is the usual way
       to transform a box by hand. */
    vexel_vector3 (*vexel_aabb_get_endpoint)(const vexel_aabb *p_self, const vexel_int p_idx);
    vexel_bool (*vexel_aabb_operator_equal)(const vexel_aabb *p_self, const vexel_aabb *p_b);

    /* 457-461 RID */
    void (*vexel_rid_new)(vexel_rid *r_dest);
    /* The identifier arrives as a signed 32-bit integer. Compare two RIDs with the equality
       function and use this number for display or as a key. */
    vexel_int (*vexel_rid_get_id)(const vexel_rid *p_self);
    /* Takes an engine object and extracts the RID it stands for. The object must be one that has
       such an identifier, since the void handle gives the compiler nothing to check. */
    void (*vexel_rid_new_resource)(vexel_rid *r_dest, const vexel_object *p_from);
    vexel_bool (*vexel_rid_operator_equal)(const vexel_rid *p_self, const vexel_rid *p_b);
    vexel_bool (*vexel_rid_operator_less)(const vexel_rid *p_self, const vexel_rid *p_b);

    /* 462-484 Transform */
    void (*vexel_transform_new_axes_origin)(vexel_transform *r_dest, const vexel_vector3 *p_x_axis,
                                            const vexel_vector3 *p_y_axis, const vexel_vector3 *p_z_axis,
                                            const vexel_vector3 *p_origin);
    /* The same 48 bytes as the first constructor produces, given here as a ready basis and an
       origin. A basis and an origin from two different transforms may be combined this way. */
    void (*vexel_transform_new)(vexel_transform *r_dest, const vexel_basis *p_basis, const vexel_vector3 *p_origin);
    vexel_basis (*vexel_transform_get_basis)(const vexel_transform *p_self);
    /* Replaces the first 36 bytes and leaves the origin alone. vexel_transform_get_basis returns a
       copy, so an edited basis takes effect only through this call. */
    void (*vexel_transform_set_basis)(vexel_transform *p_self, const vexel_basis *p_basis);
    vexel_vector3 (*vexel_transform_get_origin)(const vexel_transform *p_self);
    void (*vexel_transform_set_origin)(vexel_transform *p_self, const vexel_vector3 *p_origin);
    vexel_string (*vexel_transform_as_string)(const vexel_transform *p_self);
    vexel_transform (*vexel_transform_inverse)(const vexel_transform *p_self);
    vexel_transform (*vexel_transform_affine_inverse)(const vexel_transform *p_self);
    vexel_transform (*vexel_transform_orthonormalized)(const vexel_transform *p_self);
    vexel_transform (*vexel_transform_rotated)(const vexel_transform *p_self, const vexel_vector3 *p_axis,
                                               const vexel_real p_phi);
    vexel_transform (*vexel_transform_scaled)(const vexel_transform *p_self, const vexel_vector3 *p_scale);
    vexel_transform (*vexel_transform_translated)(const vexel_transform *p_self, const vexel_vector3 *p_offset);
    /* The target and the up direction must not lie on one line as seen from the origin, because
       then no sideways direction can be derived from them. The same applies when the target equals
       the origin. */
    vexel_transform (*vexel_transform_looking_at)(const vexel_transform *p_self, const vexel_vector3 *p_target,
                                                  const vexel_vector3 *p_up);
    vexel_plane (*vexel_transform_xform_plane)(const vexel_transform *p_self, const vexel_plane *p_plane);
    vexel_plane (*vexel_transform_xform_inv_plane)(const vexel_transform *p_self, const vexel_plane *p_plane);
    /* Slot 478, between the plane functions and the operators. Use it to prepare a record before
       its basis or origin is set alone, since the part that is not set would otherwise stay
       uninitialised. */
    void (*vexel_transform_new_identity)(vexel_transform *r_dest);
    vexel_bool (*vexel_transform_operator_equal)(const vexel_transform *p_self, const vexel_transform *p_b);
    /* Composition depends on order: moving and then turning differs from turning and then moving.
       In a hierarchy the parent's transform is the one worked on and the child's the operand. */
    vexel_transform (*vexel_transform_operator_multiply)(const vexel_transform *p_self, const vexel_transform *p_b);
    /* Applies basis and origin, which is right for a position. For a direction the origin must not
       be added, so take the basis and use vexel_basis_xform. */
    vexel_vector3 (*vexel_transform_xform_vector3)(const vexel_transform *p_self, const vexel_vector3 *p_v);
    vexel_vector3 (*vexel_transform_xform_inv_vector3)(const vexel_transform *p_self, const vexel_vector3 *p_v);
    /* A turned box no longer lines up with the axes, so the box returned is one that encloses the
       turned corners and can be larger than the original. Transforming there and back therefore
       does not restore the first box. */
    vexel_aabb (*vexel_transform_xform_aabb)(const vexel_transform *p_self, const vexel_aabb *p_v);
    vexel_aabb (*vexel_transform_xform_inv_aabb)(const vexel_transform *p_self, const vexel_aabb *p_v);

    /* 485-506 Transform2D */
    void (*vexel_transform2d_new)(vexel_transform2d *r_dest, const vexel_real p_rot, const vexel_vector2 *p_pos);
    /* Gives the two axes directly, so scale and shear can be expressed, while the constructor
       before it takes only a rotation angle and a position. */
    void (*vexel_transform2d_new_axes_origin)(vexel_transform2d *r_dest, const vexel_vector2 *p_x_axis,
                                              const vexel_vector2 *p_y_axis, const vexel_vector2 *p_origin);
    vexel_string (*vexel_transform2d_as_string)(const vexel_transform2d *p_self);
    vexel_transform2d (*vexel_transform2d_inverse)(const vexel_transform2d *p_self);
    vexel_transform2d (*vexel_transform2d_affine_inverse)(const vexel_transform2d *p_self);
    /* The angle is in radians. The position is not part of it; read that with
       vexel_transform2d_get_origin. */
    vexel_real (*vexel_transform2d_get_rotation)(const vexel_transform2d *p_self);
    vexel_vector2 (*vexel_transform2d_get_origin)(const vexel_transform2d *p_self);
    vexel_vector2 (*vexel_transform2d_get_scale)(const vexel_transform2d *p_self);
    vexel_transform2d (*vexel_transform2d_orthonormalized)(const vexel_transform2d *p_self);
    vexel_transform2d (*vexel_transform2d_rotated)(const vexel_transform2d *p_self, const vexel_real p_phi);
    vexel_transform2d (*vexel_transform2d_scaled)(const vexel_transform2d *p_self, const vexel_vector2 *p_scale);
    vexel_transform2d (*vexel_transform2d_translated)(const vexel_transform2d *p_self, const vexel_vector2 *p_offset);
    /* Applies the axes and adds the origin: with plain axes and origin (10, 0), the point (1, 2)
       becomes (11, 2). This is the form for positions. */
    vexel_vector2 (*vexel_transform2d_xform_vector2)(const vexel_transform2d *p_self, const vexel_vector2 *p_v);
    vexel_vector2 (*vexel_transform2d_xform_inv_vector2)(const vexel_transform2d *p_self, const vexel_vector2 *p_v);
    /* Applies the axes alone, which is the form for directions and sizes: with plain axes and
       origin (10, 0), (1, 2) stays (1, 2). */
    vexel_vector2 (*vexel_transform2d_basis_xform_vector2)(const vexel_transform2d *p_self, const vexel_vector2 *p_v);
    vexel_vector2 (*vexel_transform2d_basis_xform_inv_vector2)(const vexel_transform2d *p_self,
                                                               const vexel_vector2 *p_v);
    vexel_transform2d (*vexel_transform2d_interpolate_with)(const vexel_transform2d *p_self,
                                                            const vexel_transform2d *p_m, const vexel_real p_c);
    vexel_bool (*vexel_transform2d_operator_equal)(const vexel_transform2d *p_self, const vexel_transform2d *p_b);
    vexel_transform2d (*vexel_transform2d_operator_multiply)(const vexel_transform2d *p_self,
                                                             const vexel_transform2d *p_b);
    void (*vexel_transform2d_new_identity)(vexel_transform2d *r_dest);
    /* The result is an upright rectangle again, so for a rotated transform it encloses the turned
       corners and can cover more area than the source did. */
    vexel_rect2 (*vexel_transform2d_xform_rect2)(const vexel_transform2d *p_self, const vexel_rect2 *p_v);
    vexel_rect2 (*vexel_transform2d_xform_inv_rect2)(const vexel_transform2d *p_self, const vexel_rect2 *p_v);

    /* 507-570 Variant */
    vexel_variant_type (*vexel_variant_get_type)(const vexel_variant *p_self);                                /* 507 */
    /* r_dest is treated as uninitialised memory, like in the other constructors. If it already
       holds a live variant, destroy that one first, otherwise whatever it held is leaked. */
    void (*vexel_variant_new_copy)(vexel_variant *r_dest, const vexel_variant *p_src);                        /* 508 */
    void (*vexel_variant_new_nil)(vexel_variant *r_dest);                                                     /* 509 */
    void (*vexel_variant_new_bool)(vexel_variant *r_dest, const vexel_bool p_b);                              /* 510 */
    /* vexel_variant_type has a single integer code, so a variant does not reveal whether it was
       made from a signed or an unsigned number. The reader has to know and choose
       vexel_variant_as_uint or vexel_variant_as_int accordingly. */
    void (*vexel_variant_new_uint)(vexel_variant *r_dest, const uint64_t p_i);                                /* 511 */
    void (*vexel_variant_new_int)(vexel_variant *r_dest, const int64_t p_i);                                  /* 512 */
    void (*vexel_variant_new_real)(vexel_variant *r_dest, const double p_r);                                  /* 513 */
    /* From here on the slot number is 510 plus the type code: String is 4 and sits at 514, Color
       is 14 and sits at 524, the color array is 26 and sits at 536. The rule does not hold for
       nil, bool and the integers, because the unsigned constructor takes an extra slot. */
    void (*vexel_variant_new_string)(vexel_variant *r_dest, const vexel_string *p_s);                         /* 514 */
    void (*vexel_variant_new_vector2)(vexel_variant *r_dest, const vexel_vector2 *p_v2);                      /* 515 */
    void (*vexel_variant_new_rect2)(vexel_variant *r_dest, const vexel_rect2 *p_rect2);                       /* 516 */
    void (*vexel_variant_new_vector3)(vexel_variant *r_dest, const vexel_vector3 *p_v3);                      /* 517 */
    void (*vexel_variant_new_transform2d)(vexel_variant *r_dest, const vexel_transform2d *p_t2d);             /* 518 */
    void (*vexel_variant_new_plane)(vexel_variant *r_dest, const vexel_plane *p_plane);                       /* 519 */
    void (*vexel_variant_new_quat)(vexel_variant *r_dest, const vexel_quat *p_quat);                          /* 520 */
    void (*vexel_variant_new_aabb)(vexel_variant *r_dest, const vexel_aabb *p_aabb);                          /* 521 */
    void (*vexel_variant_new_basis)(vexel_variant *r_dest, const vexel_basis *p_basis);                       /* 522 */
    /* The source has 48 bytes, three times the payload of a variant, so the value ends up in
       memory that the engine manages. Both the variant and the variable it came from may then be
       used independently, and the variant must be destroyed. */
    void (*vexel_variant_new_transform)(vexel_variant *r_dest, const vexel_transform *p_trans);               /* 523 */
    void (*vexel_variant_new_color)(vexel_variant *r_dest, const vexel_color *p_color);                       /* 524 */
    void (*vexel_variant_new_node_path)(vexel_variant *r_dest, const vexel_node_path *p_np);                  /* 525 */
    void (*vexel_variant_new_rid)(vexel_variant *r_dest, const vexel_rid *p_rid);                             /* 526 */
    /* Takes the object's handle and not a copy of the object. For objects that are deleted
       explicitly, the variant can outlive them, so check a handle with vexel_is_instance_valid
       from 1.1 when that is possible. */
    void (*vexel_variant_new_object)(vexel_variant *r_dest, const vexel_object *p_obj);                       /* 527 */
    void (*vexel_variant_new_dictionary)(vexel_variant *r_dest, const vexel_dictionary *p_dict);              /* 528 */
    void (*vexel_variant_new_array)(vexel_variant *r_dest, const vexel_array *p_arr);                         /* 529 */
    void (*vexel_variant_new_pool_byte_array)(vexel_variant *r_dest, const vexel_pool_byte_array *p_pba);     /* 530 */
    void (*vexel_variant_new_pool_int_array)(vexel_variant *r_dest, const vexel_pool_int_array *p_pia);       /* 531 */
    void (*vexel_variant_new_pool_real_array)(vexel_variant *r_dest, const vexel_pool_real_array *p_pra);     /* 532 */
    void (*vexel_variant_new_pool_string_array)(vexel_variant *r_dest, const vexel_pool_string_array *p_psa); /* 533 */
    void (*vexel_variant_new_pool_vector2_array)(vexel_variant *r_dest,
                                                 const vexel_pool_vector2_array *p_pv2a); /* 534 */
    void (*vexel_variant_new_pool_vector3_array)(vexel_variant *r_dest,
                                                 const vexel_pool_vector3_array *p_pv3a);                   /* 535 */
    /* The last constructor, slot 536. The caller's pooled array remains the caller's to destroy
       after the variant has been made. */
    void (*vexel_variant_new_pool_color_array)(vexel_variant *r_dest, const vexel_pool_color_array *p_pca); /* 536 */
    /* The reading functions start here. Their slots follow 537 plus the type code from String on:
       String 4 at 541, Color 14 at 551, the color array 26 at 563. */
    vexel_bool (*vexel_variant_as_bool)(const vexel_variant *p_self);                                       /* 537 */
    uint64_t (*vexel_variant_as_uint)(const vexel_variant *p_self);                                         /* 538 */
    /* Returns the full 64 bits. Assigning the result to a vexel_int keeps only the low 32, so
       4294967297 would turn into 1. */
    int64_t (*vexel_variant_as_int)(const vexel_variant *p_self);                                           /* 539 */
    double (*vexel_variant_as_real)(const vexel_variant *p_self);                                           /* 540 */
    /* Yields a String that is separate from the variant. Both need a release, each with the
       function of its own family. */
    vexel_string (*vexel_variant_as_string)(const vexel_variant *p_self);                                   /* 541 */
    vexel_vector2 (*vexel_variant_as_vector2)(const vexel_variant *p_self);                                 /* 542 */
    vexel_rect2 (*vexel_variant_as_rect2)(const vexel_variant *p_self);                                     /* 543 */
    vexel_vector3 (*vexel_variant_as_vector3)(const vexel_variant *p_self);                                 /* 544 */
    vexel_transform2d (*vexel_variant_as_transform2d)(const vexel_variant *p_self);                         /* 545 */
    vexel_plane (*vexel_variant_as_plane)(const vexel_variant *p_self);                                     /* 546 */
    vexel_quat (*vexel_variant_as_quat)(const vexel_variant *p_self);                                       /* 547 */
    vexel_aabb (*vexel_variant_as_aabb)(const vexel_variant *p_self);                                       /* 548 */
    vexel_basis (*vexel_variant_as_basis)(const vexel_variant *p_self);                                     /* 549 */
    vexel_transform (*vexel_variant_as_transform)(const vexel_variant *p_self);                             /* 550 */
    vexel_color (*vexel_variant_as_color)(const vexel_variant *p_self);                                     /* 551 */
    vexel_node_path (*vexel_variant_as_node_path)(const vexel_variant *p_self);                             /* 552 */
    vexel_rid (*vexel_variant_as_rid)(const vexel_variant *p_self);                                         /* 553 */
    /* Returns a bare handle, not a record, so there is nothing to destroy here. Test it for null
       before using it as an instance in a method call. */
    vexel_object *(*vexel_variant_as_object)(const vexel_variant *p_self);                                  /* 554 */
    vexel_dictionary (*vexel_variant_as_dictionary)(const vexel_variant *p_self);                           /* 555 */
    /* The Array record returned is the caller's and is released with vexel_array_destroy.
       Destroying the variant does not take care of it. */
    vexel_array (*vexel_variant_as_array)(const vexel_variant *p_self);                                     /* 556 */
    vexel_pool_byte_array (*vexel_variant_as_pool_byte_array)(const vexel_variant *p_self);                 /* 557 */
    vexel_pool_int_array (*vexel_variant_as_pool_int_array)(const vexel_variant *p_self);                   /* 558 */
    vexel_pool_real_array (*vexel_variant_as_pool_real_array)(const vexel_variant *p_self);                 /* 559 */
    vexel_pool_string_array (*vexel_variant_as_pool_string_array)(const vexel_variant *p_self);             /* 560 */
    vexel_pool_vector2_array (*vexel_variant_as_pool_vector2_array)(const vexel_variant *p_self);           /* 561 */
    vexel_pool_vector3_array (*vexel_variant_as_pool_vector3_array)(const vexel_variant *p_self);           /* 562 */
    /* Hands out a pooled array record to release with the color family's destroy function.
       Releasing it with that of another pooled family is an error the compiler reports, since the
       record types differ. */
    vexel_pool_color_array (*vexel_variant_as_pool_color_array)(const vexel_variant *p_self);               /* 563 */
    /* 564: the method's result; the call error is copied to p_error when it is not null. */
    vexel_variant (*vexel_variant_call)(vexel_variant *p_self, const vexel_string *p_method,
                                        const vexel_variant **p_args, const vexel_int p_argcount,
                                        vexel_variant_call_error *r_error);
    /* Lets a caller find out beforehand whether vexel_variant_call would fail with the kind for an
       unknown method. It does not look at the number or the types of the arguments. */
    vexel_bool (*vexel_variant_has_method)(const vexel_variant *p_self, const vexel_string *p_method);     /* 565 */
    vexel_bool (*vexel_variant_operator_equal)(const vexel_variant *p_self, const vexel_variant *p_other); /* 566 */
    vexel_bool (*vexel_variant_operator_less)(const vexel_variant *p_self, const vexel_variant *p_other);  /* 567 */
    vexel_bool (*vexel_variant_hash_compare)(const vexel_variant *p_self, const vexel_variant *p_other);   /* 568 */
    vexel_bool (*vexel_variant_booleanize)(const vexel_variant *p_self);                                   /* 569 */
    /* Ends the life of the record's contents. The 24 bytes can then be reused only as the
       destination of a constructor, and a second destroy without a new construction is not
       allowed. */
    void (*vexel_variant_destroy)(vexel_variant *p_self);                                                  /* 570 */

    /* 571-573 CharString */
    vexel_int (*vexel_char_string_length)(const vexel_char_string *p_cs);
    /* The characters belong to the vexel_char_string, so copy them if they are needed after
       vexel_char_string_destroy. Taking the address from a temporary result and dropping the
       record leaves no way to release it. */
    const char *(*vexel_char_string_get_data)(const vexel_char_string *p_cs);
    void (*vexel_char_string_destroy)(vexel_char_string *p_cs);

    /* 574-721 String */
    void (*vexel_string_new)(vexel_string *r_dest);
    void (*vexel_string_new_copy)(vexel_string *r_dest, const vexel_string *p_src);
    /* The pointer and the count travel together, so the buffer need not end with a zero. The count
       is in characters of four bytes and not in bytes. */
    void (*vexel_string_new_with_wide_string)(vexel_string *r_dest, const vexel_char_type *p_contents,
                                              const vexel_int p_size);
    /* Points at a character inside the String and allows changing it in place. Keep p_idx below
       the length, and fetch the address again after anything that changes the String. */
    vexel_char_type *(*vexel_string_operator_index)(vexel_string *p_self, const vexel_int p_idx);
    vexel_char_type (*vexel_string_operator_index_const)(const vexel_string *p_self, const vexel_int p_idx);
    /* Borrowed from the String: valid while the String exists unchanged, and not to be freed. Each
       character is a vexel_char_type. */
    const vexel_char_type *(*vexel_string_wide_str)(const vexel_string *p_self);
    vexel_bool (*vexel_string_operator_equal)(const vexel_string *p_self, const vexel_string *p_b);
    vexel_bool (*vexel_string_operator_less)(const vexel_string *p_self, const vexel_string *p_b);
    vexel_string (*vexel_string_operator_add)(const vexel_string *p_self, const vexel_string *p_b);
    vexel_int (*vexel_string_length)(const vexel_string *p_self);
    /* A three-way comparison: negative, zero or positive. Test the sign and not for equality with
       1, and store the result in a signed type, since plain char is unsigned on some platforms and
       would lose the negative case. */
    signed char (*vexel_string_casecmp_to)(const vexel_string *p_self, const vexel_string *p_str);
    signed char (*vexel_string_nocasecmp_to)(const vexel_string *p_self, const vexel_string *p_str);
    signed char (*vexel_string_naturalnocasecmp_to)(const vexel_string *p_self, const vexel_string *p_str);
    vexel_bool (*vexel_string_begins_with)(const vexel_string *p_self, const vexel_string *p_string);
    vexel_bool (*vexel_string_begins_with_char_array)(const vexel_string *p_self, const char *p_char_array);
    vexel_array (*vexel_string_bigrams)(const vexel_string *p_self);
    /* Has no p_self, because it makes a String from a single character. Several others in this
       family are likewise free of a source String, among them the number and buffer conversions. */
    vexel_string (*vexel_string_chr)(const vexel_char_type p_character);
    vexel_bool (*vexel_string_ends_with)(const vexel_string *p_self, const vexel_string *p_string);
    /* p_what is passed by value, unlike p_self: the eight bytes of the record are copied into the
       call. Such a copy takes no count of its own. A binding has to declare this parameter as an
       eight-byte structure and not as a pointer, or the engine would read an address as a String. */
    vexel_int (*vexel_string_find)(const vexel_string *p_self, const vexel_string p_what);
    vexel_int (*vexel_string_find_from)(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from);
    vexel_int (*vexel_string_findmk)(const vexel_string *p_self, const vexel_array *p_keys);
    vexel_int (*vexel_string_findmk_from)(const vexel_string *p_self, const vexel_array *p_keys,
                                          const vexel_int p_from);
    vexel_int (*vexel_string_findmk_from_in_place)(const vexel_string *p_self, const vexel_array *p_keys,
                                                   const vexel_int p_from, vexel_int *r_r_key);
    vexel_int (*vexel_string_findn)(const vexel_string *p_self, const vexel_string p_what);
    vexel_int (*vexel_string_findn_from)(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from);
    vexel_int (*vexel_string_find_last)(const vexel_string *p_self, const vexel_string p_what);
    /* The values come in one variant, which can hold an Array or a Dictionary, whereas
       vexel_string_sprintf takes an Array record directly. The String itself is the template and
       stays as it is. */
    vexel_string (*vexel_string_format)(const vexel_string *p_self, const vexel_variant *p_values);
    vexel_string (*vexel_string_format_with_custom_placeholder)(const vexel_string *p_self,
                                                                const vexel_variant *p_values,
                                                                const char *p_placeholder);
    /* Works on raw bytes with an explicit count, so zeros inside the buffer are no obstacle. Two
       hexadecimal digits per byte make a result of twice p_len: 16 bytes give 32 characters. */
    vexel_string (*vexel_string_hex_encode_buffer)(const uint8_t *p_buffer, const vexel_int p_len);
    vexel_int (*vexel_string_hex_to_int)(const vexel_string *p_self);
    vexel_int (*vexel_string_hex_to_int_with_prefix)(const vexel_string *p_self);
    vexel_string (*vexel_string_insert)(const vexel_string *p_self, const vexel_int p_at_pos,
                                        const vexel_string p_string);
    vexel_bool (*vexel_string_is_numeric)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_subsequence_of)(const vexel_string *p_self, const vexel_string *p_string);
    vexel_bool (*vexel_string_is_subsequence_ofi)(const vexel_string *p_self, const vexel_string *p_string);
    vexel_string (*vexel_string_lpad)(const vexel_string *p_self, const vexel_int p_min_length);
    vexel_string (*vexel_string_lpad_with_custom_character)(const vexel_string *p_self, const vexel_int p_min_length,
                                                            const vexel_string *p_character);
    vexel_bool (*vexel_string_match)(const vexel_string *p_self, const vexel_string *p_wildcard);
    vexel_bool (*vexel_string_matchn)(const vexel_string *p_self, const vexel_string *p_wildcard);
    /* No length parameter is needed because an MD5 digest has a fixed size of 16 bytes, and the
       buffer must hold that many. It turns an existing digest into text; to compute a digest from
       a String use vexel_string_md5_text. */
    vexel_string (*vexel_string_md5)(const uint8_t *p_md5);
    vexel_string (*vexel_string_num)(const double p_num);
    /* p_base is the radix: 255 in base 16 has the digits ff and in base 10 the digits 255. The
       variant after it lets the caller choose the case of the letters. */
    vexel_string (*vexel_string_num_int64)(const int64_t p_num, const vexel_int p_base);
    vexel_string (*vexel_string_num_int64_capitalized)(const int64_t p_num, const vexel_int p_base,
                                                       const vexel_bool p_capitalize_hex);
    vexel_string (*vexel_string_num_real)(const double p_num);
    vexel_string (*vexel_string_num_scientific)(const double p_num);
    vexel_string (*vexel_string_num_with_decimals)(const double p_num, const vexel_int p_decimals);
    vexel_string (*vexel_string_pad_decimals)(const vexel_string *p_self, const vexel_int p_digits);
    vexel_string (*vexel_string_pad_zeros)(const vexel_string *p_self, const vexel_int p_digits);
    /* Replaces the first occurrence only, whereas vexel_string_replace handles them throughout.
       Both key and replacement are passed by value, and the changed text is returned as a new
       String. */
    vexel_string (*vexel_string_replace_first)(const vexel_string *p_self, const vexel_string p_key,
                                               const vexel_string p_with);
    vexel_string (*vexel_string_replace)(const vexel_string *p_self, const vexel_string p_key,
                                         const vexel_string p_with);
    vexel_string (*vexel_string_replacen)(const vexel_string *p_self, const vexel_string p_key,
                                          const vexel_string p_with);
    vexel_int (*vexel_string_rfind)(const vexel_string *p_self, const vexel_string p_what);
    vexel_int (*vexel_string_rfindn)(const vexel_string *p_self, const vexel_string p_what);
    vexel_int (*vexel_string_rfind_from)(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from);
    vexel_int (*vexel_string_rfindn_from)(const vexel_string *p_self, const vexel_string p_what,
                                          const vexel_int p_from);
    vexel_string (*vexel_string_rpad)(const vexel_string *p_self, const vexel_int p_min_length);
    vexel_string (*vexel_string_rpad_with_custom_character)(const vexel_string *p_self, const vexel_int p_min_length,
                                                            const vexel_string *p_character);
    vexel_real (*vexel_string_similarity)(const vexel_string *p_self, const vexel_string *p_string);
    /* r_error reports whether the values suited the template, so look at it before using the text.
       The String returned has to be released in either case. */
    vexel_string (*vexel_string_sprintf)(const vexel_string *p_self, const vexel_array *p_values, vexel_bool *r_error);
    vexel_string (*vexel_string_substr)(const vexel_string *p_self, const vexel_int p_from, const vexel_int p_chars);
    double (*vexel_string_to_double)(const vexel_string *p_self);
    vexel_real (*vexel_string_to_float)(const vexel_string *p_self);
    /* Returns 32 bits. Numbers that may be larger, such as file sizes or identifiers, belong in
       vexel_string_to_int64. */
    vexel_int (*vexel_string_to_int)(const vexel_string *p_self);
    vexel_string (*vexel_string_camelcase_to_underscore)(const vexel_string *p_self);
    vexel_string (*vexel_string_camelcase_to_underscore_lowercased)(const vexel_string *p_self);
    vexel_string (*vexel_string_capitalize)(const vexel_string *p_self);
    /* Despite the p_self parameter the text to convert is the C string p_what. A caller that has a
       String wants vexel_string_to_double instead. */
    double (*vexel_string_char_to_double)(const vexel_string *p_self, const char *p_what);
    vexel_int (*vexel_string_char_to_int)(const vexel_string *p_self, const char *p_what);
    int64_t (*vexel_string_wide_to_int)(const vexel_string *p_self, const vexel_char_type *p_str);
    vexel_int (*vexel_string_char_to_int_with_len)(const vexel_string *p_self, const char *p_what,
                                                   const vexel_int p_len);
    int64_t (*vexel_string_wide_to_int64_with_len)(const vexel_string *p_self, const vexel_char_type *p_str,
                                                   const vexel_int p_len);
    int64_t (*vexel_string_hex_to_int64)(const vexel_string *p_self);
    int64_t (*vexel_string_hex_to_int64_with_prefix)(const vexel_string *p_self);
    int64_t (*vexel_string_to_int64)(const vexel_string *p_self);
    /* Besides the number, it can report through r_r_end where parsing stopped. That allows reading
       several numbers in a row from one buffer, continuing each time at the reported place. */
    double (*vexel_string_wide_to_double)(const vexel_string *p_self, const vexel_char_type *p_str,
                                          const vexel_char_type **r_r_end);
    vexel_int (*vexel_string_get_slice_count)(const vexel_string *p_self, const vexel_string p_splitter);
    /* p_slice counts from 0, so for a,b,c with a comma as the splitter there are three slices, 0
       to 2. Get the limit from vexel_string_get_slice_count. */
    vexel_string (*vexel_string_get_slice)(const vexel_string *p_self, const vexel_string p_splitter,
                                           const vexel_int p_slice);
    vexel_string (*vexel_string_get_slicec)(const vexel_string *p_self, const vexel_char_type p_splitter,
                                            const vexel_int p_slice);
    /* Returns a general Array whose elements are variants, so each part is read with
       vexel_array_get and vexel_variant_as_string, and both results are released.
       vexel_string_rsplit in 1.1 returns a pooled string array instead. */
    vexel_array (*vexel_string_split)(const vexel_string *p_self, const vexel_string *p_divisor);
    /* The two forms differ in what happens to empty parts: a,,b split at the comma has an empty
       middle part, and this form keeps it. Choose it when the position of a part carries meaning,
       as in a table row. */
    vexel_array (*vexel_string_split_allow_empty)(const vexel_string *p_self, const vexel_string *p_divisor);
    vexel_array (*vexel_string_split_floats)(const vexel_string *p_self, const vexel_string *p_divisor);
    vexel_array (*vexel_string_split_floats_allow_empty)(const vexel_string *p_self, const vexel_string *p_divisor);
    vexel_array (*vexel_string_split_floats_mk)(const vexel_string *p_self, const vexel_array *p_splitters);
    vexel_array (*vexel_string_split_floats_mk_allow_empty)(const vexel_string *p_self, const vexel_array *p_splitters);
    vexel_array (*vexel_string_split_ints)(const vexel_string *p_self, const vexel_string *p_divisor);
    vexel_array (*vexel_string_split_ints_allow_empty)(const vexel_string *p_self, const vexel_string *p_divisor);
    vexel_array (*vexel_string_split_ints_mk)(const vexel_string *p_self, const vexel_array *p_splitters);
    vexel_array (*vexel_string_split_ints_mk_allow_empty)(const vexel_string *p_self, const vexel_array *p_splitters);
    vexel_array (*vexel_string_split_spaces)(const vexel_string *p_self);
    vexel_char_type (*vexel_string_char_lowercase)(const vexel_char_type p_char);
    vexel_char_type (*vexel_string_char_uppercase)(const vexel_char_type p_char);
    vexel_string (*vexel_string_to_lower)(const vexel_string *p_self);
    vexel_string (*vexel_string_to_upper)(const vexel_string *p_self);
    vexel_string (*vexel_string_get_basename)(const vexel_string *p_self);
    vexel_string (*vexel_string_get_extension)(const vexel_string *p_self);
    vexel_string (*vexel_string_left)(const vexel_string *p_self, const vexel_int p_pos);
    vexel_char_type (*vexel_string_ord_at)(const vexel_string *p_self, const vexel_int p_at);
    vexel_string (*vexel_string_plus_file)(const vexel_string *p_self, const vexel_string *p_file);
    vexel_string (*vexel_string_right)(const vexel_string *p_self, const vexel_int p_at_pos);
    vexel_string (*vexel_string_strip_edges)(const vexel_string *p_self, const vexel_bool p_left,
                                             const vexel_bool p_right);
    vexel_string (*vexel_string_strip_escapes)(const vexel_string *p_self);
    void (*vexel_string_erase)(vexel_string *p_self, const vexel_int p_position, const vexel_int p_chars);
    /* ASCII covers the codes 0 to 127, so text beyond that range does not survive this conversion.
       For anything that must be read back, take vexel_string_utf8. */
    vexel_char_string (*vexel_string_ascii)(const vexel_string *p_self);
    vexel_char_string (*vexel_string_ascii_extended)(const vexel_string *p_self);
    /* To pass text to a C function, keep three things in order: store this result in a variable,
       take its characters with vexel_char_string_get_data, and destroy it after the function has
       returned. */
    vexel_char_string (*vexel_string_utf8)(const vexel_string *p_self);
    /* Writes into an existing String, so p_self must have been constructed before, for example
       with vexel_string_new. vexel_string_chars_to_utf8 takes the same text and returns a fresh
       String instead. */
    vexel_bool (*vexel_string_parse_utf8)(vexel_string *p_self, const char *p_utf8);
    vexel_bool (*vexel_string_parse_utf8_with_len)(vexel_string *p_self, const char *p_utf8, const vexel_int p_len);
    /* The direction is from UTF-8 bytes to a String, whatever the name suggests: the parameter is
       a C string and the result a vexel_string. It is the shortest way to make a String from a
       literal, and the result has to be destroyed. */
    vexel_string (*vexel_string_chars_to_utf8)(const char *p_utf8);
    /* Takes the number of bytes, so the text need not end with a zero. Count bytes and not
       characters: a character outside ASCII takes two to four of them. */
    vexel_string (*vexel_string_chars_to_utf8_with_len)(const char *p_utf8, const vexel_int p_len);
    /* Equal Strings give equal hashes, while different Strings may share one. Use it to narrow a
       search and confirm a hit with vexel_string_operator_equal. */
    uint32_t (*vexel_string_hash)(const vexel_string *p_self);
    uint64_t (*vexel_string_hash64)(const vexel_string *p_self);
    uint32_t (*vexel_string_hash_chars)(const char *p_str);
    uint32_t (*vexel_string_hash_chars_with_len)(const char *p_str, const vexel_int p_len);
    uint32_t (*vexel_string_hash_wide_chars)(const vexel_char_type *p_str);
    uint32_t (*vexel_string_hash_wide_chars_with_len)(const vexel_char_type *p_str, const vexel_int p_len);
    /* The digest has 16 bytes here, and the text form after it writes them as 32 hexadecimal
       digits. The array record is the caller's to destroy. */
    vexel_pool_byte_array (*vexel_string_md5_buffer)(const vexel_string *p_self);
    vexel_string (*vexel_string_md5_text)(const vexel_string *p_self);
    /* A SHA-256 digest is 32 bytes, so its text form has 64 digits. Comparing a binary digest with
       a textual one fails because of this difference in length alone. */
    vexel_pool_byte_array (*vexel_string_sha256_buffer)(const vexel_string *p_self);
    vexel_string (*vexel_string_sha256_text)(const vexel_string *p_self);
    vexel_bool (*vexel_string_empty)(const vexel_string *p_self);
    vexel_string (*vexel_string_get_base_dir)(const vexel_string *p_self);
    vexel_string (*vexel_string_get_file)(const vexel_string *p_self);
    vexel_string (*vexel_string_humanize_size)(const uint64_t p_size);
    vexel_bool (*vexel_string_is_abs_path)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_rel_path)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_resource_file)(const vexel_string *p_self);
    vexel_string (*vexel_string_path_to)(const vexel_string *p_self, const vexel_string *p_path);
    vexel_string (*vexel_string_path_to_file)(const vexel_string *p_self, const vexel_string *p_path);
    vexel_string (*vexel_string_simplify_path)(const vexel_string *p_self);
    vexel_string (*vexel_string_c_escape)(const vexel_string *p_self);
    vexel_string (*vexel_string_c_escape_multiline)(const vexel_string *p_self);
    vexel_string (*vexel_string_c_unescape)(const vexel_string *p_self);
    vexel_string (*vexel_string_http_escape)(const vexel_string *p_self);
    vexel_string (*vexel_string_http_unescape)(const vexel_string *p_self);
    vexel_string (*vexel_string_json_escape)(const vexel_string *p_self);
    vexel_string (*vexel_string_word_wrap)(const vexel_string *p_self, const vexel_int p_chars_per_line);
    vexel_string (*vexel_string_xml_escape)(const vexel_string *p_self);
    vexel_string (*vexel_string_xml_escape_with_quotes)(const vexel_string *p_self);
    vexel_string (*vexel_string_xml_unescape)(const vexel_string *p_self);
    vexel_string (*vexel_string_percent_decode)(const vexel_string *p_self);
    vexel_string (*vexel_string_percent_encode)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_valid_float)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_valid_hex_number)(const vexel_string *p_self, const vexel_bool p_with_prefix);
    vexel_bool (*vexel_string_is_valid_html_color)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_valid_identifier)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_valid_integer)(const vexel_string *p_self);
    vexel_bool (*vexel_string_is_valid_ip_address)(const vexel_string *p_self);
    /* Slot 721, offset 40 + 8 * 721 = 5808. It is the counterpart of every String a constructor or
       another function of the table returned, including those from families that otherwise need no
       release, such as the as_string functions for math records. */
    void (*vexel_string_destroy)(vexel_string *p_self);

    /* 722-729 StringName */
    void (*vexel_string_name_new)(vexel_string_name *r_dest, const vexel_string *p_name);
    /* Spares the detour through a String when the name is a literal in the library. The result
       still has to be released with vexel_string_name_destroy. */
    void (*vexel_string_name_new_data)(vexel_string_name *r_dest, const char *p_name);
    vexel_string (*vexel_string_name_get_name)(const vexel_string_name *p_self);
    uint32_t (*vexel_string_name_get_hash)(const vexel_string_name *p_self);
    /* Two equal names share one address, so comparing addresses is enough to compare names. The
       address is an identity and not a text to read, and it should not be used after the name has
       been released. */
    const void *(*vexel_string_name_get_data_unique_pointer)(const vexel_string_name *p_self);
    vexel_bool (*vexel_string_name_operator_equal)(const vexel_string_name *p_self, const vexel_string_name *p_other);
    vexel_bool (*vexel_string_name_operator_less)(const vexel_string_name *p_self, const vexel_string_name *p_other);
    /* Frequently used names are best made once at initialisation and released at termination,
       rather than constructed and destroyed around every use. */
    void (*vexel_string_name_destroy)(vexel_string_name *p_self);

    /* 730-743 global functions. */
    /* Deletes the object as the engine deletes objects (predelete notification, destructor, memory
     * back to the allocator). A Reference that holders still count is refused with a report. */
    void (*vexel_object_destroy)(vexel_object *p_o);
    /* The singleton of that name, or null after a report. */
    vexel_object *(*vexel_global_get_singleton)(const char *p_name);
    /* The class's bound method of that name, or its nearest ancestor's; null when none. */
    vexel_method_bind *(*vexel_method_bind_get_method)(const char *p_classname, const char *p_methodname);
    /* Raw call: each argument address points at a value of the parameter's engine type. No checks. */
    void (*vexel_method_bind_ptrcall)(vexel_method_bind *p_method_bind, vexel_object *p_instance, const void **p_args,
                                      void *p_ret);
    /* The checked counterpart of the raw call: arguments are variants, their number is stated, and
       a mismatch is reported in r_error. A raw call with a wrong argument type would have its
       bytes misread instead. Release the variant returned, even for a method without a result. */
    vexel_variant (*vexel_method_bind_call)(vexel_method_bind *p_method_bind, vexel_object *p_instance,
                                            const vexel_variant **p_args, const vexel_int p_arg_count,
                                            vexel_variant_call_error *r_error);
    /* Null for a class that is not registered or cannot be instanced. */
    vexel_class_constructor (*vexel_get_class_constructor)(const char *p_classname);
    /* Name (String) -> value (int) for every global constant, in the engine's order. */
    vexel_dictionary (*vexel_get_global_constants)(void);
    /* Adds or replaces a native call type. */
    void (*vexel_register_native_call_type)(const char *p_call_type, vexel_native_call_cb p_callback);
    /* The size is a signed 32-bit number, so a single block cannot exceed 2147483647 bytes. Memory
       from here goes back through vexel_free and not through the C library's free, which knows
       nothing of this allocator. */
    void *(*vexel_alloc)(const vexel_int p_bytes);
    /* The block may move, so replace the old address with the one returned. Keep the old address
       until the result has been tested for null, or a failure would lose the block. */
    void *(*vexel_realloc)(void *p_ptr, const vexel_int p_bytes); /* a null block allocates */
    /* Accepts blocks from vexel_alloc and vexel_realloc. Records and access objects are not such
       blocks; they are released by the destroy functions of their families. */
    void (*vexel_free)(void *p_ptr);
    /* Description, function, file and line are what the C macros __func__, __FILE__ and __LINE__
       supply, so a library can wrap this in a macro that fills in the place of the call. The texts
       are plain C strings. */
    void (*vexel_print_error)(const char *p_description, const char *p_function, const char *p_file, vexel_int p_line);
    /* Same parameters as the error printer, for conditions from which the library recovers by
       itself. Having equal signatures, the two can share one wrapper. */
    void (*vexel_print_warning)(const char *p_description, const char *p_function, const char *p_file,
                                vexel_int p_line);
    /* Takes an engine String and not a C string, unlike the two before it. Build one with
       vexel_string_chars_to_utf8, print it and destroy it. It is the last slot, 743, at offset
       5984. */
    void (*vexel_print)(const vexel_string *p_message); /* one line through the engine's print */
} vexel_core_api;

/* Functions added after 1.0 live in a record of their own and not at the end of vexel_core_api, so
   the size of the first record stays what older libraries were built against. A further addition
   likewise needs a new record at the end of the chain. */
typedef struct vexel_core_1_1_api {
    /* Without the extension count and list that 1.0 carries, the functions start at offset 24
       here. A slot calculation that carries over the 40 from the first record would be two slots
       too far. */
    VEXEL_API_HEADER; /* type 0, version 1.1, next: core 1.2 */
    /* 0-6 Color */
    vexel_int (*vexel_color_to_abgr32)(const vexel_color *p_self);
    /* The 64-bit forms have room for 16 bits per channel where the 32-bit forms have 8, so they
       keep finer steps of a real channel. The result is signed, so convert it to uint64_t before
       shifting. */
    int64_t (*vexel_color_to_abgr64)(const vexel_color *p_self);
    int64_t (*vexel_color_to_argb64)(const vexel_color *p_self);
    int64_t (*vexel_color_to_rgba64)(const vexel_color *p_self);
    vexel_color (*vexel_color_darkened)(const vexel_color *p_self, const vexel_real p_amount);
    /* Returns a new color and takes a color first as the other Color functions do, although hue,
       saturation, value and alpha come as separate parameters. The color at p_self is const and
       stays unchanged. */
    vexel_color (*vexel_color_from_hsv)(const vexel_color *p_self, const vexel_real p_h, const vexel_real p_s,
                                        const vexel_real p_v, const vexel_real p_a);
    vexel_color (*vexel_color_lightened)(const vexel_color *p_self, const vexel_real p_amount);

    /* 7-10 Array */
    vexel_array (*vexel_array_duplicate)(const vexel_array *p_self, const vexel_bool p_deep);
    /* The result is a variant to release. Elements of different types may not be comparable with
       one another, so use it on arrays with one kind of value. */
    vexel_variant (*vexel_array_max)(const vexel_array *p_self);
    vexel_variant (*vexel_array_min)(const vexel_array *p_self);
    /* Reorders the array in place, so a search that depends on sorted order must not follow
       without sorting again. */
    void (*vexel_array_shuffle)(vexel_array *p_self);

    /* 11 Basis */
    vexel_basis (*vexel_basis_slerp)(const vexel_basis *p_self, const vexel_basis *p_b, const vexel_real p_t);

    /* 12-13 Dictionary */
    vexel_variant (*vexel_dictionary_get_with_default)(const vexel_dictionary *p_self, const vexel_variant *p_key,
                                                       const vexel_variant *p_default);
    /* The version of erase that says whether the key was there. It exists beside the 1.0 function
       because a filled slot cannot change its signature. */
    vexel_bool (*vexel_dictionary_erase_with_return)(vexel_dictionary *p_self, const vexel_variant *p_key);

    /* 14 NodePath */
    vexel_node_path (*vexel_node_path_get_as_property_path)(const vexel_node_path *p_self);

    /* 15 Quat */
    void (*vexel_quat_set_axis_angle)(vexel_quat *p_self, const vexel_vector3 *p_axis, const vexel_real p_angle);

    /* 16-18 Rect2 */
    vexel_rect2 (*vexel_rect2_grow_individual)(const vexel_rect2 *p_self, const vexel_real p_left,
                                               const vexel_real p_top, const vexel_real p_right,
                                               const vexel_real p_bottom);
    /* p_margin is a number that picks the side and p_by the amount for that side alone. For
       different amounts on several sides, vexel_rect2_grow_individual does it in one call. */
    vexel_rect2 (*vexel_rect2_grow_margin)(const vexel_rect2 *p_self, const vexel_int p_margin, const vexel_real p_by);
    /* Turns a rectangle with negative size into the equivalent one with positive size: position
       (10, 10) with size (-4, -6) covers the same area as position (6, 4) with size (4, 6). */
    vexel_rect2 (*vexel_rect2_abs)(const vexel_rect2 *p_self);

    /* 19-23 String */
    vexel_string (*vexel_string_dedent)(const vexel_string *p_self);
    /* Removes a whole text from the start if the String begins with it. vexel_string_rstrip, by
       contrast, treats its argument as a set of single characters to remove from the end. */
    vexel_string (*vexel_string_trim_prefix)(const vexel_string *p_self, const vexel_string *p_prefix);
    vexel_string (*vexel_string_trim_suffix)(const vexel_string *p_self, const vexel_string *p_suffix);
    vexel_string (*vexel_string_rstrip)(const vexel_string *p_self, const vexel_string *p_chars);
    /* Works from the right, which matters only with a limit: a.b.c split at the dot with a limit
       of 1 gives a.b and c. The result is a pooled string array, released with the function of
       that family. */
    vexel_pool_string_array (*vexel_string_rsplit)(const vexel_string *p_self, const vexel_string *p_divisor,
                                                   const vexel_bool p_allow_empty, const vexel_int p_maxsplit);

    /* 24-28 Basis */
    vexel_quat (*vexel_basis_get_quat)(const vexel_basis *p_self);
    /* Changes an existing basis in place, while vexel_basis_new_quat of the 1.0 record writes a
       destination that may be uninitialised. Scale that the basis had before is not kept; use the
       variant with p_scale to set both. */
    void (*vexel_basis_set_quat)(vexel_basis *p_self, const vexel_quat *p_quat);
    void (*vexel_basis_set_axis_angle_scale)(vexel_basis *p_self, const vexel_vector3 *p_axis, const vexel_real p_phi,
                                             const vexel_vector3 *p_scale);
    /* Sets rotation and scale in one step. The angles are in radians, and both vectors are passed
       by address, so exchanging them compiles and yields a wrong basis. */
    void (*vexel_basis_set_euler_scale)(vexel_basis *p_self, const vexel_vector3 *p_euler,
                                        const vexel_vector3 *p_scale);
    void (*vexel_basis_set_quat_scale)(vexel_basis *p_self, const vexel_quat *p_quat, const vexel_vector3 *p_scale);

    /* 29 global functions */
    /* true while the object database lists an object at that address. */
    vexel_bool (*vexel_is_instance_valid)(const vexel_object *p_object);

    /* 30-31 Quat */
    void (*vexel_quat_new_basis)(vexel_quat *r_dest, const vexel_basis *p_basis);
    /* Three angles in radians, packed into a vector. The name of the constructor carries the
       source type since C has no overloading, and the destination is overwritten without being
       read. */
    void (*vexel_quat_new_euler)(vexel_quat *r_dest, const vexel_vector3 *p_euler);

    /* 32 Transform */
    void (*vexel_transform_new_quat)(vexel_transform *r_dest, const vexel_quat *p_quat);

    /* 33-34 Variant */
    vexel_string (*vexel_variant_get_operator_name)(vexel_variant_operator p_op);
    /* Check r_valid before using r_ret, because many pairs of types have no meaning for a given
       operator. An operator number outside the enumeration is a value the engine refuses. This is
       the last slot, 34, at offset 24 + 8 * 34 = 296. */
    void (*vexel_variant_evaluate)(vexel_variant_operator p_op, const vexel_variant *p_a, const vexel_variant *p_b,
                                   vexel_variant *r_ret, vexel_bool *r_valid);
} vexel_core_1_1_api;

/* Reached only through the `next` of the 1.1 record. A library that can do without these functions
   should store null for this record when the chain ends early and test it before each use, instead
   of failing to load. */
typedef struct vexel_core_1_2_api {
    /* Same header layout as the other records. The version in it is what identifies the record,
       since the core records share type 0. */
    VEXEL_API_HEADER; /* type 0, version 1.2, next: core 1.3 */
    /* 0 Dictionary */
    vexel_dictionary (*vexel_dictionary_duplicate)(const vexel_dictionary *p_self, const vexel_bool p_deep);

    /* 1 Vector3 */
    vexel_vector3 (*vexel_vector3_move_toward)(const vexel_vector3 *p_self, const vexel_vector3 *p_to,
                                               const vexel_real p_delta);

    /* 2 Vector2 */
    vexel_vector2 (*vexel_vector2_move_toward)(const vexel_vector2 *p_self, const vexel_vector2 *p_to,
                                               const vexel_real p_delta);

    /* 3-4 String */
    vexel_int (*vexel_string_count)(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from,
                                    const vexel_int p_to);
    /* Takes the same range parameters as the count function before it, and p_what is again passed
       by value. The pair corresponds to find and findn in the 1.0 record. */
    vexel_int (*vexel_string_countn)(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from,
                                     const vexel_int p_to);

    /* 5 Vector3 */
    vexel_vector3 (*vexel_vector3_direction_to)(const vexel_vector3 *p_self, const vexel_vector3 *p_b);

    /* 6 Vector2 */
    vexel_vector2 (*vexel_vector2_direction_to)(const vexel_vector2 *p_self, const vexel_vector2 *p_b);

    /* 7 Array */
    vexel_array (*vexel_array_slice)(const vexel_array *p_self, const vexel_int p_begin, const vexel_int p_end,
                                     const vexel_int p_step, const vexel_bool p_deep);

    /* 8 pooled byte array */
    vexel_bool (*vexel_pool_byte_array_empty)(const vexel_pool_byte_array *p_self);

    /* 9 pooled int array */
    vexel_bool (*vexel_pool_int_array_empty)(const vexel_pool_int_array *p_self);

    /* 10 pooled real array */
    vexel_bool (*vexel_pool_real_array_empty)(const vexel_pool_real_array *p_self);

    /* 11 pooled string array */
    vexel_bool (*vexel_pool_string_array_empty)(const vexel_pool_string_array *p_self);

    /* 12 pooled vector2 array */
    vexel_bool (*vexel_pool_vector2_array_empty)(const vexel_pool_vector2_array *p_self);

    /* 13 pooled vector3 array */
    vexel_bool (*vexel_pool_vector3_array_empty)(const vexel_pool_vector3_array *p_self);

    /* 14 pooled color array */
    vexel_bool (*vexel_pool_color_array_empty)(const vexel_pool_color_array *p_self);

    /* 15-17 global functions */
    /* the class's tag (what vexel_object_cast_to compares against); null for an unknown class. */
    void *(*vexel_get_class_tag)(const vexel_string_name *p_class);
    /* the object when its class or an ancestor has the tag, else null; null stays null. */
    vexel_object *(*vexel_object_cast_to)(const vexel_object *p_object, void *p_class_tag);
    /* the live object with that instance id, or null. */
    vexel_object *(*vexel_instance_from_id)(uint64_t p_instance_id);
} vexel_core_1_2_api;

/* The end of the core chain. Its 19 slots mostly complete the families of the earlier records, so
   code that works on a pooled array may need function addresses from several records for one and
   the same type. */
typedef struct vexel_core_1_3_api {
    /* Because `next` is null here, a loop looking for a still higher version has to stop instead
       of reading a version through it. */
    VEXEL_API_HEADER; /* type 0, version 1.3, next: null */
    /* 0 Dictionary */
    void (*vexel_dictionary_merge)(vexel_dictionary *p_self, const vexel_dictionary *p_dictionary,
                                   const vexel_bool p_overwrite);

    /* 1-2 pooled byte array */
    vexel_bool (*vexel_pool_byte_array_has)(const vexel_pool_byte_array *p_self, const uint8_t p_data);
    /* Sorts in place, so positions noted earlier no longer match. Destroy open access objects for
       the array before the call. */
    void (*vexel_pool_byte_array_sort)(vexel_pool_byte_array *p_self);

    /* 3-4 pooled int array */
    vexel_bool (*vexel_pool_int_array_has)(const vexel_pool_int_array *p_self, const vexel_int p_data);
    void (*vexel_pool_int_array_sort)(vexel_pool_int_array *p_self);

    /* 5-6 pooled real array */
    vexel_bool (*vexel_pool_real_array_has)(const vexel_pool_real_array *p_self, const vexel_real p_data);
    void (*vexel_pool_real_array_sort)(vexel_pool_real_array *p_self);

    /* 7-9 pooled string array */
    vexel_bool (*vexel_pool_string_array_has)(const vexel_pool_string_array *p_self, const vexel_string *p_data);
    /* Returns one new String with p_delimiter between neighbouring elements: a, b and c joined
       with a dash give a-b-c, with none at the ends. */
    vexel_string (*vexel_pool_string_array_join)(const vexel_pool_string_array *p_self,
                                                 const vexel_string *p_delimiter);
    /* Orders the String records within the array. Strings obtained earlier with get are records of
       their own and are not affected. */
    void (*vexel_pool_string_array_sort)(vexel_pool_string_array *p_self);

    /* 10-11 pooled vector2 array */
    vexel_bool (*vexel_pool_vector2_array_has)(const vexel_pool_vector2_array *p_self, const vexel_vector2 *p_data);
    void (*vexel_pool_vector2_array_sort)(vexel_pool_vector2_array *p_self);

    /* 12-13 pooled vector3 array */
    vexel_bool (*vexel_pool_vector3_array_has)(const vexel_pool_vector3_array *p_self, const vexel_vector3 *p_data);
    void (*vexel_pool_vector3_array_sort)(vexel_pool_vector3_array *p_self);

    /* 14-15 pooled color array */
    vexel_bool (*vexel_pool_color_array_has)(const vexel_pool_color_array *p_self, const vexel_color *p_data);
    void (*vexel_pool_color_array_sort)(vexel_pool_color_array *p_self);

    /* 16-18 String */
    vexel_string (*vexel_string_join)(const vexel_string *p_self, const vexel_array *p_parts);
    /* Needed for values above the signed range: 18446744073709551615 prints in full here, whereas
       the same bits given to vexel_string_num_int64 in base 10 read as -1. */
    vexel_string (*vexel_string_num_uint64)(const uint64_t p_num, const vexel_int p_base);
    vexel_string (*vexel_string_num_uint64_capitalized)(const uint64_t p_num, const vexel_int p_base,
                                                        const vexel_bool p_capitalize_hex);
} vexel_core_1_3_api;

/* -- 4. Extensions declared here ---------------------------------------------------------------- */

/* Platform extension, type 3, version 1.1: four slots that return null; nothing stands behind them
 * on this platform. */
typedef struct vexel_platform_api_struct {
    /* Type 3 makes this entry 2 of the extension list. The header is followed by four slots, 56
       bytes in all. */
    VEXEL_API_HEADER;
    /* The slots are filled, so calling one is possible and yields null. A library must test the
       result and not the function address to learn that it has nothing to use. */
    void *(*vexel_platform_reserved_0)(void);
    void *(*vexel_platform_reserved_1)(void);
    void *(*vexel_platform_reserved_2)(void);
    void *(*vexel_platform_reserved_3)(void);
} vexel_platform_api_struct;

/* A video decoder a library supplies; the library owns it and keeps it alive for the whole process.
 * Every operation but the three noted takes the decoder's per-playback data first. */
typedef struct {
    /* Space for the library's own marks. The engine's view of the record begins after it, which is
       why the first operation is pinned to offset 16; changing this size would shift every
       operation. */
    uint8_t _library_bytes[16]; /* neither read nor written by the engine */
    /* What this returns is the p_data of the later operations, so everything that belongs to one
       playback must be reachable from it. Two playbacks at the same time have two such blocks,
       which rules out keeping the state in global variables. */
    void *(*create_instance_data)(vexel_object *p_playback);
    /* The counterpart of create_instance_data. Whatever open_file and the decoding steps allocated
       for this playback has to be released here too, because the engine knows only the single
       address. */
    void (*free_instance_data)(void *p_data);
    /* Takes no data because it describes the decoder and not a playback. Return a text with static
       storage, so that the address stays good after the function has returned. */
    const char *(*get_decoder_name)(void);
    /* Returns an array of C strings and writes its length to r_count. The count must match the
       array, since there is no other sign of its end; with two entries, write 2. The array should
       have static storage. */
    const char **(*get_extension_list)(int32_t *r_count);
    /* p_file is the handle that the file_read and file_seek functions of the extension take. Store
       it in the playback's data, because later operations such as update do not receive it again.
       Return false when the contents cannot be decoded. */
    vexel_bool (*open_file)(void *p_data, void *p_file);
    vexel_real (*get_length)(const void *p_data);
    vexel_real (*get_playback_position)(const void *p_data);
    /* After a jump, frames and sound decoded ahead belong to the old place and have to be
       discarded, so that get_playback_position, the picture and the audio agree again. */
    void (*seek)(void *p_data, vexel_real p_time);
    void (*set_audio_track)(void *p_data, vexel_int p_track);
    /* Advances the playback by p_delta, the time that has passed. Decoding is driven from here,
       and get_video_frame then fetches what is ready. */
    void (*update)(void *p_data, vexel_real p_delta);
    /* With four bytes per pixel a frame of 640 by 360 takes 921600 bytes, so the array's size must
       match get_frame_size. The result is an address and not a record by value, so the library
       keeps the array itself, typically in the playback's data, and can reuse it for the next
       frame. */
    vexel_pool_byte_array *(*get_video_frame)(void *p_data); /* RGBA8 pixels, or null at the end */
    /* Write at most p_max_frames and return the number actually written. One frame holds a sample
       for each channel, so with two channels and a limit of 1024 up to 2048 floats go into
       r_buffer; counting samples instead would overrun or halve it. */
    vexel_int (*get_audio_frames)(void *p_data, float *r_buffer, vexel_int p_max_frames);
    vexel_int (*get_channels)(const void *p_data);
    /* Together with get_channels this describes the stream that get_audio_frames delivers, so both
       must fit the file that was opened. */
    vexel_int (*get_mix_rate)(const void *p_data);
    /* The fifteenth operation, at offset 16 + 8 * 14 = 128. It returns an eight-byte record of two
       reals, width and height, to be filled with vexel_vector2_new. */
    vexel_vector2 (*get_frame_size)(const void *p_data);
} vexel_videodecoder_interface;

/* Video decoder extension, type 5, version 0.1. The file functions read through the engine file a
 * playback hands its decoder. */
typedef struct vexel_videodecoder_api_struct {
    /* Type 5 makes this entry 4 of the extension list. Its major version is 0, so a search for
       major 1 would pass over it. */
    VEXEL_API_HEADER;
    /* Up to p_size bytes into p_buffer; the count read, -1 for a null file or a negative size. */
    vexel_int (*vexel_videodecoder_file_read)(void *p_file, uint8_t *p_buffer, vexel_int p_size);
    /* Whence 0 from the start, 1 from the position, 2 from the end: the new position, or -1 (not
     * moved) for a null file or a target outside the file; another whence gives the length. */
    int64_t (*vexel_videodecoder_file_seek)(void *p_file, int64_t p_offset, vexel_int p_whence);
    /* Only the address is passed, so the record must not be a local variable of the initialisation
       function. Fill in all operations before the call, since playbacks may use the decoder from
       then on. */
    void (*vexel_videodecoder_register_decoder)(const vexel_videodecoder_interface *p_interface);
} vexel_videodecoder_api_struct;

/* The pluginscript (1 slot), arvr (11, then 2) and net (3, then 3) extensions are declared, every
 * slot filled, by vexel_pluginscript_api.h, vexel_arvr_api.h and vexel_net_api.h (net 3.2 by
 * vexel_webrtc_api.h). */

/* -- 5. Entry points ---------------------------------------------------------------------------- */

typedef struct {
    /* A single byte at offset 0. The 64-bit field after it starts at 8, so seven bytes of padding
       follow, which a binding in another language has to reproduce. */
    bool in_editor; /* always false: the server runs without the editor */
    /* The three hashes let a library compare the engine's interface with the one it was generated
       for. They are 64 bits wide, so do not store them in a vexel_int. */
    uint64_t core_api_hash;
    uint64_t editor_api_hash;
    uint64_t no_api_hash;
    /* The two versions are passed by value, first the one the library wants and then the one it
       found. Use it when the search through a record chain ends without the version needed. */
    void (*report_version_mismatch)(const vexel_object *p_library, const char *p_what,
                                    vexel_vxnative_api_version p_want, vexel_vxnative_api_version p_have);
    /* For failures other than a version mismatch, with free text in p_what. Pass the vxn_library
       of this same record as p_library so that the report can be tied to the library. */
    void (*report_loading_error)(const vexel_object *p_library, const char *p_what);
    /* The handle to give to the two report functions above. It is a bare address like other
       objects, so it must not be treated as owned by the library. */
    vexel_object *vxn_library;               /* the library description object */
    /* Store this address in a global variable during initialisation: the termination record does
       not carry it, and the functions called in between get no table either. From it all other
       records can be reached. */
    const vexel_core_api *api_struct;        /* the core 1.0 record; the same table serves every library */
    /* A pointer to an engine String that is not owned by the library. If the path is needed later,
       copy it with vexel_string_new_copy and release the copy at termination. */
    const vexel_string *active_library_path; /* the file opened; valid only during the call */
} vexel_vxnative_init_options;

/* Holds a flag and no function table. The clean-up code depends on the table address saved at
   initialisation, so release engine records first and clear that address last. */
typedef struct {
    bool in_editor;
} vexel_vxnative_terminate_options;

/* The entry points, looked up as the description's prefix followed by "vxnative_init" and
 * "vxnative_terminate". */
typedef void (*vexel_vxnative_init_fn)(vexel_vxnative_init_options *p_options);
/* The last chance to release Strings, variants and other records that are kept in global
   variables. After it, code of the library should no longer be reached through function addresses
   it has registered. */
typedef void (*vexel_vxnative_terminate_fn)(vexel_vxnative_terminate_options *p_options);

/* A procedure called through the "standard_varcall" call type. */
typedef vexel_variant (*vexel_vxnative_procedure_fn)(vexel_array *p_args);

/* -- Layout checks ------------------------------------------------------------------------------ */

#define VEXEL_API_SLOT_AT(m_record, m_slot, m_first, m_index)                                                          \
    VEXEL_API_STATIC_ASSERT(offsetof(m_record, m_slot) == (m_first) + 8 * (m_index), #m_slot " sits at its slot")

/* Follows from the 24-byte header. This field and the next are present only in core 1.0, so the
   check does not apply to the later records. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_core_api, num_extensions) == 24, "extension count at offset 24");
/* 24 plus the four-byte count gives 28, rounded up to 32 for the pointer. Adding 8 for the pointer
   itself yields the 40 that the slot checks of this record use as their base. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_core_api, extensions) == 32, "extension list at offset 32");
/* The last argument is the slot number and the one before it the size of the record's head, so
   this asserts 40 + 8 * 0 = 40. The macro also turns the slot's name into the message, which tells
   directly which family has moved. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_color_new_rgba, 40, 0);
/* 40 + 8 * 24 = 232. If a function were added to or lost from Color, this and the later checks of
   the record would fail, and the first failure points at the family before it. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_vector2_new, 40, 24);
/* Vector2 has 37 slots, so Quat starts at 24 + 37 = 61, offset 528. These checks fix the length of
   each family; the order of functions within a family has to be kept by hand. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_quat_new, 40, 61);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_basis_new_rows, 40, 88);
/* Basis takes 30 slots from 88, which puts Vector3 at 118 and offset 984. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_vector3_new, 40, 118);
/* The seven pooled families begin here at intervals of 16: 155, 171, 187, 203, 219, 235 and 251.
   An unequal step would mean that one family lacks an operation that the others have. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_byte_array_new, 40, 155);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_int_array_new, 40, 171);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_real_array_new, 40, 187);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_string_array_new, 40, 203);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_vector2_array_new, 40, 219);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_vector3_array_new, 40, 235);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_color_array_new, 40, 251);
/* The access families are four slots each. The seven for reading start at 267 and the seven for
   writing at 295, which gives 56 slots up to Array at 323. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_byte_array_read_access_copy, 40, 267);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_int_array_read_access_copy, 40, 271);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_real_array_read_access_copy, 40, 275);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_string_array_read_access_copy, 40, 279);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_vector2_array_read_access_copy, 40, 283);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_vector3_array_read_access_copy, 40, 287);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_color_array_read_access_copy, 40, 291);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_byte_array_write_access_copy, 40, 295);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_int_array_write_access_copy, 40, 299);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_real_array_write_access_copy, 40, 303);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_string_array_write_access_copy, 40, 307);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_vector2_array_write_access_copy, 40, 311);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_vector3_array_write_access_copy, 40, 315);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_pool_color_array_write_access_copy, 40, 319);
/* 267 + 56 = 323, so the offset is 40 + 8 * 323 = 2624. This check closes the regular block of
   access families. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_array_new, 40, 323);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_dictionary_new, 40, 362);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_node_path_new, 40, 381);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_plane_new_reals, 40, 393);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_rect2_new_position_size, 40, 413);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_aabb_new, 40, 430);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_rid_new, 40, 457);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_transform_new_axes_origin, 40, 462);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_transform2d_new, 40, 485);
/* CharString has only three functions, 571 to 573. It is checked on its own because it lies
   between the two largest families, Variant and String. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_char_string_length, 40, 571);
/* String starts at offset 40 + 8 * 574 = 4632 and runs for 148 slots. The next check, for
   StringName at 722, is what detects a change anywhere in that long run. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_string_new, 40, 574);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_string_name_new, 40, 722);
/* Base 24 and not 40 from here on, because the later records have the plain header. Their slot
   numbers start again at 0. */
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_color_to_abgr32, 24, 0);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_array_duplicate, 24, 7);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_basis_slerp, 24, 11);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_dictionary_get_with_default, 24, 12);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_node_path_get_as_property_path, 24, 14);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_quat_set_axis_angle, 24, 15);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_rect2_grow_individual, 24, 16);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_string_dedent, 24, 19);
/* Basis appears twice in this record, at 11 and again at 24, so each part has its own check. Slots
   are not moved together by topic once they have been given out. */
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_basis_get_quat, 24, 24);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_is_instance_valid, 24, 29);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_quat_new_basis, 24, 30);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_transform_new_quat, 24, 32);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_variant_get_operator_name, 24, 33);
/* The 1.2 record mixes single functions from many families, which is why almost every slot has a
   check of its own here. */
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_dictionary_duplicate, 24, 0);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_vector3_move_toward, 24, 1);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_vector2_move_toward, 24, 2);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_string_count, 24, 3);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_vector3_direction_to, 24, 5);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_vector2_direction_to, 24, 6);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_array_slice, 24, 7);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_byte_array_empty, 24, 8);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_int_array_empty, 24, 9);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_real_array_empty, 24, 10);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_string_array_empty, 24, 11);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_vector2_array_empty, 24, 12);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_vector3_array_empty, 24, 13);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_pool_color_array_empty, 24, 14);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_get_class_tag, 24, 15);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_dictionary_merge, 24, 0);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_byte_array_has, 24, 1);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_int_array_has, 24, 3);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_real_array_has, 24, 5);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_string_array_has, 24, 7);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_vector2_array_has, 24, 10);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_vector3_array_has, 24, 12);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_pool_color_array_has, 24, 14);
VEXEL_API_SLOT_AT(vexel_core_1_3_api, vexel_string_join, 24, 16);
/* 40 + 8 * 507 = 4096. The checks for Variant come in a separate group, with several points inside
   the family because its constructors and readers are long runs of similar names. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_get_type, 40, 507);
/* Confirms the rule for constructors at one point: type code 14 plus 510 is 524. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_new_color, 40, 524);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_as_bool, 40, 537);
/* Confirms the rule for readers: Object has type code 17, and 537 + 17 is 554. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_as_object, 40, 554);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_call, 40, 564);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_destroy, 40, 570);
/* The global functions begin at offset 40 + 8 * 730 = 5880. They have no value record of their own
   and so stand behind the families. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_object_destroy, 40, 730);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_get_class_constructor, 40, 735);
/* The last slot of core 1.0: 40 + 8 * 743 = 5984. Together with the size check after it, this
   shows that nothing follows. */
VEXEL_API_SLOT_AT(vexel_core_api, vexel_print, 40, 743);
/* 40 + 744 * 8 = 5992. An added function would make the record larger and fail here even if it
   were put at the very end, where no slot check would notice it. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_api) == 5992, "core 1.0 is 744 slots after a 40-byte head");
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_is_instance_valid, 24, 29);
/* Slot 34 lies at 24 + 272 = 296, and its own eight bytes bring the record to the 304 that the
   next check demands. */
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_variant_evaluate, 24, 34);
/* 24 + 35 * 8 = 304. The size and the position of the last slot together leave no room for an
   unlisted function. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_1_1_api) == 304, "core 1.1 is 35 slots");
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_get_class_tag, 24, 15);
/* 24 + 8 * 17 = 160, eight bytes before the end of the record. */
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_instance_from_id, 24, 17);
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_1_2_api) == 168, "core 1.2 is 18 slots");
/* 24 + 19 * 8 = 176. When a version is added, give it a check of this kind along with slot checks
   for the first function of each group. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_1_3_api) == 176, "core 1.3 is 19 slots");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_platform_api_struct) == 24 + 4 * 8, "platform 1.1 is 4 slots");
/* 48 bytes in all: the header, then read, seek and register. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_videodecoder_api_struct) == 24 + 3 * 8, "video decoder 0.1 is 3 slots");
/* Ties the operations to the end of the 16 bytes reserved for the library. A compiler that aligned
   the byte array or the first pointer differently would be caught here. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_videodecoder_interface, create_instance_data) == 16, "decoder ops from 16");
/* With the first operation at 16 and this one, the fifteenth, at 128, the thirteen in between can
   only be eight bytes apart, so one check covers the whole list. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_videodecoder_interface, get_frame_size) == 128, "frame size at 128");
/* The record is written by the engine into memory of the library. If the two sides disagreed about
   its size, the engine would write past the caller's variable. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_variant_call_error) == 12, "call error is 12 bytes");
/* Matters most for C, where the enumerations have no fixed type. These two are passed or returned
   by value in the table, so a narrower choice by the compiler would change the calls. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_variant_type) == 4 && sizeof(vexel_variant_operator) == 4, "32-bit codes");
/* Nine fields of eight bytes each once the leading flag is padded: 9 * 8 = 72. */
VEXEL_API_STATIC_ASSERT(sizeof(vexel_vxnative_init_options) == 72, "initialisation record is 72 bytes");
/* The flag takes 8 bytes with its padding, the three hashes 24, the two report functions 16 and
   the library handle 8, which makes 56. A library that reads the wrong place here would lose its
   way to every engine function. */
VEXEL_API_STATIC_ASSERT(offsetof(vexel_vxnative_init_options, api_struct) == 56, "table address at offset 56");

#undef VEXEL_API_SLOT_AT

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_NATIVE_API_H */
