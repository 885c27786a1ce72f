/* What a native library sees of the engine: the records handed to its initialisation and
 * termination entry points, the fixed-size value records that cross the boundary, and the one
 * constant, versioned function table through which it reaches the engine. Plain C, so libraries in
 * any language that speaks the C calling convention can use it.
 *
 * Sections:
 *   1. Scalars, value records and handles
 *   2. Record chain: header, versions, extension types
 *   3. Core 1.0 (744 slots), 1.1 (35), 1.2 (18), 1.3 (19)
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
 * Slots whose functions are not built yet are null; they are grouped in arrays named after their
 * family (`_color`, `_string`, ...). Check a slot before calling it.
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
#define VEXEL_API_STATIC_ASSERT(m_cond, m_msg) static_assert(m_cond, m_msg)
#else
#define VEXEL_API_STATIC_ASSERT(m_cond, m_msg) _Static_assert(m_cond, m_msg)
#endif

/* -- 1. Scalars, value records and handles ------------------------------------------------------ */

typedef bool vexel_bool;         /* one byte: 0 false, 1 true */
typedef int32_t vexel_int;       /* 32-bit signed */
typedef float vexel_real;        /* 32-bit IEEE */
typedef int32_t vexel_char_type; /* one character of a String */
typedef int32_t vexel_error;     /* the engine's Error code; OK is 0 */

