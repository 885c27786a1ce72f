/* A native library for the native-script tests: from its "nativescript_init" it registers two
 * classes through the nativescript records of the function table, counts the calls of its entry
 * points and of its free_data functions, and keeps the handle it received. The tests read its
 * counters through symbol lookups.
 *
 *   NativeBase (extends the engine's Reference): method "base_value" answers 7.
 *   NativeCounter (extends NativeBase): method "add" (one int, remote) adds to its count and answers
 *   the sum; property "count" (int, default 0); signal named by ns_signal_name with one int argument
 *   (default 5); type tag &ns_type_tag.
 *
 * With no nativescript records in the table (or no slots filled) it registers nothing. */
#include <string.h>

#include "modules/vxnative/include/vexel_nativescript_api.h"

int ns_init_calls = 0;
int ns_terminate_calls = 0;
int ns_nativescript_init_calls = 0;
int ns_nativescript_terminate_calls = 0;
int ns_frame_calls = 0;
int ns_thread_enter_calls = 0;
int ns_thread_exit_calls = 0;
int ns_freed = 0;     /* free_data calls */
int ns_instances = 0; /* userdata made and not yet destroyed */
int ns_type_tag = 0;  /* its address is NativeCounter's type tag */
void *ns_last_handle = 0;
/* The signal's name, handed over by the tests: the table has no string construction yet. Zero is
 * the empty string. */
vexel_string ns_signal_name;

static const vexel_core_api *core = 0;

typedef struct {
    int64_t count;
} counter;

/* Int values through the table's Variant slots where they are filled; else through the record's
 * documented layout (32-bit type code, 4 unused bytes, then the 64-bit integer), which an int needs
 * no release of. */
static void new_int(vexel_variant *r_dest, int64_t p_value) {
    const int32_t type = VEXEL_VARIANT_TYPE_INT;
    if (core && core->vexel_variant_new_int) {
        core->vexel_variant_new_int(r_dest, p_value);
        return;
    }
    memset(r_dest, 0, sizeof(*r_dest));
    memcpy(r_dest, &type, sizeof(type));
    memcpy((uint8_t *)r_dest + 8, &p_value, sizeof(p_value));
}

static int64_t as_int(const vexel_variant *p_value) {
    int32_t type;
    int64_t value;
    if (core && core->vexel_variant_as_int) {
        return core->vexel_variant_as_int(p_value);
    }
    memcpy(&type, p_value, sizeof(type));
    if (type != VEXEL_VARIANT_TYPE_INT) {
        return 0;
    }
    memcpy(&value, (const uint8_t *)p_value + 8, sizeof(value));
    return value;
}

static void destroy_int(vexel_variant *p_value) {
    if (core && core->vexel_variant_destroy) {
        core->vexel_variant_destroy(p_value);
    }
}

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    ns_init_calls++;
    core = (const vexel_core_api *)p_options->api_struct;
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) {
    (void)p_options;
    ns_terminate_calls++;
}

static void free_data(void *p_data) {
    (void)p_data;
    ns_freed++;
}

static void *counter_create(vexel_object *p_owner, void *p_data) {
    counter *self = (counter *)core->vexel_alloc(sizeof(counter));
    (void)p_owner, (void)p_data;
    if (self) {
        self->count = 0;
        ns_instances++;
    }
    return self;
}

static void counter_destroy(vexel_object *p_owner, void *p_data, void *p_userdata) {
    (void)p_owner, (void)p_data;
    if (p_userdata) {
        core->vexel_free(p_userdata);
        ns_instances--;
    }
}

static vexel_variant base_value(vexel_object *p_owner, void *p_data, void *p_userdata, int p_argument_count,
                                vexel_variant **p_arguments) {
    _Alignas(8) vexel_variant result; /* the record has byte alignment; the engine writes a Variant */
    (void)p_owner, (void)p_data, (void)p_userdata, (void)p_argument_count, (void)p_arguments;
    new_int(&result, 7);
    return result;
}

static vexel_variant counter_add(vexel_object *p_owner, void *p_data, void *p_userdata, int p_argument_count,
                                 vexel_variant **p_arguments) {
    counter *self = (counter *)p_userdata;
    _Alignas(8) vexel_variant result; /* the record has byte alignment; the engine writes a Variant */
    (void)p_owner, (void)p_data;
    if (p_argument_count >= 1) {
        self->count += as_int(p_arguments[0]);
    }
    new_int(&result, self->count);
    return result;
}

static void counter_set(vexel_object *p_owner, void *p_data, void *p_userdata, vexel_variant *p_value) {
    (void)p_owner, (void)p_data;
    ((counter *)p_userdata)->count = as_int(p_value);
}

static vexel_variant counter_get(vexel_object *p_owner, void *p_data, void *p_userdata) {
    _Alignas(8) vexel_variant result; /* the record has byte alignment; the engine writes a Variant */
    (void)p_owner, (void)p_data;
    new_int(&result, ((counter *)p_userdata)->count);
    return result;
}

static const vexel_api_struct *find_extension(vexel_api_type p_type) {
    unsigned i;
    if (!core) {
        return 0;
    }
    for (i = 0; i < core->num_extensions; i++) {
        if (core->extensions[i] && core->extensions[i]->type == (uint32_t)p_type) {
            return core->extensions[i];
        }
    }
    return 0;
}

