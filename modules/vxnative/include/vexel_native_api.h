/* What a native library sees of the engine when it is loaded: the records handed to its
 * initialisation and termination entry points, the version record of its reports, and the
 * fixed-size value records that cross the boundary. Plain C, so libraries in any language that
 * speaks the C calling convention can use it. */
#ifndef VEXEL_NATIVE_API_H
#define VEXEL_NATIVE_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Engine values held in place, in the engine's own layout: only the engine reads them. */
typedef struct {
    uint8_t _dont_touch_that[24];
} vexel_variant;

typedef struct {
    uint8_t _dont_touch_that[8];
} vexel_array;

typedef struct {
    uint8_t _dont_touch_that[8];
} vexel_string;

typedef void vexel_object;

typedef struct {
    uint32_t major;
    uint32_t minor;
} vexel_vxnative_api_version;

typedef struct {
    bool in_editor;
    uint64_t core_api_hash;
    uint64_t editor_api_hash;
    uint64_t no_api_hash;
    void (*report_version_mismatch)(const vexel_object *p_library, const char *p_what,
                                    vexel_vxnative_api_version p_want, vexel_vxnative_api_version p_have);
    void (*report_loading_error)(const vexel_object *p_library, const char *p_what);
    vexel_object *vxn_library;
    const void *api_struct;
    const vexel_string *active_library_path;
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

/* A call-type handler: calls the procedure at p_procedure with the argument array. */
typedef vexel_variant (*native_call_cb)(void *p_procedure, vexel_array *p_args);

#ifdef __cplusplus
}
#endif

#endif /* VEXEL_NATIVE_API_H */