/* The engine's Variant type codes. */
typedef enum {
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
typedef enum {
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
typedef enum {
    VEXEL_CALL_ERROR_CALL_OK,
    VEXEL_CALL_ERROR_METHOD_NOT_FOUND,
    VEXEL_CALL_ERROR_CANNOT_CONVERT_ARGUMENT, /* argument: its index; expected: the type it needed */
    VEXEL_CALL_ERROR_TOO_MANY_ARGUMENTS,      /* argument: the expected count */
    VEXEL_CALL_ERROR_TOO_FEW_ARGUMENTS,       /* argument: the expected count */
    VEXEL_CALL_ERROR_INSTANCE_IS_NULL
} vexel_call_error_kind;

typedef struct {
    int32_t error;    /* a vexel_call_error_kind */
    int32_t argument; /* index of the offending argument, or the expected count */
    int32_t expected; /* a vexel_variant_type */
} vexel_variant_call_error;

typedef enum { VEXEL_VECTOR3_AXIS_X, VEXEL_VECTOR3_AXIS_Y, VEXEL_VECTOR3_AXIS_Z } vexel_vector3_axis;

/* Engine values held in place, in the engine's own layout: only the engine reads them. Each is a
 * plain byte array, so it needs no alignment and travels as plain memory. */
#define VEXEL_API_RECORD(m_name, m_bytes)                                                                              \
    typedef struct {                                                                                                   \
        uint8_t _dont_touch_that[m_bytes];                                                                             \
    } m_name

VEXEL_API_RECORD(vexel_string, 8);
VEXEL_API_RECORD(vexel_char_string, 8);
VEXEL_API_RECORD(vexel_string_name, 8);
VEXEL_API_RECORD(vexel_node_path, 8);
VEXEL_API_RECORD(vexel_rid, 8);
VEXEL_API_RECORD(vexel_array, 8);
VEXEL_API_RECORD(vexel_dictionary, 8);
VEXEL_API_RECORD(vexel_pool_byte_array, 8);
VEXEL_API_RECORD(vexel_pool_int_array, 8);
VEXEL_API_RECORD(vexel_pool_real_array, 8);
VEXEL_API_RECORD(vexel_pool_string_array, 8);
VEXEL_API_RECORD(vexel_pool_vector2_array, 8);
VEXEL_API_RECORD(vexel_pool_vector3_array, 8);
VEXEL_API_RECORD(vexel_pool_color_array, 8);
VEXEL_API_RECORD(vexel_variant, 24); /* 32-bit type code, 4 unused bytes, 16-byte payload */
/* Math records: 32-bit reals, no release needed. */
VEXEL_API_RECORD(vexel_vector2, 8);      /* x, y */
VEXEL_API_RECORD(vexel_vector3, 12);     /* x, y, z */
VEXEL_API_RECORD(vexel_rect2, 16);       /* position x, y; size x, y */
VEXEL_API_RECORD(vexel_plane, 16);       /* normal x, y, z; d */
VEXEL_API_RECORD(vexel_quat, 16);        /* x, y, z, w */
VEXEL_API_RECORD(vexel_color, 16);       /* r, g, b, a */
VEXEL_API_RECORD(vexel_transform2d, 24); /* x axis, y axis, origin */
VEXEL_API_RECORD(vexel_aabb, 24);        /* position x, y, z; size x, y, z */
VEXEL_API_RECORD(vexel_basis, 36);       /* three rows of three, row 0 first */
VEXEL_API_RECORD(vexel_transform, 48);   /* basis, then origin x, y, z */

#undef VEXEL_API_RECORD

/* Opaque handles: addresses the engine hands out. */
typedef void vexel_object;      /* an engine Object */
typedef void vexel_method_bind; /* a bound method description */

/* Creates an object of one class. */
typedef vexel_object *(*vexel_class_constructor)(void);

/* A native call type: calls the procedure at p_procedure with the argument array. */
typedef vexel_variant (*vexel_native_call_cb)(void *p_procedure, vexel_array *p_args);

/* The type of a slot before it is cast to its own: slots are function addresses. */
typedef void (*vexel_api_function)(void);

/* -- 2. Record chain ---------------------------------------------------------------------------- */

typedef enum {
    VEXEL_API_CORE,
    VEXEL_API_NATIVESCRIPT,  /* 1.0 (6 slots) -> 1.1 (13): see vexel_nativescript_api.h */
    VEXEL_API_PLUGINSCRIPT,  /* 1.0 (1) */
    VEXEL_API_PLATFORM,      /* 1.1 (4) */
    VEXEL_API_ARVR,          /* 1.1 (11) -> 1.2 (2) */
    VEXEL_API_VIDEODECODER,  /* 0.1 (3) */
    VEXEL_API_NET            /* 3.1 (3) -> 3.2 (3) */
} vexel_api_type;

typedef struct {
    uint32_t major;
    uint32_t minor;
} vexel_api_version;

/* The version record the version-mismatch reporter takes. */
typedef vexel_api_version vexel_vxnative_api_version;

/* The 24-byte header every record starts with; an extension record is this header followed by its
 * function addresses. */
typedef struct vexel_api_struct {
    uint32_t type; /* a vexel_api_type; 0 for core records */
    vexel_api_version version;
    const struct vexel_api_struct *next; /* the next higher version of the same type; null for the last */
} vexel_api_struct;

VEXEL_API_STATIC_ASSERT(sizeof(vexel_api_struct) == 24, "record header is 24 bytes");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_api_struct, version) == 4, "version at offset 4");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_api_struct, next) == 16, "next at offset 16");

/* The header fields, for records declared field by field (here and in the extension headers). */
#define VEXEL_API_HEADER                                                                                               \
    uint32_t type;                                                                                                     \
    vexel_api_version version;                                                                                         \
    const vexel_api_struct *next

/* -- 3. Core records ---------------------------------------------------------------------------- */

