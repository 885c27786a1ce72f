#ifndef VEXEL_JAVA_CLASS_WRAPPER_H
#define VEXEL_JAVA_CLASS_WRAPPER_H

// The script face of the bridge to the mobile platform's own class library. This build has no such
// library: the classes exist so that projects written against them load and run, and every
// operation gives a fixed empty answer. Nothing reaches outside the engine.

#include "core/object/object.h"
#include "core/object/reference.h"

// A class of the host library; every dynamic call on it returns nil without an error.
class JavaClass : public Reference {
    VXCLASS(JavaClass, Reference);

public:
    using Object::call;
    Variant call(const StringName &p_method, const Variant **p_args, int p_argcount,
                 Variant::CallError &r_error) override;
    // No bound method runs in place of call: every name answers nil.
    MethodBind *get_direct_method(const StringName &p_method, int p_argcount) const override;
};

// A singleton of the host library's plug-ins. Its calls are Object's own: it behaves as a plain
// Object.
class JNISingleton : public Object {
    VXCLASS(JNISingleton, Object);
};

class JavaClassWrapper : public Object {
    VXCLASS(JavaClassWrapper, Object);

    static JavaClassWrapper *singleton; // the most recently constructed one; null once it is gone

protected:
    static void _bind_methods();

public:
    static JavaClassWrapper *get_singleton() { return singleton; }

    // Always a null reference here.
    Ref<JavaClass> wrap(const String &p_class);

    JavaClassWrapper();
    ~JavaClassWrapper() override;
};

// Start-up, after the scene classes: the classes, and the engine singleton "JavaClassWrapper".
void register_java_api();
// Tear-down, after the modules: deletes the published object.
void unregister_java_api();

#endif // VEXEL_JAVA_CLASS_WRAPPER_H
