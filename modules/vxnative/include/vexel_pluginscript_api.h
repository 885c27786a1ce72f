/* What a native library fills to add a whole script language to the engine: the language
 * description record (360 bytes) with its script description (96) and instance description (80),
 * the manifest a script's analysis returns (57), and the one function of the pluginscript extension
 * of the function table (extension type 2, version 1.0).
 *
 * The engine copies the language record at registration; the texts, lists and functions it points
 * to are read again whenever they are needed, so they must live as long as the language. Every
 * language hook takes the pointer the language's `init` returned first; every script and instance
 * hook the pointer its own `init` returned. Argument records belong to the engine and are valid
 * during the call only; a returned `vexel_string` or `vexel_variant` becomes the engine's. Containers
 * handed over for filling are made empty by the engine and released by it afterwards. Texts of the
 * record are read byte by byte (no UTF-8 decoding). */
#ifndef VEXEL_PLUGINSCRIPT_API_H
#define VEXEL_PLUGINSCRIPT_API_H

#include "vexel_native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void vexel_pluginscript_instance_data;
typedef void vexel_pluginscript_script_data;
typedef void vexel_pluginscript_language_data;

/* What `script_desc.init` makes of a script: the counted members (name to properties) are handed
 * to the engine, which releases them after reading, whatever the result. Packed: 57 bytes. */
#pragma pack(push, 1)
typedef struct {
    vexel_pluginscript_script_data *data; /* given to every instance `init` and to the script `finish` */
    vexel_string_name name;
    vexel_bool is_tool;
    vexel_string_name base;        /* empty, an engine class name, or a script path */
    vexel_dictionary member_lines; /* read by no one */
    vexel_array methods;           /* dictionaries: "name", "args", "default_args", "return", "flags", "rpc_mode" */
    vexel_array signals;           /* dictionaries: "name", "args", "default_args" */
    vexel_array properties;        /* dictionaries: "name", "type", "hint", "hint_string", "usage", "rset_mode" */
} vexel_pluginscript_script_manifest;
#pragma pack(pop)

typedef struct {
    /* Null refuses the instance. */
    vexel_pluginscript_instance_data *(*init)(vexel_pluginscript_script_data *p_data, vexel_object *p_owner);
    void (*finish)(vexel_pluginscript_instance_data *p_data);
    /* True when the library handled the name. */
    vexel_bool (*set_prop)(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name,
                           const vexel_variant *p_value);
    vexel_bool (*get_prop)(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name, vexel_variant *r_ret);
    vexel_variant (*call_method)(vexel_pluginscript_instance_data *p_data, const vexel_string_name *p_method,
                                 const vexel_variant **p_args, vexel_int p_argcount, vexel_variant_call_error *r_error);
    void (*notification)(vexel_pluginscript_instance_data *p_data, vexel_int p_notification);
    void *_unused[2]; /* never read by the engine */
    /* Optional (null): told after the owner's reference count changed; false keeps it alive. */
    void (*refcount_incremented)(vexel_pluginscript_instance_data *p_data);
    vexel_bool (*refcount_decremented)(vexel_pluginscript_instance_data *p_data);
} vexel_pluginscript_instance_desc;

typedef struct {
    /* Analyses a script; a non-OK *r_error refuses it (the manifest's members are still released). */
    vexel_pluginscript_script_manifest (*init)(vexel_pluginscript_language_data *p_data, const vexel_string *p_path,
                                               const vexel_string *p_source, vexel_error *r_error);
    void (*finish)(vexel_pluginscript_script_data *p_data);
    vexel_pluginscript_instance_desc instance_desc;
} vexel_pluginscript_script_desc;

