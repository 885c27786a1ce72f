/*
 * Declares the module's hooks for registering and unregistering its server types.
 */
#ifndef VEXEL_BULLET_REGISTER_TYPES_H
#define VEXEL_BULLET_REGISTER_TYPES_H

void register_bullet_types();
void unregister_bullet_types();

#endif // VEXEL_BULLET_REGISTER_TYPES_H
