/* A script language in a native library, for the PluginScript tests and the end-to-end case
 * pluginscript_language: its initialisation entry point registers the language "Tally" (extension
 * "tally") through the pluginscript extension of the function table.
 *
 * A Tally script is a list of statements, one a line; blank lines and lines whose first word starts
 * with "#" are skipped:
 *   extends <class or script path>   the script's parent (the last one counts)
 *   var <name>                       an integer property, 0 in a new instance
 *   func <name> <var>                a method taking one integer ("amount"): adds it to the var
 *                                    and answers the new value
 *   remote func <name> <var>         the same, callable by remote peers (RPC mode remote)
 *   signal <name>                    a signal with one integer argument ("value")
 * Any other line, or a func naming a var not declared above it, fails the analysis with
 * ERR_PARSE_ERROR and a reported error naming the line.
 *
 * The library reads the text and builds the manifest (its method, signal and property tables and
 * its member lines) with the String, Array and Dictionary functions of the table, as a language
 * library does. Counters of its hooks are exported for the tests. */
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
int tally_refcount_increments = 0;
int tally_refcount_decrements = 0;
/* Non-zero: instances answer false when their owner's count falls, keeping it alive. */
int tally_keep_owners = 0;

enum { TALLY_OK = 0, TALLY_ERR_PARSE_ERROR = 43 }; /* the engine's Error codes */
enum { TALLY_RPC_MODE_DISABLED = 0, TALLY_RPC_MODE_REMOTE = 1 };

static const vexel_core_api *core = 0;
static int language_data = 0;

typedef struct {
    vexel_string name;
    int var; /* index into the script's vars */
    int remote;
} tally_func;

/* What the analysis of one script keeps for its instances. A reload finishes the script's data
 * while instances made from it live on, so each instance holds a count of it too. */
typedef struct {
    int users; /* the script and its live instances */
    int var_count;
    vexel_string *vars;
    int func_count;
    tally_func *funcs;
} tally_script;

typedef struct {
    tally_script *script; /* one of its users */
    int64_t *values;      /* one per var */
} tally_instance;

/* -- Values through the table --------------------------------------------------------------------- */

static vexel_string text(const char *p_chars) { return core->vexel_string_chars_to_utf8(p_chars); }

static int equals(const vexel_string *p_string, const char *p_chars) {
    vexel_string other = text(p_chars);
    const int answer = core->vexel_string_operator_equal(p_string, &other);
    core->vexel_string_destroy(&other);
    return answer;
}

/* The index'th String of an array of Strings. */
static vexel_string string_at(const vexel_array *p_array, vexel_int p_index) {
    vexel_variant element = core->vexel_array_get(p_array, p_index);
    vexel_string result = core->vexel_variant_as_string(&element);
    core->vexel_variant_destroy(&element);
    return result;
}

/* Sets p_key to p_value, which is released. */
static void put(vexel_dictionary *p_dict, const char *p_key, vexel_variant *p_value) {
    vexel_string key_text = text(p_key);
    vexel_variant key;
    core->vexel_variant_new_string(&key, &key_text);
    core->vexel_string_destroy(&key_text);
    core->vexel_dictionary_set(p_dict, &key, p_value);
    core->vexel_variant_destroy(&key);
    core->vexel_variant_destroy(p_value);
}

static void put_int(vexel_dictionary *p_dict, const char *p_key, int64_t p_value) {
    vexel_variant value;
    core->vexel_variant_new_int(&value, p_value);
    put(p_dict, p_key, &value);
}

static void put_string(vexel_dictionary *p_dict, const char *p_key, const vexel_string *p_value) {
    vexel_variant value;
    core->vexel_variant_new_string(&value, p_value);
    put(p_dict, p_key, &value);
}

/* Consumes p_value. */
static void put_dictionary(vexel_dictionary *p_dict, const char *p_key, vexel_dictionary *p_value) {
    vexel_variant value;
    core->vexel_variant_new_dictionary(&value, p_value);
    core->vexel_dictionary_destroy(p_value);
    put(p_dict, p_key, &value);
}

/* Consumes p_value. */
static void put_array(vexel_dictionary *p_dict, const char *p_key, vexel_array *p_value) {
    vexel_variant value;
    core->vexel_variant_new_array(&value, p_value);
    core->vexel_array_destroy(p_value);
    put(p_dict, p_key, &value);
}

/* Consumes p_dict. */
static void push_dictionary(vexel_array *p_array, vexel_dictionary *p_dict) {
    vexel_variant value;
    core->vexel_variant_new_dictionary(&value, p_dict);
    core->vexel_dictionary_destroy(p_dict);
    core->vexel_array_push_back(p_array, &value);
    core->vexel_variant_destroy(&value);
}