typedef struct vexel_core_api {
    VEXEL_API_HEADER; /* type 0, version 1.0, next: core 1.1 */
    uint32_t num_extensions;             /* 6 */
    const vexel_api_struct **extensions; /* entry i: the lowest version of extension type i + 1 */

    vexel_api_function _color[24];         /* 0-23 Color (null: not built yet) */
    vexel_api_function _vector2[37];       /* 24-60 Vector2 (null) */
    vexel_api_function _quat[27];          /* 61-87 Quat (null) */
    vexel_api_function _basis[30];         /* 88-117 Basis (null) */
    vexel_api_function _vector3[37];       /* 118-154 Vector3 (null) */
    vexel_api_function _pool_arrays[112];  /* 155-266 the seven pooled arrays (null) */
    vexel_api_function _pool_access[56];   /* 267-322 pooled array read and write access (null) */
    vexel_api_function _array[39];         /* 323-361 Array (null) */
    vexel_api_function _dictionary[19];    /* 362-380 Dictionary (null) */
    vexel_api_function _node_path[12];     /* 381-392 NodePath (null) */
    vexel_api_function _plane[20];         /* 393-412 Plane (null) */
    vexel_api_function _rect2[17];         /* 413-429 Rect2 (null) */
    vexel_api_function _aabb[27];          /* 430-456 AABB (null) */
    vexel_api_function _rid[5];            /* 457-461 RID (null) */
    vexel_api_function _transform[23];     /* 462-484 Transform (null) */
    vexel_api_function _transform2d[22];   /* 485-506 Transform2D (null) */

    /* 507-570 Variant. Slots marked (null) are not built yet. */
    vexel_variant_type (*vexel_variant_get_type)(const vexel_variant *p_self);                        /* 507 */
    void (*vexel_variant_new_copy)(vexel_variant *r_dest, const vexel_variant *p_src);               /* 508 (null) */
    void (*vexel_variant_new_nil)(vexel_variant *r_dest);                                            /* 509 */
    void (*vexel_variant_new_bool)(vexel_variant *r_dest, const vexel_bool p_b);                     /* 510 */
    void (*vexel_variant_new_uint)(vexel_variant *r_dest, const uint64_t p_i);                       /* 511 */
    void (*vexel_variant_new_int)(vexel_variant *r_dest, const int64_t p_i);                         /* 512 */
    void (*vexel_variant_new_real)(vexel_variant *r_dest, const double p_r);                         /* 513 */
    void (*vexel_variant_new_string)(vexel_variant *r_dest, const vexel_string *p_s);                /* 514 (null) */
    void (*vexel_variant_new_vector2)(vexel_variant *r_dest, const vexel_vector2 *p_v2);             /* 515 */
    void (*vexel_variant_new_rect2)(vexel_variant *r_dest, const vexel_rect2 *p_rect2);              /* 516 */
    void (*vexel_variant_new_vector3)(vexel_variant *r_dest, const vexel_vector3 *p_v3);             /* 517 */
    void (*vexel_variant_new_transform2d)(vexel_variant *r_dest, const vexel_transform2d *p_t2d);    /* 518 (null) */
    void (*vexel_variant_new_plane)(vexel_variant *r_dest, const vexel_plane *p_plane);              /* 519 */
    void (*vexel_variant_new_quat)(vexel_variant *r_dest, const vexel_quat *p_quat);                 /* 520 */
    void (*vexel_variant_new_aabb)(vexel_variant *r_dest, const vexel_aabb *p_aabb);                 /* 521 (null) */
    void (*vexel_variant_new_basis)(vexel_variant *r_dest, const vexel_basis *p_basis);              /* 522 (null) */
    void (*vexel_variant_new_transform)(vexel_variant *r_dest, const vexel_transform *p_trans);      /* 523 (null) */
    void (*vexel_variant_new_color)(vexel_variant *r_dest, const vexel_color *p_color);              /* 524 */
    void (*vexel_variant_new_node_path)(vexel_variant *r_dest, const vexel_node_path *p_np);         /* 525 (null) */
    void (*vexel_variant_new_rid)(vexel_variant *r_dest, const vexel_rid *p_rid);                    /* 526 */
    void (*vexel_variant_new_object)(vexel_variant *r_dest, const vexel_object *p_obj);              /* 527 (null) */
    void (*vexel_variant_new_dictionary)(vexel_variant *r_dest, const vexel_dictionary *p_dict);     /* 528 */
    void (*vexel_variant_new_array)(vexel_variant *r_dest, const vexel_array *p_arr);                /* 529 */
    void (*vexel_variant_new_pool_byte_array)(vexel_variant *r_dest, const vexel_pool_byte_array *p_pba); /* 530 (null) */
    void (*vexel_variant_new_pool_int_array)(vexel_variant *r_dest, const vexel_pool_int_array *p_pia);   /* 531 (null) */
    void (*vexel_variant_new_pool_real_array)(vexel_variant *r_dest, const vexel_pool_real_array *p_pra); /* 532 (null) */
    void (*vexel_variant_new_pool_string_array)(vexel_variant *r_dest,
                                                const vexel_pool_string_array *p_psa); /* 533 (null) */
    void (*vexel_variant_new_pool_vector2_array)(vexel_variant *r_dest,
                                                 const vexel_pool_vector2_array *p_pv2a); /* 534 (null) */
    void (*vexel_variant_new_pool_vector3_array)(vexel_variant *r_dest,
                                                 const vexel_pool_vector3_array *p_pv3a); /* 535 (null) */
    void (*vexel_variant_new_pool_color_array)(vexel_variant *r_dest,
                                               const vexel_pool_color_array *p_pca); /* 536 (null) */
    vexel_bool (*vexel_variant_as_bool)(const vexel_variant *p_self);                  /* 537 */
    uint64_t (*vexel_variant_as_uint)(const vexel_variant *p_self);                    /* 538 */
    int64_t (*vexel_variant_as_int)(const vexel_variant *p_self);                      /* 539 */
    double (*vexel_variant_as_real)(const vexel_variant *p_self);                      /* 540 */
    vexel_string (*vexel_variant_as_string)(const vexel_variant *p_self);              /* 541 (null) */
    vexel_vector2 (*vexel_variant_as_vector2)(const vexel_variant *p_self);            /* 542 */
    vexel_rect2 (*vexel_variant_as_rect2)(const vexel_variant *p_self);                /* 543 */
    vexel_vector3 (*vexel_variant_as_vector3)(const vexel_variant *p_self);            /* 544 */
    vexel_transform2d (*vexel_variant_as_transform2d)(const vexel_variant *p_self);    /* 545 */
    vexel_plane (*vexel_variant_as_plane)(const vexel_variant *p_self);                /* 546 */
    vexel_quat (*vexel_variant_as_quat)(const vexel_variant *p_self);                  /* 547 */
    vexel_aabb (*vexel_variant_as_aabb)(const vexel_variant *p_self);                  /* 548 */
    vexel_basis (*vexel_variant_as_basis)(const vexel_variant *p_self);                /* 549 */
    vexel_transform (*vexel_variant_as_transform)(const vexel_variant *p_self);        /* 550 */
    vexel_color (*vexel_variant_as_color)(const vexel_variant *p_self);                /* 551 */
    vexel_node_path (*vexel_variant_as_node_path)(const vexel_variant *p_self);        /* 552 */
    vexel_rid (*vexel_variant_as_rid)(const vexel_variant *p_self);                    /* 553 */
    vexel_object *(*vexel_variant_as_object)(const vexel_variant *p_self);             /* 554 */
    vexel_dictionary (*vexel_variant_as_dictionary)(const vexel_variant *p_self);      /* 555 */
    vexel_array (*vexel_variant_as_array)(const vexel_variant *p_self);                /* 556 */
    vexel_pool_byte_array (*vexel_variant_as_pool_byte_array)(const vexel_variant *p_self);       /* 557 */
    vexel_pool_int_array (*vexel_variant_as_pool_int_array)(const vexel_variant *p_self);         /* 558 */
    vexel_pool_real_array (*vexel_variant_as_pool_real_array)(const vexel_variant *p_self);       /* 559 */
    vexel_pool_string_array (*vexel_variant_as_pool_string_array)(const vexel_variant *p_self);   /* 560 (null) */
    vexel_pool_vector2_array (*vexel_variant_as_pool_vector2_array)(const vexel_variant *p_self); /* 561 */
    vexel_pool_vector3_array (*vexel_variant_as_pool_vector3_array)(const vexel_variant *p_self); /* 562 */
    vexel_pool_color_array (*vexel_variant_as_pool_color_array)(const vexel_variant *p_self);     /* 563 */
    /* 564: the method's result; the call error is copied to p_error when it is not null. */
    vexel_variant (*vexel_variant_call)(vexel_variant *p_self, const vexel_string *p_method, const vexel_variant **p_args,
                                        const vexel_int p_argcount, vexel_variant_call_error *r_error);
    vexel_bool (*vexel_variant_has_method)(const vexel_variant *p_self, const vexel_string *p_method); /* 565 */
    vexel_bool (*vexel_variant_operator_equal)(const vexel_variant *p_self, const vexel_variant *p_other); /* 566 */
    vexel_bool (*vexel_variant_operator_less)(const vexel_variant *p_self, const vexel_variant *p_other);  /* 567 */
    vexel_bool (*vexel_variant_hash_compare)(const vexel_variant *p_self, const vexel_variant *p_other);   /* 568 */
    vexel_bool (*vexel_variant_booleanize)(const vexel_variant *p_self);                                  /* 569 */
    void (*vexel_variant_destroy)(vexel_variant *p_self);                                                 /* 570 */

    vexel_api_function _char_string[3];  /* 571-573 CharString (null) */
    vexel_api_function _string[148];     /* 574-721 String (null) */
    vexel_api_function _string_name[8];  /* 722-729 StringName (null) */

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
    vexel_variant (*vexel_method_bind_call)(vexel_method_bind *p_method_bind, vexel_object *p_instance,
                                            const vexel_variant **p_args, const vexel_int p_arg_count,
                                            vexel_variant_call_error *r_error);
    /* Null for a class that is not registered or cannot be instanced. */
    vexel_class_constructor (*vexel_get_class_constructor)(const char *p_classname);
    /* Name (String) -> value (int) for every global constant, in the engine's order. */
    vexel_dictionary (*vexel_get_global_constants)(void);
    /* Adds or replaces a native call type. */
    void (*vexel_register_native_call_type)(const char *p_call_type, vexel_native_call_cb p_callback);
    void *(*vexel_alloc)(const vexel_int p_bytes);
    void *(*vexel_realloc)(void *p_ptr, const vexel_int p_bytes); /* a null block allocates */
    void (*vexel_free)(void *p_ptr);
    void (*vexel_print_error)(const char *p_description, const char *p_function, const char *p_file, vexel_int p_line);
    void (*vexel_print_warning)(const char *p_description, const char *p_function, const char *p_file,
                                vexel_int p_line);
    void (*vexel_print)(const vexel_string *p_message); /* one line through the engine's print */
} vexel_core_api;

