#ifndef VEXEL_FUNC_REF_H
#define VEXEL_FUNC_REF_H

// FuncRef: a callable that scripts can keep: a method name and the instance id of the object to call
// it on. It never holds the target, so a freed target is noticed at the next use instead of being
// kept alive.

#include "core/object/reference.h"

class FuncRef : public Reference {
    VXCLASS(FuncRef, Reference);

    ObjectID id = 0; // the target; 0: none
    StringName function;

protected:
    static void _bind_methods();

public:
    // A null object is reported and the target stays as it was.
    void set_instance(Object *p_obj);
    void set_function(const StringName &p_func) { function = p_func; }
    StringName get_function() { return function; }

    // Calls the method with the arguments as they come; the target's call errors come back as they
    // are. Without a live target: CALL_ERROR_INSTANCE_IS_NULL, nothing printed.
    Variant call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    // callv of the target; without a live target the failure is reported and nil returned.
    Variant call_funcv(const Array &p_args);
    // Whether the target lives and has the method (script methods included).
    bool is_valid() const;

    FuncRef() {}
};

#endif // VEXEL_FUNC_REF_H
