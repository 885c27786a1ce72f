/* A native library for the end-to-end case tests/projects/native_table_values: it registers the
 * class "Values" (extending the engine's Node) whose method "make" builds Strings, Arrays, a pooled
 * array and a Dictionary through the function table and returns the Dictionary, and whose method
 * "shout" upper-cases the String it is given and adds "!". */
#include <stddef.h>

#include "modules/vxnative/include/vexel_nativescript_api.h"

/* These pointers are the library's whole shared state. vexel_vxnative_init fills them, and every
   other function calls the engine through core without testing it, so that entry point has to run
   first. Only ns is tested later, because the nativescript extension may be absent from the table. */
static const vexel_core_api *core = 0;
static const vexel_core_1_3_api *core_1_3 = 0;
static const vexel_core_1_1_api *core_1_1 = 0;
static const vexel_nativescript_api_struct *ns = 0;

/* The versioned records form a linked chain: core leads to 1.1, 1.1 to 1.2 and 1.2 to 1.3. The 1.2
   record is only stepped through to reach the next one. Each link is followed without a test, so
   the engine's table has to reach at least as far as 1.3. */
void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    core = (const vexel_core_api *)p_options->api_struct;
    core_1_1 = (const vexel_core_1_1_api *)core->next;
    core_1_3 = (const vexel_core_1_3_api *)((const vexel_core_1_2_api *)core_1_1->next)->next;
    /* Extensions are found by their type, not by position. The loop runs to the end, so the last
       matching record wins. */
    for (uint32_t i = 0; i < core->num_extensions; i++) {
        if (core->extensions[i]->type == VEXEL_API_NATIVESCRIPT) {
            ns = (const vexel_nativescript_api_struct *)core->extensions[i];
        }
    }
    /* Reporting the error does not end the setup: ns stays null, and vexel_nativescript_init then
       returns without registering the class. */
    if (!ns) {
        p_options->report_loading_error(p_options->vxn_library, "no nativescript extension in the table");
    }
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) { (void)p_options; }

static void *values_create(vexel_object *p_owner, void *p_data) {
    (void)p_owner, (void)p_data;
    /* Instances have no state. Both methods ignore their userdata, and values_destroy has nothing
       to free. */
    return 0;
}

static void values_destroy(vexel_object *p_owner, void *p_data, void *p_userdata) {
    (void)p_owner, (void)p_data, (void)p_userdata;
}

/* Sets key to a String value in the dictionary; both are released. */
static void put_string(vexel_dictionary *p_dict, const char *p_key, vexel_string *p_value) {
    vexel_variant key, value;
    vexel_string key_text = core->vexel_string_chars_to_utf8(p_key);
    core->vexel_variant_new_string(&key, &key_text);
    core->vexel_variant_new_string(&value, p_value);
    /* The dictionary keeps its own hold on key and value, which is why both Variants can be
       destroyed straight afterwards. */
    core->vexel_dictionary_set(p_dict, &key, &value);
    core->vexel_variant_destroy(&key);
    core->vexel_variant_destroy(&value);
    /* Making a Variant from a String leaves the String with its owner, so the two Strings need
       their own release besides that of the Variants. */
    core->vexel_string_destroy(&key_text);
    core->vexel_string_destroy(p_value);
}

/* Sets key to a Variant value in the dictionary; the value is released. */
static void put(vexel_dictionary *p_dict, const char *p_key, vexel_variant *p_value) {
    vexel_variant key;
    vexel_string key_text = core->vexel_string_chars_to_utf8(p_key);
    core->vexel_variant_new_string(&key, &key_text);
    core->vexel_dictionary_set(p_dict, &key, p_value);
    core->vexel_variant_destroy(&key);
    core->vexel_variant_destroy(p_value);
    core->vexel_string_destroy(&key_text);
}

/* Consumes p_array: the Variant holds the array by itself, so the caller's handle is released
   before put stores and releases the Variant. The caller must not use or destroy the array again. */
static void put_array(vexel_dictionary *p_dict, const char *p_key, vexel_array *p_array) {
    vexel_variant value;
    core->vexel_variant_new_array(&value, p_array);
    core->vexel_array_destroy(p_array);
    put(p_dict, p_key, &value);
}

