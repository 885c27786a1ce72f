/*
 * Turns the stored id back into an object through ObjectDB on each call or validity check, then
 * uses the stored method name on whatever that lookup finds.
 */
#include "core/object/func_ref.h"

void FuncRef::set_instance(Object *p_obj) {
    ERR_FAIL_NULL(p_obj);
    id = p_obj->get_instance_id();
}

Variant FuncRef::call_func(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    // An unset id and a freed target both end as null here, so they share one error path.
    Object *obj = id == 0 ? nullptr : ObjectDB::get_instance(id);
    if (!obj) {
        r_error.error = Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL;
        return Variant();
    }
    return obj->call(function, p_args, p_argcount, r_error);
}

Variant FuncRef::call_funcv(const Array &p_args) {
    // With no CallError to fill, a nil result may also be the method's own return value.
    ERR_FAIL_COND_V(id == 0, Variant());
    Object *obj = ObjectDB::get_instance(id);
    ERR_FAIL_COND_V(!obj, Variant());
    return obj->callv(function, p_args);
}

bool FuncRef::is_valid() const {
    if (id == 0) {
        return false;
    }
    const Object *obj = ObjectDB::get_instance(id);
    return obj && obj->has_method(function);
}

void FuncRef::_bind_methods() {
    // Vararg, because call_func takes a raw argument array and count.
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_func", &FuncRef::call_func, MethodInfo("call_func"));
    ClassDB::bind_method("call_funcv", &FuncRef::call_funcv);
    ClassDB::bind_method("set_instance", &FuncRef::set_instance);
    ClassDB::bind_method("set_function", &FuncRef::set_function);
    ClassDB::bind_method("get_function", &FuncRef::get_function);
    ClassDB::bind_method("is_valid", &FuncRef::is_valid);
    ClassDB::add_property("FuncRef", PropertyInfo(Variant::STRING, "function"), "set_function", "get_function");
}