/* A property dictionary of an integer named p_name. */
static vexel_dictionary int_property(const char *p_name) {
    vexel_dictionary property;
    vexel_string name = text(p_name);
    core->vexel_dictionary_new(&property);
    put_string(&property, "name", &name);
    put_int(&property, "type", VEXEL_VARIANT_TYPE_INT);
    core->vexel_string_destroy(&name);
    return property;
}

/* An array holding one integer argument named p_name. */
static vexel_array int_argument(const char *p_name) {
    vexel_array arguments;
    vexel_dictionary argument = int_property(p_name);
    core->vexel_array_new(&arguments);
    push_dictionary(&arguments, &argument);
    return arguments;
}

/* -- Scripts ------------------------------------------------------------------------------------- */

static void free_script(tally_script *p_script) {
    int i;
    if (--p_script->users > 0) {
        return;
    }
    for (i = 0; i < p_script->var_count; i++) {
        core->vexel_string_destroy(&p_script->vars[i]);
    }
    for (i = 0; i < p_script->func_count; i++) {
        core->vexel_string_destroy(&p_script->funcs[i].name);
    }
    free(p_script->vars);
    free(p_script->funcs);
    free(p_script);
}

static int find_var(const tally_script *p_script, const vexel_string *p_name) {
    int i;
    for (i = 0; i < p_script->var_count; i++) {
        if (core->vexel_string_operator_equal(&p_script->vars[i], p_name)) {
            return i;
        }
    }
    return -1;
}

static int add_var(tally_script *p_script, const vexel_string *p_name) {
    vexel_string *grown = (vexel_string *)realloc(p_script->vars, sizeof(vexel_string) * (p_script->var_count + 1));
    if (!grown) {
        return 0;
    }
    p_script->vars = grown;
    core->vexel_string_new_copy(&p_script->vars[p_script->var_count++], p_name);
    return 1;
}

static int add_func(tally_script *p_script, const vexel_string *p_name, int p_var, int p_remote) {
    tally_func *grown = (tally_func *)realloc(p_script->funcs, sizeof(tally_func) * (p_script->func_count + 1));
    if (!grown) {
        return 0;
    }
    p_script->funcs = grown;
    core->vexel_string_new_copy(&p_script->funcs[p_script->func_count].name, p_name);
    p_script->funcs[p_script->func_count].var = p_var;
    p_script->funcs[p_script->func_count].remote = p_remote;
    p_script->func_count++;
    return 1;
}

/* Reports a parse error at p_line of p_path. */
static void parse_error(const vexel_string *p_path, vexel_int p_line, const char *p_what) {
    vexel_char_string path = core->vexel_string_utf8(p_path);
    core->vexel_print_error(p_what, "tally_script_init", core->vexel_char_string_get_data(&path), p_line);
    core->vexel_char_string_destroy(&path);
}

/* The manifest tables of p_script, and its parent from an "extends" line. */
typedef struct {
    vexel_array methods, signals, properties;
    vexel_dictionary member_lines;
    vexel_string base; /* empty: no parent */
} tally_tables;

static void note_line(tally_tables *p_tables, const vexel_string *p_name, vexel_int p_line) {
    vexel_variant key, line;
    core->vexel_variant_new_string(&key, p_name);
    core->vexel_variant_new_int(&line, p_line);
    core->vexel_dictionary_set(&p_tables->member_lines, &key, &line);
    core->vexel_variant_destroy(&key);
    core->vexel_variant_destroy(&line);
}

