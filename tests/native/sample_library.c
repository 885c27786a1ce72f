/* A native library for the tests: counts the calls of its entry points, keeps what it was handed,
 * walks the function table's versions and extensions when it is initialised, and exports small
 * functions that use the table the way a real library would. The tests reach all of it through
 * symbol lookups. */
#include <stdio.h>
#include <string.h>

#include "modules/vxnative/include/vexel_native_api.h"

int sample_init_calls = 0;
int sample_terminate_calls = 0;
vexel_vxnative_init_options sample_last_init;
vexel_array *sample_last_args = 0;

/* What the walk at initialisation found: "core 1.0 1.1 ...; 1: 1.0 1.1; 2: ..." */
char sample_walk[256];

static const vexel_core_api *api = 0;

static void append(const char *p_text) {
    size_t used = strlen(sample_walk);
    if (used + strlen(p_text) < sizeof(sample_walk)) {
        strcat(sample_walk, p_text);
    }
}

static void append_version(const vexel_api_struct *p_record) {
    char text[32];
    snprintf(text, sizeof(text), " %u.%u", p_record->version.major, p_record->version.minor);
    append(text);
}

static void walk_table(const vexel_core_api *p_api) {
    const vexel_api_struct *record;
    unsigned i;
    sample_walk[0] = 0;
    if (!p_api) {
        append("no table");
        return;
    }
    append("core");
    for (record = (const vexel_api_struct *)p_api; record; record = record->next) {
        append_version(record);
    }
    for (i = 0; i < p_api->num_extensions; i++) {
        char text[16];
        snprintf(text, sizeof(text), "; %u:", p_api->extensions[i]->type);
        append(text);
        for (record = p_api->extensions[i]; record; record = record->next) {
            append_version(record);
        }
    }
}

/* The record of one type and version, or null. */
static const vexel_api_struct *find_record(unsigned p_type, unsigned p_major, unsigned p_minor) {
    const vexel_api_struct *record = 0;
    unsigned i;
    if (p_type == VEXEL_API_CORE) {
        record = (const vexel_api_struct *)api;
    }
    for (i = 0; !record && i < api->num_extensions; i++) {
        if (api->extensions[i]->type == p_type) {
            record = api->extensions[i];
        }
    }
    for (; record; record = record->next) {
        if (record->version.major == p_major && record->version.minor == p_minor) {
            return record;
        }
    }
    return 0;
}

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    sample_init_calls++;
    sample_last_init = *p_options;
    api = p_options->api_struct;
    walk_table(api);
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) {
    (void)p_options;
    sample_terminate_calls++;
}

/* The entry point of a singleton library (the project starts those at registration). */
int sample_singleton_calls = 0;
void vexel_vxnative_singleton(void) { sample_singleton_calls++; }

/* The same entry points under another prefix. */
void other_vxnative_init(vexel_vxnative_init_options *p_options) { vexel_vxnative_init(p_options); }

vexel_variant sample_procedure(vexel_array *p_args) {
    vexel_variant nil;
    sample_last_args = p_args;
    memset(&nil, 0, sizeof(nil));
    return nil;
}

/* 1 when the table has that extension version; otherwise reports the mismatch the way libraries
 * do, naming the highest version there is, and answers 0. */
int sample_require(unsigned p_type, const char *p_name, unsigned p_major, unsigned p_minor) {
    const vexel_api_struct *record;
    vexel_api_version want = {p_major, p_minor};
    vexel_api_version have = {0, 0};
    unsigned i;
    if (find_record(p_type, p_major, p_minor)) {
        return 1;
    }
    for (i = 0; i < api->num_extensions; i++) {
        if (api->extensions[i]->type == p_type) {
            for (record = api->extensions[i]; record; record = record->next) {
                have = record->version;
            }
        }
    }
    sample_last_init.report_version_mismatch(sample_last_init.vxn_library, p_name, want, have);
    return 0;
}

/* -- Global functions ---------------------------------------------------------------------------- */

