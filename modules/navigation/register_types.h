#ifndef VEXEL_NAVIGATION_REGISTER_TYPES_H
#define VEXEL_NAVIGATION_REGISTER_TYPES_H

// Makes this module's server the one start-up creates.
void register_navigation_types();
void unregister_navigation_types();

#endif // VEXEL_NAVIGATION_REGISTER_TYPES_H
