/*
 * Implements the C functions through which a native library describes its classes to the engine
 * and later reads back per-object data and tags. A library registers a class first, then its
 * methods, properties and signals, then the details that attach to those records, since each later
 * step looks up what the earlier one stored. The registration calls turn the handle into the
 * library's class table, hold the language's mutex while they touch it, and copy the library's
 * strings and values into engine-owned records. Calls about global tags and binding data go
 * straight to the language object. The last function puts the C functions into the extension
 * tables, grouped by version, and must run before libraries can reach them that way.
 */
#include "modules/vxnative/nativescript/vexel_nativescript.h"

#include <cstring>

#include "core/error/error_macros.h"
#include "modules/vxnative/nativescript/nativescript.h"
#include "modules/vxnative/vexel_api.h"

// Sections:
//   1. Helpers: the records' engine values, the class table of a handle.
//   2. Version 1.0: classes, methods, properties, signals, user data.
//   3. Version 1.1: argument information, documentation, type tags, binding callbacks.
//   4. The table records.

static_assert(sizeof(vexel_method_attributes) == 4, "method attributes are 4 bytes");
// Libraries are built separately and fill these records by byte position. A moved field or new
// padding would be misread at run time with no error, so these checks stop the build instead. Here
// the default starts at 24 and may fill the remaining 24 bytes up to 48.
static_assert(sizeof(vexel_property_attributes) == 48, "property attributes are 48 bytes");
static_assert(offsetof(vexel_property_attributes, hint_string) == 12, "the hint text sits at offset 12");
static_assert(offsetof(vexel_property_attributes, default_value) == 24, "the default sits at offset 24");
// The argument records are indexed as an array, so the stride matters as much as the offsets:
// record 1 starts at byte 52 and its default at 52 + 28 = 80. Since 52 is a multiple of 4 but not
// of 8, fields cannot be assumed to have 8-byte alignment in every record.
static_assert(sizeof(vexel_signal_argument) == 52, "signal arguments have a stride of 52");
static_assert(offsetof(vexel_signal_argument, default_value) == 28, "the default sits at offset 28");
static_assert(offsetof(vexel_signal, arguments) == 16, "the argument records' address sits at offset 16");
static_assert(offsetof(vexel_signal, default_count) == 24, "the default count sits at offset 24");
static_assert(sizeof(vexel_method_arg) == 24, "method arguments have a stride of 24");
static_assert(sizeof(vexel_instance_binding_functions) == 48, "binding callbacks are 48 bytes");
// These records are passed by value to the registration functions, so a different size would also
// change how the arguments are handed over, not just how the fields are read.
static_assert(sizeof(vexel_instance_create_func) == 24 && sizeof(vexel_instance_destroy_func) == 24 &&
                  sizeof(vexel_instance_method) == 24 && sizeof(vexel_property_set_func) == 24 &&
                  sizeof(vexel_property_get_func) == 24,
              "callback records are 24 bytes");

// ---- 1. Helpers ---------------------------------------------------------------------------------

