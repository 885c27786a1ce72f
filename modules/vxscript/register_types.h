#ifndef VEXEL_VXSCRIPT_REGISTER_TYPES_H
#define VEXEL_VXSCRIPT_REGISTER_TYPES_H

// The VXScript classes, the language (with the script registry) and the ".vx" loader.
void register_vxscript_types();
void unregister_vxscript_types();

#endif // VEXEL_VXSCRIPT_REGISTER_TYPES_H