vexel_object *sample_get_singleton(const char *p_name) { return api->vexel_global_get_singleton(p_name); }

void sample_destroy(vexel_object *p_object) { api->vexel_object_destroy(p_object); }

/* A new object of the class through its constructor; null when the class has none. */
vexel_object *sample_construct(const char *p_class) {
    vexel_class_constructor constructor = api->vexel_get_class_constructor(p_class);
    return constructor ? constructor() : 0;
}

int sample_is_instance_valid(const vexel_object *p_object) {
    const vexel_core_1_1_api *core_1_1 = (const vexel_core_1_1_api *)find_record(VEXEL_API_CORE, 1, 1);
    return core_1_1->vexel_is_instance_valid(p_object);
}

/* The object as the class, through the class's tag. */
vexel_object *sample_cast(const vexel_object *p_object, const vexel_string_name *p_class) {
    const vexel_core_1_2_api *core_1_2 = (const vexel_core_1_2_api *)find_record(VEXEL_API_CORE, 1, 2);
    return core_1_2->vexel_object_cast_to(p_object, core_1_2->vexel_get_class_tag(p_class));
}

vexel_object *sample_instance_from_id(uint64_t p_id) {
    const vexel_core_1_2_api *core_1_2 = (const vexel_core_1_2_api *)find_record(VEXEL_API_CORE, 1, 2);
    return core_1_2->vexel_instance_from_id(p_id);
}

void sample_warn(const char *p_text) { api->vexel_print_warning(p_text, "sample_warn", "sample_library.c", 42); }

void sample_print(const vexel_string *p_text) { api->vexel_print(p_text); }

/* Fills a block from the engine's allocator, grows it and checks the first bytes survived. */
int sample_memory(void) {
    unsigned char *block = (unsigned char *)api->vexel_alloc(16);
    int kept;
    if (!block) {
        return 0;
    }
    memset(block, 0x5a, 16);
    block = (unsigned char *)api->vexel_realloc(block, 4096);
    if (!block) {
        return 0;
    }
    kept = block[0] == 0x5a && block[15] == 0x5a;
    api->vexel_free(block);
    return kept;
}

/* The platform slots, which answer null. */
int sample_platform_slots_null(void) {
    const vexel_platform_api_struct *platform =
        (const vexel_platform_api_struct *)find_record(VEXEL_API_PLATFORM, 1, 1);
    return platform && !platform->vexel_platform_reserved_0() && !platform->vexel_platform_reserved_3();
}

/* -- Values ------------------------------------------------------------------------------------- */

/* An integer into a Variant and back out; -1 when the Variant did not say it holds an int. */
int64_t sample_int_round_trip(int64_t p_value) {
    vexel_variant value;
    int64_t result;
    api->vexel_variant_new_int(&value, p_value);
    result = api->vexel_variant_get_type(&value) == VEXEL_VARIANT_TYPE_INT ? api->vexel_variant_as_int(&value) : -1;
    api->vexel_variant_destroy(&value);
    return result;
}

/* Calls p_method of p_class on p_object with one integer argument, answering the integer result
 * and the call's error kind. */
int64_t sample_call_int(vexel_object *p_object, const char *p_class, const char *p_method, int64_t p_argument,
                        int *r_error) {
    vexel_method_bind *bind = api->vexel_method_bind_get_method(p_class, p_method);
    vexel_variant argument;
    const vexel_variant *arguments[1];
    vexel_variant_call_error error;
    vexel_variant result;
    int64_t value;
    if (!bind) {
        *r_error = -1;
        return 0;
    }
    api->vexel_variant_new_int(&argument, p_argument);
    arguments[0] = &argument;
    result = api->vexel_method_bind_call(bind, p_object, arguments, 1, &error);
    *r_error = error.error;
    value = api->vexel_variant_as_int(&result);
    api->vexel_variant_destroy(&result);
    api->vexel_variant_destroy(&argument);
    return value;
}
