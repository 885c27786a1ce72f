/*
 * Answers the script calls meant for a web page with fixed values, and publishes the object that
 * takes them. Start-up registers the two classes, creates the object and adds it to the engine;
 * tear-down deletes it through the file's own pointer. Only _create_object looks at its arguments,
 * and it reports bad ones through r_error while returning the same nil.
 */
#include "platform/javascript/api/javascript_singleton.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"

JavaScript *JavaScript::singleton = nullptr;

namespace {

JavaScript *javascript_eval = nullptr; // the object published at start-up

} // namespace

void JavaScript::_bind_methods() {
    // The default is given again here because a pointer to a member function carries no default
    // arguments; it has to be kept equal to the one in the header.
    ClassDB::bind_method("eval", &JavaScript::eval, false);
    ClassDB::bind_method("get_interface", &JavaScript::get_interface);
    ClassDB::bind_method("create_callback", &JavaScript::create_callback);
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "create_object", &JavaScript::_create_object,
                                MethodInfo("create_object", PropertyInfo(Variant::STRING, "object")));
    ClassDB::bind_method("download_buffer", &JavaScript::download_buffer, String("application/octet-stream"));
    ClassDB::bind_method("pwa_needs_update", &JavaScript::pwa_needs_update);
    ClassDB::bind_method("pwa_update", &JavaScript::pwa_update);
    ClassDB::add_signal(get_class_static(), MethodInfo("pwa_update_available"));
}

Variant JavaScript::eval(const String &p_code, bool p_use_global_exec_context) {
    (void)p_code, (void)p_use_global_exec_context;
    return Variant();
}

Ref<JavaScriptObject> JavaScript::get_interface(const String &p_interface) {
    (void)p_interface;
    return Ref<JavaScriptObject>();
}

Ref<JavaScriptObject> JavaScript::create_callback(Object *p_ref, const StringName &p_method) {
    (void)p_ref, (void)p_method;
    return Ref<JavaScriptObject>();
}

Variant JavaScript::_create_object(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    // The count is tested first because p_args[0] does not exist in a call without arguments. A
    // call with the integer 42 passes this test and is then refused as an invalid argument 0 with
    // String expected.
    if (p_argcount < 1) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 0;
    } else if (p_args[0]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::STRING;
    }
    return Variant(static_cast<const Object *>(nullptr)); // an Object-typed nil: a null JavaScriptObject
}

void JavaScript::download_buffer(PoolVector<uint8_t> p_arr, const String &p_name, const String &p_mime) {
    (void)p_arr, (void)p_name, (void)p_mime;
}

JavaScript::JavaScript() {
    ERR_FAIL_COND_MSG(singleton != nullptr, "JavaScript singleton already exist.");
    singleton = this;
}

JavaScript::~JavaScript() {
    // An object refused by the constructor never became the singleton, so its deletion leaves the
    // first one published.
    if (singleton == this) {
        singleton = nullptr;
    }
}

void register_javascript_api() {
    ClassDB::register_virtual_class<JavaScriptObject>();
    ClassDB::register_virtual_class<JavaScript>();
    javascript_eval = memnew(JavaScript);
    Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL(engine);
    engine->add_singleton(Engine::Singleton("JavaScript", javascript_eval));
}

void unregister_javascript_api() {
    // Clearing the pointer afterwards makes a second call, or a call without a registration, do
    // nothing.
    if (javascript_eval) {
        memdelete(javascript_eval);
        javascript_eval = nullptr;
    }
}
