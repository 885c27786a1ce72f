/*
 * Declares the register and unregister entry points of the Theora module.
 */
#ifndef VEXEL_THEORA_REGISTER_TYPES_H
#define VEXEL_THEORA_REGISTER_TYPES_H

void register_theora_types();
void unregister_theora_types();

#endif // VEXEL_THEORA_REGISTER_TYPES_H