static vexel_variant values_make(vexel_object *p_owner, void *p_data, void *p_userdata, int p_argument_count,
                                 vexel_variant **p_arguments) {
    (void)p_owner, (void)p_data, (void)p_userdata, (void)p_argument_count, (void)p_arguments;
    vexel_dictionary dict;
    core->vexel_dictionary_new(&dict);

    /* Strings: made from UTF-8, concatenated, searched, converted. */
    vexel_string hello = core->vexel_string_chars_to_utf8("Hello");
    vexel_string comma = core->vexel_string_chars_to_utf8(", ");
    vexel_string world = core->vexel_string_chars_to_utf8("world");
    vexel_string first = core->vexel_string_operator_add(&hello, &comma);
    vexel_string greeting = core->vexel_string_operator_add(&first, &world);
    vexel_variant found;
    /* In "Hello, world" the word starts at index 7, so "found" is 7. The needle is passed by value
       here but still belongs to this function, which releases it at the end. */
    core->vexel_variant_new_int(&found, core->vexel_string_find(&greeting, world));
    put(&dict, "found", &found);
    /* The compound literal gives the returned String an address to pass, and put_string releases
       it, so it needs no name and no later cleanup. */
    put_string(&dict, "upper", (vexel_string[]){core->vexel_string_to_upper(&greeting)});
    put_string(&dict, "hex", (vexel_string[]){core->vexel_string_num_int64(255, 16)});

    /* An Array from a split, joined again. */
    vexel_string list = core->vexel_string_chars_to_utf8("a,b,,c");
    vexel_string separator = core->vexel_string_chars_to_utf8(",");
    vexel_array parts = core->vexel_string_split(&list, &separator);
    /* The join has to come before put_array, which releases parts. It uses comma, which is ", ",
       and not the "," of the split, so the joined text differs from the list in its spacing. */
    put_string(&dict, "joined", (vexel_string[]){core_1_3->vexel_string_join(&comma, &parts)});
    put_array(&dict, "parts", &parts);

    /* An Array of mixed values, and one sorted. */
    vexel_array numbers, sorted;
    core->vexel_array_new(&numbers);
    core->vexel_array_new(&sorted);
    vexel_variant element;
    core->vexel_variant_new_int(&element, 1);
    core->vexel_array_append(&numbers, &element);
    /* The array holds its own copy of the value, so element is released before the same storage is
       filled again. */
    core->vexel_variant_destroy(&element);
    core->vexel_variant_new_real(&element, 2.5);
    core->vexel_array_append(&numbers, &element);
    core->vexel_variant_destroy(&element);
    vexel_string three = core->vexel_string_chars_to_utf8("three");
    core->vexel_variant_new_string(&element, &three);
    core->vexel_array_append(&numbers, &element);
    core->vexel_variant_destroy(&element);
    core->vexel_string_destroy(&three);
    static const int64_t unsorted[] = {3, 1, 2};
    for (size_t i = 0; i < sizeof(unsorted) / sizeof(unsorted[0]); i++) {
        core->vexel_variant_new_int(&element, unsorted[i]);
        core->vexel_array_push_back(&sorted, &element);
        core->vexel_variant_destroy(&element);
    }
    /* Sorts in place, turning 3, 1, 2 into 1, 2, 3. It must happen before put_array gives the
       array away. */
    core->vexel_array_sort(&sorted);
    put_array(&dict, "numbers", &numbers);
    put_array(&dict, "sorted", &sorted);

    /* A pooled array from a split from the right. */
    vexel_string dashed = core->vexel_string_chars_to_utf8("x-y-z");
    vexel_string dash = core->vexel_string_chars_to_utf8("-");
    vexel_pool_string_array right = core_1_1->vexel_string_rsplit(&dashed, &dash, 1, 1);
    vexel_variant right_value;
    /* The split returns a pooled array and not an Array, so put_array cannot take it. The same
       steps are done by hand: wrap, release the handle, then let put release the Variant. */
    core->vexel_variant_new_pool_string_array(&right_value, &right);
    core->vexel_pool_string_array_destroy(&right);
    put(&dict, "rsplit", &right_value);

    /* Stored last because put_string releases greeting, which the search and the upper-casing
       above still read. */
    put_string(&dict, "greeting", &greeting);
    /* Only Strings that nothing has released yet belong in this list. Adding greeting would
       destroy it twice. */
    vexel_string *owned[] = {&hello, &comma, &world, &first, &list, &separator, &dashed, &dash};
    for (size_t i = 0; i < sizeof(owned) / sizeof(owned[0]); i++) {
        core->vexel_string_destroy(owned[i]);
    }

    vexel_variant result;
    /* The result takes its own hold on the dictionary before the local handle goes. It is not
       destroyed here, so its release passes to the receiver. */
    core->vexel_variant_new_dictionary(&result, &dict);
    core->vexel_dictionary_destroy(&dict);
    return result;
}

static vexel_variant values_shout(vexel_object *p_owner, void *p_data, void *p_userdata, int p_argument_count,
                                  vexel_variant **p_arguments) {
    (void)p_owner, (void)p_data, (void)p_userdata;
    vexel_variant result;
    /* Without an argument there is no p_arguments[0] to read, so the answer is nil. Arguments
       after the first are ignored. */
    if (p_argument_count < 1) {
        core->vexel_variant_new_nil(&result);
        return result;
    }
    vexel_string text = core->vexel_variant_as_string(p_arguments[0]);
    vexel_string upper = core->vexel_string_to_upper(&text);
    vexel_string mark = core->vexel_string_chars_to_utf8("!");
    /* Each step makes a new String, so "hi" goes through "HI" to "HI!" and leaves four Strings to
       release once the result holds the text. */
    vexel_string shouted = core->vexel_string_operator_add(&upper, &mark);
    core->vexel_variant_new_string(&result, &shouted);
    vexel_string *owned[] = {&text, &upper, &mark, &shouted};
    for (size_t i = 0; i < sizeof(owned) / sizeof(owned[0]); i++) {
        core->vexel_string_destroy(owned[i]);
    }
    return result;
}

void vexel_nativescript_init(void *p_handle) {
    if (!ns || !ns->vexel_nativescript_register_class) {
        return;
    }
    /* The zeros mean no method data and no function to free it. */
    vexel_instance_create_func create = {values_create, 0, 0};
    vexel_instance_destroy_func destroy = {values_destroy, 0, 0};
    /* The class is registered before its methods, which refer to it by the same name. */
    ns->vexel_nativescript_register_class(p_handle, "Values", "Node", create, destroy);
    vexel_method_attributes attributes = {VEXEL_METHOD_RPC_MODE_DISABLED};
    vexel_instance_method make = {values_make, 0, 0};
    ns->vexel_nativescript_register_method(p_handle, "Values", "make", attributes, make);
    vexel_instance_method shout = {values_shout, 0, 0};
    ns->vexel_nativescript_register_method(p_handle, "Values", "shout", attributes, shout);
}
