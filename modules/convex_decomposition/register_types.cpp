/*
 * Installs the decomposition function in Mesh's static hook at registration and clears it at
 * unregistration.
 */
#include "modules/convex_decomposition/register_types.h"

#include "modules/convex_decomposition/convex_decomposition.h"

void register_convex_decomposition_types() { Mesh::convex_decomposition_function = vhacd_convex_decompose; }

void unregister_convex_decomposition_types() { Mesh::convex_decomposition_function = nullptr; }
