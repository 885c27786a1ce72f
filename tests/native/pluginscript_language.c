/* A script language in a native library, for the PluginScript tests and the end-to-end case
 * pluginscript_language: its initialisation entry point registers the language
 * "Tally" (extension "tally") through the pluginscript extension of the function table.
 *
 * The library builds no texts of its own (the table has no string construction yet): the tables of
 * a script's manifest and the names of its property are handed to it, as arrays, through three
 * standard_varcall procedures the project calls before it loads a script:
 *   tally_methods(method dictionaries...), tally_signals(signal dictionaries...),
 *   tally_properties(property dictionaries...), tally_property_names(names...).
 * Its scripts behave alike, whatever their text (which the analysis prints):
 *   - a property whose name is among the handed names holds the instance's integer count;
 *   - a call with exactly one integer argument adds it to the count and answers the new count;
 *     any other call is not one of its methods.
 * Counters of its hooks are exported for the tests. */
#include <stdlib.h>
#include <string.h>

#include "modules/vxnative/include/vexel_pluginscript_api.h"

int tally_language_inits = 0;
int tally_language_finishes = 0;
int tally_script_inits = 0;
int tally_script_finishes = 0;
int tally_instance_inits = 0;
int tally_instance_finishes = 0;
int tally_notifications = 0;
int tally_last_notification = -1;
/* Non-zero: the next script analyses fail with this error. */
int tally_script_error = 0;

static const vexel_core_api *core = 0;
static const vexel_core_1_1_api *core_1_1 = 0;
static int language_data = 0;

/* Kept handed-over arrays, each held in a Variant (a counted reference); nil until handed. */
static vexel_variant kept_methods, kept_signals, kept_properties, kept_property_names;
static int kept_ready = 0;

typedef struct {
    int64_t count;
} tally_instance;

static void keep_nil(vexel_variant *r_kept) { core->vexel_variant_new_nil(r_kept); }

static void keep_array(vexel_variant *r_kept, vexel_array *p_args) {
    core->vexel_variant_destroy(r_kept);
    core->vexel_variant_new_array(r_kept, p_args);
}

/* A new counted array from a kept one (empty when nothing was handed). */
static vexel_array array_of(const vexel_variant *p_kept) { return core->vexel_variant_as_array(p_kept); }

/* A String argument seen as a Variant without copying it: the record's type code, then the String
 * in place. Read only, never released. */
static void string_view(vexel_variant *r_view, const vexel_string *p_string) {
    const int32_t type = VEXEL_VARIANT_TYPE_STRING;
    memset(r_view, 0, sizeof(*r_view));
    memcpy(r_view, &type, sizeof(type));
    memcpy((uint8_t *)r_view + 8, p_string, sizeof(*p_string));
}

static int is_property_name(const vexel_string *p_name) {
    vexel_variant name, found;
    vexel_bool valid = 0;
    int answer;
    if (!core_1_1 || !core_1_1->vexel_variant_evaluate) {
        return 0;
    }
    string_view(&name, p_name);
    core->vexel_variant_new_nil(&found); /* evaluate writes over a value, not raw memory */
    core_1_1->vexel_variant_evaluate(VEXEL_VARIANT_OP_IN, &name, &kept_property_names, &found, &valid);
    answer = valid && core->vexel_variant_as_bool(&found);
    core->vexel_variant_destroy(&found);
    return answer;
}

/* -- Procedures the project calls through standard_varcall ---------------------------------------- */

vexel_variant tally_methods(vexel_array *p_args) {
    vexel_variant none;
    keep_array(&kept_methods, p_args);
    core->vexel_variant_new_nil(&none);
    return none;
}

vexel_variant tally_signals(vexel_array *p_args) {
    vexel_variant none;
    keep_array(&kept_signals, p_args);
    core->vexel_variant_new_nil(&none);
    return none;
}

vexel_variant tally_properties(vexel_array *p_args) {
    vexel_variant none;
    keep_array(&kept_properties, p_args);
    core->vexel_variant_new_nil(&none);
    return none;
}

vexel_variant tally_property_names(vexel_array *p_args) {
    vexel_variant none;
    keep_array(&kept_property_names, p_args);
    core->vexel_variant_new_nil(&none);
    return none;
}

/* -- Language hooks -------------------------------------------------------------------------------- */

static vexel_pluginscript_language_data *language_init(void) {
    tally_language_inits++;
    return &language_data;
}

static void language_finish(vexel_pluginscript_language_data *p_data) {
    (void)p_data;
    tally_language_finishes++;
}

static void add_global_constant(vexel_pluginscript_language_data *p_data, const vexel_string *p_variable,
                                const vexel_variant *p_value) {
    (void)p_data, (void)p_variable, (void)p_value;
}

