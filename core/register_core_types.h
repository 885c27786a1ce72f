#ifndef VEXEL_REGISTER_CORE_TYPES_H
#define VEXEL_REGISTER_CORE_TYPES_H

// Core start-up and shut-down: every core table is set up here before the first core class is
// used, and torn down here after the last one is gone.

void register_core_types();
// Registers the classes of the core singletons and publishes them by name through the Engine
// (which must exist); start-up calls it after the settings exist.
void register_core_singletons();
void unregister_core_types();

#endif // VEXEL_REGISTER_CORE_TYPES_H