typedef struct vexel_core_1_1_api {
    VEXEL_API_HEADER; /* type 0, version 1.1, next: core 1.2 */
    vexel_api_function _color[7];      /* 0-6 Color (null) */
    vexel_api_function _array[4];      /* 7-10 Array (null) */
    vexel_api_function _basis[1];      /* 11 Basis (null) */
    vexel_api_function _dictionary[2]; /* 12-13 Dictionary (null) */
    vexel_api_function _node_path[1];  /* 14 NodePath (null) */
    vexel_api_function _quat[1];       /* 15 Quat (null) */
    vexel_api_function _rect2[3];      /* 16-18 Rect2 (null) */
    vexel_api_function _string[5];     /* 19-23 String (null) */
    vexel_api_function _basis_2[5];    /* 24-28 Basis (null) */
    /* 29: true while the object database lists an object at that address. */
    vexel_bool (*vexel_is_instance_valid)(const vexel_object *p_object);
    vexel_api_function _quat_2[2];     /* 30-31 Quat (null) */
    vexel_api_function _transform[1];  /* 32 Transform (null) */
    vexel_string (*vexel_variant_get_operator_name)(vexel_variant_operator p_op); /* 33 */
    void (*vexel_variant_evaluate)(vexel_variant_operator p_op, const vexel_variant *p_a, const vexel_variant *p_b,
                                   vexel_variant *r_ret, vexel_bool *r_valid); /* 34 */
} vexel_core_1_1_api;

