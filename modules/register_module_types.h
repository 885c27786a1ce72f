#ifndef VEXEL_REGISTER_MODULE_TYPES_H
#define VEXEL_REGISTER_MODULE_TYPES_H

// Every optional module's classes with the class database, in a fixed order; each module adds its
// call here when it lands.

void register_module_types();
void unregister_module_types();

#endif // VEXEL_REGISTER_MODULE_TYPES_H