namespace {

// The records may stand at any offset (hint texts at 12, signal defaults at 28): read them through an
// aligned copy of their bytes, which borrows the library's value, and copy that.
String as_string(const vexel_string &p_string) {
    // The buffer is plain bytes, so no String destructor runs on it when the function ends. Only
    // the returned copy is the engine's; the library's value keeps its own reference and is still
    // the library's to destroy.
    alignas(String) uint8_t bytes[sizeof(String)];
    memcpy(bytes, &p_string, sizeof(String));
    return *(const String *)bytes;
}
Variant as_variant(const vexel_variant &p_variant) {
    // Works as in as_string: the Variant copy constructor makes the engine's value from the
    // borrowed bytes, and the bytes themselves are never destroyed as a Variant.
    alignas(Variant) uint8_t bytes[sizeof(Variant)];
    memcpy(bytes, &p_variant, sizeof(Variant));
    return *(const Variant *)bytes;
}

// The handle is the library's path text (init_library hands out a pointer to it).
NativeClassTable &class_table(NativeScriptLanguage *p_language, void *p_handle) {
    // The handle is dereferenced at once, so callers check it for null first. A path without a
    // table gets an empty one here, which means that a handle for an unknown path shows up in the
    // callers as a class that is not found.
    return p_language->get_class_table(*(const String *)p_handle);
}

// The engine's property-info construction: a resource-type hint takes the class name from the text.
PropertyInfo property_info(int32_t p_type, const String &p_name, int32_t p_hint, const String &p_hint_string,
                           uint32_t p_usage) {
    return PropertyInfo((Variant::Type)p_type, p_name, (PropertyHint)p_hint, p_hint_string, p_usage);
}

// Shared body of the plain and the tool registration. It resolves the base within the library's
// own table, refuses a base that would make a loop, and only then adds a new record or rewrites
// the existing one, so a refused call leaves the table's classes as they were.
void register_class(void *p_handle, const char *p_name, const char *p_base, const vexel_instance_create_func &p_create,
                    const vexel_instance_destroy_func &p_destroy, bool p_is_tool) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_base);
    // The mutex is recursive, so this nests without blocking when the call comes from inside the
    // library's initialisation, where the thread already holds it.
    MutexLock lock(language->mutex);
    NativeClassTable &table = class_table(language, p_handle);
    const StringName name = String::utf8(p_name);
    const StringName base = String::utf8(p_base);

    NativeClassTable::Element *existing = table.find(name);
    // A base that is not in the table is taken to be an engine class name. A library must
    // therefore register a base class before its subclasses: otherwise the link stays null and the
    // base's own name is stored as the native base.
    NativeClassTable::Element *base_element = table.find(base);
    NativeClassDesc *base_desc = base_element ? &base_element->get() : nullptr;
    // Registering a class again with itself or one of its subclasses as base would close the chain
    // into a loop that every lookup follows forever.
    bool base_is_self_or_subclass = false;
    // Only a class that already exists can be part of another's chain, so a new name skips the
    // walk. Example: A is based on Node and B on A. Registering A again with base B walks B, then
    // A, meets the existing record and is refused. With A as its own base, the first step already
    // matches.
    for (const NativeClassDesc *desc = base_desc; existing && desc; desc = desc->base_desc) {
        base_is_self_or_subclass = base_is_self_or_subclass || desc == &existing->get();
    }
    ERR_FAIL_COND_MSG(base_is_self_or_subclass, "Attempted to register a class with itself or a subclass as base.");

    NativeClassDesc desc;
    desc.create = p_create;
    desc.destroy = p_destroy;
    desc.is_tool = p_is_tool;
    desc.base = base;
    desc.base_desc = base_desc;
    // The engine class is handed down from the base's record, so one step is enough however long
    // the chain is. With A on Node and B on A, B takes "Node" from A, while its base stays "A".
    desc.native_base = base_desc ? base_desc->native_base : base;

    if (!existing) {
        // Inserting does not move the other elements, so the base pointer found above is still
        // good when the new record stores it. A failed insertion is reported and the class stays
        // unregistered.
        ERR_FAIL_COND(!table.insert(name, desc));
        return;
    }
    // Overwritten in place, so other classes' base_desc stay valid; the properties stay.
    NativeClassDesc &old = existing->get();
    // After a repeated registration the library has to register its methods and signals anew, and
    // to set the documentation and type tag again, because all of these are reset here.
    old.methods.clear();
    old.signals.clear();
    // Copied field by field because assigning the whole new record would also replace the property
    // map with the new record's empty one.
    old.base = desc.base;
    old.native_base = desc.native_base;
    old.base_desc = desc.base_desc;
    old.create = desc.create;
    old.destroy = desc.destroy;
    old.documentation = String();
    old.type_tag = nullptr;
    old.is_tool = desc.is_tool;
}

} // namespace

extern "C" {

// ---- 2. Version 1.0 -----------------------------------------------------------------------------

void vexel_nativescript_register_class(void *p_handle, const char *p_name, const char *p_base,
                                       vexel_instance_create_func p_create_func,
                                       vexel_instance_destroy_func p_destroy_func) {
    register_class(p_handle, p_name, p_base, p_create_func, p_destroy_func, false);
}

// Takes the same path as a plain class, including the rules for repeated registration; only the
// tool flag differs, so registering a name again through the other function switches the flag.
void vexel_nativescript_register_tool_class(void *p_handle, const char *p_name, const char *p_base,
                                            vexel_instance_create_func p_create_func,
                                            vexel_instance_destroy_func p_destroy_func) {
    register_class(p_handle, p_name, p_base, p_create_func, p_destroy_func, true);
}

// Stores a method under its name in a class that must already be registered with the same handle.
// Only the name goes into the method info here; argument descriptions come from a later call to
// vexel_nativescript_set_method_argument_information.
void vexel_nativescript_register_method(void *p_handle, const char *p_name, const char *p_function_name,
                                        vexel_method_attributes p_attr, vexel_instance_method p_method) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_function_name);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to register method on non-existent class.");

    NativeMethodDesc method;
    method.callback = p_method;
    method.info = MethodInfo(String::utf8(p_function_name));
    // Kept exactly as given, without a range check. Code that reads the mode has to deal with
    // values outside 0..6 itself.
    method.rpc_mode = p_attr.rpc_mode;
    E->get().methods.insert(method.info.name, method);
}