/* One statement (its words); 0 with a reported error when it is not one. */
static int parse_statement(tally_script *p_script, tally_tables *p_tables, const vexel_array *p_words,
                           const vexel_string *p_path, vexel_int p_line) {
    const vexel_int count = core->vexel_array_size(p_words);
    vexel_string first = string_at(p_words, 0);
    int remote = 0, ok = 1, at = 0;
    if (equals(&first, "remote")) {
        remote = 1;
        at = 1;
        core->vexel_string_destroy(&first);
        first = count > 1 ? string_at(p_words, 1) : text("");
    }
    if (!remote && count == 2 && equals(&first, "extends")) {
        core->vexel_string_destroy(&p_tables->base);
        p_tables->base = string_at(p_words, 1);
    } else if (!remote && count == 2 && equals(&first, "var")) {
        vexel_string name = string_at(p_words, 1);
        vexel_dictionary property;
        ok = find_var(p_script, &name) < 0 && add_var(p_script, &name);
        if (ok) {
            core->vexel_dictionary_new(&property);
            put_string(&property, "name", &name);
            put_int(&property, "type", VEXEL_VARIANT_TYPE_INT);
            push_dictionary(&p_tables->properties, &property);
            note_line(p_tables, &name, p_line);
        } else {
            parse_error(p_path, p_line, "Tally: a var is declared twice.");
        }
        core->vexel_string_destroy(&name);
    } else if (!remote && count == 2 && equals(&first, "signal")) {
        vexel_string name = string_at(p_words, 1);
        vexel_dictionary signal;
        vexel_array arguments = int_argument("value");
        core->vexel_dictionary_new(&signal);
        put_string(&signal, "name", &name);
        put_array(&signal, "args", &arguments);
        push_dictionary(&p_tables->signals, &signal);
        note_line(p_tables, &name, p_line);
        core->vexel_string_destroy(&name);
    } else if (count == at + 3 && equals(&first, "func")) {
        vexel_string name = string_at(p_words, at + 1);
        vexel_string target = string_at(p_words, at + 2);
        const int var = find_var(p_script, &target);
        ok = var >= 0 && add_func(p_script, &name, var, remote);
        if (ok) {
            vexel_dictionary method, returned = int_property("");
            vexel_array arguments = int_argument("amount");
            core->vexel_dictionary_new(&method);
            put_string(&method, "name", &name);
            put_array(&method, "args", &arguments);
            put_dictionary(&method, "return", &returned);
            put_int(&method, "rpc_mode", remote ? TALLY_RPC_MODE_REMOTE : TALLY_RPC_MODE_DISABLED);
            push_dictionary(&p_tables->methods, &method);
            note_line(p_tables, &name, p_line);
        } else {
            parse_error(p_path, p_line, "Tally: a func names a var that is not declared above it.");
        }
        core->vexel_string_destroy(&target);
        core->vexel_string_destroy(&name);
    } else {
        ok = 0;
        parse_error(p_path, p_line, "Tally: unknown statement.");
    }
    core->vexel_string_destroy(&first);
    return ok;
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
    tally_script *script = (tally_script *)calloc(1, sizeof(tally_script));
    tally_tables tables;
    vexel_string newline = text("\n"), file;
    vexel_string_name name, base;
    vexel_array lines = core->vexel_string_split_allow_empty(p_source, &newline);
    const vexel_int line_count = core->vexel_array_size(&lines);
    vexel_int i;
    int ok = script != 0;
    (void)p_data;
    if (script) {
        script->users = 1;
    }
    tally_script_inits++;
    core->vexel_string_destroy(&newline);
    core->vexel_array_new(&tables.methods);
    core->vexel_array_new(&tables.signals);
    core->vexel_array_new(&tables.properties);
    core->vexel_dictionary_new(&tables.member_lines);
    core->vexel_string_new(&tables.base);

    for (i = 0; ok && i < line_count; i++) {
        vexel_string line = string_at(&lines, i);
        vexel_array words = core->vexel_string_split_spaces(&line);
        if (core->vexel_array_size(&words) > 0) {
            vexel_string first = string_at(&words, 0);
            if (!core->vexel_string_begins_with_char_array(&first, "#")) {
                ok = parse_statement(script, &tables, &words, p_path, i + 1);
            }
            core->vexel_string_destroy(&first);
        }
        core->vexel_array_destroy(&words);
        core->vexel_string_destroy(&line);
    }
    core->vexel_array_destroy(&lines);

    /* The manifest's members are the engine's from here on: it releases them. They sit unaligned
     * in the packed record, so they are made beside it and copied in. */
    memset(&manifest, 0, sizeof(manifest));
    file = core->vexel_string_get_file(p_path);
    core->vexel_string_name_new(&name, &file);
    core->vexel_string_destroy(&file);
    core->vexel_string_name_new(&base, &tables.base);
    core->vexel_string_destroy(&tables.base);
    memcpy(&manifest.name, &name, sizeof(name));
    memcpy(&manifest.base, &base, sizeof(base));
    memcpy(&manifest.member_lines, &tables.member_lines, sizeof(tables.member_lines));
    memcpy(&manifest.methods, &tables.methods, sizeof(tables.methods));
    memcpy(&manifest.signals, &tables.signals, sizeof(tables.signals));
    memcpy(&manifest.properties, &tables.properties, sizeof(tables.properties));
    if (!ok) {
        if (script) {
            free_script(script);
        }
        *r_error = TALLY_ERR_PARSE_ERROR;
        return manifest;
    }
    manifest.data = script;
    *r_error = TALLY_OK;
    return manifest;
}

static void script_finish(vexel_pluginscript_script_data *p_data) {
    tally_script_finishes++;
    free_script((tally_script *)p_data);
}

/* -- Instance hooks -------------------------------------------------------------------------------- */

