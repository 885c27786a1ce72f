#ifndef VEXEL_REGISTER_CORE_TYPES_H
#define VEXEL_REGISTER_CORE_TYPES_H

// Core start-up and shut-down: every core table is set up here before the first core class is
// used, and torn down here after the last one is gone.

void register_core_types();
void unregister_core_types();

#endif // VEXEL_REGISTER_CORE_TYPES_H