// The path serves both as the property's name and as its key in the class. Registering it again
// keeps its place in the order but replaces the whole record, so documentation set earlier is lost
// and has to be set again.
void vexel_nativescript_register_property(void *p_handle, const char *p_name, const char *p_path,
                                          vexel_property_attributes *p_attr, vexel_property_set_func p_set_func,
                                          vexel_property_get_func p_get_func) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_path);
    ERR_FAIL_NULL(p_attr);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND(!E);

    const String path = String::utf8(p_path);
    NativePropertyDesc property;
    // Text and default are copied out of the attributes here, so the record does not depend on the
    // library's attribute structure after the call returns.
    property.info = property_info(p_attr->type, path, p_attr->hint, as_string(p_attr->hint_string), p_attr->usage);
    property.setter = p_set_func;
    property.getter = p_get_func;
    property.default_value = as_variant(p_attr->default_value);
    property.rset_mode = p_attr->rset_mode;
    E->get().properties.set(path, property);
}

// Builds the complete signal in a local record and inserts it as the last step, so a call that
// fails on the way leaves no partly described signal in the class.
void vexel_nativescript_register_signal(void *p_handle, const char *p_name, const vexel_signal *p_signal) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_signal);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND(!E);
    // A negative count is treated as none, and a null record address is accepted only when there
    // are no arguments. With 2 arguments and a default count of 5, the clamp below gives 2; a
    // default count of -1 gives 0.
    const int argument_count = MAX(p_signal->argument_count, 0);
    ERR_FAIL_COND(argument_count > 0 && !p_signal->arguments);
    // Default values are read from the argument records themselves: never more than there are.
    const int default_count = CLAMP(p_signal->default_count, 0, argument_count);

    NativeSignalDesc signal;
    signal.info.name = as_string(p_signal->name);
    for (int i = 0; i < argument_count; i++) {
        const vexel_signal_argument &argument = p_signal->arguments[i];
        PropertyInfo info; // field by field: no class name from a resource-type hint
        info.hint = (PropertyHint)argument.hint;
        info.hint_string = as_string(argument.hint_string);
        info.name = as_string(argument.name);
        info.type = (Variant::Type)argument.type;
        info.usage = argument.usage;
        signal.info.arguments.push_back(info);
    }
    for (int i = 0; i < default_count; i++) {
        // The append reports failure with a true result. Returning at that point keeps a signal
        // with too few defaults out of the table.
        ERR_FAIL_COND(signal.info.default_arguments.push_back(as_variant(p_signal->arguments[i].default_value)));
    }
    E->get().signals.insert(signal.info.name, signal);
}

// Hands back the pointer that the library's create function supplied for this object. A missing
// object, language or script instance gives null without an error report, so callers can use it to
// probe any object.
void *vexel_nativescript_get_userdata(vexel_object *p_instance) {
    Object *object = (Object *)p_instance;
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    if (!object || !language) {
        return nullptr;
    }
    ScriptInstance *instance = object->get_script_instance();
    // The language comparison is what makes the cast below valid: an instance of another script
    // language has a different layout and no such field.
    if (!instance || instance->get_language() != language) {
        return nullptr;
    }
    return static_cast<NativeScriptInstance *>(instance)->userdata;
}

// ---- 3. Version 1.1 -----------------------------------------------------------------------------

void vexel_nativescript_set_method_argument_information(void *p_handle, const char *p_name,
                                                        const char *p_function_name, int p_num_args,
                                                        const vexel_method_arg *p_args) {
    // The method is looked up among the class's own records, not along its base classes, so
    // describing an inherited method through a subclass's name is refused as non-existent.
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_function_name);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to add argument information for a method on a non-existent class.");
    Map<StringName, NativeMethodDesc>::Element *method = E->get().methods.find(String::utf8(p_function_name));
    ERR_FAIL_COND_MSG(!method, "Attempted to add argument information to non-existent method.");
    // A null array is refused only when arguments are announced. A count of 0 is valid and leaves
    // the method with an empty argument list.
    ERR_FAIL_COND(p_num_args > 0 && !p_args);

    // Collected apart and assigned as a whole, so a second call replaces the earlier descriptions
    // instead of adding to them.
    List<PropertyInfo> arguments;
    for (int i = 0; i < p_num_args; i++) {
        const vexel_method_arg &argument = p_args[i];
        // Goes through property_info, so a resource-type hint sets the class name here, unlike for
        // signal arguments. The usage is the same default for every argument.
        arguments.push_back(property_info(argument.type, as_string(argument.name), argument.hint,
                                          as_string(argument.hint_string), PROPERTY_USAGE_DEFAULT));
    }
    method->get().info.arguments = arguments;
}

