/* What a native library needs to describe its script classes to the engine: the callback records
 * it hands over, the attribute and description records, and the functions of the nativescript
 * extension of the function table (extension type 1, versions 1.0 and 1.1). */
#ifndef VEXEL_NATIVESCRIPT_API_H
#define VEXEL_NATIVESCRIPT_API_H

#include "vexel_native_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* RPC modes of methods and remote-set modes of properties; any other value counts as disabled. */
typedef VEXEL_API_ENUM {
    VEXEL_METHOD_RPC_MODE_DISABLED,
    VEXEL_METHOD_RPC_MODE_REMOTE,
    VEXEL_METHOD_RPC_MODE_MASTER,
    VEXEL_METHOD_RPC_MODE_PUPPET,
    VEXEL_METHOD_RPC_MODE_REMOTESYNC,
    VEXEL_METHOD_RPC_MODE_MASTERSYNC,
    VEXEL_METHOD_RPC_MODE_PUPPETSYNC,
} vexel_method_rpc_mode;

typedef struct {
    vexel_method_rpc_mode rpc_mode;
} vexel_method_attributes;

typedef struct {
    vexel_method_rpc_mode rset_mode;
    int32_t type; /* engine Variant type */
    int32_t hint; /* engine property hint; 19 (resource type) takes the class name from hint_string */
    vexel_string hint_string;
    uint32_t usage;
    vexel_variant default_value;
} vexel_property_attributes;

/* Callback records: the function, the library's data passed back on every call, and free_data,
 * called once with data when the engine drops the record at unload (may be null). userdata is what
 * the class's create function returned for the owner. The engine owns a returned variant. */
typedef struct {
    void *(*create)(vexel_object *p_owner, void *p_data);
    void *data;
    void (*free_data)(void *p_data);
} vexel_instance_create_func;

typedef struct {
    void (*destroy)(vexel_object *p_owner, void *p_data, void *p_userdata);
    void *data;
    void (*free_data)(void *p_data);
} vexel_instance_destroy_func;

typedef struct {
    vexel_variant (*call)(vexel_object *p_owner, void *p_data, void *p_userdata, int p_argument_count,
                          vexel_variant **p_arguments);
    void *data;
    void (*free_data)(void *p_data);
} vexel_instance_method;

typedef struct {
    void (*set)(vexel_object *p_owner, void *p_data, void *p_userdata, vexel_variant *p_value);
    void *data;
    void (*free_data)(void *p_data);
} vexel_property_set_func;

typedef struct {
    vexel_variant (*get)(vexel_object *p_owner, void *p_data, void *p_userdata);
    void *data;
    void (*free_data)(void *p_data);
} vexel_property_get_func;

typedef struct {
    vexel_string name;
    int32_t type;
    int32_t hint;
    vexel_string hint_string;
    uint32_t usage;
    vexel_variant default_value;
} vexel_signal_argument;

/* The engine reads these fields and nothing beyond. Default values are those of the first
 * default_count argument records (clamped to 0..argument_count). */
typedef struct {
    vexel_string name;
    int32_t argument_count;
    vexel_signal_argument *arguments;
    int32_t default_count;
} vexel_signal;

typedef struct {
    vexel_string name;
    int32_t type;
    int32_t hint;
    vexel_string hint_string;
} vexel_method_arg;

/* Callbacks that keep per-object data of the library ("binding data"), registered under a binding
 * index. */
typedef struct {
    void *(*create_binding)(void *p_data, const void *p_global_type_tag, vexel_object *p_object);
    void (*free_binding)(void *p_data, void *p_binding);
    void (*refcount_incremented)(void *p_binding, vexel_object *p_object);
    vexel_bool (*refcount_decremented)(void *p_binding, vexel_object *p_object);
    void *data;
    void (*free_data)(void *p_data);
} vexel_instance_binding_functions;

/* The library's class-registration entry point: its symbol prefix followed by "nativescript_init". */
typedef void (*vexel_nativescript_init_fn)(void *p_handle);
/* Called at shutdown with a copy of the library path; prefix followed by "nativescript_terminate". */
typedef void (*vexel_nativescript_terminate_fn)(const vexel_string *p_library_path);
/* "nativescript_frame", "nativescript_thread_enter", "nativescript_thread_exit". */
typedef void (*vexel_nativescript_hook_fn)(void);

