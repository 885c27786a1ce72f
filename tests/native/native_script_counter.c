/* A native library for the end-to-end case tests/projects/native_script_class: it registers the
 * class "Counter" (extending the engine's Node) with a method "add", which adds its argument to the
 * instance's count and returns the new count, and an integer property "count" (default 0). It
 * reaches the engine only through the function table its initialisation entry point receives. No
 * signal: a signal's name is a String, and the table has no string construction yet. */
#include <stdlib.h>

#include "modules/vxnative/include/vexel_nativescript_api.h"

static const vexel_core_api *core = 0;
static const vexel_nativescript_api_struct *ns = 0;

typedef struct {
    int64_t count;
} counter;

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    core = (const vexel_core_api *)p_options->api_struct;
    for (uint32_t i = 0; core && i < core->num_extensions; i++) {
        if (core->extensions[i]->type == VEXEL_API_NATIVESCRIPT) {
            ns = (const vexel_nativescript_api_struct *)core->extensions[i];
        }
    }
    if (!ns) {
        p_options->report_loading_error(p_options->vxn_library, "no nativescript extension in the table");
    }
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) { (void)p_options; }

static void *counter_create(vexel_object *p_owner, void *p_data) {
    (void)p_owner, (void)p_data;
    return calloc(1, sizeof(counter));
}

static void counter_destroy(vexel_object *p_owner, void *p_data, void *p_userdata) {
    (void)p_owner, (void)p_data;
    free(p_userdata);
}

static vexel_variant counter_add(vexel_object *p_owner, void *p_data, void *p_userdata, int p_argument_count,
                                 vexel_variant **p_arguments) {
    (void)p_owner, (void)p_data;
    counter *self = (counter *)p_userdata;
    if (p_argument_count >= 1) {
        self->count += core->vexel_variant_as_int(p_arguments[0]);
    }
    vexel_variant result;
    core->vexel_variant_new_int(&result, self->count);
    return result;
}

static void counter_set_count(vexel_object *p_owner, void *p_data, void *p_userdata, vexel_variant *p_value) {
    (void)p_owner, (void)p_data;
    ((counter *)p_userdata)->count = core->vexel_variant_as_int(p_value);
}

static vexel_variant counter_get_count(vexel_object *p_owner, void *p_data, void *p_userdata) {
    (void)p_owner, (void)p_data;
    vexel_variant result;
    core->vexel_variant_new_int(&result, ((counter *)p_userdata)->count);
    return result;
}

void vexel_nativescript_init(void *p_handle) {
    if (!ns || !ns->vexel_nativescript_register_class) {
        return;
    }
    vexel_instance_create_func create = {counter_create, 0, 0};
    vexel_instance_destroy_func destroy = {counter_destroy, 0, 0};
    ns->vexel_nativescript_register_class(p_handle, "Counter", "Node", create, destroy);

    vexel_method_attributes attributes = {VEXEL_METHOD_RPC_MODE_DISABLED};
    vexel_instance_method add = {counter_add, 0, 0};
    ns->vexel_nativescript_register_method(p_handle, "Counter", "add", attributes, add);

    vexel_property_attributes count_attributes = {0}; /* an empty hint text is all zero bytes */
    count_attributes.type = VEXEL_VARIANT_TYPE_INT;
    count_attributes.usage = 7; /* stored, shown, sent over the network */
    core->vexel_variant_new_int(&count_attributes.default_value, 0);
    vexel_property_set_func set_count = {counter_set_count, 0, 0};
    vexel_property_get_func get_count = {counter_get_count, 0, 0};
    ns->vexel_nativescript_register_property(p_handle, "Counter", "count", &count_attributes, set_count, get_count);
    core->vexel_variant_destroy(&count_attributes.default_value);
}