void vexel_nativescript_set_class_documentation(void *p_handle, const char *p_name, vexel_string p_documentation) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to add documentation to a non-existent class.");
    // Replaces any earlier text. Registering the class again empties it, so this call belongs
    // after the class's final registration.
    E->get().documentation = as_string(p_documentation);
}

void vexel_nativescript_set_method_documentation(void *p_handle, const char *p_name, const char *p_function_name,
                                                 vexel_string p_documentation) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_function_name);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to add documentation to a method on a non-existent class.");
    Map<StringName, NativeMethodDesc>::Element *method = E->get().methods.find(String::utf8(p_function_name));
    ERR_FAIL_COND_MSG(!method, "Attempted to add documentation to non-existent method.");
    method->get().documentation = as_string(p_documentation);
}

void vexel_nativescript_set_property_documentation(void *p_handle, const char *p_name, const char *p_path,
                                                   vexel_string p_documentation) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_path);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to add documentation to a property on a non-existent class.");
    // Points into the class's own property map, so the text is written into the stored record
    // itself. A property that only a base class declares is not found here.
    NativePropertyDesc *property = E->get().properties.getptr(String::utf8(p_path));
    ERR_FAIL_COND_MSG(!property, "Attempted to add documentation to non-existent property.");
    property->documentation = as_string(p_documentation);
}

void vexel_nativescript_set_signal_documentation(void *p_handle, const char *p_name, const char *p_signal_name,
                                                 vexel_string p_documentation) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    ERR_FAIL_NULL(p_signal_name);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to add documentation to a signal on a non-existent class.");
    // The signal was stored under the name inside its description record, while this name comes as
    // UTF-8 text. Both end up as a StringName, so they match when their text is equal.
    Map<StringName, NativeSignalDesc>::Element *signal = E->get().signals.find(String::utf8(p_signal_name));
    ERR_FAIL_COND_MSG(!signal, "Attempted to add documentation to non-existent signal.");
    signal->get().documentation = as_string(p_documentation);
}

// Tags an engine class for one binding index, unlike vexel_nativescript_set_type_tag, which tags a
// class the library registered. The same engine class can thus carry a different tag for each
// index, and no library handle is needed.
void vexel_nativescript_set_global_type_tag(int p_idx, const char *p_name, const void *p_type_tag) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_name);
    language->set_global_type_tag(p_idx, String::utf8(p_name), p_type_tag);
}

const void *vexel_nativescript_get_global_type_tag(int p_idx, const char *p_name) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL_V(language, nullptr);
    ERR_FAIL_NULL_V(p_name, nullptr);
    return language->get_global_type_tag(p_idx, String::utf8(p_name));
}

// Stores only the pointer: what it points to is neither read nor copied, and it stays the
// library's. Passing null puts the class back into its untagged state.
void vexel_nativescript_set_type_tag(void *p_handle, const char *p_name, const void *p_type_tag) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    ERR_FAIL_NULL(p_handle);
    ERR_FAIL_NULL(p_name);
    MutexLock lock(language->mutex);
    NativeClassTable::Element *E = class_table(language, p_handle).find(String::utf8(p_name));
    ERR_FAIL_COND_MSG(!E, "Attempted to set type tag on a non-existent class.");
    E->get().type_tag = p_type_tag;
}

// Finds the tag by way of the object's script: the script gives the library path and class name,
// and these lead to the registered record. Objects without a script instance, or with a script of
// another type, give null.
const void *vexel_nativescript_get_type_tag(const vexel_object *p_object) {
    const Object *object = (const Object *)p_object;
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    if (!object || !language) {
        return nullptr; // defined for objects only: a null one has no tag
    }
    ScriptInstance *instance = object->get_script_instance();
    if (!instance) {
        return nullptr;
    }
    // Holding a counted reference keeps the script alive while its path and class name are read.
    // The cast gives null for any script that is not a NativeScript, which the next check handles.
    const Ref<Script> script = instance->get_script();
    const NativeScript *native_script = Object::cast_to<NativeScript>(script.ptr());
    if (!native_script) {
        return nullptr;
    }
    // The script's own class only: base classes are not consulted.
    const NativeClassDesc *desc = language->find_class_desc(native_script->get_lib_path(), native_script->get_class_name());
    // Null means either that the class is not registered or that it has no tag; callers cannot
    // tell which. If B is based on A and only A is tagged, an object scripted with B gives null.
    return desc ? desc->type_tag : nullptr;
}