static vexel_pluginscript_script_manifest script_init(vexel_pluginscript_language_data *p_data,
                                                      const vexel_string *p_path, const vexel_string *p_source,
                                                      vexel_error *r_error) {
    vexel_pluginscript_script_manifest manifest;
    vexel_variant nil;
    vexel_dictionary lines;
    vexel_array methods, signals, properties;
    (void)p_data, (void)p_path;
    tally_script_inits++;
    if (core->vexel_print) {
        core->vexel_print(p_source);
    }
    memset(&manifest, 0, sizeof(manifest)); /* empty name and base: no parent */
    core->vexel_variant_new_nil(&nil);
    lines = core->vexel_variant_as_dictionary(&nil);
    methods = array_of(&kept_methods);
    signals = array_of(&kept_signals);
    properties = array_of(&kept_properties);
    memcpy(&manifest.member_lines, &lines, sizeof(lines));
    memcpy(&manifest.methods, &methods, sizeof(methods));
    memcpy(&manifest.signals, &signals, sizeof(signals));
    memcpy(&manifest.properties, &properties, sizeof(properties));
    manifest.data = malloc(1);
    *r_error = (vexel_error)tally_script_error;
    if (tally_script_error) {
        free(manifest.data);
        manifest.data = 0;
    }
    return manifest;
}

static void script_finish(vexel_pluginscript_script_data *p_data) {
    tally_script_finishes++;
    free(p_data);
}

/* -- Instance hooks -------------------------------------------------------------------------------- */

static vexel_pluginscript_instance_data *instance_init(vexel_pluginscript_script_data *p_data, vexel_object *p_owner) {
    tally_instance *instance = (tally_instance *)calloc(1, sizeof(tally_instance));
    (void)p_data, (void)p_owner;
    tally_instance_inits++;
    return instance;
}

static void instance_finish(vexel_pluginscript_instance_data *p_data) {
    tally_instance_finishes++;
    free(p_data);
}

static vexel_bool set_prop(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name,
                           const vexel_variant *p_value) {
    if (!is_property_name(p_name)) {
        return 0;
    }
    ((tally_instance *)p_data)->count = core->vexel_variant_as_int(p_value);
    return 1;
}

static vexel_bool get_prop(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name, vexel_variant *r_ret) {
    if (!is_property_name(p_name)) {
        return 0;
    }
    core->vexel_variant_destroy(r_ret); /* the caller's value is overwritten */
    core->vexel_variant_new_int(r_ret, ((tally_instance *)p_data)->count);
    return 1;
}

static vexel_variant call_method(vexel_pluginscript_instance_data *p_data, const vexel_string_name *p_method,
                                 const vexel_variant **p_args, vexel_int p_argcount, vexel_variant_call_error *r_error) {
    tally_instance *instance = (tally_instance *)p_data;
    vexel_variant ret;
    (void)p_method;
    core->vexel_variant_new_nil(&ret);
    if (p_argcount != 1 || core->vexel_variant_get_type(p_args[0]) != VEXEL_VARIANT_TYPE_INT) {
        r_error->error = VEXEL_CALL_ERROR_METHOD_NOT_FOUND;
        return ret;
    }
    instance->count += core->vexel_variant_as_int(p_args[0]);
    r_error->error = VEXEL_CALL_ERROR_CALL_OK;
    core->vexel_variant_new_int(&ret, instance->count);
    return ret;
}

static void notification(vexel_pluginscript_instance_data *p_data, vexel_int p_notification) {
    (void)p_data;
    tally_notifications++;
    tally_last_notification = p_notification;
}

static const char *recognized_extensions[] = {"tally", 0};
static const char *reserved_words[] = {"tally", "reset", 0};

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    static vexel_pluginscript_language_desc desc;
    const vexel_pluginscript_api_struct *pluginscript = 0;
    unsigned i;
    core = p_options->api_struct;
    core_1_1 = (const vexel_core_1_1_api *)core->next;
    if (!kept_ready) {
        keep_nil(&kept_methods);
        keep_nil(&kept_signals);
        keep_nil(&kept_properties);
        keep_nil(&kept_property_names);
        kept_ready = 1;
    }
    for (i = 0; i < core->num_extensions; i++) {
        if (core->extensions[i]->type == VEXEL_API_PLUGINSCRIPT) {
            pluginscript = (const vexel_pluginscript_api_struct *)core->extensions[i];
        }
    }
    if (!pluginscript || !pluginscript->vexel_pluginscript_register_language) {
        return;
    }
    memset(&desc, 0, sizeof(desc));
    desc.name = "Tally";
    desc.type = "Tally";
    desc.extension = "tally";
    desc.recognized_extensions = recognized_extensions;
    desc.reserved_words = reserved_words;
    desc.init = language_init;
    desc.finish = language_finish;
    desc.add_global_constant = add_global_constant;
    desc.script_desc.init = script_init;
    desc.script_desc.finish = script_finish;
    desc.script_desc.instance_desc.init = instance_init;
    desc.script_desc.instance_desc.finish = instance_finish;
    desc.script_desc.instance_desc.set_prop = set_prop;
    desc.script_desc.instance_desc.get_prop = get_prop;
    desc.script_desc.instance_desc.call_method = call_method;
    desc.script_desc.instance_desc.notification = notification;
    pluginscript->vexel_pluginscript_register_language(&desc);
    /* The engine copied the record: overwriting it changes nothing. */
    desc.name = "Overwritten";
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) { (void)p_options; }
