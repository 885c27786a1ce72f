/*
 * Declares the CSG module's setup call and its matching teardown.
 */
#ifndef VEXEL_CSG_REGISTER_TYPES_H
#define VEXEL_CSG_REGISTER_TYPES_H

void register_csg_types();
void unregister_csg_types();

#endif // VEXEL_CSG_REGISTER_TYPES_H
