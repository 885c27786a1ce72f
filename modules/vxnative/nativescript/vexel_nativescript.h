#ifndef VEXEL_VEXEL_NATIVESCRIPT_H
#define VEXEL_VEXEL_NATIVESCRIPT_H

// The functions of the nativescript extension of the function table: what a native library calls
// from inside its "nativescript_init" entry point to describe its classes to the native script
// language's registry (modules/vxnative/nativescript/nativescript.h). Libraries reach them through
// the table records of modules/vxnative/include/vexel_nativescript_api.h only.
//
// Each takes the registry's recursive lock; registrations run inside "nativescript_init", where
// init_library already holds it. Every refusal is reported and changes nothing.

#include "core/error/error_list.h"
#include "modules/vxnative/include/vexel_nativescript_api.h"

// Fills the nativescript records of the function table with the functions below. At module start-up,
// before any library is initialised; again changes nothing.
[[nodiscard]] Error register_nativescript_api_functions();

extern "C" {

// Version 1.0 (6 functions).
void vexel_nativescript_register_class(void *p_handle, const char *p_name, const char *p_base,
                                       vexel_instance_create_func p_create_func,
                                       vexel_instance_destroy_func p_destroy_func);
void vexel_nativescript_register_tool_class(void *p_handle, const char *p_name, const char *p_base,
                                            vexel_instance_create_func p_create_func,
                                            vexel_instance_destroy_func p_destroy_func);
void vexel_nativescript_register_method(void *p_handle, const char *p_name, const char *p_function_name,
                                        vexel_method_attributes p_attr, vexel_instance_method p_method);
void vexel_nativescript_register_property(void *p_handle, const char *p_name, const char *p_path,
                                          vexel_property_attributes *p_attr, vexel_property_set_func p_set_func,
                                          vexel_property_get_func p_get_func);
void vexel_nativescript_register_signal(void *p_handle, const char *p_name, const vexel_signal *p_signal);
void *vexel_nativescript_get_userdata(vexel_object *p_instance);

// Version 1.1 (13 functions).
void vexel_nativescript_set_method_argument_information(void *p_handle, const char *p_name,
                                                        const char *p_function_name, int p_num_args,
                                                        const vexel_method_arg *p_args);
void vexel_nativescript_set_class_documentation(void *p_handle, const char *p_name, vexel_string p_documentation);
void vexel_nativescript_set_method_documentation(void *p_handle, const char *p_name, const char *p_function_name,
                                                 vexel_string p_documentation);
void vexel_nativescript_set_property_documentation(void *p_handle, const char *p_name, const char *p_path,
                                                   vexel_string p_documentation);
void vexel_nativescript_set_signal_documentation(void *p_handle, const char *p_name, const char *p_signal_name,
                                                 vexel_string p_documentation);
void vexel_nativescript_set_global_type_tag(int p_idx, const char *p_name, const void *p_type_tag);
const void *vexel_nativescript_get_global_type_tag(int p_idx, const char *p_name);
void vexel_nativescript_set_type_tag(void *p_handle, const char *p_name, const void *p_type_tag);
const void *vexel_nativescript_get_type_tag(const vexel_object *p_object);
int vexel_nativescript_register_instance_binding_data_functions(vexel_instance_binding_functions p_binding_functions);
void vexel_nativescript_unregister_instance_binding_data_functions(int p_idx);
void *vexel_nativescript_get_instance_binding_data(int p_idx, vexel_object *p_object);
void vexel_nativescript_profiling_add_data(const char *p_signature, uint64_t p_time);

} // extern "C"

#endif // VEXEL_VEXEL_NATIVESCRIPT_H