typedef struct vexel_core_1_2_api {
    VEXEL_API_HEADER; /* type 0, version 1.2, next: core 1.3 */
    vexel_api_function _dictionary[1];  /* 0 Dictionary (null) */
    vexel_api_function _vector3[2];     /* 1-2 Vector3 (null) */
    vexel_api_function _string[2];      /* 3-4 String (null) */
    vexel_api_function _vector2[2];     /* 5-6 Vector2 (null) */
    vexel_api_function _array[1];       /* 7 Array (null) */
    vexel_api_function _pool_arrays[7]; /* 8-14 pooled arrays (null) */
    /* 15: the class's tag (what vexel_object_cast_to compares against); null for an unknown class. */
    void *(*vexel_get_class_tag)(const vexel_string_name *p_class);
    /* 16: the object when its class or an ancestor has the tag, else null; null stays null. */
    vexel_object *(*vexel_object_cast_to)(const vexel_object *p_object, void *p_class_tag);
    /* 17: the live object with that instance id, or null. */
    vexel_object *(*vexel_instance_from_id)(uint64_t p_instance_id);
} vexel_core_1_2_api;

typedef struct vexel_core_1_3_api {
    VEXEL_API_HEADER; /* type 0, version 1.3, next: null */
    vexel_api_function _dictionary[1];   /* 0 Dictionary (null) */
    vexel_api_function _pool_arrays[15]; /* 1-15 pooled arrays (null) */
    vexel_api_function _string[3];       /* 16-18 String (null) */
} vexel_core_1_3_api;