void vexel_nativescript_init(void *p_handle) {
    const vexel_nativescript_api_struct *ns = (const vexel_nativescript_api_struct *)find_extension(VEXEL_API_NATIVESCRIPT);
    const vexel_nativescript_1_1_api_struct *ns_1_1;
    vexel_instance_create_func create = {counter_create, 0, free_data};
    vexel_instance_destroy_func destroy = {counter_destroy, 0, free_data};
    vexel_method_attributes plain = {VEXEL_METHOD_RPC_MODE_DISABLED};
    vexel_method_attributes remote = {VEXEL_METHOD_RPC_MODE_REMOTE};
    vexel_instance_method base_method = {base_value, 0, free_data};
    vexel_instance_method add_method = {counter_add, 0, free_data};
    vexel_property_set_func setter = {counter_set, 0, free_data};
    vexel_property_get_func getter = {counter_get, 0, free_data};
    vexel_property_attributes count_attributes;
    vexel_signal_argument signal_argument;
    vexel_signal signal;
    vexel_method_arg add_argument;
    _Alignas(8) vexel_variant aligned_value;

    ns_nativescript_init_calls++;
    ns_last_handle = p_handle;
    if (!ns || !ns->vexel_nativescript_register_class || !ns->next) {
        return;
    }
    ns_1_1 = (const vexel_nativescript_1_1_api_struct *)ns->next;

    ns->vexel_nativescript_register_class(p_handle, "NativeBase", "Reference", create, destroy);
    ns->vexel_nativescript_register_method(p_handle, "NativeBase", "base_value", plain, base_method);

    ns->vexel_nativescript_register_class(p_handle, "NativeCounter", "NativeBase", create, destroy);
    ns->vexel_nativescript_register_method(p_handle, "NativeCounter", "add", remote, add_method);

    memset(&count_attributes, 0, sizeof(count_attributes)); /* zero: the empty hint text */
    count_attributes.rset_mode = VEXEL_METHOD_RPC_MODE_DISABLED;
    count_attributes.type = VEXEL_VARIANT_TYPE_INT;
    count_attributes.usage = 7;
    /* Records may stand at any offset: values are made in aligned storage and moved in and out. */
    new_int(&aligned_value, 0);
    memcpy(&count_attributes.default_value, &aligned_value, sizeof(aligned_value));
    ns->vexel_nativescript_register_property(p_handle, "NativeCounter", "count", &count_attributes, setter, getter);
    memcpy(&aligned_value, &count_attributes.default_value, sizeof(aligned_value));
    destroy_int(&aligned_value);

    memset(&signal_argument, 0, sizeof(signal_argument));
    signal_argument.type = VEXEL_VARIANT_TYPE_INT;
    signal_argument.usage = 7;
    new_int(&aligned_value, 5);
    memcpy(&signal_argument.default_value, &aligned_value, sizeof(aligned_value));
    memset(&signal, 0, sizeof(signal));
    signal.name = ns_signal_name;
    signal.argument_count = 1;
    signal.arguments = &signal_argument;
    signal.default_count = 1;
    ns->vexel_nativescript_register_signal(p_handle, "NativeCounter", &signal);
    memcpy(&aligned_value, &signal_argument.default_value, sizeof(aligned_value));
    destroy_int(&aligned_value);

    memset(&add_argument, 0, sizeof(add_argument));
    add_argument.type = VEXEL_VARIANT_TYPE_INT;
    ns_1_1->vexel_nativescript_set_method_argument_information(p_handle, "NativeCounter", "add", 1, &add_argument);
    ns_1_1->vexel_nativescript_set_type_tag(p_handle, "NativeCounter", &ns_type_tag);
}

void vexel_nativescript_terminate(const vexel_string *p_library_path) {
    (void)p_library_path;
    ns_nativescript_terminate_calls++;
}

void vexel_nativescript_frame(void) { ns_frame_calls++; }

void vexel_nativescript_thread_enter(void) { ns_thread_enter_calls++; }

void vexel_nativescript_thread_exit(void) { ns_thread_exit_calls++; }

/* Answers the userdata and type tag the engine reports for an object, through the table. */
void *ns_userdata_of(vexel_object *p_object) {
    const vexel_nativescript_api_struct *ns = (const vexel_nativescript_api_struct *)find_extension(VEXEL_API_NATIVESCRIPT);
    return ns && ns->vexel_nativescript_get_userdata ? ns->vexel_nativescript_get_userdata(p_object) : 0;
}

const void *ns_type_tag_of(const vexel_object *p_object) {
    const vexel_nativescript_api_struct *ns = (const vexel_nativescript_api_struct *)find_extension(VEXEL_API_NATIVESCRIPT);
    const vexel_nativescript_1_1_api_struct *ns_1_1 = ns ? (const vexel_nativescript_1_1_api_struct *)ns->next : 0;
    return ns_1_1 && ns_1_1->vexel_nativescript_get_type_tag ? ns_1_1->vexel_nativescript_get_type_tag(p_object) : 0;
}