typedef struct {
    const char *name;                   /* required, not empty */
    const char *type;                   /* required, not empty; not used otherwise */
    const char *extension;              /* required: the main file extension, without the dot */
    const char **recognized_extensions; /* required: null-ended, at least one entry */
    vexel_pluginscript_language_data *(*init)(void);               /* required */
    void (*finish)(vexel_pluginscript_language_data *p_data);      /* required */
    const char **reserved_words;     /* null-ended, or null */
    const char **comment_delimiters; /* null-ended, or null */
    const char **string_delimiters;  /* null-ended, or null */
    vexel_bool first_flag;
    vexel_bool second_flag;

    /* Every hook below but add_global_constant is optional (null gives a fixed answer). */
    vexel_string (*get_template_source_code)(vexel_pluginscript_language_data *p_data, const vexel_string *p_class_name,
                                             const vexel_string *p_base_class_name);
    vexel_bool (*validate)(vexel_pluginscript_language_data *p_data, const vexel_string *p_script, vexel_int *r_line_error,
                           vexel_int *r_col_error, vexel_string *r_test_error, const vexel_string *p_path,
                           vexel_pool_string_array *r_functions);
    vexel_int (*find_function)(vexel_pluginscript_language_data *p_data, const vexel_string *p_function,
                               const vexel_string *p_code);
    vexel_string (*make_function)(vexel_pluginscript_language_data *p_data, const vexel_string *p_class,
                                  const vexel_string *p_name, const vexel_pool_string_array *p_args);
    vexel_error (*complete_code)(vexel_pluginscript_language_data *p_data, const vexel_string *p_code,
                                 const vexel_string *p_path, vexel_object *p_owner, vexel_array *r_options,
                                 vexel_bool *r_force, vexel_string *r_call_hint);
    void (*auto_indent_code)(vexel_pluginscript_language_data *p_data, vexel_string *p_code, vexel_int p_from_line,
                             vexel_int p_to_line);
    void (*add_global_constant)(vexel_pluginscript_language_data *p_data, const vexel_string *p_variable,
                                const vexel_variant *p_value); /* required */
    vexel_string (*debug_get_error)(vexel_pluginscript_language_data *p_data);
    vexel_int (*debug_get_stack_level_count)(vexel_pluginscript_language_data *p_data);
    vexel_int (*debug_get_stack_level_line)(vexel_pluginscript_language_data *p_data, vexel_int p_level);
    vexel_string (*debug_get_stack_level_function)(vexel_pluginscript_language_data *p_data, vexel_int p_level);
    vexel_string (*debug_get_stack_level_source)(vexel_pluginscript_language_data *p_data, vexel_int p_level);
    void (*debug_get_stack_level_locals)(vexel_pluginscript_language_data *p_data, vexel_int p_level,
                                         vexel_pool_string_array *r_names, vexel_array *r_values,
                                         vexel_int p_max_subitems, vexel_int p_max_depth);
    void (*debug_get_stack_level_members)(vexel_pluginscript_language_data *p_data, vexel_int p_level,
                                          vexel_pool_string_array *r_names, vexel_array *r_values,
                                          vexel_int p_max_subitems, vexel_int p_max_depth);
    void (*debug_get_globals)(vexel_pluginscript_language_data *p_data, vexel_pool_string_array *r_names,
                              vexel_array *r_values, vexel_int p_max_subitems, vexel_int p_max_depth);
    vexel_string (*debug_parse_stack_level_expression)(vexel_pluginscript_language_data *p_data, vexel_int p_level,
                                                       const vexel_string *p_expression, vexel_int p_max_subitems,
                                                       vexel_int p_max_depth);
    void (*get_public_functions)(vexel_pluginscript_language_data *p_data, vexel_array *r_functions);
    void (*get_public_constants)(vexel_pluginscript_language_data *p_data, vexel_dictionary *r_constants);
    void *_unused[5]; /* never read by the engine */

    vexel_pluginscript_script_desc script_desc;
} vexel_pluginscript_language_desc;

/* Pluginscript extension, type 2, version 1.0. */
typedef struct vexel_pluginscript_api_struct {
    VEXEL_API_HEADER;
    /* Checks the record and registers the language; an incomplete record is reported and refused. */
    void (*vexel_pluginscript_register_language)(const vexel_pluginscript_language_desc *p_desc);
} vexel_pluginscript_api_struct;

#define VEXEL_PLUGINSCRIPT_AT(m_record, m_field, m_offset)                                                             \
    VEXEL_API_STATIC_ASSERT(offsetof(m_record, m_field) == (m_offset), #m_field " sits at its offset")

VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_language_desc, first_flag, 72);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_language_desc, get_template_source_code, 80);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_language_desc, add_global_constant, 128);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_language_desc, get_public_constants, 216);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_language_desc, script_desc, 264);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_script_desc, instance_desc, 16);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_instance_desc, notification, 40);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_instance_desc, refcount_incremented, 64);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_script_manifest, base, 17);
VEXEL_PLUGINSCRIPT_AT(vexel_pluginscript_script_manifest, properties, 49);
VEXEL_API_STATIC_ASSERT(sizeof(vexel_pluginscript_language_desc) == 360, "language record is 360 bytes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_pluginscript_script_desc) == 96, "script record is 96 bytes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_pluginscript_instance_desc) == 80, "instance record is 80 bytes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_pluginscript_script_manifest) == 57, "manifest is 57 bytes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_pluginscript_api_struct) == 24 + 8, "pluginscript 1.0 is 1 slot");

#undef VEXEL_PLUGINSCRIPT_AT

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_PLUGINSCRIPT_API_H */