static vexel_pluginscript_instance_data *instance_init(vexel_pluginscript_script_data *p_data, vexel_object *p_owner) {
    tally_script *script = (tally_script *)p_data;
    tally_instance *instance;
    (void)p_owner;
    if (!script) {
        return 0; /* a script that never analysed: no instance */
    }
    instance = (tally_instance *)calloc(1, sizeof(tally_instance));
    if (!instance) {
        return 0;
    }
    instance->values = (int64_t *)calloc((size_t)script->var_count + 1, sizeof(int64_t));
    if (!instance->values) {
        free(instance);
        return 0;
    }
    instance->script = script;
    script->users++;
    tally_instance_inits++;
    return instance;
}

static void instance_finish(vexel_pluginscript_instance_data *p_data) {
    tally_instance *instance = (tally_instance *)p_data;
    if (!instance) {
        return;
    }
    tally_instance_finishes++;
    free_script(instance->script);
    free(instance->values);
    free(instance);
}

static vexel_bool set_prop(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name,
                           const vexel_variant *p_value) {
    tally_instance *instance = (tally_instance *)p_data;
    const int var = find_var(instance->script, p_name);
    if (var < 0) {
        return 0;
    }
    instance->values[var] = core->vexel_variant_as_int(p_value);
    return 1;
}

static vexel_bool get_prop(vexel_pluginscript_instance_data *p_data, const vexel_string *p_name, vexel_variant *r_ret) {
    const tally_instance *instance = (const tally_instance *)p_data;
    const int var = find_var(instance->script, p_name);
    if (var < 0) {
        return 0;
    }
    core->vexel_variant_destroy(r_ret); /* the caller's value is overwritten */
    core->vexel_variant_new_int(r_ret, instance->values[var]);
    return 1;
}

static vexel_variant call_method(vexel_pluginscript_instance_data *p_data, const vexel_string_name *p_method,
                                 const vexel_variant **p_args, vexel_int p_argcount, vexel_variant_call_error *r_error) {
    tally_instance *instance = (tally_instance *)p_data;
    const tally_func *func = 0;
    vexel_string name = core->vexel_string_name_get_name(p_method);
    vexel_variant ret;
    int i;
    for (i = 0; i < instance->script->func_count; i++) {
        if (core->vexel_string_operator_equal(&instance->script->funcs[i].name, &name)) {
            func = &instance->script->funcs[i];
        }
    }
    core->vexel_string_destroy(&name);
    core->vexel_variant_new_nil(&ret);
    if (!func) {
        r_error->error = VEXEL_CALL_ERROR_METHOD_NOT_FOUND;
        return ret;
    }
    if (p_argcount != 1) {
        r_error->error = p_argcount < 1 ? VEXEL_CALL_ERROR_TOO_FEW_ARGUMENTS : VEXEL_CALL_ERROR_TOO_MANY_ARGUMENTS;
        r_error->argument = 1;
        return ret;
    }
    if (core->vexel_variant_get_type(p_args[0]) != VEXEL_VARIANT_TYPE_INT) {
        r_error->error = VEXEL_CALL_ERROR_CANNOT_CONVERT_ARGUMENT;
        r_error->argument = 0;
        r_error->expected = VEXEL_VARIANT_TYPE_INT;
        return ret;
    }
    instance->values[func->var] += core->vexel_variant_as_int(p_args[0]);
    r_error->error = VEXEL_CALL_ERROR_CALL_OK;
    core->vexel_variant_new_int(&ret, instance->values[func->var]);
    return ret;
}

static void notification(vexel_pluginscript_instance_data *p_data, vexel_int p_notification) {
    (void)p_data;
    tally_notifications++;
    tally_last_notification = p_notification;
}

static void refcount_incremented(vexel_pluginscript_instance_data *p_data) {
    (void)p_data;
    tally_refcount_increments++;
}

static vexel_bool refcount_decremented(vexel_pluginscript_instance_data *p_data) {
    (void)p_data;
    tally_refcount_decrements++;
    return !tally_keep_owners;
}

static const char *recognized_extensions[] = {"tally", 0};
static const char *reserved_words[] = {"extends", "var", "func", "remote", "signal", 0};
static const char *comment_delimiters[] = {"#", 0};

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    static vexel_pluginscript_language_desc desc;
    const vexel_pluginscript_api_struct *pluginscript = 0;
    unsigned i;
    core = p_options->api_struct;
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
    desc.comment_delimiters = comment_delimiters;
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
    desc.script_desc.instance_desc.refcount_incremented = refcount_incremented;
    desc.script_desc.instance_desc.refcount_decremented = refcount_decremented;
    pluginscript->vexel_pluginscript_register_language(&desc);
    /* The engine copied the record: overwriting it changes nothing. */
    desc.name = "Overwritten";
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) { (void)p_options; }
