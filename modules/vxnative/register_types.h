#ifndef VEXEL_VXNATIVE_REGISTER_TYPES_H
#define VEXEL_VXNATIVE_REGISTER_TYPES_H

void register_vxnative_types();
void unregister_vxnative_types();

#endif // VEXEL_VXNATIVE_REGISTER_TYPES_H
