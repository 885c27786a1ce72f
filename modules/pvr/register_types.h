/*
 * Declares the calls that add and remove the PVR texture loader.
 */
#ifndef VEXEL_PVR_REGISTER_TYPES_H
#define VEXEL_PVR_REGISTER_TYPES_H

void register_pvr_types();
void unregister_pvr_types();

#endif // VEXEL_PVR_REGISTER_TYPES_H
