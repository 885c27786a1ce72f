/*
 * Declares the gridmap module's paired register and unregister hooks.
 */
#ifndef VEXEL_GRIDMAP_REGISTER_TYPES_H
#define VEXEL_GRIDMAP_REGISTER_TYPES_H

void register_gridmap_types();
void unregister_gridmap_types();

#endif // VEXEL_GRIDMAP_REGISTER_TYPES_H
