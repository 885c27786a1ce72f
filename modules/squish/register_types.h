/*
 * Declares the start-up and shutdown calls of the BC codec module.
 */
#ifndef VEXEL_SQUISH_REGISTER_TYPES_H
#define VEXEL_SQUISH_REGISTER_TYPES_H

void register_squish_types();
void unregister_squish_types();

#endif // VEXEL_SQUISH_REGISTER_TYPES_H