/* -- 4. Extensions declared here ---------------------------------------------------------------- */

/* Platform extension, type 3, version 1.1: four slots that return null; nothing stands behind them
 * on this platform. */
typedef struct vexel_platform_api_struct {
    VEXEL_API_HEADER;
    void *(*vexel_platform_reserved_0)(void);
    void *(*vexel_platform_reserved_1)(void);
    void *(*vexel_platform_reserved_2)(void);
    void *(*vexel_platform_reserved_3)(void);
} vexel_platform_api_struct;

/* A video decoder a library supplies; the library owns it and keeps it alive for the whole process.
 * Every operation but the three noted takes the decoder's per-playback data first. */
typedef struct {
    uint8_t _library_bytes[16]; /* neither read nor written by the engine */
    void *(*create_instance_data)(vexel_object *p_playback);
    void (*free_instance_data)(void *p_data);
    const char *(*get_decoder_name)(void);
    const char **(*get_extension_list)(int32_t *r_count);
    vexel_bool (*open_file)(void *p_data, void *p_file);
    vexel_real (*get_length)(const void *p_data);
    vexel_real (*get_playback_position)(const void *p_data);
    void (*seek)(void *p_data, vexel_real p_time);
    void (*set_audio_track)(void *p_data, vexel_int p_track);
    void (*update)(void *p_data, vexel_real p_delta);
    vexel_pool_byte_array *(*get_video_frame)(void *p_data); /* RGBA8 pixels, or null at the end */
    vexel_int (*get_audio_frames)(void *p_data, float *r_buffer, vexel_int p_max_frames);
    vexel_int (*get_channels)(const void *p_data);
    vexel_int (*get_mix_rate)(const void *p_data);
    vexel_vector2 (*get_frame_size)(const void *p_data);
} vexel_videodecoder_interface;

/* Video decoder extension, type 5, version 0.1. The file functions read through the engine file a
 * playback hands its decoder. */
typedef struct vexel_videodecoder_api_struct {
    VEXEL_API_HEADER;
    /* Up to p_size bytes into p_buffer; the count read, -1 for a null file or a negative size. */
    vexel_int (*vexel_videodecoder_file_read)(void *p_file, uint8_t *p_buffer, vexel_int p_size);
    /* Whence 0 from the start, 1 from the position, 2 from the end: the new position, or -1 (not
     * moved) for a null file or a target outside the file; another whence gives the length. */
    int64_t (*vexel_videodecoder_file_seek)(void *p_file, int64_t p_offset, vexel_int p_whence);
    void (*vexel_videodecoder_register_decoder)(const vexel_videodecoder_interface *p_interface);
} vexel_videodecoder_api_struct;

/* The pluginscript (1 slot), arvr (11, then 2) and net (3, then 3) extensions are laid out in the
 * table with those slot counts; their slots are null until their functions are built. */