/* The nativescript extension records (type VEXEL_API_NATIVESCRIPT): a library finds the 1.0 record
 * in the core record's extension list and the 1.1 record at its next. Each function takes the
 * handle "nativescript_init" received where it names a class. */
typedef struct vexel_nativescript_api_struct {
    VEXEL_API_HEADER; /* version 1.0, next: 1.1 */
    void (*vexel_nativescript_register_class)(void *p_handle, const char *p_name, const char *p_base,
                                              vexel_instance_create_func p_create_func,
                                              vexel_instance_destroy_func p_destroy_func);
    void (*vexel_nativescript_register_tool_class)(void *p_handle, const char *p_name, const char *p_base,
                                                   vexel_instance_create_func p_create_func,
                                                   vexel_instance_destroy_func p_destroy_func);
    void (*vexel_nativescript_register_method)(void *p_handle, const char *p_name, const char *p_function_name,
                                               vexel_method_attributes p_attr, vexel_instance_method p_method);
    /* The attributes are copied; the library keeps and destroys its own hint text and default. */
    void (*vexel_nativescript_register_property)(void *p_handle, const char *p_name, const char *p_path,
                                                 vexel_property_attributes *p_attr,
                                                 vexel_property_set_func p_set_func,
                                                 vexel_property_get_func p_get_func);
    void (*vexel_nativescript_register_signal)(void *p_handle, const char *p_name, const vexel_signal *p_signal);
    /* The userdata of the object's native script instance; null for another language's or none. */
    void *(*vexel_nativescript_get_userdata)(vexel_object *p_instance);
} vexel_nativescript_api_struct;

typedef struct vexel_nativescript_1_1_api_struct {
    VEXEL_API_HEADER; /* version 1.1, next: null */
    void (*vexel_nativescript_set_method_argument_information)(void *p_handle, const char *p_name,
                                                               const char *p_function_name, int p_num_args,
                                                               const vexel_method_arg *p_args);
    void (*vexel_nativescript_set_class_documentation)(void *p_handle, const char *p_name,
                                                       vexel_string p_documentation);
    void (*vexel_nativescript_set_method_documentation)(void *p_handle, const char *p_name,
                                                        const char *p_function_name, vexel_string p_documentation);
    void (*vexel_nativescript_set_property_documentation)(void *p_handle, const char *p_name, const char *p_path,
                                                          vexel_string p_documentation);
    void (*vexel_nativescript_set_signal_documentation)(void *p_handle, const char *p_name,
                                                        const char *p_signal_name, vexel_string p_documentation);
    void (*vexel_nativescript_set_global_type_tag)(int p_idx, const char *p_name, const void *p_type_tag);
    const void *(*vexel_nativescript_get_global_type_tag)(int p_idx, const char *p_name);
    void (*vexel_nativescript_set_type_tag)(void *p_handle, const char *p_name, const void *p_type_tag);
    /* The type tag of the object's native script class (not its bases'); null when none. */
    const void *(*vexel_nativescript_get_type_tag)(const vexel_object *p_object);
    /* The binding index of the callbacks, reused from an unregistered one where possible. */
    int (*vexel_nativescript_register_instance_binding_data_functions)(
        vexel_instance_binding_functions p_binding_functions);
    void (*vexel_nativescript_unregister_instance_binding_data_functions)(int p_idx);
    /* Made by the index's create_binding on the first call for the object; null when refused. */
    void *(*vexel_nativescript_get_instance_binding_data)(int p_idx, vexel_object *p_object);
    void (*vexel_nativescript_profiling_add_data)(const char *p_signature, uint64_t p_time);
} vexel_nativescript_1_1_api_struct;

VEXEL_API_STATIC_ASSERT(sizeof(vexel_method_rpc_mode) == 4, "32-bit mode codes");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_nativescript_api_struct) == 24 + 6 * 8, "nativescript 1.0 is 6 slots");
VEXEL_API_STATIC_ASSERT(sizeof(vexel_nativescript_1_1_api_struct) == 24 + 13 * 8, "nativescript 1.1 is 13 slots");

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_NATIVESCRIPT_API_H */
