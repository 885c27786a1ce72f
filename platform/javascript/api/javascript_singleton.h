#ifndef VEXEL_JAVASCRIPT_SINGLETON_H
#define VEXEL_JAVASCRIPT_SINGLETON_H

// The script face of the bridge to a web page's scripting environment. This build runs outside any
// page: the classes exist so that projects written against them load and run, and every operation
// gives a fixed answer (nil, null references, ERR_UNAVAILABLE). Nothing reaches outside the engine.

#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/templates/pool_vector.h"

// An object of the page's environment; none exists here.
class JavaScriptObject : public Reference {
    VXCLASS(JavaScriptObject, Reference);
};

class JavaScript : public Object {
    VXCLASS(JavaScript, Object);

    static JavaScript *singleton; // the first one constructed; null once it is gone

protected:
    static void _bind_methods();

public:
    static JavaScript *get_singleton() { return singleton; }

    Variant eval(const String &p_code, bool p_use_global_exec_context = false); // nil
    Ref<JavaScriptObject> get_interface(const String &p_interface);            // null
    Ref<JavaScriptObject> create_callback(Object *p_ref, const StringName &p_method); // null
    // Takes the name of a constructor of the page and its arguments: an Object-typed nil here. A
    // missing or non-String name is refused through r_error only.
    Variant _create_object(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    void download_buffer(PoolVector<uint8_t> p_arr, const String &p_name,
                         const String &p_mime = "application/octet-stream"); // nothing
    bool pwa_needs_update() const { return false; }
    Error pwa_update() { return ERR_UNAVAILABLE; }

    // A second one is reported and does not take over the singleton; it is still usable.
    JavaScript();
    ~JavaScript() override;
};

// Start-up, after the scene classes: the classes, and the engine singleton "JavaScript".
void register_javascript_api();
// Tear-down, after the modules: deletes the published object.
void unregister_javascript_api();

#endif // VEXEL_JAVASCRIPT_SINGLETON_H