/* -- 5. Entry points ---------------------------------------------------------------------------- */

typedef struct {
    bool in_editor; /* always false: the server runs without the editor */
    uint64_t core_api_hash;
    uint64_t editor_api_hash;
    uint64_t no_api_hash;
    void (*report_version_mismatch)(const vexel_object *p_library, const char *p_what,
                                    vexel_vxnative_api_version p_want, vexel_vxnative_api_version p_have);
    void (*report_loading_error)(const vexel_object *p_library, const char *p_what);
    vexel_object *vxn_library;        /* the library description object */
    const vexel_core_api *api_struct; /* the core 1.0 record; the same table serves every library */
    const vexel_string *active_library_path; /* the file opened; valid only during the call */
} vexel_vxnative_init_options;

typedef struct {
    bool in_editor;
} vexel_vxnative_terminate_options;

/* The entry points, looked up as the description's prefix followed by "vxnative_init" and
 * "vxnative_terminate". */
typedef void (*vexel_vxnative_init_fn)(vexel_vxnative_init_options *p_options);
typedef void (*vexel_vxnative_terminate_fn)(vexel_vxnative_terminate_options *p_options);

/* A procedure called through the "standard_varcall" call type. */
typedef vexel_variant (*vexel_vxnative_procedure_fn)(vexel_array *p_args);

/* -- Layout checks ------------------------------------------------------------------------------ */

#define VEXEL_API_SLOT_AT(m_record, m_slot, m_first, m_index)                                                          \
    VEXEL_API_STATIC_ASSERT(offsetof(m_record, m_slot) == (m_first) + 8 * (m_index), #m_slot " sits at its slot")

VEXEL_API_STATIC_ASSERT(offsetof(vexel_core_api, num_extensions) == 24, "extension count at offset 24");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_core_api, extensions) == 32, "extension list at offset 32");
VEXEL_API_SLOT_AT(vexel_core_api, _vector2, 40, 24);
VEXEL_API_SLOT_AT(vexel_core_api, _pool_arrays, 40, 155);
VEXEL_API_SLOT_AT(vexel_core_api, _array, 40, 323);
VEXEL_API_SLOT_AT(vexel_core_api, _transform2d, 40, 485);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_get_type, 40, 507);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_new_color, 40, 524);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_as_bool, 40, 537);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_as_object, 40, 554);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_call, 40, 564);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_variant_destroy, 40, 570);
VEXEL_API_SLOT_AT(vexel_core_api, _string, 40, 574);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_object_destroy, 40, 730);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_get_class_constructor, 40, 735);
VEXEL_API_SLOT_AT(vexel_core_api, vexel_print, 40, 743);
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_api) == 5992, "core 1.0 is 744 slots after a 40-byte head");
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_is_instance_valid, 24, 29);
VEXEL_API_SLOT_AT(vexel_core_1_1_api, vexel_variant_evaluate, 24, 34);
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_1_1_api) == 304, "core 1.1 is 35 slots");
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_get_class_tag, 24, 15);
VEXEL_API_SLOT_AT(vexel_core_1_2_api, vexel_instance_from_id, 24, 17);
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_1_2_api) == 168, "core 1.2 is 18 slots");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_core_1_3_api) == 176, "core 1.3 is 19 slots");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_platform_api_struct) == 24 + 4 * 8, "platform 1.1 is 4 slots");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_videodecoder_api_struct) == 24 + 3 * 8, "video decoder 0.1 is 3 slots");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_videodecoder_interface, create_instance_data) == 16, "decoder ops from 16");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_videodecoder_interface, get_frame_size) == 128, "frame size at 128");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_variant_call_error) == 12, "call error is 12 bytes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_variant_type) == 4 && sizeof(vexel_variant_operator) == 4, "32-bit codes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_vxnative_init_options) == 72, "initialisation record is 72 bytes");
VEXEL_API_STATIC_ASSERT(offsetof(vexel_vxnative_init_options, api_struct) == 56, "table address at offset 56");

#undef VEXEL_API_SLOT_AT

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_NATIVE_API_H */
