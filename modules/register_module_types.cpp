#include "modules/register_module_types.h"

void register_module_types() {
    // No optional module is part of this build yet.
}

void unregister_module_types() {}
