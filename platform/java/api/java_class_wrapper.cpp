/*
 * Answers the Java bridge's script calls with empty values and manages the one object published to
 * scripts. register_java_api creates that object and hands it to the engine; unregister_java_api
 * deletes it through the file's own pointer, which does not depend on the class's singleton
 * pointer.
 */
#include "platform/java/api/java_class_wrapper.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"

JavaClassWrapper *JavaClassWrapper::singleton = nullptr;

namespace {

JavaClassWrapper *java_class_wrapper = nullptr; // the object published at start-up

} // namespace

Variant JavaClass::call(const StringName &p_method, const Variant **p_args, int p_argcount,
                        Variant::CallError &r_error) {
    (void)p_method, (void)p_args, (void)p_argcount, (void)r_error;
    return Variant();
}

MethodBind *JavaClass::get_direct_method(const StringName &p_method, int p_argcount) const {
    (void)p_method, (void)p_argcount;
    return nullptr;
}

void JavaClassWrapper::_bind_methods() {
    ClassDB::bind_method("wrap", &JavaClassWrapper::wrap);
}

Ref<JavaClass> JavaClassWrapper::wrap(const String &p_class) {
    (void)p_class;
    return Ref<JavaClass>();
}

JavaClassWrapper::JavaClassWrapper() {
    singleton = this;
}

JavaClassWrapper::~JavaClassWrapper() {
    // A later construction takes over the pointer, so deleting an older object must not clear the
    // newer one's entry.
    if (singleton == this) {
        singleton = nullptr;
    }
}

void register_java_api() {
    // The pointer is set before the engine check, so the object can still be deleted by
    // unregister_java_api when there is no engine.
    java_class_wrapper = memnew(JavaClassWrapper);
    ClassDB::register_class<JNISingleton>();
    ClassDB::register_class<JavaClass>();
    ClassDB::register_class<JavaClassWrapper>();
    Engine *engine = Engine::get_singleton();
    ERR_FAIL_NULL(engine);
    engine->add_singleton(Engine::Singleton("JavaClassWrapper", JavaClassWrapper::get_singleton()));
}

void unregister_java_api() {
    if (java_class_wrapper) {
        memdelete(java_class_wrapper);
        java_class_wrapper = nullptr;
    }
}
