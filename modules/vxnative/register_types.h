#ifndef VEXEL_VXNATIVE_REGISTER_TYPES_H
#define VEXEL_VXNATIVE_REGISTER_TYPES_H

void register_vxnative_types();
void unregister_vxnative_types();

// The project's singleton libraries ("vxnative/singletons" less "vxnative/singletons_disabled"):
// started in that order at registration, each entry point called once; ended first at tear-down.
void vxnative_start_singleton_libraries();
void vxnative_end_singleton_libraries();

#endif // VEXEL_VXNATIVE_REGISTER_TYPES_H