// The returned index is what the library passes to the other binding and global tag functions. It
// is -1 when there is no language object, so it must be checked before use.
int vexel_nativescript_register_instance_binding_data_functions(vexel_instance_binding_functions p_binding_functions) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL_V(language, -1);
    return language->register_binding_functions(p_binding_functions);
}

// Once this has run, the slot can be given to a later registration, so the library must stop using
// the index: it may then refer to another set of callbacks.
void vexel_nativescript_unregister_instance_binding_data_functions(int p_idx) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL(language);
    language->unregister_binding_functions(p_idx);
}

// The first request for an object can call the library's create_binding callback, so this is more
// than a plain lookup. The opaque object pointer is the engine's Object itself, hence the direct
// cast.
void *vexel_nativescript_get_instance_binding_data(int p_idx, vexel_object *p_object) {
    NativeScriptLanguage *language = NativeScriptLanguage::singleton;
    ERR_FAIL_NULL_V(language, nullptr);
    return language->get_instance_binding_data(p_idx, (Object *)p_object);
}

// The function does nothing but has to exist, because it fills the last slot of the 1.1 table and
// libraries may call it.
void vexel_nativescript_profiling_add_data(const char *p_signature, uint64_t p_time) {
    (void)p_signature, (void)p_time; // no profiling data is collected
}

} // extern "C"

// ---- 4. The table records -----------------------------------------------------------------------

Error register_nativescript_api_functions() {
    // In slot order.
    const vexel_api_function functions_1_0[] = {
        (vexel_api_function)vexel_nativescript_register_class,
        (vexel_api_function)vexel_nativescript_register_tool_class,
        (vexel_api_function)vexel_nativescript_register_method,
        (vexel_api_function)vexel_nativescript_register_property,
        (vexel_api_function)vexel_nativescript_register_signal,
        (vexel_api_function)vexel_nativescript_get_userdata,
    };
    // The position in the array is the contract with libraries, so entries must not be reordered
    // or removed. The casts drop the signatures, which means the compiler cannot notice two
    // entries that have changed places.
    const vexel_api_function functions_1_1[] = {
        (vexel_api_function)vexel_nativescript_set_method_argument_information,
        (vexel_api_function)vexel_nativescript_set_class_documentation,
        (vexel_api_function)vexel_nativescript_set_method_documentation,
        (vexel_api_function)vexel_nativescript_set_property_documentation,
        (vexel_api_function)vexel_nativescript_set_signal_documentation,
        (vexel_api_function)vexel_nativescript_set_global_type_tag,
        (vexel_api_function)vexel_nativescript_get_global_type_tag,
        (vexel_api_function)vexel_nativescript_set_type_tag,
        (vexel_api_function)vexel_nativescript_get_type_tag,
        (vexel_api_function)vexel_nativescript_register_instance_binding_data_functions,
        (vexel_api_function)vexel_nativescript_unregister_instance_binding_data_functions,
        (vexel_api_function)vexel_nativescript_get_instance_binding_data,
        (vexel_api_function)vexel_nativescript_profiling_add_data,
    };
    // These tie the array lengths to the literal counts 6 and 13 passed below. Adding an entry
    // without raising its count fails to build instead of leaving the new function out of the
    // table.
    static_assert(sizeof(functions_1_0) / sizeof(functions_1_0[0]) == 6, "1.0 has 6 slots");
    static_assert(sizeof(functions_1_1) / sizeof(functions_1_1[0]) == 13, "1.1 has 13 slots");
    // Version 1.0 is set first, and its error is returned before 1.1 is tried, so the caller gets
    // the first failure.
    const Error err = VexelApi::set_extension_functions(VEXEL_API_NATIVESCRIPT, {1, 0}, functions_1_0, 6);
    if (err != OK) {
        return err;
    }
    return VexelApi::set_extension_functions(VEXEL_API_NATIVESCRIPT, {1, 1}, functions_1_1, 13);
}
