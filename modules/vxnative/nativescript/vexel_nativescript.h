#ifndef VEXEL_VEXEL_NATIVESCRIPT_H
#define VEXEL_VEXEL_NATIVESCRIPT_H

// The functions of the nativescript extension of the function table: what a native library calls
// from inside its "nativescript_init" entry point to describe its classes to the native script
// language's registry (modules/vxnative/nativescript/nativescript.h). Their C declarations are in
// modules/vxnative/include/vexel_nativescript_api.h; libraries reach them through the table only.
//
// None takes the registry's lock of its own accord where the library already holds it: registrations
// run inside "nativescript_init", under the lock init_library holds (it is recursive, so the calls
// that take it nest safely). Every refusal is reported and changes nothing.

#include "modules/vxnative/include/vexel_nativescript_api.h"

#endif // VEXEL_VEXEL_NATIVESCRIPT_H
